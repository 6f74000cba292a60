// Random streams: the handle over one stream of the kit's statistical
// library, the draw exports with their fixed method codes and argument
// orders, the widening of integer draws in the vector's own storage, and the
// message of a handle's status.
//
// Handle (ZelBrngStream, zel_stats.h): type word 0, status of the last draw,
// the kit's stream, then the generator's properties copied at creation.
#include "stats/random.hpp"

#include <cstring>

#include "frame/frame.hpp"
#include "kit/random/rng.hpp"
#include "objects/kind.hpp"
#include "objects/own_records.hpp"
#include "objects/soundness.hpp"
#include "stats/vsl_messages.hpp"
#include "zel/zel_stats.h"

namespace {

namespace rng = kit::rng;

rng::Stream* KitStream(const ZelBrngStream* h) { return static_cast<rng::Stream*>(h->stream); }

// A stream's type word is 0, as a summary task's and a new LU solver's are:
// a stream is known by the registry of the records the library made.
bool IsStream(const ZelBrngStream* h) { return zel::Owns(h, zel::OwnRecord::BrngStream) && h->type == 0; }

// The draw exports' own checks: a stream and a dense double vector.
int32_t CheckTarget(const ZelBrngStream* h, const ZelVector* v) {
    if (!IsStream(h) || h->stream == nullptr || v == nullptr) return ZEL_E_MISSING;
    const zel::ObjectKind kind = zel::KindOf(v);
    if (!kind.vector || !kind.dense()) return ZEL_E_NOT_VECTOR;
    if (kind.elem != zel::ElemType::Double) return ZEL_E_TYPE;
    // The draws write count doubles, which may be fewer than the length: a
    // count beyond the allocation, or sizes that disagree with it, is a
    // damaged header, not a request.
    if (!zel::CountsSound(v)) return ZEL_E_SIZE;
    return ZEL_OK;
}

// Double distributions: call(stream, count, data) draws straight into the vector.
template <class Call>
int32_t DrawDoubles(ZelBrngStream* h, ZelVector* v, Call call) {
    if (int32_t st = CheckTarget(h, v)) return st;
    h->status = call(KitStream(h), v->count, static_cast<double*>(v->data));
    return h->status;
}

// Integer distributions: the kit writes count integers at the front of the
// storage; on success they are widened in place by `widen`.
template <class Int, class Call>
int32_t DrawIntegers(ZelBrngStream* h, ZelVector* v, Call call,
                     void (*widen)(const void*, void*, int64_t) = ZelInt32ToDoubleInPlace) {
    if (int32_t st = CheckTarget(h, v)) return st;
    h->status = call(KitStream(h), v->count, static_cast<Int*>(v->data));
    if (h->status == 0) widen(v->data, v->data, v->count);
    return h->status;
}

template <class Int>
void WidenInPlace(const void* src, void* dst, int64_t count) {
    const auto* in = static_cast<const char*>(src);
    auto* out = static_cast<char*>(dst);
    for (int64_t i = count - 1; i >= 0; --i) {
        Int value;
        std::memcpy(&value, in + i * static_cast<int64_t>(sizeof(Int)), sizeof value);
        double d;
        if constexpr (sizeof(Int) == 8) {
            // Through the signed conversion, then 2^64 back for the top bit.
            d = static_cast<double>(static_cast<int64_t>(value));
            if (static_cast<int64_t>(value) < 0) d += 18446744073709551616.0;
        } else {
            d = static_cast<double>(value);
        }
        std::memcpy(out + i * 8, &d, sizeof d);
    }
}

}  // namespace

void ZelInt32ToDoubleInPlace(const void* src, void* dst, int64_t count) { WidenInPlace<int32_t>(src, dst, count); }
void ZelUInt32ToDoubleInPlace(const void* src, void* dst, int64_t count) { WidenInPlace<uint32_t>(src, dst, count); }
void ZelUInt64ToDoubleInPlace(const void* src, void* dst, int64_t count) { WidenInPlace<uint64_t>(src, dst, count); }

extern "C" {

ZEL_API ZelBrngStream* ZelBrngNewStream(int32_t brng, uint32_t seed) {
    auto* h = static_cast<ZelBrngStream*>(ZelAlloc(1, sizeof(ZelBrngStream)));
    if (h == nullptr) {
        SetLastError(ZEL_E_SIZE);
        return nullptr;
    }
    rng::Stream* stream = nullptr;
    const int status = rng::NewStream(&stream, brng, seed);
    SetLastError(status);
    if (status != 0) {
        if (stream != nullptr) rng::DeleteStream(&stream);
        ZelFree(h);
        return nullptr;
    }
    if (!zel::Adopt(h, zel::OwnRecord::BrngStream)) {
        rng::DeleteStream(&stream);
        ZelFree(h);
        SetLastError(ZEL_E_SIZE);
        return nullptr;
    }
    h->stream = stream;
    rng::BrngProperties p{};
    if (rng::GetBrngProperties(brng, &p) == 0) {
        h->stream_state_size = p.stream_state_size;
        h->nseeds = p.nseeds;
        h->includes_zero = p.includes_zero;
        h->word_size = p.word_size;
        h->nbits = p.nbits;
        h->init_stream = p.init_stream;
        h->sgen = p.sgen;
        h->dgen = p.dgen;
        h->igen = p.igen;
    }
    return h;
}

ZEL_API void ZelBrngFree(ZelBrngStream* h) {
    if (!IsStream(h)) return;
    zel::Disown(h);
    if (h->stream != nullptr) {
        auto* stream = KitStream(h);
        rng::DeleteStream(&stream);
    }
    ZelFree(h);
}

// ZelBrngGetValueBits is ZelMatrixRows (objects.cpp): one function.
ZEL_API int32_t ZelBrngGetValueBytes(const ZelBrngStream* h) { return IsStream(h) ? h->word_size : 0; }

ZEL_API int32_t ZelBrngUniformD(ZelBrngStream* h, ZelVector* v, double a, double b) {
    return DrawDoubles(
        h, v, [&](rng::Stream* s, int32_t n, double* r) { return rng::Uniform(rng::kAccurate, s, n, r, a, b); });
}

ZEL_API int32_t ZelBrngUniformI(ZelBrngStream* h, ZelVector* v, int32_t a, int32_t b) {
    return DrawIntegers<int32_t>(
        h, v, [&](rng::Stream* s, int32_t n, int32_t* r) { return rng::UniformInt(0, s, n, r, a, b); });
}

ZEL_API int32_t ZelBrngGaussian(ZelBrngStream* h, ZelVector* v, double a, double sigma, int32_t method) {
    const int kit_method = method == 1   ? rng::kGaussianBoxMuller
                           : method == 2 ? rng::kGaussianBoxMuller2
                                         : rng::kGaussianIcdf;
    return DrawDoubles(
        h, v, [&](rng::Stream* s, int32_t n, double* r) { return rng::Gaussian(kit_method, s, n, r, a, sigma); });
}

ZEL_API int32_t ZelBrngExponential(ZelBrngStream* h, ZelVector* v, double a, double beta) {
    return DrawDoubles(
        h, v, [&](rng::Stream* s, int32_t n, double* r) { return rng::Exponential(rng::kAccurate, s, n, r, a, beta); });
}

ZEL_API int32_t ZelBrngLaplace(ZelBrngStream* h, ZelVector* v, double a, double beta) {
    return DrawDoubles(h, v, [&](rng::Stream* s, int32_t n, double* r) { return rng::Laplace(0, s, n, r, a, beta); });
}

// Shape and displacement reach the kit in swapped order.
ZEL_API int32_t ZelBrngWeibull(ZelBrngStream* h, ZelVector* v, double a, double alpha, double beta) {
    return DrawDoubles(h, v, [&](rng::Stream* s, int32_t n, double* r) {
        return rng::Weibull(rng::kAccurate, s, n, r, alpha, a, beta);
    });
}

ZEL_API int32_t ZelBrngCauchy(ZelBrngStream* h, ZelVector* v, double a, double beta) {
    return DrawDoubles(h, v, [&](rng::Stream* s, int32_t n, double* r) { return rng::Cauchy(0, s, n, r, a, beta); });
}

ZEL_API int32_t ZelBrngRayleigh(ZelBrngStream* h, ZelVector* v, double a, double beta) {
    return DrawDoubles(
        h, v, [&](rng::Stream* s, int32_t n, double* r) { return rng::Rayleigh(rng::kAccurate, s, n, r, a, beta); });
}

ZEL_API int32_t ZelBrngLognormal(ZelBrngStream* h, ZelVector* v, double a, double sigma, double b, double beta,
                                 int32_t method) {
    const int kit_method = method == 2 ? rng::kLognormalBoxMuller2 : rng::kLognormalIcdf;
    return DrawDoubles(h, v, [&](rng::Stream* s, int32_t n, double* r) {
        return rng::Lognormal(kit_method, s, n, r, a, sigma, b, beta);
    });
}

ZEL_API int32_t ZelBrngGumbel(ZelBrngStream* h, ZelVector* v, double a, double beta) {
    return DrawDoubles(h, v, [&](rng::Stream* s, int32_t n, double* r) { return rng::Gumbel(0, s, n, r, a, beta); });
}

ZEL_API int32_t ZelBrngGamma(ZelBrngStream* h, ZelVector* v, double alpha, double a, double beta) {
    return DrawDoubles(h, v, [&](rng::Stream* s, int32_t n, double* r) {
        return rng::Gamma(rng::kAccurate, s, n, r, alpha, a, beta);
    });
}

ZEL_API int32_t ZelBrngBeta(ZelBrngStream* h, ZelVector* v, double p, double q, double a, double beta) {
    return DrawDoubles(
        h, v, [&](rng::Stream* s, int32_t n, double* r) { return rng::Beta(rng::kAccurate, s, n, r, p, q, a, beta); });
}

ZEL_API int32_t ZelBrngBernoulli(ZelBrngStream* h, ZelVector* v, double p) {
    return DrawIntegers<int32_t>(h, v,
                                 [&](rng::Stream* s, int32_t n, int32_t* r) { return rng::Bernoulli(0, s, n, r, p); });
}

ZEL_API int32_t ZelBrngGeometric(ZelBrngStream* h, ZelVector* v, double p) {
    return DrawIntegers<int32_t>(h, v,
                                 [&](rng::Stream* s, int32_t n, int32_t* r) { return rng::Geometric(0, s, n, r, p); });
}

ZEL_API int32_t ZelBrngBinomial(ZelBrngStream* h, ZelVector* v, int32_t ntrial, double p) {
    return DrawIntegers<int32_t>(
        h, v, [&](rng::Stream* s, int32_t n, int32_t* r) { return rng::Binomial(0, s, n, r, ntrial, p); });
}

ZEL_API int32_t ZelBrngHypergeometric(ZelBrngStream* h, ZelVector* v, int32_t lot, int32_t sample, int32_t marked) {
    return DrawIntegers<int32_t>(h, v, [&](rng::Stream* s, int32_t n, int32_t* r) {
        return rng::Hypergeometric(0, s, n, r, lot, sample, marked);
    });
}

ZEL_API int32_t ZelBrngPoisson(ZelBrngStream* h, ZelVector* v, double lambda, int32_t method) {
    const int kit_method = method != 0 ? rng::kPoissonNorm : rng::kPoissonPtpe;
    return DrawIntegers<int32_t>(
        h, v, [&](rng::Stream* s, int32_t n, int32_t* r) { return rng::Poisson(kit_method, s, n, r, lambda); });
}

// The vector's storage holds the means and receives the counts.
ZEL_API int32_t ZelBrngPoissonV(ZelBrngStream* h, ZelVector* v) {
    return DrawIntegers<int32_t>(h, v, [&](rng::Stream* s, int32_t n, int32_t* r) {
        return rng::PoissonV(0, s, n, r, static_cast<const double*>(v->data));
    });
}

ZEL_API int32_t ZelBrngNegbinomial(ZelBrngStream* h, ZelVector* v, double a, double p) {
    return DrawIntegers<int32_t>(
        h, v, [&](rng::Stream* s, int32_t n, int32_t* r) { return rng::NegBinomial(0, s, n, r, a, p); });
}

// Generator words of the generator's size, never more than the vector's
// count * 8 bytes; the first count 32-bit pieces are widened in storage order.
ZEL_API int32_t ZelBrngUniformBits(ZelBrngStream* h, ZelVector* v) {
    return DrawIntegers<uint32_t>(
        h, v,
        [&](rng::Stream* s, int32_t n, uint32_t* r) {
            const int64_t word = h->word_size;
            const int64_t words = word <= 8 ? n : static_cast<int64_t>(n) * 8 / word;
            return rng::UniformBits(0, s, static_cast<int32_t>(words), r);
        },
        ZelUInt32ToDoubleInPlace);
}

ZEL_API int32_t ZelBrngUniformBits32(ZelBrngStream* h, ZelVector* v) {
    return DrawIntegers<uint32_t>(
        h, v, [&](rng::Stream* s, int32_t n, uint32_t* r) { return rng::UniformBits32(0, s, n, r); },
        ZelUInt32ToDoubleInPlace);
}

ZEL_API int32_t ZelBrngUniformBits64(ZelBrngStream* h, ZelVector* v) {
    return DrawIntegers<uint64_t>(
        h, v, [&](rng::Stream* s, int32_t n, uint64_t* r) { return rng::UniformBits64(0, s, n, r); },
        ZelUInt64ToDoubleInPlace);
}

ZEL_API int32_t ZelGetVslErrorString(const void* handle, char* buffer) {
    int32_t code;
    if (handle != nullptr) {
        std::memcpy(&code, static_cast<const char*>(handle) + 4, sizeof code);
    } else {
        code = ZelLastError.load(std::memory_order_relaxed);
    }
    char text[528];
    const int32_t length = ZelFormatVslStatus(code, text, 510);
    if (buffer != nullptr) std::memcpy(buffer, text, static_cast<size_t>(length) + 1);
    return length;
}

ZEL_API int32_t ZelGetBrngErrorString(const void* handle, char* buffer) __attribute__((alias("ZelGetVslErrorString")));

}  // extern "C"
