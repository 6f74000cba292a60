/* libzel: dense and sparse vectors and matrices, element access and the
 * stored-element walk. Indices, rows, columns and positions are 1-based.
 *
 * Flags (zel_base.h) are or-ed: element type | storage | shape, e.g.
 *   ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE             dense double vector
 *   ZEL_GENERAL | ZEL_DENSE | ZEL_COMPLEX           column-major general matrix
 *   ZEL_SYMMETRIC | ZEL_DENSE | ZEL_DOUBLE          packed upper triangle
 *   ZEL_BAND | ZEL_DENSE | ZEL_DOUBLE               ku above, kl below the diagonal
 *   ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE           row-compressed (CSR), 1-based
 * A sparse matrix of another shape (symmetric, Hermitian, upper, lower) must
 * be square and stores only its triangle; ku and kl mean nothing to it.
 *
 * Every object and its arrays belong to the caller from the export that made
 * it to the matching free; no two objects share an array. Besides the codes
 * named below, exports refuse with nothing touched a null argument (-2, or
 * their failure value), an object of another kind or element type (-6, -7 or
 * -8) and a damaged record (zel_base.h; -4 in most places). */
#ifndef ZEL_OBJECTS_H
#define ZEL_OBJECTS_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

/* ---- Creation, re-allocation, clone and release ----
 * New arrays are zero-filled. A re-allocation replaces the storage in place
 * and drops the contents; on failure the object keeps its old storage. */

/* A vector of length n >= 1; null for bad flags or n, or no memory. Dense:
 * n zeros. Sparse: nothing stored, room for n/10 + 1 elements (it grows by
 * itself as elements are set). */
ZEL_API ZelVector* ZelVectorAlloc(int32_t n, ZelTypeFlags flags);
/* A new vector with copies of v's arrays; null on failure. */
ZEL_API ZelVector* ZelVectorClone(ZelVector* v);
/* Dense: length n (n equal to the capacity keeps the contents). Sparse: the
 * length stays; room for `capacity` elements (< 1: n/10 + 1, cut to the
 * length) and nothing stored. 0, -9 no memory, -4 negative capacity, -8 dense
 * n < 1, -6 not a vector. Clears the last error. */
ZEL_API int32_t ZelVectorReAlloc(ZelVector* v, int32_t n, int32_t capacity);
/* Releases v and its arrays: 0 (also for null), -1 neither dense nor sparse,
 * -6 not a vector. */
ZEL_API int32_t ZelVectorFree(ZelVector* v);
/* A rows x columns matrix, null on failure. ku and kl (the band widths, upper
 * first) are read for dense band matrices only. Dense triangle, symmetric and
 * Hermitian kinds need rows = columns. A new sparse matrix already stores its
 * diagonal as zeros (count min(rows, columns)): setting a diagonal element
 * overwrites, it does not insert. */
ZEL_API ZelMatrix* ZelMatrixAlloc(int32_t rows, int32_t columns, int32_t ku, int32_t kl, ZelTypeFlags flags);
/* A new matrix with copies of m's arrays; null on failure, m untouched. */
ZEL_API ZelMatrix* ZelMatrixClone(ZelMatrix* m);
/* A copy of a dense band matrix with kl more rows of room for LU fill-in
 * (flag ZEL_BAND_EXTENDED, leading dimension 2kl + ku + 1); m is unchanged.
 * Null on failure, the reason (-6, -8, -4, -9) in m's last error. */
ZEL_API ZelMatrix* ZelMatrixDenseBandExtend(ZelMatrix* m);
/* Each for its own kind: 0, -8 bad sizes, -9 no memory (both also in the last
 * error), -6 a matrix of another kind. Band widths come lower first here. */
ZEL_API int32_t ZelMatrixDenseGeneralReAlloc(ZelMatrix* m, int32_t rows, int32_t columns);
ZEL_API int32_t ZelMatrixDenseTriangleReAlloc(ZelMatrix* m, int32_t n);
ZEL_API int32_t ZelMatrixDenseBandReAlloc(ZelMatrix* m, int32_t rows, int32_t columns, int32_t kl, int32_t ku);
/* Starts a sparse matrix afresh with its diagonal stored as zeros, as
 * ZelMatrixAlloc does. */
ZEL_API int32_t ZelMatrixSparseReAlloc(ZelMatrix* m, int32_t rows, int32_t columns);
/* Releases m and its arrays: 0 (also for null), -1 neither dense nor sparse,
 * -6 not a matrix. */
ZEL_API int32_t ZelMatrixFree(ZelMatrix* m);

/* ---- Descriptions; they change nothing ---- */

/* The first 32-bit word of any object or handle (0 for null): a vector's or
 * matrix's flags, another family's kind tag or 0. One function, three names. */
ZEL_API ZelTypeFlags ZelGetType(const void* object);
ZEL_API ZelTypeFlags ZelVectorType(const void* object);
ZEL_API ZelTypeFlags ZelMatrixType(const void* object);
/* Rows, columns, rows x columns whatever the kind; 0 for null or a non-matrix. */
ZEL_API int32_t ZelMatrixRows(const ZelMatrix* m);
ZEL_API int32_t ZelMatrixColumns(const ZelMatrix* m);
ZEL_API int32_t ZelMatrixSize(const ZelMatrix* m);
/* ku (kl) of a dense band matrix, else columns - 1 (rows - 1). */
ZEL_API int32_t ZelMatrixUpperBandSize(const ZelMatrix* m);
ZEL_API int32_t ZelMatrixLowerBandSize(const ZelMatrix* m);

/* ---- Typed element access ----
 * Each accessor is for objects of its own element type (-6 otherwise).
 * Getters: an element not stored reads as zero with -1 in the last error;
 * other failures give -9999 (int), ZelNaN (double) or (NaN, NaN) (complex)
 * with the code in the last error: -3 index outside the object, -7 not a
 * vector, -8 a matrix of no known kind. A successful matrix getter leaves the
 * last error as it was, a vector getter sets it to 0.
 * Setters answer the element's storage position, or the code (vector setters
 * also write it into the last error): -1 a place the kind does not store
 * (outside the band, the other triangle), -3, -9 the sparse storage could not
 * grow. In sparse storage a setter of an element not yet stored inserts it:
 * every later stored element moves up one place (positions taken before are
 * stale), a matrix's later row starts are updated, and full arrays are
 * re-allocated (a vector by a tenth, a matrix by max(rows, columns, count/5)
 * + 1 elements). Filling a large sparse object element by element therefore
 * moves its arrays again and again; set elements in ascending order, so that
 * each lands at the end, or fill the row-compressed arrays yourself.
 * Symmetric and Hermitian kinds store the upper triangle: (i, j) with i > j
 * reaches (j, i). */
ZEL_API int32_t ZelVectorGetInt(ZelVector* v, int32_t i);
ZEL_API double ZelVectorGetDouble(ZelVector* v, int32_t i);
ZEL_API ZelComplex ZelVectorGetComplex(ZelVector* v, int32_t i);
ZEL_API int32_t ZelVectorSetInt(ZelVector* v, int32_t value, int32_t i);
ZEL_API int32_t ZelVectorSetDouble(ZelVector* v, double value, int32_t i);
/* value is read, never written; null gives -2. */
ZEL_API int32_t ZelVectorSetComplex(ZelVector* v, const ZelComplex* value, int32_t i);
ZEL_API double ZelMatrixGetDouble(ZelMatrix* m, int32_t i, int32_t j);
/* Hermitian: below the diagonal the conjugate of the stored element, on it
 * imaginary part 0. */
ZEL_API ZelComplex ZelMatrixGetComplex(ZelMatrix* m, int32_t i, int32_t j);
/* As ZelMatrixGetComplex, and a double matrix's element as (x, 0) (failure:
 * (NaN, 0)). */
ZEL_API ZelComplex ZelMatrixGetComplex2(ZelMatrix* m, int32_t i, int32_t j);
ZEL_API int32_t ZelMatrixSetDouble(ZelMatrix* m, double value, int32_t i, int32_t j);
/* Hermitian: below the diagonal the conjugate is stored at (j, i); on it an
 * imaginary part above the settings' tolerance is refused with -99, nothing
 * changed, a smaller one stored as 0. */
ZEL_API int32_t ZelMatrixSetComplex(ZelMatrix* m, const ZelComplex* value, int32_t i, int32_t j);

/* ---- Stored-element walk ----
 * k runs from 1 to the count; an entry gives the index (matrix: column) and
 * the storage position, position -1 when there is no k-th element. Matrices
 * are walked row by row in ascending columns; symmetric and Hermitian ones in
 * their stored upper triangle only, so mirror the rest yourself. */
/* The stored count (a dense vector: its length); -7 for null. */
ZEL_API int32_t ZelVectorRegisteredCount(const ZelVector* v);
ZEL_API ZelRegisteredEntry ZelVectorRegisteredIndex(const ZelVector* v, int32_t k);
/* Elements stored in row r; 0 for r outside 1..rows. */
ZEL_API int32_t ZelMatrixRegisteredCount(const ZelMatrix* m, int32_t r);
ZEL_API ZelRegisteredEntry ZelMatrixRegisteredIndex(const ZelMatrix* m, int32_t r, int32_t k);

/* ---- Copy, transpose, sub-matrix and norms (double or complex matrices) ----
 * The destination is cleared first (a sparse one keeps its structure) and
 * takes only the elements it stores; it is never resized. */
/* Every element of src that dst can hold, symmetric and Hermitian sources
 * mirrored. 0; -1 element types differ; -6 integer matrices. */
ZEL_API int32_t ZelMatrixCopy(ZelMatrix* dst, ZelMatrix* src);
/* The transpose (conjugate != 0: conjugate transpose) of src's full matrix
 * into dst, which must be dense general (-6) with at least src's columns as
 * rows and src's rows as columns (-4). 0, or -9 no memory. */
ZEL_API int32_t ZelMatrixTranspose(ZelMatrix* dst, ZelMatrix* src, int32_t conjugate);
/* dst(i, j) = src(r0 + i - 1, c0 + j - 1) for dst's whole size; elements
 * outside src or not stored in it give zero. 0, or -9 no memory. */
ZEL_API int32_t ZelMatrixSubMatrix(ZelMatrix* dst, int32_t r0, int32_t c0, ZelMatrix* src);
/* Largest column sum, largest row sum of moduli, and the Frobenius norm, of
 * the full matrix. NaN for null, and with -8 (damaged) or -6 (integer) in the
 * last error. The one-norm visits every place, so on band, triangle and
 * sparse matrices it leaves -1 in the last error. */
ZEL_API double ZelGet1Norm(ZelMatrix* m);
ZEL_API double ZelGetInfNorm(ZelMatrix* m);
ZEL_API double ZelGetENorm(ZelMatrix* m);

/* ---- Matrix arithmetic and comparison ----
 * Operands of any storage kind, all double or all complex (-6); results are
 * dense and cleared first; symmetric and Hermitian operands count as their
 * full matrices. Nothing is allocated. */
/* C = A + x B, all of one size (-4); C dense general (-6); -8 not a matrix. */
ZEL_API int32_t ZelMatMatAdd(ZelMatrix* c, ZelMatrix* a, ZelMatrix* b, double x);
/* C = op(A) B, op conjugating A's elements when conjugate != 0; -4 sizes. */
ZEL_API int32_t ZelMatMatMul(ZelMatrix* c, ZelMatrix* a, ZelMatrix* b, int32_t conjugate);
/* 0 when every element agrees within the tolerance (relative, or absolute for
 * elements at most the tolerance in size); -999 at the first that does not,
 * -4 sizes differ (both also in A's last error); NaN never agrees. */
ZEL_API int32_t ZelMatMatEq(ZelMatrix* a, ZelMatrix* b, double tolerance);
/* y = op(A) x; x's length = A's columns, y at least A's rows long (-4). */
ZEL_API int32_t ZelMatVecMul(ZelVector* y, ZelMatrix* a, const ZelVector* x, int32_t conjugate);
/* y^T = op(x)^T A, op conjugating x; x's length = A's rows, y at least A's
 * columns long (-4). */
ZEL_API int32_t ZelVecMatMul(ZelVector* y, const ZelVector* x, ZelMatrix* a, int32_t conjugate);

/* ---- Typed-array operations over the stored elements of any vector or matrix ----
 * DD works on double elements, CC on complex ones (-6 otherwise, -4 when n
 * passes the count). n >= 1 touches the first n elements; n <= 0 the first
 * |n| in reverse form (Sub: x - a, Div: x / a; Add and Mult touch nothing).
 * Div answers -5 for a zero divisor: a zero scalar before anything changes,
 * a zero element (reverse form) after the elements before it have changed.
 * Positions are 1-based, offsets 0-based. Negate answers the count; Fill the
 * count, -1 for no element type; Copy and CopyN the elements copied
 * (min of the counts past the offsets), -1 when the types differ. The
 * reductions run in index order; without a usable element type (MinMax: also
 * complex or empty) they answer the missing-value marker. GetElement gives
 * status -1 and the marker outside 1..count; SetElement -3 there. The
 * queries Count, Size (capacity), SizeLimit return the header fields; Type
 * answers 2 double, 3 complex, 1 integer, 0 none. */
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

/* ---- Vector-vector operations and storage conversion ----
 * x and y of one length, dense or sparse; z dense, as long as y at least
 * (-4), of their element type (-6). Results: 0 or -4. conjugate != 0
 * conjugates x. The comparison answers 0, -4 or -999 (also in x's last
 * error), the elements matching as in ZelMatMatEq; the inner product's record
 * holds status -4 for integer vectors. ZelVecConvert makes a new vector owned
 * by the caller in the other storage, keeping elements whose magnitude (or
 * either part) exceeds the threshold; null for integer vectors or failure. */
ZEL_API int32_t ZelVecVecAdd(ZelVector* z, const ZelVector* x, const ZelVector* y);
ZEL_API int32_t ZelVecVecSub(ZelVector* z, const ZelVector* x, const ZelVector* y);
ZEL_API int32_t ZelVecVecElementwiseMul(ZelVector* z, const ZelVector* x, const ZelVector* y, int32_t conjugate);
ZEL_API int32_t ZelVecVecEq(ZelVector* x, const ZelVector* y, double tolerance);
ZEL_API ZelComplexResult ZelVecVecInnerMul(const ZelVector* x, const ZelVector* y, int32_t conjugate);
ZEL_API ZelVector* ZelVecConvert(const ZelVector* v, double threshold);

/* Heap sort of the integer or double elements start..end (0-based,
 * inclusive) of source, ascending (descending != 0). With index null the
 * elements are sorted in place; otherwise source stays and the integer index
 * vector receives the sorted offsets start..end, each plus `offset`, in its
 * first end - start + 1 elements. Not stable. Reports nothing: a call it
 * cannot carry out (null or damaged source, complex elements, start < 0, end
 * at or past the count, an index vector too short or not integer) does
 * nothing. */
ZEL_API void ZelHpsort(ZelArray* source, ZelArray* index, int32_t start, int32_t end, int32_t descending,
                       int32_t offset);

ZEL_EXTERN_C_END

#endif
