// Element access through the exports side by side with plain arrays, and
// sparse insertion against a sorted-vector insertion of our own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "zel/zel.h"

namespace {

// Side of the dense square: 512 x 512 gives 262144 set-and-get pairs per iteration, the count
// reported as items processed.
constexpr int kN = 512;

void DenseSetGet_Export(benchmark::State& state) {
    // Allocated once, outside the timed loop, so each iteration times only the element calls.
    ZelMatrix* m = ZelMatrixAlloc(kN, kN, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
    for (auto _ : state) {
        double sum = 0;
        // Indices run from 1 with the row index innermost, and each value stored is i + j, read
        // straight back.
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) {
                ZelMatrixSetDouble(m, i + j, i, j);
                sum += ZelMatrixGetDouble(m, i, j);
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kN * kN);
    ZelMatrixFree(m);
}
BENCHMARK(DenseSetGet_Export);

void DenseSetGet_PlainArray(benchmark::State& state) {
    std::vector<double> a(static_cast<size_t>(kN) * kN);
    for (auto _ : state) {
        double sum = 0;
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) {
                // The same 1-based (i, j) walk mapped to a column-major offset: (i, j) = (3, 2)
                // lands at 1 * 512 + 2 = 514.
                double* p = &a[static_cast<size_t>(j - 1) * kN + (i - 1)];
                *p = i + j;
                // Letting the pointer escape forces the store and the reload through memory, so
                // the compiler cannot fold the loop into a closed-form sum.
                benchmark::DoNotOptimize(p);
                sum += *p;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kN * kN);
}
BENCHMARK(DenseSetGet_PlainArray);

// Row-order insertion of ~10 elements per row into a sparse matrix.
void SparseInsertRowOrder_Export(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A fresh matrix per iteration, so each iteration times the allocation, every insertion
        // and the free.
        ZelMatrix* m = ZelMatrixAlloc(rows, rows, 0, 0, ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE);
        // Column 1 + (7i + k * (rows / 10)) mod rows: with rows = 1000, row 1 gets columns 8, 108,
        // ..., 908. The k terms differ by multiples of rows / 10 below rows, so a row's ten
        // columns are distinct, but they can wrap, so within a row they need not ascend.
        for (int i = 1; i <= rows; ++i)
            for (int k = 0; k < 10; ++k) ZelMatrixSetDouble(m, 1.0, i, 1 + (i * 7 + k * (rows / 10)) % rows);
        // Reading the stored count keeps the insertions from being optimized away.
        benchmark::DoNotOptimize(m->count);
        ZelMatrixFree(m);
    }
    state.SetItemsProcessed(state.iterations() * rows * 10);
}
BENCHMARK(SparseInsertRowOrder_Export)->Arg(1000)->Arg(10000)->Arg(30000);

// The same insertions into a sorted (row, column) vector that, like a new
// sparse matrix, starts with its diagonal stored.
void SparseInsertRowOrder_SortedVector(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::pair<long, double>> entries;
        // Room for one diagonal entry plus ten per row, so no insertion reallocates.
        entries.reserve(static_cast<size_t>(rows) * 11);
        // The key is i * rows + the 0-based column, so key order is row-major order, and the
        // diagonal of row i sits at column i - 1.
        for (int i = 1; i <= rows; ++i) entries.push_back({static_cast<long>(i) * rows + (i - 1), 0.0});
        for (int i = 1; i <= rows; ++i)
            for (int k = 0; k < 10; ++k) {
                // The same column as the export's, but 0-based; row i's keys stay below row i +
                // 1's because the column is under rows.
                const long key = static_cast<long>(i) * rows + (i * 7 + k * (rows / 10)) % rows;
                auto it = std::lower_bound(entries.begin(), entries.end(), std::make_pair(key, 0.0),
                                           [](const auto& a, const auto& b) { return a.first < b.first; });
                // Only the prefilled diagonal can already hold a key, since a row's columns are
                // distinct, and it is overwritten. Otherwise the insert shifts every later entry,
                // including the diagonals of all later rows.
                if (it != entries.end() && it->first == key) it->second = 1.0;
                else entries.insert(it, {key, 1.0});
            }
        benchmark::DoNotOptimize(entries.size());
    }
    state.SetItemsProcessed(state.iterations() * rows * 10);
}
BENCHMARK(SparseInsertRowOrder_SortedVector)->Arg(1000)->Arg(10000)->Arg(30000);

}  // namespace

BENCHMARK_MAIN();
