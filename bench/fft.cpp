// FFT plans and convolution side by side with FFTW used directly.
//
// Plans: forward and backward runs of ZelFftComputeFoward/Backward against
// FFTW plans of the same problem and flags (FFTW_ESTIMATE, out of place)
// executed directly. The plan's backward runs also apply the 1/d scale,
// which bare FFTW leaves out, and a real backward run copies the spectrum it
// must keep, while the reference destroys its input; one-dimensional real
// backward runs are also timed against FFTW_PRESERVE_INPUT plans.
//
// Convolution: vslConv of 10^5 by 31 (direct sums) against a plain direct
// loop and a hand-written FFTW convolution (power-of-two length, plans made
// per call as a one-shot routine must), and of 10^5 by 10^5 against the
// hand-written FFTW convolution.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pair.hpp"
#include "zel/zel.h"

namespace {

using bench::RunPair;

struct Problem {
    const char* name;
    bool real;
    std::vector<int32_t> lengths;
    int32_t pages;
};

const Problem kProblems[] = {
    {"complex_65536", false, {65536}, 1},      {"real_1048576", true, {1048576}, 1},
    {"complex_512x512", false, {512, 512}, 1}, {"real_512x512", true, {512, 512}, 1},
    {"real_1024_x64pages", true, {1024}, 64},
};

void Fill(double* p, size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    for (size_t k = 0; k < n; ++k) p[k] = u(g);
}

// An FFTW plan of the same problem on buffers of its own.
struct Reference {
    double* in = nullptr;
    double* out = nullptr;
    fftw_plan plan = nullptr;

    Reference(const Problem& pb, bool forward, int64_t d, int64_t c, unsigned extra_flags = 0) {
        const int rank = static_cast<int>(pb.lengths.size());
        std::vector<int> n(pb.lengths.begin(), pb.lengths.end());
        const int64_t real_doubles = d * pb.pages, spectrum_doubles = 2 * c * pb.pages;
        if (!pb.real) {
            in = fftw_alloc_real(static_cast<size_t>(2 * d * pb.pages));
            out = fftw_alloc_real(static_cast<size_t>(2 * d * pb.pages));
            Fill(in, static_cast<size_t>(2 * d * pb.pages), 1);
            plan = fftw_plan_many_dft(rank, n.data(), pb.pages, reinterpret_cast<fftw_complex*>(in), nullptr, 1,
                                      static_cast<int>(d), reinterpret_cast<fftw_complex*>(out), nullptr, 1,
                                      static_cast<int>(d), forward ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
        } else if (forward) {
            in = fftw_alloc_real(static_cast<size_t>(real_doubles));
            out = fftw_alloc_real(static_cast<size_t>(spectrum_doubles));
            Fill(in, static_cast<size_t>(real_doubles), 1);
            plan = fftw_plan_many_dft_r2c(rank, n.data(), pb.pages, in, nullptr, 1, static_cast<int>(d),
                                          reinterpret_cast<fftw_complex*>(out), nullptr, 1, static_cast<int>(c),
                                          FFTW_ESTIMATE);
        } else {
            in = fftw_alloc_real(static_cast<size_t>(spectrum_doubles));
            out = fftw_alloc_real(static_cast<size_t>(real_doubles));
            Fill(in, static_cast<size_t>(spectrum_doubles), 1);
            plan = fftw_plan_many_dft_c2r(rank, n.data(), pb.pages, reinterpret_cast<fftw_complex*>(in), nullptr, 1,
                                          static_cast<int>(c), out, nullptr, 1, static_cast<int>(d),
                                          FFTW_ESTIMATE | extra_flags);
        }
    }
    ~Reference() {
        fftw_destroy_plan(plan);
        fftw_free(in);
        fftw_free(out);
    }
};

void Transform(benchmark::State& state, const Problem& pb, bool forward, unsigned extra_flags) {
    ZelFftPlan* p = ZelFftAlloc(pb.real ? ZEL_FFT_REAL : ZEL_FFT_COMPLEX, static_cast<int32_t>(pb.lengths.size()),
                                pb.lengths.data(), pb.pages, nullptr, nullptr);
    if (p == nullptr) {
        state.SkipWithError("ZelFftAlloc failed");
        return;
    }
    const int64_t d = p->input_distance, c = p->output_distance;
    Fill(static_cast<double*>(p->input), static_cast<size_t>((pb.real ? 1 : 2) * d * pb.pages), 1);
    ZelFftComputeFoward(p, 0, 0);
    Reference ref(pb, forward, d, c, extra_flags);
    RunPair(
        state,
        [&] {
            if ((forward ? ZelFftComputeFoward(p, 0, 0) : ZelFftComputeBackward(p, 0, 0)) != 0)
                state.SkipWithError("run failed");
        },
        [&] { fftw_execute(ref.plan); });
    ZelFftFree(p);
}

// ---- convolution ----------------------------------------------------------

void DirectLoop(const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& z) {
    const int64_t nx = static_cast<int64_t>(x.size()), ny = static_cast<int64_t>(y.size());
    for (int64_t k = 0; k < nx + ny - 1; ++k) {
        double s = 0;
        for (int64_t i = std::max<int64_t>(0, k - ny + 1); i <= std::min(k, nx - 1); ++i) s += x[i] * y[k - i];
        z[k] = s;
    }
}

void FftwConvolution(const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& z) {
    const size_t full = x.size() + y.size() - 1;
    size_t n = 1;
    while (n < full) n *= 2;
    double* a = fftw_alloc_real(n);
    double* b = fftw_alloc_real(n);
    fftw_complex* fa = fftw_alloc_complex(n / 2 + 1);
    fftw_complex* fb = fftw_alloc_complex(n / 2 + 1);
    fftw_plan pa = fftw_plan_dft_r2c_1d(static_cast<int>(n), a, fa, FFTW_ESTIMATE);
    fftw_plan pb = fftw_plan_dft_r2c_1d(static_cast<int>(n), b, fb, FFTW_ESTIMATE);
    fftw_plan back = fftw_plan_dft_c2r_1d(static_cast<int>(n), fa, a, FFTW_ESTIMATE);
    std::copy(x.begin(), x.end(), a);
    std::fill(a + x.size(), a + n, 0.0);
    std::copy(y.begin(), y.end(), b);
    std::fill(b + y.size(), b + n, 0.0);
    fftw_execute(pa);
    fftw_execute(pb);
    for (size_t k = 0; k <= n / 2; ++k) {
        const double re = fa[k][0] * fb[k][0] - fa[k][1] * fb[k][1];
        const double im = fa[k][0] * fb[k][1] + fa[k][1] * fb[k][0];
        fa[k][0] = re / static_cast<double>(n);
        fa[k][1] = im / static_cast<double>(n);
    }
    fftw_execute(back);
    std::copy(a, a + full, z.begin());
    fftw_destroy_plan(pa);
    fftw_destroy_plan(pb);
    fftw_destroy_plan(back);
    fftw_free(a);
    fftw_free(b);
    fftw_free(fa);
    fftw_free(fb);
}

void Convolution(benchmark::State& state, int32_t nx, int32_t ny, bool direct_reference) {
    const ZelTypeFlags flags = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
    ZelVector* x = ZelVectorAlloc(nx, flags);
    ZelVector* y = ZelVectorAlloc(ny, flags);
    ZelVector* z = ZelVectorAlloc(nx + ny - 1, flags);
    Fill(static_cast<double*>(x->data), nx, 1);
    Fill(static_cast<double*>(y->data), ny, 2);
    std::vector<double> rx(static_cast<double*>(x->data), static_cast<double*>(x->data) + nx);
    std::vector<double> ry(static_cast<double*>(y->data), static_cast<double*>(y->data) + ny);
    std::vector<double> rz(static_cast<size_t>(nx + ny - 1));
    RunPair(
        state,
        [&] {
            if (vslConv(reinterpret_cast<ZelArray*>(x), reinterpret_cast<ZelArray*>(y),
                        reinterpret_cast<ZelArray*>(z)) != 0)
                state.SkipWithError("vslConv failed");
        },
        [&] {
            if (direct_reference) {
                DirectLoop(rx, ry, rz);
            } else {
                FftwConvolution(rx, ry, rz);
            }
        });
    ZelVectorFree(x);
    ZelVectorFree(y);
    ZelVectorFree(z);
}

void Configure(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
}

void RegisterAll() {
    for (const Problem& pb : kProblems) {
        for (bool forward : {true, false}) {
            const std::string name = std::string(forward ? "Forward/" : "Backward/") + pb.name;
            Configure(benchmark::RegisterBenchmark(
                name.c_str(), [&pb, forward](benchmark::State& s) { Transform(s, pb, forward, 0); }));
        }
        // One dimension: also against FFTW keeping its input, as the plan does.
        if (pb.real && pb.lengths.size() == 1) {
            const std::string name = std::string("Backward/") + pb.name + "_vs_preserve_input";
            Configure(benchmark::RegisterBenchmark(
                name.c_str(), [&pb](benchmark::State& s) { Transform(s, pb, false, FFTW_PRESERVE_INPUT); }));
        }
    }
    struct Conv {
        const char* name;
        int32_t nx, ny;
        bool direct;
    };
    for (const Conv& c :
         {Conv{"Conv/100000x31_vs_direct_loop", 100000, 31, true}, Conv{"Conv/100000x31_vs_fftw", 100000, 31, false},
          Conv{"Conv/100000x100000_vs_fftw", 100000, 100000, false}}) {
        Configure(
            benchmark::RegisterBenchmark(c.name, [c](benchmark::State& s) { Convolution(s, c.nx, c.ny, c.direct); }));
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
