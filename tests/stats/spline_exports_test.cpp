// Black-box checks of spline tasks through their C exports: values and
// integrals of two functions at once against scipy (data/
// spline_exports_vectors.txt, made by gen_spline_exports_vectors.py), the
// layout of results, buffer growth, what failures leave behind and every
// status text.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/named_vectors.hpp"
#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using Vec = zel::VectorOwner;
using Mat = zel::MatrixOwner;

// The vectors file is parsed once, on first use, into a function-local static. Each call returns a
// reference into it by name.
const std::vector<double>& Ref(const std::string& name) {
    static const zel::NamedVectors data = zel::ReadNamedVectors(ZEL_TEST_DATA_DIR "/spline_exports_vectors.txt");
    return zel::Named(data, name);
}

// Builds a dense double vector. ZelVectorSetDouble takes 1-based indices.
Vec V(const std::vector<double>& values) {
    Vec v(ZelVectorAlloc(static_cast<int32_t>(values.size()), ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE));
    for (size_t i = 0; i < values.size(); ++i)
        ZelVectorSetDouble(v.get(), values[i], static_cast<int32_t>(i) + 1);  // 1-based
    return v;
}
// Function f's values in column f of a rows x (values / rows) matrix.
Mat M(const std::vector<double>& values, int rows) {
    // Fills column by column: values[j * rows + i] goes to row i + 1, column j + 1. For example,
    // 12 values with 6 rows give two columns, one per function.
    const int cols = static_cast<int>(values.size()) / rows;
    Mat m(ZelMatrixAlloc(rows, cols, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE));
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i)
            ZelMatrixSetDouble(m.get(), values[static_cast<size_t>(j * rows + i)], i + 1, j + 1);
    return m;
}
// Passes vectors and matrices to the exports as generic ZelArray pointers.
ZelArray* A(const Vec& v) { return reinterpret_cast<ZelArray*>(v.get()); }
ZelArray* A(const Mat& m) { return reinterpret_cast<ZelArray*>(m.get()); }
// Copies count doubles from the vector's data.
std::vector<double> Get(const Vec& v) {
    const double* d = static_cast<const double*>(v->data);
    return std::vector<double>(d, d + v->count);
}

// Task frees the task when it goes out of scope. Copying is deleted so that each task is freed
// once.
struct Task {
    ZelDfTask* t;
    explicit Task(ZelDfTask* task) : t(task) {}
    ~Task() { ZelDfFree(t); }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
};

struct Spline {
    std::string name;
    int32_t order, type, bc;
    // bc1 and bc2 are the left and right boundary values: first derivatives for "clamped" and
    // second derivatives for "second".
    double bc1, bc2;
};
const std::vector<Spline> kSplines = {
    {"linear", ZEL_DF_ORDER_LINEAR, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_NONE, 0, 0},
    {"natural", ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0},
    {"notaknot", ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_NOT_A_KNOT, 0, 0},
    {"clamped", ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_1ST_LEFT | ZEL_DF_BC_1ST_RIGHT, 0.5, -0.25},
    {"second", ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_2ND_LEFT | ZEL_DF_BC_2ND_RIGHT, 1.0, -2.0},
    {"periodic", ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_PERIODIC, 0, 0},
};

// Two functions as matrix columns; every evaluation and integration form
// against scipy, results function by function.
TEST(AcceptSpline, TwoFunctionsAgainstScipy) {
    const std::vector<double>& x = Ref("x");
    const std::vector<double>& sites = Ref("sites");
    const std::vector<double>& left = Ref("left");
    const std::vector<double>& right = Ref("right");
    // ns sites and ni intervals. The intervals have their left and right limits in matching
    // positions.
    const size_t nx = x.size(), ns = sites.size(), ni = left.size();
    ASSERT_EQ(nx, 6u);
    const double tol = 1e-12;
    for (const Spline& s : kSplines) {
        SCOPED_TRACE(s.name);
        // The periodic spline is built on its own data set "p", because periodic conditions need
        // equal end values.
        const std::vector<double>& y = Ref(s.name == "periodic" ? "p" : "y");
        const std::vector<double>& want = Ref(s.name);
        // Each expected block has ns values of function 1, ns of function 2, ni integrals of
        // function 1 and ni of function 2.
        ASSERT_EQ(want.size(), 2 * (ns + ni));
        Vec bx = V(x);
        Mat values = M(y, 6);
        // The task takes ny from the matrix's column count and nx from the breakpoint count.
        Task task(ZelDfAlloc(A(bx), A(values)));
        ASSERT_NE(task.t, nullptr);
        EXPECT_EQ(task.t->ny, 2);
        EXPECT_EQ(task.t->nx, 6);
        ASSERT_EQ(ZelDfEditSpline(task.t, s.order, s.type, s.bc, s.bc1, s.bc2), 0);

        // The -7 fill shows any entry the call does not write.
        Vec vs = V(sites), out = V(std::vector<double>(2 * ns, -7));
        ASSERT_EQ(ZelDfComputeAt3(task.t, A(vs), A(out)), 0);
        const std::vector<double> got = Get(out);
        // The results come out function by function: entry f * ns + i is function f at site i.
        for (size_t k = 0; k < 2 * ns; ++k) EXPECT_NEAR(got[k], want[k], tol) << "site entry " << k;
        // Sites in reverse order give the same values, reversed.
        Vec back = V(std::vector<double>(sites.rbegin(), sites.rend())), out_back = V(std::vector<double>(2 * ns));
        ASSERT_EQ(ZelDfComputeAt3(task.t, A(back), A(out_back)), 0);
        for (size_t f = 0; f < 2; ++f)
            for (size_t i = 0; i < ns; ++i)
                EXPECT_EQ(Get(out_back)[f * ns + i], got[f * ns + ns - 1 - i]) << f << "," << i;
        // Into a matrix of one column per function, the same storage.
        Mat grid = M(std::vector<double>(2 * ns, -7), static_cast<int>(ns));
        ASSERT_EQ(ZelDfComputeAt3(task.t, A(vs), A(grid)), 0);
        for (size_t k = 0; k < 2 * ns; ++k) EXPECT_EQ(static_cast<const double*>(grid->data)[k], got[k]) << k;
        Vec vl = V(left), vr = V(right), integrals = V(std::vector<double>(2 * ni, -7));
        // Integrals follow the same layout: ni per function, function 1 first.
        ASSERT_EQ(ZelDfIntegrate3(task.t, A(vl), A(vr), A(integrals)), 0);
        const std::vector<double> ints = Get(integrals);
        for (size_t k = 0; k < 2 * ni; ++k) EXPECT_NEAR(ints[k], want[2 * ns + k], tol) << "integral " << k;

        // The one-site and one-interval forms: the first function, or both.
        Vec pair = V({-7, -7});
        for (size_t i = 0; i < ns; ++i) {
            // ZelDfComputeAt1 returns only the first function, so it is compared with want[i].
            const ZelDoubleResult one = ZelDfComputeAt1(task.t, sites[i]);
            EXPECT_EQ(one.status, 0);
            EXPECT_NEAR(one.value, want[i], tol) << i;
            ASSERT_EQ(ZelDfComputeAt2(task.t, sites[i], A(pair)), 0);
            EXPECT_NEAR(Get(pair)[0], want[i], tol) << i;
            EXPECT_NEAR(Get(pair)[1], want[ns + i], tol) << i;
        }
        for (size_t i = 0; i < ni; ++i) {
            const ZelDoubleResult one = ZelDfIntegrate1(task.t, left[i], right[i]);
            EXPECT_EQ(one.status, 0);
            EXPECT_NEAR(one.value, want[2 * ns + i], tol) << i;
            ASSERT_EQ(ZelDfIntegrate2(task.t, left[i], right[i], A(pair)), 0);
            EXPECT_NEAR(Get(pair)[0], want[2 * ns + i], tol) << i;
            EXPECT_NEAR(Get(pair)[1], want[2 * ns + ni + i], tol) << i;
        }
        // A run of successful calls leaves the task's status at 0.
        EXPECT_EQ(task.t->status, 0);

        // The second function alone in a vector gives its own block.
        const std::vector<double> second(y.begin() + 6, y.end());
        Vec v2 = V(second);
        Task single(ZelDfAlloc(A(bx), A(v2)));
        ASSERT_NE(single.t, nullptr);
        EXPECT_EQ(single.t->ny, 1);
        ASSERT_EQ(ZelDfEditSpline(single.t, s.order, s.type, s.bc, s.bc1, s.bc2), 0);
        Vec out1 = V(std::vector<double>(ns, -7));
        ASSERT_EQ(ZelDfComputeAt3(single.t, A(vs), A(out1)), 0);
        // Its results must equal the second-function block of the two-function run.
        for (size_t k = 0; k < ns; ++k) EXPECT_NEAR(Get(out1)[k], want[ns + k], tol) << k;
    }
}

// One and two cells: every cubic condition against scipy.
TEST(AcceptSpline, FewBreakpoints) {
    // few2 and few3 are the two small breakpoint sets named in the vectors file.
    for (const std::string label : {"few2", "few3"}) {
        Vec x = V(Ref(label + "_x")), y = V(Ref(label + "_y")), sites = V(Ref(label + "_sites"));
        const double a = Ref(label + "_x").front(), b = Ref(label + "_x").back();
        for (const Spline& s : kSplines) {
            // The periodic spline is skipped for these small sets.
            if (s.bc == ZEL_DF_BC_PERIODIC) continue;
            SCOPED_TRACE(label + " " + s.name);
            const std::vector<double>& want = Ref(label + "_" + s.name);
            Task task(ZelDfAlloc(A(x), A(y)));
            ASSERT_NE(task.t, nullptr);
            ASSERT_EQ(ZelDfEditSpline(task.t, s.order, s.type, s.bc, s.bc1, s.bc2), 0);
            Vec out = V(std::vector<double>(sites->count));
            ASSERT_EQ(ZelDfComputeAt3(task.t, A(sites), A(out)), 0);
            // The last expected entry is the integral over [a, b], so the site loop stops before
            // it.
            for (size_t k = 0; k + 1 < want.size(); ++k) EXPECT_NEAR(Get(out)[k], want[k], 1e-12) << k;
            const ZelDoubleResult whole = ZelDfIntegrate1(task.t, a, b);
            EXPECT_EQ(whole.status, 0);
            EXPECT_NEAR(whole.value, want.back(), 1e-12);
        }
    }
}

// A task over 5 breakpoints and 2 functions: buffers of (nx + 1)(order + 1)
// (ny + 1) and (sites + 1)(order + 1)(ny + 1) doubles, never shrinking.
TEST(AcceptSpline, TaskFieldsAndBuffers) {
    Vec x = V({0, 1, 2, 3, 4});
    // The two columns are x^2 and the constant 2, over 5 breakpoints.
    Mat y = M({0, 1, 4, 9, 16, 2, 2, 2, 2, 2}, 5);
    Task task(ZelDfAlloc(A(x), A(y)));
    ASSERT_NE(task.t, nullptr);
    EXPECT_EQ(task.t->type, 0x40100000u);
    EXPECT_EQ(static_cast<uint32_t>(ZelGetType(task.t)), 0x40100000u);
    EXPECT_EQ(task.t->status, 0);
    EXPECT_EQ(task.t->order, 0);
    EXPECT_NE(task.t->task, nullptr);
    // Both capacities start at 0. They are set by the first edit and grow with later calls.
    EXPECT_EQ(task.t->coefficient_capacity, 0);
    EXPECT_EQ(task.t->result_capacity, 0);
    struct Step {
        std::string name;
        int order;   // an edit of this order, or 0
        int sites;   // then many sites, or 0
        int limits;  // or many intervals, or 0
        int32_t coefficients, results;
    };
    // The expected numbers are double counts times 8. The cubic edit gives (5 + 1)(4 + 1)(2 + 1) =
    // 90 doubles, or 720. Its results allow for one site, 2 * 5 * 3 * 8 = 240. Ten sites give 11 *
    // 5 * 3 * 8 = 1320, twelve intervals 13 * 5 * 3 * 8 = 1560, and order 5 gives 6 * 6 * 3 * 8 =
    // 864.
    const std::vector<Step> steps = {
        {"cubic edit", 4, 0, 0, 720, 240},
        {"ten sites", 0, 10, 0, 720, 1320},
        {"three sites keep it", 0, 3, 0, 720, 1320},
        {"twelve intervals", 0, 0, 12, 720, 1560},
        {"linear edit keeps both", 2, 0, 0, 720, 1560},
        {"order 5 grows the coefficients", 5, 0, 0, 864, 1560},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Only order 4 uses natural not-a-knot. Other orders use the default type with no boundary
        // condition.
        if (s.order) {
            const int32_t type = s.order == 4 ? ZEL_DF_TYPE_NATURAL : ZEL_DF_TYPE_DEFAULT;
            const int32_t bc = s.order == 4 ? ZEL_DF_BC_NOT_A_KNOT : ZEL_DF_BC_NONE;
            const int32_t st = ZelDfEditSpline(task.t, s.order, type, bc, 0, 0);
            EXPECT_EQ(task.t->order, s.order);
            // The edit's status is also stored in the task.
            EXPECT_EQ(task.t->status, st);
        }
        if (s.sites) {
            Vec sites = V(std::vector<double>(static_cast<size_t>(s.sites), 1.5));
            Vec out = V(std::vector<double>(static_cast<size_t>(2 * s.sites)));
            // All sites are at 1.5, so only entry 0 of each function block is checked.
            ASSERT_EQ(ZelDfComputeAt3(task.t, A(sites), A(out)), 0);
            // x^2 (not-a-knot reproduces it), then the constant 2.
            EXPECT_NEAR(Get(out)[0], 2.25, 1e-12);
            EXPECT_NEAR(Get(out)[static_cast<size_t>(s.sites)], 2.0, 1e-12);
        }
        if (s.limits) {
            Vec lo = V(std::vector<double>(static_cast<size_t>(s.limits), 0.0));
            Vec hi = V(std::vector<double>(static_cast<size_t>(s.limits), 3.0));
            Vec out = V(std::vector<double>(static_cast<size_t>(2 * s.limits)));
            // The integral of x^2 over [0, 3] is 9, and of 2 it is 6.
            ASSERT_EQ(ZelDfIntegrate3(task.t, A(lo), A(hi), A(out)), 0);
            EXPECT_NEAR(Get(out)[0], 9.0, 1e-12);
            EXPECT_NEAR(Get(out)[static_cast<size_t>(s.limits)], 6.0, 1e-12);
        }
        EXPECT_EQ(task.t->coefficient_capacity, s.coefficients);
        EXPECT_EQ(task.t->result_capacity, s.results);
    }
    // A later edit replaces the spline: linear now, x^2 is no longer exact.
    ASSERT_EQ(ZelDfEditSpline(task.t, 2, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_NONE, 0, 0), 0);
    EXPECT_NEAR(ZelDfComputeAt1(task.t, 1.5).value, 2.5, 1e-12);
    // Order 1 is edited, reserved for, and not constructed.
    Task fresh(ZelDfAlloc(A(x), A(y)));
    // The edit's status is not checked. Only the stored order and the reserved capacities are.
    ZelDfEditSpline(fresh.t, 1, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_NONE, 0, 0);
    EXPECT_EQ(fresh.t->order, 1);
    // (5 + 1)(1 + 1)(2 + 1) doubles times 8. The results allow for one site, (1 + 1)(1 + 1)(2 + 1)
    // times 8.
    EXPECT_EQ(fresh.t->coefficient_capacity, 6 * 2 * 3 * 8);
    EXPECT_EQ(fresh.t->result_capacity, 2 * 2 * 3 * 8);
    // Freeing a null task must return without faults.
    ZelDfFree(nullptr);
}

// Failing calls keep their status in the task and write nothing out.
TEST(AcceptSpline, FailuresLeaveOutputsAlone) {
    Vec x = V({0, 1, 2, 3}), y = V({1, 2, 0, 1});
    Vec sites = V({0.5, 1.5}), lo2 = V({0, 1}), hi3 = V({1, 2, 3});
    struct Case {
        std::string name;
        std::vector<double> breakpoints;
        bool construct;  // edit a natural cubic first
        int call;        // 0 many sites, 1 many intervals, 2 one site, 3 one interval
        // Status 0 in a case accepts any nonzero status from the call.
        int32_t status;  // 0: any non-zero status
    };
    // The first case has 2 left limits and 3 right limits.
    const std::vector<Case> cases = {
        {"limits of different counts", {0, 1, 2, 3}, true, 1, -1030},
        {"one breakpoint", {0}, false, 0, -1004},
        {"breakpoints out of order", {0, 2, 1, 3}, false, 2, -1006},
        {"breakpoints out of order, intervals", {0, 2, 1, 3}, false, 3, -1006},
        {"edit refused, then sites", {0, 1, 2, 3}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec bx = V(c.breakpoints);
        // A vector task over bad breakpoints still comes back.
        Task task(ZelDfAlloc(A(bx), A(y)));
        ASSERT_NE(task.t, nullptr);
        if (c.construct) {
            ASSERT_EQ(ZelDfEditSpline(task.t, 4, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0), 0);
        } else {
            // A natural cubic with boundary flag 0 must be refused, so the task has no constructed
            // spline before the call.
            EXPECT_NE(ZelDfEditSpline(task.t, 4, ZEL_DF_TYPE_NATURAL, 0, 0, 0), 0);
        }
        Vec out = V({-7, -7});
        int32_t status = 0;
        if (c.call == 0) status = ZelDfComputeAt3(task.t, A(sites), A(out));
        if (c.call == 1) status = ZelDfIntegrate3(task.t, A(lo2), A(hi3), A(out));
        if (c.call == 2) status = ZelDfComputeAt2(task.t, 0.5, A(out));
        if (c.call == 3) status = ZelDfIntegrate2(task.t, 0.5, 1.5, A(out));
        if (c.status) {
            EXPECT_EQ(status, c.status);
        } else {
            EXPECT_NE(status, 0);
        }
        // The task must hold the status of its last failing call.
        EXPECT_EQ(task.t->status, status);
        // The -7 fill must survive every failing call.
        EXPECT_EQ(Get(out), (std::vector<double>{-7, -7}));
        if (c.call == 2) {
            // The single-site form reports the same stored failure.
            EXPECT_EQ(ZelDfComputeAt1(task.t, 0.5).status, status);
        }
    }
    // A matrix task over bad breakpoints is not made.
    Vec bad = V({0, 2, 1, 3});
    Mat two = M({1, 2, 0, 1, 1, 2, 0, 1}, 4);
    // With a matrix of two functions, the same unordered breakpoints make ZelDfAlloc return null.
    EXPECT_EQ(ZelDfAlloc(A(bad), A(two)), nullptr);
}

// Tasks on separate threads answer what one thread does.
TEST(AcceptSpline, ThreadsMatchOneThread) {
    const std::vector<double>& x = Ref("x");
    const std::vector<double>& sites = Ref("sites");
    // Each run builds all its own inputs and 50 fresh tasks, so threads share only the static
    // reference data and kSplines. Any failure gives an empty result.
    auto run = [&](const Spline& s) {
        Vec bx = V(x), vs = V(sites), out = V(std::vector<double>(2 * sites.size()));
        Mat y = M(Ref(s.name == "periodic" ? "p" : "y"), 6);
        std::vector<double> got;
        for (int round = 0; round < 50; ++round) {
            Task task(ZelDfAlloc(A(bx), A(y)));
            if (task.t == nullptr || ZelDfEditSpline(task.t, s.order, s.type, s.bc, s.bc1, s.bc2) != 0 ||
                ZelDfComputeAt3(task.t, A(vs), A(out)) != 0)
                return std::vector<double>{};
            got = Get(out);
        }
        return got;
    };
    // together is sized in advance, so each thread writes only its own slot, and join orders those
    // writes before the reads.
    std::vector<std::vector<double>> alone, together(kSplines.size());
    for (const Spline& s : kSplines) alone.push_back(run(s));
    std::vector<std::thread> threads;
    for (size_t k = 0; k < kSplines.size(); ++k) threads.emplace_back([&, k] { together[k] = run(kSplines[k]); });
    for (std::thread& t : threads) t.join();
    for (size_t k = 0; k < kSplines.size(); ++k) {
        EXPECT_FALSE(alone[k].empty()) << kSplines[k].name;
        // Exact equality: the thread count must not change a single bit.
        EXPECT_EQ(together[k], alone[k]) << kSplines[k].name;
    }
}

TEST(AcceptSpline, StatusTexts) {
    // The full set of codes that have texts. Every other code gives an empty string.
    const std::map<int32_t, std::string> rows = {
        {-1035, "bad site provided for interpolation with look-up interpolator"},
        {-1034, "invalid flag defining structure of spline based integration results"},
        {-1033, "array of spline based integration results is not defined"},
        {-1032, "array of right integration limits is not defined"},
        {-1031, "array of left integration limits is not defined"},
        {-1030, "invalid size of arrays containing integration limits"},
        {-1029, "array of indices of partition cells containing interpolation sites is not defined"},
        {-1028, "invalid flag defining structure of spline based interpolation results"},
        {-1027, "array of spline based interpolation results is not defined"},
        {-1026, "invalid flag providing a-priori information about partition and/or interpolation sites"},
        {-1025, "array defining derivative orders to be computed at interpolation sites is not defined"},
        {-1024,
         "invalid size of array that defines order of the derivatives to be computed at the interpolation sites"},
        {-1023, "invalid flag describing structure of interpolation sites"},
        {-1022, "array of interpolation sites is not defined"},
        {-1021, "invalid number of interpolation sites"},
        {-1020,
         "index of pointer to be set or modified in Data Fitting task descriptor with EditIdxPtr editor is out of "
         "range"},
        {-1019,
         "invalid attribute of the pointer to be set or modified in Data Fitting task descriptor with EditIdxPtr "
         "editor"},
        {-1018,
         "function values at the end points of the interpolation interval are not equal as required in periodic "
         "boundary conditions"},
        {-1017, "invalid flag describing structure of the piece-wise polynomial spline coefficients"},
        {-1016, "array of piece-wise polynomial spline coefficients is not defined"},
        {-1015, "array which presents boundary conditions for spline construction is not defined"},
        {-1014, "invalid type of boundary conditions used in the spline construction"},
        {-1013, "array of internal conditions for spline construction is not defined"},
        {-1012, "invalid type of internal conditions used in the spline construction"},
        {-1011, "invalid type of the spline"},
        {-1010, "invalid spline order"},
        {-1009, "invalid flag describing structure of function y"},
        {-1008, "the array which contains function values is invalid"},
        {-1007, "invalid dimension of vector-valued function y"},
        {-1006, "invalid flag describing structure of partition"},
        {-1005, "the array which contains the breakpoints is not defined"},
        {-1004, "the number of breakpoints is invalid"},
        {-1001, "memory allocation failure in DF functionality"},
        {-1000, "null task descriptor"},
    };
    Vec x = V({0, 1, 2}), y = V({1, 2, 3});
    Task task(ZelDfAlloc(A(x), A(y)));
    ASSERT_NE(task.t, nullptr);
    char buf[ZEL_DF_MESSAGE_SIZE];
    // Covers every listed code, plus unlisted negatives, 0 and small positives, which must give
    // empty text.
    for (int32_t code = -1040; code <= 2; ++code) {
        SCOPED_TRACE(code);
        task.t->status = code;
        // Filling with 'x' exposes any missing terminator, because std::string(buf) would then
        // read the filler.
        std::memset(buf, 'x', sizeof buf);
        const auto it = rows.find(code);
        // Texts have the form "Error: <text> (code N).".
        const std::string want =
            it == rows.end() ? "" : "Error: " + it->second + " (code " + std::to_string(code) + ").";
        // The return value is the text length, not counting the terminator.
        EXPECT_EQ(ZelDfStatusString(task.t, buf), static_cast<int32_t>(want.size()));
        EXPECT_EQ(std::string(buf), want);
    }
    // The worked case, and the status a real refusal leaves.
    EXPECT_EQ(ZelDfEditSpline(task.t, 9, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_NONE, 0, 0), -1010);
    // "Error: " is 7 characters, "invalid spline order" 20 and " (code -1010)." 14, which makes
    // 41.
    EXPECT_EQ(ZelDfStatusString(task.t, buf), 41);
    EXPECT_STREQ(buf, "Error: invalid spline order (code -1010).");
}

}  // namespace
