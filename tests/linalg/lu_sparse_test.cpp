// The LU family's sparse path and the kit's sparse direct solver under it: a
// table over every solver type, real and complex, solved for three right-hand
// sides and judged by the residual against a dense copy; failures of the
// factorisation; objects the path must refuse; the release in all three
// places; the kit's own phases, systems and parameters; and a count of the
// process's threads around large factorisations.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "kit/sparse/sparse_direct.hpp"
#include "linalg/lu.hpp"
#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using cd = std::complex<double>;
using Mat = zel::MatrixOwner;
using Vec = zel::VectorOwner;
using Solver = zel::SolverOwner;

// kSym turns a general matrix into the structurally symmetric type, and kPd selects the positive
// definite types, as the kTypes rows pair them; both are passed as the LU options word.
constexpr int32_t kSym = ZEL_LU_SYMMETRIC, kPd = ZEL_LU_POSITIVE_DEFINITE;

// The form decides which entries MakeMatrix fills, which triangle ToSparse stores and which shape
// flag the sparse object gets.
enum class Form { General, Symmetric, Hermitian, Upper, Lower };

// A logical n x n matrix, row-major, 0-based.
struct Dense {
    // v is row-major, so entry (i, j) sits at i * n + j; real cases keep a zero imaginary part, so
    // one Dense serves both element types.
    int n;
    std::vector<cd> v;
    explicit Dense(int n_) : n(n_), v(static_cast<size_t>(n_) * n_) {}
    cd& operator()(int i, int j) { return v[static_cast<size_t>(i) * n + j]; }
    cd operator()(int i, int j) const { return v[static_cast<size_t>(i) * n + j]; }
};

// A non-singular matrix of the form: a few random off-diagonal entries a row
// and a dominant diagonal, positive when pd, else of alternating sign.
Dense MakeMatrix(Form form, bool complex, bool pd, int n, unsigned seed) {
    // A fixed seed makes every case draw the same matrix on each run.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::uniform_int_distribution<int> col(0, n - 1);
    // Real cases take one draw and a zero imaginary part, so the real and complex streams of the
    // same seed diverge.
    auto value = [&] { return complex ? cd(u(rng), u(rng)) : cd(u(rng), 0); };
    Dense m(n);
    for (int i = 0; i < n; ++i) {
        // Three column draws a row give at most three own off-diagonal entries; a draw that hits
        // the diagonal is skipped, and a repeated column overwrites the earlier value.
        for (int t = 0; t < 3; ++t) {
            int r = i, c = col(rng);
            if (c == r) continue;
            // Under Upper a draw at row 5, column 2 is swapped to (2, 5), and under Lower the
            // other way, so the triangular forms never store an entry outside their triangle.
            if ((form == Form::Upper && c < r) || (form == Form::Lower && c > r)) std::swap(r, c);
            const cd v = value();
            m(r, c) = v;
            // Mirroring keeps the symmetric and Hermitian forms exact, so storing only the upper
            // triangle later loses nothing.
            if (form == Form::Symmetric) m(c, r) = v;
            if (form == Form::Hermitian) m(c, r) = std::conj(v);
        }
    }
    for (int i = 0; i < n; ++i) {
        // The diagonal cycles through 12, 13 and 14: row 4 gets 12 + 4 % 3 = 13.
        const double d = 12.0 + i % 3;
        // Without pd, odd rows get the negated value, e.g. row 1 gets -13, so the non-definite
        // cases carry diagonal entries of both signs.
        m(i, i) = pd || i % 2 == 0 ? d : -d;
        // The Hermitian diagonal must stay real, so only the other complex forms get the added
        // imaginary unit.
        if (complex && form != Form::Hermitian) m(i, i) += cd(0, 1);
    }
    return m;
}

// Lower falls to the default branch; every other form has its own case.
uint32_t ShapeFlags(Form f) {
    switch (f) {
        case Form::General: return ZEL_GENERAL;
        case Form::Symmetric: return ZEL_SYMMETRIC;
        case Form::Hermitian: return ZEL_HERMITIAN;
        case Form::Upper: return ZEL_UPPER;
        default: return ZEL_LOWER;
    }
}

// i and j are 1-based here. A failed ASSERT_GT only returns from this helper, and the calling test
// goes on with the element missing.
void SetElement(ZelMatrix* m, int i, int j, cd v) {
    int32_t pos;
    // Any type without the double flag is written as complex.
    if (m->type & ZEL_DOUBLE) {
        pos = ZelMatrixSetDouble(m, v.real(), i, j);
    } else {
        const ZelComplex z{v.real(), v.imag()};
        pos = ZelMatrixSetComplex(m, &z, i, j);
    }
    ASSERT_GT(pos, 0) << i << "," << j;
}

// The sparse object of a dense matrix: every non-zero, or the upper triangle
// for the symmetric and Hermitian kinds.
Mat ToSparse(const Dense& d, Form form, uint32_t elem) {
    // The object is square and sparse, with the form's shape flag and the requested element type.
    Mat m(ZelMatrixAlloc(d.n, d.n, 0, 0, ShapeFlags(form) | ZEL_SPARSE | elem));
    // Symmetric and Hermitian objects get only j >= i, since the mirrored half is implied by the
    // type.
    const bool upperOnly = form == Form::Symmetric || form == Form::Hermitian;
    // The diagonal is stored even when it is zero, so every row holds at least one element.
    for (int i = 0; i < d.n; ++i)
        for (int j = upperOnly ? i : 0; j < d.n; ++j)
            if (d(i, j) != cd(0) || i == j) SetElement(m.get(), i + 1, j + 1, d(i, j));
    return m;
}

// A dense n x k general matrix, read column-major by At and Put, so column c starts at c * n.
Mat DenseColumns(int n, int k, uint32_t elem) {
    return Mat(ZelMatrixAlloc(n, k, 0, 0, ZEL_GENERAL | ZEL_DENSE | elem));
}

// Reads element p as complex whatever the element type, so the residual code runs unchanged for
// both.
cd At(const ZelMatrix* m, size_t p) {
    if (m->type & ZEL_DOUBLE) return static_cast<const double*>(m->data)[p];
    const ZelComplex z = static_cast<const ZelComplex*>(m->data)[p];
    return {z.re, z.im};
}
// For a double matrix the imaginary part is dropped.
void Put(ZelMatrix* m, size_t p, cd v) {
    if (m->type & ZEL_DOUBLE) static_cast<double*>(m->data)[p] = v.real();
    else static_cast<ZelComplex*>(m->data)[p] = {v.real(), v.imag()};
}

// max |A x - b| / (|A| |x| + |b|) over the columns.
double Residual(const Dense& a, const ZelMatrix* b, const ZelMatrix* x) {
    double worst = 0;
    const int n = a.n;
    // The columns of B set the loop count; X is read with the same stride n, so X needs n rows and
    // at least as many columns.
    for (int c = 0; c < b->columns; ++c) {
        double anorm = 0, xnorm = 0, bnorm = 0, rnorm = 0;
        for (int i = 0; i < n; ++i) {
            cd r = -At(b, static_cast<size_t>(c) * n + i);
            double row = 0;
            for (int j = 0; j < n; ++j) {
                r += a(i, j) * At(x, static_cast<size_t>(c) * n + j);
                row += std::abs(a(i, j));
            }
            // anorm is the largest absolute row sum, the infinity norm of A.
            anorm = std::max(anorm, row);
            xnorm = std::max(xnorm, std::abs(At(x, static_cast<size_t>(c) * n + i)));
            bnorm = std::max(bnorm, std::abs(At(b, static_cast<size_t>(c) * n + i)));
            rnorm = std::max(rnorm, std::abs(r));
        }
        // With rnorm 1e-15, anorm 20, xnorm 0.5 and bnorm 1 the column scores 1e-15 / 11; the
        // worst column decides the result.
        worst = std::max(worst, rnorm / (anorm * xnorm + bnorm));
    }
    return worst;
}

// options go to both the decomposition and the solve; mtype is the number ZelSparseMatrixType must
// derive from the object's type and those options.
struct TypeCase {
    const char* name;
    Form form;
    uint32_t elem;
    int32_t options;
    int mtype;
};

// The triangular rows map to the unsymmetric numbers 11 and 13, the same as general matrices
// without kSym.
const TypeCase kTypes[] = {
    {"real unsymmetric", Form::General, ZEL_DOUBLE, 0, 11},
    {"real structurally symmetric", Form::General, ZEL_DOUBLE, kSym, 1},
    {"complex unsymmetric", Form::General, ZEL_COMPLEX, 0, 13},
    {"complex structurally symmetric", Form::General, ZEL_COMPLEX, kSym, 3},
    {"real symmetric positive definite", Form::Symmetric, ZEL_DOUBLE, kPd, 2},
    {"real symmetric indefinite", Form::Symmetric, ZEL_DOUBLE, 0, -2},
    {"complex symmetric", Form::Symmetric, ZEL_COMPLEX, 0, 6},
    {"Hermitian positive definite", Form::Hermitian, ZEL_COMPLEX, kPd, 4},
    {"Hermitian indefinite", Form::Hermitian, ZEL_COMPLEX, 0, -4},
    {"real upper triangular", Form::Upper, ZEL_DOUBLE, 0, 11},
    {"complex lower triangular", Form::Lower, ZEL_COMPLEX, 0, 13},
};

TEST(LuSparse, EveryTypeSolvesThreeRightHandSides) {
    constexpr int n = 40, k = 3;
    for (const TypeCase& tc : kTypes) {
        SCOPED_TRACE(tc.name);
        const bool complex = tc.elem == ZEL_COMPLEX;
        // Only the types 2 and 4, named positive definite in the table, get an all-positive
        // diagonal.
        const Dense d = MakeMatrix(tc.form, complex, tc.mtype == 2 || tc.mtype == 4, n, 7);
        Mat a = ToSparse(d, tc.form, tc.elem);
        // The type derivation is checked first, so a wrong mapping fails here and not as a
        // confusing solve error.
        ASSERT_EQ(zel::ZelSparseMatrixType(a->type, tc.options), tc.mtype);
        Mat b = DenseColumns(n, k, tc.elem), x = DenseColumns(n, k, tc.elem);
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> u(-1, 1);
        // B is filled with its own seeded stream; b0 keeps a copy to show that the solve leaves B
        // alone.
        for (size_t p = 0; p < static_cast<size_t>(n) * k; ++p) Put(b.get(), p, complex ? cd(u(rng), u(rng)) : u(rng));
        Mat b0(ZelMatrixClone(b.get()));

        Solver s(ZelLuSolverAlloc());
        ASSERT_EQ(ZelLuDecomp(s.get(), a.get(), nullptr, nullptr, tc.options), 0);
        // The factorisation lives in handle word 0 only; the other 63 words stay null.
        EXPECT_NE(s->sparse_handle[0], nullptr);
        EXPECT_EQ(std::count(s->sparse_handle + 1, s->sparse_handle + 64, nullptr), 63);
        // The transpose code is ignored: A X = B.
        ASSERT_EQ(ZelLuSolve(s.get(), a.get(), b.get(), x.get(), nullptr, nullptr, 2, tc.options), 0);
        EXPECT_LT(Residual(d, b.get(), x.get()), 1e-14);
        EXPECT_EQ(ZelMatMatEq(b.get(), b0.get(), 0.0), 0) << "B is left as it was";

        // X may be B.
        ASSERT_EQ(ZelLuSolve(s.get(), a.get(), b.get(), b.get(), nullptr, nullptr, 0, tc.options), 0);
        // Solving in place overwrites b, so the residual is judged against the saved copy b0.
        EXPECT_LT(Residual(d, b0.get(), b.get()), 1e-14);

        // Disposal clears handle word 0; the status was already 0 from the last solve.
        EXPECT_EQ(ZelLuSparseDispose(s.get(), nullptr, nullptr, nullptr, tc.options), 0);
        EXPECT_EQ(s->status, 0);
        EXPECT_EQ(s->sparse_handle[0], nullptr);
    }
}

// A = [4 1 0; 0 2 0; 1 0 3] with the solutions (1, 2, 3) and (-1, 0, 1).
TEST(AuditLuSparse, RightHandSidesCountFromBAlone) {
    // A (1, 2, 3) = (4 + 2, 4, 1 + 9) = (6, 4, 10) and A (-1, 0, 1) = (-4, 0, -1 + 3) = (-4, 0,
    // 2), so rhs holds the products of sol.
    const double sol[2][3] = {{1, 2, 3}, {-1, 0, 1}};
    const double rhs[2][3] = {{6, 4, 10}, {-4, 0, 2}};
    Mat a(ZelMatrixAlloc(3, 3, 0, 0, ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE));
    const struct {
        int i, j;
        double v;
    } entries[] = {{1, 1, 4}, {1, 2, 1}, {2, 2, 2}, {3, 1, 1}, {3, 3, 3}};
    // Indices are 1-based, and a positive answer is the stored position.
    for (const auto& e : entries) ASSERT_GT(ZelMatrixSetDouble(a.get(), e.v, e.i, e.j), 0);
    Solver s(ZelLuSolverAlloc());
    ASSERT_EQ(ZelLuDecomp(s.get(), a.get(), nullptr, nullptr, 0), 0);

    const uint32_t kVec = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE, kMat = ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE;
    // A vector kind gets places entries; a matrix kind gets 3 rows and places / 3 columns, so 6
    // places give two columns.
    auto array = [](uint32_t kind, int places) -> ZelArray* {
        if ((kind & ZEL_VECTOR) == ZEL_VECTOR) return reinterpret_cast<ZelArray*>(ZelVectorAlloc(places, kind));
        return reinterpret_cast<ZelArray*>(ZelMatrixAlloc(3, places / 3, 0, 0, kind));
    };
    // The objects are raw pointers, not owners, so each case frees its own two by their type flag.
    auto release = [](ZelArray* o) {
        if ((o->type & ZEL_VECTOR) == ZEL_VECTOR) ZelVectorFree(reinterpret_cast<ZelVector*>(o));
        else ZelMatrixFree(reinterpret_cast<ZelMatrix*>(o));
    };
    const struct {
        const char* name;
        uint32_t bKind;
        int bPlaces;
        uint32_t xKind;
        int xPlaces;
        int32_t expected;
        int solved;  // columns of X that receive a solution
    } cases[] = {
        {"two columns into a vector of 2n", kMat, 6, kVec, 6, 0, 2},
        {"two columns into a longer vector", kMat, 6, kVec, 7, 0, 2},
        {"one column into a matrix of two", kVec, 3, kMat, 6, 0, 1},
        {"two columns, a vector one short", kMat, 6, kVec, 5, ZEL_E_SIZE, 0},
        {"two columns, a matrix of one", kMat, 6, kMat, 3, ZEL_E_SIZE, 0},
    };
    // X is judged by its length: a vector of 6 or 7 takes both columns, while 5 places or a single
    // column is refused with ZEL_E_SIZE before anything is written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZelArray* b = array(c.bKind, c.bPlaces);
        ZelArray* x = array(c.xKind, c.xPlaces);
        auto* bd = static_cast<double*>(b->data);
        auto* xd = static_cast<double*>(x->data);
        for (int k = 0; k < c.bPlaces; ++k) bd[k] = rhs[k / 3][k % 3];
        for (int k = 0; k < c.xPlaces; ++k) xd[k] = 99;
        // Status is preset to 5 so the check below sees it overwritten with the result.
        s->status = 5;
        EXPECT_EQ(ZelLuSolve(s.get(), a.get(), b, x, nullptr, nullptr, 0, 0), c.expected);
        EXPECT_EQ(s->status, c.expected);
        for (int k = 0; k < c.xPlaces; ++k) {
            // In the longer-vector case k = 6 is not below 3 * 2, so that last place must still
            // read 99.
            const double want = k < 3 * c.solved ? sol[k / 3][k % 3] : 99;
            EXPECT_NEAR(xd[k], want, 1e-13) << "x[" << k << "]";
        }
        for (int k = 0; k < c.bPlaces; ++k) EXPECT_EQ(bd[k], rhs[k / 3][k % 3]) << "B is left as it was";
        release(b);
        release(x);
    }
    EXPECT_EQ(ZelLuSparseDispose(s.get(), nullptr, nullptr, nullptr, 0), 0);
}

// 4 * 1.4 + 3.4 = 9 and 2 * 1.4 + 3 * 3.4 = 2.8 + 10.2 = 13.
TEST(LuSparse, WorkedTwoByTwoWithAVector) {
    // [[4, 1], [2, 3]] x = (9, 13): x = (1.4, 3.4).
    Mat a(ZelMatrixAlloc(2, 2, 0, 0, ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE));
    ZelMatrixSetDouble(a.get(), 4, 1, 1);
    ZelMatrixSetDouble(a.get(), 1, 1, 2);
    ZelMatrixSetDouble(a.get(), 2, 2, 1);
    ZelMatrixSetDouble(a.get(), 3, 2, 2);
    Vec b(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE)),
        x(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE));
    ZelVectorSetDouble(b.get(), 9, 1);
    ZelVectorSetDouble(b.get(), 13, 2);
    Solver s(ZelLuSolverAlloc());
    ASSERT_EQ(ZelLuDecomp(s.get(), a.get(), nullptr, nullptr, 0), 0);
    // The decomposition fills the solver's parameter words with these values, one of them the
    // processor count.
    EXPECT_EQ(s->sparse_params[0], 1);
    EXPECT_EQ(s->sparse_params[1], 2);
    EXPECT_EQ(s->sparse_params[2], ZelGetNumOfProcessors());
    EXPECT_EQ(s->sparse_params[7], 2);
    ASSERT_EQ(ZelLuSolve(s.get(), a.get(), b.get(), x.get(), nullptr, nullptr, 0, 0), 0);
    EXPECT_NEAR(ZelVectorGetDouble(x.get(), 1), 1.4, 1e-15);
    EXPECT_NEAR(ZelVectorGetDouble(x.get(), 2), 3.4, 1e-15);
    // A vector B, like a matrix B, is left unchanged.
    EXPECT_EQ(ZelVectorGetDouble(b.get(), 1), 9);
    // The solver's handle is released when the solver is freed (the leak check sees it).
}

struct FailureCase {
    const char* name;
    Form form;
    int32_t options;
    std::vector<std::vector<double>> rows;
    // decomp is the expected answer of the decomposition and also the status it must leave.
    int decomp;
};

TEST(LuSparse, FailedFactorisationsAreReportedAndNotSolvedWith) {
    // [1 2; 2 1] has eigenvalues 3 and -1, so it fails as positive definite yet factors as
    // indefinite; in the last case the empty row holds only the zero diagonal that ToSparse always
    // stores.
    const std::vector<FailureCase> cases = {
        {"not positive definite under type 2", Form::Symmetric, kPd, {{1, 2, 0}, {2, 1, 0}, {0, 0, 1}}, -4},
        {"the same matrix under type -2", Form::Symmetric, 0, {{1, 2, 0}, {2, 1, 0}, {0, 0, 1}}, 0},
        {"exactly singular, type 11", Form::General, 0, {{1, 1, 0}, {1, 1, 0}, {0, 0, 1}}, -4},
        {"exactly singular, type -2", Form::Symmetric, 0, {{1, 1, 0}, {1, 1, 0}, {0, 0, 1}}, -4},
        {"a structurally empty row", Form::General, 0, {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}, -4},
    };
    for (const FailureCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        Dense d(3);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) d(i, j) = fc.rows[i][j];
        Mat a = ToSparse(d, fc.form, ZEL_DOUBLE);
        Solver s(ZelLuSolverAlloc());
        EXPECT_EQ(ZelLuDecomp(s.get(), a.get(), nullptr, nullptr, fc.options), fc.decomp);
        EXPECT_EQ(s->status, fc.decomp);
        Vec b(ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE)),
            x(ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE));
        ZelVectorSetDouble(b.get(), 1, 1);
        // b = (1, 0, 0); a solve after a failed decomposition has no factorisation and is refused
        // with the kit's input error.
        const int expected = fc.decomp == 0 ? 0 : kit::kSparseInput;  // no factorisation to solve with
        EXPECT_EQ(ZelLuSolve(s.get(), a.get(), b.get(), x.get(), nullptr, nullptr, 0, fc.options), expected);
        EXPECT_EQ(s->status, expected);
    }
}

TEST(LuSparse, RefusesObjectsThePathCannotRead) {
    auto general = [](int rows, int cols, uint32_t elem) {
        return Mat(ZelMatrixAlloc(rows, cols, 0, 0, ZEL_GENERAL | ZEL_SPARSE | elem));
    };
    // One unit diagonal element per row gives CSR arrays with row starts 1, 2, 3, 4 and columns 1,
    // 2, 3, which the lines after the table then corrupt one case at a time.
    auto withDiagonal = [](Mat m) {
        for (int i = 1; i <= m->rows; ++i) {
            const ZelComplex one{1, 0};
            if (m->type & ZEL_DOUBLE) ZelMatrixSetDouble(m.get(), 1, i, i);
            else ZelMatrixSetComplex(m.get(), &one, i, i);
        }
        return m;
    };
    const uint32_t kDenseVec = ZEL_VECTOR | ZEL_DENSE;
    Vec b3(ZelVectorAlloc(3, kDenseVec | ZEL_DOUBLE)), x3(ZelVectorAlloc(3, kDenseVec | ZEL_DOUBLE));
    Vec x2(ZelVectorAlloc(2, kDenseVec | ZEL_DOUBLE)), xc(ZelVectorAlloc(3, kDenseVec | ZEL_COMPLEX));
    Mat b32 = DenseColumns(3, 2, ZEL_DOUBLE);

    // Decomposition refusals.
    struct {
        const char* name;
        Mat a;
        int32_t options;
        int expected;
    } decomps[] = {
        {"not square", general(3, 4, ZEL_DOUBLE), 0, ZEL_E_SIZE},
        {"integer elements", general(3, 3, ZEL_INT), 0, ZEL_E_TYPE},
        {"double Hermitian", Mat(ZelMatrixAlloc(3, 3, 0, 0, ZEL_HERMITIAN | ZEL_SPARSE | ZEL_DOUBLE)), 0, ZEL_E_TYPE},
        {"row starts past the stored elements", withDiagonal(general(3, 3, ZEL_DOUBLE)), 0, ZEL_E_SIZE},
        {"row starts falling", withDiagonal(general(3, 3, ZEL_DOUBLE)), 0, kit::kSparseInput},
        {"a column out of range", withDiagonal(general(3, 3, ZEL_DOUBLE)), 0, kit::kSparseInput},
        {"a repeated column", withDiagonal(general(3, 3, ZEL_DOUBLE)), 0, kit::kSparseInput},
        {"no column array", withDiagonal(general(3, 3, ZEL_DOUBLE)), 0, ZEL_E_SIZE},
        {"lower element in a symmetric matrix",
         withDiagonal(Mat(ZelMatrixAlloc(3, 3, 0, 0, ZEL_SYMMETRIC | ZEL_SPARSE | ZEL_DOUBLE))), 0, kit::kSparseInput},
    };
    // row_start[3] ends the last row; capacity + 2 points past the stored elements.
    decomps[3].a->u.csr.row_start[3] = decomps[3].a->capacity + 2;
    // Row starts 1, 3, 2 fall back, so row 2 would end before it starts.
    decomps[4].a->u.csr.row_start[1] = 3;
    decomps[4].a->u.csr.row_start[2] = 2;
    // Column 4 lies outside a 3-column matrix.
    decomps[5].a->u.csr.col_index[1] = 4;
    decomps[6].a->u.csr.col_index[1] = 1;
    decomps[6].a->u.csr.row_start[1] = 3;  // row 1 holds columns 1 and 1, row 2 none
    // The pointer is kept so it can be put back before the owner frees the matrix.
    int32_t* keep = decomps[7].a->u.csr.col_index;
    decomps[7].a->u.csr.col_index = nullptr;
    decomps[8].a->u.csr.col_index[2] = 1;  // row 3 holds (3, 1)
    for (auto& c : decomps) {
        SCOPED_TRACE(c.name);
        Solver s(ZelLuSolverAlloc());
        EXPECT_EQ(ZelLuDecomp(s.get(), c.a.get(), nullptr, nullptr, c.options), c.expected);
        EXPECT_EQ(s->status, c.expected);
        // A refused decomposition leaves no handle behind.
        EXPECT_EQ(s->sparse_handle[0], nullptr);
    }
    decomps[7].a->u.csr.col_index = keep;

    // Solve refusals, with a good factorisation in the solver.
    Mat a = withDiagonal(general(3, 3, ZEL_DOUBLE));
    Solver s(ZelLuSolverAlloc());
    ASSERT_EQ(ZelLuDecomp(s.get(), a.get(), nullptr, nullptr, 0), 0);
    struct {
        const char* name;
        void* b;
        void* x;
        int expected;
    } solves[] = {
        {"B missing", nullptr, x3.get(), ZEL_E_MISSING},
        {"X missing", b3.get(), nullptr, ZEL_E_MISSING},
        {"X short", b3.get(), x2.get(), ZEL_E_SIZE},
        {"X of another element type", b3.get(), xc.get(), ZEL_E_TYPE},
        {"B and X of different widths", b32.get(), x3.get(), ZEL_E_SIZE},
        {"B a sparse matrix", a.get(), x3.get(), ZEL_E_TYPE},
    };
    for (auto& c : solves) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZelLuSolve(s.get(), a.get(), c.b, c.x, nullptr, nullptr, 0, 0), c.expected);
        EXPECT_EQ(s->status, c.expected);
    }
    // After all those refusals the factorisation still solves.
    EXPECT_EQ(ZelLuSolve(s.get(), a.get(), b3.get(), x3.get(), nullptr, nullptr, 0, 0), 0);
}

TEST(LuSparse, SolvesOnlyWithTheFactorisationOfThatMatrix) {
    Dense d(4);
    for (int i = 0; i < 4; ++i) d(i, i) = 2 + i;
    d(0, 3) = 1;
    d(3, 0) = 1;
    Mat a = ToSparse(d, Form::General, ZEL_DOUBLE);
    // An all-zero Dense gives only the stored diagonal, so this object has another pattern than a,
    // whose pattern also holds (1, 4) and (4, 1).
    Mat other = ToSparse(Dense(4), Form::General, ZEL_DOUBLE);  // diagonal pattern only
    Mat sym = ToSparse(d, Form::Symmetric, ZEL_DOUBLE);
    Vec b(ZelVectorAlloc(4, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE)),
        x(ZelVectorAlloc(4, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE));
    Solver s(ZelLuSolverAlloc());
    // A new solver has no factorisation, so the solve is refused.
    EXPECT_EQ(ZelLuSolve(s.get(), a.get(), b.get(), x.get(), nullptr, nullptr, 0, 0), kit::kSparseInput);
    ASSERT_EQ(ZelLuDecomp(s.get(), a.get(), nullptr, nullptr, 0), 0);
    EXPECT_EQ(ZelLuSolve(s.get(), other.get(), b.get(), x.get(), nullptr, nullptr, 0, 0), kit::kSparseInput);
    // kSym with a general matrix derives another type, 1 not 11, and that mismatch alone refuses
    // the solve.
    EXPECT_EQ(ZelLuSolve(s.get(), a.get(), b.get(), x.get(), nullptr, nullptr, 0, kSym), kit::kSparseInput);
    // The diagonal 2 to 5 with off-diagonal 1s is positive definite, so the kPd decomposition
    // succeeds.
    ASSERT_EQ(ZelLuDecomp(s.get(), sym.get(), nullptr, nullptr, kPd), 0);
    // Options 0 derive the indefinite type, which differs from the kPd factorisation in the
    // solver.
    EXPECT_EQ(ZelLuSolve(s.get(), sym.get(), b.get(), x.get(), nullptr, nullptr, 0, 0), kit::kSparseInput);
    EXPECT_EQ(ZelLuSolve(s.get(), sym.get(), b.get(), x.get(), nullptr, nullptr, 0, kPd), 0);
    // A sparse vector has no solver type.
    Vec sv(ZelVectorAlloc(4, ZEL_VECTOR | ZEL_SPARSE | ZEL_DOUBLE));
    // Handing a vector to the decomposition is refused as ZEL_E_DIFFER, and the status records it.
    EXPECT_EQ(ZelLuDecomp(s.get(), reinterpret_cast<ZelMatrix*>(sv.get()), nullptr, nullptr, 0), ZEL_E_DIFFER);
    EXPECT_EQ(s->status, ZEL_E_DIFFER);
}

TEST(LuSparse, DisposeReleasesWhateverTheFlagsSay) {
    Dense d(3);
    for (int i = 0; i < 3; ++i) d(i, i) = 1 + i;
    Mat sp = ToSparse(d, Form::General, ZEL_DOUBLE);
    Mat dense(ZelMatrixAlloc(3, 3, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE));
    for (int i = 1; i <= 3; ++i) ZelMatrixSetDouble(dense.get(), i, i, i);
    Vec piv(ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_INT));

    Solver fresh(ZelLuSolverAlloc());
    // Disposing a solver that never factored anything succeeds and leaves status 0.
    EXPECT_EQ(ZelLuSparseDispose(fresh.get(), nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(fresh->status, 0);
    EXPECT_EQ(ZelLuSparseDispose(nullptr, nullptr, nullptr, nullptr, 0), ZEL_E_MISSING);

    // A dense decomposition before the sparse one: the answer is 0 and the
    // status stays, but the factorisation goes.
    Solver s(ZelLuSolverAlloc());
    ASSERT_EQ(ZelLuDecomp(s.get(), dense.get(), piv.get(), nullptr, 0), 0);
    ASSERT_EQ(ZelLuDecomp(s.get(), sp.get(), nullptr, nullptr, 0), 0);
    // A second decomposition releases the first (the leak check sees it).
    ASSERT_EQ(ZelLuDecomp(s.get(), sp.get(), nullptr, nullptr, 0), 0);
    ASSERT_NE(s->sparse_handle[0], nullptr);
    // Status is set by hand to show that dispose leaves it as it is.
    s->status = 7;
    EXPECT_EQ(ZelLuSparseDispose(s.get(), nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(s->status, 7);
    EXPECT_EQ(s->sparse_handle[0], nullptr);

    // A handle word that is not the kit's is refused, not followed.
    Solver foreign(ZelLuSolverAlloc());
    // The zeroed words are not a handle the kit made, so dispose answers the input error and only
    // clears the word.
    uint64_t junk[8] = {};
    foreign->sparse_handle[0] = junk;
    EXPECT_EQ(ZelLuSparseDispose(foreign.get(), nullptr, nullptr, nullptr, 0), kit::kSparseInput);
    EXPECT_EQ(foreign->sparse_handle[0], nullptr);
}

// ---- the kit directly ----

struct Csr {
    // ia holds 1-based row starts with a leading 1; ja holds 1-based columns matching a entry for
    // entry.
    int n;
    std::vector<int> ia, ja;
    std::vector<cd> a;
};

// Row-compressed form of a dense matrix, columns of each row in reverse
// (the kit takes them in any order); the upper triangle only when asked.
Csr ToCsr(const Dense& d, bool upperOnly) {
    Csr c{d.n, {1}, {}, {}};
    for (int i = 0; i < d.n; ++i) {
        // Columns run from high to low; the upper triangle starts at the diagonal.
        for (int j = d.n - 1; j >= (upperOnly ? i : 0); --j) {
            // The diagonal is kept even when zero, as in ToSparse.
            if (d(i, j) == cd(0) && i != j) continue;
            c.ja.push_back(j + 1);
            c.a.push_back(d(i, j));
        }
        // After each row ia gets one past its last entry: rows of 2 and 3 entries give ia = {1, 3,
        // 6}.
        c.ia.push_back(static_cast<int>(c.ja.size()) + 1);
    }
    return c;
}

// Complex values are interleaved real, imaginary; {1+2i, 3} gives {1, 2, 3, 0}, while real cases
// keep only the real parts.
std::vector<double> Flat(const std::vector<cd>& v, bool complex) {
    std::vector<double> out;
    for (const cd& z : v) {
        out.push_back(z.real());
        if (complex) out.push_back(z.imag());
    }
    return out;
}

// pt holds the kit's handle words, zeroed so the first call starts with no state; iparm and error
// are passed on every call.
struct Kit {
    void* pt[64] = {};
    int iparm[64] = {};
    int error = 0;
    // The destructor runs phase -1 so anything the kit still holds is released when the Kit leaves
    // scope, even after a failed assertion.
    ~Kit() { Call(1, 1, 0, -1, 0, nullptr, nullptr, nullptr, 1, nullptr, nullptr); }
    int Call(int maxfct, int mnum, int mtype, int phase, int n, const void* a, const int* ia, const int* ja, int nrhs,
             void* b, void* x) {
        return kit::SparseDirect(pt, maxfct, mnum, mtype, phase, n, a, ia, ja, nullptr, nrhs, iparm, 0, b, x, &error);
    }
};

TEST(SparseDirectKit, SystemsAndRefinementPerType) {
    struct {
        int mtype;
        Form form;
        bool complex, pd;
    } const types[] = {{11, Form::General, false, false},   {13, Form::General, true, false},
                       {-2, Form::Symmetric, false, false}, {2, Form::Symmetric, false, true},
                       {-4, Form::Hermitian, true, false},  {4, Form::Hermitian, true, true},
                       {6, Form::Symmetric, true, false}};
    constexpr int n = 30;
    for (const auto& t : types) {
        const Dense d = MakeMatrix(t.form, t.complex, t.pd, n, 5);
        const Csr c = ToCsr(d, t.form != Form::General);
        const std::vector<double> a = Flat(c.a, t.complex);
        for (int system = 0; system <= 2; ++system) {
            SCOPED_TRACE(testing::Message() << "type " << t.mtype << " system " << system);
            Kit k;
            // iparm[0] = 1 makes the kit read the values set here; with 0 it takes its defaults,
            // as the last test shows.
            k.iparm[0] = 1;
            k.iparm[7] = 2;
            // iparm[11] picks the system, traced at the line building b: 0 solves A x = b, 1 the
            // conjugate transpose, 2 the transpose.
            k.iparm[11] = system;
            // Preset to -1 so the check after analysis sees a value the kit wrote.
            k.iparm[17] = k.iparm[18] = -1;
            // Phase 11 is the analysis and 22 the factorisation; the refusal cases show that
            // neither 22 nor 33 may come first.
            ASSERT_EQ(k.Call(1, 1, t.mtype, 11, n, a.data(), c.ia.data(), c.ja.data(), 1, nullptr, nullptr), 0);
            EXPECT_GT(k.iparm[17], 0);
            ASSERT_EQ(k.Call(1, 1, t.mtype, 22, n, a.data(), c.ia.data(), c.ja.data(), 1, nullptr, nullptr), 0);
            std::vector<cd> xs(n);
            // Known solutions: complex i = 7 gives (0, 2), real i = 7 gives -3.
            for (int i = 0; i < n; ++i) xs[i] = t.complex ? cd(i % 5 - 2, 1 + i % 3) : cd(i % 7 - 3);
            // b = op(A) xs
            std::vector<cd> bs(n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    const cd v = system == 0 ? d(i, j) : system == 1 ? std::conj(d(j, i)) : d(j, i);
                    bs[i] += v * xs[j];
                }
            std::vector<double> b = Flat(bs, t.complex), x(b.size());
            ASSERT_EQ(k.Call(1, 1, t.mtype, 33, n, a.data(), c.ia.data(), c.ja.data(), 1, b.data(), x.data()), 0);
            // The count reported in iparm[6] must lie between 0 and the 2 set in iparm[7].
            EXPECT_GE(k.iparm[6], 0);
            EXPECT_LE(k.iparm[6], 2);
            const std::vector<double> want = Flat(xs, t.complex);
            for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], want[i], 1e-12) << i;
        }
    }
}

// maxfct 2 lets one analysis serve two factorisations, chosen by mnum 1 and 2.
TEST(SparseDirectKit, KeepsMaxfctFactorisationsOfOnePattern) {
    const Dense d = MakeMatrix(Form::General, false, false, 10, 3);
    const Csr c = ToCsr(d, false);
    std::vector<double> a1 = Flat(c.a, false), a2 = a1;
    // A2 = 2 A1 means x2 = x1 / 2, which the check below uses.
    for (double& v : a2) v *= 2;  // the same pattern, twice the values
    Kit k;
    ASSERT_EQ(k.Call(2, 1, 11, 11, 10, a1.data(), c.ia.data(), c.ja.data(), 1, nullptr, nullptr), 0);
    ASSERT_EQ(k.Call(2, 1, 11, 22, 10, a1.data(), c.ia.data(), c.ja.data(), 1, nullptr, nullptr), 0);
    ASSERT_EQ(k.Call(2, 2, 11, 22, 10, a2.data(), c.ia.data(), c.ja.data(), 1, nullptr, nullptr), 0);
    std::vector<double> b(10, 1.0), x1(10), x2(10);
    ASSERT_EQ(k.Call(2, 1, 11, 33, 10, a1.data(), c.ia.data(), c.ja.data(), 1, b.data(), x1.data()), 0);
    ASSERT_EQ(k.Call(2, 2, 11, 33, 10, a2.data(), c.ia.data(), c.ja.data(), 1, b.data(), x2.data()), 0);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(x1[i], 2 * x2[i], 1e-13);
    // Releasing one keeps the other.
    ASSERT_EQ(k.Call(2, 1, 11, 0, 10, nullptr, nullptr, nullptr, 1, nullptr, nullptr), 0);
    EXPECT_EQ(k.Call(2, 1, 11, 33, 10, a1.data(), c.ia.data(), c.ja.data(), 1, b.data(), x1.data()), kit::kSparseInput);
    EXPECT_EQ(k.Call(2, 2, 11, 33, 10, a2.data(), c.ia.data(), c.ja.data(), 1, b.data(), x2.data()), 0);
    // mnum 3 is beyond maxfct 2 and refused.
    EXPECT_EQ(k.Call(2, 3, 11, 33, 10, a2.data(), c.ia.data(), c.ja.data(), 1, b.data(), x2.data()), kit::kSparseInput);
}

TEST(SparseDirectKit, RefusesInconsistentCalls) {
    // A = [2 1; 0 3] in row-compressed form, with b = (1, 1).
    const std::vector<int> ia = {1, 3, 4}, ja = {1, 2, 2};
    const std::vector<double> a = {2, 1, 3};
    double b[2] = {1, 1}, x[2];
    struct {
        const char* name;
        int mtype, phase, n;
        std::vector<int> ia, ja;
    } const cases[] = {
        {"type 0", 0, 12, 2, ia, ja},
        {"phase 7", 11, 7, 2, ia, ja},
        {"n 0", 11, 12, 0, ia, ja},
        {"row starts from 0", 11, 12, 2, {0, 2, 3}, {1, 2, 2}},
        {"row starts falling", 11, 12, 2, {1, 3, 2}, ja},
        {"column past n", 11, 12, 2, ia, {1, 3, 2}},
        {"column repeated in a row", 11, 12, 2, ia, {1, 1, 2}},
        {"lower element under a symmetric type", -2, 12, 2, {1, 2, 4}, {1, 1, 2}},
        {"factorisation before analysis", 11, 22, 2, ia, ja},
        {"solve before analysis", 11, 33, 2, ia, ja},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Kit k;
        k.iparm[0] = 1;
        EXPECT_EQ(k.Call(1, 1, c.mtype, c.phase, c.n, a.data(), c.ia.data(), c.ja.data(), 1, b, x), kit::kSparseInput);
        EXPECT_EQ(k.error, kit::kSparseInput);
        // A refused call leaves no handle in pt.
        EXPECT_EQ(k.pt[0], nullptr);
    }
    Kit k;
    EXPECT_EQ(k.Call(1, 2, 11, 12, 2, a.data(), ia.data(), ja.data(), 1, nullptr, nullptr), kit::kSparseInput)
        << "mnum beyond maxfct";
    // Parameters left 0 take the defaults.
    ASSERT_EQ(k.Call(1, 1, 11, 13, 2, a.data(), ia.data(), ja.data(), 1, b, x), 0);
    EXPECT_EQ(k.iparm[7], 2);
    // 3 x2 = 1 gives x2 = 1/3, then 2 x1 + 1/3 = 1 gives x1 = 1/3.
    EXPECT_NEAR(x[1], 1.0 / 3, 1e-15);
    EXPECT_NEAR(x[0], (1 - 1.0 / 3) / 2, 1e-15);
    // The handle was built for type 11, so a solve under -2 is refused.
    EXPECT_EQ(k.Call(1, 1, -2, 33, 2, a.data(), ia.data(), ja.data(), 1, b, x), kit::kSparseInput) << "another type";
    const std::vector<int> ja2 = {1, 2, 1};
    EXPECT_EQ(k.Call(1, 1, 11, 33, 2, a.data(), ia.data(), ja2.data(), 1, b, x), kit::kSparseInput)
        << "another pattern";
    // iparm[0] is set again so the system value in iparm[11] is read; the only systems shown are 0
    // to 2.
    k.iparm[0] = 1;
    k.iparm[11] = 3;
    EXPECT_EQ(k.Call(1, 1, 11, 33, 2, a.data(), ia.data(), ja.data(), 1, b, x), kit::kSparseInput) << "system 3";
    // Without a handle array the call is refused before anything is read.
    EXPECT_EQ(kit::SparseDirect(nullptr, 1, 1, 11, 12, 2, a.data(), ia.data(), ja.data(), nullptr, 1, k.iparm, 0,
                                nullptr, nullptr, nullptr),
              kit::kSparseInput);
}

// Counts the entries of the process's task directory, one per thread on Linux; it returns 0 when
// the directory cannot be opened, which the test's first assertion catches.
int ThreadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

// The 5-point Laplacian on a g x g grid, upper triangle, row-compressed.
Csr Laplacian(int g, bool upperOnly) {
    // Each grid point gets 4 on the diagonal and -1 for each neighbour, added in ascending column
    // order; upperOnly keeps j >= i.
    Csr c{g * g, {1}, {}, {}};
    for (int r = 0; r < g; ++r)
        for (int q = 0; q < g; ++q) {
            const int i = r * g + q;
            auto add = [&](int j, double v) {
                if (!upperOnly || j >= i) {
                    c.ja.push_back(j + 1);
                    c.a.push_back(v);
                }
            };
            if (r > 0) add(i - g, -1);
            if (q > 0) add(i - 1, -1);
            add(i, 4);
            if (q + 1 < g) add(i + 1, -1);
            if (r + 1 < g) add(i + g, -1);
            c.ia.push_back(static_cast<int>(c.ja.size()) + 1);
        }
    return c;
}

TEST(SparseDirectKit, StartsNoThread) {
    const int before = ThreadCount();
    ASSERT_GT(before, 0);
    // g = 40 gives 1600 unknowns; the symmetric types take the upper triangle and 11 the full
    // pattern.
    for (int mtype : {2, -2, 11}) {
        const Csr c = Laplacian(40, mtype != 11);
        const std::vector<double> a = Flat(c.a, false);
        std::vector<double> b(c.n, 1.0), x(c.n);
        Kit k;
        ASSERT_EQ(k.Call(1, 1, mtype, 13, c.n, a.data(), c.ia.data(), c.ja.data(), 1, b.data(), x.data()), 0);
        // The thread count after a full solve must equal the one before.
        EXPECT_EQ(ThreadCount(), before) << "type " << mtype;
    }
}

}  // namespace
