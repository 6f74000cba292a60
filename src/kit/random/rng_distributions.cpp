// Kit random part: the distributions. Each routine checks its method and
// parameters (a rejected one answers kBadArgs and reports its position in the
// routine's argument list through xerbla_), then draws.
//
// Continuous distributions with one uniform per value fill the result array
// with uniforms and transform it in place. Rejection methods draw from a
// UniformPool of blocks. Discrete methods:
//  - Poisson: multiplication for small means, Hormann's PTRS transformed
//    rejection from a mean of 10 up (method 0); inversion searched outward
//    from the mode (method 1, PTRS from a mean of 10^4);
//  - binomial: Knuth's split through beta order statistics while n p q is
//    large, then inversion from the mode;
//  - hypergeometric: inversion from the mode, Stadlober's HRUA ratio of
//    uniforms for variances above 100;
//  - negative binomial: Poisson with a gamma-distributed mean.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include <emmintrin.h>

#include "kit/random/rng_engine.hpp"
#include "kit/random/rng_math.hpp"
#include "zel/zel_frame.h"

namespace kit::rng {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTiny = 0x1p-54;  // stands in for a uniform 0 where a logarithm needs (0, 1)
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

int Reject(int position) {
    const int32_t pos = position;
    xerbla_("vRng", &pos, 4);
    return kBadArgs;
}

// Method check: `count` plain methods, optionally with the accuracy flag.
bool MethodOk(int method, int count, bool accurate) {
    if (accurate) method &= ~kAccurate;
    return method >= 0 && method < count;
}

// The checks every routine shares: method (1), stream (2), n (3), r (4).
int CheckCommon(int method, int count, bool accurate, const Stream* s, int32_t n, const void* r) {
    if (!MethodOk(method, count, accurate)) return Reject(1);
    if (s == nullptr) return kNullPointer;
    if (n < 0) return Reject(3);
    if (n > 0 && r == nullptr) return kNullPointer;
    return kOk;
}

bool Positive(double x) { return x > 0.0 && x < std::numeric_limits<double>::infinity(); }
bool Probability(double p) { return p >= 0.0 && p <= 1.0; }

double Open(double u) { return u > 0.0 ? u : kTiny; }

// Uniforms from the stream in blocks, for methods that use a varying number.
class UniformPool {
public:
    explicit UniformPool(Stream* s) : s_(s) {}
    double Next() {
        if (pos_ == kBlock) {
            s_->Uniform(buf_, kBlock);
            pos_ = 0;
        }
        return buf_[pos_++];
    }
    double NextOpen() { return Open(Next()); }
    // Standard normal by Box-Muller, keeping the second value of each pair.
    double Gauss() {
        if (has_spare_) {
            has_spare_ = false;
            return spare_;
        }
        const double radius = std::sqrt(-2.0 * FastLog(1.0 - Next()));
        double sine, cosine;
        SinCos2Pi(Next(), &sine, &cosine);
        spare_ = radius * cosine;
        has_spare_ = true;
        return radius * sine;
    }

private:
    Stream* s_;
    double buf_[kBlock];
    std::size_t pos_ = kBlock;
    double spare_ = 0.0;
    bool has_spare_ = false;
};

// ---- Normal inverse distribution function ----

// Square roots of an array in place, through SSE2 directly: the library call
// keeps an errno path that would stop the loops around it from vectorising.
__attribute__((always_inline)) inline void SqrtInPlace(double* x, std::size_t n) {
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(x + i, _mm_sqrt_pd(_mm_loadu_pd(x + i)));
    if (i < n) x[i] = _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x[i])));
}

// 0 and 1 (and anything outside, NaN too) stand for the nearest values a
// 53-bit uniform can take inside (0, 1).
double InsideUnit(double p) {
    if (!(p > 0.0)) return 0x1p-53;
    if (!(p < 1.0)) return 1.0 - 0x1p-53;
    return p;
}

// The array kernels below exist twice, for AVX2 and for the baseline
// processor, and neither may fuse a multiply and an add: a fused result
// rounds once where the other rounds twice, and the same seed must give the
// same doubles on every processor.
#define ZEL_RNG_KERNEL_AVX2 __attribute__((target("avx2"), optimize("fp-contract=off")))
#define ZEL_RNG_KERNEL_BASELINE __attribute__((optimize("fp-contract=off")))

std::atomic<bool>& UseAvx2() {
    static std::atomic<bool> use{[] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }()};
    return use;
}

// Quantiles of the n uniforms in r, in place.
__attribute__((always_inline)) inline void NormalIcdfKernel(double* r, std::size_t n) {
    double p[kBlock], t[kBlock], radius[kBlock];
    uint32_t at[kBlock];
    for (std::size_t done = 0; done < n; done += kBlock) {
        const std::size_t b = std::min(kBlock, n - done);
        double* x = r + done;
        std::memcpy(p, x, b * sizeof(double));
        for (std::size_t i = 0; i < b; ++i) x[i] = CentralIcdf(p[i] - 0.5);
        // The tails (about 15% of the values) gathered, worked out together
        // and put back.
        std::size_t tails = 0;
        for (std::size_t i = 0; i < b; ++i) {
            at[tails] = static_cast<uint32_t>(i);
            tails += !(std::fabs(p[i] - 0.5) <= kCentral);
        }
        // The logarithm is our own: the C library's picks an FMA or a plain
        // variant by processor, and draws must not depend on the processor.
        for (std::size_t k = 0; k < tails; ++k) t[k] = InsideUnit(p[at[k]]);
        for (std::size_t k = 0; k < tails; ++k) radius[k] = -FastLog(std::min(t[k], 1.0 - t[k]));
        SqrtInPlace(radius, tails);
        for (std::size_t k = 0; k < tails; ++k) t[k] = TailIcdf(t[k], radius[k]);
        for (std::size_t k = 0; k < tails; ++k) x[at[k]] = t[k];
    }
}

ZEL_RNG_KERNEL_AVX2 void NormalIcdfAvx2(double* r, std::size_t n) { NormalIcdfKernel(r, n); }
ZEL_RNG_KERNEL_BASELINE void NormalIcdfBaseline(double* r, std::size_t n) { NormalIcdfKernel(r, n); }

void NormalIcdfArray(double* r, std::size_t n) {
    if (UseAvx2().load(std::memory_order_relaxed)) {
        NormalIcdfAvx2(r, n);
    } else {
        NormalIcdfBaseline(r, n);
    }
}

}  // namespace

double NormalIcdf(double p) {
    p = InsideUnit(p);
    if (std::fabs(p - 0.5) <= kCentral) return CentralIcdf(p - 0.5);
    const double tail = std::min(p, 1.0 - p);  // below 2^-1022 only when a caller passes one
    return TailIcdf(p, std::sqrt(-(tail >= std::numeric_limits<double>::min() ? FastLog(tail) : std::log(tail))));
}

bool UseAvx2KernelsForTest(bool avx2) {
    __builtin_cpu_init();
    const bool use = avx2 && __builtin_cpu_supports("avx2");
    UseAvx2().store(use, std::memory_order_relaxed);
    return use;
}

namespace {

// Box-Muller on arrays: radius from 1 - u (in (0, 1]), angle 2 pi v; the
// outputs may overwrite the inputs element for element.
__attribute__((always_inline)) inline void BoxMullerKernel(const double* u, const double* v, double* sine,
                                                           double* cosine, std::size_t m) {
    double radius2[kBlock];
    for (std::size_t done = 0; done < m; done += kBlock) {
        const std::size_t b = std::min(kBlock, m - done);
        for (std::size_t i = 0; i < b; ++i) {
            radius2[i] = -2.0 * FastLog(1.0 - u[done + i]);
            SinCos2Pi(v[done + i], &sine[done + i], &cosine[done + i]);
        }
        SqrtInPlace(radius2, b);
        for (std::size_t i = 0; i < b; ++i) {
            sine[done + i] *= radius2[i];
            cosine[done + i] *= radius2[i];
        }
    }
}

ZEL_RNG_KERNEL_AVX2 void BoxMullerAvx2(const double* u, const double* v, double* sine, double* cosine, std::size_t m) {
    BoxMullerKernel(u, v, sine, cosine, m);
}
ZEL_RNG_KERNEL_BASELINE void BoxMullerBaseline(const double* u, const double* v, double* sine, double* cosine,
                                               std::size_t m) {
    BoxMullerKernel(u, v, sine, cosine, m);
}

void BoxMuller(const double* u, const double* v, double* sine, double* cosine, std::size_t m) {
    if (UseAvx2().load(std::memory_order_relaxed)) {
        BoxMullerAvx2(u, v, sine, cosine, m);
    } else {
        BoxMullerBaseline(u, v, sine, cosine, m);
    }
}

// Standard normals into r by the Gaussian method codes.
void StandardNormals(int method, Stream* s, int32_t n, double* r) {
    if (method == kGaussianIcdf) {
        s->Uniform(r, n);
        NormalIcdfArray(r, static_cast<std::size_t>(n));
        return;
    }
    if (method == kGaussianBoxMuller2) {
        // Two normals from each pair of uniforms, in place: the first half
        // of r gives the radii and the second half the angles.
        const int32_t half = n / 2;
        s->Uniform(r, 2 * static_cast<std::size_t>(half));
        BoxMuller(r, r + half, r, r + half, half);
        if (2 * half < n) {
            double u[2], c;
            s->Uniform(u, 2);
            BoxMuller(u, u + 1, r + n - 1, &c, 1);
        }
        return;
    }
    // Box-Muller: one normal from each pair of uniforms.
    double u[2 * kBlock], unused[kBlock];
    for (int32_t done = 0; done < n;) {
        const int32_t m = std::min<int32_t>(kBlock, n - done);
        s->Uniform(u, 2 * static_cast<std::size_t>(m));
        BoxMuller(u, u + m, r + done, unused, m);
        done += m;
    }
}

// Fills r with uniforms and maps each one through f.
template <class F>
int MapUniforms(Stream* s, int32_t n, double* r, F f) {
    s->Uniform(r, n);
    for (int32_t i = 0; i < n; ++i) r[i] = f(r[i]);
    return s->status();
}

// ---- Gamma and beta variates ----

// Marsaglia and Tsang for shape >= 1; smaller shapes through shape + 1 and a
// power of a uniform.
double StandardGamma(UniformPool& pool, double alpha) {
    if (alpha == 1.0) return -std::log(pool.NextOpen());
    if (alpha < 1.0) return StandardGamma(pool, alpha + 1.0) * std::pow(pool.NextOpen(), 1.0 / alpha);
    const double d = alpha - 1.0 / 3.0, c = 1.0 / std::sqrt(9.0 * d);
    for (;;) {
        double x, v;
        do {
            x = pool.Gauss();
            v = 1.0 + c * x;
        } while (v <= 0.0);
        v = v * v * v;
        const double u = pool.NextOpen();
        if (u < 1.0 - 0.0331 * (x * x) * (x * x)) return d * v;
        if (std::log(u) < 0.5 * x * x + d * (1.0 - v + std::log(v))) return d * v;
    }
}

// Johnk's method in log space for two shapes below 1 (no 0/0 when both
// powers underflow), the gamma ratio otherwise.
double StandardBeta(UniformPool& pool, double p, double q) {
    if (p < 1.0 && q < 1.0) {
        for (;;) {
            const double lu = std::log(pool.NextOpen()) / p, lv = std::log(pool.NextOpen()) / q;
            const double x = std::exp(lu), y = std::exp(lv);
            if (x + y > 1.0) continue;
            if (x + y > 0.0) return x / (x + y);
            const double top = std::max(lu, lv);
            // Shapes so small that both logarithms overflow: the law is all
            // but a two-point one on {0, 1}.
            if (std::isinf(top)) return pool.Next() * (p + q) < p ? 1.0 : 0.0;
            const double xs = std::exp(lu - top), ys = std::exp(lv - top);
            return xs / (xs + ys);
        }
    }
    const double x = StandardGamma(pool, p), y = StandardGamma(pool, q);
    // Shapes near the top of the double range: the sum may overflow.
    if (std::isinf(x + y)) return (0.5 * x) / (0.5 * x + 0.5 * y);
    return x / (x + y);
}

// ---- Discrete helpers ----

// Counts saturate at the 32-bit limit; a NaN count (an infinite mean times a
// zero gamma variate) reads as 0.
int32_t ToInt(double k) { return k >= kIntMax ? kIntMax : k > 0.0 ? static_cast<int32_t>(k) : 0; }

// Inversion for a unimodal law whose mass is known at the mode: the unit
// interval is laid out from the mode outward, always extending on the side of
// the larger next mass. Ratio(k) is P(k+1)/P(k).
template <class Ratio>
int64_t SearchFromMode(double u, int64_t mode, double pmode, int64_t lo_end, int64_t hi_end, Ratio ratio) {
    double total = pmode;
    if (u < total) return mode;
    int64_t lo = mode, hi = mode;
    double plo = pmode, phi = pmode;
    double next_lo = lo > lo_end ? plo / ratio(lo - 1) : 0.0;
    double next_hi = hi < hi_end ? phi * ratio(hi) : 0.0;
    while (next_lo > 0.0 || next_hi > 0.0) {
        if (next_hi >= next_lo) {
            ++hi, phi = next_hi, total += phi;
            if (u < total) return hi;
            next_hi = hi < hi_end ? phi * ratio(hi) : 0.0;
        } else {
            --lo, plo = next_lo, total += plo;
            if (u < total) return lo;
            next_lo = lo > lo_end ? plo / ratio(lo - 1) : 0.0;
        }
    }
    return mode;  // u beyond the rounded total mass
}

// Poisson by multiplication of uniforms (the chop-down form), small means.
int64_t PoissonSmall(UniformPool& pool, double lambda) {
    double u = pool.Next();
    double p = std::exp(-lambda);
    int64_t k = 0;
    while (u >= p && p > 0.0) {
        u -= p;
        ++k;
        p *= lambda / static_cast<double>(k);
    }
    return k;
}

// Hormann's PTRS (1993), means of 10 and above.
struct Ptrs {
    explicit Ptrs(double lambda)
        : lambda(lambda),
          log_lambda(std::log(lambda)),
          b(0.931 + 2.53 * std::sqrt(lambda)),
          a(-0.059 + 0.02483 * b),
          inv_alpha(1.1239 + 1.1328 / (b - 3.4)),
          vr(0.9277 - 3.6224 / (b - 2.0)) {}
    double Draw(UniformPool& pool) const {
        for (;;) {
            const double u = pool.Next() - 0.5, v = pool.NextOpen();
            const double us = 0.5 - std::fabs(u);
            const double k = std::floor((2.0 * a / us + b) * u + lambda + 0.43);
            if (us >= 0.07 && v <= vr) return k;
            if (k < 0.0 || (us < 0.013 && v > us)) continue;
            if (std::log(v) + std::log(inv_alpha) - std::log(a / (us * us) + b) <=
                -lambda + k * log_lambda - LogGamma(k + 1.0))
                return k;
        }
    }
    double lambda, log_lambda, b, a, inv_alpha, vr;
};

// Means above this cannot give counts that fit 32 bits; the routines reject
// them, and a mixed mean beyond it (negative binomial) saturates.
constexpr double kMaxPoissonMean = 2e9;

double PoissonDraw(UniformPool& pool, double lambda) {
    if (!(lambda > 0.0)) return 0.0;
    if (lambda > kMaxPoissonMean) return lambda;
    return lambda < 10.0 ? static_cast<double>(PoissonSmall(pool, lambda)) : Ptrs(lambda).Draw(pool);
}

double LogChoose(double n, double k) { return LogGamma(n + 1.0) - LogGamma(k + 1.0) - LogGamma(n - k + 1.0); }

// Binomial(n, p) for p <= 0.5 by inversion from the mode.
struct BinomialInversion {
    BinomialInversion(int64_t n, double p) : n(n), p(p) {
        mode = std::min<int64_t>(n, static_cast<int64_t>(std::floor((n + 1) * p)));
        pmode = std::exp(LogChoose(n, mode) + mode * std::log(p) + (n - mode) * std::log1p(-p));
    }
    int64_t Draw(double u) const {
        if (p == 0.0) return 0;
        const double s = p / (1.0 - p);
        return SearchFromMode(u, mode, pmode, 0, n,
                              [&](int64_t k) { return static_cast<double>(n - k) / static_cast<double>(k + 1) * s; });
    }
    int64_t n;
    double p;
    int64_t mode;
    double pmode;
};

// Knuth's split: while n p q is large, the a-th of n uniform order statistics
// (a beta variate) decides which side of it the count continues on.
int64_t BinomialSplit(UniformPool& pool, int64_t n, double p) {
    int64_t base = 0;
    while (n > 0 && static_cast<double>(n) * p * (1.0 - p) > 1000.0) {
        const int64_t a = 1 + n / 2, b = n + 1 - a;
        const double x = StandardBeta(pool, static_cast<double>(a), static_cast<double>(b));
        if (x >= p) {
            n = a - 1;
            p /= x;
        } else {
            base += a;
            n = b - 1;
            p = (p - x) / (1.0 - x);
        }
    }
    const bool flip = p > 0.5;
    const int64_t k = BinomialInversion(n, flip ? 1.0 - p : p).Draw(pool.Next());
    return base + (flip ? n - k : k);
}

// Stadlober's ratio-of-uniforms method (HRUA) for large variances. It draws
// for the smaller of sample and lot - sample and of marked and unmarked, then
// maps the count back; the hat is cut 16 standard deviations above the mean.
class HypergeometricHrua {
public:
    HypergeometricHrua(int64_t lot, int64_t sample, int64_t marked)
        : marked_(marked),
          sample_(std::min(sample, lot - sample)),
          fewer_(std::min(marked, lot - marked)),
          more_(std::max(marked, lot - marked)),
          flip_sample_(sample_ < sample),
          flip_marked_(marked > lot - marked) {
        const double p = static_cast<double>(fewer_) / lot, q = static_cast<double>(more_) / lot;
        a_ = sample_ * p + 0.5;
        const double var = static_cast<double>(lot - sample_) * sample_ * p * q / (lot - 1);
        const double c = std::sqrt(var + 0.5);
        h_ = 1.7155277699214135 * c + 0.8989161620588988;  // 2 sqrt(2/e), 3 - 2 sqrt(3/e)
        const double mode = std::floor((sample_ + 1.0) * (fewer_ + 1.0) / (lot + 2.0));
        g_ = LogTerms(mode);
        bound_ = std::min(static_cast<double>(std::min(sample_, fewer_) + 1), std::floor(a_ + 16.0 * c));
    }
    static double Variance(int64_t lot, int64_t sample, int64_t marked) {
        if (lot < 2) return 0.0;
        const double p = static_cast<double>(marked) / lot;
        return static_cast<double>(lot - sample) * sample * p * (1.0 - p) / (lot - 1);
    }
    int64_t Draw(UniformPool& pool) const {
        double k;
        for (;;) {
            const double u = pool.NextOpen(), v = pool.Next();
            const double x = a_ + h_ * (v - 0.5) / u;
            if (x < 0.0 || x >= bound_) continue;
            k = std::floor(x);
            const double t = g_ - LogTerms(k);
            if (u * (4.0 - u) - 3.0 <= t) break;
            if (u * (u - t) >= 1.0) continue;
            if (2.0 * std::log(u) <= t) break;
        }
        int64_t count = static_cast<int64_t>(k);
        if (flip_marked_) count = sample_ - count;
        if (flip_sample_) count = marked_ - count;
        return count;
    }

private:
    double LogTerms(double k) const {
        return LogGamma(k + 1.0) + LogGamma(fewer_ - k + 1.0) + LogGamma(sample_ - k + 1.0) +
               LogGamma(more_ - sample_ + k + 1.0);
    }
    int64_t marked_, sample_, fewer_, more_;
    bool flip_sample_, flip_marked_;
    double a_ = 0, h_ = 0, g_ = 0, bound_ = 0;
};

}  // namespace

// ---- Continuous ----

int Uniform(int method, Stream* s, int32_t n, double* r, double a, double b) {
    if (int st = CheckCommon(method, 1, true, s, n, r)) return st;
    if (!(a < b) || !std::isfinite(a) || !std::isfinite(b)) return Reject(6);
    const double width = b - a;
    if (!std::isfinite(width)) {
        // A range wider than the largest double, worked out in halves.
        const double half_a = 0.5 * a, half_width = 0.5 * b - 0.5 * a, below_b = std::nextafter(b, a);
        return MapUniforms(s, n, r, [=](double u) { return std::clamp(2.0 * (half_a + half_width * u), a, below_b); });
    }
    if (method & kAccurate) {
        const double below_b = std::nextafter(b, a);
        return MapUniforms(s, n, r, [=](double u) { return std::clamp(a + width * u, a, below_b); });
    }
    return MapUniforms(s, n, r, [=](double u) { return a + width * u; });
}

int Gaussian(int method, Stream* s, int32_t n, double* r, double a, double sigma) {
    if (int st = CheckCommon(method, 3, false, s, n, r)) return st;
    if (!Positive(sigma)) return Reject(6);
    StandardNormals(method, s, n, r);
    for (int32_t i = 0; i < n; ++i) r[i] = a + sigma * r[i];
    return s->status();
}

int Exponential(int method, Stream* s, int32_t n, double* r, double a, double beta) {
    if (int st = CheckCommon(method, 1, true, s, n, r)) return st;
    if (!Positive(beta)) return Reject(6);
    return MapUniforms(s, n, r, [=](double u) { return std::max(a, a - beta * FastLog(1.0 - u)); });
}

int Laplace(int method, Stream* s, int32_t n, double* r, double a, double beta) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    if (!Positive(beta)) return Reject(6);
    return MapUniforms(s, n, r, [=](double u) {
        return u < 0.5 ? a + beta * std::log(2.0 * Open(u)) : a - beta * std::log(2.0 * (1.0 - u));
    });
}

int Weibull(int method, Stream* s, int32_t n, double* r, double alpha, double a, double beta) {
    if (int st = CheckCommon(method, 1, true, s, n, r)) return st;
    if (!Positive(alpha)) return Reject(5);
    if (!Positive(beta)) return Reject(7);
    const double inv_alpha = 1.0 / alpha;
    return MapUniforms(s, n, r, [=](double u) { return std::max(a, a + beta * std::pow(-std::log1p(-u), inv_alpha)); });
}

int Cauchy(int method, Stream* s, int32_t n, double* r, double a, double beta) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    if (!Positive(beta)) return Reject(6);
    return MapUniforms(s, n, r, [=](double u) { return a + beta * std::tan(kPi * (u - 0.5)); });
}

int Rayleigh(int method, Stream* s, int32_t n, double* r, double a, double beta) {
    if (int st = CheckCommon(method, 1, true, s, n, r)) return st;
    if (!Positive(beta)) return Reject(6);
    return MapUniforms(s, n, r, [=](double u) { return std::max(a, a + beta * std::sqrt(-std::log1p(-u))); });
}

int Lognormal(int method, Stream* s, int32_t n, double* r, double a, double sigma, double b, double beta) {
    if (int st = CheckCommon(method, 2, true, s, n, r)) return st;
    if (!Positive(sigma)) return Reject(6);
    if (!Positive(beta)) return Reject(8);
    const int base = method & ~kAccurate;
    StandardNormals(base == kLognormalBoxMuller2 ? kGaussianBoxMuller2 : kGaussianIcdf, s, n, r);
    for (int32_t i = 0; i < n; ++i) r[i] = std::max(b, b + beta * std::exp(a + sigma * r[i]));
    return s->status();
}

int Gumbel(int method, Stream* s, int32_t n, double* r, double a, double beta) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    if (!Positive(beta)) return Reject(6);
    // The minimum form: a + beta ln(E) with E standard exponential.
    return MapUniforms(s, n, r, [=](double u) { return a + beta * std::log(-std::log(Open(u))); });
}

int Gamma(int method, Stream* s, int32_t n, double* r, double alpha, double a, double beta) {
    if (int st = CheckCommon(method, 1, true, s, n, r)) return st;
    if (!Positive(alpha)) return Reject(5);
    if (!Positive(beta)) return Reject(7);
    UniformPool pool(s);
    for (int32_t i = 0; i < n; ++i) r[i] = std::max(a, a + beta * StandardGamma(pool, alpha));
    return s->status();
}

int Beta(int method, Stream* s, int32_t n, double* r, double p, double q, double a, double beta) {
    if (int st = CheckCommon(method, 1, true, s, n, r)) return st;
    if (!Positive(p)) return Reject(5);
    if (!Positive(q)) return Reject(6);
    if (!Positive(beta)) return Reject(8);
    UniformPool pool(s);
    for (int32_t i = 0; i < n; ++i) r[i] = std::clamp(a + beta * StandardBeta(pool, p, q), a, a + beta);
    return s->status();
}

// ---- Discrete ----

int UniformInt(int method, Stream* s, int32_t n, int32_t* r, int32_t a, int32_t b) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    if (!(a < b)) return Reject(6);
    const int64_t width = static_cast<int64_t>(b) - a;
    UniformPool pool(s);
    for (int32_t i = 0; i < n; ++i) {
        const int64_t k = static_cast<int64_t>(pool.Next() * static_cast<double>(width));
        r[i] = static_cast<int32_t>(a + std::min(k, width - 1));
    }
    return s->status();
}

int Bernoulli(int method, Stream* s, int32_t n, int32_t* r, double p) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    if (!Probability(p)) return Reject(5);
    UniformPool pool(s);
    for (int32_t i = 0; i < n; ++i) r[i] = pool.Next() < p ? 1 : 0;
    return s->status();
}

int Geometric(int method, Stream* s, int32_t n, int32_t* r, double p) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    if (!(p > 0.0 && p <= 1.0)) return Reject(5);
    UniformPool pool(s);
    const double log_q = std::log1p(-p);
    for (int32_t i = 0; i < n; ++i) {
        const double u = pool.Next();
        r[i] = p == 1.0 ? 0 : ToInt(std::floor(std::log1p(-u) / log_q));
    }
    return s->status();
}

int Binomial(int method, Stream* s, int32_t n, int32_t* r, int32_t ntrial, double p) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    if (ntrial < 0) return Reject(5);
    if (!Probability(p)) return Reject(6);
    UniformPool pool(s);
    const bool flip = p > 0.5;
    const double pp = flip ? 1.0 - p : p;
    const bool split = static_cast<double>(ntrial) * pp * (1.0 - pp) > 1000.0;
    const BinomialInversion inversion(ntrial, pp);
    for (int32_t i = 0; i < n; ++i) {
        const int64_t k = split ? BinomialSplit(pool, ntrial, pp) : inversion.Draw(pool.Next());
        r[i] = static_cast<int32_t>(flip ? ntrial - k : k);
    }
    return s->status();
}

int Hypergeometric(int method, Stream* s, int32_t n, int32_t* r, int32_t lot, int32_t sample, int32_t marked) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    if (lot < 0) return Reject(5);
    if (sample < 0 || sample > lot) return Reject(6);
    if (marked < 0 || marked > lot) return Reject(7);
    const int64_t l = lot, sm = sample, m = marked;
    UniformPool pool(s);
    if (HypergeometricHrua::Variance(l, sm, m) > 100.0) {
        const HypergeometricHrua hrua(l, sm, m);
        for (int32_t i = 0; i < n; ++i) r[i] = static_cast<int32_t>(hrua.Draw(pool));
        return s->status();
    }
    const int64_t lo = std::max<int64_t>(0, sm + m - l), hi = std::min(sm, m);
    const int64_t mode = std::clamp<int64_t>((sm + 1) * (m + 1) / (l + 2), lo, hi);
    const double pmode = std::exp(LogChoose(m, mode) + LogChoose(l - m, sm - mode) - LogChoose(l, sm));
    auto ratio = [=](int64_t k) {
        return static_cast<double>(m - k) * static_cast<double>(sm - k) /
               (static_cast<double>(k + 1) * static_cast<double>(l - m - sm + k + 1));
    };
    for (int32_t i = 0; i < n; ++i)
        r[i] = static_cast<int32_t>(SearchFromMode(pool.Next(), mode, pmode, lo, hi, ratio));
    return s->status();
}

int Poisson(int method, Stream* s, int32_t n, int32_t* r, double lambda) {
    if (int st = CheckCommon(method, 2, false, s, n, r)) return st;
    if (!Positive(lambda) || lambda > kMaxPoissonMean) return Reject(5);
    UniformPool pool(s);
    // Inversion costs a walk of about a standard deviation per draw: large
    // means take the rejection method whichever method was asked for.
    if (method == kPoissonPtpe || lambda >= 1e4) {
        if (lambda < 10.0) {
            for (int32_t i = 0; i < n; ++i) r[i] = ToInt(static_cast<double>(PoissonSmall(pool, lambda)));
        } else {
            const Ptrs ptrs(lambda);
            for (int32_t i = 0; i < n; ++i) r[i] = ToInt(ptrs.Draw(pool));
        }
        return s->status();
    }
    const int64_t mode = static_cast<int64_t>(std::floor(lambda));
    const double pmode = std::exp(mode * std::log(lambda) - lambda - LogGamma(mode + 1.0));
    const int64_t hi_end = std::numeric_limits<int64_t>::max() / 2;
    auto ratio = [=](int64_t k) { return lambda / static_cast<double>(k + 1); };
    for (int32_t i = 0; i < n; ++i)
        r[i] = ToInt(static_cast<double>(SearchFromMode(pool.Next(), mode, pmode, 0, hi_end, ratio)));
    return s->status();
}

int PoissonV(int method, Stream* s, int32_t n, int32_t* r, const double* lambda) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    if (n > 0 && lambda == nullptr) return kNullPointer;
    // The means may share their storage with r: each mean is read (bytes
    // 8i..8i+7) before r[i] (bytes 4i..4i+3) is written, and r[i] only
    // overlaps means already used.
    const char* means = reinterpret_cast<const char*>(lambda);
    for (int32_t i = 0; i < n; ++i) {
        double li;
        std::memcpy(&li, means + 8 * static_cast<std::size_t>(i), sizeof li);
        if (!Positive(li) || li > kMaxPoissonMean) return Reject(5);
    }
    UniformPool pool(s);
    for (int32_t i = 0; i < n; ++i) {
        double li;
        std::memcpy(&li, means + 8 * static_cast<std::size_t>(i), sizeof li);
        const int32_t k = ToInt(PoissonDraw(pool, li));
        std::memcpy(reinterpret_cast<char*>(r) + 4 * static_cast<std::size_t>(i), &k, sizeof k);
    }
    return s->status();
}

int NegBinomial(int method, Stream* s, int32_t n, int32_t* r, double a, double p) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    if (!Positive(a)) return Reject(5);
    if (!(p > 0.0 && p <= 1.0)) return Reject(6);
    UniformPool pool(s);
    const double scale = (1.0 - p) / p;
    for (int32_t i = 0; i < n; ++i) r[i] = p == 1.0 ? 0 : ToInt(PoissonDraw(pool, scale * StandardGamma(pool, a)));
    return s->status();
}

// ---- Bits ----

int UniformBits(int method, Stream* s, int32_t n, uint32_t* r) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    s->Words(r, static_cast<std::size_t>(n));
    return s->status();
}

int UniformBits32(int method, Stream* s, int32_t n, uint32_t* r) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    s->Bits32(r, static_cast<std::size_t>(n));
    return s->status();
}

int UniformBits64(int method, Stream* s, int32_t n, uint64_t* r) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    s->Bits64(r, static_cast<std::size_t>(n));
    return s->status();
}

}  // namespace kit::rng
