// Least squares over LAPACK's drivers on the objects' own arrays: ZelGeLs
// (QR or LQ), ZelGeLsd, ZelGeLss and ZelGeLsy (minimum norm through the SVD
// or a complete orthogonal factorisation) and ZelGeLse (equality
// constraints). A null work vector turns each export into a size query.
#include <algorithm>
#include <type_traits>

#include "kit/dense/dense.hpp"
#include "linalg/common.hpp"
#include "linalg/driver_args.hpp"
#include "zel/zel_linalg_lsq.h"

namespace zel {
namespace {

template <class T>
inline constexpr bool kReal = std::is_same_v<T, double>;

// The right-hand sides: a dense general matrix gives one per column, a dense
// vector one of its length; both must hold A's element type (-8 otherwise).
struct Rhs {
    void* data = nullptr;
    int32_t rows = 0;
    int32_t nrhs = 0;
};

template <class T>
int32_t ReadRhs(void* B, Rhs& rhs) {
    const ObjectKind k = KindOf(B);
    if (k.elem != kElemOf<T> || !k.dense()) return ZEL_E_INVALID;
    if (k.matrix) {
        if (k.shape != Shape::General) return ZEL_E_INVALID;
        auto* m = static_cast<ZelMatrix*>(B);
        rhs = {m->data, m->rows, m->columns};
    } else if (k.vector) {
        auto* v = static_cast<ZelVector*>(B);
        rhs = {v->data, v->size, 1};
    } else {
        return ZEL_E_INVALID;
    }
    return rhs.data != nullptr && rhs.rows > 0 ? ZEL_OK : ZEL_E_INVALID;
}

template <class T>
int32_t Gels(char trans, ZelMatrix* A, void* B, ZelVector* work) {
    Rhs rhs;
    if (int32_t s = ReadRhs<T>(B, rhs)) return s;
    const kit_int m = A->rows, n = A->columns;
    if (rhs.rows != (trans == 'N' ? m : n)) return ZEL_E_INVALID;
    QueryScratch scratch;
    WorkArg<T> w;
    if (int32_t s = ReadWork<T>(work, scratch, w)) return s;
    auto* a = static_cast<T*>(A->data);
    auto* b = static_cast<T*>(rhs.data);
    // A real matrix's conjugate transpose is its transpose.
    const char letter = kReal<T> && trans == 'C' ? 'T' : trans;
    const kit_int info = kit::Gels(letter, m, n, rhs.nrhs, a, m, b, rhs.rows, w.data, w.lwork);
    return Finish(info, w, ZEL_OK, false);
}

// The three minimum-norm drivers share their checks: B holds max(m, n) rows.
enum class MinNorm { Svd, SvdDivide, Orthogonal };

template <class T>
int32_t MinNormSolve(MinNorm driver, ZelMatrix* A, void* B, void* S, ZelVector* jpvt, ZelVector* work, ZelVector* rwork,
                     ZelVector* iwork, double rcond) {
    Rhs rhs;
    if (int32_t s = ReadRhs<T>(B, rhs)) return s;
    const kit_int m = A->rows, n = A->columns, k = std::min(m, n);
    if (rhs.rows < std::max(m, n)) return ZEL_E_INVALID;
    QueryScratch scratch;
    WorkArg<T> w;
    if (int32_t s = ReadWork<T>(work, scratch, w)) return s;
    auto* a = static_cast<T*>(A->data);
    auto* b = static_cast<T*>(rhs.data);

    // The divide-and-conquer driver's integer and real workspace depend on
    // its blocking; a query of our own tells how much a solve will use.
    int64_t lrwork = driver == MinNorm::Svd ? 5 * int64_t{k} : 2 * int64_t{n}, liwork = 1;
    if (driver == MinNorm::SvdDivide && !w.query) {
        QueryScratch probe;
        double s_probe[2] = {};
        kit_int rank = 0;
        kit::Gelsd(m, n, rhs.nrhs, a, m, b, rhs.rows, s_probe, rcond, &rank, probe.work<T>(), -1, probe.real,
                   probe.ints);
        lrwork = std::max<int64_t>(1, static_cast<int64_t>(probe.real[0]));
        liwork = std::max<int64_t>(1, probe.ints[0]);
    }

    int32_t status = ZEL_OK;
    // S holds doubles on both paths: complex elements would read back as pairs.
    if (!w.query && driver != MinNorm::Orthogonal && S != nullptr && KindOf(S).elem != ElemType::Double)
        status = ZEL_E_INVALID;
    double* s = driver == MinNorm::Orthogonal ? nullptr : AuxArray<double>(S, k, w.query, scratch, status, true);
    kit_int* piv = driver == MinNorm::Orthogonal ? AuxArray<kit_int>(jpvt, n, w.query, scratch, status) : nullptr;
    kit_int* iw = driver == MinNorm::SvdDivide ? AuxArray<kit_int>(iwork, liwork, w.query, scratch, status) : nullptr;
    double* rw = kReal<T> ? nullptr : AuxArray<double>(rwork, lrwork, w.query, scratch, status);
    if (status != ZEL_OK) return status;

    kit_int info = 0, rank = 0;
    switch (driver) {
        case MinNorm::Svd:
            info = kit::Gelss(m, n, rhs.nrhs, a, m, b, rhs.rows, s, rcond, &rank, w.data, w.lwork, rw);
            break;
        case MinNorm::SvdDivide:
            info = kit::Gelsd(m, n, rhs.nrhs, a, m, b, rhs.rows, s, rcond, &rank, w.data, w.lwork, rw, iw);
            break;
        case MinNorm::Orthogonal:
            info = kit::Gelsy(m, n, rhs.nrhs, a, m, b, rhs.rows, piv, rcond, &rank, w.data, w.lwork, rw);
            break;
    }
    return Finish(info, w, rank, true);
}

// c, d and x: dense objects of A's element type (-8 otherwise); their
// lengths are checked by the caller (-4).
template <class T>
bool IsDenseOf(const void* obj) {
    const ObjectKind k = KindOf(obj);
    return DenseBytes(obj) >= 0 && k.elem == kElemOf<T>;
}

template <class T>
int32_t Gglse(ZelMatrix* A, ZelMatrix* B, ZelVector* c, ZelVector* d, ZelVector* x, ZelVector* work) {
    const kit_int m = A->rows, n = A->columns;
    if (!IsDenseGeneral(B, kElemOf<T>) || B->columns != n) return ZEL_E_INVALID;
    const kit_int p = B->rows;
    if (!IsDenseOf<T>(c) || !IsDenseOf<T>(d) || !IsDenseOf<T>(x)) return ZEL_E_INVALID;
    if (c->size < m || d->size < p || x->size < n || p > n || n > int64_t{m} + p) return ZEL_E_SIZE;
    QueryScratch scratch;
    WorkArg<T> w;
    if (int32_t s = ReadWork<T>(work, scratch, w)) return s;
    auto* a = static_cast<T*>(A->data);
    auto* b = static_cast<T*>(B->data);
    auto* cv = static_cast<T*>(c->data);
    auto* dv = static_cast<T*>(d->data);
    auto* xv = static_cast<T*>(x->data);
    const kit_int info = kit::Gglse(m, n, p, a, m, b, p, cv, dv, xv, w.data, w.lwork);
    return Finish(info, w, ZEL_OK, false);
}

int32_t MinNormExport(MinNorm driver, ZelMatrix* A, void* B, void* S, ZelVector* jpvt, ZelVector* work,
                      ZelVector* rwork, ZelVector* iwork, double rcond) {
    if (A == nullptr || B == nullptr) return ZEL_E_MISSING;
    if (!AllSound({A, B, S, jpvt, work, rwork, iwork})) return ZEL_E_INVALID;
    return DispatchDenseGeneral(
        A, [&]<class T>(T) { return MinNormSolve<T>(driver, A, B, S, jpvt, work, rwork, iwork, rcond); });
}

}  // namespace
}  // namespace zel

using namespace zel;

extern "C" {

ZEL_API int32_t ZelGeLs(int32_t t, ZelMatrix* A, void* B, ZelVector* work) {
    if (A == nullptr || B == nullptr) return ZEL_E_MISSING;
    if (!AllSound({A, B, work})) return ZEL_E_INVALID;
    const char trans = ZelTransChar(t);
    return DispatchDenseGeneral(A, [&]<class T>(T) { return Gels<T>(trans, A, B, work); });
}

ZEL_API int32_t ZelGeLsd(ZelMatrix* A, void* B, void* S, ZelVector* work, ZelVector* rwork, ZelVector* iwork,
                         double rcond) {
    return MinNormExport(MinNorm::SvdDivide, A, B, S, nullptr, work, rwork, iwork, rcond);
}

ZEL_API int32_t ZelGeLss(ZelMatrix* A, void* B, void* S, ZelVector* work, ZelVector* rwork, double rcond) {
    return MinNormExport(MinNorm::Svd, A, B, S, nullptr, work, rwork, nullptr, rcond);
}

ZEL_API int32_t ZelGeLsy(ZelMatrix* A, void* B, ZelVector* jpvt, ZelVector* work, ZelVector* rwork, double rcond) {
    return MinNormExport(MinNorm::Orthogonal, A, B, nullptr, jpvt, work, rwork, nullptr, rcond);
}

ZEL_API int32_t ZelGeLse(ZelMatrix* A, ZelMatrix* B, ZelVector* c, ZelVector* d, ZelVector* x, ZelVector* work) {
    if (A == nullptr || B == nullptr || c == nullptr || d == nullptr || x == nullptr) return ZEL_E_MISSING;
    if (!AllSound({A, B, c, d, x, work})) return ZEL_E_INVALID;
    return DispatchDenseGeneral(A, [&]<class T>(T) { return Gglse<T>(A, B, c, d, x, work); });
}

}  // extern "C"
