// The Newton quotient against the digit-by-digit division, word for word in
// quotient and remainder, on random frames and on quotients just below a
// word boundary (...9999 9999, the estimate's hardest place), just at one,
// and with the largest remainder.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "decimal_test_util.hpp"

namespace zel::decimal::test {
namespace {

using Words = std::vector<uint32_t>;

Words Random(XorShift& next, size_t n, bool nines) {
    Words w(n);
    for (auto& x : w) x = nines && next() % 4 != 0 ? 9999u : static_cast<uint32_t>(next() % 10000);
    w[0] = std::max<uint32_t>(w[0], 1);
    return w;
}

// Both kernels on the same frame; the Newton one must not decline.
void ExpectSameQuotient(const Words& frame, uint64_t mc, const Words& b, const char* what) {
    Words r1 = frame, r2 = frame, c1(mc, 0), c2(mc, 0);
    ASSERT_TRUE(NewtonQuotient(c1.data(), mc, r1.data(), r1.size(), b.data(), b.size())) << what;
    DigitByDigitQuotient(c2.data(), mc, r2.data(), r2.size(), b.data(), b.size());
    EXPECT_EQ(c1, c2) << what << ", " << mc << " quotient words by " << b.size();
    EXPECT_EQ(r1, r2) << what << ", " << mc << " quotient words by " << b.size();
}

TEST(DecimalDivide, NewtonQuotientMatchesDigitByDigit) {
    XorShift next{0xBE5466CF34E90C6Cull};
    for (int i = 0; i < 24; ++i) {
        const uint64_t pb = 1 + next() % (i < 12 ? 60 : 1500), mc = 2 + next() % (i < 12 ? 60 : 1500);
        const Words b = Random(next, pb, i % 3 == 0);
        const uint64_t mr = mc + pb + next() % 4;
        Words frame(mr, 0);
        const uint64_t pa = std::min<uint64_t>(mr - 1, 1 + next() % (mc + pb));
        const Words a = Random(next, pa, i % 3 == 1);
        std::copy(a.begin(), a.end(), frame.begin() + 1);
        ExpectSameQuotient(frame, mc, b, "random");
    }
    // N = K * 10000^j * B + e for e = -1, 0, B - 1: quotients ending in j
    // words of 9999 (K's last word lowered by one), ending in j zero words.
    for (int i = 0; i < 18; ++i) {
        const uint64_t pb = 1 + next() % (i < 9 ? 40 : 900), k = 1 + next() % 3, j = 1 + next() % (i < 9 ? 40 : 900);
        const Words b = Random(next, pb, i % 2 == 0), kw = Random(next, k, false);
        const uint64_t mc = k + j + 2, n = mc + pb - 1;
        Words frame(n + 1 + next() % 3, 0);
        Words kb(k + pb);
        ColumnProduct(kb.data(), kw.data(), k, b.data(), pb);
        std::copy(kb.begin(), kb.end(), frame.begin() + static_cast<std::ptrdiff_t>(n - j - kb.size()));
        const Words one{1}, below_b = [&] {
            Words t = b;
            SubAligned(t.data(), t.size(), one.data(), 1);
            return t;
        }();
        const int variant = i % 3;
        if (variant == 0) SubAligned(frame.data(), n, one.data(), 1);
        if (variant == 2) AddAligned(frame.data(), n, below_b.data(), below_b.size());
        const char* what = variant == 0 ? "just below a word boundary" : variant == 1 ? "exact" : "largest remainder";
        ExpectSameQuotient(frame, mc, b, what);
    }
}

// Through VpDivd at lengths that take the Newton path: a = q * b + r exactly,
// with 0 <= r < one unit of q's last word times b, in every rounding mode
// (the quotient is truncated whatever the mode).
TEST(DecimalDivide, LongDivisionsKeepTheIdentity) {
    XorShift next{0x3F84D5B5B5470917ull};
    for (int i = 0; i < 4; ++i) {
        const uint32_t pa = 300 + static_cast<uint32_t>(next() % 2000), pb = 250 + static_cast<uint32_t>(next() % 1500);
        const uint32_t qwords = 250 + static_cast<uint32_t>(next() % (3 * pb - 250));  // at most three times b's
        Num a(W(pa)), b(W(pb)), q(W(qwords)), r(W(qwords + pb + pa + 2));
        Num p(W(qwords + pb + 2)), s(W(pa + pb + qwords + 4));
        for (auto [x, words] : {std::pair{a.get(), pa}, std::pair{b.get(), pb}}) {
            const Words w = Random(next, words, i % 2 == 0);
            std::copy(w.begin(), w.end(), x->frac);
            x->frac[words - 1] = std::max<uint32_t>(x->frac[words - 1], 1);
            x->Prec = words;
            x->sign = next() % 2 ? 2 : -2;
            x->exponent = static_cast<int32_t>(next() % 9) - 4;
        }
        ModeScope mode(1 + static_cast<int32_t>(next() % 7));
        ASSERT_EQ(std::abs(VpDivd(q, r, a, b, 0)), 2);
        ASSERT_EQ(std::abs(VpMult(p, q, b, 0)), 2);
        ASSERT_GE(std::abs(VpAddSub(s, p, r, 1, 0)), 1);
        EXPECT_EQ(VpComp(s, a), 0) << pa << " / " << pb << " into " << qwords << " words";
        EXPECT_TRUE(IsZero(r.get()) || (r->sign > 0) == (a->sign > 0));
    }
}

}  // namespace
}  // namespace zel::decimal::test
