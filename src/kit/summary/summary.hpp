// Kit statistical library, summary-statistics part: a task over a data matrix
// that keeps every address it is given and reads through it at each call
// (the observation count, the storage codes, the parameter blocks, the
// accumulated weights and every output array), as the summary-statistics
// family expects. Everything behind it is our own code plus dsyrk and dsyevd
// from OpenBLAS.
//
// Layouts:
//  - data (storage kColumnLayout): variable k's n observations at x[k n + i];
//  - per-variable estimates: p values; quantiles: variable k's values for the
//    nq orders at q[k nq + j]; order statistics: like the data;
//  - matrices (storage kPackedTriangle): element (i, j), 1-based, i <= j, at
//    j(j-1)/2 + i - 1 (the library's symmetric objects).
//
// Definitions (W, W2: sums of the weights and of their squares since the
// fresh start; m the mean; s^2 = sum w (x - m)^2 / (W - W2/W)):
//  - sum = sum w x; mean = sum / W; raw moment k = sum w x^k / W; central
//    moment k = sum w (x - m)^k / W; variation = sqrt(s^2) / m; skewness =
//    c3 / c2^1.5; kurtosis = c4 / c2^2 - 3; covariance with the s^2 factor;
//    correlation = cov_ij / sqrt(cov_ii cov_jj); minima and maxima update
//    the values already in their outputs (the caller seeds them);
//  - a compute whose accumulated weight W is 0 starts afresh; otherwise the
//    block's centred sums are merged into the task's by the pairwise update
//    formulas (Chan, Golub and LeVeque; Pebay for 3rd and 4th moments and
//    co-moments), never from raw powers;
//  - quantiles (linear interpolation between order statistics, numpy's
//    default), order statistics, median and mean absolute deviations: over
//    the current block, unweighted;
//  - streaming quantiles: a Greenwald-Khanna summary per variable since the
//    fresh start, rank error at most accuracy * N.
// Method-specific estimates are described at their edit functions.
#pragma once

#include <cstdint>

namespace kit::summary {

// Statuses (the statistical library's codes).
inline constexpr int kOk = 0;
inline constexpr int kBadArgs = -3;
inline constexpr int kMemory = -4;
inline constexpr int kBadDimension = -4001;
inline constexpr int kBadObservations = -4002;
inline constexpr int kBadStorage = -4003;
inline constexpr int kNoIndices = -4004;
inline constexpr int kNegativeWeights = -4005;
inline constexpr int kNoMeans = -4006;
inline constexpr int kNoRaw2 = -4007;
inline constexpr int kNoRaw3 = -4008;
inline constexpr int kNoRaw4 = -4009;
inline constexpr int kNoCentral2 = -4010;
inline constexpr int kNoCentral3 = -4011;
inline constexpr int kNoCentral4 = -4012;
inline constexpr int kNoKurtosis = -4013;
inline constexpr int kNoSkewness = -4014;
inline constexpr int kNoMin = -4015;
inline constexpr int kNoMax = -4016;
inline constexpr int kNoVariation = -4017;
inline constexpr int kNoCov = -4018;
inline constexpr int kNoCor = -4019;
inline constexpr int kNoQuantileOrders = -4021;
inline constexpr int kBadQuantileOrder = -4022;
inline constexpr int kNoQuantiles = -4023;
inline constexpr int kNoOrderStats = -4024;
inline constexpr int kAllOutliers = -4026;
inline constexpr int kNoRobustCov = -4027;
inline constexpr int kNoRobustMeans = -4028;
inline constexpr int kBadMethod = -4029;
inline constexpr int kNoGroupIndices = -4030;
inline constexpr int kNullTask = -4031;
inline constexpr int kNoData = -4032;
inline constexpr int kSingularCov = -4033;
inline constexpr int kNoPooledCov = -4034;
inline constexpr int kNoPooledMeans = -4035;
inline constexpr int kNoGroupCov = -4036;
inline constexpr int kNoGroupMeans = -4037;
inline constexpr int kBadGroupIndices = -4038;
inline constexpr int kNoOutlierParams = -4039;
inline constexpr int kNoOutlierParamCount = -4040;
inline constexpr int kNoOutlierWeights = -4041;
inline constexpr int kNoRobustParams = -4042;
inline constexpr int kNoRobustParamCount = -4043;
inline constexpr int kNoStorage = -4044;
inline constexpr int kNoPartialIndices = -4045;
inline constexpr int kNoPartialCov = -4046;
inline constexpr int kNoPartialCor = -4047;
inline constexpr int kNoMissingParams = -4048;
inline constexpr int kNoMissingParamCount = -4049;
inline constexpr int kBadMissingParamCount = -4050;
inline constexpr int kBadMissingParams = -4051;
inline constexpr int kNoSimulatedValues = -4054;
inline constexpr int kNoSimulatedCount = -4055;
inline constexpr int kNoEstimatesCount = -4056;
inline constexpr int kNoEstimates = -4057;
inline constexpr int kBadSimulatedCount = -4058;
inline constexpr int kBadEstimatesCount = -4059;
inline constexpr int kBadMissingCount = -4063;
inline constexpr int kNoStreamParamCount = -4064;
inline constexpr int kNoStreamParams = -4065;
inline constexpr int kBadStreamParamCount = -4066;
inline constexpr int kBadStreamParams = -4067;
inline constexpr int kNoStreamOrders = -4068;
inline constexpr int kBadStreamOrder = -4069;
inline constexpr int kNoStreamQuantiles = -4070;
inline constexpr int kNoCorToParametrize = -4071;
inline constexpr int kNoPositiveEigenvalue = -4072;
inline constexpr int kBadPartialIndices = -4073;
inline constexpr int kWarnNotFullRank = 4028;
inline constexpr int kWarnSemidefinite = 4029;

// Storage codes.
inline constexpr int32_t kColumnLayout = 0x10000;
inline constexpr int32_t kPackedTriangle = 1;

// Parameter numbers of the edit calls.
inline constexpr int kParamData = 3;
inline constexpr int kParamWeights = 6;
inline constexpr int kParamMean = 7;
inline constexpr int kParamRaw2 = 8, kParamRaw3 = 9, kParamRaw4 = 10;
inline constexpr int kParamCentral2 = 11, kParamCentral3 = 12, kParamCentral4 = 13;
inline constexpr int kParamKurtosis = 14, kParamSkewness = 15;
inline constexpr int kParamMin = 16, kParamMax = 17, kParamVariation = 18;
inline constexpr int kParamCov = 19, kParamCovStorage = 20, kParamCor = 21, kParamCorStorage = 22;
inline constexpr int kParamAccumulatedWeights = 23;
inline constexpr int kParamQuantileOrderCount = 24, kParamQuantileOrders = 25, kParamQuantiles = 26;
inline constexpr int kParamOrderStats = 27;
inline constexpr int kParamPooledStorage = 29, kParamGroupStorage = 34;
inline constexpr int kParamSum = 67;
inline constexpr int kParamMedianAbsDev = 76, kParamMeanAbsDev = 77;

// Estimate bits.
inline constexpr uint64_t kMean = 0x1, kRaw2 = 0x2, kRaw3 = 0x4, kRaw4 = 0x8;
inline constexpr uint64_t kCentral2 = 0x10, kCentral3 = 0x20, kCentral4 = 0x40;
inline constexpr uint64_t kKurtosis = 0x80, kSkewness = 0x100, kVariation = 0x200;
inline constexpr uint64_t kMin = 0x400, kMax = 0x800, kCov = 0x1000, kCor = 0x2000;
inline constexpr uint64_t kPooledCov = 0x4000, kGroupCov = 0x8000;
inline constexpr uint64_t kQuantiles = 0x10000, kOrderStats = 0x20000;
inline constexpr uint64_t kRobustCov = 0x40000, kOutliers = 0x80000;
inline constexpr uint64_t kPartialCov = 0x100000, kPartialCor = 0x200000;
inline constexpr uint64_t kMissingValues = 0x400000, kParametrizedCor = 0x800000;
inline constexpr uint64_t kStreamQuantiles = 0x1000000, kSum = 0x2000000;
inline constexpr uint64_t kMedianAbsDev = 0x200000000, kMeanAbsDev = 0x400000000;

// Method codes.
inline constexpr int kMethodFast = 1;
inline constexpr int kMethodOnePass = 2;
inline constexpr int kMethodSpectral = 4;
inline constexpr int kMethodRobust = 8;
inline constexpr int kMethodImputation = 16;
inline constexpr int kMethodBacon = 0x20;
inline constexpr int kMethodFastStreaming = 0x41;

// BACON initialisations (outlier parameter 0).
inline constexpr int kBaconMahalanobis = 1;
inline constexpr int kBaconMedian = 2;

// Seed of the MCG59 stream that draws the imputed values.
inline constexpr uint32_t kImputationSeed = 20250101u;

struct Task;

// p, n and storage are read at every compute; x and w may be null.
int NewTask(Task** task, const int32_t* p, const int32_t* n, const int32_t* storage, const double* x, const double* w,
            const int32_t* indices);
int DeleteTask(Task** task);

// Parameters that are arrays of doubles (data, weights, outputs,
// accumulated weights, quantile orders and outputs).
int EditDoubles(Task* task, int param, double* address);
// Parameters that are 32-bit integers (storage codes, counts).
int EditInts(Task* task, int param, int32_t* address);
// The address a double parameter holds now (null when none), and the
// variable count p had when the task was made.
double* EditedDoubles(const Task* task, int param);
int32_t CreatedVariables(const Task* task);
// The orders and quantiles arrays of the latest streaming-quantile edit
// (null before one), which a continued compute reads and writes.
const double* EditedStreamOrders(const Task* task);
const double* EditedStreamQuantiles(const Task* task);

int Compute(Task* task, uint64_t mask, int method);

int EditQuantiles(Task* task, int32_t* order_count, double* orders, double* quantiles, double* order_stats,
                  int32_t* order_stats_storage);
// params[0] is the accuracy (0 < accuracy < 1); param_count must be 1.
int EditStreamQuantiles(Task* task, int32_t* order_count, double* orders, double* quantiles, int32_t* param_count,
                        double* params);
// Translated-biweight S-estimator (Rocke 1996): params = {breakdown point in
// (0, 0.5], asymptotic rejection probability in (0, 1), accuracy >= 0,
// iteration limit >= 0}; started from the BACON clean subset.
int EditRobustCov(Task* task, int32_t* storage, int32_t* param_count, double* params, double* means, double* cov);
// BACON (Billor, Hadi, Velleman 2000): params = {initialisation (1
// Mahalanobis, 2 coordinate medians), alpha in (0, 1), accuracy >= 0};
// writes weight 0 for an outlier and 1 otherwise.
int EditOutliers(Task* task, int32_t* param_count, double* params, double* weights);
// idx: p entries, +1 for the variables kept (Y), -1 for those conditioned on
// (Z); partial covariance S_YY - S_YZ S_ZZ^-1 S_ZY over Y's variables.
int EditPartialCovCor(Task* task, int32_t* indices, double* cov, int32_t* cov_storage, double* cor,
                      int32_t* cor_storage, double* pcov, int32_t* pcov_storage, double* pcor, int32_t* pcor_storage);
// Group indices (n entries in 0..G-1, G = 1 + the largest <= n), requested groups
// (G entries, 1 = wanted); pooled means are the overall means, the pooled
// covariance sum_g (W_g - 1) S_g / (W - G); group means and covariances of
// the requested groups in ascending order.
int EditPooledCov(Task* task, int32_t* groups, double* pooled_means, double* pooled_cov, int32_t* requested,
                  double* group_means, double* group_covs);
int EditCorParametrization(Task* task, double* cor, int32_t* cor_storage, double* out, int32_t* out_storage);
// params = {EM iterations, DA iterations, accuracy, copies, missing count};
// EM (mean and covariance of a multivariate normal) then data augmentation
// (Schafer 1997) per copy, drawing from MCG59 seeded with kImputationSeed.
int EditMissingValues(Task* task, int32_t* param_count, double* params, int32_t* init_count, double* init,
                      int32_t* prior_count, double* prior, int32_t* simulated_count, double* simulated,
                      int32_t* estimates_count, double* estimates);

// Number of groups a group-index array names: 1 + its largest entry, or
// kBadGroupIndices for an entry outside 0..n-1.
int64_t GroupCount(const int32_t* groups, int64_t n);

}  // namespace kit::summary
