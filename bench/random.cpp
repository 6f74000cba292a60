// Random streams against the standard library: 10^6 draws into a vector,
// through the library's draw exports (MT19937, MRG32k3a, Philox4x32-10) and
// through std::mt19937 with the standard distributions, in the same run.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "zel/zel_objects.h"
#include "zel/zel_stats.h"

namespace {

// Each iteration writes 10^6 values, the count reported as items processed.
constexpr int32_t kDraws = 1000000;

template <class Draw>
void Library(benchmark::State& state, Draw draw) {
    // The benchmark's argument picks the generator and 7 is the seed; the stream and the output
    // vector are made once and reused, so only the draws are timed.
    ZelBrngStream* s = ZelBrngNewStream(static_cast<int32_t>(state.range(0)), 7);
    ZelVector* v = ZelVectorAlloc(kDraws, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    for (auto _ : state) {
        // Each call refills all of v, and its return value is kept live.
        benchmark::DoNotOptimize(draw(s, v));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    ZelVectorFree(v);
    ZelBrngFree(s);
}

template <class Dist>
void Standard(benchmark::State& state, Dist dist) {
    // The same seed 7 as the library's streams, but the engines differ, so the two sides compare
    // cost, not values.
    std::mt19937 g(7);
    std::vector<double> v(kDraws);
    for (auto _ : state) {
        // Integer results from the Poisson and raw-bits cases are converted to double, to match
        // the library's double vector.
        for (auto& x : v) x = static_cast<double>(dist(g));
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void Generators(benchmark::internal::Benchmark* b) {
    // Registers each library benchmark once per generator; the standard ones take no argument and
    // run once.
    b->Arg(ZEL_BRNG_MT19937)->Arg(ZEL_BRNG_MRG32K3A)->Arg(ZEL_BRNG_PHILOX4X32X10)->Unit(benchmark::kMillisecond);
}

void UniformLib(benchmark::State& st) {
    Library(st, [](auto s, auto v) { return ZelBrngUniformD(s, v, 0.0, 1.0); });
}
void UniformStd(benchmark::State& st) { Standard(st, std::uniform_real_distribution<double>(0.0, 1.0)); }
void GaussianIcdfLib(benchmark::State& st) {
    // The three Gaussian benchmarks differ only in the last argument passed to ZelBrngGaussian.
    Library(st, [](auto s, auto v) { return ZelBrngGaussian(s, v, 0.0, 1.0, 0); });
}
void GaussianBoxMullerLib(benchmark::State& st) {
    Library(st, [](auto s, auto v) { return ZelBrngGaussian(s, v, 0.0, 1.0, 1); });
}
void GaussianBoxMuller2Lib(benchmark::State& st) {
    Library(st, [](auto s, auto v) { return ZelBrngGaussian(s, v, 0.0, 1.0, 2); });
}
void GaussianStd(benchmark::State& st) { Standard(st, std::normal_distribution<double>(0.0, 1.0)); }
void PoissonLib(benchmark::State& st) {
    // Mean 20, as in the standard Poisson case below.
    Library(st, [](auto s, auto v) { return ZelBrngPoisson(s, v, 20.0, 0); });
}
void PoissonStd(benchmark::State& st) { Standard(st, std::poisson_distribution<int>(20.0)); }
void Bits32Lib(benchmark::State& st) {
    Library(st, [](auto s, auto v) { return ZelBrngUniformBits32(s, v); });
}
void Bits32Std(benchmark::State& st) {
    // Raw 32-bit engine output with no distribution applied.
    Standard(st, [](std::mt19937& g) { return g(); });
}

}  // namespace

BENCHMARK(UniformLib)->Apply(Generators);
BENCHMARK(UniformStd)->Unit(benchmark::kMillisecond);
BENCHMARK(GaussianIcdfLib)->Apply(Generators);
BENCHMARK(GaussianBoxMullerLib)->Apply(Generators);
BENCHMARK(GaussianBoxMuller2Lib)->Apply(Generators);
BENCHMARK(GaussianStd)->Unit(benchmark::kMillisecond);
BENCHMARK(PoissonLib)->Apply(Generators);
BENCHMARK(PoissonStd)->Unit(benchmark::kMillisecond);
BENCHMARK(Bits32Lib)->Apply(Generators);
BENCHMARK(Bits32Std)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
