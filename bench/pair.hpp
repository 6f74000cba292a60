// Runs the library and its reference alternately, one of each per iteration,
// so that machine load falls on both alike; reports the library's time, the
// reference's mean time (ref_ms) and their ratio (library / reference).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace bench {

inline double Seconds(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void RunPair(benchmark::State& state, const std::function<void()>& library,
                    const std::function<void()>& reference) {
    double lib_total = 0, ref_total = 0;
    bool library_first = true;
    for (auto _ : state) {
        double lib = 0, ref = 0;
        if (library_first) {
            lib = Seconds(library);
            ref = Seconds(reference);
        } else {
            ref = Seconds(reference);
            lib = Seconds(library);
        }
        library_first = !library_first;
        lib_total += lib;
        ref_total += ref;
        state.SetIterationTime(lib);
    }
    state.counters["ref_ms"] = 1e3 * ref_total / static_cast<double>(state.iterations());
    state.counters["ratio"] = lib_total / ref_total;
}

}  // namespace bench
