// Second-pass checks of spline tasks through their C exports: what an edit
// with a negative order reserves.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using Vec = zel::VectorOwner;
using Mat = zel::MatrixOwner;

Vec V(const std::vector<double>& values) {
    Vec v(ZelVectorAlloc(static_cast<int32_t>(values.size()), ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE));
    for (size_t i = 0; i < values.size(); ++i) static_cast<double*>(v->data)[i] = values[i];
    return v;
}

struct TaskRelease {
    void operator()(ZelDfTask* t) const { ZelDfFree(t); }
};
using Task = std::unique_ptr<ZelDfTask, TaskRelease>;

// Buffers need (nx + 1)(order + 1)(ny + 1) and (sites + 1)(order + 1)(ny + 1)
// doubles: for an order below 0 that is nothing, so the edit grows no buffer
// (the kit then refuses the order) and an earlier spline's buffers stay.
TEST(AuditSpline, NegativeOrderReservesNothing) {
    struct Case {
        std::string name;
        int32_t before;  // an order-4 edit first when 4, none when 0
        int32_t order;
        int32_t coefficients, results;  // capacities afterwards
    };
    // 5 breakpoints, 2 functions.
    const std::vector<Case> cases = {
        {"order -1 on a fresh task", 0, -1, 0, 0},
        {"order -2 on a fresh task", 0, -2, 0, 0},
        {"the lowest order on a fresh task", 0, INT32_MIN, 0, 0},
        {"order -1 after a cubic keeps its buffers", 4, -1, 720, 240},
    };
    Vec x = V({0, 1, 2, 3, 4});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mat y(ZelMatrixAlloc(5, 2, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE));
        Task task(ZelDfAlloc(reinterpret_cast<ZelArray*>(x.get()), reinterpret_cast<ZelArray*>(y.get())));
        ASSERT_NE(task.get(), nullptr);
        if (c.before) {
            ASSERT_EQ(ZelDfEditSpline(task.get(), c.before, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0), 0);
        }
        EXPECT_EQ(ZelDfEditSpline(task.get(), c.order, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_NONE, 0, 0), -1010);
        EXPECT_EQ(task->order, c.order);
        EXPECT_EQ(task->status, -1010);
        EXPECT_EQ(task->coefficient_capacity, c.coefficients);
        EXPECT_EQ(task->result_capacity, c.results);
        // Nothing is constructed: evaluations fail without a value to trust.
        EXPECT_NE(ZelDfComputeAt1(task.get(), 0.5).status, 0);
        EXPECT_NE(ZelDfIntegrate1(task.get(), 0.5, 1.5).status, 0);
        // A later edit sizes the buffers for its own order.
        ASSERT_EQ(ZelDfEditSpline(task.get(), 4, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0), 0);
        EXPECT_EQ(task->coefficient_capacity, 720);
        EXPECT_EQ(task->result_capacity, 240);
    }
}

}  // namespace
