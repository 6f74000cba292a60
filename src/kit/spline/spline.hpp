// Kit data fitting: one-dimensional piecewise-polynomial splines through the
// six operations of the data-fitting interface (task, edit, construct,
// interpolate, integrate, delete), with its published codes. Our own engine
// (spline.cpp); every routine answers 0 or a negative status.
//
// Coefficients live in the caller's buffer given at editing: for function f
// and cell i (between breakpoints i and i + 1) `order` coefficients c_k of
// (t - x_i)^k, at ((f * (nx - 1)) + i) * order.
#pragma once

#include <cstdint>

namespace kit::df {

// Orders, types, boundary and internal conditions, hints.
inline constexpr int32_t kOrderLinear = 2, kOrderQuadratic = 3, kOrderCubic = 4;
inline constexpr int32_t kTypeDefault = 0, kTypeSubbotin = 1, kTypeNatural = 2, kTypeHermite = 3, kTypeBessel = 4,
                         kTypeAkima = 5, kTypeLookUp = 6, kTypeStepRight = 7, kTypeStepLeft = 8, kTypeHyman = 9;
inline constexpr int32_t kBcNone = 0, kBcNotAKnot = 1, kBcFreeEnd = 2, kBcFirstLeft = 4, kBcFirstRight = 8,
                         kBcSecondLeft = 16, kBcSecondRight = 32, kBcPeriodic = 64, kBcQuadratic = 128;
inline constexpr int32_t kIcNone = 0;
inline constexpr int32_t kNonUniform = 1, kRowsOneAfterAnother = 16;

// Statuses.
inline constexpr int32_t kNullTask = -1000, kMemory = -1001, kBadNx = -1004, kNoBreakpoints = -1005,
                         kBadPartition = -1006, kBadNy = -1007, kNoValues = -1008, kBadOrder = -1010, kBadType = -1011,
                         kNoInternalConditions = -1013, kBadBoundary = -1014, kNoBoundaryValues = -1015,
                         kNoCoefficients = -1016, kNotPeriodic = -1018, kBadSiteCount = -1021, kNoSites = -1022,
                         kNoInterpolationResults = -1027, kBadLimitCount = -1030, kNoLeftLimits = -1031,
                         kNoRightLimits = -1032, kNoIntegrationResults = -1033, kBadLookUpSite = -1035;

struct Task;

// A refused task is made all the same and answers its complaint (-1004,
// -1006, -1007, -1008) to every later operation; only a missing task
// pointer or memory leaves *task null.
int32_t NewTask(Task** task, int32_t nx, const double* x, int32_t xhint, int32_t ny, const double* y, int32_t yhint);
int32_t EditPPSpline(Task* task, int32_t order, int32_t type, int32_t bc_type, const double* bc, int32_t ic_type,
                     const double* ic, double* coeffs, int32_t coeff_hint);
int32_t Construct(Task* task, int32_t format, int32_t method);
// Values (derivative order entry {1}) at nsite sites, function by function.
int32_t Interpolate(Task* task, int32_t type, int32_t method, int32_t nsite, const double* site, int32_t sitehint,
                    int32_t ndorder, const int32_t* dorder, const double* datahint, double* r, int32_t rhint,
                    int32_t* cell);
int32_t Integrate(Task* task, int32_t method, int32_t nlim, const double* llim, int32_t llimhint, const double* rlim,
                  int32_t rlimhint, const double* ldatahint, const double* rdatahint, double* r, int32_t rhint);
int32_t DeleteTask(Task** task);

}  // namespace kit::df
