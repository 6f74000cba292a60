// Kit summary statistics beyond the basic estimates: partial covariance,
// pooled and group covariance, correlation parametrisation, BACON outlier
// detection, the translated-biweight robust covariance and multiple
// imputation of missing values. Matrices are packed triangles (see
// summary.hpp); work matrices here are full, row-major.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

#include <boost/math/distributions/chi_squared.hpp>

#include "kit/dense/dense.hpp"
#include "kit/random/rng.hpp"
#include "kit/summary/summary_task.hpp"

namespace kit::summary {

namespace {

// Entries count as missing only when their bits equal this exact pattern, compared with
// std::bit_cast at the counting step, so any other NaN or non-finite value is treated as an
// observed number.
constexpr uint64_t kMissingBits = 0xFFF8000000000000ull;

// Nonzero means failure, so callers can return it straight from an if-initialiser: kNoStorage for
// a null code, kOk only for kPackedTriangle, and kBadStorage for any other code.
int Storage(const int32_t* code) {
    if (code == nullptr) return kNoStorage;
    return *code == kPackedTriangle ? kOk : kBadStorage;
}

// Expands a packed upper triangle into a full symmetric row-major p by p matrix; both mirror cells
// are written from the same packed entry, so the result is exactly symmetric. For p = 2 the
// entries (0,0), (0,1), (1,1) fill a[0], a[1] and a[2], a[3].
std::vector<double> Unpack(const double* packed, int p) {
    std::vector<double> a(static_cast<std::size_t>(p) * p);
    for (int j = 0; j < p; ++j)
        for (int i = 0; i <= j; ++i) a[i * p + j] = a[j * p + i] = packed[PackedAt(i, j)];
    return a;
}

// Each packed entry is divided by the square root of the product of its two diagonal variances, so
// the diagonal comes out as 1. Example: variances 4 and 9 with covariance 2 give 2 / sqrt(36) =
// 1/3.
void CorrelationFromCov(const double* cov, int p, double* cor) {
    for (int j = 0; j < p; ++j)
        for (int i = 0; i <= j; ++i)
            cor[PackedAt(i, j)] = cov[PackedAt(i, j)] / std::sqrt(cov[PackedAt(i, i)] * cov[PackedAt(j, j)]);
}

// Upper quantile of the chi-square distribution with `dof` degrees.
double ChiSquareUpper(double dof, double tail) {
    // The complement quantile is the value exceeded with probability `tail`; a tail of 0.025 gives
    // the 0.975 quantile.
    const boost::math::chi_squared_distribution<double> d(dof);
    return boost::math::quantile(boost::math::complement(d, tail));
}

}  // namespace

// ---- Partial covariance -------------------------------------------------------

int ComputePartial(Task& t, int p, uint64_t mask) {
    // Computes S_YY - S_YZ S_ZZ^-1 S_ZY from either the covariance or the correlation input. The
    // covariance is used whenever both are given, and only the chosen input's storage code is
    // checked.
    const auto& q = t.partial;
    if (q.indices == nullptr) return kNoPartialIndices;
    const double* source = q.cov != nullptr ? q.cov : q.cor;
    if (source == nullptr) return kNoCov;
    if (int st = Storage(q.cov != nullptr ? q.cov_storage : q.cor_storage)) return st;
    // Output pointers and their storage codes are checked only for the outputs the mask requests,
    // so an unrequested output may stay null.
    if ((mask & kPartialCov) && q.pcov == nullptr) return kNoPartialCov;
    if ((mask & kPartialCor) && q.pcor == nullptr) return kNoPartialCor;
    if ((mask & kPartialCov) && Storage(q.pcov_storage)) return Storage(q.pcov_storage);
    if ((mask & kPartialCor) && Storage(q.pcor_storage)) return Storage(q.pcor_storage);
    // Index 1 puts a variable in Y and -1 in Z; any other value rejects the call. Y keeps
    // ascending variable order, and that order is the row and column order of the results.
    std::vector<int> y, z;
    for (int k = 0; k < p; ++k) {
        if (q.indices[k] == 1) {
            y.push_back(k);
        } else if (q.indices[k] == -1) {
            z.push_back(k);
        } else {
            return kBadPartialIndices;
        }
    }
    // Z may be empty, and then the loops over it do nothing and the result is S_YY itself; an
    // empty Y has nothing to report.
    if (y.empty()) return kBadPartialIndices;
    const int ny = static_cast<int>(y.size()), nz = static_cast<int>(z.size());
    const std::vector<double> s = Unpack(source, p);
    std::vector<double> szz(static_cast<std::size_t>(nz) * nz);
    for (int a = 0; a < nz; ++a)
        for (int b = 0; b < nz; ++b) szz[a * nz + b] = s[z[a] * p + z[b]];
    // Cholesky replaces szz with its factor in place, and later solves reuse that factor. Failure
    // means S_ZZ is not positive definite.
    if (nz > 0 && !Cholesky(szz, nz)) return kSingularCov;
    // K = S_ZZ^-1 S_ZY, column by column.
    std::vector<double> k(static_cast<std::size_t>(nz) * ny);
    // K is stored nz by ny row-major: column b holds S_ZZ^-1 times the Y-column b of S_ZY.
    std::vector<double> col(nz);
    for (int b = 0; b < ny; ++b) {
        for (int a = 0; a < nz; ++a) col[a] = s[z[a] * p + y[b]];
        if (nz > 0) CholeskySolve(szz, nz, col.data());
        for (int a = 0; a < nz; ++a) k[a * ny + b] = col[a];
    }
    // Only the upper triangle is formed because the result is symmetric. Example: p = 2, indices
    // {1, -1}, S = [[4, 2], [2, 2]] gives K = 2 / 2 = 1 and a partial variance of 4 - 2 * 1 = 2.
    std::vector<double> pc(static_cast<std::size_t>(Packed(ny)));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i <= j; ++i) {
            double v = s[y[i] * p + y[j]];
            for (int a = 0; a < nz; ++a) v -= s[y[i] * p + z[a]] * k[a * ny + j];
            pc[PackedAt(i, j)] = v;
        }
    if (mask & kPartialCov) std::copy(pc.begin(), pc.end(), q.pcov);
    // The partial correlation is built from pc, so its diagonal is 1 whether or not the covariance
    // output was requested.
    if (mask & kPartialCor) CorrelationFromCov(pc.data(), ny, q.pcor);
    return kOk;
}

// ---- Pooled and group covariance ---------------------------------------------

int ComputePooled(Task& t, int p, int64_t n, const double* x, const double* w, uint64_t mask) {
    // Pools per-group covariances as sum (W_g - 1) S_g / (total weight - groups) and can also copy
    // chosen groups' means and packed covariances into consecutive output slots.
    const auto& g = t.pooled;
    if (g.groups == nullptr) return kNoGroupIndices;
    if (int st = Storage(t.ints[kParamPooledStorage])) return st;
    if (int st = Storage(t.ints[kParamGroupStorage])) return st;
    // A negative count marks invalid labels. Each label is later used directly as an index into
    // the per-group row lists.
    const int64_t groups = GroupCount(g.groups, n);
    if (groups < 0) return kBadGroupIndices;
    if (mask & kPooledCov) {
        if (g.means == nullptr) return kNoPooledMeans;
        if (g.cov == nullptr) return kNoPooledCov;
    }
    // No requested-groups array asks for no group estimates.
    const bool per_group =
        (mask & kGroupCov) && g.requested != nullptr && std::count(g.requested, g.requested + groups, 1) > 0;
    if (per_group) {
        if (g.group_means == nullptr) return kNoGroupMeans;
        if (g.group_covs == nullptr) return kNoGroupCov;
    }
    std::vector<std::vector<int64_t>> rows(static_cast<std::size_t>(groups));
    // Rows are bucketed by group label in their original order.
    for (int64_t i = 0; i < n; ++i) rows[g.groups[i]].push_back(i);
    const int64_t tri = Packed(p);
    std::vector<double> pooled(static_cast<std::size_t>(tri), 0.0), mean, cov;
    double total = 0;
    int64_t out = 0;
    for (int64_t c = 0; c < groups; ++c) {
        double wg = 0, w2g = 0;
        for (int64_t r : rows[c]) {
            // A null weight array means every row weighs 1.
            const double wi = w ? w[r] : 1.0;
            wg += wi, w2g += wi * wi;
        }
        total += wg;
        WeightedMeanCov(x, n, p, w, rows[c], mean, cov);
        // (W_g - 1) S_g; S_g's divisor is W_g - W2_g / W_g (W_g - 1 for unit weights).
        const double div = wg > 0 ? wg - w2g / wg : 0.0;
        // Groups whose divisor is not positive add nothing to the pool. A single unit-weight row
        // gives wg = 1, w2g = 1, so its divisor is 0 and it is skipped; two unit rows give divisor
        // 1 and factor 1.
        const double f = div > 0 ? (wg - 1.0) : 0.0;
        for (int64_t e = 0; e < tri; ++e) pooled[e] += f * cov[e];
        // `out` counts only requested groups, so their results are packed densely in group order,
        // with no gaps for unrequested groups.
        if (per_group && g.requested[c] == 1) {
            std::copy(mean.begin(), mean.end(), g.group_means + out * p);
            std::copy(cov.begin(), cov.end(), g.group_covs + out * tri);
            ++out;
        }
    }
    // The reported means are over all rows, not per group; only the covariance is pooled.
    if (mask & kPooledCov) {
        std::vector<int64_t> all(static_cast<std::size_t>(n));
        std::iota(all.begin(), all.end(), int64_t{0});
        WeightedMeanCov(x, n, p, w, all, mean, cov);
        std::copy(mean.begin(), mean.end(), g.means);
        // For unit weights the divisor is n minus the number of groups, e.g. 10 rows in 3 groups
        // divide by 7.
        const double div = total - static_cast<double>(groups);
        for (int64_t e = 0; e < tri; ++e) g.cov[e] = pooled[e] / div;
    }
    return kOk;
}

// ---- Correlation parametrisation ------------------------------------------------

// Spectral decomposition: negative eigenvalues become 0, then the unit
// diagonal is restored by D^-1/2 R D^-1/2. Warns 4028 when eigenvalues were
// negative (the result is not of full rank), 4029 when the input had zero
// eigenvalues.
int ComputeParametrized(Task& t, int p) {
    const auto& q = t.parametrize;
    if (q.cor == nullptr || q.out == nullptr) return kNoCorToParametrize;
    if (int st = Storage(q.cor_storage)) return st;
    if (int st = Storage(q.out_storage)) return st;
    // Every entry is checked for finiteness before the eigensolver runs, so NaN or infinite input
    // fails early with kBadArgs.
    std::vector<double> a = Unpack(q.cor, p), lambda(p);
    for (double v : a)
        if (!std::isfinite(v)) return kBadArgs;
    // Workspace sizes for the eigenvector-computing divide-and-conquer solver; for p = 3 these are
    // 37 doubles and 18 ints.
    int lwork = 1 + 6 * p + 2 * p * p, liwork = 3 + 5 * p, info = 0;
    std::vector<double> work(lwork);
    std::vector<int> iwork(liwork);
    info = kit::Syevd('V', 'U', p, a.data(), p, lambda.data(), work.data(), lwork, iwork.data(), liwork);
    if (info != 0) return kBadArgs;
    // Eigenvalues come back in ascending order, so the last is the largest. A largest value that
    // is zero, negative or NaN leaves nothing to rebuild from.
    const double top = lambda[p - 1];
    if (!(top > 0)) return kNoPositiveEigenvalue;
    // The tolerance scales with the largest eigenvalue and with p. Example: p = 10 and top = 2
    // give 2 * 10 * 16 * eps, about 7.1e-14.
    const double tol = top * p * std::numeric_limits<double>::epsilon() * 16;
    bool negative = false, zero = false;
    for (double& l : lambda) {
        // The sign is classified before clamping; values within the tolerance count as zero rather
        // than negative. Every value is then clamped to at least 0.
        if (l < -tol) negative = true;
        else if (l <= tol) zero = true;
        l = std::max(l, 0.0);
    }
    // R = V diag(lambda) V^T; a holds V column-major (column e at a[e p]).
    std::vector<double> r(static_cast<std::size_t>(p) * p, 0.0);
    // Zeroed eigenvalues are skipped. Only the upper triangle of r is accumulated, and only that
    // triangle is read below.
    for (int e = 0; e < p; ++e) {
        if (lambda[e] == 0) continue;
        const double* v = a.data() + static_cast<std::size_t>(e) * p;
        for (int j = 0; j < p; ++j)
            for (int i = 0; i <= j; ++i) r[i * p + j] += lambda[e] * v[i] * v[j];
    }
    // Rescales by the rebuilt diagonal. The diagonal is written as exactly 1, and a pair involving
    // a zero rebuilt variance gets correlation 0 instead of a division by zero.
    for (int j = 0; j < p; ++j)
        for (int i = 0; i <= j; ++i) {
            const double d = std::sqrt(r[i * p + i] * r[j * p + j]);
            q.out[PackedAt(i, j)] = i == j ? 1.0 : d > 0 ? r[i * p + j] / d : 0.0;
        }
    // A negative eigenvalue takes precedence over a zero one when both occurred.
    return negative ? kWarnNotFullRank : zero ? kWarnSemidefinite : kOk;
}

// ---- BACON outlier detection -------------------------------------------------------

namespace {

// The smallest prefix of `order` (sorted by distance), at least m long,
// whose covariance is nonsingular, in `rows`; false when none is. A further
// observation adds a positive semidefinite term to the scatter, so rank only
// grows with the prefix and bisection finds it: growing one at a time costs
// n^2 on degenerate data.
bool FullRankStart(const double* x, int64_t n, int p, const std::vector<int64_t>& order, int64_t m,
                   std::vector<int64_t>& rows, std::vector<double>& mean, std::vector<double>& cov) {
    // Each probe reassigns rows to the first k entries of `order` and recomputes mean and cov for
    // that prefix, so the outputs always describe the last prefix tried.
    auto full_rank = [&](int64_t k) {
        rows.assign(order.begin(), order.begin() + k);
        WeightedMeanCov(x, n, p, nullptr, rows, mean, cov);
        std::vector<double> l = Unpack(cov.data(), p);
        return Cholesky(l, p);
    };
    // A start longer than the data cannot be taken.
    if (m > n) return false;
    if (full_rank(m)) return true;
    // If even all n rows are singular, no prefix can be nonsingular, because rank only grows with
    // the prefix.
    if (m == n || !full_rank(n)) return false;
    int64_t lo = m, hi = n;  // lo is singular, hi is not
    // Invariant: the prefix of length lo is singular and the prefix of length hi is not. For
    // example, m = 8 and n = 100 first try 54 and then halve the gap each step.
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (full_rank(mid) ? hi : lo) = mid;
    }
    // The last probe may have been a singular midpoint, so the hi prefix is evaluated again to
    // leave rows, mean and cov consistent with it.
    return full_rank(hi);
}

// The BACON clean subset (Billor, Hadi, Velleman 2000, algorithm 3);
// returns a status and marks the subset in `clean`.
int Bacon(const double* x, int64_t n, int p, int init, double alpha, std::vector<char>& clean) {
    // The Mahalanobis start falls back to the median start when the full-sample covariance cannot
    // give distances.
    std::vector<double> dist(static_cast<std::size_t>(n)), mean, cov;
    if (init == kBaconMahalanobis) {
        std::vector<int64_t> all(static_cast<std::size_t>(n));
        std::iota(all.begin(), all.end(), int64_t{0});
        WeightedMeanCov(x, n, p, nullptr, all, mean, cov);
        if (!Mahalanobis(x, n, p, mean, cov, dist)) init = kBaconMedian;
    }
    if (init == kBaconMedian) {
        // Data are column-major, one column per variable. nth_element at n / 2 picks the upper
        // middle value for even n.
        std::vector<double> col(static_cast<std::size_t>(n)), med(p);
        for (int k = 0; k < p; ++k) {
            std::copy(x + k * n, x + (k + 1) * n, col.begin());
            std::nth_element(col.begin(), col.begin() + n / 2, col.end(), NumberLess);
            med[k] = col[n / 2];
        }
        for (int64_t r = 0; r < n; ++r) {
            double s = 0;
            for (int k = 0; k < p; ++k) s += (x[k * n + r] - med[k]) * (x[k * n + r] - med[k]);
            // Plain squared Euclidean distance to the coordinatewise median; only its ordering is
            // used.
            dist[r] = s;
        }
    }
    std::vector<int64_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), int64_t{0});
    // A stable sort keeps tied rows in row order, so the starting subset does not depend on the
    // sort's tie handling.
    std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) { return NumberLess(dist[a], dist[b]); });
    std::vector<int64_t> rows;
    // The first subset has 4p rows, capped at n (12 rows for p = 3), and is grown only as far as a
    // nonsingular covariance needs.
    if (!FullRankStart(x, n, p, order, std::min<int64_t>(n, 4 * p), rows, mean, cov)) return kSingularCov;
    // The cutoff uses tail alpha / n, e.g. alpha = 0.05 with n = 100 uses 0.0005.
    const double chi = std::sqrt(ChiSquareUpper(p, alpha / static_cast<double>(n)));
    // h is about half the data, e.g. n = 100 and p = 3 give h = 52.
    const double h = std::floor((n + p + 1) / 2.0);
    clean.assign(static_cast<std::size_t>(n), 0);
    for (int64_t r : rows) clean[r] = 1;
    // At most n + 1 refinements; the loop normally ends once the subset stops changing.
    for (int64_t iter = 0; iter <= n; ++iter) {
        WeightedMeanCov(x, n, p, nullptr, rows, mean, cov);
        if (!Mahalanobis(x, n, p, mean, cov, dist)) return kSingularCov;
        // Worked example: n = 100, p = 3, r = 12 gives tail 2/90, cnp = 1 + 4/88 + 0.022, about
        // 1.068, and chr = 40/64 = 0.625, so limit is about 1.69 times chi. chr drops to 0 once
        // the subset reaches h rows.
        const double r = static_cast<double>(rows.size());
        const double tail = n - 1.0 - 3.0 * p > 0 ? 2.0 / (n - 1.0 - 3.0 * p) : 0.0;
        const double cnp = 1.0 + (p + 1.0) / std::max(1.0, n - r) + tail;
        const double chr = std::max(0.0, (h - r) / (h + r));
        const double limit = (cnp + chr) * chi;
        std::vector<int64_t> next;
        for (int64_t i = 0; i < n; ++i)
            if (std::sqrt(dist[i]) < limit) next.push_back(i);
        if (next.empty()) return kAllOutliers;
        // `next` is built in ascending row order, so equality here means the same rows in the same
        // order.
        if (next == rows) break;
        rows.swap(next);
        // A subset of p or fewer rows would have a singular covariance at the next step.
        if (rows.size() <= static_cast<std::size_t>(p)) return kAllOutliers;
    }
    // The clean marks set from the starting subset are replaced by the final subset, which is also
    // used when the iteration cap ends the loop.
    std::fill(clean.begin(), clean.end(), 0);
    for (int64_t r : rows) clean[r] = 1;
    return kOk;
}

}  // namespace

int ComputeOutliers(Task& t, int p, int64_t n, const double* x) {
    // Runs BACON on the data and writes weight 1 for rows in the clean subset and 0 for the rest.
    const auto& o = t.outlier;
    if (o.param_count == nullptr) return kNoOutlierParamCount;
    if (o.params == nullptr) return kNoOutlierParams;
    if (o.weights == nullptr) return kNoOutlierWeights;
    if (*o.param_count != 3) return kBadArgs;
    // The start method arrives as a double and must equal one of the two start constants exactly.
    const double init = o.params[0], alpha = o.params[1], beta = o.params[2];
    if ((init != kBaconMahalanobis && init != kBaconMedian) || !(alpha > 0 && alpha < 1) || !(beta >= 0))
        return kBadArgs;
    // n <= p observations have a singular covariance; known before p x p work
    // that could far exceed the data.
    if (n <= p) return kSingularCov;
    std::vector<char> clean;
    // A failing status from Bacon is returned as is, and the weights are then left unwritten.
    if (int st = Bacon(x, n, p, static_cast<int>(init), alpha, clean)) return st;
    for (int64_t i = 0; i < n; ++i) o.weights[i] = clean[i] ? 1.0 : 0.0;
    return kOk;
}

// ---- Translated-biweight S-estimator (Rocke 1996) ----------------------------------

namespace {

// rho, weight and rho's supremum of the translated biweight with M and c,
// on the (not squared) distance d.
struct Biweight {
    // m is the distance up to which rho stays quadratic; beyond m + c, rho is constant.
    double m, c;
    double Rho(double d) const {
        // Below m, rho is d^2 / 2. Between m and m + c it follows a polynomial in z = (d - m) / c.
        // z is clamped to 1, so beyond m + c the value equals Sup() exactly.
        if (d < m) return d * d / 2;
        const double z = std::min(1.0, (d - m) / c), z2 = z * z, z3 = z2 * z;
        const double u = 1.0 - z2;
        return m * m / 2 + c * m * (z - 2.0 * z3 / 3.0 + z3 * z2 / 5.0) + c * c * (1.0 - u * u * u) / 6.0;
    }
    double Weight(double d) const {
        // Weight is 1 inside m, (1 - z^2)^2 in the band and 0 beyond m + c. Example: m = 1, c = 2,
        // d = 2 give z = 0.5 and weight 0.5625.
        if (d < m) return 1.0;
        if (d > m + c) return 0.0;
        const double z = (d - m) / c, u = 1.0 - z * z;
        return u * u;
    }
    double Sup() const { return m * m / 2 + c * m * 8.0 / 15.0 + c * c / 6.0; }
};

// E rho(d) / sup rho for d^2 chi-square with p degrees, for biweights with
// M + c at most `reject`: Simpson's rule on a fixed grid up to reject^2 (rho
// is flat beyond M + c), the tail's probability times sup rho beyond.
class BreakdownRule {
public:
    // The grid is on the squared distance u from 0 to reject^2. Simpson weights 1, 4, 2, ..., 4, 1
    // times step / 3 are folded into weight_, which needs kSteps to be even.
    BreakdownRule(int p, double reject) : step_(reject * reject / kSteps) {
        const boost::math::chi_squared_distribution<double> chi(p);
        for (int i = 0; i <= kSteps; ++i) {
            const double u = i * step_;
            // For p = 1 the chi-square density is infinite at 0, so that end point is set to 0.
            const double f = u == 0 && p < 2 ? 0.0 : boost::math::pdf(chi, u);
            weight_[i] = (i == 0 || i == kSteps ? 1 : i % 2 ? 4 : 2) * f * step_ / 3;
        }
        // tail_ is the probability that the squared distance exceeds reject^2, where rho is
        // assumed to sit at its supremum.
        tail_ = boost::math::cdf(boost::math::complement(chi, reject * reject));
    }
    // The result is only valid for biweights whose m + c is at most the reject distance given to
    // the constructor.
    double operator()(const Biweight& b) const {
        double s = 0;
        for (int i = 0; i <= kSteps; ++i) s += weight_[i] * b.Rho(std::sqrt(i * step_));
        return (s + b.Sup() * tail_) / b.Sup();
    }

private:
    // Each object holds kSteps + 1 precomputed weights, so evaluating one biweight costs kSteps +
    // 1 rho calls.
    static constexpr int kSteps = 2000;
    double step_, tail_ = 0, weight_[kSteps + 1];
};

// M and c: M + c is the distance rejected with probability `rejection`, M
// set so that E rho = breakdown * sup rho; when even M = 0 breaks down too
// little, the plain biweight (M = 0) with c set for the breakdown.
Biweight Constants(int p, double breakdown, double rejection) {
    // reject is the distance whose square is exceeded with probability `rejection`. Both searches
    // keep m + c at most reject, as BreakdownRule requires.
    const double reject = std::sqrt(ChiSquareUpper(p, rejection));
    const BreakdownRule at(p, reject);
    Biweight b{0.0, reject};
    // Branch for the plain biweight: 60 bisection halvings on c, raising c when the ratio is above
    // the target and lowering it otherwise.
    if (at(b) < breakdown) {
        double lo = 1e-6 * reject, hi = reject;
        for (int i = 0; i < 60; ++i) {
            b.c = (lo + hi) / 2;
            (at(b) > breakdown ? lo : hi) = b.c;
        }
        b.c = (lo + hi) / 2;
        return b;
    }
    // Branch for the translated biweight: m is bisected with c = reject - m, so m + c stays equal
    // to reject. hi is kept just below reject so c stays positive.
    double lo = 0, hi = reject * (1 - 1e-6);
    for (int i = 0; i < 60; ++i) {
        b.m = (lo + hi) / 2, b.c = reject - b.m;
        (at(b) > breakdown ? lo : hi) = b.m;
    }
    b.m = (lo + hi) / 2, b.c = reject - b.m;
    return b;
}

// Scale k with mean rho(d_i / k) = target; distances divided by it.
double Rescale(const Biweight& b, std::vector<double>& d, double target) {
    // The mean rho falls as k grows, because rho never decreases in d.
    auto mean_rho = [&](double k) {
        double s = 0;
        for (double v : d) s += b.Rho(v / k);
        return s / static_cast<double>(d.size());
    };
    double lo = 1e-8, hi = 1.0;
    while (mean_rho(hi) > target && hi < 1e300) hi *= 2;
    // Geometric bisection suits a scale spanning many orders of magnitude. Returning hi keeps the
    // mean rho at or below the target.
    for (int i = 0; i < 200 && hi - lo > 1e-15 * hi; ++i) {
        const double mid = std::sqrt(lo * hi);
        (mean_rho(mid) > target ? lo : hi) = mid;
    }
    // The distances are divided in place, so the caller's d afterwards satisfies the constraint.
    const double k = hi;
    for (double& v : d) v /= k;
    return k;
}

}  // namespace

int ComputeRobust(Task& t, int p, int64_t n, const double* x) {
    // Robust location and scatter: a BACON start, translated-biweight iterations constrained by
    // mean rho, then two truncated reweighting steps.
    const auto& r = t.robust;
    if (r.storage == nullptr) return kNoStorage;
    if (*r.storage != kPackedTriangle) return kBadStorage;
    if (r.param_count == nullptr) return kNoRobustParamCount;
    if (r.params == nullptr) return kNoRobustParams;
    if (r.means == nullptr) return kNoRobustMeans;
    if (r.cov == nullptr) return kNoRobustCov;
    if (*r.param_count != 4) return kBadArgs;
    const double breakdown = r.params[0], rejection = r.params[1], accuracy = r.params[2], limit = r.params[3];
    if (!(breakdown > 0 && breakdown <= 0.5) || !(rejection > 0 && rejection < 1) || !(accuracy >= 0) || !(limit >= 0))
        return kBadArgs;
    if (n <= p) return kSingularCov;
    // Start from the BACON clean subset.
    std::vector<char> clean;
    std::vector<int64_t> rows;
    // BACON uses the median start with alpha 0.05. If it fails for any reason, every row is used
    // as the start.
    if (Bacon(x, n, p, kBaconMedian, 0.05, clean) == kOk) {
        for (int64_t i = 0; i < n; ++i)
            if (clean[i]) rows.push_back(i);
    } else {
        rows.resize(static_cast<std::size_t>(n));
        std::iota(rows.begin(), rows.end(), int64_t{0});
    }
    std::vector<double> mean, cov, d2, d(static_cast<std::size_t>(n));
    WeightedMeanCov(x, n, p, nullptr, rows, mean, cov);
    const Biweight b = Constants(p, breakdown, rejection);
    // The constraint is that the mean rho of the distances equals breakdown times sup rho.
    const double target = breakdown * b.Sup();
    // Each pass rescales the covariance by k^2, which divides every distance by k, so the
    // distances used for the weights meet the constraint.
    for (int64_t iter = 0;; ++iter) {
        if (!Mahalanobis(x, n, p, mean, cov, d2)) return kSingularCov;
        for (int64_t i = 0; i < n; ++i) d[i] = std::sqrt(d2[i]);
        const double k = Rescale(b, d, target);
        for (double& c : cov) c *= k * k;
        // The iteration limit is truncated to an integer and capped at 1e9; a limit of 0 only
        // rescales the starting estimate.
        if (iter >= static_cast<int64_t>(std::min(limit, 1e9))) break;
        // Weighted mean and the M-step scatter p sum w (x - m)(x - m)^T / sum w d^2.
        double sw = 0, swd = 0;
        std::vector<double> nm(p, 0.0), nc(static_cast<std::size_t>(Packed(p)), 0.0), e(p);
        for (int64_t i = 0; i < n; ++i) {
            const double wi = b.Weight(d[i]);
            sw += wi, swd += wi * d[i] * d[i];
            for (int j = 0; j < p; ++j) nm[j] += wi * x[j * n + i];
        }
        // All-zero weights mean every point lies beyond m + c.
        if (!(sw > 0) || !(swd > 0)) return kAllOutliers;
        for (double& v : nm) v /= sw;
        for (int64_t i = 0; i < n; ++i) {
            const double wi = b.Weight(d[i]);
            if (wi == 0) continue;
            for (int j = 0; j < p; ++j) e[j] = x[j * n + i] - nm[j];
            for (int j = 0; j < p; ++j)
                for (int a = 0; a <= j; ++a) nc[PackedAt(a, j)] += wi * e[a] * e[j];
        }
        double change = 0, size = 0;
        for (std::size_t a = 0; a < nc.size(); ++a) {
            // Scaling by p / sum w d^2 makes the M-step scatter carry the scale implied by the
            // weighted distances.
            nc[a] *= p / swd;
            change = std::max(change, std::fabs(nc[a] - cov[a]));
            // Change is the largest absolute difference across the covariance and mean entries,
            // measured against the rescaled estimates. It is compared with accuracy times
            // max(largest entry, 1).
            size = std::max(size, std::fabs(cov[a]));
        }
        for (int j = 0; j < p; ++j) {
            change = std::max(change, std::fabs(nm[j] - mean[j]));
            size = std::max(size, std::fabs(mean[j]));
        }
        mean.swap(nm), cov.swap(nc);
        if (change <= accuracy * std::max(size, 1.0)) {
            // After convergence the scale is fitted once more, so the estimate passed on satisfies
            // the constraint.
            if (!Mahalanobis(x, n, p, mean, cov, d2)) return kSingularCov;
            for (int64_t i = 0; i < n; ++i) d[i] = std::sqrt(d2[i]);
            const double kk = Rescale(b, d, target);
            for (double& c : cov) c *= kk * kk;
            break;
        }
    }
    // Under contamination the constraint inflates the scale (rejected points
    // sit at sup rho), so finish with two reweighting steps: the mean and
    // covariance of the points within the 0.975 chi-square quantile, the
    // covariance made consistent for that truncation.
    const double cut = ChiSquareUpper(p, 0.025);
    const boost::math::chi_squared_distribution<double> wider(p + 2);
    const double consistency = 0.975 / boost::math::cdf(wider, cut);
    for (int step = 0; step < 2; ++step) {
        if (!Mahalanobis(x, n, p, mean, cov, d2)) return kSingularCov;
        std::vector<int64_t> kept;
        for (int64_t i = 0; i < n; ++i)
            if (d2[i] <= cut) kept.push_back(i);
        // With p or fewer rows kept the covariance would be singular, so reweighting stops and the
        // current estimate stands.
        if (kept.size() <= static_cast<std::size_t>(p)) break;
        WeightedMeanCov(x, n, p, nullptr, kept, mean, cov);
        for (double& c : cov) c *= consistency;
    }
    std::copy(mean.begin(), mean.end(), r.means);
    std::copy(cov.begin(), cov.end(), r.cov);
    return kOk;
}

// ---- Missing values: EM, then data augmentation (Schafer 1997) ---------------------

namespace {

// A multivariate normal's parameters as used by EM and data augmentation.
struct Normal {
    std::vector<double> mean, cov;  // cov full row-major
};

// Conditional mean of the missing coordinates given the observed ones, and
// the conditional covariance's Cholesky factor (or the covariance itself).
struct Conditional {
    // obs and mis list the observed and missing variables of one row. mean and cov are the
    // conditional parameters of the missing ones; after Cholesky, cov holds the factor.
    std::vector<int> obs, mis;
    std::vector<double> mean, cov;
};

// Conditional mean mu_m + S_mo S_oo^-1 (x_o - mu_o) and covariance S_mm - S_mo S_oo^-1 S_om. A row
// with no observed values gets the marginal; one with none missing gets empty results. Returns
// false when S_oo is not positive definite.
bool Condition(const Normal& nm, int p, const double* row, const std::vector<char>& missing, Conditional& c) {
    c.obs.clear(), c.mis.clear();
    for (int k = 0; k < p; ++k) (missing[k] ? c.mis : c.obs).push_back(k);
    const int no = static_cast<int>(c.obs.size()), nmis = static_cast<int>(c.mis.size());
    std::vector<double> soo(static_cast<std::size_t>(no) * no);
    for (int a = 0; a < no; ++a)
        for (int b = 0; b < no; ++b) soo[a * no + b] = nm.cov[c.obs[a] * p + c.obs[b]];
    if (no > 0 && !Cholesky(soo, no)) return false;
    std::vector<double> dev(no), col(no);
    for (int a = 0; a < no; ++a) dev[a] = row[c.obs[a]] - nm.mean[c.obs[a]];
    if (no > 0) CholeskySolve(soo, no, dev.data());
    c.mean.assign(nmis, 0.0);
    c.cov.assign(static_cast<std::size_t>(nmis) * nmis, 0.0);
    // k[i] holds S_oo^-1 times S_o,mis_i, reused for every column of the conditional covariance.
    std::vector<std::vector<double>> k(nmis);
    for (int i = 0; i < nmis; ++i) {
        double v = nm.mean[c.mis[i]];
        for (int a = 0; a < no; ++a) v += nm.cov[c.mis[i] * p + c.obs[a]] * dev[a];
        c.mean[i] = v;
        for (int a = 0; a < no; ++a) col[a] = nm.cov[c.obs[a] * p + c.mis[i]];
        if (no > 0) CholeskySolve(soo, no, col.data());
        k[i] = col;
    }
    for (int i = 0; i < nmis; ++i)
        for (int j = 0; j < nmis; ++j) {
            double v = nm.cov[c.mis[i] * p + c.mis[j]];
            for (int a = 0; a < no; ++a) v -= nm.cov[c.mis[i] * p + c.obs[a]] * k[j][a];
            c.cov[i * nmis + j] = v;
        }
    return true;
}

// Lower-triangular inverse, in place (row-major).
void InvertLower(std::vector<double>& l, int p) {
    // Column-by-column forward substitution. Example: l = [[2, 0], [1, 4]] gives inverse diagonal
    // 0.5 and 0.25 and inverse entry (1,0) = -(1 * 0.5) / 4 = -0.125. Every diagonal entry must be
    // nonzero.
    std::vector<double> inv(static_cast<std::size_t>(p) * p, 0.0);
    for (int j = 0; j < p; ++j) {
        inv[j * p + j] = 1.0 / l[j * p + j];
        for (int i = j + 1; i < p; ++i) {
            double s = 0;
            for (int k = j; k < i; ++k) s += l[i * p + k] * inv[k * p + j];
            inv[i * p + j] = -s / l[i * p + i];
        }
    }
    l.swap(inv);
}

}  // namespace

int ComputeMissing(Task& t, int p, int64_t n, const double* x) {
    // EM estimates the mean and covariance from incomplete rows. Data augmentation then alternates
    // drawing the missing values with drawing the parameters, once per requested copy.
    const auto& m = t.missing;
    if (m.param_count == nullptr) return kNoMissingParamCount;
    if (m.params == nullptr) return kNoMissingParams;
    if (*m.param_count != 5) return kBadMissingParamCount;
    const double em_iter = m.params[0], da_iter = m.params[1], accuracy = m.params[2], copies = m.params[3],
                 expected = m.params[4];
    // Counts must be whole numbers from 0 to 1e9.
    auto whole = [](double v) { return v >= 0 && v <= 1e9 && v == std::floor(v); };
    if (!whole(em_iter) || !whole(da_iter) || !(accuracy >= 0) || !whole(copies) || copies < 1 || !whole(expected))
        return kBadMissingParams;
    std::vector<char> missing(static_cast<std::size_t>(n) * p);
    int64_t count = 0;
    // The missing count must match the caller's expected count exactly before any output sizes are
    // checked.
    for (int64_t e = 0; e < n * p; ++e) count += missing[e] = std::bit_cast<uint64_t>(x[e]) == kMissingBits;
    if (count != static_cast<int64_t>(expected)) return kBadMissingCount;
    const int64_t ncopies = static_cast<int64_t>(copies), steps = static_cast<int64_t>(da_iter);
    if (m.simulated_count == nullptr) return kNoSimulatedCount;
    if (m.estimates_count == nullptr) return kNoEstimatesCount;
    if (*m.simulated_count != ncopies * count) return kBadSimulatedCount;
    int64_t estimates = 0;
    // Each copy and step writes p means followed by a packed covariance; the product is checked
    // for overflow before comparing with the caller's size.
    if (__builtin_mul_overflow(Packed(p) + p, ncopies * steps, &estimates) || *m.estimates_count != estimates)
        return kBadEstimatesCount;
    // Output arrays are required only when something will be written to them.
    if (count > 0 && m.simulated == nullptr) return kNoSimulatedValues;
    if (steps > 0 && m.estimates == nullptr) return kNoEstimates;

    // Rows as observations, with their missing marks.
    auto row_of = [&](int64_t r, std::vector<double>& row, std::vector<char>& mark) {
        for (int k = 0; k < p; ++k) row[k] = x[k * n + r], mark[k] = missing[k * n + r];
    };
    // EM from the observed means and variances.
    Normal nm{std::vector<double>(p, 0.0), std::vector<double>(static_cast<std::size_t>(p) * p, 0.0)};
    // The EM start uses observed-value means and variances divided by the observed count, with
    // zero covariances. Example: observed 1 and 3 give mean 2 and variance 1. Fewer than two
    // observations or zero spread start the variance at 1.
    for (int k = 0; k < p; ++k) {
        double s = 0, s2 = 0, c = 0;
        for (int64_t r = 0; r < n; ++r)
            if (!missing[k * n + r]) s += x[k * n + r], ++c;
        const double mu = c > 0 ? s / c : 0.0;
        for (int64_t r = 0; r < n; ++r)
            if (!missing[k * n + r]) s2 += (x[k * n + r] - mu) * (x[k * n + r] - mu);
        nm.mean[k] = mu;
        nm.cov[k * p + k] = c > 1 && s2 > 0 ? s2 / c : 1.0;
    }
    std::vector<double> row(p);
    std::vector<char> mark(p);
    Conditional cond;
    // The E-step fills missing values with their conditional means and adds the conditional
    // covariance to the second moments. The M-step takes mean and covariance with divisor n. An
    // em_iter of 0 keeps the starting values.
    for (int64_t it = 0; it < static_cast<int64_t>(em_iter); ++it) {
        std::vector<double> t1(p, 0.0), t2(static_cast<std::size_t>(p) * p, 0.0);
        for (int64_t r = 0; r < n; ++r) {
            row_of(r, row, mark);
            if (!Condition(nm, p, row.data(), mark, cond)) return kSingularCov;
            for (std::size_t i = 0; i < cond.mis.size(); ++i) row[cond.mis[i]] = cond.mean[i];
            for (int a = 0; a < p; ++a) {
                t1[a] += row[a];
                for (int b = 0; b < p; ++b) t2[a * p + b] += row[a] * row[b];
            }
            const int nmis = static_cast<int>(cond.mis.size());
            for (int i = 0; i < nmis; ++i)
                for (int j = 0; j < nmis; ++j) t2[cond.mis[i] * p + cond.mis[j]] += cond.cov[i * nmis + j];
        }
        double change = 0;
        for (int a = 0; a < p; ++a) {
            const double mu = t1[a] / n;
            change = std::max(change, std::fabs(mu - nm.mean[a]));
            nm.mean[a] = mu;
        }
        for (int a = 0; a < p; ++a)
            for (int b = 0; b < p; ++b) {
                const double c = t2[a * p + b] / n - nm.mean[a] * nm.mean[b];
                change = std::max(change, std::fabs(c - nm.cov[a * p + b]));
                nm.cov[a * p + b] = c;
            }
        // Stops once no mean or covariance entry moved by more than accuracy.
        if (change <= accuracy) break;
    }

    // Data augmentation: I-step draws the missing values from their
    // conditional normal, P-step draws (mean, cov) from the complete-data
    // posterior under the flat prior: cov ~ inverse Wishart(n - 1, S),
    // mean ~ N(mean of y, cov / n).
    rng::Stream* stream = nullptr;
    // The fixed seed makes repeated runs give the same imputations. The guard deletes the stream
    // on every return path below.
    if (rng::NewStream(&stream, rng::kMcg59, kImputationSeed) != rng::kOk) return kMemory;
    struct StreamGuard {
        rng::Stream*& s;
        ~StreamGuard() { rng::DeleteStream(&s); }
    } guard{stream};
    auto gauss = [&](double* r, int32_t k) { rng::Gaussian(rng::kGaussianIcdf, stream, k, r, 0.0, 1.0); };
    std::vector<double> y(static_cast<std::size_t>(n) * p), z(p);
    const int64_t per = Packed(p) + p;
    for (int64_t copy = 0; copy < ncopies; ++copy) {
        Normal cur = nm;
        // Even with zero steps, one I-step runs from the EM estimate and then stops before the
        // P-step, so no estimates are written.
        for (int64_t step = 0; step < std::max<int64_t>(steps, 1); ++step) {
            for (int64_t r = 0; r < n; ++r) {
                row_of(r, row, mark);
                if (!Condition(cur, p, row.data(), mark, cond)) return kSingularCov;
                const int nmis = static_cast<int>(cond.mis.size());
                if (nmis > 0) {
                    // Cholesky turns cond.cov into its lower factor in place. On failure the
                    // zeroed factor makes the draw equal the conditional mean.
                    if (!Cholesky(cond.cov, nmis)) {
                        // A degenerate conditional: take its mean.
                        std::fill(cond.cov.begin(), cond.cov.end(), 0.0);
                    }
                    gauss(z.data(), nmis);
                    for (int i = 0; i < nmis; ++i) {
                        double v = cond.mean[i];
                        for (int j = 0; j <= i; ++j) v += cond.cov[i * nmis + j] * z[j];
                        row[cond.mis[i]] = v;
                    }
                }
                // y keeps the column-major layout of x, with the missing entries replaced.
                for (int k = 0; k < p; ++k) y[k * n + r] = row[k];
            }
            if (steps == 0) break;
            // P-step.
            std::vector<int64_t> all(static_cast<std::size_t>(n));
            std::iota(all.begin(), all.end(), int64_t{0});
            std::vector<double> ybar, s;
            WeightedMeanCov(y.data(), n, p, nullptr, all, ybar, s);
            std::vector<double> u = Unpack(s.data(), p);
            for (double& v : u) v *= static_cast<double>(n - 1);  // scatter matrix
            if (!Cholesky(u, p)) return kSingularCov;
            // Only the lower factor is kept; zeroing the upper part lets the products below run
            // over the whole row.
            for (int i = 0; i < p; ++i)
                for (int j = i + 1; j < p; ++j) u[i * p + j] = 0.0;
            // Bartlett: A lower with A_ii^2 ~ chi2(n - 1 - i), A_ij ~ N(0, 1).
            std::vector<double> a(static_cast<std::size_t>(p) * p, 0.0);
            // A gamma draw with shape (n - 1 - i) / 2 and scale 2 is chi-square with n - 1 - i
            // degrees. The floor keeps the diagonal nonzero for InvertLower. The i normals fill
            // row i below the diagonal.
            for (int i = 0; i < p; ++i) {
                double g = 0;
                rng::Gamma(0, stream, 1, &g, (static_cast<double>(n - 1 - i)) / 2.0, 0.0, 2.0);
                a[i * p + i] = std::sqrt(std::max(g, 1e-300));
                if (i > 0) gauss(a.data() + i * p, i);
            }
            // a now holds A^-1. a[j p + k] is entry (k, j) of A^-T, and k stops at i because u is
            // lower triangular.
            InvertLower(a, p);
            // G = U A^-T; cov = G G^T.
            std::vector<double> g(static_cast<std::size_t>(p) * p, 0.0);
            for (int i = 0; i < p; ++i)
                for (int j = 0; j < p; ++j) {
                    double v = 0;
                    for (int k = 0; k <= i; ++k) v += u[i * p + k] * a[j * p + k];
                    g[i * p + j] = v;
                }
            for (int i = 0; i < p; ++i)
                for (int j = 0; j < p; ++j) {
                    double v = 0;
                    for (int k = 0; k < p; ++k) v += g[i * p + k] * g[j * p + k];
                    cur.cov[i * p + j] = v;
                }
            std::vector<double> l = cur.cov;
            // The mean is drawn as ybar + L z / sqrt(n), a normal with covariance cur.cov / n.
            if (!Cholesky(l, p)) return kSingularCov;
            gauss(z.data(), p);
            for (int i = 0; i < p; ++i) {
                double v = ybar[i];
                for (int j = 0; j <= i; ++j) v += l[i * p + j] * z[j] / std::sqrt(static_cast<double>(n));
                cur.mean[i] = v;
            }
            // Estimates are laid out copy by copy, then step by step; each block is the means
            // followed by the packed covariance.
            double* est = m.estimates + (copy * steps + step) * per;
            std::copy(cur.mean.begin(), cur.mean.end(), est);
            for (int j = 0; j < p; ++j)
                for (int i = 0; i <= j; ++i) est[p + PackedAt(i, j)] = cur.cov[i * p + j];
        }
        // The imputed values of this copy, in the data's storage order.
        int64_t at = 0;
        // Each copy writes its `count` imputed values in x's column-major order, variable by
        // variable.
        for (int64_t e = 0; e < n * p; ++e)
            if (missing[e]) m.simulated[copy * count + at++] = y[e];
    }
    return kOk;
}

}  // namespace kit::summary
