// The kit's interval eigensolver: the eigenvalues of a real symmetric or
// complex Hermitian matrix (A x = lambda x, or A x = lambda B x with B
// positive definite) that lie in [emin, emax], by subspace iteration with a
// contour-integral filter. Matrices are row-compressed, 1-based, upper
// triangle stored (uplo 'U'; columns not left of the diagonal, none repeated
// within a row). The imaginary parts of a Hermitian diagonal are not read.
//
// Parameters (128 words, 0-based), as ContourEigenInit writes them:
//   0  messages: 0 silent (the kit prints nothing; 1 is accepted)
//   1  contour points on the half circle: 3, 4, 5, 6, 8, 10, 12, 16, 20, 24,
//      32, 40 or 48 (default 8)
//   2  stop when the relative change of the trace of the Ritz values inside
//      the interval, |t - t_prev| / max(|emin|, |emax|), falls below 10^-p
//      (0..16, default 12)
//   3  refinement loops after the first pass, at most (>= 0, default 20)
//   4  start subspace: 0 made by the solver from a fixed seed (runs repeat),
//      1 the caller's x
//   5  stopping rule: 0 the trace as above, with every vector inside the
//      interval converged (|A x - lambda B x|_2 <= max(100 10^-p, 10^-13)
//      |A| |x|_2, |A| the largest column 2-norm of A), 1 the largest residual
//      inside the interval below 10^-p
//   6  5 (kept for callers that set it; not read)
//   every other entry 0 (not read).
//
// Outputs: e (m0 values) and x (n x m0, column-major) hold the Ritz pairs,
// those inside the interval first and ascending, their vectors B-orthonormal;
// m counts those inside; res_i = |A x_i - lambda_i B x_i|_1 /
// (max(|emin|, |emax|) |B x_i|_1). Directions the B-inner products show to be
// dependent are dropped: their columns hold zero vectors, value 0 and
// residual 1. epsout is the last trace change (1 before a second pass), loop
// the refinement loops taken. e, x, m and res are written for info 0 to 3
// only.
//
// info: 0 done; 1 no eigenvalue in the interval; 2 no convergence within
// entry 3's loops; 3 subspace too small (every one of the m0 Ritz values lies
// inside, so the interval may hold more); 200 emin >= emax (or either not
// finite); 201 m0 < 1 or m0 > n; 202 n < 1 or uplo not 'U'; 100 + i a bad
// parameter entry i; -1 out of memory; -2 failure of the inner linear solver
// (also a row-compressed pattern it refuses); -3 failure of the reduced
// eigenproblem; -4 B not positive definite.
//
// Each shifted matrix z B - A is factorised once, without pivots, by the
// supernodal factorisation of kit/contour_eigen_factor.hpp (L L^T for real
// problems; L U for Hermitian ones, whose conjugate node is solved with the
// transposed system of the same factors), and kept across the loops.
#pragma once

#include "zel/zel_base.h"

namespace kit {

inline constexpr int kContourParams = 128;

void ContourEigenInit(int* fpm);

// Standard problems.
void ContourEigen(char uplo, int n, const double* a, const int* ia, const int* ja, int* fpm, double* epsout, int* loop,
                  double emin, double emax, int m0, double* e, double* x, int* m, double* res, int* info);
void ContourEigen(char uplo, int n, const ZelComplex* a, const int* ia, const int* ja, int* fpm, double* epsout,
                  int* loop, double emin, double emax, int m0, double* e, ZelComplex* x, int* m, double* res,
                  int* info);
// Generalized problems; B of the same order and element type as A.
void ContourEigen(char uplo, int n, const double* a, const int* ia, const int* ja, const double* b, const int* ib,
                  const int* jb, int* fpm, double* epsout, int* loop, double emin, double emax, int m0, double* e,
                  double* x, int* m, double* res, int* info);
void ContourEigen(char uplo, int n, const ZelComplex* a, const int* ia, const int* ja, const ZelComplex* b,
                  const int* ib, const int* jb, int* fpm, double* epsout, int* loop, double emin, double emax, int m0,
                  double* e, ZelComplex* x, int* m, double* res, int* info);

}  // namespace kit
