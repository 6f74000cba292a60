// ZelGeSvd2 against dgesdd_ and ZelEgvSolve against dsyevx_, side by side on
// the same matrices and work lengths. Every iteration restores A (the drivers
// overwrite it) on both sides alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "kit/lapack.hpp"
#include "zel/zel.h"

namespace {

constexpr ZelTypeFlags kGeneral = ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE;
constexpr ZelTypeFlags kDoubles = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
constexpr ZelTypeFlags kInts = ZEL_VECTOR | ZEL_DENSE | ZEL_INT;

std::vector<double> Symmetric(int n) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> a(static_cast<size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) a[static_cast<size_t>(j) * n + i] = a[static_cast<size_t>(i) * n + j] = u(gen);
    return a;
}

void Restore(ZelMatrix* m, const std::vector<double>& a) {
    std::memcpy(m->data, a.data(), a.size() * sizeof(double));
}

void SvdLibrary(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto a = Symmetric(n);
    ZelMatrix* A = ZelMatrixAlloc(n, n, 0, 0, kGeneral);
    ZelMatrix* U = ZelMatrixAlloc(n, n, 0, 0, kGeneral);
    ZelMatrix* VT = ZelMatrixAlloc(n, n, 0, 0, kGeneral);
    ZelVector* S = ZelVectorAlloc(n, kDoubles);
    ZelVector* iwork = ZelVectorAlloc(8 * n, kInts);
    ZelVector* work = ZelVectorAlloc(ZelGeSvd2(A, U, S, VT, nullptr, nullptr, nullptr), kDoubles);
    for (auto _ : state) {
        Restore(A, a);
        if (ZelGeSvd2(A, U, S, VT, work, nullptr, iwork) != 0) state.SkipWithError("svd failed");
        benchmark::DoNotOptimize(S->data);
    }
    ZelVectorFree(work);
    ZelVectorFree(iwork);
    ZelVectorFree(S);
    ZelMatrixFree(VT);
    ZelMatrixFree(U);
    ZelMatrixFree(A);
}

void SvdDirect(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto a = Symmetric(n);
    std::vector<double> A(a.size()), U(a.size()), VT(a.size()), S(n);
    std::vector<int> iwork(8 * n);
    int info = 0, lwork = -1;
    double query = 0;
    dgesdd_("A", &n, &n, A.data(), &n, S.data(), U.data(), &n, VT.data(), &n, &query, &lwork, iwork.data(), &info, 1);
    lwork = static_cast<int>(query);
    std::vector<double> work(lwork);
    for (auto _ : state) {
        std::memcpy(A.data(), a.data(), a.size() * sizeof(double));
        dgesdd_("A", &n, &n, A.data(), &n, S.data(), U.data(), &n, VT.data(), &n, work.data(), &lwork, iwork.data(),
                &info, 1);
        if (info != 0) state.SkipWithError("dgesdd failed");
        benchmark::DoNotOptimize(S.data());
    }
}

// count 0: all eigenvalues; otherwise the lowest `count` by index. Vectors always.
void EigenLibrary(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
    const auto a = Symmetric(n);
    const int il = 1, iu = count == 0 ? 0 : count;
    ZelMatrix* A = ZelMatrixAlloc(n, n, 0, 0, kGeneral);
    ZelMatrix* Z = ZelMatrixAlloc(n, n, 0, 0, kGeneral);
    ZelVector* W = ZelVectorAlloc(n, kDoubles);
    ZelVector* ifail = ZelVectorAlloc(n, kInts);
    ZelVector* info = ZelVectorAlloc(5 * n + 1, kInts);
    ZelEgvSolve(A, nullptr, W, Z, ifail, 0, 0, il, iu, 0, nullptr, nullptr, info, nullptr);
    ZelVector* work = ZelVectorAlloc(static_cast<int32_t*>(info->data)[2], kDoubles);
    for (auto _ : state) {
        Restore(A, a);
        if (ZelEgvSolve(A, nullptr, W, Z, ifail, 0, 0, il, iu, 0, work, nullptr, info, nullptr) != 0)
            state.SkipWithError("eigensolver failed");
        benchmark::DoNotOptimize(W->data);
    }
    ZelVectorFree(work);
    ZelVectorFree(info);
    ZelVectorFree(ifail);
    ZelVectorFree(W);
    ZelMatrixFree(Z);
    ZelMatrixFree(A);
}

void EigenDirect(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), count = static_cast<int>(state.range(1));
    const auto a = Symmetric(n);
    const char range = count == 0 ? 'A' : 'I';
    const int il = 1, iu = count == 0 ? n : count;
    const double vl = -1, vu = 1, abstol = 0;
    std::vector<double> A(a.size()), Z(a.size()), W(n);
    std::vector<int> iwork(5 * n), ifail(n);
    int m = 0, info = 0, lwork = -1;
    double query = 0;
    dsyevx_("V", &range, "U", &n, A.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, W.data(), Z.data(), &n, &query,
            &lwork, iwork.data(), ifail.data(), &info, 1, 1, 1);
    lwork = static_cast<int>(query);
    std::vector<double> work(lwork);
    for (auto _ : state) {
        std::memcpy(A.data(), a.data(), a.size() * sizeof(double));
        dsyevx_("V", &range, "U", &n, A.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, W.data(), Z.data(), &n,
                work.data(), &lwork, iwork.data(), ifail.data(), &info, 1, 1, 1);
        if (info != 0) state.SkipWithError("dsyevx failed");
        benchmark::DoNotOptimize(W.data());
    }
}

// Library and reference alternate per size, so drift in the machine's load
// touches both; the n = 1024 runs keep to a couple of iterations.
void RegisterPairs() {
    using Fn = void (*)(benchmark::State&);
    auto add = [](const char* name, Fn fn, std::vector<int64_t> args, int n) {
        benchmark::RegisterBenchmark(name, fn)
            ->Args(args)
            ->Iterations(n >= 1024 ? 2 : n >= 256 ? 10 : 200)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    };
    for (int n : {64, 256, 1024}) {
        add("SvdLibrary", SvdLibrary, {n}, n);
        add("SvdDirect", SvdDirect, {n}, n);
        for (int count : {0, 10}) {
            add("EigenLibrary", EigenLibrary, {n, count}, n);
            add("EigenDirect", EigenDirect, {n, count}, n);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterPairs();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
