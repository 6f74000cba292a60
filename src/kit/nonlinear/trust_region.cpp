// The kit's trust-region least-squares solver (see kit/nonlinear/nonlinear.hpp).
//
// One iteration: with J at the current point xc and F there (f, norm fnorm),
// factor the free columns J P = Q R (LAPACK's pivoted QR), find the
// Levenberg-Marquardt step s with ||D s|| ~ delta (Moré, "The Levenberg-
// Marquardt algorithm: implementation and theory", 1978: the parameter
// iteration and the Givens solve of [R; sqrt(par) I]), cut it at the box,
// and ask for F at xc + s. The ratio of the actual to the predicted
// decrease of ||F||^2 accepts the trial (>= 1e-4) and scales delta. A
// rejected trial takes another step from the same factors.
//
// A Jacobian column is singular when its norm falls to eps[2] of its scale
// (the largest norm it has had; at the start, when it is zero), or is not
// finite. At the start that ends the run; at a point reached by a step (into
// a region where a variable no longer acts, e.g. exp(-b x) with b large) the
// step is undone and the radius shrinks, and the run ends only when the
// radius falls below eps[0]. A stop ends at the point given up when that is
// lower than where the run went on.
//
// Invariants: xc lies in the box; x (the caller's array) equals xc except
// while a trial is out for evaluation; f holds F(xc).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "kit/dense/dense.hpp"
#include "kit/nonlinear/nonlinear.hpp"
#include "kit/nonlinear/nonlinear_handle.hpp"

namespace kit {
namespace {

using nonlinear::HandleKind;

enum class Phase { Start, AwaitStartF, AwaitJacobian, AwaitTrial, IterationDone, Stopped };

struct TrustRegion {
    nonlinear::HandleHeader head;
    int n = 0, m = 0;
    bool bounded = false;
    double* x = nullptr;  // the caller's
    double eps[6] = {};
    int iter1 = 0, iter2 = 1;

    Phase phase = Phase::Start;
    int iterations = 0, criterion = 0;
    double initial = 0, fnorm = 0;
    double delta = 0, par = 0;
    bool accepted = false;
    bool has_previous = false;  // xprev, fprev: the point the last accepted trial left
    double fnorm_previous = 0;
    bool has_best = false;  // xbest, fbest: the best point a step back left behind
    double fnorm_best = 0;
    int nfree = 0;
    double pnorm = 0, prered = 0, dirder = 0;  // of the trial out for evaluation

    // Arrays, carved from the handle's block.
    double *lower = nullptr, *upper = nullptr;  // bounded only
    double *xc = nullptr, *f = nullptr, *xprev = nullptr, *fprev = nullptr, *xbest = nullptr, *fbest = nullptr;
    double *jac = nullptr, *qr = nullptr, *r = nullptr, *qtf = nullptr;
    double *tau = nullptr, *s = nullptr, *js = nullptr, *step = nullptr, *wa1 = nullptr, *wa2 = nullptr;
    double *sdiag = nullptr, *work = nullptr, *diag = nullptr, *dfree = nullptr, *dz = nullptr;
    bool scaled = false;  // diag holds the first Jacobian's column norms
    int *jpvt = nullptr, *free_index = nullptr, *held = nullptr;
    int lwork = 0;
};

HandleKind KindFor(bool bounded) { return bounded ? HandleKind::BoundedTrustRegion : HandleKind::TrustRegion; }

TrustRegion* FindTr(const void* handle, bool bounded) { return nonlinear::Find<TrustRegion>(handle, KindFor(bounded)); }

double Norm(int k, const double* v) {
    double sum = 0;
    for (int i = 0; i < k; ++i) sum += v[i] * v[i];
    return std::sqrt(sum);
}

// Solves min || [A; D] z - [b; 0] || for A P = Q R (R upper, ldr = n) given
// qtb = Q^T b and the diagonal d (in pivoted order of the variables):
// Givens rotations fold D into R, leaving the new triangle S in r's strict
// lower part and its diagonal in sdiag; R's upper part is kept.
void QrSolve(int n, double* r, const int* ipvt, const double* d, const double* qtb, double* z, double* sdiag,
             double* wa) {
    for (int j = 0; j < n; ++j) {
        for (int i = j; i < n; ++i) r[i + j * n] = r[j + i * n];
        z[j] = r[j + j * n];
        wa[j] = qtb[j];
    }
    for (int j = 0; j < n; ++j) {
        const double dj = d[ipvt[j]];
        if (dj != 0) {
            std::fill(sdiag + j, sdiag + n, 0.0);
            sdiag[j] = dj;
            double qtbpj = 0;
            for (int k = j; k < n; ++k) {
                if (sdiag[k] == 0) continue;
                double sn, cs;
                const double rkk = r[k + k * n];
                if (std::fabs(rkk) < std::fabs(sdiag[k])) {
                    const double cot = rkk / sdiag[k];
                    sn = 0.5 / std::sqrt(0.25 + 0.25 * cot * cot);
                    cs = sn * cot;
                } else {
                    const double tn = sdiag[k] / rkk;
                    cs = 0.5 / std::sqrt(0.25 + 0.25 * tn * tn);
                    sn = cs * tn;
                }
                r[k + k * n] = cs * rkk + sn * sdiag[k];
                const double t = cs * wa[k] + sn * qtbpj;
                qtbpj = -sn * wa[k] + cs * qtbpj;
                wa[k] = t;
                for (int i = k + 1; i < n; ++i) {
                    const double u = cs * r[i + k * n] + sn * sdiag[i];
                    sdiag[i] = -sn * r[i + k * n] + cs * sdiag[i];
                    r[i + k * n] = u;
                }
            }
        }
        sdiag[j] = r[j + j * n];
        r[j + j * n] = z[j];
    }
    // Back substitution in S; a zero diagonal makes the rest a least-norm zero.
    int nsing = n;
    for (int j = 0; j < n; ++j) {
        if (sdiag[j] == 0 && nsing == n) nsing = j;
        if (nsing < n) wa[j] = 0;
    }
    for (int k = nsing - 1; k >= 0; --k) {
        double sum = 0;
        for (int i = k + 1; i < nsing; ++i) sum += r[i + k * n] * wa[i];
        wa[k] = (wa[k] - sum) / sdiag[k];
    }
    for (int j = 0; j < n; ++j) z[ipvt[j]] = wa[j];
}

// The Levenberg-Marquardt parameter for radius delta in the norm ||D z||
// (d: the free variables' scales): z solves min ||R z - qtb||^2 +
// par ||D z||^2 (the step is -z), with | ||D z|| - delta | <= precision *
// delta, or par = 0 when the Gauss-Newton step already lies within
// (1 + precision) delta. At most `limit` iterations.
void LevenbergMarquardtParameter(TrustRegion& t, int n, const double* d, double precision, int limit, double* z) {
    constexpr double kDwarf = std::numeric_limits<double>::min();
    double* r = t.r;
    const int* ipvt = t.jpvt;
    const double* qtb = t.qtf;
    double *wa1 = t.wa1, *wa2 = t.wa2, *dz = t.dz, *sdiag = t.sdiag;
    const double delta = t.delta;
    auto scaled_norm = [&] {
        for (int j = 0; j < n; ++j) dz[j] = d[j] * z[j];
        return Norm(n, dz);
    };

    // Gauss-Newton step, least-norm over a singular R.
    int nsing = n;
    for (int j = 0; j < n; ++j) {
        wa1[j] = qtb[j];
        if (r[j + j * n] == 0 && nsing == n) nsing = j;
        if (nsing < n) wa1[j] = 0;
    }
    for (int j = nsing - 1; j >= 0; --j) {
        wa1[j] /= r[j + j * n];
        const double tj = wa1[j];
        for (int i = 0; i < j; ++i) wa1[i] -= r[i + j * n] * tj;
    }
    for (int j = 0; j < n; ++j) z[ipvt[j]] = wa1[j];
    double dxnorm = scaled_norm();
    double fp = dxnorm - delta;
    if (fp <= precision * delta) {
        t.par = 0;
        return;
    }

    // Bounds on the parameter: parl from Newton's step on phi at 0 (full
    // rank only), paru from the gradient.
    double parl = 0;
    if (nsing == n) {
        for (int j = 0; j < n; ++j) wa1[j] = d[ipvt[j]] * (dz[ipvt[j]] / dxnorm);
        for (int j = 0; j < n; ++j) {
            double sum = 0;
            for (int i = 0; i < j; ++i) sum += r[i + j * n] * wa1[i];
            wa1[j] = (wa1[j] - sum) / r[j + j * n];
        }
        const double w = Norm(n, wa1);
        parl = fp / delta / w / w;
    }
    for (int j = 0; j < n; ++j) {
        double sum = 0;
        for (int i = 0; i <= j; ++i) sum += r[i + j * n] * qtb[i];
        wa1[j] = sum / d[ipvt[j]];
    }
    const double gnorm = Norm(n, wa1);
    double paru = gnorm / delta;
    if (paru == 0) paru = kDwarf / std::min(delta, 0.1);

    double par = std::min(std::max(t.par, parl), paru);
    if (par == 0) par = gnorm / dxnorm;

    for (int iter = 1;; ++iter) {
        if (par == 0) par = std::max(kDwarf, 0.001 * paru);
        const double root = std::sqrt(par);
        for (int j = 0; j < n; ++j) wa1[j] = root * d[j];
        QrSolve(n, r, ipvt, wa1, qtb, z, sdiag, wa2);
        dxnorm = scaled_norm();
        const double previous = fp;
        fp = dxnorm - delta;
        if (std::fabs(fp) <= precision * delta || (parl == 0 && fp <= previous && previous < 0) || iter >= limit ||
            !std::isfinite(fp))
            break;
        // Newton's correction of par.
        for (int j = 0; j < n; ++j) wa1[j] = d[ipvt[j]] * (dz[ipvt[j]] / dxnorm);
        for (int j = 0; j < n; ++j) {
            wa1[j] /= sdiag[j];
            const double tj = wa1[j];
            for (int i = j + 1; i < n; ++i) wa1[i] -= r[i + j * n] * tj;
        }
        const double w = Norm(n, wa1);
        const double parc = fp / delta / w / w;
        if (fp > 0) parl = std::max(parl, par);
        if (fp < 0) paru = std::min(paru, par);
        par = std::max(parl, par + parc);
    }
    t.par = par;
}

void Stop(TrustRegion& t, double* fvec, int code, int* request) {
    // A point given up for its singular column may still be the lowest seen.
    if (t.has_best && t.fnorm_best < t.fnorm) {
        std::swap(t.xc, t.xbest);
        std::swap(t.f, t.fbest);
        t.fnorm = t.fnorm_best;
    }
    std::memcpy(t.x, t.xc, sizeof(double) * static_cast<std::size_t>(t.n));
    std::memcpy(fvec, t.f, sizeof(double) * static_cast<std::size_t>(t.m));
    t.criterion = -code;
    t.phase = Phase::Stopped;
    *request = code;
}

// At a new point: the stops that need no Jacobian, else ask for it.
void AtNewPoint(TrustRegion& t, double* fvec, int* request) {
    if (t.fnorm < t.eps[1]) return Stop(t, fvec, -3, request);
    if (t.delta < t.eps[0]) return Stop(t, fvec, -2, request);
    if (t.iterations >= t.iter1) return Stop(t, fvec, -1, request);
    t.phase = Phase::AwaitJacobian;
    *request = 2;
}

// Factors the columns of the variables not held: J_free P = Q R, Q^T f.
void FactorFree(TrustRegion& t) {
    const std::size_t m = static_cast<std::size_t>(t.m);
    t.nfree = 0;
    for (int j = 0; j < t.n; ++j) {
        if (t.held[j]) continue;
        std::memcpy(t.qr + t.nfree * m, t.jac + j * m, sizeof(double) * m);
        t.free_index[t.nfree++] = j;
    }
    const int nf = t.nfree;
    std::memcpy(t.qtf, t.f, sizeof(double) * m);
    if (nf == 0) return;
    std::fill(t.jpvt, t.jpvt + nf, 0);
    Geqp3(t.m, nf, t.qr, t.m, t.jpvt, t.tau, t.work, t.lwork);
    Ormqr('L', 'T', t.m, 1, nf, t.qr, t.m, t.tau, t.qtf, t.m, t.work, t.lwork);
    for (int j = 0; j < nf; ++j) {
        --t.jpvt[j];
        for (int i = 0; i < nf; ++i) t.r[i + j * nf] = i <= j ? t.qr[i + j * m] : 0.0;
    }
}

// True when a column of fjac is singular against its scale (see above).
bool Singular(const TrustRegion& t, const double* fjac) {
    const std::size_t m = static_cast<std::size_t>(t.m);
    for (int j = 0; j < t.n; ++j) {
        const double cnorm = Norm(t.m, fjac + j * m);
        // The first Jacobian sets the scales: only a zero column is singular there.
        const bool negligible = t.scaled ? !(cnorm > t.eps[2] * std::max(t.diag[j], cnorm)) : !(cnorm > 0);
        if (negligible || std::isinf(cnorm)) return true;
    }
    return false;
}

// Factors the Jacobian in t.jac at xc: holds the variables at a bound whose
// descent direction leaves the box and factors the others.
void Factor(TrustRegion& t) {
    const std::size_t m = static_cast<std::size_t>(t.m);
    for (int j = 0; j < t.n; ++j) {
        const double* col = t.jac + j * m;
        t.held[j] = 0;
        if (t.bounded) {
            double g = 0;  // d/dx_j of ||F||^2 / 2
            for (std::size_t i = 0; i < m; ++i) g += col[i] * t.f[i];
            t.held[j] = (t.xc[j] <= t.lower[j] && g > 0) || (t.xc[j] >= t.upper[j] && g < 0);
        }
    }
    FactorFree(t);
}

void TakeJacobian(TrustRegion& t, const double* fjac) {
    const std::size_t m = static_cast<std::size_t>(t.m);
    std::memcpy(t.jac, fjac, sizeof(double) * m * static_cast<std::size_t>(t.n));
    for (int j = 0; j < t.n; ++j) {
        // Moré's scales: the largest column norm seen.
        const double cnorm = Norm(t.m, t.jac + j * m);
        t.diag[j] = t.scaled ? std::max(t.diag[j], cnorm) : cnorm > 0 ? cnorm : 1.0;
    }
    t.scaled = true;
    Factor(t);
}

// Undoes the last accepted step, which led where a column is singular: back
// to the previous point and its Jacobian (still in t.jac) with a tenth of
// that step as the radius. The point given up is kept while it is the lowest
// seen, for the stop. False when the radius has no room left.
bool StepBack(TrustRegion& t) {
    if (!t.has_best || t.fnorm < t.fnorm_best) {
        std::swap(t.xc, t.xbest);
        std::swap(t.f, t.fbest);
        t.fnorm_best = t.fnorm;
        t.has_best = true;
    }
    std::memcpy(t.xc, t.xprev, sizeof(double) * static_cast<std::size_t>(t.n));
    std::memcpy(t.x, t.xprev, sizeof(double) * static_cast<std::size_t>(t.n));
    std::memcpy(t.f, t.fprev, sizeof(double) * static_cast<std::size_t>(t.m));
    t.fnorm = t.fnorm_previous;
    t.delta = 0.1 * std::min(t.delta, t.pnorm);
    t.par /= 0.1;
    if (t.delta < t.eps[0]) return false;
    Factor(t);
    return true;
}

// The step of the free variables; a variable at a bound that the step
// would push out of the box is held too, and the step taken again.
void FreeStep(TrustRegion& t) {
    for (;;) {
        std::fill(t.s, t.s + t.n, 0.0);
        if (t.nfree == 0) return;
        for (int k = 0; k < t.nfree; ++k) t.dfree[k] = t.diag[t.free_index[k]];
        LevenbergMarquardtParameter(t, t.nfree, t.dfree, t.eps[5], t.iter2, t.step);
        for (int k = 0; k < t.nfree; ++k) t.s[t.free_index[k]] = -t.step[k];
        if (!t.bounded) return;
        bool more = false;
        for (int j = 0; j < t.n; ++j) {
            if ((t.s[j] > 0 && t.xc[j] >= t.upper[j]) || (t.s[j] < 0 && t.xc[j] <= t.lower[j])) {
                t.held[j] = 1;
                more = true;
            }
        }
        if (!more) return;
        FactorFree(t);
    }
}

// Shortens s along itself to the first bound it meets, which the variable
// then takes exactly. The model ||F + J a s|| is convex in a and no larger at
// a = 1 than at 0, so the shortened step keeps a predicted decrease.
void CutAtTheBox(TrustRegion& t) {
    double alpha = 1;
    int blocking = -1;
    for (int j = 0; j < t.n; ++j) {
        const double room = t.s[j] > 0 ? t.upper[j] - t.xc[j] : t.s[j] < 0 ? t.lower[j] - t.xc[j] : 0;
        if (t.s[j] != 0 && room / t.s[j] < alpha) {
            alpha = std::max(room / t.s[j], 0.0);
            blocking = j;
        }
    }
    if (blocking < 0) return;
    for (int j = 0; j < t.n; ++j) {
        const double to = std::clamp(t.xc[j] + alpha * t.s[j], t.lower[j], t.upper[j]);
        t.s[j] = (j == blocking ? (t.s[j] > 0 ? t.upper[j] : t.lower[j]) : to) - t.xc[j];
    }
}

// A step from the current factors; asks for F at the trial point, or stops.
void Propose(TrustRegion& t, double* fvec, int* request) {
    const int n = t.n, m = t.m;
    FreeStep(t);
    if (t.bounded) CutAtTheBox(t);
    if (Norm(n, t.s) < t.eps[3]) return Stop(t, fvec, -5, request);
    for (int j = 0; j < n; ++j) t.wa1[j] = t.diag[j] * t.s[j];
    t.pnorm = Norm(n, t.wa1);
    if (t.iterations == 0) t.delta = std::min(t.delta, t.pnorm);

    // The model at the trial: F + J s.
    Gemv('N', m, n, 1.0, t.jac, m, t.s, 0.0, t.js);
    double fjs = 0, model = 0;
    for (int i = 0; i < m; ++i) {
        fjs += t.f[i] * t.js[i];
        model += (t.f[i] + t.js[i]) * (t.f[i] + t.js[i]);
    }
    model = std::sqrt(model);
    if (!(t.fnorm - model >= std::fabs(t.eps[4]))) return Stop(t, fvec, -6, request);
    t.prered = 1 - (model / t.fnorm) * (model / t.fnorm);
    t.dirder = fjs / t.fnorm / t.fnorm;

    for (int j = 0; j < n; ++j) t.x[j] = t.xc[j] + t.s[j];
    t.phase = Phase::AwaitTrial;
    *request = 1;
}

// F at the trial is in fvec: accept or reject, and scale the radius.
void Judge(TrustRegion& t, const double* fvec) {
    const double fnorm1 = Norm(t.m, fvec);
    const bool finite = std::isfinite(fnorm1);
    const double actred = finite && 0.1 * fnorm1 < t.fnorm ? 1 - (fnorm1 / t.fnorm) * (fnorm1 / t.fnorm) : -1;
    const double ratio = t.prered != 0 ? actred / t.prered : 0;
    if (ratio <= 0.25) {
        double scale = actred >= 0 ? 0.5 : 0.5 * t.dirder / (t.dirder + 0.5 * actred);
        if (!finite || 0.1 * fnorm1 >= t.fnorm || !(scale >= 0.1)) scale = 0.1;
        t.delta = scale * std::min(t.delta, t.pnorm / 0.1);
        t.par /= scale;
    } else if (t.par == 0 || ratio >= 0.75) {
        t.delta = t.pnorm / 0.5;
        t.par *= 0.5;
    }
    ++t.iterations;
    t.accepted = ratio >= 1e-4;
    if (t.accepted) {
        // The point left behind becomes the previous one.
        std::swap(t.xprev, t.xc);
        std::swap(t.fprev, t.f);
        t.fnorm_previous = t.fnorm;
        t.has_previous = true;
        std::memcpy(t.xc, t.x, sizeof(double) * static_cast<std::size_t>(t.n));
        std::memcpy(t.f, fvec, sizeof(double) * static_cast<std::size_t>(t.m));
        t.fnorm = fnorm1;
    } else {
        std::memcpy(t.x, t.xc, sizeof(double) * static_cast<std::size_t>(t.n));
    }
}

// Bytes of the handle and its arrays, or 0 when they do not fit in memory.
std::size_t Layout(TrustRegion* t, int n, int m, bool bounded, int lwork) {
    const std::size_t N = static_cast<std::size_t>(n), M = static_cast<std::size_t>(m);
    if (N > (std::numeric_limits<std::size_t>::max() / 16) / M / 4) return 0;
    const std::size_t doubles = (bounded ? 2 * N : 0) + 3 * N + 3 * M + 2 * N * M + N * N + M + N + N + M + 7 * N +
                                static_cast<std::size_t>(lwork);
    const std::size_t bytes = sizeof(TrustRegion) + sizeof(double) * doubles + sizeof(int) * 3 * N;
    if (t == nullptr) return bytes;
    double* p = reinterpret_cast<double*>(reinterpret_cast<char*>(t) + sizeof(TrustRegion));
    auto take = [&p](std::size_t k) {
        double* q = p;
        p += k;
        return q;
    };
    if (bounded) {
        t->lower = take(N);
        t->upper = take(N);
    }
    t->xc = take(N);
    t->f = take(M);
    t->xprev = take(N);
    t->fprev = take(M);
    t->xbest = take(N);
    t->fbest = take(M);
    t->jac = take(N * M);
    t->qr = take(N * M);
    t->r = take(N * N);
    t->qtf = take(M);
    t->tau = take(N);
    t->s = take(N);
    t->js = take(M);
    t->step = take(N);
    t->wa1 = take(N);
    t->wa2 = take(N);
    t->sdiag = take(N);
    t->diag = take(N);
    t->dfree = take(N);
    t->dz = take(N);
    t->work = take(static_cast<std::size_t>(lwork));
    t->jpvt = reinterpret_cast<int*>(p);
    t->free_index = t->jpvt + N;
    t->held = t->free_index + N;
    return bytes;
}

int Init(void** handle, int n, int m, double* x, const double* lower, const double* upper, bool bounded,
         const double* eps, int iter1, int iter2, double rs) {
    if (handle == nullptr) return kInvalid;
    *handle = nullptr;
    if (n < 1 || m < n || x == nullptr || eps == nullptr) return kInvalid;
    if (bounded) {
        if (lower == nullptr || upper == nullptr) return kInvalid;
        for (int j = 0; j < n; ++j)
            if (std::isnan(lower[j]) || std::isnan(upper[j]) || lower[j] > upper[j]) return kInvalid;
    }
    // Workspace of the factorisation and of applying Q^T.
    double query[2] = {};
    int ipiv = 0;
    Geqp3(m, n, query, m, &ipiv, query, &query[0], -1);
    double lw = query[0];
    Ormqr('L', 'T', m, 1, n, query, m, query, query, m, &query[1], -1);
    lw = std::max({lw, query[1], 3.0 * n + 1});
    if (!(lw < static_cast<double>(std::numeric_limits<int>::max()))) return kNoMemory;
    const int lwork = static_cast<int>(lw);
    const std::size_t bytes = Layout(nullptr, n, m, bounded, lwork);
    if (bytes == 0) return kNoMemory;
    TrustRegion* t = nonlinear::Make<TrustRegion>(KindFor(bounded), bytes);
    if (t == nullptr) return kNoMemory;
    Layout(t, n, m, bounded, lwork);
    t->n = n;
    t->m = m;
    t->bounded = bounded;
    t->x = x;
    std::copy(eps, eps + 6, t->eps);
    t->iter1 = iter1;
    t->iter2 = std::max(iter2, 1);
    t->lwork = lwork;
    if (bounded) {
        std::copy(lower, lower + n, t->lower);
        std::copy(upper, upper + n, t->upper);
        for (int j = 0; j < n; ++j) x[j] = std::clamp(x[j], lower[j], upper[j]);
    }
    std::copy(x, x + n, t->xc);
    // The first radius is rs ||x0|| (plain, not scaled by D: no Jacobian yet).
    const double scale = rs > 0 ? rs : 100.0;
    const double xnorm = Norm(n, x);
    t->delta = xnorm > 0 ? scale * xnorm : scale;
    *handle = t;
    return kSuccess;
}

// 0 valid, 1 missing, 2 a NaN, 3 an infinity among the k values.
int Examine(const double* v, std::size_t k) {
    if (v == nullptr) return 1;
    for (std::size_t i = 0; i < k; ++i) {
        if (std::isnan(v[i])) return 2;
        if (std::isinf(v[i])) return 3;
    }
    return 0;
}

int Check(const void* handle, bool bounded, int n, int m, const double* fjac, const double* fvec, const double* lower,
          const double* upper, const double* eps, int* info) {
    if (info == nullptr || n < 1 || m < n) return kInvalid;
    const TrustRegion* t = FindTr(handle, bounded);
    if (handle != nullptr && (t == nullptr || t->n != n || t->m != m)) return kInvalid;
    std::fill(info, info + 6, 0);
    info[0] = handle == nullptr ? 1 : 0;
    info[1] = Examine(fjac, static_cast<std::size_t>(m) * static_cast<std::size_t>(n));
    info[2] = Examine(fvec, static_cast<std::size_t>(m));
    info[3] = Examine(eps, 6);
    if (info[3] == 0)
        for (int i = 0; i < 5; ++i)
            if (eps[i] <= 0) info[3] = 4;
    if (bounded) {
        info[4] = Examine(lower, static_cast<std::size_t>(n));
        info[5] = Examine(upper, static_cast<std::size_t>(n));
    }
    return kSuccess;
}

}  // namespace

int TrustRegionInit(void** handle, int n, int m, double* x, const double* eps, int iter1, int iter2, double rs) {
    return Init(handle, n, m, x, nullptr, nullptr, false, eps, iter1, iter2, rs);
}

int TrustRegionInit(void** handle, int n, int m, double* x, const double* lower, const double* upper, const double* eps,
                    int iter1, int iter2, double rs) {
    return Init(handle, n, m, x, lower, upper, true, eps, iter1, iter2, rs);
}

int TrustRegionCheck(const void* handle, int n, int m, const double* fjac, const double* fvec, const double* eps,
                     int* info) {
    return Check(handle, false, n, m, fjac, fvec, nullptr, nullptr, eps, info);
}

int TrustRegionCheck(const void* handle, int n, int m, const double* fjac, const double* fvec, const double* lower,
                     const double* upper, const double* eps, int* info) {
    return Check(handle, true, n, m, fjac, fvec, lower, upper, eps, info);
}

int TrustRegionStep(void* handle, bool bounded, double* fvec, const double* fjac, int* request) {
    TrustRegion* t = FindTr(handle, bounded);
    if (t == nullptr || fvec == nullptr || fjac == nullptr || request == nullptr) return kInvalid;
    TrustRegion& tr = *t;
    switch (tr.phase) {
        case Phase::Start:
            tr.phase = Phase::AwaitStartF;
            *request = 1;
            break;
        case Phase::AwaitStartF:
            std::memcpy(tr.f, fvec, sizeof(double) * static_cast<std::size_t>(tr.m));
            tr.fnorm = tr.initial = Norm(tr.m, tr.f);
            AtNewPoint(tr, fvec, request);
            break;
        case Phase::AwaitJacobian:
            if (Singular(tr, fjac)) {
                if (!tr.has_previous || !StepBack(tr)) return Stop(tr, fvec, -4, request), kSuccess;
            } else {
                TakeJacobian(tr, fjac);
            }
            Propose(tr, fvec, request);
            break;
        case Phase::AwaitTrial:
            Judge(tr, fvec);
            tr.phase = Phase::IterationDone;
            *request = 0;
            break;
        case Phase::IterationDone:
            if (tr.accepted) {
                AtNewPoint(tr, fvec, request);
            } else if (tr.delta < tr.eps[0]) {
                Stop(tr, fvec, -2, request);
            } else if (tr.iterations >= tr.iter1) {
                Stop(tr, fvec, -1, request);
            } else {
                Propose(tr, fvec, request);
            }
            break;
        case Phase::Stopped: *request = -tr.criterion; break;
    }
    return kSuccess;
}

int TrustRegionResults(const void* handle, bool bounded, int* iterations, int* criterion, double* initial,
                       double* final_norm) {
    const TrustRegion* t = FindTr(handle, bounded);
    if (t == nullptr || iterations == nullptr || criterion == nullptr || initial == nullptr || final_norm == nullptr)
        return kInvalid;
    *iterations = t->iterations;
    *criterion = t->criterion;
    *initial = t->initial;
    *final_norm = t->fnorm;
    return kSuccess;
}

int TrustRegionDelete(void** handle, bool bounded) {
    if (handle == nullptr) return kInvalid;
    TrustRegion* t = FindTr(*handle, bounded);
    if (t == nullptr) return kInvalid;
    // A trial still out for evaluation: the caller's x goes back to the best point.
    if (t->phase == Phase::AwaitTrial) std::memcpy(t->x, t->xc, sizeof(double) * static_cast<std::size_t>(t->n));
    nonlinear::Destroy(t);
    *handle = nullptr;
    return kSuccess;
}

bool TrustRegionSizes(const void* handle, bool bounded, int* n, int* m) {
    const TrustRegion* t = FindTr(handle, bounded);
    if (t == nullptr) return false;
    *n = t->n;
    *m = t->m;
    return true;
}

}  // namespace kit
