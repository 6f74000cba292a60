// Load-time set-up, process-wide settings, allocation and the exported frame
// queries. The attach step runs as a shared-object constructor.
#include "frame/frame.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/service.hpp"
#include "zel/zel_frame.h"

std::atomic<int32_t> ZelProcessorCount{1};
std::atomic<double> ZelEps{1e-13};
std::atomic<double> ZelMissingValue{0.0};
std::atomic<int32_t> ZelLastError{0};

namespace {

// The one-entry table handed to the host.
ZelNativeDataPointerFn ZelNativeTable[1];

void* ZelNativeDataPointer(const ZelArray* object) { return object ? object->data : nullptr; }

// Multiplies without wrapping; false when the product does not fit.
bool ByteCount(uint64_t count, uint64_t size, std::size_t* bytes) {
    return !__builtin_mul_overflow(count, size, bytes);
}

}  // namespace

__attribute__((constructor)) static void AttachLibrary() {
    kit::RunOnCallerThread();
    ZelReadProcessorCount();
    ZelMissingValue.store(std::bit_cast<double>(kMissingValueBits), std::memory_order_relaxed);
    if (VpInitConstants) VpInitConstants();
}

void ZelReadProcessorCount() {
    // Values of at most 9 characters fit the 10-byte buffer of the rule; the
    // first variable found decides, parsed or not.
    const char* value = nullptr;
    for (const char* name : {"OMP_NUM_THREADS", "NUMBER_OF_PROCESSORS"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && std::strlen(v) <= 9) {
            value = v;
            break;
        }
    }
    if (value == nullptr) {
        ZelProcessorCount.store(1, std::memory_order_relaxed);
        return;
    }
    int parsed = 0;
    if (std::sscanf(value, "%d", &parsed) == 1) ZelProcessorCount.store(parsed, std::memory_order_relaxed);
}

void* ZelAlloc(uint64_t count, uint64_t size) {
    std::size_t bytes = 0;
    if (!ByteCount(count, size, &bytes)) return nullptr;
    // Zeroed by the system, not by a fill: large blocks come as fresh pages,
    // and a caller that uses a part of one never faults in the rest.
    void* block = kit::Calloc(bytes);
    if (block == nullptr) {
        kit::FreeBuffers();
        block = kit::Calloc(bytes);
    }
    return block;
}

void* ZelRealloc(void* block, uint64_t count, uint64_t size) {
    std::size_t bytes = 0;
    if (!ByteCount(count, size, &bytes)) return nullptr;
    void* fresh = kit::Realloc(block, bytes);
    if (fresh == nullptr) {
        kit::FreeBuffers();
        fresh = kit::Realloc(block, bytes);
    }
    return fresh;
}

void ZelFree(void* block) { kit::Free(block); }

int32_t ZelCheckNotNull(int32_t n, ...) {
    va_list args;
    va_start(args, n);
    int32_t status = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (va_arg(args, const void*) == nullptr) {
            status = ZEL_E_MISSING;
            break;
        }
    }
    va_end(args);
    return status;
}

ZelComplex ZelMakeComplex(double re, double im) { return ZelComplex{re, im}; }

int32_t ZelIsMissing(double x) {
    return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(MissingMarker()) ? 1 : 0;
}

extern "C" {

ZEL_API int32_t ZelGetNumOfProcessors(void) { return ZelProcessorCount.load(std::memory_order_relaxed); }
ZEL_API int32_t KivGetNumOfProcessors(void) __attribute__((alias("ZelGetNumOfProcessors")));

ZEL_API int32_t ZelGetSolverPlatform(void) { return 64; }
ZEL_API int32_t KivGetSolverPlatform(void) __attribute__((alias("ZelGetSolverPlatform")));

ZEL_API int32_t ZelGetSolverVersion(void) { return 10011; }
ZEL_API int32_t KivGetSolverVersion(void) __attribute__((alias("ZelGetSolverVersion")));

ZEL_API int32_t ZelGetLastError(void) { return ZelLastError.load(std::memory_order_relaxed); }
ZEL_API int32_t ZelGetGError(void) __attribute__((alias("ZelGetLastError")));

ZEL_API int32_t ZelGetMaxThreds(void) { return kit::MaxThreads(); }

ZEL_API double ZelSetEps(double x) {
    if (!(x < 0)) ZelEps.store(x, std::memory_order_relaxed);
    return x;
}

ZEL_API uint64_t GetMklVersion(char* buffer) {
    if (buffer == nullptr) return 0;
    char kit_text[500];
    kit::VersionText(kit_text, sizeof kit_text);
    int n = std::snprintf(buffer, 500, "%d(%s %s)/%s", kit::VersionNumber(), __DATE__, __TIME__, kit_text);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return n < 500 ? static_cast<uint64_t>(n) : 499;
}

ZEL_API int64_t ZelInitNativeDll(ZelNativeInitCallback fn, int32_t n, int64_t c, int64_t d) {
    if (fn == nullptr) return 0;
    if (n == 0) return fn(nullptr, 0, c, d);
    // Rewritten with the same value by every hand-shake; atomic so concurrent
    // hand-shakes do not race.
    __atomic_store_n(&ZelNativeTable[0], &ZelNativeDataPointer, __ATOMIC_RELAXED);
    return fn(ZelNativeTable, 1, c, d);
}

ZEL_API void xerbla_(const char* /*name*/, const int32_t* position, size_t /*name_length*/) {
    if (position != nullptr) SetLastError(*position);
}

}  // extern "C"
