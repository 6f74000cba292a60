// Vector-vector operations over dense and sparse storage: element-wise sum,
// difference and product into a dense z, comparison within a tolerance, the
// inner product, and conversion between the two storages.
//
// Dense pairs go to the kit's vector math; every path with a sparse operand
// copies, scatters or merges stored entries here. z may be one of the dense
// operands: each path reads an element before writing its place in z.
#include <cstring>

#include "frame/frame.hpp"
#include "kit/vector_math/vector_math.hpp"
#include "objects/elem_ops.hpp"
#include "zel/zel_objects.h"

namespace zel {
namespace {

// Picks the kit routine in DenseDense and the merge rule in Elementwise; Mul is the only operation
// whose sparse paths write zeros where an index is missing from either operand.
enum class VecOp { Add, Sub, Mul };

// The conj flag reaches only the complex Mul branch, because conjugating a real value changes
// nothing; with conj, x and y are passed to the kit in swapped order.
template <class T>
void DenseDense(VecOp op, bool conj, int64_t n, const T* x, const T* y, T* z) {
    if constexpr (std::is_same_v<T, double>) {
        if (op == VecOp::Add) kit::VdAdd(n, x, y, z);
        else if (op == VecOp::Sub) kit::VdSub(n, x, y, z);
        else kit::VdMul(n, x, y, z);
    } else {
        if (op == VecOp::Add) kit::VzAdd(n, x, y, z);
        else if (op == VecOp::Sub) kit::VzSub(n, x, y, z);
        else if (conj) kit::VzMulByConj(n, y, x, z);
        else kit::VzMul(n, x, y, z);
    }
}

template <class T>
T Negated(T v) {
    if constexpr (std::is_same_v<T, double>) return -v;
    else return {-v.re, -v.im};
}

// z[i] = op(x[i]) * y[i] where `sparse` stores i, else 0; `dense` may be z.
template <class T>
void SparseDenseProduct(const VectorView<T>& sparse, const T* dense, bool sparse_is_x, bool conj, int32_t L, T* z) {
    // k walks the stored entries while i walks every place from 1 to L. This needs the sparse
    // indices to be 1-based and strictly increasing: an index out of order is never matched and
    // its place stays 0.
    int32_t k = 0;
    for (int32_t i = 1; i <= L; ++i) {
        if (k < sparse.count && sparse.indices[k] == i) {
            const T s = sparse.data[k++];
            // The dense value is read before z[i - 1] is written, since dense may be z itself.
            const T d = dense[i - 1];
            // Only the x operand is conjugated, whichever side is sparse. Example: x dense {2, 3},
            // y sparse storing index 2 as 4 gives z = {0, 12}.
            z[i - 1] = sparse_is_x ? Mul(ConjIf(conj, s), d) : Mul(ConjIf(conj, d), s);
        } else {
            z[i - 1] = T{};
        }
    }
}

template <class T>
void Elementwise(VecOp op, bool conj, const VectorView<T>& x, const VectorView<T>& y, int32_t L, T* z) {
    // A vector with no index array is dense, and its count is its full length.
    const bool xd = x.indices == nullptr, yd = y.indices == nullptr;
    // In the dense pair, the length comes from x.count, not from L.
    if (xd && yd) return DenseDense(op, conj, x.count, x.data, y.data, z);
    if (op == VecOp::Mul) {
        if (xd) return SparseDenseProduct(y, x.data, false, conj, L, z);
        if (yd) return SparseDenseProduct(x, y.data, true, conj, L, z);
        // When both operands are sparse, z is zero-filled and a two-pointer merge writes only the
        // indices both store. Example: x stores {1, 3} and y stores {3, 4}, so only z[2] is set.
        std::fill_n(z, L, T{});
        int32_t i = 0, j = 0;
        while (i < x.count && j < y.count) {
            if (x.indices[i] < y.indices[j]) ++i;
            else if (x.indices[i] > y.indices[j]) ++j;
            else {
                z[x.indices[i] - 1] = Mul(ConjIf(conj, x.data[i]), y.data[j]);
                ++i;
                ++j;
            }
        }
        return;
    }
    if (xd) {
        // memmove rather than memcpy, because z may be x.data. y's entries are then added or
        // subtracted by the loop at the end.
        std::memmove(z, x.data, static_cast<std::size_t>(L) * sizeof(T));
    } else if (yd) {
        // For Sub, z starts as -y and x's entries are added to it, which gives x - y. The early
        // return skips the final loop, since y is already folded in.
        if (op == VecOp::Add) std::memmove(z, y.data, static_cast<std::size_t>(L) * sizeof(T));
        else
            for (int32_t i = 0; i < L; ++i) z[i] = Negated(y.data[i]);
        for (int32_t k = 0; k < x.count; ++k) AddTo(z[x.indices[k] - 1], x.data[k]);
        return;
    } else {
        // With both operands sparse, x is scattered into a zeroed z, then y is accumulated on top.
        std::fill_n(z, L, T{});
        for (int32_t k = 0; k < x.count; ++k) z[x.indices[k] - 1] = x.data[k];
    }
    // Example: x dense {1, 2, 3} and y sparse storing index 2 as 5, with Sub, gives z = {1, -3,
    // 3}.
    for (int32_t k = 0; k < y.count; ++k) {
        T& at = z[y.indices[k] - 1];
        if (op == VecOp::Add) AddTo(at, y.data[k]);
        else AddTo(at, Negated(y.data[k]));
    }
}

// Null -2; lengths -4; x or y not a sound vector, z not a vector -7; z not
// dense, or element types that differ or are integer -6.
int32_t ElementwiseExport(ZelVector* z, const ZelVector* x, const ZelVector* y, VecOp op, bool conj) {
    if (z == nullptr || x == nullptr || y == nullptr) return ZEL_E_MISSING;
    // z may be longer than the operands. The sparse paths write only its first x->size places.
    if (x->size != y->size || z->size < y->size) return ZEL_E_SIZE;
    const ObjectKind kz = KindOf(z), kx = KindOf(x), ky = KindOf(y);
    if (!VectorSound(x, kx) || !VectorSound(y, ky) || !kz.vector) return ZEL_E_NOT_VECTOR;
    if (!VectorSound(z, kz) || !kz.dense()) return ZEL_E_TYPE;
    if (kx.elem != kz.elem || ky.elem != kz.elem) return ZEL_E_TYPE;
    // DispatchFloating gives ZEL_E_TYPE for any element type that is not floating, which covers
    // the integer case.
    return DispatchFloating(kz.elem, int32_t{ZEL_E_TYPE}, [&](auto zero) {
        using T = decltype(zero);
        Elementwise(op, conj, VectorView<T>(x), VectorView<T>(y), x->size, Elems<T>(z));
        return int32_t{ZEL_OK};
    });
}

// Sums of op(x)·y over the indices both store, real and imaginary parts apart.
template <class T>
ZelComplexResult InnerProduct(const VectorView<T>& x, const VectorView<T>& y, bool conj) {
    // Both real and complex products are summed into a ZelComplex.
    ZelComplex sum{0.0, 0.0};
    auto add = [&](T a, T b) { AddTo(sum, AsComplex(Mul(ConjIf(conj, a), b))); };
    const bool xd = x.indices == nullptr, yd = y.indices == nullptr;
    if (xd && yd) {
        // Two dense operands are summed over the shorter of the two counts.
        const int32_t n = std::min(x.count, y.count);
        for (int32_t i = 0; i < n; ++i) add(x.data[i], y.data[i]);
    } else if (xd) {
        // The dense x is read at y's 1-based stored indices, so only y's stored places contribute.
        for (int32_t k = 0; k < y.count; ++k) add(x.data[y.indices[k] - 1], y.data[k]);
    } else if (yd) {
        for (int32_t k = 0; k < x.count; ++k) add(x.data[k], y.data[x.indices[k] - 1]);
    } else {
        int32_t i = 0, j = 0;
        while (i < x.count && j < y.count) {
            if (x.indices[i] < y.indices[j]) ++i;
            else if (x.indices[i] > y.indices[j]) ++j;
            else add(x.data[i++], y.data[j++]);
        }
    }
    return {sum.re, sum.im, ZEL_OK};
}

// The k-th stored element of v as (index, value); index 0 when exhausted.
struct StoredElement {
    int32_t index;
    ZelComplex value;
};
StoredElement NthStored(const ZelVector* v, int32_t k) {
    // A negative position marks k as beyond the stored entries. It maps to index 0, the sentinel
    // that ends the loop in ZelVecVecEq.
    const ZelRegisteredEntry e = ZelVectorRegisteredIndex(v, k);
    if (e.position < 0) return {0, {0.0, 0.0}};
    // Values are widened to complex, so x and y of different element types can still be compared.
    return {e.index, ElementAsComplex(v->data, KindOf(v).elem, e.position)};
}

// Stores the code in v's last_error and returns it, so that callers can record and return in one
// step.
int32_t Record(ZelVector* v, int32_t code) { return v->last_error = code; }

template <class T>
bool Carried(T v, double threshold) {
    // Written as negated comparisons so that a NaN is carried over.
    if constexpr (std::is_same_v<T, double>) return !(std::fabs(v) <= threshold);
    else return !(std::fabs(v.re) <= threshold) || !(std::fabs(v.im) <= threshold);
}

}  // namespace
}  // namespace zel

using namespace zel;

extern "C" {

ZEL_API int32_t ZelVecVecAdd(ZelVector* z, const ZelVector* x, const ZelVector* y) {
    return ElementwiseExport(z, x, y, VecOp::Add, false);
}

ZEL_API int32_t ZelVecVecSub(ZelVector* z, const ZelVector* x, const ZelVector* y) {
    return ElementwiseExport(z, x, y, VecOp::Sub, false);
}

ZEL_API int32_t ZelVecVecElementwiseMul(ZelVector* z, const ZelVector* x, const ZelVector* y, int32_t conjugate) {
    return ElementwiseExport(z, x, y, VecOp::Mul, conjugate != 0);
}

// Every refusal after the null check reports ZEL_E_SIZE, including mismatched or integer element
// types.
ZEL_API ZelComplexResult ZelVecVecInnerMul(const ZelVector* x, const ZelVector* y, int32_t conjugate) {
    if (x == nullptr || y == nullptr) return {0.0, 0.0, ZEL_E_MISSING};
    const ZelComplexResult refused{0.0, 0.0, ZEL_E_SIZE};
    const ObjectKind kx = KindOf(x), ky = KindOf(y);
    if (x->size != y->size || !VectorSound(x, kx) || !VectorSound(y, ky) || kx.elem != ky.elem) return refused;
    return DispatchFloating(kx.elem, refused, [&](auto zero) {
        using T = decltype(zero);
        return InnerProduct(VectorView<T>(x), VectorView<T>(y), conjugate != 0);
    });
}

ZEL_API int32_t ZelVecVecEq(ZelVector* x, const ZelVector* y, double tolerance) {
    // With x null there is nowhere to record an error. Every later failure is written into
    // x->last_error.
    if (x == nullptr) return ZEL_E_MISSING;
    if (y == nullptr) return Record(x, ZEL_E_MISSING);
    // last_error is cleared first, so a successful comparison leaves it at 0.
    x->last_error = 0;
    if (x->size != y->size) return Record(x, ZEL_E_SIZE);
    const bool known = HasKnownElem(x->type) && HasKnownElem(y->type);
    if (!known || !VectorSound(x, KindOf(x)) || !VectorSound(y, KindOf(y))) return Record(x, ZEL_E_NOT_VECTOR);
    // Stored entries of x and y are merged by index, counting from 1. An index stored on only one
    // side must be negligible on its own. Example: x stores {1: 1.0, 3: 2.0}, y stores {3: 2.0}
    // and tolerance is 1e-9; Negligible(1.0) fails at index 1, so the result is ZEL_E_DIFFER.
    int32_t i = 1, j = 1;
    StoredElement a = NthStored(x, i), b = NthStored(y, j);
    while (a.index != 0 || b.index != 0) {
        bool match;
        if (a.index != 0 && b.index != 0 && a.index == b.index) {
            match = AgreeParts(a.value, b.value, tolerance);
            a = NthStored(x, ++i);
            b = NthStored(y, ++j);
        } else if (b.index == 0 || (a.index != 0 && a.index < b.index)) {
            match = Negligible(a.value, tolerance);
            a = NthStored(x, ++i);
        } else {
            match = Negligible(b.value, tolerance);
            b = NthStored(y, ++j);
        }
        if (!match) return Record(x, ZEL_E_DIFFER);
    }
    return ZEL_OK;
}

ZEL_API ZelVector* ZelVecConvert(const ZelVector* v, double threshold) {
    if (v == nullptr || !KindOf(v).vector) return nullptr;
    const ObjectKind kind = KindOf(v);
    if (!HasKnownElem(v->type) || !VectorSound(v, kind)) return nullptr;
    // A negative threshold becomes 0. A NaN threshold is kept, and since every comparison with NaN
    // is false, Carried then keeps every element.
    if (!(threshold >= 0.0) && !std::isnan(threshold)) threshold = 0.0;
    return DispatchFloating(kind.elem, static_cast<ZelVector*>(nullptr), [&](auto zero) -> ZelVector* {
        using T = decltype(zero);
        const VectorView<T> src(v);
        const int32_t L = v->size;
        if (kind.dense()) {
            // The sparse result's count is reset to 0 and grows with each carried element.
            ZelVector* out = ZelVectorNew(L, WithStorage(v->type, Storage::Sparse), L);
            if (out == nullptr) return nullptr;
            out->count = 0;
            T* data = Elems<T>(out);
            for (int32_t i = 0; i < L; ++i) {
                if (!Carried(src.data[i], threshold)) continue;
                data[out->count] = src.data[i];
                // Sparse indices are stored 1-based, so element i of the dense data is stored as
                // index i + 1.
                out->indices[out->count++] = i + 1;
            }
            return out;
        }
        ZelVector* out = ZelVectorNew(L, WithStorage(v->type, Storage::Dense), 0);
        if (out == nullptr) return nullptr;
        T* data = Elems<T>(out);
        for (int32_t k = 0; k < src.count; ++k)
            if (Carried(src.data[k], threshold)) data[src.indices[k] - 1] = src.data[k];
        return out;
    });
}

}  // extern "C"
