// The decimal core shared by the record, arithmetic, square-root and text
// sources. Exponents are carried in 64 bits inside the core and checked
// against the word-exponent range only when a result is settled, so no shift
// can wrap.
#pragma once

#include <atomic>
#include <cstdint>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "frame/frame.hpp"
#include "zel/zel_decimal.h"

namespace zel::decimal {

inline constexpr uint32_t kBase = 10000;
inline constexpr int32_t kBaseFig = 4;
// 4 * exponent must fit a signed 32-bit integer.
inline constexpr int64_t kMaxExponent = 536870911;
inline constexpr int64_t kMinExponent = -536870912;
// Largest word count a record may hold: its byte size and 4 * MaxPrec stay
// within the signed 32-bit range.
inline constexpr uint64_t kMaxWords = (INT32_MAX - sizeof(VpNumber)) / 4 - 1;

#if defined(__x86_64__)
// The processor has the 256-bit integer vectors the wide kernels use.
inline const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

extern std::atomic<int32_t> VpCurrentRoundMode;
extern VpNumber* VpConstHalf;

// The one read of the rounding mode: each export takes it once and passes it
// down, so that one operation rounds by one mode throughout.
inline int32_t RoundMode() { return VpCurrentRoundMode.load(std::memory_order_relaxed); }

inline int SignOf(int code) { return code > 0 ? 1 : -1; }
inline bool IsFinite(const VpNumber* x) { return x->sign == 2 || x->sign == -2; }
inline bool IsZero(const VpNumber* x) { return x->sign == 1 || x->sign == -1; }
inline bool IsInfinite(const VpNumber* x) { return x->sign == 3 || x->sign == -3; }
inline bool IsNaN(const VpNumber* x) { return x->sign == 0; }
inline bool IsOne(const VpNumber* x) { return x->Prec == 1 && x->frac[0] == 1 && x->exponent == 1; }

// The one rule for a damaged record, the same for every export: a record is
// sound when its sizes agree with its allocation and it holds a value in
// normal form, that is a known sign code; a finite number with base-10000
// words, first and last non-zero, and its exponent in range; a zero, NaN or
// infinity with one word 0. Checked inline; long records scan their words
// four at a time.
bool SoundLongWords(const uint32_t* w, uint64_t n);
// The sizes and the sign code.
inline bool SoundShape(const VpNumber* x) {
    if (x == nullptr) return false;
    const uint32_t words = x->MaxPrec;
    // MaxPrec in 1..kMaxWords, and the allocation's MaxPrec + 1 words inside size.
    if (words - 1u >= kMaxWords || x->size < sizeof(VpNumber) + 4ull * (words + 1)) return false;
    // Prec in 1..MaxPrec, sign -3..3
    return x->Prec - 1u < words && static_cast<uint16_t>(x->sign + 3) <= 6;
}
// A finite number's end words and exponent (its words' range apart, which
// kernels that load the words anyway may check on the loaded lanes).
inline bool SoundEnds(const VpNumber* x) {
    return x->frac[0] != 0 && x->frac[x->Prec - 1] != 0 && x->exponent >= kMinExponent && x->exponent <= kMaxExponent;
}
inline bool Sound(const VpNumber* x) {
    if (!SoundShape(x)) return false;
    const uint32_t n = x->Prec;
    const uint32_t* w = x->frac;
    if (x->sign != 2 && x->sign != -2) return n == 1 && w[0] == 0;
    if (!SoundEnds(x)) return false;
    if (n > 8) return SoundLongWords(w, n);
#if defined(__x86_64__)
    if (n >= 4) {
        // Four words from each end cover up to eight; after flipping the top
        // bit one signed compare per half finds any word of 10000 or more.
        const __m128i flip = _mm_set1_epi32(INT32_MIN);
        const __m128i top = _mm_set1_epi32(static_cast<int32_t>((kBase - 1) ^ 0x80000000u));
        const __m128i lo = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)), flip);
        const __m128i hi = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + n - 4)), flip);
        return _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi32(lo, top), _mm_cmpgt_epi32(hi, top))) == 0;
    }
#endif
    bool over = false;
    for (uint32_t i = 0; i < n; ++i) over |= w[i] >= kBase;
    return !over;
}

// Turns x into a value without words: NaN (0), a zero (+-1) or an infinity (+-3).
void SetSpecial(VpNumber* x, int sign);

// The rounding decision of the mode table for first dropped digit d (may
// exceed 9) and the parity of the last kept digit.
bool RoundsUp(int32_t mode, int sign, uint64_t d, bool last_kept_odd);

// Brings x to normal form with its exponent given in 64 bits and applies the
// range rule: past the top the infinity of its sign (flag 1), past the bottom
// the zero of its sign (flag 4). Returns 0 for a zero, NaN or infinity, else 1.
int Settle(VpNumber* x, int64_t exponent);

// Adds one unit at frac[pos-1] with carry; true when the carry left frac[0],
// which then holds 1 with Prec 1 (the caller adds one to the exponent).
bool IncrementAt(VpNumber* x, uint32_t pos);

// Rounds a cut result whose kept words end at frac[pos-1] by the first digit
// of the dropped word (which may exceed 9999), then settles it at exponent.
void RoundAt(VpNumber* x, uint32_t pos, uint32_t last_kept, uint64_t dropped, int64_t exponent, int32_t mode);

// The operations of the record layer.
int VpShiftExponent(VpNumber* x, int64_t delta);
int VpNormalize(VpNumber* x);
void VpIncrementWord(VpNumber* x, uint32_t pos);
void VpRoundByNextWord(VpNumber* x, uint32_t pos, uint32_t last_kept, uint64_t dropped, int32_t mode);
bool VpRoundDigitTest(int sign, char d, char last, int32_t mode);
void MidRound(VpNumber* x, int32_t mode, int64_t nf);
void LeftRound(VpNumber* x, int32_t mode, int64_t n);
int64_t DecimalExponent(const VpNumber* x);
int LeadingZeroDigits(uint32_t word);

// The arithmetic layer (operands already checked, results distinct from them).
bool VpSpecialOperands(VpNumber* c, const VpNumber* a, const VpNumber* b, char operation);
void VpCopySigned(VpNumber* c, const VpNumber* x, int factor, int32_t mode);
// c = |L| + |S| (add) or |L| - |S| with the given sign (+-1), |L| >= |S|,
// cut to c's words and rounded; the short one serves frames of at most eight
// words with nothing dropped and declines (c untouched) otherwise.
void SumOrDifference(VpNumber* c, const VpNumber* L, const VpNumber* S, bool add, int sign, int32_t mode);
bool ShortSumOrDifference(VpNumber* c, const VpNumber* L, const VpNumber* S, bool add, int sign);
#if defined(__x86_64__)
// c = a + op * b (op +-1) for sound finite operands of at most eight words
// whose frame fits c without dropping a word, on processors with 256-bit
// integer vectors; checks the records itself and declines (c untouched) on
// anything else, damaged records included. c may be a or b.
bool ShortAddSub(VpNumber* c, const VpNumber* a, const VpNumber* b, int32_t op);
#endif
int32_t AddSub(VpNumber* c, const VpNumber* a, const VpNumber* b, int32_t op, int32_t n, int32_t mode);
int32_t Mult(VpNumber* c, const VpNumber* a, const VpNumber* b, int32_t n, int32_t mode);
int32_t Divd(VpNumber* c, VpNumber* r, const VpNumber* a, const VpNumber* b, int32_t n, int32_t mode);
// c = a / b as Divd gives it with n = 0; r is scratch and holds no value
// after (long quotients whose last word the estimate settles skip the
// remainder).
void Quotient(VpNumber* c, VpNumber* r, const VpNumber* a, const VpNumber* b, int32_t mode);

// c = a * b for finite operands, exact (c's sign already set, MaxPrec(c) >=
// Prec(a) + Prec(b)).
void Product(VpNumber* c, const VpNumber* a, const VpNumber* b);
// c = a / b truncated and r = a - c * b for finite a and b, b not of
// magnitude one, MaxPrec(r) > Prec(a): ShortQuotient where it serves, else
// FrameDivision, which works in r's words as the remainder frame.
void LongDivision(VpNumber* c, VpNumber* r, const VpNumber* a, const VpNumber* b);
void FrameDivision(VpNumber* c, VpNumber* r, const VpNumber* a, const VpNumber* b);
// The same for quotients and divisors of at most 32 words, straight between
// the records (a, b, c, r sound; c or r may be an operand). Declines, leaving
// all untouched, past those sizes, when the divisor would not fit the
// remainder at every quotient position, or when the estimates were too far
// off.
bool ShortQuotient(VpNumber* c, VpNumber* r, const VpNumber* a, const VpNumber* b);

// Quotient kernels for a remainder frame rw (the dividend from rw[1], mr
// words) that holds the divisor at every quotient position (mr >= mc + pb):
// cw gets the quotient truncated after cw[mc-1], rw the remainder. The first
// may decline (scratch or size) and then leaves both untouched.
bool TruncatedQuotient(uint32_t* cw, uint64_t mc, uint32_t* rw, uint64_t mr, const uint32_t* bw, uint64_t pb);
// The same by a Newton reciprocal and products (declines, leaving both
// untouched, when its estimate is off by more than a few units or memory
// runs out); LongDivision takes it when quotient and divisor both have at
// least kNewtonWords words and the quotient at most three times the divisor's:
// from about 200 words a side (800 digits) it beat the truncated quotient in
// a kernel loop, 2.3 times at 2,000 words.
bool NewtonQuotient(uint32_t* cw, uint64_t mc, uint32_t* rw, uint64_t mr, const uint32_t* bw, uint64_t pb);
inline constexpr uint64_t kNewtonWords = 200;
// The quotient alone, from the same estimate carried two words further:
// false (cw untouched) when those words leave its last word in doubt. Reads
// rw[0..mc+pb-1) only.
bool NewtonQuotientOnly(uint32_t* cw, uint64_t mc, const uint32_t* rw, const uint32_t* bw, uint64_t pb);
void DigitByDigitQuotient(uint32_t* cw, uint64_t mc, uint32_t* rw, uint64_t mr, const uint32_t* bw, uint64_t pb);

// The exact product of word strings aw (pa words) and bw (pb words) into
// cw[0..pa+pb-1], a_i * b_j landing at i + j + 1. LimbProduct sums limb
// columns in 64 bits with the carries deferred (wide: the vector kernels where
// the processor has them) and may decline (scratch or size); ColumnProduct
// needs no scratch.
//
// WordProduct chooses by the shorter operand's words: the limb columns up to
// kKaratsubaWords, Karatsuba (or pieces of the shorter's length when the
// other is more than twice as long) up to kPrimeTripleWords, above that the
// three-prime transform where it pays (the single-prime one from kNttWords
// where that declines).
// The thresholds are the crossings measured on an AVX2 machine (products of
// equal lengths, bench_decimal and a kernel loop): Karatsuba over the limb
// columns wins from about 700 words a side (2,800 digits), the three-prime
// transform over Karatsuba from 1,000 to 2,000 words, as far as the
// transform's power-of-two length fills (a cost estimate decides); without the vector lanes
// the single-prime transform takes over from about 16,000 to 24,000 words,
// varying with the transform's power-of-two length.
inline constexpr uint64_t kKaratsubaWords = 640;
inline constexpr uint64_t kPrimeTripleWords = 1000;
inline constexpr uint64_t kNttWords = 20000;
// dst[0..dn) += or -= src[0..sn), big-endian words aligned at the right
// (src's words beyond dn zero); the carry or borrow out of dst[0].
uint32_t AddAligned(uint32_t* dst, uint64_t dn, const uint32_t* src, uint64_t sn);
uint32_t SubAligned(uint32_t* dst, uint64_t dn, const uint32_t* src, uint64_t sn);
bool WordProduct(uint32_t* cw, const uint32_t* aw, uint64_t pa, const uint32_t* bw, uint64_t pb);
bool NttProduct(uint32_t* cw, const uint32_t* aw, uint64_t pa, const uint32_t* bw, uint64_t pb);
// The same by three word-sized primes in vector lanes, two words a
// coefficient; declines (processor without 256-bit integer vectors, past
// 2^24 words in all, no scratch).
bool PrimeTripleProduct(uint32_t* cw, const uint32_t* aw, uint64_t pa, const uint32_t* bw, uint64_t pb);
bool LimbProduct(uint32_t* cw, const uint32_t* aw, uint64_t pa, const uint32_t* bw, uint64_t pb, bool wide);
void ColumnProduct(uint32_t* cw, const uint32_t* aw, uint64_t pa, const uint32_t* bw, uint64_t pb);

void VpFromDouble(VpNumber* y, double v, int32_t mode);

}  // namespace zel::decimal
