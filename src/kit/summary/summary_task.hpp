// Inside the kit's summary-statistics part: the task record and the small
// dense helpers its methods share. Only src/kit/summary/*.cpp include this.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "kit/summary/summary.hpp"

namespace kit::summary {

inline constexpr int kParamSlots = 80;

// A Greenwald-Khanna summary of one variable: tuples (value, g, delta) in
// ascending value order; N values seen.
struct QuantileSketch {
    struct Tuple {
        double v;
        int64_t g, delta;
    };
    std::vector<Tuple> t;
    int64_t n = 0;
};

struct Task {
    const int32_t* p = nullptr;
    const int32_t* n = nullptr;
    int32_t created_p = 0;  // *p at creation: what arrays sized by p were made for
    const int32_t* storage = nullptr;
    const int32_t* indices = nullptr;
    // Addresses by parameter number (data, weights, outputs, storage codes).
    double* doubles[kParamSlots] = {};
    int32_t* ints[kParamSlots] = {};

    struct {
        int32_t* order_count = nullptr;
        double *orders = nullptr, *quantiles = nullptr, *params = nullptr;
        int32_t* param_count = nullptr;
        // The order count when the arrays were given: they hold that many.
        int32_t edited_count = 0;
    } stream;
    struct {
        int32_t *storage = nullptr, *param_count = nullptr;
        double *params = nullptr, *means = nullptr, *cov = nullptr;
    } robust;
    struct {
        int32_t* param_count = nullptr;
        double *params = nullptr, *weights = nullptr;
    } outlier;
    struct {
        int32_t* indices = nullptr;
        double *cov = nullptr, *cor = nullptr, *pcov = nullptr, *pcor = nullptr;
        int32_t *cov_storage = nullptr, *cor_storage = nullptr, *pcov_storage = nullptr, *pcor_storage = nullptr;
    } partial;
    struct {
        int32_t *groups = nullptr, *requested = nullptr;
        double *means = nullptr, *cov = nullptr, *group_means = nullptr, *group_covs = nullptr;
    } pooled;
    struct {
        double *cor = nullptr, *out = nullptr;
        int32_t *cor_storage = nullptr, *out_storage = nullptr;
    } parametrize;
    struct {
        int32_t *param_count = nullptr, *simulated_count = nullptr, *estimates_count = nullptr;
        double *params = nullptr, *simulated = nullptr, *estimates = nullptr;
    } missing;

    // Centred sums since the fresh start: W, W2, and per variable the mean
    // (centre + offset, the centre fixed at the first block's), the sum,
    // M2..M4 (sum w (x - mean)^k); co-moments packed.
    double w = 0, w2 = 0, internal_weights[2] = {0, 0};
    std::vector<double> mean, centre, offset, sum, m2, m3, m4, comoment;
    std::vector<QuantileSketch> sketches;
};

// Ascending order with NaN (the missing-value marker among them) after every
// number: a strict weak order, so sorting data that holds NaN stays defined.
inline bool NumberLess(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

inline int64_t Packed(int64_t p) { return p * (p + 1) / 2; }
// 0-based (i, j), i <= j, in the packed triangle.
inline int64_t PackedAt(int64_t i, int64_t j) { return j * (j + 1) / 2 + i; }

// Cholesky factor (lower, row-major a[i * n + j]) in place; false when a
// pivot is not positive beyond rounding.
bool Cholesky(std::vector<double>& a, int n);
// Solves L L^T x = b in place for one right-hand side.
void CholeskySolve(const std::vector<double>& l, int n, double* b);

// Mean and covariance (packed, divisor W - 1 for unit weights: W - W2/W)
// of the rows in `rows` of column-layout data x (n observations of p
// variables), each with weight wt[i] (all 1 when wt is null).
void WeightedMeanCov(const double* x, int64_t n, int p, const double* wt, const std::vector<int64_t>& rows,
                     std::vector<double>& mean, std::vector<double>& cov);

// Squared Mahalanobis distances of every observation from (mean, cov);
// false when cov is singular.
bool Mahalanobis(const double* x, int64_t n, int p, const std::vector<double>& mean, const std::vector<double>& cov,
                 std::vector<double>& d2);

// Methods beyond the basic estimates (summary_methods.cpp).
int ComputePartial(Task& t, int p, uint64_t mask);
int ComputePooled(Task& t, int p, int64_t n, const double* x, const double* w, uint64_t mask);
int ComputeParametrized(Task& t, int p);
int ComputeRobust(Task& t, int p, int64_t n, const double* x);
int ComputeOutliers(Task& t, int p, int64_t n, const double* x);
int ComputeMissing(Task& t, int p, int64_t n, const double* x);

}  // namespace kit::summary
