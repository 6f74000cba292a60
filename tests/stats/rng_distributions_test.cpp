// Statistical checks of every distribution through the draw exports: 10^5
// draws with a fixed seed, mean and variance within about six standard
// errors, and a Kolmogorov-Smirnov (continuous) or chi-square (discrete)
// test against Boost.Math's distribution functions, with bounds far in the
// tail so that a correct generator passes.
#include <gtest/gtest.h>

#include <math.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <vector>

#include <boost/math/distributions.hpp>

#include "zel/zel_objects.h"
#include "zel/zel_stats.h"

namespace bm = boost::math;

namespace {

// One sample size serves the draws, the Kolmogorov-Smirnov scaling and the chi-square expected
// counts. Changing it moves every bound that derives from it.
constexpr int32_t kN = 100000;
using Draw = std::function<int32_t(ZelBrngStream*, ZelVector*)>;

// Sample makes a stream and a dense double vector of kN entries, lets draw fill the vector, copies
// the values out and frees both objects. A nonzero draw status only records a failure, and the
// copy still happens. Continuous cases use the defaults; discrete cases pass SFMT19937 with seed
// 99.
std::vector<double> Sample(const Draw& draw, int32_t brng = ZEL_BRNG_MT19937, uint32_t seed = 2024) {
    ZelBrngStream* s = ZelBrngNewStream(brng, seed);
    ZelVector* v = ZelVectorAlloc(kN, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    EXPECT_EQ(draw(s, v), 0);
    const double* d = static_cast<const double*>(v->data);
    std::vector<double> x(d, d + kN);
    ZelVectorFree(v);
    ZelBrngFree(s);
    return x;
}

// CheckMoments takes the sample mean and then the unbiased variance (divided by n - 1) in two
// passes. The mean may be off by six standard errors. For example, var 0.75 and n = 10^5 give 6 *
// sqrt(7.5e-6), about 0.0164.
void CheckMoments(const std::vector<double>& x, double mean, double var, double var_tol) {
    double m = 0.0;
    for (double xi : x) m += xi;
    m /= x.size();
    double v = 0.0;
    for (double xi : x) v += (xi - m) * (xi - m);
    v /= x.size() - 1;
    // The 1e-12 keeps the tolerance positive when var is 0.
    EXPECT_NEAR(m, mean, 6.0 * std::sqrt(var / x.size()) + 1e-12);
    // The variance tolerance is relative: var_tol 0.03 with var 4 allows a deviation of 0.12.
    EXPECT_NEAR(v, var, var_tol * var);
}

// The mean, var and var_tol fields are read only when var_tol is positive. The support bounds lo
// and hi are checked inclusively on every draw.
struct ContinuousCase {
    const char* name;
    Draw draw;
    std::function<double(double)> cdf;
    double mean, var, var_tol;             // var_tol 0: no moment check (no finite moments)
    double lo = -INFINITY, hi = INFINITY;  // support
};

TEST(Distributions, ContinuousMatchTheirLaws) {
    const double pi = 3.14159265358979323846, euler = 0.57721566490153286;
    // Returns a CDF closure so that each case can carry its own law as a std::function.
    auto normal = [](double m, double s) { return [=](double x) { return bm::cdf(bm::normal(m, s), x); }; };
    auto gamma = [](double k, double a, double b) {
        // A shifted, scaled gamma law: the regularized lower incomplete gamma at (x - a) / b, and
        // 0 at or below the displacement a.
        return [=](double x) { return x <= a ? 0.0 : bm::gamma_p(k, (x - a) / b); };
    };
    // Built once and captured by value by both lognormal cases. With y = 1 + 2L, the mean is 1 +
    // 2E[L] and the variance is 4Var[L].
    const bm::lognormal ln(0.5, 0.4);
    // Aggregate order is name, draw, cdf, mean, var, var_tol, then optional lo and hi. Some
    // derived values: Laplace variance 2b^2 = 8; Weibull mean 1 + 3Gamma(1.5); Rayleigh here uses
    // scale 2 in exp(-((x - a)/2)^2); beta(2, 3) mean 2/5, stretched to 1 + 2 * 0.4.
    const std::vector<ContinuousCase> cases = {
        {"uniform", [](auto s, auto v) { return ZelBrngUniformD(s, v, 2.0, 5.0); },
         [](double x) { return std::clamp((x - 2.0) / 3.0, 0.0, 1.0); }, 3.5, 0.75, 0.02, 2.0, 5.0},
        {"gaussian icdf", [](auto s, auto v) { return ZelBrngGaussian(s, v, 1.0, 2.0, 0); }, normal(1, 2), 1, 4, 0.03},
        {"gaussian box-muller", [](auto s, auto v) { return ZelBrngGaussian(s, v, 1.0, 2.0, 1); }, normal(1, 2), 1, 4,
         0.03},
        {"gaussian box-muller 2", [](auto s, auto v) { return ZelBrngGaussian(s, v, 1.0, 2.0, 2); }, normal(1, 2), 1, 4,
         0.03},
        {"exponential", [](auto s, auto v) { return ZelBrngExponential(s, v, 1.0, 2.0); },
         [](double x) { return x < 1 ? 0.0 : 1 - std::exp(-(x - 1) / 2); }, 3, 4, 0.05, 1.0},
        {"laplace", [](auto s, auto v) { return ZelBrngLaplace(s, v, 1.0, 2.0); },
         [](double x) { return bm::cdf(bm::laplace(1, 2), x); }, 1, 8, 0.06},
        // displacement 1, shape 2, scale 3
        {"weibull", [](auto s, auto v) { return ZelBrngWeibull(s, v, 1.0, 2.0, 3.0); },
         [](double x) { return x < 1 ? 0.0 : bm::cdf(bm::weibull(2, 3), x - 1); }, 1 + 3 * std::tgamma(1.5),
         9 * (1 - std::tgamma(1.5) * std::tgamma(1.5)), 0.03, 1.0},
        {"cauchy", [](auto s, auto v) { return ZelBrngCauchy(s, v, 1.0, 2.0); },
         [](double x) { return bm::cdf(bm::cauchy(1, 2), x); }, 0, 0, 0},
        // a + beta sqrt(-ln u)
        {"rayleigh", [](auto s, auto v) { return ZelBrngRayleigh(s, v, 1.0, 2.0); },
         [](double x) { return x < 1 ? 0.0 : 1 - std::exp(-((x - 1) / 2) * ((x - 1) / 2)); }, 1 + 2 * std::sqrt(pi) / 2,
         4 * (1 - pi / 4), 0.03, 1.0},
        {"lognormal box-muller 2", [](auto s, auto v) { return ZelBrngLognormal(s, v, 0.5, 0.4, 1.0, 2.0, 2); },
         [=](double x) { return x <= 1 ? 0.0 : bm::cdf(ln, (x - 1) / 2); }, 1 + 2 * bm::mean(ln), 4 * bm::variance(ln),
         0.05, 1.0},
        {"lognormal icdf", [](auto s, auto v) { return ZelBrngLognormal(s, v, 0.5, 0.4, 1.0, 2.0, 0); },
         [=](double x) { return x <= 1 ? 0.0 : bm::cdf(ln, (x - 1) / 2); }, 1 + 2 * bm::mean(ln), 4 * bm::variance(ln),
         0.05, 1.0},
        // the minimum form: mean a - euler beta
        {"gumbel", [](auto s, auto v) { return ZelBrngGumbel(s, v, 1.0, 2.0); },
         [](double x) { return 1 - std::exp(-std::exp((x - 1) / 2)); }, 1 - euler * 2, pi * pi / 6 * 4, 0.04},
        // shape 1, displacement 2, scale 3
        {"gamma 1", [](auto s, auto v) { return ZelBrngGamma(s, v, 1.0, 2.0, 3.0); }, gamma(1, 2, 3), 5, 9, 0.05, 2.0},
        {"gamma 0.3", [](auto s, auto v) { return ZelBrngGamma(s, v, 0.3, 0.0, 1.0); }, gamma(0.3, 0, 1), 0.3, 0.3,
         0.08, 0.0},
        {"gamma 4.5", [](auto s, auto v) { return ZelBrngGamma(s, v, 4.5, -1.0, 0.5); }, gamma(4.5, -1, 0.5), -1 + 2.25,
         4.5 * 0.25, 0.03, -1.0},
        {"beta 2 3", [](auto s, auto v) { return ZelBrngBeta(s, v, 2.0, 3.0, 1.0, 2.0); },
         [](double x) { return bm::ibeta(2.0, 3.0, std::clamp((x - 1) / 2, 0.0, 1.0)); }, 1 + 2 * 0.4,
         4 * 6.0 / (25 * 6), 0.03, 1.0, 3.0},
        {"beta 0.5 0.4", [](auto s, auto v) { return ZelBrngBeta(s, v, 0.5, 0.4, 0.0, 1.0); },
         [](double x) { return bm::ibeta(0.5, 0.4, std::clamp(x, 0.0, 1.0)); }, 0.5 / 0.9, 0.5 * 0.4 / (0.81 * 1.9),
         0.03, 0.0, 1.0},
    };
    for (const ContinuousCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Continuous cases all use the default MT19937 stream with seed 2024.
        std::vector<double> x = Sample(c.draw);
        for (double xi : x) {
            ASSERT_GE(xi, c.lo);
            ASSERT_LE(xi, c.hi);
        }
        // Cauchy passes var_tol 0, so only the distribution-function test runs for it.
        if (c.var_tol > 0) CheckMoments(x, c.mean, c.var, c.var_tol);
        // Sorting gives the empirical CDF directly: it steps from i/kN to (i+1)/kN at x[i].
        std::sort(x.begin(), x.end());
        double d = 0.0;
        for (int32_t i = 0; i < kN; ++i) {
            const double f = c.cdf(x[i]);
            // D is the larger gap on either side of each step, which is the two-sided
            // Kolmogorov-Smirnov statistic.
            d = std::max({d, f - static_cast<double>(i) / kN, static_cast<double>(i + 1) / kN - f});
        }
        // The statistic is scaled by sqrt(kN), so D itself must stay below 2.7 / 316.2, about
        // 0.0085.
        EXPECT_LT(d * std::sqrt(static_cast<double>(kN)), 2.7);  // P < 2e-6 for a correct law
    }
}

// lo and hi are an inclusive support. Upper bounds of 1 << 30 stand for laws with no finite top.
struct DiscreteCase {
    const char* name;
    Draw draw;
    std::function<double(int64_t)> pmf;
    double mean, var;
    int64_t lo, hi;  // support
};

// Counts each integer value observed. Every integer from the smallest to the largest observed
// value becomes a cell if its expected count is at least 5. Everything else goes into one rest
// cell, including mass outside the observed range.
void ChiSquare(const std::vector<double>& x, const std::function<double(int64_t)>& pmf) {
    std::map<int64_t, int> counts;
    for (double xi : x) ++counts[static_cast<int64_t>(xi)];
    // The map is never empty here, because kN draws always land in it.
    const int64_t first = counts.begin()->first, last = counts.rbegin()->first;
    double chi2 = 0.0, rest_expected = kN, rest_observed = kN;
    int cells = 0;
    for (int64_t k = first; k <= last; ++k) {
        const double expected = kN * pmf(k);
        // Skipped values fall into the rest cell, because rest_expected and rest_observed only
        // lose the counts of cells that are kept.
        if (expected < 5.0) continue;
        // Reads 0 for a value never drawn, without adding it to the map.
        const double observed = counts.count(k) ? counts[k] : 0;
        chi2 += (observed - expected) * (observed - expected) / expected;
        rest_expected -= expected, rest_observed -= observed;
        ++cells;
    }
    // The rest cell counts only if its expected size is at least 5. Otherwise the observed
    // leftovers may exceed the expectation by at most 25 draws.
    if (rest_expected >= 5.0) {
        chi2 += (rest_observed - rest_expected) * (rest_observed - rest_expected) / rest_expected;
        ++cells;
    } else {
        EXPECT_LT(rest_observed, rest_expected + 25.0);
    }
    // The bound is df plus seven chi-square standard deviations sqrt(2df), plus 5. For example, 10
    // cells give df 9 and a bound of about 43.7.
    const double df = std::max(cells - 1, 1);
    EXPECT_LT(chi2, df + 7.0 * std::sqrt(2.0 * df) + 5.0) << "cells " << cells;
}

TEST(Distributions, DiscreteMatchTheirLaws) {
    // bm::binomial(n, p).
    auto binomial = [](int n, double p) { return [=](int64_t k) { return bm::pdf(bm::binomial(n, p), k); }; };
    auto poisson = [](double l) { return [=](int64_t k) { return bm::pdf(bm::poisson(l), k); }; };
    // The arguments are lot size, sample size and marked count. Boost's hypergeometric takes
    // (marked, sample, lot), hence the reordering. The range check returns 0 outside the support
    // that Boost reports, before pdf is called.
    auto hyper = [](unsigned lot, unsigned sample, unsigned marked) {
        return [=](int64_t k) {
            const bm::hypergeometric d(marked, sample, lot);
            const auto r = bm::range(d);
            return k < r.first || k > r.second ? 0.0 : bm::pdf(d, static_cast<unsigned>(k));
        };
    };
    // Examples: uniform on [-3, 7) has 10 values, mean 1.5 and variance (10^2 - 1)/12 = 8.25.
    // Geometric failures with p 0.2 have mean 0.8/0.2 = 4 and variance 0.8/0.04 = 20.
    // Hypergeometric (50, 20, 15) has mean 20 * 15/50 = 6.
    const std::vector<DiscreteCase> cases = {
        {"uniform [a, b)", [](auto s, auto v) { return ZelBrngUniformI(s, v, -3, 7); },
         [](int64_t k) { return k >= -3 && k < 7 ? 0.1 : 0.0; }, 1.5, 8.25, -3, 6},
        {"bernoulli", [](auto s, auto v) { return ZelBrngBernoulli(s, v, 0.3); },
         [](int64_t k) { return k == 1   ? 0.3
                                : k == 0 ? 0.7
                                         : 0.0; }, 0.3, 0.21, 0, 1},
        {"geometric counts failures", [](auto s, auto v) { return ZelBrngGeometric(s, v, 0.2); },
         [](int64_t k) { return 0.2 * std::pow(0.8, static_cast<double>(k)); }, 4.0, 20.0, 0, 1 << 30},
        {"binomial small", [](auto s, auto v) { return ZelBrngBinomial(s, v, 20, 0.3); }, binomial(20, 0.3), 6.0, 4.2,
         0, 20},
        {"binomial p above one half", [](auto s, auto v) { return ZelBrngBinomial(s, v, 40, 0.85); },
         binomial(40, 0.85), 34.0, 5.1, 0, 40},
        {"binomial split", [](auto s, auto v) { return ZelBrngBinomial(s, v, 100000, 0.4); }, binomial(100000, 0.4),
         40000.0, 24000.0, 0, 100000},
        {"hypergeometric", [](auto s, auto v) { return ZelBrngHypergeometric(s, v, 50, 20, 15); }, hyper(50, 20, 15),
         6.0, 20 * 0.3 * 0.7 * 30.0 / 49, 0, 15},
        {"hypergeometric large", [](auto s, auto v) { return ZelBrngHypergeometric(s, v, 5000, 3000, 4000); },
         hyper(5000, 3000, 4000), 2400.0, 3000 * 0.8 * 0.2 * 2000.0 / 4999, 2000, 3000},
        {"hypergeometric large unflipped",
         [](auto s, auto v) { return ZelBrngHypergeometric(s, v, 20000, 4000, 6000); }, hyper(20000, 4000, 6000),
         1200.0, 4000 * 0.3 * 0.7 * 16000.0 / 19999, 0, 4000},
        {"hypergeometric huge lot",
         [](auto s, auto v) { return ZelBrngHypergeometric(s, v, 2000000000, 10000, 700000000); },
         hyper(2000000000, 10000, 700000000), 3500.0, 1e4 * 0.35 * 0.65 * (2e9 - 1e4) / 1999999999, 0, 10000},
        {"poisson small", [](auto s, auto v) { return ZelBrngPoisson(s, v, 3.5, 0); }, poisson(3.5), 3.5, 3.5, 0,
         1 << 30},
        {"poisson ptrs", [](auto s, auto v) { return ZelBrngPoisson(s, v, 40.0, 0); }, poisson(40), 40, 40, 0, 1 << 30},
        {"poisson large", [](auto s, auto v) { return ZelBrngPoisson(s, v, 1e5, 0); }, poisson(1e5), 1e5, 1e5, 0,
         1 << 30},
        {"poisson method 1", [](auto s, auto v) { return ZelBrngPoisson(s, v, 40.0, 1); }, poisson(40), 40, 40, 0,
         1 << 30},
        {"poisson method 1 small", [](auto s, auto v) { return ZelBrngPoisson(s, v, 0.4, 1); }, poisson(0.4), 0.4, 0.4,
         0, 1 << 30},
        {"poisson vector",
         [](auto s, auto v) {
             // Each entry of v is set to the Poisson mean for that element. ZelBrngPoissonV then
             // reads them and leaves its draws in the same vector, which Sample copies out.
             for (int32_t i = 0; i < v->count; ++i) static_cast<double*>(v->data)[i] = 6.5;
             return ZelBrngPoissonV(s, v);
         },
         poisson(6.5), 6.5, 6.5, 0, 1 << 30},
        // real a, failures before the a-th success
        {"negative binomial", [](auto s, auto v) { return ZelBrngNegbinomial(s, v, 2.5, 0.4); },
         [](int64_t k) { return bm::pdf(bm::negative_binomial(2.5, 0.4), static_cast<double>(k)); }, 2.5 * 0.6 / 0.4,
         2.5 * 0.6 / 0.16, 0, 1 << 30},
    };
    for (const DiscreteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Discrete cases use a different generator and seed from the continuous ones.
        const std::vector<double> x = Sample(c.draw, ZEL_BRNG_SFMT19937, 99);
        for (double xi : x) {
            // Every discrete draw must be an integer stored as a double.
            ASSERT_EQ(xi, std::floor(xi));
            ASSERT_GE(xi, c.lo);
            ASSERT_LE(xi, c.hi);
        }
        // A single 5% variance tolerance is used for all discrete laws.
        CheckMoments(x, c.mean, c.var, 0.05);
        ChiSquare(x, c.pmf);
    }
}

// The draws never touch the C library's global signgam (std::lgamma writes
// it): a host thread that just took its own lgamma keeps the sign it got.
TEST(Distributions, DrawsLeaveTheGlobalGammaSignAlone) {
    // These draws cover the binomial, Poisson, hypergeometric and negative binomial parameters,
    // each of which may need log-gamma values.
    const std::vector<std::pair<const char*, Draw>> draws = {
        {"binomial", [](auto s, auto v) { return ZelBrngBinomial(s, v, 100000, 0.4); }},
        {"binomial small", [](auto s, auto v) { return ZelBrngBinomial(s, v, 20, 0.3); }},
        {"poisson rejection", [](auto s, auto v) { return ZelBrngPoisson(s, v, 1000.0, 0); }},
        {"poisson inversion", [](auto s, auto v) { return ZelBrngPoisson(s, v, 1000.0, 1); }},
        {"poisson small", [](auto s, auto v) { return ZelBrngPoisson(s, v, 20.0, 1); }},
        {"hypergeometric", [](auto s, auto v) { return ZelBrngHypergeometric(s, v, 20000, 4000, 6000); }},
        {"hypergeometric small", [](auto s, auto v) { return ZelBrngHypergeometric(s, v, 50, 20, 15); }},
        {"negative binomial", [](auto s, auto v) { return ZelBrngNegbinomial(s, v, 500.0, 0.3); }},
    };
    for (const auto& [name, draw] : draws) {
        SCOPED_TRACE(name);
        // Gamma(-1/2) = -2sqrt(pi), so lgamma returns about 1.27 and sets the global signgam to -1
        // just before the draw.
        ASSERT_LT(lgamma(-0.5), 2.0);  // Gamma(-1/2) < 0
        ASSERT_EQ(signgam, -1);
        // Runs on the same thread as the lgamma call, so any lgamma inside the draw would change
        // the signgam read next.
        Sample(draw);
        EXPECT_EQ(signgam, -1);
    }
}

// Each case is a degenerate parameter whose every draw must equal one value exactly, for example
// hypergeometric with all 10 items marked and a sample of 4 gives 4.
TEST(Distributions, EdgeParameters) {
    struct Case {
        const char* name;
        Draw draw;
        double value;  // every draw
    };
    const Case cases[] = {
        {"bernoulli 0", [](auto s, auto v) { return ZelBrngBernoulli(s, v, 0.0); }, 0},
        {"bernoulli 1", [](auto s, auto v) { return ZelBrngBernoulli(s, v, 1.0); }, 1},
        {"geometric 1", [](auto s, auto v) { return ZelBrngGeometric(s, v, 1.0); }, 0},
        {"binomial 0 trials", [](auto s, auto v) { return ZelBrngBinomial(s, v, 0, 0.5); }, 0},
        {"binomial p 1", [](auto s, auto v) { return ZelBrngBinomial(s, v, 9, 1.0); }, 9},
        {"hypergeometric all marked", [](auto s, auto v) { return ZelBrngHypergeometric(s, v, 10, 4, 10); }, 4},
        {"uniform int one value", [](auto s, auto v) { return ZelBrngUniformI(s, v, 5, 6); }, 5},
        {"negbinomial p 1", [](auto s, auto v) { return ZelBrngNegbinomial(s, v, 3.0, 1.0); }, 0},
    };
    // Samples kN draws for each case with the default stream.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (double x : Sample(c.draw)) ASSERT_EQ(x, c.value);
    }
    // Huge mixed means saturate instead of overflowing or looping.
    for (double x : Sample([](auto s, auto v) { return ZelBrngNegbinomial(s, v, 0.5, 1e-15); })) {
        // p 1e-15 makes the mean about 5e14, beyond int32, so the draws must stay within [0, 2^31
        // - 1].
        ASSERT_GE(x, 0.0);
        ASSERT_LE(x, 2147483647.0);
    }
    // A near-zero shape with the smallest subnormal p gives another unbounded mean, which must
    // also stay in range.
    for (double x : Sample([](auto s, auto v) { return ZelBrngNegbinomial(s, v, 1e-300, 5e-324); })) {
        ASSERT_GE(x, 0.0);
        ASSERT_LE(x, 2147483647.0);
    }
    // Subnormal shapes make the draws collapse onto an endpoint of [0, 1].
    for (double x : Sample([](auto s, auto v) { return ZelBrngBeta(s, v, 5e-324, 5e-324, 0.0, 1.0); })) {
        ASSERT_TRUE(x == 0.0 || x == 1.0) << x;
    }
    // Shapes whose gamma variates add up beyond the double range.
    for (double x : Sample([](auto s, auto v) { return ZelBrngBeta(s, v, 1e308, 1e308, 0.0, 1.0); })) {
        // Both shapes are near the double maximum, so the gamma sum overflows, yet the symmetric
        // draw must stay at one half.
        ASSERT_NEAR(x, 0.5, 1e-9);
    }
    // Uniform doubles on a range whose width rounds stay below b.
    for (double x : Sample([](auto s, auto v) { return ZelBrngUniformD(s, v, 1.0, std::nextafter(1.0, 2.0)); })) {
        // The range holds a single double, so every draw must be its lower end a.
        ASSERT_EQ(x, 1.0);
    }
    // A range wider than the largest double.
    const double top = std::numeric_limits<double>::max();
    // The width 2 * max overflows to infinity. The draws must still be finite and below top.
    std::vector<double> wide = Sample([=](auto s, auto v) { return ZelBrngUniformD(s, v, -top, top); });
    for (double& x : wide) {
        ASSERT_LT(x, top);
        // Dividing by top maps the draws to [-1, 1), whose uniform variance is 1/3.
        x /= top;
    }
    CheckMoments(wide, 0.0, 1.0 / 3, 0.02);
    // 64-bit draws average 2^63, 32-bit draws 2^31, and never go negative.
    for (double x : Sample([](auto s, auto v) { return ZelBrngUniformBits64(s, v); })) ASSERT_GE(x, 0.0);
    // The continuous uniform on [0, 2^32) gives mean 2^31 and variance 2^64/12. The discrete
    // variance differs negligibly at a 2% tolerance.
    CheckMoments(Sample([](auto s, auto v) { return ZelBrngUniformBits32(s, v); }), 2147483648.0,
                 4294967296.0 * 4294967296.0 / 12, 0.02);
}

}  // namespace
