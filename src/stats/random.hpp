// Random-stream family internals shared with the tests: the in-place
// widening of integer draws into doubles.
#pragma once

#include <cstdint>

// Each reads `count` integers from src and writes `count` doubles to dst; src
// and dst may be the same storage, because the walk runs from the last
// element to the first, so every integer is read before a double covers it.
void ZelInt32ToDoubleInPlace(const void* src, void* dst, int64_t count);
void ZelUInt32ToDoubleInPlace(const void* src, void* dst, int64_t count);
void ZelUInt64ToDoubleInPlace(const void* src, void* dst, int64_t count);
