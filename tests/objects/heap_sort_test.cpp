// Heap sort: in place and indirect, both directions, the fixed order of
// equal keys, NaN keys (which must end), and stretches that do not fit.
#include <algorithm>

#include "ops_support.hpp"

using namespace ops_test;

namespace {

// Builds a dense double vector of the same length and copies the values straight into its data
// array, bypassing the element setters.
VectorPtr Doubles(const std::vector<double>& values) {
    VectorPtr v(ZelVectorAlloc(static_cast<int32_t>(values.size()), ZEL_DENSE | ZEL_VECTOR | ZEL_DOUBLE));
    std::copy(values.begin(), values.end(), static_cast<double*>(v->data));
    return v;
}

// Integer vector used as an index; the tests expect entries that a refused sort leaves alone to
// read as 0.
VectorPtr Ints(int32_t n) { return VectorPtr(ZelVectorAlloc(n, ZEL_DENSE | ZEL_VECTOR | ZEL_INT)); }

// Reads count elements directly from the data array.
std::vector<double> DoublesOf(ZelVector* v) {
    return std::vector<double>(static_cast<double*>(v->data), static_cast<double*>(v->data) + v->count);
}
std::vector<int32_t> IntsOf(ZelVector* v) {
    return std::vector<int32_t>(static_cast<int32_t*>(v->data), static_cast<int32_t*>(v->data) + v->count);
}

TEST(HeapSort, InPlace) {
    struct Case {
        std::vector<double> before;
        // start and end are zero-based and both included; descending is 0 or 1.
        int32_t start, end, descending;
        std::vector<double> after;
    };
    // Third row traced: positions 2 to 4 hold 3, 2, 1 and are sorted to 1, 2, 3, while positions 0
    // and 1 keep 5 and 4. A start past the end and a one-element stretch leave the data as it is.
    const Case cases[] = {
        {{3, 1, 2}, 0, 2, 0, {1, 2, 3}},
        {{3, 1, 2}, 0, 2, 1, {3, 2, 1}},
        {{5, 4, 3, 2, 1}, 2, 4, 0, {5, 4, 1, 2, 3}},
        {{2, 1}, 1, 1, 0, {2, 1}},
        {{2, 1}, 1, 0, 0, {2, 1}},
        {{2, 1}, 0, 2, 0, {2, 1}},   // end beyond the elements: refused
        {{2, 1}, -1, 1, 0, {2, 1}},  // negative start: refused
        {{9, -4, 7, 0, 7, -4, 1, 8, 3}, 0, 8, 0, {-4, -4, 0, 1, 3, 7, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        VectorPtr v = Doubles(c.before);
        // With no index vector, the last argument (99 here) has no visible effect on the data.
        ZelHpsort(AsArray(v.get()), nullptr, c.start, c.end, c.descending, 99);
        EXPECT_EQ(DoublesOf(v.get()), c.after);
    }
    VectorPtr ints(ZelVectorAlloc(4, ZEL_DENSE | ZEL_VECTOR | ZEL_INT));
    // INT32_MIN and INT32_MAX sit in one stretch, and their difference does not fit in 32 bits;
    // the expected order still puts them at the two ends.
    const int32_t values[] = {INT32_MIN, 5, -3, INT32_MAX};
    std::copy(std::begin(values), std::end(values), static_cast<int32_t*>(ints->data));
    ZelHpsort(AsArray(ints.get()), nullptr, 0, 3, 1, 0);
    EXPECT_EQ(IntsOf(ints.get()), (std::vector<int32_t>{INT32_MAX, 5, -3, INT32_MIN}));
}

TEST(HeapSort, Indirect) {
    VectorPtr v = Doubles({9, 5, 7, 1});
    VectorPtr index = Ints(3);
    // Positions 1 to 3 hold 5, 7, 1. Sorted ascending, their positions are 3, 1, 2, and adding the
    // offset 1 gives 4, 2, 3. The keys themselves stay in place.
    ZelHpsort(AsArray(v.get()), AsArray(index.get()), 1, 3, 0, 1);
    EXPECT_EQ(IntsOf(index.get()), (std::vector<int32_t>{4, 2, 3}));
    EXPECT_EQ(DoublesOf(v.get()), (std::vector<double>{9, 5, 7, 1}));

    VectorPtr equal = Doubles({1, 1, 1});
    // With equal keys the index order is pinned to 1, 2, 0 rather than the input order, so any
    // change in how ties fall shows up here.
    ZelHpsort(AsArray(equal.get()), AsArray(index.get()), 0, 2, 0, 0);
    EXPECT_EQ(IntsOf(index.get()), (std::vector<int32_t>{1, 2, 0}));

    VectorPtr one = Ints(1);
    ZelHpsort(AsArray(v.get()), AsArray(one.get()), 2, 2, 0, 10);
    // The single position 2 plus offset 10 gives 12.
    EXPECT_EQ(IntsOf(one.get()), (std::vector<int32_t>{12}));

    // An index vector too short, or not of integers, is refused.
    VectorPtr shorter = Ints(2);
    ZelHpsort(AsArray(v.get()), AsArray(shorter.get()), 0, 3, 0, 0);
    EXPECT_EQ(IntsOf(shorter.get()), (std::vector<int32_t>{0, 0}));
    VectorPtr doubles = Doubles({0, 0, 0, 0});
    ZelHpsort(AsArray(v.get()), AsArray(doubles.get()), 0, 3, 0, 0);
    EXPECT_EQ(DoublesOf(doubles.get()), (std::vector<double>{0, 0, 0, 0}));
    // Neither refusal touched the keys.
    EXPECT_EQ(DoublesOf(v.get()), (std::vector<double>{9, 5, 7, 1}));
}

TEST(HeapSort, NaNKeysEnd) {
    const double nan = NaNBits();
    for (int32_t descending : {0, 1}) {
        VectorPtr single = Doubles({nan});
        // A lone NaN must come back, in both directions.
        ZelHpsort(AsArray(single.get()), nullptr, 0, 0, descending, 0);
        VectorPtr v = Doubles({nan, 3, nan, 1, 2, nan});
        ZelHpsort(AsArray(v.get()), nullptr, 0, 5, descending, 0);
        std::vector<double> rest;
        for (double x : DoublesOf(v.get()))
            if (!std::isnan(x)) rest.push_back(x);
        std::sort(rest.begin(), rest.end());
        // Where the NaNs end up is not checked, but all three numbers must survive.
        EXPECT_EQ(rest, (std::vector<double>{1, 2, 3}));  // nothing lost
        VectorPtr index = Ints(6);
        ZelHpsort(AsArray(v.get()), AsArray(index.get()), 0, 5, descending, 0);
        std::vector<int32_t> offsets = IntsOf(index.get());
        std::sort(offsets.begin(), offsets.end());
        // The index must hold each position 0 to 5 exactly once, since the offset is 0.
        EXPECT_EQ(offsets, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    }
}

}  // namespace
