// Decimal addition, subtraction, multiplication, division with remainder and
// comparison: the special operands, the sum and difference frame and the
// exports; the product and quotient kernels are in mult.cpp and divide.cpp.
// Results go into caller records that are never reallocated; a sum or
// difference is cut to the result's words and rounded by the first dropped
// word, a quotient is truncated.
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

// -1, 0 or 1 as |a| is below, equal to or above |b| (both finite).
int CompareMagnitude(const VpNumber* a, const VpNumber* b) {
    if (a->exponent != b->exponent) return a->exponent > b->exponent ? 1 : -1;
    const uint32_t common = std::min(a->Prec, b->Prec);
    for (uint32_t i = 0; i < common; ++i)
        if (a->frac[i] != b->frac[i]) return a->frac[i] > b->frac[i] ? 1 : -1;
    if (a->Prec != b->Prec) return a->Prec > b->Prec ? 1 : -1;
    return 0;
}

#if defined(__x86_64__)
// l[0..8) +- w[0..8) with carry (or borrow) c into lane 7, eight lanes; the
// carry out of lane 0 goes to `out`. Lanes that make one (G: a sum past 9999, a
// negative difference) and lanes that pass one on (P: a sum of 9999, a
// difference of 0) become bit masks, least significant lane in bit 0; then
// ((G << 1 | c) + P) ^ P marks the lanes a carry reaches, as in a binary
// adder, and bit 8 of the sum is the carry out.
template <bool kAdd>
__attribute__((target("avx2"), always_inline)) inline __m256i CombineVectors(__m256i a, __m256i b, uint32_t c,
                                                                             uint32_t& out) {
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i nines = _mm256_set1_epi32(kBase - 1), base = _mm256_set1_epi32(kBase);
    __m256i v = kAdd ? _mm256_add_epi32(a, b) : _mm256_sub_epi32(a, b);
    const __m256i r = _mm256_permutevar8x32_epi32(v, reverse);
    const __m256i g = kAdd ? _mm256_cmpgt_epi32(r, nines) : _mm256_cmpgt_epi32(_mm256_setzero_si256(), r);
    const __m256i pass = _mm256_cmpeq_epi32(r, kAdd ? nines : _mm256_setzero_si256());
    const auto G = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(g)));
    const auto P = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(pass)));
    const uint32_t t = ((G << 1) | c) + P;
    const uint32_t in = (t ^ P) & 0xFF;
    const __m256i lanes =
        _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(in)), reverse), _mm256_set1_epi32(1));
    if constexpr (kAdd) {
        v = _mm256_add_epi32(v, lanes);
        v = _mm256_sub_epi32(v, _mm256_and_si256(_mm256_cmpgt_epi32(v, nines), base));
    } else {
        v = _mm256_sub_epi32(v, lanes);
        v = _mm256_add_epi32(v, _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), v), base));
    }
    out = t >> 8;
    return v;
}

template <bool kAdd>
__attribute__((target("avx2"))) uint32_t CombineBlock(uint32_t* o, const uint32_t* l, const uint32_t* w, uint32_t c) {
    uint32_t out;
    const __m256i v = CombineVectors<kAdd>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(l)),
                                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)), c, out);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
    return out;
}

// The first n (at most 8) words of w in the low lanes, zeros above: one
// masked load, which reads nothing past the record's Prec.
__attribute__((target("avx2"), always_inline)) inline __m256i LoadShort(const uint32_t* w, uint32_t n) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(w),
                                 _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)), lane));
}

// c = |L| +- |S| for L's words in l and S's in w (low lanes), S's exponent s
// words below L's and s + Prec(S) <= 8: frame positions 1..8 in one eight-lane
// block, the carry word before them. The result goes to c in normal form, one
// eight-word store where c has room for it (the record checks of the next
// operation then read words that one store wrote, not a run of single-word
// stores they would have to wait out). Declines (c untouched) when c has
// fewer words than the frame or the exponent leaves the range.
template <bool kAdd>
__attribute__((target("avx2"), always_inline)) inline bool ShortBlock(VpNumber* c, __m256i l, __m256i w, uint32_t s,
                                                                      uint32_t frame, int32_t exponent, int sign) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i shift = _mm256_set1_epi32(static_cast<int>(s));
    // Lane i takes S's word i - s; lanes before s come out zero.
    w = _mm256_andnot_si256(_mm256_cmpgt_epi32(shift, lane),
                            _mm256_permutevar8x32_epi32(w, _mm256_sub_epi32(lane, shift)));
    uint32_t carry;
    const __m256i v = CombineVectors<kAdd>(l, w, 0, carry);
    const auto nonzero =
        ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, _mm256_setzero_si256())))) &
        0xFFu;
    if (frame > c->MaxPrec || (carry == 0 && nonzero == 0)) return false;
    const int high = nonzero == 0 ? -1 : 31 - __builtin_clz(nonzero);  // the last non-zero lane
    __m256i out;
    int64_t e;
    uint32_t prec;
    if (carry != 0) {  // [1, lanes 0..6]; lane 7 (non-zero only in a nine-word frame) goes to word 8
        out = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, _mm256_sub_epi32(lane, _mm256_set1_epi32(1))),
                                 _mm256_set1_epi32(1), 1);
        e = static_cast<int64_t>(exponent) + 1;
        prec = static_cast<uint32_t>(high + 2);
    } else {  // a difference may start further in: shift its first non-zero lane to lane 0
        const int lead = __builtin_ctz(nonzero);
        out = _mm256_and_si256(_mm256_permutevar8x32_epi32(v, _mm256_add_epi32(lane, _mm256_set1_epi32(lead))),
                               _mm256_cmpgt_epi32(_mm256_set1_epi32(8 - lead), lane));
        e = static_cast<int64_t>(exponent) - lead;
        prec = static_cast<uint32_t>(high - lead + 1);
    }
    if (e > kMaxExponent || e < kMinExponent) return false;
    if (c->MaxPrec >= 7) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c->frac), out);
        if (prec == 9) c->frac[8] = static_cast<uint32_t>(_mm256_extract_epi32(v, 7));
    } else {
        alignas(32) uint32_t t[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(t), out);
        for (uint32_t i = 0; i < prec; ++i) c->frac[i] = t[i];
    }
    c->sign = static_cast<int16_t>(2 * sign);
    c->Prec = prec;
    c->exponent = static_cast<int32_t>(e);
    return true;
}

// The block for records L and S as ShortSumOrDifference takes them.
__attribute__((target("avx2"))) bool ShortFrame(VpNumber* c, const VpNumber* L, const VpNumber* S, uint32_t s, bool add,
                                                int sign) {
    const __m256i l = LoadShort(L->frac, L->Prec), w = LoadShort(S->frac, S->Prec);
    const uint32_t frame = std::max(L->Prec, S->Prec + s) + 1;
    return add ? ShortBlock<true>(c, l, w, s, frame, L->exponent, sign)
               : ShortBlock<false>(c, l, w, s, frame, L->exponent, sign);
}

#endif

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

    // Positions 1..n-1 of |L| +- |S| into w[0..n-2], taking in `carry` (+1
    // carry, -1 borrow) from the positions after n-1; returns the carry out
    // of position 1, the carry word. Every position is written once, L's and
    // S's words read in place.
    template <bool kAdd>
    [[gnu::always_inline]] uint32_t Combine(uint32_t* w, uint64_t n, int64_t carry_in) const {
        const uint32_t* lw = L->frac;
        const uint32_t* sw = S->frac;
        const uint64_t l_end = std::min(pL, n - 1);  // L's words at 1..l_end
        uint32_t carry = carry_in != 0;              // one unit carried (sum) or borrowed (difference)
        auto put = [&](uint64_t p, uint32_t x, uint32_t y) {
            if constexpr (kAdd) {
                const uint32_t v = x + y + carry;
                carry = v >= kBase;
                w[p - 1] = carry ? v - kBase : v;
            } else {
                const uint32_t v = x - y - carry;  // wraps round below zero
                carry = v >= kBase;
                w[p - 1] = carry ? v + kBase : v;
            }
        };
        auto lword = [&](uint64_t p) { return p <= l_end ? lw[p - 1] : 0u; };
        // Positions lo..hi where only L has words (or none): carried word by
        // word while a carry lasts, then copied.
        auto l_only = [&](uint64_t lo, uint64_t hi) {
            for (; hi >= lo && carry != 0; --hi) put(hi, lword(hi), 0);
            if (hi + 1 >= lo + 16) {  // long stretches in one copy; short ones without the library call
                const uint64_t m = std::max(lo - 1, std::min(hi, l_end));  // L's words at lo..m
                std::memcpy(w + lo - 1, lw + lo - 1, sizeof(uint32_t) * (m - (lo - 1)));
                std::fill(w + m, w + hi, 0u);
                return;
            }
            for (; hi >= lo; --hi) w[hi - 1] = lword(hi);
        };
        const uint64_t s_lo = s + 1, s_hi = std::min(s + pS, n - 1);  // S's words in the window
        if (s_lo > s_hi) {
            l_only(1, n - 1);
            return carry;
        }
        l_only(s_hi + 1, n - 1);
        uint64_t q = s_hi;  // the next position, downward
#if defined(__x86_64__)
        static constexpr uint32_t kZeros[8] = {};
        if (kHasAvx2)  // S past L's end
            for (; q + 1 - s_lo >= 8 && q - 7 > l_end; q -= 8)
                carry = CombineBlock<kAdd>(w + q - 8, kZeros, sw + (q - 7 - s_lo), carry);
#endif
        for (; q >= s_lo && q > l_end; --q) put(q, 0, sw[q - s_lo]);
#if defined(__x86_64__)
        if (kHasAvx2)
            for (; q + 1 - s_lo >= 8; q -= 8)
                carry = CombineBlock<kAdd>(w + q - 8, lw + q - 8, sw + (q - 7 - s_lo), carry);
#endif
        for (; q >= s_lo; --q) put(q, lw[q - 1], sw[q - s_lo]);
        if (q > 0) l_only(1, q);
        return carry;
    }

    // Positions d..0 of |L| +- |S| with the tail's carry or borrow taken in;
    // positions 0..d-1 go to out, position d is returned.
    uint32_t Compute(uint32_t* out, uint64_t d, bool add) const {
        int64_t v = static_cast<int64_t>(Lw(d)) +
                    (add ? static_cast<int64_t>(Sw(d)) + TailCarry(d) : -static_cast<int64_t>(Sw(d)) - TailBorrow(d));
        int64_t carry = 0;
        if (v >= kBase) {
            v -= kBase;
            carry = 1;
        } else if (v < 0) {
            v += kBase;
            carry = -1;
        }
        out[0] = add ? Combine<true>(out + 1, d, carry) : Combine<false>(out + 1, d, carry);
        return static_cast<uint32_t>(v);
    }
};

}  // namespace

// Frames of at most eight words past the carry word with nothing dropped (20
// digits and so): both operands loaded into one vector each, L at lanes
// 0..pL-1 and S at lanes s..s+pS-1 (masked loads, no stores to stack frames
// that the vector loads would wait on), and one eight-lane block.
bool ShortSumOrDifference(VpNumber* c, const VpNumber* L, const VpNumber* S, bool add, int sign) {
#if defined(__x86_64__)
    const uint64_t s = static_cast<uint64_t>(static_cast<int64_t>(L->exponent) - S->exponent);
    if (!kHasAvx2 || L->Prec > 8 || S->Prec + s > 8) return false;
    return ShortFrame(c, L, S, static_cast<uint32_t>(s), add, sign);
#else
    (void)c, (void)L, (void)S, (void)add, (void)sign;
    return false;
#endif
}

#if defined(__x86_64__)
// The whole of a short sum or difference in one function: the record checks
// (the words' range taken on the lanes the block loads anyway), the
// magnitude comparison on the same lanes, the block. Nothing is written
// before the operands are read, so c may be one of them.
__attribute__((target("avx2"))) bool ShortAddSub(VpNumber* c, const VpNumber* a, const VpNumber* b, int32_t op) {
    // The result's check last: longer operands decline before it, without
    // doing the general path's work twice.
    if (!SoundShape(a) || !SoundShape(b)) return false;
    const uint32_t pa = a->Prec, pb = b->Prec;
    if ((a->sign != 2 && a->sign != -2) || (b->sign != 2 && b->sign != -2) || pa > 8 || pb > 8 || !SoundEnds(a) ||
        !SoundEnds(b) || !Sound(c))
        return false;
    const __m256i va = LoadShort(a->frac, pa), vb = LoadShort(b->frac, pb);
    const __m256i limit = _mm256_set1_epi32(kBase - 1);  // every lane is fine when max(lanes, 9999) is 9999
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(_mm256_max_epu32(va, vb), limit), limit)) != -1)
        return false;
    int cmp = a->exponent > b->exponent ? 1 : a->exponent < b->exponent ? -1 : 0;
    if (cmp == 0) {  // the first lane that differs (zeros past Prec compare as the shorter record's end)
        const auto differ =
            ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(va, vb)))) & 0xFFu;
        if (differ != 0) {
            const auto above =
                static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(va, vb))));
            cmp = (above >> __builtin_ctz(differ)) & 1 ? 1 : -1;
        }
    }
    const int bs = op * b->sign;  // b's effective sign code
    const bool same = (a->sign > 0) == (bs > 0);
    if (cmp == 0 && !same) return false;
    const bool a_larger = cmp >= 0;
    const int sign = same || a_larger ? SignOf(a->sign) : SignOf(bs);
    const VpNumber* L = a_larger ? a : b;
    const VpNumber* S = a_larger ? b : a;
    const uint64_t s = static_cast<uint64_t>(static_cast<int64_t>(L->exponent) - S->exponent);
    if (S->Prec + s > 8) return false;
    const auto frame = static_cast<uint32_t>(std::max<uint64_t>(L->Prec, S->Prec + s) + 1);
    const __m256i l = a_larger ? va : vb, w = a_larger ? vb : va;
    return same ? ShortBlock<true>(c, l, w, static_cast<uint32_t>(s), frame, L->exponent, sign)
                : ShortBlock<false>(c, l, w, static_cast<uint32_t>(s), frame, L->exponent, sign);
}
#endif

// c = |L| + |S| (add) or |L| - |S| with the given sign (+-1), |L| >= |S|.
void SumOrDifference(VpNumber* c, const VpNumber* L, const VpNumber* S, bool add, int sign, int32_t mode) {
    const uint64_t M = c->MaxPrec;
    const Frame f{L, S, static_cast<uint64_t>(static_cast<int64_t>(L->exponent) - S->exponent), L->Prec, S->Prec};
    if (f.s >= M) {  // S lies wholly past the first dropped position
        VpCopySigned(c, L, sign * SignOf(L->sign), mode);
        return;
    }
    c->sign = static_cast<int16_t>(2 * sign);
    const int64_t e = static_cast<int64_t>(L->exponent) + 1;
    const uint64_t N = std::max(f.pL, f.pS + f.s) + 1;
    if (N <= M) {  // nothing is dropped: no tail to carry in
        // Without a carry word (a difference, or a sum whose first words
        // leave room) the words go straight to their places, and settling
        // moves nothing.
        const uint32_t head = L->frac[0] + (f.s == 0 ? S->frac[0] : 0);
        if (!add || head < kBase - 1) {
            if (add) f.Combine<true>(c->frac, N, 0);
            else f.Combine<false>(c->frac, N, 0);
            c->Prec = static_cast<uint32_t>(N - 1);
            Settle(c, e - 1);
            return;
        }
        c->frac[0] = add ? f.Combine<true>(c->frac + 1, N, 0) : f.Combine<false>(c->frac + 1, N, 0);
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
        RoundAt(c, 1, c->frac[0], shift ? w2 : w[1], shift ? e - 1 : e, mode);
        return;
    }
    const uint32_t dropped = f.Compute(c->frac, M, add);
    c->Prec = static_cast<uint32_t>(M);
    RoundAt(c, c->Prec, c->frac[M - 1], dropped, e, mode);
}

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
        case '+': result = ia && ib ? (a->sign == b->sign ? a->sign : 0) : ia ? a->sign : b->sign; break;
        case '-': result = ia && ib ? (a->sign == b->sign ? 0 : a->sign) : ia ? a->sign : -b->sign; break;
        case '*': result = IsZero(a) || IsZero(b) ? 0 : 3 * product; break;
        default:  // division
            result = ia && ib ? 0 : ia ? (IsZero(b) ? 0 : 3 * product) : product;
            break;
    }
    SetSpecial(c, result);
    return false;
}

void VpCopySigned(VpNumber* c, const VpNumber* x, int factor, int32_t mode) {
    const int sign = SignOf(x->sign * factor);
    if (!IsFinite(x)) {
        SetSpecial(c, IsNaN(x) ? 0 : IsZero(x) ? sign : 3 * sign);
        return;
    }
    c->sign = static_cast<int16_t>(2 * sign);
    const uint32_t m = std::min(c->MaxPrec, x->Prec);
    std::memcpy(c->frac, x->frac, sizeof(uint32_t) * m);
    c->Prec = m;
    if (m < x->Prec) RoundAt(c, m, x->frac[m - 1], x->frac[m], x->exponent, mode);
    else Settle(c, x->exponent);
}

int32_t AddSub(VpNumber* c, const VpNumber* a, const VpNumber* b, int32_t op, int32_t n, int32_t mode) {
    if ((IsFinite(a) && IsFinite(b)) || VpSpecialOperands(c, a, b, op < 0 ? '-' : '+')) {
        const int bs = op * b->sign;  // b's effective sign code
        if (IsZero(a)) {
            if (IsFinite(b)) VpCopySigned(c, b, op, mode);
            else SetSpecial(c, a->sign < 0 && bs < 0 ? -1 : 1);
        } else if (IsZero(b)) {
            VpCopySigned(c, a, 1, mode);
        } else {
            const int cmp = CompareMagnitude(a, b);
            const bool same = SignOf(a->sign) == SignOf(bs);
            if (cmp == 0 && !same) {
                SetSpecial(c, 1);
            } else {
                const bool a_larger = cmp >= 0;
                const int sign = same || a_larger ? SignOf(a->sign) : SignOf(bs);
                const VpNumber* L = a_larger ? a : b;
                const VpNumber* S = a_larger ? b : a;
                if (!ShortSumOrDifference(c, L, S, same, sign)) SumOrDifference(c, L, S, same, sign, mode);
            }
        }
    }
    if (n > 0 && IsFinite(c)) LeftRound(c, mode, n);
    return c->sign;
}

int32_t Mult(VpNumber* c, const VpNumber* a, const VpNumber* b, int32_t n, int32_t mode) {
    if (IsFinite(a) && IsFinite(b) && !IsOne(a) && !IsOne(b)) {  // the common case first
        if (static_cast<uint64_t>(c->MaxPrec) < static_cast<uint64_t>(a->Prec) + b->Prec) return VP_E_RECORD_TOO_SMALL;
        c->sign = static_cast<int16_t>(2 * SignOf(a->sign * b->sign));
        Product(c, a, b);
    } else if (VpSpecialOperands(c, a, b, '*')) {
        if (IsZero(a) || IsZero(b)) {
            SetSpecial(c, SignOf(a->sign * b->sign));
        } else if (IsOne(a)) {
            VpCopySigned(c, b, a->sign, mode);
        } else if (IsOne(b)) {
            VpCopySigned(c, a, b->sign, mode);
        } else {
            if (static_cast<uint64_t>(c->MaxPrec) < static_cast<uint64_t>(a->Prec) + b->Prec)
                return VP_E_RECORD_TOO_SMALL;
            c->sign = static_cast<int16_t>(2 * SignOf(a->sign * b->sign));
            Product(c, a, b);
        }
    }
    if (n > 0 && IsFinite(c)) LeftRound(c, mode, n);
    return c->sign;
}

int32_t Divd(VpNumber* c, VpNumber* r, const VpNumber* a, const VpNumber* b, int32_t n, int32_t mode) {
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
        VpCopySigned(c, a, b->sign, mode);
        SetSpecial(r, SignOf(a->sign));
    } else {
        LongDivision(c, r, a, b);
    }
    if (n > 0 && IsFinite(c)) LeftRound(c, mode, n);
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
        if (b == a && a_ != a) b_ = a_;
        else if (b == c || b == r) b_ = own_b_ = VpClone(b);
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
#if defined(__x86_64__)
    // Longer operands skip the short path's call and checks altogether.
    if (kHasAvx2 && a != nullptr && b != nullptr && a->Prec <= 8 && b->Prec <= 8 &&
        ShortAddSub(c, a, b, op < 0 ? -1 : 1)) {
        if (n > 0) LeftRound(c, RoundMode(), n);
        return c->sign;
    }
#endif
    if (!Checked(c, a, b)) return 0;
    if (a != c && b != c) return AddSub(c, a, b, op < 0 ? -1 : 1, n, RoundMode());
    DistinctOperands in(a, b, c, nullptr);
    if (!in.ok()) return 0;
    return AddSub(c, in.a(), in.b(), op < 0 ? -1 : 1, n, RoundMode());
}

ZEL_API int32_t VpMult(VpNumber* c, const VpNumber* a, const VpNumber* b, int32_t n) {
    if (!Checked(c, a, b)) return 0;
    if (a != c && b != c) return Mult(c, a, b, n, RoundMode());
    DistinctOperands in(a, b, c, nullptr);
    if (!in.ok()) return 0;
    return Mult(c, in.a(), in.b(), n, RoundMode());
}

ZEL_API int32_t VpDivd(VpNumber* c, VpNumber* r, const VpNumber* a, const VpNumber* b, int32_t n) {
    if (c == r || !Sound(r) || !Checked(c, a, b)) return 0;
    // The dividend must fit the remainder frame; refuse before touching anything.
    if (IsFinite(a) && IsFinite(b) && !IsOne(b)) {
        if (r->MaxPrec <= a->Prec) return VP_E_RECORD_TOO_SMALL;
        // Short operands are read whole before anything is written: no copies.
        if (ShortQuotient(c, r, a, b)) {
            if (n > 0) LeftRound(c, RoundMode(), n);
            return c->sign;
        }
    }
    DistinctOperands in(a, b, c, r);
    if (!in.ok()) return 0;
    return Divd(c, r, in.a(), in.b(), n, RoundMode());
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
