// Eigenproblem helpers shared with the singular value decomposition.
#pragma once

#include <cstdint>

namespace zel {

// Turns the first `count` doubles of `data` into `count` complex values
// (value, +0.0) in place, last first so nothing is overwritten before it has
// moved. The array must hold 2 * count doubles; count < 1 does nothing.
void ZelRealToComplexInPlace(double* data, int32_t count);

}  // namespace zel
