// ZelEgvSolveS against dsyevx_ (range 'V', vectors too) on the dense copy of
// the 5-point Laplacian of a k x k grid, the interval [0, emax] holding the
// lowest 20 eigenvalues and m0 = 30. The reference restores its dense copy
// before each call (the driver overwrites it); that copy costs a few
// milliseconds against seconds. Also: the analysis and eight complex
// factorisations the solver makes, alone (their share of its time), and the
// library alone at order 10^4.
#include <benchmark/benchmark.h>

#include "pair.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "kit/dense/lapack.hpp"
#include "kit/sparse/sparse_direct.hpp"
#include "zel/zel.h"

namespace {

constexpr int kWanted = 20, kM0 = 30;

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

// The solver's analysis and factorisations of z_j I - A at its eight nodes,
// through the same kit calls, beside the whole solve.
void FactorisationShare(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const Grid g(k);
    Library lib(g, UpperEnd(k));
    const int nodes = 8;
    const double centre = 0.5 * lib.emax, radius = 0.5 * lib.emax;
    std::vector<std::complex<double>> values(g.a.size());
    bench::RunPair(
        state,
        [&] {
            void* pt[kit::kSparseHandleWords] = {};
            int params[kit::kSparseParams] = {1, 2, 0, 0, 0, 0, 0, 0, 0, 13, 1};
            int error = 0;
            kit::SparseDirect(pt, nodes, 1, 6, 11, g.n, nullptr, g.ia.data(), g.ja.data(), nullptr, 1, params, 0,
                              nullptr, nullptr, &error);
            for (int j = 0; j < nodes; ++j) {
                const double theta = std::numbers::pi * (j + 0.5) / nodes;
                const std::complex<double> z = centre + radius * std::polar(1.0, theta);
                for (int i = 0; i < g.n; ++i)
                    for (int p = g.ia[i] - 1; p < g.ia[i + 1] - 1; ++p)
                        values[p] = (g.ja[p] == i + 1 ? z : 0.0) - g.a[p];
                kit::SparseDirect(pt, nodes, j + 1, 6, 22, g.n, values.data(), g.ia.data(), g.ja.data(), nullptr, 1,
                                  params, 0, nullptr, nullptr, &error);
            }
            kit::SparseDirect(pt, nodes, 1, 6, -1, g.n, nullptr, nullptr, nullptr, nullptr, 1, params, 0, nullptr,
                              nullptr, &error);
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
}

}  // namespace

BENCHMARK(SparseVsDense)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FactorisationShare)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LibraryAlone)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
