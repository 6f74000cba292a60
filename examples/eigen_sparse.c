/* A host asking for the eigenvalues in [0, 1] of the Laplacian
 * tridiag(-1, 2, -1) of order 10, held as the upper triangle of a sparse
 * symmetric matrix. They are 2 - 2 cos(k pi / 11) for k = 1, 2, 3. The
 * search subspace is W's length, 6, which must exceed the count found. */
#include <math.h>
#include <stdio.h>

#include "zel/zel.h"

enum { n = 10, m0 = 6 };

int main(void) {
    ZelMatrix* a = ZelMatrixAlloc(n, n, 0, 0, ZEL_SYMMETRIC | ZEL_SPARSE | ZEL_DOUBLE);
    ZelVector* w = ZelVectorAlloc(m0, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    ZelVector* res = ZelVectorAlloc(m0, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    ZelMatrix* x = ZelMatrixAlloc(n, m0, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
    for (int i = 1; i <= n; ++i) {
        ZelMatrixSetDouble(a, 2.0, i, i);
        if (i < n) ZelMatrixSetDouble(a, -1.0, i, i + 1);
    }

    const ZelFeastResult r = ZelEgvSolveS(a, NULL, w, x, 0.0, 1.0, res);
    printf("sparse interval eigensolver: status %d, %.0f eigenvalues in [0, 1], trace change %.3g\n", r.status, r.found,
           r.error);
    int bad = r.status != 0 || r.found != 3.0;
    for (int k = 0; k < (int)r.found; ++k) {
        const double value = ((double*)w->data)[k];
        const double exact = 2.0 - 2.0 * cos((k + 1) * acos(-1.0) / 11.0);
        printf("  lambda %d = %.12f (exact %.12f, residual %.2g)\n", k + 1, value, exact, ((double*)res->data)[k]);
        bad |= fabs(value - exact) > 1e-10;
    }

    ZelMatrixFree(a);
    ZelMatrixFree(x);
    ZelVectorFree(w);
    ZelVectorFree(res);
    return bad;
}
