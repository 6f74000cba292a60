// ZelEgvSolveS: the eigenvalues of a sparse symmetric or Hermitian matrix in
// an interval, through the kit's contour-integral eigensolver with its
// default parameters. The solver trusts every array it is given, so each
// object is checked here first: the row-compressed matrices upper triangle
// only, sound, square and of one order; W, X and res of the element type the
// solver writes and long enough for m0 = W's count of stored elements.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "kit/eigen/contour_eigen.hpp"
#include "linalg/driver_args.hpp"
#include "linalg/eigen.hpp"
#include "objects/soundness.hpp"
#include "zel/zel_linalg_lsq.h"

namespace zel {
namespace {

constexpr int32_t kEmptyAxis = 202;  // the solver's answer for an order below 1

// A sparse matrix the solver can read as symmetric (double) or Hermitian
// (complex) with element type `elem`: -6 for another kind or element type.
int32_t CheckKind(const ZelMatrix* m, ElemType elem) {
    const ObjectKind k = KindOf(m);
    if (!k.matrix || !k.sparse() || k.elem != elem) return ZEL_E_TYPE;
    // A complex symmetric matrix is not Hermitian; a real Hermitian one is symmetric.
    const bool readable = k.shape == Shape::Hermitian || (elem == ElemType::Double && k.shape == Shape::Symmetric);
    return readable ? ZEL_OK : ZEL_E_TYPE;
}

// Upper triangle only and no column twice in a row, on arrays MatrixSound
// has checked: what the solver assumes of the pattern.
bool UpperPattern(const ZelMatrix* m) {
    const int32_t* starts = m->u.csr.row_start;
    const int32_t* cols = m->u.csr.col_index;
    std::vector<int32_t> seen(static_cast<size_t>(m->columns) + 1, 0);
    for (int32_t r = 1; r <= m->rows; ++r)
        for (int32_t p = starts[r - 1] - 1; p < starts[r] - 1; ++p) {
            if (cols[p] < r || seen[cols[p]] == r) return false;
            seen[cols[p]] = r;
        }
    return true;
}

// A or B: kind, order n (A's rows when n < 0), sound arrays.
int32_t CheckMatrix(const ZelMatrix* m, ElemType elem, int32_t n) {
    if (int32_t s = CheckKind(m, elem)) return s;
    const ObjectKind k = KindOf(m);
    if (m->rows != m->columns || (n >= 0 && m->rows != n)) return ZEL_E_SIZE;
    if (!RecordSound(m, k)) return ZEL_E_INVALID;
    if (m->rows < 1) return n < 0 ? kEmptyAxis : ZEL_E_SIZE;
    if (!MatrixSound(m, k) || !UpperPattern(m)) return ZEL_E_INVALID;
    return ZEL_OK;
}

// An output array (W, X or res): dense and sound, -6 when its element type is
// not `elem` (or double where doubles may stand in), -4 when shorter than
// `bytes`. W is measured by its capacity, since its count is m0 itself.
int32_t CheckOutput(const void* obj, ElemType elem, bool doubles_too, int64_t bytes, bool by_capacity) {
    const ObjectKind k = KindOf(obj);
    if (!k.dense() || !(k.vector || (k.matrix && k.shape == Shape::General))) return ZEL_E_TYPE;
    if (k.elem != elem && !(doubles_too && k.elem == ElemType::Double)) return ZEL_E_TYPE;
    if (!RecordSound(obj, k)) return ZEL_E_SIZE;
    const auto* a = static_cast<const ZelArray*>(obj);
    const int64_t held = by_capacity ? int64_t{a->capacity} * static_cast<int64_t>(k.width()) : DenseBytes(obj);
    return held >= bytes ? ZEL_OK : ZEL_E_SIZE;
}

struct SolveOutcome {
    int32_t status = ZEL_OK;
    int32_t found = 0;
    double error = 0.0;
};

template <class T>
SolveOutcome Solve(ZelMatrix* A, ZelMatrix* B, ZelVector* W, void* X, double emin, double emax, ZelVector* res) {
    SolveOutcome out;
    const int32_t n = A->rows, m0 = W->count;
    int fpm[kit::kContourParams];
    kit::ContourEigenInit(fpm);
    double epsout = 0.0;
    int loop = 0, m = 0, info = 0;
    auto* e = static_cast<double*>(W->data);
    auto* x = static_cast<T*>(static_cast<ZelArray*>(X)->data);
    auto* r = static_cast<double*>(res->data);
    const auto* a = static_cast<const T*>(A->data);
    if (B == nullptr)
        kit::ContourEigen('U', n, a, A->u.csr.row_start, A->u.csr.col_index, fpm, &epsout, &loop, emin, emax, m0, e, x,
                          &m, r, &info);
    else
        kit::ContourEigen('U', n, a, A->u.csr.row_start, A->u.csr.col_index, static_cast<const T*>(B->data),
                          B->u.csr.row_start, B->u.csr.col_index, fpm, &epsout, &loop, emin, emax, m0, e, x, &m, r,
                          &info);
    const bool written = info >= 0 && info <= 3;
    // Whenever values were written, the host reads them as complex values.
    if (!std::is_same_v<T, double> && written) ZelRealToComplexInPlace(e, m0);
    out.status = info;
    if (written) {
        out.found = m;
        out.error = epsout;
    }
    return out;
}

SolveOutcome Run(ZelMatrix* A, ZelMatrix* B, ZelVector* W, void* X, double emin, double emax, ZelVector* res) {
    SolveOutcome out;
    auto fail = [&](int32_t s) {
        out.status = s;
        return out;
    };
    const ElemType elem = KindOf(A).elem;
    if (int32_t s = CheckMatrix(A, elem, -1)) return fail(s);
    const int32_t n = A->rows;
    if (B != nullptr)
        if (int32_t s = CheckMatrix(B, elem, n)) return fail(s);
    if (X == nullptr || res == nullptr) return fail(ZEL_E_MISSING);
    const bool complex = elem == ElemType::Complex;
    const int64_t m0 = W->count;
    // Out of range, the solver answers 201 before it reads any array.
    const int64_t cols = m0 >= 1 && m0 <= n ? m0 : 0;
    const int64_t width = complex ? 16 : 8;
    // A complex W takes m0 complex values; doubles may stand in when there is
    // room for 2 m0 of them.
    if (int32_t s = CheckOutput(W, complex ? ElemType::Complex : ElemType::Double, complex, width * cols, true))
        return fail(s);
    if (int32_t s = CheckOutput(X, elem, false, width * n * cols, false)) return fail(s);
    if (KindOf(X).matrix && static_cast<ZelMatrix*>(X)->rows != n) return fail(ZEL_E_SIZE);
    if (int32_t s = CheckOutput(res, ElemType::Double, false, 8 * cols, false)) return fail(s);
    return complex ? Solve<ZelComplex>(A, B, W, X, emin, emax, res) : Solve<double>(A, B, W, X, emin, emax, res);
}

}  // namespace
}  // namespace zel

using namespace zel;

extern "C" {

ZEL_API ZelFeastResult ZelEgvSolveS(ZelMatrix* A, ZelMatrix* B, ZelVector* W, void* X, double emin, double emax,
                                    ZelVector* res) {
    if (A == nullptr || W == nullptr) return {0.0, 0.0, ZEL_E_MISSING};
    const SolveOutcome out = Run(A, B, W, X, emin, emax, res);
    A->last_error = out.status;
    return {static_cast<double>(out.found), out.error, out.status};
}

}  // extern "C"
