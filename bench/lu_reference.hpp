// The reference side of the dense LU benchmarks: A and b copied in, then
// dgetrf_ and dgetrs_ called directly.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>

#include "kit/dense/lapack.hpp"

namespace bench {

inline void DirectLu(int n, const double* a0, const double* b0, double* a, double* x, int* piv) {
    std::memcpy(a, a0, sizeof(double) * static_cast<size_t>(n) * n);
    std::memcpy(x, b0, sizeof(double) * static_cast<size_t>(n));
    const int nrhs = 1;
    const char trans = 'N';
    int info = 0;
    dgetrf_(&n, &n, a, &n, piv, &info);
    dgetrs_(&trans, &n, &nrhs, a, &n, piv, x, &n, &info, 1);
    benchmark::DoNotOptimize(info);
}

}  // namespace bench
