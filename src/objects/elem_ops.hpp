// Element arithmetic shared by the generic matrix and vector operations, and
// typed views of vectors and matrices that give the full value of an element
// (symmetric and Hermitian mirrors included). Complex formulas are written
// out so that every kernel forms its products the same way.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "objects/access.hpp"
#include "objects/kind.hpp"
#include "zel/zel_base.h"

namespace zel {

inline double Conj(double x) { return x; }
inline ZelComplex Conj(ZelComplex z) { return {z.re, -z.im}; }
template <class T>
inline T ConjIf(bool conj, T v) {
    return conj ? Conj(v) : v;
}

// (a + ib)(c + id) = (ac - bd) + i(ad + bc)
inline double Mul(double a, double b) { return a * b; }
inline ZelComplex Mul(ZelComplex a, ZelComplex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

inline void AddTo(double& acc, double v) { acc += v; }
inline void AddTo(ZelComplex& acc, ZelComplex v) {
    acc.re += v.re;
    acc.im += v.im;
}
inline double ScaleBy(double x, double v) { return x * v; }
inline ZelComplex ScaleBy(double x, ZelComplex v) { return {x * v.re, x * v.im}; }

// A NaN counts as not zero.
inline bool NonZero(double v) { return !(v == 0.0); }
inline bool NonZero(ZelComplex v) { return !(v.re == 0.0) || !(v.im == 0.0); }

// Moduli without scaling, as the reductions and norms define them; an
// integer enters as its value converted to double.
inline double Modulus(int32_t v) { return std::fabs(static_cast<double>(v)); }
inline double Square(int32_t v) { return static_cast<double>(v) * static_cast<double>(v); }
inline double Modulus(double v) { return std::fabs(v); }
inline double Modulus(ZelComplex v) { return std::sqrt(v.re * v.re + v.im * v.im); }
inline double Square(double v) { return v * v; }
inline double Square(ZelComplex v) { return v.re * v.re + v.im * v.im; }

// Tolerance rules of the comparisons. Two reals agree when d <= t, with
// s = |p| + |q| and d = |p - q| / s, or d = s when s <= t; an element stored
// on one side only must have |re| + |im| <= t. A NaN fails both.
inline bool Agree(double p, double q, double t) {
    const double s = std::fabs(p) + std::fabs(q);
    const double d = s > t ? std::fabs(p - q) / s : s;
    return d <= t;
}
inline bool AgreeParts(ZelComplex a, ZelComplex b, double t) { return Agree(a.re, b.re, t) && Agree(a.im, b.im, t); }
inline bool Negligible(ZelComplex a, double t) { return std::fabs(a.re) + std::fabs(a.im) <= t; }

inline ZelComplex AsComplex(int32_t v) { return {static_cast<double>(v), 0.0}; }
inline ZelComplex AsComplex(double v) { return {v, 0.0}; }
inline ZelComplex AsComplex(ZelComplex v) { return v; }

// The element at 1-based position pos of an array of elements of type elem.
inline ZelComplex ElementAsComplex(const void* data, ElemType elem, int32_t pos) {
    return DispatchElem(elem, [&](auto zero) { return AsComplex(static_cast<const decltype(zero)*>(data)[pos - 1]); });
}

// A matrix read through its positions; Full() applies the mirror rule.
template <class T>
struct MatrixView {
    ZelMatrix* m;
    ObjectKind kind;
    const T* data;

    MatrixView(ZelMatrix* matrix, const ObjectKind& k) : m(matrix), kind(k), data(Elems<T>(matrix)) {}

    bool hermitian() const { return kind.shape == Shape::Hermitian; }

    // The full element (i, j): below the diagonal of a Hermitian matrix the
    // conjugate of the stored (j, i). False when it is not stored.
    bool Full(int32_t i, int32_t j, T* out) const {
        const int32_t pos = ZelMatrixElementPos(m, i, j, false);
        if (pos < 1) return false;
        *out = ConjIf(hermitian() && i > j, data[pos - 1]);
        return true;
    }

    template <class F>
    void Row(int32_t r, F&& f) const {
        ForEachInRow(m, kind, r, [&](int32_t c, int32_t p) { f(c, data[p - 1]); });
    }
};

// A dense or sparse vector; k runs over stored entries in index order.
template <class T>
struct VectorView {
    const T* data;
    const int32_t* indices;  // null for dense storage
    int32_t count;
    int32_t length;

    explicit VectorView(const ZelVector* v)
        : data(Elems<T>(v)),
          indices(KindOf(v).sparse() ? v->indices : nullptr),
          count(v->count),
          length(v->size) {}

    int32_t IndexAt(int32_t k) const { return indices ? indices[k] : k + 1; }

    bool Find(int32_t i, T* out) const {
        if (indices == nullptr) {
            if (i < 1 || i > count) return false;
            *out = data[i - 1];
            return true;
        }
        const int32_t* end = indices + count;
        const int32_t* at = std::lower_bound(indices, end, i);
        if (at == end || *at != i) return false;
        *out = data[at - indices];
        return true;
    }
};

// A vector whose header and index list can be trusted: dense with count ==
// length, or sparse with ascending indices inside 1..length.
inline bool VectorSound(const ZelVector* v, const ObjectKind& kind) {
    if (!kind.vector || v->data == nullptr || v->size < 1) return false;
    if (kind.dense()) return v->count == v->size && v->capacity >= v->count;
    if (!kind.sparse()) return false;
    if (v->count < 0 || v->count > v->capacity || v->count > v->size) return false;
    if (v->count > 0 && v->indices == nullptr) return false;
    int32_t prev = 0;
    for (int32_t k = 0; k < v->count; ++k) {
        if (v->indices[k] <= prev || v->indices[k] > v->size) return false;
        prev = v->indices[k];
    }
    return true;
}

// A matrix whose header and arrays can be trusted by the generic
// operations, which index their results by the rows and columns they walk:
// a known kind; dense storage holding every place of its kind (triangle
// kinds square); sparse storage whose row starts run from 1 to count + 1
// without going back and whose column indices lie in 1..columns. A record
// a host damaged is refused instead of read or written past its arrays.
// The sparse check is two flat passes the compiler vectorises; a caller
// that checks each column index as it reads it passes `columns` false.
inline bool MatrixSound(const ZelMatrix* m, const ObjectKind& kind, bool columns = true) {
    if (!kind.matrix || !kind.stored() || kind.shape == Shape::None) return false;
    if (m->rows < 1 || m->columns < 1 || m->data == nullptr || m->count < 0 || m->count > m->capacity) return false;
    if (kind.mirrored() && m->rows != m->columns) return false;
    if (kind.dense()) {
        const bool band = kind.shape == Shape::Band;
        if (!band && kind.shape != Shape::General && m->rows != m->columns) return false;
        if (band && (m->u.band.ku < 0 || m->u.band.kl < 0)) return false;
        const int64_t places = DenseMatrixCount(kind.shape, kind.extended, m->rows, m->columns,
                                                band ? m->u.band.ku : 0, band ? m->u.band.kl : 0);
        return places >= 1 && m->count >= places;
    }
    const int32_t* starts = m->u.csr.row_start;
    const int32_t* cols = m->u.csr.col_index;
    if (cols == nullptr || starts == nullptr || starts[0] != 1 || starts[m->rows] != m->count + 1) return false;
    bool bad = false;
    for (int32_t r = 1; r <= m->rows; ++r) bad |= starts[r] < starts[r - 1];
    const uint32_t width = static_cast<uint32_t>(m->columns);
    if (columns)
        for (int32_t p = 0; p < m->count; ++p) bad |= static_cast<uint32_t>(cols[p]) - 1u >= width;
    return !bad;
}

}  // namespace zel
