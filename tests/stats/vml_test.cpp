// Vector-math exports: accuracy against mpmath (data/vml_vectors.txt, made by
// gen_vml_vectors.py), statuses against glibc's errno, variant and count
// choice, and the object checks.
#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <ucontext.h>

#include "frame/frame.hpp"
#include "kit/vector_math/vml_lanes.hpp"
#include "zel/zel.h"

namespace {

// Tests the vector-math exports by wrapping buffers the test owns as dense vector headers (Vec)
// and calling each export directly. Results are checked bit for bit, or within ulp bounds from
// UlpDistance and NormwiseUlps. Status checks compare each return value with errno, and for
// refusals with ZelGetLastError; both are cleared before each call. Tests that change the
// floating-point rounding mode restore the saved mode right after the call, so every expectation
// runs in the starting mode. The last groups compare every runnable kit lane table with
// kit::VmWidest and run a batch of calls on a 32 KB stack with a guard page.
constexpr uint32_t kDoubleVector = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
constexpr uint32_t kComplexVector = ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX;
constexpr uint32_t kIntVector = ZEL_VECTOR | ZEL_DENSE | ZEL_INT;

// A host-wrapped dense vector over a buffer the test owns.
struct Vec {
    // Owns the elements. For complex vectors, real and imaginary parts alternate, so n complex
    // values take 2n doubles.
    std::vector<double> buf;
    // v.data points into buf. A copied Vec would still point at the source's buffer, so tests
    // build each Vec in place from D or Z.
    ZelVector v{};
    Vec(uint32_t flags, std::vector<double> values) : buf(std::move(values)) {
        // A complex vector counts pairs: Z({1, 2, 3, 4}) gets size, capacity and count of 2. A
        // real one counts doubles.
        const int32_t n = static_cast<int32_t>(flags == kComplexVector ? buf.size() / 2 : buf.size());
        v.type = flags;
        v.data = buf.data();
        v.size = v.capacity = v.count = n;
    }
    // Passes the vector header where the exports take a ZelArray pointer.
    ZelArray* a() { return reinterpret_cast<ZelArray*>(&v); }
};
// D wraps real values and Z wraps alternating real and imaginary parts.
Vec D(std::vector<double> x) { return Vec(kDoubleVector, std::move(x)); }
Vec Z(std::vector<double> x) { return Vec(kComplexVector, std::move(x)); }

// Maps a double's bits to an integer that rises with its value. Positive values keep their bits
// and negative ones become INT64_MIN minus their bits. Both zeros map to 0, the smallest negative
// subnormal maps to -1, and neighbouring doubles differ by 1.
int64_t Ordered(double x) {
    int64_t i;
    std::memcpy(&i, &x, 8);
    return i < 0 ? INT64_MIN - i : i;
}
// Distance in units in the last place; equal infinities and NaNs are 0, and
// zeros of opposite signs are far apart.
double UlpDistance(double got, double want) {
    // Any NaN matches any NaN, whatever its payload. A NaN against a number gives 1e300, above
    // every tolerance used here.
    if (std::isnan(got) || std::isnan(want)) return std::isnan(got) && std::isnan(want) ? 0 : 1e300;
    // Handles equal infinities and the +0/-0 pair, which Ordered alone would map to the same
    // integer.
    if (got == want) return std::signbit(got) == std::signbit(want) ? 0 : 1e300;
    // An infinity against a finite value is never close, however large the finite value is.
    if (std::isinf(got) || std::isinf(want)) return 1e300;
    // Example: 1.0 against nextafter(1.0, 2.0) gives 1; the smallest positive subnormal against
    // its negative gives 2, since they map to 1 and -1.
    return std::fabs(static_cast<double>(Ordered(got) - Ordered(want)));
}

// A complex result's error in units of the last place of its larger part:
// where one part nearly cancels, only the whole number's accuracy is meaningful.
double NormwiseUlps(const std::vector<double>& got, const std::vector<double>& want) {
    // Measures both parts against the ulp of the larger expected part. For want (1, 1e-20) and got
    // (1, 3e-16), the ulp is 2^-52, about 2.2e-16, so the error is about 1.35. A per-part distance
    // on the imaginary part would be enormous.
    const double scale = std::max(std::fabs(want[0]), std::fabs(want[1]));
    // With an infinite, NaN or zero scale there is no ulp to divide by, so it falls back to the
    // per-part distance.
    if (!std::isfinite(scale) || scale == 0)
        return std::max(UlpDistance(got[0], want[0]), UlpDistance(got[1], want[1]));
    // The spacing of doubles just above scale: 2^-52 for a scale of 1.
    const double ulp = std::nextafter(scale, INFINITY) - scale;
    return std::max(std::fabs(got[0] - want[0]), std::fabs(got[1] - want[1])) / ulp;
}

using Unary = int32_t (*)(const ZelArray*, ZelArray*);
using Binary = int32_t (*)(const ZelArray*, const ZelArray*, ZelArray*);

// Keys are the second token of each data line. kUnary.at and kBinary.at throw on an unknown name,
// which fails the test.
const std::map<std::string, Unary> kUnary = {
    {"Acos", vmlAcos},       {"Acosh", vmlAcosh},     {"Asin", vmlAsin},
    {"Asinh", vmlAsinh},     {"Atan", vmlAtan},       {"Atanh", vmlAtanh},
    {"Cbrt", vmlCbrt},       {"CdfNorm", vmlCdfNorm}, {"CdfNormInv", vmlCdfNormInv},
    {"Cos", vmlCos},         {"Cosh", vmlCosh},       {"Erf", vmlErf},
    {"ErfInv", vmlErfInv},   {"Erfc", vmlErfc},       {"ErfcInv", vmlErfcInv},
    {"Exp", vmlExp},         {"Expm1", vmlExpm1},     {"Inv", vmlInv},
    {"InvCbrt", vmlInvCbrt}, {"InvSqrt", vmlInvSqrt}, {"LGamma", vmlLGamma},
    {"Ln", vmlLn},           {"Log10", vmlLog10},     {"Log1p", vmlLog1p},
    {"Pow2o3", vmlPow2o3},   {"Pow3o2", vmlPow3o2},   {"Sin", vmlSin},
    {"Sinh", vmlSinh},       {"Sqrt", vmlSqrt},       {"Tan", vmlTan},
    {"Tanh", vmlTanh},       {"TGamma", vmlTGamma},   {"Abs", vmlAbs},
    {"Sqr", vmlSqr},         {"Arg", vmlArg},         {"CIS", vmlCIS}};
const std::map<std::string, Binary> kBinary = {
    {"Pow", vmlPow}, {"Atan2", vmlAtan2}, {"Hypot", vmlHypot}, {"Div", vmlDiv}, {"Mul", vmlMul}};

// Allowed distance from the rounded true value: 1 ulp for the elementary
// functions (Erfc 1.5), 4 for the inverse, normal and gamma families, 2 per
// part for complex results.
double Tolerance(char variant, const std::string& name) {
    // Only complex Pow is judged normwise, against NormwiseUlps, with 3 ulps of its larger part.
    if (variant == 'z' && name == "Pow") return 3;
    // Complex results allow 2 per part. Abs, Arg and CIS have a real side and fall through to the
    // real bounds.
    if (variant == 'z' && name != "Abs" && name != "Arg" && name != "CIS") return 2;
    // Erfc gets 2, the first bound wider than 1.
    if (name == "Erfc") return 2;
    for (const char* wide : {"ErfInv", "ErfcInv", "CdfNorm", "CdfNormInv", "TGamma", "LGamma"})
        if (name == wide) return 4;
    return 1;
}

// Each data line holds a variant letter ('d' real, otherwise complex), a function name and
// numbers. The variant, the name and the count of numbers choose the layout: inputs first, then
// the expected value or parts.
TEST(VmlOracle, AgreesWithMpmath) {
    std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/vml_vectors.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        char variant;
        std::string name;
        s >> variant >> name;
        std::vector<double> v;
        // Reads every remaining token. strtod also accepts inf and nan spellings.
        for (std::string t; s >> t;) v.push_back(std::strtod(t.c_str(), nullptr));
        std::vector<double> got, want;
        // Real unary line: x, want.
        if (variant == 'd' && kUnary.count(name)) {
            Vec x = D({v[0]}), y = D({0.0});
            // Statuses are not checked here; only values are.
            kUnary.at(name)(x.a(), y.a());
            got = y.buf, want = {v[1]};
        } else if (variant == 'd') {
            Vec a = D({v[0]}), b = D({v[1]}), y = D({0.0});
            kBinary.at(name)(a.a(), b.a(), y.a());
            got = y.buf, want = {v[2]};
        } else if (name == "Abs" || name == "Arg") {
            Vec x = Z({v[0], v[1]}), y = D({0.0});
            kUnary.at(name)(x.a(), y.a());
            got = y.buf, want = {v[2]};
        } else if (name == "CIS") {
            Vec x = D({v[0]}), y = Z({0.0, 0.0});
            vmlCIS(x.a(), y.a());
            got = y.buf, want = {v[1], v[2]};
        } else if (v.size() == 4) {
            Vec x = Z({v[0], v[1]}), y = Z({0.0, 0.0});
            kUnary.at(name)(x.a(), y.a());
            got = y.buf, want = {v[2], v[3]};
        } else {
            Vec a = Z({v[0], v[1]}), b = Z({v[2], v[3]}), y = Z({0.0, 0.0});
            kBinary.at(name)(a.a(), b.a(), y.a());
            got = y.buf, want = {v[4], v[5]};
        }
        if (variant == 'z' && name == "Pow") {
            EXPECT_LE(NormwiseUlps(got, want), Tolerance(variant, name))
                << line << " got " << got[0] << " " << got[1] << " want " << want[0] << " " << want[1];
        } else {
            for (size_t k = 0; k < got.size(); ++k)
                EXPECT_LE(UlpDistance(got[k], want[k]), Tolerance(variant, name))
                    << line << " got " << got[k] << " want " << want[k];
        }
        // Counts lines, so the check below can catch a missing or truncated data file that would
        // otherwise pass with few checks.
        ++checked;
    }
    EXPECT_GT(checked, 500);
}

// Below 2^-60 the odd functions that leave 0 with slope 1 round to x
// itself, subnormals and signed zeros included.
TEST(VmlOracle, TinyArgumentsOfOddFunctionsComeBack) {
    // Every value lies below 2^-60 in magnitude: the smallest subnormals of both signs, a value
    // just above the least normal, 2^-61 and both zeros.
    const std::vector<double> x = {0x1p-1074, -0x1p-1074, 0x3p-1074, -0x3p-1074, -0x1p-1070, 0x1.0000000000001p-1022,
                                   -0x1p-700, 0x1p-61,    -0.0,      0.0};
    for (const char* name : {"Log1p", "Tan", "Asinh", "Sin", "Atan", "Asin", "Sinh", "Tanh", "Atanh", "Expm1"}) {
        // The output starts at 7.0, so any element left unwritten fails the exact comparison.
        Vec a = D(x), y = D(std::vector<double>(x.size(), 7.0));
        // Status 0 means that returning a subnormal input unchanged is not counted as an
        // underflow.
        EXPECT_EQ(kUnary.at(name)(a.a(), y.a()), 0) << name;
        // Distance 0 demands the same value and, for zeros, the same sign.
        for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(UlpDistance(y.buf[i], x[i]), 0) << name << " " << x[i];
    }
}

// Statuses of special arguments, against glibc's errno where glibc has the
// function and the documented rule elsewhere.
struct StatusCase {
    // When libm is set, the expected status comes from glibc's errno for the same argument;
    // otherwise it comes from status.
    const char* name;
    Unary fn;
    double x;
    double (*libm)(double);
    int32_t status;  // when libm is null
};

TEST(VmlStatus, SpecialArgumentsAgreeWithGlibc) {
    const StatusCase cases[] = {
        {"Ln -1", vmlLn, -1.0, std::log, 0},
        {"Ln 0", vmlLn, 0.0, std::log, 0},
        {"Ln 2", vmlLn, 2.0, std::log, 0},
        {"Ln nan", vmlLn, NAN, std::log, 0},
        {"Exp big", vmlExp, 1000.0, std::exp, 0},
        {"Exp -big", vmlExp, -1000.0, std::exp, 0},
        {"Exp inf", vmlExp, INFINITY, std::exp, 0},
        {"Sqrt -1", vmlSqrt, -1.0, std::sqrt, 0},
        {"Acos 2", vmlAcos, 2.0, std::acos, 0},
        {"Asin -2", vmlAsin, -2.0, std::asin, 0},
        {"Acosh 0.5", vmlAcosh, 0.5, std::acosh, 0},
        {"Atanh 1", vmlAtanh, 1.0, std::atanh, 0},
        {"Atanh 2", vmlAtanh, 2.0, std::atanh, 0},
        {"Cosh big", vmlCosh, 1000.0, std::cosh, 0},
        {"Sinh big", vmlSinh, -1000.0, std::sinh, 0},
        {"Log10 0", vmlLog10, 0.0, std::log10, 0},
        {"Log1p -1", vmlLog1p, -1.0, std::log1p, 0},
        {"Log1p -2", vmlLog1p, -2.0, std::log1p, 0},
        {"Sin inf", vmlSin, INFINITY, std::sin, 0},
        {"Cos inf", vmlCos, -INFINITY, std::cos, 0},
        {"Tan inf", vmlTan, INFINITY, std::tan, 0},
        {"TGamma -1", vmlTGamma, -1.0, std::tgamma, 0},
        {"TGamma 0", vmlTGamma, 0.0, std::tgamma, 0},
        {"TGamma 200", vmlTGamma, 200.0, std::tgamma, 0},
        {"LGamma 0", vmlLGamma, 0.0, std::lgamma, 0},
        {"LGamma -3", vmlLGamma, -3.0, std::lgamma, 0},
        {"Erfc big", vmlErfc, 30.0, std::erfc, 0},
        {"Expm1 big", vmlExpm1, 800.0, std::expm1, 0},
        {"Inv 0", vmlInv, 0.0, nullptr, 34},
        {"InvSqrt -1", vmlInvSqrt, -1.0, nullptr, 33},
        {"InvSqrt 0", vmlInvSqrt, 0.0, nullptr, 34},
        {"ErfInv 1", vmlErfInv, 1.0, nullptr, 34},
        {"ErfInv 2", vmlErfInv, 2.0, nullptr, 33},
        {"ErfcInv 0", vmlErfcInv, 0.0, nullptr, 34},
        {"ErfcInv -1", vmlErfcInv, -1.0, nullptr, 33},
        {"CdfNormInv 0", vmlCdfNormInv, 0.0, nullptr, 34},
        {"CdfNormInv 1.5", vmlCdfNormInv, 1.5, nullptr, 33},
        {"CdfNorm -40", vmlCdfNorm, -40.0, nullptr, 34},
        {"CdfNorm 1", vmlCdfNorm, 1.0, nullptr, 0},
        {"TGamma -180.5", vmlTGamma, -180.5, std::tgamma, 0},
        // Subnormal results of functions that never reach 0 count as
        // underflow; glibc flags only a result of 0.
        {"Exp subnormal", vmlExp, -740.0, nullptr, 34},
        {"Erfc subnormal", vmlErfc, 27.0, nullptr, 34},
        {"Exp normal", vmlExp, -700.0, nullptr, 0},
        {"Frac inf", nullptr, INFINITY, nullptr, 0},
    };
    // Cases run in order, each on fresh one-element vectors.
    for (const StatusCase& c : cases) {
        // A null fn marks the Frac-of-infinity case: status 0 and a fraction of 0, written over
        // the 1.0 fill.
        if (c.fn == nullptr) {
            Vec x = D({c.x}), y = D({1.0});
            EXPECT_EQ(vmlFrac(x.a(), y.a()), 0) << c.name;
            EXPECT_EQ(y.buf[0], 0.0) << c.name;
            continue;
        }
        int32_t want = c.status;
        if (c.libm != nullptr) {
            // Cleared first, because libm sets errno only on error.
            errno = 0;
            // The volatile store keeps the call from being dropped or folded at compile time.
            volatile double r = c.libm(c.x);
            (void)r;
            // EDOM maps to 33 and ERANGE to 34; any other errno value, 0 included, is expected as
            // it is.
            want = errno == EDOM ? 33 : errno == ERANGE ? 34 : errno;
        }
        Vec x = D({c.x}), y = D({0.0});
        // Cleared so that the check below shows the export sets errno to its status, and leaves it
        // 0 when the status is 0.
        errno = 0;
        EXPECT_EQ(c.fn(x.a(), y.a()), want) << c.name;
        EXPECT_EQ(errno, want) << c.name;
    }
}

TEST(VmlStatus, LastFlaggedElementDecides) {
    // 33 then 34: the later one wins; an ordinary call afterwards is clean.
    Vec x = D({-1.0, 2.0, 0.0, 3.0}), y = D({0, 0, 0, 0});
    // -1 is a domain error (33) at index 0 and 0 is a pole (34) at index 2; the later one, 34, is
    // returned.
    EXPECT_EQ(vmlLn(x.a(), y.a()), 34);
    Vec x2 = D({0.0, -1.0}), y2 = D({0, 0});
    // Reversed order: the pole comes first, so the domain error decides.
    EXPECT_EQ(vmlLn(x2.a(), y2.a()), 33);
    Vec x3 = D({2.0}), y3 = D({0});
    // A clean call returns 0, so no status carries over from earlier calls.
    EXPECT_EQ(vmlLn(x3.a(), y3.a()), 0);
    // Across blocks: a flag in the first block is kept when later ones are clean.
    std::vector<double> many(1000, 1.0);
    // The only flagged element sits in the first block of 1000.
    many[3] = -1.0;
    Vec x4 = D(many), y4 = D(std::vector<double>(1000));
    EXPECT_EQ(vmlSqrt(x4.a(), y4.a()), 33);
}

TEST(VmlStatus, PowUnderflowsOnlyForNonzeroBases) {
    // Expected: 1e-160 squared is 1e-320, a subnormal; 0 cubed is exactly 0; 2^-1100 underflows.
    // The call is expected to return 34.
    Vec a = D({1e-160, 0.0, 2.0}), b = D({2.0, 3.0, -1100.0}), y = D({1, 1, 1});
    Vec a1 = D({0.0}), b1 = D({3.0}), y1 = D({1});
    // An exact zero from a zero base is no underflow.
    EXPECT_EQ(vmlPow(a1.a(), b1.a(), y1.a()), 0);  // 0^3 is exactly 0
    EXPECT_EQ(vmlPow(a.a(), b.a(), y.a()), 34);
    const double e = 2.0;
    // Exponent 2 for every element: 1e-320, 0 and 4. The first one makes the status 34.
    EXPECT_EQ(vmlPowx(a.a(), &e, y.a()), 34);
}

TEST(VmlStatus, ComplexElementsCountWhole) {
    Vec z = Z({0.0, 0.0}), y = Z({9, 9});
    // log of 0+0i has a real part of -inf, counted as a pole.
    EXPECT_EQ(vmlLn(z.a(), y.a()), 34);  // log 0 = -inf
    EXPECT_TRUE(std::isinf(y.buf[0]) && y.buf[0] < 0);
    // A nonzero numerator over 0 is an infinity (a pole); 0 / 0 has no value.
    Vec a = Z({1.0, 1.0, -2.0, 0.0}), b = Z({0.0, 0.0, 0.0, 0.0}), q = Z({0, 0, 0, 0});
    // (1+1i)/0 and (-2+0i)/0 are poles. The expected parts are (inf, inf) and (-inf, 0).
    EXPECT_EQ(vmlDiv(a.a(), b.a(), q.a()), 34);
    EXPECT_EQ(q.buf, (std::vector<double>{INFINITY, INFINITY, -INFINITY, 0.0}));
    Vec zero = Z({0.0, 0.0}), q0 = Z({0, 0});
    // (0+0i)/(0+0i) is a domain error, 33.
    EXPECT_EQ(vmlDiv(zero.a(), zero.a(), q0.a()), 33);
    Vec big = Z({1e300, 1e300}), p = Z({0, 0});
    // Squaring 1e300+1e300i gives an imaginary part of 2e600, past the double range.
    EXPECT_EQ(vmlMul(big.a(), big.a(), p.a()), 34);
}

// A finite exact result that rounds to a finite double comes back finite and
// clean at the edges of the range; a nonzero exact result that comes out 0 or
// subnormal is an underflow (34), an exact zero is not.
TEST(VmlStatus, RangeEdges) {
    // The largest finite double.
    constexpr double kMax = 1.7976931348623157e308;
    const struct {
        const char* name;
        std::function<int32_t(Vec&)> call;  // into the output
        int32_t status;
        bool finite;
    } cases[] = {
        {"Exp below the overflow",
         [](Vec& y) {
             // Each lambda builds its own input and writes into the y the loop passes in.
             Vec x = D({709.782712893384});
             return vmlExp(x.a(), y.a());
         },
         0, true},
        {"Exp 709.7827112",
         [](Vec& y) {
             Vec x = D({709.78271114955});
             return vmlExp(x.a(), y.a());
         },
         0, true},
        {"Exp overflow",
         [](Vec& y) {
             Vec x = D({709.7827128933841});
             return vmlExp(x.a(), y.a());
         },
         34, false},
        {"Expm1 below the overflow",
         [](Vec& y) {
             Vec x = D({709.78271});
             return vmlExpm1(x.a(), y.a());
         },
         0, true},
        {"Log1p 1e308",
         [](Vec& y) {
             Vec x = D({1e308});
             return vmlLog1p(x.a(), y.a());
         },
         0, true},
        {"Log1p max",
         [](Vec& y) {
             Vec x = D({kMax});
             return vmlLog1p(x.a(), y.a());
         },
         0, true},
        {"TGamma 171.62",
         [](Vec& y) {
             Vec x = D({171.6243769563027});
             return vmlTGamma(x.a(), y.a());
         },
         0, true},
        {"TGamma overflow",
         [](Vec& y) {
             Vec x = D({171.6243769563028});
             return vmlTGamma(x.a(), y.a());
         },
         34, false},
        {"Pow max^1",
         [](Vec& y) {
             Vec a = D({kMax}), b = D({1.0});
             return vmlPow(a.a(), b.a(), y.a());
         },
         0, true},
        {"Pow 2^1023.9999999",
         [](Vec& y) {
             Vec a = D({2.0}), b = D({1023.9999999});
             return vmlPow(a.a(), b.a(), y.a());
         },
         0, true},
        {"Powx 2^1023.9999999",
         [](Vec& y) {
             Vec a = D({2.0});
             const double e = 1023.9999999;
             return vmlPowx(a.a(), &e, y.a());
         },
         0, true},
        {"Cosh near the overflow",
         [](Vec& y) {
             Vec x = D({-710.4758600739439});
             return vmlCosh(x.a(), y.a());
         },
         0, true},
        {"Hypot max, 1",
         [](Vec& y) {
             Vec a = D({kMax}), b = D({1.0});
             return vmlHypot(a.a(), b.a(), y.a());
         },
         0, true},
        {"Mul underflow",
         [](Vec& y) {
             // 1e-200 squared is 1e-400, which rounds to 0. That is finite, yet flagged 34 because
             // the exact result is nonzero.
             Vec a = D({1e-200}), b = D({1e-200});
             return vmlMul(a.a(), b.a(), y.a());
         },
         34, true},
        {"Mul subnormal",
         [](Vec& y) {
             // -1e-320 is subnormal and inexact, so it is flagged.
             Vec a = D({1e-160}), b = D({-1e-160});
             return vmlMul(a.a(), b.a(), y.a());
         },
         34, true},
        {"Mul exact zero",
         [](Vec& y) {
             // 0 times anything finite is an exact 0, so it is not flagged.
             Vec a = D({0.0}), b = D({1e-200});
             return vmlMul(a.a(), b.a(), y.a());
         },
         0, true},
        {"Div underflow",
         [](Vec& y) {
             // 1e-600 rounds to 0: flagged.
             Vec a = D({1e-300}), b = D({1e300});
             return vmlDiv(a.a(), b.a(), y.a());
         },
         34, true},
        {"Div by an infinity",
         [](Vec& y) {
             // 1/inf is an exact 0: not flagged.
             Vec a = D({1.0}), b = D({INFINITY});
             return vmlDiv(a.a(), b.a(), y.a());
         },
         0, true},
        {"Sqr underflow",
         [](Vec& y) {
             Vec x = D({1e-200});
             return vmlSqr(x.a(), y.a());
         },
         34, true},
        {"Sqr zero",
         [](Vec& y) {
             Vec x = D({-0.0});
             return vmlSqr(x.a(), y.a());
         },
         0, true},
        {"Inv subnormal",
         [](Vec& y) {
             // 1/DBL_MAX, about 5.6e-309, is a rounded subnormal.
             Vec x = D({kMax});
             return vmlInv(x.a(), y.a());
         },
         34, true},
        {"LinearFrac underflow",
         [](Vec& y) {
             Vec a = D({1e-300}), b = D({1e300});
             // Argument order is a, b, then scale and shift for a, then for b:
             // (1e-300*1+0)/(1e300*1+0), about 1e-600, underflows.
             return vmlLinearFrac(a.a(), b.a(), 1.0, 0.0, 1.0, 0.0, y.a());
         },
         34, true},
        // An exact subnormal result is no underflow; a rounded one is.
        {"Mul exact subnormal",
         [](Vec& y) {
             // 2^-1000 times -3*2^-40 is -3*2^-1040. That is subnormal but on the 2^-1074 grid, so
             // it is exact and not flagged.
             Vec a = D({0x1p-1000}), b = D({-0x3p-40});
             return vmlMul(a.a(), b.a(), y.a());
         },
         0, true},
        {"Mul subnormal times 1",
         [](Vec& y) {
             // Multiplying by 1 returns the least subnormal exactly.
             Vec a = D({5e-324}), b = D({1.0});
             return vmlMul(a.a(), b.a(), y.a());
         },
         0, true},
        {"Mul rounded subnormal",
         [](Vec& y) {
             // 1.5*(1+2^-52)*2^-1070 needs bits below 2^-1074, so it rounds and is flagged.
             Vec a = D({0x1.8p-1000}), b = D({0x1.0000000000001p-70});
             return vmlMul(a.a(), b.a(), y.a());
         },
         34, true},
        {"Div exact subnormal",
         [](Vec& y) {
             // 3*2^-1070 / 3 is exactly 2^-1070.
             Vec a = D({0x3p-1070}), b = D({3.0});
             return vmlDiv(a.a(), b.a(), y.a());
         },
         0, true},
        {"Div halving the least subnormal",
         [](Vec& y) {
             // 2^-1074 / 2 is 2^-1075, a tie that rounds to 0, flagged.
             Vec a = D({5e-324}), b = D({2.0});
             return vmlDiv(a.a(), b.a(), y.a());
         },
         34, true},
        {"Sqr exact subnormal",
         [](Vec& y) {
             // (3*2^-531)^2 is 9*2^-1062, exact on the subnormal grid.
             Vec x = D({-0x3p-531});
             return vmlSqr(x.a(), y.a());
         },
         0, true},
        {"Inv exact subnormal",
         [](Vec& y) {
             // 1/-2^1023 is exactly -2^-1023.
             Vec x = D({-0x1p1023});
             return vmlInv(x.a(), y.a());
         },
         0, true},
        {"Inv rounded subnormal",
         [](Vec& y) {
             // 1/(3*2^1021) is a third of 2^-1021, which is not representable, so it rounds.
             Vec x = D({0x3p1021});
             return vmlInv(x.a(), y.a());
         },
         34, true},
        {"LinearFrac passes a subnormal through",
         [](Vec& y) {
             Vec a = D({5e-324}), b = D({7.0});
             // (a*1+0)/(b*0+1) returns a = 2^-1074 unchanged.
             return vmlLinearFrac(a.a(), b.a(), 1.0, 0.0, 0.0, 1.0, y.a());
         },
         0, true},
        {"LinearFrac numerator underflow",
         [](Vec& y) {
             Vec a = D({1e-200}), b = D({7.0});
             // The scale 1e-200 times a = 1e-200 underflows in the numerator.
             return vmlLinearFrac(a.a(), b.a(), 1e-200, 0.0, 0.0, 1.0, y.a());
         },
         34, true},
    };
    // The output starts at 0.5, so a finite check on an unwritten output would not fail by itself;
    // status and errno are checked too.
    for (const auto& c : cases) {
        Vec y = D({0.5});
        errno = 0;
        EXPECT_EQ(c.call(y), c.status) << c.name;
        EXPECT_EQ(errno, c.status) << c.name;
        EXPECT_EQ(std::isfinite(y.buf[0]), c.finite) << c.name << " " << y.buf[0];
    }
}

// Rint and NearbyInt round in the current mode, in vector lanes and tails alike.
TEST(VmlRounding, RintAndNearbyIntFollowTheRoundingMode) {
    // 2^51+0.5 is an exact halfway case at that magnitude. 4503599627370497 is 2^52+1, already an
    // integer, and must come back unchanged.
    const std::vector<double> x = {-2.5, 0.5, -0.5, 2.5, 1.25, -1.75, 0x1p51 + 0.5, 4503599627370497.0, -0.0};
    const struct {
        int mode;
        std::vector<double> want;
    } cases[] = {
        {FE_TONEAREST, {-2, 0, -0.0, 2, 1, -2, 0x1p51, 4503599627370497.0, -0.0}},
        {FE_UPWARD, {-2, 1, -0.0, 3, 2, -1, 0x1p51 + 1, 4503599627370497.0, -0.0}},
        {FE_DOWNWARD, {-3, 0, -1, 2, 1, -2, 0x1p51, 4503599627370497.0, -0.0}},
        {FE_TOWARDZERO, {-2, 0, -0.0, 2, 1, -1, 0x1p51, 4503599627370497.0, -0.0}},
    };
    const int saved = std::fegetround();
    for (const auto& c : cases) {
        // Three copies: a whole vector's worth and a tail.
        std::vector<double> in, want;
        // 27 elements, so the values land in vector lanes and in a tail.
        for (int k = 0; k < 3; ++k) {
            in.insert(in.end(), x.begin(), x.end());
            want.insert(want.end(), c.want.begin(), c.want.end());
        }
        for (Unary fn : {vmlRint, vmlNearbyInt}) {
            Vec a = D(in), y = D(std::vector<double>(in.size(), 7.0));
            // The mode is set only around the call, so gtest's own arithmetic runs in the saved
            // mode.
            std::fesetround(c.mode);
            const int32_t st = fn(a.a(), y.a());
            std::fesetround(saved);
            EXPECT_EQ(st, 0);
            for (size_t i = 0; i < in.size(); ++i)
                EXPECT_EQ(UlpDistance(y.buf[i], want[i]), 0) << c.mode << " " << in[i] << " gave " << y.buf[i];
        }
    }
}

// The approximations hold their bounds whatever the caller's rounding mode
// (they assume rounding to nearest: upward, Cbrt came out halved near 1e300
// and Cosh 4% low near its overflow) and leave that mode as it was; the
// IEEE operations round in it.
TEST(VmlRounding, ApproximationsIgnoreTheRoundingMode) {
    const struct {
        const char* name;
        Unary fn;
        std::vector<double> x;
    } cases[] = {
        {"Cbrt", vmlCbrt, {9.997500624843839e+296, -6.6933266683329168e+299, 27.0}},
        {"Cosh", vmlCosh, {-709.82254436390906, 1.5}},
        {"Sinh", vmlSinh, {-709.82254436390906, 0.25}},
        {"Cos", vmlCos, {937.7655586103474, -463.38415396150958}},
        {"CdfNorm", vmlCdfNorm, {-31.674206448387903, -4.9143964008997756}},
        {"CdfNormInv", vmlCdfNormInv, {2.5477010313223576e-175, 0.3}},
        {"ErfInv", vmlErfInv, {0.51637090727318169, -0.9882529367658085}},
        {"Erfc", vmlErfc, {26.533991502124465, 1.0}},
        {"Exp", vmlExp, {-744.0, 709.7, 1.0}},
        {"TGamma", vmlTGamma, {171.6243769563027, -0.5}},
    };
    const int saved = std::fegetround();
    for (const auto& c : cases) {
        // The reference comes from the mode the test starts in.
        Vec a = D(c.x), want = D(std::vector<double>(c.x.size()));
        const int32_t want_status = c.fn(a.a(), want.a());
        for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
            Vec y = D(std::vector<double>(c.x.size()));
            std::fesetround(mode);
            const int32_t st = c.fn(a.a(), y.a());
            // Read before restoring, to show the export left the caller's mode in place.
            const int kept = std::fegetround();
            std::fesetround(saved);
            // The status must match the reference in every mode, as well as the bits.
            EXPECT_EQ(st, want_status) << c.name << " " << mode;
            EXPECT_EQ(kept, mode) << c.name;
            for (size_t i = 0; i < c.x.size(); ++i)
                EXPECT_EQ(UlpDistance(y.buf[i], want.buf[i]), 0) << c.name << " " << mode << " " << c.x[i];
        }
    }
    // IEEE addition must honour the mode: upward, 1 + 1e-30 becomes the next double above 1.
    Vec one = D({1.0}), tiny = D({1e-30}), sum = D({0.0});
    std::fesetround(FE_UPWARD);
    vmlAdd(one.a(), tiny.a(), sum.a());
    std::fesetround(saved);
    EXPECT_EQ(sum.buf[0], std::nextafter(1.0, 2.0));
}

// A fraction takes the sign of x, zero fractions included, whatever the
// rounding mode (x - trunc(x) alone gives +0 for -3 to nearest and -0 for 3
// downward).
TEST(VmlRounding, FractionsKeepTheSignOfX) {
    const std::vector<double> x = {-0.0, 0.0, -3.0, 3.0, -2.5, 1e300, -1e300, -INFINITY, INFINITY, 0.75};
    // Modf's integer parts; infinities are their own integer part.
    const std::vector<double> whole = {-0.0, 0.0, -3.0, 3.0, -2.0, 1e300, -1e300, -INFINITY, INFINITY, 0.0};
    // Every fraction, zero included, carries x's sign; the fraction of an infinity is a zero of
    // its sign.
    const std::vector<double> frac = {-0.0, 0.0, -0.0, 0.0, -0.5, 0.0, -0.0, -0.0, 0.0, 0.75};
    const int saved = std::fegetround();
    for (int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
        // w and f2 copy f's 7.0 fill, so every output starts unwritten.
        Vec a = D(x), f = D(std::vector<double>(x.size(), 7.0)), w = D(f.buf), f2 = D(f.buf);
        std::fesetround(mode);
        // OR of both statuses: the sum is 0 only when both calls return 0.
        const int32_t st = vmlFrac(a.a(), f.a()) | vmlModf(a.a(), w.a(), f2.a());
        std::fesetround(saved);
        EXPECT_EQ(st, 0);
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(UlpDistance(f.buf[i], frac[i]), 0) << mode << " Frac " << x[i] << " gave " << f.buf[i];
            EXPECT_EQ(UlpDistance(f2.buf[i], frac[i]), 0) << mode << " Modf " << x[i] << " gave " << f2.buf[i];
            EXPECT_EQ(UlpDistance(w.buf[i], whole[i]), 0) << mode << " Modf " << x[i] << " gave " << w.buf[i];
        }
    }
}

// ---- Variant, count and argument order ----

TEST(VmlExports, OutputChoosesVariant) {
    // One export serves both variants; the element type comes from the objects' flags.
    Vec a = D({1.5, -2.0}), b = D({0.25, 4.0}), y = D({0, 0});
    EXPECT_EQ(vmlAdd(a.a(), b.a(), y.a()), 0);
    EXPECT_EQ(y.buf, (std::vector<double>{1.75, 2.0}));
    Vec za = Z({1, 2, 3, 4}), zb = Z({5, 6, 7, 8}), zy = Z({0, 0, 0, 0});
    EXPECT_EQ(vmlAdd(za.a(), zb.a(), zy.a()), 0);
    EXPECT_EQ(zy.buf, (std::vector<double>{6, 8, 10, 12}));
    // Sub and Div keep their operand order; Mul of complex numbers.
    EXPECT_EQ(vmlSub(zb.a(), za.a(), zy.a()), 0);
    EXPECT_EQ(zy.buf, (std::vector<double>{4, 4, 4, 4}));
    EXPECT_EQ(vmlMul(za.a(), zb.a(), zy.a()), 0);
    // (1+2i)(5+6i) = (5-12) + (6+10)i, and likewise for (3+4i)(7+8i).
    EXPECT_EQ(zy.buf, (std::vector<double>{5 - 12, 6 + 10, 21 - 32, 28 + 24}));
    EXPECT_EQ(vmlMulByConj(za.a(), zb.a(), zy.a()), 0);
    // a times the conjugate of b: (1+2i)(5-6i) = (5+12) + (10-6)i.
    EXPECT_EQ(zy.buf, (std::vector<double>{5 + 12, 2 * 5 - 1 * 6, 21 + 32, 4 * 7 - 3 * 8}));
    EXPECT_EQ(vmlDiv(b.a(), a.a(), y.a()), 0);
    // b over a, in operand order: 0.25/1.5 and 4.0/-2.0.
    EXPECT_EQ(y.buf, (std::vector<double>{0.25 / 1.5, -2.0}));
    // Smith's division keeps huge operands finite.
    Vec h = Z({1e300, 1e300}), g = Z({1e300, 1e300}), q = Z({0, 0});
    EXPECT_EQ(vmlDiv(h.a(), g.a(), q.a()), 0);
    EXPECT_EQ(q.buf, (std::vector<double>{1.0, 0.0}));
}

TEST(VmlExports, MatricesActOnTheirStoredElements) {
    // A dense 2 x 2 matrix: its four stored elements.
    std::vector<double> a = {1, 4, 9, 16}, out(4);
    ZelMatrix m{}, r{};
    m.type = r.type = ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE;
    m.data = a.data(), r.data = out.data();
    // Count is rows times columns: the export walks all four stored elements.
    m.size = m.capacity = m.count = r.size = r.capacity = r.count = 4;
    m.rows = m.columns = r.rows = r.columns = 2;
    EXPECT_EQ(vmlSqrt(reinterpret_cast<ZelArray*>(&m), reinterpret_cast<ZelArray*>(&r)), 0);
    EXPECT_EQ(out, (std::vector<double>{1, 2, 3, 4}));
}

TEST(VmlExports, RoundingTreatsComplexPartsAsDoubles) {
    // Three complex numbers; each part is rounded as its own double.
    Vec x = Z({1.5, -1.5, 2.5, -0.5, 0.49, 7.0}), y = Z({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(vmlCeil(x.a(), y.a()), 0);
    // Vector comparison uses ==, so -0.0 and 0.0 are not told apart here.
    EXPECT_EQ(y.buf, (std::vector<double>{2, -1, 3, -0.0, 1, 7}));
    const struct {
        Unary fn;
        std::vector<double> want;
    } cases[] = {
        {vmlFloor, {1, -2, 2, -1, 0, 7}},
        {vmlTrunc, {1, -1, 2, -0.0, 0, 7}},
        {vmlRound, {2, -2, 3, -1, 0, 7}},
        {vmlFrac, {0.5, -0.5, 0.5, -0.5, 0.49, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fn(x.a(), y.a()), 0);
        EXPECT_EQ(y.buf, c.want);
    }
    Vec d = D({2.5, -2.5, 3.5}), r = D({0, 0, 0});
    // In the default to-nearest mode, halves go to even: 2.5 gives 2, -2.5 gives -2 and 3.5 gives
    // 4.
    EXPECT_EQ(vmlRint(d.a(), r.a()), 0);
    EXPECT_EQ(r.buf, (std::vector<double>{2, -2, 4}));
    EXPECT_EQ(vmlNearbyInt(d.a(), r.a()), 0);
    EXPECT_EQ(r.buf, (std::vector<double>{2, -2, 4}));
}

TEST(VmlExports, MixedShapes) {
    // Complex in, real out: |3+4i| = 5 and |-5+12i| = 13.
    Vec z = Z({3, 4, -5, 12}), m = D({0, 0});
    EXPECT_EQ(vmlAbs(z.a(), m.a()), 0);
    EXPECT_EQ(m.buf, (std::vector<double>{5, 13}));
    EXPECT_EQ(vmlArg(z.a(), m.a()), 0);
    EXPECT_DOUBLE_EQ(m.buf[0], std::atan2(4.0, 3.0));
    Vec c = Z({0, 0, 0, 0});
    EXPECT_EQ(vmlConj(z.a(), c.a()), 0);
    EXPECT_EQ(c.buf, (std::vector<double>{3, -4, -5, -12}));
    Vec x = D({1.0, -2.5}), ip = D({0, 0}), fp = D({0, 0});
    EXPECT_EQ(vmlModf(x.a(), ip.a(), fp.a()), 0);
    EXPECT_EQ(ip.buf, (std::vector<double>{1, -2}));
    EXPECT_EQ(fp.buf, (std::vector<double>{0, -0.5}));
    Vec s = D({0, 0}), co = D({0, 0});
    // Sines and cosines go to separate outputs; only the second element is checked, within 1 ulp
    // of libm.
    EXPECT_EQ(vmlSinCos(x.a(), s.a(), co.a()), 0);
    EXPECT_LE(UlpDistance(s.buf[1], std::sin(-2.5)), 1);
    EXPECT_LE(UlpDistance(co.buf[1], std::cos(-2.5)), 1);
    Vec a = D({1, 2}), b = D({3, 4}), y = D({0, 0});
    // (2*1+1)/(0.5*3-1) = 3/0.5 and (2*2+1)/(0.5*4-1) = 5/1.
    EXPECT_EQ(vmlLinearFrac(a.a(), b.a(), 2, 1, 0.5, -1, y.a()), 0);
    EXPECT_EQ(y.buf, (std::vector<double>{3 / 0.5, 5 / 1.0}));
    const double e = 2.0;
    EXPECT_EQ(vmlPowx(b.a(), &e, y.a()), 0);
    EXPECT_EQ(y.buf, (std::vector<double>{9, 16}));
    const ZelComplex ze{2.0, 0.0};
    Vec zi = Z({0, 1}), zo = Z({0, 0});
    // Complex Powx takes a ZelComplex exponent: i^2 = -1, checked within 1e-15 rather than
    // exactly.
    EXPECT_EQ(vmlPowx(zi.a(), &ze, zo.a()), 0);
    EXPECT_NEAR(zo.buf[0], -1.0, 1e-15);
    EXPECT_NEAR(zo.buf[1], 0.0, 1e-15);
}

TEST(VmlExports, InPlaceAndLongArraysMatchElementwise) {
    // 1000 elements cross several blocks and leave a partial vector.
    std::vector<double> v(1001);
    // Values run from -50 to 50 in steps of 0.1.
    for (size_t i = 0; i < v.size(); ++i) v[i] = -50.0 + 0.1 * static_cast<double>(i);
    Vec x = D(v);
    // Input and output are the same header, so the result overwrites the input.
    EXPECT_EQ(vmlExp(x.a(), x.a()), 0);
    for (size_t i = 0; i < v.size(); ++i) ASSERT_LE(UlpDistance(x.buf[i], std::exp(v[i])), 1) << i;
    Vec a = D(v), b = D(v);
    // The second operand is also the output.
    EXPECT_EQ(vmlHypot(a.a(), b.a(), b.a()), 0);
    for (size_t i = 0; i < v.size(); ++i) ASSERT_LE(UlpDistance(b.buf[i], std::hypot(v[i], v[i])), 1) << i;
    Vec s = D(v);
    Vec c = D(std::vector<double>(v.size()));
    // Sines overwrite the input, yet the cosines are checked against the original values, so each
    // input must still be read before its slot is overwritten.
    EXPECT_EQ(vmlSinCos(s.a(), s.a(), c.a()), 0);
    for (size_t i = 0; i < v.size(); ++i) ASSERT_LE(UlpDistance(c.buf[i], std::cos(v[i])), 1) << i;
    // Complex results written over an operand, and complex rounding in place,
    // equal the same calls into a separate output.
    const std::vector<double> w(v.begin(), v.end() - 1);
    Vec za = Z(w), zb = Z(std::vector<double>(w.rbegin(), w.rend())), apart = Z(std::vector<double>(w.size()));
    const Binary complex_ops[] = {vmlMul, vmlDiv, vmlMulByConj};
    for (Binary op : complex_ops) {
        Vec over = Z(w);
        // Over is both the first operand and the output. Its status and bits must equal a call
        // into a separate output.
        EXPECT_EQ(op(za.a(), zb.a(), apart.a()), op(over.a(), zb.a(), over.a()));
        EXPECT_EQ(over.buf, apart.buf);
    }
    Vec round = Z(w);
    EXPECT_EQ(vmlRound(za.a(), apart.a()), 0);
    EXPECT_EQ(vmlRound(round.a(), round.a()), 0);
    EXPECT_EQ(round.buf, apart.buf);
}

TEST(VmlExports, ThreadsMatchOneThread) {
    std::vector<double> v(3000);
    // 3000 values from -3 to about 3, covering domain edges of Ln, Atanh and ErfInv.
    for (size_t i = 0; i < v.size(); ++i) v[i] = -3.0 + 0.002 * static_cast<double>(i);
    v[17] = -1.0 / 0.0;  // some flagged elements too
    const Unary fns[] = {vmlExp, vmlLn, vmlErfInv, vmlCdfNorm, vmlTGamma, vmlSin, vmlAtanh, vmlInvCbrt};
    std::vector<std::vector<double>> want;
    std::vector<int32_t> want_status;
    // Single-threaded reference results and statuses, computed before any thread starts.
    for (Unary fn : fns) {
        Vec x = D(v), y = D(std::vector<double>(v.size()));
        want_status.push_back(fn(x.a(), y.a()));
        want.push_back(y.buf);
    }
    std::vector<int> bad(8, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < 8; ++t)
        pool.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (size_t k = 0; k < std::size(fns); ++k) {
                    // Rotates the order by thread, so different threads run different functions at
                    // the same time.
                    const size_t f = (k + static_cast<size_t>(t)) % std::size(fns);
                    Vec x = D(v), y = D(std::vector<double>(v.size()));
                    // errno is per thread; each call must leave it equal to its own status.
                    errno = 0;
                    const int32_t st = fns[f](x.a(), y.a());
                    // Each thread adds to its own slot only, so the counters need no locking.
                    // Expectations run after the joins, on the main thread.
                    bad[t] += st != want_status[f] || errno != st ||
                              std::memcmp(y.buf.data(), want[f].data(), v.size() * 8) != 0;
                }
        });
    for (auto& th : pool) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(bad[t], 0) << t;
}

// Hosts call from threads with small stacks (64 KB, their own frames
// included): every family, over several blocks, runs within 32 KB of stack,
// below which a guard page stops it.
TEST(VmlExports, RunWithinASmallStack) {
    // Static, because the lambda must capture nothing to convert to the plain function pointer
    // that makecontext runs.
    static std::vector<double> p, big;
    static int32_t status;
    p.clear();
    big.clear();
    for (int i = 0; i < 3000; ++i) {
        p.push_back((i + 0.5) / 3000.0);
        big.push_back(-40.0 + 0.027 * i);
    }
    // Stays -1 if the run never finishes.
    status = -1;
    const auto run = [] {
        Vec x = D(p), b = D(big), y = D(std::vector<double>(p.size())), y2 = D(y.buf);
        Vec z = Z(std::vector<double>(2 * p.size(), 0.25)), zy = Z(z.buf);
        int32_t st = 0;
        for (Unary fn : {vmlCdfNormInv, vmlErfInv, vmlErfcInv, vmlCdfNorm, vmlExp, vmlTGamma, vmlSqrt})
            st |= fn(x.a(), y.a()) | fn(b.a(), b.a());
        st |= vmlSinCos(x.a(), y.a(), y2.a()) | vmlSinCos(x.a(), x.a(), y2.a()) | vmlCIS(x.a(), z.a());
        st |= vmlMul(z.a(), zy.a(), z.a()) | vmlPow(x.a(), x.a(), x.a()) | vmlLn(z.a(), z.a()) | vmlAbs(zy.a(), y.a());
        // Masks out the bits of 33 and 34: 33|34 gives 35, which masks to 0. A refusal such as 13
        // or 22 leaves bits set and fails.
        status = st & ~(33 | 34);  // only that every call ran
    };
    // 4 KB guard page below a 32 KB stack.
    constexpr size_t kGuard = 4096, kStack = 32 * 1024;
    void* mem = mmap(nullptr, kGuard + kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    // The lowest page becomes inaccessible; a stack growing down past 32 KB faults there instead
    // of running into other memory.
    ASSERT_EQ(mprotect(mem, kGuard, PROT_NONE), 0);
    static ucontext_t caller, callee;
    ASSERT_EQ(getcontext(&callee), 0);
    callee.uc_stack.ss_sp = static_cast<char*>(mem) + kGuard;
    callee.uc_stack.ss_size = kStack;
    // When body returns, control resumes in the caller at the swapcontext below.
    callee.uc_link = &caller;
    static void (*body)() = run;
    makecontext(
        &callee, [] { body(); }, 0);
    // Returns 0 once the callee has finished and uc_link has switched back.
    ASSERT_EQ(swapcontext(&caller, &callee), 0);
    munmap(mem, kGuard + kStack);
    EXPECT_EQ(status, 0);
}

// Every instruction set this processor runs computes what the widest does:
// bit for bit where the kernels are IEEE operations alone, within an ulp or
// two where each set has its own SLEEF functions, within the bound where
// only some sets fuse multiply-adds.
TEST(VmlLanes, EverySetAgreesWithTheWidest) {
    // Must run before __builtin_cpu_supports is used.
    __builtin_cpu_init();
    const struct {
        const kit::VmLanes* lanes;
        bool runs;
    } sets[] = {
        {&kit::kVmLanesSse2, true},
        {&kit::kVmLanesAvx, __builtin_cpu_supports("avx") != 0},
        {&kit::kVmLanesAvx2, __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")},
        {&kit::kVmLanesAvx512, __builtin_cpu_supports("avx512f") != 0},
    };
    const kit::VmLanes& widest = kit::VmWidest();
    // 301 values (a partial last vector) over many scales, and the specials.
    std::vector<double> x;
    // 290 values scaled by 2^-11 to 2^11. They are positive when i is a multiple of 3 and negative
    // otherwise; x[0] is 0 because sin 0 is 0.
    for (int i = 0; i < 290; ++i) x.push_back(std::ldexp(std::sin(i * 1.7), (i % 23) - 11) * (i % 3 == 0 ? 1.0 : -1.0));
    // 11 specials bring m to 301.
    for (double v : {0.0, -0.0, 1.0, -1.0, 2.0, HUGE_VAL, -HUGE_VAL, std::nan(""), 5e-324, 1e300, 0.5}) x.push_back(v);
    const size_t m = x.size();
    using kit::VmFunc;
    // Kernels that must match the widest set bit for bit.
    const VmFunc exact[] = {VmFunc::Abs,     VmFunc::Inv,  VmFunc::Sqr,   VmFunc::Sqrt,
                            VmFunc::InvSqrt, VmFunc::Ceil, VmFunc::Floor, VmFunc::Trunc,
                            VmFunc::Round,   VmFunc::Frac, VmFunc::Rint,  VmFunc::NearbyInt};
    for (const auto& set : sets) {
        if (!set.runs) continue;
        const kit::VmLanes& l = *set.lanes;
        for (int f = 0; f < static_cast<int>(VmFunc::Count); ++f) {
            // Each set must provide exactly the same functions as the widest set.
            ASSERT_EQ(l.unary[f] == nullptr, widest.unary[f] == nullptr) << l.name << " " << f;
            if (l.unary[f] == nullptr) continue;
            std::vector<double> got(m), want(m);
            const bool flagged = l.unary[f](x.data(), got.data(), m, true);
            const bool widest_flagged = widest.unary[f](x.data(), want.data(), m, true);
            const bool is_exact =
                std::find(std::begin(exact), std::end(exact), static_cast<VmFunc>(f)) != std::end(exact);
            // Horner's rule of AS 241 rounds once a step with fused
            // multiply-adds and twice without.
            const bool inverse_normal = f == static_cast<int>(VmFunc::CdfNormInv) ||
                                        f == static_cast<int>(VmFunc::ErfInv) || f == static_cast<int>(VmFunc::ErfcInv);
            // The flag results are compared only for the exact kernels.
            if (is_exact) {
                EXPECT_EQ(flagged, widest_flagged) << l.name << " " << f;
            }
            // Allowed distances: 0 for exact kernels, 6 for the inverse-normal family, 2 for the
            // rest.
            for (size_t j = 0; j < m; ++j)
                EXPECT_LE(UlpDistance(got[j], want[j]), is_exact         ? 0
                                                        : inverse_normal ? 6
                                                                         : 2)
                    << l.name << " " << f << " " << x[j];
        }
        // The arithmetic and its range test.
        std::vector<double> b(x.rbegin(), x.rend());
        b[5] = 1e-300;  // an underflowing product and quotient
        for (auto op : {&kit::VmLanes::add, &kit::VmLanes::sub, &kit::VmLanes::mul, &kit::VmLanes::div,
                        &kit::VmLanes::complex_mul, &kit::VmLanes::complex_mul_by_conj}) {
            // 40 elements, then all but the last.
            for (size_t n : {size_t{40}, m - 1}) {  // clean, and with the specials
                std::vector<double> got(n), want(n);
                // The returned flag and every output bit must match the widest set.
                EXPECT_EQ((l.*op)(x.data(), b.data(), got.data(), n), (widest.*op)(x.data(), b.data(), want.data(), n))
                    << l.name;
                EXPECT_EQ(std::memcmp(got.data(), want.data(), n * 8), 0) << l.name;
            }
        }
        // Expected false over the first 40 values with a threshold of 0, and true over all values,
        // specials included.
        EXPECT_EQ(l.any_suspect(x.data(), 40, 0.0), false);
        EXPECT_EQ(l.any_suspect(x.data(), m, 0.0), true);
        EXPECT_EQ(l.any_suspect(x.data(), 40, DBL_MIN), true);  // x[0] is 0
    }
}

// ---- Refusals ----

TEST(VmlExports, CountZeroAndNegative) {
    // Count 0 with null data pointers: nothing is read, and the status is 0.
    Vec x = D({}), y = D({});
    x.v.data = y.v.data = nullptr;
    EXPECT_EQ(vmlSin(x.a(), y.a()), 0);
    Vec bad = D({1.0}), out = D({0.0});
    bad.v.count = -1;
    SetLastError(0);
    errno = 0;
    // A negative count is refused with 22, errno is set to match, and the count's position 1 is
    // reported.
    EXPECT_EQ(vmlSin(bad.a(), out.a()), 22);
    EXPECT_EQ(errno, 22);
    EXPECT_EQ(ZelGetLastError(), 1);
}

// Refusals come in the routine's argument order (count 1, then the
// pointers), before the objects' types and sizes, and reach xerbla_ with
// their position.
TEST(VmlExports, RefusalsInArgumentOrder) {
    Vec a = D({1.0}), b = D({2.0}), y = D({0.0});
    Vec negative = D({1.0}), empty = D({});
    negative.v.count = -1;
    // A one-element integer vector, used as a wrongly typed output.
    Vec i1(kIntVector, {0});
    const struct {
        const char* name;
        std::function<int32_t()> call;
        int32_t status;
        int32_t position;  // in ZelLastError; 0 for none
    } cases[] = {
        {"unary x", [&] { return vmlExp(nullptr, y.a()); }, 13, 2},
        {"unary y", [&] { return vmlExp(a.a(), nullptr); }, 13, 3},
        {"double-only y", [&] { return vmlErf(a.a(), nullptr); }, 13, 3},
        {"binary b", [&] { return vmlAdd(a.a(), nullptr, y.a()); }, 13, 3},
        {"binary y", [&] { return vmlAdd(a.a(), b.a(), nullptr); }, 13, 4},
        {"binary b before y", [&] { return vmlAdd(a.a(), nullptr, nullptr); }, 13, 3},
        {"powx exponent", [&] { return vmlPowx(a.a(), nullptr, y.a()); }, 13, 3},
        {"powx exponent before y", [&] { return vmlPowx(a.a(), nullptr, nullptr); }, 13, 3},
        {"powx y", [&] { return vmlPowx(a.a(), &b.buf[0], nullptr); }, 13, 4},
        {"linear frac y", [&] { return vmlLinearFrac(a.a(), b.a(), 1, 0, 1, 0, nullptr); }, 13, 8},
        {"sincos cosines", [&] { return vmlSinCos(a.a(), y.a(), nullptr); }, 13, 4},
        {"abs x", [&] { return vmlAbs(nullptr, y.a()); }, 13, 2},
        {"negative count before null y", [&] { return vmlExp(negative.a(), nullptr); }, 22, 1},
        {"negative count before integer y", [&] { return vmlExp(negative.a(), i1.a()); }, 22, 1},
        {"negative count, rounding", [&] { return vmlCeil(negative.a(), y.a()); }, 22, 1},
        // With nothing to compute, only what the export itself reads is required.
        {"count 0, variant object", [&] { return vmlExp(empty.a(), nullptr); }, 13, 3},
        {"count 0, rounding output", [&] { return vmlRound(empty.a(), nullptr); }, 13, 3},
        {"count 0, other output", [&] { return vmlErf(empty.a(), nullptr); }, 0, 0},
        {"count 0, second operand", [&] { return vmlAdd(empty.a(), nullptr, y.a()); }, 0, 0},
        {"null before wrong type", [&] { return vmlAdd(a.a(), nullptr, i1.a()); }, 13, 3},
    };
    // Both error records are cleared first, so each case's values are its own.
    for (const auto& c : cases) {
        SetLastError(0);
        errno = 0;
        EXPECT_EQ(c.call(), c.status) << c.name;
        EXPECT_EQ(errno, c.status) << c.name;
        EXPECT_EQ(ZelGetLastError(), c.position) << c.name;
    }
    // No refused call wrote into y.
    EXPECT_EQ(y.buf[0], 0.0);
}

TEST(VmlExports, WrongTypesAndShortObjectsWriteNothing) {
    Vec d1 = D({1.0, 2.0}), d2 = D({3.0, 4.0});
    Vec shortd = D({7.0});
    Vec z2 = Z({1, 2, 3, 4});
    Vec i2(kIntVector, {0, 0});
    i2.v.count = i2.v.size = i2.v.capacity = 2;
    Vec shortz = Z({7, 7});
    const struct {
        const char* name;
        int32_t status;
        int32_t want;
    } cases[] = {
        {"integer output", vmlAdd(d1.a(), d2.a(), i2.a()), ZEL_E_TYPE},
        {"integer input, double output", vmlSin(i2.a(), shortd.a()), ZEL_E_TYPE},
        {"complex a, double y", vmlAdd(z2.a(), d2.a(), d1.a()), ZEL_E_TYPE},
        {"double a, complex y", vmlAdd(d1.a(), d2.a(), z2.a()), ZEL_E_TYPE},
        {"short output", vmlExp(d1.a(), shortd.a()), ZEL_E_SIZE},
        {"short second operand", vmlAdd(d1.a(), shortd.a(), d2.a()), ZEL_E_SIZE},
        {"short complex output", vmlExp(z2.a(), shortz.a()), ZEL_E_SIZE},
        {"complex rounding of double x", vmlCeil(d1.a(), z2.a()), ZEL_E_TYPE},
        {"double-only with complex", vmlErf(z2.a(), shortd.a()), ZEL_E_TYPE},
        {"abs complex into complex", vmlAbs(z2.a(), shortz.a()), ZEL_E_TYPE},
        {"cis into double", vmlCIS(d1.a(), d2.a()), ZEL_E_TYPE},
    };
    for (const auto& c : cases) EXPECT_EQ(c.status, c.want) << c.name;
    // The refused calls left every output untouched.
    EXPECT_EQ(shortd.buf[0], 7.0);
    EXPECT_EQ(shortz.buf, (std::vector<double>{7, 7}));
    EXPECT_EQ(i2.buf, (std::vector<double>{0, 0}));
    // A header whose count passes its capacity.
    Vec damaged = D({1.0});
    // Count 5 exceeds the header's capacity of 1, so the call is expected to fail with ZEL_E_SIZE.
    damaged.v.count = 5;
    Vec out = D({0, 0, 0, 0, 0});
    EXPECT_EQ(vmlExp(damaged.a(), out.a()), ZEL_E_SIZE);
    // The refusal wrote nothing into the output.
    EXPECT_EQ(out.buf[0], 0.0);
}

TEST(VmlMessages, Texts) {
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, ""},
        {14, "Undefined error."},
        {1, "Undefined error."},
        {13, "NULL pointer is passed."},
        {34, "At least one of array values caused a singularity, overflow or underflow."},
        {-2212, "You cannot edit this parameter."},
    };
    for (const auto& c : cases) {
        char buf[ZEL_VML_MESSAGE_SIZE];
        // Filled with 'x', so a missing terminator would make EXPECT_STREQ fail.
        std::memset(buf, 'x', sizeof buf);
        // With a null buffer, the function only returns the text's length.
        EXPECT_EQ(ZelGetVmlErrorString(c.code, nullptr), static_cast<int32_t>(std::strlen(c.text)));
        EXPECT_EQ(ZelGetVmlErrorString(c.code, buf), static_cast<int32_t>(std::strlen(c.text)));
        EXPECT_STREQ(buf, c.text);
    }
}

}  // namespace
