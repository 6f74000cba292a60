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

ZEL_EXTERN_C_END

#endif
