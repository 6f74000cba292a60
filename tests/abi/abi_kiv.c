/* C host checks of the sparse direct solvers: every Kiv export and
 * ZelLuSparseDispose resolve, the records have the documented offsets, and
 * the 3 x 3 system [[4, 1, 0], [1, 4, 1], [0, 1, 4]] x = (5, 6, 5) solves to
 * (1, 1, 1) through a sparse handle, a dense handle and the LU family. */
#include <math.h>
#include <stddef.h>

#include "abi.h"

/* Checks the sparse direct solvers from a C host by solving one 3 x 3 tridiagonal system three
   ways. A common memory block is allocated once and shared. A sparse solver is built on it, filled
   in row order, solved and freed. A general solver is then built on the same block, filled and
   solved, and only after that is the block freed. The third path uses library matrix and vector
   objects with an LU solver: decompose, solve in place, then dispose the sparse factor. */
static const char* const kKivExports[] = {
    "KivAllocCommonMemory",
    "KivFreeCommonMemory",
    "KivGeneralAlloc",
    "KivGeneralFree",
    "KivGeneralReset",
    "KivGeneralSetEquationSize",
    "KivGeneralSetMatrixElement",
    "KivGeneralGetMatrixElement",
    "KivGeneralSetConstantVectorElement",
    "KivGeneralGetConstantVectorElement",
    "KivGeneralGetSolutionVectorElement",
    "KivGeneralSolve",
    "KivGeneralGetLastError",
    "KivSparseAlloc",
    "KivSparseFree",
    "KivSparseReset",
    "KivSparseSetEquationSize",
    "KivSparseAddNonZeroMatrixElement",
    "KivSparseGetInternalIndex",
    "KivSparseGetInternalOffsetIndex",
    "KivSparseGetInternalValue",
    "KivSparseSetInternalValue",
    "KivSparseAddInternalValue",
    "KivSparseSetConstantVectorElement",
    "KivSparseGetConstantVectorElement",
    "KivSparseGetSolutionVectorElement",
    "KivSparseSolve",
    "KivSparseGetLastError",
    "ZelLuSparseDispose",
};

/* The seven nonzeros are listed row by row, which the sparse path relies on: row_pointers then
   reads 1, 3, 6, 8, the 1-based start of each row plus the end, since rows hold 2, 3 and 2
   entries. */
static const int kRows[] = {1, 1, 2, 2, 2, 3, 3}, kCols[] = {1, 2, 1, 2, 3, 2, 3};
static const double kVals[] = {4, 1, 1, 4, 1, 1, 4}, kRhs[] = {5, 6, 5};

ABI_GROUP(kiv) {
    for (size_t k = 0; k < sizeof kKivExports / sizeof kKivExports[0]; ++k) abi_sym(kKivExports[k]);
    ABI_LOAD(KivAllocCommonMemory);
    ABI_LOAD(KivFreeCommonMemory);
    ABI_LOAD(KivSparseAlloc);
    ABI_LOAD(KivSparseFree);
    ABI_LOAD(KivSparseAddNonZeroMatrixElement);
    ABI_LOAD(KivSparseSetConstantVectorElement);
    ABI_LOAD(KivSparseGetSolutionVectorElement);
    ABI_LOAD(KivSparseGetInternalIndex);
    ABI_LOAD(KivSparseSolve);
    ABI_LOAD(KivGeneralAlloc);
    ABI_LOAD(KivGeneralFree);
    ABI_LOAD(KivGeneralSetMatrixElement);
    ABI_LOAD(KivGeneralSetConstantVectorElement);
    ABI_LOAD(KivGeneralGetSolutionVectorElement);
    ABI_LOAD(KivGeneralSolve);
    ABI_LOAD(ZelMatrixAlloc);
    ABI_LOAD(ZelMatrixSetDouble);
    ABI_LOAD(ZelMatrixFree);
    ABI_LOAD(ZelVectorAlloc);
    ABI_LOAD(ZelVectorSetDouble);
    ABI_LOAD(ZelVectorGetDouble);
    ABI_LOAD(ZelVectorFree);
    ABI_LOAD(ZelLuSolverAlloc);
    ABI_LOAD(ZelLuSolverFree);
    ABI_LOAD(ZelLuDecomp);
    ABI_LOAD(ZelLuSolve);
    ABI_LOAD(ZelLuSparseDispose);
    if (abi_failures) return;

    /* The second name is the same function. */
    ABI_CHECK(abi_sym("KivSparseFree") == abi_sym("KivGeneralFree"));

    KivCommonMemory* block = p_KivAllocCommonMemory(9, 3, 1);
    ABI_CHECK(block != NULL);
    if (block == NULL) return;
    KivSparseSolver* h = p_KivSparseAlloc(3, 7, 11, block);
    /* row_pointers[3] is already 8, one past the 7 nonzeros in 1-based terms, before any element
       is added. */
    ABI_CHECK(h != NULL && block->row_pointers[3] == 8);
    if (h != NULL) {
        for (int k = 0; k < 7; ++k) ABI_CHECK(p_KivSparseAddNonZeroMatrixElement(h, kRows[k], kCols[k], kVals[k]) == 0);
        ABI_CHECK(block->row_pointers[0] == 1 && block->row_pointers[1] == 3 && block->row_pointers[2] == 6);
        for (int i = 0; i < 3; ++i) p_KivSparseSetConstantVectorElement(h, i + 1, kRhs[i]);
        ABI_CHECK(p_KivSparseSolve(h) == 0 && h->error == 0);
        for (int i = 1; i <= 3; ++i) ABI_CHECK(fabs(p_KivSparseGetSolutionVectorElement(h, i) - 1.0) < 1e-14);
        /* 4 is the 0-based place of (2, 3) in row-ordered storage: (1,1)=0, (1,2)=1, (2,1)=2,
           (2,2)=3, (2,3)=4. (1, 3) is not stored and gives -1. */
        ABI_CHECK(p_KivSparseGetInternalIndex(h, 2, 3) == 4 && p_KivSparseGetInternalIndex(h, 1, 3) == -1);
        p_KivSparseFree(h);
    }

    KivGeneralSolver* g = p_KivGeneralAlloc(3, 1, block);
    ABI_CHECK(g != NULL && g->common == block && g->trans == 'N');
    if (g != NULL) {
        for (int k = 0; k < 7; ++k) p_KivGeneralSetMatrixElement(g, kRows[k], kCols[k], kVals[k]);
        /* The general solver writes column-major into the shared block: entry k = 4 is (2, 3),
           found at 3 * (3 - 1) + 2 - 1 = 7. */
        ABI_CHECK(block->values[3 * (kCols[4] - 1) + kRows[4] - 1] == kVals[4]);
        for (int i = 0; i < 3; ++i) p_KivGeneralSetConstantVectorElement(g, i + 1, kRhs[i]);
        /* Success shows both in the return value and in g->info. */
        ABI_CHECK(p_KivGeneralSolve(g) == 0 && g->info == 0);
        for (int i = 1; i <= 3; ++i) ABI_CHECK(fabs(p_KivGeneralGetSolutionVectorElement(g, i) - 1.0) < 1e-14);
        p_KivGeneralFree(g);
    }
    p_KivFreeCommonMemory(block);

    ZelMatrix* a = p_ZelMatrixAlloc(3, 3, 0, 0, ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE);
    ZelVector* b = p_ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    ZelLuSolver* solver = p_ZelLuSolverAlloc();
    ABI_CHECK(a != NULL && b != NULL && solver != NULL);
    if (a != NULL && b != NULL && solver != NULL) {
        for (int k = 0; k < 7; ++k) p_ZelMatrixSetDouble(a, kVals[k], kRows[k], kCols[k]);
        for (int i = 0; i < 3; ++i) p_ZelVectorSetDouble(b, kRhs[i], i + 1);
        /* Decomposition takes only the sparse matrix and leaves a sparse handle in the solver,
           with sparse_params[7] expected to be 2. */
        ABI_CHECK(p_ZelLuDecomp(solver, a, NULL, NULL, 0) == 0);
        ABI_CHECK(solver->sparse_handle[0] != NULL && solver->sparse_params[7] == 2);
        /* X may be B. */
        ABI_CHECK(p_ZelLuSolve(solver, a, b, b, NULL, NULL, 0, 0) == 0);
        /* b served as both right-hand side and solution, so it now holds (1, 1, 1). */
        for (int i = 1; i <= 3; ++i) ABI_CHECK(fabs(p_ZelVectorGetDouble(b, i) - 1.0) < 1e-14);
        /* Dispose releases the sparse factor and clears sparse_handle[0]; the solver, matrix and
           vector are still freed separately below. */
        ABI_CHECK(p_ZelLuSparseDispose(solver, NULL, NULL, NULL, 0) == 0 && solver->sparse_handle[0] == NULL);
    }
    p_ZelLuSolverFree(solver);
    p_ZelMatrixFree(a);
    p_ZelVectorFree(b);
}
