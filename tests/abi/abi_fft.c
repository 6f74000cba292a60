/* FFT plans, convolution and correlation from a C host: the plan record's
 * fields as the header lays them out, a real transform of 0..7 filled with
 * 1-based indices, read back mirrored and copied into a full-spectrum
 * vector, the round trip, the scale and complex results returned by value,
 * the messages with their 64-bit and 32-bit lengths, and vslConv/vslCorr
 * with their statuses in ZelLastError. */
#include <math.h>
#include <string.h>

#include "abi.h"

/* Runs two check groups from a C host. The fft group builds one real plan of length 8 whose output
   object is a complex vector, transforms forward, then reuses the same plan for a backward
   transform. The convolution group compares vslConv and vslCorr against hand-computed tables. Each
   failure is reported both in the return value and in a status the library keeps
   (ZelFftLastStatus, ZelGetLastError), and that status is read right after the call. near compares
   with an absolute tolerance of 1e-12. */
static int near(double a, double b) { return fabs(a - b) < 1e-12; }

ABI_GROUP(fft) {
    ABI_LOAD(ZelFftAlloc);
    ABI_LOAD(ZelFftFree);
    ABI_LOAD(ZelFftComputeFoward);
    ABI_LOAD(ZelFftComputeBackward);
    ABI_LOAD(ZelFftGetBackwardScale);
    ABI_LOAD(ZelFftSetValDouble);
    ABI_LOAD(ZelFftGetValDouble);
    ABI_LOAD(ZelFftGetFftValComplex);
    ABI_LOAD(ZelFftSetValComplex);
    ABI_LOAD(ZelFftGetPages);
    ABI_LOAD(ZelFftLastStatus);
    ABI_LOAD(ZelGetFftErrorString);
    ABI_LOAD(ZelVectorAlloc);
    ABI_LOAD(ZelVectorFree);
    if (abi_failures) return;

    ZelVector* full = p_ZelVectorAlloc(8, ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX);
    const int32_t length = 8;
    ZelFftPlan* p = p_ZelFftAlloc(ZEL_FFT_REAL, 1, &length, 2, NULL, (ZelArray*)full);
    ABI_CHECK(p != NULL && p_ZelFftLastStatus() == 0);
    if (p == NULL) return;
    ABI_CHECK(p->tag == ZEL_FFT_PLAN_TAG && p->status == 0 && p->domain == 33 && p->dims == 1);
    ABI_CHECK(p->lengths[0] == 8 && p->input_distance == 8 && p->output_distance == 5);
    ABI_CHECK(p->output_strides[0] == 0 && p->output_strides[1] == 1 && p->output_strides[2] == -1);
    ABI_CHECK(p->pages == 2 && p->page == 1 && p_ZelFftGetPages(p) == 2);
    ABI_CHECK(p->output_object == (ZelArray*)full && p->input_object == NULL);

    /* Values 0..7 are written at positions given as 1..8 with -1 as the last argument; their sum 0
       + 1 + ... + 7 = 28 is the term checked at spectrum[0]. */
    for (int32_t i = 1; i <= 8; ++i) ABI_CHECK(p_ZelFftSetValDouble(p, i - 1.0, 1, &i, -1) == 0);
    ABI_CHECK(p_ZelFftComputeFoward(p, 1, 1) == 0);
    const int32_t three = 3, five = 5;
    /* For real input of length 8, X[5] is the conjugate of X[3] (5 = 8 - 3); the next checks
       confirm this through the getter and directly in the full spectrum vector. */
    ZelComplexResult x3 = p_ZelFftGetFftValComplex(p, 1, &three, 0);
    ZelComplexResult x5 = p_ZelFftGetFftValComplex(p, 1, &five, 0);
    ABI_CHECK(x3.status == 0 && near(x3.re, -4.0) && near(x3.im, 4.0 * sqrt(2.0) - 4.0));
    ABI_CHECK(x5.status == 0 && x5.re == x3.re && x5.im == -x3.im);
    const ZelComplex* spectrum = (const ZelComplex*)full->data;
    ABI_CHECK(near(spectrum[0].re, 28.0) && spectrum[5].im == -x3.im && spectrum[3].im == x3.im);

    ZelDoubleResult scale = p_ZelFftGetBackwardScale(p);
    /* 0.125 is 1 / 8, the reciprocal of the transform length. */
    ABI_CHECK(scale.status == 0 && scale.value == 0.125);
    /* These writes give 0-based indices with 0 as the last argument, so the same plan is driven
       under both index conventions. */
    for (int32_t i = 0; i < 8; ++i) ABI_CHECK(p_ZelFftSetValDouble(p, -1.0, 1, &i, 0) == 0);
    ABI_CHECK(p_ZelFftComputeBackward(p, 1, 1) == 0);
    const int32_t seven = 7;
    ZelDoubleResult back = p_ZelFftGetValDouble(p, 1, &seven, 0);
    ABI_CHECK(back.status == 0 && near(back.value, 7.0));

    /* Index errors, the element type and the messages. */
    char text[ZEL_FFT_MESSAGE_SIZE];
    const int32_t two[2] = {0, 0};
    /* Two indices on a one-dimensional plan give ZEL_E_FFT_DIMS, in the returned status and in the
       last status; the message call with a NULL plan then reads that last status. */
    ABI_CHECK(p_ZelFftGetValDouble(p, 2, two, 0).status == ZEL_E_FFT_DIMS && p_ZelFftLastStatus() == ZEL_E_FFT_DIMS);
    ABI_CHECK(p_ZelGetFftErrorString(NULL, text) == 13 && strcmp(text, "Bad dimension") == 0);
    /* Index 8, the length, is past the last position 7 and gives ZEL_E_FFT_POSITION; with a NULL
       buffer the message call only returns the text length. */
    ABI_CHECK(p_ZelFftGetValDouble(p, 1, &length, 0).status == ZEL_E_FFT_POSITION);
    ABI_CHECK(p_ZelGetFftErrorString(p, NULL) == 9);
    const ZelComplex one = {1.0, 0.0};
    /* A complex value is refused with ZEL_E_TYPE on this real plan. */
    ABI_CHECK(p_ZelFftSetValComplex(p, &one, 1, &three, 0) == ZEL_E_TYPE);
    p_ZelFftFree(p);
    p_ZelFftFree(NULL);

    const int32_t zero = 0;
    /* A zero length makes allocation return NULL, and the reason stays readable through
       ZelFftLastStatus. */
    ABI_CHECK(p_ZelFftAlloc(ZEL_FFT_COMPLEX, 1, &zero, 1, NULL, NULL) == NULL);
    ABI_CHECK(p_ZelFftLastStatus() == ZEL_E_FFT_POSITION);
    p_ZelVectorFree(full);
}

ABI_GROUP(convolution) {
    ABI_LOAD(vslConv);
    ABI_LOAD(vslCorr);
    ABI_LOAD(ZelGetVmlErrorString);
    ABI_LOAD(ZelGetLastError);
    ABI_LOAD(ZelVectorAlloc);
    ABI_LOAD(ZelVectorFree);
    if (abi_failures) return;

    const ZelTypeFlags doubles = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
    ZelVector* x = p_ZelVectorAlloc(3, doubles);
    ZelVector* y = p_ZelVectorAlloc(4, doubles);
    ZelVector* z = p_ZelVectorAlloc(6, doubles);
    /* Convolution has 3 + 4 - 1 = 6 outputs; for example z2 = 1 * (-1) + 2 * 0 + 3 * 1 = 2.
       Correlation runs over lags -2..3, e.g. z2 = 1 * 1 + 2 * 0 + 3 * (-1) = -2 and z5 = 1 * 2. */
    const double xs[3] = {1, 2, 3}, ys[4] = {1, 0, -1, 2};
    memcpy(x->data, xs, sizeof xs);
    memcpy(y->data, ys, sizeof ys);
    const double* zs = (const double*)z->data;
    const double conv[6] = {1, 2, 2, 0, 1, 6}, corr[6] = {3, 2, -2, 4, 3, 2};
    ABI_CHECK(p_vslConv((ZelArray*)x, (ZelArray*)y, (ZelArray*)z) == 0 && p_ZelGetLastError() == 0);
    for (int k = 0; k < 6; ++k) ABI_CHECK(near(zs[k], conv[k]));
    ABI_CHECK(p_vslCorr((ZelArray*)x, (ZelArray*)y, (ZelArray*)z) == 0);
    for (int k = 0; k < 6; ++k) ABI_CHECK(near(zs[k], corr[k]));

    char text[ZEL_VML_MESSAGE_SIZE];
    /* The same code is returned and kept for ZelGetLastError; its message names the parameter in
       17 characters. */
    ABI_CHECK(p_vslConv((ZelArray*)x, NULL, (ZelArray*)z) == -2332 && p_ZelGetLastError() == -2332);
    ABI_CHECK(p_ZelGetVmlErrorString(-2332, text) == 17 && strcmp(text, "Bad parameter: y.") == 0);
    /* Code 0 gives an empty text and length 0, and a NULL buffer only gets the length. */
    ABI_CHECK(p_ZelGetVmlErrorString(0, text) == 0 && text[0] == '\0');
    ABI_CHECK(p_ZelGetVmlErrorString(14, NULL) == 16);

    p_ZelVectorFree(x);
    p_ZelVectorFree(y);
    p_ZelVectorFree(z);
}
