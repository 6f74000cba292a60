// Acceptance checks of the Vp exports, calling nothing else:
// records and queries, the rounding modes, arithmetic with its special
// operands, the square root, conversion to double and the text forms.
// Generated cases come from data/exports_cases.txt (gen_exports_cases.py).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "decimal_test_util.hpp"

namespace zel::decimal::test {
namespace {

// A record of exactly `words` words, optionally read from text.
struct Rec : Num {
    // Asks W for exactly `words` words, so Rec(30) requests 116 digits and VpAllocReal turns that
    // into 30 words. With text, the reader gets a modifiable copy. Only a malformed verdict fails
    // the test, so reads that give an infinity, a zero or a rounded value are accepted.
    explicit Rec(uint32_t words = 30, const char* text = nullptr) : Num(W(words)) {
        if (text) {
            std::string t(text);
            EXPECT_NE(VpFromString(*this, t.data()), VP_E_MALFORMED) << text;
        }
    }
    // This constructor is left implicit so a literal can stand where a record is wanted, as with
    // Rec("-1") passed straight to an export. Such records get the 30-word default.
    Rec(const char* text) : Rec(30, text) {}
};

// Lists the value's words in order, frac[0] first, and stops at Prec, so words left past it are
// never compared.
std::vector<uint32_t> Words(const VpNumber* x) { return {x->frac, x->frac + x->Prec}; }

// ---------------------------------------------------------------- records

TEST(AcceptanceDecimalRecord, AllocationAndFreshRecord) {
    // Each case pairs a digit request with the words VpAllocReal must give. Zero digits give one
    // word. Otherwise it is one more than the digits divided by four, rounded up, so 12 digits
    // make 4 words and 13 make 5.
    struct Case {
        uint64_t digits;
        uint32_t words;
    } cases[] = {{0, 1}, {1, 2}, {4, 2}, {5, 3}, {8, 3}, {12, 4}, {13, 5}};
    for (const Case& c : cases) {
        VpNumber* x = VpAllocReal(c.digits);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->MaxPrec, c.words) << c.digits;
        // A record is a 28-byte head plus MaxPrec + 1 words, so two words take 28 + 12 = 40 bytes;
        // the extra word lies past MaxPrec.
        EXPECT_EQ(x->size, 28u + 4u * (c.words + 1)) << c.digits;
        EXPECT_EQ(x->tag, 8u);
        EXPECT_EQ(x->reserved, 0);
        // A fresh record is a positive zero: a single word of 0, sign code 1, exponent 0 and no
        // flag.
        EXPECT_EQ(x->Prec, 1u);
        EXPECT_EQ(x->frac[0], 0u);
        EXPECT_EQ(x->sign, 1);
        EXPECT_EQ(x->exponent, 0);
        EXPECT_EQ(x->flag, 0);
        // VpMaxPrec counts digits, four per word, so the five-word record made for 13 digits
        // reports 20.
        EXPECT_EQ(VpMaxPrec(x), static_cast<int32_t>(4 * c.words));
        EXPECT_EQ(VpGetSign(x), 1);
        EXPECT_EQ(VpExponent(x), 0);
        EXPECT_EQ(VpDigits(x), 0);
        EXPECT_EQ(VpPrec(x), 0);
        VpFreeReal(x);
    }
    // The test expects that freeing a null record does nothing harmful.
    VpFreeReal(nullptr);
    // Words are base 10000, four decimal digits each; every worked number in these tests relies on
    // that.
    EXPECT_EQ(VpBase(), 10000);
    EXPECT_EQ(VpBaseFig(), 4);
}

TEST(AcceptanceDecimalRecord, CloneCopiesTheWholeRecord) {
    Rec x(5, "-12345.678");
    // The flag is set by hand so the byte comparison below shows the clone takes it along with
    // every word up to size.
    x->flag = VP_FLAG_OVERFLOW;
    VpNumber* y = VpClone(x);
    ASSERT_NE(y, nullptr);
    EXPECT_NE(y, static_cast<VpNumber*>(x));
    // The comparison runs byte for byte over the whole size, so it covers the head and the words
    // past Prec.
    EXPECT_EQ(std::memcmp(y, static_cast<VpNumber*>(x), x->size), 0);
    EXPECT_EQ(Text(y), "-12345.678");
    VpFreeReal(y);
    EXPECT_EQ(VpClone(nullptr), nullptr);
}

TEST(AcceptanceDecimalRecord, NormalFormOfParsedNumbers) {
    struct Case {
        const char* text;
        std::vector<uint32_t> words;
        int32_t exponent, sign;
    } cases[] = {
        {"1", {1}, 1, 2},
        {"0.5", {5000}, 0, 2},
        {"12345.678", {1, 2345, 6780}, 2, 2},
        {"-0.00012", {1, 2000}, 0, -2},
        {"0.00000001", {1}, -1, 2},
        {"10000", {1}, 2, 2},
        {"-100", {100}, 1, -2},
    };
    // In normal form a value has four-digit words, most significant first, with no zero word at
    // either end, and an exponent that counts words. So 12345.678 is 0.0001 2345 6780 × 10000²,
    // which is {1, 2345, 6780} with exponent 2. Sign 2 marks a positive finite value and -2 a
    // negative one.
    for (const Case& c : cases) {
        Rec x(c.text);
        EXPECT_EQ(Words(x), c.words) << c.text;
        EXPECT_EQ(x->exponent, c.exponent) << c.text;
        EXPECT_EQ(x->sign, c.sign) << c.text;
    }
}

TEST(AcceptanceDecimalRecord, DigitQueries) {
    struct Case {
        const char* text;
        int32_t exponent, digits, prec;
    } cases[] = {
        {"12345.678", 5, 8, 8}, {"1", 1, 1, 1},    {"0.5", 0, 1, 1},       {"0.00012", -3, 2, 2},
        {"10000", 5, 1, 1},     {"-100", 3, 1, 1}, {"1234.5678", 4, 8, 8}, {"0.1000001", 0, 7, 7},
        {"0", 0, 0, 0},         {"-0", 0, 0, 0},   {"NaN", 0, 0, 0},       {"-Infinity", 0, 0, 0},
    };
    // VpExponent and VpDigits count decimal digits, not words. 12345.678 reads as 0.12345678E+5,
    // giving exponent 5 and 8 digits, and 10000 has one significant digit with exponent 5. Zeros,
    // NaN and infinities answer 0 to every query.
    for (const Case& c : cases) {
        Rec x(c.text);
        EXPECT_EQ(VpExponent(x), c.exponent) << c.text;
        EXPECT_EQ(VpDigits(x), c.digits) << c.text;
        EXPECT_EQ(VpPrec(x), c.prec) << c.text;
    }
}

TEST(AcceptanceDecimalRecord, SignChanges) {
    struct Case {
        const char* text;
        int32_t negate_result, negated_sign;
    } negations[] = {
        {"0", 65535, -1},        {"-0", 1, 1},        {"NaN", 0, 0}, {"5", 65534, -2}, {"-5", 2, 2},
        {"Infinity", 65533, -3}, {"-Infinity", 3, 3},
    };
    // Sign codes as these tests use them: 0 is NaN, ±1 a zero, ±2 a finite value, ±3 an infinity.
    // VpNegate returns the new code, with negative codes given as 65536 plus the code, so negating
    // 5 yields 65534 for code -2. NaN stays 0.
    for (const Case& c : negations) {
        Rec x(c.text);
        EXPECT_EQ(VpNegate(x), c.negate_result) << c.text;
        EXPECT_EQ(VpGetSign(x), c.negated_sign) << c.text;
    }
    struct TypeCase {
        const char* text;
        int32_t op, result;
    } types[] = {
        {"5", -1, -2}, {"5", 0, 2},  {"5", 1, 2},         {"-5", 1, 2},         {"-5", 0, -2},
        {"0", -1, -1}, {"-0", 1, 1}, {"-Infinity", 1, 3}, {"Infinity", -7, -3}, {"NaN", 1, 0},
    };
    // The sign of op decides what VpValueType does to the value. A positive op makes it positive,
    // a negative op makes it negative (-7 acts like -1), and zero leaves it as it is. NaN keeps
    // code 0, and the new code is both returned and stored.
    for (const TypeCase& c : types) {
        Rec x(c.text);
        EXPECT_EQ(VpValueType(x, c.op), c.result) << c.text << " op " << c.op;
        EXPECT_EQ(VpGetSign(x), c.result) << c.text << " op " << c.op;
    }
}

TEST(AcceptanceDecimalRecord, RoundModeSetting) {
    // Expecting 3 here relies on every other test putting the mode back, which ModeScope does when
    // its scope ends.
    const int32_t start = VpGetRoundMode();
    EXPECT_EQ(start, 3);
    // Only modes 1 to 7 are accepted. A refused mode returns -1 and changes nothing.
    for (int32_t bad : {0, 8, -1, 100}) {
        EXPECT_EQ(VpSetRoundMode(bad), -1) << bad;
        EXPECT_EQ(VpGetRoundMode(), start);
    }
    int32_t previous = start;
    // An accepted mode returns the one it replaced. The list ends on 3, so the mode is left as it
    // was found.
    for (int32_t mode : {7, 1, 2, 4, 5, 6, 3}) {
        EXPECT_EQ(VpSetRoundMode(mode), previous);
        EXPECT_EQ(VpGetRoundMode(), mode);
        previous = mode;
    }
}

// Rounding in place at a digit position (mid) or to significant digits.
TEST(AcceptanceDecimalRecord, MidAndLeftRound) {
    // VpMidRound's n counts digits after the point, and a negative n moves the cut left of it, so
    // -1 keeps tens. VpLeftRound's n counts significant digits. On the 2.345 rows, modes 1 to 7
    // round as follows: away from zero when the first dropped digit is not 0, toward zero, half
    // up, half down, toward plus infinity, toward minus infinity, and half to even.
    struct Case {
        const char* text;
        bool left;
        int32_t mode, n;
        const char* expected;
    } cases[] = {
        {"2.345", false, 1, 2, " 2.35"},
        {"2.345", false, 2, 2, " 2.34"},
        {"2.345", false, 3, 2, " 2.35"},
        {"2.345", false, 4, 2, " 2.34"},
        {"2.345", false, 5, 2, " 2.35"},
        {"2.345", false, 6, 2, " 2.34"},
        {"2.345", false, 7, 2, " 2.34"},
        {"-2.345", false, 5, 2, "-2.34"},
        {"-2.345", false, 6, 2, "-2.35"},
        {"-2.345", false, 1, 2, "-2.35"},
        {"2.355", false, 7, 2, " 2.36"},
        {"2.355", false, 4, 2, " 2.35"},
        {"2.356", false, 4, 2, " 2.36"},
        // Only the first dropped digit counts.
        {"1.0001", false, 1, 2, " 1"},
        {"2.3451", false, 4, 2, " 2.34"},
        {"2.3451", false, 7, 2, " 2.34"},
        {"-1.0009", false, 6, 2, "-1"},
        // Mode 7 takes the last kept digit from the word before when the cut
        // falls on a word boundary, and counts it even before the first word.
        {"1.5", false, 7, 0, " 2"},
        {"2.5", false, 7, 0, " 2"},
        {"0.5", false, 7, 0, " 0.0"},
        {"0.5", false, 3, 0, " 1"},
        // Modes outside 1 to 7 never round up.
        {"2.349", false, 0, 2, " 2.34"},
        {"2.349", false, 9, 2, " 2.34"},
        {"9999.99", false, 3, 1, " 10000"},
        {"9999.9999", false, 3, 2, " 10000"},
        {"123.456", false, 3, 0, " 123"},
        {"123.456", false, 3, -1, " 120"},
        {"123.456", false, 1, -2, " 200"},
        {"123.456", false, 3, -3, " 0.0"},
        {"2.345", false, 3, 10, " 2.345"},
        // Left of the whole number.
        {"0.05", false, 1, -1, " 0.0"},
        {"0.05", false, 3, -1, " 0.0"},
        {"-0.05", false, 3, -1, "-0.0"},
        {"0.05", false, 7, -1, " 0.0"},
        {"0.05", false, 5, -1, " 0.0"},
        {"0.5", false, 5, -1, " 10"},
        {"0.5", false, 5, -3, " 1000"},
        {"0.5", false, 5, -4, " 10000"},
        {"0.5", false, 5, -5, " 100000"},
        {"-0.5", false, 6, -1, "-10"},
        {"-0.5", false, 5, -1, "-0.0"},
        {"0.5", false, 6, -1, " 0.0"},
        // Significant digits.
        {"123456", true, 3, 2, " 120000"},
        {"123456", true, 1, 2, " 130000"},
        {"123456", true, 2, 5, " 123450"},
        {"12345.678", true, 3, 5, " 12346"},
        {"0.0012345", true, 3, 3, " 0.00123"},
        {"0.0012355", true, 7, 3, " 0.00124"},
        {"9.99", true, 3, 2, " 10"},
        {"-9.99", true, 5, 1, "-9"},
        {"-9.99", true, 6, 1, "-10"},
        // Positions far beyond the exponent range.
        {"2.345", false, 3, 2147483647, " 2.345"},
        {"2.345", false, 3, -2147483647 - 1, " 0.0"},
        {"-2.345", false, 1, -2147483647 - 1, "-0.0"},
        {"2.345", true, 3, 2147483647, " 2.345"},
        {"2.345", true, 3, -2147483647 - 1, " 0.0"},
        // Zeros, NaN and infinities stand.
        {"-0", false, 1, -3, "-0.0"},
        {"Infinity", true, 1, 1, " Infinity"},
        {"NaN", false, 1, 1, "NaN"},
    };
    // The rounded record is checked through its fixed-form text, which writes a zero as 0.0 and
    // keeps its sign, as in -0.0.
    for (const Case& c : cases) {
        Rec x(c.text);
        if (c.left) {
            VpLeftRound(x, c.mode, c.n);
        } else {
            VpMidRound(x, c.mode, c.n);
        }
        EXPECT_EQ(Text(x), c.expected) << c.text << (c.left ? " left " : " mid ") << c.mode << " " << c.n;
    }
}

// A record whose fields disagree is never read as a number nor written.
TEST(AcceptanceDecimalRecord, DamagedRecordsAreRefused) {
    // Each damage breaks one rule that a readable record keeps: 1 ≤ Prec ≤ MaxPrec, a sign code
    // within ±3, words below 10000, no zero word at either end, a size with room for the words, a
    // word exponent within range, and a zero that holds a single 0 word.
    struct Damage {
        const char* what;
        void (*apply)(VpNumber*);
    } damages[] = {
        {"Prec 0", [](VpNumber* x) { x->Prec = 0; }},
        {"Prec past MaxPrec", [](VpNumber* x) { x->Prec = x->MaxPrec + 1; }},
        {"sign code 4", [](VpNumber* x) { x->sign = 4; }},
        {"sign code -4", [](VpNumber* x) { x->sign = -4; }},
        {"word 10000", [](VpNumber* x) { x->frac[0] = 10000; }},
        {"leading zero word", [](VpNumber* x) { x->frac[0] = 0; }},
        {"trailing zero word", [](VpNumber* x) { x->frac[x->Prec - 1] = 0; }},
        {"size too small", [](VpNumber* x) { x->size = 28; }},
        {"exponent past the top", [](VpNumber* x) { x->exponent = 536870912; }},
        {"exponent past the bottom", [](VpNumber* x) { x->exponent = -536870913; }},
        {"zero with a word", [](VpNumber* x) { x->sign = 1; }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // A six-word record holds -12.5 as {12, 5000}, so each damage leaves the record sound in
        // every other field.
        Rec bad(6, "-12.5");
        d.apply(bad);
        // The snapshot covers the 28-byte head and the seven words of a six-word record, the span
        // the intact size names. A damaged size field therefore does not shrink what is compared.
        std::vector<unsigned char> before(reinterpret_cast<unsigned char*>(static_cast<VpNumber*>(bad)),
                                          reinterpret_cast<unsigned char*>(static_cast<VpNumber*>(bad)) + 28 + 4 * 7);
        // The damaged bytes must stay exactly as they are through every call below up to the read,
        // including the rounding calls.
        auto unchanged = [&] { return std::memcmp(before.data(), static_cast<VpNumber*>(bad), before.size()) == 0; };
        EXPECT_EQ(VpGetSign(bad), 0);
        EXPECT_EQ(VpExponent(bad), 0);
        EXPECT_EQ(VpDigits(bad), 0);
        EXPECT_EQ(VpPrec(bad), 0);
        EXPECT_EQ(VpMaxPrec(bad), 0);
        EXPECT_EQ(VpClone(bad), nullptr);
        EXPECT_EQ(VpNegate(bad), 0);
        EXPECT_EQ(VpValueType(bad, 1), 0);
        VpMidRound(bad, 1, 0);
        VpLeftRound(bad, 1, 1);
        // out starts as 7 and must still read 7 after each refused division, whether the damaged
        // record is the quotient or the remainder.
        Rec a("3"), b("2"), out(10, "7");
        EXPECT_EQ(VpAddSub(bad, a, b, 1, 0), 0);
        EXPECT_EQ(VpMult(bad, a, b, 0), 0);
        EXPECT_EQ(VpDivd(bad, out, a, b, 0), 0);
        EXPECT_EQ(Text(out), " 7");
        EXPECT_EQ(VpDivd(out, bad, a, b, 0), 0);
        EXPECT_EQ(Text(out), " 7");
        EXPECT_EQ(VpSqrt(bad, a, 0), 0);
        std::string text = "42";
        EXPECT_EQ(VpFromString(bad, text.data()), VP_E_MALFORMED);
        EXPECT_TRUE(unchanged());
        // A damaged record writes as NaN and compares as 999, the code for incomparable, and it is
        // refused as an operand just as it is as a result.
        EXPECT_EQ(Text(bad), "NaN");
        EXPECT_EQ(VpComp(bad, a), 999);
        EXPECT_EQ(VpAddSub(out, bad, b, 1, 0), 0);
    }
}

// ------------------------------------------------------------- arithmetic

// Special operands and zeros: every result is a NaN, zero or infinity, so the
// sign code tells it all. Columns: a, b, a + b, a - b, a * b, a / b, and the
// remainder's code.
TEST(AcceptanceDecimalArith, SpecialOperandsAndZeros) {
    // Rules the rows show: NaN spreads; opposite infinities cancel to NaN; infinity times zero and
    // zero over zero give NaN; a finite value over zero gives an infinity; and a finite value over
    // an infinity gives a zero signed by both operands. In the last two cases the remainder is
    // NaN. An exact cancellation such as 2 - 2 gives a positive zero, while -0 + -0 gives a
    // negative one.
    struct Case {
        const char *a, *b;
        int32_t add, sub, mul, div, rem;
    } cases[] = {
        {"NaN", "1", 0, 0, 0, 0, 0},
        {"1", "NaN", 0, 0, 0, 0, 0},
        {"NaN", "Infinity", 0, 0, 0, 0, 0},
        {"Infinity", "Infinity", 3, 0, 3, 0, 0},
        {"Infinity", "-Infinity", 0, 3, -3, 0, 0},
        {"-Infinity", "Infinity", 0, -3, -3, 0, 0},
        {"-Infinity", "-Infinity", -3, 0, 3, 0, 0},
        {"Infinity", "2", 3, 3, 3, 3, 0},
        {"Infinity", "-2", 3, 3, -3, -3, 0},
        {"-Infinity", "2", -3, -3, -3, -3, 0},
        {"Infinity", "0", 3, 3, 0, 0, 0},
        {"-Infinity", "-0", -3, -3, 0, 0, 0},
        {"2", "Infinity", 3, -3, 3, 1, 0},
        {"2", "-Infinity", -3, 3, -3, -1, 0},
        {"-2", "Infinity", 3, -3, -3, -1, 0},
        {"0", "Infinity", 3, -3, 0, 1, 0},
        {"-0", "Infinity", 3, -3, 0, -1, 0},
        {"0", "-Infinity", -3, 3, 0, -1, 0},
        {"0", "0", 1, 1, 1, 0, 0},
        {"0", "-0", 1, 1, -1, 0, 0},
        {"-0", "0", 1, -1, -1, 0, 0},
        {"-0", "-0", -1, 1, 1, 0, 0},
        {"2", "0", 2, 2, 1, 3, 0},
        {"2", "-0", 2, 2, -1, -3, 0},
        {"-2", "0", -2, -2, -1, -3, 0},
        {"0", "2", 2, -2, 1, 1, 1},
        {"0", "-2", -2, 2, -1, -1, -1},
        {"-0", "2", 2, -2, -1, -1, -1},
        {"-0", "-2", -2, 2, 1, 1, 1},
        {"2", "-2", 1, 2, -2, -2, 1},
        {"-2", "2", 1, -2, -2, -2, -1},
        {"2", "2", 2, 1, 2, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " , " + c.b);
        Rec a(c.a), b(c.b), out(10), q(10), r(10);
        EXPECT_EQ(VpAddSub(out, a, b, 1, 0), c.add);
        EXPECT_EQ(VpGetSign(out), c.add);
        EXPECT_EQ(VpAddSub(out, a, b, -1, 0), c.sub);
        EXPECT_EQ(VpGetSign(out), c.sub);
        EXPECT_EQ(VpMult(out, a, b, 0), c.mul);
        EXPECT_EQ(VpGetSign(out), c.mul);
        EXPECT_EQ(VpDivd(q, r, a, b, 0), c.div);
        EXPECT_EQ(VpGetSign(q), c.div);
        EXPECT_EQ(VpGetSign(r), c.rem);
        // Any result that is not a finite nonzero value must hold the single 0 word.
        for (VpNumber* x : {static_cast<VpNumber*>(out), static_cast<VpNumber*>(q), static_cast<VpNumber*>(r)}) {
            if (x->sign != 2 && x->sign != -2) {
                EXPECT_EQ(x->Prec, 1u);
                EXPECT_EQ(x->frac[0], 0u);
            }
        }
    }
}

TEST(AcceptanceDecimalArith, Compare) {
    // VpComp answers -1, 0 or 1. It answers 999 when NaN is involved or when both sides are the
    // same infinity. Signed zeros are equal, and 1e400 orders below Infinity.
    struct Case {
        const char *a, *b;
        int32_t expected;
    } cases[] = {
        {"Infinity", "Infinity", 999},
        {"-Infinity", "-Infinity", 999},
        {"-Infinity", "Infinity", -1},
        {"Infinity", "-Infinity", 1},
        {"NaN", "1", 999},
        {"1", "NaN", 999},
        {"NaN", "NaN", 999},
        {"Infinity", "1e400", 1},
        {"-Infinity", "-1e400", -1},
        {"5", "Infinity", -1},
        {"5", "-Infinity", 1},
        {"-0", "0", 0},
        {"0", "-0", 0},
        {"0", "2", -1},
        {"0", "-2", 1},
        {"2", "-0", 1},
        {"-2", "0", -1},
        {"1.5", "1.25", 1},
        {"1.25", "1.5", -1},
        {"-1.5", "-1.25", -1},
        {"-1", "1", -1},
        {"12345.678", "12345.678", 0},
        {"12345.678", "12345.6781", -1},
        {"-12345.678", "-12345.6781", 1},
        {"10000", "9999.9999", 1},
        {"0.0001", "0.00009999", 1},
        {"1e-400", "0", 1},
    };
    for (const Case& c : cases) {
        Rec a(c.a), b(c.b);
        EXPECT_EQ(VpComp(a, b), c.expected) << c.a << " vs " << c.b;
    }
}

// Sums and differences cut to the result record, rounded by the first
// dropped word of the frame.
TEST(AcceptanceDecimalArith, AddSubCutAndRounded) {
    // In these rows the frame's leading carry word counts against the record's words. For 1 +
    // 0.00005 in three words, the words 0 | 1 | 0000 are kept and 5000 is the first dropped, so
    // mode 3 gives 1.0001 and mode 2 gives 1. A nonzero n then rounds to n significant digits.
    struct Case {
        int32_t mode;
        uint32_t words;
        const char *a, *b;
        int32_t op, n;
        const char* expected;
    } cases[] = {
        {3, 3, "1", "0.00005", 1, 0, " 1.0001"},
        {2, 3, "1", "0.00005", 1, 0, " 1"},
        {3, 3, "1", "0.00004999", 1, 0, " 1"},
        {1, 3, "1", "0.00000999", 1, 0, " 1"},
        {1, 3, "1", "0.00001", 1, 0, " 1.0001"},
        {5, 3, "-1", "-0.00001", 1, 0, "-1"},
        {6, 3, "-1", "-0.00001", 1, 0, "-1.0001"},
        {4, 3, "1", "0.00005", 1, 0, " 1"},
        {4, 3, "1", "0.00006", 1, 0, " 1.0001"},
        {7, 3, "1.0001", "0.00005", 1, 0, " 1.0002"},
        {7, 3, "1.0002", "0.00005", 1, 0, " 1.0002"},
        // The smaller operand past the first dropped position has no effect.
        {3, 4, "1", "0.0001000000000005", -1, 0, " 0.9999"},
        {3, 2, "1", "1e-12", 1, 0, " 1"},
        {3, 2, "1", "-1e-12", 1, 0, " 1"},
        // The first dropped word takes in the carries and borrows of the
        // words after it before it decides.
        {3, 3, "1.00005", "0.00005", 1, 0, " 1.0001"},
        {3, 3, "1.00007", "0.00008", 1, 0, " 1.0002"},
        {2, 3, "1.00007", "0.00008", 1, 0, " 1.0001"},
        {3, 3, "1.00001", "0.00006", -1, 0, " 1"},
        {2, 3, "1.00001", "0.00006", -1, 0, " 0.9999"},
        {3, 3, "1.00009", "0.00001", -1, 0, " 1.0001"},
        {3, 3, "1.00004999", "0.00000001", 1, 0, " 1.0001"},
        // A one-word result keeps a word past a zero carry word.
        {3, 1, "5000.5", "1000", 1, 0, " 6001"},
        {2, 1, "5000.5", "1000", 1, 0, " 6000"},
        {3, 1, "9999", "2", 1, 0, " 10000"},
        {3, 1, "3", "4", 1, 0, " 7"},
        // Exact results and the carry word.
        {3, 3, "9999", "1", 1, 0, " 10000"},
        {3, 10, "0.9999", "0.0001", 1, 0, " 1"},
        {3, 10, "10000", "0.0001", -1, 0, " 9999.9999"},
        {3, 10, "-3", "5", 1, 0, " 2"},
        {3, 10, "-3", "5", -1, 0, "-8"},
        {3, 10, "3", "-5", -1, 0, " 8"},
        {3, 10, "1e20", "1", -1, 0, " 99999999999999999999"},
        {3, 10, "5", "0", 1, 0, " 5"},
        {3, 10, "0", "5", -1, 0, "-5"},
        // Rounding to n significant digits afterwards.
        {3, 10, "1.2345", "1", 1, 3, " 2.23"},
        {1, 10, "1.2345", "1", 1, 3, " 2.24"},
        {3, 10, "99.95", "0.01", 1, 3, " 100"},
        {3, 10, "0", "5.55", -1, 2, "-5.6"},
        // A copy of the only finite operand is cut and rounded too.
        {3, 2, "0", "1.00005", 1, 0, " 1.0001"},
        {2, 2, "1.00005", "0", 1, 0, " 1"},
    };
    for (const Case& c : cases) {
        // ModeScope puts the mode back at the end of each iteration, so every case starts from the
        // default mode 3.
        ModeScope mode(c.mode);
        Rec a(c.a), b(c.b), out(c.words);
        const int32_t code = VpAddSub(out, a, b, c.op, c.n);
        EXPECT_EQ(Text(out), c.expected) << c.a << (c.op > 0 ? " + " : " - ") << c.b << " mode " << c.mode;
        // The returned code must be the result's sign code, and every kept word a base-10000 digit
        // within MaxPrec.
        EXPECT_EQ(code, VpGetSign(out));
        EXPECT_LE(out->Prec, out->MaxPrec);
        for (uint32_t i = 0; i < out->Prec; ++i) EXPECT_LE(out->frac[i], 9999u);
    }
}

TEST(AcceptanceDecimalArith, MultiplyNeedsRoomForTheProduct) {
    // "1.23456789" is {1, 2345, 6789}, so the product may need six words.
    Rec a("1.23456789"), b("9.87654321");  // three words each
    ASSERT_EQ(a->Prec, 3u);
    Rec small(5, "42");
    std::vector<unsigned char> before(reinterpret_cast<unsigned char*>(static_cast<VpNumber*>(small)),
                                      reinterpret_cast<unsigned char*>(static_cast<VpNumber*>(small)) + small->size);
    // A five-word record is refused and left byte for byte. Six words, the factors' three plus
    // three, take the product's five words {12, 1932, 6311, 1263, 5269}.
    EXPECT_EQ(VpMult(small, a, b, 0), VP_E_RECORD_TOO_SMALL);
    EXPECT_EQ(std::memcmp(before.data(), static_cast<VpNumber*>(small), before.size()), 0);
    Rec fits(6);
    EXPECT_EQ(VpMult(fits, a, b, 0), 2);
    EXPECT_EQ(Text(fits), " 12.1932631112635269");
    // A factor of magnitude one copies the other, cut and rounded.
    Rec one("-1"), tiny(2);
    EXPECT_EQ(VpMult(tiny, one, a, 0), -2);
    EXPECT_EQ(Text(tiny), "-1.2346");
    EXPECT_EQ(VpMult(tiny, a, one, 0), -2);
    EXPECT_EQ(Text(tiny), "-1.2346");
    struct Case {
        const char *a, *b;
        int32_t n, mode;
        const char* expected;
    } cases[] = {
        {"1.5", "-2", 0, 3, "-3"},
        {"-0.0001", "-0.0001", 0, 3, " 0.00000001"},
        {"12345.678", "100", 0, 3, " 1234567.8"},
        {"9999", "9999", 0, 3, " 99980001"},
        {"1.5", "1.5", 2, 3, " 2.3"},
        {"1.5", "1.5", 2, 2, " 2.2"},
        {"-1.5", "1.5", 1, 5, "-2"},
        {"-1.5", "1.5", 1, 6, "-3"},
        {"1", "7.777", 2, 3, " 7.8"},
    };
    for (const Case& c : cases) {
        ModeScope mode(c.mode);
        Rec x(c.a), y(c.b), out(20);
        const int32_t code = VpMult(out, x, y, c.n);
        EXPECT_EQ(Text(out), c.expected) << c.a << " * " << c.b;
        EXPECT_EQ(code, VpGetSign(out));
    }
}

TEST(AcceptanceDecimalArith, DivideTruncatesWithRemainder) {
    struct Case {
        const char *a, *b;
        uint32_t qwords, rwords;
        int32_t n, mode;
        const char *q, *r;
        int32_t code;
    } cases[] = {
        {"1", "3", 5, 5, 0, 3, " 0.333333333333", " 0.000000000001", 2},
        {"2", "3", 5, 5, 0, 3, " 0.666666666666", " 0.000000000002", 2},
        {"-1", "3", 5, 5, 0, 3, "-0.333333333333", "-0.000000000001", -2},
        {"1", "-3", 5, 5, 0, 3, "-0.333333333333", " 0.000000000001", -2},
        {"10", "4", 5, 8, 0, 3, " 2.5", " 0.0", 2},
        {"-10", "4", 5, 8, 0, 3, "-2.5", "-0.0", -2},
        {"-7.25", "1", 5, 5, 0, 3, "-7.25", "-0.0", -2},
        {"-7.25", "1", 5, 5, 2, 3, "-7.3", "-0.0", -2},
        {"7.25", "-1", 5, 5, 0, 3, "-7.25", " 0.0", -2},
        {"100", "7", 6, 8, 0, 3, " 14.2857142857142857", " 0.0000000000000001", 2},
        {"100", "7", 6, 8, 3, 3, " 14.3", " 0.0000000000000001", 2},
        {"100", "7", 6, 8, 3, 2, " 14.2", " 0.0000000000000001", 2},
        {"123456789", "12345", 6, 10, 0, 3, " 10000.549939246658", " 0.00000000699", 2},
        {"0", "-5", 5, 5, 0, 3, "-0.0", "-0.0", -1},
        {"7", "0", 5, 5, 0, 3, " Infinity", "NaN", 3},
        {"-7", "0", 5, 5, 0, 3, "-Infinity", "NaN", -3},
        {"0", "0", 5, 5, 0, 3, "NaN", "NaN", 0},
    };
    for (const Case& c : cases) {
        ModeScope mode(c.mode);
        // Both output records start at 99, so each row shows that they are overwritten.
        Rec a(c.a), b(c.b), q(c.qwords, "99"), r(c.rwords, "99");
        EXPECT_EQ(VpDivd(q, r, a, b, c.n), c.code) << c.a << " / " << c.b;
        EXPECT_EQ(Text(q), c.q) << c.a << " / " << c.b;
        EXPECT_EQ(Text(r), c.r) << c.a << " / " << c.b;
    }
}

// A remainder record that cannot hold the dividend: the division does not
// start, and neither record is written.
TEST(AcceptanceDecimalArith, DivideRefusesASmallRemainderRecord) {
    // 12345678 is the two words 1234 | 5678.
    Rec a("12345678"), b("3");
    for (uint32_t words : {1u, 2u}) {  // the dividend has two words
        Rec q(5, "99"), r(words, "7");
        // A remainder record of one or two words is refused with VP_E_RECORD_TOO_SMALL. Three
        // words, one more than the dividend has, are enough.
        EXPECT_EQ(VpDivd(q, r, a, b, 0), VP_E_RECORD_TOO_SMALL) << words;
        EXPECT_EQ(Text(q), " 99");
        EXPECT_EQ(Text(r), " 7");
    }
    Rec q(5), r(3);
    EXPECT_EQ(VpDivd(q, r, a, b, 0), 2);
    EXPECT_EQ(Text(q), " 4115226");
    EXPECT_EQ(Text(r), " 0.0");
}

// Words past Prec are not part of the value: whatever a host left there,
// every operation answers as it does on a clean record.
TEST(AcceptanceDecimalArith, WordsPastPrecHaveNoEffect) {
    const char* numbers[] = {
        "1", "-0.5", "12345.678", "9999.9999", "-1.00000001", "123456789012345678.9", "0.000012345678901234567", "3"};
    // Fills frac from Prec through MaxPrec, the word past MaxPrec included, with 9999 and 123456,
    // a value no word may hold.
    auto dirty = [](const char* text) {
        auto x = std::make_unique<Rec>(12, text);
        for (uint32_t i = (*x)->Prec; i <= (*x)->MaxPrec; ++i) (*x)->frac[i] = i % 2 ? 9999 : 123456;
        return x;
    };
    auto scrub = [](VpNumber* x) {  // a result record with stale words too
        for (uint32_t i = x->Prec; i <= x->MaxPrec; ++i) x->frac[i] = 77777;
    };
    for (const char* ta : numbers) {
        for (const char* tb : numbers) {
            SCOPED_TRACE(std::string(ta) + " , " + tb);
            Rec a(12, ta), b(12, tb);
            auto da = dirty(ta), db = dirty(tb);
            EXPECT_EQ(VpComp(*da, *db), VpComp(a, b));
            for (int32_t op : {1, -1}) {
                for (uint32_t words : {1u, 2u, 3u, 5u, 12u}) {
                    // Result lengths run from one word up to the operands' full twelve, so both
                    // cut and exact sums are compared.
                    Rec clean(words), stale(words);
                    scrub(stale);
                    EXPECT_EQ(VpAddSub(stale, *da, *db, op, 0), VpAddSub(clean, a, b, op, 0));
                    EXPECT_EQ(Text(stale, " E,"), Text(clean, " E,")) << op << " " << words;
                }
            }
            Rec clean(30), stale(30), cr(30), sr(30);
            scrub(stale);
            scrub(sr);
            EXPECT_EQ(VpMult(stale, *da, *db, 0), VpMult(clean, a, b, 0));
            EXPECT_EQ(Text(stale, " E,"), Text(clean, " E,"));
            EXPECT_EQ(VpDivd(stale, sr, *da, *db, 0), VpDivd(clean, cr, a, b, 0));
            EXPECT_EQ(Text(stale, " E,"), Text(clean, " E,"));
            EXPECT_EQ(Text(sr, " E,"), Text(cr, " E,"));
        }
        Rec a(12, ta), root(8), stale_root(8);
        auto da = dirty(ta);
        // Both copies are made positive so the square root gets a nonnegative operand; -0.5 and
        // -1.00000001 would otherwise give NaN.
        VpValueType(a, 1);
        VpValueType(*da, 1);
        EXPECT_EQ(VpSqrt(stale_root, *da, 0), VpSqrt(root, a, 0)) << ta;
        EXPECT_EQ(Text(stale_root, " E,"), Text(root, " E,")) << ta;
        EXPECT_EQ(Text(*da), Text(a));
        // The size query must ignore words past Prec as well.
        EXPECT_EQ(VpToString(*da, " E,", nullptr), VpToString(a, " E,", nullptr));
        EXPECT_EQ(VpDigits(*da), VpDigits(a));
        EXPECT_EQ(VpPrec(*da), VpPrec(a));
        EXPECT_DOUBLE_EQ(VpVtoD(*da).mantissa, VpVtoD(a).mantissa);
        VpMidRound(*da, 1, 2);
        VpMidRound(a, 1, 2);
        EXPECT_EQ(Text(*da, " E,"), Text(a, " E,")) << ta;
    }
}

// Exponents past the range give an infinity or a zero and mark the flag.
TEST(AcceptanceDecimalArith, ExponentRange) {
    // 2e536870000 has a word exponent of about 134,217,500. Squaring it gives about 268,435,000
    // and squaring again about 536,870,000, still under the top word exponent 536870911. The next
    // square, near 1,073,740,000, must overflow to an infinity with code 3.
    Rec x2(5), x4(5), x8(5), big("2e536870000"), small("2e-536870000"), neg4(5);
    ASSERT_EQ(VpMult(x2, big, big, 0), 2);
    ASSERT_EQ(VpMult(x4, x2, x2, 0), 2);
    EXPECT_EQ(x4->flag, 0);
    EXPECT_EQ(VpMult(x8, x4, x4, 0), 3);
    EXPECT_EQ(x8->flag, VP_FLAG_OVERFLOW);
    EXPECT_EQ(Text(x8), " Infinity");
    ASSERT_EQ(VpMult(neg4, x4, Rec("-1"), 0), -2);
    Rec negative(5);
    // With one factor negative, the overflow gives code -3 and sets the flag the same way.
    EXPECT_EQ(VpMult(negative, neg4, x4, 0), -3);
    EXPECT_EQ(negative->flag, VP_FLAG_OVERFLOW);

    Rec s2(5), s4(5), s8(5), sneg(5);
    ASSERT_EQ(VpMult(s2, small, small, 0), 2);
    ASSERT_EQ(VpMult(s4, s2, s2, 0), 2);
    // This is the mirror at the bottom: s8 underflows to a zero, code 1 with the underflow flag.
    // With a negative factor the code is -1.
    EXPECT_EQ(VpMult(s8, s4, s4, 0), 1);
    EXPECT_EQ(s8->flag, VP_FLAG_UNDERFLOW);
    EXPECT_EQ(Text(s8), " 0.0");
    ASSERT_EQ(VpMult(sneg, s4, Rec("-1"), 0), -2);
    EXPECT_EQ(VpMult(s8, sneg, s4, 0), -1);

    // A quotient past the top; the flag survives a clone.
    Rec q(5), r(10);
    // Dividing x4 by about 2e-536870000 puts the quotient's word exponent past the top.
    EXPECT_EQ(VpDivd(q, r, x4, small, 0), 3);
    EXPECT_EQ(q->flag, VP_FLAG_OVERFLOW);
    VpNumber* copy = VpClone(q);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->flag, VP_FLAG_OVERFLOW);
    VpFreeReal(copy);

    // A number at the top word exponent: frames one word above it that
    // normalise back into the range give finite results.
    Rec nine("9e536870911"), near_top("1e536870907"), t1(5), t2(5), top(5);
    ASSERT_EQ(VpMult(t1, nine, nine, 0), 2);
    ASSERT_EQ(VpMult(t2, t1, nine, 0), 2);
    ASSERT_EQ(VpMult(top, t2, near_top, 0), 2);
    ASSERT_EQ(top->exponent, 536870911);
    ASSERT_EQ(Text(top, " E,"), " 0.729E+2147483643");
    Rec sum(5), quotient(5), remainder(10), product(5), half("0.5"), factor("1.0001");
    // Doubling to 1458, dividing by 0.5 and multiplying by 1.0001 each pass through a frame one
    // word above the top. All must come back finite with no flag.
    EXPECT_EQ(VpAddSub(sum, top, top, 1, 0), 2);
    EXPECT_EQ(Text(sum, " E,"), " 0.1458E+2147483644");
    EXPECT_EQ(VpDivd(quotient, remainder, top, half, 0), 2);
    EXPECT_EQ(Text(quotient, " E,"), " 0.1458E+2147483644");
    EXPECT_EQ(Text(remainder, " E,"), " 0.0");
    EXPECT_EQ(VpMult(product, top, factor, 0), 2);
    EXPECT_EQ(Text(product, " E,"), " 0.7290729E+2147483643");
    // With n = 2, 1458 rounds to 15 within the top word and stays finite.
    EXPECT_EQ(VpAddSub(sum, top, top, 1, 2), 2);  // rounding past the top word
    EXPECT_EQ(Text(sum, " E,"), " 0.15E+2147483644");
    for (const VpNumber* x :
         {static_cast<VpNumber*>(sum), static_cast<VpNumber*>(quotient), static_cast<VpNumber*>(product)}) {
        EXPECT_EQ(x->flag, 0);
    }
}

// Results may be written over an operand.
TEST(AcceptanceDecimalArith, ResultOverAnOperand) {
    Rec a("1.5"), b("-0.25");
    // Each result record here is also an operand. The result must equal what the operands held
    // before the call.
    EXPECT_EQ(VpAddSub(a, a, b, -1, 0), 2);
    EXPECT_EQ(Text(a), " 1.75");
    EXPECT_EQ(VpAddSub(b, a, b, 1, 0), 2);
    EXPECT_EQ(Text(b), " 1.5");
    EXPECT_EQ(VpMult(a, a, a, 0), 2);
    EXPECT_EQ(Text(a), " 3.0625");
    Rec x("100"), y("7"), q(6);
    // The remainder is written over the dividend x, and 100 = 14.2857142857142857 × 7 + 1e-16.
    EXPECT_EQ(VpDivd(q, x, x, y, 0), 2);
    EXPECT_EQ(Text(q), " 14.2857142857142857");
    EXPECT_EQ(Text(x), " 0.0000000000000001");
    // y is dividend, divisor and remainder at once: 7 / 7 gives 1 with a zero remainder.
    EXPECT_EQ(VpDivd(q, y, y, y, 0), 2);
    EXPECT_EQ(Text(q), " 1");
    EXPECT_EQ(Text(y), " 0.0");
    Rec r(40);
    // 3.0625 / 1.5 = 2.041666… and the quotient stops after 112 decimals. 1.5 times the dropped
    // tail, 2/3 × 10^-112, leaves a remainder of exactly 10^-112.
    EXPECT_EQ(VpDivd(a, r, a, b, 0), 2);
    EXPECT_EQ(Text(a), " 2.041" + std::string(109, '6'));
    EXPECT_EQ(Text(r), " 0." + std::string(111, '0') + "1");
}

// --------------------------------------------------------- root, to double

TEST(AcceptanceDecimalSqrt, RootsAndSpecialValues) {
    struct Case {
        const char* x;
        uint32_t words;
        int32_t n, code;
        const char* expected;
    } cases[] = {
        {"4", 6, 0, 2, " 2"},
        {"2", 6, 0, 2, " 1.4142135623730950488"},
        {"10", 6, 0, 2, " 3.162277660168379332"},
        {"1", 6, 0, 2, " 1"},
        {"0.000025", 6, 0, 2, " 0.005"},
        {"0.0000000025", 6, 0, 2, " 0.00005"},
        {"25000000", 6, 0, 2, " 5000"},
        {"0.01", 6, 0, 2, " 0.1"},
        {"1e16", 6, 0, 2, " 100000000"},
        {"2", 6, 5, 2, " 1.4142"},
        {"3", 10, 10, 2, " 1.732050808"},
        {"0", 6, 0, 1, " 0.0"},
        {"-0", 6, 0, -1, "-0.0"},
        {"Infinity", 6, 0, 3, " Infinity"},
        {"-Infinity", 6, 0, 0, "NaN"},
        {"NaN", 6, 0, 0, "NaN"},
        {"-4", 6, 0, 0, "NaN"},
    };
    // y starts at 7 and must keep its MaxPrec. A nonzero n limits the root to n significant
    // digits, so √2 with n = 5 gives 1.4142.
    for (const Case& c : cases) {
        Rec x(c.x), y(c.words, "7");
        EXPECT_EQ(VpSqrt(y, x, c.n), c.code) << c.x;
        EXPECT_EQ(Text(y), c.expected) << c.x;
        EXPECT_EQ(y->MaxPrec, c.words);
    }
}

TEST(AcceptanceDecimalSqrt, ToDouble) {
    struct Case {
        const char* x;
        double mantissa;
        int32_t exponent, zeros;
    } cases[] = {
        {"12345.678", 0.12345678, 5, 3},
        {"-0.5", -0.5, 0, 0},
        {"0.00012", 0.12, -3, 3},
        {"1", 0.1, 1, 3},
        {"9999", 0.9999, 4, 0},
        {"-1e-20", -0.1, -19, 3},
        {"0", 0.0, 0, 0},
        {"Infinity", INFINITY, 0, 0},
        {"-Infinity", -INFINITY, 0, 0},
    };
    for (const Case& c : cases) {
        Rec x(c.x);
        // VpVtoD splits the value into a mantissa in [0.1, 1) and a decimal exponent.
        // leading_zeros counts the zeros that pad the first word to four digits: 3 for a first
        // word of 1, and 0 for 5000 or 9999.
        const VpDoubleParts p = VpVtoD(x);
        EXPECT_DOUBLE_EQ(p.mantissa, c.mantissa) << c.x;
        EXPECT_EQ(p.exponent, c.exponent) << c.x;
        EXPECT_EQ(p.leading_zeros, c.zeros) << c.x;
    }
    Rec minus_zero("-0"), nan("NaN");
    // A negative zero keeps its sign in the double, and NaN becomes a double NaN.
    EXPECT_TRUE(std::signbit(VpVtoD(minus_zero).mantissa));
    EXPECT_EQ(VpVtoD(minus_zero).mantissa, 0.0);
    EXPECT_TRUE(std::isnan(VpVtoD(nan).mantissa));
    // More words than a double can tell: the sum stops and stays close.
    Rec long_pi("3.14159265358979323846264338327950288419716939937510582097494459");
    const VpDoubleParts p = VpVtoD(long_pi);
    // The mantissa must be within 1e-16 of the value's first 21 digits.
    EXPECT_NEAR(p.mantissa, 0.314159265358979323846, 1e-16);
    EXPECT_EQ(p.exponent, 1);
}

// ---------------------------------------------------------------- text

TEST(AcceptanceDecimalText, ReadSpecialsAndMalformed) {
    struct Case {
        const char* text;
        int32_t code;
        const char* written;  // fixed form, or null when x must stay as it was
    } cases[] = {
        {"+Infinity", 3, " Infinity"},
        {"Infinity", 3, " Infinity"},
        {"  -Infinity \t", -3, "-Infinity"},
        {"NaN", 0, "NaN"},
        {"nan", VP_E_MALFORMED, nullptr},
        {"infinity", VP_E_MALFORMED, nullptr},
        {"1..2", VP_E_MALFORMED, nullptr},
        {"1+2-3", VP_E_MALFORMED, nullptr},
        {"12a", VP_E_MALFORMED, nullptr},
        {"1 2", VP_E_MALFORMED, nullptr},
        {"-1+2-", VP_E_MALFORMED, nullptr},
        {"1e+5-", VP_E_MALFORMED, nullptr},
        {"", 1, " 0.0"},
        {"   ", 1, " 0.0"},
        {".", 1, " 0.0"},
        {"-", -1, "-0.0"},
        {"+", 1, " 0.0"},
        {"5.", 2, " 5"},
        {"-.5", -2, "-0.5"},
        {"  12.5  ", 2, " 12.5"},
        {"0012.5", 2, " 12.5"},
        {"1.5E3", 2, " 1500"},
        {"1.5e+3", 2, " 1500"},
        {"15D-1", 2, " 1.5"},
        {"15d2", 2, " 1500"},
        {"-0.00012", -2, "-0.00012"},
        {"-000", -1, "-0.0"},
        {"1e5", 2, " 100000"},
        {"1E-5", 2, " 0.00001"},
        {"1e9999999999", 3, " Infinity"},
        {"-1e9999999999", -3, "-Infinity"},
        {"0e9999999999", 1, " 0.0"},
        {"1e-9999999999", 1, " 0.0"},
        {"-1e-9999999999", -1, "-0.0"},
        {"e5", 1, " 0.0"},
        {"1e", 2, " 1"},
        {"-.e", -1, "-0.0"},
        {"1e0000000000005", 2, " 100000"},
        {"1e600000000", 3, " Infinity"},
        // Order is not checked: the parts after the exponent are ignored.
        {"1e2.5", 2, " 100"},
        {"1-5", 2, " 1"},
    };
    for (const Case& c : cases) {
        // Each case starts from -77.5, so a refused text can be seen to leave the record
        // untouched.
        Rec x(10, "-77.5");
        std::string text = c.text;
        EXPECT_EQ(VpFromString(x, text.data()), c.code) << '"' << c.text << '"';
        EXPECT_EQ(Text(x), c.written ? c.written : "-77.5") << '"' << c.text << '"';
        if (c.code != VP_E_MALFORMED) {
            // Each accepted read must leave a well-formed record: at least one word, and a leading
            // 0 word unless the value is finite.
            EXPECT_EQ(x->Prec >= 1 && (x->sign == 2 || x->sign == -2 || x->frac[0] == 0), true);
        }
    }
    // A null text is refused. The temporary Rec() lives until the call returns.
    EXPECT_EQ(VpFromString(Rec(), nullptr), VP_E_MALFORMED);
}

// The largest exponents the reader takes, and the first it refuses.
TEST(AcceptanceDecimalText, ReadExponentLimits) {
    struct Case {
        const char* text;
        int32_t code, exponent;
        const char* written;
    } cases[] = {
        {"1e536870911", 2, 536870912, " 0.1E+536870912"},
        {"-25e536870909", -2, 536870911, "-0.25E+536870911"},
        {"1e536870912", 3, 0, " Infinity"},
        {"1e-536870911", 2, -536870910, " 0.1E-536870910"},
        {"1e-536870912", 1, 0, " 0.0"},
    };
    for (const Case& c : cases) {
        Rec x(4);
        std::string text = c.text;
        EXPECT_EQ(VpFromString(x, text.data()), c.code) << c.text;
        EXPECT_EQ(VpExponent(x), c.exponent) << c.text;
        EXPECT_EQ(Text(x, " E,"), c.written) << c.text;
        EXPECT_EQ(x->flag, 0) << c.text;
    }
}

// Digits past the record's capacity are rounded by the first one cut.
TEST(AcceptanceDecimalText, ReadIntoSmallRecords) {
    struct Case {
        int32_t mode;
        const char* text;
        const char* expected;
    } cases[] = {
        {3, "12345678.5", " 12345679"},
        {2, "12345678.5", " 12345678"},
        {7, "12345678.5", " 12345678"},
        {7, "12345677.5", " 12345678"},
        {1, "12345678.01", " 12345678"},
        {1, "12345678.1", " 12345679"},
        {5, "-12345678.9", "-12345678"},
        {6, "-12345678.1", "-12345679"},
        {4, "12345678.59", " 12345678"},
        {3, "12345678.5E1", " 123460000"},
        {2, "12345678.5E1", " 123450000"},
        {3, "00000012.5", " 13"},
        {2, "00000012.5", " 12"},
        {3, "99999999.5", " 100000000"},
        {3, "0.123456785", " 0.1235"},  // the integer zero takes a place
        {3, "-0.000099999999", "-0.0001"},
        // Mode 7 reads the last kept digit wherever the cut falls.
        {7, "123455000", " 123460000"},
        {7, "123445000", " 123440000"},
        {4, "123455000", " 123450000"},
        {4, "123456000", " 123460000"},
        {7, "1234.56785", " 1234.5678"},
        {7, "1234.56775", " 1234.5678"},
    };
    for (const Case& c : cases) {
        ModeScope mode(c.mode);
        Rec x(2);
        std::string text = c.text;
        VpFromString(x, text.data());
        EXPECT_EQ(Text(x), c.expected) << c.text << " mode " << c.mode;
    }
}

TEST(AcceptanceDecimalText, Write) {
    struct Case {
        const char* x;
        const char *exponential, *fixed, *grouped;
    } cases[] = {
        {"12345.678", " 0.12345678E+5", " 12345.678", "+123,45.678"},
        {"0.5", " 0.5E+0", " 0.5", "+0.5"},
        {"0.00012", " 0.12E-3", " 0.00012", "+0.000,12"},
        {"10000", " 0.1E+5", " 10000", "+100,00"},
        {"-1", "-0.1E+1", "-1", "-1"},
        {"100", " 0.1E+3", " 100", "+100"},
        {"0.00005", " 0.5E-4", " 0.00005", "+0.000,05"},
        {"1e-8", " 0.1E-7", " 0.00000001", "+0.000,000,01"},
        {"-1234567.0001", "-0.12345670001E+7", "-1234567.0001", "-123,456,7.000,1"},
        {"123456789012", " 0.123456789012E+12", " 123456789012", "+123,456,789,012"},
        {"0", " 0.0", " 0.0", "+0.0"},
        {"-0", "-0.0", "-0.0", "-0.0"},
        {"NaN", "NaN", "NaN", "NaN"},
        {"Infinity", " Infinity", " Infinity", "+Infinity"},
        {"-Infinity", "-Infinity", "-Infinity", "-Infinity"},
    };
    for (const Case& c : cases) {
        Rec x(c.x);
        EXPECT_EQ(Text(x, " E,"), c.exponential) << c.x;
        EXPECT_EQ(Text(x, " F,"), c.fixed) << c.x;
        EXPECT_EQ(Text(x, "+F,3"), c.grouped) << c.x;
    }
    Rec x("-12345.678");
    char out[64];
    // With a buffer, VpToString writes the text and returns 0.
    EXPECT_EQ(VpToString(x, " F,", out), 0u);
    EXPECT_STREQ(out, "-12345.678");
    // In exponential form the mantissa's digits are grouped too: 12_34_56_78.
    EXPECT_EQ(Text(x, "+E_2"), "-0.12_34_56_78E+5");
    EXPECT_EQ(Text(x, "+F 4"), "-1234 5.678");
    EXPECT_EQ(Text(x, "+F,0"), "-12345.678");
    Rec y("12345.678");
    EXPECT_EQ(Text(y, "+E,"), "+0.12345678E+5");
    EXPECT_EQ(Text(y,
                   "+F\xA4"
                   "3"),
              "+12345.678");
    EXPECT_EQ(Text(y, "+F"), "+12345.678");
    // An empty descriptor gives the exponential form with a blank sign.
    EXPECT_EQ(Text(y, ""), " 0.12345678E+5");
    EXPECT_EQ(Text(y, "xF,12"), " 12345.678");
    // The '\0' separator ends the descriptor right after "+F", so the group length past it is
    // never read.
    std::string no_separator = "+F";
    no_separator += '\0';
    no_separator += "3";
    EXPECT_EQ(Text(y, no_separator.c_str()), "+12345.678");
}

TEST(AcceptanceDecimalText, SizeQuery) {
    struct Case {
        const char *x, *descriptor;
        uint64_t size;
    } cases[] = {
        {"12345.678", " F,", 18}, {"12345.678", " E,", 26}, {"12345.678", "+F,3", 24},
        {"0.5", " F,", 10},       {"0.5", " E,", 18},       {"0.5", "+F,3", 13},
        {"NaN", " F,", 32},       {"Infinity", " E,", 32},  {"-Infinity", " F,", 32},
    };
    for (const Case& c : cases) {
        Rec x(c.x);
        EXPECT_EQ(VpToString(x, c.descriptor, nullptr), c.size) << c.x << " '" << c.descriptor << "'";
    }
    for (const char* d : {" F,", " E,", "+F,3", "+E,100"}) EXPECT_EQ(VpToString(nullptr, d, nullptr), 14u) << d;
}

// Every text fits the size the query asked for, ten-digit exponents included.
TEST(AcceptanceDecimalText, TextFitsItsSizeQuery) {
    // The buffer gets 64 '#' past the queried size. The text's length without its terminator must
    // be below the size, so the terminator fits too.
    auto fits = [](const VpNumber* x, const char* d) {
        const uint64_t size = VpToString(x, d, nullptr);
        ASSERT_LT(size, 1u << 20);
        std::string out(size + 64, '#');
        ASSERT_EQ(VpToString(x, d, out.data()), 0u);
        EXPECT_LT(std::strlen(out.c_str()), size) << out.c_str() << " '" << d << "'";
    };
    for (const char* t : {"1234.5678e-100", "-0.00001", "12345678901234567890.12345", "1e-40", "-5e40", "9999.9999"}) {
        Rec x(8, t);
        for (const char* d : {" F,", " E,", "+F,3", "+E,1", " F 1"}) fits(x, d);
    }
    // Squares of full words far out reach nine- and ten-digit exponents.
    for (const char* t : {"9999.99999999e536870000", "-9999.99999999e-536870000", "1111.11111111e300000000",
                          "9999.99999999e-300000000", "9.9999999e536870000"}) {
        // Squaring pushes the exponent toward the range's ends, where the exponential forms print
        // nine- and ten-digit exponents; square keeps eight words of the product.
        Rec x(t), square(8);
        ASSERT_EQ(std::abs(VpMult(square, x, x, 0)), 2) << t;
        for (VpNumber* y : {static_cast<VpNumber*>(x), static_cast<VpNumber*>(square)}) {
            for (const char* d : {" E,", "+E,1", "+E,3"}) fits(y, d);
        }
    }
}

// ------------------------------------------------------------- threads

// Hosts compute on separate records from many threads at once; each thread
// must get what one thread alone gets. The threads run first, so nothing one
// of them sets up on first use is there before them.
TEST(AcceptanceDecimalThreads, SeparateRecordsGiveSingleThreadResults) {
    // Each seed builds its own operands: a 9001-digit dividend in 2300 words and a 4001-digit
    // divisor in 1100 words. The thread's result is the text of product, quotient, remainder and
    // root together.
    auto work = [](int seed) {
        std::string digits;
        for (int i = 0; i < 9000; ++i) digits += static_cast<char>('0' + (i * 7 + seed * 13 + i / 11) % 10);
        // The divisor's digits start at seed × 100, at most 300, so its 4000 characters always lie
        // inside the 9000.
        const std::string ta = "1." + digits, tb = "-2." + digits.substr(seed * 100, 4000);
        Rec a(2300, ta.c_str()), b(1100, tb.c_str()), product(3400), q(1500), r(3500), root(400);
        std::string out;
        EXPECT_EQ(VpMult(product, a, b, 0), -2);
        out += Text(product, " E,");
        EXPECT_EQ(VpDivd(q, r, a, b, 0), -2);
        out += Text(q, " E,") + Text(r, " E,");
        EXPECT_EQ(VpSqrt(root, a, 0), 2);
        out += Text(root, " E,");
        return out;
    };
    constexpr int kThreads = 4;
    std::vector<std::string> parallel(kThreads);
    {
        std::vector<std::thread> threads;
        // Each thread writes only its own slot of parallel, and the joins below finish before any
        // slot is read.
        for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { parallel[t] = work(t); });
        for (std::thread& t : threads) t.join();
    }
    // The single-thread reference runs only after every thread has joined.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(parallel[t], work(t)) << t;
}

// ------------------------------------------------------ generated cases

std::vector<std::vector<std::string>> Vectors() {
    // A file that cannot be opened yields no rows, which the test below fails on.
    std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/exports_cases.txt");
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with '#' are skipped. Every other line splits on '|' into
        // fields.
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::string field;
        std::istringstream is(line);
        while (std::getline(is, field, '|')) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// The first fields are op, mode, result words and first operand. add, sub and mul take the second
// operand, n and the expected text; div takes the second operand, the remainder's words and two
// texts. sqrt and mid take n and the text, while parse and fixed take only the text.
TEST(AcceptanceDecimalOracle, GeneratedCases) {
    const auto rows = Vectors();
    ASSERT_FALSE(rows.empty());
    for (const auto& f : rows) {
        // Only the first 60 characters of each operand go into the trace.
        SCOPED_TRACE(f[0] + " " + f[1] + " " + f[2] + " " + f[3].substr(0, 60) + " " + f[4].substr(0, 60));
        const std::string& op = f[0];
        // ModeScope puts the mode back after each row, so rows do not affect one another.
        ModeScope mode(std::stoi(f[1]));
        const uint32_t words = static_cast<uint32_t>(std::stoul(f[2]));
        // Operands are read exactly, into records with room for every digit.
        auto operand = [](const std::string& t) {
            // A text of t characters gets t / 4 + 4 words: a 20-character operand gets 9 words,
            // room for 32 digits. That is more than its digits can fill, so operands are read
            // without rounding.
            return std::make_unique<Rec>(static_cast<uint32_t>(t.size() / 4 + 4), t.c_str());
        };
        // A row with only four fields gives b the value 0; only add, sub, mul and div use b.
        const auto pa = operand(f[3]), pb = operand(f.size() > 4 ? f[4] : "0");
        Rec &a = *pa, &b = *pb;
        if (op == "add" || op == "sub") {
            Rec c(words);
            VpAddSub(c, a, b, op == "add" ? 1 : -1, std::stoi(f[5]));
            EXPECT_EQ(Text(c, " E,"), f[6]);
        } else if (op == "mul") {
            Rec c(words);
            VpMult(c, a, b, std::stoi(f[5]));
            EXPECT_EQ(Text(c, " E,"), f[6]);
        } else if (op == "div") {
            Rec q(words), r(static_cast<uint32_t>(std::stoul(f[5])));
            VpDivd(q, r, a, b, 0);
            // The expected texts are in exponential form, except in fixed rows.
            EXPECT_EQ(Text(q, " E,"), f[6]);
            EXPECT_EQ(Text(r, " E,"), f[7]);
        } else if (op == "sqrt") {
            Rec y(words);
            EXPECT_EQ(VpSqrt(y, a, std::stoi(f[4])), 2);
            EXPECT_EQ(Text(y, " E,"), f[5]);
        } else if (op == "mid") {
            Rec x(words, f[3].c_str());
            // The row's mode serves as both the scope's mode and VpMidRound's own mode argument.
            VpMidRound(x, std::stoi(f[1]), std::stoi(f[4]));
            EXPECT_EQ(Text(x, " E,"), f[5]);
        } else if (op == "parse") {
            Rec x(words);
            std::string text = f[3];
            VpFromString(x, text.data());
            EXPECT_EQ(Text(x, " E,"), f[4]);
        } else if (op == "fixed") {
            EXPECT_EQ(Text(a, " F,"), f[4]);
        } else {
            // An unknown op fails the test instead of being skipped.
            ADD_FAILURE() << "unknown row " << op;
        }
    }
}

}  // namespace
}  // namespace zel::decimal::test
