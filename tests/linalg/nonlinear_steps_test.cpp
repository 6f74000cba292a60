// The nonlinear family's object, one evaluation, the Jacobian driver and the
// trust-region step exports, through the exports, with the faults mended.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "kit/service.hpp"
#include "linalg/nonlinear_support.hpp"

namespace nonlin_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Handles travel as int64 values in ZelRciResult; this turns one back into the pointer the exports
// take.
void* AsHandle(int64_t v) { return reinterpret_cast<void*>(v); }

TEST(NonlEq, CounterAndObject) {
    Eq eq = NewEq();
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(ZelGetType(eq.get()), 0x41000000u);
    EXPECT_EQ(ZelGetNonlCount(eq.get()), 0);
    // The add returns the new count: 0 plus 5 gives 5, 0 minus 3 gives -3, and INT32_MAX plus 1
    // wraps to INT32_MIN.
    EXPECT_EQ(ZelAddNonlCount(eq.get(), 5), 5);
    EXPECT_EQ(ZelGetNonlCount(eq.get()), 5);
    ZelSetNonlCount(eq.get(), 0);
    EXPECT_EQ(ZelAddNonlCount(eq.get(), -3), -3);
    ZelSetNonlCount(eq.get(), INT32_MAX);
    EXPECT_EQ(ZelAddNonlCount(eq.get(), 1), INT32_MIN);

    // Null and foreign objects: 0, nothing changed.
    Vector v = Vec({1, 2});
    // A vector reinterpreted as the object. Every counter call returns 0 on it, and the memcmp
    // below proves its bytes unchanged.
    auto* foreign = reinterpret_cast<ZelNonlEq*>(v.get());
    const ZelVector before = *v;
    EXPECT_EQ(ZelAddNonlCount(nullptr, 5), 0);
    EXPECT_EQ(ZelAddNonlCount(foreign, 5), 0);
    EXPECT_EQ(ZelGetNonlCount(foreign), 0);
    ZelSetNonlCount(nullptr, 3);
    ZelSetNonlCount(foreign, 3);
    EXPECT_EQ(std::memcmp(&before, v.get(), sizeof before), 0);
    // Freeing a foreign object is refused with ZEL_E_TYPE, while freeing null returns 0.
    EXPECT_EQ(ZelNonlEqFree(foreign), ZEL_E_TYPE);
    EXPECT_EQ(ZelNonlEqFree(nullptr), 0);
}

TEST(ComputeEquations, CallsAndNorms) {
    struct Case {
        std::string name;
        int m;
        Residuals f;
        int32_t code;
        ZelDoubleResult want;
    };
    // (3, 4) has norm 5. A failing host yields its code with value 0. With m = 0 the norm is 0.
    const std::vector<Case> cases = {
        {"F = (3, 4)", 2, [](const double*, double* F) { F[0] = 3, F[1] = 4; }, 0, {5.0, 0}},
        {"the host fails with 7", 2, nullptr, 7, {0.0, 7}},
        {"m = 0", 0, [](const double*, double*) {}, 0, {0.0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Eq eq = NewEq();
        Host host;
        host.f = k.f;
        host.code = k.code;
        Vector X = Vec({1, 2, 3});
        // With m = 0, F is empty; the host still sees n = 3, taken from X.
        Vector F = k.m ? Vec({-1, -1}) : Empty();
        const ZelDoubleResult r = ZelComputeEquations(eq.get(), &host, HostFunction, nullptr, nullptr, nullptr, X.get(),
                                                      F.get(), nullptr, nullptr, nullptr);
        EXPECT_EQ(r.value, k.want.value);
        EXPECT_EQ(r.status, k.want.status);
        // One evaluation is counted in every case, the failed one included.
        EXPECT_EQ(ZelGetNonlCount(eq.get()), 1);
        EXPECT_EQ(host.calls, 1);
        EXPECT_EQ(host.m_arg, k.m);
        EXPECT_EQ(host.n_arg, 3);
        if (k.code != 0) {
            EXPECT_EQ(Values(F.get(), 2), (std::vector<double>{-1, -1}));  // as the host left it
        }
    }
}

TEST(ComputeEquations, BlockAndRefusals) {
    Eq eq = NewEq();
    Host host;
    host.f = [](const double*, double* F) { F[0] = 0; };
    Vector X = Vec({1}), F = Vec({0}), d2 = Vec({7}), eps = Vec({1, 2}), upper = Vec({9});
    int user = 0;
    host.user_arg = &user;
    // Of the three optional arrays only the second is given, alongside upper and eps.
    ZelComputeEquations(eq.get(), &host, HostFunction, nullptr, d2.get(), nullptr, X.get(), F.get(), nullptr,
                        upper.get(), eps.get());
    EXPECT_EQ(host.count_arg, 7);
    const std::vector<void*> block(host.block, host.block + 7);
    // The block's order: slot 1 holds d2, slot 3 eps, slot 5 upper and slot 6 the host's own
    // pointer. The slots not given stay null.
    EXPECT_EQ(block, (std::vector<void*>{nullptr, d2->data, nullptr, eps->data, nullptr, upper->data, &host}));
    EXPECT_EQ(host.upper_arg, upper->data);

    Vector ints(ZelVectorAlloc(1, ZEL_VECTOR | ZEL_DENSE | ZEL_INT));
    struct Case {
        std::string name;
        ZelNonlEq* eq;
        ZelEquationsCallback fcn;
        ZelVector *X, *F;
        int32_t status;
    };
    const std::vector<Case> cases = {
        {"eq missing", nullptr, HostFunction, X.get(), F.get(), ZEL_E_MISSING},
        {"eq foreign", reinterpret_cast<ZelNonlEq*>(X.get()), HostFunction, X.get(), F.get(), ZEL_E_TYPE},
        {"fcn missing", eq.get(), nullptr, X.get(), F.get(), ZEL_E_MISSING},
        {"X missing", eq.get(), HostFunction, nullptr, F.get(), ZEL_E_MISSING},
        {"F of integers", eq.get(), HostFunction, X.get(), ints.get(), ZEL_E_TYPE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Reset before each case so that the zero checks see this case alone.
        ZelSetNonlCount(eq.get(), 0);
        host.calls = 0;
        const ZelDoubleResult r =
            ZelComputeEquations(k.eq, &host, k.fcn, nullptr, nullptr, nullptr, k.X, k.F, nullptr, nullptr, nullptr);
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(ZelGetNonlCount(eq.get()), 0);
        EXPECT_EQ(host.calls, 0);
    }
}

// Everything one ZelComputeJacobian call takes.
struct JacobianCall {
    Eq eq = NewEq();
    Host host;
    // Seven entries, the size the Jacobian requires; only eps[6], the difference precision, is
    // set.
    Vector X, f1, f2, eps = Vec({0, 0, 0, 0, 0, 0, 1e-6});
    Matrix fjac;
    explicit JacobianCall(const Problem& p) : X(Vec(p.start)), f1(Zeros(p.m)), f2(Zeros(p.m)), fjac(Mat(p.m, p.n)) {
        host.f = p.f;
    }
    // The flag bits as the cases use them: 1 creates a handle, 2 runs the differences, 4 deletes
    // it, and 7 does all three in one call.
    ZelRciResult Run(int32_t flags, void* handle) {
        return ZelComputeJacobian(eq.get(), flags, handle, &host, HostFunction, nullptr, nullptr, nullptr, X.get(),
                                  fjac.get(), f1.get(), f2.get(), nullptr, nullptr, eps.get());
    }
};

// Central differences against the analytic Jacobian at each classic start.
TEST(ComputeJacobian, MatchesTheAnalyticJacobian) {
    for (const Problem& p : Classics()) {
        SCOPED_TRACE(p.name);
        JacobianCall c(p);
        const int releases = kit::FreeBuffersCalls();
        const ZelRciResult r = c.Run(7, nullptr);
        EXPECT_EQ(r.status, 0);
        // Even with flags 7 the value is the handle, though it has already been deleted.
        EXPECT_NE(r.value, 0);  // the handle, now deleted
        EXPECT_EQ(kit::FreeBuffersCalls() - releases, 1);
        // Two evaluations per column. X must come back exactly after each perturbation.
        EXPECT_EQ(ZelGetNonlCount(c.eq.get()), 2 * p.n);
        EXPECT_EQ(Values(c.X.get(), p.n), p.start);  // restored bit for bit
        std::vector<double> want(static_cast<size_t>(p.m * p.n));
        p.jac(p.start.data(), want.data());
        for (size_t k = 0; k < want.size(); ++k)
            EXPECT_NEAR(D(c.fjac.get())[k], want[k], 1e-8 * (1 + std::fabs(want[k])));
    }
}

// Each column is (f1 - f2) over the distance between x_j + h and x_j - h as
// stored, h = precision * |x_j|, or precision where that is 0 or lost below
// x_j's last bit. A residual equal to x_j then has derivative 1 exactly, and
// a variable of size 1e-7 is stepped by a fraction of itself.
TEST(ComputeJacobian, StepsRelativeToTheVariable) {
    struct Case {
        double x, precision;
        Residuals f;
        double derivative, tolerance;  // the analytic derivative and the relative error allowed
    };
    const Residuals square = [](const double* x, double* F) { F[0] = x[0] * x[0]; };
    const Residuals same = [](const double* x, double* F) { F[0] = x[0]; };
    const Residuals cube = [](const double* x, double* F) { F[0] = x[0] * x[0] * x[0]; };
    // Worked steps: x = -3.3 at precision 1e-7 gives h = 3.3e-7. x = 0 gives h = 0, so h falls
    // back to 1e-6, and at x = 4.9e-324 the product rounds away and also falls back. At x = 1.9, h
    // of about 1.9e-15 spans only a few units in the last place, hence a 10% tolerance.
    const std::vector<Case> cases = {
        {1.9, 1e-15, square, 3.8, 0.1},   {-3.3, 1e-7, square, -6.6, 1e-9},
        {0.0, 1e-6, square, 0.0, 0.0},    {0.7, 1e-12, square, 1.4, 1e-4},
        {0.7, 1e-12, same, 1.0, 0.0},     {-3.3, 1e-9, same, 1.0, 0.0},
        {4.9e-324, 1e-6, same, 1.0, 0.0}, {-1.2e-7, 1e-6, cube, 3 * 1.2e-7 * 1.2e-7, 1e-9},
        {3e-200, 1e-8, same, 1.0, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << " at precision " << k.precision);
        JacobianCall c({"one variable", 1, 1, {k.x}, k.f, nullptr});
        D(c.eps.get())[6] = k.precision;
        ASSERT_EQ(c.Run(7, nullptr).status, 0);
        double h = k.precision * std::fabs(k.x);
        // Recomputes h by the same rule: fall back wherever x + h and x - h round to the same
        // double.
        if (k.x + h == k.x - h) h = k.precision;
        const double plus = k.x + h, minus = k.x - h;
        double f1 = 0, f2 = 0;
        k.f(&plus, &f1);
        k.f(&minus, &f2);
        const double got = D(c.fjac.get())[0];
        // Dividing by the stored distance, not by 2h, makes the identity residual's slope exactly
        // 1.
        EXPECT_EQ(got, (f1 - f2) / (plus - minus));
        EXPECT_LE(std::fabs(got - k.derivative), k.tolerance * std::fabs(k.derivative));
        EXPECT_EQ(D(c.X.get())[0], k.x);
        // The host's first point is x + h and its last is x - h.
        EXPECT_EQ(c.host.points.front(), std::vector<double>{plus});
        EXPECT_EQ(c.host.points.back(), std::vector<double>{minus});
    }
}

TEST(ComputeJacobian, FlagsFailuresAndHandles) {
    const Problem p = Classics()[0];
    {
        SCOPED_TRACE("flags 0: nothing is called, the handle argument comes back");
        JacobianCall c(p);
        // With flags 0 nothing runs and the handle argument comes back unchanged as the value.
        const ZelRciResult r = c.Run(0, AsHandle(0x1234));
        EXPECT_EQ(r.value, 0x1234);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(c.host.calls, 0);
    }
    {
        SCOPED_TRACE("flags 3, the host fails on the first request: released, handle kept alive");
        JacobianCall c(p);
        c.host.code = 8;
        const int releases = kit::FreeBuffersCalls();
        // Flags 3 keep the handle alive through the failure, so it must be deleted explicitly; the
        // delete with a null object returns 0.
        const ZelRciResult r = c.Run(3, nullptr);
        EXPECT_EQ(r.status, 8);
        EXPECT_EQ(kit::FreeBuffersCalls() - releases, 1);
        EXPECT_EQ(ZelJacobianDelete(nullptr, AsHandle(r.value)), 0);
    }
    {
        SCOPED_TRACE("flags 7, the host fails: status and the (deleted) working handle");
        JacobianCall c(p);
        c.host.code = 8;
        c.host.fail_after = 1;
        const int releases = kit::FreeBuffersCalls();
        // With flags 7 the delete still runs after the failure; it releases the buffers once and
        // puts x_j back.
        const ZelRciResult r = c.Run(7, nullptr);
        EXPECT_EQ(r.status, 8);
        EXPECT_NE(r.value, 0);
        EXPECT_EQ(kit::FreeBuffersCalls() - releases, 1);
        EXPECT_EQ(Values(c.X.get(), p.n), p.start);  // the delete put x_j back
    }
    {
        SCOPED_TRACE("a foreign handle: the kit's 1502 with the handle, not the request word");
        JacobianCall c(p);
        // X's address given as a handle: 1502, with that address as the value and no host call.
        const ZelRciResult r = c.Run(6, c.X.get());
        EXPECT_EQ(r.status, 1502);
        EXPECT_EQ(r.value, reinterpret_cast<int64_t>(c.X.get()));
        EXPECT_EQ(c.host.calls, 0);
    }
    {
        SCOPED_TRACE("flags 1 then 4 with no X: a delete alone needs no point");
        JacobianCall c(p);
        const ZelRciResult made = c.Run(1, nullptr);
        ASSERT_EQ(made.status, 0);
        const int releases = kit::FreeBuffersCalls();
        // A delete-only call takes null everywhere else, returns the handle as the value and
        // releases the buffers once.
        const ZelRciResult r =
            ZelComputeJacobian(nullptr, 4, AsHandle(made.value), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.value, made.value);
        EXPECT_EQ(kit::FreeBuffersCalls() - releases, 1);
    }
    {
        SCOPED_TRACE("flags 1 then 6: a handle made by one call runs and is deleted by the next");
        JacobianCall c(p);
        const ZelRciResult made = c.Run(1, nullptr);
        ASSERT_EQ(made.status, 0);
        // Flags 6 run the handle made by flags 1, using 2n host calls, then delete it.
        const ZelRciResult r = c.Run(6, AsHandle(made.value));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.value, made.value);
        EXPECT_EQ(c.host.calls, 2 * p.n);
    }
    struct Refusal {
        std::string name;
        std::function<void(JacobianCall&)> spoil;
        int32_t status;
    };
    const std::vector<Refusal> refusals = {
        {"eps shorter than 7", [](JacobianCall& c) { c.eps = Zeros(6); }, ZEL_E_SIZE},
        {"eps missing", [](JacobianCall& c) { c.eps.reset(); }, ZEL_E_MISSING},
        {"fjac with a column too many", [](JacobianCall& c) { c.fjac = Mat(2, 3); }, ZEL_E_SIZE},
        {"f1 not m long", [](JacobianCall& c) { c.f1 = Zeros(3); }, ZEL_E_SIZE},
        {"f2 missing", [](JacobianCall& c) { c.f2.reset(); }, ZEL_E_MISSING},
        {"eq missing", [](JacobianCall& c) { c.eq.reset(); }, ZEL_E_MISSING},
        {"precision 0 (the kit refuses)",
         [](JacobianCall& c) {
             D(c.eps.get())[6] = 0;
         },
         1502},
    };
    // Every refusal returns value 0 and calls the host zero times.
    for (const Refusal& k : refusals) {
        SCOPED_TRACE(k.name);
        JacobianCall c(p);
        k.spoil(c);
        const ZelRciResult r = c.Run(7, nullptr);
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.value, 0);
        EXPECT_EQ(c.host.calls, 0);
    }
}

// A host running the Jacobian loop itself through the step exports.
TEST(JacobianSteps, HostLoop) {
    const Problem p = Classics()[1];
    Vector X = Vec(p.start), f1 = Zeros(p.m), f2 = Zeros(p.m);
    Matrix fjac = Mat(p.m, p.n);
    // Init with a null equation object and precision 1e-6; the handle comes back as the value.
    const ZelRciResult init = ZelJacobianInit(nullptr, X.get(), fjac.get(), 1e-6);
    ASSERT_EQ(init.status, 0);
    void* h = AsHandle(init.value);
    const int releases = kit::FreeBuffersCalls();
    int32_t request = 0, steps = 0;
    do {
        // Request 1 asks for F at the current X in f1 and request 2 in f2; 0 ends the loop. That
        // is 2n requests plus the final 0, so 2n + 1 Solve calls.
        const ZelRciResult r = ZelJacobianSolve(nullptr, h, f1.get(), f2.get(), request);
        ASSERT_EQ(r.status, 0);
        request = static_cast<int32_t>(r.value);
        if (request == 1) p.f(D(X.get()), D(f1.get()));
        if (request == 2) p.f(D(X.get()), D(f2.get()));
        ++steps;
    } while (request != 0);
    EXPECT_EQ(steps, 2 * p.n + 1);
    std::vector<double> want(static_cast<size_t>(p.m * p.n));
    p.jac(p.start.data(), want.data());
    for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(D(fjac.get())[k], want[k], 1e-8 * (1 + std::fabs(want[k])));
    // The finished handle still checks sizes: f2 of length 2 is refused.
    EXPECT_EQ(ZelJacobianSolve(nullptr, h, f1.get(), Zeros(2).get(), 0).status, ZEL_E_SIZE);
    EXPECT_EQ(ZelJacobianSolve(nullptr, h, nullptr, f2.get(), 0).status, 1502);
    EXPECT_EQ(ZelOptimizeSolve(nullptr, h, fjac.get(), f1.get(), 0, 0).status, 1502);  // not a trust region
    // Deleting this handle adds no release.
    EXPECT_EQ(ZelJacobianDelete(nullptr, h), 0);
    EXPECT_EQ(kit::FreeBuffersCalls() - releases, 1);  // the failed trust-region step only
    EXPECT_EQ(ZelJacobianSolve(nullptr, nullptr, f1.get(), f2.get(), 0).status, 1502);
    EXPECT_EQ(ZelJacobianDelete(nullptr, nullptr), 1502);
    EXPECT_EQ(ZelJacobianInit(nullptr, X.get(), Mat(4, 3).get(), 1e-6).status, ZEL_E_SIZE);
    // Precisions of zero or below, 1e-17, NaN and infinity are each refused with 1502.
    for (double precision : {-1.0, 0.0, 1e-17, kNaN, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(ZelJacobianInit(nullptr, X.get(), fjac.get(), precision).status, 1502) << precision;
}

// Everything one ZelOptimizeInit call takes (Rosenbrock, 2 x 2).
struct InitCall {
    // Six eps entries. Run passes iteration limits 100 and 10 and rs = 0.
    Vector X = Vec({-1.2, 1}), F = Zeros(2), eps = Vec({1e-10, 1e-10, 1e-10, 1e-10, 1e-10, 0.1}), lower, upper;
    Matrix fjac = Mat(2, 2);
    ZelRciResult Run(int32_t bounded) {
        return ZelOptimizeInit(nullptr, fjac.get(), F.get(), X.get(), lower.get(), upper.get(), eps.get(), 100, 10, 0,
                               bounded);
    }
};

TEST(OptimizeSteps, InitChecksAndHandles) {
    struct Case {
        std::string name;
        std::function<void(InitCall&)> spoil;
        int32_t bounded;
        int32_t status;
        bool handle;   // a handle comes back
        int releases;  // of the kit's buffers
    };
    // Check statuses 4 and 2 still return a handle to finish and release the buffers once. The
    // 1502 refusals return no handle but also release once. Size refusals do neither.
    const std::vector<Case> cases = {
        {"sound", [](InitCall&) {}, 0, 0, true, 0},
        {"check: fjac missing and an eps entry 0 give 4", [](InitCall& c) { c.fjac.reset(), D(c.eps.get())[2] = 0; }, 0,
         4, true, 1},
        {"check: fjac holds a NaN",
         [](InitCall& c) {
             D(c.fjac.get())[3] = kNaN;
         },
         0, 2, true, 1},
        {"bounded with a NaN bound",
         [](InitCall& c) {
             c.lower = Vec({kNaN, 0}), c.upper = Vec({1, 1});
         },
         1, 1502, false, 1},
        {"bounded with lower > upper",
         [](InitCall& c) {
             c.lower = Vec({0, 2}), c.upper = Vec({1, 1});
         },
         1, 1502, false, 1},
        {"bounded without bounds", [](InitCall&) {}, 1, 1502, false, 1},
        {"m < n", [](InitCall& c) { c.F = Zeros(1), c.fjac = Mat(1, 2); }, 0, 1502, false, 1},
        {"eps shorter than 6", [](InitCall& c) { c.eps = Zeros(5); }, 0, ZEL_E_SIZE, false, 0},
        {"fjac of another size", [](InitCall& c) { c.fjac = Mat(3, 2); }, 0, ZEL_E_SIZE, false, 0},
        {"a bound shorter than n", [](InitCall& c) { c.lower = Zeros(1), c.upper = Zeros(2); }, 1, ZEL_E_SIZE, false,
         0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        InitCall c;
        k.spoil(c);
        const int releases = kit::FreeBuffersCalls();
        const ZelRciResult r = c.Run(k.bounded);
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.value != 0, k.handle);
        EXPECT_EQ(kit::FreeBuffersCalls() - releases, k.releases);
        if (r.value != 0) {
            // Finish with the same bounded flag the handle was made with.
            EXPECT_EQ(ZelOptimizeFinish(nullptr, AsHandle(r.value), k.bounded), 0);
        }
    }
}

TEST(OptimizeSteps, HostLoopAndWrongForms) {
    const Problem p = Classics()[0];
    InitCall c;
    Vector info = Zeros(4);
    const ZelRciResult init = c.Run(0);
    ASSERT_EQ(init.status, 0);
    void* h = AsHandle(init.value);
    Vector f1 = Zeros(2), f2 = Zeros(2), eps7 = Vec({0, 0, 0, 0, 0, 0, 1e-6});
    Eq eq = NewEq();
    Host host;
    host.f = p.f;
    int32_t request = 0;
    // The guard bounds the loop at 1000 requests should the solver never stop.
    for (int guard = 0; guard < 1000; ++guard) {
        const ZelRciResult r = ZelOptimizeSolve(nullptr, h, c.fjac.get(), c.F.get(), request, 0);
        ASSERT_EQ(r.status, 0);
        request = static_cast<int32_t>(r.value);
        // A negative request ends the loop; its negation is the stop reason that ZelOptimizeGet
        // reports in info[0].
        if (request < 0) break;
        if (request == 1) p.f(D(c.X.get()), D(c.F.get()));
        if (request == 2) {
            // Request 2 is answered with a full create, run and delete Jacobian into fjac at the
            // current X.
            ASSERT_EQ(ZelComputeJacobian(eq.get(), 7, nullptr, &host, HostFunction, nullptr, nullptr, nullptr,
                                         c.X.get(), c.fjac.get(), f1.get(), f2.get(), nullptr, nullptr, eps7.get())
                          .status,
                      0);
        }
    }
    EXPECT_LT(request, 0);
    // The wrong form, a foreign handle, short arrays.
    EXPECT_EQ(ZelOptimizeGet(nullptr, h, info.get(), 1), 1502);
    EXPECT_EQ(ZelOptimizeGet(nullptr, c.X.get(), info.get(), 0), 1502);
    EXPECT_EQ(ZelOptimizeGet(nullptr, h, Zeros(3).get(), 0), ZEL_E_SIZE);
    EXPECT_EQ(ZelOptimizeSolve(nullptr, h, c.fjac.get(), Zeros(1).get(), 0, 0).status, ZEL_E_SIZE);
    // The wrong form is refused with value 0, and so is Finish with form 1; the handle stays
    // usable for the calls below.
    const ZelRciResult wrong = ZelOptimizeSolve(nullptr, h, c.fjac.get(), c.F.get(), 5, 1);
    EXPECT_EQ(wrong.status, 1502);
    EXPECT_EQ(wrong.value, 0);
    EXPECT_EQ(ZelOptimizeFinish(nullptr, h, 1), 1502);

    ASSERT_EQ(ZelOptimizeGet(nullptr, h, info.get(), 0), 0);
    const std::vector<double> got = Values(info.get(), 4);
    EXPECT_EQ(got[0], -request);
    EXPECT_GT(got[1], 0);
    // info[2] is the start norm: the residuals at (-1.2, 1) have sizes 4.4 and 2.2.
    EXPECT_NEAR(got[2], std::sqrt(4.4 * 4.4 + 2.2 * 2.2), 1e-12);
    EXPECT_LT(got[3], 1e-10);
    EXPECT_NEAR(D(c.X.get())[0], 1, 1e-9);
    EXPECT_EQ(ZelOptimizeFinish(nullptr, h, 0), 0);
}

}  // namespace
}  // namespace nonlin_test
