// One-norm, infinity-norm and Frobenius norm of a matrix of any storage
// kind, over its full matrix (the mirror of a symmetric or Hermitian one
// included). Sums add one modulus at a time in a fixed order: down each
// column for the one-norm, along each row for the infinity-norm.
//
// Every norm costs what is stored, not rows x columns: dense columns are
// summed over the rows their kind stores (a band matrix of 2^31 - 1 rows and
// six columns holds 54 elements and is summed from those), rows past the last
// stored one are not visited, and sparse matrices are summed from their
// stored elements (plus, for the infinity-norm of a mirrored kind, a column
// index of the stored upper triangle). Skipped places would each have added
// 0.0, which changes no sum, so results and their order of terms are those
// of the walk over every place.
#include <algorithm>
#include <vector>

#include "frame/frame.hpp"
#include "objects/elem_ops.hpp"
#include "zel/zel_objects.h"

namespace zel {
namespace {

// Element (i, j) as the norms read it: its modulus, 0 when not stored
// (last error -1), NaN for another failure (its code into the last error).
template <class T>
double ModulusAt(ZelMatrix* m, const ObjectKind& kind, int32_t i, int32_t j, bool zero_hermitian_diagonal) {
    // The record is sound: dense positions need no further checks.
    const int32_t pos =
        kind.dense() ? DensePos(m, kind.shape, kind.extended, i, j) : ZelMatrixElementPos(m, i, j, false);
    if (pos < 1) {
        m->last_error = pos;
        return pos == ZEL_E_NOT_STORED ? 0.0 : ZelNaN;
    }
    T v = Elems<T>(m)[pos - 1];
    if constexpr (std::is_same_v<T, ZelComplex>)
        if (zero_hermitian_diagonal && kind.shape == Shape::Hermitian && i == j) v.im = 0.0;
    return Modulus(v);
}

// Sparse one-norm from the stored elements (and their mirrors), sorted by
// column and then row, so each column adds its moduli in the same order as
// the walk down it. The work and memory follow the stored count, not the
// columns: a sparse matrix may be very wide and nearly empty. False when the
// memory is not there.
template <class T>
bool SparseOneNorm(ZelMatrix* m, const ObjectKind& kind, double* best) {
    struct Term {
        int32_t column, row;
        double modulus;
    };
    std::vector<Term> terms;
    try {
        const MatrixView<T> view(m, kind);
        terms.reserve(static_cast<std::size_t>(std::max(m->count, 0)) * (kind.mirrored() ? 2 : 1));
        for (int32_t r = 1; r <= m->rows; ++r) {
            view.Row(r, [&](int32_t c, T v) {
                if constexpr (std::is_same_v<T, ZelComplex>)
                    if (kind.shape == Shape::Hermitian && r == c) v.im = 0.0;
                terms.push_back({c, r, Modulus(v)});
                if (kind.mirrored() && c != r) terms.push_back({r, c, Modulus(v)});
            });
        }
    } catch (...) {
        return false;
    }
    std::sort(terms.begin(), terms.end(),
              [](const Term& a, const Term& b) { return a.column != b.column ? a.column < b.column : a.row < b.row; });
    for (std::size_t q = 0; q < terms.size();) {
        double sum = 0.0;
        const int32_t column = terms[q].column;
        for (; q < terms.size() && terms[q].column == column; ++q) sum += terms[q].modulus;
        if (sum > *best) *best = sum;
    }
    if (static_cast<int64_t>(terms.size()) < static_cast<int64_t>(m->rows) * m->columns)
        m->last_error = ZEL_E_NOT_STORED;
    return true;
}

// Rows lo..hi of column j whose element a dense kind stores or mirrors; for
// every dense kind they are one run.
void DenseColumnRows(const ZelMatrix* m, const ObjectKind& kind, int64_t j, int64_t* lo, int64_t* hi) {
    *lo = 1;
    *hi = m->rows;
    switch (kind.shape) {
        case Shape::Band:
            *lo = std::max<int64_t>(1, j - m->u.band.ku);
            *hi = std::min<int64_t>(m->rows, j + m->u.band.kl);
            break;
        case Shape::Upper: *hi = std::min<int64_t>(m->rows, j); break;
        case Shape::Lower: *lo = j; break;
        default: break;
    }
}

// NaN with -9 in the last error when the memory for the sorted terms is not
// there: a walk over every place instead could take minutes.
double OutOfMemory(ZelMatrix* m) {
    m->last_error = ZEL_E_MEMORY;
    return ZelNaN;
}

template <class T>
double OneNorm(ZelMatrix* m, const ObjectKind& kind) {
    double best = 0.0;
    if (kind.sparse()) return SparseOneNorm<T>(m, kind, &best) ? best : OutOfMemory(m);
    int64_t visited = 0;
    for (int32_t j = 1; j <= m->columns; ++j) {
        int64_t lo = 1, hi = m->rows;
        DenseColumnRows(m, kind, j, &lo, &hi);
        double sum = 0.0;
        for (int64_t i = lo; i <= hi; ++i) sum += ModulusAt<T>(m, kind, static_cast<int32_t>(i), j, true);
        visited += std::max<int64_t>(0, hi - lo + 1);
        if (sum > best) best = sum;
    }
    if (visited < static_cast<int64_t>(m->rows) * m->columns) m->last_error = ZEL_E_NOT_STORED;
    return best;
}

template <class T>
double InfNorm(ZelMatrix* m, const ObjectKind& kind) {
    const T* data = Elems<T>(m);
    UpperColumns upper;
    const bool indexed = kind.mirrored() && kind.sparse();
    if (indexed && !upper.Build(m, kind)) return OutOfMemory(m);
    // Adds the moduli of (k, i), k < i: row i's part in the unstored triangle.
    auto add_lower = [&](int32_t i, double& sum) {
        if (!indexed) {
            for (int32_t k = 1; k < i; ++k) sum += ModulusAt<T>(m, kind, k, i, false);
            return;
        }
        const int32_t first = upper.start[i], last = upper.start[i + 1];
        for (int32_t q = first; q < last; ++q) sum += Modulus(data[upper.pos[q] - 1]);
        if (last - first < i - 1) m->last_error = ZEL_E_NOT_STORED;
    };
    double best = 0.0;
    const int32_t last = LastStoredRow(m, kind);  // later rows sum to 0
    for (int32_t i = 1; i <= last; ++i) {
        double sum = 0.0;
        bool lower_done = !kind.mirrored();
        ForEachInRow(m, kind, i, [&](int32_t c, int32_t p) {
            if (!lower_done && c > i) {  // diagonal not stored
                add_lower(i, sum);
                lower_done = true;
            }
            sum += Modulus(data[p - 1]);
            if (!lower_done && c == i) {
                add_lower(i, sum);
                lower_done = true;
            }
        });
        if (!lower_done) add_lower(i, sum);
        if (sum > best) best = sum;
    }
    return best;
}

template <class T>
double FrobeniusNorm(const ZelMatrix* m, const ObjectKind& kind) {
    const T* data = Elems<T>(m);
    double total = 0.0, diagonal = 0.0;
    ForEachStored(m, kind, [&](int32_t r, int32_t c, int32_t p) {
        const double sq = Square(data[p - 1]);
        total += sq;
        if (c == r) diagonal += sq;
    });
    return kind.mirrored() ? std::sqrt(2.0 * total - diagonal) : std::sqrt(total);
}

// Decodes m and runs the norm for its element type; NaN for a missing
// matrix, and with -8 (no known kind, or a damaged record) or -6 (integer)
// in its last error.
template <template <class> class Norm>
double NormExport(ZelMatrix* m) {
    if (m == nullptr) return ZelNaN;
    const ObjectKind kind = KindOf(m);
    if (!MatrixSound(m, kind)) {
        m->last_error = ZEL_E_INVALID;
        return ZelNaN;
    }
    if (kind.elem == ElemType::Int32) {
        m->last_error = ZEL_E_TYPE;
        return ZelNaN;
    }
    return DispatchFloating(kind.elem, ZelNaN, [&](auto zero) { return Norm<decltype(zero)>::Run(m, kind); });
}

template <class T>
struct OneNormOf {
    static double Run(ZelMatrix* m, const ObjectKind& k) { return OneNorm<T>(m, k); }
};
template <class T>
struct InfNormOf {
    static double Run(ZelMatrix* m, const ObjectKind& k) { return InfNorm<T>(m, k); }
};
template <class T>
struct FrobeniusNormOf {
    static double Run(ZelMatrix* m, const ObjectKind& k) { return FrobeniusNorm<T>(m, k); }
};

}  // namespace
}  // namespace zel

using namespace zel;

extern "C" {

ZEL_API double ZelGet1Norm(ZelMatrix* m) { return NormExport<OneNormOf>(m); }

ZEL_API double ZelGetInfNorm(ZelMatrix* m) { return NormExport<InfNormOf>(m); }

ZEL_API double ZelGetENorm(ZelMatrix* m) { return NormExport<FrobeniusNormOf>(m); }

}  // extern "C"
