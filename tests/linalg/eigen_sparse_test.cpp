// ZelEgvSolveS and the kit's interval eigensolver under it: known spectra
// (diagonal, Laplacians, a diagonal B, Hermitian matrices), the solver's
// status codes, agreement with ZelEgvSolve on dense copies, and the objects
// the export must refuse before the solver reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "kit/eigen/contour_eigen.hpp"
#include "kit/eigen/contour_eigen_factor.hpp"
#include "lsq_support.hpp"

namespace {

using namespace lsq_test;

// An n x n symmetric or Hermitian matrix by its upper triangle, 1-based.
struct Entry {
    // Row i and column j are 1-based with i <= j in every builder below; v is complex even for
    // real problems, whose users read only its real part.
    int i, j;
    cplx v;
};
struct Upper {
    int n = 0;
    std::vector<Entry> entries;
};

// One entry (i, i, d[i-1]) per value: Diagonal({1, 2}) gives (1,1,1) and (2,2,2), so the spectrum
// is d itself.
Upper Diagonal(const std::vector<double>& d) {
    Upper u{static_cast<int>(d.size()), {}};
    for (int i = 0; i < u.n; ++i) u.entries.push_back({i + 1, i + 1, d[i]});
    return u;
}
// tridiag(off', 2, off): off = -1 is the Laplacian; off = -i is unitarily
// similar to it, so it has the same spectrum.
Upper Tridiagonal(int n, cplx off) {
    // Only the diagonal and the entry right of it are stored: n = 3 gives (1,1,2), (1,2,off),
    // (2,2,2), (2,3,off), (3,3,2); the lower neighbour is implied by the conjugate mirror in
    // Sparse and DenseCopy.
    Upper u{n, {}};
    for (int i = 1; i <= n; ++i) {
        u.entries.push_back({i, i, 2.0});
        if (i < n) u.entries.push_back({i, i + 1, off});
    }
    return u;
}
// The 5-point Laplacian on a k x k grid (order k^2).
Upper Laplacian2D(int k) {
    Upper u{k * k, {}};
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c) {
            // p numbers the grid point (r, c) row by row from 1: k = 3, r = 1, c = 2 gives p = 6;
            // the right neighbour p+1 and the one below p+k are linked only inside the grid, so
            // edge points get no wrap-around entry.
            const int p = r * k + c + 1;
            u.entries.push_back({p, p, 4.0});
            if (c + 1 < k) u.entries.push_back({p, p + 1, -1.0});
            if (r + 1 < k) u.entries.push_back({p, p + k, -1.0});
        }
    return u;
}
// A seeded sparse matrix with a few entries a row; diagonal `shift` added.
Upper RandomUpper(int n, bool complex, double shift, uint32_t seed) {
    // Four draws per row: slot 4(i-1) feeds the diagonal (real part only, so the matrix stays
    // Hermitian), +1 the neighbour one column right, +2 the one seven columns right; the fourth is
    // drawn but never read.
    auto r = RandomValues<cplx>(4 * n, seed);
    Upper u{n, {}};
    for (int i = 1; i <= n; ++i) {
        u.entries.push_back({i, i, shift + r[4 * (i - 1)].real()});
        for (int step : {1, 7}) {
            // Rows within 1 or 7 of the end lose that neighbour, so row n holds only its diagonal.
            if (i + step > n) continue;
            const cplx v = r[4 * (i - 1) + (step == 1 ? 1 : 2)];
            u.entries.push_back({i, i + step, complex ? v : cplx(v.real(), 0)});
        }
    }
    return u;
}

// The smallest `count` eigenvalues of tridiag(-1, 2, -1) of order n, 2 - 2 cos(k pi / (n + 1)): n
// = 10, k = 1 gives 2 - 2 cos(pi/11) = 0.081014..., the first digits in the tables below.
std::vector<double> LaplacianValues(int n, int count) {
    std::vector<double> v;
    for (int k = 1; k <= count; ++k) v.push_back(2 - 2 * std::cos(k * std::numbers::pi / (n + 1)));
    return v;
}

std::vector<double> Scaled(std::vector<double> v, double f) {
    for (double& x : v) x *= f;
    return v;
}

// shape defaults to Hermitian for complex and symmetric for real; passing another shape builds the
// records RefusedObjects expects to be refused. Each set call is expected to return a positive
// value.
Matrix Sparse(const Upper& u, bool complex, ZelTypeFlags shape = 0) {
    if (shape == 0) shape = complex ? ZEL_HERMITIAN : ZEL_SYMMETRIC;
    Matrix m = NewMatrix(u.n, u.n, shape | ZEL_SPARSE | (complex ? ZEL_COMPLEX : ZEL_DOUBLE));
    for (const Entry& e : u.entries) {
        if (complex) {
            const ZelComplex z{e.v.real(), e.v.imag()};
            EXPECT_GT(ZelMatrixSetComplex(m.get(), &z, e.i, e.j), 0);
        } else {
            EXPECT_GT(ZelMatrixSetDouble(m.get(), e.v.real(), e.i, e.j), 0);
        }
    }
    return m;
}

// The full dense copy, column-major.
template <class T>
Matrix DenseCopy(const Upper& u) {
    // Column-major: entry (i, j) lives at (j-1)*n + (i-1), and its mirror (j, i) takes Conj(v); on
    // the diagonal both writes land in one slot, which the builders keep real.
    std::vector<T> full(static_cast<size_t>(u.n) * u.n, T{});
    for (const Entry& e : u.entries) {
        T v;
        if constexpr (std::is_same_v<T, double>) v = e.v.real();
        else v = e.v;
        full[static_cast<size_t>(e.j - 1) * u.n + (e.i - 1)] = v;
        full[static_cast<size_t>(e.i - 1) * u.n + (e.j - 1)] = Conj(v);
    }
    return General<T>(u.n, u.n, full);
}

// One call with arrays sized for m0.
struct SparseRun {
    Vector W, res;
    Matrix X;
    ZelFeastResult r{};
    bool complex;

    // A's element flag decides everything here: W and X take A's element type, res is always
    // double, and X gets A->rows rows and m0 columns; n = 10, m0 = 6 gives six-entry W and res and
    // a 10 x 6 X. The solve runs in the body, after the arrays exist.
    SparseRun(ZelMatrix* A, ZelMatrix* B, int m0, double emin, double emax) : complex(A->type & ZEL_COMPLEX) {
        const ZelTypeFlags elem = complex ? ZEL_COMPLEX : ZEL_DOUBLE;
        W = NewVector(m0, kDenseVector | elem);
        res = NewVector(m0, kDenseVector | ZEL_DOUBLE);
        X = NewMatrix(A->rows, m0, kDenseGeneral | elem);
        r = ZelEgvSolveS(A, B, W.get(), X.get(), emin, emax, res.get());
    }
    // The values found; complex ones must be (lambda, 0).
    std::vector<double> Values() const {
        // Only the first r.found entries are read; the rest of W carries nothing the tests
        // compare.
        std::vector<double> v;
        for (int k = 0; k < static_cast<int>(r.found); ++k) {
            if (!complex) {
                v.push_back(Data<double>(W.get())[k]);
            } else {
                EXPECT_EQ(Data<cplx>(W.get())[k].imag(), 0.0);
                v.push_back(Data<cplx>(W.get())[k].real());
            }
        }
        return v;
    }
};

// A problem as the tables give it; b.n == 0 for the standard problem.
struct Problem {
    std::string name;
    Upper a, b;
    bool complex;
    double emin, emax;
    // m0 is the subspace size the arrays are sized for; SolverStatus shows that m0 below the count
    // in the interval, or above n, changes the status.
    int m0;
};

// The problem's objects and one call on them.
struct Solved {
    // A and B are declared before run, so they are built first and run's initializer can hand over
    // their pointers; an empty Matrix is passed as B for the standard problem.
    Matrix A, B;
    SparseRun run;
    explicit Solved(const Problem& p)
        : A(Sparse(p.a, p.complex)),
          B(p.b.n > 0 ? Sparse(p.b, p.complex) : Matrix()),
          run(A.get(), B.get(), p.m0, p.emin, p.emax) {}
};

void ExpectValues(const std::vector<double>& got, const std::vector<double>& want, double tol) {
    // The size check is an ASSERT so a short result stops here instead of indexing past the end of
    // got.
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << k;
}

// ---- known spectra ----

struct SpectrumCase {
    Problem p;
    std::vector<double> want;
};

TEST(EgvSolveS, KnownSpectra) {
    // Worked counts: diag 1..10 on [2.5, 6.5] holds 3..6; laplacian 10 on [0, 1] stops at three
    // since the fourth is 2 - 2 cos(4 pi/11) = 1.169; laplacian 100 below 0.05 needs k pi/101 <
    // acos(0.975), so k <= 7; B = 2I halves the values, leaving 0.0405 and 0.159 under 0.3; the
    // 2x2 [[2, i], [-i, 2]] has values 1 and 3; order 20 below 0.5 gives k <= 4, and B = 4I with
    // the window quartered keeps the same four.
    const std::vector<SpectrumCase> cases = {
        {{"diag 1..10", Diagonal({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), {}, false, 2.5, 6.5, 6}, {3, 4, 5, 6}},
        {{"laplacian 10", Tridiagonal(10, -1.0), {}, false, 0, 1, 6}, {0.081014052771, 0.317492934338, 0.690278532109}},
        {{"laplacian 100", Tridiagonal(100, -1.0), {}, false, 0, 0.05, 12}, LaplacianValues(100, 7)},
        // lambda_i = a_i / b_i: 0.5, 2/3, 3, 2, 5/3, 6, 3.5, 8/3, 9, 5.
        {{"diagonal B", Diagonal({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), Diagonal({2, 3, 1, 2, 3, 1, 2, 3, 1, 2}), false, 1.5,
          3.2, 6},
         {5.0 / 3, 2, 8.0 / 3, 3}},
        {{"laplacian, B = 2I", Tridiagonal(10, -1.0), Diagonal(std::vector<double>(10, 2.0)), false, 0, 0.3, 6},
         {0.081014052771 / 2, 0.317492934338 / 2}},
        {{"hermitian 2x2", {2, {{1, 1, 2.0}, {1, 2, cplx(0, 1)}, {2, 2, 2.0}}}, {}, true, 0, 2, 2}, {1}},
        // The complex case with m0 = 8: W holds 8 complex values.
        {{"hermitian tridiagonal", Tridiagonal(20, cplx(0, -1)), {}, true, 0, 0.5, 8}, LaplacianValues(20, 4)},
        {{"hermitian, B = 4I", Tridiagonal(20, cplx(0, -1)), Diagonal(std::vector<double>(20, 4.0)), true, 0, 0.125, 8},
         Scaled(LaplacianValues(20, 4), 0.25)},
    };
    for (const SpectrumCase& c : cases) {
        SCOPED_TRACE(c.p.name);
        Solved s(c.p);
        const SparseRun& run = s.run;
        // An ASSERT inside the loop ends the whole test, so cases after a failing status do not
        // run.
        ASSERT_EQ(run.r.status, 0);
        // A successful solve leaves A's last_error at 0; SolverStatus checks it carries each
        // non-zero status as well.
        EXPECT_EQ(s.A->last_error, 0);
        // r.error is the trace criterion the iteration stopped on.
        EXPECT_LT(run.r.error, 1e-12);
        ExpectValues(run.Values(), c.want, 1e-6);  // the table's digits
        // The trace stops the iteration: values are exact to rounding once
        // the residuals are near its square root.
        for (int k = 0; k < static_cast<int>(run.r.found); ++k) EXPECT_LT(Data<double>(run.res.get())[k], 1e-5);
        if (c.p.complex) {  // every value of W expanded, not only the first M
            for (int k = 0; k < c.p.m0; ++k) EXPECT_EQ(Data<cplx>(run.W.get())[k].imag(), 0.0);
        }
    }
}

TEST(EgvSolveS, LaplacianTableDigits) {
    Matrix A = Sparse(Tridiagonal(10, -1.0), false);
    // A null B selects the standard problem, as Solved does when b.n == 0.
    SparseRun run(A.get(), nullptr, 6, 0, 1);
    ASSERT_EQ(run.r.status, 0);
    // Compared with the closed form rather than the tables' twelve digits, so the tolerance can
    // drop from 1e-6 to 1e-13.
    ExpectValues(run.Values(), LaplacianValues(10, 3), 1e-13);
}

// The vectors are B-orthonormal and A x = lambda B x holds for each.
TEST(EgvSolveS, VectorsBOrthonormal) {
    // A has no diagonal shift, so its values straddle zero and the narrow window [-0.04, 0.04]
    // still finds some; m0 = 10 bounds how many.
    const int n = 30;
    for (bool complex : {false, true}) {
        SCOPED_TRACE(complex ? "complex" : "real");
        const Upper a = RandomUpper(n, complex, 0.0, 5);
        const Upper b = RandomUpper(n, complex, 6.0, 6);  // diagonally dominant: positive definite
        Matrix A = Sparse(a, complex), B = Sparse(b, complex);
        SparseRun run(A.get(), B.get(), 10, -0.04, 0.04);
        ASSERT_EQ(run.r.status, 0);
        ASSERT_GT(run.r.found, 0);
        const int m = static_cast<int>(run.r.found);
        // Full dense copies, column-major, complex in both cases so one check serves real and
        // complex runs; x takes the first m columns of X, read as n-row columns laid end to end.
        std::vector<cplx> ad(n * n), bd(n * n), x(n * m);
        for (const Entry& e : a.entries) {
            ad[(e.j - 1) * n + e.i - 1] = e.v;
            ad[(e.i - 1) * n + e.j - 1] = std::conj(e.v);
        }
        for (const Entry& e : b.entries) {
            bd[(e.j - 1) * n + e.i - 1] = e.v;
            bd[(e.i - 1) * n + e.j - 1] = std::conj(e.v);
        }
        for (int k = 0; k < n * m; ++k)
            x[k] = complex ? Data<cplx>(run.X.get())[k] : cplx(Data<double>(run.X.get())[k], 0);
        const auto bx = Multiply(bd, n, n, x, m), ax = Multiply(ad, n, n, x, m);
        // Used here as X^H (B X), the m x m Gram matrix with entry (i, j) at j*m + i, which must
        // be the identity for B-orthonormal vectors.
        const auto gram = Multiply(x, m, n, bx, m, true);
        const auto values = run.Values();
        for (int i = 0; i < m; ++i) {
            // Each Gram entry within 1e-10 of the identity, and each component of A x - lambda B x
            // within 1e-10 of zero.
            for (int j = 0; j < m; ++j) EXPECT_NEAR(std::abs(gram[j * m + i] - (i == j ? 1.0 : 0.0)), 0.0, 1e-10);
            for (int r = 0; r < n; ++r) EXPECT_NEAR(std::abs(ax[i * n + r] - values[i] * bx[i * n + r]), 0.0, 1e-10);
        }
    }
}

// Every returned pair converged with its value, not only the trace: the
// filter leaves the subspace's columns of very different lengths, and an
// orthonormalisation that squares their spread stops the vectors near the
// square root of the rounding. |A x - lambda B x|_2 / (|A| |x|_2), |A| the
// largest column 2-norm (below the 2-norm, so the bound is the stricter).
TEST(EgvSolveS, VectorsConverge) {
    // The same 200-order random matrices as below, each with diagonal 6 added; with B the window
    // sits near 1 instead of near 6.
    const std::vector<Problem> cases = {
        {"laplacian 10", Tridiagonal(10, -1.0), {}, false, 0, 1, 6},
        {"laplacian 10, B = 2I", Tridiagonal(10, -1.0), Diagonal(std::vector<double>(10, 2.0)), false, 0, 0.3, 6},
        {"grid laplacian", Laplacian2D(20), {}, false, 0, 0.3, 30},
        {"random SPD", RandomUpper(200, false, 6.0, 11), {}, false, 5.8, 6.0, 30},
        {"random SPD, B SPD", RandomUpper(200, false, 6.0, 12), RandomUpper(200, false, 6.0, 13), false, 0.98, 1.0, 30},
        {"hermitian", RandomUpper(200, true, 6.0, 14), {}, true, 5.8, 6.0, 30},
        {"hermitian, B", RandomUpper(200, true, 6.0, 15), RandomUpper(200, true, 6.0, 16), true, 0.98, 1.0, 30},
    };
    for (const Problem& c : cases) {
        SCOPED_TRACE(c.name);
        Solved s(c);
        const SparseRun& run = s.run;
        ASSERT_EQ(run.r.status, 0);
        ASSERT_GT(run.r.found, 0);
        const int n = c.a.n, m = static_cast<int>(run.r.found);
        // With no B the identity is used, so one residual formula covers the standard and
        // generalised problems.
        const Upper one = Diagonal(std::vector<double>(n, 1.0));
        const Upper& b = c.b.n > 0 ? c.b : one;
        std::vector<cplx> ad(n * n), bd(n * n), x(n * m);
        for (const Entry& e : c.a.entries) {
            ad[(e.j - 1) * n + e.i - 1] = e.v;
            ad[(e.i - 1) * n + e.j - 1] = std::conj(e.v);
        }
        for (const Entry& e : b.entries) {
            bd[(e.j - 1) * n + e.i - 1] = e.v;
            bd[(e.i - 1) * n + e.j - 1] = std::conj(e.v);
        }
        // anorm is the largest column 2-norm of the full dense A, built from both triangles.
        double anorm = 0;
        for (int j = 0; j < n; ++j) {
            double col = 0;
            for (int i = 0; i < n; ++i) col += std::norm(ad[j * n + i]);
            anorm = std::max(anorm, std::sqrt(col));
        }
        for (int k = 0; k < n * m; ++k)
            x[k] = c.complex ? Data<cplx>(run.X.get())[k] : cplx(Data<double>(run.X.get())[k], 0);
        const auto ax = Multiply(ad, n, n, x, m), bx = Multiply(bd, n, n, x, m);
        const auto values = run.Values();
        for (int i = 0; i < m; ++i) {
            double r = 0, xn = 0;
            for (int k = 0; k < n; ++k) {
                r += std::norm(ax[i * n + k] - values[i] * bx[i * n + k]);
                xn += std::norm(x[i * n + k]);
            }
            // Relative residual of vector i: sqrt(r) is |A x - lambda B x|_2 and sqrt(xn) is
            // |x|_2.
            EXPECT_LE(std::sqrt(r) / (anorm * std::sqrt(xn)), 1e-10) << i;
        }
    }
}

// The no-pivot factorisations of z B - A under the solver: M X = R and
// M^T X = R for several right-hand sides at once, M complex symmetric (real
// problems) or general with a Hermitian pattern (Hermitian ones).
TEST(ContourEigenKit, ShiftedFactorSolves) {
    // z has a non-zero imaginary part, so z B - A is built off the real axis, where the real
    // spectrum of these problems lies.
    const int n = 300, cols = 3;
    const std::complex<double> z(0.3, 0.05);
    for (bool symmetric : {true, false}) {
        SCOPED_TRACE(symmetric ? "L L^T" : "L U");
        // With the same n, both RandomUpper calls push entries at the same (i, j) in the same
        // order, so entry k of a and of b share a slot; the ASSERT below checks that.
        const Upper a = RandomUpper(n, !symmetric, 0.0, 21), b = RandomUpper(n, !symmetric, 6.0, 22);
        // The union pattern, rows sorted: both tables hold the same slots.
        std::vector<int> ia(1, 1), ja;
        std::vector<cplx> upper, lower, dense(n * n);
        for (int i = 1; i <= n; ++i) {
            for (size_t k = 0; k < a.entries.size(); ++k) {
                const Entry& e = a.entries[k];
                if (e.i != i) continue;
                ASSERT_EQ(b.entries[k].j, e.j);
                // Diagonal entries keep only their real part so the shifted matrix keeps a real B
                // and A on its diagonal.
                const cplx av = e.i == e.j ? cplx(e.v.real()) : e.v;
                const cplx bv = e.i == e.j ? cplx(b.entries[k].v.real()) : b.entries[k].v;
                ja.push_back(e.j);
                upper.push_back(z * bv - av);
                // The mirrored entry (j, i) of z B - A is z conj(b) - conj(a); for real problems
                // it equals the upper one, which is why symmetric mode mirrors upper instead.
                lower.push_back(z * std::conj(bv) - std::conj(av));
                dense[(e.j - 1) * n + e.i - 1] = upper.back();
                dense[(e.i - 1) * n + e.j - 1] = symmetric ? upper.back() : lower.back();
            }
            ia.push_back(static_cast<int>(ja.size()) + 1);
        }
        kit::ShiftedFactor factor;
        // Analyse takes the pattern, then Factorise the values into f; Solve below uses both.
        ASSERT_EQ(factor.Analyse(n, ia.data(), ja.data(), symmetric), 0);
        kit::ShiftedFactor::Numeric f;
        ASSERT_EQ(factor.Factorise(upper.data(), lower.data(), f), 0);
        std::vector<cplx> work;
        for (bool transposed : {false, true}) {
            SCOPED_TRACE(transposed ? "transposed" : "as is");
            auto r = RandomValues<cplx>(n * cols, 23);
            std::vector<cplx> rows(n * cols), x(n * cols);
            // The right-hand sides go through ToRows before Solve and come back through FromRows
            // after, and the check uses the column-major x.
            factor.ToRows(cols, r.data(), rows.data());
            factor.Solve(f, transposed, cols, rows.data(), work);
            factor.FromRows(cols, rows.data(), x.data());
            for (int c = 0; c < cols; ++c)
                for (int i = 0; i < n; ++i) {
                    cplx got = 0;
                    for (int j = 0; j < n; ++j)
                        got += (transposed ? dense[i * n + j] : dense[j * n + i]) * x[c * n + j];
                    EXPECT_NEAR(std::abs(got - r[c * n + i]), 0.0, 1e-12);
                }
        }
    }
    // A value that is not finite is refused.
    std::vector<int> ia = {1, 2, 3}, ja = {1, 2};
    std::vector<cplx> v = {cplx(1, 1), cplx(std::nan(""), 0)};
    kit::ShiftedFactor factor;
    ASSERT_EQ(factor.Analyse(2, ia.data(), ja.data(), true), 0);
    kit::ShiftedFactor::Numeric f;
    EXPECT_EQ(factor.Factorise(v.data(), nullptr, f), kit::ShiftedFactor::kFailed);
    // Without pivoting, a pivot that comes out zero is refused, not divided by.
    const std::vector<int> ib = {1, 3, 4}, jb = {1, 2, 2};
    const struct {
        const char* name;
        std::vector<cplx> values;  // upper triangle; the mirror holds the same
    } singular[] = {
        {"zero diagonal", {0.0, 1.0, 0.0}},
        {"zero after the update", {1.0, 1.0, 1.0}},
    };
    for (bool symmetric : {true, false})
        for (const auto& c : singular) {
            SCOPED_TRACE(testing::Message() << c.name << (symmetric ? ", L L^T" : ", L U"));
            kit::ShiftedFactor g;
            ASSERT_EQ(g.Analyse(2, ib.data(), jb.data(), symmetric), 0);
            // The same array serves as upper and lower since each case's mirror equals its upper
            // triangle.
            EXPECT_EQ(g.Factorise(c.values.data(), c.values.data(), f), kit::ShiftedFactor::kFailed);
        }
}

// ---- agreement with the dense solver ----

template <class T>
std::vector<double> DenseValues(const Upper& a, const Upper* b, double emin, double emax) {
    // Dense copies of A and B go to ZelEgvSolve; the returned count is read from info's second
    // entry and only that many W entries are kept.
    const int n = a.n;
    Matrix A = DenseCopy<T>(a);
    Matrix B = b != nullptr ? DenseCopy<T>(*b) : Matrix();
    Vector W = NewVector(n, kDenseVector | ElemFlag<T>());
    Vector ifail = NewVector(n, kDenseVector | ZEL_INT), info = NewVector(5 * n + 1, kDenseVector | ZEL_INT);
    Vector work = NewVector(64 * n, kDenseVector | ElemFlag<T>()),
           rwork = NewVector(7 * n + 1, kDenseVector | ZEL_DOUBLE);
    EXPECT_EQ(ZelEgvSolve(A.get(), B.get(), W.get(), nullptr, ifail.get(), emin, emax, 1, 0, 0.0, work.get(),
                          rwork.get(), info.get(), nullptr),
              0);
    std::vector<double> v;
    for (int k = 0; k < Data<int32_t>(info.get())[1]; ++k) {
        if constexpr (std::is_same_v<T, double>) v.push_back(Data<double>(W.get())[k]);
        else v.push_back(Data<cplx>(W.get())[k].real());
    }
    return v;
}

TEST(EgvSolveS, AgreesWithDenseSolver) {
    const std::vector<Problem> cases = {
        {"random real", RandomUpper(60, false, 0.0, 1), {}, false, -0.5, 0.3, 16},
        {"random complex", RandomUpper(60, true, 0.0, 2), {}, true, -0.2, 0.6, 16},
        {"random real, B", RandomUpper(60, false, 0.0, 3), RandomUpper(60, false, 5.0, 4), false, -0.05, 0.05, 12},
        {"random complex, B", RandomUpper(60, true, 0.0, 7), RandomUpper(60, true, 5.0, 8), true, -0.05, 0.05, 12},
        {"grid laplacian", Laplacian2D(12), {}, false, 0.5, 1.2, 20},
    };
    for (const Problem& c : cases) {
        SCOPED_TRACE(c.name);
        Solved s(c);
        const SparseRun& run = s.run;
        ASSERT_EQ(run.r.status, 0);
        const Upper* b = c.b.n > 0 ? &c.b : nullptr;
        const auto want =
            c.complex ? DenseValues<cplx>(c.a, b, c.emin, c.emax) : DenseValues<double>(c.a, b, c.emin, c.emax);
        // |A|_1: the largest column sum, each off-diagonal entry in two columns.
        std::vector<double> column(c.a.n, 0.0);
        for (const Entry& e : c.a.entries) {
            column[e.j - 1] += std::abs(e.v);
            if (e.i != e.j) column[e.i - 1] += std::abs(e.v);
        }
        // A window holding no values would let two empty lists agree, so at least one dense value
        // is required.
        ASSERT_GT(want.size(), 0u);
        ExpectValues(run.Values(), want, 1e-10 * *std::max_element(column.begin(), column.end()));
    }
}

// ---- the solver's status codes ----

TEST(EgvSolveS, SolverStatus) {
    struct Case {
        Problem p;
        int32_t status;
    };
    // diag 1..10 has no value in [10.2, 11] (status 1), four in [2.5, 6.5] against m0 = 3 (status
    // 3), and n = 10 against m0 = 11 (status 201); emin not below emax, or NaN, gives 200, and B
    // with a negative or zero diagonal entry gives -4.
    const Upper diag = Diagonal({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const std::vector<Case> cases = {
        {{"empty interval", diag, {}, false, 10.2, 11, 4}, 1},
        {{"m0 below the count", diag, {}, false, 2.5, 6.5, 3}, 3},
        {{"m0 below the count, complex", Tridiagonal(20, cplx(0, -1)), {}, true, 0, 0.5, 2}, 3},
        {{"emin = emax", diag, {}, false, 3, 3, 4}, 200},
        {{"emin > emax", diag, {}, false, 4, 3, 4}, 200},
        {{"emin NaN", diag, {}, false, std::nan(""), 3, 4}, 200},
        {{"m0 > n", diag, {}, false, 2.5, 6.5, 11}, 201},
        {{"B indefinite", diag, Diagonal({1, -1, 1, 1, 1, 1, 1, 1, 1, 1}), false, 2.5, 6.5, 6}, -4},
        {{"B indefinite, complex", Tridiagonal(10, cplx(0, 1)), Diagonal({1, 1, 1, 0, 1, 1, 1, 1, 1, 1}), true, 0, 1,
          6},
         -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p.name);
        Solved s(c.p);
        const SparseRun& run = s.run;
        EXPECT_EQ(run.r.status, c.status);
        // The status is also recorded in A's last_error, for every case here.
        EXPECT_EQ(s.A->last_error, c.status);
        // With m0 below the count, m0 values are still written and each lies inside the window.
        if (c.status == 3) {
            // Values were written: on the complex path they are complex values.
            EXPECT_EQ(run.r.found, c.p.m0);
            for (double v : run.Values()) {
                EXPECT_GE(v, c.p.emin);
                EXPECT_LE(v, c.p.emax);
            }
        }
        // Failure codes, interval or size (200 and up) and negative ones, leave found at zero.
        if (c.status >= 200 || c.status < 0) {
            EXPECT_EQ(run.r.found, 0.0);
        }
    }
}

// Non-finite values reach the factorisations or the reduced problem: a
// failure status, nothing written.
TEST(EgvSolveS, NonFiniteValuesFail) {
    for (bool complex : {false, true}) {
        SCOPED_TRACE(complex ? "complex" : "real");
        Upper a = Tridiagonal(10, complex ? cplx(0, 1) : cplx(-1, 0));
        // Entry 4 of the tridiagonal list is the diagonal of row 3, pushed after (1,1), (1,2),
        // (2,2) and (2,3).
        a.entries[4].v = std::nan("");
        Solved s({"nan", a, {}, complex, 0, 1, 6});
        EXPECT_LT(s.run.r.status, 0);
        EXPECT_EQ(s.run.r.found, 0.0);
    }
}

// ---- refused objects ----

// A record whose data pointer and counts describe `bytes` of a buffer that
// is larger, with a guard pattern after it, so a write past the end shows.
struct Guarded {
    std::vector<double> buffer;
    ZelVector v{};
    Guarded(ZelTypeFlags flags, int count, int capacity_elements, int width)
        : buffer(2 * (capacity_elements * width / 8) + 16, -7.0) {
        v.type = flags;
        v.data = buffer.data();
        v.size = v.count = count;
        v.capacity = capacity_elements;
    }
    // True when every double from index `from` to the end still holds the sentinel.
    bool Untouched(size_t from) const {
        for (size_t i = from; i < buffer.size(); ++i)
            if (buffer[i] != -7.0) return false;
        return true;
    }
};

TEST(EgvSolveS, WMeasuredByWhatItHolds) {
    const Upper a = Tridiagonal(20, cplx(0, -1));
    Matrix A = Sparse(a, true);
    Matrix X = NewMatrix(20, 8, kDenseGeneral | ZEL_COMPLEX);
    Vector res = NewVector(8, kDenseVector | ZEL_DOUBLE);
    // Eight doubles cannot take eight complex values.
    Guarded shortW(kDenseVector | ZEL_DOUBLE, 8, 8, 8);
    EXPECT_EQ(ZelEgvSolveS(A.get(), nullptr, &shortW.v, X.get(), 0, 0.5, res.get()).status, ZEL_E_SIZE);
    EXPECT_TRUE(shortW.Untouched(0));
    // Room for sixteen doubles: the eight values arrive as complex values.
    Guarded roomy(kDenseVector | ZEL_DOUBLE, 8, 16, 8);
    // The same type flags but room for sixteen doubles: the record is measured by capacity, and
    // the four values in [0, 0.5] arrive as (real, 0) pairs.
    const ZelFeastResult r = ZelEgvSolveS(A.get(), nullptr, &roomy.v, X.get(), 0, 0.5, res.get());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.found, 4.0);
    const auto want = LaplacianValues(20, 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(roomy.buffer[2 * k], want[k], 1e-12);
        EXPECT_EQ(roomy.buffer[2 * k + 1], 0.0);
    }
    // Doubles 16 onward stay sentinels: the eight complex values fill exactly the first sixteen.
    EXPECT_TRUE(roomy.Untouched(16));
}

TEST(EgvSolveS, RefusedObjects) {
    const Upper lap = Tridiagonal(10, -1.0);
    struct Case {
        std::string name;
        std::function<int32_t()> call;
        int32_t status;
    };
    Matrix A = Sparse(lap, false), Ac = Sparse(Tridiagonal(10, cplx(0, 1)), true);
    Matrix X = NewMatrix(10, 6, kDenseGeneral | ZEL_DOUBLE), Xc = NewMatrix(10, 6, kDenseGeneral | ZEL_COMPLEX);
    Vector W = NewVector(6, kDenseVector | ZEL_DOUBLE), Wc = NewVector(6, kDenseVector | ZEL_COMPLEX);
    Vector res = NewVector(6, kDenseVector | ZEL_DOUBLE), resShort = NewVector(5, kDenseVector | ZEL_DOUBLE);
    Vector resInt = NewVector(6, kDenseVector | ZEL_INT);
    Matrix XShort = NewMatrix(10, 5, kDenseGeneral | ZEL_DOUBLE), XRows = NewMatrix(12, 6, kDenseGeneral | ZEL_DOUBLE);
    Matrix dense = DenseCopy<double>(lap);
    Matrix general = Sparse(lap, false, ZEL_GENERAL);
    Matrix complexSym = Sparse(Tridiagonal(10, cplx(0, 1)), true, ZEL_SYMMETRIC);
    Matrix ints = NewMatrix(10, 10, ZEL_SYMMETRIC | ZEL_SPARSE | ZEL_INT);
    Matrix nonSquare = NewMatrix(10, 12, ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE);
    Matrix B9 = Sparse(Tridiagonal(9, -1.0), false), Bc = Sparse(Diagonal(std::vector<double>(10, 1.0)), true);
    Matrix badCol = Sparse(lap, false), badStart = Sparse(lap, false), lower = Sparse(lap, false);
    Matrix repeat = Sparse(lap, false);
    // Row 2's second entry, column 3, moved past order 10.
    badCol->u.csr.col_index[3] = 11;
    badStart->u.csr.row_start[2] = 1;
    badStart->u.csr.row_end[1] = 1;
    // Row 2 is entries 2 and 3 of the 0-based arrays, after row 1's (1,1) and (1,2).
    lower->u.csr.col_index[2] = 1;   // row 2's first entry moved left of the diagonal
    repeat->u.csr.col_index[3] = 2;  // row 2 holds column 2 twice
    // Every case solves on [0, 1]; only the objects passed differ.
    auto solve = [&](ZelMatrix* a, ZelMatrix* b, ZelVector* w, void* x, ZelVector* r) {
        return ZelEgvSolveS(a, b, w, x, 0, 1, r).status;
    };
    const std::vector<Case> cases = {
        {"X missing", [&] { return solve(A.get(), nullptr, W.get(), nullptr, res.get()); }, ZEL_E_MISSING},
        {"res missing", [&] { return solve(A.get(), nullptr, W.get(), X.get(), nullptr); }, ZEL_E_MISSING},
        {"X short", [&] { return solve(A.get(), nullptr, W.get(), XShort.get(), res.get()); }, ZEL_E_SIZE},
        {"X of other rows", [&] { return solve(A.get(), nullptr, W.get(), XRows.get(), res.get()); }, ZEL_E_SIZE},
        {"X complex for real A", [&] { return solve(A.get(), nullptr, W.get(), Xc.get(), res.get()); }, ZEL_E_TYPE},
        {"res short", [&] { return solve(A.get(), nullptr, W.get(), X.get(), resShort.get()); }, ZEL_E_SIZE},
        {"res integer", [&] { return solve(A.get(), nullptr, W.get(), X.get(), resInt.get()); }, ZEL_E_TYPE},
        {"W complex for real A", [&] { return solve(A.get(), nullptr, Wc.get(), X.get(), res.get()); }, ZEL_E_TYPE},
        {"A dense", [&] { return solve(dense.get(), nullptr, W.get(), X.get(), res.get()); }, ZEL_E_TYPE},
        {"A sparse general", [&] { return solve(general.get(), nullptr, W.get(), X.get(), res.get()); }, ZEL_E_TYPE},
        {"A complex symmetric", [&] { return solve(complexSym.get(), nullptr, Wc.get(), Xc.get(), res.get()); },
         ZEL_E_TYPE},
        {"A integer", [&] { return solve(ints.get(), nullptr, W.get(), X.get(), res.get()); }, ZEL_E_TYPE},
        {"A not square", [&] { return solve(nonSquare.get(), nullptr, W.get(), X.get(), res.get()); }, ZEL_E_TYPE},
        {"B of another order", [&] { return solve(A.get(), B9.get(), W.get(), X.get(), res.get()); }, ZEL_E_SIZE},
        {"B of another type", [&] { return solve(A.get(), Bc.get(), W.get(), X.get(), res.get()); }, ZEL_E_TYPE},
        {"B dense", [&] { return solve(A.get(), dense.get(), W.get(), X.get(), res.get()); }, ZEL_E_TYPE},
        {"column out of range", [&] { return solve(badCol.get(), nullptr, W.get(), X.get(), res.get()); },
         ZEL_E_INVALID},
        {"row starts falling", [&] { return solve(badStart.get(), nullptr, W.get(), X.get(), res.get()); },
         ZEL_E_INVALID},
        {"entry below the diagonal", [&] { return solve(lower.get(), nullptr, W.get(), X.get(), res.get()); },
         ZEL_E_INVALID},
        {"column repeated", [&] { return solve(repeat.get(), nullptr, W.get(), X.get(), res.get()); }, ZEL_E_INVALID},
        {"B damaged", [&] { return solve(A.get(), badCol.get(), W.get(), X.get(), res.get()); }, ZEL_E_INVALID},
        {"complex A fine", [&] { return solve(Ac.get(), nullptr, Wc.get(), Xc.get(), res.get()); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // W and res are reset to the sentinel before each case, so a refusal is shown to write
        // neither; only their first entries are compared.
        std::fill_n(Data<double>(W.get()), 6, -7.0);
        std::fill_n(Data<double>(res.get()), 6, -7.0);
        EXPECT_EQ(c.call(), c.status);
        if (c.status != 0) {
            EXPECT_EQ(Data<double>(W.get())[0], -7.0);
            EXPECT_EQ(Data<double>(res.get())[0], -7.0);
        }
    }
    // A record that is not square: refused by its size, not read.
    Matrix square = Sparse(lap, false);
    // The record claims 12 columns while its data is still 10 x 10; the size check refuses it and
    // records ZEL_E_SIZE in last_error.
    square->columns = 12;
    EXPECT_EQ(solve(square.get(), nullptr, W.get(), X.get(), res.get()), ZEL_E_SIZE);
    EXPECT_EQ(square->last_error, ZEL_E_SIZE);
}

TEST(EgvSolveS, MissingAOrWWritesNothing) {
    Matrix A = Sparse(Tridiagonal(10, -1.0), false);
    Matrix X = NewMatrix(10, 6, kDenseGeneral | ZEL_DOUBLE);
    Vector W = NewVector(6, kDenseVector | ZEL_DOUBLE), res = NewVector(6, kDenseVector | ZEL_DOUBLE);
    // A non-zero last_error beforehand shows that a refusal for a missing W leaves A's last_error
    // as it was.
    A->last_error = 77;
    for (const ZelFeastResult r : {ZelEgvSolveS(nullptr, nullptr, W.get(), X.get(), 0, 1, res.get()),
                                   ZelEgvSolveS(A.get(), nullptr, nullptr, X.get(), 0, 1, res.get())}) {
        EXPECT_EQ(r.status, ZEL_E_MISSING);
        EXPECT_EQ(r.found, 0.0);
        EXPECT_EQ(r.error, 0.0);
    }
    EXPECT_EQ(A->last_error, 77);
}

// ---- the kit's own parameters ----

TEST(ContourEigenKit, DefaultsAndParameterChecks) {
    int fpm[kit::kContourParams];
    // Every slot starts at -1, so the check below shows the init writes all kit::kContourParams
    // entries.
    std::fill_n(fpm, kit::kContourParams, -1);
    kit::ContourEigenInit(fpm);
    const int head[] = {0, 8, 12, 20, 0, 0, 5};
    for (int i = 0; i < kit::kContourParams; ++i) EXPECT_EQ(fpm[i], i < 7 ? head[i] : 0) << i;

    // diag(1..10) on [2.5, 6.5] through the kit.
    std::vector<int> ia(11), ja(10);
    std::vector<double> a(10), e(6), x(60), res(6);
    // 1-based CSR of diag(1..10): row i holds only column i, and ia[10] = 11 closes the last row.
    for (int i = 0; i < 10; ++i) ia[i] = ja[i] = i + 1, a[i] = i + 1;
    ia[10] = 11;
    auto run = [&](int* p) {
        double eps = 0;
        int loop = 0, m = 0, info = 0;
        kit::ContourEigen('U', 10, a.data(), ia.data(), ja.data(), p, &eps, &loop, 2.5, 6.5, 6, e.data(), x.data(), &m,
                          res.data(), &info);
        // Success returns m and failure returns info, so one number per case covers both:
        // diag(1..10) on [2.5, 6.5] gives m = 4.
        return info == 0 ? m : info;
    };
    struct Case {
        int entry, value, want;
    };
    // Each refused value gives 100 plus the entry it was put in: entry 1 set to 7 gives 101, entry
    // 0 set to 2 gives 100; accepted values still find the four.
    const Case cases[] = {{1, 7, 101}, {1, 16, 4}, {1, 3, 4},   {2, 17, 102}, {3, -1, 103},
                          {4, 2, 104}, {5, 1, 4},  {5, 2, 105}, {0, 2, 100},  {2, 6, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry * 100 + c.value);
        kit::ContourEigenInit(fpm);
        fpm[c.entry] = c.value;
        EXPECT_EQ(run(fpm), c.want);
    }
    // The caller's start subspace: the eigenvectors themselves converge at once.
    kit::ContourEigenInit(fpm);
    fpm[4] = 1;
    std::fill(x.begin(), x.end(), 0.0);
    // x is column-major with 10 rows, so column k gets a 1 in 0-based row k+1: e_2 .. e_7, which
    // contain the eigenvectors for 3, 4, 5 and 6.
    for (int k = 0; k < 6; ++k) x[k * 10 + k + 1] = 1.0;  // e_2 .. e_7
    EXPECT_EQ(run(fpm), 4);
    // Runs repeat: the solver's start is seeded.
    kit::ContourEigenInit(fpm);
    run(fpm);
    const auto first = x;
    run(fpm);
    // Exact equality: two runs from the default start leave bitwise the same x.
    EXPECT_EQ(first, x);
}

}  // namespace
