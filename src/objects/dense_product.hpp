// The library's own product of two dense column-major double matrices.
#pragma once

#include <cstdint>

namespace zel {

// c (m x n, leading dimension m) += a (m x k, leading dimension m) times
// b (k x n, leading dimension k). Each element of c receives its k products
// one at a time in ascending k, each rounded before it is added, exactly as
// the plain triple loop would; only the loop order is chosen for the cache
// and the vector units. False when the work buffers cannot be had (c is
// then untouched).
bool DenseProduct(int64_t m, int64_t n, int64_t k, const double* a, const double* b, double* c);

}  // namespace zel
