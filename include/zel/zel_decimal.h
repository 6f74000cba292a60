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
 *
 * Precision is counted in two units: decimal digits at the exports
 * (VpAllocReal, VpDigits, VpPrec, VpMaxPrec and every n below) and
 * base-10000 words in the record (MaxPrec, Prec; 4 digits a word). Results
 * are cut to the words of the result record, so its size sets the precision
 * of a computation. The rounding mode is process-wide (last writer wins); a
 * record must not be used by two threads at once.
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

/* A new record of +0 with room for at least `digits` digits: MaxPrec =
 * ceil(digits / 4) + 1 words, so VpMaxPrec answers at least digits + 4.
 * The caller owns it until VpFreeReal; null when memory runs out. */
ZEL_API VpNumber* VpAllocReal(uint64_t digits);
/* Releases a record; null is ignored. */
ZEL_API void VpFreeReal(VpNumber* x);
/* A new record with x's capacity and value, owned by the caller. */
ZEL_API VpNumber* VpClone(const VpNumber* x);
/* 10000 and 4: the base of a word and its decimal digits. */
ZEL_API int32_t VpBase(void);
ZEL_API int32_t VpBaseFig(void);
/* Significant decimal digits of the value (1.50 has 2); VpPrec gives the
 * same on every record in normal form, 0 for zero, NaN and infinities. */
ZEL_API int32_t VpDigits(const VpNumber* x);
ZEL_API int32_t VpPrec(const VpNumber* x);
/* e of 0.d1d2... x 10^e: 1 gives 1, 0.5 gives 0, 0.00012 gives -3; 0 for
 * zero, NaN and infinities. */
ZEL_API int32_t VpExponent(const VpNumber* x);
/* Digit capacity, 4 x MaxPrec. */
ZEL_API int32_t VpMaxPrec(const VpNumber* x);
/* The sign code. */
ZEL_API int32_t VpGetSign(const VpNumber* x);
/* Negates the sign code of any kind (+0 and -0, the infinities swap; NaN
 * stays 0) and returns the new code as an unsigned 16-bit value (-2 comes
 * back as 65534). */
ZEL_API int32_t VpNegate(VpNumber* x);
/* op 0: the sign code; op > 0 makes x non-negative, op < 0 non-positive (in
 * place) and returns the new code. */
ZEL_API int32_t VpValueType(VpNumber* x, int32_t op);
/* The process-wide mode; VpSetRoundMode stores 1..7 and returns the previous
 * mode, or -1 for any other value, changing nothing. */
ZEL_API int32_t VpGetRoundMode(void);
ZEL_API int32_t VpSetRoundMode(int32_t mode);
/* Round x in place by `mode` (not the process-wide one): VpMidRound to nf
 * digits after the decimal point, VpLeftRound to n significant digits. A
 * mode outside 1..7 never rounds up. */
ZEL_API void VpMidRound(VpNumber* x, int32_t mode, int32_t nf);
ZEL_API void VpLeftRound(VpNumber* x, int32_t mode, int32_t n);

/* Arithmetic: results go into c (and r), which may also be an operand; each
 * returns the result's sign code. n > 0 rounds a finite result to n
 * significant digits in the process-wide mode. Overflow gives an infinity,
 * underflow a zero, both marked in `flag`. */
/* c = a + b (op +1) or a - b (op -1), cut to c's words with rounding. */
ZEL_API int32_t VpAddSub(VpNumber* c, const VpNumber* a, const VpNumber* b, int32_t op, int32_t n);
/* c = a x b, exact: -99 with c untouched when c has fewer words than a and b
 * together (MaxPrec(c) < Prec(a) + Prec(b)). An operand of magnitude one is
 * no product: the other is copied with the sign, cut to c's words with
 * rounding, and the -99 test does not apply. */
ZEL_API int32_t VpMult(VpNumber* c, const VpNumber* a, const VpNumber* b, int32_t n);
/* c = a / b cut (not rounded) to c's words, r = a - c b. r must have more
 * words than a uses (MaxPrec(r) > Prec(a)), else -99 with nothing written;
 * c and r the same record answers 0, nothing written. A divisor of
 * magnitude one copies a into c with the sign, cut to c's words with
 * rounding, and leaves r the zero of a's sign (no test on r's size).
 * Division by zero gives an infinity (0 / 0 NaN) and r NaN. */
ZEL_API int32_t VpDivd(VpNumber* c, VpNumber* r, const VpNumber* a, const VpNumber* b, int32_t n);
/* 1 a > b, 0 equal, -1 a < b, 999 unordered (a NaN, or both the same
 * infinity). */
ZEL_API int32_t VpComp(const VpNumber* a, const VpNumber* b);

/* y = sqrt(x) to y's words; -9 when the iteration does not converge (y holds
 * the last iterate) or its working records cannot be had. A negative x, NaN
 * or minus infinity gives NaN and 0. */
ZEL_API int32_t VpSqrt(VpNumber* y, const VpNumber* x, int32_t n);
/* x as a double mantissa and a decimal exponent (see VpDoubleParts). */
ZEL_API VpDoubleParts VpVtoD(const VpNumber* x);

/* Text. VpFromString reads "Infinity", "+Infinity", "-Infinity", "NaN" or
 * [sign] digits [. digits] [E|D|e|d [sign] digits] (blanks trimmed), rounding
 * digits beyond x's capacity in the process-wide mode, and returns x's sign
 * code. It never writes into text; null or malformed text, or a damaged x,
 * gives -999 and leaves x as it was. VpToString with out null returns the
 * buffer size the text needs, terminating NUL included (14 for a null
 * record); otherwise writes the text and returns 0 (a null or damaged record
 * is written as "NaN"). descriptor: [0] '+' gives non-negative numbers a '+'
 * (else a blank); [1] 'F' fixed form ("-33366.69"), else exponential
 * ("0.1234E+3"); [2] group separator (NUL or above 127: none); [3..] group
 * size in decimal digits (none or 0: no groups; runs are counted from the
 * left on both sides of the point). " F," is plain fixed form, "+F,3"
 * "+123,456,7.891". It is read no further than its NUL. */
ZEL_API int32_t VpFromString(VpNumber* x, const char* text);
ZEL_API uint64_t VpToString(const VpNumber* x, const char* descriptor, char* out);

ZEL_EXTERN_C_END

#endif
