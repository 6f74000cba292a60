/* A host fitting y = a * exp(b * t) to a few points with ZelMinimizeNorm2 in
 * trust-region mode: the residuals come from the host's function, which finds
 * the data (t in d1, y in d2) in the block the library passes it. */
#include <math.h>
#include <stdio.h>

#include "zel/zel.h"

enum { kPoints = 5, kParams = 2 };

static int32_t residuals(void** block, int32_t count, double* F, int32_t m, const double* x, const double* upper,
                         void* user, int32_t n) {
    (void)count, (void)upper, (void)user, (void)n;
    const double* t = (const double*)block[0];
    const double* y = (const double*)block[1];
    for (int32_t i = 0; i < m; ++i) F[i] = x[0] * exp(x[1] * t[i]) - y[i];
    return 0;
}

static ZelVector* vector_of(int32_t n, const double* values) {
    ZelVector* v = ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    for (int32_t i = 0; v != NULL && values != NULL && i < n; ++i) ((double*)v->data)[i] = values[i];
    return v;
}

int main(void) {
    const double t[kPoints] = {0, 1, 2, 3, 4};
    double y[kPoints];
    for (int i = 0; i < kPoints; ++i) y[i] = 2.0 * exp(0.3 * t[i]); /* a = 2, b = 0.3 */
    const double start[kParams] = {1, 0};
    /* radius, ||F||, Jacobian column, step, decrease, step precision, Jacobian precision */
    const double tolerances[7] = {1e-12, 1e-10, 1e-12, 1e-14, 1e-16, 0.1, 1e-6};

    ZelNonlEq* eq = ZelNonlEqAlloc();
    ZelVector* d1 = vector_of(kPoints, t);
    ZelVector* d2 = vector_of(kPoints, y);
    ZelVector* x = vector_of(kParams, start);
    ZelVector* F = vector_of(kPoints, NULL);
    ZelVector* f1 = vector_of(kPoints, NULL);
    ZelVector* f2 = vector_of(kPoints, NULL);
    ZelVector* eps = vector_of(7, tolerances);
    ZelVector* info = vector_of(4, NULL);
    ZelMatrix* fjac = ZelMatrixAlloc(kPoints, kParams, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
    if (!eq || !d1 || !d2 || !x || !F || !f1 || !f2 || !eps || !info || !fjac) {
        fprintf(stderr, "allocation failed\n");
        return 1;
    }

    ZelDoubleResult r =
        ZelMinimizeNorm2(eq, NULL, residuals, d1, d2, NULL, x, F, f1, f2, fjac, eps, 200, 10, 0.0, info, NULL, NULL, 0);
    const double* p = (const double*)x->data;
    const ZelOptInfo* report = (const ZelOptInfo*)info->data;
    printf("fit of y = a exp(b t): status %d, a = %.12f, b = %.12f, ||F|| = %.3g\n", r.status, p[0], p[1], r.value);
    printf("trust region: stop criterion %g after %g iterations, %d evaluations\n", report->reason, report->iterations,
           ZelGetNonlCount(eq));
    const int ok = r.status == 0 && fabs(p[0] - 2.0) < 1e-8 && fabs(p[1] - 0.3) < 1e-8;

    ZelMatrixFree(fjac);
    ZelVectorFree(info);
    ZelVectorFree(eps);
    ZelVectorFree(f2);
    ZelVectorFree(f1);
    ZelVectorFree(F);
    ZelVectorFree(x);
    ZelVectorFree(d2);
    ZelVectorFree(d1);
    ZelNonlEqFree(eq);
    return ok ? 0 : 1;
}
