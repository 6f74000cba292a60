/* Decimal exports seen from a C host: every export resolves, the record's
 * layout and the by-value split result cross the boundary, the constant one
 * half exists after load, and the internal helpers stay hidden. */
#include <dlfcn.h>
#include <stddef.h>
#include <string.h>

#include "abi.h"

ABI_GROUP(decimal) {
    static const char* const exports[] = {
        "VpAllocReal",    "VpFreeReal",     "VpClone",    "VpBase",      "VpBaseFig",    "VpDigits",
        "VpPrec",         "VpExponent",     "VpMaxPrec",  "VpGetSign",   "VpNegate",     "VpValueType",
        "VpGetRoundMode", "VpSetRoundMode", "VpMidRound", "VpLeftRound", "VpAddSub",     "VpMult",
        "VpDivd",         "VpComp",         "VpSqrt",     "VpVtoD",      "VpFromString", "VpToString"};
    for (size_t k = 0; k < sizeof exports / sizeof exports[0]; ++k) abi_sym(exports[k]);
    static const char* const hidden[] = {"VpInitConstants", "_Z15VpInitConstantsv", "VpNormalize"};
    for (size_t k = 0; k < sizeof hidden / sizeof hidden[0]; ++k) ABI_CHECK(dlsym(abi_lib, hidden[k]) == NULL);

    ABI_LOAD(VpAllocReal);
    ABI_LOAD(VpFreeReal);
    ABI_LOAD(VpFromString);
    ABI_LOAD(VpToString);
    ABI_LOAD(VpAddSub);
    ABI_LOAD(VpSqrt);
    ABI_LOAD(VpVtoD);
    ABI_LOAD(VpNegate);
    ABI_LOAD(VpSetRoundMode);
    if (abi_failures) return;

    VpNumber* x = p_VpAllocReal(8);
    VpNumber* y = p_VpAllocReal(8);
    VpNumber* r = p_VpAllocReal(20);
    ABI_CHECK(x != NULL && y != NULL && r != NULL);
    ABI_CHECK(x->tag == 8 && x->MaxPrec == 3 && x->Prec == 1 && x->sign == 1);
    ABI_CHECK(x->size == sizeof(VpNumber) + 4 * (x->MaxPrec + 1));

    /* The text is only read: a string literal is fine. */
    ABI_CHECK(p_VpFromString(x, " 12345.678 ") == 2);
    ABI_CHECK(x->Prec == 3 && x->exponent == 2 && x->frac[0] == 1 && x->frac[1] == 2345 && x->frac[2] == 6780);
    ABI_CHECK(p_VpFromString(y, "0.322") == 2);
    ABI_CHECK(p_VpAddSub(r, x, y, 1, 0) == 2);
    char text[64];
    ABI_CHECK(p_VpToString(r, "+F,3", NULL) <= sizeof text);
    ABI_CHECK(p_VpToString(r, "+F,3", text) == 0);
    ABI_CHECK(strcmp(text, "+123,46") == 0);

    VpDoubleParts parts = p_VpVtoD(x);
    ABI_CHECK(parts.mantissa == 0.12345678 && parts.exponent == 5 && parts.leading_zeros == 3);

    /* The square root needs the constant made at load. */
    ABI_CHECK(p_VpFromString(y, "2") == 2);
    ABI_CHECK(p_VpSqrt(r, y, 0) == 2);
    ABI_CHECK(p_VpToString(r, " E,", text) == 0 && strncmp(text, " 0.14142135623730950488", 23) == 0);

    ABI_CHECK(p_VpSetRoundMode(9) == -1);
    ABI_CHECK(p_VpNegate(x) == 65534);
    p_VpFreeReal(x);
    p_VpFreeReal(y);
    p_VpFreeReal(r);
    p_VpFreeReal(NULL);
}
