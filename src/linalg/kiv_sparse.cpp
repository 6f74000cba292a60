// The Kiv sparse handle: entries appended row by row into the block's values
// and column indices (slots 0..nnz-1 in the order given), 1-based row starts
// in its row pointers (-1: row not started; row pointer n = nnz + 1), solved
// by the kit's sparse direct solver in one call of analysis, factorisation,
// solve and release.
//
// Invariants: 1 <= n <= maximum, 1 <= nnz <= capacity, the block has column
// indices, 0 <= entered <= nnz, 0 <= rows started <= n, the type, nrhs,
// maxfct and mnum as creation set them, no solver state held between calls,
// and the copy of the block's fields equal to the block's; a handle whose
// fields break them answers as null.
// Every row pointer the handle reads is checked to lie within the entered
// slots: a dense handle over the same block writes its pivots there.
#include <algorithm>
#include <cstring>

#include "frame/frame.hpp"
#include "kit/sparse/sparse_direct.hpp"
#include "linalg/kiv.hpp"

namespace {

using namespace zel::kiv;

constexpr int kAnalyse = 11;
constexpr int kFactorise = 22;
constexpr int kSolve = 33;
constexpr int kRelease = -1;

bool ValidType(int32_t t) { return t == -2 || t == 2 || t == 11; }

KivSparseSolver* Checked(KivSparseSolver* h) {
    h = Sparse(h);
    if (h == nullptr) return nullptr;
    // The solver reads nrhs columns of the vectors and the values as the type
    // says, so only the values creation set pass; every solve ends with the
    // release, so between calls the solver's handle holds nothing.
    const bool sound = AgreesWithBlock(h) && ValidType(h->matrix_type) && h->nrhs == 1 && h->maxfct == 1 &&
                       h->mnum == 1 && h->pt[0] == nullptr && InRange(h->n, h->maximum) &&
                       InRange(h->declared, h->capacity) && h->column_indices != nullptr && h->entered >= 0 &&
                       h->entered <= h->declared && h->rows_started >= 0 && h->rows_started <= h->n;
    return sound ? h : nullptr;
}

void InitSolverParams(KivSparseSolver* h, int32_t type) {
    h->matrix_type = type;
    h->nrhs = 1;
    std::fill(std::begin(h->iparm), std::end(h->iparm), 0);
    h->iparm[0] = 1;  // the values below, not the defaults
    h->iparm[1] = 2;  // nested dissection
    h->iparm[2] = ZelProcessorCount.load(std::memory_order_relaxed);
    h->iparm[7] = 2;    // refinement steps at most
    h->iparm[9] = 13;   // pivot perturbation 1e-13
    h->iparm[10] = 1;   // scaling
    h->iparm[17] = -1;  // report the factor's non-zeros
    h->iparm[18] = -1;  // and the operation count
    h->maxfct = 1;
    h->mnum = 1;
    h->error = 0;
    h->msglvl = 0;
    std::fill(std::begin(h->pt), std::end(h->pt), nullptr);
}

void ResetSparse(KivSparseSolver* h) {
    Reset(h);
    h->row_pointers[h->n] = h->declared + 1;
    h->entered = 0;
    h->rows_started = 0;
}

int Phase(KivSparseSolver* h, int phase, double* b, double* x) {
    h->phase = phase;
    const double* a = phase == kRelease ? &h->spare : h->values;
    kit::SparseDirect(h->pt, h->maxfct, h->mnum, h->matrix_type, phase, h->n, a, h->row_pointers, h->column_indices,
                      &h->perm, h->nrhs, h->iparm, h->msglvl, b, x, &h->error);
    return h->error;
}

// The 1-based positions [first, next) of a row, when both ends were written
// by the assembly and lie within the declared slots.
bool RowSpan(const KivSparseSolver* h, int32_t row, int64_t* first, int64_t* next) {
    *first = h->row_pointers[row - 1];
    *next = h->row_pointers[row];
    return *first >= 1 && *next >= *first && *next <= int64_t{h->declared} + 1;
}

double* Slot(KivSparseSolver* handle, int32_t slot) {
    KivSparseSolver* h = Checked(handle);
    return h != nullptr && slot >= 0 && slot < h->capacity ? &h->values[slot] : nullptr;
}

}  // namespace

extern "C" {

ZEL_API KivSparseSolver* KivSparseAlloc(int32_t n, int32_t nnz, int32_t matrixType, KivCommonMemory* block) {
    block = Block(block);
    if (n < 1 || nnz < 1 || !ValidType(matrixType) || block == nullptr) return nullptr;
    if (n > block->maximum || nnz > block->capacity || block->column_indices == nullptr) return nullptr;
    auto* h = static_cast<KivSparseSolver*>(Zeroed(1, sizeof(KivSparseSolver)));
    if (h == nullptr) return nullptr;
    std::memcpy(h, block, sizeof(BlockFields));
    h->common = block;
    h->n = n;
    h->declared = nnz;
    h->entered = 0;
    InitSolverParams(h, matrixType);
    if (!zel::Adopt(h, zel::OwnRecord::KivSparse)) {
        Release(h);
        return nullptr;
    }
    h->kind = kSparseKind;
    ResetSparse(h);
    return h;
}

ZEL_API void KivSparseReset(KivSparseSolver* handle) {
    if (KivSparseSolver* h = Checked(handle)) ResetSparse(h);
}

ZEL_API int32_t KivSparseSetEquationSize(KivSparseSolver* handle, int32_t n, int32_t nnz) {
    KivSparseSolver* h = Checked(handle);
    if (h == nullptr) return -1;
    if (!InRange(n, h->maximum)) return 1;
    const bool changed = n != h->n;
    h->n = n;
    // rows started may not exceed the new n; the assembly restarts below
    // whenever n changed, and the refusal keeps it consistent too.
    h->rows_started = std::min(h->rows_started, n);
    if (!InRange(nnz, h->capacity)) return 2;
    if (nnz != h->declared) {
        h->declared = nnz;
        ResetSparse(h);
        return 0;
    }
    if (changed) ResetSparse(h);
    return 0;
}

ZEL_API int32_t KivSparseAddNonZeroMatrixElement(KivSparseSolver* handle, int32_t row, int32_t column, double value) {
    KivSparseSolver* h = Checked(handle);
    if (h == nullptr) return -1;
    // A full matrix answers 2 whatever the entry; only then are its indices judged.
    if (h->entered >= h->declared) return 2;
    if (!InRange(row, h->n) || !InRange(column, h->n)) return 1;
    Touch(h->common);
    h->values[h->entered] = value;
    h->column_indices[h->entered] = column;
    ++h->entered;
    if (row == h->rows_started) return 0;
    if (row == h->rows_started + 1) {
        h->row_pointers[h->rows_started] = h->entered;
        ++h->rows_started;
        return 0;
    }
    return 3;
}

ZEL_API int32_t KivSparseGetInternalIndex(KivSparseSolver* handle, int32_t row, int32_t column) {
    KivSparseSolver* h = Checked(handle);
    if (h == nullptr || !InRange(row, h->n)) return -1;
    int64_t lo = 0, next = 0;
    if (!RowSpan(h, row, &lo, &next)) return -1;
    int64_t hi = next - 1;
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        const int64_t d = int64_t{column} - h->column_indices[mid - 1];
        if (d > 0) lo = mid + 1;
        else if (d < 0) hi = mid - 1;
        else return static_cast<int32_t>(mid - 1);
    }
    return -1;
}

ZEL_API int32_t KivSparseGetInternalOffsetIndex(KivSparseSolver* handle, int32_t row, int32_t column, int32_t k) {
    KivSparseSolver* h = Checked(handle);
    if (h == nullptr || !InRange(row, h->n) || k < 0) return -1;
    int64_t first = 0, next = 0;
    if (!RowSpan(h, row, &first, &next)) return -1;
    const int64_t p = first + k;
    return p < next && h->column_indices[p - 1] == column ? static_cast<int32_t>(p - 1) : -1;
}

ZEL_API double KivSparseGetInternalValue(KivSparseSolver* handle, int32_t slot) {
    const double* v = Slot(handle, slot);
    return v != nullptr ? *v : 0.0;
}

ZEL_API void KivSparseSetInternalValue(KivSparseSolver* handle, int32_t slot, double value) {
    double* v = Slot(handle, slot);
    if (v == nullptr || value == 0.0) return;  // a zero never replaces a value; a NaN does
    Touch(handle->common);
    *v = value;
}

ZEL_API void KivSparseAddInternalValue(KivSparseSolver* handle, int32_t slot, double value) {
    double* v = Slot(handle, slot);
    if (v == nullptr) return;
    Touch(handle->common);
    *v += value;
}

ZEL_API int32_t KivSparseSetConstantVectorElement(KivSparseSolver* handle, int32_t i, double value) {
    return SetRhs(Checked(handle), i, value);
}

ZEL_API double KivSparseGetConstantVectorElement(KivSparseSolver* handle, int32_t i) {
    return RhsAt(Checked(handle), i);
}

ZEL_API double KivSparseGetSolutionVectorElement(KivSparseSolver* handle, int32_t i) {
    return SolutionAt(Checked(handle), i);
}

ZEL_API int32_t KivSparseSolve(KivSparseSolver* handle) {
    KivSparseSolver* h = Checked(handle);
    if (h == nullptr) return -1;
    if (h->entered != h->declared) return 1;
    // The solver reads as many slots as the last row pointer says; a dense
    // handle over the block may have written pivots there.
    if (h->row_pointers[h->n] != h->declared + 1) {
        h->phase = kAnalyse;
        h->error = kit::kSparseInput;
        return 2;
    }
    if (Phase(h, kAnalyse, &h->spare, &h->spare) != 0) return 2;
    int result = 0;
    if (Phase(h, kFactorise, &h->spare, &h->spare) != 0) {
        result = 3;
    } else {
        h->iparm[7] = 2;
        if (Phase(h, kSolve, h->rhs, h->solution) != 0) result = 4;
    }
    // The failing phase's error stays in the handle; the release's counts only on success.
    const int32_t failed = h->error;
    const int32_t released = Phase(h, kRelease, &h->spare, &h->spare);
    if (result != 0) {
        h->error = failed;
        return result;
    }
    return released;
}

ZEL_API int32_t KivSparseGetLastError(KivSparseSolver* handle) {
    KivSparseSolver* h = Checked(handle);
    return h != nullptr ? h->error : -1;
}

}  // extern "C"
