// Kit random part: the distributions. Each routine checks its method and
// parameters (a rejected one answers kBadArgs and reports its position in the
// routine's argument list through xerbla_), then draws.
//
// Continuous distributions with one uniform per value fill the result array
// with uniforms and transform it in place. Rejection methods draw from a
// UniformPool of blocks. Discrete methods:
//  - Poisson: multiplication for small means, Hormann's PTRS transformed
//    rejection from a mean of 10 up (method 0); inversion searched outward
//    from the mode (method 1);
//  - binomial: Knuth's split through beta order statistics while n p q is
//    large, then inversion from the mode;
//  - hypergeometric: inversion from the mode;
//  - negative binomial: Poisson with a gamma-distributed mean.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "kit/rng_engine.hpp"
#include "zel/zel_frame.h"

namespace kit::rng {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Stands in for a zero uniform as 2^-54, so a logarithm of it is about -37.4 rather than minus
// infinity.
constexpr double kTiny = 0x1p-54;  // stands in for a uniform 0 where a logarithm needs (0, 1)
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// xerbla_ gets the routine name "vRng", its length 4 and the 1-based argument position by pointer.
// The routine then answers kBadArgs, so a caller can return the result directly.
int Reject(int position) {
    const int32_t pos = position;
    xerbla_("vRng", &pos, 4);
    return kBadArgs;
}

// Method check: `count` plain methods, optionally with the accuracy flag.
bool MethodOk(int method, int count, bool accurate) {
    // The accuracy flag is stripped only where the routine accepts it. Elsewhere the flag stays
    // set and the value has to fall outside [0, count).
    if (accurate) method &= ~kAccurate;
    return method >= 0 && method < count;
}

// The checks every routine shares: method (1), stream (2), n (3), r (4).
int CheckCommon(int method, int count, bool accurate, const Stream* s, int32_t n, const void* r) {
    // The order fixes which error wins. A bad method reports position 1 even when the stream is
    // null. A null stream or array answers kNullPointer without calling xerbla_. With n == 0, a
    // null r is allowed.
    if (!MethodOk(method, count, accurate)) return Reject(1);
    if (s == nullptr) return kNullPointer;
    if (n < 0) return Reject(3);
    if (n > 0 && r == nullptr) return kNullPointer;
    return kOk;
}

// NaN fails both comparisons, so NaN, zero, negatives and +infinity are all rejected.
bool Positive(double x) { return x > 0.0 && x < std::numeric_limits<double>::infinity(); }
// Both ends, 0 and 1, are accepted; NaN fails.
bool Probability(double p) { return p >= 0.0 && p <= 1.0; }

// Any u that is not above zero becomes kTiny, so log(Open(u)) stays finite.
double Open(double u) { return u > 0.0 ? u : kTiny; }

// Uniforms from the stream in blocks, for methods that use a varying number.
class UniformPool {
public:
    // pos_ starts at kBlock, so the first Next() refills the buffer. The stream is read in whole
    // blocks, and uniforms left in the buffer when the pool is destroyed are never used.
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
        // The spare lives in the pool, so a pair is split across two Gauss calls made on the same
        // pool.
        if (has_spare_) {
            has_spare_ = false;
            return spare_;
        }
        // NextOpen keeps the logarithm finite; the angle uses the plain uniform.
        const double radius = std::sqrt(-2.0 * std::log(NextOpen()));
        const double angle = 2.0 * kPi * Next();
        spare_ = radius * std::cos(angle);
        has_spare_ = true;
        // The sine half is returned now and the cosine half is kept for the next call.
        return radius * std::sin(angle);
    }

private:
    Stream* s_;
    double buf_[kBlock];
    std::size_t pos_ = kBlock;
    double spare_ = 0.0;
    bool has_spare_ = false;
};

// ---- Normal inverse distribution function ----

// Acklam's rational approximation, polished by one Halley step against erfc;
// full double accuracy on (0, 0.5], and by symmetry above.
double NormalIcdfLower(double p) {
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                   1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                   6.680131188771972e+01,  -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                   -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                   3.754408661907416e+00};
    double x;
    // Below 0.02425 the tail form in q = sqrt(-2 log p) is used; otherwise the central form in (p
    // - 0.5)^2.
    if (p < 0.02425) {
        const double q = std::sqrt(-2.0 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    } else {
        const double q = p - 0.5, r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
    }
    // The Halley step works as follows. e is Phi(x) - p computed through erfc, and u = e / phi(x)
    // with phi(x) = exp(-x^2/2)/sqrt(2 pi). x is then moved by u / (1 + x u / 2).
    const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    const double u = e * std::sqrt(2.0 * kPi) * std::exp(0.5 * x * x);
    return x - u / (1.0 + 0.5 * x * u);
}

}  // namespace

double NormalIcdf(double p) {
    // The clamp keeps log(p) finite. Values above one half are mirrored, because the lower routine
    // handles only (0, 0.5]. For example, p = 0.975 gives -NormalIcdfLower(0.025), about 1.96.
    p = std::clamp(p, kTiny, 1.0 - kTiny);
    return p <= 0.5 ? NormalIcdfLower(p) : -NormalIcdfLower(1.0 - p);
}

namespace {

// Standard normals into r by the Gaussian method codes.
void StandardNormals(int method, Stream* s, int32_t n, double* r) {
    // Inversion uses one uniform per normal, written in place.
    if (method == kGaussianIcdf) {
        s->Uniform(r, n);
        for (int32_t i = 0; i < n; ++i) r[i] = NormalIcdf(r[i]);
        return;
    }
    if (method == kGaussianBoxMuller2) {
        // Pairs of uniforms turn into pairs of normals in place.
        const int32_t even = n & ~1;
        s->Uniform(r, even);
        for (int32_t i = 0; i < even; i += 2) {
            const double radius = std::sqrt(-2.0 * std::log(Open(r[i])));
            const double angle = 2.0 * kPi * r[i + 1];
            r[i] = radius * std::sin(angle);
            r[i + 1] = radius * std::cos(angle);
        }
        // For odd n, a separate pair is drawn and only its sine value is used, so the stream
        // advances by n + 1 uniforms.
        if (even < n) {
            double u[2];
            s->Uniform(u, 2);
            r[even] = std::sqrt(-2.0 * std::log(Open(u[0]))) * std::sin(2.0 * kPi * u[1]);
        }
        return;
    }
    // Box-Muller: one normal from each pair of uniforms.
    double u[2 * kBlock];
    for (int32_t done = 0; done < n;) {
        // m is at most kBlock, so the 2m uniforms always fit in u.
        const int32_t m = std::min<int32_t>(kBlock, n - done);
        s->Uniform(u, 2 * static_cast<std::size_t>(m));
        for (int32_t i = 0; i < m; ++i)
            r[done + i] = std::sqrt(-2.0 * std::log(Open(u[2 * i]))) * std::sin(2.0 * kPi * u[2 * i + 1]);
        done += m;
    }
}

// Fills r with uniforms and maps each one through f.
template <class F>
int MapUniforms(Stream* s, int32_t n, double* r, F f) {
    // f is applied in place to each uniform, and the stream's status becomes the routine's result.
    s->Uniform(r, n);
    for (int32_t i = 0; i < n; ++i) r[i] = f(r[i]);
    return s->status();
}

// ---- Gamma and beta variates ----

// Marsaglia and Tsang for shape >= 1; smaller shapes through shape + 1 and a
// power of a uniform.
double StandardGamma(UniformPool& pool, double alpha) {
    // Shape 1 is the exponential, -log U.
    if (alpha == 1.0) return -std::log(pool.NextOpen());
    // Gamma(alpha) equals Gamma(alpha + 1) times U^(1/alpha). Since alpha + 1 > 1, the recursion
    // goes one level deep.
    if (alpha < 1.0) return StandardGamma(pool, alpha + 1.0) * std::pow(pool.NextOpen(), 1.0 / alpha);
    // Marsaglia-Tsang constants: d = alpha - 1/3, c = 1/sqrt(9d).
    const double d = alpha - 1.0 / 3.0, c = 1.0 / std::sqrt(9.0 * d);
    for (;;) {
        double x, v;
        // Redraws until 1 + c x is positive, since a nonpositive v would give a nonpositive or
        // sign-flipped cube.
        do {
            x = pool.Gauss();
            v = 1.0 + c * x;
        } while (v <= 0.0);
        v = v * v * v;
        const double u = pool.NextOpen();
        // The cheap squeeze accepts most candidates without a logarithm; the next line is the
        // exact test.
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
            // Johnk accepts only pairs with x + y <= 1.
            if (x + y > 1.0) continue;
            if (x + y > 0.0) return x / (x + y);
            // Both powers underflowed to zero, so both are rescaled by the larger log. For
            // example, lu = -800 and lv = -801 give xs = 1 and ys = e^-1, so the result is 1/(1 +
            // 0.368) = 0.731.
            const double top = std::max(lu, lv);
            const double xs = std::exp(lu - top), ys = std::exp(lv - top);
            return xs / (xs + ys);
        }
    }
    // X/(X + Y) with independent gammas of shapes p and q is Beta(p, q).
    const double x = StandardGamma(pool, p), y = StandardGamma(pool, q);
    return x / (x + y);
}

// ---- Discrete helpers ----

int32_t ToInt(double k) { return k >= kIntMax ? kIntMax : static_cast<int32_t>(k); }

// Inversion for a unimodal law whose mass is known at the mode: the unit
// interval is laid out from the mode outward, always extending on the side of
// the larger next mass. Ratio(k) is P(k+1)/P(k).
template <class Ratio>
int64_t SearchFromMode(double u, int64_t mode, double pmode, int64_t lo_end, int64_t hi_end, Ratio ratio) {
    // Masses are added in the order they are laid out. The first k whose running total exceeds u
    // is returned.
    double total = pmode;
    if (u < total) return mode;
    int64_t lo = mode, hi = mode;
    double plo = pmode, phi = pmode;
    // P(lo - 1) = P(lo) / ratio(lo - 1). A zero marks a side as finished, either at its end or
    // once its mass underflows.
    double next_lo = lo > lo_end ? plo / ratio(lo - 1) : 0.0;
    double next_hi = hi < hi_end ? phi * ratio(hi) : 0.0;
    while (next_lo > 0.0 || next_hi > 0.0) {
        // On equal masses the upper side is taken first.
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
    // Reached when both sides are finished but the rounded total is still at or below u; the mode
    // is then the answer.
    return mode;  // u beyond the rounded total mass
}

// Poisson by multiplication of uniforms (the chop-down form), small means.
int64_t PoissonSmall(UniformPool& pool, double lambda) {
    // Chop-down: each P(k) = e^-lambda lambda^k / k! is subtracted from u until u falls below it.
    // For lambda = 2 and u = 0.5: u becomes 0.365 after P(0) = 0.135, then 0.094 after P(1) =
    // 0.271. Since 0.094 < P(2) = 0.271, the answer is 2.
    double u = pool.Next();
    double p = std::exp(-lambda);
    int64_t k = 0;
    // The p > 0 test ends the loop once the mass underflows to zero.
    while (u >= p && p > 0.0) {
        u -= p;
        ++k;
        p *= lambda / static_cast<double>(k);
    }
    return k;
}

// Hormann's PTRS (1993), means of 10 and above.
struct Ptrs {
    // The constants depend only on lambda. For lambda = 100: b = 26.231, a = 0.5923, inv_alpha =
    // 1.1735 and vr = 0.7782.
    explicit Ptrs(double lambda)
        : lambda(lambda),
          log_lambda(std::log(lambda)),
          b(0.931 + 2.53 * std::sqrt(lambda)),
          a(-0.059 + 0.02483 * b),
          inv_alpha(1.1239 + 1.1328 / (b - 3.4)),
          vr(0.9277 - 3.6224 / (b - 2.0)) {}
    int64_t Draw(UniformPool& pool) const {
        for (;;) {
            const double u = pool.Next() - 0.5, v = pool.NextOpen();
            const double us = 0.5 - std::fabs(u);
            // A candidate count is made from the centred uniform u; us is its distance from the
            // nearer end of (-0.5, 0.5).
            const double k = std::floor((2.0 * a / us + b) * u + lambda + 0.43);
            // This is the immediate-accept region, which needs no logarithms.
            if (us >= 0.07 && v <= vr) return static_cast<int64_t>(k);
            // Negative counts are rejected, as are points in the thin band near the ends where the
            // hat fails.
            if (k < 0.0 || (us < 0.013 && v > us)) continue;
            // Exact test: the log of v scaled by the hat is compared with the Poisson log-mass at
            // k.
            if (std::log(v) + std::log(inv_alpha) - std::log(a / (us * us) + b) <=
                -lambda + k * log_lambda - std::lgamma(k + 1.0))
                return static_cast<int64_t>(k);
        }
    }
    double lambda, log_lambda, b, a, inv_alpha, vr;
};

int64_t PoissonDraw(UniformPool& pool, double lambda) {
    // A mean of zero or below yields 0 without using a uniform.
    if (lambda <= 0.0) return 0;
    return lambda < 10.0 ? PoissonSmall(pool, lambda) : Ptrs(lambda).Draw(pool);
}

// log C(n, k) through lgamma, so large n stays finite.
double LogChoose(double n, double k) { return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0); }

// Binomial(n, p) for p <= 0.5 by inversion from the mode.
struct BinomialInversion {
    BinomialInversion(int64_t n, double p) : n(n), p(p) {
        // mode = floor((n + 1) p), capped at n. For n = 10 and p = 0.3 this is floor(3.3) = 3.
        mode = std::min<int64_t>(n, static_cast<int64_t>(std::floor((n + 1) * p)));
        // The mode's mass is built in logs, so the coefficient cannot overflow for large n.
        pmode = std::exp(LogChoose(n, mode) + mode * std::log(p) + (n - mode) * std::log1p(-p));
    }
    int64_t Draw(double u) const {
        // With p == 0 all mass is at 0.
        if (p == 0.0) return 0;
        // P(k+1)/P(k) = (n - k)/(k + 1) times p/(1 - p).
        const double s = p / (1.0 - p);
        return SearchFromMode(u, mode, pmode, 0, n, [&](int64_t k) {
            return static_cast<double>(n - k) / static_cast<double>(k + 1) * s;
        });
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
        // a = 1 + n/2 and b = n + 1 - a. For example, n = 10001 gives a = b = 5001.
        const int64_t a = 1 + n / 2, b = n + 1 - a;
        const double x = StandardBeta(pool, static_cast<double>(a), static_cast<double>(b));
        // If the a-th order statistic x is at or above p, the successes lie among the a - 1
        // uniforms below x, and each succeeds with probability p/x. Otherwise those a all succeed,
        // and the other b - 1 lie in (x, 1) with probability (p - x)/(1 - x).
        if (x >= p) {
            n = a - 1;
            p /= x;
        } else {
            base += a;
            n = b - 1;
            p = (p - x) / (1.0 - x);
        }
    }
    // The split can leave p above one half, so inversion runs on the smaller tail and the count is
    // mirrored.
    const bool flip = p > 0.5;
    const int64_t k = BinomialInversion(n, flip ? 1.0 - p : p).Draw(pool.Next());
    return base + (flip ? n - k : k);
}

}  // namespace

// ---- Continuous ----

int Uniform(int method, Stream* s, int32_t n, double* r, double a, double b) {
    if (int st = CheckCommon(method, 1, true, s, n, r)) return st;
    // The negated test also rejects NaN bounds, and the finiteness test rejects widths that
    // overflow.
    if (!(a < b) || !std::isfinite(b - a)) return Reject(6);
    const double width = b - a;
    if (method & kAccurate) {
        // In accurate mode results are clamped to [a, the double just below b], so rounding in a +
        // width u never produces b.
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
    // -log1p(-u) is never negative, and the max keeps every result at or above a.
    return MapUniforms(s, n, r, [=](double u) { return std::max(a, a - beta * std::log1p(-u)); });
}

int Laplace(int method, Stream* s, int32_t n, double* r, double a, double beta) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    if (!Positive(beta)) return Reject(6);
    return MapUniforms(s, n, r, [=](double u) {
        // The left half uses log(2u), with Open guarding u = 0; the right half uses log(2(1 - u)).
        return u < 0.5 ? a + beta * std::log(2.0 * Open(u)) : a - beta * std::log(2.0 * (1.0 - u));
    });
}

int Weibull(int method, Stream* s, int32_t n, double* r, double alpha, double a, double beta) {
    if (int st = CheckCommon(method, 1, true, s, n, r)) return st;
    if (!Positive(alpha)) return Reject(5);
    if (!Positive(beta)) return Reject(7);
    const double inv_alpha = 1.0 / alpha;
    // Inverse CDF: beta times (-ln(1 - u))^(1/alpha), floored at a.
    return MapUniforms(s, n, r, [=](double u) { return std::max(a, a + beta * std::pow(-std::log1p(-u), inv_alpha)); });
}

int Cauchy(int method, Stream* s, int32_t n, double* r, double a, double beta) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    if (!Positive(beta)) return Reject(6);
    // The tangent argument pi(u - 0.5) lies in [-pi/2, pi/2).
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
    // Any method other than kLognormalBoxMuller2 takes the inversion normals.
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
    // Results are clamped to the support [a, a + beta].
    for (int32_t i = 0; i < n; ++i) r[i] = std::clamp(a + beta * StandardBeta(pool, p, q), a, a + beta);
    return s->status();
}

// ---- Discrete ----

int UniformInt(int method, Stream* s, int32_t n, int32_t* r, int32_t a, int32_t b) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    if (!(a < b)) return Reject(6);
    // The width is held in 64 bits. For a = -2^31 and b = 2^31 - 1 it is 2^32 - 1, which overflows
    // int32.
    const int64_t width = static_cast<int64_t>(b) - a;
    UniformPool pool(s);
    for (int32_t i = 0; i < n; ++i) {
        const int64_t k = static_cast<int64_t>(pool.Next() * static_cast<double>(width));
        // The min keeps k at or below width - 1 if u times width rounds up to width.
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
        // floor(log(1 - u)/log(1 - p)). For p = 0.5 and u = 0.8 this is floor(2.32) = 2. p = 1 is
        // answered as 0 directly.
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
    // The method is chosen once per call from n p q; the inversion tables are built in either
    // case.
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
    // The support is max(0, sample + marked - lot) to min(sample, marked). For lot 10, sample 4
    // and marked 3, that gives 0..3 with mode 20/12 = 1.
    const int64_t lo = std::max<int64_t>(0, sm + m - l), hi = std::min(sm, m);
    const int64_t mode = std::clamp<int64_t>((sm + 1) * (m + 1) / (l + 2), lo, hi);
    const double pmode = std::exp(LogChoose(m, mode) + LogChoose(l - m, sm - mode) - LogChoose(l, sm));
    // P(k+1)/P(k) = (m - k)(sm - k) / ((k + 1)(l - m - sm + k + 1)).
    auto ratio = [=](int64_t k) {
        return static_cast<double>(m - k) * static_cast<double>(sm - k) /
               (static_cast<double>(k + 1) * static_cast<double>(l - m - sm + k + 1));
    };
    UniformPool pool(s);
    for (int32_t i = 0; i < n; ++i) r[i] = static_cast<int32_t>(SearchFromMode(pool.Next(), mode, pmode, lo, hi, ratio));
    return s->status();
}

int Poisson(int method, Stream* s, int32_t n, int32_t* r, double lambda) {
    if (int st = CheckCommon(method, 2, false, s, n, r)) return st;
    if (!Positive(lambda)) return Reject(5);
    UniformPool pool(s);
    if (method == kPoissonPtpe) {
        if (lambda < 10.0) {
            for (int32_t i = 0; i < n; ++i) r[i] = ToInt(static_cast<double>(PoissonSmall(pool, lambda)));
        } else {
            const Ptrs ptrs(lambda);
            for (int32_t i = 0; i < n; ++i) r[i] = ToInt(static_cast<double>(ptrs.Draw(pool)));
        }
        return s->status();
    }
    // Inversion starts at the mode floor(lambda), with its mass computed in logs.
    const int64_t mode = static_cast<int64_t>(std::floor(lambda));
    const double pmode = std::exp(mode * std::log(lambda) - lambda - std::lgamma(mode + 1.0));
    // An upper end far beyond any count the search can reach.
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
    // Every mean is checked before any uniform is drawn. A rejected call therefore writes nothing
    // to r and leaves the stream untouched.
    for (int32_t i = 0; i < n; ++i) {
        double li;
        // Reading and writing through memcpy on bytes keeps the overlapping storage well defined.
        std::memcpy(&li, means + 8 * static_cast<std::size_t>(i), sizeof li);
        if (!Positive(li)) return Reject(5);
    }
    UniformPool pool(s);
    for (int32_t i = 0; i < n; ++i) {
        double li;
        std::memcpy(&li, means + 8 * static_cast<std::size_t>(i), sizeof li);
        const int32_t k = ToInt(static_cast<double>(PoissonDraw(pool, li)));
        std::memcpy(reinterpret_cast<char*>(r) + 4 * static_cast<std::size_t>(i), &k, sizeof k);
    }
    return s->status();
}

int NegBinomial(int method, Stream* s, int32_t n, int32_t* r, double a, double p) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    if (!Positive(a)) return Reject(5);
    if (!(p > 0.0 && p <= 1.0)) return Reject(6);
    UniformPool pool(s);
    // A Poisson draw whose mean is Gamma(a) times (1 - p)/p. With p == 1 the conditional skips the
    // draw, so no uniforms are used.
    const double scale = (1.0 - p) / p;
    for (int32_t i = 0; i < n; ++i)
        r[i] = p == 1.0 ? 0 : ToInt(static_cast<double>(PoissonDraw(pool, scale * StandardGamma(pool, a))));
    return s->status();
}

// ---- Bits ----

int UniformBits(int method, Stream* s, int32_t n, uint32_t* r) {
    if (int st = CheckCommon(method, 1, false, s, n, r)) return st;
    // CheckCommon has already rejected negative n, so the cast to size_t is exact.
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
