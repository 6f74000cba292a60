// ZelMinimizeNorm2 through the export: the coordinate search's worked cases
// and its refusals, and the trust region on the classic problems, bounded
// and unbounded, with the faults of the driver mended.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

#include "kit/service.hpp"
#include "linalg/nonlinear_support.hpp"

namespace nonlin_test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Everything one call of the driver takes; Run() makes the call.
struct Call {
    // Each Call owns a fresh equation object, so Count() reads only the evaluations of this one
    // call.
    Eq eq = NewEq();
    // The host records its calls, the points and block it was handed, and fails with `code` when
    // told to; `fail_after` lets that many calls succeed first, and `hook` runs inside each call.
    Host host;
    // Vectors left null stand for arguments not given. `info` starts as four zeros, so a refusal
    // that writes nothing leaves it at {0, 0, 0, 0}.
    Vector X, F, f1, f2, eps, info = Zeros(4), lower, upper;
    Matrix fjac;
    // Mode 2 selects the coordinate search and mode 0 the trust region, as Shift and Trust set
    // them; `iter1` is the iteration limit that the iter1 = 0 cases exercise.
    int32_t iter1 = 100, iter2 = 10, mode = 2;
    // `rs` multiplies the start norm to give the first trust radius, as
    // FirstRadiusIsRsTimesTheStartNorm checks.
    double rs = 0;

    // F(x) = x - 3 with the worked tolerances of the coordinate search.
    static Call Shift(double start) {
        Call c;
        c.host.f = [](const double* x, double* F) { F[0] = x[0] - 3; };
        c.X = Vec({start});
        c.F = Zeros(1);
        // Ten entries, the length the search requires. A norm below eps[1] stops at once: a start
        // of 3 gives F = 0 and reason 3. eps[8] = 2 doubles a step and eps[9] = 0.5 scales it on a
        // retry.
        c.eps = Vec({0, 1e-9, 0, 1e-12, 1e-6, 0, 0, 0, 2.0, 0.5});
        return c;
    }
    // A problem for the trust region with tolerances that let it converge.
    static Call Trust(const Problem& p) {
        Call c;
        c.host.f = p.f;
        c.X = Vec(p.start);
        // f1, f2 and fjac are the Jacobian work arrays. They must be m long and m x n, or the
        // driver refuses with ZEL_E_SIZE.
        c.F = Zeros(p.m);
        c.f1 = Zeros(p.m);
        c.f2 = Zeros(p.m);
        c.fjac = Mat(p.m, p.n);
        // Seven entries. eps[6] = 1e-6 is the relative step of the central differences; a value of
        // 0 there is refused with 1502.
        c.eps = Vec({1e-12, 1e-10, 1e-12, 1e-14, 1e-16, 0.1, 1e-6});
        c.mode = 0;
        c.iter1 = 1000;
        return c;
    }
    ZelDoubleResult Run() {
        // Null goes in for the three optional host arrays and for every vector not set, so a test
        // spoils an argument simply by resetting it.
        return ZelMinimizeNorm2(eq.get(), &host, HostFunction, nullptr, nullptr, nullptr, X.get(), F.get(), f1.get(),
                                f2.get(), fjac.get(), eps.get(), iter1, iter2, rs, info.get(), lower.get(), upper.get(),
                                mode);
    }
    // Copies the four result entries out so that whole results compare with one EXPECT_EQ.
    std::vector<double> Info() const { return Values(info.get(), 4); }
    int32_t Count() const { return ZelGetNonlCount(eq.get()); }
};

Problem ByName(const std::string& name) {
    for (const Problem& p : Classics())
        if (p.name == name) return p;
    // An unknown name yields a default-constructed Problem.
    return {};
}

TEST(CoordinateSearch, WorkedCasesOfTheShiftedLine) {
    struct Case {
        std::string name;
        double start;
        int32_t iter1;
        std::vector<double> upper;  // empty: none
        std::vector<double> info;   // empty: not compared
        int32_t count;
        double x;
        double norm;
    };
    // Each row gives the start, the iteration limit and an optional upper bound, then the expected
    // info, evaluation count, final x and returned norm. In every row x ends at its start because
    // each trial is rejected. The norm is |x - 3|, e.g. 7 from a start of 10, and here it is also
    // info[2] and info[3].
    const std::vector<Case> cases = {
        {"start 10: every trial points away from the root", 10, 100, {}, {5, 1, 7, 7}, 12, 10, 7},
        {"iter1 = 0: the first sweep exceeds the limit", 10, 0, {}, {1, 1, 7, 7}, 1, 10, 7},
        {"a start below eps[1]", 3, 100, {}, {3, 0, 0, 0}, 1, 3, 0},
        {"upper bound at the start: trials rejected unevaluated", 1, 100, {1.0}, {5, 1, 2, 2}, 1, 1, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Call c = Call::Shift(k.start);
        c.iter1 = k.iter1;
        if (!k.upper.empty()) c.upper = Vec(k.upper);
        const ZelDoubleResult r = c.Run();
        EXPECT_EQ(r.status, 0);
        // This is exact equality: a one-entry norm is |x - 3|, and at these points it carries no
        // rounding.
        EXPECT_EQ(r.value, k.norm);
        EXPECT_EQ(c.Info(), k.info);
        EXPECT_EQ(c.Count(), k.count);
        EXPECT_EQ(D(c.X.get())[0], k.x);
    }
    {
        // The start of 10 takes twelve evaluations, the start and eleven trials. F keeps the last
        // rejected trial, 10.000009765625 - 3, while X is put back at 10, so F and X disagree
        // here.
        SCOPED_TRACE("start 10: F keeps the last rejected trial");
        Call c = Call::Shift(10);
        c.Run();
        EXPECT_EQ(D(c.F.get())[0], 7.000009765625);
    }
    {
        SCOPED_TRACE("start 1: doubling steps pass the root");
        // Accepted steps keep doubling (eps[8] = 2) until one passes 3. The search ends near 3.047
        // after 12 sweeps and 33 evaluations, and the returned norm is the one stored in info[3].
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
    {
        SCOPED_TRACE("n = 0: reason 5 after the start evaluation, no step array needed");
        Call c = Call::Shift(0);
        c.X = Empty();
        c.host.f = [](const double*, double* F) { F[0] = 2; };
        // With no coordinates nothing is allocated, so the armed allocation failure never fires
        // and the status stays 0. The constant F = 2 makes both norms 2.
        kit::FailNextAllocations(1);
        const ZelDoubleResult r = c.Run();
        // This disarms the failure so an unconsumed one cannot reach later allocations.
        kit::FailNextAllocations(0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(c.Info(), (std::vector<double>{5, 1, 2, 2}));
        EXPECT_EQ(c.Count(), 1);
    }
}

// Arguments refused before any evaluation: the counter and the host's
// function untouched.
TEST(CoordinateSearch, RefusesBeforeAnyEvaluation) {
    struct Case {
        std::string name;
        std::function<void(Call&)> spoil;
        int32_t status;
    };
    // eps[9] must lie strictly between 0 and 1, so 1, 0 and NaN are each refused. eps shorter than
    // 10, info shorter than 4 or a bound shorter than n gives ZEL_E_SIZE, and an integer or
    // complex vector gives ZEL_E_TYPE.
    const std::vector<Case> cases = {
        {"eps[4] < 0",
         [](Call& c) {
             D(c.eps.get())[4] = -1e-6;
         },
         ZEL_E_INVALID},
        {"eps[9] = 1",
         [](Call& c) {
             D(c.eps.get())[9] = 1;
         },
         ZEL_E_INVALID},
        {"eps[9] = 0",
         [](Call& c) {
             D(c.eps.get())[9] = 0;
         },
         ZEL_E_INVALID},
        {"eps[9] NaN",
         [](Call& c) {
             D(c.eps.get())[9] = kNaN;
         },
         ZEL_E_INVALID},
        {"eps shorter than 10", [](Call& c) { c.eps = Zeros(9); }, ZEL_E_SIZE},
        {"info shorter than 4", [](Call& c) { c.info = Zeros(3); }, ZEL_E_SIZE},
        {"upper shorter than n", [](Call& c) { c.upper = Empty(); }, ZEL_E_SIZE},
        {"lower not double", [](Call& c) { c.lower.reset(ZelVectorAlloc(1, ZEL_VECTOR | ZEL_DENSE | ZEL_INT)); },
         ZEL_E_TYPE},
        {"X complex", [](Call& c) { c.X.reset(ZelVectorAlloc(1, ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX)); }, ZEL_E_TYPE},
        {"X missing", [](Call& c) { c.X.reset(); }, ZEL_E_MISSING},
        {"F missing", [](Call& c) { c.F.reset(); }, ZEL_E_MISSING},
        {"eps missing", [](Call& c) { c.eps.reset(); }, ZEL_E_MISSING},
        {"info missing", [](Call& c) { c.info.reset(); }, ZEL_E_MISSING},
        {"X count beyond its capacity", [](Call& c) { c.X->count = 5; }, ZEL_E_SIZE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each refusal returns value 0 and leaves both the counter and the host's call count at 0.
        Call c = Call::Shift(10);
        k.spoil(c);
        const ZelDoubleResult r = c.Run();
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.value, 0.0);
        EXPECT_EQ(c.Count(), 0);
        EXPECT_EQ(c.host.calls, 0);
    }
    Call c = Call::Shift(10);
    // A null equation object counts as missing.
    EXPECT_EQ(ZelMinimizeNorm2(nullptr, &c.host, HostFunction, nullptr, nullptr, nullptr, c.X.get(), c.F.get(), nullptr,
                               nullptr, nullptr, c.eps.get(), 100, 0, 0, c.info.get(), nullptr, nullptr, 2)
                  .status,
              ZEL_E_MISSING);
    // A vector reinterpreted as the equation object is foreign and gets ZEL_E_TYPE.
    EXPECT_EQ(ZelMinimizeNorm2(reinterpret_cast<ZelNonlEq*>(c.X.get()), &c.host, HostFunction, nullptr, nullptr,
                               nullptr, c.X.get(), c.F.get(), nullptr, nullptr, nullptr, c.eps.get(), 100, 0, 0,
                               c.info.get(), nullptr, nullptr, 2)
                  .status,
              ZEL_E_TYPE);
    // A null callback counts as missing. The three calls together still reach the host zero times.
    EXPECT_EQ(ZelMinimizeNorm2(c.eq.get(), &c.host, nullptr, nullptr, nullptr, nullptr, c.X.get(), c.F.get(), nullptr,
                               nullptr, nullptr, c.eps.get(), 100, 0, 0, c.info.get(), nullptr, nullptr, 2)
                  .status,
              ZEL_E_MISSING);
    EXPECT_EQ(c.host.calls, 0);
}

TEST(CoordinateSearch, FailuresAndLimits) {
    {
        SCOPED_TRACE("the host's function fails at the start point");
        // A failure at the start returns the host's code as the status and leaves info at zeros,
        // yet the one failed call is still counted.
        Call c = Call::Shift(10);
        c.host.code = 9;
        const ZelDoubleResult r = c.Run();
        EXPECT_EQ(r.status, 9);
        EXPECT_EQ(r.value, 0.0);
        EXPECT_EQ(c.Info(), (std::vector<double>{0, 0, 0, 0}));
        EXPECT_EQ(c.Count(), 1);
    }
    {
        SCOPED_TRACE("it fails during a sweep: the best norm so far, X at the failed trial");
        // Trace from a start of 1: the start (norm 2) and the trial 1.001 succeed. The doubled
        // step leads to 1.003, where the third call fails with 4. X stays at 1.003, while the
        // value and info[3] carry the best norm |1.001 - 3|.
        Call c = Call::Shift(1);
        c.host.code = 4;
        c.host.fail_after = 2;
        const ZelDoubleResult r = c.Run();
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(r.value, std::sqrt((1.001 - 3) * (1.001 - 3)));
        EXPECT_EQ(c.Info(), (std::vector<double>{0, 2, 2, r.value}));
        EXPECT_EQ(D(c.X.get())[0], 1.001 + 0.002);
        EXPECT_EQ(c.Count(), 3);
    }
    {
        SCOPED_TRACE("no step array: 1503 with nothing evaluated");
        // The step array is taken before the first evaluation. When that allocation is refused the
        // result is status 1503, nothing is counted and X is untouched.
        Call c = Call::Shift(10);
        kit::FailNextAllocations(1);
        const ZelDoubleResult r = c.Run();
        kit::FailNextAllocations(0);
        EXPECT_EQ(r.status, 1503);
        EXPECT_EQ(c.Count(), 0);
        EXPECT_EQ(D(c.X.get())[0], 10.0);
    }
    {
        SCOPED_TRACE("the host pushes eps[9] out of (0, 1) during a retry: the coordinate ends");
        Call c = Call::Shift(10);
        // block[3] is the eps array (see BlockAndRefusals). Writing eps[9] = 1 from inside the
        // host ends the coordinate after its first trial: two evaluations against twelve
        // undisturbed, with the same info.
        c.host.hook = [](void** block) { static_cast<double*>(block[3])[9] = 1.0; };
        const ZelDoubleResult r = c.Run();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(c.Info(), (std::vector<double>{5, 1, 7, 7}));
        EXPECT_EQ(c.Count(), 2);
    }
    {
        SCOPED_TRACE("the counter wraps in two's complement");
        Call c = Call::Shift(10);
        // Twelve evaluations from INT32_MAX: the first wraps to INT32_MIN and the eleven after it
        // give INT32_MIN + 11.
        ZelSetNonlCount(c.eq.get(), INT32_MAX);
        c.Run();
        EXPECT_EQ(c.Count(), INT32_MIN + 11);
    }
}

// The retries of a coordinate end even where eps[9] leaves the step as it
// is (it shrank to the smallest subnormal, or grew to an infinity); the
// same trial would otherwise repeat for ever.
TEST(CoordinateSearch, RetriesEndWhereTheStepStopsShrinking) {
    struct Case {
        std::string name;
        double start, eps4, eps8, eps9;
        std::vector<double> upper;  // empty: none
        Residuals f;
        std::vector<double> info;
        double x;
    };
    const Residuals shift = [](const double* x, double* F) { F[0] = x[0] - 3; };
    const Residuals flat = [](const double*, double* F) { F[0] = 1; };
    // In row one, each trial beyond the bound is rejected without evaluation, and 0.75 times the
    // smallest subnormal rounds back to itself. In row three, eps[8] = infinity makes the step
    // infinite, and halving infinity leaves it infinite. The flat function improves at no trial.
    const std::vector<Case> cases = {
        {"upper bound at the start, eps[4] = 0: no evaluation per retry", 1, 0, 2, 0.75, {1.0}, shift, {5, 1, 2, 2}, 1},
        {"a flat function at 0", 0, 0.5, 2, 0.75, {}, flat, {5, 1, 1, 1}, 0},
        {"a step grown to infinity", 1, 10, kInf, 0.5, {}, shift, {5, 2, 2, 1.999}, 1.001},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Call c = Call::Shift(k.start);
        c.host.f = k.f;
        // These three override Shift's eps[4], eps[8] and eps[9] for the row.
        D(c.eps.get())[4] = k.eps4;
        D(c.eps.get())[8] = k.eps8;
        D(c.eps.get())[9] = k.eps9;
        if (!k.upper.empty()) c.upper = Vec(k.upper);
        const ZelDoubleResult r = c.Run();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(c.Info(), k.info);
        EXPECT_EQ(D(c.X.get())[0], k.x);
    }
}

// Minima from the oracle: name -> point followed by the norm.
std::map<std::string, std::vector<double>> OracleMinima() {
    std::map<std::string, std::vector<double>> out;
    // Each line holds a name, then the minimizer's coordinates, then the norm last. A missing file
    // gives an empty map, and the size assertion below catches it.
    std::ifstream in(ZEL_TEST_DATA_DIR "/nonlinear_classics.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        double v = 0;
        while (fields >> v) out[name].push_back(v);
    }
    return out;
}

TEST(TrustRegion, ClassicProblemsFromTheirStarts) {
    const auto minima = OracleMinima();
    // Two classics have a nonzero minimum on file. Every other classic must reach a zero residual.
    ASSERT_EQ(minima.size(), 2u);
    for (const Problem& p : Classics()) {
        SCOPED_TRACE(p.name);
        Call c = Call::Trust(p);
        // Read before Run so that the difference below covers this call alone.
        const size_t before = static_cast<size_t>(kit::FreeBuffersCalls());
        const ZelDoubleResult r = c.Run();
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.value, c.Info()[3]);
        const auto it = minima.find(p.name);
        // Reason 3 is the same small-norm stop as the coordinate search's start-3 case.
        if (it == minima.end()) {  // a zero residual: stop on ||F|| < eps[1]
            EXPECT_EQ(c.Info()[0], 3);
            EXPECT_LT(r.value, 1e-10);
        } else {
            const std::vector<double>& want = it->second;
            // The norm is checked to a relative tolerance and each coordinate to an absolute 1e-6.
            EXPECT_NEAR(r.value, want.back(), 1e-10 * (1 + want.back()));
            for (int j = 0; j < p.n; ++j) EXPECT_NEAR(D(c.X.get())[j], want[static_cast<size_t>(j)], 1e-6);
        }
        // F belongs to the returned point.
        std::vector<double> f(static_cast<size_t>(p.m));
        // Re-evaluating at the returned X must reproduce the stored F bit for bit.
        p.f(D(c.X.get()), f.data());
        EXPECT_EQ(Values(c.F.get(), p.m), f);
        // Evaluations: the start, one per iteration's trial, 2n per Jacobian;
        // each Jacobian releases the kit's buffers once, the finish twice.
        const int jacobians = (c.Count() - 1 - static_cast<int>(c.Info()[1])) / (2 * p.n);
        EXPECT_EQ(c.Count(), 1 + static_cast<int>(c.Info()[1]) + 2 * p.n * jacobians);
        // Four Jacobians would then mean six releases of the kit's buffers.
        EXPECT_EQ(static_cast<size_t>(kit::FreeBuffersCalls()) - before, static_cast<size_t>(jacobians + 2));
    }
}

// Rosenbrock with x1 <= 0.5: the bound holds at (0.5, 0.25), norm 0.5. An
// upper bound alone bounds the problem; a start outside the box is projected.
TEST(TrustRegion, BoundedRosenbrock) {
    struct Case {
        std::string name;
        std::vector<double> start, lower, upper;  // empty: not given
    };
    // Both boxes keep the same minimum inside them. The start (2, 1) violates x1 <= 0.5.
    const std::vector<Case> cases = {
        {"upper alone", {-1.2, 1}, {}, {0.5, kInf}},
        {"both sides", {-1.2, 1}, {-kInf, -10}, {0.5, 10}},
        {"start outside the box", {2, 1}, {}, {0.5, kInf}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Call c = Call::Trust(ByName("rosenbrock"));
        c.X = Vec(k.start);
        if (!k.lower.empty()) c.lower = Vec(k.lower);
        if (!k.upper.empty()) c.upper = Vec(k.upper);
        const ZelDoubleResult r = c.Run();
        ASSERT_EQ(r.status, 0);
        EXPECT_NEAR(r.value, 0.5, 1e-12);
        EXPECT_EQ(r.value, c.Info()[3]);
        // Exact equality, because the bound is active and x1 lies on 0.5 itself.
        EXPECT_EQ(D(c.X.get())[0], 0.5);
        EXPECT_NEAR(D(c.X.get())[1], 0.25, 1e-9);
        // The block shows the host's bounds, not the open side the driver adds.
        EXPECT_EQ(c.host.block[4], c.lower ? c.lower->data : nullptr);
        EXPECT_EQ(c.host.block[5], c.upper->data);
    }
}

// The first radius is rs * ||x0||, not scaled by the Jacobian: the region
// is ||D s|| <= radius with D the column norms (here 1 and 100), so the
// first trial has ||D s|| = rs * ||x0|| (to eps[5]).
TEST(TrustRegion, FirstRadiusIsRsTimesTheStartNorm) {
    // The start (0, 2) has norm 2, and the second residual's column norm is 100. There is no
    // analytic Jacobian.
    const Problem p{"badly scaled",
                    2,
                    2,
                    {0, 2},
                    [](const double* x, double* F) {
                        F[0] = x[0] - 1;
                        F[1] = 100 * (x[1] - 1);
                    },
                    nullptr};
    for (double rs : {0.01, 0.1}) {
        SCOPED_TRACE(rs);
        Call c = Call::Trust(p);
        c.rs = rs;
        // One iteration is enough to record the first trial.
        c.iter1 = 1;
        ASSERT_EQ(c.Run().status, 0);
        ASSERT_GE(c.host.points.size(), 6u);
        // points[0] is the start, points[1] to points[4] are the 2n = 4 Jacobian points, and
        // points[5] is the first trial.
        const std::vector<double>& trial = c.host.points[5];  // after the start and 2n for the Jacobian
        // The step from (0, 2) in the scaled norm: for rs = 0.1 it should be about 0.2, within
        // 10%.
        const double scaled = std::hypot(trial[0] - 0, 100 * (trial[1] - 2));
        EXPECT_NEAR(scaled, rs * 2, 0.1 * rs * 2);
    }
}

TEST(TrustRegion, FailuresAndRefusals) {
    struct Case {
        std::string name;
        std::function<void(Call&)> spoil;
        int32_t status;
        int32_t count;
    };
    const std::vector<Case> cases = {
        {"fjac missing", [](Call& c) { c.fjac.reset(); }, ZEL_E_MISSING, 0},
        {"f2 missing", [](Call& c) { c.f2.reset(); }, ZEL_E_MISSING, 0},
        {"fjac m x (n + 1)", [](Call& c) { c.fjac = Mat(2, 3); }, ZEL_E_SIZE, 0},
        {"f1 shorter than m", [](Call& c) { c.f1 = Zeros(1); }, ZEL_E_SIZE, 0},
        {"f1 longer than m", [](Call& c) { c.f1 = Zeros(3); }, ZEL_E_SIZE, 0},
        {"eps shorter than 7", [](Call& c) { c.eps = Zeros(6); }, ZEL_E_SIZE, 0},
        {"a NaN bound",
         [](Call& c) {
             c.lower = Vec({kNaN, 0});
         },
         1502, 0},
        {"lower > upper",
         [](Call& c) {
             c.lower = Vec({1, 0}), c.upper = Vec({0, 0});
         },
         1502, 0},
        {"m < n", [](Call& c) { c.F = Zeros(1), c.f1 = Zeros(1), c.f2 = Zeros(1), c.fjac = Mat(1, 2); }, 1502, 0},
        {"check: F holds a NaN",
         [](Call& c) {
             D(c.F.get())[1] = kNaN;
         },
         3, 0},
        {"check: eps[0] = 0",
         [](Call& c) {
             D(c.eps.get())[0] = 0;
         },
         4, 0},
        {"Jacobian precision 0",
         [](Call& c) {
             // The start is evaluated (count 1) before the Jacobian refuses the precision.
             D(c.eps.get())[6] = 0;
         },
         1502, 1},
        {"the host fails at the start", [](Call& c) { c.host.code = 5; }, 5, 1},
        {"the host fails in the first Jacobian", [](Call& c) { c.host.code = 6, c.host.fail_after = 2; }, 6, 3},
        {"the host fails at the first trial", [](Call& c) { c.host.code = 7, c.host.fail_after = 5; }, 7, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Call c = Call::Trust(ByName("rosenbrock"));
        k.spoil(c);
        const ZelDoubleResult r = c.Run();
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.value, 0.0);
        EXPECT_EQ(c.Count(), k.count);
        // Info must stay at zeros for the other statuses; the missing and size refusals are not
        // compared against it.
        if (k.status != ZEL_E_MISSING && k.status != ZEL_E_SIZE) {
            EXPECT_EQ(c.Info(), (std::vector<double>{0, 0, 0, 0}));
        }
    }
    {
        SCOPED_TRACE("iter1 = 0: stop criterion 1 after the start evaluation");
        Call c = Call::Trust(ByName("rosenbrock"));
        c.iter1 = 0;
        const ZelDoubleResult r = c.Run();
        EXPECT_EQ(r.status, 0);
        // Reason 1, no iterations, and the start norm as both norms.
        EXPECT_EQ(c.Info(), (std::vector<double>{1, 0, r.value, r.value}));
        EXPECT_EQ(c.Count(), 1);
    }
}

// Hosts on several threads, each with its own objects: the results equal the
// single-threaded ones bit for bit.
TEST(TrustRegion, ThreadsMatchOneThread) {
    struct Outcome {
        ZelDoubleResult r;
        std::vector<double> x, info;
        int32_t count;
    };
    auto solve = [](const Problem& p, int mode) {
        // For the search, every classic's first coordinate starts a root search of x^2 - 2.
        Call c = mode == 2 ? Call::Shift(p.start[0]) : Call::Trust(p);
        if (mode == 2) c.host.f = [](const double* x, double* F) { F[0] = x[0] * x[0] - 2; };
        const ZelDoubleResult r = c.Run();
        return Outcome{r, Values(c.X.get(), mode == 2 ? 1 : p.n), c.Info(), c.Count()};
    };
    std::vector<std::pair<Problem, int>> jobs;
    for (const Problem& p : Classics()) jobs.push_back({p, 0}), jobs.push_back({p, 2});
    std::vector<Outcome> alone;
    // These single-threaded outcomes are the reference.
    for (const auto& [p, mode] : jobs) alone.push_back(solve(p, mode));
    // Eight threads each fill their own vector, clearing it every round so that only the twentieth
    // round is compared.
    std::vector<std::vector<Outcome>> together(8);
    std::vector<std::thread> threads;
    for (auto& out : together)
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                out.clear();
                for (const auto& [p, mode] : jobs) out.push_back(solve(p, mode));
            }
        });
    // All threads are joined before any result is read.
    for (std::thread& t : threads) t.join();
    for (const auto& out : together) {
        ASSERT_EQ(out.size(), alone.size());
        for (size_t k = 0; k < out.size(); ++k) {
            SCOPED_TRACE(jobs[k].first.name + (jobs[k].second == 2 ? " (search)" : ""));
            EXPECT_EQ(out[k].r.value, alone[k].r.value);
            EXPECT_EQ(out[k].r.status, alone[k].r.status);
            EXPECT_EQ(out[k].x, alone[k].x);
            EXPECT_EQ(out[k].info, alone[k].info);
            EXPECT_EQ(out[k].count, alone[k].count);
        }
    }
}

}  // namespace
}  // namespace nonlin_test
