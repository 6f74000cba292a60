// The product wrappers through their exports, for double and complex
// elements: every kind and transpose code against products computed on a
// logical dense copy, then size checks, refusals and argument errors.
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <functional>
#include <random>
#include <type_traits>
#include <vector>

#include "kit/sparse/sparse_blas.hpp"
#include "objects/access.hpp"
#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using cd = std::complex<double>;

using Mat = zel::MatrixOwner;
using Vec = zel::VectorOwner;

// A logical dense matrix, 0-based.
struct Logical {
    // Sizes and the column-major store of the reference matrix; the store holds complex values
    // even when the matrix under test is real, so one reference serves both element types.
    int r = 0, c = 0;
    std::vector<cd> v;
    Logical(int r_, int c_) : r(r_), c(c_), v(static_cast<size_t>(r_) * c_) {}
    // Column-major and 0-based with no bounds check: in a 5 x 4 matrix, (2, 1) is at 1 * 5 + 2 =
    // 7.
    cd& at(int i, int j) { return v[static_cast<size_t>(j) * r + i]; }
    cd at(int i, int j) const { return v[static_cast<size_t>(j) * r + i]; }
};

// Computes op(M) x on the reference, with op 'N', 'T' or 'C'. For 'N', y[i] sums M(i, j) x[j] and
// has m.r entries. Otherwise y[j] sums M(i, j) x[i], conjugated for 'C', and has m.c entries. x
// must have m.c entries for 'N' and m.r otherwise.
std::vector<cd> MatVec(const Logical& m, char op, const std::vector<cd>& x) {
    const int out = op == 'N' ? m.r : m.c;
    std::vector<cd> y(out);
    for (int i = 0; i < m.r; ++i)
        for (int j = 0; j < m.c; ++j) {
            if (op == 'N') y[i] += m.at(i, j) * x[j];
            else y[j] += (op == 'C' ? std::conj(m.at(i, j)) : m.at(i, j)) * x[i];
        }
    return y;
}

// Maps a transpose code by its absolute value: 2 gives 'T', 3 gives 'C', and any other value gives
// 'N'. So 0, 1, 4 and 5 all mean no transpose, and -3 reads as 'C'. The sign is handled separately
// where a test gives it a meaning.
char Letter(int32_t t) {
    const int a = t < 0 ? -t : t;
    return a == 2 ? 'T' : a == 3 ? 'C' : 'N';
}

// Typed fixture that runs each test for double and for complex elements. Expected values are
// always computed in complex<double>, and for the real type the imaginary parts are zero.
template <class T>
struct Blas : ::testing::Test {
    static constexpr bool kComplex = std::is_same_v<T, cd>;
    // Element flag OR-ed into every allocation, so matrices and vectors share the fixture's
    // element type.
    static constexpr uint32_t kElem = kComplex ? ZEL_COMPLEX : ZEL_DOUBLE;
    // Fixed seed: every run builds the same matrices and vectors, so a failure reproduces.
    std::mt19937 rng{11};
    const cd alpha{1.5, 0.5}, beta{-0.5, 0.25};

    cd Rand() {
        std::uniform_real_distribution<double> u(-1, 1);
        // Draws uniformly in [-1, 1). For real data the imaginary part is zero, so the reference
        // holds exactly what was stored.
        return kComplex ? cd(u(rng), u(rng)) : cd(u(rng), 0);
    }
    // The real path reads only the real parts of the scalars.
    cd Scalar(cd s) const { return kComplex ? s : cd(s.real(), 0); }
    // A real Hermitian value or a conjugate is just the value for real data.
    static cd Conj(cd z) { return std::conj(z); }

    // Asks ZelMatrixElementPos for the 1-based position of (i, j) with the last argument true, and
    // requires a positive answer. The value goes to data[pos - 1] in the fixture's element width.
    // A failed ASSERT returns only from Put, so the caller goes on.
    static void Put(ZelMatrix* m, int i, int j, cd v) {
        const int32_t pos = zel::ZelMatrixElementPos(m, i, j, true);
        ASSERT_GT(pos, 0);
        if constexpr (kComplex) {
            static_cast<ZelComplex*>(m->data)[pos - 1] = {v.real(), v.imag()};
        } else {
            static_cast<double*>(m->data)[pos - 1] = v.real();
        }
    }
    // The same lookup with the last argument false; any position below 1 is read as zero. This
    // lets checks read cells that are not stored, such as outside a band or a sparse gap, as
    // logical zeros.
    static cd Get(ZelMatrix* m, int i, int j) {
        const int32_t pos = zel::ZelMatrixElementPos(m, i, j, false);
        if (pos < 1) return 0;
        if constexpr (kComplex) {
            const ZelComplex z = static_cast<ZelComplex*>(m->data)[pos - 1];
            return {z.re, z.im};
        } else {
            return static_cast<double*>(m->data)[pos - 1];
        }
    }

    // A matrix of the given kind with random stored elements, and its logical
    // dense value (mirrored for symmetric, conjugated for Hermitian kinds).
    Mat Make(uint32_t kind, uint32_t storage, int r, int c, Logical& m, int ku = 0, int kl = 0) {
        // Allocates through ZelMatrixAlloc(rows, columns, ku, kl, flags). EXPECT_TRUE lets the
        // test continue after a failed allocation, so later steps may then fail on a null matrix.
        Mat a(ZelMatrixAlloc(r, c, ku, kl, kind | storage | kElem));
        EXPECT_TRUE(a);
        // Replaces the caller's reference so that it matches the new matrix's shape, with all
        // elements zero.
        m = Logical(r, c);
        // Sparse matrices keep each allowed cell with probability 0.6, so their patterns have
        // gaps. Dense ones keep every allowed cell.
        std::bernoulli_distribution keep(storage == ZEL_SPARSE ? 0.6 : 1.0);
        for (int j = 0; j < c; ++j)
            for (int i = 0; i < r; ++i) {
                // Chooses the cells the kind can store. A band keeps i - j <= kl and j - i <= ku,
                // so with ku = 2 and kl = 1, cell (3, 1) is dropped. Lower keeps i >= j, general
                // keeps all, and every other kind (upper, symmetric, Hermitian) keeps i <= j.
                const bool stored = kind == ZEL_BAND      ? i - j <= kl && j - i <= ku
                                    : kind == ZEL_LOWER   ? i >= j
                                    : kind == ZEL_GENERAL ? true
                                                          : i <= j;
                if (!stored || !keep(rng)) continue;
                cd v = Rand();
                // A Hermitian diagonal must be real, so its imaginary part is dropped before the
                // value is stored.
                if (kind == ZEL_HERMITIAN && i == j) v = v.real();
                Put(a.get(), i + 1, j + 1, v);
                m.at(i, j) = v;
                // Only the stored triangle is filled in; the reference gets the mirror. Triangular
                // kinds get no mirror and keep zeros in their other triangle.
                if (i != j && kind == ZEL_SYMMETRIC) m.at(j, i) = v;
                if (i != j && kind == ZEL_HERMITIAN) m.at(j, i) = Conj(v);
            }
        return a;
    }

    // Makes a dense vector of n random entries and records them in v, which the expected results
    // are computed from.
    Vec MakeVec(int n, std::vector<cd>& v) {
        Vec x(ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | kElem));
        v.assign(n, 0);
        for (int i = 0; i < n; ++i) {
            v[i] = Rand();
            Store(x.get(), i, v[i]);
        }
        return x;
    }
    // Writes 0-based entry i in the element width of the fixture.
    static void Store(ZelVector* x, int i, cd v) {
        if constexpr (kComplex) {
            static_cast<ZelComplex*>(x->data)[i] = {v.real(), v.imag()};
        } else {
            static_cast<double*>(x->data)[i] = v.real();
        }
    }
    // Copies x->size entries back into complex values for comparison.
    static std::vector<cd> Read(ZelVector* x) {
        std::vector<cd> out(x->size);
        for (int i = 0; i < x->size; ++i) {
            if constexpr (kComplex) {
                const ZelComplex z = static_cast<ZelComplex*>(x->data)[i];
                out[i] = {z.re, z.im};
            } else {
                out[i] = static_cast<double*>(x->data)[i];
            }
        }
        return out;
    }

    void ExpectNear(const std::vector<cd>& got, const std::vector<cd>& want) {
        ASSERT_EQ(got.size(), want.size());
        // Each element must be within 1e-12 of the expected value; the error is measured as an
        // absolute distance.
        for (size_t i = 0; i < got.size(); ++i) EXPECT_LT(std::abs(got[i] - want[i]), 1e-12) << "element " << i;
    }
    // alpha op(M) x + beta y0
    std::vector<cd> Expected(const Logical& m, char op, const std::vector<cd>& x, const std::vector<cd>& y0) {
        // Works per element: alpha times op(M) x, plus beta times the old y. Scalar drops the
        // imaginary parts for real data.
        std::vector<cd> y = MatVec(m, op, x);
        for (size_t i = 0; i < y.size(); ++i) y[i] = Scalar(alpha) * y[i] + Scalar(beta) * y0[i];
        return y;
    }
    // Runs product(t, x, y) for a matrix-vector product with y = alpha op(M) x + beta y.
    void CheckMv(const Logical& m, int32_t t, const std::function<int32_t(ZelVector*, ZelVector*)>& product) {
        SCOPED_TRACE(t);
        const char op = Letter(t);
        std::vector<cd> xv, yv;
        // For 'N' on a 5 x 4 matrix, x has 4 entries and y has 5; for 'T' or 'C' the sizes swap.
        Vec x = MakeVec(op == 'N' ? m.c : m.r, xv), y = MakeVec(op == 'N' ? m.r : m.c, yv);
        ASSERT_EQ(product(x.get(), y.get()), 0);
        ExpectNear(Read(y.get()), Expected(m, op, xv, yv));
    }
};

using Types = ::testing::Types<double, cd>;
TYPED_TEST_SUITE(Blas, Types);

// The transpose codes tried: 0, 1, 4 and 5 all read as 'N' through Letter, and each of 2 and 3 is
// tried with both signs.
const int32_t kCodes[] = {0, 1, 4, 5, 2, -2, 3, -3};

TYPED_TEST(Blas, GemvAndGbmvEveryTransposeCode) {
    Logical m(0, 0), mb(0, 0);
    // General 5 x 4 matrix, and a band of the same shape with two superdiagonals and one
    // subdiagonal.
    Mat a = this->Make(ZEL_GENERAL, ZEL_DENSE, 5, 4, m);
    Mat band = this->Make(ZEL_BAND, ZEL_DENSE, 5, 4, mb, 2, 1);
    // The extended copy holds the same matrix below its fill-in room.
    Mat ext(ZelMatrixDenseBandExtend(band.get()));
    const cd al = this->alpha, be = this->beta;
    // Dense general and band products expect the same result for a negative code as for its
    // positive, because Letter drops the sign.
    for (int32_t t : kCodes) {
        this->CheckMv(m, t, [&](ZelVector* x, ZelVector* y) {
            return ZelGemv(y, a.get(), x, t, al.real(), al.imag(), be.real(), be.imag());
        });
        // The band and its extended copy must both give the product of the same reference mb.
        for (ZelMatrix* b : {band.get(), ext.get()})
            this->CheckMv(mb, t, [&](ZelVector* x, ZelVector* y) {
                return ZelGbmv(y, b, x, t, al.real(), al.imag(), be.real(), be.imag());
            });
    }
}

TYPED_TEST(Blas, GemmEveryTransposePair) {
    const int m = 3, n = 4, k = 2;
    // B takes -2 to confirm that a negative code still means a plain transpose for ZelGemm.
    for (int32_t ta : {0, 2, 3})
        for (int32_t tb : {0, -2, 3}) {
            SCOPED_TRACE(testing::Message() << ta << " " << tb);
            const char oa = Letter(ta), ob = Letter(tb);
            Logical la(0, 0), lb(0, 0), lc(0, 0);
            // Shapes are set so that op(A) is m x k and op(B) is k x n. For example, ta = 2 makes
            // A 2 x 3, its transpose being 3 x 2.
            Mat a = this->Make(ZEL_GENERAL, ZEL_DENSE, oa == 'N' ? m : k, oa == 'N' ? k : m, la);
            Mat b = this->Make(ZEL_GENERAL, ZEL_DENSE, ob == 'N' ? k : n, ob == 'N' ? n : k, lb);
            Mat c = this->Make(ZEL_GENERAL, ZEL_DENSE, m, n, lc);
            const cd al = this->alpha, be = this->beta;
            ASSERT_EQ(ZelGemm(c.get(), a.get(), b.get(), ta, tb, al.real(), al.imag(), be.real(), be.imag()), 0);
            // Element (i, j) of op(X): read directly for 'N', from (j, i) for 'T', and as the
            // conjugate of (j, i) for 'C'.
            const auto op = [](const Logical& x, char o, int i, int j) {
                return o == 'N' ? x.at(i, j) : o == 'T' ? x.at(j, i) : std::conj(x.at(j, i));
            };
            for (int i = 0; i < m; ++i)
                for (int j = 0; j < n; ++j) {
                    cd s = 0;
                    for (int p = 0; p < k; ++p) s += op(la, oa, i, p) * op(lb, ob, p, j);
                    // C starts random, so the expected value includes beta times its old element.
                    const cd want = this->Scalar(al) * s + this->Scalar(be) * lc.at(i, j);
                    EXPECT_LT(std::abs(TestFixture::Get(c.get(), i + 1, j + 1) - want), 1e-12) << i << "," << j;
                }
        }
}

TYPED_TEST(Blas, TpmvTrianglesUnitAndTranspose) {
    const int n = 4;
    for (uint32_t kind : {ZEL_UPPER, ZEL_LOWER})
        for (int32_t t : {0, 2, 3, -1, -2, -3})
            for (int32_t unit : {0, 1}) {
                SCOPED_TRACE(testing::Message() << std::hex << kind << std::dec << " t " << t << " unit " << unit);
                Logical m(0, 0);
                Mat a = this->Make(kind, ZEL_DENSE, n, n, m);
                // With a unit diagonal the stored diagonal values must be ignored, so the
                // reference diagonal is set to 1 instead.
                if (unit || t < 0)
                    for (int i = 0; i < n; ++i) m.at(i, i) = 1;
                std::vector<cd> xv;
                Vec x = this->MakeVec(n, xv);
                // ZelTpmv has no scalars and no output vector: it overwrites x with op(M) x.
                ASSERT_EQ(ZelTpmv(x.get(), a.get(), t, unit), 0);
                this->ExpectNear(TestFixture::Read(x.get()), MatVec(m, Letter(t), xv));
            }
}

TYPED_TEST(Blas, PackedSymmetricAndHermitianProducts) {
    const int n = 4;
    if constexpr (TestFixture::kComplex) {
        Logical m(0, 0);
        Mat a = this->Make(ZEL_HERMITIAN, ZEL_DENSE, n, n, m);
        // The Hermitian product takes alpha and beta through pointers to ZelComplex rather than as
        // separate real and imaginary parts.
        const ZelComplex al{this->alpha.real(), this->alpha.imag()}, be{this->beta.real(), this->beta.imag()};
        this->CheckMv(m, 0, [&](ZelVector* x, ZelVector* y) { return ZelHpmv(y, a.get(), x, &al, &be); });
    } else {
        // Symmetric storage, and a lower triangle read as the lower half of a symmetric matrix.
        for (uint32_t kind : {ZEL_SYMMETRIC, ZEL_LOWER}) {
            Logical m(0, 0);
            Mat a = this->Make(kind, ZEL_DENSE, n, n, m);
            // Copies the lower triangle into the upper one, so the reference is the full symmetric
            // matrix.
            for (int j = 0; j < n; ++j)
                for (int i = j + 1; i < n; ++i)
                    if (kind == ZEL_LOWER) m.at(j, i) = m.at(i, j);
            this->CheckMv(m, 0, [&](ZelVector* x, ZelVector* y) {
                return ZelDspmv(y, a.get(), x, this->alpha.real(), this->beta.real());
            });
        }
    }
}

TYPED_TEST(Blas, RankUpdatesByKind) {
    const int n = 3;
    const cd al = this->alpha;
    // Complex data is tested on a packed Hermitian matrix and real data on a packed symmetric one.
    // For real data, conjugation changes nothing, so one set of formulas covers both.
    const uint32_t packed = TestFixture::kComplex ? ZEL_HERMITIAN : ZEL_SYMMETRIC;
    struct Row {
        uint32_t kind;
        bool withY;
        int32_t conj;
    } rows[] = {{packed, false, 0}, {packed, true, 0}, {ZEL_GENERAL, true, 0}, {ZEL_GENERAL, true, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.kind << " y " << r.withY << " conj " << r.conj);
        Logical m(0, 0);
        Mat a = this->Make(r.kind, ZEL_DENSE, n, n, m);
        std::vector<cd> xv, yv;
        Vec x = this->MakeVec(n, xv), y = this->MakeVec(n, yv);
        // A null y selects the rank-one form. The last argument asks for y to be conjugated in the
        // general update.
        ASSERT_EQ(ZelLeMvv(a.get(), x.get(), r.withY ? y.get() : nullptr, al.real(), al.imag(), r.conj), 0);
        const cd s = this->Scalar(al);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                cd add;
                // General update: alpha x_i y_j, or alpha x_i conj(y_j) when the conj flag is set.
                if (r.kind == ZEL_GENERAL) add = s * xv[i] * (r.conj ? std::conj(yv[j]) : yv[j]);
                else if (!r.withY) add = s.real() * xv[i] * std::conj(xv[j]);  // real alpha on the packed paths
                else add = s * xv[i] * std::conj(yv[j]) + std::conj(s) * yv[i] * std::conj(xv[j]);
                if (r.kind != ZEL_GENERAL && i > j) continue;  // only the upper triangle is stored
                EXPECT_LT(std::abs(TestFixture::Get(a.get(), i + 1, j + 1) - (m.at(i, j) + add)), 1e-12)
                    << i << "," << j;
            }
    }
}

TYPED_TEST(Blas, SparseProductsEveryKindAndCode) {
    const cd al = this->alpha, be = this->beta;
    struct Shape {
        uint32_t kind;
        int r, c;
    } shapes[] = {{ZEL_GENERAL, 5, 4},   {ZEL_GENERAL, 4, 4}, {ZEL_SYMMETRIC, 4, 4},
                  {ZEL_HERMITIAN, 4, 4}, {ZEL_UPPER, 4, 4},   {ZEL_LOWER, 4, 4}};
    for (const Shape& s : shapes)
        for (int32_t t : kCodes) {
            SCOPED_TRACE(testing::Message() << std::hex << s.kind << std::dec << " " << s.r << "x" << s.c);
            Logical m(0, 0);
            // Symmetric and Hermitian references are mirrored from their stored upper triangles,
            // so the sparse product must apply the full matrix.
            Mat a = this->Make(s.kind, ZEL_SPARSE, s.r, s.c, m);
            // A negative code means a unit diagonal for every kind but the general one.
            if (t < 0 && s.kind != ZEL_GENERAL)
                for (int i = 0; i < s.r; ++i) m.at(i, i) = 1;
            this->CheckMv(m, t, [&](ZelVector* x, ZelVector* y) {
                return ZelCsrmv(y, a.get(), x, t, al.real(), al.imag(), be.real(), be.imag());
            });

            // The same product on two columns at once.
            const char op = Letter(t);
            // For the 5 x 4 matrix, 'N' reads 4 entries and writes 5, and 'T' or 'C' do the
            // reverse.
            const int in = op == 'N' ? s.c : s.r, out = op == 'N' ? s.r : s.c;
            Logical lb(0, 0), lc(0, 0);
            Mat b = this->Make(ZEL_GENERAL, ZEL_DENSE, in, 2, lb);
            Mat c = this->Make(ZEL_GENERAL, ZEL_DENSE, out, 2, lc);
            // C starts random, so ZelCsrmm's beta term is checked column by column against the
            // vector reference.
            ASSERT_EQ(ZelCsrmm(c.get(), a.get(), b.get(), t, al.real(), al.imag(), be.real(), be.imag()), 0);
            for (int k = 0; k < 2; ++k) {
                std::vector<cd> bk(in), ck(out);
                for (int i = 0; i < in; ++i) bk[i] = lb.at(i, k);
                for (int i = 0; i < out; ++i) ck[i] = lc.at(i, k);
                // Each column is checked on its own as a matrix-vector product, using the same
                // alpha and beta.
                const std::vector<cd> want = this->Expected(m, op, bk, ck);
                for (int i = 0; i < out; ++i)
                    EXPECT_LT(std::abs(TestFixture::Get(c.get(), i + 1, k + 1) - want[i]), 1e-12) << i << "," << k;
            }
        }
}

TYPED_TEST(Blas, ThreeArraySparseProducts) {
    const int n = 4;
    Logical g(0, 0), sym(0, 0);
    Mat a = this->Make(ZEL_GENERAL, ZEL_SPARSE, n, n, g);
    Mat s = this->Make(ZEL_SYMMETRIC, ZEL_SPARSE, n, n, sym);
    // The three-array products take no scalars, and -2 must read as a plain transpose for a
    // general matrix.
    for (int32_t t : {0, 2, 3, -2}) {
        SCOPED_TRACE(t);
        std::vector<cd> xv, yv;
        Vec x = this->MakeVec(n, xv), y = this->MakeVec(n, yv);
        // y starts random, but the expected value is op(A) x alone, so y must be overwritten.
        ASSERT_EQ(ZelCsrGemv(y.get(), a.get(), x.get(), t), 0);
        this->ExpectNear(TestFixture::Read(y.get()), MatVec(g, Letter(t), xv));
    }
    std::vector<cd> xv, yv;
    Vec x = this->MakeVec(n, xv), y = this->MakeVec(n, yv);
    ASSERT_EQ(ZelCsrSymv(y.get(), s.get(), x.get()), 0);
    // Symmetric, not Hermitian: the mirror is not conjugated.
    Logical plain = sym;
    // Copies the upper triangle into the lower one without conjugating it, so the reference is
    // symmetric even for complex data.
    for (int j = 0; j < n; ++j)
        for (int i = j + 1; i < n; ++i) plain.at(i, j) = plain.at(j, i);
    this->ExpectNear(TestFixture::Read(y.get()), MatVec(plain, 'N', xv));
}

// As in the BLAS: beta = 0 does not read y (a NaN there does not survive),
// and alpha = 0 reads neither A nor x (a NaN in x does not reach y).
TYPED_TEST(Blas, ZeroScalarsDoNotReadTheirOperands) {
    uint64_t bits = 0x7FF8000000000123ull;  // a quiet NaN with a payload
    double nanValue;
    std::memcpy(&nanValue, &bits, sizeof nanValue);
    // For complex data both parts are NaN; for real data only the real part is used.
    const cd nan(nanValue, TestFixture::kComplex ? nanValue : 0.0);
    const int n = 4;
    Logical mg(0, 0), mb(0, 0), mp(0, 0), ms(0, 0), mh(0, 0), mc(0, 0);
    Mat gen = this->Make(ZEL_GENERAL, ZEL_DENSE, n, n, mg);
    Mat band = this->Make(ZEL_BAND, ZEL_DENSE, n, n, mb, 1, 1);
    // The packed case is Hermitian for complex data and symmetric for real data, as in the product
    // tests above.
    Mat packed = this->Make(TestFixture::kComplex ? ZEL_HERMITIAN : ZEL_SYMMETRIC, ZEL_DENSE, n, n, mp);
    Mat sparse = this->Make(ZEL_GENERAL, ZEL_SPARSE, n, n, ms);
    Mat sparseHer = this->Make(ZEL_HERMITIAN, ZEL_SPARSE, n, n, mh);
    using Product = std::function<int32_t(ZelVector*, ZelVector*, cd, cd)>;
    // Each row pairs a product with its reference matrix and op letter. The letter follows Letter:
    // code 2 gives 'T', code 3 gives 'C', code 1 gives 'N'.
    struct Row {
        const char* what;
        const Logical* m;
        char op;
        Product product;
    } rows[] = {
        {"gemv", &mg, 'T',
         [&](ZelVector* x, ZelVector* y, cd al, cd be) {
             return ZelGemv(y, gen.get(), x, 2, al.real(), al.imag(), be.real(), be.imag());
         }},
        {"gbmv", &mb, 'N',
         [&](ZelVector* x, ZelVector* y, cd al, cd be) {
             return ZelGbmv(y, band.get(), x, 0, al.real(), al.imag(), be.real(), be.imag());
         }},
        {"packed", &mp, 'N',
         [&](ZelVector* x, ZelVector* y, cd al, cd be) {
             if constexpr (TestFixture::kComplex) {
                 const ZelComplex a{al.real(), al.imag()}, b{be.real(), be.imag()};
                 return ZelHpmv(y, packed.get(), x, &a, &b);
             } else {
                 return ZelDspmv(y, packed.get(), x, al.real(), be.real());
             }
         }},
        {"csrmv general", &ms, 'N',
         [&](ZelVector* x, ZelVector* y, cd al, cd be) {
             return ZelCsrmv(y, sparse.get(), x, 0, al.real(), al.imag(), be.real(), be.imag());
         }},
        {"csrmv general transposed", &ms, 'C',
         [&](ZelVector* x, ZelVector* y, cd al, cd be) {
             return ZelCsrmv(y, sparse.get(), x, 3, al.real(), al.imag(), be.real(), be.imag());
         }},
        {"csrmv Hermitian", &mh, 'N',
         [&](ZelVector* x, ZelVector* y, cd al, cd be) {
             return ZelCsrmv(y, sparseHer.get(), x, 1, al.real(), al.imag(), be.real(), be.imag());
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<cd> xv, yv;
        Vec x = this->MakeVec(n, xv), y = this->MakeVec(n, yv);
        // beta = 0 over a y of NaNs: alpha op(A) x.
        for (int i = 0; i < n; ++i) TestFixture::Store(y.get(), i, nan);
        // A double 0.0 converts to a complex zero; the lambda then passes both parts of it as
        // separate arguments.
        ASSERT_EQ(r.product(x.get(), y.get(), this->alpha, 0.0), 0);
        std::vector<cd> want = MatVec(*r.m, r.op, xv);
        for (cd& w : want) w *= this->Scalar(this->alpha);
        this->ExpectNear(TestFixture::Read(y.get()), want);
        // alpha = 0 with a NaN in x: beta y.
        for (int i = 0; i < n; ++i) TestFixture::Store(y.get(), i, yv[i]);
        // The NaN goes into entry 1; a result that used x at all would carry it into y.
        TestFixture::Store(x.get(), 1, nan);
        ASSERT_EQ(r.product(x.get(), y.get(), 0.0, this->beta), 0);
        for (int i = 0; i < n; ++i) want[i] = this->Scalar(this->beta) * yv[i];
        this->ExpectNear(TestFixture::Read(y.get()), want);
    }

    // The matrix products: beta = 0 over a C of NaNs, alpha = 0 over a B holding a NaN.
    Logical lb(0, 0);
    // B is shared by both passes, which is why its one NaN is undone right after each call.
    Mat b = this->Make(ZEL_GENERAL, ZEL_DENSE, n, 2, lb);
    for (bool sparseA : {false, true}) {
        SCOPED_TRACE(sparseA ? "csrmm" : "gemm");
        // A fresh C per pass also resets mc, the reference that the beta-only check compares
        // against.
        Mat c = this->Make(ZEL_GENERAL, ZEL_DENSE, n, 2, mc);
        const auto product = [&](cd al, cd be) {
            return sparseA ? ZelCsrmm(c.get(), sparse.get(), b.get(), 0, al.real(), al.imag(), be.real(), be.imag())
                           : ZelGemm(c.get(), gen.get(), b.get(), 0, 0, al.real(), al.imag(), be.real(), be.imag());
        };
        // Fills all n x 2 cells of C with NaN, which beta = 0 must overwrite.
        for (int i = 1; i <= n; ++i)
            for (int k = 1; k <= 2; ++k) TestFixture::Put(c.get(), i, k, nan);
        ASSERT_EQ(product(this->alpha, 0.0), 0);
        const Logical& la = sparseA ? ms : mg;
        for (int k = 0; k < 2; ++k) {
            std::vector<cd> bk(n);
            for (int i = 0; i < n; ++i) bk[i] = lb.at(i, k);
            const std::vector<cd> ak = MatVec(la, 'N', bk);
            for (int i = 0; i < n; ++i)
                EXPECT_LT(std::abs(TestFixture::Get(c.get(), i + 1, k + 1) - this->Scalar(this->alpha) * ak[i]), 1e-12);
        }
        // Puts back the reference values of C so that the alpha = 0 result can be checked as beta
        // times them.
        for (int i = 1; i <= n; ++i)
            for (int k = 1; k <= 2; ++k) TestFixture::Put(c.get(), i, k, mc.at(i - 1, k - 1));
        // Saves B(2, 1) so it can be restored; the next pass then still matches lb.
        const cd keep = TestFixture::Get(b.get(), 2, 1);
        TestFixture::Put(b.get(), 2, 1, nan);
        ASSERT_EQ(product(0.0, this->beta), 0);
        TestFixture::Put(b.get(), 2, 1, keep);
        for (int i = 1; i <= n; ++i)
            for (int k = 1; k <= 2; ++k)
                EXPECT_LT(std::abs(TestFixture::Get(c.get(), i, k) - this->Scalar(this->beta) * mc.at(i - 1, k - 1)),
                          1e-12);
    }

    // The three-array products overwrite y whatever it held.
    std::vector<cd> xv, yv;
    Vec x = this->MakeVec(n, xv), y = this->MakeVec(n, yv);
    // ZelCsrGemv has no beta at all, so a y full of NaNs must still come out finite.
    for (int i = 0; i < n; ++i) TestFixture::Store(y.get(), i, nan);
    ASSERT_EQ(ZelCsrGemv(y.get(), sparse.get(), x.get(), 0), 0);
    this->ExpectNear(TestFixture::Read(y.get()), MatVec(ms, 'N', xv));
}

// ---- sizes, refusals and argument errors ----

Mat Dense(int r, int c, uint32_t kind = ZEL_GENERAL, uint32_t elem = ZEL_DOUBLE, int ku = 0, int kl = 0) {
    // Dense matrix of any kind; ku and kl matter only for a band.
    return Mat(ZelMatrixAlloc(r, c, ku, kl, kind | ZEL_DENSE | elem));
}
Mat Sparse(int r, int c, uint32_t kind = ZEL_GENERAL, uint32_t elem = ZEL_DOUBLE) {
    // Sparse matrix with both band widths passed as zero.
    return Mat(ZelMatrixAlloc(r, c, 0, 0, kind | ZEL_SPARSE | elem));
}
Vec Vector(int n, uint32_t elem = ZEL_DOUBLE, uint32_t storage = ZEL_DENSE) {
    return Vec(ZelVectorAlloc(n, ZEL_VECTOR | storage | elem));
}

TEST(BlasChecks, SizesAndPresence) {
    Mat a32 = Dense(3, 2), sq = Dense(3, 3), s34 = Sparse(3, 4), s33 = Sparse(3, 3), c34 = Dense(3, 4);
    // Structured sparse kinds are square when made; a host can still widen the header.
    Mat sym34 = Sparse(3, 3, ZEL_SYMMETRIC), tri34 = Sparse(3, 3, ZEL_UPPER), b44 = Dense(4, 2), c32 = Dense(3, 2);
    sym34->columns = tri34->columns = 4;
    Vec v2 = Vector(2), v3 = Vector(3), v4 = Vector(4);
    // Each call in the table runs while the array is built, in the order listed, before any
    // comparison. In the last two rows a size mismatch wins over a missing y, so sizes are checked
    // first.
    struct Row {
        const char* what;
        int32_t got, want;
    } rows[] = {
        {"gemv N fits", ZelGemv(v3.get(), a32.get(), v2.get(), 0, 1, 0, 0, 0), 0},
        {"gemv N x", ZelGemv(v3.get(), a32.get(), v3.get(), 0, 1, 0, 0, 0), ZEL_E_SIZE},
        {"gemv T fits", ZelGemv(v2.get(), a32.get(), v3.get(), 2, 1, 0, 0, 0), 0},
        {"gemv T y", ZelGemv(v3.get(), a32.get(), v3.get(), 2, 1, 0, 0, 0), ZEL_E_SIZE},
        {"gemv code 5 is N", ZelGemv(v3.get(), a32.get(), v2.get(), 5, 1, 0, 0, 0), 0},
        {"gemv no y", ZelGemv(nullptr, a32.get(), v2.get(), 0, 1, 0, 0, 0), ZEL_E_MISSING},
        {"csrgemv not square", ZelCsrGemv(v3.get(), s34.get(), v4.get(), 0), ZEL_E_SIZE},
        {"csrgemv short y", ZelCsrGemv(v2.get(), s33.get(), v3.get(), 0), ZEL_E_MEMORY},
        {"csrgemv x", ZelCsrGemv(v3.get(), s33.get(), v2.get(), 0), ZEL_E_SIZE},
        {"csrsymv not square", ZelCsrSymv(v3.get(), s34.get(), v4.get()), ZEL_E_SIZE},
        {"csrmv general 3x4", ZelCsrmv(v3.get(), s34.get(), v4.get(), 0, 1, 0, 0, 0), 0},
        {"csrmv T sizes", ZelCsrmv(v3.get(), s34.get(), v4.get(), 2, 1, 0, 0, 0), ZEL_E_SIZE},
        {"csrmv symmetric 3x4", ZelCsrmv(v3.get(), sym34.get(), v4.get(), 0, 1, 0, 0, 0), ZEL_E_SIZE},
        {"csrmm triangular 3x4", ZelCsrmm(c32.get(), tri34.get(), b44.get(), 0, 1, 0, 0, 0), ZEL_E_SIZE},
        {"csrmm general 3x4", ZelCsrmm(c32.get(), s34.get(), b44.get(), 0, 1, 0, 0, 0), 0},
        {"csrmm C rows", ZelCsrmm(c34.get(), s34.get(), b44.get(), 0, 1, 0, 0, 0), ZEL_E_SIZE},
        {"gemm fits", ZelGemm(c32.get(), sq.get(), a32.get(), 0, 0, 1, 0, 0, 0), 0},
        {"gemm k", ZelGemm(c32.get(), sq.get(), a32.get(), 0, 2, 1, 0, 0, 0), ZEL_E_SIZE},
        {"gemm no B", ZelGemm(c32.get(), sq.get(), nullptr, 0, 0, 1, 0, 0, 0), ZEL_E_MISSING},
        {"tpmv no x", ZelTpmv(nullptr, sq.get(), 0, 0), ZEL_E_MISSING},
        {"general update without y, after sizes", ZelLeMvv(sq.get(), v3.get(), nullptr, 1, 0, 0), ZEL_E_MISSING},
        {"general update sizes first", ZelLeMvv(sq.get(), v2.get(), nullptr, 1, 0, 0), ZEL_E_SIZE},
    };
    // Every expected code is exact. The successful cases use alpha 1 and beta 0, so outputs are
    // written but never compared.
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
}

// Objects a routine would read with the wrong width or layout are refused.
TEST(BlasChecks, ForeignTypesAndKinds) {
    Mat ints = Dense(3, 3, ZEL_GENERAL, ZEL_INT), real = Dense(3, 3), cplx = Dense(3, 3, ZEL_GENERAL, ZEL_COMPLEX);
    Mat symD = Dense(3, 3, ZEL_SYMMETRIC), herC = Dense(3, 3, ZEL_HERMITIAN, ZEL_COMPLEX);
    Mat herD = Dense(3, 3, ZEL_HERMITIAN), symC = Dense(3, 3, ZEL_SYMMETRIC, ZEL_COMPLEX);
    Mat band = Dense(3, 3, ZEL_BAND, ZEL_DOUBLE, 1, 1), upD = Dense(3, 3, ZEL_UPPER), sp = Sparse(3, 3);
    Mat spSym = Sparse(3, 3, ZEL_SYMMETRIC), spInt = Sparse(3, 3, ZEL_GENERAL, ZEL_INT);
    Vec x = Vector(3), y = Vector(3), xi = Vector(3, ZEL_INT), xc = Vector(3, ZEL_COMPLEX), yc = Vector(3, ZEL_COMPLEX);
    Vec xs = Vector(3, ZEL_DOUBLE, ZEL_SPARSE);
    // A valid scalar for the Hermitian product, so only the object types decide the answer.
    const ZelComplex one{1, 0};
    struct Row {
        const char* what;
        int32_t got;
    } rows[] = {
        {"gemv integer A", ZelGemv(y.get(), ints.get(), xi.get(), 0, 1, 0, 0, 0)},
        {"gemv band A", ZelGemv(y.get(), band.get(), x.get(), 0, 1, 0, 0, 0)},
        {"gemv complex x", ZelGemv(y.get(), real.get(), xc.get(), 0, 1, 0, 0, 0)},
        {"gemv sparse x", ZelGemv(y.get(), real.get(), xs.get(), 0, 1, 0, 0, 0)},
        {"gbmv general A", ZelGbmv(y.get(), real.get(), x.get(), 0, 1, 0, 0, 0)},
        {"hpmv real A", ZelHpmv(yc.get(), herD.get(), xc.get(), &one, &one)},
        {"hpmv real vectors", ZelHpmv(y.get(), herC.get(), x.get(), &one, &one)},
        {"dspmv complex A", ZelDspmv(y.get(), symC.get(), x.get(), 1, 0)},
        {"dspmv general A", ZelDspmv(y.get(), real.get(), x.get(), 1, 0)},
        {"tpmv general A", ZelTpmv(x.get(), real.get(), 0, 0)},
        {"tpmv integer x", ZelTpmv(xi.get(), upD.get(), 0, 0)},
        {"rank update on a band", ZelLeMvv(band.get(), x.get(), y.get(), 1, 0, 0)},
        {"rank update on an upper packed", ZelLeMvv(upD.get(), x.get(), y.get(), 1, 0, 0)},
        {"rank update on a real Hermitian", ZelLeMvv(herD.get(), x.get(), y.get(), 1, 0, 0)},
        {"rank update on a complex symmetric", ZelLeMvv(symC.get(), xc.get(), yc.get(), 1, 0, 0)},
        {"rank update on a sparse symmetric", ZelLeMvv(spSym.get(), x.get(), nullptr, 1, 0, 0)},
        {"rank update integer A", ZelLeMvv(ints.get(), xi.get(), xi.get(), 1, 0, 0)},
        {"gemm integer C", ZelGemm(ints.get(), ints.get(), ints.get(), 0, 0, 1, 0, 0, 0)},
        {"gemm mixed types", ZelGemm(real.get(), cplx.get(), real.get(), 0, 0, 1, 0, 0, 0)},
        {"gemm packed A", ZelGemm(real.get(), symD.get(), real.get(), 0, 0, 1, 0, 0, 0)},
        {"csrmv dense A", ZelCsrmv(y.get(), real.get(), x.get(), 0, 1, 0, 0, 0)},
        {"csrmv integer A", ZelCsrmv(y.get(), spInt.get(), xi.get(), 0, 1, 0, 0, 0)},
        {"csrgemv complex y", ZelCsrGemv(yc.get(), sp.get(), x.get(), 0)},
        {"csrsymv sparse x", ZelCsrSymv(y.get(), sp.get(), xs.get())},
        {"csrmm sparse B", ZelCsrmm(real.get(), sp.get(), sp.get(), 0, 1, 0, 0, 0)},
    };
    // Every row must answer ZEL_E_TYPE, which covers integer, mixed, sparse-vector, band, packed
    // and wrong-kind operands.
    for (const Row& r : rows) EXPECT_EQ(r.got, ZEL_E_TYPE) << r.what;
    // With valid complex Hermitian operands, a null alpha or beta pointer is reported as missing
    // rather than as a type error.
    EXPECT_EQ(ZelHpmv(yc.get(), herC.get(), xc.get(), nullptr, &one), ZEL_E_MISSING);
    EXPECT_EQ(ZelHpmv(yc.get(), herC.get(), xc.get(), &one, nullptr), ZEL_E_MISSING);
}

TEST(BlasChecks, RoutineArgumentErrorsReachTheLastError) {
    // A matrix with no rows: DGEMV rejects leading dimension 0 (argument 6); the export still answers 0.
    Mat a = Dense(2, 2);
    Vec x = Vector(2), y = Vector(2);
    // The header is shrunk after allocation, so the export passes zero sizes on to the routine
    // underneath.
    a->rows = a->columns = 0;
    x->size = y->size = 0;
    EXPECT_EQ(ZelGemv(y.get(), a.get(), x.get(), 0, 1, 0, 0, 0), 0);
    // The last error holds the 1-based position of the argument the routine rejected, as xerbla_
    // reports it.
    EXPECT_EQ(ZelGetLastError(), 6);
    // The sparse kit checks its letters and sizes the same way.
    const double val[1] = {1};
    // Row starts and column indices are 1-based: rs = {1, 2} gives row 1 one entry, with end
    // pointers taken from rs + 1.
    const int idx[1] = {1}, rs[2] = {1, 2};
    double xv[1] = {1}, yv[1] = {0};
    // An unknown transpose letter is reported as argument 1.
    kit::Csrmv('X', 1, 1, 1.0, "GNNF", val, idx, rs, rs + 1, xv, 0.0, yv);
    EXPECT_EQ(ZelGetLastError(), 1);
    // The descriptor is argument 5: trans, m, k, alpha, descr. Its fourth letter C is rejected.
    kit::Csrmv('N', 1, 1, 1.0, "GNNC", val, idx, rs, rs + 1, xv, 0.0, yv);
    EXPECT_EQ(ZelGetLastError(), 5);
    // A symmetric descriptor with m = 1 and k = 2 is reported as argument 3, the column count.
    kit::Csrmv('N', 1, 2, 1.0, "SUNF", val, idx, rs, rs + 1, xv, 0.0, yv);
    EXPECT_EQ(ZelGetLastError(), 3);
    // Counting the arguments, the zero in position 12 is rejected.
    kit::Csrmm('N', 1, 1, 1, 1.0, "GNNF", val, idx, rs, rs + 1, xv, 0, 0.0, yv, 1);
    EXPECT_EQ(ZelGetLastError(), 12);
    // The rejected call left y at its old value of 0.
    EXPECT_EQ(yv[0], 0.0);  // nothing computed
    // Csrsymv receives the row starts before the column indices, unlike Csrmv, and its unknown
    // first letter is reported as argument 1.
    kit::Csrsymv('Q', 1, val, rs, idx, xv, yv);
    EXPECT_EQ(ZelGetLastError(), 1);
}

// The kit reads only the descriptor's triangle and, for a unit diagonal, none of the stored diagonal.
TEST(SparseKit, StructuredKindsIgnoreTheOtherTriangle) {
    // Full 2 x 2 [1 2; 3 4] in compressed rows.
    const double val[4] = {1, 2, 3, 4};
    // Two rows, each with columns 1 and 2; row starts {1, 3, 5} mark the ends at 3 and 5.
    const int idx[4] = {1, 2, 1, 2}, rs[3] = {1, 3, 5};
    // With x = (1, 10), each result shows which elements were read. For example, 'N' on the full
    // matrix gives 1 + 20 = 21 and 3 + 40 = 43.
    const double x[2] = {1, 10};
    struct Row {
        const char* descr;
        char trans;
        double y0, y1;
    } rows[] = {
        {"GNNF", 'N', 21, 43}, {"GNNF", 'T', 31, 42}, {"TUNF", 'N', 21, 40}, {"TLNF", 'N', 1, 43},
        {"TUUF", 'N', 21, 10}, {"TLUF", 'T', 31, 10}, {"SUNF", 'N', 21, 42}, {"SLNF", 'N', 31, 43},
        {"SUUF", 'N', 21, 12}, {"HUNF", 'C', 21, 42},
    };
    // Worked cases: 'T' gives 1 + 30 = 31 and 2 + 40 = 42. Upper uses [1 2; 0 4] for 21 and 40.
    // Unit upper uses [1 2; 0 1] for 21 and 10. Symmetric lower uses [1 3; 3 4] for 31 and 43.
    for (const Row& r : rows) {
        // y starts at -1 and beta is 0, so each entry must be fully overwritten.
        double y[2] = {-1, -1};
        kit::Csrmv(r.trans, 2, 2, 1.0, r.descr, val, idx, rs, rs + 1, x, 0.0, y);
        EXPECT_EQ(y[0], r.y0) << r.descr << " " << r.trans;
        EXPECT_EQ(y[1], r.y1) << r.descr << " " << r.trans;
    }
    // A complex Hermitian matrix mirrors with the conjugate: [1 i; -i 1] from its upper triangle.
    const ZelComplex cval[2] = {{1, 0}, {0, 1}};
    // Row starts {1, 3, 3} make row 2 empty, so only (1, 1) = 1 and (1, 2) = i are stored.
    const int cidx[2] = {1, 2}, crs[3] = {1, 3, 3};
    const ZelComplex cx[2] = {{1, 0}, {1, 0}};
    ZelComplex cy[2];
    // With x = (1, 1), row 1 gives 1 + i. Row 2 gets only the mirrored conj(i) = -i times x1,
    // giving (0, -1).
    kit::Csrmv('N', 2, 2, ZelComplex{1, 0}, "HUNF", cval, cidx, crs, crs + 1, cx, ZelComplex{0, 0}, cy);
    EXPECT_EQ(cy[0].re, 1);
    EXPECT_EQ(cy[0].im, 1);
    EXPECT_EQ(cy[1].re, 0);  // the stored diagonal (2, 2) is absent: zero
    EXPECT_EQ(cy[1].im, -1);
}

}  // namespace
