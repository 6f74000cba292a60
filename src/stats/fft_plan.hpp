// FFT plan internals shared with the tests: the two position routines of the
// current page.
#pragma once

#include <cstdint>

#include "zel/zel_fft.h"

// Input position of a multi-index (each index plus base) on the current page,
// or -9999 (count differs from n) or -9998 (an index outside 0..Lk-1), which
// also become the plan's status.
int64_t ZelFftInputIndex(ZelFftPlan* plan, const int32_t* indices, int32_t count, int32_t base);

// Output position, likewise; for a real plan an index past Ln/2 in the last
// dimension reads the mirrored element, and *conjugate is set.
int64_t ZelFftOutputIndex(ZelFftPlan* plan, const int32_t* indices, int32_t count, bool* conjugate, int32_t base);
