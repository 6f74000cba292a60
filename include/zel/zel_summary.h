/* libzel: summary-statistics tasks.
 *
 * A task computes estimates over a dense double data matrix of n
 * observations (rows) of p variables (columns), in one go or accumulated
 * over successive blocks of observations. The host registers its own dense
 * double vectors and matrices as outputs, computes, and reads the results
 * from them. The task keeps the addresses of the registered objects' data:
 * they must live, unmoved, while registered. Every compute checks each
 * registered output again (a sound dense double object holding what its
 * estimate needs and still lending the data it was registered with) and the
 * task's p, and answers -3 (-4001 for p) with nothing written when one no
 * longer does; registering the object again points the task at its data.
 *
 * Outputs hold (count of stored elements at least): p values per
 * per-variable estimate; p(p+1)/2 for covariance and correlation matrices,
 * packed as the library's symmetric matrices (element (i, j), i <= j, at
 * j(j-1)/2 + i, 1-based); p x orders quantiles, variable k's at k x orders;
 * p x n order statistics, variable k's at k x n. An object that holds less,
 * is not dense double or has a damaged header answers -3 and changes nothing.
 *
 * Definitions (W, W2: sums of the observation weights and of their squares
 * since the fresh start; m the mean; s^2 = sum w (x - m)^2 / (W - W2/W)):
 *   sum w x; mean; raw moments sum w x^k / W; central moments
 *   sum w (x - m)^k / W, the 2nd given as s^2 (unbiased); variation
 *   sqrt(s^2) / m; skewness c3 / c2^1.5; kurtosis c4 / c2^2 - 3 (biased, as
 *   scipy's bias=True); covariance with the s^2 factor; correlation from it
 *   (its diagonal reads 1.0); minima and maxima.
 *   Quantiles interpolate linearly between order statistics (numpy's default);
 *   quantiles, order statistics, median and mean absolute deviations
 *   (unweighted) cover the current block only. Streaming quantiles come from a
 *   Greenwald-Khanna summary with rank error at most accuracy x N since the
 *   fresh start.
 *   Accumulation: blocks are merged by the pairwise update formulas (Chan et
 *   al.; Pebay for 3rd and 4th moments and co-moments).
 *   Robust covariance: the translated-biweight S-estimator (Rocke) started
 *   from the BACON clean subset. Outliers: BACON (Billor, Hadi, Velleman),
 *   weight 0 for an outlier and 1 otherwise; initialisation 1 Mahalanobis
 *   distances, 2 coordinate medians (others -3). Missing values: EM, then
 *   data augmentation (Schafer) drawing from MCG59 seeded with 20250101.
 *   Parametrisation: spectral decomposition, negative eigenvalues set to 0,
 *   unit diagonal restored; warnings 4028 (negative eigenvalues were
 *   removed: not of full rank) and 4029 (zero eigenvalues: semidefinite),
 *   -4072 when none is positive. Partial covariance S_YY - S_YZ S_ZZ^-1 S_ZY
 *   over the variables marked +1 (-1 conditioned on; -4033 when S_ZZ is
 *   singular). Pooled covariance sum_g (W_g - 1) S_g / (W - G) with the
 *   overall means; group indices (32-bit integers, one per observation) in
 *   0..G-1 with G = 1 + the largest, at most n (else -4038); requested groups: G
 *   32-bit integers, 1 = write that group's means (p) and covariance
 *   (p(p+1)/2), in ascending group order (null: no group estimates).
 *
 * Statuses are the statistical library's codes (messages through
 * ZelGetVslErrorString). A null handle, or a record that is not a task the
 * library made (a stream's first word is 0 as a task's is, so the library
 * keeps a note of its tasks; ZelVslFree leaves anything else alone), answers
 * -4031.
 */
#ifndef ZEL_SUMMARY_H
#define ZEL_SUMMARY_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

/* Output slots of a task, in order. */
enum {
    ZEL_VSL_SLOT_SUM,
    ZEL_VSL_SLOT_MEAN,
    ZEL_VSL_SLOT_MIN,
    ZEL_VSL_SLOT_MAX,
    ZEL_VSL_SLOT_RAW2,
    ZEL_VSL_SLOT_RAW3,
    ZEL_VSL_SLOT_RAW4,
    ZEL_VSL_SLOT_CENTRAL2,
    ZEL_VSL_SLOT_CENTRAL3,
    ZEL_VSL_SLOT_CENTRAL4,
    ZEL_VSL_SLOT_VARIATION,
    ZEL_VSL_SLOT_KURTOSIS,
    ZEL_VSL_SLOT_SKEWNESS,
    ZEL_VSL_SLOT_COV,
    ZEL_VSL_SLOT_COR,
    ZEL_VSL_SLOT_STREAM_ORDERS,
    ZEL_VSL_SLOT_STREAM_QUANTILES,
    ZEL_VSL_SLOT_MEDIAN_ABS_DEV,
    ZEL_VSL_SLOT_MEAN_ABS_DEV,
    ZEL_VSL_SLOTS
};

/* A summary-statistics task. The first word is always 0 (ZelGetType answers
 * 0), the second the status of the last call. */
typedef struct ZelVslTask {
    int32_t type;
    int32_t status;
    void* task;                   /* the kit's task */
    uint64_t estimates;           /* estimate bits of the registered outputs */
    double weight_sums[2];        /* W and W2, accumulated by every compute */
    ZelMatrix* data;              /* borrowed */
    void* outputs[ZEL_VSL_SLOTS]; /* borrowed, or null */
    double scratch;               /* handed over for an unregistered output */
    double stream_accuracy;
    int32_t n;
    int32_t p;
    int32_t data_storage; /* 65536: variables one after another */
    int32_t cov_storage;  /* 1: packed triangle */
    int32_t cor_storage;
    int32_t stream_order_count;
    int32_t stream_param_count;
    int32_t quantile_order_count;
    int32_t pooled_storage;
    int32_t group_storage;
    int32_t robust_storage;
    int32_t robust_param_count;
    double robust_params[4]; /* breakdown, rejection probability, accuracy, iterations */
    int32_t outlier_param_count;
    int32_t reserved0;
    double outlier_params[3]; /* initialisation, alpha, beta */
    int32_t missing_param_count;
    int32_t reserved1;
    double missing_params[5]; /* iterations 1 and 2, accuracy, copies, missing count */
    int32_t missing_initial_count;
    int32_t missing_simulated_count;
    int32_t missing_estimates_count;
    int32_t weight_count;    /* observations the registered weights cover, 0 without */
    double saved_diagonal[]; /* p doubles, the handle's last words */
} ZelVslTask;

ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, status) == 4);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, task) == 8);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, estimates) == 16);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, weight_sums) == 24);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, data) == 40);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, outputs) == 48);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, scratch) == 200);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, stream_accuracy) == 208);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, n) == 216);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, p) == 220);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, group_storage) == 252);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, robust_storage) == 256);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, robust_params) == 264);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, outlier_param_count) == 296);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, outlier_params) == 304);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, missing_param_count) == 328);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, missing_params) == 336);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, missing_initial_count) == 376);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, weight_count) == 388);
ZEL_LAYOUT_CHECK(offsetof(ZelVslTask, saved_diagonal) == 392);
ZEL_LAYOUT_CHECK(sizeof(ZelVslTask) == 392);

/* Null on failure; ZelLastError then holds -4032 (null matrix), -4003 (not a
 * dense general double matrix), -4001 (header fields disagree with its
 * storage), -4 (no memory) or the kit's status; 0 on success. */
ZEL_API ZelVslTask* ZelVslAlloc(ZelMatrix* data);
ZEL_API void ZelVslFree(ZelVslTask* task);
/* The next block: p columns (else -4001, data and n kept). */
ZEL_API int32_t ZelVslData(ZelVslTask* task, ZelMatrix* data);
/* n weights (at least one), or null for unit weights; W and W2 restart
 * from 0. */
ZEL_API int32_t ZelVslWeight(ZelVslTask* task, ZelVector* weights);

/* Registration: an object to receive the estimate, or null to stop it. A
 * different object is zeroed (minima and maxima: seeded with the first
 * observation). */
ZEL_API int32_t ZelVslSum(ZelVslTask* task, void* output);
ZEL_API int32_t ZelVslMean(ZelVslTask* task, void* output);
ZEL_API int32_t ZelVslMin(ZelVslTask* task, void* output);
ZEL_API int32_t ZelVslMax(ZelVslTask* task, void* output);
ZEL_API int32_t ZelVslMomentR2(ZelVslTask* task, void* output);
ZEL_API int32_t ZelVslMomentR3(ZelVslTask* task, void* output);
ZEL_API int32_t ZelVslMomentR4(ZelVslTask* task, void* output);
ZEL_API int32_t ZelVslMomentC2(ZelVslTask* task, void* output);
ZEL_API int32_t ZelVslMomentC3(ZelVslTask* task, void* output);
ZEL_API int32_t ZelVslMomentC4(ZelVslTask* task, void* output);
ZEL_API int32_t ZelVslVarC(ZelVslTask* task, void* output);
ZEL_API int32_t ZelVslKurtosis(ZelVslTask* task, void* output);
ZEL_API int32_t ZelVslSkewness(ZelVslTask* task, void* output);
ZEL_API int32_t ZelVslCovMatrix(ZelVslTask* task, void* output);
ZEL_API int32_t ZelVslCorMatrix(ZelVslTask* task, void* output);
ZEL_API int32_t ZelVslMedianAbsDeviations(ZelVslTask* task, void* output);
ZEL_API int32_t ZelVslMeanAbsDeviations(ZelVslTask* task, void* output);
/* Streaming quantiles: orders and a p x orders output; both take effect at
 * the next fresh compute and return 0. A continued compute runs on the
 * arrays of the fresh start: it answers -3, writing nothing, when the order
 * count changed or the objects registered now no longer lend those arrays
 * (moved by a re-allocation, or others registered since). */
ZEL_API int32_t ZelVslStreamQuantileOrder(ZelVslTask* task, ZelVector* orders);
ZEL_API int32_t ZelVslStreamQuantileMatrix(ZelVslTask* task, void* quantiles);

/* continueFlag 0 starts afresh (outputs zeroed, minima and maxima seeded);
 * accuracy is that of the streaming quantiles (0 < accuracy < 1). */
ZEL_API int32_t ZelVslCompute(ZelVslTask* task, int32_t continueFlag, double accuracy);
ZEL_API int32_t ZelVslQuantile(ZelVslTask* task, ZelVector* orders, void* quantiles, void* orderStatistics);
/* Into the registered means and covariance. */
ZEL_API int32_t ZelVslRobustStat(ZelVslTask* task, double breakdown, double rejection, double accuracy,
                                 int32_t iterations);
ZEL_API int32_t ZelVslOutlier(ZelVslTask* task, ZelVector* weights, int32_t init, double alpha, double beta);
/* indices: p 32-bit integers, +1 kept, -1 conditioned on. */
ZEL_API int32_t ZelVslPartialCovCor(ZelVslTask* task, ZelMatrix* partialCov, ZelMatrix* partialCor, ZelVector* indices);
ZEL_API int32_t ZelVslPooledGroupCov(ZelVslTask* task, void* groups, void* pooledMeans, void* pooledCov,
                                     void* requested, void* groupMeans, void* groupCovs);
/* From the registered correlation. */
ZEL_API int32_t ZelVslParametrizeCor(ZelVslTask* task, void* output);
/* Imputes the data's missing values (ZelVslMissingValue); reports only
 * whether the imputation ran; 0 at once when nothing is missing. Copies and
 * iterations must be positive (else -4051). */
ZEL_API int32_t ZelVslComputeMissing(ZelVslTask* task, int32_t copies, double accuracy, int32_t iterations1,
                                     int32_t iterations2);
/* Number of +1 entries; -1 when empty or no +1, -2 when all are +1, -3 at
 * the first entry other than +1 or -1 (or an object that is not a dense
 * 32-bit integer vector). */
ZEL_API int32_t ZelVslPartialCount(ZelVector* indices);
ZEL_API double ZelVslMissingValue(void);

ZEL_EXTERN_C_END

#endif
