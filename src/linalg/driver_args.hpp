// Argument checks shared by the least-squares, SVD and eigenvalue exports.
// The drivers trust every array length they are given, so each array that
// reaches them is measured here in bytes against what the driver will write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "objects/access.hpp"
#include "objects/kind.hpp"
#include "zel/zel_base.h"

namespace zel {

template <class T>
inline constexpr ElemType kElemOf = std::is_same_v<T, double> ? ElemType::Double : ElemType::Complex;

// Real part of a workspace element: where the drivers report lengths.
inline double RealPart(double x) { return x; }
inline double RealPart(const ZelComplex& z) { return z.re; }
template <class T>
inline T FromReal(double x) {
    if constexpr (std::is_same_v<T, double>) return x;
    else return ZelComplex{x, 0.0};
}

// Bytes of element data a dense vector or matrix holds; -1 for anything else.
inline int64_t DenseBytes(const void* obj) {
    if (obj == nullptr) return -1;
    const ObjectKind k = KindOf(obj);
    const auto* a = static_cast<const ZelArray*>(obj);
    if (!k.dense() || !(k.vector || k.matrix) || a->data == nullptr || a->size < 0) return -1;
    return int64_t{a->size} * static_cast<int64_t>(k.width());
}

// True when obj is dense and holds at least count elements of type E.
template <class E>
inline bool Holds(const void* obj, int64_t count) {
    return DenseBytes(obj) >= count * static_cast<int64_t>(sizeof(E));
}

// True when obj's elements are of the kind a driver writes as E: 32-bit
// integers for integer arrays; doubles or complex values (pairs of doubles,
// measured in bytes) for real and workspace arrays. Anything else would hand
// the host raw bits of another type.
template <class E>
inline bool TypeFits(const void* obj) {
    const ElemType e = KindOf(obj).elem;
    if constexpr (std::is_integral_v<E>) return e == ElemType::Int32;
    else return e != ElemType::Int32;
}

// Values the host reads back in A's element type (singular values,
// eigenvalues): A's element type, or doubles that hold the same bytes.
template <class T>
inline bool ValuesFit(const void* obj) {
    const ElemType e = KindOf(obj).elem;
    return e == ElemType::Double || e == kElemOf<T>;
}

// A dense general matrix of element type `elem` (the layout of A, U, VT, Z).
inline bool IsDenseGeneral(const void* obj, ElemType elem) {
    if (obj == nullptr) return false;
    const ObjectKind k = KindOf(obj);
    return k.matrix && k.dense() && k.shape == Shape::General && k.elem == elem;
}

// Element type of A's drivers: double or complex; integers have no driver.
inline bool HasDriver(const ObjectKind& k) { return k.elem == ElemType::Double || k.elem == ElemType::Complex; }

// A work vector's length in driver elements of type T, capped to the 32-bit range.
template <class T>
inline int32_t WorkLength(const void* work) {
    const int64_t n = DenseBytes(work) / static_cast<int64_t>(sizeof(T));
    return static_cast<int32_t>(n > kMaxCount ? kMaxCount : n < 0 ? 0 : n);
}

// A driver's optimal work length, truncated toward zero into 32 bits.
inline int32_t TruncateLength(double v) {
    if (!(v > 0)) return 0;
    return v >= static_cast<double>(kMaxCount) ? static_cast<int32_t>(kMaxCount) : static_cast<int32_t>(v);
}

// Bytes that S offers: a vector its length, a matrix min(rows, columns)
// elements; -1 when it is not dense.
inline int64_t OfferedBytes(const void* obj) {
    const int64_t bytes = DenseBytes(obj);
    if (bytes < 0 || KindOf(obj).vector) return bytes;
    const auto* m = static_cast<const ZelMatrix*>(obj);
    return int64_t{std::min(m->rows, m->columns)} * static_cast<int64_t>(KindOf(obj).width());
}

// Checks that A is a dense general double or complex matrix (-8 otherwise)
// and calls f with a value of its element type, choosing the drivers once.
template <class F>
int32_t DispatchDenseGeneral(const ZelMatrix* A, F&& f) {
    const ObjectKind k = KindOf(A);
    if (!k.matrix || !k.dense() || k.shape != Shape::General || !HasDriver(k) || A->data == nullptr)
        return ZEL_E_INVALID;
    return k.elem == ElemType::Double ? f(double{}) : f(ZelComplex{});
}

// Scratch space for size queries: drivers write the first element of their
// work arrays even then, so missing arrays get these in their place. Each
// array has a place of its own, so what one query writes stays readable.
struct QueryScratch {
    double work_real[2] = {};
    ZelComplex work_complex[2] = {};
    double real[2] = {};
    int32_t ints[2] = {};
    // WORK of the drivers of element type T.
    template <class T>
    T* work() {
        if constexpr (std::is_same_v<T, double>) return work_real;
        else return work_complex;
    }
    // An auxiliary array of doubles or integers.
    template <class E>
    E* get() {
        if constexpr (std::is_same_v<E, double>) return real;
        else return ints;
    }
};

// An auxiliary array (rwork, iwork, jpvt, S) handed to a driver. A size query
// takes the caller's array when it can hold the one element a query writes,
// else the scratch; a solve needs the caller's array with `need` elements:
// -2 when it is missing, -8 when it is short, of another layout or of another
// element type. The first failure of a series of calls is kept in status.
// `offered` measures the array as S is measured (OfferedBytes).
template <class E>
inline E* AuxArray(void* obj, int64_t need, bool query, QueryScratch& scratch, int32_t& status, bool offered = false) {
    const int64_t bytes = offered ? OfferedBytes(obj) : DenseBytes(obj);
    const int64_t width = static_cast<int64_t>(sizeof(E));
    const bool fits = obj != nullptr && TypeFits<E>(obj);
    if (query) return fits && bytes >= width ? static_cast<E*>(static_cast<ZelArray*>(obj)->data) : scratch.get<E>();
    if (obj == nullptr) {
        if (status == ZEL_OK) status = ZEL_E_MISSING;
        return nullptr;
    }
    if (!fits || bytes < need * width) {
        if (status == ZEL_OK) status = ZEL_E_INVALID;
        return nullptr;
    }
    return static_cast<E*>(static_cast<ZelArray*>(obj)->data);
}

// WORK and LWORK: the caller's vector measured in driver elements, or a
// scratch element and -1 for a size query.
template <class T>
struct WorkArg {
    T* data = nullptr;
    int32_t lwork = -1;
    bool query = true;
};

template <class T>
int32_t ReadWork(ZelVector* work, QueryScratch& scratch, WorkArg<T>& w) {
    if (work == nullptr) {
        w = {scratch.work<T>(), -1, true};
        return ZEL_OK;
    }
    // Drivers write WORK(1) before they check LWORK: one element at least.
    if (!Holds<T>(work, 1) || !TypeFits<double>(work)) return ZEL_E_INVALID;
    w = {static_cast<T*>(work->data), WorkLength<T>(work), false};
    return ZEL_OK;
}

// The export's result: the optimal work length of a query, else `value`;
// a non-zero info as it is, or negated when positive for the rank drivers.
template <class T>
int32_t Finish(int32_t info, const WorkArg<T>& w, int32_t value, bool negate_positive) {
    if (info > 0 && negate_positive) return -info;
    if (info != 0) return info;
    return w.query ? TruncateLength(RealPart(w.data[0])) : value;
}

}  // namespace zel
