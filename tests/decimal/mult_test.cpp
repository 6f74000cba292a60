// Multiplication on many random operands against a row-by-row schoolbook
// product, exact and rounded to digits in every mode, up to 200,000 digits. The operands mix random
// words with words next to the base's edges, whose column sums land just
// below a limb boundary and take the rare rippling-carry pass.
#include <cstdio>
#include <string>
#include <vector>

#include "decimal_test_util.hpp"

namespace zel::decimal::test {
namespace {

// The exact product of two word strings, one row of b at a time, the
// columns summed in 64 bits and carried once at the end.
std::vector<uint32_t> SchoolbookProduct(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    std::vector<uint64_t> columns(a.size() + b.size(), 0);
    for (size_t j = 0; j < b.size(); ++j) {
        const uint64_t bj = b[j];
        uint64_t* row = columns.data() + j + 1;
        for (size_t i = 0; i < a.size(); ++i) row[i] += a[i] * bj;  // below 10^8 each, 2 * 10^13 in all
    }
    std::vector<uint32_t> c(columns.size());
    uint64_t carry = 0;
    for (size_t k = columns.size(); k-- > 0;) {
        const uint64_t v = columns[k] + carry;
        c[k] = static_cast<uint32_t>(v % kBase);
        carry = v / kBase;
    }
    return c;
}

// Text of the value 0.w0 w1 ... times 10000^exponent, exactly.
std::string WordsText(bool negative, const std::vector<uint32_t>& words, int exponent) {
    std::string s = negative ? "-0." : "0.";
    char buf[8];
    for (const uint32_t w : words) {
        std::snprintf(buf, sizeof buf, "%04u", w);
        s += buf;
    }
    return s + "E" + std::to_string(4 * exponent);
}

TEST(DecimalMult, RandomProductsMatchSchoolbookInEveryMode) {
    XorShift next{0xA4093822299F31D0ull};
    constexpr uint32_t kEdges[] = {0, 1, 9999, 9998, 5000, 4999, 9000, 1000};
    auto operand = [&](size_t words, uint64_t edges) {  // edges: in 4 words, how many from kEdges
        std::vector<uint32_t> w(words);
        for (auto& x : w) x = next() % 4 < edges ? kEdges[next() % 8] : static_cast<uint32_t>(next() % kBase);
        if (w[0] == 0) w[0] = 1 + static_cast<uint32_t>(next() % 9999);
        return w;
    };
    auto run = [&](size_t wa, size_t wb, uint64_t edges) {
        const auto aw = operand(wa, edges), bw = operand(wb, edges);
        const int ea = static_cast<int>(next() % 9) - 4, eb = static_cast<int>(next() % 9) - 4;
        const bool na = next() % 2, nb = next() % 2;
        Num a(WordsText(na, aw, ea).c_str(), 4 * aw.size() + 8), b(WordsText(nb, bw, eb).c_str(), 4 * bw.size() + 8);
        const uint64_t product_words = a->Prec + b->Prec;
        Num exact(WordsText(na != nb, SchoolbookProduct(aw, bw), ea + eb).c_str(), 4 * product_words + 8);
        const int32_t mode = 1 + static_cast<int32_t>(next() % 7);
        const auto digits = static_cast<int32_t>(next() % (4 * product_words + 3));  // 0: no rounding
        if (digits > 0) VpLeftRound(exact, mode, digits);
        ModeScope scope(mode);
        const bool roomy = next() % 8 != 0;
        Num c(W(static_cast<uint32_t>(roomy ? product_words + next() % 3 : product_words - 1)));
        const int32_t sign = VpMult(c, a, b, digits);
        const std::string where = std::to_string(aw.size()) + " x " + std::to_string(bw.size()) + " words, mode " +
                                  std::to_string(mode) + ", " + std::to_string(digits) + " digits";
        if (!roomy && product_words > 1 && !IsOne(a) && !IsOne(b)) {
            EXPECT_EQ(sign, VP_E_RECORD_TOO_SMALL) << where;
            return;
        }
        EXPECT_EQ(sign, exact->sign) << where;
        EXPECT_EQ(Text(c, " E,"), Text(exact, " E,")) << where;
    };
    for (int i = 0; i < 1500; ++i) {
        const size_t limit = i < 1000 ? 12 : i < 1400 ? 48 : 200;  // short, medium and long-limb kernels
        run(1 + next() % limit, 1 + next() % limit, i % 5);
    }
    // Karatsuba, pieces of unbalanced operands and the transform, up to
    // 200,000 digits a side; edge words in most.
    const std::pair<size_t, size_t> large[] = {{kKaratsubaWords + 1, 3 * kKaratsubaWords},
                                               {2 * kKaratsubaWords + 5, 2 * kKaratsubaWords},
                                               {kNttWords + 3, kNttWords},
                                               {50000, 11000},
                                               {50000, 50000}};
    uint64_t edges = 1;
    for (const auto& [wa, wb] : large) run(wa, wb, edges++ % 5);
}

// Products past the exponent range, short and long, become the infinity or
// zero of their sign with the flag; at the edge they stay finite. The first
// operand's exponent is moved to the range's end in the record.
TEST(DecimalMult, ProductsLeavingTheExponentRange) {
    struct Case {
        const char *a, *b;
        bool top;  // a moved to the top of the range, else to the bottom
        int32_t sign;
        uint16_t flag;
    };
    const std::string sevens = "0." + std::string(60, '7'), threes = "-0." + std::string(60, '3');
    const Case cases[] = {
        {"0.5", "20000", true, 3, VP_FLAG_OVERFLOW},
        {"0.5", "-0.2", true, -2, 0},
        {"0.5", "-20000", false, -2, 0},
        {"-0.5", "0.0001", false, -1, VP_FLAG_UNDERFLOW},
        {"-0.5", "-0.2", false, 2, 0},
        {"-0.5", "-0.00002", false, 1, VP_FLAG_UNDERFLOW},
        {"0.99999", "1.00001", true, 2, 0},
        {"0.99999", "1.00002", true, 3, VP_FLAG_OVERFLOW},
        {"0.99999", "0.99999", true, 2, 0},
        {sevens.c_str(), "123456789012345678901234567890.5", true, 3, VP_FLAG_OVERFLOW},
        {threes.c_str(), "0.0000123456789012345678901234567890", false, -1, VP_FLAG_UNDERFLOW},
        {threes.c_str(), "123456789012345678901234567890.5", false, -2, 0},
    };
    for (const Case& t : cases) {
        Num a(t.a, 100), b(t.b, 100), c(400);
        a->exponent = static_cast<int32_t>(t.top ? kMaxExponent : kMinExponent);
        EXPECT_EQ(VpMult(c, a, b, 0), t.sign) << t.a << " * " << t.b << (t.top ? " at the top" : " at the bottom");
        EXPECT_EQ(c->flag, t.flag) << t.a << " * " << t.b << (t.top ? " at the top" : " at the bottom");
    }
}

}  // namespace
}  // namespace zel::decimal::test

namespace zel::decimal::test {
namespace {

// The transform, Karatsuba and the pieces of unbalanced operands agree word
// for word with the column product on both sides of each threshold, squares
// too, with
// all-9999 operands (the largest columns) and zero runs (empty halves).
TEST(DecimalMult, LongProductKernelsAgree) {
    XorShift next{0x452821E638D01377ull};
    auto check = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        std::vector<uint32_t> want(a.size() + b.size()), ntt(want.size()), chosen(want.size()), triple(want.size());
        ColumnProduct(want.data(), a.data(), a.size(), b.data(), b.size());
        ASSERT_TRUE(NttProduct(ntt.data(), a.data(), a.size(), b.data(), b.size()));
        if (PrimeTripleProduct(triple.data(), a.data(), a.size(), b.data(), b.size())) {
            EXPECT_EQ(triple, want) << "three primes, " << a.size() << " x " << b.size();
        }
        ASSERT_TRUE(WordProduct(chosen.data(), a.data(), a.size(), b.data(), b.size()));
        EXPECT_EQ(ntt, want) << a.size() << " x " << b.size();
        EXPECT_EQ(chosen, want) << a.size() << " x " << b.size();
    };
    const uint64_t k = kKaratsubaWords, t = kNttWords;
    const std::pair<uint64_t, uint64_t> sizes[] = {
        {1, 1},
        {2, 9},
        {k, k},
        {k + 1, k + 1},
        {k + 1, 5 * k + 3},
        {2 * k + 3, k + 2},
        {3 * k, 2 * k},
        {4 * k + 1, 4 * k - 1},
        {kPrimeTripleWords - 1, kPrimeTripleWords + 7},
        {kPrimeTripleWords, 3 * kPrimeTripleWords + 1},
        {t - 1, t - 1},
        {t, t},
    };
    for (const auto& [na, nb] : sizes) {
        for (int kind = na < t / 2 ? 0 : 1; kind < (na < t / 2 ? 3 : 2); ++kind) {  // one case at the transform's sizes
            std::vector<uint32_t> a(na), b(nb);
            for (auto* v : {&a, &b})
                for (size_t i = 0; i < v->size(); ++i)
                    (*v)[i] = kind == 0           ? 9999u
                              : kind == 1         ? static_cast<uint32_t>(next() % 10000)
                              : (i / 97) % 3 == 0 ? 0u
                                                  : static_cast<uint32_t>(next() % 10000);
            check(a, b);
            if (na == nb) check(a, a);  // a square takes one forward transform
        }
    }
}

}  // namespace
}  // namespace zel::decimal::test
