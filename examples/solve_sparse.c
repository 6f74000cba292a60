/* A host solving the sparse system
 *     [4 1 0]       [5]
 *     [1 4 1] x  =  [6]      (x = (1, 1, 1))
 *     [0 1 4]       [5]
 * twice: through a Kiv sparse handle over a common-memory block, entering
 * the non-zeros row by row, and through the LU family on a sparse matrix.
 * Then it changes one value in its slot and solves again. */
#include <math.h>
#include <stdio.h>

#include "zel/zel.h"

enum { n = 3, nnz = 7 };
static const int rows[nnz] = {1, 1, 2, 2, 2, 3, 3};
static const int cols[nnz] = {1, 2, 1, 2, 3, 2, 3};
static const double vals[nnz] = {4, 1, 1, 4, 1, 1, 4};
static const double rhs[n] = {5, 6, 5};

static int with_handle(void) {
    KivCommonMemory* block = KivAllocCommonMemory(nnz, n, 1);
    KivSparseSolver* h = block != NULL ? KivSparseAlloc(n, nnz, 11, block) : NULL;
    if (h == NULL) {
        fprintf(stderr, "no block or handle\n");
        KivFreeCommonMemory(block);
        return 1;
    }
    for (int k = 0; k < nnz; ++k) KivSparseAddNonZeroMatrixElement(h, rows[k], cols[k], vals[k]);
    for (int i = 0; i < n; ++i) KivSparseSetConstantVectorElement(h, i + 1, rhs[i]);
    int rc = KivSparseSolve(h);
    printf("Kiv sparse handle: status %d, x =", rc);
    for (int i = 1; i <= n; ++i) printf(" %.15g", KivSparseGetSolutionVectorElement(h, i));
    printf("\n");

    /* A(2, 2) = 5 in its slot, b(2) = 7: the solution stays (1, 1, 1). */
    const int slot = KivSparseGetInternalIndex(h, 2, 2);
    KivSparseSetInternalValue(h, slot, 5.0);
    KivSparseSetConstantVectorElement(h, 2, 7.0);
    rc |= KivSparseSolve(h);
    printf("after A(2,2) = 5 in slot %d: status %d, x(2) = %.15g\n", slot, rc, KivSparseGetSolutionVectorElement(h, 2));

    KivSparseFree(h);
    KivFreeCommonMemory(block);
    return rc != 0;
}

static int with_lu_family(void) {
    ZelMatrix* a = ZelMatrixAlloc(n, n, 0, 0, ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE);
    ZelVector* b = ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    ZelVector* x = ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    ZelLuSolver* solver = ZelLuSolverAlloc();
    int rc = 1;
    if (a != NULL && b != NULL && x != NULL && solver != NULL) {
        for (int k = 0; k < nnz; ++k) ZelMatrixSetDouble(a, vals[k], rows[k], cols[k]);
        for (int i = 0; i < n; ++i) ZelVectorSetDouble(b, rhs[i], i + 1);
        rc = ZelLuDecomp(solver, a, NULL, NULL, 0);
        if (rc == 0) rc = ZelLuSolve(solver, a, b, x, NULL, NULL, 0, 0);
        printf("LU family, sparse A: status %d, x =", rc);
        for (int i = 1; i <= n; ++i) printf(" %.15g", ZelVectorGetDouble(x, i));
        printf("\n");
        ZelLuSparseDispose(solver, NULL, NULL, NULL, 0);
    }
    ZelLuSolverFree(solver);
    ZelMatrixFree(a);
    ZelVectorFree(b);
    ZelVectorFree(x);
    return rc != 0;
}

int main(void) { return with_handle() | with_lu_family(); }
