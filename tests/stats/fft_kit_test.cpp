// The kit's transform descriptor: configuration numbers and values it takes
// or refuses, commit bookkeeping, and its status texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/fft/fft.hpp"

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
