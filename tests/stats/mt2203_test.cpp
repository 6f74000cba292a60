// MT2203 sets: the characteristic polynomial of each set's recurrence,
// found by Berlekamp-Massey from the stream's own output bits, has degree
// 2203 and is irreducible, so every nonzero state has period 2^2203 - 1;
// sets started from one seed share no more than chance would give.
#include <gtest/gtest.h>

#include <bit>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kit/random/rng_engine.hpp"

namespace rng = kit::rng;

namespace {

namespace gf2 {
using Poly = std::vector<uint64_t>;

inline int Degree(const Poly& a) {
    for (size_t w = a.size(); w-- > 0;)
        if (a[w]) return int(w * 64 + 63 - __builtin_clzll(a[w]));
    return -1;
}
inline bool Bit(const Poly& a, int i) { return (a[i >> 6] >> (i & 63)) & 1; }
inline void Flip(Poly& a, int i) { a[i >> 6] ^= uint64_t{1} << (i & 63); }

// a ^= b << shift (a sized to fit)
inline void XorShifted(Poly& a, const Poly& b, int shift) {
    const int ws = shift >> 6, bs = shift & 63;
    for (size_t i = 0; i < b.size(); ++i) {
        if (!b[i]) continue;
        a[i + ws] ^= b[i] << bs;
        if (bs && i + ws + 1 < a.size()) a[i + ws + 1] ^= b[i] >> (64 - bs);
    }
}

// a mod f, f of degree d (top bit set)
inline void Reduce(Poly& a, const Poly& f, int d) {
    for (int i = Degree(a); i >= d; --i)
        if (Bit(a, i)) XorShifted(a, f, i - d);
}

inline Poly SquareMod(const Poly& a, const Poly& f, int d) {
    Poly s(2 * a.size() + 1, 0);
    for (size_t i = 0; i < a.size(); ++i) {
        uint64_t w = a[i];
        uint64_t lo = 0, hi = 0;
        for (int b = 0; b < 32; ++b) {
            lo |= ((w >> b) & 1) << (2 * b);
            hi |= ((w >> (b + 32)) & 1) << (2 * b);
        }
        s[2 * i] = lo;
        s[2 * i + 1] = hi;
    }
    Reduce(s, f, d);
    s.resize(a.size());
    return s;
}

inline Poly Gcd(Poly a, Poly b) {
    while (Degree(b) >= 0) {
        const int db = Degree(b);
        for (int i = Degree(a); i >= db; --i)
            if (Bit(a, i)) XorShifted(a, b, i - db);
        std::swap(a, b);
    }
    return a;
}

// Berlekamp-Massey: the connection polynomial C (C[0] = 1) of the bits s.
inline Poly BerlekampMassey(const std::vector<uint8_t>& s, int* length) {
    const int n = int(s.size());
    const size_t words = (n + 64) / 64 + 1;
    Poly c(words, 0), b(words, 0);
    c[0] = b[0] = 1;
    int l = 0, m = 1;
    for (int k = 0; k < n; ++k) {
        int d = s[k];
        for (int i = 1; i <= l; ++i) d ^= Bit(c, i) & s[k - i];
        if (!d) {
            ++m;
        } else if (2 * l <= k) {
            Poly t = c;
            XorShifted(c, b, m);
            l = k + 1 - l;
            b = t;
            m = 1;
        } else {
            XorShifted(c, b, m);
            ++m;
        }
    }
    *length = l;
    return c;
}

// For prime degree d: irreducible iff no root in GF(2) and x^(2^d) = x mod f.
// Factors up to degree `screen` are looked for first (cheap rejection).
inline bool IrreduciblePrimeDegree(const Poly& f, int d, int screen) {
    if (!Bit(f, 0)) return false;
    int terms = 0;
    for (uint64_t w : f) terms += __builtin_popcountll(w);
    if (terms % 2 == 0) return false;
    const size_t words = size_t(d) / 64 + 1;
    Poly h(words, 0);
    h[0] = 2;  // x
    for (int k = 1; k <= d; ++k) {
        h = SquareMod(h, f, d);
        if (k <= screen) {
            Poly g = h;
            g[0] ^= 2;
            Poly ff = f;
            ff.resize(std::max(ff.size(), g.size()));
            g.resize(ff.size());
            if (Degree(Gcd(ff, g)) > 0) return false;
        }
    }
    Poly x(words, 0);
    x[0] = 2;
    return h == x;
}
}  // namespace gf2

std::vector<uint32_t> Words(int32_t brng, uint32_t seed, int count) {
    rng::Stream* s = nullptr;
    EXPECT_EQ(rng::NewStream(&s, brng, seed), 0);
    std::vector<uint32_t> w(count);
    rng::UniformBits(0, s, count, w.data());
    rng::DeleteStream(&s);
    return w;
}

std::vector<uint8_t> LowBits(int32_t brng, uint32_t seed, int count) {
    std::vector<uint8_t> bits;
    for (uint32_t w : Words(brng, seed, count)) bits.push_back(w & 1u);
    return bits;
}

TEST(Mt2203, SetsHaveFullPeriod) {
    constexpr int kDegree = 2203;
    for (int set : {0, rng::kMt2203Sets - 1}) {
        int length = 0;
        gf2::Poly c = gf2::BerlekampMassey(LowBits(rng::kMt2203 + set, 7, 2 * kDegree + 50), &length);
        EXPECT_EQ(length, kDegree) << set;
        c.resize(kDegree / 64 + 1);
        EXPECT_TRUE(gf2::IrreduciblePrimeDegree(c, kDegree, 0)) << set;
    }
}

TEST(Mt2203, SetsAreDistinctAndBounded) {
    EXPECT_NE(LowBits(rng::kMt2203, 1, 200), LowBits(rng::kMt2203 + 1, 1, 200));
    rng::Stream* s = nullptr;
    EXPECT_EQ(rng::NewStream(&s, rng::kMt2203 + rng::kMt2203Sets, 1), rng::kInvalidBrng);
    EXPECT_EQ(s, nullptr);
}

// Words equal at one position should happen about once in 2^32 pairs, and
// bits agree half the time (a 1000-word sample has sd 0.0028 around 0.5).
TEST(Mt2203, SetsFromOneSeedAreUnrelated) {
    constexpr int kCount = 1000;
    const int sets[] = {0, 1, 2, 31, 63, 64, 126, 127};
    for (uint32_t seed : {1u, 7u, 4357u, 0xFFFFFFFFu}) {
        std::vector<std::vector<uint32_t>> w;
        for (int set : sets) w.push_back(Words(rng::kMt2203 + set, seed, kCount));
        for (size_t i = 0; i < w.size(); ++i)
            for (size_t j = i + 1; j < w.size(); ++j) {
                int same = 0, agree = 0;
                for (int t = 0; t < kCount; ++t) {
                    same += w[i][t] == w[j][t];
                    agree += 32 - std::popcount(w[i][t] ^ w[j][t]);
                }
                EXPECT_LE(same, 1) << "sets " << sets[i] << ", " << sets[j] << " seed " << seed;
                EXPECT_NEAR(agree / (32.0 * kCount), 0.5, 0.015) << "sets " << sets[i] << ", " << sets[j];
            }
    }
}

// The checker itself on small cases: x^127 + x + 1 is irreducible, a product
// of degree 127 is not.
TEST(Mt2203, IrreducibilityCheckerSeparatesKnownCases) {
    auto poly = [](std::initializer_list<int> terms) {
        gf2::Poly p(2, 0);
        for (int t : terms) gf2::Flip(p, t);
        return p;
    };
    EXPECT_TRUE(gf2::IrreduciblePrimeDegree(poly({127, 1, 0}), 127, 12));
    gf2::Poly product(2, 0);
    gf2::XorShifted(product, poly({125, 1, 0}), 0);  // (x^2 + x + 1)(x^125 + x + 1)
    gf2::XorShifted(product, poly({125, 1, 0}), 1);
    gf2::XorShifted(product, poly({125, 1, 0}), 2);
    EXPECT_EQ(gf2::Degree(product), 127);
    EXPECT_FALSE(gf2::IrreduciblePrimeDegree(product, 127, 0));
}

}  // namespace
