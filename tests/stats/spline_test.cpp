// Spline tasks: values and integrals against scipy (data/spline_vectors.txt,
// made by gen_spline_vectors.py), properties scipy has no twin for, buffer
// sizes, layouts, refusals and texts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zel/zel.h"

namespace {

struct Obj {
    std::vector<double> buf;
    ZelMatrix m{};
    // A dense double vector, or a dense general matrix of `rows` rows.
    explicit Obj(std::vector<double> values, int32_t rows = 0) : buf(std::move(values)) {
        const auto n = static_cast<int32_t>(buf.size());
        m.data = buf.data();
        m.size = m.capacity = m.count = n;
        if (rows == 0) {
            m.type = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
        } else {
            m.type = ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE;
            m.rows = rows;
            m.columns = n / rows;
            m.size = n;
        }
    }
    ZelArray* a() { return reinterpret_cast<ZelArray*>(&m); }
};

const std::vector<double> kX = {0.0, 0.7, 1.5, 2.0, 3.1, 4.0, 5.2};
const std::vector<double> kY = {1.0, 2.2, 0.4, -0.3, 1.7, 2.5, 1.0};
const std::vector<double> kSites = {-0.5, 0.0, 0.35, 1.5, 1.9, 2.6, 4.4, 5.2, 6.0};
const std::vector<double> kLeft = {0.0, 0.3, 4.0, -0.5, 5.0};
const std::vector<double> kRight = {5.2, 2.9, 1.0, 6.0, 5.0};

std::map<std::string, std::vector<double>> ReadCases() {
    std::map<std::string, std::vector<double>> cases;
    std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/spline_vectors.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string name;
        s >> name;
        for (std::string t; s >> t;) cases[name].push_back(std::strtod(t.c_str(), nullptr));
    }
    return cases;
}

struct Task {
    ZelDfTask* t;
    explicit Task(ZelDfTask* task) : t(task) {}
    ~Task() { ZelDfFree(t); }
};

TEST(SplineOracle, CubicAndAkimaAgreeWithScipy) {
    const auto cases = ReadCases();
    ASSERT_EQ(cases.size(), 7u);
    std::vector<double> periodic_y = kY;
    periodic_y.back() = periodic_y.front();
    const struct {
        const char* name;
        int32_t type, bc;
        double bc1, bc2;
        bool periodic;
    } rows[] = {
        {"natural", ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0, false},
        {"notaknot", ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_NOT_A_KNOT, 0, 0, false},
        {"clamped", ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_1ST_LEFT | ZEL_DF_BC_1ST_RIGHT, 0.5, -2.0, false},
        {"second", ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_2ND_LEFT | ZEL_DF_BC_2ND_RIGHT, 1.5, -0.25, false},
        {"periodic", ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_PERIODIC, 0, 0, true},
        {"akima", ZEL_DF_TYPE_AKIMA, ZEL_DF_BC_NONE, 0, 0, false},
    };
    for (const auto& r : rows) {
        Obj x(kX), y(r.periodic ? periodic_y : kY), sites(kSites), out(std::vector<double>(kSites.size()));
        Task task(ZelDfAlloc(x.a(), y.a()));
        ASSERT_NE(task.t, nullptr);
        ASSERT_EQ(ZelDfEditSpline(task.t, ZEL_DF_ORDER_CUBIC, r.type, r.bc, r.bc1, r.bc2), 0) << r.name;
        ASSERT_EQ(ZelDfComputeAt3(task.t, sites.a(), out.a()), 0) << r.name;
        const std::vector<double>& want = cases.at(r.name);
        for (size_t i = 0; i < kSites.size(); ++i) EXPECT_NEAR(out.buf[i], want[i], 1e-12) << r.name << " " << i;
        Obj left(kLeft), right(kRight), integrals(std::vector<double>(kLeft.size()));
        ASSERT_EQ(ZelDfIntegrate3(task.t, left.a(), right.a(), integrals.a()), 0) << r.name;
        for (size_t i = 0; i < kLeft.size(); ++i)
            EXPECT_NEAR(integrals.buf[i], want[kSites.size() + i], 1e-12) << r.name << " " << i;
        const ZelDoubleResult one = ZelDfComputeAt1(task.t, 1.9);
        EXPECT_EQ(one.status, 0);
        EXPECT_NEAR(one.value, want[4], 1e-12);
        const ZelDoubleResult area = ZelDfIntegrate1(task.t, 2.9, 0.3);  // reversed: negative
        EXPECT_NEAR(area.value, -want[kSites.size() + 1], 1e-12);
    }
}

TEST(SplineOracle, LinearMatchesInterp) {
    const auto cases = ReadCases();
    Obj x(kX), y(kY);
    Task task(ZelDfAlloc(x.a(), y.a()));
    ASSERT_EQ(ZelDfEditSpline(task.t, ZEL_DF_ORDER_LINEAR, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_NONE, 0, 0), 0);
    const std::vector<double>& want = cases.at("linear");
    std::vector<double> inside;
    for (double s : kSites)
        if (s >= kX.front() && s <= kX.back()) inside.push_back(s);
    ASSERT_EQ(inside.size(), want.size());
    for (size_t i = 0; i < inside.size(); ++i) EXPECT_NEAR(ZelDfComputeAt1(task.t, inside[i]).value, want[i], 1e-14);
    // Outside, the end pieces continue.
    EXPECT_NEAR(ZelDfComputeAt1(task.t, -0.7).value, 1.0 - 1.2, 1e-14);
}

TEST(SplineProperties, HymanKeepsMonotoneDataMonotone) {
    Obj x({0, 1, 2, 3, 4, 5, 6}), y({0, 0.1, 0.2, 5.0, 5.1, 5.2, 9.0});
    Task task(ZelDfAlloc(x.a(), y.a()));
    ASSERT_EQ(ZelDfEditSpline(task.t, ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_HYMAN, ZEL_DF_BC_FREE_END, 0, 0), 0);
    double prev = -1;
    for (double s = 0; s <= 6.0; s += 0.01) {
        const double v = ZelDfComputeAt1(task.t, s).value;
        EXPECT_GE(v, prev - 1e-12) << s;
        prev = v;
    }
}

TEST(SplineProperties, StepWiseAndBesselValues) {
    Obj x({0, 1, 2}), y({10, 20, 30});
    Task right(ZelDfAlloc(x.a(), y.a())), left(ZelDfAlloc(x.a(), y.a())), bessel(ZelDfAlloc(x.a(), y.a()));
    ASSERT_EQ(ZelDfEditSpline(right.t, ZEL_DF_ORDER_LINEAR, ZEL_DF_TYPE_STEP_RIGHT, 0, 0, 0), 0);
    ASSERT_EQ(ZelDfEditSpline(left.t, ZEL_DF_ORDER_LINEAR, ZEL_DF_TYPE_STEP_LEFT, 0, 0, 0), 0);
    EXPECT_EQ(ZelDfComputeAt1(right.t, 1.0).value, 20);
    EXPECT_EQ(ZelDfComputeAt1(right.t, 0.5).value, 10);
    EXPECT_EQ(ZelDfComputeAt1(left.t, 1.0).value, 20);
    EXPECT_EQ(ZelDfComputeAt1(left.t, 1.5).value, 30);
    EXPECT_EQ(ZelDfComputeAt1(left.t, 0.5).value, 20);
    // Cubics that reproduce a quadratic exactly: Bessel (its local parabolas
    // are the data's), and not-a-knot over three breakpoints (one parabola).
    const struct {
        const char* name;
        std::vector<double> x;
        int32_t type, bc;
    } quadratics[] = {
        {"bessel", {0, 0.5, 1.5, 2, 3.5}, ZEL_DF_TYPE_BESSEL, ZEL_DF_BC_NONE},
        {"not-a-knot, 3 points", {0, 1.5, 3.5}, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_NOT_A_KNOT},
    };
    for (const auto& q : quadratics) {
        std::vector<double> squares;
        for (double v : q.x) squares.push_back(v * v);
        Obj qx(q.x), qy(squares);
        Task quad(ZelDfAlloc(qx.a(), qy.a()));
        ASSERT_EQ(ZelDfEditSpline(quad.t, ZEL_DF_ORDER_CUBIC, q.type, q.bc, 0, 0), 0) << q.name;
        for (double s : {0.2, 1.0, 2.7, 3.3})
            EXPECT_NEAR(ZelDfComputeAt1(quad.t, s).value, s * s, 1e-12) << q.name << " " << s;
    }
}

TEST(SplineProperties, QuadraticReproducesQuadratics) {
    Obj x({0, 0.5, 1.5, 2, 3.5, 4}), y({1, 1.875, 5.875, 9, 22.875, 29});  // 1 + x + 1.5 x^2
    const struct {
        int32_t type, bc;
        double bc1;
    } rows[] = {
        {ZEL_DF_TYPE_SUBBOTIN, ZEL_DF_BC_NOT_A_KNOT, 0},
        {ZEL_DF_TYPE_SUBBOTIN, ZEL_DF_BC_1ST_LEFT, 1.0},
        {ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_2ND_LEFT, 3.0},
    };
    for (const auto& r : rows) {
        Task task(ZelDfAlloc(x.a(), y.a()));
        ASSERT_EQ(ZelDfEditSpline(task.t, ZEL_DF_ORDER_QUADRATIC, r.type, r.bc, r.bc1, 0), 0) << r.bc;
        for (double s : {-0.5, 0.2, 1.0, 2.7, 3.9, 4.5})
            EXPECT_NEAR(ZelDfComputeAt1(task.t, s).value, 1 + s + 1.5 * s * s, 1e-11) << r.bc << " " << s;
        EXPECT_NEAR(ZelDfIntegrate1(task.t, 0, 2).value, 2 + 2 + 4, 1e-11);
    }
}

// The quadratic value fixes the spline at the midpoint of the first cell
// (first value) and, for cubics, of the last cell (second value); a cubic
// takes it at whichever end no other flag fills, values in order, left first.
TEST(SplineProperties, QuadraticValueBoundary) {
    auto cubic = [](double s) { return 1 + s - 2 * s * s + 0.5 * s * s * s; };
    auto slope = [](double s) { return 1 - 4 * s + 1.5 * s * s; };
    const std::vector<double> xs = {0, 0.5, 1.5, 2, 3.5, 4};
    std::vector<double> ys;
    for (double v : xs) ys.push_back(cubic(v));
    const double first_mid = 0.25, last_mid = 3.75;
    // Conditions a cubic polynomial meets, so the spline must be that cubic.
    const struct {
        const char* name;
        int32_t type, bc;
        double bc1, bc2;
    } reproduce[] = {
        {"both midpoints", ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_Q_VAL, cubic(first_mid), cubic(last_mid)},
        {"default type", ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_Q_VAL, cubic(first_mid), cubic(last_mid)},
        {"first derivative left", ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_1ST_LEFT | ZEL_DF_BC_Q_VAL, slope(0), cubic(last_mid)},
        {"second derivative right", ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_Q_VAL | ZEL_DF_BC_2ND_RIGHT, cubic(first_mid),
         -4 + 3 * 4.0},
    };
    for (const auto& r : reproduce) {
        Obj x(xs), y(ys);
        Task task(ZelDfAlloc(x.a(), y.a()));
        ASSERT_EQ(ZelDfEditSpline(task.t, ZEL_DF_ORDER_CUBIC, r.type, r.bc, r.bc1, r.bc2), 0) << r.name;
        for (double s : {-0.5, 0.1, 0.25, 1.0, 2.7, 3.75, 4.5})
            EXPECT_NEAR(ZelDfComputeAt1(task.t, s).value, cubic(s), 1e-11) << r.name << " " << s;
    }
    // Values no polynomial meets: the midpoints still take them, the
    // breakpoints keep the data.
    {
        Obj x(xs), y(ys);
        Task task(ZelDfAlloc(x.a(), y.a()));
        ASSERT_EQ(ZelDfEditSpline(task.t, ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_Q_VAL, 7.0, -3.0), 0);
        EXPECT_NEAR(ZelDfComputeAt1(task.t, first_mid).value, 7.0, 1e-12);
        EXPECT_NEAR(ZelDfComputeAt1(task.t, last_mid).value, -3.0, 1e-12);
        for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(ZelDfComputeAt1(task.t, xs[i]).value, ys[i], 1e-12);
    }
    // Worked by hand. Quadratic over x = 0, 1, 2 with y = 0, 1, 0 and the
    // value 0.5 at x = 0.5: the first piece is the line y = x, slope 1 at
    // x = 1, so the second is 1 + t - 2 t^2: 1 at x = 1.5. The second value
    // is not used (a quadratic takes one condition).
    // One cubic cell from (0, 0) to (2, 4) with 1 at x = 1: the parabola x^2
    // (both midpoints are x = 1; the second value is not used).
    const double area = 0.5 + (1 + 0.5 - 2.0 / 3);  // of the quadratic over [0, 2]
    const struct {
        const char* name;
        std::vector<double> x, y;
        int32_t order, type;
        double bc1, bc2, site, want, integral;  // integral over [x_0, x_last]
    } hand[] = {
        {"quadratic", {0, 1, 2}, {0, 1, 0}, ZEL_DF_ORDER_QUADRATIC, ZEL_DF_TYPE_DEFAULT, 0.5, 99, 1.5, 1.0, area},
        {"subbotin", {0, 1, 2}, {0, 1, 0}, ZEL_DF_ORDER_QUADRATIC, ZEL_DF_TYPE_SUBBOTIN, 0.5, 0, 1.5, 1.0, area},
        {"one cubic cell", {0, 2}, {0, 4}, ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_NATURAL, 1.0, 5.0, 1.5, 2.25, 8.0 / 3},
    };
    for (const auto& h : hand) {
        Obj x(h.x), y(h.y);
        Task task(ZelDfAlloc(x.a(), y.a()));
        ASSERT_EQ(ZelDfEditSpline(task.t, h.order, h.type, ZEL_DF_BC_Q_VAL, h.bc1, h.bc2), 0) << h.name;
        EXPECT_NEAR(ZelDfComputeAt1(task.t, h.site).value, h.want, 1e-14) << h.name;
        EXPECT_NEAR(ZelDfComputeAt1(task.t, 0.5 * (h.x[0] + h.x[1])).value, h.bc1, 1e-14) << h.name;
        EXPECT_NEAR(ZelDfIntegrate1(task.t, h.x.front(), h.x.back()).value, h.integral, 1e-14) << h.name;
    }
    // A quadratic reproduces a quadratic given its midpoint value.
    Obj x(xs), y({1, 1.875, 5.875, 9, 22.875, 29});  // 1 + x + 1.5 x^2
    Task task(ZelDfAlloc(x.a(), y.a()));
    ASSERT_EQ(ZelDfEditSpline(task.t, ZEL_DF_ORDER_QUADRATIC, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_Q_VAL,
                              1 + 0.25 + 1.5 * 0.0625, 0),
              0);
    for (double s : {-0.5, 0.2, 1.0, 2.7, 3.9, 4.5})
        EXPECT_NEAR(ZelDfComputeAt1(task.t, s).value, 1 + s + 1.5 * s * s, 1e-11) << s;
}

TEST(SplineProperties, LookUpAnswersAtBreakpointsOnly) {
    Obj x({0, 1, 2}), y({10, 20, 30, 1, 2, 3}, 3);
    Task task(ZelDfAlloc(x.a(), y.a()));
    ASSERT_EQ(ZelDfEditSpline(task.t, ZEL_DF_ORDER_LINEAR, ZEL_DF_TYPE_LOOKUP, 0, 0, 0), 0);
    Obj sites({2, 0, 1}), out(std::vector<double>(6));
    ASSERT_EQ(ZelDfComputeAt3(task.t, sites.a(), out.a()), 0);
    EXPECT_EQ(out.buf, (std::vector<double>{30, 10, 20, 3, 1, 2}));
    EXPECT_EQ(ZelDfComputeAt1(task.t, 0.5).status, -1035);
    EXPECT_EQ(task.t->status, -1035);
}

TEST(SplineTask, BufferSizesAndLayout) {
    // 5 breakpoints, 2 functions (columns of a 5 x 2 matrix), cubic.
    Obj x({0, 1, 2, 3, 4}), y({0, 1, 4, 9, 16, 1, 1, 1, 1, 1}, 5);
    Task task(ZelDfAlloc(x.a(), y.a()));
    ASSERT_NE(task.t, nullptr);
    EXPECT_EQ(task.t->type, 0x40100000u);
    EXPECT_EQ(task.t->ny, 2);
    ASSERT_EQ(ZelDfEditSpline(task.t, ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_NOT_A_KNOT, 0, 0), 0);
    EXPECT_EQ(task.t->coefficient_capacity, 720);
    EXPECT_EQ(task.t->result_capacity, 240);
    Obj ten(std::vector<double>(10, 0.5)), out10(std::vector<double>(20));
    ASSERT_EQ(ZelDfComputeAt3(task.t, ten.a(), out10.a()), 0);
    EXPECT_EQ(task.t->result_capacity, 1320);
    Obj three({0.5, 1.5, 3.0}), out(std::vector<double>(6));
    ASSERT_EQ(ZelDfComputeAt3(task.t, three.a(), out.a()), 0);
    EXPECT_EQ(task.t->result_capacity, 1320);
    // First function x^2 (not-a-knot reproduces it), then the constant 1.
    EXPECT_NEAR(out.buf[0], 0.25, 1e-12);
    EXPECT_NEAR(out.buf[2], 9.0, 1e-12);
    EXPECT_NEAR(out.buf[3], 1.0, 1e-12);
    EXPECT_NEAR(out.buf[5], 1.0, 1e-12);
    Obj two(std::vector<double>(2));
    ASSERT_EQ(ZelDfComputeAt2(task.t, 2.0, two.a()), 0);
    EXPECT_NEAR(two.buf[0], 4.0, 1e-12);
    EXPECT_NEAR(two.buf[1], 1.0, 1e-12);
    ASSERT_EQ(ZelDfIntegrate2(task.t, 0.0, 3.0, two.a()), 0);
    EXPECT_NEAR(two.buf[0], 9.0, 1e-12);
    EXPECT_NEAR(two.buf[1], 3.0, 1e-12);
}

TEST(SplineTask, Refusals) {
    Obj x({0, 1, 2, 3}), y({1, 2, 0, 1.5});
    Task task(ZelDfAlloc(x.a(), y.a()));
    ASSERT_NE(task.t, nullptr);
    const struct {
        const char* name;
        int32_t status, want;
    } edits[] = {
        {"order 1 edits only", ZelDfEditSpline(task.t, 1, 0, 0, 0, 0), 0},
        {"hermite", ZelDfEditSpline(task.t, 4, ZEL_DF_TYPE_HERMITE, ZEL_DF_BC_FREE_END, 0, 0), -1013},
        {"bad order", ZelDfEditSpline(task.t, 7, 0, 0, 0, 0), -1010},
        {"bad type", ZelDfEditSpline(task.t, 4, 12, 0, 0, 0), -1011},
        {"no boundary", ZelDfEditSpline(task.t, 4, ZEL_DF_TYPE_NATURAL, 0, 0, 0), -1014},
        {"not periodic", ZelDfEditSpline(task.t, 4, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_PERIODIC, 0, 0), -1018},
    };
    for (const auto& e : edits) EXPECT_EQ(e.status, e.want) << e.name;
    ASSERT_EQ(ZelDfEditSpline(task.t, 4, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0), 0);
    Obj sites({0.5, 1.5}), out(std::vector<double>(2)), short_out(std::vector<double>(1)), left({0, 1}),
        right3({1, 2, 3});
    Obj ints({0, 0});
    ints.m.type = ZEL_VECTOR | ZEL_DENSE | ZEL_INT;
    const struct {
        const char* name;
        int32_t status, want;
    } calls[] = {
        {"null sites", ZelDfComputeAt3(task.t, nullptr, out.a()), -1022},
        {"null output", ZelDfComputeAt3(task.t, sites.a(), nullptr), -1027},
        {"short output", ZelDfComputeAt3(task.t, sites.a(), short_out.a()), ZEL_E_SIZE},
        {"integer output", ZelDfComputeAt3(task.t, sites.a(), ints.a()), ZEL_E_SIZE},
        {"null left", ZelDfIntegrate3(task.t, nullptr, left.a(), out.a()), -1031},
        {"null right", ZelDfIntegrate3(task.t, left.a(), nullptr, out.a()), -1032},
        {"null integrals", ZelDfIntegrate3(task.t, left.a(), left.a(), nullptr), -1033},
        {"limits differ", ZelDfIntegrate3(task.t, left.a(), right3.a(), out.a()), -1030},
        {"null one-site output", ZelDfComputeAt2(task.t, 0.5, nullptr), -1027},
        {"null task", ZelDfComputeAt2(nullptr, 0.5, out.a()), -1000},
        {"object as task", ZelDfComputeAt2(reinterpret_cast<ZelDfTask*>(sites.a()), 0.5, out.a()), -1000},
        {"object as task, many", ZelDfComputeAt3(reinterpret_cast<ZelDfTask*>(out.a()), sites.a(), out.a()), -1000},
        {"object as task, edit", ZelDfEditSpline(reinterpret_cast<ZelDfTask*>(sites.a()), 4, 2, 2, 0, 0), -1000},
    };
    for (const auto& c : calls) EXPECT_EQ(c.status, c.want) << c.name;
    // The kit's own refusals stay in the task for the message.
    EXPECT_EQ(ZelDfIntegrate3(task.t, left.a(), right3.a(), out.a()), -1030);
    EXPECT_EQ(task.t->status, -1030);
    EXPECT_EQ(ZelDfComputeAt3(task.t, nullptr, out.a()), -1022);
    EXPECT_EQ(task.t->status, -1022);
    EXPECT_EQ(short_out.buf[0], 0.0);
    EXPECT_EQ(out.buf, (std::vector<double>{0, 0}));
    ZelDfFree(reinterpret_cast<ZelDfTask*>(sites.a()));  // not a task: left alone
    EXPECT_EQ(sites.buf, (std::vector<double>{0.5, 1.5}));
    // Breakpoints out of order, or too few: the vector task reports later.
    Obj bad({0, 2, 1, 3}), one({0});
    // The kit's complaint, not a missing task, is what they report.
    const struct {
        Obj* x;
        int32_t want;
    } refused[] = {{&bad, -1006}, {&one, -1004}};
    for (const auto& r : refused) {
        Task task(ZelDfAlloc(r.x->a(), y.a()));
        ASSERT_NE(task.t, nullptr);
        EXPECT_EQ(ZelDfEditSpline(task.t, 4, 0, ZEL_DF_BC_FREE_END, 0, 0), r.want);
        EXPECT_EQ(ZelDfComputeAt1(task.t, 0.5).status, r.want);
        EXPECT_EQ(ZelDfIntegrate3(task.t, sites.a(), sites.a(), out.a()), r.want);
        EXPECT_EQ(task.t->status, r.want);
    }
    // A matrix task over them is not made at all.
    Obj two_functions({1, 2, 0, 1.5, 1, 2, 0, 1.5}, 4);
    EXPECT_EQ(ZelDfAlloc(bad.a(), two_functions.a()), nullptr);
    // Values shorter than the breakpoints, or a matrix of other rows: no task.
    Obj few({1, 2}), wrong_rows({1, 2, 3, 4, 5, 6}, 3);
    EXPECT_EQ(ZelDfAlloc(x.a(), few.a()), nullptr);
    EXPECT_EQ(ZelDfAlloc(x.a(), wrong_rows.a()), nullptr);
    // Buffer sizes are counted in 64 bits: an order whose coefficient need
    // passes the 32-bit capacity is refused as memory.
    Task huge(ZelDfAlloc(x.a(), y.a()));
    EXPECT_EQ(ZelDfEditSpline(huge.t, 1 << 29, 0, 0, 0, 0), -1001);
    EXPECT_EQ(huge.t->status, -1001);
    EXPECT_EQ(huge.t->coefficient_capacity, 0);
    // That failed growth freed the buffer an earlier spline lived in: the
    // spline is gone, not read from freed memory.
    ASSERT_EQ(ZelDfEditSpline(huge.t, 4, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0), 0);
    EXPECT_EQ(ZelDfEditSpline(huge.t, 1 << 29, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0), -1001);
    EXPECT_EQ(ZelDfComputeAt1(huge.t, 0.5).status, -1016);
    EXPECT_EQ(ZelDfIntegrate1(huge.t, 0.5, 1.5).status, -1016);
    // A negative order is stored as given and refused by the kit.
    EXPECT_EQ(ZelDfEditSpline(huge.t, -5, 0, 0, 0, 0), -1010);
    EXPECT_EQ(huge.t->order, -5);
    EXPECT_EQ(ZelDfComputeAt1(huge.t, 0.5).status, -1016);
    // Values in neither a vector nor a matrix: a handle without a kit task,
    // whose calls report the missing task.
    Obj neither({1, 2, 0, 1.5});
    neither.m.type = ZEL_DENSE | ZEL_DOUBLE;
    Task bare(ZelDfAlloc(x.a(), neither.a()));
    ASSERT_NE(bare.t, nullptr);
    EXPECT_EQ(bare.t->task, nullptr);
    EXPECT_EQ(ZelDfEditSpline(bare.t, 4, 0, ZEL_DF_BC_FREE_END, 0, 0), -1000);
    EXPECT_EQ(ZelDfComputeAt1(bare.t, 0.5).status, -1000);
    // One-site forms without an earlier edit reserve their own result buffer.
    Task fresh(ZelDfAlloc(x.a(), y.a()));
    const ZelDoubleResult r = ZelDfComputeAt1(fresh.t, 0.5);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(fresh.t->results, nullptr);
}

TEST(SplineTask, StatusTexts) {
    Obj x({0, 1, 2, 3}), y({1, 2, 0, 1});
    Task task(ZelDfAlloc(x.a(), y.a()));
    EXPECT_EQ(ZelDfEditSpline(task.t, 9, 0, 0, 0, 0), -1010);
    char buf[ZEL_DF_MESSAGE_SIZE];
    const char* want = "Error: invalid spline order (code -1010).";
    EXPECT_EQ(ZelDfStatusString(task.t, buf), 41);
    EXPECT_STREQ(buf, want);
    EXPECT_EQ(ZelDfStatusString(task.t, nullptr), 41);
    EXPECT_EQ(ZelDfStatusString(nullptr, buf),
              static_cast<int32_t>(std::strlen("Error: null task descriptor (code -1000).")));
    // Anything but a task handle reads as a missing task.
    EXPECT_EQ(ZelDfStatusString(reinterpret_cast<const ZelDfTask*>(x.a()), buf),
              static_cast<int32_t>(std::strlen("Error: null task descriptor (code -1000).")));
    EXPECT_STREQ(buf, "Error: null task descriptor (code -1000).");
    task.t->status = -1002;
    EXPECT_EQ(ZelDfStatusString(task.t, buf), 0);
    EXPECT_STREQ(buf, "");
    task.t->status = 0;
    EXPECT_EQ(ZelDfStatusString(task.t, buf), 0);
}

// The task lends the kit the objects' data, which the kit reads at every
// construction and evaluation: values changed in place serve the next edit,
// and an object whose data moved (re-allocated: the old block is freed) or
// no longer holds nx values per function is refused before anything is
// read or written.
TEST(SplineTask, ObjectsChangedAfterCreationAreRefused) {
    const std::vector<double> xs = {0.0, 0.7, 1.5, 2.0, 3.1, 4.0, 5.2};
    auto vector = [](const std::vector<double>& v) {
        ZelVector* o = ZelVectorAlloc(static_cast<int32_t>(v.size()), ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
        std::copy(v.begin(), v.end(), static_cast<double*>(o->data));
        return o;
    };
    auto arr = [](void* o) { return static_cast<ZelArray*>(o); };
    const struct {
        const char* name;
        bool matrix;
        void (*change)(ZelVector* x, ZelArray* y);
        int32_t want;
    } cases[] = {
        {"breakpoints re-allocated", false, [](ZelVector* x, ZelArray*) { ZelVectorReAlloc(x, 4000, 0); }, -1005},
        {"breakpoints counted short", false, [](ZelVector* x, ZelArray*) { x->count = x->size = 3; }, -1005},
        {"values re-allocated", false,
         [](ZelVector*, ZelArray* y) { ZelVectorReAlloc(reinterpret_cast<ZelVector*>(y), 4000, 0); }, -1008},
        {"value matrix re-allocated", true,
         [](ZelVector*, ZelArray* y) { ZelMatrixDenseGeneralReAlloc(reinterpret_cast<ZelMatrix*>(y), 7, 300); }, -1008},
        {"value matrix of other rows", true, [](ZelVector*, ZelArray* y) { reinterpret_cast<ZelMatrix*>(y)->rows = 3; },
         -1008},
    };
    for (const auto& c : cases) {
        ZelVector* x = vector(xs);
        ZelArray* y = arr(vector(kY));
        if (c.matrix) {
            ZelMatrix* m = ZelMatrixAlloc(7, 2, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
            for (int i = 0; i < 14; ++i) static_cast<double*>(m->data)[i] = kY[i % 7] + i / 7;
            ZelVectorFree(reinterpret_cast<ZelVector*>(y));
            y = arr(m);
        }
        Task task(ZelDfAlloc(arr(x), y));
        ASSERT_NE(task.t, nullptr) << c.name;
        ASSERT_EQ(ZelDfEditSpline(task.t, 4, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0), 0);
        c.change(x, y);
        Obj sites({0.5, 1.5, 4.5}), out(std::vector<double>(6, 7.0));
        EXPECT_EQ(ZelDfEditSpline(task.t, 4, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0), c.want) << c.name;
        EXPECT_EQ(ZelDfComputeAt1(task.t, 0.5).status, c.want) << c.name;
        EXPECT_EQ(ZelDfComputeAt2(task.t, 0.5, out.a()), c.want) << c.name;
        EXPECT_EQ(ZelDfComputeAt3(task.t, sites.a(), out.a()), c.want) << c.name;
        EXPECT_EQ(ZelDfIntegrate1(task.t, 0.5, 1.5).status, c.want) << c.name;
        EXPECT_EQ(ZelDfIntegrate2(task.t, 0.5, 1.5, out.a()), c.want) << c.name;
        EXPECT_EQ(ZelDfIntegrate3(task.t, sites.a(), sites.a(), out.a()), c.want) << c.name;
        EXPECT_EQ(out.buf, std::vector<double>(6, 7.0)) << c.name;
        EXPECT_EQ(task.t->status, c.want) << c.name;
        char text[ZEL_DF_MESSAGE_SIZE];
        EXPECT_GT(ZelDfStatusString(task.t, text), 0) << c.name;
        ZelVectorFree(x);
        if (c.matrix) ZelMatrixFree(reinterpret_cast<ZelMatrix*>(y));
        else ZelVectorFree(reinterpret_cast<ZelVector*>(y));
    }
    // Values changed in place (the same data) are what the next edit fits.
    Obj x(xs), y(kY);
    Task task(ZelDfAlloc(x.a(), y.a()));
    ASSERT_EQ(ZelDfEditSpline(task.t, ZEL_DF_ORDER_LINEAR, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_NONE, 0, 0), 0);
    EXPECT_NEAR(ZelDfComputeAt1(task.t, 0.7).value, 2.2, 1e-14);
    y.buf[1] = -4.0;
    ASSERT_EQ(ZelDfEditSpline(task.t, ZEL_DF_ORDER_LINEAR, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_NONE, 0, 0), 0);
    EXPECT_NEAR(ZelDfComputeAt1(task.t, 0.7).value, -4.0, 1e-14);
}

// The record's fields are the host's to read, not to write: the task keeps
// its own copy of every field a call relies on (the kit's task, the buffers
// and their capacities, nx, ny, order), refuses a record that no longer
// matches it (-1000, nothing read or written) and frees only what it made.
TEST(SplineTask, RecordFieldsWrittenByTheHostAreRefused) {
    static double host_buffer[8];
    const struct {
        const char* name;
        void (*change)(ZelDfTask* t);
        int32_t want;
    } cases[] = {
        {"kit task", [](ZelDfTask* t) { t->task = host_buffer; }, -1000},
        {"result buffer", [](ZelDfTask* t) { t->results = host_buffer; }, -1000},
        {"coefficient buffer", [](ZelDfTask* t) { t->coefficients = host_buffer; }, -1000},
        {"result capacity", [](ZelDfTask* t) { t->result_capacity = INT32_MAX; }, -1000},
        {"coefficient capacity", [](ZelDfTask* t) { t->coefficient_capacity = INT32_MAX; }, -1000},
        {"order", [](ZelDfTask* t) { t->order = -1; }, -1000},
        {"functions", [](ZelDfTask* t) { t->ny = 0; }, -1000},
        {"breakpoints", [](ZelDfTask* t) { t->nx = 1 << 20; }, -1000},
        {"status (the host may clear it)", [](ZelDfTask* t) { t->status = 0; }, 0},
    };
    Obj x({0.0, 0.7, 1.5, 2.0}), y({1.0, 2.2, 0.4, -0.3, 1.0, 2.0, 3.0, 4.0}, 4);
    Obj sites(std::vector<double>(200, 1.0));
    for (const auto& c : cases) {
        Task task(ZelDfAlloc(x.a(), y.a()));
        ASSERT_EQ(ZelDfEditSpline(task.t, 4, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0), 0);
        c.change(task.t);
        Obj out(std::vector<double>(400, 7.0));
        EXPECT_EQ(ZelDfComputeAt3(task.t, sites.a(), out.a()), c.want) << c.name;
        EXPECT_EQ(ZelDfIntegrate3(task.t, sites.a(), sites.a(), out.a()), c.want) << c.name;
        EXPECT_EQ(ZelDfComputeAt1(task.t, 0.5).status, c.want) << c.name;
        EXPECT_EQ(ZelDfEditSpline(task.t, 4, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0), c.want) << c.name;
        if (c.want != 0) {
            EXPECT_EQ(out.buf, std::vector<double>(400, 7.0)) << c.name;
        }
    }
}

// A record is a task only while the library that made it holds it: a host's
// copy of a live task (whose kept fields would lie past the copy's end) and
// a freed task answer -1000 to every call and are left alone by ZelDfFree.
TEST(SplineTask, CopiesAndFreedTasksAreNotTasks) {
    Obj x({0.0, 0.7, 1.5, 2.0}), y({1.0, 2.2, 0.4, -0.3});
    Task live(ZelDfAlloc(x.a(), y.a()));
    ASSERT_EQ(ZelDfEditSpline(live.t, 4, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0), 0);
    auto copy = std::make_unique<ZelDfTask>(*live.t);
    ZelDfTask* freed = ZelDfAlloc(x.a(), y.a());
    ASSERT_NE(freed, nullptr);
    ASSERT_EQ(ZelDfEditSpline(freed, 4, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0), 0);
    ZelDfFree(freed);
    Obj sites({0.5, 1.5}), out(std::vector<double>(2, 7.0));
    for (ZelDfTask* t : {copy.get(), freed}) {
        EXPECT_EQ(ZelDfEditSpline(t, 4, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0), -1000);
        EXPECT_EQ(ZelDfComputeAt1(t, 0.5).status, -1000);
        EXPECT_EQ(ZelDfComputeAt2(t, 0.5, out.a()), -1000);
        EXPECT_EQ(ZelDfComputeAt3(t, sites.a(), out.a()), -1000);
        EXPECT_EQ(ZelDfIntegrate1(t, 0.5, 1.5).status, -1000);
        EXPECT_EQ(ZelDfIntegrate2(t, 0.5, 1.5, out.a()), -1000);
        EXPECT_EQ(ZelDfIntegrate3(t, sites.a(), sites.a(), out.a()), -1000);
        EXPECT_EQ(out.buf, std::vector<double>(2, 7.0));
    }
    ZelDfFree(copy.get());  // not the library's: nothing released twice
    EXPECT_EQ(ZelDfComputeAt3(live.t, sites.a(), out.a()), 0);
}

// Resident memory of the process, from /proc/self/statm.
int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

// The result buffer keeps its size rule, (sites + 1)(order + 1)(ny + 1)
// doubles, 80 MB for 10^6 sites of a cubic, but reads as zero without being
// filled: a call makes resident only the 8 MB it writes.
TEST(SplineTask, ResultBufferIsNotFilled) {
    Obj x({0, 1, 2, 3}), y({1, 2, 0, 1});
    Obj sites(std::vector<double>(1000000, 1.5)), out(std::vector<double>(1000000));
    Task task(ZelDfAlloc(x.a(), y.a()));
    ASSERT_EQ(ZelDfEditSpline(task.t, 4, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0), 0);
    const int64_t before = ResidentBytes();
    ASSERT_EQ(ZelDfComputeAt3(task.t, sites.a(), out.a()), 0);
    EXPECT_EQ(task.t->result_capacity, 1000001 * 5 * 2 * 8);
    EXPECT_LT(ResidentBytes() - before, 40 << 20);
    EXPECT_EQ(task.t->results[1000000], 0.0);  // past what the call wrote
    EXPECT_EQ(out.buf[0], ZelDfComputeAt1(task.t, 1.5).value);
}

// Ascending sites are walked from cell to cell instead of searched; they
// must land in the same cells as one site at a time: sites at breakpoints
// (where the left-continuous steps differ), before the first and after the
// last, several in one cell, and jumps over many cells.
TEST(SplineTask, AscendingSitesFindTheCellsOfOneSiteAtATime) {
    std::vector<double> xs(60), ys(60);
    for (int i = 0; i < 60; ++i) xs[i] = i + 0.1 * (i % 7), ys[i] = std::sin(0.3 * i);
    std::vector<double> ascending = {-3.0, xs[0], xs[0]};
    for (int i = 0; i < 20; ++i) ascending.push_back(xs[i]), ascending.push_back(0.5 * (xs[i] + xs[i + 1]));
    ascending.push_back(xs[21] + 0.25);
    ascending.push_back(xs[45]);  // a jump over two dozen cells
    ascending.push_back(xs[46] - 1e-12);
    ascending.push_back(xs[59]);
    ascending.push_back(xs[59] + 4.0);
    std::vector<double> on_breakpoints(xs.begin(), xs.end());
    const struct {
        const char* name;
        int32_t order, type, bc;
        const std::vector<double>* sites;
    } rows[] = {
        {"natural", ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, &ascending},
        {"linear", ZEL_DF_ORDER_LINEAR, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_NONE, &ascending},
        {"step right", ZEL_DF_ORDER_LINEAR, ZEL_DF_TYPE_STEP_RIGHT, ZEL_DF_BC_NONE, &ascending},
        {"step left", ZEL_DF_ORDER_LINEAR, ZEL_DF_TYPE_STEP_LEFT, ZEL_DF_BC_NONE, &ascending},
        {"look-up", ZEL_DF_ORDER_LINEAR, ZEL_DF_TYPE_LOOKUP, ZEL_DF_BC_NONE, &on_breakpoints},
    };
    Obj x(xs), y(ys);
    for (const auto& r : rows) {
        Task task(ZelDfAlloc(x.a(), y.a()));
        ASSERT_EQ(ZelDfEditSpline(task.t, r.order, r.type, r.bc, 0, 0), 0) << r.name;
        Obj sites(*r.sites), out(std::vector<double>(r.sites->size()));
        ASSERT_EQ(ZelDfComputeAt3(task.t, sites.a(), out.a()), 0) << r.name;
        for (size_t i = 0; i < r.sites->size(); ++i) {
            const ZelDoubleResult one = ZelDfComputeAt1(task.t, (*r.sites)[i]);
            ASSERT_EQ(one.status, 0) << r.name << " " << i;
            EXPECT_EQ(out.buf[i], one.value) << r.name << " site " << (*r.sites)[i];
        }
    }
}

}  // namespace
