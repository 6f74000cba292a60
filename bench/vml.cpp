// Vector math and splines against plain references, alternating in one run:
//  - 10^6 elements of Exp, Ln, Sin, Pow, Erf, CdfNormInv, complex Mul and Add
//    through the vml exports against a plain loop over glibc (suffix /libm)
//    and, for SLEEF's functions, against SLEEF's four-lane functions called
//    directly (suffix /sleef);
//  - a natural cubic spline over 10^5 breakpoints, built and evaluated at
//    10^6 sites, against a Thomas-algorithm spline written here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include <immintrin.h>

#include "pair.hpp"
#include "zel/zel.h"

// The four-lane functions are declared for AVX code only (as in the kit).
#pragma GCC push_options
#pragma GCC target("avx")
#ifndef __AVX__
#define __AVX__ 1
#define BENCH_AVX_FOR_SLEEF
#endif
#include <sleef.h>
#ifdef BENCH_AVX_FOR_SLEEF
#undef __AVX__
#endif
#pragma GCC pop_options

namespace {

using bench::RunPair;
constexpr int kN = 1000000;

struct Vec {
    std::vector<double> buf;
    ZelVector v{};
    Vec(int n, bool complex, double lo, double hi, unsigned seed) : buf(complex ? 2 * n : n) {
        std::mt19937_64 g(seed);
        std::uniform_real_distribution<double> u(lo, hi);
        for (double& x : buf) x = u(g);
        v.type = ZEL_VECTOR | ZEL_DENSE | (complex ? ZEL_COMPLEX : ZEL_DOUBLE);
        v.data = buf.data();
        v.size = v.capacity = v.count = n;
    }
    ZelArray* a() { return reinterpret_cast<ZelArray*>(&v); }
};

using Unary = int32_t (*)(const ZelArray*, ZelArray*);

void UnaryPair(benchmark::State& state, Unary fn, double (*libm)(double), double lo, double hi) {
    Vec x(kN, false, lo, hi, 1), y(kN, false, 0, 0, 2);
    std::vector<double> ref(kN);
    RunPair(
        state, [&] { fn(x.a(), y.a()); },
        [&] {
            for (int i = 0; i < kN; ++i) ref[i] = libm(x.buf[i]);
            benchmark::DoNotOptimize(ref.data());
        });
}

double ExpLibm(double v) { return std::exp(v); }
double LnLibm(double v) { return std::log(v); }
double SinLibm(double v) { return std::sin(v); }
double ErfLibm(double v) { return std::erf(v); }

void BM_Exp_libm(benchmark::State& s) { UnaryPair(s, vmlExp, ExpLibm, -50, 50); }
void BM_Ln_libm(benchmark::State& s) { UnaryPair(s, vmlLn, LnLibm, 1e-3, 1e3); }
void BM_Sin_libm(benchmark::State& s) { UnaryPair(s, vmlSin, SinLibm, -100, 100); }
void BM_Erf_libm(benchmark::State& s) { UnaryPair(s, vmlErf, ErfLibm, -4, 4); }
BENCHMARK(BM_Exp_libm)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ln_libm)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sin_libm)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Erf_libm)->UseManualTime()->Unit(benchmark::kMillisecond);

// The normal quantile by bisection-free libm: sqrt(2) erfc^-1 has no libm
// form, so the reference is the same AS 241 ratio written plainly per element.
double PlainCdfNormInv(double p) {
    const double q = p - 0.5;
    if (std::fabs(q) <= 0.425) {
        const double r = 0.180625 - q * q;
        return q *
               (((((((2509.0809287301226727 * r + 33430.575583588128105) * r + 67265.770927008700853) * r +
                    45921.953931549871457) *
                       r +
                   13731.693765509461125) *
                      r +
                  1971.5909503065514427) *
                     r +
                 133.14166789178437745) *
                    r +
                3.387132872796366608) /
               (((((((5226.495278852545925 * r + 28729.085735721942674) * r + 39307.89580009271061) * r +
                    21213.794301586595867) *
                       r +
                   5394.1960214247511077) *
                      r +
                  687.1870074920579083) *
                     r +
                 42.313330701600911252) *
                    r +
                1.0);
    }
    double r = std::sqrt(-std::log(q < 0 ? p : 1.0 - p));
    double x;
    if (r <= 5.0) {
        r -= 1.6;
        x = (((((((7.7454501427834140764e-4 * r + 0.0227238449892691845833) * r + 0.24178072517745061177) * r +
                 1.27045825245236838258) *
                    r +
                3.64784832476320460504) *
                   r +
               5.7694972214606914055) *
                  r +
              4.6303378461565452959) *
                 r +
             1.42343711074968357734) /
            (((((((1.05075007164441684324e-9 * r + 5.475938084995344946e-4) * r + 0.0151986665636164571966) * r +
                 0.14810397642748007459) *
                    r +
                0.68976733498510000455) *
                   r +
               1.6763848301838038494) *
                  r +
              2.05319162663775882187) *
                 r +
             1.0);
    } else {
        r -= 5.0;
        x = (((((((2.01033439929228813265e-7 * r + 2.71155556874348757815e-5) * r + 0.0012426609473880784386) * r +
                 0.026532189526576123093) *
                    r +
                0.29656057182850489123) *
                   r +
               1.7848265399172913358) *
                  r +
              5.4637849111641143699) *
                 r +
             6.6579046435011037772) /
            (((((((2.04426310338993978564e-15 * r + 1.4215117583164458887e-7) * r + 1.8463183175100546818e-5) * r +
                 7.868691311456132591e-4) *
                    r +
                0.0148753612908506148525) *
                   r +
               0.13692988092273580531) *
                  r +
              0.59983220655588793769) *
                 r +
             1.0);
    }
    return q < 0 ? -x : x;
}
void BM_CdfNormInv_plain(benchmark::State& s) { UnaryPair(s, vmlCdfNormInv, PlainCdfNormInv, 1e-6, 1 - 1e-6); }
BENCHMARK(BM_CdfNormInv_plain)->UseManualTime()->Unit(benchmark::kMillisecond);

template <class F>
__attribute__((target("avx"))) void SleefUnaryLoop(const double* x, double* y, int n, F f) {
    for (int i = 0; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, f(_mm256_loadu_pd(x + i)));
}

template <class F>
void SleefPair(benchmark::State& state, Unary fn, F sleef, double lo, double hi) {
    Vec x(kN, false, lo, hi, 1), y(kN, false, 0, 0, 2);
    std::vector<double> ref(kN);
    RunPair(
        state, [&] { fn(x.a(), y.a()); },
        [&] {
            SleefUnaryLoop(x.buf.data(), ref.data(), kN, sleef);
            benchmark::DoNotOptimize(ref.data());
        });
}
void BM_Exp_sleef(benchmark::State& s) { SleefPair(s, vmlExp, Sleef_expd4_u10, -50, 50); }
void BM_Ln_sleef(benchmark::State& s) { SleefPair(s, vmlLn, Sleef_logd4_u10, 1e-3, 1e3); }
void BM_Sin_sleef(benchmark::State& s) { SleefPair(s, vmlSin, Sleef_sind4_u10, -100, 100); }
void BM_Erf_sleef(benchmark::State& s) { SleefPair(s, vmlErf, Sleef_erfd4_u10, -4, 4); }
BENCHMARK(BM_Exp_sleef)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ln_sleef)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sin_sleef)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Erf_sleef)->UseManualTime()->Unit(benchmark::kMillisecond);

__attribute__((target("avx"))) void SleefPowLoop(const double* a, const double* b, double* y, int n) {
    for (int i = 0; i + 4 <= n; i += 4)
        _mm256_storeu_pd(y + i, Sleef_powd4_u10(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i)));
}

void BM_Pow(benchmark::State& state) {
    Vec a(kN, false, 0.1, 10, 1), b(kN, false, -5, 5, 3), y(kN, false, 0, 0, 2);
    std::vector<double> ref(kN);
    if (state.range(0) == 0) {
        RunPair(
            state, [&] { vmlPow(a.a(), b.a(), y.a()); },
            [&] {
                for (int i = 0; i < kN; ++i) ref[i] = std::pow(a.buf[i], b.buf[i]);
                benchmark::DoNotOptimize(ref.data());
            });
    } else {
        RunPair(
            state, [&] { vmlPow(a.a(), b.a(), y.a()); },
            [&] {
                SleefPowLoop(a.buf.data(), b.buf.data(), ref.data(), kN);
                benchmark::DoNotOptimize(ref.data());
            });
    }
}
BENCHMARK(BM_Pow)->Arg(0)->Arg(1)->ArgNames({"sleef"})->UseManualTime()->Unit(benchmark::kMillisecond);

// Complex Mul and Add against std::complex loops (Mul with the plain
// formula, as -fcx-limited-range would give).
void BM_ComplexMulAdd(benchmark::State& state) {
    const bool mul = state.range(0) == 1;
    Vec a(kN, true, -1, 1, 1), b(kN, true, -1, 1, 3), y(kN, true, 0, 0, 2);
    std::vector<double> ref(2 * kN);
    RunPair(
        state, [&] { mul ? vmlMul(a.a(), b.a(), y.a()) : vmlAdd(a.a(), b.a(), y.a()); },
        [&] {
            for (int i = 0; i < kN; ++i) {
                const double ar = a.buf[2 * i], ai = a.buf[2 * i + 1], br = b.buf[2 * i], bi = b.buf[2 * i + 1];
                ref[2 * i] = mul ? ar * br - ai * bi : ar + br;
                ref[2 * i + 1] = mul ? ar * bi + ai * br : ai + bi;
            }
            benchmark::DoNotOptimize(ref.data());
        });
}
BENCHMARK(BM_ComplexMulAdd)->Arg(0)->Arg(1)->ArgNames({"mul"})->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Splines ----

// Natural cubic by the second-derivative (Thomas) formulation, then
// evaluation by binary search.
struct ThomasSpline {
    std::vector<double> x, y, m;
    ThomasSpline(const std::vector<double>& xs, const std::vector<double>& ys) : x(xs), y(ys), m(xs.size(), 0.0) {
        const size_t n = x.size();
        std::vector<double> c(n, 0.0), d(n, 0.0);
        for (size_t i = 1; i + 1 < n; ++i) {
            const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
            const double rhs = 6.0 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0);
            const double diag = 2.0 * (h0 + h1) - h0 * c[i - 1];
            c[i] = h1 / diag;
            d[i] = (rhs - h0 * d[i - 1]) / diag;
        }
        for (size_t i = n - 2; i >= 1; --i) m[i] = d[i] - c[i] * m[i + 1];
    }
    double operator()(double t) const {
        const size_t i = std::clamp<size_t>(std::upper_bound(x.begin(), x.end(), t) - x.begin(), 1, x.size() - 1) - 1;
        const double h = x[i + 1] - x[i], a = (x[i + 1] - t) / h, b = (t - x[i]) / h;
        return a * y[i] + b * y[i + 1] + ((a * a * a - a) * m[i] + (b * b * b - b) * m[i + 1]) * h * h / 6.0;
    }
};

void BM_NaturalCubic(benchmark::State& state) {
    constexpr int kBreaks = 100000;
    Vec sites(kN, false, 0, kBreaks - 1, 5);
    std::vector<double> xs(kBreaks), ys(kBreaks);
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < kBreaks; ++i)
        xs[i] = i + 0.3 * u(g) * (i > 0 && i + 1 < kBreaks), ys[i] = std::sin(0.01 * i) + 0.1 * u(g);
    Vec x(kBreaks, false, 0, 0, 0), yv(kBreaks, false, 0, 0, 0), out(kN, false, 0, 0, 0);
    x.buf = xs, yv.buf = ys;
    x.v.data = x.buf.data(), yv.v.data = yv.buf.data();
    std::vector<double> ref(kN);
    RunPair(
        state,
        [&] {
            ZelDfTask* t = ZelDfAlloc(x.a(), yv.a());
            ZelDfEditSpline(t, ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0);
            ZelDfComputeAt3(t, sites.a(), out.a());
            ZelDfFree(t);
        },
        [&] {
            ThomasSpline s(xs, ys);
            for (int i = 0; i < kN; ++i) ref[i] = s(sites.buf[i]);
            benchmark::DoNotOptimize(ref.data());
        });
}
BENCHMARK(BM_NaturalCubic)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
