// Aligned allocation over the C runtime. A block carries a small prefix that
// records its usable size, so Realloc can move it and keep the alignment.
// Also the load-time set-up of OpenBLAS. We link its pthread build: its
// buffers are locked (the serial build's race between threads), and with one
// thread every call runs on the caller (its OpenMP build instead follows each
// calling thread's OpenMP default and starts that many threads).
#include "kit/service.hpp"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

// OpenBLAS and OpenMP entry points, weak so that whichever OpenBLAS build the
// process already holds still loads; the pool shutdown is OpenBLAS's own,
// exported but not in its header.
extern "C" {
void openblas_set_num_threads(int) __attribute__((weak));
void blas_thread_shutdown_() __attribute__((weak));
int omp_get_max_threads() __attribute__((weak));
void omp_set_num_threads(int) __attribute__((weak));
}

namespace kit {
namespace {

// Sits just below the block: its size, and where the C runtime's allocation
// starts (a zeroed block is aligned inside a larger one).
struct alignas(kAlignment) Prefix {
    std::size_t bytes;
    void* raw;
};
static_assert(sizeof(Prefix) == kAlignment);

std::atomic<int> g_skip_next{0};
std::atomic<int> g_fail_next{0};
std::atomic<int> g_attempts{0};
std::atomic<int> g_free_buffers_calls{0};

// Filled by load-time constructors, before any call can free buffers.
constexpr int kReleasers = 4;
std::atomic<void (*)()> g_releasers[kReleasers] = {};

bool TakeOne(std::atomic<int>& counter) {
    int n = counter.load(std::memory_order_relaxed);
    while (n > 0) {
        if (counter.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return true;
    }
    return false;
}

// Called once per allocation or re-allocation attempt.
bool ShouldFail() {
    g_attempts.fetch_add(1, std::memory_order_relaxed);
    if (TakeOne(g_skip_next)) return false;
    return TakeOne(g_fail_next);
}

Prefix* PrefixOf(void* block) { return static_cast<Prefix*>(block) - 1; }

void* Allocate(std::size_t bytes) {
    if (bytes > SIZE_MAX - 2 * kAlignment) return nullptr;
    std::size_t total = (sizeof(Prefix) + bytes + kAlignment - 1) / kAlignment * kAlignment;
    void* raw = std::aligned_alloc(kAlignment, total);
    if (raw == nullptr) return nullptr;
    auto* p = static_cast<Prefix*>(raw);
    p->bytes = bytes;
    p->raw = raw;
    return p + 1;
}

// A large block's pages are faulted in as a caller first touches them, one
// fault per page: let the kernel back its aligned 2 MB stretches with huge
// pages, each made resident (and zeroed) in one fault.
void AllowHugePages(void* block, std::size_t bytes) {
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (bytes < 4 * kHuge) return;
    const auto from = (reinterpret_cast<std::uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kHuge - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// calloc takes large blocks as fresh pages that read as zero without being
// written, so only the pages a caller touches are ever faulted in; it clears
// only memory it reuses.
void* AllocateZeroed(std::size_t bytes) {
    if (bytes > SIZE_MAX - 3 * kAlignment) return nullptr;
    void* raw = std::calloc(1, sizeof(Prefix) + bytes + kAlignment);
    if (raw == nullptr) return nullptr;
    const auto at = (reinterpret_cast<std::uintptr_t>(raw) + kAlignment - 1) / kAlignment * kAlignment;
    auto* p = reinterpret_cast<Prefix*>(at);
    p->bytes = bytes;
    p->raw = raw;
    AllowHugePages(p + 1, bytes);
    return p + 1;
}

}  // namespace

void* Malloc(std::size_t bytes) {
    if (ShouldFail()) return nullptr;
    return Allocate(bytes);
}

void* Calloc(std::size_t bytes) {
    if (ShouldFail()) return nullptr;
    return AllocateZeroed(bytes);
}

void* Realloc(void* block, std::size_t bytes) {
    if (ShouldFail()) return nullptr;
    void* fresh = Allocate(bytes);
    if (fresh == nullptr || block == nullptr) return fresh;
    std::size_t old = PrefixOf(block)->bytes;
    std::memcpy(fresh, block, old < bytes ? old : bytes);
    Free(block);
    return fresh;
}

void Free(void* block) {
    if (block != nullptr) std::free(PrefixOf(block)->raw);
}

void FreeBuffers() {
    g_free_buffers_calls.fetch_add(1, std::memory_order_relaxed);
    for (auto& r : g_releasers)
        if (void (*release)() = r.load(std::memory_order_acquire)) release();
}

void OnFreeBuffers(void (*release)()) {
    for (auto& r : g_releasers) {
        void (*empty)() = nullptr;
        if (r.compare_exchange_strong(empty, release, std::memory_order_acq_rel) || empty == release) return;
    }
}

// Our kit layer's own version, 1.1.0, as major*10000 + minor*100 + update.
int VersionNumber() { return 10100; }

void VersionText(char* buffer, std::size_t size) {
    if (size == 0) return;
    std::snprintf(buffer, size,
                  "libzel numerical kit 1.1.0 (sequential; BLAS/LAPACK: OpenBLAS, sparse: SuiteSparse, "
                  "transforms: FFTW3)");
}

int MaxThreads() { return 1; }

void RunOnCallerThread() {
    // The pthread build starts its pool when it loads; one thread makes every
    // later call run on its caller, and the shutdown joins the pool. Under the
    // OpenMP build the same call sets the loading thread's OpenMP default,
    // which belongs to the host: put it back.
    const int host_default = omp_get_max_threads ? omp_get_max_threads() : 0;
    if (openblas_set_num_threads) openblas_set_num_threads(1);
    if (blas_thread_shutdown_) blas_thread_shutdown_();
    if (omp_set_num_threads && omp_get_max_threads() != host_default) omp_set_num_threads(host_default);
}

void FailNextAllocations(int count, int skip) {
    g_skip_next.store(count > 0 ? skip : 0, std::memory_order_relaxed);
    g_fail_next.store(count, std::memory_order_relaxed);
}
int AllocationAttempts() { return g_attempts.load(std::memory_order_relaxed); }
int FreeBuffersCalls() { return g_free_buffers_calls.load(std::memory_order_relaxed); }

}  // namespace kit
