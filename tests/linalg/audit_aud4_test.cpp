// Second-pass checks of the least-squares, SVD, eigenproblem and Kiv exports:
// behaviours read sentence by sentence that no other test pinned.
#include <gtest/gtest.h>

#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using Block = zel::KivBlockOwner;
using Sparse = zel::KivSparseOwner;

// Once the declared count is reached an append answers 2 and stores nothing,
// whatever row and column it names: the count is judged before the indices.
TEST(AuditKivSparse, FullMatrixAnswersTwoBeforeTheIndices) {
    const struct {
        int32_t row, column;
    } cases[] = {{3, 3}, {4, 1}, {0, 1}, {1, 4}, {1, 0}, {-1, -1}};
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

}  // namespace
