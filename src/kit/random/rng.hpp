// Kit statistical library, random part: streams over basic generators and the
// distributions drawn from them. The random-stream family calls only these;
// everything behind them is our own code (plus Random123's Philox and Boost's
// quasi-random direction tables).
//
// Conventions follow the statistical library the family was written against:
// generator codes are passed through from hosts, every routine takes
// (method, stream, n, r, parameters...) and answers a status; a rejected
// argument answers kBadArgs and reports its 1-based position in the routine's
// argument list through the library's argument-error hook.
#pragma once

#include <cstdint>

namespace kit::rng {

// Status codes.
inline constexpr int kOk = 0;
inline constexpr int kBadArgs = -3;
inline constexpr int kMemory = -4;
inline constexpr int kNullPointer = -5;
inline constexpr int kInvalidBrng = -1000;
inline constexpr int kBadStream = -1006;
inline constexpr int kNondeterministicUnsupported = -1130;
inline constexpr int kNondeterministicRetries = -1131;

// Basic-generator codes (a set number may be added to the Wichmann-Hill and
// MT2203 codes).
inline constexpr int32_t kMcg31 = 0x100000;
inline constexpr int32_t kR250 = 0x200000;
inline constexpr int32_t kMrg32k3a = 0x300000;
inline constexpr int32_t kMcg59 = 0x400000;
inline constexpr int32_t kWichmannHill = 0x500000;
inline constexpr int32_t kSobol = 0x600000;
inline constexpr int32_t kNiederreiter = 0x700000;
inline constexpr int32_t kMt19937 = 0x800000;
inline constexpr int32_t kMt2203 = 0x900000;
inline constexpr int32_t kSfmt19937 = 0xD00000;
inline constexpr int32_t kNondeterministic = 0xE00000;
inline constexpr int32_t kArs5 = 0xF00000;
inline constexpr int32_t kPhilox4x32x10 = 0x1000000;
inline constexpr int kWichmannHillSets = 273;
inline constexpr int kMt2203Sets = 128;  // of the published 6024

// Method codes; kAccurate may be ORed into the methods that accept it and
// keeps every result inside the distribution's support.
inline constexpr int kAccurate = 0x40000000;
inline constexpr int kGaussianBoxMuller = 0;
inline constexpr int kGaussianBoxMuller2 = 1;
inline constexpr int kGaussianIcdf = 2;
inline constexpr int kLognormalBoxMuller2 = 0;
inline constexpr int kLognormalIcdf = 1;
inline constexpr int kPoissonPtpe = 0;
inline constexpr int kPoissonNorm = 1;

// What a generator reports about itself; the routine pointers are the
// generator's entry points, kept for hosts that compare them.
struct BrngProperties {
    int32_t stream_state_size;
    int32_t nseeds;
    int32_t includes_zero;
    int32_t word_size;
    int32_t nbits;
    void* init_stream;
    void* sgen;
    void* dgen;
    void* igen;
};

class Stream;

int NewStream(Stream** stream, int32_t brng, uint32_t seed);
// Several seeds, as the generator defines their roles (MRG32k3a takes six).
int NewStreamEx(Stream** stream, int32_t brng, int32_t nseeds, const uint32_t* seeds);
int DeleteStream(Stream** stream);
int GetBrngProperties(int32_t brng, BrngProperties* properties);

// Continuous distributions (double results).
int Uniform(int method, Stream* stream, int32_t n, double* r, double a, double b);
int Gaussian(int method, Stream* stream, int32_t n, double* r, double a, double sigma);
int Exponential(int method, Stream* stream, int32_t n, double* r, double a, double beta);
int Laplace(int method, Stream* stream, int32_t n, double* r, double a, double beta);
int Weibull(int method, Stream* stream, int32_t n, double* r, double alpha, double a, double beta);
int Cauchy(int method, Stream* stream, int32_t n, double* r, double a, double beta);
int Rayleigh(int method, Stream* stream, int32_t n, double* r, double a, double beta);
int Lognormal(int method, Stream* stream, int32_t n, double* r, double a, double sigma, double b, double beta);
int Gumbel(int method, Stream* stream, int32_t n, double* r, double a, double beta);
int Gamma(int method, Stream* stream, int32_t n, double* r, double alpha, double a, double beta);
int Beta(int method, Stream* stream, int32_t n, double* r, double p, double q, double a, double beta);

// Discrete distributions (32-bit integer results).
int UniformInt(int method, Stream* stream, int32_t n, int32_t* r, int32_t a, int32_t b);
int Bernoulli(int method, Stream* stream, int32_t n, int32_t* r, double p);
int Geometric(int method, Stream* stream, int32_t n, int32_t* r, double p);
int Binomial(int method, Stream* stream, int32_t n, int32_t* r, int32_t ntrial, double p);
int Hypergeometric(int method, Stream* stream, int32_t n, int32_t* r, int32_t lot, int32_t sample, int32_t marked);
int Poisson(int method, Stream* stream, int32_t n, int32_t* r, double lambda);
int PoissonV(int method, Stream* stream, int32_t n, int32_t* r, const double* lambda);
int NegBinomial(int method, Stream* stream, int32_t n, int32_t* r, double a, double p);

// Raw generator words of the generator's word size, and uniform bits.
int UniformBits(int method, Stream* stream, int32_t n, uint32_t* r);
int UniformBits32(int method, Stream* stream, int32_t n, uint32_t* r);
int UniformBits64(int method, Stream* stream, int32_t n, uint64_t* r);

}  // namespace kit::rng
