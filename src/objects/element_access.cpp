// Element positions, sparse insertion with growth, the typed getters and
// setters and the stored-element walk.
//
// Sparse vector: indices[0..count) strictly ascending, parallel to data.
// Sparse matrix (1-based CSR): row r occupies positions row_start[r-1] ..
// row_start[r]-1 with ascending columns; row_end[r-1] == row_start[r];
// row_start[rows] == count + 1.
//
// Records are host-visible and may be filled by hand, so every access first
// checks, cheaply, that the fields it is about to follow stay inside the
// arrays; a record that fails answers -4 (its sizes disagree).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/frame.hpp"
#include "objects/access.hpp"
#include "zel/zel_objects.h"

namespace zel {
namespace {

// Opens a gap at 0-based slot `at` of an array holding `count` elements.
void OpenGap(void* base, int32_t at, int32_t count, std::size_t width) {
    auto* p = static_cast<unsigned char*>(base);
    std::memmove(p + (static_cast<std::size_t>(at) + 1) * width, p + static_cast<std::size_t>(at) * width,
                 static_cast<std::size_t>(count - at) * width);
}

// Binary search for `key` over the 1-based positions lo..hi of `keys`
// (keys[p-1] is the key at position p). Returns the position, or -1 with
// `insert_at` set to where the key belongs.
int32_t SearchPositions(const int32_t* keys, int32_t lo, int32_t hi, int32_t key, int32_t* insert_at) {
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t at = keys[mid - 1];
        if (key > at) lo = mid + 1;
        else if (key < at) hi = mid - 1;
        else return mid;
    }
    // lo is one past the last probe when the key was larger, else the last
    // probe itself; for an empty range, the range's start.
    *insert_at = lo;
    return ZEL_E_NOT_STORED;
}

bool IsVector(const void* object, ObjectKind* kind) {
    if (object == nullptr) return false;
    *kind = KindOf(object);
    return kind->vector;
}

bool IsMatrix(const void* object, ObjectKind* kind) {
    if (object == nullptr) return false;
    *kind = KindOf(object);
    return kind->matrix;
}

}  // namespace

int32_t ZelVectorGrow(ZelVector* v) {
    if (v->count < v->capacity) return ZEL_OK;
    const int64_t grown = std::min<int64_t>(v->size, static_cast<int64_t>(v->capacity) + v->capacity / 10 + 1);
    if (grown <= v->count) return ZEL_E_NOT_STORED;
    const std::size_t w = KindOf(v).width();
    void* data = ZelAlloc(static_cast<uint64_t>(grown), w);
    auto* indices = static_cast<int32_t*>(ZelAlloc(static_cast<uint64_t>(grown), sizeof(int32_t)));
    if (data == nullptr || indices == nullptr) {
        ZelFree(data);
        ZelFree(indices);
        return ZEL_E_NOT_STORED;
    }
    if (v->count > 0) {
        std::memcpy(data, v->data, static_cast<std::size_t>(v->count) * w);
        std::memcpy(indices, v->indices, static_cast<std::size_t>(v->count) * sizeof(int32_t));
    }
    ZelFree(v->data);
    ZelFree(v->indices);
    v->data = data;
    v->indices = indices;
    v->capacity = static_cast<int32_t>(grown);
    return ZEL_OK;
}

int32_t ZelVectorElementPos(ZelVector* v, int32_t i, bool insert) {
    v->last_error = 0;
    const ObjectKind kind = KindOf(v);
    if (!RecordSound(v, kind)) return v->last_error = ZEL_E_SIZE;
    if (i < 1 || i > v->size) return v->last_error = ZEL_E_INDEX;
    if (kind.dense()) return i;
    if (!kind.sparse()) return v->last_error = ZEL_E_NOT_VECTOR;
    int32_t at = 1;
    const int32_t found = v->count > 0 ? SearchPositions(v->indices, 1, v->count, i, &at) : ZEL_E_NOT_STORED;
    if (found > 0) return found;
    if (!insert) return v->last_error = ZEL_E_NOT_STORED;
    if (ZelVectorGrow(v) != ZEL_OK) return v->last_error = ZEL_E_MEMORY;
    const std::size_t w = kind.width();
    OpenGap(v->data, at - 1, v->count, w);
    OpenGap(v->indices, at - 1, v->count, sizeof(int32_t));
    v->indices[at - 1] = i;
    ++v->count;
    return at;
}

int32_t ZelMatrixSparseGrow(ZelMatrix* m) {
    const int32_t count = m->count;
    if (m->u.csr.row_start[m->rows] <= m->capacity) return ZEL_OK;
    int64_t grown = static_cast<int64_t>(count) + std::max({m->rows, m->columns, count / 5}) + 1;
    grown = std::min<int64_t>(grown, m->size);
    if (grown <= count) return ZEL_E_NOT_STORED;
    const std::size_t w = KindOf(m).width();
    void* data = ZelRealloc(m->data, static_cast<uint64_t>(grown), w);
    if (data == nullptr) return ZEL_E_NOT_STORED;
    m->data = data;  // moved and still valid even if the next step fails
    void* cols = ZelRealloc(m->u.csr.col_index, static_cast<uint64_t>(grown), sizeof(int32_t));
    if (cols == nullptr) return ZEL_E_NOT_STORED;
    m->u.csr.col_index = static_cast<int32_t*>(cols);
    m->capacity = static_cast<int32_t>(grown);
    return ZEL_OK;
}

int32_t ZelMatrixElementPos(ZelMatrix* m, int32_t i, int32_t j, bool insert) {
    const ObjectKind kind = KindOf(m);
    if (!RecordSound(m, kind)) return ZEL_E_SIZE;
    if (i < 1 || j < 1 || i > m->rows || j > m->columns) return ZEL_E_INDEX;
    // A sound record holds every place of its kind: positions stay inside.
    if (kind.dense()) return DensePos(m, kind.shape, kind.extended, i, j);
    if (!kind.sparse()) return ZEL_E_INVALID;
    if (kind.mirrored() && i > j) std::swap(i, j);
    if ((kind.shape == Shape::Upper && i > j) || (kind.shape == Shape::Lower && i < j)) return ZEL_E_NOT_STORED;
    if (!SparseRowSound(m, i)) return ZEL_E_SIZE;
    int32_t* starts = m->u.csr.row_start;
    int32_t at = starts[i - 1];
    const int32_t found = SearchPositions(m->u.csr.col_index, starts[i - 1], starts[i] - 1, j, &at);
    if (found > 0) return found;
    if (!insert) return ZEL_E_NOT_STORED;
    // The growth rule and the shift of the later rows rely on the last row start.
    if (starts[m->rows] != m->count + 1) return ZEL_E_SIZE;
    if (ZelMatrixSparseGrow(m) != ZEL_OK) return ZEL_E_MEMORY;
    OpenGap(m->data, at - 1, m->count, kind.width());
    OpenGap(m->u.csr.col_index, at - 1, m->count, sizeof(int32_t));
    m->u.csr.col_index[at - 1] = j;
    ++m->count;
    // The later rows shift by one. Locals keep the loop free of reloads through
    // m; the counter is 64-bit because rows may be INT32_MAX.
    int32_t* ends = m->u.csr.row_end;
    const int64_t rows = m->rows;
    for (int64_t r = i; r <= rows; ++r) ends[r - 1] = ++starts[r];
    return at;
}

int32_t MatrixRowStoredCount(const ZelMatrix* m, const ObjectKind& kind, int32_t r) {
    if (r < 1 || r > m->rows || !RecordSound(m, kind)) return 0;
    if (kind.sparse()) return SparseRowSound(m, r) ? m->u.csr.row_start[r] - m->u.csr.row_start[r - 1] : 0;
    switch (kind.shape) {
        case Shape::Band: {
            const int64_t lo = std::max<int64_t>(1, static_cast<int64_t>(r) - m->u.band.kl);
            const int64_t hi = std::min<int64_t>(m->columns, static_cast<int64_t>(r) + m->u.band.ku);
            return hi >= lo ? static_cast<int32_t>(hi - lo + 1) : 0;
        }
        case Shape::General: return m->columns;
        case Shape::Lower: return r;
        case Shape::None: return 0;
        default: return m->rows - r + 1;
    }
}

ZelRegisteredEntry MatrixRowStoredEntry(const ZelMatrix* m, const ObjectKind& kind, int32_t r, int32_t k) {
    const ZelRegisteredEntry none{k, -1};
    if (r < 1 || r > m->rows || k < 1 || !RecordSound(m, kind)) return none;
    if (kind.sparse()) {
        const int64_t pos = static_cast<int64_t>(m->u.csr.row_start[r - 1]) + k - 1;
        if (pos > m->u.csr.row_start[r] - 1 || pos < 1 || pos > m->count) return none;
        return {m->u.csr.col_index[pos - 1], static_cast<int32_t>(pos)};
    }
    if (!kind.dense()) return none;
    int64_t c;
    switch (kind.shape) {
        case Shape::Band:
            c = std::max<int64_t>(1, static_cast<int64_t>(r) - m->u.band.kl) + k - 1;
            if (c > std::min<int64_t>(m->columns, static_cast<int64_t>(r) + m->u.band.ku)) return none;
            break;
        case Shape::General:
            c = k;
            if (c > m->columns) return none;
            break;
        case Shape::Lower:
            c = k;
            if (c > r) return none;
            break;
        case Shape::None: return none;
        default:
            c = static_cast<int64_t>(r) + k - 1;
            if (c > m->columns) return none;
            break;
    }
    return {static_cast<int32_t>(c), DensePos(m, kind.shape, kind.extended, r, c)};
}

}  // namespace zel

using namespace zel;

namespace {

constexpr ZelComplex kComplexNaN{ZelNaN, ZelNaN};

// Vector position for a typed accessor: also refuses a missing object, an
// object that is not a vector, and an element type other than `want`.
int32_t TypedVectorPos(ZelVector* v, ElemType want, int32_t i, bool insert) {
    ObjectKind kind;
    if (!IsVector(v, &kind)) {
        if (v != nullptr && kind.matrix) v->last_error = ZEL_E_NOT_VECTOR;
        return ZEL_E_NOT_VECTOR;
    }
    if (kind.elem != want) return v->last_error = ZEL_E_TYPE;
    return ZelVectorElementPos(v, i, insert);
}

// Position of (i, j) in a sound dense general double matrix, or 0 when the
// full path must decide.
inline int64_t FastGeneralDoublePos(const ZelMatrix* m, int32_t i, int32_t j) {
    if (m == nullptr || !IsDenseGeneralDouble(m->type) || i < 1 || j < 1 || i > m->rows || j > m->columns) return 0;
    // The rule of RecordSound for this kind; rows and columns are >= i, j >= 1.
    if (!DenseHolds(m, int64_t{m->rows} * m->columns)) return 0;
    return (static_cast<int64_t>(j) - 1) * m->rows + i;
}

// Matrix position for a typed accessor; `kind` comes back decoded.
int32_t TypedMatrixPos(ZelMatrix* m, bool ok_double, bool ok_complex, int32_t i, int32_t j, bool insert,
                       ObjectKind* kind) {
    if (!IsMatrix(m, kind)) return m == nullptr ? ZEL_E_MISSING : ZEL_E_INVALID;
    const bool ok = (kind->elem == ElemType::Double && ok_double) || (kind->elem == ElemType::Complex && ok_complex);
    if (!ok) return ZEL_E_TYPE;
    return ZelMatrixElementPos(m, i, j, insert);
}

void RecordGetFailure(ZelMatrix* m, int32_t code) {
    if (m != nullptr) m->last_error = code;
}

template <class T>
T VectorGet(ZelVector* v, ElemType want, int32_t i, T zero, T failure) {
    const int32_t pos = TypedVectorPos(v, want, i, false);
    if (pos > 0) return Elems<T>(v)[pos - 1];
    return pos == ZEL_E_NOT_STORED ? zero : failure;
}

template <class T>
int32_t VectorSet(ZelVector* v, ElemType want, T value, int32_t i) {
    const int32_t pos = TypedVectorPos(v, want, i, true);
    if (pos > 0) Elems<T>(v)[pos - 1] = value;
    return pos;
}

ZelComplex MatrixGetComplex(ZelMatrix* m, int32_t i, int32_t j, bool accept_double) {
    ObjectKind kind;
    const int32_t pos = TypedMatrixPos(m, accept_double, true, i, j, false, &kind);
    if (pos <= 0) {
        RecordGetFailure(m, pos);
        const bool as_double = accept_double && m != nullptr && kind.matrix && kind.elem == ElemType::Double;
        if (pos == ZEL_E_NOT_STORED) return {0.0, 0.0};
        return as_double ? ZelComplex{ZelNaN, 0.0} : kComplexNaN;
    }
    if (kind.elem == ElemType::Double) return {Elems<double>(m)[pos - 1], 0.0};
    ZelComplex z = Elems<ZelComplex>(m)[pos - 1];
    if (kind.shape == Shape::Hermitian) {
        if (i == j) z.im = 0.0;
        else if (j < i) z.im = -z.im;
    }
    return z;
}

}  // namespace

extern "C" {

ZEL_API int32_t ZelVectorGetInt(ZelVector* v, int32_t i) { return VectorGet<int32_t>(v, ElemType::Int32, i, 0, -9999); }

ZEL_API double ZelVectorGetDouble(ZelVector* v, int32_t i) {
    return VectorGet<double>(v, ElemType::Double, i, 0.0, ZelNaN);
}

ZEL_API ZelComplex ZelVectorGetComplex(ZelVector* v, int32_t i) {
    return VectorGet<ZelComplex>(v, ElemType::Complex, i, ZelComplex{0.0, 0.0}, kComplexNaN);
}

ZEL_API int32_t ZelVectorSetInt(ZelVector* v, int32_t value, int32_t i) {
    return VectorSet<int32_t>(v, ElemType::Int32, value, i);
}

ZEL_API int32_t ZelVectorSetDouble(ZelVector* v, double value, int32_t i) {
    return VectorSet<double>(v, ElemType::Double, value, i);
}

ZEL_API int32_t ZelVectorSetComplex(ZelVector* v, const ZelComplex* value, int32_t i) {
    if (value == nullptr) {
        ObjectKind kind;
        if (IsVector(v, &kind)) v->last_error = ZEL_E_MISSING;
        return ZEL_E_MISSING;
    }
    return VectorSet<ZelComplex>(v, ElemType::Complex, *value, i);
}

ZEL_API double ZelMatrixGetDouble(ZelMatrix* m, int32_t i, int32_t j) {
    if (const int64_t fast = FastGeneralDoublePos(m, i, j)) return Elems<double>(m)[fast - 1];
    ObjectKind kind;
    const int32_t pos = TypedMatrixPos(m, true, false, i, j, false, &kind);
    if (pos > 0) return Elems<double>(m)[pos - 1];
    RecordGetFailure(m, pos);
    return pos == ZEL_E_NOT_STORED ? 0.0 : ZelNaN;
}

ZEL_API ZelComplex ZelMatrixGetComplex(ZelMatrix* m, int32_t i, int32_t j) { return MatrixGetComplex(m, i, j, false); }

ZEL_API ZelComplex ZelMatrixGetComplex2(ZelMatrix* m, int32_t i, int32_t j) { return MatrixGetComplex(m, i, j, true); }

ZEL_API int32_t ZelMatrixSetDouble(ZelMatrix* m, double value, int32_t i, int32_t j) {
    if (const int64_t fast = FastGeneralDoublePos(m, i, j)) {
        Elems<double>(m)[fast - 1] = value;
        return static_cast<int32_t>(fast);
    }
    ObjectKind kind;
    const int32_t pos = TypedMatrixPos(m, true, false, i, j, true, &kind);
    if (pos > 0) Elems<double>(m)[pos - 1] = value;
    return pos;
}

ZEL_API int32_t ZelMatrixSetComplex(ZelMatrix* m, const ZelComplex* value, int32_t i, int32_t j) {
    if (value == nullptr) return ZEL_E_MISSING;
    ObjectKind kind;
    if (!IsMatrix(m, &kind)) return m == nullptr ? ZEL_E_MISSING : ZEL_E_INVALID;
    ZelComplex z = *value;
    if (kind.shape == Shape::Hermitian && kind.elem == ElemType::Complex) {
        if (i == j) {
            if (std::fabs(z.im) > HermitianTolerance()) {
                // An index or record failure comes first; the refusal comes
                // before any insertion.
                const int32_t pos = ZelMatrixElementPos(m, i, j, false);
                return pos < 0 && pos != ZEL_E_NOT_STORED ? pos : ZEL_E_HERMITIAN_DIAG;
            }
            z.im = 0.0;
        } else if (i > j) {
            z.im = -z.im;
        }
    }
    const int32_t pos = TypedMatrixPos(m, false, true, i, j, true, &kind);
    if (pos > 0) Elems<ZelComplex>(m)[pos - 1] = z;
    return pos;
}

ZEL_API int32_t ZelVectorRegisteredCount(const ZelVector* v) {
    if (v == nullptr) return ZEL_E_NOT_VECTOR;
    return v->count;
}

ZEL_API ZelRegisteredEntry ZelVectorRegisteredIndex(const ZelVector* v, int32_t k) {
    const ZelRegisteredEntry none{k, -1};
    ObjectKind kind;
    if (!IsVector(v, &kind) || !RecordSound(v, kind) || k < 1 || k > v->count) return none;
    if (kind.dense()) return {k, k};
    if (kind.sparse() && v->indices != nullptr) return {v->indices[k - 1], k};
    return none;
}

ZEL_API int32_t ZelMatrixRegisteredCount(const ZelMatrix* m, int32_t r) {
    ObjectKind kind;
    if (!IsMatrix(m, &kind)) return 0;
    return MatrixRowStoredCount(m, kind, r);
}

ZEL_API ZelRegisteredEntry ZelMatrixRegisteredIndex(const ZelMatrix* m, int32_t r, int32_t k) {
    ObjectKind kind;
    if (!IsMatrix(m, &kind)) return {k, -1};
    return MatrixRowStoredEntry(m, kind, r, k);
}

}  // extern "C"
