// Reading the oracle data files of the transform tests: tagged lines of
// "TAG COUNT v1 v2 ..." numbers.
#pragma once

#include <gtest/gtest.h>

#include <istream>
#include <string>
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

}  // namespace zel::test
