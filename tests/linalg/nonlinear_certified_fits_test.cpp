// The trust region with the library's own finite-difference Jacobian on fits
// whose minima are known to many digits: a start where the model goes flat
// after the first step, and a model with a parameter of size 1e-7.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "linalg/nonlinear_support.hpp"
#include "support/named_vectors.hpp"

namespace nonlin_test {
namespace {

struct Fit {
    Eq eq = NewEq();
    Host host;
    Vector X, F, f1, f2, info = Zeros(4), lower, upper;
    Vector eps = Vec({1e-15, 1e-15, 1e-15, 1e-15, 1e-15, 1e-15, 1e-6});
    Matrix fjac;
    Fit(const Residuals& f, int m, const std::vector<double>& start)
        : X(Vec(start)), F(Zeros(m)), f1(Zeros(m)), f2(Zeros(m)), fjac(Mat(m, static_cast<int32_t>(start.size()))) {
        host.f = f;
    }
    ZelDoubleResult Run() {
        return ZelMinimizeNorm2(eq.get(), &host, HostFunction, nullptr, nullptr, nullptr, X.get(), F.get(), f1.get(),
                                f2.get(), fjac.get(), eps.get(), 10000, 100, 0.0, info.get(), lower.get(), upper.get(),
                                0);
    }
};

// y = b1 (1 - exp(-b2 x)), certified b1 = 213.80940889, b2 = 0.54723748542,
// residual sum of squares 1168.0088766. From (1, 1) the first step lands
// near (60, 104), where exp(-b2 x) has flattened the b2 column to about
// 1e-43: that step is undone and the radius shrinks.
TEST(CertifiedFits, FlatStartReachesTheMinimum) {
    static const double x[6] = {1, 2, 3, 5, 7, 10}, y[6] = {109, 149, 149, 191, 213, 224};
    const Residuals f = [](const double* b, double* F) {
        for (int i = 0; i < 6; ++i) F[i] = b[0] * (1 - std::exp(-b[1] * x[i])) - y[i];
    };
    struct Case {
        std::vector<double> start, lower, upper;  // bounds empty: none
    };
    const std::vector<Case> cases = {
        {{1, 1}, {}, {}},
        {{100, 0.75}, {}, {}},
        {{1, 1}, {0, 0}, {1000, 1000}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "from " << k.start[0] << ", " << k.start[1]
                                        << (k.lower.empty() ? "" : " in a box"));
        Fit fit(f, 6, k.start);
        if (!k.lower.empty()) fit.lower = Vec(k.lower), fit.upper = Vec(k.upper);
        const ZelDoubleResult r = fit.Run();
        ASSERT_EQ(r.status, 0);
        EXPECT_NE(D(fit.info.get())[0], 4);
        EXPECT_NEAR(D(fit.X.get())[0], 213.80940889, 1e-7 * 213.80940889);
        EXPECT_NEAR(D(fit.X.get())[1], 0.54723748542, 1e-7 * 0.54723748542);
        EXPECT_NEAR(r.value * r.value, 1168.0088766, 1e-10 * 1168.0088766);
    }
}

// A column that is zero at the start leaves nothing to step back to: the
// run ends there on the singular-Jacobian criterion.
TEST(CertifiedFits, SingularAtTheStartStops) {
    const Residuals beale = [](const double* x, double* F) {
        const double y[3] = {1.5, 2.25, 2.625};
        for (int i = 0; i < 3; ++i) F[i] = y[i] - x[0] * (1 - std::pow(x[1], i + 1));
    };
    Fit fit(beale, 3, {1, 1});
    const ZelDoubleResult r = fit.Run();
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(Values(fit.info.get(), 4), (std::vector<double>{4, 0, r.value, r.value}));
    EXPECT_EQ(Values(fit.X.get(), 2), (std::vector<double>{1, 1}));
    EXPECT_EQ(ZelGetNonlCount(fit.eq.get()), 5);  // the start and one Jacobian
}

// F = 1 + exp(-x) has its infimum where the column has flattened: with
// eps[2] = 1e-3 every point beyond x = ln 1000 is singular, so the run keeps
// stepping there, back, and again with less radius. Whatever criterion ends
// it, x and the norm are those of the best point reached, not of a point
// stepped back to.
TEST(CertifiedFits, FlatInfimumEndsAtTheBestPoint) {
    const Residuals f = [](const double* x, double* F) { F[0] = 1 + std::exp(-x[0]); };
    const std::vector<std::vector<double>> tolerances = {
        {1e-4, 1e-15, 1e-3, 1e-15, 1e-15, 1e-15, 1e-6},
        {1e-15, 1e-15, 1e-3, 1e-15, 1e-15, 1e-15, 1e-6},
        {1e-15, 1e-15, 1e-3, 1e-15, 1e-6, 1e-15, 1e-6},
    };
    for (const std::vector<double>& eps : tolerances) {
        SCOPED_TRACE(testing::Message() << "eps[0] " << eps[0] << ", eps[4] " << eps[4]);
        Fit fit(f, 1, {0});
        fit.eps = Vec(eps);
        const ZelDoubleResult r = fit.Run();
        ASSERT_EQ(r.status, 0);
        double best = HUGE_VAL;
        for (const std::vector<double>& x : fit.host.points) best = std::min(best, 1 + std::exp(-x[0]));
        EXPECT_LT(r.value, 1 + 1e-3);
        EXPECT_EQ(r.value, 1 + std::exp(-D(fit.X.get())[0]));
        EXPECT_LE(r.value, best * (1 + 1e-6)) << "stop " << D(fit.info.get())[0];
    }
}

// y = (b1 + b2 x + b3 x^2 + b4 x^3) / (1 + b5 x + b6 x^2 + b7 x^3) over x up
// to 880, b7 about -1.2e-7 (data and minimum from
// gen_nonlinear_rational_fit.py). A step of eps[6] = 1e-6 in b7 itself
// would move it eight times its size.
TEST(CertifiedFits, SmallParameterOfARationalModel) {
    const zel::NamedVectors data = zel::ReadNamedVectors(ZEL_TEST_DATA_DIR "/nonlinear_rational_fit.txt");
    const std::vector<double>& xs = zel::Named(data, "rational_x");
    const std::vector<double>& ys = zel::Named(data, "rational_y");
    const std::vector<double>& want = zel::Named(data, "rational_minimum");
    ASSERT_EQ(xs.size(), 236u);
    ASSERT_EQ(ys.size(), 236u);
    ASSERT_EQ(want.size(), 8u);
    const Residuals f = [&](const double* b, double* F) {
        for (size_t i = 0; i < xs.size(); ++i) {
            const double x = xs[i];
            F[i] = (b[0] + x * (b[1] + x * (b[2] + x * b[3]))) / (1 + x * (b[4] + x * (b[5] + x * b[6]))) - ys[i];
        }
    };
    const std::vector<std::vector<double>> starts = {{10, -1, 0.05, -1e-5, -0.05, 0.001, -1e-6},
                                                     {1, -0.1, 0.005, -1e-6, -0.005, 1e-4, -1e-7}};
    for (const std::vector<double>& start : starts) {
        SCOPED_TRACE(testing::Message() << "from b1 = " << start[0]);
        Fit fit(f, 236, start);
        const ZelDoubleResult r = fit.Run();
        ASSERT_EQ(r.status, 0);
        for (int j = 0; j < 7; ++j) EXPECT_NEAR(D(fit.X.get())[j], want[j], 1e-6 * std::fabs(want[j])) << "b" << j + 1;
        EXPECT_NEAR(r.value, want[7], 1e-12 * want[7]);
    }
}

}  // namespace
}  // namespace nonlin_test
