// Copy, transpose, sub-matrix, norms, sums, products and comparison across
// every pair of storage kinds, against a dense model read through the
// getters. Elements are small integers, so the model's sums are exact.
#include <cmath>
#include <limits>

#include "objects/access.hpp"
#include "objects/dense_product.hpp"
#include "ops_support.hpp"

using namespace ops_test;

namespace {

// Order of every square matrix in the kind-pair tests; 4 x 4 gives 16 places, with six above the
// diagonal and six below, so mirrored and general kinds differ in many places.
constexpr int32_t kN = 4;

// Cx value-initialises to 0 + 0i, so every place of the model starts at zero and only places set
// later differ from it.
Dense Zero(int32_t rows, int32_t cols) { return Dense(rows, std::vector<Cx>(cols)); }

// What a destination of kind kd shows after taking `src` element by element
// at the places it stores (upper triangle for mirrored kinds). `given(i, j)`
// says whether the source supplies element (i, j): a symmetric destination,
// or a double one of the Hermitian kind, takes a supplied (j, i) below its
// diagonal on its stored mirror, after (i, j); a complex Hermitian one only
// takes (i, j).
template <class Given>
Dense ExpectedStore(ZelMatrix* d, const Kind& kd, const Dense& src, Given&& given) {
    // Decides whether a supplied element below the diagonal may stand in for its stored mirror;
    // complex Hermitian destinations are left out, so for them only supplied upper-triangle
    // elements are expected.
    const bool lands_on_mirror = kd.mirrored() && !(kd.hermitian() && IsComplex(d));
    Dense e = Zero(d->rows, d->columns);
    for (int32_t i = 1; i <= d->rows; ++i)
        for (int32_t j = 1; j <= d->columns; ++j) {
            // Skips places the destination does not hold: the lower triangle of mirrored kinds,
            // which is filled from the mirror below, and any place whose storage position is below
            // 1, which the test treats as not stored.
            if ((kd.mirrored() && i > j) || zel::ZelMatrixElementPos(d, i, j, false) < 1) continue;
            // Skips places outside the source model when the destination is larger than the
            // source; both callers pass kN x kN models, so this never fires here.
            if (i - 1 >= static_cast<int32_t>(src.size()) || j - 1 >= static_cast<int32_t>(src[0].size())) continue;
            // For i < j a supplied (j, i) wins even when (i, j) is supplied too. Example: the
            // source stores (1,3) = 2 and (3,1) = 7; a symmetric destination then expects 7 at
            // both (1,3) and (3,1).
            const bool below = lands_on_mirror && i < j && given(j, i);
            if (!below && !given(i, j)) continue;
            Cx v = below ? src[j - 1][i - 1] : src[i - 1][j - 1];
            // Hermitian destinations keep only the real part on the diagonal; 2+3i is expected as
            // 2+0i.
            if (kd.hermitian() && i == j) v = {v.real(), 0.0};
            e[i - 1][j - 1] = v;
            // Writes the mirror place the destination doesn't store, conjugated for Hermitian
            // kinds, so the model compares with the full matrix the getters show.
            if (kd.mirrored() && i != j) e[j - 1][i - 1] = kd.hermitian() ? std::conj(v) : v;
        }
    return e;
}

// Model of op(a) b, where op conjugates each element of a when conj is set (no transpose); each
// entry sums over k in increasing order, and with small integer elements every sum is exact.
Dense Product(const Dense& a, const Dense& b, bool conj) {
    Dense c = Zero(a.size(), b[0].size());
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t l = 0; l < b[0].size(); ++l)
            for (std::size_t k = 0; k < b.size(); ++k) c[i][l] += (conj ? std::conj(a[i][k]) : a[i][k]) * b[k][l];
    return c;
}

// Reads array positions 1..size through the generic getter; it is only used on the dense vector y.
std::vector<Cx> Values(ZelVector* v) {
    std::vector<Cx> out;
    for (int32_t i = 1; i <= v->size; ++i) {
        const ZelComplexResult r = ZelArrayGetElement(AsArray(v), i);
        out.emplace_back(r.re, r.im);
    }
    return out;
}

// Trace text naming both kinds and the element type, so a failure shows which pair broke.
std::string Label(const Kind& a, const Kind& b, bool complex) {
    return std::string(a.name) + " / " + b.name + (complex ? " complex" : " double");
}

// Fixture for tests run over every ordered pair of kinds; one generator feeds all random matrices
// of a test, so the matrices depend on the order in which pairs are visited.
class KindPairs : public ::testing::Test {
protected:
    // Fixed seed, so each run builds the same matrices and a failure repeats.
    std::mt19937 rng{20261217};

    template <class F>
    void ForEachPair(F&& f) {
        // Double first, then complex, and for each all ordered pairs including a == b; the scoped
        // trace tags every failure inside f.
        for (bool complex : {false, true})
            for (const Kind& a : AllKinds())
                for (const Kind& b : AllKinds()) {
                    SCOPED_TRACE(Label(a, b, complex));
                    f(a, b, complex);
                }
    }
};

// Copies each source kind into each destination kind; places the source doesn't supply must read
// zero afterwards, so the copy has to clear the destination's random contents there.
TEST_F(KindPairs, CopyCarriesWhatTheDestinationStores) {
    ForEachPair([&](const Kind& ks, const Kind& kd, bool complex) {
        MatrixPtr s = RandomMatrix(ks, complex, kN, kN, rng);
        MatrixPtr d = RandomMatrix(kd, complex, kN, kN, rng);
        // A place counts as supplied only if the source itself stores it, judged by its storage
        // position rather than its full-matrix value.
        const Dense expected = ExpectedStore(d.get(), kd, FullOf(s.get()), [&](int32_t i, int32_t j) {
            return zel::ZelMatrixElementPos(s.get(), i, j, false) >= 1;
        });
        ASSERT_EQ(ZelMatrixCopy(d.get(), s.get()), 0);
        EXPECT_EQ(FullOf(d.get()), expected);
    });
}

// Starting at (2, 3), destination (i, j) takes source (i+1, j+2): destination (1,1) gets source
// (2,3), and the last row and last two columns fall outside the source and must end up zero.
TEST_F(KindPairs, SubMatrixTakesTheShiftedBlock) {
    ForEachPair([&](const Kind& ks, const Kind& kd, bool complex) {
        MatrixPtr s = RandomMatrix(ks, complex, kN, kN, rng);
        MatrixPtr d = RandomMatrix(kd, complex, kN, kN, rng);
        const Dense full = FullOf(s.get());
        Dense shifted = Zero(kN, kN);
        for (int i = 0; i + 1 < kN; ++i)
            for (int j = 0; j + 2 < kN; ++j) shifted[i][j] = full[i + 1][j + 2];
        ASSERT_EQ(ZelMatrixSubMatrix(d.get(), 2, 3, s.get()), 0);
        const auto given = [&](int32_t i, int32_t j) {
            // Same 1-based shift as the model above: destination (i, j) is supplied only when
            // source (i+1, j+2) is inside the source and stored there.
            return i + 1 <= kN && j + 2 <= kN && zel::ZelMatrixElementPos(s.get(), i + 1, j + 2, false) >= 1;
        };
        EXPECT_EQ(FullOf(d.get()), ExpectedStore(d.get(), kd, shifted, given));
    });
}

// Add and multiply take operands of any two kinds into a general result, checked against the
// full-matrix models.
TEST_F(KindPairs, SumsAndProductsOfFullMatrices) {
    ForEachPair([&](const Kind& ka, const Kind& kb, bool complex) {
        MatrixPtr a = RandomMatrix(ka, complex, kN, kN, rng);
        MatrixPtr b = RandomMatrix(kb, complex, kN, kN, rng);
        const Dense fa = FullOf(a.get()), fb = FullOf(b.get());
        // Other tests name AllKinds()[0] the general kind; a general result is compared place by
        // place with the full models.
        MatrixPtr c = NewMatrix(AllKinds()[0], complex, kN, kN);
        ZelMatrixSetDouble(c.get(), 5.0, 1, 1);  // cleared first
        ASSERT_EQ(ZelMatMatAdd(c.get(), a.get(), b.get(), 0.5), 0);
        // Model of a + 0.5 b; halves of integers are exact in binary, so exact equality holds.
        Dense sum = fa;
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j < kN; ++j) sum[i][j] += 0.5 * fb[i][j];
        EXPECT_EQ(FullOf(c.get()), sum);
        // The same c receives both products, so each multiply must overwrite whatever c held
        // before.
        for (int conj : {0, 1}) {
            ASSERT_EQ(ZelMatMatMul(c.get(), a.get(), b.get(), conj), 0);
            EXPECT_EQ(FullOf(c.get()), Product(fa, fb, conj != 0)) << "conjugate " << conj;
        }
    });
}

// After copying a into b, comparison must agree with the full models in both argument orders; the
// copy need not make them equal when b's kind cannot hold all of a.
TEST_F(KindPairs, ComparisonSeesEveryElementOfTheFullMatrices) {
    ForEachPair([&](const Kind& ka, const Kind& kb, bool complex) {
        MatrixPtr a = RandomMatrix(ka, complex, kN, kN, rng);
        MatrixPtr b = RandomMatrix(kb, complex, kN, kN, rng);
        ASSERT_EQ(ZelMatrixCopy(b.get(), a.get()), 0);
        const bool same = FullOf(a.get()) == FullOf(b.get());
        // A tolerance of 1e-10 is far below the integer steps, so any difference the models show
        // must be reported.
        EXPECT_EQ(ZelMatMatEq(a.get(), b.get(), 1e-10), same ? 0 : ZEL_E_DIFFER);
        EXPECT_EQ(ZelMatMatEq(b.get(), a.get(), 1e-10), same ? 0 : ZEL_E_DIFFER);
        // Any element of the full matrix that one side changes is seen.
        MatrixPtr g = NewMatrix(AllKinds()[0], complex, kN, kN);
        // g is general; the check on the next line confirms that after the copy it compares equal
        // to a, so each place can then be changed on its own.
        ASSERT_EQ(ZelMatrixCopy(g.get(), a.get()), 0);
        ASSERT_EQ(ZelMatMatEq(a.get(), g.get(), 1e-10), 0);
        for (int32_t i = 1; i <= kN; ++i)
            for (int32_t j = 1; j <= kN; ++j) {
                const Cx old = FullOf(g.get())[i - 1][j - 1];
                // Adds 1 at a single place and restores it afterwards, so each of the 16 places is
                // tested against an otherwise equal matrix, from both sides.
                Set(g.get(), i, j, old + 1.0);
                EXPECT_EQ(ZelMatMatEq(a.get(), g.get(), 1e-10), ZEL_E_DIFFER) << i << "," << j;
                EXPECT_EQ(ZelMatMatEq(g.get(), a.get(), 1e-10), ZEL_E_DIFFER) << i << "," << j;
                Set(g.get(), i, j, old);
            }
    });
}

// Per kind: transpose and conjugate transpose into a general matrix, the three norms, and
// matrix-vector products with dense and sparse x.
TEST_F(KindPairs, TransposeNormsAndVectorProductsPerKind) {
    for (bool complex : {false, true})
        for (const Kind& k : AllKinds()) {
            SCOPED_TRACE(Label(k, k, complex));
            MatrixPtr a = RandomMatrix(k, complex, kN, kN, rng);
            const Dense fa = FullOf(a.get());
            MatrixPtr t = NewMatrix(AllKinds()[0], complex, kN, kN);
            for (int conj : {0, 1}) {
                ASSERT_EQ(ZelMatrixTranspose(t.get(), a.get(), conj), 0);
                Dense expected = Zero(kN, kN);
                for (int i = 0; i < kN; ++i)
                    for (int j = 0; j < kN; ++j) expected[j][i] = conj ? std::conj(fa[i][j]) : fa[i][j];
                EXPECT_EQ(FullOf(t.get()), expected);
            }
            // one is the largest column sum of magnitudes, inf the largest row sum, fro the sum of
            // squared magnitudes; unstored records whether any place of a is not stored.
            double one = 0, inf = 0, fro = 0;
            bool unstored = false;
            for (int j = 0; j < kN; ++j) {
                double col = 0, row = 0;
                for (int i = 0; i < kN; ++i) {
                    col += std::abs(fa[i][j]);
                    // Swapping the indices lets the column loop over j also walk row j, so both
                    // sums come from one pass over the square matrix.
                    row += std::abs(fa[j][i]);
                    fro += std::norm(fa[i][j]);
                    unstored |= zel::ZelMatrixElementPos(a.get(), i + 1, j + 1, false) < 1;
                }
                one = std::max(one, col);
                inf = std::max(inf, row);
            }
            // A sentinel of 7 shows which norms write last_error.
            a->last_error = 7;
            EXPECT_NEAR(ZelGetENorm(a.get()), std::sqrt(fro), 1e-12);
            EXPECT_EQ(a->last_error, 7);
            EXPECT_NEAR(ZelGet1Norm(a.get()), one, 1e-12);
            // The 1-norm is expected to set ZEL_E_NOT_STORED exactly when some place of a is
            // unstored, and to leave the sentinel otherwise.
            EXPECT_EQ(a->last_error, unstored ? ZEL_E_NOT_STORED : 7);
            EXPECT_NEAR(ZelGetInfNorm(a.get()), inf, 1e-12);

            const uint32_t elem = complex ? ZEL_COMPLEX : ZEL_DOUBLE;
            // y stays dense for every x, so Values can read it by position.
            VectorPtr y(ZelVectorAlloc(kN, ZEL_DENSE | ZEL_VECTOR | elem));
            for (uint32_t storage : {ZEL_DENSE, ZEL_SPARSE}) {
                VectorPtr x(ZelVectorAlloc(kN, storage | ZEL_VECTOR | elem));
                std::vector<Cx> fx(kN);
                // x gets elements only at 1, 3 and 4, with place 2 left unset; complex x is 1-1i,
                // 0, 3-3i, 4-4i.
                for (int32_t i : {1, 3, 4}) {
                    fx[i - 1] = Cx(i, complex ? -i : 0);
                    const ZelComplex z{fx[i - 1].real(), fx[i - 1].imag()};
                    ZelArraySetElement(AsArray(x.get()), zel::ZelVectorElementPos(x.get(), i, true), &z);
                }
                for (int conj : {0, 1}) {
                    std::vector<Cx> ax(kN), xa(kN);
                    for (int i = 0; i < kN; ++i)
                        for (int j = 0; j < kN; ++j) {
                            // ax is op(A) x and xa is op(x) A; in x A the conjugation falls on x,
                            // not on A.
                            ax[i] += (conj ? std::conj(fa[i][j]) : fa[i][j]) * fx[j];
                            xa[j] += (conj ? std::conj(fx[i]) : fx[i]) * fa[i][j];
                        }
                    ASSERT_EQ(ZelMatVecMul(y.get(), a.get(), x.get(), conj), 0);
                    EXPECT_EQ(Values(y.get()), ax) << "A x, storage " << storage << " conjugate " << conj;
                    ASSERT_EQ(ZelVecMatMul(y.get(), x.get(), a.get(), conj), 0);
                    EXPECT_EQ(Values(y.get()), xa) << "x A, storage " << storage << " conjugate " << conj;
                }
            }
        }
}

// A complex Hermitian source into a destination of the same kinds, by copy and by sub-matrix from
// (1,1), must keep the imaginary part of the stored (1,2).
TEST(MatrixOps, HermitianIntoHermitianKeepsTheValues) {
    for (const char* storage : {"dense", "sparse"}) {
        const uint32_t flags = (storage[0] == 'd' ? ZEL_DENSE : ZEL_SPARSE) | ZEL_HERMITIAN | ZEL_COMPLEX;
        MatrixPtr s(ZelMatrixAlloc(3, 3, 0, 0, flags)), d(ZelMatrixAlloc(3, 3, 0, 0, flags));
        const ZelComplex v{1.0, 2.0}, zero{0.0, 0.0};
        ZelMatrixSetComplex(s.get(), &v, 1, 2);
        ZelMatrixSetComplex(d.get(), &zero, 1, 2);  // copies never insert into sparse storage
        ASSERT_EQ(ZelMatrixCopy(d.get(), s.get()), 0);
        const ZelComplex got = ZelMatrixGetComplex(d.get(), 1, 2);
        EXPECT_EQ(got.im, 2.0) << storage;
        ASSERT_EQ(ZelMatrixSubMatrix(d.get(), 1, 1, s.get()), 0);
        EXPECT_EQ(ZelMatrixGetComplex(d.get(), 1, 2).im, 2.0) << storage;
    }
}

// Taking a complex general matrix into Hermitian storage keeps the real
// part of the diagonal only, so that the sums, norms and the kit see the
// matrix the getters show.
TEST(MatrixOps, HermitianDestinationKeepsARealDiagonal) {
    MatrixPtr g(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_COMPLEX));
    Set(g.get(), 1, 1, {1, 5});
    Set(g.get(), 1, 2, {2, 3});
    Set(g.get(), 2, 2, {4, -1});
    // Full Hermitian view: row 1 is 1 and 2+3i, row 2 is 2-3i and 4 once the diagonal's imaginary
    // parts are dropped; row 2 sums to 4 + sqrt(13), larger than row 1's 1 + sqrt(13).
    const double inf = 4.0 + std::sqrt(13.0);
    for (uint32_t storage : {ZEL_DENSE, ZEL_SPARSE}) {
        MatrixPtr h(ZelMatrixAlloc(2, 2, 0, 0, storage | ZEL_HERMITIAN | ZEL_COMPLEX));
        Set(h.get(), 1, 2, 0.0);  // copies never insert into sparse storage
        for (int sub : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "storage " << storage << (sub ? " sub-matrix" : " copy"));
            // Copy and sub-matrix from (1,1) both go through the same checks on the same
            // destination.
            ASSERT_EQ(sub ? ZelMatrixSubMatrix(h.get(), 1, 1, g.get()) : ZelMatrixCopy(h.get(), g.get()), 0);
            for (int32_t i : {1, 2}) {
                const ZelComplexResult d =
                    ZelArrayGetElement(AsArray(h.get()), zel::ZelMatrixElementPos(h.get(), i, i, false));
                EXPECT_EQ(Bits(d.im), Bits(0.0)) << i;
            }
            EXPECT_EQ(ZelGetInfNorm(h.get()), inf);
        }
    }
}

// Each operation with a result that is also an operand must read the operands as they were before
// it writes.
TEST(MatrixOps, ResultThatIsAlsoAnOperand) {
    std::mt19937 rng(7);
    const Kind& general = AllKinds()[0];
    MatrixPtr a = RandomMatrix(general, false, 3, 3, rng), b = RandomMatrix(general, false, 3, 3, rng);
    const Dense fa = FullOf(a.get()), fb = FullOf(b.get());

    ASSERT_EQ(ZelMatrixCopy(a.get(), a.get()), 0);
    EXPECT_EQ(FullOf(a.get()), fa);

    // a + 2a with all three arguments the same object gives 3a.
    ASSERT_EQ(ZelMatMatAdd(a.get(), a.get(), a.get(), 2.0), 0);
    Dense triple = fa;
    for (auto& row : triple)
        for (Cx& v : row) v *= 3.0;
    EXPECT_EQ(FullOf(a.get()), triple);

    MatrixPtr c(ZelMatrixClone(a.get()));
    // c is both the result and the left factor, so its old rows must be read before they are
    // overwritten.
    ASSERT_EQ(ZelMatMatMul(c.get(), c.get(), b.get(), 0), 0);
    EXPECT_EQ(FullOf(c.get()), Product(triple, fb, false));

    MatrixPtr d(ZelMatrixClone(a.get()));
    // Rows 2 and 3 of d move up one row; the new row 3 reads beyond the 3 x 3 source and is zero,
    // so (1,3) takes the old (2,3) and (3,3) becomes 0.
    ASSERT_EQ(ZelMatrixSubMatrix(d.get(), 2, 1, d.get()), 0);
    EXPECT_EQ(FullOf(d.get())[0][2], triple[1][2]);
    EXPECT_EQ(FullOf(d.get())[2][2], 0.0);

    // In-place transpose: each (i, j) must take the old (j, i), not a value already swapped.
    ASSERT_EQ(ZelMatrixTranspose(b.get(), b.get(), 0), 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(FullOf(b.get())[i][j], fb[j][i]);

    VectorPtr x(ZelVectorAlloc(3, ZEL_DENSE | ZEL_VECTOR | ZEL_DOUBLE));
    for (int32_t i = 1; i <= 3; ++i) ZelVectorSetDouble(x.get(), i, i);
    // x is input and output; every row must use the original x = (1, 2, 3).
    ASSERT_EQ(ZelMatVecMul(x.get(), a.get(), x.get(), 0), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ZelVectorGetDouble(x.get(), i + 1), (triple[i][0] + 2.0 * triple[i][1] + 3.0 * triple[i][2]).real());
}

// Copy between general matrices of different sizes takes the overlapping block and clears the
// rest; the refusals cover element types, null, shape and kind.
TEST(MatrixOps, CopyShapesAndRefusals) {
    MatrixPtr small(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
    MatrixPtr big(ZelMatrixAlloc(3, 3, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
    MatrixPtr cx(ZelMatrixAlloc(3, 3, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_COMPLEX));
    for (int32_t i = 1; i <= 3; ++i)
        for (int32_t j = 1; j <= 3; ++j) ZelMatrixSetDouble(big.get(), 10.0 * i + j, i, j);
    // small takes the 2 x 2 top-left block of big, so (2,2) is 22.
    ASSERT_EQ(ZelMatrixCopy(small.get(), big.get()), 0);
    EXPECT_EQ(ZelMatrixGetDouble(small.get(), 2, 2), 22.0);
    // big takes small's 2 x 2 block, and (3,3), outside it, is cleared to 0.
    ASSERT_EQ(ZelMatrixCopy(big.get(), small.get()), 0);
    EXPECT_EQ(ZelMatrixGetDouble(big.get(), 2, 1), 21.0);
    EXPECT_EQ(ZelMatrixGetDouble(big.get(), 3, 3), 0.0);

    // A complex destination from a double source returns ZEL_E_NOT_STORED.
    EXPECT_EQ(ZelMatrixCopy(cx.get(), big.get()), ZEL_E_NOT_STORED);
    EXPECT_EQ(ZelMatrixCopy(nullptr, big.get()), ZEL_E_MISSING);
    // Unlike copy, transpose refuses a destination whose size differs from the source's.
    EXPECT_EQ(ZelMatrixTranspose(small.get(), big.get(), 0), ZEL_E_SIZE);
    MatrixPtr upper(ZelMatrixAlloc(3, 3, 0, 0, ZEL_DENSE | ZEL_UPPER | ZEL_DOUBLE));
    // Right size but an upper-triangular destination: refused with ZEL_E_TYPE.
    EXPECT_EQ(ZelMatrixTranspose(upper.get(), big.get(), 0), ZEL_E_TYPE);
    EXPECT_EQ(ZelMatrixGetDouble(big.get(), 2, 1), 21.0);  // refusals change nothing
}

// A double Hermitian source shows (2,1) equal to the stored (1,2), as a symmetric one would, and
// the copy carries that value into a general destination.
TEST(MatrixOps, DoubleHermitianIsMirroredLikeSymmetric) {
    MatrixPtr h(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_HERMITIAN | ZEL_DOUBLE));
    MatrixPtr g(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
    ZelMatrixSetDouble(h.get(), 4.0, 1, 2);
    ASSERT_EQ(ZelMatrixCopy(g.get(), h.get()), 0);
    EXPECT_EQ(ZelMatrixGetDouble(g.get(), 2, 1), 4.0);
}

// The 1-norm must return the magnitude of a single element at either end of the double range
// exactly, with no overflow or underflow.
TEST(MatrixOps, OneNormOfExtremeRealElements) {
    MatrixPtr m(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
    ZelMatrixSetDouble(m.get(), -1e200, 1, 1);
    EXPECT_EQ(ZelGet1Norm(m.get()), 1e200);
    ZelMatrixSetDouble(m.get(), -1e-200, 1, 1);
    EXPECT_EQ(ZelGet1Norm(m.get()), 1e-200);
    EXPECT_EQ(Bits(ZelGet1Norm(nullptr)), Bits(std::bit_cast<double>(UINT64_C(0x7FF8000000000000))));
}

// Comparison rules on sparse general matrices: tolerance, elements stored on one side only, a
// self-comparison that differs, and shape or type refusals.
TEST(MatrixOps, ComparisonRules) {
    auto sparse = [] { return MatrixPtr(ZelMatrixAlloc(3, 3, 0, 0, ZEL_SPARSE | ZEL_GENERAL | ZEL_DOUBLE)); };
    MatrixPtr a = sparse(), b = sparse();
    EXPECT_EQ(ZelMatMatEq(a.get(), b.get(), 1e-13), 0);  // stored zero diagonals
    ZelMatrixSetDouble(a.get(), 1.0, 2, 2);
    ZelMatrixSetDouble(b.get(), 1.0 + 1e-12, 2, 2);
    // A difference of 1e-12 is within the 1e-10 tolerance.
    EXPECT_EQ(ZelMatMatEq(a.get(), b.get(), 1e-10), 0);
    ZelMatrixSetDouble(a.get(), 1e-12, 1, 2);  // stored on one side only
    // A tiny value stored on one side only is compared against zero on the other and passes.
    EXPECT_EQ(ZelMatMatEq(a.get(), b.get(), 1e-10), 0);
    ZelMatrixSetDouble(a.get(), 1.0, 2, 3);  // last column, one side only
    // 1.0 against an unstored zero exceeds the tolerance, and the failure is also recorded in a's
    // last_error.
    EXPECT_EQ(ZelMatMatEq(a.get(), b.get(), 1e-10), ZEL_E_DIFFER);
    EXPECT_EQ(a->last_error, ZEL_E_DIFFER);
    ZelMatrixSetDouble(b.get(), 1.0, 2, 3);
    ZelMatrixSetDouble(b.get(), 1.1, 2, 2);
    // Once both sides store (2,3), the 0.1 gap at (2,2) is still found.
    EXPECT_EQ(ZelMatMatEq(a.get(), b.get(), 1e-10), ZEL_E_DIFFER);
    ZelMatrixSetDouble(b.get(), NaNBits(), 2, 2);
    // With NaNBits() stored at (2,2), b is reported different even from itself.
    EXPECT_EQ(ZelMatMatEq(b.get(), b.get(), 1e-10), ZEL_E_DIFFER);

    MatrixPtr wide(ZelMatrixAlloc(3, 4, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
    // 3 x 3 against 3 x 4 is a size error, recorded on the first argument.
    EXPECT_EQ(ZelMatMatEq(a.get(), wide.get(), 1e-10), ZEL_E_SIZE);
    EXPECT_EQ(a->last_error, ZEL_E_SIZE);
    VectorPtr v(ZelVectorAlloc(3, ZEL_DENSE | ZEL_VECTOR | ZEL_DOUBLE));
    // A vector record passed as a matrix is refused as invalid.
    EXPECT_EQ(ZelMatMatEq(a.get(), reinterpret_cast<ZelMatrix*>(v.get()), 1e-10), ZEL_E_INVALID);
}

// Table of refused add and multiply calls, each with its expected status and the value the
// result's last_error must hold afterwards.
TEST(MatrixOps, ArithmeticChecksAndTheirLastErrors) {
    const uint32_t general = ZEL_DENSE | ZEL_GENERAL;
    MatrixPtr a23(ZelMatrixAlloc(2, 3, 0, 0, general | ZEL_DOUBLE)),
        b23(ZelMatrixAlloc(2, 3, 0, 0, general | ZEL_DOUBLE));
    MatrixPtr c22(ZelMatrixAlloc(2, 2, 0, 0, general | ZEL_DOUBLE)),
        cx(ZelMatrixAlloc(2, 3, 0, 0, general | ZEL_COMPLEX));
    MatrixPtr sym(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_SYMMETRIC | ZEL_DOUBLE));
    VectorPtr v(ZelVectorAlloc(2, ZEL_DENSE | ZEL_VECTOR | ZEL_DOUBLE));
    auto* vm = reinterpret_cast<ZelMatrix*>(v.get());
    struct Case {
        const char* what;
        int32_t status;
        int32_t last_error;
        int32_t (*run)(ZelMatrix*, ZelMatrix*, ZelMatrix*);
        ZelMatrix *c, *a, *b;
    };
    auto add = [](ZelMatrix* c, ZelMatrix* a, ZelMatrix* b) { return ZelMatMatAdd(c, a, b, 1.0); };
    auto mul = [](ZelMatrix* c, ZelMatrix* a, ZelMatrix* b) { return ZelMatMatMul(c, a, b, 0); };
    const Case cases[] = {
        {"add: sizes", ZEL_E_SIZE, 0, add, c22.get(), a23.get(), b23.get()},
        {"add: symmetric result", ZEL_E_TYPE, ZEL_E_TYPE, add, sym.get(), sym.get(), sym.get()},
        {"add: element types", ZEL_E_TYPE, ZEL_E_TYPE, add, cx.get(), a23.get(), b23.get()},
        {"add: vector operand", ZEL_E_INVALID, ZEL_E_INVALID, add, c22.get(), vm, c22.get()},
        {"mul: sizes", ZEL_E_SIZE, ZEL_E_SIZE, mul, c22.get(), a23.get(), b23.get()},
        {"mul: symmetric result", ZEL_E_TYPE, ZEL_E_TYPE, mul, sym.get(), sym.get(), sym.get()},
    };
    // last_error is preset to 99 so each case shows what the call wrote: the add size case leaves
    // 0, every other case its status.
    for (const Case& k : cases) {
        k.c->last_error = 99;
        EXPECT_EQ(k.run(k.c, k.a, k.b), k.status) << k.what;
        EXPECT_EQ(k.c->last_error, k.last_error) << k.what;
    }
    EXPECT_EQ(ZelMatMatAdd(vm, c22.get(), c22.get(), 1.0), ZEL_E_INVALID);
    // A 2 x 3 matrix needs x of length 3: v, of length 2, is a size error and v3 succeeds.
    EXPECT_EQ(ZelMatVecMul(v.get(), a23.get(), v.get(), 0), ZEL_E_SIZE);
    VectorPtr v3(ZelVectorAlloc(3, ZEL_DENSE | ZEL_VECTOR | ZEL_DOUBLE));
    EXPECT_EQ(ZelMatVecMul(v.get(), a23.get(), v3.get(), 0), 0);
    // For x A, x needs as many elements as A has rows, 2, so v3 is refused.
    EXPECT_EQ(ZelVecMatMul(v.get(), v3.get(), a23.get(), 0), ZEL_E_SIZE);
    // A complex matrix with double vectors is a type error.
    EXPECT_EQ(ZelMatVecMul(v.get(), cx.get(), v3.get(), 0), ZEL_E_TYPE);
    EXPECT_EQ(ZelMatVecMul(nullptr, a23.get(), v3.get(), 0), ZEL_E_MISSING);
}

// The blocked product against the plain triple loop, bit for bit, on sizes
// that leave partial tiles and cross the block edges.
TEST(MatrixOps, BlockedDenseProductKeepsTheSummationOrder) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    // One element, odd sizes, a long inner dimension and a wide result, so partial tiles occur in
    // each direction.
    for (auto [m, n, k] : {std::tuple<int, int, int>{1, 1, 1}, {37, 53, 29}, {131, 19, 300}, {25, 530, 7}}) {
        // Column-major storage: a is m x k with (i, p) at i + p m, b is k x n with (p, l) at p + l
        // k, c is m x n.
        std::vector<double> a(m * k), b(k * n), c(m * n, 0.0), ref(m * n, 0.0);
        for (double& x : a) x = value(rng);
        for (double& x : b) x = value(rng);
        ASSERT_TRUE(zel::DenseProduct(m, n, k, a.data(), b.data(), c.data()));
        for (int i = 0; i < m; ++i)
            for (int l = 0; l < n; ++l) {
                double s = 0.0;
                for (int p = 0; p < k; ++p) {
                    // Storing through volatile rounds each product to double before it is added.
                    const volatile double t = a[i + p * m] * b[p + l * k];  // no fused multiply-add
                    s += t;
                }
                ref[i + l * m] = s;
            }
        // Bit equality holds only if DenseProduct adds each entry's k terms in increasing p order
        // with one rounding per step, as the reference does.
        for (int e = 0; e < m * n; ++e) ASSERT_EQ(Bits(c[e]), Bits(ref[e])) << m << "x" << n << "x" << k << " @" << e;
    }
}

}  // namespace

namespace {

// A sparse matrix costs memory by its stored elements, so a row of 2^31 - 1
// columns is cheap to make and fill within its first capacity; its norms
// must not cost memory by the columns either.
TEST(MatrixOps, NormsOfAWideSparseMatrix) {
    // Columns at the top of int32_t; a per-column array of doubles would need about 16 GiB.
    const int32_t wide = std::numeric_limits<int32_t>::max();
    MatrixPtr m(ZelMatrixAlloc(1, wide, 0, 0, ZEL_SPARSE | ZEL_GENERAL | ZEL_DOUBLE));
    ASSERT_NE(m, nullptr);
    ZelMatrixSetDouble(m.get(), 2.0, 1, 1);      // the stored diagonal
    ZelMatrixSetDouble(m.get(), -5.0, 1, wide);  // fits the first capacity
    // Only the two set elements are stored.
    ASSERT_EQ(m->count, 2);
    m->last_error = 0;
    // Column sums are 2 and 5, so the 1-norm is 5; it also reports unstored places through
    // ZEL_E_NOT_STORED.
    EXPECT_EQ(ZelGet1Norm(m.get()), 5.0);
    EXPECT_EQ(m->last_error, ZEL_E_NOT_STORED);
    // The single row sums to 2 + 5 = 7; the Frobenius norm is sqrt(4 + 25).
    EXPECT_EQ(ZelGetInfNorm(m.get()), 7.0);
    EXPECT_EQ(ZelGetENorm(m.get()), std::sqrt(29.0));
}

}  // namespace

namespace {

// A band matrix of 2^31 - 1 rows and six columns holds 54 elements: its
// norms, comparison, copy and sub-matrix cost what it stores (a walk over
// its rows or places would take minutes) and equal those of the same band
// cut to the rows that hold anything.
TEST(MatrixOps, TallBandCostsWhatItStores) {
    const uint32_t flags = ZEL_DENSE | ZEL_BAND | ZEL_DOUBLE;
    // Bandwidths 4 and 4: column j holds rows j-4..j+4, so 54 = 6 columns x 9 band places.
    MatrixPtr tall(ZelMatrixAlloc(std::numeric_limits<int32_t>::max(), 6, 4, 4, flags));
    MatrixPtr twin(ZelMatrixAlloc(std::numeric_limits<int32_t>::max(), 6, 4, 4, flags));
    // Same band on 10 rows, the lowest row any column reaches (6 + 4).
    MatrixPtr cut(ZelMatrixAlloc(10, 6, 4, 4, flags));
    ASSERT_TRUE(tall && twin && cut);
    ASSERT_EQ(tall->count, 54);
    for (int32_t j = 1; j <= 6; ++j)
        for (int32_t i = std::max(1, j - 4); i <= j + 4; ++i) {
            // Values depend on both indices, so a place read from the wrong row or column would
            // change the norms; a positive return counts as success.
            ASSERT_GT(ZelMatrixSetDouble(tall.get(), 0.25 * i - 1.5 * j + 0.1, i, j), 0);
            ASSERT_GT(ZelMatrixSetDouble(cut.get(), 0.25 * i - 1.5 * j + 0.1, i, j), 0);
        }
    for (double (*norm)(ZelMatrix*) : {ZelGet1Norm, ZelGetInfNorm, ZelGetENorm}) {
        tall->last_error = cut->last_error = 0;
        // Bit equality: tall's norms must use the same terms in the same order as cut's.
        EXPECT_EQ(Bits(norm(tall.get())), Bits(norm(cut.get())));
        EXPECT_EQ(tall->last_error, cut->last_error);
    }
    EXPECT_EQ(tall->last_error, 0);
    // The loop's last norm left last_error at 0; calling the 1-norm again shows that it is the one
    // that sets ZEL_E_NOT_STORED.
    ZelGet1Norm(tall.get());
    EXPECT_EQ(tall->last_error, ZEL_E_NOT_STORED);

    EXPECT_EQ(ZelMatrixCopy(twin.get(), tall.get()), 0);
    EXPECT_EQ(ZelMatMatEq(twin.get(), tall.get(), 0.0), 0);
    // (10, 6) is the lowest band place of the last column, so the change must be found at the
    // band's far end with zero tolerance.
    ZelMatrixSetDouble(twin.get(), 7.0, 10, 6);
    EXPECT_EQ(ZelMatMatEq(twin.get(), tall.get(), 0.0), ZEL_E_DIFFER);

    MatrixPtr from_tall(ZelMatrixAlloc(5, 5, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
    MatrixPtr from_cut(ZelMatrixAlloc(5, 5, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
    // Window from row 4, column 2: both bands must give the same 5 x 5 block.
    EXPECT_EQ(ZelMatrixSubMatrix(from_tall.get(), 4, 2, tall.get()), 0);
    EXPECT_EQ(ZelMatrixSubMatrix(from_cut.get(), 4, 2, cut.get()), 0);
    EXPECT_EQ(FullOf(from_tall.get()), FullOf(from_cut.get()));
    // A window far below the band holds nothing.
    EXPECT_EQ(ZelMatrixSubMatrix(from_tall.get(), 1 << 30, 1, tall.get()), 0);
    EXPECT_EQ(FullOf(from_tall.get()), Zero(5, 5));
}

// A sparse symmetric matrix of order 2^17 with a handful of elements off its
// diagonal, against a dense operand of one or two rows or columns: the
// products cost the terms they add, not order x order lookups (which would
// take minutes), and give B's column sums and the weighted sums exactly.
TEST(MatrixOps, SparseMirroredProductsCostTheirTerms) {
    const int32_t n = 1 << 17;
    MatrixPtr b(ZelMatrixAlloc(n, n, 0, 0, ZEL_SPARSE | ZEL_SYMMETRIC | ZEL_DOUBLE));
    ASSERT_NE(b, nullptr);
    // Every diagonal is set, so each column of B holds at least its 2.
    for (int32_t i = 1; i <= n; ++i) ZelMatrixSetDouble(b.get(), 2.0, i, i);
    ZelMatrixSetDouble(b.get(), 3.0, 1, n);
    ZelMatrixSetDouble(b.get(), -1.0, 7, 5);  // stored as (5, 7)
    // Sum over j of w(j) B(j, l) for the full B.
    auto weighted = [&](int32_t l, double (*w)(int32_t)) {
        // Column l of the full B: 2 on the diagonal, 3 at (1, n) and (n, 1), -1 at (5, 7) and (7,
        // 5). With index weights, l = 5 gives 2*5 - 7 = 3.
        double s = 2.0 * w(l);
        if (l == 1) s += 3.0 * w(n);
        if (l == n) s += 3.0 * w(1);
        if (l == 5) s += -1.0 * w(7);
        if (l == 7) s += -1.0 * w(5);
        return s;
    };
    // Captureless lambdas convert to function pointers, so weighted takes either weight.
    double (*one)(int32_t) = [](int32_t) { return 1.0; };
    double (*index)(int32_t) = [](int32_t j) { return static_cast<double>(j); };

    MatrixPtr a(ZelMatrixAlloc(2, n, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
    MatrixPtr x(ZelMatrixAlloc(n, 1, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
    MatrixPtr ab(ZelMatrixAlloc(2, n, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
    MatrixPtr bx(ZelMatrixAlloc(n, 1, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
    // Row 1 of a is all ones and row 2 holds j, so row 1 of a B gives B's column sums and row 2
    // the index-weighted sums; x holds j in row j.
    for (int32_t j = 1; j <= n; ++j) {
        ZelMatrixSetDouble(a.get(), 1.0, 1, j);
        ZelMatrixSetDouble(a.get(), j, 2, j);
        ZelMatrixSetDouble(x.get(), j, j, 1);
    }
    ASSERT_EQ(ZelMatMatMul(ab.get(), a.get(), b.get(), 0), 0);
    ASSERT_EQ(ZelMatMatMul(bx.get(), b.get(), x.get(), 0), 0);
    // Columns 1, 5, 7 and n meet the off-diagonal elements; 2, 6 and n-1 hold only the diagonal.
    // By symmetry (B x)(l) equals the index-weighted sum of column l.
    for (int32_t l : {1, 2, 5, 6, 7, n - 1, n}) {
        SCOPED_TRACE(l);
        EXPECT_EQ(ZelMatrixGetDouble(ab.get(), 1, l), weighted(l, one));
        EXPECT_EQ(ZelMatrixGetDouble(ab.get(), 2, l), weighted(l, index));
        EXPECT_EQ(ZelMatrixGetDouble(bx.get(), l, 1), weighted(l, index));
    }
}

// Hosts read and may write the record fields and arrays directly. A record
// whose row starts or column indices leave the matrix, or whose dense count
// is short of its kind, is refused by every generic operation instead of
// read or written past its arrays; the caller's objects stay as they were.
TEST(MatrixOps, DamagedRecordsAreRefused) {
    struct Damage {
        const char* what;
        uint32_t storage;
        void (*apply)(ZelMatrix*, bool undo);
    };
    // The undo values match a sparse 3 x 3 with one element per row, the first in column 1, and
    // row starts 1, 2, 3, 4.
    const Damage damages[] = {
        {"column beyond the matrix", ZEL_SPARSE, [](ZelMatrix* m, bool undo) { m->u.csr.col_index[0] = undo ? 1 : 7; }},
        {"column zero", ZEL_SPARSE, [](ZelMatrix* m, bool undo) { m->u.csr.col_index[0] = undo ? 1 : 0; }},
        {"row starts going back", ZEL_SPARSE, [](ZelMatrix* m, bool undo) { m->u.csr.row_start[1] = undo ? 2 : 4; }},
        {"row starts past the count", ZEL_SPARSE,
         [](ZelMatrix* m, bool undo) { m->u.csr.row_start[3] = undo ? 4 : 9; }},
        {"dense rows grown", ZEL_DENSE, [](ZelMatrix* m, bool undo) { m->rows = undo ? 3 : 5; }},
    };
    const ZelComplex one{1.0, 0.0};
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        MatrixPtr bad(ZelMatrixAlloc(3, 3, 0, 0, d.storage | ZEL_GENERAL | ZEL_DOUBLE));
        MatrixPtr good(ZelMatrixAlloc(3, 3, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
        MatrixPtr c(ZelMatrixAlloc(3, 3, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE));
        VectorPtr x(ZelVectorAlloc(3, ZEL_DENSE | ZEL_VECTOR | ZEL_DOUBLE));
        VectorPtr y(ZelVectorAlloc(3, ZEL_DENSE | ZEL_VECTOR | ZEL_DOUBLE));
        // Every array is filled with ones, so c and y can be checked unchanged after the refusals.
        for (ZelMatrix* m : {bad.get(), good.get(), c.get()}) ZelArrayFill(AsArray(m), &one);
        ZelArrayFill(AsArray(x.get()), &one);
        ZelArrayFill(AsArray(y.get()), &one);
        d.apply(bad.get(), false);

        for (double (*norm)(ZelMatrix*) : {ZelGet1Norm, ZelGetInfNorm, ZelGetENorm}) {
            bad->last_error = 0;
            EXPECT_TRUE(std::isnan(norm(bad.get())));
            EXPECT_EQ(bad->last_error, ZEL_E_INVALID);
        }
        EXPECT_EQ(ZelMatrixCopy(c.get(), bad.get()), ZEL_E_INVALID);
        // The damage is refused when the record is the destination too, not only the source.
        EXPECT_EQ(ZelMatrixCopy(bad.get(), good.get()), ZEL_E_INVALID);
        EXPECT_EQ(ZelMatrixTranspose(c.get(), bad.get(), 0), ZEL_E_INVALID);
        EXPECT_EQ(ZelMatrixSubMatrix(c.get(), 1, 1, bad.get()), ZEL_E_INVALID);
        EXPECT_EQ(ZelMatMatAdd(c.get(), bad.get(), good.get(), 1.0), ZEL_E_INVALID);
        EXPECT_EQ(ZelMatMatMul(c.get(), good.get(), bad.get(), 0), ZEL_E_INVALID);
        EXPECT_EQ(ZelMatMatEq(good.get(), bad.get(), 0.0), ZEL_E_INVALID);
        // Matrix-vector products report ZEL_E_TYPE rather than ZEL_E_INVALID for the same damage.
        EXPECT_EQ(ZelMatVecMul(y.get(), bad.get(), x.get(), 0), ZEL_E_TYPE);
        EXPECT_EQ(ZelVecMatMul(y.get(), x.get(), bad.get(), 0), ZEL_E_TYPE);
        // c and y must still be all ones (y's square sum 3): a refused call writes nothing, not
        // even partly.
        EXPECT_EQ(FullOf(c.get()), Dense(3, std::vector<Cx>(3, 1.0)));
        EXPECT_EQ(ZelArrayGetSquareSum(AsArray(y.get())), 3.0);
        // Restoring the field must let the product succeed, so the refusals above come from the
        // damage and not from the setup.
        d.apply(bad.get(), true);
        EXPECT_EQ(ZelMatVecMul(y.get(), bad.get(), x.get(), 0), 0);  // sound again
    }
}

}  // namespace
