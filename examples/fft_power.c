/* A host transforming a signal: the spectrum of a sampled cosine through a
 * real FFT plan (the full spectrum lands in a complex vector), the signal
 * back from it, a moving average by convolution, and the message of a
 * refused index. */
#include <math.h>
#include <stdio.h>

#include "zel/zel.h"

enum { kSamples = 16 };
static const double kPi = 3.14159265358979323846;

int main(void) {
    const int32_t length = kSamples;
    ZelVector* spectrum = ZelVectorAlloc(kSamples, ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX);
    ZelFftPlan* plan = ZelFftAlloc(ZEL_FFT_REAL, 1, &length, 1, NULL, (ZelArray*)spectrum);
    if (spectrum == NULL || plan == NULL) return 1;

    /* 1 + cos(2 pi 3 t / 16): energy at frequencies 0, 3 and 13 (the mirror of 3) */
    for (int32_t t = 0; t < kSamples; ++t) {
        if (ZelFftSetValDouble(plan, 1.0 + cos(2.0 * kPi * 3.0 * t / kSamples), 1, &t, 0) != 0) return 1;
    }
    if (ZelFftComputeFoward(plan, 1, 1) != 0) return 1;
    printf("spectrum magnitudes of 1 + cos(2 pi 3 t / 16):");
    for (int i = 1; i <= kSamples; ++i) {
        ZelComplex z = ZelVectorGetComplex(spectrum, i);
        printf(" %.0f", fabs(z.re) + fabs(z.im) < 1e-9 ? 0.0 : hypot(z.re, z.im));
    }
    printf("\n");

    if (ZelFftComputeBackward(plan, 1, 1) != 0) return 1;
    double worst = 0;
    for (int32_t t = 0; t < kSamples; ++t) {
        ZelDoubleResult r = ZelFftGetValDouble(plan, 1, &t, 0);
        double e = fabs(r.value - (1.0 + cos(2.0 * kPi * 3.0 * t / kSamples)));
        if (e > worst) worst = e;
    }
    printf("forward then backward: largest error %.1e (backward scale %g)\n", worst,
           ZelFftGetBackwardScale(plan).value);

    int32_t outside = kSamples;
    ZelDoubleResult bad = ZelFftGetValDouble(plan, 1, &outside, 0);
    char message[ZEL_FFT_MESSAGE_SIZE];
    ZelGetFftErrorString(NULL, message);
    printf("element at index %d refused: status %d, %s\n", outside, bad.status, message);

    /* three-point moving sum of 1..6 */
    ZelVector* x = ZelVectorAlloc(6, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    ZelVector* w = ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    ZelVector* z = ZelVectorAlloc(8, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    if (x == NULL || w == NULL || z == NULL) return 1;
    for (int i = 1; i <= 6; ++i) ZelVectorSetDouble(x, i, i);
    for (int i = 1; i <= 3; ++i) ZelVectorSetDouble(w, 1.0, i);
    int32_t status = vslConv((ZelArray*)x, (ZelArray*)w, (ZelArray*)z);
    printf("vslConv of 1..6 with 1 1 1, the moving sum (status %d):", status);
    for (int i = 1; i <= 8; ++i) printf(" %.0f", ZelVectorGetDouble(z, i));
    printf("\n");

    ZelVectorFree(z);
    ZelVectorFree(w);
    ZelVectorFree(x);
    ZelFftFree(plan);
    ZelVectorFree(spectrum);
    return 0;
}
