/* A host drawing from random streams: Gaussian values from MT19937 by two
 * methods, Poisson counts from Philox4x32-10, and the message of a refused
 * parameter. */
#include <stdio.h>

#include "zel/zel.h"

enum { kMT19937 = 0x800000, kPhilox = 0x1000000 };

int main(void) {
    ZelBrngStream* mt = ZelBrngNewStream(kMT19937, 5489);
    ZelBrngStream* philox = ZelBrngNewStream(kPhilox, 7);
    ZelVector* v = ZelVectorAlloc(5, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    if (mt == NULL || philox == NULL || v == NULL) return 1;

    const char* names[] = {"inverse", "Box-Muller"};
    const int methods[] = {0, 1};
    for (int m = 0; m < 2; ++m) {
        if (ZelBrngGaussian(mt, v, 10.0, 2.0, methods[m]) != 0) return 1;
        printf("MT19937, N(10, 2) by %-10s:", names[m]);
        for (int i = 1; i <= 5; ++i) printf(" %8.4f", ZelVectorGetDouble(v, i));
        printf("\n");
    }
    if (ZelBrngPoisson(philox, v, 3.5, 0) != 0) return 1;
    printf("Philox4x32-10, Poisson(3.5)    :");
    for (int i = 1; i <= 5; ++i) printf(" %8.0f", ZelVectorGetDouble(v, i));
    printf("\n");

    char message[ZEL_VSL_MESSAGE_SIZE];
    int status = ZelBrngGaussian(mt, v, 0.0, -1.0, 0); /* a negative sigma is refused */
    ZelGetVslErrorString(mt, message);
    printf("N(0, -1) refused: status %d, argument %d: %s\n", status, ZelGetLastError(), message);

    ZelVectorFree(v);
    ZelBrngFree(philox);
    ZelBrngFree(mt);
    return 0;
}
