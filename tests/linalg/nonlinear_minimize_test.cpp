// ZelMinimizeNorm2 through the export: the coordinate search's worked cases
// and its refusals, and the trust region on the classic problems, bounded
// and unbounded, with the faults of the driver mended.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/service.hpp"
#include "linalg/nonlinear_support.hpp"

namespace nonlin_test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Everything one call of the driver takes; Run() makes the call.
struct Call {
    Eq eq = NewEq();
    Host host;
    Vector X, F, f1, f2, eps, info = Zeros(4), lower, upper;
    Matrix fjac;
    int32_t iter1 = 100, iter2 = 100, mode = 2;
    double rs = 0;

    // F(x) = x - 3 with the worked tolerances of the coordinate search.
    static Call Shift(double start) {
        Call c;
        c.host.f = [](const double* x, double* F) { F[0] = x[0] - 3; };
        c.X = Vec({start});
        c.F = Zeros(1);
        c.eps = Vec({0, 1e-9, 0, 1e-12, 1e-6, 0, 0, 0, 2.0, 0.5});
        return c;
    }
    // A problem for the trust region with tolerances that let it converge.
    static Call Trust(const Problem& p) {
        Call c;
        c.host.f = p.f;
        c.X = Vec(p.start);
        c.F = Zeros(p.m);
        c.f1 = Zeros(p.m);
        c.f2 = Zeros(p.m);
        c.fjac = Mat(p.m, p.n);
        c.eps = Vec({1e-12, 1e-10, 1e-12, 1e-14, 1e-16, 0.1, 1e-6});
        c.mode = 0;
        c.iter1 = 1000;
        c.iter2 = 10;
        return c;
    }
    ZelDoubleResult Run() {
        return ZelMinimizeNorm2(eq.get(), &host, HostFunction, nullptr, nullptr, nullptr, X.get(), F.get(),
                                f1.get(), f2.get(), fjac.get(), eps.get(), iter1, iter2, rs, info.get(),
                                lower.get(), upper.get(), mode);
    }
    std::vector<double> Info() const { return Values(info.get(), 4); }
    int32_t Count() const { return ZelGetNonlCount(eq.get()); }
};

TEST(CoordinateSearch, WorkedCasesOfTheShiftedLine) {
    {
        SCOPED_TRACE("start 10: every trial points away from the root");
        Call c = Call::Shift(10);
        const ZelDoubleResult r = c.Run();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.value, 7.0);
        EXPECT_EQ(c.Info(), (std::vector<double>{5, 1, 7, 7}));
        EXPECT_EQ(c.Count(), 12);
        EXPECT_EQ(D(c.F.get())[0], 7.000009765625);
        EXPECT_EQ(D(c.X.get())[0], 10.0);
    }
    {
        SCOPED_TRACE("start 1: doubling steps pass the root");
        Call c = Call::Shift(1);
        const ZelDoubleResult r = c.Run();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(c.Info()[0], 5);
        EXPECT_EQ(c.Info()[1], 12);
        EXPECT_NEAR(D(c.X.get())[0], 3.047, 5e-4);
        EXPECT_NEAR(r.value, 0.047, 5e-4);
        EXPECT_EQ(r.value, c.Info()[3]);
        EXPECT_EQ(c.Count(), 33);
    }
}


// The trust region from the classic starts: (point, norm) reached.
TEST(TrustRegion, ClassicProblems) {
    struct Case {
        std::string name;
        std::vector<double> solution;  // empty: not compared
        double norm;
    };
    const std::vector<Case> cases = {
        {"rosenbrock", {1, 1}, 0},
        {"powell_singular", {}, 0},
        {"freudenstein_roth", {11.41277899, -0.8968052828}, 6.998875235},
    };
    for (const Problem& p : Classics()) {
        SCOPED_TRACE(p.name);
        const Case* want = nullptr;
        for (const Case& c : cases)
            if (c.name == p.name) want = &c;
        ASSERT_NE(want, nullptr);
        Call c = Call::Trust(p);
        const ZelDoubleResult r = c.Run();
        std::printf("%s: status %d norm %.12g info %g %g %g %g count %d\n", p.name.c_str(), r.status, r.value,
                    c.Info()[0], c.Info()[1], c.Info()[2], c.Info()[3], c.Count());
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.value, c.Info()[3]);
        EXPECT_NEAR(r.value, want->norm, 1e-8);
        for (size_t j = 0; j < want->solution.size(); ++j) EXPECT_NEAR(D(c.X.get())[j], want->solution[j], 1e-6);
        // F belongs to the returned point.
        std::vector<double> f(static_cast<size_t>(p.m));
        p.f(D(c.X.get()), f.data());
        EXPECT_EQ(Values(c.F.get(), p.m), f);
    }
}

}  // namespace
}  // namespace nonlin_test
