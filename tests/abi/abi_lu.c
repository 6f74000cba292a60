/* C host checks of the LU family and the product wrappers: every export
 * resolves, the typical dense request runs end to end, and the condition
 * record comes back by value. */
#include <math.h>
#include <stddef.h>

#include "abi.h"

/* Only the first eleven names are loaded and called below; the rest are checked only for resolving
   by name through abi_sym. */
static const char* const kLuExports[] = {
    "ZelLuSolverAlloc", "ZelLuSolverFree", "ZelLuDecomp", "ZelLuSolve", "ZelLuCondition", "ZelGemv",
    "ZelGbmv",          "ZelHpmv",         "ZelDspmv",    "ZelTpmv",    "ZelLeMvv",       "ZelGemm",
    "ZelCsrGemv",       "ZelCsrSymv",      "ZelCsrmv",    "ZelCsrmm",
};

ABI_GROUP(lu) {
    /* The bound comes from the table's size, so a name added to the table is checked with no other
       change. */
    for (size_t k = 0; k < sizeof kLuExports / sizeof kLuExports[0]; ++k) abi_sym(kLuExports[k]);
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
    ABI_LOAD(ZelLuCondition);
    ABI_LOAD(ZelGetType);
    ABI_LOAD(ZelGemv);
    /* Once any check has failed, the group stops here, so none of the loaded function pointers is
       called. */
    if (abi_failures) return;

    /* A = [2 1 1; 4 -6 0; -2 7 2], b = (5, -2, 9): x = (1, 1, 2); one-norm 14, rcond 1/31.5. */
    const double coeff[3][3] = {{2, 1, 1}, {4, -6, 0}, {-2, 7, 2}};
    const double b[3] = {5, -2, 9};
    ZelMatrix* a = p_ZelMatrixAlloc(3, 3, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
    ZelVector* x = p_ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    ZelVector* pivots = p_ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_INT);
    ZelVector* work = p_ZelVectorAlloc(256, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    ZelLuSolver* solver = p_ZelLuSolverAlloc();
    ABI_CHECK(a != NULL && x != NULL && pivots != NULL && work != NULL && solver != NULL);
    /* ABI_CHECK only records a failure, so this return is what keeps a null handle from being
       passed on below. */
    if (a == NULL || x == NULL || pivots == NULL || work == NULL || solver == NULL) return;
    for (int i = 1; i <= 3; ++i) {
        /* ZelMatrixSetDouble must return the element's 1-based column-major position, for example
           i = 2, j = 3 gives (3 - 1) * 3 + 2 = 8. */
        for (int j = 1; j <= 3; ++j) ABI_CHECK(p_ZelMatrixSetDouble(a, coeff[i - 1][j - 1], i, j) == (j - 1) * 3 + i);
        /* x starts as b because ZelLuSolve overwrites it with the solution, which the check after
           the solve expects to be (1, 1, 2). */
        p_ZelVectorSetDouble(x, b[i - 1], i);
    }

    /* The product wrapper agrees with b before A is factored. */
    ZelVector* y = p_ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    ZelVector* ones = p_ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    p_ZelVectorSetDouble(ones, 1, 1);
    p_ZelVectorSetDouble(ones, 1, 2);
    /* ones holds the known solution (1, 1, 2), so A times it is b exactly in integers, which lets
       the check compare with ==. */
    p_ZelVectorSetDouble(ones, 2, 3);
    ABI_CHECK(p_ZelGemv(y, a, ones, 0, 1.0, 0.0, 0.0, 0.0) == 0);
    for (int i = 1; i <= 3; ++i) ABI_CHECK(p_ZelVectorGetDouble(y, i) == b[i - 1]);

    /* The same pivots and work vectors are passed to the decomposition, the solve and the
       condition estimate in turn. */
    ABI_CHECK(p_ZelLuDecomp(solver, a, pivots, work, 0) == 0);
    /* After factoring, the solver reports the factored matrix's type as its own. */
    ABI_CHECK(solver->status == 0 && p_ZelGetType(solver) == a->type);
    ABI_CHECK(p_ZelLuSolve(solver, a, NULL, x, pivots, NULL, 1, 0) == 0);
    for (int i = 1; i <= 3; ++i) ABI_CHECK(fabs(p_ZelVectorGetDouble(x, i) - (i == 3 ? 2.0 : 1.0)) < 1e-14);
    /* The expected 1/31.5 equals 1 / (14 × 2.25), where 2.25 (36/16) is the largest column sum of
       |A⁻¹|. */
    ZelConditionResult cond = p_ZelLuCondition(solver, a, work, -14.0, pivots, 0);
    ABI_CHECK(cond.status == 0.0 && fabs(cond.rcond - 1 / 31.5) < 1e-14);
    /* A sparse matrix has no condition estimate. */
    ZelMatrix* sparse = p_ZelMatrixAlloc(3, 3, 0, 0, ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE);
    /* The sparse matrix has no entries set; the record still comes back by value, with status -999
       and rcond 0. */
    cond = p_ZelLuCondition(solver, sparse, work, 1.0, pivots, 0);
    ABI_CHECK(cond.status == -999.0 && cond.rcond == 0.0);

    p_ZelLuSolverFree(solver);
    /* Freeing NULL must be accepted. */
    p_ZelLuSolverFree(NULL);
    p_ZelMatrixFree(sparse);
    p_ZelMatrixFree(a);
    p_ZelVectorFree(x);
    p_ZelVectorFree(y);
    p_ZelVectorFree(ones);
    p_ZelVectorFree(pivots);
    p_ZelVectorFree(work);
}
