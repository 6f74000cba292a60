// The decimal record: allocation on the C heap, normal form, the exponent
// range, the seven rounding modes and the small queries.
//
// Record (offsets fixed in zel_decimal.h):
//   0 tag (8) | 4 reserved | 8 size in bytes | 12 MaxPrec | 16 Prec
//   20 exponent (words) | 24 sign (16 bits) | 26 flag (16 bits) | 28 frac[]
// An allocation holds MaxPrec + 1 words; the last one is never part of a value.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "decimal/decimal.hpp"

namespace zel::decimal {

// Starts at mode 3, which RoundsUp treats as rounding up when the first dropped digit is 5 or
// more; relaxed ordering is enough because only the single value is read and swapped.
std::atomic<int32_t> VpCurrentRoundMode{3};
VpNumber* VpConstHalf = nullptr;

namespace {

constexpr uint32_t kPow10[] = {1, 10, 100, 1000, 10000};

int32_t Saturate32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Counts zero digits at the low end of one four-digit word, capped at 3: 1200 gives 2, and a zero
// word also gives 3.
int TrailingZeroDigits(uint32_t word) {
    int n = 0;
    while (n < 3 && word % kPow10[n + 1] == 0) ++n;
    return n;
}

}  // namespace

namespace {

#if defined(__x86_64__)
// The largest word, eight lanes at a time in four accumulators.
__attribute__((target("avx2"))) bool WordsBelowBaseWide(const uint32_t* w, uint64_t n) {
    // The accumulators start at zero, so when fewer than eight words are passed the vector part
    // checks nothing and the tail loop does all the work.
    __m256i m0 = _mm256_setzero_si256(), m1 = m0, m2 = m0, m3 = m0;
    uint64_t i = 0;
    for (; i + 32 <= n; i += 32) {
        m0 = _mm256_max_epu32(m0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i)));
        m1 = _mm256_max_epu32(m1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i + 8)));
        m2 = _mm256_max_epu32(m2, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i + 16)));
        m3 = _mm256_max_epu32(m3, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i + 24)));
    }
    for (; i + 8 <= n; i += 8) m0 = _mm256_max_epu32(m0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i)));
    const __m256i m = _mm256_max_epu32(_mm256_max_epu32(m0, m1), _mm256_max_epu32(m2, m3));
    const __m256i limit = _mm256_set1_epi32(kBase - 1);  // a lane is fine when max(m, 9999) is 9999
    // The compare yields a 32-bit mask that is -1 only when all eight lanes equal 9999, that is,
    // when every word seen so far is below kBase.
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(m, limit), limit)) != -1) return false;
    for (; i < n; ++i)
        if (w[i] >= kBase) return false;
    return true;
}

#endif

}  // namespace

bool SoundLongWords(const uint32_t* w, uint64_t n) {
    uint64_t i = 0;
#if defined(__x86_64__)
    // With AVX2, the wide routine checks every word, including its own tail.
    if (kHasAvx2) return WordsBelowBaseWide(w, n);
    // Words read as signed after flipping the top bit, so one signed compare
    // finds any word of 10000 or more.
    const __m128i flip = _mm_set1_epi32(INT32_MIN);
    // 9999 with its top bit flipped, so a flipped word compares greater exactly when the unsigned
    // word exceeds 9999.
    const __m128i top = _mm_set1_epi32(static_cast<int32_t>((kBase - 1) ^ 0x80000000u));
    __m128i over = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i)), flip);
        over = _mm_or_si128(over, _mm_cmpgt_epi32(v, top));
    }
    if (_mm_movemask_epi8(over) != 0) return false;
#endif
    // Checks the words left after the groups of four, or every word when no vector path is built.
    for (; i < n; ++i)
        if (w[i] >= kBase) return false;
    return true;
}

// Leaves a single zero word and keeps the exponent; the shown code uses sign 0 for NaN, ±1 for
// zero, ±2 for finite values and ±3 for infinity.
void SetSpecial(VpNumber* x, int sign) {
    x->sign = static_cast<int16_t>(sign);
    x->Prec = 1;
    x->frac[0] = 0;
}

// d is the first dropped digit, 0 to 9. Mode 1 rounds away from zero, 2 truncates, 3 rounds half
// up, 4 half down, 5 toward plus infinity, 6 toward minus infinity, and 7 half to even; unknown
// modes truncate.
bool RoundsUp(int32_t mode, int sign, uint64_t d, bool last_kept_odd) {
    switch (mode) {
        case 1: return d != 0;
        case 2: return false;
        case 3: return d >= 5;
        case 4: return d >= 6;
        case 5: return d != 0 && sign > 0;
        case 6: return d != 0 && sign < 0;
        case 7: return d >= 6 || (d == 5 && last_kept_odd);
        default: return false;
    }
}

// The range rule: past the top x becomes the infinity of its sign (flag 1),
// past the bottom the zero of its sign (flag 4); returns that flag, else 0.
int OutOfRange(VpNumber* x, int64_t exponent) {
    // ±1 from the sign, used directly as the zero's sign and tripled for the infinity's.
    const int zero = x->sign > 0 ? 1 : -1;
    if (exponent > kMaxExponent) {
        SetSpecial(x, 3 * zero);
        x->flag = VP_FLAG_OVERFLOW;
        return VP_FLAG_OVERFLOW;
    }
    if (exponent < kMinExponent) {
        SetSpecial(x, zero);
        x->flag = VP_FLAG_UNDERFLOW;
        return VP_FLAG_UNDERFLOW;
    }
    return 0;
}

// Brings x to normal form: no zero words at either end, exponent in range. It returns 1 only when
// x stays finite and nonzero. Example: frac {0,0,12,0}, Prec 4, exponent 5 becomes frac {12}, Prec
// 1, exponent 3.
int Settle(VpNumber* x, int64_t exponent) {
    if (!IsFinite(x)) {
        SetSpecial(x, x->sign);
        return 0;
    }
    const int zero = x->sign > 0 ? 1 : -1;
    uint32_t last = x->Prec;
    while (last > 0 && x->frac[last - 1] == 0) --last;
    if (last == 0) {
        SetSpecial(x, zero);
        return 0;
    }
    uint32_t lead = 0;
    while (x->frac[lead] == 0) ++lead;
    exponent -= lead;
    // The range is checked before any words move, so an overflow or underflow just replaces x.
    if (OutOfRange(x, exponent) != 0) return 0;
    if (lead > 0) {
        if (last - lead <= 32) {  // short ones without the library call
            for (uint32_t i = lead; i < last; ++i) x->frac[i - lead] = x->frac[i];
        } else {
            std::memmove(x->frac, x->frac + lead, sizeof(uint32_t) * (last - lead));
        }
    }
    x->Prec = last - lead;
    x->exponent = static_cast<int32_t>(exponent);
    return 1;
}

// Adds one unit to word pos-1 and carries left. If the carry runs out of word 0, every kept word
// was 9999, so x becomes the single word 1 and the caller adds one to the exponent: {9999,9999} at
// pos 2 gives {1} and true.
bool IncrementAt(VpNumber* x, uint32_t pos) {
    while (pos > 0) {
        --pos;
        if (++x->frac[pos] < kBase) return false;
        x->frac[pos] = 0;
    }
    x->frac[0] = 1;
    x->Prec = 1;
    return true;
}

int VpShiftExponent(VpNumber* x, int64_t delta) {
    const int64_t n = static_cast<int64_t>(x->exponent) + delta;
    const int flag = OutOfRange(x, n);
    if (flag == 0) x->exponent = static_cast<int32_t>(n);
    // Returns 4 when the shift underflowed and 1 in every other case, including overflow.
    return flag == VP_FLAG_UNDERFLOW ? 4 : 1;
}

int VpNormalize(VpNumber* x) { return Settle(x, x->exponent); }

void VpIncrementWord(VpNumber* x, uint32_t pos) {
    // A position of 0 means one past the last word, so the last word is incremented.
    if (pos == 0) pos = x->Prec;
    const bool carried = IncrementAt(x, pos);
    Settle(x, static_cast<int64_t>(x->exponent) + carried);
}

void RoundAt(VpNumber* x, uint32_t pos, uint32_t last_kept, uint64_t dropped, int64_t exponent, int32_t mode) {
    // dropped is the whole next word, so dropped / 1000 is its first digit: 5123 gives 5. A zero
    // word never rounds.
    const bool up = dropped != 0 && RoundsUp(mode, x->sign, dropped / 1000, last_kept & 1);
    const bool carried = up && IncrementAt(x, pos);
    Settle(x, exponent + carried);
}

void VpRoundByNextWord(VpNumber* x, uint32_t pos, uint32_t last_kept, uint64_t dropped, int32_t mode) {
    RoundAt(x, pos, last_kept, dropped, x->exponent, mode);
}

bool VpRoundDigitTest(int sign, char d, char last, int32_t mode) {
    return RoundsUp(mode, sign, static_cast<uint64_t>(d - '0'), (last - '0') & 1);
}

// The count of zero digits in front of a four-digit word; a zero word gives 3.
int LeadingZeroDigits(uint32_t word) { return word >= 1000 ? 0 : word >= 100 ? 1 : word >= 10 ? 2 : 3; }

int64_t DecimalExponent(const VpNumber* x) {
    if (x->frac[0] == 0) return 0;
    // The value is 0.frac times 10000^exponent. With frac[0] = 12 and exponent 2, this gives 8 - 2
    // = 6, since the value is 0.12e6.
    return 4 * static_cast<int64_t>(x->exponent) - LeadingZeroDigits(x->frac[0]);
}

void MidRound(VpNumber* x, int32_t mode, int64_t nf) {
    if (!IsFinite(x)) return;
    const int zero = x->sign > 0 ? 1 : -1;
    // k is the rounding position in digits from the start of frac. nf counts digits kept after the
    // decimal point.
    int64_t k = nf + 4 * static_cast<int64_t>(x->exponent);
    int64_t s = 0;
    if (k < 0) {
        // When the position lies left of the whole number, every mode except 5 and 6 gives the
        // zero of x's sign.
        if (mode != 5 && mode != 6) {
            SetSpecial(x, zero);
            return;
        }
        s = -k;  // the rounding position lies left of the number
        k = 0;
    }
    const uint64_t w = static_cast<uint64_t>(k) / 4;
    const int a = static_cast<int>(k % 4);
    // The position is at or past the last word, so no digits are dropped.
    if (w >= x->Prec) return;
    // t holds the a kept digits of word w followed by the first dropped digit. For 123.456 (frac
    // {123,4560}, exponent 1) with nf 1: k is 5, w is 1, a is 1, and t is 45, so v is 4 and d is
    // 5. Mode 3 then stores 5000, giving 123.5.
    const uint32_t t = x->frac[w] / kPow10[3 - a];
    uint32_t v = t / 10;
    const uint32_t d = t % 10;
    std::fill(x->frac + w + 1, x->frac + x->Prec, 0u);
    // The parity of the last kept digit. It comes from the previous word when a is 0, and counts
    // as even when nothing is kept.
    const bool odd = a > 0 ? (v & 1) : w > 0 ? (x->frac[w - 1] & 1) : false;
    if (RoundsUp(mode, x->sign, d, odd)) ++v;
    // Puts the kept digits back in place; v reaches 10000 only when all of them were 9 and
    // rounding went up.
    v *= kPow10[4 - a];
    const int64_t e = x->exponent;
    if (v < kBase) {
        x->frac[w] = v;
        Settle(x, e);
    } else if (w > 0) {
        x->frac[w] = 0;
        const bool carried = IncrementAt(x, static_cast<uint32_t>(w));
        Settle(x, e + carried);
    } else {
        // All kept digits of word 0 rounded over, so the result is one unit one word higher.
        x->frac[0] = 1;
        x->Prec = 1;
        Settle(x, e + 1);
    }
    if (s > 0 && IsFinite(x)) {
        // One unit just left of the old first word: move it s digits further left.
        int64_t shifted = x->exponent + s / 4;
        // Each leftover digit multiplies by 10, and reaching 10000 becomes 1 in the next word up.
        // For s = 6, the exponent gains 1 and the word goes 1, 10, 100.
        for (int64_t i = 0; i < s % 4; ++i) {
            x->frac[0] *= 10;
            if (x->frac[0] >= kBase) {
                x->frac[0] /= kBase;
                ++shifted;
            }
        }
        Settle(x, shifted);
    }
}

void LeftRound(VpNumber* x, int32_t mode, int64_t n) {
    if (!IsFinite(x)) return;
    // n counts significant digits, converted to digits after the point. For 123.456,
    // DecimalExponent is 3, so n = 4 gives nf 1 and yields 123.5.
    MidRound(x, mode, n - DecimalExponent(x));
}

}  // namespace zel::decimal

using namespace zel::decimal;

// Makes the constant one half for the square root; called once at load.
void VpInitConstants() {
    // Later calls keep the existing constant.
    if (VpConstHalf != nullptr) return;
    VpNumber* half = VpAllocReal(1);
    if (half == nullptr) return;
    // 0.5000 times 10000^0 is one half; sign 2 marks it positive and finite.
    half->frac[0] = 5000;
    half->exponent = 0;
    half->sign = 2;
    VpConstHalf = half;
}

extern "C" {

ZEL_API VpNumber* VpAllocReal(uint64_t digits) {
    // One word per four digits, rounded up, plus one. For example, 10 digits give 4 words.
    const uint64_t words = digits / 4 + (digits % 4 != 0) + 1;
    if (words > kMaxWords) return nullptr;
    // Adds one more word beyond MaxPrec, the word that is never part of a value.
    const uint64_t bytes = sizeof(VpNumber) + 4 * (words + 1);
    // calloc zero-fills, so with sign 1 and Prec 1 a new record is positive zero.
    auto* x = static_cast<VpNumber*>(std::calloc(1, bytes));
    if (x == nullptr) return nullptr;
    x->tag = 8;
    x->size = static_cast<uint32_t>(bytes);
    x->MaxPrec = static_cast<uint32_t>(words);
    x->Prec = 1;
    x->sign = 1;
    return x;
}

ZEL_API void VpFreeReal(VpNumber* x) { std::free(x); }

ZEL_API VpNumber* VpClone(const VpNumber* x) {
    if (!Sound(x)) return nullptr;
    // Sized from MaxPrec; the copy below takes no more than the new allocation holds.
    const uint64_t bytes = sizeof(VpNumber) + 4ull * (x->MaxPrec + 1);
    auto* y = static_cast<VpNumber*>(std::calloc(1, bytes));
    if (y == nullptr) return nullptr;
    std::memcpy(y, x, std::min<uint64_t>(x->size, bytes));
    return y;
}

ZEL_API int32_t VpBase(void) { return static_cast<int32_t>(kBase); }

ZEL_API int32_t VpBaseFig(void) { return kBaseFig; }

ZEL_API int32_t VpDigits(const VpNumber* x) {
    if (!Sound(x) || x->frac[0] == 0) return 0;
    // For frac {12, 3400}, this gives 8 - 2 - 2 = 4 significant digits.
    return Saturate32(4 * static_cast<int64_t>(x->Prec) - LeadingZeroDigits(x->frac[0]) -
                      TrailingZeroDigits(x->frac[x->Prec - 1]));
}

ZEL_API int32_t VpPrec(const VpNumber* x) {
    if (!Sound(x) || x->frac[0] == 0) return 0;
    return Saturate32(4 * (static_cast<int64_t>(x->Prec) - 1) + 4 - LeadingZeroDigits(x->frac[0]) -
                      TrailingZeroDigits(x->frac[x->Prec - 1]));
}

ZEL_API int32_t VpExponent(const VpNumber* x) { return Sound(x) ? Saturate32(DecimalExponent(x)) : 0; }

ZEL_API int32_t VpMaxPrec(const VpNumber* x) { return Sound(x) ? Saturate32(4 * static_cast<int64_t>(x->MaxPrec)) : 0; }

ZEL_API int32_t VpGetSign(const VpNumber* x) { return Sound(x) ? x->sign : 0; }

ZEL_API int32_t VpNegate(VpNumber* x) {
    if (!Sound(x)) return 0;
    x->sign = static_cast<int16_t>(-x->sign);
    // The sign is returned as an unsigned 16-bit value, so -2 comes back as 65534.
    return static_cast<uint16_t>(x->sign);
}

ZEL_API int32_t VpValueType(VpNumber* x, int32_t op) {
    if (!Sound(x)) return 0;
    // A positive op forces a positive sign, a negative op a negative one, and 0 leaves it; sign 0
    // is unchanged either way.
    if ((op > 0 && x->sign < 0) || (op < 0 && x->sign > 0)) x->sign = static_cast<int16_t>(-x->sign);
    return x->sign;
}

ZEL_API int32_t VpGetRoundMode(void) { return RoundMode(); }

ZEL_API int32_t VpSetRoundMode(int32_t mode) {
    if (mode < 1 || mode > 7) return -1;
    // Returns the previous mode; out-of-range modes change nothing.
    return VpCurrentRoundMode.exchange(mode, std::memory_order_relaxed);
}

ZEL_API void VpMidRound(VpNumber* x, int32_t mode, int32_t nf) {
    // Malformed records are left untouched.
    if (Sound(x)) MidRound(x, mode, nf);
}

ZEL_API void VpLeftRound(VpNumber* x, int32_t mode, int32_t n) {
    if (Sound(x)) LeftRound(x, mode, n);
}

}  // extern "C"
