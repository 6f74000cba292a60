// The LU family where a reading of its contract found the code answering
// otherwise: a dense general matrix taken as a triangle is never factored,
// whatever its shape, and the sparse solve takes its count of right-hand
// sides from B alone, writing the solutions into any X with room for them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using Mat = zel::MatrixOwner;
using Vec = zel::VectorOwner;
using Solver = zel::SolverOwner;

// Under the upper or lower option ZelLuDecomp reads nothing and answers 0; the
// solve and the estimate, which do read A, judge its shape.
TEST(AuditLu, TriangleOptionsNeverFactorWhateverTheShape) {
    const struct {
        int rows, cols;
        int32_t options;
    } cases[] = {
        {3, 2, ZEL_LU_UPPER},
        {2, 3, ZEL_LU_LOWER},
        {3, 3, ZEL_LU_UPPER | ZEL_LU_POSITIVE_DEFINITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols << " options " << std::hex << c.options);
        Mat a(ZelMatrixAlloc(c.rows, c.cols, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE));
        auto* d = static_cast<double*>(a->data);
        for (int k = 0; k < c.rows * c.cols; ++k) d[k] = k - 2.5;
        const std::vector<double> before(d, d + c.rows * c.cols);
        Solver s(ZelLuSolverAlloc());
        s->status = 5;
        EXPECT_EQ(ZelLuDecomp(s.get(), a.get(), nullptr, nullptr, c.options), 0);
        EXPECT_EQ(s->status, 0);
        EXPECT_EQ(s->flags, a->type);
        EXPECT_EQ(0, std::memcmp(before.data(), d, before.size() * sizeof(double)));
    }
}

// A = [4 1 0; 0 2 0; 1 0 3] with the solutions (1, 2, 3) and (-1, 0, 1).
TEST(AuditLuSparse, RightHandSidesCountFromBAlone) {
    const double sol[2][3] = {{1, 2, 3}, {-1, 0, 1}};
    const double rhs[2][3] = {{6, 4, 10}, {-4, 0, 2}};
    Mat a(ZelMatrixAlloc(3, 3, 0, 0, ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE));
    const struct {
        int i, j;
        double v;
    } entries[] = {{1, 1, 4}, {1, 2, 1}, {2, 2, 2}, {3, 1, 1}, {3, 3, 3}};
    for (const auto& e : entries) ASSERT_GT(ZelMatrixSetDouble(a.get(), e.v, e.i, e.j), 0);
    Solver s(ZelLuSolverAlloc());
    ASSERT_EQ(ZelLuDecomp(s.get(), a.get(), nullptr, nullptr, 0), 0);

    const uint32_t kVec = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE, kMat = ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE;
    auto array = [](uint32_t kind, int places) -> ZelArray* {
        if ((kind & ZEL_VECTOR) == ZEL_VECTOR) return reinterpret_cast<ZelArray*>(ZelVectorAlloc(places, kind));
        return reinterpret_cast<ZelArray*>(ZelMatrixAlloc(3, places / 3, 0, 0, kind));
    };
    auto release = [](ZelArray* o) {
        if ((o->type & ZEL_VECTOR) == ZEL_VECTOR) ZelVectorFree(reinterpret_cast<ZelVector*>(o));
        else ZelMatrixFree(reinterpret_cast<ZelMatrix*>(o));
    };
    const struct {
        const char* name;
        uint32_t bKind;
        int bPlaces;
        uint32_t xKind;
        int xPlaces;
        int32_t expected;
        int solved;  // columns of X that receive a solution
    } cases[] = {
        {"two columns into a vector of 2n", kMat, 6, kVec, 6, 0, 2},
        {"two columns into a longer vector", kMat, 6, kVec, 7, 0, 2},
        {"one column into a matrix of two", kVec, 3, kMat, 6, 0, 1},
        {"two columns, a vector one short", kMat, 6, kVec, 5, ZEL_E_SIZE, 0},
        {"two columns, a matrix of one", kMat, 6, kMat, 3, ZEL_E_SIZE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZelArray* b = array(c.bKind, c.bPlaces);
        ZelArray* x = array(c.xKind, c.xPlaces);
        auto* bd = static_cast<double*>(b->data);
        auto* xd = static_cast<double*>(x->data);
        for (int k = 0; k < c.bPlaces; ++k) bd[k] = rhs[k / 3][k % 3];
        for (int k = 0; k < c.xPlaces; ++k) xd[k] = 99;
        s->status = 5;
        EXPECT_EQ(ZelLuSolve(s.get(), a.get(), b, x, nullptr, nullptr, 0, 0), c.expected);
        EXPECT_EQ(s->status, c.expected);
        for (int k = 0; k < c.xPlaces; ++k) {
            const double want = k < 3 * c.solved ? sol[k / 3][k % 3] : 99;
            EXPECT_NEAR(xd[k], want, 1e-13) << "x[" << k << "]";
        }
        for (int k = 0; k < c.bPlaces; ++k) EXPECT_EQ(bd[k], rhs[k / 3][k % 3]) << "B is left as it was";
        release(b);
        release(x);
    }
    EXPECT_EQ(ZelLuSparseDispose(s.get(), nullptr, nullptr, nullptr, 0), 0);
}

}  // namespace
