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

}  // namespace kit
