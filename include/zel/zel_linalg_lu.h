/* libzel: linear algebra, LU family.
 *
 * The LU family factors a square matrix in place (dense general, extended
 * band, packed symmetric, Hermitian or triangular), solves with the factors
 * and estimates the reciprocal condition number. The BLAS-level products
 * are declared in zel_linalg_blas.h, included here for hosts that reach them
 * through this header.
 *
 * Transpose codes, by absolute value: 2 transposed, 3 conjugate-transposed,
 * anything else not transposed.
 */
#ifndef ZEL_LINALG_LU_H
#define ZEL_LINALG_LU_H

#include "zel_base.h"
#include "zel_linalg_blas.h"

ZEL_EXTERN_C_BEGIN

/* Options word of the LU family (whole-mask tests). 0 is plain LU with
 * partial pivoting. For a dense general matrix the first of symmetric,
 * Hermitian, upper, lower that holds decides; lower also selects the lower
 * triangle for the symmetric and Hermitian factorisations. */
enum {
    ZEL_LU_SYMMETRIC = 0x1080100,
    ZEL_LU_HERMITIAN = 0x1100100,
    ZEL_LU_UPPER = 0x1020100,
    ZEL_LU_LOWER = 0x1040100,
    ZEL_LU_POSITIVE_DEFINITE = 0x12000000
};

/* The LU solver object. flags is the OR of the kind words of every matrix
 * decomposed with it (ZelGetType reads it); status is the result of the last
 * decomposition or solve. The sparse arrays belong to the sparse direct path.
 * Every word of the record is one of these fields, zero when new, so none can
 * carry a tag: the library keeps a note of the solvers it made instead, and
 * anything else given as a solver (another family's record, a copy, a freed
 * solver) answers -2 (ZelLuCondition: status -2) and is neither written nor
 * released. */
typedef struct ZelLuSolver {
    ZelTypeFlags flags;
    int32_t status;
    int32_t sparse_params[128];
    void* sparse_handle[64];
} ZelLuSolver;

/* Result of ZelLuCondition (16 bytes, returned in xmm0 + xmm1): the
 * reciprocal condition number and the status, both as doubles. */
typedef struct ZelConditionResult {
    double rcond;
    double status;
} ZelConditionResult;

ZEL_LAYOUT_CHECK(offsetof(ZelLuSolver, flags) == 0);
ZEL_LAYOUT_CHECK(offsetof(ZelLuSolver, status) == 4);
ZEL_LAYOUT_CHECK(offsetof(ZelLuSolver, sparse_params) == 8);
ZEL_LAYOUT_CHECK(offsetof(ZelLuSolver, sparse_handle) == 520);
ZEL_LAYOUT_CHECK(sizeof(ZelLuSolver) == 1032);
ZEL_LAYOUT_CHECK(offsetof(ZelConditionResult, rcond) == 0);
ZEL_LAYOUT_CHECK(offsetof(ZelConditionResult, status) == 8);
ZEL_LAYOUT_CHECK(sizeof(ZelConditionResult) == 16);

/* LU family. b and x are vectors or dense general matrices (one right-hand
 * side per column). LU and band LU factor a rows x columns matrix; the other
 * factorisations, the solves and the estimates take a square one. The solves
 * and estimates take the pivots the decomposition left: pivots no
 * factorisation of that order could have written are refused with -8. */

/* A zeroed solver (flags 0, status 0), or null when memory runs out. */
ZEL_API ZelLuSolver* ZelLuSolverAlloc(void);
/* Releases the solver and any sparse factorisation it holds; null is
 * accepted. The matrices and vectors used with it stay the caller's. */
ZEL_API void ZelLuSolverFree(ZelLuSolver* solver);
/* Factors A in place by its kind and options (a sparse A: see below); A's
 * flags are ORed into solver->flags and the result is also solver->status.
 * pivots: a dense int32 vector of at least min(rows, columns) entries,
 * required by band LU, LU and the symmetric and Hermitian indefinite
 * factorisations, unread by Cholesky and the triangles, and never read or
 * written on the sparse path, where it may be null. work: required by the
 * dense symmetric and Hermitian indefinite factorisations only (its
 * capacity in elements of A's type is their workspace length), ignored
 * elsewhere. Result: 0; the kit's info (-i argument i, +i the 1-based
 * position of a zero pivot or of a minor not positive definite, A then
 * holding partial factors); -8 a kind the family does not take; -2 a
 * required object missing, -4 and -6 objects of the wrong size or kind.
 * A triangle (or the upper or lower option) is used as it stands: 0. */
ZEL_API int32_t ZelLuDecomp(ZelLuSolver* solver, ZelMatrix* a, ZelVector* pivots, ZelVector* work, int32_t options);
/* Solves with the factors ZelLuDecomp left in A (and pivots), with the same
 * options. Dense kinds: x holds the right-hand sides and receives the
 * solutions in place; b and reserved are ignored; trans applies to band, LU
 * and triangular solves. Sparse A: b holds the right-hand sides (unchanged),
 * x receives the solutions, pivots may be null (never read) and trans is
 * ignored. Result (also solver->status): 0, the kit's info, or the codes of
 * ZelLuDecomp. */
ZEL_API int32_t ZelLuSolve(ZelLuSolver* solver, ZelMatrix* a, void* b, void* x, ZelVector* pivots, void* reserved,
                           int32_t trans, int32_t options);
/* A sparse A (row-compressed, square) goes to the sparse direct solver: the
 * decomposition analyses and factors it into the solver's handle, the solve
 * reads B's columns and writes as many into X, a vector or matrix with room
 * for them (X may be B; the transpose code is ignored), and
 * ZelLuSparseDispose releases the factorisation (a new decomposition and
 * ZelLuSolverFree release it too). Their codes are the solver's: 0; -1 input
 * inconsistent, or a solve without a factorisation of this matrix; -2 out
 * of memory; -3 ordering failed; -4 zero pivot, not positive definite or
 * singular; -5 internal. -999: the kind has no sparse solver type (a
 * solve answers -1 for it). The
 * middle arguments of ZelLuSparseDispose are ignored. It returns 0 without
 * touching the status for a solver that ever factored a dense matrix, else
 * the release's code (also solver->status). */
ZEL_API int32_t ZelLuSparseDispose(ZelLuSolver* solver, void* reserved1, void* reserved2, void* reserved3,
                                   int32_t options);
/* The reciprocal condition number from the factors in A (the pivots as the
 * decomposition left them, unread by plain LU, Cholesky and triangles).
 * anorm is A's norm before factoring: anorm < 0 selects the one-norm with
 * |anorm|, otherwise the infinity norm. work: 512 n bytes, then the
 * routine's second workspace (the complex symmetric and Hermitian estimates
 * take none and need only their first). Result {rcond, status as a
 * double}: the kit's info, -999 for a sparse A, -9999 for a kind the family
 * does not take, or the codes of ZelLuDecomp; solver->status is left 0. */
ZEL_API ZelConditionResult ZelLuCondition(ZelLuSolver* solver, ZelMatrix* a, ZelVector* work, double anorm,
                                          ZelVector* pivots, int32_t options);

ZEL_EXTERN_C_END

#endif
