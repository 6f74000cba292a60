// Convolution and correlation: the exports against numpy (data/conv_vectors.txt,
// made by gen_fft_vectors.py), the direct and FFT paths of the kit's task
// against each other, statuses with ZelLastError, and the message table.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "frame/frame.hpp"
#include "kit/fft/convolution.hpp"
#include "kit/service.hpp"
#include "support/owners.hpp"
#include "transform_test_support.hpp"
#include "zel/zel.h"

namespace {

namespace conv = kit::conv;
using C = std::complex<double>;

// Element flags for the dense double and dense complex vectors the exports take.
constexpr ZelTypeFlags kDouble = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
constexpr ZelTypeFlags kComplexV = ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX;

// Views the owned vector as the array header the exports take.
ZelArray* A(const zel::VectorOwner& v) { return reinterpret_cast<ZelArray*>(v.get()); }

// One record of the data file. real says whether the values were read one per element or as re, im
// pairs.
struct ConvCase {
    bool real;
    std::vector<C> x, y, conv, corr;
};

// Reads the doubles under tag. Complex values take them in pairs (re, im), while real values take
// one each, with a zero imaginary part.
std::vector<C> ReadValues(std::istream& in, const char* tag, bool real) {
    const std::vector<double> v = zel::test::ReadTagged(in, tag);
    std::vector<C> out;
    for (size_t k = 0; k < v.size(); k += real ? 1 : 2) out.emplace_back(v[k], real ? 0.0 : v[k + 1]);
    return out;
}

// Each record starts with a word, the kind and two lengths, followed by the x, y, conv and corr
// lists in that order. The loop ends when a header cannot be read. A missing file gives no cases,
// which the count check then reports.
std::vector<ConvCase> LoadConvCases() {
    std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/conv_vectors.txt");
    std::vector<ConvCase> cases;
    std::string word, kind;
    int64_t xs = 0, ys = 0;
    while (in >> word >> kind >> xs >> ys) {
        ConvCase c;
        c.real = kind == "real";
        c.x = ReadValues(in, "x", c.real);
        c.y = ReadValues(in, "y", c.real);
        c.conv = ReadValues(in, "conv", c.real);
        c.corr = ReadValues(in, "corr", c.real);
        cases.push_back(std::move(c));
    }
    return cases;
}

// Writes straight into the data buffer at 0-based offsets, bypassing the setters.
zel::VectorOwner MakeVector(const std::vector<C>& values, bool real) {
    zel::VectorOwner v(ZelVectorAlloc(static_cast<int32_t>(values.size()), real ? kDouble : kComplexV));
    for (size_t k = 0; k < values.size(); ++k) {
        if (real) {
            static_cast<double*>(v->data)[k] = values[k].real();
        } else {
            static_cast<ZelComplex*>(v->data)[k] = {values[k].real(), values[k].imag()};
        }
    }
    return v;
}

// Reads back the first count elements of the buffer.
std::vector<C> Values(const zel::VectorOwner& v, bool real) {
    std::vector<C> out;
    for (int32_t k = 0; k < v->count; ++k) {
        if (real) {
            out.emplace_back(static_cast<double*>(v->data)[k], 0.0);
        } else {
            const ZelComplex z = static_cast<ZelComplex*>(v->data)[k];
            out.emplace_back(z.re, z.im);
        }
    }
    return out;
}

double Norm(const std::vector<C>& v) {
    double s = 0;
    for (const C& c : v) s += std::norm(c);
    return std::sqrt(s);
}

// Largest distance of got from want (zero past want's end), in units of scale.
double Distance(const std::vector<C>& got, const std::vector<C>& want, double scale) {
    double worst = 0;
    for (size_t k = 0; k < got.size(); ++k)
        worst = std::max(worst, std::abs(got[k] - (k < want.size() ? want[k] : C{})));
    return worst / scale;
}

TEST(Convolution, ExportsMatchNumpy) {
    const std::vector<ConvCase> cases = LoadConvCases();
    // The data file is expected to hold 14 records.
    ASSERT_EQ(cases.size(), 14u);
    for (const ConvCase& c : cases) {
        const int32_t full = static_cast<int32_t>(c.conv.size());
        const double scale = Norm(c.x) * Norm(c.y);
        // Results of full length, cut to half, cut to one element, and three longer than full
        // length.
        for (int32_t zn : {full, std::max(1, full / 2), 1, full + 3}) {
            for (bool corr : {false, true}) {
                SCOPED_TRACE(testing::Message() << (c.real ? "real " : "complex ") << c.x.size() << " by " << c.y.size()
                                                << " into " << zn << (corr ? " corr" : " conv"));
                zel::VectorOwner x = MakeVector(c.x, c.real), y = MakeVector(c.y, c.real);
                // z is pre-filled with 9+9i, so padding left unwritten would show up as a distance
                // from zero.
                zel::VectorOwner z = MakeVector(std::vector<C>(zn, C{9.0, 9.0}), c.real);
                // The preset 77 shows that a successful call resets the last error to 0.
                SetLastError(77);
                const int32_t st = corr ? vslCorr(A(x), A(y), A(z)) : vslConv(A(x), A(y), A(z));
                ASSERT_EQ(st, 0);
                EXPECT_EQ(ZelGetLastError(), 0);
                EXPECT_LT(Distance(Values(z, c.real), corr ? c.corr : c.conv, scale), 1e-13);
                EXPECT_EQ(Values(x, c.real), c.x);  // operands untouched
            }
        }
    }
}

// The task's two paths agree on random operands, with strides, results cut
// short and padded with zeros.
TEST(Convolution, DirectAndFftPathsAgree) {
    // Lengths of x, y and z, with element strides. A zs below xs+ys-1 cuts the result short, and a
    // zs above it pads.
    struct Case {
        int64_t xs, ys, zs;
        int64_t xstride, ystride, zstride;
    };
    const Case cases[] = {
        {200, 150, 349, 1, 1, 1}, {65, 1000, 1064, 1, 1, 1}, {1000, 65, 500, 1, 1, 1}, {1, 500, 510, 1, 1, 1},
        {300, 300, 40, 1, 1, 1},  {97, 131, 300, 2, 3, 2},   {128, 128, 255, 1, 1, 3}, {7, 3, 12, 1, 1, 1},
    };
    std::mt19937_64 gen(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const Case& c : cases) {
        for (conv::Type type : {conv::Type::Double, conv::Type::Complex}) {
            for (conv::Kind kind : {conv::Kind::Convolution, conv::Kind::Correlation}) {
                SCOPED_TRACE(testing::Message()
                             << c.xs << " by " << c.ys << " into " << c.zs << " strides " << c.xstride << c.ystride
                             << c.zstride << (type == conv::Type::Double ? " real" : " complex")
                             << (kind == conv::Kind::Correlation ? " corr" : " conv"));
                // Doubles per element, 2 for complex.
                const int width = type == conv::Type::Double ? 1 : 2;
                // Each buffer holds count·stride elements, of which only every stride-th one is an
                // operand.
                std::vector<double> x(static_cast<size_t>(c.xs * c.xstride * width));
                std::vector<double> y(static_cast<size_t>(c.ys * c.ystride * width));
                for (double& v : x) v = u(gen);
                for (double& v : y) v = u(gen);
                double nx = 0, ny = 0;
                for (double v : x) nx += v * v;
                for (double v : y) ny += v * v;
                // |x|·|y| scales the tolerance as in Distance.
                const double scale = std::sqrt(nx * ny);
                std::vector<std::vector<double>> z;
                // The same operands go through the direct, FFT and automatic modes into z[0], z[1]
                // and z[2]. Each buffer is pre-filled with 5.0.
                for (int mode : {conv::kModeDirect, conv::kModeFft, conv::kModeAuto}) {
                    conv::Task* task = nullptr;
                    ASSERT_EQ(conv::NewTask(&task, kind, type, mode, c.xs, c.ys, c.zs), 0);
                    z.emplace_back(static_cast<size_t>(c.zs * c.zstride * width), 5.0);
                    ASSERT_EQ(conv::Exec(task, x.data(), c.xstride, y.data(), c.ystride, z.back().data(), c.zstride),
                              0);
                    conv::DeleteTask(&task);
                }
                for (size_t k = 0; k < z[0].size(); ++k) {
                    // k/width is the element index, and elements between strides are gaps.
                    const bool skipped = (k / width) % c.zstride != 0;
                    if (skipped) {
                        EXPECT_EQ(z[1][k], 5.0);  // strides leave the gaps alone
                        continue;
                    }
                    EXPECT_NEAR(z[0][k], z[1][k], 1e-12 * scale) << k;
                    EXPECT_NEAR(z[0][k], z[2][k], 1e-12 * scale) << k;
                    // Past the full length xs+ys-1 the FFT result must be exactly zero. For {7, 3,
                    // 12} that is result elements 9 to 11.
                    if (static_cast<int64_t>(k / width / c.zstride) >= c.xs + c.ys - 1) {
                        EXPECT_EQ(z[1][k], 0.0);
                    }
                }
            }
        }
    }
}

// FFT-path tasks plan on several threads at once and give what they give on one.
TEST(Convolution, TasksOnFourThreads) {
    // Each seed picks its own lengths, and rounds alternate between convolution and correlation.
    // All results are appended in order, so two runs compare element by element.
    auto work = [](int seed, std::vector<double>* result) {
        for (int round = 0; round < 6; ++round) {
            const int64_t xs = 100 + 37 * seed + round, ys = 90 + 11 * round;
            std::vector<double> x(static_cast<size_t>(xs)), y(static_cast<size_t>(ys));
            for (size_t k = 0; k < x.size(); ++k) x[k] = std::sin(0.3 * static_cast<double>(k) + seed);
            for (size_t k = 0; k < y.size(); ++k) y[k] = std::cos(0.7 * static_cast<double>(k) + round);
            std::vector<double> z(static_cast<size_t>(xs + ys - 1));
            conv::Task* task = nullptr;
            conv::NewTask(&task, round % 2 ? conv::Kind::Correlation : conv::Kind::Convolution, conv::Type::Double,
                          conv::kModeFft, xs, ys, xs + ys - 1);
            conv::Exec(task, x.data(), 1, y.data(), 1, z.data(), 1);
            conv::DeleteTask(&task);
            result->insert(result->end(), z.begin(), z.end());
        }
    };
    zel::test::ExpectSameOnFourThreads(work);
}

// The FFT path keeps its thread's workspace for the next call, which then
// allocates nothing, until the kit's buffer release lets it go.
TEST(Convolution, BufferReleaseLetsTheThreadsWorkspaceGo) {
    // The full result length, 900+700-1 = 1599.
    const int64_t xs = 900, ys = 700, zs = xs + ys - 1;
    std::vector<double> x(static_cast<size_t>(xs)), y(static_cast<size_t>(ys));
    for (size_t k = 0; k < x.size(); ++k) x[k] = std::sin(0.3 * static_cast<double>(k));
    for (size_t k = 0; k < y.size(); ++k) y[k] = std::cos(0.7 * static_cast<double>(k));
    conv::Task* task = nullptr;
    ASSERT_EQ(conv::NewTask(&task, conv::Kind::Convolution, conv::Type::Double, conv::kModeFft, xs, ys, zs), 0);
    std::vector<double> first(static_cast<size_t>(zs)), z(static_cast<size_t>(zs));
    ASSERT_EQ(conv::Exec(task, x.data(), 1, y.data(), 1, first.data(), 1), 0);
    // The allocation counter before the second call on the same task and thread. An unchanged
    // count means the workspace of the first call was reused.
    int attempts = kit::AllocationAttempts();
    ASSERT_EQ(conv::Exec(task, x.data(), 1, y.data(), 1, z.data(), 1), 0);
    EXPECT_EQ(kit::AllocationAttempts(), attempts);
    // After the buffers are released, the next call has to allocate again, and its result still
    // equals the first one.
    kit::FreeBuffers();
    attempts = kit::AllocationAttempts();
    ASSERT_EQ(conv::Exec(task, x.data(), 1, y.data(), 1, z.data(), 1), 0);
    EXPECT_GT(kit::AllocationAttempts(), attempts);
    EXPECT_EQ(z, first);
    conv::DeleteTask(&task);
}

TEST(Convolution, FftLengthsAreSevenSmooth) {
    // Each expected length is the smallest n' ≥ n whose only prime factors are 2, 3, 5 and 7. 13
    // gives 14 = 2·7, 121 gives 125 = 5³, 1025 gives 1029 = 3·7³, and 2^20+1 gives 1049760 =
    // 2^5·3^8·5.
    const std::pair<int64_t, int64_t> cases[] = {{1, 1},
                                                 {2, 2},
                                                 {11, 12},
                                                 {13, 14},
                                                 {17, 18},
                                                 {97, 98},
                                                 {121, 125},
                                                 {1025, 1029},
                                                 {199999, 200000},
                                                 {1 << 20, 1 << 20},
                                                 {(1 << 20) + 1, 1049760}};
    for (const auto& [n, want] : cases) EXPECT_EQ(conv::FftLength(n), want) << n;
}

TEST(Convolution, StatusesAndLastError) {
    zel::VectorOwner d3(ZelVectorAlloc(3, kDouble)), d4(ZelVectorAlloc(4, kDouble)), d6(ZelVectorAlloc(6, kDouble));
    zel::VectorOwner c4(ZelVectorAlloc(4, kComplexV)), i4(ZelVectorAlloc(4, ZEL_VECTOR | ZEL_DENSE | ZEL_INT));
    // empty gets count 0, damaged a count past its capacity, and long_x a length past its count.
    zel::VectorOwner empty(ZelVectorAlloc(3, kDouble)), damaged(ZelVectorAlloc(3, kDouble));
    zel::VectorOwner long_x(ZelVectorAlloc(3, kDouble));
    empty->count = 0;
    damaged->count = 4;  // past its capacity
    long_x->size = 50;   // a length past its count
    struct Case {
        const char* what;
        ZelArray *x, *y, *z;
        int32_t status;
    };
    // Null, damaged and length-past-count operands give -2331, -2332 or -2333 by position, and
    // empty ones -2311 to -2313. Any element-type mismatch or integer operand gives -2130.
    const Case cases[] = {
        {"three by four into six", A(d3), A(d4), A(d6), 0},
        {"null x", nullptr, A(d4), A(d6), -2331},
        {"null y", A(d3), nullptr, A(d6), -2332},
        {"null z", A(d3), A(d4), nullptr, -2333},
        {"damaged x", A(damaged), A(d4), A(d6), -2331},
        {"damaged z", A(d3), A(d4), A(damaged), -2333},
        {"empty x", A(empty), A(d4), A(d6), -2311},
        {"empty y", A(d3), A(empty), A(d6), -2312},
        {"empty z", A(d3), A(d4), A(empty), -2313},
        {"complex y for double x", A(d3), A(c4), A(d6), -2130},
        {"complex z for double x", A(d3), A(d4), A(c4), -2130},
        {"integer x", A(i4), A(i4), A(i4), -2130},
        {"length past the count", A(long_x), A(d4), A(d6), -2331},
        // The task is made (types, shapes) before its data is read.
        {"empty x, damaged y", A(empty), A(damaged), A(d6), -2311},
        {"damaged x, complex y", A(damaged), A(c4), A(d6), -2130},
    };
    for (const Case& c : cases) {
        // Both exports are expected to return the same status for each case, and each must record
        // it as the last error over the preset 77.
        for (auto* f : {&vslConv, &vslCorr}) {
            SetLastError(77);
            EXPECT_EQ(f(c.x, c.y, c.z), c.status) << c.what;
            EXPECT_EQ(ZelGetLastError(), c.status) << c.what;
        }
    }
    // Memory for the FFT path (long enough that no workspace of an earlier
    // call is kept for it).
    zel::VectorOwner big1(ZelVectorAlloc(300000, kDouble)), big2(ZelVectorAlloc(300000, kDouble));
    zel::VectorOwner big3(ZelVectorAlloc(599999, kDouble));
    // The next allocation fails, which the export reports as -2001. The count is set back to 0 so
    // later tests allocate normally.
    kit::FailNextAllocations(1);
    EXPECT_EQ(vslConv(A(big1), A(big2), A(big3)), -2001);
    EXPECT_EQ(ZelGetLastError(), -2001);
    kit::FailNextAllocations(0);
}

TEST(Convolution, Messages) {
    struct Case {
        int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {0, ""},
        {14, "Undefined error."},
        {1, "Undefined error."},
        {13, "NULL pointer is passed."},
        {34, "At least one of array values caused a singularity, overflow or underflow."},
        {-2212, "You cannot edit this parameter."},
        {-2313, "Bad parameter: zshape."},
        {-2800, "Another error."},
        {-2801, "Undefined error."},
    };
    for (const Case& c : cases) {
        // The buffer is filled with 'x', so a text left without its terminator fails the string
        // check.
        char buffer[ZEL_VML_MESSAGE_SIZE];
        std::memset(buffer, 'x', sizeof buffer);
        const int32_t n = ZelGetVmlErrorString(c.code, buffer);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(n, static_cast<int32_t>(std::strlen(c.text)));
        // A null buffer writes nothing but returns the same length, so callers can query it.
        EXPECT_EQ(ZelGetVmlErrorString(c.code, nullptr), n);
    }
}

}  // namespace
