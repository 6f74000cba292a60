/* libzel: dense and sparse vectors and matrices, element access and the
 * stored-element walk. Indices, rows, columns and positions are 1-based. */
#ifndef ZEL_OBJECTS_H
#define ZEL_OBJECTS_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

/* Creation, re-allocation, clone and release */
ZEL_API ZelVector* ZelVectorAlloc(int32_t n, ZelTypeFlags flags);
ZEL_API ZelVector* ZelVectorClone(ZelVector* v);
ZEL_API int32_t ZelVectorReAlloc(ZelVector* v, int32_t n, int32_t capacity);
ZEL_API int32_t ZelVectorFree(ZelVector* v);
ZEL_API ZelMatrix* ZelMatrixAlloc(int32_t rows, int32_t columns, int32_t ku, int32_t kl, ZelTypeFlags flags);
ZEL_API ZelMatrix* ZelMatrixClone(ZelMatrix* m);
ZEL_API ZelMatrix* ZelMatrixDenseBandExtend(ZelMatrix* m);
ZEL_API int32_t ZelMatrixDenseGeneralReAlloc(ZelMatrix* m, int32_t rows, int32_t columns);
ZEL_API int32_t ZelMatrixDenseTriangleReAlloc(ZelMatrix* m, int32_t n);
ZEL_API int32_t ZelMatrixDenseBandReAlloc(ZelMatrix* m, int32_t rows, int32_t columns, int32_t kl, int32_t ku);
ZEL_API int32_t ZelMatrixSparseReAlloc(ZelMatrix* m, int32_t rows, int32_t columns);
ZEL_API int32_t ZelMatrixFree(ZelMatrix* m);

/* Descriptions: the first 32-bit word of any object or handle */
ZEL_API ZelTypeFlags ZelGetType(const void* object);
ZEL_API ZelTypeFlags ZelVectorType(const void* object);
ZEL_API ZelTypeFlags ZelMatrixType(const void* object);
ZEL_API int32_t ZelMatrixRows(const ZelMatrix* m);
ZEL_API int32_t ZelMatrixColumns(const ZelMatrix* m);
ZEL_API int32_t ZelMatrixSize(const ZelMatrix* m);
ZEL_API int32_t ZelMatrixUpperBandSize(const ZelMatrix* m);
ZEL_API int32_t ZelMatrixLowerBandSize(const ZelMatrix* m);

/* Typed element access */
ZEL_API int32_t ZelVectorGetInt(ZelVector* v, int32_t i);
ZEL_API double ZelVectorGetDouble(ZelVector* v, int32_t i);
ZEL_API ZelComplex ZelVectorGetComplex(ZelVector* v, int32_t i);
ZEL_API int32_t ZelVectorSetInt(ZelVector* v, int32_t value, int32_t i);
ZEL_API int32_t ZelVectorSetDouble(ZelVector* v, double value, int32_t i);
ZEL_API int32_t ZelVectorSetComplex(ZelVector* v, const ZelComplex* value, int32_t i);
ZEL_API double ZelMatrixGetDouble(ZelMatrix* m, int32_t i, int32_t j);
ZEL_API ZelComplex ZelMatrixGetComplex(ZelMatrix* m, int32_t i, int32_t j);
ZEL_API ZelComplex ZelMatrixGetComplex2(ZelMatrix* m, int32_t i, int32_t j);
ZEL_API int32_t ZelMatrixSetDouble(ZelMatrix* m, double value, int32_t i, int32_t j);
ZEL_API int32_t ZelMatrixSetComplex(ZelMatrix* m, const ZelComplex* value, int32_t i, int32_t j);

/* Stored-element walk */
ZEL_API int32_t ZelVectorRegisteredCount(const ZelVector* v);
ZEL_API ZelRegisteredEntry ZelVectorRegisteredIndex(const ZelVector* v, int32_t k);
ZEL_API int32_t ZelMatrixRegisteredCount(const ZelMatrix* m, int32_t r);
ZEL_API ZelRegisteredEntry ZelMatrixRegisteredIndex(const ZelMatrix* m, int32_t r, int32_t k);

ZEL_EXTERN_C_END

#endif
