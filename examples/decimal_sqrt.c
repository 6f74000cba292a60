/* A C host computing with decimals: the square root of 2 to 60 digits, a
 * division with remainder and the text forms. */
#include <stdio.h>
#include <stdlib.h>

#include "zel/zel.h"

/* Calls VpToString twice: first with a NULL buffer to get the size, then to write into a buffer of
   that size. Returns 1 only if the allocation fails. */
static int print(const char* label, const VpNumber* x, const char* descriptor) {
    uint64_t size = VpToString(x, descriptor, NULL);
    char* text = malloc(size);
    if (text == NULL) return 1;
    VpToString(x, descriptor, text);
    printf("%-32s %s\n", label, text);
    free(text);
    return 0;
}

int main(void) {
    VpNumber* two = VpAllocReal(4);
    VpNumber* root = VpAllocReal(60);
    VpNumber* q = VpAllocReal(40);
    VpNumber* r = VpAllocReal(80);
    VpNumber* a = VpAllocReal(40);
    VpNumber* b = VpAllocReal(40);
    /* Any failed allocation ends the program with status 1. */
    if (!two || !root || !q || !r || !a || !b) return 1;

    VpFromString(two, "2");
    /* Any return value other than the one expected here ends the program with 1 before anything is
       printed. */
    if (VpSqrt(root, two, 60) != 2) return 1;
    /* Later results are ORed in, so one failed print makes the exit status 1. */
    int status = print("sqrt(2) to 60 digits:", root, " F,");

    VpFromString(a, "1234567.891");
    VpFromString(b, "-37");
    if (VpDivd(q, r, a, b, 0) != -2) return 1;
    status |= print("1234567.891 / -37, quotient:", q, " F,");
    status |= print("remainder:", r, " E,");
    status |= print("1234567.891 with sign, groups:", a, "+F,3");

    VpFreeReal(two);
    VpFreeReal(root);
    VpFreeReal(q);
    VpFreeReal(r);
    VpFreeReal(a);
    VpFreeReal(b);
    return status;
}
