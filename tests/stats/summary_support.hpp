// Helpers of the summary-statistics tests: owned tasks and objects made from
// plain arrays, and the oracle vectors of gen_summary_vectors.py.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/owners.hpp"
#include "zel/zel.h"

namespace summary_test {

// Deleter for TaskOwner; unique_ptr calls it only for a non-null handle.
struct TaskRelease {
    void operator()(ZelVslTask* t) const { ZelVslFree(t); }
};
using TaskOwner = std::unique_ptr<ZelVslTask, TaskRelease>;

constexpr ZelTypeFlags kDenseDouble = ZEL_DENSE | ZEL_DOUBLE;

// A dense general n x p matrix from column-major values.
inline zel::MatrixOwner Matrix(int n, int p, const std::vector<double>& values = {}) {
    // Values are copied in column-major order without a size check, so the caller passes at most n
    // * p of them; with none the contents stay as allocated.
    zel::MatrixOwner m(ZelMatrixAlloc(n, p, 0, 0, ZEL_GENERAL | kDenseDouble));
    if (!values.empty()) std::copy(values.begin(), values.end(), static_cast<double*>(m->data));
    return m;
}

inline zel::VectorOwner Vector(int n, const std::vector<double>& values = {}) {
    // Same rule as Matrix: at most n values, or none.
    zel::VectorOwner v(ZelVectorAlloc(n, ZEL_VECTOR | kDenseDouble));
    if (!values.empty()) std::copy(values.begin(), values.end(), static_cast<double*>(v->data));
    return v;
}

inline zel::VectorOwner IntVector(const std::vector<int32_t>& values) {
    // Always copies every value, so the vector holds exactly the given integers.
    zel::VectorOwner v(ZelVectorAlloc(static_cast<int32_t>(values.size()), ZEL_VECTOR | ZEL_DENSE | ZEL_INT));
    std::copy(values.begin(), values.end(), static_cast<int32_t*>(v->data));
    return v;
}

// Reads any object through its ZelArray header as count doubles, so matrices and vectors both
// work; the object must hold doubles.
inline std::vector<double> Values(const void* o) {
    const auto* a = static_cast<const ZelArray*>(o);
    const double* d = static_cast<const double*>(a->data);
    return std::vector<double>(d, d + a->count);
}

// Entries of a packed triangle: p = 2 gives 3, p = 3 gives 6.
inline int64_t Packed(int64_t p) { return p * (p + 1) / 2; }

// Name -> values of data/summary_vectors.txt.
inline const std::map<std::string, std::vector<double>>& Oracle() {
    // Built once on first use; each line is a name followed by its numbers, and a repeated name
    // appends to the same vector. A file that cannot be opened gives an empty table.
    static const auto table = [] {
        std::map<std::string, std::vector<double>> t;
        std::ifstream in(ZEL_TEST_DATA_DIR "/summary_vectors.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::string name;
            s >> name;
            double v;
            while (s >> v) t[name].push_back(v);
        }
        return t;
    }();
    return table;
}

inline const std::vector<double>& Want(const std::string& name) {
    const auto& t = Oracle();
    const auto it = t.find(name);
    // EXPECT rather than ASSERT, so a missing name fails the test but returns the empty vector
    // below instead of stopping.
    EXPECT_NE(it, t.end()) << "missing oracle vector " << name;
    // Static so the returned reference stays valid after the call.
    static const std::vector<double> none;
    return it == t.end() ? none : it->second;
}

// Element-wise |got - want| <= rel * max(|want|, floor).
inline void ExpectClose(const std::vector<double>& got, const std::vector<double>& want, double rel,
                        const std::string& what, double floor = 1.0) {
    // got may be longer than want; only the first want.size() entries are compared, and a shorter
    // got ends only this helper.
    ASSERT_GE(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], rel * std::max(std::abs(want[i]), floor)) << what << " [" << i << "]";
}

}  // namespace summary_test
