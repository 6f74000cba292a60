// Symmetric and Hermitian eigenproblems through LAPACK's expert drivers:
// dense (?syevx/?heevx), packed (?spevx/?hpevx) and band (?sbevx/?hbevx),
// each with its generalized form A z = lambda B z. The upper triangle is read
// in every layout. The info vector's data is the drivers' integer workspace
// (5n) before its first five elements report the outcome.
#include "linalg/eigen.hpp"

#include <algorithm>
#include <type_traits>

#include "kit/dense/dense.hpp"
#include "linalg/driver_args.hpp"
#include "zel/zel_linalg_lsq.h"

namespace zel {

void ZelRealToComplexInPlace(double* data, int32_t count) {
    if (data == nullptr) return;
    for (int64_t i = int64_t{count} - 1; i >= 0; --i) {
        const double v = data[i];
        data[2 * i] = v;
        data[2 * i + 1] = +0.0;
    }
}

namespace {

enum class Layout { Dense, Packed, Band };

// The layouts a driver reads: dense general for both element types, packed
// symmetric (double) or Hermitian (complex), and plain band storage.
bool ReadLayout(const ObjectKind& k, Layout& layout) {
    if (!k.matrix || !k.dense() || !HasDriver(k) || k.extended) return false;
    const Shape packed = k.elem == ElemType::Double ? Shape::Symmetric : Shape::Hermitian;
    if (k.shape == Shape::General) layout = Layout::Dense;
    else if (k.shape == packed) layout = Layout::Packed;
    else if (k.shape == Shape::Band) layout = Layout::Band;
    else return false;
    return true;
}

// The arguments every driver shares, fixed before the dispatch.
struct EigenJob {
    char jobz = 'N', range = 'A', uplo = 'U';
    kit_int itype = 1, n = 0, il = 1, iu = 0, m = 0, info = 0;
    double vl = -1.0, vu = 1.0, abstol = 0.0;
};

// Work and real work lengths that the packed and band drivers need (they
// take no LWORK); the dense drivers report theirs.
template <class T>
int64_t FixedWorkLength(Layout layout, int64_t n) {
    if constexpr (std::is_same_v<T, double>) return layout == Layout::Packed ? 8 * n : 7 * n;
    else return layout == Layout::Packed ? 2 * n : n;
}

// The arrays handed to a driver; scratch stands in for what is missing.
template <class T>
struct EigenArrays {
    T* a = nullptr;
    T* b = nullptr;
    kit_int lda = 1, ldb = 1, ka = 0, kb = 0;
    T* q = nullptr;
    double* w = nullptr;
    T* z = nullptr;
    T* work = nullptr;
    kit_int lwork = -1;
    double* rwork = nullptr;
    kit_int* iwork = nullptr;
    kit_int* ifail = nullptr;
};

template <class T>
void CallDriver(Layout layout, bool general, EigenJob& j, EigenArrays<T>& x) {
    const kit_int n = j.n;
    if constexpr (std::is_same_v<T, double>) {
        switch (layout) {
            case Layout::Dense:
                if (general)
                    j.info = kit::Sygvx(j.itype, j.jobz, j.range, j.uplo, n, x.a, n, x.b, n, j.vl, j.vu, j.il, j.iu,
                                        j.abstol, &j.m, x.w, x.z, n, x.work, x.lwork, x.iwork, x.ifail);
                else
                    j.info = kit::Syevx(j.jobz, j.range, j.uplo, n, x.a, n, j.vl, j.vu, j.il, j.iu, j.abstol, &j.m, x.w,
                                        x.z, n, x.work, x.lwork, x.iwork, x.ifail);
                break;
            case Layout::Packed:
                if (general)
                    j.info = kit::Spgvx(j.itype, j.jobz, j.range, j.uplo, n, x.a, x.b, j.vl, j.vu, j.il, j.iu, j.abstol,
                                        &j.m, x.w, x.z, n, x.work, x.iwork, x.ifail);
                else
                    j.info = kit::Spevx(j.jobz, j.range, j.uplo, n, x.a, j.vl, j.vu, j.il, j.iu, j.abstol, &j.m, x.w,
                                        x.z, n, x.work, x.iwork, x.ifail);
                break;
            case Layout::Band:
                if (general)
                    j.info = kit::Sbgvx(j.jobz, j.range, j.uplo, n, x.ka, x.kb, x.a, x.lda, x.b, x.ldb, x.q, n, j.vl,
                                        j.vu, j.il, j.iu, j.abstol, &j.m, x.w, x.z, n, x.work, x.iwork, x.ifail);
                else
                    j.info = kit::Sbevx(j.jobz, j.range, j.uplo, n, x.ka, x.a, x.lda, x.q, n, j.vl, j.vu, j.il, j.iu,
                                        j.abstol, &j.m, x.w, x.z, n, x.work, x.iwork, x.ifail);
                break;
        }
    } else {
        switch (layout) {
            case Layout::Dense:
                if (general)
                    j.info = kit::Hegvx(j.itype, j.jobz, j.range, j.uplo, n, x.a, n, x.b, n, j.vl, j.vu, j.il, j.iu,
                                        j.abstol, &j.m, x.w, x.z, n, x.work, x.lwork, x.rwork, x.iwork, x.ifail);
                else
                    j.info = kit::Heevx(j.jobz, j.range, j.uplo, n, x.a, n, j.vl, j.vu, j.il, j.iu, j.abstol, &j.m, x.w,
                                        x.z, n, x.work, x.lwork, x.rwork, x.iwork, x.ifail);
                break;
            case Layout::Packed:
                if (general)
                    j.info = kit::Hpgvx(j.itype, j.jobz, j.range, j.uplo, n, x.a, x.b, j.vl, j.vu, j.il, j.iu, j.abstol,
                                        &j.m, x.w, x.z, n, x.work, x.rwork, x.iwork, x.ifail);
                else
                    j.info = kit::Hpevx(j.jobz, j.range, j.uplo, n, x.a, j.vl, j.vu, j.il, j.iu, j.abstol, &j.m, x.w,
                                        x.z, n, x.work, x.rwork, x.iwork, x.ifail);
                break;
            case Layout::Band:
                if (general)
                    j.info =
                        kit::Hbgvx(j.jobz, j.range, j.uplo, n, x.ka, x.kb, x.a, x.lda, x.b, x.ldb, x.q, n, j.vl, j.vu,
                                   j.il, j.iu, j.abstol, &j.m, x.w, x.z, n, x.work, x.rwork, x.iwork, x.ifail);
                else
                    j.info = kit::Hbevx(j.jobz, j.range, j.uplo, n, x.ka, x.a, x.lda, x.q, n, j.vl, j.vu, j.il, j.iu,
                                        j.abstol, &j.m, x.w, x.z, n, x.work, x.rwork, x.iwork, x.ifail);
                break;
        }
    }
}

// A matrix in A's layout (B, or A itself): -6 for another kind or element
// type, -4 when it holds fewer than n columns of n rows.
int32_t CheckOperand(const ZelMatrix* M, const ObjectKind& a_kind, Layout layout, int32_t n) {
    const ObjectKind k = KindOf(M);
    Layout l = Layout::Dense;
    if (!ReadLayout(k, l) || l != layout || k.elem != a_kind.elem || M->data == nullptr) return ZEL_E_TYPE;
    if (M->rows != n || M->columns < n) return ZEL_E_SIZE;
    return ZEL_OK;
}

template <class T>
int32_t EigenSolve(Layout layout, EigenJob& j, ZelMatrix* A, ZelMatrix* B, ZelVector* W, ZelMatrix* Z, ZelVector* ifail,
                   ZelVector* work, ZelVector* rwork, ZelVector* info, ZelMatrix* Q) {
    constexpr bool real = std::is_same_v<T, double>;
    const int64_t n = j.n;
    const bool query = work == nullptr;
    const bool vectors = Z != nullptr;
    QueryScratch scratch;
    T zscratch{};
    EigenArrays<T> x;
    x.a = static_cast<T*>(A->data);
    x.w = static_cast<double*>(W->data);
    x.iwork = static_cast<kit_int*>(info->data);
    x.z = vectors ? static_cast<T*>(Z->data) : &zscratch;
    x.work = scratch.work<T>();
    x.rwork = scratch.get<double>();
    if (layout == Layout::Band) {
        x.ka = A->u.band.ku;
        x.lda = A->u.band.ku + A->u.band.kl + 1;
    }
    if (B != nullptr) {
        x.b = static_cast<T*>(B->data);
        if (layout == Layout::Band) {
            x.kb = B->u.band.ku;
            x.ldb = B->u.band.ku + B->u.band.kl + 1;
        }
    }
    if (vectors && !IsDenseGeneral(Z, kElemOf<T>)) return ZEL_E_TYPE;
    if (Q != nullptr && layout == Layout::Band) {
        if (!IsDenseGeneral(Q, kElemOf<T>)) return ZEL_E_TYPE;
        x.q = static_cast<T*>(Q->data);
    }

    // Without a work vector only the dense drivers run, as a size query, and
    // they write nothing but WORK(1).
    if (!query) {
        if (vectors && (ifail == nullptr || (layout == Layout::Band && Q == nullptr))) return ZEL_E_MISSING;
        if (!real && rwork == nullptr) return ZEL_E_MISSING;
        // Each array must hold the element type the driver writes into it.
        const bool typed = ValuesFit<T>(W) && TypeFits<double>(work) && (real || TypeFits<double>(rwork)) &&
                           (!vectors || TypeFits<kit_int>(ifail));
        if (!typed) return ZEL_E_TYPE;
        const int64_t zcols = j.range == 'I' ? std::clamp<int64_t>(int64_t{j.iu} - j.il + 1, 1, n) : n;
        // Z and Q are written with leading dimension n: they need n rows, or
        // the host would read every vector scrambled.
        const bool fits = Holds<T>(W, n) && Holds<kit_int>(info, 5 * n) &&
                          (!vectors || (Z->rows == n && Holds<T>(Z, n * zcols))) &&
                          (!vectors || Holds<kit_int>(ifail, n)) &&
                          (!vectors || layout != Layout::Band || (Q->rows == n && Holds<T>(Q, n * n))) &&
                          (real || Holds<double>(rwork, 7 * n)) &&
                          Holds<T>(work, layout == Layout::Dense ? 1 : FixedWorkLength<T>(layout, n));
        if (!fits) return ZEL_E_SIZE;
        x.work = static_cast<T*>(work->data);
        x.lwork = WorkLength<T>(work);
        if (vectors) x.ifail = static_cast<kit_int*>(ifail->data);
        // The real work length is reported in RWORK(1): the caller's when it has room.
        if (Holds<double>(rwork, 1) && TypeFits<double>(rwork)) x.rwork = static_cast<double*>(rwork->data);
    }

    if (layout == Layout::Dense || !query) CallDriver<T>(layout, B != nullptr, j, x);
    if (layout != Layout::Dense) x.work[0] = FromReal<T>(static_cast<double>(FixedWorkLength<T>(layout, n) + 1));
    x.rwork[0] = real ? 0.0 : static_cast<double>(7 * n + 1);

    // Values 1..n of info name eigenvectors that did not converge: the
    // eigenvalues are valid and are expanded all the same. Above n the
    // factorisation of B failed before any value was written.
    if (!real && !query && j.info >= 0 && j.info <= n) ZelRealToComplexInPlace(x.w, j.n);

    kit_int* out = static_cast<kit_int*>(info->data);
    out[0] = j.info;
    out[1] = j.m;
    out[2] = TruncateLength(RealPart(x.work[0]));
    out[3] = TruncateLength(x.rwork[0]);
    out[4] = static_cast<kit_int>(5 * n + 1);
    return j.info;
}

}  // namespace
}  // namespace zel

using namespace zel;

extern "C" {

ZEL_API int32_t ZelEgvSolve(ZelMatrix* A, ZelMatrix* B, ZelVector* W, ZelMatrix* Z, ZelVector* ifail, double vl,
                            double vu, int32_t il, int32_t iu, double abstol, ZelVector* work, ZelVector* rwork,
                            ZelVector* info, ZelMatrix* Q) {
    if (A == nullptr || W == nullptr || info == nullptr) return ZEL_E_MISSING;
    if (!AllSound({A, B, W, Z, ifail, work, rwork, info, Q})) return ZEL_E_SIZE;
    // Five outcome values are written in every case, as 32-bit integers.
    if (!TypeFits<kit_int>(info)) return ZEL_E_TYPE;
    if (!Holds<kit_int>(info, 5)) return ZEL_E_SIZE;

    EigenJob j;
    // A vector's record ends before the rows field; its kind is refused below.
    j.n = KindOf(A).matrix ? A->rows : 0;
    j.abstol = abstol;
    j.jobz = Z != nullptr ? 'V' : 'N';
    if (vu > vl) {
        j.range = 'V';
        j.vl = vl;
        j.vu = vu;
    }
    if (iu >= il) {
        j.range = 'I';
        j.il = il;
        j.iu = iu;
    } else {
        j.iu = j.n;
    }
    if (work == nullptr) static_cast<kit_int*>(info->data)[0] = 0;

    const ObjectKind kind = KindOf(A);
    Layout layout = Layout::Dense;
    if (!ReadLayout(kind, layout)) return ZEL_E_TYPE;
    if (int32_t s = CheckOperand(A, kind, layout, j.n)) return s;
    if (B != nullptr)
        if (int32_t s = CheckOperand(B, kind, layout, j.n)) return s;
    if (kind.elem == ElemType::Double) return EigenSolve<double>(layout, j, A, B, W, Z, ifail, work, rwork, info, Q);
    return EigenSolve<ZelComplex>(layout, j, A, B, W, Z, ifail, work, rwork, info, Q);
}

}  // extern "C"
