// Summary-statistics estimates against numpy and scipy (vectors made by
// gen_summary_vectors.py), in one block and accumulated over five.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "stats/summary_support.hpp"
#include "support/named_vectors.hpp"

namespace {

using namespace summary_test;

// The outputs every moment test registers, by oracle name.
struct Registered {
    // Oracle key without its suffix; the weighted and unweighted expectations are looked up as
    // name + ".w" and name + ".u".
    const char* name;
    // Registration call for this output; every entry is expected to return 0 when given a big
    // enough double vector.
    int32_t (*reg)(ZelVslTask*, void*);
    // True for outputs stored as a packed triangle of Packed(p) entries instead of one value per
    // column.
    bool triangle;
};
// The order of the entries is the order of Outputs::v and of the results compared by index below;
// entry 12 is "cor", whose diagonal is checked through out.v[12].
constexpr Registered kMoments[] = {
    {"sum", ZelVslSum, false},           {"mean", ZelVslMean, false},         {"raw2", ZelVslMomentR2, false},
    {"raw3", ZelVslMomentR3, false},     {"raw4", ZelVslMomentR4, false},     {"central2", ZelVslMomentC2, false},
    {"central3", ZelVslMomentC3, false}, {"central4", ZelVslMomentC4, false}, {"variation", ZelVslVarC, false},
    {"skewness", ZelVslSkewness, false}, {"kurtosis", ZelVslKurtosis, false}, {"cov", ZelVslCovMatrix, true},
    {"cor", ZelVslCorMatrix, true},      {"min", ZelVslMin, false},           {"max", ZelVslMax, false},
};

// Allocates and registers one output per kMoments entry on the given task; the vectors stay owned
// here so they outlive every compute that writes them.
struct Outputs {
    std::vector<zel::VectorOwner> v;
    Outputs(ZelVslTask* t, int p) {
        for (const auto& r : kMoments) {
            // With p = 3, the cov and cor outputs get Packed(3) = 6 entries and all others get 3.
            v.push_back(Vector(static_cast<int>(r.triangle ? Packed(p) : p)));
            // Streams the oracle name so a refused registration shows which output it was.
            EXPECT_EQ(r.reg(t, v.back().get()), 0) << r.name;
        }
    }
};

// The oracle stores the row and column counts as one-element vectors, read again on each call.
int N() { return static_cast<int>(Want("n")[0]); }
int P() { return static_cast<int>(Want("p")[0]); }

// Rows [from, from + rows) of the oracle data set, column-major.
std::vector<double> Rows(int from, int rows) {
    // Element (i, k) of the full set sits at x[k * N() + i]; adding from shifts the row window
    // inside every column.
    const auto& x = Want("x");
    std::vector<double> out;
    for (int k = 0; k < P(); ++k)
        for (int i = 0; i < rows; ++i) out.push_back(x[static_cast<size_t>(k) * N() + from + i]);
    return out;
}

// Runs every registered estimate once without weights and once with the oracle weights, comparing
// each to its suffixed oracle vector.
TEST(SummaryOracle, EveryEstimateMatchesNumpyUnweightedAndWeighted) {
    const int n = N(), p = P();
    for (bool weighted : {false, true}) {
        // A new matrix and task on each pass, so the weights registered in the weighted pass
        // cannot carry into the other.
        auto x = Matrix(n, p, Want("x"));
        TaskOwner t(ZelVslAlloc(x.get()));
        ASSERT_TRUE(t);
        // Allocated on both passes and kept at loop scope so it lives through the compute; it is
        // registered only when weighted.
        auto w = Vector(n, Want("w"));
        if (weighted) {
            ASSERT_EQ(ZelVslWeight(t.get(), w.get()), 0);
        }
        Outputs out(t.get(), p);
        // Index 0 starts the sums fresh.
        ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
        const std::string suffix = weighted ? ".w" : ".u";
        for (size_t i = 0; i < std::size(kMoments); ++i)
            ExpectClose(Values(out.v[i].get()), Want(kMoments[i].name + suffix), 1e-12, kMoments[i].name + suffix);
        // The diagonal of column i sits at packed position Packed(i + 1) - 1: 0, 2, 5 for the
        // first three columns; each must be exactly 1.
        for (int i = 0; i < p; ++i) EXPECT_EQ(Values(out.v[12].get())[Packed(i + 1) - 1], 1.0);
    }
}

// One block and five uneven blocks agree to 1e-13; weights are rewritten in
// place between blocks (a new weights object would restart the sums).
TEST(SummaryOracle, FiveBlocksAgreeWithOne) {
    const int n = N(), p = P();
    // These sizes add up to 200, so the check after the loop holds only for an oracle set of 200
    // rows.
    const int sizes[] = {40, 13, 67, 30, 50};
    for (bool weighted : {false, true}) {
        // results[0] collects the one-block run and results[1] the five-block run, chosen by
        // blocks == 5.
        std::vector<std::vector<double>> results[2];
        for (int blocks : {1, 5}) {
            // The matrix given at allocation only fixes the shape; every pass replaces it with its
            // blocks through ZelVslData before computing.
            auto first = Matrix(n, p, Want("x"));
            TaskOwner t(ZelVslAlloc(first.get()));
            // Registered once with all n entries; the loop below overwrites only its first rows
            // entries for each block.
            auto w = Vector(n, Want("w"));
            if (weighted) {
                ASSERT_EQ(ZelVslWeight(t.get(), w.get()), 0);
            }
            Outputs out(t.get(), p);
            // Holds every block matrix so that none is freed while the task may still point at it.
            std::vector<zel::MatrixOwner> keep;
            int from = 0;
            for (int b = 0; b < blocks; ++b) {
                const int rows = blocks == 1 ? n : sizes[b];
                keep.push_back(Matrix(rows, p, Rows(from, rows)));
                ASSERT_EQ(ZelVslData(t.get(), keep.back().get()), 0);
                // Copies this block's weights to the front of the registered storage; in the
                // unweighted pass w is not registered and the copy has no effect.
                std::copy(Want("w").begin() + from, Want("w").begin() + from + rows, static_cast<double*>(w->data));
                // b = 0 starts fresh for the first block; later indices add the block to the sums
                // already held.
                ASSERT_EQ(ZelVslCompute(t.get(), b, 0.01), 0);
                from += rows;
            }
            ASSERT_EQ(from, n);
            for (auto& o : out.v) results[blocks == 5].push_back(Values(o.get()));
        }
        // The floor of 1e-3 makes the bound absolute below that size: an expected value of 1e-5
        // may differ by at most 1e-16.
        for (size_t i = 0; i < results[0].size(); ++i)
            ExpectClose(results[1][i], results[0][i], 1e-13, kMoments[i].name + std::string(weighted ? " w" : " u"),
                        1e-3);
    }
}

// 1e9 + {1, 2, 3}: variance 1, in one block and in two, also with the 2nd
// central moment registered alone.
TEST(SummaryOracle, LargeOffsetKeepsTheVariance) {
    // alone registers only the 2nd central moment; otherwise the mean, raw 2nd moment and
    // covariance are registered with it.
    for (bool alone : {false, true})
        for (int split : {0, 1, 2}) {
            const std::vector<double> v = {1e9 + 1, 1e9 + 2, 1e9 + 3};
            auto x = Matrix(3, 1, v);
            // max(split, 1) keeps a valid one-row matrix when split is 0; its values are then
            // empty, so nothing is copied and head is never handed to the task.
            auto head = Matrix(std::max(split, 1), 1, std::vector<double>(v.begin(), v.begin() + split));
            auto tail = Matrix(3 - split, 1, std::vector<double>(v.begin() + split, v.end()));
            TaskOwner t(ZelVslAlloc(x.get()));
            auto c2 = Vector(1), mean = Vector(1), raw2 = Vector(1), cov = Vector(1);
            ASSERT_EQ(ZelVslMomentC2(t.get(), c2.get()), 0);
            if (!alone) {
                // Return codes of these registrations are not checked here.
                ZelVslMean(t.get(), mean.get());
                ZelVslMomentR2(t.get(), raw2.get());
                ZelVslCovMatrix(t.get(), cov.get());
            }
            if (split == 0) {
                ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
            } else {
                ASSERT_EQ(ZelVslData(t.get(), head.get()), 0);
                ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
                ASSERT_EQ(ZelVslData(t.get(), tail.get()), 0);
                ASSERT_EQ(ZelVslCompute(t.get(), 1, 0.01), 0);
            }
            // Deviations -1, 0, 1 give 2 / (3 - 1) = 1; squares near 1e18 are spaced 128 apart, so
            // a result within 1e-15 cannot come from differences of raw squares.
            EXPECT_NEAR(Values(c2.get())[0], 1.0, 1e-15) << split;
            if (!alone) {
                // 3e9 + 6 is exact in double and so is its third, so the mean is compared exactly.
                EXPECT_EQ(Values(mean.get())[0], 1e9 + 2);
                EXPECT_NEAR(Values(cov.get())[0], 1.0, 1e-15);
            }
        }
}

// A large offset and a small spread (1e6 or 1e7 + 0.2, then pairs + 0.1 and
// + 0.3; gen_summary_offset_sets.py): the standard deviation from the
// unbiased 2nd central moment and from the covariance, over any split into
// blocks, stays within one digit of the one-block result against the exact
// value of the stored data; the mean within an ulp.
TEST(SummaryOracle, BlocksKeepTheDigitsOfALargeOffset) {
    const zel::NamedVectors data = zel::ReadNamedVectors(ZEL_TEST_DATA_DIR "/summary_offset_sets.txt");
    // Each split adds up to 1001 rows (checked after the loop); the first must be the single block
    // because it sets one_block for every later split.
    const std::vector<std::vector<int>> splits = {
        {1001},      {334, 334, 333}, {143, 143, 143, 143, 143, 143, 143}, {500, 501}, {1, 1000},
        {997, 1, 3}, {7, 90, 904},    std::vector<int>(1001, 1),
    };
    for (const char* set : {"offset6", "offset7"}) {
        const std::vector<double>& v = zel::Named(data, set + std::string(".x"));
        const double exact_sd = zel::Named(data, set + std::string(".sd")).at(0);
        const double exact_mean = zel::Named(data, set + std::string(".mean")).at(0);
        ASSERT_EQ(v.size(), 1001u);
        // Set while the first split runs, so later splits compare against it.
        double one_block = 0;  // relative error of the one-block result
        for (const std::vector<int>& sizes : splits) {
            SCOPED_TRACE(testing::Message() << set << " in " << sizes.size() << " blocks");
            auto x = Matrix(1001, 1, v);
            TaskOwner t(ZelVslAlloc(x.get()));
            auto c2 = Vector(1), mean = Vector(1), raw2 = Vector(1), cov = Vector(1);
            ASSERT_EQ(ZelVslMomentC2(t.get(), c2.get()), 0);
            ASSERT_EQ(ZelVslMean(t.get(), mean.get()), 0);
            ASSERT_EQ(ZelVslMomentR2(t.get(), raw2.get()), 0);
            ASSERT_EQ(ZelVslCovMatrix(t.get(), cov.get()), 0);
            std::vector<zel::MatrixOwner> keep;
            size_t from = 0;
            // The block index doubles as the compute index, so the first block starts fresh and
            // each later one continues.
            for (size_t b = 0; b < sizes.size(); ++b) {
                keep.push_back(Matrix(sizes[b], 1, std::vector<double>(v.begin() + from, v.begin() + from + sizes[b])));
                ASSERT_EQ(ZelVslData(t.get(), keep.back().get()), 0);
                ASSERT_EQ(ZelVslCompute(t.get(), static_cast<int32_t>(b), 0.01), 0);
                from += sizes[b];
            }
            ASSERT_EQ(from, v.size());
            // Relative error of the standard deviation against the stored exact value.
            const double from_c2 = std::fabs(std::sqrt(Values(c2.get())[0]) - exact_sd) / exact_sd;
            const double from_cov = std::fabs(std::sqrt(Values(cov.get())[0]) - exact_sd) / exact_sd;
            if (sizes.size() == 1) {
                // Floored at 2^-52 so that an exact one-block result does not make the bound 10 *
                // one_block zero for every split.
                one_block = std::max(from_c2, 0x1p-52);
                EXPECT_LT(one_block, 1e-13);
            }
            EXPECT_LE(from_c2, 10 * one_block);
            EXPECT_LE(from_cov, 10 * one_block);
            // A tolerance of 2^-52 times the mean is about one unit in the last place of the mean.
            EXPECT_NEAR(Values(mean.get())[0], exact_mean, 0x1p-52 * exact_mean);
        }
    }
}

// Quantiles and order statistics are written by the call itself, before any compute; the deviation
// estimates need the compute.
TEST(SummaryOracle, QuantilesOrderStatisticsAndDeviations) {
    const int n = N(), p = P();
    auto x = Matrix(n, p, Want("x"));
    TaskOwner t(ZelVslAlloc(x.get()));
    const auto& orders = Want("q.orders");
    auto o = Vector(static_cast<int>(orders.size()), orders);
    auto q = Vector(static_cast<int>(orders.size()) * p), os = Vector(n * p);
    ASSERT_EQ(ZelVslQuantile(t.get(), o.get(), q.get(), os.get()), 0);
    ExpectClose(Values(q.get()), Want("q.values"), 1e-14, "quantiles");
    // Order statistics are sorted data, so they are compared exactly.
    EXPECT_EQ(Values(os.get()), Want("q.orderstats"));
    auto mad = Vector(p), meanad = Vector(p);
    ASSERT_EQ(ZelVslMedianAbsDeviations(t.get(), mad.get()), 0);
    ASSERT_EQ(ZelVslMeanAbsDeviations(t.get(), meanad.get()), 0);
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    ExpectClose(Values(mad.get()), Want("q.mad"), 1e-14, "median absolute deviation");
    ExpectClose(Values(meanad.get()), Want("q.meanad"), 1e-13, "mean absolute deviation");
}

TEST(SummaryOracle, PartialCovarianceFromTheRegisteredCovariance) {
    const int n = N(), p = P();
    auto x = Matrix(n, p, Want("x"));
    TaskOwner t(ZelVslAlloc(x.get()));
    auto cov = Vector(static_cast<int>(Packed(p)));
    ASSERT_EQ(ZelVslCovMatrix(t.get(), cov.get()), 0);
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    std::vector<int32_t> idx;
    // The oracle stores the index as doubles; each is converted to int32.
    for (double v : Want("partial.idx")) idx.push_back(static_cast<int32_t>(v));
    auto index = IntVector(idx);
    // The index has to mark two variables, which sizes the 2 x 2 outputs below.
    EXPECT_EQ(ZelVslPartialCount(index.get()), 2);
    // Symmetric 2 x 2 storage is packed into three values: (0,0), the off-diagonal, (1,1).
    zel::MatrixOwner pcov(ZelMatrixAlloc(2, 2, 0, 0, ZEL_SYMMETRIC | kDenseDouble));
    zel::MatrixOwner pcor(ZelMatrixAlloc(2, 2, 0, 0, ZEL_SYMMETRIC | kDenseDouble));
    ASSERT_EQ(ZelVslPartialCovCor(t.get(), pcov.get(), pcor.get(), index.get()), 0);
    ExpectClose(Values(pcov.get()), Want("partial.cov"), 1e-12, "partial covariance");
    ExpectClose(Values(pcor.get()), Want("partial.cor"), 1e-12, "partial correlation");
    // Entries 0 and 2 are the packed diagonal, which must be exactly 1.
    EXPECT_EQ(Values(pcor.get())[0], 1.0);
    EXPECT_EQ(Values(pcor.get())[2], 1.0);
}

TEST(SummaryOracle, PooledAndGroupCovariance) {
    const int n = N(), p = P();
    auto x = Matrix(n, p, Want("x"));
    TaskOwner t(ZelVslAlloc(x.get()));
    std::vector<int32_t> g, r;
    for (double v : Want("pooled.groups")) g.push_back(static_cast<int32_t>(v));
    for (double v : Want("pooled.requested")) r.push_back(static_cast<int32_t>(v));
    auto groups = IntVector(g), requested = IntVector(r);
    auto pmean = Vector(p), pcov = Vector(static_cast<int>(Packed(p)));
    // Room for two groups: p means and one packed covariance each.
    auto gmeans = Vector(2 * p), gcovs = Vector(static_cast<int>(2 * Packed(p)));
    // The pooled call writes its outputs directly, with no compute.
    ASSERT_EQ(ZelVslPooledGroupCov(t.get(), groups.get(), pmean.get(), pcov.get(), requested.get(), gmeans.get(),
                                   gcovs.get()),
              0);
    ExpectClose(Values(pmean.get()), Want("pooled.mean"), 1e-13, "pooled means");
    ExpectClose(Values(pcov.get()), Want("pooled.cov"), 1e-12, "pooled covariance");
    ExpectClose(Values(gmeans.get()), Want("pooled.gmeans"), 1e-13, "group means");
    ExpectClose(Values(gcovs.get()), Want("pooled.gcovs"), 1e-12, "group covariances");
    // Without requested groups: the pooled estimates alone.
    auto pcov2 = Vector(static_cast<int>(Packed(p)));
    // With no requested groups and no group outputs, the pooled covariance must equal the first
    // call's bit for bit.
    ASSERT_EQ(ZelVslPooledGroupCov(t.get(), groups.get(), pmean.get(), pcov2.get(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Values(pcov2.get()), Values(pcov.get()));
    // A group-means output with p entries instead of 2 * p.
    auto small = Vector(p);
    EXPECT_EQ(
        ZelVslPooledGroupCov(t.get(), groups.get(), pmean.get(), pcov.get(), requested.get(), small.get(), gcovs.get()),
        -3);
}

}  // namespace
