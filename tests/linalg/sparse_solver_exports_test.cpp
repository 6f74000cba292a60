// Black-box checks of the LU family's sparse path and of the Kiv handles
// (common block, dense handle, sparse handle) through the C exports only.
// Every system is chosen with an integer solution x and b = A x worked
// exactly, so the expected solutions are known without a reference solver.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <thread>
#include <vector>

#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using cd = std::complex<double>;
using Mat = zel::MatrixOwner;
using Vec = zel::VectorOwner;
using Solver = zel::SolverOwner;
using Rows = std::vector<std::vector<cd>>;

// Short names for the option bits passed to ZelLuDecomp, ZelLuSolve and ZelLuSparseDispose; the
// case tables below use each alone or pass 0.
constexpr int32_t kSym = ZEL_LU_SYMMETRIC, kHer = ZEL_LU_HERMITIAN, kPd = ZEL_LU_POSITIVE_DEFINITE;
// The imaginary unit, so complex entries can be written like 1. + I.
const cd I(0, 1);

// An exact comparison: only the plain ZEL_DOUBLE element word takes the real setter in Sparse, and
// any other word takes the complex one.
bool IsReal(uint32_t elem) { return elem == ZEL_DOUBLE; }

// The sparse object of a logical matrix: its non-zeros, only the upper
// triangle for the symmetric and Hermitian kinds.
Mat Sparse(const Rows& a, uint32_t kind, uint32_t elem) {
    const int n = static_cast<int>(a.size());
    // The matrix is n by n, with the kind, sparse storage and element bits or-ed into one type
    // word; entries go in with 1-based indices.
    Mat m(ZelMatrixAlloc(n, n, 0, 0, kind | ZEL_SPARSE | elem));
    // ZEL_UPPER and ZEL_LOWER are not upper-only here, so they walk the full square and rely on
    // the zero skip to drop the other triangle.
    const bool upperOnly = kind == ZEL_SYMMETRIC || kind == ZEL_HERMITIAN;
    for (int i = 0; i < n; ++i) {
        // Upper-only kinds start each row at the diagonal: the 3 by 3 matrix
        // {{4,1,0},{1,4,1},{0,1,4}} gives the five entries (1,1), (1,2), (2,2), (2,3) and (3,3).
        for (int j = upperOnly ? i : 0; j < n; ++j) {
            // Zeros are skipped, so the object holds just the non-zeros of the chosen part.
            if (a[i][j] == cd(0)) continue;
            // Built on both paths but read only by the complex setter.
            const ZelComplex z{a[i][j].real(), a[i][j].imag()};
            const int32_t pos = IsReal(elem) ? ZelMatrixSetDouble(m.get(), a[i][j].real(), i + 1, j + 1)
                                             : ZelMatrixSetComplex(m.get(), &z, i + 1, j + 1);
            // Every set is expected to answer a positive position; the message names the 0-based
            // entry.
            EXPECT_GT(pos, 0) << i << "," << j;
        }
    }
    return m;
}

// Right-hand sides (a vector for one column, else a dense matrix, column after column).
struct Columns {
    // Set only when there is a single column.
    Vec vec;
    // Set only for two or more columns, as a dense general n by k matrix.
    Mat mat;
    ZelArray* array() const {
        // Whichever owner holds the object, it is read through the ZelArray type and data fields.
        return vec ? reinterpret_cast<ZelArray*>(vec.get()) : reinterpret_cast<ZelArray*>(mat.get());
    }
    // Element p is row p % n of column p / n, the same column-major count that put uses.
    cd at(size_t p) const {
        const ZelArray* a = array();
        // The ZEL_DOUBLE bit selects double storage; without it the data is read as ZelComplex
        // pairs.
        if (a->type & ZEL_DOUBLE) return static_cast<const double*>(a->data)[p];
        const ZelComplex z = static_cast<const ZelComplex*>(a->data)[p];
        return {z.re, z.im};
    }
    void put(size_t p, cd v) {
        ZelArray* a = array();
        // Real storage keeps only the real part, and every real case has zero imaginary parts.
        if (a->type & ZEL_DOUBLE) static_cast<double*>(a->data)[p] = v.real();
        else static_cast<ZelComplex*>(a->data)[p] = {v.real(), v.imag()};
    }
};
// One column gives a dense vector and more give a dense general matrix; either way entry (i, col)
// sits at col * n + i.
Columns NewColumns(int n, int k, uint32_t elem) {
    Columns c;
    if (k == 1) c.vec.reset(ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | elem));
    else c.mat.reset(ZelMatrixAlloc(n, k, 0, 0, ZEL_GENERAL | ZEL_DENSE | elem));
    return c;
}

// ---- LU family, sparse path ----

struct SparseSystem {
    // Shown by SCOPED_TRACE, so a failure names its case.
    const char* name;
    uint32_t kind, elem;
    // options goes to every ZelLu call of the case, and trans only to the first solve; the later
    // solves pass 0.
    int32_t options, trans;
    Rows a;                           // full logical matrix
    std::vector<Rows::value_type> x;  // solutions, one per column
};

// One solver per case goes through decompose, solve, solve again, dispose, decompose and solve, so
// each stage builds on the one before it.
TEST(AcceptanceLuSparse, SolvesEveryKindWithTheGivenFactors) {
    const SparseSystem cases[] = {
        // trans 2 and 3 are ignored: a transposed solve would give other x here.
        {"general real", ZEL_GENERAL, ZEL_DOUBLE, 0, 2, {{4, 1}, {2, 3}}, {{1, 2}}},
        {"general real, structurally symmetric",
         ZEL_GENERAL,
         ZEL_DOUBLE,
         kSym,
         2,
         {{4, 1, 0}, {3, 5, 2}, {0, -1, 6}},
         {{1, 2, 3}, {-1, 0, 1}, {2, 2, -2}}},
        {"symmetric positive definite",
         ZEL_SYMMETRIC,
         ZEL_DOUBLE,
         kPd,
         0,
         {{4, 1, 0}, {1, 4, 1}, {0, 1, 4}},
         {{1, 1, 1}, {1, -2, 3}}},
        {"symmetric indefinite", ZEL_SYMMETRIC, ZEL_DOUBLE, 0, 0, {{1, 2, 0}, {2, 1, 0}, {0, 0, -3}}, {{3, -1, 2}}},
        {"Hermitian positive definite", ZEL_HERMITIAN, ZEL_COMPLEX, kPd, 0, {{4, 1. + I}, {1. - I, 3}}, {{1. + I, 2}}},
        {"Hermitian indefinite", ZEL_HERMITIAN, ZEL_COMPLEX, 0, 0, {{1, 2. * I}, {-2. * I, 1}}, {{1, -I}}},
        {"general complex", ZEL_GENERAL, ZEL_COMPLEX, 0, 3, {{1. + I, 2}, {1, 3. - I}}, {{2, I}, {1, 1}}},
        {"general complex, Hermitian option ignored",
         ZEL_GENERAL,
         ZEL_COMPLEX,
         kHer,
         2,
         {{1. + I, 2}, {1, 3. - I}},
         {{2, I}}},
        {"complex symmetric", ZEL_SYMMETRIC, ZEL_COMPLEX, kPd, 0, {{2. + I, 1}, {1, 3}}, {{1, 1. - I}}},
        {"upper triangular", ZEL_UPPER, ZEL_DOUBLE, 0, 2, {{2, 1}, {0, 4}}, {{3, 1}}},
        {"lower triangular complex", ZEL_LOWER, ZEL_COMPLEX, 0, 2, {{2, 0}, {I, 1}}, {{1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // k counts the solution columns, so a case with three x vectors solves three right-hand
        // sides at once.
        const int n = static_cast<int>(c.a.size()), k = static_cast<int>(c.x.size());
        Mat a = Sparse(c.a, c.kind, c.elem);
        // b and x share the case's row count, column count and element type.
        Columns b = NewColumns(n, k, c.elem), x = NewColumns(n, k, c.elem);
        for (int col = 0; col < k; ++col) {
            for (int i = 0; i < n; ++i) {
                cd s = 0;
                // b = A x is worked exactly: for the first case the rows give 4*1 + 1*2 = 6 and
                // 2*1 + 3*2 = 8, and small integers keep every sum exact in double.
                for (int j = 0; j < n; ++j) s += c.a[i][j] * c.x[col][j];
                b.put(static_cast<size_t>(col) * n + i, s);
            }
        }
        // Pivot and work vectors are accepted and change nothing.
        Vec piv(ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | ZEL_INT)),
            work(ZelVectorAlloc(4, ZEL_VECTOR | ZEL_DENSE | c.elem));
        // A fresh solver for each case.
        Solver s(ZelLuSolverAlloc());
        // A non-zero status is planted first, so the check after the call shows that the
        // decomposition wrote its own status.
        s->status = 5;
        ASSERT_EQ(ZelLuDecomp(s.get(), a.get(), piv.get(), work.get(), c.options), 0);
        EXPECT_EQ(s->status, 0);
        EXPECT_EQ(ZelGetType(s.get()), a->type) << "the flags word absorbs A's kind";
        // These are the expected values of nine sparse_params entries after the decomposition.
        // Entry 2 follows the machine's processor count, and entries not listed are not checked.
        // The same non-zero values appear in the Kiv handle's iparm further down.
        const struct {
            int entry, value;
        } params[] = {{0, 1}, {1, 2}, {2, ZelGetNumOfProcessors()}, {7, 2}, {9, 13}, {10, 1}, {5, 0}, {11, 0}, {34, 0}};
        for (const auto& p : params) EXPECT_EQ(s->sparse_params[p.entry], p.value) << "entry " << p.entry;

        s->status = 5;
        // The table's trans values 2 and 3 reach the solver here, yet each case's x solves the
        // untransposed system.
        ASSERT_EQ(ZelLuSolve(s.get(), a.get(), b.array(), x.array(), piv.get(), work.get(), c.trans, c.options), 0);
        EXPECT_EQ(s->status, 0);
        for (int col = 0; col < k; ++col) {
            for (int i = 0; i < n; ++i) {
                const size_t p = static_cast<size_t>(col) * n + i;
                // Each component must lie within 1e-13 of the exact solution; the message names
                // the 1-based row and column.
                EXPECT_LT(std::abs(x.at(p) - c.x[col][i]), 1e-13) << "x(" << i + 1 << "," << col + 1 << ")";
                cd bi = 0;
                // Recomputed from the case, so the exact comparison shows that the solve did not
                // overwrite B.
                for (int j = 0; j < n; ++j) bi += c.a[i][j] * c.x[col][j];
                EXPECT_EQ(b.at(p), bi) << "B is left as it was";
            }
        }
        // Any number of solves with the same factors.
        ASSERT_EQ(ZelLuSolve(s.get(), a.get(), b.array(), x.array(), nullptr, nullptr, 0, c.options), 0);
        // Only the first component is checked again after the solve with no pivot or work vector.
        EXPECT_LT(std::abs(x.at(0) - c.x[0][0]), 1e-13);

        // Planted again, so a 0 afterwards comes from the dispose call.
        s->status = 5;
        EXPECT_EQ(ZelLuSparseDispose(s.get(), nullptr, nullptr, nullptr, c.options), 0);
        EXPECT_EQ(s->status, 0);
        // Released, the solver decomposes again.
        ASSERT_EQ(ZelLuDecomp(s.get(), a.get(), nullptr, nullptr, c.options), 0);
        ASSERT_EQ(ZelLuSolve(s.get(), a.get(), b.array(), x.array(), nullptr, nullptr, 0, c.options), 0);
        EXPECT_LT(std::abs(x.at(0) - c.x[0][0]), 1e-13);
        // Each case ends disposed, so the solver holds nothing when its owner goes out of scope.
        EXPECT_EQ(ZelLuSparseDispose(s.get(), nullptr, nullptr, nullptr, c.options), 0);
    }
}

// The options choose the solver type, and the type decides which matrices factor.
TEST(AcceptanceLuSparse, FailedFactorisationsAreReported) {
    const struct {
        const char* name;
        uint32_t kind, elem;
        int32_t options;
        Rows a;
        // Whether ZelLuDecomp is expected to succeed for this matrix, kind and option.
        bool factors;
    } cases[] = {
        {"indefinite, positive definite asked", ZEL_SYMMETRIC, ZEL_DOUBLE, kPd, {{1, 2}, {2, 1}}, false},
        {"indefinite, indefinite type", ZEL_SYMMETRIC, ZEL_DOUBLE, 0, {{1, 2}, {2, 1}}, true},
        {"Hermitian indefinite, positive definite asked",
         ZEL_HERMITIAN,
         ZEL_COMPLEX,
         kPd,
         {{1, 2. * I}, {-2. * I, 1}},
         false},
        {"Hermitian indefinite, indefinite type", ZEL_HERMITIAN, ZEL_COMPLEX, 0, {{1, 2. * I}, {-2. * I, 1}}, true},
        {"positive definite bits alone on a general matrix", ZEL_GENERAL, ZEL_DOUBLE, kPd, {{0, 1}, {1, 0}}, true},
        {"exactly singular general", ZEL_GENERAL, ZEL_DOUBLE, 0, {{1, 1}, {1, 1}}, false},
        {"exactly singular complex", ZEL_GENERAL, ZEL_COMPLEX, 0, {{I, 1}, {1, -I}}, false},
    };
    // {{1,2},{2,1}} has eigenvalues 3 and -1, so it is indefinite. {{1,1},{1,1}} has determinant 1
    // - 1 = 0, and {{I,1},{1,-I}} has determinant I*(-I) - 1*1 = 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat a = Sparse(c.a, c.kind, c.elem);
        Solver s(ZelLuSolverAlloc());
        const int32_t r = ZelLuDecomp(s.get(), a.get(), nullptr, nullptr, c.options);
        // Status and return value must agree, whether the call succeeds or fails.
        EXPECT_EQ(s->status, r);
        if (c.factors) {
            EXPECT_EQ(r, 0);
        } else {
            EXPECT_LT(r, 0);
            // ZEL_E_DIFFER answers an object of the wrong kind (next test), so a numeric failure
            // must report some other negative code.
            EXPECT_NE(r, ZEL_E_DIFFER);
            // Nothing to solve with: a failure, never success.
            Vec b(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE | c.elem)),
                x(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE | c.elem));
            // b and x are never filled; the check is only that solving without factors fails.
            EXPECT_LT(ZelLuSolve(s.get(), a.get(), b.get(), x.get(), nullptr, nullptr, 0, c.options), 0);
        }
        // Dispose answers 0 after a failed decomposition too.
        EXPECT_EQ(ZelLuSparseDispose(s.get(), nullptr, nullptr, nullptr, c.options), 0);
    }
}

TEST(AcceptanceLuSparse, KindsWithoutASolverTypeOrEstimate) {
    // A three-element sparse vector with element 2 set, passed where a matrix is expected, is an
    // object of the wrong kind.
    Vec sv(ZelVectorAlloc(3, ZEL_VECTOR | ZEL_SPARSE | ZEL_DOUBLE));
    ZelVectorSetDouble(sv.get(), 1.0, 2);
    Solver s(ZelLuSolverAlloc());
    auto* svAsMatrix = reinterpret_cast<ZelMatrix*>(sv.get());
    // The decomposition refuses it with ZEL_E_DIFFER and records that code in status.
    EXPECT_EQ(ZelLuDecomp(s.get(), svAsMatrix, nullptr, nullptr, 0), ZEL_E_DIFFER);
    EXPECT_EQ(s->status, ZEL_E_DIFFER);
    // The flags word still takes the object's type word, as it takes A's type on success.
    EXPECT_EQ(s->flags, sv->type);
    // The refused call fills no sparse handle slot.
    for (void* h : s->sparse_handle) EXPECT_EQ(h, nullptr);

    Mat a = Sparse({{2, 0}, {0, 3}}, ZEL_GENERAL, ZEL_DOUBLE);
    Vec work(ZelVectorAlloc(64, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE));
    Solver t(ZelLuSolverAlloc());
    // A diagonal 2 by 2 matrix, which factors.
    ASSERT_EQ(ZelLuDecomp(t.get(), a.get(), nullptr, nullptr, 0), 0);
    // Planted to show that the estimate call resets the solver status.
    t->status = 5;
    // The sparse path gives no estimate: rcond is 0 and the result's status is -999, while the
    // solver's own status reads 0.
    const ZelConditionResult r = ZelLuCondition(t.get(), a.get(), work.get(), -3.0, nullptr, 0);
    EXPECT_EQ(r.rcond, 0.0);
    EXPECT_EQ(r.status, -999.0);
    EXPECT_EQ(t->status, 0);
    EXPECT_EQ(ZelLuSparseDispose(t.get(), nullptr, nullptr, nullptr, 0), 0);
}

// A solver that has ever decomposed a dense matrix answers 0 and keeps its status.
TEST(AcceptanceLuSparse, DisposeAfterADenseDecomposition) {
    // Both orders are run: the dense decomposition before the sparse one, and after it.
    for (bool denseFirst : {true, false}) {
        SCOPED_TRACE(denseFirst ? "dense first" : "sparse first");
        Mat sp = Sparse({{2, 1}, {1, 3}}, ZEL_GENERAL, ZEL_DOUBLE);
        Mat dense(ZelMatrixAlloc(2, 2, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE));
        // Only (1,1) is set, so column 2 is all zero.
        ZelMatrixSetDouble(dense.get(), 1.0, 1, 1);  // singular: status 2
        Vec piv(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE | ZEL_INT));
        Solver s(ZelLuSolverAlloc());
        if (!denseFirst) {
            ASSERT_EQ(ZelLuDecomp(s.get(), sp.get(), nullptr, nullptr, 0), 0);
        }
        // With a pivot vector the dense decomposition answers 2, a positive code rather than a
        // failure.
        EXPECT_EQ(ZelLuDecomp(s.get(), dense.get(), piv.get(), nullptr, 0), 2);
        if (denseFirst) {
            ASSERT_EQ(ZelLuDecomp(s.get(), sp.get(), nullptr, nullptr, 0), 0);
        }
        // Status is planted as 2; dispose answers 0 and leaves it unchanged in both orders.
        s->status = 2;
        EXPECT_EQ(ZelLuSparseDispose(s.get(), nullptr, nullptr, nullptr, 0), 0);
        EXPECT_EQ(s->status, 2);
    }
}

// ---- Kiv common block and dense handle ----

using Block = zel::KivBlockOwner;
using General = zel::KivGeneralOwner;
using SparseHandle = zel::KivSparseOwner;

// The cleared state, with the handle's sparse row end where it applies.
void ExpectCleared(const KivCommonMemory* b, int sparseN = 0, int nnz = 0) {
    // Values and column indices run to capacity and the other arrays to maximum; row_pointers has
    // maximum + 1 entries.
    for (int k = 0; k < b->capacity; ++k) {
        EXPECT_EQ(b->values[k], 0.0) << k;
        if (b->column_indices) {
            // Cleared column slots hold -1, not 0.
            EXPECT_EQ(b->column_indices[k], -1) << k;
        }
    }
    for (int k = 0; k < b->maximum; ++k) {
        EXPECT_EQ(b->rhs[k], 0.0);
        EXPECT_EQ(b->solution[k], 0.0);
        // Every row start reads -1 except slot sparseN of a sparse handle, which holds nnz + 1.
        // For order 3 and 7 entries in a block of maximum 4, row_pointers reads {-1,-1,-1,8,5}.
        EXPECT_EQ(b->row_pointers[k], k == sparseN && sparseN ? nnz + 1 : -1) << k;
    }
    // The last slot holds maximum + 1 (4 for a maximum of 3), unless the sparse order fills the
    // block; then it holds nnz + 1 instead.
    EXPECT_EQ(b->row_pointers[b->maximum], sparseN == b->maximum ? nnz + 1 : b->maximum + 1);
}
// Fills values, rhs and solution with 9, so a later ExpectCleared shows that a call cleared them;
// row starts and column indices are left as they are.
void Dirty(KivCommonMemory* b) {
    for (int k = 0; k < b->capacity; ++k) b->values[k] = 9;
    for (int k = 0; k < b->maximum; ++k) b->rhs[k] = b->solution[k] = 9;
}

// Capacity and maximum must both be positive. columns only decides whether column_indices exists,
// and any non-zero count gives it.
TEST(AcceptanceKiv, BlockCreation) {
    const struct {
        int32_t capacity, maximum, columns;
        bool made;
    } cases[] = {
        {9, 3, 1, true},  {9, 3, 0, true},   {1, 1, 7, true},   {0, 3, 1, false},
        {9, 0, 1, false}, {-1, 3, 1, false}, {9, -2, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << " " << c.maximum << " " << c.columns);
        Block b(KivAllocCommonMemory(c.capacity, c.maximum, c.columns));
        // The owner is null exactly for the refused sizes.
        ASSERT_EQ(b != nullptr, c.made);
        if (!b) continue;
        EXPECT_EQ(b->capacity, c.capacity);
        EXPECT_EQ(b->maximum, c.maximum);
        EXPECT_EQ(b->column_indices != nullptr, c.columns != 0);
        // All four arrays start on 16-byte boundaries.
        for (const void* p : {static_cast<const void*>(b->values), static_cast<const void*>(b->rhs),
                              static_cast<const void*>(b->solution), static_cast<const void*>(b->row_pointers)})
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        // A new block starts cleared, with the dense row-start layout.
        ExpectCleared(b.get());
    }
    // Freeing null is accepted.
    KivFreeCommonMemory(nullptr);
}

TEST(AcceptanceKiv, DenseCreationAndLayout) {
    // A block of 9 values and maximum order 3, without column indices.
    Block b(KivAllocCommonMemory(9, 3, 0));
    const struct {
        int32_t n, nrhs;
        bool withBlock;
    } refused[] = {{0, 1, true}, {-1, 1, true}, {2, 2, true}, {2, 0, true}, {2, 1, false}, {4, 1, true}};
    // Refused: order 0 or negative, nrhs other than 1, no block, and order 4, which passes the
    // block's maximum of 3.
    for (const auto& r : refused)
        EXPECT_EQ(KivGeneralAlloc(r.n, r.nrhs, r.withBlock ? b.get() : nullptr), nullptr) << r.n << " " << r.nrhs;

    // The block is dirtied first, so the check after creation shows that creation clears it.
    Dirty(b.get());
    General h(KivGeneralAlloc(3, 1, b.get()));
    ASSERT_NE(h, nullptr);
    ExpectCleared(b.get());
    // The handle works on the block's own arrays, as the pointer equality shows.
    EXPECT_EQ(h->values, b->values);
    EXPECT_EQ(h->row_pointers, b->row_pointers);
    EXPECT_EQ(h->capacity, 9);
    EXPECT_EQ(h->maximum, 3);
    EXPECT_EQ(h->common, b.get());
    EXPECT_EQ(h->info, 0);
    // lda and ldb start at 1; DenseSolves shows that a solve sets both to n.
    EXPECT_EQ(h->lda, 1);
    EXPECT_EQ(h->ldb, 1);
    EXPECT_EQ(h->trans, 'N');
    EXPECT_EQ(h->nrhs, 1);
    EXPECT_EQ(h->n, 3);
    // Row-start slot 3 holds maximum + 1 = 4, the dense layout.
    EXPECT_EQ(b->row_pointers[3], 4);

    // Column-major with leading dimension n, the current order.
    KivGeneralSetMatrixElement(h.get(), 2, 3, 5.5);
    // (2,3) with leading dimension 3 lands at (3-1)*3 + (2-1) = 7.
    EXPECT_EQ(b->values[7], 5.5);
    // Changing the order answers 3, as in every DenseEquationSize case.
    EXPECT_EQ(KivGeneralSetEquationSize(h.get(), 2), 3);
    EXPECT_EQ(b->values[7], 0.0) << "a new order clears the block";
    KivGeneralSetMatrixElement(h.get(), 2, 2, 6.5);
    // With order 2, (2,2) lands at (2-1)*2 + (2-1) = 3.
    EXPECT_EQ(b->values[3], 6.5);
    EXPECT_EQ(KivGeneralGetMatrixElement(h.get(), 2, 2), 6.5);

    // Outside 1..n: nothing stored, 0.0 read.
    for (auto [r, c] : {std::pair{3, 1}, {1, 3}, {0, 1}, {1, 0}, {-1, -1}}) {
        // The order is now 2, so row or column 3 is as far out of range as 0 or -1.
        KivGeneralSetMatrixElement(h.get(), r, c, 1.0);
        EXPECT_EQ(KivGeneralGetMatrixElement(h.get(), r, c), 0.0) << r << "," << c;
    }
    for (int32_t i : {0, 3, -1}) {
        // An index outside 1..2 makes the setter answer 1, and the reads give 0.
        EXPECT_EQ(KivGeneralSetConstantVectorElement(h.get(), i, 1.0), 1) << i;
        EXPECT_EQ(KivGeneralGetConstantVectorElement(h.get(), i), 0.0);
        EXPECT_EQ(KivGeneralGetSolutionVectorElement(h.get(), i), 0.0);
    }
    // Only the in-range write survives, so none of the out-of-range writes reached another slot.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(b->values[k], k == 3 ? 6.5 : 0.0) << k;
    EXPECT_EQ(b->rhs[2], 0.0);
    // An index in range answers 0 and lands in rhs at index - 1.
    EXPECT_EQ(KivGeneralSetConstantVectorElement(h.get(), 2, 4.0), 0);
    EXPECT_EQ(b->rhs[1], 4.0);
}

TEST(AcceptanceKiv, DenseEquationSize) {
    const struct {
        int32_t n;
        int32_t nAfter;
        bool cleared;
    } cases[] = {{0, 3, false}, {-4, 3, false}, {4, 3, false}, {3, 3, false}, {2, 2, true}, {1, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        Block b(KivAllocCommonMemory(9, 3, 0));
        General h(KivGeneralAlloc(3, 1, b.get()));
        KivGeneralSetMatrixElement(h.get(), 1, 1, 8.0);
        KivGeneralSetConstantVectorElement(h.get(), 1, 8.0);
        // Orders 0, a negative, 4 beyond the maximum, and the current 3 leave order and contents
        // alone. Orders 2 and 1 take effect and clear the block. Every call answers 3.
        EXPECT_EQ(KivGeneralSetEquationSize(h.get(), c.n), 3);
        EXPECT_EQ(h->n, c.nAfter);
        EXPECT_EQ(b->values[0], c.cleared ? 0.0 : 8.0);
        EXPECT_EQ(b->rhs[0], c.cleared ? 0.0 : 8.0);
    }
}

TEST(AcceptanceKiv, DenseSolves) {
    const struct {
        const char* name;
        std::vector<std::vector<double>> a;
        std::vector<double> x;
        int32_t info;
        std::vector<double> factors;  // column-major after the solve, when checked
        // The expected 1-based pivot rows, read from the first n row-start slots after the solve,
        // when checked.
        std::vector<int32_t> pivots;
    } cases[] = {
        {"diagonal", {{2, 0}, {0, 4}}, {1, 2}, 0, {2, 0, 0, 4}, {1, 2}},
        {"row exchange", {{1, 2}, {3, 4}}, {1, 1}, 0, {3, 1.0 / 3, 4, 2.0 / 3}, {2, 2}},
        {"three by three", {{0, 2, 1}, {1, 1, 1}, {4, -1, 3}}, {2, -1, 3}, 0, {}, {}},
        {"full order of a larger block",
         {{2, 1, 0, 0}, {1, 3, 1, 0}, {0, 1, 4, 1}, {0, 0, 1, 5}},
         {1, -1, 2, -2},
         0,
         {},
         {}},
        {"singular", {{1, 0}, {1, 0}}, {}, 2, {}, {}},
    };
    // In "row exchange" the pivot is row 2 (3 > 1): the multiplier is 1/3 and U(2,2) = 2 - 4/3 =
    // 2/3, so the factors read {3, 1/3, 4, 2/3} column by column, with pivots {2, 2}. In
    // "singular" the second column is zero, U(2,2) comes out 0 and info is 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.a.size());
        // A block of 25 values and order 5 holds every case, the 4 by 4 one included, at its own
        // order.
        Block b(KivAllocCommonMemory(25, 5, 0));
        General h(KivGeneralAlloc(n, 1, b.get()));
        ASSERT_NE(h, nullptr);
        std::vector<double> rhs(n);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                KivGeneralSetMatrixElement(h.get(), i + 1, j + 1, c.a[i][j]);
                // rhs = A x exactly for the solvable cases; the singular case takes 1, 2 instead.
                if (!c.x.empty()) rhs[i] += c.a[i][j] * c.x[j];
            }
            if (c.x.empty()) rhs[i] = i + 1;
            EXPECT_EQ(KivGeneralSetConstantVectorElement(h.get(), i + 1, rhs[i]), 0);
            // Pre-filled, so the singular case can show that a failed solve writes no solution.
            b->solution[i] = -7;  // a failed solve leaves it
        }
        // The solve answers info, 0 on success, and GetLastError repeats it.
        EXPECT_EQ(KivGeneralSolve(h.get()), c.info);
        EXPECT_EQ(KivGeneralGetLastError(h.get()), c.info);
        // After the solve both leading dimensions equal the order.
        EXPECT_EQ(h->lda, n);
        EXPECT_EQ(h->ldb, n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(KivGeneralGetConstantVectorElement(h.get(), i + 1), rhs[i]) << "b is kept";
            const double xi = KivGeneralGetSolutionVectorElement(h.get(), i + 1);
            // Solved cases match x within 1e-14; the singular case keeps -7.
            EXPECT_EQ(std::abs(xi - (c.info == 0 ? c.x[i] : -7.0)) <= 1e-14, true) << i << ": " << xi;
        }
        // p walks the factors column-major: row p % n + 1, column p / n + 1.
        for (size_t p = 0; p < c.factors.size(); ++p)
            EXPECT_DOUBLE_EQ(
                KivGeneralGetMatrixElement(h.get(), static_cast<int>(p) % n + 1, static_cast<int>(p) / n + 1),
                c.factors[p])
                << p;
        // The dense solve leaves its pivots in the block's row-start array.
        for (size_t p = 0; p < c.pivots.size(); ++p) EXPECT_EQ(b->row_pointers[p], c.pivots[p]) << p;

        // Reset clears the block but keeps n and info.
        KivGeneralReset(h.get());
        EXPECT_EQ(h->n, n);
        EXPECT_EQ(KivGeneralGetLastError(h.get()), c.info);
        // The default cleared layout also wipes the pivots out of the row-start slots.
        ExpectCleared(b.get());
    }
}

TEST(AcceptanceKiv, HandlesShareTheBlock) {
    // Capacity 4 and maximum 2, with column indices, so both a dense and a sparse handle of order
    // 2 fit.
    Block b(KivAllocCommonMemory(4, 2, 1));
    General first(KivGeneralAlloc(2, 1, b.get()));
    KivGeneralSetMatrixElement(first.get(), 1, 1, 3.0);
    // Creating a handle on a block clears it, so the first handle's entry is lost.
    General second(KivGeneralAlloc(2, 1, b.get()));
    EXPECT_EQ(KivGeneralGetMatrixElement(first.get(), 1, 1), 0.0) << "the second creation cleared it";
    KivGeneralSetMatrixElement(second.get(), 1, 1, 3.0);
    // A sparse handle of order 2 with two entries and type 11.
    SparseHandle sp(KivSparseAlloc(2, 2, 11, b.get()));
    EXPECT_EQ(KivGeneralGetMatrixElement(first.get(), 1, 1), 0.0) << "a sparse handle clears it too";
    // Freeing the other handles leaves the block usable by the first.
    sp.reset();
    second.reset();
    // The block serves the remaining handle.
    KivGeneralSetMatrixElement(first.get(), 1, 1, 3.0);
    KivGeneralSetMatrixElement(first.get(), 2, 2, 2.0);
    KivGeneralSetConstantVectorElement(first.get(), 1, 6.0);
    KivGeneralSetConstantVectorElement(first.get(), 2, 2.0);
    // diag(3, 2) with b = (6, 2) gives x = (2, 1) exactly.
    ASSERT_EQ(KivGeneralSolve(first.get()), 0);
    EXPECT_EQ(KivGeneralGetSolutionVectorElement(first.get(), 1), 2.0);
    EXPECT_EQ(KivGeneralGetSolutionVectorElement(first.get(), 2), 1.0);
}

// ---- Kiv sparse handle ----

using Entries = std::vector<std::vector<int>>;  // row, column, value
// [[4, 1, 0], [1, 4, 1], [0, 1, 4]] row by row.
const Entries kTri = {{1, 1, 4}, {1, 2, 1}, {2, 1, 1}, {2, 2, 4}, {2, 3, 1}, {3, 2, 1}, {3, 3, 4}};

TEST(AcceptanceKivSparse, Creation) {
    // b has column indices and plain has none; a sparse handle needs them.
    Block b(KivAllocCommonMemory(12, 4, 1)), plain(KivAllocCommonMemory(12, 4, 0));
    const struct {
        int32_t n, nnz, type;
        bool withColumns, made;
    } cases[] = {
        {3, 7, 11, true, true},  {3, 7, 2, true, true},    {4, 12, -2, true, true},  {1, 1, 11, true, true},
        {3, 7, 1, true, false},  {3, 7, 0, true, false},   {3, 7, 13, true, false},  {3, 7, -4, true, false},
        {3, 7, 4, true, false},  {3, 7, 6, true, false},   {0, 7, 11, true, false},  {3, 0, 11, true, false},
        {5, 7, 11, true, false}, {3, 13, 11, true, false}, {3, 7, 11, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.nnz << " " << c.type << " " << c.withColumns);
        // Types 11, 2 and -2 are accepted; 1, 0, 13, -4, 4 and 6 are refused. Also refused are
        // order 0, nnz 0, order 5 past the maximum 4, nnz 13 past the capacity 12, and a block
        // without column indices. Order 4 with 12 entries fills the block exactly and is accepted.
        KivCommonMemory* block = c.withColumns ? b.get() : plain.get();
        // Dirtied so the clear check afterwards has something to find.
        Dirty(block);
        SparseHandle h(KivSparseAlloc(c.n, c.nnz, c.type, block));
        ASSERT_EQ(h != nullptr, c.made);
        if (!h) continue;
        // Creation writes nnz + 1 at row-start slot n, for example 8 at slot 3 for order 3 and 7
        // entries.
        ExpectCleared(block, c.n, c.nnz);
        EXPECT_EQ(h->common, block);
        EXPECT_EQ(h->values, block->values);
        EXPECT_EQ(h->n, c.n);
        EXPECT_EQ(h->matrix_type, c.type);
        EXPECT_EQ(h->nrhs, 1);
        EXPECT_EQ(h->maxfct, 1);
        EXPECT_EQ(h->mnum, 1);
        EXPECT_EQ(h->msglvl, 0);
        EXPECT_EQ(h->error, 0);
        // declared keeps the nnz given; entered and rows_started count the assembly from 0.
        EXPECT_EQ(h->declared, c.nnz);
        EXPECT_EQ(h->entered, 0);
        EXPECT_EQ(h->rows_started, 0);
        EXPECT_EQ(KivSparseGetLastError(h.get()), 0);
        // Every pt slot starts null.
        for (void* p : h->pt) EXPECT_EQ(p, nullptr);
        // All 64 iparm entries are checked: the six non-zero ones shared with sparse_params, 17
        // and 18 at -1, and the rest at 0.
        for (int k = 0; k < 64; ++k) {
            int want = 0;
            switch (k) {
                case 0: want = 1; break;
                case 1: want = 2; break;
                case 2: want = ZelGetNumOfProcessors(); break;
                case 7: want = 2; break;
                case 9: want = 13; break;
                case 10: want = 1; break;
                case 17:
                case 18: want = -1; break;
            }
            EXPECT_EQ(h->iparm[k], want) << "parameter " << k;
        }
    }
}

TEST(AcceptanceKivSparse, SolvesAndSolvesAgainWithNewValues) {
    const struct {
        const char* name;
        int32_t type;
        Entries entries;  // upper triangle for the symmetric types
        std::vector<double> x;
    } cases[] = {
        {"unsymmetric", 11, kTri, {1, 1, 1}},
        {"positive definite", 2, {{1, 1, 4}, {1, 2, 1}, {2, 2, 4}, {2, 3, 1}, {3, 3, 4}}, {1, 1, 1}},
        {"indefinite", -2, {{1, 1, 1}, {1, 2, 2}, {2, 2, 1}, {3, 3, -3}}, {3, -1, 2}},
        {"unsymmetric 4 x 4",
         11,
         {{1, 1, 2}, {1, 4, 1}, {2, 2, 3}, {3, 1, -1}, {3, 3, 5}, {4, 2, 1}, {4, 4, 2}},
         {1, -2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.x.size()), nnz = static_cast<int>(c.entries.size());
        // Capacity nnz + 2 and maximum n + 1 leave room past the system, so rhs slot n can be
        // checked for being untouched.
        Block b(KivAllocCommonMemory(nnz + 2, n + 1, 1));
        SparseHandle h(KivSparseAlloc(n, nnz, c.type, b.get()));
        ASSERT_NE(h, nullptr);
        std::vector<double> rhs(n);
        for (const auto& e : c.entries) {
            ASSERT_EQ(KivSparseAddNonZeroMatrixElement(h.get(), e[0], e[1], e[2]), 0);
            // Symmetric types enter only the upper triangle, so each off-diagonal entry also feeds
            // the mirrored row. Positive definite with x = (1,1,1) gives b = (5, 6, 5); indefinite
            // with x = (3, -1, 2) gives b = (1, 5, -6).
            rhs[e[0] - 1] += e[2] * c.x[e[1] - 1];
            if (c.type != 11 && e[0] != e[1]) rhs[e[1] - 1] += e[2] * c.x[e[0] - 1];
        }
        for (int i = 0; i < n; ++i) EXPECT_EQ(KivSparseSetConstantVectorElement(h.get(), i + 1, rhs[i]), 0);
        // Indices n + 1 and 0 are refused with 1 and store nothing.
        EXPECT_EQ(KivSparseSetConstantVectorElement(h.get(), n + 1, 1.0), 1);
        EXPECT_EQ(KivSparseSetConstantVectorElement(h.get(), 0, 1.0), 1);
        EXPECT_EQ(b->rhs[n], 0.0);
        // Planted, so the check after the solve shows that it resets error to 0.
        h->error = 9;
        // The 1-based row starts before the solve; the solve must leave them as they were entered.
        const std::vector<int32_t> pattern(b->row_pointers, b->row_pointers + n + 1);
        ASSERT_EQ(KivSparseSolve(h.get()), 0);
        EXPECT_EQ(std::vector<int32_t>(b->row_pointers, b->row_pointers + n + 1), pattern) << "the pattern stays";
        EXPECT_EQ(KivSparseGetLastError(h.get()), 0);
        // iparm 7 still holds its initial 2.
        EXPECT_EQ(h->iparm[7], 2);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(KivSparseGetSolutionVectorElement(h.get(), i + 1), c.x[i], 1e-13) << i;
            EXPECT_EQ(KivSparseGetConstantVectorElement(h.get(), i + 1), rhs[i]) << "b is kept";
        }
        // Out-of-range reads give 0.
        EXPECT_EQ(KivSparseGetSolutionVectorElement(h.get(), n + 1), 0.0);
        EXPECT_EQ(KivSparseGetConstantVectorElement(h.get(), 0), 0.0);

        // Double the matrix through its slots: the same b gives x / 2.
        for (const auto& e : c.entries) {
            // The slot search needs the entered rows; every entry of the case has one.
            const int32_t slot = KivSparseGetInternalIndex(h.get(), e[0], e[1]);
            ASSERT_GE(slot, 0);
            // Diagonal slots are doubled by adding the value to itself and off-diagonal ones by
            // setting twice the value, so both writers are used. For kTri with x = (1,1,1), the
            // new solve gives 0.5 in each component.
            if (e[0] == e[1]) KivSparseAddInternalValue(h.get(), slot, e[2]);
            else KivSparseSetInternalValue(h.get(), slot, 2.0 * e[2]);
            EXPECT_EQ(KivSparseGetInternalValue(h.get(), slot), 2.0 * e[2]);
        }
        // A second solve on the same handle uses the new values with the same pattern.
        ASSERT_EQ(KivSparseSolve(h.get()), 0);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(KivSparseGetSolutionVectorElement(h.get(), i + 1), c.x[i] / 2, 1e-13) << i;
    }
}

TEST(AcceptanceKivSparse, AssemblyRule) {
    const struct {
        const char* name;
        Entries entries;  // row, column, expected answer
        int entered, rowsStarted;
        std::vector<int32_t> rowPointers;
        // The expected answer of a solve, or 0 to skip the solve.
        int32_t solve;
    } cases[] = {
        {"the worked matrix",
         {{1, 1, 0}, {1, 2, 0}, {2, 1, 0}, {2, 2, 0}, {2, 3, 0}, {3, 2, 0}, {3, 3, 0}},
         7,
         3,
         {1, 3, 6, 8},
         0},
        {"row 3 after row 1", {{1, 1, 0}, {3, 3, 3}}, 2, 1, {1, -1, -1, 8}, 1},
        {"a row repeated after the next", {{1, 1, 0}, {2, 2, 0}, {1, 2, 3}}, 3, 2, {1, 2, -1, 8}, 1},
        {"an eighth entry",
         {{1, 1, 0}, {1, 2, 0}, {2, 1, 0}, {2, 2, 0}, {2, 3, 0}, {3, 2, 0}, {3, 3, 0}, {3, 3, 2}},
         7,
         3,
         {1, 3, 6, 8},
         0},
        {"six of seven", {{1, 1, 0}, {1, 2, 0}, {2, 1, 0}, {2, 2, 0}, {2, 3, 0}, {3, 3, 0}}, 6, 3, {1, 3, 6, 8}, 1},
    };
    // Every case uses order 3 with 7 declared entries; entry k gets the value 1 + k, so the stored
    // order can be read back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Block b(KivAllocCommonMemory(9, 3, 1));
        SparseHandle h(KivSparseAlloc(3, 7, 11, b.get()));
        for (size_t k = 0; k < c.entries.size(); ++k) {
            const auto& e = c.entries[k];
            // Rows must come in ascending order, each started once. A jump from row 1 to row 3, or
            // a return to row 1 after row 2, answers 3, yet the entry is still counted and stored
            // without starting its row. An eighth entry past the declared seven answers 2 and is
            // not counted.
            EXPECT_EQ(KivSparseAddNonZeroMatrixElement(h.get(), e[0], e[1], 1.0 + k), e[2]) << "entry " << k;
        }
        EXPECT_EQ(h->entered, c.entered);
        EXPECT_EQ(h->rows_started, c.rowsStarted);
        // For the full matrix the 1-based row starts read {1, 3, 6, 8}: row 2 begins after two
        // entries, row 3 after five, and slot 3 holds 7 + 1.
        for (size_t r = 0; r < c.rowPointers.size(); ++r) EXPECT_EQ(b->row_pointers[r], c.rowPointers[r]) << r;
        for (int k = 0; k < c.entered; ++k) {
            EXPECT_EQ(b->values[k], 1.0 + k) << "stored in the order appended";
            // column_indices keeps the 1-based column of each appended entry.
            EXPECT_EQ(b->column_indices[k], c.entries[k][1]);
        }
        // Each case solved here counted fewer than the 7 declared entries, and the solve answers
        // 1.
        if (c.solve != 0) {
            EXPECT_EQ(KivSparseSolve(h.get()), c.solve);
        }
    }
}

TEST(AcceptanceKivSparse, SlotSearchAndSlotValues) {
    Block b(KivAllocCommonMemory(9, 3, 1));
    SparseHandle h(KivSparseAlloc(3, 7, 11, b.get()));
    // The search needs a started row: before any entry, even (1,1) gives -1.
    EXPECT_EQ(KivSparseGetInternalIndex(h.get(), 1, 1), -1) << "no row started yet";
    EXPECT_EQ(KivSparseGetInternalOffsetIndex(h.get(), 1, 1, 0), -1);
    for (const auto& e : kTri) KivSparseAddNonZeroMatrixElement(h.get(), e[0], e[1], e[2]);
    const struct {
        int row, column, k, index, offset;
    } cases[] = {
        {1, 1, 0, 0, 0},   {1, 2, 1, 1, 1},   {1, 3, 2, -1, -1}, {2, 1, 0, 2, 2},   {2, 3, 2, 4, 4},
        {3, 3, 1, 6, 6},   {3, 1, 0, -1, -1}, {2, 2, 1, 3, 3},   {2, 2, 0, 3, -1},  {2, 2, 2, 3, -1},
        {2, 2, -1, 3, -1}, {2, 3, 3, 4, -1},  {0, 1, 0, -1, -1}, {4, 1, 0, -1, -1},
    };
    // GetInternalIndex answers the 0-based slot of (row, column), or -1 when the entry is absent
    // or out of range: (2,3) is slot 4, and (1,3) does not exist. The offset form answers the same
    // slot only when it lies exactly k slots after the row's first. Row 2 starts at slot 2, so
    // (2,3) needs k = 2 and (2,2) needs k = 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column << " k " << c.k);
        EXPECT_EQ(KivSparseGetInternalIndex(h.get(), c.row, c.column), c.index);
        EXPECT_EQ(KivSparseGetInternalOffsetIndex(h.get(), c.row, c.column, c.k), c.offset);
    }

    // Slot writes: a zero is never stored, a NaN is.
    const struct {
        const char* name;
        bool add;
        int32_t slot;
        double value, after;
    } writes[] = {
        {"set zero", false, 1, 0.0, 1.0},
        {"set minus zero", false, 1, -0.0, 1.0},
        {"set", false, 1, 2.5, 2.5},
        {"add", true, 1, 0.5, 3.0},
        {"add zero", true, 1, 0.0, 3.0},
        {"set NaN", false, 2, NAN, NAN},
        {"slot past the entries", false, 8, 6.0, 6.0},
    };
    // Writes apply in order to the same slots, so each expected value follows from the one before.
    // Slot 1 starts at kTri's 1, ignores both zeros, takes 2.5, then gains 0.5 to reach 3.0. Slot
    // 8 lies past the seven entries but inside capacity 9, so it takes its value.
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        if (w.add) KivSparseAddInternalValue(h.get(), w.slot, w.value);
        else KivSparseSetInternalValue(h.get(), w.slot, w.value);
        const double got = KivSparseGetInternalValue(h.get(), w.slot);
        EXPECT_TRUE(std::isnan(w.after) ? std::isnan(got) : got == w.after) << got;
    }
    // Slots below 0, or at or past capacity 9, store nothing and read 0.
    for (int32_t slot : {-1, 9, 1 << 30}) {
        KivSparseSetInternalValue(h.get(), slot, 1.0);
        KivSparseAddInternalValue(h.get(), slot, 1.0);
        EXPECT_EQ(KivSparseGetInternalValue(h.get(), slot), 0.0) << slot;
    }
}

TEST(AcceptanceKivSparse, EquationSize) {
    const struct {
        int32_t n, nnz, result, nAfter, declaredAfter;
        bool cleared;
    } cases[] = {
        {3, 7, 0, 3, 7, false},  {3, 6, 0, 3, 6, true},   {2, 7, 0, 2, 7, true},   {2, 5, 0, 2, 5, true},
        {0, 7, 1, 3, 7, false},  {5, 7, 1, 3, 7, false},  {-1, 0, 1, 3, 7, false}, {2, 0, 2, 2, 7, false},
        {3, 13, 2, 3, 7, false}, {4, -1, 2, 4, 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.nnz);
        Block b(KivAllocCommonMemory(12, 4, 1));
        SparseHandle h(KivSparseAlloc(3, 7, 11, b.get()));
        for (const auto& e : kTri) KivSparseAddNonZeroMatrixElement(h.get(), e[0], e[1], e[2]);
        KivSparseSetConstantVectorElement(h.get(), 1, 5.0);
        // An unchanged pair answers 0 and keeps the contents, while any other valid pair clears
        // them. An order outside 1..4 answers 1 and changes nothing. A bad count (0, -1, or 13
        // past capacity 12) answers 2 after the order has already taken its new value, and nothing
        // is cleared.
        EXPECT_EQ(KivSparseSetEquationSize(h.get(), c.n, c.nnz), c.result);
        EXPECT_EQ(h->n, c.nAfter);
        EXPECT_EQ(h->declared, c.declaredAfter);
        if (c.cleared) {
            // Cleared with the new order and count, so row-start slot nAfter holds declaredAfter +
            // 1.
            ExpectCleared(b.get(), c.nAfter, c.declaredAfter);
            EXPECT_EQ(h->entered, 0);
            EXPECT_EQ(h->rows_started, 0);
        } else {
            EXPECT_EQ(h->entered, 7);
            // values[6] is kTri's last entry, (3,3) = 4, and rhs[0] is the 5 set above.
            EXPECT_EQ(b->values[6], 4.0);
            EXPECT_EQ(b->rhs[0], 5.0);
        }
    }
}

TEST(AcceptanceKivSparse, ResetKeepsTypeAndParameters) {
    Block b(KivAllocCommonMemory(12, 4, 1));
    // Type 2 takes the upper triangle: five entries for the 3 by 3 matrix.
    SparseHandle h(KivSparseAlloc(3, 5, 2, b.get()));
    const Entries upper = {{1, 1, 4}, {1, 2, 1}, {2, 2, 4}, {2, 3, 1}, {3, 3, 4}};
    for (const auto& e : upper) KivSparseAddNonZeroMatrixElement(h.get(), e[0], e[1], e[2]);
    KivSparseReset(h.get());
    // Reset clears the block but keeps the order and count, so row-start slot 3 holds 6.
    ExpectCleared(b.get(), 3, 5);
    EXPECT_EQ(h->matrix_type, 2);
    // iparm 17 keeps its initial -1.
    EXPECT_EQ(h->iparm[17], -1);
    EXPECT_EQ(h->entered, 0);
    // Entered again after the reset, it solves.
    for (const auto& e : upper) ASSERT_EQ(KivSparseAddNonZeroMatrixElement(h.get(), e[0], e[1], e[2]), 0);
    // With A = {{4,1,0},{1,4,1},{0,1,4}}, b = (5, 6, 5) is A times (1, 1, 1).
    const double rhs[] = {5, 6, 5};
    for (int i = 0; i < 3; ++i) KivSparseSetConstantVectorElement(h.get(), i + 1, rhs[i]);
    ASSERT_EQ(KivSparseSolve(h.get()), 0);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(KivSparseGetSolutionVectorElement(h.get(), i), 1.0, 1e-14);
}

TEST(AcceptanceKivSparse, PhaseFailures) {
    const struct {
        const char* name;
        int32_t n, type;
        Entries entries;
        int32_t result;
    } cases[] = {
        {"a row never started", 3, 11, {{1, 1, 1}, {2, 2, 1}}, 2},
        {"not positive definite", 2, 2, {{1, 1, 1}, {1, 2, 2}, {2, 2, 1}}, 3},
        {"exactly singular", 2, 11, {{1, 1, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Block b(KivAllocCommonMemory(9, 3, 1));
        // Each case declares exactly the entries it enters. A row never started fails in analysis
        // with 2 and a negative last error; {{1,2},{2,1}} under type 2 and the all-ones matrix
        // both fail later, with 3.
        SparseHandle h(KivSparseAlloc(c.n, static_cast<int>(c.entries.size()), c.type, b.get()));
        for (const auto& e : c.entries) KivSparseAddNonZeroMatrixElement(h.get(), e[0], e[1], e[2]);
        // Planted, so the check below shows that no failing solve wrote a solution.
        b->solution[0] = -7;
        EXPECT_EQ(KivSparseSolve(h.get()), c.result);
        if (c.result == 2) {
            EXPECT_LT(KivSparseGetLastError(h.get()), 0) << "the analysis error is kept";
        }
        EXPECT_EQ(b->solution[0], -7.0) << "no solution written";
    }
}

// Separate objects in separate threads give the single-threaded answers, bit for bit.
std::vector<double> SolveBoth(int seed) {
    // Builds one 6 by 6 matrix per seed and solves it twice, first on the LU sparse path and then
    // with a Kiv sparse handle. It returns the 12 solution values, or an empty vector if any step
    // fails.
    std::vector<double> out;
    const int n = 6;
    Rows a(n, std::vector<cd>(n));
    for (int i = 0; i < n; ++i) {
        // Row i holds the diagonal 10 + seed + i, the value 1 + 0.25 seed in column i + 2 and -2
        // in column i - 1, both wrapping modulo 6. For seeds 0 to 3 the off-diagonal sum is at
        // most 4.75, against a diagonal of at least 10.
        a[i][i] = 10 + seed + i;
        a[i][(i + 2) % n] = 1.0 + 0.25 * seed;
        a[(i + 1) % n][i] = -2.0;
    }
    Mat m = Sparse(a, ZEL_GENERAL, ZEL_DOUBLE);
    Vec b(ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE)),
        x(ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE));
    // Entry i gets i * 0.5 - seed, counting i from 1.
    for (int i = 1; i <= n; ++i) ZelVectorSetDouble(b.get(), i * 0.5 - seed, i);
    Solver s(ZelLuSolverAlloc());
    if (ZelLuDecomp(s.get(), m.get(), nullptr, nullptr, 0) != 0 ||
        ZelLuSolve(s.get(), m.get(), b.get(), x.get(), nullptr, nullptr, 0, 0) != 0)
        return {};
    for (int i = 1; i <= n; ++i) out.push_back(ZelVectorGetDouble(x.get(), i));
    // Disposed before the Kiv half; the return value is not checked.
    ZelLuSparseDispose(s.get(), nullptr, nullptr, nullptr, 0);

    // Three distinct columns per row give 3n = 18 entries, exactly the block's capacity.
    Block blk(KivAllocCommonMemory(3 * n, n, 1));
    SparseHandle h(KivSparseAlloc(n, 3 * n, 11, blk.get()));
    for (int i = 0; i < n; ++i) {
        // Rows ascending, and columns ascending within each row, keep the assembly rule; every
        // entry is real.
        for (int j = 0; j < n; ++j)
            if (a[i][j] != cd(0)) KivSparseAddNonZeroMatrixElement(h.get(), i + 1, j + 1, a[i][j].real());
        // Here entry i + 1 gets i * 0.5 - seed, counting i from 0.
        KivSparseSetConstantVectorElement(h.get(), i + 1, i * 0.5 - seed);
    }
    // A failure returns an empty vector, which the size check in the test catches.
    if (KivSparseSolve(h.get()) != 0) return {};
    for (int i = 1; i <= n; ++i) out.push_back(KivSparseGetSolutionVectorElement(h.get(), i));
    return out;
}

TEST(AcceptanceKivSparse, ThreadsOnSeparateObjects) {
    constexpr int kThreads = 4, kRounds = 25;
    std::vector<std::vector<double>> alone(kThreads);
    // The reference answers are computed on one thread first, and each must hold all 12 values.
    for (int t = 0; t < kThreads; ++t) {
        alone[t] = SolveBoth(t);
        ASSERT_EQ(alone[t].size(), 12u) << t;
    }
    // Each thread writes only its own counter, and every join happens before the counters are
    // read.
    std::vector<int> mismatches(kThreads);
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; ++t)
        pool.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r)
                if (SolveBoth(t) != alone[t]) ++mismatches[t];
        });
    for (auto& th : pool) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << t;
}

}  // namespace
