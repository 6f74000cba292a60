// Numeric objects: creation and size rules, positions for every kind, typed
// access, sparse insertion with growth, the stored-element walk, and refusal
// of the wrong kind or element type.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "kit/service.hpp"
#include "objects/kind.hpp"
#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

// Shared flag sets: the vector ones carry ZEL_VECTOR, while kDense and kSparse carry only storage
// and element type, so each test ORs in the matrix kind (ZEL_GENERAL, ZEL_BAND, ZEL_LOWER and so
// on) itself.
constexpr ZelTypeFlags kDenseVecD = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
constexpr ZelTypeFlags kSparseVecD = ZEL_VECTOR | ZEL_SPARSE | ZEL_DOUBLE;
constexpr ZelTypeFlags kSparseVecI = ZEL_VECTOR | ZEL_SPARSE | ZEL_INT;
constexpr ZelTypeFlags kDense = ZEL_DENSE | ZEL_DOUBLE;
constexpr ZelTypeFlags kSparse = ZEL_SPARSE | ZEL_DOUBLE;

using MatrixPtr = zel::MatrixOwner;
using VectorPtr = zel::VectorOwner;

// Wraps the raw allocation in an owner so every object is released when the test ends. A refused
// allocation gives an owner that compares equal to nullptr, which the creation tests check
// directly.
MatrixPtr Matrix(int rows, int cols, int ku, int kl, ZelTypeFlags flags) {
    return MatrixPtr(ZelMatrixAlloc(rows, cols, ku, kl, flags));
}

// Copies n entries of an int32 index array into a std::vector so a whole row-start or column array
// can be compared in one expectation; p must hold at least n entries.
std::vector<int> Ints(const int32_t* p, int n) { return std::vector<int>(p, p + n); }

TEST(Objects, CreationRules) {
    // A symmetric kind needs a square shape, so 3x4 is refused.
    EXPECT_EQ(Matrix(3, 4, 0, 0, ZEL_SYMMETRIC | kDense), nullptr);
    EXPECT_EQ(Matrix(0, 4, 0, 0, ZEL_GENERAL | kDense), nullptr);
    EXPECT_EQ(Matrix(4, 4, -1, 0, ZEL_BAND | kDense), nullptr);
    EXPECT_EQ(Matrix(4, 4, 0, 0, ZEL_DENSE | ZEL_MATRIX | ZEL_DOUBLE), nullptr);  // dense with no kind
    EXPECT_EQ(Matrix(3, 4, 0, 0, ZEL_UPPER | kSparse), nullptr);                  // triangle kinds are square
    // Element counts beyond 32 bits, formed in 64.
    EXPECT_EQ(Matrix(70000, 70000, 0, 0, ZEL_GENERAL | kDense), nullptr);
    // The packed lower triangle needs 70000 * 70001 / 2 = 2,450,035,000 places, still above
    // INT32_MAX.
    EXPECT_EQ(Matrix(70000, 70000, 0, 0, ZEL_LOWER | kDense), nullptr);
    // A band stores columns * (ku + kl + 1) places; here 100000 * 40001 is about 4.0e9, so it is
    // refused.
    EXPECT_EQ(Matrix(100000, 100000, 20000, 20000, ZEL_BAND | kDense), nullptr);
    // ... and beyond 64 bits: the products saturate instead of wrapping.
    const int32_t big = INT32_MAX;
    EXPECT_EQ(Matrix(big, big, big, big, ZEL_BAND | ZEL_BAND_EXTENDED | kDense), nullptr);
    EXPECT_EQ(Matrix(big, big, big, big, ZEL_BAND | kDense), nullptr);
    EXPECT_EQ(Matrix(big, big, 0, 0, ZEL_GENERAL | kDense), nullptr);
    EXPECT_EQ(Matrix(big, big, 0, 0, ZEL_HERMITIAN | ZEL_DENSE | ZEL_COMPLEX), nullptr);
    // A 2x2 extended band with ku = kl = 0 has one stored row per column, which gives a count of 2
    // * 1. The failed re-allocation below must leave rows, count and storage as they were and
    // record the failure in last_error.
    auto small = Matrix(2, 2, 0, 0, ZEL_BAND | ZEL_BAND_EXTENDED | kDense);
    EXPECT_EQ(ZelMatrixDenseBandReAlloc(small.get(), big, big, big, big), ZEL_E_INVALID);
    EXPECT_EQ(small->last_error, ZEL_E_INVALID);
    EXPECT_EQ(small->rows, 2);
    EXPECT_EQ(small->count, 2 * 1);
    // A zero length is refused, and so is a matrix flag set that lacks ZEL_VECTOR.
    EXPECT_EQ(ZelVectorAlloc(0, kDenseVecD), nullptr);
    EXPECT_EQ(ZelVectorAlloc(5, ZEL_GENERAL | kDense), nullptr);

    auto g = Matrix(3, 4, 0, 0, ZEL_GENERAL | kDense);
    ASSERT_NE(g, nullptr);
    // A dense general 3x4 has size, capacity and count all equal to rows * columns = 12, and every
    // value starts at zero.
    EXPECT_EQ(g->size, 12);
    EXPECT_EQ(g->capacity, 12);
    EXPECT_EQ(g->count, 12);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(static_cast<double*>(g->data)[k], 0.0);
    // A general matrix reports its full widths: columns - 1 = 3 above the diagonal and rows - 1 =
    // 2 below it.
    EXPECT_EQ(ZelMatrixUpperBandSize(g.get()), 3);
    EXPECT_EQ(ZelMatrixLowerBandSize(g.get()), 2);

    auto t = Matrix(5, 5, 0, 0, ZEL_LOWER | ZEL_DENSE | ZEL_COMPLEX);
    // A packed 5x5 triangle holds 5 * 6 / 2 = 15 elements, whatever the element type.
    EXPECT_EQ(t->size, 15);

    auto v = VectorPtr(ZelVectorAlloc(5, kDenseVecD));
    EXPECT_EQ(ZelGetType(v.get()), kDenseVecD);
    EXPECT_EQ(ZelVectorType(v.get()), kDenseVecD);
    EXPECT_EQ(ZelMatrixType(g.get()), ZEL_GENERAL | kDense);
    // Freeing a null object succeeds with 0.
    EXPECT_EQ(ZelMatrixFree(nullptr), 0);
    EXPECT_EQ(ZelVectorFree(nullptr), 0);
}

TEST(Objects, BandAndExtendedBand) {
    // With ku = 1 and kl = 2 each column stores ku + kl + 1 = 4 rows, so the data holds 5 * 4 = 20
    // places. ZelMatrixSize still reports the logical 5 * 5 = 25.
    auto b = Matrix(5, 5, 1, 2, ZEL_BAND | kDense);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->size, 20);
    EXPECT_EQ(ZelMatrixSize(b.get()), 25);
    EXPECT_EQ(ZelMatrixUpperBandSize(b.get()), 1);
    EXPECT_EQ(ZelMatrixLowerBandSize(b.get()), 2);
    // Fills every in-band place with 10i + j, for rows j-1 to j+2, so each value shows where it
    // came from after the copy.
    for (int j = 1; j <= 5; ++j)
        for (int i = std::max(1, j - 1); i <= std::min(5, j + 2); ++i) ZelMatrixSetDouble(b.get(), 10 * i + j, i, j);
    // Extension returns a new matrix and leaves b as it was. Each column grows to ku + 2*kl + 1 =
    // 6 rows, so the size becomes 5 * 6 = 30.
    auto e = MatrixPtr(ZelMatrixDenseBandExtend(b.get()));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, ZEL_BAND | kDense | ZEL_BAND_EXTENDED);
    EXPECT_EQ(e->size, 30);
    const auto* src = static_cast<double*>(b->data);
    const auto* dst = static_cast<double*>(e->data);
    // In the extended layout each column begins with kl = 2 zero rows, then the 4 original rows
    // follow unchanged; the offsets are j*6 and j*4.
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(dst[j * 6], 0.0);
        EXPECT_EQ(dst[j * 6 + 1], 0.0);
        for (int r = 0; r < 4; ++r) EXPECT_EQ(dst[j * 6 + 2 + r], src[j * 4 + r]);
    }
    // Logical reads must agree between the two layouts at every place, inside the band or not.
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 5; ++i) EXPECT_EQ(ZelMatrixGetDouble(e.get(), i, j), ZelMatrixGetDouble(b.get(), i, j));
    // Extending twice would read columns with the wrong leading dimension.
    EXPECT_EQ(ZelMatrixDenseBandExtend(e.get()), nullptr);
    // A null matrix gives a null result.
    EXPECT_EQ(ZelMatrixDenseBandExtend(nullptr), nullptr);
}

TEST(Objects, SparseCreation) {
    // A sparse general matrix starts with its diagonal stored, so a 4x4 has count 4 with room for
    // 7. The index arrays are 1-based: row r holds positions row_start[r-1] up to row_end[r-1] -
    // 1, and row_start[rows] = count + 1 = 5.
    auto s = Matrix(4, 4, 0, 0, ZEL_GENERAL | kSparse);
    EXPECT_EQ(s->count, 4);
    EXPECT_EQ(s->capacity, 7);
    EXPECT_EQ(s->size, 16);
    EXPECT_EQ(Ints(s->u.csr.col_index, 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Ints(s->u.csr.row_start, 5), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Ints(s->u.csr.row_end, 4), (std::vector<int>{2, 3, 4, 5}));

    // In a 5x2 matrix only rows 1 and 2 meet the diagonal, so rows 3 to 5 are empty and all start
    // at position 3 = count + 1.
    auto tall = Matrix(5, 2, 0, 0, ZEL_GENERAL | kSparse);
    EXPECT_EQ(tall->count, 2);
    EXPECT_EQ(tall->capacity, 4);
    EXPECT_EQ(Ints(tall->u.csr.row_start, 6), (std::vector<int>{1, 2, 3, 3, 3, 3}));
    EXPECT_EQ(Ints(tall->u.csr.row_end, 5), (std::vector<int>{2, 3, 3, 3, 3}));

    auto sym = Matrix(4, 4, 0, 0, ZEL_SYMMETRIC | kSparse);
    // For a packed kind, size is the limit of storable places: 4 * 5 / 2 = 10.
    EXPECT_EQ(sym->size, 10);
    // A size limit that does not fit 32 bits saturates.
    auto huge = Matrix(100000, 100000, 0, 0, ZEL_GENERAL | kSparse);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->size, INT32_MAX);
    EXPECT_EQ(ZelMatrixSize(huge.get()), INT32_MAX);
    // 70000 * 70001 / 2 = 2,450,035,000 is above INT32_MAX and is held at INT32_MAX in the same
    // way.
    auto huge_upper = Matrix(70000, 70000, 0, 0, ZEL_UPPER | kSparse);
    ASSERT_NE(huge_upper, nullptr);
    EXPECT_EQ(huge_upper->size, INT32_MAX);
    // ... which every claim would pass: a grown rows or columns field is still
    // refused, and the record with its own sizes still serves.
    for (ZelMatrix* m : {huge.get(), huge_upper.get()}) {
        for (int32_t* field : {&m->rows, &m->columns}) {
            *field += 1;
            EXPECT_EQ(ZelMatrixClone(m), nullptr);
            EXPECT_TRUE(std::isnan(ZelMatrixGetDouble(m, 1, 1)));
            *field -= 1;
        }
        // The temporary owner frees the successful clone at once.
        EXPECT_EQ(MatrixPtr(ZelMatrixClone(m)) == nullptr, false);
    }

    auto v = VectorPtr(ZelVectorAlloc(25, kSparseVecD));
    // A sparse vector starts empty, unlike a sparse matrix, which starts with its diagonal. Length
    // 25 gets room for 3 elements and length 1 gets room for 1.
    EXPECT_EQ(v->capacity, 3);
    EXPECT_EQ(v->count, 0);
    auto one = VectorPtr(ZelVectorAlloc(1, kSparseVecD));
    EXPECT_EQ(one->capacity, 1);
}

TEST(Objects, VectorReAlloc) {
    auto v = VectorPtr(ZelVectorAlloc(10, kDenseVecD));
    ZelVectorSetDouble(v.get(), 3.5, 10);
    // Re-allocating to the same length keeps the value stored at index 10.
    EXPECT_EQ(ZelVectorReAlloc(v.get(), 10, 0), 0);
    EXPECT_EQ(ZelVectorGetDouble(v.get(), 10), 3.5);
    // Growing to 12 leaves every element zero, including index 10, which held 3.5 before. Contents
    // do not survive a change of length.
    EXPECT_EQ(ZelVectorReAlloc(v.get(), 12, 0), 0);
    EXPECT_EQ(v->size, 12);
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(ZelVectorGetDouble(v.get(), i), 0.0);
    // Zero and negative lengths are refused with ZEL_E_INVALID and leave the size at 12.
    EXPECT_EQ(ZelVectorReAlloc(v.get(), 0, 0), ZEL_E_INVALID);
    EXPECT_EQ(ZelVectorReAlloc(v.get(), -5, 0), ZEL_E_INVALID);
    EXPECT_EQ(v->size, 12);

    auto s = VectorPtr(ZelVectorAlloc(100, kSparseVecD));
    ZelVectorSetDouble(s.get(), 1.0, 50);
    // The second argument sets the sparse capacity. Re-allocating drops the element stored at 50,
    // so count is back to 0 while the length stays 100.
    EXPECT_EQ(ZelVectorReAlloc(s.get(), 100, 40), 0);
    EXPECT_EQ(s->capacity, 40);
    EXPECT_EQ(s->count, 0);
    EXPECT_EQ(s->size, 100);
    EXPECT_EQ(ZelVectorReAlloc(s.get(), 100, 500), 0);  // cut to the length
    EXPECT_EQ(s->capacity, 100);
    // A sparse vector reports a negative length as ZEL_E_SIZE, where the dense vector above gave
    // ZEL_E_INVALID.
    EXPECT_EQ(ZelVectorReAlloc(s.get(), -50, 0), ZEL_E_SIZE);
    EXPECT_EQ(ZelVectorReAlloc(nullptr, 5, 0), ZEL_E_MISSING);

    // A matrix is refused and keeps its storage.
    auto g = Matrix(2, 2, 0, 0, ZEL_GENERAL | kDense);
    void* data = g->data;
    // A matrix passed as a vector is refused by its type flags, before any storage is touched.
    EXPECT_EQ(ZelVectorReAlloc(reinterpret_cast<ZelVector*>(g.get()), 7, 0), ZEL_E_TYPE);
    EXPECT_EQ(g->data, data);
    EXPECT_EQ(g->size, 4);
}

TEST(Objects, MatrixReAlloc) {
    auto g = Matrix(2, 2, 0, 0, ZEL_GENERAL | kDense);
    // Zero rows are refused; the code lands in last_error and the shape is kept.
    EXPECT_EQ(ZelMatrixDenseGeneralReAlloc(g.get(), 0, 3), ZEL_E_INVALID);
    EXPECT_EQ(g->last_error, ZEL_E_INVALID);
    EXPECT_EQ(g->rows, 2);
    EXPECT_EQ(ZelMatrixDenseGeneralReAlloc(g.get(), 3, 5), 0);
    EXPECT_EQ(g->size, 15);
    EXPECT_EQ(g->columns, 5);
    // kit::FailNextAllocations makes upcoming allocations fail; as used in this file, a second
    // argument lets that many succeed first, and 0 clears the setting. The failed growth must keep
    // the 3x5 storage of size 15.
    kit::FailNextAllocations(2);
    EXPECT_EQ(ZelMatrixDenseGeneralReAlloc(g.get(), 4, 4), ZEL_E_MEMORY);
    EXPECT_EQ(g->last_error, ZEL_E_MEMORY);
    EXPECT_EQ(g->size, 15);

    auto b = Matrix(4, 4, 1, 1, ZEL_BAND | kDense);
    // Grows to 6x6 with kl = 2 and ku = 0, so each column stores 0 + 2 + 1 = 3 rows and the size
    // is 6 * 3 = 18.
    EXPECT_EQ(ZelMatrixDenseBandReAlloc(b.get(), 6, 6, 2, 0), 0);  // lower width first
    EXPECT_EQ(b->u.band.kl, 2);
    EXPECT_EQ(b->u.band.ku, 0);
    EXPECT_EQ(b->size, 18);

    auto t = Matrix(3, 3, 0, 0, ZEL_UPPER | kDense);
    // Resizing the triangle to order 4 gives 4 * 5 / 2 = 10 places.
    EXPECT_EQ(ZelMatrixDenseTriangleReAlloc(t.get(), 4), 0);
    EXPECT_EQ(t->size, 10);

    // Each re-allocation is for its own kind; any other would leave the
    // positions and the storage out of step.
    EXPECT_EQ(ZelMatrixDenseGeneralReAlloc(b.get(), 3, 3), ZEL_E_TYPE);
    EXPECT_EQ(ZelMatrixDenseBandReAlloc(g.get(), 3, 3, 1, 1), ZEL_E_TYPE);
    EXPECT_EQ(ZelMatrixDenseTriangleReAlloc(g.get(), 3), ZEL_E_TYPE);
    EXPECT_EQ(ZelMatrixSparseReAlloc(g.get(), 3, 3), ZEL_E_TYPE);
    EXPECT_EQ(g->size, 15);

    auto s = Matrix(3, 3, 0, 0, ZEL_LOWER | kSparse);
    // A sparse triangle must stay square, so 3x4 is refused. Re-allocating to 5x5 seeds a fresh
    // diagonal with count 5.
    EXPECT_EQ(ZelMatrixSparseReAlloc(s.get(), 3, 4), ZEL_E_INVALID);
    EXPECT_EQ(ZelMatrixSparseReAlloc(s.get(), 5, 5), 0);
    EXPECT_EQ(s->count, 5);
    // A diagonal whose starting capacity leaves 32 bits is refused before any allocation.
    EXPECT_EQ(ZelMatrixSparseReAlloc(s.get(), 1500000000, 1500000000), ZEL_E_INVALID);
    // The refusal happens before anything changes, so the earlier 5x5 shape remains.
    EXPECT_EQ(s->rows, 5);
}

TEST(Objects, FreeRefusesTheOtherFamily) {
    auto v = VectorPtr(ZelVectorAlloc(3, kDenseVecD));
    auto m = Matrix(3, 3, 0, 0, ZEL_GENERAL | kSparse);
    // Each free refuses the other family and leaves the object alone, so both owners can still
    // release their objects normally.
    EXPECT_EQ(ZelMatrixFree(reinterpret_cast<ZelMatrix*>(v.get())), ZEL_E_TYPE);
    EXPECT_EQ(ZelVectorFree(reinterpret_cast<ZelVector*>(m.get())), ZEL_E_TYPE);
    // A zeroed record whose flags name neither dense nor sparse storage is refused with
    // ZEL_E_NOT_STORED.
    ZelMatrix fake{};
    fake.type = ZEL_MATRIX | ZEL_DOUBLE;  // neither storage
    EXPECT_EQ(ZelMatrixFree(&fake), ZEL_E_NOT_STORED);
}

// One position case: the kind and band widths, whether to extend the band first, a 1-based place
// (i, j), and what ZelMatrixSetDouble should return there, which is a 1-based storage position or
// a negative code.
struct PosCase {
    ZelTypeFlags kind;
    int ku, kl;
    bool extend;
    int i, j, expected;
};

// Dense positions are column-major and 1-based. In a packed lower 4x4, column 1 takes positions 1
// to 4, so (3,2) is 6. In a packed upper triangle, (2,3) is 1 + 2 + 2 = 5. Symmetric and Hermitian
// kinds store the upper triangle, so (3,2) and (2,3) both map to 5, and (4,1) maps to (1,4) = 7. A
// general (2,3) is 2*4 + 2 = 10. For the band, position = (j-1)*ld + ku + 1 + i - j, with ld 4, or
// 6 once extended. That puts (3,1) at 4, or 6 once extended. Places outside the stored part give
// -1, and row 5 of a 4x4 gives -3.
TEST(Objects, PositionsByKind) {
    const PosCase cases[] = {
        {ZEL_LOWER, 0, 0, false, 3, 2, 6},     {ZEL_LOWER, 0, 0, false, 2, 3, -1},
        {ZEL_LOWER, 0, 0, false, 4, 4, 10},    {ZEL_UPPER, 0, 0, false, 2, 3, 5},
        {ZEL_UPPER, 0, 0, false, 3, 2, -1},    {ZEL_SYMMETRIC, 0, 0, false, 3, 2, 5},
        {ZEL_SYMMETRIC, 0, 0, false, 2, 3, 5}, {ZEL_HERMITIAN, 0, 0, false, 4, 1, 7},
        {ZEL_GENERAL, 0, 0, false, 2, 3, 10},  {ZEL_GENERAL, 0, 0, false, 5, 1, -3},
        {ZEL_BAND, 1, 2, false, 1, 1, 2},      {ZEL_BAND, 1, 2, false, 3, 1, 4},
        {ZEL_BAND, 1, 2, false, 1, 3, -1},     {ZEL_BAND, 1, 2, false, 4, 1, -1},
        {ZEL_BAND, 1, 2, true, 3, 1, 6},       {ZEL_BAND, 1, 2, true, 1, 1, 4},
    };
    for (const auto& c : cases) {
        // Band cases use 5x5 so that both widths fit, and the other kinds use 4x4.
        const int n = c.kind == ZEL_BAND ? 5 : 4;
        auto m = Matrix(n, n, c.ku, c.kl, c.kind | kDense);
        ASSERT_NE(m, nullptr);
        MatrixPtr e;
        ZelMatrix* target = m.get();
        if (c.extend) {
            e.reset(ZelMatrixDenseBandExtend(m.get()));
            target = e.get();
        }
        EXPECT_EQ(ZelMatrixSetDouble(target, 1.0, c.i, c.j), c.expected)
            << "kind " << std::hex << c.kind << std::dec << " (" << c.i << "," << c.j << ")";
    }
}

TEST(Objects, GettersAndLastError) {
    auto s = Matrix(3, 3, 0, 0, ZEL_GENERAL | kSparse);
    // Setting a place that is already stored overwrites it without inserting: (2,2) is the seeded
    // diagonal at position 2 and the count stays 3.
    EXPECT_EQ(ZelMatrixSetDouble(s.get(), 9.0, 2, 2), 2);  // the stored diagonal zero
    EXPECT_EQ(s->count, 3);
    // (1,3) goes right after (1,1) at position 2. Rows 2 and 3 shift up by one, so the stored
    // (2,2) now sits at position 3.
    EXPECT_EQ(ZelMatrixSetDouble(s.get(), 5.0, 1, 3), 2);  // inserted
    EXPECT_EQ(Ints(s->u.csr.row_start, 4), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(Ints(s->u.csr.row_end, 3), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(ZelMatrixGetDouble(s.get(), 2, 2), 9.0);

    // An index of 0 is out of range: the read gives NaN and records ZEL_E_INDEX.
    EXPECT_TRUE(std::isnan(ZelMatrixGetDouble(s.get(), 0, 1)));
    EXPECT_EQ(s->last_error, ZEL_E_INDEX);
    // An in-range place that is not stored reads as 0.0 but still records ZEL_E_NOT_STORED.
    EXPECT_EQ(ZelMatrixGetDouble(s.get(), 3, 1), 0.0);
    EXPECT_EQ(s->last_error, ZEL_E_NOT_STORED);
    EXPECT_EQ(ZelMatrixGetDouble(s.get(), 1, 3), 5.0);
    EXPECT_EQ(s->last_error, ZEL_E_NOT_STORED);  // a successful read leaves it

    auto v = VectorPtr(ZelVectorAlloc(10, kSparseVecI));
    // Integer reads use 0 for an unstored place and -9999 for a bad index, since an integer has no
    // NaN.
    EXPECT_EQ(ZelVectorGetInt(v.get(), 4), 0);
    EXPECT_EQ(v->last_error, ZEL_E_NOT_STORED);
    EXPECT_EQ(ZelVectorGetInt(v.get(), 0), -9999);
    EXPECT_EQ(v->last_error, ZEL_E_INDEX);
    // Index 11 is past the length of 10.
    EXPECT_EQ(ZelVectorSetInt(v.get(), 7, 11), ZEL_E_INDEX);
    auto vz = VectorPtr(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX));
    // A null value pointer is refused and recorded.
    EXPECT_EQ(ZelVectorSetComplex(vz.get(), nullptr, 1), ZEL_E_MISSING);
    EXPECT_EQ(vz->last_error, ZEL_E_MISSING);
    // Null objects give the same sentinels as bad indices.
    EXPECT_EQ(ZelVectorGetInt(nullptr, 1), -9999);
    EXPECT_TRUE(std::isnan(ZelMatrixGetDouble(nullptr, 1, 1)));
}

TEST(Objects, WrongElementTypeIsRefused) {
    auto vi = VectorPtr(ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_INT));
    auto md = Matrix(2, 2, 0, 0, ZEL_GENERAL | kDense);
    auto mz = Matrix(2, 2, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_COMPLEX);
    const ZelComplex z{1, 2};
    // Each typed setter checks the element type first, so a double or complex value cannot reach
    // an int vector.
    EXPECT_EQ(ZelVectorSetDouble(vi.get(), 1.0, 3), ZEL_E_TYPE);
    EXPECT_EQ(ZelVectorSetComplex(vi.get(), &z, 3), ZEL_E_TYPE);
    // A typed getter on the wrong element type gives NaN and records ZEL_E_TYPE.
    EXPECT_TRUE(std::isnan(ZelVectorGetDouble(vi.get(), 3)));
    EXPECT_EQ(vi->last_error, ZEL_E_TYPE);
    // The int getter on the int vector sees the zero fill.
    EXPECT_EQ(ZelVectorGetInt(vi.get(), 3), 0);
    EXPECT_EQ(ZelMatrixSetComplex(md.get(), &z, 1, 1), ZEL_E_TYPE);
    EXPECT_EQ(ZelMatrixSetDouble(mz.get(), 1.0, 1, 1), ZEL_E_TYPE);
    // ZelMatrixGetComplex refuses a double matrix and gives NaN in the real part.
    EXPECT_TRUE(std::isnan(ZelMatrixGetComplex(md.get(), 1, 1).re));
    // ZelMatrixGetComplex2 accepts the double matrix: the stored 0.0 comes back as 0 + 0i. An
    // out-of-range place gives NaN in the real part and 0 in the imaginary part.
    ZelComplex d = ZelMatrixGetComplex2(md.get(), 1, 1);
    EXPECT_EQ(d.re, 0.0);
    EXPECT_EQ(d.im, 0.0);
    d = ZelMatrixGetComplex2(md.get(), 3, 1);
    EXPECT_TRUE(std::isnan(d.re));
    EXPECT_EQ(d.im, 0.0);
    // A matrix is not a vector and a vector not a matrix.
    EXPECT_TRUE(std::isnan(ZelVectorGetDouble(reinterpret_cast<ZelVector*>(md.get()), 1)));
    // A vector passed as a matrix is refused with ZEL_E_INVALID, not ZEL_E_TYPE, and its data
    // stays zero.
    EXPECT_EQ(ZelMatrixSetDouble(reinterpret_cast<ZelMatrix*>(vi.get()), 1.0, 1, 1), ZEL_E_INVALID);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(static_cast<int32_t*>(vi->data)[k], 0);
}

TEST(Objects, HermitianRules) {
    auto h = Matrix(3, 3, 0, 0, ZEL_HERMITIAN | ZEL_DENSE | ZEL_COMPLEX);
    ZelComplex z{2.0, 1e-12};
    // A Hermitian diagonal must be real: an imaginary part of 1e-12, above the tolerance set by
    // ZelSetEps (the test restores 1e-13 later), is refused and nothing is stored.
    EXPECT_EQ(ZelMatrixSetComplex(h.get(), &z, 2, 2), ZEL_E_HERMITIAN_DIAG);
    EXPECT_EQ(ZelMatrixGetComplex(h.get(), 2, 2).re, 0.0);
    z.im = 1e-14;
    // 1e-14 is within the tolerance, so the value is accepted at packed position 3, which is
    // (2,2), and its imaginary part is stored as exactly 0.
    EXPECT_EQ(ZelMatrixSetComplex(h.get(), &z, 2, 2), 3);
    EXPECT_EQ(static_cast<ZelComplex*>(h->data)[2].im, 0.0);
    z.im = std::bit_cast<double>(UINT64_C(0x7FF8000000000000));
    // The check only refuses values above the tolerance. A comparison with NaN is false, so (1,1)
    // is accepted at position 1 with a zero imaginary part.
    EXPECT_EQ(ZelMatrixSetComplex(h.get(), &z, 1, 1), 1);  // NaN is not above the tolerance
    EXPECT_EQ(static_cast<ZelComplex*>(h->data)[0].im, 0.0);

    const ZelComplex w{1.0, 3.0};
    // (3,1) lies below the diagonal. It is written to the upper place (1,3) at position 4 as 1 -
    // 3i, and reading (3,1) conjugates it back to 1 + 3i.
    EXPECT_EQ(ZelMatrixSetComplex(h.get(), &w, 3, 1), 4);
    EXPECT_EQ(static_cast<ZelComplex*>(h->data)[3].im, -3.0);  // stored as the conjugate at (1, 3)
    ZelComplex back = ZelMatrixGetComplex(h.get(), 3, 1);
    EXPECT_EQ(back.re, 1.0);
    EXPECT_EQ(back.im, 3.0);
    back = ZelMatrixGetComplex(h.get(), 1, 3);
    EXPECT_EQ(back.im, -3.0);

    // The same rules on sparse Hermitian storage, without insertion on refusal.
    auto hs = Matrix(3, 3, 0, 0, ZEL_HERMITIAN | ZEL_SPARSE | ZEL_COMPLEX);
    const int before = hs->count;
    // The sparse form inserts (3,1) as (1,3) at position 2, after the seeded (1,1) in row 1, which
    // adds one to the count.
    EXPECT_EQ(ZelMatrixSetComplex(hs.get(), &w, 3, 1), 2);
    EXPECT_EQ(hs->count, before + 1);
    EXPECT_EQ(ZelMatrixGetComplex(hs.get(), 3, 1).im, 3.0);
    // With a zero tolerance any nonzero imaginary part on the diagonal is refused, even 1e-300.
    // The tolerance is then put back so later tests are unaffected.
    ZelSetEps(0.0);
    const ZelComplex tiny{1.0, 1e-300};
    EXPECT_EQ(ZelMatrixSetComplex(hs.get(), &tiny, 2, 2), ZEL_E_HERMITIAN_DIAG);
    ZelSetEps(1e-13);

    // A diagonal index outside the matrix is an index failure, whatever the value.
    const ZelComplex bad{1.0, 1.0};
    // The index check comes before the diagonal check: (4,4) and (0,0) give ZEL_E_INDEX, while the
    // in-range (3,3) gets the Hermitian refusal.
    EXPECT_EQ(ZelMatrixSetComplex(h.get(), &bad, 4, 4), ZEL_E_INDEX);
    EXPECT_EQ(ZelMatrixSetComplex(hs.get(), &bad, 0, 0), ZEL_E_INDEX);
    EXPECT_EQ(ZelMatrixSetComplex(hs.get(), &bad, 3, 3), ZEL_E_HERMITIAN_DIAG);
}

TEST(Objects, SparseInsertionEdges) {
    // A row beyond the columns of a tall matrix holds nothing: the new element
    // goes to that row's start.
    auto tall = Matrix(5, 2, 0, 0, ZEL_GENERAL | kSparse);
    // Row 4 starts at 3, so (4,2) goes to position 3 and the later row starts move up by one, from
    // 3,3 to 4,4.
    EXPECT_EQ(ZelMatrixSetDouble(tall.get(), 4.0, 4, 2), 3);
    EXPECT_EQ(Ints(tall->u.csr.row_start, 6), (std::vector<int>{1, 2, 3, 3, 4, 4}));
    EXPECT_EQ(ZelMatrixGetDouble(tall.get(), 4, 2), 4.0);

    // Integer values move with their own width.
    auto v = VectorPtr(ZelVectorAlloc(20, kSparseVecI));
    // Index 15 is stored first at position 1. Index 5 then takes position 1 and pushes 15 to 2,
    // and index 10 lands at 2 between them. Indices stay sorted, and the 32-bit values move with
    // them.
    EXPECT_EQ(ZelVectorSetInt(v.get(), 50, 15), 1);
    EXPECT_EQ(ZelVectorSetInt(v.get(), 30, 5), 1);
    EXPECT_EQ(ZelVectorSetInt(v.get(), 40, 10), 2);
    EXPECT_EQ(Ints(v->indices, 3), (std::vector<int>{5, 10, 15}));
    EXPECT_EQ(Ints(static_cast<int32_t*>(v->data), 3), (std::vector<int>{30, 40, 50}));

    // Lower and upper sparse kinds refuse the other triangle, even to insert.
    auto lo = Matrix(3, 3, 0, 0, ZEL_LOWER | kSparse);
    // The refusal comes before any insertion, so the count stays at the seeded 3.
    EXPECT_EQ(ZelMatrixSetDouble(lo.get(), 1.0, 1, 2), ZEL_E_NOT_STORED);
    EXPECT_EQ(lo->count, 3);

    // Growth that finds no memory leaves the object as it was.
    auto s = Matrix(3, 3, 0, 0, ZEL_GENERAL | kSparse);
    // Two insertions into row 1 raise the seeded count of 3 to 5, which fills the capacity, so the
    // next insertion must grow the arrays.
    ZelMatrixSetDouble(s.get(), 1.0, 1, 2);
    ZelMatrixSetDouble(s.get(), 2.0, 1, 3);  // count 5 of capacity 5: full
    ASSERT_EQ(s->count, s->capacity);
    kit::FailNextAllocations(2);
    // Every allocation fails, so the insert reports ZEL_E_MEMORY and count, capacity and contents
    // are unchanged.
    EXPECT_EQ(ZelMatrixSetDouble(s.get(), 3.0, 2, 1), ZEL_E_MEMORY);
    kit::FailNextAllocations(0);
    EXPECT_EQ(s->count, 5);
    EXPECT_EQ(s->capacity, 5);
    EXPECT_EQ(ZelMatrixGetDouble(s.get(), 1, 3), 2.0);
    EXPECT_EQ(ZelMatrixGetDouble(s.get(), 2, 1), 0.0);
    // The values move but the columns cannot: the moved array stays valid and
    // the capacity stays what both arrays hold.
    kit::FailNextAllocations(2, 1);
    EXPECT_EQ(ZelMatrixSetDouble(s.get(), 3.0, 2, 1), ZEL_E_MEMORY);
    kit::FailNextAllocations(0);
    EXPECT_EQ(s->capacity, 5);
    EXPECT_EQ(ZelMatrixGetDouble(s.get(), 1, 3), 2.0);
    // Row 1 now holds positions 1 to 3, so row 2 starts at 4 and (2,1) goes there, ahead of the
    // stored (2,2).
    EXPECT_EQ(ZelMatrixSetDouble(s.get(), 3.0, 2, 1), 4);  // and grows once memory is back
    EXPECT_GT(s->capacity, 5);

    auto w = VectorPtr(ZelVectorAlloc(30, kSparseVecD));
    // Stores values 1 to 4 at indices 2, 4, 6 and 8.
    for (int i = 1; i <= 4; ++i) ZelVectorSetDouble(w.get(), i, 2 * i);
    const int cap = w->capacity;
    kit::FailNextAllocations(2, 1);  // new values made, new indices not: both dropped
    // Index 1 would go first and shift all four stored elements, but the growth fails halfway, so
    // nothing moves.
    EXPECT_EQ(ZelVectorSetDouble(w.get(), 9.0, 1), ZEL_E_MEMORY);
    kit::FailNextAllocations(0);
    EXPECT_EQ(w->capacity, cap);
    EXPECT_EQ(w->count, 4);
    EXPECT_EQ(ZelVectorGetDouble(w.get(), 8), 4.0);
}

// Random insertions and overwrites against a std::map, for each sparse kind,
// checking contents and the row-compressed invariants after each step.
TEST(Objects, SparseMatchesModel) {
    // A fixed seed makes every run draw the same places.
    std::mt19937 rng(12345);
    for (ZelTypeFlags shape : {ZEL_GENERAL, ZEL_UPPER, ZEL_LOWER, ZEL_SYMMETRIC}) {
        // The general kind uses 9x8 so that one row has no diagonal; the triangle kinds must be
        // square.
        const int rows = shape == ZEL_GENERAL ? 9 : 8, cols = 8;
        auto m = Matrix(rows, cols, 0, 0, shape | kSparse);
        std::map<std::pair<int, int>, double> model;
        // The model starts with the diagonal that sparse allocation seeds.
        for (int k = 1; k <= std::min(rows, cols); ++k) model[{k, k}] = 0.0;
        std::uniform_int_distribution<int> ri(1, rows), rj(1, cols);
        for (int step = 0; step < 300; ++step) {
            int i = ri(rng), j = rj(rng);
            const double value = step + 1;
            const int pos = ZelMatrixSetDouble(m.get(), value, i, j);
            // After the call, a symmetric place below the diagonal is folded to its upper mirror,
            // which is the place the model and later reads use.
            if (shape == ZEL_SYMMETRIC && i > j) std::swap(i, j);
            const bool allowed = !(shape == ZEL_UPPER && i > j) && !(shape == ZEL_LOWER && i < j);
            if (!allowed) {
                EXPECT_EQ(pos, ZEL_E_NOT_STORED);
                continue;
            }
            ASSERT_GT(pos, 0);
            model[{i, j}] = value;
            const int32_t* rs = m->u.csr.row_start;
            ASSERT_EQ(m->count, static_cast<int>(model.size()));
            // Row starts are 1-based, so the last start is one past the count.
            ASSERT_EQ(rs[rows], m->count + 1);
            ASSERT_LE(m->count, m->capacity);
            for (int r = 1; r <= rows; ++r) {
                // Each row ends where the next one starts, so rows are packed with no gaps.
                ASSERT_EQ(m->u.csr.row_end[r - 1], rs[r]);
                // Within a row, columns rise strictly; p is 1-based, so col_index[p-1] and
                // col_index[p] are neighbours.
                for (int p = rs[r - 1]; p < rs[r] - 1; ++p) ASSERT_LT(m->u.csr.col_index[p - 1], m->u.csr.col_index[p]);
            }
        }
        for (int i = 1; i <= rows; ++i)
            for (int j = 1; j <= cols; ++j) {
                int a = i, b = j;
                if (shape == ZEL_SYMMETRIC && a > b) std::swap(a, b);
                auto it = model.find({a, b});
                // Every place is read back. A place the model does not hold must read 0.0.
                EXPECT_EQ(ZelMatrixGetDouble(m.get(), i, j), it == model.end() ? 0.0 : it->second);
            }
        // The walk visits exactly the stored elements, row by row.
        size_t walked = 0;
        for (int r = 1; r <= rows; ++r) {
            // The walk gives each row's stored count, then the k-th entry with its column in
            // index. One entry past the end gives a negative position.
            const int n = ZelMatrixRegisteredCount(m.get(), r);
            for (int k = 1; k <= n; ++k) {
                ZelRegisteredEntry e = ZelMatrixRegisteredIndex(m.get(), r, k);
                ASSERT_GT(e.position, 0);
                EXPECT_TRUE(model.count({r, e.index}));
                ++walked;
            }
            EXPECT_LT(ZelMatrixRegisteredIndex(m.get(), r, n + 1).position, 0);
        }
        EXPECT_EQ(walked, model.size());
    }
}

TEST(Objects, DenseWalkMatchesPositions) {
    struct WalkCase {
        ZelTypeFlags kind;
        int rows, cols, ku, kl;
        int expected_total;
    };
    // Expected totals: the 6x4 band with ku 1 and kl 2 has 3 + 4 + 4 + 4 = 15 in-band places, and
    // the 3x3 band with widths 2 covers all 9 places.
    const WalkCase cases[] = {
        {ZEL_GENERAL, 3, 4, 0, 0, 12},   {ZEL_UPPER, 4, 4, 0, 0, 10}, {ZEL_LOWER, 4, 4, 0, 0, 10},
        {ZEL_SYMMETRIC, 4, 4, 0, 0, 10}, {ZEL_BAND, 3, 3, 2, 2, 9},   {ZEL_BAND, 6, 4, 1, 2, 15},
    };
    for (const auto& c : cases) {
        auto m = Matrix(c.rows, c.cols, c.ku, c.kl, c.kind | kDense);
        ASSERT_NE(m, nullptr);
        int total = 0;
        // seen is indexed by 1-based position to count how often each one is visited.
        std::vector<int> seen(m->size + 1, 0);
        for (int r = 1; r <= c.rows; ++r) {
            const int n = ZelMatrixRegisteredCount(m.get(), r);
            if (c.kind == ZEL_BAND && c.rows == 3) {
                EXPECT_EQ(n, 3);
            }
            for (int k = 1; k <= n; ++k) {
                ZelRegisteredEntry e = ZelMatrixRegisteredIndex(m.get(), r, k);
                ASSERT_GT(e.position, 0);
                ASSERT_LE(e.position, m->size);
                // Writing at each walked place must return the position the walk reported.
                EXPECT_EQ(ZelMatrixSetDouble(m.get(), 1.0, r, e.index), e.position);
                ++seen[e.position];
                ++total;
            }
            ZelRegisteredEntry none = ZelMatrixRegisteredIndex(m.get(), r, n + 1);
            // One past the row's end gives position -1 and echoes the requested k in index.
            EXPECT_EQ(none.position, -1);
            EXPECT_EQ(none.index, n + 1);
        }
        EXPECT_EQ(total, c.expected_total) << std::hex << c.kind;
        // Band storage keeps unused corner slots (16 for 15 places, and 15 for 9), so only the
        // other kinds must visit every position exactly once.
        for (int p = 1; p <= m->size && c.kind != ZEL_BAND; ++p) EXPECT_EQ(seen[p], 1);
    }
    EXPECT_EQ(ZelMatrixRegisteredCount(nullptr, 1), 0);

    auto v = VectorPtr(ZelVectorAlloc(4, kDenseVecD));
    // A dense vector walks its whole length. Index 0 gives -1, and index 3 is position 3.
    EXPECT_EQ(ZelVectorRegisteredCount(v.get()), 4);
    EXPECT_EQ(ZelVectorRegisteredIndex(v.get(), 0).position, -1);
    EXPECT_EQ(ZelVectorRegisteredIndex(v.get(), 3).position, 3);
    EXPECT_EQ(ZelVectorRegisteredCount(nullptr), ZEL_E_NOT_VECTOR);
}

TEST(Objects, ClonesAreDeep) {
    auto s = Matrix(4, 4, 0, 0, ZEL_GENERAL | kSparse);
    ZelMatrixSetDouble(s.get(), 3.0, 1, 4);
    auto c = MatrixPtr(ZelMatrixClone(s.get()));
    ASSERT_NE(c, nullptr);
    // The clone has its own data and its own row starts, so changing one leaves the other alone.
    EXPECT_NE(c->data, s->data);
    EXPECT_NE(c->u.csr.row_start, s->u.csr.row_start);
    ZelMatrixSetDouble(c.get(), 5.0, 2, 3);
    EXPECT_EQ(ZelMatrixGetDouble(s.get(), 2, 3), 0.0);
    EXPECT_EQ(ZelMatrixGetDouble(c.get(), 1, 4), 3.0);
    // The original still has count 5: its 4 diagonal elements plus (1,4).
    EXPECT_EQ(s->count, 5);

    // Running out at each array of the copy in turn releases what was made.
    for (int made = 0; made < 5; ++made) {
        kit::FailNextAllocations(2, made);
        EXPECT_EQ(ZelMatrixClone(s.get()), nullptr) << made;
    }
    kit::FailNextAllocations(0);
    EXPECT_EQ(ZelMatrixGetDouble(s.get(), 1, 4), 3.0);

    auto v = VectorPtr(ZelVectorAlloc(6, kSparseVecD));
    ZelVectorSetDouble(v.get(), 2.0, 6);
    auto vc = VectorPtr(ZelVectorClone(v.get()));
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(ZelVectorGetDouble(vc.get(), 6), 2.0);
    EXPECT_NE(vc->indices, v->indices);
    // A sparse vector copy makes three allocations, and each one is made to fail in turn.
    for (int made = 0; made < 3; ++made) {
        kit::FailNextAllocations(2, made);
        EXPECT_EQ(ZelVectorClone(v.get()), nullptr) << made;
    }
    kit::FailNextAllocations(0);
    // Cloning a matrix passed as a vector is refused.
    EXPECT_EQ(ZelVectorClone(reinterpret_cast<ZelVector*>(s.get())), nullptr);
}

// Records are host-visible: fields that disagree with the arrays are refused
// with -4 before anything is read or written through them.
TEST(Objects, DamagedRecordsAreRefused) {
    // Dense: rows and columns that claim more places than the data holds.
    auto g = Matrix(2, 2, 0, 0, ZEL_GENERAL | kDense);
    // A 2x2 record that claims 3x3 wants 9 places from data that holds 4.
    g->rows = g->columns = 3;
    EXPECT_TRUE(std::isnan(ZelMatrixGetDouble(g.get(), 3, 3)));
    EXPECT_EQ(g->last_error, ZEL_E_SIZE);
    EXPECT_EQ(ZelMatrixSetDouble(g.get(), 1.0, 3, 3), ZEL_E_SIZE);
    EXPECT_EQ(ZelMatrixRegisteredIndex(g.get(), 3, 3).position, -1);
    // The whole record is refused, not just places past the data, so even (2,1) gives ZEL_E_SIZE.
    EXPECT_EQ(ZelMatrixSetDouble(g.get(), 1.0, 2, 1), ZEL_E_SIZE);  // a damaged record is refused at every place
    g->rows = g->columns = 2;

    auto b = Matrix(4, 4, 1, 1, ZEL_BAND | kDense);
    // kl = 3 makes each column claim 1 + 3 + 1 = 5 rows, which is 20 places against the 16 that
    // were allocated.
    b->u.band.kl = 3;  // wider than the data was made for
    EXPECT_EQ(ZelMatrixSetDouble(b.get(), 1.0, 4, 4), ZEL_E_SIZE);
    EXPECT_EQ(ZelMatrixDenseBandExtend(b.get()), nullptr);
    EXPECT_EQ(b->last_error, ZEL_E_SIZE);
    // A negative width is reported as ZEL_E_INVALID rather than ZEL_E_SIZE.
    b->u.band.kl = -2;
    EXPECT_EQ(ZelMatrixDenseBandExtend(b.get()), nullptr);
    EXPECT_EQ(b->last_error, ZEL_E_INVALID);
    b->u.band.kl = 1;

    auto v = VectorPtr(ZelVectorAlloc(3, kDenseVecD));
    // A length of 10 claims more than the 3 allocated places.
    v->size = 10;
    EXPECT_TRUE(std::isnan(ZelVectorGetDouble(v.get(), 8)));
    EXPECT_EQ(v->last_error, ZEL_E_SIZE);
    v->size = 3;

    // Sparse vector: a count beyond the capacity.
    auto sv = VectorPtr(ZelVectorAlloc(40, kSparseVecD));
    ZelVectorSetDouble(sv.get(), 1.0, 10);
    // A count past the capacity is refused on write and on walk.
    sv->count = sv->capacity + 3;
    EXPECT_EQ(ZelVectorSetDouble(sv.get(), 2.0, 20), ZEL_E_SIZE);
    EXPECT_EQ(ZelVectorRegisteredIndex(sv.get(), sv->capacity + 1).position, -1);
    sv->count = 1;

    // Sparse matrix: a row beyond the stored elements, a missing array, and a
    // last row start out of step with the count.
    auto s = Matrix(3, 3, 0, 0, ZEL_GENERAL | kSparse);
    // A row start of 40 points far past count + 1 = 4.
    s->u.csr.row_start[1] = 40;
    EXPECT_TRUE(std::isnan(ZelMatrixGetDouble(s.get(), 1, 2)));
    EXPECT_EQ(s->last_error, ZEL_E_SIZE);
    EXPECT_EQ(ZelMatrixSetDouble(s.get(), 1.0, 1, 2), ZEL_E_SIZE);
    EXPECT_EQ(ZelMatrixRegisteredIndex(s.get(), 1, 5).position, -1);
    s->u.csr.row_start[1] = 2;
    int32_t* cols = s->u.csr.col_index;
    s->u.csr.col_index = nullptr;
    EXPECT_EQ(ZelMatrixSetDouble(s.get(), 1.0, 2, 2), ZEL_E_SIZE);
    EXPECT_EQ(ZelMatrixRegisteredIndex(s.get(), 2, 1).position, -1);
    s->u.csr.col_index = cols;
    // With count equal to capacity, row_start[3] (still 4) no longer matches count + 1, and the
    // record is refused.
    s->count = s->capacity;  // the arrays look full, the row starts do not
    EXPECT_EQ(ZelMatrixSetDouble(s.get(), 1.0, 1, 3), ZEL_E_SIZE);
    s->count = 3;
    EXPECT_EQ(ZelMatrixSetDouble(s.get(), 1.0, 1, 3), 2);  // sound again
}

}  // namespace

// The element-access shortcut agrees with the one decoding on every
// combination of the bits the decoding reads.
TEST(Kinds, DenseGeneralDoubleShortcutAgreesWithTheDecoding) {
    // The 15 bits that the decoding reads; every subset of them is checked.
    const uint32_t bits[] = {ZEL_INT,    ZEL_DOUBLE, ZEL_COMPLEX, 0x10,      0x20,
                             ZEL_OBJECT, 0x1000,     0x10000,     0x20000,   0x40000,
                             0x80000,    0x100000,   0x200000,    0x1000000, ZEL_BAND_EXTENDED};
    const uint32_t n = sizeof bits / sizeof bits[0];
    // With n = 15 there are 32768 combinations, and 1u << n fits easily.
    for (uint32_t c = 0; c < (1u << n); ++c) {
        uint32_t f = 0;
        for (uint32_t i = 0; i < n; ++i)
            if ((c >> i) & 1) f |= bits[i];
        const zel::ObjectKind k = zel::DecodeKind(f);
        // The decoded predicate is built from the fields of DecodeKind and must agree with the
        // shortcut for every combination.
        const bool decoded = k.elem == zel::ElemType::Double && k.dense() && k.matrix && k.shape == zel::Shape::General;
        ASSERT_EQ(decoded, zel::IsDenseGeneralDouble(f)) << std::hex << f;
    }
}
