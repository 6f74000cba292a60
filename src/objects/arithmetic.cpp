// Matrix sum, matrix and matrix-vector products and matrix comparison over
// every storage kind, computed here. Operands count as their full matrices:
// the stored upper triangle of a symmetric or Hermitian operand is mirrored
// (conjugated for Hermitian ones). Results go into a dense object cleared
// first; when the result is also an operand, the result is formed in a
// scratch array and copied in at the end, so no operand is read after it
// was overwritten.
#include <cstring>

#include "frame/frame.hpp"
#include "objects/dense_product.hpp"
#include "objects/elem_ops.hpp"
#include "zel/zel_objects.h"

namespace zel {
namespace {

// A sound matrix of known storage, kind and element type.
bool UsableMatrix(const ZelMatrix* m, ObjectKind* kind, bool columns = true) {
    if (m == nullptr) return false;
    *kind = KindOf(m);
    return MatrixSound(m, *kind, columns) && HasKnownElem(m->type);
}

bool IsDenseGeneral(const ObjectKind& k) { return k.matrix && k.dense() && k.shape == Shape::General; }

int32_t Record(ZelMatrix* m, int32_t code) { return m->last_error = code; }

// The cleared array the result is formed in: the target itself, or scratch
// when the target is also an operand.
template <class T>
class ResultArray {
public:
    // `clear` false: the caller writes every element itself.
    ResultArray(void* target, int64_t n, bool aliased, bool clear = true)
        : target_(static_cast<T*>(target)), n_(std::max<int64_t>(n, 0)) {
        if (aliased) {
            scratch_ = static_cast<T*>(ZelAlloc(static_cast<uint64_t>(n_), sizeof(T)));
        } else if (n_ > 0 && clear) {
            std::memset(static_cast<void*>(target_), 0, static_cast<std::size_t>(n_) * sizeof(T));
        }
        data_ = aliased ? scratch_ : target_;
    }
    ~ResultArray() { ZelFree(scratch_); }
    ResultArray(const ResultArray&) = delete;
    ResultArray& operator=(const ResultArray&) = delete;

    T* data() const { return data_; }
    int32_t Commit() {
        if (data_ == nullptr) return ZEL_E_MEMORY;
        if (scratch_ != nullptr)
            std::memcpy(static_cast<void*>(target_), scratch_, static_cast<std::size_t>(n_) * sizeof(T));
        return ZEL_OK;
    }

private:
    T* target_;
    int64_t n_;
    T* scratch_ = nullptr;
    T* data_ = nullptr;
};

// ---- sum -------------------------------------------------------------------

template <class T>
void AddCore(T* out, int64_t ld, const MatrixView<T>& a, const MatrixView<T>& b, double x) {
    auto at = [&](int32_t i, int32_t j) -> T& { return out[(i - 1) + (j - 1) * ld]; };
    for (int32_t j = 1; j <= a.m->rows; ++j) {
        a.Row(j, [&](int32_t c, T v) {
            AddTo(at(j, c), v);
            if (a.kind.mirrored() && c > j) AddTo(at(c, j), ConjIf(a.hermitian(), v));
        });
        b.Row(j, [&](int32_t c, T v) {
            AddTo(at(j, c), ScaleBy(x, v));
            if (b.kind.mirrored() && c > j) AddTo(at(c, j), ScaleBy(x, ConjIf(b.hermitian(), v)));
        });
    }
}

// ---- products --------------------------------------------------------------

// C(i, l) += op(a)·b over the four paths chosen by which operands mirror.
// A sparse mirrored operand's full rows are read through an index of its
// upper triangle when there is memory for one, so the paths with one
// mirrored operand cost the terms they add, not rows x columns.
template <class T>
void MulCore(T* out, int64_t ld, MatrixView<T> a, MatrixView<T> b, bool conj) {
    UpperColumns a_upper, b_upper;
    if (a.kind.sparse() && a.kind.mirrored() && a_upper.Build(a.m, a.kind)) a.upper = &a_upper;
    if (b.kind.sparse() && b.kind.mirrored() && b_upper.Build(b.m, b.kind)) b.upper = &b_upper;
    auto at = [&](int32_t i, int32_t l) -> T& { return out[(i - 1) + (l - 1) * ld]; };
    const int32_t rows = a.m->rows, inner = a.m->columns, cols = b.m->columns;
    const bool am = a.kind.mirrored(), bm = b.kind.mirrored();
    for (int32_t i = 1; i <= rows; ++i) {
        if (!am && !bm) {
            a.Row(i, [&](int32_t c, T av) {
                const T opa = ConjIf(conj, av);
                b.Row(c, [&](int32_t l, T bv) { AddTo(at(i, l), Mul(opa, bv)); });
            });
        } else if (!am) {
            a.Row(i, [&](int32_t c, T av) {
                const T opa = ConjIf(conj, av);
                b.FullRow(c, cols, [&](int32_t l, T bv) { AddTo(at(i, l), Mul(opa, bv)); });
            });
        } else if (!bm) {
            a.FullRow(i, inner, [&](int32_t j, T av) {
                const T opa = ConjIf(conj, av);
                b.Row(j, [&](int32_t l, T bv) { AddTo(at(i, l), Mul(opa, bv)); });
            });
        } else {
            T av{}, ac{};
            for (int32_t j = 1; j <= inner; ++j) {
                const bool has_a = a.Full(i, j, &av);
                const T opa = ConjIf(conj, av);
                b.Row(j, [&](int32_t c, T bv) {
                    if (has_a && NonZero(av)) AddTo(at(i, c), Mul(opa, bv));
                    if (c != j && a.Full(i, c, &ac)) AddTo(at(i, j), Mul(ConjIf(conj, ac), ConjIf(b.hermitian(), bv)));
                });
            }
        }
    }
}

// Dense general times dense general: columns of C built as sums of scaled
// columns of A, c ascending, which keeps each element's order of terms.
template <class T>
bool DenseGeneralMul(T* out, const ZelMatrix* a, const ZelMatrix* b, bool conj) {
    const int64_t m = a->rows, k = a->columns, n = b->columns;
    const T* ad = Elems<T>(a);
    const T* bd = Elems<T>(b);
    if constexpr (std::is_same_v<T, double>) {
        if (DenseProduct(m, n, k, ad, bd, out)) return true;
    }
    for (int64_t l = 0; l < n; ++l) {
        T* col = out + l * m;
        for (int64_t c = 0; c < k; ++c) {
            const T bv = bd[c + l * k];
            const T* acol = ad + c * m;
            for (int64_t i = 0; i < m; ++i) AddTo(col[i], Mul(ConjIf(conj, acol[i]), bv));
        }
    }
    return true;
}

// A general (not mirrored) sparse matrix times a dense vector: the plain
// row-compressed loop, each row summed from zero in ascending columns. It
// writes every element of y, so y needs no clearing first. Column indices
// are checked as they are read, in place of a separate pass over them;
// false at the first one outside the matrix (y then partly written).
bool PlainRows(const ObjectKind& ka, const ObjectKind& kx, bool x_first) {
    return !x_first && ka.sparse() && !ka.mirrored() && kx.dense();
}

template <class T>
bool SparseTimesDense(T* y, int32_t y_count, const MatrixView<T>& a, const VectorView<T>& x, bool conj) {
    const int32_t* starts = a.m->u.csr.row_start;
    const int32_t* cols = a.m->u.csr.col_index;
    const int32_t rows = a.m->rows;
    const uint32_t width = static_cast<uint32_t>(a.m->columns);
    for (int32_t m = 0; m < rows; ++m) {
        T acc{};
        for (int32_t p = starts[m] - 1; p < starts[m + 1] - 1; ++p) {
            const uint32_t c = static_cast<uint32_t>(cols[p]) - 1u;
            if (c >= width) return false;
            AddTo(acc, Mul(ConjIf(conj, a.data[p]), x.data[c]));
        }
        y[m] = acc;
    }
    std::fill(y + rows, y + y_count, T{});
    return true;
}

template <class T>
void MatVecCore(T* y, const MatrixView<T>& a, const VectorView<T>& x, bool conj) {
    const bool mirrored = a.kind.mirrored();
    for (int32_t m = 1; m <= a.m->rows; ++m) {
        T acc = y[m - 1];  // mirrored terms of earlier rows are already there
        T xm{};
        const bool has_xm = mirrored && x.Find(m, &xm);
        a.Row(m, [&](int32_t c, T av) {
            T xc{};
            if (x.Find(c, &xc)) AddTo(acc, Mul(ConjIf(conj, av), xc));
            if (has_xm && c > m) AddTo(y[c - 1], Mul(ConjIf(conj, ConjIf(a.hermitian(), av)), xm));
        });
        y[m - 1] = acc;
    }
}

template <class T>
void VecMatCore(T* y, const VectorView<T>& x, const MatrixView<T>& a, bool conj) {
    for (int32_t k = 0; k < x.count; ++k) {
        const T xv = ConjIf(conj, x.data[k]);
        a.Row(x.IndexAt(k), [&](int32_t c, T av) { AddTo(y[c - 1], Mul(av, xv)); });
    }
    if (!a.kind.mirrored()) return;
    for (int32_t j = 1; j <= a.m->rows; ++j) {
        a.Row(j, [&](int32_t c, T av) {
            T xc{};
            if (c != j && x.Find(c, &xc)) AddTo(y[j - 1], Mul(ConjIf(a.hermitian(), av), ConjIf(conj, xc)));
        });
    }
}

// Checks of the matrix-vector products: kinds, element types or a result
// that is not dense -6; lengths -4. y may be any dense object: its first
// `outer` elements take the result. `inner` is the length x must have.
int32_t CheckMatVec(const ZelVector* y, const ObjectKind& ky, const ObjectKind& ka, const ZelVector* x,
                    const ObjectKind& kx, int32_t inner, int32_t outer) {
    if (!ky.dense() || !(ky.vector || ky.matrix) || !RecordSound(y, ky) || y->data == nullptr || !HasKnownElem(y->type))
        return ZEL_E_TYPE;
    if (!VectorSound(x, kx)) return ZEL_E_TYPE;
    if (ka.elem != ky.elem || kx.elem != ky.elem || ky.elem == ElemType::Int32) return ZEL_E_TYPE;
    if (x->size != inner || y->count < outer) return ZEL_E_SIZE;
    return ZEL_OK;
}

// ---- comparison ------------------------------------------------------------

// Full element (i, j) read as complex; false when not stored.
bool FullValue(ZelMatrix* m, const ObjectKind& kind, int32_t i, int32_t j, ZelComplex* out) {
    const int32_t pos = ZelMatrixElementPos(m, i, j, false);
    if (pos < 1) return false;
    *out = ElementAsComplex(m->data, kind.elem, pos);
    if (kind.shape == Shape::Hermitian && i > j) out->im = -out->im;
    return true;
}

// Visits every element of the full matrix that m stores or mirrors, until f
// answers false; the walk costs what is stored.
template <class F>
bool EveryFullElement(ZelMatrix* m, const ObjectKind& kind, F&& f) {
    bool ok = true;
    ForEachStored(m, kind, [&](int32_t r, int32_t c, int32_t) {
        ok = ok && f(r, c);
        if (kind.mirrored() && c != r) ok = ok && f(c, r);
    });
    return ok;
}

// The two rows walked together, one stored element at a time from each; a
// walk that has run out stands at the last column with value zero. With
// exactly one mirrored side, the other side's elements left of the diagonal
// are passed over here. Places mirrored across the diagonal are read through
// the complex getter, which leaves its code (-1: not stored) in the last
// error of the matrix read, as hosts see it.
bool RowWalksAgree(ZelMatrix* a, const ObjectKind& ka, ZelMatrix* b, const ObjectKind& kb, double t) {
    const bool any = ka.mirrored() || kb.mirrored(), one = ka.mirrored() != kb.mirrored();
    struct Walk {
        ZelMatrix* m;
        const ObjectKind& kind;
        int32_t n = 0, q = 1;
        int32_t column = 0;
        ZelComplex value{};
        void Start(int32_t i, bool skip_left) {
            n = MatrixRowStoredCount(m, kind, i);
            q = 1;
            while (skip_left && Load(i) && column < i) ++q;
        }
        bool Load(int32_t i) {  // false when run out: last column, zero
            const ZelRegisteredEntry e = q <= n ? MatrixRowStoredEntry(m, kind, i, q) : ZelRegisteredEntry{0, -1};
            if (e.position < 1) {
                q = n + 1;
                column = m->columns;
                value = {};
                return false;
            }
            column = e.index;
            value = ElementAsComplex(m->data, kind.elem, e.position);
            return true;
        }
        bool Done() const { return q > n; }
    } wa{a, ka}, wb{b, kb};
    const int32_t last = std::max(LastStoredRow(a, ka), LastStoredRow(b, kb));  // rows below hold nothing
    for (int32_t i = 1; i <= last; ++i) {
        wa.Start(i, one && kb.mirrored());
        wb.Start(i, one && ka.mirrored());
        while (!wa.Done() || !wb.Done()) {
            wa.Load(i);
            wb.Load(i);
            const int32_t ca = wa.column, cb = wb.column;
            if (ca < cb) {
                if (!Negligible(wa.value, t)) return false;
                if (ka.mirrored() && ca != i && !Negligible(ZelMatrixGetComplex2(b, ca, i), t)) return false;
                ++wa.q;
            } else if (ca > cb) {
                if (!Negligible(wb.value, t)) return false;
                if (kb.mirrored() && cb != i && !Negligible(ZelMatrixGetComplex2(a, cb, i), t)) return false;
                ++wb.q;
            } else {
                if (!AgreeParts(wa.value, wb.value, t)) return false;
                if (ca != i && any) {
                    const ZelComplex ma = ZelMatrixGetComplex2(a, ca, i), mb = ZelMatrixGetComplex2(b, ca, i);
                    if (!AgreeParts(ma, mb, t)) return false;
                }
                ++wa.q;
                ++wb.q;
            }
        }
    }
    return true;
}

// Every element that either matrix holds, by the rule for a pair or for an
// element on one side only.
bool FullMatricesAgree(ZelMatrix* a, const ObjectKind& ka, ZelMatrix* b, const ObjectKind& kb, double t) {
    const bool a_side = EveryFullElement(a, ka, [&](int32_t i, int32_t j) {
        ZelComplex av{}, bv{};
        FullValue(a, ka, i, j, &av);
        return FullValue(b, kb, i, j, &bv) ? AgreeParts(av, bv, t) : Negligible(av, t);
    });
    if (!a_side) return false;
    return EveryFullElement(b, kb, [&](int32_t i, int32_t j) {
        ZelComplex av{}, bv{};
        if (FullValue(a, ka, i, j, &av)) return true;  // compared above
        FullValue(b, kb, i, j, &bv);
        return Negligible(bv, t);
    });
}

// ---- shared checks of the sum and the product ---------------------------------

// Operands A and B: missing -2, not a matrix -8, element types not all double
// or all complex or C not dense general -6; each also into C's last error.
// An operand without any element bit is a matrix all the same: -6.
int32_t CheckOperands(ZelMatrix* c, const ObjectKind& kc, ZelMatrix* a, ObjectKind* ka, ZelMatrix* b, ObjectKind* kb) {
    if (a == nullptr || b == nullptr) return Record(c, ZEL_E_MISSING);
    *ka = KindOf(a);
    *kb = KindOf(b);
    if (!MatrixSound(a, *ka) || !MatrixSound(b, *kb)) return Record(c, ZEL_E_INVALID);
    const bool floating = kc.elem != ElemType::Int32 && HasKnownElem(c->type);
    if (!floating || ka->elem != kc.elem || kb->elem != kc.elem || !IsDenseGeneral(kc)) return Record(c, ZEL_E_TYPE);
    return ZEL_OK;
}

// y = op(A)·x, or yᵀ = op(x)ᵀ·A when `x_first`.
int32_t VectorProduct(ZelVector* y, ZelMatrix* a, const ZelVector* x, bool conj, bool x_first) {
    if (y == nullptr || a == nullptr || x == nullptr) return ZEL_E_MISSING;
    const ObjectKind ky = KindOf(y), kx = KindOf(x);
    ObjectKind ka = KindOf(a);
    const bool plain = PlainRows(ka, kx, x_first);
    if (!UsableMatrix(a, &ka, !plain)) return ZEL_E_TYPE;
    const int32_t inner = x_first ? a->rows : a->columns, outer = x_first ? a->columns : a->rows;
    if (const int32_t status = CheckMatVec(y, ky, ka, x, kx, inner, outer); status != ZEL_OK) return status;
    const bool aliased = static_cast<const void*>(y) == x || static_cast<const void*>(y) == a;
    return DispatchFloating(ky.elem, int32_t{ZEL_E_TYPE}, [&](auto zero) {
        using T = decltype(zero);
        const MatrixView<T> view(a, ka);
        const VectorView<T> xv(x);
        ResultArray<T> out(y->data, y->count, aliased, !plain);
        if (out.data() == nullptr) return int32_t{ZEL_E_MEMORY};
        if (x_first) VecMatCore(out.data(), xv, view, conj);
        else if (!plain) MatVecCore(out.data(), view, xv, conj);
        else if (!SparseTimesDense(out.data(), y->count, view, xv, conj)) return int32_t{ZEL_E_TYPE};
        return out.Commit();
    });
}

}  // namespace
}  // namespace zel

using namespace zel;

extern "C" {

ZEL_API int32_t ZelMatMatAdd(ZelMatrix* c, ZelMatrix* a, ZelMatrix* b, double x) {
    if (c == nullptr) return ZEL_E_MISSING;
    const ObjectKind kc = KindOf(c);
    if (!kc.matrix || !MatrixSound(c, kc)) return ZEL_E_INVALID;
    c->last_error = 0;
    ObjectKind ka, kb;
    if (const int32_t status = CheckOperands(c, kc, a, &ka, b, &kb); status != ZEL_OK) return status;
    if (a->rows != c->rows || b->rows != c->rows || a->columns != c->columns || b->columns != c->columns)
        return ZEL_E_SIZE;
    return DispatchFloating(kc.elem, int32_t{ZEL_E_TYPE}, [&](auto zero) {
        using T = decltype(zero);
        ResultArray<T> out(c->data, c->count, c == a || c == b);
        if (out.data() == nullptr) return Record(c, ZEL_E_MEMORY);
        AddCore(out.data(), c->rows, MatrixView<T>(a, ka), MatrixView<T>(b, kb), x);
        return out.Commit();
    });
}

ZEL_API int32_t ZelMatMatMul(ZelMatrix* c, ZelMatrix* a, ZelMatrix* b, int32_t conjugate) {
    if (c == nullptr) return ZEL_E_MISSING;
    const ObjectKind kc = KindOf(c);
    if (!kc.matrix || !MatrixSound(c, kc)) return ZEL_E_INVALID;
    ObjectKind ka, kb;
    if (const int32_t status = CheckOperands(c, kc, a, &ka, b, &kb); status != ZEL_OK) return status;
    if (b->rows != a->columns || c->rows != a->rows || c->columns != b->columns) return Record(c, ZEL_E_SIZE);
    return DispatchFloating(kc.elem, int32_t{ZEL_E_TYPE}, [&](auto zero) {
        using T = decltype(zero);
        ResultArray<T> out(c->data, c->count, c == a || c == b);
        if (out.data() == nullptr) return Record(c, ZEL_E_MEMORY);
        if (IsDenseGeneral(ka) && IsDenseGeneral(kb)) DenseGeneralMul(out.data(), a, b, conjugate != 0);
        else MulCore(out.data(), c->rows, MatrixView<T>(a, ka), MatrixView<T>(b, kb), conjugate != 0);
        return out.Commit();
    });
}

ZEL_API int32_t ZelMatMatEq(ZelMatrix* a, ZelMatrix* b, double tolerance) {
    if (a == nullptr || b == nullptr) return ZEL_E_MISSING;
    ObjectKind ka, kb;
    if (!UsableMatrix(a, &ka) || !UsableMatrix(b, &kb)) return ZEL_E_INVALID;
    if (a->rows != b->rows || a->columns != b->columns) return Record(a, ZEL_E_SIZE);
    // The row walk answers what it reaches, which is every element when both
    // sides mirror or neither does; with one mirrored side the full
    // comparison also sees the elements below the diagonal of the general
    // side that no walk reaches. The walk's mirrored reads take double or
    // complex elements only, so mirrored integer matrices are compared in
    // full instead.
    const bool floating = ka.elem != ElemType::Int32 && kb.elem != ElemType::Int32;
    const bool any = ka.mirrored() || kb.mirrored(), one = ka.mirrored() != kb.mirrored();
    const bool walk = floating || !any, full = one || !walk;
    if ((walk && !RowWalksAgree(a, ka, b, kb, tolerance)) || (full && !FullMatricesAgree(a, ka, b, kb, tolerance)))
        return Record(a, ZEL_E_DIFFER);
    return ZEL_OK;
}

ZEL_API int32_t ZelMatVecMul(ZelVector* y, ZelMatrix* a, const ZelVector* x, int32_t conjugate) {
    return VectorProduct(y, a, x, conjugate != 0, false);
}

ZEL_API int32_t ZelVecMatMul(ZelVector* y, const ZelVector* x, ZelMatrix* a, int32_t conjugate) {
    return VectorProduct(y, a, x, conjugate != 0, true);
}

}  // extern "C"
