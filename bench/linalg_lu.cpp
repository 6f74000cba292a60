// The LU family and the product wrappers side by side with the kit called
// directly: ZelLuDecomp + ZelLuSolve against dgetrf_ + dgetrs_, ZelGemm against
// dgemm_, at n = 4, 64, 256, 1024 (both sides restore A and b by the same copy
// every iteration). ZelCsrmv on 10^6 rows with about 10 stored elements a row
// against a plain compressed-row loop over the same arrays, and a large memcpy
// for the bandwidth the machine reaches; the byte counts are reads + writes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "frame/frame.hpp"
#include "kit/dense/lapack.hpp"
#include "lu_reference.hpp"
#include "zel/zel.h"

namespace {

std::vector<double> RandomSystem(int n) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> a(static_cast<size_t>(n) * n);
    for (double& v : a) v = u(rng);
    for (int i = 0; i < n; ++i) a[static_cast<size_t>(i) * n + i] += n;
    return a;
}

// One problem held twice: in the library's objects and in bare blocks from
// the same allocator. Both sides restore A (and b) by the same copy.
struct LuCase {
    int n;
    std::vector<double> a0, b0;
    ZelMatrix* a;
    ZelVector* x;
    ZelVector* piv;
    ZelLuSolver* solver;
    double* da;
    double* dx;
    int* dpiv;

    explicit LuCase(int n_)
        : n(n_),
          a0(RandomSystem(n_)),
          b0(n_, 1.0),
          a(ZelMatrixAlloc(n_, n_, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE)),
          x(ZelVectorAlloc(n_, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE)),
          piv(ZelVectorAlloc(n_, ZEL_VECTOR | ZEL_DENSE | ZEL_INT)),
          solver(ZelLuSolverAlloc()),
          da(static_cast<double*>(ZelAlloc(a0.size(), sizeof(double)))),
          dx(static_cast<double*>(ZelAlloc(n_, sizeof(double)))),
          dpiv(static_cast<int*>(ZelAlloc(n_, sizeof(int)))) {}
    ~LuCase() {
        ZelLuSolverFree(solver);
        ZelMatrixFree(a);
        ZelVectorFree(x);
        ZelVectorFree(piv);
        ZelFree(da);
        ZelFree(dx);
        ZelFree(dpiv);
    }
    void Zel() {
        std::memcpy(a->data, a0.data(), a0.size() * sizeof(double));
        std::memcpy(x->data, b0.data(), b0.size() * sizeof(double));
        int32_t rc = ZelLuDecomp(solver, a, piv, nullptr, 0);
        rc |= ZelLuSolve(solver, a, nullptr, x, piv, nullptr, 0, 0);
        benchmark::DoNotOptimize(rc);
    }
    void Direct() { bench::DirectLu(n, a0.data(), b0.data(), da, dx, dpiv); }
};

struct GemmCase {
    int n;
    ZelMatrix *a, *b, *c;
    double *da, *db, *dc;

    explicit GemmCase(int n_) : n(n_) {
        const std::vector<double> a0 = RandomSystem(n);
        const size_t bytes = a0.size() * sizeof(double);
        a = ZelMatrixAlloc(n, n, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
        b = ZelMatrixAlloc(n, n, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
        c = ZelMatrixAlloc(n, n, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
        da = static_cast<double*>(ZelAlloc(a0.size(), sizeof(double)));
        db = static_cast<double*>(ZelAlloc(a0.size(), sizeof(double)));
        dc = static_cast<double*>(ZelAlloc(a0.size(), sizeof(double)));
        for (void* p : {a->data, b->data, static_cast<void*>(da), static_cast<void*>(db)})
            std::memcpy(p, a0.data(), bytes);
    }
    ~GemmCase() {
        ZelMatrixFree(a);
        ZelMatrixFree(b);
        ZelMatrixFree(c);
        ZelFree(da);
        ZelFree(db);
        ZelFree(dc);
    }
    void Zel() { benchmark::DoNotOptimize(ZelGemm(c, a, b, 0, 0, 1.0, 0.0, 0.0, 0.0)); }
    void Direct() {
        const double one = 1.0, zero = 0.0;
        const char tr = 'N';
        dgemm_(&tr, &tr, &n, &n, &n, &one, da, &n, db, &n, &zero, dc, &n, 1, 1);
        benchmark::ClobberMemory();
    }
};

template <class Case>
void BM_Zel(benchmark::State& state) {
    Case c(static_cast<int>(state.range(0)));
    for (auto _ : state) c.Zel();
}
template <class Case>
void BM_Direct(benchmark::State& state) {
    Case c(static_cast<int>(state.range(0)));
    for (auto _ : state) c.Direct();
}

// Both sides alternately in one loop, so that the load of a shared machine
// falls on both alike: the counters give each side's median and their ratio.
template <class Case>
void BM_Interleaved(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Case c(static_cast<int>(state.range(0)));
    std::vector<double> zel, direct;
    bool zelFirst = true;
    const auto timed = [](auto&& f) {
        const auto t0 = Clock::now();
        f();
        return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    };
    for (auto _ : state) {
        if (zelFirst) {
            zel.push_back(timed([&] { c.Zel(); }));
            direct.push_back(timed([&] { c.Direct(); }));
        } else {
            direct.push_back(timed([&] { c.Direct(); }));
            zel.push_back(timed([&] { c.Zel(); }));
        }
        zelFirst = !zelFirst;
    }
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double z = median(zel), d = median(direct);
    state.counters["zel_ns"] = z;
    state.counters["direct_ns"] = d;
    state.counters["ratio"] = z / d;
    state.counters["overhead_ns"] = z - d;
}

// Separate loops give the per-call cost at the small sizes; the interleaved
// pair gives the ratio at every size.
template <class Case>
int RegisterPair(const char* zel, const char* direct, const char* pair) {
    for (int n : {4, 64}) {
        benchmark::RegisterBenchmark(zel, &BM_Zel<Case>)->Arg(n);
        benchmark::RegisterBenchmark(direct, &BM_Direct<Case>)->Arg(n);
    }
    const std::pair<int, int> runs[] = {{4, 200000}, {64, 20000}, {256, 400}, {1024, 16}};
    for (auto [n, iterations] : runs)
        benchmark::RegisterBenchmark(pair, &BM_Interleaved<Case>)
            ->Arg(n)
            ->Iterations(iterations)
            ->Unit(benchmark::kMicrosecond);
    return 0;
}

const int kRegistered = RegisterPair<LuCase>("BM_ZelLuDecompSolve", "BM_DirectGetrfGetrs", "BM_LuPair") +
                        RegisterPair<GemmCase>("BM_ZelGemm", "BM_DirectDgemm", "BM_GemmPair");

// ---- sparse matrix-vector product ----

constexpr int kRows = 1000000;
constexpr int kPerRow = 10;

// 10^6 x 10^6, about ten elements a row at random columns within 64 of the
// diagonal, as a discretised operator would hold them.
struct SparseSystem {
    ZelMatrix* a = nullptr;
    ZelVector* x = nullptr;
    ZelVector* y = nullptr;
    int64_t nnz = 0;

    SparseSystem() {
        a = ZelMatrixAlloc(kRows, kRows, 0, 0, ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE);
        std::mt19937 rng(5);
        std::vector<int> cols;
        std::vector<int> pick;
        std::vector<double> vals;
        cols.reserve(static_cast<size_t>(kRows) * kPerRow);
        int* starts = a->u.csr.row_start;
        int* ends = a->u.csr.row_end;
        for (int i = 0; i < kRows; ++i) {
            starts[i] = static_cast<int>(cols.size()) + 1;
            pick.clear();
            pick.push_back(i);
            while (static_cast<int>(pick.size()) < kPerRow) {
                const int j = i + static_cast<int>(rng() % 129) - 64;
                if (j >= 0 && j < kRows && std::find(pick.begin(), pick.end(), j) == pick.end()) pick.push_back(j);
            }
            std::sort(pick.begin(), pick.end());
            for (int j : pick) cols.push_back(j + 1);
        }
        nnz = static_cast<int64_t>(cols.size());
        starts[kRows] = static_cast<int>(nnz) + 1;
        for (int i = 0; i < kRows; ++i) ends[i] = starts[i + 1];
        ZelFree(a->data);
        ZelFree(a->u.csr.col_index);
        a->data = ZelAlloc(nnz, sizeof(double));
        a->u.csr.col_index = static_cast<int*>(ZelAlloc(nnz, sizeof(int)));
        std::memcpy(a->u.csr.col_index, cols.data(), cols.size() * sizeof(int));
        auto* v = static_cast<double*>(a->data);
        for (int64_t p = 0; p < nnz; ++p) v[p] = 1.0 + static_cast<double>(p % 7);
        a->capacity = a->count = static_cast<int32_t>(nnz);
        x = ZelVectorAlloc(kRows, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
        y = ZelVectorAlloc(kRows, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
        for (int i = 0; i < kRows; ++i) static_cast<double*>(x->data)[i] = 1.0 / (i + 1);
        std::memset(y->data, 1, sizeof(double) * kRows);  // fault the pages in before timing
    }
    ~SparseSystem() {
        ZelMatrixFree(a);
        ZelVectorFree(x);
        ZelVectorFree(y);
    }
    // Values and columns, both row-pointer arrays, x once and y written.
    int64_t Bytes() const { return nnz * 12 + int64_t{kRows} * (4 + 4 + 8 + 8); }
};

SparseSystem& System() {
    static SparseSystem s;
    return s;
}

void ZelProduct(SparseSystem& s) { benchmark::DoNotOptimize(ZelCsrmv(s.y, s.a, s.x, 0, 1.0, 0.0, 0.0, 0.0)); }

void PlainLoop(SparseSystem& s) {
    const auto* val = static_cast<const double*>(s.a->data);
    const int* col = s.a->u.csr.col_index;
    const int* rb = s.a->u.csr.row_start;
    const int* re = s.a->u.csr.row_end;
    const auto* x = static_cast<const double*>(s.x->data);
    auto* y = static_cast<double*>(s.y->data);
    for (int i = 0; i < kRows; ++i) {
        double sum = 0;
        for (int p = rb[i] - 1; p < re[i] - 1; ++p) sum += val[p] * x[col[p] - 1];
        y[i] = sum;
    }
    benchmark::ClobberMemory();
}

void BM_ZelCsrmv(benchmark::State& state) {
    SparseSystem& s = System();
    for (auto _ : state) ZelProduct(s);
    state.SetBytesProcessed(state.iterations() * s.Bytes());
}
BENCHMARK(BM_ZelCsrmv)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_PlainCsrLoop(benchmark::State& state) {
    SparseSystem& s = System();
    for (auto _ : state) PlainLoop(s);
    state.SetBytesProcessed(state.iterations() * s.Bytes());
}
BENCHMARK(BM_PlainCsrLoop)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// The two alternately, as for the dense pairs.
struct CsrCase {
    explicit CsrCase(int) {}
    void Zel() { ZelProduct(System()); }
    void Direct() { PlainLoop(System()); }
};
const int kCsrPair = (benchmark::RegisterBenchmark("BM_CsrmvPair", &BM_Interleaved<CsrCase>)
                          ->Arg(kRows)
                          ->Iterations(100)
                          ->Unit(benchmark::kMillisecond),
                      0);

void BM_LargeMemcpy(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(System().Bytes()) / 2;  // read + write make the same total
    std::vector<char> src(bytes, 1), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(2 * bytes));
}
BENCHMARK(BM_LargeMemcpy)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
