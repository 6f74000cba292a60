// Support of the transform tests: reading the oracle data files (tagged
// lines of "TAG COUNT v1 v2 ..." numbers) and running work on four threads.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <istream>
#include <string>
#include <thread>
#include <vector>

namespace zel::test {

inline std::vector<double> ReadTagged(std::istream& in, const char* tag) {
    std::string word;
    size_t count = 0;
    in >> word >> count;
    EXPECT_EQ(word, tag);
    std::vector<double> v(count);
    for (double& x : v) in >> x;
    return v;
}

// Runs work(seed, &result) for seeds 0..3 one after another, then on four
// threads at once, and expects equal results.
inline void ExpectSameOnFourThreads(const std::function<void(int, std::vector<double>*)>& work) {
    std::vector<std::vector<double>> alone(4), together(4);
    for (int t = 0; t < 4; ++t) work(t, &alone[t]);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work, t, &together[t]);
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(alone[t], together[t]) << "thread " << t;
}

}  // namespace zel::test
