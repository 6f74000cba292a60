// The LU family through its exports: a table of storage kinds, options and
// element types solved against a dense reference (residual of op(A) x = b for
// every transpose code, condition estimate against the exact one), then
// hand-worked cases, refusals and argument errors reaching xerbla_.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kit/dense/lapack.hpp"
#include "kit/service.hpp"
#include "linalg/lu.hpp"
#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using cd = std::complex<double>;

using Mat = zel::MatrixOwner;
using Vec = zel::VectorOwner;
using Solver = zel::SolverOwner;

// Short names for the two element-type bits that the case table and the solve loop switch on.
constexpr uint32_t kDbl = ZEL_DOUBLE, kCpx = ZEL_COMPLEX;
// Option bits for the `ZelLuDecomp`, `ZelLuSolve` and `ZelLuCondition` calls. The case table
// combines them with `|`, and every call of one case receives the same value.
constexpr int32_t kSym = ZEL_LU_SYMMETRIC, kHer = ZEL_LU_HERMITIAN, kUp = ZEL_LU_UPPER, kLo = ZEL_LU_LOWER,
                  kPd = ZEL_LU_POSITIVE_DEFINITE;

// Pivot vectors are dense integer vectors; the tests read their data as `int32_t` to inspect or
// overwrite pivots.
Vec IntVector(int n) { return Vec(ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | ZEL_INT)); }
// Makes a dense vector of the given element type. The reference test gives every route a complex
// work vector of 64 n elements.
Vec DataVector(int n, uint32_t elem) { return Vec(ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | elem)); }

// Writes one entry at 1-based place (i, j), dispatching on A's element type. For real storage only
// the real part of `v` is kept.
void Set(ZelMatrix* m, int i, int j, cd v) {
    int32_t pos;
    if (m->type & ZEL_DOUBLE) {
        pos = ZelMatrixSetDouble(m, v.real(), i, j);
    } else {
        ZelComplex z{v.real(), v.imag()};
        pos = ZelMatrixSetComplex(m, &z, i, j);
    }
    // Every place `Store` writes must be accepted, so the setter's position must be positive. The
    // message names the failing place.
    ASSERT_GT(pos, 0) << i << "," << j;
}
// Writes a 1-based vector entry; a real vector drops the imaginary part.
void SetVec(ZelVector* v, int i, cd x) {
    if (v->type & ZEL_DOUBLE) {
        ZelVectorSetDouble(v, x.real(), i);
    } else {
        ZelComplex z{x.real(), x.imag()};
        ZelVectorSetComplex(v, &z, i);
    }
}
// Reads a 1-based entry back as complex, real entries with zero imaginary part, so both element
// types compare against the same `cd` reference.
cd GetVec(ZelVector* v, int i) {
    if (v->type & ZEL_DOUBLE) return ZelVectorGetDouble(v, i);
    ZelComplex z = ZelVectorGetComplex(v, i);
    return {z.re, z.im};
}

// A logical n x n matrix, 0-based, column-major.
struct Dense {
    // Order of the square matrix; `v` holds exactly n * n entries.
    int n;
    std::vector<cd> v;
    // `cd` value-initialises to zero, so a fresh `Dense` is the zero matrix, which `Generate` and
    // `Inverse` rely on.
    explicit Dense(int n_) : n(n_), v(static_cast<size_t>(n_) * n_) {}
    // Entry (i, j) lives at j * n + i; with n = 6, entry (2, 1) is index 8.
    cd& operator()(int i, int j) { return v[static_cast<size_t>(j) * n + i]; }
    cd operator()(int i, int j) const { return v[static_cast<size_t>(j) * n + i]; }
};

// op(M) x, op by letter; conjugation only for complex data.
std::vector<cd> Apply(const Dense& m, char op, const std::vector<cd>& x) {
    // The result starts at zero because `cd` value-initialises, and the inner loop only
    // accumulates.
    std::vector<cd> r(m.n);
    for (int i = 0; i < m.n; ++i)
        for (int j = 0; j < m.n; ++j) {
            // Any letter other than 'N' reads the mirrored entry, so 'T' and 'C' both transpose
            // and only 'C' also conjugates.
            cd a = op == 'N' ? m(i, j) : m(j, i);
            if (op == 'C') a = std::conj(a);
            r[i] += a * x[j];
        }
    return r;
}

// Largest column sum of magnitudes. For the worked 3 x 3 matrix the column sums are 8, 14 and 3,
// giving 14.
double Norm1(const Dense& m) {
    double best = 0;
    for (int j = 0; j < m.n; ++j) {
        double s = 0;
        for (int i = 0; i < m.n; ++i) s += std::abs(m(i, j));
        best = std::max(best, s);
    }
    return best;
}

// Gauss-Jordan elimination with partial pivoting on a by-value copy. Each row operation on `a` is
// repeated on `inv`, which starts as the identity, so when `a` reaches the identity `inv` holds
// the inverse.
Dense Inverse(Dense a) {
    const int n = a.n;
    Dense inv(n);
    for (int i = 0; i < n; ++i) inv(i, i) = 1;
    for (int c = 0; c < n; ++c) {
        // Picks the row at or below c whose entry in column c has the largest magnitude.
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(a(r, c)) > std::abs(a(p, c))) p = r;
        // Whole rows are swapped in both matrices, so `inv` records the same permutation.
        for (int j = 0; j < n; ++j) std::swap(a(c, j), a(p, j)), std::swap(inv(c, j), inv(p, j));
        // The pivot is copied before row c is divided, because dividing a(c, c) by itself in place
        // would change the divisor for later columns.
        const cd d = a(c, c);
        for (int j = 0; j < n; ++j) a(c, j) /= d, inv(c, j) /= d;
        for (int r = 0; r < n; ++r) {
            if (r == c) continue;
            // The multiplier is copied before row r is updated, since the update overwrites a(r,
            // c) partway through the row.
            const cd f = a(r, c);
            for (int j = 0; j < n; ++j) a(r, j) -= f * a(c, j), inv(r, j) -= f * inv(c, j);
        }
    }
    return inv;
}

// Value patterns for the test matrices. `Hermitian` and `HermitianPd` are drawn the same way and
// differ only in the diagonal shift at the end of `Generate`.
enum class Gen { General, Symmetric, HermitianPd, Hermitian, Upper, Lower, Band };

// Band widths below and above the diagonal, shared by `Generate` and `Store`. `Store` passes kKu
// before kKl to `ZelMatrixAlloc`.
constexpr int kKl = 1, kKu = 2;

// Draws entries uniformly in [-1, 1]; real data gets zero imaginary parts. `Symmetric` and
// `Hermitian` get no diagonal shift, so they are generally indefinite and exercise the
// Bunch-Kaufman routes.
Dense Generate(Gen g, int n, bool complex, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-1, 1);
    // A complex entry consumes two draws, so the random stream differs between the real and the
    // complex pass.
    const auto rnd = [&] { return complex ? cd(u(rng), u(rng)) : cd(u(rng), 0); };
    Dense m(n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            switch (g) {
                case Gen::General: m(i, j) = rnd(); break;
                case Gen::Upper: m(i, j) = i <= j ? rnd() : 0.0; break;
                case Gen::Lower: m(i, j) = i >= j ? rnd() : 0.0; break;
                // Keeps entries at most kKl below and kKu above the diagonal. With n = 6, (3, 0)
                // is zero because i - j = 3 > 1.
                case Gen::Band: m(i, j) = (i - j <= kKl && j - i <= kKu) ? rnd() : 0.0; break;
                case Gen::Symmetric:
                    // Columns are filled left to right, so the mirror (j, i) sits in an earlier
                    // column that skipped it. Each off-diagonal pair therefore gets one draw.
                    if (i <= j) m(i, j) = m(j, i) = rnd();
                    break;
                case Gen::Hermitian:
                case Gen::HermitianPd:
                    // The lower mirror is the conjugate, which makes the matrix equal to its
                    // conjugate transpose.
                    if (i < j) m(i, j) = rnd(), m(j, i) = std::conj(m(i, j));
                    // A Hermitian diagonal must be real, so it gets one real draw.
                    if (i == j) m(i, i) = u(rng);
                    break;
            }
        }
    // Well away from singular; the positive-definite kind by diagonal dominance.
    if (g != Gen::Symmetric && g != Gen::Hermitian)
        for (int i = 0; i < n; ++i) m(i, i) += g == Gen::HermitianPd ? n + 1.0 : 3.0;
    return m;
}

// One storage route: its kind, the data it is given and the options that select the factorisation.
struct Case {
    const char* label;
    // ORed with `ZEL_DENSE` and the element type when `Store` allocates A.
    uint32_t shape;  // ZEL_GENERAL etc.
    Gen gen;
    // Passed unchanged to the decomposition, every solve and the condition estimate.
    int32_t options;
    // When false, every transpose code is checked as the plain product with 'N'.
    bool transposes;  // the route honours the transpose code
    // Routes that only exist for complex data skip the real pass.
    bool complexOnly;
    char ignored = 0;  // dense general storage whose 'U' or 'L' triangle the route ignores
};

// The option combinations cover precedence: positive definite alone stays LU, and symmetric with
// Hermitian behaves as symmetric. Every dense general route that reads one triangle has garbage
// placed in the other triangle.
const Case kCases[] = {
    {"general LU", ZEL_GENERAL, Gen::General, 0, true, false},
    {"general, positive definite alone is LU", ZEL_GENERAL, Gen::General, kPd, true, false},
    {"general symmetric U", ZEL_GENERAL, Gen::Symmetric, kSym, false, false, 'L'},
    {"general symmetric L", ZEL_GENERAL, Gen::Symmetric, kSym | kLo, false, false, 'U'},
    {"general symmetric+Hermitian takes symmetric", ZEL_GENERAL, Gen::Symmetric, kSym | kHer, false, false, 'L'},
    {"general Cholesky U", ZEL_GENERAL, Gen::HermitianPd, kSym | kPd, false, false, 'L'},
    {"general Cholesky L", ZEL_GENERAL, Gen::HermitianPd, kSym | kPd | kLo, false, false, 'U'},
    {"general Hermitian U", ZEL_GENERAL, Gen::Hermitian, kHer, false, true, 'L'},
    {"general Hermitian L", ZEL_GENERAL, Gen::Hermitian, kHer | kLo, false, true, 'U'},
    {"general Hermitian Cholesky", ZEL_GENERAL, Gen::HermitianPd, kHer | kPd, false, true, 'L'},
    {"general upper triangle", ZEL_GENERAL, Gen::Upper, kUp, true, false, 'L'},
    {"general lower triangle", ZEL_GENERAL, Gen::Lower, kLo, true, false, 'U'},
    {"extended band", ZEL_BAND, Gen::Band, 0, true, false},
    {"packed symmetric", ZEL_SYMMETRIC, Gen::Symmetric, 0, false, false},
    {"packed symmetric Cholesky", ZEL_SYMMETRIC, Gen::HermitianPd, kPd, false, false},
    {"packed Hermitian", ZEL_HERMITIAN, Gen::Hermitian, 0, false, true},
    {"packed Hermitian Cholesky", ZEL_HERMITIAN, Gen::HermitianPd, kPd, false, true},
    {"packed upper", ZEL_UPPER, Gen::Upper, 0, true, false},
    {"packed lower", ZEL_LOWER, Gen::Lower, 0, true, false},
};

// A in the case's storage: the stored places from m, garbage in an ignored triangle.
Mat Store(const Case& c, const Dense& m, uint32_t elem) {
    // `Store` reads m through 0-based indices, while A is written through 1-based places.
    const int n = m.n;
    Mat a;
    // The band route needs the extended layout, so a plain band is allocated and extended. `a`
    // owns the extended copy, and `plain` is released at the end of the branch.
    if (c.shape == ZEL_BAND) {
        Mat plain(ZelMatrixAlloc(n, n, kKu, kKl, ZEL_BAND | ZEL_DENSE | elem));
        a.reset(ZelMatrixDenseBandExtend(plain.get()));
    } else {
        a.reset(ZelMatrixAlloc(n, n, 0, 0, c.shape | ZEL_DENSE | elem));
    }
    // Places are 1-based to match `Set`; m is read at (i - 1, j - 1).
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            const bool upperPlace = i <= j, lowerPlace = i >= j;
            switch (c.shape) {
                case ZEL_SYMMETRIC:
                case ZEL_HERMITIAN:
                case ZEL_UPPER:
                    // Packed symmetric, Hermitian and upper kinds receive only the upper triangle
                    // including the diagonal, so those routes never see the lower half.
                    if (upperPlace) Set(a.get(), i, j, m(i - 1, j - 1));
                    break;
                case ZEL_LOWER:
                    if (lowerPlace) Set(a.get(), i, j, m(i - 1, j - 1));
                    break;
                case ZEL_BAND:
                    // Only places inside the band are written; the rest of the extended storage
                    // stays as allocated.
                    if (i - j <= kKl && j - i <= kKu) Set(a.get(), i, j, m(i - 1, j - 1));
                    break;
                default: {
                    // The diagonal is never junk. Junk is marked only strictly inside the triangle
                    // the route ignores.
                    const bool junk = (c.ignored == 'L' && i > j) || (c.ignored == 'U' && i < j);
                    // 1e3, plus 7i for complex data, dwarfs entries from [-1, 1] and the diagonal
                    // shift, so a route that read the ignored triangle would fail the residual
                    // check.
                    Set(a.get(), i, j, junk ? cd(1e3, elem == kCpx ? 7.0 : 0.0) : m(i - 1, j - 1));
                }
            }
        }
    return a;
}

// Returns the largest entry of |op(M) x - b| relative to the largest |b|, a scale-free measure
// checked against 1e-12.
double Residual(const Dense& m, char op, const std::vector<cd>& x, const std::vector<cd>& b) {
    const std::vector<cd> ax = Apply(m, op, x);
    double r = 0, scale = 0;
    for (int i = 0; i < m.n; ++i) r = std::max(r, std::abs(ax[i] - b[i])), scale = std::max(scale, std::abs(b[i]));
    return r / scale;
}

TEST(LuFamily, EveryKindSolvesAgainstDenseReference) {
    // A fixed seed makes the run repeatable. One generator serves all cases, so each case's data
    // depends on the draws of the cases before it.
    std::mt19937 rng(7);
    const int n = 6;
    // Codes ±2 map to 'T', ±3 to 'C', and 0, 1, 4 and 5 to 'N' in the mapping below, so each route
    // sees both accepted and neutral codes.
    const int32_t codes[] = {0, 1, 4, 2, -2, 3, -3, 5};
    for (const Case& c : kCases) {
        for (uint32_t elem : {kDbl, kCpx}) {
            if (c.complexOnly && elem == kDbl) continue;
            SCOPED_TRACE(std::string(c.label) + (elem == kDbl ? " real" : " complex"));
            const Dense m = Generate(c.gen, n, elem == kCpx, rng);
            Mat a = Store(c, m, elem);
            ASSERT_TRUE(a);
            Solver s(ZelLuSolverAlloc());
            // 64 n complex elements, more than any route here asks for, so shortage never decides
            // the outcome.
            Vec piv = IntVector(n), work = DataVector(64 * n, kCpx);
            ASSERT_EQ(ZelLuDecomp(s.get(), a.get(), piv.get(), work.get(), c.options), 0);
            EXPECT_EQ(s->status, 0);
            // After one decomposition on a fresh solver, `flags` equals A's type exactly.
            EXPECT_EQ(s->flags, a->type);

            std::vector<cd> b(n);
            // The right-hand side has small integer entries: real parts in [-3, 3] and imaginary
            // parts in [-2, 2].
            for (auto& v : b) v = elem == kCpx ? cd(rng() % 7 - 3.0, rng() % 5 - 2.0) : cd(rng() % 7 - 3.0, 0);
            for (int32_t code : codes) {
                Vec x = DataVector(n, elem);
                for (int i = 0; i < n; ++i) SetVec(x.get(), i + 1, b[i]);
                // A sentinel value, so the check after the call proves the solve wrote `status`.
                s->status = 99;
                // X holds b on entry and the solution on return. The same factors serve every
                // code, so a solve must not alter A or the pivots.
                ASSERT_EQ(ZelLuSolve(s.get(), a.get(), nullptr, x.get(), piv.get(), nullptr, code, c.options), 0)
                    << code;
                EXPECT_EQ(s->status, 0);
                std::vector<cd> got(n);
                for (int i = 0; i < n; ++i) got[i] = GetVec(x.get(), i + 1);
                // Routes that ignore the transpose code must still produce the plain solution for
                // every code.
                char op = c.transposes ? (code == 2 || code == -2 ? 'T' : code == 3 || code == -3 ? 'C' : 'N') : 'N';
                EXPECT_LT(Residual(m, op, got, b), 1e-12) << "trans " << code;
            }

            // Two right-hand sides at once in a dense general X.
            Mat xm(ZelMatrixAlloc(n, 2, 0, 0, ZEL_GENERAL | ZEL_DENSE | elem));
            // Column k holds k times b, so both columns are checked against scaled right-hand
            // sides in one call.
            for (int k = 1; k <= 2; ++k)
                for (int i = 1; i <= n; ++i) Set(xm.get(), i, k, b[i - 1] * cd(k, 0));
            // Code 1 is a plain solve in the mapping above.
            ASSERT_EQ(ZelLuSolve(s.get(), a.get(), nullptr, xm.get(), piv.get(), nullptr, 1, c.options), 0);
            for (int k = 1; k <= 2; ++k) {
                std::vector<cd> got(n), bk(n);
                for (int i = 1; i <= n; ++i) {
                    got[i - 1] = elem == kDbl ? cd(ZelMatrixGetDouble(xm.get(), i, k), 0)
                                              : cd(ZelMatrixGetComplex(xm.get(), i, k).re,
                                                   ZelMatrixGetComplex(xm.get(), i, k).im);
                    bk[i - 1] = b[i - 1] * cd(k, 0);
                }
                EXPECT_LT(Residual(m, 'N', got, bk), 1e-12) << "column " << k;
            }

            // The one-norm estimate never exceeds the exact reciprocal and stays close to it.
            const double exact = 1.0 / (Norm1(m) * Norm1(Inverse(m)));
            s->status = 99;
            // A negative anorm selects the one-norm and supplies its magnitude, so the estimate is
            // compared with `exact`.
            const ZelConditionResult r = ZelLuCondition(s.get(), a.get(), work.get(), -Norm1(m), piv.get(), c.options);
            EXPECT_EQ(r.status, 0.0);
            EXPECT_EQ(s->status, 0);
            // The estimate may sit below the exact value only by rounding, with 1e-9 relative
            // slack, and at most a factor 10 above it.
            EXPECT_GE(r.rcond, exact * (1 - 1e-9));
            EXPECT_LE(r.rcond, exact * 10);
        }
    }
}

// The worked 3 x 3 system: A = [2 1 1; 4 -6 0; -2 7 2], b = (5, -2, 9), x = (1, 1, 2).
struct Worked : ::testing::Test {
    // A is real dense general 3 x 3; each test in the fixture factors it in place.
    Mat a{ZelMatrixAlloc(3, 3, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE)};
    // Pivots, 600 doubles of work, and x, which is loaded with b and overwritten by the solution.
    Vec piv = IntVector(3), work = DataVector(600, kDbl), x = DataVector(3, kDbl);
    Solver s{ZelLuSolverAlloc()};
    void SetUp() override {
        // Rows of A as written in the fixture comment. `ZelMatrixSetDouble` takes the value before
        // its 1-based row and column.
        const double v[3][3] = {{2, 1, 1}, {4, -6, 0}, {-2, 7, 2}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) ZelMatrixSetDouble(a.get(), v[i][j], i + 1, j + 1);
        const double b[3] = {5, -2, 9};
        for (int i = 0; i < 3; ++i) ZelVectorSetDouble(x.get(), b[i], i + 1);
    }
};

TEST_F(Worked, FactorSolveAndEstimate) {
    // Partial pivoting picks row 2 (|4| is largest in column 1). Elimination then leaves 4 and 4
    // in column 2, and the tie keeps row 2, giving pivots (2, 2, 3).
    ASSERT_EQ(ZelLuDecomp(s.get(), a.get(), piv.get(), work.get(), 0), 0);
    const int32_t* p = static_cast<int32_t*>(piv->data);
    EXPECT_EQ(p[0], 2);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 3);
    ASSERT_EQ(ZelLuSolve(s.get(), a.get(), nullptr, x.get(), piv.get(), nullptr, 1, 0), 0);
    // Check: 2 + 1 + 2 = 5, 4 - 6 = -2, -2 + 7 + 4 = 9.
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(ZelVectorGetDouble(x.get(), i), i == 3 ? 2.0 : 1.0, 1e-14);

    // One-norm 14, the inverse's 9/4: rcond 1/31.5. Infinity norm 11, the inverse's 3: rcond 1/33.
    ZelConditionResult one = ZelLuCondition(s.get(), a.get(), work.get(), -14.0, piv.get(), 0);
    EXPECT_EQ(one.status, 0.0);
    EXPECT_NEAR(one.rcond, 1 / 31.5, 1e-14);
    // A positive anorm selects the infinity norm; the largest row sum of A is 4 + 6 + 0 + ... = 11
    // for the third row, |-2| + 7 + 2.
    ZelConditionResult inf = ZelLuCondition(s.get(), a.get(), work.get(), 11.0, piv.get(), 0);
    EXPECT_EQ(inf.status, 0.0);
    EXPECT_NEAR(inf.rcond, 1 / 33.0, 1e-14);
    // anorm -2.5 is the one-norm with ANORM 2.5.
    ZelConditionResult scaled = ZelLuCondition(s.get(), a.get(), work.get(), -2.5, piv.get(), 0);
    // The given magnitude is used as the norm as it stands, so rcond is 1 / (2.5 · 9/4).
    EXPECT_NEAR(scaled.rcond, 1 / (2.5 * 2.25), 1e-14);
    // anorm 0 is the infinity norm of a zero matrix: rcond 0, no failure.
    ZelConditionResult zero = ZelLuCondition(s.get(), a.get(), work.get(), 0.0, piv.get(), 0);
    EXPECT_EQ(zero.status, 0.0);
    EXPECT_EQ(zero.rcond, 0.0);
    // None of the four estimates left a nonzero solver status.
    EXPECT_EQ(s->status, 0);
}

TEST_F(Worked, ConditionRefusesAShortWorkVector) {
    ASSERT_EQ(ZelLuDecomp(s.get(), a.get(), piv.get(), work.get(), 0), 0);
    // DGECON: 512 n bytes, then n integers for IWORK: 1548 bytes; 193 doubles are 4 bytes short.
    Vec exact = DataVector(194, kDbl), shortw = DataVector(193, kDbl);
    EXPECT_EQ(ZelLuCondition(s.get(), a.get(), exact.get(), -14.0, piv.get(), 0).status, 0.0);
    ZelConditionResult r = ZelLuCondition(s.get(), a.get(), shortw.get(), -14.0, piv.get(), 0);
    // A refused estimate reports the error code as a double with rcond 0.
    EXPECT_EQ(r.status, ZEL_E_SIZE);
    EXPECT_EQ(r.rcond, 0.0);
    // Missing work, solver or A are each reported as missing rather than as a size error.
    r = ZelLuCondition(s.get(), a.get(), nullptr, -14.0, piv.get(), 0);
    EXPECT_EQ(r.status, ZEL_E_MISSING);
    EXPECT_EQ(ZelLuCondition(nullptr, a.get(), work.get(), 1.0, piv.get(), 0).status, ZEL_E_MISSING);
    EXPECT_EQ(ZelLuCondition(s.get(), nullptr, work.get(), 1.0, piv.get(), 0).status, ZEL_E_MISSING);
}

TEST(LuFamily, SingularMatrixReportsTheZeroPivot) {
    Mat a(ZelMatrixAlloc(3, 3, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE));
    // Row 2 is twice row 1. Pivoting on row 2 zeroes row 1, row 3 becomes (0, -2, -2), and the
    // third pivot is exactly zero.
    const double v[3][3] = {{1, 2, 3}, {2, 4, 6}, {1, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ZelMatrixSetDouble(a.get(), v[i][j], i + 1, j + 1);
    Solver s(ZelLuSolverAlloc());
    Vec piv = IntVector(3);
    // LU needs no work vector. The return is the 1-based index of the first zero pivot, and the
    // status mirrors it.
    EXPECT_EQ(ZelLuDecomp(s.get(), a.get(), piv.get(), nullptr, 0), 3);
    EXPECT_EQ(s->status, 3);

    // A Cholesky of an indefinite packed matrix reports the failing minor.
    Mat p(ZelMatrixAlloc(2, 2, 0, 0, ZEL_SYMMETRIC | ZEL_DENSE | ZEL_DOUBLE));
    ZelMatrixSetDouble(p.get(), 1, 1, 1);
    ZelMatrixSetDouble(p.get(), 2, 1, 2);
    ZelMatrixSetDouble(p.get(), 1, 2, 2);
    // Cholesky takes no pivots and no work.
    EXPECT_EQ(ZelLuDecomp(s.get(), p.get(), nullptr, nullptr, kPd), 2);
}

TEST(LuFamily, TriangularKindsAreNotFactored) {
    // A packed upper 3 x 3 stores six values.
    Mat a(ZelMatrixAlloc(3, 3, 0, 0, ZEL_UPPER | ZEL_DENSE | ZEL_DOUBLE));
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= j; ++i) ZelMatrixSetDouble(a.get(), i + 10.0 * j, i, j);
    std::vector<double> before(static_cast<double*>(a->data), static_cast<double*>(a->data) + 6);
    Solver s(ZelLuSolverAlloc());
    // A triangular kind is already in solvable form: the decomposition succeeds with null pivots
    // and work, and the storage bytes stay the same.
    EXPECT_EQ(ZelLuDecomp(s.get(), a.get(), nullptr, nullptr, 0), 0);
    EXPECT_EQ(0, std::memcmp(before.data(), a->data, sizeof(double) * 6));
}

// Under the upper or lower option ZelLuDecomp reads nothing and answers 0; the
// solve and the estimate, which do read A, judge its shape.
TEST(AuditLu, TriangleOptionsNeverFactorWhateverTheShape) {
    // Rectangular shapes and a positive-definite bit show that the triangle option decides the
    // outcome regardless of shape or other bits.
    const struct {
        int rows, cols;
        int32_t options;
    } cases[] = {
        {3, 2, ZEL_LU_UPPER},
        {2, 3, ZEL_LU_LOWER},
        {3, 3, ZEL_LU_UPPER | ZEL_LU_POSITIVE_DEFINITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols << " options " << std::hex << c.options);
        Mat a(ZelMatrixAlloc(c.rows, c.cols, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE));
        auto* d = static_cast<double*>(a->data);
        // Raw fill with k - 2.5 puts nonzero, distinct values in every place, so any factorisation
        // would change the bytes.
        for (int k = 0; k < c.rows * c.cols; ++k) d[k] = k - 2.5;
        const std::vector<double> before(d, d + c.rows * c.cols);
        Solver s(ZelLuSolverAlloc());
        // A stale status must be reset to 0 by the call.
        s->status = 5;
        EXPECT_EQ(ZelLuDecomp(s.get(), a.get(), nullptr, nullptr, c.options), 0);
        EXPECT_EQ(s->status, 0);
        EXPECT_EQ(s->flags, a->type);
        EXPECT_EQ(0, std::memcmp(before.data(), d, before.size() * sizeof(double)));
    }
}

TEST(LuFamily, UnsupportedAndSparseKinds) {
    Solver s(ZelLuSolverAlloc());
    Vec vec = DataVector(4, kDbl), work = DataVector(100, kDbl), piv = IntVector(4);
    // A value left over from earlier matrices; the next check shows a decomposition ORs A's type
    // into `flags` rather than replacing it.
    s->flags = 0x40000000;  // accumulated from earlier matrices
    // A vector passed where a matrix is expected is refused as invalid by both decomposition and
    // solve.
    EXPECT_EQ(ZelLuDecomp(s.get(), reinterpret_cast<ZelMatrix*>(vec.get()), piv.get(), work.get(), 0), ZEL_E_INVALID);
    EXPECT_EQ(s->status, ZEL_E_INVALID);
    EXPECT_EQ(s->flags, 0x40000000u | vec->type);
    ZelMatrix* notMatrix = reinterpret_cast<ZelMatrix*>(vec.get());
    EXPECT_EQ(ZelLuSolve(s.get(), notMatrix, nullptr, vec.get(), piv.get(), nullptr, 0, 0), ZEL_E_INVALID);
    s->status = 5;
    ZelConditionResult r =
        ZelLuCondition(s.get(), reinterpret_cast<ZelMatrix*>(vec.get()), work.get(), 1.0, piv.get(), 0);
    // The estimate reports -9999 in its result while resetting the solver status to 0.
    EXPECT_EQ(r.status, -9999.0);
    EXPECT_EQ(r.rcond, 0.0);
    EXPECT_EQ(s->status, 0);

    // A sparse vector has no sparse solver type; no sparse matrix has a condition estimate.
    Vec spv(ZelVectorAlloc(4, ZEL_VECTOR | ZEL_SPARSE | ZEL_DOUBLE));
    // Per `ZelSparseMatrixType`'s table, a sparse vector maps to type 0, and the decomposition
    // reports a mismatch.
    EXPECT_EQ(ZelLuDecomp(s.get(), reinterpret_cast<ZelMatrix*>(spv.get()), piv.get(), work.get(), 0), ZEL_E_DIFFER);
    EXPECT_EQ(s->status, ZEL_E_DIFFER);
    Mat sp(ZelMatrixAlloc(4, 4, 0, 0, ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE));
    s->status = 5;
    r = ZelLuCondition(s.get(), sp.get(), work.get(), 1.0, piv.get(), 0);
    // A sparse matrix gets -999 from the estimate, again with the solver status reset to 0.
    EXPECT_EQ(r.status, -999.0);
    EXPECT_EQ(s->status, 0);
}

TEST(LuFamily, SolverStartsZeroedOrNotAtAll) {
    Solver s(ZelLuSolverAlloc());
    ASSERT_TRUE(s);
    const ZelLuSolver zero{};
    // A fresh solver must be all-zero bytes, including `status` and `flags`, which the other tests
    // rely on.
    EXPECT_EQ(0, std::memcmp(s.get(), &zero, sizeof zero));
    // Both allocation attempts fail, so the allocator gives up and returns null.
    kit::FailNextAllocations(2);  // the first try and the one retry
    EXPECT_EQ(ZelLuSolverAlloc(), nullptr);
    // Freeing a null solver must be accepted.
    ZelLuSolverFree(nullptr);
}

TEST(LuFamily, SparseSolverTypeTable) {
    struct Row {
        uint32_t kind;
        int32_t options;
        int32_t type;
    } rows[] = {
        {ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE, 0, 11},     {ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE, kSym, 1},
        {ZEL_GENERAL | ZEL_SPARSE | ZEL_COMPLEX, 0, 13},    {ZEL_GENERAL | ZEL_SPARSE | ZEL_COMPLEX, kSym, 3},
        {ZEL_HERMITIAN | ZEL_SPARSE | ZEL_COMPLEX, kPd, 4}, {ZEL_HERMITIAN | ZEL_SPARSE | ZEL_COMPLEX, 0, -4},
        {ZEL_SYMMETRIC | ZEL_SPARSE | ZEL_DOUBLE, kPd, 2},  {ZEL_SYMMETRIC | ZEL_SPARSE | ZEL_DOUBLE, 0, -2},
        {ZEL_SYMMETRIC | ZEL_SPARSE | ZEL_COMPLEX, kPd, 6}, {ZEL_SYMMETRIC | ZEL_SPARSE | ZEL_COMPLEX, 0, 6},
        {ZEL_UPPER | ZEL_SPARSE | ZEL_DOUBLE, 0, 11},       {ZEL_LOWER | ZEL_SPARSE | ZEL_COMPLEX, 0, 13},
        {ZEL_VECTOR | ZEL_SPARSE | ZEL_DOUBLE, 0, 0},       {0, 0, 0},
    };
    // The rows show that real symmetric without the positive-definite option maps to the negated
    // value, complex symmetric maps to 6 either way, upper and lower map like general, and a
    // vector or kind 0 maps to 0.
    for (const Row& r : rows) EXPECT_EQ(zel::ZelSparseMatrixType(r.kind, r.options), r.type) << std::hex << r.kind;
}

// Objects a route reads are refused before the kit sees them.
TEST(LuFamily, RefusesObjectsTheRouteCannotRead) {
    const int n = 3;
    Solver s(ZelLuSolverAlloc());
    Mat real(ZelMatrixAlloc(n, n, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE));
    Mat ints(ZelMatrixAlloc(n, n, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_INT));
    Mat herm(ZelMatrixAlloc(n, n, 0, 0, ZEL_HERMITIAN | ZEL_DENSE | ZEL_DOUBLE));
    Mat wide(ZelMatrixAlloc(n, n + 1, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE));
    Mat band(ZelMatrixAlloc(n, n, 1, 1, ZEL_BAND | ZEL_DENSE | ZEL_DOUBLE));
    // A = 4I, so the factorisation and the solve rows further down succeed.
    for (int i = 1; i <= n; ++i) ZelMatrixSetDouble(real.get(), 4.0, i, i);
    // Pivot vectors one short or of double type, and 600 doubles of work.
    Vec piv = IntVector(n), shortPiv = IntVector(n - 1), dblPiv = DataVector(n, kDbl), work = DataVector(600, kDbl);
    Vec x = DataVector(n, kDbl), shortX = DataVector(n - 1, kDbl), cx = DataVector(n, kCpx);
    // A two-column X whose row count differs from A's.
    Mat xWrongRows(ZelMatrixAlloc(n + 1, 2, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE));
    Vec sparseX(ZelVectorAlloc(n, ZEL_VECTOR | ZEL_SPARSE | ZEL_DOUBLE));

    struct Row {
        const char* what;
        int32_t got;
        int32_t want;
    } rows[] = {
        {"no solver", ZelLuDecomp(nullptr, real.get(), piv.get(), work.get(), 0), ZEL_E_MISSING},
        {"no A", ZelLuDecomp(s.get(), nullptr, piv.get(), work.get(), 0), ZEL_E_MISSING},
        {"no pivots", ZelLuDecomp(s.get(), real.get(), nullptr, work.get(), 0), ZEL_E_MISSING},
        {"no work for Bunch-Kaufman", ZelLuDecomp(s.get(), real.get(), piv.get(), nullptr, kSym), ZEL_E_MISSING},
        {"short pivots", ZelLuDecomp(s.get(), real.get(), shortPiv.get(), work.get(), 0), ZEL_E_SIZE},
        {"double pivots", ZelLuDecomp(s.get(), real.get(), dblPiv.get(), work.get(), 0), ZEL_E_TYPE},
        {"integer A", ZelLuDecomp(s.get(), ints.get(), piv.get(), work.get(), 0), ZEL_E_TYPE},
        {"Hermitian option, real A", ZelLuDecomp(s.get(), real.get(), piv.get(), work.get(), kHer), ZEL_E_TYPE},
        {"Hermitian kind, real A", ZelLuDecomp(s.get(), herm.get(), piv.get(), work.get(), 0), ZEL_E_TYPE},
        {"not square, symmetric", ZelLuDecomp(s.get(), wide.get(), piv.get(), work.get(), kSym), ZEL_E_SIZE},
        {"solve not square", ZelLuSolve(s.get(), wide.get(), nullptr, x.get(), piv.get(), nullptr, 0, 0), ZEL_E_SIZE},
        {"band without fill-in room", ZelLuDecomp(s.get(), band.get(), piv.get(), work.get(), 0), ZEL_E_INVALID},
        {"factor", ZelLuDecomp(s.get(), real.get(), piv.get(), work.get(), 0), 0},
        {"no X", ZelLuSolve(s.get(), real.get(), nullptr, nullptr, piv.get(), nullptr, 0, 0), ZEL_E_MISSING},
        {"short X", ZelLuSolve(s.get(), real.get(), nullptr, shortX.get(), piv.get(), nullptr, 0, 0), ZEL_E_SIZE},
        {"complex X", ZelLuSolve(s.get(), real.get(), nullptr, cx.get(), piv.get(), nullptr, 0, 0), ZEL_E_TYPE},
        {"sparse X", ZelLuSolve(s.get(), real.get(), nullptr, sparseX.get(), piv.get(), nullptr, 0, 0), ZEL_E_TYPE},
        {"X rows", ZelLuSolve(s.get(), real.get(), nullptr, xWrongRows.get(), piv.get(), nullptr, 0, 0), ZEL_E_SIZE},
        {"solve without pivots", ZelLuSolve(s.get(), real.get(), nullptr, x.get(), nullptr, nullptr, 0, 0),
         ZEL_E_MISSING},
        {"solve", ZelLuSolve(s.get(), real.get(), nullptr, x.get(), piv.get(), nullptr, 0, 0), 0},
        {"Bunch-Kaufman condition without pivots",
         static_cast<int32_t>(ZelLuCondition(s.get(), real.get(), work.get(), 1.0, nullptr, kSym).status),
         ZEL_E_MISSING},
        {"LU condition needs no pivots",
         static_cast<int32_t>(ZelLuCondition(s.get(), real.get(), work.get(), 1.0, nullptr, 0).status), 0},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
    // The last calls succeeded, so the solver ends with status 0.
    EXPECT_EQ(s->status, 0);
}

// Arguments the kit rejects come back as -i and reach the last error.
TEST(LuFamily, KitArgumentErrorsReachTheLastError) {
    Solver s(ZelLuSolverAlloc());
    Vec piv = IntVector(4), work = DataVector(100, kDbl);
    // A matrix with no rows: leading dimension 0 is argument 4 of DGETRF.
    Mat a(ZelMatrixAlloc(2, 2, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE));
    // Zero rows and columns are forced after allocation.
    a->rows = a->columns = 0;
    EXPECT_EQ(ZelLuDecomp(s.get(), a.get(), piv.get(), work.get(), 0), -4);
    EXPECT_EQ(s->status, -4);
    // The kit's argument error comes back as -4, and the last error holds the positive index.
    EXPECT_EQ(ZelGetLastError(), 4);
    // A negative lower band width is a damaged record: refused before the kit.
    Mat plain(ZelMatrixAlloc(4, 4, 1, 1, ZEL_BAND | ZEL_DENSE | ZEL_DOUBLE));
    Mat band(ZelMatrixDenseBandExtend(plain.get()));
    // A negative width is refused with a size error before any kit call.
    band->u.band.kl = -1;
    EXPECT_EQ(ZelLuDecomp(s.get(), band.get(), piv.get(), work.get(), 0), ZEL_E_SIZE);
    // A work vector of no length is argument 7 of DSYTRF.
    Mat sym(ZelMatrixAlloc(2, 2, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE));
    Vec none = DataVector(1, kDbl);
    // The work vector is made to report no length, so the symmetric route hands the kit a zero
    // LWORK.
    none->size = none->capacity = none->count = 0;
    EXPECT_EQ(ZelLuDecomp(s.get(), sym.get(), piv.get(), none.get(), kSym), -7);
    EXPECT_EQ(ZelGetLastError(), 7);
    none->size = none->capacity = none->count = 1;
    // LWORK counts elements of A's type: one double is no complex workspace at all.
    Mat csym(ZelMatrixAlloc(2, 2, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_COMPLEX));
    Vec oneDouble = DataVector(1, kDbl);
    // One double gives zero complex elements of workspace, so the kit again rejects argument 7.
    EXPECT_EQ(ZelLuDecomp(s.get(), csym.get(), piv.get(), oneDouble.get(), kSym), -7);
}

// LU and band LU take M = rows and N = columns: a rectangular matrix is
// factored as the kit factors it directly.
TEST(LuFamily, RectangularFactorisationsMatchTheKit) {
    struct Shape {
        int rows, cols;
        bool band;
    } shapes[] = {{4, 2, false}, {2, 4, false}, {5, 3, true}, {3, 5, true}};
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(testing::Message() << sh.rows << "x" << sh.cols << (sh.band ? " band" : ""));
        Mat a;
        if (sh.band) {
            Mat plain(ZelMatrixAlloc(sh.rows, sh.cols, 1, 1, ZEL_BAND | ZEL_DENSE | ZEL_DOUBLE));
            a.reset(ZelMatrixDenseBandExtend(plain.get()));
        } else {
            a.reset(ZelMatrixAlloc(sh.rows, sh.cols, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE));
        }
        ASSERT_TRUE(a);
        for (int j = 1; j <= sh.cols; ++j)
            for (int i = 1; i <= sh.rows; ++i)
                if (!sh.band || (i - j <= 1 && j - i <= 1)) ZelMatrixSetDouble(a.get(), u(rng), i, j);
        double* data = static_cast<double*>(a->data);
        // The reference copy covers the whole stored buffer, including the extended band rows, and
        // is factored by the kit directly.
        std::vector<double> ref(data, data + a->size);
        // Both routines write min(rows, cols) pivots.
        const int k = std::min(sh.rows, sh.cols);
        std::vector<int> refPiv(k);
        int info = -1;
        if (sh.band) {
            // LDAB = 2 kl + ku + 1 = 4, the layout `dgbtrf_` requires for fill-in room.
            const int kl = 1, ku = 1, ldab = 4;
            dgbtrf_(&sh.rows, &sh.cols, &kl, &ku, ref.data(), &ldab, refPiv.data(), &info);
        } else {
            // The dense leading dimension is the row count.
            dgetrf_(&sh.rows, &sh.cols, ref.data(), &sh.rows, refPiv.data(), &info);
        }
        Solver s(ZelLuSolverAlloc());
        Vec piv = IntVector(k);
        // The return matches the kit's INFO, and the buffers below must match byte for byte, so no
        // reordering or copying is allowed.
        EXPECT_EQ(ZelLuDecomp(s.get(), a.get(), piv.get(), nullptr, 0), info);
        EXPECT_EQ(0, std::memcmp(ref.data(), data, ref.size() * sizeof(double)));
        EXPECT_EQ(0, std::memcmp(refPiv.data(), piv->data, refPiv.size() * sizeof(int)));
    }
}

// A symmetric matrix with a zero diagonal makes Bunch-Kaufman take 2 x 2
// blocks (a negative pivot pair); those pivots are accepted and solve.
TEST(LuFamily, TwoByTwoPivotBlocksSolve) {
    const int n = 4;
    Dense m(n);
    // A zero diagonal leaves no usable 1 x 1 pivot at the start, forcing 2 x 2 blocks.
    const double v[n][n] = {{0, 1, 2, 3}, {1, 0, 4, 5}, {2, 4, 0, 6}, {3, 5, 6, 0}};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) m(i, j) = v[i][j];
    // `ignored` defaults to 0, so dense storage receives the full matrix.
    const Case cases[] = {{"dense U", ZEL_GENERAL, Gen::Symmetric, kSym, false, false},
                          {"dense L", ZEL_GENERAL, Gen::Symmetric, kSym | kLo, false, false},
                          {"packed", ZEL_SYMMETRIC, Gen::Symmetric, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Mat a = Store(c, m, kDbl);
        Solver s(ZelLuSolverAlloc());
        // 65 n doubles of work for the symmetric factorisation and the estimate.
        Vec piv = IntVector(n), work = DataVector(65 * n, kDbl), x = DataVector(n, kDbl);
        ASSERT_EQ(ZelLuDecomp(s.get(), a.get(), piv.get(), work.get(), c.options), 0);
        const int32_t* p = static_cast<int32_t*>(piv->data);
        // A negative pivot entry marks a 2 x 2 block.
        EXPECT_TRUE(std::any_of(p, p + n, [](int32_t q) { return q < 0; }));
        const std::vector<cd> b = {1, 2, 3, 4};
        for (int i = 0; i < n; ++i) SetVec(x.get(), i + 1, b[i]);
        ASSERT_EQ(ZelLuSolve(s.get(), a.get(), nullptr, x.get(), piv.get(), nullptr, 0, c.options), 0);
        std::vector<cd> got(n);
        for (int i = 0; i < n; ++i) got[i] = GetVec(x.get(), i + 1);
        EXPECT_LT(Residual(m, 'N', got, b), 1e-12);
        // The estimate accepts the same block pivots without error.
        EXPECT_EQ(ZelLuCondition(s.get(), a.get(), work.get(), 1.0, piv.get(), c.options).status, 0.0);
    }
}

// The solves and estimates swap rows by the pivots: pivots that no
// factorisation of this order wrote (zeros after a refused call, rows out of
// range, a 2 x 2 block without its partner) are refused and X is untouched.
TEST(LuFamily, PivotsNoFactorisationLeftAreRefused) {
    const int n = 4;
    struct Route {
        const char* label;
        uint32_t shape;
        Gen gen;
        int32_t options;
        uint32_t elem;
        // LU estimates do not read pivots, so bad pivots pass there with status 0.
        bool conditionReadsPivots;
    } routes[] = {
        {"LU", ZEL_GENERAL, Gen::General, 0, kDbl, false},
        {"band", ZEL_BAND, Gen::Band, 0, kDbl, true},
        {"dense symmetric U", ZEL_GENERAL, Gen::Symmetric, kSym, kDbl, true},
        {"dense Hermitian L", ZEL_GENERAL, Gen::Hermitian, kHer | kLo, kCpx, true},
        {"packed symmetric", ZEL_SYMMETRIC, Gen::Symmetric, 0, kCpx, true},
        {"packed Hermitian", ZEL_HERMITIAN, Gen::Hermitian, 0, kCpx, true},
    };
    struct Bad {
        const char* label;
        std::vector<int32_t> pivots;
        bool signedOnly;  // fits LU pivots' range, so only Bunch-Kaufman refuses it
    } bads[] = {
        {"zeros", {0, 0, 0, 0}, false},
        {"row past n", {1, 2, 5, 4}, false},
        {"negative entry", {1, 2, 3, -3}, false},
        {"minus n - 1", {-5, -5, 3, 4}, false},
        {"lone negative at the end a U walk meets last", {-1, 2, 3, 4}, true},
        {"lone negative at the end an L walk meets last", {1, 2, 3, -4}, true},
        {"pair of different blocks", {1, -2, -3, 4}, true},
    };
    std::mt19937 rng(5);
    for (const Route& r : routes) {
        // Dense routes get junk in the lower triangle; packed and band routes get none.
        const Case c{r.label, r.shape, r.gen, r.options, false, false, r.shape == ZEL_GENERAL ? 'L' : '\0'};
        const Dense m = Generate(r.gen, n, r.elem == kCpx, rng);
        Mat a = Store(c, m, r.elem);
        Solver s(ZelLuSolverAlloc());
        Vec piv = IntVector(n), work = DataVector(64 * n, kCpx), x = DataVector(n, r.elem);
        // Each route is factored properly first, so only the pivots overwritten below are wrong.
        ASSERT_EQ(ZelLuDecomp(s.get(), a.get(), piv.get(), work.get(), r.options), 0) << r.label;
        // Only symmetric and Hermitian routes use signed 2 x 2 block pivots.
        const bool signedBlocks = r.gen == Gen::Symmetric || r.gen == Gen::Hermitian;
        for (const Bad& b : bads) {
            if (b.signedOnly && !signedBlocks) continue;
            SCOPED_TRACE(std::string(r.label) + ": " + b.label);
            // Overwrites the valid pivots with the bad pattern while keeping the factors.
            std::memcpy(piv->data, b.pivots.data(), n * sizeof(int32_t));
            // X = (1, ..., n), so the check after a refusal can tell whether X was modified.
            for (int i = 1; i <= n; ++i) SetVec(x.get(), i, cd(i, 0));
            EXPECT_EQ(ZelLuSolve(s.get(), a.get(), nullptr, x.get(), piv.get(), nullptr, 0, r.options), ZEL_E_INVALID);
            EXPECT_EQ(s->status, ZEL_E_INVALID);
            for (int i = 1; i <= n; ++i) EXPECT_EQ(GetVec(x.get(), i), cd(i, 0));
            const ZelConditionResult cr = ZelLuCondition(s.get(), a.get(), work.get(), 1.0, piv.get(), r.options);
            // The estimate refuses the same pivots where it reads them and reports ZEL_E_INVALID
            // as a double.
            EXPECT_EQ(cr.status, r.conditionReadsPivots ? double{ZEL_E_INVALID} : 0.0);
        }
    }
}

}  // namespace
