// Black-box checks of random streams, their draws and the statistical
// library's status messages through the C exports only: stream creation and
// properties, argument order and method codes of every distribution (by
// support and sample moments, and by comparing sequences), widening of
// integer draws, argument errors, and the message table byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "stats/transform_test_support.hpp"
#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

// Deleter for the Stream owner, so every stream made in these tests is freed through the export
// even when an assertion returns early.
struct StreamRelease {
    void operator()(ZelBrngStream* s) const { ZelBrngFree(s); }
};
using Stream = std::unique_ptr<ZelBrngStream, StreamRelease>;
using Vec = zel::VectorOwner;

// Allocates a dense vector of n doubles; the draw exports write their results into its storage in
// place.
Vec Doubles(int n) { return Vec(ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE)); }
// Reads the vector's storage as doubles; callers index it up to the count they allocated.
const double* Data(const ZelVector* v) { return static_cast<const double*>(v->data); }

// The message of a handle (or of the last error for null), through both
// export names; both must agree, and a null buffer gives the same length.
std::string Message(const void* handle) {
    // Two buffers, one per export name, so the test can check that both names write the same text.
    char buf[ZEL_VSL_MESSAGE_SIZE], alias[ZEL_VSL_MESSAGE_SIZE];
    // Prefilling with 'x' and 'y' means strlen only equals the returned length if the export
    // writes its own terminator at exactly that place. A missing terminator would run on into the
    // fill bytes.
    std::memset(buf, 'x', sizeof buf);
    std::memset(alias, 'y', sizeof alias);
    // The returned length excludes the terminator; an empty message gives 0.
    const int32_t n = ZelGetVslErrorString(handle, buf);
    EXPECT_EQ(ZelGetBrngErrorString(handle, alias), n);
    // A null buffer must still report the length without writing, so callers can size a buffer
    // first.
    EXPECT_EQ(ZelGetVslErrorString(handle, nullptr), n);
    EXPECT_EQ(std::strlen(buf), static_cast<size_t>(n));
    EXPECT_STREQ(buf, alias);
    return buf;
}
// A statistics-task-like handle: the status is the second 32-bit word.
std::string MessageOf(int32_t code) {
    // The first word is an arbitrary filler; only the second word is read as the status, so any
    // int32 code, including ones no call produces, can be put through the message table.
    const int32_t handle[2] = {12345, code};
    return Message(handle);
}

// ---- Messages ----------------------------------------------------------

TEST(AcceptanceVslMessages, RegularRowsByteForByte) {
    // Each row pairs a code with the bare text; the loop below wraps it as "Error: " + text + "
    // (code N)." so every row checks the common format as well as the wording.
    const struct {
        int32_t code;
        const char* text;
    } rows[] = {
        {-2, "unknown error"},
        {-3, "bad arguments"},
        {-4, "memory failure. Memory allocation problem maybe"},
        {-5, "null pointer"},
        {-1000, "invalid BRNG index"},
        {-1002, "leapfrog initialization is unsupported"},
        {-1003, "skipahead initialization is unsupported"},
        {-1005, "BRNGs are not compatible for the operation"},
        {-1006, "random stream is invalid"},
        {-1007, "table of registered BRNGs is full"},
        {-1008, "value in StreamStateSize field is bad"},
        {-1009, "value in WordSize field is bad"},
        {-1010, "value in NSeeds field is bad"},
        {-1011, "value in NBits field is bad"},
        {-1110, "file format is unknown"},
        {-1111, "unsupported file version"},
        {-1120, "number of updated entries in buffer is invalid"},
        {-1121, "zero number of updated entries in buffer"},
        {-1122, "abstract random stream is invalid"},
        {-1130, "Non-deterministic random number generator is not supported on the CPU which runs the application"},
        {-1131,
         "Number of retries to generate a random number by using non-deterministic random number generator exceeds threshold"},
        {-1200, "random stream format is unknown"},
        {-4000, "memory allocation failure in summary statistics functionality"},
        {-4001, "bad dimension value"},
        {-4002, "bad number of observations"},
        {-4003, "storage format is not supported"},
        {-4004, "array of indices is not defined"},
        {-4005, "array of weights contains negative values"},
        {-4006, "array of means is not defined"},
        {-4007, "array of 2nd order raw moments is not defined"},
        {-4008, "array of 3rd order raw moments is not defined"},
        {-4009, "array of 4th order raw moments is not defined"},
        {-4010, "array of 2nd order central moments is not defined"},
        {-4011, "array of 3rd order central moments is not defined"},
        {-4012, "array of 4th order central moments is not defined"},
        {-4013, "array of kurtosis values is not defined"},
        {-4014, "array of skewness values is not defined"},
        {-4015, "array of minimum values is not defined"},
        {-4016, "array of maximum values is not defined"},
        {-4017, "array of variation coefficients is not defined"},
        {-4018, "covariance matrix is not defined"},
        {-4019, "correlation matrix is not defined"},
        {-4021, "array of quantile orders is not defined"},
        {-4022, "bad value of quantile order"},
        {-4023, "array of quantiles is not defined"},
        {-4024, "array of order statistics is not defined"},
        {-4025, "moment of requested order is not supported"},
        {-4026, "all observations are outliers"},
        {-4027, "robust covariance matrix is not defined"},
        {-4028, "array of robust means is not defined"},
        {-4029, "requested method is not supported"},
        {-4030, "array of group indices is not defined"},
        {-4031, "task descriptor is null"},
        {-4032, "dataset matrix is not defined"},
        {-4033, "covariance matrix is singular"},
        {-4034, "pooled covariance matrix is not defined"},
        {-4035, "array of pooled means is not defined"},
        {-4036, "group covariance matrix is not defined"},
        {-4037, "array of group means is not defined"},
        {-4038, "group indices have improper values"},
        {-4039, "array of parameters for outliers detection algorithm is not defined"},
        {-4040, "pointer to size of parameter array for outlier detection algorithm is not defined"},
        {-4041, "output of the outlier detection algorithm is not defined"},
        {-4042, "array of parameters of robust covariance estimation algorithm is not defined"},
        {-4043, "pointer to number of parameters of algorithm for robust covariance is not defined"},
        {-4044, "pointer to variable that holds storage format is not defined"},
        {-4045, "array that encodes sub-components of random vector for partial covariance algorithm is not defined"},
        {-4046, "partial covariance matrix is not defined"},
        {-4047, "partial correlation matrix is not defined"},
        {-4048, "array of parameters for Multiple Imputation method is not defined"},
        {-4049, "pointer to number of parameters for Multiple Imputation method is not defined"},
        {-4050, "bad size of the parameter array of Multiple Imputation method"},
        {-4051, "bad parameters of Multiple Imputation method"},
        {-4052, "pointer to number of initial estimates in Multiple Imputation method is not defined"},
        {-4053, "array of initial estimates for Multiple Imputation method is not defined"},
        {-4054, "array of simulated missing values in Multiple Imputation method is not defined"},
        {-4055,
         "pointer to size of the array of simulated missing values in Multiple Imputation method is not defined"},
        {-4056, "pointer to the number of parameter estimates in Multiple Imputation method is not defined"},
        {-4057, "array of parameter estimates in Multiple Imputation method is not defined"},
        {-4058, "bad size of the array of simulated values in Multiple Imputation method"},
        {-4059, "bad size of array to hold parameter estimates obtained using Multiple Imputation method"},
        {-4060, "array of output parameters in Multiple Imputation method is not defined"},
        {-4061, "pointer to the number of prior parameters is not defined"},
        {-4062, "array of prior parameters is not defined"},
        {-4063, "bad number of missing values"},
        {-4064,
         "pointer to the number of parameters for quantile computation algorithm for streaming data is not defined"},
        {-4065, "array of parameters of quantile computation algorithm for streaming data is not defined"},
        {-4066, "bad number of parameters of quantile computation algorithm for streaming data"},
        {-4067, "bad parameters of quantile computation algorithm for streaming data"},
        {-4068, "array of quantile orders for streaming data is not defined"},
        {-4069, "bad quantile order for streaming data"},
        {-4070, "array of quantiles for streaming data is not defined"},
        {-4071, "correlation matrix to be parametrized is not defined"},
        {-4072, "all eigenvalues of correlation matrix to be parametrized are non-positive"},
        {-4073, "partial covariance indices have improper values"},
        {-1100, "can`t close file"},
        {-1101, "can`t open file"},
        {-1102, "can`t write to file"},
        {-1103, "can`t read from file"},
    };
    // For example the -3 row must come back as "Error: bad arguments (code -3).", compared as
    // whole strings.
    for (const auto& r : rows)
        EXPECT_EQ(MessageOf(r.code), "Error: " + std::string(r.text) + " (code " + std::to_string(r.code) + ").");
}

// Codes whose messages do not follow the regular wrapper, codes with no message at all, and codes
// outside the table.
TEST(AcceptanceVslMessages, IrregularEmptyAndUndefined) {
    const struct {
        int32_t code;
        const char* text;
    } rows[] = {
        {4028, "Warning: correlation matrix is not of full rank (code 4028)."},
        {4029, "Warning: correlation matrix passed into parametrization function is semidefinite(code 4029)."},
        {-1, "Error: this feature not implemented yet. (code -1)."},
        {-6, "Error: CPU version is not supported. (code -6)."},
        {0, ""},
        {1, ""},
        {4027, ""},
        {4030, ""},
        {2147483647, ""},
        {-7, "Error: undefined error number=-7."},
        {-1001, "Error: undefined error number=-1001."},
        {-1004, "Error: undefined error number=-1004."},
        {-4020, "Error: undefined error number=-4020."},
        {-4074, "Error: undefined error number=-4074."},
        {-2147483647 - 1, "Error: undefined error number=-2147483648."},
    };
    // Each expected string is compared exactly, so the spacing and punctuation as written are part
    // of what is checked. 0, 1 and positive codes without a warning text give an empty message.
    // Undefined negative codes, down to the int32 minimum (written as -2147483647 - 1 because
    // 2147483648 does not fit int32), give the "undefined error number=" form.
    for (const auto& r : rows) EXPECT_EQ(MessageOf(r.code), r.text) << r.code;
    // Pins the length: "Error: " (7) + "undefined error number=" (23) + "-4020" (5) + "." (1) =
    // 36.
    EXPECT_EQ(MessageOf(-4020).size(), 36u);
    // Pins the length of a long row, so a message cut short by the buffer would show here as a
    // smaller size.
    EXPECT_EQ(MessageOf(-1131).size(), 135u);
}

// ---- Streams -------------------------------------------------------------

TEST(AcceptanceRandom, CreationSetsLastErrorAndMessage) {
    // Each of these indices must be refused; the loop repeats the checks per index.
    for (int32_t bad : {0, 0x7FFFFFFF, ZEL_BRNG_MT2203 + 4096, -1}) {
        const int32_t junk = 17;
        // Setting an unrelated last error first means the -1000 seen next can only come from the
        // failed creation overwriting it, not from a value left over.
        xerbla_("TEST", &junk, 4);
        EXPECT_EQ(ZelBrngNewStream(bad, 1), nullptr) << bad;
        EXPECT_EQ(ZelGetLastError(), -1000) << bad;
        EXPECT_EQ(Message(nullptr), "Error: invalid BRNG index (code -1000).");
    }
    // A successful creation must reset the last error to 0, replacing the -1000 left by the loop.
    Stream s(ZelBrngNewStream(ZEL_BRNG_MT19937, 7));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ZelGetLastError(), 0);
    // With a last error of 0 there is no message, so even the length-only query returns 0.
    EXPECT_EQ(ZelGetVslErrorString(nullptr, nullptr), 0);
    EXPECT_EQ(Message(nullptr), "");
    // A fresh handle reports type 0 and a clean status, and its message is empty.
    EXPECT_EQ(s->type, 0);
    EXPECT_EQ(s->status, 0);
    EXPECT_EQ(ZelGetType(s.get()), 0u);
    EXPECT_EQ(Message(s.get()), "");
    // Freeing a null stream must be tolerated; the test only needs it not to fail.
    ZelBrngFree(nullptr);
}

// Bits and bytes per raw word for each generator. Only the 59-bit generator uses an 8-byte word;
// all other cases here report 4 bytes.
TEST(AcceptanceRandom, GeneratorProperties) {
    const struct {
        int32_t brng, bits, bytes;
    } cases[] = {
        {ZEL_BRNG_MCG31, 31, 4},     {ZEL_BRNG_R250, 32, 4},          {ZEL_BRNG_MRG32K3A, 32, 4},
        {ZEL_BRNG_MCG59, 59, 8},     {ZEL_BRNG_MT19937, 32, 4},       {ZEL_BRNG_MT2203 + 5, 32, 4},
        {ZEL_BRNG_SFMT19937, 32, 4}, {ZEL_BRNG_PHILOX4X32X10, 32, 4}, {ZEL_BRNG_ARS5, 32, 4},
    };
    // A fresh stream per generator with seed 1; the seed does not affect these properties.
    for (const auto& c : cases) {
        Stream s(ZelBrngNewStream(c.brng, 1));
        ASSERT_NE(s, nullptr) << c.brng;
        EXPECT_EQ(ZelBrngGetValueBits(s.get()), c.bits) << c.brng;
        EXPECT_EQ(ZelBrngGetValueBytes(s.get()), c.bytes) << c.brng;
    }
}

// One draw of n values from a fresh stream of the given generator and seed.
using Draw = int32_t (*)(ZelBrngStream*, ZelVector*);
// Every call builds its own stream, so two calls with equal generator and seed must give equal
// sequences. SeedsAndCountZero relies on this.
std::vector<double> Sample(Draw draw, int n, int32_t brng = ZEL_BRNG_MT19937, uint32_t seed = 1) {
    Stream s(ZelBrngNewStream(brng, seed));
    Vec v = Doubles(n);
    EXPECT_NE(s, nullptr);
    EXPECT_NE(v, nullptr);
    // On a failed allocation the EXPECT_NE lines have already recorded the failure; the empty
    // result then trips the callers' size checks instead of reading through a null pointer.
    if (!s || !v) return {};
    // Both the return code and the handle's status must be 0 after a good draw.
    EXPECT_EQ(draw(s.get(), v.get()), 0);
    EXPECT_EQ(s->status, 0);
    return std::vector<double>(Data(v.get()), Data(v.get()) + n);
}

// Support and sample moments of every distribution; the arguments are given
// in the exports' order, so a swapped pair shows as a wrong mean or support.
TEST(AcceptanceRandom, DistributionsByMoments) {
    // NaN marks an unbounded side, so the support checks below skip it through std::isnan.
    constexpr double kNone = NAN;
    const struct {
        const char* name;
        Draw draw;
        double lo, hi;  // support, closed (kNone: unbounded)
        bool integer;
        double mean, var;
    } cases[] = {
        {"UniformD", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngUniformD(s, v, 2.0, 5.0); }, 2, 5, false, 3.5,
         0.75},
        {"UniformI", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngUniformI(s, v, -3, 4); }, -3, 3, true, 0, 4},
        {"Gaussian", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngGaussian(s, v, 1.0, 2.0, 0); }, kNone, kNone,
         false, 1, 4},
        {"Gaussian BM", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngGaussian(s, v, 1.0, 2.0, 1); }, kNone, kNone,
         false, 1, 4},
        {"Gaussian BM2", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngGaussian(s, v, 1.0, 2.0, 2); }, kNone,
         kNone, false, 1, 4},
        {"Exponential", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngExponential(s, v, 1.0, 2.0); }, 1, kNone,
         false, 3, 4},
        {"Laplace", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngLaplace(s, v, 1.0, 2.0); }, kNone, kNone, false,
         1, 8},
        // shape 2, displacement 1, scale 3
        {"Weibull", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngWeibull(s, v, 1.0, 2.0, 3.0); }, 1, kNone, false,
         1 + 3 * 0.886226925452758, 9 * (1 - 0.785398163397448)},
        {"Rayleigh", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngRayleigh(s, v, 1.0, 2.0); }, 1, kNone, false,
         1 + 2 * 0.886226925452758, 4 * (1 - 0.785398163397448)},
        {"Lognormal", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngLognormal(s, v, 0.5, 0.5, 1.0, 2.0, 0); }, 1,
         kNone, false, 1 + 2 * std::exp(0.625), 4 * std::expm1(0.25) * std::exp(1.25)},
        {"Lognormal BM2", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngLognormal(s, v, 0.5, 0.5, 1.0, 2.0, 2); },
         1, kNone, false, 1 + 2 * std::exp(0.625), 4 * std::expm1(0.25) * std::exp(1.25)},
        // the smallest-extreme form: mean a - gamma beta
        {"Gumbel", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngGumbel(s, v, 1.0, 2.0); }, kNone, kNone, false,
         1 - 2 * 0.577215664901533, 4 * 9.869604401089358 / 6},
        // shape 1, displacement 2, scale 3
        {"Gamma", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngGamma(s, v, 1.0, 2.0, 3.0); }, 2, kNone, false, 5,
         9},
        {"Gamma shape 3", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngGamma(s, v, 3.0, 2.0, 0.5); }, 2, kNone,
         false, 3.5, 0.75},
        {"Beta", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngBeta(s, v, 2.0, 3.0, 1.0, 2.0); }, 1, 3, false, 1.8,
         0.16},
        {"Bernoulli", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngBernoulli(s, v, 0.3); }, 0, 1, true, 0.3,
         0.21},
        {"Geometric", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngGeometric(s, v, 0.25); }, 0, kNone, true, 3,
         12},
        {"Binomial", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngBinomial(s, v, 10, 0.3); }, 0, 10, true, 3,
         2.1},
        {"Hypergeometric", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngHypergeometric(s, v, 20, 5, 8); }, 0, 5,
         true, 2, 5 * 0.4 * 0.6 * 15.0 / 19.0},
        {"Poisson PTPE", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngPoisson(s, v, 4.5, 0); }, 0, kNone, true,
         4.5, 4.5},
        {"Poisson normal", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngPoisson(s, v, 100.0, 1); }, 0, kNone,
         true, 100, 100},
        {"Negbinomial", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngNegbinomial(s, v, 3.0, 0.4); }, 0, kNone,
         true, 4.5, 11.25},
        {"UniformBits32", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngUniformBits32(s, v); }, 0, 4294967295.0,
         true, 2147483647.5, 18446744073709551616.0 / 12},
        {"UniformBits64", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngUniformBits64(s, v); }, 0,
         18446744073709551616.0, true, 9223372036854775808.0, 340282366920938463463374607431768211456.0 / 12},
        {"UniformBits", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngUniformBits(s, v); }, 0, 4294967295.0, true,
         2147483647.5, 18446744073709551616.0 / 12},
    };
    // With 200000 draws the mean tolerance stays tight. For UniformD, variance 0.75 gives 6 *
    // sqrt(0.75 / 200000), about 0.0116.
    const int n = 200000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> x = Sample(c.draw, n);
        ASSERT_EQ(x.size(), static_cast<size_t>(n));
        // Minimum and maximum start from the first draw rather than from infinities, so they are
        // always actual sample values.
        double sum = 0, lo = x[0], hi = x[0];
        bool integral = true;
        for (double v : x) {
            sum += v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            // integral stays true only if no draw has a fractional part. Integer distributions
            // must come back as whole doubles, and continuous ones must produce at least one
            // fraction.
            integral = integral && v == std::floor(v);
        }
        // Worked case for UniformI(-3, 4): the upper bound is excluded, so the support is -3..3.
        // That gives mean 0 and variance (7 * 7 - 1) / 12 = 4, which is exactly the table row.
        const double mean = sum / n;
        double ss = 0;
        for (double v : x) ss += (v - mean) * (v - mean);
        // Sample variance with the n - 1 divisor, compared against the table's population
        // variance.
        const double var = ss / (n - 1);
        // The support is closed, so draws equal to a bound pass. UniformBits64's upper bound is
        // 2^64 because a 64-bit word near the top rounds to 2^64 as a double.
        EXPECT_TRUE(std::isnan(c.lo) || lo >= c.lo) << lo;
        EXPECT_TRUE(std::isnan(c.hi) || hi <= c.hi) << hi;
        // Catches a discrete export that returns non-integers, or a continuous one whose values
        // all land on integers.
        EXPECT_EQ(integral, c.integer);
        // Six standard errors of the mean. A swapped argument pair moves the mean far beyond this:
        // Exponential(1, 2) must average 1 + 2 = 3, not 2 + 1 treated as scale and shift.
        EXPECT_NEAR(mean, c.mean, 6 * std::sqrt(c.var / n));
        // Variance within 5%. Example: Negbinomial(3, 0.4) has mean 3 * 0.6 / 0.4 = 4.5 and
        // variance 3 * 0.6 / 0.16 = 11.25.
        EXPECT_NEAR(var, c.var, 0.05 * c.var);
    }
}

// Cauchy has no moments: its median and quartiles.
TEST(AcceptanceRandom, CauchyQuartiles) {
    const int n = 200000;
    const auto x = Sample([](ZelBrngStream* s, ZelVector* v) { return ZelBrngCauchy(s, v, 1.0, 2.0); }, n);
    // With location 1 and scale 2, the median is 1 and the quartiles are 1 - 2 = -1 and 1 + 2 = 3.
    // So below counts draws under the median, and inner counts draws between the quartiles.
    int below = 0, inner = 0;
    for (double v : x) {
        // Booleans add as 0 or 1.
        below += v < 1.0;
        inner += v > -1.0 && v < 3.0;
    }
    // Each proportion should be 0.5. Its standard error is sqrt(0.25 / 200000), about 0.0011, so
    // 0.01 is roughly nine of them.
    EXPECT_NEAR(below / double(n), 0.5, 0.01);
    EXPECT_NEAR(inner / double(n), 0.5, 0.01);
}

// Each element of the vector is the mean of its own draw.
TEST(AcceptanceRandom, PoissonWithPerElementMeans) {
    // The input vector holds the means and is overwritten by the draws in place.
    const int n = 100000;
    Stream s(ZelBrngNewStream(ZEL_BRNG_MT19937, 3));
    Vec v = Doubles(n);
    // Even indices get mean 50 and odd ones mean 2, so a shuffled or shared mean shows up in one
    // of the two averages.
    for (int i = 0; i < n; ++i) static_cast<double*>(v->data)[i] = i % 2 ? 2.0 : 50.0;
    // The vector doubles as input and output, so this call consumes the means it replaces.
    ASSERT_EQ(ZelBrngPoissonV(s.get(), v.get()), 0);
    double sum[2] = {0, 0};
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(Data(v.get())[i], std::floor(Data(v.get())[i]));
        sum[i % 2] += Data(v.get())[i];
    }
    // Each half holds n / 2 = 50000 draws. For mean 50 the tolerance is 6 * sqrt(50 / 50000),
    // about 0.19.
    EXPECT_NEAR(sum[0] / (n / 2), 50.0, 6 * std::sqrt(50.0 / (n / 2)));
    EXPECT_NEAR(sum[1] / (n / 2), 2.0, 6 * std::sqrt(2.0 / (n / 2)));
    // A negative mean is a bad fifth argument; the means stay as they were.
    Vec bad = Doubles(3);
    // Only the middle mean is negative; the first one is valid, yet no element may be written.
    const double means[3] = {2.0, -1.0, 3.0};
    std::memcpy(bad->data, means, sizeof means);
    // The bad mean is reported as argument 5, per the comment above, and the handle's status
    // becomes -3.
    EXPECT_EQ(ZelBrngPoissonV(s.get(), bad.get()), -3);
    EXPECT_EQ(s->status, -3);
    EXPECT_EQ(ZelGetLastError(), 5);
    // Exact equality proves the vector, including the valid first element, was left untouched.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Data(bad.get())[i], means[i]);
}

// Selectors map onto the kit's methods: equal methods give equal sequences.
TEST(AcceptanceRandom, MethodSelectors) {
    // For each draw, "same" lists selector codes that must all give one sequence, including
    // out-of-range codes. "other" lists codes that must each give a sequence unlike all those seen
    // before.
    const struct {
        const char* name;
        int32_t (*draw)(ZelBrngStream*, ZelVector*, int32_t);
        std::vector<int32_t> same;   // all give one method
        std::vector<int32_t> other;  // each a method different from same[0] and from one another
    } cases[] = {
        {"Gaussian",
         [](ZelBrngStream* s, ZelVector* v, int32_t m) { return ZelBrngGaussian(s, v, 0.0, 1.0, m); },
         {0, 3, -1, 100},
         {1, 2}},
        {"Lognormal",
         [](ZelBrngStream* s, ZelVector* v, int32_t m) { return ZelBrngLognormal(s, v, 0.0, 1.0, 0.0, 1.0, m); },
         {0, 1, 5, -2},
         {2}},
        {"Poisson",
         [](ZelBrngStream* s, ZelVector* v, int32_t m) { return ZelBrngPoisson(s, v, 100.0, m); },
         {1, 7, -1},
         {0}},
    };
    // Each run uses a fresh stream with the same seed 11, so any difference between runs can only
    // come from the method the selector chose.
    auto run = [](int32_t (*draw)(ZelBrngStream*, ZelVector*, int32_t), int32_t m) {
        Stream s(ZelBrngNewStream(ZEL_BRNG_MT19937, 11));
        Vec v = Doubles(64);
        EXPECT_EQ(draw(s.get(), v.get(), m), 0);
        return std::vector<double>(Data(v.get()), Data(v.get()) + 64);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reference sequence for same[0]; the loop then also compares same[0] with itself, which
        // always holds.
        const auto first = run(c.draw, c.same[0]);
        for (int32_t m : c.same) EXPECT_EQ(run(c.draw, m), first) << m;
        // seen grows as each "other" code runs, so every method is checked against the reference
        // and all earlier ones.
        std::vector<std::vector<double>> seen{first};
        for (int32_t m : c.other) {
            const auto x = run(c.draw, m);
            for (const auto& y : seen) EXPECT_NE(x, y) << m;
            seen.push_back(x);
        }
    }
}

TEST(AcceptanceRandom, SeedsAndCountZero) {
    // Equal seeds must repeat a sequence. A different seed or a different generator must change
    // it.
    const Draw d = [](ZelBrngStream* s, ZelVector* v) { return ZelBrngUniformD(s, v, 0.0, 1.0); };
    EXPECT_EQ(Sample(d, 32, ZEL_BRNG_MT19937, 5), Sample(d, 32, ZEL_BRNG_MT19937, 5));
    EXPECT_NE(Sample(d, 32, ZEL_BRNG_MT19937, 5), Sample(d, 32, ZEL_BRNG_MT19937, 6));
    EXPECT_NE(Sample(d, 32, ZEL_BRNG_MT19937, 5), Sample(d, 32, ZEL_BRNG_MCG31, 5));
    // A vector of count 0: the kit is asked for no draws; storage untouched.
    Stream s(ZelBrngNewStream(ZEL_BRNG_MT19937, 5));
    // Four elements of storage; the count is cut to 0 below, while the storage keeps its size.
    Vec v = Doubles(4);
    for (int i = 0; i < 4; ++i) static_cast<double*>(v->data)[i] = 1.5;
    // Zero count means no draws are requested, so no export may write to storage.
    v->count = 0;
    // Each export, continuous, integer or raw bits, must return 0 on an empty request rather than
    // an error.
    EXPECT_EQ(ZelBrngUniformD(s.get(), v.get(), 0.0, 1.0), 0);
    EXPECT_EQ(ZelBrngBinomial(s.get(), v.get(), 3, 0.5), 0);
    EXPECT_EQ(ZelBrngUniformBits64(s.get(), v.get()), 0);
    // 1.5 is not a possible result of the binomial or raw-bits calls, so any write would change
    // it.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Data(v.get())[i], 1.5);
    // Draws continue the stream: two halves equal one whole.
    Stream a(ZelBrngNewStream(ZEL_BRNG_MT19937, 9)), b(ZelBrngNewStream(ZEL_BRNG_MT19937, 9));
    // Stream a draws 20 values at once. Stream b, with the same seed, draws 10 twice into one
    // reused vector.
    Vec whole = Doubles(20), half = Doubles(10);
    ASSERT_EQ(ZelBrngUniformD(a.get(), whole.get(), 0.0, 1.0), 0);
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(ZelBrngUniformD(b.get(), half.get(), 0.0, 1.0), 0);
        // The k-th half must equal elements 10k..10k+9 of the whole. So each call continues from
        // where the last one stopped, with no values buffered and thrown away between calls.
        for (int i = 0; i < 10; ++i) EXPECT_EQ(Data(half.get())[i], Data(whole.get())[10 * k + i]);
    }
}

// With an 8-byte word the raw bits export fills consecutive elements with
// the low and high halves of one word: 59 bits leave 27 in the high half.
TEST(AcceptanceRandom, UniformBitsSplitsWideWords) {
    // An even count, so every word supplies both its halves.
    const int n = 4000;
    const auto x = Sample([](ZelBrngStream* s, ZelVector* v) { return ZelBrngUniformBits(s, v); }, n, ZEL_BRNG_MCG59);
    // Maxima of the low halves (even indices) and high halves (odd indices), kept apart.
    double highMax = 0, lowMax = 0;
    // Every element must be a non-negative whole number.
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(x[i], std::floor(x[i]));
        EXPECT_GE(x[i], 0.0);
        (i % 2 ? highMax : lowMax) = std::max(i % 2 ? highMax : lowMax, x[i]);
    }
    // 59 - 32 = 27 bits in the high half, so its values stay below 2^27. With 2000 high halves,
    // missing the upper half of that range is extremely unlikely.
    EXPECT_LT(highMax, 134217728.0);  // 2^27
    EXPECT_GT(highMax, 134217728.0 / 2);
    // The low half carries a full 32 bits, so its maximum should fall between 2^31 and 2^32.
    EXPECT_GT(lowMax, 4294967296.0 / 2);
    EXPECT_LT(lowMax, 4294967296.0);
}

// The raw words of the published generators: MT19937 seeded by one word
// (std::mt19937 is the same), and the multiplicative congruential ones,
// whose state starts at the seed (1 for a seed of 0 mod m).
TEST(AcceptanceRandom, RawWordsOfPublishedGenerators) {
    // Exact equality with independently computed words, through both raw-bits exports for MT19937.
    const int n = 2000;
    const Draw bits = [](ZelBrngStream* s, ZelVector* v) { return ZelBrngUniformBits(s, v); };
    const Draw bits32 = [](ZelBrngStream* s, ZelVector* v) { return ZelBrngUniformBits32(s, v); };
    for (uint32_t seed : {5489u, 0u, 4294967295u}) {
        SCOPED_TRACE(seed);
        // std::mt19937 seeded with the same word; each output is a 32-bit value, held exactly in a
        // double.
        std::mt19937 mt(seed);
        std::vector<double> want(n);
        // Overwritten for each generator below, so the same vector serves all three comparisons.
        for (double& w : want) w = mt();
        EXPECT_EQ(Sample(bits, n, ZEL_BRNG_MT19937, seed), want);
        EXPECT_EQ(Sample(bits32, n, ZEL_BRNG_MT19937, seed), want);

        // 2^31 - 1 is the modulus of this generator.
        const uint64_t m31 = 2147483647;
        // A seed that is 0 mod the modulus becomes 1. For example, 4294967295 % 2147483647 = 1,
        // and seed 0 also gives 1, so those two seeds start from the same state.
        uint64_t x = seed % m31 ? seed % m31 : 1;
        // The state is multiplied before it is written out, so the seed itself is never among the
        // outputs. x stays below 2^31 and the multiplier fits in 31 bits, so the product fits in
        // uint64 without wrapping.
        for (double& w : want) w = static_cast<double>(x = x * 1132489760 % m31);
        EXPECT_EQ(Sample(bits, n, ZEL_BRNG_MCG31, seed), want);

        // Mask for reduction mod 2^59. Since 2^59 divides 2^64, letting the uint64 product wrap
        // and then masking gives the same result as reducing mod 2^59.
        const uint64_t mask59 = (uint64_t{1} << 59) - 1;
        // Any 32-bit seed is already below 2^59, so only 0 needs replacing.
        x = seed ? seed : 1;
        // Each 59-bit word fills two outputs, which is why i steps by 2 and n is even.
        for (int i = 0; i < n; i += 2) {
            x = x * 302875106592253ull & mask59;  // 13^13
            // The low 32 bits come first, then the remaining 27 high bits, matching the split
            // checked in UniformBitsSplitsWideWords.
            want[i] = static_cast<double>(x & 0xFFFFFFFFu);
            want[i + 1] = static_cast<double>(x >> 32);
        }
        EXPECT_EQ(Sample(bits, n, ZEL_BRNG_MCG59, seed), want);
    }
}

// A rejected argument: -3 from the draw and in the handle, its position in
// the kit routine's list (method, stream, n, r, parameters...) in the last
// error, the handle's message, and integer storage left unwidened.
TEST(AcceptanceRandom, RejectedArguments) {
    // Position counts from 1 in the list method, stream, n, r, parameters. So the first parameter
    // is 5: for Gaussian(a, sigma), sigma is 6, and for Lognormal(a, sigma, b, beta), the scale is
    // 8.
    const struct {
        const char* name;
        Draw draw;
        int32_t position;
    } cases[] = {
        {"Gaussian sigma", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngGaussian(s, v, 0.0, -1.0, 0); }, 6},
        {"Exponential beta", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngExponential(s, v, 0.0, 0.0); }, 6},
        {"Laplace beta", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngLaplace(s, v, 0.0, -2.0); }, 6},
        {"Weibull shape", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngWeibull(s, v, 0.0, -1.0, 1.0); }, 5},
        {"Weibull scale", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngWeibull(s, v, 0.0, 1.0, -1.0); }, 7},
        {"Gamma shape", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngGamma(s, v, -1.0, 0.0, 1.0); }, 5},
        {"Gamma scale", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngGamma(s, v, 1.0, 0.0, -1.0); }, 7},
        {"Rayleigh scale", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngRayleigh(s, v, 0.0, -1.0); }, 6},
        {"Lognormal sigma",
         [](ZelBrngStream* s, ZelVector* v) { return ZelBrngLognormal(s, v, 0.0, -1.0, 0.0, 1.0, 0); }, 6},
        {"Lognormal scale",
         [](ZelBrngStream* s, ZelVector* v) { return ZelBrngLognormal(s, v, 0.0, 1.0, 0.0, -1.0, 0); }, 8},
        {"Bernoulli p", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngBernoulli(s, v, 1.5); }, 5},
        {"Binomial trials", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngBinomial(s, v, -1, 0.5); }, 5},
        {"Binomial p", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngBinomial(s, v, 4, 1.5); }, 6},
        {"Poisson lambda", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngPoisson(s, v, -1.0, 0); }, 5},
        {"Negbinomial a", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngNegbinomial(s, v, -1.0, 0.5); }, 5},
    };
    // A fresh stream per case, so one case's error status cannot leak into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stream s(ZelBrngNewStream(ZEL_BRNG_MT19937, 1));
        Vec v = Doubles(8);
        // Values 0.25, 1.25, ... have fractions, so any write or integer widening into the vector
        // would change them.
        for (int i = 0; i < 8; ++i) static_cast<double*>(v->data)[i] = 0.25 + i;
        EXPECT_EQ(c.draw(s.get(), v.get()), -3);
        EXPECT_EQ(s->status, -3);
        // The last error holds the argument position, not the -3 status.
        EXPECT_EQ(ZelGetLastError(), c.position);
        EXPECT_EQ(Message(s.get()), "Error: bad arguments (code -3).");
        // A rejected draw must leave every element as it was.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(Data(v.get())[i], 0.25 + i);
        // The next good draw clears the handle's status.
        EXPECT_EQ(ZelBrngUniformD(s.get(), v.get(), 0.0, 1.0), 0);
        // Status and message are per handle and reset by the next successful draw, with no
        // separate clearing call.
        EXPECT_EQ(s->status, 0);
        EXPECT_EQ(Message(s.get()), "");
    }
}

// Streams on separate threads draw what they draw alone.
TEST(AcceptanceRandom, StreamsOnFourThreads) {
    // Four different generators, indexed by thread number t.
    const int32_t brngs[] = {ZEL_BRNG_MT19937, ZEL_BRNG_MCG59, ZEL_BRNG_MRG32K3A, ZEL_BRNG_PHILOX4X32X10};
    zel::test::ExpectSameOnFourThreads([&](int t, std::vector<double>* out) {
        // Each thread owns its stream and vector; only the output vector reaches the helper.
        Stream s(ZelBrngNewStream(brngs[t], 100 + t));
        Vec v = Doubles(4096);
        for (int round = 0; round < 20; ++round) {
            // round % 3 cycles the Gaussian method codes 0, 1 and 2 across rounds.
            EXPECT_EQ(ZelBrngGaussian(s.get(), v.get(), 0.0, 1.0, round % 3), 0);
            // Only the first 16 of the 4096 values are kept per draw. The full draw still advances
            // the stream, so later draws depend on all of it.
            out->insert(out->end(), Data(v.get()), Data(v.get()) + 16);
            EXPECT_EQ(ZelBrngBinomial(s.get(), v.get(), 40, 0.3), 0);
            out->insert(out->end(), Data(v.get()), Data(v.get()) + 16);
            // The shape 0.5 + t differs per thread, so each thread also takes its own parameter
            // path through the gamma draw.
            EXPECT_EQ(ZelBrngGamma(s.get(), v.get(), 0.5 + t, 0.0, 1.0), 0);
            out->insert(out->end(), Data(v.get()), Data(v.get()) + 16);
        }
    });
}

}  // namespace
