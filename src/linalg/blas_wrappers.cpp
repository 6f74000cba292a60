// BLAS-level product wrappers over the library's objects: dense general,
// band and packed matrices go to the kit's BLAS levels 2 and 3, compressed-row
// matrices to the kit's sparse BLAS. Each export checks presence (-2), that
// every record is sound (-4: RecordSound, and for a sparse A its arrays),
// that every object has the storage and element type the routine reads (-6),
// then that the sizes fit (-4), and calls the routine once through a template
// instantiated for double or complex elements. The deciding object is A
// (C in ZelGemm and ZelCsrmm); integer elements take no path.
#include <type_traits>

#include "frame/frame.hpp"
#include "kit/dense/dense.hpp"
#include "kit/sparse/sparse_blas.hpp"
#include "linalg/common.hpp"
#include "objects/access.hpp"
#include "objects/kind.hpp"
#include "zel/zel_linalg_blas.h"

namespace zel {
namespace {

using C = ZelComplex;

template <class T>
T Scalar(double re, double im) {
    if constexpr (std::is_same_v<T, double>) {
        return re;  // the real path uses the real parts only
    } else {
        return ZelMakeComplex(re, im);
    }
}

// ---- operand checks ----

int32_t Length(const void* v) { return static_cast<const ZelArray*>(v)->size; }

// A dense object whose data holds its size limit of elements of type e.
bool DenseOf(const void* object, ElemType e) {
    const ObjectKind k = KindOf(object);
    return k.dense() && k.elem == e;
}

bool DenseShapeOf(const ZelMatrix* m, Shape shape, ElemType e) {
    const ObjectKind k = KindOf(m);
    return k.dense() && k.matrix && k.shape == shape && k.elem == e;
}

bool Packed(Shape s) {
    return s == Shape::Upper || s == Shape::Lower || s == Shape::Symmetric || s == Shape::Hermitian;
}

// A real or complex deciding object; integers take no path.
bool PathElem(const void* object, ElemType* e) {
    *e = KindOf(object).elem;
    return *e != ElemType::Int32;
}

// op(A) x with A r x c: x has the length op(A) takes, y the length it gives.
int32_t CheckMv(char letter, int32_t rows, int32_t cols, const void* x, const void* y) {
    if (letter == 'N') return cols == Length(x) && rows == Length(y) ? ZEL_OK : ZEL_E_SIZE;
    return rows == Length(x) && cols == Length(y) ? ZEL_OK : ZEL_E_SIZE;
}

// Checks shared by the dense matrix-vector products: A real or complex of the
// given dense shape, x and y dense of its element type, sizes as op(A) needs.
int32_t CheckDenseMv(ZelVector* y, ZelMatrix* a, ZelVector* x, Shape shape, char letter, ElemType* e) {
    if (a == nullptr || y == nullptr || x == nullptr) return ZEL_E_MISSING;
    if (!AllSound({a, y, x})) return ZEL_E_SIZE;
    if (!PathElem(a, e) || !DenseShapeOf(a, shape, *e) || !DenseOf(x, *e) || !DenseOf(y, *e)) return ZEL_E_TYPE;
    return CheckMv(letter, a->rows, a->columns, x, y);
}

// ---- sparse operands ----

struct Csr {
    const void* val;
    const int* indx;
    const int* pntrb;
    const int* pntre;
};
Csr CsrOf(const ZelMatrix* a) { return {a->data, a->u.csr.col_index, a->u.csr.row_start, a->u.csr.row_end}; }

bool SparseOf(const ZelMatrix* a, ElemType e) {
    const ObjectKind k = KindOf(a);
    return k.sparse() && k.matrix && k.elem == e;
}

// Descriptor characters 1-4 from A's kind and the sign of the transpose code.
struct Descriptor {
    char text[6] = {'G', 'N', 'N', 'F', 0, 0};
    bool structured = false;  // needs a square matrix
};
Descriptor DescriptorOf(const ZelMatrix* a, int32_t t) {
    Descriptor d;
    switch (KindOf(a).shape) {
        case Shape::Upper: d.text[0] = 'T', d.text[1] = 'U'; break;
        case Shape::Lower: d.text[0] = 'T', d.text[1] = 'L'; break;
        case Shape::Symmetric: d.text[0] = 'S', d.text[1] = 'U'; break;
        case Shape::Hermitian: d.text[0] = 'H', d.text[1] = 'U'; break;
        default: break;
    }
    d.structured = d.text[0] != 'G';
    d.text[2] = t < 0 ? 'U' : 'N';
    return d;
}

}  // namespace
}  // namespace zel

using namespace zel;

extern "C" {

ZEL_API int32_t ZelGemv(ZelVector* y, ZelMatrix* a, ZelVector* x, int32_t t, double alphaRe, double alphaIm,
                        double betaRe, double betaIm) {
    const char letter = ZelTransChar(t);
    ElemType e;
    if (int32_t rc = CheckDenseMv(y, a, x, Shape::General, letter, &e); rc != ZEL_OK) return rc;
    return DispatchFloating(e, [&](auto z) {
        using T = decltype(z);
        kit::Gemv(letter, a->rows, a->columns, Scalar<T>(alphaRe, alphaIm), Elems<T>(a), a->rows, Elems<T>(x),
                  Scalar<T>(betaRe, betaIm), Elems<T>(y));
    });
}

ZEL_API int32_t ZelGbmv(ZelVector* y, ZelMatrix* a, ZelVector* x, int32_t t, double alphaRe, double alphaIm,
                        double betaRe, double betaIm) {
    const char letter = ZelTransChar(t);
    ElemType e;
    if (int32_t rc = CheckDenseMv(y, a, x, Shape::Band, letter, &e); rc != ZEL_OK) return rc;
    const int kl = a->u.band.kl, ku = a->u.band.ku;
    // An extended band holds kl rows of fill-in room above the band proper:
    // start below them and step by the longer column.
    const bool extended = KindOf(a).extended;
    const int skip = extended ? kl : 0;
    const int lda = (extended ? 2 * kl : kl) + ku + 1;
    return DispatchFloating(e, [&](auto z) {
        using T = decltype(z);
        kit::Gbmv(letter, a->rows, a->columns, kl, ku, Scalar<T>(alphaRe, alphaIm), Elems<T>(a) + skip, lda,
                  Elems<T>(x), Scalar<T>(betaRe, betaIm), Elems<T>(y));
    });
}

ZEL_API int32_t ZelHpmv(ZelVector* y, ZelMatrix* a, ZelVector* x, const ZelComplex* alpha, const ZelComplex* beta) {
    if (a == nullptr || y == nullptr || x == nullptr || alpha == nullptr || beta == nullptr) return ZEL_E_MISSING;
    if (!AllSound({a, y, x})) return ZEL_E_SIZE;
    const ObjectKind k = KindOf(a);
    // The routine reads the upper triangle packed by columns, as complex values.
    if (!k.dense() || k.elem != ElemType::Complex || !Packed(k.shape) || k.shape == Shape::Lower ||
        !DenseOf(x, ElemType::Complex) || !DenseOf(y, ElemType::Complex))
        return ZEL_E_TYPE;
    if (a->rows != Length(x) || a->rows != Length(y)) return ZEL_E_SIZE;
    const char uplo = 'U';
    const int n = a->rows;
    kit::Hpmv(uplo, n, *alpha, Elems<C>(a), Elems<C>(x), *beta, Elems<C>(y));
    return ZEL_OK;
}

ZEL_API int32_t ZelDspmv(ZelVector* y, ZelMatrix* a, ZelVector* x, double alpha, double beta) {
    if (a == nullptr || y == nullptr || x == nullptr) return ZEL_E_MISSING;
    if (!AllSound({a, y, x})) return ZEL_E_SIZE;
    const ObjectKind k = KindOf(a);
    if (!k.dense() || k.elem != ElemType::Double || !Packed(k.shape) || !DenseOf(x, ElemType::Double) ||
        !DenseOf(y, ElemType::Double))
        return ZEL_E_TYPE;
    if (a->rows != Length(x) || a->rows != Length(y)) return ZEL_E_SIZE;
    const char uplo = k.shape == Shape::Lower ? 'L' : 'U';
    const int n = a->rows;
    kit::Spmv(uplo, n, alpha, Elems<double>(a), Elems<double>(x), beta, Elems<double>(y));
    return ZEL_OK;
}

ZEL_API int32_t ZelTpmv(ZelVector* x, ZelMatrix* a, int32_t t, int32_t unit) {
    if (a == nullptr || x == nullptr) return ZEL_E_MISSING;
    if (!AllSound({a, x})) return ZEL_E_SIZE;
    const ObjectKind k = KindOf(a);
    ElemType e;
    if (!PathElem(a, &e) || !k.dense() || !Packed(k.shape) || !DenseOf(x, e)) return ZEL_E_TYPE;
    if (a->rows != Length(x)) return ZEL_E_SIZE;
    const char uplo = k.shape == Shape::Lower ? 'L' : 'U';
    const char diag = unit != 0 || t < 0 ? 'U' : 'N';
    return DispatchFloating(e, [&](auto z) {
        using T = decltype(z);
        kit::Tpmv(uplo, ZelTransChar(t), diag, a->rows, Elems<T>(a), Elems<T>(x));
    });
}

ZEL_API int32_t ZelLeMvv(ZelMatrix* a, ZelVector* x, ZelVector* y, double alphaRe, double alphaIm, int32_t conj) {
    if (a == nullptr || x == nullptr) return ZEL_E_MISSING;
    if (!AllSound({a, x, y})) return ZEL_E_SIZE;
    ElemType e;
    const ObjectKind k = KindOf(a);
    // The routines read x and y as dense arrays of their stored count; a
    // vector's record ends before the rows field.
    if (!PathElem(a, &e) || !k.matrix || !DenseOf(x, e) || (y != nullptr && !DenseOf(y, e))) return ZEL_E_TYPE;
    const int m = x->count;
    const int n = y != nullptr ? y->count : m;
    if (m != a->rows || n != a->columns) return ZEL_E_SIZE;
    const char uplo = 'U';
    if (e == ElemType::Double && k.shape == Shape::Symmetric) {
        if (!k.dense()) return ZEL_E_TYPE;
        if (y == nullptr) kit::Spr(uplo, m, alphaRe, Elems<double>(x), Elems<double>(a));
        else kit::Spr2(uplo, m, alphaRe, Elems<double>(x), Elems<double>(y), Elems<double>(a));
        return ZEL_OK;
    }
    if (e == ElemType::Complex && k.shape == Shape::Hermitian) {
        if (!k.dense()) return ZEL_E_TYPE;
        if (y == nullptr) {
            kit::Hpr(uplo, m, alphaRe, Elems<C>(x), Elems<C>(a));
        } else {
            const C alpha = ZelMakeComplex(alphaRe, alphaIm);
            kit::Hpr2(uplo, m, alpha, Elems<C>(x), Elems<C>(y), Elems<C>(a));
        }
        return ZEL_OK;
    }
    if (y == nullptr) return ZEL_E_MISSING;
    // The general update writes m x n elements with leading dimension m.
    if (!DenseShapeOf(a, Shape::General, e)) return ZEL_E_TYPE;
    if (e == ElemType::Double) {
        kit::Ger(m, n, alphaRe, Elems<double>(x), Elems<double>(y), Elems<double>(a), m);
    } else {
        const C alpha = ZelMakeComplex(alphaRe, alphaIm);
        if (conj != 0) kit::Gerc(m, n, alpha, Elems<C>(x), Elems<C>(y), Elems<C>(a), m);
        else kit::Geru(m, n, alpha, Elems<C>(x), Elems<C>(y), Elems<C>(a), m);
    }
    return ZEL_OK;
}

ZEL_API int32_t ZelGemm(ZelMatrix* c, ZelMatrix* a, ZelMatrix* b, int32_t tA, int32_t tB, double alphaRe,
                        double alphaIm, double betaRe, double betaIm) {
    if (c == nullptr || a == nullptr || b == nullptr) return ZEL_E_MISSING;
    if (!AllSound({c, a, b})) return ZEL_E_SIZE;
    ElemType e;
    if (!PathElem(c, &e) || !DenseShapeOf(c, Shape::General, e) || !DenseShapeOf(a, Shape::General, e) ||
        !DenseShapeOf(b, Shape::General, e))
        return ZEL_E_TYPE;
    const char ta = ZelTransChar(tA), tb = ZelTransChar(tB);
    int k;
    if (ta == 'N') {
        if (a->rows != c->rows) return ZEL_E_SIZE;
        k = a->columns;
    } else {
        if (a->columns != c->rows) return ZEL_E_SIZE;
        k = a->rows;
    }
    const bool fits = tb == 'N' ? b->rows == k && b->columns == c->columns : b->rows == c->columns && b->columns == k;
    if (!fits) return ZEL_E_SIZE;
    return DispatchFloating(e, [&](auto z) {
        using T = decltype(z);
        kit::Gemm(ta, tb, c->rows, c->columns, k, Scalar<T>(alphaRe, alphaIm), Elems<T>(a), a->rows, Elems<T>(b),
                  b->rows, Scalar<T>(betaRe, betaIm), Elems<T>(c), c->rows);
    });
}

ZEL_API int32_t ZelCsrGemv(ZelVector* y, ZelMatrix* a, ZelVector* x, int32_t t) {
    if (a == nullptr || x == nullptr || y == nullptr) return ZEL_E_MISSING;
    if (!AllSound({a, y, x})) return ZEL_E_SIZE;
    ElemType e;
    if (!PathElem(a, &e) || !SparseOf(a, e) || !DenseOf(x, e) || !DenseOf(y, e)) return ZEL_E_TYPE;
    if (!MatrixSound(a, KindOf(a))) return ZEL_E_SIZE;
    if (a->rows != a->columns || a->columns != Length(x)) return ZEL_E_SIZE;
    if (a->rows != Length(y)) return ZEL_E_MEMORY;  // this export's own code for a short y
    const Csr s = CsrOf(a);
    return DispatchFloating(e, [&](auto z) {
        using T = decltype(z);
        kit::Csrgemv(ZelTransChar(t), a->rows, static_cast<const T*>(s.val), s.pntrb, s.indx, Elems<T>(x), Elems<T>(y));
    });
}

ZEL_API int32_t ZelCsrSymv(ZelVector* y, ZelMatrix* a, ZelVector* x) {
    if (a == nullptr || y == nullptr || x == nullptr) return ZEL_E_MISSING;
    if (!AllSound({a, y, x})) return ZEL_E_SIZE;
    ElemType e;
    if (!PathElem(a, &e) || !SparseOf(a, e) || !DenseOf(x, e) || !DenseOf(y, e)) return ZEL_E_TYPE;
    if (!MatrixSound(a, KindOf(a))) return ZEL_E_SIZE;
    if (a->rows != a->columns || a->columns != Length(x) || a->rows != Length(y)) return ZEL_E_SIZE;
    const Csr s = CsrOf(a);
    return DispatchFloating(e, [&](auto z) {
        using T = decltype(z);
        kit::Csrsymv('U', a->rows, static_cast<const T*>(s.val), s.pntrb, s.indx, Elems<T>(x), Elems<T>(y));
    });
}

ZEL_API int32_t ZelCsrmv(ZelVector* y, ZelMatrix* a, ZelVector* x, int32_t t, double alphaRe, double alphaIm,
                         double betaRe, double betaIm) {
    if (a == nullptr || y == nullptr || x == nullptr) return ZEL_E_MISSING;
    if (!AllSound({a, y, x})) return ZEL_E_SIZE;
    ElemType e;
    if (!PathElem(a, &e) || !SparseOf(a, e) || !DenseOf(x, e) || !DenseOf(y, e)) return ZEL_E_TYPE;
    if (!MatrixSound(a, KindOf(a))) return ZEL_E_SIZE;
    const char letter = ZelTransChar(t);
    if (int32_t rc = CheckMv(letter, a->rows, a->columns, x, y); rc != ZEL_OK) return rc;
    const Descriptor d = DescriptorOf(a, t);
    if (d.structured && a->rows != a->columns) return ZEL_E_SIZE;
    const Csr s = CsrOf(a);
    return DispatchFloating(e, [&](auto z) {
        using T = decltype(z);
        kit::Csrmv(letter, a->rows, a->columns, Scalar<T>(alphaRe, alphaIm), d.text, static_cast<const T*>(s.val),
                   s.indx, s.pntrb, s.pntre, Elems<T>(x), Scalar<T>(betaRe, betaIm), Elems<T>(y));
    });
}

ZEL_API int32_t ZelCsrmm(ZelMatrix* c, ZelMatrix* a, ZelMatrix* b, int32_t t, double alphaRe, double alphaIm,
                         double betaRe, double betaIm) {
    if (c == nullptr || a == nullptr || b == nullptr) return ZEL_E_MISSING;
    if (!AllSound({c, a, b})) return ZEL_E_SIZE;
    ElemType e;
    if (!PathElem(c, &e) || !SparseOf(a, e) || !DenseShapeOf(b, Shape::General, e) ||
        !DenseShapeOf(c, Shape::General, e))
        return ZEL_E_TYPE;
    if (!MatrixSound(a, KindOf(a))) return ZEL_E_SIZE;
    const char letter = ZelTransChar(t);
    const bool fits = letter == 'N' ? b->rows == a->columns && b->columns == c->columns && c->rows == a->rows
                                    : b->rows == a->rows && b->columns == c->columns && c->rows == a->columns;
    if (!fits) return ZEL_E_SIZE;
    const Descriptor d = DescriptorOf(a, t);
    if (d.structured && a->rows != a->columns) return ZEL_E_SIZE;
    const Csr s = CsrOf(a);
    return DispatchFloating(e, [&](auto z) {
        using T = decltype(z);
        kit::Csrmm(letter, a->rows, c->columns, a->columns, Scalar<T>(alphaRe, alphaIm), d.text,
                   static_cast<const T*>(s.val), s.indx, s.pntrb, s.pntre, Elems<T>(b), b->rows,
                   Scalar<T>(betaRe, betaIm), Elems<T>(c), c->rows);
    });
}

}  // extern "C"
