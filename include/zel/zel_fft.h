/* libzel: FFT plans. A plan is a committed, out-of-place, double-precision
 * transform of n dimensions over a number of equal transforms (pages).
 *
 * Layout of a page: row-major, the last dimension fastest, in the plan's own
 * buffers. The output of a real plan holds Ln/2 + 1 elements in its last
 * dimension (the conjugate-even half); element access mirrors the rest. An
 * input object (either kind) or the output object of a complex plan lends its
 * storage instead, read column-major: index 1 steps by 1, index 2 by the
 * object's rows. Indices are 0-based plus `base` (pass -1 for 1-based ones).
 *
 * Objects are checked at creation (status 3 in ZelFftLastStatus otherwise):
 * an input object, and the output object of a complex plan, must be dense,
 * of the plan's element type (double for real plans, complex otherwise), a
 * general matrix with rows >= L1 when n >= 2, and hold every position its
 * pages reach. The output object of a real plan receives the full spectrum
 * after a forward run and is folded back before every backward run: a dense
 * complex vector of at most L1 elements (n = 1) or a dense general complex
 * matrix of at most L1 rows and L2 columns (n = 2); none for n >= 3.
 * Objects resized or reallocated after creation are refused the same way
 * (status 3) by the run or element access that would touch them.
 *
 * Transforms are planned by measuring (on scratch arrays of the plan's own
 * geometry and alignment, never on the host's data) at the first run of a
 * page range, within a bounded time (about two seconds for the largest
 * sizes), and the plans are kept for the process: a repeat plan of the same
 * problem is at once and runs the same arithmetic, so results agree bit for
 * bit across plans and threads of one process. Another process may measure
 * a different plan, whose results differ in rounding (a few ulp).
 *
 * FFTW's planner time limit is one setting for the whole process: while the
 * library measures a plan it sets that limit, and afterwards leaves it at no
 * limit. A host that also calls FFTW directly may see its own planning on
 * another thread bounded meanwhile, and should set its time limit again
 * before it plans if it relies on one. Such a host must not call
 * fftw_cleanup while the library is loaded: it voids every FFTW plan of the
 * process, the ones the library keeps for reuse included.
 *
 * The record is the library's: besides the status and the current page, a
 * host that changes a field (or the lengths and stride arrays) finds the
 * plan refused with status 5 by every run, element access, page and scale
 * call until the field is set back; ZelFftFree frees what the plan made.
 *
 * Statuses: 0 success; 1 to 9 from the transform kit (1 memory, 2 invalid
 * configuration, 3 inconsistent configuration or an unfit object, 5 not
 * committed, a changed record or a current page outside 1..pages, 6 not
 * implemented, 7 internal, 9 a size beyond 2^31 - 1 elements); -9999 index count differs from n; -9998 index out of
 * range; -6 element access of the other kind's type; -2 a null plan or argument.
 */
#ifndef ZEL_FFT_H
#define ZEL_FFT_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

#define ZEL_FFT_PLAN_TAG 0x40200000u
#define ZEL_FFT_REAL 1
#define ZEL_FFT_COMPLEX 2
/* Message buffers of ZelGetFftErrorString should hold this many bytes. */
#define ZEL_FFT_MESSAGE_SIZE 128

typedef struct ZelFftPlan {
    uint32_t tag;           /* ZEL_FFT_PLAN_TAG */
    int32_t status;         /* of the latest creation, run, scale call or index error */
    void* input;            /* doubles (real) or ZelComplex elements */
    ZelComplex* output;     /* conjugate-even half (real) or full spectrum */
    void* descriptor;       /* the transform kit's */
    int32_t domain;         /* 33 real, 32 complex */
    int32_t dims;           /* n >= 1 */
    int32_t* lengths;       /* n entries */
    int32_t* input_strides; /* n + 2 entries: offset, one per dimension, -1 */
    int32_t input_distance; /* d = L1 * ... * Ln */
    int32_t* output_strides;
    int32_t output_distance; /* d (complex) or c = L1 * ... * L(n-1) * (Ln/2 + 1) (real) */
    int32_t pages;
    int32_t page;            /* current page, 1-based */
    ZelArray* input_object;  /* borrowed, may be NULL */
    ZelArray* output_object; /* borrowed, may be NULL */
} ZelFftPlan;

ZEL_LAYOUT_CHECK(offsetof(ZelFftPlan, status) == 4);
ZEL_LAYOUT_CHECK(offsetof(ZelFftPlan, input) == 8);
ZEL_LAYOUT_CHECK(offsetof(ZelFftPlan, output) == 16);
ZEL_LAYOUT_CHECK(offsetof(ZelFftPlan, descriptor) == 24);
ZEL_LAYOUT_CHECK(offsetof(ZelFftPlan, domain) == 32);
ZEL_LAYOUT_CHECK(offsetof(ZelFftPlan, dims) == 36);
ZEL_LAYOUT_CHECK(offsetof(ZelFftPlan, lengths) == 40);
ZEL_LAYOUT_CHECK(offsetof(ZelFftPlan, input_strides) == 48);
ZEL_LAYOUT_CHECK(offsetof(ZelFftPlan, input_distance) == 56);
ZEL_LAYOUT_CHECK(offsetof(ZelFftPlan, output_strides) == 64);
ZEL_LAYOUT_CHECK(offsetof(ZelFftPlan, output_distance) == 72);
ZEL_LAYOUT_CHECK(offsetof(ZelFftPlan, pages) == 76);
ZEL_LAYOUT_CHECK(offsetof(ZelFftPlan, page) == 80);
ZEL_LAYOUT_CHECK(offsetof(ZelFftPlan, input_object) == 88);
ZEL_LAYOUT_CHECK(offsetof(ZelFftPlan, output_object) == 96);
ZEL_LAYOUT_CHECK(sizeof(ZelFftPlan) == 104);

/* kind 1 real, anything else complex; pages below 1 mean 1. NULL on failure,
 * the reason in ZelFftLastStatus. */
ZEL_API ZelFftPlan* ZelFftAlloc(int32_t kind, int32_t n, const int32_t* lengths, int32_t pages, ZelArray* input_object,
                                ZelArray* output_object);
ZEL_API void ZelFftFree(ZelFftPlan* plan);

/* Run pages first..last (clamped to 1..pages; last below 1 means all). The
 * current page does not move. */
ZEL_API int32_t ZelFftComputeFoward(ZelFftPlan* plan, int32_t first, int32_t last);
ZEL_API int32_t ZelFftComputeBackward(ZelFftPlan* plan, int32_t first, int32_t last);

/* The forward scale starts at 1, the backward scale at 1/d. */
ZEL_API ZelDoubleResult ZelFftGetFowardScale(ZelFftPlan* plan);
ZEL_API ZelDoubleResult ZelFftGetBackwardScale(ZelFftPlan* plan);
ZEL_API int32_t ZelFftSetFowardScale(ZelFftPlan* plan, double scale);
ZEL_API int32_t ZelFftSetBackwardScale(ZelFftPlan* plan, double scale);

/* The getters answer 0 for a null plan. */
ZEL_API int32_t ZelFftGetPage(const ZelFftPlan* plan);
ZEL_API int32_t ZelFftGetPages(const ZelFftPlan* plan);
/* Clamps to 1..pages; returns 1 (-2 for a null plan, 5 a changed record). */
ZEL_API int32_t ZelFftSetPage(ZelFftPlan* plan, int32_t page);

/* Input elements on the current page: the double forms serve real plans,
 * the complex forms complex plans. */
ZEL_API ZelDoubleResult ZelFftGetValDouble(ZelFftPlan* plan, int32_t count, const int32_t* indices, int32_t base);
ZEL_API int32_t ZelFftSetValDouble(ZelFftPlan* plan, double value, int32_t count, const int32_t* indices, int32_t base);
ZEL_API ZelComplexResult ZelFftGetValComplex(ZelFftPlan* plan, int32_t count, const int32_t* indices, int32_t base);
ZEL_API int32_t ZelFftSetValComplex(ZelFftPlan* plan, const ZelComplex* value, int32_t count, const int32_t* indices,
                                    int32_t base);
/* Output elements on the current page, any kind; real plans mirror. */
ZEL_API ZelComplexResult ZelFftGetFftValComplex(ZelFftPlan* plan, int32_t count, const int32_t* indices, int32_t base);
ZEL_API int32_t ZelFftSetFftValComplex(ZelFftPlan* plan, const ZelComplex* value, int32_t count, const int32_t* indices,
                                       int32_t base);

/* Family-wide status of the latest creation or failed element read. */
ZEL_API int32_t ZelFftLastStatus(void);
/* Message of the plan's status, or of ZelFftLastStatus for NULL. A non-null
 * buffer (ZEL_FFT_MESSAGE_SIZE bytes) receives the text and its zero byte.
 * Returns the text length. */
ZEL_API uint64_t ZelGetFftErrorString(const ZelFftPlan* plan, char* buffer);

ZEL_EXTERN_C_END

#endif
