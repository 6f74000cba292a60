// Hostile arguments for the object exports that take vectors and matrices:
// null, short records ending at an unreadable page, objects of other kinds,
// no element bits, extreme and disagreeing header fields
// (tests/support/hostile_calls.hpp). Each call must come back with a status from
// its set; run this file under the sanitizers too.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/hostile_calls.hpp"
#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using Mat = zel::MatrixOwner;
using Vec = zel::VectorOwner;
using zel_test::AnyAnswer;
using zel_test::Args;
using zel_test::ArrayAt;
using zel_test::Done;
using zel_test::ExpectHostileAnswered;
using zel_test::HostileCall;
using zel_test::KindPool;
using zel_test::MatrixAt;
using zel_test::OneOf;
using zel_test::VectorAt;

// Element-kind bits for double and complex.
constexpr uint32_t kD = ZEL_DOUBLE, kZ = ZEL_COMPLEX;

// Allocates a matrix and writes 1 + i * j at every place, for example 7 at row 2, column 3. The
// band widths ku and kl come last, and setter answers for places a kind does not store are
// ignored.
Mat Filled(int32_t rows, int32_t cols, uint32_t kind, uint32_t elem = kD, int32_t ku = 0, int32_t kl = 0) {
    Mat m(ZelMatrixAlloc(rows, cols, ku, kl, kind | elem));
    for (int32_t i = 1; i <= rows; ++i)
        for (int32_t j = 1; j <= cols; ++j) ZelMatrixSetDouble(m.get(), 1.0 + i * j, i, j);
    return m;
}
// Allocates a vector and sets only the odd indices, i to 1.5 * i (1.5, 4.5, and so on). Even
// indices keep their allocated value, so a sparse vector stores about half its length.
Vec Values(int32_t n, uint32_t flags = ZEL_DENSE | kD) {
    Vec v(ZelVectorAlloc(n, ZEL_VECTOR | flags));
    for (int32_t i = 1; i <= n; i += 2) ZelVectorSetDouble(v.get(), 1.5 * i, i);
    return v;
}

// Null, or dense: a setter cannot re-allocate arrays a copy shares.
bool NeverGrows(const void* o) { return o == nullptr || zel_test::HasMask(o, ZEL_DENSE); }

// A NaN (the getters' failure value) as -1, any number as 0.
int64_t Checked(double r) { return std::isnan(r) ? -1 : 0; }

// Statuses an object call may answer: success (0) and the listed negative codes.
const std::vector<int64_t> kObjectCodeList = {0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -99, -999};
const auto kObjectCodes = OneOf(kObjectCodeList);

// Several statuses of one row: the first that is not an object code, else 0.
int64_t FirstStrange(std::initializer_list<int64_t> answers) {
    // Returns the first answer outside kObjectCodes, so one strange status is reported wherever it
    // falls in the list.
    for (int64_t a : answers)
        if (!kObjectCodes(a)) return a;
    return 0;
}

// Copy, transpose, sub-matrix and norms, each called with the hostile replacements the pool
// supplies for its arguments.
TEST(Hostile, CopyAndNorms) {
    KindPool pool;
    // Sparse, band and complex Hermitian objects stand beside the dense ones, so the calls meet
    // storage kinds other than dense general.
    Mat g = Filled(3, 3, ZEL_GENERAL | ZEL_DENSE), d = Filled(3, 3, ZEL_GENERAL | ZEL_DENSE),
        s = Filled(3, 3, ZEL_GENERAL | ZEL_SPARSE), band = Filled(3, 3, ZEL_BAND | ZEL_DENSE, kD, 1, 1),
        sub = Filled(2, 2, ZEL_GENERAL | ZEL_DENSE), her = Filled(3, 3, ZEL_HERMITIAN | ZEL_DENSE, kZ);
    // Each row holds a name, the sound arguments, the call on possibly replaced arguments, the set
    // of accepted answers, and then the extra fields some rows add.
    const std::vector<HostileCall> calls = {
        {"copy",
         {d.get(), g.get()},
         [](const Args& a) { return ZelMatrixCopy(MatrixAt(a, 0), MatrixAt(a, 1)); },
         kObjectCodes},
        {"copy sparse",
         {d.get(), s.get()},
         [](const Args& a) { return ZelMatrixCopy(MatrixAt(a, 0), MatrixAt(a, 1)); },
         kObjectCodes,
         Done,
         zel_test::Negative},
        {"transpose",
         {d.get(), band.get()},
         [](const Args& a) { return ZelMatrixTranspose(MatrixAt(a, 0), MatrixAt(a, 1), 1); },
         kObjectCodes,
         Done,
         zel_test::Negative},
        {"sub-matrix",
         {sub.get(), s.get()},
         [](const Args& a) { return ZelMatrixSubMatrix(MatrixAt(a, 0), 2, 2, MatrixAt(a, 1)); },
         kObjectCodes,
         Done,
         zel_test::Negative},
        {"norms",
         {her.get()},
         [](const Args& a) {
             // Checked turns each norm into 0 or -1, so the sum runs from 0 to -3. Accepting only
             // 0 and -3 means the three norms must all answer or all fail together; one NaN alone
             // gives -1 and fails.
             return Checked(ZelGet1Norm(MatrixAt(a, 0))) + Checked(ZelGetInfNorm(MatrixAt(a, 0))) +
                    Checked(ZelGetENorm(MatrixAt(a, 0)));
         },
         OneOf({0, -3}),
         Done},
        {"norms sparse",
         {s.get()},
         [](const Args& a) {
             return Checked(ZelGet1Norm(MatrixAt(a, 0))) + Checked(ZelGetInfNorm(MatrixAt(a, 0))) +
                    Checked(ZelGetENorm(MatrixAt(a, 0)));
         },
         OneOf({0, -3}),
         Done},
    };
    // Each row goes to ExpectHostileAnswered with the same pool.
    for (const HostileCall& c : calls) ExpectHostileAnswered(c, pool);
}

TEST(Hostile, MatrixArithmetic) {
    KindPool pool;
    // The band matrix has one band above the diagonal and none below (ku 1, kl 0).
    Mat c = Filled(3, 3, ZEL_GENERAL | ZEL_DENSE), a = Filled(3, 3, ZEL_SYMMETRIC | ZEL_DENSE),
        b = Filled(3, 3, ZEL_GENERAL | ZEL_SPARSE), band = Filled(3, 3, ZEL_BAND | ZEL_DENSE, kD, 1, 0);
    // xs is sparse and x and y are dense, all of length 3.
    Vec x = Values(3), y = Values(3), xs = Values(3, ZEL_SPARSE | kD);
    const std::vector<HostileCall> calls = {
        {"add",
         {c.get(), a.get(), b.get()},
         [](const Args& g) { return ZelMatMatAdd(MatrixAt(g, 0), MatrixAt(g, 1), MatrixAt(g, 2), 2.0); },
         kObjectCodes,
         Done,
         zel_test::Negative},
        {"multiply",
         {c.get(), band.get(), b.get()},
         [](const Args& g) { return ZelMatMatMul(MatrixAt(g, 0), MatrixAt(g, 1), MatrixAt(g, 2), 1); },
         kObjectCodes,
         Done,
         zel_test::Negative},
        {"compare",
         {a.get(), b.get()},
         [](const Args& g) { return ZelMatMatEq(MatrixAt(g, 0), MatrixAt(g, 1), 1e-9); },
         kObjectCodes},
        {"matrix times vector",
         {y.get(), b.get(), xs.get()},
         [](const Args& g) { return ZelMatVecMul(VectorAt(g, 0), MatrixAt(g, 1), VectorAt(g, 2), 0); },
         kObjectCodes,
         Done,
         zel_test::Negative},
        {"vector times matrix",
         {y.get(), x.get(), band.get()},
         [](const Args& g) { return ZelVecMatMul(VectorAt(g, 0), VectorAt(g, 1), MatrixAt(g, 2), 1); },
         kObjectCodes,
         Done,
         zel_test::Negative},
    };
    for (const HostileCall& c : calls) ExpectHostileAnswered(c, pool);
}

// Typed-array operations and vector operations: their results are counts
// or codes, so the check is that every call comes back.
TEST(Hostile, TypedArraysAndVectors) {
    KindPool pool;
    // m is a complex sparse matrix and dm a double dense one.
    Mat m = Filled(3, 3, ZEL_GENERAL | ZEL_SPARSE, kZ), dm = Filled(3, 3, ZEL_GENERAL | ZEL_DENSE);
    Vec x = Values(4), y = Values(4, ZEL_SPARSE | kD), z = Values(4), idx = Values(4, ZEL_DENSE | ZEL_INT);
    Vec x2 = Values(4), y2 = Values(4, ZEL_SPARSE | kD);
    // Declared static so the capture-less lambdas below can reach it; a lambda without captures
    // cannot name a local variable.
    static const ZelComplex two{2.0, 1.0};
    const std::vector<HostileCall> calls = {
        {"scalar operations",
         {m.get()},
         [](const Args& g) {
             // Keeps the first strange status over all counts; 0 means every answer was an object
             // code.
             int64_t r = 0;
             // The counts range from ordinary to extreme, negatives included.
             for (int32_t n : {3, -3, 0, INT32_MAX, INT32_MIN + 1}) {
                 ZelArray* a = ArrayAt(g, 0);
                 // All eight scalar operations run on the same array at each count, with double
                 // and complex scalars alike.
                 const int64_t first =
                     FirstStrange({ZelArrayAddDD(a, 1.0, n), ZelArrayAddCC(a, &two, n), ZelArraySubDD(a, 1.0, n),
                                   ZelArraySubCC(a, &two, n), ZelArrayMultDD(a, 1.0, n), ZelArrayMultCC(a, &two, n),
                                   ZelArrayDivDD(a, 2.0, n), ZelArrayDivCC(a, &two, n)});
                 if (r == 0) r = first;
             }
             return r;
         },
         kObjectCodes},
        {"whole-object operations",
         {dm.get()},
         [](const Args& g) {
             // The answers of these calls are not checked; the calls only have to come back.
             ZelArrayNegate(ArrayAt(g, 0));
             ZelArrayConjugate(ArrayAt(g, 0));
             ZelArrayFill(ArrayAt(g, 0), &two);
             ZelArraySetElement(ArrayAt(g, 0), 1, &two);
             ZelArraySetElement(ArrayAt(g, 0), INT32_MAX, &two);
             ZelArrayGetElement(ArrayAt(g, 0), 1);
             ZelArrayGetElement(ArrayAt(g, 0), -1);
             ZelArraySum(ArrayAt(g, 0));
             ZelArrayGetAbsSum(ArrayAt(g, 0));
             ZelArrayGetSquareSum(ArrayAt(g, 0));
             ZelArrayGetMaxAbs(ArrayAt(g, 0));
             ZelArrayGetMinMax(ArrayAt(g, 0));
             // Summed in 64 bits, so four 32-bit answers near their limits cannot overflow the
             // sum.
             return int64_t{ZelArrayCount(ArrayAt(g, 0))} + ZelArraySize(ArrayAt(g, 0)) +
                    ZelArraySizeLimit(ArrayAt(g, 0)) + ZelArrayType(ArrayAt(g, 0));
         },
         AnyAnswer},
        {"array copies",
         {x.get(), y.get()},
         [](const Args& g) {
             // Elements copied (no more than the 4 each holds), or a status.
             const auto copied = [](int64_t m) { return m > 0 && m <= 4 ? 0 : m; };
             // A plain copy runs first, then CopyN over every pairing of offset and count below,
             // stopping once a strange status is found.
             int64_t r = FirstStrange({copied(ZelArrayCopy(ArrayAt(g, 0), ArrayAt(g, 1)))});
             for (int32_t off : {0, 2, -1, INT32_MAX})
                 for (int32_t n : {1, 4, -1, INT32_MAX})
                     if (r == 0)
                         r = FirstStrange({copied(ZelArrayCopyN(ArrayAt(g, 0), off, ArrayAt(g, 1), off / 2, n))});
             return r;
         },
         kObjectCodes},
        {"vector sums",
         {z.get(), x.get(), y.get()},
         [](const Args& g) {
             // Sum, difference and elementwise product of the two sources, written into the first
             // vector.
             return FirstStrange({ZelVecVecAdd(VectorAt(g, 0), VectorAt(g, 1), VectorAt(g, 2)),
                                  ZelVecVecSub(VectorAt(g, 0), VectorAt(g, 1), VectorAt(g, 2)),
                                  ZelVecVecElementwiseMul(VectorAt(g, 0), VectorAt(g, 1), VectorAt(g, 2), 1)});
         },
         kObjectCodes},
        {"vector compare and inner product",
         {x2.get(), y2.get()},
         [](const Args& g) {
             // The inner product's answer is not checked; the comparison's answer must be an
             // object code.
             ZelVecVecInnerMul(VectorAt(g, 0), VectorAt(g, 1), 1);
             return int64_t{ZelVecVecEq(VectorAt(g, 0), VectorAt(g, 1), 1e-9)};
         },
         kObjectCodes,
         Done,
         zel_test::Negative},
        // From dense storage: a sound sparse vector of length 2^31 - 1 would
        // make a dense one of 16 GiB.
        {"convert",
         {x2.get()},
         [](const Args& g) {
             // Any vector produced is released at once, and the row answers 0 whatever happened.
             ZelVector* out = ZelVecConvert(VectorAt(g, 0), 0.5);
             if (out != nullptr) ZelVectorFree(out);
             return int64_t{0};
         },
         AnyAnswer},
        {"heap sort",
         {x.get(), idx.get()},
         [](const Args& g) {
             // End positions lie beyond, at and before the start, plus INT32_MAX. Each is tried
             // with an indirect descending sort, an ascending in-place sort, and an offset of
             // INT32_MAX.
             for (int32_t end : {3, 0, -1, INT32_MAX}) {
                 ZelHpsort(ArrayAt(g, 0), ArrayAt(g, 1), 0, end, 1, 0);
                 ZelHpsort(ArrayAt(g, 0), nullptr, 1, end, 0, 0);
                 ZelHpsort(ArrayAt(g, 0), ArrayAt(g, 1), 0, end, 0, INT32_MAX);
             }
             return int64_t{0};
         },
         AnyAnswer},
        {"element access and walk",
         {m.get(), y.get()},
         [](const Args& g) {
             // Indices 1 and 3 lie inside the 3 by 3 matrix; 0, -1 and INT32_MAX lie outside it.
             for (int32_t i : {1, 3, 0, -1, INT32_MAX}) {
                 ZelMatrixGetDouble(MatrixAt(g, 0), i, 1);
                 ZelMatrixGetComplex(MatrixAt(g, 0), 1, i);
                 ZelMatrixGetComplex2(MatrixAt(g, 0), i, i);
                 if (NeverGrows(g[0])) {
                     ZelMatrixSetDouble(MatrixAt(g, 0), 1.0, i, 2);
                     ZelMatrixSetComplex(MatrixAt(g, 0), &two, 2, i);
                 }
                 ZelMatrixRegisteredCount(MatrixAt(g, 0), i);
                 ZelMatrixRegisteredIndex(MatrixAt(g, 0), i, 1);
                 ZelMatrixRegisteredIndex(MatrixAt(g, 0), 1, i);
                 ZelVectorGetInt(VectorAt(g, 1), i);
                 ZelVectorGetDouble(VectorAt(g, 1), i);
                 ZelVectorGetComplex(VectorAt(g, 1), i);
                 if (NeverGrows(g[1])) {
                     ZelVectorSetInt(VectorAt(g, 1), 1, i);
                     ZelVectorSetDouble(VectorAt(g, 1), 1.0, i);
                     ZelVectorSetComplex(VectorAt(g, 1), &two, i);
                 }
                 ZelVectorRegisteredIndex(VectorAt(g, 1), i);
             }
             // Summed in 64 bits, like the sizes above.
             return int64_t{ZelVectorRegisteredCount(VectorAt(g, 1))} + ZelMatrixRows(MatrixAt(g, 0)) +
                    ZelMatrixColumns(MatrixAt(g, 0)) + ZelMatrixSize(MatrixAt(g, 0)) +
                    ZelMatrixUpperBandSize(MatrixAt(g, 0)) + ZelMatrixLowerBandSize(MatrixAt(g, 0));
         },
         AnyAnswer},
    };
    for (const HostileCall& c : calls) ExpectHostileAnswered(c, pool);
}

// Counts, offsets and indices at their extremes, on sound objects.
TEST(Hostile, ExtremeScalars) {
    // Each extreme is used alone and in every pair below, 25 pairs in all.
    constexpr int32_t kExtremes[] = {INT32_MIN, INT32_MIN + 1, -1, 0, INT32_MAX};
    Mat dst = Filled(2, 2, ZEL_GENERAL | ZEL_DENSE), src = Filled(3, 3, ZEL_GENERAL | ZEL_SPARSE);
    Vec x = Values(4), y = Values(4, ZEL_SPARSE | kD), idx = Values(4, ZEL_DENSE | ZEL_INT);
    // x is used as a typed array for the scalar, copy and sort calls.
    auto* xa = reinterpret_cast<ZelArray*>(x.get());
    const ZelComplex two{2.0, 1.0};
    for (int32_t e : kExtremes) {
        SCOPED_TRACE(e);
        // Places outside the source read as zero.
        EXPECT_EQ(ZelMatrixSubMatrix(dst.get(), e, 1, src.get()), 0);
        EXPECT_EQ(ZelMatrixSubMatrix(dst.get(), 1, e, src.get()), 0);
        // More elements than the object holds: -4; complex scalars on doubles: -6.
        const auto scalar = OneOf({0, -4, -5, -6});
        EXPECT_TRUE(scalar(ZelArrayAddDD(xa, 1.0, e)));
        EXPECT_TRUE(scalar(ZelArraySubCC(xa, &two, e)));
        EXPECT_TRUE(scalar(ZelArrayMultCC(xa, &two, e)));
        EXPECT_TRUE(scalar(ZelArrayDivDD(xa, 3.0, e)));
        EXPECT_TRUE(scalar(ZelArrayDivCC(xa, &two, e)));
        // Pairs every extreme with every other as offsets, counts, sort bounds and matrix places.
        for (int32_t f : kExtremes) {
            // Any answer from -1 upward is accepted.
            EXPECT_GE(ZelArrayCopyN(xa, e, reinterpret_cast<ZelArray*>(y.get()), f, 4), -1);
            EXPECT_GE(ZelArrayCopyN(xa, 1, reinterpret_cast<ZelArray*>(y.get()), 0, f), -1);
            // The sorts answer nothing and only have to return: the first with extreme bounds, the
            // second with an extreme offset.
            ZelHpsort(xa, reinterpret_cast<ZelArray*>(idx.get()), e, f, 1, 0);
            ZelHpsort(xa, reinterpret_cast<ZelArray*>(idx.get()), 0, 3, 0, e);
            ZelHpsort(xa, nullptr, e, f, 0, 0);
            // When both indices are at most 0 but not both 0, the getter must answer NaN; (0,
            // INT32_MIN) is one such pair. Pairs with a positive index, and (0, 0), are not
            // checked.
            EXPECT_TRUE(std::isnan(ZelMatrixGetDouble(src.get(), e, f)) || (e == 0 && f == 0) || e > 0 || f > 0);
            // No pair of extremes names a place in the 2 by 2, since 1 and 2 are not among them,
            // so the setter never answers 0.
            EXPECT_NE(ZelMatrixSetDouble(dst.get(), 1.0, e, f), 0);
        }
        // Position e of x is never valid, because 0, the negatives and INT32_MAX all lie outside 1
        // to 4; the getter answers -1 and the setter -3.
        EXPECT_EQ(ZelArrayGetElement(xa, e).status, -1);
        EXPECT_EQ(ZelArraySetElement(xa, e, &two), -3);
        EXPECT_EQ(ZelVectorRegisteredIndex(y.get(), e).position, -1);
        // The stored count for a row outside the matrix is 0 or negative.
        EXPECT_LE(ZelMatrixRegisteredCount(src.get(), e), 0);
    }
}

// Row-compressed arrays and sparse vector indices that leave themselves:
// the generic operations refuse them or read nothing outside.
TEST(Hostile, SparseArraysThatLeaveThemselves) {
    Mat s = Filled(3, 3, ZEL_GENERAL | ZEL_SPARSE), d = Filled(3, 3, ZEL_GENERAL | ZEL_DENSE),
        c = Filled(3, 3, ZEL_GENERAL | ZEL_DENSE);
    Vec x = Values(3), y = Values(3), xs = Values(3, ZEL_SPARSE | kD);
    // One damage: a label, a function picking the integer to overwrite in s or xs, and the value
    // to put there.
    struct Damage {
        const char* what;
        // Returns the address of one entry in the row-compressed arrays of s or in the index array
        // of xs.
        int32_t* (*field)(ZelMatrix*, ZelVector*);
        int32_t bad;
    } damages[] = {
        {"column 0", [](ZelMatrix* m, ZelVector*) { return &m->u.csr.col_index[0]; }, 0},
        {"column beyond the matrix", [](ZelMatrix* m, ZelVector*) { return &m->u.csr.col_index[1]; }, 9},
        {"column at INT32_MIN", [](ZelMatrix* m, ZelVector*) { return &m->u.csr.col_index[2]; }, INT32_MIN},
        {"row start going back", [](ZelMatrix* m, ZelVector*) { return &m->u.csr.row_start[1]; }, 0},
        {"row end out of step", [](ZelMatrix* m, ZelVector*) { return &m->u.csr.row_end[0]; }, 7},
        {"last row start past the count", [](ZelMatrix* m, ZelVector*) { return &m->u.csr.row_start[3]; }, 40},
        {"first row start negative", [](ZelMatrix* m, ZelVector*) { return &m->u.csr.row_start[0]; }, -5},
        {"vector index 0", [](ZelMatrix*, ZelVector* v) { return &v->indices[0]; }, 0},
        {"vector index past the length", [](ZelMatrix*, ZelVector* v) { return &v->indices[1]; }, 99},
        {"vector indices out of order", [](ZelMatrix*, ZelVector* v) { return &v->indices[1]; }, 1},
    };
    const ZelComplex two{2.0, 0.0};
    for (const Damage& g : damages) {
        SCOPED_TRACE(g.what);
        // The damage goes into the one sparse matrix s or the one sparse vector xs, and every call
        // below uses both.
        int32_t* field = g.field(s.get(), xs.get());
        // Saves the entry so it can be restored after the calls, leaving s and xs sound for the
        // next damage.
        const int32_t keep = *field;
        *field = g.bad;
        // Calls that return a status must answer an object code; the norms, inner product,
        // comparison, conversion and element access only have to return.
        EXPECT_TRUE(kObjectCodes(ZelMatrixCopy(d.get(), s.get())));
        EXPECT_TRUE(kObjectCodes(ZelMatrixTranspose(d.get(), s.get(), 1)));
        EXPECT_TRUE(kObjectCodes(ZelMatrixSubMatrix(d.get(), 1, 1, s.get())));
        ZelGet1Norm(s.get());
        ZelGetInfNorm(s.get());
        ZelGetENorm(s.get());
        EXPECT_TRUE(kObjectCodes(ZelMatMatAdd(c.get(), d.get(), s.get(), 1.0)));
        EXPECT_TRUE(kObjectCodes(ZelMatMatMul(c.get(), s.get(), d.get(), 0)));
        EXPECT_TRUE(kObjectCodes(ZelMatMatEq(s.get(), d.get(), 0.0)));
        EXPECT_TRUE(kObjectCodes(ZelMatVecMul(y.get(), s.get(), xs.get(), 0)));
        EXPECT_TRUE(kObjectCodes(ZelVecMatMul(y.get(), xs.get(), s.get(), 0)));
        EXPECT_TRUE(kObjectCodes(ZelVecVecAdd(y.get(), x.get(), xs.get())));
        ZelVecVecInnerMul(x.get(), xs.get(), 0);
        ZelVecVecEq(xs.get(), x.get(), 0.0);
        ZelVector* dense = ZelVecConvert(xs.get(), 0.0);
        if (dense != nullptr) ZelVectorFree(dense);
        // Rows and indices 1 to 3 all lie inside the objects; only the damaged field is wrong.
        for (int32_t i = 1; i <= 3; ++i) {
            ZelMatrixGetDouble(s.get(), i, 2);
            ZelMatrixGetComplex2(s.get(), 2, i);
            ZelMatrixRegisteredCount(s.get(), i);
            ZelMatrixRegisteredIndex(s.get(), i, 1);
            ZelVectorGetDouble(xs.get(), i);
            ZelVectorRegisteredIndex(xs.get(), i);
            // Setting a stored place never grows the arrays.
            ZelMatrixSetComplex(s.get(), &two, i, i);
        }
        *field = keep;
    }
    // With every field restored, the copy and the matrix-vector product succeed again on the same
    // objects after all the damaged calls.
    EXPECT_EQ(ZelMatrixCopy(d.get(), s.get()), 0);
    EXPECT_EQ(ZelMatVecMul(y.get(), s.get(), xs.get(), 0), 0);
}

// One object in several places: outputs that are also inputs, and copies
// between overlapping parts of one array.
TEST(Hostile, AliasedArguments) {
    Mat m = Filled(3, 3, ZEL_GENERAL | ZEL_DENSE), s = Filled(3, 3, ZEL_GENERAL | ZEL_SPARSE);
    Vec v = Values(3), idx = Values(3, ZEL_DENSE | ZEL_INT);
    auto* va = reinterpret_cast<ZelArray*>(v.get());
    // The sum and the product must succeed with the output also serving as both inputs.
    EXPECT_EQ(ZelMatMatAdd(m.get(), m.get(), m.get(), 1.0), 0);
    EXPECT_EQ(ZelMatMatMul(m.get(), m.get(), m.get(), 0), 0);
    EXPECT_EQ(ZelMatrixCopy(m.get(), m.get()), 0);
    // Transpose onto itself, a sub-matrix of itself and a sparse copy onto itself may answer any
    // object code.
    EXPECT_TRUE(kObjectCodes(ZelMatrixTranspose(m.get(), m.get(), 0)));
    EXPECT_TRUE(kObjectCodes(ZelMatrixSubMatrix(m.get(), 2, 2, m.get())));
    EXPECT_TRUE(kObjectCodes(ZelMatrixCopy(s.get(), s.get())));
    EXPECT_EQ(ZelMatVecMul(v.get(), m.get(), v.get(), 0), 0);
    EXPECT_EQ(ZelVecMatMul(v.get(), v.get(), m.get(), 1), 0);
    EXPECT_EQ(ZelVecVecAdd(v.get(), v.get(), v.get()), 0);
    EXPECT_EQ(ZelVecVecElementwiseMul(v.get(), v.get(), v.get(), 1), 0);
    // Copying v onto itself answers 3, its element count.
    EXPECT_EQ(ZelArrayCopy(va, va), 3);
    // Every pairing of offsets 0 to 2 copies 3 elements within the same 3-element array, so source
    // and destination overlap and some runs pass the end; the answer must not be negative.
    for (int32_t from : {0, 1, 2})
        for (int32_t to : {0, 1, 2}) EXPECT_GE(ZelArrayCopyN(va, to, va, from, 3), 0);
    auto* ma = reinterpret_cast<ZelArray*>(m.get());
    // Nine elements shifted by one place within the matrix's own array.
    EXPECT_GE(ZelArrayCopyN(ma, 1, ma, 0, 9), 0);
    // The data vector doubles as its own index vector; nothing is checked except that the sort
    // returns.
    ZelHpsort(va, va, 0, 2, 0, 0);
    ZelHpsort(reinterpret_cast<ZelArray*>(idx.get()), reinterpret_cast<ZelArray*>(idx.get()), 0, 2, 1, 0);
}

// Re-allocation, extension, clone and release of every kind, each on its own
// object (a re-allocation replaces the arrays), with sizes at their extremes.
TEST(Hostile, ReallocationOfEveryKind) {
    const uint32_t d = ZEL_DENSE, sp = ZEL_SPARSE;
    // Eleven kinds: dense and sparse vectors, and dense general, band, packed and sparse matrices
    // in several element kinds, ending with an extended band.
    const uint32_t kinds[] = {
        ZEL_VECTOR | d | kD,
        ZEL_VECTOR | sp | kZ,
        ZEL_GENERAL | d | kD,
        ZEL_GENERAL | d | ZEL_INT,
        ZEL_BAND | d | kD,
        ZEL_SYMMETRIC | d | kD,
        ZEL_UPPER | d | kZ,
        ZEL_GENERAL | sp | kD,
        ZEL_SYMMETRIC | sp | kD,
        ZEL_HERMITIAN | sp | kZ,
        ZEL_BAND | ZEL_BAND_EXTENDED | d | kD,
    };
    using Call = int32_t (*)(void*, int32_t);
    // Each call resizes through one re-allocation export, with n in one size slot; the last three
    // ask for element counts past 32 bits and ignore n.
    const Call calls[] = {
        [](void* o, int32_t n) { return ZelVectorReAlloc(static_cast<ZelVector*>(o), n, n); },
        [](void* o, int32_t n) { return ZelVectorReAlloc(static_cast<ZelVector*>(o), 2, n); },
        [](void* o, int32_t n) { return ZelMatrixDenseGeneralReAlloc(static_cast<ZelMatrix*>(o), n, 2); },
        [](void* o, int32_t n) { return ZelMatrixDenseTriangleReAlloc(static_cast<ZelMatrix*>(o), n); },
        [](void* o, int32_t n) { return ZelMatrixDenseBandReAlloc(static_cast<ZelMatrix*>(o), 3, 3, n, 1); },
        [](void* o, int32_t n) { return ZelMatrixDenseBandReAlloc(static_cast<ZelMatrix*>(o), n, n, 1, 1); },
        [](void* o, int32_t n) { return ZelMatrixSparseReAlloc(static_cast<ZelMatrix*>(o), n, 3); },
        // Element counts past 32 bits.
        [](void* o, int32_t) { return ZelMatrixDenseGeneralReAlloc(static_cast<ZelMatrix*>(o), INT32_MAX, 3); },
        [](void* o, int32_t) { return ZelMatrixDenseTriangleReAlloc(static_cast<ZelMatrix*>(o), INT32_MAX); },
        [](void* o, int32_t) {
            return ZelMatrixDenseBandReAlloc(static_cast<ZelMatrix*>(o), 3, 3, INT32_MAX, INT32_MAX);
        },
    };
    // Every kind meets every call with every n, so re-allocations aimed at the wrong kind are part
    // of the test.
    for (uint32_t kind : kinds) {
        SCOPED_TRACE(::testing::Message() << "kind 0x" << std::hex << kind);
        for (const Call call : calls)
            // INT32_MAX alone is a sound size: its arrays would be real.
            for (int32_t n : {INT32_MIN, -1, 0, 1, 4}) {
                const bool vector = zel_test::HasMask(&kind, ZEL_VECTOR);
                // A fresh object for each attempt: a vector of 3, or a 3 by 3 matrix with band
                // widths 1 and 1.
                void* o = vector ? static_cast<void*>(ZelVectorAlloc(3, kind))
                                 : static_cast<void*>(ZelMatrixAlloc(3, 3, 1, 1, kind));
                ASSERT_NE(o, nullptr);
                // The answer must be an object code, and n is streamed into the failure message.
                EXPECT_TRUE(kObjectCodes(call(o, n))) << n;
                if (!vector) {
                    // Extension is tried on every matrix kind, band or not, and any result is
                    // released.
                    ZelMatrix* ext = ZelMatrixDenseBandExtend(static_cast<ZelMatrix*>(o));
                    if (ext != nullptr) ZelMatrixFree(ext);
                    // The clone is released straight away.
                    ZelMatrixFree(ZelMatrixClone(static_cast<ZelMatrix*>(o)));
                    // Releasing the re-allocated or refused object must answer 0.
                    EXPECT_EQ(ZelMatrixFree(static_cast<ZelMatrix*>(o)), 0);
                } else {
                    ZelVectorFree(ZelVectorClone(static_cast<ZelVector*>(o)));
                    EXPECT_EQ(ZelVectorFree(static_cast<ZelVector*>(o)), 0);
                }
            }
    }
}

}  // namespace
