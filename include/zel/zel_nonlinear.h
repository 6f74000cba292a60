/* libzel: nonlinear equations and least squares, min ||F(x)||_2, for
 * residuals F that only the host computes.
 *
 * The host's function fills F at x; the library counts every call in a
 * ZelNonlEq object. ZelMinimizeNorm2 is the whole solver: mode 2 is a
 * derivative-free coordinate search, any other mode the kit's trust-region
 * least-squares solver with finite-difference Jacobians. The Jacobian and
 * trust-region steps are exported for hosts that run the reverse-
 * communication loop themselves; their first argument eq is ignored.
 *
 * Statuses: 0 success; the host function's non-zero code; the kit's codes
 * 1502 (invalid option, a missing, foreign or wrong-form handle, bounds
 * with a NaN or lower > upper) and 1503 (out of memory) -- the kit's 1501
 * (success) is answered as 0; ZelOptimizeInit's check statuses 1 to 4;
 * -2 a required object missing, -4 sizes that disagree, -6 an object of the
 * wrong kind (eq not a ZelNonlEq, X, F, f1, f2, eps, info or a bound not a
 * dense double vector, fjac not a dense general double matrix), -8 mode-2
 * tolerances that would not let the search end (eps[4] < 0, eps[9] outside
 * (0, 1)). Arguments are checked before any evaluation.
 */
#ifndef ZEL_NONLINEAR_H
#define ZEL_NONLINEAR_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

enum { ZEL_NONLEQ_TAG = 0x41000000 };

/* The nonlinear-equation object: tag 0x41000000 (what ZelGetType answers),
 * a reserved word, and the evaluation counter (wraps in two's complement). */
typedef struct ZelNonlEq {
    uint32_t tag;
    int32_t reserved;
    int32_t count;
} ZelNonlEq;

/* The host's residual function. block holds seven pointers: the data arrays
 * of d1, d2, d3, eps, lower, upper (null for an absent vector), then user.
 * count is always 7; upper is block[5]. Fill the m residuals at the n values
 * of x and return 0, or return a non-zero code to fail the call. */
typedef int32_t (*ZelEquationsCallback)(void** block, int32_t count, double* F, int32_t m, const double* x,
                                        const double* upper, void* user, int32_t n);

/* Result of the Jacobian and trust-region steps (16 bytes, returned in rax
 * and rdx): a kit handle or a request code, and a status. */
typedef struct ZelRciResult {
    int64_t value;
    int32_t status;
} ZelRciResult;

/* The first four elements of the info vector (a dense double vector) that
 * ZelOptimizeGet and ZelMinimizeNorm2 fill. */
typedef struct ZelOptInfo {
    double reason;     /* stop reason or the kit's stop criterion */
    double iterations; /* sweeps (mode 2) or the kit's iterations */
    double initial_norm;
    double final_norm;
} ZelOptInfo;

ZEL_LAYOUT_CHECK(offsetof(ZelNonlEq, tag) == 0);
ZEL_LAYOUT_CHECK(offsetof(ZelNonlEq, reserved) == 4);
ZEL_LAYOUT_CHECK(offsetof(ZelNonlEq, count) == 8);
ZEL_LAYOUT_CHECK(sizeof(ZelNonlEq) == 12);
ZEL_LAYOUT_CHECK(offsetof(ZelRciResult, value) == 0);
ZEL_LAYOUT_CHECK(offsetof(ZelRciResult, status) == 8);
ZEL_LAYOUT_CHECK(sizeof(ZelRciResult) == 16);
ZEL_LAYOUT_CHECK(offsetof(ZelOptInfo, iterations) == 8);
ZEL_LAYOUT_CHECK(offsetof(ZelOptInfo, initial_norm) == 16);
ZEL_LAYOUT_CHECK(offsetof(ZelOptInfo, final_norm) == 24);
ZEL_LAYOUT_CHECK(sizeof(ZelOptInfo) == 32);

/* The object and its counter. The counter exports answer 0 for a null or
 * foreign object and change nothing; ZelNonlEqFree refuses a foreign one
 * with -6. */
ZEL_API ZelNonlEq* ZelNonlEqAlloc(void);
ZEL_API int32_t ZelNonlEqFree(ZelNonlEq* eq);
ZEL_API int32_t ZelAddNonlCount(ZelNonlEq* eq, int32_t k);
ZEL_API int32_t ZelGetNonlCount(ZelNonlEq* eq);
ZEL_API void ZelSetNonlCount(ZelNonlEq* eq, int32_t value);

/* One evaluation: F = fcn(X), counted; the result is {||F||_2, status}.
 * n = X's count, m = F's count; d1, d2, d3, lower, upper and eps may be null. */
ZEL_API ZelDoubleResult ZelComputeEquations(ZelNonlEq* eq, void* user, ZelEquationsCallback fcn, ZelVector* d1,
                                            ZelVector* d2, ZelVector* d3, ZelVector* X, ZelVector* F, ZelVector* lower,
                                            ZelVector* upper, ZelVector* eps);

/* The finite-difference Jacobian into fjac (m x n, m = fjac's rows). flags:
 * 1 create a handle (precision eps[6]), 2 run the loop (f1, f2 of m
 * elements receive F at x +- h e_j), 4 delete the working handle and release
 * the kit's buffers on every way out. Result: {working handle, status}. */
ZEL_API ZelRciResult ZelComputeJacobian(ZelNonlEq* eq, int32_t flags, void* handle, void* user,
                                        ZelEquationsCallback fcn, ZelVector* d1, ZelVector* d2, ZelVector* d3,
                                        ZelVector* X, ZelMatrix* fjac, ZelVector* f1, ZelVector* f2, ZelVector* lower,
                                        ZelVector* upper, ZelVector* eps);
ZEL_API ZelRciResult ZelJacobianInit(ZelNonlEq* eq, ZelVector* X, ZelMatrix* fjac, double precision);
/* {request after the step, status}: 1 F at X into f1, 2 into f2, 0 done. */
ZEL_API ZelRciResult ZelJacobianSolve(ZelNonlEq* eq, void* handle, ZelVector* f1, ZelVector* f2, int32_t request);
ZEL_API int32_t ZelJacobianDelete(ZelNonlEq* eq, void* handle);

/* Trust-region steps; bounded selects the bounded form (lower and upper of
 * n elements). ZelOptimizeInit returns the handle on every path, also when
 * the check of fjac, F and eps fails (status 1 to 4: the highest entry among
 * handle, fjac, F, eps that the check found wrong, plus one). Requests of
 * ZelOptimizeSolve: 1 evaluate F at X, 2 the Jacobian into fjac, -1 to -6 a
 * stop, anything else the next step; 0 in place of it on failure. */
ZEL_API ZelRciResult ZelOptimizeInit(ZelNonlEq* eq, ZelMatrix* fjac, ZelVector* F, ZelVector* X, ZelVector* lower,
                                     ZelVector* upper, ZelVector* eps, int32_t iter1, int32_t iter2, double rs,
                                     int32_t bounded);
ZEL_API ZelRciResult ZelOptimizeSolve(ZelNonlEq* eq, void* handle, ZelMatrix* fjac, ZelVector* F, int32_t request,
                                      int32_t bounded);
ZEL_API int32_t ZelOptimizeGet(ZelNonlEq* eq, void* handle, ZelVector* info, int32_t bounded);
ZEL_API int32_t ZelOptimizeFinish(ZelNonlEq* eq, void* handle, int32_t bounded);

/* min ||F(x)||_2 from X (the result point on return); {final norm, status}.
 * eps: mode 2 reads entries 1, 3, 4, 8, 9 (at least 10 elements), the trust
 * region entries 0 to 5 and 6 (the Jacobian's precision; at least 7). fjac,
 * f1 and f2 are needed by the trust region only. info: see ZelOptInfo.
 * lower and upper (n elements each) may be null; either one bounds. */
ZEL_API ZelDoubleResult ZelMinimizeNorm2(ZelNonlEq* eq, void* user, ZelEquationsCallback fcn, ZelVector* d1,
                                         ZelVector* d2, ZelVector* d3, ZelVector* X, ZelVector* F, ZelVector* f1,
                                         ZelVector* f2, ZelMatrix* fjac, ZelVector* eps, int32_t iter1, int32_t iter2,
                                         double rs, ZelVector* info, ZelVector* lower, ZelVector* upper, int32_t mode);

ZEL_EXTERN_C_END

#endif
