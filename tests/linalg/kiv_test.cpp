// The Kiv handles through their exports: the common block and its cleared
// state, the dense handle (worked systems, reused factors, refused sizes), the
// sparse handle (the worked 3 x 3 system under every type, the assembly rule,
// slot search and failures of each phase), and handles of the wrong kind.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "kit/service.hpp"
#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using Block = zel::KivBlockOwner;
using General = zel::KivGeneralOwner;
using Sparse = zel::KivSparseOwner;

// Each pair is capacity then maximum, the order the creation test reads back; a zero or negative
// size must give null, and so must INT_MAX as the maximum, because the row-pointer array holds one
// entry more than the maximum.
TEST(KivCommon, BlocksOfBadSizesAreNotMade) {
    const int32_t sizes[][2] = {{0, 3}, {9, 0}, {-1, 3}, {9, -5}, {9, INT_MAX}};
    for (const auto& s : sizes) EXPECT_EQ(KivAllocCommonMemory(s[0], s[1], 1), nullptr) << s[0] << " " << s[1];
    // Every allocation that fails, record or array, leaves nothing behind.
    for (int skip = 0; skip <= 5; ++skip) {
        // The skip count moves the single failure through rounds 0 to 5, so the failure lands on a
        // different allocation each round, whether the record or one of its arrays. Each of those
        // rounds must still answer null.
        kit::FailNextAllocations(1, skip);
        EXPECT_EQ(KivAllocCommonMemory(9, 3, 1), nullptr) << skip;
        // A count of 0 disarms the failure, so it cannot leak into the next round or into later
        // tests.
        kit::FailNextAllocations(0);
    }
}

TEST(KivCommon, CreationClearsTheBlock) {
    Block b(KivAllocCommonMemory(9, 3, 1));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->capacity, 9);
    EXPECT_EQ(b->maximum, 3);
    // Creation sets every value slot to 0.0 and every column index to -1, which is the same state
    // the later clearing tests compare against.
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(b->values[k], 0.0);
        EXPECT_EQ(b->column_indices[k], -1);
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(b->row_pointers[k], -1);
    // The entry after the last row holds 4, one past the maximum of 3. The sparse test later shows
    // that this entry becomes nnz + 1 once a handle declares its count.
    EXPECT_EQ(b->row_pointers[3], 4);
    // A last argument of 0 makes a block with no column-index array; the sparse handle refuses
    // such a block.
    Block plain(KivAllocCommonMemory(4, 2, 0));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->column_indices, nullptr);
    // Freeing null is accepted without effect.
    KivFreeCommonMemory(nullptr);
}

// ---- dense handle ----

TEST(KivGeneral, CreationRefusesWhatTheBlockCannotHold) {
    // Capacity 8 with maximum 3: n = 3 passes the maximum but needs 3 * 3 = 9 value slots, so it
    // is refused.
    Block b(KivAllocCommonMemory(8, 3, 0));
    EXPECT_EQ(KivGeneralAlloc(2, 2, b.get()), nullptr) << "nrhs 2";
    EXPECT_EQ(KivGeneralAlloc(0, 1, b.get()), nullptr);
    EXPECT_EQ(KivGeneralAlloc(4, 1, b.get()), nullptr) << "n past maximum";
    EXPECT_EQ(KivGeneralAlloc(3, 1, b.get()), nullptr) << "n * n past capacity";
    EXPECT_EQ(KivGeneralAlloc(2, 1, nullptr), nullptr);
    General h(KivGeneralAlloc(2, 1, b.get()));
    ASSERT_NE(h, nullptr);
    // Passing the dense handle where a block is expected must be recognised and refused, not read
    // as a block.
    EXPECT_EQ(KivGeneralAlloc(2, 1, reinterpret_cast<KivCommonMemory*>(h.get())), nullptr) << "a handle as block";
}

TEST(KivGeneral, ElementPositionsAndSizeChanges) {
    Block b(KivAllocCommonMemory(9, 3, 0));
    General h(KivGeneralAlloc(3, 1, b.get()));
    ASSERT_NE(h, nullptr);
    KivGeneralSetMatrixElement(h.get(), 2, 3, 5.5);
    // The element (2, 3) of a 3 x 3 system lands at slot (3 - 1) * 3 + (2 - 1) = 7, so values are
    // stored column by column.
    EXPECT_EQ(b->values[7], 5.5);
    EXPECT_EQ(KivGeneralGetMatrixElement(h.get(), 2, 3), 5.5);
    KivGeneralSetMatrixElement(h.get(), 4, 1, 1.0);  // outside: nothing stored
    EXPECT_EQ(KivGeneralGetMatrixElement(h.get(), 4, 1), 0.0);
    // Setting a constant answers 0 for rows 1 to n and 1 outside them.
    EXPECT_EQ(KivGeneralSetConstantVectorElement(h.get(), 3, 2.0), 0);
    EXPECT_EQ(KivGeneralSetConstantVectorElement(h.get(), 4, 2.0), 1);
    EXPECT_EQ(KivGeneralGetConstantVectorElement(h.get(), 3), 2.0);
    // Refused or unchanged sizes answer the maximum and clear nothing.
    for (int32_t n : {0, 4, 3}) {
        // Each of these calls answers the maximum of 3. A size of 0 or 4 is refused and a size of
        // 3 changes nothing, so slot 7 keeps 5.5.
        EXPECT_EQ(KivGeneralSetEquationSize(h.get(), n), 3) << n;
        EXPECT_EQ(h->n, 3);
        EXPECT_EQ(b->values[7], 5.5);
    }
    EXPECT_EQ(KivGeneralSetEquationSize(h.get(), 2), 3);
    EXPECT_EQ(h->n, 2);
    // Slot 7 lies outside the new 2 x 2 area yet reads 0.0, so the clear on a size change is not
    // limited to the new n * n slots.
    EXPECT_EQ(b->values[7], 0.0);
    // A block too small for n * n keeps the old size.
    Block small(KivAllocCommonMemory(5, 3, 0));
    General g(KivGeneralAlloc(2, 1, small.get()));
    // 3 * 3 = 9 exceeds the capacity of 5, so the call still answers the maximum of 3 while n
    // stays 2.
    EXPECT_EQ(KivGeneralSetEquationSize(g.get(), 3), 3);
    EXPECT_EQ(g->n, 2);
}

TEST(KivGeneral, WorkedSystems) {
    struct {
        const char* name;
        std::vector<std::vector<double>> a;
        std::vector<double> b, x;
        int info;
    } const cases[] = {
        {"diagonal", {{2, 0}, {0, 4}}, {2, 8}, {1, 2}, 0},
        {"pivoting", {{1, 2}, {3, 4}}, {5, 11}, {1, 2}, 0},
        {"singular", {{1, 0}, {1, 0}}, {1, 1}, {7, 7}, 2},
    };
    // In the "pivoting" case a row exchange is needed, because 3 outweighs 1 in the first column:
    // x = (1, 2) gives 1 + 4 = 5 and 3 + 8 = 11. In the "singular" case the second column is all
    // zero and the expected answer is 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Block b(KivAllocCommonMemory(4, 2, 0));
        General h(KivGeneralAlloc(2, 1, b.get()));
        b->solution[0] = b->solution[1] = 7;  // a failed solve leaves them
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) KivGeneralSetMatrixElement(h.get(), i + 1, j + 1, c.a[i][j]);
            KivGeneralSetConstantVectorElement(h.get(), i + 1, c.b[i]);
        }
        // The second solve reuses the factors (or their failure) instead of factoring them.
        for (int round = 0; round < 2; ++round) {
            // The last error repeats the solve's answer on both rounds.
            EXPECT_EQ(KivGeneralSolve(h.get()), c.info) << round;
            EXPECT_EQ(KivGeneralGetLastError(h.get()), c.info);
            for (int i = 0; i < 2; ++i) EXPECT_DOUBLE_EQ(KivGeneralGetSolutionVectorElement(h.get(), i + 1), c.x[i]);
            // The constant vector is kept apart from the solution and is still readable after the
            // solve.
            EXPECT_EQ(KivGeneralGetConstantVectorElement(h.get(), 1), c.b[0]);
        }
    }
}

TEST(KivGeneral, AnElementWriteForgetsTheFactors) {
    Block b(KivAllocCommonMemory(4, 2, 0));
    General h(KivGeneralAlloc(2, 1, b.get()));
    const double a[2][2] = {{1, 2}, {3, 4}};
    auto enter = [&] {
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) KivGeneralSetMatrixElement(h.get(), i + 1, j + 1, a[i][j]);
    };
    enter();
    KivGeneralSetConstantVectorElement(h.get(), 1, 5);
    KivGeneralSetConstantVectorElement(h.get(), 2, 11);
    ASSERT_EQ(KivGeneralSolve(h.get()), 0);
    // After the row exchange the stored (1, 1) is 3, the pivot from the second row, rather than
    // the entered 1.
    EXPECT_EQ(KivGeneralGetMatrixElement(h.get(), 1, 1), 3.0) << "the values hold the factors";
    // Rewriting the elements makes the next solve factor afresh. Its answer for b = (3, 7) is x =
    // (1, 1), and it would not be if the stored factors were reused.
    enter();
    KivGeneralSetConstantVectorElement(h.get(), 1, 3);
    KivGeneralSetConstantVectorElement(h.get(), 2, 7);
    ASSERT_EQ(KivGeneralSolve(h.get()), 0);
    EXPECT_DOUBLE_EQ(KivGeneralGetSolutionVectorElement(h.get(), 1), 1.0);
    EXPECT_DOUBLE_EQ(KivGeneralGetSolutionVectorElement(h.get(), 2), 1.0);
    // A second handle clears what the first entered; freeing it leaves the block usable.
    General other(KivGeneralAlloc(2, 1, b.get()));
    // Both handles share one block, so creating the second clears the first handle's entries.
    EXPECT_EQ(KivGeneralGetMatrixElement(h.get(), 1, 1), 0.0);
    other.reset();
    // Only the diagonal is written here; the off-diagonal entries are zero only because the second
    // handle's creation cleared them. Row 2 then gives 4 * x2 = 8, so x2 = 2.
    KivGeneralSetMatrixElement(h.get(), 1, 1, 2);
    KivGeneralSetMatrixElement(h.get(), 2, 2, 4);
    KivGeneralSetConstantVectorElement(h.get(), 1, 2);
    KivGeneralSetConstantVectorElement(h.get(), 2, 8);
    ASSERT_EQ(KivGeneralSolve(h.get()), 0);
    EXPECT_EQ(KivGeneralGetSolutionVectorElement(h.get(), 2), 2.0);
}

// ---- sparse handle ----

// [[4, 1, 0], [1, 4, 1], [0, 1, 4]] row by row; the upper triangle for the symmetric types.
void EnterTridiagonal(KivSparseSolver* h, bool upperOnly) {
    // The entries as row, column, value in row order, which is the order appends must follow.
    const int entries[][3] = {{1, 1, 4}, {1, 2, 1}, {2, 1, 1}, {2, 2, 4}, {2, 3, 1}, {3, 2, 1}, {3, 3, 4}};
    for (const auto& e : entries) {
        // Keeping column >= row leaves 5 of the 7 entries.
        if (!upperOnly || e[1] >= e[0]) {
            // A failed ASSERT here returns only from this helper, while the calling test goes on.
            ASSERT_EQ(KivSparseAddNonZeroMatrixElement(h, e[0], e[1], e[2]), 0);
        }
    }
}

TEST(KivSparse, WorkedSystemUnderEveryType) {
    for (int32_t type : {11, 2, -2}) {
        SCOPED_TRACE(type);
        const bool upper = type != 11;
        // The declared count must equal the number of entries appended, or the solve answers 1 for
        // incomplete entries.
        const int nnz = upper ? 5 : 7;
        Block b(KivAllocCommonMemory(9, 3, 1));
        Sparse h(KivSparseAlloc(3, nnz, type, b.get()));
        ASSERT_NE(h, nullptr);
        // Creation writes nnz + 1 after the last row: 6 for the upper triangle, 8 for the full
        // matrix.
        EXPECT_EQ(b->row_pointers[3], nnz + 1);
        EnterTridiagonal(h.get(), upper);
        if (!upper) {
            // The pointers and indices are one-based: row 1 starts at entry 1, row 2 at entry 3
            // and row 3 at entry 6, and 8 closes the last row.
            const int rows[] = {1, 3, 6, 8}, cols[] = {1, 2, 1, 2, 3, 2, 3};
            for (int k = 0; k < 4; ++k) EXPECT_EQ(b->row_pointers[k], rows[k]);
            for (int k = 0; k < 7; ++k) EXPECT_EQ(b->column_indices[k], cols[k]);
        }
        // Each constant is the sum of its matrix row (4 + 1 = 5, 1 + 4 + 1 = 6, 1 + 4 = 5), so the
        // exact solution is all ones.
        const double rhs[] = {5, 6, 5};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(KivSparseSetConstantVectorElement(h.get(), i + 1, rhs[i]), 0);
        ASSERT_EQ(KivSparseSolve(h.get()), 0);
        EXPECT_EQ(KivSparseGetLastError(h.get()), 0);
        EXPECT_GT(h->iparm[17], 0) << "factor non-zeros reported";
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(KivSparseGetSolutionVectorElement(h.get(), i), 1.0, 1e-15);
        EXPECT_EQ(h->pt[0], nullptr) << "released after the solve";

        // New values in their slots, solved again: 5 in place of the first 4.
        KivSparseSetInternalValue(h.get(), 0, 0.0);  // a zero is never stored
        // The zero write is ignored, so slot 0, which is (1, 1) under every type, still holds 4.
        EXPECT_EQ(KivSparseGetInternalValue(h.get(), 0), 4.0);
        KivSparseAddInternalValue(h.get(), 0, 1.0);
        // Row 1 now reads 5 + 1 = 6, so raising its constant to 6 keeps the solution at all ones.
        KivSparseSetConstantVectorElement(h.get(), 1, 6);
        ASSERT_EQ(KivSparseSolve(h.get()), 0);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(KivSparseGetSolutionVectorElement(h.get(), i), 1.0, 1e-15);
    }
}

TEST(KivSparse, SlotSearch) {
    Block b(KivAllocCommonMemory(9, 3, 1));
    Sparse h(KivSparseAlloc(3, 7, 11, b.get()));
    EnterTridiagonal(h.get(), false);
    struct {
        int row, column, k, index, offset;
    } const cases[] = {
        {1, 3, 0, -1, -1}, {2, 3, 2, 4, 4},   {3, 3, 1, 6, 6},        {2, 2, 1, 3, 3},   {2, 2, 0, 3, -1},
        {0, 1, 0, -1, -1}, {4, 1, 0, -1, -1}, {2, 2, INT_MAX, 3, -1}, {2, 2, -1, 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column << " k " << c.k);
        EXPECT_EQ(KivSparseGetInternalIndex(h.get(), c.row, c.column), c.index);
        EXPECT_EQ(KivSparseGetInternalOffsetIndex(h.get(), c.row, c.column, c.k), c.offset);
    }
    // Slots outside 0 to capacity - 1 read as 0.0.
    EXPECT_EQ(KivSparseGetInternalValue(h.get(), 9), 0.0);
    EXPECT_EQ(KivSparseGetInternalValue(h.get(), -1), 0.0);
    // Row 1 holding only column 1 and row 2 beginning with column 2.
    Block b2(KivAllocCommonMemory(9, 3, 1));
    // Only two entries are stored: slot 0 holds (1, 1) and slot 1 holds (2, 2).
    Sparse g(KivSparseAlloc(2, 2, 11, b2.get()));
    KivSparseAddNonZeroMatrixElement(g.get(), 1, 1, 1);
    KivSparseAddNonZeroMatrixElement(g.get(), 2, 2, 1);
    // The search for (1, 2) must stop at the end of row 1 and not take column 2 from the start of
    // row 2.
    EXPECT_EQ(KivSparseGetInternalIndex(g.get(), 1, 2), -1);
}

TEST(KivSparse, AssemblyRule) {
    Block b(KivAllocCommonMemory(9, 3, 1));
    Sparse h(KivSparseAlloc(3, 7, 11, b.get()));
    EXPECT_EQ(KivSparseAddNonZeroMatrixElement(h.get(), 1, 1, 4), 0);
    // Skipping a row answers 3, yet the entry is still counted: entered becomes 2. The analysis
    // later refuses such a matrix, as the phase-failure cases show.
    EXPECT_EQ(KivSparseAddNonZeroMatrixElement(h.get(), 3, 3, 4), 3) << "row 3 right after row 1";
    EXPECT_EQ(h->entered, 2);
    // Rows and columns outside 1..n store nothing.
    for (auto [r, c] : {std::pair{4, 1}, {0, 1}, {1, 4}, {1, 0}, {INT_MAX, 1}}) {
        // A row or column outside 1 to n answers 1 and stores nothing.
        EXPECT_EQ(KivSparseAddNonZeroMatrixElement(h.get(), r, c, 1), 1) << r << "," << c;
        EXPECT_EQ(h->entered, 2);
    }
    KivSparseReset(h.get());
    EXPECT_EQ(h->entered, 0);
    EnterTridiagonal(h.get(), false);
    // The count of 7 is full, so an eighth append answers 2.
    EXPECT_EQ(KivSparseAddNonZeroMatrixElement(h.get(), 3, 3, 1), 2) << "an eighth entry";
    KivSparseReset(h.get());
    // For k = 0 to 5 the rows are 1, 1, 2, 2, 2, 3, all in column 1: six entries against a
    // declared seven.
    for (int k = 0; k < 6; ++k) KivSparseAddNonZeroMatrixElement(h.get(), 1 + (k + 1) / 3, 1, 1);
    EXPECT_EQ(KivSparseSolve(h.get()), 1) << "6 of 7 entries";

    // Size changes.
    EXPECT_EQ(KivSparseSetEquationSize(h.get(), 0, 7), 1);
    // Both calls send n = 4 and nnz = 7. Here n = 4 exceeds the maximum of 3, so the call answers
    // 1.
    EXPECT_EQ(KivSparseSetEquationSize(h.get(), 4, 7), 1);
    // A count of 0, like 10 which exceeds the capacity of 9, answers 2. The n of 2 is kept even
    // so.
    EXPECT_EQ(KivSparseSetEquationSize(h.get(), 2, 0), 2);
    EXPECT_EQ(h->n, 2) << "the new n stays";
    EXPECT_EQ(KivSparseSetEquationSize(h.get(), 2, 10), 2);
    EXPECT_EQ(KivSparseSetEquationSize(h.get(), 2, 3), 0);
    EXPECT_EQ(h->declared, 3);
    // An accepted change writes nnz + 1 = 4 at position n = 2, the same rule that creation
    // follows.
    EXPECT_EQ(b->row_pointers[2], 4);
}

TEST(KivSparse, CreationRefusals) {
    Block b(KivAllocCommonMemory(9, 3, 1)), plain(KivAllocCommonMemory(9, 3, 0));
    // Only types 11, 2 and -2 are accepted by the tests; these four are refused.
    for (int32_t type : {1, 0, 13, -4}) EXPECT_EQ(KivSparseAlloc(3, 7, type, b.get()), nullptr) << type;
    EXPECT_EQ(KivSparseAlloc(4, 7, 11, b.get()), nullptr) << "n past maximum";
    EXPECT_EQ(KivSparseAlloc(3, 10, 11, b.get()), nullptr) << "nnz past capacity";
    EXPECT_EQ(KivSparseAlloc(3, 7, 11, plain.get()), nullptr) << "no column indices";
    EXPECT_EQ(KivSparseAlloc(0, 7, 11, b.get()), nullptr);
    EXPECT_EQ(KivSparseAlloc(3, 7, 11, nullptr), nullptr);
}

TEST(KivSparse, EachPhaseFailureKeepsItsError) {
    struct {
        const char* name;
        int32_t type;
        std::vector<std::vector<int>> entries;  // row, column, value
        int result, error;
    } const cases[] = {
        {"a row never started", 11, {{1, 1, 1}, {2, 2, 1}}, 2, -1},
        {"a lower entry under type -2", -2, {{1, 1, 1}, {2, 1, 1}, {3, 3, 1}}, 2, -1},
        {"not positive definite under type 2", 2, {{1, 1, 1}, {1, 2, 2}, {2, 2, 1}, {3, 3, 1}}, 3, -4},
        {"singular under type 11", 11, {{1, 1, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}, {3, 3, 1}}, 3, -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Block b(KivAllocCommonMemory(9, 3, 1));
        // The declared count always matches the entries given, so the answer comes only from the
        // analysis or the factorisation.
        Sparse h(KivSparseAlloc(3, static_cast<int>(c.entries.size()), c.type, b.get()));
        for (const auto& e : c.entries) KivSparseAddNonZeroMatrixElement(h.get(), e[0], e[1], e[2]);
        // Broken structure answers 2 with error -1. Failed factorisation answers 3 with error -4:
        // the type 2 block [[1, 2], [2, 1]] has eigenvalues 3 and -1, and [[1, 1], [1, 1]] is
        // singular.
        EXPECT_EQ(KivSparseSolve(h.get()), c.result);
        EXPECT_EQ(KivSparseGetLastError(h.get()), c.error);
        // The solver handle is released after every failing phase as well as after success.
        EXPECT_EQ(h->pt[0], nullptr);
    }
}

TEST(KivSparse, ADenseHandleOverTheBlockCannotMisleadTheSearch) {
    Block b(KivAllocCommonMemory(9, 3, 1));
    Sparse s(KivSparseAlloc(3, 7, 11, b.get()));
    EnterTridiagonal(s.get(), false);
    // The dense handle's creation clears the block and its pivots land in the row pointers.
    General d(KivGeneralAlloc(3, 1, b.get()));
    // The anti-diagonal system 1000, 2000, 3000 needs row exchanges, so its pivots are written
    // into the shared row pointers.
    for (int i = 1; i <= 3; ++i) KivGeneralSetMatrixElement(d.get(), i, 4 - i, 1000.0 * i);
    ASSERT_EQ(KivGeneralSolve(d.get()), 0);
    for (int r = 1; r <= 3; ++r) {
        const int32_t slot = KivSparseGetInternalIndex(s.get(), r, 1);
        // Whatever the row pointers now hold, the search must answer -1 or a slot inside the
        // capacity of 9.
        EXPECT_TRUE(slot >= -1 && slot < 9);
    }
    // The row pointers now hold pivots: refused at analysis, never read past the slots.
    for (int32_t last : {1 << 30, 8}) {
        // 8 is the closing value a full 7-entry matrix would have; it is still refused, because
        // the earlier pointers no longer describe the slots.
        b->row_pointers[3] = last;
        EXPECT_EQ(KivSparseSolve(s.get()), 2) << last;
        EXPECT_EQ(KivSparseGetLastError(s.get()), -1);
    }
}

// Once the declared count is reached an append answers 2 and stores nothing,
// whatever row and column it names: the count is judged before the indices.
TEST(AuditKivSparse, FullMatrixAnswersTwoBeforeTheIndices) {
    const struct { int32_t row, column; } cases[] = {{3, 3}, {4, 1}, {0, 1}, {1, 4}, {1, 0}, {-1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        Block b(KivAllocCommonMemory(9, 3, 1));
        Sparse h(KivSparseAlloc(3, 3, 11, b.get()));
        for (int r = 1; r <= 3; ++r) ASSERT_EQ(KivSparseAddNonZeroMatrixElement(h.get(), r, r, 2.0), 0);
        // Even indices that would otherwise answer 1, such as (4, 1) or (-1, -1), answer 2 here.
        EXPECT_EQ(KivSparseAddNonZeroMatrixElement(h.get(), c.row, c.column, 9.0), 2);
        EXPECT_EQ(h->entered, 3);
        // Slot 3 is the first one after the three entries; it keeps its cleared state.
        EXPECT_EQ(b->values[3], 0.0);
        EXPECT_EQ(b->column_indices[3], -1);
    }
}

// The handle's phase names the last solver call: the release after a solve
// that got past the analysis, the analysis when it failed, and nothing when
// the entries were incomplete.
TEST(AuditKivSparse, PhaseOfTheLastSolverCall) {
    const struct {
        const char* name;
        int32_t type, nnz;
        std::vector<std::vector<int>> entries;  // row, column, value
        int32_t result, phase;
    } cases[] = {
        {"solved", 11, 3, {{1, 1, 2}, {2, 2, 2}, {3, 3, 2}}, 0, -1},
        {"entries incomplete", 11, 3, {{1, 1, 2}, {2, 2, 2}}, 1, 0},
        {"analysis failed: row 2 never started", 11, 2, {{1, 1, 2}, {3, 3, 2}}, 2, 11},
        {"factorisation failed: singular", 11, 3, {{1, 1, 2}, {2, 2, 0}, {3, 3, 2}}, 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Block b(KivAllocCommonMemory(9, 3, 1));
        Sparse h(KivSparseAlloc(3, c.nnz, c.type, b.get()));
        for (const auto& e : c.entries) KivSparseAddNonZeroMatrixElement(h.get(), e[0], e[1], e[2]);
        for (int i = 1; i <= 3; ++i) KivSparseSetConstantVectorElement(h.get(), i, 4.0);
        EXPECT_EQ(KivSparseSolve(h.get()), c.result);
        EXPECT_EQ(h->phase, c.phase);
        if (c.result == 0) {
            // 2 * x = 4 on each diagonal row gives 2.
            for (int i = 1; i <= 3; ++i) EXPECT_EQ(KivSparseGetSolutionVectorElement(h.get(), i), 2.0) << i;
        }
    }
}

// Fields the solver or the clearing rule trust, damaged after creation: the
// handle answers as null instead of reading past the block's arrays.
TEST(Kiv, DamagedHandlesAnswerAsNull) {
    // A capacity of 7 exactly fits the seven tridiagonal entries; the other block has capacity 9.
    Block b(KivAllocCommonMemory(7, 3, 1)), other(KivAllocCommonMemory(9, 3, 1));
    Sparse s(KivSparseAlloc(3, 7, 11, b.get()));
    EnterTridiagonal(s.get(), false);
    for (int i = 1; i <= 3; ++i) KivSparseSetConstantVectorElement(s.get(), i, 5);
    Block gb(KivAllocCommonMemory(4, 2, 0));
    General g(KivGeneralAlloc(2, 1, gb.get()));
    // Copies taken before any damage let each case restore the handle.
    const KivSparseSolver sparseKept = *s;
    const KivGeneralSolver generalKept = *g;
    // The dense handle posed as a block, used by the "a handle as block" case.
    auto* generalAsBlock = reinterpret_cast<KivCommonMemory*>(g.get());
    struct {
        const char* name;
        void (*damage)(KivSparseSolver*, KivCommonMemory*, KivCommonMemory*);
    } const sparseCases[] = {
        {"nrhs", [](KivSparseSolver* h, KivCommonMemory*, KivCommonMemory*) { h->nrhs = 50; }},
        {"complex type", [](KivSparseSolver* h, KivCommonMemory*, KivCommonMemory*) { h->matrix_type = 13; }},
        {"type 1", [](KivSparseSolver* h, KivCommonMemory*, KivCommonMemory*) { h->matrix_type = 1; }},
        {"maxfct", [](KivSparseSolver* h, KivCommonMemory*, KivCommonMemory*) { h->maxfct = 1 << 20; }},
        {"mnum", [](KivSparseSolver* h, KivCommonMemory*, KivCommonMemory*) { h->mnum = 2; }},
        {"capacity", [](KivSparseSolver* h, KivCommonMemory*, KivCommonMemory*) { h->capacity = 1000; }},
        {"maximum", [](KivSparseSolver* h, KivCommonMemory*, KivCommonMemory*) { h->maximum = 1000; }},
        {"another block", [](KivSparseSolver* h, KivCommonMemory* o, KivCommonMemory*) { h->common = o; }},
        {"a handle as block", [](KivSparseSolver* h, KivCommonMemory*, KivCommonMemory* g) { h->common = g; }},
        {"solver handle", [](KivSparseSolver* h, KivCommonMemory* o, KivCommonMemory*) { h->pt[0] = o->values; }},
    };
    for (const auto& c : sparseCases) {
        SCOPED_TRACE(c.name);
        c.damage(s.get(), other.get(), generalAsBlock);
        // Every damaged handle answers -1 from the solve, and the reset, write and append calls
        // that follow must be ignored.
        EXPECT_EQ(KivSparseSolve(s.get()), -1);
        EXPECT_EQ(KivSparseGetLastError(s.get()), -1);
        KivSparseReset(s.get());
        KivSparseSetInternalValue(s.get(), 0, 9);
        EXPECT_EQ(KivSparseAddNonZeroMatrixElement(s.get(), 1, 1, 1), -1);
        *s = sparseKept;
        // Slot 0 still holding 4 and entered still at 7 show that the reset and the value write
        // changed nothing.
        EXPECT_EQ(b->values[0], 4.0) << "nothing cleared or written";
        EXPECT_EQ(s->entered, 7);
    }
    // The restored handle must still solve, so none of the refused calls left a state behind.
    ASSERT_EQ(KivSparseSolve(s.get()), 0) << "the restored handle still solves";
    EXPECT_EQ(g->common, gb.get()) << "the dense handle was not written through";
    // This answers the maximum of 2 and sets n to 1, after the copy was taken.
    EXPECT_EQ(KivGeneralSetEquationSize(g.get(), 1), 2);

    KivGeneralSetMatrixElement(g.get(), 1, 1, 3);
    struct {
        const char* name;
        void (*damage)(KivGeneralSolver*, KivCommonMemory*);
    } const generalCases[] = {
        {"capacity", [](KivGeneralSolver* h, KivCommonMemory*) { h->capacity = 1000; }},
        {"values", [](KivGeneralSolver* h, KivCommonMemory* o) { h->values = o->values; }},
        {"another block", [](KivGeneralSolver* h, KivCommonMemory* o) { h->common = o; }},
    };
    for (const auto& c : generalCases) {
        SCOPED_TRACE(c.name);
        c.damage(g.get(), other.get());
        EXPECT_EQ(KivGeneralSolve(g.get()), -1);
        KivGeneralReset(g.get());
        KivGeneralSetMatrixElement(g.get(), 1, 1, 8);
        *g = generalKept;
        // The copy holds n = 2, so n = 1 is set again to match the handle before the next case.
        g->n = 1;
        // The value 3 written at (1, 1) survives each damaged handle's reset and write, and the
        // other block stays untouched.
        EXPECT_EQ(gb->values[0], 3.0);
        EXPECT_EQ(other->values[0], 0.0);
    }
}

TEST(Kiv, NullAndWrongKindHandlesAnswerAsNull) {
    Block b(KivAllocCommonMemory(9, 3, 1));
    General g(KivGeneralAlloc(3, 1, b.get()));
    Sparse s(KivSparseAlloc(3, 7, 11, b.get()));
    auto* blockAsGeneral = reinterpret_cast<KivGeneralSolver*>(b.get());
    auto* sparseAsGeneral = reinterpret_cast<KivGeneralSolver*>(s.get());
    auto* blockAsSparse = reinterpret_cast<KivSparseSolver*>(b.get());
    auto* generalAsSparse = reinterpret_cast<KivSparseSolver*>(g.get());
    // Null, a block and a sparse handle each pass as a dense handle; every call must answer -1 or
    // 0.0.
    for (KivGeneralSolver* h : {static_cast<KivGeneralSolver*>(nullptr), blockAsGeneral, sparseAsGeneral}) {
        EXPECT_EQ(KivGeneralSolve(h), -1);
        EXPECT_EQ(KivGeneralGetLastError(h), -1);
        EXPECT_EQ(KivGeneralSetEquationSize(h, 2), -1);
        EXPECT_EQ(KivGeneralSetConstantVectorElement(h, 1, 1), -1);
        EXPECT_EQ(KivGeneralGetMatrixElement(h, 1, 1), 0.0);
        EXPECT_EQ(KivGeneralGetSolutionVectorElement(h, 1), 0.0);
        KivGeneralSetMatrixElement(h, 1, 1, 5);
        KivGeneralReset(h);
    }
    // The same checks for the sparse calls, with a block and a dense handle passed in.
    for (KivSparseSolver* h : {static_cast<KivSparseSolver*>(nullptr), blockAsSparse, generalAsSparse}) {
        EXPECT_EQ(KivSparseSolve(h), -1);
        EXPECT_EQ(KivSparseGetLastError(h), -1);
        EXPECT_EQ(KivSparseSetEquationSize(h, 2, 2), -1);
        EXPECT_EQ(KivSparseAddNonZeroMatrixElement(h, 1, 1, 1), -1);
        EXPECT_EQ(KivSparseGetInternalIndex(h, 1, 1), -1);
        EXPECT_EQ(KivSparseGetInternalOffsetIndex(h, 1, 1, 0), -1);
        EXPECT_EQ(KivSparseSetConstantVectorElement(h, 1, 1), -1);
        EXPECT_EQ(KivSparseGetInternalValue(h, 0), 0.0);
        KivSparseSetInternalValue(h, 0, 5);
        KivSparseAddInternalValue(h, 0, 5);
        KivSparseReset(h);
    }
    // Every write of 5 through a wrong handle missed the block.
    EXPECT_EQ(b->values[0], 0.0) << "nothing written through a wrong handle";
    KivGeneralFree(b.get());  // a block is not a handle: ignored
    KivSparseFree(nullptr);
    // The block is intact after the refused free, with its capacity still 9.
    EXPECT_EQ(b->capacity, 9);
}

}  // namespace
