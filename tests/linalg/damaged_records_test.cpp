// Every linear-algebra family refuses records whose header fields disagree
// with their arrays (rows beyond the data, count beyond the capacity, no
// data, negative sizes, band widths beyond the data) before the kit sees
// them, answers its code for a bad size and changes no element. Each family
// is one table of calls that succeed on sound objects; the damages come from
// tests/support/damage.hpp and are applied to every object of every call.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/damage.hpp"
#include "support/fixtures.hpp"
#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using Mat = zel::MatrixOwner;
using Vec = zel::VectorOwner;
using zel_test::ExpectEveryDamageRefused;
using zel_test::Filled;
using zel_test::Sparse;
using zel_test::Values;

// Short names for the element-type flags. kD marks the double band fixture; kZ marks the complex
// Hermitian matrix and the complex vectors beside it.
constexpr uint32_t kD = ZEL_DOUBLE, kZ = ZEL_COMPLEX;

// One row of a family's table. It holds a label for the failure trace, every object the damage
// helper may corrupt, and a closure that runs the export on exactly those objects.
struct Call {
    const char* what;
    std::vector<void*> objects;
    // Captures the objects by reference, so each run sees whatever damage is applied to them at
    // that moment.
    std::function<int32_t()> run;
};

// Each call succeeds (answers `ok`) on its sound objects and answers `refused`
// whenever one of them is damaged.
void ExpectRefusals(const std::vector<Call>& calls, int32_t refused, const std::function<bool(int32_t)>& ok) {
    // Each call goes to the damage helper with two checks. The first must hold while an object is
    // damaged: the call answers `refused`. The second must hold on sound objects, so a call that
    // fails even when sound is also caught.
    for (const Call& c : calls) {
        SCOPED_TRACE(c.what);
        ExpectEveryDamageRefused(
            c.objects, [&] { return c.run() == refused; }, [&] { return ok(c.run()); });
    }
}

// The shapes agree pairwise, so every call succeeds when sound. For example, gemv takes a 6x2
// matrix and a 2-vector into a 6-vector, and gemm writes a 6x2 C from a 6x3 A times a 3x2 B.
TEST(DamagedRecords, ProductWrappersAnswerSizeMismatch) {
    Mat a62 = Filled(6, 2, ZEL_GENERAL), a63 = Filled(6, 3, ZEL_GENERAL), b32 = Filled(3, 2, ZEL_GENERAL);
    // The band fixture is 4x4 with both band widths 1, which matches the 4-vectors that gbmv
    // takes.
    Mat c62 = Filled(6, 2, ZEL_GENERAL), band = Filled(4, 4, ZEL_BAND, kD, 1, 1);
    // A complex Hermitian matrix for hpmv, and the packed symmetric and upper-triangular kinds for
    // dspmv and tpmv.
    Mat her = Filled(3, 3, ZEL_HERMITIAN, kZ), sym = Filled(3, 3, ZEL_SYMMETRIC), up = Filled(3, 3, ZEL_UPPER);
    // The 3x4 sparse matrix takes a 4-vector to a 3-vector in csrmv, and multiplies the 4x2 b42
    // into the 3x2 c32 in csrmm.
    Mat s33 = Sparse(3, 3), ssym = Sparse(3, 3, ZEL_SYMMETRIC), s34 = Sparse(3, 4);
    Mat c32 = Filled(3, 2, ZEL_GENERAL), b42 = Filled(4, 2, ZEL_GENERAL);
    Vec x2 = Values(2), y6 = Values(6), x6 = Values(6), x4 = Values(4), y4 = Values(4), x3 = Values(3), y3 = Values(3),
        xz = Values(3, kZ), yz = Values(3, kZ);
    // hpmv takes its scalars by pointer; this one value serves as both of them.
    const ZelComplex one{1.0, 0.0};
    const std::vector<Call> calls = {
        {"gemv",
         {y6.get(), a62.get(), x2.get()},
         [&] { return ZelGemv(y6.get(), a62.get(), x2.get(), 0, 1, 0, 1, 0); }},
        {"gbmv",
         {y4.get(), band.get(), x4.get()},
         [&] { return ZelGbmv(y4.get(), band.get(), x4.get(), 0, 1, 0, 1, 0); }},
        {"hpmv", {yz.get(), her.get(), xz.get()}, [&] { return ZelHpmv(yz.get(), her.get(), xz.get(), &one, &one); }},
        {"dspmv", {y3.get(), sym.get(), x3.get()}, [&] { return ZelDspmv(y3.get(), sym.get(), x3.get(), 1, 1); }},
        {"tpmv", {x3.get(), up.get()}, [&] { return ZelTpmv(x3.get(), up.get(), 0, 0); }},
        {"rank update",
         {a62.get(), x6.get(), x2.get()},
         [&] { return ZelLeMvv(a62.get(), x6.get(), x2.get(), 1, 0, 0); }},
        {"gemm",
         {c62.get(), a63.get(), b32.get()},
         [&] { return ZelGemm(c62.get(), a63.get(), b32.get(), 0, 0, 1, 0, 1, 0); }},
        {"csrgemv", {y3.get(), s33.get(), x3.get()}, [&] { return ZelCsrGemv(y3.get(), s33.get(), x3.get(), 0); }},
        {"csrsymv", {y3.get(), ssym.get(), x3.get()}, [&] { return ZelCsrSymv(y3.get(), ssym.get(), x3.get()); }},
        {"csrmv",
         {y3.get(), s34.get(), x4.get()},
         [&] { return ZelCsrmv(y3.get(), s34.get(), x4.get(), 0, 1, 0, 1, 0); }},
        {"csrmm",
         {c32.get(), s34.get(), b42.get()},
         [&] { return ZelCsrmm(c32.get(), s34.get(), b42.get(), 0, 1, 0, 1, 0); }},
    };
    // Products answer 0 on sound records and ZEL_E_SIZE on damaged ones.
    ExpectRefusals(calls, ZEL_E_SIZE, [](int32_t r) { return r == 0; });
}

// A sparse matrix whose arrays leave themselves is refused by the sparse
// products before the kit walks them.
TEST(DamagedRecords, SparseProductsCheckTheRowArrays) {
    // A sound 3x3 row-compressed matrix whose index arrays are edited in place below.
    Mat s = Sparse(3, 3);
    Vec x = Values(3), y = Values(3);
    // Points at one entry of the matrix's own index arrays and gives the value that makes that
    // array inconsistent. row_start[3] is the entry after the last row's start.
    struct Row {
        const char* what;
        int32_t* field;
        int32_t bad;
    } rows[] = {
        {"column beyond the matrix", &s->u.csr.col_index[0], 9},
        {"row start going back", &s->u.csr.row_start[1], 0},
        {"row end out of step", &s->u.csr.row_end[0], 4},
        {"last row start past the count", &s->u.csr.row_start[3], 40},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The original entry is saved so the matrix can be restored before the next row, which
        // keeps each damage independent of the others.
        const int32_t keep = *r.field;
        *r.field = r.bad;
        // All three sparse products must refuse the same damage.
        EXPECT_EQ(ZelCsrmv(y.get(), s.get(), x.get(), 0, 1, 0, 0, 0), ZEL_E_SIZE);
        EXPECT_EQ(ZelCsrGemv(y.get(), s.get(), x.get(), 0), ZEL_E_SIZE);
        EXPECT_EQ(ZelCsrSymv(y.get(), s.get(), x.get()), ZEL_E_SIZE);
        *r.field = keep;
        // After the restore the same call succeeds again, so the refusal came from the damaged
        // entry alone.
        EXPECT_EQ(ZelCsrmv(y.get(), s.get(), x.get(), 0, 1, 0, 0, 0), 0);
    }
}

// Least-squares and SVD wrappers on a 6x2 A. The six-element B and C and the two-element S and X
// fit it, and the 2000-element work vectors exceed what any of these drivers asks for.
TEST(DamagedRecords, LeastSquaresAndSvdAnswerMinus8) {
    Mat a = Filled(6, 2, ZEL_GENERAL), e = Filled(1, 2, ZEL_GENERAL), u = Filled(6, 6, ZEL_GENERAL),
        vt = Filled(2, 2, ZEL_GENERAL);
    Vec b = Values(6), s = Values(2), work = Values(2000), c = Values(6), d = Values(1), x = Values(2);
    // Integer vectors serve as the integer workspace of gelsd and gesdd and as the pivot vector of
    // gelsy.
    Vec ints(ZelVectorAlloc(2000, ZEL_VECTOR | ZEL_DENSE | ZEL_INT));
    Vec jpvt(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE | ZEL_INT));
    // The query entry passes no U, VT or work, so the record checks must come before any size
    // query is answered.
    const std::vector<Call> calls = {
        {"gels", {a.get(), b.get(), work.get()}, [&] { return ZelGeLs(0, a.get(), b.get(), work.get()); }},
        {"gelsd",
         {a.get(), b.get(), s.get(), work.get(), ints.get()},
         [&] { return ZelGeLsd(a.get(), b.get(), s.get(), work.get(), nullptr, ints.get(), -1.0); }},
        {"gelss",
         {a.get(), b.get(), s.get(), work.get()},
         [&] { return ZelGeLss(a.get(), b.get(), s.get(), work.get(), nullptr, -1.0); }},
        {"gelsy",
         {a.get(), b.get(), jpvt.get(), work.get()},
         [&] { return ZelGeLsy(a.get(), b.get(), jpvt.get(), work.get(), nullptr, -1.0); }},
        {"gglse",
         {a.get(), e.get(), c.get(), d.get(), x.get(), work.get()},
         [&] { return ZelGeLse(a.get(), e.get(), c.get(), d.get(), x.get(), work.get()); }},
        {"gesvd",
         {a.get(), u.get(), s.get(), vt.get(), work.get()},
         [&] { return ZelGeSvd(a.get(), u.get(), s.get(), vt.get(), work.get(), nullptr); }},
        {"gesvd query",
         {a.get(), s.get()},
         [&] { return ZelGeSvd(a.get(), nullptr, s.get(), nullptr, nullptr, nullptr); }},
        {"gesdd",
         {a.get(), u.get(), s.get(), vt.get(), work.get(), ints.get()},
         [&] { return ZelGeSvd2(a.get(), u.get(), s.get(), vt.get(), work.get(), nullptr, ints.get()); }},
    };
    // These drivers answer a rank or a length on success, so any non-negative result counts as
    // success. Damage is answered with ZEL_E_INVALID.
    ExpectRefusals(calls, ZEL_E_INVALID, [](int32_t r) { return r >= 0; });
}

// One solve helper runs a dense, a packed and a band 3x3 eigenproblem with the same range and
// tolerance arguments.
TEST(DamagedRecords, EigenproblemsAnswerMinus4) {
    Mat dense = Filled(3, 3, ZEL_GENERAL), packed = Filled(3, 3, ZEL_SYMMETRIC),
        band = Filled(3, 3, ZEL_BAND, kD, 1, 0);
    Mat z = Filled(3, 3, ZEL_GENERAL), q = Filled(3, 3, ZEL_GENERAL);
    Vec w = Values(3), work = Values(200);
    Vec ifail(ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_INT)),
        info(ZelVectorAlloc(15, ZEL_VECTOR | ZEL_DENSE | ZEL_INT));
    // Only the band path receives the Q matrix; the dense and packed calls pass null for it.
    auto solve = [&](ZelMatrix* a, ZelMatrix* qm) {
        return ZelEgvSolve(a, nullptr, w.get(), z.get(), ifail.get(), 0, 0, 1, 0, 0, work.get(), nullptr, info.get(),
                           qm);
    };
    const std::vector<Call> calls = {
        {"dense",
         {dense.get(), w.get(), z.get(), ifail.get(), work.get(), info.get()},
         [&] { return solve(dense.get(), nullptr); }},
        {"packed",
         {packed.get(), w.get(), z.get(), ifail.get(), work.get(), info.get()},
         [&] { return solve(packed.get(), nullptr); }},
        {"band", {band.get(), q.get(), w.get(), z.get(), info.get()}, [&] { return solve(band.get(), q.get()); }},
    };
    // Success is 0, and damage is answered with ZEL_E_SIZE.
    ExpectRefusals(calls, ZEL_E_SIZE, [](int32_t r) { return r == 0; });
}

TEST(DamagedRecords, LuFamilyAnswersMinus4) {
    zel::SolverOwner solver(ZelLuSolverAlloc());
    Mat a = Filled(3, 3, ZEL_GENERAL);
    Vec piv(ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_INT)), x = Values(3);
    // The factors are built once on sound objects. Only the solve runs under damage, so the pivots
    // it reads are real ones.
    ASSERT_EQ(ZelLuDecomp(solver.get(), a.get(), piv.get(), nullptr, 0), 0);
    const std::vector<Call> calls = {
        {"solve",
         {a.get(), x.get(), piv.get()},
         [&] { return ZelLuSolve(solver.get(), a.get(), nullptr, x.get(), piv.get(), nullptr, 0, 0); }},
    };
    ExpectRefusals(calls, ZEL_E_SIZE, [](int32_t r) { return r == 0; });
}

}  // namespace
