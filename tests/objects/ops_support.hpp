// Shared scaffolding of the operation tests: owned objects, the list of
// storage kinds, and a dense model of a matrix read through its getters.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <complex>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zel/zel_objects.h"

namespace ops_test {

inline double NaNBits(uint64_t bits = UINT64_C(0x7FF8000000000001)) { return std::bit_cast<double>(bits); }
inline uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }
inline constexpr uint64_t kMarkerBits = UINT64_C(0xFFF8000000000000);

struct MatrixFree {
    void operator()(ZelMatrix* m) const { ZelMatrixFree(m); }
};
struct VectorFree {
    void operator()(ZelVector* v) const { ZelVectorFree(v); }
};
using MatrixPtr = std::unique_ptr<ZelMatrix, MatrixFree>;
using VectorPtr = std::unique_ptr<ZelVector, VectorFree>;

inline ZelArray* AsArray(ZelMatrix* m) { return reinterpret_cast<ZelArray*>(m); }
inline ZelArray* AsArray(ZelVector* v) { return reinterpret_cast<ZelArray*>(v); }

using Cx = std::complex<double>;
using Dense = std::vector<std::vector<Cx>>;  // [row][column], 0-based

// A matrix storage kind: flags without the element bit, band widths.
struct Kind {
    const char* name;
    uint32_t flags;
    int32_t ku = 0, kl = 0;
    bool mirrored() const { return (flags & ZEL_SYMMETRIC) == ZEL_SYMMETRIC || hermitian(); }
    bool hermitian() const { return (flags & ZEL_HERMITIAN) == ZEL_HERMITIAN; }
    bool square() const { return (flags & ZEL_GENERAL) != ZEL_GENERAL && (flags & ZEL_BAND) != ZEL_BAND; }
};

inline const std::vector<Kind>& AllKinds() {
    static const std::vector<Kind> kinds = {
        {"dense general", ZEL_DENSE | ZEL_GENERAL},       {"dense upper", ZEL_DENSE | ZEL_UPPER},
        {"dense lower", ZEL_DENSE | ZEL_LOWER},           {"dense symmetric", ZEL_DENSE | ZEL_SYMMETRIC},
        {"dense hermitian", ZEL_DENSE | ZEL_HERMITIAN},   {"dense band", ZEL_DENSE | ZEL_BAND, 1, 2},
        {"sparse general", ZEL_SPARSE | ZEL_GENERAL},     {"sparse upper", ZEL_SPARSE | ZEL_UPPER},
        {"sparse lower", ZEL_SPARSE | ZEL_LOWER},         {"sparse symmetric", ZEL_SPARSE | ZEL_SYMMETRIC},
        {"sparse hermitian", ZEL_SPARSE | ZEL_HERMITIAN},
    };
    return kinds;
}

inline bool IsComplex(const ZelMatrix* m) { return (m->type & ZEL_DOUBLE) != ZEL_DOUBLE; }

inline MatrixPtr NewMatrix(const Kind& k, bool complex, int32_t rows, int32_t cols) {
    return MatrixPtr(ZelMatrixAlloc(rows, cols, k.ku, k.kl, k.flags | (complex ? ZEL_COMPLEX : ZEL_DOUBLE)));
}

inline void Set(ZelMatrix* m, int32_t i, int32_t j, Cx v) {
    if (IsComplex(m)) {
        const ZelComplex z{v.real(), v.imag()};
        ZelMatrixSetComplex(m, &z, i, j);
    } else {
        ZelMatrixSetDouble(m, v.real(), i, j);
    }
}

// The full matrix as the getters read it; unstored elements are zero.
inline Dense FullOf(ZelMatrix* m) {
    const int32_t saved = m->last_error;
    Dense d(m->rows, std::vector<Cx>(m->columns));
    for (int32_t i = 1; i <= m->rows; ++i)
        for (int32_t j = 1; j <= m->columns; ++j) {
            const ZelComplex z = ZelMatrixGetComplex2(m, i, j);
            d[i - 1][j - 1] = {z.re, z.im};
        }
    m->last_error = saved;
    return d;
}

// A matrix of kind k with random small integers (exact sums) at every place
// the kind stores; sparse kinds get about half of their places. Hermitian
// diagonals stay real; double matrices have zero imaginary parts.
inline MatrixPtr RandomMatrix(const Kind& k, bool complex, int32_t rows, int32_t cols, std::mt19937& rng) {
    MatrixPtr m = NewMatrix(k, complex, rows, cols);
    std::uniform_int_distribution<int> value(-9, 9), coin(0, 1);
    const bool sparse = (k.flags & ZEL_SPARSE) == ZEL_SPARSE;
    for (int32_t i = 1; i <= rows; ++i)
        for (int32_t j = 1; j <= cols; ++j) {
            if (k.mirrored() && i > j) continue;
            if (sparse && i != j && coin(rng) == 0) continue;
            Cx v(value(rng), complex && !(k.hermitian() && i == j) ? value(rng) : 0);
            Set(m.get(), i, j, v);  // refused where the kind stores nothing
        }
    return m;
}

}  // namespace ops_test
