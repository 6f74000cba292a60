// The one decoding of an object's type flags into element type, storage and
// shape. Every family dispatches on an ObjectKind instead of testing masks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "zel/zel_base.h"

namespace zel {

enum class ElemType : uint8_t { Int32, Double, Complex };
enum class Storage : uint8_t { None, Dense, Sparse };
enum class Shape : uint8_t { None, General, Upper, Lower, Symmetric, Hermitian, Band };

constexpr bool Has(uint32_t flags, uint32_t mask) { return (flags & mask) == mask; }

struct ObjectKind {
    ElemType elem = ElemType::Int32;
    Storage storage = Storage::None;
    bool vector = false;
    bool matrix = false;
    Shape shape = Shape::None;  // matrices only
    bool extended = false;      // band storage with room for LU fill-in

    constexpr bool dense() const { return storage == Storage::Dense; }
    constexpr bool sparse() const { return storage == Storage::Sparse; }
    constexpr bool stored() const { return storage != Storage::None; }
    // Symmetric and Hermitian store the upper triangle only.
    constexpr bool mirrored() const { return shape == Shape::Symmetric || shape == Shape::Hermitian; }
    constexpr std::size_t width() const { return ElemWidth(elem); }

    static constexpr std::size_t ElemWidth(ElemType t) {
        return t == ElemType::Double ? 8 : t == ElemType::Complex ? 16 : 4;
    }
};

// Element type: double, then complex, else 32-bit integer. Storage: dense,
// then sparse. Dense shapes in the order band, general, symmetric, Hermitian,
// upper, lower; sparse shapes symmetric, Hermitian, upper, lower, else general.
constexpr ObjectKind DecodeKind(uint32_t flags) {
    ObjectKind k;
    k.elem = Has(flags, ZEL_DOUBLE) ? ElemType::Double : Has(flags, ZEL_COMPLEX) ? ElemType::Complex : ElemType::Int32;
    k.storage = Has(flags, ZEL_DENSE) ? Storage::Dense : Has(flags, ZEL_SPARSE) ? Storage::Sparse : Storage::None;
    k.vector = Has(flags, ZEL_VECTOR) && !Has(flags, ZEL_MATRIX);
    k.matrix = Has(flags, ZEL_MATRIX) && !Has(flags, ZEL_VECTOR);
    if (!k.matrix) return k;
    if (k.dense()) {
        k.shape = Has(flags, ZEL_BAND)        ? Shape::Band
                  : Has(flags, ZEL_GENERAL)   ? Shape::General
                  : Has(flags, ZEL_SYMMETRIC) ? Shape::Symmetric
                  : Has(flags, ZEL_HERMITIAN) ? Shape::Hermitian
                  : Has(flags, ZEL_UPPER)     ? Shape::Upper
                  : Has(flags, ZEL_LOWER)     ? Shape::Lower
                                              : Shape::None;
        k.extended = k.shape == Shape::Band && Has(flags, ZEL_BAND_EXTENDED);
    } else if (k.sparse()) {
        k.shape = Has(flags, ZEL_SYMMETRIC)   ? Shape::Symmetric
                  : Has(flags, ZEL_HERMITIAN) ? Shape::Hermitian
                  : Has(flags, ZEL_UPPER)     ? Shape::Upper
                  : Has(flags, ZEL_LOWER)     ? Shape::Lower
                                              : Shape::General;
    }
    return k;
}

inline ObjectKind KindOf(const void* object) { return DecodeKind(*static_cast<const uint32_t*>(object)); }

// DecodeKind(flags) gives a dense general double matrix, in three mask tests
// for element access, where the full decoding costs a third of the time: the
// band bit excludes the only dense shape decoded before general.
constexpr bool IsDenseGeneralDouble(uint32_t flags) {
    return Has(flags, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE) && !Has(flags, ZEL_BAND) && !Has(flags, ZEL_VECTOR);
}

// The flags word with its storage set to s (dense or sparse), every other bit
// kept: a converted object keeps the host's element and shape bits.
constexpr uint32_t WithStorage(uint32_t flags, Storage s) {
    constexpr uint32_t kStorageBits = static_cast<uint32_t>((ZEL_DENSE | ZEL_SPARSE) & ~ZEL_OBJECT);
    return (flags & ~kStorageBits) | static_cast<uint32_t>(s == Storage::Dense ? ZEL_DENSE : ZEL_SPARSE);
}

// DecodeKind reads an object without any element bit as integer; the
// typed-array operations refuse such an object instead.
constexpr bool HasKnownElem(uint32_t flags) {
    return Has(flags, ZEL_DOUBLE) || Has(flags, ZEL_COMPLEX) || Has(flags, ZEL_INT);
}

// Element types as stored.
template <ElemType>
struct ElemOf;
template <>
struct ElemOf<ElemType::Int32> {
    using type = int32_t;
};
template <>
struct ElemOf<ElemType::Double> {
    using type = double;
};
template <>
struct ElemOf<ElemType::Complex> {
    using type = ZelComplex;
};

// Calls f with a value-initialised element of the decoded type, so a kernel
// templated on the element type is chosen once.
template <class F>
decltype(auto) DispatchElem(ElemType t, F&& f) {
    switch (t) {
        case ElemType::Double: return f(double{});
        case ElemType::Complex: return f(ZelComplex{});
        default: return f(int32_t{});
    }
}

// Calls f(double{}) or f(ZelComplex{}); integer elements have no floating
// kernel and answer `refused` without calling f.
template <class R, class F>
R DispatchFloating(ElemType t, R refused, F&& f) {
    switch (t) {
        case ElemType::Double: return f(double{});
        case ElemType::Complex: return f(ZelComplex{});
        default: return refused;
    }
}

// The status form: integer elements answer ZEL_E_TYPE, and f may return a
// status or nothing (then ZEL_OK is answered).
template <class F>
int32_t DispatchFloating(ElemType t, F&& f) {
    return DispatchFloating(t, int32_t{ZEL_E_TYPE}, [&](auto zero) -> int32_t {
        if constexpr (std::is_void_v<decltype(f(zero))>) {
            f(zero);
            return ZEL_OK;
        } else {
            return f(zero);
        }
    });
}

inline constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();
// What a size product saturates at instead of wrapping; above every limit.
inline constexpr int64_t kTooLarge = std::numeric_limits<int64_t>::max();

// a * b for sizes that are not negative, saturating at kTooLarge.
constexpr int64_t SizeProduct(int64_t a, int64_t b) {
    int64_t p = 0;
    return __builtin_mul_overflow(a, b, &p) ? kTooLarge : p;
}

// Element places of a dense matrix kind from sizes that are not negative, in
// saturating 64 bits; -1 for a shape without storage.
constexpr int64_t DenseMatrixCount(Shape shape, bool extended, int64_t rows, int64_t cols, int64_t ku, int64_t kl) {
    switch (shape) {
        case Shape::General: return SizeProduct(rows, cols);
        case Shape::Band: return SizeProduct(cols, (extended ? 2 * kl : kl) + ku + 1);
        case Shape::Upper:
        case Shape::Lower:
        case Shape::Symmetric:
        case Shape::Hermitian: return SizeProduct(rows, rows + 1) / 2;
        default: return -1;
    }
}

// Size limit of a sparse matrix in 64 bits. The 32-bit size field holds it
// exactly or, beyond 2^31 - 1, saturated.
constexpr int64_t SparseSizeLimit(Shape shape, int64_t rows, int64_t cols) {
    return shape == Shape::General ? SizeProduct(rows, cols) : SizeProduct(rows, rows + 1) / 2;
}
constexpr int32_t SparseSizeField(int64_t limit) { return static_cast<int32_t>(limit > kMaxCount ? kMaxCount : limit); }

// What a sparse matrix whose size limit saturates keeps in the header's free
// word instead: a mix of its rows and columns that changes whenever either
// one alone does (odd multipliers are bijective mod 2^32), since a saturated
// size field agrees with any claim.
constexpr int32_t SparseShapeMark(int32_t rows, int32_t cols) {
    return static_cast<int32_t>(static_cast<uint32_t>(rows) ^ (static_cast<uint32_t>(cols) * 0x9E3779B1u));
}

}  // namespace zel
