// Black-box checks of the nonlinear family through its C exports: the
// counter object, one evaluation, the Jacobian driver and steps, the
// trust-region steps and the minimisation driver in both modes. Reference
// values come from data/nonlinear_exports_vectors.txt (made by
// gen_nonlinear_exports_vectors.py: an independent re-statement of the
// coordinate search, numpy and scipy for the trust region) or by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "linalg/nonlinear_support.hpp"
#include "support/named_vectors.hpp"

namespace nonlin_test {
namespace {

// Infinity is the lower limit the trust-region check compares against when a case has no box; the
// NaN is planted in a start, a Jacobian entry or F to trigger the checks.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The reference file is read once, on the first call, into a function-local static, so every
// returned reference stays valid for the rest of the run.
const std::vector<double>& Ref(const std::string& name) {
    static const zel::NamedVectors data = zel::ReadNamedVectors(ZEL_TEST_DATA_DIR "/nonlinear_exports_vectors.txt");
    return zel::Named(data, name);
}

// The residual functions of the generator, operation for operation.
struct Fn {
    int m;
    Residuals f;
};
// Built once and shared by the tests that look problems up by name. "line" and "idle" compute the
// same residual; "idle" is started with two variables, so its second coordinate never changes F.
const std::map<std::string, Fn>& Functions() {
    static const std::map<std::string, Fn> fns = {
        {"line", {1, [](const double* x, double* F) { F[0] = x[0] - 3.0; }}},
        {"idle", {1, [](const double* x, double* F) { F[0] = x[0] - 3.0; }}},
        {"pair",
         {3,
          [](const double* x, double* F) {
              // At (0.7, -0.4) the rows of the Jacobian are [1, 0], [0, 2] and [x1, x0] = [-0.4,
              // 0.7], which gives kPairJacobian.
              F[0] = x[0] - 1.0;
              F[1] = 2.0 * x[1] + 1.0;
              F[2] = x[0] * x[1] - 0.25;
          }}},
        {"rosen",
         {2,
          [](const double* x, double* F) {
              // Rosenbrock in residual form: both residuals vanish only at (1, 1), and from (-1.2,
              // 1) the path to it is long enough to exhaust small iteration limits.
              F[0] = 10.0 * (x[1] - x[0] * x[0]);
              F[1] = 1.0 - x[0];
          }}},
    };
    return fns;
}

// Settings for the coordinate search. eps[1] is the norm threshold: the edge cases raise it to 8,
// above the starting norm 7, to stop before any sweep. eps[8] is the growth factor applied to a
// step after a successful trial.
const std::vector<double> kSearchEps = {0, 1e-9, 0, 1e-12, 1e-6, 0, 0, 0, 2.0, 0.5};
// Settings for the trust region. eps[6] is the finite-difference precision the Jacobian driver
// uses; an all-zero eps makes that driver refuse.
const std::vector<double> kTrustEps = {1e-12, 1e-12, 1e-12, 1e-14, 1e-14, 0.1, 1e-7, 0, 0, 0};

// Every argument of one driver call.
struct Drive {
    Eq eq = NewEq();
    Host host;
    // info starts at -1 in every entry so a test can tell an entry the driver wrote from one it
    // left alone.
    Vector X, F, f1, f2, eps, info = Vec({-1, -1, -1, -1}), lower, upper;
    Matrix fjac;
    int32_t iter1 = 100, iter2 = 100, mode = 2;
    double rs = 100;

    // fjac is m by n, with n taken from the start; f1 and f2 are m-long scratch. The
    // coordinate-search cases null all three, so the search runs without them.
    Drive(const Residuals& f, int m, const std::vector<double>& start, const std::vector<double>& tolerances) {
        host.f = f;
        X = Vec(start);
        F = Zeros(m);
        f1 = Zeros(m);
        f2 = Zeros(m);
        fjac = Mat(m, static_cast<int32_t>(start.size()));
        eps = Vec(tolerances);
    }
    // d1, d2 and d3 are always null here, so the host's block shows null in its first three slots.
    ZelDoubleResult Run() {
        return ZelMinimizeNorm2(eq.get(), &host, HostFunction, nullptr, nullptr, nullptr, X.get(), F.get(), f1.get(),
                                f2.get(), fjac.get(), eps.get(), iter1, iter2, rs, info.get(), lower.get(), upper.get(),
                                mode);
    }
    // The four entries are read as: stop criterion, iteration count, norm at the start and norm at
    // the end.
    std::vector<double> Info() const { return Values(info.get(), 4); }
};

// The tag and the type query must agree on 0x41000000. The counter starts at 0 and is the same one
// the evaluation drivers advance.
TEST(AcceptNonlEq, ObjectAndCounter) {
    Eq eq = NewEq();
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(eq->tag, 0x41000000u);
    EXPECT_EQ(static_cast<uint32_t>(ZelGetType(eq.get())), 0x41000000u);
    EXPECT_EQ(eq->reserved, 0);
    EXPECT_EQ(ZelGetNonlCount(eq.get()), 0);
    // result is what an add returns, which is the new count; a set returns nothing. after is the
    // count read back. The sequence runs 5, 5, 0, -3, 41, 42, 0, so the count may go negative and
    // an add of 0 changes nothing.
    struct Step {
        char op;  // a add, s set
        int32_t arg, result, after;
    };
    const Step steps[] = {{'a', 5, 5, 5},   {'a', 0, 5, 5},   {'s', 0, 0, 0},  {'a', -3, -3, -3},
                          {'s', 41, 0, 41}, {'a', 1, 42, 42}, {'a', -42, 0, 0}};
    for (const Step& s : steps) {
        if (s.op == 'a') {
            EXPECT_EQ(ZelAddNonlCount(eq.get(), s.arg), s.result) << s.arg;
        }
        if (s.op == 's') ZelSetNonlCount(eq.get(), s.arg);
        EXPECT_EQ(ZelGetNonlCount(eq.get()), s.after);
    }
    EXPECT_EQ(ZelNonlEqFree(nullptr), 0);
    // release hands the object to the free call, so the smart pointer does not free it a second
    // time.
    EXPECT_EQ(ZelNonlEqFree(eq.release()), 0);
}

// A host that writes `fill` into F and then answers `code`.
struct Writer {
    std::vector<double> fill;
    int32_t code;
    int calls = 0, m = -1, n = -1;
};
// Only F, m, user and n are read. m and n are recorded so the test can check the sizes the driver
// passes on.
int32_t WriterFunction(void**, int32_t, double* F, int32_t m, const double*, const double*, void* user, int32_t n) {
    auto* w = static_cast<Writer*>(user);
    ++w->calls;
    w->m = m;
    w->n = n;
    for (size_t i = 0; i < w->fill.size(); ++i) F[i] = w->fill[i];
    return w->code;
}

// ZelComputeEquations returns the Euclidean norm of F, and the host's code as status. On any
// non-zero code the norm is 0, but F keeps what the host wrote.
TEST(AcceptNonlEq, OneEvaluation) {
    // a is 2^-27, so a*a is 2^-54. That is a quarter of the spacing of doubles just above 1
    // (2^-52), so 1 + 2^-54 rounds back to 1.
    const double a = std::ldexp(1.0, -27);
    const std::vector<double> kTiny = {1, a, a, a, a, a, a, a, a};
    struct Case {
        std::string name;
        std::vector<double> fill;
        int32_t code;
        int m;
        double norm;
        int32_t status;
        std::vector<double> F;  // F afterwards
    };
    const std::vector<Case> cases = {
        {"3-4-5", {3, 4}, 0, 2, 5.0, 0, {3, 4}},
        {"one negative", {-2}, 0, 1, 2.0, 0, {-2}},
        {"failure keeps what the host wrote", {1, 1}, 7, 2, 0.0, 7, {1, 1}},
        {"negative code", {}, -3, 2, 0.0, -3, {9, 9}},
        {"no residuals", {}, 0, 0, 0.0, 0, {}},
        // Each square 2^-54 is lost against the 1 before it; summed from
        // the end, the eight would give 1 + 2^-52.
        {"sum in index order", kTiny, 0, 9, 1.0, 0, kTiny},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Eq eq = NewEq();
        Writer host{c.fill, c.code};
        // A zero-residual case needs an empty vector rather than a vector of length 0. Otherwise F
        // is prefilled with 9, so untouched entries show up as 9.
        Vector F = c.m ? Vec(std::vector<double>(static_cast<size_t>(c.m), 9.0)) : Empty();
        Vector X = Vec({1.5, 2.5, 3.5});
        // The counter starts at 10 so the check at 11 proves that one evaluation adds exactly one,
        // failed ones included.
        ZelSetNonlCount(eq.get(), 10);
        const ZelDoubleResult r = ZelComputeEquations(eq.get(), &host, WriterFunction, nullptr, nullptr, nullptr,
                                                      X.get(), F.get(), nullptr, nullptr, nullptr);
        EXPECT_EQ(r.value, c.norm);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(ZelGetNonlCount(eq.get()), 11);
        EXPECT_EQ(host.calls, 1);
        EXPECT_EQ(host.m, c.m);
        EXPECT_EQ(host.n, 3);
        EXPECT_EQ(Values(F.get(), c.m), c.F);
    }
}

// The block carries d1, d2, d3, eps, lower, upper and user in that order;
// the sixth argument is the upper array, the count always 7.
TEST(AcceptNonlEq, CallbackBlock) {
    // Each vector holds a different value, so every block slot points at distinct data and a swap
    // of two slots would be caught.
    Vector d1 = Vec({1}), d2 = Vec({2}), d3 = Vec({3}), lo = Vec({4}), up = Vec({5}), ep = Vec({6});
    struct Case {
        std::string name;
        ZelVector *d1, *d2, *d3, *lower, *upper, *eps;
    };
    const std::vector<Case> cases = {
        {"all given", d1.get(), d2.get(), d3.get(), lo.get(), up.get(), ep.get()},
        {"none given", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"upper and d2 only", nullptr, d2.get(), nullptr, nullptr, up.get(), nullptr},
    };
    // A null vector must appear as a null slot in the block, not as a pointer into some default
    // storage.
    auto data = [](ZelVector* v) -> void* { return v ? v->data : nullptr; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Eq eq = NewEq();
        Host h;
        h.f = [](const double*, double* F) { F[0] = 0; };
        Vector X = Vec({0}), F = Zeros(1);
        const ZelDoubleResult r = ZelComputeEquations(eq.get(), &h, HostFunction, c.d1, c.d2, c.d3, X.get(), F.get(),
                                                      c.lower, c.upper, c.eps);
        ASSERT_EQ(r.status, 0);
        // The user pointer passed to the driver is the Host itself, so the last slot must equal
        // &h.
        const void* want[7] = {data(c.d1), data(c.d2), data(c.d3), data(c.eps), data(c.lower), data(c.upper), &h};
        for (int k = 0; k < 7; ++k) EXPECT_EQ(h.block[k], want[k]) << k;
        EXPECT_EQ(h.count_arg, 7);
        EXPECT_EQ(static_cast<const void*>(h.upper_arg), h.block[5]);
        EXPECT_EQ(h.user_arg, &h);
    }
}

// pair at (0.7, -0.4): J = [[1, 0], [0, 2], [x1, x0]].
const std::vector<double> kPairPoint = {0.7, -0.4};
// Stored column by column to match fjac, which is m = 3 rows by n = 2 columns.
const std::vector<double> kPairJacobian = {1, 0, -0.4, 0, 2, 0.7};  // column-major

// flags is read as bits: 1 creates a handle, 2 runs the evaluation loop and 4 deletes the handle,
// as the case names show. The driver returns the handle it worked with as its value and the host's
// code as its status.
TEST(AcceptNonlEq, JacobianDriver) {
    const Fn& pair = Functions().at("pair");
    struct Case {
        std::string name;
        int32_t flags;
        bool own_handle;  // pass a handle made by ZelJacobianInit
        // A value of k lets the first k host calls succeed and makes call k + 1 return code 9.
        // That failing call is still counted, so the eq counter matches h.calls.
        int fail_after;   // host fails after this many calls (-1 never)
        int32_t status;
        bool jacobian;  // fjac holds the Jacobian afterwards
    };
    const std::vector<Case> cases = {
        {"flags 0 calls nothing", 0, true, -1, 0, false},
        {"create, loop, delete", 7, false, -1, 0, true},
        {"create and loop", 3, false, -1, 0, true},
        {"loop on the host's handle", 2, true, -1, 0, true},
        {"loop and delete the host's handle", 6, true, -1, 0, true},
        {"host fails at the first request", 2, true, 0, 9, false},
        {"host fails midway, all flags", 7, false, 2, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Eq eq = NewEq();
        Host h;
        h.f = pair.f;
        h.fail_after = c.fail_after;
        h.code = c.fail_after >= 0 ? 9 : 0;
        // eps[6] = 1e-6 is the finite-difference precision. The first six entries are zero because
        // the Jacobian driver reads only the precision.
        Vector X = Vec(kPairPoint), f1 = Zeros(3), f2 = Zeros(3), eps = Vec({0, 0, 0, 0, 0, 0, 1e-6});
        Matrix fjac = Mat(3, 2);
        void* handle = nullptr;
        if (c.own_handle) {
            // The handle is made outside the driver with its own precision, so the loop-only cases
            // exercise a handle the driver did not create.
            const ZelRciResult init = ZelJacobianInit(nullptr, X.get(), fjac.get(), 1e-6);
            ASSERT_EQ(init.status, 0);
            handle = reinterpret_cast<void*>(init.value);
            ASSERT_NE(handle, nullptr);
        }
        const ZelRciResult r =
            ZelComputeJacobian(eq.get(), c.flags, handle, &h, HostFunction, nullptr, nullptr, nullptr, X.get(),
                               fjac.get(), f1.get(), f2.get(), nullptr, nullptr, eps.get());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(ZelGetNonlCount(eq.get()), h.calls);
        if (c.own_handle) {
            // With a handle passed in, the driver hands back that same pointer, packed into the
            // 64-bit value.
            EXPECT_EQ(r.value, reinterpret_cast<int64_t>(handle));
        }
        if (!c.own_handle) {
            EXPECT_NE(r.value, 0);
        }
        if (c.flags == 0) {
            EXPECT_EQ(h.calls, 0);
        }
        if (c.jacobian) {
            const std::vector<double> J = Values(fjac.get(), 6);
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(J[k], kPairJacobian[k], 1e-8) << k;
            // The driver perturbs X to take differences, so the point must be restored bit for bit
            // once the Jacobian is done.
            EXPECT_EQ(Values(X.get(), 2), kPairPoint);
        }
        // A handle the call did not delete is the host's to delete.
        if (!(c.flags & 4) && r.value != 0) {
            // Cases with flag 4 already freed their handle, and deleting it again here would free
            // it twice.
            EXPECT_EQ(ZelJacobianDelete(nullptr, reinterpret_cast<void*>(r.value)), 0);
        }
    }
}

// The host runs the Jacobian loop itself.
TEST(AcceptNonlEq, JacobianSteps) {
    // The host drives the loop itself. Request 1 asks for F at the current X in f1, request 2 for
    // F in f2, and request 0 means fjac is complete. The kit moves X between requests.
    const Fn& pair = Functions().at("pair");
    Vector X = Vec(kPairPoint), f1 = Zeros(3), f2 = Zeros(3);
    Matrix fjac = Mat(3, 2);
    const ZelRciResult init = ZelJacobianInit(nullptr, X.get(), fjac.get(), 1e-7);
    ASSERT_EQ(init.status, 0);
    void* handle = reinterpret_cast<void*>(init.value);
    int32_t request = 0;
    int steps = 0;
    do {
        const ZelRciResult s = ZelJacobianSolve(nullptr, handle, f1.get(), f2.get(), request);
        ASSERT_EQ(s.status, 0);
        request = static_cast<int32_t>(s.value);
        if (request == 1) pair.f(D(X.get()), D(f1.get()));
        if (request == 2) pair.f(D(X.get()), D(f2.get()));
    } while (request != 0 && ++steps < 100);
    EXPECT_EQ(request, 0);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(D(fjac.get())[k], kPairJacobian[k], 1e-7) << k;
    EXPECT_EQ(Values(X.get(), 2), kPairPoint);
    EXPECT_EQ(ZelJacobianDelete(nullptr, handle), 0);
    // A bad precision is the kit's complaint, passed on; nothing evaluated.
    Eq eq = NewEq();
    Host h;
    h.f = pair.f;
    // With every entry zero, including the precision eps[6], the driver's create step is refused
    // before any evaluation.
    Vector zero = Vec({0, 0, 0, 0, 0, 0, 0});
    const ZelRciResult bad = ZelComputeJacobian(eq.get(), 7, nullptr, &h, HostFunction, nullptr, nullptr, nullptr,
                                                X.get(), fjac.get(), f1.get(), f2.get(), nullptr, nullptr, zero.get());
    EXPECT_NE(bad.status, 0);
    EXPECT_EQ(h.calls, 0);
}

// The check of fjac, F and eps: the highest entry found wrong, plus one,
// and the handle comes back on every path.
TEST(AcceptNonlEq, OptimizeInitChecks) {
    // status is the highest-numbered argument found wrong, plus one: fjac gives 2, F gives 3 and
    // eps gives 4. When both fjac and eps are wrong, the result is 4, not 2.
    struct Case {
        std::string name;
        double fjac0, F0, eps0;
        int32_t status;
    };
    const std::vector<Case> cases = {
        {"all sound", 1, 0, 1e-10, 0},
        {"Jacobian NaN", kNaN, 0, 1e-10, 2},
        {"F NaN", 1, kNaN, 1e-10, 3},
        {"eps not positive", 1, 0, 0, 4},
        {"Jacobian and eps wrong", kNaN, 0, -1, 4},
        {"Jacobian and F wrong", kNaN, kNaN, 1e-10, 3},
    };
    // Every check is run both without and with the box, because bounded selects a separate path
    // through the kit.
    for (int bounded = 0; bounded < 2; ++bounded) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (bounded ? " bounded" : ""));
            Vector X = Vec({0.5, 0.5}), F = Zeros(3), lo = Vec({-1, -1}), up = Vec({1, 1});
            Vector eps = Vec({1e-10, 1e-10, 1e-10, 1e-10, 1e-10, 0.1, 1e-7});
            Matrix fjac = Mat(3, 2);
            D(fjac.get())[0] = c.fjac0;
            D(F.get())[0] = c.F0;
            D(eps.get())[0] = c.eps0;
            const ZelRciResult r = ZelOptimizeInit(nullptr, fjac.get(), F.get(), X.get(), lo.get(), up.get(), eps.get(),
                                                   100, 100, 100, bounded);
            EXPECT_EQ(r.status, c.status);
            // Even a refused init returns a handle, and it must still be released with
            // ZelOptimizeFinish.
            ASSERT_NE(r.value, 0);
            EXPECT_EQ(ZelOptimizeFinish(nullptr, reinterpret_cast<void*>(r.value), bounded), 0);
        }
    }
}

// A linear least-squares problem driven step by step by the host, the
// Jacobian requests answered by the driver with flags 7.
TEST(AcceptNonlEq, TrustRegionStepsByTheHost) {
    // want holds the minimiser in its first three entries and the final norm in the fourth. The
    // same values are expected bounded and unbounded, so the box of ±10 is not expected to bind.
    const std::vector<double>& A = Ref("tr_linear_A");
    const std::vector<double>& b = Ref("tr_linear_b");
    const std::vector<double>& want = Ref("tr_linear");
    ASSERT_EQ(A.size(), 15u);
    const Residuals f = [&](const double* x, double* F) {
        for (int i = 0; i < 5; ++i) F[i] = A[i] * x[0] + A[5 + i] * x[1] + A[10 + i] * x[2] - b[i];
    };
    for (int bounded = 0; bounded < 2; ++bounded) {
        SCOPED_TRACE(bounded);
        Eq eq = NewEq();
        Host h;
        h.f = f;
        Vector X = Zeros(3), F = Zeros(5), f1 = Zeros(5), f2 = Zeros(5), info = Zeros(4);
        Vector lo = Vec({-10, -10, -10}), up = Vec({10, 10, 10}), eps = Vec(kTrustEps);
        Matrix fjac = Mat(5, 3);
        const ZelRciResult init = ZelOptimizeInit(eq.get(), fjac.get(), F.get(), X.get(), lo.get(), up.get(), eps.get(),
                                                  1000, 100, 100, bounded);
        ASSERT_EQ(init.status, 0);
        void* handle = reinterpret_cast<void*>(init.value);
        int32_t request = 0;
        // ZelOptimizeSolve answers 1 (evaluate F), 2 (evaluate the Jacobian), or a value from -1
        // to -6 that ends the run; the stop criterion is minus that value.
        for (int k = 0; k < 10000 && !(request < 0 && request >= -6); ++k) {
            const ZelRciResult s = ZelOptimizeSolve(nullptr, handle, fjac.get(), F.get(), request, bounded);
            ASSERT_EQ(s.status, 0);
            request = static_cast<int32_t>(s.value);
            int32_t status = 0;
            if (request == 1) {
                status = ZelComputeEquations(eq.get(), &h, HostFunction, nullptr, nullptr, nullptr, X.get(), F.get(),
                                             nullptr, nullptr, eps.get())
                             .status;
            }
            if (request == 2) {
                // Flags 7 creates, runs and deletes a Jacobian handle inside this single call, so
                // nothing outlives it.
                status = ZelComputeJacobian(eq.get(), 7, nullptr, &h, HostFunction, nullptr, nullptr, nullptr, X.get(),
                                            fjac.get(), f1.get(), f2.get(), nullptr, nullptr, eps.get())
                             .status;
            }
            ASSERT_EQ(status, 0) << request;
        }
        ASSERT_TRUE(request < 0 && request >= -6) << request;
        EXPECT_EQ(ZelOptimizeGet(nullptr, handle, info.get(), bounded), 0);
        const std::vector<double> got = Values(info.get(), 4);
        EXPECT_EQ(got[0], -request);
        EXPECT_GE(got[1], 1);
        // X starts at zero, so the first norm is the norm of b. Its squared entries sum to 1 + 4 +
        // 0.25 + 9 + 2.25 = 16.5.
        EXPECT_NEAR(got[2], std::sqrt(1 + 4 + 0.25 + 9 + 2.25), 1e-12);
        EXPECT_NEAR(got[3], want[3], 1e-9);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(D(X.get())[j], want[j], 1e-7) << j;
        EXPECT_EQ(ZelOptimizeFinish(nullptr, handle, bounded), 0);
        // Residual and Jacobian evaluations both advance the same counter, one per host call.
        EXPECT_EQ(ZelGetNonlCount(eq.get()), h.calls);
    }
}

// The kit's complaints pass through: calls on no handle, a bad precision,
// fewer residuals than variables.
TEST(AcceptNonlEq, KitRefusalsPassThrough) {
    // info starts at 5 in every entry so the check below shows that a refused get still writes
    // zeros.
    Vector X = Vec({1, 2, 3}), F = Zeros(2), f1 = Zeros(2), f2 = Zeros(2), info = Vec({5, 5, 5, 5});
    Vector eps = Vec({1e-10, 1e-10, 1e-10, 1e-10, 1e-10, 0.1, 1e-7});
    Matrix fjac = Mat(2, 3);
    for (int bounded = 0; bounded < 2; ++bounded) {
        SCOPED_TRACE(bounded);
        // With no handle, the solve must return a non-zero status and 0 as its request. A host
        // loop that acts on the request then neither evaluates nor stops.
        const ZelRciResult s = ZelOptimizeSolve(nullptr, nullptr, fjac.get(), F.get(), 1, bounded);
        EXPECT_NE(s.status, 0);
        EXPECT_EQ(s.value, 0);  // 0 in place of a request
        EXPECT_NE(ZelOptimizeGet(nullptr, nullptr, info.get(), bounded), 0);
        EXPECT_EQ(Values(info.get(), 4), (std::vector<double>{0, 0, 0, 0}));
        EXPECT_NE(ZelOptimizeFinish(nullptr, nullptr, bounded), 0);
    }
    // Two residuals against three variables is refused outright, before any handle is made.
    EXPECT_NE(ZelOptimizeInit(nullptr, fjac.get(), F.get(), X.get(), nullptr, nullptr, eps.get(), 10, 10, 10, 0).status,
              0);
    EXPECT_NE(ZelJacobianInit(nullptr, X.get(), fjac.get(), 0.0).status, 0);
    EXPECT_NE(ZelJacobianSolve(nullptr, nullptr, f1.get(), f2.get(), 0).status, 0);
    EXPECT_NE(ZelJacobianDelete(nullptr, nullptr), 0);
}

// Only this success code from the kit itself is turned into status 0. The same number returned by
// the host is passed through as a failure.
constexpr int32_t kKitSuccess = 1501;

// The host's non-zero code is the status of every call that evaluates, even
// when it equals the kit's success code: only the kit's own 1501 reads as 0.
TEST(AuditNonlinear, HostCodeOfTheKitsSuccessIsAFailure) {
    const Residuals rosen = [](const double* x, double* F) {
        F[0] = 10 * (x[1] - x[0] * x[0]);
        F[1] = 1 - x[0];
    };
    // fail_after counts the host calls that succeed before the host answers 1501. Each case places
    // that answer at a different point: the first residuals, inside a Jacobian, or inside a search
    // sweep.
    struct Case {
        std::string name;
        int fail_after;  // successful host calls before it answers 1501
        std::function<int32_t(Host&)> run;
    };
    const std::vector<double> eps = {1e-12, 1e-12, 1e-12, 1e-14, 1e-14, 0.1, 1e-7, 0, 2.0, 0.5};
    auto minimize = [&](Host& h, int32_t mode, double* norm) {
        Vector X = Vec({-1.2, 1}), F = Zeros(2), f1 = Zeros(2), f2 = Zeros(2), e = Vec(eps), info = Zeros(4);
        Matrix fjac = Mat(2, 2);
        // The eq from NewEq() lives until the end of this full expression, so it outlives the call
        // that uses it.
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
        // A failed trust-region run reports norm 0, never the last norm it computed.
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

// The coordinate search against its independent re-statement.
TEST(AcceptMinimize, CoordinateSearchCases) {
    struct Case {
        std::string name, problem;
        std::vector<double> start;
        int32_t iter1;
        std::vector<double> lower, upper;  // empty: absent
        int fail_at = 0;                   // the host fails at this call
        int stop_after = 0;                // the host raises eps[1] at this call
    };
    // fail_at and stop_after count host calls from 1. fail_at = 40 becomes fail_after = 39, so
    // call 40 is the one that fails.
    const std::vector<Case> cases = {
        {"away", "line", {10.0}, 100, {}, {}},
        {"toward", "line", {1.0}, 100, {}, {}},
        {"pair", "pair", {0.2, -0.1}, 100, {}, {}},
        {"rosen_limit", "rosen", {-1.2, 1.0}, 10, {}, {}},
        {"pair_upper", "pair", {1.0, -0.1}, 100, {}, {1.0, 1.0}},
        {"pair_lower", "pair", {0.2, -0.1}, 100, {0.1, -0.3}, {}},
        {"touch", "line", {1.0}, 100, {}, {1.001}},
        {"idle", "idle", {1.0, 0.0}, 100, {}, {}},
        {"fail", "pair", {0.2, -0.1}, 100, {}, {}, 40},
        {"host_stop", "pair", {0.2, -0.1}, 100, {}, {}, 0, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fn& fn = Functions().at(c.problem);
        Drive d(fn.f, fn.m, c.start, kSearchEps);
        d.iter1 = d.iter2 = c.iter1;
        // The search needs no Jacobian, so nulling fjac and the scratch vectors checks that it
        // never touches them.
        d.f1.reset();
        d.f2.reset();
        d.fjac.reset();
        if (!c.lower.empty()) d.lower = Vec(c.lower);
        if (!c.upper.empty()) d.upper = Vec(c.upper);
        if (c.fail_at) {
            d.host.fail_after = c.fail_at - 1;
            d.host.code = 9;
        }
        if (c.stop_after)
            d.host.hook = [&d, k = c.stop_after](void** block) {
                if (d.host.calls == k) static_cast<double*>(block[3])[1] = 1e300;
            };
        const ZelDoubleResult r = d.Run();
        // norm, status, info[4], count, X, F
        const std::vector<double>& want = Ref("cs_" + c.name);
        const size_t n = c.start.size();
        ASSERT_EQ(want.size(), 7 + n + static_cast<size_t>(fn.m));
        EXPECT_DOUBLE_EQ(r.value, want[0]);
        EXPECT_EQ(r.status, want[1]);
        const std::vector<double> info = d.Info();
        EXPECT_EQ(info[0], want[2]);
        EXPECT_EQ(info[1], want[3]);
        EXPECT_DOUBLE_EQ(info[2], want[4]);
        EXPECT_DOUBLE_EQ(info[3], want[5]);
        EXPECT_EQ(ZelGetNonlCount(d.eq.get()), want[6]);
        for (size_t j = 0; j < n; ++j) EXPECT_DOUBLE_EQ(D(d.X.get())[j], want[7 + j]) << j;
        for (int i = 0; i < fn.m; ++i) EXPECT_DOUBLE_EQ(D(d.F.get())[i], want[7 + n + i]) << i;
        // The block shows eps and the bounds the host gave.
        EXPECT_EQ(d.host.block[3], d.eps->data);
        EXPECT_EQ(d.host.block[4], d.lower ? d.lower->data : nullptr);
        EXPECT_EQ(d.host.block[5], d.upper ? d.upper->data : nullptr);
        EXPECT_EQ(d.host.block[6], &d.host);
    }
}

// The edges of the search worked by hand on F(x) = x - 3 from x = 10.
TEST(AcceptMinimize, CoordinateSearchEdges) {
    struct Case {
        std::string name;
        std::vector<double> start;
        int32_t iter1;
        double eps1;
        int fail_after;  // -1 never
        double norm;
        int32_t status;
        std::vector<double> info;
        int32_t count;
    };
    // From x = 10 the norm is 7. With iter1 = 0 the run stops on criterion 1 after the single
    // evaluation. When eps[1] = 8 exceeds 7, it stops on criterion 3 with zero iterations. A
    // failure at the start gives norm 0 and zeros in info.
    const std::vector<Case> cases = {
        {"no sweep allowed", {10}, 0, 1e-9, -1, 7, 0, {1, 1, 7, 7}, 1},
        {"start below the threshold", {10}, 100, 8, -1, 7, 0, {3, 0, 7, 7}, 1},
        {"no variables", {}, 100, 1e-9, -1, 7, 0, {5, 1, 7, 7}, 1},
        {"host fails at the start", {10}, 100, 1e-9, 0, 0, 9, {0, 0, 0, 0}, 1},
        {"host fails at the first trial", {10}, 100, 1e-9, 1, 7, 9, {0, 1, 7, 7}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // n = 0 evaluates a constant residual of 7.
        const Residuals f =
            c.start.empty() ? Residuals([](const double*, double* F) { F[0] = 7; }) : Functions().at("line").f;
        // The zero-variable case still needs a start vector to build the Drive, so X is replaced
        // by an empty vector right after.
        Drive d(f, 1, c.start.empty() ? std::vector<double>{0} : c.start, kSearchEps);
        if (c.start.empty()) d.X = Empty();
        d.iter1 = c.iter1;
        D(d.eps.get())[1] = c.eps1;
        d.host.fail_after = c.fail_after;
        d.host.code = c.fail_after >= 0 ? 9 : 0;
        const ZelDoubleResult r = d.Run();
        EXPECT_EQ(r.value, c.norm);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(d.Info(), c.info);
        EXPECT_EQ(ZelGetNonlCount(d.eq.get()), c.count);
        if (c.fail_after >= 0) {  // X keeps the trial the host refused
            // The first trial from x = 10 is 10.01. A host that fails at once leaves X at the
            // start.
            EXPECT_EQ(D(d.X.get())[0], c.fail_after ? 10.01 : 10.0);
        }
    }
    // A NaN start: its step stays NaN, no trial is taken, X keeps the NaN.
    Drive nan(Functions().at("line").f, 1, {kNaN}, kSearchEps);
    const ZelDoubleResult rn = nan.Run();
    EXPECT_TRUE(std::isnan(rn.value));
    EXPECT_EQ(rn.status, 0);
    EXPECT_EQ(nan.Info()[0], 5);
    EXPECT_EQ(nan.Info()[1], 1);
    EXPECT_EQ(ZelGetNonlCount(nan.eq.get()), 2);
    EXPECT_TRUE(std::isnan(D(nan.X.get())[0]));
    // An infinite growth factor makes the step infinite after the first
    // success; the shrink factor no longer changes it, so the coordinate
    // ends after that trial instead of retrying it for ever.
    Drive grow(Functions().at("line").f, 1, {0.0}, kSearchEps);
    D(grow.eps.get())[8] = kInf;
    const ZelDoubleResult rg = grow.Run();
    EXPECT_EQ(rg.status, 0);
    // The only successful trial from 0 is x = 1e-10, so the norm is 3 - 1e-10. The count of 3
    // covers the start, that trial and the infinite one.
    EXPECT_EQ(rg.value, 3.0 - 1e-10);
    EXPECT_EQ(grow.Info(), (std::vector<double>{5, 2, 3, 3.0 - 1e-10}));
    EXPECT_EQ(ZelGetNonlCount(grow.eq.get()), 3);
    EXPECT_EQ(D(grow.X.get())[0], 1e-10);
    // A trial whose sum equals the best is not taken: a constant residual.
    Drive flat([](const double*, double* F) { F[0] = 2; }, 1, {5}, kSearchEps);
    const ZelDoubleResult r = flat.Run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(D(flat.X.get())[0], 5);
    EXPECT_EQ(flat.Info(), (std::vector<double>{5, 1, 2, 2}));
}

// The trust region through the driver, against numpy and scipy.
TEST(AcceptMinimize, TrustRegionMode) {
    const std::vector<double>& t = Ref("tr_exp_t");
    const std::vector<double>& y = Ref("tr_exp_y");
    ASSERT_EQ(t.size(), 8u);
    const Residuals expfit = [&](const double* p, double* F) {
        for (size_t i = 0; i < 8; ++i) F[i] = p[0] * std::exp(p[1] * t[i]) - y[i];
    };
    struct Case {
        std::string name;
        std::vector<double> lower, upper;
        int32_t mode;
    };
    // Mode 0, mode 1 and mode -5 inside a box of ±100 are all compared with the free reference, so
    // neither the mode nor the wide box may change the minimiser. The last case uses a bound of
    // its own.
    const std::vector<Case> cases = {
        {"tr_exp_free", {}, {}, 0},
        {"tr_exp_free", {}, {}, 1},
        {"tr_exp_free", {-100, -100}, {100, 100}, -5},
        {"tr_exp_bound", {0, -1}, {10, 10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " mode " + std::to_string(c.mode));
        Drive d(expfit, 8, {1.0, 0.0}, kTrustEps);
        d.mode = c.mode;
        d.iter1 = 1000;
        if (!c.lower.empty()) d.lower = Vec(c.lower), d.upper = Vec(c.upper);
        const ZelDoubleResult r = d.Run();
        ASSERT_EQ(r.status, 0);
        const std::vector<double>& want = Ref(c.name);
        const std::vector<double> info = d.Info();
        // The returned norm and info[3] must be the same double, not merely close.
        EXPECT_EQ(r.value, info[3]);
        EXPECT_NEAR(r.value, want[2], 1e-9);
        // The norm is that of the returned point.
        std::vector<double> f(8);
        expfit(D(d.X.get()), f.data());
        double sum = 0;
        for (double v : f) sum += v * v;
        EXPECT_NEAR(r.value, std::sqrt(sum), 1e-15);
        EXPECT_NEAR(D(d.X.get())[0], want[0], 1e-6);
        EXPECT_NEAR(D(d.X.get())[1], want[1], 1e-6);
        EXPECT_GE(info[0], 1);
        EXPECT_LE(info[0], 6);
        EXPECT_GE(info[1], 1);
        // At (1, 0) the model is 1 for every t, so each residual is 1 - y.
        double start = 0;  // the sum of squares at (1, 0)
        for (double v : y) start += (1 - v) * (1 - v);
        EXPECT_NEAR(info[2], std::sqrt(start), 1e-12);
        EXPECT_EQ(ZelGetNonlCount(d.eq.get()), d.host.calls);
        // For the bounded case, b2 must not fall below its lower limit of -1. A free case compares
        // against minus infinity, so the check always passes.
        EXPECT_GE(D(d.X.get())[1], c.lower.empty() ? -kInf : c.lower[1]);
    }
}

TEST(AcceptMinimize, TrustRegionFailures) {
    const Fn& rosen = Functions().at("rosen");
    struct Case {
        std::string name;
        int fail_after;  // host fails after this many calls (-1 never)
        double jac0;     // fjac[0] on entry
        int32_t status;
    };
    // Failures come from the host at three depths, or from the entry check. A NaN in fjac on entry
    // gives status 2, the same code OptimizeInitChecks expects for a bad Jacobian.
    const std::vector<Case> cases = {
        {"host fails at once", 0, 0, 9},
        {"host fails in the first Jacobian", 2, 0, 9},
        {"host fails later", 20, 0, 9},
        {"the check finds a NaN Jacobian", -1, kNaN, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drive d(rosen.f, 2, {-1.2, 1.0}, kTrustEps);
        d.mode = 0;
        d.host.fail_after = c.fail_after;
        d.host.code = c.fail_after >= 0 ? 9 : 0;
        D(d.fjac.get())[0] = c.jac0;
        const ZelDoubleResult r = d.Run();
        EXPECT_EQ(r.status, c.status);
        // Whatever the cause, a failed trust-region run gives norm 0 and zeros in all four info
        // entries.
        EXPECT_EQ(r.value, 0.0);
        EXPECT_EQ(d.Info(), (std::vector<double>{0, 0, 0, 0}));
        EXPECT_EQ(ZelGetNonlCount(d.eq.get()), d.host.calls);
    }
}

}  // namespace
}  // namespace nonlin_test
