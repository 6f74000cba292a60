// Reading decimals from text and writing them in fixed and exponential form.
#include <algorithm>
#include <cstring>
#include <string>

#include "decimal_test_util.hpp"

namespace zel::decimal::test {
namespace {

// The code is the sign code of the value read. An empty text or "." gives +0, and 'd' or 'D' are
// read as exponent markers. None of these reads sets a flag, even when the exponent overflows to
// Infinity; e536870912 is the first exponent that does.
TEST(DecimalText, ReadsNumbersAndSpecialTexts) {
    struct Case {
        const char* text;
        int32_t code;
        const char* fixed;
    } cases[] = {
        {"  12.5  ", 2, " 12.5"},
        {"0012.5", 2, " 12.5"},
        {"1.5E3", 2, " 1500"},
        {"-0.00012", -2, "-0.00012"},
        {"", 1, " 0.0"},
        {".", 1, " 0.0"},
        {"-", -1, "-0.0"},
        {"5.", 2, " 5"},
        {"+7", 2, " 7"},
        {"1e5", 2, " 100000"},
        {"1E-5", 2, " 0.00001"},
        {"2.5d2", 2, " 250"},
        {"3D+1", 2, " 30"},
        {"e5", 1, " 0.0"},
        {"5-3", 2, " 5"},
        {"1e5e3", 2, " 100000"},
        {"\t\n-Infinity\r ", -3, "-Infinity"},
        {"+Infinity", 3, " Infinity"},
        {"Infinity", 3, " Infinity"},
        {"NaN", 0, "NaN"},
        {"0.000000", 1, " 0.0"},
        {"-0.0e7", -1, "-0.0"},
        {"--1", -1, "-0.0"},
        // Exponents too large for 32-bit arithmetic, including ones that wrap.
        {"1e9999999999", 3, " Infinity"},
        {"0e9999999999", 1, " 0.0"},
        {"1e-9999999999", 1, " 0.0"},
        {"-1e9999999999", -3, "-Infinity"},
        {"1e12000000000", 3, " Infinity"},
        {"-1e-12000000000", -1, "-0.0"},
        {"1e4294967296", 3, " Infinity"},
        {"1e536870911", 2, nullptr},
        {"1e536870912", 3, " Infinity"},
        {"0.001e-536870911", 2, nullptr},
    };
    for (const Case& c : cases) {
        Num x(40);
        EXPECT_EQ(VpFromString(x, c.text), c.code) << c.text;
        if (c.fixed != nullptr) {
            EXPECT_EQ(Text(x), c.fixed) << c.text;
        }
        EXPECT_EQ(x->flag, 0) << c.text;
    }
    Num big("1e536870911", 40);
    // In 0.d form, 1e536870911 is 0.1E536870912.
    EXPECT_EQ(VpExponent(big), 536870912);
}

TEST(DecimalText, MalformedTextLeavesTheRecord) {
    const char* cases[] = {"nan", "1..2", "1+2-3", "12a", "inf", "1.2.3", "+-+1", "1 2", "\xB5", "1\xFF"};
    // Each malformed text, including non-ASCII bytes, must return VP_E_MALFORMED and leave the
    // earlier 42 unchanged.
    for (const char* text : cases) {
        Num x("42", 8);
        EXPECT_EQ(VpFromString(x, text), VP_E_MALFORMED) << text;
        EXPECT_EQ(Text(x), " 42") << text;
    }
    Num x(8);
    EXPECT_EQ(VpFromString(x, nullptr), VP_E_MALFORMED);
    EXPECT_EQ(VpFromString(nullptr, "1"), VP_E_MALFORMED);
}

TEST(DecimalText, CallerTextIsOnlyRead) {
    // Text in read-only storage: writing into it would fault.
    static const char kText[] = "  -3.25 \t ";
    Num x(8);
    EXPECT_EQ(VpFromString(x, kText), -2);
    EXPECT_EQ(Text(x), "-3.25");
    // The text must come back byte for byte, so trimming may not write into it.
    EXPECT_EQ(std::string(kText), "  -3.25 \t ");
}

// Digits beyond the record are rounded by the first one that does not fit.
TEST(DecimalText, RoundsWhatDoesNotFit) {
    struct Case {
        const char* text;
        int32_t mode;
        const char* fixed;
    } cases[] = {
        {"12345678.5", 3, " 12345679"},    {"12345678.5", 2, " 12345678"},
        {"12345678.5", 7, " 12345678"},    {"12345677.5", 7, " 12345678"},
        {"12345678.5E1", 3, " 123460000"}, {"12345678.5E1", 2, " 123450000"},
        {"00000012.5", 3, " 13"},          {"00000012.5", 2, " 12"},
        {"-12345678.1", 6, "-12345679"},   {"-12345678.1", 5, "-12345678"},
        {"99999999.9", 3, " 100000000"},   {"0.123456789", 1, " 0.1235"},  // the integer zero takes a word place
    };
    for (const Case& c : cases) {
        ModeScope mode(c.mode);
        Num x(W(2));
        VpFromString(x, c.text);
        EXPECT_EQ(Text(x), c.fixed) << c.text << " mode " << c.mode;
    }
}

// A descriptor is a sign style (' ' or '+'), F for fixed or E for exponent form, a separator
// character and a group size. Integer digits are grouped from the left ("+123,45.678") and
// fraction digits from the point. A missing letter means E form, and a \xC0 separator writes no
// groups.
TEST(DecimalText, WritesFixedAndExponentialForms) {
    struct Case {
        const char *text, *descriptor, *expected;
    } cases[] = {
        {"12345.678", " E,", " 0.12345678E+5"},
        {"12345.678", " F,", " 12345.678"},
        {"12345.678", "+F,3", "+123,45.678"},
        {"0.5", " E,", " 0.5E+0"},
        {"0.5", " F,", " 0.5"},
        {"0.5", "+F,3", "+0.5"},
        {"0.00012", " E,", " 0.12E-3"},
        {"0.00012", " F,", " 0.00012"},
        {"0.00012", "+F,3", "+0.000,12"},
        {"10000", " E,", " 0.1E+5"},
        {"10000", " F,", " 10000"},
        {"10000", "+F,3", "+100,00"},
        {"-1", " E,", "-0.1E+1"},
        {"-1", " F,", "-1"},
        {"-1", "+F,3", "-1"},
        {"100", " F,", " 100"},
        {"0.00005", " F,", " 0.00005"},
        {"0.00005", " E,", " 0.5E-4"},
        {"Infinity", "+F,", "+Infinity"},
        {"Infinity", " F,", " Infinity"},
        {"-Infinity", "+E,", "-Infinity"},
        {"-0", "+F,", "-0.0"},
        {"-0", " E,", "-0.0"},
        {"0", "+E,", "+0.0"},
        {"0", " F,3", " 0.0"},
        {"NaN", "+F,", "NaN"},
        {"1234567", "+E_2", "+0.12_34_56_7E+7"},
        {"1234567.1234567", " F 3", " 123 456 7.123 456 7"},
        {"20000", "+F", "+20000"},
        {"7", "", " 0.7E+1"},
        {"7", "+", "+0.7E+1"},
        {"-12345", "-F,0", "-12345"},
        {"12345",
         " F\xC0"
         "2",
         " 12345"},
        // A separator that reads as a digit or a point is stepped past.
        {"123456789", " F52", " 1253455657859"},
        {"123456789", " F.2", " 12.34.56.78.9"},
    };
    for (const Case& c : cases) {
        Num x(c.text, 40);
        // A null buffer asks only for the size. The written text, including its NUL, must fit
        // below that size, and the byte at the size must stay '#'.
        const uint64_t size = VpToString(x, c.descriptor, nullptr);
        std::string out(size + 16, '#');
        EXPECT_EQ(VpToString(x, c.descriptor, out.data()), 0u);
        const size_t len = std::strlen(out.c_str());
        EXPECT_EQ(out.substr(0, len), c.expected) << c.text << " '" << c.descriptor << "'";
        EXPECT_LT(len, size) << c.text << " '" << c.descriptor << "'";
        EXPECT_EQ(out[size], '#');
    }
}

TEST(DecimalText, SizeQueries) {
    struct Case {
        const char *text, *descriptor;
        uint64_t size;
    } cases[] = {{"12345.678", " F,", 18}, {"12345.678", " E,", 26},  {"12345.678", "+F,3", 24},
                 {"0.5", " F,", 10},       {"0.5", " E,", 18},        {"0.5", "+F,3", 13},
                 {"NaN", " F,", 32},       {"-Infinity", " E,3", 32}, {"0", " F,", 10},
                 {"0", " E,", 18},         {"1e-40", " F,", 46},      {"1e40", " F,", 50}};
    for (const Case& c : cases) {
        Num x(c.text, 40);
        EXPECT_EQ(VpToString(x, c.descriptor, nullptr), c.size) << c.text << " '" << c.descriptor << "'";
    }
    // A null record reports 14 and writes "NaN".
    EXPECT_EQ(VpToString(nullptr, " F,", nullptr), 14u);
    EXPECT_EQ(VpToString(nullptr, "+E,99", nullptr), 14u);
    char out[16];
    EXPECT_EQ(VpToString(nullptr, " F,", out), 0u);
    EXPECT_STREQ(out, "NaN");
    // A zero whose exponent is stale asks for a zero's size.
    Num zero("0", 8);
    // The zero keeps an exponent of -400000000 words, but its size must not count the leading
    // zeros that exponent would imply.
    zero->exponent = -400000000;
    EXPECT_EQ(VpToString(zero, " F,", nullptr), 10u);
}

// The size covers the text at the ends of the exponent range, where the
// decimal exponent has ten digits.
TEST(DecimalText, SizeCoversLongExponents) {
    for (const int64_t e : {kMinExponent, kMaxExponent}) {
        for (const uint32_t word : {1u, 9999u}) {
            for (const char* descriptor : {" E,", "+E,1", " E,2", "+E,1000"}) {
                Num x(8);
                x->sign = -2;
                x->frac[0] = word;
                x->exponent = static_cast<int32_t>(e);
                const uint64_t size = VpToString(x, descriptor, nullptr);
                std::string out(size + 1, '#');
                VpToString(x, descriptor, out.data());
                EXPECT_LT(std::strlen(out.c_str()), size) << e << " " << word << descriptor;
                EXPECT_EQ(out[size], '#');
            }
        }
    }
    Num x(8);
    x->sign = 2;
    x->frac[0] = 1;
    x->exponent = static_cast<int32_t>(kMinExponent);
    // At kMinExponent the decimal exponent has ten digits plus a sign.
    EXPECT_EQ(Text(x, " E,"), " 0.1E-2147483651");
}

TEST(DecimalText, ShortDescriptorsStopAtTheirEnd) {
    Num x("-12.5", 8);
    // Each descriptor sits at the end of a page-sized buffer of '9's, so a read
    // past the NUL would see digits.
    for (const char* d : {"", "+", "+F", " E"}) {
        // d is placed at the end of 64 '9' characters with the NUL last, so any read past the NUL
        // would see digit characters.
        std::string buffer(64, '9');
        buffer.replace(buffer.size() - std::strlen(d) - 1, std::string::npos, d);
        buffer.back() = '\0';
        buffer.replace(buffer.size() - 1 - std::strlen(d), std::strlen(d), d);
        const char* descriptor = buffer.c_str() + buffer.size() - 1 - std::strlen(d);
        const uint64_t size = VpToString(x, descriptor, nullptr);
        EXPECT_LE(size, 32u) << "'" << d << "'";
        std::string out(size, '#');
        VpToString(x, descriptor, out.data());
        // Only a descriptor whose second character is F gives fixed form; the empty one stops at
        // d[0] before reading d[1].
        EXPECT_EQ(std::string(out.c_str()), d[0] && d[1] == 'F' ? "-12.5" : "-0.125E+2") << d;
    }
    // A null descriptor asks for a size of 22.
    EXPECT_EQ(VpToString(x, nullptr, nullptr), 22u);
}

// Text written and read back gives the same number, across random values.
TEST(DecimalText, RoundTripsThroughText) {
    XorShift next{88172645463325252ull};
    for (int i = 0; i < 300; ++i) {
        // The exponent goes as low as -10 words, which is 40 leading zeros in fixed text. With up
        // to 6 words of digits that reaches 16 words, within y's 20.
        Num x(W(6)), y(W(20));  // leading zeros of fixed text take word places
        x->Prec = 1 + next() % 6;
        for (uint32_t k = 0; k < x->Prec; ++k) x->frac[k] = static_cast<uint32_t>(next() % 10000);
        x->frac[0] = 1 + x->frac[0] % 9999;
        x->exponent = static_cast<int32_t>(next() % 21) - 10;
        x->sign = next() % 2 ? 2 : -2;
        VpNormalize(x);
        for (const char* descriptor : {" F,", "+E,", " F,3", "+E 2"}) {
            std::string text = Text(x, descriptor);
            // For descriptors with a group size, the separator in descriptor[2] is removed before
            // reading back, since the reader refuses texts such as "1 2".
            if (descriptor[3] != 0) text.erase(std::remove(text.begin(), text.end(), descriptor[2]), text.end());
            ASSERT_GE(VpFromString(y, text.c_str()), -2) << text;
            EXPECT_EQ(VpComp(x, y), 0) << text;
        }
    }
}

}  // namespace
}  // namespace zel::decimal::test
