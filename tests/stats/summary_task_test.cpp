// Summary-statistics tasks: the handle, registration and its checks, fresh
// starts, the correlation diagonal, the index count and the refusals of
// objects the kit would read or write past.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "stats/summary_support.hpp"

namespace {

using namespace summary_test;

// The 3 x 2 example: columns (1, 5, 3) and (2, 0, 7).
zel::MatrixOwner Example() { return Matrix(3, 2, {1, 5, 3, 2, 0, 7}); }

TEST(SummaryTask, ExampleSumsMeansAndUnbiasedCentralMoments) {
    auto x = Example();
    TaskOwner t(ZelVslAlloc(x.get()));
    ASSERT_TRUE(t);
    // A summary task reports type 0.
    EXPECT_EQ(ZelGetType(t.get()), 0u);
    auto mn = Vector(2), sum = Vector(2), mean = Vector(2), raw2 = Vector(2), c2 = Vector(2);
    ASSERT_EQ(ZelVslMin(t.get(), mn.get()), 0);
    // The minimum is seeded from the first row, (1, 2), at registration.
    EXPECT_EQ(Values(mn.get()), (std::vector<double>{1, 2}));  // seeded before any compute
    ZelVslSum(t.get(), sum.get());
    ZelVslMean(t.get(), mean.get());
    ZelVslMomentR2(t.get(), raw2.get());
    ZelVslMomentC2(t.get(), c2.get());
    // Five registrations set five distinct bits; the exact mask pins which bit each one uses.
    EXPECT_EQ(t->estimates, 0x2000000u | 0x400 | 0x1 | 0x2 | 0x10);
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    // Column sums 1 + 5 + 3 and 2 + 0 + 7 are both 9, so the means are both 3.
    EXPECT_EQ(Values(sum.get()), (std::vector<double>{9, 9}));
    EXPECT_EQ(Values(mean.get()), (std::vector<double>{3, 3}));
    EXPECT_EQ(Values(mn.get()), (std::vector<double>{1, 0}));
    // Column 0 deviations -2, 2, 0 give 8 / 2 = 4; column 1 deviations -1, -3, 4 give 26 / 2 = 13.
    ExpectClose(Values(c2.get()), {4, 13}, 1e-15, "central2");
    // With no weights registered both sums come out as the row count, 3.
    EXPECT_EQ(t->weight_sums[0], 3);
    EXPECT_EQ(t->weight_sums[1], 3);
}

TEST(SummaryTask, RegistrationZeroesOnlyANewObjectAndNullClearsTheBit) {
    auto x = Example();
    TaskOwner t(ZelVslAlloc(x.get()));
    auto a = Vector(2, {7, 7}), b = Vector(2, {7, 7});
    // A newly registered object is zeroed, overwriting the 7s.
    ASSERT_EQ(ZelVslMean(t.get(), a.get()), 0);
    EXPECT_EQ(Values(a.get()), (std::vector<double>{0, 0}));
    static_cast<double*>(a->data)[0] = 5;
    ASSERT_EQ(ZelVslMean(t.get(), a.get()), 0);  // same object: left alone
    EXPECT_EQ(Values(a.get())[0], 5);
    ASSERT_EQ(ZelVslMean(t.get(), b.get()), 0);
    EXPECT_EQ(Values(b.get()), (std::vector<double>{0, 0}));
    // The slot holds the most recently registered object.
    EXPECT_EQ(t->outputs[ZEL_VSL_SLOT_MEAN], b.get());
    // Registering null removes the mean, and with it the only bit set.
    ASSERT_EQ(ZelVslMean(t.get(), nullptr), 0);
    EXPECT_EQ(t->estimates, 0u);
    EXPECT_EQ(t->outputs[ZEL_VSL_SLOT_MEAN], nullptr);
    // A compute with nothing registered still succeeds.
    EXPECT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
}

// Objects that cannot hold what the kit writes answer -3 and change nothing.
TEST(SummaryTask, OutputsThatCannotHoldTheEstimateAreRefused) {
    auto x = Example();
    TaskOwner t(ZelVslAlloc(x.get()));
    // good has three entries for p = 2, more than needed; small has one, and cov two where a
    // packed 2 x 2 needs three.
    auto good = Vector(3), small = Vector(1), cov = Vector(2);
    auto ints = IntVector({0, 0, 0});
    ASSERT_EQ(ZelVslMean(t.get(), good.get()), 0);
    // Allocated for two entries, then given a count far past that.
    zel::VectorOwner damaged(ZelVectorAlloc(2, ZEL_VECTOR | kDenseDouble));
    damaged->count = 1000;  // beyond its capacity
    struct Case {
        int32_t (*reg)(ZelVslTask*, void*);
        void* object;
    } cases[] = {{ZelVslMean, small.get()},
                 {ZelVslMean, ints.get()},
                 {ZelVslMean, damaged.get()},
                 {ZelVslCovMatrix, cov.get()},
                 {ZelVslCorMatrix, small.get()}};
    for (const Case& c : cases) {
        // Taken before each refusal to show that the registration set is left exactly as it was.
        const uint64_t mask = t->estimates;
        EXPECT_EQ(c.reg(t.get(), c.object), -3);
        EXPECT_EQ(t->estimates, mask);
    }
    // The earlier good registration survives every refused one.
    EXPECT_EQ(t->outputs[ZEL_VSL_SLOT_MEAN], good.get());
    EXPECT_EQ(t->outputs[ZEL_VSL_SLOT_COV], nullptr);
}

TEST(SummaryTask, CorrelationDiagonalReadsOneAndTheKitsWaits) {
    auto x = Example();
    TaskOwner t(ZelVslAlloc(x.get()));
    // Packed(2) = 3 entries, so entries 0 and 2 are the diagonal.
    auto cor = Vector(3);
    ASSERT_EQ(ZelVslCorMatrix(t.get(), cor.get()), 0);
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    EXPECT_EQ(Values(cor.get())[0], 1.0);
    EXPECT_EQ(Values(cor.get())[2], 1.0);
    EXPECT_NEAR(t->saved_diagonal[0], 1.0, 1e-15);
    // A continued compute keeps the diagonal at exactly 1.
    ASSERT_EQ(ZelVslCompute(t.get(), 1, 0.01), 0);
    EXPECT_EQ(Values(cor.get())[2], 1.0);

    // A fresh compute whose streaming-quantile edit fails returns with the
    // outputs just zeroed.
    auto orders = Vector(1, {0.5}), q = Vector(2);
    ZelVslStreamQuantileOrder(t.get(), orders.get());
    ZelVslStreamQuantileMatrix(t.get(), q.get());
    // The 0.0 third argument is what makes the streaming-quantile step fail in this call.
    EXPECT_EQ(ZelVslCompute(t.get(), 0, 0.0), -4067);
    EXPECT_EQ(Values(cor.get()), (std::vector<double>{0, 0, 0}));
}

TEST(SummaryTask, StreamingQuantilesOnlyWithOrdersAndOutput) {
    auto x = Example();
    TaskOwner t(ZelVslAlloc(x.get()));
    auto orders = Vector(2, {0.0, 1.0}), q = Vector(4, {9, 9, 9, 9});
    EXPECT_EQ(ZelVslStreamQuantileMatrix(t.get(), q.get()), 0);
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    EXPECT_EQ(Values(q.get()), (std::vector<double>{0, 0, 0, 0}));  // zeroed, not computed
    EXPECT_EQ(ZelVslStreamQuantileOrder(t.get(), orders.get()), 0);
    EXPECT_EQ(t->stream_order_count, 2);
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    // Orders 0 and 1 give each column's minimum and maximum, column by column: (1, 5) for column
    // 0, (0, 7) for column 1.
    EXPECT_EQ(Values(q.get()), (std::vector<double>{1, 5, 0, 7}));
    // New orders reach the kit at the next fresh start; until then a count
    // the kit's arrays were not made for is refused instead of overrunning them.
    auto orders3 = Vector(3, {0.0, 0.5, 1.0}), q3 = Vector(6);
    ZelVslStreamQuantileOrder(t.get(), orders3.get());
    ZelVslStreamQuantileMatrix(t.get(), q3.get());
    // Index 1 continues on arrays built for two orders, so three are refused.
    EXPECT_EQ(ZelVslCompute(t.get(), 1, 0.01), -3);
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    // After the fresh start: column 0 sorted (1, 3, 5), column 1 sorted (0, 2, 7), read at orders
    // 0, 0.5, 1.
    EXPECT_EQ(Values(q3.get()), (std::vector<double>{1, 3, 5, 0, 2, 7}));
    // Null orders unregister them and reset the count.
    EXPECT_EQ(ZelVslStreamQuantileOrder(t.get(), nullptr), 0);
    EXPECT_EQ(t->stream_order_count, 0);
}

// A continued compute runs on the streaming arrays of the fresh start: a
// registered orders or quantiles object moved since (re-allocated, the old
// block freed) or replaced by another answers -3 and nothing is written,
// until a fresh start takes the objects registered then.
TEST(SummaryTask, ContinuedStreamingQuantilesNeedTheArraysOfTheFreshStart) {
    const struct {
        const char* name;
        bool moves_orders;
        bool replaces;
    } cases[] = {{"quantiles re-allocated", false, false},
                 {"orders re-allocated", true, false},
                 {"quantiles replaced", false, true}};
    for (const auto& c : cases) {
        auto x = Example();
        TaskOwner t(ZelVslAlloc(x.get()));
        auto orders = Vector(2, {0.0, 1.0}), q = Vector(4), other = Vector(4);
        ZelVslStreamQuantileOrder(t.get(), orders.get());
        ZelVslStreamQuantileMatrix(t.get(), q.get());
        ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0) << c.name;
        if (c.replaces) {
            ZelVslStreamQuantileMatrix(t.get(), other.get());
        } else if (c.moves_orders) {
            // Moves the orders into a new block of three entries and writes its second entry.
            ASSERT_EQ(ZelVectorReAlloc(orders.get(), 3, 0), 0);
            static_cast<double*>(orders->data)[1] = 1.0;
        } else {
            ASSERT_EQ(ZelVectorReAlloc(q.get(), 6, 0), 0);
        }
        ZelVslTask* h = t.get();
        // Snapshot of whatever object the quantiles slot now holds, to show the refused compute
        // writes nothing to it.
        const std::vector<double> before = Values(static_cast<ZelVector*>(h->outputs[ZEL_VSL_SLOT_STREAM_QUANTILES]));
        EXPECT_EQ(ZelVslCompute(h, 1, 0.01), -3) << c.name;
        // The refusal code is also kept as the task's status.
        EXPECT_EQ(h->status, -3) << c.name;
        EXPECT_EQ(Values(static_cast<ZelVector*>(h->outputs[ZEL_VSL_SLOT_STREAM_QUANTILES])), before) << c.name;
        ASSERT_EQ(ZelVslCompute(h, 0, 0.01), 0) << c.name;
        const std::vector<double> fresh = Values(static_cast<ZelVector*>(h->outputs[ZEL_VSL_SLOT_STREAM_QUANTILES]));
        // Only the first four entries are compared, since a re-allocated quantiles object holds
        // six.
        EXPECT_EQ(std::vector<double>(fresh.begin(), fresh.begin() + 4), (std::vector<double>{1, 5, 0, 7})) << c.name;
        EXPECT_EQ(ZelVslCompute(h, 1, 0.01), 0) << c.name;
    }
}

TEST(SummaryTask, WeightsAndDataEdits) {
    auto x = Example();
    TaskOwner t(ZelVslAlloc(x.get()));
    auto mean = Vector(2);
    ZelVslMean(t.get(), mean.get());
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    EXPECT_EQ(t->weight_sums[0], 3);
    // Removing the weights resets both weight sums to 0.
    EXPECT_EQ(ZelVslWeight(t.get(), nullptr), 0);
    EXPECT_EQ(t->weight_sums[0], 0);
    EXPECT_EQ(t->weight_sums[1], 0);
    auto negative = Vector(3, {1, -1, 1});
    ASSERT_EQ(ZelVslWeight(t.get(), negative.get()), 0);
    // A negative weight is accepted at registration and refused only by the compute.
    EXPECT_EQ(ZelVslCompute(t.get(), 0, 0.01), -4005);
    auto short_weights = Vector(2, {1, 1});
    // Weights shorter than the 3 observations are refused with -3.
    EXPECT_EQ(ZelVslWeight(t.get(), short_weights.get()), -3);

    auto wide = Matrix(3, 3);
    // Three columns where the task has p = 2: refused, and the task keeps its data and row count.
    EXPECT_EQ(ZelVslData(t.get(), wide.get()), -4001);
    EXPECT_EQ(t->data, x.get());
    EXPECT_EQ(t->n, 3);
    auto longer = Matrix(5, 2);
    EXPECT_EQ(ZelVslData(t.get(), longer.get()), -4002);  // the weights cover 3 observations
    ASSERT_EQ(ZelVslWeight(t.get(), nullptr), 0);
    // With the weights gone, more rows than before are accepted and n follows.
    EXPECT_EQ(ZelVslData(t.get(), longer.get()), 0);
    EXPECT_EQ(t->n, 5);
    char text[ZEL_VSL_MESSAGE_SIZE];
    ZelVslData(t.get(), wide.get());
    // The message text describes the last status, the -4001 set just above.
    ZelGetVslErrorString(t.get(), text);
    EXPECT_STREQ(text, "Error: bad dimension value (code -4001).");
}

// An empty block: minima are not seeded from it, and the compute refuses it.
TEST(SummaryTask, EmptyDataIsNotRead) {
    auto x = Example();
    TaskOwner t(ZelVslAlloc(x.get()));
    // Allocated with one row, then given zero rows and count to make an empty block.
    zel::MatrixOwner empty(ZelMatrixAlloc(1, 2, 0, 0, ZEL_GENERAL | kDenseDouble));
    empty->rows = 0;
    empty->count = 0;
    ASSERT_EQ(ZelVslData(t.get(), empty.get()), 0);
    auto mn = Vector(2, {4, 4});
    ASSERT_EQ(ZelVslMin(t.get(), mn.get()), 0);
    EXPECT_EQ(Values(mn.get()), (std::vector<double>{4, 4}));
    EXPECT_EQ(ZelVslCompute(t.get(), 0, 0.01), -4002);
}

TEST(SummaryTask, PartialCount) {
    const struct {
        std::vector<int32_t> idx;
        int32_t want;
    } cases[] = {{{1, -1, 1}, 2}, {{1, 1}, -2}, {{-1, -1}, -1}, {{1, 0}, -3}, {{0, 1}, -3}, {{-1, 1, -1}, 1}};
    for (const auto& c : cases) EXPECT_EQ(ZelVslPartialCount(IntVector(c.idx).get()), c.want);
    zel::VectorOwner empty(ZelVectorAlloc(1, ZEL_VECTOR | ZEL_DENSE | ZEL_INT));
    // An empty index answers -1, like one with no 1 entries.
    empty->size = empty->count = 0;
    EXPECT_EQ(ZelVslPartialCount(empty.get()), -1);
    empty->size = 1;  // a length beyond what is stored: a damaged header
    EXPECT_EQ(ZelVslPartialCount(empty.get()), -3);
    // Pins the marker's exact bit pattern, not only that it is a NaN.
    EXPECT_EQ(std::bit_cast<uint64_t>(ZelVslMissingValue()), 0xFFF8000000000000ull);
}

TEST(SummaryTask, MissingRequirementsAnswerTheirCodes) {
    auto x = Example();
    TaskOwner t(ZelVslAlloc(x.get()));
    auto out = Vector(3), pcov = Vector(3), idx = IntVector({1, -1}), idx3 = IntVector({1, -1, 1});
    zel::MatrixOwner pcor(ZelMatrixAlloc(1, 1, 0, 0, ZEL_SYMMETRIC | kDenseDouble));
    // Parametrization is refused while no correlation is registered.
    EXPECT_EQ(ZelVslParametrizeCor(t.get(), out.get()), -4071);
    auto cor = Vector(3);
    ZelVslCorMatrix(t.get(), cor.get());
    EXPECT_EQ(ZelVslParametrizeCor(t.get(), nullptr), -4019);
    // Two null outputs with a valid index are refused before anything is read.
    EXPECT_EQ(ZelVslPartialCovCor(t.get(), nullptr, nullptr, idx.get()), -4047);
    // A three-entry index where p = 2 is refused; a null index gets the same code.
    EXPECT_EQ(ZelVslPartialCovCor(t.get(), nullptr, pcor.get(), idx3.get()), -4045);
    EXPECT_EQ(ZelVslPartialCovCor(t.get(), nullptr, pcor.get(), nullptr), -4045);
    // Without a partial covariance the kit answers, its source checked first.
    zel::MatrixOwner pcor1(ZelMatrixAlloc(1, 1, 0, 0, ZEL_SYMMETRIC | kDenseDouble));
    ZelVslCorMatrix(t.get(), nullptr);
    // Correlation unregistered and no covariance output: the missing source answers first.
    EXPECT_EQ(ZelVslPartialCovCor(t.get(), nullptr, pcor1.get(), idx.get()), -4018);
    // Registers the covariance in the same object, moving the refusal on to the next check.
    ZelVslCovMatrix(t.get(), cor.get());
    EXPECT_EQ(ZelVslPartialCovCor(t.get(), nullptr, pcor1.get(), idx.get()), -4046);
    // No missing values: 0 without touching the status.
    t->status = -4001;
    EXPECT_EQ(ZelVslComputeMissing(t.get(), 0, 0.0, 0, 0), 0);
    EXPECT_EQ(t->status, -4001);
    // Entry 1 is row 1 of column 0, now the missing-value marker.
    static_cast<double*>(x->data)[1] = ZelVslMissingValue();
    // Each triple has a zero copy count or a zero or negative iteration count, all refused with
    // -4051.
    for (auto [copies, it1, it2] : {std::tuple{0, 5, 5}, {3, 0, 5}, {3, 5, -1}})
        EXPECT_EQ(ZelVslComputeMissing(t.get(), copies, 0.0, it1, it2), -4051);
    // Array sizes beyond 64 bits: (p(p+1)/2 + p) x copies x iterations with p = 2^16.
    auto wide = Matrix(1, 1 << 16);
    // p(p + 1) / 2 + p is 2147581952 for p = 65536; times INT32_MAX twice it is far past 2^64, and
    // the call refuses it instead of allocating.
    static_cast<double*>(wide->data)[7] = ZelVslMissingValue();
    TaskOwner tw(ZelVslAlloc(wide.get()));
    EXPECT_EQ(ZelVslComputeMissing(tw.get(), INT32_MAX, 0.0, 1, INT32_MAX), -4051);
}

TEST(SummaryTask, NullHandlesAndBadDataMatrices) {
    auto v = Vector(2);
    // Every entry point answers -4031 for a null task.
    EXPECT_EQ(ZelVslCompute(nullptr, 0, 0.01), -4031);
    EXPECT_EQ(ZelVslMean(nullptr, v.get()), -4031);
    EXPECT_EQ(ZelVslData(nullptr, nullptr), -4031);
    EXPECT_EQ(ZelVslWeight(nullptr, nullptr), -4031);
    EXPECT_EQ(ZelVslQuantile(nullptr, v.get(), nullptr, nullptr), -4031);
    EXPECT_EQ(ZelVslRobustStat(nullptr, 0.2, 0.001, 0.001, 10), -4031);
    EXPECT_EQ(ZelVslOutlier(nullptr, v.get(), 1, 0.05, 0.005), -4031);
    EXPECT_EQ(ZelVslPartialCovCor(nullptr, nullptr, nullptr, nullptr), -4031);
    EXPECT_EQ(ZelVslPooledGroupCov(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -4031);
    EXPECT_EQ(ZelVslParametrizeCor(nullptr, nullptr), -4031);
    EXPECT_EQ(ZelVslComputeMissing(nullptr, 1, 0, 1, 1), -4031);
    // Freeing a null task is accepted.
    ZelVslFree(nullptr);

    EXPECT_EQ(ZelVslAlloc(nullptr), nullptr);
    // A failed allocation leaves its code in the last-error value.
    EXPECT_EQ(ZelGetLastError(), -4032);
    zel::MatrixOwner ints(ZelMatrixAlloc(2, 2, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_INT));
    EXPECT_EQ(ZelVslAlloc(ints.get()), nullptr);
    EXPECT_EQ(ZelGetLastError(), -4003);
    // Packed storage is not the kit's column layout.
    zel::MatrixOwner packed(ZelMatrixAlloc(2, 2, 0, 0, ZEL_SYMMETRIC | kDenseDouble));
    EXPECT_EQ(ZelVslAlloc(packed.get()), nullptr);
    EXPECT_EQ(ZelGetLastError(), -4003);
    auto damaged = Matrix(2, 2);
    // More rows than the matrix stores.
    damaged->rows = 2048;
    EXPECT_EQ(ZelVslAlloc(damaged.get()), nullptr);
    EXPECT_EQ(ZelGetLastError(), -4001);
    auto x = Example();
    TaskOwner t(ZelVslAlloc(x.get()));
    // A successful allocation resets the last error to 0.
    EXPECT_EQ(ZelGetLastError(), 0);

    // A data matrix changed since it was given: the kit would read n x p
    // values past what it holds now; nothing is seeded or computed.
    auto mn = Vector(2, {4, 4}), w = Vector(3), orders = Vector(1, {0.5}), q = Vector(2);
    ASSERT_EQ(ZelVslMean(t.get(), v.get()), 0);
    // Rows past the storage and one column too few both answer -4001; fewer rows than the task's n
    // = 3 answer -4002.
    const struct { int32_t rows, columns, status; } changes[] = {{2048, 2, -4001}, {2, 2, -4002}, {3, 1, -4001}};
    for (const auto& c : changes) {
        x->rows = c.rows, x->columns = c.columns;
        // Registration still succeeds but does not seed the minimum, which keeps its 4s.
        EXPECT_EQ(ZelVslMin(t.get(), mn.get()), 0);
        EXPECT_EQ(Values(mn.get()), (std::vector<double>{4, 4}));
        // Unregisters the minimum so each change starts from the same registrations.
        ZelVslMin(t.get(), nullptr);
        EXPECT_EQ(ZelVslCompute(t.get(), 0, 0.01), c.status);
        EXPECT_EQ(ZelVslQuantile(t.get(), orders.get(), q.get(), nullptr), c.status);
        EXPECT_EQ(ZelVslOutlier(t.get(), w.get(), 1, 0.05, 0.005), c.status);
        EXPECT_EQ(ZelVslRobustStat(t.get(), 0.4, 0.001, 1e-6, 10), c.status);
        EXPECT_EQ(ZelVslComputeMissing(t.get(), 1, 0.0, 1, 1), c.status);
    }
    // Restores the shape so the task computes normally again.
    x->rows = 3, x->columns = 2;
    EXPECT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
}

TEST(SummaryTask, QuantileArgumentsAreChecked) {
    auto x = Example();
    TaskOwner t(ZelVslAlloc(x.get()));
    // The order 1.5 is out of range; q has 2 orders x 2 columns, small one fewer, and os five of
    // the six order statistics.
    auto orders = Vector(2, {0.5, 1.5}), q = Vector(4), small = Vector(3), os = Vector(5);
    EXPECT_EQ(ZelVslQuantile(t.get(), nullptr, q.get(), nullptr), -4021);
    EXPECT_EQ(ZelVslQuantile(t.get(), orders.get(), small.get(), nullptr), -3);
    // A short order-statistics output is refused before the order values are checked.
    EXPECT_EQ(ZelVslQuantile(t.get(), orders.get(), q.get(), os.get()), -3);
    EXPECT_EQ(ZelVslQuantile(t.get(), orders.get(), q.get(), nullptr), -4022);
    // A null quantile output is reported before the bad order.
    EXPECT_EQ(ZelVslQuantile(t.get(), orders.get(), nullptr, nullptr), -4023);
}

}  // namespace

namespace {

// Data holding the missing-value marker (a NaN): every estimate runs and
// sorting places the markers last instead of running past the array.
TEST(SummaryTask, DataWithMissingValuesIsSafe) {
    const int n = 300, p = 3;
    std::vector<double> v(n * p);
    // Values (i * 7919 % 1013) / 10 lie in [0, 101.2].
    for (int i = 0; i < n * p; ++i) v[i] = (i * 7919 % 1013) / 10.0;
    // Every 17th entry becomes the marker, 18 of them in column 0.
    for (int i = 0; i < n * p; i += 17) v[i] = ZelVslMissingValue();
    auto x = Matrix(n, p, v);
    TaskOwner t(ZelVslAlloc(x.get()));
    auto mean = Vector(p), mad = Vector(p), cov = Vector(6), orders = Vector(3, {0.1, 0.5, 1.0});
    auto q = Vector(9), sq = Vector(9), os = Vector(n * p), w = Vector(n);
    ZelVslMean(t.get(), mean.get());
    ZelVslCovMatrix(t.get(), cov.get());
    ZelVslMedianAbsDeviations(t.get(), mad.get());
    ZelVslStreamQuantileOrder(t.get(), orders.get());
    ZelVslStreamQuantileMatrix(t.get(), sq.get());
    EXPECT_EQ(ZelVslCompute(t.get(), 0, 0.05), 0);
    EXPECT_EQ(ZelVslQuantile(t.get(), orders.get(), q.get(), os.get()), 0);
    const auto sorted = Values(os.get());
    // Column 0's last order statistic is a marker and its first a number.
    EXPECT_TRUE(std::isnan(sorted[n - 1]));
    EXPECT_FALSE(std::isnan(sorted[0]));
    // Return values are not checked here; these calls only have to run on data holding markers.
    ZelVslOutlier(t.get(), w.get(), 2, 0.05, 0.005);
    ZelVslRobustStat(t.get(), 0.4, 0.001, 1e-6, 20);
    auto out = Vector(6);
    // Registers the correlation in the covariance's object before parametrizing it.
    ZelVslCorMatrix(t.get(), cov.get());
    ZelVslParametrizeCor(t.get(), out.get());
}

}  // namespace

namespace {

// numpy's linear quantile, MAD and order statistics worked out from a full
// sort that puts NaNs (the missing-value marker among them) last.
struct SortedReference {
    std::vector<double> sorted;
    explicit SortedReference(std::vector<double> v) : sorted(std::move(v)) {
        // NaNs go to the back first, because std::sort needs an order that NaNs do not give.
        std::stable_partition(sorted.begin(), sorted.end(), [](double x) { return !std::isnan(x); });
        const auto numbers = std::find_if(sorted.begin(), sorted.end(), [](double x) { return std::isnan(x); });
        // Sorts only the numeric prefix, up to the first NaN.
        std::sort(sorted.begin(), numbers);
    }
    double Quantile(double order) const {
        const auto n = static_cast<int64_t>(sorted.size());
        // Linear position h = (n - 1) * order: n = 5 and order 0.3 give h = 1.2, lo = 1, f = 0.2,
        // so a + 0.2 * (b - a).
        const double h = static_cast<double>(n - 1) * order;
        // The min keeps lo inside the array.
        const int64_t lo = std::min<int64_t>(static_cast<int64_t>(h), n - 1);
        const double f = h - static_cast<double>(lo);
        // Integer positions and the last element return the stored value; NaNs count in n, so high
        // orders can return one.
        if (!(f > 0 && lo + 1 < n)) return sorted[lo];
        const double a = sorted[lo], b = sorted[lo + 1], d = b - a;
        // From f >= 0.5 on it interpolates down from b; the kit's result must equal this bit for
        // bit, since SameValue compares exactly.
        return f >= 0.5 ? b - d * (1.0 - f) : a + d * f;
    }
};

// Two NaNs match each other; otherwise plain ==, so 0.0 and -0.0 match.
bool SameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Selection without the NaN-aware comparison: NaNs and markers are moved
// behind the numbers first, and quantiles of every rank (the ends, both
// sides of a NaN boundary, neighbours that are the next selected position)
// must equal those of a full sort, over data that is random, sorted either
// way, made of few or one distinct values, and holding NaNs.
TEST(SummaryTask, QuantilesEqualThoseOfAFullSort) {
    const double nan = std::nan(""), marker = ZelVslMissingValue();
    // Shapes: 0 random in [0, 1), 1 ascending, 2 descending, 3 the values 0, 1, 2, 4 constant 2.5,
    // 5 random with every 4th entry a NaN or a marker, 6 random with two of three entries markers.
    auto shaped = [&](int n, int shape) {
        std::vector<double> v(n);
        // A 64-bit linear congruential step seeded from n, so each size gets its own sequence.
        uint64_t s = 12345 + n;
        for (int i = 0; i < n; ++i) {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            // The top 53 bits over 2^53 give r in [0, 1).
            const double r = static_cast<double>(s >> 11) / 9007199254740992.0;
            v[i] = shape == 0 ? r : shape == 1 ? i : shape == 2 ? -i : shape == 3 ? std::floor(3 * r) : 2.5;
            if (shape == 5 && i % 4 == 1) v[i] = i % 8 == 1 ? nan : marker;
            if (shape == 6 && i % 3 != 0) v[i] = marker;
            // Shapes 5 and 6 first take the constant 2.5 branch; every entry that is not a NaN is
            // replaced by r here.
            if (shape == 5 || shape == 6) v[i] = std::isnan(v[i]) ? v[i] : r;
        }
        return v;
    };
    const std::vector<double> order_list = {0.0, 0.001, 0.1, 0.25, 1.0 / 3, 0.5, 0.5005, 0.74, 0.75, 0.9, 0.999, 1.0};
    // Sizes cover one and two elements, small sizes around 16 and 32, and large ones.
    for (int n : {1, 2, 16, 17, 33, 1000, 5001})
        for (int shape = 0; shape <= 6; ++shape) {
            const std::vector<double> v = shaped(n, shape);
            const SortedReference ref(v);
            auto x = Matrix(n, 1, v);
            TaskOwner t(ZelVslAlloc(x.get()));
            auto orders = Vector(static_cast<int>(order_list.size()), order_list);
            auto q = Vector(static_cast<int>(order_list.size())), os = Vector(n), mad = Vector(1);
            // With order statistics requested, the quantiles are read from the sorted output.
            ASSERT_EQ(ZelVslQuantile(t.get(), orders.get(), q.get(), os.get()), 0);
            for (size_t j = 0; j < order_list.size(); ++j)
                EXPECT_TRUE(SameValue(Values(q.get())[j], ref.Quantile(order_list[j])))
                    << "n " << n << " shape " << shape << " order " << order_list[j];
            const auto stats = Values(os.get());
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(SameValue(stats[i], ref.sorted[i])) << n << " " << shape << " " << i;
            // Without order statistics the quantiles select from the unsorted copy.
            ASSERT_EQ(ZelVslQuantile(t.get(), orders.get(), q.get(), nullptr), 0);
            for (size_t j = 0; j < order_list.size(); ++j)
                EXPECT_TRUE(SameValue(Values(q.get())[j], ref.Quantile(order_list[j])))
                    << "n " << n << " shape " << shape << " order " << order_list[j];
            ZelVslMedianAbsDeviations(t.get(), mad.get());
            ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
            std::vector<double> deviations(n);
            const double median = ref.Quantile(0.5);
            // Deviations keep NaN wherever v held NaN, and the reference then puts them last.
            for (int i = 0; i < n; ++i) deviations[i] = std::fabs(v[i] - median);
            EXPECT_TRUE(SameValue(Values(mad.get())[0], SortedReference(deviations).Quantile(0.5)))
                << n << " " << shape;
        }
}

}  // namespace
