/* libzel: variable-precision decimal numbers in base-10000 words.
 *
 * A VpNumber lives on the C heap: VpAllocReal or VpClone make one, VpFreeReal
 * releases it. Operations write into a result record the caller supplies and
 * never reallocate it. Value of a finite number:
 *   sign * 0.frac[0] frac[1] ... frac[Prec-1] (base 10000) * 10000^exponent
 * with frac[0] != 0 and frac[Prec-1] != 0; zeros, NaN and infinities have
 * Prec 1 and frac[0] 0.
 *
 * Sign codes: 0 NaN, +1/-1 plus/minus zero, +2/-2 finite, +3/-3 infinities.
 * Other answers: -9 square root did not converge (or could not get its
 * working records), -99 a result record too small, -999 malformed text.
 * Rounding modes: 1 up, 2 down, 3 half up (at load), 4 half down, 5 ceiling,
 * 6 floor, 7 half even; each decision looks at the first dropped digit only.
 */
#ifndef ZEL_DECIMAL_H
#define ZEL_DECIMAL_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

enum {
    VP_SIGN_NAN = 0,
    VP_SIGN_POSITIVE_ZERO = 1,
    VP_SIGN_NEGATIVE_ZERO = -1,
    VP_SIGN_POSITIVE_FINITE = 2,
    VP_SIGN_NEGATIVE_FINITE = -2,
    VP_SIGN_POSITIVE_INFINITE = 3,
    VP_SIGN_NEGATIVE_INFINITE = -3,
    VP_E_NO_CONVERGENCE = -9,
    VP_E_RECORD_TOO_SMALL = -99,
    VP_E_MALFORMED = -999
};

/* flag: set once and never cleared. */
enum { VP_FLAG_OVERFLOW = 1, VP_FLAG_UNDERFLOW = 4 };

typedef struct VpNumber {
    uint32_t tag;     /* 8 */
    int32_t reserved; /* zero */
    uint32_t size;    /* bytes of the whole allocation */
    uint32_t MaxPrec; /* words allocated */
    uint32_t Prec;    /* words in use, 1..MaxPrec */
    int32_t exponent; /* power of 10000 */
    int16_t sign;     /* sign code */
    uint16_t flag;    /* VP_FLAG_OVERFLOW / VP_FLAG_UNDERFLOW */
    uint32_t frac[];  /* MaxPrec base-10000 words, most significant first */
} VpNumber;

ZEL_LAYOUT_CHECK(offsetof(VpNumber, tag) == 0);
ZEL_LAYOUT_CHECK(offsetof(VpNumber, reserved) == 4);
ZEL_LAYOUT_CHECK(offsetof(VpNumber, size) == 8);
ZEL_LAYOUT_CHECK(offsetof(VpNumber, MaxPrec) == 12);
ZEL_LAYOUT_CHECK(offsetof(VpNumber, Prec) == 16);
ZEL_LAYOUT_CHECK(offsetof(VpNumber, exponent) == 20);
ZEL_LAYOUT_CHECK(offsetof(VpNumber, sign) == 24);
ZEL_LAYOUT_CHECK(offsetof(VpNumber, flag) == 26);
ZEL_LAYOUT_CHECK(offsetof(VpNumber, frac) == 28);
ZEL_LAYOUT_CHECK(sizeof(VpNumber) == 28);

/* Result of VpVtoD: number = mantissa * 10^exponent, 0.1 <= |mantissa| < 1
 * for finite numbers; leading_zeros are those of the first word (0..3). */
typedef struct VpDoubleParts {
    double mantissa;
    int32_t exponent;
    int32_t leading_zeros;
} VpDoubleParts;

ZEL_LAYOUT_CHECK(offsetof(VpDoubleParts, exponent) == 8);
ZEL_LAYOUT_CHECK(offsetof(VpDoubleParts, leading_zeros) == 12);
ZEL_LAYOUT_CHECK(sizeof(VpDoubleParts) == 16);

/* A record is damaged unless its size covers MaxPrec + 1 words, Prec is 1 to
 * MaxPrec, the sign code is -3 to 3 and its value is in the normal form
 * above, with every used word 0 to 9999 and a finite number's exponent within
 * -536870912 to 536870911. Every export judges records by this one rule and
 * writes nothing into a damaged one, result records included.
 * Records and queries. A null or damaged record gives 0 (null for VpClone). */
ZEL_API VpNumber* VpAllocReal(uint64_t digits);
ZEL_API void VpFreeReal(VpNumber* x);
ZEL_API VpNumber* VpClone(const VpNumber* x);
ZEL_API int32_t VpBase(void);
ZEL_API int32_t VpBaseFig(void);
ZEL_API int32_t VpDigits(const VpNumber* x);
ZEL_API int32_t VpPrec(const VpNumber* x);
ZEL_API int32_t VpExponent(const VpNumber* x);
ZEL_API int32_t VpMaxPrec(const VpNumber* x);
ZEL_API int32_t VpGetSign(const VpNumber* x);
ZEL_API int32_t VpNegate(VpNumber* x);
ZEL_API int32_t VpValueType(VpNumber* x, int32_t op);
ZEL_API int32_t VpGetRoundMode(void);
ZEL_API int32_t VpSetRoundMode(int32_t mode);
ZEL_API void VpMidRound(VpNumber* x, int32_t mode, int32_t nf);
ZEL_API void VpLeftRound(VpNumber* x, int32_t mode, int32_t n);

/* Arithmetic: results go into c (and r), which may also be an operand.
 * n > 0 rounds a finite result to n significant digits. */
ZEL_API int32_t VpAddSub(VpNumber* c, const VpNumber* a, const VpNumber* b, int32_t op, int32_t n);
ZEL_API int32_t VpMult(VpNumber* c, const VpNumber* a, const VpNumber* b, int32_t n);
ZEL_API int32_t VpDivd(VpNumber* c, VpNumber* r, const VpNumber* a, const VpNumber* b, int32_t n);
ZEL_API int32_t VpComp(const VpNumber* a, const VpNumber* b);

ZEL_API int32_t VpSqrt(VpNumber* y, const VpNumber* x, int32_t n);
ZEL_API VpDoubleParts VpVtoD(const VpNumber* x);

/* Text. VpFromString never writes into text; null or malformed text, or a
 * damaged x, gives -999 and leaves x as it was. VpToString with out null
 * returns the buffer size the text needs (14 for a null record); otherwise
 * writes the text and returns 0 (a null or damaged record is written as
 * "NaN"). descriptor: [0] '+' for a '+' sign, [1] 'F' fixed form, [2] group
 * separator, [3..] group size; it is read no further than its NUL. */
ZEL_API int32_t VpFromString(VpNumber* x, const char* text);
ZEL_API uint64_t VpToString(const VpNumber* x, const char* descriptor, char* out);

ZEL_EXTERN_C_END

#endif
