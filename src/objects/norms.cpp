// One-norm, infinity-norm and Frobenius norm of a matrix of any storage
// kind, over its full matrix (the mirror of a symmetric or Hermitian one
// included). Sums add one modulus at a time in a fixed order: down each
// column for the one-norm, along each row for the infinity-norm.
//
// Sparse matrices are summed from their stored elements (plus, for the
// infinity-norm of a mirrored kind, a column index of the stored upper
// triangle), so the cost follows the stored count, not rows x columns.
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
    const int32_t pos = ZelMatrixElementPos(m, i, j, false);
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
    std::sort(terms.begin(), terms.end(), [](const Term& a, const Term& b) {
        return a.column != b.column ? a.column < b.column : a.row < b.row;
    });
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

template <class T>
double OneNorm(ZelMatrix* m, const ObjectKind& kind) {
    double best = 0.0;
    if (kind.sparse() && SparseOneNorm<T>(m, kind, &best)) return best;
    for (int32_t j = 1; j <= m->columns; ++j) {
        double sum = 0.0;
        for (int32_t i = 1; i <= m->rows; ++i) sum += ModulusAt<T>(m, kind, i, j, true);
        if (sum > best) best = sum;
    }
    return best;
}

// Positions of the stored (k, c), k < c, of a sparse mirrored matrix, by
// column c and ascending k: the unstored lower part of row c.
struct UpperColumns {
    std::vector<int32_t> start;
    std::vector<int32_t> pos;

    bool Build(const ZelMatrix* m, const ObjectKind& kind) {
        try {
            start.assign(static_cast<std::size_t>(m->columns) + 2, 0);
            ForEachStored(m, kind, [&](int32_t r, int32_t c, int32_t) {
                if (c > r) ++start[c + 1];
            });
            for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
            pos.resize(static_cast<std::size_t>(start.back()));
            std::vector<int32_t> fill(start.begin(), start.end() - 1);
            ForEachStored(m, kind, [&](int32_t r, int32_t c, int32_t p) {
                if (c > r) pos[fill[c]++] = p;
            });
            return true;
        } catch (...) {
            return false;
        }
    }
};

template <class T>
double InfNorm(ZelMatrix* m, const ObjectKind& kind) {
    const T* data = Elems<T>(m);
    UpperColumns upper;
    const bool indexed = kind.mirrored() && kind.sparse() && upper.Build(m, kind);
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
    for (int32_t i = 1; i <= m->rows; ++i) {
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
