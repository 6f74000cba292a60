// Singular value decomposition through ZelGeSvd and ZelGeSvd2: A = U S VT to
// rounding with orthonormal factors, values only, complex values expanded as
// (sigma, 0), size queries without auxiliary arrays, and the size checks
// that keep the expansion inside S.
#include <gtest/gtest.h>

#include <cmath>

#include "linalg/eigen.hpp"
#include "lsq_support.hpp"

namespace {

using namespace lsq_test;

template <class T>
class SvdDecompose : public ::testing::Test {};
using Scalars = ::testing::Types<double, cplx>;
TYPED_TEST_SUITE(SvdDecompose, Scalars);

template <class T>
int32_t RunSvd(bool divide, ZelMatrix* A, ZelMatrix* U, void* S, ZelMatrix* VT, ZelVector* work, ZelVector* rwork,
               ZelVector* iwork) {
    return divide ? ZelGeSvd2(A, U, S, VT, work, rwork, iwork) : ZelGeSvd(A, U, S, VT, work, rwork);
}

// Singular values as doubles, whichever element type S has.
template <class T>
std::vector<double> SingularValues(const ZelVector* S, int k) {
    std::vector<double> s(k);
    for (int i = 0; i < k; ++i) {
        if constexpr (std::is_same_v<T, double>) {
            s[i] = Data<double>(S)[i];
        } else {
            const cplx v = Data<cplx>(S)[i];
            EXPECT_EQ(v.imag(), 0.0);
            EXPECT_FALSE(std::signbit(v.imag()));
            s[i] = v.real();
        }
    }
    return s;
}

// Runs every shape through both drivers, first querying the work length, then checking descending
// singular values, reconstruction and orthonormal U.
TYPED_TEST(SvdDecompose, FactorsReconstructTheMatrix) {
    using T = TypeParam;
    // Covers tall (5x3), wide (3x5) and square (4x4) shapes, so both k = n and k = m are
    // exercised.
    const int shapes[][2] = {{5, 3}, {3, 5}, {4, 4}};
    for (const auto& shape : shapes) {
        const int m = shape[0], n = shape[1], k = std::min(m, n);
        const auto a = RandomValues<T>(m * n, 30 + m);
        for (bool divide : {false, true}) {
            // A is rebuilt from the stored values a for each driver, so each run starts from the
            // same input and a is still available for the reconstruction check.
            auto A = General<T>(m, n, a);
            auto U = NewMatrix(m, m, kDenseGeneral | ElemFlag<T>());
            auto VT = NewMatrix(n, n, kDenseGeneral | ElemFlag<T>());
            auto S = NewVector(k, kDenseVector | ElemFlag<T>());
            auto rwork = NewVector(1000, kDenseVector | ZEL_DOUBLE);
            // 8k ints is the smallest iwork that ShapeAndPresenceChecks shows the
            // divide-and-conquer driver accepting (8n - 1 is refused there).
            auto iwork = NewVector(8 * k, kDenseVector | ZEL_INT);
            // With work, rwork and iwork all null the call is a size query: it returns a positive
            // work length instead of an error code.
            const int32_t lwork = RunSvd<T>(divide, A.get(), U.get(), S.get(), VT.get(), nullptr, nullptr, nullptr);
            ASSERT_GT(lwork, 0);
            auto work = NewVector(lwork, kDenseVector | ElemFlag<T>());
            // The real call returns 0 on success, and S is filled in descending order.
            ASSERT_EQ(RunSvd<T>(divide, A.get(), U.get(), S.get(), VT.get(), work.get(), rwork.get(), iwork.get()), 0);

            const auto s = SingularValues<T>(S.get(), k);
            for (int i = 1; i < k; ++i) EXPECT_GE(s[i - 1], s[i]);
            // U * diag(s) * VT, with the first k columns of U and rows of VT.
            const auto u = Values<T>(U.get(), m * m), vt = Values<T>(VT.get(), n * n);
            // us is m x n in column-major order, and columns j >= k stay zero, so for 3x5 (k = 3)
            // columns 3 and 4 are zero and rows 3 and 4 of VT drop out of the product.
            std::vector<T> us(static_cast<size_t>(m) * n, T{});
            for (int j = 0; j < k; ++j)
                for (int i = 0; i < m; ++i)
                    us[static_cast<size_t>(j) * m + i] = u[static_cast<size_t>(j) * m + i] * s[j];
            // MaxDiff against the original a: the m x n product must match to 1e-13, and the shape
            // and driver are printed on failure.
            EXPECT_LT(MaxDiff(Multiply(us, m, n, vt, n), a), 1e-13) << m << "x" << n << " divide " << divide;
            // U^H U = I.
            std::vector<T> eye(static_cast<size_t>(m) * m, T{});
            for (int i = 0; i < m; ++i) eye[static_cast<size_t>(i) * m + i] = T{1};
            EXPECT_LT(MaxDiff(Multiply(u, m, m, u, m, true), eye), 1e-13);
        }
    }
}

// Three runs on the same 6x4 input: run 0 with U and VT through ZelGeSvd, run 1 values only
// through ZelGeSvd, run 2 values only through ZelGeSvd2.
TYPED_TEST(SvdDecompose, ValuesOnlyMatchTheFullDecomposition) {
    using T = TypeParam;
    const int m = 6, n = 4;
    const auto a = RandomValues<T>(m * n, 40);
    std::vector<std::vector<double>> runs;
    for (int run = 0; run < 3; ++run) {
        auto A = General<T>(m, n, a);
        auto U = NewMatrix(m, m, kDenseGeneral | ElemFlag<T>());
        auto VT = NewMatrix(n, n, kDenseGeneral | ElemFlag<T>());
        auto S = NewVector(n, kDenseVector | ElemFlag<T>());
        auto work = NewVector(1000, kDenseVector | ElemFlag<T>());
        auto rwork = NewVector(1000, kDenseVector | ZEL_DOUBLE);
        auto iwork = NewVector(8 * n, kDenseVector | ZEL_INT);
        // Only run 0 passes U and VT; the others pass null for both, which is the values-only
        // form.
        const bool vectors = run == 0;
        ASSERT_EQ(RunSvd<T>(run == 2, A.get(), vectors ? U.get() : nullptr, S.get(), vectors ? VT.get() : nullptr,
                            work.get(), rwork.get(), iwork.get()),
                  0);
        runs.push_back(SingularValues<T>(S.get(), n));
    }
    // Runs 1 and 2 are compared against run 0, which is the full decomposition.
    EXPECT_LT(MaxDiff(runs[0], runs[1]), 1e-13);
    EXPECT_LT(MaxDiff(runs[0], runs[2]), 1e-13);
}

// diag(3, 1) rotated: singular values 3 and 1, complex ones as (3, 0), (1, 0).
TEST(SvdDecomposeHand, ComplexValuesExpandedInPlace) {
    const cplx i(0, 1);
    // In column-major order the entries are diag(3i, -1); their magnitudes 3 and 1 are the
    // singular values, expected in S as (3, 0) and (1, 0).
    auto A = General<cplx>(2, 2, {3.0 * i, 0, 0, -1.0});
    auto S = NewVector(2, kDenseVector | ZEL_COMPLEX);
    auto work = NewVector(100, kDenseVector | ZEL_COMPLEX);
    auto rwork = NewVector(10, kDenseVector | ZEL_DOUBLE);
    // Null U and VT request values only, so no iwork or U/VT buffers are needed.
    ASSERT_EQ(ZelGeSvd(A.get(), nullptr, S.get(), nullptr, work.get(), rwork.get()), 0);
    EXPECT_EQ(Values<cplx>(S.get(), 2), (std::vector<cplx>{3.0, 1.0}));
}

// The expansion writes 2k doubles: S must offer k elements of A's type in
// bytes. A double vector of length k is refused; of length 2k it is enough.
TEST(SvdDecomposeHand, ComplexPathMeasuresSInBytes) {
    const int m = 4, n = 3;
    const auto a = RandomValues<cplx>(m * n, 41);
    auto work = NewVector(200, kDenseVector | ZEL_COMPLEX);
    auto rwork = NewVector(200, kDenseVector | ZEL_DOUBLE);
    auto iwork = NewVector(24, kDenseVector | ZEL_INT);
    for (bool divide : {false, true}) {
        auto A = General<cplx>(m, n, a);
        // n = 3 doubles are 24 bytes, short of the 48 bytes that three complex values need, so the
        // call is refused.
        auto narrow = NewVector(n, kDenseVector | ZEL_DOUBLE);
        EXPECT_EQ(RunSvd<cplx>(divide, A.get(), nullptr, narrow.get(), nullptr, work.get(), rwork.get(), iwork.get()),
                  ZEL_E_INVALID);
        // 2n = 6 doubles are 48 bytes, enough for the expansion; read back as doubles, S holds
        // sigma1 at [0], its zero imaginary part at [1] and sigma2 at [2].
        auto wide = NewVector(2 * n, kDenseVector | ZEL_DOUBLE);
        EXPECT_EQ(RunSvd<cplx>(divide, A.get(), nullptr, wide.get(), nullptr, work.get(), rwork.get(), iwork.get()), 0);
        EXPECT_EQ(Data<double>(wide.get())[1], 0.0);
        EXPECT_GT(Data<double>(wide.get())[0], Data<double>(wide.get())[2]);
    }
}

// Each argument fault is checked on its own against a 5x3 A, so k = 3; all other arguments are
// valid in each call.
TYPED_TEST(SvdDecompose, ShapeAndPresenceChecks) {
    using T = TypeParam;
    const int m = 5, n = 3;
    auto A = General<T>(m, n, RandomValues<T>(m * n, 42));
    auto U = NewMatrix(m, m, kDenseGeneral | ElemFlag<T>());
    auto VT = NewMatrix(n, n, kDenseGeneral | ElemFlag<T>());
    auto U_small = NewMatrix(m, m - 1, kDenseGeneral | ElemFlag<T>());
    auto U_other = NewMatrix(m, m, kDenseGeneral | (std::is_same_v<T, double> ? ZEL_COMPLEX : ZEL_DOUBLE));
    auto VT_rows = NewMatrix(n + 1, n, kDenseGeneral | ElemFlag<T>());
    auto S = NewVector(n, kDenseVector | ElemFlag<T>());
    auto S_short = NewVector(n - 1, kDenseVector | ElemFlag<T>());
    auto S_wide = NewMatrix(1, 5, kDenseGeneral | ElemFlag<T>());  // offers min(1, 5) = 1 place
    auto work = NewVector(500, kDenseVector | ElemFlag<T>());
    auto rwork = NewVector(500, kDenseVector | ZEL_DOUBLE);
    auto iwork = NewVector(8 * n, kDenseVector | ZEL_INT);
    auto* w = work.get();
    // A null A or S gives ZEL_E_MISSING rather than ZEL_E_INVALID.
    EXPECT_EQ(ZelGeSvd(nullptr, U.get(), S.get(), VT.get(), w, rwork.get()), ZEL_E_MISSING);
    EXPECT_EQ(ZelGeSvd(A.get(), U.get(), nullptr, VT.get(), w, rwork.get()), ZEL_E_MISSING);
    // ZelGeSvd2 refuses U without VT and VT without U: it takes both or neither.
    EXPECT_EQ(ZelGeSvd2(A.get(), U.get(), S.get(), nullptr, w, rwork.get(), iwork.get()), ZEL_E_INVALID);
    EXPECT_EQ(ZelGeSvd2(A.get(), nullptr, S.get(), VT.get(), w, rwork.get(), iwork.get()), ZEL_E_INVALID);
    // U needs m columns, the same element type as A, and VT needs exactly n rows.
    EXPECT_EQ(ZelGeSvd(A.get(), U_small.get(), S.get(), nullptr, w, rwork.get()), ZEL_E_INVALID);
    EXPECT_EQ(ZelGeSvd(A.get(), U_other.get(), S.get(), nullptr, w, rwork.get()), ZEL_E_INVALID);
    EXPECT_EQ(ZelGeSvd(A.get(), nullptr, S.get(), VT_rows.get(), w, rwork.get()), ZEL_E_INVALID);
    // S needs at least k = 3 places; S_short has 2 and S_wide offers 1.
    EXPECT_EQ(ZelGeSvd(A.get(), nullptr, S_short.get(), nullptr, w, rwork.get()), ZEL_E_INVALID);
    EXPECT_EQ(ZelGeSvd(A.get(), nullptr, S_wide.get(), nullptr, w, rwork.get()), ZEL_E_INVALID);
    auto tiny = NewVector(1, kDenseVector | ZEL_INT);
    // A one-element int work vector is refused as too small or of the wrong type.
    EXPECT_EQ(ZelGeSvd(A.get(), nullptr, S.get(), nullptr, tiny.get(), rwork.get()), ZEL_E_INVALID);
    // Element types that would read back as raw bits of another type are
    // refused, however many bytes they hold: integer S, complex S for a real
    // A, integer work and rwork, real iwork.
    auto S_int = NewVector(4 * n, kDenseVector | ZEL_INT);
    auto S_complex = NewVector(n, kDenseVector | ZEL_COMPLEX);
    auto work_int = NewVector(2000, kDenseVector | ZEL_INT);
    auto rwork_int = NewVector(1000, kDenseVector | ZEL_INT);
    auto iwork_real = NewVector(8 * n, kDenseVector | ZEL_DOUBLE);
    EXPECT_EQ(ZelGeSvd(A.get(), nullptr, S_int.get(), nullptr, w, rwork.get()), ZEL_E_INVALID);
    // The type check on S also applies to a size query, where work and rwork are null.
    EXPECT_EQ(ZelGeSvd(A.get(), nullptr, S_int.get(), nullptr, nullptr, nullptr), ZEL_E_INVALID);
    // A complex S is refused for a real A but accepted for a complex A, where it is S's own type.
    const int32_t complex_s = std::is_same_v<T, double> ? ZEL_E_INVALID : 0;
    EXPECT_EQ(ZelGeSvd(A.get(), nullptr, S_complex.get(), nullptr, w, rwork.get()), complex_s);
    EXPECT_EQ(ZelGeSvd(A.get(), nullptr, S.get(), nullptr, work_int.get(), rwork.get()), ZEL_E_INVALID);
    EXPECT_EQ(ZelGeSvd2(A.get(), U.get(), S.get(), VT.get(), w, rwork.get(), iwork_real.get()), ZEL_E_INVALID);
    if constexpr (!std::is_same_v<T, double>) {
        // An int rwork is checked only for complex T.
        EXPECT_EQ(ZelGeSvd(A.get(), nullptr, S.get(), nullptr, w, rwork_int.get()), ZEL_E_INVALID);
    }
    // A solve needs iwork (divide and conquer) and rwork (complex).
    EXPECT_EQ(ZelGeSvd2(A.get(), U.get(), S.get(), VT.get(), w, rwork.get(), nullptr), ZEL_E_MISSING);
    auto iwork_short = NewVector(8 * n - 1, kDenseVector | ZEL_INT);
    // For n = 3 the minimum is 8n = 24 ints; 23 is refused.
    EXPECT_EQ(ZelGeSvd2(A.get(), U.get(), S.get(), VT.get(), w, rwork.get(), iwork_short.get()), ZEL_E_INVALID);
    if constexpr (!std::is_same_v<T, double>) {
        EXPECT_EQ(ZelGeSvd(A.get(), nullptr, S.get(), nullptr, w, nullptr), ZEL_E_MISSING);
        // 5n - 1 = 14 doubles is one short of the rwork minimum, so both drivers refuse it.
        auto rwork_short = NewVector(5 * n - 1, kDenseVector | ZEL_DOUBLE);
        EXPECT_EQ(ZelGeSvd(A.get(), nullptr, S.get(), nullptr, w, rwork_short.get()), ZEL_E_INVALID);
        EXPECT_EQ(ZelGeSvd2(A.get(), U.get(), S.get(), VT.get(), w, rwork_short.get(), iwork.get()), ZEL_E_INVALID);
    }
    // Queries need neither: the drivers get scratch for their first element.
    EXPECT_GT(ZelGeSvd(A.get(), U.get(), S.get(), VT.get(), nullptr, nullptr), 0);
    EXPECT_GT(ZelGeSvd2(A.get(), U.get(), S.get(), VT.get(), nullptr, nullptr, nullptr), 0);
    EXPECT_GT(ZelGeSvd2(A.get(), nullptr, S.get(), nullptr, nullptr, nullptr, nullptr), 0);
}

// A work vector below the driver's minimum: the driver rejects LWORK, and S,
// which it never wrote, keeps the caller's values.
TEST(SvdDecomposeHand, RejectedWorkLengthLeavesSAlone) {
    auto A = General<cplx>(4, 3, RandomValues<cplx>(12, 43));
    auto S = NewVector(3, kDenseVector | ZEL_COMPLEX);
    const std::vector<cplx> before{cplx(7, 8), cplx(9, 10), cplx(11, 12)};
    std::copy(before.begin(), before.end(), Data<cplx>(S.get()));
    auto work = NewVector(1, kDenseVector | ZEL_COMPLEX);
    auto rwork = NewVector(100, kDenseVector | ZEL_DOUBLE);
    // With one work element the driver returns -13, and the call fails before S is touched.
    EXPECT_EQ(ZelGeSvd(A.get(), nullptr, S.get(), nullptr, work.get(), rwork.get()), -13);
    // S still holds the caller's values.
    EXPECT_EQ(Values<cplx>(S.get(), 3), before);
}

// ZelRealToComplexInPlace turns the first n doubles into n (value, +0.0) pairs in the same buffer.
TEST(SvdDecomposeHand, RealToComplexInPlace) {
    double data[8] = {1.5, -2.0, 3.25, 99, 99, 99, 99, 99};
    // Three doubles expand into six slots, overwriting data[3..5]; data[6] and data[7] are left
    // alone.
    zel::ZelRealToComplexInPlace(data, 3);
    const double expect[6] = {1.5, 0.0, -2.0, 0.0, 3.25, 0.0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(data[i], expect[i]) << i;
    // The imaginary part must be +0.0; EXPECT_EQ alone would also accept -0.0.
    EXPECT_FALSE(std::signbit(data[1]));
    EXPECT_EQ(data[6], 99);
    // A count of zero or a negative count leaves the buffer as it was.
    zel::ZelRealToComplexInPlace(data, 0);
    zel::ZelRealToComplexInPlace(data, -4);
    EXPECT_EQ(data[0], 1.5);
    EXPECT_EQ(data[1], 0.0);
}

}  // namespace
