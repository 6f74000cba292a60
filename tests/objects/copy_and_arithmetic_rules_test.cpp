// Second-pass checks of the copies, matrix arithmetic and comparison against
// their stated rules: the width of a partial element copy, the type check of
// the matrix sum and product, and how the comparison treats a row whose
// walk has run out before the last column.
#include <gtest/gtest.h>

#include <bit>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using Vec = zel::VectorOwner;
using Mat = zel::MatrixOwner;
using Cx = std::complex<double>;

ZelArray* A(ZelVector* v) { return reinterpret_cast<ZelArray*>(v); }

// The element bytes of a dense vector's first `count` elements.
std::vector<unsigned char> Bytes(const ZelVector* v, std::size_t width) {
    const auto* p = static_cast<const unsigned char*>(v->data);
    return {p, p + static_cast<std::size_t>(v->count) * width};
}

std::size_t Width(uint32_t elem) { return elem == ZEL_COMPLEX ? 16 : elem == ZEL_DOUBLE ? 8 : 4; }

// The element width comes from the destination alone: a source of wider
// elements hands over its bytes as they are; only a narrower one, which
// would be read past its end, is refused.
TEST(AuditTypedArray, PartialCopyTakesTheDestinationsWidth) {
    struct Case {
        const char* what;
        uint32_t dst_elem, src_elem;
        int32_t dst_offset, src_offset, n, result;
    } cases[] = {
        {"complex into double", ZEL_DOUBLE, ZEL_COMPLEX, 0, 0, 10, 3},
        {"complex into double, offsets", ZEL_DOUBLE, ZEL_COMPLEX, 1, 1, 10, 2},
        {"double into integer", ZEL_INT, ZEL_DOUBLE, 0, 0, 10, 3},
        {"complex into integer, bounded by n", ZEL_INT, ZEL_COMPLEX, 2, 0, 1, 1},
        {"integer into double is refused", ZEL_DOUBLE, ZEL_INT, 0, 0, 10, -1},
        {"double into complex is refused", ZEL_COMPLEX, ZEL_DOUBLE, 0, 0, 10, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Vec src(ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | c.src_elem));
        Vec dst(ZelVectorAlloc(4, ZEL_VECTOR | ZEL_DENSE | c.dst_elem));
        ASSERT_NE(src, nullptr);
        ASSERT_NE(dst, nullptr);
        auto* s = static_cast<unsigned char*>(src->data);
        for (std::size_t k = 0; k < 3 * Width(c.src_elem); ++k) s[k] = static_cast<unsigned char>(k + 1);
        std::memset(dst->data, 0xEE, 4 * Width(c.dst_elem));
        std::vector<unsigned char> expected = Bytes(dst.get(), Width(c.dst_elem));
        const std::size_t w = Width(c.dst_elem);
        if (c.result > 0)
            std::memcpy(expected.data() + c.dst_offset * w, s + c.src_offset * w,
                        static_cast<std::size_t>(c.result) * w);

        EXPECT_EQ(ZelArrayCopyN(A(dst.get()), c.dst_offset, A(src.get()), c.src_offset, c.n), c.result);
        EXPECT_EQ(Bytes(dst.get(), w), expected);
    }
}

// A matrix operand that carries no element bit is neither double nor
// complex: a type mismatch (-6, also in C's last error), not "not a matrix".
TEST(AuditArithmetic, OperandWithoutAnElementBitIsATypeMismatch) {
    Mat c(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
    Mat d(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
    Mat bare(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL));
    ASSERT_NE(bare, nullptr);
    struct Case {
        const char* what;
        int32_t (*run)(ZelMatrix*, ZelMatrix*, ZelMatrix*);
        bool bare_first;
    } cases[] = {
        {"sum, A", [](ZelMatrix* c, ZelMatrix* a, ZelMatrix* b) { return ZelMatMatAdd(c, a, b, 1.0); }, true},
        {"sum, B", [](ZelMatrix* c, ZelMatrix* a, ZelMatrix* b) { return ZelMatMatAdd(c, a, b, 1.0); }, false},
        {"product, A", [](ZelMatrix* c, ZelMatrix* a, ZelMatrix* b) { return ZelMatMatMul(c, a, b, 0); }, true},
        {"product, B", [](ZelMatrix* c, ZelMatrix* a, ZelMatrix* b) { return ZelMatMatMul(c, a, b, 0); }, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        static_cast<double*>(c->data)[0] = 9.0;
        c->last_error = 5;
        ZelMatrix* a = k.bare_first ? bare.get() : d.get();
        ZelMatrix* b = k.bare_first ? d.get() : bare.get();
        EXPECT_EQ(k.run(c.get(), a, b), ZEL_E_TYPE);
        EXPECT_EQ(c->last_error, ZEL_E_TYPE);
        EXPECT_EQ(static_cast<double*>(c->data)[0], 9.0);
    }
}

// A row walk that has run out stands at the last column with value zero, so
// an element only one side stores in the last column meets a zero there and
// is judged by the relative rule, part by part; in any other column it must
// have |re| + |im| within the tolerance.
TEST(AuditArithmetic, ComparisonMeetsARunOutRowAtTheLastColumn) {
    struct Case {
        const char* what;
        uint32_t kind;
        bool complex;
        int32_t column;  // of the element stored in B's row 1 only
        Cx value;
        double tolerance;
        int32_t status;
    } cases[] = {
        {"complex, last column: each part within", ZEL_GENERAL, true, 3, {6e-11, 6e-11}, 1e-10, 0},
        {"complex, inner column: the sum is not", ZEL_GENERAL, true, 2, {6e-11, 6e-11}, 1e-10, ZEL_E_DIFFER},
        {"complex, last column: one part beyond", ZEL_GENERAL, true, 3, {2e-10, 0}, 1e-10, ZEL_E_DIFFER},
        {"double, last column, tolerance 2", ZEL_GENERAL, false, 3, {100, 0}, 2.0, 0},
        {"double, inner column, tolerance 2", ZEL_GENERAL, false, 2, {100, 0}, 2.0, ZEL_E_DIFFER},
        {"symmetric, last column", ZEL_SYMMETRIC, true, 3, {6e-11, 6e-11}, 1e-10, 0},
        {"symmetric, inner column", ZEL_SYMMETRIC, true, 2, {6e-11, 6e-11}, 1e-10, ZEL_E_DIFFER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t flags = ZEL_SPARSE | c.kind | (c.complex ? ZEL_COMPLEX : ZEL_DOUBLE);
        Mat a(ZelMatrixAlloc(3, 3, 0, 0, flags)), b(ZelMatrixAlloc(3, 3, 0, 0, flags));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        const ZelComplex z{c.value.real(), c.value.imag()};
        ASSERT_GT(
            c.complex ? ZelMatrixSetComplex(b.get(), &z, 1, c.column) : ZelMatrixSetDouble(b.get(), z.re, 1, c.column),
            0);
        a->last_error = 7;
        EXPECT_EQ(ZelMatMatEq(a.get(), b.get(), c.tolerance), c.status);
        if (c.status == ZEL_E_DIFFER) {
            EXPECT_EQ(a->last_error, ZEL_E_DIFFER);
        }
    }
}

}  // namespace
