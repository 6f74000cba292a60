// Black-box checks of FFT plans, vector math with convolution and
// correlation, and summary-statistics tasks through the C exports only:
// plan layouts, mirrored positions, page arithmetic, element-access and
// creation statuses, spectra against numpy; the variant and count chosen by
// each vml export, its errno statuses and the message table; convolution and
// correlation values and statuses; registration, seeding, the fresh-start
// reset, the unbiased 2nd central moment, the unit correlation diagonal and
// the computing exports against numpy and scipy. Oracle values come from
// gen_transform_vml_summary_vectors.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "stats/transform_test_support.hpp"
#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using Vec = zel::VectorOwner;
using Mat = zel::MatrixOwner;

// Flags for the three dense vector kinds the builders below allocate: double, complex and 32-bit
// integer elements.
constexpr ZelTypeFlags kDVec = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
constexpr ZelTypeFlags kZVec = ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX;
constexpr ZelTypeFlags kIVec = ZEL_VECTOR | ZEL_DENSE | ZEL_INT;

// Name -> values of data/transform_vml_summary_vectors.txt ("name count v...").
const std::vector<double>& Want(const std::string& name) {
    // The table is built once, on the first call, and then shared by every test. If the data file
    // cannot be opened, getline fails at once, the table stays empty and every lookup reports a
    // failure.
    static const auto table = [] {
        std::map<std::string, std::vector<double>> t;
        std::ifstream in(ZEL_TEST_DATA_DIR "/transform_vml_summary_vectors.txt");
        std::string line;
        // Each line is "key count v1 v2 ...". A key that appears twice keeps its last line. A line
        // with fewer values than its count leaves the missing slots at 0.
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::string key;
            size_t count = 0;
            s >> key >> count;
            std::vector<double> v(count);
            for (double& x : v) s >> x;
            t[key] = v;
        }
        return t;
    }();
    // Returning a reference to a static empty vector gives the caller something valid after the
    // failure. A size check such as the one in ExpectClose then fails as well.
    static const std::vector<double> none;
    const auto it = table.find(name);
    if (it == table.end()) {
        ADD_FAILURE() << "no oracle values named " << name;
        return none;
    }
    return it->second;
}

// A dense vector holding the values (complex ones interleaved re, im).
// An empty vector is one of capacity 1 that stores nothing.
Vec DVec(const std::vector<double>& x) {
    // Capacity is at least 1, so an empty list still allocates. Size and count are then set to the
    // real length, so DVec({}) gives a vector with count 0. The "Sin of nothing" row and the
    // refused-shape tests rely on that.
    Vec v(ZelVectorAlloc(std::max<int32_t>(1, static_cast<int32_t>(x.size())), kDVec));
    std::copy(x.begin(), x.end(), static_cast<double*>(v->data));
    v->size = v->count = static_cast<int32_t>(x.size());
    return v;
}
// Takes interleaved doubles, so 6 values give a complex vector of 3 elements. Unlike DVec it has
// no minimum of 1 and leaves size and count as the allocation sets them.
Vec ZVec(const std::vector<double>& x) {
    Vec v(ZelVectorAlloc(static_cast<int32_t>(x.size() / 2), kZVec));
    std::copy(x.begin(), x.end(), static_cast<double*>(v->data));
    return v;
}
// Same pattern as DVec for 32-bit integers. The partial-index and group tests use it, and an empty
// list again gives count 0.
Vec IVec(const std::vector<int32_t>& x) {
    Vec v(ZelVectorAlloc(std::max<int32_t>(1, static_cast<int32_t>(x.size())), kIVec));
    std::copy(x.begin(), x.end(), static_cast<int32_t*>(v->data));
    v->size = v->count = static_cast<int32_t>(x.size());
    return v;
}
// Values are copied in column-major order, so element (i, j) of an r-row matrix sits at i + r j.
// With no values, the storage is left as allocated.
Mat DMat(int rows, int cols, const std::vector<double>& colMajor = {}) {
    Mat m(ZelMatrixAlloc(rows, cols, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE));
    std::copy(colMajor.begin(), colMajor.end(), static_cast<double*>(m->data));
    return m;
}
Mat ZMat(int rows, int cols) { return Mat(ZelMatrixAlloc(rows, cols, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_COMPLEX)); }
// Casts an object pointer to the ZelArray* the exports take, removing const so the owners' objects
// can be passed anywhere.
ZelArray* A(const void* o) { return static_cast<ZelArray*>(const_cast<void*>(o)); }

// The first n doubles of an object's storage.
std::vector<double> Doubles(const void* o, size_t n) {
    // Reads raw doubles from the data pointer whatever the element type. The caller chooses n.
    const double* d = static_cast<const double*>(A(o)->data);
    return std::vector<double>(d, d + n);
}
std::vector<double> Doubles(const void* o) {
    const ZelArray* a = A(o);
    // Element count times the doubles per element. For example, a complex vector with count 3
    // yields 6 doubles, and a double vector with count 3 yields 3.
    return Doubles(o, static_cast<size_t>(a->count) * ((a->type & ZEL_COMPLEX) == ZEL_COMPLEX ? 2 : 1));
}

// The tolerance is relative when the wanted value's magnitude is above 1 and absolute below it.
// For example, tol 1e-13 allows 2e-11 around 200 but 1e-13 around 0.3. A size mismatch stops this
// helper before any element is compared.
void ExpectClose(const std::vector<double>& got, const std::vector<double>& want, double tol, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol * std::max(1.0, std::fabs(want[i]))) << what << " [" << i << "]";
}

// Sets ZelLastError to a known value through the argument-error hook.
void SetLastError(int32_t v) { xerbla_("TEST", &v, 4); }

// ---- FFT plans ---------------------------------------------------------

struct PlanRelease {
    // Deleter so a Plan releases its FFT plan through ZelFftFree when it goes out of scope.
    void operator()(ZelFftPlan* p) const { ZelFftFree(p); }
};
using Plan = std::unique_ptr<ZelFftPlan, PlanRelease>;

// The dims argument is taken from the number of lengths. Null in or out objects leave the plan to
// use its own input and output storage, as the tests read through p->input and p->output.
Plan MakePlan(int32_t kind, std::vector<int32_t> lengths, int32_t pages = 1, ZelArray* in = nullptr,
              ZelArray* out = nullptr) {
    return Plan(ZelFftAlloc(kind, static_cast<int32_t>(lengths.size()), lengths.data(), pages, in, out));
}

// The buffer is filled with 'x' first, so the strlen check only passes if the export wrote a
// terminator within the buffer.
std::string FftMessage(const ZelFftPlan* plan) {
    char buf[ZEL_FFT_MESSAGE_SIZE];
    std::memset(buf, 'x', sizeof buf);
    const uint64_t n = ZelGetFftErrorString(plan, buf);
    // A null buffer must report the same length as a real one, so callers can size a buffer first.
    EXPECT_EQ(ZelGetFftErrorString(plan, nullptr), n);
    EXPECT_EQ(std::strlen(buf), n);
    return buf;
}

// Each row pairs a kind, a dims value and lengths with the expected creation status. A dims of 0
// or -1 gives -9999 ("Bad dimension"). A zero or negative length gives -9998 ("Bad index"), even
// when it is the last of three.
TEST(AcceptanceFft, CreationFailuresNameTheirReason) {
    const struct {
        int32_t kind, n;
        std::vector<int32_t> lengths;
        int32_t status;
        const char* text;
    } rows[] = {
        {1, 0, {8}, -9999, "Bad dimension"}, {2, -1, {8}, -9999, "Bad dimension"},   {1, 2, {4, 0}, -9998, "Bad index"},
        {2, 1, {-3}, -9998, "Bad index"},    {2, 3, {2, 3, -1}, -9998, "Bad index"},
    };
    // Every row first creates a good plan. This resets the family's last status to 0, so the later
    // check proves each failure writes its own code.
    for (const auto& r : rows) {
        Plan ok = MakePlan(2, {4});
        ASSERT_TRUE(ok);
        EXPECT_EQ(ZelFftLastStatus(), 0);
        // r.n is passed separately from the lengths vector. This lets the row give a dims of 0 or
        // -1 while still handing over a valid length array.
        Plan p(ZelFftAlloc(r.kind, r.n, r.lengths.data(), 1, nullptr, nullptr));
        EXPECT_EQ(p, nullptr) << r.n;
        EXPECT_EQ(ZelFftLastStatus(), r.status) << r.n;
        // With no plan, the message comes from the family's last status, here the one the failed
        // creation just left.
        EXPECT_EQ(FftMessage(nullptr), r.text);
    }
    // Freeing a null plan must be accepted.
    ZelFftFree(nullptr);
}

// Each row gives the stride and distance records a plan is expected to build. Stride arrays hold
// dims + 2 entries, opening with 0 and closing with -1. For the real 4 x 6 row, the input is {0,
// 6, 1, -1} with distance 24 = 4 x 6. The output keeps only 6/2 + 1 = 4 columns, giving {0, 4, 1,
// -1} and distance 4 x 4 = 16.
TEST(AcceptanceFft, PlanRecordsHoldTheirStridesAndDistances) {
    const struct {
        int32_t kind;
        std::vector<int32_t> lengths;
        int32_t pages, wantPages, domain;
        std::vector<int32_t> in;
        int32_t d;
        std::vector<int32_t> out;
        int32_t outDistance;
    } rows[] = {
        {1, {8}, 2, 2, 33, {0, 1, -1}, 8, {0, 1, -1}, 5},
        {1, {7}, 1, 1, 33, {0, 1, -1}, 7, {0, 1, -1}, 4},
        {1, {4, 6}, 0, 1, 33, {0, 6, 1, -1}, 24, {0, 4, 1, -1}, 16},
        {7, {4, 6}, -3, 1, 32, {0, 6, 1, -1}, 24, {0, 6, 1, -1}, 24},
        {1, {2, 3, 5}, 3, 3, 33, {0, 15, 5, 1, -1}, 30, {0, 9, 3, 1, -1}, 18},
        {2, {2, 3, 5}, 1, 1, 32, {0, 15, 5, 1, -1}, 30, {0, 15, 5, 1, -1}, 30},
    };
    // Further examples from the rows: a real length of 8 stores 8/2 + 1 = 5 outputs and 7 stores
    // 4. A real 2 x 3 x 5 keeps 5/2 + 1 = 3 along the last index, giving distance 2 x 3 x 3 = 18.
    // Page counts of 0 and -3 become 1.
    for (const auto& r : rows) {
        std::vector<int32_t> lengths = r.lengths;
        Plan p = MakePlan(r.kind, lengths, r.pages);
        ASSERT_TRUE(p);
        // The caller's lengths are overwritten only after creation. The comparison below uses
        // r.lengths, so it passes only if the plan holds its own copy.
        lengths.assign(lengths.size(), 99);  // the plan keeps its own copy
        const size_t n = r.lengths.size();
        EXPECT_EQ(p->tag, ZEL_FFT_PLAN_TAG);
        EXPECT_EQ(p->status, 0);
        // Every real row (kind 1) expects domain 33. Kind 2 and kind 7 both expect 32.
        EXPECT_EQ(p->domain, r.domain);
        EXPECT_EQ(p->dims, static_cast<int32_t>(n));
        EXPECT_EQ(std::vector<int32_t>(p->lengths, p->lengths + n), r.lengths);
        EXPECT_EQ(std::vector<int32_t>(p->input_strides, p->input_strides + n + 2), r.in);
        EXPECT_EQ(std::vector<int32_t>(p->output_strides, p->output_strides + n + 2), r.out);
        EXPECT_EQ(p->input_distance, r.d);
        EXPECT_EQ(p->output_distance, r.outDistance);
        // The pages reported equal the asked count when positive, and 1 otherwise. A new plan
        // starts on page 1.
        EXPECT_EQ(ZelFftGetPages(p.get()), r.wantPages);
        EXPECT_EQ(ZelFftGetPage(p.get()), 1);
        const ZelDoubleResult fs = ZelFftGetFowardScale(p.get()), bs = ZelFftGetBackwardScale(p.get());
        EXPECT_EQ(fs.status, 0);
        EXPECT_EQ(fs.value, 1.0);
        EXPECT_EQ(bs.status, 0);
        // The backward scale is the reciprocal of the input distance, that is, of the product of
        // the lengths: 1/24 for a 4 x 6 plan and 1/8 for a length of 8.
        EXPECT_DOUBLE_EQ(bs.value, 1.0 / r.d);
    }
}

// Output positions of real plans: the upper half of the last dimension reads
// the conjugate of the mirrored stored element.
TEST(AcceptanceFft, RealOutputPositionsMirrorTheStoredHalf) {
    // Worked rows: for length 8 only outputs 0..4 are stored, so index 5 reads stored 8 - 5 = 3
    // conjugated. For 4 x 6, index (1, 5) mirrors to ((4 - 1) mod 4, 6 - 5) = (3, 1), at position
    // 3 x 4 + 1 = 13. On page 2 of length 8, index 6 lands at 5 + 2 = 7 conjugated.
    const struct {
        std::vector<int32_t> lengths;
        int32_t page;
        std::vector<int32_t> idx;
        int position;
        bool conj;
    } rows[] = {
        {{8}, 1, {5}, 3, true},         {{8}, 1, {4}, 4, false},        {{8}, 1, {0}, 0, false},
        {{8}, 1, {7}, 1, true},         {{7}, 1, {4}, 3, true},         {{7}, 1, {3}, 3, false},
        {{4, 6}, 1, {1, 5}, 13, true},  {{4, 6}, 1, {3, 1}, 13, false}, {{4, 6}, 1, {0, 4}, 2, true},
        {{4, 6}, 1, {2, 3}, 11, false}, {{8}, 2, {0}, 5, false},        {{8}, 2, {6}, 7, true},
    };
    for (const auto& r : rows) {
        Plan p = MakePlan(1, r.lengths, 2);
        ASSERT_TRUE(p);
        // Two pages of stored outputs, since every plan here is made with 2 pages.
        const int total = p->output_distance * 2;
        // Element k holds (k, 100 + k). The real part therefore names the position read, and the
        // sign of the imaginary part shows whether it was conjugated.
        for (int k = 0; k < total; ++k) p->output[k] = ZelComplex{double(k), 100.0 + k};
        // The page must be set before the access, because positions on page 2 are offset by one
        // output distance.
        EXPECT_EQ(ZelFftSetPage(p.get(), r.page), 1);
        const int32_t n = static_cast<int32_t>(r.idx.size());
        const ZelComplexResult got = ZelFftGetFftValComplex(p.get(), n, r.idx.data(), 0);
        EXPECT_EQ(got.status, 0) << r.position;
        EXPECT_EQ(got.re, r.position);
        EXPECT_EQ(got.im, (r.conj ? -1 : 1) * (100.0 + r.position));
        // 1-based indices through the base reach the same element.
        std::vector<int32_t> one = r.idx;
        for (int32_t& i : one) ++i;
        // The base is added to each index. With base -1, the 1-based indices become the 0-based
        // ones used above and reach the same element.
        EXPECT_EQ(ZelFftGetFftValComplex(p.get(), n, one.data(), -1).re, r.position);
        const ZelComplex v{7, 9};
        // Writing through a mirrored index stores the conjugate, so a read at that index gives
        // back exactly what was written.
        EXPECT_EQ(ZelFftSetFftValComplex(p.get(), &v, n, r.idx.data(), 0), 0);
        EXPECT_EQ(p->output[r.position].re, 7);
        EXPECT_EQ(p->output[r.position].im, r.conj ? -9 : 9);
    }
}

// Rows cover the two index errors on a 4 x 6 plan. A count other than 2 gives -9999. An index
// outside its length after adding the base gives -9998. Examples are (0, 0) with base -1 becoming
// (-1, -1), and (0, 7) with base 1 becoming (1, 8), past the last index 5.
TEST(AcceptanceFft, ElementAccessErrors) {
    enum Op { GetD, SetD, GetZ, SetZ, GetF, SetF };
    const int32_t spare = 0;
    const struct {
        Op op;
        std::vector<int32_t> idx;
        int32_t base, status;
        bool lastStatus;  // reads leave the code in the family's last status
    } rows[] = {
        {GetD, {1}, 0, -9999, true},     {GetZ, {1, 1, 1}, 0, -9999, true}, {GetF, {1}, 0, -9999, true},
        {SetD, {1}, 0, -9999, false},    {SetZ, {}, 0, -9999, false},       {SetF, {1, 2, 3}, 0, -9999, false},
        {GetD, {4, 0}, 0, -9998, true},  {GetD, {0, 6}, 0, -9998, true},    {GetZ, {0, 0}, -1, -9998, true},
        {GetF, {-1, 0}, 0, -9998, true}, {GetF, {0, 7}, 1, -9998, true},    {SetD, {-1, 0}, 0, -9998, false},
        {SetZ, {1, 6}, 0, -9998, false}, {SetF, {0, 6}, 0, -9998, false},
    };
    for (const auto& r : rows) {
        // Each row runs on a real (kind 1) and a complex (kind 2) plan. A fresh plan each time
        // starts with a clean status.
        for (int32_t kind : {1, 2}) {
            Plan p = MakePlan(kind, {4, 6});
            ASSERT_TRUE(p);
            ASSERT_EQ(ZelFftLastStatus(), 0);
            // The double forms serve real plans, the complex forms complex ones.
            if ((r.op == GetD || r.op == SetD) && kind != 1) continue;
            if ((r.op == GetZ || r.op == SetZ) && kind == 1) continue;
            const int32_t n = static_cast<int32_t>(r.idx.size());
            // An empty index list still hands the export a valid pointer, so only the count of 0
            // is under test.
            const int32_t* idx = n ? r.idx.data() : &spare;
            const ZelComplex v{1, 2};
            int32_t status = 0;
            switch (r.op) {
                case GetD: status = ZelFftGetValDouble(p.get(), n, idx, r.base).status; break;
                case SetD: status = ZelFftSetValDouble(p.get(), 1.0, n, idx, r.base); break;
                case GetZ: status = ZelFftGetValComplex(p.get(), n, idx, r.base).status; break;
                case SetZ: status = ZelFftSetValComplex(p.get(), &v, n, idx, r.base); break;
                case GetF: status = ZelFftGetFftValComplex(p.get(), n, idx, r.base).status; break;
                case SetF: status = ZelFftSetFftValComplex(p.get(), &v, n, idx, r.base); break;
            }
            // The error must show in three places at once: the return value, the plan's own status
            // and the message read from the plan.
            EXPECT_EQ(status, r.status) << r.op << " kind " << kind;
            EXPECT_EQ(p->status, r.status);
            EXPECT_EQ(ZelFftLastStatus(), r.lastStatus ? r.status : 0) << r.op;
            EXPECT_EQ(FftMessage(p.get()), r.status == -9999 ? "Bad dimension" : "Bad index");
            // Only creation and failed reads write the family's last status.
            const int32_t last = ZelFftLastStatus();
            const int32_t origin[2] = {0, 0};
            EXPECT_EQ(ZelFftGetFftValComplex(p.get(), 2, origin, 0).status, 0);
            EXPECT_EQ(ZelFftComputeFoward(p.get(), 1, 1), 0);
            EXPECT_EQ(p->status, 0);
            EXPECT_EQ(ZelFftLastStatus(), last);
        }
    }
    // With no plan the message is that of the last status: 13 characters.
    Plan p = MakePlan(1, {8});
    // The variable holds index 0, but two indices are asked of a 1-D plan. The read fails with
    // -9999, which becomes the last status named by the null-plan message.
    const int32_t one = 0;
    ZelFftGetValDouble(p.get(), 2, &one, 0);
    char buf[ZEL_FFT_MESSAGE_SIZE];
    EXPECT_EQ(ZelGetFftErrorString(nullptr, buf), 13u);
    EXPECT_STREQ(buf, "Bad dimension");
}

// For a real 4 x 6 plan with input strides {0, 6, 1, -1} and distance 24, position = (page - 1) x
// 24 + 6 i + j, with each index first shifted by the base. For example, (3, 6) with base -1
// becomes (2, 5), giving 17, and page 2 at (3, 5) gives 24 + 23 = 47.
TEST(AcceptanceFft, InputPositionsAndTheIndexBase) {
    Plan p = MakePlan(1, {4, 6}, 2);
    ASSERT_TRUE(p);
    const double* in = static_cast<const double*>(p->input);
    const struct {
        int32_t page;
        std::vector<int32_t> idx;
        int32_t base;
        int position;
    } rows[] = {
        {1, {0, 0}, 0, 0},   {1, {-1, -1}, 1, 0}, {1, {1, 1}, -1, 0}, {1, {2, 3}, 0, 15},
        {1, {3, 6}, -1, 17}, {2, {0, 0}, 0, 24},  {2, {3, 5}, 0, 47},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ZelFftSetPage(p.get(), r.page), 1);
        EXPECT_EQ(ZelFftSetValDouble(p.get(), 3.5 + r.position, 2, r.idx.data(), r.base), 0);
        // The write is checked in raw input storage, so the position formula is tested directly
        // and not only through the matching read.
        EXPECT_EQ(in[r.position], 3.5 + r.position);
        const ZelDoubleResult got = ZelFftGetValDouble(p.get(), 2, r.idx.data(), r.base);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.value, 3.5 + r.position);
    }
}

// SetPage answers 1 whatever was asked. On a 5-page plan, requests of 0 and below become page 1
// and requests above 5 become page 5.
TEST(AcceptanceFft, SetPageClampsAndAnswersOne) {
    Plan p = MakePlan(2, {4}, 5);
    const struct { int32_t asked, page; } rows[] = {{3, 3}, {0, 1}, {-7, 1}, {9, 5}, {5, 5}, {1, 1}};
    for (const auto& r : rows) {
        EXPECT_EQ(ZelFftSetPage(p.get(), r.asked), 1);
        EXPECT_EQ(ZelFftGetPage(p.get()), r.page) << r.asked;
    }
}

// Page p of a 5-page complex plan holds p at index 0, so its spectrum is p
// everywhere; a run fills exactly the pages of its clamped range.
TEST(AcceptanceFft, RunsClampTheirPageRange) {
    // Rows give the pages each (first, last) pair reaches. (0, 0) runs all pages. Otherwise first
    // is clamped to 1..5, a last below first runs first alone (as in (3, 2) and (9, 0)), and a
    // last above 5 stops at 5.
    const struct {
        int32_t first, last;
        std::vector<int> pages;
    } rows[] = {
        {0, 0, {1, 2, 3, 4, 5}}, {3, 2, {3}}, {9, 0, {5}}, {2, 4, {2, 3, 4}}, {-1, 2, {1, 2}}, {4, 99, {4, 5}},
    };
    for (const auto& r : rows) {
        Plan p = MakePlan(2, {4}, 5);
        ASSERT_TRUE(p);
        auto* in = static_cast<ZelComplex*>(p->input);
        // Each page holds only a value at index 0, its page number. The forward transform of that
        // is the same value at all 4 outputs.
        for (int page = 1; page <= 5; ++page) in[(page - 1) * 4] = ZelComplex{double(page), 0};
        // Outputs are set to -1 so pages outside the run are seen to be left untouched.
        for (int k = 0; k < 20; ++k) p->output[k] = ZelComplex{-1, -1};
        ZelFftSetPage(p.get(), 2);
        ASSERT_EQ(ZelFftComputeFoward(p.get(), r.first, r.last), 0);
        // Running a range does not move the current page, which was set to 2 just before.
        EXPECT_EQ(ZelFftGetPage(p.get()), 2);
        for (int page = 1; page <= 5; ++page) {
            const bool run = std::find(r.pages.begin(), r.pages.end(), page) != r.pages.end();
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(p->output[(page - 1) * 4 + k].re, run ? page : -1) << r.first << ".." << r.last;
                EXPECT_EQ(p->output[(page - 1) * 4 + k].im, run ? 0 : -1);
            }
        }
        // Backward over the same range brings back the input scaled by 1/4 x 4.
        for (int k = 0; k < 20; ++k) in[k] = ZelComplex{0, 0};
        // Only pages in the range are written back. Pages outside the run keep the zeroed input.
        ASSERT_EQ(ZelFftComputeBackward(p.get(), r.first, r.last), 0);
        for (int page = 1; page <= 5; ++page) {
            const bool run = std::find(r.pages.begin(), r.pages.end(), page) != r.pages.end();
            EXPECT_NEAR(in[(page - 1) * 4].re, run ? page : 0, 1e-14);
            EXPECT_NEAR(in[(page - 1) * 4 + 1].re, 0, 1e-14);
        }
    }
}

// With a forward scale of 2.5, a unit value at index 0 of a length-4 complex plan transforms to
// 2.5 at all four outputs.
TEST(AcceptanceFft, ScalesApplyAtTheNextRun) {
    Plan p = MakePlan(2, {4});
    auto* in = static_cast<ZelComplex*>(p->input);
    in[0] = ZelComplex{1, 0};
    EXPECT_EQ(ZelFftSetFowardScale(p.get(), 2.5), 0);
    EXPECT_EQ(ZelFftGetFowardScale(p.get()).value, 2.5);
    ASSERT_EQ(ZelFftComputeFoward(p.get(), 1, 1), 0);
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(p->output[k].re, 2.5);
    // A scale query is an operation of its own: it clears an index error.
    const int32_t outside = 4;
    // Index 4 is past the last of length 4, so the plan's status becomes -9998 until the next
    // operation.
    EXPECT_EQ(ZelFftGetValComplex(p.get(), 1, &outside, 0).status, -9998);
    EXPECT_EQ(ZelFftGetBackwardScale(p.get()).status, 0);
    EXPECT_EQ(p->status, 0);
    // Replacing the default backward scale of 1/4 with 1 means the backward sum is left unscaled.
    EXPECT_EQ(ZelFftSetBackwardScale(p.get(), 1.0), 0);
    EXPECT_EQ(ZelFftGetBackwardScale(p.get()).value, 1.0);
    ASSERT_EQ(ZelFftComputeBackward(p.get(), 1, 1), 0);
    // Four outputs of 2.5, summed without scaling, give 10 at index 0 and 0 elsewhere.
    EXPECT_DOUBLE_EQ(in[0].re, 10.0);
    EXPECT_NEAR(in[1].re, 0.0, 1e-14);
}

// Reads through the mirrored positions, so real plans yield every output, not just the stored
// half.
std::vector<double> FftOutputs(ZelFftPlan* p, const std::vector<int32_t>& lengths) {
    // The full spectrum of the current page, first index fastest.
    std::vector<double> v;
    // For a 1-D plan the second loop runs once, and idx[1] is never read because only one index is
    // passed.
    const int32_t l2 = lengths.size() > 1 ? lengths[1] : 1;
    for (int32_t j = 0; j < l2; ++j)
        for (int32_t i = 0; i < lengths[0]; ++i) {
            const int32_t idx[2] = {i, j};
            const ZelComplexResult r = ZelFftGetFftValComplex(p, static_cast<int32_t>(lengths.size()), idx, 0);
            EXPECT_EQ(r.status, 0);
            v.push_back(r.re);
            v.push_back(r.im);
        }
    return v;
}

// A real length-8 plan with 2 pages, whose output object is a complex vector of 8 elements. That
// object has room for a full spectrum rather than the stored 5.
TEST(AcceptanceFft, RealOneDimensionalPagesAgainstNumpy) {
    auto obj = ZVec(std::vector<double>(16, 0.0));
    Plan p = MakePlan(1, {8}, 2, nullptr, A(obj.get()));
    ASSERT_TRUE(p);
    const auto& x = Want("fft.r8.in");
    const auto& y = Want("fft.r8.out");
    for (int32_t page = 1; page <= 2; ++page) {
        ZelFftSetPage(p.get(), page);
        // Page 1 takes x[0..7] and page 2 takes x[8..15], written one element at a time after
        // switching pages.
        for (int32_t i = 0; i < 8; ++i) ASSERT_EQ(ZelFftSetValDouble(p.get(), x[(page - 1) * 8 + i], 1, &i, 0), 0);
    }
    ZelFftSetPage(p.get(), 2);
    // (0, 0) runs both pages. The output object then receives the full spectrum of page 2, the
    // current page, which is oracle doubles 16..31.
    ASSERT_EQ(ZelFftComputeFoward(p.get(), 0, 0), 0);
    const std::vector<double> page2(y.begin() + 16, y.end());
    ExpectClose(Doubles(obj.get()), page2, 1e-14, "object receives the current page's full spectrum");
    ExpectClose(FftOutputs(p.get(), {8}), page2, 1e-14, "page 2");
    ZelFftSetPage(p.get(), 1);
    // Page 1's spectrum is still readable from the plan's own storage after the run, even though
    // the object holds page 2.
    ExpectClose(FftOutputs(p.get(), {8}), std::vector<double>(y.begin(), y.begin() + 16), 1e-14, "page 1");

    // Backward folds the object back into page 2 first: wipe the stored half,
    // run, and the input returns.
    ZelFftSetPage(p.get(), 2);
    // Zeroing indices 0..7 through the mirrored writes clears the stored half of page 2. Zeroing
    // the input follows, so only the object's values can bring the input back.
    const ZelComplex zero{0, 0};
    for (int32_t i = 0; i < 8; ++i) ASSERT_EQ(ZelFftSetFftValComplex(p.get(), &zero, 1, &i, 0), 0);
    for (int32_t i = 0; i < 8; ++i) ZelFftSetValDouble(p.get(), 0.0, 1, &i, 0);
    // A failed element access before the run does not stop the fold-back.
    const int32_t outside = 8;
    EXPECT_EQ(ZelFftGetValDouble(p.get(), 1, &outside, 0).status, -9998);
    // The backward run fills page 2's stored half from the object and then transforms it with
    // scale 1/8. This should restore x[8..15].
    ASSERT_EQ(ZelFftComputeBackward(p.get(), 2, 2), 0);
    for (int32_t i = 0; i < 8; ++i) EXPECT_NEAR(ZelFftGetValDouble(p.get(), 1, &i, 0).value, x[8 + i], 1e-14);
}

TEST(AcceptanceFft, RealTwoDimensionalWithASpectrumMatrix) {
    // A 4 x 6 double matrix stores element (i, j) at i + 4 j. The oracle is row-major, so the copy
    // below transposes it.
    auto x = DMat(4, 6);
    const auto& in = Want("fft.r46.in");  // row-major 4 x 6
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 6; ++j) static_cast<double*>(x->data)[i + 4 * j] = in[i * 6 + j];
    auto spectrum = ZMat(4, 6);
    Plan p = MakePlan(1, {4, 6}, 1, A(x.get()), A(spectrum.get()));
    ASSERT_TRUE(p);
    // The plan adopts the matrix storage as its input, with strides {0, 1, 4, -1} that follow the
    // matrix's column-major layout and not the plan's own row-major one.
    EXPECT_EQ(p->input, x->data);
    EXPECT_EQ(std::vector<int32_t>(p->input_strides, p->input_strides + 4), (std::vector<int32_t>{0, 1, 4, -1}));
    ASSERT_EQ(ZelFftComputeFoward(p.get(), 1, 1), 0);
    // A complex 4 x 6 matrix as the output object receives all 24 spectrum values, not just the
    // stored 16.
    ExpectClose(Doubles(spectrum.get()), Want("fft.r46.out"), 1e-13, "full 4 x 6 spectrum");
    ExpectClose(FftOutputs(p.get(), {4, 6}), Want("fft.r46.out"), 1e-13, "mirrored reads");
    const std::vector<double> saved = Doubles(x.get());
    std::memset(x->data, 0, 24 * sizeof(double));
    // The input is zeroed first. The backward run then rebuilds it from the spectrum with the
    // default scale of 1/24.
    ASSERT_EQ(ZelFftComputeBackward(p.get(), 1, 1), 0);
    ExpectClose(Doubles(x.get()), saved, 1e-14, "backward with scale 1/24");
    // The backward run reads the spectrum without changing it, so a second forward-style read
    // still matches the oracle.
    ExpectClose(FftOutputs(p.get(), {4, 6}), Want("fft.r46.out"), 1e-13, "backward keeps its source");
}

// A spectrum object may be smaller than the plan: it receives its own corner,
// and folding back lets the later of two mirrored elements win.
TEST(AcceptanceFft, SmallerSpectrumObjects) {
    // The input values are arbitrary. Only agreement between the corner object and the plan's own
    // reads is checked.
    auto x = DMat(4, 6);
    for (int k = 0; k < 24; ++k) static_cast<double*>(x->data)[k] = std::cos(k * 0.7);
    auto corner = ZMat(2, 5);
    Plan p = MakePlan(1, {4, 6}, 1, A(x.get()), A(corner.get()));
    ASSERT_TRUE(p);
    ASSERT_EQ(ZelFftComputeFoward(p.get(), 1, 1), 0);
    // The 2 x 5 corner stores (i, j) at i + 2 j, matching the plan's mirrored read at the same
    // index for i < 2 and j < 5.
    const auto* c = static_cast<const ZelComplex*>(corner->data);
    for (int32_t j = 0; j < 5; ++j)
        for (int32_t i = 0; i < 2; ++i) {
            const int32_t idx[2] = {i, j};
            const ZelComplexResult r = ZelFftGetFftValComplex(p.get(), 2, idx, 0);
            EXPECT_EQ(c[i + 2 * j].re, r.re);
            EXPECT_EQ(c[i + 2 * j].im, r.im);
        }

    auto v = ZVec(std::vector<double>(12, 0.0));  // 6 of 8 elements
    Plan q = MakePlan(1, {8}, 1, nullptr, A(v.get()));
    ASSERT_TRUE(q);
    // For the backward run the object's elements are folded into the stored half. Element 5
    // mirrors onto 8 - 5 = 3.
    auto* o = static_cast<ZelComplex*>(v->data);
    o[3] = {1, 1};
    o[5] = {2, 2};  // mirrors onto element 3, later in the walk
    // Element 3 is written first from o[3] and then overwritten by the conjugate of o[5], giving
    // (2, -2). Element 4 has no mirror, so it copies o[4].
    ASSERT_EQ(ZelFftComputeBackward(q.get(), 1, 1), 0);
    EXPECT_EQ(q->output[3].re, 2);
    EXPECT_EQ(q->output[3].im, -2);
    EXPECT_EQ(q->output[4].re, o[4].re);
}

// A real 2 x 3 x 5 plan, checked through mirroring along all three indices.
TEST(AcceptanceFft, RealThreeDimensionalMirrorsEveryIndex) {
    Plan p = MakePlan(1, {2, 3, 5});
    ASSERT_TRUE(p);
    const auto& in = Want("fft.r235.in");
    const auto& want = Want("fft.r235.out");
    std::vector<double> got;
    for (int32_t k = 0; k < 30; ++k) {
        // Index order has the last index fastest. For example, k = 17 gives (1, 0, 2). With input
        // strides {0, 15, 5, 1, -1}, that is position 17, so k walks the input in storage order.
        const int32_t idx[3] = {k / 15, k / 5 % 3, k % 5};
        ASSERT_EQ(ZelFftSetValDouble(p.get(), in[k], 3, idx, 0), 0);
    }
    ASSERT_EQ(ZelFftComputeFoward(p.get(), 1, 1), 0);
    // The spectrum is read in the same order, one complex value (two doubles) per k, which is the
    // oracle's layout.
    for (int32_t k = 0; k < 30; ++k) {
        const int32_t idx[3] = {k / 15, k / 5 % 3, k % 5};
        const ZelComplexResult r = ZelFftGetFftValComplex(p.get(), 3, idx, 0);
        EXPECT_EQ(r.status, 0);
        got.push_back(r.re);
        got.push_back(r.im);
    }
    ExpectClose(got, want, 1e-13, "2 x 3 x 5 spectrum");
}

TEST(AcceptanceFft, ComplexTwoDimensionalOverMatrices) {
    auto x = ZMat(4, 3), y = ZMat(4, 3);
    // Both matrices are adopted: the plan's input and output point straight at their storage.
    Plan p = MakePlan(2, {4, 3}, 1, A(x.get()), A(y.get()));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->input, x->data);
    EXPECT_EQ(static_cast<void*>(p->output), y->data);
    EXPECT_EQ(std::vector<int32_t>(p->input_strides, p->input_strides + 4), (std::vector<int32_t>{0, 1, 4, -1}));
    const auto& in = Want("fft.c43.in");  // column-major
    for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 4; ++i) {
            // Indices are 1-based with base -1. Element (i, j) of the column-major oracle goes to
            // idx (i + 1, j + 1).
            const int32_t idx[2] = {i + 1, j + 1};
            const ZelComplex v{in[2 * (i + 4 * j)], in[2 * (i + 4 * j) + 1]};
            ASSERT_EQ(ZelFftSetValComplex(p.get(), &v, 2, idx, -1), 0);
        }
    // A tolerance of 0 requires exact placement: each element must land at i + 4 j of the input
    // matrix.
    ExpectClose(Doubles(x.get()), in, 0, "element (i, j) at i + 4 j");
    ASSERT_EQ(ZelFftComputeFoward(p.get(), 1, 1), 0);
    ExpectClose(Doubles(y.get()), Want("fft.c43.out"), 1e-13, "spectrum in the output matrix");
    std::memset(x->data, 0, 24 * sizeof(double));
    ASSERT_EQ(ZelFftComputeBackward(p.get(), 1, 1), 0);
    ExpectClose(Doubles(x.get()), in, 1e-14, "round trip");
}

// Pages of a complex plan over vectors lie one distance apart in both.
TEST(AcceptanceFft, ComplexPagesOverVectors) {
    // Page 2 of a 2-page complex plan of length 4 covers elements 4..7. Element 4 alone is (2, 1),
    // so page 2's spectrum is (2, 1) everywhere.
    auto x = ZVec({0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0});
    auto y = ZVec(std::vector<double>(16, 9.0));
    Plan p = MakePlan(2, {4}, 2, A(x.get()), A(y.get()));
    ASSERT_TRUE(p);
    // Running page 2 alone leaves y's first four elements (doubles 0..7) at 9.
    ASSERT_EQ(ZelFftComputeFoward(p.get(), 2, 2), 0);
    const auto got = Doubles(y.get());
    for (int k = 0; k < 8; ++k) EXPECT_EQ(got[k], 9.0);
    for (int k = 4; k < 8; ++k) {
        EXPECT_DOUBLE_EQ(got[2 * k], 2.0);
        EXPECT_DOUBLE_EQ(got[2 * k + 1], 1.0);
    }
    ZelFftSetPage(p.get(), 2);
    const int32_t three = 3;
    // Index 3 on page 2 reads y's element 4 + 3 = 7, since a complex plan's output is the output
    // object's storage.
    const ZelComplexResult r = ZelFftGetFftValComplex(p.get(), 1, &three, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_DOUBLE_EQ(r.re, 2.0);
    EXPECT_DOUBLE_EQ(r.im, 1.0);
}

// Objects with more rows than the first length lend the leading block: the
// second index steps by their row count.
TEST(AcceptanceFft, ObjectsWithMoreRowsThanTheFirstLength) {
    // A 5-row matrix for a plan of 4 x 6. Element (i, j) is read at i + 5 j, so the fifth row is
    // skipped.
    auto x = DMat(5, 6);
    double* xd = static_cast<double*>(x->data);
    for (int k = 0; k < 30; ++k) xd[k] = std::cos(k * 0.9);
    Plan p = MakePlan(1, {4, 6}, 1, A(x.get()));
    ASSERT_TRUE(p) << ZelFftLastStatus();
    // A plan on its own storage, filled with the same 4 x 6 values, is used as the reference.
    Plan q = MakePlan(1, {4, 6});
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 6; ++j) {
            const int32_t idx[2] = {i, j};
            ZelFftSetValDouble(q.get(), xd[i + 5 * j], 2, idx, 0);
            EXPECT_EQ(ZelFftGetValDouble(p.get(), 2, idx, 0).value, xd[i + 5 * j]);
        }
    ASSERT_EQ(ZelFftComputeFoward(p.get(), 1, 1), 0);
    ASSERT_EQ(ZelFftComputeFoward(q.get(), 1, 1), 0);
    // 16 = 4 x (6/2 + 1) stored outputs must agree between the two plans.
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(p->output[k].re, q->output[k].re, 1e-13) << k;
        EXPECT_NEAR(p->output[k].im, q->output[k].im, 1e-13) << k;
    }
    auto zi = ZMat(4, 3), zo = ZMat(5, 3);
    auto* zid = static_cast<ZelComplex*>(zi->data);
    for (int k = 0; k < 12; ++k) zid[k] = {std::sin(k * 1.1), std::cos(k * 0.3)};
    // A 4 x 3 complex input with a 5 x 3 output matrix. Element (i, j) of the spectrum lands at i
    // + 5 j in zo.
    Plan c = MakePlan(2, {4, 3}, 1, A(zi.get()), A(zo.get()));
    ASSERT_TRUE(c) << ZelFftLastStatus();
    ASSERT_EQ(ZelFftComputeFoward(c.get(), 1, 1), 0);
    Plan d = MakePlan(2, {4, 3}, 1, A(zi.get()));
    ASSERT_EQ(ZelFftComputeFoward(d.get(), 1, 1), 0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            const int32_t idx[2] = {i, j};
            auto a = ZelFftGetFftValComplex(c.get(), 2, idx, 0), b = ZelFftGetFftValComplex(d.get(), 2, idx, 0);
            EXPECT_NEAR(a.re, b.re, 1e-13);
            // The reference plan d keeps its output in row-major order, at i x 3 + j, so the same
            // element is compared across the two layouts.
            EXPECT_NEAR(static_cast<ZelComplex*>(zo->data)[i + 5 * j].re, d->output[i * 3 + j].re, 1e-13);
        }
}

// Codes 0..9 other than 4 each have a distinct, non-empty text. Code 4 shares its text with every
// code outside the table.
TEST(AcceptanceFft, MessagesOfEveryStatus) {
    Plan p = MakePlan(2, {4});
    std::map<std::string, int32_t> seen;
    for (int32_t code : {0, 1, 2, 3, 5, 6, 7, 8, 9}) {
        // The status is written straight into the plan, because the message export reads it from
        // there.
        p->status = code;
        const std::string text = FftMessage(p.get());
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_TRUE(seen.emplace(text, code).second) << code << " shares its text";
    }
    p->status = 4;
    const std::string incorrect = FftMessage(p.get());
    // 10, -1, 12345 and -9997 all fall outside the table, so they are expected to read the same as
    // code 4.
    for (int32_t code : {10, -1, 12345, -9997}) {
        p->status = code;
        EXPECT_EQ(FftMessage(p.get()), incorrect) << code;
    }
    const std::pair<int32_t, const char*> own[] = {{-9999, "Bad dimension"}, {-9998, "Bad index"}};
    for (const auto& [code, text] : own) {
        p->status = code;
        EXPECT_EQ(FftMessage(p.get()), text);
        EXPECT_EQ(ZelGetFftErrorString(p.get(), nullptr), std::strlen(text));
    }
}

// ---- Vector math -------------------------------------------------------

using Unary = int32_t (*)(const ZelArray*, ZelArray*);
using Binary = int32_t (*)(const ZelArray*, const ZelArray*, ZelArray*);

// Each unary export runs over a 3 x 1 matrix of oracle inputs into a 3-element double vector
// preset to -7, so every written element is seen to change.
TEST(AcceptanceVml, DoubleVariantsAgainstScipy) {
    const std::pair<const char*, Unary> unary[] = {
        {"Acos", vmlAcos},     {"Asin", vmlAsin},     {"Atan", vmlAtan},       {"Acosh", vmlAcosh},
        {"Asinh", vmlAsinh},   {"Atanh", vmlAtanh},   {"Cos", vmlCos},         {"Cosh", vmlCosh},
        {"Exp", vmlExp},       {"Ln", vmlLn},         {"Log10", vmlLog10},     {"Sin", vmlSin},
        {"Sinh", vmlSinh},     {"Sqrt", vmlSqrt},     {"Tan", vmlTan},         {"Tanh", vmlTanh},
        {"Abs", vmlAbs},       {"Cbrt", vmlCbrt},     {"CdfNorm", vmlCdfNorm}, {"CdfNormInv", vmlCdfNormInv},
        {"Erf", vmlErf},       {"ErfInv", vmlErfInv}, {"Erfc", vmlErfc},       {"ErfcInv", vmlErfcInv},
        {"Expm1", vmlExpm1},   {"Inv", vmlInv},       {"InvCbrt", vmlInvCbrt}, {"InvSqrt", vmlInvSqrt},
        {"LGamma", vmlLGamma}, {"Log1p", vmlLog1p},   {"Pow2o3", vmlPow2o3},   {"Pow3o2", vmlPow3o2},
        {"Sqr", vmlSqr},       {"TGamma", vmlTGamma},
    };
    // Inputs and outputs are looked up as "vml.d.<name>.x" and "vml.d.<name>.y".
    for (const auto& [name, f] : unary) {
        const std::string key = std::string("vml.d.") + name;
        // A 3 x 1 matrix: any object kind works over its stored elements.
        auto x = DMat(3, 1, Want(key + ".x"));
        auto y = DVec(std::vector<double>(3, -7.0));
        EXPECT_EQ(f(A(x.get()), A(y.get())), 0) << name;
        ExpectClose(Doubles(y.get()), Want(key + ".y"), 1e-13, name);
    }
    const auto& a = Want("vml.d.Acos.x");
    const auto& b = Want("vml.d.Atan.x");
    const std::pair<const char*, Binary> binary[] = {
        {"Add", vmlAdd},     {"Sub", vmlSub},     {"Mul", vmlMul}, {"Div", vmlDiv},
        {"Atan2", vmlAtan2}, {"Hypot", vmlHypot}, {"Pow", vmlPow},
    };
    for (const auto& [name, f] : binary) {
        // Pow takes its bases from the Ln inputs. Every binary export takes its second operands
        // from the Atan inputs.
        auto va = DVec(std::string(name) == "Pow" ? Want("vml.d.Ln.x") : a), vb = DVec(b);
        auto y = DVec(std::vector<double>(3, -7.0));
        EXPECT_EQ(f(A(va.get()), A(vb.get()), A(y.get())), 0) << name;
        ExpectClose(Doubles(y.get()), Want(std::string("vml.d.") + name + ".y"), 1e-13, name);
    }
}

TEST(AcceptanceVml, ComplexVariantsAgainstNumpy) {
    const std::pair<const char*, Unary> unary[] = {
        {"Acos", vmlAcos},   {"Acosh", vmlAcosh}, {"Asin", vmlAsin}, {"Asinh", vmlAsinh}, {"Atan", vmlAtan},
        {"Atanh", vmlAtanh}, {"Cos", vmlCos},     {"Cosh", vmlCosh}, {"Exp", vmlExp},     {"Ln", vmlLn},
        {"Log10", vmlLog10}, {"Sin", vmlSin},     {"Sinh", vmlSinh}, {"Sqrt", vmlSqrt},   {"Tan", vmlTan},
        {"Tanh", vmlTanh},   {"Conj", vmlConj},
    };
    // Both complex operands come from the oracle. Their element count sets how many outputs each
    // export writes.
    auto za = ZVec(Want("vml.z.a")), zb = ZVec(Want("vml.z.b"));
    for (const auto& [name, f] : unary) {
        auto y = ZVec(std::vector<double>(6, -7.0));
        EXPECT_EQ(f(A(za.get()), A(y.get())), 0) << name;
        ExpectClose(Doubles(y.get()), Want(std::string("vml.z.") + name + ".y"), 1e-13, name);
    }
    // Complex x, double y: n doubles written, the rest untouched.
    for (const auto& [name, f] : {std::pair<const char*, Unary>{"Abs", vmlAbs}, {"Arg", vmlArg}}) {
        // The double output has 4 slots. The complex input holds 3 elements, so 3 are written and
        // the fourth keeps -7.
        auto y = DVec(std::vector<double>(4, -7.0));
        EXPECT_EQ(f(A(za.get()), A(y.get())), 0) << name;
        std::vector<double> want = Want(std::string("vml.z.") + name + ".y");
        want.push_back(-7.0);
        ExpectClose(Doubles(y.get()), want, 1e-14, name);
    }
    const std::pair<const char*, Binary> binary[] = {
        {"Add", vmlAdd}, {"Sub", vmlSub}, {"Mul", vmlMul},
        {"Div", vmlDiv}, {"Pow", vmlPow}, {"MulByConj", vmlMulByConj},
    };
    for (const auto& [name, f] : binary) {
        auto y = ZVec(std::vector<double>(6, -7.0));
        EXPECT_EQ(f(A(za.get()), A(zb.get()), A(y.get())), 0) << name;
        ExpectClose(Doubles(y.get()), Want(std::string("vml.z.") + name + ".y"), 1e-13, name);
    }
    // Powx: a complex exponent for a complex y, a double one for a double y.
    const ZelComplex e{Want("vml.z.Powx.e")[0], Want("vml.z.Powx.e")[1]};
    auto y = ZVec(std::vector<double>(6, 0.0));
    EXPECT_EQ(vmlPowx(A(za.get()), &e, A(y.get())), 0);
    ExpectClose(Doubles(y.get()), Want("vml.z.Powx.y"), 1e-13, "complex Powx");
    // Double Powx with exponent 0.5 gives square roots: 0.25 becomes 0.5, 2 becomes sqrt 2 and 9
    // becomes 3.
    auto base = DVec({0.25, 2.0, 9.0}), dy = DVec({0, 0, 0});
    const double half = 0.5;
    EXPECT_EQ(vmlPowx(A(base.get()), &half, A(dy.get())), 0);
    ExpectClose(Doubles(dy.get()), {0.5, std::sqrt(2.0), 3.0}, 1e-15, "double Powx");
    // CIS: double x into complex y.
    auto angles = DVec({0.0, 1.0, -2.5});
    // y is reused from the complex Powx. CIS writes (cos x, sin x) for each of its 3 elements.
    EXPECT_EQ(vmlCIS(A(angles.get()), A(y.get())), 0);
    ExpectClose(Doubles(y.get()), {1, 0, std::cos(1.0), std::sin(1.0), std::cos(-2.5), std::sin(-2.5)}, 1e-15, "CIS");
}

// The element count is the first object's stored count, whatever the others hold.
TEST(AcceptanceVml, CountComesFromTheFirstObject) {
    // a holds 2 elements, so only 1 + 10 and 2 + 20 are written and y's third element stays -1.
    auto a = DVec({1, 2}), b = DVec({10, 20, 30}), y = DVec({-1, -1, -1});
    EXPECT_EQ(vmlAdd(A(a.get()), A(b.get()), A(y.get())), 0);
    EXPECT_EQ(Doubles(y.get()), (std::vector<double>{11, 22, -1}));
    // A 2 x 1 matrix counts as 2 elements: sqrt 4 = 2 and sqrt 9 = 3.
    Mat m = DMat(2, 1, {4, 9});
    EXPECT_EQ(vmlSqrt(A(m.get()), A(y.get())), 0);
    EXPECT_EQ(Doubles(y.get()), (std::vector<double>{2, 3, -1}));
    // |(3, 4)| = 5 and |(0, -2)| = 2. The double output's third element is untouched.
    auto z = ZVec({3, 4, 0, -2}), r = DVec({-1, -1, -1});
    EXPECT_EQ(vmlAbs(A(z.get()), A(r.get())), 0);
    EXPECT_EQ(Doubles(r.get()), (std::vector<double>{5, 2, -1}));
    // In place.
    EXPECT_EQ(vmlMul(A(b.get()), A(b.get()), A(b.get())), 0);
    EXPECT_EQ(Doubles(b.get()), (std::vector<double>{100, 400, 900}));
}

TEST(AcceptanceVml, TwoOutputsAndLinearFraction) {
    // Modf cuts toward zero. 2.75 gives 2 and 0.75, and -1.25 gives -1 and -0.25, so the fraction
    // keeps the sign of x.
    auto x = DVec({2.75, -1.25, 0.5});
    auto ip = DVec({0, 0, 0}), fp = DVec({0, 0, 0});
    EXPECT_EQ(vmlModf(A(x.get()), A(ip.get()), A(fp.get())), 0);
    EXPECT_EQ(Doubles(ip.get()), (std::vector<double>{2, -1, 0}));
    EXPECT_EQ(Doubles(fp.get()), (std::vector<double>{0.75, -0.25, 0.5}));
    // The same two vectors are reused to receive sines and cosines, in that argument order.
    EXPECT_EQ(vmlSinCos(A(x.get()), A(ip.get()), A(fp.get())), 0);
    ExpectClose(Doubles(ip.get()), {std::sin(2.75), std::sin(-1.25), std::sin(0.5)}, 1e-15, "sines");
    ExpectClose(Doubles(fp.get()), {std::cos(2.75), std::cos(-1.25), std::cos(0.5)}, 1e-15, "cosines");
    auto b = DVec({1.0, 2.0, -3.0}), y = DVec({0, 0, 0});
    // The scalars are applied as (2a + 1) / (0.5 b + 4). For a = 2.75 and b = 1 this is 6.5 / 4.5;
    // for a = -1.25 and b = 2, -1.5 / 5; for a = 0.5 and b = -3, 2 / 2.5.
    EXPECT_EQ(vmlLinearFrac(A(x.get()), A(b.get()), 2.0, 1.0, 0.5, 4.0, A(y.get())), 0);
    ExpectClose(Doubles(y.get()), {6.5 / 4.5, -1.5 / 5.0, 2.0 / 2.5}, 1e-15, "(2a + 1) / (b / 2 + 4)");
}

TEST(AcceptanceVml, RoundingFamily) {
    // The values include halves so the two tie rules show. Round moves -2.5 to -3, while Rint and
    // NearbyInt move 2.5 and 1.5 to 2.
    const std::vector<double> x = {-2.5, -1.5, -0.5, 0.5, 1.5, 2.5, 2.75, -2.75};
    const struct {
        const char* name;
        Unary f;
        std::vector<double> y;
        bool complex;  // also rounds both parts of complex elements
    } rows[] = {
        {"Ceil", vmlCeil, {-2, -1, -0.0, 1, 2, 3, 3, -2}, true},
        {"Floor", vmlFloor, {-3, -2, -1, 0, 1, 2, 2, -3}, true},
        {"Trunc", vmlTrunc, {-2, -1, -0.0, 0, 1, 2, 2, -2}, true},
        {"Round", vmlRound, {-3, -2, -1, 1, 2, 3, 3, -3}, true},
        {"Frac", vmlFrac, {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5, 0.75, -0.75}, true},
        {"Rint", vmlRint, {-2, -2, -0.0, 0, 2, 2, 3, -3}, false},
        {"NearbyInt", vmlNearbyInt, {-2, -2, -0.0, 0, 2, 2, 3, -3}, false},
    };
    // The sign bit is checked as well as the value, so negative zero must survive. For example,
    // Ceil(-0.5) is expected to be -0.0.
    for (const auto& r : rows) {
        auto dx = DVec(x), dy = DVec(std::vector<double>(8, 9.0));
        EXPECT_EQ(r.f(A(dx.get()), A(dy.get())), 0) << r.name;
        const auto got = Doubles(dy.get());
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(got[i], r.y[i]) << r.name << " " << x[i];
            EXPECT_EQ(std::signbit(got[i]), std::signbit(r.y[i])) << r.name << " " << x[i];
        }
        if (!r.complex) continue;
        // A complex object of 4 elements rounds all 8 doubles.
        auto zx = ZVec(x), zy = ZVec(std::vector<double>(8, 9.0));
        EXPECT_EQ(r.f(A(zx.get()), A(zy.get())), 0) << r.name;
        EXPECT_EQ(Doubles(zy.get()), r.y) << r.name << " complex";
    }
}

TEST(AcceptanceVml, ErrnoStatusesAndTheArgumentHook) {
    // Arguments chosen to trigger domain errors (-1, 2), singularities (0) and overflow or
    // underflow (1000, -1000).
    auto tiny = DVec({-1000.0});
    auto one = DVec({1.0}), neg = DVec({-1.0}), zero = DVec({0.0}), big = DVec({1000.0}), two = DVec({2.0});
    auto y = DVec({0.0}), empty = DVec({});
    auto bad = DVec({1.0, 2.0});
    // A count of -1 makes Sin report status 22.
    bad->count = -1;
    // Null-argument rows show a pattern: lastError is one more than the null argument's 1-based
    // position. For example, b, the second argument of Add, gives 3, and a null a gives 2.
    const struct {
        const char* what;
        std::function<int32_t()> call;
        int32_t status, lastError;  // lastError 0: not looked at
    } rows[] = {
        {"Ln(-1)", [&] { return vmlLn(A(neg.get()), A(y.get())); }, 33, 0},
        {"Ln(2) after", [&] { return vmlLn(A(two.get()), A(y.get())); }, 0, 0},
        {"Sqrt(-1)", [&] { return vmlSqrt(A(neg.get()), A(y.get())); }, 33, 0},
        {"Acos(2)", [&] { return vmlAcos(A(two.get()), A(y.get())); }, 33, 0},
        {"Ln(0)", [&] { return vmlLn(A(zero.get()), A(y.get())); }, 34, 0},
        {"Inv(0)", [&] { return vmlInv(A(zero.get()), A(y.get())); }, 34, 0},
        {"Exp(1000)", [&] { return vmlExp(A(big.get()), A(y.get())); }, 34, 0},
        {"Exp(-1000)", [&] { return vmlExp(A(tiny.get()), A(y.get())); }, 34, 0},
        {"Sin of nothing", [&] { return vmlSin(A(empty.get()), A(y.get())); }, 0, 0},
        {"Add, null b", [&] { return vmlAdd(A(one.get()), nullptr, A(y.get())); }, 13, 3},
        {"Add, null a", [&] { return vmlAdd(nullptr, A(one.get()), A(y.get())); }, 13, 2},
        {"Hypot, null y", [&] { return vmlHypot(A(one.get()), A(one.get()), nullptr); }, 13, 4},
        {"Cbrt, null y", [&] { return vmlCbrt(A(one.get()), nullptr); }, 13, 3},
        {"Modf, null fractions", [&] { return vmlModf(A(one.get()), A(y.get()), nullptr); }, 13, 4},
        {"Powx, null exponent", [&] { return vmlPowx(A(one.get()), nullptr, A(y.get())); }, 13, 3},
        {"CIS, null y", [&] { return vmlCIS(A(one.get()), nullptr); }, 13, 3},
        {"Sin, negative count", [&] { return vmlSin(A(bad.get()), A(y.get())); }, 22, 1},
    };
    for (const auto& r : rows) {
        // 77 is planted before each call. A row whose lastError is 0 proves the call left it
        // untouched.
        SetLastError(77);
        // Restores y's count to 1 before each call, so every row starts from the same output.
        y->count = 1;
        EXPECT_EQ(r.call(), r.status) << r.what;
        EXPECT_EQ(ZelGetLastError(), r.lastError ? r.lastError : 77) << r.what;
    }
    // Puts back the count the vector was created with.
    bad->count = 2;
}

TEST(AcceptanceVml, MessageTableByteForByte) {
    // The return value is the text length, for a real buffer and for a null one alike. Codes with
    // no entry, such as 14, 1, -2801 and -4031, read "Undefined error."
    const std::pair<int32_t, const char*> rows[] = {
        {0, ""},
        {13, "NULL pointer is passed."},
        {22, "The array dimension is not positive."},
        {33, "At least one of array values is out of a range of definition."},
        {34, "At least one of array values caused a singularity, overflow or underflow."},
        {-2000, "Requested functionality is not implemented."},
        {-2001, "Memory allocation failure."},
        {-2100, "Bad parameter: job."},
        {-2110, "Bad parameter: kind."},
        {-2120, "Bad parameter: mode."},
        {-2130, "Bad parameter: type."},
        {-2141, "Bad parameter: external_precision."},
        {-2142, "Bad parameter: internal_precision."},
        {-2200, "Task descriptor is corrupted."},
        {-2210, "A service function has failed."},
        {-2211, "Failure while editing the task."},
        {-2212, "You cannot edit this parameter."},
        {-2220, "Task commitment has failed."},
        {-2230, "Failure while copying the task."},
        {-2240, "Failure while deleting the task."},
        {-2300, "Bad argument or task parameter."},
        {-2301, "Bad parameter: dims."},
        {-2302, "Bad parameter: start."},
        {-2303, "Bad parameter: decimation."},
        {-2311, "Bad parameter: xshape."},
        {-2312, "Bad parameter: yshape."},
        {-2313, "Bad parameter: zshape."},
        {-2321, "Bad parameter: xstride."},
        {-2322, "Bad parameter: ystride."},
        {-2323, "Bad parameter: zstride."},
        {-2331, "Bad parameter: x."},
        {-2332, "Bad parameter: y."},
        {-2333, "Bad parameter: z."},
        {-2400, "Bad parameter: method."},
        {-2800, "Another error."},
        {14, "Undefined error."},
        {1, "Undefined error."},
        {-2801, "Undefined error."},
        {-4031, "Undefined error."},
    };
    for (const auto& [code, text] : rows) {
        char buf[ZEL_VML_MESSAGE_SIZE];
        // Filling with 'x' makes EXPECT_STREQ fail if no terminator is written.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(ZelGetVmlErrorString(code, buf), static_cast<int32_t>(std::strlen(text))) << code;
        EXPECT_STREQ(buf, text) << code;
        EXPECT_EQ(ZelGetVmlErrorString(code, nullptr), static_cast<int32_t>(std::strlen(text))) << code;
    }
}

// ---- Convolution and correlation --------------------------------------

TEST(AcceptanceConv, ValuesAgainstNumpy) {
    using Make = Vec (*)(const std::vector<double>&);
    // Runs the double and complex variants with the same steps. Width is used to size outputs and
    // cut the oracle.
    const struct {
        const char* variant;
        Make make;
        int width;  // doubles per element
    } kinds[] = {{"d", DVec, 1}, {"z", ZVec, 2}};
    for (const auto& k : kinds) {
        const std::string key = std::string("conv.") + k.variant;
        auto x = k.make(Want(key + ".x")), y = k.make(Want(key + ".y"));
        using Task = int32_t (*)(ZelArray*, ZelArray*, ZelArray*);
        for (const auto& [name, f] : {std::pair<const char*, Task>{"conv", vslConv}, {"corr", vslCorr}}) {
            const auto& full = Want(key + "." + name);
            // Output lengths 6, 4 and 8 test exact, cut-short and longer-than-full outputs. Each
            // run first plants 55 and expects success to reset the last error to 0.
            for (int len : {6, 4, 8}) {
                SetLastError(55);
                auto z = k.make(std::vector<double>(len * k.width, 9.0));
                EXPECT_EQ(f(A(x.get()), A(y.get()), A(z.get())), 0) << key << name << len;
                EXPECT_EQ(ZelGetLastError(), 0);
                // Lags past the full length read 0.
                std::vector<double> want(full.begin(), full.begin() + std::min<size_t>(full.size(), len * k.width));
                want.resize(len * k.width, 0.0);
                ExpectClose(Doubles(z.get()), want, 1e-14, key + "." + name + std::to_string(len));
            }
        }
    }
}

TEST(AcceptanceConv, RefusedShapesSkipTheExecution) {
    // Empty x gives -2311 and empty y gives -2312, as the rows below expect.
    auto x = DVec({1, 2, 3}), y = DVec({1, 1}), none = DVec({});
    for (const auto& f : {vslConv, vslCorr}) {
        const struct {
            ZelVector *x, *y;
            int32_t status;
        } rows[] = {{none.get(), y.get(), -2311}, {x.get(), none.get(), -2312}};
        for (const auto& r : rows) {
            // z is preset to 9 so that a refused shape is seen to skip the execution entirely.
            auto z = DVec({9, 9, 9, 9});
            SetLastError(55);
            EXPECT_EQ(f(A(r.x), A(r.y), A(z.get())), r.status);
            EXPECT_EQ(ZelGetLastError(), r.status);
            EXPECT_EQ(Doubles(z.get()), (std::vector<double>{9, 9, 9, 9}));
            char buf[ZEL_VML_MESSAGE_SIZE];
            ZelGetVmlErrorString(r.status, buf);
            EXPECT_STREQ(buf, r.status == -2311 ? "Bad parameter: xshape." : "Bad parameter: yshape.");
        }
        auto z0 = DVec({});
        // An empty output vector is refused with -2313, the z-shape code.
        EXPECT_EQ(f(A(x.get()), A(y.get()), A(z0.get())), -2313);
        EXPECT_EQ(ZelGetLastError(), -2313);
        // A missing object is named by its parameter.
        auto z = DVec({0, 0, 0, 0});
        // Null x, y and z give -2331, -2332 and -2333 respectively.
        EXPECT_EQ(f(nullptr, A(y.get()), A(z.get())), -2331);
        EXPECT_EQ(f(A(x.get()), nullptr, A(z.get())), -2332);
        EXPECT_EQ(f(A(x.get()), A(y.get()), nullptr), -2333);
        EXPECT_EQ(ZelGetLastError(), -2333);
    }
}

// ---- Summary statistics -------------------------------------------------

struct TaskRelease {
    // Deleter so a Task releases its handle through ZelVslFree.
    void operator()(ZelVslTask* t) const { ZelVslFree(t); }
};
using Task = std::unique_ptr<ZelVslTask, TaskRelease>;

// The worked example: columns (1, 5, 3) and (2, 0, 7).
const std::vector<double> kSmall = {1, 5, 3, 2, 0, 7};

// Creation copies the data matrix's shape into the handle: n = 3 observations (rows) and p = 2
// variables (columns). No estimates are registered yet.
TEST(AcceptanceSummary, CreationFillsTheHandle) {
    auto x = DMat(3, 2, kSmall);
    SetLastError(55);
    Task t(ZelVslAlloc(x.get()));
    ASSERT_TRUE(t);
    EXPECT_EQ(ZelGetLastError(), 0);
    EXPECT_EQ(ZelGetType(t.get()), 0u);
    EXPECT_EQ(t->status, 0);
    // The handle keeps the matrix pointer itself, not a copy.
    EXPECT_EQ(t->data, x.get());
    EXPECT_EQ(t->n, 3);
    EXPECT_EQ(t->p, 2);
    // Default storage codes are checked as exact values.
    EXPECT_EQ(t->data_storage, 0x10000);
    EXPECT_EQ(t->cov_storage, 1);
    EXPECT_EQ(t->cor_storage, 1);
    EXPECT_EQ(t->pooled_storage, 1);
    EXPECT_EQ(t->group_storage, 1);
    EXPECT_EQ(t->estimates, 0u);

    SetLastError(55);
    // Creating from null gives no handle and writes a last error other than 0 and the planted 55.
    EXPECT_EQ(ZelVslAlloc(nullptr), nullptr);
    EXPECT_NE(ZelGetLastError(), 0);
    EXPECT_NE(ZelGetLastError(), 55);
    ZelVslFree(nullptr);
}

TEST(AcceptanceSummary, RegistrationSetsBitsAndPreparesNewObjects) {
    using Reg = int32_t (*)(ZelVslTask*, void*);
    // Each registration is expected to set its bit. New objects are zeroed, except Min and Max,
    // which start from the first observation (1, 2). Cov and Cor take 3 slots, p(p + 1)/2 for p =
    // 2.
    const struct {
        const char* name;
        Reg reg;
        uint64_t bit;
        int size;
        double seeded;  // minima and maxima start from the first observations
    } rows[] = {
        {"Sum", ZelVslSum, 0x2000000, 2, 0},
        {"Mean", ZelVslMean, 0x1, 2, 0},
        {"Min", ZelVslMin, 0x400, 2, 1},
        {"Max", ZelVslMax, 0x800, 2, 1},
        {"R2", ZelVslMomentR2, 0x2, 2, 0},
        {"R3", ZelVslMomentR3, 0x4, 2, 0},
        {"R4", ZelVslMomentR4, 0x8, 2, 0},
        {"C2", ZelVslMomentC2, 0x10, 2, 0},
        {"C3", ZelVslMomentC3, 0x20, 2, 0},
        {"C4", ZelVslMomentC4, 0x40, 2, 0},
        {"VarC", ZelVslVarC, 0x200, 2, 0},
        {"Kurtosis", ZelVslKurtosis, 0x80, 2, 0},
        {"Skewness", ZelVslSkewness, 0x100, 2, 0},
        {"Cov", ZelVslCovMatrix, 0x1000, 3, 0},
        {"Cor", ZelVslCorMatrix, 0x2000, 3, 0},
        {"MedianAbsDev", ZelVslMedianAbsDeviations, 0x200000000, 2, 0},
        {"MeanAbsDev", ZelVslMeanAbsDeviations, 0x400000000, 2, 0},
    };
    auto x = DMat(3, 2, kSmall);
    Task t(ZelVslAlloc(x.get()));
    ASSERT_TRUE(t);
    auto other = DVec({4.0, 4.0});
    // Mean is registered on `other` first. Its bit 0x1 must stay set through every other
    // registration.
    ASSERT_EQ(ZelVslMean(t.get(), other.get()), 0);  // a bit and an object that must stay
    // Registering Mean zeroed `other`. Writing 4 back lets the last check prove that no later call
    // touched it.
    static_cast<double*>(other->data)[0] = 4.0;
    for (const auto& r : rows) {
        // Mean's row is skipped, since registering it again would replace `other`.
        if (r.bit == 0x1) continue;
        auto o = DVec(std::vector<double>(r.size, 7.0));
        EXPECT_EQ(r.reg(t.get(), o.get()), 0) << r.name;
        // Only this row's bit is added to Mean's. The previous row cleared its own bit by
        // registering null.
        EXPECT_EQ(t->estimates, r.bit | 0x1) << r.name;
        const std::vector<double> fresh = r.seeded ? std::vector<double>{1, 2} : std::vector<double>(r.size, 0.0);
        EXPECT_EQ(Doubles(o.get()), fresh) << r.name;
        // The same object again keeps what it holds.
        static_cast<double*>(o->data)[0] = 5.0;
        // Re-registering the object already registered does not reset it, so 5 survives.
        EXPECT_EQ(r.reg(t.get(), o.get()), 0) << r.name;
        EXPECT_EQ(Doubles(o.get())[0], 5.0) << r.name;
        // Null stops the estimate; the previous object is left alone, and
        // is new again afterwards.
        EXPECT_EQ(r.reg(t.get(), nullptr), 0) << r.name;
        EXPECT_EQ(t->estimates, 0x1u) << r.name;
        EXPECT_EQ(Doubles(o.get())[0], 5.0) << r.name;
        // After a null registration, the same object counts as new again and is zeroed or
        // reseeded.
        EXPECT_EQ(r.reg(t.get(), o.get()), 0) << r.name;
        EXPECT_EQ(Doubles(o.get()), fresh) << r.name;
        EXPECT_EQ(r.reg(t.get(), nullptr), 0) << r.name;
    }
    // Only element 0 is read, since `other` holds the value planted at 994.
    EXPECT_EQ(Doubles(other.get(), 1)[0], 4.0);
}

TEST(AcceptanceSummary, WorkedExampleOfThreeObservations) {
    auto x = DMat(3, 2, kSmall);
    Task t(ZelVslAlloc(x.get()));
    ASSERT_TRUE(t);
    auto sum = DVec({9, 9}), mean = DVec({9, 9}), mn = DVec({9, 9}), mx = DVec({9, 9});
    auto r2 = DVec({9, 9}), c2 = DVec({9, 9});
    // Min is seeded with the first row (1, 2) as soon as it is registered, before any compute.
    ASSERT_EQ(ZelVslMin(t.get(), mn.get()), 0);
    EXPECT_EQ(Doubles(mn.get()), (std::vector<double>{1, 2}));
    ASSERT_EQ(ZelVslMax(t.get(), mx.get()), 0);
    ASSERT_EQ(ZelVslSum(t.get(), sum.get()), 0);
    ASSERT_EQ(ZelVslMean(t.get(), mean.get()), 0);
    ASSERT_EQ(ZelVslMomentR2(t.get(), r2.get()), 0);
    ASSERT_EQ(ZelVslMomentC2(t.get(), c2.get()), 0);
    // Outputs holding stale values are reset by a fresh start.
    for (auto* o : {sum.get(), mean.get(), r2.get(), c2.get(), mn.get(), mx.get()})
        static_cast<double*>(o->data)[1] = -50;
    // Mode 0 starts afresh. Mode 1, used in the two-block test, adds to what is accumulated.
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    EXPECT_EQ(Doubles(sum.get()), (std::vector<double>{9, 9}));
    // Columns (1, 5, 3) and (2, 0, 7) give sums 9 and 9, means 3 and 3, minima 1 and 0, and maxima
    // 5 and 7.
    EXPECT_EQ(Doubles(mean.get()), (std::vector<double>{3, 3}));
    EXPECT_EQ(Doubles(mn.get()), (std::vector<double>{1, 0}));
    EXPECT_EQ(Doubles(mx.get()), (std::vector<double>{5, 7}));
    // Raw 2nd moments: (1 + 25 + 9)/3 = 35/3 and (4 + 0 + 49)/3 = 53/3.
    ExpectClose(Doubles(r2.get()), {35.0 / 3, 53.0 / 3}, 1e-15, "raw 2nd moments");
    // Unbiased central moments divide by n - 1 = 2: (4 + 4 + 0)/2 = 4 and (1 + 9 + 16)/2 = 13.
    ExpectClose(Doubles(c2.get()), {4, 13}, 1e-14, "unbiased 2nd central moments");
    // With no weights, each observation counts 1, so the weight sums are 3.
    EXPECT_EQ(t->weight_sums[0], 3.0);
    EXPECT_EQ(t->weight_sums[1], 3.0);
    // Null weights restart the weight sums; so do weights the kit refuses.
    EXPECT_EQ(ZelVslWeight(t.get(), nullptr), 0);
    EXPECT_EQ(t->weight_sums[0], 0.0);
    EXPECT_EQ(t->weight_sums[1], 0.0);
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    // Two weights for three observations are refused. The status is kept and the weight sums stay
    // at the 0 the null call left.
    auto shortWeights = DVec({1.0, 1.0});
    EXPECT_NE(ZelVslWeight(t.get(), shortWeights.get()), 0);
    EXPECT_NE(t->status, 0);
    EXPECT_EQ(t->weight_sums[0], 0.0);
    EXPECT_EQ(t->weight_sums[1], 0.0);
}

TEST(AcceptanceSummary, DataOfAnotherWidthIsRefused) {
    // The task starts with 2 columns. `wide` has 3 and `tall` has 2 columns over 5 rows.
    auto x = DMat(3, 2, kSmall), wide = DMat(4, 3), tall = DMat(5, 2);
    Task t(ZelVslAlloc(x.get()));
    ASSERT_TRUE(t);
    // A matrix of another width is refused without replacing the data or the observation count.
    const int32_t s = ZelVslData(t.get(), wide.get());
    EXPECT_NE(s, 0);
    EXPECT_EQ(t->status, s);
    EXPECT_EQ(t->data, x.get());
    EXPECT_EQ(t->n, 3);
    // Missing-value imputation of data without the marker answers 0 and
    // leaves the status alone.
    EXPECT_EQ(ZelVslComputeMissing(t.get(), 2, 0.001, 5, 5), 0);
    EXPECT_EQ(t->status, s);
    // Same width, more rows: accepted, and n follows the new matrix.
    EXPECT_EQ(ZelVslData(t.get(), tall.get()), 0);
    EXPECT_EQ(t->data, tall.get());
    EXPECT_EQ(t->n, 5);
    const double marker = ZelVslMissingValue();
    uint64_t bits;
    std::memcpy(&bits, &marker, 8);
    EXPECT_EQ(bits, 0xFFF8000000000000u);

    // With a marked element the imputation runs and reports only its status;
    // the data keep the marker.
    std::vector<double> values = Want("sum.x");
    // Index 4 of the column-major 9 x 3 data is observation 4 of the first variable.
    values[4] = marker;
    auto holed = DMat(9, 3, values);
    Task u(ZelVslAlloc(holed.get()));
    ASSERT_TRUE(u);
    EXPECT_EQ(ZelVslComputeMissing(u.get(), 2, 0.001, 4, 5), 0);
    EXPECT_EQ(u->missing_param_count, 5);
    // The five arguments are stored in the order shown, ending with 1, which the call did not
    // pass.
    EXPECT_EQ(std::vector<double>(u->missing_params, u->missing_params + 5), (std::vector<double>{4, 5, 0.001, 2, 1}));
    EXPECT_EQ(u->missing_initial_count, 0);
    EXPECT_EQ(u->missing_simulated_count, 2);          // copies x missing
    // For p = 3: 3 x 4 / 2 + 3 = 9 values, times 2 copies, times 5 iterations, gives 90.
    EXPECT_EQ(u->missing_estimates_count, 9 * 2 * 5);  // (p(p+1)/2 + p) x copies x iterations
    // The data matrix is compared byte by byte, so the marker must remain where it was put.
    EXPECT_EQ(std::memcmp(holed->data, values.data(), values.size() * sizeof(double)), 0);
    // A first argument of 0 is refused with -4051, and the code is kept in the handle.
    EXPECT_EQ(ZelVslComputeMissing(u.get(), 0, 0.001, 5, 5), -4051);
    EXPECT_EQ(u->status, -4051);
}

TEST(AcceptanceSummary, WeightedEstimatesAgainstNumpy) {
    // Nine observations of three variables. Cov and Cor hold 6 = 3 x 4 / 2 values each.
    const int n = 9, p = 3;
    auto x = DMat(n, p, Want("sum.x"));
    auto w = DVec(Want("sum.w"));
    Task t(ZelVslAlloc(x.get()));
    ASSERT_TRUE(t);
    // Weights must be registered before compute for the weighted oracle values to apply.
    ASSERT_EQ(ZelVslWeight(t.get(), w.get()), 0);
    auto mean = DVec(std::vector<double>(p)), r2 = DVec(std::vector<double>(p)), c2 = DVec(std::vector<double>(p));
    auto cov = DVec(std::vector<double>(6)), cor = DVec(std::vector<double>(6));
    ASSERT_EQ(ZelVslMean(t.get(), mean.get()), 0);
    ASSERT_EQ(ZelVslMomentR2(t.get(), r2.get()), 0);
    ASSERT_EQ(ZelVslMomentC2(t.get(), c2.get()), 0);
    ASSERT_EQ(ZelVslCovMatrix(t.get(), cov.get()), 0);
    ASSERT_EQ(ZelVslCorMatrix(t.get(), cor.get()), 0);
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    ExpectClose(Doubles(mean.get()), Want("sum.w.mean"), 1e-13, "weighted means");
    ExpectClose(Doubles(c2.get()), Want("sum.w.central2"), 1e-12, "weighted unbiased variance");
    ExpectClose(Doubles(cov.get()), Want("sum.w.cov"), 1e-12, "weighted covariance");
    ExpectClose(Doubles(cor.get()), Want("sum.w.cor"), 1e-12, "weighted correlation");
    // 0, 2 and 5 are the diagonal slots of the packed 3 x 3 result (i(i + 1)/2 + i for i = 0, 1,
    // 2). They must be exactly 1, not just close.
    for (int i : {0, 2, 5}) EXPECT_EQ(Doubles(cor.get())[i], 1.0);
}

// Two blocks accumulated equal the whole data set at once.
TEST(AcceptanceSummary, TwoBlocksAgainstScipy) {
    // The first 5 observations form block 1 and the other 4 form block 2.
    const int n = 9, p = 3, first = 5;
    const auto& all = Want("sum.x");
    std::vector<double> b1, b2;
    for (int k = 0; k < p; ++k)
        for (int i = 0; i < n; ++i) (i < first ? b1 : b2).push_back(all[k * n + i]);
    auto x1 = DMat(first, p, b1), x2 = DMat(n - first, p, b2);
    Task t(ZelVslAlloc(x1.get()));
    ASSERT_TRUE(t);
    const struct {
        const char* name;
        int32_t (*reg)(ZelVslTask*, void*);
        int size;
    } outs[] = {
        {"sum.u.central2", ZelVslMomentC2, 3}, {"sum.u.cov", ZelVslCovMatrix, 6},
        {"sum.u.skewness", ZelVslSkewness, 3}, {"sum.u.kurtosis", ZelVslKurtosis, 3},
        {"sum.u.variation", ZelVslVarC, 3},
    };
    auto mean = DVec(std::vector<double>(p)), r2 = DVec(std::vector<double>(p)), cor = DVec(std::vector<double>(6));
    ASSERT_EQ(ZelVslMean(t.get(), mean.get()), 0);
    ASSERT_EQ(ZelVslMomentR2(t.get(), r2.get()), 0);
    ASSERT_EQ(ZelVslCorMatrix(t.get(), cor.get()), 0);
    std::vector<Vec> o;
    for (const auto& r : outs) {
        o.push_back(DVec(std::vector<double>(r.size)));
        ASSERT_EQ(r.reg(t.get(), o.back().get()), 0) << r.name;
    }
    // Mode 0 computes block 1 from scratch. The correlation diagonal is exact 1 already after this
    // first block.
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    for (int i : {0, 2, 5}) EXPECT_EQ(Doubles(cor.get())[i], 1.0);
    // The new block has the same width. Only n changes, to 4.
    ASSERT_EQ(ZelVslData(t.get(), x2.get()), 0);
    EXPECT_EQ(t->n, n - first);
    // Mode 1 adds block 2 to the accumulated state. The outputs should then match the oracle for
    // all 9 observations at once.
    ASSERT_EQ(ZelVslCompute(t.get(), 1, 0.01), 0);
    for (size_t i = 0; i < o.size(); ++i) ExpectClose(Doubles(o[i].get()), Want(outs[i].name), 1e-12, outs[i].name);
    for (int i : {0, 2, 5}) EXPECT_EQ(Doubles(cor.get())[i], 1.0);
    // Unit weights over 5 + 4 observations sum to 9.
    EXPECT_EQ(t->weight_sums[0], 9.0);
    EXPECT_EQ(t->weight_sums[1], 9.0);

    // Partial covariance and correlation from the accumulated covariance.
    auto idx = IVec({1, 1, -1});
    Mat pcov(ZelMatrixAlloc(2, 2, 0, 0, ZEL_SYMMETRIC | ZEL_DENSE | ZEL_DOUBLE));
    Mat pcor(ZelMatrixAlloc(2, 2, 0, 0, ZEL_SYMMETRIC | ZEL_DENSE | ZEL_DOUBLE));
    EXPECT_EQ(ZelVslPartialCovCor(t.get(), pcov.get(), pcor.get(), idx.get()), 0);
    ExpectClose(Doubles(pcov.get()), Want("sum.partial.cov"), 1e-12, "partial covariance");
    ExpectClose(Doubles(pcor.get()), Want("sum.partial.cor"), 1e-12, "partial correlation");
    // The partial correlation's diagonal must be exactly 1.
    EXPECT_EQ(Doubles(pcor.get())[0], 1.0);
    EXPECT_EQ(Doubles(pcor.get())[2], 1.0);

    // A full-rank correlation parametrises to itself, with a unit diagonal.
    auto par = DVec(std::vector<double>(6, 9.0));
    EXPECT_EQ(ZelVslParametrizeCor(t.get(), par.get()), 0);
    ExpectClose(Doubles(par.get()), Doubles(cor.get()), 1e-10, "parametrised correlation");
    for (int i : {0, 2, 5}) EXPECT_EQ(Doubles(par.get())[i], 1.0);
    // The registered correlation shows the kit's own diagonal until the next compute.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(Doubles(cor.get())[i * (i - 1) / 2 + i - 1], t->saved_diagonal[i - 1]);
    // Computing again in mode 1 restores the unit diagonal.
    ASSERT_EQ(ZelVslCompute(t.get(), 1, 0.01), 0);
    for (int i : {0, 2, 5}) EXPECT_EQ(Doubles(cor.get())[i], 1.0);
}

TEST(AcceptanceSummary, QuantilesOrderStatisticsAndStreaming) {
    const int n = 9, p = 3;
    auto x = DMat(n, p, Want("sum.x"));
    Task t(ZelVslAlloc(x.get()));
    ASSERT_TRUE(t);
    auto orders = DVec(Want("sum.orders"));
    // 3 orders for 3 variables give 9 quantiles. The order statistics are the 9 sorted
    // observations of each of the 3 variables, 27 values.
    auto q = DVec(std::vector<double>(9)), os = DVec(std::vector<double>(27));
    ASSERT_EQ(ZelVslQuantile(t.get(), orders.get(), q.get(), os.get()), 0);
    EXPECT_EQ(t->quantile_order_count, 3);
    ExpectClose(Doubles(q.get()), Want("sum.quantiles"), 1e-13, "quantiles");
    // Order statistics are the data values themselves, so they must match with tolerance 0.
    ExpectClose(Doubles(os.get()), Want("sum.orderstats"), 0, "order statistics");
    auto q2 = DVec(std::vector<double>(9));
    // Quantiles can be asked without an order-statistics object.
    ASSERT_EQ(ZelVslQuantile(t.get(), orders.get(), q2.get(), nullptr), 0);
    ExpectClose(Doubles(q2.get()), Want("sum.quantiles"), 1e-13, "quantiles alone");
    auto mad = DVec(std::vector<double>(3)), meanad = DVec(std::vector<double>(3));
    ASSERT_EQ(ZelVslMedianAbsDeviations(t.get(), mad.get()), 0);
    ASSERT_EQ(ZelVslMeanAbsDeviations(t.get(), meanad.get()), 0);
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    ExpectClose(Doubles(mad.get()), Want("sum.u.mad"), 1e-13, "median absolute deviations");
    ExpectClose(Doubles(meanad.get()), Want("sum.u.meanad"), 1e-13, "mean absolute deviations");

    // Streaming quantiles need both the orders and the output.
    auto sq = DVec(std::vector<double>(3, 7.0));
    auto median = DVec({0.5});
    // The streaming output is set, but null orders leave the order count at 0. The compute below
    // then writes 0 over the 7s.
    EXPECT_EQ(ZelVslStreamQuantileMatrix(t.get(), sq.get()), 0);
    EXPECT_EQ(ZelVslStreamQuantileOrder(t.get(), nullptr), 0);
    EXPECT_EQ(t->stream_order_count, 0);
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.001), 0);
    EXPECT_EQ(Doubles(sq.get()), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(ZelVslStreamQuantileOrder(t.get(), median.get()), 0);
    EXPECT_EQ(t->stream_order_count, 1);
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.001), 0);
    EXPECT_EQ(t->stream_accuracy, 0.001);
    const auto& want = Want("sum.quantiles");
    // Elements 1, 4 and 7 are the second order of each variable in the oracle's quantile layout.
    // The streaming result must match them exactly.
    ExpectClose(Doubles(sq.get()), {want[1], want[4], want[7]}, 0, "exact streaming medians");

    // An order the kit refuses stops a fresh compute right after the reset:
    // outputs zeroed, no unit correlation diagonal.
    auto cor = DVec(std::vector<double>(6));
    ASSERT_EQ(ZelVslCorMatrix(t.get(), cor.get()), 0);
    // A good compute first puts 1 on the correlation diagonal. The failure below can then be seen
    // to remove it.
    ASSERT_EQ(ZelVslCompute(t.get(), 0, 0.01), 0);
    EXPECT_EQ(Doubles(cor.get())[0], 1.0);
    auto beyond = DVec({1.5});
    // Registering an order above 1 is accepted. The refusal comes only when computing.
    EXPECT_EQ(ZelVslStreamQuantileOrder(t.get(), beyond.get()), 0);
    const int32_t st = ZelVslCompute(t.get(), 0, 0.01);
    EXPECT_NE(st, 0);
    EXPECT_EQ(t->status, st);
    // The failed compute stops after its reset: the correlation, saved diagonal and absolute
    // deviations are all 0.
    EXPECT_EQ(Doubles(cor.get()), std::vector<double>(6, 0.0));
    EXPECT_EQ(std::vector<double>(t->saved_diagonal, t->saved_diagonal + 3), std::vector<double>(3, 0.0));
    EXPECT_EQ(Doubles(mad.get()), std::vector<double>(3, 0.0));
}

TEST(AcceptanceSummary, PooledAndGroupCovariance) {
    const int n = 9, p = 3;
    auto x = DMat(n, p, Want("sum.x"));
    Task t(ZelVslAlloc(x.get()));
    ASSERT_TRUE(t);
    std::vector<int32_t> g;
    // Group numbers are stored in the oracle as doubles and converted to integers for the group
    // vector.
    for (double v : Want("sum.pooled.groups")) g.push_back(static_cast<int32_t>(v));
    // req has two entries, and the group outputs are sized for two groups: 2 x 3 means and 2 x 6
    // packed covariances.
    auto groups = IVec(g), req = IVec({1, 1});
    auto pm = DVec(std::vector<double>(p)), pc = DVec(std::vector<double>(6));
    auto gm = DVec(std::vector<double>(6)), gc = DVec(std::vector<double>(12));
    // The pooled and group estimates are all produced by this one call, with no separate compute.
    ASSERT_EQ(ZelVslPooledGroupCov(t.get(), groups.get(), pm.get(), pc.get(), req.get(), gm.get(), gc.get()), 0);
    ExpectClose(Doubles(pm.get()), Want("sum.pooled.means"), 1e-13, "pooled means");
    ExpectClose(Doubles(pc.get()), Want("sum.pooled.cov"), 1e-12, "pooled covariance");
    ExpectClose(Doubles(gm.get()), Want("sum.group.means"), 1e-13, "group means");
    ExpectClose(Doubles(gc.get()), Want("sum.group.cov"), 1e-12, "group covariances");
}

// Forty points on a tilted line with noise, one far away.
TEST(AcceptanceSummary, OutliersAndRobustEstimates) {
    const int n = 40;
    // Column 0 holds x and column n onward holds y, so v is a column-major 40 x 2 matrix.
    std::vector<double> v(2 * n);
    for (int i = 0; i < n; ++i) {
        v[i] = i * 0.25 + std::sin(i * 1.7);
        v[n + i] = 2.0 - i * 0.1 + std::cos(i * 2.3);
    }
    // Observation 7 is moved far from the line in both variables.
    v[7] = 300.0;
    v[n + 7] = -250.0;
    auto x = DMat(n, 2, v);
    Task t(ZelVslAlloc(x.get()));
    ASSERT_TRUE(t);
    // Weights are preset to 5. The outlier call overwrites every one with a 0 or 1 mark.
    auto w = DVec(std::vector<double>(n, 5.0));
    ASSERT_EQ(ZelVslOutlier(t.get(), w.get(), 1, 0.05, 0.005), 0);
    EXPECT_EQ(t->outlier_param_count, 3);
    EXPECT_EQ(std::vector<double>(t->outlier_params, t->outlier_params + 3), (std::vector<double>{1, 0.05, 0.005}));
    const auto weights = Doubles(w.get());
    EXPECT_EQ(weights[7], 0.0);
    int kept = 0;
    for (double e : weights) {
        EXPECT_TRUE(e == 0.0 || e == 1.0) << e;
        kept += e == 1.0;
    }
    // The far point is dropped, and at most 4 of the 40 points may be marked as outliers.
    EXPECT_GE(kept, 36);

    auto mean = DVec({0, 0}), cov = DVec({0, 0, 0});
    ASSERT_EQ(ZelVslMean(t.get(), mean.get()), 0);
    ASSERT_EQ(ZelVslCovMatrix(t.get(), cov.get()), 0);
    // The robust call fills the registered mean and covariance objects directly.
    ASSERT_EQ(ZelVslRobustStat(t.get(), 0.2, 0.001, 0.0001, 100), 0);
    EXPECT_EQ(t->robust_storage, 1);
    EXPECT_EQ(t->robust_param_count, 4);
    EXPECT_EQ(std::vector<double>(t->robust_params, t->robust_params + 4),
              (std::vector<double>{0.2, 0.001, 0.0001, 100}));
    // The robust centre sits with the bulk, far from the plain mean (about 12, -8).
    const auto m = Doubles(mean.get());
    // The bulk's centre: x averages 0.25 x 19.5 = 4.875 plus small sine terms, and y averages 2 -
    // 0.1 x 19.5 = 0.05 plus small cosine terms.
    EXPECT_NEAR(m[0], 39 * 0.25 / 2, 2.0);
    EXPECT_NEAR(m[1], 2.0 - 39 * 0.1 / 2, 1.0);
    // The far point alone would push the first variance far past 50.
    EXPECT_LT(Doubles(cov.get())[0], 50.0);
}

// Calls the kit refuses: the status is returned, kept in the handle, and
// named by the handle's message.
TEST(AcceptanceSummary, RefusedCallsKeepTheKitStatus) {
    auto x = DMat(9, 3, Want("sum.x"));
    auto orders = DVec(Want("sum.orders"));
    auto os = DVec(std::vector<double>(27)), out = DVec(std::vector<double>(6)), sq = DVec(std::vector<double>(9));
    // `beyond` holds an order above 1, and `negative` a negative weight for observation 4.
    auto beyond = DVec({0.5, 1.5, 0.2}), negative = DVec({1, 1, 1, 1, -1, 1, 1, 1, 1});
    auto idx = IVec({1, 1, -1});
    Mat pcov(ZelMatrixAlloc(2, 2, 0, 0, ZEL_SYMMETRIC | ZEL_DENSE | ZEL_DOUBLE));
    const struct {
        const char* what;
        std::function<int32_t(ZelVslTask*)> call;
        int32_t status;
        const char* text;
    } rows[] = {
        {"robust estimates without means", [&](ZelVslTask* t) { return ZelVslRobustStat(t, 0.2, 0.001, 0.001, 10); },
         -4028, "array of robust means is not defined"},
        {"parametrisation without a correlation", [&](ZelVslTask* t) { return ZelVslParametrizeCor(t, out.get()); },
         -4071, "correlation matrix to be parametrized is not defined"},
        {"partial covariance without the correlation",
         [&](ZelVslTask* t) { return ZelVslPartialCovCor(t, pcov.get(), nullptr, idx.get()); }, -4047,
         "partial correlation matrix is not defined"},
        {"order statistics without quantiles",
         [&](ZelVslTask* t) { return ZelVslQuantile(t, orders.get(), nullptr, os.get()); }, -4023,
         "array of quantiles is not defined"},
        {"streaming order above 1",
         [&](ZelVslTask* t) {
             // The streaming rows register the output and orders, then fail only when compute
             // checks them.
             ZelVslStreamQuantileMatrix(t, sq.get());
             ZelVslStreamQuantileOrder(t, beyond.get());
             return ZelVslCompute(t, 0, 0.01);
         },
         -4069, "bad quantile order for streaming data"},
        {"streaming accuracy 0",
         [&](ZelVslTask* t) {
             ZelVslStreamQuantileMatrix(t, sq.get());
             ZelVslStreamQuantileOrder(t, orders.get());
             return ZelVslCompute(t, 0, 0.0);
         },
         -4067, "bad parameters of quantile computation algorithm for streaming data"},
        {"negative weight",
         [&](ZelVslTask* t) {
             ZelVslWeight(t, negative.get());
             return ZelVslCompute(t, 0, 0.01);
         },
         -4005, "array of weights contains negative values"},
    };
    // Every row gets a fresh task, so no earlier registration changes the outcome.
    for (const auto& r : rows) {
        Task t(ZelVslAlloc(x.get()));
        ASSERT_TRUE(t);
        SetLastError(55);
        EXPECT_EQ(r.call(t.get()), r.status) << r.what;
        EXPECT_EQ(t->status, r.status) << r.what;
        EXPECT_EQ(ZelGetLastError(), 55) << r.what;  // only creation writes the last error
        char buf[ZEL_VSL_MESSAGE_SIZE];
        // The message is read from the handle's status. Its returned length must match the written
        // text.
        const int32_t length = ZelGetVslErrorString(t.get(), buf);
        EXPECT_EQ(length, static_cast<int32_t>(std::strlen(buf)));
        EXPECT_NE(std::string(buf).find(r.text), std::string::npos) << buf;
    }
}

TEST(AcceptanceSummary, PartialIndexCount) {
    // Expected counts: the number of entries equal to 1 when the list also holds a -1. Otherwise
    // -1 when there is no 1 (as for an empty list), -2 when there is no -1, and -3 when an entry
    // is neither 1 nor -1.
    const struct {
        std::vector<int32_t> idx;
        int32_t count;
    } rows[] = {
        {{1, -1, 1}, 2},  {{1, 1}, -2}, {{-1, -1}, -1},  {{1, 0}, -3}, {{}, -1},
        {{-1, 1, -1}, 1}, {{2, 1}, -3}, {{1, 1, 5}, -3}, {{1}, -2},
    };
    for (const auto& r : rows) {
        auto v = IVec(r.idx);
        EXPECT_EQ(ZelVslPartialCount(v.get()), r.count) << r.idx.size();
    }
}

}  // namespace

// Separate plans, convolutions and tasks on four threads give the results of
// one thread.
TEST(AcceptanceThreads, SeparateObjectsGiveSingleThreadedResults) {
    // Each seed builds its own data and objects, so threads share nothing but the library itself.
    zel::test::ExpectSameOnFourThreads([](int seed, std::vector<double>* out) {
        std::vector<double> data(24);
        // Each seed gives a different input, so the four results differ and a mixed-up run would
        // show.
        for (int k = 0; k < 24; ++k) data[k] = std::sin(0.37 * k * (seed + 1));
        // Twenty rounds per seed lengthen the time the threads overlap.
        for (int round = 0; round < 20; ++round) {
            Plan p = MakePlan(1, {4, 6});
            // Copies 24 doubles into the plan's own 4 x 6 input, which is row-major with strides
            // {0, 6, 1, -1}.
            std::memcpy(p->input, data.data(), 24 * sizeof(double));
            ZelFftComputeFoward(p.get(), 1, 1);
            const double* o = reinterpret_cast<const double*>(p->output);
            // 32 doubles are the 16 stored complex outputs of a real 4 x 6 plan.
            out->insert(out->end(), o, o + 32);
            auto x = DVec(std::vector<double>(data.begin(), data.begin() + 7)), y = DVec(data);
            // 30 = 7 + 24 - 1, the full convolution length of inputs of 7 and 24 elements.
            auto z = DVec(std::vector<double>(30));
            vslConv(A(x.get()), A(y.get()), A(z.get()));
            const auto zv = Doubles(z.get());
            out->insert(out->end(), zv.begin(), zv.end());
            // The same 24 values as 8 observations of 3 variables. The covariance takes 6 packed
            // slots.
            auto m = DMat(8, 3, data);
            Task t(ZelVslAlloc(m.get()));
            auto cov = DVec(std::vector<double>(6));
            ZelVslCovMatrix(t.get(), cov.get());
            ZelVslCompute(t.get(), 0, 0.01);
            const auto cv = Doubles(cov.get());
            out->insert(out->end(), cv.begin(), cv.end());
        }
    });
}
