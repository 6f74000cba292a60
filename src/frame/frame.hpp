// Frame services shared by every family: the one allocator, small helpers,
// the process-wide settings and the last error.
#pragma once

#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "zel/zel_base.h"

// Failure values of the getters and norms, and the missing-value marker.
inline constexpr double ZelNaN = std::bit_cast<double>(UINT64_C(0x7FF8000000000000));
inline constexpr double ZelPosInf = std::bit_cast<double>(UINT64_C(0x7FF0000000000000));
inline constexpr double ZelNegInf = std::bit_cast<double>(UINT64_C(0xFFF0000000000000));
inline constexpr uint64_t kMissingValueBits = UINT64_C(0xFFF8000000000000);

// Process-wide globals; relaxed atomics keep last-writer-wins without data races.
extern std::atomic<int32_t> ZelProcessorCount;
extern std::atomic<double> ZelEps;
extern std::atomic<double> ZelMissingValue;
extern std::atomic<int32_t> ZelLastError;

inline void SetLastError(int32_t code) { ZelLastError.store(code, std::memory_order_relaxed); }
inline double HermitianTolerance() { return ZelEps.load(std::memory_order_relaxed); }
inline double MissingMarker() { return ZelMissingValue.load(std::memory_order_relaxed); }

// Zero-filled, 16-byte aligned (at least); one retry after the kit releases its buffers.
void* ZelAlloc(uint64_t count, uint64_t size);
// Contents up to the smaller size survive; null leaves the old block valid.
void* ZelRealloc(void* block, uint64_t count, uint64_t size);
void ZelFree(void* block);

int32_t ZelCheckNotNull(int32_t n, ...);
ZelComplex ZelMakeComplex(double re, double im);
int32_t ZelIsMissing(double x);

// Reads OMP_NUM_THREADS, then NUMBER_OF_PROCESSORS, into ZelProcessorCount.
void ZelReadProcessorCount();

// Makes the decimal constants; called last by the attach step. Weak so that a
// build without the decimal sources still loads.
void VpInitConstants() __attribute__((weak));
