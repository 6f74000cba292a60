// Kit one-dimensional convolution and correlation tasks: created for a kind,
// an element type, a mode and the three shapes, executed on data with
// strides, deleted. The convolution and correlation exports call only these.
//
//   convolution  z[k] = sum_i x[i] y[k - i]
//   correlation  z[k] = sum_i x[i] y[i + k - (xshape - 1)]   (lag -(xshape-1) first,
//                                                              no conjugation)
// over the i where both operands exist, for k = 0 .. zshape - 1; z[k] past
// the full length xshape + yshape - 1 is 0.
#pragma once

#include <cstdint>

namespace kit::conv {

// Statuses (the statistical library's codes; texts in the vector-math table).
inline constexpr int kOk = 0;
inline constexpr int kMemory = -2001;
inline constexpr int kBadKind = -2110;
inline constexpr int kBadMode = -2120;
inline constexpr int kBadType = -2130;
inline constexpr int kBadTask = -2200;
inline constexpr int kBadXShape = -2311;
inline constexpr int kBadYShape = -2312;
inline constexpr int kBadZShape = -2313;
inline constexpr int kBadXStride = -2321;
inline constexpr int kBadYStride = -2322;
inline constexpr int kBadZStride = -2323;
inline constexpr int kBadX = -2331;
inline constexpr int kBadY = -2332;
inline constexpr int kBadZ = -2333;

enum class Kind { Convolution, Correlation };
enum class Type { Double, Complex };  // complex elements are (re, im) pairs of doubles

// Mode 0 chooses: direct sums when the shorter operand (as far as z needs
// it) has at most kDirectLimit elements, else FFTs of a 2^a 3^b 5^c 7^d
// length. Modes 1 (direct) and 2 (FFT) force a path.
inline constexpr int kModeAuto = 0;
inline constexpr int kModeDirect = 1;
inline constexpr int kModeFft = 2;
inline constexpr int64_t kDirectLimit = 64;

struct Task;

int NewTask(Task** task, Kind kind, Type type, int mode, int64_t xshape, int64_t yshape, int64_t zshape);
// Strides >= 1, in elements.
int Exec(const Task* task, const void* x, int64_t xstride, const void* y, int64_t ystride, void* z, int64_t zstride);
int DeleteTask(Task** task);  // null or *task null is no error

// The FFT length for a linear result of at least n elements.
int64_t FftLength(int64_t n);

}  // namespace kit::conv
