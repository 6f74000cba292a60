// Singular value decomposition A = U S VT of a dense general matrix:
// ZelGeSvd (QR iteration) and ZelGeSvd2 (divide and conquer). On the complex
// path the drivers write real values, which are expanded in place so that S
// reads as complex values (sigma, 0).
#include <algorithm>
#include <type_traits>

#include "kit/dense/dense.hpp"
#include "linalg/driver_args.hpp"
#include "linalg/eigen.hpp"
#include "zel/zel_linalg_lsq.h"

namespace zel {
namespace {

// A singular-vector matrix: dense general of A's element type with `order`
// rows and at least `order` columns.
template <class T>
bool FitsSquare(const ZelMatrix* M, int32_t order) {
    return IsDenseGeneral(M, kElemOf<T>) && M->rows == order && M->columns >= order;
}

template <class T>
int32_t Svd(bool divide, ZelMatrix* A, ZelMatrix* U, void* S, ZelMatrix* VT, ZelVector* work, ZelVector* rwork,
            ZelVector* iwork) {
    constexpr bool real = std::is_same_v<T, double>;
    const kit_int m = A->rows, n = A->columns, k = std::min(m, n);
    if (U != nullptr && !FitsSquare<T>(U, m)) return ZEL_E_INVALID;
    if (VT != nullptr && !FitsSquare<T>(VT, n)) return ZEL_E_INVALID;
    // S receives k values of A's element type once expanded: A's type, or
    // doubles with room for the same bytes.
    if (!ValuesFit<T>(S) || OfferedBytes(S) < int64_t{k} * static_cast<int64_t>(sizeof(T))) return ZEL_E_INVALID;

    QueryScratch scratch;
    WorkArg<T> w;
    if (int32_t s = ReadWork<T>(work, scratch, w)) return s;
    const bool query = w.query;

    const bool vectors = U != nullptr || VT != nullptr;
    const int64_t mx = std::max(m, n), mn = k;
    const int64_t lrwork = divide && vectors ? mn * std::max(5 * mn + 5, 2 * mx + 2 * mn + 1) : 5 * mn;
    int32_t status = ZEL_OK;
    double* rw = real ? nullptr : AuxArray<double>(rwork, lrwork, query, scratch, status);
    kit_int* iw = divide ? AuxArray<kit_int>(iwork, 8 * mn, query, scratch, status) : nullptr;
    if (status != ZEL_OK) return status;

    auto* a = static_cast<T*>(A->data);
    auto* s = static_cast<double*>(static_cast<ZelArray*>(S)->data);
    T* u = U != nullptr ? static_cast<T*>(U->data) : nullptr;
    T* vt = VT != nullptr ? static_cast<T*>(VT->data) : nullptr;
    const char jobu = U != nullptr ? 'A' : 'N', jobvt = VT != nullptr ? 'A' : 'N';
    kit_int info = 0;
    if (divide) info = kit::Gesdd(jobu, m, n, a, m, s, u, m, vt, n, w.data, w.lwork, rw, iw);
    else info = kit::Gesvd(jobu, jobvt, m, n, a, m, s, u, m, vt, n, w.data, w.lwork, rw);
    // A rejected argument leaves S as the caller filled it.
    if (!real && !query && info >= 0) ZelRealToComplexInPlace(s, k);
    return Finish(info, w, ZEL_OK, false);
}

}  // namespace
}  // namespace zel

using namespace zel;

extern "C" {

ZEL_API int32_t ZelGeSvd(ZelMatrix* A, ZelMatrix* U, void* S, ZelMatrix* VT, ZelVector* work, ZelVector* rwork) {
    if (A == nullptr || S == nullptr) return ZEL_E_MISSING;
    if (!AllSound({A, U, S, VT, work, rwork})) return ZEL_E_INVALID;
    return DispatchDenseGeneral(A, [&]<class T>(T) { return Svd<T>(false, A, U, S, VT, work, rwork, nullptr); });
}

ZEL_API int32_t ZelGeSvd2(ZelMatrix* A, ZelMatrix* U, void* S, ZelMatrix* VT, ZelVector* work, ZelVector* rwork,
                          ZelVector* iwork) {
    if (A == nullptr || S == nullptr) return ZEL_E_MISSING;
    if (!AllSound({A, U, S, VT, work, rwork, iwork})) return ZEL_E_INVALID;
    // One job letter covers both: U and VT come together or not at all.
    if ((U == nullptr) != (VT == nullptr)) return ZEL_E_INVALID;
    return DispatchDenseGeneral(A, [&]<class T>(T) { return Svd<T>(true, A, U, S, VT, work, rwork, iwork); });
}

}  // extern "C"
