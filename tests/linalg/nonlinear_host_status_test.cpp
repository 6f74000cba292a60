// Second-pass checks of the nonlinear family through its C exports: a host
// whose failure code happens to be the kit's success code (1501).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "linalg/nonlinear_support.hpp"

namespace nonlin_test {
namespace {

constexpr int32_t kKitSuccess = 1501;

// The host's non-zero code is the status of every call that evaluates, even
// when it equals the kit's success code: only the kit's own 1501 reads as 0.
TEST(AuditNonlinear, HostCodeOfTheKitsSuccessIsAFailure) {
    const Residuals rosen = [](const double* x, double* F) {
        F[0] = 10 * (x[1] - x[0] * x[0]);
        F[1] = 1 - x[0];
    };
    struct Case {
        std::string name;
        int fail_after;  // successful host calls before it answers 1501
        std::function<int32_t(Host&)> run;
    };
    const std::vector<double> eps = {1e-12, 1e-12, 1e-12, 1e-14, 1e-14, 0.1, 1e-7, 0, 2.0, 0.5};
    auto minimize = [&](Host& h, int32_t mode, double* norm) {
        Vector X = Vec({-1.2, 1}), F = Zeros(2), f1 = Zeros(2), f2 = Zeros(2), e = Vec(eps), info = Zeros(4);
        Matrix fjac = Mat(2, 2);
        const ZelDoubleResult r =
            ZelMinimizeNorm2(NewEq().get(), &h, HostFunction, nullptr, nullptr, nullptr, X.get(), F.get(), f1.get(),
                             f2.get(), fjac.get(), e.get(), 100, 100, 100, info.get(), nullptr, nullptr, mode);
        *norm = r.value;
        return r.status;
    };
    // Every failure of the trust region answers the norm 0.
    auto trust = [&](Host& h) {
        double norm = -1;
        const int32_t status = minimize(h, 0, &norm);
        EXPECT_EQ(norm, 0.0);
        return status;
    };
    const std::vector<Case> cases = {
        {"one evaluation", 0,
         [](Host& h) {
             Vector X = Vec({-1.2, 1}), F = Zeros(2);
             return ZelComputeEquations(NewEq().get(), &h, HostFunction, nullptr, nullptr, nullptr, X.get(), F.get(),
                                        nullptr, nullptr, nullptr)
                 .status;
         }},
        {"Jacobian driver, flags 7", 1,
         [](Host& h) {
             Vector X = Vec({-1.2, 1}), f1 = Zeros(2), f2 = Zeros(2), e = Vec({0, 0, 0, 0, 0, 0, 1e-6});
             Matrix fjac = Mat(2, 2);
             return ZelComputeJacobian(NewEq().get(), 7, nullptr, &h, HostFunction, nullptr, nullptr, nullptr, X.get(),
                                       fjac.get(), f1.get(), f2.get(), nullptr, nullptr, e.get())
                 .status;
         }},
        {"trust region, first residuals", 0, trust},
        {"trust region, inside a Jacobian", 2, trust},
        {"coordinate search, inside a sweep", 3,
         [&](Host& h) {
             double norm = 0;
             return minimize(h, 2, &norm);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host h;
        h.f = rosen;
        h.code = kKitSuccess;
        h.fail_after = c.fail_after;
        EXPECT_EQ(c.run(h), kKitSuccess);
        // The failing call ends the work: nothing is evaluated after it.
        EXPECT_EQ(h.calls, c.fail_after + 1);
    }
}

}  // namespace
}  // namespace nonlin_test
