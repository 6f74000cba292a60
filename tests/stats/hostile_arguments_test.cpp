// Hostile input to every statistics, random-number, transform, spline and
// vector-math export that takes an object, a handle or an array: null in each
// place, objects of every wrong kind, headers that disagree with their
// arrays, extreme sizes, and records that end right before an unreadable
// page. Each call must answer a status of its documented set, refuse what it
// cannot use, and read no byte past what the host gave it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/service.hpp"
#include "support/hostile.hpp"
#include "zel/zel.h"

namespace {

using namespace zel_test;

// A pseudo-status for a creation export that answered NULL.
constexpr int32_t kNoHandle = INT32_MIN;

// Takes the first set by value, so the caller's set is never changed, and merges the second into
// that copy; shared values collapse, as in any std::set. For example, Union({0, -4}, {-4, 7})
// gives {-4, 0, 7}.
std::set<int32_t> Union(std::set<int32_t> a, const std::set<int32_t>& b) {
    a.insert(b.begin(), b.end());
    return a;
}
// Builds the set of every integer from lo to hi, both ends included, and is empty when lo is above
// hi. For example, Range(-3, -1) gives {-3, -2, -1}, and Range(-1035, -1000) gives 36 values.
std::set<int32_t> Range(int32_t lo, int32_t hi) {
    std::set<int32_t> s;
    for (int32_t v = lo; v <= hi; ++v) s.insert(v);
    return s;
}

// ---- random streams ---------------------------------------------------------

using Draw = std::function<int32_t(ZelBrngStream*, ZelVector*)>;

// Creates a stream from a fixed generator and seed 7 when built, and frees it when destroyed.
// Building one inside each case keeps every draw starting from the same state, with nothing
// carried over from an earlier call.
struct StreamOwner {
    ZelBrngStream* s = ZelBrngNewStream(ZEL_BRNG_MT19937, 7);
    ~StreamOwner() { ZelBrngFree(s); }
};

// Returns a fresh list of 22 named draws. Each fixes sound distribution parameters, so only the
// stream handle and the target vector change from case to case.
std::vector<std::pair<std::string, Draw>> Draws() {
    return {
        {"UniformD", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngUniformD(s, v, 0.0, 1.0); }},
        {"UniformI", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngUniformI(s, v, 0, 10); }},
        {"Gaussian", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngGaussian(s, v, 0.0, 1.0, 1); }},
        {"Exponential", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngExponential(s, v, 0.0, 1.0); }},
        {"Laplace", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngLaplace(s, v, 0.0, 1.0); }},
        {"Weibull", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngWeibull(s, v, 0.0, 2.0, 1.0); }},
        {"Cauchy", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngCauchy(s, v, 0.0, 1.0); }},
        {"Rayleigh", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngRayleigh(s, v, 0.0, 1.0); }},
        {"Lognormal", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngLognormal(s, v, 0.0, 1.0, 0.0, 1.0, 2); }},
        {"Gumbel", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngGumbel(s, v, 0.0, 1.0); }},
        {"Gamma", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngGamma(s, v, 2.0, 0.0, 1.0); }},
        {"Beta", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngBeta(s, v, 2.0, 3.0, 0.0, 1.0); }},
        {"Bernoulli", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngBernoulli(s, v, 0.5); }},
        {"Geometric", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngGeometric(s, v, 0.5); }},
        {"Binomial", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngBinomial(s, v, 10, 0.5); }},
        {"Hypergeometric", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngHypergeometric(s, v, 10, 5, 3); }},
        {"Poisson", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngPoisson(s, v, 3.0, 0); }},
        {"PoissonV", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngPoissonV(s, v); }},
        {"Negbinomial", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngNegbinomial(s, v, 2.0, 0.5); }},
        {"UniformBits", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngUniformBits(s, v); }},
        {"UniformBits32", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngUniformBits32(s, v); }},
        {"UniformBits64", [](ZelBrngStream* s, ZelVector* v) { return ZelBrngUniformBits64(s, v); }},
    };
}

// Statuses a draw may answer when its target vector is hostile. This set is passed to the harness
// as the only answers the case accepts.
const std::set<int32_t> kDrawStatuses = {0, -2, -3, -4, -6, -7};

// Gives each draw one case with a single required target slot: a double vector of eight elements,
// which the harness swaps for hostile objects.
TEST(HostileStats, RandomDrawTargets) {
    for (const auto& [name, draw] : Draws()) {
        // The case name is the draw's name, so a failing substitution reports which export
        // answered wrongly.
        RunCase({name,
                 {{kDVec, 8}},
                 [draw = draw](const std::vector<void*>& a) {
                     // The stream is rebuilt on every call, so only the substituted vector differs
                     // between calls.
                     StreamOwner s;
                     return draw(s.s, static_cast<ZelVector*>(a[0]));
                 },
                 kDrawStatuses,
                 // Draws fill the stored count, which may be below the length.
                 "length too large"});
    }
}

// Handles that are no stream: null, zero-filled, and another family's record.
TEST(HostileStats, RandomDamagedHandles) {
    // One sound eight-element double vector serves every draw. Only the handle is hostile here, so
    // a -2 can come only from the handle.
    AnyObject v(KindFor(kDVec), 8);
    // Zero-filled bytes the size of a stream, aligned like a heap record, stand for a host's blank
    // record.
    alignas(16) unsigned char zeroed[sizeof(ZelBrngStream)] = {};
    // A record of the FFT family carrying its own valid tag, so it looks well formed, just not as
    // a stream.
    ZelFftPlan fake_plan{};
    fake_plan.tag = ZEL_FFT_PLAN_TAG;
    fake_plan.input = reinterpret_cast<void*>(0x10);  // where a stream keeps its kit stream
    // The trace names the draw, so a failure among the 66 checks below points at one export.
    for (const auto& [name, draw] : Draws()) {
        SCOPED_TRACE(name);
        // Null, blank and foreign handles must each be answered with -2, the same refusal as null.
        for (void* h : {static_cast<void*>(nullptr), static_cast<void*>(zeroed), static_cast<void*>(&fake_plan)}) {
            // The target vector stays sound, so the answer depends only on the handle.
            EXPECT_EQ(draw(static_cast<ZelBrngStream*>(h), static_cast<ZelVector*>(v.object)), -2);
        }
    }
    // The bit and byte queries answer with a count, not a status, so a null handle gives 0.
    EXPECT_EQ(ZelBrngGetValueBits(nullptr), 0);
    EXPECT_EQ(ZelBrngGetValueBytes(nullptr), 0);
    // ZelMatrixRows is the same function: a stream answers its bits through
    // either name; a copy of one (ending at an unreadable page) is no stream,
    // as for ZelBrngGetValueBytes. Shorter records answer 0 through either,
    // unread past their header: a dense vector's, and a zeroed header whose
    // type word 0 is a stream's.
    {
        StreamOwner s;
        // Casting the stream to a matrix goes through the same function and still answers 32.
        EXPECT_EQ(ZelMatrixRows(reinterpret_cast<const ZelMatrix*>(s.s)), 32);
        EXPECT_EQ(ZelBrngGetValueBits(s.s), 32);
        // PageEnd places each copy so that it ends where an unreadable page begins. A read of even
        // one byte past the record would stop the test instead of returning.
        PageEnd page;
        // Copies exactly sizeof(ZelBrngStream) bytes, so the copy matches the live stream byte for
        // byte.
        const void* stream = page.Place(s.s, sizeof(ZelBrngStream));
        // The byte-identical copy still answers 0 through each of the three queries. Recognition
        // therefore rests on the library having made the record, not on its contents.
        EXPECT_EQ(ZelMatrixRows(static_cast<const ZelMatrix*>(stream)), 0);
        EXPECT_EQ(ZelBrngGetValueBits(static_cast<const ZelBrngStream*>(stream)), 0);
        EXPECT_EQ(ZelBrngGetValueBytes(static_cast<const ZelBrngStream*>(stream)), 0);
        PageEnd zeroed_page;
        const ZelArray empty{};
        // Only the header's size is placed, so any query that read as far as a stream record
        // reaches would cross into the unreadable page.
        const void* header = zeroed_page.Place(&empty, sizeof(ZelArray));
        EXPECT_EQ(ZelMatrixRows(static_cast<const ZelMatrix*>(header)), 0);
        EXPECT_EQ(ZelBrngGetValueBits(static_cast<const ZelBrngStream*>(header)), 0);
        PageEnd vector_page;
        // Copies only the vector's header, not its elements. The answer of 0 has to come from the
        // header alone.
        const void* vector = vector_page.Place(v.object, sizeof(ZelArray));
        EXPECT_EQ(ZelMatrixRows(static_cast<const ZelMatrix*>(vector)), 0);
        EXPECT_EQ(ZelBrngGetValueBits(static_cast<const ZelBrngStream*>(vector)), 0);
    }
    // The tagged FFT record gives 0 from both size queries, just as null does.
    EXPECT_EQ(ZelBrngGetValueBits(reinterpret_cast<ZelBrngStream*>(&fake_plan)), 0);
    EXPECT_EQ(ZelBrngGetValueBytes(reinterpret_cast<ZelBrngStream*>(&fake_plan)), 0);
    // Freeing null, and freeing a record of another family, must both return. No other effect is
    // checked.
    ZelBrngFree(nullptr);
    ZelBrngFree(reinterpret_cast<ZelBrngStream*>(&fake_plan));  // not ours to free
    // The buffer is sized by the library's message constant, which the error-string exports write
    // within.
    char text[ZEL_VSL_MESSAGE_SIZE];
    // Null handle and null buffer together: the only requirement is a length that is not negative.
    EXPECT_GE(ZelGetVslErrorString(nullptr, nullptr), 0);
    // A blank record as handle, with a real buffer.
    EXPECT_GE(ZelGetVslErrorString(zeroed, text), 0);
    // The stream error-string export also accepts a null handle.
    EXPECT_GE(ZelGetBrngErrorString(nullptr, text), 0);
    // The message reads the handle's first two words only.
    PageEnd page;
    // Two words: a 0 type word, which streams and tasks share, and the code -1006. They are placed
    // so that a third word would lie in the unreadable page.
    const int32_t words[2] = {0, -1006};
    const void* two_words = page.Place(words, sizeof words);
    // The returned length must equal strlen of the text written, so it counts characters without
    // the terminator.
    const int32_t length = ZelGetVslErrorString(two_words, text);
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(text)));
    // The message repeats the second word as its code, which shows that word was read and nothing
    // after it.
    EXPECT_STREQ(text, "Error: random stream is invalid (code -1006).");
}

// ---- FFT plans ---------------------------------------------------------------

const std::set<int32_t> kFftStatuses = {0, 1, 2, 3, 5, 6, 7, 9, -2, -6, -9998, -9999};

// Creation over the objects, then a forward and a backward run and element
// access on page 1: the status of the first step that fails.
int32_t FftRound(int32_t kind, std::vector<int32_t> lengths, const std::vector<void*>& a) {
    // Builds a single-page plan over the first two objects, with one dimension per entry in
    // lengths. Either object may be a hostile substitute or null.
    ZelFftPlan* p = ZelFftAlloc(kind, static_cast<int32_t>(lengths.size()), lengths.data(), 1,
                                static_cast<ZelArray*>(a[0]), static_cast<ZelArray*>(a[1]));
    // A null plan is judged by the library's last status.
    if (p == nullptr) {
        const int32_t st = ZelFftLastStatus();
        // A null plan with status 0 maps to kNoHandle. kNoHandle is not in kFftStatuses, so a
        // refusal that reports no reason fails the case.
        return st == 0 ? kNoHandle : st;
    }
    // An index of all zeros, one entry per dimension, addresses the first element.
    std::vector<int32_t> zero(lengths.size(), 0);
    // Runs forward over pages 1 to 1. Each later step runs only while every earlier one answered
    // 0, so the first failure is the one reported.
    int32_t st = ZelFftComputeFoward(p, 1, 1);
    if (st == 0) st = ZelFftComputeBackward(p, 1, 1);
    // Real plans read their input through the double getter and complex plans through the complex
    // getter, both at base 0.
    if (st == 0)
        st = kind == ZEL_FFT_REAL ? ZelFftGetValDouble(p, static_cast<int32_t>(zero.size()), zero.data(), 0).status
                                  : ZelFftGetValComplex(p, static_cast<int32_t>(zero.size()), zero.data(), 0).status;
    // Reads the spectrum side of the same element.
    if (st == 0) st = ZelFftGetFftValComplex(p, static_cast<int32_t>(zero.size()), zero.data(), 0).status;
    // The plan is freed whether or not a step failed. Only the borrowed objects belong to the
    // harness.
    ZelFftFree(p);
    return st;
}

TEST(HostileStats, FftPlanObjects) {
    // Returns false for every type word, so neither slot of the complex 2-D case takes a
    // substitute as usable.
    const auto complex_only = [](uint32_t) { return false; };
    // One dimension reads any dense object of the plan's element type in
    // storage order.
    const auto dense_double = [](uint32_t t) { return Dense(t) && DoubleElems(t); };
    const auto dense_complex = [](uint32_t t) { return Dense(t) && ComplexElems(t); };
    // Real 1-D: the input is any dense double object and the output is a complex vector with the
    // slot's default filter. Both slots are optional, so null is tried too.
    RunCase({"real 1-D",
             {{kDVec, 8, true, dense_double}, {kCVec, 8, true}},
             [](const std::vector<void*>& a) { return FftRound(ZEL_FFT_REAL, {8}, a); },
             kFftStatuses});
    // Complex 1-D: both sides accept any dense complex object, read in storage order.
    RunCase({"complex 1-D",
             {{kCVec, 8, true, dense_complex}, {kCVec, 8, true, dense_complex}},
             [](const std::vector<void*>& a) { return FftRound(ZEL_FFT_COMPLEX, {8}, a); },
             kFftStatuses});
    // Complex 2-D over two matrices of size 4, matching the plan lengths {4, 4}.
    RunCase({"complex 2-D",
             {{kCMat, 4, true, complex_only}, {kCMat, 4, true, complex_only}},
             [](const std::vector<void*>& a) {
                 return FftRound(ZEL_FFT_COMPLEX, {4, 4}, a);
             },
             kFftStatuses});
    // Real 2-D: a double matrix in and a complex matrix out, each of size 4, for lengths {4, 4}.
    RunCase({"real 2-D",
             {{kDMat, 4, true}, {kCMat, 4, true}},
             [](const std::vector<void*>& a) {
                 return FftRound(ZEL_FFT_REAL, {4, 4}, a);
             },
             kFftStatuses});
}

// Borrowed objects damaged after creation: every run and element access
// refuses them (status 3) and writes nothing.
TEST(HostileStats, FftObjectsDamagedAfterCreation) {
    // One plan shape: transform kind, lengths, input and output type words, and the size used to
    // build both objects.
    struct Plan {
        int32_t kind;
        std::vector<int32_t> lengths;
        uint32_t in, out;
        int32_t n;
    };
    // Three shapes: real 1-D of 8, complex 1-D of 8, and complex 2-D of 4 by 4.
    for (const Plan& pl : {Plan{ZEL_FFT_REAL, {8}, kDVec, kCVec, 8}, Plan{ZEL_FFT_COMPLEX, {8}, kCVec, kCVec, 8},
                           Plan{ZEL_FFT_COMPLEX, {4, 4}, kCMat, kCMat, 4}}) {
        // The objects are built once per shape, and the plan borrows their headers for the whole
        // damage loop.
        AnyObject in(KindFor(pl.in), pl.n), out(KindFor(pl.out), pl.n);
        ZelFftPlan* p = ZelFftAlloc(pl.kind, static_cast<int32_t>(pl.lengths.size()), pl.lengths.data(), 1,
                                    Header(in.object), Header(out.object));
        // ASSERT ends the test at once if a sound plan cannot be made, since every later call
        // needs p.
        ASSERT_NE(p, nullptr);
        std::vector<int32_t> zero(pl.lengths.size(), 0);
        const auto dims = static_cast<int32_t>(zero.size());
        const ZelComplex one{1.0, 0.0};
        // Six calls that capture p, zero, dims and pl by reference. They stay valid until the plan
        // is freed at the end of this iteration.
        const std::vector<std::pair<const char*, std::function<int32_t()>>> calls = {
            {"forward", [&] { return ZelFftComputeFoward(p, 1, 1); }},
            {"backward", [&] { return ZelFftComputeBackward(p, 1, 1); }},
            {"get input",
             [&] {
                 return pl.kind == ZEL_FFT_REAL ? ZelFftGetValDouble(p, dims, zero.data(), 0).status
                                                : ZelFftGetValComplex(p, dims, zero.data(), 0).status;
             }},
            {"set input",
             [&] {
                 return pl.kind == ZEL_FFT_REAL ? ZelFftSetValDouble(p, 2.0, dims, zero.data(), 0)
                                                : ZelFftSetValComplex(p, &one, dims, zero.data(), 0);
             }},
            {"get output", [&] { return ZelFftGetFftValComplex(p, dims, zero.data(), 0).status; }},
            {"set output", [&] { return ZelFftSetFftValComplex(p, &one, dims, zero.data(), 0); }},
        };
        // Damages the input object first, then the output object, each with every header damage it
        // supports.
        for (void* target : {in.object, out.object}) {
            for (const HeaderDamage& d : DamagesOf(target)) {
                for (const auto& [what, call] : calls) {
                    SCOPED_TRACE(::testing::Message() << d.what << ", " << what);
                    // Runs touch both objects; element access only the buffer
                    // it addresses, and a real plan's spectrum object none.
                    const bool run = what[0] != 'g' && what[0] != 's';
                    const bool input_access = std::strstr(what, "input") != nullptr;
                    // Runs touch both objects, and input access touches only the input. Output
                    // access touches the output only in a complex plan. For example, a real plan
                    // with the output damaged and "set output" gives input_access false and kind
                    // real, so touches is false.
                    const bool touches =
                        run || (target == in.object ? input_access : !input_access && pl.kind != ZEL_FFT_REAL);
                    // Snapshots are taken before the damage. Elements are compared with their
                    // sound state, and headers can be put back for the next damage.
                    Snapshot si(in.object), so(out.object);
                    d.apply(target);
                    const int32_t st = call();
                    // Both headers are restored right after the call, whatever it answered, so the
                    // next damage starts from sound objects.
                    si.RestoreHeader();
                    so.RestoreHeader();
                    if (touches) {
                        // A call that uses the damaged object must refuse it with 3 and leave
                        // every element of both objects as it was.
                        EXPECT_EQ(st, 3);
                        EXPECT_TRUE(si.ElementsUnchanged());
                        EXPECT_TRUE(so.ElementsUnchanged());
                    } else {
                        // When the damaged object is not used by the call, any documented status
                        // passes.
                        EXPECT_TRUE(kFftStatuses.count(st)) << st;
                    }
                }
            }
        }
        // The plan is freed only after both objects have gone through every damage.
        ZelFftFree(p);
    }
}

// A vector record lent where a plan of two or more dimensions wants a matrix
// ends where a matrix's row count would start: it is refused without a read
// past it.
TEST(HostileStats, FftVectorRecordWhereAMatrixBelongs) {
    // One refused pairing: a label, the plan kind and lengths, the vector type to lend, and
    // whether it is lent as input or as output.
    struct Case {
        const char* what;
        int32_t kind;
        std::vector<int32_t> lengths;
        uint32_t type;
        bool input;
    };
    const Case cases[] = {
        {"complex 2-D input", ZEL_FFT_COMPLEX, {4, 4}, kCVec, true},
        {"complex 2-D output", ZEL_FFT_COMPLEX, {4, 4}, kCVec, false},
        {"real 2-D input", ZEL_FFT_REAL, {4, 4}, kDVec, true},
        {"real 2-D spectrum", ZEL_FFT_REAL, {4, 4}, kCVec, false},
        {"complex 3-D input", ZEL_FFT_COMPLEX, {2, 2, 4}, kCVec, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sixty-four elements cover the 16 that lengths {4, 4} and {2, 2, 4} each multiply to, so
        // the refusal cannot come from too few elements.
        AnyObject v(KindFor(c.type), 64);
        PageEnd page;
        // Copies only the vector's header to the end of a page. A matrix's row count, read past
        // it, would fall in the unreadable page.
        ZelArray* record = page.Record(Header(v.object));
        // The record takes the input or the output place, and the other place is null.
        ZelFftPlan* p = ZelFftAlloc(c.kind, static_cast<int32_t>(c.lengths.size()), c.lengths.data(), 1,
                                    c.input ? record : nullptr, c.input ? nullptr : record);
        // Creation must fail and report 3.
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(ZelFftLastStatus(), 3);
        // Freeing the null plan must return.
        ZelFftFree(p);
    }
}

// Arrays the plan exports trust by count: lengths (n entries) and indices
// (count entries) read no further; null arrays and handles are refused.
TEST(HostileStats, FftArraysAndHandles) {
    // The lengths {4, 6} sit at the end of a page, so reading a third entry when n is 2 would stop
    // the test.
    PageEnd page;
    const int32_t len[2] = {4, 6};
    auto* lengths = static_cast<int32_t*>(page.Place(len, sizeof len));
    // A real 2-D plan with two pages and no borrowed objects.
    ZelFftPlan* p = ZelFftAlloc(ZEL_FFT_REAL, 2, lengths, 2, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    // The indices {1, 5} lie inside the 4 by 6 shape and are also placed at a page end. Only a
    // read past two entries would cross it.
    const int32_t idx[2] = {1, 5};
    PageEnd ipage;
    auto* indices = static_cast<int32_t*>(ipage.Place(idx, sizeof idx));
    // With the count matching the two dimensions, set and both gets answer 0.
    EXPECT_EQ(ZelFftSetValDouble(p, 1.0, 2, indices, 0), 0);
    EXPECT_EQ(ZelFftGetValDouble(p, 2, indices, 0).status, 0);
    EXPECT_EQ(ZelFftGetFftValComplex(p, 2, indices, 0).status, 0);
    // Counts that differ from the plan's two dimensions are refused with -9999. Trusting a count
    // of 3 or INT32_MAX would read past the two placed indices.
    for (int32_t count : {0, -1, 1, 3, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(ZelFftGetValDouble(p, count, indices, 0).status, -9999) << count;
        // The setter gets a null value and a wrong count at once, and only a nonzero answer is
        // required.
        EXPECT_EQ(ZelFftSetFftValComplex(p, nullptr, count, indices, 0) != 0, true);
    }
    // Bases INT32_MAX, INT32_MIN and -7 are refused with -9998, while base 0 was accepted above.
    for (int32_t base : {INT32_MAX, INT32_MIN, -7}) {
        EXPECT_EQ(ZelFftGetValDouble(p, 2, indices, base).status, -9998) << base;
        EXPECT_EQ(ZelFftGetFftValComplex(p, 2, indices, base).status, -9998) << base;
    }
    const ZelComplex one{1.0, 0.0};
    // A null index array is refused with -2 by every getter and setter. So is a null value pointer
    // passed to a complex setter.
    EXPECT_EQ(ZelFftGetValDouble(p, 2, nullptr, 0).status, -2);
    EXPECT_EQ(ZelFftSetValDouble(p, 1.0, 2, nullptr, 0), -2);
    EXPECT_EQ(ZelFftGetValComplex(p, 2, nullptr, 0).status, -2);
    EXPECT_EQ(ZelFftSetValComplex(p, &one, 2, nullptr, 0), -2);
    EXPECT_EQ(ZelFftSetValComplex(p, nullptr, 2, indices, 0), -2);
    EXPECT_EQ(ZelFftGetFftValComplex(p, 2, nullptr, 0).status, -2);
    EXPECT_EQ(ZelFftSetFftValComplex(p, &one, 2, nullptr, 0), -2);
    EXPECT_EQ(ZelFftSetFftValComplex(p, nullptr, 2, indices, 0), -2);
    // All 49 pairs, including reversed ranges and pages outside 1 to 2, must answer 0 from both
    // runs.
    for (int32_t first : {INT32_MIN, -1, 0, 1, 2, 3, INT32_MAX})
        for (int32_t last : {INT32_MIN, -1, 0, 1, 2, 3, INT32_MAX}) {
            EXPECT_EQ(ZelFftComputeFoward(p, first, last), 0) << first << " " << last;
            EXPECT_EQ(ZelFftComputeBackward(p, first, last), 0) << first << " " << last;
        }
    // SetPage answers 1 for each value outside the two pages, including the neighbours 0 and 3.
    for (int32_t page_no : {INT32_MIN, -1, 0, 3, INT32_MAX}) EXPECT_EQ(ZelFftSetPage(p, page_no), 1);
    // A current page the host moved outside 1..pages reaches no buffer.
    for (int32_t page_no : {INT32_MIN, 0, 3, INT32_MAX}) {
        SCOPED_TRACE(page_no);
        // Writing the field directly gets past SetPage's check. Element access and runs must then
        // answer 5 rather than reach a buffer.
        p->page = page_no;
        EXPECT_EQ(ZelFftGetValDouble(p, 2, indices, 0).status, 5);
        EXPECT_EQ(ZelFftSetValDouble(p, 1.0, 2, indices, 0), 5);
        EXPECT_EQ(ZelFftGetFftValComplex(p, 2, indices, 0).status, 5);
        EXPECT_EQ(ZelFftSetFftValComplex(p, &one, 2, indices, 0), 5);
        EXPECT_EQ(ZelFftComputeFoward(p, 1, 2), 5);
    }
    // Page 1 is restored before freeing, so the free sees a plan of its own making.
    p->page = 1;
    ZelFftFree(p);

    // Creation: null lengths, sizes out of range, products past 32 bits.
    struct Bad {
        // The number of dimensions passed to creation, which may disagree with the size of
        // lengths.
        int32_t n;
        std::vector<int32_t> lengths;
        // The page count, tested at INT32_MAX in one case.
        int32_t pages;
    };
    // Cases: zero and negative dimension counts, a zero length, a negative length, INT32_MAX
    // squared, INT32_MAX elements times INT32_MAX pages, and 65536 × 65536 × 2 = 2^33. Each is
    // past 32 bits or not positive.
    for (const Bad& b :
         {Bad{0, {4}, 1}, Bad{-1, {4}, 1}, Bad{INT32_MIN, {4}, 1}, Bad{1, {0}, 1}, Bad{1, {-5}, 1},
          Bad{2, {INT32_MAX, INT32_MAX}, 1}, Bad{1, {INT32_MAX}, INT32_MAX}, Bad{3, {65536, 65536, 2}, 1}}) {
        // Each bad shape is tried for both transform kinds.
        for (int32_t kind : {ZEL_FFT_REAL, ZEL_FFT_COMPLEX}) {
            ZelFftPlan* q = ZelFftAlloc(kind, b.n, b.lengths.data(), b.pages, nullptr, nullptr);
            EXPECT_EQ(q, nullptr) << b.n;
            // Freeing the null result must return, and creation must leave a nonzero last status.
            ZelFftFree(q);
            EXPECT_NE(ZelFftLastStatus(), 0);
        }
    }
    // Null lengths with two dimensions are refused as well.
    EXPECT_EQ(ZelFftAlloc(ZEL_FFT_REAL, 2, nullptr, 1, nullptr, nullptr), nullptr);
    EXPECT_NE(ZelFftLastStatus(), 0);

    // Plans that are not plans.
    ZelFftPlan zeroed{};
    // A blank stream record stands in for a record of another family.
    ZelBrngStream foreign{};
    for (ZelFftPlan* h : {static_cast<ZelFftPlan*>(nullptr), &zeroed, reinterpret_cast<ZelFftPlan*>(&foreign)}) {
        const int32_t zi[1] = {0};
        // The value comparisons below reuse one, declared above.
        const int32_t bad = h == nullptr ? -2 : -6;  // null, or no plan
        EXPECT_EQ(ZelFftComputeFoward(h, 1, 1), bad);
        EXPECT_EQ(ZelFftComputeBackward(h, 1, 1), bad);
        EXPECT_EQ(ZelFftGetFowardScale(h).status, bad);
        EXPECT_EQ(ZelFftGetBackwardScale(h).status, bad);
        EXPECT_EQ(ZelFftSetFowardScale(h, 2.0), bad);
        EXPECT_EQ(ZelFftSetBackwardScale(h, 2.0), bad);
        // The page queries answer a count, so non-plans give 0 instead of a status.
        EXPECT_EQ(ZelFftGetPage(h), 0);
        EXPECT_EQ(ZelFftGetPages(h), 0);
        EXPECT_EQ(ZelFftSetPage(h, 1), bad);
        EXPECT_EQ(ZelFftGetValDouble(h, 1, zi, 0).status, bad);
        EXPECT_EQ(ZelFftSetValDouble(h, 1.0, 1, zi, 0), bad);
        EXPECT_EQ(ZelFftGetValComplex(h, 1, zi, 0).status, bad);
        EXPECT_EQ(ZelFftSetValComplex(h, &one, 1, zi, 0), bad);
        EXPECT_EQ(ZelFftGetFftValComplex(h, 1, zi, 0).status, bad);
        EXPECT_EQ(ZelFftSetFftValComplex(h, &one, 1, zi, 0), bad);
        char text[ZEL_FFT_MESSAGE_SIZE];
        // The length answered is positive even for null.
        const uint64_t length = ZelGetFftErrorString(h, text);
        EXPECT_GT(length, 0u);
        // A null buffer gives the same length, so the export can be asked for a size without
        // writing.
        EXPECT_EQ(ZelGetFftErrorString(h, nullptr), length);
        // The returned length equals strlen of the written text.
        EXPECT_EQ(std::strlen(text), length);
        // Freeing a non-plan must return, and the blank and foreign records stay the test's own.
        ZelFftFree(h);
    }
}

// ---- spline fitting ------------------------------------------------------------

std::set<int32_t> SplineStatuses() { return Union(Union(Range(-1035, -1000), {0, -4}), {kNoHandle}); }

// The breakpoints are 0 to 4.
const std::vector<double> kBreaks = {0.0, 1.0, 2.0, 3.0, 4.0};
// Each value is the square of its breakpoint, for example 3 → 9.
const std::vector<double> kValues = {0.0, 1.0, 4.0, 9.0, 16.0};

// Allocates a task over x and y, then edits it to a natural cubic spline with free ends. The edit
// runs only when allocation gave a handle.
struct SplineOwner {
    ZelDfTask* t = nullptr;
    SplineOwner(const void* x, const void* y) {
        t = ZelDfAlloc(static_cast<const ZelArray*>(x), static_cast<const ZelArray*>(y));
        // The edit's status is dropped, so a failed edit shows up only in the compute that
        // follows.
        if (t != nullptr) ZelDfEditSpline(t, ZEL_DF_ORDER_CUBIC, ZEL_DF_TYPE_NATURAL, ZEL_DF_BC_FREE_END, 0.0, 0.0);
    }
    // The task is freed even when it is null, which SplineDamagedHandles shows returns.
    ~SplineOwner() { ZelDfFree(t); }
};

// A task over sound breakpoints and values, built outside the case.
struct SoundSpline {
    // Breakpoints and values as five-element double vectors.
    AnyObject x{KindFor(kDVec), 5}, y{KindFor(kDVec), 5};
    std::unique_ptr<SplineOwner> task;
    SoundSpline() {
        // Values are set before the task is built, so it is made over the sound x = 0..4, y = x²
        // data.
        SetValues(x.object, kBreaks);
        SetValues(y.object, kValues);
        task = std::make_unique<SplineOwner>(x.object, y.object);
    }
};

TEST(HostileStats, SplineObjects) {
    // Accepts any dense double substitute for an output or site slot.
    const auto dense_double = [](uint32_t t) { return Dense(t) && DoubleElems(t); };
    // For the values slot only a double matrix counts as usable in place of the vector.
    const auto values_kinds = [](uint32_t t) { return t == kDMat; };
    const std::set<int32_t> allowed = SplineStatuses();
    // Both slots are required, and each is seeded with the sound data.
    RunCase({"ZelDfAlloc",
             {{kDVec, 5, false, nullptr, kBreaks}, {kDVec, 5, false, values_kinds, kValues}},
             [](const std::vector<void*>& a) {
                 SplineOwner s(a[0], a[1]);
                 // A refused allocation maps to kNoHandle. That value is in SplineStatuses, so
                 // here, unlike FFT creation, a null handle with no status passes.
                 if (s.t == nullptr) return kNoHandle;
                 // Evaluates at 1.5, between breakpoints 1 and 2.
                 const ZelDoubleResult r = ZelDfComputeAt1(s.t, 1.5);
                 return r.status;
             },
             allowed});
    // The task is sound, so only the one-element output substitute is hostile.
    RunCase({"ZelDfComputeAt2",
             {{kDVec, 1, false, dense_double}},
             [](const std::vector<void*>& a) {
                 SoundSpline s;
                 return ZelDfComputeAt2(s.task->t, 1.5, static_cast<ZelArray*>(a[0]));
             },
             allowed});
    // Integrates over 0.5 to 2.5 into a one-element output.
    RunCase({"ZelDfIntegrate2",
             {{kDVec, 1, false, dense_double}},
             [](const std::vector<void*>& a) {
                 SoundSpline s;
                 return ZelDfIntegrate2(s.task->t, 0.5, 2.5, static_cast<ZelArray*>(a[0]));
             },
             allowed});
    // Three sites, 0.5, 1.5 and 2.5, and a three-element output.
    RunCase({"ZelDfComputeAt3",
             {{kDVec, 3, false, dense_double, {0.5, 1.5, 2.5}}, {kDVec, 3, false, dense_double}},
             [](const std::vector<void*>& a) {
                 SoundSpline s;
                 return ZelDfComputeAt3(s.task->t, static_cast<const ZelArray*>(a[0]), static_cast<ZelArray*>(a[1]));
             },
             allowed});
    // Lower limits 0, 1, 2 and upper limits 1, 2, 3 give three integrals into three outputs.
    RunCase({"ZelDfIntegrate3",
             {{kDVec, 3, false, dense_double, {0.0, 1.0, 2.0}},
              {kDVec, 3, false, dense_double, {1.0, 2.0, 3.0}},
              {kDVec, 3, false, dense_double}},
             [](const std::vector<void*>& a) {
                 SoundSpline s;
                 return ZelDfIntegrate3(s.task->t, static_cast<const ZelArray*>(a[0]),
                                        static_cast<const ZelArray*>(a[1]), static_cast<ZelArray*>(a[2]));
             },
             allowed});
}

TEST(HostileStats, SplineDamagedHandles) {
    // Sound four-element objects, so only the task handle is hostile below.
    AnyObject out(KindFor(kDVec), 4), sites(KindFor(kDVec), 4);
    // A blank task, and an FFT record carrying its tag.
    ZelDfTask zeroed{};
    ZelFftPlan foreign{};
    foreign.tag = ZEL_FFT_PLAN_TAG;
    for (ZelDfTask* t : {static_cast<ZelDfTask*>(nullptr), &zeroed, reinterpret_cast<ZelDfTask*>(&foreign)}) {
        // Each spline export answers -1000 for null, blank and foreign tasks alike. The edit's
        // arguments do not matter once the handle is refused.
        EXPECT_EQ(ZelDfEditSpline(t, 4, 0, 0, 0.0, 0.0), -1000);
        EXPECT_EQ(ZelDfComputeAt1(t, 1.0).status, -1000);
        EXPECT_EQ(ZelDfComputeAt2(t, 1.0, Header(out.object)), -1000);
        EXPECT_EQ(ZelDfComputeAt3(t, Header(sites.object), Header(out.object)), -1000);
        EXPECT_EQ(ZelDfIntegrate1(t, 0.0, 1.0).status, -1000);
        EXPECT_EQ(ZelDfIntegrate2(t, 0.0, 1.0, Header(out.object)), -1000);
        EXPECT_EQ(ZelDfIntegrate3(t, Header(sites.object), Header(sites.object), Header(out.object)), -1000);
        char text[ZEL_DF_MESSAGE_SIZE];
        // The status text's length must equal strlen, and a null buffer must give the same length.
        const int32_t length = ZelDfStatusString(t, text);
        EXPECT_EQ(length, static_cast<int32_t>(std::strlen(text)));
        EXPECT_EQ(ZelDfStatusString(t, nullptr), length);
        // Freeing each of the three must return without touching them.
        ZelDfFree(t);
    }
    // A task never edited holds no spline and no result buffer.
    {
        AnyObject x(KindFor(kDVec), 5), y(KindFor(kDVec), 5);
        SetValues(x.object, kBreaks);
        SetValues(y.object, kValues);
        // Allocated but never edited, so no spline exists when the computes below run.
        ZelDfTask* bare = ZelDfAlloc(Header(x.object), Header(y.object));
        ASSERT_NE(bare, nullptr);
        const std::set<int32_t> allowed = SplineStatuses();
        // Only documented statuses are required here; no particular refusal is named.
        EXPECT_TRUE(allowed.count(ZelDfComputeAt1(bare, 1.0).status));
        EXPECT_TRUE(allowed.count(ZelDfIntegrate1(bare, 0.0, 1.0).status));
        EXPECT_TRUE(allowed.count(ZelDfComputeAt2(bare, 1.0, Header(out.object))));
        EXPECT_TRUE(allowed.count(ZelDfIntegrate2(bare, 0.0, 1.0, Header(out.object))));
        EXPECT_TRUE(allowed.count(ZelDfComputeAt3(bare, Header(sites.object), Header(out.object))));
        ZelDfFree(bare);
    }
    // Spline sizes at the edges: orders and types outside the tables.
    SoundSpline s;
    // Orders from INT32_MIN to INT32_MAX, including 0, 1, 5 and 1000, must each answer a
    // documented status.
    for (int32_t order : {INT32_MIN, -1, 0, 1, 5, 1000, INT32_MAX}) {
        const int32_t st = ZelDfEditSpline(s.task->t, order, ZEL_DF_TYPE_DEFAULT, ZEL_DF_BC_FREE_END, 0.0, 0.0);
        // The same sound task is reused, so an edit that failed above must not break the later
        // ones.
        EXPECT_TRUE(SplineStatuses().count(st)) << order << ": " << st;
    }
    // All 16 pairs of out-of-table types and boundary conditions must answer documented statuses.
    for (int32_t type : {INT32_MIN, -1, 10, INT32_MAX})
        for (int32_t bc : {INT32_MIN, -1, 255, INT32_MAX}) {
            const int32_t st = ZelDfEditSpline(s.task->t, ZEL_DF_ORDER_CUBIC, type, bc, 0.0, 0.0);
            EXPECT_TRUE(SplineStatuses().count(st)) << type << " " << bc << ": " << st;
        }
}

// ---- vector math, convolution and correlation ----------------------------------

const std::set<int32_t> kVmlStatuses = {0, 13, 22, 33, 34, -4, -6};

using Unary = int32_t (*)(const ZelArray*, ZelArray*);
using Binary = int32_t (*)(const ZelArray*, const ZelArray*, ZelArray*);

// With a double reference, only double element types match. Otherwise both must hold complex
// elements. For example, (kDVec, kCVec) gives false, and a reference of neither family matches
// nothing.
bool SameElems(uint32_t sound, uint32_t t) {
    return DoubleElems(sound) ? DoubleElems(t) : ComplexElems(t) && ComplexElems(sound);
}

// A four-element slot seeded with 0.5, 0.25, 0.75 and 0.125. It treats a substitute as usable only
// when its elements are of the same family as type.
Slot VmlSlot(uint32_t type, bool optional = false) {
    return {type, 4, optional, [type](uint32_t t) { return SameElems(type, t); }, {0.5, 0.25, 0.75, 0.125}};
}

// One case with an x slot and a y slot. Header turns each substituted object into the ZelArray the
// export takes.
void RunUnary(const char* name, Unary f, uint32_t x, uint32_t y) {
    RunCase({name,
             {VmlSlot(x), VmlSlot(y)},
             [f](const std::vector<void*>& a) { return f(Header(a[0]), Header(a[1])); },
             kVmlStatuses});
}

// One case with two inputs and an output, each a VmlSlot of its own type.
void RunBinary(const char* name, Binary f, uint32_t a, uint32_t b, uint32_t y) {
    RunCase({name,
             {VmlSlot(a), VmlSlot(b), VmlSlot(y)},
             [f](const std::vector<void*>& o) { return f(Header(o[0]), Header(o[1]), Header(o[2])); },
             kVmlStatuses});
}

// Pairs the function's spelled name with its pointer for the case lists.
#define ZEL_NAMED(f) \
    { #f, f }

TEST(HostileStats, VectorMathUnary) {
    // Functions run once over double vectors and once over complex vectors.
    const std::vector<std::pair<const char*, Unary>> either = {
        ZEL_NAMED(vmlAcos),  ZEL_NAMED(vmlAcosh), ZEL_NAMED(vmlAsin),  ZEL_NAMED(vmlAsinh), ZEL_NAMED(vmlAtan),
        ZEL_NAMED(vmlAtanh), ZEL_NAMED(vmlCos),   ZEL_NAMED(vmlCosh),  ZEL_NAMED(vmlExp),   ZEL_NAMED(vmlLn),
        ZEL_NAMED(vmlLog10), ZEL_NAMED(vmlSin),   ZEL_NAMED(vmlSinh),  ZEL_NAMED(vmlSqrt),  ZEL_NAMED(vmlTan),
        ZEL_NAMED(vmlTanh),  ZEL_NAMED(vmlCeil),  ZEL_NAMED(vmlFloor), ZEL_NAMED(vmlFrac),  ZEL_NAMED(vmlRound),
        ZEL_NAMED(vmlTrunc)};
    // The same name is used for both element families.
    for (const auto& [name, f] : either) {
        RunUnary(name, f, kDVec, kDVec);
        RunUnary(name, f, kCVec, kCVec);
    }
    // Functions run over double vectors only.
    const std::vector<std::pair<const char*, Unary>> doubles = {
        ZEL_NAMED(vmlCbrt),   ZEL_NAMED(vmlCdfNorm),   ZEL_NAMED(vmlCdfNormInv), ZEL_NAMED(vmlErf),
        ZEL_NAMED(vmlErfInv), ZEL_NAMED(vmlErfc),      ZEL_NAMED(vmlErfcInv),    ZEL_NAMED(vmlExpm1),
        ZEL_NAMED(vmlInv),    ZEL_NAMED(vmlInvCbrt),   ZEL_NAMED(vmlInvSqrt),    ZEL_NAMED(vmlLGamma),
        ZEL_NAMED(vmlLog1p),  ZEL_NAMED(vmlNearbyInt), ZEL_NAMED(vmlPow2o3),     ZEL_NAMED(vmlPow3o2),
        ZEL_NAMED(vmlRint),   ZEL_NAMED(vmlSqr),       ZEL_NAMED(vmlTGamma)};
    for (const auto& [name, f] : doubles) RunUnary(name, f, kDVec, kDVec);
    // x decides Abs: double or complex in, double out.
    for (uint32_t x : {kDVec, kCVec}) {
        Slot in = VmlSlot(x);
        // The input accepts either element family, replacing VmlSlot's same-family test, because
        // the output is double in both cases.
        in.accepts = [](uint32_t t) { return DoubleElems(t) || ComplexElems(t); };
        RunCase({"vmlAbs",
                 {in, VmlSlot(kDVec)},
                 [](const std::vector<void*>& a) { return vmlAbs(Header(a[0]), Header(a[1])); },
                 kVmlStatuses});
    }
    // Mixed element types: complex to double, double to complex, and complex to complex.
    RunUnary("vmlArg", vmlArg, kCVec, kDVec);
    RunUnary("vmlCIS", vmlCIS, kDVec, kCVec);
    RunUnary("vmlConj", vmlConj, kCVec, kCVec);
}

TEST(HostileStats, VectorMathBinary) {
    // Arithmetic and power run for both families, all three slots of the same type.
    const std::vector<std::pair<const char*, Binary>> either = {ZEL_NAMED(vmlAdd), ZEL_NAMED(vmlSub), ZEL_NAMED(vmlMul),
                                                                ZEL_NAMED(vmlDiv), ZEL_NAMED(vmlPow)};
    for (const auto& [name, f] : either) {
        RunBinary(name, f, kDVec, kDVec, kDVec);
        RunBinary(name, f, kCVec, kCVec, kCVec);
    }
    RunBinary("vmlAtan2", vmlAtan2, kDVec, kDVec, kDVec);
    RunBinary("vmlHypot", vmlHypot, kDVec, kDVec, kDVec);
    // vmlModf writes its second array, so the wrapper casts away const to fit the Binary
    // signature.
    RunBinary(
        "vmlModf",
        [](const ZelArray* x, const ZelArray* i, ZelArray* f) { return vmlModf(x, const_cast<ZelArray*>(i), f); },
        kDVec, kDVec, kDVec);
    // vmlSinCos also writes its second array, and the wrapper casts the same way.
    RunBinary(
        "vmlSinCos",
        [](const ZelArray* x, const ZelArray* s, ZelArray* c) { return vmlSinCos(x, const_cast<ZelArray*>(s), c); },
        kDVec, kDVec, kDVec);
    // The four scalar factors are fixed, so only the two inputs and the output are hostile.
    RunBinary(
        "vmlLinearFrac",
        [](const ZelArray* a, const ZelArray* b, ZelArray* y) { return vmlLinearFrac(a, b, 2.0, 1.0, 1.0, 3.0, y); },
        kDVec, kDVec, kDVec);
    // Complex only.
    RunBinary("vmlMulByConj", vmlMulByConj, kCVec, kCVec, kCVec);
}

// The exponent is read as one double (double y) or one complex (complex y),
// no further.
TEST(HostileStats, VectorMathPowx) {
    // One case per element family, with x and y of the same type.
    for (uint32_t t : {kDVec, kCVec}) {
        RunCase({"vmlPowx",
                 {VmlSlot(t), VmlSlot(t)},
                 [t](const std::vector<void*>& a) {
                     PageEnd page;
                     const ZelComplex e{2.0, 0.0};
                     // The exponent is placed at a page end with exactly the width a y of type t
                     // would read: one double or one complex.
                     const void* at = page.Place(&e, DoubleElems(t) ? sizeof(double) : sizeof(ZelComplex));
                     // The exponent's width follows y; a y of the other type reads more.
                     if (a[1] != nullptr && DoubleElems(t) != HasMask(a[1], ZEL_DOUBLE)) at = &e;
                     return vmlPowx(Header(a[0]), at, Header(a[1]));
                 },
                 kVmlStatuses});
    }
    AnyObject x(KindFor(kDVec), 4), y(KindFor(kDVec), 4);
    // A null exponent is answered with 13, a status in the set accepted above.
    EXPECT_EQ(vmlPowx(Header(x.object), nullptr, Header(y.object)), 13);
}

TEST(HostileStats, ConvolutionAndCorrelation) {
    // The statuses accepted from convolution and correlation.
    const std::set<int32_t> allowed = {0, -2331, -2332, -2333, -2130, -2311, -2312, -2313, -2001};
    // The captureless lambdas convert to plain function pointers of the Binary type.
    for (auto [name, f] :
         {std::pair<const char*, Binary>{"vslConv",
                                         [](const ZelArray*x, const ZelArray*y, ZelArray*z) {
                                             return vslConv(const_cast<ZelArray*>(x), const_cast<ZelArray*>(y), z);
                                         }},
          std::pair<const char*, Binary>{"vslCorr", [](const ZelArray*x, const ZelArray*y, ZelArray*z) {
                                             return vslCorr(const_cast<ZelArray*>(x), const_cast<ZelArray*>(y), z);
                                         }}}) {
        for (uint32_t t : {kDVec, kCVec}) {
            // A substitute counts as usable only when its element family matches t.
            const auto same = [t](uint32_t k) { return SameElems(t, k); };
            // An x of 3 and a y of 4 fill an output of 3 + 4 − 1 = 6. For example, {1, 2, 3}
            // convolved with {1, 0, 1, 0} gives {1, 2, 4, 2, 3, 0}.
            RunCase({name,
                     {{t, 3, false, same, {1, 2, 3}}, {t, 4, false, same, {1, 0, 1, 0}}, {t, 6, false, same}},
                     [f = f](const std::vector<void*>& a) { return f(Header(a[0]), Header(a[1]), Header(a[2])); },
                     allowed});
        }
    }
    char text[ZEL_VML_MESSAGE_SIZE];
    // For codes in and out of any table, writing the text and asking with a null buffer must give
    // the same length.
    for (int32_t code : {INT32_MIN, -1, 0, 14, INT32_MAX})
        EXPECT_EQ(ZelGetVmlErrorString(code, text), ZelGetVmlErrorString(code, nullptr));
}

// ---- summary statistics ---------------------------------------------------------

std::set<int32_t> SummaryStatuses() { return Union(Range(-4073, -4000), {0, -3, -4, 4028, 4029, kNoHandle}); }

// 4 observations of 2 variables.
const std::vector<double> kData = {1.0, 5.0, 3.0, 4.0, 2.0, 0.0, 7.0, 3.0};

// Builds one summary task over a 4 by 2 double matrix holding kData and frees the task when
// destroyed.
struct TaskOwner {
    AnyObject x{KindFor(kDMat), 0};
    ZelVslTask* t = nullptr;
    TaskOwner() {
        // The matrix is allocated by the library and then carried in x. Tests reach the data
        // through task.x.object.
        ZelMatrix* m = ZelMatrixAlloc(4, 2, 0, 0, static_cast<ZelTypeFlags>(kDMat));
        x.object = m;
        // Marks x as a matrix, not a vector.
        x.vector = false;
        // Values are set before the task is made, so the task starts over sound data.
        SetValues(m, kData);
        t = ZelVslAlloc(m);
    }
    ~TaskOwner() { ZelVslFree(t); }
};

using Register = int32_t (*)(ZelVslTask*, void*);

// Any dense double object may stand in for an output.
TEST(HostileStats, SummaryRegistrations) {
    const auto dense_double = [](uint32_t t) { return Dense(t) && DoubleElems(t); };
    const std::vector<std::pair<const char*, Register>> regs = {ZEL_NAMED(ZelVslSum),
                                                                ZEL_NAMED(ZelVslMean),
                                                                ZEL_NAMED(ZelVslMin),
                                                                ZEL_NAMED(ZelVslMax),
                                                                ZEL_NAMED(ZelVslMomentR2),
                                                                ZEL_NAMED(ZelVslMomentR3),
                                                                ZEL_NAMED(ZelVslMomentR4),
                                                                ZEL_NAMED(ZelVslMomentC2),
                                                                ZEL_NAMED(ZelVslMomentC3),
                                                                ZEL_NAMED(ZelVslMomentC4),
                                                                ZEL_NAMED(ZelVslVarC),
                                                                ZEL_NAMED(ZelVslKurtosis),
                                                                ZEL_NAMED(ZelVslSkewness),
                                                                ZEL_NAMED(ZelVslCovMatrix),
                                                                ZEL_NAMED(ZelVslCorMatrix),
                                                                ZEL_NAMED(ZelVslMedianAbsDeviations),
                                                                ZEL_NAMED(ZelVslMeanAbsDeviations)};
    // Each registration gets a three-element output slot. The slot is optional, so null is tried
    // too.
    for (const auto& [name, reg] : regs) {
        RunCase({name,
                 {{kDVec, 3, true, dense_double}},
                 [reg = reg](const std::vector<void*>& a) {
                     TaskOwner t;
                     // Two-element outputs, one per variable.
                     AnyObject mean(KindFor(kDVec), 2), raw2(KindFor(kDVec), 2);
                     // Mean and the second raw moment are registered first, so the hostile output
                     // is computed alongside sound ones.
                     ZelVslMean(t.t, mean.object);
                     ZelVslMomentR2(t.t, raw2.object);
                     // Registers the substitute, then runs a fresh compute (0) and a continued
                     // compute (1). Each step runs only after 0, so the first failure is returned.
                     int32_t st = reg(t.t, a[0]);
                     if (st == 0) st = ZelVslCompute(t.t, 0, 0.01);
                     if (st == 0) st = ZelVslCompute(t.t, 1, 0.01);
                     return st;
                 },
                 SummaryStatuses()});
    }
}

TEST(HostileStats, SummaryTaskObjects) {
    const auto dense_double = [](uint32_t t) { return Dense(t) && DoubleElems(t); };
    const auto dense_int = [](uint32_t t) { return Dense(t) && !DoubleElems(t) && !ComplexElems(t); };
    const std::set<int32_t> allowed = SummaryStatuses();
    RunCase({"ZelVslAlloc",
             {{kDMat, 2, false, nullptr, {1.0, 2.0, 4.0, 3.0}}},
             [](const std::vector<void*>& a) {
                 ZelVslTask* t = ZelVslAlloc(static_cast<ZelMatrix*>(a[0]));
                 // A refused allocation with no error recorded maps to kNoHandle, which
                 // SummaryStatuses accepts.
                 if (t == nullptr) return ZelGetLastError() == 0 ? kNoHandle : ZelGetLastError();
                 AnyObject mean(KindFor(kDVec), 2);
                 // Computes means once before freeing, so a task made over a substitute is also
                 // exercised.
                 int32_t st = ZelVslMean(t, mean.object);
                 if (st == 0) st = ZelVslCompute(t, 0, 0.01);
                 ZelVslFree(t);
                 return st;
             },
             allowed});
    // An edit of the task, then a fresh compute of the means.
    using Edit = int32_t (*)(ZelVslTask*, void*);
    // Wraps one task edit into a case that registers means, applies the edit to the substitute and
    // computes afresh.
    const auto edit_then_means = [](Edit edit) {
        return [edit](const std::vector<void*>& a) {
            TaskOwner t;
            AnyObject mean(KindFor(kDVec), 2);
            ZelVslMean(t.t, mean.object);
            int32_t st = edit(t.t, a[0]);
            if (st == 0) st = ZelVslCompute(t.t, 0, 0.01);
            return st;
        };
    };
    // Replaces the task's data with a substituted matrix.
    RunCase({"ZelVslData",
             {{kDMat, 2, false, nullptr, {1.0, 2.0, 4.0, 3.0}}},
             edit_then_means([](ZelVslTask* t, void* x) { return ZelVslData(t, static_cast<ZelMatrix*>(x)); }),
             allowed});
    // Four weights, one per observation of the 4 by 2 data.
    RunCase({"ZelVslWeight",
             {{kDVec, 4, true, dense_double, {1, 2, 1, 2}}},
             edit_then_means([](ZelVslTask* t, void* w) { return ZelVslWeight(t, static_cast<ZelVector*>(w)); }),
             allowed});
    // Quantile order 0.5 and a two-element output, one per variable. Registration, a fresh compute
    // and a continued compute run in order.
    RunCase({"streaming quantiles",
             {{kDVec, 1, true, dense_double, {0.5}}, {kDVec, 2, true, dense_double}},
             [](const std::vector<void*>& a) {
                 TaskOwner t;
                 int32_t st = ZelVslStreamQuantileOrder(t.t, static_cast<ZelVector*>(a[0]));
                 if (st == 0) st = ZelVslStreamQuantileMatrix(t.t, a[1]);
                 if (st == 0) st = ZelVslCompute(t.t, 0, 0.01);
                 if (st == 0) st = ZelVslCompute(t.t, 1, 0.01);
                 return st;
             },
             allowed});
    // A required order of 0.5, a two-element output, and an eight-element optional object,
    // matching the 4 × 2 = 8 data values.
    RunCase({"ZelVslQuantile",
             {{kDVec, 1, false, dense_double, {0.5}}, {kDVec, 2, true, dense_double}, {kDVec, 8, true, dense_double}},
             [](const std::vector<void*>& a) {
                 TaskOwner t;
                 return ZelVslQuantile(t.t, static_cast<ZelVector*>(a[0]), a[1], a[2]);
             },
             allowed});
    // Four weights, one per observation, all 1.
    RunCase({"ZelVslOutlier",
             {{kDVec, 4, false, dense_double, {1, 1, 1, 1}}},
             [](const std::vector<void*>& a) {
                 TaskOwner t;
                 return ZelVslOutlier(t.t, static_cast<ZelVector*>(a[0]), 1, 0.05, 0.001);
             },
             allowed});
    // One-element partial outputs and the index vector {1, -1}. Covariance and correlation are
    // registered and computed first.
    RunCase({"ZelVslPartialCovCor",
             {{kDVec, 1, true, dense_double}, {kDVec, 1, false, dense_double}, {kIVec, 2, false, nullptr, {1, -1}}},
             [](const std::vector<void*>& a) {
                 TaskOwner t;
                 AnyObject cov(KindFor(kDVec), 3), cor(KindFor(kDVec), 3);
                 ZelVslCovMatrix(t.t, cov.object);
                 ZelVslCorMatrix(t.t, cor.object);
                 ZelVslCompute(t.t, 0, 0.01);
                 return ZelVslPartialCovCor(t.t, static_cast<ZelMatrix*>(a[0]), static_cast<ZelMatrix*>(a[1]),
                                            static_cast<ZelVector*>(a[2]));
             },
             allowed});
    // Group labels 0, 0, 1, 1 split the four observations into two groups.
    RunCase({"ZelVslPooledGroupCov",
             {{kIVec, 4, false, dense_int, {0, 0, 1, 1}},
              {kDVec, 2, true, dense_double},
              {kDVec, 3, true, dense_double},
              {kIVec, 2, true, dense_int, {1, 1}},
              {kDVec, 4, true, dense_double},
              {kDVec, 6, true, dense_double}},
             [](const std::vector<void*>& a) {
                 TaskOwner t;
                 return ZelVslPooledGroupCov(t.t, a[0], a[1], a[2], a[3], a[4], a[5]);
             },
             allowed});
    // The correlation is computed first, so the matrix to parametrize exists.
    RunCase({"ZelVslParametrizeCor",
             {{kDVec, 3, false, dense_double}},
             [](const std::vector<void*>& a) {
                 TaskOwner t;
                 AnyObject cor(KindFor(kDVec), 3);
                 ZelVslCorMatrix(t.t, cor.object);
                 ZelVslCompute(t.t, 0, 0.01);
                 return ZelVslParametrizeCor(t.t, a[0]);
             },
             allowed});
    // The sound index vector answers 2, which maps to 0. Any other count is returned as the
    // status, and -1 and -2 are also allowed.
    RunCase({"ZelVslPartialCount",
             {{kIVec, 3, false, nullptr, {1, -1, 1}}},
             [](const std::vector<void*>& a) {
                 const int32_t k = ZelVslPartialCount(static_cast<ZelVector*>(a[0]));
                 return k == 2 ? 0 : k;
             },
             Union(SummaryStatuses(), {-1, -2})});
}

// Streams and summary tasks both begin with a 0 type word, so that word
// cannot tell them apart, nor from a host's zero-filled record: each export
// takes only the records of its own family the library made, and answers
// anything else as a null handle, unread and unreleased.
TEST(HostileStats, TypeZeroRecordsOfAnotherFamily) {
    StreamOwner stream;
    TaskOwner task;
    AnyObject v(KindFor(kDVec), 8), mean(KindFor(kDVec), 2);
    // Registering the mean gives the later compute an output to check.
    ASSERT_EQ(ZelVslMean(task.t, mean.object), 0);
    PageEnd page;
    const int32_t two_words[2] = {0, 0};
    // Two zero words ending at a page end look like the start of either family's record.
    void* short_zero = page.Place(two_words, sizeof two_words);
    // The task and the short record are each handed to every stream export as if they were
    // streams.
    for (void* other : {static_cast<void*>(task.t), short_zero}) {
        auto* s = static_cast<ZelBrngStream*>(other);
        for (const auto& [name, draw] : Draws()) {
            SCOPED_TRACE(name);
            EXPECT_EQ(draw(s, static_cast<ZelVector*>(v.object)), -2);
        }
        EXPECT_EQ(ZelBrngGetValueBytes(s), 0);
        // Freeing either must leave it unreleased: the task is used again below, and the short
        // record belongs to the page.
        ZelBrngFree(s);
    }
    // The stream and the short record are each handed to the task exports.
    for (void* other : {static_cast<void*>(stream.s), short_zero}) {
        auto* t = static_cast<ZelVslTask*>(other);
        // Each must be refused with -4031, without reading past the two words of the short record.
        EXPECT_EQ(ZelVslCompute(t, 0, 0.01), -4031);
        EXPECT_EQ(ZelVslMean(t, mean.object), -4031);
        EXPECT_EQ(ZelVslData(t, static_cast<ZelMatrix*>(task.x.object)), -4031);
        ZelVslFree(t);
    }
    // Both still work.
    EXPECT_EQ(ZelBrngUniformD(stream.s, static_cast<ZelVector*>(v.object), 0.0, 1.0), 0);
    EXPECT_EQ(ZelVslCompute(task.t, 0, 0.01), 0);
    // The first variable's values add up to 13 whether the eight values are read by rows {1, 3, 2,
    // 7} or by columns {1, 5, 3, 4}, so its mean is 13/4 = 3.25.
    EXPECT_EQ(static_cast<double*>(Header(mean.object)->data)[0], 3.25);
}

// A registered output changed by the host after registration: every
// compute that uses it re-checks it and answers -3 with nothing written,
// neither into it nor into the other outputs (the fresh start's zeroing and
// seeding, the kit's fill and the correlation diagonal included).
TEST(HostileStats, SummaryOutputsChangedAfterRegistration) {
    using Compute = int32_t (*)(ZelVslTask*);
    // Five computes that read registered outputs. Each builds any extra outputs it needs inside
    // its own call.
    const std::vector<std::pair<const char*, Compute>> computes = {
        {"fresh", [](ZelVslTask* t) { return ZelVslCompute(t, 0, 0.01); }},
        {"continued", [](ZelVslTask* t) { return ZelVslCompute(t, 1, 0.01); }},
        {"robust", [](ZelVslTask* t) { return ZelVslRobustStat(t, 0.2, 0.001, 0.001, 10); }},
        {"parametrize",
         [](ZelVslTask* t) {
             AnyObject out(KindFor(kDVec), 3);
             return ZelVslParametrizeCor(t, out.object);
         }},
        {"partial",
         [](ZelVslTask* t) {
             AnyObject pcov(KindFor(kDVec), 1), pcor(KindFor(kDVec), 1), idx(KindFor(kIVec), 2);
             SetValues(idx.object, {1, -1});
             return ZelVslPartialCovCor(t, static_cast<ZelMatrix*>(pcov.object), static_cast<ZelMatrix*>(pcor.object),
                                        static_cast<ZelVector*>(idx.object));
         }},
    };
    struct Target {
        const char* what;
        int32_t (*reg)(ZelVslTask*, void*);
        int32_t n;
    };
    // Outputs whose later change is tested: min and mean of two elements, and cov and cor of
    // three.
    const Target targets[] = {
        {"min", ZelVslMin, 2}, {"mean", ZelVslMean, 2}, {"cov", ZelVslCovMatrix, 3}, {"cor", ZelVslCorMatrix, 3}};
    struct Change {
        const char* what;
        std::function<void(void*)> apply;
    };
    // The first change moves the data through a reallocation to 9 elements. The others are every
    // header damage a sound two-element double vector supports.
    std::vector<Change> changes = {
        {"data moved by a re-allocation", [](void* o) { ZelVectorReAlloc(static_cast<ZelVector*>(o), 9, 0); }},
    };
    {
        AnyObject probe(KindFor(kDVec), 2);
        for (const HeaderDamage& d : DamagesOf(probe.object)) changes.push_back({d.what, d.apply});
    }
    for (const auto& [name, compute] : computes) {
        for (const Target& target : targets) {
            for (const Change& change : changes) {
                SCOPED_TRACE(::testing::Message() << name << ", " << target.what << ": " << change.what);
                // A fresh task per combination keeps one combination's registrations out of the
                // next.
                TaskOwner t;
                AnyObject changed(KindFor(kDVec), target.n), mean(KindFor(kDVec), 2), max(KindFor(kDVec), 2),
                    cov(KindFor(kDVec), 3), cor(KindFor(kDVec), 3);
                ASSERT_EQ(ZelVslMean(t.t, mean.object), 0);
                ASSERT_EQ(ZelVslMax(t.t, max.object), 0);
                // The target's own kind is skipped, so the changed object is the only output
                // registered for it.
                if (target.reg != ZelVslCovMatrix) {
                    ASSERT_EQ(ZelVslCovMatrix(t.t, cov.object), 0);
                }
                if (target.reg != ZelVslCorMatrix) {
                    ASSERT_EQ(ZelVslCorMatrix(t.t, cor.object), 0);
                }
                ASSERT_EQ(target.reg(t.t, changed.object), 0);
                // One sound compute and run establish the status the repeated run must match
                // afterwards, and that status must not be -3.
                ASSERT_EQ(ZelVslCompute(t.t, 0, 0.01), 0);
                const int32_t sound = compute(t.t);
                ASSERT_NE(sound, -3);
                std::vector<Snapshot> before;
                // Snapshots of the other outputs are taken before the change, to show the refused
                // compute writes none of them.
                for (void* o : {mean.object, max.object, cov.object, cor.object}) before.emplace_back(o);
                // The first entry is the reallocation, and its old elements no longer belong to
                // the object.
                const bool moved = &change == &changes.front();
                const Snapshot changed_before(changed.object);
                change.apply(changed.object);
                // The changed output must be refused with -3.
                EXPECT_EQ(compute(t.t), -3);
                for (const Snapshot& b : before) EXPECT_TRUE(b.ElementsUnchanged());
                if (!moved) {  // the old data went with the re-allocation
                    // The pre-change header is put back before its elements are compared.
                    changed_before.RestoreHeader();
                    EXPECT_TRUE(changed_before.ElementsUnchanged());
                }
                // Registered again as it now is, it serves again.
                EXPECT_EQ(target.reg(t.t, changed.object), 0);
                EXPECT_EQ(ZelVslCompute(t.t, 0, 0.01), 0);
                EXPECT_EQ(compute(t.t), sound);
            }
        }
    }
    // The task's p, which sized its saved correlation diagonal, raised with a
    // data matrix to match.
    TaskOwner t;
    AnyObject cor(KindFor(kDVec), 3), wide(KindFor(kDMat), 4);
    ASSERT_EQ(ZelVslCorMatrix(t.t, cor.object), 0);
    // The data and sizes are set directly, bypassing the exports, so p no longer matches the
    // diagonal saved at registration.
    t.t->data = static_cast<ZelMatrix*>(wide.object);
    t.t->n = t.t->p = 4;
    // The fresh compute refuses the mismatch with -4001.
    EXPECT_EQ(ZelVslCompute(t.t, 0, 0.01), -4001);
    // The original data and sizes are put back so the destructor frees a task as the library left
    // it.
    t.t->data = static_cast<ZelMatrix*>(t.x.object);
    t.t->n = 4;
    t.t->p = 2;
}

// A task over a record of no observations is refused before its handle, p
// saved diagonal values long, is allocated.
TEST(HostileStats, SummaryTaskRefusedBeforeAllocating) {
    // A blank header marked as a double matrix with 0 rows and 100000000 columns.
    ZelMatrix empty{};
    empty.type = static_cast<ZelTypeFlags>(kDMat);
    empty.rows = 0;
    empty.columns = 100000000;
    // Counts attempts before the call, to show the refusal comes before any allocation is
    // attempted.
    const int before = kit::AllocationAttempts();
    EXPECT_EQ(ZelVslAlloc(&empty), nullptr);
    // The refusal reports -4032.
    EXPECT_EQ(ZelGetLastError(), -4032);
    EXPECT_EQ(kit::AllocationAttempts(), before);
}

TEST(HostileStats, SummaryDamagedHandles) {
    AnyObject v(KindFor(kDVec), 8), iv(KindFor(kIVec), 2);
    AnyObject m(KindFor(kDMat), 2);
    // Sixteen bytes past the task's size allow for exports that read slightly beyond the record.
    alignas(16) unsigned char zeroed[sizeof(ZelVslTask) + 16] = {};
    ZelFftPlan foreign_record{};
    foreign_record.tag = ZEL_FFT_PLAN_TAG;
    // The FFT record is copied into a buffer of task size plus 16, so reads up to that size stay
    // inside the buffer.
    std::vector<unsigned char> foreign(sizeof(ZelVslTask) + 16, 0);
    std::memcpy(foreign.data(), &foreign_record, sizeof foreign_record);
    foreign[8] = 0x10;  // where a task keeps the kit's task
    for (void* raw : {static_cast<void*>(nullptr), static_cast<void*>(zeroed), static_cast<void*>(foreign.data())}) {
        auto* t = static_cast<ZelVslTask*>(raw);
        // All twelve statuses are collected before any is checked, so every export is called on
        // every handle.
        const std::vector<std::pair<const char*, int32_t>> st = {
            {"data", ZelVslData(t, static_cast<ZelMatrix*>(m.object))},
            {"weight", ZelVslWeight(t, static_cast<ZelVector*>(v.object))},
            {"sum", ZelVslSum(t, v.object)},
            {"cor", ZelVslCorMatrix(t, v.object)},
            {"compute", ZelVslCompute(t, 0, 0.01)},
            {"quantile", ZelVslQuantile(t, static_cast<ZelVector*>(v.object), v.object, nullptr)},
            {"robust", ZelVslRobustStat(t, 0.2, 0.001, 0.001, 10)},
            {"outlier", ZelVslOutlier(t, static_cast<ZelVector*>(v.object), 1, 0.05, 0.001)},
            {"partial", ZelVslPartialCovCor(t, static_cast<ZelMatrix*>(v.object), static_cast<ZelMatrix*>(v.object),
                                            static_cast<ZelVector*>(iv.object))},
            {"pooled", ZelVslPooledGroupCov(t, iv.object, v.object, v.object, nullptr, nullptr, nullptr)},
            {"parametrize", ZelVslParametrizeCor(t, v.object)},
            {"missing", ZelVslComputeMissing(t, 1, 0.001, 5, 5)},
        };
        for (const auto& [what, status] : st) {
            // A zero-filled record has no kit task: the kit's own complaint.
            if (raw == zeroed) {
                // A blank record must answer a nonzero, documented status.
                EXPECT_TRUE(status != 0 && SummaryStatuses().count(status)) << what << ": " << status;
            } else {
                // Null and foreign tasks must be refused with -4031.
                EXPECT_EQ(status, -4031) << what;
            }
        }
        // The streaming-quantile exports must answer nonzero for null and foreign handles. The
        // blank record is exempt.
        EXPECT_EQ(ZelVslStreamQuantileOrder(t, static_cast<ZelVector*>(v.object)) != 0 || raw == zeroed, true);
        EXPECT_EQ(ZelVslStreamQuantileMatrix(t, v.object) != 0 || raw == zeroed, true);
        char text[ZEL_VSL_MESSAGE_SIZE];
        // The error text needs only a length that is not negative, for each of the three handles.
        EXPECT_GE(ZelGetVslErrorString(t, text), 0);
        if (raw != zeroed) ZelVslFree(t);  // null, or not ours to free
    }
    // Observation counts at the edges.
    TaskOwner t;
    // Sixteen pairs of copy counts and iteration limits at the edges must each answer a documented
    // status.
    for (int32_t copies : {INT32_MIN, -1, 0, INT32_MAX})
        for (int32_t it : {INT32_MIN, -1, 0, INT32_MAX})
            EXPECT_TRUE(SummaryStatuses().count(ZelVslComputeMissing(t.t, copies, 0.001, it, it)));
    // Iteration limits at the edges for the robust estimate.
    for (int32_t it : {INT32_MIN, -1, 0, INT32_MAX})
        EXPECT_TRUE(SummaryStatuses().count(ZelVslRobustStat(t.t, 0.2, 0.001, 0.001, it)));
    // Accuracy values that are negative, zero, 1, NaN and infinity. Each gets a fresh task with
    // streaming quantiles registered, so earlier runs do not affect it.
    for (double acc : {-1.0, 0.0, 1.0, double(NAN), double(INFINITY)}) {
        AnyObject orders(KindFor(kDVec), 1), q(KindFor(kDVec), 2);
        SetValues(orders.object, {0.5});
        TaskOwner u;
        ZelVslStreamQuantileOrder(u.t, static_cast<ZelVector*>(orders.object));
        ZelVslStreamQuantileMatrix(u.t, q.object);
        EXPECT_TRUE(SummaryStatuses().count(ZelVslCompute(u.t, 0, acc))) << acc;
    }
}

}  // namespace
