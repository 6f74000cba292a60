// Fixtures of the nonlinear-family tests: owned objects, a host function
// that forwards to a C++ callable and records what it was given, and the
// classic least-squares problems with their analytic Jacobians.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/owners.hpp"
#include "zel/zel.h"

namespace nonlin_test {

using Matrix = zel::MatrixOwner;
using Vector = zel::VectorOwner;

struct EqRelease {
    void operator()(ZelNonlEq* e) const { ZelNonlEqFree(e); }
};
using Eq = std::unique_ptr<ZelNonlEq, EqRelease>;
inline Eq NewEq() { return Eq(ZelNonlEqAlloc()); }

inline Vector Vec(const std::vector<double>& values) {
    Vector v(ZelVectorAlloc(static_cast<int32_t>(values.size()), ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE));
    for (size_t i = 0; i < values.size(); ++i) static_cast<double*>(v->data)[i] = values[i];
    return v;
}
inline Vector Zeros(int32_t n) { return Vec(std::vector<double>(static_cast<size_t>(n), 0.0)); }
// A dense double vector of no elements (the allocator makes none of length 0).
inline Vector Empty() {
    Vector v = Zeros(1);
    v->size = v->count = 0;
    return v;
}
inline Matrix Mat(int32_t rows, int32_t cols) {
    return Matrix(ZelMatrixAlloc(rows, cols, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE));
}
inline double* D(const void* obj) { return static_cast<double*>(static_cast<const ZelArray*>(obj)->data); }
inline std::vector<double> Values(const void* obj, int n) { return std::vector<double>(D(obj), D(obj) + n); }

// Residuals at x (n values) into F (m values).
using Residuals = std::function<void(const double* x, double* F)>;

// What the host function sees; `code` is what it answers (after `fail_after`
// successful calls when that is not negative).
struct Host {
    Residuals f;
    int32_t code = 0;
    int fail_after = -1;
    int calls = 0;
    std::vector<std::vector<double>> points;  // every x evaluated
    void* block[7] = {};
    int32_t count_arg = 0, m_arg = 0, n_arg = 0;
    const double* upper_arg = nullptr;
    void* user_arg = nullptr;
    std::function<void(void** block)> hook;  // runs on every call (may change eps)
};

inline int32_t HostFunction(void** block, int32_t count, double* F, int32_t m, const double* x, const double* upper,
                            void* user, int32_t n) {
    auto* h = static_cast<Host*>(user);
    ++h->calls;
    for (int i = 0; i < 7; ++i) h->block[i] = block[i];
    h->count_arg = count;
    h->m_arg = m;
    h->n_arg = n;
    h->upper_arg = upper;
    h->user_arg = user;
    h->points.emplace_back(x, x + n);
    if (h->hook) h->hook(block);
    if (h->fail_after >= 0 && h->calls > h->fail_after) return h->code;
    if (h->fail_after < 0 && h->code != 0) return h->code;
    if (h->f) h->f(x, F);
    return 0;
}

struct Problem {
    std::string name;
    int m, n;
    std::vector<double> start;
    Residuals f;
    std::function<void(const double* x, double* J)> jac;  // column-major m x n
};

inline std::vector<Problem> Classics() {
    const double r5 = std::sqrt(5.0), r10 = std::sqrt(10.0);
    return {
        {"rosenbrock",
         2,
         2,
         {-1.2, 1.0},
         [](const double* x, double* F) {
             F[0] = 10 * (x[1] - x[0] * x[0]);
             F[1] = 1 - x[0];
         },
         [](const double* x, double* J) { J[0] = -20 * x[0], J[1] = -1, J[2] = 10, J[3] = 0; }},
        {"powell_singular",
         4,
         4,
         {3, -1, 0, 1},
         [=](const double* x, double* F) {
             F[0] = x[0] + 10 * x[1];
             F[1] = r5 * (x[2] - x[3]);
             F[2] = (x[1] - 2 * x[2]) * (x[1] - 2 * x[2]);
             F[3] = r10 * (x[0] - x[3]) * (x[0] - x[3]);
         },
         [=](const double* x, double* J) {
             const double a = 2 * (x[1] - 2 * x[2]), b = 2 * r10 * (x[0] - x[3]);
             const double c[16] = {1, 0, 0, b, 10, 0, a, 0, 0, r5, -2 * a, 0, 0, -r5, 0, -b};
             for (int k = 0; k < 16; ++k) J[k] = c[k];
         }},
        {"freudenstein_roth",
         2,
         2,
         {0.5, -2},
         [](const double* x, double* F) {
             F[0] = -13 + x[0] + ((5 - x[1]) * x[1] - 2) * x[1];
             F[1] = -29 + x[0] + ((x[1] + 1) * x[1] - 14) * x[1];
         },
         [](const double* x, double* J) {
             J[0] = 1, J[1] = 1;
             J[2] = 10 * x[1] - 3 * x[1] * x[1] - 2;
             J[3] = 3 * x[1] * x[1] + 2 * x[1] - 14;
         }},
    };
}

}  // namespace nonlin_test
