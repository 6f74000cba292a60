// Sparse direct path of the LU family: the decomposition analyses and factors
// A's row-compressed arrays into the solver's handle (kit/sparse/sparse_direct.hpp),
// the solve reads B and writes X, and ZelLuSparseDispose releases the
// factorisation. The solver's parameter array holds the kit's parameters.
//
// The kit reads A's arrays up to the last row start, so A is refused unless
// it is square, of the element type its solver type names, and has its row
// starts inside the stored elements; B and X are checked as the dense solves
// check X, and X must hold as many columns as B gives. Whatever the handle held is released before a new decomposition,
// by the dispose (also for a solver that once saw a dense matrix) and when
// the solver is freed.
#include <algorithm>

#include "frame/frame.hpp"
#include "kit/sparse/sparse_direct.hpp"
#include "linalg/lu.hpp"
#include "objects/access.hpp"
#include "objects/own_records.hpp"
#include "objects/soundness.hpp"

namespace zel {
namespace {

constexpr int kMaxfct = 1;
constexpr int kMnum = 1;
constexpr int kMsglvl = 0;
constexpr int kDecompose = 12;  // analysis and factorisation
constexpr int kSolve = 33;      // solve with iterative refinement
constexpr int kRelease = -1;

bool ComplexType(int mtype) { return mtype == 3 || mtype == 4 || mtype == -4 || mtype == 6 || mtype == 13; }

int32_t Call(ZelLuSolver* solver, int mtype, int phase, const ZelMatrix* a, int nrhs, void* b, void* x) {
    int error = 0;
    kit::SparseDirect(solver->sparse_handle, kMaxfct, kMnum, mtype, phase, a != nullptr ? a->columns : 0,
                      a != nullptr ? a->data : nullptr, a != nullptr ? a->u.csr.row_start : nullptr,
                      a != nullptr ? a->u.csr.col_index : nullptr, nullptr, nrhs, solver->sparse_params, kMsglvl, b, x,
                      &error);
    return error;
}

int32_t CheckSparse(const ZelMatrix* a, const ObjectKind& kind, int mtype) {
    if (kind.elem == ElemType::Int32 || ComplexType(mtype) != (kind.elem == ElemType::Complex)) return ZEL_E_TYPE;
    if (a->rows != a->columns || a->rows < 1) return ZEL_E_SIZE;
    if (!RecordSound(a, kind)) return ZEL_E_SIZE;
    // The last row start bounds every read of the columns and values.
    const int64_t last = a->u.csr.row_start[a->rows];
    if (last < 1 || last - 1 > a->capacity) return ZEL_E_SIZE;
    return ZEL_OK;
}

void SetParameters(int32_t* iparm) {
    std::fill(iparm, iparm + kit::kSparseParams, 0);
    iparm[0] = 1;  // the values below, not the defaults
    iparm[1] = 2;  // nested dissection
    iparm[2] = ZelProcessorCount.load(std::memory_order_relaxed);
    iparm[7] = 2;   // refinement steps at most
    iparm[9] = 13;  // pivot perturbation 1e-13
    iparm[10] = 1;  // scaling
}

}  // namespace

int32_t LuSparseRelease(ZelLuSolver* solver) {
    const int32_t rc = Call(solver, 0, kRelease, nullptr, 1, nullptr, nullptr);
    std::fill(std::begin(solver->sparse_handle), std::end(solver->sparse_handle), nullptr);
    return rc;
}

int32_t ZelLuDecompSparse(ZelLuSolver* solver, ZelMatrix* a, ZelVector*, ZelVector*, int32_t options) {
    const int mtype = ZelSparseMatrixType(a->type, options);
    if (mtype == 0) return solver->status = ZEL_E_DIFFER;
    if (int32_t rc = CheckSparse(a, KindOf(a), mtype); rc != ZEL_OK) return solver->status = rc;
    LuSparseRelease(solver);
    SetParameters(solver->sparse_params);
    return solver->status = Call(solver, mtype, kDecompose, a, 1, nullptr, nullptr);
}

int32_t ZelLuSolveSparse(ZelLuSolver* solver, ZelMatrix* a, void* b, void* x, ZelVector*, void*, int32_t,
                         int32_t options) {
    const int mtype = ZelSparseMatrixType(a->type, options);
    // No factorisation has a type of 0: the kit's answer, without reading anything.
    if (mtype == 0) return solver->status = kit::kSparseInput;
    const ObjectKind kind = KindOf(a);
    if (int32_t rc = CheckSparse(a, kind, mtype); rc != ZEL_OK) return solver->status = rc;
    void* bdata = nullptr;
    void* xdata = nullptr;
    int bcols = 0, xcols = 0;
    if (int32_t rc = CheckRhs(b, kind.elem, a->rows, &bdata, &bcols); rc != ZEL_OK) return solver->status = rc;
    if (int32_t rc = CheckRhs(x, kind.elem, a->rows, &xdata, &xcols); rc != ZEL_OK) return solver->status = rc;
    // B alone gives the count of right-hand sides; X needs room for as many
    // solutions of n: a vector long enough, or a matrix of that many columns.
    const auto* xa = static_cast<const ZelArray*>(x);
    const int64_t xroom = KindOf(xa).vector ? xa->size / a->rows : xcols;
    if (xroom < bcols) return solver->status = ZEL_E_SIZE;
    if (bcols < 1) return solver->status = ZEL_OK;  // no right-hand sides
    solver->sparse_params[5] = 0;                   // the solution goes to X, B stays
    solver->sparse_params[11] = 0;                  // A X = B whatever the transpose code
    return solver->status = Call(solver, mtype, kSolve, a, bcols, bdata, xdata);
}

}  // namespace zel

using namespace zel;

extern "C" {

ZEL_API int32_t ZelLuSparseDispose(ZelLuSolver* solver, void*, void*, void*, int32_t) {
    if (!Owns(solver, OwnRecord::LuSolver)) return ZEL_E_MISSING;
    // A solver that once decomposed a dense matrix answered 0 here and kept
    // its status; it still does, but the factorisation is released.
    const bool sawDense = Has(solver->flags, ZEL_DENSE);
    const int32_t rc = LuSparseRelease(solver);
    if (sawDense) return ZEL_OK;
    return solver->status = rc;
}

}  // extern "C"
