// Contour-integral subspace iteration. With the circle z(t) = c + r e^{it}
// over [emin, emax], the spectral projector onto the eigenvectors inside is
// (1/2 pi) Int_0^{2 pi} r e^{it} (z B - A)^{-1} B dt. Gauss-Legendre nodes on
// the upper half give it for real problems as sum (w/2) Re[r e^{it} Q_j],
// since the lower half holds the conjugates; for Hermitian problems the lower
// half's resolvent is the conjugate transpose of the upper one's, so each node
// adds (w/4)(r e^{it} Q_j + r e^{-it} Q'_j) with Q'_j from the same factors.
// Each pass filters the current vectors Y (Q = P B Y) and runs Rayleigh-Ritz
// on Q; the Ritz vectors are the next Y.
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
#include "kit/sparse/sparse_direct.hpp"

namespace kit {
namespace {

using Cx = std::complex<double>;

constexpr int kSilent = 0, kPoints = 1, kTolerance = 2, kLoops = 3, kStart = 4, kRule = 5, kSingle = 6;

// Complex symmetric (real problems) and general complex (Hermitian ones).
constexpr int kComplexSymmetric = 6, kComplexGeneral = 13;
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
int Generalized(int n, double* a, double* b, double* w) {
    std::vector<double> work(static_cast<size_t>(std::max(1, 66 * n)));
    return Sygv('V', 'U', n, a, b, w, work.data(), static_cast<int>(work.size()), nullptr);
}
int Generalized(int n, Cx* a, Cx* b, double* w) {
    std::vector<Cx> work(static_cast<size_t>(std::max(1, 65 * n)));
    std::vector<double> rwork(static_cast<size_t>(std::max(1, 3 * n)));
    return Hegv('V', 'U', n, Z(a), Z(b), w, Z(work.data()), static_cast<int>(work.size()), rwork.data());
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

// z B - A on the union of the two patterns, in the form the sparse solver
// takes: upper triangle for real problems, the full matrix for Hermitian ones
// (the lower half conjugated). Each slot names its sources in A and B.
struct ShiftedPattern {
    std::vector<int> ia, ja;
    std::vector<int> fromA, fromB;  // source slot, -1 none
    std::vector<char> lower;        // mirrored slot: values conjugated
    std::vector<char> diagonal;
};

// Returns false when a row repeats a column.
bool BuildShifted(int n, const int* ia, const int* ja, const int* ib, const int* jb, bool full, ShiftedPattern& s) {
    struct Entry {
        int col, a, b;
    };
    std::vector<int> start(static_cast<size_t>(n) + 1, 0);
    std::vector<Entry> upper;
    upper.reserve(static_cast<size_t>(ia[n] - 1) + static_cast<size_t>(ib[n] - 1));
    std::vector<Entry> row;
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
                upper.push_back({row[p].col, row[p].a, row[p + 1].b});
                ++p;
            } else {
                upper.push_back(row[p]);
            }
        }
        start[i + 1] = static_cast<int>(upper.size());
    }
    std::vector<int> count(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        count[i] += start[i + 1] - start[i];
        if (full)
            for (int p = start[i]; p < start[i + 1]; ++p)
                if (upper[p].col - 1 != i) ++count[upper[p].col - 1];
    }
    s.ia.assign(static_cast<size_t>(n) + 1, 1);
    for (int i = 0; i < n; ++i) s.ia[i + 1] = s.ia[i] + count[i];
    const size_t nnz = static_cast<size_t>(s.ia[n] - 1);
    s.ja.assign(nnz, 0);
    s.fromA.assign(nnz, -1);
    s.fromB.assign(nnz, -1);
    s.lower.assign(nnz, 0);
    s.diagonal.assign(nnz, 0);
    std::vector<int> fill(s.ia.begin(), s.ia.end() - 1);
    auto put = [&](int r, int col, int a, int b, bool low) {
        const int q = fill[r]++ - 1;
        s.ja[q] = col;
        s.fromA[q] = a;
        s.fromB[q] = b;
        s.lower[q] = low;
        s.diagonal[q] = col - 1 == r;
    };
    for (int i = 0; i < n; ++i)
        for (int p = start[i]; p < start[i + 1]; ++p) {
            put(i, upper[p].col, upper[p].a, upper[p].b, false);
            if (full && upper[p].col - 1 != i) put(upper[p].col - 1, i + 1, upper[p].a, upper[p].b, true);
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

// The kit's sparse solver holding one factorisation per node.
class NodeSolver {
public:
    NodeSolver(int n, int nodes, int mtype, const ShiftedPattern& p) : n_(n), nodes_(nodes), mtype_(mtype), p_(p) {
        std::fill(params_, params_ + kSparseParams, 0);
        params_[0] = 1;   // the values below, not the defaults
        params_[1] = 2;   // nested dissection
        params_[7] = 0;   // no refinement: the filter needs no more than the factors give
        params_[9] = 13;  // pivot perturbation 1e-13
        params_[10] = 1;  // scaling
    }
    ~NodeSolver() { Call(1, -1, 1, nullptr, nullptr, nullptr); }

    int Analyse() { return Call(1, 11, 1, nullptr, nullptr, nullptr); }
    int Factorise(int node, const std::vector<Cx>& values) {
        return Call(node + 1, 22, 1, values.data(), nullptr, nullptr);
    }
    // X = (z B - A)^{-1} R, or with the conjugate-transposed system.
    int Solve(int node, bool adjoint, int cols, Cx* r, Cx* x) {
        params_[11] = adjoint ? 1 : 0;
        return Call(node + 1, 33, cols, nullptr, r, x);
    }

private:
    int Call(int mnum, int phase, int nrhs, const Cx* values, Cx* b, Cx* x) {
        int error = 0;
        SparseDirect(handle_, nodes_, mnum, mtype_, phase, n_, values, p_.ia.data(), p_.ja.data(), nullptr, nrhs,
                     params_, 0, b, x, &error);
        return error;
    }
    void* handle_[kSparseHandleWords] = {};
    int params_[kSparseParams];
    int n_, nodes_, mtype_;
    const ShiftedPattern& p_;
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

// The Rayleigh-Ritz step: Q's span into B-orthonormal Ritz pairs, inside the
// interval first. x, ax, bx receive X, A X, B X (n x m0); the lost columns
// are zero.
template <class T>
void RayleighRitz(const Problem<T>& pr, const std::vector<T>& q, std::vector<T>& aq, std::vector<T>& bq,
                  std::vector<T>& x, std::vector<T>& ax, std::vector<T>& bx, std::vector<double>& lambda, int& kept) {
    const int n = pr.n, m0 = pr.m0;
    const size_t sq = static_cast<size_t>(m0) * m0;
    UpperProduct(n, pr.a, m0, q.data(), aq.data());
    UpperProduct(n, pr.b, m0, q.data(), bq.data());
    std::vector<T> ar(sq), br(sq);
    Product(true, m0, m0, n, q.data(), n, aq.data(), n, ar.data());
    Product(true, m0, m0, n, q.data(), n, bq.data(), n, br.data());

    // Dependent directions: B-inner products near zero.
    std::vector<double> s(static_cast<size_t>(m0));
    if (Eigen(m0, br.data(), s.data()) != 0) throw Failure{-3};
    const double smax = s[m0 - 1];
    if (!(smax > 0) || !std::isfinite(smax)) throw Failure{-3};
    int first = 0;
    while (first < m0 && !(s[first] > smax * kDependent)) ++first;
    const int k = m0 - first;
    const T* v = br.data() + static_cast<size_t>(first) * m0;  // kept eigenvectors of Q^H B Q

    // Reduced problem on the kept directions: (V^H Aq V) w = lambda diag(s) w.
    std::vector<T> av(static_cast<size_t>(m0) * k), red(static_cast<size_t>(k) * k), diag(static_cast<size_t>(k) * k);
    Product(false, m0, k, m0, ar.data(), m0, v, m0, av.data());
    Product(true, k, k, m0, v, m0, av.data(), m0, red.data());
    for (int i = 0; i < k; ++i) diag[static_cast<size_t>(i) * k + i] = s[first + i];
    std::vector<double> w(static_cast<size_t>(k));
    if (Generalized(k, red.data(), diag.data(), w.data()) != 0) throw Failure{-3};

    // Inside the interval first, ascending; the rest ascending.
    std::vector<int> order(static_cast<size_t>(k));
    std::iota(order.begin(), order.end(), 0);
    auto inside = [&](int i) { return w[i] >= pr.emin && w[i] <= pr.emax; };
    std::stable_sort(order.begin(), order.end(),
                     [&](int l, int r) { return inside(l) != inside(r) ? inside(l) : w[l] < w[r]; });
    // Coefficients of the Ritz vectors in Q: C = V W, columns in that order.
    std::vector<T> c(static_cast<size_t>(m0) * m0, T{}), wo(static_cast<size_t>(k) * k);
    lambda.assign(static_cast<size_t>(m0), 0.0);
    for (int j = 0; j < k; ++j) {
        std::copy_n(red.data() + static_cast<size_t>(order[j]) * k, k, wo.data() + static_cast<size_t>(j) * k);
        lambda[j] = w[order[j]];
    }
    if (k > 0) Product(false, m0, k, k, v, m0, wo.data(), k, c.data());
    Product(false, n, m0, m0, q.data(), n, c.data(), m0, x.data());
    Product(false, n, m0, m0, aq.data(), n, c.data(), m0, ax.data());
    Product(false, n, m0, m0, bq.data(), n, c.data(), m0, bx.data());
    kept = k;
}

template <class T>
Outcome<T> Run(const Problem<T>& pr, double* e, T* xout, double* res, bool userStart) {
    const int n = pr.n, m0 = pr.m0;
    const size_t block = static_cast<size_t>(n) * m0;
    const int* fpm = pr.fpm;
    const int points = fpm[kPoints];
    const double tol = std::pow(10.0, -fpm[kTolerance]);
    const double scale = std::max(std::fabs(pr.emin), std::fabs(pr.emax));
    const double centre = 0.5 * (pr.emin + pr.emax), radius = 0.5 * (pr.emax - pr.emin);

    ShiftedPattern pattern;
    if (!BuildShifted(n, pr.a.ia, pr.a.ja, pr.b.ia, pr.b.ja, !kReal<T>, pattern)) throw Failure{-2};
    NodeSolver solver(n, points, kReal<T> ? kComplexSymmetric : kComplexGeneral, pattern);
    if (int rc = solver.Analyse()) throw Failure{FromSparse(rc)};

    std::vector<double> gt, gw;
    GaussLegendre(points, gt, gw);
    std::vector<Cx> shift(static_cast<size_t>(points)), phase(static_cast<size_t>(points));
    for (int j = 0; j < points; ++j) {
        const double theta = 0.5 * M_PI * (1.0 - gt[j]);
        phase[j] = radius * Cx{std::cos(theta), std::sin(theta)};
        shift[j] = centre + phase[j];
    }

    std::vector<T> y(block), q(block), aq(block), bq(block), x(block), ax(block), bx(block);
    std::vector<Cx> rhs(block), sol(block), values(pattern.ja.size());
    std::vector<double> lambda;
    StartStream stream;
    if (userStart) std::copy_n(xout, block, y.data());
    else
        for (T& v : y) v = stream.template Value<T>();

    Outcome<T> out;
    double tracePrev = 0.0;
    bool converged = false;
    int kept = 0;
    for (int pass = 0;; ++pass) {
        UpperProduct(n, pr.b, m0, y.data(), bq.data());
        for (size_t i = 0; i < block; ++i) rhs[i] = bq[i];
        std::fill(q.begin(), q.end(), T{});
        for (int j = 0; j < points; ++j) {
            if (pass == 0) {
                const Cx z = shift[j];
                for (size_t p = 0; p < values.size(); ++p) {
                    Cx a = pattern.fromA[p] >= 0 ? Cx(pr.a.v[pattern.fromA[p]]) : Cx{};
                    Cx b = pattern.fromB[p] >= 0 ? Cx(pr.b.v[pattern.fromB[p]]) : Cx{};
                    if (pattern.diagonal[p]) {
                        a = a.real();
                        b = b.real();
                    } else if (pattern.lower[p]) {
                        a = std::conj(a);
                        b = std::conj(b);
                    }
                    values[p] = z * b - a;
                }
                if (int rc = solver.Factorise(j, values)) throw Failure{FromSparse(rc)};
            }
            if (int rc = solver.Solve(j, false, m0, rhs.data(), sol.data())) throw Failure{FromSparse(rc)};
            if constexpr (kReal<T>) {
                const Cx coef = 0.5 * gw[j] * phase[j];
                for (size_t i = 0; i < block; ++i) q[i] += (coef * sol[i]).real();
            } else {
                const Cx coef = 0.25 * gw[j] * phase[j];
                for (size_t i = 0; i < block; ++i) q[i] += coef * sol[i];
                if (int rc = solver.Solve(j, true, m0, rhs.data(), sol.data())) throw Failure{FromSparse(rc)};
                const Cx back = std::conj(coef);
                for (size_t i = 0; i < block; ++i) q[i] += back * sol[i];
            }
        }

        RayleighRitz(pr, q, aq, bq, x, ax, bx, lambda, kept);
        int m = 0;
        double trace = 0.0, worst = 0.0;
        for (int j = 0; j < m0; ++j) {
            double num = 0.0, den = 0.0;
            const T* axj = ax.data() + static_cast<size_t>(j) * n;
            const T* bxj = bx.data() + static_cast<size_t>(j) * n;
            for (int i = 0; i < n; ++i) {
                num += std::abs(axj[i] - lambda[j] * bxj[i]);
                den += std::abs(bxj[i]);
            }
            res[j] = j < kept && den > 0 ? num / (scale * den) : 1.0;
            if (j < kept && lambda[j] >= pr.emin && lambda[j] <= pr.emax) {
                ++m;
                trace += lambda[j];
                worst = std::max(worst, res[j]);
            }
        }
        out.m = m;
        out.loop = pass;
        if (pass > 0) {
            out.epsout = std::fabs(trace - tracePrev) / scale;
            converged = fpm[kRule] == 1 ? worst < tol : out.epsout < tol;
        }
        tracePrev = trace;
        if (converged || pass >= fpm[kLoops]) break;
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
