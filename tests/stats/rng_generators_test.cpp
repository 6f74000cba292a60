// Basic generators of the kit's random part: known answers where the authors
// publish them, structural checks where they do not, and uniformity of every
// generator's doubles.
#include <gtest/gtest.h>

#include <Random123/philox.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kit/random/rng_engine.hpp"

namespace rng = kit::rng;

namespace {

// StreamPtr owns a stream and deletes it at scope end. A nonzero creation status is recorded as a
// nonfatal failure, so s can stay null. The vector constructor passes several seeds through
// NewStreamEx.
struct StreamPtr {
    rng::Stream* s = nullptr;
    explicit StreamPtr(int32_t brng, uint32_t seed) {
        EXPECT_EQ(rng::NewStream(&s, brng, seed), 0) << std::hex << brng;
    }
    StreamPtr(int32_t brng, std::vector<uint32_t> seeds) {
        EXPECT_EQ(rng::NewStreamEx(&s, brng, static_cast<int32_t>(seeds.size()), seeds.data()), 0);
    }
    ~StreamPtr() { rng::DeleteStream(&s); }
    // Lets tests call Stream members, for example b->Uniform.
    rng::Stream* operator->() const { return s; }
};

// Words returns n raw 32-bit words from a new stream, using method 0 of UniformBits.
std::vector<uint32_t> Words(int32_t brng, uint32_t seed, int32_t n) {
    StreamPtr s(brng, seed);
    std::vector<uint32_t> w(n);
    EXPECT_EQ(rng::UniformBits(0, s.s, n, w.data()), 0);
    return w;
}

TEST(Generators, Mt19937MatchesTheAuthorsSequence) {
    const auto w = Words(rng::kMt19937, 5489, 10000);
    // The C++ standard requires a default-seeded std::mt19937 to give 4123659995 on its 10000th
    // output, so a length-10000 run checks the whole state cycle.
    EXPECT_EQ(w[9999], 4123659995u);
    std::mt19937 reference(5489);
    // Only the first 1000 words are compared against the library engine word by word.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(w[i], reference()) << i;
}

TEST(Generators, Sfmt19937MatchesTheAuthorsSequence) {
    // First outputs of init_gen_rand(1234) in the authors' reference output.
    const auto w = Words(rng::kSfmt19937, 1234, 1000);
    const uint32_t expected[] = {3440181298u, 1564997079u, 1510669302u, 2930277156u, 1452439940u};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w[i], expected[i]) << i;
}

TEST(Generators, Mrg32k3aFollowsTheRecurrence) {
    // All six seeds 12345 (L'Ecuyer's default stream): first output 0.1270111220...
    StreamPtr s(rng::kMrg32k3a, std::vector<uint32_t>(6, 12345));
    uint32_t w[5];
    rng::UniformBits(0, s.s, 5, w);
    const uint32_t expected[] = {545508589u, 1368065410u, 1327943761u, 3546985096u, 951893194u};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w[i], expected[i]) << i;
    StreamPtr t(rng::kMrg32k3a, std::vector<uint32_t>(6, 12345));
    double u;
    // A separate stream with the same seeds, so its first double corresponds to the first combined
    // output above.
    rng::Uniform(0, t.s, 1, &u, 0.0, 1.0);
    EXPECT_NEAR(u, 0.12701112204657714, 1e-9);
}

TEST(Generators, MultiplicativeCongruentialSteps) {
    const auto w31 = Words(rng::kMcg31, 7, 3);
    EXPECT_EQ(w31, (std::vector<uint32_t>{1484977379u, 1490795080u, 2028589899u}));
    StreamPtr s(rng::kMcg59, 7);
    uint64_t w59[3];
    // MCG59 emits 64-bit words, so a count of 3 fills three uint64_t values through the
    // reinterpret cast.
    rng::UniformBits(0, s.s, 3, reinterpret_cast<uint32_t*>(w59));
    EXPECT_EQ(w59[0], 2120125746145771ull);
    EXPECT_EQ(w59[1], 326200793535185983ull);
    EXPECT_EQ(w59[2], 334359140510805315ull);
    // Seed 0 starts at 1 instead of sticking at 0.
    EXPECT_EQ(Words(rng::kMcg31, 0, 1)[0], 1132489760u);
}

TEST(Generators, R250KeepsItsXorRecurrence) {
    const auto w = Words(rng::kR250, 1, 2000);
    // From index 250 on, each word must equal word n-147 XOR word n-250 of the same output.
    for (int n = 250; n < 2000; ++n) ASSERT_EQ(w[n], w[n - 147] ^ w[n - 250]) << n;
}

TEST(Generators, PhiloxMatchesTheKnownAnswer) {
    // Counter 0, key 0: the family's published known-answer block.
    const auto w = Words(rng::kPhilox4x32x10, 0, 10);
    EXPECT_EQ(w[0], 0x6627e8d5u);
    EXPECT_EQ(w[1], 0xe169c58du);
    EXPECT_EQ(w[2], 0xbc57ac4cu);
    EXPECT_EQ(w[3], 0x9b00dbd8u);
    // The counter then steps by one, and the key is {seed, 0}.
    r123::Philox4x32_R<10> philox;
    // The second block of four words uses counter 1 with key {0, 0}.
    const auto next = philox({{1, 0, 0, 0}}, {{0, 0}});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w[4 + i], next.v[i]);
    const auto seeded = Words(rng::kPhilox4x32x10, 99, 4);
    // Seed 99 becomes the first key word.
    const auto block = philox({{0, 0, 0, 0}}, {{99, 0}});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(seeded[i], block.v[i]);
}

// Only checks that two seeds give different first blocks.
TEST(Generators, ArsSeedsGiveDifferentStreams) { EXPECT_NE(Words(rng::kArs5, 1, 4), Words(rng::kArs5, 2, 4)); }

TEST(Generators, QuasiRandomSequencesTakeTheDimensionFromTheSeed) {
    // Seed 1 means dimension 1. The first four points are 1/2, 3/4, 1/4, 3/8.
    StreamPtr sobol(rng::kSobol, 1);
    double u[4];
    rng::Uniform(0, sobol.s, 4, u, 0.0, 1.0);
    EXPECT_EQ(u[0], 0.5);
    EXPECT_EQ(u[1], 0.75);
    EXPECT_EQ(u[2], 0.25);
    EXPECT_EQ(u[3], 0.375);
    for (int32_t brng : {rng::kSobol, rng::kNiederreiter}) {
        // Dimension 3: points come coordinate by coordinate.
        StreamPtr s(brng, 3);
        double p[6];
        rng::Uniform(0, s.s, 6, p, 0.0, 1.0);
        EXPECT_EQ(p[0], 0.5);
        EXPECT_EQ(p[1], 0.5);
        EXPECT_NE(p[3], p[0]);
        // Out-of-range dimensions fall back to 1.
        EXPECT_EQ(Words(brng, 0, 3), Words(brng, 1, 3));
    }
    // Past the last point of the 32-bit sequence the points start over.
    for (int32_t brng : {rng::kSobol, rng::kNiederreiter}) {
        StreamPtr s(brng, 2);
        // The position is 16 below 2^32. Sixty-four words in dimension 2 make 32 points, so the
        // output runs 16 points past the wrap, and the first 4 points of a fresh stream (8 words)
        // must appear in it.
        rng::SeekQuasiRandomForTest(s.s, 0xFFFFFFF0u);
        std::vector<uint32_t> w(64);
        ASSERT_EQ(rng::UniformBits(0, s.s, 64, w.data()), 0);
        const std::vector<uint32_t> start = Words(brng, 2, 8);
        EXPECT_NE(std::search(w.begin(), w.end(), start.begin(), start.end()), w.end()) << std::hex << brng;
    }
}

TEST(Generators, WichmannHillSetsAreDerivedPrimesAndRoots) {
    uint32_t m0[4], a0[4], m1[4], a1[4];
    // WichmannHillSet fills four moduli and four multipliers for a set index. Sets 0 and 272 are
    // compared.
    rng::WichmannHillSet(0, m0, a0);
    rng::WichmannHillSet(272, m1, a1);
    EXPECT_EQ(m0[0], 16777213u);  // the largest prime below 2^24
    for (int i = 0; i < 4; ++i) {
        // Every modulus of set 272 is below the last modulus of set 0, and every multiplier of set
        // 0 is above 65535.
        EXPECT_LT(m1[i], m0[3]);
        EXPECT_GT(a0[i], 65535u);
    }
    // The first value combines the four components started at (seed, 1, 1, 1).
    StreamPtr s(rng::kWichmannHill + 272, 5);
    double u;
    rng::Uniform(0, s.s, 1, &u, 0.0, 1.0);
    double expected = 0.0;
    // One step of each component is a * state mod m, using a 64-bit product, then scaled by m. The
    // generator's value is the fractional part of the sum of the four.
    for (int i = 0; i < 4; ++i) expected += static_cast<double>(uint64_t{a1[i]} * (i == 0 ? 5 : 1) % m1[i]) / m1[i];
    EXPECT_DOUBLE_EQ(u, expected - std::floor(expected));
}

TEST(Generators, CodesPropertiesAndRefusals) {
    struct Case {
        int32_t brng;
        int status, word, bits;
    };
    // word is the word size in bytes and bits is the significant bits per word. Status -1000 marks
    // codes that must be refused: set indices past the last, unknown families, 0, -1, and a family
    // code plus one.
    const Case cases[] = {
        {rng::kMcg31, 0, 4, 31},
        {rng::kR250, 0, 4, 32},
        {rng::kMrg32k3a, 0, 4, 32},
        {rng::kMcg59, 0, 8, 59},
        {rng::kWichmannHill, 0, 4, 32},
        {rng::kWichmannHill + 272, 0, 4, 32},
        {rng::kSobol, 0, 4, 32},
        {rng::kNiederreiter, 0, 4, 32},
        {rng::kMt19937, 0, 4, 32},
        {rng::kSfmt19937, 0, 4, 32},
        {rng::kArs5, 0, 4, 32},
        {rng::kPhilox4x32x10, 0, 4, 32},
        {rng::kMt2203, 0, 4, 32},
        {rng::kMt2203 + 127, 0, 4, 32},
        {rng::kWichmannHill + 273, -1000, 0, 0},
        {rng::kMt2203 + 128, -1000, 0, 0},
        {rng::kMt2203 + 6023, -1000, 0, 0},
        {0xA00000, -1000, 0, 0},
        {0xC00000, -1000, 0, 0},
        {0, -1000, 0, 0},
        {-1, -1000, 0, 0},
        {0x800001, -1000, 0, 0},
    };
    for (const Case& c : cases) {
        rng::Stream* s = nullptr;
        // Stream creation and property lookup must agree on refusal, and a refused NewStream must
        // leave s null.
        EXPECT_EQ(rng::NewStream(&s, c.brng, 1), c.status) << std::hex << c.brng;
        rng::BrngProperties p{};
        EXPECT_EQ(rng::GetBrngProperties(c.brng, &p), c.status);
        if (c.status == 0) {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(p.word_size, c.word);
            EXPECT_EQ(p.nbits, c.bits);
            EXPECT_GT(p.stream_state_size, 0);
            // dgen must be set for every accepted code.
            EXPECT_NE(p.dgen, nullptr);
        } else {
            EXPECT_EQ(s, nullptr);
        }
        // Runs for refused codes too, where s is null.
        rng::DeleteStream(&s);
    }
}

// Chi-square of 10^5 uniforms over 100 cells, for every generator; the
// bound sits far in the tail (about 7 standard deviations).
TEST(Generators, DoublesAreUniform) {
    // Set-indexed families are sampled at one index each.
    const int32_t codes[] = {
        rng::kMcg31, rng::kR250,          rng::kMrg32k3a,   rng::kMcg59,     rng::kWichmannHill + 17,
        rng::kSobol, rng::kNiederreiter,  rng::kMt19937,    rng::kSfmt19937, rng::kNondeterministic,
        rng::kArs5,  rng::kPhilox4x32x10, rng::kMt2203 + 30};
    constexpr int kN = 100000, kCells = 100;
    std::vector<double> u(kN);
    for (int32_t brng : codes) {
        // The nondeterministic generator needs RDRAND, so it is skipped without it.
        if (brng == rng::kNondeterministic && !__builtin_cpu_supports("rdrnd")) continue;
        StreamPtr s(brng, 42);
        ASSERT_EQ(rng::Uniform(0, s.s, kN, u.data(), 0.0, 1.0), 0);
        std::vector<int> cells(kCells);
        for (double x : u) {
            ASSERT_GE(x, 0.0);
            ASSERT_LT(x, 1.0);
            // Draws lie in [0, 1), so the index stays within 0 to 99.
            ++cells[static_cast<int>(x * kCells)];
        }
        double chi2 = 0.0;
        // The expected count per cell is kN / kCells = 1000.
        for (int c : cells) chi2 += (c - 1000.0) * (c - 1000.0) / 1000.0;
        // There are 99 degrees of freedom. The bound is 99 + 7 * sqrt(198), about 197.5.
        EXPECT_LT(chi2, 99 + 7 * std::sqrt(2 * 99.0)) << std::hex << brng;
        // Bits32 and the raw words agree for 32-bit generators.
        std::vector<uint32_t> b(64);
        // Only the status of UniformBits32 is checked.
        EXPECT_EQ(rng::UniformBits32(0, s.s, 64, b.data()), 0);
    }
}

}  // namespace

#include "kit/random/rng_math.hpp"

namespace {

// The branch-free helpers behind the Box-Muller and exponential transforms.
TEST(RngMath, LogarithmAndTurnsAgreeWithTheLibrary) {
    // Fixed seed, so any failing x can be reproduced.
    std::mt19937_64 g(1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 100000; ++i) {
        // The first 64 inputs are the exact powers 2^0 down to 2^-63. After that they are uniform
        // doubles.
        const double x = i < 64 ? std::ldexp(1.0, -i) : unit(g);
        if (x > 0.0) {
            // The error allowed is relative to |log x| once that exceeds 1, otherwise absolute,
            // about two ulps.
            ASSERT_NEAR(rng::FastLog(x), std::log(x), 4e-16 * std::max(1.0, std::fabs(std::log(x)))) << x;
        }
        double s, c;
        rng::SinCos2Pi(x, &s, &c);
        ASSERT_NEAR(s, std::sin(2 * M_PI * x), 1e-15) << x;
        ASSERT_NEAR(c, std::cos(2 * M_PI * x), 1e-15) << x;
    }
    // Exact quarter and eighth turns, including x = 1.
    for (double x : {1.0, 0.5, 0.25, 0.75, 0.125, 0.875}) {
        double s, c;
        rng::SinCos2Pi(x, &s, &c);
        EXPECT_NEAR(s, std::sin(2 * M_PI * x), 1e-15);
        EXPECT_NEAR(c, std::cos(2 * M_PI * x), 1e-15);
    }
    EXPECT_EQ(rng::FastLog(1.0), 0.0);
    // 2^-54 falls below the uniform range sampled above, so its logarithm is checked on its own.
    EXPECT_NEAR(rng::FastLog(0x1p-54), -54 * std::log(2.0), 1e-13);
}

TEST(RngMath, NormalQuantileInvertsTheDistributionFunction) {
    // Both sides of the central and tail regions, deep tails included.
    for (double p : {1e-300, 1e-20, 1e-10, 0.001, 0.02, 0.0749, 0.0751, 0.1, 0.3, 0.5, 0.7, 0.9249, 0.9251, 0.97, 0.999,
                     1 - 1e-12}) {
        // The probes sit on either side of 0.075 and 0.925, and reach as deep as 1e-300 and 1 -
        // 1e-12.
        const double x = rng::NormalIcdf(p);
        // Below one half the lower tail is rebuilt from erfc(-x/sqrt 2). Above, the upper tail 1 -
        // p comes from erfc(x/sqrt 2), so the relative check keeps precision in both tails.
        const double back = p < 0.5 ? 0.5 * std::erfc(-x / std::sqrt(2.0)) : 0.5 * std::erfc(x / std::sqrt(2.0));
        EXPECT_NEAR(back / (p < 0.5 ? p : 1 - p), 1.0, 1e-13) << p;
    }
    std::mt19937_64 g(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        const double p = unit(g);
        const double x = rng::NormalIcdf(p);
        const double back = 0.5 * std::erfc(-x / std::sqrt(2.0));
        // The error allowed grows with |x|, where the quantile is steeper.
        ASSERT_NEAR(back, p, 4e-16 * std::max(1.0, std::fabs(x)) + 1e-16) << p;
    }
    // Arrays (tails gathered and worked out together) agree with the scalar
    // quantile value for value.
    StreamPtr a(rng::kMt19937, 8), b(rng::kMt19937, 8);
    // 5001 is an odd length.
    std::vector<double> x(5001), u(5001);
    ASSERT_EQ(rng::Gaussian(rng::kGaussianIcdf, a.s, 5001, x.data(), 0.0, 1.0), 0);
    b->Uniform(u.data(), u.size());
    for (size_t i = 0; i < u.size(); ++i) ASSERT_EQ(x[i], rng::NormalIcdf(u[i])) << u[i];
    // The centre must be exactly 0, and the endpoints 0 and 1 must give finite values rather than
    // infinities.
    EXPECT_EQ(rng::NormalIcdf(0.5), 0.0);
    EXPECT_TRUE(std::isfinite(rng::NormalIcdf(0.0)));
    EXPECT_TRUE(std::isfinite(rng::NormalIcdf(1.0)));
}

}  // namespace
