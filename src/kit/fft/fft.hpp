// Kit transform interface: a double-precision discrete Fourier transform
// descriptor configured by numbered parameters, committed, then run forward
// or backward between a source and a destination buffer. The FFT plans call
// only these; FFTW3 runs the transforms behind them.
//
// Configuration numbers and values are the ones hosts of the plan family
// pass through; any other number answers kBadConfig. Strides are arrays of
// rank + 1 entries (entry 0 the offset of the first element, then one stride
// per dimension, in elements of the buffer's own type: doubles for the real
// side of a real transform, complex elements otherwise). Strides and
// distances describe the source (12, 14) and destination (13, 15) of
// whichever run is made, so a backward run is configured with them swapped.
// A run multiplies what it wrote by the scale of its direction unless it is 1.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kit::fft {

// Statuses.
inline constexpr int kOk = 0;
inline constexpr int kMemory = 1;
inline constexpr int kBadConfig = 2;     // unknown number, or a value it does not take
inline constexpr int kInconsistent = 3;  // parameters that do not fit together
inline constexpr int kUncommitted = 5;   // changed since the last commit, or no descriptor
inline constexpr int kNotImplemented = 6;
inline constexpr int kInternal = 7;       // the backend refused a plan
inline constexpr int kThreadsNotSet = 8;  // never answered here; kept for its text
inline constexpr int kDimensionTooLarge = 9;

// Configuration numbers.
inline constexpr int kForwardDomain = 0;
inline constexpr int kForwardScale = 4;
inline constexpr int kBackwardScale = 5;
inline constexpr int kNumberOfTransforms = 7;
inline constexpr int kComplexStorage = 8;
inline constexpr int kConjugateEvenStorage = 10;
inline constexpr int kPlacement = 11;
inline constexpr int kInputStrides = 12;
inline constexpr int kOutputStrides = 13;
inline constexpr int kInputDistance = 14;
inline constexpr int kOutputDistance = 15;

// Configuration values.
inline constexpr int kComplex = 32;
inline constexpr int kReal = 33;
inline constexpr int kComplexComplex = 39;
inline constexpr int kInPlace = 43;
inline constexpr int kNotInPlace = 44;

// Longest status text, with its terminating zero.
inline constexpr int kMessageSize = 64;

class Descriptor;

// domain kComplex or kReal, rank >= 1 lengths >= 1. Defaults: one transform,
// complex-complex storage, out of place, scales 1, compact row-major strides
// and distances (the complex side of a real transform holding Ln/2 + 1 in
// its last dimension).
int CreateDescriptor(Descriptor** d, int domain, int rank, const int64_t* lengths);
int FreeDescriptor(Descriptor** d);  // null or *d null is no error

// Integer parameters (7, 0, 8, 10, 11, 14, 15), scales (4, 5), stride arrays (12, 13).
int SetValue(Descriptor* d, int param, int64_t value);
int SetScale(Descriptor* d, int param, double value);
int SetStrides(Descriptor* d, int param, const int64_t* strides);
int GetValue(const Descriptor* d, int param, int64_t* value);
int GetScale(const Descriptor* d, int param, double* value);

int Commit(Descriptor* d);

// Source and destination as configured; a multi-dimensional real backward
// run leaves its source unchanged (it reads a copy).
int ComputeForward(Descriptor* d, void* source, void* destination);
int ComputeBackward(Descriptor* d, void* source, void* destination);

// One fixed text per status; "Incorrect status" for any other code.
const char* StatusText(int status);

// ---- Measured backend plans, shared across the process ----------------------
//
// A backend plan is measured once per problem on scratch arrays of the same
// geometry and alignment (so no caller's data is touched), within a planning
// time limit, and then shared: every descriptor and convolution task asking
// for the same problem runs the same plan, so threads agree bit for bit.
// Plans no one holds stay for reuse up to a bound, until the kit's buffer
// release (FreeBuffers) lets them go. A problem may also ask
// for the backend's estimate, for callers that cannot afford a measurement.

// Addresses agree in alignment when they agree modulo this many bytes.
inline constexpr int kPlanAlignment = 64;
int AlignmentOf(const void* p);

// Seconds one measurement may take; past it the backend's estimate stands.
inline constexpr double kPlanningSeconds = 1.8;

struct Problem {
    int domain = kComplex;  // kComplex, or kReal with the real side as source (forward) or destination
    int direction = -1;     // -1 forward, +1 backward
    std::vector<int64_t> lengths;
    std::vector<int64_t> source_strides, destination_strides;  // one per dimension, in each side's elements
    int64_t transforms = 1, source_distance = 0, destination_distance = 0;
    int source_alignment = 0, destination_alignment = 0;
    bool in_place = false;
    bool measured = true;  // false: the backend's estimate, planned at once

    bool operator==(const Problem&) const = default;
};

struct SharedPlan;  // holds the backend plan
using PlanRef = std::shared_ptr<const SharedPlan>;

// The process's plan for the problem; null if the backend has none.
PlanRef AcquirePlan(const Problem& problem);
// Runs the plan on arrays of the problem's geometry and alignment.
void Execute(const SharedPlan& plan, void* source, void* destination);

}  // namespace kit::fft
