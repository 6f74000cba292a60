// Tempering search for the MT2203 sets (not part of the build; prints the
// table kept in src/kit/random/rng_engines.cpp).
//
//   g++ -O3 -march=native -std=c++20 -pthread scripts/mt2203_tempering.cpp -o /tmp/mt2203_tempering
//   /tmp/mt2203_tempering 0x80B20000 0x805F0001 ...   (the twist values, set 0 first)
//
// Tempering as in the dynamic creator of Matsumoto and Nishimura for 32-bit
// words: y ^= y >> 12; y ^= (y << 7) & b; y ^= (y << 15) & c; y ^= y >> 18.
// b and c are chosen from the top bit down as the dynamic creator does:
// at level v (0 = top bit) the bits of b and c that reach output bit v are
// tried (b bit v, c bit v, and b bit v + 22 when c bit v is set), and a
// choice is kept when it gives the largest k(v + 1), the number of
// successive outputs whose top v + 1 bits are equidistributed. The first 15
// levels keep every best choice (at most kKeep of them, first found first),
// the later levels only the first best one.
//
// k(v) is found directly: the state's 2203 bits are the unknowns, every
// output bit is a vector over them, and k(v) is the number of outputs before
// the first one whose top v bits are linearly dependent on those before
// (Gaussian elimination over GF(2)); it is at most floor(2203 / v).
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int kN = 69, kM = 34, kR = 5, kP = 2203, kWords = (kP + 63) / 64;
constexpr int kShift0 = 12, kShiftB = 7, kShiftC = 15, kShift1 = 18;
constexpr int kHardLevels = 15, kKeep = 8;

using Vec = std::array<uint64_t, kWords>;
using Word = std::array<Vec, 32>;  // bit j (0 = least significant)

inline void Xor(Vec& a, const Vec& b) {
    for (int i = 0; i < kWords; ++i) a[i] ^= b[i];
}

// The untempered outputs of the generator as vectors over the state bits.
std::vector<Word> SymbolicOutputs(uint32_t a, int count) {
    std::vector<Word> mt(kN);
    int var = 0;
    for (int k = 0; k < kN; ++k)
        for (int j = 0; j < 32; ++j) {
            mt[k][j].fill(0);
            if (k == 0 && j < kR) continue;  // unused bits of the first word
            mt[k][j][var / 64] |= uint64_t{1} << (var % 64);
            ++var;
        }
    std::vector<Word> out;
    while (static_cast<int>(out.size()) < count) {
        for (int k = 0; k < kN; ++k) {
            const Word& hi = mt[k];
            const Word& lo = mt[(k + 1) % kN];
            Word y;
            for (int j = 0; j < 32; ++j) y[j] = j < kR ? lo[j] : hi[j];
            Word r = mt[(k + kM) % kN];
            for (int j = 0; j < 31; ++j) Xor(r[j], y[j + 1]);
            for (int j = 0; j < 32; ++j)
                if ((a >> j) & 1u) Xor(r[j], y[0]);
            mt[k] = r;
        }
        for (int k = 0; k < kN && static_cast<int>(out.size()) < count; ++k) out.push_back(mt[k]);
    }
    return out;
}

// Row j of the tempering's matrix: the input bits that output bit j sums.
std::array<uint32_t, 32> TemperingRows(uint32_t b, uint32_t c) {
    auto temper = [&](uint32_t y) {
        y ^= y >> kShift0;
        y ^= (y << kShiftB) & b;
        y ^= (y << kShiftC) & c;
        y ^= y >> kShift1;
        return y;
    };
    std::array<uint32_t, 32> rows{};
    for (int i = 0; i < 32; ++i) {
        const uint32_t col = temper(uint32_t{1} << i);
        for (int j = 0; j < 32; ++j)
            if ((col >> j) & 1u) rows[j] |= uint32_t{1} << i;
    }
    return rows;
}

int EquidistributionK(const std::vector<Word>& outputs, uint32_t b, uint32_t c, int v) {
    const auto rows = TemperingRows(b, c);
    std::vector<Vec> basis(kP);
    std::vector<char> has(kP, 0);
    const int limit = kP / v;
    for (int t = 0; t < limit; ++t) {
        for (int bit = 31; bit > 31 - v; --bit) {
            Vec x{};
            for (int i = 0; i < 32; ++i)
                if ((rows[bit] >> i) & 1u) Xor(x, outputs[t][i]);
            for (;;) {
                int lead = -1;
                for (int w = kWords - 1; w >= 0; --w)
                    if (x[w]) {
                        lead = w * 64 + 63 - __builtin_clzll(x[w]);
                        break;
                    }
                if (lead < 0) return t;
                if (!has[lead]) {
                    basis[lead] = x;
                    has[lead] = 1;
                    break;
                }
                Xor(x, basis[lead]);
            }
        }
    }
    return limit;
}

struct Mask {
    uint32_t b, c;
};

uint32_t Top(int v) { return 0x80000000u >> v; }

// Choices at level v from one (b, c).
std::vector<Mask> Candidates(Mask m, int v) {
    std::vector<Mask> out;
    std::vector<uint32_t> cs = {m.c};
    if (v + kShiftC < 32) cs = {m.c | Top(v), m.c & ~Top(v)};
    for (uint32_t c : cs) {
        std::vector<uint32_t> bv = {0};
        if (v + kShiftB < 32) bv = {Top(v), 0};
        std::vector<uint32_t> bt = {0};
        if (v + kShiftB + kShiftC < 32 && (c & Top(v))) bt = {Top(v + kShiftB + kShiftC), 0};
        for (uint32_t x : bt)
            for (uint32_t y : bv) {
                uint32_t b = m.b & ~Top(v);
                if (v + kShiftB + kShiftC < 32) b &= ~Top(v + kShiftB + kShiftC);
                out.push_back({b | x | y, c});
            }
    }
    return out;
}

Mask Search(uint32_t a) {
    const std::vector<Word> outputs = SymbolicOutputs(a, kP);
    std::vector<Mask> nodes = {{0, 0}};
    for (int v = 0; v < 32; ++v) {
        const std::size_t keep = v < kHardLevels ? kKeep : 1;
        std::vector<Mask> best;
        int bestK = -1;
        for (Mask node : nodes)
            for (Mask m : Candidates(node, v)) {
                const int k = EquidistributionK(outputs, m.b, m.c, v + 1);
                if (k > bestK) {
                    bestK = k;
                    best.clear();
                }
                if (k == bestK && best.size() < keep) best.push_back(m);
            }
        nodes = best;
    }
    return nodes.front();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<uint32_t> twists;
    for (int i = 1; i < argc; ++i) twists.push_back(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 0)));
    std::vector<Mask> found(twists.size());
    std::vector<int> defect(twists.size());
    const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (std::size_t s = t; s < twists.size(); s += threads) {
                found[s] = Search(twists[s]);
                const std::vector<Word> outputs = SymbolicOutputs(twists[s], kP);
                int d = 0;
                for (int v = 1; v <= 32; ++v) d += kP / v - EquidistributionK(outputs, found[s].b, found[s].c, v);
                defect[s] = d;
                std::fprintf(stderr, "set %zu done\n", s);
            }
        });
    for (auto& th : pool) th.join();
    for (std::size_t s = 0; s < twists.size(); ++s)
        std::printf("    {0x%08Xu, 0x%08Xu},  // %zu: total dimension defect %d\n", found[s].b, found[s].c, s,
                    defect[s]);
}
