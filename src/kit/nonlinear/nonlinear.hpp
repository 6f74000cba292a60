// Kit nonlinear solvers, driven by reverse communication: each step returns a
// request that the caller answers (evaluate F, compute the Jacobian) before
// the next step. Our own code; the trust-region step takes a pivoted QR from
// LAPACK (kit/dense/dense.hpp).
//
// Codes: kSuccess 1501; kInvalid 1502 (n < 1, m < n for the trust region, a
// missing array, a missing or foreign handle, a handle of the other form,
// bounds with a NaN or lower > upper); kNoMemory 1503.
//
// Finite-difference Jacobian (m x n, column-major into fjac). Central
// differences column by column, h_j = eps * |x_j| (eps where that is 0 or
// lost in x_j's rounding): request 1 asks for F at x + h e_j into f1,
// request 2 for F at x - h e_j into f2, and the next step writes column
// j = (f1 - f2) / ((x_j + h_j) - (x_j - h_j)), the distance between the two
// points as stored, and restores x_j exactly;
// request 0 when every column is done (a further step starts a new pass).
// eps must lie in [machine epsilon, infinity), so that x_j +- h_j differ
// from x_j.
//
// Trust-region least squares, min ||F(x)||_2 (Levenberg-Marquardt in Moré's
// form: the region is ||D s|| <= radius, D the largest Jacobian column norms
// seen, so badly scaled variables cost no extra iterations). Requests of a
// step: 1 put F(x) into fvec, 2 put the Jacobian at x into fjac, 0 an
// iteration is done, negative a stop:
//   -1 iteration limit iter1, -2 radius below eps[0], -3 ||F|| < eps[1],
//   -4 a singular Jacobian: a column zero at the start, or at a later point
//   of norm below eps[2] times the largest it has had, with no radius left
//   to step back into (a step that leads there is undone and the radius cut
//   to a tenth of it), -5 ||s|| < eps[3],
//   -6 ||F|| - ||F + J s|| < |eps[4]| (the predicted decrease).
// iter2 bounds the iterations for the Levenberg-Marquardt parameter and
// eps[5] is their relative precision on ||D s|| = radius. The first radius
// is rs * ||x0|| (rs when x0 = 0; rs <= 0 means 100), cut to the first
// step's ||D s|| once that is known. The bounded form keeps x
// in [lower, upper]: a start outside is projected, a variable at a bound
// whose descent direction (or step) leaves the box is held there, and each
// step is shortened along itself to the first bound it meets. On a stop x holds the best point and fvec F there.
// The handle keeps x (written at each step); eps and the bounds are copied.
#pragma once

namespace kit {

inline constexpr int kSuccess = 1501;
inline constexpr int kInvalid = 1502;
inline constexpr int kNoMemory = 1503;

// ---- finite-difference Jacobian ----
int JacobianInit(void** handle, int n, int m, double* x, double* fjac, double eps);
int JacobianStep(void* handle, const double* f1, const double* f2, int* request);
int JacobianDelete(void** handle);
// n and m of a live Jacobian handle; false for anything else.
bool JacobianSizes(const void* handle, int* n, int* m);

// ---- trust-region least squares, unbounded and bounded ----
int TrustRegionInit(void** handle, int n, int m, double* x, const double* eps, int iter1, int iter2, double rs);
int TrustRegionInit(void** handle, int n, int m, double* x, const double* lower, const double* upper, const double* eps,
                    int iter1, int iter2, double rs);
// Six results (handle, fjac, fvec, eps, lower, upper): 0 valid, 1 missing,
// 2 a NaN, 3 an infinity; for eps 4 a value <= 0 among entries 0 to 4. The
// unbounded form leaves entries 4 and 5 at 0.
int TrustRegionCheck(const void* handle, int n, int m, const double* fjac, const double* fvec, const double* eps,
                     int* info);
int TrustRegionCheck(const void* handle, int n, int m, const double* fjac, const double* fvec, const double* lower,
                     const double* upper, const double* eps, int* info);
int TrustRegionStep(void* handle, bool bounded, double* fvec, const double* fjac, int* request);
// Iterations, stop criterion (1 to 6, 0 before a stop), initial and final ||F||.
int TrustRegionResults(const void* handle, bool bounded, int* iterations, int* criterion, double* initial,
                       double* final_norm);
int TrustRegionDelete(void** handle, bool bounded);
// n and m of a live trust-region handle of the given form; false otherwise.
bool TrustRegionSizes(const void* handle, bool bounded, int* n, int* m);

}  // namespace kit
