// Decimal addition, subtraction, multiplication, division with remainder and
// comparison. Results go into caller records that are never reallocated; a
// sum or difference is cut to the result's words and rounded by the first
// dropped word, a quotient is truncated.
//
// The frame of a sum or difference: position 0 is a carry word, the larger
// operand L's word i sits at position i + 1, the smaller operand S's word j at
// position s + j + 1 (s the exponent difference); the result's exponent is
// L's + 1. Carries and borrows from every position past the first dropped one
// are taken into it before it decides the rounding.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "decimal/decimal.hpp"

namespace zel::decimal {
namespace {

int SignOf(int code) { return code > 0 ? 1 : -1; }

// -1, 0 or 1 as |a| is below, equal to or above |b| (both finite).
int CompareMagnitude(const VpNumber* a, const VpNumber* b) {
    if (a->exponent != b->exponent) return a->exponent > b->exponent ? 1 : -1;
    const uint32_t common = std::min(a->Prec, b->Prec);
    for (uint32_t i = 0; i < common; ++i)
        if (a->frac[i] != b->frac[i]) return a->frac[i] > b->frac[i] ? 1 : -1;
    if (a->Prec != b->Prec) return a->Prec > b->Prec ? 1 : -1;
    return 0;
}

// Words of L and S by frame position.
struct Frame {
    const VpNumber* L;
    const VpNumber* S;
    uint64_t s;  // exponent difference
    uint64_t pL, pS;

    uint32_t Lw(uint64_t p) const { return p >= 1 && p <= pL ? L->frac[p - 1] : 0; }
    uint32_t Sw(uint64_t p) const { return p > s && p <= s + pS ? S->frac[p - s - 1] : 0; }

    // Carry into position d from every position after it, for |L| + |S|.
    int TailCarry(uint64_t d) const {
        for (uint64_t p = d + 1;; ++p) {
            if (p > pL && !(p > s && p <= s + pS)) return 0;
            const uint32_t sum = Lw(p) + Sw(p);
            if (sum != kBase - 1) return sum >= kBase ? 1 : 0;
        }
    }

    // Borrow into position d from every position after it, for |L| - |S|.
    int TailBorrow(uint64_t d) const {
        for (uint64_t p = d + 1;; ++p) {
            if (p > s + pS) return 0;
            if (p > pL) {
                for (uint64_t q = std::max(p, s + 1); q <= s + pS; ++q)
                    if (Sw(q) != 0) return 1;
                return 0;
            }
            const int64_t diff = static_cast<int64_t>(Lw(p)) - Sw(p);
            if (diff != 0) return diff < 0 ? 1 : 0;
        }
    }

    // Positions 0..n-1 of |L| +- |S| into out, taking in `carry` (+1 carry,
    // -1 borrow) from the positions after n-1.
    template <bool kAdd>
    void Combine(uint32_t* out, uint64_t n, int64_t carry_in) const {
        out[0] = 0;
        const uint64_t l_end = std::min(pL, n - 1);  // L's words at 1..l_end
        std::memcpy(out + 1, L->frac, sizeof(uint32_t) * l_end);
        std::fill(out + 1 + l_end, out + n, 0u);
        uint32_t carry = carry_in != 0;  // one unit carried (sum) or borrowed (difference)
        auto step = [&](uint64_t p, uint32_t w) {
            if constexpr (kAdd) {
                const uint32_t v = out[p] + w + carry;
                carry = v >= kBase;
                out[p] = carry ? v - kBase : v;
            } else {
                const uint32_t v = out[p] - w - carry;  // wraps round below zero
                carry = v >= kBase;
                out[p] = carry ? v + kBase : v;
            }
        };
        const uint64_t s_lo = s + 1, s_hi = std::min(s + pS, n - 1);  // S's words in the window
        if (s_lo > s_hi) {
            for (uint64_t p = n; p-- > 0 && carry != 0;) step(p, 0);
            return;
        }
        for (uint64_t p = n - 1; p > s_hi && carry != 0; --p) step(p, 0);
        const uint32_t* sw = S->frac;
        for (uint64_t p = s_hi + 1; p-- > s_lo;) step(p, sw[p - s_lo]);
        for (uint64_t p = s_lo; p-- > 0 && carry != 0;) step(p, 0);
    }

    // Positions d..0 of |L| +- |S| with the tail's carry or borrow taken in;
    // positions 0..d-1 go to out, position d is returned.
    uint32_t Compute(uint32_t* out, uint64_t d, bool add) const {
        int64_t v = static_cast<int64_t>(Lw(d)) + (add ? static_cast<int64_t>(Sw(d)) + TailCarry(d)
                                                       : -static_cast<int64_t>(Sw(d)) - TailBorrow(d));
        int64_t carry = 0;
        if (v >= kBase) {
            v -= kBase;
            carry = 1;
        } else if (v < 0) {
            v += kBase;
            carry = -1;
        }
        if (add)
            Combine<true>(out, d, carry);
        else
            Combine<false>(out, d, carry);
        return static_cast<uint32_t>(v);
    }
};

// c = |L| + |S| (add) or |L| - |S| with the given sign (+-1), |L| >= |S|.
void SumOrDifference(VpNumber* c, const VpNumber* L, const VpNumber* S, bool add, int sign) {
    const uint64_t M = c->MaxPrec;
    const Frame f{L, S, static_cast<uint64_t>(static_cast<int64_t>(L->exponent) - S->exponent), L->Prec, S->Prec};
    if (f.s >= M) {  // S lies wholly past the first dropped position
        VpCopySigned(c, L, sign * SignOf(L->sign));
        return;
    }
    c->sign = static_cast<int16_t>(2 * sign);
    const int64_t e = static_cast<int64_t>(L->exponent) + 1;
    const uint64_t N = std::max(f.pL, f.pS + f.s) + 1;
    if (N <= M) {
        f.Compute(c->frac, N, add);
        c->Prec = static_cast<uint32_t>(N);
        Settle(c, e);
        return;
    }
    if (M == 1) {
        // A single word would hold only the carry word: when that is zero,
        // keep the next position instead.
        uint32_t w[2];
        const uint32_t w2 = f.Compute(w, 2, add);
        const bool shift = w[0] == 0;
        c->frac[0] = shift ? w[1] : w[0];
        c->Prec = 1;
        RoundAt(c, 1, c->frac[0], shift ? w2 : w[1], shift ? e - 1 : e);
        return;
    }
    const uint32_t dropped = f.Compute(c->frac, M, add);
    c->Prec = static_cast<uint32_t>(M);
    RoundAt(c, c->Prec, c->frac[M - 1], dropped, e);
}

}  // namespace

// Floor-normalises words of any sign in place, from the last; returns the
// carry out of word 0.
int64_t NormalizeSigned(int64_t* w, uint64_t n) {
    int64_t carry = 0;
    for (uint64_t k = n; k-- > 0;) {
        const int64_t v = w[k] + carry;
        carry = v >= 0 ? static_cast<int64_t>(static_cast<uint64_t>(v) / kBase)
                       : -static_cast<int64_t>((static_cast<uint64_t>(-v) + kBase - 1) / kBase);
        w[k] = v - carry * kBase;
    }
    return carry;
}

// row -= q * b over pb words. Digit estimates stay within 32 bits, so the
// products are widening 32-bit multiplies (four at a time in vector lanes).
#if defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void SubtractMultiple(int64_t* row, int64_t q, const uint32_t* bw, uint64_t pb) {
    if (q >= INT32_MIN && q <= INT32_MAX) {
        const auto q32 = static_cast<int32_t>(q);
        for (uint64_t k = 0; k < pb; ++k) row[k] -= static_cast<int64_t>(q32) * static_cast<int32_t>(bw[k]);
        return;
    }
    for (uint64_t k = 0; k < pb; ++k) row[k] -= q * static_cast<int64_t>(bw[k]);
}

// The quotient truncated after c[mc-1] and its remainder, for a remainder
// frame that holds b at every quotient position (the dividend already in
// rw[1..], c cleared). Each digit is estimated in floating point from the
// top of a remainder whose words are left unnormalised, so the subtraction
// carries nothing; estimates off by one are absorbed by the next position,
// and the last one is settled against the exact remainder. False when the
// scratch cannot be had or the operands are too long for the estimates.
bool TruncatedQuotient(uint32_t* cw, uint64_t mc, uint32_t* rw, uint64_t mr, const uint32_t* bw, uint64_t pb) {
    if (pb > 100000 || mr > 4000000) return false;
    // Words from mc + pb on are never touched: they stay the dividend's digits.
    const uint64_t n = std::min(mr, mc + pb + 2);
    constexpr uint64_t kStackWords = 512;
    int64_t stack[kStackWords];
    std::unique_ptr<int64_t[], decltype(&std::free)> heap(nullptr, &std::free);
    int64_t* R = stack;
    if (n + mc > kStackWords) {
        heap.reset(static_cast<int64_t*>(std::malloc(sizeof(int64_t) * (n + mc))));
        if (heap == nullptr) return false;
        R = heap.get();
    }
    int64_t* Q = R + n;
    for (uint64_t k = 0; k < n; ++k) R[k] = rw[k];
    std::fill(Q, Q + mc, int64_t{0});
    const double B = bw[0] + (pb > 1 ? bw[1] * 1e-4 : 0.0) + (pb > 2 ? bw[2] * 1e-8 : 0.0);
    for (uint64_t j = 1; j < mc; ++j) {
        R[j] += R[j - 1] * kBase;  // fold the word above into this position
        R[j - 1] = 0;
        const double top = static_cast<double>(R[j]) + static_cast<double>(R[j + 1]) * 1e-4 +
                           (j + 2 < n ? static_cast<double>(R[j + 2]) * 1e-8 : 0.0);
        const double estimate = top / B;
        auto q = static_cast<int64_t>(estimate);  // toward zero, then down
        if (static_cast<double>(q) > estimate) --q;
        if (q == 0) continue;
        SubtractMultiple(R + j, q, bw, pb);
        Q[j] = q;
    }
    // Settle the last digit: 0 <= remainder < b at position mc-1.
    const uint64_t last = mc - 1;
    int64_t top = 0;  // the carries out of word 0 so far
    auto where = [&]() -> int {  // -1 below zero, 0 in range, 1 at least b
        top += NormalizeSigned(R, n);
        if (top != 0) return top < 0 ? -1 : 1;
        for (uint64_t k = 0; k < last; ++k)
            if (R[k] != 0) return 1;
        for (uint64_t k = 0; k < pb; ++k)
            if (R[last + k] != static_cast<int64_t>(bw[k])) return R[last + k] > static_cast<int64_t>(bw[k]) ? 1 : 0;
        return 1;
    };
    int tries = 0;
    for (int w = where(); w != 0; w = where()) {
        if (++tries > 8) return false;  // estimates this far off: leave it to the word-by-word path
        const int64_t step = w < 0 ? 1 : -1;  // add b back, or take it once more
        for (uint64_t k = 0; k < pb; ++k) R[last + k] += step * static_cast<int64_t>(bw[k]);
        Q[last] -= step;
    }
    if (NormalizeSigned(Q, mc) != 0) return false;
    for (uint64_t k = 0; k < mc; ++k) cw[k] = static_cast<uint32_t>(Q[k]);
    for (uint64_t k = 0; k < n; ++k) rw[k] = static_cast<uint32_t>(R[k]);
    return true;
}

// The same quotient as TruncatedQuotient, one normalised digit at a time:
// estimated from three remainder words and two divisor words (at most two
// too large), subtracted with borrows, added back while too large.
void DigitByDigitQuotient(uint32_t* cw, uint64_t mc, uint32_t* rw, uint64_t mr, const uint32_t* bw, uint64_t pb) {
    const uint64_t B2 = static_cast<uint64_t>(bw[0]) * kBase + (pb > 1 ? bw[1] : 0);
    for (uint64_t j = 1; j < mc; ++j) {
        const uint64_t top = (static_cast<uint64_t>(rw[j - 1]) * kBase + rw[j]) * kBase + (j + 1 < mr ? rw[j + 1] : 0);
        uint64_t q = std::min<uint64_t>(top / B2, kBase - 1);
        if (q == 0) continue;
        // The offset keeps each step in unsigned 32-bit range, so one cheap
        // division gives digit and borrow.
        constexpr uint32_t kOffset = kBase * (kBase + 1);
        uint32_t borrow = 0;
        for (uint64_t k = pb; k-- > 0;) {
            const uint32_t v = rw[j + k] + kOffset - static_cast<uint32_t>(q) * bw[k] - borrow;
            const uint32_t high = v / kBase;
            rw[j + k] = v - high * kBase;
            borrow = kBase + 1 - high;
        }
        int64_t head = static_cast<int64_t>(rw[j - 1]) - borrow;
        while (head < 0) {
            --q;
            int64_t up = 0;
            for (uint64_t k = pb; k-- > 0;) {
                const int64_t v = static_cast<int64_t>(rw[j + k]) + bw[k] + up;
                up = v >= kBase ? 1 : 0;
                rw[j + k] = static_cast<uint32_t>(v - up * kBase);
            }
            head += up;
        }
        rw[j - 1] = static_cast<uint32_t>(head);
        cw[j] = static_cast<uint32_t>(q);
    }
}

namespace {

// Long division (a, b finite, b not of magnitude one, MaxPrec(r) > Prec(a)).
void LongDivision(VpNumber* c, VpNumber* r, const VpNumber* a, const VpNumber* b) {
    const uint64_t MR = r->MaxPrec, MC = c->MaxPrec, pa = a->Prec, pb = b->Prec;
    uint32_t* rw = r->frac;
    uint32_t* cw = c->frac;
    const uint32_t* bw = b->frac;
    rw[0] = 0;
    std::memcpy(rw + 1, a->frac, sizeof(uint32_t) * pa);
    std::fill(rw + 1 + pa, rw + MR, 0u);
    std::fill(cw, cw + MC, 0u);
    // Trial divisors from b's leading words; the trial quotients never exceed
    // the true digit, so r stays non-negative.
    const uint64_t T1 = static_cast<uint64_t>(bw[0]) * kBase + (pb > 1 ? bw[1] : 0);
    const uint64_t T2 = pb > 2 ? T1 + 1 : T1;
    const uint64_t F = pb > 1 ? bw[0] + 1 : bw[0];
    auto subtract = [&](uint64_t at, uint64_t q) {  // r -= q * b with b0 under r[at]
        int64_t borrow = 0;
        for (uint64_t k = pb; k-- > 0;) {
            int64_t t = static_cast<int64_t>(rw[at + k]) - static_cast<int64_t>(q * bw[k]) - borrow;
            borrow = 0;
            if (t < 0) {
                borrow = (-t + kBase - 1) / kBase;
                t += borrow * kBase;
            }
            rw[at + k] = static_cast<uint32_t>(t);
        }
        for (uint64_t i = at; borrow != 0 && i-- > 0;) {
            int64_t t = static_cast<int64_t>(rw[i]) - borrow;
            borrow = t < 0 ? 1 : 0;
            rw[i] = static_cast<uint32_t>(t + borrow * kBase);
        }
    };
    auto add_quotient = [&](uint64_t at, uint64_t q) {
        cw[at] += static_cast<uint32_t>(q);
        for (uint64_t i = at; i > 0 && cw[i] >= kBase; --i) {
            cw[i] -= kBase;
            ++cw[i - 1];
        }
    };
    if (MR >= MC + pb) {
        // The divisor fits the remainder frame at every quotient position, so
        // the trial steps below would end with the quotient truncated after
        // c[MC-1]: compute that directly.
        if (!TruncatedQuotient(cw, MC, rw, MR, bw, pb)) DigitByDigitQuotient(cw, MC, rw, MR, bw, pb);
    }
    const uint64_t end = MR >= MC + pb ? 0 : std::min(MC, MR - 1);
    for (uint64_t j = 1; j < end;) {
        if (rw[j] == 0) {
            ++j;
            continue;
        }
        const uint64_t R = static_cast<uint64_t>(rw[j]) * kBase + rw[j + 1];
        bool here = R >= T2;
        uint64_t q = 0;
        if (R == T1) {
            int cmp = 0;
            for (uint64_t k = 2; k < pb && cmp == 0; ++k) {
                const uint32_t rv = j + k < MR ? rw[j + k] : 0;
                if (rv != bw[k]) cmp = rv < bw[k] ? -1 : 1;
            }
            here = cmp >= 0;
            q = 1;
        } else if (here) {
            q = R / T2;
        }
        if (here) {
            if (j + pb - 1 >= MR) break;
            subtract(j, q);
            add_quotient(j, q);
        } else {
            if (j + 1 >= MC || j + pb >= MR) break;
            q = R / F;
            subtract(j + 1, q);
            add_quotient(j + 1, q);
        }
    }
    const int product = SignOf(a->sign * b->sign);
    c->sign = static_cast<int16_t>(2 * product);
    c->Prec = static_cast<uint32_t>(MC);
    Settle(c, static_cast<int64_t>(a->exponent) + 2 - b->exponent);
    r->sign = a->sign;
    r->Prec = static_cast<uint32_t>(MR);
    Settle(r, static_cast<int64_t>(a->exponent) + 1);
}

// Limbs of base 10^8 made of word pairs: a product of two limbs stays below
// 10^16, so a column of up to kMaxLimbs of them fits 64 bits.
constexpr uint64_t kLimbBase = uint64_t{kBase} * kBase;
constexpr uint64_t kMaxLimbs = 1800;
constexpr uint64_t kStackScratch = 1024;  // 64-bit scratch words kept on the stack
// Zero limbs on each side of b, so that a block of columns reads b without
// bounds tests; and the column count is rounded up to whole blocks.
constexpr uint64_t kPad = 3;

void ToLimbs(const uint32_t* w, uint64_t words, uint64_t* limbs, uint64_t n) {
    const uint64_t pairs = words / 2;
    for (uint64_t m = 0; m < pairs; ++m) limbs[m] = uint64_t{w[2 * m]} * kBase + w[2 * m + 1];
    if (pairs < n) limbs[pairs] = uint64_t{w[2 * pairs]} * kBase;
}

// ToLimbs four limbs at a time: a word pair read as one 64-bit lane holds
// the first word in its low half.
__attribute__((target("avx2"))) void ToLimbsWide(const uint32_t* w, uint64_t words, uint64_t* limbs, uint64_t n) {
    const uint64_t pairs = words / 2;
    const __m256i base = _mm256_set1_epi64x(kBase);
    uint64_t m = 0;
    for (; m + 4 <= pairs; m += 4) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 2 * m));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(limbs + m),
                            _mm256_add_epi64(_mm256_mul_epu32(v, base), _mm256_srli_epi64(v, 32)));
    }
    for (; m < pairs; ++m) limbs[m] = uint64_t{w[2 * m]} * kBase + w[2 * m + 1];
    if (pairs < n) limbs[pairs] = uint64_t{w[2 * pairs]} * kBase;
}

// Column sums acc[k] = sum of al[i] * b[k-i], b read from bp with kPad zero
// limbs on each side; acc holds whole blocks of the column count. Every lane
// of a block sums exactly its own column's terms (the rest read padding), so
// the sums stay in registers and each column is stored once.
#if defined(__x86_64__)
// al[i] times the b limbs of the block k..k+3.
__attribute__((target("avx2"))) inline __m256i Term(const uint64_t* al, const uint64_t* b0, uint64_t k, uint64_t i) {
    return _mm256_mul_epu32(_mm256_set1_epi64x(static_cast<int64_t>(al[i])),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b0 + k - i)));
}

// The column sums of the block k..k+3 (see ColumnsWide).
__attribute__((target("avx2"))) inline __m256i ColumnBlock(const uint64_t* al, uint64_t na, const uint64_t* b0,
                                                           uint64_t nb, uint64_t k) {
    const uint64_t lo = k >= nb - 1 ? k - (nb - 1) : 0, hi = std::min(na - 1, k + 3);
    __m256i s0 = _mm256_setzero_si256(), s1 = _mm256_setzero_si256(), s2 = s0, s3 = s0;
    uint64_t i = lo;
    for (; i + 3 <= hi; i += 4) {
        s0 = _mm256_add_epi64(s0, Term(al, b0, k, i));
        s1 = _mm256_add_epi64(s1, Term(al, b0, k, i + 1));
        s2 = _mm256_add_epi64(s2, Term(al, b0, k, i + 2));
        s3 = _mm256_add_epi64(s3, Term(al, b0, k, i + 3));
    }
    for (; i <= hi; ++i) s0 = _mm256_add_epi64(s0, Term(al, b0, k, i));
    return _mm256_add_epi64(_mm256_add_epi64(s0, s1), _mm256_add_epi64(s2, s3));
}

__attribute__((target("avx2"))) void ColumnsWide(uint64_t* acc, const uint64_t* al, uint64_t na, const uint64_t* bp,
                                                 uint64_t nb) {
    const uint64_t np = na + nb - 1;
    for (uint64_t k = 0; k < np; k += 4)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + k), ColumnBlock(al, na, bp + kPad, nb, k));
}

// [x1, x2, x3, next0]: the values of the columns after x's.
__attribute__((target("avx2"))) inline __m256i FromNext(__m256i x, __m256i next) {
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(x, next, 0x21), x, 8);
}

// ShortCarries in vector lanes on the columns of al and bp (as for
// ColumnsWide), summed four at a time from the last: each
// column's carry is split off (through doubles, exact below 2^52), added to
// the column before and split again, leaving limbs u below 10^8 + 19. If
// every u is below 10^8 no carry ripples and the limbs become words at once;
// otherwise (rare: a column just below a limb boundary) ShortCarries' serial
// pass runs on the u, with head (the carry out of the first column) added
// to its top; acc gets the u.
__attribute__((target("avx2"))) bool ShortCarriesWide(uint32_t* cw, uint64_t pc, uint64_t* acc, const uint64_t* al,
                                                      uint64_t na, const uint64_t* bp, uint64_t nb, uint32_t& head) {
    const uint64_t np = na + nb - 1;
    const __m256i limb_base = _mm256_set1_epi64x(static_cast<int64_t>(kLimbBase));
    // v >> 8 is below 2^50: or-ing it into the mantissa of 2^52 makes it a
    // double exactly; (v' + 1/2) / 390625 lies at least 1.28e-6 from an
    // integer, well beyond the product's rounding error, so truncation gives
    // v / 10^8 exactly (below 1.8e9).
    const __m256i two52_bits = _mm256_set1_epi64x(0x4330000000000000);
    const __m256d two52_less_half = _mm256_set1_pd(4503599627370496.0 - 0.5);
    const __m256d inverse = _mm256_set1_pd(1.0 / 390625.0);
    const __m256i limb_magic = _mm256_set1_epi64x(0x55E63B89);  // s / 10^8 = s * magic >> 57 below 2^32
    const __m256i word_magic = _mm256_set1_epi64x(0xD1B71759);  // t / 10^4 = t * magic >> 45 below 2^32
    const __m256i word_base = _mm256_set1_epi64x(kBase);
    __m256i h_next = _mm256_setzero_si256(), g_next = _mm256_setzero_si256(), over = _mm256_setzero_si256();
    for (uint64_t k = (np + 3) / 4 * 4; k > 0;) {
        k -= 4;
        const __m256i v = ColumnBlock(al, na, bp + kPad, nb, k);
        const __m256d d = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(v, 8), two52_bits)),
                                        two52_less_half);
        const __m256i h = _mm256_cvtepu32_epi64(_mm256_cvttpd_epi32(_mm256_mul_pd(d, inverse)));
        const __m256i sum = _mm256_add_epi64(_mm256_sub_epi64(v, _mm256_mul_epu32(h, limb_base)), FromNext(h, h_next));
        const __m256i g = _mm256_srli_epi64(_mm256_mul_epu32(sum, limb_magic), 57);  // at most 18
        const __m256i u = _mm256_add_epi64(_mm256_sub_epi64(sum, _mm256_mul_epu32(g, limb_base)), FromNext(g, g_next));
        h_next = h;
        g_next = g;
        over = _mm256_or_si256(over, _mm256_cmpgt_epi64(u, _mm256_set1_epi64x(kLimbBase - 1)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + k), u);
        const __m256i hi = _mm256_srli_epi64(_mm256_mul_epu32(u, word_magic), 45);
        const __m256i pair = _mm256_or_si256(hi, _mm256_slli_epi64(_mm256_sub_epi64(u, _mm256_mul_epu32(hi, word_base)), 32));
        if (2 * k + 10 <= pc) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(cw + 2 * k + 2), pair);
        } else if (2 * k + 2 < pc) {  // the last block: only the words of the product
            const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
            const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(pc - 2 * k - 2)), lanes);
            _mm256_maskstore_epi32(reinterpret_cast<int*>(cw + 2 * k + 2), mask, pair);
        }
    }
    const auto top = static_cast<uint32_t>(_mm256_cvtsi256_si32(h_next) + _mm256_cvtsi256_si32(g_next));
    head = top;
    cw[0] = top / kBase;
    cw[1] = top % kBase;
    return _mm256_testz_si256(over, over) != 0;
}

const bool kHasWide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

void Columns(uint64_t* acc, const uint64_t* al, uint64_t na, const uint64_t* bp, uint64_t nb, bool wide) {
#if defined(__x86_64__)
    if (wide) return ColumnsWide(acc, al, na, bp, nb);
    const uint64_t np = na + nb - 1;
    const uint64_t* b0 = bp + kPad;
    for (uint64_t k = 0; k < np; k += 2) {
        const uint64_t lo = k >= nb - 1 ? k - (nb - 1) : 0, hi = std::min(na - 1, k + 1);
        __m128i s = _mm_setzero_si128();
        for (uint64_t i = lo; i <= hi; ++i)
            s = _mm_add_epi64(s, _mm_mul_epu32(_mm_set1_epi64x(static_cast<int64_t>(al[i])),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(b0 + k - i))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + k), s);
    }
#else
    (void)wide;
    const uint64_t np = na + nb - 1;
    for (uint64_t k = 0; k < np; ++k) {
        const uint64_t lo = k >= nb - 1 ? k - (nb - 1) : 0, hi = std::min(na - 1, k);
        uint64_t s = 0;
        for (uint64_t i = lo; i <= hi; ++i) s += al[i] * bp[kPad + k - i];
        acc[k] = s;
    }
#endif
}

// Up to this many limbs on the shorter side a column sum stays below
// 1.8e17, so its carry out fits 31 bits.
constexpr uint64_t kShortLimbs = 18;

// The two words of a limb below 10^8, in memory order.
inline uint64_t WordPair(uint32_t limb) {
    const uint32_t hi = limb / kBase;
    return hi | uint64_t{limb - hi * kBase} << 32;
}

// Stores the word pairs pair_of(k) of the limb columns k = np-1 down to 0
// (called in that order, as carries flow) at positions 2k+2 and 2k+3,
// leaving out the places past pc.
template <class PairOf>
void StoreColumns(uint32_t* cw, uint64_t np, uint64_t pc, PairOf&& pair_of) {
    uint64_t k = np;
    for (; k > 0 && 2 * k + 2 > pc; --k) {  // positions past pc hold only zeros
        const uint64_t pair = pair_of(k - 1);
        if (2 * k < pc) cw[2 * k] = static_cast<uint32_t>(pair);
    }
    for (; k > 0; --k) {
        const uint64_t pair = pair_of(k - 1);
        std::memcpy(cw + 2 * k, &pair, sizeof pair);
    }
}

// The exact product's words cw[0..pc-1] from limb column sums acc[0..np-1]
// of at most kShortLimbs terms; limb column k holds the words at positions
// 2k+2 and 2k+3, the final carry positions 0 and 1 (a_i * b_j lands at
// i + j + 1). Each column's carry is split off on its own and added to the
// column before, which is split once more (its carry then at most 18); only a
// carry of 0 or 1 is left to ripple, so the serial part is an add and a
// compare per column.
void ShortCarries(uint32_t* cw, const uint64_t* acc, uint64_t np, uint64_t pc, uint32_t head) {
    uint64_t h = 0;  // carry of the column after k, below 1.8e9
    uint32_t g = 0;  // second carry of the column after k, at most 18
    uint32_t c = 0;  // the rippling carry
    auto next = [&](uint64_t k) {
        const uint64_t v = acc[k];
        const uint64_t hk = v / kLimbBase;
        const auto s = static_cast<uint32_t>(v - hk * kLimbBase + h);  // below 1.9e9
        const uint32_t gk = s / static_cast<uint32_t>(kLimbBase);
        uint32_t t = s - gk * static_cast<uint32_t>(kLimbBase) + g + c;
        c = t >= kLimbBase;
        t -= c ? static_cast<uint32_t>(kLimbBase) : 0u;
        h = hk;
        g = gk;
        return WordPair(t);
    };
    StoreColumns(cw, np, pc, next);
    const auto top = static_cast<uint32_t>(h + g + c + head);  // below 10^8: the product has pc words
    const uint64_t pair = WordPair(top);
    std::memcpy(cw, &pair, sizeof pair);
}

// Products of at most kTinyLimbs limbs a side: the columns (below 4e16)
// are summed and carried in registers, with no scratch.
constexpr uint64_t kTinyLimbs = 4;

bool Tiny(uint64_t pa, uint64_t pb) { return std::max(pa, pb) <= 2 * kTinyLimbs; }

void TinyProduct(uint32_t* cw, const uint32_t* aw, uint64_t pa, const uint32_t* bw, uint64_t pb) {
    uint64_t al[kTinyLimbs] = {}, bl[kTinyLimbs] = {}, acc[2 * kTinyLimbs - 1] = {};
    const uint64_t na = (pa + 1) / 2, nb = (pb + 1) / 2, np = na + nb - 1, pc = pa + pb;
    ToLimbs(aw, pa, al, na);
    ToLimbs(bw, pb, bl, nb);
    for (uint64_t i = 0; i < na; ++i)
        for (uint64_t j = 0; j < nb; ++j) acc[i + j] += al[i] * bl[j];
    uint64_t carry = 0;
    for (uint64_t k = np; k > 0; --k) {
        const uint64_t t = acc[k - 1] + carry;
        carry = t / kLimbBase;
        const uint64_t pair = WordPair(static_cast<uint32_t>(t - carry * kLimbBase));
        if (2 * k + 1 < pc)
            std::memcpy(cw + 2 * k, &pair, sizeof pair);
        else if (2 * k < pc)  // the last column may hold one word past the product
            cw[2 * k] = static_cast<uint32_t>(pair);
    }
    const uint64_t pair = WordPair(static_cast<uint32_t>(carry));  // below 10^8: the product has pc words
    std::memcpy(cw, &pair, sizeof pair);
}

}  // namespace

bool LimbProduct(uint32_t* cw, const uint32_t* aw, uint64_t pa, const uint32_t* bw, uint64_t pb, bool wide) {
#if defined(__x86_64__)
    wide = wide && kHasWide;
#else
    wide = false;
#endif
    const uint64_t pc = pa + pb, na = (pa + 1) / 2, nb = (pb + 1) / 2, np = na + nb - 1;
    if (Tiny(pa, pb)) {
        TinyProduct(cw, aw, pa, bw, pb);
        return true;
    }
    if (std::min(na, nb) > kMaxLimbs) return false;
    const uint64_t columns = (np + 3) / 4 * 4;
    const uint64_t words = na + nb + 2 * kPad + columns;
    uint64_t stack[kStackScratch];
    std::unique_ptr<uint64_t[], decltype(&std::free)> heap(nullptr, &std::free);
    uint64_t* al = stack;
    if (words > kStackScratch) {
        heap.reset(static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * words)));
        if (heap == nullptr) return false;
        al = heap.get();
    }
    uint64_t* bp = al + na;
    uint64_t* acc = bp + nb + 2 * kPad;
    auto to_limbs = ToLimbs;
#if defined(__x86_64__)
    if (wide) to_limbs = ToLimbsWide;
#endif
    to_limbs(aw, pa, al, na);
    for (uint64_t k = 0; k < kPad; ++k) bp[k] = bp[kPad + nb + k] = 0;
    to_limbs(bw, pb, bp + kPad, nb);
    if (std::min(na, nb) <= kShortLimbs) {
        uint32_t head = 0;  // carries the vector pass took out of the columns
        bool done = false;
#if defined(__x86_64__)
        if (wide)
            done = ShortCarriesWide(cw, pc, acc, al, na, bp, nb, head);  // declining, it leaves its limbs in acc
        else
#endif
            Columns(acc, al, na, bp, nb, wide);
        if (!done) ShortCarries(cw, acc, np, pc, head);
        return true;
    }
    Columns(acc, al, na, bp, nb, wide);
    // A column sum is below 1.8e19: split it into three limbs at once (these
    // divisions do not wait on each other), so that the serial carry is at
    // most 2 and costs two compares a column. (Splitting in vector lanes
    // through doubles measured slower.)
    uint64_t carry = 0, mid = 0, high = 0;  // parts of the columns after k
    auto settle = [&](uint64_t l, uint64_t hl, uint64_t hh) {  // the next limb, carries taken in
        const uint64_t t = l + mid + carry;
        const uint64_t out = (t >= kLimbBase) + (t >= 2 * kLimbBase);
        carry = out + high;
        mid = hl;
        high = hh;
        return WordPair(static_cast<uint32_t>(t - out * kLimbBase));
    };
    auto settle_column = [&](uint64_t k) {
        const uint64_t v = acc[k];
        const uint64_t h = v / kLimbBase, hh = h / kLimbBase;
        return settle(v - h * kLimbBase, h - hh * kLimbBase, hh);
    };
    StoreColumns(cw, np, pc, settle_column);
    const uint64_t top = mid + carry + high * kLimbBase;  // below 10^8: the product has pc words
    cw[0] = static_cast<uint32_t>(top / kBase);
    cw[1] = static_cast<uint32_t>(top % kBase);
    return true;
}

void ColumnProduct(uint32_t* cw, const uint32_t* aw, uint64_t pa, const uint32_t* bw, uint64_t pb) {
    uint64_t carry = 0;
    for (uint64_t k = pa + pb - 1; k >= 1; --k) {
        const uint64_t sum_index = k - 1;
        const uint64_t lo = sum_index >= pb ? sum_index - (pb - 1) : 0;
        const uint64_t hi = std::min(pa - 1, sum_index);
        uint64_t sum = carry;
        for (uint64_t i = lo; i <= hi; ++i) sum += static_cast<uint64_t>(aw[i]) * bw[sum_index - i];
        cw[k] = static_cast<uint32_t>(sum % kBase);
        carry = sum / kBase;
    }
    cw[0] = static_cast<uint32_t>(carry);
}

namespace {

// c = a * b for finite operands, exact. Operands that start with a word
// below 10000 give a product whose first two words are not both zero: then
// only one word can lead, and Settle's general scan is left for the rest.
void Product(VpNumber* c, const VpNumber* a, const VpNumber* b) {
    const uint64_t pa = a->Prec, pb = b->Prec, pc = pa + pb;
    uint32_t* w = c->frac;
    if (Tiny(pa, pb))  // without the larger kernels' scratch frame
        TinyProduct(w, a->frac, pa, b->frac, pb);
    else if (!LimbProduct(w, a->frac, pa, b->frac, pb, true))
        ColumnProduct(w, a->frac, pa, b->frac, pb);
    const int64_t exponent = static_cast<int64_t>(a->exponent) + b->exponent;
    const uint32_t lead = w[0] == 0;
    if ((lead && w[1] == 0) || exponent - lead > kMaxExponent || exponent - lead < kMinExponent) {
        c->Prec = static_cast<uint32_t>(pc);
        Settle(c, exponent);
        return;
    }
    uint64_t last = pc;
    while (w[last - 1] == 0) --last;
    if (lead) {
        if (last <= 16)
            for (uint64_t i = 1; i < last; ++i) w[i - 1] = w[i];
        else
            std::memmove(w, w + 1, sizeof(uint32_t) * (last - 1));
    }
    c->Prec = static_cast<uint32_t>(last - lead);
    c->exponent = static_cast<int32_t>(exponent - lead);
}

}  // namespace

bool VpSpecialOperands(VpNumber* c, const VpNumber* a, const VpNumber* b, char operation) {
    if (IsNaN(a) || IsNaN(b)) {
        SetSpecial(c, 0);
        return false;
    }
    const bool ia = IsInfinite(a), ib = IsInfinite(b);
    if (!ia && !ib) return true;
    const int product = SignOf(a->sign * b->sign);
    int result = 0;
    switch (operation) {
        case '+':
            result = ia && ib ? (a->sign == b->sign ? a->sign : 0) : ia ? a->sign : b->sign;
            break;
        case '-':
            result = ia && ib ? (a->sign == b->sign ? 0 : a->sign) : ia ? a->sign : -b->sign;
            break;
        case '*':
            result = IsZero(a) || IsZero(b) ? 0 : 3 * product;
            break;
        default:  // division
            result = ia && ib ? 0 : ia ? (IsZero(b) ? 0 : 3 * product) : product;
            break;
    }
    SetSpecial(c, result);
    return false;
}

void VpCopySigned(VpNumber* c, const VpNumber* x, int factor) {
    const int sign = SignOf(x->sign * factor);
    if (!IsFinite(x)) {
        SetSpecial(c, IsNaN(x) ? 0 : IsZero(x) ? sign : 3 * sign);
        return;
    }
    c->sign = static_cast<int16_t>(2 * sign);
    const uint32_t m = std::min(c->MaxPrec, x->Prec);
    std::memcpy(c->frac, x->frac, sizeof(uint32_t) * m);
    c->Prec = m;
    if (m < x->Prec)
        RoundAt(c, m, x->frac[m - 1], x->frac[m], x->exponent);
    else
        Settle(c, x->exponent);
}

int32_t AddSub(VpNumber* c, const VpNumber* a, const VpNumber* b, int32_t op, int32_t n) {
    if (VpSpecialOperands(c, a, b, op < 0 ? '-' : '+')) {
        const int bs = op * b->sign;  // b's effective sign code
        if (IsZero(a)) {
            if (IsFinite(b))
                VpCopySigned(c, b, op);
            else
                SetSpecial(c, a->sign < 0 && bs < 0 ? -1 : 1);
        } else if (IsZero(b)) {
            VpCopySigned(c, a, 1);
        } else {
            const int cmp = CompareMagnitude(a, b);
            const bool same = SignOf(a->sign) == SignOf(bs);
            if (cmp == 0 && !same) {
                SetSpecial(c, 1);
            } else {
                const bool a_larger = cmp >= 0;
                const int sign = same || a_larger ? SignOf(a->sign) : SignOf(bs);
                SumOrDifference(c, a_larger ? a : b, a_larger ? b : a, same, sign);
            }
        }
    }
    if (n > 0 && IsFinite(c)) LeftRound(c, RoundMode(), n);
    return c->sign;
}

int32_t Mult(VpNumber* c, const VpNumber* a, const VpNumber* b, int32_t n) {
    if (IsFinite(a) && IsFinite(b) && !IsOne(a) && !IsOne(b)) {  // the common case first
        if (static_cast<uint64_t>(c->MaxPrec) < static_cast<uint64_t>(a->Prec) + b->Prec) return VP_E_RECORD_TOO_SMALL;
        c->sign = static_cast<int16_t>(2 * SignOf(a->sign * b->sign));
        Product(c, a, b);
    } else if (VpSpecialOperands(c, a, b, '*')) {
        if (IsZero(a) || IsZero(b)) {
            SetSpecial(c, SignOf(a->sign * b->sign));
        } else if (IsOne(a)) {
            VpCopySigned(c, b, a->sign);
        } else if (IsOne(b)) {
            VpCopySigned(c, a, b->sign);
        } else {
            if (static_cast<uint64_t>(c->MaxPrec) < static_cast<uint64_t>(a->Prec) + b->Prec)
                return VP_E_RECORD_TOO_SMALL;
            c->sign = static_cast<int16_t>(2 * SignOf(a->sign * b->sign));
            Product(c, a, b);
        }
    }
    if (n > 0 && IsFinite(c)) LeftRound(c, RoundMode(), n);
    return c->sign;
}

int32_t Divd(VpNumber* c, VpNumber* r, const VpNumber* a, const VpNumber* b, int32_t n) {
    SetSpecial(r, 0);
    if (!VpSpecialOperands(c, a, b, '/')) return c->sign;
    const int product = SignOf(a->sign * b->sign);
    if (IsZero(a) && IsZero(b)) {
        SetSpecial(c, 0);
    } else if (IsZero(b)) {
        SetSpecial(c, 3 * product);
    } else if (IsZero(a)) {
        SetSpecial(c, product);
        SetSpecial(r, product);
    } else if (IsOne(b)) {
        VpCopySigned(c, a, b->sign);
        SetSpecial(r, SignOf(a->sign));
    } else {
        LongDivision(c, r, a, b);
    }
    if (n > 0 && IsFinite(c)) LeftRound(c, RoundMode(), n);
    return c->sign;
}

}  // namespace zel::decimal

using namespace zel::decimal;

namespace {

// Operands that are also result records are read from copies, so a host may
// write x = x + y.
class DistinctOperands {
public:
    DistinctOperands(const VpNumber* a, const VpNumber* b, const VpNumber* c, const VpNumber* r) : a_(a), b_(b) {
        if (a == c || a == r) a_ = own_a_ = VpClone(a);
        if (b == a && a_ != a)
            b_ = a_;
        else if (b == c || b == r)
            b_ = own_b_ = VpClone(b);
    }
    ~DistinctOperands() {
        if (own_a_ != nullptr) VpFreeReal(own_a_);
        if (own_b_ != nullptr) VpFreeReal(own_b_);
    }
    DistinctOperands(const DistinctOperands&) = delete;
    DistinctOperands& operator=(const DistinctOperands&) = delete;
    bool ok() const { return a_ != nullptr && b_ != nullptr; }
    const VpNumber* a() const { return a_; }
    const VpNumber* b() const { return b_; }

private:
    const VpNumber* a_;
    const VpNumber* b_;
    VpNumber* own_a_ = nullptr;
    VpNumber* own_b_ = nullptr;
};

// A result record that can be written, and operands the core can read.
bool Checked(VpNumber* c, const VpNumber* a, const VpNumber* b) {
    if (!Sound(c)) return false;
    const bool ok = Sound(a) && Sound(b);
    if (!ok) SetSpecial(c, 0);
    return ok;
}

}  // namespace

extern "C" {

ZEL_API int32_t VpAddSub(VpNumber* c, const VpNumber* a, const VpNumber* b, int32_t op, int32_t n) {
    if (!Checked(c, a, b)) return 0;
    DistinctOperands in(a, b, c, nullptr);
    if (!in.ok()) return 0;
    return AddSub(c, in.a(), in.b(), op < 0 ? -1 : 1, n);
}

ZEL_API int32_t VpMult(VpNumber* c, const VpNumber* a, const VpNumber* b, int32_t n) {
    if (!Checked(c, a, b)) return 0;
    if (a != c && b != c) return Mult(c, a, b, n);
    DistinctOperands in(a, b, c, nullptr);
    if (!in.ok()) return 0;
    return Mult(c, in.a(), in.b(), n);
}

ZEL_API int32_t VpDivd(VpNumber* c, VpNumber* r, const VpNumber* a, const VpNumber* b, int32_t n) {
    if (c == r || !Sound(r) || !Checked(c, a, b)) return 0;
    // The dividend must fit the remainder frame; refuse before touching anything.
    if (IsFinite(a) && IsFinite(b) && !IsOne(b) && r->MaxPrec <= a->Prec) return VP_E_RECORD_TOO_SMALL;
    DistinctOperands in(a, b, c, r);
    if (!in.ok()) return 0;
    return Divd(c, r, in.a(), in.b(), n);
}

ZEL_API int32_t VpComp(const VpNumber* a, const VpNumber* b) {
    if (!Sound(a) || !Sound(b) || IsNaN(a) || IsNaN(b)) return 999;
    if (IsInfinite(a)) {
        if (IsInfinite(b) && a->sign == b->sign) return 999;
        return SignOf(a->sign);
    }
    if (IsInfinite(b)) return -SignOf(b->sign);
    if (IsZero(a)) return IsZero(b) ? 0 : -SignOf(b->sign);
    if (IsZero(b)) return SignOf(a->sign);
    if (SignOf(a->sign) != SignOf(b->sign)) return SignOf(a->sign);
    return SignOf(a->sign) * CompareMagnitude(a, b);
}

}  // extern "C"
