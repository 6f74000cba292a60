// Contour-integral subspace iteration. With the circle z(t) = c + r e^{it}
// over [emin, emax], the spectral projector onto the eigenvectors inside is
// (1/2 pi) Int_0^{2 pi} r e^{it} (z B - A)^{-1} B dt. Gauss-Legendre nodes on
// the upper half give it for real problems as sum (w/2) Re[r e^{it} Q_j],
// since the lower half holds the conjugates; for Hermitian problems the lower
// half's resolvent is the conjugate transpose of the upper one's, so each node
// adds (w/4)(r e^{it} Q_j + r e^{-it} Q'_j) with Q'_j from the same factors.
// Each pass filters the current vectors Y (Q = P B Y) and runs Rayleigh-Ritz
// on Q; the Ritz vectors are the next Y. A Ritz vector whose residual is
// already below the vector target passes through a pass unfiltered: the
// filter would only scale it. Each node's factors are made once and serve
// every pass, all of a pass's right-hand sides in one blocked solve.
#include "kit/eigen/contour_eigen.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <new>
#include <numeric>
#include <type_traits>
#include <vector>

#include "kit/dense/dense.hpp"
#include "kit/eigen/contour_eigen_factor.hpp"
#include "kit/sparse/sparse_direct.hpp"

namespace kit {
namespace {

using Cx = std::complex<double>;

constexpr int kSilent = 0, kPoints = 1, kTolerance = 2, kLoops = 3, kStart = 4, kRule = 5, kSingle = 6;

constexpr int kRealPositive = 2, kHermitianPositive = 4;

// Directions whose B-norm squared is below this share of the largest are
// dependent: the filter has left nothing of them but rounding.
constexpr double kDependent = 1e-13;

struct Failure {
    int info;
};

template <class T>
inline constexpr bool kReal = std::is_same_v<T, double>;

inline double Conj(double v) { return v; }
inline Cx Conj(Cx v) { return std::conj(v); }
inline double Real(double v) { return v; }
inline double Real(Cx v) { return v.real(); }

// The library's complex record and std::complex share their layout.
inline ZelComplex* Z(Cx* p) { return reinterpret_cast<ZelComplex*>(p); }
inline const ZelComplex* Z(const Cx* p) { return reinterpret_cast<const ZelComplex*>(p); }
inline double* Z(double* p) { return p; }
inline const double* Z(const double* p) { return p; }
inline double Scalar(double v) { return v; }
inline ZelComplex Scalar(Cx v) { return {v.real(), v.imag()}; }

// C = op(A) B, op the conjugate transpose or none.
template <class T>
void Product(bool adjoint, int m, int n, int k, const T* a, int lda, const T* b, int ldb, T* c) {
    Gemm(adjoint ? (kReal<T> ? 'T' : 'C') : 'N', 'N', m, n, k, Scalar(T{1}), Z(a), lda, Z(b), ldb, Scalar(T{0}), Z(c),
         m);
}

int Eigen(int n, double* a, double* w) {
    std::vector<double> work(static_cast<size_t>(std::max(1, 66 * n)));
    return Syev('V', 'U', n, a, w, work.data(), static_cast<int>(work.size()), nullptr);
}
int Eigen(int n, Cx* a, double* w) {
    std::vector<Cx> work(static_cast<size_t>(std::max(1, 65 * n)));
    std::vector<double> rwork(static_cast<size_t>(std::max(1, 3 * n)));
    return Heev('V', 'U', n, Z(a), w, Z(work.data()), static_cast<int>(work.size()), rwork.data());
}
// A matrix given by its upper triangle.
template <class T>
struct Upper {
    const T* v;
    const int* ia;
    const int* ja;
};

// Row starts from 1 and never falling, columns in row..n: what every later
// read relies on. Repeated columns are found when the union is built.
bool PatternSound(int n, const int* ia, const int* ja) {
    if (ia == nullptr || ja == nullptr || ia[0] != 1) return false;
    for (int i = 0; i < n; ++i)
        if (ia[i + 1] < ia[i]) return false;
    for (int i = 0; i < n; ++i)
        for (int k = ia[i] - 1; k < ia[i + 1] - 1; ++k)
            if (ja[k] < i + 1 || ja[k] > n) return false;
    return true;
}

// Y = M X for m columns, M symmetric or Hermitian from its upper triangle.
template <class T>
void UpperProduct(int n, const Upper<T>& mat, int cols, const T* x, T* y) {
    std::fill(y, y + static_cast<size_t>(n) * cols, T{});
    for (int c = 0; c < cols; ++c) {
        const T* xc = x + static_cast<size_t>(c) * n;
        T* yc = y + static_cast<size_t>(c) * n;
        for (int i = 0; i < n; ++i) {
            T acc{};
            const T xi = xc[i];
            for (int k = mat.ia[i] - 1; k < mat.ia[i + 1] - 1; ++k) {
                const int j = mat.ja[k] - 1;
                const T v = mat.v[k];
                if (j == i) {
                    acc += Real(v) * xi;
                } else {
                    acc += v * xc[j];
                    yc[j] += Conj(v) * xi;
                }
            }
            yc[i] += acc;
        }
    }
}

// z B - A on the union of the two patterns, upper triangle, rows sorted.
// Each slot names its sources in A and B.
struct ShiftedPattern {
    std::vector<int> ia, ja;
    std::vector<int> fromA, fromB;  // source slot, -1 none
};

// Returns false when a row repeats a column.
bool BuildShifted(int n, const int* ia, const int* ja, const int* ib, const int* jb, ShiftedPattern& s) {
    struct Entry {
        int col, a, b;
    };
    s.ia.assign(static_cast<size_t>(n) + 1, 1);
    s.ja.clear();
    s.fromA.clear();
    s.fromB.clear();
    const size_t most = static_cast<size_t>(ia[n] - 1) + static_cast<size_t>(ib[n] - 1);
    s.ja.reserve(most);
    s.fromA.reserve(most);
    s.fromB.reserve(most);
    std::vector<Entry> row;
    auto put = [&](const Entry& e) {
        s.ja.push_back(e.col);
        s.fromA.push_back(e.a);
        s.fromB.push_back(e.b);
    };
    for (int i = 0; i < n; ++i) {
        row.clear();
        for (int k = ia[i] - 1; k < ia[i + 1] - 1; ++k) row.push_back({ja[k], k, -1});
        for (int k = ib[i] - 1; k < ib[i + 1] - 1; ++k) row.push_back({jb[k], -1, k});
        std::sort(row.begin(), row.end(), [](const Entry& l, const Entry& r) {
            return l.col != r.col ? l.col < r.col : l.a > r.a;  // A's entry first
        });
        for (size_t p = 0; p < row.size(); ++p) {
            if (p + 1 < row.size() && row[p + 1].col == row[p].col) {
                // One from each matrix merges; any other repeat is a fault.
                if (row[p].a < 0 || row[p + 1].b < 0 || (p + 2 < row.size() && row[p + 2].col == row[p].col))
                    return false;
                put({row[p].col, row[p].a, row[p + 1].b});
                ++p;
            } else {
                put(row[p]);
            }
        }
        s.ia[i + 1] = static_cast<int>(s.ja.size()) + 1;
    }
    return true;
}

// P_q(x) and its derivative, by the three-term recurrence.
void Legendre(int q, double x, double& p, double& dp) {
    double p0 = 1.0, p1 = x;
    for (int k = 2; k <= q; ++k) {
        const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
    }
    p = p1;
    dp = q * (x * p1 - p0) / (x * x - 1.0);
}

// Gauss-Legendre nodes and weights on [-1, 1], by Newton's method on P_q.
void GaussLegendre(int q, std::vector<double>& t, std::vector<double>& w) {
    t.assign(static_cast<size_t>(q), 0.0);
    w.assign(static_cast<size_t>(q), 0.0);
    for (int i = 0; i < q; ++i) {
        double x = std::cos(M_PI * (i + 0.75) / (q + 0.5));
        double p = 0.0, dp = 1.0;
        for (int it = 0; it < 100; ++it) {
            Legendre(q, x, p, dp);
            const double dx = p / dp;
            x -= dx;
            if (std::fabs(dx) < 1e-16) break;
        }
        Legendre(q, x, p, dp);
        t[i] = x;
        w[i] = 2.0 / ((1.0 - x * x) * dp * dp);
    }
}

bool PointsAllowed(int q) {
    for (int v : {3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48})
        if (q == v) return true;
    return false;
}

// The first bad entry as 100 + i, else 0.
int CheckParams(const int* fpm) {
    if (fpm[kSilent] != 0 && fpm[kSilent] != 1) return 100 + kSilent;
    if (!PointsAllowed(fpm[kPoints])) return 100 + kPoints;
    if (fpm[kTolerance] < 0 || fpm[kTolerance] > 16) return 100 + kTolerance;
    if (fpm[kLoops] < 0) return 100 + kLoops;
    if (fpm[kStart] != 0 && fpm[kStart] != 1) return 100 + kStart;
    if (fpm[kRule] != 0 && fpm[kRule] != 1) return 100 + kRule;
    return 0;
}

int FromSparse(int error) { return error == kSparseMemory ? -1 : -2; }

// A fixed-seed stream (splitmix64) for the start subspace, uniform in [-1, 1).
struct StartStream {
    uint64_t state = 0x5EEDF00DCAFEULL;
    double Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-52 - 1.0;
    }
    template <class T>
    T Value() {
        if constexpr (kReal<T>) return Next();
        else {
            const double re = Next();
            return Cx{re, Next()};
        }
    }
};

// Whether B is positive definite: a Cholesky factorisation by the sparse solver.
template <class T>
int CheckPositive(int n, const Upper<T>& b) {
    void* handle[kSparseHandleWords] = {};
    int params[kSparseParams] = {};
    int error = 0;
    SparseDirect(handle, 1, 1, kReal<T> ? kRealPositive : kHermitianPositive, 12, n, b.v, b.ia, b.ja, nullptr, 1,
                 params, 0, nullptr, nullptr, &error);
    int dummy = 0;
    SparseDirect(handle, 1, 1, 0, -1, n, nullptr, nullptr, nullptr, nullptr, 1, params, 0, nullptr, nullptr, &dummy);
    if (error == kSparseZeroPivot) return -4;
    return error == kSparseOk ? 0 : FromSparse(error);
}

template <class T>
struct Problem {
    int n, m0;
    Upper<T> a, b;
    double emin, emax;
    int* fpm;
};

template <class T>
struct Outcome {
    double epsout = 1.0;
    int loop = 0, m = 0, info = 0;
};

// The first k columns of q become an orthonormal basis of their span by
// classical Gram-Schmidt run twice on columns scaled to unit length: stable
// columnwise, so a short column keeps its own digits. A column with nothing
// left beyond rounding is dropped. Returns the basis' size.
template <class T>
int GramSchmidt(int n, int k, std::vector<T>& q, std::vector<T>& h) {
    h.resize(static_cast<size_t>(k));
    int kept = 0;
    for (int j = 0; j < k; ++j) {
        T* v = q.data() + static_cast<size_t>(j) * n;
        double norm = 0.0;
        for (int i = 0; i < n; ++i) norm += std::norm(v[i]);
        if (!(norm > 0) || !std::isfinite(norm)) continue;
        norm = 1.0 / std::sqrt(norm);
        for (int i = 0; i < n; ++i) v[i] *= norm;
        for (int twice = 0; twice < 2 && kept > 0; ++twice) {
            Product(true, kept, 1, n, q.data(), n, v, n, h.data());
            Gemm('N', 'N', n, 1, kept, Scalar(T{-1}), Z(q.data()), n, Z(h.data()), kept, Scalar(T{1}), Z(v), n);
        }
        double rest = 0.0;
        for (int i = 0; i < n; ++i) rest += std::norm(v[i]);
        if (!(rest > kDependent * kDependent)) continue;  // only rounding left
        rest = 1.0 / std::sqrt(rest);
        T* to = q.data() + static_cast<size_t>(kept) * n;
        for (int i = 0; i < n; ++i) to[i] = v[i] * rest;
        ++kept;
    }
    return kept;
}

// The first k columns of q, orthonormal, become B-orthonormal by the
// eigenvectors of their B-inner products; bq receives B times the basis, tmp
// is scratch of q's size. Returns the basis' size.
template <class T>
int Orthonormalise(const Problem<T>& pr, int k, std::vector<T>& q, std::vector<T>& bq, std::vector<T>& tmp) {
    const int n = pr.n;
    UpperProduct(n, pr.b, k, q.data(), bq.data());
    std::vector<T> g(static_cast<size_t>(k) * k);
    Product(true, k, k, n, q.data(), n, bq.data(), n, g.data());
    std::vector<double> s(static_cast<size_t>(k));
    if (Eigen(k, g.data(), s.data()) != 0) throw Failure{-3};
    const double smax = s[k - 1];
    if (!(smax > 0) || !std::isfinite(smax)) throw Failure{-3};
    int first = 0;
    while (first < k && !(s[first] > smax * kDependent)) ++first;
    const int kept = k - first;
    T* v = g.data() + static_cast<size_t>(first) * k;
    for (int j = 0; j < kept; ++j) {
        const double f = 1.0 / std::sqrt(s[first + j]);
        for (int i = 0; i < k; ++i) v[static_cast<size_t>(j) * k + i] *= f;
    }
    Product(false, n, kept, k, q.data(), n, v, k, tmp.data());
    Product(false, n, kept, k, bq.data(), n, v, k, q.data());
    std::swap(q, tmp);
    std::swap(bq, tmp);
    return kept;
}

// The Rayleigh-Ritz step: Q's span into B-orthonormal Ritz pairs, inside the
// interval first. x, ax, bx receive X, A X, B X (n x m0); the lost columns
// are zero. The filter leaves Q's columns of very different lengths: an
// orthonormalisation through their inner products alone would square that
// spread and cost the vectors half their digits, so Gram-Schmidt comes first.
template <class T>
void RayleighRitz(const Problem<T>& pr, std::vector<T>& q, std::vector<T>& aq, std::vector<T>& bq, std::vector<T>& x,
                  std::vector<T>& ax, std::vector<T>& bx, std::vector<double>& lambda, int& kept) {
    const int n = pr.n, m0 = pr.m0;
    std::vector<T> h;
    int k = GramSchmidt(n, m0, q, h);
    if (k == 0) throw Failure{-3};
    k = Orthonormalise(pr, k, q, bq, x);
    UpperProduct(n, pr.a, k, q.data(), aq.data());
    std::vector<T> red(static_cast<size_t>(k) * k);
    Product(true, k, k, n, q.data(), n, aq.data(), n, red.data());
    std::vector<double> w(static_cast<size_t>(k));
    if (Eigen(k, red.data(), w.data()) != 0) throw Failure{-3};

    // Inside the interval first, ascending; the rest ascending.
    std::vector<int> order(static_cast<size_t>(k));
    std::iota(order.begin(), order.end(), 0);
    auto inside = [&](int i) { return w[i] >= pr.emin && w[i] <= pr.emax; };
    std::stable_sort(order.begin(), order.end(),
                     [&](int l, int r) { return inside(l) != inside(r) ? inside(l) : w[l] < w[r]; });
    std::vector<T> c(static_cast<size_t>(k) * m0, T{});
    lambda.assign(static_cast<size_t>(m0), 0.0);
    for (int j = 0; j < k; ++j) {
        std::copy_n(red.data() + static_cast<size_t>(order[j]) * k, k, c.data() + static_cast<size_t>(j) * k);
        lambda[j] = w[order[j]];
    }
    Product(false, n, m0, k, q.data(), n, c.data(), k, x.data());
    Product(false, n, m0, k, aq.data(), n, c.data(), k, ax.data());
    Product(false, n, m0, k, bq.data(), n, c.data(), k, bx.data());
    kept = k;
}

// The largest column 2-norm of M: a lower bound of |M|_2.
template <class T>
double ColumnNorm(int n, const Upper<T>& mat) {
    std::vector<double> sq(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
        for (int k = mat.ia[i] - 1; k < mat.ia[i + 1] - 1; ++k) {
            const int j = mat.ja[k] - 1;
            const double v = std::norm(j == i ? T(Real(mat.v[k])) : mat.v[k]);
            sq[j] += v;
            if (j != i) sq[i] += v;
        }
    return std::sqrt(*std::max_element(sq.begin(), sq.end()));
}

int FromFactor(int rc) { return rc == ShiftedFactor::kMemory ? -1 : -2; }

template <class T>
Outcome<T> Run(const Problem<T>& pr, double* e, T* xout, double* res, bool userStart) {
    const int n = pr.n, m0 = pr.m0;
    const size_t block = static_cast<size_t>(n) * m0;
    const int* fpm = pr.fpm;
    const int points = fpm[kPoints];
    const double tol = std::pow(10.0, -fpm[kTolerance]);
    // Vectors count as converged when |A x - lambda B x| <= vectorTol |A| |x|;
    // rounding sets the floor.
    const double vectorTol = std::max(100 * tol, 1e-13);
    const double scale = std::max(std::fabs(pr.emin), std::fabs(pr.emax));
    const double centre = 0.5 * (pr.emin + pr.emax), radius = 0.5 * (pr.emax - pr.emin);
    const double anorm = ColumnNorm(n, pr.a);

    ShiftedPattern pattern;
    if (!BuildShifted(n, pr.a.ia, pr.a.ja, pr.b.ia, pr.b.ja, pattern)) throw Failure{-2};
    ShiftedFactor factor;
    if (int rc = factor.Analyse(n, pattern.ia.data(), pattern.ja.data(), kReal<T>)) throw Failure{FromFactor(rc)};
    std::vector<ShiftedFactor::Numeric> numeric(static_cast<size_t>(points));

    std::vector<double> gt, gw;
    GaussLegendre(points, gt, gw);
    std::vector<Cx> shift(static_cast<size_t>(points)), phase(static_cast<size_t>(points));
    for (int j = 0; j < points; ++j) {
        const double theta = 0.5 * M_PI * (1.0 - gt[j]);
        phase[j] = radius * Cx{std::cos(theta), std::sin(theta)};
        shift[j] = centre + phase[j];
    }
    {
        // The factors of every node, kept across the passes.
        const size_t slots = pattern.ja.size();
        std::vector<Cx> upper(slots), lower(kReal<T> ? 0 : slots);
        for (int j = 0; j < points; ++j) {
            const Cx z = shift[j];
            for (size_t p = 0; p < slots; ++p) {
                Cx a = pattern.fromA[p] >= 0 ? Cx(pr.a.v[pattern.fromA[p]]) : Cx{};
                Cx b = pattern.fromB[p] >= 0 ? Cx(pr.b.v[pattern.fromB[p]]) : Cx{};
                upper[p] = z * b - a;
                if constexpr (!kReal<T>) lower[p] = z * std::conj(b) - std::conj(a);
            }
            // Hermitian diagonals: real parts only.
            if constexpr (!kReal<T>)
                for (int i = 0; i < n; ++i)
                    for (int p = pattern.ia[i] - 1; p < pattern.ia[i + 1] - 1; ++p)
                        if (pattern.ja[p] == i + 1) {
                            const double a = pattern.fromA[p] >= 0 ? Real(pr.a.v[pattern.fromA[p]]) : 0.0;
                            const double b = pattern.fromB[p] >= 0 ? Real(pr.b.v[pattern.fromB[p]]) : 0.0;
                            upper[p] = lower[p] = z * b - a;
                        }
            if (int rc = factor.Factorise(upper.data(), lower.data(), numeric[j])) throw Failure{FromFactor(rc)};
        }
    }

    std::vector<T> y(block), q(block), aq(block), bq(block), x(block), ax(block), bx(block);
    std::vector<Cx> rhs, sol, work;
    std::vector<double> lambda;
    std::vector<char> settled(static_cast<size_t>(m0), 0);
    std::vector<int> active;
    StartStream stream;
    if (userStart) std::copy_n(xout, block, y.data());
    else
        for (T& v : y) v = stream.template Value<T>();

    Outcome<T> out;
    double tracePrev = 0.0;
    int countPrev = -1;
    bool converged = false;
    int kept = 0;
    for (int pass = 0;; ++pass) {
        // Settled columns pass through; the others are filtered together.
        active.clear();
        for (int c = 0; c < m0; ++c) {
            if (settled[c])
                std::copy_n(y.data() + static_cast<size_t>(c) * n, n, q.data() + static_cast<size_t>(c) * n);
            else active.push_back(c);
        }
        const int na = static_cast<int>(active.size());
        const size_t ablock = static_cast<size_t>(n) * na;
        if (na > 0) {
            for (int k = 0; k < na; ++k)
                std::copy_n(y.data() + static_cast<size_t>(active[k]) * n, n, x.data() + static_cast<size_t>(k) * n);
            UpperProduct(n, pr.b, na, x.data(), bq.data());
            // Right-hand sides and the filtered block (in bq) by rows.
            rhs.resize(ablock);
            factor.ToRows(na, bq.data(), rhs.data());
            std::fill_n(bq.begin(), ablock, T{});
            for (int j = 0; j < points; ++j) {
                sol = rhs;
                factor.Solve(numeric[j], false, na, sol.data(), work);
                if constexpr (kReal<T>) {
                    const Cx coef = 0.5 * gw[j] * phase[j];
                    for (size_t i = 0; i < ablock; ++i) bq[i] += (coef * sol[i]).real();
                } else {
                    const Cx coef = 0.25 * gw[j] * phase[j];
                    for (size_t i = 0; i < ablock; ++i) bq[i] += coef * sol[i];
                    // (z B - A)^{-H} r = conj((z B - A)^{-T} conj(r)).
                    for (size_t i = 0; i < ablock; ++i) sol[i] = std::conj(rhs[i]);
                    factor.Solve(numeric[j], true, na, sol.data(), work);
                    const Cx back = std::conj(coef);
                    for (size_t i = 0; i < ablock; ++i) bq[i] += back * std::conj(sol[i]);
                }
            }
            factor.FromRows(na, bq.data(), aq.data());
            for (int k = 0; k < na; ++k)
                std::copy_n(aq.data() + static_cast<size_t>(k) * n, n, q.data() + static_cast<size_t>(active[k]) * n);
        }

        RayleighRitz(pr, q, aq, bq, x, ax, bx, lambda, kept);
        int m = 0;
        double trace = 0.0, worst = 0.0;
        bool vectorsDone = true;
        for (int j = 0; j < m0; ++j) {
            double num = 0.0, den = 0.0, num2 = 0.0, x2 = 0.0;
            const T* axj = ax.data() + static_cast<size_t>(j) * n;
            const T* bxj = bx.data() + static_cast<size_t>(j) * n;
            const T* xj = x.data() + static_cast<size_t>(j) * n;
            for (int i = 0; i < n; ++i) {
                const T r = axj[i] - lambda[j] * bxj[i];
                num += std::abs(r);
                num2 += std::norm(r);
                den += std::abs(bxj[i]);
                x2 += std::norm(xj[i]);
            }
            res[j] = j < kept && den > 0 ? num / (scale * den) : 1.0;
            const double size = anorm * std::sqrt(x2);
            const double relative = size > 0 ? std::sqrt(num2) / size : num2 > 0 ? HUGE_VAL : 0.0;
            settled[j] = j < kept && relative <= vectorTol;
            if (j < kept && lambda[j] >= pr.emin && lambda[j] <= pr.emax) {
                ++m;
                trace += lambda[j];
                worst = std::max(worst, res[j]);
                vectorsDone = vectorsDone && settled[j];
            }
        }
        out.m = m;
        out.loop = pass;
        if (pass > 0) {
            out.epsout = std::fabs(trace - tracePrev) / scale;
            converged = fpm[kRule] == 1 ? worst < tol : out.epsout < tol && vectorsDone;
        }
        tracePrev = trace;
        if (converged || pass >= fpm[kLoops]) break;
        // Once every vector inside has converged and their count held over a
        // pass, the directions outside (there to speed the ones inside) have
        // nothing left to do: the next pass only confirms the trace.
        if (pass > 0 && vectorsDone && m == countPrev)
            for (int j = 0; j < kept; ++j) settled[j] = 1;
        countPrev = m;
        // Next pass: the Ritz vectors, and fresh directions for lost ones.
        y = x;
        for (size_t i = static_cast<size_t>(kept) * n; i < block; ++i) y[i] = stream.template Value<T>();
    }

    std::copy_n(lambda.data(), m0, e);
    std::copy_n(x.data(), block, xout);
    out.info = out.m == 0 ? 1 : out.m == m0 ? 3 : converged ? 0 : 2;
    return out;
}

template <class T, class In>
void Drive(char uplo, int n, const In* a, const int* ia, const int* ja, const In* b, const int* ib, const int* jb,
           int* fpm, double* epsout, int* loop, double emin, double emax, int m0, double* e, In* x, int* m, double* res,
           int* info) {
    int status = 0;
    if (n < 1 || (uplo != 'U' && uplo != 'u')) status = 202;
    else if (!(emin < emax) || !std::isfinite(emin) || !std::isfinite(emax)) status = 200;
    else if (m0 < 1 || m0 > n) status = 201;
    else if (fpm == nullptr) status = 100;
    else status = CheckParams(fpm);
    if (status == 0 && (a == nullptr || e == nullptr || x == nullptr || res == nullptr)) status = -2;
    if (status == 0 && (!PatternSound(n, ia, ja) || (b != nullptr && !PatternSound(n, ib, jb)))) status = -2;
    if (status != 0) {
        if (info != nullptr) *info = status;
        return;
    }
    try {
        const T* av = reinterpret_cast<const T*>(a);
        // The standard problem is the generalized one with B = I.
        std::vector<int> iib, ijb;
        std::vector<T> ib1;
        Upper<T> bm{reinterpret_cast<const T*>(b), ib, jb};
        if (b == nullptr) {
            iib.resize(static_cast<size_t>(n) + 1);
            ijb.resize(static_cast<size_t>(n));
            std::iota(iib.begin(), iib.end(), 1);
            std::iota(ijb.begin(), ijb.end(), 1);
            ib1.assign(static_cast<size_t>(n), T{1});
            bm = {ib1.data(), iib.data(), ijb.data()};
        } else if (int rc = CheckPositive<T>(n, bm)) {
            throw Failure{rc};
        }
        const Problem<T> pr{n, m0, {av, ia, ja}, bm, emin, emax, fpm};
        const Outcome<T> out = Run<T>(pr, e, reinterpret_cast<T*>(x), res, fpm[kStart] == 1);
        if (epsout != nullptr) *epsout = out.epsout;
        if (loop != nullptr) *loop = out.loop;
        if (m != nullptr) *m = out.m;
        status = out.info;
    } catch (const Failure& f) {
        status = f.info;
    } catch (const std::bad_alloc&) {
        status = -1;
    } catch (...) {
        status = -2;
    }
    if (info != nullptr) *info = status;
}

}  // namespace

void ContourEigenInit(int* fpm) {
    if (fpm == nullptr) return;
    std::fill(fpm, fpm + kContourParams, 0);
    fpm[kPoints] = 8;
    fpm[kTolerance] = 12;
    fpm[kLoops] = 20;
    fpm[kSingle] = 5;
}

void ContourEigen(char uplo, int n, const double* a, const int* ia, const int* ja, int* fpm, double* epsout, int* loop,
                  double emin, double emax, int m0, double* e, double* x, int* m, double* res, int* info) {
    Drive<double>(uplo, n, a, ia, ja, static_cast<const double*>(nullptr), nullptr, nullptr, fpm, epsout, loop, emin,
                  emax, m0, e, x, m, res, info);
}
void ContourEigen(char uplo, int n, const ZelComplex* a, const int* ia, const int* ja, int* fpm, double* epsout,
                  int* loop, double emin, double emax, int m0, double* e, ZelComplex* x, int* m, double* res,
                  int* info) {
    Drive<Cx>(uplo, n, a, ia, ja, static_cast<const ZelComplex*>(nullptr), nullptr, nullptr, fpm, epsout, loop, emin,
              emax, m0, e, x, m, res, info);
}
void ContourEigen(char uplo, int n, const double* a, const int* ia, const int* ja, const double* b, const int* ib,
                  const int* jb, int* fpm, double* epsout, int* loop, double emin, double emax, int m0, double* e,
                  double* x, int* m, double* res, int* info) {
    if (b == nullptr) {
        if (info != nullptr) *info = -2;
        return;
    }
    Drive<double>(uplo, n, a, ia, ja, b, ib, jb, fpm, epsout, loop, emin, emax, m0, e, x, m, res, info);
}
void ContourEigen(char uplo, int n, const ZelComplex* a, const int* ia, const int* ja, const ZelComplex* b,
                  const int* ib, const int* jb, int* fpm, double* epsout, int* loop, double emin, double emax, int m0,
                  double* e, ZelComplex* x, int* m, double* res, int* info) {
    if (b == nullptr) {
        if (info != nullptr) *info = -2;
        return;
    }
    Drive<Cx>(uplo, n, a, ia, ja, b, ib, jb, fpm, epsout, loop, emin, emax, m0, e, x, m, res, info);
}

}  // namespace kit
