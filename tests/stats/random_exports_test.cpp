// The random-stream exports: the handle and its status bookkeeping, the
// argument orders and method codes handed to the kit, widening in place,
// uniform bits and the messages.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame/frame.hpp"
#include "kit/random/rng_engine.hpp"
#include "kit/service.hpp"
#include "stats/random.hpp"
#include "zel/zel_frame.h"
#include "zel/zel_objects.h"
#include "zel/zel_stats.h"

namespace rng = kit::rng;

namespace {

// The flag set every draw here writes into by default; the int and sparse vectors in the refusal
// test each differ from it in one flag, type or storage.
constexpr ZelTypeFlags kDenseDouble = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;

// Owns one ZelVector for the scope of a test, allocated with n elements and freed on destruction.
struct Vec {
    ZelVector* v;
    explicit Vec(int32_t n, ZelTypeFlags flags = kDenseDouble) : v(ZelVectorAlloc(n, flags)) {}
    ~Vec() { ZelVectorFree(v); }
    // The cast assumes double storage, so the int vector in the refusal test is read through an
    // int32_t cast instead.
    double* data() const { return static_cast<double*>(v->data); }
    // Copies v->count elements, so the copy follows any count a test has set by hand.
    std::vector<double> values() const { return {data(), data() + v->count}; }
};

// Owns one ZelBrngStream; h is null when creation fails, and the destructor still frees it, which
// ZelBrngFree(nullptr) accepts.
struct Handle {
    ZelBrngStream* h;
    Handle(int32_t brng, uint32_t seed) : h(ZelBrngNewStream(brng, seed)) {}
    ~Handle() { ZelBrngFree(h); }
};

// Reads the status message of a handle, or of the last error when the handle is null. The checks
// make the returned length match the text and require a null buffer to return the same length, so
// a caller can ask for the length first.
std::string Message(const void* handle) {
    char text[ZEL_VSL_MESSAGE_SIZE];
    const int32_t n = ZelGetVslErrorString(handle, text);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(text));
    EXPECT_EQ(ZelGetVslErrorString(handle, nullptr), n);
    return text;
}

TEST(RandomStream, CreationRecordsTheOutcomeInTheLastError) {
    // A nonzero last error beforehand shows that a successful creation writes 0 rather than
    // leaving the old value in place.
    SetLastError(77);
    {
        Handle s(ZEL_BRNG_MCG31, 1);
        ASSERT_NE(s.h, nullptr);
        EXPECT_EQ(ZelGetLastError(), 0);
        // With no handle and a last error of 0 there is no message, so the length is 0.
        EXPECT_EQ(ZelGetVslErrorString(nullptr, nullptr), 0);
        EXPECT_EQ(ZelGetType(s.h), 0u);
        // MCG31 gives 31-bit values kept in 4 bytes; MCG59 below gives 59-bit values kept in 8
        // bytes.
        EXPECT_EQ(ZelBrngGetValueBits(s.h), 31);
        EXPECT_EQ(ZelBrngGetValueBytes(s.h), 4);
        EXPECT_EQ(s.h->status, 0);
    }
    {
        Handle s(ZEL_BRNG_MCG59, 1);
        EXPECT_EQ(ZelBrngGetValueBits(s.h), 59);
        EXPECT_EQ(ZelBrngGetValueBytes(s.h), 8);
    }
    // Creation refuses the index, returns null and leaves -1000 as the last error, which the
    // message then reads through a null handle.
    EXPECT_EQ(ZelBrngNewStream(ZEL_BRNG_MT2203 + 6000, 1), nullptr);  // beyond the sets we have
    EXPECT_EQ(ZelGetLastError(), -1000);
    EXPECT_EQ(Message(nullptr), "Error: invalid BRNG index (code -1000).");

    kit::FailNextAllocations(2);  // the allocation and its retry
    // With both the allocation and its retry failing, creation returns null and leaves the memory
    // code -4.
    EXPECT_EQ(ZelBrngNewStream(ZEL_BRNG_MT19937, 1), nullptr);
    EXPECT_EQ(ZelGetLastError(), -4);
    EXPECT_EQ(Message(nullptr), "Error: memory failure. Memory allocation problem maybe (code -4).");

    // Null handles are tolerated: freeing does nothing and both size queries return 0.
    ZelBrngFree(nullptr);
    EXPECT_EQ(ZelBrngGetValueBits(nullptr), 0);
    EXPECT_EQ(ZelBrngGetValueBytes(nullptr), 0);
}

TEST(RandomStream, MessagesReadAnyHandlesSecondWord) {
    // Any handle is read by its second 32-bit word, so a bare array carrying -4020 there is
    // enough; a code without a known text gets the generic wording.
    const int32_t task[4] = {0x1234, -4020, 0, 0};  // a statistics task keeps its status there too
    EXPECT_EQ(Message(task), "Error: undefined error number=-4020.");
    // 36 is the length of the message above, so both message exports agree on the text.
    EXPECT_EQ(ZelGetBrngErrorString(task, nullptr), 36);
}

TEST(RandomStream, DrawsRefuseMissingOrWrongObjects) {
    Handle s(ZEL_BRNG_MT19937, 1);
    Vec ints(4, ZEL_VECTOR | ZEL_DENSE | ZEL_INT);
    Vec sparse(4, ZEL_VECTOR | ZEL_SPARSE | ZEL_DOUBLE);
    ZelMatrix* m = ZelMatrixAlloc(2, 2, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
    Vec good(4);
    Vec damaged(4);  // a count beyond its storage
    // Count and size claim 2^20 elements while the storage holds 4.
    damaged.v->count = damaged.v->size = 1 << 20;
    struct Case {
        ZelBrngStream* h;
        ZelVector* v;
        int32_t status;
    };
    const Case cases[] = {
        {nullptr, good.v, ZEL_E_MISSING},
        {s.h, nullptr, ZEL_E_MISSING},
        {s.h, ints.v, ZEL_E_TYPE},
        {s.h, sparse.v, ZEL_E_NOT_VECTOR},
        {s.h, reinterpret_cast<ZelVector*>(m), ZEL_E_NOT_VECTOR},
        {s.h, damaged.v, ZEL_E_SIZE},
    };
    // All four exports, including PoissonV and UniformBits64, which take no distribution
    // parameters, refuse the same object with the same status, so the object is checked before
    // anything else.
    for (const Case& c : cases) {
        EXPECT_EQ(ZelBrngUniformD(c.h, c.v, 0, 1), c.status);
        EXPECT_EQ(ZelBrngPoisson(c.h, c.v, 3.0, 0), c.status);
        EXPECT_EQ(ZelBrngUniformBits64(c.h, c.v), c.status);
        EXPECT_EQ(ZelBrngPoissonV(c.h, c.v), c.status);
    }
    // The int vector still holds zeros, so a refusal writes nothing.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<int32_t*>(ints.v->data)[i], 0);
    // Object refusals leave the stream's status at 0, unlike the parameter refusals of the next
    // test, which set it to -3.
    EXPECT_EQ(s.h->status, 0);
    ZelMatrixFree(m);
}

TEST(RandomStream, RejectedParametersReportTheirPosition) {
    Handle s(ZEL_BRNG_MT19937, 1);
    Vec v(8);
    // A fill of 0.25 makes any write by a rejected call visible.
    for (int i = 0; i < 8; ++i) v.data()[i] = 0.25;
    struct Case {
        std::function<int32_t()> draw;
        int32_t position;  // in the kit routine's argument list
    };
    // Positions count the kit call's arguments from 1: method, stream, count and buffer take 1 to
    // 4, so a distribution's first parameter is 5. For example, UniformD(2.0, 2.0) is refused at
    // 6, its upper bound, and Lognormal's negative fourth parameter at 8.
    const Case cases[] = {
        {[&] { return ZelBrngUniformD(s.h, v.v, 2.0, 2.0); }, 6},
        {[&] { return ZelBrngUniformD(s.h, v.v, 0.0, HUGE_VAL); }, 6},
        {[&] { return ZelBrngGaussian(s.h, v.v, 0.0, -1.0, 0); }, 6},
        {[&] { return ZelBrngWeibull(s.h, v.v, 0.0, -2.0, 1.0); }, 5},  // alpha reaches the kit first
        {[&] { return ZelBrngGamma(s.h, v.v, 1.0, 0.0, 0.0); }, 7},
        {[&] { return ZelBrngLognormal(s.h, v.v, 0.0, 1.0, 0.0, -1.0, 2); }, 8},
        {[&] { return ZelBrngBeta(s.h, v.v, 1.0, 0.0, 0.0, 1.0); }, 6},
        {[&] { return ZelBrngUniformI(s.h, v.v, 5, 5); }, 6},
        {[&] { return ZelBrngBinomial(s.h, v.v, 10, 1.5); }, 6},
        {[&] { return ZelBrngHypergeometric(s.h, v.v, 10, 11, 2); }, 6},
        {[&] { return ZelBrngPoisson(s.h, v.v, -1.0, 1); }, 5},
        {[&] { return ZelBrngPoisson(s.h, v.v, 3e9, 0); }, 5},  // counts would not fit 32 bits
        {[&] { return ZelBrngNegbinomial(s.h, v.v, 1.0, 0.0); }, 6},
    };
    for (const Case& c : cases) {
        // Clearing the last error first means the position read afterwards belongs to this call
        // alone.
        SetLastError(0);
        EXPECT_EQ(c.draw(), -3);
        EXPECT_EQ(ZelGetLastError(), c.position);
        // The call returns -3 and the stream keeps -3 as its status, while the last error holds
        // the position.
        EXPECT_EQ(s.h->status, -3);
        // Nothing drawn, nothing widened: the storage is as it was.
        for (int i = 0; i < 8; ++i) ASSERT_EQ(v.data()[i], 0.25);
    }
    // The message follows the stream's status, not the last error, which still holds a position.
    EXPECT_EQ(Message(s.h), "Error: bad arguments (code -3).");
    // The next good draw replaces the status.
    EXPECT_EQ(ZelBrngUniformD(s.h, v.v, 0.0, 1.0), 0);
    // A good draw resets the status to 0, and status 0 has an empty message.
    EXPECT_EQ(Message(s.h), "");
}

// Each export against the kit routine it must call, on twin streams: same
// method code and parameter order give the same values.
TEST(RandomStream, ExportsPassMethodsAndParameterOrder) {
    using Export = std::function<int32_t(ZelBrngStream*, ZelVector*)>;
    using Kit = std::function<int(rng::Stream*, int32_t, double*)>;
    using KitInt = std::function<int(rng::Stream*, int32_t, int32_t*)>;
    // The integer kit routines fill an int32_t buffer; widening it to double lets them be compared
    // with the exports, which write doubles into the vector.
    auto ints = [](KitInt k) -> Kit {
        return [k](rng::Stream* s, int32_t n, double* r) {
            std::vector<int32_t> w(n);
            const int st = k(s, n, w.data());
            for (int32_t i = 0; i < n; ++i) r[i] = w[i];
            return st;
        };
    };
    const int acc = rng::kAccurate;
    struct Case {
        const char* name;
        Export draw;
        Kit kit;
    };
    // The table fixes the method mapping: Gaussian codes 0, 3 and -1 reach kit method 2, code 1
    // reaches 0 and code 2 reaches 1. Lognormal code 2 reaches 0 while 0 and 1 reach 1, and
    // Poisson 0 reaches 0 while 7 and -1 reach 1. Weibull's first two parameters change places on
    // the way to the kit.
    const std::vector<Case> cases = {
        {"uniform", [](auto h, auto v) { return ZelBrngUniformD(h, v, -1.0, 3.0); },
         [=](auto s, auto n, auto r) { return rng::Uniform(acc, s, n, r, -1.0, 3.0); }},
        {"gaussian 0", [](auto h, auto v) { return ZelBrngGaussian(h, v, 1.0, 2.0, 0); },
         [](auto s, auto n, auto r) { return rng::Gaussian(2, s, n, r, 1.0, 2.0); }},
        {"gaussian 3", [](auto h, auto v) { return ZelBrngGaussian(h, v, 1.0, 2.0, 3); },
         [](auto s, auto n, auto r) { return rng::Gaussian(2, s, n, r, 1.0, 2.0); }},
        {"gaussian -1", [](auto h, auto v) { return ZelBrngGaussian(h, v, 1.0, 2.0, -1); },
         [](auto s, auto n, auto r) { return rng::Gaussian(2, s, n, r, 1.0, 2.0); }},
        {"gaussian 1", [](auto h, auto v) { return ZelBrngGaussian(h, v, 1.0, 2.0, 1); },
         [](auto s, auto n, auto r) { return rng::Gaussian(0, s, n, r, 1.0, 2.0); }},
        {"gaussian 2", [](auto h, auto v) { return ZelBrngGaussian(h, v, 1.0, 2.0, 2); },
         [](auto s, auto n, auto r) { return rng::Gaussian(1, s, n, r, 1.0, 2.0); }},
        {"exponential", [](auto h, auto v) { return ZelBrngExponential(h, v, 1.0, 2.0); },
         [=](auto s, auto n, auto r) { return rng::Exponential(acc, s, n, r, 1.0, 2.0); }},
        {"laplace", [](auto h, auto v) { return ZelBrngLaplace(h, v, 1.0, 2.0); },
         [](auto s, auto n, auto r) { return rng::Laplace(0, s, n, r, 1.0, 2.0); }},
        {"weibull", [](auto h, auto v) { return ZelBrngWeibull(h, v, 1.0, 2.0, 3.0); },
         [=](auto s, auto n, auto r) { return rng::Weibull(acc, s, n, r, 2.0, 1.0, 3.0); }},
        {"cauchy", [](auto h, auto v) { return ZelBrngCauchy(h, v, 1.0, 2.0); },
         [](auto s, auto n, auto r) { return rng::Cauchy(0, s, n, r, 1.0, 2.0); }},
        {"rayleigh", [](auto h, auto v) { return ZelBrngRayleigh(h, v, 1.0, 2.0); },
         [=](auto s, auto n, auto r) { return rng::Rayleigh(acc, s, n, r, 1.0, 2.0); }},
        {"lognormal 2", [](auto h, auto v) { return ZelBrngLognormal(h, v, 0.1, 0.2, 0.3, 0.4, 2); },
         [](auto s, auto n, auto r) { return rng::Lognormal(0, s, n, r, 0.1, 0.2, 0.3, 0.4); }},
        {"lognormal 0", [](auto h, auto v) { return ZelBrngLognormal(h, v, 0.1, 0.2, 0.3, 0.4, 0); },
         [](auto s, auto n, auto r) { return rng::Lognormal(1, s, n, r, 0.1, 0.2, 0.3, 0.4); }},
        {"lognormal 1", [](auto h, auto v) { return ZelBrngLognormal(h, v, 0.1, 0.2, 0.3, 0.4, 1); },
         [](auto s, auto n, auto r) { return rng::Lognormal(1, s, n, r, 0.1, 0.2, 0.3, 0.4); }},
        {"gumbel", [](auto h, auto v) { return ZelBrngGumbel(h, v, 1.0, 2.0); },
         [](auto s, auto n, auto r) { return rng::Gumbel(0, s, n, r, 1.0, 2.0); }},
        {"gamma", [](auto h, auto v) { return ZelBrngGamma(h, v, 1.0, 2.0, 3.0); },
         [=](auto s, auto n, auto r) { return rng::Gamma(acc, s, n, r, 1.0, 2.0, 3.0); }},
        {"beta", [](auto h, auto v) { return ZelBrngBeta(h, v, 2.0, 3.0, 1.0, 4.0); },
         [=](auto s, auto n, auto r) { return rng::Beta(acc, s, n, r, 2.0, 3.0, 1.0, 4.0); }},
        {"uniform int", [](auto h, auto v) { return ZelBrngUniformI(h, v, -5, 9); },
         ints([](auto s, auto n, auto r) { return rng::UniformInt(0, s, n, r, -5, 9); })},
        {"bernoulli", [](auto h, auto v) { return ZelBrngBernoulli(h, v, 0.3); },
         ints([](auto s, auto n, auto r) { return rng::Bernoulli(0, s, n, r, 0.3); })},
        {"geometric", [](auto h, auto v) { return ZelBrngGeometric(h, v, 0.3); },
         ints([](auto s, auto n, auto r) { return rng::Geometric(0, s, n, r, 0.3); })},
        {"binomial", [](auto h, auto v) { return ZelBrngBinomial(h, v, 12, 0.3); },
         ints([](auto s, auto n, auto r) { return rng::Binomial(0, s, n, r, 12, 0.3); })},
        {"hypergeometric", [](auto h, auto v) { return ZelBrngHypergeometric(h, v, 30, 10, 12); },
         ints([](auto s, auto n, auto r) { return rng::Hypergeometric(0, s, n, r, 30, 10, 12); })},
        {"poisson 0", [](auto h, auto v) { return ZelBrngPoisson(h, v, 25.0, 0); },
         ints([](auto s, auto n, auto r) { return rng::Poisson(0, s, n, r, 25.0); })},
        {"poisson 7", [](auto h, auto v) { return ZelBrngPoisson(h, v, 25.0, 7); },
         ints([](auto s, auto n, auto r) { return rng::Poisson(1, s, n, r, 25.0); })},
        {"poisson -1", [](auto h, auto v) { return ZelBrngPoisson(h, v, 25.0, -1); },
         ints([](auto s, auto n, auto r) { return rng::Poisson(1, s, n, r, 25.0); })},
        {"negbinomial", [](auto h, auto v) { return ZelBrngNegbinomial(h, v, 2.5, 0.4); },
         ints([](auto s, auto n, auto r) { return rng::NegBinomial(0, s, n, r, 2.5, 0.4); })},
    };
    constexpr int32_t kN = 37;  // odd, to reach the pair methods' last value
    for (const Case& c : cases) {
        // Each case gets a fresh export stream and a fresh kit twin with the same generator and
        // seed 11, so both start from one state.
        Handle h(ZEL_BRNG_PHILOX4X32X10, 11);
        rng::Stream* twin = nullptr;
        ASSERT_EQ(rng::NewStream(&twin, rng::kPhilox4x32x10, 11), 0);
        Vec v(kN);
        std::vector<double> expected(kN);
        EXPECT_EQ(c.draw(h.h, v.v), 0) << c.name;
        EXPECT_EQ(c.kit(twin, kN, expected.data()), 0) << c.name;
        // Doubles are compared exactly, so a different method or parameter order shows up as a
        // different value.
        EXPECT_EQ(v.values(), expected) << c.name;
        rng::DeleteStream(&twin);
    }
}

TEST(RandomStream, WideningInPlace) {
    const int32_t signed_ints[] = {-7, 0, 2147483647, -2147483647 - 1, 5};
    std::vector<double> storage(5);
    // The five ints fill only the first 20 of the 40 bytes, packed at the front of the double
    // storage.
    std::memcpy(storage.data(), signed_ints, sizeof signed_ints);
    // Input and output are the same memory, so the result is right only if each int is read before
    // a double written earlier covers its bytes; the double for element 0, for instance, spans the
    // bytes of ints 0 and 1.
    ZelInt32ToDoubleInPlace(storage.data(), storage.data(), 5);
    EXPECT_EQ(storage, (std::vector<double>{-7, 0, 2147483647.0, -2147483648.0, 5}));

    const uint32_t unsigned_ints[] = {4294967295u, 1u, 2147483648u};
    std::memcpy(storage.data(), unsigned_ints, sizeof unsigned_ints);
    ZelUInt32ToDoubleInPlace(storage.data(), storage.data(), 3);
    // The all-ones word reads as 4294967295, not -1, so the words are taken as unsigned.
    EXPECT_EQ(storage[0], 4294967295.0);
    EXPECT_EQ(storage[1], 1.0);
    EXPECT_EQ(storage[2], 2147483648.0);

    const uint64_t wide[] = {~uint64_t{0}, uint64_t{1} << 63, 12345};
    std::memcpy(storage.data(), wide, sizeof wide);
    ZelUInt64ToDoubleInPlace(storage.data(), storage.data(), 3);
    // 2^64 - 1 has no exact double and rounds to 2^64, the value given here.
    EXPECT_EQ(storage[0], 18446744073709551616.0);
    EXPECT_EQ(storage[1], 9223372036854775808.0);
    EXPECT_EQ(storage[2], 12345.0);
}

TEST(RandomStream, UniformBitsFollowTheWordSize) {
    constexpr int32_t kN = 10;
    for (int32_t brng : {ZEL_BRNG_MT19937, ZEL_BRNG_MCG59, ZEL_BRNG_MCG31}) {
        Handle h(brng, 3);
        rng::Stream* twin = nullptr;
        ASSERT_EQ(rng::NewStream(&twin, brng, 3), 0);
        Vec v(kN);
        ASSERT_EQ(ZelBrngUniformBits(h.h, v.v), 0);
        // count words of the generator's size, then the first count 32-bit
        // pieces in storage order: with 8-byte words, low and high halves.
        std::vector<uint32_t> words(2 * kN);
        // With 8-byte words, kN words fill all 2 * kN pieces, and the export keeps the first kN of
        // them: the low and high halves of the first five words.
        twin->Words(words.data(), kN);
        for (int i = 0; i < kN; ++i) EXPECT_EQ(v.data()[i], static_cast<double>(words[i])) << brng << " " << i;
        rng::DeleteStream(&twin);
    }
    Handle h(ZEL_BRNG_MT19937, 3);
    rng::Stream* twin = nullptr;
    ASSERT_EQ(rng::NewStream(&twin, rng::kMt19937, 3), 0);
    Vec v32(kN), v64(kN);
    // Bits32 takes 10 words from the stream, then Bits64 takes the next 20 in pairs.
    ASSERT_EQ(ZelBrngUniformBits32(h.h, v32.v), 0);
    ASSERT_EQ(ZelBrngUniformBits64(h.h, v64.v), 0);
    uint32_t w[3 * kN];
    twin->Words(w, 3 * kN);
    for (int i = 0; i < kN; ++i) {
        EXPECT_EQ(v32.data()[i], static_cast<double>(w[i]));
        // Low piece first, for example v64[0] = w[10] | w[11] << 32.
        const uint64_t x = w[kN + 2 * i] | (uint64_t{w[kN + 2 * i + 1]} << 32);
        EXPECT_EQ(v64.data()[i], static_cast<double>(x));
    }
    rng::DeleteStream(&twin);
}

TEST(RandomStream, EmptyVectorCallsTheKitForNothing) {
    Handle h(ZEL_BRNG_MT19937, 3);
    Vec v(2);
    v.data()[0] = 9.0;
    // A count of 0 asks for no values; the 9.0 in the storage must survive both calls.
    v.v->count = 0;
    EXPECT_EQ(ZelBrngPoisson(h.h, v.v, 2.0, 0), 0);
    EXPECT_EQ(ZelBrngUniformD(h.h, v.v, 0.0, 1.0), 0);
    EXPECT_EQ(v.data()[0], 9.0);
    // Puts back the count the vector was allocated with before it is freed.
    v.v->count = 2;
}

TEST(RandomStream, PoissonVTakesEachMeanFromItsOwnElement) {
    Handle h(ZEL_BRNG_SFMT19937, 5);
    constexpr int32_t kN = 20000;
    Vec v(kN);
    // Each element is the mean for its own draw and is overwritten by the count drawn.
    for (int i = 0; i < kN; ++i) v.data()[i] = i % 2 ? 200.0 : 0.5;
    ASSERT_EQ(ZelBrngPoissonV(h.h, v.v), 0);
    double even = 0, odd = 0;
    for (int i = 0; i < kN; ++i) {
        // Every result must be a whole number.
        ASSERT_EQ(v.data()[i], std::floor(v.data()[i]));
        (i % 2 ? odd : even) += v.data()[i];
    }
    // The mean of 10000 draws at 0.5 has sd sqrt(0.5/10000) ≈ 0.007, so 0.05 is about 7 sd. At
    // mean 200 the sd is sqrt(200/10000) ≈ 0.14, and 1.0 is again about 7 sd.
    EXPECT_NEAR(even / (kN / 2), 0.5, 0.05);
    EXPECT_NEAR(odd / (kN / 2), 200.0, 1.0);
    // A mean that is not positive rejects the whole call.
    v.data()[7] = 0.0;
    EXPECT_EQ(ZelBrngPoissonV(h.h, v.v), -3);
}

}  // namespace

namespace {

// The AVX2 and the baseline copies of the array kernels give the same bits,
// so a seed gives the same doubles on every processor.
TEST(RandomStream, SameBitsOnEveryProcessor) {
    // Turning AVX2 on reports false when the processor lacks it, and the test is skipped.
    if (!rng::UseAvx2KernelsForTest(true)) GTEST_SKIP() << "no AVX2 here";
    using Export = std::function<int32_t(ZelBrngStream*, ZelVector*)>;
    const Export draws[] = {
        [](auto h, auto v) { return ZelBrngGaussian(h, v, 1.5, 3.0, 0); },
        [](auto h, auto v) { return ZelBrngGaussian(h, v, 1.5, 3.0, 1); },
        [](auto h, auto v) { return ZelBrngGaussian(h, v, 1.5, 3.0, 2); },
        [](auto h, auto v) { return ZelBrngLognormal(h, v, 0.3, 0.7, 1.0, 2.0, 0); },
        [](auto h, auto v) { return ZelBrngLognormal(h, v, 0.3, 0.7, 1.0, 2.0, 2); },
    };
    constexpr int32_t kN = 20001;  // odd, and enough to reach far into the tails
    for (size_t d = 0; d < std::size(draws); ++d) {
        std::vector<double> out[2];
        // Each path gets a fresh stream with seed 17; out is indexed by the bool, so out[1] holds
        // the AVX2 values and out[0] the baseline.
        for (bool avx2 : {true, false}) {
            rng::UseAvx2KernelsForTest(avx2);
            Handle h(ZEL_BRNG_MT19937, 17);
            Vec v(kN);
            ASSERT_EQ(draws[d](h.h, v.v), 0);
            out[avx2] = v.values();
        }
        // Comparing bytes is stricter than ==: it also tells -0.0 from 0.0 and compares NaN bit
        // patterns.
        ASSERT_EQ(std::memcmp(out[0].data(), out[1].data(), kN * sizeof(double)), 0) << "draw " << d;
    }
    // The loop ends on the baseline kernels, so AVX2 is turned back on for the tests that follow.
    rng::UseAvx2KernelsForTest(true);
}

}  // namespace
