// Acceptance cases for the typed-array operations, the vector-vector
// operations with storage conversion, and the heap sort, written against the
// public exports alone: results, status codes, what stays untouched on
// failure and which last-error words are written.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using cd = std::complex<double>;
using Vec = zel::VectorOwner;
using Mat = zel::MatrixOwner;

// The bit pattern the exports hand back in place of a value when they refuse. It is compared
// through Bits, so the exact pattern is checked, not just "some NaN".
constexpr uint64_t kMarker = UINT64_C(0xFFF8000000000000);
// Used both as an input and as an expected value. ExpectSame accepts any NaN where the expected
// element is NaN.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// A vector allocated with ZEL_VECTOR | ZEL_DENSE and no element bit is the "none" object used
// throughout. The exports refuse it or leave it alone.
constexpr uint32_t kNoType = 0;  // no element bit at all

// Reinterprets a double as its 64-bit pattern so that -0.0 and +0.0, and the marker, can be told
// apart; == cannot do this because -0.0 == 0.0.
uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }
// Only a reinterpret_cast, so the array exports can be handed vector handles, and through the
// overload below matrix handles.
ZelArray* A(ZelVector* v) { return reinterpret_cast<ZelArray*>(v); }
ZelArray* A(ZelMatrix* m) { return reinterpret_cast<ZelArray*>(m); }

// A dense vector of element type `elem` holding `values` (integers take the
// real part, doubles the real part, complex both).
Vec Dense(uint32_t elem, const std::vector<cd>& values, int32_t length = -1) {
    // A negative length means "as many as values". A larger length leaves the elements past values
    // as the allocator gives them; Fill and the vec-vec outputs rely on Dense(elem, {}, n).
    const int32_t n = length < 0 ? static_cast<int32_t>(values.size()) : length;
    // The type word combines the object kind, the storage kind and exactly one element bit (or
    // none, for kNoType).
    Vec v(ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | elem));
    // EXPECT rather than ASSERT because gtest's ASSERT macros need a void-returning function.
    EXPECT_NE(v, nullptr);
    for (size_t i = 0; i < values.size(); ++i) {
        // The element bit picks the layout: ZelComplex pairs, doubles taking only the real part,
        // or int32 for anything else (kNoType included). The static_cast truncates toward zero, so
        // 2.9 becomes 2.
        if (elem == ZEL_COMPLEX) static_cast<ZelComplex*>(v->data)[i] = {values[i].real(), values[i].imag()};
        else if (elem == ZEL_DOUBLE) static_cast<double*>(v->data)[i] = values[i].real();
        else static_cast<int32_t*>(v->data)[i] = static_cast<int32_t>(values[i].real());
    }
    // Returned by move, so the owner frees the vector when the caller's Vec goes out of scope.
    return v;
}

// A sparse vector of the given length storing `entries` (index -> value).
Vec Sparse(uint32_t elem, int32_t length, const std::map<int32_t, cd>& entries) {
    // Starts with no stored entries; entries are added one at a time through the set exports
    // below.
    Vec v(ZelVectorAlloc(length, ZEL_VECTOR | ZEL_SPARSE | elem));
    EXPECT_NE(v, nullptr);
    // std::map iterates in ascending index order, so the entries are set in index order. Indices
    // are 1-based: Sparse(ZEL_DOUBLE, 9, {{9, ...}}) stores the last position of a length-9
    // vector.
    for (const auto& [i, x] : entries) {
        const ZelComplex z{x.real(), x.imag()};
        // The complex value is built before the branch even though only the complex setter reads
        // it; the other setters take the real part.
        if (elem == ZEL_COMPLEX) ZelVectorSetComplex(v.get(), &z, i);
        else if (elem == ZEL_DOUBLE) ZelVectorSetDouble(v.get(), x.real(), i);
        else ZelVectorSetInt(v.get(), static_cast<int32_t>(x.real()), i);
    }
    // A map cannot hold duplicate indices, so the stored count must equal the number of entries. A
    // smaller count would mean a set call was dropped.
    EXPECT_EQ(v->count, static_cast<int32_t>(entries.size()));
    return v;
}

// The stored elements, in storage order, as complex values.
std::vector<cd> Stored(const ZelArray* a, uint32_t elem) {
    // Reads the first count stored elements straight from data, whatever the storage. A sparse
    // vector yields its stored entries only; a dense one yields every element.
    std::vector<cd> out;
    // Trusts the header's count. For Dense vectors this equals the length the vectors were
    // allocated with, as the expected lists in the cases assume.
    for (int32_t i = 0; i < a->count; ++i) {
        if (elem == ZEL_COMPLEX) {
            const ZelComplex z = static_cast<const ZelComplex*>(a->data)[i];
            out.emplace_back(z.re, z.im);
        } else if (elem == ZEL_DOUBLE) {
            out.emplace_back(static_cast<const double*>(a->data)[i], 0);
        } else {
            out.emplace_back(static_cast<const int32_t*>(a->data)[i], 0);
        }
    }
    return out;
}
// Overload so vectors can be passed without writing A() at every call.
std::vector<cd> Stored(ZelVector* v, uint32_t elem) { return Stored(A(v), elem); }

// Compares element lists treating NaN as equal to NaN.
void ExpectSame(const std::vector<cd>& got, const std::vector<cd>& want) {
    // ASSERT so a size mismatch stops here instead of indexing past the shorter list below.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        for (int part = 0; part < 2; ++part) {
            // part 0 compares the real parts, part 1 the imaginary parts, each with its own
            // failure message.
            const double g = part ? got[i].imag() : got[i].real(), w = part ? want[i].imag() : want[i].real();
            // EXPECT_EQ on doubles treats -0.0 and 0.0 as equal. Where the sign of zero matters
            // the cases check it separately with Bits or std::signbit.
            if (std::isnan(w)) EXPECT_TRUE(std::isnan(g)) << "element " << i;
            else EXPECT_EQ(g, w) << "element " << i << (part ? " imag" : " real");
        }
    }
}

// ---------------------------------------------------------------------------
// Scalar operations.

using ScalarDD = int32_t (*)(ZelArray*, double, int32_t);
using ScalarCC = int32_t (*)(ZelArray*, const ZelComplex*, int32_t);

// One table for both suffixes: a DD row works on doubles, a CC row on
// complex elements.
TEST(AcceptanceTypedArray, ScalarOperations) {
    // The imaginary unit, so complex literals read as 1. + 2. * i.
    const cd i(0, 1);
    // Exactly one of dd/cc is set per row. a is the initial contents, x the scalar, n the signed
    // count, status the return and want the contents afterwards. From the rows: a positive n
    // applies a[k] op x to the first n elements; a negative n makes Sub and Div compute x op a[k]
    // on the first |n|, while Add and Mult do nothing.
    struct Case {
        const char* what;
        ScalarDD dd;
        ScalarCC cc;
        std::vector<cd> a;
        cd x;
        int32_t n;
        int32_t status;
        std::vector<cd> want;
    } cases[] = {
        {"add first two", ZelArrayAddDD, nullptr, {1., 2., 3.}, 10., 2, 0, {11., 12., 3.}},
        {"add negative n touches nothing", ZelArrayAddDD, nullptr, {1., 2., 3.}, 10., -3, 0, {1., 2., 3.}},
        {"add tail past groups of four",
         ZelArrayAddDD,
         nullptr,
         {1., 2., 3., 4., 5., 6., 7., 8., 9.},
         0.5,
         7,
         0,
         {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8., 9.}},
        {"sub forward", ZelArraySubDD, nullptr, {1., 2., 3., 4.}, 10., 3, 0, {-9., -8., -7., 4.}},
        {"sub reversed", ZelArraySubDD, nullptr, {1., 2., 3., 4.}, 10., -3, 0, {9., 8., 7., 4.}},
        {"sub n = 0", ZelArraySubDD, nullptr, {1., 2.}, 10., 0, 0, {1., 2.}},
        {"mult", ZelArrayMultDD, nullptr, {1., 2., 3., 4., 5.}, 3., 5, 0, {3., 6., 9., 12., 15.}},
        {"mult negative n touches nothing", ZelArrayMultDD, nullptr, {1., 2., 3.}, 3., -3, 0, {1., 2., 3.}},
        {"div forward", ZelArrayDivDD, nullptr, {2., 4., 6.}, 2., 2, 0, {1., 2., 6.}},
        {"div reversed stops at a zero element", ZelArrayDivDD, nullptr, {1., 0., 3.}, 6., -3, -5, {6., 0., 3.}},
        {"div reversed by a zero scalar", ZelArrayDivDD, nullptr, {2., 4.}, 0., -2, 0, {0., 0.}},
        {"div by zero changes nothing", ZelArrayDivDD, nullptr, {2., 4.}, 0., 2, -5, {2., 4.}},
        {"div by negative zero", ZelArrayDivDD, nullptr, {2., 4.}, -0.0, 2, -5, {2., 4.}},
        {"div by NaN is no division by zero", ZelArrayDivDD, nullptr, {2., 4.}, kNaN, 1, 0, {kNaN, 4.}},
        {"div n = 0 by zero", ZelArrayDivDD, nullptr, {2.}, 0., 0, 0, {2.}},
        {"div reversed, negative zero element", ZelArrayDivDD, nullptr, {2., -0.0, 5.}, 4., -3, -5, {2., -0.0, 5.}},
        {"complex add",
         nullptr,
         ZelArrayAddCC,
         {1. + 2. * i, 3. + 4. * i, 5. + 6. * i},
         1. - i,
         2,
         0,
         {2. + i, 4. + 3. * i, 5. + 6. * i}},
        {"complex add negative n", nullptr, ZelArrayAddCC, {1. + 2. * i}, 1. - i, -1, 0, {1. + 2. * i}},
        {"complex sub forward",
         nullptr,
         ZelArraySubCC,
         {1. + 2. * i, 3. + 4. * i},
         10. + 10. * i,
         1,
         0,
         {-9. - 8. * i, 3. + 4. * i}},
        {"complex sub reversed",
         nullptr,
         ZelArraySubCC,
         {1. + 2. * i, 3. + 4. * i},
         10. + 10. * i,
         -2,
         0,
         {9. + 8. * i, 7. + 6. * i}},
        {"complex mult", nullptr, ZelArrayMultCC, {1. + 2. * i, 1.}, 3. + 4. * i, 2, 0, {-5. + 10. * i, 3. + 4. * i}},
        {"complex mult negative n", nullptr, ZelArrayMultCC, {1. + 2. * i}, 3. + 4. * i, -1, 0, {1. + 2. * i}},
        {"complex div forward",
         nullptr,
         ZelArrayDivCC,
         {-5. + 10. * i, 25.},
         3. + 4. * i,
         2,
         0,
         {1. + 2. * i, 3. - 4. * i}},
        {"complex div reversed",
         nullptr,
         ZelArrayDivCC,
         {3. + 4. * i, 1. + 2. * i},
         -5. + 10. * i,
         -1,
         0,
         {1. + 2. * i, 1. + 2. * i}},
        {"complex div by zero, forward", nullptr, ZelArrayDivCC, {1., 2.}, 0., 2, -5, {1., 2.}},
        {"complex div by zero, reversed", nullptr, ZelArrayDivCC, {1., 2.}, 0., -2, -5, {1., 2.}},
        {"complex div by zero, n = 0", nullptr, ZelArrayDivCC, {1.}, 0., 0, -5, {1.}},
        // A divisor whose squared modulus underflows counts as zero; one whose
        // modulus overflows is divided by scaled operands.
        {"complex div by an underflowing modulus", nullptr, ZelArrayDivCC, {1., 2.}, 1e-200, 2, -5, {1., 2.}},
        {"complex div with an overflowing modulus", nullptr, ZelArrayDivCC, {1e200, 1.}, 1e200, 2, 0, {1., 1e-200}},
        {"complex div reversed stops at a zero element",
         nullptr,
         ZelArrayDivCC,
         {2., 0., 4.},
         1.,
         -3,
         -5,
         {0.5, 0., 4.}},
        {"complex div reversed, element modulus underflows",
         nullptr,
         ZelArrayDivCC,
         {2., 1e-200, 4.},
         1.,
         -3,
         -5,
         {0.5, 1e-200, 4.}},
        {"complex div n = 0 by non-zero", nullptr, ZelArrayDivCC, {1.}, i, 0, 0, {1.}},
    };
    // Worked examples from the rows: "div reversed stops at a zero element" turns {1, 0, 3} with x
    // = 6 and n = -3 into 6/1 = 6, meets the zero and returns -5 with 6 kept. "complex div with an
    // overflowing modulus" gives 1e200/1e200 = 1 and 1/1e200 = 1e-200, although the divisor's
    // squared modulus, 1e400, does not fit in a double.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Which function pointer the row sets decides the element type of the vector it builds.
        const uint32_t elem = c.dd ? ZEL_DOUBLE : ZEL_COMPLEX;
        Vec v = Dense(elem, c.a);
        // A sentinel error word. The check at the end shows that no scalar operation writes it,
        // the -5 refusals included.
        v->last_error = 55;
        // The complex scalar is passed by pointer; the DD form receives only its real part.
        const ZelComplex x{c.x.real(), c.x.imag()};
        // A single expression calls whichever form the row supplies.
        EXPECT_EQ(c.dd ? c.dd(A(v.get()), c.x.real(), c.n) : c.cc(A(v.get()), &x, c.n), c.status);
        ExpectSame(Stored(v.get(), elem), c.want);
        // Unchanged even on a -5 status, so refusals here are reported only through the return
        // value.
        EXPECT_EQ(v->last_error, 55);
    }
}

// A null object is accepted whenever the call touches no element: n = 0, or a negative n for Add
// and Mult. A zero complex divisor is refused with -5 before the object is looked at, for either
// sign of n.
TEST(AcceptanceTypedArray, ScalarOperationsTolerateAMissingObjectWhenNothingIsTouched) {
    const ZelComplex zero{0, 0}, one{1, 0};
    // n = 0: nothing to touch, so the null object is never read.
    EXPECT_EQ(ZelArrayAddDD(nullptr, 1, 0), 0);
    EXPECT_EQ(ZelArrayAddDD(nullptr, 1, -4), 0);
    // A negative n means nothing for Mult, so again nothing is read.
    EXPECT_EQ(ZelArrayMultDD(nullptr, 1, -4), 0);
    EXPECT_EQ(ZelArrayAddCC(nullptr, &one, -4), 0);
    EXPECT_EQ(ZelArrayMultCC(nullptr, &one, 0), 0);
    // A zero divisor is detected before the object; the result is -5 rather than a crash or 0.
    EXPECT_EQ(ZelArrayDivCC(nullptr, &zero, 5), -5);
    EXPECT_EQ(ZelArrayDivCC(nullptr, &zero, -5), -5);
}

// ---------------------------------------------------------------------------
// Whole-object operations, copies and element access.

TEST(AcceptanceTypedArray, NegateConjugateFill) {
    // INT32_MIN has no positive counterpart in int32, so negating it wraps back to itself; the
    // case below expects exactly that.
    const int32_t kMin = INT32_MIN;
    // Negate: sign bits flip, integers wrap, the count comes back.
    {
        // 0. negated must become -0.0. This is checked by bits below, since == would accept +0.0.
        Vec d = Dense(ZEL_DOUBLE, {0., -1.5, 2.});
        EXPECT_EQ(ZelArrayNegate(A(d.get())), 3);
        const auto* p = static_cast<const double*>(d->data);
        EXPECT_EQ(Bits(p[0]), Bits(-0.0));
        EXPECT_EQ(p[1], 1.5);
        EXPECT_EQ(p[2], -2.);
        // A NaN cannot be compared by value, so only its sign bit is checked after negation.
        Vec n = Dense(ZEL_DOUBLE, {kNaN});
        ZelArrayNegate(A(n.get()));
        EXPECT_TRUE(std::signbit(static_cast<const double*>(n->data)[0]));
        // Negate returns the element count, 3 here, for integers as for doubles.
        Vec k = Dense(ZEL_INT, {double(kMin), 5., -7.});
        EXPECT_EQ(ZelArrayNegate(A(k.get())), 3);
        ExpectSame(Stored(k.get(), ZEL_INT), {double(kMin), -5., 7.});
        // Both parts flip, so the zero imaginary part of cd(0, 0) becomes -0.0, which is checked
        // through signbit.
        Vec c = Dense(ZEL_COMPLEX, {cd(1, -2), cd(0, 0)});
        EXPECT_EQ(ZelArrayNegate(A(c.get())), 2);
        ExpectSame(Stored(c.get(), ZEL_COMPLEX), {cd(-1, 2), cd(0, 0)});
        EXPECT_TRUE(std::signbit(static_cast<const ZelComplex*>(c->data)[1].im));
        // Only the two stored entries change, and the return is the stored count 2, not the length
        // 10.
        Vec s = Sparse(ZEL_DOUBLE, 10, {{3, 4.}, {8, -1.}});
        EXPECT_EQ(ZelArrayNegate(A(s.get())), 2);
        ExpectSame(Stored(s.get(), ZEL_DOUBLE), {-4., 1.});
        // With no element type, negate returns 0 and leaves the data as written.
        Vec none(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE));
        static_cast<int32_t*>(none->data)[0] = 9;
        EXPECT_EQ(ZelArrayNegate(A(none.get())), 0);
        EXPECT_EQ(static_cast<int32_t*>(none->data)[0], 9);
    }
    // Conjugate: complex only, result 0.
    {
        // Conjugate returns 0 even on success. The zero imaginary part of cd(3, 0) becomes -0.0.
        Vec c = Dense(ZEL_COMPLEX, {cd(1, 2), cd(3, 0)});
        EXPECT_EQ(ZelArrayConjugate(A(c.get())), 0);
        ExpectSame(Stored(c.get(), ZEL_COMPLEX), {cd(1, -2), cd(3, 0)});
        EXPECT_TRUE(std::signbit(static_cast<const ZelComplex*>(c->data)[1].im));
        // A double vector is left as it was and still gets 0.
        Vec d = Dense(ZEL_DOUBLE, {-1., 2.});
        EXPECT_EQ(ZelArrayConjugate(A(d.get())), 0);
        ExpectSame(Stored(d.get(), ZEL_DOUBLE), {-1., 2.});
    }
    // Fill: the count, integers truncated toward zero, -1 for no known type.
    struct Case {
        // Fill case: the element type, the complex value passed and what each of the five elements
        // must hold afterwards.
        uint32_t elem;
        cd value;
        cd want;
    } fills[] = {
        {ZEL_INT, 2.9, 2.},
        {ZEL_INT, -2.9, -2.},
        {ZEL_DOUBLE, cd(1.25, 7), 1.25},
        {ZEL_COMPLEX, cd(1.25, -7), cd(1.25, -7)},
    };
    // Each fill targets a fresh 5-element dense vector and returns 5. Integers keep the real part
    // truncated toward zero (2.9 to 2, -2.9 to -2), doubles the real part only, and complex both
    // parts.
    for (const auto& f : fills) {
        Vec v = Dense(f.elem, {}, 5);
        const ZelComplex z{f.value.real(), f.value.imag()};
        EXPECT_EQ(ZelArrayFill(A(v.get()), &z), 5);
        ExpectSame(Stored(v.get(), f.elem), std::vector<cd>(5, f.want));
    }
    // In a sparse vector only the stored values are overwritten, so the return is 2 and the vector
    // gains no entries.
    Vec s = Sparse(ZEL_DOUBLE, 100, {{7, 1.}, {50, 2.}});
    const ZelComplex three{3, 0};
    EXPECT_EQ(ZelArrayFill(A(s.get()), &three), 2);
    ExpectSame(Stored(s.get(), ZEL_DOUBLE), {3., 3.});
    // With no element type, fill returns -1. The data stays as allocated, which the check below
    // expects to be zero.
    Vec none(ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE));
    EXPECT_EQ(ZelArrayFill(A(none.get()), &three), -1);
    EXPECT_EQ(static_cast<int32_t*>(none->data)[0], 0);
}

TEST(AcceptanceTypedArray, Copy) {
    // Copy case: element type and count of each side, and the expected return. The rows show
    // min(destination count, source count) elements copied when the types match, and -1 with the
    // destination untouched when they differ or no type is known.
    struct Case {
        const char* what;
        uint32_t dst_elem;
        int32_t dst_count;
        uint32_t src_elem;
        int32_t src_count;
        int32_t result;
    } cases[] = {
        {"longer source", ZEL_DOUBLE, 3, ZEL_DOUBLE, 5, 3},
        {"shorter source", ZEL_DOUBLE, 5, ZEL_DOUBLE, 3, 3},
        {"integers", ZEL_INT, 4, ZEL_INT, 4, 4},
        {"complex", ZEL_COMPLEX, 2, ZEL_COMPLEX, 3, 2},
        {"integer into double", ZEL_DOUBLE, 3, ZEL_INT, 3, -1},
        {"double into complex", ZEL_COMPLEX, 3, ZEL_DOUBLE, 3, -1},
        {"destination of no known type", kNoType, 3, kNoType, 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<cd> src_values, dst_values;
        // Source values k+1 - k·i and destination values -50-k never coincide, so any element
        // copied or left alone is visible.
        for (int32_t k = 0; k < c.src_count; ++k) src_values.emplace_back(k + 1, -k);
        for (int32_t k = 0; k < c.dst_count; ++k) dst_values.emplace_back(-50 - k, 0);
        Vec src = Dense(c.src_elem, src_values), dst = Dense(c.dst_elem, dst_values);
        // Snapshot of the destination. On refusal it must still match this exactly.
        const auto before = Stored(dst.get(), c.dst_elem);
        EXPECT_EQ(ZelArrayCopy(A(dst.get()), A(src.get())), c.result);
        auto want = before;
        // The model overwrites the first result elements with the source's; a non-positive result
        // leaves the snapshot as the expectation.
        if (c.result > 0) {
            const auto s = Stored(src.get(), c.src_elem);
            std::copy(s.begin(), s.begin() + c.result, want.begin());
        }
        ExpectSame(Stored(dst.get(), c.dst_elem), want);
    }
    Vec v = Dense(ZEL_DOUBLE, {1., 2.});
    // A null on either side gives 0 and nothing else.
    EXPECT_EQ(ZelArrayCopy(nullptr, A(v.get())), 0);
    EXPECT_EQ(ZelArrayCopy(A(v.get()), nullptr), 0);
    // Any storage kind: a 2 x 2 dense matrix into a dense vector of length 4.
    Mat m(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
    ZelMatrixSetDouble(m.get(), 7, 2, 1);
    Vec w = Dense(ZEL_DOUBLE, {9., 9., 9., 9.});
    // The copy goes by count and raw data, so the matrix's four stored doubles land in the vector
    // in storage order; the 7 sits in the second slot.
    EXPECT_EQ(ZelArrayCopy(A(w.get()), A(m.get())), 4);
    ExpectSame(Stored(w.get(), ZEL_DOUBLE), {0., 7., 0., 0.});
}

TEST(AcceptanceTypedArray, CopyN) {
    struct Case {
        const char* what;
        // Offsets are 0-based. The return is min(n, dst_count - dst_off, src_count - src_off), or
        // 0 when an offset is negative or at the end. For example, "bounded by the destination"
        // gives min(10, 4 - 2, 6 - 1) = 2.
        int32_t dst_count, dst_off, src_count, src_off, n;
        int32_t result;
    } cases[] = {
        {"bounded by the destination", 4, 2, 6, 1, 10, 2},    {"bounded by n", 4, 0, 6, 1, 3, 3},
        {"bounded by the source", 6, 0, 3, 1, 10, 2},         {"source offset at the end", 4, 0, 6, 6, 10, 0},
        {"destination offset at the end", 4, 4, 6, 0, 10, 0}, {"negative destination offset", 4, -1, 6, 0, 10, 0},
        {"negative source offset", 4, 0, 6, -1, 10, 0},       {"n = 0", 4, 0, 6, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<cd> s, d;
        for (int32_t k = 0; k < c.src_count; ++k) s.emplace_back(10 + k);
        for (int32_t k = 0; k < c.dst_count; ++k) d.emplace_back(-1 - k);
        Vec src = Dense(ZEL_DOUBLE, s), dst = Dense(ZEL_DOUBLE, d);
        EXPECT_EQ(ZelArrayCopyN(A(dst.get()), c.dst_off, A(src.get()), c.src_off, c.n), c.result);
        // The model applies the copy with the same 0-based offsets, so it also checks that
        // elements outside the copied range stay put.
        for (int32_t k = 0; k < c.result; ++k) d[c.dst_off + k] = s[c.src_off + k];
        ExpectSame(Stored(dst.get(), ZEL_DOUBLE), d);
    }
    Vec v = Dense(ZEL_DOUBLE, {1., 2., 3., 4.});
    // A null on either side returns 0.
    EXPECT_EQ(ZelArrayCopyN(nullptr, 0, A(v.get()), 0, 1), 0);
    EXPECT_EQ(ZelArrayCopyN(A(v.get()), 0, nullptr, 0, 1), 0);
    // Overlapping storage moves as if through a buffer.
    EXPECT_EQ(ZelArrayCopyN(A(v.get()), 1, A(v.get()), 0, 3), 3);
    ExpectSame(Stored(v.get(), ZEL_DOUBLE), {1., 1., 2., 3.});
    Vec c = Dense(ZEL_COMPLEX, {cd(1, 1), cd(2, 2), cd(3, 3)});
    // Overlap toward the front with n = 5: the source bound 3 - 1 = 2 limits the copy, and the
    // third element keeps its old value.
    EXPECT_EQ(ZelArrayCopyN(A(c.get()), 0, A(c.get()), 1, 5), 2);
    ExpectSame(Stored(c.get(), ZEL_COMPLEX), {cd(2, 2), cd(3, 3), cd(3, 3)});
    Vec none(ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE)), other(ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE));
    // Two untyped vectors: the element width cannot be found, so the return is -1.
    EXPECT_EQ(ZelArrayCopyN(A(none.get()), 0, A(other.get()), 0, 2), -1);
    EXPECT_EQ(ZelArrayCopyN(A(none.get()), 0, A(other.get()), 0, 0), -1);  // the width is asked for even so
    EXPECT_EQ(ZelArrayCopyN(A(none.get()), 3, A(other.get()), 0, 2), 0);   // no place left comes first
    // A source of narrower elements would be read past its end at the
    // destination's width: refused like the whole-object copy.
    Vec ints = Dense(ZEL_INT, {1., 2.}), dbl = Dense(ZEL_DOUBLE, {5., 6.});
    // An int32 source into a double destination returns -1, and the destination keeps 5 and 6.
    EXPECT_EQ(ZelArrayCopyN(A(dbl.get()), 0, A(ints.get()), 0, 2), -1);
    ExpectSame(Stored(dbl.get(), ZEL_DOUBLE), {5., 6.});
}

TEST(AcceptanceTypedArray, GetAndSetElement) {
    Vec d = Dense(ZEL_DOUBLE, {1.5, -2.});
    Vec k = Dense(ZEL_INT, {-7., 3.});
    Vec c = Dense(ZEL_COMPLEX, {cd(1, -1)});
    Vec s = Sparse(ZEL_DOUBLE, 9, {{4, 8.}, {9, -3.}});
    Vec none(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE));
    // Get case: vector, 1-based position, expected value and status.
    struct Get {
        ZelVector* v;
        int32_t pos;
        cd want;
        int32_t status;
    } gets[] = {
        {d.get(), 1, 1.5, 0},    {d.get(), 2, -2., 0},  {k.get(), 1, -7., 0}, {c.get(), 1, cd(1, -1), 0},
        {s.get(), 2, -3., 0},    {d.get(), 0, 0., -1},  {d.get(), 3, 0., -1}, {s.get(), 3, 0., -1},
        {none.get(), 1, 0., -1}, {d.get(), -1, 0., -1},
    };
    // Positions count stored elements from 1. For the sparse vector, position 2 is the entry
    // stored at index 9 (-3), and position 3 fails although the length is 9. Position 0, count + 1
    // and negative positions fail with -1.
    for (const auto& g : gets) {
        SCOPED_TRACE(testing::Message() << "position " << g.pos);
        // Sentinel error word; get never writes it, refusals included.
        g.v->last_error = 31;
        const ZelComplexResult r = ZelArrayGetElement(A(g.v), g.pos);
        EXPECT_EQ(r.status, g.status);
        if (g.status == 0) {
            EXPECT_EQ(r.re, g.want.real());
            EXPECT_EQ(Bits(r.im), Bits(g.want.imag()));  // +0.0 for real elements
        } else {
            // On failure both parts carry the marker pattern rather than zero.
            EXPECT_EQ(Bits(r.re), kMarker);
            EXPECT_EQ(Bits(r.im), kMarker);
        }
        EXPECT_EQ(g.v->last_error, 31);
    }
    struct Set {
        // Set case: the vector and its element type for reading back, the 1-based position, the
        // value, the expected status, and which 0-based slot changes to what.
        ZelVector* v;
        uint32_t elem;
        int32_t pos;
        cd value;
        int32_t status;
        int32_t slot;  // 0-based element that changes, -1 none
        cd stored;
    } sets[] = {
        {d.get(), ZEL_DOUBLE, 2, cd(4, 9), 0, 1, 4.}, {d.get(), ZEL_DOUBLE, 3, 5., -3, -1, 0.},
        {d.get(), ZEL_DOUBLE, 0, 5., -3, -1, 0.},     {k.get(), ZEL_INT, 1, 2.9, 0, 0, 2.},
        {k.get(), ZEL_INT, 2, -2.9, 0, 1, -2.},       {c.get(), ZEL_COMPLEX, 1, cd(-4, 6), 0, 0, cd(-4, 6)},
        {s.get(), ZEL_DOUBLE, 1, 11., 0, 0, 11.},     {s.get(), ZEL_DOUBLE, 3, 11., -3, -1, 0.},
        {none.get(), kNoType, 1, 6., 0, -1, 0.},
    };
    // The rows run in order on the shared vectors, and each one snapshots the current contents
    // first. Earlier sets therefore do not upset later expectations.
    for (const auto& t : sets) {
        SCOPED_TRACE(testing::Message() << "set position " << t.pos);
        // Rows show a double slot keeps only the real part (cd(4, 9) stores 4), an integer slot is
        // truncated toward zero, and out-of-range positions return -3. An untyped vector returns 0
        // and stays unchanged.
        auto want = Stored(t.v, t.elem);
        const ZelComplex z{t.value.real(), t.value.imag()};
        EXPECT_EQ(ZelArraySetElement(A(t.v), t.pos, &z), t.status);
        if (t.slot >= 0) want[t.slot] = t.stored;
        ExpectSame(Stored(t.v, t.elem), want);
    }
}

// ---------------------------------------------------------------------------
// Reductions.

TEST(AcceptanceTypedArray, Reductions) {
    Vec dbl = Dense(ZEL_DOUBLE, {1., -2., 3.5});
    // The sums are computed in double: |INT32_MIN| + 50000 and INT32_MIN² + 2.5e9 (50000²) both
    // exceed int32, and the expected values are exact.
    Vec in = Dense(ZEL_INT, {-2147483648., 50000.});
    // Complex entries use the modulus. |3+4i| = 5 and |1-i| = √2 give the absolute sum. The square
    // sum is 9 + 16 + 1 + 1 = 27, the largest modulus 5, and the sum 4 + 3i.
    Vec cx = Dense(ZEL_COMPLEX, {cd(3, 4), cd(1, -1)});
    // A NaN propagates into every sum, but the largest absolute value skips it: max(3, 2) = 3
    // here, and 0 when NaN is the only element.
    Vec nan_mid = Dense(ZEL_DOUBLE, {-3., kNaN, 2.});
    Vec nan_only = Dense(ZEL_DOUBLE, {kNaN});
    Vec empty = Sparse(ZEL_DOUBLE, 5, {});
    // Only the stored entries count. The sum is -4 + 3 = -1, the absolute sum 7, the square sum 16
    // + 9 = 25 and the largest value 4.
    Vec sp = Sparse(ZEL_DOUBLE, 50, {{10, -4.}, {40, 3.}});
    Vec none(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE));
    const double big = 2147483648.0;
    struct Case {
        const char* what;
        ZelVector* v;
        cd sum;
        int32_t sum_status;
        double abs_sum, square_sum, max_abs;  // NaN here: the marker expected
    } cases[] = {
        {"double", dbl.get(), cd(2.5, 0), 0, 6.5, 1 + 4 + 12.25, 3.5},
        {"integer", in.get(), cd(-big + 50000, 0), 0, big + 50000, big * big + 2.5e9, big},
        {"complex", cx.get(), cd(4, 3), 0, 5 + std::sqrt(2.0), 27, 5},
        {"NaN is never the largest", nan_mid.get(), cd(kNaN, 0), 0, kNaN, kNaN, 3},
        {"NaN alone", nan_only.get(), cd(kNaN, 0), 0, kNaN, kNaN, 0},
        {"empty sparse", empty.get(), cd(0, 0), 0, 0, 0, 0},
        {"sparse entries only", sp.get(), cd(-1, 0), 0, 7, 25, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ZelComplexResult s = ZelArraySum(A(c.v));
        EXPECT_EQ(s.status, c.sum_status);
        // Each scalar result is wrapped in a one-element list to reuse ExpectSame's NaN rule.
        ExpectSame({cd(s.re, s.im)}, {c.sum});
        ExpectSame({ZelArrayGetAbsSum(A(c.v))}, {c.abs_sum});
        ExpectSame({ZelArrayGetSquareSum(A(c.v))}, {c.square_sum});
        const double m = ZelArrayGetMaxAbs(A(c.v));
        // The largest absolute value is compared exactly and must not carry a sign bit, so -0.0
        // would fail even though it equals 0.
        EXPECT_EQ(m, c.max_abs);
        EXPECT_FALSE(std::signbit(m));
    }
    // For an untyped vector the sum returns zeros with status -1. The three other reductions
    // return the marker pattern.
    const ZelComplexResult s = ZelArraySum(A(none.get()));
    EXPECT_EQ(s.re, 0);
    EXPECT_EQ(s.im, 0);
    EXPECT_EQ(s.status, -1);
    EXPECT_EQ(Bits(ZelArrayGetAbsSum(A(none.get()))), kMarker);
    EXPECT_EQ(Bits(ZelArrayGetSquareSum(A(none.get()))), kMarker);
    EXPECT_EQ(Bits(ZelArrayGetMaxAbs(A(none.get()))), kMarker);
}

// One accumulator in index order: the results match a plain loop bit for bit,
// whatever grouping the kernels use.
TEST(AcceptanceTypedArray, ReductionsAddInIndexOrder) {
    // Fixed seeds keep the random inputs the same from run to run.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> mant(-1, 1);
    // Exponents from -30 to 30 spread the magnitudes, so summing in any other order would round
    // differently and break the bit-exact checks.
    std::uniform_int_distribution<int> expo(-30, 30);
    // Lengths just below, at and past multiples of four and eight, plus 17 and 33, cover both full
    // groups and leftover tails.
    for (int32_t n : {1, 3, 4, 5, 8, 9, 17, 33}) {
        std::vector<cd> vals;
        for (int32_t k = 0; k < n; ++k)
            vals.emplace_back(std::ldexp(mant(rng), expo(rng)), std::ldexp(mant(rng), expo(rng)));
        Vec d = Dense(ZEL_DOUBLE, vals), c = Dense(ZEL_COMPLEX, vals);
        // One running accumulator per quantity, filled in index order: the reference the exports
        // must match bit for bit.
        double sum = 0, abs_sum = 0, sq = 0, cre = 0, cim = 0, cabs = 0, csq = 0;
        for (const cd& v : vals) {
            sum += v.real();
            abs_sum += std::fabs(v.real());
            sq += v.real() * v.real();
            cre += v.real();
            cim += v.imag();
            // The modulus is formed with sqrt of the summed squares rather than std::hypot;
            // bit-exact agreement needs the same formula.
            cabs += std::sqrt(v.imag() * v.imag() + v.real() * v.real());
            csq += v.imag() * v.imag() + v.real() * v.real();
        }
        SCOPED_TRACE(n);
        // Bits makes the comparison exact, down to the last rounding bit and the sign of zero.
        EXPECT_EQ(Bits(ZelArraySum(A(d.get())).re), Bits(sum));
        EXPECT_EQ(Bits(ZelArrayGetAbsSum(A(d.get()))), Bits(abs_sum));
        EXPECT_EQ(Bits(ZelArrayGetSquareSum(A(d.get()))), Bits(sq));
        const ZelComplexResult r = ZelArraySum(A(c.get()));
        EXPECT_EQ(Bits(r.re), Bits(cre));
        EXPECT_EQ(Bits(r.im), Bits(cim));
        EXPECT_EQ(Bits(ZelArrayGetAbsSum(A(c.get()))), Bits(cabs));
        EXPECT_EQ(Bits(ZelArrayGetSquareSum(A(c.get()))), Bits(csq));
    }
    // Catastrophic cancellation shows the order: 1e16 absorbs every 1.
    Vec d = Dense(ZEL_DOUBLE, {1e16, 1, 1, 1, 1, 1, 1, 1, -1e16});
    EXPECT_EQ(ZelArraySum(A(d.get())).re, 0.0);
}

TEST(AcceptanceTypedArray, MinMax) {
    Vec empty = Sparse(ZEL_DOUBLE, 4, {});
    Vec cx = Dense(ZEL_COMPLEX, {cd(1, 1)});
    Vec none(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE));
    // An empty sparse vector, a complex vector and an untyped one all give the marker in both
    // fields.
    for (ZelVector* v : {empty.get(), cx.get(), none.get()}) {
        const ZelMinMax r = ZelArrayGetMinMax(A(v));
        EXPECT_EQ(Bits(r.min), kMarker);
        EXPECT_EQ(Bits(r.max), kMarker);
    }
    struct Case {
        uint32_t elem;
        std::vector<cd> values;
        double min, max;
    } cases[] = {
        {ZEL_DOUBLE, {kNaN, 1.}, kNaN, kNaN},
        {ZEL_DOUBLE, {2., kNaN, -1.}, -1, 2},
        {ZEL_DOUBLE, {4.}, 4, 4},
        {ZEL_DOUBLE, {5., 1., 9., -2., 7., 3., 0., 8., -6.}, -6, 9},
        {ZEL_INT, {5., -3., 7., INT32_MIN, INT32_MAX}, double(INT32_MIN), double(INT32_MAX)},
    };
    for (const auto& c : cases) {
        Vec v = Dense(c.elem, c.values);
        const ZelMinMax r = ZelArrayGetMinMax(A(v.get()));
        // min and max are packed into one complex value to reuse the NaN-aware compare.
        ExpectSame({cd(r.min, r.max)}, {cd(c.min, c.max)});
    }
}

TEST(AcceptanceTypedArray, HeaderQueries) {
    Vec s = Sparse(ZEL_DOUBLE, 25, {{2, 1.}, {20, 2.}});
    EXPECT_EQ(ZelArrayCount(A(s.get())), 2);
    // Size reports the capacity and SizeLimit the length given at allocation; Count is the stored
    // entry count.
    EXPECT_EQ(ZelArraySize(A(s.get())), s->capacity);
    EXPECT_EQ(ZelArraySizeLimit(A(s.get())), 25);
    // The expected count and size limit of 20 equal 5 × (1 + 2 + 1), taken from the allocation's
    // dimensions.
    Mat band(ZelMatrixAlloc(5, 5, 1, 2, ZEL_DENSE | ZEL_BAND | ZEL_COMPLEX));
    EXPECT_EQ(ZelArrayCount(A(band.get())), 20);
    EXPECT_EQ(ZelArraySizeLimit(A(band.get())), 20);
    // The queries hand back the header fields as they are.
    ZelArray raw{};
    raw.type = ZEL_VECTOR | ZEL_SPARSE | ZEL_DOUBLE;
    raw.size = 7;
    raw.capacity = 5;
    raw.count = 3;
    EXPECT_EQ(ZelArrayCount(&raw), 3);
    EXPECT_EQ(ZelArraySize(&raw), 5);
    EXPECT_EQ(ZelArraySizeLimit(&raw), 7);
    // One element bit maps to int 1, double 2, complex 3, and none to 0. With several bits set,
    // double wins over the others and complex over int. The last row has other bits set and yields
    // 0.
    struct Case {
        uint32_t word;
        int32_t type;
    } types[] = {
        {ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE, 2},
        {ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX, 3},
        {ZEL_VECTOR | ZEL_DENSE | ZEL_INT, 1},
        {ZEL_VECTOR | ZEL_DENSE, 0},
        {ZEL_DOUBLE | ZEL_COMPLEX | ZEL_INT, 2},
        {ZEL_COMPLEX | ZEL_INT, 3},
        {0x40200000u, 0},
    };
    for (const auto& t : types) {
        const uint32_t word[2] = {t.word, 0};  // only the first word is read
        EXPECT_EQ(ZelArrayType(reinterpret_cast<const ZelArray*>(word)), t.type) << std::hex << t.word;
    }
}

TEST(AcceptanceTypedArray, NoOperationWritesALastErrorWord) {
    Vec v = Dense(ZEL_DOUBLE, {1., 0., 3.});
    Vec none(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE));
    // Snapshot of the global last-error value; none of the calls below may change it.
    const int32_t global = ZelGetLastError();
    // Both per-object error words start at 17, and each call below fails or is refused in its own
    // way.
    v->last_error = none->last_error = 17;
    const ZelComplex z{0, 0};
    // Division by a zero scalar returns -5.
    ZelArrayDivDD(A(v.get()), 0, 2);
    // Reversed division meets the zero element and returns -5.
    ZelArrayDivDD(A(v.get()), 1, -3);
    // Position 9 lies past the three elements.
    ZelArrayGetElement(A(v.get()), 9);
    ZelArraySetElement(A(v.get()), 9, &z);
    // Fill and the reductions below fail on the untyped vector.
    ZelArrayFill(A(none.get()), &z);
    ZelArraySum(A(none.get()));
    ZelArrayGetMinMax(A(none.get()));
    // The untyped source is refused by the copy.
    ZelArrayCopy(A(v.get()), A(none.get()));
    EXPECT_EQ(v->last_error, 17);
    EXPECT_EQ(none->last_error, 17);
    // Neither the objects' words nor the global one changed.
    EXPECT_EQ(ZelGetLastError(), global);
}

// ---------------------------------------------------------------------------
// Vector-vector operations.

enum Storage { kD, kS };
// Readable storage name for the trace messages.
const char* Name(Storage s) { return s == kD ? "dense" : "sparse"; }

// A vector of the storage asked for, with these entries; dense ones hold
// zeros at every other index.
Vec Make(Storage s, uint32_t elem, int32_t length, const std::map<int32_t, cd>& entries) {
    // Sparse input stores just the entries. The dense form expands them with zeros elsewhere,
    // converting the 1-based map indices to 0-based slots.
    if (s == kS) return Sparse(elem, length, entries);
    std::vector<cd> all(length);
    for (const auto& [i, x] : entries) all[i - 1] = x;
    return Dense(elem, all);
}

// About two thirds of the indices 1..L with small integers (exact sums).
std::map<int32_t, cd> RandomEntries(std::mt19937& rng, uint32_t elem, int32_t L) {
    // coin yields 0, 1 or 2, so an index is kept two times in three.
    std::uniform_int_distribution<int> val(-9, 9), coin(0, 2);
    std::map<int32_t, cd> out;
    for (int32_t i = 1; i <= L; ++i)
        if (coin(rng)) {
            // Values in -9..9 keep every sum and product exact in double, so the model can be
            // compared with EXPECT_EQ.
            const double re = val(rng);
            // A double vector gets a zero imaginary part, so the model's complex arithmetic
            // matches real arithmetic.
            out[i] = cd(re, elem == ZEL_COMPLEX ? val(rng) : 0);
        }
    return out;
}

TEST(AcceptanceVecVec, ElementwiseAgainstADenseModel) {
    std::mt19937 rng(3);
    // The output has 11 elements while the inputs have 9. Only the first 9 may be written; the
    // tail must keep its 99s, and the model expects that.
    const int32_t L = 9, zlen = 11;
    enum Op { kAdd, kSub, kMul, kMulConj };
    for (uint32_t elem : {ZEL_DOUBLE, ZEL_COMPLEX})
        for (Storage sx : {kD, kS})
            for (Storage sy : {kD, kS})
                for (Op op : {kAdd, kSub, kMul, kMulConj}) {
                    SCOPED_TRACE(testing::Message() << (elem == ZEL_DOUBLE ? "double " : "complex ") << Name(sx)
                                                    << " x, " << Name(sy) << " y, op " << op);
                    std::map<int32_t, cd> ex = RandomEntries(rng, elem, L), ey = RandomEntries(rng, elem, L);
                    Vec x = Make(sx, elem, L, ex), y = Make(sy, elem, L, ey);
                    Vec z = Dense(elem, std::vector<cd>(zlen, cd(99, 99)));
                    // All three error words start at 5; their sum of 15 afterwards shows the calls
                    // left them alone.
                    x->last_error = y->last_error = z->last_error = 5;
                    int32_t st = 0;
                    if (op == kAdd) st = ZelVecVecAdd(z.get(), x.get(), y.get());
                    if (op == kSub) st = ZelVecVecSub(z.get(), x.get(), y.get());
                    // Any nonzero flag conjugates x. The value 7 is used to show the flag is not
                    // required to be 1.
                    if (op >= kMul) st = ZelVecVecElementwiseMul(z.get(), x.get(), y.get(), op == kMulConj ? 7 : 0);
                    EXPECT_EQ(st, 0);
                    std::vector<cd> want = Stored(z.get(), elem);
                    for (int32_t i = 1; i <= L; ++i) {
                        const cd a = ex.count(i) ? ex[i] : 0., b = ey.count(i) ? ey[i] : 0.;
                        // The model conjugates x, the first operand, and not y.
                        want[i - 1] = op == kAdd ? a + b : op == kSub ? a - b : op == kMul ? a * b : std::conj(a) * b;
                    }
                    ExpectSame(Stored(z.get(), elem), want);
                    EXPECT_EQ(x->last_error + y->last_error + z->last_error, 15);
                }
}

TEST(AcceptanceVecVec, ElementwiseExamples) {
    // Dense x plus sparse y; sparse x minus dense y.
    Vec x = Dense(ZEL_DOUBLE, {1., 2., 3., 4.});
    Vec y = Sparse(ZEL_DOUBLE, 4, {{2, 10.}, {4, 20.}});
    Vec z = Dense(ZEL_DOUBLE, {}, 4);
    EXPECT_EQ(ZelVecVecAdd(z.get(), x.get(), y.get()), 0);
    ExpectSame(Stored(z.get(), ZEL_DOUBLE), {1., 12., 3., 24.});
    // Sparse x minus dense y: index 2 gives 5 - 1 = 4, every other index 0 - 1 = -1.
    Vec sx = Sparse(ZEL_DOUBLE, 3, {{2, 5.}});
    Vec dy = Dense(ZEL_DOUBLE, {1., 1., 1.});
    Vec z3 = Dense(ZEL_DOUBLE, {}, 3);
    EXPECT_EQ(ZelVecVecSub(z3.get(), sx.get(), dy.get()), 0);
    ExpectSame(Stored(z3.get(), ZEL_DOUBLE), {-1., 4., -1.});
    // A sparse x minus a dense y starts from y with its signs flipped: an
    // index x does not store holds -y, signed zero included.
    Vec none = Sparse(ZEL_DOUBLE, 2, {}), zeros = Dense(ZEL_DOUBLE, {0., 2.});
    Vec z2 = Dense(ZEL_DOUBLE, {5., 5.});
    EXPECT_EQ(ZelVecVecSub(z2.get(), none.get(), zeros.get()), 0);
    // Negating y's 0 gives -0.0, whereas computing 0 - 0 would give +0.0. The bits tell the two
    // apart.
    EXPECT_EQ(Bits(static_cast<const double*>(z2->data)[0]), Bits(-0.0));
    EXPECT_EQ(static_cast<const double*>(z2->data)[1], -2.);
    // Conjugated product of {i} and {1} is -i for every storage pair.
    for (Storage s1 : {kD, kS})
        for (Storage s2 : {kD, kS}) {
            // The loop runs every storage pair with length 1, x = i and y = 1.
            Vec a = Make(s1, ZEL_COMPLEX, 1, {{1, cd(0, 1)}}), b = Make(s2, ZEL_COMPLEX, 1, {{1, 1.}});
            Vec out = Dense(ZEL_COMPLEX, {cd(5, 5)});
            // Flag 1 gives conj(i)·1 = -i; flag 0 gives i.
            EXPECT_EQ(ZelVecVecElementwiseMul(out.get(), a.get(), b.get(), 1), 0);
            ExpectSame(Stored(out.get(), ZEL_COMPLEX), {cd(0, -1)});
            EXPECT_EQ(ZelVecVecElementwiseMul(out.get(), a.get(), b.get(), 0), 0);
            ExpectSame(Stored(out.get(), ZEL_COMPLEX), {cd(0, 1)});
        }
    // The flag means nothing to doubles.
    Vec p = Dense(ZEL_DOUBLE, {2., 3.}), q = Dense(ZEL_DOUBLE, {4., -1.}), r = Dense(ZEL_DOUBLE, {}, 2);
    EXPECT_EQ(ZelVecVecElementwiseMul(r.get(), p.get(), q.get(), 1), 0);
    ExpectSame(Stored(r.get(), ZEL_DOUBLE), {8., -3.});
}

TEST(AcceptanceVecVec, ElementwiseLengthChecksWriteNothing) {
    struct Case {
        // x and y must share a length and z must be at least that long. {4, 4, 1} and {4, 4, 3}
        // fail on a short z.
        int32_t lx, ly, lz;
    } cases[] = {{3, 4, 4}, {4, 3, 4}, {4, 4, 3}, {4, 4, 1}};
    for (const auto& c : cases)
        for (Storage s : {kD, kS}) {
            SCOPED_TRACE(testing::Message() << c.lx << " " << c.ly << " " << c.lz << " " << Name(s));
            Vec x = Make(s, ZEL_DOUBLE, c.lx, {{1, 1.}}), y = Make(s, ZEL_DOUBLE, c.ly, {{1, 2.}});
            const std::vector<cd> init(c.lz, cd(-8, 0));
            Vec z = Dense(ZEL_DOUBLE, init);
            // Each operation returns -4, and z still holds its -8s after all three calls.
            EXPECT_EQ(ZelVecVecAdd(z.get(), x.get(), y.get()), -4);
            EXPECT_EQ(ZelVecVecSub(z.get(), x.get(), y.get()), -4);
            EXPECT_EQ(ZelVecVecElementwiseMul(z.get(), x.get(), y.get(), 0), -4);
            ExpectSame(Stored(z.get(), ZEL_DOUBLE), init);
        }
}

TEST(AcceptanceVecVec, InnerProduct) {
    std::mt19937 rng(8);
    const int32_t L = 13;
    for (uint32_t elem : {ZEL_DOUBLE, ZEL_COMPLEX})
        for (Storage sx : {kD, kS})
            for (Storage sy : {kD, kS})
                for (int32_t conj : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << Name(sx) << " x, " << Name(sy) << " y, conj " << conj
                                                    << (elem == ZEL_DOUBLE ? " double" : " complex"));
                    std::map<int32_t, cd> ex = RandomEntries(rng, elem, L), ey = RandomEntries(rng, elem, L);
                    Vec x = Make(sx, elem, L, ex), y = Make(sy, elem, L, ey);
                    cd want = 0;
                    // The model sums only the indices both maps hold. Dense vectors store zeros
                    // elsewhere, and those products add nothing.
                    for (const auto& [i, a] : ex)
                        if (ey.count(i)) want += (conj && elem == ZEL_COMPLEX ? std::conj(a) : a) * ey[i];
                    // Both error words start at 3 and must sum to 6 afterwards.
                    x->last_error = y->last_error = 3;
                    const ZelComplexResult r = ZelVecVecInnerMul(x.get(), y.get(), conj);
                    EXPECT_EQ(r.status, 0);
                    EXPECT_EQ(x->last_error + y->last_error, 6);
                    EXPECT_EQ(r.re, want.real());
                    EXPECT_EQ(r.im, want.imag());
                }
    // The documented pair {i}, {1}: i plain, -i with x conjugated, whichever is dense.
    for (Storage s1 : {kD, kS})
        for (Storage s2 : {kD, kS}) {
            Vec x = Make(s1, ZEL_COMPLEX, 1, {{1, cd(0, 1)}}), y = Make(s2, ZEL_COMPLEX, 1, {{1, 1.}});
            const ZelComplexResult plain = ZelVecVecInnerMul(x.get(), y.get(), 0);
            const ZelComplexResult conj = ZelVecVecInnerMul(x.get(), y.get(), 1);
            EXPECT_EQ(cd(plain.re, plain.im), cd(0, 1));
            EXPECT_EQ(cd(conj.re, conj.im), cd(0, -1));
        }
    // Refusals: {0, 0, -4}.
    Vec i1 = Dense(ZEL_INT, {1., 2.}), i2 = Dense(ZEL_INT, {3., 4.});
    Vec d3 = Dense(ZEL_DOUBLE, {1., 2., 3.}), d2 = Dense(ZEL_DOUBLE, {1., 2.});
    Vec s3 = Sparse(ZEL_DOUBLE, 3, {{1, 1.}});
    Vec n1(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE)), n2(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE));
    for (auto [x, y] :
         {std::pair{i1.get(), i2.get()}, {d3.get(), d2.get()}, {d2.get(), s3.get()}, {n1.get(), n2.get()}}) {
        const ZelComplexResult r = ZelVecVecInnerMul(x, y, 0);
        EXPECT_EQ(r.re, 0);
        EXPECT_EQ(r.im, 0);
        EXPECT_EQ(r.status, -4);
    }
}

TEST(AcceptanceVecVec, Compare) {
    const double tol = 1e-13;
    // Compare case: storage, element type, length and entries of each side, the tolerance, and the
    // expected result. The rows give 0 for equal, -999 for different and -4 for different lengths.
    struct Case {
        const char* what;
        Storage sx;
        uint32_t elem;
        int32_t lx;
        std::map<int32_t, cd> ex;
        Storage sy;
        int32_t ly;
        std::map<int32_t, cd> ey;
        double tol;
        int32_t result;
    } cases[] = {
        {"relative difference", kD, ZEL_DOUBLE, 2, {{1, 1.}}, kD, 2, {{1, 1 + 1e-14}}, tol, 0},
        {"small sums compare absolutely", kD, ZEL_DOUBLE, 1, {}, kD, 1, {{1, 1e-14}}, tol, 0},
        {"relative difference too large", kD, ZEL_DOUBLE, 2, {{1, 1.}}, kD, 2, {{1, 1 + 1e-12}}, tol, -999},
        {"disjoint sparse entries", kS, ZEL_DOUBLE, 3, {{1, 100.}}, kS, 3, {{2, 5.}}, tol, -999},
        {"stored zeros against a lone entry", kS, ZEL_DOUBLE, 3, {{1, 0.}, {3, 0.}}, kS, 3, {{2, 100.}}, tol, -999},
        {"stored zeros match the missing", kS, ZEL_DOUBLE, 3, {{1, 0.}, {3, 0.}}, kS, 3, {{2, 0.}}, tol, 0},
        {"NaN in x", kD, ZEL_DOUBLE, 2, {{1, kNaN}}, kD, 2, {{1, kNaN}}, tol, -999},
        {"NaN in y", kS, ZEL_DOUBLE, 2, {{2, 1.}}, kD, 2, {{1, kNaN}, {2, 1.}}, tol, -999},
        {"dense x beyond a sparse y's entry", kD, ZEL_DOUBLE, 2, {{1, 1.}, {2, 100.}}, kS, 2, {{1, 1.}}, 2, -999},
        {"dense against sparse, equal", kD, ZEL_DOUBLE, 4, {{2, 3.}}, kS, 4, {{2, 3.}}, tol, 0},
        {"lone entry within the tolerance", kS, ZEL_COMPLEX, 4, {{3, cd(0.5, -0.5)}}, kS, 4, {}, 1.5, 0},
        {"lone entry beyond the tolerance", kS, ZEL_COMPLEX, 4, {{3, cd(0.5, -1.5)}}, kS, 4, {}, 1.5, -999},
        {"imaginary parts compared too", kD, ZEL_COMPLEX, 1, {{1, cd(1, 1)}}, kD, 1, {{1, cd(1, 2)}}, tol, -999},
        {"empty sparse pair", kS, ZEL_DOUBLE, 5, {}, kS, 5, {}, tol, 0},
        {"different lengths", kD, ZEL_DOUBLE, 3, {}, kD, 4, {}, tol, -4},
        {"integers compare as doubles", kD, ZEL_INT, 3, {{1, 7.}, {3, -2.}}, kS, 3, {{1, 7.}, {3, -2.}}, 0, 0},
        {"integers differ", kD, ZEL_INT, 2, {{1, 7.}}, kD, 2, {{1, 8.}}, 0.01, -999},
        // Below zero every sum exceeds the tolerance, and even equal elements
        // give a quotient (0 or 0/0) that is not at or below it.
        {"negative tolerance", kD, ZEL_DOUBLE, 2, {{1, 1.}}, kD, 2, {{1, 1.}}, -1, -999},
    };
    // The rows show that indices stored on neither side, or as zero, match. A dense x value at an
    // index the sparse y lacks is compared against zero: 100 fails even with tolerance 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Vec x = Make(c.sx, c.elem, c.lx, c.ex), y = Make(c.sy, c.elem, c.ly, c.ey);
        x->last_error = 12;
        y->last_error = 13;
        EXPECT_EQ(ZelVecVecEq(x.get(), y.get(), c.tol), c.result);
        // The result is also written into x's error word, while y's keeps its 13.
        EXPECT_EQ(x->last_error, c.result);
        EXPECT_EQ(y->last_error, 13);
    }
}

TEST(AcceptanceVecVec, ConvertStorage) {
    // Dense to sparse: kept entries with ascending indices, capacity = length.
    struct Case {
        // Dense-to-sparse case. An element is kept when its magnitude exceeds the threshold: -3
        // survives threshold 1 while 0.5 does not. Zeros, -0.0 included, are dropped even at a
        // negative threshold; NaN elements are kept. A NaN threshold keeps every nonzero element.
        uint32_t elem;
        std::vector<cd> dense;
        double threshold;
        std::map<int32_t, cd> kept;
    } to_sparse[] = {
        {ZEL_DOUBLE, {0., -3., 0.5, 0.}, 1, {{2, -3.}}},
        {ZEL_DOUBLE, {0., -3., 0.5, 0.}, -5, {{2, -3.}, {3, 0.5}}},
        {ZEL_DOUBLE, {-0.0, kNaN, 1e-300}, 0, {{2, kNaN}, {3, 1e-300}}},
        {ZEL_DOUBLE, {1., 2.}, kNaN, {{1, 1.}, {2, 2.}}},
        {ZEL_DOUBLE, {1., 2.}, 5, {}},
        {ZEL_COMPLEX, {cd(0.1, 2), cd(0.5, 0.5), cd(-3, 0)}, 1, {{1, cd(0.1, 2)}, {3, cd(-3, 0)}}},
    };
    for (const auto& c : to_sparse) {
        Vec src = Dense(c.elem, c.dense);
        // The conversion returns a new vector; the owner frees it.
        Vec out(ZelVecConvert(src.get(), c.threshold));
        ASSERT_NE(out, nullptr);
        // The result's type word is the source's with the masked bits cleared and set as written,
        // so every other bit carries over.
        EXPECT_EQ(out->type, (src->type & ~0x10u) | 0x120u);
        EXPECT_EQ(out->size, src->size);
        // Capacity equals the full length, not the kept count.
        EXPECT_EQ(out->capacity, src->size);
        ASSERT_EQ(out->count, static_cast<int32_t>(c.kept.size()));
        std::vector<cd> want;
        int32_t k = 0;
        for (const auto& [i, v] : c.kept) {
            // Stored indices are 1-based and ascending, in the map's order.
            EXPECT_EQ(out->indices[k++], i);
            want.push_back(v);
        }
        ExpectSame(Stored(out.get(), c.elem), want);
        ExpectSame(Stored(src.get(), c.elem), c.dense);  // the source stays
    }
    // Sparse to dense: zeros except the kept entries.
    struct Back {
        // Sparse-to-dense case. The threshold applies here too: the stored 0.5 falls below 1 and
        // becomes 0 in the dense result.
        uint32_t elem;
        int32_t length;
        std::map<int32_t, cd> entries;
        double threshold;
        std::vector<cd> want;
    } to_dense[] = {
        {ZEL_COMPLEX, 4, {{3, cd(0.1, 2)}}, 1, {0., 0., cd(0.1, 2), 0.}},
        {ZEL_DOUBLE, 5, {{1, 0.5}, {4, -7.}}, 1, {0., 0., 0., -7., 0.}},
        {ZEL_DOUBLE, 3, {}, 0, {0., 0., 0.}},
    };
    for (const auto& c : to_dense) {
        Vec src = Sparse(c.elem, c.length, c.entries);
        src->last_error = 4;
        Vec out(ZelVecConvert(src.get(), c.threshold));
        // The source's error word stays 4.
        EXPECT_EQ(src->last_error, 4);
        ASSERT_NE(out, nullptr);
        // As above, the result's type word comes from the source's through the masks shown.
        EXPECT_EQ(out->type, (src->type & ~0x20u) | 0x110u);
        EXPECT_EQ(out->size, c.length);
        EXPECT_EQ(out->capacity, c.length);
        ExpectSame(Stored(out.get(), c.elem), c.want);
    }
    // Refusals: null.
    Vec ints = Dense(ZEL_INT, {1., 2.});
    Vec sparse_ints = Sparse(ZEL_INT, 4, {{2, 3.}});
    Vec none(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE));
    Mat m(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
    EXPECT_EQ(ZelVecConvert(nullptr, 0), nullptr);
    EXPECT_EQ(ZelVecConvert(ints.get(), 0), nullptr);
    EXPECT_EQ(ZelVecConvert(sparse_ints.get(), 0), nullptr);
    EXPECT_EQ(ZelVecConvert(none.get(), 0), nullptr);
    EXPECT_EQ(ZelVecConvert(reinterpret_cast<ZelVector*>(m.get()), 0), nullptr);
}

// ---------------------------------------------------------------------------
// Heap sort.

TEST(AcceptanceHeapSort, Cases) {
    struct Case {
        // Heap sort case. start and end are inclusive 0-based positions. descending is a flag. In
        // the indirect form, offset is added to each source position written into the index
        // vector.
        const char* what;
        uint32_t elem;
        std::vector<double> src;
        bool indirect;
        int32_t start, end, descending, offset;
        std::vector<double> want_src;
        // Worked row "indirect, 1-based": positions 1..3 hold 5, 7, 1. Ascending gives 1 (position
        // 3), 5 (position 1), 7 (position 2), and adding offset 1 writes 4, 2, 3.
        std::vector<int32_t> want_index;  // the index vector's first elements
    } cases[] = {
        {"ascending", ZEL_DOUBLE, {3, 1, 2}, false, 0, 2, 0, 0, {1, 2, 3}, {}},
        {"descending", ZEL_DOUBLE, {3, 1, 2}, false, 0, 2, 1, 0, {3, 2, 1}, {}},
        {"stretch only", ZEL_DOUBLE, {5, 4, 3, 2, 1}, false, 2, 4, 0, 0, {5, 4, 1, 2, 3}, {}},
        {"offset ignored in place", ZEL_DOUBLE, {2, 1}, false, 0, 1, 0, 9, {1, 2}, {}},
        {"start = end", ZEL_DOUBLE, {2, 1}, false, 1, 1, 0, 0, {2, 1}, {}},
        {"end < start", ZEL_DOUBLE, {2, 1, 0}, false, 2, 0, 0, 0, {2, 1, 0}, {}},
        {"integers at the extremes",
         ZEL_INT,
         {INT32_MAX, INT32_MIN, 0, -1},
         false,
         0,
         3,
         0,
         0,
         {INT32_MIN, -1, 0, INT32_MAX},
         {}},
        {"integers descending", ZEL_INT, {1, 3, 2}, false, 0, 2, 1, 0, {3, 2, 1}, {}},
        {"indirect, 1-based", ZEL_DOUBLE, {9, 5, 7, 1}, true, 1, 3, 0, 1, {9, 5, 7, 1}, {4, 2, 3}},
        {"indirect descending", ZEL_DOUBLE, {9, 5, 7, 1}, true, 0, 3, 1, 0, {9, 5, 7, 1}, {0, 2, 1, 3}},
        {"indirect start = end", ZEL_DOUBLE, {9, 5}, true, 1, 1, 0, 10, {9, 5}, {11, -77}},
        {"indirect end < start", ZEL_DOUBLE, {9, 5}, true, 1, 0, 0, 10, {9, 5}, {-77, -77}},
        {"equal keys, three", ZEL_DOUBLE, {4, 4, 4}, true, 0, 2, 0, 0, {4, 4, 4}, {1, 2, 0}},
        {"equal keys, three, descending", ZEL_INT, {4, 4, 4}, true, 0, 2, 1, 0, {4, 4, 4}, {1, 2, 0}},
        {"equal keys, four", ZEL_DOUBLE, {4, 4, 4, 4}, true, 0, 3, 0, 0, {4, 4, 4, 4}, {1, 2, 3, 0}},
        {"a tie after a move", ZEL_DOUBLE, {2, 1, 2}, true, 0, 2, 0, 0, {2, 1, 2}, {1, 2, 0}},
    };
    // The loop builds the source, runs the sort and checks both outputs. Equal-key rows such as
    // {1, 2, 0} show the order this heap sort leaves ties in; the sort is not stable.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<cd> s(c.src.begin(), c.src.end()), ws(c.want_src.begin(), c.want_src.end());
        Vec src = Dense(c.elem, s);
        // The index vector has at least one element, all preset to -77, so slots left unwritten,
        // or any write in the in-place form, show up.
        Vec idx = Dense(ZEL_INT, std::vector<cd>(std::max<size_t>(c.want_index.size(), 1), -77.));
        // A null index means the in-place form. The source is then reordered and the offset
        // ignored.
        ZelHpsort(A(src.get()), c.indirect ? A(idx.get()) : nullptr, c.start, c.end, c.descending, c.offset);
        ExpectSame(Stored(src.get(), c.elem), ws);
        // Only as many entries as the row lists are checked. The start = end row writes 1 + 10 =
        // 11 into the first slot only, and end < start writes nothing.
        if (c.indirect) {
            for (size_t k = 0; k < c.want_index.size(); ++k)
                EXPECT_EQ(static_cast<int32_t*>(idx->data)[k], c.want_index[k]);
        } else {
            // The in-place form must not touch the index vector.
            EXPECT_EQ(static_cast<int32_t*>(idx->data)[0], -77);
        }
    }
}

// Distinct keys have one right order; both forms must give it.
TEST(AcceptanceHeapSort, DistinctKeysAgainstStdSort) {
    // Distinct keys have one correct order, so both forms can be compared with std::sort.
    std::mt19937 rng(21);
    for (uint32_t elem : {ZEL_DOUBLE, ZEL_INT})
        for (int32_t m : {1, 2, 3, 7, 16, 33, 100})
            for (int32_t desc : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "m " << m << " desc " << desc << " elem " << elem);
                std::vector<double> keys(m);
                // The keys run from -m/2 (integer division) upward: m = 7 gives -3..3.
                std::iota(keys.begin(), keys.end(), -m / 2);
                if (elem == ZEL_DOUBLE)
                    for (double& k : keys) k *= 0.75;
                std::shuffle(keys.begin(), keys.end(), rng);
                // Guards of 1000 and -1000 at positions 0 and m+1 lie outside the range 1..m and
                // must survive both sorts unmoved.
                std::vector<cd> with_guards{1000.};
                for (double k : keys) with_guards.emplace_back(k);
                with_guards.emplace_back(-1000.);
                Vec a = Dense(elem, with_guards), b = Dense(elem, with_guards);
                Vec idx = Dense(ZEL_INT, std::vector<cd>(m, 0.));
                ZelHpsort(A(a.get()), nullptr, 1, m, desc, 0);
                // With offset -1, positions 1..m come out as 0-based indices into keys.
                ZelHpsort(A(b.get()), A(idx.get()), 1, m, desc, -1);
                auto sorted = keys;
                if (desc) std::sort(sorted.begin(), sorted.end(), std::greater<>());
                else std::sort(sorted.begin(), sorted.end());
                std::vector<cd> want{1000.};
                for (double k : sorted) want.emplace_back(k);
                want.emplace_back(-1000.);
                ExpectSame(Stored(a.get(), elem), want);
                // The indirect form leaves the source exactly as it was, guards included.
                ExpectSame(Stored(b.get(), elem), with_guards);
                for (int32_t k = 0; k < m; ++k) {
                    // Each written index must point into keys, and the key it names must sit at
                    // that rank of the sorted order.
                    const int32_t off = static_cast<int32_t*>(idx->data)[k];  // 0-based into keys
                    ASSERT_TRUE(off >= 0 && off < m);
                    EXPECT_EQ(keys[off], sorted[k]);
                }
            }
}

// An index vector whose element data is missing means the in-place form.
TEST(AcceptanceHeapSort, IndexWithoutDataSortsInPlace) {
    // A zero-initialised header carries a type but no data, and the call still sorts the source in
    // place.
    ZelArray index{};
    index.type = ZEL_VECTOR | ZEL_DENSE | ZEL_INT;
    Vec src = Dense(ZEL_INT, {3., 1., 2.});
    // Offset 5 has no effect, since the in-place form ignores it.
    ZelHpsort(A(src.get()), &index, 0, 2, 0, 5);
    ExpectSame(Stored(src.get(), ZEL_INT), {1., 2., 3.});
}

TEST(AcceptanceHeapSort, NaNKeysKeepThePermutation) {
    // NaN keys leave the order unspecified. What must hold is that the index vector is still a
    // permutation of 0..4.
    Vec src = Dense(ZEL_DOUBLE, {3., kNaN, 1., kNaN, 2.});
    Vec idx = Dense(ZEL_INT, std::vector<cd>(5, 0.));
    ZelHpsort(A(src.get()), A(idx.get()), 0, 4, 0, 0);
    std::vector<int32_t> got(static_cast<int32_t*>(idx->data), static_cast<int32_t*>(idx->data) + 5);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    // The in-place sort must neither lose nor duplicate an element, so both NaNs must still be
    // present.
    ZelHpsort(A(src.get()), nullptr, 0, 4, 1, 0);
    int nans = 0;
    for (const cd& v : Stored(src.get(), ZEL_DOUBLE)) nans += std::isnan(v.real());
    EXPECT_EQ(nans, 2);
}

}  // namespace
