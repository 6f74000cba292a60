// Branch-free logarithm and sine/cosine of 2 pi u for the kit's random
// transforms: written so that loops over arrays vectorise, with accuracy of a
// few units in the last place on the arguments the transforms use.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include <math.h>

namespace kit::rng {

// log |Gamma(x)| through the reentrant form: std::lgamma writes the C
// library's global signgam, which a host thread may be reading.
inline double LogGamma(double x) {
    int sign = 0;
    return lgamma_r(x, &sign);
}

// c[0] + c[1] z + ... + c[N-1] z^(N-1) by Horner's rule (unrolled).
template <std::size_t N>
__attribute__((always_inline)) inline double Polynomial(double z, const double (&c)[N]) {
    double p = c[N - 1];
    for (std::size_t i = N - 1; i-- > 0;) p = p * z + c[i];
    return p;
}

// Natural logarithm of a positive normal double: x = 2^k m with m in
// [sqrt(1/2), sqrt(2)), then log m = 2 atanh(s), s = (m - 1) / (m + 1),
// |s| <= 0.1716, summed to s^21.
__attribute__((always_inline)) inline double FastLog(double x) {
    constexpr uint64_t kSqrtHalf = 0x3FE6A09E667F3BCDull;
    static constexpr double kAtanh[] = {1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9,  1.0 / 11,
                                        1.0 / 13, 1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21};
    const uint64_t bits = std::bit_cast<uint64_t>(x) + (0x3FF0000000000000ull - kSqrtHalf);
    const uint64_t exponent = bits >> 52;
    const double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) + kSqrtHalf);
    // k as a double without an integer conversion instruction.
    const double k = std::bit_cast<double>(exponent | 0x4330000000000000ull) - 4503599627371519.0;
    const double s = (m - 1.0) / (m + 1.0), z = s * s;
    const double log_m = 2.0 * s + 2.0 * s * z * Polynomial(z, kAtanh);
    constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10;
    return k * kLn2Hi + (k * kLn2Lo + log_m);
}

// sin and cos of 2 pi u for u in [0, 1]: with t = 4u - 2, the quarter turn
// q nearest to t is taken exactly and the rest (|theta| <= pi/4) by Taylor
// series; 2 pi u = pi + q pi/2 + theta. No comparisons, so loops vectorise.
__attribute__((always_inline)) inline void SinCos2Pi(double u, double* sine, double* cosine) {
    // Taylor coefficients after the leading terms: sin to theta^17, cos to theta^18.
    static constexpr double kSin[] = {-1.0 / 6,        1.0 / 120,        -1.0 / 5040,          1.0 / 362880,
                                      -1.0 / 39916800, 1.0 / 6227020800, -1.0 / 1307674368000, 1.0 / 355687428096000};
    static constexpr double kCos[] = {0.5,
                                      -1.0 / 24,
                                      1.0 / 720,
                                      -1.0 / 40320,
                                      1.0 / 3628800,
                                      -1.0 / 479001600,
                                      1.0 / 87178291200,
                                      -1.0 / 20922789888000,
                                      1.0 / 6402373705728000};
    const double t = 4.0 * u - 2.0;
    // Nearest integer by the 1.5 * 2^52 shift (a tie may go either way).
    const double q = (t + 6755399441055744.0) - 6755399441055744.0;
    const double theta = (t - q) * 1.57079632679489661923;
    const double z = theta * theta;
    const double s = theta + theta * z * Polynomial(z, kSin);
    const double c = 1.0 - z * Polynomial(z, kCos);
    // cos(q pi/2) and sin(q pi/2) for q in -2..2, then the half turn.
    const double aq = 1.0 - __builtin_fabs(q), bq = q * (2.0 - __builtin_fabs(q));
    *sine = -(aq * s + bq * c);
    *cosine = bq * s - aq * c;
}

// ---- Normal inverse distribution function ----

// Wichura's AS 241 (PPND16), relative accuracy about 1e-16: ratios of two
// degree-7 polynomials (coefficients lowest degree first). The central one
// has no logarithm, so arrays of it vectorise; the tails (|p - 0.5| > 0.425,
// about 15% of uniforms) are gathered and go through TailIcdf together.
inline constexpr double kCentralNum[] = {3.387132872796366608,  133.14166789178437745, 1971.5909503065514427,
                                         13731.693765509461125, 45921.953931549871457, 67265.770927008700853,
                                         33430.575583588128105, 2509.0809287301226727};
inline constexpr double kCentralDen[] = {1.0,
                                         42.313330701600911252,
                                         687.1870074920579083,
                                         5394.1960214247511077,
                                         21213.794301586595867,
                                         39307.89580009271061,
                                         28729.085735721942674,
                                         5226.495278852545925};
inline constexpr double kNearNum[] = {1.42343711074968357734,   4.6303378461565452959,   5.7694972214606914055,
                                      3.64784832476320460504,   1.27045825245236838258,  0.24178072517745061177,
                                      0.0227238449892691845833, 7.7454501427834140764e-4};
inline constexpr double kNearDen[] = {1.0,
                                      2.05319162663775882187,
                                      1.6763848301838038494,
                                      0.68976733498510000455,
                                      0.14810397642748007459,
                                      0.0151986665636164571966,
                                      5.475938084995344946e-4,
                                      1.05075007164441684324e-9};
inline constexpr double kFarNum[] = {6.6579046435011037772,     5.4637849111641143699,    1.7848265399172913358,
                                     0.29656057182850489123,    0.026532189526576123093,  0.0012426609473880784386,
                                     2.71155556874348757815e-5, 2.01033439929228813265e-7};
inline constexpr double kFarDen[] = {1.0,
                                     0.59983220655588793769,
                                     0.13692988092273580531,
                                     0.0148753612908506148525,
                                     7.868691311456132591e-4,
                                     1.8463183175100546818e-5,
                                     1.4215117583164458887e-7,
                                     2.04426310338993978564e-15};

__attribute__((always_inline)) inline double CentralIcdf(double q) {
    const double r = 0.180625 - q * q;
    return q * Polynomial(r, kCentralNum) / Polynomial(r, kCentralDen);
}

// The tail quantile of p (|p - 0.5| > 0.425) from r = sqrt(-log min(p, 1 - p)),
// without branches, so that a loop over tail values vectorises.
__attribute__((always_inline)) inline double TailIcdf(double p, double r) {
    const double near = Polynomial(r - 1.6, kNearNum) / Polynomial(r - 1.6, kNearDen);
    const double far = Polynomial(r - 5.0, kFarNum) / Polynomial(r - 5.0, kFarDen);
    const double x = r <= 5.0 ? near : far;
    return p < 0.5 ? -x : x;
}

// |p - 0.5| up to this takes the central ratio.
inline constexpr double kCentral = 0.425;

}  // namespace kit::rng
