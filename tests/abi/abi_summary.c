/* Summary-statistics tasks from a C host: the handle's fields as the header
 * lays them out, the 3 x 2 example through the exports, a refused output
 * the message of the handle's status and the partial index count. */
#include <string.h>

#include "abi.h"

ABI_GROUP(summary) {
    ABI_LOAD(ZelVslAlloc);
    ABI_LOAD(ZelVslFree);
    ABI_LOAD(ZelVslMean);
    ABI_LOAD(ZelVslMomentC2);
    ABI_LOAD(ZelVslCorMatrix);
    ABI_LOAD(ZelVslCompute);
    ABI_LOAD(ZelVslPartialCount);
    ABI_LOAD(ZelGetVslErrorString);
    ABI_LOAD(ZelMatrixAlloc);
    ABI_LOAD(ZelMatrixFree);
    ABI_LOAD(ZelVectorAlloc);
    ABI_LOAD(ZelVectorFree);
    ABI_LOAD(ZelGetType);
    if (abi_failures) return;

    /* Read by columns, the values give the variables (1,5,3) and (2,0,7); both have mean 3, and
       their squared deviations sum to 8 and 26, which divided by n − 1 = 2 give 4 and 13. */
    ZelMatrix* x = p_ZelMatrixAlloc(3, 2, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
    const double values[6] = {1, 5, 3, 2, 0, 7};
    memcpy(x->data, values, sizeof values);
    ZelVslTask* t = p_ZelVslAlloc(x);
    ABI_CHECK(t != NULL);
    if (t == NULL) return;
    /* The task keeps a pointer to x rather than a copy, with n as the row count and p as the
       column count. */
    ABI_CHECK(p_ZelGetType(t) == 0 && t->n == 3 && t->p == 2 && t->data == x && t->data_storage == 65536);

    ZelVector* mean = p_ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    ZelVector* c2 = p_ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    ZelVector* cor = p_ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    /* These calls only register the outputs and add their bits to estimates; nothing is computed
       until ZelVslCompute. */
    ABI_CHECK(p_ZelVslMean(t, mean) == 0 && p_ZelVslMomentC2(t, c2) == 0 && p_ZelVslCorMatrix(t, cor) == 0);
    ABI_CHECK(t->estimates == (0x1u | 0x10u | 0x2000u) && t->outputs[ZEL_VSL_SLOT_MEAN] == mean);
    ABI_CHECK(p_ZelVslCompute(t, 0, 0.01) == 0);
    const double* m = (const double*)mean->data;
    const double* v = (const double*)c2->data;
    const double* r = (const double*)cor->data;
    ABI_CHECK(m[0] == 3 && m[1] == 3);
    ABI_CHECK(v[0] > 4 - 1e-12 && v[0] < 4 + 1e-12 && v[1] > 13 - 1e-12 && v[1] < 13 + 1e-12);
    /* For two variables the correlation triangle has three entries, with the diagonal ones at 0
       and 2. */
    ABI_CHECK(r[0] == 1.0 && r[2] == 1.0 && t->weight_sums[0] == 3.0);

    /* A correlation output too small for the triangle: refused, nothing changed. */
    char text[ZEL_VSL_MESSAGE_SIZE];
    /* A 2-slot vector cannot hold the 3-entry triangle, so the call fails with -3 and leaves cor
       registered. */
    ABI_CHECK(p_ZelVslCorMatrix(t, mean) == -3 && t->outputs[ZEL_VSL_SLOT_COR] == cor);
    ABI_CHECK(p_ZelGetVslErrorString(t, text) == 31 && strcmp(text, "Error: bad arguments (code -3).") == 0);
    ABI_CHECK(p_ZelVslCompute(NULL, 0, 0.01) == -4031);

    ZelVector* idx = p_ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_INT);
    const int32_t marks[3] = {1, -1, 1};
    memcpy(idx->data, marks, sizeof marks);
    /* Two of the three marks are 1, and the count is 2. */
    ABI_CHECK(p_ZelVslPartialCount(idx) == 2);
    p_ZelVectorFree(idx);

    /* The task is freed before x, whose matrix its data field points to. */
    p_ZelVslFree(t);
    p_ZelVectorFree(mean);
    p_ZelVectorFree(c2);
    p_ZelVectorFree(cor);
    p_ZelMatrixFree(x);
}
