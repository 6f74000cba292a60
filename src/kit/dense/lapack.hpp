// BLAS and LAPACK through OpenBLAS's Fortran interface: 32-bit integers, all
// arguments by pointer, and one hidden length argument (size_t) per character
// argument, appended in order. Argument errors reach the library's xerbla_.
// LAPACKE is not used: it rewrites negative info values and prints.
// Private to kit/dense: the library calls the typed overloads of dense.hpp;
// tests and benchmarks may call these symbols directly as a reference.
#pragma once

#include <cstddef>

#include "zel/zel_base.h"

extern "C" {

using kit_int = int;
using kit_complex = ZelComplex;

// ---- BLAS and LU family: factorisations, solves, condition estimates -------

// BLAS level 2 and 3.
void dgemv_(const char* trans, const kit_int* m, const kit_int* n, const double* alpha, const double* a,
            const kit_int* lda, const double* x, const kit_int* incx, const double* beta, double* y,
            const kit_int* incy, size_t);
// Complex form of dgemv_, computing y := alpha*op(A)*x + beta*y, where trans 'C' takes the
// conjugate transpose. Alpha and beta are complex and passed by address like every scalar here,
// and the one trailing size_t is trans's length.
void zgemv_(const char* trans, const kit_int* m, const kit_int* n, const kit_complex* alpha, const kit_complex* a,
            const kit_int* lda, const kit_complex* x, const kit_int* incx, const kit_complex* beta, kit_complex* y,
            const kit_int* incy, size_t);
// Band matrix-vector product. a holds the band in LAPACK band storage, so lda must be at least
// kl+ku+1; kl=2, ku=1 gives lda >= 4. Element A(i,j) sits in row ku+i-j (0-based) of column j, so
// the diagonal is row ku.
void dgbmv_(const char* trans, const kit_int* m, const kit_int* n, const kit_int* kl, const kit_int* ku,
            const double* alpha, const double* a, const kit_int* lda, const double* x, const kit_int* incx,
            const double* beta, double* y, const kit_int* incy, size_t);
// Complex band product with the same band layout and the same single hidden length for trans.
void zgbmv_(const char* trans, const kit_int* m, const kit_int* n, const kit_int* kl, const kit_int* ku,
            const kit_complex* alpha, const kit_complex* a, const kit_int* lda, const kit_complex* x,
            const kit_int* incx, const kit_complex* beta, kit_complex* y, const kit_int* incy, size_t);
// Hermitian packed product. ap holds the n(n+1)/2 elements of the triangle chosen by uplo, so n=4
// needs 10 elements, and the imaginary parts of the diagonal are taken as zero.
void zhpmv_(const char* uplo, const kit_int* n, const kit_complex* alpha, const kit_complex* ap, const kit_complex* x,
            const kit_int* incx, const kit_complex* beta, kit_complex* y, const kit_int* incy, size_t);
// Real symmetric packed product with the same packing as zhpmv_; uplo is its only character
// argument, hence one hidden length.
void dspmv_(const char* uplo, const kit_int* n, const double* alpha, const double* ap, const double* x,
            const kit_int* incx, const double* beta, double* y, const kit_int* incy, size_t);
// Triangular packed product x := op(A)*x, done in place with no alpha or beta. Three character
// arguments give three trailing lengths, in the order uplo, trans, diag.
void dtpmv_(const char* uplo, const char* trans, const char* diag, const kit_int* n, const double* ap, double* x,
            const kit_int* incx, size_t, size_t, size_t);
// Complex form of dtpmv_, where trans 'C' conjugates.
void ztpmv_(const char* uplo, const char* trans, const char* diag, const kit_int* n, const kit_complex* ap,
            kit_complex* x, const kit_int* incx, size_t, size_t, size_t);
// Symmetric packed rank-one update ap := alpha*x*x^T + ap; only the triangle named by uplo is
// stored and touched.
void dspr_(const char* uplo, const kit_int* n, const double* alpha, const double* x, const kit_int* incx, double* ap,
           size_t);
// Symmetric packed rank-two update ap := alpha*x*y^T + alpha*y*x^T + ap.
void dspr2_(const char* uplo, const kit_int* n, const double* alpha, const double* x, const kit_int* incx,
            const double* y, const kit_int* incy, double* ap, size_t);
// General rank-one update A := alpha*x*y^T + A. There is no character argument, so no hidden
// length follows lda.
void dger_(const kit_int* m, const kit_int* n, const double* alpha, const double* x, const kit_int* incx,
           const double* y, const kit_int* incy, double* a, const kit_int* lda);
// Hermitian packed rank-one update. Alpha is a real double, not complex, because alpha*x*x^H stays
// Hermitian only for a real scale.
void zhpr_(const char* uplo, const kit_int* n, const double* alpha, const kit_complex* x, const kit_int* incx,
           kit_complex* ap, size_t);
// Hermitian rank-two update with a complex alpha: alpha*x*y^H + conj(alpha)*y*x^H is Hermitian for
// any alpha.
void zhpr2_(const char* uplo, const kit_int* n, const kit_complex* alpha, const kit_complex* x, const kit_int* incx,
            const kit_complex* y, const kit_int* incy, kit_complex* ap, size_t);
// A := alpha*x*y^H + A, conjugating y; zgeru_ below does the same without the conjugate. No hidden
// length.
void zgerc_(const kit_int* m, const kit_int* n, const kit_complex* alpha, const kit_complex* x, const kit_int* incx,
            const kit_complex* y, const kit_int* incy, kit_complex* a, const kit_int* lda);
// A := alpha*x*y^T + A with y unconjugated.
void zgeru_(const kit_int* m, const kit_int* n, const kit_complex* alpha, const kit_complex* x, const kit_int* incx,
            const kit_complex* y, const kit_int* incy, kit_complex* a, const kit_int* lda);
// C := alpha*op(A)*op(B) + beta*C, with C m x n and k the inner dimension. Two hidden lengths
// follow, transa's then transb's. When beta is zero, C's input values are not read.
void dgemm_(const char* transa, const char* transb, const kit_int* m, const kit_int* n, const kit_int* k,
            const double* alpha, const double* a, const kit_int* lda, const double* b, const kit_int* ldb,
            const double* beta, double* c, const kit_int* ldc, size_t, size_t);
// Complex matrix product, where op may be the conjugate transpose ('C').
void zgemm_(const char* transa, const char* transb, const kit_int* m, const kit_int* n, const kit_int* k,
            const kit_complex* alpha, const kit_complex* a, const kit_int* lda, const kit_complex* b,
            const kit_int* ldb, const kit_complex* beta, kit_complex* c, const kit_int* ldc, size_t, size_t);

// Triangular solve with many right-hand sides: op(A)*X = alpha*B for side 'L', X*op(A) = alpha*B
// for 'R'. B is overwritten by X, and four character arguments give four lengths in declaration
// order.
void ztrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const kit_int* m,
            const kit_int* n, const kit_complex* alpha, const kit_complex* a, const kit_int* lda, kit_complex* b,
            const kit_int* ldb, size_t, size_t, size_t, size_t);
// Complex symmetric rank-k update with the plain transpose, not the conjugate: C := alpha*A*A^T +
// beta*C, so the result is symmetric rather than Hermitian.
void zsyrk_(const char* uplo, const char* trans, const kit_int* n, const kit_int* k, const kit_complex* alpha,
            const kit_complex* a, const kit_int* lda, const kit_complex* beta, kit_complex* c, const kit_int* ldc,
            size_t, size_t);

// Factorisations.
void dgetrf_(const kit_int* m, const kit_int* n, double* a, const kit_int* lda, kit_int* ipiv, kit_int* info);
// LU with partial pivoting of an m x n matrix. ipiv receives min(m,n) 1-based row indices, meaning
// row i was swapped with row ipiv[i-1]. info > 0 names a U diagonal that is exactly zero; the
// factors are still written.
void zgetrf_(const kit_int* m, const kit_int* n, kit_complex* a, const kit_int* lda, kit_int* ipiv, kit_int* info);
// Band LU. ab needs room for the kl extra superdiagonals that pivoting creates, so ldab >=
// 2*kl+ku+1 and the input band starts at row kl (0-based). For example, kl=2, ku=1 needs ldab >=
// 6.
void dgbtrf_(const kit_int* m, const kit_int* n, const kit_int* kl, const kit_int* ku, double* ab, const kit_int* ldab,
             kit_int* ipiv, kit_int* info);
// Complex band LU with the same ldab rule and band offset.
void zgbtrf_(const kit_int* m, const kit_int* n, const kit_int* kl, const kit_int* ku, kit_complex* ab,
             const kit_int* ldab, kit_int* ipiv, kit_int* info);
// Cholesky factorisation of the triangle named by uplo. info = i > 0 means the leading minor of
// order i is not positive definite, and the factorisation stops there.
void dpotrf_(const char* uplo, const kit_int* n, double* a, const kit_int* lda, kit_int* info, size_t);
// Complex Hermitian Cholesky, with the same meaning for info.
void zpotrf_(const char* uplo, const kit_int* n, kit_complex* a, const kit_int* lda, kit_int* info, size_t);
// Bunch-Kaufman factorisation of a symmetric matrix, where negative ipiv entries mark 2 x 2 pivot
// blocks. lwork = -1 only writes the optimal workspace size to work[0] and does not factorise.
void dsytrf_(const char* uplo, const kit_int* n, double* a, const kit_int* lda, kit_int* ipiv, double* work,
             const kit_int* lwork, kit_int* info, size_t);
// Complex symmetric (not Hermitian) Bunch-Kaufman. Its factors pair only with zsytrs_ and zsycon_,
// not with the Hermitian routines.
void zsytrf_(const char* uplo, const kit_int* n, kit_complex* a, const kit_int* lda, kit_int* ipiv, kit_complex* work,
             const kit_int* lwork, kit_int* info, size_t);
// Hermitian Bunch-Kaufman with the same workspace-query rule.
void zhetrf_(const char* uplo, const kit_int* n, kit_complex* a, const kit_int* lda, kit_int* ipiv, kit_complex* work,
             const kit_int* lwork, kit_int* info, size_t);
// Packed Cholesky on n(n+1)/2 elements. It takes no lda because the packing fixes the layout.
void dpptrf_(const char* uplo, const kit_int* n, double* ap, kit_int* info, size_t);
// Complex packed Hermitian Cholesky.
void zpptrf_(const char* uplo, const kit_int* n, kit_complex* ap, kit_int* info, size_t);
// Packed symmetric Bunch-Kaufman; it takes no workspace argument.
void dsptrf_(const char* uplo, const kit_int* n, double* ap, kit_int* ipiv, kit_int* info, size_t);
// Complex symmetric packed Bunch-Kaufman.
void zsptrf_(const char* uplo, const kit_int* n, kit_complex* ap, kit_int* ipiv, kit_int* info, size_t);
// Hermitian packed Bunch-Kaufman.
void zhptrf_(const char* uplo, const kit_int* n, kit_complex* ap, kit_int* ipiv, kit_int* info, size_t);

// Solves with the factors.
void dgetrs_(const char* trans, const kit_int* n, const kit_int* nrhs, const double* a, const kit_int* lda,
             const kit_int* ipiv, double* b, const kit_int* ldb, kit_int* info, size_t);
// Solve with zgetrf_'s factors. a and ipiv must come unchanged from the factorisation, and b (ldb
// x nrhs) is overwritten by the solution.
void zgetrs_(const char* trans, const kit_int* n, const kit_int* nrhs, const kit_complex* a, const kit_int* lda,
             const kit_int* ipiv, kit_complex* b, const kit_int* ldb, kit_int* info, size_t);
// Band solve. ab and ldab must be the ones passed to dgbtrf_, including the extra kl rows.
void dgbtrs_(const char* trans, const kit_int* n, const kit_int* kl, const kit_int* ku, const kit_int* nrhs,
             const double* ab, const kit_int* ldab, const kit_int* ipiv, double* b, const kit_int* ldb, kit_int* info,
             size_t);
// Complex band solve with the same ldab rule.
void zgbtrs_(const char* trans, const kit_int* n, const kit_int* kl, const kit_int* ku, const kit_int* nrhs,
             const kit_complex* ab, const kit_int* ldab, const kit_int* ipiv, kit_complex* b, const kit_int* ldb,
             kit_int* info, size_t);
// Solve with dpotrf_'s factor; uplo must match the call that factored.
void dpotrs_(const char* uplo, const kit_int* n, const kit_int* nrhs, const double* a, const kit_int* lda, double* b,
             const kit_int* ldb, kit_int* info, size_t);
// Complex Cholesky solve, where uplo must also match zpotrf_.
void zpotrs_(const char* uplo, const kit_int* n, const kit_int* nrhs, const kit_complex* a, const kit_int* lda,
             kit_complex* b, const kit_int* ldb, kit_int* info, size_t);
// Solve with dsytrf_'s factors and ipiv, using the same uplo.
void dsytrs_(const char* uplo, const kit_int* n, const kit_int* nrhs, const double* a, const kit_int* lda,
             const kit_int* ipiv, double* b, const kit_int* ldb, kit_int* info, size_t);
// Complex symmetric solve, pairing with zsytrf_ only.
void zsytrs_(const char* uplo, const kit_int* n, const kit_int* nrhs, const kit_complex* a, const kit_int* lda,
             const kit_int* ipiv, kit_complex* b, const kit_int* ldb, kit_int* info, size_t);
// Hermitian solve, pairing with zhetrf_.
void zhetrs_(const char* uplo, const kit_int* n, const kit_int* nrhs, const kit_complex* a, const kit_int* lda,
             const kit_int* ipiv, kit_complex* b, const kit_int* ldb, kit_int* info, size_t);
// Triangular solve with no factorisation step. info = i > 0 means A(i,i) is exactly zero and no
// solution is computed. Three hidden lengths follow.
void dtrtrs_(const char* uplo, const char* trans, const char* diag, const kit_int* n, const kit_int* nrhs,
             const double* a, const kit_int* lda, double* b, const kit_int* ldb, kit_int* info, size_t, size_t, size_t);
// Complex triangular solve with the same zero-diagonal rule.
void ztrtrs_(const char* uplo, const char* trans, const char* diag, const kit_int* n, const kit_int* nrhs,
             const kit_complex* a, const kit_int* lda, kit_complex* b, const kit_int* ldb, kit_int* info, size_t,
             size_t, size_t);
// Packed Cholesky solve on ap from dpptrf_.
void dpptrs_(const char* uplo, const kit_int* n, const kit_int* nrhs, const double* ap, double* b, const kit_int* ldb,
             kit_int* info, size_t);
// Complex packed Cholesky solve on ap from zpptrf_.
void zpptrs_(const char* uplo, const kit_int* n, const kit_int* nrhs, const kit_complex* ap, kit_complex* b,
             const kit_int* ldb, kit_int* info, size_t);
// Packed symmetric solve using dsptrf_'s ipiv.
void dsptrs_(const char* uplo, const kit_int* n, const kit_int* nrhs, const double* ap, const kit_int* ipiv, double* b,
             const kit_int* ldb, kit_int* info, size_t);
// Complex symmetric packed solve, pairing with zsptrf_.
void zsptrs_(const char* uplo, const kit_int* n, const kit_int* nrhs, const kit_complex* ap, const kit_int* ipiv,
             kit_complex* b, const kit_int* ldb, kit_int* info, size_t);
// Hermitian packed solve, pairing with zhptrf_.
void zhptrs_(const char* uplo, const kit_int* n, const kit_int* nrhs, const kit_complex* ap, const kit_int* ipiv,
             kit_complex* b, const kit_int* ldb, kit_int* info, size_t);
// Packed triangular solve, with the same zero-diagonal info as dtrtrs_.
void dtptrs_(const char* uplo, const char* trans, const char* diag, const kit_int* n, const kit_int* nrhs,
             const double* ap, double* b, const kit_int* ldb, kit_int* info, size_t, size_t, size_t);
// Complex packed triangular solve.
void ztptrs_(const char* uplo, const char* trans, const char* diag, const kit_int* n, const kit_int* nrhs,
             const kit_complex* ap, kit_complex* b, const kit_int* ldb, kit_int* info, size_t, size_t, size_t);

// Reciprocal condition estimates.
void dgecon_(const char* norm, const kit_int* n, const double* a, const kit_int* lda, const double* anorm,
             double* rcond, double* work, kit_int* iwork, kit_int* info, size_t);
// Reciprocal condition estimate from zgetrf_'s factors, rcond = 1/(anorm * estimated norm of
// inv(A)). anorm must be the 1-norm ('1' or 'O') or infinity-norm ('I') of the original matrix,
// taken before factorising, because the factorisation overwrites a. work holds 2n complex and
// rwork 2n doubles; the real dgecon_ takes 4n doubles and n integers.
void zgecon_(const char* norm, const kit_int* n, const kit_complex* a, const kit_int* lda, const double* anorm,
             double* rcond, kit_complex* work, double* rwork, kit_int* info, size_t);
// Band estimate from dgbtrf_'s factors and pivots; work 3n, iwork n.
void dgbcon_(const char* norm, const kit_int* n, const kit_int* kl, const kit_int* ku, const double* ab,
             const kit_int* ldab, const kit_int* ipiv, const double* anorm, double* rcond, double* work, kit_int* iwork,
             kit_int* info, size_t);
// Complex band estimate; work 2n, rwork n.
void zgbcon_(const char* norm, const kit_int* n, const kit_int* kl, const kit_int* ku, const kit_complex* ab,
             const kit_int* ldab, const kit_int* ipiv, const double* anorm, double* rcond, kit_complex* work,
             double* rwork, kit_int* info, size_t);
// Estimate from the Cholesky factor, where anorm is the 1-norm of the original symmetric matrix;
// work 3n, iwork n.
void dpocon_(const char* uplo, const kit_int* n, const double* a, const kit_int* lda, const double* anorm,
             double* rcond, double* work, kit_int* iwork, kit_int* info, size_t);
// Complex Cholesky estimate; work 2n, rwork n.
void zpocon_(const char* uplo, const kit_int* n, const kit_complex* a, const kit_int* lda, const double* anorm,
             double* rcond, kit_complex* work, double* rwork, kit_int* info, size_t);
// Estimate from dsytrf_'s factors and ipiv; work 2n, iwork n.
void dsycon_(const char* uplo, const kit_int* n, const double* a, const kit_int* lda, const kit_int* ipiv,
             const double* anorm, double* rcond, double* work, kit_int* iwork, kit_int* info, size_t);
// Takes no real workspace, which matches the unnamed second workspace of the complex Sycon
// overload; work is 2n complex.
void zsycon_(const char* uplo, const kit_int* n, const kit_complex* a, const kit_int* lda, const kit_int* ipiv,
             const double* anorm, double* rcond, kit_complex* work, kit_int* info, size_t);
// Hermitian estimate, also without rwork.
void zhecon_(const char* uplo, const kit_int* n, const kit_complex* a, const kit_int* lda, const kit_int* ipiv,
             const double* anorm, double* rcond, kit_complex* work, kit_int* info, size_t);
// The triangular estimate takes no anorm because it computes the triangle's norm itself. Three
// hidden lengths follow: norm, uplo, diag.
void dtrcon_(const char* norm, const char* uplo, const char* diag, const kit_int* n, const double* a,
             const kit_int* lda, double* rcond, double* work, kit_int* iwork, kit_int* info, size_t, size_t, size_t);
// Complex triangular estimate, which takes rwork unlike zsycon_.
void ztrcon_(const char* norm, const char* uplo, const char* diag, const kit_int* n, const kit_complex* a,
             const kit_int* lda, double* rcond, kit_complex* work, double* rwork, kit_int* info, size_t, size_t,
             size_t);
// Packed Cholesky estimate, with the same anorm rule as dpocon_.
void dppcon_(const char* uplo, const kit_int* n, const double* ap, const double* anorm, double* rcond, double* work,
             kit_int* iwork, kit_int* info, size_t);
// Complex packed Cholesky estimate.
void zppcon_(const char* uplo, const kit_int* n, const kit_complex* ap, const double* anorm, double* rcond,
             kit_complex* work, double* rwork, kit_int* info, size_t);
// Packed symmetric estimate from dsptrf_'s factors.
void dspcon_(const char* uplo, const kit_int* n, const double* ap, const kit_int* ipiv, const double* anorm,
             double* rcond, double* work, kit_int* iwork, kit_int* info, size_t);
// No rwork here, like zsycon_.
void zspcon_(const char* uplo, const kit_int* n, const kit_complex* ap, const kit_int* ipiv, const double* anorm,
             double* rcond, kit_complex* work, kit_int* info, size_t);
// Hermitian packed estimate, also without rwork.
void zhpcon_(const char* uplo, const kit_int* n, const kit_complex* ap, const kit_int* ipiv, const double* anorm,
             double* rcond, kit_complex* work, kit_int* info, size_t);
// Packed triangular estimate that needs no anorm.
void dtpcon_(const char* norm, const char* uplo, const char* diag, const kit_int* n, const double* ap, double* rcond,
             double* work, kit_int* iwork, kit_int* info, size_t, size_t, size_t);
// Complex packed triangular estimate.
void ztpcon_(const char* norm, const char* uplo, const char* diag, const kit_int* n, const kit_complex* ap,
             double* rcond, kit_complex* work, double* rwork, kit_int* info, size_t, size_t, size_t);

// ---- end of BLAS and LU family ---------------------------------------------

// ---- least squares, singular values and eigenproblems ----------------------

// Real workspace (rwork) goes only to the complex drivers; s of ?gelsd/?gelss
// and the singular values of ?gesvd/?gesdd are doubles on both paths.
void dgels_(const char* trans, const kit_int* m, const kit_int* n, const kit_int* nrhs, double* a, const kit_int* lda,
            double* b, const kit_int* ldb, double* work, const kit_int* lwork, kit_int* info, size_t);
// Least squares or minimum-norm solution by QR or LQ of a full-rank A. b needs ldb >= max(m,n)
// because it returns an n-row solution. lwork >= MN + max(MN, nrhs) with MN = min(m,n), so m=5,
// n=3, nrhs=2 needs 6; lwork = -1 queries.
void zgels_(const char* trans, const kit_int* m, const kit_int* n, const kit_int* nrhs, kit_complex* a,
            const kit_int* lda, kit_complex* b, const kit_int* ldb, kit_complex* work, const kit_int* lwork,
            kit_int* info, size_t);
// Minimum-norm solution via a divide-and-conquer SVD. s receives min(m,n) singular values; those
// at most rcond*s[0] count as zero, a negative rcond means machine precision, and rank receives
// how many remain. There is no hidden length.
void dgelsd_(const kit_int* m, const kit_int* n, const kit_int* nrhs, double* a, const kit_int* lda, double* b,
             const kit_int* ldb, double* s, const double* rcond, kit_int* rank, double* work, const kit_int* lwork,
             kit_int* iwork, kit_int* info);
// Complex form, which adds rwork ahead of iwork.
void zgelsd_(const kit_int* m, const kit_int* n, const kit_int* nrhs, kit_complex* a, const kit_int* lda,
             kit_complex* b, const kit_int* ldb, double* s, const double* rcond, kit_int* rank, kit_complex* work,
             const kit_int* lwork, double* rwork, kit_int* iwork, kit_int* info);
// Like dgelsd_ but uses the plain SVD and takes no iwork; a's first min(m,n) rows are overwritten
// by the right singular vectors.
void dgelss_(const kit_int* m, const kit_int* n, const kit_int* nrhs, double* a, const kit_int* lda, double* b,
             const kit_int* ldb, double* s, const double* rcond, kit_int* rank, double* work, const kit_int* lwork,
             kit_int* info);
// Complex form, taking rwork of 5*min(m,n) doubles.
void zgelss_(const kit_int* m, const kit_int* n, const kit_int* nrhs, kit_complex* a, const kit_int* lda,
             kit_complex* b, const kit_int* ldb, double* s, const double* rcond, kit_int* rank, kit_complex* work,
             const kit_int* lwork, double* rwork, kit_int* info);
// Solution by complete orthogonal factorisation. A nonzero jpvt entry keeps a column at the front
// and zero lets it move; on return jpvt holds the column permutation.
void dgelsy_(const kit_int* m, const kit_int* n, const kit_int* nrhs, double* a, const kit_int* lda, double* b,
             const kit_int* ldb, kit_int* jpvt, const double* rcond, kit_int* rank, double* work, const kit_int* lwork,
             kit_int* info);
// Complex form, taking rwork of 2n doubles.
void zgelsy_(const kit_int* m, const kit_int* n, const kit_int* nrhs, kit_complex* a, const kit_int* lda,
             kit_complex* b, const kit_int* ldb, kit_int* jpvt, const double* rcond, kit_int* rank, kit_complex* work,
             const kit_int* lwork, double* rwork, kit_int* info);
// Minimises ||c - A x|| subject to B x = d, with A m x n, B p x n, c of length m, d of length p
// and x of length n. It requires p <= n <= m+p, and c and d are overwritten.
void dgglse_(const kit_int* m, const kit_int* n, const kit_int* p, double* a, const kit_int* lda, double* b,
             const kit_int* ldb, double* c, double* d, double* x, double* work, const kit_int* lwork, kit_int* info);
// Complex constrained least squares with the same shapes.
void zgglse_(const kit_int* m, const kit_int* n, const kit_int* p, kit_complex* a, const kit_int* lda, kit_complex* b,
             const kit_int* ldb, kit_complex* c, kit_complex* d, kit_complex* x, kit_complex* work,
             const kit_int* lwork, kit_int* info);
// SVD A = U S V^T, where jobu and jobvt each pick 'A', 'S', 'O' or 'N'. info > 0 counts
// superdiagonals of the bidiagonal form that did not converge. Two hidden lengths follow.
void dgesvd_(const char* jobu, const char* jobvt, const kit_int* m, const kit_int* n, double* a, const kit_int* lda,
             double* s, double* u, const kit_int* ldu, double* vt, const kit_int* ldvt, double* work,
             const kit_int* lwork, kit_int* info, size_t, size_t);
// Complex SVD, adding rwork of 5*min(m,n) doubles before info.
void zgesvd_(const char* jobu, const char* jobvt, const kit_int* m, const kit_int* n, kit_complex* a,
             const kit_int* lda, double* s, kit_complex* u, const kit_int* ldu, kit_complex* vt, const kit_int* ldvt,
             kit_complex* work, const kit_int* lwork, double* rwork, kit_int* info, size_t, size_t);
// Divide-and-conquer SVD. One jobz governs both U and V^T, and iwork holds 8*min(m,n) integers.
void dgesdd_(const char* jobz, const kit_int* m, const kit_int* n, double* a, const kit_int* lda, double* s, double* u,
             const kit_int* ldu, double* vt, const kit_int* ldvt, double* work, const kit_int* lwork, kit_int* iwork,
             kit_int* info, size_t);
// Complex divide-and-conquer SVD, with rwork ahead of iwork.
void zgesdd_(const char* jobz, const kit_int* m, const kit_int* n, kit_complex* a, const kit_int* lda, double* s,
             kit_complex* u, const kit_int* ldu, kit_complex* vt, const kit_int* ldvt, kit_complex* work,
             const kit_int* lwork, double* rwork, kit_int* iwork, kit_int* info, size_t);

// Expert symmetric and Hermitian eigensolvers: dense, packed and band, standard
// and generalized. Three hidden lengths (jobz, range, uplo) each.
void dsyrk_(const char* uplo, const char* trans, const kit_int* n, const kit_int* k, const double* alpha,
            const double* a, const kit_int* lda, const double* beta, double* c, const kit_int* ldc, size_t, size_t);
// All eigenpairs by divide and conquer. For jobz 'V', lwork >= 1+6n+2n^2 and liwork >= 3+5n, so
// n=10 needs 261 and 53. lwork or liwork of -1 queries both sizes.
void dsyevd_(const char* jobz, const char* uplo, const kit_int* n, double* a, const kit_int* lda, double* w,
             double* work, const kit_int* lwork, kit_int* iwork, const kit_int* liwork, kit_int* info, size_t, size_t);
void dsyevx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, double* a, const kit_int* lda,
             const double* vl, const double* vu, const kit_int* il, const kit_int* iu, const double* abstol, kit_int* m,
             double* w, double* z, const kit_int* ldz, double* work, const kit_int* lwork, kit_int* iwork,
             kit_int* ifail, kit_int* info, size_t, size_t, size_t);
// Generalised problem A z = lambda B z (itype 1), A B z (2) or B A z (3) with B positive definite.
// info > n means B's leading minor of order info-n is not positive definite.
void dsygvx_(const kit_int* itype, const char* jobz, const char* range, const char* uplo, const kit_int* n, double* a,
             const kit_int* lda, double* b, const kit_int* ldb, const double* vl, const double* vu, const kit_int* il,
             const kit_int* iu, const double* abstol, kit_int* m, double* w, double* z, const kit_int* ldz,
             double* work, const kit_int* lwork, kit_int* iwork, kit_int* ifail, kit_int* info, size_t, size_t, size_t);
// Packed expert solver. It has no lwork argument; work has a fixed size of 8n.
void dspevx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, double* ap, const double* vl,
             const double* vu, const kit_int* il, const kit_int* iu, const double* abstol, kit_int* m, double* w,
             double* z, const kit_int* ldz, double* work, kit_int* iwork, kit_int* ifail, kit_int* info, size_t, size_t,
             size_t);
// Packed generalised expert solver; bp is overwritten by B's Cholesky factor.
void dspgvx_(const kit_int* itype, const char* jobz, const char* range, const char* uplo, const kit_int* n, double* ap,
             double* bp, const double* vl, const double* vu, const kit_int* il, const kit_int* iu, const double* abstol,
             kit_int* m, double* w, double* z, const kit_int* ldz, double* work, kit_int* iwork, kit_int* ifail,
             kit_int* info, size_t, size_t, size_t);
// Band expert solver. When jobz is 'V', q receives the orthogonal matrix of the reduction to
// tridiagonal form.
void dsbevx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, const kit_int* kd, double* ab,
             const kit_int* ldab, double* q, const kit_int* ldq, const double* vl, const double* vu, const kit_int* il,
             const kit_int* iu, const double* abstol, kit_int* m, double* w, double* z, const kit_int* ldz,
             double* work, kit_int* iwork, kit_int* ifail, kit_int* info, size_t, size_t, size_t);
// Band generalised expert solver, where ka and kb are the bandwidths of A and B.
void dsbgvx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, const kit_int* ka,
             const kit_int* kb, double* ab, const kit_int* ldab, double* bb, const kit_int* ldbb, double* q,
             const kit_int* ldq, const double* vl, const double* vu, const kit_int* il, const kit_int* iu,
             const double* abstol, kit_int* m, double* w, double* z, const kit_int* ldz, double* work, kit_int* iwork,
             kit_int* ifail, kit_int* info, size_t, size_t, size_t);
// Hermitian expert solver. Eigenvalues are real, so w is double while z is complex; work 2n
// complex, rwork 7n doubles, iwork 5n.
void zheevx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, kit_complex* a,
             const kit_int* lda, const double* vl, const double* vu, const kit_int* il, const kit_int* iu,
             const double* abstol, kit_int* m, double* w, kit_complex* z, const kit_int* ldz, kit_complex* work,
             const kit_int* lwork, double* rwork, kit_int* iwork, kit_int* ifail, kit_int* info, size_t, size_t,
             size_t);
// Hermitian generalised expert solver, with itype as in dsygvx_.
void zhegvx_(const kit_int* itype, const char* jobz, const char* range, const char* uplo, const kit_int* n,
             kit_complex* a, const kit_int* lda, kit_complex* b, const kit_int* ldb, const double* vl, const double* vu,
             const kit_int* il, const kit_int* iu, const double* abstol, kit_int* m, double* w, kit_complex* z,
             const kit_int* ldz, kit_complex* work, const kit_int* lwork, double* rwork, kit_int* iwork, kit_int* ifail,
             kit_int* info, size_t, size_t, size_t);
// Hermitian packed expert solver with no lwork.
void zhpevx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, kit_complex* ap, const double* vl,
             const double* vu, const kit_int* il, const kit_int* iu, const double* abstol, kit_int* m, double* w,
             kit_complex* z, const kit_int* ldz, kit_complex* work, double* rwork, kit_int* iwork, kit_int* ifail,
             kit_int* info, size_t, size_t, size_t);
// Hermitian packed generalised expert solver.
void zhpgvx_(const kit_int* itype, const char* jobz, const char* range, const char* uplo, const kit_int* n,
             kit_complex* ap, kit_complex* bp, const double* vl, const double* vu, const kit_int* il, const kit_int* iu,
             const double* abstol, kit_int* m, double* w, kit_complex* z, const kit_int* ldz, kit_complex* work,
             double* rwork, kit_int* iwork, kit_int* ifail, kit_int* info, size_t, size_t, size_t);
// Hermitian band expert solver.
void zhbevx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, const kit_int* kd,
             kit_complex* ab, const kit_int* ldab, kit_complex* q, const kit_int* ldq, const double* vl,
             const double* vu, const kit_int* il, const kit_int* iu, const double* abstol, kit_int* m, double* w,
             kit_complex* z, const kit_int* ldz, kit_complex* work, double* rwork, kit_int* iwork, kit_int* ifail,
             kit_int* info, size_t, size_t, size_t);
// Hermitian band generalised expert solver.
void zhbgvx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, const kit_int* ka,
             const kit_int* kb, kit_complex* ab, const kit_int* ldab, kit_complex* bb, const kit_int* ldbb,
             kit_complex* q, const kit_int* ldq, const double* vl, const double* vu, const kit_int* il,
             const kit_int* iu, const double* abstol, kit_int* m, double* w, kit_complex* z, const kit_int* ldz,
             kit_complex* work, double* rwork, kit_int* iwork, kit_int* ifail, kit_int* info, size_t, size_t, size_t);

// Plain drivers: every eigenvalue of a small symmetric or Hermitian matrix
// (the reduced problems of the interval eigensolver).
void dsyev_(const char* jobz, const char* uplo, const kit_int* n, double* a, const kit_int* lda, double* w,
            double* work, const kit_int* lwork, kit_int* info, size_t, size_t);
// All eigenvalues of a Hermitian matrix, ascending in w; work >= 2n-1 complex, rwork 3n-2 doubles.
void zheev_(const char* jobz, const char* uplo, const kit_int* n, kit_complex* a, const kit_int* lda, double* w,
            kit_complex* work, const kit_int* lwork, double* rwork, kit_int* info, size_t, size_t);
// Generalised symmetric driver. info in 1..n means no convergence; info > n means B's leading
// minor of order info-n is not positive definite. b is overwritten by its Cholesky factor.
void dsygv_(const kit_int* itype, const char* jobz, const char* uplo, const kit_int* n, double* a, const kit_int* lda,
            double* b, const kit_int* ldb, double* w, double* work, const kit_int* lwork, kit_int* info, size_t,
            size_t);
// Hermitian generalised driver with the same info rules.
void zhegv_(const kit_int* itype, const char* jobz, const char* uplo, const kit_int* n, kit_complex* a,
            const kit_int* lda, kit_complex* b, const kit_int* ldb, double* w, kit_complex* work, const kit_int* lwork,
            double* rwork, kit_int* info, size_t, size_t);

// ---- end of least squares, singular values and eigenproblems ---------------

// ---- pivoted QR for the trust-region solver -------------------------------
void dgeqp3_(const kit_int* m, const kit_int* n, double* a, const kit_int* lda, kit_int* jpvt, double* tau,
             double* work, const kit_int* lwork, kit_int* info);
// Applies the k reflectors that dgeqp3_ left in a's columns and tau to c. side 'L' needs a with m
// rows; lwork >= n for 'L' or m for 'R', and -1 queries.
void dormqr_(const char* side, const char* trans, const kit_int* m, const kit_int* n, const kit_int* k, const double* a,
             const kit_int* lda, const double* tau, double* c, const kit_int* ldc, double* work, const kit_int* lwork,
             kit_int* info, size_t, size_t);

}  // extern "C"
