/* C host checks of the nonlinear family: the exports resolve, records come
 * back by value as the header lays them out (ZelRciResult in rax and rdx),
 * and a fit of y = a exp(b t) runs through ZelMinimizeNorm2 in trust-region
 * mode, then the coordinate search's first worked case. */
#include <math.h>

#include "abi.h"

/* The callback fails with 99 unless the library passes a 7-entry block, n = 2, the upper pointer
   as block[5] and the user pointer as block[6], so a wrong calling layout shows up as a failed
   evaluation. It counts every call, even a failed one, and stores residuals a·exp(b·t_i) − y_i; at
   x = (1, 0) each residual is 1 − y_i. */
static int32_t exp_model(void** block, int32_t count, double* F, int32_t m, const double* x, const double* upper,
                         void* user, int32_t n) {
    const double* t = (const double*)block[0];
    const double* y = (const double*)block[1];
    int* calls = (int*)user;
    ++*calls;
    if (count != 7 || n != 2 || upper != block[5] || block[6] != user) return 99;
    for (int32_t i = 0; i < m; ++i) F[i] = x[0] * exp(x[1] * t[i]) - y[i];
    return 0;
}

/* The callback ignores everything but x and stores the single residual x − 3, which is 7 at the
   starting point 10. */
static int32_t shifted_line(void** block, int32_t count, double* F, int32_t m, const double* x, const double* upper,
                            void* user, int32_t n) {
    (void)block, (void)count, (void)m, (void)upper, (void)user, (void)n;
    F[0] = x[0] - 3;
    return 0;
}

ABI_GROUP(nonlinear) {
    ABI_LOAD(ZelVectorAlloc);
    ABI_LOAD(ZelVectorFree);
    ABI_LOAD(ZelMatrixAlloc);
    ABI_LOAD(ZelMatrixFree);
    ABI_LOAD(ZelGetType);
    ABI_LOAD(ZelNonlEqAlloc);
    ABI_LOAD(ZelNonlEqFree);
    ABI_LOAD(ZelAddNonlCount);
    ABI_LOAD(ZelGetNonlCount);
    ABI_LOAD(ZelSetNonlCount);
    ABI_LOAD(ZelComputeEquations);
    ABI_LOAD(ZelComputeJacobian);
    ABI_LOAD(ZelJacobianInit);
    ABI_LOAD(ZelJacobianSolve);
    ABI_LOAD(ZelJacobianDelete);
    ABI_LOAD(ZelOptimizeInit);
    ABI_LOAD(ZelOptimizeSolve);
    ABI_LOAD(ZelOptimizeGet);
    ABI_LOAD(ZelOptimizeFinish);
    ABI_LOAD(ZelMinimizeNorm2);
    if (abi_failures) return;

    const ZelTypeFlags dvec = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
    ZelNonlEq* eq = p_ZelNonlEqAlloc();
    /* A new handle is tagged ZEL_NONLEQ_TAG. Its evaluation count is set back to zero after the
       add test, so it can track calls from here on. */
    ABI_CHECK(eq != NULL && p_ZelGetType(eq) == ZEL_NONLEQ_TAG);
    ABI_CHECK(p_ZelAddNonlCount(eq, 5) == 5 && p_ZelGetNonlCount(eq) == 5 && eq->count == 5);
    p_ZelSetNonlCount(eq, 0);

    enum { m = 5 };
    ZelVector* t = p_ZelVectorAlloc(m, dvec);
    ZelVector* y = p_ZelVectorAlloc(m, dvec);
    /* The data follow the model exactly with a = 1.5 and b = -0.7, so a successful fit reaches a
       residual norm near zero at those parameters. */
    for (int i = 0; i < m; ++i) {
        ((double*)t->data)[i] = 0.5 * i;
        ((double*)y->data)[i] = 1.5 * exp(-0.7 * 0.5 * i);
    }
    ZelVector* x = p_ZelVectorAlloc(2, dvec);
    ((double*)x->data)[0] = 1.0;
    ZelVector* F = p_ZelVectorAlloc(m, dvec);
    ZelVector* f1 = p_ZelVectorAlloc(m, dvec);
    ZelVector* f2 = p_ZelVectorAlloc(m, dvec);
    /* Ten slots: the fit reads the first seven tolerances, and the coordinate search later
       overwrites all ten. */
    ZelVector* eps = p_ZelVectorAlloc(10, dvec);
    const double tol[7] = {1e-12, 1e-10, 1e-12, 1e-14, 1e-16, 0.1, 1e-6};
    for (int i = 0; i < 7; ++i) ((double*)eps->data)[i] = tol[i];
    ZelVector* info = p_ZelVectorAlloc(4, dvec);
    ZelMatrix* fjac = p_ZelMatrixAlloc(m, 2, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
    int calls = 0;

    /* The step exports: a Jacobian handle comes back in rax, the status in rdx. */
    ZelRciResult j = p_ZelJacobianInit(NULL, x, fjac, 1e-6);
    ABI_CHECK(j.status == 0 && j.value != 0);
    ZelRciResult step = p_ZelJacobianSolve(NULL, (void*)j.value, f1, f2, 0);
    ABI_CHECK(step.status == 0 && step.value == 1);
    ABI_CHECK(p_ZelJacobianDelete(NULL, (void*)j.value) == 0);
    ((double*)x->data)[0] = 1.0;
    /* With 0 as the second argument, the pointer 0x40 must come back unchanged as the value, and
       the model must not be called, so calls stays 0. */
    ZelRciResult none =
        p_ZelComputeJacobian(eq, 0, (void*)0x40, &calls, exp_model, t, y, NULL, x, fjac, f1, f2, NULL, NULL, eps);
    ABI_CHECK(none.value == 0x40 && none.status == 0 && calls == 0);
    /* A null handle yields status 1502 with a zero value. */
    ZelRciResult bad = p_ZelOptimizeSolve(NULL, NULL, fjac, F, 0, 0);
    ABI_CHECK(bad.value == 0 && bad.status == 1502);

    /* One evaluation at (1, 0) and a trust-region handle made, read and deleted. */
    ZelDoubleResult r = p_ZelComputeEquations(eq, &calls, exp_model, t, y, NULL, x, F, NULL, NULL, eps);
    ABI_CHECK(r.status == 0 && r.value > 0 && calls == 1 && p_ZelGetNonlCount(eq) == 1);
    ZelRciResult tr = p_ZelOptimizeInit(NULL, fjac, F, x, NULL, NULL, eps, 100, 10, 0.0, 0);
    ABI_CHECK(tr.status == 0 && tr.value != 0);
    ABI_CHECK(p_ZelOptimizeGet(NULL, (void*)tr.value, info, 0) == 0);
    ABI_CHECK(p_ZelOptimizeFinish(NULL, (void*)tr.value, 0) == 0);

    /* The last argument 0 selects the trust-region mode. The returned value must equal the
       final_norm that info reports, and x must land on (1.5, -0.7), the parameters that generated
       y. */
    r = p_ZelMinimizeNorm2(eq, &calls, exp_model, t, y, NULL, x, F, f1, f2, fjac, eps, 200, 10, 0.0, info, NULL, NULL,
                           0);
    const ZelOptInfo* report = (const ZelOptInfo*)info->data;
    ABI_CHECK(r.status == 0 && r.value < 1e-10 && r.value == report->final_norm);
    ABI_CHECK(report->reason == 3.0 && report->iterations > 0);
    ABI_CHECK(fabs(((double*)x->data)[0] - 1.5) < 1e-8 && fabs(((double*)x->data)[1] + 0.7) < 1e-8);
    /* Every callback call during the fit is counted by the handle too, so the two totals stay
       equal. */
    ABI_CHECK(p_ZelGetNonlCount(eq) == calls);

    /* The coordinate search's first worked case: F(x) = x - 3 from 10. */
    const double search[10] = {0, 1e-9, 0, 1e-12, 1e-6, 0, 0, 0, 2.0, 0.5};
    for (int i = 0; i < 10; ++i) ((double*)eps->data)[i] = search[i];
    ZelVector* x1 = p_ZelVectorAlloc(1, dvec);
    ZelVector* F1 = p_ZelVectorAlloc(1, dvec);
    ((double*)x1->data)[0] = 10;
    p_ZelSetNonlCount(eq, 0);
    /* Mode 2 runs the search with no model data or Jacobian buffers. From 10 it keeps the starting
       norm 7 after one iteration and 12 evaluations. F1 keeps the residual of the last trial
       point, not of the best point. */
    r = p_ZelMinimizeNorm2(eq, NULL, shifted_line, NULL, NULL, NULL, x1, F1, NULL, NULL, NULL, eps, 100, 0, 0.0, info,
                           NULL, NULL, 2);
    ABI_CHECK(r.status == 0 && r.value == 7.0);
    ABI_CHECK(report->reason == 5 && report->iterations == 1 && report->initial_norm == 7 && report->final_norm == 7);
    ABI_CHECK(p_ZelGetNonlCount(eq) == 12 && ((double*)F1->data)[0] == 7.000009765625);
    /* Tolerances under which the search need not end: refused, nothing evaluated. */
    ((double*)eps->data)[9] = 1.0;
    r = p_ZelMinimizeNorm2(eq, NULL, shifted_line, NULL, NULL, NULL, x1, F1, NULL, NULL, NULL, eps, 100, 0, 0.0, info,
                           NULL, NULL, 2);
    ABI_CHECK(r.status == ZEL_E_INVALID && p_ZelGetNonlCount(eq) == 12);

    p_ZelVectorFree(F1);
    p_ZelVectorFree(x1);
    p_ZelMatrixFree(fjac);
    p_ZelVectorFree(info);
    p_ZelVectorFree(eps);
    p_ZelVectorFree(f2);
    p_ZelVectorFree(f1);
    p_ZelVectorFree(F);
    p_ZelVectorFree(x);
    p_ZelVectorFree(y);
    p_ZelVectorFree(t);
    /* Freeing the handle reports success with 0. */
    ABI_CHECK(p_ZelNonlEqFree(eq) == 0);
}
