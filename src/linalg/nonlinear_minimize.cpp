// ZelMinimizeNorm2: min ||F(x)||_2 by the library's coordinate search (mode
// 2) or by the kit's trust-region solver driven through its requests.
//
// The coordinate search changes one variable at a time by its own step,
// keeps a change only when the sum of squares G falls strictly, and scales
// that step by eps[8] after a success and by eps[9] after a failure. It reads
// eps and the bounds from the host's vectors at each use (the host's
// function may change them). Its retries end because eps[4] >= 0 and
// 0 < eps[9] < 1, refused otherwise before any evaluation and rechecked
// before each retry, and because a step that eps[9] leaves unchanged ends
// the coordinate.
#include <cmath>
#include <limits>

#include "kit/nonlinear/nonlinear.hpp"
#include "kit/service.hpp"
#include "linalg/nonlinear.hpp"
#include "objects/kind.hpp"

namespace zel::nonlinear {
namespace {

// The retries of a coordinate end under these.
bool SearchTolerancesEnd(const double* eps) { return eps[4] >= 0 && eps[9] > 0 && eps[9] < 1; }

struct Search {
    Host& host;
    ZelVector *X, *F, *eps, *lower, *upper;
    int32_t iter1;
    double* info;

    double Eps(int k) const { return Data(eps)[k]; }
};

ZelDoubleResult CoordinateSearch(Search& q) {
    const int32_t n = q.X->count, m = q.F->count;
    double* step = nullptr;
    if (n > 0) {
        step = static_cast<double*>(kit::Malloc(sizeof(double) * static_cast<std::size_t>(n)));
        if (step == nullptr) return {0.0, kit::kNoMemory};
    }
    struct Release {
        double* p;
        ~Release() { kit::Free(p); }
    } release{step};
    double* x = Data(q.X);
    double* info = q.info;

    double G = 0;
    if (int32_t code = Evaluate(q.host, Data(q.F), m, x, n, &G)) return {0.0, code};
    info[2] = info[3] = std::sqrt(G);
    for (int32_t i = 0; i < n; ++i) {
        step[i] = x[i] / 1000.0;
        if (q.Eps(3) > std::fabs(step[i])) step[i] = 100.0 * q.Eps(3);
    }

    for (;;) {
        if (q.Eps(1) > std::sqrt(G)) {
            info[0] = 3.0;
            break;
        }
        info[1] += 1.0;
        if (info[1] > static_cast<double>(q.iter1)) {
            info[0] = 1.0;
            break;
        }
        int successes = 0;
        for (int32_t i = 0; i < n; ++i) {
            const double saved = x[i];
            for (;;) {
                x[i] = saved + step[i];
                const double* lo = Data(q.lower);
                const double* hi = Data(q.upper);
                const bool outside = (lo != nullptr && lo[i] > x[i]) || (hi != nullptr && x[i] > hi[i]);
                if (!outside) {
                    double sum = 0;
                    if (int32_t code = Evaluate(q.host, Data(q.F), m, x, n, &sum)) {
                        info[3] = std::sqrt(G);
                        return {info[3], code};
                    }
                    if (G > sum) {
                        G = sum;
                        step[i] *= q.Eps(8);
                        ++successes;
                        break;
                    }
                }
                const double a = std::fabs(step[i]), b = std::fabs(saved), e4 = q.Eps(4);
                const bool retry = (e4 > b && a > e4) || a / (a + b) > e4;
                // A step that eps[9] no longer changes (a subnormal, an
                // infinity) would repeat the same trial for ever.
                const double next = step[i] * q.Eps(9);
                if (!retry || !SearchTolerancesEnd(Data(q.eps)) || next == step[i]) {
                    x[i] = saved;
                    break;
                }
                step[i] = next;
            }
        }
        if (n <= 0 || successes == 0) {
            info[0] = 5.0;
            break;
        }
    }
    info[3] = std::sqrt(G);
    return {info[3], ZEL_OK};
}

struct TrustRegionCall {
    Host& host;
    ZelVector *X, *F, *f1, *f2, *eps, *lower, *upper;
    ZelMatrix* fjac;
    int32_t iter1, iter2;
    double rs;
    double* info;
};

ZelDoubleResult TrustRegionMode(TrustRegionCall& c) {
    const int32_t n = c.X->count, m = c.F->count;
    double* x = Data(c.X);
    double* F = Data(c.F);
    double* fjac = static_cast<double*>(c.fjac->data);
    // Either bound makes the problem bounded; the side not given is open.
    const bool bounded = c.lower != nullptr || c.upper != nullptr;
    double* open = nullptr;
    if (bounded && (c.lower == nullptr || c.upper == nullptr)) {
        open = static_cast<double*>(kit::Malloc(sizeof(double) * static_cast<std::size_t>(n > 0 ? n : 1)));
        if (open == nullptr) return {0.0, kit::kNoMemory};
        const double side =
            c.lower == nullptr ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        for (int32_t j = 0; j < n; ++j) open[j] = side;
    }
    struct Release {
        double* p;
        ~Release() { kit::Free(p); }
    } release{open};
    const double* lo = c.lower ? Data(c.lower) : open;
    const double* hi = c.upper ? Data(c.upper) : open;

    const ZelRciResult init = OptimizeInit(fjac, F, m, x, n, lo, hi, Data(c.eps), c.iter1, c.iter2, c.rs, bounded);
    void* handle = reinterpret_cast<void*>(init.value);
    // Every way out after the init deletes the handle it made.
    auto fail = [&](int32_t status) -> ZelDoubleResult {
        if (handle != nullptr) kit::TrustRegionDelete(&handle, bounded);
        return {0.0, status};
    };
    if (int32_t status = KitStatus(init.status)) return fail(status);

    const JacobianArrays arrays{x,           n,          fjac,        c.fjac->rows,  Data(c.f1),
                                Count(c.f1), Data(c.f2), Count(c.f2), Data(c.eps)[6]};
    int request = 0;
    for (;;) {
        const int code = kit::TrustRegionStep(handle, bounded, F, fjac, &request);
        if (code != kit::kSuccess) {
            kit::FreeBuffers();
            return fail(code);
        }
        if (request >= -6 && request <= -1) break;
        if (request == 1) {
            double sum = 0;
            if (int32_t status = Evaluate(c.host, F, m, x, n, &sum)) return fail(status);
        } else if (request == 2) {
            const ZelRciResult r = ComputeJacobian(c.host, 7, nullptr, arrays);
            if (r.status != ZEL_OK) return fail(r.status);
        }
    }
    if (int32_t status = KitStatus(OptimizeGet(handle, c.info, bounded))) return fail(status);
    const int32_t deleted = OptimizeFinish(handle, bounded);
    handle = nullptr;
    if (deleted != ZEL_OK) return {0.0, deleted};
    kit::FreeBuffers();
    return {c.info[3], ZEL_OK};
}

// The checks before any evaluation: -2, -6, -4, then -8 for mode-2
// tolerances under which the search need not end.
int32_t CheckArguments(ZelNonlEq* eq, ZelEquationsCallback fcn, ZelVector* d1, ZelVector* d2, ZelVector* d3,
                       ZelVector* X, ZelVector* F, ZelVector* f1, ZelVector* f2, ZelMatrix* fjac, ZelVector* eps,
                       ZelVector* info, ZelVector* lower, ZelVector* upper, bool search) {
    int32_t status = CheckNonlEq(eq);
    if (status == ZEL_OK && fcn == nullptr) status = ZEL_E_MISSING;
    if (status == ZEL_OK) status = CheckVector(X, 0);
    if (status == ZEL_OK) status = CheckVector(F, 0);
    if (status == ZEL_OK) status = CheckVector(eps, search ? 10 : 7);
    if (status == ZEL_OK) status = CheckVector(info, 4);
    if (status == ZEL_OK) status = CheckOptionalVector(lower, X->count);
    if (status == ZEL_OK) status = CheckOptionalVector(upper, X->count);
    if (status == ZEL_OK) status = CheckSound({d1, d2, d3});
    if (status == ZEL_OK && !search) {
        status = CheckMatrix(fjac, F->count, X->count);
        if (status == ZEL_OK) status = CheckVector(f1, F->count);
        if (status == ZEL_OK) status = CheckVector(f2, F->count);
        if (status == ZEL_OK && (f1->count != F->count || f2->count != F->count)) status = ZEL_E_SIZE;
    }
    if (status == ZEL_OK && search && !SearchTolerancesEnd(Data(eps))) status = ZEL_E_INVALID;
    return status;
}

}  // namespace
}  // namespace zel::nonlinear

using namespace zel;
using namespace zel::nonlinear;

extern "C" ZEL_API ZelDoubleResult ZelMinimizeNorm2(ZelNonlEq* eq, void* user, ZelEquationsCallback fcn, ZelVector* d1,
                                                    ZelVector* d2, ZelVector* d3, ZelVector* X, ZelVector* F,
                                                    ZelVector* f1, ZelVector* f2, ZelMatrix* fjac, ZelVector* eps,
                                                    int32_t iter1, int32_t iter2, double rs, ZelVector* info,
                                                    ZelVector* lower, ZelVector* upper, int32_t mode) {
    const bool search = mode == 2;
    if (int32_t status = CheckArguments(eq, fcn, d1, d2, d3, X, F, f1, f2, fjac, eps, info, lower, upper, search))
        return {0.0, status};
    double* out = Data(info);
    for (int k = 0; k < 4; ++k) out[k] = 0.0;
    Host host = MakeHost(eq, user, fcn, d1, d2, d3, eps, lower, upper);
    if (search) {
        Search q{host, X, F, eps, lower, upper, iter1, out};
        return CoordinateSearch(q);
    }
    TrustRegionCall c{host, X, F, f1, f2, eps, lower, upper, fjac, iter1, iter2, rs, out};
    return TrustRegionMode(c);
}
