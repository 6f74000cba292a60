// The vector-math kernels for AVX-512F (vml_lanes.inc; flags in CMakeLists.txt).
#define ZEL_VM_VECTOR __m512d
#define ZEL_VM_SLEEF(f, u) Sleef_##f##d8_##u##avx512f
#define ZEL_VM_TABLE kVmLanesAvx512
#define ZEL_VM_NAME "avx512f"
#include "kit/vector_math/vml_lanes.inc"
