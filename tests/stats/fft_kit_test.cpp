// The kit's transform descriptor: configuration numbers and values it takes
// or refuses, commit bookkeeping, its status texts, and its measured plans
// (which leave the caller's arrays alone, follow the arrays' alignment and
// are shared by every descriptor of a problem).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/fft/fft.hpp"
#include "kit/service.hpp"

namespace {

namespace fft = kit::fft;

struct DescriptorOwner {
    fft::Descriptor* d = nullptr;
    explicit DescriptorOwner(int domain, std::vector<int64_t> lengths) {
        EXPECT_EQ(fft::CreateDescriptor(&d, domain, static_cast<int>(lengths.size()), lengths.data()), 0);
    }
    ~DescriptorOwner() { fft::FreeDescriptor(&d); }
};

TEST(FftKit, ConfigurationNumbersAndValues) {
    DescriptorOwner t(fft::kReal, {4, 6});
    struct Case {
        const char* what;
        int param;
        int64_t value;
        int status;
    };
    const Case cases[] = {
        {"transforms", fft::kNumberOfTransforms, 3, 0},
        {"no transforms", fft::kNumberOfTransforms, 0, fft::kBadConfig},
        {"domain kept", fft::kForwardDomain, fft::kReal, 0},
        {"domain changed", fft::kForwardDomain, fft::kComplex, fft::kBadConfig},
        {"conjugate-even storage", fft::kConjugateEvenStorage, fft::kComplexComplex, 0},
        {"other storage", fft::kComplexStorage, 40, fft::kBadConfig},
        {"out of place", fft::kPlacement, fft::kNotInPlace, 0},
        {"unknown placement", fft::kPlacement, 45, fft::kBadConfig},
        {"input distance", fft::kInputDistance, 30, 0},
        {"output distance", fft::kOutputDistance, 20, 0},
        {"unknown number", 99, 1, fft::kBadConfig},
        {"a scale through the integer setter", fft::kForwardScale, 1, fft::kBadConfig},
        {"strides through the integer setter", fft::kInputStrides, 1, fft::kBadConfig},
    };
    for (const Case& c : cases) EXPECT_EQ(fft::SetValue(t.d, c.param, c.value), c.status) << c.what;
    int64_t v = 0;
    EXPECT_EQ(fft::GetValue(t.d, fft::kNumberOfTransforms, &v), 0);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(fft::GetValue(t.d, fft::kOutputDistance, &v), 0);
    EXPECT_EQ(v, 20);
    EXPECT_EQ(fft::GetValue(t.d, 6, &v), fft::kBadConfig);
    double s = 0;
    EXPECT_EQ(fft::SetScale(t.d, fft::kBackwardScale, 0.25), 0);
    EXPECT_EQ(fft::GetScale(t.d, fft::kBackwardScale, &s), 0);
    EXPECT_EQ(s, 0.25);
    EXPECT_EQ(fft::SetScale(t.d, fft::kNumberOfTransforms, 1.0), fft::kBadConfig);
    const int64_t strides[3] = {0, 6, 1};
    EXPECT_EQ(fft::SetStrides(t.d, fft::kInputStrides, strides), 0);
    EXPECT_EQ(fft::SetStrides(t.d, fft::kInputDistance, strides), fft::kBadConfig);
    EXPECT_EQ(fft::SetStrides(t.d, fft::kOutputStrides, nullptr), fft::kBadConfig);
}

TEST(FftKit, RunsNeedACommitAfterEveryChange) {
    DescriptorOwner t(fft::kComplex, {8});
    std::vector<double> in(16, 1.0), out(16);
    EXPECT_EQ(fft::ComputeForward(t.d, in.data(), out.data()), fft::kUncommitted);
    EXPECT_EQ(fft::Commit(t.d), 0);
    EXPECT_EQ(fft::ComputeForward(t.d, in.data(), out.data()), 0);
    EXPECT_EQ(out[0], 8.0);
    EXPECT_EQ(fft::SetScale(t.d, fft::kForwardScale, 2.0), 0);
    EXPECT_EQ(fft::ComputeForward(t.d, in.data(), out.data()), fft::kUncommitted);
    EXPECT_EQ(fft::Commit(t.d), 0);
    EXPECT_EQ(fft::ComputeForward(t.d, in.data(), out.data()), 0);
    EXPECT_EQ(out[0], 16.0);
    EXPECT_EQ(fft::ComputeBackward(t.d, out.data(), nullptr), fft::kBadConfig);
    EXPECT_EQ(fft::SetValue(t.d, fft::kPlacement, fft::kInPlace), 0);
    EXPECT_EQ(fft::Commit(t.d), fft::kNotImplemented);
    EXPECT_EQ(fft::ComputeForward(nullptr, in.data(), out.data()), fft::kUncommitted);
    EXPECT_EQ(fft::Commit(nullptr), fft::kUncommitted);
    fft::Descriptor* none = nullptr;
    const int64_t zero = 0;
    EXPECT_EQ(fft::CreateDescriptor(&none, fft::kComplex, 1, &zero), fft::kBadConfig);
    EXPECT_EQ(fft::CreateDescriptor(&none, 34, 1, &zero), fft::kBadConfig);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(fft::FreeDescriptor(&none), 0);
}

// A direct DFT in long double: element k of each of `count` transforms of
// length n, e^(sign 2 pi i jk/n).
std::vector<std::complex<double>> Dft(const std::vector<std::complex<double>>& x, int n, int count, int sign) {
    std::vector<std::complex<double>> y(x.size());
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int t = 0; t < count; ++t)
        for (int k = 0; k < n; ++k) {
            std::complex<long double> s = 0;
            for (int j = 0; j < n; ++j) {
                const long double a = sign * 2 * pi * static_cast<long double>((int64_t{j} * k) % n) / n;
                s += std::complex<long double>(x[t * n + j].real(), x[t * n + j].imag()) *
                     std::complex<long double>(std::cos(a), std::sin(a));
            }
            y[t * n + k] = {static_cast<double>(s.real()), static_cast<double>(s.imag())};
        }
    return y;
}

double MaxDistance(const std::complex<double>* a, const std::vector<std::complex<double>>& b) {
    double d = 0;
    for (size_t k = 0; k < b.size(); ++k) d = std::max(d, std::abs(a[k] - b[k]));
    return d;
}

// Every run plans its problem by measuring, which overwrites the arrays it
// measures on: the caller's arrays must come out as a direct DFT says, the
// source untouched, whatever the alignment of either (a plan made for one
// alignment may not run on another) and whichever plan the backend chose.
TEST(FftKit, MeasuredPlansLeaveTheArraysAloneAndFollowTheirAlignment) {
    const int n = 120, count = 3;
    std::vector<std::complex<double>> x(n * count);
    for (size_t k = 0; k < x.size(); ++k) x[k] = {std::sin(0.3 * k), std::cos(0.7 * k) - 0.25};
    const std::vector<std::complex<double>> want = Dft(x, n, count, -1);
    const std::vector<std::complex<double>> back = Dft(want, n, count, +1);
    DescriptorOwner t(fft::kComplex, {n});
    ASSERT_EQ(fft::SetValue(t.d, fft::kNumberOfTransforms, count), 0);
    ASSERT_EQ(fft::SetScale(t.d, fft::kBackwardScale, 0.5), 0);
    ASSERT_EQ(fft::Commit(t.d), 0);
    // Offsets in doubles give every alignment a double can have.
    for (int in_shift : {0, 1, 5})
        for (int out_shift : {0, 3}) {
            SCOPED_TRACE(testing::Message() << "shifts " << in_shift << ", " << out_shift);
            std::vector<double> in_store(2 * x.size() + 16), out_store(2 * x.size() + 16);
            auto* in = reinterpret_cast<std::complex<double>*>(in_store.data() + in_shift);
            auto* out = reinterpret_cast<std::complex<double>*>(out_store.data() + out_shift);
            std::memcpy(in, x.data(), x.size() * sizeof x[0]);
            ASSERT_EQ(fft::ComputeForward(t.d, in, out), 0);
            EXPECT_EQ(std::memcmp(in, x.data(), x.size() * sizeof x[0]), 0);
            EXPECT_LT(MaxDistance(out, want), 1e-12);
            // Scaled backward: through the destination, in place.
            ASSERT_EQ(fft::ComputeBackward(t.d, out, in), 0);
            EXPECT_LT(MaxDistance(out, want), 1e-12);
            for (size_t k = 0; k < x.size(); ++k) EXPECT_LT(std::abs(in[k] - 0.5 * back[k]), 1e-10) << k;
        }
}

// Descriptors of one problem share its plan: they agree bit for bit, and a
// real backward run on its copy of the source leaves the source alone.
TEST(FftKit, DescriptorsOfOneProblemAgreeBitForBit) {
    const std::vector<int64_t> lengths = {12, 18};
    std::vector<double> x(12 * 18);
    for (size_t k = 0; k < x.size(); ++k) x[k] = std::sin(0.37 * k) + 0.1 * k;
    std::vector<std::vector<double>> spectra, reals;
    for (int round = 0; round < 3; ++round) {
        DescriptorOwner t(fft::kReal, lengths);
        ASSERT_EQ(fft::SetScale(t.d, fft::kBackwardScale, 1.0 / (12 * 18)), 0);
        ASSERT_EQ(fft::Commit(t.d), 0);
        std::vector<double> spectrum(2 * 12 * 10), real(x.size());
        ASSERT_EQ(fft::ComputeForward(t.d, x.data(), spectrum.data()), 0);
        const std::vector<double> kept = spectrum;
        // Backward swaps the sides: the complex strides describe the source.
        const int64_t complex_strides[3] = {0, 10, 1}, real_strides[3] = {0, 18, 1};
        ASSERT_EQ(fft::SetStrides(t.d, fft::kInputStrides, complex_strides), 0);
        ASSERT_EQ(fft::SetStrides(t.d, fft::kOutputStrides, real_strides), 0);
        ASSERT_EQ(fft::Commit(t.d), 0);
        ASSERT_EQ(fft::ComputeBackward(t.d, spectrum.data(), real.data()), 0);
        EXPECT_EQ(spectrum, kept);
        for (size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(real[k], x[k], 1e-12) << k;
        spectra.push_back(spectrum);
        reals.push_back(real);
    }
    for (int round = 1; round < 3; ++round) {
        EXPECT_EQ(std::memcmp(spectra[round].data(), spectra[0].data(), spectra[0].size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(reals[round].data(), reals[0].data(), reals[0].size() * sizeof(double)), 0);
    }
}

// Memory short while a problem is planned is a memory status, and only for
// that run: the problem is planned again at the next.
TEST(FftKit, PlanningShortOfMemoryIsReportedAndPlannedAgain) {
    const int n = 1155;  // a length no other test plans
    std::vector<std::complex<double>> x(n), out(n);
    for (int k = 0; k < n; ++k) x[k] = {std::cos(0.01 * k), 0.5};
    const std::vector<std::complex<double>> want = Dft(x, n, 1, -1);
    DescriptorOwner t(fft::kComplex, {n});
    ASSERT_EQ(fft::Commit(t.d), 0);
    kit::FailNextAllocations(1);
    EXPECT_EQ(fft::ComputeForward(t.d, x.data(), out.data()), fft::kMemory);
    kit::FailNextAllocations(0);
    ASSERT_EQ(fft::ComputeForward(t.d, x.data(), out.data()), 0);
    EXPECT_LT(MaxDistance(out.data(), want), 1e-9);
}

// Plans no one holds stay for the next request until the kit's buffer
// release; one held survives it.
TEST(FftKit, BufferReleaseLetsIdlePlansGo) {
    fft::Problem idle, held;
    idle.lengths = {1237};
    held.lengths = {1249};
    for (fft::Problem* p : {&idle, &held}) {
        p->source_strides = p->destination_strides = {1};
        p->measured = false;
    }
    fft::PlanRef plan = fft::AcquirePlan(idle);
    ASSERT_NE(plan, nullptr);
    const std::weak_ptr<const fft::SharedPlan> kept = plan;
    plan.reset();
    EXPECT_EQ(fft::AcquirePlan(idle), kept.lock());
    const fft::PlanRef holding = fft::AcquirePlan(held);
    ASSERT_NE(holding, nullptr);
    kit::FreeBuffers();
    EXPECT_TRUE(kept.expired());
    EXPECT_EQ(fft::AcquirePlan(held), holding);
}

TEST(FftKit, StatusTexts) {
    const char* texts[] = {"No error",
                           "Not enough memory",
                           "Invalid configuration parameters",
                           "Inconsistent configuration parameters",
                           "Incorrect status",
                           "Descriptor is uncommitted or corrupted",
                           "Functionality is not implemented",
                           "Internal error",
                           "The number of user threads is not set",
                           "A transform dimension is larger than 32 bits",
                           "Incorrect status"};
    for (int status = 0; status <= 10; ++status) {
        EXPECT_EQ(std::string(fft::StatusText(status)), texts[status]) << status;
        EXPECT_LT(std::string(fft::StatusText(status)).size(), static_cast<size_t>(fft::kMessageSize));
    }
}

}  // namespace
