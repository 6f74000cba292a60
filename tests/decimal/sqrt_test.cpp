// Square root and the split into a double mantissa and decimal exponent.
#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "decimal_test_util.hpp"

namespace zel::decimal::test {
namespace {

// The code is the root's sign code. "2" with 6 words gives an integer word and 5 fraction words,
// which is 20 fraction digits; the 20th is 0 and is dropped. sqrt(99999999) is 9999.9999499999...,
// so 2 words stop at 9999.9999, while 3 words round 9999.99994999 up to 9999.99995.
TEST(DecimalSqrt, ExactIrrationalAndSpecial) {
    struct Case {
        const char* x;
        uint32_t words;
        const char* root;
        int32_t code;
    } cases[] = {
        {"4", 6, " 2", 2},
        {"2", 6, " 1.4142135623730950488", 2},
        {"10", 6, " 3.162277660168379332", 2},  // ...33200 rounded, trailing zeros dropped
        {"1", 6, " 1", 2},
        {"0.000025", 6, " 0.005", 2},
        {"0.0000000025", 6, " 0.00005", 2},
        {"25000000", 6, " 5000", 2},
        {"0.01", 3, " 0.1", 2},
        {"-0", 6, "-0.0", -1},
        {"0", 6, " 0.0", 1},
        {"Infinity", 6, " Infinity", 3},
        {"-Infinity", 6, "NaN", 0},
        {"NaN", 6, "NaN", 0},
        {"-4", 6, "NaN", 0},
        {"2", 1, " 1", 2},
        {"3", 1, " 2", 2},
        {"99999999", 2, " 9999.9999", 2},
        {"99999999", 3, " 9999.99995", 2},
    };
    for (const Case& c : cases) {
        Num x(c.x, 40), y(W(c.words));
        EXPECT_EQ(VpSqrt(y, x, 0), c.code) << c.x;
        EXPECT_EQ(Text(y), c.root) << c.x;
        EXPECT_EQ(y->MaxPrec, c.words);
    }
}

// Roots just below a boundary of the first dropped digit: 1 - e/2 - e*e/8
// must not be taken for 1 - e/2, in any mode.
TEST(DecimalSqrt, RootsJustBelowADigitBoundary) {
    // Here x = 10^36 - 10^18, so the root is 999999999999999999.4999... Modes 3 and 7 keep ...999,
    // while mode 1 sees a nonzero first dropped digit, 4, and rounds up.
    struct Case {
        const char* x;
        uint32_t words;
        int32_t mode;
        const char* root;
    } cases[] = {
        {"999999999999999999E18", 5, 3, " 999999999999999999"},
        {"999999999999999999E18", 5, 7, " 999999999999999999"},
        {"999999999999999999E18", 5, 1, " 1000000000000000000"},
        {"9999999999999999999E-23", 6, 2, " 0.009999999999999999999499"},
        {"99999999999999999E21", 7, 2, " 9999999999999999949.99999999"},
    };
    for (const Case& c : cases) {
        ModeScope mode(c.mode);
        Num x(c.x, 40), y(W(c.words));
        EXPECT_EQ(VpSqrt(y, x, 0), 2) << c.x;
        EXPECT_EQ(Text(y), c.root) << c.x << " mode " << c.mode;
    }
}

// Roots of very small and very large numbers converge to the right digits.
TEST(DecimalSqrt, ConvergesAcrossTheExponentRange) {
    // Every input is 2 or 0.2 times an even power of ten, so every root has the digits of sqrt(2).
    // For example, 0.2E-100000001 is 2E-100000002, whose root is 0.1414...E-50000000.
    const std::string sqrt2 = "14142135623730950488016887242096980785696718753769480731766797379907324784621";
    struct Case {
        const char* x;
        int32_t exponent;  // decimal exponent of the root
    } cases[] = {{"2E-400", -199},
                 {"2E400", 201},
                 {"0.2E-100000001", -50000000},
                 {"2E500000000", 250000001},
                 {"0.00000002", -3}};
    for (const Case& c : cases) {
        Num x(c.x, 40), y(60);
        ASSERT_EQ(VpGetSign(x), 2) << c.x;
        EXPECT_EQ(VpSqrt(y, x, 0), 2) << c.x;
        EXPECT_EQ(VpExponent(y), c.exponent) << c.x;
        const std::string text = Text(y, " E,");
        // This skips the sign place and "0." of the E form to leave only the mantissa digits.
        const std::string digits = text.substr(3, text.find('E') - 3);
        EXPECT_GE(digits.size(), 60u) << c.x;
        EXPECT_EQ(digits, sqrt2.substr(0, digits.size() - 1) + digits.back()) << c.x;
        // All but the last digit must be exact; the last may differ by rounding.
        EXPECT_EQ(digits.substr(0, digits.size() - 1), sqrt2.substr(0, digits.size() - 1)) << c.x;
    }
}

TEST(DecimalSqrt, RoundsToDigitsAndAcceptsItsOwnOperand) {
    Num x("2", 40), y(40);
    // 5 counts significant digits, giving 1.4142. Using the same record as operand and result is
    // allowed.
    EXPECT_EQ(VpSqrt(y, x, 5), 2);
    EXPECT_EQ(Text(y), " 1.4142");
    Num z("0.0009", 40);
    EXPECT_EQ(VpSqrt(z, z, 0), 2);
    EXPECT_EQ(Text(z), " 0.03");
    EXPECT_EQ(VpSqrt(nullptr, x, 0), 0);
    EXPECT_EQ(VpSqrt(y, nullptr, 0), 0);
    // After the null operand, y reports sign 0, the NaN code.
    EXPECT_EQ(VpGetSign(y), 0);
}

// The mantissa is in [0.1, 1) with a decimal exponent. leading_zeros counts zeros in front of the
// first word's digits: "12345.678" starts with word 0001, giving 3, and "0.5" starts with 5000,
// giving 0.
TEST(DecimalSqrt, SplitIntoDoubleParts) {
    struct Case {
        const char* x;
        double mantissa;
        int32_t exponent, zeros;
    } cases[] = {{"12345.678", 0.12345678, 5, 3}, {"-0.5", -0.5, 0, 0}, {"0.00012", 0.12, -3, 3},
                 {"9999", 0.9999, 4, 0},          {"0", 0.0, 0, 0},     {"Infinity", HUGE_VAL, 0, 0},
                 {"-Infinity", -HUGE_VAL, 0, 0}};
    for (const Case& c : cases) {
        Num x(c.x, 40);
        const VpDoubleParts p = VpVtoD(x);
        EXPECT_DOUBLE_EQ(p.mantissa, c.mantissa) << c.x;
        EXPECT_EQ(p.exponent, c.exponent) << c.x;
        EXPECT_EQ(p.leading_zeros, c.zeros) << c.x;
    }
    Num minus_zero("-0", 8), nan("NaN", 8);
    EXPECT_TRUE(std::signbit(VpVtoD(minus_zero).mantissa));
    EXPECT_EQ(VpVtoD(minus_zero).mantissa, 0.0);
    EXPECT_TRUE(std::isnan(VpVtoD(nan).mantissa));
    EXPECT_TRUE(std::isnan(VpVtoD(nullptr).mantissa));
    // Words that no longer change the mantissa are not summed.
    Num long_number("0.1234567890123456789012345678901234567890", 80);
    // The expected value is the double nearest the first 17 digits.
    EXPECT_DOUBLE_EQ(VpVtoD(long_number).mantissa, 0.12345678901234568);
}

TEST(DecimalSqrt, FromDoubleRoundsByTheMode) {
    struct Case {
        double v;
        uint32_t words;
        int32_t mode;
        const char* expected;
    } cases[] = {{0.5, 2, 3, " 0.5"},          {-1234.5, 3, 3, "-1234.5"},       {0.0, 2, 3, " 0.0"},
                 {1e-9, 4, 3, " 0.000000001"}, {2.0 / 3.0, 2, 3, " 0.66666667"}, {2.0 / 3.0, 2, 2, " 0.66666666"}};
    for (const Case& c : cases) {
        Num y(W(c.words));
        // Two words hold 8 digits of 2/3. Mode 3 rounds the ninth digit, 6, up to ...67, and mode
        // 2 cuts it to ...66.
        VpFromDouble(y, c.v, c.mode);
        EXPECT_EQ(Text(y), c.expected) << c.v;
    }
}

}  // namespace
}  // namespace zel::decimal::test

namespace zel::decimal::test {
namespace {

// Long roots, whose Newton steps divide through the reciprocal: rounded
// down, r * r <= x < (r + u) * (r + u) for u one unit of r's last word.
TEST(DecimalSqrt, LongRootsAreTruncatedRoots) {
    XorShift next{0x0801F2E2858EFC16ull};
    // Mode 2 truncates, which is the rounding the bounds below assume.
    ModeScope mode(2);
    for (const uint32_t words : {60u, 700u, 2500u}) {
        Num x(W(words + 10)), r(W(words)), sq(W(2 * words + 4)), up(W(words + 2)), unit(8), sq_up(W(2 * words + 8));
        // The operand gets 7 more words than the root holds, so the root is always cut. Nonzero
        // first and last words keep x in normal form.
        x->Prec = words + 7;
        for (uint32_t k = 0; k < x->Prec; ++k) x->frac[k] = static_cast<uint32_t>(next() % 10000);
        x->frac[0] = std::max<uint32_t>(x->frac[0], 1);
        x->frac[x->Prec - 1] = std::max<uint32_t>(x->frac[x->Prec - 1], 1);
        x->sign = 2;
        x->exponent = static_cast<int32_t>(next() % 11) - 5;
        ASSERT_EQ(VpSqrt(r, x, 0), 2) << words;
        ASSERT_EQ(VpMult(sq, r, r, 0), 2);
        EXPECT_LE(VpComp(sq, x), 0) << words << " words: the root is too large";
        unit->frac[0] = 1;
        unit->sign = 2;
        // The exponent counts words, so a unit in r's last word, at index MaxPrec - 1, sits
        // MaxPrec - 1 words below r's exponent.
        unit->exponent = r->exponent - static_cast<int32_t>(r->MaxPrec) + 1;
        ASSERT_EQ(VpAddSub(up, r, unit, 1, 0), 2);
        ASSERT_EQ(VpMult(sq_up, up, up, 0), 2);
        EXPECT_GT(VpComp(sq_up, x), 0) << words << " words: the root is too small";
    }
}

}  // namespace
}  // namespace zel::decimal::test
