// Spline tasks against a hand-written natural cubic spline (second
// derivatives by the Thomas algorithm, coefficients per cell, binary search
// and Horner to evaluate), alternating in one run, at 10^5 breakpoints and
// 10^6 sites:
//  - construction: ZelDfEditSpline on a task whose buffers are already grown
//    against the reference building into arrays it keeps;
//  - a fresh task (ZelDfAlloc, ZelDfEditSpline, ZelDfFree) against the
//    reference allocating its arrays on every call;
//  - evaluation: ZelDfComputeAt3 against the reference's evaluation;
//  - construction and evaluation together, on a kept task and on a fresh one;
//  - the other types' construction (and construction with evaluation)
//    against the same natural cubic reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "pair.hpp"
#include "zel/zel.h"

namespace {

using bench::RunPair;

constexpr int kBreakpoints = 100000, kSites = 1000000;

ZelVector* NewVector(int32_t n) { return ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE); }
double* Data(ZelVector* v) { return static_cast<double*>(v->data); }
ZelArray* A(ZelVector* v) { return reinterpret_cast<ZelArray*>(v); }

struct Problem {
    ZelVector *x, *y, *sites, *out;
    Problem()
        : x(NewVector(kBreakpoints)), y(NewVector(kBreakpoints)), sites(NewVector(kSites)), out(NewVector(kSites)) {
        std::mt19937_64 g(7);
        std::uniform_real_distribution<double> u(0.1, 1.0);
        double at = 0;
        for (int i = 0; i < kBreakpoints; ++i) {
            at += u(g);
            Data(x)[i] = at;
            Data(y)[i] = std::sin(0.01 * at) + 0.1 * u(g);
        }
        std::uniform_real_distribution<double> s(Data(x)[0], at);
        for (int i = 0; i < kSites; ++i) Data(sites)[i] = s(g);
    }
    ~Problem() { ZelVectorFree(x), ZelVectorFree(y), ZelVectorFree(sites), ZelVectorFree(out); }
};

// The natural cubic spline in its usual hand-written form.
struct ThomasSpline {
    std::vector<double> h, s, c, r, coeffs;  // coefficients: 4 per cell
    void Build(const double* x, const double* y, int n) {
        h.resize(n), s.resize(n), c.resize(n), r.resize(n), coeffs.resize(4 * static_cast<size_t>(n - 1));
        h[0] = x[1] - x[0];
        s[0] = (y[1] - y[0]) / h[0];
        c[0] = r[0] = 0;
        for (int i = 1; i + 1 < n; ++i) {
            h[i] = x[i + 1] - x[i];
            s[i] = (y[i + 1] - y[i]) / h[i];
            const double inv = 1.0 / (2.0 * (h[i - 1] + h[i]) - h[i - 1] * c[i - 1]);
            c[i] = h[i] * inv;
            r[i] = (6.0 * (s[i] - s[i - 1]) - h[i - 1] * r[i - 1]) * inv;
        }
        double next = 0;  // second derivative at breakpoint i + 1
        for (int i = n - 2; i >= 0; --i) {
            const double m = i == 0 ? 0.0 : r[i] - c[i] * next;
            double* k = &coeffs[4 * static_cast<size_t>(i)];
            k[0] = y[i];
            k[1] = s[i] - h[i] * (2.0 * m + next) / 6.0;
            k[2] = 0.5 * m;
            k[3] = (next - m) / (6.0 * h[i]);
            next = m;
        }
    }
    void Evaluate(const double* x, int n, const double* sites, int m, double* out) const {
        for (int j = 0; j < m; ++j) {
            const double t = sites[j];
            const int i = std::clamp(static_cast<int>(std::upper_bound(x, x + n, t) - x) - 1, 0, n - 2);
            const double* k = &coeffs[4 * static_cast<size_t>(i)];
            const double u = t - x[i];
            out[j] = k[0] + u * (k[1] + u * (k[2] + u * k[3]));
        }
    }
};

struct Kind {
    int32_t order, type, bc;
};
// By the benchmark's argument: natural cubic, not-a-knot, Akima, Bessel,
// Hyman, quadratic, linear.
constexpr Kind kKinds[] = {
    {ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END},
    {ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_NOT_A_KNOT},
    {ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_AKIMA, ZEL_DF_BC_NONE},
    {ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_BESSEL, ZEL_DF_BC_NONE},
    {ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_HYMAN, ZEL_DF_BC_FREE_END},
    {ZEL_DF_ORDER_QUADRATIC, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_FREE_END},
    {ZEL_DF_ORDER_LINEAR, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_NONE},
};
const char* const kKindNames[] = {"natural", "not-a-knot", "akima", "bessel", "hyman", "quadratic", "linear"};

int32_t Edit(ZelDfTask* t, const Kind& k) { return ZelDfEditSpline(t, k.order, k.type, k.bc, 0.0, 0.0); }

// A task of the benchmark's kind, edited and evaluated once, so that its
// buffers have grown.
struct KeptTask {
    Problem p;
    const Kind& kind;
    ZelDfTask* t;
    explicit KeptTask(benchmark::State& state) : kind(kKinds[state.range(0)]), t(ZelDfAlloc(A(p.x), A(p.y))) {
        state.SetLabel(kKindNames[state.range(0)]);
        Edit(t, kind);
        ZelDfComputeAt3(t, A(p.sites), A(p.out));
    }
    ~KeptTask() { ZelDfFree(t); }
};

void Construction(benchmark::State& state) {
    KeptTask k(state);
    ThomasSpline ref;
    RunPair(
        state, [&] { benchmark::DoNotOptimize(Edit(k.t, k.kind)); },
        [&] {
            ref.Build(Data(k.p.x), Data(k.p.y), kBreakpoints);
            benchmark::DoNotOptimize(ref.coeffs.data());
        });
}

void FreshConstruction(benchmark::State& state) {
    Problem p;
    RunPair(
        state,
        [&] {
            ZelDfTask* t = ZelDfAlloc(A(p.x), A(p.y));
            benchmark::DoNotOptimize(Edit(t, kKinds[0]));
            ZelDfFree(t);
        },
        [&] {
            ThomasSpline ref;
            ref.Build(Data(p.x), Data(p.y), kBreakpoints);
            benchmark::DoNotOptimize(ref.coeffs.data());
        });
}

void Evaluation(benchmark::State& state) {
    KeptTask k(state);
    ThomasSpline ref;
    ref.Build(Data(k.p.x), Data(k.p.y), kBreakpoints);
    std::vector<double> out(kSites);
    RunPair(
        state, [&] { benchmark::DoNotOptimize(ZelDfComputeAt3(k.t, A(k.p.sites), A(k.p.out))); },
        [&] {
            ref.Evaluate(Data(k.p.x), kBreakpoints, Data(k.p.sites), kSites, out.data());
            benchmark::DoNotOptimize(out.data());
        });
}

void ConstructionAndEvaluation(benchmark::State& state) {
    KeptTask k(state);
    ThomasSpline ref;
    std::vector<double> out(kSites);
    RunPair(
        state,
        [&] {
            Edit(k.t, k.kind);
            benchmark::DoNotOptimize(ZelDfComputeAt3(k.t, A(k.p.sites), A(k.p.out)));
        },
        [&] {
            ref.Build(Data(k.p.x), Data(k.p.y), kBreakpoints);
            ref.Evaluate(Data(k.p.x), kBreakpoints, Data(k.p.sites), kSites, out.data());
            benchmark::DoNotOptimize(out.data());
        });
}

// A task made, used once and freed, against the reference allocating its
// arrays and output on every call.
void FreshConstructionAndEvaluation(benchmark::State& state) {
    Problem p;
    RunPair(
        state,
        [&] {
            ZelDfTask* t = ZelDfAlloc(A(p.x), A(p.y));
            Edit(t, kKinds[0]);
            benchmark::DoNotOptimize(ZelDfComputeAt3(t, A(p.sites), A(p.out)));
            ZelDfFree(t);
        },
        [&] {
            ThomasSpline ref;
            std::vector<double> out(kSites);
            ref.Build(Data(p.x), Data(p.y), kBreakpoints);
            ref.Evaluate(Data(p.x), kBreakpoints, Data(p.sites), kSites, out.data());
            benchmark::DoNotOptimize(out.data());
        });
}

}  // namespace

BENCHMARK(Construction)->DenseRange(0, 6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FreshConstruction)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Evaluation)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ConstructionAndEvaluation)->DenseRange(0, 6)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(FreshConstructionAndEvaluation)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
