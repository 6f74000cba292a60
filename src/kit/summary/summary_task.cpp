// Kit summary statistics: the task, its edit calls, the checks of a compute
// and the basic estimates (moments, covariance, correlation, extrema,
// quantiles, order statistics, absolute deviations, streaming quantiles).
//
// A compute reads the block once (twice when a sampled centre proves poor):
// centred powers and, for covariance, the centred rows in chunks of kChunk
// handed to dsyrk. Block sums are merged into the task's by the pairwise
// formulas, so large offsets (1e9 + small spread) cost no precision.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "kit/dense/dense.hpp"
#include "kit/summary/summary_task.hpp"

namespace kit::summary {

namespace {

constexpr int64_t kChunk = 2048;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr uint64_t kMomentBits = kMean | kRaw2 | kRaw3 | kRaw4 | kCentral2 | kCentral3 | kCentral4 | kKurtosis |
                                 kSkewness | kVariation | kCov | kCor | kSum;
constexpr uint64_t kAccumulating = kMomentBits | kMin | kMax | kStreamQuantiles;
constexpr uint64_t kBlockBits = kQuantiles | kOrderStats | kMedianAbsDev | kMeanAbsDev;
constexpr uint64_t kFastBits = kAccumulating | kBlockBits | kPartialCov | kPartialCor;
constexpr uint64_t kKnownBits =
    kFastBits | kPooledCov | kGroupCov | kRobustCov | kOutliers | kMissingValues | kParametrizedCor;

// Outputs that must be given for an estimate bit.
struct Output {
    uint64_t bit;
    int param;
    int missing;
};
constexpr Output kOutputs[] = {
    {kMean, kParamMean, kNoMeans},
    {kRaw2, kParamRaw2, kNoRaw2},
    {kRaw3, kParamRaw3, kNoRaw3},
    {kRaw4, kParamRaw4, kNoRaw4},
    {kCentral2, kParamCentral2, kNoCentral2},
    {kCentral3, kParamCentral3, kNoCentral3},
    {kCentral4, kParamCentral4, kNoCentral4},
    {kKurtosis, kParamKurtosis, kNoKurtosis},
    {kSkewness, kParamSkewness, kNoSkewness},
    {kMin, kParamMin, kNoMin},
    {kMax, kParamMax, kNoMax},
    {kVariation, kParamVariation, kNoVariation},
    {kCov, kParamCov, kNoCov},
    {kCor, kParamCor, kNoCor},
    {kSum, kParamSum, kBadArgs},
    {kMedianAbsDev, kParamMedianAbsDev, kBadArgs},
    {kMeanAbsDev, kParamMeanAbsDev, kBadArgs},
    {kQuantiles, kParamQuantiles, kNoQuantiles},
    {kOrderStats, kParamOrderStats, kNoOrderStats},
};

constexpr int kDoubleParams[] = {kParamData,
                                 kParamWeights,
                                 kParamMean,
                                 kParamRaw2,
                                 kParamRaw3,
                                 kParamRaw4,
                                 kParamCentral2,
                                 kParamCentral3,
                                 kParamCentral4,
                                 kParamKurtosis,
                                 kParamSkewness,
                                 kParamMin,
                                 kParamMax,
                                 kParamVariation,
                                 kParamCov,
                                 kParamCor,
                                 kParamAccumulatedWeights,
                                 kParamQuantileOrders,
                                 kParamQuantiles,
                                 kParamOrderStats,
                                 kParamSum,
                                 kParamMedianAbsDev,
                                 kParamMeanAbsDev};
constexpr int kIntParams[] = {kParamCovStorage, kParamCorStorage, kParamQuantileOrderCount, kParamPooledStorage,
                              kParamGroupStorage};

template <std::size_t N>
bool Listed(const int (&list)[N], int param) {
    return std::find(list, list + N, param) != list + N;
}

int StorageStatus(const int32_t* code) {
    if (code == nullptr) return kNoStorage;
    return *code == kPackedTriangle ? kOk : kBadStorage;
}

// ---- Moments and co-moments ------------------------------------------------

struct BlockSums {
    double w = 0, w2 = 0;
    // mean = centre + offset: the centre K the block was summed about and the
    // small offset e of the mean from it, kept apart for the merge.
    std::vector<double> mean, centre, offset, sum, m2, m3, m4, comoment;  // comoment: p x p column-major, upper
};

// Sum of f(i), i < n, in eight independent lanes: the additions pipeline
// and vectorise without reassociation flags.
template <class F>
double LaneSum(int64_t n, F f) {
    double acc[8] = {};
    int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (int j = 0; j < 8; ++j) acc[j] += f(i + j);
    double tail = 0;
    for (; i < n; ++i) tail += f(i);
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7])) + tail;
}

// Unweighted centred sums of one chunk of a column, 4 lanes; the centred
// values go to d when it is given.
void CentredSums(const double* col, int64_t rows, double m, double* d, double& s1, double& s2) {
    double a1[4] = {}, a2[4] = {};
    int64_t i = 0;
    for (; i + 4 <= rows; i += 4)
        for (int j = 0; j < 4; ++j) {
            const double c = col[i + j] - m;
            a1[j] += c;
            a2[j] += c * c;
            if (d) d[i + j] = c;
        }
    s1 = (a1[0] + a1[1]) + (a1[2] + a1[3]);
    s2 = (a2[0] + a2[1]) + (a2[2] + a2[3]);
    for (; i < rows; ++i) {
        const double c = col[i] - m;
        s1 += c, s2 += c * c;
        if (d) d[i] = c;
    }
}

// Centred sums of a block in one pass about a provisional centre K per
// variable (the mean of up to kSample evenly spread observations), then
// re-centred exactly on the block mean K + e, e = sum w (x - K) / W, by the
// binomial formulas (the corrected two-pass algorithm's correction). When K
// misses the mean by more than half a standard deviation for some variable
// the pass is repeated about K + e, so the correction never cancels much.
void SumBlock(const double* x, const double* wt, int64_t n, int p, int order, bool comoments, BlockSums& b,
              double* mins, double* maxs) {
    constexpr int64_t kSample = 64;
    b.mean.assign(p, 0), b.sum.assign(p, 0), b.centre.assign(p, 0), b.offset.assign(p, 0);
    if (wt == nullptr) {
        b.w = b.w2 = static_cast<double>(n);
    } else {
        b.w = LaneSum(n, [&](int64_t i) { return wt[i]; });
        b.w2 = LaneSum(n, [&](int64_t i) { return wt[i] * wt[i]; });
    }
    const int64_t step = std::max<int64_t>(1, n / kSample);
    for (int k = 0; k < p; ++k) {
        double s = 0, c = 0;
        for (int64_t i = 0; i < n; i += step) s += x[k * n + i], ++c;
        b.mean[k] = s / c;  // the centre K
    }
    std::vector<double> residual(p), chunk(comoments ? static_cast<std::size_t>(kChunk) * p : 0);
    std::vector<double> root(wt != nullptr ? kChunk : 0);
    for (int attempt = 0;; ++attempt) {
        b.m2.assign(p, 0), b.m3.assign(p, 0), b.m4.assign(p, 0);
        std::fill(residual.begin(), residual.end(), 0.0);
        if (comoments) b.comoment.assign(static_cast<std::size_t>(p) * p, 0.0);
        const bool extremes = attempt == 0 && (mins != nullptr || maxs != nullptr);
        for (int64_t start = 0; start < n; start += kChunk) {
            const int64_t rows = std::min(kChunk, n - start);
            const double* w = wt != nullptr ? wt + start : nullptr;
            if (w != nullptr)
                for (int64_t i = 0; i < rows; ++i) root[i] = std::sqrt(w[i]);
            for (int k = 0; k < p; ++k) {
                const double* col = x + k * n + start;
                const double m = b.mean[k];
                double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
                double* d = comoments ? chunk.data() + k * kChunk : nullptr;
                if (order == 2 && w == nullptr) {
                    CentredSums(col, rows, m, d, s1, s2);
                } else {
                    for (int64_t i = 0; i < rows; ++i) {
                        const double c = col[i] - m, wi = w ? w[i] : 1.0, c2 = c * c;
                        s1 += wi * c;
                        s2 += wi * c2;
                        if (order >= 3) s3 += wi * c2 * c;
                        if (order >= 4) s4 += wi * c2 * c2;
                        if (d) d[i] = w ? c * root[i] : c;
                    }
                }
                residual[k] += s1, b.m2[k] += s2, b.m3[k] += s3, b.m4[k] += s4;
                if (extremes) {
                    double lo = col[0], hi = col[0];
                    for (int64_t i = 0; i < rows; ++i) lo = std::min(lo, col[i]), hi = std::max(hi, col[i]);
                    if (mins != nullptr) mins[k] = std::min(mins[k], lo);
                    if (maxs != nullptr) maxs[k] = std::max(maxs[k], hi);
                }
            }
            if (comoments) {
                const int k = static_cast<int>(rows), ld = static_cast<int>(kChunk);
                const double one = 1.0;
                kit::Syrk('U', 'T', p, k, one, chunk.data(), ld, one, b.comoment.data(), p);
            }
        }
        if (!(b.w > 0)) return;
        bool far = false;
        for (int k = 0; k < p; ++k) {
            const double e = residual[k] / b.w;
            far |= 4.0 * e * e > b.m2[k] / b.w - e * e;
        }
        if (!far || attempt == 1) break;
        for (int k = 0; k < p; ++k) b.mean[k] += residual[k] / b.w;
    }
    for (int k = 0; k < p; ++k) {
        const double r = residual[k], e = r / b.w, e2 = e * e;
        b.m4[k] += -4.0 * e * b.m3[k] + 6.0 * e2 * b.m2[k] - 4.0 * e2 * e * r + e2 * e2 * b.w;
        b.m3[k] += -3.0 * e * b.m2[k] + 3.0 * e2 * r - e2 * e * b.w;
        b.m2[k] -= r * e;
        b.sum[k] = b.mean[k] * b.w + r;
        b.centre[k] = b.mean[k];
        b.offset[k] = e;
        b.mean[k] += e;
    }
    if (comoments)
        for (int j = 0; j < p; ++j)
            for (int i = 0; i <= j; ++i) b.comoment[i + static_cast<int64_t>(j) * p] -= residual[i] * residual[j] / b.w;
}

// Merges block sums b into the task's (Chan, Golub, LeVeque; Pebay 2008).
// The task keeps the first block's centre for good and its mean as an offset
// from it, so the difference of two means (d below, squared into M2) comes
// from the centres' difference, exact when they are close, and two small
// offsets: merging about rounded means would lose the digits the offsets
// carry (1e7 + a spread of 0.1 loses four).
void Merge(Task& t, const BlockSums& b, int p, int order, bool comoments) {
    const double wa = t.w, wb = b.w, w = wa + wb;
    if (wb <= 0) return;
    if (wa <= 0) {
        t.mean = b.mean, t.centre = b.centre, t.offset = b.offset;
        t.sum = b.sum, t.m2 = b.m2, t.m3 = b.m3, t.m4 = b.m4;
        if (comoments)
            for (int j = 0; j < p; ++j)
                for (int i = 0; i <= j; ++i) t.comoment[PackedAt(i, j)] = b.comoment[i + static_cast<int64_t>(j) * p];
        t.w = wb, t.w2 = b.w2;
        return;
    }
    std::vector<double> delta(p);
    for (int k = 0; k < p; ++k) {
        const double d = (b.centre[k] - t.centre[k]) + (b.offset[k] - t.offset[k]), d2 = d * d;
        const double ma2 = t.m2[k], mb2 = b.m2[k];
        delta[k] = d;
        if (order >= 4)
            t.m4[k] += b.m4[k] + d2 * d2 * wa * wb * (wa * wa - wa * wb + wb * wb) / (w * w * w) +
                       6.0 * d2 * (wa * wa * mb2 + wb * wb * ma2) / (w * w) +
                       4.0 * d * (wa * b.m3[k] - wb * t.m3[k]) / w;
        if (order >= 3)
            t.m3[k] += b.m3[k] + d2 * d * wa * wb * (wa - wb) / (w * w) + 3.0 * d * (wa * mb2 - wb * ma2) / w;
        t.m2[k] += mb2 + d2 * wa * wb / w;
        t.offset[k] += d * wb / w;
        t.mean[k] = t.centre[k] + t.offset[k];
        t.sum[k] += b.sum[k];
    }
    if (comoments) {
        const double f = wa * wb / w;
        for (int j = 0; j < p; ++j)
            for (int i = 0; i <= j; ++i)
                t.comoment[PackedAt(i, j)] += b.comoment[i + static_cast<int64_t>(j) * p] + delta[i] * delta[j] * f;
    }
    t.w = w, t.w2 += b.w2;
}

void WriteMoments(const Task& t, int p, uint64_t mask) {
    double* const* o = t.doubles;
    const double w = t.w, unbiased = w - t.w2 / w;
    for (int k = 0; k < p; ++k) {
        const double m = t.mean[k], c2 = t.m2[k] / w, c3 = t.m3[k] / w, c4 = t.m4[k] / w;
        if (mask & kSum) o[kParamSum][k] = t.sum[k];
        if (mask & kMean) o[kParamMean][k] = m;
        if (mask & kRaw2) o[kParamRaw2][k] = c2 + m * m;
        if (mask & kRaw3) o[kParamRaw3][k] = c3 + 3.0 * m * c2 + m * m * m;
        if (mask & kRaw4) o[kParamRaw4][k] = c4 + 4.0 * m * c3 + 6.0 * m * m * c2 + m * m * m * m;
        if (mask & kCentral2) o[kParamCentral2][k] = c2;
        if (mask & kCentral3) o[kParamCentral3][k] = c3;
        if (mask & kCentral4) o[kParamCentral4][k] = c4;
        if (mask & kSkewness) o[kParamSkewness][k] = c3 / std::pow(c2, 1.5);
        if (mask & kKurtosis) o[kParamKurtosis][k] = c4 / (c2 * c2) - 3.0;
        if (mask & kVariation) o[kParamVariation][k] = std::sqrt(t.m2[k] / unbiased) / m;
    }
    if (mask & (kCov | kCor)) {
        for (int j = 0; j < p; ++j)
            for (int i = 0; i <= j; ++i) {
                const double c = t.comoment[PackedAt(i, j)];
                if (mask & kCov) o[kParamCov][PackedAt(i, j)] = c / unbiased;
                if (mask & kCor)
                    o[kParamCor][PackedAt(i, j)] =
                        c / std::sqrt(t.comoment[PackedAt(i, i)] * t.comoment[PackedAt(j, j)]);
            }
    }
}

void Reset(Task& t, int p) {
    t.w = t.w2 = 0;
    t.mean.assign(p, 0), t.centre.assign(p, 0), t.offset.assign(p, 0), t.sum.assign(p, 0), t.m2.assign(p, 0),
        t.m3.assign(p, 0), t.m4.assign(p, 0);
    t.comoment.assign(static_cast<std::size_t>(Packed(p)), 0.0);
    t.sketches.assign(p, QuantileSketch{});
}

int ComputeMoments(Task& t, const double* x, const double* wt, int64_t n, int p, uint64_t mask) {
    double* acc = t.doubles[kParamAccumulatedWeights] ? t.doubles[kParamAccumulatedWeights] : t.internal_weights;
    if (acc[0] == 0 || t.mean.size() != static_cast<std::size_t>(p)) Reset(t, p);
    t.w = acc[0], t.w2 = acc[1];
    const int order = (mask & (kRaw4 | kCentral4 | kKurtosis)) ? 4 : (mask & (kRaw3 | kCentral3 | kSkewness)) ? 3 : 2;
    const bool comoments = (mask & (kCov | kCor)) != 0;
    BlockSums b;
    SumBlock(x, wt, n, p, order, comoments, b, (mask & kMin) ? t.doubles[kParamMin] : nullptr,
             (mask & kMax) ? t.doubles[kParamMax] : nullptr);
    Merge(t, b, p, order, comoments);
    acc[0] = t.w, acc[1] = t.w2;
    if (mask & kMomentBits) WriteMoments(t, p, mask);
    return kOk;
}

// ---- Quantiles over the block ------------------------------------------------

// numpy's linear interpolation between neighbouring order statistics.
double Lerp(double a, double b, double f) {
    const double d = b - a;
    return f >= 0.5 ? b - d * (1.0 - f) : a + d * f;
}

// Copies n values with every NaN (the missing-value marker is one) moved
// behind the numbers, so that selection and sorting can use the plain
// comparison; returns how many are numbers. NaNs sort last, as they did.
int64_t CopyNumbersFirst(const double* from, int64_t n, double* to) {
    int64_t numbers = 0, back = n;
    for (int64_t i = 0; i < n; ++i) {
        const double v = from[i];
        if (v == v) to[numbers++] = v;
        else to[--back] = v;
    }
    return numbers;
}

// Moves the values below `pivot` in a[0..n) to the front and the others to
// the back, leaving a[below] free, where below is their number (returned).
// Branch-free, as on unordered data a branch on each comparison is
// mispredicted half the time: every value is written to both ends of the
// scratch array and only one end advances; a write to the wrong end lands
// where a later value, or the free place, goes.
int64_t PartitionBelow(const double* a, int64_t n, double pivot, double* scratch) {
    int64_t below = 0, above = 0;
    for (int64_t i = 0; i < n; ++i) {
        const double v = a[i];
        const bool less = v < pivot;
        scratch[below] = v;
        scratch[n - above] = v;
        below += less;
        above += !less;
    }
    return below;
}

// std::nth_element for numbers (no NaN) by quickselect over PartitionBelow,
// with the median of three as pivot; a range that shrinks too slowly (many
// equal values, or an unlucky run) is left to std::nth_element. Scratch
// holds to - from values.
void NthElement(double* a, int64_t from, int64_t to, int64_t k, double* scratch) {
    for (int rounds = 0; to - from > 16; ++rounds) {
        if (rounds > 64) break;
        const int64_t mid = from + (to - from) / 2;
        if (a[mid] < a[from]) std::swap(a[mid], a[from]);
        if (a[to - 1] < a[mid]) std::swap(a[to - 1], a[mid]);
        if (a[mid] < a[from]) std::swap(a[mid], a[from]);
        std::swap(a[from], a[mid]);  // the pivot waits in front
        const double pivot = a[from];
        const int64_t at = from + PartitionBelow(a + from + 1, to - from - 1, pivot, scratch);
        scratch[at - from] = pivot;
        std::copy(scratch, scratch + (to - from), a + from);
        if (k == at) return;
        if (k < at) to = at;
        else from = at + 1;
    }
    std::nth_element(a + from, a + k, a + to);
}

// Puts the order statistics at positions at[0..count) (ascending, inside
// [from, to)) in place, the middle one first so that each selection halves
// the range the others search.
void SelectAt(double* buf, int64_t from, int64_t to, const int64_t* at, std::size_t count, double* scratch) {
    while (count > 0 && from < to) {
        const std::size_t mid = count / 2;
        const int64_t k = at[mid];
        NthElement(buf, from, to, k, scratch);
        SelectAt(buf, from, k, at, mid, scratch);
        from = k + 1, at += mid + 1, count -= mid + 1;
    }
}

// Quantiles of buf (n values, the first `numbers` of them not NaN;
// reordered) at orders, written to q; scratch holds n values.
void SelectQuantiles(double* buf, int64_t n, int64_t numbers, const double* orders, int32_t count, double* q,
                     double* scratch) {
    std::vector<int64_t> lows(count), wanted;
    for (int32_t j = 0; j < count; ++j) {
        lows[j] = std::min<int64_t>(static_cast<int64_t>(static_cast<double>(n - 1) * orders[j]), n - 1);
        if (lows[j] < numbers) wanted.push_back(lows[j]);
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    SelectAt(buf, 0, numbers, wanted.data(), wanted.size(), scratch);
    for (int32_t j = 0; j < count; ++j) {
        const int64_t lo = lows[j];
        const double f = static_cast<double>(n - 1) * orders[j] - static_cast<double>(lo);
        if (!(f > 0 && lo + 1 < n)) {
            q[j] = buf[lo];
            continue;
        }
        // The next order statistic: the least value up to the next selected
        // position, which is no greater than anything after it.
        double next = buf[lo + 1];
        if (lo + 1 < numbers) {
            const auto up = std::upper_bound(wanted.begin(), wanted.end(), lo);
            const int64_t last = up == wanted.end() ? numbers - 1 : *up;
            for (int64_t i = lo + 2; i <= last; ++i) next = buf[i] < next ? buf[i] : next;
        }
        q[j] = Lerp(buf[lo], next, f);
    }
}

double Median(double* buf, int64_t n, int64_t numbers, double* scratch) {
    const double half = 0.5;
    double m;
    SelectQuantiles(buf, n, numbers, &half, 1, &m, scratch);
    return m;
}

int ComputeBlockStatistics(Task& t, const double* x, int64_t n, int p, uint64_t mask) {
    const double* orders = t.doubles[kParamQuantileOrders];
    int32_t count = 0;
    if (mask & kQuantiles) {
        if (orders == nullptr || t.ints[kParamQuantileOrderCount] == nullptr) return kNoQuantileOrders;
        count = *t.ints[kParamQuantileOrderCount];
        if (count < 0) return kNoQuantileOrders;
        for (int32_t j = 0; j < count; ++j)
            if (!(orders[j] >= 0.0 && orders[j] <= 1.0)) return kBadQuantileOrder;
    }
    // Each column's copy writes its work array whole, so neither is filled.
    const std::unique_ptr<double[]> work(new double[2 * n]);
    double *buf = work.get(), *scratch = buf + n;
    for (int k = 0; k < p; ++k) {
        const double* col = x + k * n;
        const int64_t numbers = CopyNumbersFirst(col, n, buf);
        if (mask & kOrderStats) {
            std::sort(buf, buf + numbers);
            std::copy(buf, buf + n, t.doubles[kParamOrderStats] + k * n);
        }
        if (mask & kQuantiles)
            SelectQuantiles(buf, n, numbers, orders, count, t.doubles[kParamQuantiles] + k * count, scratch);
        if (mask & kMedianAbsDev) {
            const double med = Median(buf, n, numbers, scratch);
            const int64_t deviations = CopyNumbersFirst(col, n, buf);
            for (int64_t i = 0; i < deviations; ++i) buf[i] = std::fabs(buf[i] - med);
            const double* end = std::partition(buf, buf + deviations, [](double v) { return v == v; });
            t.doubles[kParamMedianAbsDev][k] = Median(buf, n, end - buf, scratch);
        }
        if (mask & kMeanAbsDev) {
            double s = 0, a = 0;
            for (int64_t i = 0; i < n; ++i) s += col[i];
            const double m = s / static_cast<double>(n);
            for (int64_t i = 0; i < n; ++i) a += std::fabs(col[i] - m);
            t.doubles[kParamMeanAbsDev][k] = a / static_cast<double>(n);
        }
    }
    return kOk;
}

// ---- Streaming quantiles (Greenwald and Khanna 2001) -----------------------

// Fold a tuple into its right neighbour while the pair's rank uncertainty
// stays within 2 eps N; the extremes stay.
void SketchCompress(QuantileSketch& s, double eps) {
    auto& t = s.t;
    if (t.size() < 3) return;
    const int64_t limit = static_cast<int64_t>(std::floor(2.0 * eps * static_cast<double>(s.n)));
    std::vector<QuantileSketch::Tuple> kept;
    kept.reserve(t.size());
    kept.push_back(t.back());
    for (std::size_t i = t.size() - 1; i-- > 1;) {
        QuantileSketch::Tuple& right = kept.back();
        if (t[i].g + right.g + right.delta <= limit) {
            right.g += t[i].g;
        } else {
            kept.push_back(t[i]);
        }
    }
    kept.push_back(t.front());
    std::reverse(kept.begin(), kept.end());
    t.swap(kept);
}

// Inserts m ascending values in one merge. A value between two old tuples
// has the rank uncertainty of its old right neighbour, g + delta - 1; one
// below or above every old tuple knows its rank exactly.
void SketchInsertSorted(QuantileSketch& s, const double* v, int64_t m, double eps) {
    const auto& t = s.t;
    std::vector<QuantileSketch::Tuple> out;
    out.reserve(t.size() + static_cast<std::size_t>(m));
    std::size_t a = 0;
    for (int64_t j = 0; a < t.size() || j < m;) {
        if (j < m && (a == t.size() || v[j] < t[a].v)) {
            const bool inner = a > 0 && a < t.size();
            out.push_back({v[j++], 1, inner ? t[a].g + t[a].delta - 1 : 0});
        } else {
            out.push_back(t[a++]);
        }
    }
    s.t.swap(out);
    s.n += m;
    SketchCompress(s, eps);
}

double SketchQuery(const QuantileSketch& s, double phi) {
    const double r = std::max(1.0, std::ceil(phi * static_cast<double>(s.n)));
    double rmin = 0, best = std::numeric_limits<double>::infinity(), value = kNaN;
    for (const auto& e : s.t) {
        rmin += static_cast<double>(e.g);
        const double rmax = rmin + static_cast<double>(e.delta);
        const double err = std::max(r - rmin, rmax - r);
        if (err < best) best = err, value = e.v;
    }
    return value;
}

int StreamStatus(const Task& t) {
    const auto& s = t.stream;
    if (s.param_count == nullptr) return kNoStreamParamCount;
    if (s.params == nullptr) return kNoStreamParams;
    if (*s.param_count != 1) return kBadStreamParamCount;
    if (!(s.params[0] > 0.0 && s.params[0] < 1.0)) return kBadStreamParams;
    if (s.order_count == nullptr || s.orders == nullptr || *s.order_count < 0) return kNoStreamOrders;
    if (s.quantiles == nullptr) return kNoStreamQuantiles;
    // A count changed since the edit would run past the arrays given then.
    if (*s.order_count != s.edited_count) return kBadArgs;
    for (int32_t j = 0; j < *s.order_count; ++j)
        if (!(s.orders[j] >= 0.0 && s.orders[j] <= 1.0)) return kBadStreamOrder;
    return kOk;
}

void ComputeStream(Task& t, const double* x, int64_t n, int p) {
    const double eps = t.stream.params[0];
    const int32_t count = *t.stream.order_count;
    // Batches of about 1 / (2 eps) values keep the summary near its bound.
    const int64_t batch = std::clamp<int64_t>(static_cast<int64_t>(1.0 / (2.0 * eps)), 256, 1 << 16);
    std::vector<double> buf(static_cast<std::size_t>(std::min(batch, n)));
    for (int k = 0; k < p; ++k) {
        QuantileSketch& s = t.sketches[k];
        for (int64_t i = 0; i < n; i += batch) {
            const int64_t m = std::min(batch, n - i);
            std::copy(x + k * n + i, x + k * n + i + m, buf.begin());
            std::sort(buf.begin(), buf.begin() + m, NumberLess);
            SketchInsertSorted(s, buf.data(), m, eps);
        }
        for (int32_t j = 0; j < count; ++j) t.stream.quantiles[k * count + j] = SketchQuery(s, t.stream.orders[j]);
    }
}

int CheckMask(const Task& t, uint64_t mask, int method) {
    if (mask & ~kKnownBits) return kBadArgs;
    const bool fast = method == kMethodFast || method == kMethodOnePass || method == kMethodFastStreaming;
    if ((mask & kFastBits) && !fast) return kBadMethod;
    if ((mask & kStreamQuantiles) && method != kMethodFastStreaming) return kBadMethod;
    if ((mask & (kPooledCov | kGroupCov)) && method != kMethodFast && method != kMethodOnePass) return kBadMethod;
    if ((mask & kRobustCov) && method != kMethodRobust) return kBadMethod;
    if ((mask & kOutliers) && method != kMethodBacon) return kBadMethod;
    if ((mask & kMissingValues) && method != kMethodImputation) return kBadMethod;
    if ((mask & kParametrizedCor) && method != kMethodSpectral) return kBadMethod;
    for (const Output& o : kOutputs)
        if ((mask & o.bit) && t.doubles[o.param] == nullptr) return o.missing;
    if (mask & kCov)
        if (int st = StorageStatus(t.ints[kParamCovStorage])) return st;
    if (mask & kCor)
        if (int st = StorageStatus(t.ints[kParamCorStorage])) return st;
    if (mask & kStreamQuantiles)
        if (int st = StreamStatus(t)) return st;
    return kOk;
}

}  // namespace

// ---- Dense helpers shared with the methods -----------------------------------

bool Cholesky(std::vector<double>& a, int n) {
    double scale = 0;
    for (int i = 0; i < n; ++i) scale = std::max(scale, std::fabs(a[i * n + i]));
    const double tiny = scale * 1e-13 * n;
    for (int j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (int k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
        if (!(d > tiny)) return false;
        const double l = std::sqrt(d);
        a[j * n + j] = l;
        for (int i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (int k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = s / l;
        }
    }
    return true;
}

void CholeskySolve(const std::vector<double>& l, int n, double* b) {
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k) b[i] -= l[i * n + k] * b[k];
        b[i] /= l[i * n + i];
    }
    for (int i = n; i-- > 0;) {
        for (int k = i + 1; k < n; ++k) b[i] -= l[k * n + i] * b[k];
        b[i] /= l[i * n + i];
    }
}

void WeightedMeanCov(const double* x, int64_t n, int p, const double* wt, const std::vector<int64_t>& rows,
                     std::vector<double>& mean, std::vector<double>& cov) {
    mean.assign(p, 0.0);
    cov.assign(static_cast<std::size_t>(Packed(p)), 0.0);
    double w = 0, w2 = 0;
    for (int64_t r : rows) {
        const double wi = wt ? wt[r] : 1.0;
        w += wi, w2 += wi * wi;
        for (int k = 0; k < p; ++k) mean[k] += wi * x[k * n + r];
    }
    if (!(w > 0)) return;
    for (int k = 0; k < p; ++k) mean[k] /= w;
    std::vector<double> d(p);
    for (int64_t r : rows) {
        const double wi = wt ? wt[r] : 1.0;
        for (int k = 0; k < p; ++k) d[k] = x[k * n + r] - mean[k];
        for (int j = 0; j < p; ++j)
            for (int i = 0; i <= j; ++i) cov[PackedAt(i, j)] += wi * d[i] * d[j];
    }
    const double div = w - w2 / w;
    for (double& c : cov) c = div > 0 ? c / div : 0.0;
}

bool Mahalanobis(const double* x, int64_t n, int p, const std::vector<double>& mean, const std::vector<double>& cov,
                 std::vector<double>& d2) {
    std::vector<double> l(static_cast<std::size_t>(p) * p);
    for (int j = 0; j < p; ++j)
        for (int i = 0; i <= j; ++i) l[i * p + j] = l[j * p + i] = cov[PackedAt(i, j)];
    if (!Cholesky(l, p)) return false;
    d2.assign(static_cast<std::size_t>(n), 0.0);
    std::vector<double> z(p);
    for (int64_t r = 0; r < n; ++r) {
        // Forward substitution only: d^2 = |L^-1 (x - m)|^2.
        double s = 0;
        for (int i = 0; i < p; ++i) {
            double v = x[i * n + r] - mean[i];
            for (int k = 0; k < i; ++k) v -= l[i * p + k] * z[k];
            z[i] = v / l[i * p + i];
            s += z[i] * z[i];
        }
        d2[r] = s;
    }
    return true;
}

int64_t GroupCount(const int32_t* groups, int64_t n) {
    int64_t g = 0;
    for (int64_t i = 0; i < n; ++i) {
        // More groups than observations would cost memory and time per empty group.
        if (groups[i] < 0 || groups[i] >= n) return kBadGroupIndices;
        g = std::max<int64_t>(g, int64_t{groups[i]} + 1);
    }
    return g;
}

// ---- Task and edits ------------------------------------------------------------

int NewTask(Task** task, const int32_t* p, const int32_t* n, const int32_t* storage, const double* x, const double* w,
            const int32_t* indices) {
    if (task == nullptr) return kNullTask;
    *task = nullptr;
    if (p == nullptr) return kBadDimension;
    if (n == nullptr) return kBadObservations;
    if (storage == nullptr) return kNoStorage;
    if (x == nullptr) return kNoData;
    Task* t = new (std::nothrow) Task;
    if (t == nullptr) return kMemory;
    t->p = p, t->n = n, t->storage = storage, t->indices = indices;
    t->created_p = *p;
    t->doubles[kParamData] = const_cast<double*>(x);
    t->doubles[kParamWeights] = const_cast<double*>(w);
    *task = t;
    return kOk;
}

int DeleteTask(Task** task) {
    if (task == nullptr || *task == nullptr) return kNullTask;
    delete *task;
    *task = nullptr;
    return kOk;
}

int EditDoubles(Task* t, int param, double* address) {
    if (t == nullptr) return kNullTask;
    if (!Listed(kDoubleParams, param)) return kBadArgs;
    if (param == kParamData && address == nullptr) return kNoData;
    t->doubles[param] = address;
    return kOk;
}

double* EditedDoubles(const Task* t, int param) {
    return t != nullptr && Listed(kDoubleParams, param) ? t->doubles[param] : nullptr;
}

int32_t CreatedVariables(const Task* t) { return t != nullptr ? t->created_p : 0; }

const double* EditedStreamOrders(const Task* t) { return t != nullptr ? t->stream.orders : nullptr; }
const double* EditedStreamQuantiles(const Task* t) { return t != nullptr ? t->stream.quantiles : nullptr; }

int EditInts(Task* t, int param, int32_t* address) {
    if (t == nullptr) return kNullTask;
    if (!Listed(kIntParams, param)) return kBadArgs;
    t->ints[param] = address;
    return kOk;
}

int EditQuantiles(Task* t, int32_t* order_count, double* orders, double* quantiles, double* order_stats,
                  int32_t* order_stats_storage) {
    if (t == nullptr) return kNullTask;
    if (order_stats_storage != nullptr && *order_stats_storage != kColumnLayout) return kBadStorage;
    t->ints[kParamQuantileOrderCount] = order_count;
    t->doubles[kParamQuantileOrders] = orders;
    t->doubles[kParamQuantiles] = quantiles;
    t->doubles[kParamOrderStats] = order_stats;
    return kOk;
}

int EditStreamQuantiles(Task* t, int32_t* order_count, double* orders, double* quantiles, int32_t* param_count,
                        double* params) {
    if (t == nullptr) return kNullTask;
    t->stream = {order_count, orders, quantiles, params, param_count, order_count ? *order_count : 0};
    if (int st = StreamStatus(*t)) return st;
    if (t->p != nullptr && *t->p > 0) t->sketches.assign(*t->p, QuantileSketch{});
    return kOk;
}

int EditRobustCov(Task* t, int32_t* storage, int32_t* param_count, double* params, double* means, double* cov) {
    if (t == nullptr) return kNullTask;
    if (storage == nullptr) return kNoStorage;
    if (*storage != kPackedTriangle) return kBadStorage;
    if (param_count == nullptr) return kNoRobustParamCount;
    if (params == nullptr) return kNoRobustParams;
    t->robust = {storage, param_count, params, means, cov};
    return kOk;
}

int EditOutliers(Task* t, int32_t* param_count, double* params, double* weights) {
    if (t == nullptr) return kNullTask;
    if (param_count == nullptr) return kNoOutlierParamCount;
    if (params == nullptr) return kNoOutlierParams;
    if (weights == nullptr) return kNoOutlierWeights;
    t->outlier = {param_count, params, weights};
    return kOk;
}

int EditPartialCovCor(Task* t, int32_t* indices, double* cov, int32_t* cov_storage, double* cor, int32_t* cor_storage,
                      double* pcov, int32_t* pcov_storage, double* pcor, int32_t* pcor_storage) {
    if (t == nullptr) return kNullTask;
    t->partial = {indices, cov, cor, pcov, pcor, cov_storage, cor_storage, pcov_storage, pcor_storage};
    if (indices == nullptr) return kNoPartialIndices;
    if (cov == nullptr && cor == nullptr) return kNoCov;
    if (pcov == nullptr) return kNoPartialCov;
    if (pcor == nullptr) return kNoPartialCor;
    return kOk;
}

int EditPooledCov(Task* t, int32_t* groups, double* pooled_means, double* pooled_cov, int32_t* requested,
                  double* group_means, double* group_covs) {
    if (t == nullptr) return kNullTask;
    t->pooled = {groups, requested, pooled_means, pooled_cov, group_means, group_covs};
    return groups == nullptr ? kNoGroupIndices : kOk;
}

int EditCorParametrization(Task* t, double* cor, int32_t* cor_storage, double* out, int32_t* out_storage) {
    if (t == nullptr) return kNullTask;
    if (cor == nullptr || out == nullptr) return kNoCorToParametrize;
    if (int st = StorageStatus(cor_storage)) return st;
    if (int st = StorageStatus(out_storage)) return st;
    t->parametrize = {cor, out, cor_storage, out_storage};
    return kOk;
}

int EditMissingValues(Task* t, int32_t* param_count, double* params, int32_t* init_count, double* init,
                      int32_t* prior_count, double* prior, int32_t* simulated_count, double* simulated,
                      int32_t* estimates_count, double* estimates) {
    (void)init_count, (void)init, (void)prior_count, (void)prior;  // starts from EM; flat prior
    if (t == nullptr) return kNullTask;
    if (param_count == nullptr) return kNoMissingParamCount;
    if (params == nullptr) return kNoMissingParams;
    if (*param_count != 5) return kBadMissingParamCount;
    if (simulated_count == nullptr) return kNoSimulatedCount;
    if (estimates_count == nullptr) return kNoEstimatesCount;
    if (*simulated_count > 0 && simulated == nullptr) return kNoSimulatedValues;
    if (*estimates_count > 0 && estimates == nullptr) return kNoEstimates;
    t->missing = {param_count, simulated_count, estimates_count, params, simulated, estimates};
    return kOk;
}

// ---- Compute ---------------------------------------------------------------------

int Compute(Task* t, uint64_t mask, int method) {
    if (t == nullptr) return kNullTask;
    if (t->p == nullptr || *t->p <= 0) return kBadDimension;
    if (t->n == nullptr || *t->n <= 0) return kBadObservations;
    if (t->storage == nullptr || *t->storage != kColumnLayout) return kBadStorage;
    const double* x = t->doubles[kParamData];
    if (x == nullptr) return kNoData;
    const int p = *t->p;
    const int64_t n = *t->n;
    if (int st = CheckMask(*t, mask, method)) return st;
    const double* w = t->doubles[kParamWeights];
    if (w != nullptr)
        for (int64_t i = 0; i < n; ++i)
            if (!(w[i] >= 0.0)) return kNegativeWeights;
    try {
        if (mask & kAccumulating) {
            ComputeMoments(*t, x, w, n, p, mask);
            if (mask & kStreamQuantiles) ComputeStream(*t, x, n, p);
        }
        if (mask & kBlockBits)
            if (int st = ComputeBlockStatistics(*t, x, n, p, mask)) return st;
        int status = kOk;
        if (mask & (kPartialCov | kPartialCor)) status = ComputePartial(*t, p, mask);
        if (status == kOk && (mask & (kPooledCov | kGroupCov))) status = ComputePooled(*t, p, n, x, w, mask);
        if (status == kOk && (mask & kParametrizedCor)) status = ComputeParametrized(*t, p);
        if (status == kOk && (mask & kOutliers)) status = ComputeOutliers(*t, p, n, x);
        if (status == kOk && (mask & kRobustCov)) status = ComputeRobust(*t, p, n, x);
        if (status == kOk && (mask & kMissingValues)) status = ComputeMissing(*t, p, n, x);
        return status;
    } catch (const std::bad_alloc&) {
        return kMemory;
    } catch (const std::exception&) {  // a distribution function refusing its argument
        return kBadArgs;
    }
}

}  // namespace kit::summary
