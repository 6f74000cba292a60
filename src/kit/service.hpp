// Kit service layer: the allocator every object, handle and buffer comes from,
// the release of the kit's internal buffers, and the kit's version and thread
// queries, and the load-time set-up that keeps BLAS/LAPACK on the caller's
// thread. The frame calls only these; the backend is the C runtime.
#pragma once

#include <cstddef>

namespace kit {

inline constexpr std::size_t kAlignment = 64;

void* Malloc(std::size_t bytes);                // aligned to kAlignment, not cleared
void* Calloc(std::size_t bytes);                // aligned to kAlignment, reads as zero
void* Realloc(void* block, std::size_t bytes);  // keeps alignment and contents
void Free(void* block);
// Lets go of what the kit keeps between calls and no call is using: shared
// transform plans no descriptor holds, and this thread's convolution
// workspace. Families that keep such memory name their release at load.
void FreeBuffers();
void OnFreeBuffers(void (*release)());
int VersionNumber();                               // kit interface level, major*10000 + minor*100 + update
void VersionText(char* buffer, std::size_t size);  // always terminated
int MaxThreads();                                  // the kit runs sequentially: 1
// Once at load: BLAS/LAPACK run on the calling thread only, with no worker
// threads left alive, and the host's OpenMP default as it was.
void RunOnCallerThread();

// Test hooks: let `skip` allocations or re-allocations through, then make the
// next `count` answer null; count the attempts and the FreeBuffers calls.
void FailNextAllocations(int count, int skip = 0);
int AllocationAttempts();
int FreeBuffersCalls();

}  // namespace kit
