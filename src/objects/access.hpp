// Element positions, sparse insertion and the stored-element walk: the shared
// vocabulary of copy, norms, arithmetic and comparison. Positions are 1-based
// places in the data array; negative results are status codes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "objects/kind.hpp"
#include "objects/soundness.hpp"
#include "zel/zel_base.h"

namespace zel {

template <class T>
inline T* Elems(const ZelArray* a) {
    return static_cast<T*>(a->data);
}
template <class T>
inline T* Elems(const ZelVector* v) {
    return static_cast<T*>(v->data);
}
template <class T>
inline T* Elems(const ZelMatrix* m) {
    return static_cast<T*>(m->data);
}

// Position of element (i, j) in a dense matrix of a known shape, or -1 when
// the shape does not store it. Bounds are checked by the caller.
inline int32_t DensePos(const ZelMatrix* m, Shape shape, bool extended, int64_t i, int64_t j) {
    switch (shape) {
        case Shape::Band: {
            const int64_t ku = m->u.band.ku, kl = m->u.band.kl;
            if (i < std::max<int64_t>(1, j - ku) || i > std::min<int64_t>(m->rows, j + kl)) return ZEL_E_NOT_STORED;
            return extended ? static_cast<int32_t>(kl + ku + 1 + i - j + (j - 1) * (2 * kl + ku + 1))
                            : static_cast<int32_t>(ku + 1 + i - j + (j - 1) * (kl + ku + 1));
        }
        case Shape::General: return static_cast<int32_t>((j - 1) * m->rows + i);
        case Shape::Symmetric:
        case Shape::Hermitian:
            if (i > j) std::swap(i, j);
            return static_cast<int32_t>(j * (j - 1) / 2 + i);
        case Shape::Upper:
            if (i > j) return ZEL_E_NOT_STORED;
            return static_cast<int32_t>(j * (j - 1) / 2 + i);
        case Shape::Lower:
            if (i < j) return ZEL_E_NOT_STORED;
            return static_cast<int32_t>((2 * static_cast<int64_t>(m->rows) - j) * (j - 1) / 2 + i);
        default: return ZEL_E_INVALID;
    }
}

// A new vector; sparse storage starts with room for `capacity` elements
// (0 chooses the default).
ZelVector* ZelVectorNew(int32_t n, ZelTypeFlags flags, int32_t capacity);

// Row i (1 <= i <= rows) lies within the stored elements.
inline bool SparseRowSound(const ZelMatrix* m, int32_t i) {
    const int32_t* starts = m->u.csr.row_start;
    return starts[i - 1] >= 1 && starts[i - 1] <= starts[i] && starts[i] <= m->count + 1;
}

// Vector position; sets the vector's last error as element access does.
int32_t ZelVectorElementPos(ZelVector* v, int32_t i, bool insert);
// Matrix position; never writes the last error.
int32_t ZelMatrixElementPos(ZelMatrix* m, int32_t i, int32_t j, bool insert);
int32_t ZelVectorGrow(ZelVector* v);
int32_t ZelMatrixSparseGrow(ZelMatrix* m);

// Stored-element walk over one row of a matrix, ascending columns; symmetric
// and Hermitian kinds yield their stored upper triangle only.
int32_t MatrixRowStoredCount(const ZelMatrix* m, const ObjectKind& kind, int32_t r);
// The k-th stored element of row r; position -1 when there is none.
ZelRegisteredEntry MatrixRowStoredEntry(const ZelMatrix* m, const ObjectKind& kind, int32_t r, int32_t k);

// Visits the stored elements of row r as f(column, position), ascending
// columns; sparse rows are read straight from the row-compressed arrays.
template <class F>
void ForEachInRow(const ZelMatrix* m, const ObjectKind& kind, int32_t r, F&& f) {
    if (kind.sparse()) {
        if (!RecordSound(m, kind) || !SparseRowSound(m, r)) return;
        const int32_t* cols = m->u.csr.col_index;
        const int64_t end = m->u.csr.row_start[r];
        for (int64_t p = m->u.csr.row_start[r - 1]; p < end; ++p) f(cols[p - 1], static_cast<int32_t>(p));
        return;
    }
    const int32_t n = MatrixRowStoredCount(m, kind, r);
    for (int64_t k = 1; k <= n; ++k) {
        const ZelRegisteredEntry e = MatrixRowStoredEntry(m, kind, r, static_cast<int32_t>(k));
        if (e.position < 0) break;
        f(e.index, e.position);
    }
}

// The last row that can hold a stored element: a band matrix stores nothing
// below row columns + kl however many rows it has, so walks stop there and
// cost what is stored.
inline int32_t LastStoredRow(const ZelMatrix* m, const ObjectKind& kind) {
    if (kind.dense() && kind.shape == Shape::Band)
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{m->columns} + m->u.band.kl, 0, m->rows));
    return m->rows;
}

// Visits every stored element of a matrix as f(row, column, position).
template <class F>
void ForEachStored(const ZelMatrix* m, const ObjectKind& kind, F&& f) {
    const int64_t last = LastStoredRow(m, kind);
    for (int64_t r = 1; r <= last; ++r) {
        ForEachInRow(m, kind, static_cast<int32_t>(r),
                     [&](int32_t column, int32_t position) { f(static_cast<int32_t>(r), column, position); });
    }
}

}  // namespace zel
