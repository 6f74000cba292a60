// Random operands checked against results from Python's decimal module
// (data/vectors.txt, written by gen_vectors.py).
#include <fstream>
#include <sstream>
#include <string>

#include "decimal_test_util.hpp"

namespace zel::decimal::test {
namespace {

// An operand record that holds every digit of its text.
VpNumber* Read(const std::string& text) {
    // Allocates a record sized from the text's length plus 8 digits, so every digit of the operand
    // fits without rounding. The caller owns the record and must free it; Owned below does that.
    VpNumber* x = VpAllocReal(text.size() + 8);
    EXPECT_GE(VpFromString(x, text.c_str()), -2) << text;
    return x;
}

// Frees its record when the loop iteration's scope ends, so an ASSERT that leaves the test early
// still releases every record made for that line.
struct Owned {
    VpNumber* x;
    ~Owned() { VpFreeReal(x); }
};

TEST(DecimalOracle, MatchesPythonDecimal) {
    std::ifstream in(ZEL_TEST_DATA_DIR "/vectors.txt");
    ASSERT_TRUE(in) << "missing " ZEL_TEST_DATA_DIR "/vectors.txt";
    std::string line;
    int checked = 0;
    // Each line starts with an operation name, and the fields that follow are read in a fixed
    // order for that operation.
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string op;
        f >> op;
        SCOPED_TRACE(line);
        if (op == "add" || op == "sub") {
            int mode;
            uint32_t words;
            std::string a, b, expected;
            f >> mode >> words >> a >> b >> expected;
            ModeScope scope(mode);
            // The result record gets the word count stated in the vector, so rounding happens at
            // the same place as in the reference result.
            Owned x{Read(a)}, y{Read(b)}, r{VpAllocReal(W(words))};
            VpAddSub(r.x, x.x, y.x, op == "add" ? 1 : -1, 0);
            // Text writes a space in the sign place for a non-negative value, while the vector's
            // text has no sign there, so a space is prepended unless the expected text starts with
            // '-'.
            EXPECT_EQ(Text(r.x, " E,"), (expected[0] == '-' ? "" : " ") + expected);
        } else if (op == "mul") {
            std::string a, b, expected;
            f >> a >> b >> expected;
            // The result record is given room for the digits of both operand texts plus 16, enough
            // for the exact product, so no rounding is involved.
            Owned x{Read(a)}, y{Read(b)}, r{VpAllocReal(a.size() + b.size() + 16)};
            ASSERT_GE(VpMult(r.x, x.x, y.x, 0), -2);
            EXPECT_EQ(Text(r.x, " E,"), (expected[0] == '-' ? "" : " ") + expected);
        } else if (op == "div") {
            uint32_t qwords, rwords;
            std::string a, b, q, rem;
            f >> qwords >> rwords >> a >> b >> q >> rem;
            Owned x{Read(a)}, y{Read(b)}, c{VpAllocReal(W(qwords))}, r{VpAllocReal(W(rwords))};
            VpDivd(c.x, r.x, x.x, y.x, 0);
            EXPECT_EQ(Text(c.x, " E,"), (q[0] == '-' ? "" : " ") + q);
            EXPECT_EQ(Text(r.x, " E,"), (rem[0] == '-' ? "" : " ") + rem);
        } else if (op == "sqrt") {
            uint32_t words;
            std::string a, expected;
            f >> words >> a >> expected;
            Owned x{Read(a)}, y{VpAllocReal(W(words))};
            // Code 2 is the positive finite code, so every sqrt vector must have a positive root.
            EXPECT_EQ(VpSqrt(y.x, x.x, 0), 2);
            EXPECT_EQ(Text(y.x, " E,"), " " + expected);
        } else if (op == "parse") {
            int mode;
            uint32_t words;
            std::string text, expected;
            f >> mode >> words >> text >> expected;
            ModeScope scope(mode);
            Owned x{VpAllocReal(W(words))};
            VpFromString(x.x, text.c_str());
            EXPECT_EQ(Text(x.x, " E,"), (expected[0] == '-' ? "" : " ") + expected);
        } else if (op == "fixed") {
            std::string a, expected;
            f >> a >> expected;
            // A '_' in the file stands for the leading space of a non-negative fixed text, because
            // >> stops reading at spaces.
            if (expected[0] == '_') expected[0] = ' ';
            Owned x{Read(a)};
            EXPECT_EQ(Text(x.x, " F,"), expected);
        } else {
            ADD_FAILURE() << "unknown operation " << op;
        }
        ++checked;
    }
    // Fails if the vectors file is short or nearly empty, which would otherwise pass silently.
    EXPECT_GT(checked, 2000);
}

}  // namespace
}  // namespace zel::decimal::test
