// The record, its normal form, the exponent range, rounding and the queries.
#include "decimal_test_util.hpp"

namespace zel::decimal::test {
namespace {

// Digits map to words as ceil(digits / 4) + 1. For example, 5 digits need 2 words plus one, giving
// 3, and the size is then sizeof(VpNumber) + 16. Zero digits still get one word.
TEST(DecimalRecord, AllocationSizesAndFreshZero) {
    struct Case {
        uint64_t digits;
        uint32_t words;
    } cases[] = {{0, 1}, {1, 2}, {4, 2}, {5, 3}, {8, 3}, {9, 4}};
    for (const Case& c : cases) {
        Num x(c.digits);
        ASSERT_NE(x.get(), nullptr);
        EXPECT_EQ(x->MaxPrec, c.words) << c.digits;
        EXPECT_EQ(x->size, sizeof(VpNumber) + 4 * (c.words + 1));
        EXPECT_EQ(VpMaxPrec(x), static_cast<int32_t>(4 * c.words));
        EXPECT_EQ(x->tag, 8u);
        EXPECT_EQ(VpGetSign(x), 1);
        EXPECT_EQ(VpExponent(x), 0);
        EXPECT_EQ(VpDigits(x), 0);
        EXPECT_EQ(x->flag, 0);
    }
    // A digit count whose record would not fit the 32-bit size is refused.
    EXPECT_EQ(VpAllocReal(UINT64_MAX), nullptr);
    // 4 * kMaxWords digits is the first count refused at this boundary.
    EXPECT_EQ(VpAllocReal(4 * kMaxWords), nullptr);
    EXPECT_EQ(VpAllocReal(uint64_t{1} << 62), nullptr);
    EXPECT_EQ(VpBase(), 10000);
    EXPECT_EQ(VpBaseFig(), 4);
}

TEST(DecimalRecord, CloneCopiesEverything) {
    Num x("-12345.678", 20);
    x->flag = VP_FLAG_UNDERFLOW;
    VpNumber* y = VpClone(x);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->MaxPrec, x->MaxPrec);
    EXPECT_EQ(y->size, x->size);
    EXPECT_EQ(y->flag, VP_FLAG_UNDERFLOW);
    EXPECT_EQ(Text(y), "-12345.678");
    VpFreeReal(y);
    // Freeing and cloning a null record must both return without effect.
    VpFreeReal(nullptr);
    EXPECT_EQ(VpClone(nullptr), nullptr);
}

TEST(DecimalRecord, RoundModeSetting) {
    // The default mode is 3. Set returns the previous mode for 1 through 7 and -1 for anything
    // else, leaving the mode unchanged. The final call puts 3 back so later tests see the default.
    EXPECT_EQ(VpGetRoundMode(), 3);
    EXPECT_EQ(VpSetRoundMode(0), -1);
    EXPECT_EQ(VpSetRoundMode(8), -1);
    EXPECT_EQ(VpSetRoundMode(7), 3);
    EXPECT_EQ(VpGetRoundMode(), 7);
    EXPECT_EQ(VpSetRoundMode(3), 7);
}

// The sign codes shown here are ±1 for zero, ±2 for finite, ±3 for infinity and 0 for NaN.
// VpNegate returns the new code as an unsigned 16-bit value, so -1 reads as 65535 and -2 as 65534.
TEST(DecimalRecord, SignQueriesAndChanges) {
    Num zero(8), nan(8), neg("-5", 8), inf("-Infinity", 8);
    VpFromString(nan, "NaN");
    EXPECT_EQ(VpNegate(zero), 65535);  // minus zero as an unsigned 16-bit code
    EXPECT_EQ(VpGetSign(zero), -1);
    EXPECT_EQ(VpNegate(nan), 0);
    // neg was -2, so the first negate gives 2 and the second returns to -2, reported as 65534.
    EXPECT_EQ(VpNegate(neg), 2);
    EXPECT_EQ(VpNegate(neg), 65534);
    EXPECT_EQ(VpValueType(neg, -1), -2);
    EXPECT_EQ(VpValueType(neg, 0), -2);
    // With 1 the record is left positive, as the next VpGetSign shows. The same call turns
    // -Infinity into 3 and minus zero into 1.
    EXPECT_EQ(VpValueType(neg, 1), 2);
    EXPECT_EQ(VpGetSign(neg), 2);
    EXPECT_EQ(VpValueType(inf, 1), 3);
    EXPECT_EQ(VpGetSign(inf), 3);
    EXPECT_EQ(VpValueType(zero, 1), 1);
}

// The exponent counts decimal digits before the point in 0.d form, so "0.00012" is 0.12E-3, giving
// -3. Trailing zeros are not counted as digits, so "10000" has 1.
TEST(DecimalRecord, DigitCountsAndExponent) {
    struct Case {
        const char* text;
        int32_t exponent, digits;
    } cases[] = {{"12345.678", 5, 8}, {"1", 1, 1}, {"0.5", 0, 1},       {"0.00012", -3, 2},
                 {"10000", 5, 1},     {"0", 0, 0}, {"-9999.0001", 4, 8}};
    for (const Case& c : cases) {
        Num x(c.text, 40);
        EXPECT_EQ(VpExponent(x), c.exponent) << c.text;
        EXPECT_EQ(VpDigits(x), c.digits) << c.text;
        EXPECT_EQ(VpPrec(x), c.digits) << c.text;
    }
    Num inf("Infinity", 8);
    EXPECT_EQ(VpPrec(inf), 0);
    EXPECT_EQ(VpExponent(inf), 0);
}

// nf is the digit position after the point; negative values reach left of it, with -1 rounding to
// tens. Modes 1 and 4 look only at the first dropped digit. "1.0001" at nf 2 drops "01", whose
// first digit is 0, so mode 1 keeps 1. "2.3451" drops "51", whose first digit is 5, so mode 4
// rounds down.
TEST(DecimalRecord, MidRoundByMode) {
    struct Case {
        const char* text;
        int32_t mode, nf;
        const char* expected;
    } cases[] = {
        {"2.345", 1, 2, " 2.35"},
        {"2.345", 2, 2, " 2.34"},
        {"2.345", 3, 2, " 2.35"},
        {"2.345", 4, 2, " 2.34"},
        {"2.345", 5, 2, " 2.35"},
        {"2.345", 6, 2, " 2.34"},
        {"2.345", 7, 2, " 2.34"},
        {"2.355", 7, 2, " 2.36"},
        {"-2.345", 5, 2, "-2.34"},
        {"-2.345", 6, 2, "-2.35"},
        {"2.346", 4, 2, " 2.35"},
        {"2.3451", 4, 2, " 2.34"},
        {"1.0001", 1, 2, " 1"},
        {"9999.99", 3, 1, " 10000"},
        {"9999.99", 2, 1, " 9999.9"},
        // Ties at a word boundary: the last kept digit is the previous word's.
        {"1.00035", 7, 4, " 1.0004"},
        {"1.00025", 7, 4, " 1.0002"},
        {"0.5", 7, 0, " 0.0"},
        {"1.5", 7, 0, " 2"},
        {"99999999.5", 3, 0, " 100000000"},
        // The rounding position left of the number.
        {"0.05", 1, -1, " 0.0"},
        {"0.05", 5, -1, " 0.0"},
        {"0.5", 5, -1, " 10"},
        {"-0.5", 6, -1, "-10"},
        {"-0.5", 5, -1, "-0.0"},
        {"0.5", 3, -1, " 0.0"},
        {"7000", 5, -5, " 100000"},
        {"7", 5, -5, " 0.0"},
        {"123", 3, 5, " 123"},
    };
    for (const Case& c : cases) {
        Num x(c.text, 40);
        VpMidRound(x, c.mode, c.nf);
        EXPECT_EQ(Text(x), c.expected) << c.text << " mode " << c.mode << " nf " << c.nf;
    }
}

TEST(DecimalRecord, LeftRoundToSignificantDigits) {
    struct Case {
        const char* text;
        int32_t mode, n;
        const char* expected;
    } cases[] = {{"123456", 3, 2, " 120000"},
                 {"123456", 1, 2, " 130000"},
                 {"0.00123456", 3, 3, " 0.00123"},
                 {"9.99", 3, 2, " 10"},
                 {"-0.0456", 6, 1, "-0.05"}};
    for (const Case& c : cases) {
        Num x(c.text, 40);
        VpLeftRound(x, c.mode, c.n);
        EXPECT_EQ(Text(x), c.expected) << c.text;
    }
}

// Word 12 is surrounded by zero words. The leading zero word is dropped and the word exponent
// falls from 5 to 4. The trailing one is dropped too, leaving Prec 1. The return is 1 for a
// nonzero result and 0 for a zero.
TEST(DecimalRecord, NormalFormAndExponentRange) {
    Num x(12);
    x->sign = -2;
    x->Prec = 3;
    EXPECT_EQ(VpNormalize(x), 0);  // all words zero
    EXPECT_EQ(x->sign, -1);
    EXPECT_EQ(x->Prec, 1u);

    x->sign = 2;
    x->Prec = 3;
    x->frac[0] = 0;
    x->frac[1] = 12;
    x->frac[2] = 0;
    x->exponent = 5;
    EXPECT_EQ(VpNormalize(x), 1);
    EXPECT_EQ(x->Prec, 1u);
    EXPECT_EQ(x->exponent, 4);

    // Both directions, including deltas that would wrap 32 bits.
    struct Case {
        int32_t exponent;
        int64_t delta;
        int result, sign;
        uint16_t flag;
    } cases[] = {{kMaxExponent, 1, 1, 3, VP_FLAG_OVERFLOW},
                 {kMinExponent, -1, 4, 1, VP_FLAG_UNDERFLOW},
                 {-5, INT64_C(4294967296), 1, 3, VP_FLAG_OVERFLOW},
                 {5, -INT64_C(4294967296), 4, 1, VP_FLAG_UNDERFLOW},
                 {kMaxExponent, -1, 1, 2, 0},
                 {kMinExponent, 1, 1, 2, 0}};
    for (const Case& c : cases) {
        Num y("5", 8);
        y->exponent = c.exponent;
        EXPECT_EQ(VpShiftExponent(y, c.delta), c.result) << c.exponent << " " << c.delta;
        EXPECT_EQ(y->sign, c.sign);
        EXPECT_EQ(y->flag, c.flag);
    }
}

// Every word is 9999, so the increment carries out of the top word and leaves the single word 1
// one word higher, which reads as 10000. At kMaxExponent that rise overflows to +Infinity with the
// flag set.
TEST(DecimalRecord, IncrementCarriesThroughEveryWord) {
    Num x("9999.99999999", 40);
    VpIncrementWord(x, 0);
    EXPECT_EQ(Text(x), " 10000");
    Num top("9999.9999", 8);
    top->exponent = kMaxExponent;
    VpIncrementWord(top, 0);
    EXPECT_EQ(top->sign, 3);
    EXPECT_EQ(top->flag, VP_FLAG_OVERFLOW);
}

// The arguments are the sign, the first dropped digit, the last kept digit and the mode. Mode 7
// uses the kept digit on a tie: 5 after an odd 7 rounds up, 5 after an even 8 stays, and 6 always
// rounds up.
TEST(DecimalRecord, RoundDigitTestByMode) {
    struct Case {
        int32_t mode;
        int sign;
        char d, last;
        bool up;
    } cases[] = {{1, 1, '1', '0', true},   {1, 1, '0', '9', false}, {2, 1, '9', '0', false}, {3, 1, '5', '0', true},
                 {3, 1, '4', '0', false},  {4, 1, '5', '0', false}, {4, 1, '6', '0', true},  {5, 1, '1', '0', true},
                 {5, -1, '9', '0', false}, {6, -1, '1', '0', true}, {6, 1, '9', '0', false}, {7, 1, '5', '7', true},
                 {7, 1, '5', '8', false},  {7, 1, '6', '8', true}};
    for (const Case& c : cases) {
        EXPECT_EQ(VpRoundDigitTest(c.sign, c.d, c.last, c.mode), c.up) << c.mode << c.d << c.last;
    }
}

// Every query on a null record returns 0, and the rounding calls return without effect.
TEST(DecimalRecord, BadRecordsAreRefused) {
    EXPECT_EQ(VpDigits(nullptr), 0);
    EXPECT_EQ(VpPrec(nullptr), 0);
    EXPECT_EQ(VpExponent(nullptr), 0);
    EXPECT_EQ(VpMaxPrec(nullptr), 0);
    EXPECT_EQ(VpGetSign(nullptr), 0);
    EXPECT_EQ(VpNegate(nullptr), 0);
    EXPECT_EQ(VpValueType(nullptr, 1), 0);
    VpMidRound(nullptr, 3, 1);
    VpLeftRound(nullptr, 3, 1);
    // Words in use beyond the allocation, or a finite number without digits.
    Num x("5", 8);
    // When more words are in use than are allocated, the sign query reports 0 and cloning is
    // refused.
    x->Prec = x->MaxPrec + 1;
    EXPECT_EQ(VpGetSign(x), 0);
    EXPECT_EQ(VpClone(x), nullptr);
    x->Prec = 1;
    x->frac[0] = 0;
    EXPECT_EQ(VpDigits(x), 0);
    x->frac[0] = 5000;
    x->MaxPrec = 1000;  // more words than the allocation holds
    EXPECT_EQ(VpGetSign(x), 0);
    // This puts back the 3 words that 8 digits allocate, per the first test, so the record is
    // whole again before it is freed at scope end.
    x->MaxPrec = 3;
}

TEST(DecimalRecord, ConstantHalfMadeAtLoad) {
    // The constant must already exist before any test has called VpInitConstants.
    ASSERT_NE(VpConstHalf, nullptr);
    EXPECT_EQ(VpConstHalf->MaxPrec, 2u);
    EXPECT_EQ(Text(VpConstHalf), " 0.5");
    VpInitConstants();  // a second call keeps the constant
    EXPECT_EQ(Text(VpConstHalf), " 0.5");
}

}  // namespace
}  // namespace zel::decimal::test

namespace zel::decimal::test {
namespace {

// Rounding positions far outside the 32-bit range of nf + 4 * exponent.
TEST(DecimalRecord, RoundingPositionsDoNotWrap) {
    struct Case {
        int32_t exponent, mode, nf;
        int sign;
        uint16_t flag;
    } cases[] = {
        {static_cast<int32_t>(kMaxExponent), 3, INT32_MAX, 2, 0},                 // nothing dropped
        {static_cast<int32_t>(kMinExponent), 3, INT32_MIN, 1, 0},                 // rounds to zero
        {static_cast<int32_t>(kMinExponent), 5, INT32_MIN, 3, VP_FLAG_OVERFLOW},  // one unit at 10^2147483648
        {static_cast<int32_t>(kMinExponent), 6, INT32_MIN, 1, 0},
        {-5, 5, INT32_MIN, 3, VP_FLAG_OVERFLOW},
    };
    // The exponent here counts words, so nf + 4 * exponent falls far outside 32 bits. With mode 5
    // the 0.5 at kMinExponent rounds up to one unit at position INT32_MIN, which is past the top
    // of the range and so overflows. Mode 6 floors the same value to +0.
    for (const Case& c : cases) {
        Num x("0.5", 8);
        x->exponent = c.exponent;
        VpMidRound(x, c.mode, c.nf);
        EXPECT_EQ(x->sign, c.sign) << c.exponent << " " << c.mode << " " << c.nf;
        EXPECT_EQ(x->flag, c.flag) << c.exponent << " " << c.mode << " " << c.nf;
    }
    Num y("123.456", 20);
    y->exponent = static_cast<int32_t>(kMinExponent);
    // INT32_MAX significant digits keeps all six. Cutting to 2 leaves "12" with the exponent still
    // at the bottom of the range.
    VpLeftRound(y, 3, INT32_MAX);
    EXPECT_EQ(VpDigits(y), 6);
    VpLeftRound(y, 3, 2);
    EXPECT_EQ(VpDigits(y), 2);
    EXPECT_EQ(y->exponent, kMinExponent);
}

// Sizes of texts longer than 32 bits can count.
TEST(DecimalRecord, FixedSizeQueryAtTheTopOfTheRange) {
    Num x("1", 8);
    x->exponent = static_cast<int32_t>(kMaxExponent);
    // "1" at the top exponent has 4 * (kMaxExponent - 1) zeros after its first word, and 10 more
    // characters cover the rest. With the ",3" separator the whole size grows by 4/3, one
    // separator for each three characters.
    EXPECT_EQ(VpToString(x, " F,", nullptr), 10 + 4 * (static_cast<uint64_t>(kMaxExponent) - 1));
    EXPECT_EQ(VpToString(x, " F,3", nullptr), (10 + 4 * (static_cast<uint64_t>(kMaxExponent) - 1)) * 4 / 3);
    x->exponent = static_cast<int32_t>(kMinExponent);
    // At the bottom, 4 * -kMinExponent zeros follow the point before the digit 1.
    EXPECT_EQ(VpToString(x, " F,", nullptr), 10 + 4 * static_cast<uint64_t>(-kMinExponent));
}

}  // namespace
}  // namespace zel::decimal::test
