// Decimal division kernels: the long division of the arithmetic, with the
// quotient truncated after the quotient record's last word and the remainder
// of that truncated quotient. Words are base 10000, most significant first;
// the remainder frame holds the dividend from its word 1 on.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "decimal/decimal.hpp"

namespace zel::decimal {
namespace {

// Floor-normalises words of any sign in place, from the last; returns the
// carry out of word 0.
int64_t NormalizeSigned(int64_t* w, uint64_t n) {
    // Shifted by a multiple of the base above any word met here, the floor
    // division becomes an unsigned one by a constant (a multiply); the exact
    // signed path is kept for words beyond it.
    constexpr int64_t kOffset = int64_t{kBase} << 40;
    int64_t carry = 0;
    for (uint64_t k = n; k-- > 0;) {
        const int64_t v = w[k] + carry;
        if (v > -kOffset && v < kOffset) [[likely]]
            carry = static_cast<int64_t>(static_cast<uint64_t>(v + kOffset) / kBase) - kOffset / kBase;
        else
            carry = v >= 0 ? static_cast<int64_t>(static_cast<uint64_t>(v) / kBase)
                           : -static_cast<int64_t>((static_cast<uint64_t>(-v) + kBase - 1) / kBase);
        w[k] = v - carry * kBase;
    }
    return carry;
}

// NormalizeSigned for words below 10^14 in magnitude, a pair of words per
// step of the carry chain (the chain is the settling's critical path at 20
// to 100 digits); the same words and carry, the floor normalisation being
// unique.
int64_t NormalizeSignedPairs(int64_t* w, uint64_t n) {
    constexpr int64_t kPair = int64_t{kBase} * kBase, kOffset = kPair << 33;
    int64_t carry = 0;
    uint64_t k = n;
    for (; k >= 2; k -= 2) {
        const int64_t v = w[k - 2] * kBase + w[k - 1] + carry;
        if (v > -kOffset && v < kOffset) [[likely]]
            carry = static_cast<int64_t>(static_cast<uint64_t>(v + kOffset) / kPair) - kOffset / kPair;
        else
            carry = v >= 0 ? static_cast<int64_t>(static_cast<uint64_t>(v) / kPair)
                           : -static_cast<int64_t>((static_cast<uint64_t>(-v) + kPair - 1) / kPair);
        const int64_t rest = v - carry * kPair;
        w[k - 2] = rest / kBase;
        w[k - 1] = rest % kBase;
    }
    if (k == 0) return carry;
    w[0] += carry;  // the odd word at the front
    return NormalizeSigned(w, 1);
}

#if defined(__x86_64__)
// row[0..pb) -= q * b, four lanes of widening 32-bit multiplies at a time.
__attribute__((target("avx2"))) void SubtractMultipleWide(int64_t* row, int32_t q, const uint32_t* bw, uint64_t pb) {
    const __m256i vq = _mm256_set1_epi64x(q);
    uint64_t k = 0;
    for (; k + 4 <= pb; k += 4) {
        const __m256i b = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bw + k)));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + k), _mm256_sub_epi64(r, _mm256_mul_epi32(vq, b)));
    }
    for (; k < pb; ++k) row[k] -= static_cast<int64_t>(q) * bw[k];
}
#endif

// row -= q * b over pb words. Digit estimates stay within 32 bits, so the
// products are widening 32-bit multiplies.
void SubtractMultiple(int64_t* row, int64_t q, const uint32_t* bw, uint64_t pb) {
    if (q >= INT32_MIN && q <= INT32_MAX) {
#if defined(__x86_64__)
        if (kHasAvx2) return SubtractMultipleWide(row, static_cast<int32_t>(q), bw, pb);
#endif
        const auto q32 = static_cast<int32_t>(q);
        for (uint64_t k = 0; k < pb; ++k) row[k] -= static_cast<int64_t>(q32) * static_cast<int32_t>(bw[k]);
        return;
    }
    for (uint64_t k = 0; k < pb; ++k) row[k] -= q * static_cast<int64_t>(bw[k]);
}

// The quotient steps on a frame R[0..n) of int64 words holding the dividend
// from R[1] (n = min(mr, mc + pb + 2)): Q[0..mc) gets the
// quotient's words and R the remainder's, both normalised. Each digit (of
// one word, or of two for short divisors) is estimated in floating point
// from the top of a remainder whose words are left unnormalised, so the
// subtraction carries nothing; estimates off by one are absorbed by the
// next position, and the last one is settled against the exact remainder.
// False when the estimates were too far off.
bool QuotientSteps(int64_t* R, uint64_t n, int64_t* Q, uint64_t mc, const uint32_t* bw, uint64_t pb) {
    const double B = bw[0] + (pb > 1 ? bw[1] * 1e-4 : 0.0) + (pb > 2 ? bw[2] * 1e-8 : 0.0);
    const double inverse = 1.0 / B;  // a multiply in the serial chain instead of a division
    // Short divisors take the digits two words at a time (q below 10^8,
    // products below 10^12, no word beyond 1000 * 10^12): half the steps of
    // the serial chain, the step ending at the last position. Their words
    // grow larger, so the estimate reads one word further.
    const uint64_t width = pb <= 2000 ? 2 : 1;
    // The digit estimate at position j from its folded word r0 and the three
    // after it; toward zero: a negative estimate one short leaves a
    // remainder just below zero, which the next position takes in like any
    // other.
    auto digit = [&](int64_t r0, int64_t r1, int64_t r2, int64_t r3, uint64_t j) {
        // Summed as two pairs: a shorter chain than word after word.
        const double top = (static_cast<double>(r0) + static_cast<double>(r1) * 1e-4) +
                           ((j + 2 < n ? static_cast<double>(r2) * 1e-8 : 0.0) +
                            (width == 2 && j + 3 < n ? static_cast<double>(r3) * 1e-12 : 0.0));
        return static_cast<int64_t>(top * inverse);
    };
    const uint64_t first = width == 2 && mc % 2 == 1 ? 2 : 1;
    // Two-word digits are written at every position of the chain, which
    // covers every word read; single-word ones only where non-zero.
    if (width == 1 || first >= mc) std::fill(Q, Q + mc, int64_t{0});
    for (uint64_t k = 0; k < std::min(first, mc - 1); ++k) {  // fold the words above the first position
        R[k + 1] += R[k] * kBase;
        R[k] = 0;
    }
    if (width == 1) {
        for (uint64_t j = first; j < mc; ++j) {
            if (j > first) {
                R[j] += R[j - 1] * kBase;
                R[j - 1] = 0;
            }
            const int64_t q = digit(R[j], R[j + 1], j + 2 < n ? R[j + 2] : 0, 0, j);
            if (q == 0) continue;
            SubtractMultiple(R + j, q, bw, pb);
            Q[j] = q;
        }
    } else if (first < mc) {
        // The serial chain runs in registers: the next position's folded
        // word and the three after it follow from this digit by a few
        // multiplies (in wrapping arithmetic, the true values fitting 64
        // bits), while the subtraction in memory runs beside it. The words
        // and the estimates are those of folding in memory.
        auto word = [&](uint64_t k) { return k < n ? R[k] : int64_t{0}; };
        auto divisor = [&](uint64_t k) { return k < pb ? static_cast<uint64_t>(bw[k]) : uint64_t{0}; };
        const uint64_t head = (divisor(0) * kBase + divisor(1)) * kBase + divisor(2);
        const uint64_t b3 = divisor(3), b4 = divisor(4), b5 = divisor(5);
        int64_t h0 = R[first], h1 = R[first + 1], h2 = word(first + 2), h3 = word(first + 3);
        for (uint64_t j = first;; j += 2) {
            const int64_t q = digit(h0, h1, h2, h3, j);
            const uint64_t x =
                (static_cast<uint64_t>(h0) * kBase + static_cast<uint64_t>(h1)) * kBase + static_cast<uint64_t>(h2);
            const int64_t m4 = word(j + 4), m5 = word(j + 5);  // read before this digit's subtraction
            R[j] = h0;
            Q[j] = q;
            if (q != 0) {
                if (pb <= 8) {  // without the call and dispatch, which cost more here than the products
                    for (uint64_t k = 0; k < pb; ++k) R[j + k] -= q * static_cast<int64_t>(bw[k]);
                } else {
                    SubtractMultiple(R + j, q, bw, pb);
                }
            }
            if (j + 2 >= mc) break;
            const auto uq = static_cast<uint64_t>(q);
            h0 = static_cast<int64_t>(x - uq * head);
            h1 = static_cast<int64_t>(static_cast<uint64_t>(h3) - uq * b3);
            h2 = static_cast<int64_t>(static_cast<uint64_t>(m4) - uq * b4);
            h3 = static_cast<int64_t>(static_cast<uint64_t>(m5) - uq * b5);
            R[j] = 0;  // folded into the next position
            R[j + 1] = 0;
        }
    }
    // Settle the last digit: 0 <= remainder < b at position mc-1.
    const uint64_t last = mc - 1;
    // The words before it were folded into it and are zero: only the rest
    // is normalised, its carry kept apart as the value of that prefix.
    int64_t top = 0;
    auto where = [&]() -> int {  // -1 below zero, 0 in range, 1 at least b
        // Short divisors leave words below 10^14 (pb / 2 + 2 digits of
        // below 10^8 times a word, each).
        top += pb <= 64 ? NormalizeSignedPairs(R + last, n - last) : NormalizeSigned(R + last, n - last);
        if (top != 0) return top < 0 ? -1 : 1;
        for (uint64_t k = 0; k < pb; ++k)
            if (R[last + k] != static_cast<int64_t>(bw[k])) return R[last + k] > static_cast<int64_t>(bw[k]) ? 1 : 0;
        return 1;
    };
    int tries = 0;
    for (int w = where(); w != 0; w = where()) {
        if (++tries > 8) return false;        // estimates this far off: leave it to the word-by-word path
        const int64_t step = w < 0 ? 1 : -1;  // add b back, or take it once more
        for (uint64_t k = 0; k < pb; ++k) R[last + k] += step * static_cast<int64_t>(bw[k]);
        Q[last] -= step;
    }
    if (width == 2 && first < mc) {
        // Two-word digits sit at every second position, the words between
        // them zero: normalise in base 10^8, a pair of words per step of the
        // carry chain, splitting each pair off it.
        constexpr int64_t kPair = int64_t{kBase} * kBase, kOffset = kPair << 30;
        // Nearly always every digit is already below 10^8 and nothing
        // carries: then the pairs split apart independently.
        uint64_t over = 0;
        for (uint64_t j = first; j < mc; j += 2) over |= static_cast<uint64_t>(Q[j]) >= static_cast<uint64_t>(kPair);
        if (over == 0) {
            for (uint64_t j = first; j < mc; j += 2) {
                Q[j - 1] = Q[j] / kBase;
                Q[j] %= kBase;
            }
            if (first == 2) Q[0] = 0;
            return true;
        }
        int64_t carry = 0;
        for (uint64_t j = mc - 1;; j -= 2) {
            const int64_t v = Q[j] + carry;  // |v| is near 10^8 at most
            carry = static_cast<int64_t>(static_cast<uint64_t>(v + kOffset) / kPair) - kOffset / kPair;
            const int64_t rest = v - carry * kPair;
            Q[j - 1] = rest / kBase;
            Q[j] = rest % kBase;
            if (j < 3) break;
        }
        if (first == 2) {
            if (carry < 0 || carry >= kBase) return false;
            Q[0] = carry;
        } else if (carry != 0) {
            return false;
        }
    } else if (NormalizeSigned(Q, mc) != 0) {
        return false;
    }
    return true;
}

}  // namespace

// The quotient truncated after c[mc-1] and its remainder, for a remainder
// frame that holds b at every quotient position (the dividend already in
// rw[1..]), by the quotient steps above. False when the scratch
// cannot be had, the operands are too long for the estimates or the
// estimates were too far off.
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
    if (!QuotientSteps(R, n, Q, mc, bw, pb)) return false;
    for (uint64_t k = 0; k < mc; ++k) cw[k] = static_cast<uint32_t>(Q[k]);
    for (uint64_t k = 0; k < n; ++k) rw[k] = static_cast<uint32_t>(R[k]);
    return true;
}

namespace {

// Short frames are cleared and copied in plain loops: as library calls
// (memset, memcpy, rep stos) they would cost more than the division at 20
// digits.
#if defined(__GNUC__) && !defined(__clang__)
#define ZEL_PLAIN_LOOPS __attribute__((optimize("no-tree-loop-distribute-patterns")))
#else
#define ZEL_PLAIN_LOOPS
#endif

// x = the frame words w[0..n) (each 0..9999) with the first at `exponent`,
// in normal form with the given sign (+-1): the words go once, straight to
// their places.
template <class Word>
ZEL_PLAIN_LOOPS void PlaceWords(VpNumber* x, const Word* w, uint64_t n, int64_t exponent, int sign) {
    uint64_t lead = 0, last = n;
    while (lead < n && w[lead] == 0) ++lead;
    while (last > lead && w[last - 1] == 0) --last;
    const uint64_t count = last - lead;
    for (uint64_t k = 0; k < count; ++k) x->frac[k] = static_cast<uint32_t>(w[lead + k]);
    if (count == 0) x->frac[0] = 0;
    x->sign = static_cast<int16_t>(2 * sign);
    x->Prec = count == 0 ? 1 : static_cast<uint32_t>(count);
    exponent -= static_cast<int64_t>(lead);
    if (count != 0 && exponent >= kMinExponent && exponent <= kMaxExponent)
        x->exponent = static_cast<int32_t>(exponent);
    else Settle(x, exponent);  // a zero, or past the range
}

}  // namespace

// Short operands as FrameDivision divides them, the frame built from the
// records' words in the scratch and the results placed from it into c and r
// in normal form, without the frame in r and the settling moves.
ZEL_PLAIN_LOOPS bool ShortQuotient(VpNumber* c, VpNumber* r, const VpNumber* a, const VpNumber* b) {
    constexpr uint64_t kWords = 32;  // quotient and divisor words at most
    const uint64_t MR = r->MaxPrec, MC = c->MaxPrec, pa = a->Prec, pb = b->Prec;
    if (MC > kWords || pb > kWords || pa > 2 * kWords || MR < MC + pb || MR <= pa) return false;
    // The frame as FrameDivision's direct case has it, the same n words the
    // quotient steps see, then the dividend's words they leave alone.
    const uint64_t used = std::min(MR, std::max(MC + pb + 2, pa + 1)), n = std::min(MR, MC + pb + 2);
    int64_t R[2 * kWords + 2], Q[kWords];
    R[0] = 0;
    for (uint64_t k = 1; k < n; ++k) R[k] = k <= pa ? a->frac[k - 1] : 0;
    // The remainder's words by frame position: those of the steps, then the
    // dividend's they leave alone (zeros after it need no place). The steps
    // leave the words before the quotient's last position zero.
    const uint64_t end = std::max(n, std::min(used, pa + 1)), zeros = MC - 1;
    uint32_t rest[2 * kWords + 2];  // from frame position `zeros` on
    for (uint64_t k = n; k < end; ++k) rest[k - zeros] = a->frac[k - 1];
    if (!QuotientSteps(R, n, Q, MC, b->frac, pb)) return false;
    for (uint64_t k = zeros; k < n; ++k) rest[k - zeros] = static_cast<uint32_t>(R[k]);
    // Read before c is written: c may be a or b.
    const int64_t ea = a->exponent, eb = b->exponent;
    const int a_sign = SignOf(a->sign), c_sign = SignOf(a->sign * b->sign);
    PlaceWords(c, Q, MC, ea + 2 - eb, c_sign);
    PlaceWords(r, rest, end - zeros, ea + 1 - static_cast<int64_t>(zeros), a_sign);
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

void LongDivision(VpNumber* c, VpNumber* r, const VpNumber* a, const VpNumber* b) {
    if (!ShortQuotient(c, r, a, b)) FrameDivision(c, r, a, b);
}

// Long division in r's words (a, b finite, b not of magnitude one,
// MaxPrec(r) > Prec(a)).
void FrameDivision(VpNumber* c, VpNumber* r, const VpNumber* a, const VpNumber* b) {
    const uint64_t MR = r->MaxPrec, MC = c->MaxPrec, pa = a->Prec, pb = b->Prec;
    uint32_t* rw = r->frac;
    uint32_t* cw = c->frac;
    const uint32_t* bw = b->frac;
    // With the divisor fitting at every quotient position the kernels below
    // read and write no word of r from MC + pb + 2 on, nor read c: the frame
    // is cleared only as far as the value can reach (words past Prec are no
    // part of it).
    const bool direct = MR >= MC + pb;
    const uint64_t used = direct ? std::min(MR, std::max(MC + pb + 2, pa + 1)) : MR;
    rw[0] = 0;
    std::memcpy(rw + 1, a->frac, sizeof(uint32_t) * pa);
    std::fill(rw + 1 + pa, rw + used, 0u);
    if (!direct) std::fill(cw, cw + MC, 0u);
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
    if (direct) {
        // The divisor fits the remainder frame at every quotient position, so
        // the trial steps below would end with the quotient truncated after
        // c[MC-1]: compute that directly.
        // The Newton path costs a few products of the quotient's length: past
        // three times the divisor's, the word-by-word quotient (linear in it)
        // wins. (The square root's quotients are twice its iterate and a few.)
        const bool newton = std::min(MC, pb) >= kNewtonWords && MC <= 3 * pb && NewtonQuotient(cw, MC, rw, MR, bw, pb);
        if (!newton && !TruncatedQuotient(cw, MC, rw, MR, bw, pb)) {
            std::fill(cw, cw + MC, 0u);
            DigitByDigitQuotient(cw, MC, rw, MR, bw, pb);
        }
    }
    const uint64_t end = direct ? 0 : std::min(MC, MR - 1);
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
    r->Prec = static_cast<uint32_t>(used);
    Settle(r, static_cast<int64_t>(a->exponent) + 1);
}

}  // namespace zel::decimal

namespace zel::decimal {
namespace {

// Natural numbers as big-endian base-10000 words, leading zeros allowed. The
// Newton path works on these; a failed allocation throws and declines it.
using Nat = std::vector<uint32_t>;

Nat Trimmed(Nat v) {
    size_t lead = 0;
    while (lead + 1 < v.size() && v[lead] == 0) ++lead;
    v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(lead));
    return v;
}

using Words = std::span<const uint32_t>;

int Compare(Words a, Words b) {
    while (a.size() > 1 && a[0] == 0) a = a.subspan(1);
    while (b.size() > 1 && b[0] == 0) b = b.subspan(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// Trailing zero words (a short divisor padded to the reciprocal's length)
// are left out of the product and come back as its trailing zeros.
Nat Times(Words a, Words b) {
    auto used = [](Words v) {
        size_t n = v.size();
        while (n > 1 && v[n - 1] == 0) --n;
        return n;
    };
    const size_t na = used(a), nb = used(b);
    Nat c(a.size() + b.size(), 0);
    if (!WordProduct(c.data(), a.data(), na, b.data(), nb)) ColumnProduct(c.data(), a.data(), na, b.data(), nb);
    return c;
}

// t = |t - 10000^zeros| in place (t has more than `zeros` words); true
// when t was at least that power.
bool DistanceToPower(Nat& t, uint64_t zeros) {
    const uint64_t high = t.size() - zeros;
    const uint32_t unit = 1;
    const bool larger =
        std::any_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(high), [](uint32_t w) { return w != 0; });
    if (larger) {
        SubAligned(t.data(), high, &unit, 1);
    } else {  // the complement of the low words, plus one
        for (uint64_t k = high; k < t.size(); ++k) t[k] = kBase - 1 - t[k];
        AddAligned(t.data(), t.size(), &unit, 1);
    }
    return larger;
}

// About 10000^(2s) / D for D of s words (D[0] != 0), within a few units of
// its last word. Small ones are divided exactly; larger ones take one Newton
// step V = X + X (1 - D X) from the reciprocal of D's leading h words, which
// is good to about 2h - 2 words, so h is a little over s/2.
Nat Reciprocal(const Nat& d) {
    const uint64_t s = d.size();
    if (s <= 32) {
        // 10000^(2s) in a frame of its own: [0, 1, 0 ... 0, spare].
        const uint64_t mc = s + 3, mr = mc + s;
        Nat rw(mr, 0), cw(mc, 0);
        rw[1] = 1;
        DigitByDigitQuotient(cw.data(), mc, rw.data(), mr, d.data(), s);
        return Trimmed(cw);
    }
    const uint64_t h = (s + 4) / 2;
    const Nat vh = Reciprocal(Nat(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(h)));
    // E = 10000^(s+h) - D * Vh is small; the correction is Vh * E / 10000^(2h).
    Nat c;
    bool negative = false;
    {
        Nat e = Times(d, vh);
        negative = DistanceToPower(e, s + h);
        size_t lead = 0;
        while (lead + 1 < e.size() && e[lead] == 0) ++lead;
        c = Times(vh, Words(e).subspan(lead));
    }
    c.resize(c.size() > 2 * h ? c.size() - 2 * h : 1, 0);
    Nat x(vh.size() + (s - h) + 1, 0);
    std::copy(vh.begin(), vh.end(), x.begin() + 1);
    if (negative) SubAligned(x.data(), x.size(), c.data(), c.size());
    else AddAligned(x.data(), x.size(), c.data(), c.size());
    return Trimmed(std::move(x));
}

// The quotient Q = N / B of the frame N = rw[0..mc+pb-1) with kGuardWords
// words past its last, truncated; good to a few units of its last word.
// With s = mc + g + 2 divisor words and the L = s leading words of N,
// Q * 10000^g is top * (10000^(2s) / d) / 10000^(L+3): in units of its last
// word, the words of N past L move it by 10000^-2, those of B past s by
// 10000^-1, the reciprocal's error by far less.
constexpr uint64_t kGuardWords = 2;  // GuardValue reads two
// Guard values this close to a word boundary of Q leave its last word in
// doubt (the estimate's error is a few units).
constexpr uint64_t kGuardMargin = 1000;

Nat GuardedQuotient(const uint32_t* rw, uint64_t mc, const uint32_t* bw, uint64_t pb) {
    const uint64_t n = mc + pb - 1, s = mc + kGuardWords + 2, L = s;
    Nat v;
    {
        Nat d(bw, bw + std::min(pb, s));
        d.resize(s, 0);
        v = Reciprocal(d);
    }
    Nat top(rw, rw + std::min(n, L));
    top.resize(L, 0);
    Nat q = Times(top, v);
    q.resize(q.size() - (L + 3));
    return q;
}

// The value of the guard words at the end of q.
uint64_t GuardValue(const Nat& q) { return uint64_t{q[q.size() - 2]} * kBase + q[q.size() - 1]; }

}  // namespace

bool NewtonQuotient(uint32_t* cw, uint64_t mc, uint32_t* rw, uint64_t mr, const uint32_t* bw, uint64_t pb) {
    try {
        // N = rw[0..n) over B: the quotient has mc words, the remainder goes
        // back into rw[0..n); rw[n..mr) keeps the dividend's words.
        const uint64_t n = mc + pb - 1;
        if (mr < n + 1) return false;
        Nat q = GuardedQuotient(rw, mc, bw, pb);
        q.resize(q.size() - kGuardWords);
        // A leading word for the carry of the steps up below: from the frame's
        // first change on nothing may allocate, so a failure leaves it intact.
        q.insert(q.begin(), 0u);
        const Words b(bw, pb), num(rw, n);
        const uint32_t unit = 1;
        Nat p = Times(q, b);
        // q is within a unit or two of the quotient: settle it exactly, the
        // remainder worked out in rw (and put back should q be too far off).
        int steps = 0;
        for (; Compare(p, num) > 0; ++steps) {
            if (steps == 8) return false;
            SubAligned(q.data(), q.size(), &unit, 1);
            SubAligned(p.data(), p.size(), bw, pb);
        }
        SubAligned(rw, n, p.data(), p.size());
        int added = 0;
        auto restore = [&] {
            AddAligned(rw, n, p.data(), p.size());
            for (int k = 0; k < added; ++k) AddAligned(rw, n, bw, pb);
            return false;
        };
        for (; Compare(num, b) >= 0; ++added) {
            if (steps + added == 8) return restore();
            SubAligned(rw, n, bw, pb);
        }
        const auto steps_up = static_cast<uint32_t>(added);
        AddAligned(q.data(), q.size(), &steps_up, 1);
        size_t lead = 0;
        while (lead < q.size() && q[lead] == 0) ++lead;
        if (q.size() - lead > mc) return restore();
        std::fill(cw, cw + mc - (q.size() - lead), 0u);
        std::copy(q.begin() + static_cast<std::ptrdiff_t>(lead), q.end(), cw + mc - (q.size() - lead));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool NewtonQuotientOnly(uint32_t* cw, uint64_t mc, const uint32_t* rw, const uint32_t* bw, uint64_t pb) {
    try {
        Nat q = GuardedQuotient(rw, mc, bw, pb);
        const uint64_t guard = GuardValue(q);
        if (guard < kGuardMargin || guard >= uint64_t{kBase} * kBase - kGuardMargin) return false;
        q.resize(q.size() - kGuardWords);
        q = Trimmed(q);
        if (q.size() > mc) return false;
        std::fill(cw, cw + mc - q.size(), 0u);
        std::copy(q.begin(), q.end(), cw + mc - q.size());
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void Quotient(VpNumber* c, VpNumber* r, const VpNumber* a, const VpNumber* b, int32_t mode) {
    const uint64_t MR = r->MaxPrec, MC = c->MaxPrec, pa = a->Prec, pb = b->Prec;
    // Where the frame division would take the Newton path (short quotients
    // never reach it).
    if (IsFinite(a) && IsFinite(b) && !IsOne(b) && MR > pa && MR >= MC + pb && std::min(MC, pb) >= kNewtonWords &&
        MC <= 3 * pb) {
        try {
            // The frame's leading words as far as the estimate reads them: 0, then a's.
            std::vector<uint32_t> frame(std::min(MC + pb - 1, MC + kGuardWords + 2), 0u);
            std::copy(a->frac, a->frac + std::min<uint64_t>(pa, frame.size() - 1), frame.begin() + 1);
            if (NewtonQuotientOnly(c->frac, MC, frame.data(), b->frac, pb)) {
                c->sign = static_cast<int16_t>(2 * SignOf(a->sign * b->sign));
                c->Prec = static_cast<uint32_t>(MC);
                Settle(c, static_cast<int64_t>(a->exponent) + 2 - b->exponent);
                return;
            }
        } catch (const std::bad_alloc&) {
        }
    }
    Divd(c, r, a, b, 0, mode);
}

}  // namespace zel::decimal
