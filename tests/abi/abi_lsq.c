/* C host checks of least squares, SVD and eigenproblems: the exports resolve,
 * take objects of the host's own kinds through void* and write the results
 * a host reads back. */
#include <math.h>

#include "abi.h"

/* Exercises the least squares, SVD and dense eigen drivers from a C host through library matrix
   and vector objects whose data arrays are read and written directly. Several drivers follow a
   two-step protocol: a call without work arrays returns the length it needs, the caller allocates
   a vector of that length and calls again, expecting 0. The eigen driver instead reports its sizes
   in an integer info vector. The eigen_sparse group checks the interval eigensolver's record
   returned by value, a real symmetric and a complex Hermitian sparse case, and the refusal of a
   missing X. */
ABI_GROUP(lsq) {
    ABI_LOAD(ZelMatrixAlloc);
    ABI_LOAD(ZelMatrixFree);
    ABI_LOAD(ZelMatrixSetDouble);
    ABI_LOAD(ZelMatrixSetComplex);
    ABI_LOAD(ZelVectorAlloc);
    ABI_LOAD(ZelVectorFree);
    ABI_LOAD(ZelGeLs);
    ABI_LOAD(ZelGeLsd);
    ABI_LOAD(ZelGeLss);
    ABI_LOAD(ZelGeLsy);
    ABI_LOAD(ZelGeLse);
    ABI_LOAD(ZelGeSvd);
    ABI_LOAD(ZelGeSvd2);
    ABI_LOAD(ZelEgvSolve);
    if (abi_failures) return;

    const ZelTypeFlags general = ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE;
    const ZelTypeFlags dvec = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;

    /* Fit y = c0 + c1 t through (0, 1), (1, 3), (2, 5): exactly c = (1, 2). */
    ZelMatrix* a = p_ZelMatrixAlloc(3, 2, 0, 0, general);
    ZelVector* y = p_ZelVectorAlloc(3, dvec);
    /* The design matrix has a column of ones and a column t = i - 1, and y = 2t + 1 fits exactly,
       so the solve overwrites the first two entries of y with c = (1, 2). */
    for (int i = 1; i <= 3; ++i) {
        p_ZelMatrixSetDouble(a, 1.0, i, 1);
        p_ZelMatrixSetDouble(a, i - 1.0, i, 2);
        ((double*)y->data)[i - 1] = 2.0 * (i - 1) + 1.0;
    }
    /* With a NULL work vector the call returns the workspace length it needs. */
    int32_t lwork = p_ZelGeLs(0, a, y, NULL);
    ABI_CHECK(lwork > 0);
    /* The floor of 1 keeps the allocation valid if the query returned 0 or a negative code. */
    ZelVector* work = p_ZelVectorAlloc(lwork > 0 ? lwork : 1, dvec);
    ABI_CHECK(p_ZelGeLs(0, a, y, work) == 0);
    ABI_CHECK(fabs(((double*)y->data)[0] - 1.0) < 1e-12 && fabs(((double*)y->data)[1] - 2.0) < 1e-12);
    p_ZelVectorFree(work);

    /* Size queries need no auxiliary arrays at all. */
    ABI_CHECK(p_ZelGeLsd(a, y, NULL, NULL, NULL, NULL, -1.0) > 0);
    ABI_CHECK(p_ZelGeLss(a, y, NULL, NULL, NULL, -1.0) > 0);
    ABI_CHECK(p_ZelGeLsy(a, y, NULL, NULL, NULL, -1.0) > 0);
    ZelMatrix* c = p_ZelMatrixAlloc(1, 2, 0, 0, general);
    ZelVector* cv = p_ZelVectorAlloc(3, dvec);
    ZelVector* dv = p_ZelVectorAlloc(1, dvec);
    ZelVector* xv = p_ZelVectorAlloc(2, dvec);
    /* With X present but no work array the call is a size query and returns a positive length;
       without X it is refused with ZEL_E_MISSING. */
    ABI_CHECK(p_ZelGeLse(a, c, cv, dv, xv, NULL) > 0);
    ABI_CHECK(p_ZelGeLse(a, c, cv, dv, NULL, NULL) == ZEL_E_MISSING);
    p_ZelVectorFree(xv);
    p_ZelVectorFree(dv);
    p_ZelVectorFree(cv);
    p_ZelMatrixFree(c);

    /* Singular values of diag(2, 5) by divide and conquer, values only. */
    ZelMatrix* d = p_ZelMatrixAlloc(2, 2, 0, 0, general);
    p_ZelMatrixSetDouble(d, 2.0, 1, 1);
    p_ZelMatrixSetDouble(d, 5.0, 2, 2);
    ZelVector* s = p_ZelVectorAlloc(2, dvec);
    ZelVector* iwork = p_ZelVectorAlloc(16, ZEL_VECTOR | ZEL_DENSE | ZEL_INT);
    /* NULL U and VT mean values only; the query passes NULL work and iwork, and the real call
       passes both. */
    lwork = p_ZelGeSvd2(d, NULL, s, NULL, NULL, NULL, NULL);
    work = p_ZelVectorAlloc(lwork > 0 ? lwork : 1, dvec);
    ABI_CHECK(p_ZelGeSvd2(d, NULL, s, NULL, work, NULL, iwork) == 0);
    /* Singular values come out in descending order, 5 then 2. */
    ABI_CHECK(fabs(((double*)s->data)[0] - 5.0) < 1e-14 && fabs(((double*)s->data)[1] - 2.0) < 1e-14);
    /* The other SVD driver also answers a query without work arrays with a positive length. */
    ABI_CHECK(p_ZelGeSvd(d, NULL, s, NULL, NULL, NULL) > 0);
    /* Only one of U and VT: refused. */
    ABI_CHECK(p_ZelGeSvd2(d, d, s, NULL, work, NULL, iwork) == ZEL_E_INVALID);
    p_ZelVectorFree(work);

    /* Hermitian packed [[2, i], [-i, 2]]: eigenvalues (1, 0) and (3, 0). */
    ZelMatrix* h = p_ZelMatrixAlloc(2, 2, 0, 0, ZEL_HERMITIAN | ZEL_DENSE | ZEL_COMPLEX);
    ZelComplex two = {2, 0}, unit = {0, 1};
    /* Only (1, 2) = i is written; the expected eigenvalues 1 and 3 are 2 - |i| and 2 + |i|. */
    p_ZelMatrixSetComplex(h, &two, 1, 1);
    p_ZelMatrixSetComplex(h, &unit, 1, 2);
    p_ZelMatrixSetComplex(h, &two, 2, 2);
    ZelVector* w = p_ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX);
    ZelVector* info = p_ZelVectorAlloc(11, ZEL_VECTOR | ZEL_DENSE | ZEL_INT);
    /* The first call has NULL work and rwork; it still returns 0 and fills info with sizes,
       report[2] = 5 complex and report[3] = 15 real entries, which set the arrays for the second
       call. */
    ABI_CHECK(p_ZelEgvSolve(h, NULL, w, NULL, NULL, 0, 0, 1, 0, 0, NULL, NULL, info, NULL) == 0);
    const int32_t* report = (const int32_t*)info->data;
    ABI_CHECK(report[2] == 5 && report[3] == 15 && report[4] == 11);
    work = p_ZelVectorAlloc(report[2], ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX);
    ZelVector* rwork = p_ZelVectorAlloc(report[3], dvec);
    ABI_CHECK(p_ZelEgvSolve(h, NULL, w, NULL, NULL, 0, 0, 1, 0, 0, work, rwork, info, NULL) == 0);
    const ZelComplex* values = (const ZelComplex*)w->data;
    /* After the real call report[1] holds 2, and w gets the eigenvalues in ascending order with
       zero imaginary parts. */
    ABI_CHECK(report[1] == 2);
    ABI_CHECK(fabs(values[0].re - 1.0) < 1e-13 && values[0].im == 0.0);
    ABI_CHECK(fabs(values[1].re - 3.0) < 1e-13 && values[1].im == 0.0);
    /* A sparse matrix never reaches the drivers. */
    ZelMatrix* sp = p_ZelMatrixAlloc(2, 2, 0, 0, ZEL_SYMMETRIC | ZEL_SPARSE | ZEL_DOUBLE);
    /* A symmetric sparse matrix is refused with ZEL_E_TYPE. */
    ABI_CHECK(p_ZelEgvSolve(sp, NULL, w, NULL, NULL, 0, 0, 1, 0, 0, work, rwork, info, NULL) == ZEL_E_TYPE);

    p_ZelMatrixFree(sp);
    p_ZelVectorFree(rwork);
    p_ZelVectorFree(work);
    p_ZelVectorFree(info);
    p_ZelVectorFree(w);
    p_ZelMatrixFree(h);
    p_ZelVectorFree(iwork);
    p_ZelVectorFree(s);
    p_ZelMatrixFree(d);
    p_ZelVectorFree(y);
    p_ZelMatrixFree(a);
}

/* The sparse interval eigensolver: the record comes back through the hidden
 * result pointer with its three fields, the Laplacian of order 10 on [0, 1]
 * gives 2 - 2 cos(k pi / 11), k = 1, 2, 3, and the complex path writes
 * complex values. */
ABI_GROUP(eigen_sparse) {
    ABI_LOAD(ZelMatrixAlloc);
    ABI_LOAD(ZelMatrixFree);
    ABI_LOAD(ZelMatrixSetDouble);
    ABI_LOAD(ZelMatrixSetComplex);
    ABI_LOAD(ZelVectorAlloc);
    ABI_LOAD(ZelVectorFree);
    ABI_LOAD(ZelEgvSolveS);
    if (abi_failures) return;
    /* The record is 24 bytes with status at offset 16, so found and error, the two doubles, fill
       the first 16 bytes a C host reads. */
    ABI_CHECK(sizeof(ZelFeastResult) == 24 && offsetof(ZelFeastResult, status) == 16);

    const ZelTypeFlags dvec = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
    ZelMatrix* a = p_ZelMatrixAlloc(10, 10, 0, 0, ZEL_SYMMETRIC | ZEL_SPARSE | ZEL_DOUBLE);
    /* Only the diagonal and the (i, i + 1) entries are written, the upper triangle of the
       symmetric matrix. */
    for (int i = 1; i <= 10; ++i) {
        p_ZelMatrixSetDouble(a, 2.0, i, i);
        if (i < 10) p_ZelMatrixSetDouble(a, -1.0, i, i + 1);
    }
    ZelVector* w = p_ZelVectorAlloc(6, dvec);
    ZelVector* res = p_ZelVectorAlloc(6, dvec);
    ZelMatrix* x = p_ZelMatrixAlloc(10, 6, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
    /* On [0, 1] the eigenvalues 2 - 2 cos(k pi / 11) for k = 1, 2, 3 are about 0.081, 0.317 and
       0.690, while k = 4 gives about 1.169, outside the interval, so 3 are found. w and res have
       room for 6. */
    ZelFeastResult r = p_ZelEgvSolveS(a, NULL, w, x, 0.0, 1.0, res);
    ABI_CHECK(r.status == 0 && r.found == 3.0 && r.error >= 0.0 && r.error < 1e-12);
    ABI_CHECK(a->last_error == 0);
    const double want[3] = {0.081014052771, 0.317492934338, 0.690278532109};
    for (int k = 0; k < 3; ++k) ABI_CHECK(fabs(((double*)w->data)[k] - want[k]) < 1e-11);
    /* Missing X: refused before anything is read. */
    r = p_ZelEgvSolveS(a, NULL, w, NULL, 0.0, 1.0, res);
    ABI_CHECK(r.status == ZEL_E_MISSING && r.found == 0.0 && a->last_error == ZEL_E_MISSING);

    /* [[2, i], [-i, 2]] on [0, 2]: W's first value (1, 0). */
    ZelMatrix* h = p_ZelMatrixAlloc(2, 2, 0, 0, ZEL_HERMITIAN | ZEL_SPARSE | ZEL_COMPLEX);
    const ZelComplex two = {2, 0}, im = {0, 1};
    p_ZelMatrixSetComplex(h, &two, 1, 1);
    p_ZelMatrixSetComplex(h, &im, 1, 2);
    p_ZelMatrixSetComplex(h, &two, 2, 2);
    ZelVector* wc = p_ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX);
    ZelMatrix* xc = p_ZelMatrixAlloc(2, 2, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_COMPLEX);
    r = p_ZelEgvSolveS(h, NULL, wc, xc, 0.0, 2.0, res);
    const ZelComplex* values = (const ZelComplex*)wc->data;
    ABI_CHECK(r.status == 0 && r.found == 1.0 && fabs(values[0].re - 1.0) < 1e-12 && values[0].im == 0.0);

    p_ZelMatrixFree(a);
    p_ZelMatrixFree(x);
    p_ZelMatrixFree(h);
    p_ZelMatrixFree(xc);
    p_ZelVectorFree(w);
    p_ZelVectorFree(wc);
    p_ZelVectorFree(res);
}
