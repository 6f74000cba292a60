// Typed-array operations: scalar arithmetic in both directions, division by
// zero, integer conversions, copies, reductions and element access.
#include <climits>

#include "ops_support.hpp"

using namespace ops_test;

namespace {

// Builds a vector of the given storage from values at 1-based indexes. Sparse storage gets only
// the non-zero values, so Doubles({0, 2, 0}, ZEL_SPARSE) stores one entry, at index 2, and its
// other places stay unstored.
VectorPtr Doubles(std::initializer_list<double> values, uint32_t storage = ZEL_DENSE) {
    VectorPtr v(ZelVectorAlloc(static_cast<int32_t>(values.size()), storage | ZEL_VECTOR | ZEL_DOUBLE));
    int32_t i = 1;
    for (double x : values) {
        if (storage == ZEL_DENSE || x != 0.0) ZelVectorSetDouble(v.get(), x, i);
        ++i;
    }
    return v;
}

// Dense integer vector with every value set, the first at index 1.
VectorPtr Ints(std::initializer_list<int32_t> values) {
    VectorPtr v(ZelVectorAlloc(static_cast<int32_t>(values.size()), ZEL_DENSE | ZEL_VECTOR | ZEL_INT));
    int32_t i = 1;
    for (int32_t x : values) ZelVectorSetInt(v.get(), x, i++);
    return v;
}

// Dense complex vector with every value set through the pointer setter, the first at index 1.
VectorPtr Complexes(std::initializer_list<ZelComplex> values) {
    VectorPtr v(ZelVectorAlloc(static_cast<int32_t>(values.size()), ZEL_DENSE | ZEL_VECTOR | ZEL_COMPLEX));
    int32_t i = 1;
    for (const ZelComplex& x : values) ZelVectorSetComplex(v.get(), &x, i++);
    return v;
}

// Copies the first count slots of the raw buffer as doubles. This is only meaningful for double
// vectors, and for sparse ones it gives the stored entries in storage order.
std::vector<double> DoublesOf(ZelVector* v) {
    return std::vector<double>(static_cast<double*>(v->data), static_cast<double*>(v->data) + v->count);
}

// The sign of n picks the direction. Positive n applies element op x to the first n elements, and
// negative n applies x op element to the first |n|. "sub reverse" traces as 10-1, 10-2, 10-3,
// leaving the fourth element 4. Add and mult have no reverse form: a negative n leaves the data
// alone and returns 0. INT_MIN is refused with ZEL_E_SIZE rather than being negated into a count.
TEST(TypedArray, RealScalarOperationsInBothDirections) {
    struct Case {
        const char* what;
        int32_t (*op)(ZelArray*, double, int32_t);
        std::initializer_list<double> before;
        double x;
        int32_t n;
        int32_t status;
        std::vector<double> after;
    };
    const Case cases[] = {
        {"sub reverse", ZelArraySubDD, {1, 2, 3, 4}, 10, -3, 0, {9, 8, 7, 4}},
        {"sub", ZelArraySubDD, {1, 2, 3, 4}, 10, 3, 0, {-9, -8, -7, 4}},
        {"add n<0", ZelArrayAddDD, {1, 2, 3}, 5, -3, 0, {1, 2, 3}},
        {"mult n<0", ZelArrayMultDD, {1, 2, 3}, 5, -3, 0, {1, 2, 3}},
        {"mult", ZelArrayMultDD, {1, 2, 3}, 5, 2, 0, {5, 10, 3}},
        {"div reverse stops at zero", ZelArrayDivDD, {1, 0, 3}, 6, -3, ZEL_E_DIVZERO, {6, 0, 3}},
        {"div reverse by zero scalar", ZelArrayDivDD, {2, 4}, 0, -2, 0, {0, 0}},
        {"div by zero", ZelArrayDivDD, {2, 4}, 0, 2, ZEL_E_DIVZERO, {2, 4}},
        {"count beyond the elements", ZelArrayAddDD, {1, 2}, 1, 3, ZEL_E_SIZE, {1, 2}},
        {"reverse count beyond", ZelArraySubDD, {1, 2}, 1, INT_MIN, ZEL_E_SIZE, {1, 2}},
    };
    // Each case gets a fresh vector, so no case sees an earlier case's changes.
    for (const Case& c : cases) {
        VectorPtr v = Doubles(c.before);
        EXPECT_EQ(c.op(AsArray(v.get()), c.x, c.n), c.status) << c.what;
        EXPECT_EQ(DoublesOf(v.get()), c.after) << c.what;
    }
}

TEST(TypedArray, ScalarOperationsRefuseWhatTheyCannotTouch) {
    VectorPtr cx = Complexes({{1, 1}});
    VectorPtr d = Doubles({1});
    const ZelComplex one{1, 0};
    EXPECT_EQ(ZelArrayAddDD(AsArray(cx.get()), 1.0, 1), ZEL_E_TYPE);
    EXPECT_EQ(ZelArrayMultCC(AsArray(d.get()), &one, 1), ZEL_E_TYPE);
    EXPECT_EQ(static_cast<double*>(d->data)[0], 1.0);
    // A null array is accepted when the call would touch nothing: n of 0, or add with a negative
    // n. Subtracting from one element of a null array reports ZEL_E_MISSING.
    EXPECT_EQ(ZelArrayAddDD(nullptr, 1.0, 0), 0);
    EXPECT_EQ(ZelArrayAddDD(nullptr, 1.0, -4), 0);
    EXPECT_EQ(ZelArraySubDD(nullptr, 1.0, 1), ZEL_E_MISSING);
    EXPECT_EQ(ZelArrayAddCC(AsArray(cx.get()), nullptr, 1), ZEL_E_MISSING);
    // Sparse objects expose their stored entries only.
    VectorPtr sparse = Doubles({0, 2, 0}, ZEL_SPARSE);
    // For sparse objects n counts stored entries, not the length. {0, 2, 0} has one stored entry,
    // so n = 2 is too many, and n = 1 turns the entry at index 2 into 3.
    EXPECT_EQ(ZelArrayAddDD(AsArray(sparse.get()), 1.0, 2), ZEL_E_SIZE);
    EXPECT_EQ(ZelArrayAddDD(AsArray(sparse.get()), 1.0, 1), 0);
    EXPECT_EQ(ZelVectorGetDouble(sparse.get(), 2), 3.0);
}

TEST(TypedArray, ComplexDivision) {
    const ZelComplex zero{0, 0};
    // A zero divisor is reported for every sign of n, even with a null array, so the divisor is
    // checked before the array.
    for (int32_t n : {-2, 0, 2}) {
        VectorPtr v = Complexes({{1, 1}, {2, 2}});
        EXPECT_EQ(ZelArrayDivCC(AsArray(v.get()), &zero, n), ZEL_E_DIVZERO) << n;
        EXPECT_EQ(ZelArrayDivCC(nullptr, &zero, n), ZEL_E_DIVZERO) << n;
    }
    // Divides a one-element vector and returns the quotient left in its buffer.
    auto divide = [](ZelComplex a, ZelComplex x, int32_t n) {
        VectorPtr v = Complexes({a});
        EXPECT_EQ(ZelArrayDivCC(AsArray(v.get()), &x, n), 0);
        return static_cast<ZelComplex*>(v->data)[0];
    };
    // Ordinary quotients keep the plain formula's bits.
    const ZelComplex a{1.5, -2.25}, x{0.3, 0.7};
    // c is |x|², and a/x = a·conj(x)/c. The expected values spell out the same products and sums
    // in the same order, because comparing bits accepts no rounding difference.
    const double c = x.re * x.re + x.im * x.im;
    ZelComplex q = divide(a, x, 1);
    EXPECT_EQ(Bits(q.re), Bits((a.im * x.im + a.re * x.re) / c));
    EXPECT_EQ(Bits(q.im), Bits((a.im * x.re - a.re * x.im) / c));
    // Negative n swaps the operands, giving x/a with |a|² as the denominator.
    q = divide(a, x, -1);  // x / a
    const double e = a.re * a.re + a.im * a.im;
    EXPECT_EQ(Bits(q.re), Bits((a.im * x.im + a.re * x.re) / e));
    EXPECT_EQ(Bits(q.im), Bits((a.re * x.im - a.im * x.re) / e));
    // A squared modulus that underflows counts as a zero divisor.
    VectorPtr tiny = Complexes({{1, 2}});
    const ZelComplex small{1e-200, 0};
    // 1e-200 squared underflows to zero, so the divisor counts as zero and the element keeps its
    // value.
    EXPECT_EQ(ZelArrayDivCC(AsArray(tiny.get()), &small, 1), ZEL_E_DIVZERO);
    EXPECT_EQ(static_cast<ZelComplex*>(tiny->data)[0].re, 1.0);
    VectorPtr under = Complexes({{2, 0}, {1e-200, 1e-200}, {4, 0}});
    const ZelComplex one{1, 0};
    // The reverse form divides 1 by each element. 1/2 gives 0.5, then the second element's squared
    // modulus (2e-400) underflows, and the call stops there with that element unchanged.
    EXPECT_EQ(ZelArrayDivCC(AsArray(under.get()), &one, -3), ZEL_E_DIVZERO);
    EXPECT_EQ(static_cast<ZelComplex*>(under->data)[0].re, 0.5);
    EXPECT_EQ(static_cast<ZelComplex*>(under->data)[1].re, 1e-200);
    // Operands that drive a non-zero squared modulus or a numerator out of
    // range still divide.
    struct Extreme {
        ZelComplex a, x, quotient;
        int32_t n;
    };
    // Each of these quotients needs scaling. For 3e200 / 1e200, the plain |x|² is 1e400, which
    // overflows to infinity and would give 0 instead of 3. EXPECT_DOUBLE_EQ allows a few ulps
    // here, since the scaled path need not match the plain formula's bits.
    const Extreme extremes[] = {
        {{3e200, 0}, {1e200, 0}, {3, 0}, 1},
        {{1e300, 0}, {1e10, 0}, {1e290, 0}, 1},
        {{1, 1}, {1e-150, 1e-150}, {1e150, 0}, 1},
        {{1e200, 1e200}, {1e200, 0}, {1, 1}, 1},
    };
    for (const Extreme& t : extremes) {
        q = divide(t.a, t.x, t.n);
        EXPECT_DOUBLE_EQ(q.re, t.quotient.re) << t.a.re << " / " << t.x.re;
        EXPECT_DOUBLE_EQ(q.im, t.quotient.im) << t.a.re << " / " << t.x.re;
    }
    // A zero element stops the reverse form there.
    VectorPtr v = Complexes({{1, 0}, {0, 0}, {2, 0}});
    const ZelComplex four{4, 0};
    // 4/1 = 4 is written, the zero second element stops the call, and the third element keeps 2.
    EXPECT_EQ(ZelArrayDivCC(AsArray(v.get()), &four, -3), ZEL_E_DIVZERO);
    EXPECT_EQ(static_cast<ZelComplex*>(v->data)[0].re, 4.0);
    EXPECT_EQ(static_cast<ZelComplex*>(v->data)[2].re, 2.0);
}

TEST(TypedArray, IntegerConversionsAndNegation) {
    struct Case {
        double value;
        int32_t stored;
    };
    // Storing into an integer vector truncates the real part toward zero, maps NaN to 0, and
    // saturates out-of-range values and infinities to INT_MIN or INT_MAX. 2147483647.9 becomes
    // INT_MAX, not an overflow.
    const Case cases[] = {{2.9, 2},
                          {-2.9, -2},
                          {NaNBits(), 0},
                          {1e10, INT_MAX},
                          {-1e10, INT_MIN},
                          {2147483647.9, INT_MAX},
                          {-2147483648.9, INT_MIN},
                          {-std::numeric_limits<double>::infinity(), INT_MIN}};
    for (const Case& c : cases) {
        VectorPtr v = Ints({7, 7});
        const ZelComplex z{c.value, 0};
        // Fill returns how many elements it wrote (2 here), while SetElement returns 0 on success.
        EXPECT_EQ(ZelArrayFill(AsArray(v.get()), &z), 2);
        EXPECT_EQ(ZelVectorGetInt(v.get(), 2), c.stored) << c.value;
        EXPECT_EQ(ZelArraySetElement(AsArray(v.get()), 1, &z), 0);
        EXPECT_EQ(ZelVectorGetInt(v.get(), 1), c.stored) << c.value;
    }
    VectorPtr v = Ints({INT_MIN, 5});
    // Negating INT_MIN leaves INT_MIN, and the call returns the element count.
    EXPECT_EQ(ZelArrayNegate(AsArray(v.get())), 2);
    EXPECT_EQ(ZelVectorGetInt(v.get(), 1), INT_MIN);
    EXPECT_EQ(ZelVectorGetInt(v.get(), 2), -5);
    VectorPtr d = Doubles({0.0});
    ZelArrayNegate(AsArray(d.get()));
    // Negation flips the sign bit, so +0.0 becomes -0.0. Comparing bits tells the two zeros apart.
    EXPECT_EQ(Bits(ZelVectorGetDouble(d.get(), 1)), Bits(-0.0));
    VectorPtr c = Complexes({{1, 2}});
    EXPECT_EQ(ZelArrayConjugate(AsArray(c.get())), 0);
    EXPECT_EQ(ZelVectorGetComplex(c.get(), 1).im, -2.0);
    // Conjugating a double vector succeeds and changes nothing.
    EXPECT_EQ(ZelArrayConjugate(AsArray(d.get())), 0);
    const ZelComplex z{1, 0};
    // SetElement indexes from 1: on a one-element vector both 0 and 2 are out of range.
    EXPECT_EQ(ZelArraySetElement(AsArray(d.get()), 0, &z), ZEL_E_INDEX);
    EXPECT_EQ(ZelArraySetElement(AsArray(d.get()), 2, &z), ZEL_E_INDEX);
    EXPECT_EQ(ZelArraySetElement(AsArray(d.get()), 1, &z), 0);
}

TEST(TypedArray, Copies) {
    VectorPtr five = Doubles({1, 2, 3, 4, 5}), three = Doubles({0, 0, 0}), ints = Ints({1, 2, 3});
    // Copy moves the smaller of the two counts (3 here) and returns it. Mixed element types give
    // ZEL_E_NOT_STORED, and a null destination copies nothing and returns 0.
    EXPECT_EQ(ZelArrayCopy(AsArray(three.get()), AsArray(five.get())), 3);
    EXPECT_EQ(DoublesOf(three.get()), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(ZelArrayCopy(AsArray(three.get()), AsArray(ints.get())), ZEL_E_NOT_STORED);
    EXPECT_EQ(ZelArrayCopy(nullptr, AsArray(ints.get())), 0);

    VectorPtr dst = Doubles({0, 0, 0, 0}), src = Doubles({1, 2, 3, 4, 5, 6});
    struct Case {
        int32_t dst_offset, src_offset, n, copied;
    };
    // Offsets are 0-based. {2, 1, 10, 2} copies min(10, 4-2, 6-1) = 2 elements. An offset at the
    // end, a negative offset, or an n of zero or below copies nothing.
    const Case cases[] = {{2, 1, 10, 2}, {0, 6, 1, 0}, {4, 0, 1, 0}, {-1, 0, 1, 0}, {0, 0, -5, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        // Resets dst so each case's check sees only that case's writes.
        std::fill_n(static_cast<double*>(dst->data), 4, 0.0);
        EXPECT_EQ(ZelArrayCopyN(AsArray(dst.get()), c.dst_offset, AsArray(src.get()), c.src_offset, c.n), c.copied);
        if (c.copied == 0) {
            EXPECT_EQ(DoublesOf(dst.get()), (std::vector<double>{0, 0, 0, 0}));
        }
    }
    EXPECT_EQ(DoublesOf(dst.get()), (std::vector<double>{0, 0, 0, 0}));
    ZelArrayCopyN(AsArray(dst.get()), 2, AsArray(src.get()), 1, 10);
    // dst[2] = src[1] = 2 and dst[3] = src[2] = 3.
    EXPECT_EQ(DoublesOf(dst.get()), (std::vector<double>{0, 0, 2, 3}));
    EXPECT_EQ(ZelArrayCopyN(AsArray(dst.get()), 0, AsArray(ints.get()), 0, 1), ZEL_E_NOT_STORED);
    // Overlapping stretches of one object.
    EXPECT_EQ(ZelArrayCopyN(AsArray(src.get()), 1, AsArray(src.get()), 0, 5), 5);
    EXPECT_EQ(DoublesOf(src.get()), (std::vector<double>{1, 1, 2, 3, 4, 5}));
}

TEST(TypedArray, Reductions) {
    VectorPtr d = Doubles({-3, NaNBits(), 2});
    // MaxAbs skips the NaN, while AbsSum carries it into the result.
    EXPECT_EQ(ZelArrayGetMaxAbs(AsArray(d.get())), 3.0);
    EXPECT_TRUE(std::isnan(ZelArrayGetAbsSum(AsArray(d.get()))));
    VectorPtr big = Ints({50000}), most_negative = Ints({INT_MIN});
    // 50000² overflows int32, so the sum is formed in double. |INT_MIN| = 2147483648 likewise only
    // fits as a double.
    EXPECT_EQ(ZelArrayGetSquareSum(AsArray(big.get())), 2.5e9);
    EXPECT_EQ(ZelArrayGetAbsSum(AsArray(most_negative.get())), 2147483648.0);
    VectorPtr c = Complexes({{3, 4}, {1, -1}});
    const ZelComplexResult sum = ZelArraySum(AsArray(c.get()));
    // (3+4i) + (1-i) = 4+3i. AbsSum is |3+4i| + |1-i| = 5 + √2, and the square sum is 25 + 2 = 27.
    EXPECT_EQ(sum.re, 4.0);
    EXPECT_EQ(sum.im, 3.0);
    EXPECT_EQ(sum.status, 0);
    EXPECT_EQ(ZelArrayGetAbsSum(AsArray(c.get())), 5.0 + std::sqrt(2.0));
    EXPECT_EQ(ZelArrayGetSquareSum(AsArray(c.get())), 27.0);
    EXPECT_EQ(ZelArrayGetMaxAbs(AsArray(c.get())), 5.0);

    struct MinMaxCase {
        VectorPtr v;
        uint64_t min, max;
    };
    // Integers come out as doubles. A NaN after a number is skipped, but a leading NaN comes back
    // unchanged as both min and max. Complex vectors and vectors with no stored entries give the
    // marker bits.
    MinMaxCase cases[] = {
        {Doubles({2, NaNBits(), -1}), Bits(-1.0), Bits(2.0)},
        {Doubles({NaNBits(), 1}), Bits(NaNBits()), Bits(NaNBits())},
        {Ints({5, -7, 9}), Bits(-7.0), Bits(9.0)},
        {Complexes({{1, 1}}), kMarkerBits, kMarkerBits},
        {Doubles({0}, ZEL_SPARSE), kMarkerBits, kMarkerBits},  // no stored entries
    };
    for (const MinMaxCase& k : cases) {
        const ZelMinMax r = ZelArrayGetMinMax(AsArray(k.v.get()));
        EXPECT_EQ(Bits(r.min), k.min);
        EXPECT_EQ(Bits(r.max), k.max);
    }
    VectorPtr empty = Doubles({0}, ZEL_SPARSE);
    // MaxAbs over no stored entries gives +0.0, not the marker.
    EXPECT_EQ(Bits(ZelArrayGetMaxAbs(AsArray(empty.get()))), Bits(0.0));

    // A value-initialised header with no element-type bit and a null buffer. Every query refuses
    // it, and squared sum returns the marker.
    ZelArray none{};
    none.type = ZEL_DENSE | ZEL_VECTOR;
    const ZelComplexResult r = ZelArraySum(&none);
    EXPECT_EQ(r.status, ZEL_E_NOT_STORED);
    EXPECT_EQ(Bits(ZelArrayGetSquareSum(&none)), kMarkerBits);
    EXPECT_EQ(ZelArrayType(&none), 0);
    const ZelComplex one{1, 0};
    EXPECT_EQ(ZelArrayFill(&none, &one), ZEL_E_NOT_STORED);
}

TEST(TypedArray, ElementAccessAndHeaderQueries) {
    VectorPtr i = Ints({-7});
    // Integers read back as re with im = +0.0, and status 0.
    ZelComplexResult r = ZelArrayGetElement(AsArray(i.get()), 1);
    EXPECT_EQ(r.re, -7.0);
    EXPECT_EQ(Bits(r.im), Bits(0.0));
    EXPECT_EQ(r.status, 0);
    // Position 0 is outside the 1-based range. Both parts come back as the marker bits with
    // ZEL_E_NOT_STORED.
    r = ZelArrayGetElement(AsArray(i.get()), 0);
    EXPECT_EQ(Bits(r.re), kMarkerBits);
    EXPECT_EQ(Bits(r.im), kMarkerBits);
    EXPECT_EQ(r.status, ZEL_E_NOT_STORED);
    VectorPtr s = Doubles({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, ZEL_SPARSE);
    // A sparse vector of length 25 with one stored entry: count 1, size limit 25, size 3.
    // ZelArrayType gives 2 for double and 1 for integer.
    EXPECT_EQ(ZelArrayCount(AsArray(s.get())), 1);
    EXPECT_EQ(ZelArraySize(AsArray(s.get())), 3);
    EXPECT_EQ(ZelArraySizeLimit(AsArray(s.get())), 25);
    EXPECT_EQ(ZelArrayType(AsArray(s.get())), 2);
    EXPECT_EQ(ZelArrayType(AsArray(i.get())), 1);
}

}  // namespace

namespace {

// Element type goes by the bits double, complex, integer in that order: an
// object whose flags carry both the double and the complex bit holds 8-byte
// doubles, which conjugation must leave alone.
TEST(TypedArray, ConjugateFollowsTheDecidedElementType) {
    VectorPtr v(ZelVectorAlloc(2, ZEL_DENSE | ZEL_VECTOR | ZEL_DOUBLE | ZEL_COMPLEX));
    ASSERT_NE(v, nullptr);
    // Type 2 is the same answer a plain double vector gives.
    ASSERT_EQ(ZelArrayType(AsArray(v.get())), 2);
    static_cast<double*>(v->data)[0] = 1.0;
    static_cast<double*>(v->data)[1] = 2.0;
    EXPECT_EQ(ZelArrayConjugate(AsArray(v.get())), 0);
    EXPECT_EQ(DoublesOf(v.get()), (std::vector<double>{1.0, 2.0}));
}

}  // namespace
