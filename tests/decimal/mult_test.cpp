// Multiplication on many random operands against a row-by-row schoolbook
// product, exact and rounded to digits in every mode. The operands mix random
// words with words next to the base's edges, whose column sums land just
// below a limb boundary and take the rare rippling-carry pass.
#include <cstdio>
#include <string>
#include <vector>

#include "decimal_test_util.hpp"

namespace zel::decimal::test {
namespace {

// The exact product of two word strings, one row of b at a time.
std::vector<uint32_t> SchoolbookProduct(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    std::vector<uint32_t> c(a.size() + b.size(), 0);
    for (size_t j = b.size(); j-- > 0;) {
        uint32_t carry = 0;
        for (size_t i = a.size(); i-- > 0;) {
            const uint32_t t = a[i] * b[j] + c[i + j + 1] + carry;  // below 10^8 + 2 * 10^4
            c[i + j + 1] = t % kBase;
            carry = t / kBase;
        }
        c[j] = carry;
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
    for (int i = 0; i < 1500; ++i) {
        const size_t limit = i < 1000 ? 12 : i < 1400 ? 48 : 200;  // short, medium and long-limb kernels
        const uint64_t edges = i % 5;
        const auto aw = operand(1 + next() % limit, edges), bw = operand(1 + next() % limit, edges);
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
            continue;
        }
        EXPECT_EQ(sign, exact->sign) << where;
        EXPECT_EQ(Text(c, " E,"), Text(exact, " E,")) << where;
    }
}

}  // namespace
}  // namespace zel::decimal::test
