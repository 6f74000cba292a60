/* A host filling a dense general matrix and a sparse matrix through the
 * exports, reading them back and walking the stored elements. */
#include <stdio.h>

#include "zel/zel.h"

int main(void) {
    const int n = 3;
    ZelMatrix* a = ZelMatrixAlloc(n, n, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
    if (a == NULL) return 1;
    /* Fills A column by column with 4 on the diagonal and -1 elsewhere, using 1-based indices; the
       value comes before the row and column. */
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) ZelMatrixSetDouble(a, i == j ? 4.0 : -1.0, i, j);
    /* A(2,3) already holds -1, so the value printed is -1 whichever argument C evaluates first;
       the set's return value is printed as the position. */
    printf("dense A(2,3) = %g at position %d\n", ZelMatrixGetDouble(a, 2, 3), ZelMatrixSetDouble(a, -1.0, 2, 3));

    ZelMatrix* s = ZelMatrixAlloc(4, 4, 0, 0, ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE);
    if (s == NULL) return 1;
    /* Elements go in out of row order. */
    ZelMatrixSetDouble(s, 2.5, 1, 4);
    ZelMatrixSetDouble(s, -1.0, 3, 1);
    ZelMatrixSetDouble(s, 7.0, 2, 2);
    printf("sparse S holds %d elements:\n", s->count);
    /* The walk visits each row's registered elements, and e.index gives their column. */
    for (int r = 1; r <= 4; ++r)
        for (int k = 1; k <= ZelMatrixRegisteredCount(s, r); ++k) {
            ZelRegisteredEntry e = ZelMatrixRegisteredIndex(s, r, k);
            printf("  S(%d,%d) = %g (position %d)\n", r, e.index, ZelMatrixGetDouble(s, r, e.index), e.position);
        }

    char version[500];
    GetMklVersion(version);
    printf("kit version: %s\n", version);
    ZelMatrixFree(s);
    ZelMatrixFree(a);
    return 0;
}
