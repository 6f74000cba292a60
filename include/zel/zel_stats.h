/* libzel: random streams. A stream is a handle over one basic generator:
 * create it for a generator code and a seed, fill dense double vectors with
 * draws from 22 distributions, free it. A stream must not be used from two
 * threads at once; separate streams may. */
#ifndef ZEL_STATS_H
#define ZEL_STATS_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

/* ---- Random streams ---------------------------------------------------- */

/* Basic-generator codes, passed through to the statistical library. Add a set
 * number to the Wichmann-Hill code (0..272) or the MT2203 code (0..127 in this
 * build; further set numbers answer -1000 like unknown codes). Both families'
 * parameter sets are derived by this library, not the published ones. */
enum {
    ZEL_BRNG_MCG31 = 0x100000,
    ZEL_BRNG_R250 = 0x200000,
    ZEL_BRNG_MRG32K3A = 0x300000,
    ZEL_BRNG_MCG59 = 0x400000,
    ZEL_BRNG_WH = 0x500000,
    ZEL_BRNG_SOBOL = 0x600000,
    ZEL_BRNG_NIEDERR = 0x700000,
    ZEL_BRNG_MT19937 = 0x800000,
    ZEL_BRNG_MT2203 = 0x900000,
    ZEL_BRNG_SFMT19937 = 0xD00000,
    ZEL_BRNG_NONDETERM = 0xE00000,
    ZEL_BRNG_ARS5 = 0xF00000,
    ZEL_BRNG_PHILOX4X32X10 = 0x1000000
};

/* A random stream. The first word is always 0 (ZelGetType answers 0) and the
 * second holds the status of the last draw; the generator's properties are
 * copied once at creation. A summary task's first word is 0 too, so that word
 * tells no stream: the library keeps a note of the streams it made, and
 * anything else (a task, a copy, a freed stream) is no stream. */
typedef struct ZelBrngStream {
    int32_t type;
    int32_t status;
    void* stream;
    int32_t stream_state_size;
    int32_t nseeds;
    int32_t includes_zero;
    int32_t word_size; /* bytes per generator word */
    int32_t nbits;     /* bits per value */
    void* init_stream;
    void* sgen;
    void* dgen;
    void* igen;
} ZelBrngStream;

ZEL_LAYOUT_CHECK(offsetof(ZelBrngStream, status) == 4);
ZEL_LAYOUT_CHECK(offsetof(ZelBrngStream, stream) == 8);
ZEL_LAYOUT_CHECK(offsetof(ZelBrngStream, stream_state_size) == 16);
ZEL_LAYOUT_CHECK(offsetof(ZelBrngStream, word_size) == 28);
ZEL_LAYOUT_CHECK(offsetof(ZelBrngStream, nbits) == 32);
ZEL_LAYOUT_CHECK(offsetof(ZelBrngStream, init_stream) == 40);
ZEL_LAYOUT_CHECK(offsetof(ZelBrngStream, igen) == 64);
ZEL_LAYOUT_CHECK(sizeof(ZelBrngStream) == 72);

/* A new stream of generator `brng` (a code above, plus a set number for WH
 * and MT2203) started from `seed` (Sobol and Niederreiter: the seed is the
 * dimension). The caller owns it until ZelBrngFree. NULL on failure;
 * ZelLastError then holds the reason (-4 when the handle could not be
 * allocated, else the library's status: -1000 an unknown generator, -1130 no
 * RDRAND for ZEL_BRNG_NONDETERM), 0 on success. */
ZEL_API ZelBrngStream* ZelBrngNewStream(int32_t brng, uint32_t seed);
/* Releases the stream; null, or a record that is not a stream, is left alone. */
ZEL_API void ZelBrngFree(ZelBrngStream* stream);
/* The generator's bits per value and bytes per word, as copied at creation;
 * 0 for a null stream or a record that is not one. */
ZEL_API int32_t ZelBrngGetValueBits(const ZelBrngStream* stream);
ZEL_API int32_t ZelBrngGetValueBytes(const ZelBrngStream* stream);

/* Draws fill a dense double vector (its stored count of values). A null
 * stream or vector, or a record that is not a stream, answers -2, a vector that is not dense -7, a dense vector
 * of another element type -6, a count beyond the vector's storage (or a
 * negative length) -4; then
 * nothing is drawn. Otherwise the result is
 * the library's status, also kept in the stream; integer draws are widened
 * to doubles only on success. */
/* Parameters: a is the displacement (mean for Gaussian and Laplace), beta
 * the scale, alpha, p and q shapes. A bad parameter answers -3 and puts the
 * parameter's position in the kit routine's argument list in ZelLastError. */
/* Uniform on [a, b) (integers: a <= x < b). */
ZEL_API int32_t ZelBrngUniformD(ZelBrngStream* stream, ZelVector* v, double a, double b);
ZEL_API int32_t ZelBrngUniformI(ZelBrngStream* stream, ZelVector* v, int32_t a, int32_t b);
/* N(a, sigma^2); method 1 Box-Muller, 2 Box-Muller 2, any other the inverse
 * distribution function. */
ZEL_API int32_t ZelBrngGaussian(ZelBrngStream* stream, ZelVector* v, double a, double sigma, int32_t method);
ZEL_API int32_t ZelBrngExponential(ZelBrngStream* stream, ZelVector* v, double a, double beta);
ZEL_API int32_t ZelBrngLaplace(ZelBrngStream* stream, ZelVector* v, double a, double beta);
/* Displacement first, then the shape (Gamma takes them the other way round). */
ZEL_API int32_t ZelBrngWeibull(ZelBrngStream* stream, ZelVector* v, double a, double alpha, double beta);
ZEL_API int32_t ZelBrngCauchy(ZelBrngStream* stream, ZelVector* v, double a, double beta);
ZEL_API int32_t ZelBrngRayleigh(ZelBrngStream* stream, ZelVector* v, double a, double beta);
/* b + beta exp(N(a, sigma^2)); method 2 Box-Muller 2, any other the inverse
 * distribution function. */
ZEL_API int32_t ZelBrngLognormal(ZelBrngStream* stream, ZelVector* v, double a, double sigma, double b, double beta,
                                 int32_t method);
ZEL_API int32_t ZelBrngGumbel(ZelBrngStream* stream, ZelVector* v, double a, double beta);
/* Shape first, then the displacement. */
ZEL_API int32_t ZelBrngGamma(ZelBrngStream* stream, ZelVector* v, double alpha, double a, double beta);
ZEL_API int32_t ZelBrngBeta(ZelBrngStream* stream, ZelVector* v, double p, double q, double a, double beta);
/* Integer distributions: the values arrive as exact doubles. */
ZEL_API int32_t ZelBrngBernoulli(ZelBrngStream* stream, ZelVector* v, double p);
ZEL_API int32_t ZelBrngGeometric(ZelBrngStream* stream, ZelVector* v, double p);
ZEL_API int32_t ZelBrngBinomial(ZelBrngStream* stream, ZelVector* v, int32_t ntrial, double p);
ZEL_API int32_t ZelBrngHypergeometric(ZelBrngStream* stream, ZelVector* v, int32_t lot, int32_t sample, int32_t marked);
/* method 0 PTPE, any other the normal-approximation method */
ZEL_API int32_t ZelBrngPoisson(ZelBrngStream* stream, ZelVector* v, double lambda, int32_t method);
/* Each element of v is the mean of its own draw and is replaced by it. */
ZEL_API int32_t ZelBrngPoissonV(ZelBrngStream* stream, ZelVector* v);
ZEL_API int32_t ZelBrngNegbinomial(ZelBrngStream* stream, ZelVector* v, double a, double p);
/* Raw generator output as unsigned 32-bit pieces, one per element (an 8-byte
 * word fills two elements, low half first). */
ZEL_API int32_t ZelBrngUniformBits(ZelBrngStream* stream, ZelVector* v);
/* Uniform unsigned 32-bit and 64-bit integers (2^64 - 1 reads as 2^64). */
ZEL_API int32_t ZelBrngUniformBits32(ZelBrngStream* stream, ZelVector* v);
ZEL_API int32_t ZelBrngUniformBits64(ZelBrngStream* stream, ZelVector* v);

/* Message of the status kept in a stream or statistics-task handle (its
 * second 32-bit word), or of ZelLastError for a null handle. A non-null
 * buffer receives the text and its zero byte: give it at least
 * ZEL_VSL_MESSAGE_SIZE bytes. Returns the text length, also for a null
 * buffer. */
#define ZEL_VSL_MESSAGE_SIZE 512
ZEL_API int32_t ZelGetVslErrorString(const void* handle, char* buffer);
ZEL_API int32_t ZelGetBrngErrorString(const void* handle, char* buffer);

/* ---- end of random streams --------------------------------------------- */

ZEL_EXTERN_C_END

#endif
