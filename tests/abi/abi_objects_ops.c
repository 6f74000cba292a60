/* C-host checks of the object operations whose records come back by value:
 * ZelComplexResult (24 bytes, through a hidden result pointer) and ZelMinMax
 * (two doubles in xmm0 and xmm1). */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "abi.h"

/* The double's bit pattern is copied through memcpy, so NaN results can be compared exactly; a NaN
   never compares equal with ==. */
static uint64_t bits_of(double x) {
    uint64_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

ABI_GROUP(objects_ops) {
    ABI_LOAD(ZelVectorAlloc);
    ABI_LOAD(ZelVectorFree);
    ABI_LOAD(ZelVectorSetDouble);
    ABI_LOAD(ZelVectorSetComplex);
    ABI_LOAD(ZelArraySum);
    ABI_LOAD(ZelArrayGetElement);
    ABI_LOAD(ZelArrayGetMinMax);
    ABI_LOAD(ZelVecVecInnerMul);
    ABI_LOAD(ZelMatrixAlloc);
    ABI_LOAD(ZelMatrixSetDouble);
    ABI_LOAD(ZelMatrixFree);
    ABI_LOAD(ZelMatMatMul);
    ABI_LOAD(ZelGetInfNorm);
    ABI_LOAD(ZelHpsort);
    if (abi_failures) return;

    ZelVector* c = p_ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX);
    ZelComplex z1 = {1.0, 2.0}, z2 = {3.0, -5.0};
    p_ZelVectorSetComplex(c, &z1, 1);
    p_ZelVectorSetComplex(c, &z2, 2);
    /* The parts add as (1 + 3, 2 − 5) = (4, −3). */
    ZelComplexResult sum = p_ZelArraySum((ZelArray*)c);
    ABI_CHECK(sum.re == 4.0 && sum.im == -3.0 && sum.status == 0);
    ZelComplexResult el = p_ZelArrayGetElement((ZelArray*)c, 2);
    ABI_CHECK(el.re == 3.0 && el.im == -5.0 && el.status == 0);
    /* Index 3 is past the two stored elements, so the status is ZEL_E_NOT_STORED and both parts
       carry the same NaN pattern. */
    el = p_ZelArrayGetElement((ZelArray*)c, 3);
    ABI_CHECK(el.status == ZEL_E_NOT_STORED && bits_of(el.re) == UINT64_C(0xFFF8000000000000) &&
              bits_of(el.im) == UINT64_C(0xFFF8000000000000));
    /* conj(x)·x = |x|^2 */
    ZelComplexResult dot = p_ZelVecVecInnerMul(c, c, 1);
    ABI_CHECK(dot.re == 39.0 && dot.im == 0.0 && dot.status == 0);
    /* For a complex array both bounds come back as NaN. */
    ZelMinMax mm = p_ZelArrayGetMinMax((ZelArray*)c);
    ABI_CHECK(isnan(mm.min) && isnan(mm.max));
    ABI_CHECK(p_ZelVectorFree(c) == 0);

    ZelVector* d = p_ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    p_ZelVectorSetDouble(d, 2.0, 1);
    p_ZelVectorSetDouble(d, -7.5, 2);
    p_ZelVectorSetDouble(d, 4.0, 3);
    mm = p_ZelArrayGetMinMax((ZelArray*)d);
    ABI_CHECK(mm.min == -7.5 && mm.max == 4.0);
    /* After the sort the smallest value is first and the largest last. */
    p_ZelHpsort((ZelArray*)d, NULL, 0, 2, 0, 0);
    ABI_CHECK(((double*)d->data)[0] == -7.5 && ((double*)d->data)[2] == 4.0);
    ABI_CHECK(p_ZelVectorFree(d) == 0);

    /* A symmetric matrix times itself into a dense general result. */
    ZelMatrix* s = p_ZelMatrixAlloc(2, 2, 0, 0, ZEL_SYMMETRIC | ZEL_DENSE | ZEL_DOUBLE);
    ZelMatrix* g = p_ZelMatrixAlloc(2, 2, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
    p_ZelMatrixSetDouble(s, 1.0, 1, 1);
    p_ZelMatrixSetDouble(s, 2.0, 1, 2);
    p_ZelMatrixSetDouble(s, 3.0, 2, 2);
    ABI_CHECK(p_ZelMatMatMul(g, s, s, 0) == 0);
    ABI_CHECK(((double*)g->data)[0] == 5.0 && ((double*)g->data)[1] == 8.0 && ((double*)g->data)[3] == 13.0);
    ABI_CHECK(p_ZelGetInfNorm(s) == 5.0);
    ABI_CHECK(p_ZelMatrixFree(s) == 0 && p_ZelMatrixFree(g) == 0);
}
