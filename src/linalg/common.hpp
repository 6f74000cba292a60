// Small helpers shared by the linear-algebra families.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "objects/kind.hpp"

namespace zel {

// The library's transpose code as a BLAS/LAPACK letter, by absolute value:
// 2 'T', 3 'C', anything else 'N'.
inline char ZelTransChar(int32_t code) {
    const int64_t a = code < 0 ? -static_cast<int64_t>(code) : code;
    return a == 2 ? 'T' : a == 3 ? 'C' : 'N';
}

}  // namespace zel
