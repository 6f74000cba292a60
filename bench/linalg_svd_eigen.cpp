// ZelGeSvd2 against dgesdd_ and ZelEgvSolve against dsyevx_, side by side on
// the same matrix and work lengths. Each benchmark iteration runs both, in
// alternating order, so load from other processes falls on both alike; the
// iteration time is the library's, and the counters give the reference's time
// and the ratio library / reference. A is restored before every call (the
// drivers overwrite it) on both sides.
#include <benchmark/benchmark.h>

#include "pair.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "kit/dense/lapack.hpp"
#include "zel/zel.h"

namespace {

// These are the flag sets for dense general matrices, double vectors and int vectors, and Objects
// uses them for every allocation.
constexpr ZelTypeFlags kGeneral = ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE;
constexpr ZelTypeFlags kDoubles = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
constexpr ZelTypeFlags kInts = ZEL_VECTOR | ZEL_DENSE | ZEL_INT;

// Each draw is written to both (i, j) and (j, i), so the matrix is exactly symmetric. Seed 7 gives
// every run and both sides the same values, and the same matrix also feeds the SVD.
std::vector<double> Symmetric(int n) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> a(static_cast<size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) a[static_cast<size_t>(j) * n + i] = a[static_cast<size_t>(i) * n + j] = u(gen);
    return a;
}

using bench::RunPair;

// The library's objects.
struct Objects {
    // Every matrix and vector made through Matrix or Vector is kept here and freed when Objects
    // goes out of scope.
    std::vector<ZelMatrix*> matrices;
    std::vector<ZelVector*> vectors;
    ZelMatrix* Matrix(int rows, int cols) { return matrices.emplace_back(ZelMatrixAlloc(rows, cols, 0, 0, kGeneral)); }
    // A requested length of 0 still allocates one element, so a work query that returns 0 still
    // gives a usable vector.
    ZelVector* Vector(int n, ZelTypeFlags flags) { return vectors.emplace_back(ZelVectorAlloc(std::max(n, 1), flags)); }
    ~Objects() {
        for (auto* m : matrices) ZelMatrixFree(m);
        for (auto* v : vectors) ZelVectorFree(v);
    }
};

void Svd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto a = Symmetric(n);
    const size_t bytes = a.size() * sizeof(double);

    Objects lib;
    ZelMatrix *A = lib.Matrix(n, n), *U = lib.Matrix(n, n), *VT = lib.Matrix(n, n);
    ZelVector *S = lib.Vector(n, kDoubles), *iwork = lib.Vector(8 * n, kInts);
    // ZelGeSvd2 is called here with no work vector, and its return value is taken as the work
    // length.
    ZelVector* work = lib.Vector(ZelGeSvd2(A, U, S, VT, nullptr, nullptr, nullptr), kDoubles);

    std::vector<double> ra(a.size()), ru(a.size()), rvt(a.size()), rs(n);
    std::vector<int> riwork(8 * n);
    int info = 0, lwork = -1;
    double query = 0;
    // lwork = -1 is LAPACK's workspace query: the optimal length comes back in query and sizes
    // rwork. Job "A" computes all of U and VT, and riwork holds the 8n integers that dgesdd_
    // needs.
    dgesdd_("A", &n, &n, ra.data(), &n, rs.data(), ru.data(), &n, rvt.data(), &n, &query, &lwork, riwork.data(), &info,
            1);
    lwork = static_cast<int>(query);
    std::vector<double> rwork(lwork);

    RunPair(
        state,
        [&] {
            std::memcpy(A->data, a.data(), bytes);
            if (ZelGeSvd2(A, U, S, VT, work, nullptr, iwork) != 0) state.SkipWithError("ZelGeSvd2 failed");
        },
        [&] {
            std::memcpy(ra.data(), a.data(), bytes);
            dgesdd_("A", &n, &n, ra.data(), &n, rs.data(), ru.data(), &n, rvt.data(), &n, rwork.data(), &lwork,
                    riwork.data(), &info, 1);
            if (info != 0) state.SkipWithError("dgesdd_ failed");
        });
}

// count 0: all eigenvalues; otherwise the lowest `count` by index. Vectors always.
void Eigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
    const auto a = Symmetric(n);
    const size_t bytes = a.size() * sizeof(double);
    // For all eigenvalues the library side takes il = 1 and iu = 0, while the reference uses range
    // 'A'. With count 10, both ask for indices 1 to 10.
    const int il = 1, iu = count == 0 ? 0 : count;

    Objects lib;
    ZelMatrix *A = lib.Matrix(n, n), *Z = lib.Matrix(n, n);
    ZelVector *W = lib.Vector(n, kDoubles), *ifail = lib.Vector(n, kInts), *info = lib.Vector(5 * n + 1, kInts);
    // This call has no work vector, and the third entry of info after it is taken as the work
    // length.
    ZelEgvSolve(A, nullptr, W, Z, ifail, 0, 0, il, iu, 0, nullptr, nullptr, info, nullptr);
    ZelVector* work = lib.Vector(static_cast<int32_t*>(info->data)[2], kDoubles);

    const char range = count == 0 ? 'A' : 'I';
    const int riu = count == 0 ? n : count;
    // dsyevx_ reads vl and vu only for range 'V', so their values affect neither mode used here.
    const double vl = -1, vu = 1, abstol = 0;
    std::vector<double> ra(a.size()), rz(a.size()), rw(n);
    std::vector<int> riwork(5 * n), rifail(n);
    int m = 0, rinfo = 0, lwork = -1;
    double query = 0;
    dsyevx_("V", &range, "U", &n, ra.data(), &n, &vl, &vu, &il, &riu, &abstol, &m, rw.data(), rz.data(), &n, &query,
            &lwork, riwork.data(), rifail.data(), &rinfo, 1, 1, 1);
    lwork = static_cast<int>(query);
    std::vector<double> rwork(lwork);

    RunPair(
        state,
        [&] {
            std::memcpy(A->data, a.data(), bytes);
            if (ZelEgvSolve(A, nullptr, W, Z, ifail, 0, 0, il, iu, 0, work, nullptr, info, nullptr) != 0)
                state.SkipWithError("ZelEgvSolve failed");
        },
        [&] {
            std::memcpy(ra.data(), a.data(), bytes);
            dsyevx_("V", &range, "U", &n, ra.data(), &n, &vl, &vu, &il, &riu, &abstol, &m, rw.data(), rz.data(), &n,
                    rwork.data(), &lwork, riwork.data(), rifail.data(), &rinfo, 1, 1, 1);
            if (rinfo != 0) state.SkipWithError("dsyevx_ failed");
        });
}

// The n = 1024 runs keep to a few iterations so the whole run takes about a
// minute; the median over repetitions is reported.
void Configure(benchmark::internal::Benchmark* b, int n) {
    // n = 64 gets 400 iterations, 256 gets 20 and 1024 gets 4, each repeated three times.
    b->Iterations(n >= 1024  ? 4
                  : n >= 256 ? 20
                             : 400)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void RegisterAll() {
    for (int n : {64, 256, 1024}) {
        Configure(benchmark::RegisterBenchmark("SvdDivideAndConquer", Svd)->Args({n}), n);
        // Each size registers one SVD run and two eigen runs, with count 0 and 10, so nine runs in
        // all; Eigen reads count as range(1).
        for (int count : {0, 10}) Configure(benchmark::RegisterBenchmark("EigenExpert", Eigen)->Args({n, count}), n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Registration has to come before RunSpecifiedBenchmarks, which runs only the benchmarks
    // registered by then.
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
