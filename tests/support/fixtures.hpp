// Small sound objects for the linear-algebra tables: every place filled with
// distinct non-zero values, so that the sound calls succeed.
#pragma once

#include <cstdint>

#include "support/owners.hpp"
#include "zel/zel.h"

namespace zel_test {

// A dense or packed matrix (or band) with distinct non-zero values in every place.
inline zel::MatrixOwner Filled(int32_t rows, int32_t cols, uint32_t kind, uint32_t elem = ZEL_DOUBLE, int32_t ku = 0,
                               int32_t kl = 0) {
    zel::MatrixOwner m(ZelMatrixAlloc(rows, cols, ku, kl, kind | ZEL_DENSE | elem));
    for (int32_t p = 1; p <= m->count; ++p) {
        const ZelComplex v{1.0 + p % 7 + (p == 1 ? 10.0 : 0.0), 0.0};
        ZelArraySetElement(reinterpret_cast<ZelArray*>(m.get()), p, &v);
    }
    return m;
}

inline zel::VectorOwner Values(int32_t n, uint32_t elem = ZEL_DOUBLE) {
    zel::VectorOwner v(ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | elem));
    const ZelComplex one{1.0, 0.5};
    ZelArrayFill(reinterpret_cast<ZelArray*>(v.get()), &one);
    return v;
}

// Row-compressed, diagonal 2 + i and the last column of row 1.
inline zel::MatrixOwner Sparse(int32_t rows, int32_t cols, uint32_t kind = ZEL_GENERAL, uint32_t elem = ZEL_DOUBLE) {
    zel::MatrixOwner m(ZelMatrixAlloc(rows, cols, 0, 0, kind | ZEL_SPARSE | elem));
    const auto set = [&](double value, int32_t i, int32_t j) {
        const ZelComplex z{value, 0.0};
        if (elem == ZEL_COMPLEX) ZelMatrixSetComplex(m.get(), &z, i, j);
        else ZelMatrixSetDouble(m.get(), value, i, j);
    };
    for (int32_t i = 1; i <= rows && i <= cols; ++i) set(2.0 + i, i, i);
    set(1.0, 1, cols);
    return m;
}

}  // namespace zel_test
