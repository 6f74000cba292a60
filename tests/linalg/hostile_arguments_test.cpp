// Hostile arguments for every linear-algebra export that takes vectors,
// matrices, a solver or a Kiv handle: null, short records ending at an
// unreadable page, objects of other kinds, no element bits, extreme and
// disagreeing header fields (tests/support/hostile_calls.hpp). Each call must come
// back with a status from its set; run this file under the sanitizers too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/fixtures.hpp"
#include "support/hostile_calls.hpp"
#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using Mat = zel::MatrixOwner;
using Vec = zel::VectorOwner;
using zel_test::AnyAnswer;
using zel_test::Args;
using zel_test::Done;
using zel_test::DriverAnswer;
using zel_test::ExpectHostileAnswered;
using zel_test::Filled;
using zel_test::HostileCall;
using zel_test::KindPool;
using zel_test::MatrixAt;
using zel_test::NotDone;
using zel_test::NotNegative;
using zel_test::OneOf;
using zel_test::Sparse;
using zel_test::Values;
using zel_test::VectorAt;

// Element-kind flags for real and complex values, passed to Filled, Values and ZelMatrixAlloc. kD
// is written out where more arguments follow the kind, as in the band matrices.
constexpr uint32_t kD = ZEL_DOUBLE, kZ = ZEL_COMPLEX;

// Allocates an integer dense vector of n elements and hands it to a VectorOwner. The tests use it
// for pivot, ifail, info and integer workspace arrays.
Vec Ints(int32_t n) { return Vec(ZelVectorAlloc(n, ZEL_VECTOR | ZEL_DENSE | ZEL_INT)); }

// The only statuses a product wrapper may return here, whatever sits in its argument slots: zero
// or one of the four listed negative codes. Any other value fails the EXPECT_TRUE checks below.
const auto kProductCodes = OneOf({0, -2, -4, -6, -9});

TEST(Hostile, ProductWrappers) {
    // One pool is shared by every ExpectHostileAnswered call in this test.
    KindPool pool;
    // The shapes are chosen so each product conforms when the arguments are sound. For gemv, y6 =
    // A(6x2)·x2, and the transposed case gives x2 = A(6x2)ᵀ·y6. For gemm, C(6x2) = A(6x3)·B(3x2).
    Mat a62 = Filled(6, 2, ZEL_GENERAL), a63 = Filled(6, 3, ZEL_GENERAL), b32 = Filled(3, 2, ZEL_GENERAL);
    // c62 receives the gemm result, so it is kept apart from the inputs a63 and b32. The band
    // matrix is 4x4 to match x4 and y4 in the gbmv case.
    Mat c62 = Filled(6, 2, ZEL_GENERAL), band = Filled(4, 4, ZEL_BAND, kD, 1, 1);
    Mat her = Filled(3, 3, ZEL_HERMITIAN, kZ), sym = Filled(3, 3, ZEL_SYMMETRIC), up = Filled(3, 3, ZEL_UPPER);
    // s34 is not square, so the sparse products also check row and column counts separately. csrmv
    // computes y3 = S(3x4)·x4, and csrmm computes C(3x2) = S(3x4)·B(4x2).
    Mat s33 = Sparse(3, 3), ssym = Sparse(3, 3, ZEL_SYMMETRIC), s34 = Sparse(3, 4);
    Mat c32 = Filled(3, 2, ZEL_GENERAL), b42 = Filled(4, 2, ZEL_GENERAL);
    // These are the complex counterparts used by the complex gemm, gbmv and csrmm cases. az
    // appears in two slots of the complex gemm, so that case also passes one matrix twice.
    Mat az = Filled(3, 3, ZEL_GENERAL, kZ), cz = Filled(3, 3, ZEL_GENERAL, kZ), sz = Sparse(3, 3, ZEL_GENERAL, kZ),
        bandz = Filled(3, 3, ZEL_BAND, kZ, 1, 1);
    // Each vector length matches the matrix dimension it meets in its call. Separate x and y
    // vectors of the same length keep the input and output slots distinct.
    Vec x2 = Values(2), y6 = Values(6), x6 = Values(6), x4 = Values(4), y4 = Values(4), x3 = Values(3), y3 = Values(3),
        xz = Values(3, kZ), yz = Values(3, kZ);
    // This is static so the capture-free lambdas below can take its address. A variable with
    // static storage duration needs no capture.
    static const ZelComplex one{1.0, 0.0};
    // Each entry has a name, the sound operands, a lambda that reads its operands back out of
    // Args, and the predicates for its answer. Because the lambdas never touch the owners
    // directly, the harness can replace any slot with a hostile value.
    const std::vector<HostileCall> calls = {
        {"gemv",
         {y6.get(), a62.get(), x2.get()},
         [](const Args& a) { return ZelGemv(VectorAt(a, 0), MatrixAt(a, 1), VectorAt(a, 2), 0, 1, 0, 1, 0); },
         kProductCodes,
         Done,
         NotDone},
        {"gemv transposed",
         {x2.get(), a62.get(), y6.get()},
         [](const Args& a) { return ZelGemv(VectorAt(a, 0), MatrixAt(a, 1), VectorAt(a, 2), 3, 1, 0, 1, 0); },
         kProductCodes,
         Done,
         NotDone},
        {"gbmv",
         {y4.get(), band.get(), x4.get()},
         [](const Args& a) { return ZelGbmv(VectorAt(a, 0), MatrixAt(a, 1), VectorAt(a, 2), 2, 1, 0, 1, 0); },
         kProductCodes,
         Done,
         NotDone},
        {"hpmv",
         {yz.get(), her.get(), xz.get()},
         [](const Args& a) { return ZelHpmv(VectorAt(a, 0), MatrixAt(a, 1), VectorAt(a, 2), &one, &one); },
         kProductCodes,
         Done,
         NotDone},
        {"dspmv",
         {y3.get(), sym.get(), x3.get()},
         [](const Args& a) { return ZelDspmv(VectorAt(a, 0), MatrixAt(a, 1), VectorAt(a, 2), 1, 1); },
         kProductCodes,
         Done,
         NotDone},
        {"tpmv",
         {x3.get(), up.get()},
         [](const Args& a) { return ZelTpmv(VectorAt(a, 0), MatrixAt(a, 1), -2, 1); },
         kProductCodes,
         Done,
         NotDone},
        {"rank update",
         {a62.get(), x6.get(), x2.get()},
         [](const Args& a) { return ZelLeMvv(MatrixAt(a, 0), VectorAt(a, 1), VectorAt(a, 2), 1, 0, 1); },
         kProductCodes,
         Done,
         NotDone},
        {"gemm",
         {c62.get(), a63.get(), b32.get()},
         [](const Args& a) { return ZelGemm(MatrixAt(a, 0), MatrixAt(a, 1), MatrixAt(a, 2), 0, 0, 1, 0, 1, 0); },
         kProductCodes,
         Done,
         NotDone},
        {"csrgemv",
         {y3.get(), s33.get(), x3.get()},
         [](const Args& a) { return ZelCsrGemv(VectorAt(a, 0), MatrixAt(a, 1), VectorAt(a, 2), 0); },
         kProductCodes,
         Done,
         NotDone},
        {"csrsymv",
         {y3.get(), ssym.get(), x3.get()},
         [](const Args& a) { return ZelCsrSymv(VectorAt(a, 0), MatrixAt(a, 1), VectorAt(a, 2)); },
         kProductCodes,
         Done,
         NotDone},
        {"csrmv",
         {y3.get(), s34.get(), x4.get()},
         [](const Args& a) { return ZelCsrmv(VectorAt(a, 0), MatrixAt(a, 1), VectorAt(a, 2), -1, 1, 0, 1, 0); },
         kProductCodes,
         Done,
         NotDone},
        {"csrmm",
         {c32.get(), s34.get(), b42.get()},
         [](const Args& a) { return ZelCsrmm(MatrixAt(a, 0), MatrixAt(a, 1), MatrixAt(a, 2), 0, 1, 0, 1, 0); },
         kProductCodes,
         Done,
         NotDone},
        {"gemm complex",
         {cz.get(), az.get(), az.get()},
         [](const Args& a) { return ZelGemm(MatrixAt(a, 0), MatrixAt(a, 1), MatrixAt(a, 2), 3, 2, 1, 1, 0, 0); },
         kProductCodes,
         Done,
         NotDone},
        {"gbmv complex",
         {yz.get(), bandz.get(), xz.get()},
         [](const Args& a) { return ZelGbmv(VectorAt(a, 0), MatrixAt(a, 1), VectorAt(a, 2), 3, 1, 1, 0, 0); },
         kProductCodes,
         Done,
         NotDone},
        {"csrmm complex",
         {cz.get(), sz.get(), az.get()},
         [](const Args& a) { return ZelCsrmm(MatrixAt(a, 0), MatrixAt(a, 1), MatrixAt(a, 2), 3, 1, 1, 0, 0); },
         kProductCodes,
         Done,
         NotDone},
        {"symmetric rank-2 update",
         {sym.get(), x3.get(), y3.get()},
         [](const Args& a) { return ZelLeMvv(MatrixAt(a, 0), VectorAt(a, 1), VectorAt(a, 2), 1, 0, 0); },
         kProductCodes,
         Done,
         NotDone},
        {"Hermitian rank-1 update",
         {her.get(), xz.get()},
         [](const Args& a) { return ZelLeMvv(MatrixAt(a, 0), VectorAt(a, 1), nullptr, 1, 0, 1); },
         kProductCodes,
         Done,
         NotDone},
    };
    // Every call is run against the shared pool. The statuses it returns must satisfy the
    // predicates given in its entry.
    for (const HostileCall& c : calls) ExpectHostileAnswered(c, pool);
    // Null scalars of the Hermitian product.
    EXPECT_TRUE(kProductCodes(ZelHpmv(yz.get(), her.get(), xz.get(), nullptr, &one)));
    // The second scalar is null here while the first is valid, mirroring the call above.
    EXPECT_TRUE(kProductCodes(ZelHpmv(yz.get(), her.get(), xz.get(), &one, nullptr)));
}

// The kit's info passes through the LU family, so its own codes sit among
// any small integers; the condition estimate answers its status as a double.
bool LuCode(int64_t r) { return (r > -64 && r < 64) || r == -999 || r == -9999; }

// The LU-family statuses are checked with LuCode: any small integer, or one of the two large
// negative codes. The condition estimate's double status is cast to int64_t before that check.
TEST(Hostile, LuFamily) {
    KindPool pool;
    // A single solver serves every call. The lambdas capture its raw pointer s by value, and the
    // owner keeps it alive until the test ends.
    zel::SolverOwner solver(ZelLuSolverAlloc());
    ZelLuSolver* s = solver.get();
    // Every matrix is 3x3 so it matches piv, x, b and xs. xm gives the multi-column right side
    // used by "solve many".
    Mat a = Filled(3, 3, ZEL_GENERAL), band = Filled(3, 3, ZEL_BAND | ZEL_BAND_EXTENDED, kD, 1, 1),
        sym = Filled(3, 3, ZEL_SYMMETRIC), sp = Sparse(3, 3), xm = Filled(3, 2, ZEL_GENERAL),
        herz = Filled(3, 3, ZEL_HERMITIAN, kZ), up = Filled(3, 3, ZEL_UPPER);
    Vec xz = Values(3, kZ);
    // piv is an integer vector of length 3, one entry per row. work is large enough for any of the
    // decompositions here.
    Vec piv = Ints(3), work = Values(2000), x = Values(3), b = Values(3), xs = Values(3);
    const std::vector<HostileCall> calls = {
        {"decompose",
         {a.get(), piv.get(), work.get()},
         [s](const Args& g) { return ZelLuDecomp(s, MatrixAt(g, 0), VectorAt(g, 1), VectorAt(g, 2), 0); },
         LuCode,
         Done},
        {"decompose band",
         {band.get(), piv.get()},
         [s](const Args& g) { return ZelLuDecomp(s, MatrixAt(g, 0), VectorAt(g, 1), nullptr, 0); },
         LuCode,
         Done},
        {"decompose symmetric",
         {sym.get(), piv.get(), work.get()},
         [s](const Args& g) { return ZelLuDecomp(s, MatrixAt(g, 0), VectorAt(g, 1), VectorAt(g, 2), 0); },
         LuCode,
         Done},
        {"solve",
         {a.get(), x.get(), piv.get()},
         [s](const Args& g) {
             // The slot contents are decomposed first, so the solve that follows gets factors and
             // pivots from the same arguments. Only the solve's status is returned.
             ZelLuDecomp(s, MatrixAt(g, 0), VectorAt(g, 2), nullptr, 0);
             // g[1] is passed as the raw slot, not through VectorAt. That lets the right side be
             // either a vector or a matrix, as xm is in "solve many".
             return ZelLuSolve(s, MatrixAt(g, 0), nullptr, g[1], VectorAt(g, 2), nullptr, 2, 0);
         },
         LuCode,
         Done},
        {"solve many",
         {a.get(), xm.get(), piv.get()},
         [s](const Args& g) { return ZelLuSolve(s, MatrixAt(g, 0), nullptr, g[1], VectorAt(g, 2), nullptr, 0, 0); },
         LuCode,
         Done},
        {"solve band",
         {band.get(), x.get(), piv.get()},
         [s](const Args& g) {
             // The band case follows the same pattern: decompose, ignore that status, then return
             // the solve's status.
             ZelLuDecomp(s, MatrixAt(g, 0), VectorAt(g, 2), nullptr, 0);
             return ZelLuSolve(s, MatrixAt(g, 0), nullptr, g[1], VectorAt(g, 2), nullptr, 0, 0);
         },
         LuCode,
         Done},
        {"condition",
         {a.get(), work.get(), piv.get()},
         [s](const Args& g) {
             // The fourth argument is the norm given to the estimator; ExtremeScalars names it
             // anorm. It is negative here and positive in the band case. The result's status field
             // is a double, so it is cast for LuCode.
             return int64_t(ZelLuCondition(s, MatrixAt(g, 0), VectorAt(g, 1), -3.0, VectorAt(g, 2), 0).status);
         },
         LuCode,
         Done},
        {"condition band",
         {band.get(), work.get(), piv.get()},
         [s](const Args& g) {
             return int64_t(ZelLuCondition(s, MatrixAt(g, 0), VectorAt(g, 1), 3.0, VectorAt(g, 2), 0).status);
         },
         LuCode,
         Done},
        {"decompose and solve by options",
         {a.get(), x.get(), piv.get(), work.get()},
         [s](const Args& g) {
             // Statuses from all option sets are OR-ed into r. The entry's predicate is AnyAnswer,
             // so the case is judged only by whether each call returns without a sanitizer fault.
             int64_t r = 0;
             for (int32_t options :
                  std::initializer_list<int32_t>{ZEL_LU_SYMMETRIC, ZEL_LU_HERMITIAN, ZEL_LU_UPPER, ZEL_LU_LOWER,
                                                 ZEL_LU_SYMMETRIC | ZEL_LU_POSITIVE_DEFINITE}) {
                 // A fresh clone is made only when slot 0 is non-null and carries the dense-matrix
                 // mask. That way each option set factors an unfactored copy. Any other slot
                 // content is passed as it stands.
                 Mat copy(g[0] != nullptr && zel_test::HasMask(g[0], ZEL_MATRIX | ZEL_DENSE)
                              ? ZelMatrixClone(MatrixAt(g, 0))
                              : nullptr);
                 // If no clone was made, the slot's own contents go to all three calls of this
                 // pass.
                 ZelMatrix* m = copy != nullptr ? copy.get() : MatrixAt(g, 0);
                 r |= ZelLuDecomp(s, m, VectorAt(g, 2), VectorAt(g, 3), options);
                 r |= ZelLuSolve(s, m, nullptr, g[1], VectorAt(g, 2), nullptr, 0, options);
                 r |= int64_t(ZelLuCondition(s, m, VectorAt(g, 3), 1.0, VectorAt(g, 2), options).status);
             }
             return r;
         },
         AnyAnswer},
        {"packed Hermitian",
         {herz.get(), xz.get(), piv.get(), work.get()},
         [s](const Args& g) {
             // Decomposition, solve and condition estimate all run on the same packed Hermitian
             // slot and share the pivot and work slots.
             const int32_t d = ZelLuDecomp(s, MatrixAt(g, 0), VectorAt(g, 2), VectorAt(g, 3), 0);
             const int32_t r = ZelLuSolve(s, MatrixAt(g, 0), nullptr, g[1], VectorAt(g, 2), nullptr, 0, 0);
             const double c = ZelLuCondition(s, MatrixAt(g, 0), VectorAt(g, 3), 1.0, VectorAt(g, 2), 0).status;
             // The first non-zero status is returned, in the order decompose, solve, condition.
             // For example, d = 0 and r = -3 give -3. If both are 0, the truncated condition
             // status is returned.
             return d != 0 ? d : r != 0 ? r : int64_t(c);
         },
         LuCode,
         Done},
        {"upper triangle",
         {up.get(), x.get(), work.get()},
         [s](const Args& g) {
             // The triangular solve gets no pivot vector and passes 3 where the other cases pass 0
             // or 2. The condition estimate runs only when the solve answers 0.
             const int32_t r = ZelLuSolve(s, MatrixAt(g, 0), nullptr, g[1], nullptr, nullptr, 3, 0);
             return r != 0 ? r : int64_t(ZelLuCondition(s, MatrixAt(g, 0), VectorAt(g, 2), 1.0, nullptr, 0).status);
         },
         LuCode,
         Done},
        {"sparse decompose and solve",
         {sp.get(), b.get(), xs.get()},
         [s](const Args& g) {
             // The sparse path takes no pivot or work vector. b and xs go through as raw slots
             // g[1] and g[2].
             const int32_t d = ZelLuDecomp(s, MatrixAt(g, 0), nullptr, nullptr, 0);
             const int32_t r = ZelLuSolve(s, MatrixAt(g, 0), g[1], g[2], nullptr, nullptr, 0, 0);
             // The sparse state is disposed after every run, whatever the earlier statuses were.
             // Its own status is not checked.
             ZelLuSparseDispose(s, nullptr, nullptr, nullptr, 0);
             return d != 0 ? d : r;
         },
         LuCode,
         Done},
    };
    // After the table, each export is called directly with a null solver and sound other
    // arguments.
    for (const HostileCall& c : calls) ExpectHostileAnswered(c, pool);
    // No solver.
    EXPECT_TRUE(LuCode(ZelLuDecomp(nullptr, a.get(), piv.get(), nullptr, 0)));
    EXPECT_TRUE(LuCode(ZelLuSolve(nullptr, a.get(), nullptr, x.get(), piv.get(), nullptr, 0, 0)));
    EXPECT_TRUE(LuCode(int64_t(ZelLuCondition(nullptr, a.get(), work.get(), 1.0, piv.get(), 0).status)));
    EXPECT_TRUE(LuCode(ZelLuSparseDispose(nullptr, nullptr, nullptr, nullptr, 0)));
    // Freeing a null solver must simply return.
    ZelLuSolverFree(nullptr);
}

// a is 6x2, an overdetermined system. s has 2 = min(6, 2) entries for singular values. u is 6x6
// and vt is 2x2 for the full SVD. e is a single 1x2 constraint row, with d of length 1 as its
// right side.
TEST(Hostile, LeastSquaresAndSvd) {
    KindPool pool;
    Mat a = Filled(6, 2, ZEL_GENERAL), e = Filled(1, 2, ZEL_GENERAL), u = Filled(6, 6, ZEL_GENERAL),
        vt = Filled(2, 2, ZEL_GENERAL), az = Filled(4, 2, ZEL_GENERAL, kZ);
    Vec b = Values(6), s = Values(2), work = Values(2000), c = Values(6), d = Values(1), x = Values(2),
        bz = Values(4, kZ), sz = Values(2, kZ), workz = Values(2000, kZ), rwork = Values(2000);
    // ints is a large integer workspace. jpvt has one entry per column of a, so 2.
    Vec ints = Ints(2000), jpvt = Ints(2);
    Mat uz = Filled(4, 4, ZEL_GENERAL, kZ), vtz = Filled(2, 2, ZEL_GENERAL, kZ), ez = Filled(1, 2, ZEL_GENERAL, kZ);
    Vec cz = Values(4, kZ), dz = Values(1, kZ), xz = Values(2, kZ);
    // The drivers' info passes through: the answers are DriverAnswer's.
    const std::vector<HostileCall> calls = {
        {"gels",
         {a.get(), b.get(), work.get()},
         [](const Args& g) { return ZelGeLs(0, MatrixAt(g, 0), g[1], VectorAt(g, 2)); },
         DriverAnswer,
         NotNegative},
        {"gels complex",
         {az.get(), bz.get(), workz.get()},
         [](const Args& g) { return ZelGeLs(0, MatrixAt(g, 0), g[1], VectorAt(g, 2)); },
         DriverAnswer,
         NotNegative},
        {"gelsd",
         {a.get(), b.get(), s.get(), work.get(), ints.get()},
         [](const Args& g) {
             // The real case passes null for the real workspace that the complex case below fills
             // with rwork. The final -1.0 is the same in each least-squares driver call.
             return ZelGeLsd(MatrixAt(g, 0), g[1], g[2], VectorAt(g, 3), nullptr, VectorAt(g, 4), -1.0);
         },
         DriverAnswer,
         NotNegative},
        {"gelsd complex",
         {az.get(), bz.get(), s.get(), workz.get(), rwork.get(), ints.get()},
         [](const Args& g) {
             return ZelGeLsd(MatrixAt(g, 0), g[1], g[2], VectorAt(g, 3), VectorAt(g, 4), VectorAt(g, 5), -1.0);
         },
         DriverAnswer,
         NotNegative},
        {"gelss",
         {a.get(), b.get(), s.get(), work.get()},
         [](const Args& g) { return ZelGeLss(MatrixAt(g, 0), g[1], g[2], VectorAt(g, 3), nullptr, -1.0); },
         DriverAnswer,
         NotNegative},
        {"gelsy",
         {az.get(), bz.get(), jpvt.get(), workz.get(), rwork.get()},
         [](const Args& g) {
             // gelsy takes jpvt, the 2-entry integer vector, in slot 2.
             return ZelGeLsy(MatrixAt(g, 0), g[1], VectorAt(g, 2), VectorAt(g, 3), VectorAt(g, 4), -1.0);
         },
         DriverAnswer,
         NotNegative},
        {"gglse",
         {a.get(), e.get(), c.get(), d.get(), x.get(), work.get()},
         [](const Args& g) {
             return ZelGeLse(MatrixAt(g, 0), MatrixAt(g, 1), VectorAt(g, 2), VectorAt(g, 3), VectorAt(g, 4),
                             VectorAt(g, 5));
         },
         DriverAnswer,
         NotNegative},
        {"gesvd",
         {a.get(), u.get(), s.get(), vt.get(), work.get()},
         [](const Args& g) {
             // Slots 1 and 3 take U and VT; the singular values come through the raw slot g[2].
             return ZelGeSvd(MatrixAt(g, 0), MatrixAt(g, 1), g[2], MatrixAt(g, 3), VectorAt(g, 4), nullptr);
         },
         DriverAnswer,
         NotNegative},
        {"gesvd complex values",
         {az.get(), sz.get(), workz.get(), rwork.get()},
         [](const Args& g) { return ZelGeSvd(MatrixAt(g, 0), nullptr, g[1], nullptr, VectorAt(g, 2), VectorAt(g, 3)); },
         DriverAnswer,
         NotNegative},
        {"gesdd",
         {a.get(), u.get(), s.get(), vt.get(), work.get(), ints.get()},
         [](const Args& g) {
             // gesdd adds an integer workspace, ints, after the two work slots.
             return ZelGeSvd2(MatrixAt(g, 0), MatrixAt(g, 1), g[2], MatrixAt(g, 3), VectorAt(g, 4), nullptr,
                              VectorAt(g, 5));
         },
         DriverAnswer,
         NotNegative},
        {"gesdd complex",
         {az.get(), uz.get(), sz.get(), vtz.get(), workz.get(), rwork.get(), ints.get()},
         [](const Args& g) {
             return ZelGeSvd2(MatrixAt(g, 0), MatrixAt(g, 1), g[2], MatrixAt(g, 3), VectorAt(g, 4), VectorAt(g, 5),
                              VectorAt(g, 6));
         },
         DriverAnswer,
         NotNegative},
        {"gelss complex",
         {az.get(), bz.get(), s.get(), workz.get(), rwork.get()},
         [](const Args& g) { return ZelGeLss(MatrixAt(g, 0), g[1], g[2], VectorAt(g, 3), VectorAt(g, 4), -1.0); },
         DriverAnswer,
         NotNegative},
        {"gelsy real",
         {a.get(), b.get(), jpvt.get(), work.get()},
         [](const Args& g) { return ZelGeLsy(MatrixAt(g, 0), g[1], VectorAt(g, 2), VectorAt(g, 3), nullptr, -1.0); },
         DriverAnswer,
         NotNegative},
        {"gglse complex",
         {az.get(), ez.get(), cz.get(), dz.get(), xz.get(), workz.get()},
         [](const Args& g) {
             return ZelGeLse(MatrixAt(g, 0), MatrixAt(g, 1), VectorAt(g, 2), VectorAt(g, 3), VectorAt(g, 4),
                             VectorAt(g, 5));
         },
         DriverAnswer,
         NotNegative},
    };
    for (const HostileCall& c : calls) ExpectHostileAnswered(c, pool);
}

// Arguments 6 to 9 of ZelEgvSolve are the value interval vl, vu and the index range il, iu; the
// Range loop in ExtremeScalars passes them by those names. The last argument takes a second
// matrix, used only by the band case.
TEST(Hostile, Eigenproblems) {
    KindPool pool;
    Mat dense = Filled(3, 3, ZEL_GENERAL), packed = Filled(3, 3, ZEL_SYMMETRIC),
        band = Filled(3, 3, ZEL_BAND, kD, 1, 0);
    Mat bdense = Filled(3, 3, ZEL_GENERAL), z = Filled(3, 3, ZEL_GENERAL), q = Filled(3, 3, ZEL_GENERAL);
    // work and rwork hold 200 elements each. ifail has one entry per row of the 3x3 matrices, and
    // info has 15.
    Vec w = Values(3), work = Values(200), rwork = Values(200);
    Vec ifail = Ints(3), info = Ints(15);
    Mat herd = Filled(3, 3, ZEL_GENERAL, kZ), zz = Filled(3, 3, ZEL_GENERAL, kZ),
        herp = Filled(3, 3, ZEL_HERMITIAN, kZ), bband = Filled(3, 3, ZEL_BAND, kD, 1, 0);
    Vec workz = Values(200, kZ), wz = Values(3, kZ);
    // Positive definite B: the identity.
    Mat herb(ZelMatrixAlloc(3, 3, 0, 0, ZEL_HERMITIAN | ZEL_DENSE | kZ));
    // Only the diagonal is set, each entry to 1.0, on a freshly allocated Hermitian matrix.
    for (int32_t i = 1; i <= 3; ++i) ZelMatrixSetDouble(herb.get(), 1.0, i, i);
    // bband's diagonal is set to 10.0 on top of what Filled wrote.
    for (int32_t i = 1; i <= 3; ++i) ZelMatrixSetDouble(bband.get(), 10.0, i, i);
    const std::vector<HostileCall> calls = {
        {"dense",
         {dense.get(), w.get(), z.get(), ifail.get(), work.get(), info.get()},
         [](const Args& g) {
             // Here il = 1 and iu = 0, with vl = vu = 0. No rwork is passed because the matrix is
             // real.
             return ZelEgvSolve(MatrixAt(g, 0), nullptr, VectorAt(g, 1), MatrixAt(g, 2), VectorAt(g, 3), 0, 0, 1, 0, 0,
                                VectorAt(g, 4), nullptr, VectorAt(g, 5), nullptr);
         },
         DriverAnswer,
         NotNegative},
        {"dense generalised, by index",
         {dense.get(), bdense.get(), w.get(), work.get(), rwork.get(), info.get()},
         [](const Args& g) {
             // Here il = 1 and iu = 2, so the call asks for the first two eigenvalues by index.
             // There is no eigenvector matrix or ifail, and both workspaces are passed.
             return ZelEgvSolve(MatrixAt(g, 0), MatrixAt(g, 1), VectorAt(g, 2), nullptr, nullptr, 0, 0, 1, 2, 0,
                                VectorAt(g, 3), VectorAt(g, 4), VectorAt(g, 5), nullptr);
         },
         DriverAnswer,
         NotNegative},
        {"packed, by value",
         {packed.get(), w.get(), z.get(), ifail.get(), work.get(), info.get()},
         [](const Args& g) {
             // The interval vl = -100, vu = 100 asks for eigenvalues by value.
             return ZelEgvSolve(MatrixAt(g, 0), nullptr, VectorAt(g, 1), MatrixAt(g, 2), VectorAt(g, 3), -100, 100, 1,
                                0, 0, VectorAt(g, 4), nullptr, VectorAt(g, 5), nullptr);
         },
         DriverAnswer,
         NotNegative},
        {"band",
         {band.get(), q.get(), w.get(), z.get(), ifail.get(), work.get(), info.get()},
         [](const Args& g) {
             // The band case passes q as the last argument. Slots are read out of order: w from 2,
             // Z from 3, ifail from 4.
             return ZelEgvSolve(MatrixAt(g, 0), nullptr, VectorAt(g, 2), MatrixAt(g, 3), VectorAt(g, 4), 0, 0, 1, 0, 0,
                                VectorAt(g, 5), nullptr, VectorAt(g, 6), MatrixAt(g, 1));
         },
         DriverAnswer,
         NotNegative},
        {"Hermitian dense",
         {herd.get(), wz.get(), zz.get(), ifail.get(), workz.get(), rwork.get(), info.get()},
         [](const Args& g) {
             // The complex case passes both the complex work slot and rwork.
             return ZelEgvSolve(MatrixAt(g, 0), nullptr, VectorAt(g, 1), MatrixAt(g, 2), VectorAt(g, 3), 0, 0, 1, 0, 0,
                                VectorAt(g, 4), VectorAt(g, 5), VectorAt(g, 6), nullptr);
         },
         DriverAnswer,
         NotNegative},
        {"Hermitian packed, generalised",
         {herp.get(), herb.get(), wz.get(), workz.get(), rwork.get(), info.get()},
         [](const Args& g) {
             return ZelEgvSolve(MatrixAt(g, 0), MatrixAt(g, 1), VectorAt(g, 2), nullptr, nullptr, 0, 0, 1, 0, 0,
                                VectorAt(g, 3), VectorAt(g, 4), VectorAt(g, 5), nullptr);
         },
         DriverAnswer,
         NotNegative},
        {"band, generalised",
         {band.get(), bband.get(), w.get(), work.get(), info.get()},
         [](const Args& g) {
             return ZelEgvSolve(MatrixAt(g, 0), MatrixAt(g, 1), VectorAt(g, 2), nullptr, nullptr, 0, 0, 1, 0, 0,
                                VectorAt(g, 3), nullptr, VectorAt(g, 4), nullptr);
         },
         DriverAnswer,
         NotNegative},
        {"lengths only",
         {dense.get(), w.get(), info.get()},
         [](const Args& g) {
             // Only A, w and info are given; every optional array is null.
             return ZelEgvSolve(MatrixAt(g, 0), nullptr, VectorAt(g, 1), nullptr, nullptr, 0, 0, 1, 0, 0, nullptr,
                                nullptr, VectorAt(g, 2), nullptr);
         },
         DriverAnswer,
         NotNegative},
    };
    for (const HostileCall& c : calls) ExpectHostileAnswered(c, pool);
}

TEST(Hostile, SparseEigenproblem) {
    KindPool pool;
    // a and b are symmetric sparse matrices, and az is a Hermitian complex one. w and res have
    // room for two eigenvalues, with x holding two eigenvector columns.
    Mat a = Sparse(3, 3, ZEL_SYMMETRIC), b = Sparse(3, 3, ZEL_SYMMETRIC), az = Sparse(3, 3, ZEL_HERMITIAN, kZ);
    Vec w = Values(2), res = Values(2), wz = Values(2, kZ);
    Mat x = Filled(3, 2, ZEL_GENERAL), xz = Filled(3, 2, ZEL_GENERAL, kZ);
    // This is the full set of statuses the sparse eigen-solver may answer under hostile arguments.
    const auto codes = OneOf({0, 1, 2, 3, 200, 201, 202, -1, -2, -3, -4, -6, -8});
    // W, X and res are written for 0 to 3 only.
    const auto refused = [](int64_t r) { return r < 0 || r >= 200; };
    const std::vector<HostileCall> calls = {
        {"standard",
         {a.get(), w.get(), x.get(), res.get()},
         [](const Args& g) {
             // The interval 4.5 to 5.5 is searched for eigenvalues. g[2] goes as a raw slot, so
             // the eigenvector argument may be of any kind the harness substitutes.
             return ZelEgvSolveS(MatrixAt(g, 0), nullptr, VectorAt(g, 1), g[2], 4.5, 5.5, VectorAt(g, 3)).status;
         },
         codes,
         Done,
         refused},
        {"generalised",
         {a.get(), b.get(), w.get(), x.get(), res.get()},
         [](const Args& g) {
             // The generalised case searches 0.5 to 1.5 and passes b in slot 1.
             return ZelEgvSolveS(MatrixAt(g, 0), MatrixAt(g, 1), VectorAt(g, 2), g[3], 0.5, 1.5, VectorAt(g, 4)).status;
         },
         codes,
         OneOf({3}),
         refused},  // all three values lie in the interval
        {"complex",
         {az.get(), wz.get(), xz.get(), res.get()},
         [](const Args& g) {
             // The complex case uses the same interval as the standard one.
             return ZelEgvSolveS(MatrixAt(g, 0), nullptr, VectorAt(g, 1), g[2], 4.5, 5.5, VectorAt(g, 3)).status;
         },
         codes,
         Done,
         refused},
    };
    for (const HostileCall& c : calls) ExpectHostileAnswered(c, pool);
}

// Row-compressed arrays that leave themselves: every export that hands a
// sparse matrix to the kit refuses it before the kit walks the arrays.
TEST(Hostile, SparseArraysThatLeaveThemselves) {
    // c and b are the dense operands used to check that ZelCsrmm refuses each damaged sparse
    // matrix.
    Mat s = Sparse(3, 3), sym = Sparse(3, 3, ZEL_SYMMETRIC), c = Filled(3, 3, ZEL_GENERAL),
        b = Filled(3, 3, ZEL_GENERAL);
    Vec x = Values(3), y = Values(3), w = Values(2), res = Values(2);
    Mat xe = Filled(3, 2, ZEL_GENERAL);
    zel::SolverOwner solver(ZelLuSolverAlloc());
    // Each row picks one integer inside a sparse matrix's compressed arrays and gives a bad value
    // to write there.
    struct Row {
        const char* what;
        // Returns the address of the entry to damage, so one row can be applied to both the
        // general and the symmetric matrix.
        int32_t* (*field)(ZelMatrix*);
        int32_t bad;
        bool lu_reads = true;  // the sparse direct path reads the row starts only
    };
    // Column indices start at 1, so 0 is out of range, as is 9 for a 3-column matrix. INT32_MIN
    // and INT32_MAX test sign and overflow in the index arithmetic.
    const Row rows[] = {
        {"column 0", [](ZelMatrix* m) { return &m->u.csr.col_index[0]; }, 0},
        {"column beyond the matrix", [](ZelMatrix* m) { return &m->u.csr.col_index[1]; }, 9},
        {"column at INT32_MIN", [](ZelMatrix* m) { return &m->u.csr.col_index[0]; }, INT32_MIN},
        {"row start going back", [](ZelMatrix* m) { return &m->u.csr.row_start[1]; }, 0},
        {"row end out of step", [](ZelMatrix* m) { return &m->u.csr.row_end[0]; }, 4, false},
        {"last row start past the count", [](ZelMatrix* m) { return &m->u.csr.row_start[3]; }, 40},
        {"first row start not 1", [](ZelMatrix* m) { return &m->u.csr.row_start[0]; }, INT32_MAX},
    };
    // Runs the sparse decomposition, then a solve from y into x, then disposes the sparse state.
    // It returns the first non-zero status, in the same order as the "sparse decompose and solve"
    // case.
    const auto lu = [&](ZelMatrix* a) {
        const int32_t d = ZelLuDecomp(solver.get(), a, nullptr, nullptr, 0);
        const int32_t r = ZelLuSolve(solver.get(), a, y.get(), x.get(), nullptr, nullptr, 0, 0);
        ZelLuSparseDispose(solver.get(), nullptr, nullptr, nullptr, 0);
        return d != 0 ? d : r;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (ZelMatrix* m : {s.get(), sym.get()}) {
            // The address is taken afresh for each matrix because the two matrices have separate
            // arrays.
            int32_t* field = r.field(m);
            // The sound value is saved so it can be restored before the next matrix or row. Each
            // damage is therefore tested alone.
            const int32_t keep = *field;
            *field = r.bad;
            // When the LU path reads the damaged array, it must refuse with a non-zero status.
            if (r.lu_reads) {
                EXPECT_NE(lu(m), 0);
            } else {
                // The row end is not read by the LU path, so its status is not checked. The call
                // still runs so the sanitizers see it.
                lu(m);
            }
            // Every damage must give exactly ZEL_E_SIZE from the sparse-dense product.
            EXPECT_EQ(ZelCsrmm(c.get(), m, b.get(), 0, 1, 0, 0, 0), ZEL_E_SIZE);
            // The sparse eigen-solver is tried only on the symmetric matrix and must answer
            // ZEL_E_INVALID.
            if (m == sym.get()) {
                EXPECT_EQ(ZelEgvSolveS(m, nullptr, w.get(), xe.get(), 0.0, 10.0, res.get()).status, ZEL_E_INVALID);
            }
            *field = keep;
        }
    }
    // With every entry restored, the same calls succeed. That shows the refusals above came from
    // the damage alone.
    EXPECT_EQ(lu(s.get()), 0);
    EXPECT_EQ(ZelCsrmm(c.get(), s.get(), b.get(), 0, 1, 0, 0, 0), 0);
}

// One object in several places: outputs that are also inputs.
TEST(Hostile, AliasedArguments) {
    // Each call below passes one object in several slots. The products must still answer within
    // kProductCodes.
    Mat a = Filled(3, 3, ZEL_GENERAL), s = Sparse(3, 3), band = Filled(3, 3, ZEL_BAND, kD, 1, 1);
    Vec v = Values(3), work = Values(2000), piv = Ints(3), info = Ints(15);
    // A is passed as C and as both factors in one gemm.
    EXPECT_TRUE(kProductCodes(ZelGemm(a.get(), a.get(), a.get(), 0, 2, 1, 0, 1, 0)));
    // The same vector is both x and y for the dense, band and sparse matrix-vector products.
    EXPECT_TRUE(kProductCodes(ZelGemv(v.get(), a.get(), v.get(), 0, 1, 0, 1, 0)));
    EXPECT_TRUE(kProductCodes(ZelGbmv(v.get(), band.get(), v.get(), 0, 1, 0, 1, 0)));
    EXPECT_TRUE(kProductCodes(ZelCsrmv(v.get(), s.get(), v.get(), 0, 1, 0, 1, 0)));
    EXPECT_TRUE(kProductCodes(ZelCsrGemv(v.get(), s.get(), v.get(), 0)));
    // a is both the output and the dense factor of the sparse-dense product.
    EXPECT_TRUE(kProductCodes(ZelCsrmm(a.get(), s.get(), a.get(), 0, 1, 0, 1, 0)));
    // One vector is passed as both vectors of the update.
    EXPECT_TRUE(kProductCodes(ZelLeMvv(a.get(), v.get(), v.get(), 1, 0, 0)));
    zel::SolverOwner solver(ZelLuSolverAlloc());
    EXPECT_TRUE(LuCode(ZelLuDecomp(solver.get(), s.get(), nullptr, nullptr, 0)));
    // One vector is both the right side and the solution of the sparse solve.
    EXPECT_TRUE(LuCode(ZelLuSolve(solver.get(), s.get(), v.get(), v.get(), nullptr, nullptr, 0, 0)));
    EXPECT_TRUE(LuCode(ZelLuSparseDispose(solver.get(), nullptr, nullptr, nullptr, 0)));
    // The factoring calls work on a clone, so a keeps the contents Filled gave it for the clones
    // taken below.
    Mat lu(ZelMatrixClone(a.get()));
    // piv fills both the pivot slot and the work slot.
    EXPECT_TRUE(LuCode(ZelLuDecomp(solver.get(), lu.get(), piv.get(), piv.get(), 0)));
    // The factored matrix is also the right side and solution slot.
    EXPECT_TRUE(LuCode(ZelLuSolve(solver.get(), lu.get(), nullptr, lu.get(), piv.get(), nullptr, 0, 0)));
    Mat ls(ZelMatrixClone(a.get()));
    // The answers of these drivers are not checked. They only have to return without a sanitizer
    // fault when one matrix fills every matrix slot.
    ZelGeLs(0, ls.get(), ls.get(), work.get());
    ZelGeSvd(ls.get(), ls.get(), v.get(), ls.get(), work.get(), nullptr);
    Mat e(ZelMatrixClone(a.get()));
    // e is A, B, Z and the final matrix slot at once, and piv serves as ifail.
    ZelEgvSolve(e.get(), e.get(), v.get(), e.get(), piv.get(), 0, 0, 1, 0, 0, work.get(), nullptr, info.get(), e.get());
    // One work vector fills the work, rwork and info slots.
    ZelEgvSolve(e.get(), nullptr, v.get(), nullptr, nullptr, 0, 0, 1, 0, 0, work.get(), work.get(), work.get(),
                nullptr);
}

// Scalar arguments at their extremes: transpose codes, index ranges,
// interval ends and norms that are not numbers.
TEST(Hostile, ExtremeScalars) {
    // HUGE_VAL gives positive infinity, and std::nan("") gives a quiet NaN.
    const double nan = std::nan(""), inf = HUGE_VAL;
    Mat a = Filled(3, 3, ZEL_GENERAL), a62 = Filled(6, 2, ZEL_GENERAL), c = Filled(3, 3, ZEL_GENERAL),
        s33 = Sparse(3, 3), z = Filled(3, 3, ZEL_GENERAL), ssym = Sparse(3, 3, ZEL_SYMMETRIC);
    Vec x = Values(3), y = Values(3), b6 = Values(6), w = Values(3), work = Values(2000), ifail = Ints(3),
        info = Ints(15), piv = Ints(3), w2 = Values(2), res = Values(2);
    Mat x32 = Filled(3, 2, ZEL_GENERAL);
    // The transpose code runs through both int32 extremes and values the product cases above do
    // not use.
    for (int32_t t : {INT32_MIN, INT32_MAX, -3, -2, 0}) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(kProductCodes(ZelGemv(y.get(), a.get(), x.get(), t, 1, 0, 0, 0)));
        EXPECT_TRUE(kProductCodes(ZelGemm(c.get(), a.get(), a.get(), t, t, 1, 0, 0, 0)));
        EXPECT_TRUE(kProductCodes(ZelCsrGemv(y.get(), s33.get(), x.get(), t)));
        EXPECT_TRUE(kProductCodes(ZelCsrmv(y.get(), s33.get(), x.get(), t, 1, 0, 0, 0)));
        // A fresh clone is made each pass, so ZelGeLs never gets a itself. a stays as Filled made
        // it for the LU calls below.
        Mat square(ZelMatrixClone(a.get()));
        // For every t in the loop, ZelGeLs must answer 0 on this square 3x3 system.
        EXPECT_EQ(ZelGeLs(t, square.get(), x.get(), work.get()), 0);
    }
    zel::SolverOwner solver(ZelLuSolverAlloc());
    // The condition estimates and solves below reuse these pivots. If the decomposition fails, the
    // rest of the test is stopped.
    ASSERT_EQ(ZelLuDecomp(solver.get(), a.get(), piv.get(), nullptr, 0), 0);
    // The norm given to the estimator runs through NaN, both infinities and zero. The status must
    // still be an LU code.
    for (double anorm : {nan, inf, -inf, 0.0}) {
        const ZelConditionResult r = ZelLuCondition(solver.get(), a.get(), work.get(), anorm, piv.get(), 0);
        EXPECT_TRUE(LuCode(int64_t(r.status))) << anorm;
    }
    // Solves with an extreme code in the seventh argument must succeed on the sound factors.
    for (int32_t t : {INT32_MIN, INT32_MAX})
        EXPECT_EQ(ZelLuSolve(solver.get(), a.get(), nullptr, y.get(), piv.get(), nullptr, t, 0), 0);
    // The Ints(2000) temporary lives until the end of the full expression, so it outlives the
    // call. The NaN and -inf in the last argument must still give a status of at least -1000.
    EXPECT_GE(ZelGeLsd(a62.get(), b6.get(), w2.get(), work.get(), nullptr, Ints(2000).get(), nan), -1000);
    EXPECT_GE(ZelGeLss(a62.get(), b6.get(), w2.get(), work.get(), nullptr, -inf), -1000);
    // Each range sets both ends of the value interval and of the index range, covering crossed
    // ends, NaN ends and int32 extremes. For example, {1, 0, INT32_MAX, INT32_MIN} has both pairs
    // reversed.
    struct Range {
        double vl, vu;
        int32_t il, iu;
    } ranges[] = {
        {0, 0, 1, INT32_MAX}, {0, 0, INT32_MIN, 2}, {0, 0, 0, 1},   {0, 0, 3, 3},       {0, 0, -5, -1},
        {nan, nan, 1, 0},     {-inf, inf, 1, 0},    {0, nan, 1, 0}, {nan, 1e300, 2, 1}, {1, 0, INT32_MAX, INT32_MIN},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(::testing::Message() << r.vl << " " << r.vu << " " << r.il << " " << r.iu);
        // Each range gets a fresh clone, and NaN is passed in the tenth argument as well.
        Mat copy(ZelMatrixClone(a.get()));
        const int32_t status = ZelEgvSolve(copy.get(), nullptr, w.get(), z.get(), ifail.get(), r.vl, r.vu, r.il, r.iu,
                                           nan, work.get(), nullptr, info.get(), nullptr);
        // Every range must give a status above -64.
        EXPECT_GT(status, -64);
    }
    // NaN and the infinities are used at either end of the interval 0 to 10. Each call must answer
    // one of five statuses: 0 to 3 or 200.
    for (double e : {nan, inf, -inf}) {
        EXPECT_TRUE(OneOf({0, 1, 2, 3, 200})(
            ZelEgvSolveS(ssym.get(), nullptr, w2.get(), x32.get(), e, 10.0, res.get()).status));
        EXPECT_TRUE(
            OneOf({0, 1, 2, 3, 200})(ZelEgvSolveS(ssym.get(), nullptr, w2.get(), x32.get(), 0.0, e, res.get()).status));
    }
}

// Kiv handles: null, a handle of the other kind, the block itself, and
// handles whose copied fields or sizes disagree with their block answer as
// null handles.
TEST(Hostile, KivHandles) {
    // One block serves both handles below and the records copied later.
    zel::KivBlockOwner block(KivAllocCommonMemory(16, 4, 1));
    ASSERT_NE(block, nullptr);
    // A general handle of order 3 and a sparse handle of order 3 are made in the same block.
    zel::KivGeneralOwner dense(KivGeneralAlloc(3, 1, block.get()));
    zel::KivSparseOwner sparse(KivSparseAlloc(3, 3, 11, block.get()));
    ASSERT_NE(dense, nullptr);
    ASSERT_NE(sparse, nullptr);
    // Each damage has one mutator per handle kind. Fields that only the sparse handle has get an
    // empty general mutator.
    struct Damage {
        const char* what;
        void (*general)(KivGeneralSolver*);
        void (*sparse)(KivSparseSolver*);
    } damages[] = {
        {"order above the maximum", [](KivGeneralSolver* h) { h->n = INT32_MAX; },
         [](KivSparseSolver* h) { h->n = INT32_MAX; }},
        {"negative order", [](KivGeneralSolver* h) { h->n = -1; }, [](KivSparseSolver* h) { h->n = -1; }},
        {"capacity grown", [](KivGeneralSolver* h) { h->capacity = INT32_MAX; },
         [](KivSparseSolver* h) { h->capacity = INT32_MAX; }},
        {"no values", [](KivGeneralSolver* h) { h->values = nullptr; },
         [](KivSparseSolver* h) { h->values = nullptr; }},
        {"no block", [](KivGeneralSolver* h) { h->common = nullptr; }, [](KivSparseSolver* h) { h->common = nullptr; }},
        {"maximum grown", [](KivGeneralSolver* h) { h->maximum = INT32_MAX; },
         [](KivSparseSolver* h) { h->maximum = INT32_MAX; }},
        {"kind word cleared", [](KivGeneralSolver* h) { h->kind = 0; }, [](KivSparseSolver* h) { h->kind = 0; }},
        {"more entered than declared", [](KivGeneralSolver*) {}, [](KivSparseSolver* h) { h->entered = 99; }},
        {"declared above capacity", [](KivGeneralSolver*) {}, [](KivSparseSolver* h) { h->declared = 1000; }},
        {"rows started past the order", [](KivGeneralSolver*) {}, [](KivSparseSolver* h) { h->rows_started = 50; }},
    };
    // These are the answers expected for a handle treated as null: -1 from every status-returning
    // call and 0.0 from every read. The Reset and SetMatrixElement results are not checked.
    auto general_calls = [](KivGeneralSolver* h) {
        KivGeneralReset(h);
        EXPECT_EQ(KivGeneralSetEquationSize(h, 2), -1);
        KivGeneralSetMatrixElement(h, 1, 1, 2.0);
        EXPECT_EQ(KivGeneralGetMatrixElement(h, 1, 1), 0.0);
        EXPECT_EQ(KivGeneralSetConstantVectorElement(h, 1, 1.0), -1);
        EXPECT_EQ(KivGeneralGetConstantVectorElement(h, 1), 0.0);
        EXPECT_EQ(KivGeneralGetSolutionVectorElement(h, 1), 0.0);
        EXPECT_EQ(KivGeneralSolve(h), -1);
        EXPECT_EQ(KivGeneralGetLastError(h), -1);
    };
    // This is the sparse counterpart. Internal indices answer -1, the internal value reads 0.0,
    // and the set and add calls have unchecked results.
    auto sparse_calls = [](KivSparseSolver* h) {
        KivSparseReset(h);
        EXPECT_EQ(KivSparseSetEquationSize(h, 2, 2), -1);
        EXPECT_EQ(KivSparseAddNonZeroMatrixElement(h, 1, 1, 2.0), -1);
        EXPECT_EQ(KivSparseGetInternalIndex(h, 1, 1), -1);
        EXPECT_EQ(KivSparseGetInternalOffsetIndex(h, 1, 1, 0), -1);
        EXPECT_EQ(KivSparseGetInternalValue(h, 0), 0.0);
        KivSparseSetInternalValue(h, 0, 1.0);
        KivSparseAddInternalValue(h, 0, 1.0);
        EXPECT_EQ(KivSparseSetConstantVectorElement(h, 1, 1.0), -1);
        EXPECT_EQ(KivSparseGetConstantVectorElement(h, 1), 0.0);
        EXPECT_EQ(KivSparseGetSolutionVectorElement(h, 1), 0.0);
        EXPECT_EQ(KivSparseSolve(h), -1);
    };
    {
        SCOPED_TRACE("null and swapped handles");
        general_calls(nullptr);
        sparse_calls(nullptr);
        // Handles of one kind are passed as the other, and the block is passed as a general
        // handle.
        sparse_calls(reinterpret_cast<KivSparseSolver*>(dense.get()));
        general_calls(reinterpret_cast<KivGeneralSolver*>(sparse.get()));
        general_calls(reinterpret_cast<KivGeneralSolver*>(block.get()));
        // Allocation must refuse a null block or a handle posing as one, as well as orders and
        // counts at INT32_MAX or below zero.
        EXPECT_EQ(KivGeneralAlloc(3, 1, nullptr), nullptr);
        EXPECT_EQ(KivGeneralAlloc(3, 1, reinterpret_cast<KivCommonMemory*>(dense.get())), nullptr);
        EXPECT_EQ(KivSparseAlloc(3, 3, 11, reinterpret_cast<KivCommonMemory*>(sparse.get())), nullptr);
        EXPECT_EQ(KivGeneralAlloc(INT32_MAX, 1, block.get()), nullptr);
        EXPECT_EQ(KivSparseAlloc(3, INT32_MAX, 11, block.get()), nullptr);
        EXPECT_EQ(KivAllocCommonMemory(INT32_MAX, INT32_MAX, 1), nullptr);
        EXPECT_EQ(KivAllocCommonMemory(-1, 4, 1), nullptr);
        KivGeneralFree(nullptr);
        KivFreeCommonMemory(nullptr);
    }
    {
        // Records of other kinds, and copies of the library's own (which are
        // not the records it made), each ending at an unreadable page: every
        // Kiv and LU export answers as for a null handle or solver, reading
        // no word past the record and writing none into it.
        zel::SolverOwner solver(ZelLuSolverAlloc());
        // The nonlinear object is owned by raw pointer and freed at the end of this block.
        ZelNonlEq* eq = ZelNonlEqAlloc();
        Vec vector = Values(3);
        Mat matrix = Filled(3, 3, ZEL_GENERAL);
        // Each entry gives a record and the number of its leading bytes to copy. The dense matrix
        // copies only its first 40 bytes.
        const struct {
            const char* what;
            const void* record;
            std::size_t bytes;
        } others[] = {
            {"dense vector", vector.get(), sizeof(ZelArray)},
            {"dense matrix", matrix.get(), 40},
            {"nonlinear object", eq, sizeof(ZelNonlEq)},
            {"copy of a block", block.get(), sizeof(KivCommonMemory)},
            {"copy of a dense handle", dense.get(), sizeof(KivGeneralSolver)},
            {"copy of a sparse handle", sparse.get(), sizeof(KivSparseSolver)},
            {"copy of an LU solver", solver.get(), sizeof(ZelLuSolver)},
        };
        Mat a = Filled(3, 3, ZEL_GENERAL);
        Vec piv = Ints(3), x = Values(3);
        for (const auto& other : others) {
            SCOPED_TRACE(other.what);
            // The record's bytes are copied into a guarded region that ends at an unreadable page.
            zel_test::Guarded record(other.record, other.bytes);
            // A snapshot of the copy is taken so that any write made by the calls below can be
            // detected.
            const std::vector<unsigned char> before(static_cast<unsigned char*>(record.get()),
                                                    static_cast<unsigned char*>(record.get()) + other.bytes);
            general_calls(record.As<KivGeneralSolver>());
            sparse_calls(record.As<KivSparseSolver>());
            EXPECT_EQ(KivGeneralAlloc(3, 1, record.As<KivCommonMemory>()), nullptr);
            EXPECT_EQ(KivSparseAlloc(3, 3, 11, record.As<KivCommonMemory>()), nullptr);
            // The free calls get the copy too. They must leave its bytes unchanged, which the
            // check at the end confirms.
            KivGeneralFree(record.get());
            KivSparseFree(record.get());
            KivFreeCommonMemory(record.As<KivCommonMemory>());
            auto* lu = record.As<ZelLuSolver>();
            // Every LU export must answer -2 for a record that is not an LU solver, including a
            // byte copy of one.
            EXPECT_EQ(ZelLuDecomp(lu, a.get(), piv.get(), nullptr, 0), -2);
            EXPECT_EQ(ZelLuSolve(lu, a.get(), nullptr, x.get(), piv.get(), nullptr, 0, 0), -2);
            EXPECT_EQ(ZelLuCondition(lu, a.get(), nullptr, 1.0, piv.get(), 0).status, -2.0);
            EXPECT_EQ(ZelLuSparseDispose(lu, nullptr, nullptr, nullptr, 0), -2);
            ZelLuSolverFree(lu);
            // Any byte changed in the guarded copy fails this check.
            EXPECT_TRUE(std::memcmp(record.get(), before.data(), other.bytes) == 0) << "written into";
        }
        // The library's own records of the other family, in place.
        const KivCommonMemory keep_block = *block;
        EXPECT_EQ(ZelLuDecomp(reinterpret_cast<ZelLuSolver*>(block.get()), a.get(), piv.get(), nullptr, 0), -2);
        EXPECT_EQ(ZelLuSparseDispose(reinterpret_cast<ZelLuSolver*>(block.get()), nullptr, nullptr, nullptr, 0), -2);
        EXPECT_EQ(std::memcmp(&keep_block, block.get(), sizeof keep_block), 0);
        // The real LU solver, passed as a Kiv handle, must get the null-handle answers. Afterwards
        // it must still decompose with status 0.
        general_calls(reinterpret_cast<KivGeneralSolver*>(solver.get()));
        sparse_calls(reinterpret_cast<KivSparseSolver*>(solver.get()));
        EXPECT_EQ(ZelLuDecomp(solver.get(), a.get(), piv.get(), nullptr, 0), 0);
        ZelNonlEqFree(eq);
    }
    // Each damage is applied to the live handles and then undone by assigning back the saved
    // copies.
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        const KivGeneralSolver keep_general = *dense;
        const KivSparseSolver keep_sparse = *sparse;
        d.general(dense.get());
        // General calls run only when the mutator changed a byte. The sparse-only damages leave
        // the general handle as it was and skip them.
        if (std::memcmp(&keep_general, dense.get(), sizeof keep_general) != 0) general_calls(dense.get());
        d.sparse(sparse.get());
        sparse_calls(sparse.get());
        *dense = keep_general;
        *sparse = keep_sparse;
    }
    // Sound handles still work.
    EXPECT_EQ(KivGeneralSetEquationSize(dense.get(), 2), 4);
}

// The block's fields are the host's to read, not to change: a block whose
// fields no longer describe its arrays makes no handle, clears nothing and
// keeps its handles from working.
TEST(Hostile, KivDamagedBlock) {
    // Each damage breaks one field of the block that describes its arrays.
    struct Damage {
        const char* what;
        void (*apply)(KivCommonMemory*);
    } damages[] = {
        {"capacity grown", [](KivCommonMemory* b) { b->capacity = INT32_MAX; }},
        {"maximum grown", [](KivCommonMemory* b) { b->maximum = 1 << 20; }},
        {"no values", [](KivCommonMemory* b) { b->values = nullptr; }},
        {"no row pointers", [](KivCommonMemory* b) { b->row_pointers = nullptr; }},
        {"no column indices", [](KivCommonMemory* b) { b->column_indices = nullptr; }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // A fresh block and handle are made for each damage, so no damage carries over into the
        // next.
        zel::KivBlockOwner block(KivAllocCommonMemory(16, 4, 1));
        ASSERT_NE(block, nullptr);
        zel::KivGeneralOwner dense(KivGeneralAlloc(3, 1, block.get()));
        ASSERT_NE(dense, nullptr);
        // The sound block is copied before damage, so it can be restored.
        const KivCommonMemory keep = *block;
        d.apply(block.get());
        // A damaged block must make no new handle of either kind. The handle made before the
        // damage must answer -1.
        EXPECT_EQ(KivGeneralAlloc(2, 1, block.get()), nullptr);
        EXPECT_EQ(KivSparseAlloc(2, 2, 11, block.get()), nullptr);
        EXPECT_EQ(KivGeneralSetEquationSize(dense.get(), 2), -1);
        EXPECT_EQ(KivGeneralSolve(dense.get()), -1);
        KivFreeCommonMemory(block.get());  // refused: the arrays are not followed
        *block = keep;
        // Once the fields are restored, the earlier handle works again and answers 4.
        EXPECT_EQ(KivGeneralSetEquationSize(dense.get(), 2), 4);
    }
}

// The block's arrays are the host's to write: entries written there directly
// that no solver could take are refused, not followed.
TEST(Hostile, KivRawArrays) {
    // The block's arrays are written through its public fields below.
    zel::KivBlockOwner block(KivAllocCommonMemory(16, 4, 1));
    ASSERT_NE(block, nullptr);
    {
        SCOPED_TRACE("dense pivots overwritten after a solve");
        zel::KivGeneralOwner h(KivGeneralAlloc(3, 1, block.get()));
        for (int32_t i = 1; i <= 3; ++i) {
            // The diagonal entries are 3, 4 and 5 for i = 1 to 3, with every constant 1.0. The
            // first solve must answer 0.
            KivGeneralSetMatrixElement(h.get(), i, i, 2.0 + i);
            KivGeneralSetConstantVectorElement(h.get(), i, 1.0);
        }
        ASSERT_EQ(KivGeneralSolve(h.get()), 0);
        for (int32_t bad : {0, -1, 4, INT32_MAX, INT32_MIN}) {
            // After the solve, the row_pointers array holds the dense pivots. Each bad value
            // written into entry 1 must make the next solve answer -1. The entry is not restored
            // between values.
            block->row_pointers[1] = bad;
            const int32_t r = KivGeneralSolve(h.get());
            EXPECT_EQ(r, -1) << bad;
        }
    }
    {
        SCOPED_TRACE("sparse arrays overwritten before a solve");
        // The sparse handle has order 3 and sparse parameter 4.
        zel::KivSparseOwner h(KivSparseAlloc(3, 4, 11, block.get()));
        // Resets the handle and enters four non-zeros, (1,1)=4, (1,3)=1, (2,2)=5 and (3,3)=6, then
        // sets every constant to 1.0. The asserts inside this void lambda return from the lambda.
        auto enter = [&] {
            KivSparseReset(h.get());
            ASSERT_EQ(KivSparseAddNonZeroMatrixElement(h.get(), 1, 1, 4.0), 0);
            ASSERT_EQ(KivSparseAddNonZeroMatrixElement(h.get(), 1, 3, 1.0), 0);
            ASSERT_EQ(KivSparseAddNonZeroMatrixElement(h.get(), 2, 2, 5.0), 0);
            ASSERT_EQ(KivSparseAddNonZeroMatrixElement(h.get(), 3, 3, 6.0), 0);
            for (int32_t i = 1; i <= 3; ++i) KivSparseSetConstantVectorElement(h.get(), i, 1.0);
        };
        enter();
        // The entries are solved once before any damage, so the block's arrays hold what the
        // solver built.
        ASSERT_EQ(KivSparseSolve(h.get()), 0);
        struct Damage {
            const char* what;
            int32_t* at;
            int32_t bad;
        } damages[] = {
            {"column 0", &block->column_indices[1], 0},
            {"column past the order", &block->column_indices[1], 4},
            {"column at INT32_MAX", &block->column_indices[0], INT32_MAX},
            {"columns out of order", &block->column_indices[1], 1},
            {"row start going back", &block->row_pointers[2], 1},
            {"row start past the entries", &block->row_pointers[1], 40},
            {"row start negative", &block->row_pointers[1], -3},
            {"first row start not 1", &block->row_pointers[0], 2},
        };
        for (const Damage& d : damages) {
            SCOPED_TRACE(d.what);
            // The handle is refilled before each damage, so every damage starts from the same four
            // entries.
            enter();
            *d.at = d.bad;
            const int32_t r = KivSparseSolve(h.get());
            // A damaged array may give status 2, 3, 4 or -1.
            EXPECT_TRUE(r == 2 || r == 3 || r == 4 || r == -1) << r;
            // The index lookups run after each damage and include column 4, past the order. Their
            // answers are not checked; they must only return without a sanitizer fault.
            for (int32_t row : {1, 2, 3})
                for (int32_t col : {1, 3, 4}) {
                    KivSparseGetInternalIndex(h.get(), row, col);
                    KivSparseGetInternalOffsetIndex(h.get(), row, col, 1);
                }
        }
        // Re-entering the sound data after the last damage must let the solve succeed again.
        enter();
        EXPECT_EQ(KivSparseSolve(h.get()), 0);
    }
}

}  // namespace
