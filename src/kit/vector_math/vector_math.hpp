// Element-wise vector mathematics of the kit: r[i] = a[i] op b[i] for i below
// n. Results may alias an operand element for element. Complex products use
// the written-out formulas, not std::complex, whose infinity and NaN
// handling differs.
#pragma once

#include <cstdint>

#include "zel/zel_base.h"

namespace kit {

void VdAdd(int64_t n, const double* a, const double* b, double* r);
void VdSub(int64_t n, const double* a, const double* b, double* r);
void VdMul(int64_t n, const double* a, const double* b, double* r);
void VzAdd(int64_t n, const ZelComplex* a, const ZelComplex* b, ZelComplex* r);
void VzSub(int64_t n, const ZelComplex* a, const ZelComplex* b, ZelComplex* r);
// (ar*br - ai*bi) + i(ar*bi + ai*br)
void VzMul(int64_t n, const ZelComplex* a, const ZelComplex* b, ZelComplex* r);
// a * conj(b) = (ar*br + ai*bi) + i(ai*br - ar*bi)
void VzMulByConj(int64_t n, const ZelComplex* a, const ZelComplex* b, ZelComplex* r);

// ---- Element-wise functions with a status ----
// y[i] = f(x[i]) (or f(a[i], b[i])) for i below n, computed in blocks into a
// scratch area first, so y may be x, a or b. Each routine answers the errno
// value it also leaves in errno: 0; 22 for a negative count or 13 for a null
// pointer (nothing computed; also reported to xerbla_ with the 1-based
// position in the routine's argument list, named "vd"/"vz" + the function);
// 33 where a non-NaN input gave NaN; 34 where a finite input gave an
// infinity or, for the functions that can underflow, a nonzero result came
// out 0 or subnormal. Over many flagged elements the last one's code wins.
// A count of 0 is no error and reads no pointer.
enum class VmFunc : uint8_t {
    Abs,
    Acos,
    Acosh,
    Add,
    Arg,
    Asin,
    Asinh,
    Atan,
    Atan2,
    Atanh,
    Cbrt,
    CdfNorm,
    CdfNormInv,
    Ceil,
    CIS,
    Conj,
    Cos,
    Cosh,
    Div,
    Erf,
    ErfInv,
    Erfc,
    ErfcInv,
    Exp,
    Expm1,
    Floor,
    Frac,
    Hypot,
    Inv,
    InvCbrt,
    InvSqrt,
    LGamma,
    LinearFrac,
    Ln,
    Log10,
    Log1p,
    Modf,
    Mul,
    MulByConj,
    NearbyInt,
    Pow,
    Pow2o3,
    Pow3o2,
    Powx,
    Rint,
    Round,
    Sin,
    SinCos,
    Sinh,
    Sqr,
    Sqrt,
    Sub,
    Tan,
    Tanh,
    TGamma,
    Trunc,
    Count
};

// Reports an argument refused before any routine runs as the routines
// report theirs (xerbla_ with routine "v" + variant + name, errno); answers code.
int32_t VmRefuse(char variant, VmFunc f, int32_t position, int32_t code);

// Unary double: every function whose double form maps reals to reals.
int32_t VdUnary(VmFunc f, int64_t n, const double* x, double* y);
// Two double operands: Add, Sub, Mul, Div, Pow, Atan2, Hypot.
int32_t VdBinary(VmFunc f, int64_t n, const double* a, const double* b, double* y);
// Unary complex: Acos to Tanh, Exp, Ln, Log10, Sqrt, Conj.
int32_t VzUnary(VmFunc f, int64_t n, const ZelComplex* x, ZelComplex* y);
// Two complex operands: Add, Sub, Mul, Div, Pow, MulByConj.
int32_t VzBinary(VmFunc f, int64_t n, const ZelComplex* a, const ZelComplex* b, ZelComplex* y);
// Complex to real: Abs, Arg.
int32_t VzToReal(VmFunc f, int64_t n, const ZelComplex* x, double* y);
int32_t VzCIS(int64_t n, const double* x, ZelComplex* y);
int32_t VdPowx(int64_t n, const double* a, const double* b, double* y);
int32_t VzPowx(int64_t n, const ZelComplex* a, const ZelComplex* b, ZelComplex* y);
int32_t VdSinCos(int64_t n, const double* x, double* sines, double* cosines);
int32_t VdModf(int64_t n, const double* x, double* integer_parts, double* fractions);
int32_t VdLinearFrac(int64_t n, const double* a, const double* b, double scalea, double shifta, double scaleb,
                     double shiftb, double* y);

}  // namespace kit
