// FFT plans and convolution side by side with FFTW used directly.
//
// Plans: forward and backward runs of ZelFftComputeFoward/Backward against
// FFTW_MEASURE plans of the same problem (out of place, unbounded planning
// time, made here on the reference's own arrays) executed directly. The
// plan's backward runs also apply the 1/d scale, which bare FFTW leaves out.
// A real backward transform destroys its input: the plan runs it on a copy
// of the spectrum it must keep, and the reference restores its input from a
// copy before each run (run on what the previous run left, its time drifts
// with the values left there). Before the timed runs, the time of the first
// plan of each problem (creation and a run each way, planning included) and
// of a repeat plan is printed.
//
// Convolution: vslConv and vslCorr against a hand-written FFTW convolution
// (power-of-two length, out of place, FFTW_MEASURE plans and buffers made
// once), at 10^5 by 10^5 and 10^5 by 31, and the short kernel also against
// a plain direct loop.
//
// Planning wisdom is forgotten between the library's plans and the
// reference's, so neither inherits the other's measurements.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
    {"complex_1024", false, {1024}, 1},       {"complex_65536", false, {65536}, 1},
    {"complex_1048576", false, {1048576}, 1}, {"complex_1009", false, {1009}, 1},
    {"real_1048576", true, {1048576}, 1},     {"complex_512x512", false, {512, 512}, 1},
    {"real_512x512", true, {512, 512}, 1},    {"real_1024_x64pages", true, {1024}, 64},
};

void Fill(double* p, size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    for (size_t k = 0; k < n; ++k) p[k] = u(g);
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

ZelFftPlan* MakePlan(const Problem& pb) {
    return ZelFftAlloc(pb.real ? ZEL_FFT_REAL : ZEL_FFT_COMPLEX, static_cast<int32_t>(pb.lengths.size()),
                       pb.lengths.data(), pb.pages, nullptr, nullptr);
}

// An FFTW_MEASURE plan of the same problem on buffers of its own.
struct Reference {
    double* in = nullptr;
    double* out = nullptr;
    fftw_plan plan = nullptr;
    std::vector<double> pristine;  // input of a real backward transform

    Reference(const Problem& pb, bool forward, int64_t d, int64_t c) {
        const int rank = static_cast<int>(pb.lengths.size());
        std::vector<int> n(pb.lengths.begin(), pb.lengths.end());
        const int64_t real_doubles = d * pb.pages, spectrum_doubles = 2 * c * pb.pages;
        const int64_t in_doubles = !pb.real ? 2 * d * pb.pages : forward ? real_doubles : spectrum_doubles;
        const int64_t out_doubles = !pb.real ? 2 * d * pb.pages : forward ? spectrum_doubles : real_doubles;
        in = fftw_alloc_real(static_cast<size_t>(in_doubles));
        out = fftw_alloc_real(static_cast<size_t>(out_doubles));
        fftw_forget_wisdom();
        if (!pb.real) {
            plan = fftw_plan_many_dft(rank, n.data(), pb.pages, reinterpret_cast<fftw_complex*>(in), nullptr, 1,
                                      static_cast<int>(d), reinterpret_cast<fftw_complex*>(out), nullptr, 1,
                                      static_cast<int>(d), forward ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_MEASURE);
        } else if (forward) {
            plan = fftw_plan_many_dft_r2c(rank, n.data(), pb.pages, in, nullptr, 1, static_cast<int>(d),
                                          reinterpret_cast<fftw_complex*>(out), nullptr, 1, static_cast<int>(c),
                                          FFTW_MEASURE);
        } else {
            plan = fftw_plan_many_dft_c2r(rank, n.data(), pb.pages, reinterpret_cast<fftw_complex*>(in), nullptr, 1,
                                          static_cast<int>(c), out, nullptr, 1, static_cast<int>(d), FFTW_MEASURE);
        }
        fftw_forget_wisdom();
        Fill(in, static_cast<size_t>(in_doubles), 1);
        if (pb.real && !forward) pristine.assign(in, in + in_doubles);
    }
    void Run() {
        if (!pristine.empty()) std::copy(pristine.begin(), pristine.end(), in);
        fftw_execute(plan);
    }
    ~Reference() {
        fftw_destroy_plan(plan);
        fftw_free(in);
        fftw_free(out);
    }
};

// Planning time of the first plan of a problem in the process and of a
// repeat, each way: the first run of a new plan less the best of three
// runs after it.
void PlanningTimes() {
    std::printf("%-22s %12s %12s %12s %12s\n", "planning", "forward_s", "backward_s", "repeat_f_ms", "repeat_b_ms");
    for (const Problem& pb : kProblems) {
        double took[2][2] = {};
        for (auto& t : took) {
            ZelFftPlan* p = MakePlan(pb);
            if (p == nullptr) continue;
            for (int way = 0; way < 2; ++way) {
                auto run = [&] {
                    const auto start = std::chrono::steady_clock::now();
                    if ((way == 0 ? ZelFftComputeFoward(p, 0, 0) : ZelFftComputeBackward(p, 0, 0)) != 0)
                        std::printf("%s: run failed\n", pb.name);
                    return Since(start);
                };
                const double first = run();
                double best = run();
                for (int k = 0; k < 2; ++k) best = std::min(best, run());
                t[way] = first - best;
            }
            ZelFftFree(p);
        }
        std::printf("%-22s %12.3f %12.3f %12.3f %12.3f\n", pb.name, took[0][0], took[0][1], took[1][0] * 1e3,
                    took[1][1] * 1e3);
    }
    std::fflush(stdout);
}

void Transform(benchmark::State& state, const Problem& pb, bool forward) {
    ZelFftPlan* p = MakePlan(pb);
    if (p == nullptr) {
        state.SkipWithError("ZelFftAlloc failed");
        return;
    }
    const int64_t d = p->input_distance, c = p->output_distance;
    Fill(static_cast<double*>(p->input), static_cast<size_t>((pb.real ? 1 : 2) * d * pb.pages), 1);
    ZelFftComputeFoward(p, 0, 0);
    ZelFftComputeBackward(p, 0, 0);
    Reference ref(pb, forward, d, c);
    RunPair(
        state,
        [&] {
            if ((forward ? ZelFftComputeFoward(p, 0, 0) : ZelFftComputeBackward(p, 0, 0)) != 0)
                state.SkipWithError("run failed");
        },
        [&] { ref.Run(); });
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

// A convolution by hand: power-of-two length, buffers and FFTW_MEASURE plans
// made once, then per call copy in, two forward transforms, the scaled
// product, one backward transform and the copy out.
struct FftwConvolution {
    size_t n = 1, full = 0;
    double* a = nullptr;
    fftw_complex* fa = nullptr;
    fftw_complex* fb = nullptr;
    fftw_plan forward_a = nullptr, forward_b = nullptr, backward = nullptr;

    FftwConvolution(size_t nx, size_t ny) : full(nx + ny - 1) {
        while (n < full) n *= 2;
        a = fftw_alloc_real(n);
        fa = fftw_alloc_complex(n / 2 + 1);
        fb = fftw_alloc_complex(n / 2 + 1);
        fftw_forget_wisdom();
        forward_a = fftw_plan_dft_r2c_1d(static_cast<int>(n), a, fa, FFTW_MEASURE);
        forward_b = fftw_plan_dft_r2c_1d(static_cast<int>(n), a, fb, FFTW_MEASURE);
        backward = fftw_plan_dft_c2r_1d(static_cast<int>(n), fa, a, FFTW_MEASURE);
        fftw_forget_wisdom();
    }
    ~FftwConvolution() {
        fftw_destroy_plan(forward_a);
        fftw_destroy_plan(forward_b);
        fftw_destroy_plan(backward);
        fftw_free(a);
        fftw_free(fa);
        fftw_free(fb);
    }
    void operator()(const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& z) {
        std::copy(x.begin(), x.end(), a);
        std::fill(a + x.size(), a + n, 0.0);
        fftw_execute(forward_a);
        std::copy(y.begin(), y.end(), a);
        std::fill(a + y.size(), a + n, 0.0);
        fftw_execute(forward_b);
        const double scale = 1.0 / static_cast<double>(n);
        for (size_t k = 0; k <= n / 2; ++k) {
            const double re = fa[k][0] * fb[k][0] - fa[k][1] * fb[k][1];
            const double im = fa[k][0] * fb[k][1] + fa[k][1] * fb[k][0];
            fa[k][0] = re * scale;
            fa[k][1] = im * scale;
        }
        fftw_execute(backward);
        std::copy(a, a + full, z.begin());
    }
};

void Convolution(benchmark::State& state, int32_t nx, int32_t ny, bool correlation, bool direct_reference) {
    const ZelTypeFlags flags = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
    ZelVector* x = ZelVectorAlloc(nx, flags);
    ZelVector* y = ZelVectorAlloc(ny, flags);
    ZelVector* z = ZelVectorAlloc(nx + ny - 1, flags);
    Fill(static_cast<double*>(x->data), nx, 1);
    Fill(static_cast<double*>(y->data), ny, 2);
    std::vector<double> rx(static_cast<double*>(x->data), static_cast<double*>(x->data) + nx);
    std::vector<double> ry(static_cast<double*>(y->data), static_cast<double*>(y->data) + ny);
    std::vector<double> rz(static_cast<size_t>(nx + ny - 1));
    auto* ax = reinterpret_cast<ZelArray*>(x);
    auto* ay = reinterpret_cast<ZelArray*>(y);
    auto* az = reinterpret_cast<ZelArray*>(z);
    auto library = [&] {
        if ((correlation ? vslCorr(ax, ay, az) : vslConv(ax, ay, az)) != 0) state.SkipWithError("vslConv failed");
    };
    library();  // the library plans before the reference does
    FftwConvolution fftw(rx.size(), ry.size());
    RunPair(state, library, [&] {
        if (direct_reference) {
            DirectLoop(rx, ry, rz);
        } else {
            fftw(rx, ry, rz);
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
            Configure(benchmark::RegisterBenchmark(name.c_str(),
                                                   [&pb, forward](benchmark::State& s) { Transform(s, pb, forward); }));
        }
    }
    struct Conv {
        const char* name;
        int32_t nx, ny;
        bool correlation, direct;
    };
    for (const Conv& c : {Conv{"Conv/100000x31_vs_direct_loop", 100000, 31, false, true},
                          Conv{"Conv/100000x31_vs_fftw", 100000, 31, false, false},
                          Conv{"Conv/100000x100000_vs_fftw", 100000, 100000, false, false},
                          Conv{"Corr/100000x100000_vs_fftw", 100000, 100000, true, false}}) {
        Configure(benchmark::RegisterBenchmark(
            c.name, [c](benchmark::State& s) { Convolution(s, c.nx, c.ny, c.correlation, c.direct); }));
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PlanningTimes();
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
