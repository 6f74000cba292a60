// Copy, transpose and sub-matrix between matrices of any storage kind. The
// elements are reached through positions and the stored-element walk only,
// and the stored upper triangle of symmetric and Hermitian sources is
// mirrored here (conjugated for Hermitian ones).
//
// A write below the diagonal of a symmetric destination lands on its stored
// mirror, so there the later row's element wins. A complex Hermitian
// destination takes each element at its stored place (i <= j) only: landing
// on the mirror would store the conjugate of what was meant.
#include <cstring>

#include "frame/frame.hpp"
#include "objects/elem_ops.hpp"
#include "zel/zel_objects.h"

namespace zel {
namespace {

// Missing -2; not a sound matrix of known storage and kind -8; element types that
// differ -1; integer elements -6.
int32_t CheckPair(ZelMatrix* d, ZelMatrix* s, ObjectKind* kd, ObjectKind* ks) {
    if (d == nullptr || s == nullptr) return ZEL_E_MISSING;
    *kd = KindOf(d);
    *ks = KindOf(s);
    if (!MatrixSound(d, *kd) || !MatrixSound(s, *ks)) return ZEL_E_INVALID;
    if (!HasKnownElem(d->type) || !HasKnownElem(s->type) || kd->elem != ks->elem) return ZEL_E_NOT_STORED;
    if (kd->elem == ElemType::Int32) return ZEL_E_TYPE;
    return ZEL_OK;
}

bool LandsOnMirror(const ObjectKind& kd) {
    return kd.mirrored() && !(kd.shape == Shape::Hermitian && kd.elem == ElemType::Complex);
}

int32_t DestPos(ZelMatrix* d, const ObjectKind& kd, int64_t i, int64_t j) {
    if (kd.mirrored() && !LandsOnMirror(kd) && i > j) return ZEL_E_NOT_STORED;
    if (i < 1 || j < 1 || i > d->rows || j > d->columns) return ZEL_E_INDEX;
    return ZelMatrixElementPos(d, static_cast<int32_t>(i), static_cast<int32_t>(j), false);
}

// Every stored value of d becomes zero; a sparse d keeps its structure.
void ClearValues(ZelMatrix* d, const ObjectKind& kd) {
    if (d->capacity > 0) std::memset(d->data, 0, static_cast<std::size_t>(d->capacity) * kd.width());
}

// A Hermitian destination keeps its diagonal real, as its setter does: the
// getters, the kit and the norms would otherwise see different matrices.
template <class T>
T AsStoredIn(const ObjectKind& kd, int64_t i, int64_t j, T v) {
    if constexpr (std::is_same_v<T, ZelComplex>)
        if (kd.shape == Shape::Hermitian && i == j) v.im = 0.0;
    return v;
}

template <class T>
void Put(ZelMatrix* d, const ObjectKind& kd, int64_t i, int64_t j, T v) {
    const int32_t pos = DestPos(d, kd, i, j);
    if (pos > 0) Elems<T>(d)[pos - 1] = AsStoredIn(kd, i, j, v);
}

// Rows in ascending order, each in ascending columns, over what s stores.
template <class T>
void CopyCore(ZelMatrix* d, const ObjectKind& kd, ZelMatrix* s, const ObjectKind& ks) {
    ClearValues(d, kd);
    const T* data = Elems<T>(s);
    const bool hermitian = ks.shape == Shape::Hermitian;
    ForEachStored(s, ks, [&](int32_t j, int32_t c, int32_t p) {
        if (j > d->rows) return;
        const T v = data[p - 1];
        Put(d, kd, j, c, v);
        if (ks.mirrored() && c != j) Put(d, kd, c, j, ConjIf(hermitian, v));
    });
}

// d(c, i) = op(s(i, c)) into a dense general d with leading dimension rows.
template <class T>
void TransposeCore(ZelMatrix* d, const ObjectKind& kd, ZelMatrix* s, const ObjectKind& ks, bool conj) {
    ClearValues(d, kd);
    T* out = Elems<T>(d);
    const int64_t ld = d->rows;
    const MatrixView<T> src(s, ks);
    for (int32_t i = 1; i <= s->rows; ++i) {
        src.Row(i, [&](int32_t c, T stored) {
            const T v = ConjIf(conj, stored);
            out[(c - 1) + (i - 1) * ld] = v;
            if (ks.mirrored()) out[(i - 1) + (c - 1) * ld] = ConjIf(src.hermitian(), v);
        });
    }
}

// Each element d stores takes s(r0 + i - 1, c0 + j - 1), or zero where s
// stores nothing there. Where d's place (j, i) lands on its mirror (i, j),
// the block's (j, i) is written last and wins when s stores it.
template <class T>
void SubMatrixCore(ZelMatrix* d, const ObjectKind& kd, int32_t r0, int32_t c0, ZelMatrix* s, const ObjectKind& ks) {
    ClearValues(d, kd);
    T* out = Elems<T>(d);
    const MatrixView<T> src(s, ks);
    auto take = [&](int32_t i, int32_t j, T* v) {
        const int64_t si = static_cast<int64_t>(r0) + i - 1, sj = static_cast<int64_t>(c0) + j - 1;
        if (si < 1 || sj < 1 || si > s->rows || sj > s->columns) return false;
        return src.Full(static_cast<int32_t>(si), static_cast<int32_t>(sj), v);
    };
    const bool mirror = LandsOnMirror(kd);
    ForEachStored(d, kd, [&](int32_t i, int32_t j, int32_t pos) {
        T v{};
        if ((mirror && i < j && j <= d->rows && i <= d->columns && take(j, i, &v)) || take(i, j, &v))
            out[pos - 1] = AsStoredIn(kd, i, j, v);
    });
}

// Keeps a private copy of the source when it is also the destination.
class SourceGuard {
public:
    SourceGuard(ZelMatrix* d, ZelMatrix* s) : source_(s) {
        if (d == s) source_ = owned_ = ZelMatrixClone(s);
    }
    ~SourceGuard() { ZelMatrixFree(owned_); }
    SourceGuard(const SourceGuard&) = delete;
    SourceGuard& operator=(const SourceGuard&) = delete;
    ZelMatrix* get() const { return source_; }

private:
    ZelMatrix* source_;
    ZelMatrix* owned_ = nullptr;
};

}  // namespace
}  // namespace zel

using namespace zel;

extern "C" {

ZEL_API int32_t ZelMatrixCopy(ZelMatrix* d, ZelMatrix* s) {
    ObjectKind kd, ks;
    if (const int32_t status = CheckPair(d, s, &kd, &ks); status != ZEL_OK) return status;
    if (d == s) return ZEL_OK;  // every element already in place
    return DispatchFloating(kd.elem, int32_t{ZEL_E_TYPE}, [&](auto zero) {
        CopyCore<decltype(zero)>(d, kd, s, ks);
        return int32_t{ZEL_OK};
    });
}

ZEL_API int32_t ZelMatrixTranspose(ZelMatrix* d, ZelMatrix* s, int32_t conjugate) {
    ObjectKind kd, ks;
    if (const int32_t status = CheckPair(d, s, &kd, &ks); status != ZEL_OK) return status;
    if (!kd.dense() || kd.shape != Shape::General) return ZEL_E_TYPE;
    if (d->rows < s->columns || d->columns < s->rows) return ZEL_E_SIZE;
    const SourceGuard source(d, s);
    if (source.get() == nullptr) return ZEL_E_MEMORY;
    return DispatchFloating(kd.elem, int32_t{ZEL_E_TYPE}, [&](auto zero) {
        TransposeCore<decltype(zero)>(d, kd, source.get(), ks, conjugate != 0);
        return int32_t{ZEL_OK};
    });
}

ZEL_API int32_t ZelMatrixSubMatrix(ZelMatrix* d, int32_t r0, int32_t c0, ZelMatrix* s) {
    ObjectKind kd, ks;
    if (const int32_t status = CheckPair(d, s, &kd, &ks); status != ZEL_OK) return status;
    const SourceGuard source(d, s);
    if (source.get() == nullptr) return ZEL_E_MEMORY;
    return DispatchFloating(kd.elem, int32_t{ZEL_E_TYPE}, [&](auto zero) {
        SubMatrixCore<decltype(zero)>(d, kd, r0, c0, source.get(), ks);
        return int32_t{ZEL_OK};
    });
}

}  // extern "C"
