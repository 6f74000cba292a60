// Decimal multiplication kernels: the exact product of two base-10000 word
// strings, a_i * b_j landing at position i + j + 1, so that the product of
// pa and pb words fills pa + pb words with a possible zero first word.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "decimal/decimal.hpp"

namespace zel::decimal {
namespace {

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
        const __m256d d =
            _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(v, 8), two52_bits)), two52_less_half);
        const __m256i h = _mm256_cvtepu32_epi64(_mm256_cvttpd_epi32(_mm256_mul_pd(d, inverse)));
        const __m256i sum = _mm256_add_epi64(_mm256_sub_epi64(v, _mm256_mul_epu32(h, limb_base)), FromNext(h, h_next));
        const __m256i g = _mm256_srli_epi64(_mm256_mul_epu32(sum, limb_magic), 57);  // at most 18
        const __m256i u = _mm256_add_epi64(_mm256_sub_epi64(sum, _mm256_mul_epu32(g, limb_base)), FromNext(g, g_next));
        h_next = h;
        g_next = g;
        over = _mm256_or_si256(over, _mm256_cmpgt_epi64(u, _mm256_set1_epi64x(kLimbBase - 1)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + k), u);
        const __m256i hi = _mm256_srli_epi64(_mm256_mul_epu32(u, word_magic), 45);
        const __m256i pair =
            _mm256_or_si256(hi, _mm256_slli_epi64(_mm256_sub_epi64(u, _mm256_mul_epu32(hi, word_base)), 32));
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
        if (2 * k + 1 < pc) std::memcpy(cw + 2 * k, &pair, sizeof pair);
        else if (2 * k < pc)  // the last column may hold one word past the product
            cw[2 * k] = static_cast<uint32_t>(pair);
    }
    const uint64_t pair = WordPair(static_cast<uint32_t>(carry));  // below 10^8: the product has pc words
    std::memcpy(cw, &pair, sizeof pair);
}

}  // namespace

bool LimbProduct(uint32_t* cw, const uint32_t* aw, uint64_t pa, const uint32_t* bw, uint64_t pb, bool wide) {
#if defined(__x86_64__)
    wide = wide && kHasAvx2;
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
        if (wide) done = ShortCarriesWide(cw, pc, acc, al, na, bp, nb, head);  // declining, it leaves its limbs in acc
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
    uint64_t carry = 0, mid = 0, high = 0;                     // parts of the columns after k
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

// dst[0..dn) += src[0..sn) (kAdd) or -= it, both big-endian and aligned at
// the right; words of src beyond dn are zero. Returns the carry or borrow
// out of dst[0].
template <bool kAdd>
uint32_t CombineAligned(uint32_t* dst, uint64_t dn, const uint32_t* src, uint64_t sn) {
    if (sn > dn) {
        src += sn - dn;
        sn = dn;
    }
    uint32_t carry = 0;
    uint64_t i = dn;
    auto step = [&](uint32_t w) {
        --i;
        const uint32_t v = kAdd ? dst[i] + w + carry : dst[i] - w - carry;  // a difference wraps below zero
        carry = v >= kBase;
        dst[i] = !carry ? v : kAdd ? v - kBase : v + kBase;
    };
    for (uint64_t k = sn; k-- > 0;) step(src[k]);
    while (carry != 0 && i > 0) step(0);
    return carry;
}

}  // namespace

uint32_t AddAligned(uint32_t* dst, uint64_t dn, const uint32_t* src, uint64_t sn) {
    return CombineAligned<true>(dst, dn, src, sn);
}

uint32_t SubAligned(uint32_t* dst, uint64_t dn, const uint32_t* src, uint64_t sn) {
    return CombineAligned<false>(dst, dn, src, sn);
}

namespace {

// Operands whose shorter side lies in the Karatsuba range: a long one is cut
// into pieces of the shorter's length, whose products are added in place.
bool ChunkedProduct(uint32_t* cw, const uint32_t* aw, uint64_t pa, const uint32_t* bw, uint64_t pb) {
    std::unique_ptr<uint32_t[], decltype(&std::free)> t(static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * 2 * pb)),
                                                        &std::free);
    if (t == nullptr) return false;
    std::fill(cw, cw + pa + pb, 0u);
    for (uint64_t s = 0; s < pa; s += pb) {
        const uint64_t len = std::min(pb, pa - s);
        if (!WordProduct(t.get(), aw + s, len, bw, pb)) return false;
        AddAligned(cw, s + len + pb, t.get(), len + pb);
    }
    return true;
}

// Karatsuba on a = A1 * 10000^m + A0, b = B1 * 10000^m + B0 with m = pa/2
// (pa >= pb > m): z2 = A1 * B1 and z0 = A0 * B0 are written side by side
// into c, then (A1 + A0)(B1 + B0) - z2 - z0 is added at word m from the right.
bool KaratsubaProduct(uint32_t* cw, const uint32_t* aw, uint64_t pa, const uint32_t* bw, uint64_t pb) {
    const uint64_t m = pa / 2, ha = pa - m, hb = pb - m;
    const uint64_t na = ha + 1, nb = std::max(hb, m) + 1, nt = na + nb;
    std::unique_ptr<uint32_t[], decltype(&std::free)> scratch(
        static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * (na + nb + nt))), &std::free);
    if (scratch == nullptr) return false;
    uint32_t* sa = scratch.get();
    uint32_t* sb = sa + na;
    uint32_t* t = sb + nb;
    if (!WordProduct(cw, aw, ha, bw, hb) || !WordProduct(cw + ha + hb, aw + ha, m, bw + hb, m)) return false;
    std::fill(sa, sa + na, 0u);
    std::memcpy(sa + 1, aw, sizeof(uint32_t) * ha);
    AddAligned(sa, na, aw + ha, m);
    std::fill(sb, sb + nb, 0u);
    std::memcpy(sb + nb - hb, bw, sizeof(uint32_t) * hb);
    AddAligned(sb, nb, bw + hb, m);
    if (!WordProduct(t, sa, na, sb, nb)) return false;
    SubAligned(t, nt, cw, ha + hb);
    SubAligned(t, nt, cw + ha + hb, 2 * m);
    AddAligned(cw, pa + pb - m, t, nt);
    return true;
}

// Whether the three-prime transform beats Karatsuba (or pieces of the
// shorter's length) on pa >= pb words. Measured on an AVX2 machine, in units
// of a product of 1,000 words a side: the transform of n coefficients (a
// power of two) takes about n / 1024, whatever part of it the product fills;
// Karatsuba about (pb / 1000)^1.585 a piece of pb words.
bool TransformPays(uint64_t pa, uint64_t pb) {
    const uint64_t columns = (pa + 1) / 2 + (pb + 1) / 2 - 1;
    const double n = static_cast<double>(std::bit_ceil(columns));
    const double pieces = static_cast<double>(pa) / static_cast<double>(pb);
    return n / 1024 < pieces * std::pow(static_cast<double>(pb) / 1000, 1.585);
}

}  // namespace

bool WordProduct(uint32_t* cw, const uint32_t* aw, uint64_t pa, const uint32_t* bw, uint64_t pb) {
    if (pa < pb) {
        std::swap(aw, bw);
        std::swap(pa, pb);
    }
    if (pb <= kKaratsubaWords) return LimbProduct(cw, aw, pa, bw, pb, true);
    if (pb >= kPrimeTripleWords && TransformPays(pa, pb) && PrimeTripleProduct(cw, aw, pa, bw, pb)) return true;
    if (pb >= kNttWords) return NttProduct(cw, aw, pa, bw, pb);
    if (2 * pb <= pa) return ChunkedProduct(cw, aw, pa, bw, pb);
    return KaratsubaProduct(cw, aw, pa, bw, pb);
}

// c = a * b for finite operands, exact. Operands that start with a word
// below 10000 give a product whose first two words are not both zero: then
// only one word can lead, and Settle's general scan is left for the rest.
void Product(VpNumber* c, const VpNumber* a, const VpNumber* b) {
    const uint64_t pa = a->Prec, pb = b->Prec, pc = pa + pb;
    uint32_t* w = c->frac;
    if (Tiny(pa, pb))  // without the larger kernels' scratch frame
        TinyProduct(w, a->frac, pa, b->frac, pb);
    else if (!WordProduct(w, a->frac, pa, b->frac, pb))
        ColumnProduct(w, a->frac, pa, b->frac, pb);  // no scratch to be had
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
        else std::memmove(w, w + 1, sizeof(uint32_t) * (last - 1));
    }
    c->Prec = static_cast<uint32_t>(last - lead);
    c->exponent = static_cast<int32_t>(exponent - lead);
}

}  // namespace zel::decimal
