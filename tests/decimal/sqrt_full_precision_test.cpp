// Square roots at the result record's full precision in every rounding mode:
// the root is cut after the record's last word and rounded on its first
// dropped digit, ties and roots a hair either side of a tie included
// (data/sqrt_full_precision.txt, written by gen_sqrt_full_precision.py from exact integer roots).
#include <fstream>
#include <sstream>
#include <string>

#include "decimal_test_util.hpp"

namespace zel::decimal::test {
namespace {

TEST(DecimalAudit, RootsRoundedByTheModeAtTheRecordsLastWord) {
    std::ifstream in(ZEL_TEST_DATA_DIR "/sqrt_full_precision.txt");
    ASSERT_TRUE(in) << "missing " ZEL_TEST_DATA_DIR "/sqrt_full_precision.txt";
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        std::string op, x_text, root;
        int32_t mode = 0;
        uint32_t words = 0;
        f >> op >> mode >> words >> x_text >> root;
        ASSERT_EQ(op, "sqrt") << line;
        SCOPED_TRACE(line);
        ModeScope scope(mode);
        Num x(x_text.c_str(), x_text.size() + 8), y(W(words));
        ASSERT_EQ(VpGetSign(x), 2);
        EXPECT_EQ(VpSqrt(y, x, 0), 2);
        EXPECT_EQ(Text(y, " E,"), " " + root);
        EXPECT_EQ(y->MaxPrec, words);
        ++checked;
    }
    EXPECT_GE(checked, 70);
}

}  // namespace
}  // namespace zel::decimal::test
