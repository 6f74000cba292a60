// The one rule that decides whether a vector or matrix record can be
// trusted. Records are host-visible and may be built or changed by hand, so
// every family checks the objects it reads before it follows their fields:
//
// - RecordSound (constant time, for every export): count in 0..capacity, an
//   element array whenever the capacity claims one, sizes not negative, and
//   the element count of the kind within what is held: a dense vector's
//   length, rows x columns, n(n+1)/2 (triangle kinds square), band
//   (kl + ku + 1) x columns, extended band (2kl + ku + 1) x columns, each
//   <= count <= capacity; the size limit of dense storage <= capacity; a
//   sparse vector's count <= its length and an index array; a sparse
//   matrix's three arrays and the size limit its rows and columns give,
//   formed in 64 bits: held exactly in the size field, or, past 2^31 - 1,
//   saturated there with the rows-and-columns mark in the header's free
//   word (which is how a grown rows field is caught without reading the row
//   starts it does not have).
// - MatrixSound and VectorSound (what the generic operations walk): a known
//   kind of at least one row and column, RecordSound, and for sparse storage
//   row starts running from 1 to count + 1 without going back, row ends equal
//   to the next row start, column indices in 1..columns, vector indices
//   ascending in 1..length. These read the arrays, so they cost what is stored.
//
// All size arithmetic is 64-bit (kind.hpp) and saturates far above every
// 32-bit field, so no header can make it wrap or meet a field it exceeds.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "objects/kind.hpp"
#include "zel/zel_base.h"

namespace zel {

// Count, capacity and the element array agree; sizes are not negative.
// R is any record that begins with the common header.
template <class R>
inline bool CountsSound(const R* a) {
    return a->count >= 0 && a->capacity >= a->count && a->size >= 0 && (a->data != nullptr || a->capacity == 0);
}

// A dense record holding `elements` places of its kind.
template <class R>
inline bool DenseHolds(const R* a, int64_t elements) {
    return CountsSound(a) && elements >= 0 && elements <= a->count && a->size <= a->capacity;
}

// Element places of a dense matrix record's kind; -1 for negative sizes or a
// triangle kind that is not square; kTooLarge when the product leaves 64 bits.
inline int64_t DenseMatrixPlaces(const ZelMatrix* m, const ObjectKind& kind) {
    const bool band = kind.shape == Shape::Band;
    if (m->rows < 0 || m->columns < 0 || (band && (m->u.band.ku < 0 || m->u.band.kl < 0))) return -1;
    if (!band && kind.shape != Shape::General && m->rows != m->columns) return -1;
    return DenseMatrixCount(kind.shape, kind.extended, m->rows, m->columns, band ? m->u.band.ku : 0,
                            band ? m->u.band.kl : 0);
}

inline bool RecordSound(const void* object, const ObjectKind& kind) {
    const auto* a = static_cast<const ZelArray*>(object);
    if (!CountsSound(a)) return false;
    if (kind.vector) {
        const auto* v = static_cast<const ZelVector*>(object);
        if (kind.dense()) return DenseHolds(a, a->size);
        return !kind.sparse() || (v->count <= v->size && (v->indices != nullptr || v->capacity == 0));
    }
    if (!kind.matrix) return true;
    const auto* m = static_cast<const ZelMatrix*>(object);
    if (kind.dense()) {
        if (kind.shape == Shape::None) return DenseHolds(a, 0);
        const int64_t places = DenseMatrixPlaces(m, kind);
        return places >= 0 && DenseHolds(a, places);
    }
    if (!kind.sparse()) return true;
    if (m->rows < 0 || m->columns < 0) return false;
    if (kind.shape != Shape::General && m->rows != m->columns) return false;
    if (m->u.csr.row_start == nullptr || m->u.csr.row_end == nullptr) return false;
    if (m->u.csr.col_index == nullptr && m->capacity > 0) return false;
    const int64_t limit = SparseSizeLimit(kind.shape, m->rows, m->columns);
    if (limit <= kMaxCount) return int64_t{m->size} == limit;
    return m->size == kMaxCount && m->reserved_ == SparseShapeMark(m->rows, m->columns);
}

inline bool RecordSound(const void* object) { return RecordSound(object, KindOf(object)); }

// Every object given passes RecordSound; missing ones (null) are the
// caller's to judge.
inline bool AllSound(std::initializer_list<const void*> objects) {
    for (const void* object : objects)
        if (object != nullptr && !RecordSound(object)) return false;
    return true;
}

// A matrix the generic operations can walk: a known kind of at least one row
// and column, a sound record, and sparse arrays that stay inside themselves.
// The sparse check is flat passes the compiler vectorises; a caller that
// checks each column index as it reads it passes `columns` false.
inline bool MatrixSound(const ZelMatrix* m, const ObjectKind& kind, bool columns = true) {
    if (!kind.matrix || !kind.stored() || kind.shape == Shape::None) return false;
    if (m->rows < 1 || m->columns < 1 || !RecordSound(m, kind)) return false;
    if (kind.dense()) return true;
    const int32_t* starts = m->u.csr.row_start;
    const int32_t* ends = m->u.csr.row_end;
    const int32_t* cols = m->u.csr.col_index;
    if (starts[0] != 1 || starts[m->rows] != m->count + 1) return false;
    bool bad = false;
    for (int32_t r = 1; r <= m->rows; ++r) bad |= (starts[r] < starts[r - 1]) | (ends[r - 1] != starts[r]);
    const uint32_t width = static_cast<uint32_t>(m->columns);
    if (columns)
        for (int32_t p = 0; p < m->count; ++p) bad |= static_cast<uint32_t>(cols[p]) - 1u >= width;
    return !bad;
}

// A vector whose header and index list can be trusted: dense with count ==
// length, or sparse with ascending indices inside 1..length.
inline bool VectorSound(const ZelVector* v, const ObjectKind& kind) {
    if (!kind.vector || !kind.stored() || v->size < 1 || !RecordSound(v, kind)) return false;
    if (kind.dense()) return v->count == v->size;
    int32_t prev = 0;
    for (int32_t k = 0; k < v->count; ++k) {
        if (v->indices[k] <= prev || v->indices[k] > v->size) return false;
        prev = v->indices[k];
    }
    return true;
}

}  // namespace zel
