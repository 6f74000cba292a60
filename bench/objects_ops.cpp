// Object operations side by side with a reference on the same data:
//   ZelMatMatMul (dense general 512 x 512 doubles) against OpenBLAS dgemm;
//   ZelMatVecMul (sparse 100000 x 100000, ~10 stored a row) against a plain
//   row-compressed loop; ZelArraySum and ZelArrayGetSquareSum (10^6 doubles)
//   against plain loops with the same order of summation.
// Each iteration runs both, in alternating order, so load from other
// processes falls on both alike; the iteration time is the library's, and
// the counters give the reference's time and the ratio library / reference.
#include <benchmark/benchmark.h>

#include "pair.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "frame/frame.hpp"
#include "zel/zel_objects.h"

// The two trailing size_t parameters are the hidden lengths of the transa and transb character
// arguments, passed as 1 below.
extern "C" void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
                       const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
                       const double* beta, double* c, const int* ldc, std::size_t, std::size_t);

namespace {

constexpr int kDense = 512;
constexpr int kSparseRows = 100000;
constexpr int kPerRow = 10;
constexpr int kArray = 1000000;

using bench::RunPair;

// Fills all m->count stored doubles uniformly in [-1, 1); a fixed seed gives the same matrix on
// every run.
ZelMatrix* RandomDense(int n, unsigned seed) {
    ZelMatrix* m = ZelMatrixAlloc(n, n, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    auto* data = static_cast<double*>(m->data);
    for (int i = 0; i < m->count; ++i) data[i] = value(rng);
    return m;
}

void MatMatMulVsDgemm(benchmark::State& state) {
    // Seeds 1, 2 and 3 give three different matrices; c's random contents serve only as the
    // library's output buffer.
    ZelMatrix *a = RandomDense(kDense, 1), *b = RandomDense(kDense, 2), *c = RandomDense(kDense, 3);
    std::vector<double> ref(static_cast<std::size_t>(kDense) * kDense);
    const int n = kDense;
    const double one = 1.0, zero = 0.0;
    RunPair(
        state, [&] { benchmark::DoNotOptimize(ZelMatMatMul(c, a, b, 0)); },
        [&] {
            // ref = 1 * a * b + 0 * ref, reading a's and b's storage directly with leading
            // dimension n, into a buffer of its own so that c is left to the library.
            dgemm_("N", "N", &n, &n, &n, &one, static_cast<double*>(a->data), &n, static_cast<double*>(b->data), &n,
                   &zero, ref.data(), &n, 1, 1);
            // Marks the written result as used so the call cannot be dropped.
            benchmark::ClobberMemory();
        });
    ZelMatrixFree(a);
    ZelMatrixFree(b);
    ZelMatrixFree(c);
}
BENCHMARK(MatMatMulVsDgemm)->UseManualTime()->Unit(benchmark::kMillisecond);

// A sparse general matrix with kPerRow stored elements in every row, its
// row-compressed arrays filled directly.
struct SparseFixture {
    ZelMatrix* a = nullptr;
    ZelVector* x = nullptr;
    ZelVector* y = nullptr;

    SparseFixture() {
        const int n = kSparseRows, nnz = n * kPerRow;
        a = ZelMatrixAlloc(n, n, 0, 0, ZEL_SPARSE | ZEL_GENERAL | ZEL_DOUBLE);
        // Swaps the buffers made by the allocation for ones of nnz elements; row_start and row_end
        // are used as allocated and filled in place.
        ZelFree(a->data);
        ZelFree(a->u.csr.col_index);
        a->data = ZelAlloc(nnz, sizeof(double));
        a->u.csr.col_index = static_cast<int32_t*>(ZelAlloc(nnz, sizeof(int32_t)));
        a->capacity = a->count = nnz;
        std::mt19937 rng(5);
        // Gaps run from 1 to 2n / kPerRow - 1 = 19999 with mean 10000, so ten of them span about n
        // columns on average.
        std::uniform_int_distribution<int> gap(1, 2 * n / kPerRow - 1);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        auto* vals = static_cast<double*>(a->data);
        int p = 0;
        for (int r = 0; r < n; ++r) {
            // Offsets are stored 1-based: row 0 runs from 1 up to but excluding 11.
            a->u.csr.row_start[r] = p + 1;
            int col = 0;
            for (int k = 0; k < kPerRow; ++k) {
                // The cap n - (kPerRow - k) + 1 leaves room for the row's remaining columns and is
                // one above the previous cap, so columns stay strictly ascending within 1..n; at k
                // = 9 the cap is n.
                col = std::min(col + gap(rng), n - (kPerRow - k) + 1);
                a->u.csr.col_index[p] = col;
                vals[p++] = value(rng);
            }
            a->u.csr.row_end[r] = p + 1;
        }
        // The closing entry lets row_start[r + 1] bound every row, including the last, as the
        // reference loop reads it.
        a->u.csr.row_start[n] = p + 1;
        x = ZelVectorAlloc(n, ZEL_DENSE | ZEL_VECTOR | ZEL_DOUBLE);
        y = ZelVectorAlloc(n, ZEL_DENSE | ZEL_VECTOR | ZEL_DOUBLE);
        for (int i = 0; i < n; ++i) static_cast<double*>(x->data)[i] = value(rng);
    }
    ~SparseFixture() {
        ZelMatrixFree(a);
        ZelVectorFree(x);
        ZelVectorFree(y);
    }
};

void SparseMatVecVsCsrLoop(benchmark::State& state) {
    SparseFixture f;
    const int n = f.a->rows;
    const int32_t* starts = f.a->u.csr.row_start;
    const int32_t* cols = f.a->u.csr.col_index;
    const auto* vals = static_cast<const double*>(f.a->data);
    const auto* x = static_cast<const double*>(f.x->data);
    std::vector<double> y(static_cast<std::size_t>(n));
    RunPair(
        state, [&] { benchmark::DoNotOptimize(ZelMatVecMul(f.y, f.a, f.x, 0)); },
        [&] {
            for (int r = 0; r < n; ++r) {
                double s = 0.0;
                // Turns the 1-based offsets and columns into 0-based indices; the result goes to a
                // separate vector, not f.y.
                for (int p = starts[r] - 1; p < starts[r + 1] - 1; ++p) s += vals[p] * x[cols[p] - 1];
                y[r] = s;
            }
            benchmark::ClobberMemory();
        });
}
BENCHMARK(SparseMatVecVsCsrLoop)->UseManualTime()->Unit(benchmark::kMicrosecond);

ZelVector* RandomVector() {
    ZelVector* v = ZelVectorAlloc(kArray, ZEL_DENSE | ZEL_VECTOR | ZEL_DOUBLE);
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int i = 0; i < kArray; ++i) static_cast<double*>(v->data)[i] = value(rng);
    return v;
}

// The reduction export against `term` summed by a plain loop in index order.
template <class Term>
void ReductionPair(benchmark::State& state, double (*library)(const ZelVector*), Term term) {
    // Seed 9 gives both reduction pairs the same data.
    ZelVector* v = RandomVector();
    const auto* p = static_cast<const double*>(v->data);
    RunPair(
        state, [&] { benchmark::DoNotOptimize(library(v)); },
        [&] {
            double s = 0.0;
            // term either passes each element through or squares it, accumulated into one double
            // from index 0 upward.
            for (int i = 0; i < kArray; ++i) s += term(p[i]);
            benchmark::DoNotOptimize(s);
        });
    ZelVectorFree(v);
}

void ArraySumVsLoop(benchmark::State& state) {
    ReductionPair(
        state, [](const ZelVector* v) { return ZelArraySum(reinterpret_cast<const ZelArray*>(v)).re; },
        [](double x) { return x; });
}
BENCHMARK(ArraySumVsLoop)->UseManualTime()->Unit(benchmark::kMicrosecond);

void ArraySquareSumVsLoop(benchmark::State& state) {
    ReductionPair(
        state, [](const ZelVector* v) { return ZelArrayGetSquareSum(reinterpret_cast<const ZelArray*>(v)); },
        [](double x) { return x * x; });
}
BENCHMARK(ArraySquareSumVsLoop)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
