// The Newton and truncated quotients against the digit-by-digit division,
// word for word in quotient and remainder, on random frames and on quotients
// just below a word boundary (...9999 9999, the estimate's hardest place),
// just at one, and with the largest remainder.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "decimal_test_util.hpp"

// Allocations that fail on demand: -1 never, else after that many more.
namespace {
std::atomic<long> allocations_left{-1};
}
void* operator new(std::size_t size) {
    for (long left = allocations_left.load(); left >= 0;) {
        if (left == 0) throw std::bad_alloc();
        if (allocations_left.compare_exchange_weak(left, left - 1)) break;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // this new takes from malloc
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace zel::decimal::test {
namespace {

using Words = std::vector<uint32_t>;

Words Random(XorShift& next, size_t n, bool nines) {
    Words w(n);
    for (auto& x : w) x = nines && next() % 4 != 0 ? 9999u : static_cast<uint32_t>(next() % 10000);
    w[0] = std::max<uint32_t>(w[0], 1);
    return w;
}

using Kernel = bool (*)(uint32_t*, uint64_t, uint32_t*, uint64_t, const uint32_t*, uint64_t);

// A kernel and the digit-by-digit division on the same frame, word for word;
// the kernel must not decline.
void ExpectSameQuotient(Kernel kernel, const Words& frame, uint64_t mc, const Words& b, const char* what) {
    Words r1 = frame, r2 = frame, c1(mc, 0), c2(mc, 0);
    ASSERT_TRUE(kernel(c1.data(), mc, r1.data(), r1.size(), b.data(), b.size())) << what;
    DigitByDigitQuotient(c2.data(), mc, r2.data(), r2.size(), b.data(), b.size());
    EXPECT_EQ(c1, c2) << what << ", " << mc << " quotient words by " << b.size();
    EXPECT_EQ(r1, r2) << what << ", " << mc << " quotient words by " << b.size();
}

// The quotient alone: where it does not decline, the digit-by-digit
// division's quotient word for word, and the frame unchanged.
bool QuotientOnlyAgrees(uint32_t* cw, uint64_t mc, uint32_t* rw, uint64_t mr, const uint32_t* bw, uint64_t pb) {
    Words alone(mc, 7), c(mc, 0), r(rw, rw + mr);
    const Words before = r;
    DigitByDigitQuotient(c.data(), mc, r.data(), mr, bw, pb);
    const bool taken = NewtonQuotientOnly(alone.data(), mc, rw, bw, pb);
    EXPECT_EQ(Words(rw, rw + mr), before);
    if (taken) {
        EXPECT_EQ(alone, c) << mc << " quotient words by " << pb;
    } else {
        EXPECT_EQ(alone, Words(mc, 7)) << "declined, yet wrote";
    }
    // Hand the comparison the digit-by-digit results.
    std::copy(c.begin(), c.end(), cw);
    std::copy(r.begin(), r.end(), rw);
    return true;
}

// Random frames (divisor and quotient up to `short_words` words for the
// first half of `count`, `long_words` for the rest), then N = K * 10000^j *
// B + e for e = -1, 0, B - 1: quotients ending in j words of 9999 (K's last
// word lowered by one), ending in j zero words, and the largest remainder.
void CompareOnCases(Kernel kernel, uint64_t seed, int count, uint64_t short_words, uint64_t long_words) {
    XorShift next{seed};
    for (int i = 0; i < count; ++i) {
        const uint64_t limit = i < count / 2 ? short_words : long_words;
        const uint64_t pb = 1 + next() % limit, mc = 2 + next() % limit;
        const Words b = Random(next, pb, i % 3 == 0);
        const uint64_t mr = mc + pb + next() % 4;
        Words frame(mr, 0);
        const uint64_t pa = std::min<uint64_t>(mr - 1, 1 + next() % (mc + pb));
        const Words a = Random(next, pa, i % 3 == 1);
        std::copy(a.begin(), a.end(), frame.begin() + 1);
        ExpectSameQuotient(kernel, frame, mc, b, "random");
    }
    for (int i = 0; i < 3 * count / 4; ++i) {
        const uint64_t limit = i < 3 * count / 8 ? 2 * short_words / 3 : 3 * long_words / 5;
        const uint64_t pb = 1 + next() % limit, k = 1 + next() % 3, j = 1 + next() % limit;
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
        ExpectSameQuotient(kernel, frame, mc, b, what);
    }
}

TEST(DecimalDivide, NewtonQuotientMatchesDigitByDigit) {
    CompareOnCases(NewtonQuotient, 0xBE5466CF34E90C6Cull, 24, 60, 1500);
}

// The Newton quotient's caller goes on to another kernel when it declines,
// so a memory failure at any point must leave the frame as it was.
TEST(DecimalDivide, NewtonQuotientDeclinesWithTheFrameIntactWhenMemoryFails) {
    XorShift next{0x6A09E667F3BCC908ull};
    const uint64_t pb = 300, mc = 400, mr = mc + pb + 2;
    const Words b = Random(next, pb, false), a = Random(next, mc + pb - 2, false);
    Words frame(mr, 0);
    std::copy(a.begin(), a.end(), frame.begin() + 1);
    bool taken = false;
    for (long k = 0; !taken && k < 1000; ++k) {
        Words r = frame, c(mc, 0);
        allocations_left = k;
        taken = NewtonQuotient(c.data(), mc, r.data(), mr, b.data(), pb);
        allocations_left = -1;
        if (!taken) {
            ASSERT_EQ(r, frame) << "failing allocation " << k;
        }
    }
    EXPECT_TRUE(taken);
}

// The quotient without its remainder settles its last word from two guard
// words: on quotients ending in words of 9999 or 0 it must decline rather
// than guess.
TEST(DecimalDivide, QuotientAloneMatchesDigitByDigitOrDeclines) {
    CompareOnCases(QuotientOnlyAgrees, 0x9B05688C2B3E6C1Full, 24, 60, 1500);
}

// The truncated quotient carries its serial estimates in registers for
// divisors up to 2,000 words (two words a digit) and folds in memory beyond:
// many short frames, where every divisor length below the estimate's six
// words and both parities of the quotient length occur, and a few past 2,000.
TEST(DecimalDivide, TruncatedQuotientMatchesDigitByDigit) {
    CompareOnCases(TruncatedQuotient, 0x6A09E667F3BCC908ull, 4000, 12, 60);
    CompareOnCases(TruncatedQuotient, 0xBB67AE8584CAA73Bull, 200, 40, 400);
    XorShift next{0x3C6EF372FE94F82Bull};
    for (int i = 0; i < 4; ++i) {
        const uint64_t pb = 2001 + next() % 200, mc = 2 + next() % 50;
        const Words b = Random(next, pb, i % 2 == 0);
        Words frame(mc + pb + next() % 4, 0);
        const Words a = Random(next, std::min<uint64_t>(frame.size() - 1, mc + pb), i % 2 == 1);
        std::copy(a.begin(), a.end(), frame.begin() + 1);
        ExpectSameQuotient(TruncatedQuotient, frame, mc, b, "long divisor");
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

// The square root's quotient without remainder against VpDivd's, field for
// field, at the Newton path's lengths: random dividends, and exact
// multiples (a = q * b, one unit of a's last word less or more), whose
// guard words sit at a word boundary and must send it to the full division.
TEST(DecimalDivide, QuotientAloneAgreesWithTheDivision) {
    XorShift next{0x1F83D9ABFB41BD6Bull};
    for (int i = 0; i < 12; ++i) {
        const uint32_t pb = 200 + static_cast<uint32_t>(next() % 600);
        const uint32_t qwords = std::max<uint32_t>(200, pb + static_cast<uint32_t>(next() % (2 * pb)));
        // Exact multiples: k * b with k ending at the quotient record's last word.
        const uint32_t pa = i < 4 ? 100 + static_cast<uint32_t>(next() % 1500) : qwords - 1 + pb;
        Num a(W(pa + pb + 2)), b(W(pb)), k(W(qwords - 1)), c1(W(qwords)), c2(W(qwords));
        Num r1(W(qwords + pb + pa + 2)), r2(W(qwords + pb + pa + 2)), unit(8);
        auto fill = [&](VpNumber* x, uint32_t words) {
            const Words w = Random(next, words, i % 3 == 0);
            std::copy(w.begin(), w.end(), x->frac);
            x->frac[words - 1] = std::max<uint32_t>(x->frac[words - 1], 1);
            x->Prec = words;
            x->sign = 2;
            x->exponent = static_cast<int32_t>(next() % 9) - 4;
        };
        fill(b, pb);
        if (i < 4) {
            fill(a, pa);
        } else {  // a = k * b, then a unit of its last word off
            fill(k, pa - pb - 1);
            Num m(W(pa + 2));
            ASSERT_EQ(VpMult(i % 4 == 0 ? a.get() : m.get(), k, b, 0), 2);
            if (i % 4 != 0) {
                unit->frac[0] = 1;
                unit->sign = 2;
                unit->exponent = m->exponent - static_cast<int32_t>(m->Prec) + 1;
                ASSERT_EQ(VpAddSub(a, m, unit, i % 4 == 1 ? -1 : 1, 0), 2);
            }
        }
        ModeScope mode(1 + static_cast<int32_t>(next() % 7));
        Quotient(c1, r1, a, b, RoundMode());
        Divd(c2, r2, a, b, 0, RoundMode());
        EXPECT_EQ(Text(c1, " E,"), Text(c2, " E,")) << i << ": " << pa << " / " << pb << " into " << qwords;
        EXPECT_EQ(c1->Prec, c2->Prec);
        EXPECT_EQ(c1->exponent, c2->exponent);
    }
}

// The short path straight between the records against the long division
// through the frame in r's words, field for field in quotient and remainder: a = q *
// b exactly, one unit of a's last word more or less (quotients ending in
// words of 9999 or 0, just below or at a word boundary), exponents at the
// range's edges, operands of 1..34
// words with edge words, quotient records of 1..34 words and remainders from
// the smallest the export admits, quotient or remainder record sometimes the
// dividend itself. Where the short path declines nothing may change.
TEST(DecimalDivide, ShortQuotientAgreesWithTheFrameDivision) {
    XorShift next{0x510E527FADE682D1ull};
    int taken = 0;
    for (int i = 0; i < 20000; ++i) {
        const auto pb = 1 + static_cast<uint32_t>(next() % 34), pq = 1 + static_cast<uint32_t>(next() % 34);
        Num b(W(pb)), q(W(pq)), a(W(pb + pq + 1)), unit(W(1));
        for (VpNumber* x : {b.get(), q.get()}) {
            EdgeWords(next, x, x->MaxPrec);
            x->Prec = 1 + static_cast<uint32_t>(next() % x->MaxPrec);
            x->frac[x->Prec - 1] = std::max<uint32_t>(x->frac[x->Prec - 1], 1);
            x->sign = next() % 2 ? 2 : -2;
            x->exponent = static_cast<int32_t>(next() % 9) - 4;
        }
        if (IsOne(b.get())) continue;
        ASSERT_EQ(std::abs(VpMult(a, q, b, 0)), 2);
        if (const uint64_t nudge = next() % 3; nudge != 0) {
            unit->frac[0] = 1;
            unit->sign = 2;
            unit->exponent = a->exponent - static_cast<int32_t>(a->Prec) + 1;
            VpAddSub(a, a, unit, nudge == 1 ? 1 : -1, 0);
            if (!IsFinite(a.get())) continue;
        }
        if (next() % 8 == 0) {  // quotients or remainders past the top or the bottom of the range
            const bool top = next() % 2 == 0;
            a->exponent = static_cast<int32_t>(top ? kMaxExponent - static_cast<int64_t>(next() % 3)
                                                   : kMinExponent + static_cast<int64_t>(next() % 40));
            b->exponent = top ? -static_cast<int32_t>(next() % 3) : static_cast<int32_t>(next() % 3);
        }
        const auto mc = 1 + static_cast<uint32_t>(next() % 34);
        const uint32_t mr = a->Prec + 1 + static_cast<uint32_t>(next() % 40);
        const uint64_t alias = next() % 4;  // 1: c is the dividend, 2: r is
        Num c1(W(alias == 1 ? a->MaxPrec : mc)), r1(W(alias == 2 ? a->MaxPrec : mr));
        Num c2(W(c1->MaxPrec)), r2(W(r1->MaxPrec));
        if (r1->MaxPrec <= a->Prec) continue;
        VpNumber* c = c1;
        VpNumber* r = r1;
        if (alias == 1) std::memcpy(c, a.get(), a->size);
        if (alias == 2) std::memcpy(r, a.get(), a->size);
        const VpNumber* dividend = alias == 1 ? c : alias == 2 ? r : a.get();
        const std::string before_c(reinterpret_cast<const char*>(c), c->size);
        const std::string before_r(reinterpret_cast<const char*>(r), r->size);
        if (!ShortQuotient(c, r, dividend, b)) {
            ASSERT_EQ(before_c, std::string(reinterpret_cast<const char*>(c), c->size)) << i;
            ASSERT_EQ(before_r, std::string(reinterpret_cast<const char*>(r), r->size)) << i;
            continue;
        }
        ++taken;
        FrameDivision(c2, r2, a, b);
        for (auto [x, y] : {std::pair{c, c2.get()}, std::pair{r, r2.get()}}) {
            const std::string what = std::to_string(i) + (x == c ? " quotient of " : " remainder of ") +
                                     Text(a, " E,") + " / " + Text(b, " E,") + " alias " + std::to_string(alias);
            ASSERT_EQ(x->sign, y->sign) << what;
            if (IsFinite(y)) {  // a zero's exponent is left as it was
                ASSERT_EQ(x->exponent, y->exponent) << what;
            }
            ASSERT_EQ(x->Prec, y->Prec) << what;
            ASSERT_EQ(x->flag, y->flag) << what;
            for (uint32_t k = 0; k < x->Prec; ++k) ASSERT_EQ(x->frac[k], y->frac[k]) << what << " word " << k;
        }
    }
    EXPECT_GT(taken, 5000);
}

}  // namespace
}  // namespace zel::decimal::test
