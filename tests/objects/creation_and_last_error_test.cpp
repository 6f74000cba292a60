// Second reading of creation, re-allocation and element access: what a
// failed allocation leaves behind at each step, and which last-error words
// the successful and refused calls write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kit/service.hpp"
#include "support/hostile_calls.hpp"
#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using zel::MatrixOwner;
using zel::VectorOwner;

constexpr ZelTypeFlags kDenseVecD = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
constexpr ZelTypeFlags kSparseVecD = ZEL_VECTOR | ZEL_SPARSE | ZEL_DOUBLE;

using GuardedRecord = zel_test::Guarded;

// The header and every array of a matrix, as values, to see that a refused
// call changed nothing.
struct MatrixImage {
    ZelMatrix header;
    std::vector<unsigned char> data;
    std::vector<int32_t> cols, starts, ends;

    explicit MatrixImage(const ZelMatrix* m) : header(*m) {
        const std::size_t w = (m->type & ZEL_DOUBLE) == ZEL_DOUBLE     ? 8
                              : (m->type & ZEL_COMPLEX) == ZEL_COMPLEX ? 16
                                                                       : 4;
        const auto* d = static_cast<const unsigned char*>(m->data);
        data.assign(d, d + w * static_cast<std::size_t>(m->capacity));
        if ((m->type & ZEL_SPARSE) == ZEL_SPARSE) {
            cols.assign(m->u.csr.col_index, m->u.csr.col_index + m->capacity);
            starts.assign(m->u.csr.row_start, m->u.csr.row_start + m->rows + 1);
            ends.assign(m->u.csr.row_end, m->u.csr.row_end + m->rows);
        }
    }
    // Everything but the last-error word.
    bool SameAs(const MatrixImage& o) const {
        ZelMatrix a = header, b = o.header;
        a.last_error = b.last_error = 0;
        return std::memcmp(&a, &b, sizeof a) == 0 && data == o.data && cols == o.cols && starts == o.starts &&
               ends == o.ends;
    }
};

// A dense vector is the header alone, a dense matrix ends after its columns
// (band storage after its widths): records that long are cloned, described
// and accessed without a read past their end.
TEST(AuditObjects, RecordsOfTheirOwnLengthAreReadNoFurther) {
    double elems[12];
    for (int k = 0; k < 12; ++k) elems[k] = k + 1;
    struct Case {
        const char* name;
        ZelTypeFlags flags;
        std::size_t bytes;
        int rows, cols, ku, kl, places;
    } cases[] = {
        {"dense vector", kDenseVecD, 32, 0, 0, 0, 0, 12},
        {"dense general", ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE, 40, 3, 4, 0, 0, 12},
        {"dense symmetric", ZEL_SYMMETRIC | ZEL_DENSE | ZEL_DOUBLE, 40, 4, 4, 0, 0, 10},
        {"dense band", ZEL_BAND | ZEL_DENSE | ZEL_DOUBLE, 48, 4, 4, 1, 1, 12},
    };
    for (const auto& c : cases) {
        ZelMatrix full{};
        full.type = c.flags;
        full.data = elems;
        full.size = full.capacity = full.count = c.places;
        full.rows = c.rows;
        full.columns = c.cols;
        full.u.band.ku = c.ku;
        full.u.band.kl = c.kl;
        const GuardedRecord record(&full, c.bytes);
        if (c.rows == 0) {
            auto* v = record.As<ZelVector>();
            VectorOwner copy(ZelVectorClone(v));
            ASSERT_NE(copy, nullptr) << c.name;
            EXPECT_EQ(copy->size, 12);
            EXPECT_EQ(ZelVectorGetDouble(copy.get(), 12), 12.0);
            EXPECT_EQ(ZelVectorGetDouble(v, 5), 5.0);
            EXPECT_EQ(ZelVectorRegisteredIndex(v, 3).position, 3);
            // Not a matrix: described as a missing one.
            const auto* as_matrix = record.As<ZelMatrix>();
            EXPECT_EQ(ZelMatrixRows(as_matrix), 0);
            EXPECT_EQ(ZelMatrixColumns(as_matrix), 0);
            EXPECT_EQ(ZelMatrixSize(as_matrix), 0);
            EXPECT_EQ(ZelMatrixUpperBandSize(as_matrix), 0);
            EXPECT_EQ(ZelMatrixLowerBandSize(as_matrix), 0);
            continue;
        }
        auto* m = record.As<ZelMatrix>();
        MatrixOwner copy(ZelMatrixClone(m));
        ASSERT_NE(copy, nullptr) << c.name;
        EXPECT_EQ(copy->type, c.flags);
        EXPECT_EQ(copy->count, c.places);
        EXPECT_EQ(copy->rows, c.rows);
        EXPECT_EQ(copy->columns, c.cols);
        if (c.ku != 0) {
            EXPECT_EQ(copy->u.band.ku, c.ku);
        }
        EXPECT_EQ(ZelMatrixGetDouble(copy.get(), 2, 2), ZelMatrixGetDouble(m, 2, 2)) << c.name;
        EXPECT_EQ(ZelMatrixSize(m), c.rows * c.cols);
        EXPECT_EQ(ZelMatrixLowerBandSize(m), c.kl ? c.kl : c.rows - 1);
        EXPECT_GE(ZelMatrixSetDouble(m, 7.0, 1, 1), 1) << c.name;
        EXPECT_GT(ZelMatrixRegisteredCount(m, 2), 0) << c.name;
    }
}

// Every allocation of a call fails in turn (each ZelAlloc tries twice): the
// call answers -9, records it in the matrix's last error and leaves the
// storage as it was.
TEST(AuditObjects, MatrixReAllocRunningOutKeepsTheOldStorage) {
    struct Case {
        const char* name;
        ZelTypeFlags flags;
        int allocations;  // arrays the call makes
        int32_t (*call)(ZelMatrix*);
    } cases[] = {
        {"dense general", ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE, 1,
         [](ZelMatrix* m) { return ZelMatrixDenseGeneralReAlloc(m, 5, 6); }},
        {"dense triangle", ZEL_UPPER | ZEL_DENSE | ZEL_COMPLEX, 1,
         [](ZelMatrix* m) { return ZelMatrixDenseTriangleReAlloc(m, 7); }},
        {"dense band", ZEL_BAND | ZEL_DENSE | ZEL_DOUBLE, 1,
         [](ZelMatrix* m) { return ZelMatrixDenseBandReAlloc(m, 6, 6, 2, 1); }},
        {"sparse", ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE, 4,
         [](ZelMatrix* m) { return ZelMatrixSparseReAlloc(m, 6, 5); }},
        {"sparse symmetric", ZEL_SYMMETRIC | ZEL_SPARSE | ZEL_INT, 4,
         [](ZelMatrix* m) { return ZelMatrixSparseReAlloc(m, 7, 7); }},
    };
    for (const auto& c : cases) {
        for (int fail = 0; fail < c.allocations; ++fail) {
            MatrixOwner m(ZelMatrixAlloc(3, 3, 1, 1, c.flags));
            ASSERT_NE(m, nullptr) << c.name;
            const MatrixImage before(m.get());
            kit::FailNextAllocations(2, fail);
            EXPECT_EQ(c.call(m.get()), ZEL_E_MEMORY) << c.name << " failing array " << fail;
            kit::FailNextAllocations(0);
            EXPECT_EQ(m->last_error, ZEL_E_MEMORY) << c.name;
            EXPECT_TRUE(MatrixImage(m.get()).SameAs(before)) << c.name << " failing array " << fail;
        }
        // With memory the call succeeds and leaves the last error as it was.
        MatrixOwner m(ZelMatrixAlloc(3, 3, 1, 1, c.flags));
        m->last_error = -5;
        EXPECT_EQ(c.call(m.get()), ZEL_OK) << c.name;
        EXPECT_EQ(m->last_error, -5) << c.name;
    }
}

TEST(AuditObjects, BandExtendRunningOut) {
    MatrixOwner b(ZelMatrixAlloc(5, 5, 1, 2, ZEL_BAND | ZEL_DENSE | ZEL_DOUBLE));
    ASSERT_NE(b, nullptr);
    for (int p = 1; p <= b->count; ++p) static_cast<double*>(b->data)[p - 1] = p;
    const MatrixImage before(b.get());
    for (int fail = 0; fail < 2; ++fail) {  // the record, then its elements
        b->last_error = 0;
        kit::FailNextAllocations(2, fail);
        EXPECT_EQ(ZelMatrixDenseBandExtend(b.get()), nullptr) << fail;
        kit::FailNextAllocations(0);
        EXPECT_EQ(b->last_error, ZEL_E_MEMORY) << fail;
        EXPECT_TRUE(MatrixImage(b.get()).SameAs(before)) << fail;
    }
}

// A vector re-allocation that runs out answers -9 and keeps the old storage,
// contents included; its last error is cleared all the same.
TEST(AuditObjects, VectorReAllocRunningOut) {
    struct Case {
        ZelTypeFlags flags;
        int n, capacity;
        int allocations;
    } cases[] = {
        {kDenseVecD, 12, 0, 1},
        {kSparseVecD, 20, 15, 2},
        {ZEL_VECTOR | ZEL_SPARSE | ZEL_COMPLEX, 20, 0, 2},
    };
    for (const auto& c : cases) {
        for (int fail = 0; fail < c.allocations; ++fail) {
            VectorOwner v(ZelVectorAlloc(20, c.flags));
            ASSERT_NE(v, nullptr);
            const ZelComplex z{2.5, -1.0};
            if ((c.flags & ZEL_COMPLEX) == ZEL_COMPLEX) ASSERT_EQ(ZelVectorSetComplex(v.get(), &z, 7), 1);
            else ASSERT_GE(ZelVectorSetDouble(v.get(), 2.5, 7), 1);
            const ZelVector before = *v;
            v->last_error = -3;
            kit::FailNextAllocations(2, fail);
            EXPECT_EQ(ZelVectorReAlloc(v.get(), c.n, c.capacity), ZEL_E_MEMORY) << c.flags << " " << fail;
            kit::FailNextAllocations(0);
            EXPECT_EQ(v->last_error, 0);
            EXPECT_EQ(std::memcmp(&before, v.get(), sizeof before), 0) << c.flags << " " << fail;
            if ((c.flags & ZEL_COMPLEX) == ZEL_COMPLEX) EXPECT_EQ(ZelVectorGetComplex(v.get(), 7).re, 2.5);
            else EXPECT_EQ(ZelVectorGetDouble(v.get(), 7), 2.5);
        }
    }
}

// Creation that runs out at any of its allocations answers null (the
// sanitizer build sees that nothing is left behind).
TEST(AuditObjects, CreationRunningOutAnswersNull) {
    struct Case {
        ZelTypeFlags flags;
        int allocations;  // the record, then its arrays
    } cases[] = {
        {ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE, 2},
        {ZEL_BAND | ZEL_DENSE | ZEL_COMPLEX, 2},
        {ZEL_HERMITIAN | ZEL_SPARSE | ZEL_COMPLEX, 5},
    };
    for (const auto& c : cases)
        for (int fail = 0; fail < c.allocations; ++fail) {
            kit::FailNextAllocations(2, fail);
            ZelMatrix* m = ZelMatrixAlloc(4, 4, 1, 1, c.flags);
            kit::FailNextAllocations(0);
            EXPECT_EQ(m, nullptr) << c.flags << " " << fail;
            ZelMatrixFree(m);
        }
    for (ZelTypeFlags flags : {kDenseVecD, kSparseVecD})
        for (int fail = 0; fail < (flags == kDenseVecD ? 2 : 3); ++fail) {
            kit::FailNextAllocations(2, fail);
            ZelVector* v = ZelVectorAlloc(30, flags);
            kit::FailNextAllocations(0);
            EXPECT_EQ(v, nullptr) << flags << " " << fail;
            ZelVectorFree(v);
        }
}

// Setters and the last-error word: a vector setter records its failure and
// clears the word on success; a matrix setter never writes it, the refused
// Hermitian diagonal included.
constexpr ZelComplex kAboveTolerance{1, 1}, kValue{2, 3};

TEST(AuditAccess, SettersAndTheLastErrorWord) {
    VectorOwner v(ZelVectorAlloc(5, ZEL_VECTOR | ZEL_SPARSE | ZEL_INT));
    MatrixOwner h(ZelMatrixAlloc(3, 3, 0, 0, ZEL_HERMITIAN | ZEL_SPARSE | ZEL_COMPLEX));
    ASSERT_NE(v, nullptr);
    ASSERT_NE(h, nullptr);
    using VectorCall = int32_t (*)(ZelVector*);
    using MatrixCall = int32_t (*)(ZelMatrix*);
    struct Case {
        const char* name;
        VectorCall on_vector;  // or
        MatrixCall on_matrix;
        int32_t result, last_error;
    } cases[] = {
        {"vector insert", [](ZelVector* x) { return ZelVectorSetInt(x, 7, 4); }, nullptr, 1, 0},
        {"vector index 6", [](ZelVector* x) { return ZelVectorSetInt(x, 7, 6); }, nullptr, ZEL_E_INDEX, ZEL_E_INDEX},
        {"vector of another type", [](ZelVector* x) { return ZelVectorSetDouble(x, 7, 2); }, nullptr, ZEL_E_TYPE,
         ZEL_E_TYPE},
        {"vector insert before", [](ZelVector* x) { return ZelVectorSetInt(x, -1, 2); }, nullptr, 1, 0},
        {"Hermitian diagonal refused", nullptr,
         [](ZelMatrix* m) { return ZelMatrixSetComplex(m, &kAboveTolerance, 2, 2); }, ZEL_E_HERMITIAN_DIAG, -5},
        {"matrix index", nullptr, [](ZelMatrix* m) { return ZelMatrixSetComplex(m, &kValue, 4, 1); }, ZEL_E_INDEX, -5},
        {"matrix of another type", nullptr, [](ZelMatrix* m) { return ZelMatrixSetDouble(m, 1.0, 1, 2); }, ZEL_E_TYPE,
         -5},
        {"matrix insert at (1, 3)", nullptr, [](ZelMatrix* m) { return ZelMatrixSetComplex(m, &kValue, 3, 1); }, 2, -5},
    };
    for (const auto& c : cases) {
        v->last_error = h->last_error = -5;
        const int32_t result = c.on_vector ? c.on_vector(v.get()) : c.on_matrix(h.get());
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(c.on_vector ? v->last_error : h->last_error, c.last_error) << c.name;
    }
    EXPECT_EQ(h->count, 4);  // only the insertion stored anything
}

}  // namespace
