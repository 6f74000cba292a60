// Exact products of long word strings by a number-theoretic transform over
// the prime p = 2^64 - 2^32 + 1. The words (0..9999) are the coefficients; a
// column of the product sums at most min(pa, pb) terms below 10^8, far below
// p for any record (kMaxWords < 2^29), so the cyclic convolution mod p is the
// exact column sums and one prime serves without a CRT. p - 1 = 2^32 * 3 *
// 5 * 17 * 257 * 65537, so every power-of-two length up to 2^32 has roots.
//
// The forward transform runs decimation in
// frequency (natural order in, bit-reversed out), the inverse decimation in
// time (bit-reversed in, natural out), so no reordering pass is needed.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "decimal/decimal.hpp"

namespace zel::decimal {
namespace {

constexpr uint64_t kP = 0xFFFFFFFF00000001ull;
constexpr uint64_t kEpsilon = 0xFFFFFFFFull;  // 2^64 mod p

// Residues stay canonical (below p). Corrections are masks, not branches:
// on random residues a branch would be mispredicted half the time.
inline uint64_t Mask(bool b) { return uint64_t{0} - static_cast<uint64_t>(b); }

inline uint64_t Add(uint64_t a, uint64_t b) {
    uint64_t s;
    const bool over = __builtin_add_overflow(a, b, &s);
    return s - (kP & Mask(over | (s >= kP)));  // s - p wraps to the right value after an overflow
}

inline uint64_t Sub(uint64_t a, uint64_t b) {
    uint64_t d;
    const bool under = __builtin_sub_overflow(a, b, &d);
    return d + (kP & Mask(under));
}

// x mod p for a 128-bit x, using 2^64 = 2^32 - 1 and 2^96 = -1 (mod p).
inline uint64_t Reduce(unsigned __int128 x) {
    const auto lo = static_cast<uint64_t>(x);
    const auto hi = static_cast<uint64_t>(x >> 64);
    const uint64_t hi_hi = hi >> 32, hi_lo = hi & kEpsilon;
    uint64_t t0;
    const bool under = __builtin_sub_overflow(lo, hi_hi, &t0);
    t0 -= kEpsilon & Mask(under);
    uint64_t r;
    const bool over = __builtin_add_overflow(t0, (hi_lo << 32) - hi_lo, &r);
    r += kEpsilon & Mask(over);
    return r - (kP & Mask(r >= kP));
}

inline uint64_t Mul(uint64_t a, uint64_t b) { return Reduce(static_cast<unsigned __int128>(a) * b); }

uint64_t Pow(uint64_t a, uint64_t e) {
    uint64_t r = 1;
    for (; e != 0; e >>= 1, a = Mul(a, a))
        if (e & 1) r = Mul(r, a);
    return r;
}

// tw[len + j] = w^j for j < len, w a primitive (2 len)-th root of unity, for
// every level len = 1, 2, ..., n/2 (n entries in all).
void Twiddles(uint64_t* tw, uint64_t n, bool inverse) {
    const uint64_t root = Pow(7, (kP - 1) / n);  // 7 generates the multiplicative group
    uint64_t w = inverse ? Pow(root, kP - 2) : root;
    for (uint64_t len = n / 2; len >= 1; len /= 2) {
        uint64_t x = 1;
        for (uint64_t j = 0; j < len; ++j) {
            tw[len + j] = x;
            x = Mul(x, w);
        }
        w = Mul(w, w);
    }
}

// Two levels (half lengths 2L and L) in one pass over each block of 4L: the
// same butterflies as level by level, with half the trips through memory.
void Forward(uint64_t* a, uint64_t n, const uint64_t* tw) {
    uint64_t len = n / 2;
    for (; len >= 2; len /= 4) {
        const uint64_t L = len / 2;
        for (uint64_t s = 0; s < n; s += 4 * L)
            for (uint64_t j = 0; j < L; ++j) {
                uint64_t* p = a + s + j;
                const uint64_t x0 = p[0], x1 = p[L], x2 = p[2 * L], x3 = p[3 * L];
                const uint64_t y0 = Add(x0, x2), y2 = Mul(Sub(x0, x2), tw[2 * L + j]);
                const uint64_t y1 = Add(x1, x3), y3 = Mul(Sub(x1, x3), tw[3 * L + j]);
                p[0] = Add(y0, y1);
                p[L] = Mul(Sub(y0, y1), tw[L + j]);
                p[2 * L] = Add(y2, y3);
                p[3 * L] = Mul(Sub(y2, y3), tw[L + j]);
            }
    }
    if (len == 1)  // an odd number of levels: the last one alone (its twiddles are 1)
        for (uint64_t s = 0; s < n; s += 2) {
            const uint64_t u = a[s], v = a[s + 1];
            a[s] = Add(u, v);
            a[s + 1] = Sub(u, v);
        }
}

void Inverse(uint64_t* a, uint64_t n, const uint64_t* tw) {
    uint64_t len = 1;
    if ((std::countr_zero(n) & 1) != 0) {  // an odd number of levels: the first one alone
        for (uint64_t s = 0; s < n; s += 2) {
            const uint64_t u = a[s], v = a[s + 1];
            a[s] = Add(u, v);
            a[s + 1] = Sub(u, v);
        }
        len = 2;
    }
    for (; len < n; len *= 4) {
        const uint64_t L = len;
        for (uint64_t s = 0; s < n; s += 4 * L)
            for (uint64_t j = 0; j < L; ++j) {
                uint64_t* p = a + s + j;
                const uint64_t t1 = Mul(p[L], tw[L + j]), t3 = Mul(p[3 * L], tw[L + j]);
                const uint64_t y0 = Add(p[0], t1), y1 = Sub(p[0], t1);
                const uint64_t y2 = Add(p[2 * L], t3), y3 = Sub(p[2 * L], t3);
                const uint64_t v2 = Mul(y2, tw[2 * L + j]), v3 = Mul(y3, tw[3 * L + j]);
                p[0] = Add(y0, v2);
                p[2 * L] = Sub(y0, v2);
                p[L] = Add(y1, v3);
                p[3 * L] = Sub(y1, v3);
            }
    }
}

}  // namespace

bool NttProduct(uint32_t* cw, const uint32_t* aw, uint64_t pa, const uint32_t* bw, uint64_t pb) {
    const uint64_t columns = pa + pb - 1;
    uint64_t n = 2;
    while (n < columns) n *= 2;
    if (n > (uint64_t{1} << 32)) return false;
    std::unique_ptr<uint64_t[], decltype(&std::free)> scratch(
        static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * 4 * n)), &std::free);
    if (scratch == nullptr) return false;
    uint64_t* fa = scratch.get();
    uint64_t* fb = fa + n;
    uint64_t* tw = fb + n;
    uint64_t* itw = tw + n;
    const bool square = aw == bw && pa == pb;  // one forward transform serves both
    for (uint64_t i = 0; i < n; ++i) fa[i] = i < pa ? aw[i] : 0;
    Twiddles(tw, n, false);
    Twiddles(itw, n, true);
    Forward(fa, n, tw);
    if (square) {
        std::copy(fa, fa + n, fb);
    } else {
        for (uint64_t i = 0; i < n; ++i) fb[i] = i < pb ? bw[i] : 0;
        Forward(fb, n, tw);
    }
    const uint64_t scale = Pow(n, kP - 2);  // 1/n
    for (uint64_t i = 0; i < n; ++i) fa[i] = Mul(Mul(fa[i], fb[i]), scale);
    Inverse(fa, n, itw);
    // Column k (a_i * b_j with i + j = k) lands at word k + 1; carries go left.
    uint64_t carry = 0;
    for (uint64_t k = columns; k-- > 0;) {
        const uint64_t v = fa[k] + carry;
        carry = v / kBase;
        cw[k + 1] = static_cast<uint32_t>(v - carry * kBase);
    }
    cw[0] = static_cast<uint32_t>(carry);  // below 10000: the product has pa + pb words
    return true;
}

}  // namespace zel::decimal
