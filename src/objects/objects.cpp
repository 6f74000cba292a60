// Creation, re-allocation, clone, band extension, release and description of
// vectors and matrices. All arrays come from ZelAlloc and go back through
// ZelFree; sizes are computed in saturating 64 bits and refused when they
// leave the signed 32-bit range the records hold. Clones and extensions copy
// only records that pass RecordSound: their fields say how much to read.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "frame/frame.hpp"
#include "objects/access.hpp"
#include "objects/kind.hpp"
#include "objects/own_records.hpp"
#include "objects/soundness.hpp"
#include "zel/zel_objects.h"
#include "zel/zel_stats.h"

namespace zel {
namespace {

// Allocates n elements of the given width, with a negative n treated as zero. The width defaults
// to sizeof(T), so typed arrays need no size argument.
template <class T>
T* AllocArray(int64_t n, std::size_t width = sizeof(T)) {
    return static_cast<T*>(ZelAlloc(static_cast<uint64_t>(std::max<int64_t>(n, 0)), width));
}

// Allocates n elements and copies n elements from src into them when there is a source and n is
// positive. Otherwise the new array comes back uncopied. The result is null only when ZelAlloc
// fails.
void* CopyArray(const void* src, int64_t n, std::size_t width) {
    void* dst = ZelAlloc(static_cast<uint64_t>(std::max<int64_t>(n, 0)), width);
    if (dst != nullptr && src != nullptr && n > 0) std::memcpy(dst, src, static_cast<std::size_t>(n) * width);
    return dst;
}

// Frees the element array and the three CSR arrays but leaves their pointers in m as they were.
// The caller must then replace them, as ZelMatrixSparseReAlloc does, or free the record itself.
void FreeSparseMatrixArrays(ZelMatrix* m) {
    ZelFree(m->data);
    ZelFree(m->u.csr.col_index);
    ZelFree(m->u.csr.row_start);
    ZelFree(m->u.csr.row_end);
}

// Bytes of the record a kind has: a dense vector is the header alone, a dense
// matrix ends after its columns (band storage after its widths). A host may
// make its records exactly this long, so copies read no further.
std::size_t RecordBytes(const ObjectKind& kind) {
    if (kind.vector) return kind.sparse() ? sizeof(ZelVector) : sizeof(ZelArray);
    if (kind.sparse()) return sizeof(ZelMatrix);
    // Band storage ends after the ku and kl widths of the union. Triangle and general kinds end
    // where the union begins.
    if (kind.shape == Shape::Band) return offsetof(ZelMatrix, u) + sizeof(ZelMatrix::u.band);
    return offsetof(ZelMatrix, u);
}

// Stores the code in the record's last_error and returns it, so each failure path is a single
// `return RecordFailure(...)`.
int32_t RecordFailure(ZelMatrix* m, int32_t code) {
    m->last_error = code;
    return code;
}

// Replaces a dense matrix's data with a zeroed array of `count` elements.
int32_t ReplaceDenseData(ZelMatrix* m, int64_t count) {
    // The upper bound keeps the int32_t cast below exact. A zero or negative count is refused
    // rather than allocated.
    if (count < 1 || count > kMaxCount) return RecordFailure(m, ZEL_E_INVALID);
    void* data = ZelAlloc(static_cast<uint64_t>(count), KindOf(m).width());
    if (data == nullptr) return RecordFailure(m, ZEL_E_MEMORY);
    // The old array is freed only after the new one exists, so on any failure the matrix keeps its
    // old data and sizes.
    ZelFree(m->data);
    m->data = data;
    m->size = m->capacity = m->count = static_cast<int32_t>(count);
    return ZEL_OK;
}

}  // namespace

// The type and size are set before ZelVectorReAlloc runs, because it reads the kind from the type
// word. Its sparse branch also caps the capacity at size.
ZelVector* ZelVectorNew(int32_t n, ZelTypeFlags flags, int32_t capacity) {
    const ObjectKind kind = DecodeKind(flags);
    if (!kind.vector || n <= 0 || !kind.stored()) return nullptr;
    auto* v = static_cast<ZelVector*>(ZelAlloc(1, sizeof(ZelVector)));
    if (v == nullptr) return nullptr;
    v->type = flags;
    v->size = n;
    // On failure ReAlloc has freed whatever it allocated and not stored it, so only the record
    // itself is left to free.
    if (ZelVectorReAlloc(v, n, capacity) != ZEL_OK) {
        ZelFree(v);
        return nullptr;
    }
    return v;
}

}  // namespace zel

using namespace zel;

extern "C" {

// A capacity of 0 gives a sparse vector the default of n / 10 + 1 places, further limited by its
// length.
ZEL_API ZelVector* ZelVectorAlloc(int32_t n, ZelTypeFlags flags) { return ZelVectorNew(n, flags, 0); }

ZEL_API int32_t ZelVectorReAlloc(ZelVector* v, int32_t n, int32_t capacity) {
    if (v == nullptr) return ZEL_E_MISSING;
    const ObjectKind kind = KindOf(v);
    if (!kind.vector) return ZEL_E_TYPE;
    v->last_error = 0;
    // n is compared with capacity for both kinds. A sparse vector whose capacity already equals n
    // therefore keeps its arrays and its entries.
    if (v->data != nullptr && n == v->capacity) return ZEL_OK;
    if (kind.dense()) {
        if (n <= 0) return ZEL_E_INVALID;
        // The old elements are not carried over: the new array replaces them.
        void* data = ZelAlloc(static_cast<uint64_t>(n), kind.width());
        if (data == nullptr) return ZEL_E_MEMORY;
        ZelFree(v->data);
        v->data = data;
        v->size = v->capacity = v->count = n;
        return ZEL_OK;
    }
    if (kind.sparse()) {
        // Worked example: with n = 100 and no capacity, b = 11. If the vector's size is 5, the min
        // below makes b 5. Note that the sparse length stays at size; n only feeds the default.
        int64_t b = capacity >= 1 ? capacity : n / 10 + 1;
        b = std::min<int64_t>(b, v->size);
        if (b < 0) return ZEL_E_SIZE;
        void* data = ZelAlloc(static_cast<uint64_t>(b), kind.width());
        auto* indices = AllocArray<int32_t>(b);
        if (data == nullptr || indices == nullptr) {
            ZelFree(data);
            ZelFree(indices);
            return ZEL_E_MEMORY;
        }
        ZelFree(v->data);
        ZelFree(v->indices);
        v->data = data;
        v->indices = indices;
        v->capacity = static_cast<int32_t>(b);
        // The stored entries are dropped. The length field is left as it was.
        v->count = 0;
        return ZEL_OK;
    }
    return ZEL_E_TYPE;
}

ZEL_API ZelVector* ZelVectorClone(ZelVector* v) {
    if (v == nullptr) return nullptr;
    v->last_error = 0;
    const ObjectKind kind = KindOf(v);
    // RecordSound is checked before capacity-many elements and indices are read from the source.
    if (!kind.vector || !kind.stored() || !RecordSound(v, kind)) return nullptr;
    auto* copy = static_cast<ZelVector*>(ZelAlloc(1, sizeof(ZelVector)));
    if (copy == nullptr) return nullptr;
    // Only the bytes the kind's record has are copied. For a dense vector that is the header
    // alone, which is why indices is set explicitly below.
    std::memcpy(copy, v, RecordBytes(kind));
    copy->last_error = 0;
    // The whole capacity is copied, not just count, so the clone has the same room as the source.
    copy->data = CopyArray(v->data, v->capacity, kind.width());
    copy->indices =
        kind.sparse() ? static_cast<int32_t*>(CopyArray(v->indices, v->capacity, sizeof(int32_t))) : nullptr;
    if (copy->data == nullptr || (kind.sparse() && copy->indices == nullptr)) {
        ZelFree(copy->data);
        ZelFree(copy->indices);
        ZelFree(copy);
        return nullptr;
    }
    return copy;
}

// A null pointer counts as success. The not-stored check comes before the type check, so a
// non-stored kind answers ZEL_E_NOT_STORED whatever it is.
ZEL_API int32_t ZelVectorFree(ZelVector* v) {
    if (v == nullptr) return ZEL_OK;
    const ObjectKind kind = KindOf(v);
    if (!kind.stored()) return ZEL_E_NOT_STORED;
    if (!kind.vector) return ZEL_E_TYPE;
    ZelFree(v->data);
    if (kind.sparse()) ZelFree(v->indices);
    ZelFree(v);
    return ZEL_OK;
}

ZEL_API ZelMatrix* ZelMatrixAlloc(int32_t rows, int32_t columns, int32_t ku, int32_t kl, ZelTypeFlags flags) {
    const ObjectKind kind = DecodeKind(flags);
    if (!kind.matrix || rows <= 0 || columns <= 0 || !kind.stored()) return nullptr;
    // Negative band widths are refused before anything is allocated. This API takes ku, kl, while
    // the band ReAlloc takes kl, ku, as passed below.
    if (kind.dense() && kind.shape == Shape::Band && (ku < 0 || kl < 0)) return nullptr;
    auto* m = static_cast<ZelMatrix*>(ZelAlloc(1, sizeof(ZelMatrix)));
    if (m == nullptr) return nullptr;
    // The type, rows and columns go in first, since every ReAlloc reads the kind from m.
    m->type = flags;
    m->rows = rows;
    m->columns = columns;
    int32_t status = ZEL_E_INVALID;
    if (kind.sparse()) {
        status = ZelMatrixSparseReAlloc(m, rows, columns);
    } else if (kind.shape == Shape::Band) {
        status = ZelMatrixDenseBandReAlloc(m, rows, columns, kl, ku);
    } else if (kind.shape == Shape::General) {
        status = ZelMatrixDenseGeneralReAlloc(m, rows, columns);
    } else if (kind.shape != Shape::None && rows == columns) {
        status = ZelMatrixDenseTriangleReAlloc(m, rows);
    }
    if (status != ZEL_OK) {
        if (kind.sparse()) FreeSparseMatrixArrays(m);
        else ZelFree(m->data);
        ZelFree(m);
        return nullptr;
    }
    return m;
}

ZEL_API int32_t ZelMatrixDenseGeneralReAlloc(ZelMatrix* m, int32_t rows, int32_t columns) {
    if (m == nullptr) return ZEL_E_MISSING;
    const ObjectKind kind = KindOf(m);
    if (!kind.matrix || !kind.dense() || kind.shape != Shape::General) return RecordFailure(m, ZEL_E_TYPE);
    if (rows < 1 || columns < 1) return RecordFailure(m, ZEL_E_INVALID);
    // The product is formed in 64 bits, so a large shape cannot wrap. ReplaceDenseData refuses it
    // above kMaxCount.
    int32_t status = ReplaceDenseData(m, static_cast<int64_t>(rows) * columns);
    // The shape fields change only when the new array was obtained.
    if (status == ZEL_OK) {
        m->rows = rows;
        m->columns = columns;
    }
    return status;
}

ZEL_API int32_t ZelMatrixDenseTriangleReAlloc(ZelMatrix* m, int32_t n) {
    if (m == nullptr) return ZEL_E_MISSING;
    const ObjectKind kind = KindOf(m);
    const bool triangle = kind.shape == Shape::Upper || kind.shape == Shape::Lower || kind.mirrored();
    if (!kind.matrix || !kind.dense() || !triangle) return RecordFailure(m, ZEL_E_TYPE);
    if (n < 1) return RecordFailure(m, ZEL_E_INVALID);
    // The packed triangle holds n(n+1)/2 places, for example n = 4 gives 10.
    int32_t status = ReplaceDenseData(m, static_cast<int64_t>(n) * (static_cast<int64_t>(n) + 1) / 2);
    if (status == ZEL_OK) m->rows = m->columns = n;
    return status;
}

ZEL_API int32_t ZelMatrixDenseBandReAlloc(ZelMatrix* m, int32_t rows, int32_t columns, int32_t kl, int32_t ku) {
    if (m == nullptr) return ZEL_E_MISSING;
    const ObjectKind kind = KindOf(m);
    if (!kind.matrix || !kind.dense() || kind.shape != Shape::Band) return RecordFailure(m, ZEL_E_TYPE);
    if (rows < 1 || columns < 1 || kl < 0 || ku < 0) return RecordFailure(m, ZEL_E_INVALID);
    // With kl = 1, ku = 2 and 5 columns, plain band storage needs (1+2+1)*5 = 20 places. The
    // extended form needs (2+2+1)*5 = 25.
    int32_t status = ReplaceDenseData(m, DenseMatrixCount(Shape::Band, kind.extended, rows, columns, ku, kl));
    if (status == ZEL_OK) {
        m->rows = rows;
        m->columns = columns;
        m->u.band.ku = ku;
        m->u.band.kl = kl;
    }
    return status;
}

ZEL_API int32_t ZelMatrixSparseReAlloc(ZelMatrix* m, int32_t rows, int32_t columns) {
    if (m == nullptr) return ZEL_E_MISSING;
    const ObjectKind kind = KindOf(m);
    if (!kind.matrix || !kind.sparse()) return RecordFailure(m, ZEL_E_TYPE);
    if (rows < 1 || columns < 1) return RecordFailure(m, ZEL_E_INVALID);
    // Triangular, symmetric and Hermitian kinds address the upper or lower
    // triangle of a square matrix only.
    if (kind.shape != Shape::General && rows != columns) return RecordFailure(m, ZEL_E_INVALID);
    // Worked example: rows 10, columns 4 gives d = 4 and capacity 4 + 2 + 1 = 7. That is room for
    // the diagonal plus half again.
    const int64_t d = std::min(rows, columns);
    const int64_t capacity = d + d / 2 + 1;
    if (capacity > kMaxCount) return RecordFailure(m, ZEL_E_INVALID);  // as for dense counts
    void* data = ZelAlloc(static_cast<uint64_t>(capacity), kind.width());
    auto* cols = AllocArray<int32_t>(capacity);
    // row_start has rows + 1 entries, the last being the end sentinel. row_end has rows entries.
    auto* starts = AllocArray<int32_t>(static_cast<int64_t>(rows) + 1);
    auto* ends = AllocArray<int32_t>(rows);
    if (data == nullptr || cols == nullptr || starts == nullptr || ends == nullptr) {
        ZelFree(data);
        ZelFree(cols);
        ZelFree(starts);
        ZelFree(ends);
        return RecordFailure(m, ZEL_E_MEMORY);
    }
    // The old arrays are released only once all four new ones exist, so a failed call leaves the
    // matrix unchanged.
    FreeSparseMatrixArrays(m);
    m->rows = rows;
    m->columns = columns;
    m->data = data;
    m->u.csr.col_index = cols;
    m->u.csr.row_start = starts;
    m->u.csr.row_end = ends;
    // Beyond kMaxCount the size field saturates and reserved_ carries the shape mark. RecordSound
    // later demands exactly this pair.
    const int64_t limit = SparseSizeLimit(kind.shape, rows, columns);
    m->size = SparseSizeField(limit);
    m->reserved_ = limit > kMaxCount ? SparseShapeMark(rows, columns) : 0;
    m->capacity = static_cast<int32_t>(capacity);
    // The matrix starts with d stored entries, one per diagonal place, using one-based indices.
    // Trace for rows 3, columns 2: cols = [1,2], starts = [1,2,3,3], ends = [2,3,3], and row 3 is
    // empty.
    m->count = static_cast<int32_t>(d);
    // 64-bit counters: a bound of INT32_MAX must not wrap.
    for (int64_t k = 1; k <= d; ++k) {
        cols[k - 1] = static_cast<int32_t>(k);
        starts[k - 1] = static_cast<int32_t>(k);
        ends[k - 1] = static_cast<int32_t>(k + 1);
    }
    // Rows past the diagonal are empty, with start equal to end at d + 1.
    for (int64_t r = d + 1; r <= rows; ++r) {
        starts[r - 1] = static_cast<int32_t>(d) + 1;
        ends[r - 1] = static_cast<int32_t>(d) + 1;
    }
    // This sentinel equals count + 1, as MatrixSound requires.
    starts[rows] = static_cast<int32_t>(d) + 1;
    return ZEL_OK;
}

ZEL_API ZelMatrix* ZelMatrixClone(ZelMatrix* m) {
    if (m == nullptr) return nullptr;
    const ObjectKind kind = KindOf(m);
    if (!kind.matrix || !kind.stored() || !RecordSound(m, kind)) return nullptr;
    auto* copy = static_cast<ZelMatrix*>(ZelAlloc(1, sizeof(ZelMatrix)));
    if (copy == nullptr) return nullptr;
    // The sparse record is copied whole, including reserved_. A dense record copies only its
    // RecordBytes, so band widths come along but CSR fields do not.
    std::memcpy(copy, m, RecordBytes(kind));
    copy->data = CopyArray(m->data, m->capacity, kind.width());
    bool ok = copy->data != nullptr;
    if (kind.sparse()) {
        // Row arrays are copied with lengths taken from rows, which RecordSound has checked
        // against the size limit.
        copy->u.csr.col_index = static_cast<int32_t*>(CopyArray(m->u.csr.col_index, m->capacity, sizeof(int32_t)));
        copy->u.csr.row_start =
            static_cast<int32_t*>(CopyArray(m->u.csr.row_start, static_cast<int64_t>(m->rows) + 1, sizeof(int32_t)));
        copy->u.csr.row_end = static_cast<int32_t*>(CopyArray(m->u.csr.row_end, m->rows, sizeof(int32_t)));
        ok = ok && copy->u.csr.col_index && copy->u.csr.row_start && copy->u.csr.row_end;
    }
    if (!ok) {
        // For dense kinds the union was not copied, so only data is freed.
        if (kind.sparse()) FreeSparseMatrixArrays(copy);
        else ZelFree(copy->data);
        ZelFree(copy);
        return nullptr;
    }
    return copy;
}

ZEL_API ZelMatrix* ZelMatrixDenseBandExtend(ZelMatrix* m) {
    if (m == nullptr) return nullptr;
    const ObjectKind kind = KindOf(m);
    // The source must be a plain band matrix: its columns are read with the
    // leading dimension kl + ku + 1.
    if (!kind.matrix || !kind.dense() || kind.shape != Shape::Band || kind.extended) {
        m->last_error = ZEL_E_TYPE;
        return nullptr;
    }
    const int64_t ku = m->u.band.ku, kl = m->u.band.kl;
    // ld is the source column stride and ld_ext the extended one. The extended form has kl more
    // rows per column.
    const int64_t ld = kl + ku + 1, ld_ext = 2 * kl + ku + 1;
    const int64_t count = DenseMatrixCount(Shape::Band, true, m->rows, m->columns, ku, kl);
    // The count is checked against kMaxCount here, before the int32_t cast below.
    if (ku < 0 || kl < 0 || m->rows < 1 || m->columns < 1 || count > kMaxCount) {
        m->last_error = ZEL_E_INVALID;
        return nullptr;
    }
    // Every source column is read whole.
    if (!RecordSound(m, kind)) {
        m->last_error = ZEL_E_SIZE;
        return nullptr;
    }
    auto* ext = static_cast<ZelMatrix*>(ZelAlloc(1, sizeof(ZelMatrix)));
    void* data = ext ? ZelAlloc(static_cast<uint64_t>(count), kind.width()) : nullptr;
    if (data == nullptr) {
        ZelFree(ext);
        m->last_error = ZEL_E_MEMORY;
        return nullptr;
    }
    // The new record's type differs from the source only by ZEL_BAND_EXTENDED. The source is not
    // changed.
    ext->type = m->type | ZEL_BAND_EXTENDED;
    ext->rows = m->rows;
    ext->columns = m->columns;
    ext->u.band = m->u.band;
    ext->data = data;
    ext->size = ext->capacity = ext->count = static_cast<int32_t>(count);
    const std::size_t w = kind.width();
    const auto* src = static_cast<const unsigned char*>(m->data);
    auto* dst = static_cast<unsigned char*>(data);
    // Column j moves to offset j*ld_ext + kl, leaving its first kl rows as ZelAlloc gave them.
    // With kl = 1 and ku = 2, source column 1 (places 4..7) lands at places 6..9.
    for (int64_t j = 0; j < m->columns; ++j)
        std::memcpy(dst + (j * ld_ext + kl) * w, src + j * ld * w, static_cast<std::size_t>(ld) * w);
    return ext;
}

ZEL_API int32_t ZelMatrixFree(ZelMatrix* m) {
    if (m == nullptr) return ZEL_OK;
    const ObjectKind kind = KindOf(m);
    if (!kind.stored()) return ZEL_E_NOT_STORED;
    if (!kind.matrix) return ZEL_E_TYPE;
    if (kind.sparse()) FreeSparseMatrixArrays(m);
    else ZelFree(m->data);
    ZelFree(m);
    return ZEL_OK;
}

// Reads the first word of any record as its type flags. Null gives 0.
ZEL_API ZelTypeFlags ZelGetType(const void* object) { return object ? *static_cast<const ZelTypeFlags*>(object) : 0; }
ZEL_API ZelTypeFlags ZelVectorType(const void* object) __attribute__((alias("ZelGetType")));
ZEL_API ZelTypeFlags ZelMatrixType(const void* object) __attribute__((alias("ZelGetType")));

// The descriptions read the matrix fields of matrices only: a dense vector's
// record ends before them. Anything else answers as a missing matrix does,
// except in ZelMatrixRows, which is also ZelBrngGetValueBits: a random
// stream's record keeps its bits per value where a matrix keeps its rows,
// and answers them through either name. Its type word is 0, as is that of
// records shorter than a stream's (a zeroed header), so a stream is known
// by the registry of the library's records before that word is read.
static_assert(offsetof(ZelBrngStream, nbits) == offsetof(ZelMatrix, rows));
ZEL_API int32_t ZelMatrixRows(const ZelMatrix* m) {
    if (m == nullptr) return 0;
    // The registry lookup runs only for a zero type word. Records with a non-zero word are judged
    // by their kind alone.
    return KindOf(m).matrix || (static_cast<uint32_t>(m->type) == 0 && Owns(m, OwnRecord::BrngStream)) ? m->rows : 0;
}
ZEL_API int32_t ZelBrngGetValueBits(const ZelBrngStream* stream) __attribute__((alias("ZelMatrixRows")));
ZEL_API int32_t ZelMatrixColumns(const ZelMatrix* m) { return m && KindOf(m).matrix ? m->columns : 0; }

ZEL_API int32_t ZelMatrixSize(const ZelMatrix* m) {
    if (m == nullptr || !KindOf(m).matrix) return 0;
    // The product is formed in 64 bits and clamped. For example, 100000 x 100000 answers
    // kMaxCount, and negative fields can pull the result down to INT32_MIN.
    const int64_t n = static_cast<int64_t>(m->rows) * m->columns;
    return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, kMaxCount));
}

ZEL_API int32_t ZelMatrixUpperBandSize(const ZelMatrix* m) {
    if (m == nullptr) return 0;
    const ObjectKind kind = KindOf(m);
    if (!kind.matrix) return 0;
    // Non-band kinds answer columns - 1, as if every superdiagonal were present. For example, a 3
    // x 5 general matrix gives 4.
    return kind.dense() && kind.shape == Shape::Band ? m->u.band.ku : m->columns - 1;
}

ZEL_API int32_t ZelMatrixLowerBandSize(const ZelMatrix* m) {
    if (m == nullptr) return 0;
    const ObjectKind kind = KindOf(m);
    if (!kind.matrix) return 0;
    // Non-band kinds answer rows - 1, the full count of subdiagonals.
    return kind.dense() && kind.shape == Shape::Band ? m->u.band.kl : m->rows - 1;
}

}  // extern "C"
