// ARS-5 against Random123's reference implementation of the family (built
// here with AES-NI for its own functions only).
#pragma GCC push_options
#pragma GCC target("aes,sse4.1")
#define R123_USE_AES_NI 1
#include <Random123/ars.h>
#pragma GCC pop_options

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "kit/random/rng_engine.hpp"

namespace rng = kit::rng;

namespace {

// Compiled for AES and SSE4.1 so that Random123's AES-NI code can be used inside it. It copies the
// four counter and key words into Random123's array types, applies five rounds and copies the four
// result words out. Callers must first confirm that the CPU has AES.
__attribute__((target("aes,sse4.1"))) void ReferenceBlock(const uint32_t ctr[4], const uint32_t key[4],
                                                          uint32_t out[4]) {
    r123::ARS4x32_R<5> ars;
    const r123::ARS4x32_R<5>::ctr_type c = {{ctr[0], ctr[1], ctr[2], ctr[3]}};
    const r123::ARS4x32_R<5>::key_type k = {{key[0], key[1], key[2], key[3]}};
    const auto y = ars(c, k);
    for (int i = 0; i < 4; ++i) out[i] = y.v[i];
}

TEST(Generators, Ars5MatchesTheReferenceImplementation) {
    // The same check also covers the hardware path that ArsBlockForTest exercises further down.
    if (!__builtin_cpu_supports("aes")) GTEST_SKIP() << "no AES-NI for the reference";
    // The stream: key {seed, 0, 0, 0}, counter 0, 1, 2, ... as a 128-bit integer.
    for (uint32_t seed : {0u, 1u, 4294967295u}) {
        rng::Stream* s = nullptr;
        ASSERT_EQ(rng::NewStream(&s, rng::kArs5, seed), 0);
        uint32_t words[12];
        ASSERT_EQ(rng::UniformBits(0, s, 12, words), 0);
        rng::DeleteStream(&s);
        const uint32_t key[4] = {seed, 0, 0, 0};
        // Each block of four stream words comes from counter value block. For example, words[6]
        // should be word 2 of counter {1, 0, 0, 0}.
        for (uint32_t block = 0; block < 3; ++block) {
            const uint32_t ctr[4] = {block, 0, 0, 0};
            uint32_t expected[4];
            ReferenceBlock(ctr, key, expected);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(words[4 * block + i], expected[i]) << seed << " " << block;
        }
    }
    // Both of our paths (AES-NI and software rounds) against it on full-width inputs.
    std::mt19937_64 g(9);
    for (int i = 0; i < 200; ++i) {
        const uint64_t ctr[2] = {g(), g()}, key[2] = {g(), g()};
        // Each 64-bit half is split low word first, so ctr[0] becomes words 0 and 1 and ctr[1]
        // becomes words 2 and 3, matching the reference's word order.
        const uint32_t c32[4] = {uint32_t(ctr[0]), uint32_t(ctr[0] >> 32), uint32_t(ctr[1]), uint32_t(ctr[1] >> 32)};
        const uint32_t k32[4] = {uint32_t(key[0]), uint32_t(key[0] >> 32), uint32_t(key[1]), uint32_t(key[1] >> 32)};
        uint32_t expected[4];
        ReferenceBlock(c32, k32, expected);
        // Both paths get the same full-width counter and key, so they must agree with the
        // reference and with each other.
        for (bool hardware : {false, true}) {
            uint64_t out[2];
            rng::ArsBlockForTest(ctr, key, hardware, out);
            // Reference words 0 and 1 form out[0], as its low and high 32 bits.
            ASSERT_EQ(out[0], expected[0] | (uint64_t{expected[1]} << 32));
            ASSERT_EQ(out[1], expected[2] | (uint64_t{expected[3]} << 32));
        }
    }
}

}  // namespace
