// The vector-math kernels for AVX (vml_lanes.inc; flags in CMakeLists.txt).
#define ZEL_VM_VECTOR __m256d
#define ZEL_VM_SLEEF(f, u) Sleef_##f##d4_##u##avx
#define ZEL_VM_TABLE kVmLanesAvx
#define ZEL_VM_NAME "avx"
#include "kit/vector_math/vml_lanes.inc"
