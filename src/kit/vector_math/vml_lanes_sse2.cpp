// The vector-math kernels for SSE2 (vml_lanes.inc; flags in CMakeLists.txt).
#define ZEL_VM_VECTOR __m128d
#define ZEL_VM_SLEEF(f, u) Sleef_##f##d2_##u##sse2
#define ZEL_VM_TABLE kVmLanesSse2
#define ZEL_VM_NAME "sse2"
#include "kit/vector_math/vml_lanes.inc"
