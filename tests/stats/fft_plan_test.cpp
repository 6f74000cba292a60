// FFT plans: positions and mirroring, pages and run ranges, scales, statuses
// and messages, transforms against numpy (data/fft_vectors.txt, made by
// gen_fft_vectors.py), the checks on objects, and plans on several threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/service.hpp"
#include "stats/fft_plan.hpp"
#include "support/owners.hpp"
#include "transform_test_support.hpp"
#include "zel/zel.h"

namespace {

// Deleter for the unique_ptr below: every plan a test makes is handed to ZelFftFree when its Plan
// leaves scope, including when an ASSERT returns early from a test.
struct PlanRelease {
    void operator()(ZelFftPlan* p) const { ZelFftFree(p); }
};
using Plan = std::unique_ptr<ZelFftPlan, PlanRelease>;

// Builds a plan over `lengths.size()` dimensions. Null `in` and `out` make the plan use its own
// buffers, while an object makes the plan read or write that object. On refusal the Plan holds
// null and the reason is read from ZelFftLastStatus.
Plan Make(int32_t kind, std::vector<int32_t> lengths, int32_t pages = 1, ZelArray* in = nullptr,
          ZelArray* out = nullptr) {
    // The vector is taken by value, so `lengths.data()` stays valid for the whole call, even when
    // the caller passes a braced list.
    return Plan(ZelFftAlloc(kind, static_cast<int32_t>(lengths.size()), lengths.data(), pages, in, out));
}

// Passes a matrix owner's object where the plan API expects a ZelArray. The tests then read and
// write its `data`, `rows` and `count` through the matrix and vector types.
ZelArray* Obj(const zel::MatrixOwner& m) { return reinterpret_cast<ZelArray*>(m.get()); }
ZelArray* Obj(const zel::VectorOwner& v) { return reinterpret_cast<ZelArray*>(v.get()); }

// Checks the message contract as well as the text. The returned count equals the strlen of what
// was written, and a null buffer returns that same count without writing anything. The buffer is
// ZEL_FFT_MESSAGE_SIZE long, which the status-text test keeps every text below.
std::string Message(const ZelFftPlan* p) {
    char text[ZEL_FFT_MESSAGE_SIZE];
    const uint64_t n = ZelGetFftErrorString(p, text);
    EXPECT_EQ(n, std::strlen(text));
    EXPECT_EQ(ZelGetFftErrorString(p, nullptr), n);
    return text;
}

constexpr int32_t kReal = ZEL_FFT_REAL;
constexpr int32_t kComplex = ZEL_FFT_COMPLEX;
constexpr ZelTypeFlags kComplexMatrix = ZEL_GENERAL | ZEL_DENSE | ZEL_COMPLEX;
constexpr ZelTypeFlags kDoubleMatrix = ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE;
constexpr ZelTypeFlags kComplexVector = ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX;
constexpr ZelTypeFlags kDoubleVector = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;

// Each case gives the expected strides, the distances (elements per page on each side), and where
// one multi-index lands in the output. For real {4,6} the stored half spectrum has 6/2+1 = 4
// columns, so the output distance is 4*4 = 16. Index {1,5} is past the stored half, so it mirrors
// to {(4-1)%4, 6-5} = {3,1}. That gives 3*4+1 = 13 with `conjugate` set. Index {3,3} is stored as
// is, at 15.
TEST(FftPlan, StridesDistancesAndMirroredPositions) {
    struct Case {
        int32_t kind;
        std::vector<int32_t> lengths;
        std::vector<int32_t> in_strides, out_strides;
        int32_t d, c;
        std::vector<int32_t> index;
        int64_t position;
        bool conjugate;
    };
    const Case cases[] = {
        {kReal, {8}, {0, 1, -1}, {0, 1, -1}, 8, 5, {5}, 3, true},
        {kReal, {8}, {0, 1, -1}, {0, 1, -1}, 8, 5, {4}, 4, false},
        {kReal, {7}, {0, 1, -1}, {0, 1, -1}, 7, 4, {4}, 3, true},
        {kReal, {7}, {0, 1, -1}, {0, 1, -1}, 7, 4, {3}, 3, false},
        {kReal, {4, 6}, {0, 6, 1, -1}, {0, 4, 1, -1}, 24, 16, {1, 5}, 13, true},
        {kReal, {4, 6}, {0, 6, 1, -1}, {0, 4, 1, -1}, 24, 16, {3, 3}, 15, false},
        {kReal, {4, 6}, {0, 6, 1, -1}, {0, 4, 1, -1}, 24, 16, {0, 0}, 0, false},
        {kComplex, {4, 6}, {0, 6, 1, -1}, {0, 6, 1, -1}, 24, 24, {1, 5}, 11, false},
        {kComplex, {3, 4, 5}, {0, 20, 5, 1, -1}, {0, 20, 5, 1, -1}, 60, 60, {2, 1, 4}, 49, false},
        {kReal, {3, 4, 5}, {0, 20, 5, 1, -1}, {0, 12, 3, 1, -1}, 60, 36, {2, 1, 4}, 1 * 12 + 3 * 3 + 1, true},
    };
    // For real {3,4,5} the last dimension keeps 5/2+1 = 3 entries, so the output strides are
    // {12,3,1}. Index {2,1,4} mirrors to {1,3,1}, which gives 12+9+1 = 22, conjugated. Complex
    // plans never mirror: {2,1,4} lands at 40+5+4 = 49.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lengths " << c.lengths.size() << " first " << c.lengths[0]);
        Plan p = Make(c.kind, c.lengths);
        ASSERT_NE(p, nullptr);
        // The stride arrays hold dims+2 entries, bracketed by the 0 and -1 the cases list. That is
        // why the copies below read `n + 2` elements.
        const int32_t n = p->dims;
        EXPECT_EQ(std::vector<int32_t>(p->input_strides, p->input_strides + n + 2), c.in_strides);
        EXPECT_EQ(std::vector<int32_t>(p->output_strides, p->output_strides + n + 2), c.out_strides);
        EXPECT_EQ(p->input_distance, c.d);
        EXPECT_EQ(p->output_distance, c.c);
        EXPECT_EQ(p->domain, c.kind == kReal ? 33 : 32);
        bool conjugate = false;
        // `conjugate` starts false on each case, so a case that expects false also checks that the
        // call does not set it by mistake.
        EXPECT_EQ(ZelFftOutputIndex(p.get(), c.index.data(), n, &conjugate, 0), c.position);
        EXPECT_EQ(conjugate, c.conjugate);
    }
}

// With an input object, the plan's input pointer is the matrix's own storage, read column-major.
// For a 4x6 matrix, element (i,j) sits at i + 4j: (2,3) lands at 14. The strides {0,1,4,-1} say
// the same.
TEST(FftPlan, ObjectStorageIsReadColumnMajor) {
    zel::MatrixOwner in(ZelMatrixAlloc(4, 6, 0, 0, kComplexMatrix));
    Plan p = Make(kComplex, {4, 6}, 1, Obj(in));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<int32_t>(p->input_strides, p->input_strides + 4), (std::vector<int32_t>{0, 1, 4, -1}));
    EXPECT_EQ(p->input, in->data);
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 6; ++j) {
            const int32_t ij[2] = {i, j};
            EXPECT_EQ(ZelFftInputIndex(p.get(), ij, 2, 0), i + 4 * j);
        }
    // One dimension over a vector: only the offset and the stride change.
    zel::VectorOwner v(ZelVectorAlloc(5, kDoubleVector));
    // A vector of five doubles for a 1-D real plan gives the same strides as the plan's own buffer
    // would.
    Plan q = Make(kReal, {5}, 1, Obj(v));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::vector<int32_t>(q->input_strides, q->input_strides + 3), (std::vector<int32_t>{0, 1, -1}));
}

// A page count of zero or below is taken as one page.
TEST(FftPlan, PagesAndCurrentPage) {
    for (int32_t pages : {0, -3}) {
        Plan p = Make(kReal, {8}, pages);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(ZelFftGetPages(p.get()), 1);
    }
    // Pages are numbered from 1, and ZelFftSetPage clamps into 1..pages. 0 leaves page 1 and 9
    // becomes page 5. The call returns 1 in both cases, clamped or not.
    Plan p = Make(kReal, {8}, 5);
    EXPECT_EQ(ZelFftGetPage(p.get()), 1);
    EXPECT_EQ(ZelFftSetPage(p.get(), 0), 1);
    EXPECT_EQ(ZelFftGetPage(p.get()), 1);
    EXPECT_EQ(ZelFftSetPage(p.get(), 9), 1);
    EXPECT_EQ(ZelFftGetPage(p.get()), 5);
    ZelFftSetPage(p.get(), 2);
    const int32_t zero = 0;
    bool conjugate = true;
    // On page 2 of a real {8} plan, positions move by one distance per page. The output index 0
    // lands at 5 (output distance 8/2+1) and the input index 0 lands at 8. Index 0 is never
    // mirrored, so `conjugate` is cleared even though it started true.
    EXPECT_EQ(ZelFftOutputIndex(p.get(), &zero, 1, &conjugate, 0), 5);
    EXPECT_FALSE(conjugate);
    EXPECT_EQ(ZelFftInputIndex(p.get(), &zero, 1, 0), 8);
}

// Each case runs five pages of a complex length-4 transform of ones, whose spectrum is 4 at index
// 0. A page that did not run keeps the -7 it was primed with. The cases trace the range rules:
// {0,0} runs every page; {3,2}, with last before first, runs page 3 only; {9,0} runs only page 5,
// since 9 clamps to 5; and {-1,99} clamps to all five.
TEST(FftPlan, RunRangesClampToThePages) {
    struct Case {
        int32_t first, last;
        std::vector<bool> ran;  // per page of five
    };
    const Case cases[] = {
        {0, 0, {true, true, true, true, true}},     {3, 2, {false, false, true, false, false}},
        {9, 0, {false, false, false, false, true}}, {2, 4, {false, true, true, true, false}},
        {-1, 99, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        // A fresh plan is made per case, so no page keeps a result from an earlier case.
        Plan p = Make(kComplex, {4}, 5);
        auto* in = static_cast<ZelComplex*>(p->input);
        for (int k = 0; k < 20; ++k) in[k] = {1.0, 0.0};
        for (int k = 0; k < 20; ++k) p->output[k] = {-7.0, 0.0};
        ASSERT_EQ(ZelFftComputeFoward(p.get(), c.first, c.last), 0);
        for (int page = 0; page < 5; ++page)
            EXPECT_EQ(p->output[page * 4].re, c.ran[page] ? 4.0 : -7.0)
                << c.first << ".." << c.last << " page " << page;
        // A run over any range leaves the current page at 1.
        EXPECT_EQ(ZelFftGetPage(p.get()), 1);
    }
}

// By default the backward scale is 1/d (1/24 for 4x6) and the forward scale is 1. A newly made
// plan reports "No error".
TEST(FftPlan, ScalesStatusesAndMessages) {
    Plan p = Make(kReal, {4, 6});
    ZelDoubleResult r = ZelFftGetBackwardScale(p.get());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.value, 1.0 / 24);
    r = ZelFftGetFowardScale(p.get());
    EXPECT_EQ(r.value, 1.0);
    EXPECT_EQ(ZelFftSetFowardScale(p.get(), 2.0), 0);
    EXPECT_EQ(ZelFftGetFowardScale(p.get()).value, 2.0);
    EXPECT_EQ(Message(p.get()), "No error");

    // Reads record index errors in the family's status; writes only in the plan.
    const int32_t ij[2] = {1, 1};
    // Page 1 is set explicitly, so the error below comes only from giving one index to a 2-D plan.
    // That error is recorded both in the result and in the family-wide last status.
    ZelFftSetPage(p.get(), 1);
    EXPECT_EQ(ZelFftGetValDouble(p.get(), 1, ij, 0).status, ZEL_E_FFT_DIMS);
    EXPECT_EQ(ZelFftLastStatus(), ZEL_E_FFT_DIMS);
    // With no plan, the length returned follows the last status. 13 is the length of "Bad
    // dimension".
    EXPECT_EQ(ZelGetFftErrorString(nullptr, nullptr), 13u);
    EXPECT_EQ(Message(nullptr), "Bad dimension");
    EXPECT_EQ(Message(p.get()), "Bad dimension");
    const int32_t minus1[2] = {-1, -1};
    // With the final argument 1, the index {-1,-1} reaches input element 0. With 0, the same index
    // is refused as a bad position.
    EXPECT_EQ(ZelFftSetValDouble(p.get(), 3.5, 2, minus1, 1), 0);
    EXPECT_EQ(static_cast<double*>(p->input)[0], 3.5);
    // A failing write stores its status only in the plan, so the last status still reads
    // ZEL_E_FFT_DIMS. A failing read, two lines below, updates both.
    EXPECT_EQ(ZelFftSetValDouble(p.get(), 3.5, 2, minus1, 0), ZEL_E_FFT_POSITION);
    EXPECT_EQ(p->status, ZEL_E_FFT_POSITION);
    EXPECT_EQ(ZelFftLastStatus(), ZEL_E_FFT_DIMS);
    EXPECT_EQ(Message(p.get()), "Bad index");
    EXPECT_EQ(ZelFftGetFftValComplex(p.get(), 2, minus1, 0).status, ZEL_E_FFT_POSITION);
    EXPECT_EQ(ZelFftLastStatus(), ZEL_E_FFT_POSITION);

    // The lengths' product is refused before anything is allocated.
    EXPECT_EQ(Make(kComplex, {13, 0}), nullptr);
    EXPECT_EQ(ZelFftLastStatus(), ZEL_E_FFT_POSITION);
    EXPECT_EQ(ZelFftAlloc(kComplex, 0, nullptr, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(ZelFftLastStatus(), ZEL_E_FFT_DIMS);
    EXPECT_EQ(Message(nullptr), "Bad dimension");
    const int32_t l13 = 13;
    // A successful allocation resets the last status to 0.
    Plan q(ZelFftAlloc(kComplex, 1, &l13, 1, nullptr, nullptr));
    EXPECT_EQ(ZelFftLastStatus(), 0);
    const int32_t two[2] = {0, 0};
    // q is 1-D, so a two-index read is refused as a dimension error, and q's own message changes
    // with it.
    EXPECT_EQ(ZelFftGetValComplex(q.get(), 2, two, 0).status, ZEL_E_FFT_DIMS);
    EXPECT_EQ(Message(q.get()), "Bad dimension");

    struct Text {
        int32_t code;
        const char* text;
    };
    // The message text depends only on the plan's `status` field, which these cases write
    // directly. 4 and any negative code both map to "Incorrect status".
    const Text texts[] = {{1, "Not enough memory"},
                          {3, "Inconsistent configuration parameters"},
                          {9, "A transform dimension is larger than 32 bits"},
                          {4, "Incorrect status"},
                          {-1, "Incorrect status"}};
    for (const Text& t : texts) {
        q->status = t.code;
        EXPECT_EQ(Message(q.get()), t.text);
    }
}

// A constant input of ones has the spectrum d at index 0 only; every scale
// applies once, whether the run scales its result afterwards or its source
// on the way in, and over own buffers or objects.
TEST(FftPlan, ForwardScaleAppliesOnceToEveryPage) {
    // Two 4x12 complex matrices hold two pages of a 4x6 problem, one after another in column-major
    // order.
    zel::MatrixOwner cin(ZelMatrixAlloc(4, 12, 0, 0, kComplexMatrix)),
        cout(ZelMatrixAlloc(4, 12, 0, 0, kComplexMatrix));
    struct Case {
        const char* what;
        int32_t kind;
        ZelArray* in;
        ZelArray* out;
    };
    // The last case passes the same object as input and output, so the run reads and writes one
    // buffer.
    const Case cases[] = {
        {"real, own buffers", kReal, nullptr, nullptr},
        {"complex, own buffers", kComplex, nullptr, nullptr},
        {"complex, objects", kComplex, Obj(cin), Obj(cout)},
        {"complex, one object for both", kComplex, Obj(cin), Obj(cin)},
    };
    for (const Case& c : cases) {
        Plan p = Make(c.kind, {4, 6}, 2, c.in, c.out);
        ASSERT_NE(p, nullptr) << c.what;
        // Pages sit one input distance apart, so 2*d elements cover both pages. For 4x6 that is 48
        // ones.
        const int32_t d = p->input_distance;
        for (int32_t k = 0; k < 2 * d; ++k) {
            if (c.kind == kReal) {
                static_cast<double*>(p->input)[k] = 1.0;
            } else {
                static_cast<ZelComplex*>(p->input)[k] = {1.0, 0.0};
            }
        }
        // All ones over 24 elements gives 24 at index 0. With a forward scale of 0.5 the expected
        // value is 12, which only holds if the scale is applied once. The real plan's spectrum is
        // read through its mirrored full view.
        ASSERT_EQ(ZelFftSetFowardScale(p.get(), 0.5), 0);
        // Range {0,0} runs both pages.
        ASSERT_EQ(ZelFftComputeFoward(p.get(), 0, 0), 0);
        for (int32_t page = 1; page <= 2; ++page) {
            ZelFftSetPage(p.get(), page);
            for (int32_t i = 0; i < 4; ++i)
                for (int32_t j = 0; j < 6; ++j) {
                    const int32_t ij[2] = {i, j};
                    const ZelComplexResult r = ZelFftGetFftValComplex(p.get(), 2, ij, 0);
                    EXPECT_NEAR(r.re, i == 0 && j == 0 ? 12.0 : 0.0, 1e-13) << c.what << " page " << page;
                    EXPECT_NEAR(r.im, 0.0, 1e-13) << c.what;
                }
        }
    }
}

// FailNextAllocations(2, skip) is given a different skip for each step that the comment lists.
// Every case must fail creation with status 1 ("Not enough memory"). FailNextAllocations(0) clears
// the setting, so later allocations succeed.
TEST(FftPlan, AllocationFailures) {
    const int32_t skips[] = {0, 1, 2, 3};  // the record, lengths, input strides, output strides
    for (int32_t skip : skips) {
        kit::FailNextAllocations(2, skip);
        EXPECT_EQ(Make(kComplex, {8}, 2), nullptr) << skip;
        EXPECT_EQ(ZelFftLastStatus(), 1);
        kit::FailNextAllocations(0);
    }
    // The same applies to the input buffer, which the comment names as the step after the output
    // strides.
    kit::FailNextAllocations(2, 4);  // the input buffer
    EXPECT_EQ(Make(kComplex, {8}, 2), nullptr);
    EXPECT_EQ(ZelFftLastStatus(), 1);
    kit::FailNextAllocations(0);
}

// Large complex runs take another way (the source copied, and scaled, into
// the destination and transformed there): a spike at j on page p has the
// spectrum e^(-2 pi i jk/n), the scale applies once, the source stays, and
// the backward run gives the spike back.
TEST(FftPlan, LargeComplexRunsMatchTheirSpectra) {
    // 131072 points on each of four pages, with a single spike at j = 7*page+1. The spike moves
    // from page to page, so a run that mixed up pages would show up.
    const int32_t n = 131072, pages = 4;
    Plan p = Make(kComplex, {n}, pages);
    ASSERT_NE(p, nullptr);
    auto* in = static_cast<ZelComplex*>(p->input);
    // The plan's own input starts at zero. This test relies on that for every element except the
    // spike.
    for (int32_t page = 0; page < pages; ++page) in[page * n + 7 * page + 1] = {1.0, 0.0};
    ASSERT_EQ(ZelFftSetFowardScale(p.get(), 0.5), 0);
    ASSERT_EQ(ZelFftComputeFoward(p.get(), 0, 0), 0);
    const double pi = 3.141592653589793;
    double worst = 0;
    for (int32_t page = 0; page < pages; ++page) {
        const int64_t j = 7 * page + 1;
        // The source keeps its spike after the forward run.
        EXPECT_EQ(in[page * n + j].re, 1.0);
        for (int64_t k = 0; k < n; ++k) {
            // Reducing j*k modulo n keeps the angle below 2*pi, which holds the reference to the
            // 1e-12 bound. For example, with j=22 and k=100000 the angle uses 2200000 % 131072 =
            // 102848. j*k fits easily in int64_t.
            const double a = -2 * pi * static_cast<double>((j * k) % n) / n;
            const ZelComplex z = p->output[page * n + k];
            worst = std::max(worst, std::hypot(z.re - 0.5 * std::cos(a), z.im - 0.5 * std::sin(a)));
        }
    }
    EXPECT_LT(worst, 1e-12);
    // Priming the input with -3 shows that the backward run writes every source element. The
    // spectrum of 0.5, scaled back by the default 1/n, must give 0.5 exactly at each spike and 0
    // elsewhere.
    for (int64_t k = 0; k < int64_t{n} * pages; ++k) in[k] = {-3.0, -3.0};
    ASSERT_EQ(ZelFftComputeBackward(p.get(), 0, 0), 0);
    worst = 0;
    for (int32_t page = 0; page < pages; ++page)
        for (int64_t k = 0; k < n; ++k) {
            const double want = k == 7 * page + 1 ? 0.5 : 0.0;
            const ZelComplex z = in[page * n + k];
            worst = std::max(worst, std::hypot(z.re - want, z.im));
        }
    EXPECT_LT(worst, 1e-14);
}

// ---- transforms against numpy -------------------------------------------

struct FftCase {
    // `x` holds three pages of input, interleaved real and imaginary for complex cases. `X` holds
    // the full spectrum, d complex values per page, for real cases too.
    bool real;
    std::vector<int32_t> lengths;
    std::vector<double> x;  // three pages
    std::vector<ZelComplex> X;
    // d is the product of the lengths: the element count of one page.
    int32_t d() const {
        int32_t n = 1;
        for (int32_t l : lengths) n *= l;
        return n;
    }
};

std::vector<FftCase> LoadFftCases() {
    // Each record is a word, a kind, a dimension count, the lengths, then the tagged "x" and "X"
    // lists. A missing file or a short record ends the loop, and the size check in
    // TransformsMatchNumpy then fails.
    std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/fft_vectors.txt");
    std::vector<FftCase> cases;
    std::string word, kind;
    while (in >> word >> kind) {
        FftCase c;
        c.real = kind == "real";
        int n = 0;
        in >> n;
        c.lengths.resize(n);
        for (int32_t& l : c.lengths) in >> l;
        c.x = zel::test::ReadTagged(in, "x");
        const std::vector<double> s = zel::test::ReadTagged(in, "X");
        for (size_t k = 0; k < s.size(); k += 2) c.X.push_back({s[k], s[k + 1]});
        cases.push_back(std::move(c));
    }
    return cases;
}

// Multi-index of row-major offset k.
std::vector<int32_t> Unravel(int64_t k, const std::vector<int32_t>& lengths) {
    // The last index varies fastest. For lengths {4,6} and k=13: j=1 gives 13%6 = 1 and k becomes
    // 2, then j=0 gives 2%4 = 2, so idx = {2,1}.
    std::vector<int32_t> idx(lengths.size());
    for (size_t j = lengths.size(); j-- > 0;) {
        idx[j] = static_cast<int32_t>(k % lengths[j]);
        k /= lengths[j];
    }
    return idx;
}

// Squared magnitude, summed by the error helpers below before a single square root.
double Norm(double re, double im) { return re * re + im * im; }

// Relative distance between the plan's input on the current page and page `page` of x.
double InputError(ZelFftPlan* p, const FftCase& c, int page) {
    const int32_t d = c.d();
    double err = 0, ref = 0;
    for (int32_t k = 0; k < d; ++k) {
        const std::vector<int32_t> idx = Unravel(k, c.lengths);
        const int32_t n = static_cast<int32_t>(idx.size());
        if (c.real) {
            const ZelDoubleResult r = ZelFftGetValDouble(p, n, idx.data(), 0);
            const double want = c.x[static_cast<size_t>(page) * d + k];
            err += Norm(r.value - want, 0);
            ref += Norm(want, 0);
        } else {
            const ZelComplexResult r = ZelFftGetValComplex(p, n, idx.data(), 0);
            const double wr = c.x[2 * (static_cast<size_t>(page) * d + k)];
            const double wi = c.x[2 * (static_cast<size_t>(page) * d + k) + 1];
            err += Norm(r.re - wr, r.im - wi);
            ref += Norm(wr, wi);
        }
    }
    return std::sqrt(err / ref);
}

// Relative distance between the full spectrum read through the plan (mirrored
// for real plans) and page `page` of X.
double SpectrumError(ZelFftPlan* p, const FftCase& c, int page) {
    const int32_t d = c.d();
    double err = 0, ref = 0;
    for (int32_t k = 0; k < d; ++k) {
        const std::vector<int32_t> idx = Unravel(k, c.lengths);
        const ZelComplexResult r = ZelFftGetFftValComplex(p, static_cast<int32_t>(idx.size()), idx.data(), 0);
        EXPECT_EQ(r.status, 0);
        const ZelComplex w = c.X[static_cast<size_t>(page) * d + k];
        err += Norm(r.re - w.re, r.im - w.im);
        ref += Norm(w.re, w.im);
    }
    return std::sqrt(err / ref);
}

// Pages are set from 1 while `x` is indexed from page 0. An ASSERT failure here returns only from
// this helper, so the calling test keeps running.
void FillInput(ZelFftPlan* p, const FftCase& c, int pages) {
    const int32_t d = c.d();
    for (int page = 0; page < pages; ++page) {
        ZelFftSetPage(p, page + 1);
        for (int32_t k = 0; k < d; ++k) {
            const std::vector<int32_t> idx = Unravel(k, c.lengths);
            const int32_t n = static_cast<int32_t>(idx.size());
            const size_t at = static_cast<size_t>(page) * d + k;
            if (c.real) {
                ASSERT_EQ(ZelFftSetValDouble(p, c.x[at], n, idx.data(), 0), 0);
            } else {
                const ZelComplex z{c.x[2 * at], c.x[2 * at + 1]};
                ASSERT_EQ(ZelFftSetValComplex(p, &z, n, idx.data(), 0), 0);
            }
        }
    }
}

// Writes numpy's spectrum into the output buffer (the stored half for real plans).
void FillSpectrum(ZelFftPlan* p, const FftCase& c, int pages) {
    const int32_t d = c.d();
    const int32_t last = c.lengths.back();
    for (int page = 0; page < pages; ++page) {
        ZelFftSetPage(p, page + 1);
        for (int32_t k = 0; k < d; ++k) {
            const std::vector<int32_t> idx = Unravel(k, c.lengths);
            if (c.real && idx.back() > last / 2) continue;
            const ZelComplex z = c.X[static_cast<size_t>(page) * d + k];
            ASSERT_EQ(ZelFftSetFftValComplex(p, &z, static_cast<int32_t>(idx.size()), idx.data(), 0), 0);
        }
    }
}

// Chooses between the plan's own buffers and lent vector or matrix objects.
enum class Storage { Own, Objects };

// Runs forward over every page and compares with numpy, then checks the round trip, then runs
// backward from numpy's spectrum.
void CheckTransforms(const FftCase& c, int pages, Storage storage) {
    const int32_t d = c.d();
    const int32_t n = static_cast<int32_t>(c.lengths.size());
    zel::MatrixOwner in_m, out_m;
    zel::VectorOwner in_v, out_v;
    ZelArray* in = nullptr;
    ZelArray* out = nullptr;
    // Input objects hold all pages. A vector of d*pages elements is used in 1-D. Otherwise a
    // matrix with lengths[0] rows and the remaining elements of every page as columns is used.
    if (storage == Storage::Objects) {
        const ZelTypeFlags elem = c.real ? ZEL_DOUBLE : ZEL_COMPLEX;
        if (n == 1) {
            in_v.reset(ZelVectorAlloc(d * pages, ZEL_VECTOR | ZEL_DENSE | elem));
            in = Obj(in_v);
        } else {
            in_m.reset(ZelMatrixAlloc(c.lengths[0], d / c.lengths[0] * pages, 0, 0, ZEL_GENERAL | ZEL_DENSE | elem));
            in = Obj(in_m);
        }
        // A real plan's output object holds one page's full spectrum: lengths[0] values in 1-D, or
        // lengths[0] x lengths[1] in 2-D. Complex output objects hold every page, like the input.
        if (c.real && n == 1) {
            out_v.reset(ZelVectorAlloc(c.lengths[0], kComplexVector));
            out = Obj(out_v);
        } else if (n == 1) {
            out_v.reset(ZelVectorAlloc(d * pages, kComplexVector));
            out = Obj(out_v);
        } else if (c.real) {
            out_m.reset(ZelMatrixAlloc(c.lengths[0], c.lengths[1], 0, 0, kComplexMatrix));
            out = Obj(out_m);
        } else {
            out_m.reset(ZelMatrixAlloc(c.lengths[0], d / c.lengths[0] * pages, 0, 0, kComplexMatrix));
            out = Obj(out_m);
        }
    }
    Plan p = Make(c.real ? kReal : kComplex, c.lengths, pages, in, out);
    ASSERT_NE(p, nullptr) << ZelFftLastStatus();
    FillInput(p.get(), c, pages);
    // An explicit range 1..pages. The backward calls further down use {0,0}.
    ASSERT_EQ(ZelFftComputeFoward(p.get(), 1, pages), 0);
    for (int page = 0; page < pages; ++page) {
        ZelFftSetPage(p.get(), page + 1);
        EXPECT_LT(SpectrumError(p.get(), c, page), 1e-13) << "forward page " << page;
    }
    // The object is filled for the current page. Rerunning page 1 puts numpy's page 0 there, read
    // column-major as idx0 + rows*idx1. The bound grows with d because these values are not
    // normalised.
    if (c.real && out != nullptr) {
        // The object holds the full spectrum of the current page (the last
        // page ran forward last, but copies follow the current page: page 1).
        ZelFftSetPage(p.get(), 1);
        ASSERT_EQ(ZelFftComputeFoward(p.get(), 1, 1), 0);
        auto* full = static_cast<ZelComplex*>(out->data);
        const int32_t rows = c.lengths[0];
        for (int32_t k = 0; k < d; ++k) {
            const std::vector<int32_t> idx = Unravel(k, c.lengths);
            const int64_t at = n == 1 ? idx[0] : idx[0] + static_cast<int64_t>(rows) * idx[1];
            EXPECT_NEAR(full[at].re, c.X[k].re, 1e-12 * d);
            EXPECT_NEAR(full[at].im, c.X[k].im, 1e-12 * d);
        }
    }
    // Forward then backward gives the input back.
    ASSERT_EQ(ZelFftComputeBackward(p.get(), 0, 0), 0);
    for (int page = 0; page < pages; ++page) {
        ZelFftSetPage(p.get(), page + 1);
        EXPECT_LT(InputError(p.get(), c, page), 1e-13) << "round trip page " << page;
    }
    // Backward from numpy's spectrum, which the run must leave in place.
    if (out == nullptr || !c.real) {
        FillSpectrum(p.get(), c, pages);
        ASSERT_EQ(ZelFftComputeBackward(p.get(), 1, pages), 0);
        for (int page = 0; page < pages; ++page) {
            ZelFftSetPage(p.get(), page + 1);
            EXPECT_LT(InputError(p.get(), c, page), 1e-13) << "backward page " << page;
            // The spectrum that was read back must still be numpy's, which shows the backward run
            // did not overwrite its source.
            EXPECT_LT(SpectrumError(p.get(), c, page), 1e-14) << "spectrum kept, page " << page;
        }
    }
}

TEST(FftPlan, TransformsMatchNumpy) {
    const std::vector<FftCase> cases = LoadFftCases();
    // The data file must hold exactly 20 cases.
    ASSERT_EQ(cases.size(), 20u);
    for (const FftCase& c : cases) {
        for (int pages : {1, 3}) {
            std::vector<Storage> storages = {Storage::Own};
            // Objects are tried only for 1-D and 2-D cases, since plans take matrices or vectors
            // only.
            if (c.lengths.size() <= 2) storages.push_back(Storage::Objects);
            for (Storage s : storages) {
                SCOPED_TRACE(testing::Message()
                             << (c.real ? "real " : "complex ") << c.lengths.size() << "-D, L1 " << c.lengths[0]
                             << ", pages " << pages << (s == Storage::Own ? ", own" : ", objects"));
                CheckTransforms(c, pages, s);
            }
        }
    }
}

// ---- mended faults ---------------------------------------------------------

TEST(FftPlan, BackwardFoldsTheObjectBackAfterAFailedOperation) {
    // A real length-8 plan with a full-spectrum vector as its output object.
    zel::VectorOwner spectrum(ZelVectorAlloc(8, kComplexVector));
    Plan p = Make(kReal, {8}, 1, nullptr, Obj(spectrum));
    ASSERT_NE(p, nullptr);
    auto* full = static_cast<ZelComplex*>(spectrum->data);
    // The spectrum of the constant 1 is 8 at index 0; put it in the object
    // after an index error left the plan's status non-zero.
    const int32_t bad = 8;
    // Index 8 is one past the length, so it is refused and leaves the plan's status non-zero
    // before the backward run.
    EXPECT_EQ(ZelFftGetFftValComplex(p.get(), 1, &bad, 0).status, ZEL_E_FFT_POSITION);
    full[0] = {8.0, 0.0};
    // Only full[0] = 8 is set. The backward run, scaled by 1/8, must give ones over all eight
    // input elements, which shows that the run took its spectrum from the object.
    ASSERT_EQ(ZelFftComputeBackward(p.get(), 1, 1), 0);
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(static_cast<double*>(p->input)[k], 1.0, 1e-15);
}

// Each case must be accepted with last status 0 or refused with 3 ("Inconsistent configuration
// parameters").
TEST(FftPlan, ObjectsThatDoNotFitAreRefused) {
    zel::VectorOwner dv8(ZelVectorAlloc(8, kDoubleVector)), dv7(ZelVectorAlloc(7, kDoubleVector));
    zel::VectorOwner cv8(ZelVectorAlloc(8, kComplexVector)), cv9(ZelVectorAlloc(9, kComplexVector));
    zel::VectorOwner cv24(ZelVectorAlloc(24, kComplexVector));
    zel::VectorOwner sparse(ZelVectorAlloc(8, ZEL_VECTOR | ZEL_SPARSE | ZEL_DOUBLE));
    zel::MatrixOwner dm46(ZelMatrixAlloc(4, 6, 0, 0, kDoubleMatrix)), dm36(ZelMatrixAlloc(3, 8, 0, 0, kDoubleMatrix));
    zel::MatrixOwner dm45(ZelMatrixAlloc(4, 5, 0, 0, kDoubleMatrix));
    zel::MatrixOwner cm46(ZelMatrixAlloc(4, 6, 0, 0, kComplexMatrix)), cm56(ZelMatrixAlloc(5, 6, 0, 0, kComplexMatrix));
    zel::MatrixOwner cm47(ZelMatrixAlloc(4, 7, 0, 0, kComplexMatrix));
    zel::MatrixOwner upper(ZelMatrixAlloc(4, 4, 0, 0, ZEL_UPPER | ZEL_DENSE | ZEL_DOUBLE));
    struct Case {
        const char* what;
        int32_t kind;
        std::vector<int32_t> lengths;
        int32_t pages;
        ZelArray* in;
        ZelArray* out;
        bool accepted;
    };
    // A real input needs a dense double vector of at least d*pages: 8 fits 4x2 but not 4x3. A 2-D
    // input needs a general dense matrix with lengths[0] rows and enough columns. A real spectrum
    // object must be complex and exactly the full one-page shape: 8 for {8}, 4x6 for {4,6}, and no
    // object at all in 3-D.
    const Case cases[] = {
        {"real input vector", kReal, {8}, 1, Obj(dv8), nullptr, true},
        {"real input too short", kReal, {8}, 1, Obj(dv7), nullptr, false},
        {"real input for two pages", kReal, {4}, 2, Obj(dv8), nullptr, true},
        {"real input for three pages", kReal, {4}, 3, Obj(dv8), nullptr, false},
        {"complex input for a real plan", kReal, {8}, 1, Obj(cv8), nullptr, false},
        {"double input for a complex plan", kComplex, {8}, 1, Obj(dv8), nullptr, false},
        {"sparse input", kReal, {8}, 1, Obj(sparse), nullptr, false},
        {"2-D input matrix", kReal, {4, 6}, 1, Obj(dm46), nullptr, true},
        {"2-D input with too few rows", kReal, {4, 6}, 1, Obj(dm36), nullptr, false},
        {"2-D input with too few columns", kReal, {4, 6}, 1, Obj(dm45), nullptr, false},
        {"2-D input vector", kReal, {4, 6}, 1, Obj(cv24), nullptr, false},
        {"2-D input packed", kReal, {4, 4}, 1, Obj(upper), nullptr, false},
        {"complex output vector", kComplex, {8}, 1, nullptr, Obj(cv8), true},
        {"complex output too short", kComplex, {9}, 1, nullptr, Obj(cv8), false},
        {"complex output matrix", kComplex, {4, 6}, 1, Obj(cm46), Obj(cm46), true},
        {"real spectrum vector", kReal, {8}, 1, nullptr, Obj(cv8), true},
        {"real spectrum vector too long", kReal, {8}, 1, nullptr, Obj(cv9), false},
        {"real spectrum of doubles", kReal, {8}, 1, nullptr, Obj(dv8), false},
        {"real spectrum matrix", kReal, {4, 6}, 1, nullptr, Obj(cm46), true},
        {"real spectrum matrix too tall", kReal, {4, 6}, 1, nullptr, Obj(cm56), false},
        {"real spectrum matrix too wide", kReal, {4, 6}, 1, nullptr, Obj(cm47), false},
        {"real spectrum vector for 2-D", kReal, {4, 6}, 1, nullptr, Obj(cv8), false},
        {"real spectrum for 3-D", kReal, {2, 2, 2}, 1, nullptr, Obj(cv8), false},
        {"real spectrum matrix for 1-D", kReal, {8}, 1, nullptr, Obj(cm46), false},
    };
    for (const Case& c : cases) {
        Plan p = Make(c.kind, c.lengths, c.pages, c.in, c.out);
        EXPECT_EQ(p != nullptr, c.accepted) << c.what;
        EXPECT_EQ(ZelFftLastStatus(), c.accepted ? 0 : 3) << c.what;
    }
    // A header whose count passes its capacity lends nothing.
    dv8->count = 9;
    EXPECT_EQ(Make(kReal, {8}, 1, Obj(dv8)), nullptr);
    EXPECT_EQ(ZelFftLastStatus(), 3);
    dv8->count = 8;
    // Storage beyond rows x columns is no reason to refuse a spectrum matrix.
    cm56->rows = 4;
    EXPECT_NE(Make(kReal, {4, 6}, 1, nullptr, Obj(cm56)), nullptr);
    EXPECT_EQ(ZelFftLastStatus(), 0);
    cm56->rows = 5;
}

// Borrowed objects resized or reallocated after creation: no buffer they
// lend or receive is touched, and the plan says why.
TEST(FftPlan, ObjectsChangedAfterCreationAreRefused) {
    std::vector<double> elsewhere(64);
    struct Case {
        const char* what;
        int32_t kind;
        std::vector<int32_t> lengths;
        bool lend_input;
        std::function<void(ZelArray* in, ZelArray* out)> change;
    };
    const Case cases[] = {
        {"real spectrum vector grown",
         kReal,
         {8},
         false,
         [](ZelArray*, ZelArray* out) { ZelVectorReAlloc(reinterpret_cast<ZelVector*>(out), 20, 20); }},
        {"real spectrum matrix reshaped",
         kReal,
         {4, 6},
         false,
         [](ZelArray*, ZelArray* out) { ZelMatrixDenseGeneralReAlloc(reinterpret_cast<ZelMatrix*>(out), 8, 8); }},
        {"input vector shrunk",
         kReal,
         {8},
         true,
         [](ZelArray* in, ZelArray*) { ZelVectorReAlloc(reinterpret_cast<ZelVector*>(in), 4, 4); }},
        {"input storage moved", kComplex, {8}, true, [&](ZelArray* in, ZelArray*) { in->data = elsewhere.data(); }},
        {"complex output vector shrunk",
         kComplex,
         {8},
         false,
         [](ZelArray*, ZelArray* out) { ZelVectorReAlloc(reinterpret_cast<ZelVector*>(out), 1, 1); }},
    };
    // Fresh objects and a fresh plan for each case. 2-D cases use the 4x6 matrix as output, and
    // 1-D cases use the vector of 8.
    for (const Case& c : cases) {
        const bool two = c.lengths.size() == 2;
        const ZelTypeFlags in_elem = c.kind == kReal ? ZEL_DOUBLE : ZEL_COMPLEX;
        zel::VectorOwner in(ZelVectorAlloc(8, ZEL_VECTOR | ZEL_DENSE | in_elem));
        zel::VectorOwner out_v(ZelVectorAlloc(8, kComplexVector));
        zel::MatrixOwner out_m(ZelMatrixAlloc(4, 6, 0, 0, kComplexMatrix));
        ZelArray* out = two ? Obj(out_m) : Obj(out_v);
        Plan p = Make(c.kind, c.lengths, 1, c.lend_input ? Obj(in) : nullptr, out);
        ASSERT_NE(p, nullptr) << c.what;
        // The vector's own storage is saved before the change, so it can be restored below.
        void* const own_data = in->data;
        c.change(Obj(in), out);
        // After any change, both runs refuse with 3 and the plan's message says why.
        EXPECT_EQ(ZelFftComputeFoward(p.get(), 1, 1), 3) << c.what;
        EXPECT_EQ(ZelFftComputeBackward(p.get(), 1, 1), 3) << c.what;
        EXPECT_EQ(Message(p.get()), "Inconsistent configuration parameters") << c.what;
        const int32_t ij[2] = {0, 0};
        const int32_t n = static_cast<int32_t>(c.lengths.size());
        // Element access to the changed object is refused in the same way. For a real plan whose
        // spectrum object changed, reading a spectrum value still succeeds.
        if (c.lend_input && c.kind == kReal) {
            EXPECT_EQ(ZelFftSetValDouble(p.get(), 1.0, n, ij, 0), 3) << c.what;
            EXPECT_EQ(ZelFftGetValDouble(p.get(), n, ij, 0).status, 3) << c.what;
        } else if (c.lend_input) {
            const ZelComplex z{1.0, 0.0};
            EXPECT_EQ(ZelFftSetValComplex(p.get(), &z, n, ij, 0), 3) << c.what;
        } else if (c.kind == kComplex) {
            EXPECT_EQ(ZelFftGetFftValComplex(p.get(), n, ij, 0).status, 3) << c.what;
        } else {
            // The own half spectrum stays reachable.
            EXPECT_EQ(ZelFftGetFftValComplex(p.get(), n, ij, 0).status, 0) << c.what;
        }
        // The "input storage moved" case pointed `data` into `elsewhere`. Pointing it back makes
        // the owner free the vector's own storage rather than `elsewhere`'s.
        if (in->data == elsewhere.data()) in->data = own_data;  // the owner frees its own
    }
}

// The current page is a record field hosts can write: one outside 1..pages
// refuses every position until ZelFftSetPage sets it right.
TEST(FftPlan, DamagedCurrentPageIsRefused) {
    // Two complex pages of length 8, with the `page` field written directly.
    Plan p = Make(kComplex, {8}, 2);
    const int32_t i = 7;
    const ZelComplex z{1.0, 2.0};
    // Any page outside 1..2 makes writes, reads and runs return 5, and makes GetPage return 0.
    for (int32_t page : {0, 3, -5, 100}) {
        p->page = page;
        EXPECT_EQ(ZelFftSetValComplex(p.get(), &z, 1, &i, 0), 5) << page;
        EXPECT_EQ(ZelFftGetFftValComplex(p.get(), 1, &i, 0).status, 5) << page;
        EXPECT_EQ(ZelFftComputeFoward(p.get(), 0, 0), 5) << page;
        EXPECT_EQ(ZelFftGetPage(p.get()), 0) << page;
    }
    // SetPage puts the page right, returning 1. Index 7 on page 2 then lands at input element 8+7.
    EXPECT_EQ(ZelFftSetPage(p.get(), 2), 1);
    EXPECT_EQ(ZelFftSetValComplex(p.get(), &z, 1, &i, 0), 0);
    EXPECT_EQ(static_cast<ZelComplex*>(p->input)[8 + 7].im, 2.0);
}

// Every other field of the record, and the arrays it points to, are the
// plan's: a plan whose fields no longer match their creation refuses every
// run, element access, page and scale call, writes nothing, is freed as
// made, and works again once the field is set back.
TEST(FftPlan, ChangedRecordFieldsAreRefused) {
    // Static arrays start zeroed, so a stray write through a moved pointer would show up as a
    // non-zero element.
    static int32_t other_lengths[2] = {400, 6};
    static double elsewhere[4096];
    static ZelComplex elsewhere_complex[2048];
    zel::VectorOwner lend(ZelVectorAlloc(2048, kDoubleVector));
    struct Case {
        const char* what;
        std::function<void(ZelFftPlan*)> change;
    };
    // Each case changes one field of the record, or an array it points to.
    const Case cases[] = {
        {"pages raised", [](ZelFftPlan* p) { p->pages = 40; }},
        {"pages lowered", [](ZelFftPlan* p) { p->pages = 1; }},
        {"dimensions changed", [](ZelFftPlan* p) { p->dims = 1; }},
        {"domain changed", [](ZelFftPlan* p) { p->domain = 32; }},
        {"input distance raised", [](ZelFftPlan* p) { p->input_distance = 1000; }},
        {"output distance raised", [](ZelFftPlan* p) { p->output_distance = 1000; }},
        {"a length raised", [](ZelFftPlan* p) { p->lengths[0] = 400; }},
        {"lengths array replaced", [](ZelFftPlan* p) { p->lengths = other_lengths; }},
        {"an input stride raised", [](ZelFftPlan* p) { p->input_strides[1] = 1000; }},
        {"an output stride raised", [](ZelFftPlan* p) { p->output_strides[1] = 1000; }},
        {"input buffer moved", [](ZelFftPlan* p) { p->input = elsewhere; }},
        {"output buffer moved", [](ZelFftPlan* p) { p->output = elsewhere_complex; }},
        {"input object added", [&](ZelFftPlan* p) { p->input_object = Obj(lend); }},
        {"output object added", [&](ZelFftPlan* p) { p->output_object = Obj(lend); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A real 4x6 plan over two pages has 48 input doubles and 2*16 = 32 output values.
        Plan p = Make(kReal, {4, 6}, 2);
        ASSERT_NE(p, nullptr);
        auto* in = static_cast<double*>(p->input);
        for (int k = 0; k < 48; ++k) in[k] = k;
        // One valid run before the change gives the output a non-zero state to compare against.
        ASSERT_EQ(ZelFftComputeFoward(p.get(), 0, 0), 0);
        const std::vector<double> input_before(in, in + 48);
        const std::vector<ZelComplex> output_before(p->output, p->output + 32);
        // The record copy is shallow: its lengths and stride pointers still point into the plan's
        // own arrays. Those arrays are therefore saved separately, so that a case that writes
        // through them can be undone.
        const ZelFftPlan record = *p;
        const std::vector<int32_t> lengths(p->lengths, p->lengths + 2);
        const std::vector<int32_t> in_strides(p->input_strides, p->input_strides + 4);
        const std::vector<int32_t> out_strides(p->output_strides, p->output_strides + 4);

        c.change(p.get());
        const int32_t ij[2] = {3, 5};
        const ZelComplex z{9.0, 9.0};
        // After any change every call is refused with 5, and the page getters return 0.
        EXPECT_EQ(ZelFftSetValDouble(p.get(), 9.0, 2, ij, 0), 5);
        EXPECT_EQ(ZelFftGetValDouble(p.get(), 2, ij, 0).status, 5);
        EXPECT_EQ(ZelFftSetValComplex(p.get(), &z, 2, ij, 0), 5);
        EXPECT_EQ(ZelFftSetFftValComplex(p.get(), &z, 2, ij, 0), 5);
        EXPECT_EQ(ZelFftGetFftValComplex(p.get(), 2, ij, 0).status, 5);
        EXPECT_EQ(ZelFftComputeFoward(p.get(), 0, 0), 5);
        EXPECT_EQ(ZelFftComputeBackward(p.get(), 0, 0), 5);
        EXPECT_EQ(ZelFftSetPage(p.get(), 40), 5);
        EXPECT_EQ(ZelFftGetPages(p.get()), 0);
        EXPECT_EQ(ZelFftGetPage(p.get()), 0);
        EXPECT_EQ(ZelFftSetBackwardScale(p.get(), 2.0), 5);
        EXPECT_EQ(ZelFftGetFowardScale(p.get()).status, 5);
        EXPECT_EQ(std::vector<double>(in, in + 48), input_before);
        // The saved record's output pointer is used, because the "output buffer moved" case
        // changed p->output.
        for (int k = 0; k < 32; ++k) EXPECT_EQ(record.output[k].re, output_before[k].re) << k;
        for (double e : elsewhere) EXPECT_EQ(e, 0.0);
        for (const ZelComplex& e : elsewhere_complex) EXPECT_EQ(e.re, 0.0);

        *p = record;
        std::copy(lengths.begin(), lengths.end(), p->lengths);
        std::copy(in_strides.begin(), in_strides.end(), p->input_strides);
        std::copy(out_strides.begin(), out_strides.end(), p->output_strides);
        EXPECT_EQ(ZelFftGetPages(p.get()), 2);
        EXPECT_EQ(ZelFftComputeFoward(p.get(), 0, 0), 0);
        // Freed as made, with the field changed again.
        c.change(p.get());
    }
}

// The cap is the signed 32-bit maximum, 2147483647, and the pages count toward it. 65536^2 = 2^32
// and 46341^2 = 2147488281 both exceed it. So do 2^20 * 4096 = 2^32 and 2^16 * 2^8 * 128 = 2^31.
// Each is refused with status 9.
TEST(FftPlan, SizesBeyondThirtyTwoBitsAreRefused) {
    struct Case {
        std::vector<int32_t> lengths;
        int32_t pages;
    };
    const Case cases[] = {{{65536, 65536}, 1}, {{46341, 46341}, 1}, {{1 << 20}, 4096}, {{1 << 16, 1 << 8}, 128}};
    for (const Case& c : cases) {
        EXPECT_EQ(Make(kComplex, c.lengths, c.pages), nullptr);
        EXPECT_EQ(ZelFftLastStatus(), 9);
        EXPECT_EQ(Message(nullptr), "A transform dimension is larger than 32 bits");
    }
    // A length below 1 is reported before the size its product would have.
    EXPECT_EQ(Make(kComplex, {65536, 65536, 0}), nullptr);
    EXPECT_EQ(ZelFftLastStatus(), ZEL_E_FFT_POSITION);
}

TEST(FftPlan, ElementAccessOfTheOtherKindAndNullArguments) {
    // One real and one complex plan of length 8, used to check access of the wrong element type.
    Plan real = Make(kReal, {8});
    Plan cplx = Make(kComplex, {8});
    const int32_t i = 1;
    const ZelComplex z{1.0, 2.0};
    // Complex element access on a real plan, and double access on a complex one, return
    // ZEL_E_TYPE. Reading the spectrum as complex is allowed for both kinds.
    EXPECT_EQ(ZelFftGetValComplex(real.get(), 1, &i, 0).status, ZEL_E_TYPE);
    EXPECT_EQ(ZelFftSetValComplex(real.get(), &z, 1, &i, 0), ZEL_E_TYPE);
    EXPECT_EQ(ZelFftGetValDouble(cplx.get(), 1, &i, 0).status, ZEL_E_TYPE);
    EXPECT_EQ(ZelFftSetValDouble(cplx.get(), 1.0, 1, &i, 0), ZEL_E_TYPE);
    EXPECT_EQ(ZelFftGetFftValComplex(real.get(), 1, &i, 0).status, 0);

    // A null lengths pointer, a null plan or a null value or index argument gives ZEL_E_MISSING.
    // The page getters return 0 instead, and ZelFftFree accepts null.
    EXPECT_EQ(ZelFftAlloc(kReal, 1, nullptr, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(ZelFftLastStatus(), ZEL_E_MISSING);
    EXPECT_EQ(ZelFftGetValDouble(real.get(), 1, nullptr, 0).status, ZEL_E_MISSING);
    EXPECT_EQ(ZelFftSetValComplex(cplx.get(), nullptr, 1, &i, 0), ZEL_E_MISSING);
    EXPECT_EQ(ZelFftSetFftValComplex(cplx.get(), &z, 1, nullptr, 0), ZEL_E_MISSING);
    EXPECT_EQ(ZelFftGetFftValComplex(nullptr, 1, &i, 0).status, ZEL_E_MISSING);
    EXPECT_EQ(ZelFftSetValDouble(nullptr, 1.0, 1, &i, 0), ZEL_E_MISSING);
    EXPECT_EQ(ZelFftComputeFoward(nullptr, 1, 1), ZEL_E_MISSING);
    EXPECT_EQ(ZelFftComputeBackward(nullptr, 1, 1), ZEL_E_MISSING);
    EXPECT_EQ(ZelFftGetFowardScale(nullptr).status, ZEL_E_MISSING);
    EXPECT_EQ(ZelFftSetBackwardScale(nullptr, 1.0), ZEL_E_MISSING);
    EXPECT_EQ(ZelFftSetPage(nullptr, 1), ZEL_E_MISSING);
    EXPECT_EQ(ZelFftGetPage(nullptr), 0);
    EXPECT_EQ(ZelFftGetPages(nullptr), 0);
    ZelFftFree(nullptr);

    // Another library object is no plan.
    zel::VectorOwner v(ZelVectorAlloc(4, kDoubleVector));
    // A dense double vector passed where a plan is expected is refused with ZEL_E_TYPE. Its page
    // count reads 0.
    auto* not_plan = reinterpret_cast<ZelFftPlan*>(v.get());
    EXPECT_EQ(ZelFftComputeFoward(not_plan, 1, 1), ZEL_E_TYPE);
    EXPECT_EQ(ZelFftGetPages(not_plan), 0);
    EXPECT_EQ(ZelFftGetValDouble(not_plan, 1, &i, 0).status, ZEL_E_TYPE);
    // Freeing it through the plan API must leave it in place, since its type still reads as a
    // double vector afterwards.
    ZelFftFree(not_plan);
    EXPECT_EQ(ZelGetType(v.get()), kDoubleVector);
}

// Plans of several shapes made and run on four threads at once give what
// they give on one.
TEST(FftPlan, PlansOnFourThreads) {
    // Six shapes across 1-D, 2-D and 3-D. Prime and non-power-of-two lengths such as 97 and 1000
    // sit alongside powers of two.
    const std::vector<std::vector<int32_t>> shapes = {{64}, {97}, {12, 10}, {3, 4, 5}, {1000}, {16, 16}};
    // Each round picks its shape and kind from seed+round, so each seed runs a fixed sequence of
    // plans. Each plan has two pages of deterministic input.
    auto work = [&](int seed, std::vector<double>* result) {
        for (int round = 0; round < 12; ++round) {
            const std::vector<int32_t>& shape = shapes[static_cast<size_t>(seed + round) % shapes.size()];
            const bool real = (seed + round) % 2 == 0;
            Plan p = Make(real ? kReal : kComplex, shape, 2);
            const int32_t d = p->input_distance;
            for (int32_t k = 0; k < 2 * d; ++k) {
                const double v = std::sin(0.37 * k + seed);
                if (real) {
                    static_cast<double*>(p->input)[k] = v;
                } else {
                    static_cast<ZelComplex*>(p->input)[k] = {v, std::cos(0.11 * k)};
                }
            }
            // Both runs cover both pages. Their statuses are not checked: the test compares only
            // the values pushed into `result`.
            ZelFftComputeFoward(p.get(), 0, 0);
            // Both output pages are recorded, then the first input page after the backward run,
            // using its imaginary part for complex plans.
            for (int32_t k = 0; k < 2 * p->output_distance; ++k) result->push_back(p->output[k].re);
            ZelFftComputeBackward(p.get(), 0, 0);
            for (int32_t k = 0; k < d; ++k)
                result->push_back(real ? static_cast<double*>(p->input)[k] : static_cast<ZelComplex*>(p->input)[k].im);
        }
    };
    // The helper is given the work function and compares what it pushes into `result` on four
    // threads at once against the same work on one.
    zel::test::ExpectSameOnFourThreads(work);
}

}  // namespace
