// The vector-math kernels for AVX2 with FMA (vml_lanes.inc; flags in CMakeLists.txt).
#define ZEL_VM_VECTOR __m256d
#define ZEL_VM_SLEEF(f, u) Sleef_##f##d4_##u##avx2
#define ZEL_VM_TABLE kVmLanesAvx2
#define ZEL_VM_NAME "avx2"
#include "kit/vector_math/vml_lanes.inc"
