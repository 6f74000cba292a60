// Summary-statistics tasks against plain references, alternating in one run:
//  - ZelVslCompute of means, 2nd central moments and covariance against a
//    two-pass loop (column means, then a dot product per column pair of the
//    centred columns) and against dsyrk alone on data centred beforehand;
//  - ZelVslQuantile against std::nth_element per order on a column copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "kit/dense/lapack.hpp"
#include "pair.hpp"
#include "zel/zel.h"

namespace {

using bench::RunPair;

// Holds an n-row, p-column matrix stored column by column, so row i of column k sits at k*n+i.
// Seed 1 gives every benchmark the same normal values, with mean 3 and deviation 2.
struct Data {
    int n, p;
    ZelMatrix* x;
    Data(int n_, int p_) : n(n_), p(p_), x(ZelMatrixAlloc(n_, p_, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE)) {
        std::mt19937_64 g(1);
        std::normal_distribution<double> z(3.0, 2.0);
        double* d = static_cast<double*>(x->data);
        for (int64_t i = 0; i < int64_t{n} * p; ++i) d[i] = z(g);
    }
    ~Data() { ZelMatrixFree(x); }
    const double* values() const { return static_cast<const double*>(x->data); }
};

ZelVector* Output(int64_t count) {
    return ZelVectorAlloc(static_cast<int32_t>(count), ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
}

// Binds three outputs to one task, so each ZelVslCompute call on t fills all three. The covariance
// is a packed triangle of p(p+1)/2 values: 36 for p = 8, 2080 for p = 64.
struct MomentsTask {
    ZelVslTask* t;
    ZelVector *mean, *c2, *cov;
    explicit MomentsTask(const Data& d)
        : t(ZelVslAlloc(d.x)), mean(Output(d.p)), c2(Output(d.p)), cov(Output(int64_t{d.p} * (d.p + 1) / 2)) {
        ZelVslMean(t, mean);
        ZelVslMomentC2(t, c2);
        ZelVslCovMatrix(t, cov);
    }
    ~MomentsTask() {
        ZelVslFree(t);
        ZelVectorFree(mean), ZelVectorFree(c2), ZelVectorFree(cov);
    }
};

// Means, then each column pair's centred dot product.
void TwoPassLoop(const Data& d, std::vector<double>& mean, std::vector<double>& cov) {
    const int64_t n = d.n;
    const double* x = d.values();
    for (int k = 0; k < d.p; ++k) {
        double s = 0;
        for (int64_t i = 0; i < n; ++i) s += x[k * n + i];
        mean[k] = s / static_cast<double>(n);
    }
    // Visits only i <= j, the upper triangle with its diagonal, matching the packed layout of the
    // library's output.
    for (int j = 0; j < d.p; ++j)
        for (int i = 0; i <= j; ++i) {
            const double *a = x + i * n, *b = x + j * n, ma = mean[i], mb = mean[j];
            double s = 0;
            for (int64_t r = 0; r < n; ++r) s += (a[r] - ma) * (b[r] - mb);
            // Packed index column by column: j = 2, i = 1 gives slot 3 + 1 = 4. Dividing by n - 1
            // gives the sample covariance, and i = j gives a column's variance.
            cov[j * (j + 1) / 2 + i] = s / static_cast<double>(n - 1);
        }
}

void MomentsVsTwoPassLoop(benchmark::State& state) {
    const Data d(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    MomentsTask task(d);
    // Sized once outside the timed bodies, so neither side pays for allocation.
    std::vector<double> mean(d.p), cov(static_cast<size_t>(d.p) * (d.p + 1) / 2);
    RunPair(
        state, [&] { benchmark::DoNotOptimize(ZelVslCompute(task.t, 0, 0.01)); },
        [&] {
            TwoPassLoop(d, mean, cov);
            benchmark::DoNotOptimize(cov.data());
        });
}

void MomentsVsDsyrk(benchmark::State& state) {
    const Data d(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    MomentsTask task(d);
    // A working copy of the data, centred below, and a full p-by-p result of which dsyrk writes
    // only the upper triangle.
    std::vector<double> centred(d.values(), d.values() + int64_t{d.n} * d.p), c(static_cast<size_t>(d.p) * d.p);
    // Centring runs once before timing, so the reference time covers the product alone, while the
    // library side still computes its own means.
    for (int k = 0; k < d.p; ++k) {
        double s = 0;
        for (int64_t i = 0; i < d.n; ++i) s += centred[k * int64_t{d.n} + i];
        for (int64_t i = 0; i < d.n; ++i) centred[k * int64_t{d.n} + i] -= s / d.n;
    }
    const double one = 1.0, zero = 0.0;
    RunPair(
        state, [&] { benchmark::DoNotOptimize(ZelVslCompute(task.t, 0, 0.01)); },
        [&] {
            // With "T", dsyrk forms C = A^T A for the n-by-p column-major A with leading dimension
            // n, upper triangle only. Beta 0 makes earlier contents of c irrelevant, and no
            // division by n - 1 is done. The two trailing 1s are the lengths of the character
            // arguments.
            dsyrk_("U", "T", &d.p, &d.n, &one, centred.data(), &d.n, &zero, c.data(), &d.p, 1, 1);
            benchmark::DoNotOptimize(c.data());
        });
}

void QuantilesVsNthElement(benchmark::State& state) {
    const Data d(1000000, 4);
    const std::vector<double> orders = {0.1, 0.25, 0.5, 0.75, 0.9};
    ZelVector* o = Output(static_cast<int64_t>(orders.size()));
    std::copy(orders.begin(), orders.end(), static_cast<double*>(o->data));
    ZelVector* q = Output(static_cast<int64_t>(orders.size()) * d.p);
    ZelVslTask* t = ZelVslAlloc(d.x);
    std::vector<double> column(d.n), out(orders.size() * d.p);
    RunPair(
        state, [&] { benchmark::DoNotOptimize(ZelVslQuantile(t, o, q, nullptr)); },
        [&] {
            for (int k = 0; k < d.p; ++k) {
                // Copied afresh for each column because nth_element reorders its range.
                std::copy(d.values() + int64_t{k} * d.n, d.values() + int64_t{k + 1} * d.n, column.begin());
                for (size_t j = 0; j < orders.size(); ++j) {
                    // The rank is order × (n - 1), truncated, with no interpolation: 0.25 × 999999
                    // = 249999.75 gives position 249999.
                    const auto at = column.begin() + static_cast<int64_t>(orders[j] * (d.n - 1));
                    // Each order partitions the whole column again; the order left by the previous
                    // call does not change which element lands at the chosen position.
                    std::nth_element(column.begin(), at, column.end());
                    out[k * orders.size() + j] = *at;
                }
            }
            benchmark::DoNotOptimize(out.data());
        });
    ZelVslFree(t);
    ZelVectorFree(o), ZelVectorFree(q);
}

}  // namespace

BENCHMARK(MomentsVsTwoPassLoop)->Args({1000000, 8})->Args({100000, 64})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MomentsVsDsyrk)->Args({1000000, 8})->Args({100000, 64})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(QuantilesVsNthElement)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
