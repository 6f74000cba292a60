/* Vector math from a C host: the variant chosen by the output's element
 * type, the rounding group over complex parts, vmlPowx with its exponent
 * behind a pointer, an errno result, a refusal that reaches xerbla_ with its
 * argument position, and the message of a status. */
#include <math.h>
#include <string.h>

#include "abi.h"

ABI_GROUP(vml) {
    ABI_LOAD(vmlExp);
    ABI_LOAD(vmlLn);
    ABI_LOAD(vmlAdd);
    ABI_LOAD(vmlMul);
    ABI_LOAD(vmlCeil);
    ABI_LOAD(vmlPowx);
    ABI_LOAD(ZelGetVmlErrorString);
    ABI_LOAD(ZelGetLastError);
    ABI_LOAD(ZelVectorAlloc);
    ABI_LOAD(ZelVectorFree);
    if (abi_failures) return;

    const ZelTypeFlags doubles = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
    const ZelTypeFlags complexes = ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX;
    ZelVector* x = p_ZelVectorAlloc(3, doubles);
    ZelVector* y = p_ZelVectorAlloc(3, doubles);
    ZelVector* za = p_ZelVectorAlloc(2, complexes);
    ZelVector* zy = p_ZelVectorAlloc(2, complexes);
    ABI_CHECK(x != NULL && y != NULL && za != NULL && zy != NULL);
    if (x == NULL || y == NULL || za == NULL || zy == NULL) return;
    double* xs = (double*)x->data;
    const double* ys = (const double*)y->data;
    ZelComplex* zas = (ZelComplex*)za->data;
    const ZelComplex* zys = (const ZelComplex*)zy->data;

    /* Double variant, then the complex one chosen by the output. */
    xs[0] = 0.0, xs[1] = 1.0, xs[2] = -1.0;
    ABI_CHECK(p_vmlExp((ZelArray*)x, (ZelArray*)y) == 0);
    ABI_CHECK(ys[0] == 1.0 && fabs(ys[1] - exp(1.0)) < 1e-15 && fabs(ys[2] - exp(-1.0)) < 1e-16);
    ABI_CHECK(p_vmlAdd((ZelArray*)x, (ZelArray*)x, (ZelArray*)y) == 0 && ys[1] == 2.0 && ys[2] == -2.0);
    zas[0].re = 1.0, zas[0].im = 2.0, zas[1].re = -0.5, zas[1].im = 1.5;
    ABI_CHECK(p_vmlMul((ZelArray*)za, (ZelArray*)za, (ZelArray*)zy) == 0);
    ABI_CHECK(zys[0].re == -3.0 && zys[0].im == 4.0 && zys[1].re == -2.0 && zys[1].im == -1.5);
    /* Rounding over the 2n parts of complex elements. */
    ABI_CHECK(p_vmlCeil((ZelArray*)za, (ZelArray*)zy) == 0);
    ABI_CHECK(zys[0].re == 1.0 && zys[0].im == 2.0 && zys[1].re == 0.0 && signbit(zys[1].re) && zys[1].im == 2.0);
    const double two = 2.0;
    ABI_CHECK(p_vmlPowx((ZelArray*)x, &two, (ZelArray*)y) == 0 && ys[2] == 1.0);

    /* An errno result: the logarithm of -1 is outside its domain, and the
     * status is not left over for a clean call. */
    ABI_CHECK(p_vmlLn((ZelArray*)x, (ZelArray*)y) == 33 && isnan(ys[2]));
    xs[0] = 2.0, xs[2] = 3.0;
    ABI_CHECK(p_vmlLn((ZelArray*)x, (ZelArray*)y) == 0);
    char text[ZEL_VML_MESSAGE_SIZE];
    ABI_CHECK(p_ZelGetVmlErrorString(33, text) == 61 &&
              strcmp(text, "At least one of array values is out of a range of definition.") == 0);

    /* A missing exponent is refused as the routine's third argument; a
     * complex operand with a double output writes nothing. */
    ABI_CHECK(p_vmlPowx((ZelArray*)x, NULL, (ZelArray*)y) == 13 && p_ZelGetLastError() == 3);
    ABI_CHECK(p_ZelGetVmlErrorString(13, text) == 23 && strcmp(text, "NULL pointer is passed.") == 0);
    const double before = ys[0];
    ABI_CHECK(p_vmlAdd((ZelArray*)za, (ZelArray*)x, (ZelArray*)y) == ZEL_E_TYPE && ys[0] == before);

    p_ZelVectorFree(x);
    p_ZelVectorFree(y);
    p_ZelVectorFree(za);
    p_ZelVectorFree(zy);
}
