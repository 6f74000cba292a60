// Second-pass checks of the Kiv sparse handle: the order in which an append's
// answers are decided and the phase the handle records.
#include <gtest/gtest.h>

#include <vector>

#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using Block = zel::KivBlockOwner;
using Sparse = zel::KivSparseOwner;

// Once the declared count is reached an append answers 2 and stores nothing,
// whatever row and column it names: the count is judged before the indices.
TEST(AuditKivSparse, FullMatrixAnswersTwoBeforeTheIndices) {
    const struct { int32_t row, column; } cases[] = {{3, 3}, {4, 1}, {0, 1}, {1, 4}, {1, 0}, {-1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        Block b(KivAllocCommonMemory(9, 3, 1));
        Sparse h(KivSparseAlloc(3, 3, 11, b.get()));
        for (int r = 1; r <= 3; ++r) ASSERT_EQ(KivSparseAddNonZeroMatrixElement(h.get(), r, r, 2.0), 0);
        EXPECT_EQ(KivSparseAddNonZeroMatrixElement(h.get(), c.row, c.column, 9.0), 2);
        EXPECT_EQ(h->entered, 3);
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
            for (int i = 1; i <= 3; ++i) EXPECT_EQ(KivSparseGetSolutionVectorElement(h.get(), i), 2.0) << i;
        }
    }
}

}  // namespace
