// Summary-statistics methods beyond the moments: BACON outliers and the
// robust covariance on data with planted gross outliers, correlation
// parametrisation, streaming quantiles within their rank error, singular and
// improper inputs, and multiple imputation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "kit/summary/summary.hpp"
#include "stats/summary_support.hpp"

namespace {

using namespace summary_test;

// n observations of N(mu, L L^T), the first `outliers` of them moved by +12
// in every coordinate; column-major.
struct Contaminated {
    static constexpr int kP = 3;
    const double mu[kP] = {1.0, -2.0, 0.5};
    // Rows of l form a lower-triangular factor L, so the true covariance is L L^T, which Cov
    // evaluates entry by entry.
    const double l[kP][kP] = {{1.0, 0, 0}, {0.5, 1.5, 0}, {-0.3, 0.4, 0.8}};
    std::vector<double> x;
    int n, outliers;
    // The outlier count truncates: 500 * 0.2 gives 100, and a fraction of 0 plants none.
    Contaminated(int n_, double fraction, unsigned seed) : n(n_), outliers(static_cast<int>(n_ * fraction)) {
        std::mt19937_64 g(seed);
        std::normal_distribution<double> z;
        x.assign(static_cast<size_t>(n) * kP, 0.0);
        for (int r = 0; r < n; ++r) {
            double e[kP];
            for (double& v : e) v = z(g);
            for (int i = 0; i < kP; ++i) {
                double v = mu[i];
                for (int j = 0; j <= i; ++j) v += l[i][j] * e[j];
                // Column i starts at i * n, so entry (r, i) sits at i * n + r; only the first
                // `outliers` rows are shifted by 12.
                x[static_cast<size_t>(i) * n + r] = v + (r < outliers ? 12.0 : 0.0);
            }
        }
    }
    // Sums l[i][k] * l[j][k] over k, e.g. Cov(1, 1) = 0.25 + 2.25 = 2.5.
    double Cov(int i, int j) const {
        double s = 0;
        for (int k = 0; k < kP; ++k) s += l[i][k] * l[j][k];
        return s;
    }
};

TEST(SummaryMethods, BaconFlagsPlantedOutliers) {
    const Contaminated d(500, 0.2, 11);
    auto x = Matrix(d.n, d.kP, d.x);
    TaskOwner t(ZelVslAlloc(x.get()));
    for (int init : {1, 2}) {
        auto w = Vector(d.n);
        // Both init values 1 and 2 must flag every planted row with weight 0 and keep at least 95%
        // of clean rows, here (500 - 100) * 95 / 100 = 380.
        ASSERT_EQ(ZelVslOutlier(t.get(), w.get(), init, 0.05, 0.005), 0) << init;
        const auto weights = Values(w.get());
        int flagged_planted = 0, kept_clean = 0;
        for (int r = 0; r < d.n; ++r) {
            (r < d.outliers ? flagged_planted : kept_clean) += r < d.outliers ? weights[r] == 0 : weights[r] == 1;
            EXPECT_TRUE(weights[r] == 0 || weights[r] == 1);
        }
        EXPECT_EQ(flagged_planted, d.outliers) << init;
        EXPECT_GE(kept_clean, (d.n - d.outliers) * 95 / 100) << init;
    }
    auto w = Vector(d.n);
    // An init of 3, an alpha of 1.5 and a weight vector one entry short are each rejected with -3.
    EXPECT_EQ(ZelVslOutlier(t.get(), w.get(), 3, 0.05, 0.005), -3);
    EXPECT_EQ(ZelVslOutlier(t.get(), w.get(), 1, 1.5, 0.005), -3);
    auto short_w = Vector(d.n - 1);
    EXPECT_EQ(ZelVslOutlier(t.get(), short_w.get(), 1, 0.05, 0.005), -3);
}

TEST(SummaryMethods, RobustCovarianceIgnoresPlantedOutliers) {
    const Contaminated d(1000, 0.2, 12);
    auto x = Matrix(d.n, d.kP, d.x);
    TaskOwner t(ZelVslAlloc(x.get()));
    auto mean = Vector(d.kP), cov = Vector(static_cast<int>(Packed(d.kP)));
    ASSERT_EQ(ZelVslMean(t.get(), mean.get()), 0);
    ASSERT_EQ(ZelVslCovMatrix(t.get(), cov.get()), 0);
    // The robust estimates land in the mean and covariance buffers registered above and are
    // checked against mu and L L^T rather than the contaminated sample.
    ASSERT_EQ(ZelVslRobustStat(t.get(), 0.45, 0.001, 1e-6, 200), 0);
    const auto m = Values(mean.get()), c = Values(cov.get());
    for (int i = 0; i < d.kP; ++i) EXPECT_NEAR(m[i], d.mu[i], 0.15) << i;
    for (int j = 0; j < d.kP; ++j)
        for (int i = 0; i <= j; ++i)
            EXPECT_NEAR(c[j * (j + 1) / 2 + i], d.Cov(i, j), 0.1 * (1 + d.Cov(j, j))) << i << j;
    // Breakdown 0.7 is rejected with -3; once the mean buffer is unregistered with nullptr, a
    // valid call returns -4028.
    EXPECT_EQ(ZelVslRobustStat(t.get(), 0.7, 0.001, 1e-6, 10), -3);
    ASSERT_EQ(ZelVslMean(t.get(), nullptr), 0);
    EXPECT_EQ(ZelVslRobustStat(t.get(), 0.45, 0.001, 1e-6, 10), -4028);
}

// Smallest eigenvalue of a packed 3 x 3 symmetric matrix by bisection on
// the characteristic polynomial's sign (Sturm-free: det(A - s I) changes
// sign at the smallest root below the Gershgorin bound).
double SmallestEigenvalue(const std::vector<double>& a) {
    // Unpacks the same upper packed layout: a[1] is (0, 1), a[3] is (0, 2) and a[4] is (1, 2).
    const double m[3][3] = {{a[0], a[1], a[3]}, {a[1], a[2], a[4]}, {a[3], a[4], a[5]}};
    auto det = [&](double s) {
        const double b[3][3] = {
            {m[0][0] - s, m[0][1], m[0][2]}, {m[1][0], m[1][1] - s, m[1][2]}, {m[2][0], m[2][1], m[2][2] - s}};
        // Cofactor expansion of det(A - sI) along the first row.
        return b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) - b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
               b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
    };
    // Both bounds start at -10, so eigenvalues are taken to lie above -10; the walk steps by 1e-3
    // until det stops being positive, then 100 halvings keep det(lo) > 0 and lo is returned.
    double lo = -10, hi = -10;
    // det(A - sI) > 0 for s below every eigenvalue (3 x 3): walk up to the first sign change.
    while (det(hi) > 0 && hi < 10) lo = hi, hi += 1e-3;
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        (det(mid) > 0 ? lo : hi) = mid;
    }
    return lo;
}

TEST(SummaryMethods, ParametrisationGivesUnitDiagonalSemidefinite) {
    // Columns x, y and x + y: a correlation of rank 2.
    std::vector<double> v;
    std::mt19937_64 g(3);
    std::normal_distribution<double> z;
    const int n = 50;
    std::vector<double> a(n), b(n);
    for (int i = 0; i < n; ++i) a[i] = z(g), b[i] = z(g);
    v.insert(v.end(), a.begin(), a.end());
    v.insert(v.end(), b.begin(), b.end());
    // The third column is the sum of the first two, so the sample correlation is singular but
    // semidefinite; 4029 comes back and the output equals the input within 1e-10.
    for (int i = 0; i < n; ++i) v.push_back(a[i] + b[i]);
    auto x = Matrix(n, 3, v);
    TaskOwner t(ZelVslAlloc(x.get()));
    auto cor = Vector(6), out = Vector(6);
    ASSERT_EQ(ZelVslCorMatrix(t.get(), cor.get()), 0);
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    EXPECT_EQ(ZelVslParametrizeCor(t.get(), out.get()), 4029);
    ExpectClose(Values(out.get()), Values(cor.get()), 1e-10, "semidefinite input kept");

    // An indefinite "correlation" written by the host.
    const double bad[6] = {1, 0.9, 1, -0.9, 0.9, 1};
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    double* c = static_cast<double*>(cor->data);
    // The host overwrites the packed off-diagonals with r01 = 0.9, r02 = -0.9 and r12 = 0.9; the
    // vector (1, -1, 1) gives eigenvalue -0.8, below the -0.5 asserted.
    for (int e : {1, 3, 4}) c[e] = bad[e];
    ASSERT_LT(SmallestEigenvalue(std::vector<double>(bad, bad + 6)), -0.5);
    EXPECT_EQ(ZelVslParametrizeCor(t.get(), out.get()), 4028);
    const auto r = Values(out.get());
    for (int e : {0, 2, 5}) EXPECT_EQ(r[e], 1.0);
    // After 4028 the result keeps a unit diagonal, is semidefinite within 1e-12 and has every
    // off-diagonal below 1 in magnitude.
    EXPECT_GT(SmallestEigenvalue(r), -1e-12);
    for (int e : {1, 3, 4}) EXPECT_LT(std::abs(r[e]), 1.0);
}

// The kit's parametrisation on matrices no data makes.
TEST(SummaryMethods, ParametrisationWithoutPositiveEigenvalues) {
    namespace ss = kit::summary;
    int32_t p = 2, n = 1, storage = ss::kColumnLayout, packed = ss::kPackedTriangle, other = 2;
    double x[2] = {0, 0};
    const struct {
        std::vector<double> cor;
        int32_t* storage;
        int status;
    } cases[] = {{{-1, 0, -1}, &packed, ss::kNoPositiveEigenvalue},
                 {{1, 0, 1}, &packed, 0},
                 {{1, std::nan(""), 1}, &packed, ss::kBadArgs},
                 {{1, 0, 1}, &other, ss::kBadStorage}};
    for (const auto& c : cases) {
        ss::Task* task = nullptr;
        ASSERT_EQ(ss::NewTask(&task, &p, &n, &storage, x, nullptr, nullptr), 0);
        std::vector<double> cor = c.cor, out(3);
        int status = ss::EditCorParametrization(task, cor.data(), c.storage, out.data(), &packed);
        // Compute runs only when the edit succeeded, so status is whichever step failed first.
        if (status == 0) status = ss::Compute(task, ss::kParametrizedCor, ss::kMethodSpectral);
        EXPECT_EQ(status, c.status);
        ss::DeleteTask(&task);
    }
}

// Every reported value's rank interval lies within accuracy * N of the
// requested rank.
TEST(SummaryMethods, StreamingQuantilesStayWithinTheirRankError) {
    // Each column of `all` holds 20000 values at k * n; four blocks of 5000 rows are fed in turn,
    // and each block matrix stays alive in keep until the test ends.
    const int n = 20000, blocks = 4, rows = n / blocks;
    std::mt19937_64 g(5);
    std::lognormal_distribution<double> dist(0.0, 1.0);
    std::vector<double> all(static_cast<size_t>(n) * 2);
    for (double& v : all) v = dist(g);
    const double eps = 0.01;
    const std::vector<double> orders = {0.0, 0.1, 0.5, 0.9, 0.99, 1.0};
    auto first = Matrix(rows, 2);
    TaskOwner t(ZelVslAlloc(first.get()));
    auto o = Vector(static_cast<int>(orders.size()), orders), q = Vector(static_cast<int>(orders.size()) * 2);
    ZelVslStreamQuantileOrder(t.get(), o.get());
    ZelVslStreamQuantileMatrix(t.get(), q.get());
    std::vector<zel::MatrixOwner> keep;
    for (int b = 0; b < blocks; ++b) {
        std::vector<double> block;
        for (int k = 0; k < 2; ++k)
            block.insert(block.end(), all.begin() + k * n + b * rows, all.begin() + k * n + (b + 1) * rows);
        keep.push_back(Matrix(rows, 2, block));
        ASSERT_EQ(ZelVslData(t.get(), keep.back().get()), 0);
        ASSERT_EQ(ZelVslCompute(t.get(), b, eps), 0);
    }
    const auto got = Values(q.get());
    for (int k = 0; k < 2; ++k) {
        std::vector<double> col(all.begin() + k * n, all.begin() + (k + 1) * n);
        std::sort(col.begin(), col.end());
        for (size_t j = 0; j < orders.size(); ++j) {
            // The output holds, for each column, its quantiles in order, so column k, order j is
            // at k * 6 + j.
            const double v = got[k * orders.size() + j];
            const double lo = std::lower_bound(col.begin(), col.end(), v) - col.begin() + 1;
            // lo is the 1-based rank of the first element not below v and hi the number of
            // elements not above v, so [lo, hi] is the set of ranks v occupies; it is empty when v
            // is not a data value.
            const double hi = std::upper_bound(col.begin(), col.end(), v) - col.begin();
            ASSERT_LE(lo, hi) << "not a data value";
            const double r = std::max(1.0, std::ceil(orders[j] * n));
            // The target rank is max(1, ceil(order * n)): 1 for order 0, 2000 for 0.1, 20000 for
            // 1.0; the allowed distance is 0.01 * 20000 = 200.
            const double err = r < lo ? lo - r : r > hi ? r - hi : 0.0;
            EXPECT_LE(err, eps * n) << k << " " << orders[j];
        }
    }
}

TEST(SummaryMethods, SingularAndImproperInputs) {
    // Conditioning on two copies of one variable.
    std::vector<double> v = {1, 2, 3, 5, 2, 7, 1, 8, 3, 1, 4, 1, 3, 1, 4, 1};
    // Column-major, the third and fourth columns are both {3, 1, 4, 1}, so any covariance over
    // both is singular and gives -4033; an index vector with a 2 in it is rejected with -4073.
    auto x = Matrix(4, 4, v);
    TaskOwner t(ZelVslAlloc(x.get()));
    auto cov = Vector(10);
    ZelVslCovMatrix(t.get(), cov.get());
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    auto idx = IntVector({1, 1, -1, -1}), bad = IntVector({1, 2, -1, -1});
    auto pcov = Vector(3), pcor = Vector(3);
    zel::MatrixOwner pc(ZelMatrixAlloc(2, 2, 0, 0, ZEL_SYMMETRIC | kDenseDouble));
    EXPECT_EQ(ZelVslPartialCovCor(t.get(), pc.get(), pc.get(), idx.get()), -4033);
    EXPECT_EQ(ZelVslPartialCovCor(t.get(), pc.get(), pc.get(), bad.get()), -4073);

    auto pm = Vector(4), pcv = Vector(10);
    // Group indices below 0 or naming more groups than observations.
    for (const std::vector<int32_t>& g : {std::vector<int32_t>{0, 1, -1, 0}, {0, 1, 4, 0}, {0, 1, INT32_MAX, 0}}) {
        auto groups = IntVector(g);
        EXPECT_EQ(ZelVslPooledGroupCov(t.get(), groups.get(), pm.get(), pcv.get(), nullptr, nullptr, nullptr), -4038);
    }
    auto groups = IntVector({0, 1, 3, 0}), req4 = IntVector({1, 1, 1, 1});
    auto gm = Vector(16), gc = Vector(40);
    EXPECT_EQ(ZelVslPooledGroupCov(t.get(), groups.get(), pm.get(), pcv.get(), req4.get(), gm.get(), gc.get()), 0);

    // Constant data has no full-rank subset; the search for one stays short.
    const int n = 100000;
    auto flat = Matrix(n, 2, std::vector<double>(2 * n, 1.0));
    TaskOwner tf(ZelVslAlloc(flat.get()));
    auto w = Vector(n), mean = Vector(2), cov2 = Vector(3);
    // Constant columns give -4033 both from the outlier search and from the robust estimate.
    EXPECT_EQ(ZelVslOutlier(tf.get(), w.get(), 1, 0.05, 0.005), -4033);
    ZelVslMean(tf.get(), mean.get());
    ZelVslCovMatrix(tf.get(), cov2.get());
    EXPECT_EQ(ZelVslRobustStat(tf.get(), 0.4, 0.001, 1e-6, 10), -4033);

    // One observation of 50000 variables: singular, answered without the
    // p x p work (tens of gigabytes) that the data does not justify.
    auto wide = Matrix(1, 50000);
    TaskOwner tw(ZelVslAlloc(wide.get()));
    auto w1 = Vector(1);
    EXPECT_EQ(ZelVslOutlier(tw.get(), w1.get(), 2, 0.05, 0.005), -4033);
}

TEST(SummaryMethods, ImputationRunsAndRecoversTheMoments) {
    const Contaminated d(400, 0.0, 21);
    std::vector<double> v = d.x;
    std::mt19937_64 g(8);
    int missing = 0;
    for (size_t e = 0; e < v.size(); ++e)
        if (g() % 20 == 0 && e % d.n != 0) v[e] = ZelVslMissingValue(), ++missing;
    auto x = Matrix(d.n, d.kP, v);
    TaskOwner t(ZelVslAlloc(x.get()));
    EXPECT_EQ(ZelVslComputeMissing(t.get(), 3, 1e-8, 50, 5), 0);

    // The kit's estimates directly: every draw of the mean near the truth.
    namespace ss = kit::summary;
    int32_t p = d.kP, n = d.n, storage = ss::kColumnLayout, count = 5, sim = 3 * missing;
    const int32_t per = 3 + 6;
    // Each draw stores 3 means and 6 packed covariances, 9 values; 3 x 5 draws give 135, and sim
    // holds 3 values per missing entry.
    int32_t est = per * 3 * 5;
    std::vector<double> params = {50, 5, 1e-8, 3, static_cast<double>(missing)}, simulated(sim), estimates(est);
    ss::Task* task = nullptr;
    ASSERT_EQ(ss::NewTask(&task, &p, &n, &storage, v.data(), nullptr, nullptr), 0);
    ASSERT_EQ(ss::EditMissingValues(task, &count, params.data(), nullptr, nullptr, nullptr, nullptr, &sim,
                                    simulated.data(), &est, estimates.data()),
              0);
    ASSERT_EQ(ss::Compute(task, ss::kMissingValues, ss::kMethodImputation), 0);
    for (int draw = 0; draw < 15; ++draw)
        for (int i = 0; i < d.kP; ++i) EXPECT_NEAR(estimates[draw * per + i], d.mu[i], 0.35) << draw << " " << i;
    for (double s : simulated) EXPECT_TRUE(std::isfinite(s));
    // Changing params after EditMissingValues changes what Compute sees: one more missing value
    // than marked gives kBadMissingCount, and a zero at params[3] gives kBadMissingParams.
    params[4] = missing + 1;
    EXPECT_EQ(ss::Compute(task, ss::kMissingValues, ss::kMethodImputation), ss::kBadMissingCount);
    params[4] = missing, params[3] = 0;
    EXPECT_EQ(ss::Compute(task, ss::kMissingValues, ss::kMethodImputation), ss::kBadMissingParams);
    ss::DeleteTask(&task);
}

}  // namespace
