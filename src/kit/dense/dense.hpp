// Dense BLAS and LAPACK for the library's families: typed overloads for
// double and complex elements (one template per storage kind serves both),
// arrays passed as they are, 32-bit sizes and scalars by value (vector
// increments are 1), and the routine's INFO returned where it has one. The
// Fortran symbols and their hidden length arguments stay inside src/kit/
// (lapack.hpp, included by dense.cpp only), so a backend can be swapped
// behind this header.
//
// To add a routine (dsyevd, say): declare the symbol dsyevd_ in kit/dense/lapack.hpp,
// then declare the overload here (`int Syevd(char jobz, ...);`, one line per
// element type) and define it in dense.cpp, handing the symbol every scalar
// by address and a 1 for each hidden length, and returning INFO. Where the
// complex routine has another name (dsyevx, zheevx) each element type keeps
// its LAPACK name.
#pragma once

#include "zel/zel_base.h"

// The integer of the Fortran interface.
using kit_int = int;

namespace kit {

using C = ZelComplex;

// ---- BLAS levels 2 and 3 (unit increments) ----
void Gemv(char tr, int m, int n, double al, const double* a, int lda, const double* x, double be, double* y);
void Gemv(char tr, int m, int n, C al, const C* a, int lda, const C* x, C be, C* y);
void Gbmv(char tr, int m, int n, int kl, int ku, double al, const double* a, int lda, const double* x, double be,
          double* y);
void Gbmv(char tr, int m, int n, int kl, int ku, C al, const C* a, int lda, const C* x, C be, C* y);
void Tpmv(char uplo, char tr, char diag, int n, const double* ap, double* x);
void Tpmv(char uplo, char tr, char diag, int n, const C* ap, C* x);
void Gemm(char ta, char tb, int m, int n, int k, double al, const double* a, int lda, const double* b, int ldb,
          double be, double* c, int ldc);
void Gemm(char ta, char tb, int m, int n, int k, C al, const C* a, int lda, const C* b, int ldb, C be, C* c, int ldc);
// Packed symmetric (double) and Hermitian (complex) products and updates.
void Spmv(char uplo, int n, double al, const double* ap, const double* x, double be, double* y);
void Hpmv(char uplo, int n, C al, const C* ap, const C* x, C be, C* y);
void Spr(char uplo, int n, double al, const double* x, double* ap);
void Spr2(char uplo, int n, double al, const double* x, const double* y, double* ap);
void Hpr(char uplo, int n, double al, const C* x, C* ap);
void Hpr2(char uplo, int n, C al, const C* x, const C* y, C* ap);
// Rank-one updates of a general m x n matrix.
void Ger(int m, int n, double al, const double* x, const double* y, double* a, int lda);
void Gerc(int m, int n, C al, const C* x, const C* y, C* a, int lda);
void Geru(int m, int n, C al, const C* x, const C* y, C* a, int lda);

// ---- LU family ----
// Square arrays have leading dimension n, right-hand sides too; LU and band
// LU take an m x n matrix (leading dimension m for LU). Workspaces come in as
// raw pointers and are cast to what the routine takes: WORK of the element
// type, then IWORK (real) or RWORK (complex); routines without the second
// workspace ignore it. Triangular routines take a non-unit diagonal.

// Factorisations.
int Getrf(int m, int n, double* a, int* ipiv);
int Getrf(int m, int n, C* a, int* ipiv);
int Gbtrf(int m, int n, int kl, int ku, double* ab, int ldab, int* ipiv);
int Gbtrf(int m, int n, int kl, int ku, C* ab, int ldab, int* ipiv);
int Potrf(char uplo, int n, double* a);
int Potrf(char uplo, int n, C* a);
int Sytrf(char uplo, int n, double* a, int* ipiv, void* work, int lwork);
int Sytrf(char uplo, int n, C* a, int* ipiv, void* work, int lwork);
int Hetrf(char uplo, int n, C* a, int* ipiv, void* work, int lwork);
int Pptrf(char uplo, int n, double* ap);
int Pptrf(char uplo, int n, C* ap);
int Sptrf(char uplo, int n, double* ap, int* ipiv);
int Sptrf(char uplo, int n, C* ap, int* ipiv);
int Hptrf(char uplo, int n, C* ap, int* ipiv);

// Solves with the factors.
int Getrs(char tr, int n, int nrhs, const double* a, const int* ipiv, double* b);
int Getrs(char tr, int n, int nrhs, const C* a, const int* ipiv, C* b);
int Gbtrs(char tr, int n, int kl, int ku, int nrhs, const double* ab, int ldab, const int* ipiv, double* b);
int Gbtrs(char tr, int n, int kl, int ku, int nrhs, const C* ab, int ldab, const int* ipiv, C* b);
int Potrs(char uplo, int n, int nrhs, const double* a, double* b);
int Potrs(char uplo, int n, int nrhs, const C* a, C* b);
int Sytrs(char uplo, int n, int nrhs, const double* a, const int* ipiv, double* b);
int Sytrs(char uplo, int n, int nrhs, const C* a, const int* ipiv, C* b);
int Hetrs(char uplo, int n, int nrhs, const C* a, const int* ipiv, C* b);
int Trtrs(char uplo, char tr, int n, int nrhs, const double* a, double* b);
int Trtrs(char uplo, char tr, int n, int nrhs, const C* a, C* b);
int Pptrs(char uplo, int n, int nrhs, const double* ap, double* b);
int Pptrs(char uplo, int n, int nrhs, const C* ap, C* b);
int Sptrs(char uplo, int n, int nrhs, const double* ap, const int* ipiv, double* b);
int Sptrs(char uplo, int n, int nrhs, const C* ap, const int* ipiv, C* b);
int Hptrs(char uplo, int n, int nrhs, const C* ap, const int* ipiv, C* b);
int Tptrs(char uplo, char tr, int n, int nrhs, const double* ap, double* b);
int Tptrs(char uplo, char tr, int n, int nrhs, const C* ap, C* b);

// Condition estimates: rcond is written, INFO returned.
int Gecon(char norm, int n, const double* a, double anorm, double* rcond, void* w, void* w2);
int Gecon(char norm, int n, const C* a, double anorm, double* rcond, void* w, void* w2);
int Gbcon(char norm, int n, int kl, int ku, const double* ab, int ldab, const int* ipiv, double anorm, double* rcond,
          void* w, void* w2);
int Gbcon(char norm, int n, int kl, int ku, const C* ab, int ldab, const int* ipiv, double anorm, double* rcond,
          void* w, void* w2);
int Pocon(char uplo, int n, const double* a, double anorm, double* rcond, void* w, void* w2);
int Pocon(char uplo, int n, const C* a, double anorm, double* rcond, void* w, void* w2);
int Sycon(char uplo, int n, const double* a, const int* ipiv, double anorm, double* rcond, void* w, void* w2);
int Sycon(char uplo, int n, const C* a, const int* ipiv, double anorm, double* rcond, void* w, void*);
int Hecon(char uplo, int n, const C* a, const int* ipiv, double anorm, double* rcond, void* w, void*);
int Trcon(char norm, char uplo, int n, const double* a, double* rcond, void* w, void* w2);
int Trcon(char norm, char uplo, int n, const C* a, double* rcond, void* w, void* w2);
int Ppcon(char uplo, int n, const double* ap, double anorm, double* rcond, void* w, void* w2);
int Ppcon(char uplo, int n, const C* ap, double anorm, double* rcond, void* w, void* w2);
int Spcon(char uplo, int n, const double* ap, const int* ipiv, double anorm, double* rcond, void* w, void* w2);
int Spcon(char uplo, int n, const C* ap, const int* ipiv, double anorm, double* rcond, void* w, void*);
int Hpcon(char uplo, int n, const C* ap, const int* ipiv, double anorm, double* rcond, void* w, void*);
int Tpcon(char norm, char uplo, int n, const double* ap, double* rcond, void* w, void* w2);
int Tpcon(char norm, char uplo, int n, const C* ap, double* rcond, void* w, void* w2);

// ---- least squares and singular values ----
// RWORK goes only to the complex drivers; the double overloads ignore it.
// S is doubles on both paths.
int Gels(char tr, int m, int n, int nrhs, double* a, int lda, double* b, int ldb, double* work, int lwork);
int Gels(char tr, int m, int n, int nrhs, C* a, int lda, C* b, int ldb, C* work, int lwork);
int Gelsd(int m, int n, int nrhs, double* a, int lda, double* b, int ldb, double* s, double rcond, int* rank,
          double* work, int lwork, double* rwork, int* iwork);
int Gelsd(int m, int n, int nrhs, C* a, int lda, C* b, int ldb, double* s, double rcond, int* rank, C* work, int lwork,
          double* rwork, int* iwork);
int Gelss(int m, int n, int nrhs, double* a, int lda, double* b, int ldb, double* s, double rcond, int* rank,
          double* work, int lwork, double* rwork);
int Gelss(int m, int n, int nrhs, C* a, int lda, C* b, int ldb, double* s, double rcond, int* rank, C* work, int lwork,
          double* rwork);
int Gelsy(int m, int n, int nrhs, double* a, int lda, double* b, int ldb, int* jpvt, double rcond, int* rank,
          double* work, int lwork, double* rwork);
int Gelsy(int m, int n, int nrhs, C* a, int lda, C* b, int ldb, int* jpvt, double rcond, int* rank, C* work, int lwork,
          double* rwork);
int Gglse(int m, int n, int p, double* a, int lda, double* b, int ldb, double* c, double* d, double* x, double* work,
          int lwork);
int Gglse(int m, int n, int p, C* a, int lda, C* b, int ldb, C* c, C* d, C* x, C* work, int lwork);
int Gesvd(char jobu, char jobvt, int m, int n, double* a, int lda, double* s, double* u, int ldu, double* vt, int ldvt,
          double* work, int lwork, double* rwork);
int Gesvd(char jobu, char jobvt, int m, int n, C* a, int lda, double* s, C* u, int ldu, C* vt, int ldvt, C* work,
          int lwork, double* rwork);
int Gesdd(char jobz, int m, int n, double* a, int lda, double* s, double* u, int ldu, double* vt, int ldvt,
          double* work, int lwork, double* rwork, int* iwork);
int Gesdd(char jobz, int m, int n, C* a, int lda, double* s, C* u, int ldu, C* vt, int ldvt, C* work, int lwork,
          double* rwork, int* iwork);

// ---- symmetric and Hermitian eigenproblems (expert drivers) ----
// Dense, packed and band, standard and generalized; m receives the number of
// values found. The complex drivers take RWORK besides IWORK.
int Syevx(char jobz, char range, char uplo, int n, double* a, int lda, double vl, double vu, int il, int iu,
          double abstol, int* m, double* w, double* z, int ldz, double* work, int lwork, int* iwork, int* ifail);
int Sygvx(int itype, char jobz, char range, char uplo, int n, double* a, int lda, double* b, int ldb, double vl,
          double vu, int il, int iu, double abstol, int* m, double* w, double* z, int ldz, double* work, int lwork,
          int* iwork, int* ifail);
int Spevx(char jobz, char range, char uplo, int n, double* ap, double vl, double vu, int il, int iu, double abstol,
          int* m, double* w, double* z, int ldz, double* work, int* iwork, int* ifail);
int Spgvx(int itype, char jobz, char range, char uplo, int n, double* ap, double* bp, double vl, double vu, int il,
          int iu, double abstol, int* m, double* w, double* z, int ldz, double* work, int* iwork, int* ifail);
int Sbevx(char jobz, char range, char uplo, int n, int kd, double* ab, int ldab, double* q, int ldq, double vl,
          double vu, int il, int iu, double abstol, int* m, double* w, double* z, int ldz, double* work, int* iwork,
          int* ifail);
int Sbgvx(char jobz, char range, char uplo, int n, int ka, int kb, double* ab, int ldab, double* bb, int ldbb,
          double* q, int ldq, double vl, double vu, int il, int iu, double abstol, int* m, double* w, double* z,
          int ldz, double* work, int* iwork, int* ifail);
int Heevx(char jobz, char range, char uplo, int n, C* a, int lda, double vl, double vu, int il, int iu, double abstol,
          int* m, double* w, C* z, int ldz, C* work, int lwork, double* rwork, int* iwork, int* ifail);
int Hegvx(int itype, char jobz, char range, char uplo, int n, C* a, int lda, C* b, int ldb, double vl, double vu,
          int il, int iu, double abstol, int* m, double* w, C* z, int ldz, C* work, int lwork, double* rwork,
          int* iwork, int* ifail);
int Hpevx(char jobz, char range, char uplo, int n, C* ap, double vl, double vu, int il, int iu, double abstol, int* m,
          double* w, C* z, int ldz, C* work, double* rwork, int* iwork, int* ifail);
int Hpgvx(int itype, char jobz, char range, char uplo, int n, C* ap, C* bp, double vl, double vu, int il, int iu,
          double abstol, int* m, double* w, C* z, int ldz, C* work, double* rwork, int* iwork, int* ifail);
int Hbevx(char jobz, char range, char uplo, int n, int kd, C* ab, int ldab, C* q, int ldq, double vl, double vu, int il,
          int iu, double abstol, int* m, double* w, C* z, int ldz, C* work, double* rwork, int* iwork, int* ifail);
int Hbgvx(char jobz, char range, char uplo, int n, int ka, int kb, C* ab, int ldab, C* bb, int ldbb, C* q, int ldq,
          double vl, double vu, int il, int iu, double abstol, int* m, double* w, C* z, int ldz, C* work, double* rwork,
          int* iwork, int* ifail);

// ---- Symmetric rank-k update and divide-and-conquer eigensolver (double) ----
void Syrk(char uplo, char tr, int n, int k, double al, const double* a, int lda, double be, double* c, int ldc);
int Syevd(char jobz, char uplo, int n, double* a, int lda, double* w, double* work, int lwork, int* iwork, int liwork);

// ---- plain symmetric and Hermitian drivers (all eigenvalues) ----
// A (n x n, leading dimension n) is overwritten by the eigenvectors when jobz
// is 'V'; w receives the n values ascending. WORK of at least 3n - 1
// elements (2n - 1 complex); RWORK of 3n - 2 doubles for the complex ones.
int Syev(char jobz, char uplo, int n, double* a, double* w, double* work, int lwork, double* rwork);
int Heev(char jobz, char uplo, int n, C* a, double* w, C* work, int lwork, double* rwork);
// A z = lambda B z with B positive definite (itype 1).
int Sygv(char jobz, char uplo, int n, double* a, double* b, double* w, double* work, int lwork, double* rwork);
int Hegv(char jobz, char uplo, int n, C* a, C* b, double* w, C* work, int lwork, double* rwork);

// ---- pivoted QR (double) ----
// A P = Q R: jpvt holds 1-based pivots (0 lets a column move), tau the
// reflectors; Ormqr applies Q or Q^T from the left to an m x n matrix c.
int Geqp3(int m, int n, double* a, int lda, int* jpvt, double* tau, double* work, int lwork);
int Ormqr(char side, char tr, int m, int n, int k, const double* a, int lda, const double* tau, double* c, int ldc,
          double* work, int lwork);

}  // namespace kit
