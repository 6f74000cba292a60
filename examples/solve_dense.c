/* A host solving a dense general system A x = b with the LU family:
 * create and fill A, put b into x, factor, solve, estimate the condition
 * number, read the solution back and free everything. */
#include <math.h>
#include <stdio.h>

#include "zel/zel.h"

int main(void) {
    enum { n = 3 };
    const double coeff[n][n] = {{2, 1, 1}, {4, -6, 0}, {-2, 7, 2}};
    const double b[n] = {5, -2, 9};

    ZelMatrix* a = ZelMatrixAlloc(n, n, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
    ZelVector* x = ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    ZelVector* pivots = ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | ZEL_INT);
    /* The condition estimate takes 512 n bytes of workspace and then n integers. */
    ZelVector* work = ZelVectorAlloc(64 * n + n, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    ZelLuSolver* solver = ZelLuSolverAlloc();
    if (a == NULL || x == NULL || pivots == NULL || work == NULL || solver == NULL) {
        fprintf(stderr, "allocation failed\n");
        return 1;
    }

    double norm1 = 0; /* one-norm of A, taken before A is factored in place */
    for (int j = 1; j <= n; ++j) {
        double column = 0;
        for (int i = 1; i <= n; ++i) {
            ZelMatrixSetDouble(a, coeff[i - 1][j - 1], i, j);
            column += fabs(coeff[i - 1][j - 1]);
        }
        if (column > norm1) norm1 = column;
    }
    for (int i = 1; i <= n; ++i) ZelVectorSetDouble(x, b[i - 1], i);

    int status = ZelLuDecomp(solver, a, pivots, work, 0);
    if (status == 0) status = ZelLuSolve(solver, a, NULL, x, pivots, NULL, 1, 0);
    /* A negative norm asks for the one-norm estimate. */
    ZelConditionResult cond = ZelLuCondition(solver, a, work, -norm1, pivots, 0);

    int ok = status == 0 && cond.status == 0.0;
    printf("LU solve of a 3 x 3 system: status %d, x =", status);
    const double expected[n] = {1, 1, 2};
    for (int i = 1; i <= n; ++i) {
        double xi = ZelVectorGetDouble(x, i);
        printf(" %g", xi);
        if (fabs(xi - expected[i - 1]) > 1e-12) ok = 0;
    }
    printf("\nreciprocal condition number (one-norm) %.6f\n", cond.rcond);

    ZelLuSolverFree(solver);
    ZelMatrixFree(a);
    ZelVectorFree(x);
    ZelVectorFree(pivots);
    ZelVectorFree(work);
    return ok ? 0 : 1;
}
