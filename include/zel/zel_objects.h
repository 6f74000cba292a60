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

/* Copy, transpose, sub-matrix and norms (double or complex matrices) */
ZEL_API int32_t ZelMatrixCopy(ZelMatrix* dst, ZelMatrix* src);
ZEL_API int32_t ZelMatrixTranspose(ZelMatrix* dst, ZelMatrix* src, int32_t conjugate);
ZEL_API int32_t ZelMatrixSubMatrix(ZelMatrix* dst, int32_t r0, int32_t c0, ZelMatrix* src);
ZEL_API double ZelGet1Norm(ZelMatrix* m);
ZEL_API double ZelGetInfNorm(ZelMatrix* m);
ZEL_API double ZelGetENorm(ZelMatrix* m);

/* Matrix arithmetic and comparison; results are dense and cleared first */
ZEL_API int32_t ZelMatMatAdd(ZelMatrix* c, ZelMatrix* a, ZelMatrix* b, double x);
ZEL_API int32_t ZelMatMatMul(ZelMatrix* c, ZelMatrix* a, ZelMatrix* b, int32_t conjugate);
ZEL_API int32_t ZelMatMatEq(ZelMatrix* a, ZelMatrix* b, double tolerance);
ZEL_API int32_t ZelMatVecMul(ZelVector* y, ZelMatrix* a, const ZelVector* x, int32_t conjugate);
ZEL_API int32_t ZelVecMatMul(ZelVector* y, const ZelVector* x, ZelMatrix* a, int32_t conjugate);

/* Typed-array operations over the stored elements of any vector or matrix.
 * n >= 1 touches the first n elements; n <= 0 the first |n| in reverse form
 * (Sub: x - a, Div: x / a; Add and Mult touch nothing). Positions are
 * 1-based, offsets 0-based. */
ZEL_API int32_t ZelArrayAddDD(ZelArray* a, double x, int32_t n);
ZEL_API int32_t ZelArrayAddCC(ZelArray* a, const ZelComplex* x, int32_t n);
ZEL_API int32_t ZelArraySubDD(ZelArray* a, double x, int32_t n);
ZEL_API int32_t ZelArraySubCC(ZelArray* a, const ZelComplex* x, int32_t n);
ZEL_API int32_t ZelArrayMultDD(ZelArray* a, double x, int32_t n);
ZEL_API int32_t ZelArrayMultCC(ZelArray* a, const ZelComplex* x, int32_t n);
ZEL_API int32_t ZelArrayDivDD(ZelArray* a, double x, int32_t n);
ZEL_API int32_t ZelArrayDivCC(ZelArray* a, const ZelComplex* x, int32_t n);
ZEL_API int32_t ZelArrayNegate(ZelArray* a);
ZEL_API int32_t ZelArrayConjugate(ZelArray* a);
ZEL_API int32_t ZelArrayFill(ZelArray* a, const ZelComplex* value);
ZEL_API int32_t ZelArrayCopy(ZelArray* dst, const ZelArray* src);
ZEL_API int32_t ZelArrayCopyN(ZelArray* dst, int32_t dst_offset, const ZelArray* src, int32_t src_offset, int32_t n);
ZEL_API ZelComplexResult ZelArrayGetElement(const ZelArray* a, int32_t position);
ZEL_API int32_t ZelArraySetElement(ZelArray* a, int32_t position, const ZelComplex* value);
ZEL_API ZelComplexResult ZelArraySum(const ZelArray* a);
ZEL_API double ZelArrayGetAbsSum(const ZelArray* a);
ZEL_API double ZelArrayGetSquareSum(const ZelArray* a);
ZEL_API double ZelArrayGetMaxAbs(const ZelArray* a);
ZEL_API ZelMinMax ZelArrayGetMinMax(const ZelArray* a);
ZEL_API int32_t ZelArrayCount(const ZelArray* a);
ZEL_API int32_t ZelArraySize(const ZelArray* a);
ZEL_API int32_t ZelArraySizeLimit(const ZelArray* a);
ZEL_API int32_t ZelArrayType(const ZelArray* a);

/* Vector-vector operations and storage conversion; z is dense */
ZEL_API int32_t ZelVecVecAdd(ZelVector* z, const ZelVector* x, const ZelVector* y);
ZEL_API int32_t ZelVecVecSub(ZelVector* z, const ZelVector* x, const ZelVector* y);
ZEL_API int32_t ZelVecVecElementwiseMul(ZelVector* z, const ZelVector* x, const ZelVector* y, int32_t conjugate);
ZEL_API int32_t ZelVecVecEq(ZelVector* x, const ZelVector* y, double tolerance);
ZEL_API ZelComplexResult ZelVecVecInnerMul(const ZelVector* x, const ZelVector* y, int32_t conjugate);
ZEL_API ZelVector* ZelVecConvert(const ZelVector* v, double threshold);

/* Heap sort of elements start..end (0-based, inclusive), in place or as
 * offsets into an integer index vector */
ZEL_API void ZelHpsort(ZelArray* source, ZelArray* index, int32_t start, int32_t end, int32_t descending,
                       int32_t offset);

ZEL_EXTERN_C_END

#endif
