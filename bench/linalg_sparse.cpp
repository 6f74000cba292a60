// The sparse direct solvers side by side with SuiteSparse called directly on
// the same matrix (assembly not timed): sparse ZelLuDecomp + ZelLuSolve and
// KivSparseSolve against UMFPACK (type 11: a 2-D convection-diffusion
// operator; type -2: the 5-point Laplacian, full matrix) and CHOLMOD (type 2:
// the Laplacian's upper triangle, simplicial LL^T as the library runs it, and
// supernodal for comparison) at n = 10^4 and 2.5 * 10^5. KivGeneralSolve
// against dgetrf_ + dgetrs_ at n = 256 and 1024; both sides copy A in.
#include <benchmark/benchmark.h>

#include <cholmod.h>
#include <umfpack.h>

#include <cstring>
#include <random>
#include <vector>

#include "frame/frame.hpp"
#include "lu_reference.hpp"
#include "pair.hpp"
#include "zel/zel.h"

namespace {

using Index = SuiteSparse_long;

// A g x g grid operator in 1-based row-compressed form with ascending
// columns: the 5-point Laplacian, or with convection (first-order upwind,
// velocity (1, 1) / 2 in grid units) added; upperOnly keeps the upper triangle.
struct Csr {
    int n = 0;
    // ia starts as {1}, so Grid only has to append each row's end after its entries; once built it
    // has n + 1 entries, and row r spans ia[r] - 1 up to ia[r + 1] - 1.
    std::vector<int> ia{1}, ja;
    std::vector<double> a;
};

// Each node i = r * g + q adds its neighbours in the order i - g, i - 1, i, i + 1, i + g, which is
// ascending column order without a sort. With convection the couplings to i - g and i - 1 become
// -1.5 and the diagonal 5, so every interior row still sums to zero. For g = 2 with upperOnly, row
// 0 keeps 1-based columns 1, 2, 3 (values 4, -1, -1) and row 3 keeps only its diagonal.
Csr Grid(int g, bool convection, bool upperOnly) {
    Csr c;
    c.n = g * g;
    const double cv = convection ? 0.5 : 0.0;
    for (int r = 0; r < g; ++r)
        for (int q = 0; q < g; ++q) {
            const int i = r * g + q;
            auto add = [&](int j, double v) {
                // Dropping j < i keeps the diagonal and the i + 1 and i + g couplings, which is
                // the upper triangle.
                if (upperOnly && j < i) return;
                c.ja.push_back(j + 1);
                c.a.push_back(v);
            };
            if (r > 0) add(i - g, -1 - cv);
            if (q > 0) add(i - 1, -1 - cv);
            add(i, 4 + 2 * cv);
            if (q + 1 < g) add(i + 1, -1);
            if (r + 1 < g) add(i + g, -1);
            c.ia.push_back(static_cast<int>(c.ja.size()) + 1);
        }
    return c;
}

// The same matrix in 0-based compressed columns for SuiteSparse.
struct Csc {
    std::vector<Index> p, i;
    std::vector<double> x;
};

// Transposes by a counting sort. A 1-based column j bumps p[j], the slot just after 0-based column
// j - 1, so the prefix sum turns p into column starts with p[0] = 0. Rows are then scattered in
// ascending order, so each column's row indices come out sorted. For g = 2 upper-only, ja = 1 2 3
// 2 4 3 4 4 gives p = 0 1 3 5 8.
Csc Columns(const Csr& c) {
    Csc m;
    m.p.assign(c.n + 1, 0);
    for (int j : c.ja) ++m.p[j];
    for (int k = 0; k < c.n; ++k) m.p[k + 1] += m.p[k];
    // fill holds the next free slot of each column and advances as entries land in it.
    std::vector<Index> fill(m.p.begin(), m.p.end() - 1);
    m.i.resize(c.ja.size());
    m.x.resize(c.ja.size());
    for (int row = 0; row < c.n; ++row)
        for (int k = c.ia[row] - 1; k < c.ia[row + 1] - 1; ++k) {
            const Index q = fill[c.ja[k] - 1]++;
            m.i[q] = row;
            m.x[q] = c.a[k];
        }
    return m;
}

// A sparse ZelMatrix over copies of the arrays, filled by hand.
ZelMatrix* SparseObject(const Csr& c, uint32_t shape) {
    ZelMatrix* m = ZelMatrixAlloc(c.n, c.n, 0, 0, shape | ZEL_SPARSE | ZEL_DOUBLE);
    // The arrays the allocator made are freed and replaced by ones sized to this matrix, and
    // capacity and count are then both set to nnz.
    ZelFree(m->data);
    ZelFree(m->u.csr.col_index);
    ZelFree(m->u.csr.row_start);
    ZelFree(m->u.csr.row_end);
    const size_t nnz = c.ja.size();
    m->data = ZelAlloc(nnz, sizeof(double));
    m->u.csr.col_index = static_cast<int32_t*>(ZelAlloc(nnz, sizeof(int32_t)));
    m->u.csr.row_start = static_cast<int32_t*>(ZelAlloc(c.n + 1, sizeof(int32_t)));
    m->u.csr.row_end = static_cast<int32_t*>(ZelAlloc(c.n, sizeof(int32_t)));
    std::memcpy(m->data, c.a.data(), nnz * sizeof(double));
    std::memcpy(m->u.csr.col_index, c.ja.data(), nnz * sizeof(int32_t));
    std::memcpy(m->u.csr.row_start, c.ia.data(), (c.n + 1) * sizeof(int32_t));
    // row_end is ia shifted by one entry, so row i ends exactly where row i + 1 starts and the
    // rows stay contiguous.
    std::memcpy(m->u.csr.row_end, c.ia.data() + 1, c.n * sizeof(int32_t));
    m->capacity = m->count = static_cast<int32_t>(nnz);
    return m;
}

// Analyses, factorises, solves and frees on every call, so each iteration repeats the whole work,
// as the library side does with one decompose and solve. The status codes are ORed only so that
// DoNotOptimize keeps the calls.
void Umfpack(const Csc& m, int n, const double* b, double* x) {
    void *symbolic = nullptr, *numeric = nullptr;
    double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
    umfpack_dl_defaults(control);
    Index rc = umfpack_dl_symbolic(n, n, m.p.data(), m.i.data(), m.x.data(), &symbolic, control, info);
    rc |= umfpack_dl_numeric(m.p.data(), m.i.data(), m.x.data(), symbolic, &numeric, control, info);
    rc |= umfpack_dl_solve(UMFPACK_A, m.p.data(), m.i.data(), m.x.data(), x, b, numeric, control, info);
    umfpack_dl_free_numeric(&numeric);
    umfpack_dl_free_symbolic(&symbolic);
    benchmark::DoNotOptimize(rc);
}

// Wraps the compressed columns in a cholmod_sparse header that points into upper's arrays, with
// stype 1 so only the upper triangle is read; the right-hand side is wrapped the same way around
// b. The solution that cholmod_l_solve allocates is copied into x and freed. The common block is
// started and finished inside the call, so no factor or state persists between iterations.
void Cholmod(Csc& upper, int n, double* b, double* x, bool supernodal) {
    cholmod_common cc;
    cholmod_l_start(&cc);
    cc.supernodal = supernodal ? CHOLMOD_SUPERNODAL : CHOLMOD_SIMPLICIAL;
    cc.final_ll = 1;
    cholmod_sparse a{};
    a.nrow = a.ncol = n;
    a.nzmax = upper.i.size();
    a.p = upper.p.data();
    a.i = upper.i.data();
    a.x = upper.x.data();
    a.stype = 1;
    a.itype = CHOLMOD_LONG;
    a.xtype = CHOLMOD_REAL;
    a.dtype = CHOLMOD_DOUBLE;
    a.sorted = a.packed = 1;
    cholmod_dense bd{};
    bd.nrow = n;
    bd.ncol = 1;
    // For a single column, both the leading dimension and the capacity are n.
    bd.nzmax = bd.d = n;
    bd.x = b;
    bd.xtype = CHOLMOD_REAL;
    bd.dtype = CHOLMOD_DOUBLE;
    cholmod_factor* l = cholmod_l_analyze(&a, &cc);
    cholmod_l_factorize(&a, l, &cc);
    cholmod_dense* xd = cholmod_l_solve(CHOLMOD_A, l, &bd, &cc);
    std::memcpy(x, xd->x, n * sizeof(double));
    cholmod_l_free_dense(&xd, &cc);
    cholmod_l_free_factor(&l, &cc);
    cholmod_l_finish(&cc);
}

// In this order the values select mtype 11, 2 and -2 in SparseCase.
enum class Problem { Convection11, Laplacian2, LaplacianIndefinite };

struct SparseCase {
    int mtype;
    int32_t options;
    Csr csr;  // what the library is given
    Csc csc;  // what SuiteSparse is given
    std::vector<double> b, x;
    ZelMatrix* a = nullptr;
    ZelVector *bv = nullptr, *xv = nullptr;
    ZelLuSolver* solver = nullptr;
    KivCommonMemory* block = nullptr;
    KivSparseSolver* handle = nullptr;

    // All three sides solve against a right-hand side of ones: b for SuiteSparse, bv for the
    // library's LU, and the constant vector set into handle for KivSparseSolve.
    SparseCase(Problem p, int g) {
        // Only the convection operator is unsymmetric; the other two give the library the upper
        // triangle as a symmetric object.
        const bool upper = p != Problem::Convection11;
        mtype = p == Problem::Convection11 ? 11 : p == Problem::Laplacian2 ? 2 : -2;
        // The positive-definite option goes only with mtype 2, the one case whose Direct side is
        // CHOLMOD.
        options = mtype == 2 ? ZEL_LU_POSITIVE_DEFINITE : 0;
        csr = Grid(g, p == Problem::Convection11, upper);
        // UMFPACK factors the full matrix; CHOLMOD the upper triangle.
        csc = Columns(mtype == -2 ? Grid(g, false, false) : csr);
        const int n = csr.n;
        b.assign(n, 1.0);
        x.assign(n, 0.0);
        a = SparseObject(csr, upper ? ZEL_SYMMETRIC : ZEL_GENERAL);
        bv = ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
        xv = ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
        std::fill_n(static_cast<double*>(bv->data), n, 1.0);
        solver = ZelLuSolverAlloc();
        const int nnz = static_cast<int>(csr.ja.size());
        // The handle is built over this block.
        block = KivAllocCommonMemory(nnz, n, 1);
        handle = KivSparseAlloc(n, nnz, mtype, block);
        // The handle is filled from the same rows, with row numbers made 1-based; the columns in
        // ja are already 1-based.
        for (int row = 0; row < n; ++row)
            for (int k = csr.ia[row] - 1; k < csr.ia[row + 1] - 1; ++k)
                KivSparseAddNonZeroMatrixElement(handle, row + 1, csr.ja[k], csr.a[k]);
        for (int i = 1; i <= n; ++i) KivSparseSetConstantVectorElement(handle, i, 1.0);
    }
    // The handle is freed before the block it was allocated over.
    ~SparseCase() {
        ZelLuSolverFree(solver);
        ZelMatrixFree(a);
        ZelVectorFree(bv);
        ZelVectorFree(xv);
        KivSparseFree(handle);
        KivFreeCommonMemory(block);
    }
    // Both the decomposition and the solve run in every iteration, with no pivot vectors.
    void Lu() {
        int32_t rc = ZelLuDecomp(solver, a, nullptr, nullptr, options);
        rc |= ZelLuSolve(solver, a, bv, xv, nullptr, nullptr, 0, options);
        benchmark::DoNotOptimize(rc);
    }
    void Kiv() { benchmark::DoNotOptimize(KivSparseSolve(handle)); }
    // mtype 2 goes to CHOLMOD, where supernodal picks the factorisation; every other case goes to
    // UMFPACK, and the flag has no effect there.
    void Direct(bool supernodal = false) {
        if (mtype == 2) Cholmod(csc, csr.n, b.data(), x.data(), supernodal);
        else Umfpack(csc, csr.n, b.data(), x.data());
    }
};

// The first callable is the library side and the second the SuiteSparse side.
void SparseLu(benchmark::State& state, Problem p) {
    SparseCase c(p, static_cast<int>(state.range(0)));
    bench::RunPair(
        state, [&] { c.Lu(); }, [&] { c.Direct(); });
}
void SparseKiv(benchmark::State& state, Problem p) {
    SparseCase c(p, static_cast<int>(state.range(0)));
    bench::RunPair(
        state, [&] { c.Kiv(); }, [&] { c.Direct(); });
}
// The library's simplicial factorisation against CHOLMOD's supernodal one,
// which would start threads of its own.
void SparseLuVsSupernodal(benchmark::State& state) {
    // Laplacian2 is the only problem whose Direct side is CHOLMOD, so Direct(true) reaches the
    // supernodal path.
    SparseCase c(Problem::Laplacian2, static_cast<int>(state.range(0)));
    bench::RunPair(
        state, [&] { c.Lu(); }, [&] { c.Direct(true); });
}

// n = 10^4 (grid 100) and 2.5 * 10^5 (grid 500, seconds a factorisation).
void Small(benchmark::internal::Benchmark* b) {
    // UseManualTime reports the times given through SetIterationTime rather than the loop's own
    // clock, over 30 fixed iterations at grid 100.
    b->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
}
void Large(benchmark::internal::Benchmark* b) {
    b->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
}

// Expands to seven registrations: the three problems for both library paths, plus the supernodal
// comparison. BENCHMARK_CAPTURE passes the Problem after state and names each run by its tag, and
// apply adds the grid size and the timing settings.
#define SPARSE_PAIRS(apply)                                                                     \
    BENCHMARK_CAPTURE(SparseLu, convection_11, Problem::Convection11)->Apply(apply);            \
    BENCHMARK_CAPTURE(SparseKiv, convection_11, Problem::Convection11)->Apply(apply);           \
    BENCHMARK_CAPTURE(SparseLu, laplacian_2, Problem::Laplacian2)->Apply(apply);                \
    BENCHMARK_CAPTURE(SparseKiv, laplacian_2, Problem::Laplacian2)->Apply(apply);               \
    BENCHMARK_CAPTURE(SparseLu, laplacian_minus2, Problem::LaplacianIndefinite)->Apply(apply);  \
    BENCHMARK_CAPTURE(SparseKiv, laplacian_minus2, Problem::LaplacianIndefinite)->Apply(apply); \
    BENCHMARK(SparseLuVsSupernodal)->Apply(apply)

SPARSE_PAIRS(Small);
// Together the two expansions register 14 benchmarks.
SPARSE_PAIRS(Large);

struct DenseCase {
    int n;
    std::vector<double> a0, b0;
    KivCommonMemory* block;
    KivGeneralSolver* handle;
    double *da, *dx;
    int* dpiv;

    explicit DenseCase(int n_)
        : n(n_),
          a0(static_cast<size_t>(n_) * n_),
          b0(n_, 1.0),
          block(KivAllocCommonMemory(n_ * n_, n_, 0)),
          handle(KivGeneralAlloc(n_, 1, block)),
          da(static_cast<double*>(ZelAlloc(a0.size(), sizeof(double)))),
          dx(static_cast<double*>(ZelAlloc(n_, sizeof(double)))),
          dpiv(static_cast<int*>(ZelAlloc(n_, sizeof(int)))) {
        // This uses seed 3, uniform entries in [-1, 1) and n added to the diagonal. Each diagonal
        // entry is then at least n - 1, which is no less than the sum of the other n - 1
        // magnitudes in its row.
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> u(-1, 1);
        for (double& v : a0) v = u(rng);
        for (int i = 0; i < n; ++i) a0[static_cast<size_t>(i) * n + i] += n;
        // The right-hand side of ones, matching b0, is set once here at 1-based indices.
        for (int i = 1; i <= n; ++i) KivGeneralSetConstantVectorElement(handle, i, 1.0);
    }
    ~DenseCase() {
        KivGeneralFree(handle);
        KivFreeCommonMemory(block);
        ZelFree(da);
        ZelFree(dx);
        ZelFree(dpiv);
    }
    void Kiv() {
        // The matrix is copied straight into the block's value array, in a0's own layout.
        std::memcpy(block->values, a0.data(), a0.size() * sizeof(double));
        KivGeneralSetMatrixElement(handle, 1, 1, a0[0]);  // an element write: the values are entries again
        benchmark::DoNotOptimize(KivGeneralSolve(handle));
    }
    void Direct() { bench::DirectLu(n, a0.data(), b0.data(), da, dx, dpiv); }
};

void DenseKiv(benchmark::State& state) {
    DenseCase c(static_cast<int>(state.range(0)));
    bench::RunPair(
        state, [&] { c.Kiv(); }, [&] { c.Direct(); });
}
// With MinTime, the framework chooses the iteration count so that each size runs for at least two
// seconds.
BENCHMARK(DenseKiv)->Arg(256)->Arg(1024)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
