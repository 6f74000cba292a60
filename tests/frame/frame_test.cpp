// The frame: processor-count rule, settings, allocation retry, helpers and
// the host hand-shake.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/frame.hpp"
#include "kit/service.hpp"
#include "zel/zel.h"

namespace {

struct ProcessorCase {
    const char* omp;     // null: unset
    const char* number;  // null: unset
    int expected;
};

// Runs the load-time rule in a child with the given environment and returns
// the count it settles on (the parent's globals stay untouched).
int ProcessorCountInChild(const ProcessorCase& c) {
    int fds[2];
    if (pipe(fds) != 0) return -12345;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        c.omp ? setenv("OMP_NUM_THREADS", c.omp, 1) : unsetenv("OMP_NUM_THREADS");
        c.number ? setenv("NUMBER_OF_PROCESSORS", c.number, 1) : unsetenv("NUMBER_OF_PROCESSORS");
        ZelProcessorCount.store(1);
        ZelReadProcessorCount();
        int n = ZelGetNumOfProcessors();
        ssize_t w = write(fds[1], &n, sizeof n);
        _exit(w == sizeof n ? 0 : 1);
    }
    close(fds[1]);
    int n = -12345;
    if (read(fds[0], &n, sizeof n) != sizeof n) n = -12345;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return n;
}

TEST(Frame, ProcessorCountRule) {
    const ProcessorCase cases[] = {
        {"4", "8", 4},
        {nullptr, "8", 8},
        {nullptr, nullptr, 1},
        {"1234567890", "8", 8},         // too long for the 10-byte buffer: falls through
        {"123456789", "8", 123456789},  // nine characters still fit
        {"1234567890", "1234567890", 1},
        {nullptr, "abc", 1},
        {"-2", nullptr, -2},
        {"abc", "8", 1},  // the first variable found decides, parsed or not
        {"  12x", nullptr, 12},
        {"0", nullptr, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessorCountInChild(c), c.expected)
            << "OMP_NUM_THREADS=" << (c.omp ? c.omp : "(unset)")
            << " NUMBER_OF_PROCESSORS=" << (c.number ? c.number : "(unset)");
    }
    EXPECT_EQ(KivGetNumOfProcessors(), ZelGetNumOfProcessors());
}

TEST(Frame, QueriesAndSecondNames) {
    EXPECT_EQ(ZelGetSolverPlatform(), 64);
    EXPECT_EQ(KivGetSolverPlatform(), 64);
    EXPECT_EQ(ZelGetSolverVersion(), 10011);
    EXPECT_EQ(KivGetSolverVersion(), 10011);
    EXPECT_EQ(ZelGetMaxThreds(), 1);
    const int32_t pos = 4;
    xerbla_("DGEMM ", &pos, 6);
    EXPECT_EQ(ZelGetLastError(), 4);
    EXPECT_EQ(ZelGetGError(), 4);
    EXPECT_EQ(ZelGetLastError(), 4);  // reading does not clear
}

TEST(Frame, SetEpsKeepsNegativeOut) {
    const double before = HermitianTolerance();
    EXPECT_EQ(ZelSetEps(-1.0), -1.0);
    EXPECT_EQ(HermitianTolerance(), before);
    EXPECT_EQ(ZelSetEps(0.0), 0.0);
    EXPECT_EQ(HermitianTolerance(), 0.0);
    const double nan = std::bit_cast<double>(UINT64_C(0x7FF8000000000001));
    EXPECT_TRUE(std::isnan(ZelSetEps(nan)));
    EXPECT_TRUE(std::isnan(HermitianTolerance()));  // a NaN is not below zero
    ZelSetEps(1e-13);
}

TEST(Frame, MissingValueIsOneBitPattern) {
    EXPECT_EQ(std::bit_cast<uint64_t>(MissingMarker()), UINT64_C(0xFFF8000000000000));
    EXPECT_EQ(ZelIsMissing(std::bit_cast<double>(UINT64_C(0xFFF8000000000000))), 1);
    EXPECT_EQ(ZelIsMissing(std::bit_cast<double>(UINT64_C(0x7FF8000000000000))), 0);
    EXPECT_EQ(ZelIsMissing(std::bit_cast<double>(UINT64_C(0xFFF8000000000001))), 0);
    EXPECT_EQ(ZelIsMissing(0.0), 0);
    EXPECT_EQ(std::bit_cast<uint64_t>(ZelNaN), UINT64_C(0x7FF8000000000000));
    EXPECT_EQ(std::bit_cast<uint64_t>(ZelPosInf), UINT64_C(0x7FF0000000000000));
    EXPECT_EQ(std::bit_cast<uint64_t>(ZelNegInf), UINT64_C(0xFFF0000000000000));
}

TEST(Frame, CheckNotNullAndComplex) {
    int a = 0, b = 0;
    EXPECT_EQ(ZelCheckNotNull(3, &a, &b, nullptr), ZEL_E_MISSING);
    EXPECT_EQ(ZelCheckNotNull(2, &a, &b), 0);
    EXPECT_EQ(ZelCheckNotNull(0), 0);
    EXPECT_EQ(ZelCheckNotNull(-1), 0);
    ZelComplex z = ZelMakeComplex(1.5, -2.0);
    EXPECT_EQ(z.re, 1.5);
    EXPECT_EQ(z.im, -2.0);
}

TEST(Frame, AllocationRetriesOnceAfterReleasingBuffers) {
    // One failure: the retry succeeds, after one release of the kit's buffers.
    int released = kit::FreeBuffersCalls();
    kit::FailNextAllocations(1);
    void* p = ZelAlloc(10, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kit::FreeBuffersCalls(), released + 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    for (int k = 0; k < 80; ++k) EXPECT_EQ(static_cast<unsigned char*>(p)[k], 0);

    // Two failures: null after exactly two attempts.
    released = kit::FreeBuffersCalls();
    int attempts = kit::AllocationAttempts();
    kit::FailNextAllocations(3);
    EXPECT_EQ(ZelAlloc(10, 8), nullptr);
    EXPECT_EQ(kit::AllocationAttempts(), attempts + 2);
    EXPECT_EQ(kit::FreeBuffersCalls(), released + 1);
    kit::FailNextAllocations(0);

    // Re-allocation follows the same rule and keeps the old block on failure.
    static_cast<double*>(p)[3] = 7.0;
    attempts = kit::AllocationAttempts();
    kit::FailNextAllocations(2);
    EXPECT_EQ(ZelRealloc(p, 1000, 8), nullptr);
    EXPECT_EQ(kit::AllocationAttempts(), attempts + 2);
    EXPECT_EQ(static_cast<double*>(p)[3], 7.0);
    kit::FailNextAllocations(1);
    void* q = ZelRealloc(p, 1000, 8);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(static_cast<double*>(q)[3], 7.0);
    ZelFree(q);
    ZelFree(nullptr);

    // Products that do not fit are refused rather than wrapped.
    EXPECT_EQ(ZelAlloc(UINT64_C(1) << 62, 8), nullptr);
}

// Blocks read as zero without a fill of our own: fresh from the system or
// cleared by it when memory is reused (a block written and freed, then the
// same size asked again), and aligned for vector loads.
TEST(Frame, AllocationsReadAsZeroAndAligned) {
    for (const uint64_t bytes : {UINT64_C(8), UINT64_C(4096), UINT64_C(1) << 20, UINT64_C(64) << 20}) {
        for (int round = 0; round < 2; ++round) {
            auto* p = static_cast<unsigned char*>(ZelAlloc(bytes, 1));
            ASSERT_NE(p, nullptr) << bytes;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kit::kAlignment, 0u) << bytes;
            for (uint64_t at : {UINT64_C(0), bytes / 2, bytes - 1}) EXPECT_EQ(p[at], 0) << bytes << " " << at;
            std::memset(p, 0xA5, bytes);
            ZelFree(p);
        }
    }
}

TEST(Frame, VersionText) {
    char text[500];
    std::memset(text, 'x', sizeof text);
    const uint64_t n = GetMklVersion(text);
    EXPECT_EQ(n, std::strlen(text));
    const std::string s(text);
    // "<kit number>(<Mmm dd yyyy> <hh:mm:ss>)/<kit text>"
    EXPECT_EQ(s.rfind(std::to_string(kit::VersionNumber()) + "(", 0), 0u);
    const auto close = s.find(")/");
    ASSERT_NE(close, std::string::npos);
    EXPECT_EQ(s.substr(s.find('(') + 1, close - s.find('(') - 1).size(), 20u);  // "Mar  6 2017 15:21:01"
    EXPECT_GT(s.size(), close + 2);
    EXPECT_EQ(GetMklVersion(nullptr), 0u);
}

int64_t HostFn(ZelNativeDataPointerFn* table, int32_t n, int64_t c, int64_t d) {
    if (table == nullptr) return n * 1000 + c + d;
    ZelVector* v = ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE);
    const bool ok = table[0](reinterpret_cast<ZelArray*>(v)) == v->data && table[0](nullptr) == nullptr;
    ZelVectorFree(v);
    return ok ? 100000 + n : -1;
}

TEST(Frame, HandShake) {
    EXPECT_EQ(ZelInitNativeDll(HostFn, 0, 5, 6), 11);
    EXPECT_EQ(ZelInitNativeDll(HostFn, 5, 5, 6), 100001);
    EXPECT_EQ(ZelInitNativeDll(HostFn, -3, 0, 0), 100001);
    EXPECT_EQ(ZelInitNativeDll(nullptr, 1, 0, 0), 0);
}

}  // namespace
