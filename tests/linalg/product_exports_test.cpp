// Acceptance cases for the BLAS-level product wrappers through their public
// exports: hand-computed products with small integers (exact in double),
// transpose codes and their unit-diagonal sign, the rank updates, the order
// of presence and size checks, outputs left untouched on refusal, and random
// products of every kind against numpy (data/product_oracle.txt, written by
// gen_product_oracle.py).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using cd = std::complex<double>;
using Vec = zel::VectorOwner;
using Mat = zel::MatrixOwner;
using Rows = std::vector<std::vector<cd>>;  // row-major, logical values
const cd I(0, 1);
// Fills y in the beta-0 case. 0 * NaN is NaN, so any use of y's old contents would show up as NaN
// in the result instead of the expected numbers.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Any element flag that lacks some bit of ZEL_DOUBLE counts as complex. Callers here pass kD or
// kZ, or a type masked with kD | kZ.
bool IsComplex(uint32_t flags) { return (flags & ZEL_DOUBLE) != ZEL_DOUBLE; }

// A matrix of the given kind holding `rows` at every place the kind stores;
// zeros elsewhere are skipped, so sparse kinds keep only their diagonal and
// the non-zeros.
Mat Make(uint32_t kind, uint32_t elem, const Rows& rows, int32_t ku = 0, int32_t kl = 0) {
    // The caller must pass at least one row, because the column count is taken from rows[0].
    const int32_t r = static_cast<int32_t>(rows.size()), c = static_cast<int32_t>(rows[0].size());
    // The allocator takes the upper band width before the lower one, so ku comes before kl here.
    // Band callers pass 1, 1; every other kind passes 0, 0.
    Mat m(ZelMatrixAlloc(r, c, ku, kl, kind | elem));
    EXPECT_NE(m, nullptr);
    // Indices run from 1 because the element setters and getters are 1-based.
    for (int32_t i = 1; i <= r; ++i)
        for (int32_t j = 1; j <= c; ++j) {
            const cd v = rows[i - 1][j - 1];
            // Zeros are never handed to a setter. For triangular kinds the empty half is never
            // addressed, and a sparse kind receives entries only where the value is non-zero.
            if (v == cd(0)) continue;
            if (IsComplex(elem)) {
                const ZelComplex z{v.real(), v.imag()};
                // The complex setter takes its value by pointer. It gets a ZelComplex copied from
                // the std::complex value.
                ZelMatrixSetComplex(m.get(), &z, i, j);
            } else {
                // On the real path only the real part is stored, so any imaginary part in `rows`
                // is dropped.
                ZelMatrixSetDouble(m.get(), v.real(), i, j);
            }
        }
    return m;
}
// Shorthand for a dense general matrix, which has no band widths.
Mat General(uint32_t elem, const Rows& rows) { return Make(ZEL_DENSE | ZEL_GENERAL, elem, rows); }

// Builds a dense vector by writing the data array directly. Complex vectors get both parts; real
// vectors keep only the real part of each value.
Vec V(uint32_t elem, const std::vector<cd>& values) {
    Vec v(ZelVectorAlloc(static_cast<int32_t>(values.size()), ZEL_VECTOR | ZEL_DENSE | elem));
    EXPECT_NE(v, nullptr);
    for (size_t i = 0; i < values.size(); ++i) {
        if (IsComplex(elem)) static_cast<ZelComplex*>(v->data)[i] = {values[i].real(), values[i].imag()};
        else static_cast<double*>(v->data)[i] = values[i].real();
    }
    return v;
}
// The default 99 marks elements a call has not written. Refused calls must leave the 99s in place,
// and the extended-band check below expects three 99s.
Vec Filled(uint32_t elem, int32_t n, cd value = 99.) { return V(elem, std::vector<cd>(n, value)); }

// Reads `count` elements. Real values become complex numbers with a zero imaginary part, so real
// and complex results compare against the same std::vector<cd> tables.
std::vector<cd> Values(const ZelVector* v) {
    std::vector<cd> out;
    for (int32_t i = 0; i < v->count; ++i) {
        if (IsComplex(v->type))
            out.emplace_back(static_cast<ZelComplex*>(v->data)[i].re, static_cast<ZelComplex*>(v->data)[i].im);
        else out.emplace_back(static_cast<double*>(v->data)[i], 0);
    }
    return out;
}

// The logical matrix as the element getters read it.
Rows Logical(ZelMatrix* m) {
    // Every (i, j) goes through the getter, including places the kind does not store. For
    // symmetric and Hermitian kinds the result therefore shows both triangles as the getter
    // reports them.
    Rows out(m->rows, std::vector<cd>(m->columns));
    for (int32_t i = 1; i <= m->rows; ++i)
        for (int32_t j = 1; j <= m->columns; ++j) {
            const ZelComplex z = ZelMatrixGetComplex2(m, i, j);
            out[i - 1][j - 1] = {z.re, z.im};
        }
    return out;
}

// The raw element array, to show that a refused call wrote nothing.
std::vector<unsigned char> Raw(const ZelArray* a) {
    // The element width comes from the type flags: 8 bytes for double, 16 for complex, and 4 for
    // anything else, such as ZEL_INT.
    const size_t w = (a->type & ZEL_DOUBLE) == ZEL_DOUBLE ? 8 : (a->type & ZEL_COMPLEX) == ZEL_COMPLEX ? 16 : 4;
    const auto* p = static_cast<const unsigned char*>(a->data);
    // Covers `capacity` elements, the whole store and not just the logical size, so a write
    // anywhere in the buffer is caught.
    return {p, p + w * static_cast<size_t>(a->capacity)};
}
template <class T>
std::vector<unsigned char> Raw(T* o) {
    // Matrices and vectors are read through the ZelArray view to reach their type, data and
    // capacity.
    return Raw(reinterpret_cast<const ZelArray*>(o));
}

// Runs a call with the expected status; a failing call must leave `out`
// (may be null) byte for byte as it was.
template <class T, class F>
void ExpectStatus(T* out, int32_t want, F call) {
    // The snapshot is taken before the call. A null `out` is allowed, and then nothing is
    // compared.
    const auto before = out ? Raw(out) : std::vector<unsigned char>{};
    EXPECT_EQ(call(), want);
    // Only refused calls are held to unchanged bytes; a successful call is expected to write its
    // output.
    if (want != 0 && out) {
        EXPECT_EQ(Raw(out), before);
    }
}

// Short names for the two element types used throughout.
constexpr uint32_t kD = ZEL_DOUBLE, kZ = ZEL_COMPLEX;

// ---------------------------------------------------------------------------
// Dense and band matrix-vector products.

TEST(AcceptanceProducts, GemvAndGbmv) {
    // Worked case "N, alpha and beta": A·{1,2} = {5,11,17}. Then 2·that + 3·{1,1,1} = {13,25,37}.
    const Rows a32 = {{1, 2}, {3, 4}, {5, 6}};
    // With x = {1, i}: N gives {(1+i)+2i, 3+(−i)i} = {1+3i, 4}. T gives {1+4i, 3}. C conjugates A
    // first and gives {1+2i, 1}.
    const Rows az = {{1. + I, 2}, {3, -I}};
    // Band 4 x 4: diagonal 2, super-diagonal 1, sub-diagonal 3.
    const Rows band = {{2, 1, 0, 0}, {3, 2, 1, 0}, {0, 3, 2, 1}, {0, 0, 3, 2}};
    // With kl = ku = 1, each row of this 3 x 4 band holds at most three stored places around its
    // diagonal. Row 1 holds only columns 1 and 2.
    const Rows wide = {{1, 2, 0, 0}, {3, 4, 5, 0}, {0, 6, 7, 8}};  // 3 x 4, kl = ku = 1
    // `t` is the transpose code. The table shows 0, 1 and 5 read as N, 2 and −2 as T, and 3 and −3
    // as C, with C on doubles behaving as T.
    struct Case {
        const char* what;
        bool is_band;
        uint32_t elem;
        Rows a;
        int32_t t;
        std::vector<cd> x, y0;
        cd alpha, beta;
        std::vector<cd> want;
    } cases[] = {
        {"N, alpha and beta", false, kD, a32, 0, {1, 2}, {1, 1, 1}, 2, 3, {13, 25, 37}},
        {"imaginary scalars ignored on the real path",
         false,
         kD,
         a32,
         0,
         {1, 2},
         {1, 1, 1},
         cd(2, 5),
         cd(3, 7),
         {13, 25, 37}},
        {"T", false, kD, a32, 2, {1, 1, 1}, {0, 0}, 1, 0, {9, 12}},
        {"-2 is T", false, kD, a32, -2, {1, 1, 1}, {0, 0}, 1, 0, {9, 12}},
        {"C on doubles is T", false, kD, a32, 3, {1, 1, 1}, {0, 0}, 1, 0, {9, 12}},
        {"5 is N", false, kD, a32, 5, {1, 0}, {0, 0, 0}, 1, 0, {1, 3, 5}},
        {"1 is N", false, kD, a32, 1, {0, 1}, {0, 0, 0}, 1, 0, {2, 4, 6}},
        {"complex N", false, kZ, az, 0, {1, I}, {0, 0}, 1, 0, {1. + 3. * I, 4}},
        {"complex T", false, kZ, az, 2, {1, I}, {0, 0}, 1, 0, {1. + 4. * I, 3}},
        {"complex C", false, kZ, az, 3, {1, I}, {0, 0}, 1, 0, {1. + 2. * I, 1}},
        {"complex -3 is C", false, kZ, az, -3, {1, I}, {0, 0}, 1, 0, {1. + 2. * I, 1}},
        {"complex scalars", false, kZ, az, 0, {1, I}, {1, 1}, 2, I, {2. + 7. * I, 8. + I}},
        {"band N", true, kD, band, 0, {1, 2, 3, 4}, {0, 0, 0, 0}, 1, 0, {4, 10, 16, 17}},
        {"band T", true, kD, band, 2, {1, 2, 3, 4}, {0, 0, 0, 0}, 1, 0, {8, 14, 20, 11}},
        {"band beta", true, kD, band, 0, {1, 2, 3, 4}, {1, 1, 1, 1}, 1, -1, {3, 9, 15, 16}},
        {"complex band C", true, kZ, {{I, 1}, {0, 2}}, 3, {1, 1}, {0, 0}, 1, 0, {-I, 3}},
        {"non-square band N", true, kD, wide, 0, {1, 1, 1, 1}, {0, 0, 0}, 1, 0, {3, 12, 21}},
        {"non-square band T", true, kD, wide, 2, {1, 1, 1}, {0, 0, 0, 0}, 1, 0, {4, 12, 12, 8}},
        {"beta 0 ignores what y held", false, kD, a32, 0, {1, 2}, {kNaN, kNaN, kNaN}, 1, 0, {5, 11, 17}},
    };
    // Each case builds fresh objects, so no case sees another's output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Band cases are built with one super- and one sub-diagonal. Every band table here fits
        // inside that width.
        Mat a = c.is_band ? Make(ZEL_DENSE | ZEL_BAND, c.elem, c.a, 1, 1) : General(c.elem, c.a);
        Vec x = V(c.elem, c.x), y = V(c.elem, c.y0);
        // Both wrappers share one signature, so a function pointer picks between them. The
        // imaginary parts of alpha and beta are always passed, even on the real path.
        const int32_t st = (c.is_band ? ZelGbmv : ZelGemv)(y.get(), a.get(), x.get(), c.t, c.alpha.real(),
                                                           c.alpha.imag(), c.beta.real(), c.beta.imag());
        // The wrappers report success with status 0.
        EXPECT_EQ(st, 0);
        // The result is compared exactly. The inputs are small integers, so every product and sum
        // is exact in double.
        EXPECT_EQ(Values(y.get()), c.want);
    }
}

// Every check of a wrapper returns at its first failure: presence before sizes.
TEST(AcceptanceProducts, MatrixVectorChecks) {
    // A is 3 x 2. With N it needs x of length 2 and y of length 3; with T or C the lengths swap.
    Mat a32 = General(kD, {{1, 2}, {3, 4}, {5, 6}});
    Mat band = Make(ZEL_DENSE | ZEL_BAND, kD, {{1, 2, 0}, {3, 4, 5}, {0, 6, 7}}, 1, 1);
    // Every vector holds 99s, so ExpectStatus can see whether a refused call wrote y.
    Vec x2 = Filled(kD, 2), x3 = Filled(kD, 3), y2 = Filled(kD, 2), y3 = Filled(kD, 3);
    struct Case {
        ZelMatrix* a;
        ZelVector *y, *x;
        int32_t t;
        int32_t status;
    } gemv[] = {
        {a32.get(), y3.get(), x2.get(), 0, 0},  {a32.get(), y2.get(), x3.get(), 2, 0},
        {a32.get(), y2.get(), x3.get(), 0, -4}, {a32.get(), y2.get(), x2.get(), 0, -4},
        {a32.get(), y3.get(), x3.get(), 0, -4}, {a32.get(), y3.get(), x2.get(), 2, -4},
        {a32.get(), y2.get(), x2.get(), 3, -4}, {nullptr, y3.get(), x2.get(), 0, -2},
        {a32.get(), nullptr, x2.get(), 0, -2},  {a32.get(), y3.get(), nullptr, 0, -2},
        {nullptr, y2.get(), x3.get(), 0, -2},   {a32.get(), nullptr, x3.get(), 0, -2},
    };
    // Rows that pair a null pointer with mismatched lengths still expect −2. This shows the null
    // check runs before any size check.
    for (const auto& c : gemv) {
        // The scalars are alpha = 1 and beta = 0. Only the status and y's bytes matter here.
        ExpectStatus(c.y, c.status, [&] { return ZelGemv(c.y, c.a, c.x, c.t, 1, 0, 0, 0); });
    }
    // The 3 x 3 band needs x and y both of length 3. A 2 in either place gives −4.
    EXPECT_EQ(ZelGbmv(y3.get(), band.get(), x2.get(), 0, 1, 0, 0, 0), -4);
    EXPECT_EQ(ZelGbmv(y2.get(), band.get(), x3.get(), 2, 1, 0, 0, 0), -4);
    // The null y expects −2 although x already has the wrong length.
    EXPECT_EQ(ZelGbmv(nullptr, band.get(), x3.get(), 0, 1, 0, 0, 0), -2);
    EXPECT_EQ(ZelGbmv(y3.get(), band.get(), x3.get(), 0, 1, 0, 0, 0), 0);
}

// ---------------------------------------------------------------------------
// Packed products.

TEST(AcceptanceProducts, PackedProducts) {
    // Hermitian [[2, 1+i], [1-i, 3]] times {1, i}.
    Mat h = Make(ZEL_DENSE | ZEL_HERMITIAN, kZ, {{2, 1. + I}, {1. - I, 3}});
    // H·{1, i} = {2+(1+i)i, (1−i)+3i} = {1+i, 1+2i}. beta is zero, so the 5s in y are not used.
    Vec hx = V(kZ, {1, I}), hy = V(kZ, {5, 5});
    // ZelHpmv takes alpha and beta by pointer to ZelComplex, unlike the wrappers that take real
    // and imaginary parts.
    const ZelComplex one{1, 0}, zero{0, 0}, half{0, 0.5};
    // One call into hy, so the next call starts from {1+i, 1+2i}.
    EXPECT_EQ(ZelHpmv(hy.get(), h.get(), hx.get(), &one, &zero), 0);
    EXPECT_EQ(Values(hy.get()), (std::vector<cd>{1. + I, 1. + 2. * I}));
    // alpha 0 and beta i/2 scale y alone: (i/2)(1+i) = −0.5+0.5i and (i/2)(1+2i) = −1+0.5i.
    EXPECT_EQ(ZelHpmv(hy.get(), h.get(), hx.get(), &zero, &half), 0);  // y = i/2 * y
    EXPECT_EQ(Values(hy.get()), (std::vector<cd>{cd(-0.5, 0.5), cd(-1, 0.5)}));

    // Symmetric [[1,2,3],[2,4,5],[3,5,6]]: upper storage, and lower storage read as 'L'.
    const Rows sym = {{1, 2, 3}, {2, 4, 5}, {3, 5, 6}};
    // Only the lower triangle of `sym`. With the lower kind, the packed symmetric product must
    // read it as the same symmetric matrix.
    const Rows low = {{1, 0, 0}, {2, 4, 0}, {3, 5, 6}};
    // Both storages must give the same answer. S·ones = {6,11,14}, then 2·that + 1·{1,0,0} =
    // {13,22,28}.
    for (auto [kind, rows] : {std::pair{ZEL_DENSE | ZEL_SYMMETRIC, sym}, {ZEL_DENSE | ZEL_LOWER, low}}) {
        Mat s = Make(kind, kD, rows);
        Vec x = V(kD, {1, 1, 1}), y = V(kD, {1, 0, 0});
        // ZelDspmv takes alpha and beta as plain doubles, here 2 and 1.
        EXPECT_EQ(ZelDspmv(y.get(), s.get(), x.get(), 2, 1), 0);
        EXPECT_EQ(Values(y.get()), (std::vector<cd>{13, 22, 28}));
    }

    // Triangular: upper U = [[1,2,3],[0,4,5],[0,0,6]], lower L = [[1,0,0],[2,4,0],[3,5,6]].
    Mat up = Make(ZEL_DENSE | ZEL_UPPER, kD, {{1, 2, 3}, {0, 4, 5}, {0, 0, 6}});
    // U·ones gives the row sums {6,9,6}. Uᵀ·ones gives the column sums {1,6,14}.
    Mat lo = Make(ZEL_DENSE | ZEL_LOWER, kD, low);
    // A complex upper matrix, used to tell T (plain i) from C (conjugated −i).
    Mat zup = Make(ZEL_DENSE | ZEL_UPPER, kZ, {{I, 1}, {0, 2}});
    // A negative code adds a unit diagonal. For example, −2 on U uses column sums with the
    // diagonal taken as 1: {1, 2+1, 3+5+1} = {1,3,9}.
    struct Tp {
        const char* what;
        ZelMatrix* a;
        int32_t t, unit;
        std::vector<cd> want;  // for x = all ones
    } tps[] = {
        {"upper N", up.get(), 0, 0, {6, 9, 6}},
        {"upper T", up.get(), 2, 0, {1, 6, 14}},
        {"upper -2: T with a unit diagonal", up.get(), -2, 0, {1, 3, 9}},
        {"upper unit flag", up.get(), 0, 1, {6, 6, 1}},
        {"upper -1: N with a unit diagonal", up.get(), -1, 0, {6, 6, 1}},
        {"upper 5 is N", up.get(), 5, 0, {6, 9, 6}},
        {"lower N", lo.get(), 0, 0, {1, 6, 14}},
        {"lower T", lo.get(), 2, 0, {6, 9, 6}},
        {"complex upper T", zup.get(), 2, 0, {I, 3}},
        {"complex upper C", zup.get(), 3, 0, {-I, 3}},
    };
    for (const auto& c : tps) {
        SCOPED_TRACE(c.what);
        // x starts as ones of A's element type and length rows. ZelTpmv writes the product back
        // into x.
        Vec x = Filled(c.a->type & (kD | kZ), c.a->rows, 1.);
        // `unit` = 1 gives the same unit diagonal as a negative code: "upper unit flag" and "−1"
        // both expect {6,6,1}.
        EXPECT_EQ(ZelTpmv(x.get(), c.a, c.t, c.unit), 0);
        EXPECT_EQ(Values(x.get()), c.want);
    }

    // Checks: rows against both lengths; presence first.
    Vec x2 = Filled(kD, 2), x3 = Filled(kD, 3), y2 = Filled(kD, 2);
    Mat s3 = Make(ZEL_DENSE | ZEL_SYMMETRIC, kD, sym);
    Vec zx2 = Filled(kZ, 2), zy3 = Filled(kZ, 3);
    // Taken before both refused calls on y2 and compared after them.
    const auto keep = Raw(y2.get());
    // A 3 x 3 matrix refuses a y of length 2 whatever x's length is. Both calls give −4.
    EXPECT_EQ(ZelDspmv(y2.get(), s3.get(), x3.get(), 1, 0), -4);
    EXPECT_EQ(ZelDspmv(y2.get(), s3.get(), x2.get(), 1, 0), -4);
    EXPECT_EQ(Raw(y2.get()), keep);
    EXPECT_EQ(ZelDspmv(nullptr, s3.get(), x2.get(), 1, 0), -2);
    // The Hermitian H is 2 x 2, so a y of length 3 is refused with −4.
    EXPECT_EQ(ZelHpmv(zy3.get(), h.get(), zx2.get(), &one, &zero), -4);
    // A null matrix gives −2 even with y already the wrong length, so presence is checked first.
    EXPECT_EQ(ZelHpmv(zy3.get(), nullptr, zx2.get(), &one, &zero), -2);
    EXPECT_EQ(ZelTpmv(x2.get(), up.get(), 0, 0), -4);
    EXPECT_EQ(ZelTpmv(nullptr, up.get(), 0, 0), -2);
    EXPECT_EQ(ZelTpmv(x3.get(), nullptr, 0, 0), -2);
}

// ---------------------------------------------------------------------------
// Rank updates.

TEST(AcceptanceProducts, RankUpdates) {
    // The update is applied to a freshly allocated matrix, and `want` is the logical result
    // counted from zero. `conj` picks xyᴴ over xyᵀ on the complex general path.
    struct Case {
        const char* what;
        uint32_t kind, elem;
        int32_t rows, cols;
        std::vector<cd> x, y;  // y empty: null
        cd alpha;
        int32_t conj;
        Rows want;  // logical matrix after the update of a zero matrix
    } cases[] = {
        {"double general", ZEL_DENSE | ZEL_GENERAL, kD, 2, 3, {1, 2}, {1, 1, 3}, cd(2, 9), 0, {{2, 2, 6}, {4, 4, 12}}},
        {"symmetric rank-1", ZEL_DENSE | ZEL_SYMMETRIC, kD, 2, 2, {1, 2}, {}, 1, 0, {{1, 2}, {2, 4}}},
        {"symmetric rank-2", ZEL_DENSE | ZEL_SYMMETRIC, kD, 2, 2, {1, 0}, {0, 1}, 3, 0, {{0, 3}, {3, 0}}},
        {"Hermitian rank-1, real alpha",
         ZEL_DENSE | ZEL_HERMITIAN,
         kZ,
         2,
         2,
         {1, I},
         {},
         cd(1, 5),
         0,
         {{1, -I}, {I, 1}}},
        {"Hermitian rank-2", ZEL_DENSE | ZEL_HERMITIAN, kZ, 2, 2, {1, 0}, {0, 1}, I, 0, {{0, I}, {-I, 0}}},
        {"complex general, conjugated", ZEL_DENSE | ZEL_GENERAL, kZ, 1, 2, {I}, {I, 1}, 1, 1, {{1, I}}},
        {"complex general, plain", ZEL_DENSE | ZEL_GENERAL, kZ, 1, 2, {I}, {I, 1}, 1, 0, {{-1, I}}},
        {"complex general, complex alpha", ZEL_DENSE | ZEL_GENERAL, kZ, 2, 1, {1, 2}, {1}, I, 0, {{I}, {2. * I}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Allocated directly, not through Make, so no element is set before the update.
        Mat a(ZelMatrixAlloc(c.rows, c.cols, 0, 0, c.kind | c.elem));
        Vec x = V(c.elem, c.x);
        // An empty y in the table becomes a null vector pointer. This is the rank-1 form for
        // symmetric and Hermitian kinds.
        Vec y = c.y.empty() ? Vec() : V(c.elem, c.y);
        // The table shows what the scalar parts do. Real and Hermitian rank-1 cases drop alpha's
        // imaginary part: {1, i} with alpha 1+5i gives [[1, −i], [i, 1]]. The Hermitian rank-2 and
        // complex general cases use the full complex alpha.
        EXPECT_EQ(ZelLeMvv(a.get(), x.get(), y.get(), c.alpha.real(), c.alpha.imag(), c.conj), 0);
        // Logical reads both triangles through the getter. The symmetric and Hermitian results are
        // therefore stated in full, including the mirrored half.
        EXPECT_EQ(Logical(a.get()), c.want);
    }
    // Checks: sizes by stored counts, then y on the general paths.
    Mat g(ZelMatrixAlloc(2, 3, 0, 0, ZEL_DENSE | ZEL_GENERAL | kD));
    Mat gz(ZelMatrixAlloc(2, 3, 0, 0, ZEL_DENSE | ZEL_GENERAL | kZ));
    Mat s(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_SYMMETRIC | kD));
    // Filled with ones, not 99, but refused calls are still checked byte for byte through
    // ExpectStatus on the matrix.
    Vec x2 = Filled(kD, 2, 1.), x3 = Filled(kD, 3, 1.), y2 = Filled(kD, 2, 1.), y3 = Filled(kD, 3, 1.);
    Vec zx2 = Filled(kZ, 2, 1.);
    // With y null, n = m: a 2 x 2 general matrix passes the size checks and
    // is then refused for the missing y.
    Mat g22(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | kD));
    // Complex twin of g22, used at the end with conj = 1 to show the same −2 on the complex
    // general path.
    Mat gz22(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | kZ));
    struct Check {
        ZelMatrix* a;
        ZelVector *x, *y;
        int32_t status;
    } checks[] = {
        {g22.get(), x2.get(), nullptr, -2}, {g.get(), x3.get(), y3.get(), -4},  {g.get(), x2.get(), y2.get(), -4},
        {g.get(), x3.get(), nullptr, -4},   {gz.get(), zx2.get(), nullptr, -4}, {s.get(), x3.get(), nullptr, -4},
        {nullptr, x2.get(), y3.get(), -2},  {g.get(), nullptr, y3.get(), -2},
    };
    // The output checked for unchanged bytes is the matrix a. A null a is allowed by ExpectStatus
    // and then only the status is compared.
    for (const auto& c : checks) {
        ExpectStatus(c.a, c.status, [&] { return ZelLeMvv(c.a, c.x, c.y, 1, 0, 0); });
    }
    // With y null and conj set, the 2 x 2 complex general matrix passes the size checks and is
    // refused for the missing y, as in the real case.
    EXPECT_EQ(ZelLeMvv(gz22.get(), zx2.get(), nullptr, 1, 0, 1), -2);
}

// ---------------------------------------------------------------------------
// Matrix-matrix products.

TEST(AcceptanceProducts, Gemm) {
    // a32 is a23 transposed and b23 is b32 transposed, so every transpose combination below must
    // give the same ab.
    const Rows a23 = {{1, 2, 3}, {4, 5, 6}}, a32 = {{1, 4}, {2, 5}, {3, 6}};
    const Rows b32 = {{1, 0}, {0, 1}, {1, 1}}, b23 = {{1, 0, 1}, {0, 1, 1}};
    // a23·b32 = [[1+3, 2+3], [4+6, 5+6]] = [[4,5], [10,11]].
    const Rows ab = {{4, 5}, {10, 11}};
    struct Case {
        const char* what;
        uint32_t elem;
        Rows a, b;
        int32_t ta, tb;
        cd alpha, beta;
        // c0 is C's content before the call. Where beta is 0, its 9s must not reach the result.
        Rows c0, want;
    } cases[] = {
        {"N N", kD, a23, b32, 0, 0, 1, 0, {{9, 9}, {9, 9}}, ab},
        {"T N", kD, a32, b32, 2, 0, 1, 0, {{9, 9}, {9, 9}}, ab},
        {"N T", kD, a23, b23, 0, 2, 1, 0, {{9, 9}, {9, 9}}, ab},
        {"-2 -3", kD, a32, b23, -2, -3, 1, 0, {{9, 9}, {9, 9}}, ab},
        {"alpha and beta, imaginary parts ignored",
         kD,
         a23,
         b32,
         0,
         0,
         cd(2, 5),
         cd(1, 3),
         {{1, 1}, {1, 1}},
         {{9, 11}, {21, 23}}},
        {"complex C", kZ, {{I, 2}, {0, 1}}, {{1, 0}, {0, 1}}, 3, 0, 1, 0, {{0, 0}, {0, 0}}, {{-I, 0}, {2, 1}}},
        {"complex T", kZ, {{I, 2}, {0, 1}}, {{1, 0}, {0, 1}}, 2, 0, 1, 0, {{0, 0}, {0, 0}}, {{I, 0}, {2, 1}}},
        {"complex B conjugated",
         kZ,
         {{1, 0}, {0, 1}},
         {{I, 2}, {0, 1}},
         0,
         3,
         I,
         0,
         {{0, 0}, {0, 0}},
         {{1, 0}, {2. * I, I}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // C is built from c0, so beta acts on a known start.
        Mat a = General(c.elem, c.a), b = General(c.elem, c.b), cm = General(c.elem, c.c0);
        // ta and tb are separate transpose codes for A and B. They use the same codes as the
        // matrix-vector products: −2 and −3 on doubles both read as T.
        EXPECT_EQ(ZelGemm(cm.get(), a.get(), b.get(), c.ta, c.tb, c.alpha.real(), c.alpha.imag(), c.beta.real(),
                          c.beta.imag()),
                  0);
        // "alpha and beta" worked: 2·ab + 1·ones = [[9,11], [21,23]]. The imaginary parts 5 and 3
        // have no effect on doubles.
        EXPECT_EQ(Logical(cm.get()), c.want);
    }
    // Each size check in turn; presence first.
    Mat a = General(kD, a23), b = General(kD, b32), c22 = General(kD, ab);
    Mat c32(ZelMatrixAlloc(3, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | kD));
    Mat c23(ZelMatrixAlloc(2, 3, 0, 0, ZEL_DENSE | ZEL_GENERAL | kD));
    Mat b22(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | kD));
    struct Check {
        ZelMatrix *c, *a, *b;
        int32_t ta, tb, status;
    } checks[] = {
        {c32.get(), a.get(), b.get(), 0, 0, -4},    // r(A) != r(C)
        {c23.get(), a.get(), b.get(), 0, 0, -4},    // c(B) != c(C)
        {c22.get(), a.get(), b22.get(), 0, 0, -4},  // r(B) != k
        {c22.get(), a.get(), b.get(), 2, 0, -4},    // c(A) != r(C)
        {c22.get(), a.get(), b.get(), 0, 2, -4},    // r(B) != c(C)
        {nullptr, a.get(), b.get(), 0, 0, -2},     {c22.get(), nullptr, b.get(), 0, 0, -2},
        {c22.get(), a.get(), nullptr, 0, 0, -2},   {c32.get(), nullptr, b.get(), 0, 0, -2},
    };
    // Each row changes one dimension, so each size check is reached on its own. Null rows carry
    // sizes that would also fail.
    for (const auto& c : checks) {
        ExpectStatus(c.c, c.status, [&] { return ZelGemm(c.c, c.a, c.b, c.ta, c.tb, 1, 0, 0, 0); });
    }
}

// ---------------------------------------------------------------------------
// Sparse products.

TEST(AcceptanceProducts, SparseMatrixVector) {
    // Built as sparse CSR. Make stores only the five non-zeros.
    const Rows a33 = {{1, 0, 2}, {0, 3, 0}, {4, 0, 5}};
    Mat a = Make(ZEL_SPARSE | ZEL_GENERAL, kD, a33);
    Mat az = Make(ZEL_SPARSE | ZEL_GENERAL, kZ, {{I, 1}, {0, 2}});
    struct Gemv {
        ZelMatrix* a;
        int32_t t;
        // Code 4 reads as N: with x = {1,2,3}, A·x = {1+6, 6, 4+15} = {7,6,19}.
        std::vector<cd> x, want;
    } gemvs[] = {
        {a.get(), 0, {1, 1, 1}, {3, 3, 9}},  {a.get(), 2, {1, 1, 1}, {5, 3, 7}}, {a.get(), -2, {1, 1, 1}, {5, 3, 7}},
        {a.get(), 4, {1, 2, 3}, {7, 6, 19}}, {az.get(), 2, {1, 1}, {I, 3}},      {az.get(), 3, {1, 1}, {-I, 3}},
        {az.get(), 0, {1, 1}, {1. + I, 2}},
    };
    for (const auto& c : gemvs) {
        const uint32_t elem = c.a->type & (kD | kZ);
        // y starts at 99 with the expected length. ZelCsrGemv takes no alpha or beta, so every
        // element must be overwritten.
        Vec x = V(elem, c.x), y = Filled(elem, static_cast<int32_t>(c.want.size()));
        EXPECT_EQ(ZelCsrGemv(y.get(), c.a, x.get(), c.t), 0);
        // The transpose code goes into the failure message because these rows carry no
        // description.
        EXPECT_EQ(Values(y.get()), c.want) << c.t;
    }
    // Symmetric products read the upper triangle only, whatever the kind.
    Mat sym = Make(ZEL_SPARSE | ZEL_SYMMETRIC, kD, {{1, 2, 5}, {2, 3, 0}, {5, 0, 4}});
    // A general kind given to the symmetric product: the 7 below the diagonal is ignored, and
    // [[1,2],[2,3]]·ones = {3,5}.
    Mat gen = Make(ZEL_SPARSE | ZEL_GENERAL, kD, {{1, 2}, {7, 3}});
    // The complex symmetric case mirrors without conjugation: [[i,1],[1,2]]·ones = {1+i, 3}.
    Mat zsym = Make(ZEL_SPARSE | ZEL_SYMMETRIC, kZ, {{I, 1}, {1, 2}});
    struct Symv {
        ZelMatrix* a;
        std::vector<cd> want;
    } symvs[] = {{sym.get(), {8, 5, 9}}, {gen.get(), {3, 5}}, {zsym.get(), {1. + I, 3}}};
    for (const auto& c : symvs) {
        const uint32_t elem = c.a->type & (kD | kZ);
        Vec x = Filled(elem, c.a->rows, 1.), y = Filled(elem, c.a->rows);
        EXPECT_EQ(ZelCsrSymv(y.get(), c.a, x.get()), 0);
        EXPECT_EQ(Values(y.get()), c.want);
    }
    // Checks: -4 for the shape and x, -9 (gemv) or -4 (symv) for y.
    Mat a34 = Make(ZEL_SPARSE | ZEL_GENERAL, kD, {{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}});
    Vec x2 = Filled(kD, 2), x3 = Filled(kD, 3), x4 = Filled(kD, 4), y2 = Filled(kD, 2), y3 = Filled(kD, 3);
    struct Check {
        ZelMatrix* a;
        ZelVector *y, *x;
        int32_t gemv, symv;
    } checks[] = {
        {a34.get(), y3.get(), x4.get(), -4, -4}, {a34.get(), y2.get(), x4.get(), -4, -4},
        {a.get(), y2.get(), x3.get(), -9, -4},   {a.get(), y3.get(), x2.get(), -4, -4},
        {a.get(), y2.get(), x2.get(), -4, -4},   {nullptr, y3.get(), x3.get(), -2, -2},
        {a.get(), nullptr, x3.get(), -2, -2},    {a.get(), y3.get(), nullptr, -2, -2},
        {nullptr, y2.get(), x2.get(), -2, -2},
    };
    for (const auto& c : checks) {
        // Both products run on each row, so one table pins the status of each.
        ExpectStatus(c.y, c.gemv, [&] { return ZelCsrGemv(c.y, c.a, c.x, 0); });
        ExpectStatus(c.y, c.symv, [&] { return ZelCsrSymv(c.y, c.a, c.x); });
    }
}

// The descriptor: matrix type and triangle from A's kind, unit diagonal from
// a negative code, indices 1-based.
TEST(AcceptanceProducts, SparseWithDescriptor) {
    // gen is 2 x 3, so N needs x of length 3 and y of length 2; T swaps them.
    Mat gen = Make(ZEL_SPARSE | ZEL_GENERAL, kD, {{1, 0, 2}, {0, 3, 0}});
    Mat up = Make(ZEL_SPARSE | ZEL_UPPER, kD, {{2, 1, 0}, {0, 3, 1}, {0, 0, 4}});
    Mat lo = Make(ZEL_SPARSE | ZEL_LOWER, kD, {{2, 0, 0}, {1, 3, 0}, {0, 1, 4}});
    Mat sym = Make(ZEL_SPARSE | ZEL_SYMMETRIC, kD, {{1, 2}, {2, 3}});
    Mat her = Make(ZEL_SPARSE | ZEL_HERMITIAN, kZ, {{1, I}, {-I, 2}});
    Mat zup = Make(ZEL_SPARSE | ZEL_UPPER, kZ, {{I, 1}, {0, 2}});
    Mat tall = Make(ZEL_SPARSE | ZEL_GENERAL, kD, {{1, 0}, {0, 2}, {0, 0}});
    struct Case {
        const char* what;
        ZelMatrix* a;
        int32_t t;
        std::vector<cd> x, y0;
        // For "general N": 2·{3,3} + 1·{1,1} = {7,7}. The imaginary parts 7 and −4 are ignored on
        // doubles.
        cd alpha, beta;
        std::vector<cd> want;
    } cases[] = {
        {"general N, imaginary parts ignored", gen.get(), 0, {1, 1, 1}, {1, 1}, cd(2, 7), cd(1, -4), {7, 7}},
        {"general T", gen.get(), 2, {1, 1}, {0, 0, 0}, 1, 0, {1, 3, 2}},
        {"general -2 is T", gen.get(), -2, {1, 1}, {0, 0, 0}, 1, 0, {1, 3, 2}},
        {"upper", up.get(), 0, {1, 1, 1}, {0, 0, 0}, 1, 0, {3, 4, 4}},
        {"upper, unit diagonal", up.get(), -1, {1, 1, 1}, {0, 0, 0}, 1, 0, {2, 2, 1}},
        {"upper T, unit diagonal", up.get(), -2, {1, 1, 1}, {0, 0, 0}, 1, 0, {1, 2, 2}},
        {"lower", lo.get(), 0, {1, 1, 1}, {0, 0, 0}, 1, 0, {2, 4, 5}},
        {"lower, unit diagonal", lo.get(), -4, {1, 1, 1}, {0, 0, 0}, 1, 0, {1, 2, 2}},
        {"upper T", up.get(), 2, {1, 1, 1}, {0, 0, 0}, 1, 0, {2, 4, 5}},
        {"lower T", lo.get(), 2, {1, 1, 1}, {0, 0, 0}, 1, 0, {3, 4, 4}},
        {"complex upper C", zup.get(), 3, {1, 1}, {0, 0}, 1, 0, {-I, 3}},
        {"complex upper T", zup.get(), 2, {1, 1}, {0, 0}, 1, 0, {I, 3}},
        {"Hermitian T is the conjugate", her.get(), 2, {1, 1}, {0, 0}, 1, 0, {1. - I, 2. + I}},
        {"Hermitian C is itself", her.get(), 3, {1, 1}, {0, 0}, 1, 0, {1. + I, 2. - I}},
        {"symmetric T is itself", sym.get(), 2, {1, 1}, {0, 0}, 1, 0, {3, 5}},
        {"tall, an empty row", tall.get(), 0, {1, 1}, {9, 9, 9}, 1, 0, {1, 2, 0}},
        {"tall T", tall.get(), 2, {1, 1, 1}, {9, 9}, 1, 0, {1, 2}},
        {"symmetric", sym.get(), 0, {1, 1}, {0, 0}, 1, 0, {3, 5}},
        {"symmetric, unit diagonal", sym.get(), -1, {1, 1}, {0, 0}, 1, 0, {3, 3}},
        {"Hermitian", her.get(), 0, {1, 1}, {0, 0}, 1, 0, {1. + I, 2. - I}},
        {"Hermitian, unit diagonal", her.get(), -1, {1, 1}, {0, 0}, 1, 0, {1. + I, 1. - I}},
        {"Hermitian, complex scalars", her.get(), 0, {1, 1}, {1, 1}, I, I, {cd(-1, 2), cd(1, 3)}},
    };
    // y starts from y0, so beta's effect and the overwrite of rows without stored entries (the 9s
    // in "tall") both show.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t elem = c.a->type & (kD | kZ);
        Vec x = V(elem, c.x), y = V(elem, c.y0);
        // The last case: i·(1+i) + i·1 = −1+2i and i·(2−i) + i·1 = 1+3i.
        EXPECT_EQ(ZelCsrmv(y.get(), c.a, x.get(), c.t, c.alpha.real(), c.alpha.imag(), c.beta.real(), c.beta.imag()),
                  0);
        EXPECT_EQ(Values(y.get()), c.want);
    }
    // Every output holds 99s, so a refused call that wrote y is caught.
    Vec x2 = Filled(kD, 2), x3 = Filled(kD, 3), y2 = Filled(kD, 2), y3 = Filled(kD, 3);
    struct Check {
        ZelVector *y, *x;
        int32_t t, status;
    } checks[] = {
        {y2.get(), x2.get(), 0, -4}, {y3.get(), x3.get(), 0, -4}, {y3.get(), x2.get(), 0, -4},
        {y2.get(), x3.get(), 2, -4}, {y3.get(), x3.get(), 2, -4}, {nullptr, x3.get(), 0, -2},
        {y2.get(), nullptr, 0, -2},
    };
    for (const auto& c : checks) {
        // All rows use gen, so only x, y and the code change from row to row.
        ExpectStatus(c.y, c.status, [&] { return ZelCsrmv(c.y, gen.get(), c.x, c.t, 1, 0, 0, 0); });
    }
    // A null matrix gives −2 although y2 and x3 would pass the sizes, because presence is checked
    // first.
    EXPECT_EQ(ZelCsrmv(y2.get(), nullptr, x3.get(), 0, 1, 0, 0, 0), -2);
}

// The sparse matrix A times a dense general B, added into a dense general C.
TEST(AcceptanceProducts, SparseMatrixMatrix) {
    // gen·[[1,0],[0,1],[1,1]] = [[1+2, 2], [0, 3]] = [[3,2], [0,3]].
    Mat gen = Make(ZEL_SPARSE | ZEL_GENERAL, kD, {{1, 0, 2}, {0, 3, 0}});
    Mat up = Make(ZEL_SPARSE | ZEL_UPPER, kD, {{2, 1}, {0, 3}});
    Mat her = Make(ZEL_SPARSE | ZEL_HERMITIAN, kZ, {{1, I}, {-I, 2}});
    Mat tall = Make(ZEL_SPARSE | ZEL_GENERAL, kD, {{1, 0}, {0, 2}, {0, 0}});
    struct Case {
        const char* what;
        ZelMatrix* a;
        int32_t t;
        Rows b, c0;
        cd alpha, beta;
        Rows want;
    } cases[] = {
        {"general N", gen.get(), 0, {{1, 0}, {0, 1}, {1, 1}}, {{9, 9}, {9, 9}}, 1, 0, {{3, 2}, {0, 3}}},
        {"general T", gen.get(), 2, {{1, 0}, {0, 1}}, {{9, 9}, {9, 9}, {9, 9}}, 1, 0, {{1, 0}, {0, 3}, {2, 0}}},
        {"alpha and beta, imaginary parts ignored",
         gen.get(),
         0,
         {{1, 0}, {0, 1}, {1, 1}},
         {{1, 1}, {1, 1}},
         cd(2, 1),
         cd(-1, 1),
         {{5, 3}, {-1, 5}}},
        {"upper, unit diagonal", up.get(), -1, {{1, 0}, {0, 1}}, {{9, 9}, {9, 9}}, 1, 0, {{1, 1}, {0, 1}}},
        {"upper T", up.get(), 2, {{1, 0}, {0, 1}}, {{9, 9}, {9, 9}}, 1, 0, {{2, 0}, {1, 3}}},
        {"Hermitian", her.get(), 0, {{1, 0}, {0, 1}}, {{0, 0}, {0, 0}}, 1, 0, {{1, I}, {-I, 2}}},
        {"Hermitian T", her.get(), 2, {{1, 0}, {0, 1}}, {{0, 0}, {0, 0}}, 1, 0, {{1, -I}, {I, 2}}},
        {"tall, an empty row",
         tall.get(),
         0,
         {{1, 2}, {3, 4}},
         {{9, 9}, {9, 9}, {9, 9}},
         1,
         0,
         {{1, 2}, {6, 8}, {0, 0}}},
    };
    // The scalar case with alpha 2+i and beta −1+i, real parts only: 2·[[3,2],[0,3]] − ones =
    // [[5,3], [−1,5]].
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t elem = c.a->type & (kD | kZ);
        // B and C take A's element type, so complex A is paired with complex operands.
        Mat b = General(elem, c.b), cm = General(elem, c.c0);
        EXPECT_EQ(ZelCsrmm(cm.get(), c.a, b.get(), c.t, c.alpha.real(), c.alpha.imag(), c.beta.real(), c.beta.imag()),
                  0);
        EXPECT_EQ(Logical(cm.get()), c.want);
    }
    // b32 fits gen for N and b22 fits it for T. The remaining matrices give each wrong shape.
    Mat b32 = General(kD, {{1, 0}, {0, 1}, {1, 1}}), b22 = General(kD, {{1, 0}, {0, 1}});
    Mat b33(ZelMatrixAlloc(3, 3, 0, 0, ZEL_DENSE | ZEL_GENERAL | kD));
    Mat c22(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | kD));
    Mat c23(ZelMatrixAlloc(2, 3, 0, 0, ZEL_DENSE | ZEL_GENERAL | kD));
    Mat c32(ZelMatrixAlloc(3, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | kD));
    struct Check {
        ZelMatrix *c, *b;
        int32_t t, status;
    } checks[] = {
        {c22.get(), b22.get(), 0, -4},  // r(B) != c(A)
        {c23.get(), b32.get(), 0, -4},  // c(B) != c(C)
        {c32.get(), b32.get(), 0, -4},  // r(C) != r(A)
        {c32.get(), b32.get(), 2, -4},  // r(B) != r(A)
        {c22.get(), b22.get(), 2, -4},  // r(C) != c(A)
        {c32.get(), b33.get(), 2, -4}, {nullptr, b32.get(), 0, -2}, {c22.get(), nullptr, 0, -2},
    };
    for (const auto& c : checks) {
        // A stays gen in every row. The output checked for unchanged bytes is C.
        ExpectStatus(c.c, c.status, [&] { return ZelCsrmm(c.c, gen.get(), c.b, c.t, 1, 0, 0, 0); });
    }
    // A null A with otherwise fitting sizes still gives −2.
    EXPECT_EQ(ZelCsrmm(c22.get(), nullptr, b32.get(), 0, 1, 0, 0, 0), -2);
}

// Objects the routines cannot read as they lie are not handed to them: the
// call fails and the output keeps its bytes.
TEST(AcceptanceProducts, ObjectsTheRoutinesCannotTakeAreRefused) {
    // An integer element type, which the product wrappers do not take.
    Mat ints(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_INT));
    Mat upper(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_UPPER | kD));
    Mat gen(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | kD));
    Mat sparse(ZelMatrixAlloc(2, 2, 0, 0, ZEL_SPARSE | ZEL_GENERAL | kD));
    Mat band = Make(ZEL_DENSE | ZEL_BAND, kD, {{1, 2, 0}, {3, 4, 5}, {0, 6, 7}}, 1, 1);
    // The extended band copy is owned separately and freed with its own owner.
    Mat extended(ZelMatrixDenseBandExtend(band.get()));
    ASSERT_NE(extended, nullptr);
    Vec x2 = Filled(kD, 2, 1.), y2 = Filled(kD, 2), x3 = Filled(kD, 3, 1.), y3 = Filled(kD, 3);
    Vec zx2 = Filled(kZ, 2, 1.);
    // Integer vectors to pair with the integer matrix, so only the element type is wrong.
    Vec ix2(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE | ZEL_INT)),
        iy2(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE | ZEL_INT));
    Vec sx2(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_SPARSE | kD));
    // Gives the sparse x a stored entry, so the refusal comes from its storage kind and not from
    // emptiness.
    ZelVectorSetDouble(sx2.get(), 1, 2);
    Mat dsym(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_SYMMETRIC | kD));
    Mat zsym(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_SYMMETRIC | kZ));
    Mat zgen(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | kZ));
    Vec zy2 = Filled(kZ, 2);
    const ZelComplex one{1, 0};
    // Snapshots taken before any call in `cases`, because the table's initialisers make the calls
    // as the array is built.
    const auto y2_before = Raw(y2.get()), iy2_before = Raw(iy2.get()), zy2_before = Raw(zy2.get());
    Mat gen3(ZelMatrixAlloc(3, 3, 0, 0, ZEL_DENSE | ZEL_GENERAL | kD));
    // gen also serves as C in the dense gemm and csrmm rows, so its bytes are checked like the y
    // vectors.
    const auto gen_before = Raw(gen.get()), upper_before = Raw(upper.get()), gen3_before = Raw(gen3.get());
    struct Case {
        const char* what;
        int32_t status;
    } cases[] = {
        {"integer matrix", ZelGemv(iy2.get(), ints.get(), ix2.get(), 0, 1, 0, 0, 0)},
        {"triangular matrix to gemv", ZelGemv(y2.get(), upper.get(), x2.get(), 0, 1, 0, 0, 0)},
        {"sparse matrix to gemv", ZelGemv(y2.get(), sparse.get(), x2.get(), 0, 1, 0, 0, 0)},
        {"sparse x", ZelGemv(y2.get(), gen.get(), sx2.get(), 0, 1, 0, 0, 0)},
        {"complex x with a double matrix", ZelGemv(y2.get(), gen.get(), zx2.get(), 0, 1, 0, 0, 0)},
        {"dense matrix to the sparse product", ZelCsrGemv(y2.get(), gen.get(), x2.get(), 0)},
        {"dense matrix to the sparse descriptor product", ZelCsrmv(y2.get(), gen.get(), x2.get(), 0, 1, 0, 0, 0)},
        {"general matrix to the band product", ZelGbmv(y2.get(), gen.get(), x2.get(), 0, 1, 0, 0, 0)},
        {"general matrix to the packed product", ZelDspmv(y2.get(), gen.get(), x2.get(), 1, 0)},
        {"double matrix to the Hermitian product", ZelHpmv(y2.get(), dsym.get(), x2.get(), &one, &one)},
        {"complex matrix to the symmetric product", ZelDspmv(zy2.get(), zsym.get(), zx2.get(), 1, 0)},
        {"double C with complex operands", ZelGemm(gen.get(), zgen.get(), zgen.get(), 0, 0, 1, 0, 0, 0)},
        {"packed matrix to the general rank update", ZelLeMvv(upper.get(), x2.get(), y2.get(), 1, 0, 0)},
        {"band matrix to gemm", ZelGemm(gen3.get(), band.get(), gen3.get(), 0, 0, 1, 0, 0, 0)},
        {"dense matrix to the sparse symmetric product", ZelCsrSymv(y2.get(), gen.get(), x2.get())},
        {"dense matrix to the sparse matrix product", ZelCsrmm(gen.get(), gen.get(), gen.get(), 0, 1, 0, 0, 0)},
    };
    // Any negative status passes. Only refusal is asserted, not a particular code.
    for (const auto& c : cases) EXPECT_LT(c.status, 0) << c.what;
    EXPECT_EQ(Raw(y2.get()), y2_before);
    EXPECT_EQ(Raw(iy2.get()), iy2_before);
    EXPECT_EQ(Raw(zy2.get()), zy2_before);
    EXPECT_EQ(Raw(gen.get()), gen_before);
    EXPECT_EQ(Raw(upper.get()), upper_before);
    EXPECT_EQ(Raw(gen3.get()), gen3_before);
    // The extended band layout is not the one the band product reads: either
    // refused, or read for what it holds (x = ones: the row sums 3, 12, 13).
    const int32_t st = ZelGbmv(y3.get(), extended.get(), x3.get(), 0, 1, 0, 0, 0);
    // On refusal y3 must still hold its default 99s.
    if (st == 0) EXPECT_EQ(Values(y3.get()), (std::vector<cd>{3, 12, 13}));
    else EXPECT_EQ(Values(y3.get()), std::vector<cd>(3, 99.));
}

// ---------------------------------------------------------------------------
// Random products of every kind against numpy (gen_product_oracle.py).

struct OracleCase {
    // `line` is kept for the trace. `exp` names the export to run, and `kind` is a key into the
    // kinds map of RunOracleCase.
    std::string line, exp, kind;
    bool cx = false;
    // For gemm, `unit` carries B's transpose code. For tpmv it is the unit-diagonal flag.
    int32_t rows = 0, cols = 0, kl = 0, ku = 0, t = 0, unit = 0;
    cd alpha, beta;
    // Stored entries as ((row, column), value) pairs, handed to the element setters as they are.
    std::vector<std::pair<std::pair<int32_t, int32_t>, cd>> entries;
    // x and y are inputs and w is the expected output. For gemm and csrmm, y holds C's start
    // column by column.
    std::vector<cd> x, y, w;
    int32_t b_rows = 0, b_cols = 0;
    std::vector<cd> b;
};

// Each value is read as a real part followed by an imaginary part, also for real cases.
std::vector<cd> ReadValues(std::istream& in, size_t n) {
    std::vector<cd> v(n);
    for (auto& z : v) {
        double re, im;
        in >> re >> im;
        z = {re, im};
    }
    return v;
}

std::vector<OracleCase> ReadOracle() {
    // ZEL_TEST_DATA_DIR is defined outside this file as a string literal naming the data
    // directory.
    std::ifstream f(std::string(ZEL_TEST_DATA_DIR) + "/product_oracle.txt");
    // Non-fatal. An unreadable file gives an empty list, which the size check of the first random
    // test then stops.
    EXPECT_TRUE(f.good());
    std::vector<OracleCase> cases;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        size_t n = 0;
        if (tag == "case") {
            OracleCase c;
            // The first 60 characters of the case line identify the case in failure traces.
            c.line = line.substr(0, 60);
            std::string elem;
            double ar, ai, br, bi;
            in >> c.exp >> c.kind >> elem >> c.rows >> c.cols >> c.kl >> c.ku >> c.t >> c.unit >> ar >> ai >> br >> bi;
            // Only "z" marks a complex case; every other element code is read as double.
            c.cx = elem == "z";
            c.alpha = {ar, ai};
            c.beta = {br, bi};
            cases.push_back(c);
        } else if (tag == "a") {
            in >> n;
            for (size_t k = 0; k < n; ++k) {
                int32_t i, j;
                double re, im;
                in >> i >> j >> re >> im;
                // Entry lines attach to the latest case, so each case line must come before its a,
                // b, x, y and w lines.
                cases.back().entries.push_back({{i, j}, {re, im}});
            }
        } else if (tag == "b") {
            in >> cases.back().b_rows >> cases.back().b_cols;
            // B's values are rows·cols pairs, read column by column.
            cases.back().b = ReadValues(in, static_cast<size_t>(cases.back().b_rows) * cases.back().b_cols);
        } else if (tag == "x" || tag == "y" || tag == "w") {
            in >> n;
            (tag == "x" ? cases.back().x : tag == "y" ? cases.back().y : cases.back().w) = ReadValues(in, n);
        }
    }
    return cases;
}

// A dense general matrix from values column by column.
Mat ColumnMajor(uint32_t elem, int32_t rows, int32_t cols, const std::vector<cd>& v) {
    // v is in column order. With rows = 2, v = {a,b,c,d} becomes [[a,c], [b,d]].
    Rows r(rows, std::vector<cd>(cols));
    for (int32_t j = 0; j < cols; ++j)
        for (int32_t i = 0; i < rows; ++i) r[i][j] = v[static_cast<size_t>(j) * rows + i];
    // Goes through General, so zeros in v are skipped as in Make.
    return General(elem, r);
}

// The inverse ordering of ColumnMajor, matching how C's expected values are laid out in w.
std::vector<cd> ColumnsOf(ZelMatrix* m) {
    const Rows r = Logical(m);
    std::vector<cd> v;
    for (int32_t j = 0; j < m->columns; ++j)
        for (int32_t i = 0; i < m->rows; ++i) v.push_back(r[i][j]);
    return v;
}

// Builds the case's objects, runs its export and answers the status and the
// output (y, x for tpmv, or C column by column).
std::pair<int32_t, std::vector<cd>> RunOracleCase(const OracleCase& c) {
    // Keys for the storage kinds; an "s" prefix marks the sparse forms. `at` throws on a key not
    // listed.
    static const std::map<std::string, uint32_t> kinds = {
        {"G", ZEL_DENSE | ZEL_GENERAL},     {"B", ZEL_DENSE | ZEL_BAND},        {"U", ZEL_DENSE | ZEL_UPPER},
        {"L", ZEL_DENSE | ZEL_LOWER},       {"S", ZEL_DENSE | ZEL_SYMMETRIC},   {"H", ZEL_DENSE | ZEL_HERMITIAN},
        {"sG", ZEL_SPARSE | ZEL_GENERAL},   {"sU", ZEL_SPARSE | ZEL_UPPER},     {"sL", ZEL_SPARSE | ZEL_LOWER},
        {"sS", ZEL_SPARSE | ZEL_SYMMETRIC}, {"sH", ZEL_SPARSE | ZEL_HERMITIAN},
    };
    const uint32_t elem = c.cx ? kZ : kD;
    // c.ku goes before c.kl to match the allocator's argument order.
    Mat a(ZelMatrixAlloc(c.rows, c.cols, c.ku, c.kl, kinds.at(c.kind) | elem));
    // −100, −101 and −102 are this test's own statuses, for a failed allocation, a refused entry
    // and an unknown export.
    if (!a) return {-100, {}};
    for (const auto& [ij, v] : c.entries) {
        const ZelComplex z{v.real(), v.imag()};
        const int32_t pos = c.cx ? ZelMatrixSetComplex(a.get(), &z, ij.first, ij.second)
                                 : ZelMatrixSetDouble(a.get(), v.real(), ij.first, ij.second);
        // The setters answer a position; anything below 1 is taken as a refused entry.
        if (pos < 1) return {-101, {}};
    }
    const double ar = c.alpha.real(), ai = c.alpha.imag(), br = c.beta.real(), bi = c.beta.imag();
    const ZelComplex alpha{ar, ai}, beta{br, bi};
    int32_t st = -102;
    if (c.exp == "gemm" || c.exp == "csrmm") {
        Mat b = ColumnMajor(elem, c.b_rows, c.b_cols, c.b);
        // The rows of op(A) are A's columns when the code reads as T or C (±2, ±3). For example, t
        // = −3 on a 3 x 4 A gives 4.
        const int32_t r = std::abs(c.t) == 2 || std::abs(c.t) == 3 ? c.cols : c.rows;  // rows of op(A)
        // C has r rows, and its column count comes from how many start values y holds.
        Mat cm = ColumnMajor(elem, r, static_cast<int32_t>(c.y.size()) / r, c.y);
        // gemm takes B's transpose code from `unit`; csrmm has no code for B.
        st = c.exp == "gemm" ? ZelGemm(cm.get(), a.get(), b.get(), c.t, c.unit, ar, ai, br, bi)
                             : ZelCsrmm(cm.get(), a.get(), b.get(), c.t, ar, ai, br, bi);
        // Returns C's columns even on a failed status, so the caller sees the status and output
        // together.
        return {st, ColumnsOf(cm.get())};
    }
    // An empty y becomes a null vector, as tpmv has none.
    Vec x = V(elem, c.x), y = c.y.empty() ? Vec() : V(elem, c.y);
    if (c.exp == "gemv") st = ZelGemv(y.get(), a.get(), x.get(), c.t, ar, ai, br, bi);
    if (c.exp == "gbmv") st = ZelGbmv(y.get(), a.get(), x.get(), c.t, ar, ai, br, bi);
    // The symmetric packed product takes only the real parts of alpha and beta.
    if (c.exp == "spmv") st = ZelDspmv(y.get(), a.get(), x.get(), ar, br);
    if (c.exp == "hpmv") st = ZelHpmv(y.get(), a.get(), x.get(), &alpha, &beta);
    if (c.exp == "csrgemv") st = ZelCsrGemv(y.get(), a.get(), x.get(), c.t);
    if (c.exp == "csrsymv") st = ZelCsrSymv(y.get(), a.get(), x.get());
    if (c.exp == "csrmv") st = ZelCsrmv(y.get(), a.get(), x.get(), c.t, ar, ai, br, bi);
    // tpmv works in place, so its output is read back from x.
    if (c.exp == "tpmv") st = ZelTpmv(x.get(), a.get(), c.t, c.unit);
    return {st, Values(c.exp == "tpmv" ? x.get() : y.get())};
}

TEST(AcceptanceProducts, RandomProductsAgainstNumpy) {
    const auto cases = ReadOracle();
    // More than 100 cases are required, so a missing or truncated oracle file fails here.
    ASSERT_GT(cases.size(), 100u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto [st, got] = RunOracleCase(c);
        EXPECT_EQ(st, 0);
        ASSERT_EQ(got.size(), c.w.size());
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_LE(std::abs(got[k] - c.w[k]), 1e-13 * (1 + std::abs(c.w[k]))) << k;
    }
}

// Hosts call from many threads on separate objects: every thread gets the
// single-threaded results bit for bit.
TEST(AcceptanceProducts, ThreadsGetTheSingleThreadedResults) {
    const auto cases = ReadOracle();
    std::vector<std::vector<cd>> alone;
    // The single-threaded outputs are the reference. Only outputs are compared; statuses were
    // checked in the previous test.
    for (const auto& c : cases) alone.push_back(RunOracleCase(c).second);
    // One counter per thread. No two threads write the same element, so the counters need no lock.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (size_t k = 0; k < cases.size(); ++k) {
                    // Each thread starts 37·t cases further on, so threads run different cases at
                    // the same moment. With 200 cases, thread 2 starts at case 74.
                    const size_t i = (k + 37 * t) % cases.size();  // each thread its own order
                    // Exact equality of complex values: any difference from the reference counts
                    // as a mismatch.
                    if (RunOracleCase(cases[i]).second != alone[i]) ++mismatches[t];
                }
        });
    // All threads are joined before the counters are read.
    for (auto& th : threads) th.join();
    // Four zeros expected, one for each thread.
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// An argument the routine itself rejects goes to the last error through the
// argument-error hook; the export still reports that it called the routine.
TEST(AcceptanceProducts, RoutineArgumentErrorsReachTheLastError) {
    double cell = 0;
    // Value-initialised, so rows, columns and every other field not set below are zero.
    ZelMatrix a{};
    a.type = ZEL_DENSE | ZEL_GENERAL | kD;
    // a, x and y all point at the same cell.
    a.data = &cell;
    ZelVector x{}, y{};
    x.type = y.type = ZEL_VECTOR | ZEL_DENSE | kD;
    x.data = y.data = &cell;
    // No rows: the leading dimension 0 is below 1, the sixth argument of DGEMV.
    const int32_t st = ZelGemv(&y, &a, &x, 0, 1, 0, 0, 0);
    // 6 is where DGEMV's argument list has the leading dimension; the argument-error hook is
    // expected to record it as the last error.
    if (st == 0) EXPECT_EQ(ZelGetLastError(), 6);
    else GTEST_SKIP() << "a matrix without rows is refused before the routine: " << st;
}

}  // namespace
