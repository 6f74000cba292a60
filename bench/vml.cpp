// Vector math and splines against plain references, alternating in one run:
//  - every SLEEF-backed function over 10^6 elements through the vml exports
//    against SLEEF's widest u10 function on this processor called directly
//    in a loop (suffix /sleef); Exp, Ln, Sin, Erf, CdfNormInv also against a
//    plain loop over glibc or AS 241 (suffix /scalar);
//  - Sqrt and the simple functions over 10^6 elements against plain loops
//    built for the same widest instruction set (suffix /loop);
//  - Add and complex Mul over 10^3 elements on 64-byte aligned buffers
//    against plain loops (the fixed cost of a call);
//  - a natural cubic spline over 10^5 breakpoints, built and evaluated at
//    10^6 sites, against a Thomas-algorithm spline written here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <immintrin.h>

#include "pair.hpp"
#include "zel/zel.h"

// SLEEF declares its AVX and AVX-512 functions only for code built for
// them; the references below are such code (target attributes), run only
// where the processor has the set.
#pragma GCC push_options
#pragma GCC target("avx2,fma,avx512f")
#ifndef __AVX__
#define __AVX__ 1
#define BENCH_AVX_FOR_SLEEF
#endif
#ifndef __AVX512F__
// Each macro is defined only if the build has not set it, and only the ones defined here are
// removed after sleef.h, so code outside this block still sees the build's own settings.
#define __AVX512F__ 1
#define BENCH_AVX512_FOR_SLEEF
#endif
#include <sleef.h>
#ifdef BENCH_AVX_FOR_SLEEF
#undef __AVX__
#endif
#ifdef BENCH_AVX512_FOR_SLEEF
#undef __AVX512F__
#endif
#pragma GCC pop_options

namespace {

using bench::RunPair;
// 10^6 divides evenly by 4 and by 8. The SLEEF and sqrt loops below skip any tail shorter than one
// vector, so at this size they still cover every element.
constexpr int kN = 1000000;

// Read once during static initialization, where __builtin_cpu_init must run before
// __builtin_cpu_supports. Every choice between the 4-lane and 8-lane references goes through this
// flag.
const bool kAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}();

// A dense vector over a 64-byte aligned buffer the benchmark owns.
struct Vec {
    double* buf;
    int doubles;
    ZelVector v{};
    // For complex vectors the buffer holds 2n doubles, with real and imaginary parts interleaved,
    // while size, capacity and count stay at n elements.
    Vec(int n, bool complex, double lo, double hi, unsigned seed) : doubles(complex ? 2 * n : n) {
        // aligned_alloc needs a size that is a multiple of the alignment, so the byte count is
        // rounded up to 64: 5 doubles take 40 bytes and get 64.
        buf = static_cast<double*>(std::aligned_alloc(64, (static_cast<size_t>(doubles) * 8 + 63) / 64 * 64));
        std::mt19937_64 g(seed);
        std::uniform_real_distribution<double> u(lo, hi);
        // The fixed seed makes each buffer identical from run to run; output buffers are built
        // with lo = hi = 0.
        for (int i = 0; i < doubles; ++i) buf[i] = u(g);
        v.type = ZEL_VECTOR | ZEL_DENSE | (complex ? ZEL_COMPLEX : ZEL_DOUBLE);
        v.data = buf;
        v.size = v.capacity = v.count = n;
    }
    // Copies are deleted because the destructor frees buf, and two copies would free it twice.
    Vec(const Vec&) = delete;
    ~Vec() { std::free(buf); }
    // Hands the embedded ZelVector to the vml functions through their ZelArray parameter.
    ZelArray* a() { return reinterpret_cast<ZelArray*>(&v); }
};

using Unary = int32_t (*)(const ZelArray*, ZelArray*);
using Binary = int32_t (*)(const ZelArray*, const ZelArray*, ZelArray*);

// ---- References built for the widest set ----

// y[i] = f(x[i]) (b null) or f(a[i], b[i]), SLEEF's function at the width
// of the set the function is built for.
#define BENCH_SLEEF_LOOPS(suffix, target_set, V, lanes, load, store)                                                 \
    template <auto F>                                                                                                \
    __attribute__((target(target_set))) void SleefLoop##suffix(const double* a, const double* b, double* y, int n) { \
        for (int i = 0; i + lanes <= n; i += lanes) {                                                                \
            if constexpr (requires(V v) { F(v); }) store(y + i, F(load(a + i)));                                     \
            else store(y + i, F(load(a + i), load(b + i)));                                                          \
        }                                                                                                            \
    }
// The requires-expression picks the unary form when F accepts one vector and the binary form
// otherwise; each loop step advances by lanes elements.
BENCH_SLEEF_LOOPS(4, "avx2,fma", __m256d, 4, _mm256_loadu_pd, _mm256_storeu_pd)
BENCH_SLEEF_LOOPS(8, "avx512f", __m512d, 8, _mm512_loadu_pd, _mm512_storeu_pd)
#undef BENCH_SLEEF_LOOPS

using SleefLoop = void (*)(const double*, const double*, double*, int);

// Through BENCH_U and BENCH_B exactly one of unary and binary is set; lo and hi bound the uniform
// inputs.
struct SleefCase {
    const char* name;
    Unary unary;
    Binary binary;
    SleefLoop four, eight;
    double lo, hi;
};

// Token pasting builds the library call and both references from the name, the SLEEF name and the
// accuracy suffix: Exp, exp, u10 yields vmlExp, Sleef_expd4_u10avx2 and Sleef_expd8_u10avx512f.
#define BENCH_U(Name, f, u, lo, hi)                                                                                 \
    SleefCase {                                                                                                     \
#Name, vml##Name, nullptr, SleefLoop4 < Sleef_##f##d4_##u##avx2>, SleefLoop8 < Sleef_##f##d8_##u##avx512f>, \
            lo, hi                                                                                                  \
    }
#define BENCH_B(Name, f, u, lo, hi)                                                                                 \
    SleefCase {                                                                                                     \
#Name, nullptr, vml##Name, SleefLoop4 < Sleef_##f##d4_##u##avx2>, SleefLoop8 < Sleef_##f##d8_##u##avx512f>, \
            lo, hi                                                                                                  \
    }
// Erfc is compared with SLEEF's u15 variant and Hypot with u05; every other case uses u10.
const SleefCase kSleefCases[] = {
    BENCH_U(Exp, exp, u10, -50, 50),        BENCH_U(Ln, log, u10, 1e-3, 1e3),
    BENCH_U(Sin, sin, u10, -100, 100),      BENCH_U(Cos, cos, u10, -100, 100),
    BENCH_U(Tan, tan, u10, -100, 100),      BENCH_U(Erf, erf, u10, -4, 4),
    BENCH_U(Erfc, erfc, u15, -4, 20),       BENCH_U(Acos, acos, u10, -1, 1),
    BENCH_U(Asin, asin, u10, -1, 1),        BENCH_U(Atan, atan, u10, -100, 100),
    BENCH_U(Acosh, acosh, u10, 1, 100),     BENCH_U(Asinh, asinh, u10, -100, 100),
    BENCH_U(Atanh, atanh, u10, -1, 1),      BENCH_U(Cbrt, cbrt, u10, -1e3, 1e3),
    BENCH_U(Cosh, cosh, u10, -50, 50),      BENCH_U(Sinh, sinh, u10, -50, 50),
    BENCH_U(Tanh, tanh, u10, -20, 20),      BENCH_U(Expm1, expm1, u10, -50, 50),
    BENCH_U(Log10, log10, u10, 1e-3, 1e3),  BENCH_U(Log1p, log1p, u10, -0.9, 1e3),
    BENCH_U(LGamma, lgamma, u10, 0.1, 100), BENCH_U(TGamma, tgamma, u10, 0.1, 100),
    BENCH_B(Pow, pow, u10, 0.1, 10),        BENCH_B(Atan2, atan2, u10, -10, 10),
    BENCH_B(Hypot, hypot, u05, -1e3, 1e3),
};
#undef BENCH_U
#undef BENCH_B

void SleefPair(benchmark::State& state, const SleefCase& c) {
    // a and b use different seeds, so binary cases get unrelated operands.
    Vec a(kN, false, c.lo, c.hi, 1), b(kN, false, c.lo, c.hi, 3), y(kN, false, 0, 0, 2), ref(kN, false, 0, 0, 4);
    // Pow's exponents are mapped from [0.1, 10] onto [-5, 5]: 0.1 goes to -5, 10 to 5 and 5.05 to
    // 0. The bases stay in [0.1, 10].
    if (c.binary != nullptr && std::string(c.name) == "Pow") {
        for (int i = 0; i < kN; ++i) b.buf[i] = -5.0 + 10.0 * (b.buf[i] - 0.1) / 9.9;
    }
    // The width is fixed per processor, not per case.
    const SleefLoop loop = kAvx512 ? c.eight : c.four;
    RunPair(
        state, [&] { c.unary ? c.unary(a.a(), y.a()) : c.binary(a.a(), b.a(), y.a()); },
        [&] {
            // The reference writes into ref, so it never touches the library's y; for unary cases
            // b is passed but not read.
            loop(a.buf, b.buf, ref.buf, kN);
            benchmark::DoNotOptimize(ref.buf);
        });
}

// Plain loops of the simple functions, each built for AVX2 and AVX-512F.
template <class F>
__attribute__((target("avx2,fma"))) void PlainLoop4(const double* a, const double* b, double* y, int n, F f) {
    // b is read even for unary lambdas, which ignore it. The loop has no intrinsics; the compiler
    // vectorizes it for the target set.
    for (int i = 0; i < n; ++i) y[i] = f(a[i], b[i]);
}
template <class F>
__attribute__((target("avx512f,prefer-vector-width=512"))) void PlainLoop8(const double* a, const double* b, double* y,
                                                                           int n, F f) {
    // prefer-vector-width=512 asks the compiler to use 512-bit registers when vectorizing this
    // loop.
    for (int i = 0; i < n; ++i) y[i] = f(a[i], b[i]);
}
template <class F>
void PlainLoop(const double* a, const double* b, double* y, int n, F f) {
    // Same dispatch as the SLEEF references, so both sides of a pair use the same instruction set.
    if (kAvx512) PlainLoop8(a, b, y, n, f);
    else PlainLoop4(a, b, y, n, f);
}

// Complex elements as pairs.
template <bool conj>
__attribute__((target("avx2,fma"))) void ComplexMulLoop4(const double* a, const double* b, double* y, int n) {
    for (int i = 0; i < n; ++i) {
        const double ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        // Without conj this is a·b, with conj it is a·conj(b): a = 1 + 2i and b = 3 + 4i give -5 +
        // 10i and 11 + 2i.
        y[2 * i] = conj ? ar * br + ai * bi : ar * br - ai * bi;
        y[2 * i + 1] = conj ? ai * br - ar * bi : ar * bi + ai * br;
    }
}
template <bool conj>
__attribute__((target("avx512f"))) void ComplexMulLoop8(const double* a, const double* b, double* y, int n) {
    for (int i = 0; i < n; ++i) {
        const double ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        y[2 * i] = conj ? ar * br + ai * bi : ar * br - ai * bi;
        y[2 * i + 1] = conj ? ai * br - ar * bi : ar * bi + ai * br;
    }
}
template <bool conj>
void ComplexMulLoop(const double* a, const double* b, double* y, int n) {
    if (kAvx512) ComplexMulLoop8<conj>(a, b, y, n);
    else ComplexMulLoop4<conj>(a, b, y, n);
}

__attribute__((target("avx2,fma"))) void SqrtLoop4(const double* x, double* y, int n) {
    // As in the SLEEF loops, elements past the last whole vector are skipped.
    for (int i = 0; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, _mm256_sqrt_pd(_mm256_loadu_pd(x + i)));
}
__attribute__((target("avx512f"))) void SqrtLoop8(const double* x, double* y, int n) {
    for (int i = 0; i + 8 <= n; i += 8) _mm512_storeu_pd(y + i, _mm512_sqrt_pd(_mm512_loadu_pd(x + i)));
}

// library receives the three Vecs, and reference receives raw buffers and a count; when complex is
// set, every buffer holds two doubles per element.
struct SimpleCase {
    const char* name;
    std::function<void(Vec&, Vec&, Vec&)> library;
    std::function<void(const double*, const double*, double*, int)> reference;
    bool complex;
};

// Rounds halves away from zero: -2.5 rounds to 3 by magnitude and then takes the sign, giving -3,
// while 2.4 gives 2.
double RoundHalfAway(double v) {
    const double a = __builtin_fabs(v), t = __builtin_trunc(a);
    return __builtin_copysign(a - t >= 0.5 ? t + 1.0 : t, v);
}

// SimplePair draws all inputs from [0.5, 100], so Sqrt, Inv and Div never see zero or negative
// values.
const SimpleCase kSimpleCases[] = {
    {"Sqrt", [](Vec& a, Vec&, Vec& y) { vmlSqrt(a.a(), y.a()); },
     [](const double* a, const double*, double* y, int n) { kAvx512 ? SqrtLoop8(a, y, n) : SqrtLoop4(a, y, n); },
     false},
    {"Abs", [](Vec& a, Vec&, Vec& y) { vmlAbs(a.a(), y.a()); },
     [](const double* a, const double* b, double* y, int n) {
         PlainLoop(a, b, y, n, [](double u, double) { return __builtin_fabs(u); });
     },
     false},
    {"Inv", [](Vec& a, Vec&, Vec& y) { vmlInv(a.a(), y.a()); },
     [](const double* a, const double* b, double* y, int n) {
         PlainLoop(a, b, y, n, [](double u, double) { return 1.0 / u; });
     },
     false},
    {"Sqr", [](Vec& a, Vec&, Vec& y) { vmlSqr(a.a(), y.a()); },
     [](const double* a, const double* b, double* y, int n) {
         PlainLoop(a, b, y, n, [](double u, double) { return u * u; });
     },
     false},
    {"Add", [](Vec& a, Vec& b, Vec& y) { vmlAdd(a.a(), b.a(), y.a()); },
     [](const double* a, const double* b, double* y, int n) {
         PlainLoop(a, b, y, n, [](double u, double v) { return u + v; });
     },
     false},
    {"Mul", [](Vec& a, Vec& b, Vec& y) { vmlMul(a.a(), b.a(), y.a()); },
     [](const double* a, const double* b, double* y, int n) {
         PlainLoop(a, b, y, n, [](double u, double v) { return u * v; });
     },
     false},
    {"Div", [](Vec& a, Vec& b, Vec& y) { vmlDiv(a.a(), b.a(), y.a()); },
     [](const double* a, const double* b, double* y, int n) {
         PlainLoop(a, b, y, n, [](double u, double v) { return u / v; });
     },
     false},
    {"Floor", [](Vec& a, Vec&, Vec& y) { vmlFloor(a.a(), y.a()); },
     [](const double* a, const double* b, double* y, int n) {
         PlainLoop(a, b, y, n, [](double u, double) { return __builtin_floor(u); });
     },
     false},
    {"Ceil", [](Vec& a, Vec&, Vec& y) { vmlCeil(a.a(), y.a()); },
     [](const double* a, const double* b, double* y, int n) {
         PlainLoop(a, b, y, n, [](double u, double) { return __builtin_ceil(u); });
     },
     false},
    {"Trunc", [](Vec& a, Vec&, Vec& y) { vmlTrunc(a.a(), y.a()); },
     [](const double* a, const double* b, double* y, int n) {
         PlainLoop(a, b, y, n, [](double u, double) { return __builtin_trunc(u); });
     },
     false},
    {"Round", [](Vec& a, Vec&, Vec& y) { vmlRound(a.a(), y.a()); },
     [](const double* a, const double* b, double* y, int n) {
         PlainLoop(a, b, y, n, [](double u, double) { return RoundHalfAway(u); });
     },
     false},
    {"Frac", [](Vec& a, Vec&, Vec& y) { vmlFrac(a.a(), y.a()); },
     [](const double* a, const double* b, double* y, int n) {
         PlainLoop(a, b, y, n, [](double u, double) { return u - __builtin_trunc(u); });
     },
     false},
    {"Modf", [](Vec& a, Vec& b, Vec& y) { vmlModf(a.a(), b.a(), y.a()); },
     [](const double* a, const double*, double* y, int n) {
         // The whole parts into the second half of the reference's room.
         PlainLoop(a, a, y, n / 2, [](double u, double) { return __builtin_trunc(u); });
         // Called with twice the element count, so n / 2 is the element count: whole parts fill
         // the first half and fractions the second.
         PlainLoop(a, a, y + n / 2, n / 2, [](double u, double) { return u - __builtin_trunc(u); });
     },
     false},
    {"LinearFrac", [](Vec& a, Vec& b, Vec& y) { vmlLinearFrac(a.a(), b.a(), 2.0, 1.0, 0.5, 3.0, y.a()); },
     [](const double* a, const double* b, double* y, int n) {
         // The same coefficients as the library call: (2u + 1) / (0.5v + 3).
         PlainLoop(a, b, y, n, [](double u, double v) { return (u * 2.0 + 1.0) / (v * 0.5 + 3.0); });
     },
     false},
    {"ComplexAdd", [](Vec& a, Vec& b, Vec& y) { vmlAdd(a.a(), b.a(), y.a()); },
     [](const double* a, const double* b, double* y, int n) {
         // Complex addition is component-wise, so the interleaved buffer is added as 2n real
         // values.
         PlainLoop(a, b, y, 2 * n, [](double u, double v) { return u + v; });
     },
     true},
    {"ComplexMul", [](Vec& a, Vec& b, Vec& y) { vmlMul(a.a(), b.a(), y.a()); }, ComplexMulLoop<false>, true},
    {"ComplexMulByConj", [](Vec& a, Vec& b, Vec& y) { vmlMulByConj(a.a(), b.a(), y.a()); }, ComplexMulLoop<true>, true},
};

// y and ref start at zero; a and b use different seeds.
void SimplePair(benchmark::State& state, const SimpleCase& c, int n) {
    Vec a(n, c.complex, 0.5, 100, 1), b(n, c.complex, 0.5, 100, 3), y(n, c.complex, 0, 0, 2),
        ref(n, c.complex, 0, 0, 4);
    // Modf writes two outputs, which the shared reference signature cannot take, so it gets its
    // own pair.
    if (std::string(c.name) == "Modf") {
        // Both parts: the library writes b and y, the reference two halves of its room.
        Vec room(2 * n, false, 0, 0, 5);
        RunPair(
            state, [&] { c.library(a, b, y); },
            [&] {
                // Passing 2n makes the reference's n / 2 equal the element count.
                c.reference(a.buf, nullptr, room.buf, 2 * n);
                benchmark::DoNotOptimize(room.buf);
            });
        // Returns so the general pair below does not also run.
        return;
    }
    RunPair(
        state, [&] { c.library(a, b, y); },
        [&] {
            c.reference(a.buf, b.buf, ref.buf, n);
            benchmark::DoNotOptimize(ref.buf);
        });
}

// ---- Against plain scalar loops ----

void ScalarPair(benchmark::State& state, Unary fn, double (*libm)(double), double lo, double hi) {
    // Times the vml export against the libm function applied one element at a time.
    Vec x(kN, false, lo, hi, 1), y(kN, false, 0, 0, 2), ref(kN, false, 0, 0, 4);
    RunPair(
        state, [&] { fn(x.a(), y.a()); },
        [&] {
            for (int i = 0; i < kN; ++i) ref.buf[i] = libm(x.buf[i]);
            benchmark::DoNotOptimize(ref.buf);
        });
}

// Each wrapper is one non-overloaded function whose address fits double (*)(double).
double ExpLibm(double v) { return std::exp(v); }
double LnLibm(double v) { return std::log(v); }
double SinLibm(double v) { return std::sin(v); }
double ErfLibm(double v) { return std::erf(v); }

// The normal quantile by bisection-free libm: sqrt(2) erfc^-1 has no libm
// form, so the reference is the same AS 241 ratio written plainly per element.
double PlainCdfNormInv(double p) {
    // The central branch covers |p - 0.5| ≤ 0.425, that is p in [0.075, 0.925]; the tails below
    // handle the rest.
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
    // Uses the smaller of p and 1 - p. Over the benchmark's range [1e-6, 1 - 1e-6], r is at most
    // sqrt(ln 10^6) ≈ 3.72, so only the r ≤ 5 branch runs there; the other branch needs a tail
    // below e^-25.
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
    // The tail formula gives a magnitude, and q supplies the sign.
    return q < 0 ? -x : x;
}
// Registers every case during static initialization through kRegistered, before BENCHMARK_MAIN's
// main runs; the 0 returned only gives the initializer a value.
int Register() {
    // Capturing c by reference holds because kSleefCases and kSimpleCases live as long as the
    // program.
    for (const SleefCase& c : kSleefCases)
        benchmark::RegisterBenchmark((std::string("BM_") + c.name + "/sleef").c_str(),
                                     [&c](benchmark::State& s) { SleefPair(s, c); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    for (const SimpleCase& c : kSimpleCases)
        benchmark::RegisterBenchmark((std::string("BM_") + c.name + "/loop").c_str(),
                                     [&c](benchmark::State& s) { SimplePair(s, c, kN); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    // The fixed cost of a call: 10^3 elements.
    for (const SimpleCase& c : kSimpleCases)
        if (std::string(c.name) == "Add" || std::string(c.name) == "ComplexMul")
            benchmark::RegisterBenchmark((std::string("BM_") + c.name + "/loop/1000").c_str(),
                                         [&c](benchmark::State& s) { SimplePair(s, c, 1000); })
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
    // A local table, so the lambdas below capture each entry by value: the array ends when
    // Register returns.
    const struct {
        const char* name;
        Unary fn;
        double (*scalar)(double);
        double lo, hi;
    } scalar[] = {
        {"Exp", vmlExp, ExpLibm, -50, 50},
        {"Ln", vmlLn, LnLibm, 1e-3, 1e3},
        {"Sin", vmlSin, SinLibm, -100, 100},
        {"Erf", vmlErf, ErfLibm, -4, 4},
        {"CdfNormInv", vmlCdfNormInv, PlainCdfNormInv, 1e-6, 1 - 1e-6},
    };
    for (const auto& c : scalar)
        benchmark::RegisterBenchmark((std::string("BM_") + c.name + "/scalar").c_str(),
                                     [c](benchmark::State& s) { ScalarPair(s, c.fn, c.scalar, c.lo, c.hi); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return 0;
}
const int kRegistered = Register();

// ---- Splines ----

// Natural cubic by the second-derivative (Thomas) formulation, then
// evaluation by binary search.
struct ThomasSpline {
    // m holds the second derivatives at the breakpoints. m[0] and m[n - 1] stay 0, which are the
    // natural end conditions.
    std::vector<double> x, y, m;
    ThomasSpline(const std::vector<double>& xs, const std::vector<double>& ys) : x(xs), y(ys), m(xs.size(), 0.0) {
        const size_t n = x.size();
        std::vector<double> c(n, 0.0), d(n, 0.0);
        // Forward elimination of the tridiagonal system, where h0 and h1 are the neighbouring
        // interval widths. c and d keep the scaled superdiagonal and right side; c[0] and d[0]
        // stay 0 because m[0] is 0.
        for (size_t i = 1; i + 1 < n; ++i) {
            const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
            const double rhs = 6.0 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0);
            const double diag = 2.0 * (h0 + h1) - h0 * c[i - 1];
            c[i] = h1 / diag;
            d[i] = (rhs - h0 * d[i - 1]) / diag;
        }
        // Back substitution from n - 2 down to 1, seeded by m[n - 1] = 0; the unsigned counter
        // stops once it reaches 0.
        for (size_t i = n - 2; i >= 1; --i) m[i] = d[i] - c[i] * m[i + 1];
    }
    double operator()(double t) const {
        // Finds the interval by binary search and clamps it, so points outside use the end
        // intervals. For x = {0, 1, 2}: t = 1.5 gives upper_bound 2, so i = 1; t = 5 gives 3,
        // clamped to 2, so i = 1; t = -1 gives 0, clamped to 1, so i = 0.
        const size_t i = std::clamp<size_t>(std::upper_bound(x.begin(), x.end(), t) - x.begin(), 1, x.size() - 1) - 1;
        const double h = x[i + 1] - x[i], a = (x[i + 1] - t) / h, b = (t - x[i]) / h;
        // a and b are linear weights summing to 1. The cubic term vanishes at both breakpoints, so
        // the spline passes through y[i] and y[i + 1].
        return a * y[i] + b * y[i + 1] + ((a * a * a - a) * m[i] + (b * b * b - b) * m[i + 1]) * h * h / 6.0;
    }
};

void BM_NaturalCubic(benchmark::State& state) {
    constexpr int kBreaks = 100000;
    // Sites lie in [0, 99999], the span of the breakpoints.
    Vec sites(kN, false, 0, kBreaks - 1, 5);
    std::vector<double> xs(kBreaks), ys(kBreaks);
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 0; i < kBreaks; ++i)
        xs[i] = i + 0.3 * u(g) * (i > 0 && i + 1 < kBreaks), ys[i] = std::sin(0.01 * i) + 0.1 * u(g);
    // The zero-range constructor only allocates; the copies below fill x and yv.
    Vec x(kBreaks, false, 0, 0, 0), yv(kBreaks, false, 0, 0, 0), out(kN, false, 0, 0, 0);
    std::copy(xs.begin(), xs.end(), x.buf);
    std::copy(ys.begin(), ys.end(), yv.buf);
    std::vector<double> ref(kN);
    RunPair(
        state,
        [&] {
            // Building, configuring, evaluating and freeing all sit in the timed body, matching
            // the reference, which also builds its spline on every iteration.
            ZelDfTask* t = ZelDfAlloc(x.a(), yv.a());
            ZelDfEditSpline(t, ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0, 0);
            ZelDfComputeAt3(t, sites.a(), out.a());
            ZelDfFree(t);
        },
        [&] {
            // Construction copies xs and ys and solves the system on every iteration.
            ThomasSpline s(xs, ys);
            for (int i = 0; i < kN; ++i) ref[i] = s(sites.buf[i]);
            benchmark::DoNotOptimize(ref.data());
        });
}
BENCHMARK(BM_NaturalCubic)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
