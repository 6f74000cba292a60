// BLAS and LAPACK through OpenBLAS's Fortran interface: 32-bit integers, all
// arguments by pointer, and one hidden length argument (size_t) per character
// argument, appended in order. Argument errors reach the library's xerbla_.
// LAPACKE is not used: it rewrites negative info values and prints.
#pragma once

#include <cstddef>

#include "zel/zel_base.h"

extern "C" {

using kit_int = int;
using kit_complex = ZelComplex;

// ---- BLAS and LU family: factorisations, solves, condition estimates -------

void dgetrf_(const kit_int* m, const kit_int* n, double* a, const kit_int* lda, kit_int* ipiv, kit_int* info);

// ---- end of BLAS and LU family ---------------------------------------------

// ---- least squares, singular values and eigenproblems ----------------------

// Real workspace (rwork) goes only to the complex drivers; s of ?gelsd/?gelss
// and the singular values of ?gesvd/?gesdd are doubles on both paths.
void dgels_(const char* trans, const kit_int* m, const kit_int* n, const kit_int* nrhs, double* a, const kit_int* lda,
            double* b, const kit_int* ldb, double* work, const kit_int* lwork, kit_int* info, size_t);
// Same argument order as dgels with complex a, b and work and no real workspace. Its single
// trailing size_t is the length of trans.
void zgels_(const char* trans, const kit_int* m, const kit_int* n, const kit_int* nrhs, kit_complex* a,
            const kit_int* lda, kit_complex* b, const kit_int* ldb, kit_complex* work, const kit_int* lwork,
            kit_int* info, size_t);
// dgelsd has no character argument, so nothing follows info. s receives the singular values, and
// rank is set from them using rcond. iwork is integer workspace passed just before info.
void dgelsd_(const kit_int* m, const kit_int* n, const kit_int* nrhs, double* a, const kit_int* lda, double* b,
             const kit_int* ldb, double* s, const double* rcond, kit_int* rank, double* work, const kit_int* lwork,
             kit_int* iwork, kit_int* info);
// The complex form passes rwork (doubles) and then iwork, both between lwork and info. Swapping
// them, or leaving one out, moves every later pointer by one position.
void zgelsd_(const kit_int* m, const kit_int* n, const kit_int* nrhs, kit_complex* a, const kit_int* lda,
             kit_complex* b, const kit_int* ldb, double* s, const double* rcond, kit_int* rank, kit_complex* work,
             const kit_int* lwork, double* rwork, kit_int* iwork, kit_int* info);
// Same as dgelsd but with no iwork, so info comes straight after lwork. There are no hidden
// lengths.
void dgelss_(const kit_int* m, const kit_int* n, const kit_int* nrhs, double* a, const kit_int* lda, double* b,
             const kit_int* ldb, double* s, const double* rcond, kit_int* rank, double* work, const kit_int* lwork,
             kit_int* info);
// rwork sits between lwork and info, and no integer workspace is passed. s stays an array of
// doubles even though a and b are complex.
void zgelss_(const kit_int* m, const kit_int* n, const kit_int* nrhs, kit_complex* a, const kit_int* lda,
             kit_complex* b, const kit_int* ldb, double* s, const double* rcond, kit_int* rank, kit_complex* work,
             const kit_int* lwork, double* rwork, kit_int* info);
// jpvt takes the place of s here: it is a writable integer array of column pivots rather than
// singular values. rank is still decided from rcond.
void dgelsy_(const kit_int* m, const kit_int* n, const kit_int* nrhs, double* a, const kit_int* lda, double* b,
             const kit_int* ldb, kit_int* jpvt, const double* rcond, kit_int* rank, double* work, const kit_int* lwork,
             kit_int* info);
// As dgelsy, with rwork added after lwork. jpvt is the same 32-bit integer array (kit_int) on both
// paths.
void zgelsy_(const kit_int* m, const kit_int* n, const kit_int* nrhs, kit_complex* a, const kit_int* lda,
             kit_complex* b, const kit_int* ldb, kit_int* jpvt, const double* rcond, kit_int* rank,
             kit_complex* work, const kit_int* lwork, double* rwork, kit_int* info);
// Equality-constrained least squares with p constraint rows in b. c and d are non-const, so the
// caller's right-hand sides may be changed by the call. x receives the solution, and there are no
// hidden lengths.
void dgglse_(const kit_int* m, const kit_int* n, const kit_int* p, double* a, const kit_int* lda, double* b,
             const kit_int* ldb, double* c, double* d, double* x, double* work, const kit_int* lwork, kit_int* info);
// Same order as dgglse, with every array complex and no real workspace.
void zgglse_(const kit_int* m, const kit_int* n, const kit_int* p, kit_complex* a, const kit_int* lda,
             kit_complex* b, const kit_int* ldb, kit_complex* c, kit_complex* d, kit_complex* x, kit_complex* work,
             const kit_int* lwork, kit_int* info);
// Two hidden lengths follow info: jobu first, then jobvt, matching the order of the character
// arguments. u and vt each come with their own leading dimension.
void dgesvd_(const char* jobu, const char* jobvt, const kit_int* m, const kit_int* n, double* a, const kit_int* lda,
             double* s, double* u, const kit_int* ldu, double* vt, const kit_int* ldvt, double* work,
             const kit_int* lwork, kit_int* info, size_t, size_t);
// rwork of doubles goes between lwork and info. s is double even though a, u and vt are complex.
void zgesvd_(const char* jobu, const char* jobvt, const kit_int* m, const kit_int* n, kit_complex* a,
             const kit_int* lda, double* s, kit_complex* u, const kit_int* ldu, kit_complex* vt, const kit_int* ldvt,
             kit_complex* work, const kit_int* lwork, double* rwork, kit_int* info, size_t, size_t);
// A single jobz controls both u and vt, so only one hidden length follows info. iwork comes right
// after lwork.
void dgesdd_(const char* jobz, const kit_int* m, const kit_int* n, double* a, const kit_int* lda, double* s,
             double* u, const kit_int* ldu, double* vt, const kit_int* ldvt, double* work, const kit_int* lwork,
             kit_int* iwork, kit_int* info, size_t);
// Passes rwork and then iwork before info, in the same order as zgelsd, with one hidden length for
// jobz.
void zgesdd_(const char* jobz, const kit_int* m, const kit_int* n, kit_complex* a, const kit_int* lda, double* s,
             kit_complex* u, const kit_int* ldu, kit_complex* vt, const kit_int* ldvt, kit_complex* work,
             const kit_int* lwork, double* rwork, kit_int* iwork, kit_int* info, size_t);

// Expert symmetric and Hermitian eigensolvers: dense, packed and band, standard
// and generalized. Three hidden lengths (jobz, range, uplo) each.
void dsyevx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, double* a, const kit_int* lda,
             const double* vl, const double* vu, const kit_int* il, const kit_int* iu, const double* abstol,
             kit_int* m, double* w, double* z, const kit_int* ldz, double* work, const kit_int* lwork, kit_int* iwork,
             kit_int* ifail, kit_int* info, size_t, size_t, size_t);
// itype is an integer, so the hidden lengths still number three, for jobz, range and uplo. b is
// the second matrix of the generalized problem and has its own ldb.
void dsygvx_(const kit_int* itype, const char* jobz, const char* range, const char* uplo, const kit_int* n,
             double* a, const kit_int* lda, double* b, const kit_int* ldb, const double* vl, const double* vu,
             const kit_int* il, const kit_int* iu, const double* abstol, kit_int* m, double* w, double* z,
             const kit_int* ldz, double* work, const kit_int* lwork, kit_int* iwork, kit_int* ifail, kit_int* info,
             size_t, size_t, size_t);
// Packed storage: ap replaces a and lda. There is no lwork argument, so work cannot be sized by a
// workspace query and the caller must size it before the call.
void dspevx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, double* ap, const double* vl,
             const double* vu, const kit_int* il, const kit_int* iu, const double* abstol, kit_int* m, double* w,
             double* z, const kit_int* ldz, double* work, kit_int* iwork, kit_int* ifail, kit_int* info, size_t,
             size_t, size_t);
// Packed generalized form: itype comes first, both matrices are packed (ap, bp) with no leading
// dimensions, and there is no lwork.
void dspgvx_(const kit_int* itype, const char* jobz, const char* range, const char* uplo, const kit_int* n,
             double* ap, double* bp, const double* vl, const double* vu, const kit_int* il, const kit_int* iu,
             const double* abstol, kit_int* m, double* w, double* z, const kit_int* ldz, double* work,
             kit_int* iwork, kit_int* ifail, kit_int* info, size_t, size_t, size_t);
// Band storage: kd off-diagonals are held in ab with leading dimension ldab. q and ldq come before
// the range bounds vl and vu, and there is no lwork.
void dsbevx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, const kit_int* kd, double* ab,
             const kit_int* ldab, double* q, const kit_int* ldq, const double* vl, const double* vu,
             const kit_int* il, const kit_int* iu, const double* abstol, kit_int* m, double* w, double* z,
             const kit_int* ldz, double* work, kit_int* iwork, kit_int* ifail, kit_int* info, size_t, size_t,
             size_t);
// Takes no itype, unlike dsygvx and dspgvx, and has separate band widths ka and kb for ab and bb.
// q and ldq again come before the bounds.
void dsbgvx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, const kit_int* ka,
             const kit_int* kb, double* ab, const kit_int* ldab, double* bb, const kit_int* ldbb, double* q,
             const kit_int* ldq, const double* vl, const double* vu, const kit_int* il, const kit_int* iu,
             const double* abstol, kit_int* m, double* w, double* z, const kit_int* ldz, double* work,
             kit_int* iwork, kit_int* ifail, kit_int* info, size_t, size_t, size_t);
// Complex work is sized by lwork, followed by rwork and then iwork. The eigenvalues w are doubles,
// while the vectors z are complex.
void zheevx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, kit_complex* a,
             const kit_int* lda, const double* vl, const double* vu, const kit_int* il, const kit_int* iu,
             const double* abstol, kit_int* m, double* w, kit_complex* z, const kit_int* ldz, kit_complex* work,
             const kit_int* lwork, double* rwork, kit_int* iwork, kit_int* ifail, kit_int* info, size_t, size_t,
             size_t);
// Same order as dsygvx with complex a, b and z. rwork is inserted between lwork and iwork.
void zhegvx_(const kit_int* itype, const char* jobz, const char* range, const char* uplo, const kit_int* n,
             kit_complex* a, const kit_int* lda, kit_complex* b, const kit_int* ldb, const double* vl,
             const double* vu, const kit_int* il, const kit_int* iu, const double* abstol, kit_int* m, double* w,
             kit_complex* z, const kit_int* ldz, kit_complex* work, const kit_int* lwork, double* rwork,
             kit_int* iwork, kit_int* ifail, kit_int* info, size_t, size_t, size_t);
// Packed Hermitian form with no lwork, so work and rwork must be sized by the caller. rwork comes
// directly after work.
void zhpevx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, kit_complex* ap,
             const double* vl, const double* vu, const kit_int* il, const kit_int* iu, const double* abstol,
             kit_int* m, double* w, kit_complex* z, const kit_int* ldz, kit_complex* work, double* rwork,
             kit_int* iwork, kit_int* ifail, kit_int* info, size_t, size_t, size_t);
// Complex counterpart of dspgvx: itype first, ap and bp packed, and rwork between work and iwork.
void zhpgvx_(const kit_int* itype, const char* jobz, const char* range, const char* uplo, const kit_int* n,
             kit_complex* ap, kit_complex* bp, const double* vl, const double* vu, const kit_int* il,
             const kit_int* iu, const double* abstol, kit_int* m, double* w, kit_complex* z, const kit_int* ldz,
             kit_complex* work, double* rwork, kit_int* iwork, kit_int* ifail, kit_int* info, size_t, size_t,
             size_t);
// Band Hermitian form: q is complex with leading dimension ldq. rwork follows work, and there is
// no lwork.
void zhbevx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, const kit_int* kd,
             kit_complex* ab, const kit_int* ldab, kit_complex* q, const kit_int* ldq, const double* vl,
             const double* vu, const kit_int* il, const kit_int* iu, const double* abstol, kit_int* m, double* w,
             kit_complex* z, const kit_int* ldz, kit_complex* work, double* rwork, kit_int* iwork, kit_int* ifail,
             kit_int* info, size_t, size_t, size_t);
// Generalized band Hermitian form with no itype and no lwork. rwork comes between work and iwork,
// and three hidden lengths follow info.
void zhbgvx_(const char* jobz, const char* range, const char* uplo, const kit_int* n, const kit_int* ka,
             const kit_int* kb, kit_complex* ab, const kit_int* ldab, kit_complex* bb, const kit_int* ldbb,
             kit_complex* q, const kit_int* ldq, const double* vl, const double* vu, const kit_int* il,
             const kit_int* iu, const double* abstol, kit_int* m, double* w, kit_complex* z, const kit_int* ldz,
             kit_complex* work, double* rwork, kit_int* iwork, kit_int* ifail, kit_int* info, size_t, size_t,
             size_t);

// ---- end of least squares, singular values and eigenproblems ---------------

}  // extern "C"
