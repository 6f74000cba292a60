// Fixtures of the least-squares, SVD and eigenvalue tests: owned objects made
// from column-major values, a dense reference product and seeded matrices.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "support/owners.hpp"
#include "zel/zel.h"

namespace lsq_test {

using cplx = std::complex<double>;

inline constexpr ZelTypeFlags kDenseGeneral = ZEL_GENERAL | ZEL_DENSE;
inline constexpr ZelTypeFlags kDenseVector = ZEL_VECTOR | ZEL_DENSE;

using Matrix = zel::MatrixOwner;
using Vector = zel::VectorOwner;

inline Matrix NewMatrix(int32_t rows, int32_t cols, ZelTypeFlags flags, int32_t ku = 0, int32_t kl = 0) {
    return Matrix(ZelMatrixAlloc(rows, cols, ku, kl, flags));
}
inline Vector NewVector(int32_t n, ZelTypeFlags flags) { return Vector(ZelVectorAlloc(n, flags)); }

// Element type flag of a scalar type.
template <class T>
constexpr ZelTypeFlags ElemFlag() {
    return std::is_same_v<T, double> ? ZEL_DOUBLE : std::is_same_v<T, cplx> ? ZEL_COMPLEX : ZEL_INT;
}

template <class T>
T* Data(const void* obj) {
    return static_cast<T*>(static_cast<const ZelArray*>(obj)->data);
}

// A dense general matrix or a dense vector holding the given values.
template <class T>
Matrix General(int32_t rows, int32_t cols, const std::vector<T>& colmajor) {
    Matrix m = NewMatrix(rows, cols, kDenseGeneral | ElemFlag<T>());
    std::copy(colmajor.begin(), colmajor.end(), Data<T>(m.get()));
    return m;
}
template <class T>
Vector Dense(const std::vector<T>& values) {
    Vector v = NewVector(static_cast<int32_t>(values.size()), kDenseVector | ElemFlag<T>());
    std::copy(values.begin(), values.end(), Data<T>(v.get()));
    return v;
}
template <class T>
std::vector<T> Values(const void* obj, int64_t count) {
    const T* p = Data<T>(obj);
    return std::vector<T>(p, p + count);
}

inline double Conj(double x) { return x; }
inline cplx Conj(cplx x) { return std::conj(x); }

// Seeded entries in [-1, 1], complex ones with both parts random.
template <class T>
std::vector<T> RandomValues(int64_t count, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<T> v(count);
    for (auto& x : v) {
        if constexpr (std::is_same_v<T, double>) x = u(gen);
        else x = cplx(u(gen), u(gen));
    }
    return v;
}

// c = op(a) * b for column-major a (m x k, or k x m when transposed with conjugation).
template <class T>
std::vector<T> Multiply(const std::vector<T>& a, int m, int k, const std::vector<T>& b, int n, bool adjoint_a = false) {
    std::vector<T> c(static_cast<size_t>(m) * n, T{});
    for (int j = 0; j < n; ++j)
        for (int p = 0; p < k; ++p)
            for (int i = 0; i < m; ++i) {
                const T aip = adjoint_a ? Conj(a[static_cast<size_t>(i) * k + p]) : a[static_cast<size_t>(p) * m + i];
                c[static_cast<size_t>(j) * m + i] += aip * b[static_cast<size_t>(j) * k + p];
            }
    return c;
}

template <class T>
double MaxDiff(const std::vector<T>& a, const std::vector<T>& b) {
    double d = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
    return a.size() == b.size() ? d : 1e300;
}

}  // namespace lsq_test
