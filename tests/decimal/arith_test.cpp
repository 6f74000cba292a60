// Addition, subtraction, multiplication, division with remainder and
// comparison, with the special-operand tables.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "decimal_test_util.hpp"

namespace zel::decimal::test {
namespace {

// The special operands and the results of each operation, as text.
TEST(DecimalArith, SpecialOperandTables) {
    struct Case {
        const char *a, *b;
        char op;
        const char* expected;
        int32_t code;
    } cases[] = {
        {"NaN", "1", '+', "NaN", 0},
        {"1", "NaN", '*', "NaN", 0},
        {"Infinity", "Infinity", '+', " Infinity", 3},
        {"Infinity", "-Infinity", '+', "NaN", 0},
        {"Infinity", "Infinity", '-', "NaN", 0},
        {"Infinity", "-Infinity", '-', " Infinity", 3},
        {"-Infinity", "Infinity", '-', "-Infinity", -3},
        {"-Infinity", "7", '+', "-Infinity", -3},
        {"5", "Infinity", '-', "-Infinity", -3},
        {"5", "-Infinity", '+', "-Infinity", -3},
        {"Infinity", "0", '*', "NaN", 0},
        {"0", "Infinity", '*', "NaN", 0},
        {"-Infinity", "-Infinity", '*', " Infinity", 3},
        {"-3", "Infinity", '*', "-Infinity", -3},
        {"-Infinity", "2", '/', "-Infinity", -3},
        {"2", "-Infinity", '/', "-0.0", -1},
        {"Infinity", "Infinity", '/', "NaN", 0},
        {"Infinity", "0", '/', "NaN", 0},
        {"0", "-Infinity", '/', "-0.0", -1},
        // Zeros meeting zeros and numbers.
        {"1", "-1", '+', " 0.0", 1},
        {"-0", "-0", '+', "-0.0", -1},
        {"-0", "0", '+', " 0.0", 1},
        {"-0", "0", '-', "-0.0", -1},
        {"0", "-0", '-', " 0.0", 1},
        {"0", "5", '-', "-5", -2},
        {"-2.5", "0", '+', "-2.5", -2},
        {"-0", "3", '*', "-0.0", -1},
        {"0", "-5", '/', "-0.0", -1},
        {"7", "0", '/', " Infinity", 3},
        {"-7", "0", '/', "-Infinity", -3},
        {"0", "0", '/', "NaN", 0},
    };
    for (const Case& c : cases) {
        Num a(c.a, 20), b(c.b, 20), r(20), q(20);
        int32_t code = 0;
        switch (c.op) {
            case '+': code = VpAddSub(r, a, b, 1, 0); break;
            case '-': code = VpAddSub(r, a, b, -1, 0); break;
            case '*': code = VpMult(r, a, b, 0); break;
            default: code = VpDivd(r, q, a, b, 0); break;
        }
        EXPECT_EQ(code, c.code) << c.a << c.op << c.b;
        EXPECT_EQ(Text(r), c.expected) << c.a << c.op << c.b;
        if (c.code != 2 && c.code != -2) {
            EXPECT_EQ(r->Prec, 1u);
        }
    }
}

TEST(DecimalArith, ComparisonTable) {
    struct Case {
        const char *a, *b;
        int32_t expected;
    } cases[] = {{"Infinity", "Infinity", 999},
                 {"-Infinity", "Infinity", -1},
                 {"Infinity", "-Infinity", 1},
                 {"NaN", "1", 999},
                 {"1", "NaN", 999},
                 {"-0", "0", 0},
                 {"1.5", "1.25", 1},
                 {"1.25", "1.5", -1},
                 {"-1.5", "-1.25", -1},
                 {"0", "3", -1},
                 {"0", "-3", 1},
                 {"-3", "0", -1},
                 {"5", "Infinity", -1},
                 {"5", "-Infinity", 1},
                 {"-Infinity", "5", -1},
                 {"12345.678", "12345.678", 0},
                 {"10000", "9999.9999", 1},
                 {"-1", "1", -1},
                 {"1.00000001", "1", 1}};
    for (const Case& c : cases) {
        Num a(c.a, 20), b(c.b, 20);
        EXPECT_EQ(VpComp(a, b), c.expected) << c.a << " " << c.b;
    }
    EXPECT_EQ(VpComp(nullptr, nullptr), 999);
}

// Sums and differences cut to small records, with the rounding mode.
TEST(DecimalArith, AddSubCutsAndRounds) {
    struct Case {
        const char *a, *b;
        int32_t op;
        uint32_t words;
        int32_t mode;
        const char* expected;
    } cases[] = {
        {"1", "0.00005", 1, 3, 3, " 1.0001"},
        {"1", "0.00005", 1, 3, 2, " 1"},
        {"1", "0.0001000000000005", -1, 4, 3, " 0.9999"},
        {"1", "0.0001000000000005", -1, 4, 2, " 0.99989999"},
        // The carry out of the first dropped word reaches the kept words.
        {"1.9", "1.9", 1, 2, 3, " 4"},
        {"1.9", "1.9", 1, 2, 2, " 3"},
        {"1", "1", 1, 1, 3, " 2"},
        {"9999", "9999", 1, 1, 3, " 20000"},
        {"0.6", "0.6", 1, 1, 3, " 1"},
        {"0.6", "0.6", 1, 2, 3, " 1.2"},
        {"5000", "5000.5", 1, 1, 3, " 10000"},
        // The borrow into the first dropped word keeps its rounding information.
        {"1", "0.00004", -1, 3, 3, " 1"},
        {"1", "0.00004", -1, 3, 2, " 0.9999"},
        {"1", "0.00006", -1, 3, 4, " 0.9999"},
        {"2", "1", -1, 1, 3, " 1"},
        // A carry that ripples through every kept word.
        {"9999.9999", "0.00009", 1, 3, 3, " 10000"},
        {"9999.9999", "0.00009", 1, 3, 2, " 9999.9999"},
        // The smaller operand wholly past the first dropped word.
        {"12345678", "0.00000001", 1, 2, 3, " 12345678"},
        {"1.00005", "0.000000000001", -1, 2, 3, " 1.0001"},
        // Results that fit are exact.
        {"123.456", "-0.004", 1, 10, 3, " 123.452"},
        {"-99999999", "-1", 1, 10, 3, "-100000000"},
        {"0.0001", "0.00009999", -1, 10, 3, " 0.00000001"},
        {"1", "1E-40", -1, 20, 3, " 0.9999999999999999999999999999999999999999"},
    };
    for (const Case& c : cases) {
        ModeScope mode(c.mode);
        Num a(c.a, 80), b(c.b, 80), r(W(c.words));
        VpAddSub(r, a, b, c.op, 0);
        EXPECT_EQ(Text(r), c.expected) << c.a << (c.op > 0 ? " + " : " - ") << c.b << " words " << c.words << " mode "
                                       << c.mode;
        EXPECT_LE(r->Prec, r->MaxPrec);
        for (uint32_t i = 0; i < r->Prec; ++i) EXPECT_LT(r->frac[i], kBase);
    }
}

TEST(DecimalArith, AddSubOverflowsAndRoundsToDigits) {
    Num a("0.5", 8), b("0.6", 8), c(20);
    a->exponent = static_cast<int32_t>(kMaxExponent);
    b->exponent = static_cast<int32_t>(kMaxExponent);
    EXPECT_EQ(VpAddSub(c, a, b, 1, 0), 3);
    EXPECT_EQ(c->flag, VP_FLAG_OVERFLOW);
    // A sum that fits at the top of the range stays finite.
    Num d("0.1", 8), e(20);
    d->exponent = static_cast<int32_t>(kMaxExponent);
    EXPECT_EQ(VpAddSub(e, d, d, 1, 0), 2);
    EXPECT_EQ(e->exponent, kMaxExponent);
    // n > 0 rounds the result to n significant digits.
    Num x("123.456", 20), y("0.0449", 20), z(20);
    EXPECT_EQ(VpAddSub(z, x, y, 1, 4), 2);
    EXPECT_EQ(Text(z), " 123.5");
}

TEST(DecimalArith, ResultMayBeAnOperand) {
    Num x("1.5", 40), y("2.25", 40), r(40), q(40);
    VpAddSub(x, x, y, 1, 0);
    EXPECT_EQ(Text(x), " 3.75");
    VpMult(x, x, x, 0);
    EXPECT_EQ(Text(x), " 14.0625");
    VpDivd(x, r, x, y, 0);
    EXPECT_EQ(Text(x), " 6.25");
    VpDivd(q, y, x, y, 0);  // the remainder record is the divisor
    EXPECT_EQ(Text(q), " 2.77777777777777777777777777777777");
}

TEST(DecimalArith, MultiplicationExactOrTooSmall) {
    Num a("1234.56789012", 40), b("9876.54321098", 40);
    ASSERT_EQ(a->Prec, 3u);
    ASSERT_EQ(b->Prec, 3u);
    Num small(W(5)), fits(W(6));
    VpFromString(small, "42");
    const VpNumber before = *small.get();
    EXPECT_EQ(VpMult(small, a, b, 0), VP_E_RECORD_TOO_SMALL);
    EXPECT_EQ(std::memcmp(&before, small.get(), sizeof before), 0);
    EXPECT_EQ(small->frac[0], 42u);
    EXPECT_EQ(VpMult(fits, a, b, 0), 2);
    EXPECT_EQ(Text(fits), " 12193263.1136585886175176");
    // Magnitude one copies the other operand, cut to the result with rounding.
    Num minus_one("-1", 8), x("1.23456789", 40), one_word(W(1)), two_words(W(2));
    EXPECT_EQ(VpMult(two_words, minus_one, x, 0), -2);
    EXPECT_EQ(Text(two_words), "-1.2346");
    EXPECT_EQ(VpMult(one_word, x, minus_one, 0), -2);
    EXPECT_EQ(Text(one_word), "-1");
    Num p(40);
    EXPECT_EQ(VpMult(p, a, b, 3), 2);
    EXPECT_EQ(Text(p), " 12200000");
}

TEST(DecimalArith, DivisionWithRemainder) {
    struct Case {
        const char *a, *b;
        uint32_t qwords, rwords;
        int32_t n;
        const char *quotient, *remainder;
        int32_t code;
    } cases[] = {
        {"1", "3", 5, 5, 0, " 0.333333333333", " 0.000000000001", 2},
        {"-7.25", "1", 10, 10, 0, "-7.25", "-0.0", -2},
        {"-7.25", "1", 10, 10, 2, "-7.3", "-0.0", -2},
        {"-7.25", "2", 10, 10, 2, "-3.6", "-0.0", -2},
        {"100", "8", 6, 6, 0, " 12.5", " 0.0", 2},
        // The division stops once the divisor no longer fits the remainder frame.
        {"1", "9999.99999999", 6, 6, 0, " 0.0001", " 0.000000000001", 2},
        {"1", "9999.99999999", 6, 10, 0, " 0.0001000000000001", " 0.000000000000000000000001", 2},
        {"12345678.9", "-0.0003", 8, 8, 0, "-41152263000", " 0.0", -2},
        {"0", "-5", 4, 4, 0, "-0.0", "-0.0", -1},
        {"7", "0", 4, 4, 0, " Infinity", "NaN", 3},
    };
    for (const Case& c : cases) {
        Num a(c.a, 40), b(c.b, 40), q(W(c.qwords)), r(W(c.rwords));
        EXPECT_EQ(VpDivd(q, r, a, b, c.n), c.code) << c.a << "/" << c.b;
        EXPECT_EQ(Text(q), c.quotient) << c.a << "/" << c.b;
        EXPECT_EQ(Text(r), c.remainder) << c.a << "/" << c.b;
        // a = q * b + r whenever both are finite and n = 0.
        if (c.n == 0 && IsFinite(q.get())) {
            Num p(200), s(200);
            ASSERT_GE(VpMult(p, q, b, 0), -3);
            VpAddSub(s, p, r, 1, 0);
            EXPECT_EQ(VpComp(s, a), 0) << c.a << "/" << c.b;
        }
    }
}

TEST(DecimalArith, DivisionRemainderTooSmallChangesNothing) {
    Num a("1.23456789", 40), b("3", 8), q("5", 8), r("6", W(3));
    ASSERT_EQ(a->Prec, 3u);
    const VpNumber qb = *q.get(), rb = *r.get();
    EXPECT_EQ(VpDivd(q, r, a, b, 0), VP_E_RECORD_TOO_SMALL);
    EXPECT_EQ(std::memcmp(&qb, q.get(), sizeof qb), 0);
    EXPECT_EQ(std::memcmp(&rb, r.get(), sizeof rb), 0);
    EXPECT_EQ(Text(r), " 6");
    // One word more fits.
    Num r4(W(4));
    EXPECT_EQ(VpDivd(q, r4, a, b, 0), 2);
}

TEST(DecimalArith, BadRecordsGiveNaN) {
    Num a("2", 8), c("5", 8), r(8);
    EXPECT_EQ(VpAddSub(c, a, nullptr, 1, 0), 0);
    EXPECT_EQ(VpGetSign(c), 0);
    EXPECT_EQ(VpAddSub(nullptr, a, a, 1, 0), 0);
    EXPECT_EQ(VpMult(c, nullptr, a, 0), 0);
    EXPECT_EQ(VpDivd(c, c, a, a, 0), 0);
    EXPECT_EQ(VpDivd(c, nullptr, a, a, 0), 0);
    Num bad("3", 8);
    bad->frac[0] = 12345;  // not a base-10000 digit
    EXPECT_EQ(VpSqrt(c, bad, 0), 0);
    EXPECT_EQ(VpDivd(c, r, a, bad, 0), 0);
    // op is taken by its sign.
    Num x("2", 8), y("3", 8), z(8);
    EXPECT_EQ(VpAddSub(z, x, y, -7, 0), -2);
    EXPECT_EQ(Text(z), "-1");
    EXPECT_EQ(VpAddSub(z, x, y, 0, 0), 2);
    EXPECT_EQ(Text(z), " 5");
}

}  // namespace
}  // namespace zel::decimal::test

namespace zel::decimal::test {
namespace {

int SignOf2(int code) { return code > 0 ? 2 : -2; }

// Whatever room the remainder has, a = q * b + r holds exactly, r keeps a's
// sign and |q * b| never exceeds |a|; with room for the divisor at every
// quotient position the quotient no longer depends on it.
TEST(DecimalArith, DivisionIdentityForEveryRemainderSize) {
    XorShift next{0x9E3779B97F4A7C15ull};
    auto random_number = [&](VpNumber* x, uint32_t words) {
        x->Prec = words;
        for (uint32_t k = 0; k < words; ++k) x->frac[k] = static_cast<uint32_t>(next() % 10000);
        if (next() % 3 == 0) x->frac[0] = static_cast<uint32_t>(1 + next() % 3);  // small leading words
        x->frac[0] = std::max<uint32_t>(x->frac[0], 1);
        x->exponent = static_cast<int32_t>(next() % 7) - 3;
        x->sign = next() % 2 ? 2 : -2;
        VpNormalize(x);
    };
    for (int i = 0; i < 200; ++i) {
        Num a(W(8)), b(W(8));
        random_number(a, 1 + static_cast<uint32_t>(next() % 8));
        random_number(b, 1 + static_cast<uint32_t>(next() % 8));
        if (IsOne(b.get())) continue;
        const uint32_t qwords = 3 + static_cast<uint32_t>(next() % 6);
        std::string settled;
        for (uint32_t rwords = a->Prec + 1; rwords <= a->Prec + b->Prec + qwords + 1; ++rwords) {
            Num q(W(qwords)), r(W(rwords)), p(200), s(200);
            const int32_t code = VpDivd(q, r, a, b, 0);
            ASSERT_EQ(code, IsZero(q.get()) ? q->sign : SignOf2(a->sign * b->sign));
            ASSERT_GE(VpMult(p, q, b, 0), -3);
            VpAddSub(s, p, r, 1, 0);
            EXPECT_EQ(VpComp(s, a), 0) << Text(a) << " / " << Text(b) << " rwords " << rwords;
            EXPECT_TRUE(IsZero(r.get()) || (r->sign > 0) == (a->sign > 0));
            VpValueType(p, 1);
            Num abs_a(W(8));
            VpCopySigned(abs_a, a, a->sign, 3);
            EXPECT_LE(VpComp(p, abs_a), 0);
            if (rwords >= qwords + b->Prec) {
                if (settled.empty()) settled = Text(q);
                EXPECT_EQ(Text(q), settled);
            }
        }
    }
}

}  // namespace
}  // namespace zel::decimal::test

namespace zel::decimal::test {
namespace {

// The two quotient kernels agree word for word on random frames, divisors
// with small and with all-9999 leading words among them.
TEST(DecimalArith, QuotientKernelsAgree) {
    XorShift next{0x243F6A8885A308D3ull};
    for (int i = 0; i < 306; ++i) {
        // The last few: long divisors, whose unnormalised words grow large,
        // must still settle without declining.
        const bool long_divisor = i >= 300;
        const uint64_t pa = 1 + next() % (long_divisor ? 3000 : 40);
        const uint64_t pb = long_divisor ? 1990 + next() % 20 : 1 + next() % 40;
        const uint64_t mc = 1 + next() % (long_divisor ? 400 : 40);
        const uint64_t mr = std::max(pa + 1, mc + pb) + next() % 5;
        std::vector<uint32_t> b(pb), r1(mr, 0), c1(mc, 0);
        for (auto& w : b) w = static_cast<uint32_t>(next() % 10000);
        switch (next() % 3) {
            case 0: b[0] = 1 + static_cast<uint32_t>(next() % 3); break;
            case 1: std::fill(b.begin(), b.end() - 1, 9999u); break;
            default: b[0] = std::max<uint32_t>(b[0], 1); break;
        }
        for (uint64_t k = 1; k <= pa; ++k) r1[k] = static_cast<uint32_t>(next() % 10000);
        if (next() % 2) std::fill(r1.begin() + 1, r1.begin() + 1 + static_cast<int64_t>(pa), 9999u);
        std::vector<uint32_t> r2 = r1, c2 = c1;
        ASSERT_TRUE(TruncatedQuotient(c1.data(), mc, r1.data(), mr, b.data(), pb));
        DigitByDigitQuotient(c2.data(), mc, r2.data(), mr, b.data(), pb);
        EXPECT_EQ(c1, c2) << i;
        EXPECT_EQ(r1, r2) << i;
    }
}

}  // namespace
}  // namespace zel::decimal::test

namespace zel::decimal::test {
namespace {

// The limb-column product, with and without the vector kernels, agrees word
// for word with the column-at-a-time product, up to the longest operands
// whose columns it sums in 64 bits (all 9999: the largest column sums).
TEST(DecimalArith, ProductKernelsAgree) {
    XorShift next{0x13198A2E03707344ull};
    auto check = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        std::vector<uint32_t> want(a.size() + b.size()), wide(want.size()), portable(want.size());
        ColumnProduct(want.data(), a.data(), a.size(), b.data(), b.size());
        ASSERT_TRUE(LimbProduct(wide.data(), a.data(), a.size(), b.data(), b.size(), true));
        ASSERT_TRUE(LimbProduct(portable.data(), a.data(), a.size(), b.data(), b.size(), false));
        EXPECT_EQ(wide, want) << a.size() << " x " << b.size();
        EXPECT_EQ(portable, want) << a.size() << " x " << b.size();
    };
    for (int i = 0; i < 400; ++i) {
        std::vector<uint32_t> a(1 + next() % (i < 300 ? 20 : 300)), b(1 + next() % (i < 300 ? 20 : 300));
        const bool nines = next() % 4 == 0;
        for (auto& w : a) w = nines ? 9999u : static_cast<uint32_t>(next() % 10000);
        for (auto& w : b) w = nines ? 9999u : static_cast<uint32_t>(next() % 10000);
        check(a, b);
    }
    check(std::vector<uint32_t>(3600, 9999u), std::vector<uint32_t>(3599, 9999u));
}

}  // namespace
}  // namespace zel::decimal::test

namespace zel::decimal::test {
namespace {

// Long sums and differences, whose carries and borrows run eight lanes at a
// time, undo each other exactly: (a + b) - b = a and (a - b) + b = a, with
// runs of 9999 and of 0 that pass a carry or a borrow along whole blocks.
TEST(DecimalArith, LongSumsAndDifferencesUndoEachOther) {
    XorShift next{0xC0AC29B7C97C50DDull};
    auto fill = [&](VpNumber* x, uint32_t words, int kind) {
        x->Prec = words;
        for (uint32_t k = 0; k < words; ++k)
            x->frac[k] = kind == 0   ? static_cast<uint32_t>(next() % 10000)
                         : kind == 1 ? 9999u
                                     : (k % 13 == 0 ? 1u : 0u);
        x->frac[0] = std::max<uint32_t>(x->frac[0], 1);
        x->frac[words - 1] = std::max<uint32_t>(x->frac[words - 1], 1);
        x->sign = next() % 2 ? 2 : -2;
    };
    for (int i = 0; i < 60; ++i) {
        const uint32_t wa = 8 + static_cast<uint32_t>(next() % (i < 50 ? 60 : 3000));
        const uint32_t wb = 8 + static_cast<uint32_t>(next() % (i < 50 ? 60 : 3000));
        const uint32_t room = wa + wb + 40;
        Num a(W(room)), b(W(room)), c(W(room)), d(W(room));
        fill(a, wa, static_cast<int>(next() % 3));
        fill(b, wb, static_cast<int>(next() % 3));
        a->exponent = static_cast<int32_t>(next() % 20);
        b->exponent = static_cast<int32_t>(next() % 20);
        for (const int32_t op : {1, -1}) {
            VpAddSub(c, a, b, op, 0);
            VpAddSub(d, c, b, -op, 0);
            EXPECT_EQ(VpComp(d, a), 0) << wa << " and " << wb << " words, op " << op;
        }
    }
}

}  // namespace
}  // namespace zel::decimal::test

namespace zel::decimal::test {
namespace {

// The eight-word sum and difference agree field for field with the general
// frame on random short operands: exponent gaps 0..9, edge words (1, 9999,
// runs of 9999 that carry through), result records of 1..12 words, where
// the short one declines whenever something would be dropped.
TEST(DecimalArith, ShortSumsAgreeWithTheGeneralFrame) {
#if defined(__x86_64__)
    if (!kHasAvx2) GTEST_SKIP() << "the short path needs 256-bit vectors";
#else
    GTEST_SKIP() << "the short path needs 256-bit vectors";
#endif
    XorShift next{0x9E3779B97F4A7C15ull};
    int taken = 0;
    for (int i = 0; i < 20000; ++i) {
        Num a(W(8)), b(W(8));
        for (VpNumber* x : {a.get(), b.get()}) {
            EdgeWords(next, x, 1 + static_cast<uint32_t>(next() % 8));
            x->sign = 2;
        }
        a->exponent = static_cast<int32_t>(next() % 20) - 5;
        b->exponent = a->exponent - static_cast<int32_t>(next() % 10);
        if (next() % 4 == 0) b->exponent = a->exponent;
        const VpNumber* L = a.get();
        const VpNumber* S = b.get();
        if (VpComp(L, S) < 0) std::swap(L, S);
        const uint32_t m = 1 + static_cast<uint32_t>(next() % 12);
        const bool add = next() % 2 == 0;
        if (!add && VpComp(L, S) == 0) continue;
        const int sign = next() % 2 ? 1 : -1;
        const int32_t mode = 1 + static_cast<int32_t>(next() % 7);
        Num c1(W(m)), c2(W(m));
        if (!ShortSumOrDifference(c1, L, S, add, sign)) continue;
        ++taken;
        SumOrDifference(c2, L, S, add, sign, mode);
        ASSERT_EQ(c1->sign, c2->sign) << i;
        ASSERT_EQ(c1->exponent, c2->exponent) << i;
        ASSERT_EQ(c1->Prec, c2->Prec) << i;
        for (uint32_t k = 0; k < c1->Prec; ++k) ASSERT_EQ(c1->frac[k], c2->frac[k]) << i << " word " << k;
    }
    EXPECT_GT(taken, 2000);
}

}  // namespace
}  // namespace zel::decimal::test

namespace zel::decimal::test {
namespace {

// The export's short path against the general one on random records of up to
// ten words: either sign, either operation, exponent gaps 0..9 and exponents
// at the range's edges, edge words, result records of 1..12 words that may
// be an operand. Where a record is damaged the short path must decline and
// leave the result alone; where it takes a sound case, every field agrees.
TEST(DecimalArith, ShortAddSubAgreesWithTheGeneralPath) {
#if defined(__x86_64__)
    if (!kHasAvx2) GTEST_SKIP() << "the short path needs 256-bit vectors";
    XorShift next{0xD1B54A32D192ED03ull};
    auto fill = [&](VpNumber* x) {
        EdgeWords(next, x, 1 + static_cast<uint32_t>(next() % std::min<uint32_t>(x->MaxPrec, 10)));
        x->sign = next() % 2 ? 2 : -2;
    };
    // One fault of the rule in x (records that hold a special value get the
    // faults that apply to them).
    auto damage = [&](VpNumber* x) {
        switch (next() % 6) {
            case 0: x->frac[next() % x->Prec] = 10000 + static_cast<uint32_t>(next() % 3); break;
            case 1: x->frac[x->Prec - 1] = IsFinite(x) ? 0 : 7; break;
            case 2:
                x->exponent =
                    next() % 2 ? static_cast<int32_t>(kMaxExponent + 1) : static_cast<int32_t>(kMinExponent - 1);
                x->sign = 2;
                break;
            case 3: x->Prec = x->MaxPrec + 1; break;
            case 4: x->sign = 4; break;
            default: x->size -= 8; break;
        }
    };
    int taken = 0;
    for (int i = 0; i < 40000; ++i) {
        Num a(W(10)), b(W(10)), c(W(1 + static_cast<uint32_t>(next() % 12)));
        fill(a);
        fill(b);
        if (next() % 3 == 0) fill(c);
        const bool edge = next() % 8 == 0;
        a->exponent = edge ? static_cast<int32_t>(next() % 2 ? kMaxExponent - next() % 2 : kMinExponent + 9)
                           : static_cast<int32_t>(next() % 20) - 5;
        b->exponent = a->exponent - static_cast<int32_t>(next() % 10);
        if (next() % 4 == 0) b->exponent = a->exponent;
        if (next() % 4 == 0) std::memcpy(b->frac, a->frac, sizeof(uint32_t) * (b->Prec = a->Prec));
        if (next() % 2) std::swap(a->exponent, b->exponent);
        const int32_t op = next() % 2 ? 1 : -1;
        const uint64_t alias = next() % 4;  // 1: c is a, 2: c is b
        VpNumber* result = alias == 1 ? a.get() : alias == 2 ? b.get() : c.get();
        const bool damaged = next() % 5 == 0;
        if (damaged) {
            VpNumber* x = next() % 3 == 0 ? a.get() : next() % 2 ? b.get() : result;
            damage(x);
            ASSERT_FALSE(Sound(x)) << i;
        }
        const std::string before(reinterpret_cast<const char*>(result), sizeof(VpNumber) + 4 * (result->MaxPrec + 1));
        // The general path on copies, made before the short one may write.
        Num a2(W(10)), b2(W(10)), c2(W(result->MaxPrec));
        std::memcpy(a2.get(), a.get(), sizeof(VpNumber) + 4 * 11);
        std::memcpy(b2.get(), b.get(), sizeof(VpNumber) + 4 * 11);
        std::memcpy(c2.get(), result, sizeof(VpNumber) + 4 * (result->MaxPrec + 1));
        const bool took = ShortAddSub(result, a, b, op);
        if (damaged || !took) {
            ASSERT_FALSE(damaged && took) << i;
            ASSERT_EQ(before, std::string(reinterpret_cast<const char*>(result), before.size())) << i;
            continue;
        }
        ++taken;
        // The general frame itself (AddSub would try the same eight-lane
        // block first), the larger magnitude first.
        const int16_t sa = a2->sign, sb = b2->sign;
        a2->sign = b2->sign = 2;
        const bool a_larger = VpComp(a2, b2) >= 0;
        a2->sign = sa;
        b2->sign = sb;
        const bool same = (sa > 0) == (op * sb > 0);
        SumOrDifference(c2, a_larger ? a2 : b2, a_larger ? b2 : a2, same,
                        same || a_larger ? SignOf(sa) : SignOf(op * sb), 1 + static_cast<int32_t>(next() % 7));
        ASSERT_EQ(result->sign, c2->sign) << i;
        ASSERT_EQ(result->exponent, c2->exponent) << i;
        ASSERT_EQ(result->Prec, c2->Prec) << i;
        ASSERT_EQ(result->flag, c2->flag) << i;
        for (uint32_t k = 0; k < result->Prec; ++k) ASSERT_EQ(result->frac[k], c2->frac[k]) << i << " word " << k;
    }
    EXPECT_GT(taken, 5000);
#else
    GTEST_SKIP() << "the short path needs 256-bit vectors";
#endif
}

}  // namespace
}  // namespace zel::decimal::test
