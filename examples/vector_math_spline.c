/* A host using vector math and a spline: logarithms with the status of a bad
 * element and its message, then a natural cubic spline through samples of
 * sin, evaluated between them and integrated over a half period. */
#include <math.h>
#include <stdio.h>

#include "zel/zel.h"

int main(void) {
    const ZelTypeFlags dense = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
    ZelVector* x = ZelVectorAlloc(4, dense);
    ZelVector* y = ZelVectorAlloc(4, dense);
    if (x == NULL || y == NULL) return 1;
    const double values[] = {1.0, 10.0, -1.0, 0.5};
    for (int i = 0; i < 4; ++i) ZelVectorSetDouble(x, values[i], i + 1);
    int status = vmlLn((ZelArray*)x, (ZelArray*)y);
    char message[ZEL_VML_MESSAGE_SIZE];
    ZelGetVmlErrorString(status, message);
    printf("vmlLn of 1, 10, -1, 0.5:");
    for (int i = 1; i <= 4; ++i) printf(" %.6f", ZelVectorGetDouble(y, i));
    printf("\nvmlLn status %d (the -1): %s\n", status, message);

    /* sin at 9 points over [0, 2 pi], natural ends. */
    const double pi = 3.14159265358979323846;
    ZelVector* knots = ZelVectorAlloc(9, dense);
    ZelVector* samples = ZelVectorAlloc(9, dense);
    if (knots == NULL || samples == NULL) return 1;
    for (int i = 0; i < 9; ++i) {
        ZelVectorSetDouble(knots, i * pi / 4, i + 1);
        ZelVectorSetDouble(samples, sin(i * pi / 4), i + 1);
    }
    ZelDfTask* task = ZelDfAlloc((ZelArray*)knots, (ZelArray*)samples);
    if (task == NULL) return 1;
    status = ZelDfEditSpline(task, ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0.0, 0.0);
    if (status != 0) return 1;
    const ZelDoubleResult at = ZelDfComputeAt1(task, 1.0);
    const ZelDoubleResult area = ZelDfIntegrate1(task, 0.0, pi);
    printf("natural cubic spline of sin: s(1) = %.6f (sin 1 = %.6f), integral over [0, pi] = %.6f (2)\n", at.value,
           sin(1.0), area.value);
    char text[ZEL_DF_MESSAGE_SIZE];
    ZelDfEditSpline(task, 7, 0, 0, 0.0, 0.0); /* no such order */
    ZelDfStatusString(task, text);
    printf("spline order 7 refused: %s\n", text);

    ZelDfFree(task);
    ZelVectorFree(knots);
    ZelVectorFree(samples);
    ZelVectorFree(x);
    ZelVectorFree(y);
    return 0;
}
