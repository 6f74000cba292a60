// Small helpers shared by the linear-algebra families.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "objects/kind.hpp"

namespace zel {

// The library's transpose code as a BLAS/LAPACK letter, by absolute value:
// 2 'T', 3 'C', anything else 'N'.
inline char ZelTransChar(int32_t code) {
    const int64_t a = code < 0 ? -static_cast<int64_t>(code) : code;
    return a == 2 ? 'T' : a == 3 ? 'C' : 'N';
}

// Runs f once with a value of the element type, for double and complex
// elements; integer elements have no kit routine and answer -6. f may return
// a status or nothing (then 0 is answered).
template <class F>
int32_t DispatchFloating(ElemType t, F&& f) {
    return DispatchElem(t, [&](auto z) -> int32_t {
        if constexpr (std::is_same_v<decltype(z), int32_t>) {
            return ZEL_E_TYPE;
        } else if constexpr (std::is_void_v<decltype(f(z))>) {
            f(z);
            return ZEL_OK;
        } else {
            return f(z);
        }
    });
}

}  // namespace zel
