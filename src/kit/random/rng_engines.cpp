// Kit random part: the basic generators, stream creation from generator codes
// and the generators' properties.
//
// Each generator is the published algorithm with its published constants,
// except two parameter families that cannot be had here, replaced by sets
// derived below by stated rules:
//  - Wichmann-Hill: 273 sets of four prime moduli under 2^24 with
//    primitive-root multipliers;
//  - MT2203: kMt2203Sets twist matrices found by an irreducibility search,
//    each with tempering masks from the dynamic creator's search; the codes of the further published sets answer
//    kInvalidBrng.
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include <Random123/philox.h>
#include <cpuid.h>
#include <immintrin.h>
#include <boost/random/niederreiter_base2.hpp>
#include <boost/random/sobol.hpp>

#include "kit/random/rng_engine.hpp"

namespace kit::rng {

void Stream::Bits32(uint32_t* r, std::size_t n) {
    double u[kBlock];
    for (std::size_t done = 0; done < n;) {
        const std::size_t m = std::min(kBlock, n - done);
        Uniform(u, m);
        for (std::size_t i = 0; i < m; ++i) r[done + i] = static_cast<uint32_t>(u[i] * 4294967296.0);
        done += m;
    }
}

void Stream::Bits64(uint64_t* r, std::size_t n) {
    uint32_t w[2 * kBlock];
    for (std::size_t done = 0; done < n;) {
        const std::size_t m = std::min(kBlock, n - done);
        Bits32(w, 2 * m);
        for (std::size_t i = 0; i < m; ++i) r[done + i] = w[2 * i] | (static_cast<uint64_t>(w[2 * i + 1]) << 32);
        done += m;
    }
}

namespace {

constexpr double kTwoPowMinus32 = 1.0 / 4294967296.0;

// Adapter for generators whose words are 32 bits: G::Fill makes words, and a
// value u is word * G::kScale.
template <class G>
class Word32Stream final : public Stream {
public:
    template <class... Args>
    explicit Word32Stream(Args&&... args) : g_(std::forward<Args>(args)...) {}
    void Uniform(double* r, std::size_t n) override {
        uint32_t w[kBlock];
        for (std::size_t done = 0; done < n;) {
            const std::size_t m = std::min(kBlock, n - done);
            g_.Fill(w, m);
            for (std::size_t i = 0; i < m; ++i) r[done + i] = w[i] * G::kScale;
            done += m;
        }
    }
    void Words(void* r, std::size_t n) override { g_.Fill(static_cast<uint32_t*>(r), n); }
    void Bits32(uint32_t* r, std::size_t n) override { g_.Fill(r, n); }
    int status() const override { return g_.status(); }
    G& generator() { return g_; }

private:
    G g_;
};

struct Word32Generator {
    static constexpr double kScale = kTwoPowMinus32;
    int status() const { return kOk; }
};

// Linear congruential seeding of Mersenne-twister-like state arrays.
void SeedLinear(uint32_t* s, std::size_t n, uint32_t seed) {
    s[0] = seed;
    for (std::size_t i = 1; i < n; ++i) s[i] = 1812433253u * (s[i - 1] ^ (s[i - 1] >> 30)) + static_cast<uint32_t>(i);
}

// Mersenne-twister seeding from a key (init_by_array, Matsumoto and
// Nishimura 2002); the first word's top bit keeps the state nonzero.
void SeedFromKey(uint32_t* s, std::size_t n, const uint32_t* key, std::size_t keys) {
    SeedLinear(s, n, 19650218u);
    std::size_t i = 1, j = 0;
    for (std::size_t k = std::max(n, keys); k > 0; --k) {
        s[i] = (s[i] ^ ((s[i - 1] ^ (s[i - 1] >> 30)) * 1664525u)) + key[j] + static_cast<uint32_t>(j);
        if (++i >= n) s[0] = s[n - 1], i = 1;
        if (++j >= keys) j = 0;
    }
    for (std::size_t k = n - 1; k > 0; --k) {
        s[i] = (s[i] ^ ((s[i - 1] ^ (s[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
        if (++i >= n) s[0] = s[n - 1], i = 1;
    }
    s[0] = 0x80000000u;
}

// Tempering y ^= y >> u; y ^= (y << 7) & b; y ^= (y << 15) & c; y ^= y >> 18.
struct Tempering {
    uint32_t b, c;
};

// The Mersenne-twister recurrence over kN words with kR unused low bits in
// the first one, twist matrix `a` and tempering with first shift kU
// (Matsumoto and Nishimura 1998).
template <std::size_t kN, std::size_t kM, int kR, int kU>
class MersenneTwister : public Word32Generator {
public:
    MersenneTwister(uint32_t a, Tempering t, uint32_t seed) : a_(a), t_(t) { SeedLinear(mt_, kN, seed); }
    MersenneTwister(uint32_t a, Tempering t, const uint32_t* key, std::size_t keys) : a_(a), t_(t) {
        SeedFromKey(mt_, kN, key, keys);
    }
    void Fill(uint32_t* r, std::size_t n) {
        const uint32_t b = t_.b, c = t_.c;
        while (n > 0) {
            if (index_ == kN) Twist();
            const std::size_t m = std::min(n, kN - index_);
            for (std::size_t i = 0; i < m; ++i) {
                uint32_t y = mt_[index_ + i];
                y ^= y >> kU;
                y ^= (y << 7) & b;
                y ^= (y << 15) & c;
                y ^= y >> 18;
                r[i] = y;
            }
            index_ += m;
            r += m;
            n -= m;
        }
    }

private:
    static constexpr uint32_t kLower = (uint32_t{1} << kR) - 1, kUpper = ~kLower;
    static uint32_t Mix(uint32_t hi, uint32_t lo, uint32_t far, uint32_t a) {
        const uint32_t y = (hi & kUpper) | (lo & kLower);
        return far ^ (y >> 1) ^ ((y & 1u) ? a : 0u);
    }
    void Twist() {
        const uint32_t a = a_;  // a local, so that the loops vectorise
        std::size_t k = 0;
        for (; k < kN - kM; ++k) mt_[k] = Mix(mt_[k], mt_[k + 1], mt_[k + kM], a);
        for (; k < kN - 1; ++k) mt_[k] = Mix(mt_[k], mt_[k + 1], mt_[k + kM - kN], a);
        mt_[kN - 1] = Mix(mt_[kN - 1], mt_[0], mt_[kM - 1], a);
        index_ = 0;
    }
    uint32_t a_;
    Tempering t_;
    uint32_t mt_[kN];
    std::size_t index_ = kN;
};

using Mt19937 = MersenneTwister<624, 397, 31, 11>;
constexpr Tempering kMt19937Tempering = {0x9D2C5680u, 0xEFC60000u};

// MT2203 family: 69 words, 5 unused bits, period 2^2203 - 1. The published
// sets need the dynamic creator's search; ours come from the same search
// rule: set k takes the first a = 0x80000000 | j << 16 | k (j = 0, 1, ...)
// whose characteristic polynomial is irreducible (hence primitive, 2203
// being a Mersenne exponent). Each set has its own tempering (below), and
// its state is seeded from the key {seed, set}, so that sets started from
// one seed differ from their first word.
using Mt2203 = MersenneTwister<69, 34, 5, 12>;

constexpr uint32_t kMt2203Twist[kMt2203Sets] = {
    0x80B20000u, 0x805F0001u, 0x81E50002u, 0x86CD0003u, 0x80BD0004u, 0x83440005u, 0x80EA0006u, 0x805D0007u, 0x81470008u,
    0x81700009u, 0x8074000Au, 0x802C000Bu, 0x8121000Cu, 0x801C000Du, 0x8162000Eu, 0x801D000Fu, 0x80460010u, 0x82D40011u,
    0x841D0012u, 0x83830013u, 0x80E60014u, 0x80E40015u, 0x80900016u, 0x80F40017u, 0x81940018u, 0x866D0019u, 0x80BB001Au,
    0x8093001Bu, 0x8265001Cu, 0x83A1001Du, 0x82B7001Eu, 0x8082001Fu, 0x80600020u, 0x81B00021u, 0x80380022u, 0x82980023u,
    0x802C0024u, 0x803B0025u, 0x86B10026u, 0x81820027u, 0x82090028u, 0x803A0029u, 0x803A002Au, 0x80A4002Bu, 0x8041002Cu,
    0x816D002Du, 0x80E1002Eu, 0x82D0002Fu, 0x82AC0030u, 0x80380031u, 0x80E20032u, 0x827C0033u, 0x82220034u, 0x81790035u,
    0x801C0036u, 0x83600037u, 0x808D0038u, 0x81930039u, 0x8129003Au, 0x8047003Bu, 0x8107003Cu, 0x8461003Du, 0x8011003Eu,
    0x82BD003Fu, 0x83260040u, 0x810F0041u, 0x81520042u, 0x80BD0043u, 0x81E90044u, 0x81C10045u, 0x82740046u, 0x80480047u,
    0x80780048u, 0x84360049u, 0x8004004Au, 0x805F004Bu, 0x80EB004Cu, 0x8112004Du, 0x8219004Eu, 0x81E2004Fu, 0x83A50050u,
    0x81FB0051u, 0x823C0052u, 0x825A0053u, 0x83CD0054u, 0x80200055u, 0x80350056u, 0x80A20057u, 0x81C00058u, 0x81D60059u,
    0x8377005Au, 0x8068005Bu, 0x819D005Cu, 0x80A6005Du, 0x800F005Eu, 0x82E8005Fu, 0x81140060u, 0x800C0061u, 0x85070062u,
    0x80610063u, 0x803C0064u, 0x80380065u, 0x80970066u, 0x80600067u, 0x80280068u, 0x80240069u, 0x8006006Au, 0x82C1006Bu,
    0x80CA006Cu, 0x8256006Du, 0x8101006Eu, 0x80EE006Fu, 0x82CF0070u, 0x81D30071u, 0x80580072u, 0x847E0073u, 0x81FC0074u,
    0x803D0075u, 0x80D90076u, 0x81FC0077u, 0x804E0078u, 0x81740079u, 0x806B007Au, 0x8037007Bu, 0x8176007Cu, 0x8046007Du,
    0x82BF007Eu, 0x81AA007Fu,
};

// Tempering masks b, c of each set, from scripts/mt2203_tempering.cpp: the
// dynamic creator's tempering search (shifts 12, 7, 15, 18; b and c chosen
// bit by bit from the top to maximise the equidistribution dimension k(v) of
// the top v bits, first 15 levels keeping up to 8 tied choices). The comment
// gives sum over v = 1..32 of floor(2203 / v) - k(v).
constexpr Tempering kMt2203Tempering[kMt2203Sets] = {
    {0xBB6C7F80u, 0xEDEF8000u},  // 0: total dimension defect 1206
    {0xBBB57F80u, 0x6DEF0000u},  // 1: total dimension defect 1616
    {0xA76E7F80u, 0xEDF68000u},  // 2: total dimension defect 1061
    {0xDB6F7F80u, 0xEDFF8000u},  // 3: total dimension defect 913
    {0x5DDA7F80u, 0xCFEF8000u},  // 4: total dimension defect 2519
    {0x6DFFFF80u, 0xDFFF8000u},  // 5: total dimension defect 1972
    {0xADAC7F80u, 0xE7FD8000u},  // 6: total dimension defect 1126
    {0xEDDDFF80u, 0x77EF8000u},  // 7: total dimension defect 3553
    {0x5B6FFF80u, 0x6DFF8000u},  // 8: total dimension defect 1897
    {0x6DFFFF80u, 0xCFFF8000u},  // 9: total dimension defect 1972
    {0xADDE7F80u, 0xCFEB8000u},  // 10: total dimension defect 1493
    {0xB3DC7F80u, 0xD7EE8000u},  // 11: total dimension defect 1480
    {0x5B6FFF80u, 0x6DFF8000u},  // 12: total dimension defect 1897
    {0xBBF47F80u, 0xDDDE8000u},  // 13: total dimension defect 1487
    {0x6DFFFF80u, 0xCFFF8000u},  // 14: total dimension defect 1831
    {0x5B6FFF80u, 0x6DFF8000u},  // 15: total dimension defect 1897
    {0xB757FF80u, 0xEDFB8000u},  // 16: total dimension defect 1483
    {0xEDDDFF80u, 0x77EF0000u},  // 17: total dimension defect 1698
    {0xEDFD7F80u, 0x77AF8000u},  // 18: total dimension defect 994
    {0xB54C7F80u, 0xEFFD0000u},  // 19: total dimension defect 1267
    {0xADAC7F80u, 0xE7FD0000u},  // 20: total dimension defect 1193
    {0xADAC7F80u, 0xE7FD0000u},  // 21: total dimension defect 1123
    {0xAD2D7F80u, 0xE7FD0000u},  // 22: total dimension defect 2726
    {0xA76E7F80u, 0xEDF68000u},  // 23: total dimension defect 1262
    {0xCDB7FF80u, 0x67FF8000u},  // 24: total dimension defect 1623
    {0xE9EF7F80u, 0x5AF78000u},  // 25: total dimension defect 1690
    {0xDDFD3F80u, 0x77EE8000u},  // 26: total dimension defect 1208
    {0x6BEA7F80u, 0xDDDF8000u},  // 27: total dimension defect 1615
    {0xB3DE7F80u, 0x5AEF8000u},  // 28: total dimension defect 1347
    {0xB55C7F80u, 0xEFED0000u},  // 29: total dimension defect 925
    {0x657FFF80u, 0xD7DF8000u},  // 30: total dimension defect 1681
    {0xB756FF80u, 0xEDFE8000u},  // 31: total dimension defect 1000
    {0xBB4FFF80u, 0xEDFF8000u},  // 32: total dimension defect 1419
    {0x5BDA7F80u, 0xCDEF8000u},  // 33: total dimension defect 1418
    {0xDAEF7F80u, 0x6DFE8000u},  // 34: total dimension defect 1135
    {0x4DDFFF80u, 0xDFFF8000u},  // 35: total dimension defect 1972
    {0xB35BFF80u, 0xD7EF8000u},  // 36: total dimension defect 1686
    {0x5B6FFF80u, 0x6DFF8000u},  // 37: total dimension defect 1897
    {0xE9DF7F80u, 0x5AF78000u},  // 38: total dimension defect 1478
    {0x4DCE7F80u, 0xDBED8000u},  // 39: total dimension defect 1343
    {0xDAFD7F80u, 0x77EE8000u},  // 40: total dimension defect 996
    {0xB5DC7F80u, 0xD7ED8000u},  // 41: total dimension defect 1412
    {0xB57E7F80u, 0xD7EE8000u},  // 42: total dimension defect 1479
    {0xB74EFF80u, 0xEDFE8000u},  // 43: total dimension defect 1258
    {0xB6BFFF80u, 0x6FDF8000u},  // 44: total dimension defect 1753
    {0xBBBCFF80u, 0xEDEE8000u},  // 45: total dimension defect 1747
    {0x6B9BFF80u, 0xCFEF8000u},  // 46: total dimension defect 1623
    {0xB5347F80u, 0xEFFD0000u},  // 47: total dimension defect 921
    {0x4DDFFF80u, 0xDFFF8000u},  // 48: total dimension defect 2659
    {0xB5D47F80u, 0xD7FD8000u},  // 49: total dimension defect 1342
    {0xADAC7F80u, 0xE7FD8000u},  // 50: total dimension defect 1131
    {0xB3CE7F80u, 0x5AEF8000u},  // 51: total dimension defect 1690
    {0xB6BFFF80u, 0x6FDF8000u},  // 52: total dimension defect 1684
    {0xBB5FFF80u, 0xEDFF8000u},  // 53: total dimension defect 1416
    {0xBBF47F80u, 0xDDDE8000u},  // 54: total dimension defect 2652
    {0x65FE7F80u, 0xD7EF8000u},  // 55: total dimension defect 1206
    {0xDB6FFF80u, 0xEDFF8000u},  // 56: total dimension defect 1757
    {0x6BFFFF80u, 0xDDFF8000u},  // 57: total dimension defect 1967
    {0x5B6FFF80u, 0x6DFF8000u},  // 58: total dimension defect 1897
    {0xB7F67F80u, 0x6DEF0000u},  // 59: total dimension defect 1134
    {0xBBF47F80u, 0xDDDE8000u},  // 60: total dimension defect 1560
    {0xEDBDFF80u, 0x5BEF8000u},  // 61: total dimension defect 1551
    {0x5B6FFF80u, 0x6DFF8000u},  // 62: total dimension defect 1897
    {0x65F67F80u, 0xD7D78000u},  // 63: total dimension defect 1338
    {0x657FFF80u, 0xD7EF8000u},  // 64: total dimension defect 1482
    {0x5B6FFF80u, 0x6DFF8000u},  // 65: total dimension defect 1897
    {0x6DFFFF80u, 0xCFFF8000u},  // 66: total dimension defect 1969
    {0x5DDE7F80u, 0xCFEB8000u},  // 67: total dimension defect 2518
    {0xA6AE7F80u, 0xEDFF0000u},  // 68: total dimension defect 1057
    {0xB7787F80u, 0xEDEF8000u},  // 69: total dimension defect 1059
    {0xDAE77F80u, 0x6DFE8000u},  // 70: total dimension defect 1008
    {0xB77FFF80u, 0xEDFF8000u},  // 71: total dimension defect 2932
    {0xBBBCFF80u, 0xEDEE8000u},  // 72: total dimension defect 1336
    {0xBBAD7F80u, 0x6DEF0000u},  // 73: total dimension defect 1134
    {0xDBEF7F80u, 0x6DFF8000u},  // 74: total dimension defect 1824
    {0xBBBD7F80u, 0x6DEF0000u},  // 75: total dimension defect 2021
    {0x6DFFFF80u, 0xCFFF8000u},  // 76: total dimension defect 2588
    {0x5B6FFF80u, 0x6DFF8000u},  // 77: total dimension defect 1897
    {0xDAF53F80u, 0x77EE8000u},  // 78: total dimension defect 1069
    {0xDB6F7F80u, 0xEDFF8000u},  // 79: total dimension defect 997
    {0xB55C7F80u, 0xEFED0000u},  // 80: total dimension defect 1064
    {0xA7AA7F80u, 0xEDF70000u},  // 81: total dimension defect 1126
    {0xDAE77F80u, 0x6DFE8000u},  // 82: total dimension defect 1004
    {0xB7767F80u, 0x6DFE8000u},  // 83: total dimension defect 1065
    {0xB5747F80u, 0xEFFD8000u},  // 84: total dimension defect 858
    {0xB55FFF80u, 0xD7ED8000u},  // 85: total dimension defect 2103
    {0xBABCFF80u, 0x6DEE8000u},  // 86: total dimension defect 1826
    {0xB74EFF80u, 0xEDFE8000u},  // 87: total dimension defect 1334
    {0x73BE7F80u, 0xEBD78000u},  // 88: total dimension defect 1198
    {0x69FFFF80u, 0xCFFF8000u},  // 89: total dimension defect 1762
    {0xB75EFF80u, 0xEDEE8000u},  // 90: total dimension defect 1002
    {0xBB5FFF80u, 0xEDFF8000u},  // 91: total dimension defect 2588
    {0xB7B67F80u, 0xEDFF0000u},  // 92: total dimension defect 1124
    {0x5BCA7F80u, 0xCFEF8000u},  // 93: total dimension defect 1829
    {0xB7767F80u, 0x6DFE8000u},  // 94: total dimension defect 1620
    {0x4DDFFF80u, 0xDFFF8000u},  // 95: total dimension defect 2725
    {0x5B6FFF80u, 0x6DFF8000u},  // 96: total dimension defect 1897
    {0xB7567F80u, 0xDBFE8000u},  // 97: total dimension defect 1412
    {0x5B6FFF80u, 0x6DFF8000u},  // 98: total dimension defect 1897
    {0xDBDDFF80u, 0x6DF78000u},  // 99: total dimension defect 1761
    {0xB5D47F80u, 0xD7FD8000u},  // 100: total dimension defect 1962
    {0xB5DC7F80u, 0xD7ED8000u},  // 101: total dimension defect 1687
    {0xDB6F7F80u, 0xEDFF8000u},  // 102: total dimension defect 1134
    {0xBB3C7F80u, 0xEDDF0000u},  // 103: total dimension defect 1194
    {0xB35C7F80u, 0xD7EF8000u},  // 104: total dimension defect 1139
    {0x7777FF80u, 0xDBDF8000u},  // 105: total dimension defect 1684
    {0xB75FFF80u, 0xDDFF8000u},  // 106: total dimension defect 1756
    {0xB6EE7F80u, 0x6DFE8000u},  // 107: total dimension defect 1277
    {0xB7BE7F80u, 0xEDEF0000u},  // 108: total dimension defect 1125
    {0xB7AF7F80u, 0x6DFF0000u},  // 109: total dimension defect 1267
    {0xBBF47F80u, 0xDDDE8000u},  // 110: total dimension defect 2726
    {0xADBC7F80u, 0xE7ED8000u},  // 111: total dimension defect 1200
    {0xDB6FFF80u, 0xEDFF8000u},  // 112: total dimension defect 1759
    {0xB7B67F80u, 0xEDFF0000u},  // 113: total dimension defect 1125
    {0xB7BE7F80u, 0xEDEF0000u},  // 114: total dimension defect 1196
    {0xB7CE7F80u, 0x5AF78000u},  // 115: total dimension defect 1274
    {0x5DDA7F80u, 0xCFEF8000u},  // 116: total dimension defect 2519
    {0xDAFBFF80u, 0x6DED8000u},  // 117: total dimension defect 1551
    {0xDB6F7F80u, 0xEDFF8000u},  // 118: total dimension defect 849
    {0x5DDA7F80u, 0xCFEF8000u},  // 119: total dimension defect 2518
    {0xB77FFF80u, 0xEDFF8000u},  // 120: total dimension defect 2932
    {0x5B6FFF80u, 0x6DFF8000u},  // 121: total dimension defect 1897
    {0xDAEFFF80u, 0x6FFF8000u},  // 122: total dimension defect 1688
    {0xDAFBFF80u, 0x6DED8000u},  // 123: total dimension defect 1757
    {0x5B6FFF80u, 0x6DFF8000u},  // 124: total dimension defect 1897
    {0xB77E7F80u, 0xEDEE8000u},  // 125: total dimension defect 1196
    {0xEDFD7F80u, 0x5AEF8000u},  // 126: total dimension defect 1410
    {0xDDFC7F80u, 0x77EF8000u},  // 127: total dimension defect 1329
};

// SFMT19937 (Saito and Matsumoto 2006) with the authors' 19937 parameters and
// init_gen_rand seeding; words come out in the order of its 32-bit array.
class Sfmt19937 : public Word32Generator {
public:
    explicit Sfmt19937(uint32_t seed) {
        SeedLinear(s_[0], kN32, seed);
        CertifyPeriod();
    }
    void Fill(uint32_t* r, std::size_t n) {
        while (n > 0) {
            if (index_ == kN32) GenerateAll();
            const std::size_t m = std::min(n, kN32 - index_);
            std::memcpy(r, s_[0] + index_, m * sizeof(uint32_t));
            index_ += m;
            r += m;
            n -= m;
        }
    }

private:
    static constexpr std::size_t kN = 156, kN32 = kN * 4, kPos1 = 122;
    static constexpr int kSl1 = 18, kSl2 = 1, kSr1 = 11, kSr2 = 1;
    static constexpr uint32_t kMsk[4] = {0xDFFFFFEFu, 0xDDFECB7Fu, 0xBFFAFFFFu, 0xBFFFFFF6u};
    static constexpr uint32_t kParity[4] = {0x00000001u, 0x00000000u, 0x00000000u, 0x13C9E684u};
    using W128 = uint32_t[4];

    static void ShiftLeftBytes(uint32_t out[4], const uint32_t in[4], int shift) {
        const uint64_t th = (static_cast<uint64_t>(in[3]) << 32) | in[2];
        const uint64_t tl = (static_cast<uint64_t>(in[1]) << 32) | in[0];
        const uint64_t oh = (th << (shift * 8)) | (tl >> (64 - shift * 8));
        const uint64_t ol = tl << (shift * 8);
        out[0] = static_cast<uint32_t>(ol), out[1] = static_cast<uint32_t>(ol >> 32);
        out[2] = static_cast<uint32_t>(oh), out[3] = static_cast<uint32_t>(oh >> 32);
    }
    static void ShiftRightBytes(uint32_t out[4], const uint32_t in[4], int shift) {
        const uint64_t th = (static_cast<uint64_t>(in[3]) << 32) | in[2];
        const uint64_t tl = (static_cast<uint64_t>(in[1]) << 32) | in[0];
        const uint64_t oh = th >> (shift * 8);
        const uint64_t ol = (tl >> (shift * 8)) | (th << (64 - shift * 8));
        out[0] = static_cast<uint32_t>(ol), out[1] = static_cast<uint32_t>(ol >> 32);
        out[2] = static_cast<uint32_t>(oh), out[3] = static_cast<uint32_t>(oh >> 32);
    }
    static void Recursion(uint32_t r[4], const uint32_t a[4], const uint32_t b[4], const uint32_t c[4],
                          const uint32_t d[4]) {
        uint32_t x[4], y[4];
        ShiftLeftBytes(x, a, kSl2);
        ShiftRightBytes(y, c, kSr2);
        for (int i = 0; i < 4; ++i) r[i] = a[i] ^ x[i] ^ ((b[i] >> kSr1) & kMsk[i]) ^ y[i] ^ (d[i] << kSl1);
    }
    void GenerateAll() {
        const uint32_t* r1 = s_[kN - 2];
        const uint32_t* r2 = s_[kN - 1];
        std::size_t i = 0;
        for (; i < kN - kPos1; ++i) {
            Recursion(s_[i], s_[i], s_[i + kPos1], r1, r2);
            r1 = r2, r2 = s_[i];
        }
        for (; i < kN; ++i) {
            Recursion(s_[i], s_[i], s_[i + kPos1 - kN], r1, r2);
            r1 = r2, r2 = s_[i];
        }
        index_ = 0;
    }
    void CertifyPeriod() {
        uint32_t inner = 0;
        for (int i = 0; i < 4; ++i) inner ^= s_[0][i] & kParity[i];
        for (int shift = 16; shift > 0; shift >>= 1) inner ^= inner >> shift;
        if (inner & 1u) return;
        for (int i = 0; i < 4; ++i) {
            for (uint32_t bit = 1; bit != 0; bit <<= 1) {
                if (bit & kParity[i]) {
                    s_[0][i] ^= bit;
                    return;
                }
            }
        }
    }
    alignas(16) W128 s_[kN];
    std::size_t index_ = kN32;
};

// R250 (Kirkpatrick and Stoll 1981): x[n] = x[n-147] ^ x[n-250], started from
// the congruential generator 69069 and made linearly independent by setting
// one diagonal bit in every seventh word.
class R250 : public Word32Generator {
public:
    explicit R250(uint32_t seed) {
        uint32_t y = seed == 0 ? 1u : seed;
        for (auto& w : x_) w = y = 69069u * y;
        uint32_t mask = 0xFFFFFFFFu, msb = 0x80000000u;
        for (int k = 0; k < 32; ++k) {
            uint32_t& w = x_[7 * k + 3];
            w = (w & mask) | msb;
            mask >>= 1, msb >>= 1;
        }
    }
    void Fill(uint32_t* r, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t j = index_ + 103;
            if (j >= kN) j -= kN;
            const uint32_t w = x_[index_] ^ x_[j];
            x_[index_] = w;
            r[i] = w;
            if (++index_ == kN) index_ = 0;
        }
    }

private:
    static constexpr std::size_t kN = 250;
    uint32_t x_[kN];
    std::size_t index_ = 0;
};

// MRG32k3a (L'Ecuyer 1999). Seeds: x[-3], x[-2], x[-1], y[-3], y[-2], y[-1];
// missing ones are 1, and a component whose three values are all 0 restarts at 1.
class Mrg32k3a : public Word32Generator {
public:
    static constexpr int64_t kM1 = 4294967087, kM2 = 4294944443;
    static constexpr double kScale = 1.0 / 4294967087.0;

    Mrg32k3a(int32_t nseeds, const uint32_t* seeds) {
        for (int i = 0; i < 6; ++i) {
            const int64_t m = i < 3 ? kM1 : kM2;
            (i < 3 ? x_[i] : y_[i - 3]) = i < nseeds ? seeds[i] % m : 1;
        }
        if (x_[0] == 0 && x_[1] == 0 && x_[2] == 0) x_[0] = 1;
        if (y_[0] == 0 && y_[1] == 0 && y_[2] == 0) y_[0] = 1;
    }
    void Fill(uint32_t* r, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            int64_t p1 = (1403580 * x_[1] - 810728 * x_[0]) % kM1;
            if (p1 < 0) p1 += kM1;
            int64_t p2 = (527612 * y_[2] - 1370589 * y_[0]) % kM2;
            if (p2 < 0) p2 += kM2;
            x_[0] = x_[1], x_[1] = x_[2], x_[2] = p1;
            y_[0] = y_[1], y_[1] = y_[2], y_[2] = p2;
            const int64_t z = p1 >= p2 ? p1 - p2 : p1 - p2 + kM1;
            r[i] = static_cast<uint32_t>(z);
        }
    }

private:
    int64_t x_[3], y_[3];  // oldest first
};

// Quasi-random sequences through Boost's engines (Joe-Kuo direction numbers
// for Sobol, the base-2 Niederreiter tables); the seed is the dimension, and
// the values come out point by point, coordinate by coordinate.
template <class Engine, unsigned kMaxDimension>
class QuasiRandom : public Word32Generator {
public:
    explicit QuasiRandom(uint32_t seed) : engine_(seed >= 1 && seed <= kMaxDimension ? seed : 1) {}
    void Fill(uint32_t* r, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) r[i] = Next();
    }
    // Moves to the given point of the sequence (for tests).
    void Seek(uint32_t point) { engine_.seed(point); }

private:
    // A 32-bit sequence has 2^32 - 1 points; after the last one the engine
    // throws, and the sequence starts over instead.
    uint32_t Next() {
        try {
            return static_cast<uint32_t>(engine_());
        } catch (...) {
            engine_.seed();
            return static_cast<uint32_t>(engine_());
        }
    }
    Engine engine_;
};
using Sobol = QuasiRandom<boost::random::sobol_engine<uint32_t, 32>, 40>;
using Niederreiter = QuasiRandom<boost::random::niederreiter_base2_engine<uint32_t, 32>, 318>;

// Counter-based generators: one 128-bit block per counter value, handed out
// as four words, low word first; the counter starts at 0 and the key is the seed.
template <class Block>
class CounterBased : public Word32Generator {
public:
    explicit CounterBased(uint32_t seed) : block_(seed) {}
    void Fill(uint32_t* r, std::size_t n) {
        std::size_t i = 0;
        for (; i < n && used_ < 4; ++i) r[i] = out_[used_++];
        for (; i + 4 <= n; i += 4) block_.Next(r + i);
        if (i < n) {
            block_.Next(out_);
            used_ = 0;
            for (; i < n; ++i) r[i] = out_[used_++];
        }
    }

private:
    Block block_;
    uint32_t out_[4] = {};
    int used_ = 4;
};

// Philox4x32-10 (Salmon et al. 2011) from Random123, key {seed, 0}.
class PhiloxBlock {
public:
    explicit PhiloxBlock(uint32_t seed) : key_{{seed, 0}} {}
    void Next(uint32_t* out) {
        const auto y = philox_(ctr_, key_);
        std::memcpy(out, y.v, sizeof y.v);
        for (auto& c : ctr_.v)
            if (++c != 0) break;
    }

private:
    r123::Philox4x32_R<10> philox_;
    r123::Philox4x32_R<10>::ctr_type ctr_{{0, 0, 0, 0}};
    r123::Philox4x32_R<10>::key_type key_;
};

}  // namespace

void SeekQuasiRandomForTest(Stream* s, uint32_t point) {
    if (auto* sobol = dynamic_cast<Word32Stream<Sobol>*>(s)) sobol->generator().Seek(point);
    if (auto* niederreiter = dynamic_cast<Word32Stream<Niederreiter>*>(s)) niederreiter->generator().Seek(point);
}

// ARS-5 (Salmon et al. 2011): AES rounds with a Weyl sequence of round keys.
// AES-NI when the processor has it, else a table-free software round.
namespace ars {

struct Block128 {
    uint64_t lo, hi;
};

uint8_t Xtime(uint8_t b) { return static_cast<uint8_t>((b << 1) ^ ((b & 0x80) ? 0x1B : 0)); }

const std::array<uint8_t, 256>& SBox() {
    static const std::array<uint8_t, 256> box = [] {
        std::array<uint8_t, 256> s{};
        // Multiplicative inverse by walking the generator 3, then the affine map.
        uint8_t p = 1, q = 1;
        do {
            p = static_cast<uint8_t>(p ^ Xtime(p));  // p *= 3
            q ^= static_cast<uint8_t>(q << 1);       // q /= 3
            q ^= static_cast<uint8_t>(q << 2);
            q ^= static_cast<uint8_t>(q << 4);
            if (q & 0x80) q ^= 0x09;
            auto rot = [](uint8_t v, int k) { return static_cast<uint8_t>((v << k) | (v >> (8 - k))); };
            s[p] = static_cast<uint8_t>(q ^ rot(q, 1) ^ rot(q, 2) ^ rot(q, 3) ^ rot(q, 4) ^ 0x63);
        } while (p != 1);
        s[0] = 0x63;
        return s;
    }();
    return box;
}

// One AES encryption round on a little-endian 16-byte state, as AESENC
// (last = false) or AESENCLAST (last = true) computes it.
Block128 SoftRound(Block128 v, Block128 key, bool last) {
    uint8_t s[16], t[16];
    std::memcpy(s, &v, 16);
    const auto& box = SBox();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t[4 * c + r] = box[s[4 * ((c + r) % 4) + r]];
    if (!last) {
        for (int c = 0; c < 4; ++c) {
            uint8_t* col = t + 4 * c;
            const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
            const uint8_t all = a0 ^ a1 ^ a2 ^ a3;
            col[0] = a0 ^ all ^ Xtime(a0 ^ a1);
            col[1] = a1 ^ all ^ Xtime(a1 ^ a2);
            col[2] = a2 ^ all ^ Xtime(a2 ^ a3);
            col[3] = a3 ^ all ^ Xtime(a3 ^ a0);
        }
    }
    Block128 out;
    std::memcpy(&out, t, 16);
    out.lo ^= key.lo, out.hi ^= key.hi;
    return out;
}

constexpr uint64_t kWeylLo = 0x9E3779B97F4A7C15ull, kWeylHi = 0xBB67AE8584CAA73Bull;
constexpr int kRounds = 5;

Block128 SoftArs(Block128 ctr, Block128 key) {
    Block128 v{ctr.lo ^ key.lo, ctr.hi ^ key.hi};
    for (int round = 1; round <= kRounds; ++round) {
        key.lo += kWeylLo, key.hi += kWeylHi;
        v = SoftRound(v, key, round == kRounds);
    }
    return v;
}

__attribute__((target("aes,sse4.1"))) Block128 HardArs(Block128 ctr, Block128 key) {
    const __m128i weyl = _mm_set_epi64x(static_cast<long long>(kWeylHi), static_cast<long long>(kWeylLo));
    __m128i k = _mm_set_epi64x(static_cast<long long>(key.hi), static_cast<long long>(key.lo));
    __m128i v = _mm_xor_si128(_mm_set_epi64x(static_cast<long long>(ctr.hi), static_cast<long long>(ctr.lo)), k);
    for (int round = 1; round < kRounds; ++round) {
        k = _mm_add_epi64(k, weyl);
        v = _mm_aesenc_si128(v, k);
    }
    k = _mm_add_epi64(k, weyl);
    v = _mm_aesenclast_si128(v, k);
    Block128 out;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&out), v);
    return out;
}

bool HaveAesNi() {
    static const bool have = __builtin_cpu_supports("aes");
    return have;
}

}  // namespace ars

// Both ARS paths, for the test that checks one against the other.
void ArsBlockForTest(const uint64_t ctr[2], const uint64_t key[2], bool hardware, uint64_t out[2]) {
    const ars::Block128 c{ctr[0], ctr[1]}, k{key[0], key[1]};
    const ars::Block128 v = hardware && ars::HaveAesNi() ? ars::HardArs(c, k) : ars::SoftArs(c, k);
    out[0] = v.lo, out[1] = v.hi;
}

namespace {

class Ars5Block {
public:
    explicit Ars5Block(uint32_t seed) : key_{seed, 0} {}
    void Next(uint32_t* out) {
        const ars::Block128 v = ars::HaveAesNi() ? ars::HardArs(ctr_, key_) : ars::SoftArs(ctr_, key_);
        std::memcpy(out, &v, 16);
        if (++ctr_.lo == 0) ++ctr_.hi;
    }

private:
    ars::Block128 key_;
    ars::Block128 ctr_{0, 0};
};

// The processor's hardware source; the seed is ignored.
class Nondeterministic : public Word32Generator {
public:
    // Asked of cpuid directly: not every compiler knows "rdrnd" as a feature name.
    static bool Available() {
        unsigned int a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_RDRND) != 0;
    }
    __attribute__((target("rdrnd"))) void Fill(uint32_t* r, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            unsigned int w = 0;
            int tries = 0;
            while (!_rdrand32_step(&w)) {
                if (++tries == kRetries) {
                    failed_ = true;
                    w = 0;
                    break;
                }
            }
            r[i] = w;
        }
    }
    int status() const { return failed_ ? kNondeterministicRetries : kOk; }

private:
    static constexpr int kRetries = 10;
    bool failed_ = false;
};

// MCG31m1: x = 1132489760 x mod (2^31 - 1), u = x / m.
class Mcg31 final : public Stream {
public:
    explicit Mcg31(uint32_t seed) : x_(seed % kM) {
        if (x_ == 0) x_ = 1;
    }
    void Uniform(double* r, std::size_t n) override {
        for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<double>(Next()) * (1.0 / kM);
    }
    void Words(void* r, std::size_t n) override {
        auto* w = static_cast<uint32_t*>(r);
        for (std::size_t i = 0; i < n; ++i) w[i] = static_cast<uint32_t>(Next());
    }

private:
    static constexpr uint64_t kM = 2147483647, kA = 1132489760;
    uint64_t Next() {
        const uint64_t p = kA * x_;
        uint64_t x = (p & kM) + (p >> 31);
        if (x >= kM) x -= kM;
        return x_ = x;
    }
    uint64_t x_;
};

// MCG59: x = 13^13 x mod 2^59, u = x / 2^59; eight-byte words.
class Mcg59 final : public Stream {
public:
    explicit Mcg59(uint32_t seed) : x_(seed & kMask) {
        if (x_ == 0) x_ = 1;
    }
    void Uniform(double* r, std::size_t n) override {
        for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<double>(Next()) * 0x1p-59;
    }
    void Words(void* r, std::size_t n) override {
        for (std::size_t i = 0; i < n; ++i) {
            const uint64_t w = Next();
            std::memcpy(static_cast<char*>(r) + 8 * i, &w, 8);
        }
    }
    void Bits32(uint32_t* r, std::size_t n) override {
        for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<uint32_t>(Next() >> 27);
    }

private:
    static constexpr uint64_t kA = 302875106592253ull, kMask = (uint64_t{1} << 59) - 1;
    uint64_t Next() { return x_ = (kA * x_) & kMask; }
    uint64_t x_;
};

// 32-bit Miller-Rabin with the bases 2, 7 and 61, exact below 2^32.
uint64_t PowMod(uint64_t b, uint64_t e, uint64_t m) {
    uint64_t r = 1;
    for (b %= m; e; e >>= 1, b = b * b % m)
        if (e & 1) r = r * b % m;
    return r;
}

bool IsPrime(uint32_t n) {
    if (n < 2) return false;
    for (uint32_t p : {2u, 3u, 5u, 7u, 61u})
        if (n % p == 0) return n == p;
    uint32_t d = n - 1;
    int s = 0;
    while ((d & 1) == 0) d >>= 1, ++s;
    for (uint64_t a : {2u, 7u, 61u}) {
        uint64_t x = PowMod(a, d, n);
        if (x == 1 || x == n - 1) continue;
        bool composite = true;
        for (int i = 1; i < s && composite; ++i) {
            x = x * x % n;
            if (x == n - 1) composite = false;
        }
        if (composite) return false;
    }
    return true;
}

bool IsPrimitiveRoot(uint64_t g, uint32_t p) {
    uint32_t rest = p - 1;
    for (uint32_t q = 2; q * q <= rest; ++q) {
        if (rest % q) continue;
        if (PowMod(g, (p - 1) / q, p) == 1) return false;
        while (rest % q == 0) rest /= q;
    }
    return rest == 1 || PowMod(g, (p - 1) / rest, p) != 1;
}

}  // namespace

// Set k's component i takes the (4k+i)-th prime below 2^24, counting down
// from the largest, and the smallest primitive root modulo it that is at
// least 2^16 + 97(4k+i).
void WichmannHillSet(int k, uint32_t moduli[4], uint32_t multipliers[4]) {
    uint32_t candidate = 1u << 24;
    int found = 0;
    while (found <= 4 * k + 3) {
        do --candidate;
        while (!IsPrime(candidate));
        if (found >= 4 * k) {
            const int i = found - 4 * k;
            moduli[i] = candidate;
            uint32_t g = 65536u + 97u * static_cast<uint32_t>(found);
            while (!IsPrimitiveRoot(g, candidate)) ++g;
            multipliers[i] = g;
        }
        ++found;
    }
}

namespace {

// Wichmann-Hill: four multiplicative generators, u = (x1/m1 + ... + x4/m4) mod 1.
class WichmannHill final : public Stream {
public:
    WichmannHill(int set, uint32_t seed) {
        WichmannHillSet(set, m_, a_);
        for (int i = 0; i < 4; ++i) x_[i] = 1;
        x_[0] = seed % m_[0];
        if (x_[0] == 0) x_[0] = 1;
    }
    void Uniform(double* r, std::size_t n) override {
        for (std::size_t i = 0; i < n; ++i) {
            double u = 0.0;
            for (int c = 0; c < 4; ++c) {
                x_[c] = static_cast<uint32_t>(static_cast<uint64_t>(a_[c]) * x_[c] % m_[c]);
                u += static_cast<double>(x_[c]) / m_[c];
            }
            u -= std::floor(u);
            r[i] = u < 1.0 ? u : 0.0;
        }
    }
    void Words(void* r, std::size_t n) override { Bits32(static_cast<uint32_t*>(r), n); }

private:
    uint32_t m_[4], a_[4], x_[4];
};

// ---- Generator table ----

struct BrngInfo {
    int32_t base;
    int32_t sets;  // codes base .. base + sets - 1 are valid
    int32_t nseeds, includes_zero, word_size, nbits;
};

constexpr BrngInfo kBrngs[] = {
    {kMcg31, 1, 1, 0, 4, 31},
    {kR250, 1, 1, 1, 4, 32},
    {kMrg32k3a, 1, 6, 1, 4, 32},
    {kMcg59, 1, 1, 0, 8, 59},
    {kWichmannHill, kWichmannHillSets, 1, 1, 4, 32},
    {kSobol, 1, 1, 1, 4, 32},
    {kNiederreiter, 1, 1, 1, 4, 32},
    {kMt19937, 1, 1, 1, 4, 32},
    {kMt2203, kMt2203Sets, 1, 1, 4, 32},
    {kSfmt19937, 1, 1, 1, 4, 32},
    {kNondeterministic, 1, 0, 1, 4, 32},
    {kArs5, 1, 1, 1, 4, 32},
    {kPhilox4x32x10, 1, 1, 1, 4, 32},
};

const BrngInfo* FindBrng(int32_t brng) {
    for (const BrngInfo& info : kBrngs)
        if (brng >= info.base && brng < info.base + info.sets) return &info;
    return nullptr;
}

Stream* MakeStream(int32_t brng, const BrngInfo& info, int32_t nseeds, const uint32_t* seeds) {
    const uint32_t seed = nseeds > 0 ? seeds[0] : 1u;
    switch (info.base) {
        case kMcg31: return new (std::nothrow) Mcg31(seed);
        case kR250: return new (std::nothrow) Word32Stream<R250>(seed);
        case kMrg32k3a: return new (std::nothrow) Word32Stream<Mrg32k3a>(nseeds, seeds);
        case kMcg59: return new (std::nothrow) Mcg59(seed);
        case kWichmannHill: return new (std::nothrow) WichmannHill(brng - kWichmannHill, seed);
        case kSobol: return new (std::nothrow) Word32Stream<Sobol>(seed);
        case kNiederreiter: return new (std::nothrow) Word32Stream<Niederreiter>(seed);
        case kMt19937: return new (std::nothrow) Word32Stream<Mt19937>(0x9908B0DFu, kMt19937Tempering, seed);
        case kMt2203: {
            const uint32_t set = static_cast<uint32_t>(brng - kMt2203), key[2] = {seed, set};
            return new (std::nothrow) Word32Stream<Mt2203>(kMt2203Twist[set], kMt2203Tempering[set], key, 2);
        }
        case kSfmt19937: return new (std::nothrow) Word32Stream<Sfmt19937>(seed);
        case kNondeterministic: return new (std::nothrow) Word32Stream<Nondeterministic>();
        case kArs5: return new (std::nothrow) Word32Stream<CounterBased<Ars5Block>>(seed);
        case kPhilox4x32x10: return new (std::nothrow) Word32Stream<CounterBased<PhiloxBlock>>(seed);
        default: return nullptr;
    }
}

// The entry points reported in the properties.
int InitEntry(Stream** stream, int32_t brng, uint32_t seed) { return NewStream(stream, brng, seed); }
int FloatEntry(Stream* s, int32_t n, float* r) {
    double u[kBlock];
    for (int32_t done = 0; done < n;) {
        const int32_t m = std::min<int32_t>(kBlock, n - done);
        s->Uniform(u, m);
        for (int32_t i = 0; i < m; ++i) r[done + i] = static_cast<float>(u[i]);
        done += m;
    }
    return s->status();
}
int DoubleEntry(Stream* s, int32_t n, double* r) {
    s->Uniform(r, static_cast<std::size_t>(n));
    return s->status();
}
int IntEntry(Stream* s, int32_t n, uint32_t* r) {
    s->Words(r, static_cast<std::size_t>(n));
    return s->status();
}

void FillProperties(const BrngInfo& info, int32_t state_size, BrngProperties* p) {
    p->stream_state_size = state_size;
    p->nseeds = info.nseeds;
    p->includes_zero = info.includes_zero;
    p->word_size = info.word_size;
    p->nbits = info.nbits;
    p->init_stream = reinterpret_cast<void*>(&InitEntry);
    p->sgen = reinterpret_cast<void*>(&FloatEntry);
    p->dgen = reinterpret_cast<void*>(&DoubleEntry);
    p->igen = reinterpret_cast<void*>(&IntEntry);
}

// State sizes as reported: the bytes of each generator's stream object.
int32_t StateSize(int32_t base) {
    switch (base) {
        case kMcg31: return sizeof(Mcg31);
        case kR250: return sizeof(Word32Stream<R250>);
        case kMrg32k3a: return sizeof(Word32Stream<Mrg32k3a>);
        case kMcg59: return sizeof(Mcg59);
        case kWichmannHill: return sizeof(WichmannHill);
        case kSobol: return sizeof(Word32Stream<Sobol>);
        case kNiederreiter: return sizeof(Word32Stream<Niederreiter>);
        case kMt19937: return sizeof(Word32Stream<Mt19937>);
        case kMt2203: return sizeof(Word32Stream<Mt2203>);
        case kSfmt19937: return sizeof(Word32Stream<Sfmt19937>);
        case kNondeterministic: return sizeof(Word32Stream<Nondeterministic>);
        case kArs5: return sizeof(Word32Stream<CounterBased<Ars5Block>>);
        default: return sizeof(Word32Stream<CounterBased<PhiloxBlock>>);
    }
}

}  // namespace

int NewStreamEx(Stream** stream, int32_t brng, int32_t nseeds, const uint32_t* seeds) {
    if (stream == nullptr) return kNullPointer;
    *stream = nullptr;
    if (nseeds < 0 || (nseeds > 0 && seeds == nullptr)) return kBadArgs;
    const BrngInfo* info = FindBrng(brng);
    if (info == nullptr) return kInvalidBrng;
    if (info->base == kNondeterministic && !Nondeterministic::Available()) return kNondeterministicUnsupported;
    Stream* s = nullptr;
    try {
        s = MakeStream(brng, *info, nseeds, seeds);
    } catch (...) {  // the quasi-random engines allocate their tables
        s = nullptr;
    }
    if (s == nullptr) return kMemory;
    s->brng = brng;
    FillProperties(*info, StateSize(info->base), &s->properties);
    *stream = s;
    return kOk;
}

int NewStream(Stream** stream, int32_t brng, uint32_t seed) { return NewStreamEx(stream, brng, 1, &seed); }

int DeleteStream(Stream** stream) {
    if (stream == nullptr || *stream == nullptr) return kNullPointer;
    delete *stream;
    *stream = nullptr;
    return kOk;
}

int GetBrngProperties(int32_t brng, BrngProperties* properties) {
    if (properties == nullptr) return kNullPointer;
    const BrngInfo* info = FindBrng(brng);
    if (info == nullptr) return kInvalidBrng;
    FillProperties(*info, StateSize(info->base), properties);
    return kOk;
}

}  // namespace kit::rng
