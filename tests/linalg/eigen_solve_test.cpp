// ZelEgvSolve over every layout (dense, packed, band), element type and
// problem (standard, generalized): A z = lambda B z to rounding, the three
// range kinds, the reported work lengths, the outcome in the info vector and
// the refusals that keep missing or short arrays away from the drivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include <dlfcn.h>

#include "frame/frame.hpp"
#include "kit/dense/lapack.hpp"
#include "lsq_support.hpp"

namespace {
// When set, the packed Hermitian driver below reports this info after a
// successful run, as when some eigenvectors fail to converge.
int g_forced_info = 0;
}  // namespace

// Stands in for the kit's packed Hermitian driver in this program: runs the
// real one, then reports g_forced_info. Nonconvergence of inverse iteration
// cannot be provoked reliably with real input.
extern "C" void zhpevx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, kit_complex* ap,
                        const double* vl, const double* vu, const kit_int* il, const kit_int* iu, const double* abstol,
                        kit_int* m, double* w, kit_complex* z, const kit_int* ldz, kit_complex* work, double* rwork,
                        kit_int* iwork, kit_int* ifail, kit_int* info, size_t l1, size_t l2, size_t l3) {
    using Driver = decltype(&zhpevx_);
    static const auto real = reinterpret_cast<Driver>(dlsym(RTLD_NEXT, "zhpevx_"));
    real(jobz, range, uplo, n, ap, vl, vu, il, iu, abstol, m, w, z, ldz, work, rwork, iwork, ifail, info, l1, l2, l3);
    if (g_forced_info != 0 && *info == 0) {
        *info = g_forced_info;
        if (ifail != nullptr) ifail[0] = 1;
    }
}

namespace {

using namespace lsq_test;

enum class Layout { Dense, Packed, Band };

template <class T>
constexpr ZelTypeFlags LayoutFlags(Layout l) {
    const ZelTypeFlags packed = std::is_same_v<T, double> ? ZEL_SYMMETRIC : ZEL_HERMITIAN;
    const ZelTypeFlags shape = l == Layout::Dense    ? ZelTypeFlags{ZEL_GENERAL}
                               : l == Layout::Packed ? packed
                                                     : ZelTypeFlags{ZEL_BAND};
    return shape | ZEL_DENSE | ElemFlag<T>();
}

void SetElement(ZelMatrix* m, double v, int i, int j) { ASSERT_GT(ZelMatrixSetDouble(m, v, i, j), 0); }
void SetElement(ZelMatrix* m, cplx v, int i, int j) {
    const ZelComplex z{v.real(), v.imag()};
    ASSERT_GT(ZelMatrixSetComplex(m, &z, i, j), 0);
}

// The full Hermitian matrix h (column-major, bandwidth kd) in one layout.
template <class T>
Matrix Store(Layout l, const std::vector<T>& h, int n, int kd) {
    Matrix m = NewMatrix(n, n, LayoutFlags<T>(l), kd, kd);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            if (std::abs(i - j) > kd || (l == Layout::Packed && i > j)) continue;
            SetElement(m.get(), h[static_cast<size_t>(j - 1) * n + (i - 1)], i, j);
        }
    return m;
}

// A seeded Hermitian band matrix; diagonal `shift` added (positive definite
// when the shift outweighs the off-diagonal entries).
template <class T>
std::vector<T> HermitianBand(int n, int kd, double shift, uint32_t seed) {
    auto r = RandomValues<T>(static_cast<int64_t>(n) * n, seed);
    std::vector<T> h(static_cast<size_t>(n) * n, T{});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i) {
            if (j - i > kd) continue;
            const T v = i == j ? T{std::real(r[j * n + i]) + shift} : r[j * n + i];
            h[static_cast<size_t>(j) * n + i] = v;
            h[static_cast<size_t>(i) * n + j] = Conj(v);
        }
    return h;
}

// One call with all its arrays, sized from a size query as a host would.
template <class T>
struct EigenRun {
    int n;
    Vector W, ifail, info, work, rwork;
    Matrix Z, Q;
    int32_t status = 0;

    EigenRun(ZelMatrix* A, ZelMatrix* B, bool vectors, double vl, double vu, int il, int iu) : n(A->rows) {
        W = NewVector(n, kDenseVector | ElemFlag<T>());
        ifail = NewVector(n, kDenseVector | ZEL_INT);
        info = NewVector(5 * n + 1, kDenseVector | ZEL_INT);
        if (vectors) Z = NewMatrix(n, n, kDenseGeneral | ElemFlag<T>());
        if (vectors) Q = NewMatrix(n, n, kDenseGeneral | ElemFlag<T>());
        EXPECT_EQ(ZelEgvSolve(A, B, W.get(), Z.get(), ifail.get(), vl, vu, il, iu, 0.0, nullptr, nullptr, info.get(),
                              Q.get()),
                  0);
        work = NewVector(std::max(Report(2), 1), kDenseVector | ElemFlag<T>());
        rwork = NewVector(std::max(Report(3), 1), kDenseVector | ZEL_DOUBLE);
        EXPECT_EQ(Report(4), 5 * n + 1);
        status = ZelEgvSolve(A, B, W.get(), Z.get(), ifail.get(), vl, vu, il, iu, 0.0, work.get(), rwork.get(),
                             info.get(), Q.get());
    }
    int32_t Report(int k) const { return Data<int32_t>(info.get())[k]; }
    int32_t Found() const { return Report(1); }
    std::vector<double> Values() const {
        std::vector<double> v(Found());
        for (int k = 0; k < Found(); ++k) {
            if constexpr (std::is_same_v<T, double>) {
                v[k] = Data<double>(W.get())[k];
            } else {
                v[k] = Data<cplx>(W.get())[k].real();
                EXPECT_EQ(Data<cplx>(W.get())[k].imag(), 0.0);
            }
        }
        return v;
    }
    std::vector<T> Eigenvector(int k) const {
        const T* z = Data<T>(Z.get()) + static_cast<size_t>(k) * n;
        return std::vector<T>(z, z + n);
    }
};

template <class T>
class EigenSolve : public ::testing::Test {};
using Scalars = ::testing::Types<double, cplx>;
TYPED_TEST_SUITE(EigenSolve, Scalars);

// Every layout, standard and generalized: all eigenpairs satisfy
// A z = lambda B z, and every layout finds the same values.
TYPED_TEST(EigenSolve, EigenpairsInEveryLayout) {
    using T = TypeParam;
    const int n = 7, kd = 2;
    const auto h = HermitianBand<T>(n, kd, 0.0, 50);
    const auto b = HermitianBand<T>(n, 1, 4.0, 51);
    for (bool generalized : {false, true}) {
        std::vector<double> reference;
        for (Layout l : {Layout::Dense, Layout::Packed, Layout::Band}) {
            auto A = Store<T>(l, h, n, kd);
            auto B = generalized ? Store<T>(l, b, n, l == Layout::Band ? 1 : kd) : Matrix();
            EigenRun<T> run(A.get(), B.get(), true, 0, 0, 1, 0);
            const int where = static_cast<int>(l) + 3 * generalized;
            ASSERT_EQ(run.status, 0) << where;
            ASSERT_EQ(run.Found(), n) << where;
            EXPECT_EQ(run.Report(0), 0);
            const auto values = run.Values();
            EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << where;
            for (int k = 0; k < n; ++k) {
                const auto z = run.Eigenvector(k);
                auto az = Multiply(h, n, n, z, 1);
                auto bz = generalized ? Multiply(b, n, n, z, 1) : z;
                for (auto& x : bz) x *= values[k];
                EXPECT_LT(MaxDiff(az, bz), 1e-12) << where << " pair " << k;
            }
            if (reference.empty()) reference = values;
            EXPECT_LT(MaxDiff(values, reference), 1e-12) << where;
        }
    }
}

// Range 'V' and 'I' pick the expected part of the spectrum in each layout.
TYPED_TEST(EigenSolve, IntervalAndIndexRanges) {
    using T = TypeParam;
    const int n = 8, kd = 2;
    const auto h = HermitianBand<T>(n, kd, 0.0, 52);
    std::vector<double> all;
    {
        auto A = Store<T>(Layout::Dense, h, n, kd);
        EigenRun<T> run(A.get(), nullptr, false, 0, 0, 1, 0);
        all = run.Values();
        ASSERT_EQ(all.size(), static_cast<size_t>(n));
    }
    const double vl = (all[1] + all[2]) / 2, vu = (all[4] + all[5]) / 2;
    const std::vector<double> interval(all.begin() + 2, all.begin() + 5), index(all.begin() + 1, all.begin() + 4);
    for (Layout l : {Layout::Dense, Layout::Packed, Layout::Band}) {
        for (bool vectors : {false, true}) {
            auto A = Store<T>(l, h, n, kd);
            EigenRun<T> by_value(A.get(), nullptr, vectors, vl, vu, 1, 0);
            EXPECT_EQ(by_value.status, 0);
            EXPECT_LT(MaxDiff(by_value.Values(), interval), 1e-12) << static_cast<int>(l);
            A = Store<T>(l, h, n, kd);
            // Indices win over an interval given at the same time.
            EigenRun<T> by_index(A.get(), nullptr, vectors, vl, vu, 2, 4);
            EXPECT_EQ(by_index.status, 0);
            EXPECT_LT(MaxDiff(by_index.Values(), index), 1e-12) << static_cast<int>(l);
        }
    }
}

// diag(1, 2, 3, 4): the range follows from vl, vu, il and iu.
TEST(EigenSolveHand, RangeSelection) {
    struct Case {
        double vl, vu;
        int il, iu;
        std::vector<double> values;
    };
    const Case cases[] = {
        {0, 0, 1, 0, {1, 2, 3, 4}},  // vu <= vl and iu < il: all
        {5, 1, 3, 2, {1, 2, 3, 4}},  // reversed bounds: all
        {1.5, 3.5, 1, 0, {2, 3}},    // interval (vl, vu]
        {0, 10, 2, 3, {2, 3}},       // indices win over the interval
        {0, 0, 4, 4, {4}},           // one index
    };
    for (const Case& c : cases) {
        auto A = General<double>(4, 4, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4});
        EigenRun<double> run(A.get(), nullptr, false, c.vl, c.vu, c.il, c.iu);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.Values(), c.values) << c.vl << " " << c.vu << " " << c.il << " " << c.iu;
    }
    // il = iu = 0 selects indices with il 0, which the driver rejects (argument 9).
    auto A = General<double>(4, 4, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4});
    auto W = NewVector(4, kDenseVector | ZEL_DOUBLE);
    auto info = NewVector(21, kDenseVector | ZEL_INT);
    auto work = NewVector(200, kDenseVector | ZEL_DOUBLE);
    SetLastError(0);
    EXPECT_EQ(ZelEgvSolve(A.get(), nullptr, W.get(), nullptr, nullptr, 0, 0, 0, 0, 0, work.get(), nullptr, info.get(),
                          nullptr),
              -9);
    EXPECT_EQ(ZelGetLastError(), 9);
    EXPECT_EQ(Data<int32_t>(info.get())[0], -9);
}

// Without a work vector: the dense drivers answer a query; packed and band
// report their fixed lengths without a call. info = {0, 0, work, rwork, 5n+1}.
TEST(EigenSolveHand, ReportedWorkLengths) {
    struct Case {
        ZelTypeFlags flags;
        int32_t work, rwork;  // -1: the driver's answer
    };
    const Case cases[] = {
        {ZEL_SYMMETRIC | ZEL_DENSE | ZEL_DOUBLE, 33, 0},
        {ZEL_BAND | ZEL_DENSE | ZEL_DOUBLE, 29, 0},
        {ZEL_HERMITIAN | ZEL_DENSE | ZEL_COMPLEX, 9, 29},
        {ZEL_BAND | ZEL_DENSE | ZEL_COMPLEX, 5, 29},
        {kDenseGeneral | ZEL_DOUBLE, -1, 0},
        {kDenseGeneral | ZEL_COMPLEX, -1, 29},
    };
    for (const Case& c : cases) {
        auto A = NewMatrix(4, 4, c.flags, 1, 1);
        auto W = NewVector(4, kDenseVector | ZEL_COMPLEX);
        auto info = NewVector(5, kDenseVector | ZEL_INT);
        std::fill_n(Data<int32_t>(info.get()), 5, 77);
        EXPECT_EQ(ZelEgvSolve(A.get(), nullptr, W.get(), nullptr, nullptr, 0, 0, 1, 0, 0, nullptr, nullptr, info.get(),
                              nullptr),
                  0);
        const auto r = Values<int32_t>(info.get(), 5);
        EXPECT_EQ(r[0], 0);
        EXPECT_EQ(r[1], 0);
        if (c.work >= 0) EXPECT_EQ(r[2], c.work) << std::hex << c.flags;
        else EXPECT_GE(r[2], 8) << std::hex << c.flags;
        EXPECT_EQ(r[3], c.rwork);
        EXPECT_EQ(r[4], 21);
        EXPECT_EQ(Values<cplx>(W.get(), 4), std::vector<cplx>(4)) << "nothing computed";
    }
}

TEST(EigenSolveHand, HermitianPacked2x2) {
    auto A = NewMatrix(2, 2, ZEL_HERMITIAN | ZEL_DENSE | ZEL_COMPLEX);
    SetElement(A.get(), cplx(2, 0), 1, 1);
    SetElement(A.get(), cplx(0, 1), 1, 2);
    SetElement(A.get(), cplx(2, 0), 2, 2);
    EigenRun<cplx> run(A.get(), nullptr, false, 0, 0, 1, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Values<cplx>(run.W.get(), 2), (std::vector<cplx>{1.0, 3.0}));
}

// Some eigenvectors did not converge (info 1..n): the eigenvalues are valid
// and still reach the host as complex values, with M reported.
TEST(EigenSolveHand, NonconvergedVectorsStillExpandValues) {
    auto A = NewMatrix(2, 2, ZEL_HERMITIAN | ZEL_DENSE | ZEL_COMPLEX);
    SetElement(A.get(), cplx(2, 0), 1, 1);
    SetElement(A.get(), cplx(0, 1), 1, 2);
    SetElement(A.get(), cplx(2, 0), 2, 2);
    g_forced_info = 1;
    EigenRun<cplx> run(A.get(), nullptr, true, 0, 0, 1, 0);
    g_forced_info = 0;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.Report(0), 1);
    EXPECT_EQ(run.Found(), 2);
    EXPECT_EQ(Values<cplx>(run.W.get(), 2), (std::vector<cplx>{1.0, 3.0}));
}

// B not positive definite: info n + i, nothing found, and W, which the
// driver never wrote, keeps the caller's values (no expansion).
TYPED_TEST(EigenSolve, IndefiniteBLeavesValuesAlone) {
    using T = TypeParam;
    const int n = 3;
    auto A = General<T>(n, n, {1, 0, 0, 0, 2, 0, 0, 0, 3});
    auto B = General<T>(n, n, {1, 0, 0, 0, -1, 0, 0, 0, 1});
    auto W = NewVector(n, kDenseVector | ElemFlag<T>());
    const std::vector<T> before{T{5}, T{6}, T{7}};
    std::copy(before.begin(), before.end(), Data<T>(W.get()));
    auto info = NewVector(5 * n, kDenseVector | ZEL_INT);
    auto work = NewVector(300, kDenseVector | ElemFlag<T>());
    auto rwork = NewVector(7 * n, kDenseVector | ZEL_DOUBLE);
    EXPECT_EQ(ZelEgvSolve(A.get(), B.get(), W.get(), nullptr, nullptr, 0, 0, 1, 0, 0, work.get(), rwork.get(),
                          info.get(), nullptr),
              n + 2);
    EXPECT_EQ(Data<int32_t>(info.get())[1], 0);
    EXPECT_EQ(Values<T>(W.get(), n), before);
}

// Kinds the drivers cannot read give -6; missing objects -2; arrays shorter
// than the driver writes -4, all before anything reaches the driver.
TYPED_TEST(EigenSolve, Refusals) {
    using T = TypeParam;
    constexpr bool real = std::is_same_v<T, double>;
    const int n = 4;
    const auto h = HermitianBand<T>(n, 1, 3.0, 53);
    auto W = NewVector(n, kDenseVector | ElemFlag<T>());
    auto ifail = NewVector(n, kDenseVector | ZEL_INT);
    auto info = NewVector(5 * n, kDenseVector | ZEL_INT);
    auto work = NewVector(200, kDenseVector | ElemFlag<T>());
    auto rwork = NewVector(7 * n, kDenseVector | ZEL_DOUBLE);
    auto Z = NewMatrix(n, n, kDenseGeneral | ElemFlag<T>());
    auto Q = NewMatrix(n, n, kDenseGeneral | ElemFlag<T>());

    const ZelTypeFlags other_packed = real ? ZEL_HERMITIAN : ZEL_SYMMETRIC;
    const ZelTypeFlags kinds[] = {
        ZEL_LOWER | ZEL_DENSE | ElemFlag<T>(),      ZEL_UPPER | ZEL_DENSE | ElemFlag<T>(),
        other_packed | ZEL_DENSE | ElemFlag<T>(),   ZEL_GENERAL | ZEL_SPARSE | ElemFlag<T>(),
        ZEL_SYMMETRIC | ZEL_SPARSE | ElemFlag<T>(), kDenseGeneral | ZEL_INT,
    };
    for (ZelTypeFlags flags : kinds) {
        auto A = NewMatrix(n, n, flags, 1, 1);
        EXPECT_EQ(ZelEgvSolve(A.get(), nullptr, W.get(), nullptr, nullptr, 0, 0, 1, 0, 0, work.get(), rwork.get(),
                              info.get(), nullptr),
                  ZEL_E_TYPE)
            << std::hex << flags;
    }
    auto band = Store<T>(Layout::Band, h, n, 1);
    Matrix extended(ZelMatrixDenseBandExtend(band.get()));
    EXPECT_EQ(ZelEgvSolve(extended.get(), nullptr, W.get(), nullptr, nullptr, 0, 0, 1, 0, 0, work.get(), rwork.get(),
                          info.get(), nullptr),
              ZEL_E_TYPE);

    auto A = Store<T>(Layout::Dense, h, n, 1);
    auto packed = Store<T>(Layout::Packed, h, n, 1);
    auto call = [&](ZelMatrix* a, ZelMatrix* b, ZelVector* w, ZelMatrix* z, ZelVector* f, ZelVector* wk, ZelVector* rw,
                    ZelVector* in, ZelMatrix* q) { return ZelEgvSolve(a, b, w, z, f, 0, 0, 1, 0, 0, wk, rw, in, q); };
    // B must be in A's layout and element type.
    EXPECT_EQ(call(A.get(), packed.get(), W.get(), nullptr, nullptr, work.get(), rwork.get(), info.get(), nullptr),
              ZEL_E_TYPE);
    // Presence.
    EXPECT_EQ(call(nullptr, nullptr, W.get(), nullptr, nullptr, work.get(), rwork.get(), info.get(), nullptr),
              ZEL_E_MISSING);
    EXPECT_EQ(call(A.get(), nullptr, nullptr, nullptr, nullptr, work.get(), rwork.get(), info.get(), nullptr),
              ZEL_E_MISSING);
    EXPECT_EQ(call(A.get(), nullptr, W.get(), nullptr, nullptr, work.get(), rwork.get(), nullptr, nullptr),
              ZEL_E_MISSING);
    EXPECT_EQ(call(A.get(), nullptr, W.get(), Z.get(), nullptr, work.get(), rwork.get(), info.get(), nullptr),
              ZEL_E_MISSING);
    EXPECT_EQ(call(band.get(), nullptr, W.get(), Z.get(), ifail.get(), work.get(), rwork.get(), info.get(), nullptr),
              ZEL_E_MISSING);
    if (!real) {
        EXPECT_EQ(call(A.get(), nullptr, W.get(), nullptr, nullptr, work.get(), nullptr, info.get(), nullptr),
                  ZEL_E_MISSING);
    }
    // Sizes.
    auto W_short = NewVector(n - 1, kDenseVector | ElemFlag<T>());
    auto info_short = NewVector(5 * n - 1, kDenseVector | ZEL_INT);
    auto info_tiny = NewVector(4, kDenseVector | ZEL_INT);
    auto ifail_short = NewVector(n - 1, kDenseVector | ZEL_INT);
    auto work_short = NewVector(1, kDenseVector | ElemFlag<T>());
    auto rwork_short = NewVector(7 * n - 1, kDenseVector | ZEL_DOUBLE);
    auto Z_short = NewMatrix(n, n - 1, kDenseGeneral | ElemFlag<T>());
    auto Q_short = NewMatrix(n, n - 1, kDenseGeneral | ElemFlag<T>());
    auto A_short = NewMatrix(n, n - 1, kDenseGeneral | ElemFlag<T>());
    // Room enough, but not n rows: the vectors, written n to a column, would
    // not line up with the host's columns.
    auto Z_tall = NewMatrix(n + 1, n, kDenseGeneral | ElemFlag<T>());
    auto Q_tall = NewMatrix(n + 1, n, kDenseGeneral | ElemFlag<T>());
    EXPECT_EQ(call(A.get(), nullptr, W.get(), Z_tall.get(), ifail.get(), work.get(), rwork.get(), info.get(), nullptr),
              ZEL_E_SIZE);
    EXPECT_EQ(
        call(band.get(), nullptr, W.get(), Z.get(), ifail.get(), work.get(), rwork.get(), info.get(), Q_tall.get()),
        ZEL_E_SIZE);
    EXPECT_EQ(call(A.get(), nullptr, W_short.get(), nullptr, nullptr, work.get(), rwork.get(), info.get(), nullptr),
              ZEL_E_SIZE);
    EXPECT_EQ(call(A.get(), nullptr, W.get(), nullptr, nullptr, work.get(), rwork.get(), info_short.get(), nullptr),
              ZEL_E_SIZE);
    EXPECT_EQ(call(A.get(), nullptr, W.get(), nullptr, nullptr, nullptr, nullptr, info_tiny.get(), nullptr),
              ZEL_E_SIZE);
    EXPECT_EQ(call(A.get(), nullptr, W.get(), Z.get(), ifail_short.get(), work.get(), rwork.get(), info.get(), nullptr),
              ZEL_E_SIZE);
    EXPECT_EQ(call(A.get(), nullptr, W.get(), Z_short.get(), ifail.get(), work.get(), rwork.get(), info.get(), nullptr),
              ZEL_E_SIZE);
    EXPECT_EQ(
        call(band.get(), nullptr, W.get(), Z.get(), ifail.get(), work.get(), rwork.get(), info.get(), Q_short.get()),
        ZEL_E_SIZE);
    EXPECT_EQ(
        call(packed.get(), nullptr, W.get(), nullptr, nullptr, work_short.get(), rwork.get(), info.get(), nullptr),
        ZEL_E_SIZE);
    // Element types: integers where the driver writes doubles, or doubles
    // where it writes integers, would reach the host as raw bits, however
    // many bytes the array has.
    auto W_int = NewVector(4 * n, kDenseVector | ZEL_INT);
    auto W_other = NewVector(n, kDenseVector | (real ? ZEL_COMPLEX : ZEL_DOUBLE));
    auto ifail_real = NewVector(n, kDenseVector | ZEL_DOUBLE);
    auto info_real = NewVector(5 * n, kDenseVector | ZEL_DOUBLE);
    auto work_int = NewVector(400, kDenseVector | ZEL_INT);
    auto rwork_int = NewVector(14 * n, kDenseVector | ZEL_INT);
    EXPECT_EQ(call(A.get(), nullptr, W_int.get(), nullptr, nullptr, work.get(), rwork.get(), info.get(), nullptr),
              ZEL_E_TYPE);
    EXPECT_EQ(call(A.get(), nullptr, W.get(), Z.get(), ifail_real.get(), work.get(), rwork.get(), info.get(), nullptr),
              ZEL_E_TYPE);
    EXPECT_EQ(call(A.get(), nullptr, W.get(), nullptr, nullptr, work.get(), rwork.get(), info_real.get(), nullptr),
              ZEL_E_TYPE);
    EXPECT_EQ(call(A.get(), nullptr, W.get(), nullptr, nullptr, nullptr, nullptr, info_real.get(), nullptr),
              ZEL_E_TYPE);
    EXPECT_EQ(call(A.get(), nullptr, W.get(), nullptr, nullptr, work_int.get(), rwork.get(), info.get(), nullptr),
              ZEL_E_TYPE);
    if (real) {
        // Complex W on the real path would read back as pairs of eigenvalues.
        EXPECT_EQ(call(A.get(), nullptr, W_other.get(), nullptr, nullptr, work.get(), rwork.get(), info.get(), nullptr),
                  ZEL_E_TYPE);
    } else {
        EXPECT_EQ(call(A.get(), nullptr, W.get(), nullptr, nullptr, work.get(), rwork_int.get(), info.get(), nullptr),
                  ZEL_E_TYPE);
    }
    EXPECT_EQ(call(A_short.get(), nullptr, W.get(), nullptr, nullptr, work.get(), rwork.get(), info.get(), nullptr),
              ZEL_E_SIZE);
    if (!real) {
        EXPECT_EQ(call(A.get(), nullptr, W.get(), nullptr, nullptr, work.get(), rwork_short.get(), info.get(), nullptr),
                  ZEL_E_SIZE);
    }
    // By index, Z needs only iu - il + 1 columns.
    EXPECT_EQ(ZelEgvSolve(A.get(), nullptr, W.get(), Z_short.get(), ifail.get(), 0, 0, 1, n - 1, 0, work.get(),
                          rwork.get(), info.get(), nullptr),
              0);
    EXPECT_EQ(Data<int32_t>(info.get())[1], n - 1);
}

// A complex result on a real vector of the right byte length still fits:
// W measured in bytes, not in its own elements.
TEST(EigenSolveHand, WMeasuredInBytes) {
    auto A = NewMatrix(2, 2, ZEL_HERMITIAN | ZEL_DENSE | ZEL_COMPLEX);
    SetElement(A.get(), cplx(2, 0), 1, 1);
    SetElement(A.get(), cplx(0, 1), 1, 2);
    SetElement(A.get(), cplx(2, 0), 2, 2);
    auto narrow = NewVector(2, kDenseVector | ZEL_DOUBLE), wide = NewVector(4, kDenseVector | ZEL_DOUBLE);
    auto info = NewVector(10, kDenseVector | ZEL_INT);
    auto work = NewVector(4, kDenseVector | ZEL_COMPLEX);
    auto rwork = NewVector(14, kDenseVector | ZEL_DOUBLE);
    EXPECT_EQ(ZelEgvSolve(A.get(), nullptr, narrow.get(), nullptr, nullptr, 0, 0, 1, 0, 0, work.get(), rwork.get(),
                          info.get(), nullptr),
              ZEL_E_SIZE);
    EXPECT_EQ(ZelEgvSolve(A.get(), nullptr, wide.get(), nullptr, nullptr, 0, 0, 1, 0, 0, work.get(), rwork.get(),
                          info.get(), nullptr),
              0);
    EXPECT_EQ(Values<double>(wide.get(), 4), (std::vector<double>{1, 0, 3, 0}));
    // The reported lengths land in WORK(1) and RWORK(1) after the call.
    EXPECT_EQ(Data<cplx>(work.get())[0], cplx(5, 0));
    EXPECT_EQ(Data<double>(rwork.get())[0], 15.0);
}

}  // namespace
