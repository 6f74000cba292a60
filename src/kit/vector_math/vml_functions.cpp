// The kit's element-wise functions with their status (vector_math.hpp).
//
// Backends: the block kernels of vml_lanes.hpp at the widest vector width
// the processor has (SLEEF's u10 functions of that width, and our own loops
// for the arithmetic, roots, rounding, the normal distribution and the
// inverse error functions); glibc's scalar functions where SLEEF leaves the
// double range early; glibc's C99 complex library.
//
// Every routine works in blocks of kBlock elements: results go to y, or to a
// scratch block copied out after when y overlaps an input; a vector test
// fused into the kernels finds blocks with NaN, infinite or tiny results, and
// only those are redone where SLEEF left the range early and compared with
// the inputs element by element. So outputs may alias inputs, and the status is that of
// the last flagged element.
#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

#include <immintrin.h>

#include "kit/vector_math/vector_math.hpp"
#include "kit/vector_math/vml_lanes.hpp"
#include "zel/zel_frame.h"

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

constexpr std::size_t kBlock = kVmBlock;
constexpr int32_t kNullPointer = 13, kBadCount = 22, kDomain = 33, kRange = 34;

// Decided at load, so no call takes a lock or races on it, and every call on
// one machine computes alike.
const VmLanes& ChooseLanes() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return kVmLanesAvx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return kVmLanesAvx2;
    if (__builtin_cpu_supports("avx")) return kVmLanesAvx;
    return kVmLanesSse2;
}
const VmLanes& kLanes = ChooseLanes();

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

// ---- Rounding ----

// Whether f's values come from approximations (SLEEF's kernels, ours and
// glibc's), whose error bounds assume rounding to nearest: rounding
// upward, SLEEF's Cbrt came out halved near 1e300 and Cosh 4% low near its
// overflow. The IEEE operations and the roundings (Rint and NearbyInt in
// particular) round in the caller's mode.
constexpr bool Approximates(VmFunc f) {
    switch (f) {
        case VmFunc::Abs:
        case VmFunc::Add:
        case VmFunc::Sub:
        case VmFunc::Mul:
        case VmFunc::Div:
        case VmFunc::Sqr:
        case VmFunc::Inv:
        case VmFunc::Sqrt:
        case VmFunc::InvSqrt:
        case VmFunc::Ceil:
        case VmFunc::Floor:
        case VmFunc::Trunc:
        case VmFunc::Round:
        case VmFunc::Frac:
        case VmFunc::Modf:
        case VmFunc::Rint:
        case VmFunc::NearbyInt:
        case VmFunc::Conj:
        case VmFunc::MulByConj:
        case VmFunc::LinearFrac: return false;
        default: return true;
    }
}

// Rounds to nearest for one call when wanted and the caller's mode (of the
// vector unit or the x87 one) is another, then restores that mode, leaving
// the exception flags the call raised.
class NearestRounding {
public:
    explicit NearestRounding(bool wanted) {
        if (!wanted) return;
        csr_ = _mm_getcsr();
        mode_ = std::fegetround();
        changed_ = (csr_ & kRoundingBits) != 0 || mode_ != FE_TONEAREST;
        if (changed_) std::fesetround(FE_TONEAREST);
    }
    ~NearestRounding() {
        if (!changed_) return;
        std::fesetround(mode_);
        _mm_setcsr((_mm_getcsr() & ~kRoundingBits) | (csr_ & kRoundingBits));
    }
    NearestRounding(const NearestRounding&) = delete;
    NearestRounding& operator=(const NearestRounding&) = delete;

private:
    static constexpr unsigned kRoundingBits = 0x6000;
    unsigned csr_ = 0;
    int mode_ = FE_TONEAREST;
    bool changed_ = false;
};

// ---- Flags ----

inline bool IsNaN(double v) { return v != v; }
inline bool IsFinite(double v) { return std::fabs(v) <= DBL_MAX; }
inline bool IsInf(double v) { return std::fabs(v) > DBL_MAX && v == v; }
inline bool Tiny(double v) { return std::fabs(v) < DBL_MIN; }

// The functions whose exact result is never 0 for finite input (Exp, Erfc,
// CdfNorm, TGamma; Pow and Powx for a nonzero base): 0 or a subnormal is an
// underflow. Products, quotients and reciprocals of nonzero operands (Mul,
// Sqr, Div, LinearFrac, Inv) underflow only when a tiny result is inexact,
// as IEEE arithmetic signals it: a subnormal times 1 is no error.
enum class Underflow : uint8_t { None, Finite, NonzeroBase, Product, Quotient, Reciprocal };

// Whether p is a * b exactly: on the operands' significands, with p scaled
// up to their product's size (exact, p being tiny), one fused multiply-add.
inline bool ExactProduct(double a, double b, double p) {
    int ea, eb;
    const double ma = std::frexp(a, &ea), mb = std::frexp(b, &eb);
    return p != 0.0 && std::fma(ma, mb, -std::ldexp(p, -(ea + eb))) == 0.0;
}
// Whether q is a / b exactly, as ExactProduct on q * b = a.
inline bool ExactQuotient(double a, double b, double q) {
    int ea, eb;
    const double ma = std::frexp(a, &ea), mb = std::frexp(b, &eb);
    return q != 0.0 && std::fma(std::ldexp(q, eb - ea), mb, -ma) == 0.0;
}

// Whether the tiny result y of finite operands is an underflow (b is a for
// unary functions).
inline bool Underflows(double a, double b, double y, Underflow u) {
    switch (u) {
        case Underflow::None: return false;
        case Underflow::Finite: return true;
        case Underflow::NonzeroBase: return a != 0.0;
        case Underflow::Product: return a != 0.0 && b != 0.0 && !ExactProduct(a, b, y);
        case Underflow::Quotient: return a != 0.0 && !ExactQuotient(a, b, y);
        case Underflow::Reciprocal: return !ExactQuotient(1.0, a, y);
    }
    return false;
}

// The code of one element from its inputs (b is a for unary functions).
inline int32_t Code(double a, double b, double y, Underflow u) {
    const bool in_number = !IsNaN(a) && !IsNaN(b);
    const bool in_finite = IsFinite(a) && IsFinite(b);
    if (in_number && IsNaN(y)) return kDomain;
    if (in_finite && IsInf(y)) return kRange;
    if (in_finite && Tiny(y) && Underflows(a, b, y, u)) return kRange;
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
        case VmFunc::Sqr: return Underflow::Product;
        case VmFunc::Div: return Underflow::Quotient;
        case VmFunc::Inv: return Underflow::Reciprocal;
        default: return Underflow::None;
    }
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

inline bool AnySuspect(const double* v, std::size_t m, bool tiny) {
    return kLanes.any_suspect(v, m, tiny ? DBL_MIN : 0.0);
}

// Whether f has a unary double form.
bool HasUnary(VmFunc f) {
    return kLanes.unary[static_cast<int>(f)] != nullptr || f == VmFunc::InvCbrt || f == VmFunc::Pow2o3 ||
           f == VmFunc::Pow3o2;
}

// One block of a unary double function (HasUnary), answering whether a
// result left the range (with `tiny`, below the normal range too).
bool UnaryBlock(VmFunc f, const double* x, double* out, std::size_t m, bool tiny) {
    if (const VmUnaryKernel k = kLanes.unary[static_cast<int>(f)]) return k(x, out, m, tiny);
    switch (f) {
        case VmFunc::InvCbrt: Loop(x, out, m, InvCbrt); break;
        case VmFunc::Pow2o3: Loop(x, out, m, Pow2o3); break;
        default: Loop(x, out, m, Pow3o2); break;
    }
    return AnySuspect(out, m, tiny);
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
        case VmFunc::Pow:
        case VmFunc::Powx:
            for (std::size_t j = 0; j < m; ++j) out[j] = ComplexPow(a[j], b[j * b_step]);
            return true;
        default: return false;
    }
}

}  // namespace

const VmLanes& VmWidest() { return kLanes; }

int32_t VmRefuse(char variant, VmFunc f, int32_t position, int32_t code) { return Reject(variant, f, position, code); }

// ---- Routines ----

int32_t VdUnary(VmFunc f, int64_t n, const double* x, double* y) {
    const int saved = errno;
    const NearestRounding nearest(Approximates(f));
    if (int32_t st = CheckArgs('d', f, n, {x, y})) return st;
    if (!HasUnary(f)) return Reject('d', f, 1, 14);
    const Underflow u = UnderflowOf(f);
    const Scalar redo = ScalarOf(f);
    const int32_t status = Blocks(
        n, y, {x}, u,
        [&](int64_t i, std::size_t m, double* out) { return UnaryBlock(f, x + i, out, m, u != Underflow::None); },
        [&](int64_t i, double v) { return Code(x[i], x[i], v, u); }, sizeof(double),
        [&](int64_t i, std::size_t m, double* out) {
            if (redo == nullptr) return;
            for (std::size_t j = 0; j < m; ++j)
                if (IsFinite(x[i + j]) && OutOfRange(out[j], u)) out[j] = redo(x[i + j]);
        });
    return Finish(status, saved);
}

int32_t VdBinary(VmFunc f, int64_t n, const double* a, const double* b, double* y) {
    const int saved = errno;
    const NearestRounding nearest(Approximates(f));
    if (int32_t st = CheckArgs('d', f, n, {a, b, y})) return st;
    const bool arith = f == VmFunc::Add || f == VmFunc::Sub || f == VmFunc::Mul || f == VmFunc::Div;
    const VmBinaryKernel kernel = kLanes.binary[static_cast<int>(f)];
    if (!arith && kernel == nullptr) return Reject('d', f, 1, 14);
    const Underflow u = UnderflowOf(f);
    const int32_t status = Blocks(
        n, y, {a, b}, u,
        [&](int64_t i, std::size_t m, double* out) {
            switch (f) {
                case VmFunc::Add: return kLanes.add(a + i, b + i, out, m);
                case VmFunc::Sub: return kLanes.sub(a + i, b + i, out, m);
                case VmFunc::Mul: return kLanes.mul(a + i, b + i, out, m);
                case VmFunc::Div: return kLanes.div(a + i, b + i, out, m);
                default: return kernel(a + i, b + i, 1, out, m, u != Underflow::None);
            }
        },
        [&](int64_t i, double v) { return Code(a[i], b[i], v, u); }, sizeof(double),
        [&](int64_t i, std::size_t m, double* out) { RedoBinary(f, a + i, b + i, 1, out, m, u); });
    return Finish(status, saved);
}

int32_t VdPowx(int64_t n, const double* a, const double* b, double* y) {
    const int saved = errno;
    const NearestRounding nearest(true);
    if (int32_t st = CheckArgs('d', VmFunc::Powx, n, {a, b, y})) return st;
    const double e = *b;
    const int32_t status = Blocks(
        n, y, {a}, Underflow::NonzeroBase,
        [&](int64_t i, std::size_t m, double* out) {
            return kLanes.binary[static_cast<int>(VmFunc::Powx)](a + i, &e, 0, out, m, true);
        },
        [&](int64_t i, double v) { return Code(a[i], e, v, Underflow::NonzeroBase); }, sizeof(double),
        [&](int64_t i, std::size_t m, double* out) {
            RedoBinary(VmFunc::Powx, a + i, &e, 0, out, m, Underflow::NonzeroBase);
        });
    return Finish(status, saved);
}

int32_t VdSinCos(int64_t n, const double* x, double* sines, double* cosines) {
    const int saved = errno;
    const NearestRounding nearest(true);
    if (int32_t st = CheckArgs('d', VmFunc::SinCos, n, {x, sines, cosines})) return st;
    int32_t status = 0;
    for (int64_t i = 0; i < n; i += static_cast<int64_t>(kBlock)) {
        const std::size_t m = static_cast<std::size_t>(std::min<int64_t>(kBlock, n - i));
        alignas(64) double s[kBlock], c[kBlock];
        const bool suspect = kLanes.unary[static_cast<int>(VmFunc::Sin)](x + i, s, m, false) |
                             kLanes.unary[static_cast<int>(VmFunc::Cos)](x + i, c, m, false);
        if (suspect)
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
    // Through scratch blocks only when an output overlaps x.
    const bool direct = Apart(integer_parts, n, {x}, sizeof(double)) && Apart(fractions, n, {x}, sizeof(double));
    for (int64_t i0 = 0; i0 < n; i0 += static_cast<int64_t>(kBlock)) {
        const std::size_t m = static_cast<std::size_t>(std::min<int64_t>(kBlock, n - i0));
        if (direct) {
            kLanes.modf(x + i0, integer_parts + i0, fractions + i0, m);
            continue;
        }
        alignas(64) double whole[kBlock], part[kBlock];
        kLanes.modf(x + i0, whole, part, m);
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
            return kLanes.linear_frac(a + i, b + i, scalea, shifta, scaleb, shiftb, out, m);
        },
        [&](int64_t i, double v) {
            // The quotient of the rounded numerator and denominator underflows
            // as Div; a tiny quotient also when its numerator's product did.
            const double pa = a[i] * scalea, num = pa + shifta, den = b[i] * scaleb + shiftb;
            const int32_t c = Code(num, den, v, Underflow::Quotient);
            if (c != 0 || !(Tiny(v) && IsFinite(num) && IsFinite(den))) return c;
            return Tiny(pa) && Underflows(a[i], scalea, pa, Underflow::Product) ? kRange : 0;
        });
    return Finish(status, saved);
}

int32_t VzUnary(VmFunc f, int64_t n, const ZelComplex* x, ZelComplex* y) {
    const int saved = errno;
    const NearestRounding nearest(Approximates(f));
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
    const NearestRounding nearest(Approximates(f));
    if (int32_t st = CheckArgs('z', f, n, {a, b, y})) return st;
    bool known = true;
    const int32_t status = Blocks(
        n, y, {a, b}, Underflow::None,
        [&](int64_t i, std::size_t m, ZelComplex* out) {
            const auto* da = reinterpret_cast<const double*>(a + i);
            const auto* db = reinterpret_cast<const double*>(b + i);
            auto* dout = reinterpret_cast<double*>(out);
            switch (f) {
                case VmFunc::Add: return kLanes.add(da, db, dout, 2 * m);
                case VmFunc::Sub: return kLanes.sub(da, db, dout, 2 * m);
                case VmFunc::Mul: return kLanes.complex_mul(da, db, dout, 2 * m);
                case VmFunc::MulByConj: return kLanes.complex_mul_by_conj(da, db, dout, 2 * m);
                case VmFunc::Div: return kLanes.complex_div(da, db, dout, 2 * m);
                default:
                    known = ComplexBinaryBlock(f, a + i, b + i, 1, out, m) && known;
                    return AnySuspect(dout, 2 * m, false);
            }
        },
        [&](int64_t i, ZelComplex v) { return ComplexCode(a[i], b[i], v); }, sizeof(ZelComplex),
        [&](int64_t i, std::size_t m, ZelComplex* out) {
            if (f == VmFunc::Mul || f == VmFunc::MulByConj)
                RedoOverflowedProducts(a + i, b + i, out, m, f == VmFunc::Mul ? 1.0L : -1.0L);
            if (f == VmFunc::Div)  // zero divisors
                for (std::size_t j = 0; j < m; ++j)
                    if (b[i + j].re == 0.0 && b[i + j].im == 0.0) out[j] = SmithDiv(a[i + j], b[i + j]);
        });
    if (!known) return Reject('z', f, 1, 14);
    return Finish(status, saved);
}

int32_t VzPowx(int64_t n, const ZelComplex* a, const ZelComplex* b, ZelComplex* y) {
    const int saved = errno;
    const NearestRounding nearest(true);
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
    const NearestRounding nearest(true);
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
    const NearestRounding nearest(true);
    if (int32_t st = CheckArgs('z', VmFunc::CIS, n, {x, y})) return st;
    const int32_t status = Blocks(
        n, y, {x}, Underflow::None,
        [&](int64_t i, std::size_t m, ZelComplex* out) {
            alignas(64) double s[kBlock], c[kBlock];
            kLanes.unary[static_cast<int>(VmFunc::Sin)](x + i, s, m, false);
            kLanes.unary[static_cast<int>(VmFunc::Cos)](x + i, c, m, false);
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
