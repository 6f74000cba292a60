// Vector-vector operations over every pair of storages against a dense
// model, the comparison rules, the inner product, storage conversion and
// the kit's element-wise formulas.
#include <cmath>
#include <limits>

#include "kit/vector_math/vector_math.hpp"
#include "ops_support.hpp"

using namespace ops_test;

namespace {

// The two storages that every pairwise test loops over.
constexpr uint32_t kStorages[] = {ZEL_DENSE, ZEL_SPARSE};

// A vector of length n holding `values` (index -> value); sparse storage
// keeps only those indices.
VectorPtr Make(uint32_t storage, bool complex, int32_t n, const std::vector<std::pair<int32_t, Cx>>& values) {
    // Values are set at 1-based indexes. Sparse storage holds only the listed indexes, and double
    // vectors drop the imaginary parts.
    VectorPtr v(ZelVectorAlloc(n, storage | ZEL_VECTOR | (complex ? ZEL_COMPLEX : ZEL_DOUBLE)));
    for (const auto& [i, x] : values) {
        if (complex) {
            const ZelComplex z{x.real(), x.imag()};
            ZelVectorSetComplex(v.get(), &z, i);
        } else {
            ZelVectorSetDouble(v.get(), x.real(), i);
        }
    }
    return v;
}

// Rebuilds the full vector from the registered entries. Entry k maps an element index (1-based) to
// a position readable by ZelArrayGetElement, and places with no entry stay zero. This works alike
// for dense and sparse storage.
std::vector<Cx> Dense(ZelVector* v) {
    std::vector<Cx> out(v->size);
    for (int32_t k = 1; k <= v->count; ++k) {
        const ZelRegisteredEntry e = ZelVectorRegisteredIndex(v, k);
        const ZelComplexResult r = ZelArrayGetElement(AsArray(v), e.position);
        out[e.index - 1] = {r.re, r.im};
    }
    return out;
}

TEST(VectorOps, ElementwiseOverEveryStoragePair) {
    // Index 3 and 5 are set in both vectors, 1 only in x, 4 only in y, and 2 in neither, so every
    // merge case of two sparse operands occurs.
    const std::vector<std::pair<int32_t, Cx>> xs = {{1, {1, 2}}, {3, {3, -1}}, {5, {-2, 4}}};
    const std::vector<std::pair<int32_t, Cx>> ys = {{3, {2, 5}}, {4, {7, 1}}, {5, {1, -3}}};
    for (bool complex : {false, true})
        for (uint32_t sx : kStorages)
            for (uint32_t sy : kStorages) {
                VectorPtr x = Make(sx, complex, 5, xs), y = Make(sy, complex, 5, ys);
                const std::vector<Cx> fx = Dense(x.get()), fy = Dense(y.get());
                // z is one element longer and holds 9+9i at index 6, to show the operations write
                // only the operands' five elements.
                VectorPtr z = Make(ZEL_DENSE, complex, 6, {{6, {9, 9}}});
                for (int op = 0; op < 4; ++op) {
                    SCOPED_TRACE(testing::Message()
                                 << "storages " << sx << "," << sy << " complex " << complex << " op " << op);
                    int32_t status;
                    if (op == 0) status = ZelVecVecAdd(z.get(), x.get(), y.get());
                    else if (op == 1) status = ZelVecVecSub(z.get(), x.get(), y.get());
                    else status = ZelVecVecElementwiseMul(z.get(), x.get(), y.get(), op == 3);
                    ASSERT_EQ(status, 0);
                    std::vector<Cx> expected(6);
                    for (int i = 0; i < 5; ++i) {
                        const Cx a = op == 3 ? std::conj(fx[i]) : fx[i];
                        // The small integers make every sum and product exact, so the results are
                        // compared with plain equality.
                        expected[i] = op == 0 ? fx[i] + fy[i] : op == 1 ? fx[i] - fy[i] : a * fy[i];
                    }
                    // A double z keeps only the real part of the preset 9+9i.
                    expected[5] = complex ? Cx(9, 9) : Cx(9, 0);  // beyond the length: untouched
                    EXPECT_EQ(Dense(z.get()), expected);
                }
                for (int conj : {0, 1}) {
                    Cx dot;
                    // The conj flag conjugates x, as in the element-wise product.
                    for (int i = 0; i < 5; ++i) dot += (conj ? std::conj(fx[i]) : fx[i]) * fy[i];
                    const ZelComplexResult r = ZelVecVecInnerMul(x.get(), y.get(), conj);
                    EXPECT_EQ(r.status, 0);
                    EXPECT_EQ(Cx(r.re, r.im), dot) << sx << "," << sy << " conjugate " << conj;
                }
            }
}

TEST(VectorOps, ResultThatIsTheDenseOperand) {
    for (int op = 0; op < 3; ++op) {
        VectorPtr x = Make(ZEL_DENSE, false, 3, {{1, 2}, {2, 3}, {3, 4}});
        VectorPtr y = Make(ZEL_SPARSE, false, 3, {{2, 10}});
        const int32_t status = op == 0   ? ZelVecVecAdd(x.get(), x.get(), y.get())
                               : op == 1 ? ZelVecVecSub(x.get(), x.get(), y.get())
                                         : ZelVecVecElementwiseMul(x.get(), x.get(), y.get(), 0);
        ASSERT_EQ(status, 0);
        // The result aliases dense x while y is sparse. Add gives 3+10 = 13 at index 2, and the
        // product zeroes indexes 1 and 3, where y stores nothing.
        const std::vector<Cx> expected[] = {{2, 13, 4}, {2, -7, 4}, {0, 30, 0}};
        EXPECT_EQ(Dense(x.get()), expected[op]) << op;
    }
    VectorPtr x = Make(ZEL_SPARSE, false, 3, {{1, 5}});
    VectorPtr y = Make(ZEL_DENSE, false, 3, {{1, 1}, {2, 2}, {3, 3}});
    // The result aliases the dense y. The sparse x holds only index 1, so y becomes {5·1, 0, 0}.
    ASSERT_EQ(ZelVecVecElementwiseMul(y.get(), x.get(), y.get(), 0), 0);
    EXPECT_EQ(Dense(y.get()), (std::vector<Cx>{5, 0, 0}));
}

TEST(VectorOps, RefusalsChangeNothing) {
    VectorPtr x = Make(ZEL_DENSE, false, 3, {{1, 1}}), y = Make(ZEL_DENSE, false, 3, {{2, 1}});
    VectorPtr shorter = Make(ZEL_DENSE, false, 2, {{1, 7}}), four = Make(ZEL_DENSE, false, 4, {});
    VectorPtr cx = Make(ZEL_DENSE, true, 3, {}), ints(ZelVectorAlloc(3, ZEL_DENSE | ZEL_VECTOR | ZEL_INT));
    VectorPtr sparse_z = Make(ZEL_SPARSE, false, 3, {});
    // z must be at least as long as the operands, the operands must match each other, and z must
    // be a dense vector of the operands' element type. Integer vectors are refused.
    EXPECT_EQ(ZelVecVecAdd(shorter.get(), x.get(), y.get()), ZEL_E_SIZE);
    EXPECT_EQ(ZelVecVecAdd(x.get(), four.get(), y.get()), ZEL_E_SIZE);
    EXPECT_EQ(ZelVecVecAdd(cx.get(), x.get(), y.get()), ZEL_E_TYPE);
    EXPECT_EQ(ZelVecVecAdd(ints.get(), ints.get(), ints.get()), ZEL_E_TYPE);
    EXPECT_EQ(ZelVecVecAdd(sparse_z.get(), x.get(), y.get()), ZEL_E_TYPE);
    EXPECT_EQ(ZelVecVecAdd(nullptr, x.get(), y.get()), ZEL_E_MISSING);
    // The refused calls left z and the sparse result as they were.
    EXPECT_EQ(Dense(shorter.get()), (std::vector<Cx>{7, 0}));
    EXPECT_EQ(sparse_z->count, 0);

    auto status_of = [](ZelComplexResult r) { return r.status; };
    // The inner product reports integer operands, a length mismatch and mixed element types all as
    // ZEL_E_SIZE.
    EXPECT_EQ(status_of(ZelVecVecInnerMul(ints.get(), ints.get(), 0)), ZEL_E_SIZE);
    EXPECT_EQ(status_of(ZelVecVecInnerMul(x.get(), four.get(), 0)), ZEL_E_SIZE);
    EXPECT_EQ(status_of(ZelVecVecInnerMul(x.get(), cx.get(), 0)), ZEL_E_SIZE);
}

TEST(VectorOps, ConjugateFlagConjugatesX) {
    for (uint32_t sx : kStorages)
        for (uint32_t sy : kStorages) {
            // x = i and y = 1, so conj(x)·y = -i while x·y = +i.
            VectorPtr x = Make(sx, true, 1, {{1, {0, 1}}}), y = Make(sy, true, 1, {{1, {1, 0}}});
            VectorPtr z = Make(ZEL_DENSE, true, 1, {});
            ASSERT_EQ(ZelVecVecElementwiseMul(z.get(), x.get(), y.get(), 1), 0);
            EXPECT_EQ(Dense(z.get())[0], Cx(0, -1));
            EXPECT_EQ(ZelVecVecInnerMul(x.get(), y.get(), 1).im, -1.0);
            EXPECT_EQ(ZelVecVecInnerMul(x.get(), y.get(), 0).im, 1.0);
        }
}

TEST(VectorOps, Comparison) {
    struct Case {
        const char* what;
        uint32_t sx, sy;
        int32_t n;
        std::vector<std::pair<int32_t, Cx>> x, y;
        double tolerance;
        int32_t status;
    };
    // "both tiny" passes with a difference of 1e-14 against zero at tolerance 1e-13. "dense tail"
    // fails even at tolerance 2, because 100 stands against an unstored zero. NaN never equals
    // NaN, and two empty vectors are equal.
    const Case cases[] = {
        {"relative", ZEL_DENSE, ZEL_DENSE, 2, {{1, 1.0}}, {{1, 1.0 + 1e-14}}, 1e-13, 0},
        {"both tiny", ZEL_DENSE, ZEL_DENSE, 1, {}, {{1, 1e-14}}, 1e-13, 0},
        {"one side each", ZEL_SPARSE, ZEL_SPARSE, 3, {{1, 100}}, {{2, 5}}, 1e-13, ZEL_E_DIFFER},
        {"zeros around", ZEL_SPARSE, ZEL_SPARSE, 3, {{1, 0}, {3, 0}}, {{2, 100}}, 1e-13, ZEL_E_DIFFER},
        {"NaN", ZEL_DENSE, ZEL_DENSE, 1, {{1, NaNBits()}}, {{1, NaNBits()}}, 1e-13, ZEL_E_DIFFER},
        {"dense tail", ZEL_DENSE, ZEL_SPARSE, 2, {{1, 1}, {2, 100}}, {{1, 1}}, 2, ZEL_E_DIFFER},
        {"empty", ZEL_SPARSE, ZEL_SPARSE, 4, {}, {}, 1e-13, 0},
        {"imaginary parts", ZEL_DENSE, ZEL_SPARSE, 2, {{2, {1, 1}}}, {{2, {1, -1}}}, 1e-13, ZEL_E_DIFFER},
    };
    for (const Case& c : cases) {
        // Only the imaginary-parts case needs complex vectors, since its real parts agree.
        const bool complex = std::string(c.what) == "imaginary parts";
        VectorPtr x = Make(c.sx, complex, c.n, c.x), y = Make(c.sy, complex, c.n, c.y);
        // The preset 5 shows that the comparison overwrites x's last_error with its status,
        // including 0.
        x->last_error = 5;
        EXPECT_EQ(ZelVecVecEq(x.get(), y.get(), c.tolerance), c.status) << c.what;
        EXPECT_EQ(x->last_error, c.status) << c.what;
    }
    VectorPtr a = Make(ZEL_DENSE, false, 2, {}), b = Make(ZEL_DENSE, false, 3, {});
    EXPECT_EQ(ZelVecVecEq(a.get(), b.get(), 0.1), ZEL_E_SIZE);
    EXPECT_EQ(a->last_error, ZEL_E_SIZE);
    VectorPtr i1(ZelVectorAlloc(2, ZEL_DENSE | ZEL_VECTOR | ZEL_INT)),
        i2(ZelVectorAlloc(2, ZEL_DENSE | ZEL_VECTOR | ZEL_INT));
    ZelVectorSetInt(i1.get(), 3, 2);
    // Integer vectors compare too: 3 against an unset element differs, then matches once set.
    EXPECT_EQ(ZelVecVecEq(i1.get(), i2.get(), 0.1), ZEL_E_DIFFER);
    ZelVectorSetInt(i2.get(), 3, 2);
    EXPECT_EQ(ZelVecVecEq(i1.get(), i2.get(), 0.1), 0);
}

TEST(VectorOps, Conversion) {
    VectorPtr d = Make(ZEL_DENSE, false, 4, {{2, -3}, {3, 0.5}});
    // d is {0, -3, 0.5, 0}. Threshold 1.0 keeps only -3, so the sparse result has size 4 and count
    // 1.
    VectorPtr s(ZelVecConvert(d.get(), 1.0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, static_cast<uint32_t>(ZEL_SPARSE | ZEL_VECTOR | ZEL_DOUBLE));
    EXPECT_EQ(s->size, 4);
    EXPECT_EQ(s->count, 1);
    EXPECT_EQ(Dense(s.get()), (std::vector<Cx>{0, -3, 0, 0}));
    // A negative threshold keeps both non-zero entries, but the zeros still stay out (count 2, not
    // 4).
    s.reset(ZelVecConvert(d.get(), -5.0));
    EXPECT_EQ(s->count, 2);

    VectorPtr c = Make(ZEL_SPARSE, true, 5, {{3, {0.1, 2}}, {4, {0.5, 0.5}}});
    // The threshold applies in this direction too: {0.5, 0.5}, with modulus about 0.71, is
    // dropped, while {0.1, 2} is kept.
    VectorPtr back(ZelVecConvert(c.get(), 1.0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, static_cast<uint32_t>(ZEL_DENSE | ZEL_VECTOR | ZEL_COMPLEX));
    EXPECT_EQ(Dense(back.get()), (std::vector<Cx>{0, 0, {0.1, 2}, 0, 0}));

    VectorPtr nan = Make(ZEL_DENSE, false, 2, {{1, NaNBits()}});
    s.reset(ZelVecConvert(nan.get(), 1.0));
    // The NaN entry is kept.
    EXPECT_EQ(s->count, 1);
    VectorPtr ints(ZelVectorAlloc(3, ZEL_DENSE | ZEL_VECTOR | ZEL_INT));
    // Integer vectors and null give no result.
    EXPECT_EQ(ZelVecConvert(ints.get(), 0.0), nullptr);
    EXPECT_EQ(ZelVecConvert(nullptr, 0.0), nullptr);
}

// The written-out complex formulas: infinities and NaNs come out of the
// plain products and sums.
TEST(VectorOps, KitComplexFormulas) {
    const double inf = std::numeric_limits<double>::infinity();
    const ZelComplex a[] = {{inf, 0.0}, {1.0, 2.0}}, b[] = {{0.0, 1.0}, {3.0, -4.0}};
    ZelComplex r[2];
    kit::VzMul(2, a, b, r);
    EXPECT_TRUE(std::isnan(r[0].re));  // inf*0 - 0*1
    EXPECT_EQ(r[0].im, inf);           // inf*1 + 0*0
    EXPECT_EQ(r[1].re, 11.0);
    EXPECT_EQ(r[1].im, 2.0);
    // The second operand is conjugated: (1+2i)·conj(3-4i).
    kit::VzMulByConj(2, a, b, r);
    EXPECT_EQ(r[1].re, -5.0);  // (1 + 2i)(3 + 4i)
    EXPECT_EQ(r[1].im, 10.0);
}

}  // namespace
