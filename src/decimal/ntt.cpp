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

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// Products past the single prime's reach in speed: three primes below 2^30,
// each with roots of unity for every power-of-two length up to 2^23, and
// coefficients of two words (base 10^8). A column sums at most 2^23 terms
// below 10^16, below the primes' product (3.5e26), so the Chinese remainder
// gives the exact column sums. Residues are 32-bit and the transforms run in
// eight 256-bit lanes: Montgomery products (R = 2^32), values kept lazily in
// [0, 2p).
namespace {

constexpr uint32_t kPrimes[3] = {998244353u, 754974721u, 469762049u};
constexpr uint64_t kPrimeLevels = 23;  // 2^23 divides p - 1 for each

uint64_t PowMod(uint64_t a, uint64_t e, uint64_t p) {
    uint64_t r = 1;
    for (a %= p; e != 0; e >>= 1, a = a * a % p)
        if (e & 1) r = r * a % p;
    return r;
}

struct Lanes {
    __m256i p, two_p, neg_inv;  // -1/p mod 2^32
};

__attribute__((target("avx2"))) void SetLanes(Lanes& k, uint32_t p) {
    uint32_t inv = 1;  // Newton for 1/p mod 2^32
    for (int i = 0; i < 5; ++i) inv *= 2 - p * inv;
    k.p = _mm256_set1_epi32(static_cast<int>(p));
    k.two_p = _mm256_set1_epi32(static_cast<int>(2 * p));
    k.neg_inv = _mm256_set1_epi32(static_cast<int>(0u - inv));
}

// a * b / 2^32 mod p in [0, 2p), for a < 4p and b < 2p (or a < 2p, b < 4p).
__attribute__((target("avx2"))) inline __m256i MontMul(__m256i a, __m256i b, const Lanes& k) {
    const __m256i even = _mm256_mul_epu32(a, b);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    const __m256i me = _mm256_mul_epu32(even, k.neg_inv), mo = _mm256_mul_epu32(odd, k.neg_inv);
    const __m256i se = _mm256_add_epi64(even, _mm256_mul_epu32(me, k.p));
    const __m256i so = _mm256_add_epi64(odd, _mm256_mul_epu32(mo, k.p));
    return _mm256_blend_epi32(_mm256_srli_epi64(se, 32), so, 0xAA);
}

// x in [0, 2m) to [0, m).
__attribute__((target("avx2"))) inline __m256i Below(__m256i x, __m256i m) {
    return _mm256_min_epu32(x, _mm256_sub_epi32(x, m));
}

// x in [0, 4p) to [0, 2p).
__attribute__((target("avx2"))) inline __m256i Fold(__m256i x, const Lanes& k) { return Below(x, k.two_p); }

// Decimation in frequency: (u, v) -> (u + v, (u - v) w).
__attribute__((target("avx2"))) inline void FwdButterfly(__m256i& u, __m256i& v, __m256i w, const Lanes& k) {
    const __m256i s = Fold(_mm256_add_epi32(u, v), k);
    v = MontMul(_mm256_sub_epi32(_mm256_add_epi32(u, k.two_p), v), w, k);
    u = s;
}

// Decimation in time: (u, v) -> (u + v w, u - v w).
__attribute__((target("avx2"))) inline void InvButterfly(__m256i& u, __m256i& v, __m256i w, const Lanes& k) {
    const __m256i t = MontMul(v, w, k);
    v = Fold(_mm256_sub_epi32(_mm256_add_epi32(u, k.two_p), t), k);
    u = Fold(_mm256_add_epi32(u, t), k);
}

__attribute__((target("avx2"))) inline __m256i Load(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
__attribute__((target("avx2"))) inline void Store(uint32_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// tw[L + j] = w_L^j in Montgomery form (times 2^32, below p) for every level
// L = n/2, ..., 1, w_L a primitive 2L-th root: the top level by powers, the
// others every second entry of the one above. The inverse's roots are the
// conjugates: w^-j = -w^(L-j).
__attribute__((target("avx2"))) void PrimeTwiddles(uint32_t* tw, uint64_t n, uint32_t p, bool inverse, const Lanes& k) {
    uint64_t g = 2;
    uint64_t w = 0;
    for (;; ++g) {  // a generator of the 2-power part: w^(n/2) = -1
        w = PowMod(g, (p - 1) / n, p);
        if (PowMod(w, n / 2, p) == p - 1) break;
    }
    const uint64_t half = n / 2, R = (uint64_t{1} << 32) % p;
    uint32_t* top = tw + half;
    for (uint64_t j = 0; j < std::min<uint64_t>(8, half); ++j) top[j] = static_cast<uint32_t>(PowMod(w, j, p) * R % p);
    if (half >= 8) {
        const __m256i step = _mm256_set1_epi32(static_cast<int>(PowMod(w, 8, p) * R % p));
        __m256i v = Load(top);
        for (uint64_t j = 8; j < half; j += 8) {
            v = MontMul(v, step, k);
            v = Below(v, k.p);
            Store(top + j, v);
        }
    }
    if (inverse)
        for (uint64_t j = 1; j < half / 2 + 1; ++j) {  // top[j] <-> -top[half - j]
            const uint32_t a = top[j], b = top[half - j];
            top[j] = b == 0 ? 0 : p - b;
            top[half - j] = a == 0 ? 0 : p - a;
        }
    const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    for (uint64_t L = half / 2; L >= 1; L /= 2) {
        uint64_t j = 0;
        for (; j + 8 <= L; j += 8) {  // the even entries of two vectors
            const __m256i a = _mm256_permutevar8x32_epi32(Load(tw + 2 * L + 2 * j), evens);
            const __m256i b = _mm256_permutevar8x32_epi32(Load(tw + 2 * L + 2 * j + 8), evens);
            Store(tw + L + j, _mm256_permute2x128_si256(a, b, 0x20));
        }
        for (; j < L; ++j) tw[L + j] = tw[2 * L + 2 * j];
    }
}

// One level of half length L >= 8 over the whole array.
template <bool kForward>
__attribute__((target("avx2"))) void Level(uint32_t* a, uint64_t n, uint64_t L, const uint32_t* tw, const Lanes& k) {
    for (uint64_t s = 0; s < n; s += 2 * L)
        for (uint64_t j = 0; j < L; j += 8) {
            __m256i u = Load(a + s + j), v = Load(a + s + j + L);
            if (kForward) FwdButterfly(u, v, Load(tw + L + j), k);
            else InvButterfly(u, v, Load(tw + L + j), k);
            Store(a + s + j, u);
            Store(a + s + j + L, v);
        }
}

// The twiddles of the levels of half length 4, 2 and 1, as their butterflies
// on two vectors meet them.
struct ShortLevels {
    __m256i w4, w2, w1;
    __attribute__((target("avx2"))) explicit ShortLevels(const uint32_t* tw)
        : w4(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tw + 4)))),
          w2(_mm256_set1_epi64x(static_cast<int64_t>(uint64_t{tw[3]} << 32 | tw[2]))),
          w1(_mm256_set1_epi32(static_cast<int>(tw[1]))) {}
};

// The last three levels on the 16 values of two vectors, leaving them in an
// order of their own that the inverse's first three levels take back.
__attribute__((target("avx2"))) void ForwardPrime(uint32_t* a, uint64_t n, const uint32_t* tw, const Lanes& k) {
    for (uint64_t L = n / 2; L >= 8; L /= 2) Level<true>(a, n, L, tw, k);
    const ShortLevels w(tw);
    for (uint64_t s = 0; s < n; s += 16) {
        const __m256i A = Load(a + s), B = Load(a + s + 8);
        __m256i x = _mm256_permute2x128_si256(A, B, 0x20), y = _mm256_permute2x128_si256(A, B, 0x31);
        FwdButterfly(x, y, w.w4, k);
        __m256i u = _mm256_unpacklo_epi64(x, y), v = _mm256_unpackhi_epi64(x, y);
        FwdButterfly(u, v, w.w2, k);
        __m256i e = _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(u), _mm256_castsi256_ps(v), _MM_SHUFFLE(2, 0, 2, 0)));
        __m256i o = _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(u), _mm256_castsi256_ps(v), _MM_SHUFFLE(3, 1, 3, 1)));
        FwdButterfly(e, o, w.w1, k);
        Store(a + s, e);
        Store(a + s + 8, o);
    }
}

__attribute__((target("avx2"))) void InversePrime(uint32_t* a, uint64_t n, const uint32_t* tw, const Lanes& k) {
    const ShortLevels w(tw);
    for (uint64_t s = 0; s < n; s += 16) {
        __m256i e = Load(a + s), o = Load(a + s + 8);
        InvButterfly(e, o, w.w1, k);
        __m256i u = _mm256_unpacklo_epi32(e, o), v = _mm256_unpackhi_epi32(e, o);
        InvButterfly(u, v, w.w2, k);
        __m256i x = _mm256_unpacklo_epi64(u, v), y = _mm256_unpackhi_epi64(u, v);
        InvButterfly(x, y, w.w4, k);
        Store(a + s, _mm256_permute2x128_si256(x, y, 0x20));
        Store(a + s + 8, _mm256_permute2x128_si256(x, y, 0x31));
    }
    for (uint64_t L = 8; L < n; L *= 2) Level<false>(a, n, L, tw, k);
}

// Two words per coefficient, padded with a zero word at an odd end.
void PairCoefficients(const uint32_t* w, uint64_t words, uint32_t* c, uint64_t n) {
    const uint64_t pairs = words / 2;
    for (uint64_t m = 0; m < pairs; ++m) c[m] = w[2 * m] * kBase + w[2 * m + 1];
    uint64_t m = pairs;
    if (words % 2 != 0) c[m++] = w[words - 1] * kBase;
    std::fill(c + m, c + n, 0u);
}

// The cyclic product of a and b mod p into fa, values in [0, 2p), using fb
// and tw as scratch.
__attribute__((target("avx2"))) void PrimeConvolution(uint32_t* fa, uint32_t* fb, uint32_t* tw, uint64_t n, uint32_t p,
                                                      const uint32_t* aw, uint64_t pa, const uint32_t* bw, uint64_t pb,
                                                      bool square) {
    Lanes k;
    SetLanes(k, p);
    PrimeTwiddles(tw, n, p, false, k);
    PairCoefficients(aw, pa, fa, n);
    ForwardPrime(fa, n, tw, k);
    const uint32_t* other = fa;
    if (!square) {
        PairCoefficients(bw, pb, fb, n);
        ForwardPrime(fb, n, tw, k);
        other = fb;
    }
    // The products come out of Montgomery form times 1/2^32; the inverse
    // transform multiplies by n: one more product by 2^64 / n sets both right.
    const __m256i scale = _mm256_set1_epi32(
        static_cast<int>((uint64_t{1} << 32) % p * ((uint64_t{1} << 32) % p) % p * PowMod(n % p, p - 2, p) % p));
    for (uint64_t i = 0; i < n; i += 8) Store(fa + i, MontMul(MontMul(Load(fa + i), Load(other + i), k), scale, k));
    PrimeTwiddles(tw, n, p, true, k);
    InversePrime(fa, n, tw, k);
}

// The Chinese remainder in mixed radix, eight columns at a time: from the
// residues x0, x1, x2 (in [0, 2p)) the digits x0 < P0, t1 < P1, t2 < P2 of
// the column x0 + P0 t1 + P0 P1 t2, written back in place.
__attribute__((target("avx2"))) void MixedRadix(uint32_t* r0, uint32_t* r1, uint32_t* r2, uint64_t count) {
    constexpr uint64_t P0 = kPrimes[0], P1 = kPrimes[1], P2 = kPrimes[2];
    Lanes k1, k2;
    SetLanes(k1, kPrimes[1]);
    SetLanes(k2, kPrimes[2]);
    auto montgomery = [](uint64_t v, uint64_t p) {  // v * 2^32 mod p, a Montgomery factor
        return static_cast<int>(v % p * ((uint64_t{1} << 32) % p) % p);
    };
    const __m256i inv01 = _mm256_set1_epi32(montgomery(PowMod(P0 % P1, P1 - 2, P1), P1));
    const __m256i p0_mod2 = _mm256_set1_epi32(montgomery(P0 % P2, P2));
    const __m256i inv012 = _mm256_set1_epi32(montgomery(PowMod(P0 * P1 % P2, P2 - 2, P2), P2));
    const __m256i p0 = _mm256_set1_epi32(static_cast<int>(P0));
    for (uint64_t i = 0; i < count; i += 8) {
        const __m256i x0 = Below(Load(r0 + i), p0);
        const __m256i x1 = Below(Load(r1 + i), k1.p), x2 = Below(Load(r2 + i), k2.p);
        const __m256i d1 = _mm256_sub_epi32(_mm256_add_epi32(x1, k1.p), Below(x0, k1.p));
        const __m256i t1 = Below(MontMul(d1, inv01, k1), k1.p);
        // x0 + P0 t1 mod P2 (x0 < 3 P2)
        const __m256i x0_2 = Below(Below(x0, k2.two_p), k2.p);
        const __m256i low = Below(_mm256_add_epi32(x0_2, Below(MontMul(t1, p0_mod2, k2), k2.p)), k2.p);
        const __m256i t2 = Below(MontMul(_mm256_sub_epi32(_mm256_add_epi32(x2, k2.p), low), inv012, k2), k2.p);
        Store(r0 + i, x0);
        Store(r1 + i, t1);
        Store(r2 + i, t2);
    }
}

}  // namespace

bool PrimeTripleProduct(uint32_t* cw, const uint32_t* aw, uint64_t pa, const uint32_t* bw, uint64_t pb) {
    if (!kHasAvx2) return false;
    const uint64_t na = (pa + 1) / 2, nb = (pb + 1) / 2, columns = na + nb - 1, pc = pa + pb;
    uint64_t n = 64;
    while (n < columns) n *= 2;
    if (n > (uint64_t{1} << kPrimeLevels)) return false;
    // Residues of the first two primes, then the third's working arrays.
    std::unique_ptr<uint32_t[], decltype(&std::free)> scratch(
        static_cast<uint32_t*>(std::aligned_alloc(64, sizeof(uint32_t) * 5 * n)), &std::free);
    if (scratch == nullptr) return false;
    uint32_t* r0 = scratch.get();
    uint32_t* r1 = r0 + n;
    uint32_t* r2 = r1 + n;
    uint32_t* fb = r2 + n;
    uint32_t* tw = fb + n;
    const bool square = aw == bw && pa == pb;
    uint32_t* res[3] = {r0, r1, r2};
    for (int i = 0; i < 3; ++i) PrimeConvolution(res[i], fb, tw, n, kPrimes[i], aw, pa, bw, pb, square);
    MixedRadix(r0, r1, r2, n);
    constexpr uint64_t P0 = kPrimes[0], P01 = P0 * kPrimes[1];
    // Column k holds the words at 2k + 2 and 2k + 3; carries go left.
    constexpr uint64_t kLimb = uint64_t{kBase} * kBase;
    unsigned __int128 carry = 0;
    for (uint64_t c = columns; c-- > 0;) {
        const unsigned __int128 v = static_cast<unsigned __int128>(P01) * r2[c] + (r0[c] + P0 * r1[c]) + carry;
        // v / 10^8 by two 64-bit divisions: v is below 2^96.
        const auto high = static_cast<uint64_t>(v >> 32);
        const uint64_t q1 = high / kLimb, rest = ((high - q1 * kLimb) << 32) | static_cast<uint64_t>(v & 0xFFFFFFFFu);
        const uint64_t q2 = rest / kLimb;
        const auto limb = static_cast<uint32_t>(rest - q2 * kLimb);
        carry = (static_cast<unsigned __int128>(q1) << 32) + q2;
        if (2 * c + 2 < pc) cw[2 * c + 2] = limb / kBase;
        if (2 * c + 3 < pc) cw[2 * c + 3] = limb % kBase;
    }
    const auto top = static_cast<uint32_t>(carry);  // below 10^8: the product has pc words
    cw[0] = top / kBase;
    cw[1] = top % kBase;
    return true;
}
#else
bool PrimeTripleProduct(uint32_t*, const uint32_t*, uint64_t, const uint32_t*, uint64_t) { return false; }
#endif

}  // namespace zel::decimal
