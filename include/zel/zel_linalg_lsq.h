/* libzel: linear algebra, least squares, singular values and eigenproblems.
 *
 * A is a dense general matrix; double A takes the real drivers, complex A the
 * complex ones, and the other objects hold A's element type unless said
 * otherwise. Arguments typed void* take either a matrix or a dense vector:
 *   B (right-hand sides): a matrix gives one right-hand side per column, any
 *     other object one right-hand side of its length; the solution overwrites B.
 *   S (singular values): a vector offers its length, a matrix min(rows, columns).
 * A null work vector makes the least-squares and SVD exports a size query that
 * returns the optimal work length. Integer arrays (jpvt, iwork, ifail, info)
 * must hold 32-bit integers, real ones (work, rwork, S, W) doubles or complex
 * values; S of ZelGeSvd/ZelGeSvd2 and W hold A's element type or doubles
 * with room for as many bytes. */
#ifndef ZEL_LINALG_LSQ_H
#define ZEL_LINALG_LSQ_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

/* Least squares. Results: 0 (ZelGeLs, ZelGeLse) or the effective rank, the
 * optimal work length for a size query, -2 a required object missing, -8 a
 * wrong kind or size, -4 (ZelGeLse) vector lengths that do not fit, or the
 * driver's info (negated when positive for ZelGeLsd, ZelGeLss, ZelGeLsy).
 * t: 2 transpose, 3 conjugate transpose, anything else none. S of ZelGeLsd and
 * ZelGeLss holds doubles; jpvt and iwork are 32-bit integer vectors, rwork a
 * double vector (complex A only). */
ZEL_API int32_t ZelGeLs(int32_t t, ZelMatrix* A, void* B, ZelVector* work);
ZEL_API int32_t ZelGeLsd(ZelMatrix* A, void* B, void* S, ZelVector* work, ZelVector* rwork, ZelVector* iwork,
                         double rcond);
ZEL_API int32_t ZelGeLss(ZelMatrix* A, void* B, void* S, ZelVector* work, ZelVector* rwork, double rcond);
ZEL_API int32_t ZelGeLsy(ZelMatrix* A, void* B, ZelVector* jpvt, ZelVector* work, ZelVector* rwork, double rcond);
/* minimise |c - A x| subject to B x = d; B is p by n. */
ZEL_API int32_t ZelGeLse(ZelMatrix* A, ZelMatrix* B, ZelVector* c, ZelVector* d, ZelVector* x, ZelVector* work);

/* Singular value decomposition A = U S VT (U m by m, VT n by n, or both null
 * for the values only). On the complex path S receives complex values
 * (sigma, 0), so it must hold min(m, n) complex elements. */
ZEL_API int32_t ZelGeSvd(ZelMatrix* A, ZelMatrix* U, void* S, ZelMatrix* VT, ZelVector* work, ZelVector* rwork);
ZEL_API int32_t ZelGeSvd2(ZelMatrix* A, ZelMatrix* U, void* S, ZelMatrix* VT, ZelVector* work, ZelVector* rwork,
                          ZelVector* iwork);

/* Symmetric (double) or Hermitian (complex) eigenproblem A z = lambda z, or
 * A z = lambda B z when B is given (B in A's storage kind). A is dense general
 * (upper triangle read), packed symmetric/Hermitian, or band (upper band read).
 * Range: all values when vu <= vl and iu < il; those in (vl, vu] when vu > vl;
 * those with indices il..iu when iu >= il. Eigenvectors go to Z (n rows) when
 * Z is given; then ifail (n integers), and for band storage Q (n by n), are
 * needed too. info is a 32-bit integer vector of at least 5 elements, and of
 * 5n when a driver runs (its integer workspace); on return it holds status,
 * eigenvalues found, work length, real work length, integer work length.
 * Without a work vector nothing is computed: the lengths are reported.
 * Result: the driver's info, -2 a required object missing, -4 an array too
 * short, -6 an unsupported kind or element type. */
ZEL_API int32_t ZelEgvSolve(ZelMatrix* A, ZelMatrix* B, ZelVector* W, ZelMatrix* Z, ZelVector* ifail, double vl,
                            double vu, int32_t il, int32_t iu, double abstol, ZelVector* work, ZelVector* rwork,
                            ZelVector* info, ZelMatrix* Q);

/* The outcome of ZelEgvSolveS (24 bytes, returned through a hidden result
 * pointer): eigenvalues found (a count held as a double), the relative trace
 * change the solver reached, and its status. */
typedef struct ZelFeastResult {
    double found;
    double error;
    int32_t status;
} ZelFeastResult;
ZEL_LAYOUT_CHECK(offsetof(ZelFeastResult, found) == 0);
ZEL_LAYOUT_CHECK(offsetof(ZelFeastResult, error) == 8);
ZEL_LAYOUT_CHECK(offsetof(ZelFeastResult, status) == 16);
ZEL_LAYOUT_CHECK(sizeof(ZelFeastResult) == 24);

/* The eigenvalues in [emin, emax] of a sparse real symmetric or complex
 * Hermitian A (A z = lambda z), or of A z = lambda B z with B positive definite
 * (B sparse, of A's order and element type). A and B are row-compressed
 * matrices of the symmetric (double) or Hermitian kind, upper triangle stored.
 * m0 = W's count of stored elements is the size of the search subspace; it
 * must exceed the count in the interval. W receives m0 values, those in the
 * interval first and ascending: doubles for double A, complex values
 * (lambda, 0) for complex A, so W is then complex (or a double vector whose
 * capacity holds 2 m0 doubles).
 * X (A's element type, n rows or a vector, n m0 elements) receives the
 * eigenvectors, B-orthonormal; res (m0 doubles) the relative residuals.
 * W, X and res are written for status 0 to 3 only.
 * Status (also in A's last-error word): 0; 1 no eigenvalue in the interval;
 * 2 no convergence; 3 m0 too small; 200 emin >= emax; 201 m0 < 1 or m0 > n;
 * 202 A of no rows;
 * -1 out of memory; -2 A or W missing (nothing written), or X or res missing,
 * or a failure of the inner linear solver; -3 a failure of the reduced
 * eigenproblem; -4 B not positive definite, or sizes that disagree (W, X or
 * res too short, B of another order, A not square); -6 a matrix of another
 * kind or element type; -8 damaged row-compressed arrays (entries below the
 * diagonal or repeated within a row among them). */
ZEL_API ZelFeastResult ZelEgvSolveS(ZelMatrix* A, ZelMatrix* B, ZelVector* W, void* X, double emin, double emax,
                                    ZelVector* res);

ZEL_EXTERN_C_END

#endif
