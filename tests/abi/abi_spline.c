/* Spline tasks from a C host: the handle's fields as the header lays them
 * out (buffer capacities of a 5 x 2 cubic task), results function by
 * function, ZelDoubleResult by value, a refused output and the message of
 * the task's status. */
#include <string.h>

#include "abi.h"

static int abi_near(double a, double b) { return a > b - 1e-12 && a < b + 1e-12; }

ABI_GROUP(spline) {
    ABI_LOAD(ZelDfAlloc);
    ABI_LOAD(ZelDfEditSpline);
    ABI_LOAD(ZelDfComputeAt1);
    ABI_LOAD(ZelDfComputeAt3);
    ABI_LOAD(ZelDfIntegrate1);
    ABI_LOAD(ZelDfIntegrate3);
    ABI_LOAD(ZelDfFree);
    ABI_LOAD(ZelDfStatusString);
    ABI_LOAD(ZelMatrixAlloc);
    ABI_LOAD(ZelMatrixFree);
    ABI_LOAD(ZelVectorAlloc);
    ABI_LOAD(ZelVectorFree);
    if (abi_failures) return;

    /* Breakpoints 0..4; x^2 and the constant 1 as the columns of a 5 x 2 matrix. */
    ZelVector* x = p_ZelVectorAlloc(5, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    ZelMatrix* y = p_ZelMatrixAlloc(5, 2, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
    const double xs[5] = {0, 1, 2, 3, 4}, ys[10] = {0, 1, 4, 9, 16, 1, 1, 1, 1, 1};
    memcpy(x->data, xs, sizeof xs);
    memcpy(y->data, ys, sizeof ys);
    ZelDfTask* t = p_ZelDfAlloc((const ZelArray*)x, (const ZelArray*)y);
    ABI_CHECK(t != NULL);
    if (t == NULL) return;
    ABI_CHECK(t->type == 0x40100000u && t->status == 0 && t->task != NULL && t->ny == 2 && t->nx == 5);

    ABI_CHECK(p_ZelDfEditSpline(t, ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_NOT_A_KNOT, 0, 0) == 0);
    ABI_CHECK(t->order == 4 && t->coefficient_capacity == 720 && t->result_capacity == 240);

    ZelVector* sites = p_ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    ZelVector* out = p_ZelVectorAlloc(6, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    const double at[3] = {0.5, 1.5, 3.0};
    memcpy(sites->data, at, sizeof at);
    ABI_CHECK(p_ZelDfComputeAt3(t, (const ZelArray*)sites, (ZelArray*)out) == 0);
    const double* r = (const double*)out->data;
    ABI_CHECK(abi_near(r[0], 0.25) && abi_near(r[1], 2.25) && abi_near(r[2], 9.0));
    ABI_CHECK(abi_near(r[3], 1.0) && abi_near(r[4], 1.0) && abi_near(r[5], 1.0));

    ZelDoubleResult one = p_ZelDfComputeAt1(t, 2.5);
    ABI_CHECK(one.status == 0 && abi_near(one.value, 6.25));
    one = p_ZelDfIntegrate1(t, 3.0, 0.0); /* reversed limits: negative */
    ABI_CHECK(one.status == 0 && abi_near(one.value, -9.0));

    /* Limits of different counts: refused, nothing written. */
    ZelVector* right = p_ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    memset(out->data, 0, 6 * sizeof(double));
    ABI_CHECK(p_ZelDfIntegrate3(t, (const ZelArray*)sites, (const ZelArray*)right, (ZelArray*)out) == -1030);
    ABI_CHECK(r[0] == 0.0);

    char text[ZEL_DF_MESSAGE_SIZE];
    ABI_CHECK(p_ZelDfEditSpline(t, 9, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_NONE, 0, 0) == -1010 && t->status == -1010);
    ABI_CHECK(p_ZelDfStatusString(t, text) == 41 && strcmp(text, "Error: invalid spline order (code -1010).") == 0);
    ABI_CHECK(p_ZelDfStatusString(t, NULL) == 41);
    ABI_CHECK(p_ZelDfComputeAt1(NULL, 0.0).status == -1000);

    p_ZelDfFree(t);
    p_ZelDfFree(NULL);
    p_ZelVectorFree(right);
    p_ZelVectorFree(out);
    p_ZelVectorFree(sites);
    p_ZelMatrixFree(y);
    p_ZelVectorFree(x);
}
