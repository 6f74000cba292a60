// Black-box checks of the LU family (dense, band, packed), least squares,
// singular values and eigenproblems through the C exports only. Reference
// values come from data/dense_solver_vectors.txt (numpy/scipy, made by
// gen_dense_solver_vectors.py) or are worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "stats/transform_test_support.hpp"
#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using cd = std::complex<double>;
using Mat = zel::MatrixOwner;
using Vec = zel::VectorOwner;
using Solver = zel::SolverOwner;

// Element-type flags under short names; kDbl selects real paths and kCpx complex ones throughout.
constexpr uint32_t kDbl = ZEL_DOUBLE, kCpx = ZEL_COMPLEX;

// Parses the reference file once, on first use, through a function-local static. Each line is a
// name followed by numbers, and the numbers are appended under that name, so a repeated name
// concatenates its lines. If the file cannot be opened the map is empty, and every Ref lookup then
// records a failure.
const std::map<std::string, std::vector<double>>& Data() {
    static const std::map<std::string, std::vector<double>> data = [] {
        std::map<std::string, std::vector<double>> d;
        // ZEL_TEST_DATA_DIR is a string literal, joined to the file name at compile time.
        std::ifstream in(ZEL_TEST_DATA_DIR "/dense_solver_vectors.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::string name;
            s >> name;
            double x;
            while (s >> x) d[name].push_back(x);
        }
        return d;
    }();
    return data;
}
// Named reference values as complex numbers (pairs when complex).
std::vector<cd> Ref(const std::string& name, bool complex = false) {
    // Looks up one named series. A missing name is recorded as a test failure and yields an empty
    // vector.
    const auto it = Data().find(name);
    EXPECT_NE(it, Data().end()) << name;
    std::vector<cd> r;
    if (it == Data().end()) return r;
    const auto& v = it->second;
    // Complex series are stored as re, im pairs and read with stride 2. For example, the values
    // {1, 2, 3, 4} become 1+2i and 3+4i; real series get imaginary part 0.
    for (size_t k = 0; k < v.size(); k += complex ? 2 : 1) r.emplace_back(v[k], complex ? v[k + 1] : 0.0);
    return r;
}

// Every vector these tests make is dense; only the element-type flag varies.
Vec NewVec(int n, uint32_t elem) { return Vec(ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | elem)); }
// The band widths go to ZelMatrixAlloc before the flags, so callers pass ku first and then kl. The
// dense flag is always added.
Mat NewMat(int rows, int cols, uint32_t kind, uint32_t elem, int ku = 0, int kl = 0) {
    return Mat(ZelMatrixAlloc(rows, cols, ku, kl, kind | ZEL_DENSE | elem));
}

// Stores v at 1-based (i, j), choosing the real or complex setter from the matrix's element flag;
// the imaginary part is dropped for real matrices. A non-positive setter result fails the test,
// and the ASSERT then leaves only this helper.
void Put(ZelMatrix* m, int i, int j, cd v) {
    int32_t pos;
    if (m->type & ZEL_DOUBLE) {
        pos = ZelMatrixSetDouble(m, v.real(), i, j);
    } else {
        const ZelComplex z{v.real(), v.imag()};
        pos = ZelMatrixSetComplex(m, &z, i, j);
    }
    ASSERT_GT(pos, 0) << i << "," << j;
}
// Reads back through the getter that matches the element flag and widens the result to a complex
// value.
cd At(ZelMatrix* m, int i, int j) {
    if (m->type & ZEL_DOUBLE) return ZelMatrixGetDouble(m, i, j);
    const ZelComplex z = ZelMatrixGetComplex(m, i, j);
    return {z.re, z.im};
}
// Vector counterpart of Put, with a 1-based index; the setter's result is not checked here.
void PutV(ZelVector* v, int i, cd x) {
    if (v->type & ZEL_DOUBLE) {
        ZelVectorSetDouble(v, x.real(), i);
    } else {
        const ZelComplex z{x.real(), x.imag()};
        ZelVectorSetComplex(v, &z, i);
    }
}
cd AtV(ZelVector* v, int i) {
    if (v->type & ZEL_DOUBLE) return ZelVectorGetDouble(v, i);
    const ZelComplex z = ZelVectorGetComplex(v, i);
    return {z.re, z.im};
}
// Raw element k (0-based) of any object's data, by its element type.
const double* Data(const ZelVector* v) { return static_cast<const double*>(v->data); }
// The k-th stored element, counted from 0 in storage order whatever the kind. Complex data is read
// as std::complex<double>, which has the layout of two doubles.
cd Raw(const ZelArray* a, int k) {
    if (a->type & ZEL_DOUBLE) return static_cast<const double*>(a->data)[k];
    return static_cast<const cd*>(a->data)[k];
}

// A rows x cols matrix of the given kind, filled from a column-major
// reference; which(i, j) picks the elements the kind stores (1-based).
template <class Which>
Mat FromRef(const std::vector<cd>& ref, int rows, int cols, uint32_t kind, uint32_t elem, Which which, int ku = 0,
            int kl = 0) {
    // A null allocation is recorded as a failure and returned at once, so the fill below never
    // runs on it.
    Mat m = NewMat(rows, cols, kind, elem, ku, kl);
    EXPECT_NE(m, nullptr);
    if (!m) return m;
    // Element (i, j) of the reference sits at (j-1)*rows + (i-1). For a 3x3, element (2, 3) is
    // index 7. The selector keeps packed kinds from being asked for elements they do not store.
    for (int j = 1; j <= cols; ++j)
        for (int i = 1; i <= rows; ++i)
            if (which(i, j)) Put(m.get(), i, j, ref[static_cast<size_t>(j - 1) * rows + (i - 1)]);
    return m;
}
// Selectors over 1-based (i, j): every element, the upper triangle with diagonal, or the lower
// triangle with diagonal.
const auto kAll = [](int, int) { return true; };
const auto kUpperHalf = [](int i, int j) { return i <= j; };
const auto kLowerHalf = [](int i, int j) { return i >= j; };

// With n given, the vector has n places. Extra places keep their allocated contents, and values
// beyond n are dropped because the loop stops at the vector's count.
Vec VecOf(const std::vector<cd>& x, uint32_t elem, int n = -1) {
    Vec v = NewVec(n < 0 ? static_cast<int>(x.size()) : n, elem);
    for (size_t i = 0; i < x.size() && static_cast<int>(i) < v->count; ++i)
        PutV(v.get(), static_cast<int>(i) + 1, x[i]);
    return v;
}
// Only the first want.size() elements are compared, so a solution held in the head of a longer B
// can be checked. The distance is complex magnitude.
void ExpectVec(ZelVector* v, const std::vector<cd>& want, double tol, const std::string& what) {
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_LE(std::abs(AtV(v, static_cast<int>(i) + 1) - want[i]), tol) << what << " element " << i + 1;
}

// Largest absolute column sum of an n x n column-major matrix, that is, the one-norm. Callers
// negate it to ask the estimator for the one-norm.
double Norm1(const std::vector<cd>& colMajor, int n) {
    double best = 0;
    for (int j = 0; j < n; ++j) {
        double s = 0;
        for (int i = 0; i < n; ++i) s += std::abs(colMajor[static_cast<size_t>(j) * n + i]);
        best = std::max(best, s);
    }
    return best;
}
// Enough for every condition estimate of order n: 512 n bytes, then the
// second workspace.
Vec ConditionWork(int n) { return NewVec(64 * n + 8 * n, kCpx); }

// ---- LU family --------------------------------------------------------

// Solves with the factors in m, then estimates from them: status 0 and an
// rcond in (0, 1], equal to the named reference when one is given.
void ExpectSolveAndEstimate(ZelLuSolver* s, ZelMatrix* m, ZelVector* p, ZelVector* x, int32_t trans, int32_t options,
                            const std::vector<cd>& want, double anorm, const char* rcond) {
    // The solve runs with the same options word as the factorization, so it follows the same
    // storage path. The tolerance on the solution is 1e-12.
    EXPECT_EQ(ZelLuSolve(s, m, nullptr, x, p, nullptr, trans, options), 0);
    ExpectVec(x, want, 1e-12, "solution");
    // The workspace is sized for the matrix's order through ConditionWork.
    Vec cw = ConditionWork(m->rows);
    // The estimate also receives the options, so it reads the factors the way the chosen path
    // wrote them.
    const ZelConditionResult r = ZelLuCondition(s, m, cw.get(), anorm, p, options);
    EXPECT_EQ(r.status, 0.0);
    EXPECT_GT(r.rcond, 0.0);
    EXPECT_LE(r.rcond, 1.0);
    // The reference rcond is optional; without one, only the range (0, 1] is checked.
    if (rcond) {
        EXPECT_NEAR(r.rcond, Ref(rcond)[0].real(), 1e-9);
    }
}

// A fresh solver has every flag, status, sparse parameter and handle zeroed, and freeing null must
// return without effect.
TEST(AcceptanceLu, NewSolverIsZeroedAndFreeTakesNull) {
    Solver s(ZelLuSolverAlloc());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->flags, 0u);
    EXPECT_EQ(s->status, 0);
    EXPECT_EQ(ZelGetType(s.get()), 0u);
    for (int32_t p : s->sparse_params) EXPECT_EQ(p, 0);
    for (void* h : s->sparse_handle) EXPECT_EQ(h, nullptr);
    ZelLuSolverFree(nullptr);
}

// Dense general 3x3, options 0: every transpose code picks N, T or C.
TEST(AcceptanceLu, DenseGeneralTransposeCodes) {
    // Reference pivots exist only for the real matrix, so they are checked only on real cases.
    const auto piv = Ref("lu_piv");
    // Each case gives the element type, a transpose code, and the name of the expected solution.
    // For real matrices the codes 0, 1, 4 and -1 solve A x = b, and ±2 and ±3 give the transpose
    // solution. For complex matrices ±3 gives the conjugate-transpose solution.
    const struct {
        uint32_t elem;
        int32_t trans;
        const char* want;
    } cases[] = {
        {kDbl, 0, "lu_x"},   {kDbl, 1, "lu_x"},    {kDbl, 4, "lu_x"},   {kDbl, -1, "lu_x"},   {kDbl, 2, "lu_xt"},
        {kDbl, -2, "lu_xt"}, {kDbl, 3, "lu_xt"},   {kDbl, -3, "lu_xt"}, {kCpx, 0, "cge_x"},   {kCpx, 4, "cge_x"},
        {kCpx, 2, "cge_xt"}, {kCpx, -2, "cge_xt"}, {kCpx, 3, "cge_xc"}, {kCpx, -3, "cge_xc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.want) + " trans " + std::to_string(c.trans));
        const bool cpx = c.elem == kCpx;
        // Complex cases use a right-hand side with non-zero imaginary parts, so transpose and
        // conjugate transpose give different answers.
        const std::vector<cd> b = cpx ? std::vector<cd>{{1, 1}, 2.0, {3, -1}} : std::vector<cd>{1.0, 2.0, 3.0};
        // Each case gets a fresh solver, matrix and right-hand side, because the factorization
        // overwrites the matrix.
        Solver s(ZelLuSolverAlloc());
        Mat m = FromRef(Ref(cpx ? "cge_a" : "lu_a", cpx), 3, 3, ZEL_GENERAL, c.elem, kAll);
        Vec p = NewVec(3, ZEL_INT), w = NewVec(64, c.elem), x = VecOf(b, c.elem);
        ASSERT_EQ(ZelLuDecomp(s.get(), m.get(), p.get(), w.get(), 0), 0);
        for (int i = 0; !cpx && i < 3; ++i) EXPECT_EQ(ZelVectorGetInt(p.get(), i + 1), static_cast<int>(piv[i].real()));
        // After factorization the solver's flags carry every type bit of the matrix it factored.
        EXPECT_EQ(s->flags & m->type, m->type);
        EXPECT_EQ(ZelLuSolve(s.get(), m.get(), nullptr, x.get(), p.get(), nullptr, c.trans, 0), 0);
        // A successful solve leaves the solver's status at 0.
        EXPECT_EQ(s->status, 0);
        ExpectVec(x.get(), Ref(c.want, cpx), 1e-12, "solution");
    }
}

// The norm letter comes from anorm's sign; the status word is left 0.
TEST(AcceptanceLu, DenseConditionNormFromSign) {
    // The sign of anorm picks the norm: negative asks for the one-norm, positive for the infinity
    // norm. The magnitude is taken as given, so rcond scales inversely with it. For example, -2.5
    // in place of -19 gives r1 * 19 / 2.5, and 0 gives 0.
    const auto a = Ref("lu_a");
    const double r1 = Ref("lu_rcond_1")[0].real(), rinf = Ref("lu_rcond_inf")[0].real();
    const double n1 = 19.0, ninf = 25.0;  // one-norm and infinity norm of lu_a
    const struct {
        double anorm, want;
    } cases[] = {{-n1, r1}, {ninf, rinf}, {-2.5, r1 * n1 / 2.5}, {2.5, rinf * ninf / 2.5}, {0.0, 0.0}};
    Solver s(ZelLuSolverAlloc());
    Mat m = FromRef(a, 3, 3, ZEL_GENERAL, kDbl, kAll);
    Vec p = NewVec(3, ZEL_INT), w = ConditionWork(3);
    ASSERT_EQ(ZelLuDecomp(s.get(), m.get(), p.get(), w.get(), 0), 0);
    for (const auto& c : cases) {
        // The status is poisoned before each estimate to show that the estimate resets it to 0.
        s->status = 77;
        const ZelConditionResult r = ZelLuCondition(s.get(), m.get(), w.get(), c.anorm, p.get(), 0);
        EXPECT_EQ(r.status, 0.0) << c.anorm;
        EXPECT_NEAR(r.rcond, c.want, 1e-12 + 1e-9 * c.want) << c.anorm;
        EXPECT_EQ(s->status, 0) << c.anorm;
    }
}

// A work vector of exactly 512 n bytes plus the second workspace serves.
TEST(AcceptanceLu, ConditionWorkAtTheStatedMinimum) {
    // The work length is counted in elements of the matrix's type, rounded up. For doubles, (1536
    // + 12 + 7) / 8 = 194; for complex, (1536 + 48 + 15) / 16 = 99.
    const struct {
        uint32_t elem;
        const char* a;
        int places;  // (512 n + second workspace) / element size, rounded up
    } cases[] = {{kDbl, "lu_a", (512 * 3 + 4 * 3 + 7) / 8}, {kCpx, "cge_a", (512 * 3 + 16 * 3 + 15) / 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        const auto ref = Ref(c.a, c.elem == kCpx);
        Solver s(ZelLuSolverAlloc());
        Mat m = FromRef(ref, 3, 3, ZEL_GENERAL, c.elem, kAll);
        Vec p = NewVec(3, ZEL_INT), big = ConditionWork(3), exact = NewVec(c.places, c.elem);
        ASSERT_EQ(ZelLuDecomp(s.get(), m.get(), p.get(), big.get(), 0), 0);
        // The result from the ample workspace is the reference, and the exact-size workspace must
        // reproduce it bit for bit.
        const ZelConditionResult want = ZelLuCondition(s.get(), m.get(), big.get(), -Norm1(ref, 3), p.get(), 0);
        const ZelConditionResult got = ZelLuCondition(s.get(), m.get(), exact.get(), -Norm1(ref, 3), p.get(), 0);
        EXPECT_EQ(got.status, 0.0);
        EXPECT_EQ(got.rcond, want.rcond);
        EXPECT_GT(got.rcond, 0.0);
    }
}

// The result and the status are the 1-based index of the first zero pivot. [[1,2],[2,4]] loses its
// pivot at step 2. A matrix whose whole first column is zero fails at step 1.
TEST(AcceptanceLu, SingularReportsFirstZeroPivot) {
    const struct {
        int n;
        std::vector<cd> a;  // column-major
        int32_t want;
    } cases[] = {
        {2, {1.0, 2.0, 2.0, 4.0}, 2},
        {3, {0.0, 0.0, 0.0, 1.0, 3.0, 5.0, 2.0, 4.0, 6.0}, 1},
    };
    for (const auto& c : cases) {
        Solver s(ZelLuSolverAlloc());
        Mat m = FromRef(c.a, c.n, c.n, ZEL_GENERAL, kDbl, kAll);
        Vec p = NewVec(c.n, ZEL_INT), w = NewVec(64, kDbl);
        EXPECT_EQ(ZelLuDecomp(s.get(), m.get(), p.get(), w.get(), 0), c.want);
        EXPECT_EQ(s->status, c.want);
    }
}

// X as a matrix solves one right-hand side per column.
TEST(AcceptanceLu, MatrixOfRightHandSides) {
    Solver s(ZelLuSolverAlloc());
    Mat m = FromRef(Ref("lu_a"), 3, 3, ZEL_GENERAL, kDbl, kAll);
    Vec p = NewVec(3, ZEL_INT), w = NewVec(64, kDbl);
    // The columns are b, 2b and 3b, so column j of the solution is j times the single-vector
    // solution, as checked below.
    const std::vector<cd> b{1.0, 2.0, 3.0, 2.0, 4.0, 6.0, 3.0, 6.0, 9.0};
    Mat x = FromRef(b, 3, 3, ZEL_GENERAL, kDbl, kAll);
    // B and the reserved argument are ignored on the dense paths.
    Vec ignored = VecOf({7.0, 8.0, 9.0}, kDbl);
    ASSERT_EQ(ZelLuDecomp(s.get(), m.get(), p.get(), w.get(), 0), 0);
    ASSERT_EQ(ZelLuSolve(s.get(), m.get(), ignored.get(), x.get(), p.get(), ignored.get(), 0, 0), 0);
    ExpectVec(ignored.get(), {7.0, 8.0, 9.0}, 0.0, "B");
    const auto want = Ref("lu_x");
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(At(x.get(), i, j).real(), j * want[i - 1].real(), 1e-12);
}

// Dense general A under each options word; the triangle the path must not
// read holds junk.
TEST(AcceptanceLu, DenseOptionPaths) {
    // Short names for the options bits combined in the cases below.
    const int32_t kSym = ZEL_LU_SYMMETRIC, kHer = ZEL_LU_HERMITIAN, kPd = ZEL_LU_POSITIVE_DEFINITE, kLo = ZEL_LU_LOWER,
                  kUp = ZEL_LU_UPPER;
    // Which triangle is overwritten with 99 before factorization. A path that read that triangle
    // would produce a wrong solution.
    enum Junk { kNone, kBelow, kAbove };
    const struct {
        const char* a;
        uint32_t elem;
        int32_t options;
        Junk junk;
        const char* want;
        int32_t decomp;     // expected decomposition result
        const char* rcond;  // one-norm reference, or null
    } cases[] = {
        {"spd_a", kDbl, kSym | kPd, kBelow, "spd_x", 0, "spd_rcond_1"},
        {"spd_a", kDbl, kSym | kPd | kLo, kAbove, "spd_x", 0, "spd_rcond_1"},
        {"spd_a", kDbl, kSym, kBelow, "spd_x", 0, "spd_rcond_1"},
        {"sin_a", kDbl, kSym, kBelow, "sin_x", 0, nullptr},
        {"sin_a", kDbl, kSym | kLo, kAbove, "sin_x", 0, nullptr},
        {"sin_a", kDbl, kSym | kPd, kBelow, nullptr, 2, nullptr},
        {"hpd_a", kCpx, kHer | kPd, kBelow, "hpd_x", 0, nullptr},
        {"hpd_a", kCpx, kHer, kBelow, "hpd_x", 0, nullptr},
        {"hpd_a", kCpx, kHer | kLo, kAbove, "hpd_x", 0, nullptr},
        {"csy_a", kCpx, kSym, kBelow, "csy_x", 0, nullptr},
        {"csy_a", kCpx, kSym | kHer, kBelow, "csy_x", 0, nullptr},
        {"lu_a", kDbl, kPd, kNone, "lu_x", 0, nullptr},
        {"tri_u", kDbl, kUp, kBelow, "tri_ux", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " options " + std::to_string(c.options));
        const bool cpx = c.elem == kCpx;
        const std::vector<cd> b = cpx ? std::vector<cd>{{1, 1}, 2.0, {3, -1}} : std::vector<cd>{1.0, 2.0, 3.0};
        auto ref = Ref(c.a, cpx);
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                if ((c.junk == kBelow && i > j) || (c.junk == kAbove && i < j)) ref[j * 3 + i] = 99.0;
        Solver s(ZelLuSolverAlloc());
        Mat m = FromRef(ref, 3, 3, ZEL_GENERAL, c.elem, kAll);
        Vec p = NewVec(3, ZEL_INT), w = NewVec(256, c.elem), x = VecOf(b, c.elem);
        ASSERT_EQ(ZelLuDecomp(s.get(), m.get(), p.get(), w.get(), c.options), c.decomp);
        EXPECT_EQ(s->status, c.decomp);
        // Cases that expect the factorization to fail stop after the status check.
        if (!c.want) continue;
        // On the triangular path the matrix is not modified: all nine stored elements, junk
        // included, must match what was stored.
        for (int k = 0; c.options == kUp && k < 9; ++k) EXPECT_EQ(Raw(reinterpret_cast<ZelArray*>(m.get()), k), ref[k]);
        // The norm comes from the unjunked reference, which is the matrix the path actually reads.
        ExpectSolveAndEstimate(s.get(), m.get(), p.get(), x.get(), 0, c.options, Ref(c.want, cpx),
                               -Norm1(Ref(c.a, cpx), 3), c.rcond);
    }
}

// Packed symmetric, Hermitian and triangular storage.
TEST(AcceptanceLu, PackedKinds) {
    const int32_t kPd = ZEL_LU_POSITIVE_DEFINITE;
    const struct {
        const char* a;
        uint32_t kind, elem;
        // With lower set, the reference is transposed and its lower triangle is stored, so it
        // holds what the upper triangle held.
        bool lower;  // store the transpose of a, lower triangle
        int32_t options, trans, decomp;
        const char* want;
    } cases[] = {
        {"spd_a", ZEL_SYMMETRIC, kDbl, false, kPd, 0, 0, "spd_x"},
        {"spd_a", ZEL_SYMMETRIC, kDbl, false, 0, 0, 0, "spd_x"},
        {"sin_a", ZEL_SYMMETRIC, kDbl, false, 0, 0, 0, "sin_x"},
        {"sin_a", ZEL_SYMMETRIC, kDbl, false, kPd, 0, 2, nullptr},
        {"csy_a", ZEL_SYMMETRIC, kCpx, false, 0, 0, 0, "csy_x"},
        {"hpd_a", ZEL_HERMITIAN, kCpx, false, kPd, 0, 0, "hpd_x"},
        {"hpd_a", ZEL_HERMITIAN, kCpx, false, 0, 0, 0, "hpd_x"},
        {"tri_u", ZEL_UPPER, kDbl, false, 0, 0, 0, "tri_ux"},
        {"tri_u", ZEL_UPPER, kDbl, false, 0, 2, 0, "tri_uxt"},
        {"tri_u", ZEL_LOWER, kDbl, true, 0, 0, 0, "tri_lx"},
        {"tri_u", ZEL_LOWER, kDbl, true, kPd, 0, 0, "tri_lx"},
        {"tri_u", ZEL_UPPER, kDbl, false, ZEL_LU_LOWER, 0, 0, "tri_ux"},
        {"spd_a", ZEL_SYMMETRIC, kDbl, false, ZEL_LU_LOWER | kPd, 0, 0, "spd_x"},
        {"hpd_a", ZEL_HERMITIAN, kCpx, false, ZEL_LU_LOWER, 0, 0, "hpd_x"},
        {"ctu_a", ZEL_UPPER, kCpx, false, 0, 3, 0, "ctu_xc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " kind " + std::to_string(c.kind) + " options " + std::to_string(c.options));
        const bool cpx = c.elem == kCpx;
        const std::vector<cd> b = cpx ? std::vector<cd>{{1, 1}, 2.0, {3, -1}} : std::vector<cd>{1.0, 2.0, 3.0};
        auto ref = Ref(c.a, cpx);
        if (c.lower)
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < j; ++i) std::swap(ref[j * 3 + i], ref[i * 3 + j]);
        Solver s(ZelLuSolverAlloc());
        Mat m =
            c.lower ? FromRef(ref, 3, 3, c.kind, c.elem, kLowerHalf) : FromRef(ref, 3, 3, c.kind, c.elem, kUpperHalf);
        // A packed 3x3 stores n(n+1)/2 = 6 elements; they are saved to show that triangular kinds
        // keep their data.
        std::vector<cd> before(6);
        for (int k = 0; k < 6; ++k) before[k] = Raw(reinterpret_cast<ZelArray*>(m.get()), k);
        Vec p = NewVec(3, ZEL_INT), w = NewVec(64, c.elem), x = VecOf(b, c.elem);
        ASSERT_EQ(ZelLuDecomp(s.get(), m.get(), p.get(), w.get(), c.options), c.decomp);
        EXPECT_EQ(s->status, c.decomp);
        if (!c.want) continue;
        const bool triangle = c.kind == ZEL_UPPER || c.kind == ZEL_LOWER;
        for (int k = 0; triangle && k < 6; ++k) EXPECT_EQ(Raw(reinterpret_cast<ZelArray*>(m.get()), k), before[k]);
        ExpectSolveAndEstimate(s.get(), m.get(), p.get(), x.get(), c.trans, c.options, Ref(c.want, cpx),
                               -Norm1(Ref(c.a, cpx), 3), std::string(c.a) == "spd_a" ? "spd_rcond_1" : nullptr);
    }
}

// Band kl = 1, ku = 2 in the extended layout (5 places per column).
TEST(AcceptanceLu, ExtendedBand) {
    // The predicate keeps one diagonal below and two above, matching the ku = 2, kl = 1 passed
    // after it.
    const int n = 5;
    const auto a = Ref("band_a");
    Mat plain = FromRef(
        a, n, n, ZEL_BAND, kDbl, [](int i, int j) { return i - j <= 1 && j - i <= 2; }, 2, 1);
    ASSERT_NE(plain, nullptr);
    const std::vector<cd> b{1.0, 2.0, 3.0, 4.0, 5.0};
    // Each transpose code gets a fresh extended copy of the plain band, because the factorization
    // overwrites the copy it is given.
    for (const auto& [trans, want] : {std::pair{0, "band_x"}, std::pair{2, "band_xt"}}) {
        Solver s(ZelLuSolverAlloc());
        Mat m(ZelMatrixDenseBandExtend(plain.get()));
        ASSERT_NE(m, nullptr);
        // The extended layout reserves 2*kl + ku + 1 = 5 places per column, so a 5x5 band holds 25
        // elements.
        EXPECT_EQ(m->count, 5 * n);
        Vec p = NewVec(n, ZEL_INT), w = ConditionWork(n), x = VecOf(b, kDbl);
        ASSERT_EQ(ZelLuDecomp(s.get(), m.get(), p.get(), w.get(), ZEL_LU_SYMMETRIC), 0);  // options ignored
        // The solve also receives an options word that the band path is expected to disregard.
        EXPECT_EQ(ZelLuSolve(s.get(), m.get(), nullptr, x.get(), p.get(), nullptr, trans, ZEL_LU_SYMMETRIC), 0);
        ExpectVec(x.get(), Ref(want), 1e-12, want);
        // The negative norm asks for the one-norm estimate, which is compared with the band
        // reference.
        const ZelConditionResult r = ZelLuCondition(s.get(), m.get(), w.get(), -Norm1(a, n), p.get(), 0);
        EXPECT_EQ(r.status, 0.0);
        EXPECT_NEAR(r.rcond, Ref("band_rcond_1")[0].real(), 1e-9);
    }
}

// Kinds the family has no path for, and the sparse condition estimate.
TEST(AcceptanceLu, RefusedKinds) {
    // A vector cast to a matrix is a kind with no path. Factorization and solve answer -8 and
    // leave it in the status, and the flags still record the object's type bits.
    Solver s(ZelLuSolverAlloc());
    Vec v = NewVec(3, kDbl), p = NewVec(3, ZEL_INT), w = ConditionWork(3);
    auto* vm = reinterpret_cast<ZelMatrix*>(v.get());
    EXPECT_EQ(ZelLuDecomp(s.get(), vm, p.get(), w.get(), 0), -8);
    EXPECT_EQ(s->status, -8);
    EXPECT_EQ(s->flags & v->type, v->type);
    // Poisoned first, so the -8 seen afterwards comes from the solve.
    s->status = 5;
    EXPECT_EQ(ZelLuSolve(s.get(), vm, nullptr, v.get(), p.get(), nullptr, 0, 0), -8);
    EXPECT_EQ(s->status, -8);
    // The estimate answers its refusals in the status field of the result: -9999 for this kind,
    // -999 for a sparse matrix. Each leaves rcond 0 and resets the solver's status to 0.
    ZelConditionResult r = ZelLuCondition(s.get(), vm, w.get(), 1.0, p.get(), 0);
    EXPECT_EQ(r.rcond, 0.0);
    EXPECT_EQ(r.status, -9999.0);
    EXPECT_EQ(s->status, 0);

    Mat sp(ZelMatrixAlloc(3, 3, 0, 0, ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE));
    s->status = 5;
    r = ZelLuCondition(s.get(), sp.get(), w.get(), 1.0, p.get(), 0);
    EXPECT_EQ(r.rcond, 0.0);
    EXPECT_EQ(r.status, -999.0);
    EXPECT_EQ(s->status, 0);
}

// Calls whose objects a path cannot use (left open by the family's contract)
// are refused with a negative status, never reaching the kit. The plain LU
// estimate reads no pivots, and plain LU no work vector.
TEST(AcceptanceLu, UnusableObjectsRefused) {
    // Each case names what is wrong and which of the three calls must refuse it. Missing pivots
    // pass the plain LU estimate but not the symmetric one. A missing work vector fails the
    // symmetric factorization only.
    enum Case { kPlainBand, kIntegers, kHermitianReal, kNoPivots, kShortPivots, kNoWork, kNoX, kNoConditionWork };
    const struct {
        Case what;
        int32_t options;
        bool decomp, solve, condition;  // which of the three must refuse
    } cases[] = {
        {kPlainBand, 0, true, true, true},
        {kIntegers, 0, true, true, true},
        {kHermitianReal, ZEL_LU_HERMITIAN, true, true, true},
        {kNoPivots, 0, true, true, false},
        {kShortPivots, 0, true, true, false},
        {kNoPivots, ZEL_LU_SYMMETRIC, true, true, true},
        {kNoWork, ZEL_LU_SYMMETRIC, true, false, false},
        {kNoX, 0, false, true, false},
        {kNoConditionWork, 0, false, false, true},
    };
    const int n = 5;
    const auto band = [](int i, int j) { return i - j <= 1 && j - i <= 2; };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.what) + " options " + std::to_string(c.options));
        Mat m = c.what == kPlainBand  ? FromRef(Ref("band_a"), n, n, ZEL_BAND, kDbl, band, 2, 1)
                : c.what == kIntegers ? NewMat(n, n, ZEL_GENERAL, ZEL_INT)
                                      : FromRef(Ref("band_a"), n, n, ZEL_GENERAL, kDbl, kAll);
        ASSERT_NE(m, nullptr);
        Solver s(ZelLuSolverAlloc());
        // Two pivots for a 5x5 matrix counts as a short pivot vector.
        Vec p = NewVec(c.what == kShortPivots ? 2 : n, ZEL_INT), w = ConditionWork(n), x = NewVec(n, kDbl);
        ZelVector* pp = c.what == kNoPivots ? nullptr : p.get();
        // All three calls run in every case. Only the refusals named in the case are checked, and
        // for the factorization success is required when no refusal is named.
        const int32_t d = ZelLuDecomp(s.get(), m.get(), pp, c.what == kNoWork ? nullptr : w.get(), c.options);
        const int32_t solve =
            ZelLuSolve(s.get(), m.get(), nullptr, c.what == kNoX ? nullptr : x.get(), pp, nullptr, 0, c.options);
        const double cond =
            ZelLuCondition(s.get(), m.get(), c.what == kNoConditionWork ? nullptr : w.get(), 1.0, pp, c.options).status;
        EXPECT_EQ(d < 0, c.decomp) << d;
        EXPECT_TRUE(!c.solve || solve < 0) << solve;
        EXPECT_TRUE(!c.condition || cond < 0.0) << cond;
    }
}

// ---- Least squares and singular values --------------------------------

int32_t LsqCall(int which, ZelMatrix* a, void* b, ZelVector* work) {
    // Auxiliary arrays are made fresh for each call and sized above what a 5x3 problem needs.
    Vec s = NewVec(8, kDbl), rw = NewVec(64, kDbl), iw = NewVec(256, ZEL_INT), jp = NewVec(8, ZEL_INT);
    Vec c = NewVec(8, kDbl), d = NewVec(8, kDbl), x = NewVec(8, kDbl);
    // Export numbers are shared by the tests below: 0 gels, 1 gelsd, 2 gelss, 3 gelsy, 4 gglse (b
    // is the constraint matrix B), 5 gesvd and 6 gesdd (b is S).
    switch (which) {
        case 0: return ZelGeLs(0, a, b, work);
        case 1: return ZelGeLsd(a, b, s.get(), work, rw.get(), iw.get(), -1.0);
        case 2: return ZelGeLss(a, b, s.get(), work, rw.get(), -1.0);
        case 3: return ZelGeLsy(a, b, jp.get(), work, rw.get(), 1e-10);
        case 4: return ZelGeLse(a, static_cast<ZelMatrix*>(b), c.get(), d.get(), x.get(), work);
        case 5: return ZelGeSvd(a, nullptr, b, nullptr, work, rw.get());
        default: return ZelGeSvd2(a, nullptr, b, nullptr, work, rw.get(), iw.get());
    }
}
// Counts the seven cases of LsqCall's switch.
constexpr int kLsqExports = 7;

TEST(AcceptanceLsq, RequiredObjectsAndKinds) {
    Mat a = FromRef(Ref("ls_a53"), 5, 3, ZEL_GENERAL, kDbl, kAll);
    // gglse needs a constraint matrix with as many columns as A, not a vector.
    Mat b1 = NewMat(1, 3, ZEL_GENERAL, kDbl);  // fits ZelGeLse
    Vec b = NewVec(5, kDbl), work = NewVec(512, kDbl);
    Mat sym = NewMat(3, 3, ZEL_SYMMETRIC, kDbl), up = NewMat(3, 3, ZEL_UPPER, kDbl),
        band = NewMat(3, 3, ZEL_BAND, kDbl, 1, 1);
    Mat sparse(ZelMatrixAlloc(3, 3, 0, 0, ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE));
    for (int e = 0; e < kLsqExports; ++e) {
        SCOPED_TRACE("export " + std::to_string(e));
        void* bArg = e == 4 ? static_cast<void*>(b1.get()) : static_cast<void*>(b.get());
        // A missing A answers -2 for every export.
        EXPECT_EQ(LsqCall(e, nullptr, bArg, work.get()), -2);
        // A missing B, or a missing S for the SVDs, answers -2 even when A is of a refused kind,
        // so missing objects are checked before kinds.
        EXPECT_EQ(LsqCall(e, sym.get(), nullptr, work.get()), -2);  // B or S missing comes first
        // Symmetric, triangular, band and sparse A answer -8 for every export.
        for (ZelMatrix* bad : {sym.get(), up.get(), band.get(), sparse.get()})
            EXPECT_EQ(LsqCall(e, bad, bArg, work.get()), -8) << bad->type;
    }
    Vec v = NewVec(5, kDbl);
    // gglse also requires C, D and X, one missing at a time.
    EXPECT_EQ(ZelGeLse(a.get(), b1.get(), nullptr, v.get(), v.get(), work.get()), -2);
    EXPECT_EQ(ZelGeLse(a.get(), b1.get(), v.get(), nullptr, v.get(), work.get()), -2);
    EXPECT_EQ(ZelGeLse(a.get(), b1.get(), v.get(), v.get(), nullptr, work.get()), -2);
}

TEST(AcceptanceLsq, GeLsShapesAndTransposeCodes) {
    const struct {
        uint32_t elem;
        // m 5 gives a 5x3 A, and m 3 gives the 3x5 transpose of the same data.
        int m, t, blen;  // A is m x (8 - m)
        int32_t result, lastError;
        const char* want;
    } cases[] = {
        {kDbl, 5, 0, 5, 0, -1, "ls_x53"},   {kDbl, 5, 1, 5, 0, -1, "ls_x53"},   {kDbl, 5, 0, 3, -8, -1, nullptr},
        {kDbl, 5, 2, 5, -8, -1, nullptr},   {kDbl, 3, 0, 3, -8, 8, nullptr},    {kDbl, 3, 2, 5, 0, -1, "ls_x35t"},
        {kDbl, 3, -2, 5, 0, -1, "ls_x35t"}, {kCpx, 5, 0, 5, 0, -1, "ls_x53"},   {kCpx, 3, 0, 3, -8, 8, nullptr},
        {kCpx, 3, 3, 5, 0, -1, "ls_x35t"},  {kCpx, 3, -3, 5, 0, -1, "ls_x35t"}, {kCpx, 3, 2, 5, -1, 1, nullptr},
    };
    const auto aref = Ref("ls_a53"), b5 = Ref("ls_b5");
    for (const auto& c : cases) {
        SCOPED_TRACE("elem " + std::to_string(c.elem) + " m " + std::to_string(c.m) + " t " + std::to_string(c.t) +
                     " B " + std::to_string(c.blen));
        Mat a = NewMat(c.m, 8 - c.m, ZEL_GENERAL, c.elem);
        // Fills the 3x5 case with Put(j, i), storing the transpose of the 5x3 reference.
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 3; ++j)
                c.m == 5 ? Put(a.get(), i, j, aref[(j - 1) * 5 + (i - 1)])
                         : Put(a.get(), j, i, aref[(j - 1) * 5 + (i - 1)]);
        Vec b = VecOf(c.blen == 5 ? b5 : std::vector<cd>{1.0, -1.0, 2.0}, c.elem);
        Vec work = NewVec(256, c.elem);
        // Setting the last error to -1 through the error handler first lets the check below
        // distinguish exports that leave it alone from those that record a code.
        const int32_t untouched = -1;
        xerbla_("TEST", &untouched, 4);
        EXPECT_EQ(ZelGeLs(c.t, a.get(), b.get(), work.get()), c.result);
        EXPECT_EQ(ZelGetLastError(), c.lastError);
        // The solution occupies the head of B and is compared there.
        if (c.want) ExpectVec(b.get(), Ref(c.want), 1e-12, c.want);
    }
}

// Minimum-norm solvers: rank as the result, solution in B's first n rows.
TEST(AcceptanceLsq, MinimumNormSolvers) {
    const struct {
        const char* a;
        int m, n, brows;
        std::vector<cd> b;
        int32_t rank;
        const char* want;
    } cases[] = {
        {"ls_a53", 5, 3, 5, Ref("ls_b5"), 3, "ls_x53"},
        {"ls_a35", 3, 5, 5, {1.0, -1.0, 2.0}, 3, "ls_x35"},
        {"ls_a35", 3, 5, 3, {1.0, -1.0, 2.0}, -8, nullptr},
        {"ls_rank2", 5, 3, 5, Ref("ls_b5"), 2, "ls_xrank2"},
    };
    for (int e = 1; e <= 3; ++e)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.a) + " export " + std::to_string(e) + " B rows " + std::to_string(c.brows));
            // The 3x5 matrix is built from the 5x3 reference by the transposing fill below.
            const auto aref = Ref(std::string(c.a) == "ls_a35" ? "ls_a53" : c.a);
            Mat a = NewMat(c.m, c.n, ZEL_GENERAL, kDbl);
            for (int i = 1; i <= 5; ++i)
                for (int j = 1; j <= 3; ++j)
                    c.m == 5 ? Put(a.get(), i, j, aref[(j - 1) * 5 + (i - 1)])
                             : Put(a.get(), j, i, aref[(j - 1) * 5 + (i - 1)]);
            // The three-value right-hand side is padded to the requested number of rows.
            Vec b = VecOf(c.b, kDbl, c.brows), work = NewVec(1024, kDbl), s = NewVec(3, kDbl);
            Vec iw = NewVec(256, ZEL_INT), jp = NewVec(c.n, ZEL_INT);
            int32_t r = 0;
            if (e == 1) r = ZelGeLsd(a.get(), b.get(), s.get(), work.get(), nullptr, iw.get(), 1e-10);
            if (e == 2) r = ZelGeLss(a.get(), b.get(), s.get(), work.get(), nullptr, 1e-10);
            if (e == 3) r = ZelGeLsy(a.get(), b.get(), jp.get(), work.get(), nullptr, 1e-10);
            // The result is the rank found at the 1e-10 cutoff: 3 for full-rank matrices, 2 for
            // the rank-2 matrix.
            EXPECT_EQ(r, c.rank);
            if (c.want) ExpectVec(b.get(), Ref(c.want), 1e-10, c.want);
        }
}

// B as a matrix: one right-hand side per column.
TEST(AcceptanceLsq, MatrixRightHandSides) {
    const auto aref = Ref("ls_a53"), b5 = Ref("ls_b5"), x = Ref("ls_x53");
    std::vector<cd> b2(b5);
    // The second column is -2b, so its solution is -2x.
    for (cd v : b5) b2.push_back(-2.0 * v);
    for (int e = 0; e < 4; ++e) {
        SCOPED_TRACE("export " + std::to_string(e));
        Mat a = FromRef(aref, 5, 3, ZEL_GENERAL, kDbl, kAll), b = FromRef(b2, 5, 2, ZEL_GENERAL, kDbl, kAll);
        Vec work = NewVec(1024, kDbl);
        // gels answers 0 on success, and the three minimum-norm solvers answer the rank, 3.
        EXPECT_EQ(LsqCall(e, a.get(), b.get(), work.get()), e == 0 ? 0 : 3);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_NEAR(At(b.get(), i, 1).real(), x[i - 1].real(), 1e-12);
            EXPECT_NEAR(At(b.get(), i, 2).real(), -2.0 * x[i - 1].real(), 1e-12);
        }
    }
}

// A singular triangular factor is the driver's positive info, returned as is
// by ZelGeLs and ZelGeLse (A with a zero column; B with a zero row).
TEST(AcceptanceLsq, SingularFactorsReported) {
    std::vector<cd> aref = Ref("ls_a53");
    // Indices 10 to 14 are the third column of the 5x3 column-major matrix, so zeroing them leaves
    // R's third pivot zero and the answer is 3.
    for (int i = 10; i < 15; ++i) aref[i] = 0.0;
    Mat a = FromRef(aref, 5, 3, ZEL_GENERAL, kDbl, kAll);
    Vec b = VecOf(Ref("ls_b5"), kDbl), work = NewVec(256, kDbl);
    EXPECT_EQ(ZelGeLs(0, a.get(), b.get(), work.get()), 3);

    Mat e = FromRef(Ref("ls_a53"), 5, 3, ZEL_GENERAL, kDbl, kAll);
    // Column-major {0,1, 0,1, 0,1} makes row 1 all zeros and row 2 all ones, so the constraint
    // factor fails at order 1.
    Mat bm = FromRef({0.0, 1.0, 0.0, 1.0, 0.0, 1.0}, 2, 3, ZEL_GENERAL, kDbl, kAll);
    Vec c = VecOf({1.0, 2.0, 3.0, 4.0, 5.0}, kDbl), d = VecOf({0.0, 2.0}, kDbl), x = NewVec(3, kDbl);
    EXPECT_EQ(ZelGeLse(e.get(), bm.get(), c.get(), d.get(), x.get(), work.get()), 1);
}

// Without a work vector every export answers the driver's optimal length,
// writes no result, and that length then serves a real call.
TEST(AcceptanceLsq, SizeQueries) {
    const auto aref = Ref("ls_a53");
    for (int e = 0; e < kLsqExports; ++e) {
        SCOPED_TRACE("export " + std::to_string(e));
        Mat a = FromRef(aref, 5, 3, ZEL_GENERAL, kDbl, kAll);
        Mat b1 = FromRef({1.0, 1.0, 1.0}, 1, 3, ZEL_GENERAL, kDbl, kAll);
        Vec b = VecOf(Ref("ls_b5"), kDbl), s = NewVec(3, kDbl);
        // gglse receives its 1x3 constraint matrix, the SVDs receive S, and the rest receive B.
        void* bArg = e == 4 ? static_cast<void*>(b1.get()) : e >= 5 ? static_cast<void*>(s.get()) : b.get();
        // A null work vector makes the call a size query.
        const int32_t lwork = LsqCall(e, a.get(), bArg, nullptr);
        EXPECT_GE(lwork, 3);
        // The query leaves all 15 elements of A as they were.
        for (int k = 0; k < 15; ++k) EXPECT_EQ(Raw(reinterpret_cast<ZelArray*>(a.get()), k), aref[k]) << k;
        Vec work = NewVec(lwork, kDbl);
        // A work vector of exactly the reported length must then be accepted.
        EXPECT_GE(LsqCall(e, a.get(), bArg, work.get()), 0);
    }
}

// Workspaces and result arrays that are missing, short or of another
// element type never reach the driver: a negative result, no crash.
TEST(AcceptanceLsq, UnusableArraysRefused) {
    // Each case removes or shortens one array. Complex drivers need the real workspace; gelsd and
    // gesdd need integer workspace; gelsy needs pivots of length n; S needs at least min(m, n) = 3
    // places; the work vector must have the matrix's element type.
    enum Drop { kS, kShortS, kRwork, kIwork, kJpvt, kShortJpvt, kIntWork };
    const struct {
        int which;  // export as in LsqCall
        uint32_t elem;
        Drop drop;
    } cases[] = {
        {1, kCpx, kRwork},     {2, kCpx, kRwork},   {3, kCpx, kRwork},   {5, kCpx, kRwork},
        {6, kCpx, kRwork},     {1, kDbl, kIwork},   {6, kDbl, kIwork},   {3, kDbl, kJpvt},
        {3, kDbl, kShortJpvt}, {1, kDbl, kS},       {2, kDbl, kS},       {1, kDbl, kShortS},
        {2, kDbl, kShortS},    {0, kDbl, kIntWork}, {1, kDbl, kIntWork}, {5, kDbl, kIntWork},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("export " + std::to_string(c.which) + " elem " + std::to_string(c.elem) + " drop " +
                     std::to_string(c.drop));
        Mat a = FromRef(Ref("ls_a53"), 5, 3, ZEL_GENERAL, c.elem, kAll);
        Vec b = VecOf(Ref("ls_b5"), c.elem), work = NewVec(1024, c.drop == kIntWork ? uint32_t{ZEL_INT} : c.elem);
        // The SVD exports take S in A's element type, while the least-squares solvers take S real.
        Vec s = NewVec(c.drop == kShortS ? 2 : 3, c.which >= 5 ? c.elem : kDbl), rw = NewVec(256, kDbl),
            iw = NewVec(256, ZEL_INT), jp = NewVec(c.drop == kShortJpvt ? 2 : 3, ZEL_INT);
        ZelVector* sp = c.drop == kS ? nullptr : s.get();
        ZelVector* rwp = c.drop == kRwork ? nullptr : rw.get();
        ZelVector* iwp = c.drop == kIwork ? nullptr : iw.get();
        ZelVector* jpp = c.drop == kJpvt ? nullptr : jp.get();
        int32_t r = 0;
        switch (c.which) {
            case 0: r = ZelGeLs(0, a.get(), b.get(), work.get()); break;
            case 1: r = ZelGeLsd(a.get(), b.get(), sp, work.get(), rwp, iwp, -1.0); break;
            case 2: r = ZelGeLss(a.get(), b.get(), sp, work.get(), rwp, -1.0); break;
            case 3: r = ZelGeLsy(a.get(), b.get(), jpp, work.get(), rwp, 1e-10); break;
            // The SVD exports are called with the full-length S, so only the workspace drops apply
            // to them.
            case 5: r = ZelGeSvd(a.get(), nullptr, s.get(), nullptr, work.get(), rwp); break;
            default: r = ZelGeSvd2(a.get(), nullptr, s.get(), nullptr, work.get(), rwp, iwp); break;
        }
        EXPECT_LT(r, 0);
    }
}

TEST(AcceptanceLsq, EqualityConstrained) {
    const auto aref = Ref("ls_a53");
    const struct {
        // p is the number of constraints. B is p x bcols, C needs m = 4 places, D needs p places
        // and X needs n = 3 places.
        int p, bcols, clen, dlen, xlen;
        int32_t want;
    } cases[] = {
        {1, 3, 4, 1, 3, 0},  {1, 2, 4, 1, 3, -8}, {1, 3, 3, 1, 3, -4},
        {2, 3, 4, 1, 3, -4}, {1, 3, 4, 1, 2, -4}, {4, 3, 4, 4, 3, -4},  // p > n
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("p " + std::to_string(c.p) + " c " + std::to_string(c.clen) + " d " + std::to_string(c.dlen) +
                     " x " + std::to_string(c.xlen));
        Mat a = NewMat(4, 3, ZEL_GENERAL, kDbl);
        // A is the first four rows of the 5x3 reference, so the index keeps the reference's stride
        // of 5.
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 3; ++j) Put(a.get(), i, j, aref[(j - 1) * 5 + (i - 1)]);
        Mat b = NewMat(c.p, c.bcols, ZEL_GENERAL, kDbl);
        for (int i = 1; i <= c.p; ++i)
            for (int j = 1; j <= c.bcols; ++j) Put(b.get(), i, j, i == 1 ? 1.0 : i == j ? 1.0 : 0.0);
        Vec cv = VecOf({1.0, 2.0, 3.0, 4.0}, kDbl, c.clen), d = VecOf({2.0, 0.0, 0.0, 0.0}, kDbl, c.dlen);
        Vec x = NewVec(c.xlen, kDbl), work = NewVec(256, kDbl);
        EXPECT_EQ(ZelGeLse(a.get(), b.get(), cv.get(), d.get(), x.get(), work.get()), c.want);
        if (c.want == 0) ExpectVec(x.get(), Ref("lse_x"), 1e-12, "x");
    }
    // n > m + p: A 1 x 3, B 1 x 3.
    Mat a = FromRef({1.0, 2.0, 3.0}, 1, 3, ZEL_GENERAL, kDbl, kAll),
        b = FromRef({1.0, 1.0, 1.0}, 1, 3, ZEL_GENERAL, kDbl, kAll);
    Vec v = NewVec(3, kDbl), work = NewVec(64, kDbl);
    // With n = 3 above m + p = 2 the problem is refused with -4.
    EXPECT_EQ(ZelGeLse(a.get(), b.get(), v.get(), v.get(), v.get(), work.get()), -4);
}

// U S VT reconstructs A; S descending; sizes of U, VT and S are checked.
TEST(AcceptanceSvd, DecompositionsAndSizes) {
    const auto aref = Ref("ls_a53"), sref = Ref("svd_s53");
    const struct {
        bool divide;
        int urows, ucols, vrows, vcols, slen;
        bool withU, withV;
        int32_t want;
    } cases[] = {
        {false, 5, 5, 3, 3, 3, false, false, 0}, {false, 5, 5, 3, 3, 3, true, true, 0},
        {false, 5, 5, 3, 3, 3, true, false, 0},  {false, 5, 6, 3, 4, 3, true, true, 0},
        {false, 5, 4, 3, 3, 3, true, true, -8},  {false, 4, 5, 3, 3, 3, true, true, -8},
        {false, 5, 5, 3, 2, 3, true, true, -8},  {false, 5, 5, 3, 3, 2, false, false, -8},
        {true, 5, 5, 3, 3, 3, true, true, 0},    {true, 5, 5, 3, 3, 3, false, false, 0},
        {true, 5, 5, 3, 3, 3, true, false, -8},  {true, 5, 5, 3, 3, 3, false, true, -8},
        {true, 5, 4, 3, 3, 3, true, true, -8},   {true, 5, 5, 3, 3, 2, true, true, -8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.divide ? "gesdd" : "gesvd") + " U " + std::to_string(c.withU) + " " +
                     std::to_string(c.urows) + "x" + std::to_string(c.ucols) + " VT " + std::to_string(c.withV) + " " +
                     std::to_string(c.vrows) + "x" + std::to_string(c.vcols) + " S " + std::to_string(c.slen));
        Mat a = FromRef(aref, 5, 3, ZEL_GENERAL, kDbl, kAll);
        Mat u = NewMat(c.urows, c.ucols, ZEL_GENERAL, kDbl), vt = NewMat(c.vrows, c.vcols, ZEL_GENERAL, kDbl);
        Vec s = NewVec(c.slen, kDbl), work = NewVec(1024, kDbl), iw = NewVec(64, ZEL_INT);
        ZelMatrix* up = c.withU ? u.get() : nullptr;
        ZelMatrix* vp = c.withV ? vt.get() : nullptr;
        const int32_t r = c.divide ? ZelGeSvd2(a.get(), up, s.get(), vp, work.get(), nullptr, iw.get())
                                   : ZelGeSvd(a.get(), up, s.get(), vp, work.get(), nullptr);
        EXPECT_EQ(r, c.want);
        // Only successful calls have singular values to check.
        if (r != 0) continue;
        ExpectVec(s.get(), sref, 1e-12, "S");
        // The reconstruction needs both factors. It uses only the first three columns of U and
        // rows of VT, so the wider factors are checked the same way.
        if (!c.withU || !c.withV) continue;
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 3; ++j) {
                double sum = 0;
                for (int k = 1; k <= 3; ++k)
                    sum += At(u.get(), i, k).real() * sref[k - 1].real() * At(vt.get(), k, j).real();
                EXPECT_NEAR(sum, aref[(j - 1) * 5 + (i - 1)].real(), 1e-12) << i << "," << j;
            }
    }
}

// S given as a matrix offers the smaller of its rows and columns.
TEST(AcceptanceSvd, MatrixAsSingularValues) {
    const auto sref = Ref("svd_s53");
    const struct {
        int rows, cols;
        int32_t want;
    } cases[] = {{3, 4, 0}, {4, 3, 0}, {2, 5, -8}, {1, 3, -8}};
    for (const auto& c : cases)
        for (bool divide : {false, true}) {
            SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols) + (divide ? " gesdd" : " gesvd"));
            Mat a = FromRef(Ref("ls_a53"), 5, 3, ZEL_GENERAL, kDbl, kAll),
                s = NewMat(c.rows, c.cols, ZEL_GENERAL, kDbl);
            Vec work = NewVec(1024, kDbl), iw = NewVec(64, ZEL_INT);
            const int32_t r = divide ? ZelGeSvd2(a.get(), nullptr, s.get(), nullptr, work.get(), nullptr, iw.get())
                                     : ZelGeSvd(a.get(), nullptr, s.get(), nullptr, work.get(), nullptr);
            EXPECT_EQ(r, c.want);
            for (int k = 0; r == 0 && k < 3; ++k)
                EXPECT_NEAR(Raw(reinterpret_cast<ZelArray*>(s.get()), k).real(), sref[k].real(), 1e-12);
        }
}

// Complex singular values come back as (sigma, 0), descending.
TEST(AcceptanceSvd, ComplexValuesExpanded) {
    const auto aref = Ref("svd_z32", true), sref = Ref("svd_zs");
    for (bool divide : {false, true}) {
        Mat a = FromRef(aref, 3, 2, ZEL_GENERAL, kCpx, kAll);
        // Complex drivers need a real workspace, passed here as rw.
        Vec s = NewVec(2, kCpx), work = NewVec(256, kCpx), rw = NewVec(256, kDbl), iw = NewVec(64, ZEL_INT);
        const int32_t r = divide ? ZelGeSvd2(a.get(), nullptr, s.get(), nullptr, work.get(), rw.get(), iw.get())
                                 : ZelGeSvd(a.get(), nullptr, s.get(), nullptr, work.get(), rw.get());
        ASSERT_EQ(r, 0) << divide;
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(AtV(s.get(), k + 1).real(), sref[k].real(), 1e-12) << divide;
            // The imaginary part must be exactly zero, not merely small.
            EXPECT_EQ(AtV(s.get(), k + 1).imag(), 0.0) << divide;
        }
    }
}

// ---- Eigenproblems -----------------------------------------------------

struct Eig {
    // Every array one eigen-solve needs, sized for order n: info has 5n + 5 integers and rwork 7n
    // + 8 doubles. lwork 0 leaves the work owner empty.
    Vec w, info, ifail, work, rwork;
    explicit Eig(int n, uint32_t elem, int lwork = 512)
        : w(NewVec(n, elem)),
          info(NewVec(5 * n + 5, ZEL_INT)),
          ifail(NewVec(n, ZEL_INT)),
          work(lwork > 0 ? NewVec(lwork, elem) : Vec()),
          rwork(NewVec(7 * n + 8, kDbl)) {}
    // Reads entry k of the info vector, counted from 1.
    int32_t Info(int k) { return ZelVectorGetInt(info.get(), k); }
};

// A symmetric matrix of order n in one of the storage kinds the drivers read.
Mat EigMatrix(const std::vector<cd>& ref, int n, uint32_t kind, uint32_t elem, int ku = 0, int kl = 0) {
    // Band kinds keep ku diagonals above and kl below. Packed symmetric and Hermitian kinds store
    // the upper triangle, and general keeps everything.
    if (kind == ZEL_BAND)
        return FromRef(
            ref, n, n, kind, elem, [=](int i, int j) { return j - i <= ku && i - j <= kl; }, ku, kl);
    if (kind == ZEL_GENERAL) return FromRef(ref, n, n, kind, elem, kAll);
    return FromRef(ref, n, n, kind, elem, kUpperHalf);
}

TEST(AcceptanceEig, StorageKindsAndGeneralized) {
    const struct {
        const char* a;
        const char* b;
        uint32_t kind, elem;
        int ku, kl;
        const char* want;
    } cases[] = {
        {"eig_a", nullptr, ZEL_GENERAL, kDbl, 0, 0, "eig_w"},
        {"eig_a", nullptr, ZEL_SYMMETRIC, kDbl, 0, 0, "eig_w"},
        {"eig_band", nullptr, ZEL_BAND, kDbl, 1, 0, "eig_band_w"},
        {"eig_band", nullptr, ZEL_BAND, kDbl, 1, 1, "eig_band_w"},
        {"eig_a", nullptr, ZEL_GENERAL, kCpx, 0, 0, "eig_w"},
        {"eig_a", nullptr, ZEL_HERMITIAN, kCpx, 0, 0, "eig_w"},
        {"eig_band", nullptr, ZEL_BAND, kCpx, 1, 0, "eig_band_w"},
        {"eig_a", "eig_b", ZEL_GENERAL, kDbl, 0, 0, "eig_gw"},
        {"eig_a", "eig_b", ZEL_SYMMETRIC, kDbl, 0, 0, "eig_gw"},
        {"eig_band", "eig_b", ZEL_BAND, kDbl, 1, 0, "eig_band_gw"},
        {"eig_a", "eig_b", ZEL_GENERAL, kCpx, 0, 0, "eig_gw"},
        {"eig_a", "eig_b", ZEL_HERMITIAN, kCpx, 0, 0, "eig_gw"},
        {"eig_band", "eig_b", ZEL_BAND, kCpx, 1, 0, "eig_band_gw"},
    };
    const int n = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + (c.b ? " generalized" : "") + " kind " + std::to_string(c.kind) + " elem " +
                     std::to_string(c.elem) + " kl " + std::to_string(c.kl));
        Mat a = EigMatrix(Ref(c.a), n, c.kind, c.elem, c.ku, c.kl);
        Mat b = c.b ? EigMatrix(Ref(c.b), n, c.kind, c.elem, c.ku, c.kl) : Mat();
        Mat z = NewMat(n, n, ZEL_GENERAL, c.elem), q = NewMat(n, n, ZEL_GENERAL, c.elem);
        Eig e(n, c.elem);
        const int32_t r = ZelEgvSolve(a.get(), b.get(), e.w.get(), z.get(), e.ifail.get(), 0, 0, 1, 0, 0.0,
                                      e.work.get(), e.rwork.get(), e.info.get(), q.get());
        // Info 1 is the status, Info 2 the number of eigenvalues found and Info 5 the fixed length
        // 5n + 1.
        ASSERT_EQ(r, 0);
        EXPECT_EQ(e.Info(1), 0);
        EXPECT_EQ(e.Info(2), n);
        EXPECT_EQ(e.Info(5), 5 * n + 1);
        // The reported lengths are the first elements of WORK and RWORK.
        EXPECT_EQ(e.Info(3), static_cast<int32_t>(Raw(reinterpret_cast<ZelArray*>(e.work.get()), 0).real()));
        EXPECT_EQ(e.Info(4), static_cast<int32_t>(Data(e.rwork.get())[0]));
        // Fixed work lengths for n = 4: packed symmetric 8n + 1 = 33, real band 7n + 1 = 29,
        // complex band n + 1 = 5, packed Hermitian 2n + 1 = 9. Zero marks the dense kinds, whose
        // length comes from the driver.
        const int32_t fixed = c.kind == ZEL_SYMMETRIC   ? 8 * n + 1
                              : c.kind == ZEL_BAND      ? (c.elem == kDbl ? 7 * n + 1 : n + 1)
                              : c.kind == ZEL_HERMITIAN ? 2 * n + 1
                                                        : 0;
        if (fixed) {
            EXPECT_EQ(e.Info(3), fixed);
        }
        // Only complex paths report a real workspace length, 7n + 1 = 29.
        EXPECT_EQ(e.Info(4), c.elem == kDbl ? 0 : 7 * n + 1);
        const auto want = Ref(c.want);
        for (int k = 0; k < n; ++k) {
            const cd w = AtV(e.w.get(), k + 1);
            EXPECT_NEAR(w.real(), want[k].real(), 1e-12) << k;
            EXPECT_EQ(w.imag(), 0.0) << k;
        }
        // Each column of Z is an eigenvector: A z = w B z.
        const auto aref = Ref(c.a), bref = c.b ? Ref(c.b) : std::vector<cd>();
        // The residual of A z - w B z, with B the identity for standard problems. aref[j*n + i] is
        // A(i, j).
        for (int k = 1; k <= n; ++k)
            for (int i = 0; i < n; ++i) {
                cd az = 0, bz = 0;
                for (int j = 0; j < n; ++j) {
                    az += aref[j * n + i] * At(z.get(), j + 1, k);
                    bz += (c.b ? bref[j * n + i] : cd(i == j)) * At(z.get(), j + 1, k);
                }
                EXPECT_LT(std::abs(az - want[k - 1].real() * bz), 1e-10) << "vector " << k << " row " << i;
            }
    }
}

// Range 'A', 'V' or 'I' from vl, vu, il, iu; il = 0 reaches the driver.
TEST(AcceptanceEig, RangeSelection) {
    const auto all = Ref("eig_w");
    const struct {
        double vl, vu;
        int32_t il, iu, result, found, first;  // first: 0-based index into all
    } cases[] = {
        {0, 0, 1, 0, 0, 4, 0}, {5, 1, 3, 2, 0, 4, 0}, {2, 5.5, 1, 0, 0, 2, 1}, {2, 5.5, 1, 2, 0, 2, 0},
        {0, 0, 2, 3, 0, 2, 1}, {0, 0, 4, 4, 0, 1, 3}, {0, 0, 0, 0, -9, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("vl " + std::to_string(c.vl) + " vu " + std::to_string(c.vu) + " il " + std::to_string(c.il) +
                     " iu " + std::to_string(c.iu));
        Mat a = EigMatrix(Ref("eig_a"), 4, ZEL_GENERAL, kDbl);
        Eig e(4, kDbl);
        // Z is null, so only eigenvalues are asked for.
        const int32_t r = ZelEgvSolve(a.get(), nullptr, e.w.get(), nullptr, e.ifail.get(), c.vl, c.vu, c.il, c.iu, 0.0,
                                      e.work.get(), e.rwork.get(), e.info.get(), nullptr);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(e.Info(1), c.result);
        if (c.result < 0) {
            // A refusal from the driver also leaves the negated result as the last error.
            EXPECT_EQ(ZelGetLastError(), -c.result);
            continue;
        }
        EXPECT_EQ(e.Info(2), c.found);
        for (int k = 0; k < c.found; ++k) EXPECT_NEAR(AtV(e.w.get(), k + 1).real(), all[c.first + k].real(), 1e-12);
    }
}

// Without a work vector: the packed and band paths report fixed lengths
// and call no driver; the dense paths ask the driver.
TEST(AcceptanceEig, WorkLengthReports) {
    const int n = 4;
    const struct {
        uint32_t kind, elem;
        int32_t lwork, lrwork;  // lwork -1: the driver's optimum (at least the minimum given by min)
        int32_t min;
    } cases[] = {
        {ZEL_SYMMETRIC, kDbl, 33, 0, 0}, {ZEL_BAND, kDbl, 29, 0, 0}, {ZEL_GENERAL, kDbl, -1, 0, 8 * n},
        {ZEL_HERMITIAN, kCpx, 9, 29, 0}, {ZEL_BAND, kCpx, 5, 29, 0}, {ZEL_GENERAL, kCpx, -1, 29, 2 * n},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " elem " + std::to_string(c.elem));
        Mat a = EigMatrix(Ref("eig_band"), n, c.kind, c.elem, 1, 0);
        // Built without a work vector, which makes the call a length report.
        Eig e(n, c.elem, 0);
        // W and the first two info entries are poisoned, so it shows if any eigenvalue is written
        // or the status and count are left stale.
        for (int k = 1; k <= n; ++k) PutV(e.w.get(), k, 42.0);
        ZelVectorSetInt(e.info.get(), 77, 1);
        ZelVectorSetInt(e.info.get(), 78, 2);
        EXPECT_EQ(ZelEgvSolve(a.get(), nullptr, e.w.get(), nullptr, e.ifail.get(), 0, 0, 1, 0, 0.0, nullptr,
                              e.rwork.get(), e.info.get(), nullptr),
                  0);
        EXPECT_EQ(e.Info(1), 0);
        EXPECT_EQ(e.Info(2), 0);
        if (c.lwork >= 0) {
            EXPECT_EQ(e.Info(3), c.lwork);
        } else {
            EXPECT_GE(e.Info(3), c.min);
        }
        EXPECT_EQ(e.Info(4), c.lrwork);
        EXPECT_EQ(e.Info(5), 5 * n + 1);
        for (int k = 1; k <= n; ++k) EXPECT_EQ(AtV(e.w.get(), k), cd(42.0)) << k;
    }
}

// B not positive definite: the driver's positive info (n + order of the
// failing minor) is the result and the status; nothing is expanded.
TEST(AcceptanceEig, GeneralizedIndefiniteB) {
    const int n = 4;
    // Column-major diag(1, -1, 1, 1): element 5 is (2, 2). B's leading minor of order 2 is the
    // first that is not positive, so the result is n + 2 = 6.
    const std::vector<cd> b{1.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
    for (uint32_t kind : {ZEL_GENERAL, ZEL_SYMMETRIC, ZEL_HERMITIAN})
        for (uint32_t elem : {kDbl, kCpx}) {
            // Keeps general storage for both element types, packed symmetric only for real and
            // packed Hermitian only for complex.
            if ((kind == ZEL_SYMMETRIC) != (elem == kDbl) && kind != ZEL_GENERAL) continue;
            SCOPED_TRACE("kind " + std::to_string(kind) + " elem " + std::to_string(elem));
            Mat a = EigMatrix(Ref("eig_a"), n, kind, elem), bm = EigMatrix(b, n, kind, elem);
            Eig e(n, elem);
            for (int k = 1; k <= n; ++k) PutV(e.w.get(), k, cd(42.0, 7.0));
            EXPECT_EQ(ZelEgvSolve(a.get(), bm.get(), e.w.get(), nullptr, e.ifail.get(), 0, 0, 1, 0, 0.0, e.work.get(),
                                  e.rwork.get(), e.info.get(), nullptr),
                      n + 2);
            EXPECT_EQ(e.Info(1), n + 2);
            // For complex calls the poisoned last eigenvalue is still there afterwards.
            if (elem == kCpx) {
                EXPECT_EQ(AtV(e.w.get(), n), cd(42.0, 7.0));
            }
        }
}

// Arrays a driver would need, missing or too short, are refused before it.
TEST(AcceptanceEig, UnusableArraysRefused) {
    const int n = 4;
    // Each case removes or shortens one array. A short info has 5 places against 5n + 5, and a
    // short W or Z has 2 places against order 4.
    enum Drop { kIfail, kQ, kRwork, kShortInfo, kShortW, kShortZ };
    const struct {
        uint32_t kind, elem;
        Drop drop;
    } cases[] = {
        {ZEL_GENERAL, kDbl, kIfail},    {ZEL_SYMMETRIC, kDbl, kIfail},   {ZEL_BAND, kDbl, kQ},
        {ZEL_BAND, kCpx, kQ},           {ZEL_GENERAL, kCpx, kRwork},     {ZEL_HERMITIAN, kCpx, kRwork},
        {ZEL_BAND, kCpx, kRwork},       {ZEL_GENERAL, kDbl, kShortInfo}, {ZEL_SYMMETRIC, kDbl, kShortInfo},
        {ZEL_GENERAL, kDbl, kShortW},   {ZEL_BAND, kCpx, kShortW},       {ZEL_GENERAL, kDbl, kShortZ},
        {ZEL_HERMITIAN, kCpx, kShortZ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " elem " + std::to_string(c.elem) + " drop " +
                     std::to_string(c.drop));
        Mat a = EigMatrix(Ref("eig_band"), n, c.kind, c.elem, 1, 0);
        Mat z = c.drop == kShortZ ? NewMat(2, 2, ZEL_GENERAL, c.elem) : NewMat(n, n, ZEL_GENERAL, c.elem);
        Mat q = NewMat(n, n, ZEL_GENERAL, c.elem);
        Eig e(n, c.elem);
        Vec shortInfo = NewVec(5, ZEL_INT), shortW = NewVec(2, c.elem);
        const int32_t r =
            ZelEgvSolve(a.get(), nullptr, c.drop == kShortW ? shortW.get() : e.w.get(), z.get(),
                        c.drop == kIfail ? nullptr : e.ifail.get(), 0, 0, 1, 0, 0.0, e.work.get(),
                        c.drop == kRwork ? nullptr : e.rwork.get(),
                        c.drop == kShortInfo ? shortInfo.get() : e.info.get(), c.drop == kQ ? nullptr : q.get());
        EXPECT_LT(r, 0);
    }
}

TEST(AcceptanceEig, HermitianPackedTwoByTwo) {
    Mat a = NewMat(2, 2, ZEL_HERMITIAN, kCpx);
    Put(a.get(), 1, 1, 2.0);
    Put(a.get(), 1, 2, cd(0, 1));
    Put(a.get(), 2, 2, 2.0);
    Eig e(2, kCpx);
    ASSERT_EQ(ZelEgvSolve(a.get(), nullptr, e.w.get(), nullptr, e.ifail.get(), 0, 0, 1, 0, 0.0, e.work.get(),
                          e.rwork.get(), e.info.get(), nullptr),
              0);
    EXPECT_EQ(AtV(e.w.get(), 1), cd(1.0, 0.0));
    EXPECT_EQ(AtV(e.w.get(), 2), cd(3.0, 0.0));
    EXPECT_NEAR(AtV(e.w.get(), 1).real(), 1.0, 1e-14);
}

TEST(AcceptanceEig, RefusedKindsAndMissingObjects) {
    const int n = 3;
    struct Case {
        uint32_t kind, elem;
    };
    // Triangular kinds, and the Hermitian and symmetric kinds with the other element type, answer
    // -6, even though ifail is null as well.
    for (const Case& c :
         {Case{ZEL_LOWER, kDbl}, Case{ZEL_UPPER, kCpx}, Case{ZEL_HERMITIAN, kDbl}, Case{ZEL_SYMMETRIC, kCpx}}) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " elem " + std::to_string(c.elem));
        Mat a = NewMat(n, n, c.kind, c.elem);
        ASSERT_NE(a, nullptr);
        for (bool withWork : {true, false}) {
            Eig e(n, c.elem, withWork ? 512 : 0);
            ZelVectorSetInt(e.info.get(), 77, 1);
            ZelVectorSetInt(e.info.get(), 78, 2);
            EXPECT_EQ(ZelEgvSolve(a.get(), nullptr, e.w.get(), nullptr, nullptr, 0, 0, 1, 0, 0.0, e.work.get(),
                                  e.rwork.get(), e.info.get(), nullptr),
                      -6);
            // With a work vector the first info entry keeps its 77; without one it is set to 0.
            // The second keeps its 78 either way.
            EXPECT_EQ(e.Info(1), withWork ? 77 : 0);
            EXPECT_EQ(e.Info(2), 78);
        }
    }
    // Layouts the drivers do not read: sparse storage, the extended band.
    Mat band = EigMatrix(Ref("eig_band"), 4, ZEL_BAND, kDbl, 1, 1);
    // The extended band and the sparse kinds are refused by the dense solver. The plain band, a
    // dense layout, is refused by the sparse interval solver.
    Mat extended(ZelMatrixDenseBandExtend(band.get()));
    Mat sparseSym(ZelMatrixAlloc(4, 4, 0, 0, ZEL_SYMMETRIC | ZEL_SPARSE | ZEL_DOUBLE));
    Mat sparseGen(ZelMatrixAlloc(4, 4, 0, 0, ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE));
    for (ZelMatrix* bad : {extended.get(), sparseSym.get(), sparseGen.get()}) {
        Eig e(4, kDbl);
        EXPECT_LT(ZelEgvSolve(bad, nullptr, e.w.get(), nullptr, e.ifail.get(), 0, 0, 1, 0, 0.0, e.work.get(),
                              e.rwork.get(), e.info.get(), nullptr),
                  0)
            << bad->type;
    }
    Vec w4 = NewVec(4, kDbl), res4 = NewVec(4, kDbl);
    Mat x4 = NewMat(4, 4, ZEL_GENERAL, kDbl);
    EXPECT_LT(ZelEgvSolveS(band.get(), nullptr, w4.get(), x4.get(), 0.0, 10.0, res4.get()).status, 0);

    Mat a = EigMatrix(Ref("eig_a"), 4, ZEL_GENERAL, kDbl);
    Eig e(4, kDbl);
    ZelVectorSetInt(e.info.get(), 77, 1);
    // A missing A, W or info answers -2. Neither info nor A is written: Info 1 keeps 77 and A(1,
    // 1) keeps the 4.0 it was built with.
    EXPECT_EQ(ZelEgvSolve(nullptr, nullptr, e.w.get(), nullptr, nullptr, 0, 0, 1, 0, 0, e.work.get(), nullptr,
                          e.info.get(), nullptr),
              -2);
    EXPECT_EQ(ZelEgvSolve(a.get(), nullptr, nullptr, nullptr, nullptr, 0, 0, 1, 0, 0, e.work.get(), nullptr,
                          e.info.get(), nullptr),
              -2);
    EXPECT_EQ(ZelEgvSolve(a.get(), nullptr, e.w.get(), nullptr, nullptr, 0, 0, 1, 0, 0, e.work.get(), nullptr, nullptr,
                          nullptr),
              -2);
    EXPECT_EQ(e.Info(1), 77);
    EXPECT_EQ(At(a.get(), 1, 1), cd(4.0));
}

// Sparse (row-compressed, upper triangle) symmetric and Hermitian matrices.
TEST(AcceptanceEig, SparseInterval) {
    // The subspace size m0 equals the order, and W, res and X each have m0 places.
    const int n = 4, m0 = 4;
    const auto ref = Ref("eig_a"), all = Ref("eig_w"), gall = Ref("eig_gw");
    // Stores only the non-zero elements of the upper triangle. The kind is symmetric for real data
    // and Hermitian for complex data.
    auto sparse = [&](const std::vector<cd>& dense, uint32_t elem) {
        Mat a(ZelMatrixAlloc(n, n, 0, 0, (elem == kDbl ? ZEL_SYMMETRIC : ZEL_HERMITIAN) | ZEL_SPARSE | elem));
        for (int i = 1; a && i <= n; ++i)
            for (int j = i; j <= n; ++j)
                if (dense[(j - 1) * n + (i - 1)] != 0.0) Put(a.get(), i, j, dense[(j - 1) * n + (i - 1)]);
        return a;
    };
    for (uint32_t elem : {kDbl, kCpx})
        for (bool generalized : {false, true}) {
            SCOPED_TRACE("elem " + std::to_string(elem) + (generalized ? " generalized" : ""));
            Mat a = sparse(ref, elem), b = generalized ? sparse(Ref("eig_b"), elem) : Mat();
            ASSERT_NE(a, nullptr);
            Vec w = NewVec(m0, elem), res = NewVec(m0, kDbl);
            Mat x = NewMat(n, m0, ZEL_GENERAL, elem);
            // Standard: 3.65 and 5.0 in [2, 5.5]; generalized: 1.63 and 2.62 in [1.5, 3].
            const ZelFeastResult r = generalized
                                         ? ZelEgvSolveS(a.get(), b.get(), w.get(), x.get(), 1.5, 3.0, res.get())
                                         : ZelEgvSolveS(a.get(), nullptr, w.get(), x.get(), 2.0, 5.5, res.get());
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(a->last_error, 0);
            // found is a double; both intervals hold two eigenvalues, the second and third of the
            // sorted references.
            EXPECT_EQ(r.found, 2.0);
            for (int k = 0; k < 2; ++k) {
                EXPECT_NEAR(AtV(w.get(), k + 1).real(), (generalized ? gall : all)[k + 1].real(), 1e-9);
                EXPECT_EQ(AtV(w.get(), k + 1).imag(), 0.0);
            }
        }
    // The solver's own statuses: an empty interval and a subspace larger
    // than the order; A's last-error word keeps them.
    Mat a(ZelMatrixAlloc(n, n, 0, 0, ZEL_SYMMETRIC | ZEL_SPARSE | kDbl));
    // A diagonal matrix taken from eig_a's diagonal, used for the solver's own failure statuses.
    for (int i = 1; i <= n; ++i) Put(a.get(), i, i, ref[(i - 1) * n + (i - 1)]);
    const struct {
        int m0;
        double emin, emax;
        int32_t status;
    } failures[] = {{4, 5.0, 2.0, 200}, {4, 3.0, 3.0, 200}, {5, 0.0, 10.0, 201}};
    for (const auto& f : failures) {
        Vec w = NewVec(f.m0, kDbl), res = NewVec(f.m0, kDbl);
        Mat x = NewMat(n, f.m0, ZEL_GENERAL, kDbl);
        const ZelFeastResult r = ZelEgvSolveS(a.get(), nullptr, w.get(), x.get(), f.emin, f.emax, res.get());
        EXPECT_EQ(r.status, f.status) << f.m0 << " " << f.emin << " " << f.emax;
        EXPECT_EQ(a->last_error, f.status);
    }
    Vec w = NewVec(m0, kDbl);
    // A missing A or W answers -2 with found and error both 0, before X or res is looked at.
    for (auto [am, wv] :
         {std::pair{static_cast<ZelMatrix*>(nullptr), w.get()}, std::pair{a.get(), static_cast<ZelVector*>(nullptr)}}) {
        const ZelFeastResult r = ZelEgvSolveS(am, nullptr, wv, nullptr, 0.0, 1.0, nullptr);
        EXPECT_EQ(r.status, -2);
        EXPECT_EQ(r.found, 0.0);
        EXPECT_EQ(r.error, 0.0);
    }
    // X or res missing: the solver would write through them.
    Vec res = NewVec(m0, kDbl);
    Mat x = NewMat(n, m0, ZEL_GENERAL, kDbl);
    EXPECT_LT(ZelEgvSolveS(a.get(), nullptr, w.get(), nullptr, 0.0, 10.0, res.get()).status, 0);
    EXPECT_LT(ZelEgvSolveS(a.get(), nullptr, w.get(), x.get(), 0.0, 10.0, nullptr).status, 0);
}

// Each thread on its own objects gets what it gets alone.
TEST(AcceptanceEig, SolversOnFourThreads) {
    // Each thread t runs 50 rounds of the dense solver, the sparse interval solver and LU on its
    // own objects, and collects every result it gets.
    zel::test::ExpectSameOnFourThreads([](int t, std::vector<double>* out) {
        const int n = 4;
        auto ref = Ref("eig_a");
        // Adding t to the diagonal shifts every eigenvalue by t.
        for (int i = 0; i < n; ++i) ref[i * n + i] += t;
        for (int round = 0; round < 50; ++round) {
            Mat a = EigMatrix(ref, n, ZEL_GENERAL, kDbl);
            Eig e(n, kDbl);
            EXPECT_EQ(ZelEgvSolve(a.get(), nullptr, e.w.get(), nullptr, e.ifail.get(), 0, 0, 1, 0, 0.0, e.work.get(),
                                  e.rwork.get(), e.info.get(), nullptr),
                      0);
            out->insert(out->end(), Data(e.w.get()), Data(e.w.get()) + n);

            Mat sp(ZelMatrixAlloc(n, n, 0, 0, ZEL_SYMMETRIC | ZEL_SPARSE | ZEL_DOUBLE));
            for (int i = 1; i <= n; ++i)
                for (int j = i; j <= n; ++j)
                    if (ref[(j - 1) * n + (i - 1)] != 0.0) Put(sp.get(), i, j, ref[(j - 1) * n + (i - 1)]);
            Vec w = NewVec(n, kDbl), res = NewVec(n, kDbl);
            Mat x = NewMat(n, n, ZEL_GENERAL, kDbl);
            // The interval moves by t as well, so each thread's interval holds the same two
            // shifted eigenvalues.
            const ZelFeastResult r = ZelEgvSolveS(sp.get(), nullptr, w.get(), x.get(), 2.0 + t, 5.5 + t, res.get());
            EXPECT_EQ(r.status, 0);
            out->push_back(r.found);
            out->insert(out->end(), Data(w.get()), Data(w.get()) + n);

            Solver s(ZelLuSolverAlloc());
            Mat lu = FromRef(ref, n, n, ZEL_GENERAL, kDbl, kAll);
            Vec p = NewVec(n, ZEL_INT), lw = ConditionWork(n), b = VecOf({1.0, 2.0, 3.0, 4.0}, kDbl);
            EXPECT_EQ(ZelLuDecomp(s.get(), lu.get(), p.get(), lw.get(), 0), 0);
            EXPECT_EQ(ZelLuSolve(s.get(), lu.get(), nullptr, b.get(), p.get(), nullptr, 0, 0), 0);
            out->insert(out->end(), Data(b.get()), Data(b.get()) + n);
            // A positive anorm selects the infinity-norm estimate.
            out->push_back(ZelLuCondition(s.get(), lu.get(), lw.get(), 10.0, p.get(), 0).rcond);
        }
    });
}

}  // namespace
