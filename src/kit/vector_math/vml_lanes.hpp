// The vector-math kernels of one instruction set (vml_lanes.inc, built once
// for SSE2, AVX, AVX2 with FMA and AVX-512F): block loops over up to a few
// thousand doubles at the set's full vector width, SLEEF's u10 functions of
// that width among them. The kit chooses the widest set the processor has
// once, at load (VmWidest), so every call on one machine computes with the
// same instructions. A partial last vector is padded, never computed
// narrower, so an element's result does not depend on its place.
#pragma once

#include <cstddef>

#include "kit/vector_math/vector_math.hpp"

namespace kit {

// The most elements one kernel call takes. A call keeps a few blocks of
// scratch on the stack (about 20 KB at most), which hosts' small thread
// stacks must hold.
constexpr std::size_t kVmBlock = 512;

// y[j] = f(x[j]) for j below m, answering whether a result is NaN or
// infinite or, with `tiny`, below the normal range (the functions that
// never leave the range answer false).
using VmUnaryKernel = bool (*)(const double* x, double* y, std::size_t m, bool tiny);
// y[j] = f(a[j], b[j * b_step]); b_step 0 holds b constant. Answers as
// VmUnaryKernel.
using VmBinaryKernel = bool (*)(const double* a, const double* b, std::size_t b_step, double* y, std::size_t m,
                                bool tiny);
// y = a op b over m doubles (complex elements as re, im pairs; m even),
// answering whether a result is NaN or infinite or, for the operations that
// can underflow, below the normal range.
using VmArithKernel = bool (*)(const double* a, const double* b, double* y, std::size_t m);

struct VmLanes {
    const char* name;
    std::size_t lanes;
    // Indexed by VmFunc; null where the function has no kernel here.
    VmUnaryKernel unary[static_cast<int>(VmFunc::Count)];
    VmBinaryKernel binary[static_cast<int>(VmFunc::Count)];
    VmArithKernel add, sub, mul, div, complex_mul, complex_mul_by_conj, complex_div;
    // Whether any of m doubles is NaN or infinite or, with `least` DBL_MIN
    // rather than 0, below the normal range.
    bool (*any_suspect)(const double* v, std::size_t m, double least);
    void (*modf)(const double* x, double* whole, double* fraction, std::size_t m);
    // Answers as VmArithKernel (tiny results included).
    bool (*linear_frac)(const double* a, const double* b, double scalea, double shifta, double scaleb, double shiftb,
                        double* y, std::size_t m);
};

extern const VmLanes kVmLanesSse2;
extern const VmLanes kVmLanesAvx;
extern const VmLanes kVmLanesAvx2;
extern const VmLanes kVmLanesAvx512;

// The widest set this processor runs, chosen at load.
const VmLanes& VmWidest();

}  // namespace kit
