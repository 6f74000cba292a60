/* libzel: element-wise vector mathematics over the stored elements of vectors
 * and matrices, one-dimensional convolution and correlation, and the
 * messages of their statuses. */
#ifndef ZEL_VML_H
#define ZEL_VML_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

/* Every vml export works on n elements, n being the stored count of its first
 * object, and answers an errno value:
 *   0   no error;
 *   13  a required object (or the exponent of vmlPowx) is NULL, or a
 *       further object is NULL while n > 0;
 *   22  the first object's count is negative;
 *   33  some non-NaN input gave NaN (outside the domain);
 *   34  some finite input gave an infinity (pole, overflow), or a nonzero
 *       exact result came out 0 or subnormal (underflow) in Exp, Erfc,
 *       CdfNorm, TGamma, Pow and Powx (nonzero base), or, in Mul, Div, Sqr,
 *       Inv and LinearFrac (its numerator's product too; complex results
 *       excepted), a result came out 0 or subnormal and inexact (a
 *       subnormal times 1 is no underflow);
 * the last flagged element deciding between 33 and 34. A finite exact result
 * that rounds to a finite double comes back finite, within the bound below,
 * whatever its size, subnormal results included; infinities, zeros and 34
 * only where the exact result earns them. 13 and 22 also reach
 * xerbla_ with the argument position in the underlying routine (count 1,
 * then the operands in order), and are found first, in that order (a NULL
 * first object before all). Then, before anything is written, each object
 * is checked, and the export answers
 *   -6  an object not of the element type its role needs (the output y
 *       decides double or complex: double y takes double operands, complex y
 *       complex operands; integer objects are never accepted);
 *   -4  a damaged header, or fewer stored elements than the call reads or
 *       writes.
 * Inputs and outputs may be the same object. */

/* Accuracy, as the distance from the correctly rounded exact result in
 * units in the last place, over the whole double range:
 *   exact      Add, Sub, Mul, Div, Sqr, Inv, Sqrt, Abs, Conj and the
 *              rounding functions (Ceil, Floor, Trunc, Round, Rint,
 *              NearbyInt, Frac, Modf);
 *   1          the other elementary functions (Exp, Expm1, Ln, Log10,
 *              Log1p, Pow, Powx, Cbrt, InvCbrt, InvSqrt, Pow2o3, Pow3o2,
 *              Hypot, the trigonometric and hyperbolic functions and their
 *              inverses, Atan2, SinCos, CIS), Erf, LinearFrac (of its
 *              rounded numerator and denominator);
 *   2          Erfc;
 *   4          CdfNorm, TGamma, LGamma away from its zeros (near them the
 *              error is a few ulps of 1), ErfInv, ErfcInv and CdfNormInv
 *              (5 in CdfNormInv's far tails on processors without fused
 *              multiply-add);
 *   complex    2 per part for the elementary functions, Mul, Div and MulByConj
 *              (a part far smaller than the other: 2 ulps of the larger);
 *              Pow and Powx 3 ulps of the larger part.
 * The exact functions round in the caller's rounding mode (Rint and
 * NearbyInt to integers in it); the others compute rounding to nearest
 * whatever that mode, which they leave as it was, so their bounds hold in
 * every mode. Results are the same, bit for bit, on every call and thread
 * of one machine. */

/* Double or complex, chosen by y: y = f(x). */
ZEL_API int32_t vmlAcos(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlAcosh(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlAsin(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlAsinh(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlAtan(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlAtanh(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlCos(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlCosh(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlExp(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlLn(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlLog10(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlSin(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlSinh(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlSqrt(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlTan(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlTanh(const ZelArray* x, ZelArray* y);
/* |x|: double x into double y, or complex x into double y (x decides). */
ZEL_API int32_t vmlAbs(const ZelArray* x, ZelArray* y);
/* Double or complex, chosen by y: y = a op b. */
ZEL_API int32_t vmlAdd(const ZelArray* a, const ZelArray* b, ZelArray* y);
ZEL_API int32_t vmlSub(const ZelArray* a, const ZelArray* b, ZelArray* y);
ZEL_API int32_t vmlMul(const ZelArray* a, const ZelArray* b, ZelArray* y);
ZEL_API int32_t vmlDiv(const ZelArray* a, const ZelArray* b, ZelArray* y);
ZEL_API int32_t vmlPow(const ZelArray* a, const ZelArray* b, ZelArray* y);
/* Double only. */
ZEL_API int32_t vmlCbrt(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlCdfNorm(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlCdfNormInv(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlErf(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlErfInv(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlErfc(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlErfcInv(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlExpm1(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlInv(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlInvCbrt(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlInvSqrt(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlLGamma(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlLog1p(const ZelArray* x, ZelArray* y);
/* Rint and NearbyInt round in the current rounding mode. */
ZEL_API int32_t vmlNearbyInt(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlPow2o3(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlPow3o2(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlRint(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlSqr(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlTGamma(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlAtan2(const ZelArray* a, const ZelArray* b, ZelArray* y);
ZEL_API int32_t vmlHypot(const ZelArray* a, const ZelArray* b, ZelArray* y);
/* Integer and fractional parts (trunc(x), x - trunc(x) with the sign of x;
 * an infinity has fraction +-0). */
ZEL_API int32_t vmlModf(const ZelArray* x, ZelArray* integer_parts, ZelArray* fractions);
ZEL_API int32_t vmlSinCos(const ZelArray* x, ZelArray* sines, ZelArray* cosines);
/* y = (a * scalea + shifta) / (b * scaleb + shiftb). */
ZEL_API int32_t vmlLinearFrac(const ZelArray* a, const ZelArray* b, double scalea, double shifta, double scaleb,
                              double shiftb, ZelArray* y);
/* Rounding: double x and y, or complex x and y with both parts rounded
 * (2n doubles). Round takes halves away from zero; Frac is x - trunc(x)
 * with the sign of x (so -0 for -3). */
ZEL_API int32_t vmlCeil(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlFloor(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlFrac(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlRound(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlTrunc(const ZelArray* x, ZelArray* y);
/* Complex only: Arg complex x into double y; CIS double x into complex y
 * (cos x + i sin x); Conj and MulByConj (a * conj(b)) complex throughout. */
ZEL_API int32_t vmlArg(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlCIS(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlConj(const ZelArray* x, ZelArray* y);
ZEL_API int32_t vmlMulByConj(const ZelArray* a, const ZelArray* b, ZelArray* y);
/* y = a^e with the double (double y) or ZelComplex (complex y) at `exponent`. */
ZEL_API int32_t vmlPowx(const ZelArray* a, const void* exponent, ZelArray* y);

/* Linear convolution z[k] = sum_i x[i] y[k-i] (vslConv) or correlation
 * z[k] = sum_i x[i] y[i+k-(nx-1)] (vslCorr, lag -(nx-1) first, nothing
 * conjugated) of the stored elements of x and y into z, for k below z's
 * stored count; z[k] past nx + ny - 1 is 0. x, y and z are double or
 * complex objects of one element type (x decides). The result, also left in
 * ZelLastError, first found first: -2331/-2332/-2333 a null x/y/z; -2130
 * an integer x or operands of differing element types; -2311/-2312/-2313 an
 * empty x/y/z; -2331/-2332/-2333 a record that disagrees with its storage;
 * -2001 memory; else 0. */
ZEL_API int32_t vslConv(ZelArray* x, ZelArray* y, ZelArray* z);
ZEL_API int32_t vslCorr(ZelArray* x, ZelArray* y, ZelArray* z);

/* Text of a vector-math errno or a convolution status ("Undefined error."
 * for any other code; "" for 0). A non-null buffer, of at least
 * ZEL_VML_MESSAGE_SIZE bytes, receives the text and its zero byte. Returns
 * the text length. */
#define ZEL_VML_MESSAGE_SIZE 128
ZEL_API int32_t ZelGetVmlErrorString(int32_t code, char* buffer);

ZEL_EXTERN_C_END

#endif
