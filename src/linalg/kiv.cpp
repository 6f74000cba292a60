// The Kiv common-memory block, the handle release both kinds share, and the
// dense handle: LU of an n x n column-major matrix (leading dimension n) in
// the block's values with the pivots in its row pointers.
//
// Invariants: a block has capacity >= 1 and 1 <= maximum < 2^31 - 1 (its row
// pointers hold maximum + 1 entries); a dense handle has 1 <= n <= maximum
// and n * n <= capacity. A handle whose fields break them, or whose copy of
// the block's fields differs from its block, answers as null.
// The block remembers when its values hold LU factors (factored_n), so that a
// second solve reuses them instead of factoring the factors.
#include <climits>
#include <cstring>

#include "frame/frame.hpp"
#include "kit/dense/dense.hpp"
#include "kit/service.hpp"
#include "kit/sparse/sparse_direct.hpp"
#include "linalg/kiv.hpp"

namespace zel::kiv {

void* Zeroed(int64_t count, size_t size) {
    if (count < 1 || static_cast<uint64_t>(count) > SIZE_MAX / size) return nullptr;
    const size_t bytes = static_cast<size_t>(count) * size;
    void* p = kit::Malloc(bytes);
    if (p != nullptr) std::memset(p, 0, bytes);
    return p;
}

void Release(void* p) { kit::Free(p); }

void CommonReset(const BlockFields& f, KivCommonMemory* block) {
    if (f.capacity <= 0) return;
    Touch(block);
    for (int64_t k = 0; k < f.capacity; ++k) f.values[k] = 0.0;
    if (f.column_indices != nullptr)
        for (int64_t k = 0; k < f.capacity; ++k) f.column_indices[k] = -1;
    for (int64_t k = 0; k < f.maximum; ++k) {
        f.rhs[k] = 0.0;
        f.solution[k] = 0.0;
        f.row_pointers[k] = -1;
    }
    f.row_pointers[f.maximum] = f.maximum + 1;
}

}  // namespace zel::kiv

namespace {

using namespace zel::kiv;

void CommonRelease(KivCommonMemory* b) {
    Release(b->values);
    Release(b->rhs);
    Release(b->solution);
    Release(b->row_pointers);
    Release(b->column_indices);
    std::memset(b, 0, offsetof(KivCommonMemory, kind));
}

// The arrays in order; 0, or the 1-based position of the first that failed.
int CommonInit(KivCommonMemory* b, int32_t capacity, int32_t maximum, int32_t withColumns) {
    if ((b->values = static_cast<double*>(Zeroed(capacity, sizeof(double)))) == nullptr) return 1;
    if ((b->rhs = static_cast<double*>(Zeroed(maximum, sizeof(double)))) == nullptr) return 2;
    if ((b->solution = static_cast<double*>(Zeroed(maximum, sizeof(double)))) == nullptr) return 3;
    if ((b->row_pointers = static_cast<int32_t*>(Zeroed(int64_t{maximum} + 1, sizeof(int32_t)))) == nullptr) return 4;
    if (withColumns != 0 && (b->column_indices = static_cast<int32_t*>(Zeroed(capacity, sizeof(int32_t)))) == nullptr)
        return 5;
    b->capacity = capacity;
    b->maximum = maximum;
    return 0;
}

bool Fits(int64_t n, int64_t maximum, int64_t capacity) { return n >= 1 && n <= maximum && n * n <= capacity; }

// The pivots an order-n factorisation writes lie in 1..n; the host may have
// written the block's row pointers since.
bool PivotsFit(const int32_t* ipiv, int32_t n) {
    for (int32_t k = 0; k < n; ++k)
        if (ipiv[k] < 1 || ipiv[k] > n) return false;
    return true;
}

KivGeneralSolver* Checked(KivGeneralSolver* h) {
    h = General(h);
    return h != nullptr && AgreesWithBlock(h) && Fits(h->n, h->maximum, h->capacity) ? h : nullptr;
}

}  // namespace

extern "C" {

ZEL_API KivCommonMemory* KivAllocCommonMemory(int32_t capacity, int32_t maximum, int32_t withColumns) {
    // maximum + 1 row pointers must be countable.
    if (capacity < 1 || maximum < 1 || maximum == INT_MAX) return nullptr;
    auto* b = static_cast<KivCommonMemory*>(Zeroed(1, sizeof(KivCommonMemory) + sizeof(BlockFields)));
    if (b == nullptr) return nullptr;
    if (CommonInit(b, capacity, maximum, withColumns) != 0) {
        CommonRelease(b);
        Release(b);
        return nullptr;
    }
    if (!zel::Adopt(b, zel::OwnRecord::KivBlock)) {
        CommonRelease(b);
        Release(b);
        return nullptr;
    }
    b->kind = kBlockKind;
    std::memcpy(KeptFields(b), b, sizeof(BlockFields));
    CommonReset(*reinterpret_cast<const BlockFields*>(b), b);
    return b;
}

ZEL_API void KivFreeCommonMemory(KivCommonMemory* block) {
    block = Block(block);
    if (block == nullptr) return;
    zel::Disown(block);
    CommonRelease(block);
    block->kind = 0;
    Release(block);
}

ZEL_API KivGeneralSolver* KivGeneralAlloc(int32_t n, int32_t nrhs, KivCommonMemory* block) {
    block = Block(block);
    if (n <= 0 || nrhs != 1 || block == nullptr || !Fits(n, block->maximum, block->capacity)) return nullptr;
    auto* h = static_cast<KivGeneralSolver*>(Zeroed(1, sizeof(KivGeneralSolver)));
    if (h == nullptr) return nullptr;
    std::memcpy(h, block, sizeof(BlockFields));
    h->common = block;
    h->trans = 'N';
    h->nrhs = 1;
    h->lda = h->ldb = 1;
    h->n = n;
    h->info = 0;
    if (!zel::Adopt(h, zel::OwnRecord::KivGeneral)) {
        Release(h);
        return nullptr;
    }
    h->kind = kGeneralKind;
    Reset(h);
    return h;
}

// Also KivSparseFree: either kind of handle; a sparse handle's solver state,
// if any survived, goes with it.
ZEL_API void KivGeneralFree(void* handle) {
    if (IsGeneral(handle)) {
        static_cast<KivGeneralSolver*>(handle)->kind = 0;
    } else if (IsSparse(handle)) {
        auto* h = static_cast<KivSparseSolver*>(handle);
        kit::SparseDirect(h->pt, 1, 1, h->matrix_type, -1, 0, nullptr, nullptr, nullptr, nullptr, 1, h->iparm, 0,
                          nullptr, nullptr, nullptr);
        h->kind = 0;
    } else {
        return;
    }
    zel::Disown(handle);
    Release(handle);
}

ZEL_API void KivSparseFree(void* handle) __attribute__((alias("KivGeneralFree")));

ZEL_API void KivGeneralReset(KivGeneralSolver* handle) {
    if (KivGeneralSolver* h = Checked(handle)) Reset(h);
}

ZEL_API int32_t KivGeneralSetEquationSize(KivGeneralSolver* handle, int32_t n) {
    KivGeneralSolver* h = Checked(handle);
    if (h == nullptr) return -1;
    if (Fits(n, h->maximum, h->capacity) && n != h->n) {
        h->n = n;
        Reset(h);
    }
    return h->maximum;
}

ZEL_API void KivGeneralSetMatrixElement(KivGeneralSolver* handle, int32_t row, int32_t column, double value) {
    KivGeneralSolver* h = Checked(handle);
    if (h == nullptr || !InRange(row, h->n) || !InRange(column, h->n)) return;
    Touch(h->common);
    h->values[int64_t{h->n} * (column - 1) + row - 1] = value;
}

ZEL_API double KivGeneralGetMatrixElement(KivGeneralSolver* handle, int32_t row, int32_t column) {
    KivGeneralSolver* h = Checked(handle);
    if (h == nullptr || !InRange(row, h->n) || !InRange(column, h->n)) return 0.0;
    return h->values[int64_t{h->n} * (column - 1) + row - 1];
}

ZEL_API int32_t KivGeneralSetConstantVectorElement(KivGeneralSolver* handle, int32_t i, double value) {
    return SetRhs(Checked(handle), i, value);
}

ZEL_API double KivGeneralGetConstantVectorElement(KivGeneralSolver* handle, int32_t i) {
    return RhsAt(Checked(handle), i);
}

ZEL_API double KivGeneralGetSolutionVectorElement(KivGeneralSolver* handle, int32_t i) {
    return SolutionAt(Checked(handle), i);
}

ZEL_API int32_t KivGeneralSolve(KivGeneralSolver* handle) {
    KivGeneralSolver* h = Checked(handle);
    if (h == nullptr) return -1;
    const int n = h->n;
    h->lda = h->ldb = n;
    KivCommonMemory* block = h->common;
    if (block->factored_n != n) {
        h->info = kit::Getrf(n, n, h->values, h->row_pointers);
        block->factored_n = n;
        block->factor_info = h->info;
    } else {
        // The values already hold this order's factors; pivots that leave
        // them answer as a damaged handle.
        if (block->factor_info == 0 && !PivotsFit(h->row_pointers, n)) return -1;
        h->info = block->factor_info;
    }
    if (h->info != 0) return h->info;
    std::memcpy(h->solution, h->rhs, sizeof(double) * static_cast<size_t>(n));
    h->info = kit::Getrs('N', n, 1, h->values, h->row_pointers, h->solution);
    return h->info;
}

ZEL_API int32_t KivGeneralGetLastError(KivGeneralSolver* handle) {
    KivGeneralSolver* h = Checked(handle);
    return h != nullptr ? h->info : -1;
}

}  // extern "C"
