// The kit's spline engine (spline.hpp). Cubic splines are built from their
// slopes d_i at the breakpoints (Hermite form): the standard cubic solves the
// continuity of second derivatives with one condition per end (a
// tridiagonal system, cyclic when periodic); Bessel takes the slopes of local
// parabolas, Akima his weighted slopes, Hyman the standard slopes limited so
// that monotone data stay monotone. Sites outside the breakpoints use the end
// cells' polynomials; integrals are F(right) - F(left) with F the running
// integral from the first breakpoint.
#include "kit/spline/spline.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace kit::df {

// A work array that only grows, left unfilled: every entry is written
// before it is read.
class WorkArray {
public:
    double* Reserve(std::size_t n) {
        if (n > size_) {
            data_.reset(new double[n]);
            size_ = n;
        }
        return data_.get();
    }
    double* data() { return data_.get(); }

private:
    std::unique_ptr<double[]> data_;
    std::size_t size_ = 0;
};

struct Task {
    int32_t nx = 0, ny = 0;
    const double* x = nullptr;
    const double* y = nullptr;  // function f's values at y + f * nx
    int32_t order = 0, type = 0, bc_type = 0;
    double bc[2] = {0, 0};
    double* coeffs = nullptr;
    bool constructed = false;
    int32_t refused = 0;  // creation's complaint; nonzero answers every operation
    // Construction's work arrays, kept between edits (they only grow): chord
    // slopes and reciprocal cell widths, the slopes at the breakpoints and
    // the eliminated upper diagonal of the tridiagonal solve.
    WorkArray chords, inverse_widths, upper;
    std::vector<double> d;
};

namespace {

constexpr std::size_t kSearchLanes = 16, kSiteBlock = 256;

// Solves sub[i] d[i-1] + diag[i] d[i] + sup[i] d[i+1] = rhs[i] (Thomas);
// the arrays are overwritten.
void SolveTridiagonal(std::vector<double>& sub, std::vector<double>& diag, std::vector<double>& sup,
                      std::vector<double>& rhs) {
    const std::size_t n = diag.size();
    for (std::size_t i = 1; i < n; ++i) {
        const double w = sub[i] / diag[i - 1];
        diag[i] -= w * sup[i - 1];
        rhs[i] -= w * rhs[i - 1];
    }
    rhs[n - 1] /= diag[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) rhs[i] = (rhs[i] - sup[i] * rhs[i + 1]) / diag[i];
}

// The cyclic system (sub[0] couples the last unknown, sup[n-1] the first),
// by Sherman-Morrison over two tridiagonal solves.
void SolveCyclic(std::vector<double> sub, std::vector<double> diag, std::vector<double> sup, std::vector<double>& rhs) {
    const std::size_t n = diag.size();
    const double alpha = sup[n - 1], beta = sub[0], gamma = -diag[0];
    diag[0] -= gamma;
    diag[n - 1] -= alpha * beta / gamma;
    std::vector<double> u(n, 0.0);
    u[0] = gamma;
    u[n - 1] = alpha;
    std::vector<double> s2 = sub, d2 = diag, p2 = sup;
    SolveTridiagonal(sub, diag, sup, rhs);
    SolveTridiagonal(s2, d2, p2, u);
    const double fact = (rhs[0] + beta * rhs[n - 1] / gamma) / (1.0 + u[0] + beta * u[n - 1] / gamma);
    for (std::size_t i = 0; i < n; ++i) rhs[i] -= fact * u[i];
}

// One function's data with the chord slope and reciprocal width of every
// cell, each worked out once (Fill) before it is read.
struct Cells {
    const double* x;
    const double* y;
    int32_t n;  // breakpoints
    double* chords;
    double* inverse_widths;
    double h(int32_t i) const { return x[i + 1] - x[i]; }
    double slope(int32_t i) const { return chords[i]; }
    void Fill(int32_t i) const {
        inverse_widths[i] = 1.0 / (x[i + 1] - x[i]);
        chords[i] = (y[i + 1] - y[i]) * inverse_widths[i];
    }
};

// The standard cubic fills its cells inside its elimination, where the
// divisions overlap the solve's chain of dependent steps; other kinds fill
// them all first.
Cells MakeCells(Task* t, const double* y, bool fill) {
    const int32_t n = t->nx;
    const Cells c{t->x, y, n, t->chords.Reserve(n), t->inverse_widths.Reserve(n)};
    if (fill)
        for (int32_t i = 0; i + 1 < n; ++i) c.Fill(i);
    return c;
}

// Hyman's filter at breakpoint i: a slope keeps its sign with the
// neighbouring chords and at most three times the smaller of them. It
// selects rather than branches, as the signs of real data change
// unpredictably.
inline double HymanLimit(const Cells& c, int32_t i, double d) {
    const double left = c.slope(i > 0 ? i - 1 : 0), right = c.slope(i + 1 < c.n ? i : c.n - 2);
    const double sign = std::copysign(1.0, left);
    const double limit = 3.0 * std::min(std::fabs(left), std::fabs(right));
    const double kept = sign * std::min(std::max(sign * d, 0.0), limit);
    const uint64_t agree = 0 - static_cast<uint64_t>(left * right > 0.0);  // all ones, or none
    return std::bit_cast<double>(std::bit_cast<uint64_t>(kept) & agree);
}

void CubicCell(double* k, double y, double s, double ih, double d0, double d1) {
    k[0] = y;
    k[1] = d0;
    k[2] = (3.0 * s - 2.0 * d0 - d1) * ih;
    k[3] = (d0 + d1 - 2.0 * s) * ih * ih;
}

// Back substitution of the eliminated system (r, u), each cell's
// coefficients written once both its slopes are known (after Hyman's filter
// for that type: the substitution itself runs on the unfiltered slopes).
template <bool kHyman>
void BackSubstituteCells(const Cells& c, const double* r, const double* u, double* k) {
    double next = r[c.n - 1];
    double kept_next = kHyman ? HymanLimit(c, c.n - 1, next) : next;
    for (int32_t i = c.n - 1; i-- > 0;) {
        const double d = r[i] - u[i] * next;
        const double kept = kHyman ? HymanLimit(c, i, d) : d;
        CubicCell(k + 4 * static_cast<int64_t>(i), c.y[i], c.chords[i], c.inverse_widths[i], kept, kept_next);
        next = d;
        kept_next = kept;
    }
}

// End conditions of the standard cubic, as one row each.
struct EndRow {
    double a, b, rhs;  // a d_end + b d_next = rhs
};

// A quadratic value fixes the spline at the midpoint of an end cell. For a
// Hermite cubic over a cell of width h, p(h/2) = (y_0 + y_1)/2 + h (d_0 - d_1)/8,
// so the value q gives d_end - d_next = +-8 (q - mean) / h (minus at the
// right end, where the cell runs from d_next to d_end).
EndRow MidpointRow(double y0, double y1, double h, double q, double sign) {
    return {1.0, -1.0, sign * 8.0 * (q - 0.5 * (y0 + y1)) / h};
}

void BesselSlopes(const Cells& c, std::vector<double>& d);

// The standard cubic's slopes into d; with *eliminated the system is only
// brought to upper form (d holds the right-hand side, `upper` the upper
// diagonal, unit diagonal), and the back substitution is the caller's.
int32_t StandardSlopes(const Cells& c, int32_t bc_type, const double* bc, std::vector<double>& d, WorkArray& upper,
                       bool* eliminated) {
    const int32_t n = c.n;
    *eliminated = false;
    if (bc_type & kBcPeriodic) {
        for (int32_t i = 0; i + 1 < n; ++i) c.Fill(i);
        if (c.y[0] != c.y[n - 1]) return kNotPeriodic;
        // Unknowns d_0..d_{n-2}; d_{n-1} = d_0.
        const int32_t m = n - 1;
        std::vector<double> sub(m), diag(m), sup(m), rhs(m);
        for (int32_t i = 0; i < m; ++i) {
            const int32_t prev = i == 0 ? m - 1 : i - 1;
            const double hp = c.h(prev), hi = c.h(i);
            sub[i] = hi;
            diag[i] = 2.0 * (hp + hi);
            sup[i] = hp;
            rhs[i] = 3.0 * (hi * c.slope(prev) + hp * c.slope(i));
        }
        if (m == 1) {
            d.assign(n, 0.0);
            return 0;
        }
        if (m == 2) {
            // Both rows couple the same two unknowns.
            const double a00 = diag[0], a01 = sub[0] + sup[0], a10 = sub[1] + sup[1], a11 = diag[1];
            const double det = a00 * a11 - a01 * a10;
            d = {(rhs[0] * a11 - a01 * rhs[1]) / det, (a00 * rhs[1] - a10 * rhs[0]) / det, 0.0};
            d[2] = d[0];
            return 0;
        }
        SolveCyclic(sub, diag, sup, rhs);
        d.assign(rhs.begin(), rhs.end());
        d.push_back(d[0]);
        return 0;
    }
    // The cells the end rows read; the rest are filled on the way.
    for (int32_t i : {0, 1, n - 3, n - 2})
        if (i >= 0 && i + 1 < n) c.Fill(i);
    // One condition per end; values are taken in order, left first.
    int32_t used = 0;
    auto take = [&] { return bc[used++]; };
    const double h0 = c.h(0), hl = c.h(n - 2), s0 = c.slope(0), sl = c.slope(n - 2);
    EndRow left, right;
    // Not-a-knot over three breakpoints leaves one cubic through three
    // points: the parabola through them, as the usual references take it.
    if ((bc_type & kBcNotAKnot) && n == 3) {
        BesselSlopes(c, d);
        return 0;
    }
    const bool nak = (bc_type & kBcNotAKnot) && n >= 4;
    if (nak) {
        const double h1 = c.h(1), sum = h0 + h1;
        left = {h1, sum, ((h0 + 2.0 * sum) * h1 * s0 + h0 * h0 * c.slope(1)) / sum};
    } else if (bc_type & (kBcFreeEnd | kBcNotAKnot)) {
        left = {2.0, 1.0, 3.0 * s0};
    } else if (bc_type & kBcFirstLeft) {
        left = {1.0, 0.0, take()};
    } else if (bc_type & kBcSecondLeft) {
        left = {2.0, 1.0, 3.0 * s0 - take() * h0 / 2.0};
    } else if (bc_type & kBcQuadratic) {
        left = MidpointRow(c.y[0], c.y[1], h0, take(), 1.0);
    } else {
        return kBadBoundary;
    }
    if (nak) {
        const double hm = c.h(n - 3), sum = hm + hl;
        right = {hm, sum, (hl * hl * c.slope(n - 3) + (2.0 * sum + hl) * hm * sl) / sum};
    } else if (bc_type & (kBcFreeEnd | kBcNotAKnot)) {
        right = {2.0, 1.0, 3.0 * sl};
    } else if (bc_type & kBcFirstRight) {
        right = {1.0, 0.0, take()};
    } else if (bc_type & kBcSecondRight) {
        right = {2.0, 1.0, 3.0 * sl + take() * hl / 2.0};
    } else if ((bc_type & kBcQuadratic) && n == 2 && !(bc_type & (kBcFirstLeft | kBcSecondLeft))) {
        // One cell: both midpoints are the same point, and the two rows
        // would be one. Take the parabola through the ends and that value.
        right = {1.0, 1.0, 2.0 * sl};
    } else if (bc_type & kBcQuadratic) {
        right = MidpointRow(c.y[n - 1], c.y[n - 2], hl, take(), -1.0);
    } else {
        return kBadBoundary;
    }
    if (n == 2 && !(bc_type & (kBcFirstLeft | kBcFirstRight | kBcSecondLeft | kBcSecondRight | kBcQuadratic))) {
        d.assign(2, s0);  // a line
        return 0;
    }
    // Thomas elimination with the rows made as it goes: row i (0 < i < n-1)
    // is h_i d_{i-1} + 2 (h_{i-1} + h_i) d_i + h_{i-1} d_{i+1}
    // = 3 (h_i s_{i-1} + h_{i-1} s_i); one reciprocal per row.
    d.resize(n);
    double *r = d.data(), *u = upper.Reserve(n);
    double inv = 1.0 / left.a;
    u[0] = left.b * inv;
    r[0] = left.rhs * inv;
    for (int32_t i = 1; i + 1 < n; ++i) {
        c.Fill(i);
        const double hp = c.x[i] - c.x[i - 1], hi = c.x[i + 1] - c.x[i];
        inv = 1.0 / (2.0 * (hp + hi) - hi * u[i - 1]);
        u[i] = hp * inv;
        r[i] = (3.0 * (hi * c.chords[i - 1] + hp * c.chords[i]) - hi * r[i - 1]) * inv;
    }
    r[n - 1] = (right.rhs - right.b * r[n - 2]) / (right.a - right.b * u[n - 2]);
    *eliminated = true;
    return 0;
}

// Slopes of the quadratic spline with continuous first derivative through
// the data: each cell's parabola fixes the next slope, d_{i+1} = 2 s_i - d_i,
// so one condition at the left end decides: the first or second derivative
// there, a free end (second derivative 0), not-a-knot (the first two cells
// share one parabola), or the value q at the first cell's midpoint, where
// p(h/2) = (3 y_0 + y_1 + d_0 h) / 4.
int32_t QuadraticSlopes(const Cells& c, int32_t bc_type, const double* bc, std::vector<double>& d) {
    const int32_t n = c.n;
    const double h0 = c.h(0), s0 = c.slope(0);
    double d0;
    if ((bc_type & kBcNotAKnot) && n >= 3) {
        const double h1 = c.h(1);
        d0 = (s0 / h0 + (2.0 * s0 - c.slope(1)) / h1) / (1.0 / h0 + 1.0 / h1);
    } else if (bc_type & kBcFirstLeft) {
        d0 = bc[0];
    } else if (bc_type & kBcSecondLeft) {
        d0 = s0 - bc[0] * h0 / 2.0;
    } else if (bc_type & (kBcFreeEnd | kBcNotAKnot)) {
        d0 = s0;
    } else if (bc_type & kBcQuadratic) {
        d0 = (4.0 * bc[0] - 3.0 * c.y[0] - c.y[1]) / h0;
    } else {
        return kBadBoundary;
    }
    d.assign(n, d0);
    for (int32_t i = 0; i + 1 < n; ++i) d[i + 1] = 2.0 * c.slope(i) - d[i];
    return 0;
}

// Slopes of the parabola through three neighbours (ends: through the first
// or last three).
void BesselSlopes(const Cells& c, std::vector<double>& d) {
    const int32_t n = c.n;
    d.assign(n, c.slope(0));
    if (n < 3) return;
    for (int32_t i = 1; i + 1 < n; ++i) {
        const double hp = c.h(i - 1), hi = c.h(i);
        d[i] = (hi * c.slope(i - 1) + hp * c.slope(i)) / (hp + hi);
    }
    const double h0 = c.h(0), h1 = c.h(1);
    d[0] = ((2.0 * h0 + h1) * c.slope(0) - h0 * c.slope(1)) / (h0 + h1);
    const double hl = c.h(n - 2), hm = c.h(n - 3);
    d[n - 1] = ((2.0 * hl + hm) * c.slope(n - 2) - hl * c.slope(n - 3)) / (hl + hm);
}

// Akima's slopes with two extrapolated chords at each end.
void AkimaSlopes(const Cells& c, std::vector<double>& d) {
    const int32_t n = c.n;
    std::vector<double> m(n + 3);
    for (int32_t i = 0; i + 1 < n; ++i) m[i + 2] = c.slope(i);
    if (n == 2) {
        d.assign(2, m[2]);
        return;
    }
    m[1] = 2.0 * m[2] - m[3];
    m[0] = 2.0 * m[1] - m[2];
    m[n + 1] = 2.0 * m[n] - m[n - 1];
    m[n + 2] = 2.0 * m[n + 1] - m[n];
    std::vector<double> dm(n + 2);
    double largest = 0.0;
    for (int32_t i = 0; i < n + 2; ++i) dm[i] = std::fabs(m[i + 1] - m[i]);
    for (int32_t i = 0; i < n; ++i) largest = std::max(largest, dm[i + 2] + dm[i]);
    d.resize(n);
    for (int32_t i = 0; i < n; ++i) {
        const double f1 = dm[i + 2], f2 = dm[i], f12 = f1 + f2;
        d[i] = f12 > 1e-9 * largest ? (f1 * m[i + 1] + f2 * m[i + 2]) / f12 : 0.5 * (m[i + 3] + m[i]);
    }
}

// Hyman's filter over slopes solved whole (periodic, or a single cell).
void HymanFilter(const Cells& c, std::vector<double>& d) {
    const int32_t n = c.n;
    for (int32_t i = 0; i < n; ++i) d[i] = HymanLimit(c, i, d[i]);
}

// The cells holding m sites: for each, the last breakpoint <= site (< site
// for the left-continuous steps), clamped to the cells there are. A
// branch-free halving search run for the m sites in lockstep (the halving
// steps depend on nx only), so their cache misses overlap instead of
// queueing one search behind the other.
template <bool kStrict>
void CellsOf(const Task* t, const double* sites, std::size_t m, int32_t* cells) {
    std::size_t pos[kSearchLanes] = {};
    for (std::size_t len = static_cast<std::size_t>(t->nx); len > 1;) {
        const std::size_t half = len / 2;
        for (std::size_t k = 0; k < m; ++k) {
            const double at = t->x[pos[k] + half];
            pos[k] = (kStrict ? at < sites[k] : at <= sites[k]) ? pos[k] + half : pos[k];
        }
        len -= half;
    }
    for (std::size_t k = 0; k < m; ++k) cells[k] = std::min(static_cast<int32_t>(pos[k]), t->nx - 2);
}

// Ascending sites (a grid, sorted data) are walked instead: each cell is
// found from the one before, so a block costs one search and a pass over
// the breakpoints it spans. The same cells as the search, which finds the
// last breakpoint <= site, or the first when there is none.
template <bool kStrict>
bool WalkAscending(const Task* t, const double* sites, std::size_t m, int32_t* cells) {
    for (std::size_t k = 1; k < m; ++k)
        if (!(sites[k - 1] <= sites[k])) return false;  // also when a NaN is among them
    CellsOf<kStrict>(t, sites, 1, cells);
    std::size_t pos = static_cast<std::size_t>(cells[0]);
    const auto nx = static_cast<std::size_t>(t->nx);
    const int32_t last = t->nx - 2;
    auto before = [](double at, double s) { return kStrict ? at < s : at <= s; };
    for (std::size_t k = 0; k < m; ++k) {
        const double s = sites[k];
        // A few steps, then a search over the rest: a long jump costs a
        // search, not a pass.
        for (int steps = 0; pos + 1 < nx && before(t->x[pos + 1], s); ++pos) {
            if (++steps == 8) {
                pos = static_cast<std::size_t>(
                    std::partition_point(t->x + pos + 1, t->x + nx, [&](double at) { return before(at, s); }) - t->x -
                    1);
                break;
            }
        }
        cells[k] = std::min(static_cast<int32_t>(pos), last);
    }
    return true;
}

void CellsOf(const Task* t, const double* sites, std::size_t m, int32_t* cells) {
    const bool strict = t->type == kTypeStepLeft;
    if (m > kSearchLanes &&
        (strict ? WalkAscending<true>(t, sites, m, cells) : WalkAscending<false>(t, sites, m, cells)))
        return;
    for (std::size_t i = 0; i < m; i += kSearchLanes) {
        const std::size_t lanes = std::min(kSearchLanes, m - i);
        if (strict) CellsOf<true>(t, sites + i, lanes, cells + i);
        else CellsOf<false>(t, sites + i, lanes, cells + i);
    }
}

int32_t CellOf(const Task* t, double site) {
    int32_t cell = 0;
    CellsOf(t, &site, 1, &cell);
    return cell;
}

const double* CellCoeffs(const Task* t, int32_t f, int32_t i) {
    return t->coeffs + (static_cast<int64_t>(f) * (t->nx - 1) + i) * t->order;
}

double Value(const double* c, int32_t order, double u) {
    double v = c[order - 1];
    for (int32_t k = order - 1; k-- > 0;) v = v * u + c[k];
    return v;
}

// Integral of a cell's polynomial from its left breakpoint over u.
double CellIntegral(const double* c, int32_t order, double u) {
    double v = c[order - 1] / order;
    for (int32_t k = order - 1; k-- > 0;) v = v * u + c[k] / (k + 1);
    return v * u;
}

// A look-up table answers only at the breakpoints themselves.
int32_t LookUp(const Task* t, const double* sites, int32_t m, const int32_t* cells, double* r, int32_t stride) {
    for (int32_t k = 0; k < m; ++k) {
        const int32_t cell = cells[k];
        const int32_t at = sites[k] == t->x[cell] ? cell : sites[k] == t->x[cell + 1] ? cell + 1 : -1;
        if (at < 0) return kBadLookUpSite;
        for (int32_t f = 0; f < t->ny; ++f)
            r[static_cast<int64_t>(f) * stride + k] = t->y[static_cast<int64_t>(f) * t->nx + at];
    }
    return 0;
}

}  // namespace

namespace {

int32_t CheckTaskData(int32_t nx, const double* x, int32_t ny, const double* y) {
    if (nx < 2) return kBadNx;
    if (x == nullptr) return kNoBreakpoints;
    for (int32_t i = 1; i < nx; ++i)
        if (!(x[i] > x[i - 1])) return kBadPartition;
    if (ny < 1) return kBadNy;
    if (y == nullptr) return kNoValues;
    return 0;
}

}  // namespace

// A refused task is still made: it holds its complaint and answers it to
// every later operation, so a caller that keeps it hears why.
int32_t NewTask(Task** task, int32_t nx, const double* x, int32_t /*xhint*/, int32_t ny, const double* y,
                int32_t /*yhint*/) {
    if (task == nullptr) return kNullTask;
    *task = nullptr;
    Task* t = new (std::nothrow) Task;
    if (t == nullptr) return kMemory;
    t->refused = CheckTaskData(nx, x, ny, y);
    if (t->refused == 0) {
        t->nx = nx;
        t->ny = ny;
        t->x = x;
        t->y = y;
    }
    *task = t;
    return t->refused;
}

int32_t EditPPSpline(Task* t, int32_t order, int32_t type, int32_t bc_type, const double* bc, int32_t ic_type,
                     const double* ic, double* coeffs, int32_t /*coeff_hint*/) {
    if (t == nullptr) return kNullTask;
    if (t->refused != 0) return t->refused;
    t->constructed = false;
    if (order < 0 || order > kOrderCubic) return kBadOrder;
    if (type < kTypeDefault || type > kTypeHyman) return kBadType;
    if (type == kTypeHermite && ic_type != kIcNone && ic == nullptr) return kNoInternalConditions;
    if (type == kTypeHermite) return kNoInternalConditions;
    if (bc_type < 0 || bc_type >= 2 * kBcQuadratic) return kBadBoundary;
    if (bc_type != kBcNone && bc == nullptr) return kNoBoundaryValues;
    if (coeffs == nullptr) return kNoCoefficients;
    t->order = order;
    t->type = type;
    t->bc_type = bc_type;
    if (bc != nullptr) t->bc[0] = bc[0], t->bc[1] = bc[1];
    t->coeffs = coeffs;
    return 0;
}

// Construction proper; its work arrays grow with nx and may throw.
static int32_t ConstructSplines(Task* t) {
    if (t->coeffs == nullptr) return kNoCoefficients;
    const int32_t order = t->order, type = t->type;
    // Look-up tables and steps hold one value per cell, whatever the order.
    const bool step = type == kTypeStepRight || type == kTypeStepLeft || type == kTypeLookUp;
    if (order < kOrderLinear) return kBadOrder;
    if (order == kOrderQuadratic && type != kTypeDefault && type != kTypeSubbotin && !step) return kBadType;
    if (order == kOrderCubic && type != kTypeDefault && type != kTypeNatural && type != kTypeBessel &&
        type != kTypeAkima && type != kTypeHyman && !step)
        return kBadType;
    if (order == kOrderLinear && type != kTypeDefault && !step) return kBadType;
    std::vector<double>& d = t->d;
    for (int32_t f = 0; f < t->ny; ++f) {
        const bool standard = order == kOrderCubic && !step && type != kTypeBessel && type != kTypeAkima;
        const Cells c = MakeCells(t, t->y + static_cast<int64_t>(f) * t->nx, !standard);
        double* k = t->coeffs + static_cast<int64_t>(f) * (t->nx - 1) * order;
        if (order == kOrderQuadratic && !step) {
            if (int32_t st = QuadraticSlopes(c, t->bc_type, t->bc, d)) return st;
        }
        if (order == kOrderCubic && !step) {
            if (type == kTypeBessel) {
                BesselSlopes(c, d);
            } else if (type == kTypeAkima) {
                AkimaSlopes(c, d);
            } else {
                bool eliminated = false;
                if (int32_t st = StandardSlopes(c, t->bc_type, t->bc, d, t->upper, &eliminated)) return st;
                if (eliminated) {
                    if (type == kTypeHyman) BackSubstituteCells<true>(c, d.data(), t->upper.data(), k);
                    else BackSubstituteCells<false>(c, d.data(), t->upper.data(), k);
                    continue;
                }
                if (type == kTypeHyman) HymanFilter(c, d);
            }
        }
        if (step) {
            for (int32_t i = 0; i + 1 < c.n; ++i, k += order) {
                std::fill(k, k + order, 0.0);
                k[0] = type == kTypeStepLeft ? c.y[i + 1] : c.y[i];
            }
        } else if (order == kOrderLinear) {
            for (int32_t i = 0; i + 1 < c.n; ++i, k += order) k[0] = c.y[i], k[1] = c.chords[i];
        } else if (order == kOrderQuadratic) {
            for (int32_t i = 0; i + 1 < c.n; ++i, k += order)
                k[0] = c.y[i], k[1] = d[i], k[2] = (c.chords[i] - d[i]) * c.inverse_widths[i];
        } else {
            for (int32_t i = 0; i + 1 < c.n; ++i, k += order)
                CubicCell(k, c.y[i], c.chords[i], c.inverse_widths[i], d[i], d[i + 1]);
        }
    }
    t->constructed = true;
    return 0;
}

int32_t Construct(Task* t, int32_t /*format*/, int32_t /*method*/) {
    if (t == nullptr) return kNullTask;
    if (t->refused != 0) return t->refused;
    try {
        return ConstructSplines(t);
    } catch (const std::bad_alloc&) {
        return kMemory;
    }
}

int32_t Interpolate(Task* t, int32_t /*type*/, int32_t /*method*/, int32_t nsite, const double* site,
                    int32_t /*sitehint*/, int32_t /*ndorder*/, const int32_t* /*dorder*/, const double* /*datahint*/,
                    double* r, int32_t /*rhint*/, int32_t* /*cell*/) {
    if (t == nullptr) return kNullTask;
    if (t->refused != 0) return t->refused;
    if (nsite < 0) return kBadSiteCount;
    if (site == nullptr) return kNoSites;
    if (r == nullptr) return kNoInterpolationResults;
    if (!t->constructed) return kNoCoefficients;
    int32_t cells[kSiteBlock];
    for (int32_t i0 = 0; i0 < nsite; i0 += static_cast<int32_t>(kSiteBlock)) {
        const auto m = static_cast<int32_t>(std::min<int64_t>(kSiteBlock, nsite - i0));
        CellsOf(t, site + i0, static_cast<std::size_t>(m), cells);
        if (t->type == kTypeLookUp) {
            if (int32_t st = LookUp(t, site + i0, m, cells, r + i0, nsite)) return st;
            continue;
        }
        for (int32_t f = 0; f < t->ny; ++f)
            for (int32_t k = 0; k < m; ++k) {
                const int32_t i = i0 + k, cell = cells[k];
                r[static_cast<int64_t>(f) * nsite + i] = Value(CellCoeffs(t, f, cell), t->order, site[i] - t->x[cell]);
            }
    }
    return 0;
}

int32_t Integrate(Task* t, int32_t /*method*/, int32_t nlim, const double* llim, int32_t /*llimhint*/,
                  const double* rlim, int32_t /*rlimhint*/, const double* /*ldatahint*/, const double* /*rdatahint*/,
                  double* r, int32_t /*rhint*/) {
    if (t == nullptr) return kNullTask;
    if (t->refused != 0) return t->refused;
    if (nlim < 0) return kBadLimitCount;
    if (llim == nullptr) return kNoLeftLimits;
    if (rlim == nullptr) return kNoRightLimits;
    if (r == nullptr) return kNoIntegrationResults;
    if (!t->constructed) return kNoCoefficients;
    std::vector<double> running;
    try {
        if (nlim > 0) running.assign(t->nx, 0.0);
    } catch (const std::bad_alloc&) {
        return kMemory;
    }
    for (int32_t f = 0; f < t->ny; ++f) {
        if (nlim == 0) break;
        for (int32_t i = 0; i + 1 < t->nx; ++i)
            running[i + 1] = running[i] + CellIntegral(CellCoeffs(t, f, i), t->order, t->x[i + 1] - t->x[i]);
        auto integral = [&](double at) {
            const int32_t cell = CellOf(t, at);
            return running[cell] + CellIntegral(CellCoeffs(t, f, cell), t->order, at - t->x[cell]);
        };
        for (int32_t i = 0; i < nlim; ++i)
            r[static_cast<int64_t>(f) * nlim + i] = integral(rlim[i]) - integral(llim[i]);
    }
    return 0;
}

int32_t DeleteTask(Task** task) {
    if (task == nullptr || *task == nullptr) return kNullTask;
    delete *task;
    *task = nullptr;
    return 0;
}

}  // namespace kit::df
