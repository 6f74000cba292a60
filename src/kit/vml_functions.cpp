// The kit's element-wise functions with their status (vector_math.hpp).
//
// Backends: SLEEF's u10 vector functions through its own dispatchers (two
// lanes, four where the processor has AVX, chosen once at load); plain loops
// for the arithmetic, roots and rounding; Boost.Math for the inverse error
// functions; Cody's rational approximations for the normal distribution
// function and Wichura's AS 241 for its inverse; glibc's C99 complex library.
//
// Every routine works in blocks of kBlock elements: results go to y, or to a
// scratch block copied out after when y overlaps an input; a quick vector
// test (fused into the loop for Add, Sub and Mul) finds blocks with NaN,
// infinite or tiny results, and only those are compared with the inputs
// element by element. So outputs may alias inputs, and the status is that of
// the last flagged element.
#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

#include <boost/math/special_functions/erf.hpp>

#include "kit/rng_math.hpp"
#include "kit/vector_math.hpp"
#include "zel/zel_frame.h"

// sleef.h declares its four-lane dispatchers only when the whole file is
// built for AVX; they are declared here as AVX functions, called only from
// AVX code after the processor was asked.
// (clang takes the target through its own attribute pragma.)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif
#ifndef __AVX__
#define __AVX__ 1
#define ZEL_AVX_FOR_SLEEF
#endif
#include <sleef.h>
#ifdef ZEL_AVX_FOR_SLEEF
#undef __AVX__
#undef ZEL_AVX_FOR_SLEEF
#endif
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

extern "C" {
_Complex double cacos(_Complex double);
_Complex double cacosh(_Complex double);
_Complex double casin(_Complex double);
_Complex double casinh(_Complex double);
_Complex double catan(_Complex double);
_Complex double catanh(_Complex double);
_Complex double ccos(_Complex double);
_Complex double ccosh(_Complex double);
_Complex double cexp(_Complex double);
_Complex double clog(_Complex double);
_Complex double clog10(_Complex double);
_Complex double csin(_Complex double);
_Complex double csinh(_Complex double);
_Complex double csqrt(_Complex double);
_Complex double ctan(_Complex double);
_Complex double ctanh(_Complex double);
_Complex double cpow(_Complex double, _Complex double);
double cabs(_Complex double);
double carg(_Complex double);
}

namespace kit {
namespace {

constexpr std::size_t kBlock = 512;
constexpr int32_t kNullPointer = 13, kBadCount = 22, kDomain = 33, kRange = 34;

bool DetectAvx() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}
// Decided at load, so no call takes a lock or races on it.
const bool kAvx = DetectAvx();

constexpr const char* kNames[] = {
    "Abs",     "Acos",    "Acosh",      "Add",  "Arg",    "Asin",  "Asinh", "Atan",   "Atan2",     "Atanh",
    "Cbrt",    "CdfNorm", "CdfNormInv", "Ceil", "CIS",    "Conj",  "Cos",   "Cosh",   "Div",       "Erf",
    "ErfInv",  "Erfc",    "ErfcInv",    "Exp",  "Expm1",  "Floor", "Frac",  "Hypot",  "Inv",       "InvCbrt",
    "InvSqrt", "LGamma",  "LinearFrac", "Ln",   "Log10",  "Log1p", "Modf",  "Mul",    "MulByConj", "NearbyInt",
    "Pow",     "Pow2o3",  "Pow3o2",     "Powx", "Rint",   "Round", "Sin",   "SinCos", "Sinh",      "Sqr",
    "Sqrt",    "Sub",     "Tan",        "Tanh", "TGamma", "Trunc"};
static_assert(std::size(kNames) == static_cast<std::size_t>(VmFunc::Count));

// ---- Argument checks ----

int32_t Reject(char variant, VmFunc f, int32_t position, int32_t code) {
    char name[24] = {'v', variant};
    std::strncpy(name + 2, kNames[static_cast<int>(f)], sizeof name - 3);
    xerbla_(name, &position, std::strlen(name));
    errno = code;
    return code;
}

// 0 when the call may go on; else the code, reported. Pointers are checked
// only when there is something to read.
int32_t CheckArgs(char variant, VmFunc f, int64_t n, std::initializer_list<const void*> pointers) {
    if (n < 0) return Reject(variant, f, 1, kBadCount);
    if (n == 0) return 0;
    int32_t position = 2;
    for (const void* p : pointers) {
        if (p == nullptr) return Reject(variant, f, position, kNullPointer);
        ++position;
    }
    return 0;
}

// The routine's errno: its status, or what errno held on entry when there
// was none (library calls inside may have touched it).
int32_t Finish(int32_t status, int saved) {
    errno = status != 0 ? status : saved;
    return status;
}

// ---- Flags ----

inline bool IsNaN(double v) { return v != v; }
inline bool IsFinite(double v) { return std::fabs(v) <= DBL_MAX; }
inline bool IsInf(double v) { return std::fabs(v) > DBL_MAX && v == v; }
inline bool Tiny(double v) { return std::fabs(v) < DBL_MIN; }

// The functions whose exact result is never 0 for finite input (Exp, Erfc,
// CdfNorm, TGamma; Pow and Powx for a nonzero base; Mul, Div, Sqr and Inv
// for nonzero operands): 0 or a subnormal is an underflow.
enum class Underflow : uint8_t { None, Finite, NonzeroBase, NonzeroInputs };

// The code of one element from its inputs (b is a for unary functions).
inline int32_t Code(double a, double b, double y, Underflow u) {
    const bool in_number = !IsNaN(a) && !IsNaN(b);
    const bool in_finite = IsFinite(a) && IsFinite(b);
    if (in_number && IsNaN(y)) return kDomain;
    if (in_finite && IsInf(y)) return kRange;
    if (u != Underflow::None && in_finite && Tiny(y) &&
        (u == Underflow::Finite || (a != 0.0 && (u == Underflow::NonzeroBase || b != 0.0))))
        return kRange;
    return 0;
}

// The last flagged element's code in a block, else `status`. The first pass
// only asks whether there is one, and vectorises.
template <class CodeAt>
int32_t LastFlag(int32_t status, std::size_t m, CodeAt code) {
    int32_t any = 0;
    for (std::size_t j = 0; j < m; ++j) any |= code(j);
    if (any == 0) return status;
    for (std::size_t j = m; j-- > 0;)
        if (int32_t c = code(j)) return c;
    return status;
}

// ---- SLEEF through its dispatchers ----

#define ZEL_SLEEF_UNARY(Name, two, four)                                                  \
    struct Name {                                                                         \
        static __m128d Two(__m128d x) { return two(x); }                                  \
        __attribute__((target("avx"))) static __m256d Four(__m256d x) { return four(x); } \
    };
ZEL_SLEEF_UNARY(SAcos, Sleef_acosd2_u10, Sleef_acosd4_u10)
ZEL_SLEEF_UNARY(SAcosh, Sleef_acoshd2_u10, Sleef_acoshd4_u10)
ZEL_SLEEF_UNARY(SAsin, Sleef_asind2_u10, Sleef_asind4_u10)
ZEL_SLEEF_UNARY(SAsinh, Sleef_asinhd2_u10, Sleef_asinhd4_u10)
ZEL_SLEEF_UNARY(SAtan, Sleef_atand2_u10, Sleef_atand4_u10)
ZEL_SLEEF_UNARY(SAtanh, Sleef_atanhd2_u10, Sleef_atanhd4_u10)
ZEL_SLEEF_UNARY(SCbrt, Sleef_cbrtd2_u10, Sleef_cbrtd4_u10)
ZEL_SLEEF_UNARY(SCos, Sleef_cosd2_u10, Sleef_cosd4_u10)
ZEL_SLEEF_UNARY(SCosh, Sleef_coshd2_u10, Sleef_coshd4_u10)
ZEL_SLEEF_UNARY(SErf, Sleef_erfd2_u10, Sleef_erfd4_u10)
ZEL_SLEEF_UNARY(SErfc, Sleef_erfcd2_u15, Sleef_erfcd4_u15)
ZEL_SLEEF_UNARY(SExp, Sleef_expd2_u10, Sleef_expd4_u10)
ZEL_SLEEF_UNARY(SExpm1, Sleef_expm1d2_u10, Sleef_expm1d4_u10)
ZEL_SLEEF_UNARY(SLGamma, Sleef_lgammad2_u10, Sleef_lgammad4_u10)
ZEL_SLEEF_UNARY(SLn, Sleef_logd2_u10, Sleef_logd4_u10)
ZEL_SLEEF_UNARY(SLog10, Sleef_log10d2_u10, Sleef_log10d4_u10)
ZEL_SLEEF_UNARY(SLog1p, Sleef_log1pd2_u10, Sleef_log1pd4_u10)
ZEL_SLEEF_UNARY(SSin, Sleef_sind2_u10, Sleef_sind4_u10)
ZEL_SLEEF_UNARY(SSinh, Sleef_sinhd2_u10, Sleef_sinhd4_u10)
ZEL_SLEEF_UNARY(STan, Sleef_tand2_u10, Sleef_tand4_u10)
ZEL_SLEEF_UNARY(STanh, Sleef_tanhd2_u10, Sleef_tanhd4_u10)
ZEL_SLEEF_UNARY(STGamma, Sleef_tgammad2_u10, Sleef_tgammad4_u10)
#undef ZEL_SLEEF_UNARY

#define ZEL_SLEEF_BINARY(Name, two, four)                                                               \
    struct Name {                                                                                       \
        static __m128d Two(__m128d a, __m128d b) { return two(a, b); }                                  \
        __attribute__((target("avx"))) static __m256d Four(__m256d a, __m256d b) { return four(a, b); } \
    };
ZEL_SLEEF_BINARY(SPow, Sleef_powd2_u10, Sleef_powd4_u10)
ZEL_SLEEF_BINARY(SAtan2, Sleef_atan2d2_u10, Sleef_atan2d4_u10)
ZEL_SLEEF_BINARY(SHypot, Sleef_hypotd2_u05, Sleef_hypotd4_u05)
#undef ZEL_SLEEF_BINARY

// out[j] = F(a[j], b[j]) over m elements; b advances with `b_step` (0 for a
// constant second operand). The last partial vector is padded with a copy of
// its first element.
template <class F>
__attribute__((target("avx"))) void MapFour(const double* a, const double* b, std::size_t b_step, double* out,
                                            std::size_t m) {
    std::size_t j = 0;
    for (; j + 4 <= m; j += 4) {
        const __m256d va = _mm256_loadu_pd(a + j);
        const __m256d vb = b_step ? _mm256_loadu_pd(b + j) : _mm256_set1_pd(*b);
        _mm256_storeu_pd(out + j, F::Four(va, vb));
    }
    if (j < m) {
        alignas(32) double ta[4], tb[4], tr[4];
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t at = j + k < m ? j + k : j;
            ta[k] = a[at];
            tb[k] = b[at * b_step];
        }
        _mm256_store_pd(tr, F::Four(_mm256_load_pd(ta), _mm256_load_pd(tb)));
        for (std::size_t k = 0; j + k < m; ++k) out[j + k] = tr[k];
    }
}

template <class F>
void MapTwo(const double* a, const double* b, std::size_t b_step, double* out, std::size_t m) {
    std::size_t j = 0;
    for (; j + 2 <= m; j += 2) {
        const __m128d vb = b_step ? _mm_loadu_pd(b + j) : _mm_set1_pd(*b);
        _mm_storeu_pd(out + j, F::Two(_mm_loadu_pd(a + j), vb));
    }
    if (j < m) out[j] = _mm_cvtsd_f64(F::Two(_mm_set1_pd(a[j]), _mm_set1_pd(b[j * b_step])));
}

// Unary SLEEF functions as binary ones that ignore b.
template <class F>
struct AsBinary {
    static __m128d Two(__m128d a, __m128d) { return F::Two(a); }
    __attribute__((target("avx"))) static __m256d Four(__m256d a, __m256d) { return F::Four(a); }
};

template <class F>
void Map(const double* a, const double* b, std::size_t b_step, double* out, std::size_t m) {
    if (kAvx) MapFour<F>(a, b, b_step, out, m);
    else MapTwo<F>(a, b, b_step, out, m);
}

template <class F>
void SleefUnary(const double* x, double* out, std::size_t m) {
    Map<AsBinary<F>>(x, x, 1, out, m);
}

// ---- Scalar kernels ----

// cbrt(x) as hi + lo, about 2^-100 relative: one Newton step on c^3 = x with
// the residual formed exactly enough by fused multiply-adds.
inline void CbrtSplit(double x, double* hi, double* lo) {
    const double c = std::cbrt(x);
    const double c2 = c * c, c2_err = std::fma(c, c, -c2);
    const double residual = std::fma(c2, c, -x) + c2_err * c;
    const bool plain = c == 0.0 || !IsFinite(c);
    *hi = c;
    *lo = plain ? 0.0 : -residual / (3.0 * c2);
}

// Tiny arguments are scaled by 2^900 first, so the residual's cube stays normal.
constexpr double kTinyCube = 0x1p-900, kCubeScale = 0x1p900;

inline double InvCbrt(double x) {
    if (std::fabs(x) < kTinyCube && x != 0.0) return InvCbrt(x * kCubeScale) * 0x1p300;
    double hi, lo;
    CbrtSplit(x, &hi, &lo);
    const double q = 1.0 / hi;
    if (hi == 0.0 || !IsFinite(hi)) return q;
    const double e = std::fma(-hi, q, 1.0) - lo * q;
    return q + q * e;
}

inline double Pow2o3(double x) {
    if (std::fabs(x) < kTinyCube && x != 0.0) return Pow2o3(x * kCubeScale) * 0x1p-600;
    double hi, lo;
    CbrtSplit(x, &hi, &lo);
    const double s = hi * hi;
    if (hi == 0.0 || !IsFinite(hi)) return s;
    return s + (std::fma(hi, hi, -s) + 2.0 * hi * lo);
}

// x sqrt(x) with sqrt(x) = s + (x - s^2) / 2s.
inline double Pow3o2(double x) {
    const double s = std::sqrt(x), p = x * s;
    if (!(s > 0.0) || !IsFinite(p)) return p;
    const double s_lo = std::fma(-s, s, x) / (2.0 * s);
    return p + (std::fma(x, s, -p) + x * s_lo);
}

inline double Frac(double x) { return IsInf(x) ? std::copysign(0.0, x) : x - std::trunc(x); }

inline double CdfNormInv(double p) {
    if (!(p > 0.0 && p < 1.0)) {
        if (p == 0.0) return -HUGE_VAL;
        if (p == 1.0) return HUGE_VAL;
        return NAN;
    }
    const double q = p - 0.5;
    if (std::fabs(q) <= rng::kCentral) return rng::CentralIcdf(q);
    return rng::TailIcdf(p, std::sqrt(-std::log(std::min(p, 1.0 - p))));
}

// Which underflow rule a double function follows.
constexpr Underflow UnderflowOf(VmFunc f) {
    switch (f) {
        case VmFunc::Exp:
        case VmFunc::Erfc:
        case VmFunc::CdfNorm:
        case VmFunc::TGamma: return Underflow::Finite;
        case VmFunc::Pow:
        case VmFunc::Powx: return Underflow::NonzeroBase;
        case VmFunc::Mul:
        case VmFunc::Div:
        case VmFunc::Sqr:
        case VmFunc::Inv: return Underflow::NonzeroInputs;
        default: return Underflow::None;
    }
}

// SLEEF's asinh and acosh overflow for |x| beyond about 2^512 and its sinh
// and cosh just below the double limit; there the functions are
// log(2|x|) and exp(|x|) / 2, with no cancellation left.
constexpr double kLargeHyperbolic = 0x1p500, kLargeExp = 709.0;

inline double LogTwice(double v) { return std::log(std::fabs(v)) + 0.69314718055994530942; }
// exp(v) / 2 for v past 709 without the intermediate overflow (v - 1 is exact there).
inline double HalfExp(double v) { return std::exp(v - 1.0) * 1.35914091422952261768; }

template <class Op>
void BeyondSleef(const double* x, double* out, std::size_t m, double limit, Op op) {
    for (std::size_t j = 0; j < m; ++j)
        if (std::fabs(x[j]) > limit && IsFinite(x[j])) out[j] = op(x[j]);
}

template <class Op>
void Loop(const double* x, double* out, std::size_t m, Op op) {
    for (std::size_t j = 0; j < m; ++j) out[j] = op(x[j]);
}

// glibc's scalar forms of SLEEF's functions, within an ulp over the whole
// double range (tgamma through long double, whose range it does not leave).
// Where SLEEF's result leaves the range early (an overflow or underflow just
// inside the double range), the element is computed again by these.
using Scalar = double (*)(double);
Scalar ScalarOf(VmFunc f) {
    switch (f) {
        case VmFunc::Acos: return [](double v) { return std::acos(v); };
        case VmFunc::Acosh: return [](double v) { return std::acosh(v); };
        case VmFunc::Asin: return [](double v) { return std::asin(v); };
        case VmFunc::Asinh: return [](double v) { return std::asinh(v); };
        case VmFunc::Atan: return [](double v) { return std::atan(v); };
        case VmFunc::Atanh: return [](double v) { return std::atanh(v); };
        case VmFunc::Cbrt: return [](double v) { return std::cbrt(v); };
        case VmFunc::Cos: return [](double v) { return std::cos(v); };
        case VmFunc::Cosh: return [](double v) { return std::cosh(v); };
        case VmFunc::Erf: return [](double v) { return std::erf(v); };
        case VmFunc::Erfc: return [](double v) { return std::erfc(v); };
        case VmFunc::Exp: return [](double v) { return std::exp(v); };
        case VmFunc::Expm1: return [](double v) { return std::expm1(v); };
        case VmFunc::LGamma: return [](double v) { return std::lgamma(v); };
        case VmFunc::Ln: return [](double v) { return std::log(v); };
        case VmFunc::Log10: return [](double v) { return std::log10(v); };
        case VmFunc::Log1p: return [](double v) { return std::log1p(v); };
        case VmFunc::Sin: return [](double v) { return std::sin(v); };
        case VmFunc::Sinh: return [](double v) { return std::sinh(v); };
        case VmFunc::Tan: return [](double v) { return std::tan(v); };
        case VmFunc::Tanh: return [](double v) { return std::tanh(v); };
        case VmFunc::TGamma:
            return [](double v) { return static_cast<double>(std::tgamma(static_cast<long double>(v))); };
        default: return nullptr;
    }
}

// Whether an element of finite input whose result r came out of the range
// (an infinity, NaN, or a tiny result of a function that can underflow) is
// to be computed again.
inline bool OutOfRange(double r, Underflow u) { return !IsFinite(r) || (u != Underflow::None && Tiny(r)); }

// One block of a unary double function; false for a function that has no
// unary double form.
bool UnaryBlock(VmFunc f, const double* x, double* out, std::size_t m) {
    switch (f) {
        case VmFunc::Abs: Loop(x, out, m, [](double v) { return std::fabs(v); }); return true;
        case VmFunc::Acos: SleefUnary<SAcos>(x, out, m); return true;
        case VmFunc::Acosh:
            SleefUnary<SAcosh>(x, out, m);
            BeyondSleef(x, out, m, kLargeHyperbolic, [](double v) { return v > 0.0 ? LogTwice(v) : NAN; });
            return true;
        case VmFunc::Asin: SleefUnary<SAsin>(x, out, m); return true;
        case VmFunc::Asinh:
            SleefUnary<SAsinh>(x, out, m);
            BeyondSleef(x, out, m, kLargeHyperbolic, [](double v) { return std::copysign(LogTwice(v), v); });
            return true;
        case VmFunc::Atan: SleefUnary<SAtan>(x, out, m); return true;
        case VmFunc::Atanh: SleefUnary<SAtanh>(x, out, m); return true;
        case VmFunc::Cbrt: SleefUnary<SCbrt>(x, out, m); return true;
        case VmFunc::CdfNorm: Loop(x, out, m, CdfNorm); return true;
        case VmFunc::CdfNormInv: Loop(x, out, m, CdfNormInv); return true;
        case VmFunc::Ceil: Loop(x, out, m, [](double v) { return std::ceil(v); }); return true;
        case VmFunc::Cos: SleefUnary<SCos>(x, out, m); return true;
        case VmFunc::Cosh:
            SleefUnary<SCosh>(x, out, m);
            BeyondSleef(x, out, m, kLargeExp, [](double v) { return HalfExp(std::fabs(v)); });
            return true;
        case VmFunc::Erf: SleefUnary<SErf>(x, out, m); return true;
        case VmFunc::ErfInv: Loop(x, out, m, ErfInv); return true;
        case VmFunc::Erfc: SleefUnary<SErfc>(x, out, m); return true;
        case VmFunc::ErfcInv: Loop(x, out, m, ErfcInv); return true;
        case VmFunc::Exp: SleefUnary<SExp>(x, out, m); return true;
        case VmFunc::Expm1: SleefUnary<SExpm1>(x, out, m); return true;
        case VmFunc::Floor: Loop(x, out, m, [](double v) { return std::floor(v); }); return true;
        case VmFunc::Frac: Loop(x, out, m, Frac); return true;
        case VmFunc::Inv: Loop(x, out, m, [](double v) { return 1.0 / v; }); return true;
        case VmFunc::InvCbrt: Loop(x, out, m, InvCbrt); return true;
        case VmFunc::InvSqrt: Loop(x, out, m, [](double v) { return 1.0 / std::sqrt(v); }); return true;
        case VmFunc::LGamma: SleefUnary<SLGamma>(x, out, m); return true;
        case VmFunc::Ln: SleefUnary<SLn>(x, out, m); return true;
        case VmFunc::Log10: SleefUnary<SLog10>(x, out, m); return true;
        case VmFunc::Log1p: SleefUnary<SLog1p>(x, out, m); return true;
        case VmFunc::NearbyInt: Loop(x, out, m, [](double v) { return std::nearbyint(v); }); return true;
        case VmFunc::Pow2o3: Loop(x, out, m, Pow2o3); return true;
        case VmFunc::Pow3o2: Loop(x, out, m, Pow3o2); return true;
        // rint's inline expansion assumes rounding to nearest; nearbyint
        // rounds in the current mode, and the two differ only in the
        // inexact flag.
        case VmFunc::Rint: Loop(x, out, m, [](double v) { return std::nearbyint(v); }); return true;
        case VmFunc::Round: Loop(x, out, m, [](double v) { return std::round(v); }); return true;
        case VmFunc::Sin: SleefUnary<SSin>(x, out, m); return true;
        case VmFunc::Sinh:
            SleefUnary<SSinh>(x, out, m);
            BeyondSleef(x, out, m, kLargeExp, [](double v) { return std::copysign(HalfExp(std::fabs(v)), v); });
            return true;
        case VmFunc::Sqr: Loop(x, out, m, [](double v) { return v * v; }); return true;
        case VmFunc::Sqrt: Loop(x, out, m, [](double v) { return std::sqrt(v); }); return true;
        case VmFunc::Tan: SleefUnary<STan>(x, out, m); return true;
        case VmFunc::Tanh: SleefUnary<STanh>(x, out, m); return true;
        case VmFunc::TGamma: SleefUnary<STGamma>(x, out, m); return true;
        case VmFunc::Trunc: Loop(x, out, m, [](double v) { return std::trunc(v); }); return true;
        default: return false;
    }
}

bool BinaryBlock(VmFunc f, const double* a, const double* b, std::size_t b_step, double* out, std::size_t m) {
    switch (f) {
        case VmFunc::Div:
            for (std::size_t j = 0; j < m; ++j) out[j] = a[j] / b[j];
            return true;
        case VmFunc::Pow:
        case VmFunc::Powx: Map<SPow>(a, b, b_step, out, m); return true;
        case VmFunc::Atan2: Map<SAtan2>(a, b, b_step, out, m); return true;
        case VmFunc::Hypot: Map<SHypot>(a, b, b_step, out, m); return true;
        default: return false;
    }
}

// SLEEF's pow and hypot where they leave the range early, as ScalarOf.
void RedoBinary(VmFunc f, const double* a, const double* b, std::size_t b_step, double* out, std::size_t m,
                Underflow u) {
    const bool pow = f == VmFunc::Pow || f == VmFunc::Powx;
    if (!pow && f != VmFunc::Hypot) return;
    for (std::size_t j = 0; j < m; ++j) {
        const double bj = b[j * b_step];
        if (IsFinite(a[j]) && IsFinite(bj) && OutOfRange(out[j], u))
            out[j] = pow ? std::pow(a[j], bj) : std::hypot(a[j], bj);
    }
}

// Whether any of m doubles is NaN or infinite, or with `tiny` below the
// normal range (zero included): only then is a block looked at element by
// element. Vector compares with independent accumulators, so that the
// common clean block costs a fraction of the function itself.
__attribute__((target("avx"))) bool AnySuspectFour(const double* v, std::size_t m, double least) {
    const __m256d sign = _mm256_set1_pd(-0.0), big = _mm256_set1_pd(DBL_MAX), small = _mm256_set1_pd(least);
    __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd();
    std::size_t j = 0;
    for (; j + 8 <= m; j += 8) {
        const __m256d a = _mm256_andnot_pd(sign, _mm256_loadu_pd(v + j));
        const __m256d b = _mm256_andnot_pd(sign, _mm256_loadu_pd(v + j + 4));
        acc0 =
            _mm256_or_pd(acc0, _mm256_or_pd(_mm256_cmp_pd(a, big, _CMP_NLE_UQ), _mm256_cmp_pd(a, small, _CMP_LT_OQ)));
        acc1 =
            _mm256_or_pd(acc1, _mm256_or_pd(_mm256_cmp_pd(b, big, _CMP_NLE_UQ), _mm256_cmp_pd(b, small, _CMP_LT_OQ)));
    }
    bool suspect = _mm256_movemask_pd(_mm256_or_pd(acc0, acc1)) != 0;
    for (; j < m; ++j) suspect |= !(std::fabs(v[j]) <= DBL_MAX) || std::fabs(v[j]) < least;
    return suspect;
}

bool AnySuspectTwo(const double* v, std::size_t m, double least) {
    const __m128d sign = _mm_set1_pd(-0.0), big = _mm_set1_pd(DBL_MAX), small = _mm_set1_pd(least);
    __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd();
    std::size_t j = 0;
    for (; j + 4 <= m; j += 4) {
        const __m128d a = _mm_andnot_pd(sign, _mm_loadu_pd(v + j));
        const __m128d b = _mm_andnot_pd(sign, _mm_loadu_pd(v + j + 2));
        acc0 = _mm_or_pd(acc0, _mm_or_pd(_mm_cmpnle_pd(a, big), _mm_cmplt_pd(a, small)));
        acc1 = _mm_or_pd(acc1, _mm_or_pd(_mm_cmpnle_pd(b, big), _mm_cmplt_pd(b, small)));
    }
    bool suspect = _mm_movemask_pd(_mm_or_pd(acc0, acc1)) != 0;
    for (; j < m; ++j) suspect |= !(std::fabs(v[j]) <= DBL_MAX) || std::fabs(v[j]) < least;
    return suspect;
}

inline bool AnySuspect(const double* v, std::size_t m, bool tiny) {
    const double least = tiny ? DBL_MIN : 0.0;
    return kAvx ? AnySuspectFour(v, m, least) : AnySuspectTwo(v, m, least);
}

// Add, Sub and the products with the suspect test fused into the loop, so a
// clean block is read once: out = a op b over m doubles (complex elements as
// re, im pairs), answering whether any result is NaN or infinite. The same
// roundings as the plain loops: products and sums are never contracted.
enum class Arith : uint8_t { Add, Sub, Mul, ComplexMul };

template <Arith op>
inline void ArithScalar(const double* a, const double* b, double* out, std::size_t j) {
    if constexpr (op == Arith::ComplexMul) {
        const double ar = a[j], ai = a[j + 1], br = b[j], bi = b[j + 1];
        out[j] = ar * br - ai * bi;
        out[j + 1] = ar * bi + ai * br;
    } else {
        out[j] = op == Arith::Add ? a[j] + b[j] : op == Arith::Sub ? a[j] - b[j] : a[j] * b[j];
    }
}

template <Arith op>
__attribute__((target("avx"))) bool ArithFour(const double* a, const double* b, double* out, std::size_t m) {
    const __m256d sign = _mm256_set1_pd(-0.0), big = _mm256_set1_pd(DBL_MAX), tiny = _mm256_set1_pd(DBL_MIN);
    __m256d acc = _mm256_setzero_pd();
    std::size_t j = 0;
    for (; j + 4 <= m; j += 4) {
        const __m256d va = _mm256_loadu_pd(a + j), vb = _mm256_loadu_pd(b + j);
        __m256d r;
        if constexpr (op == Arith::Add) r = _mm256_add_pd(va, vb);
        else if constexpr (op == Arith::Sub) r = _mm256_sub_pd(va, vb);
        else if constexpr (op == Arith::Mul) r = _mm256_mul_pd(va, vb);
        else  // [ar br - ai bi, ar bi + ai br] per pair
            r = _mm256_addsub_pd(_mm256_mul_pd(_mm256_movedup_pd(va), vb),
                                 _mm256_mul_pd(_mm256_permute_pd(va, 0xF), _mm256_permute_pd(vb, 0x5)));
        _mm256_storeu_pd(out + j, r);
        const __m256d mag = _mm256_andnot_pd(sign, r);
        acc = _mm256_or_pd(acc, _mm256_cmp_pd(mag, big, _CMP_NLE_UQ));
        // A product can underflow.
        if constexpr (op == Arith::Mul) acc = _mm256_or_pd(acc, _mm256_cmp_pd(mag, tiny, _CMP_LT_OQ));
    }
    bool suspect = _mm256_movemask_pd(acc) != 0;
    for (; j < m; j += op == Arith::ComplexMul ? 2 : 1) {
        ArithScalar<op>(a, b, out, j);
        suspect |= !IsFinite(out[j]) || (op == Arith::ComplexMul && !IsFinite(out[j + 1])) ||
                   (op == Arith::Mul && Tiny(out[j]));
    }
    return suspect;
}

template <Arith op>
bool ArithTwo(const double* a, const double* b, double* out, std::size_t m) {
    for (std::size_t j = 0; j < m; j += op == Arith::ComplexMul ? 2 : 1) ArithScalar<op>(a, b, out, j);
    return AnySuspectTwo(out, m, op == Arith::Mul ? DBL_MIN : 0.0);
}

template <Arith op>
bool ArithBlock(const double* a, const double* b, double* out, std::size_t m) {
    return kAvx ? ArithFour<op>(a, b, out, m) : ArithTwo<op>(a, b, out, m);
}

// Whether y's n elements share no byte with any input's n elements of
// in_width bytes.
template <class T>
bool Apart(const T* y, int64_t n, std::initializer_list<const void*> inputs, std::size_t in_width) {
    const auto lo = reinterpret_cast<uintptr_t>(y), hi = lo + static_cast<uintptr_t>(n) * sizeof(T);
    for (const void* p : inputs) {
        const auto plo = reinterpret_cast<uintptr_t>(p), phi = plo + static_cast<uintptr_t>(n) * in_width;
        if (plo < hi && lo < phi) return false;
    }
    return true;
}

// Leaves a suspect block as the kernel made it.
struct NoRepair {
    template <class T>
    void operator()(int64_t, std::size_t, T*) const {}
};

// Runs a routine block by block: kernel(offset, m, out) fills out,
// repair(offset, m, out) may redo elements of a suspect block, then
// code(offset + j, out[j]) flags; T is double or ZelComplex. Results go
// straight into y when it overlaps no input, else through a scratch block,
// so that the flags can still read the inputs.
template <class T, class Kernel, class CodeAt, class Repair = NoRepair>
int32_t Blocks(int64_t n, T* y, std::initializer_list<const void*> inputs, Underflow u, Kernel kernel, CodeAt code,
               std::size_t in_width = sizeof(T), Repair repair = {}) {
    alignas(64) T scratch[kBlock];
    const bool direct = Apart(y, n, inputs, in_width);
    int32_t status = 0;
    for (int64_t i = 0; i < n; i += static_cast<int64_t>(kBlock)) {
        const std::size_t m = static_cast<std::size_t>(std::min<int64_t>(kBlock, n - i));
        T* out = direct ? y + i : scratch;
        // A kernel answering a bool has tested its block itself.
        bool suspect;
        if constexpr (std::is_same_v<decltype(kernel(i, m, out)), bool>) {
            suspect = kernel(i, m, out);
        } else {
            kernel(i, m, out);
            suspect = AnySuspect(reinterpret_cast<const double*>(out), m * (sizeof(T) / sizeof(double)),
                                 u != Underflow::None);
        }
        if (suspect) {
            repair(i, m, out);
            status = LastFlag(status, m, [&](std::size_t j) { return code(i + static_cast<int64_t>(j), out[j]); });
        }
        if (!direct) std::memcpy(y + i, out, m * sizeof(T));
    }
    return status;
}

// ---- Complex kernels ----

inline _Complex double ToC(const ZelComplex& z) {
    _Complex double c;
    __real__ c = z.re;
    __imag__ c = z.im;
    return c;
}
inline ZelComplex FromC(_Complex double c) { return {__real__ c, __imag__ c}; }

// Smith's division: the quotient of the smaller and larger part of b scales
// the denominator, so neither overflows needlessly.
// A nonzero numerator over 0 is an infinity (its zero parts stay zero);
// 0 / 0 has no value.
inline ZelComplex SmithDiv(ZelComplex a, ZelComplex b) {
    if (b.re == 0.0 && b.im == 0.0) {
        if ((a.re == 0.0 && a.im == 0.0) || IsNaN(a.re) || IsNaN(a.im)) return {NAN, NAN};
        const double s = std::copysign(1.0, b.re);
        const auto part = [s](double p) { return p == 0.0 ? p * s : p * s * HUGE_VAL; };
        return {part(a.re), part(a.im)};
    }
    if (std::fabs(b.re) >= std::fabs(b.im)) {
        const double r = b.im / b.re, d = b.re + b.im * r;
        return {(a.re + a.im * r) / d, (a.im - a.re * r) / d};
    }
    const double r = b.re / b.im, d = b.im + b.re * r;
    return {(a.re * r + a.im) / d, (a.im * r - a.re) / d};
}

// a^b. glibc's cpow forms exp(b log a) in doubles, whose rounding of the
// exponent (up to about 745 in size) costs hundreds of ulps for bases far
// from 1. Here integer exponents are repeated products, others exp(b log a)
// with the logarithm and product in long double, whose further 11 bits keep
// the exponent's error near a double's half ulp; its wider exponent range
// holds the partial results. Zero, infinite and NaN operands keep cpow's
// values.
ZelComplex ComplexPow(ZelComplex a, ZelComplex b) {
    using L = long double;
    const bool finite = IsFinite(a.re) && IsFinite(a.im) && IsFinite(b.re) && IsFinite(b.im);
    if (!finite || (a.re == 0.0 && a.im == 0.0)) return FromC(cpow(ToC(a), ToC(b)));
    int scale;
    std::frexp(std::max(std::fabs(a.re), std::fabs(a.im)), &scale);
    // Powers whose partial results stay inside long double's range.
    if (b.im == 0.0 && b.re == std::trunc(b.re) && std::fabs(b.re) * (std::abs(scale) + 1) < 16000.0) {
        L pr = 1, pi = 0, sr = a.re, si = a.im;
        for (auto k = static_cast<uint32_t>(std::fabs(b.re)); k != 0; k >>= 1) {
            if (k & 1) {
                const L r = pr * sr - pi * si;
                pi = pr * si + pi * sr;
                pr = r;
            }
            if (k > 1) {
                const L r = sr * sr - si * si;
                si = 2 * sr * si;
                sr = r;
            }
        }
        if (b.re < 0) {
            const L d = pr * pr + pi * pi;
            pr /= d;
            pi = -pi / d;
        }
        return {static_cast<double>(pr), static_cast<double>(pi)};
    }
    const L ar = a.re, ai = a.im;
    const L lr = 0.5L * std::log(ar * ar + ai * ai), li = std::atan2(ai, ar);
    const L wr = b.re * lr - b.im * li, wi = b.re * li + b.im * lr;
    const L m = std::exp(wr);
    return {static_cast<double>(m * std::cos(wi)), static_cast<double>(m * std::sin(wi))};
}

_Complex double (*ComplexUnaryOf(VmFunc f))(_Complex double) {
    switch (f) {
        case VmFunc::Acos: return cacos;
        case VmFunc::Acosh: return cacosh;
        case VmFunc::Asin: return casin;
        case VmFunc::Asinh: return casinh;
        case VmFunc::Atan: return catan;
        case VmFunc::Atanh: return catanh;
        case VmFunc::Cos: return ccos;
        case VmFunc::Cosh: return ccosh;
        case VmFunc::Exp: return cexp;
        case VmFunc::Ln: return clog;
        case VmFunc::Log10: return clog10;
        case VmFunc::Sin: return csin;
        case VmFunc::Sinh: return csinh;
        case VmFunc::Sqrt: return csqrt;
        case VmFunc::Tan: return ctan;
        case VmFunc::Tanh: return ctanh;
        default: return nullptr;
    }
}

// Complex elements count as a whole: a NaN or infinite part is the element's.
inline int32_t ComplexCode(ZelComplex a, ZelComplex b, ZelComplex y) {
    const bool in_number = !IsNaN(a.re) && !IsNaN(a.im) && !IsNaN(b.re) && !IsNaN(b.im);
    const bool in_finite = IsFinite(a.re) && IsFinite(a.im) && IsFinite(b.re) && IsFinite(b.im);
    if (in_number && (IsNaN(y.re) || IsNaN(y.im))) return kDomain;
    if (in_finite && (IsInf(y.re) || IsInf(y.im))) return kRange;
    return 0;
}

// A product of finite numbers whose partial products overflowed comes out
// inf - inf = NaN; such elements are formed again in the wider exponent
// range of long double, where only the final rounding overflows.
void RedoOverflowedProducts(const ZelComplex* a, const ZelComplex* b, ZelComplex* out, std::size_t m,
                            long double conj) {
    for (std::size_t j = 0; j < m; ++j) {
        if (!(IsNaN(out[j].re) || IsNaN(out[j].im))) continue;
        const long double ar = a[j].re, ai = a[j].im, br = b[j].re, bi = conj * b[j].im;
        if (!(IsFinite(a[j].re) && IsFinite(a[j].im) && IsFinite(b[j].re) && IsFinite(b[j].im))) continue;
        out[j] = {static_cast<double>(ar * br - ai * bi), static_cast<double>(ar * bi + ai * br)};
    }
}

bool ComplexBinaryBlock(VmFunc f, const ZelComplex* a, const ZelComplex* b, std::size_t b_step, ZelComplex* out,
                        std::size_t m) {
    switch (f) {
        case VmFunc::MulByConj: VzMulByConj(static_cast<int64_t>(m), a, b, out); return true;
        case VmFunc::Div:
            for (std::size_t j = 0; j < m; ++j) out[j] = SmithDiv(a[j], b[j]);
            return true;
        case VmFunc::Pow:
        case VmFunc::Powx:
            for (std::size_t j = 0; j < m; ++j) out[j] = ComplexPow(a[j], b[j * b_step]);
            return true;
        default: return false;
    }
}

}  // namespace

int32_t VmRefuse(char variant, VmFunc f, int32_t position, int32_t code) { return Reject(variant, f, position, code); }

// ---- Scalar forms ----

// Cody's rational Chebyshev approximations (as in his ANORM), |x| in three
// ranges. Outside the first, exp(-x^2/2) is split as exp(-xs^2/2) exp(-d/2)
// with xs = x rounded down to 1/16 and d = (x - xs)(x + xs), so the square
// loses nothing in the tails.
double CdfNorm(double x) {
    static constexpr double a[] = {2.2352520354606839287, 161.02823106855587881, 1067.6894854603709582,
                                   18154.981253343561249, 0.065682337918207449113};
    static constexpr double b[] = {47.20258190468824187, 976.09855173777669322, 10260.932208618978205,
                                   45507.789335026729956};
    static constexpr double c[] = {0.39894151208813466764, 8.8831497943883759412, 93.506656132177855979,
                                   597.27027639480026226,  2494.5375852903726711, 6848.1904505362823326,
                                   11602.651437647350124,  9842.7148383839780218, 1.0765576773720192317e-8};
    static constexpr double d[] = {22.266688044328115691, 235.38790178262499861, 1519.377599407554805,
                                   6485.558298266760755,  18615.571640885098091, 34900.952721145977266,
                                   38912.003286093271411, 19685.429676859990727};
    static constexpr double p[] = {0.21589853405795699,     0.1274011611602473639, 0.022235277870649807,
                                   0.001421619193227893466, 2.9112874951168792e-5, 0.02307344176494017303};
    static constexpr double q[] = {1.28426009614491121, 0.468238212480865118, 0.0659881378689285515,
                                   0.00378239633202758244, 7.29751555083966205e-5};
    constexpr double kInvSqrt2Pi = 0.398942280401432677939946059934;
    if (IsNaN(x)) return x;
    const double y = std::fabs(x);
    if (y <= 0.67448975) {
        double num = 0.0, den = 0.0;
        if (y > 0x1p-54) {
            const double z = x * x;
            num = a[4] * z;
            den = z;
            for (int i = 0; i < 3; ++i) {
                num = (num + a[i]) * z;
                den = (den + b[i]) * z;
            }
        }
        return 0.5 + x * (num + a[3]) / (den + b[3]);
    }
    double tail;  // the upper tail at |x|
    if (y <= 5.656854249492380195206754896838) {
        double num = c[8] * y, den = y;
        for (int i = 0; i < 7; ++i) {
            num = (num + c[i]) * y;
            den = (den + d[i]) * y;
        }
        tail = (num + c[7]) / (den + d[7]);
    } else if (y < 40.0) {
        const double z = 1.0 / (x * x);
        double num = p[5] * z, den = z;
        for (int i = 0; i < 4; ++i) {
            num = (num + p[i]) * z;
            den = (den + q[i]) * z;
        }
        tail = (kInvSqrt2Pi - z * (num + p[4]) / (den + q[4])) / y;
    } else {
        return x > 0.0 ? 1.0 : 0.0;
    }
    const double ys = std::trunc(y * 16.0) / 16.0, del = (y - ys) * (y + ys);
    tail *= std::exp(-ys * ys * 0.5) * std::exp(-del * 0.5);
    return x > 0.0 ? 1.0 - tail : tail;
}

namespace {
// Results of doubles in doubles; failures give NaN or an infinity, not exceptions.
using ErfPolicy =
    boost::math::policies::policy<boost::math::policies::domain_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::pole_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::evaluation_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::promote_double<false>>;
}  // namespace

double ErfInv(double x) {
    if (IsNaN(x) || x == 0.0) return x;
    if (std::fabs(x) == 1.0) return std::copysign(HUGE_VAL, x);
    if (!(std::fabs(x) < 1.0)) return NAN;
    return boost::math::erf_inv(x, ErfPolicy());
}

double ErfcInv(double x) {
    if (IsNaN(x)) return x;
    if (x == 0.0) return HUGE_VAL;
    if (x == 2.0) return -HUGE_VAL;
    if (!(x > 0.0 && x < 2.0)) return NAN;
    return boost::math::erfc_inv(x, ErfPolicy());
}

// ---- Routines ----

int32_t VdUnary(VmFunc f, int64_t n, const double* x, double* y) {
    const int saved = errno;
    if (int32_t st = CheckArgs('d', f, n, {x, y})) return st;
    const Underflow u = UnderflowOf(f);
    bool known = true;
    const Scalar redo = ScalarOf(f);
    const int32_t status = Blocks(
        n, y, {x}, u, [&](int64_t i, std::size_t m, double* out) { known = UnaryBlock(f, x + i, out, m) && known; },
        [&](int64_t i, double v) { return Code(x[i], x[i], v, u); }, sizeof(double),
        [&](int64_t i, std::size_t m, double* out) {
            if (redo == nullptr) return;
            for (std::size_t j = 0; j < m; ++j)
                if (IsFinite(x[i + j]) && OutOfRange(out[j], u)) out[j] = redo(x[i + j]);
        });
    if (!known) return Reject('d', f, 1, 14);
    return Finish(status, saved);
}

int32_t VdBinary(VmFunc f, int64_t n, const double* a, const double* b, double* y) {
    const int saved = errno;
    if (int32_t st = CheckArgs('d', f, n, {a, b, y})) return st;
    const Underflow u = UnderflowOf(f);
    bool known = true;
    const int32_t status = Blocks(
        n, y, {a, b}, u,
        [&](int64_t i, std::size_t m, double* out) {
            switch (f) {
                case VmFunc::Add: return ArithBlock<Arith::Add>(a + i, b + i, out, m);
                case VmFunc::Sub: return ArithBlock<Arith::Sub>(a + i, b + i, out, m);
                case VmFunc::Mul: return ArithBlock<Arith::Mul>(a + i, b + i, out, m);
                default:
                    known = BinaryBlock(f, a + i, b + i, 1, out, m) && known;
                    return AnySuspect(out, m, u != Underflow::None);
            }
        },
        [&](int64_t i, double v) { return Code(a[i], b[i], v, u); }, sizeof(double),
        [&](int64_t i, std::size_t m, double* out) { RedoBinary(f, a + i, b + i, 1, out, m, u); });
    if (!known) return Reject('d', f, 1, 14);
    return Finish(status, saved);
}

int32_t VdPowx(int64_t n, const double* a, const double* b, double* y) {
    const int saved = errno;
    if (int32_t st = CheckArgs('d', VmFunc::Powx, n, {a, b, y})) return st;
    const double e = *b;
    const int32_t status = Blocks(
        n, y, {a}, Underflow::NonzeroBase,
        [&](int64_t i, std::size_t m, double* out) { BinaryBlock(VmFunc::Powx, a + i, &e, 0, out, m); },
        [&](int64_t i, double v) { return Code(a[i], e, v, Underflow::NonzeroBase); }, sizeof(double),
        [&](int64_t i, std::size_t m, double* out) {
            RedoBinary(VmFunc::Powx, a + i, &e, 0, out, m, Underflow::NonzeroBase);
        });
    return Finish(status, saved);
}

int32_t VdSinCos(int64_t n, const double* x, double* sines, double* cosines) {
    const int saved = errno;
    if (int32_t st = CheckArgs('d', VmFunc::SinCos, n, {x, sines, cosines})) return st;
    int32_t status = 0;
    for (int64_t i = 0; i < n; i += static_cast<int64_t>(kBlock)) {
        const std::size_t m = static_cast<std::size_t>(std::min<int64_t>(kBlock, n - i));
        alignas(64) double s[kBlock], c[kBlock];
        SleefUnary<SSin>(x + i, s, m);
        SleefUnary<SCos>(x + i, c, m);
        status = LastFlag(status, m, [&](std::size_t j) {
            const int32_t cs = Code(x[i + j], x[i + j], c[j], Underflow::None);
            return cs != 0 ? cs : Code(x[i + j], x[i + j], s[j], Underflow::None);
        });
        std::memcpy(sines + i, s, m * sizeof(double));
        std::memcpy(cosines + i, c, m * sizeof(double));
    }
    return Finish(status, saved);
}

int32_t VdModf(int64_t n, const double* x, double* integer_parts, double* fractions) {
    const int saved = errno;
    if (int32_t st = CheckArgs('d', VmFunc::Modf, n, {x, integer_parts, fractions})) return st;
    for (int64_t i0 = 0; i0 < n; i0 += static_cast<int64_t>(kBlock)) {
        const std::size_t m = static_cast<std::size_t>(std::min<int64_t>(kBlock, n - i0));
        alignas(64) double whole[kBlock], part[kBlock];
        for (std::size_t j = 0; j < m; ++j) {
            whole[j] = std::trunc(x[i0 + j]);
            part[j] = Frac(x[i0 + j]);
        }
        std::memcpy(integer_parts + i0, whole, m * sizeof(double));
        std::memcpy(fractions + i0, part, m * sizeof(double));
    }
    return Finish(0, saved);
}

int32_t VdLinearFrac(int64_t n, const double* a, const double* b, double scalea, double shifta, double scaleb,
                     double shiftb, double* y) {
    const int saved = errno;
    if (int32_t st = CheckArgs('d', VmFunc::LinearFrac, n, {a, b})) return st;
    if (n > 0 && y == nullptr) return Reject('d', VmFunc::LinearFrac, 8, kNullPointer);
    const int32_t status = Blocks(
        n, y, {a, b}, Underflow::None,
        [&](int64_t i, std::size_t m, double* out) {
            for (std::size_t j = 0; j < m; ++j) out[j] = (a[i + j] * scalea + shifta) / (b[i + j] * scaleb + shiftb);
            return AnySuspect(out, m, true);
        },
        [&](int64_t i, double v) {
            // The quotient underflows when a nonzero numerator gave 0 or a subnormal.
            const double num = a[i] * scalea + shifta, den = b[i] * scaleb + shiftb;
            return Code(num, den, v, Underflow::NonzeroBase);
        });
    return Finish(status, saved);
}

int32_t VzUnary(VmFunc f, int64_t n, const ZelComplex* x, ZelComplex* y) {
    const int saved = errno;
    if (int32_t st = CheckArgs('z', f, n, {x, y})) return st;
    const auto fn = ComplexUnaryOf(f);
    if (fn == nullptr && f != VmFunc::Conj) return Reject('z', f, 1, 14);
    const int32_t status = Blocks(
        n, y, {x}, Underflow::None,
        [&](int64_t i, std::size_t m, ZelComplex* out) {
            if (fn == nullptr) {
                for (std::size_t j = 0; j < m; ++j) out[j] = {x[i + j].re, -x[i + j].im};
            } else {
                for (std::size_t j = 0; j < m; ++j) out[j] = FromC(fn(ToC(x[i + j])));
            }
        },
        [&](int64_t i, ZelComplex v) { return ComplexCode(x[i], x[i], v); });
    return Finish(status, saved);
}

int32_t VzBinary(VmFunc f, int64_t n, const ZelComplex* a, const ZelComplex* b, ZelComplex* y) {
    const int saved = errno;
    if (int32_t st = CheckArgs('z', f, n, {a, b, y})) return st;
    bool known = true;
    const int32_t status = Blocks(
        n, y, {a, b}, Underflow::None,
        [&](int64_t i, std::size_t m, ZelComplex* out) {
            const auto* da = reinterpret_cast<const double*>(a + i);
            const auto* db = reinterpret_cast<const double*>(b + i);
            auto* dout = reinterpret_cast<double*>(out);
            switch (f) {
                case VmFunc::Add: return ArithBlock<Arith::Add>(da, db, dout, 2 * m);
                case VmFunc::Sub: return ArithBlock<Arith::Sub>(da, db, dout, 2 * m);
                case VmFunc::Mul: return ArithBlock<Arith::ComplexMul>(da, db, dout, 2 * m);
                default:
                    known = ComplexBinaryBlock(f, a + i, b + i, 1, out, m) && known;
                    return AnySuspect(dout, 2 * m, false);
            }
        },
        [&](int64_t i, ZelComplex v) { return ComplexCode(a[i], b[i], v); }, sizeof(ZelComplex),
        [&](int64_t i, std::size_t m, ZelComplex* out) {
            if (f == VmFunc::Mul || f == VmFunc::MulByConj)
                RedoOverflowedProducts(a + i, b + i, out, m, f == VmFunc::Mul ? 1.0L : -1.0L);
        });
    if (!known) return Reject('z', f, 1, 14);
    return Finish(status, saved);
}

int32_t VzPowx(int64_t n, const ZelComplex* a, const ZelComplex* b, ZelComplex* y) {
    const int saved = errno;
    if (int32_t st = CheckArgs('z', VmFunc::Powx, n, {a, b, y})) return st;
    const ZelComplex e = *b;
    const int32_t status = Blocks(
        n, y, {a}, Underflow::None,
        [&](int64_t i, std::size_t m, ZelComplex* out) { ComplexBinaryBlock(VmFunc::Powx, a + i, &e, 0, out, m); },
        [&](int64_t i, ZelComplex v) { return ComplexCode(a[i], e, v); });
    return Finish(status, saved);
}

int32_t VzToReal(VmFunc f, int64_t n, const ZelComplex* x, double* y) {
    const int saved = errno;
    if (int32_t st = CheckArgs('z', f, n, {x, y})) return st;
    if (f != VmFunc::Abs && f != VmFunc::Arg) return Reject('z', f, 1, 14);
    const bool abs = f == VmFunc::Abs;
    const int32_t status = Blocks(
        n, y, {x}, Underflow::None,
        [&](int64_t i, std::size_t m, double* out) {
            for (std::size_t j = 0; j < m; ++j) out[j] = abs ? cabs(ToC(x[i + j])) : carg(ToC(x[i + j]));
        },
        [&](int64_t i, double v) { return Code(x[i].re, x[i].im, v, Underflow::None); }, sizeof(ZelComplex));
    return Finish(status, saved);
}

int32_t VzCIS(int64_t n, const double* x, ZelComplex* y) {
    const int saved = errno;
    if (int32_t st = CheckArgs('z', VmFunc::CIS, n, {x, y})) return st;
    const int32_t status = Blocks(
        n, y, {x}, Underflow::None,
        [&](int64_t i, std::size_t m, ZelComplex* out) {
            alignas(64) double s[kBlock], c[kBlock];
            SleefUnary<SSin>(x + i, s, m);
            SleefUnary<SCos>(x + i, c, m);
            for (std::size_t j = 0; j < m; ++j) out[j] = {c[j], s[j]};
        },
        [&](int64_t i, ZelComplex v) {
            const ZelComplex in{x[i], 0.0};
            return ComplexCode(in, in, v);
        },
        sizeof(double));
    return Finish(status, saved);
}

}  // namespace kit
