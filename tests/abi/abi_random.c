/* Random streams from a C host: creation and its last error, a draw into a
 * dense double vector, an integer draw widened in place, a 64-bit draw, a
 * rejected parameter and the messages. */
#include <math.h>
#include <string.h>

#include "abi.h"

ABI_GROUP(random) {
    ABI_LOAD(ZelBrngNewStream);
    ABI_LOAD(ZelBrngFree);
    ABI_LOAD(ZelBrngGetValueBits);
    ABI_LOAD(ZelBrngGetValueBytes);
    ABI_LOAD(ZelBrngUniformD);
    ABI_LOAD(ZelBrngBinomial);
    ABI_LOAD(ZelBrngUniformBits64);
    ABI_LOAD(ZelGetVslErrorString);
    ABI_LOAD(ZelGetBrngErrorString);
    ABI_LOAD(ZelGetLastError);
    ABI_LOAD(ZelGetType);
    ABI_LOAD(ZelMatrixRows);
    ABI_LOAD(ZelVectorAlloc);
    ABI_LOAD(ZelVectorFree);
    if (abi_failures) return;
    /* One function under two names. */
    ABI_CHECK((void*)p_ZelBrngGetValueBits == (void*)p_ZelMatrixRows);

    char text[ZEL_VSL_MESSAGE_SIZE];
    ABI_CHECK(p_ZelBrngNewStream(0x123, 1) == NULL);
    ABI_CHECK(p_ZelGetLastError() == -1000);
    ABI_CHECK(p_ZelGetVslErrorString(NULL, text) == 39 && strcmp(text, "Error: invalid BRNG index (code -1000).") == 0);

    ZelBrngStream* s = p_ZelBrngNewStream(ZEL_BRNG_MT19937, 5489);
    ABI_CHECK(s != NULL && p_ZelGetLastError() == 0);
    if (s == NULL) return;
    ABI_CHECK(p_ZelGetType(s) == 0);
    ABI_CHECK(p_ZelBrngGetValueBits(s) == 32 && p_ZelBrngGetValueBytes(s) == 4);
    ABI_CHECK(p_ZelMatrixRows((const ZelMatrix*)s) == 32);

    ZelVector* v = p_ZelVectorAlloc(1000, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    const double* x = (const double*)v->data;
    ABI_CHECK(p_ZelBrngUniformD(s, v, -1.0, 1.0) == 0);
    int inside = 1;
    for (int i = 0; i < 1000; ++i) inside &= x[i] >= -1.0 && x[i] < 1.0;
    ABI_CHECK(inside);

    ABI_CHECK(p_ZelBrngBinomial(s, v, 10, 0.5) == 0);
    int whole = 1;
    for (int i = 0; i < 1000; ++i) whole &= x[i] == floor(x[i]) && x[i] >= 0.0 && x[i] <= 10.0;
    ABI_CHECK(whole);

    ABI_CHECK(p_ZelBrngUniformBits64(s, v) == 0);
    int range = 1;
    for (int i = 0; i < 1000; ++i) range &= x[i] >= 0.0 && x[i] <= 18446744073709551616.0;
    ABI_CHECK(range);

    /* A rejected parameter: the status stays in the stream, the position
     * (p is the kit routine's sixth argument) in the last error. */
    ABI_CHECK(p_ZelBrngBinomial(s, v, 10, 2.0) == -3);
    ABI_CHECK(s->status == -3 && p_ZelGetLastError() == 6);
    ABI_CHECK(p_ZelGetBrngErrorString(s, text) == 31 && strcmp(text, "Error: bad arguments (code -3).") == 0);
    ABI_CHECK(p_ZelGetVslErrorString(s, NULL) == 31);

    /* Bad objects are refused without drawing. */
    ZelVector* ints = p_ZelVectorAlloc(4, ZEL_VECTOR | ZEL_DENSE | ZEL_INT);
    ABI_CHECK(p_ZelBrngUniformD(s, ints, 0.0, 1.0) == ZEL_E_TYPE);
    ABI_CHECK(p_ZelBrngUniformD(NULL, v, 0.0, 1.0) == ZEL_E_MISSING);
    p_ZelVectorFree(ints);

    p_ZelVectorFree(v);
    p_ZelBrngFree(s);
    p_ZelBrngFree(NULL);
}
