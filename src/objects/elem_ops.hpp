// Element arithmetic shared by the generic matrix and vector operations, and
// typed views of vectors and matrices that give the full value of an element
// (symmetric and Hermitian mirrors included). Complex formulas are written
// out so that every kernel forms its products the same way.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "objects/access.hpp"
#include "objects/kind.hpp"
#include "objects/soundness.hpp"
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

// The stored (k, c), k < c, of a sparse mirrored matrix by column c and
// ascending k: the part of row c in the unstored triangle. Entries
// start[c] .. start[c + 1] - 1 of `row` and `pos` belong to column c.
struct UpperColumns {
    std::vector<int32_t> start;
    std::vector<int32_t> row;
    std::vector<int32_t> pos;

    // False when the memory is not there.
    bool Build(const ZelMatrix* m, const ObjectKind& kind) {
        try {
            start.assign(static_cast<std::size_t>(m->columns) + 2, 0);
            ForEachStored(m, kind, [&](int32_t r, int32_t c, int32_t) {
                if (c > r) ++start[c + 1];
            });
            for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
            row.resize(static_cast<std::size_t>(start.back()));
            pos.resize(row.size());
            std::vector<int32_t> fill(start.begin(), start.end() - 1);
            ForEachStored(m, kind, [&](int32_t r, int32_t c, int32_t p) {
                if (c <= r) return;
                row[fill[c]] = r;
                pos[fill[c]++] = p;
            });
            return true;
        } catch (...) {
            return false;
        }
    }
};

// A matrix read through its positions; Full() applies the mirror rule.
template <class T>
struct MatrixView {
    ZelMatrix* m;
    ObjectKind kind;
    const T* data;
    // Set for a sparse mirrored matrix: FullRow then costs what the row holds.
    const UpperColumns* upper = nullptr;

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

    // f(c, Full(r, c)) for every c in 1..columns where Full finds an element,
    // in ascending c. With `upper` the mirrored part comes from the index and
    // the rest from the stored row, so the cost is what row r holds.
    template <class F>
    void FullRow(int32_t r, int32_t columns, F&& f) const {
        if (upper == nullptr) {
            T v{};
            for (int32_t c = 1; c <= columns; ++c)
                if (Full(r, c, &v)) f(c, v);
            return;
        }
        for (int32_t q = upper->start[r]; q < upper->start[r + 1]; ++q)
            f(upper->row[q], ConjIf(hermitian(), data[upper->pos[q] - 1]));
        Row(r, [&](int32_t c, T v) {
            if (c >= r) f(c, v);
        });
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
        : data(Elems<T>(v)), indices(KindOf(v).sparse() ? v->indices : nullptr), count(v->count), length(v->size) {}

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

}  // namespace zel
