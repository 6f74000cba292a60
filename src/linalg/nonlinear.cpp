// The nonlinear family's object, one evaluation of the host's residuals, and
// the thin exports over the kit's finite-difference Jacobian and trust-region
// steps. Every array handed to the kit is measured here first against the
// sizes the kit will use (the handle's, when it is ours), since the kit
// trusts them.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "frame/frame.hpp"
#include "kit/nonlinear/nonlinear.hpp"
#include "kit/service.hpp"
#include "linalg/nonlinear.hpp"
#include "objects/kind.hpp"
#include "objects/soundness.hpp"

namespace zel::nonlinear {

// The kit's success code becomes 0, and any other code passes through unchanged.
int32_t KitStatus(int code) { return code == kit::kSuccess ? 0 : code; }

// Accepts a pointer only if it carries the family's tag. Null and foreign records both yield
// nullptr, which lets the count exports ignore them without reporting an error.
ZelNonlEq* AsNonlEq(void* eq) {
    auto* e = static_cast<ZelNonlEq*>(eq);
    return e != nullptr && e->tag == ZEL_NONLEQ_TAG ? e : nullptr;
}

// Separates an absent object (ZEL_E_MISSING) from one of the wrong kind (ZEL_E_TYPE).
int32_t CheckNonlEq(void* eq) {
    if (eq == nullptr) return ZEL_E_MISSING;
    return AsNonlEq(eq) ? ZEL_OK : ZEL_E_TYPE;
}

// least is the minimum element count; 0 accepts any sound dense double vector, even an empty one.
int32_t CheckVector(const ZelVector* v, int64_t least) {
    if (v == nullptr) return ZEL_E_MISSING;
    const ObjectKind k = KindOf(v);
    if (!k.vector || !k.dense() || k.elem != ElemType::Double) return ZEL_E_TYPE;
    if (!RecordSound(v, k) || v->count < least) return ZEL_E_SIZE;
    return ZEL_OK;
}

int32_t CheckOptionalVector(const ZelVector* v, int64_t least) { return v == nullptr ? ZEL_OK : CheckVector(v, least); }

// A negative rows leaves the row count free; columns must always match exactly.
int32_t CheckMatrix(const ZelMatrix* a, int64_t rows, int64_t columns) {
    if (a == nullptr) return ZEL_E_MISSING;
    const ObjectKind k = KindOf(a);
    if (!k.matrix || !k.dense() || k.shape != Shape::General || k.elem != ElemType::Double) return ZEL_E_TYPE;
    if (!RecordSound(a, k) || (rows >= 0 && a->rows != rows) || a->columns != columns) return ZEL_E_SIZE;
    return ZEL_OK;
}

int32_t CheckSound(std::initializer_list<const void*> objects) { return AllSound(objects) ? ZEL_OK : ZEL_E_SIZE; }

// The block's slots, in order, are d1, d2, d3, eps, lower, upper and user; an absent vector leaves
// null in its slot.
Host MakeHost(ZelNonlEq* eq, void* user, ZelEquationsCallback fcn, const ZelVector* d1, const ZelVector* d2,
              const ZelVector* d3, const ZelVector* eps, const ZelVector* lower, const ZelVector* upper) {
    auto data = [](const ZelVector* v) -> void* { return v ? v->data : nullptr; };
    return Host{eq, fcn, user, {data(d1), data(d2), data(d3), data(eps), data(lower), data(upper), user}};
}

// The add is done in unsigned arithmetic, so the count wraps: INT32_MAX plus one becomes INT32_MIN
// rather than overflowing signed arithmetic.
void CountOne(ZelNonlEq* eq) { eq->count = static_cast<int32_t>(static_cast<uint32_t>(eq->count) + 1u); }

// The evaluation is counted before the host runs, so failed calls are counted too. A nonzero host
// code is returned unchanged and *sum is left untouched. Otherwise sum is the sum of squares: F =
// {3, 4} gives 25.
int32_t Evaluate(Host& host, double* F, int32_t m, const double* x, int32_t n, double* sum) {
    CountOne(host.eq);
    // The host receives the block with its length 7, and also the sixth slot, upper's data, as a
    // separate argument.
    const int32_t code = host.fcn(host.block, 7, F, m, x, static_cast<const double*>(host.block[5]), host.user, n);
    if (code != 0) return code;
    double s = 0.0;
    for (int32_t i = 0; i < m; ++i) s += F[i] * F[i];
    *sum = s;
    return ZEL_OK;
}

// flags bit 1 creates a handle, bit 2 runs the step loop, and bit 4 deletes the handle; any
// combination runs in that order.
ZelRciResult ComputeJacobian(Host& host, int32_t flags, void* handle, const JacobianArrays& a) {
    void* working = handle;
    if (flags & 1) {
        // On failure the kit's code is returned with whatever handle the init left.
        const int code = kit::JacobianInit(&working, a.n, a.m, a.x, a.fjac, a.precision);
        if (code != kit::kSuccess) return {reinterpret_cast<int64_t>(working), code};
    }
    int32_t status = ZEL_OK;
    bool evaluation_failed = false;
    if (flags & 2) {
        int request = 0;
        // The kit asks for work through request: 0 ends the loop, 1 fills f1, 2 fills f2, and any
        // other value steps again without an evaluation.
        for (;;) {
            const int code = kit::JacobianStep(working, a.f1, a.f2, &request);
            if (code != kit::kSuccess && code != 0) {
                status = code;
                break;
            }
            if (request == 0) break;
            if (request != 1 && request != 2) continue;
            double sum = 0;
            status =
                request == 1 ? Evaluate(host, a.f1, a.m1, a.x, a.n, &sum) : Evaluate(host, a.f2, a.m2, a.x, a.n, &sum);
            if (status != ZEL_OK) {
                evaluation_failed = true;
                break;
            }
        }
    }
    // The handle is taken before any delete, so it is the value returned even when bit 4 releases
    // it.
    const int64_t result = reinterpret_cast<int64_t>(working);
    if (flags & 4) {
        if (working != nullptr) kit::JacobianDelete(&working);
        kit::FreeBuffers();
    } else if (evaluation_failed) {
        kit::FreeBuffers();
    }
    return {result, status};
}

ZelRciResult OptimizeInit(double* fjac, double* F, int32_t m, double* X, int32_t n, const double* lower,
                          const double* upper, const double* eps, int32_t iter1, int32_t iter2, double rs,
                          bool bounded) {
    void* handle = nullptr;
    const int init = bounded ? kit::TrustRegionInit(&handle, n, m, X, lower, upper, eps, iter1, iter2, rs)
                             : kit::TrustRegionInit(&handle, n, m, X, eps, iter1, iter2, rs);
    const int64_t h = reinterpret_cast<int64_t>(handle);
    if (init != kit::kSuccess) {
        kit::FreeBuffers();
        return {h, init};
    }
    // Only the first four entries are examined, and the last nonzero one decides the status: info
    // = {0, 1, 0, 1} gives 4.
    int info[6] = {};
    const int check = bounded ? kit::TrustRegionCheck(handle, n, m, fjac, F, lower, upper, eps, info)
                              : kit::TrustRegionCheck(handle, n, m, fjac, F, eps, info);
    if (check != kit::kSuccess) {
        kit::FreeBuffers();
        return {h, check};
    }
    int32_t status = ZEL_OK;
    for (int k = 0; k < 4; ++k)
        if (info[k] != 0) status = k + 1;
    if (status != ZEL_OK) kit::FreeBuffers();
    return {h, status};
}

int32_t OptimizeGet(void* handle, double* info, bool bounded) {
    // The four outputs are zeroed first, so a kit failure leaves zeros in them.
    std::memset(info, 0, 4 * sizeof(double));
    int iterations = 0, criterion = 0;
    double initial = 0, final_norm = 0;
    const int code = kit::TrustRegionResults(handle, bounded, &iterations, &criterion, &initial, &final_norm);
    if (code != kit::kSuccess) {
        kit::FreeBuffers();
        return code;
    }
    info[0] = criterion;
    info[1] = iterations;
    info[2] = initial;
    info[3] = final_norm;
    return ZEL_OK;
}

int32_t OptimizeFinish(void* handle, bool bounded) {
    const int code = kit::TrustRegionDelete(&handle, bounded);
    // Buffers are freed whether or not the delete succeeds.
    kit::FreeBuffers();
    return KitStatus(code);
}

}  // namespace zel::nonlinear

using namespace zel;
using namespace zel::nonlinear;

extern "C" {

ZEL_API ZelNonlEq* ZelNonlEqAlloc(void) {
    auto* eq = static_cast<ZelNonlEq*>(ZelAlloc(1, sizeof(ZelNonlEq)));
    // The tag is what AsNonlEq checks, so only objects allocated here are accepted later.
    if (eq != nullptr) eq->tag = ZEL_NONLEQ_TAG;
    return eq;
}

ZEL_API int32_t ZelNonlEqFree(ZelNonlEq* eq) {
    if (eq == nullptr) return ZEL_OK;
    if (AsNonlEq(eq) == nullptr) return ZEL_E_TYPE;
    // The tag is cleared before the memory is released.
    eq->tag = 0;
    ZelFree(eq);
    return ZEL_OK;
}

ZEL_API int32_t ZelAddNonlCount(ZelNonlEq* eq, int32_t k) {
    ZelNonlEq* e = AsNonlEq(eq);
    // An invalid object gives 0, which cannot be told apart from a real count of 0.
    if (e == nullptr) return 0;
    // Wraps like CountOne; a negative k lowers the count.
    e->count = static_cast<int32_t>(static_cast<uint32_t>(e->count) + static_cast<uint32_t>(k));
    return e->count;
}

ZEL_API int32_t ZelGetNonlCount(ZelNonlEq* eq) {
    ZelNonlEq* e = AsNonlEq(eq);
    return e ? e->count : 0;
}

ZEL_API void ZelSetNonlCount(ZelNonlEq* eq, int32_t value) {
    if (ZelNonlEq* e = AsNonlEq(eq)) e->count = value;
}

ZEL_API ZelDoubleResult ZelComputeEquations(ZelNonlEq* eq, void* user, ZelEquationsCallback fcn, ZelVector* d1,
                                            ZelVector* d2, ZelVector* d3, ZelVector* X, ZelVector* F, ZelVector* lower,
                                            ZelVector* upper, ZelVector* eps) {
    int32_t status = CheckNonlEq(eq);
    // Checks run in order and stop at the first failure: object, callback, X, F, then the optional
    // pieces.
    if (status == ZEL_OK && fcn == nullptr) status = ZEL_E_MISSING;
    if (status == ZEL_OK) status = CheckVector(X, 0);
    if (status == ZEL_OK) status = CheckVector(F, 0);
    // Optional vectors are checked only for soundness, not for size.
    if (status == ZEL_OK) status = CheckSound({d1, d2, d3, lower, upper, eps});
    if (status != ZEL_OK) return {0.0, status};
    Host host = MakeHost(eq, user, fcn, d1, d2, d3, eps, lower, upper);
    double sum = 0;
    status = Evaluate(host, Data(F), F->count, Data(X), X->count, &sum);
    // Gives the Euclidean norm of F: a sum of squares of 25 returns 5. A failed evaluation returns
    // 0 with the host's code.
    return {status == ZEL_OK ? std::sqrt(sum) : 0.0, status};
}

ZEL_API ZelRciResult ZelComputeJacobian(ZelNonlEq* eq, int32_t flags, void* handle, void* user,
                                        ZelEquationsCallback fcn, ZelVector* d1, ZelVector* d2, ZelVector* d3,
                                        ZelVector* X, ZelMatrix* fjac, ZelVector* f1, ZelVector* f2, ZelVector* lower,
                                        ZelVector* upper, ZelVector* eps) {
    const int64_t given = reinterpret_cast<int64_t>(handle);
    // With none of the three bits set, nothing is checked and the handle comes back unchanged.
    if ((flags & 7) == 0) return {given, ZEL_OK};
    int32_t status = CheckSound({d1, d2, d3, lower, upper, eps, fjac});
    // The sizes the kit will use: fjac's (a new handle) or the handle's.
    int n = 0, m = -1;
    // A delete alone (bit 4) reads no point.
    if (status == ZEL_OK && (flags & 3)) status = CheckVector(X, 0);
    // For a new handle, n is taken from X and m from fjac's rows, and eps must hold at least 7
    // entries because eps[6] is the precision.
    if (status == ZEL_OK && (flags & 1)) {
        n = X->count;
        status = CheckMatrix(fjac, -1, n);
        if (status == ZEL_OK) status = CheckVector(eps, 7);
        if (status == ZEL_OK) m = fjac->rows;
    } else if (status == ZEL_OK && (flags & 2) && kit::JacobianSizes(handle, &n, &m) && X->count != n) {
        status = ZEL_E_SIZE;
    }
    if (status == ZEL_OK && (flags & 2)) {
        status = CheckNonlEq(eq);
        if (status == ZEL_OK && fcn == nullptr) status = ZEL_E_MISSING;
        if (status == ZEL_OK) status = CheckVector(f1, 0);
        if (status == ZEL_OK) status = CheckVector(f2, 0);
        // Both residual vectors must hold exactly m values once m is known.
        if (status == ZEL_OK && m >= 0 && (f1->count != m || f2->count != m)) status = ZEL_E_SIZE;
    }
    if (status != ZEL_OK) return {given, status};
    Host host = MakeHost(AsNonlEq(eq), user, fcn, d1, d2, d3, eps, lower, upper);
    // fjac was judged a matrix only for a new handle; otherwise it may be any
    // record, and the kit does not read it.
    const bool fresh = (flags & 1) != 0;
    // The precision is read from eps[6] only when creating a handle, which is the only case where
    // eps was measured.
    const JacobianArrays arrays{Data(X),
                                Count(X),
                                fresh ? static_cast<double*>(fjac->data) : nullptr,
                                fresh ? fjac->rows : 0,
                                Data(f1),
                                Count(f1),
                                Data(f2),
                                Count(f2),
                                (flags & 1) ? Data(eps)[6] : 0.0};
    // Its status is a kit failure or the host's own code, passed unchanged
    // (a host may answer 1501 too).
    return nonlinear::ComputeJacobian(host, flags, handle, arrays);
}

ZEL_API ZelRciResult ZelJacobianInit(ZelNonlEq*, ZelVector* X, ZelMatrix* fjac, double precision) {
    int32_t status = CheckVector(X, 0);
    // Any row count is accepted, but fjac's columns must equal X's count.
    if (status == ZEL_OK) status = CheckMatrix(fjac, -1, X->count);
    if (status != ZEL_OK) return {0, status};
    void* handle = nullptr;
    const int code =
        kit::JacobianInit(&handle, X->count, fjac->rows, Data(X), static_cast<double*>(fjac->data), precision);
    return {reinterpret_cast<int64_t>(handle), KitStatus(code)};
}

ZEL_API ZelRciResult ZelJacobianSolve(ZelNonlEq*, void* handle, ZelVector* f1, ZelVector* f2, int32_t request) {
    int n = 0, m = 0;
    // Residual vectors must hold m values when the kit recognises the handle, and any length
    // otherwise.
    const int64_t least = kit::JacobianSizes(handle, &n, &m) ? m : 0;
    int32_t status = CheckOptionalVector(f1, least);
    if (status == ZEL_OK) status = CheckOptionalVector(f2, least);
    // A check failure returns the request word unchanged.
    if (status != ZEL_OK) return {request, status};
    int word = request;
    const int code = kit::JacobianStep(handle, Data(f1), Data(f2), &word);
    return {word, KitStatus(code)};
}

ZEL_API int32_t ZelJacobianDelete(ZelNonlEq*, void* handle) { return KitStatus(kit::JacobianDelete(&handle)); }

ZEL_API ZelRciResult ZelOptimizeInit(ZelNonlEq*, ZelMatrix* fjac, ZelVector* F, ZelVector* X, ZelVector* lower,
                                     ZelVector* upper, ZelVector* eps, int32_t iter1, int32_t iter2, double rs,
                                     int32_t bounded) {
    int32_t status = CheckVector(X, 0);
    if (status == ZEL_OK) status = CheckVector(F, 0);
    // Absent arrays go to the kit, which reports them; present ones must hold
    // what the kit reads.
    if (status == ZEL_OK && fjac != nullptr) status = CheckMatrix(fjac, F->count, X->count);
    if (status == ZEL_OK) status = CheckOptionalVector(eps, 6);
    if (status == ZEL_OK && bounded) status = CheckOptionalVector(lower, X->count);
    if (status == ZEL_OK && bounded) status = CheckOptionalVector(upper, X->count);
    if (status != ZEL_OK) return {0, status};
    // Absent arrays reach the kit as null, and the kit reports them itself.
    const ZelRciResult r = OptimizeInit(fjac ? static_cast<double*>(fjac->data) : nullptr, Data(F), F->count, Data(X),
                                        X->count, Data(lower), Data(upper), Data(eps), iter1, iter2, rs, bounded != 0);
    return {r.value, KitStatus(r.status)};
}

ZEL_API ZelRciResult ZelOptimizeSolve(ZelNonlEq*, void* handle, ZelMatrix* fjac, ZelVector* F, int32_t request,
                                      int32_t bounded) {
    int n = 0, m = 0;
    int32_t status = ZEL_OK;
    // Sizes are checked only when the kit recognises the handle and reports n and m.
    if (kit::TrustRegionSizes(handle, bounded != 0, &n, &m)) {
        status = CheckOptionalVector(F, m);
        if (status == ZEL_OK && fjac != nullptr) status = CheckMatrix(fjac, m, n);
    }
    if (status != ZEL_OK) return {0, status};
    int word = request;
    const int code = kit::TrustRegionStep(handle, bounded != 0, Data(F),
                                          fjac ? static_cast<const double*>(fjac->data) : nullptr, &word);
    // On a kit failure the buffers are freed and the request word becomes 0.
    if (code != kit::kSuccess) {
        kit::FreeBuffers();
        return {0, code};
    }
    return {word, ZEL_OK};
}

ZEL_API int32_t ZelOptimizeGet(ZelNonlEq*, void* handle, ZelVector* info, int32_t bounded) {
    // Any nonzero check code is returned as it stands.
    if (int32_t status = CheckVector(info, 4)) return status;
    return KitStatus(OptimizeGet(handle, Data(info), bounded != 0));
}

ZEL_API int32_t ZelOptimizeFinish(ZelNonlEq*, void* handle, int32_t bounded) {
    return OptimizeFinish(handle, bounded != 0);
}

}  // extern "C"
