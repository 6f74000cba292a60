// Least squares through the exports: normal-equation residuals, minimum-norm
// solutions, ranks, the equality-constrained problem, size queries and the
// refusals that keep bad arrays away from the drivers.
#include <gtest/gtest.h>

#include "frame/frame.hpp"
#include "lsq_support.hpp"

namespace {

using namespace lsq_test;

template <class T>
class LsqSolve : public ::testing::Test {};
using Scalars = ::testing::Types<double, cplx>;
TYPED_TEST_SUITE(LsqSolve, Scalars);

// |A^H (A x - b)| for the first n entries of x.
template <class T>
double NormalResidual(const std::vector<T>& a, int m, int n, const std::vector<T>& x, const std::vector<T>& b) {
    std::vector<T> r = Multiply(a, m, n, x, 1);
    for (int i = 0; i < m; ++i) r[i] -= b[i];
    std::vector<T> g = Multiply(a, n, m, r, 1, true);
    double worst = 0;
    for (const T& v : g) worst = std::max(worst, std::abs(v));
    return worst;
}

// A work vector of the length a size query answers.
template <class T>
Vector QueriedWork(int32_t length) {
    EXPECT_GT(length, 0);
    return NewVector(std::max(length, 1), kDenseVector | ElemFlag<T>());
}

TYPED_TEST(LsqSolve, OverdeterminedQrSatisfiesNormalEquations) {
    using T = TypeParam;
    const int m = 5, n = 3;
    const auto a = RandomValues<T>(m * n, 1), b = RandomValues<T>(m, 2);
    auto A = General<T>(m, n, a);
    auto B = Dense<T>(b);
    const int32_t lwork = ZelGeLs(0, A.get(), B.get(), nullptr);
    auto work = QueriedWork<T>(lwork);
    ASSERT_EQ(ZelGeLs(0, A.get(), B.get(), work.get()), 0);
    EXPECT_LT(NormalResidual(a, m, n, Values<T>(B.get(), n), b), 1e-12);

    // B must have m rows for 'N'.
    auto short_b = Dense<T>(RandomValues<T>(n, 3));
    EXPECT_EQ(ZelGeLs(0, A.get(), short_b.get(), work.get()), ZEL_E_INVALID);
}

TYPED_TEST(LsqSolve, TransposedSolveUsesTheAdjoint) {
    using T = TypeParam;
    // A is 3 x 5, so A^H is 5 x 3 and overdetermined.
    const int m = 3, n = 5;
    const auto a = RandomValues<T>(m * n, 4), b = RandomValues<T>(n, 5);
    std::vector<T> ah(static_cast<size_t>(n) * m);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) ah[static_cast<size_t>(i) * n + j] = Conj(a[static_cast<size_t>(j) * m + i]);
    auto A = General<T>(m, n, a);
    auto B = Dense<T>(b);
    auto work = NewVector(256, kDenseVector | ElemFlag<T>());
    // 3 is the conjugate transpose; for real matrices it means the transpose.
    ASSERT_EQ(ZelGeLs(3, A.get(), B.get(), work.get()), 0);
    EXPECT_LT(NormalResidual(ah, n, m, Values<T>(B.get(), m), b), 1e-12);
}

TEST(LsqSolveDriver, LeadingDimensionRejectedByDriver) {
    // 3 x 5 with 'N': B's 3 rows cannot hold the 5-row solution.
    auto A = General<double>(3, 5, RandomValues<double>(15, 6));
    auto B = Dense<double>({1, 2, 3});
    auto work = NewVector(100, kDenseVector | ZEL_DOUBLE);
    SetLastError(0);
    EXPECT_EQ(ZelGeLs(0, A.get(), B.get(), work.get()), -8);
    EXPECT_EQ(ZelGetLastError(), 8);

    // A plain transpose of a complex matrix is no option of the driver.
    auto Ac = General<cplx>(5, 3, RandomValues<cplx>(15, 7));
    auto Bc = Dense<cplx>(RandomValues<cplx>(3, 8));
    auto workc = NewVector(100, kDenseVector | ZEL_COMPLEX);
    EXPECT_EQ(ZelGeLs(2, Ac.get(), Bc.get(), workc.get()), -1);
}

// One minimum-norm solve with ample arrays: driver 0 ZelGeLsd, 1 ZelGeLss,
// 2 ZelGeLsy. Returns the rank; s receives S of the first two.
template <class T>
int32_t MinNormSolve(int driver, ZelMatrix* A, ZelVector* B, double rcond, std::vector<double>& s) {
    const int k = std::min(A->rows, A->columns);
    auto S = NewVector(k, kDenseVector | ZEL_DOUBLE);
    auto jpvt = NewVector(A->columns, kDenseVector | ZEL_INT);
    auto rwork = NewVector(1000, kDenseVector | ZEL_DOUBLE);
    auto iwork = NewVector(1000, kDenseVector | ZEL_INT);
    auto work = NewVector(1000, kDenseVector | ElemFlag<T>());
    const int32_t rank = driver == 0   ? ZelGeLsd(A, B, S.get(), work.get(), rwork.get(), iwork.get(), rcond)
                         : driver == 1 ? ZelGeLss(A, B, S.get(), work.get(), rwork.get(), rcond)
                                       : ZelGeLsy(A, B, jpvt.get(), work.get(), rwork.get(), rcond);
    s = Values<double>(S.get(), k);
    return rank;
}

// The three minimum-norm drivers on one underdetermined system: A x = b
// exactly, the same solution from each, and the rank reported.
TYPED_TEST(LsqSolve, MinimumNormDriversAgree) {
    using T = TypeParam;
    const int m = 3, n = 5;
    const auto a = RandomValues<T>(m * n, 9), b = RandomValues<T>(m, 10);
    std::vector<std::vector<T>> solutions;
    for (int driver = 0; driver < 3; ++driver) {
        auto A = General<T>(m, n, a);
        std::vector<T> padded = b;
        padded.resize(n);
        auto B = Dense<T>(padded);
        std::vector<double> s;
        EXPECT_EQ(MinNormSolve<T>(driver, A.get(), B.get(), driver == 2 ? 1e-12 : -1.0, s), 3) << driver;
        solutions.push_back(Values<T>(B.get(), n));
        EXPECT_LT(MaxDiff(Multiply(a, m, n, solutions.back(), 1), b), 1e-12) << driver;
    }
    EXPECT_LT(MaxDiff(solutions[0], solutions[1]), 1e-12);
    EXPECT_LT(MaxDiff(solutions[0], solutions[2]), 1e-12);
}

TYPED_TEST(LsqSolve, RankDeficientMatrixReportsItsRank) {
    using T = TypeParam;
    // Column 3 = column 1 + column 2: rank 2.
    const int m = 4, n = 3;
    auto a = RandomValues<T>(m * n, 11);
    for (int i = 0; i < m; ++i) a[2 * m + i] = a[i] + a[m + i];
    const auto b = RandomValues<T>(m, 12);
    for (int driver = 0; driver < 3; ++driver) {
        auto A = General<T>(m, n, a);
        auto B = Dense<T>(b);
        std::vector<double> s;
        EXPECT_EQ(MinNormSolve<T>(driver, A.get(), B.get(), 1e-10, s), 2) << driver;
        EXPECT_LT(NormalResidual(a, m, n, Values<T>(B.get(), n), b), 1e-10) << driver;
        if (driver < 2) {
            EXPECT_LT(s[2], 1e-10 * s[0]);
        }
    }
}

// A query writes the first element of rwork and iwork; with those arrays
// missing it must still answer, and a solve of the answered length succeeds.
TYPED_TEST(LsqSolve, SizeQueriesWithoutAuxiliaryArrays) {
    using T = TypeParam;
    const int m = 6, n = 4;
    const auto a = RandomValues<T>(m * n, 13), b = RandomValues<T>(m, 14);
    auto A = General<T>(m, n, a);
    auto B = Dense<T>(b);
    auto C = General<T>(2, n, RandomValues<T>(2 * n, 15));
    auto c = Dense<T>(b), d = Dense<T>(RandomValues<T>(2, 16)), x = Dense<T>(RandomValues<T>(n, 17));
    const int32_t lengths[] = {
        ZelGeLs(0, A.get(), B.get(), nullptr),
        ZelGeLsd(A.get(), B.get(), nullptr, nullptr, nullptr, nullptr, -1.0),
        ZelGeLss(A.get(), B.get(), nullptr, nullptr, nullptr, -1.0),
        ZelGeLsy(A.get(), B.get(), nullptr, nullptr, nullptr, -1.0),
        ZelGeLse(A.get(), C.get(), c.get(), d.get(), x.get(), nullptr),
    };
    for (int32_t len : lengths) EXPECT_GE(len, n);
    // A query changes neither A nor B.
    EXPECT_EQ(Values<T>(A.get(), m * n), a);
    EXPECT_EQ(Values<T>(B.get(), m), b);

    // ZelGeLsd with exactly the queried work length.
    auto work = QueriedWork<T>(lengths[1]);
    auto S = NewVector(n, kDenseVector | ZEL_DOUBLE);
    auto rwork = NewVector(2000, kDenseVector | ZEL_DOUBLE);
    auto iwork = NewVector(2000, kDenseVector | ZEL_INT);
    EXPECT_EQ(ZelGeLsd(A.get(), B.get(), S.get(), work.get(), rwork.get(), iwork.get(), -1.0), n);
    EXPECT_LT(NormalResidual(a, m, n, Values<T>(B.get(), n), b), 1e-12);
}

// A solve without the arrays the driver writes is refused before the call.
TYPED_TEST(LsqSolve, SolveRefusesMissingOrShortArrays) {
    using T = TypeParam;
    constexpr bool complex = std::is_same_v<T, cplx>;
    const int m = 6, n = 4;
    auto A = General<T>(m, n, RandomValues<T>(m * n, 18));
    auto B = Dense<T>(RandomValues<T>(m, 19));
    auto work = NewVector(2000, kDenseVector | ElemFlag<T>());
    auto S = NewVector(n, kDenseVector | ZEL_DOUBLE), short_s = NewVector(n - 1, kDenseVector | ZEL_DOUBLE);
    auto iwork = NewVector(2000, kDenseVector | ZEL_INT), short_iwork = NewVector(1, kDenseVector | ZEL_INT);
    auto rwork = NewVector(2000, kDenseVector | ZEL_DOUBLE), short_rwork = NewVector(2, kDenseVector | ZEL_DOUBLE);
    auto jpvt = NewVector(n, kDenseVector | ZEL_INT), short_jpvt = NewVector(n - 1, kDenseVector | ZEL_INT);
    auto* w = work.get();
    EXPECT_EQ(ZelGeLsd(A.get(), B.get(), nullptr, w, rwork.get(), iwork.get(), -1), ZEL_E_MISSING);
    EXPECT_EQ(ZelGeLsd(A.get(), B.get(), short_s.get(), w, rwork.get(), iwork.get(), -1), ZEL_E_INVALID);
    EXPECT_EQ(ZelGeLsd(A.get(), B.get(), S.get(), w, rwork.get(), nullptr, -1), ZEL_E_MISSING);
    EXPECT_EQ(ZelGeLsd(A.get(), B.get(), S.get(), w, rwork.get(), short_iwork.get(), -1), ZEL_E_INVALID);
    EXPECT_EQ(ZelGeLss(A.get(), B.get(), nullptr, w, rwork.get(), -1), ZEL_E_MISSING);
    EXPECT_EQ(ZelGeLsy(A.get(), B.get(), nullptr, w, rwork.get(), -1), ZEL_E_MISSING);
    EXPECT_EQ(ZelGeLsy(A.get(), B.get(), short_jpvt.get(), w, rwork.get(), -1), ZEL_E_INVALID);
    // rwork is needed by the complex drivers only.
    const int32_t rw_missing = complex ? ZEL_E_MISSING : n, rw_short = complex ? ZEL_E_INVALID : n;
    EXPECT_EQ(ZelGeLss(A.get(), B.get(), S.get(), w, nullptr, -1), rw_missing);
    EXPECT_EQ(ZelGeLss(A.get(), B.get(), S.get(), w, short_rwork.get(), -1), rw_short);
    EXPECT_EQ(ZelGeLsy(A.get(), B.get(), jpvt.get(), w, nullptr, -1), rw_missing);
    EXPECT_EQ(ZelGeLsd(A.get(), B.get(), S.get(), w, nullptr, iwork.get(), -1), rw_missing);

    // Arrays of another element type are refused whatever their byte length:
    // the host would read the driver's integers or doubles as something else.
    auto S_complex = NewVector(n, kDenseVector | ZEL_COMPLEX);
    auto jpvt_real = NewVector(n, kDenseVector | ZEL_DOUBLE);
    auto iwork_real = NewVector(2000, kDenseVector | ZEL_DOUBLE);
    auto rwork_int = NewVector(4000, kDenseVector | ZEL_INT);
    auto work_int = NewVector(4000, kDenseVector | ZEL_INT);
    EXPECT_EQ(ZelGeLsd(A.get(), B.get(), S_complex.get(), w, rwork.get(), iwork.get(), -1), ZEL_E_INVALID);
    EXPECT_EQ(ZelGeLss(A.get(), B.get(), S_complex.get(), w, rwork.get(), -1), ZEL_E_INVALID);
    EXPECT_EQ(ZelGeLsy(A.get(), B.get(), jpvt_real.get(), w, rwork.get(), -1), ZEL_E_INVALID);
    EXPECT_EQ(ZelGeLsd(A.get(), B.get(), S.get(), w, rwork.get(), iwork_real.get(), -1), ZEL_E_INVALID);
    EXPECT_EQ(ZelGeLs(0, A.get(), B.get(), work_int.get()), ZEL_E_INVALID);
    EXPECT_EQ(ZelGeLsy(A.get(), B.get(), jpvt.get(), work_int.get(), rwork.get(), -1), ZEL_E_INVALID);
    EXPECT_EQ(ZelGeLss(A.get(), B.get(), S.get(), w, rwork_int.get(), -1), complex ? ZEL_E_INVALID : n);

    // A size query answers without writing into arrays of another type.
    Data<double>(iwork_real.get())[0] = 0.5;
    EXPECT_GT(ZelGeLsd(A.get(), B.get(), S_complex.get(), nullptr, rwork_int.get(), iwork_real.get(), -1), 0);
    EXPECT_EQ(Data<double>(iwork_real.get())[0], 0.5);
    EXPECT_EQ(Data<int32_t>(rwork_int.get())[0], 0);
}

TEST(LsqSolveChecks, KindsPresenceAndRhsShape) {
    auto B = Dense<double>(RandomValues<double>(6, 20));
    auto work = NewVector(500, kDenseVector | ZEL_DOUBLE);
    const ZelTypeFlags refused[] = {
        ZEL_SYMMETRIC | ZEL_DENSE | ZEL_DOUBLE, ZEL_UPPER | ZEL_DENSE | ZEL_DOUBLE,
        ZEL_LOWER | ZEL_DENSE | ZEL_DOUBLE,     ZEL_BAND | ZEL_DENSE | ZEL_DOUBLE,
        ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE,  kDenseGeneral | ZEL_INT,
    };
    for (ZelTypeFlags flags : refused) {
        auto A = NewMatrix(6, 6, flags, 1, 1);
        ASSERT_NE(A, nullptr);
        auto C = General<double>(2, 6, RandomValues<double>(12, 21));
        auto c = Dense<double>(RandomValues<double>(6, 22)), d = Dense<double>({1, 2}),
             x = Dense<double>({0, 0, 0, 0, 0, 0});
        auto S = NewVector(6, kDenseVector | ZEL_DOUBLE);
        EXPECT_EQ(ZelGeLs(0, A.get(), B.get(), work.get()), ZEL_E_INVALID) << std::hex << flags;
        EXPECT_EQ(ZelGeLsd(A.get(), B.get(), S.get(), work.get(), nullptr, nullptr, -1), ZEL_E_INVALID);
        EXPECT_EQ(ZelGeLss(A.get(), B.get(), S.get(), work.get(), nullptr, -1), ZEL_E_INVALID);
        EXPECT_EQ(ZelGeLsy(A.get(), B.get(), nullptr, work.get(), nullptr, -1), ZEL_E_INVALID);
        EXPECT_EQ(ZelGeLse(A.get(), C.get(), c.get(), d.get(), x.get(), work.get()), ZEL_E_INVALID);
        EXPECT_EQ(ZelGeSvd(A.get(), nullptr, S.get(), nullptr, work.get(), nullptr), ZEL_E_INVALID);
        EXPECT_EQ(ZelGeSvd2(A.get(), nullptr, S.get(), nullptr, work.get(), nullptr, nullptr), ZEL_E_INVALID);
    }
    auto A = General<double>(6, 4, RandomValues<double>(24, 23));
    EXPECT_EQ(ZelGeLs(0, nullptr, B.get(), work.get()), ZEL_E_MISSING);
    EXPECT_EQ(ZelGeLs(0, A.get(), nullptr, work.get()), ZEL_E_MISSING);
    EXPECT_EQ(ZelGeLss(A.get(), nullptr, nullptr, work.get(), nullptr, -1), ZEL_E_MISSING);
    // B of another element type, or sparse, or a band matrix, is refused.
    auto Bc = Dense<cplx>(RandomValues<cplx>(6, 24));
    auto Bs = NewVector(6, ZEL_VECTOR | ZEL_SPARSE | ZEL_DOUBLE);
    auto Bb = NewMatrix(6, 1, ZEL_BAND | ZEL_DENSE | ZEL_DOUBLE, 0, 0);
    for (void* bad : {static_cast<void*>(Bc.get()), static_cast<void*>(Bs.get()), static_cast<void*>(Bb.get())})
        EXPECT_EQ(ZelGeLs(0, A.get(), bad, work.get()), ZEL_E_INVALID);
    // The driver writes WORK(1) whatever LWORK says: a work vector must hold
    // one double at least.
    auto tiny = NewVector(1, kDenseVector | ZEL_INT);
    EXPECT_EQ(ZelGeLs(0, A.get(), B.get(), tiny.get()), ZEL_E_INVALID);
    // The minimum-norm drivers need max(m, n) rows in B.
    auto B4 = Dense<double>({1, 2, 3, 4});
    auto S = NewVector(4, kDenseVector | ZEL_DOUBLE);
    EXPECT_EQ(ZelGeLss(A.get(), B4.get(), S.get(), work.get(), nullptr, -1), ZEL_E_INVALID);
}

// Several right-hand sides as the columns of a matrix.
TEST(LsqSolveDriver, MatrixOfRightHandSides) {
    const int m = 5, n = 3, k = 2;
    const auto a = RandomValues<double>(m * n, 25), b = RandomValues<double>(m * k, 26);
    auto A = General<double>(m, n, a);
    auto B = General<double>(m, k, b);
    auto work = NewVector(500, kDenseVector | ZEL_DOUBLE);
    ASSERT_EQ(ZelGeLs(0, A.get(), B.get(), work.get()), 0);
    const auto solved = Values<double>(B.get(), m * k);
    for (int j = 0; j < k; ++j) {
        const std::vector<double> bj(b.begin() + j * m, b.begin() + (j + 1) * m);
        const std::vector<double> xj(solved.begin() + j * m, solved.begin() + j * m + n);
        EXPECT_LT(NormalResidual(a, m, n, xj, bj), 1e-12) << j;
    }
}

// min |c - x| subject to x1 + x2 + x3 = 3: the projection of c onto the plane.
TYPED_TEST(LsqSolve, EqualityConstrainedProjection) {
    using T = TypeParam;
    auto A = General<T>(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    auto B = General<T>(1, 3, {1, 1, 1});
    auto c = Dense<T>({1, 2, 3}), d = Dense<T>({3}), x = Dense<T>({0, 0, 0});
    auto work = NewVector(200, kDenseVector | ElemFlag<T>());
    ASSERT_EQ(ZelGeLse(A.get(), B.get(), c.get(), d.get(), x.get(), work.get()), 0);
    EXPECT_LT(MaxDiff(Values<T>(x.get(), 3), std::vector<T>{0, 1, 2}), 1e-13);
}

TEST(LsqSolveChecks, EqualityConstrainedSizes) {
    auto A = General<double>(3, 3, RandomValues<double>(9, 27));
    auto work = NewVector(200, kDenseVector | ZEL_DOUBLE);
    auto c = Dense<double>({1, 2, 3}), c2 = Dense<double>({1, 2}), d = Dense<double>({1}), x = Dense<double>({0, 0, 0});
    auto x2 = Dense<double>({0, 0}), d4 = Dense<double>({1, 2, 3, 4});
    auto B = General<double>(1, 3, {1, 1, 1});
    auto B4 = General<double>(4, 3, RandomValues<double>(12, 28));  // p = 4 > n = 3
    auto B2 = General<double>(1, 2, {1, 1});                        // columns differ from n
    auto Bc = General<cplx>(1, 3, {1, 1, 1});
    EXPECT_EQ(ZelGeLse(A.get(), B4.get(), c.get(), d4.get(), x.get(), work.get()), ZEL_E_SIZE);
    EXPECT_EQ(ZelGeLse(A.get(), B.get(), c2.get(), d.get(), x.get(), work.get()), ZEL_E_SIZE);
    EXPECT_EQ(ZelGeLse(A.get(), B.get(), c.get(), d.get(), x2.get(), work.get()), ZEL_E_SIZE);
    EXPECT_EQ(ZelGeLse(A.get(), B2.get(), c.get(), d.get(), x.get(), work.get()), ZEL_E_INVALID);
    EXPECT_EQ(ZelGeLse(A.get(), Bc.get(), c.get(), d.get(), x.get(), work.get()), ZEL_E_INVALID);
    EXPECT_EQ(ZelGeLse(A.get(), B.get(), nullptr, d.get(), x.get(), work.get()), ZEL_E_MISSING);
}

}  // namespace
