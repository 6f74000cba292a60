// Second reading of the statistics exports: outcomes on failure that the
// other files leave open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/service.hpp"
#include "stats/summary_support.hpp"
#include "zel/zel.h"

namespace {

using namespace summary_test;

// Reads the error text held for a handle (with nullptr, the text left by a failed ZelVslAlloc, as
// the first test relies on) and checks that the returned count equals the string's length; the
// 528-byte buffer is assumed to hold any message.
std::string VslMessage(const void* handle) {
    char text[528];
    const int32_t n = ZelGetVslErrorString(handle, text);
    EXPECT_EQ(n, static_cast<int32_t>(std::strlen(text)));
    return text;
}

TEST(AuditSummary, AllocationFailuresReportMinusFour) {
    auto x = Matrix(3, 2, {1, 5, 3, 2, 0, 7});
    // Two allocations in a row are made to fail, so the task cannot be built and null comes back;
    // allocation is restored before the message is read so that reading it is unaffected.
    kit::FailNextAllocations(2);
    EXPECT_EQ(ZelVslAlloc(x.get()), nullptr);
    kit::FailNextAllocations(0);
    EXPECT_EQ(VslMessage(nullptr), "Error: memory failure. Memory allocation problem maybe (code -4).");
}

TEST(AuditSummary, MissingValueWorkArrays) {
    auto x = Matrix(4, 2, {1, 2, 3, 4, 5, ZelVslMissingValue(), 7, 9});
    TaskOwner t(ZelVslAlloc(x.get()));
    ASSERT_TRUE(t);
    for (int skip : {0, 1}) {
        // Status is reset to 123 on each pass so that the -4 seen afterwards can only come from
        // this ComputeMissing call, not from the previous pass.
        t->status = 123;
        kit::FailNextAllocations(2, skip);
        EXPECT_EQ(ZelVslComputeMissing(t.get(), 2, 0.001, 5, 5), -4) << skip;
        kit::FailNextAllocations(0);
        EXPECT_EQ(VslMessage(t.get()), "Error: memory failure. Memory allocation problem maybe (code -4).");
    }
}

TEST(AuditSummary, NoMarkerKeepsTheStatus) {
    auto x = Matrix(3, 2, {1, 5, 3, 2, 0, 7});
    TaskOwner t(ZelVslAlloc(x.get()));
    auto wide = Matrix(3, 3);
    // A 3 x 3 matrix does not fit a task of 2 columns, so ZelVslData fails and stores -4001; the
    // data has no missing marker, so ComputeMissing returns 0 and leaves that -4001 in status.
    EXPECT_EQ(ZelVslData(t.get(), wide.get()), -4001);
    EXPECT_EQ(ZelVslComputeMissing(t.get(), 2, 0.001, 5, 5), 0);
    EXPECT_EQ(t->status, -4001);
}

TEST(AuditSummary, FailedStreamingEditLeavesZeroedOutputs) {
    auto x = Matrix(3, 2, {1, 5, 3, 2, 0, 7});
    TaskOwner t(ZelVslAlloc(x.get()));
    auto cor = Vector(3), mean = Vector(2), orders = Vector(1, {0.5}), q = Vector(2);
    ASSERT_EQ(ZelVslCorMatrix(t.get(), cor.get()), 0);
    ASSERT_EQ(ZelVslMean(t.get(), mean.get()), 0);
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    EXPECT_EQ(Values(cor.get())[0], 1.0);
    // Column-major data puts {1, 5, 3} in the first column, so its mean is 3; cor[0] is the unit
    // diagonal of the packed 2 x 2 correlation.
    EXPECT_EQ(Values(mean.get())[0], 3.0);
    ASSERT_EQ(ZelVslStreamQuantileOrder(t.get(), orders.get()), 0);
    ASSERT_EQ(ZelVslStreamQuantileMatrix(t.get(), q.get()), 0);
    // An accuracy of 0.0 is rejected once streaming quantiles are registered, and the earlier cor
    // and mean results are not kept: both buffers come back zeroed.
    EXPECT_EQ(ZelVslCompute(t.get(), 0, 0.0), -4067);
    EXPECT_EQ(VslMessage(t.get()),
              "Error: bad parameters of quantile computation algorithm for streaming data (code -4067).");
    EXPECT_EQ(Values(cor.get()), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(Values(mean.get()), (std::vector<double>{0, 0}));
}

// Folding a full spectrum back onto the stored half: a mirrored index
// lands conjugated on its partner, and of two elements on one buffer
// element the later in the walk wins.
TEST(AuditFft, FoldBackTakesTheLaterElement) {
    // Lengths 7 and 8 cover both parities: for 8 the middle index 4 is its own mirror (8 - 4 = 4)
    // and keeps its sign, while for 7 every k above 0 has a distinct partner, e.g. k = 3 takes
    // z[4] = (14, 24) conjugated to (14, -24).
    for (int32_t length : {7, 8}) {
        SCOPED_TRACE(length);
        zel::VectorOwner full(ZelVectorAlloc(length, ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX));
        auto* z = static_cast<ZelComplex*>(full->data);
        for (int32_t i = 0; i < length; ++i) z[i] = {10.0 + i, 20.0 + i};
        ZelFftPlan* p = ZelFftAlloc(ZEL_FFT_REAL, 1, &length, 1, nullptr, reinterpret_cast<ZelArray*>(full.get()));
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(ZelFftComputeBackward(p, 1, 1), 0);
        for (int32_t k = 0; k <= length / 2; ++k) {
            const int32_t from = k == 0 ? 0 : length - k;  // the last element folding onto k
            const double sign = from == k ? 1.0 : -1.0;
            EXPECT_EQ(p->output[k].re, z[from].re) << k;
            EXPECT_EQ(p->output[k].im, sign * z[from].im) << k;
        }
        ZelFftFree(p);
    }
}

}  // namespace
