// The nonlinear family against references, alternating in one run:
//  - ZelMinimizeNorm2 in trust-region mode against MINPACK's lmdif
//    (cminpack; its own evaluation limit 200 (n + 1)) on the classic
//    problems from the same starts; counters give
//    both final norms, their relative difference and the evaluations of
//    each (central differences cost 2n per Jacobian, lmdif's forward ones n);
//  - the coordinate search against a plain loop that makes as many calls of
//    the same host function, counts them and sums the squares: the ratio is
//    the library's time per evaluation over the loop's.
#include <benchmark/benchmark.h>

#include <cminpack.h>

#include <cmath>
#include <vector>

#include "linalg/nonlinear_support.hpp"
#include "pair.hpp"

namespace {

using namespace nonlin_test;
using bench::RunPair;

// lmdif's callback over a problem's residuals, counting its calls.
struct MinpackUser {
    const Problem* p;
    int calls = 0;
};
int MinpackResiduals(void* user, int, int, const double* x, double* fvec, int) {
    auto* u = static_cast<MinpackUser*>(user);
    ++u->calls;
    u->p->f(x, fvec);
    return 0;
}

struct LmdifRun {
    double norm = 0;
    int nfev = 0, info = 0;
};

LmdifRun Lmdif(const Problem& p) {
    const int m = p.m, n = p.n;
    std::vector<double> x = p.start, fvec(m), diag(n), fjac(m * n), qtf(n), wa1(n), wa2(n), wa3(n), wa4(m);
    std::vector<int> ipvt(n);
    MinpackUser user{&p};
    LmdifRun r;
    r.info = lmdif(MinpackResiduals, &user, m, n, x.data(), fvec.data(), 1e-15, 1e-15, 0.0, 200 * (n + 1), 0.0,
                   diag.data(), 1, 100.0, 0, &r.nfev, fjac.data(), m, ipvt.data(), qtf.data(), wa1.data(), wa2.data(),
                   wa3.data(), wa4.data());
    double s = 0;
    for (double v : fvec) s += v * v;
    r.norm = std::sqrt(s);
    return r;
}

struct TrustRun {
    double norm = 0;
    int evaluations = 0, status = 0;
};

// The host function of the library's side: the residuals and nothing else,
// as lmdif's callback.
int32_t LeanResiduals(void**, int32_t, double* F, int32_t, const double* x, const double*, void* user, int32_t) {
    static_cast<const Problem*>(user)->f(x, F);
    return 0;
}

TrustRun Trust(const Problem& p) {
    Eq eq = NewEq();
    Vector X = Vec(p.start), F = Zeros(p.m), f1 = Zeros(p.m), f2 = Zeros(p.m), info = Zeros(4);
    Vector eps = Vec({1e-12, 1e-10, 1e-12, 1e-14, 1e-16, 0.1, 1e-6});
    Matrix fjac = Mat(p.m, p.n);
    const ZelDoubleResult r =
        ZelMinimizeNorm2(eq.get(), const_cast<Problem*>(&p), LeanResiduals, nullptr, nullptr, nullptr, X.get(), F.get(),
                         f1.get(), f2.get(), fjac.get(), eps.get(), 1000, 10, 0.0, info.get(), nullptr, nullptr, 0);
    return {r.value, ZelGetNonlCount(eq.get()), r.status};
}

void TrustRegionVsLmdif(benchmark::State& state) {
    const Problem p = Classics()[static_cast<size_t>(state.range(0))];
    state.SetLabel(p.name);
    TrustRun ours;
    LmdifRun ref;
    RunPair(
        state, [&] { ours = Trust(p); }, [&] { ref = Lmdif(p); });
    state.counters["norm"] = ours.norm;
    state.counters["lmdif_norm"] = ref.norm;
    state.counters["norm_rel_diff"] = std::fabs(ours.norm - ref.norm) / std::max(ref.norm, 1e-300);
    state.counters["evals"] = ours.evaluations;
    state.counters["lmdif_evals"] = ref.nfev;
    state.counters["evals_ratio"] = static_cast<double>(ours.evaluations) / ref.nfev;
    if (ours.status != 0) state.SkipWithError("the trust region failed");
}
BENCHMARK(TrustRegionVsLmdif)->DenseRange(0, 2)->UseManualTime();

// A separable quadratic-with-a-sine in n variables, m = 4n residuals: enough
// work per call that the search's own bookkeeping is what the ratio shows.
constexpr int kN = 8, kM = 4 * kN;
void Wavy(const double* x, double* F) {
    for (int i = 0; i < kM; ++i) {
        const int j = i % kN;
        F[i] = (x[j] - 0.25 * (i / kN + 1)) + 0.1 * std::sin(x[j] * (i + 1));
    }
}

void CoordinateSearchVsLoop(benchmark::State& state) {
    Eq eq = NewEq();
    Host host;
    host.f = Wavy;
    std::vector<double> start(kN, 2.0);
    Vector X = Vec(start), F = Zeros(kM), info = Zeros(4);
    Vector eps = Vec({0, 1e-12, 0, 1e-12, 1e-9, 0, 0, 0, 2.0, 0.5});
    int evaluations = 0;
    auto search = [&] {
        std::copy(start.begin(), start.end(), D(X.get()));
        ZelSetNonlCount(eq.get(), 0);
        ZelMinimizeNorm2(eq.get(), &host, HostFunction, nullptr, nullptr, nullptr, X.get(), F.get(), nullptr, nullptr,
                         nullptr, eps.get(), 40, 0, 0.0, info.get(), nullptr, nullptr, 2);
        evaluations = ZelGetNonlCount(eq.get());
    };
    search();
    // The same calls, counted and summed, with nothing else around them.
    void* block[7] = {nullptr, nullptr, nullptr, eps->data, nullptr, nullptr, &host};
    int32_t counter = 0;
    double sink = 0;
    auto loop = [&] {
        for (int k = 0; k < evaluations; ++k) {
            ++counter;
            if (HostFunction(block, 7, D(F.get()), kM, D(X.get()), nullptr, &host, kN) != 0) break;
            double s = 0;
            for (int i = 0; i < kM; ++i) s += D(F.get())[i] * D(F.get())[i];
            sink += s;
        }
    };
    // The host records each point; keep that cost out of both sides.
    host.points.reserve(1);
    host.hook = [&](void**) { host.points.clear(); };
    RunPair(state, search, loop);
    benchmark::DoNotOptimize(sink);
    state.counters["evals"] = evaluations;
}
BENCHMARK(CoordinateSearchVsLoop)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
