// ZelEgvSolveS against dsyevx_ (range 'V', vectors too) on the dense copy of
// the 5-point Laplacian of a k x k grid, the interval [0, emax] holding the
// lowest 20 eigenvalues and m0 = 30. The reference restores its dense copy
// before each call (the driver overwrites it); that copy costs a few
// milliseconds against seconds. Also: the analysis and eight factorisations
// of z_j I - A the solver makes, and one pass of its solves (30 right-hand
// sides at each node), each beside the whole solve (their shares of its
// time), and the library alone at orders 2500, 10^4 and 2.5 10^5. The peer
// for those is scipy's eigsh in shift-invert mode, timed on the same
// problems by bench/eigsh_laplacian.py.
#include <benchmark/benchmark.h>

#include "pair.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include <sys/resource.h>

#include "kit/dense/lapack.hpp"
#include "kit/eigen/contour_eigen_factor.hpp"
#include "kit/sparse/sparse_direct.hpp"
#include "zel/zel.h"

namespace {

constexpr int kWanted = 20, kM0 = 30, kNodes = 8;

// The upper triangle of the grid Laplacian, row-compressed and 1-based.
struct Grid {
    int n = 0;
    std::vector<int> ia, ja;
    std::vector<double> a;
    explicit Grid(int k) : n(k * k) {
        ia.push_back(1);
        for (int r = 0; r < k; ++r)
            for (int c = 0; c < k; ++c) {
                const int p = r * k + c + 1;
                ja.push_back(p), a.push_back(4.0);
                if (c + 1 < k) ja.push_back(p + 1), a.push_back(-1.0);
                if (r + 1 < k) ja.push_back(p + k), a.push_back(-1.0);
                ia.push_back(static_cast<int>(ja.size()) + 1);
            }
    }
};

// An upper end between the 20th and 21st eigenvalues, known in closed form.
double UpperEnd(int k) {
    std::vector<double> v;
    for (int i = 1; i <= k; ++i)
        for (int j = 1; j <= k; ++j)
            v.push_back(4 - 2 * std::cos(i * std::numbers::pi / (k + 1)) -
                        2 * std::cos(j * std::numbers::pi / (k + 1)));
    std::sort(v.begin(), v.end());
    return 0.5 * (v[kWanted - 1] + v[kWanted]);
}

struct Library {
    ZelMatrix* A;
    ZelVector *W, *res;
    ZelMatrix* X;
    double emax;
    explicit Library(const Grid& g, double upper) : emax(upper) {
        A = ZelMatrixAlloc(g.n, g.n, 0, 0, ZEL_SYMMETRIC | ZEL_SPARSE | ZEL_DOUBLE);
        for (int i = 0; i < g.n; ++i)
            for (int p = g.ia[i] - 1; p < g.ia[i + 1] - 1; ++p) ZelMatrixSetDouble(A, g.a[p], i + 1, g.ja[p]);
        W = ZelVectorAlloc(kM0, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
        res = ZelVectorAlloc(kM0, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
        X = ZelMatrixAlloc(g.n, kM0, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
    }
    ~Library() {
        ZelMatrixFree(A);
        ZelMatrixFree(X);
        ZelVectorFree(W);
        ZelVectorFree(res);
    }
    ZelFeastResult Run() { return ZelEgvSolveS(A, nullptr, W, X, 0.0, emax, res); }
};

void SparseVsDense(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const Grid g(k);
    const int n = g.n;
    Library lib(g, UpperEnd(k));

    std::vector<double> dense(static_cast<size_t>(n) * n, 0.0), work(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int p = g.ia[i] - 1; p < g.ia[i + 1] - 1; ++p) {
            const int j = g.ja[p] - 1;
            dense[static_cast<size_t>(j) * n + i] = dense[static_cast<size_t>(i) * n + j] = g.a[p];
        }
    std::vector<double> w(n), z(static_cast<size_t>(n) * kM0);
    std::vector<int> iwork(5 * n), ifail(n);
    const char jobz = 'V', range = 'V', uplo = 'U';
    const double vl = 0.0, vu = lib.emax, abstol = 0.0;
    const int il = 1, iu = n;
    int lwork = -1, m = 0, info = 0;
    double query = 0;
    dsyevx_(&jobz, &range, &uplo, &n, work.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(), z.data(), &n, &query,
            &lwork, iwork.data(), ifail.data(), &info, 1, 1, 1);
    lwork = static_cast<int>(query);
    std::vector<double> dwork(static_cast<size_t>(lwork));

    ZelFeastResult r{};
    bench::RunPair(
        state, [&] { r = lib.Run(); },
        [&] {
            std::memcpy(work.data(), dense.data(), dense.size() * sizeof(double));
            dsyevx_(&jobz, &range, &uplo, &n, work.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(), z.data(), &n,
                    dwork.data(), &lwork, iwork.data(), ifail.data(), &info, 1, 1, 1);
        });
    if (r.status != 0 || static_cast<int>(r.found) != m || m != kWanted) state.SkipWithError("counts differ");
    state.counters["found"] = r.found;
}

// z_j I - A at the solver's eight nodes, in the factor's slot order.
struct Nodes {
    kit::ShiftedFactor factor;
    std::vector<kit::ShiftedFactor::Numeric> numeric;
    std::vector<std::complex<double>> values;
    Nodes(const Grid& g, double emax) : numeric(kNodes), values(g.a.size()) {
        if (factor.Analyse(g.n, g.ia.data(), g.ja.data(), true) != 0) return;
        for (int j = 0; j < kNodes; ++j) {
            const double theta = std::numbers::pi * (j + 0.5) / kNodes;
            const std::complex<double> z = 0.5 * emax + 0.5 * emax * std::polar(1.0, theta);
            for (int i = 0; i < g.n; ++i)
                for (int p = g.ia[i] - 1; p < g.ia[i + 1] - 1; ++p) values[p] = (g.ja[p] == i + 1 ? z : 0.0) - g.a[p];
            factor.Factorise(values.data(), nullptr, numeric[j]);
        }
    }
};

// The analysis and the eight factorisations, beside the whole solve.
void FactorisationShare(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const Grid g(k);
    Library lib(g, UpperEnd(k));
    bench::RunPair(
        state, [&] { Nodes nodes(g, lib.emax); }, [&] { lib.Run(); });
}

// One pass of solves: m0 right-hand sides at each of the eight nodes.
void SolveShare(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const Grid g(k);
    Library lib(g, UpperEnd(k));
    Nodes nodes(g, lib.emax);
    std::vector<std::complex<double>> x(static_cast<size_t>(g.n) * kM0), work;
    bench::RunPair(
        state,
        [&] {
            for (int j = 0; j < kNodes; ++j) {
                std::fill(x.begin(), x.end(), 1.0);
                nodes.factor.Solve(nodes.numeric[j], false, kM0, x.data(), work);  // x taken as rows
            }
        },
        [&] { lib.Run(); });
}

void LibraryAlone(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const Grid g(k);
    Library lib(g, UpperEnd(k));
    ZelFeastResult r{};
    for (auto _ : state) r = lib.Run();
    if (r.status != 0 || static_cast<int>(r.found) != kWanted) state.SkipWithError("count differs");
    state.counters["found"] = r.found;
    // The process' peak so far: at the largest order, the solver's own peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

}  // namespace

BENCHMARK(SparseVsDense)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FactorisationShare)->Arg(50)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SolveShare)->Arg(50)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LibraryAlone)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LibraryAlone)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
