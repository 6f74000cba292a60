// Reference data files of named vectors: each line a name, then numbers
// (decimal or hexadecimal doubles).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zel {

using NamedVectors = std::map<std::string, std::vector<double>>;

inline NamedVectors ReadNamedVectors(const std::string& path) {
    NamedVectors d;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        for (std::string t; s >> t;) d[key].push_back(std::strtod(t.c_str(), nullptr));
    }
    return d;
}

// The vector called name; a missing one fails the test and reads as empty.
inline const std::vector<double>& Named(const NamedVectors& data, const std::string& name) {
    static const std::vector<double> none;
    const auto it = data.find(name);
    EXPECT_NE(it, data.end()) << name;
    return it == data.end() ? none : it->second;
}

}  // namespace zel
