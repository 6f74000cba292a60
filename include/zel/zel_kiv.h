/* libzel: the Kiv direct-solver handles.
 *
 * A host enters A x = b element by element into raw arrays held in a
 * common-memory block, then solves through a dense handle (LU) or a sparse
 * handle (row-compressed, the sparse direct solver). Create the block first,
 * make handles over it (creating, resetting or resizing a handle clears the
 * whole block, which every handle over it shares), free the handles, and free
 * the block last. Rows, columns and vector indices are 1-based.
 *
 * Each record ends with a kind word after its documented fields. Since no
 * word at the head of a record tells its kind, the library keeps a note of
 * every block and handle it made and judges a pointer by that note before it
 * reads anything: a record of another kind (however short), a copy of a
 * handle or a released one passed where a handle is expected answers as a
 * null handle and is neither read nor written.
 */
#ifndef ZEL_KIV_H
#define ZEL_KIV_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

/* The block's seven fields; each handle begins with a copy of them. */
#define KIV_COMMON_FIELDS                                                          \
    double* values;          /* capacity matrix entries */                         \
    double* rhs;             /* maximum */                                         \
    double* solution;        /* maximum */                                         \
    int32_t* row_pointers;   /* maximum + 1: dense pivots, or sparse row starts */ \
    int32_t* column_indices; /* capacity, or null */                               \
    int32_t capacity;                                                              \
    int32_t maximum

/* The common-memory block. factored_n is the order of the LU factors the
 * values hold (0 when they hold entries) and factor_info the factorisation's
 * info: a dense solve of that order reuses them (or answers that info again),
 * and any element write, reset or size change forgets them. */
typedef struct KivCommonMemory {
    KIV_COMMON_FIELDS;
    uint32_t kind;
    int32_t factored_n;
    int32_t factor_info;
} KivCommonMemory;

/* The dense handle: a copy of the block's fields, then its own. */
typedef struct KivGeneralSolver {
    KIV_COMMON_FIELDS;
    KivCommonMemory* common;
    int32_t info; /* LAPACK info of the last solve */
    int32_t lda;
    int32_t ldb;
    char trans;
    int32_t nrhs;
    int32_t n;
    uint32_t kind;
} KivGeneralSolver;

/* The sparse handle. */
typedef struct KivSparseSolver {
    KIV_COMMON_FIELDS;
    KivCommonMemory* common;
    int32_t n;
    int32_t matrix_type; /* -2, 2 or 11 */
    int32_t nrhs;
    void* pt[64];      /* the solver's handle */
    int32_t iparm[64]; /* the solver's parameters */
    int32_t maxfct;
    int32_t mnum;
    int32_t phase;
    int32_t error; /* error of the last phase run (a failing phase's, not the release's) */
    int32_t msglvl;
    double spare;
    int32_t perm;
    int32_t declared; /* non-zeros the matrix will have */
    int32_t entered;
    int32_t rows_started;
    uint32_t kind;
} KivSparseSolver;

ZEL_LAYOUT_CHECK(offsetof(KivCommonMemory, values) == 0);
ZEL_LAYOUT_CHECK(offsetof(KivCommonMemory, rhs) == 8);
ZEL_LAYOUT_CHECK(offsetof(KivCommonMemory, solution) == 16);
ZEL_LAYOUT_CHECK(offsetof(KivCommonMemory, row_pointers) == 24);
ZEL_LAYOUT_CHECK(offsetof(KivCommonMemory, column_indices) == 32);
ZEL_LAYOUT_CHECK(offsetof(KivCommonMemory, capacity) == 40);
ZEL_LAYOUT_CHECK(offsetof(KivCommonMemory, maximum) == 44);
ZEL_LAYOUT_CHECK(offsetof(KivCommonMemory, kind) == 48);
ZEL_LAYOUT_CHECK(offsetof(KivCommonMemory, factored_n) == 52);
ZEL_LAYOUT_CHECK(offsetof(KivCommonMemory, factor_info) == 56);
ZEL_LAYOUT_CHECK(sizeof(KivCommonMemory) == 64);
ZEL_LAYOUT_CHECK(offsetof(KivGeneralSolver, common) == 48);
ZEL_LAYOUT_CHECK(offsetof(KivGeneralSolver, info) == 56);
ZEL_LAYOUT_CHECK(offsetof(KivGeneralSolver, lda) == 60);
ZEL_LAYOUT_CHECK(offsetof(KivGeneralSolver, ldb) == 64);
ZEL_LAYOUT_CHECK(offsetof(KivGeneralSolver, trans) == 68);
ZEL_LAYOUT_CHECK(offsetof(KivGeneralSolver, nrhs) == 72);
ZEL_LAYOUT_CHECK(offsetof(KivGeneralSolver, n) == 76);
ZEL_LAYOUT_CHECK(offsetof(KivGeneralSolver, kind) == 80);
ZEL_LAYOUT_CHECK(sizeof(KivGeneralSolver) == 88);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, common) == 48);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, n) == 56);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, matrix_type) == 60);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, nrhs) == 64);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, pt) == 72);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, iparm) == 584);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, maxfct) == 840);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, mnum) == 844);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, phase) == 848);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, error) == 852);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, msglvl) == 856);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, spare) == 864);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, perm) == 872);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, declared) == 876);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, entered) == 880);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, rows_started) == 884);
ZEL_LAYOUT_CHECK(offsetof(KivSparseSolver, kind) == 888);
ZEL_LAYOUT_CHECK(sizeof(KivSparseSolver) == 896);

/* Common memory: capacity entries, equations up to maximum; withColumns
 * non-zero makes the column-index array a sparse handle needs. Null for a
 * size below 1, a maximum of 2^31 - 1 or no memory. */
ZEL_API KivCommonMemory* KivAllocCommonMemory(int32_t capacity, int32_t maximum, int32_t withColumns);
ZEL_API void KivFreeCommonMemory(KivCommonMemory* block);

/* Dense handle (n x n column-major, leading dimension n). Creation is
 * refused (null) unless 1 <= n <= maximum, n * n <= capacity and nrhs is 1.
 * KivGeneralSetEquationSize returns the block's maximum and changes nothing
 * for an n it refuses. Solve: the LAPACK info (positive: singular, nothing
 * solved), or -1 for a null handle. */
ZEL_API KivGeneralSolver* KivGeneralAlloc(int32_t n, int32_t nrhs, KivCommonMemory* block);
ZEL_API void KivGeneralFree(void* handle);
ZEL_API void KivGeneralReset(KivGeneralSolver* handle);
ZEL_API int32_t KivGeneralSetEquationSize(KivGeneralSolver* handle, int32_t n);
ZEL_API void KivGeneralSetMatrixElement(KivGeneralSolver* handle, int32_t row, int32_t column, double value);
ZEL_API double KivGeneralGetMatrixElement(KivGeneralSolver* handle, int32_t row, int32_t column);
ZEL_API int32_t KivGeneralSetConstantVectorElement(KivGeneralSolver* handle, int32_t i, double value);
ZEL_API double KivGeneralGetConstantVectorElement(KivGeneralSolver* handle, int32_t i);
ZEL_API double KivGeneralGetSolutionVectorElement(KivGeneralSolver* handle, int32_t i);
ZEL_API int32_t KivGeneralSolve(KivGeneralSolver* handle);
ZEL_API int32_t KivGeneralGetLastError(KivGeneralSolver* handle);

/* Sparse handle (types -2 and 2: upper triangle only; 11: unsymmetric).
 * Creation is refused (null) unless 1 <= n <= maximum, 1 <= nnz <=
 * capacity and the block has column indices. Entries are appended row by
 * row: 0, 1 row or column outside 1..n (nothing stored), 2 all nnz entered
 * (nothing stored), 3 row out of order (stored, no row started). Solve: 0;
 * 1 entries incomplete; 2 analysis, 3 factorisation, 4 solve failed (the
 * handle's error holds that phase's code); else the release's error. */
ZEL_API KivSparseSolver* KivSparseAlloc(int32_t n, int32_t nnz, int32_t matrixType, KivCommonMemory* block);
ZEL_API void KivSparseFree(void* handle);
ZEL_API void KivSparseReset(KivSparseSolver* handle);
ZEL_API int32_t KivSparseSetEquationSize(KivSparseSolver* handle, int32_t n, int32_t nnz);
ZEL_API int32_t KivSparseAddNonZeroMatrixElement(KivSparseSolver* handle, int32_t row, int32_t column, double value);
ZEL_API int32_t KivSparseGetInternalIndex(KivSparseSolver* handle, int32_t row, int32_t column);
ZEL_API int32_t KivSparseGetInternalOffsetIndex(KivSparseSolver* handle, int32_t row, int32_t column, int32_t k);
ZEL_API double KivSparseGetInternalValue(KivSparseSolver* handle, int32_t slot);
ZEL_API void KivSparseSetInternalValue(KivSparseSolver* handle, int32_t slot, double value);
ZEL_API void KivSparseAddInternalValue(KivSparseSolver* handle, int32_t slot, double value);
ZEL_API int32_t KivSparseSetConstantVectorElement(KivSparseSolver* handle, int32_t i, double value);
ZEL_API double KivSparseGetConstantVectorElement(KivSparseSolver* handle, int32_t i);
ZEL_API double KivSparseGetSolutionVectorElement(KivSparseSolver* handle, int32_t i);
ZEL_API int32_t KivSparseSolve(KivSparseSolver* handle);
ZEL_API int32_t KivSparseGetLastError(KivSparseSolver* handle);

ZEL_EXTERN_C_END

#endif
