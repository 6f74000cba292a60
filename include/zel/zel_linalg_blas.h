/* libzel: linear algebra, BLAS-level products.
 *
 * The product wrappers compute matrix-vector, rank-update and matrix-matrix
 * products on the caller's objects, which must already have their final
 * sizes: dense general, band and packed matrices, and compressed-row sparse
 * ones.
 *
 * Transpose codes, by absolute value: 2 transposed, 3 conjugate-transposed,
 * anything else not transposed. A negative code also means a unit diagonal in
 * ZelTpmv, ZelCsrmv and ZelCsrmm.
 */
#ifndef ZEL_LINALG_BLAS_H
#define ZEL_LINALG_BLAS_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

/* BLAS-level products. Results: 0 done, -2 missing object, -4 sizes disagree
 * (ZelCsrGemv: -9 when y's length differs from A's rows), -6 an element type
 * or storage kind the product does not take. */
ZEL_API int32_t ZelGemv(ZelVector* y, ZelMatrix* a, ZelVector* x, int32_t t, double alphaRe, double alphaIm,
                        double betaRe, double betaIm);
ZEL_API int32_t ZelGbmv(ZelVector* y, ZelMatrix* a, ZelVector* x, int32_t t, double alphaRe, double alphaIm,
                        double betaRe, double betaIm);
ZEL_API int32_t ZelHpmv(ZelVector* y, ZelMatrix* a, ZelVector* x, const ZelComplex* alpha, const ZelComplex* beta);
ZEL_API int32_t ZelDspmv(ZelVector* y, ZelMatrix* a, ZelVector* x, double alpha, double beta);
ZEL_API int32_t ZelTpmv(ZelVector* x, ZelMatrix* a, int32_t t, int32_t unit);
ZEL_API int32_t ZelLeMvv(ZelMatrix* a, ZelVector* x, ZelVector* y, double alphaRe, double alphaIm, int32_t conj);
ZEL_API int32_t ZelGemm(ZelMatrix* c, ZelMatrix* a, ZelMatrix* b, int32_t tA, int32_t tB, double alphaRe,
                        double alphaIm, double betaRe, double betaIm);
ZEL_API int32_t ZelCsrGemv(ZelVector* y, ZelMatrix* a, ZelVector* x, int32_t t);
ZEL_API int32_t ZelCsrSymv(ZelVector* y, ZelMatrix* a, ZelVector* x);
ZEL_API int32_t ZelCsrmv(ZelVector* y, ZelMatrix* a, ZelVector* x, int32_t t, double alphaRe, double alphaIm,
                         double betaRe, double betaIm);
ZEL_API int32_t ZelCsrmm(ZelMatrix* c, ZelMatrix* a, ZelMatrix* b, int32_t t, double alphaRe, double alphaIm,
                         double betaRe, double betaIm);

ZEL_EXTERN_C_END

#endif
