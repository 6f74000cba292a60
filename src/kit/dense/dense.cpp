// Bodies of the typed overloads of kit/dense/dense.hpp: each passes its arguments
// by pointer to the Fortran symbol, with a hidden length of 1 per character
// argument, and returns INFO.
#include "kit/dense/dense.hpp"

#include "kit/dense/lapack.hpp"

namespace kit {
namespace {
// Unit stride for every vector, and also problem type 1, A*x = lambda*B*x, for Sygv and Hegv.
const int kOne = 1;  // every vector increment
}  // namespace

// ---- BLAS ----
void Gemv(char tr, int m, int n, double al, const double* a, int lda, const double* x, double be, double* y) {
    // y = al*op(A)*x + be*y with op chosen by tr; x and y must be contiguous, and the trailing 1
    // is the hidden length of tr.
    dgemv_(&tr, &m, &n, &al, a, &lda, x, &kOne, &be, y, &kOne, 1);
}
// Same product for the C overload, passed to zgemv_.
void Gemv(char tr, int m, int n, C al, const C* a, int lda, const C* x, C be, C* y) {
    zgemv_(&tr, &m, &n, &al, a, &lda, x, &kOne, &be, y, &kOne, 1);
}
// A is in band storage with kl sub- and ku super-diagonals, so lda must be at least kl + ku + 1.
void Gbmv(char tr, int m, int n, int kl, int ku, double al, const double* a, int lda, const double* x, double be,
          double* y) {
    dgbmv_(&tr, &m, &n, &kl, &ku, &al, a, &lda, x, &kOne, &be, y, &kOne, 1);
}
void Gbmv(char tr, int m, int n, int kl, int ku, C al, const C* a, int lda, const C* x, C be, C* y) {
    zgbmv_(&tr, &m, &n, &kl, &ku, &al, a, &lda, x, &kOne, &be, y, &kOne, 1);
}
// Overwrites x with op(A)*x for a packed triangle of n(n+1)/2 entries; three hidden lengths
// follow, one per character argument.
void Tpmv(char uplo, char tr, char diag, int n, const double* ap, double* x) {
    dtpmv_(&uplo, &tr, &diag, &n, ap, x, &kOne, 1, 1, 1);
}
void Tpmv(char uplo, char tr, char diag, int n, const C* ap, C* x) {
    ztpmv_(&uplo, &tr, &diag, &n, ap, x, &kOne, 1, 1, 1);
}
// C = al*op(A)*op(B) + be*C, with op(A) m x k and op(B) k x n; one hidden length each for ta and
// tb.
void Gemm(char ta, char tb, int m, int n, int k, double al, const double* a, int lda, const double* b, int ldb,
          double be, double* c, int ldc) {
    dgemm_(&ta, &tb, &m, &n, &k, &al, a, &lda, b, &ldb, &be, c, &ldc, 1, 1);
}
void Gemm(char ta, char tb, int m, int n, int k, C al, const C* a, int lda, const C* b, int ldb, C be, C* c, int ldc) {
    zgemm_(&ta, &tb, &m, &n, &k, &al, a, &lda, b, &ldb, &be, c, &ldc, 1, 1);
}
// y = al*A*x + be*y with A symmetric and packed in the uplo triangle.
void Spmv(char uplo, int n, double al, const double* ap, const double* x, double be, double* y) {
    dspmv_(&uplo, &n, &al, ap, x, &kOne, &be, y, &kOne, 1);
}
void Hpmv(char uplo, int n, C al, const C* ap, const C* x, C be, C* y) {
    zhpmv_(&uplo, &n, &al, ap, x, &kOne, &be, y, &kOne, 1);
}
// Rank-one update A += al*x*x^T of the packed triangle.
void Spr(char uplo, int n, double al, const double* x, double* ap) { dspr_(&uplo, &n, &al, x, &kOne, ap, 1); }
// Rank-two update A += al*(x*y^T + y*x^T) of the packed triangle.
void Spr2(char uplo, int n, double al, const double* x, const double* y, double* ap) {
    dspr2_(&uplo, &n, &al, x, &kOne, y, &kOne, ap, 1);
}
// al is a double here, while Hpr2 takes a C al.
void Hpr(char uplo, int n, double al, const C* x, C* ap) { zhpr_(&uplo, &n, &al, x, &kOne, ap, 1); }
void Hpr2(char uplo, int n, C al, const C* x, const C* y, C* ap) { zhpr2_(&uplo, &n, &al, x, &kOne, y, &kOne, ap, 1); }
// No character argument, so no hidden length: A += al*x*y^T on an m x n array.
void Ger(int m, int n, double al, const double* x, const double* y, double* a, int lda) {
    dger_(&m, &n, &al, x, &kOne, y, &kOne, a, &lda);
}
// Uses the conjugate of y; Geru below does not.
void Gerc(int m, int n, C al, const C* x, const C* y, C* a, int lda) {
    zgerc_(&m, &n, &al, x, &kOne, y, &kOne, a, &lda);
}
void Geru(int m, int n, C al, const C* x, const C* y, C* a, int lda) {
    zgeru_(&m, &n, &al, x, &kOne, y, &kOne, a, &lda);
}

// ---- LU family ----
// Factorisations.
// LU and band LU take an m x n matrix (leading dimension m for LU).
int Getrf(int m, int n, double* a, int* ipiv) {
    // Leading dimension m means A is stored without padding; on return A holds L and U, ipiv the
    // min(m, n) row swaps, and a positive INFO marks an exactly zero pivot.
    int info = 0;
    dgetrf_(&m, &n, a, &m, ipiv, &info);
    return info;
}
int Getrf(int m, int n, C* a, int* ipiv) {
    int info = 0;
    zgetrf_(&m, &n, a, &m, ipiv, &info);
    return info;
}
// ldab must be at least 2*kl + ku + 1, since pivoting fills kl extra rows above the band.
int Gbtrf(int m, int n, int kl, int ku, double* ab, int ldab, int* ipiv) {
    int info = 0;
    dgbtrf_(&m, &n, &kl, &ku, ab, &ldab, ipiv, &info);
    return info;
}
int Gbtrf(int m, int n, int kl, int ku, C* ab, int ldab, int* ipiv) {
    int info = 0;
    zgbtrf_(&m, &n, &kl, &ku, ab, &ldab, ipiv, &info);
    return info;
}
// Cholesky in place with leading dimension n; a positive INFO k means the leading k x k minor is
// not positive definite.
int Potrf(char uplo, int n, double* a) {
    int info = 0;
    dpotrf_(&uplo, &n, a, &n, &info, 1);
    return info;
}
int Potrf(char uplo, int n, C* a) {
    int info = 0;
    zpotrf_(&uplo, &n, a, &n, &info, 1);
    return info;
}
// work is cast to the element type, so the caller passes a buffer of that type; lwork = -1 only
// asks for the best size, written to work[0].
int Sytrf(char uplo, int n, double* a, int* ipiv, void* work, int lwork) {
    int info = 0;
    dsytrf_(&uplo, &n, a, &n, ipiv, static_cast<double*>(work), &lwork, &info, 1);
    return info;
}
int Sytrf(char uplo, int n, C* a, int* ipiv, void* work, int lwork) {
    int info = 0;
    zsytrf_(&uplo, &n, a, &n, ipiv, static_cast<C*>(work), &lwork, &info, 1);
    return info;
}
// ipiv records the 1x1 and 2x2 pivot blocks that Hetrs and Hecon read later.
int Hetrf(char uplo, int n, C* a, int* ipiv, void* work, int lwork) {
    int info = 0;
    zhetrf_(&uplo, &n, a, &n, ipiv, static_cast<C*>(work), &lwork, &info, 1);
    return info;
}
// Packed Cholesky on n(n+1)/2 entries, with the INFO meaning of Potrf.
int Pptrf(char uplo, int n, double* ap) {
    int info = 0;
    dpptrf_(&uplo, &n, ap, &info, 1);
    return info;
}
int Pptrf(char uplo, int n, C* ap) {
    int info = 0;
    zpptrf_(&uplo, &n, ap, &info, 1);
    return info;
}
// Packed symmetric factorisation; a positive INFO marks an exactly zero diagonal block.
int Sptrf(char uplo, int n, double* ap, int* ipiv) {
    int info = 0;
    dsptrf_(&uplo, &n, ap, ipiv, &info, 1);
    return info;
}
int Sptrf(char uplo, int n, C* ap, int* ipiv) {
    int info = 0;
    zsptrf_(&uplo, &n, ap, ipiv, &info, 1);
    return info;
}
int Hptrf(char uplo, int n, C* ap, int* ipiv) {
    int info = 0;
    zhptrf_(&uplo, &n, ap, ipiv, &info, 1);
    return info;
}

// Solves (B has leading dimension n).
int Getrs(char tr, int n, int nrhs, const double* a, const int* ipiv, double* b) {
    // A and ipiv come from Getrf; B is n x nrhs with leading dimension n and is overwritten by the
    // solution. A negative INFO -i names the i-th argument as illegal, here and in every other
    // wrapper.
    int info = 0;
    dgetrs_(&tr, &n, &nrhs, a, &n, ipiv, b, &n, &info, 1);
    return info;
}
int Getrs(char tr, int n, int nrhs, const C* a, const int* ipiv, C* b) {
    int info = 0;
    zgetrs_(&tr, &n, &nrhs, a, &n, ipiv, b, &n, &info, 1);
    return info;
}
// ab and ipiv come from Gbtrf with the same ldab, kl and ku.
int Gbtrs(char tr, int n, int kl, int ku, int nrhs, const double* ab, int ldab, const int* ipiv, double* b) {
    int info = 0;
    dgbtrs_(&tr, &n, &kl, &ku, &nrhs, ab, &ldab, ipiv, b, &n, &info, 1);
    return info;
}
int Gbtrs(char tr, int n, int kl, int ku, int nrhs, const C* ab, int ldab, const int* ipiv, C* b) {
    int info = 0;
    zgbtrs_(&tr, &n, &kl, &ku, &nrhs, ab, &ldab, ipiv, b, &n, &info, 1);
    return info;
}
// Solves with the factor from Potrf; uplo must match the one used there.
int Potrs(char uplo, int n, int nrhs, const double* a, double* b) {
    int info = 0;
    dpotrs_(&uplo, &n, &nrhs, a, &n, b, &n, &info, 1);
    return info;
}
int Potrs(char uplo, int n, int nrhs, const C* a, C* b) {
    int info = 0;
    zpotrs_(&uplo, &n, &nrhs, a, &n, b, &n, &info, 1);
    return info;
}
// Needs the ipiv Sytrf wrote for the same a.
int Sytrs(char uplo, int n, int nrhs, const double* a, const int* ipiv, double* b) {
    int info = 0;
    dsytrs_(&uplo, &n, &nrhs, a, &n, ipiv, b, &n, &info, 1);
    return info;
}
int Sytrs(char uplo, int n, int nrhs, const C* a, const int* ipiv, C* b) {
    int info = 0;
    zsytrs_(&uplo, &n, &nrhs, a, &n, ipiv, b, &n, &info, 1);
    return info;
}
// Needs the ipiv Hetrf wrote.
int Hetrs(char uplo, int n, int nrhs, const C* a, const int* ipiv, C* b) {
    int info = 0;
    zhetrs_(&uplo, &n, &nrhs, a, &n, ipiv, b, &n, &info, 1);
    return info;
}
// diag is fixed to 'N', so the diagonal is read from a; a positive INFO k means A(k,k) is zero and
// no solution is written.
int Trtrs(char uplo, char tr, int n, int nrhs, const double* a, double* b) {
    int info = 0;
    const char diag = 'N';
    dtrtrs_(&uplo, &tr, &diag, &n, &nrhs, a, &n, b, &n, &info, 1, 1, 1);
    return info;
}
int Trtrs(char uplo, char tr, int n, int nrhs, const C* a, C* b) {
    int info = 0;
    const char diag = 'N';
    ztrtrs_(&uplo, &tr, &diag, &n, &nrhs, a, &n, b, &n, &info, 1, 1, 1);
    return info;
}
// Packed Cholesky solve matching Pptrf.
int Pptrs(char uplo, int n, int nrhs, const double* ap, double* b) {
    int info = 0;
    dpptrs_(&uplo, &n, &nrhs, ap, b, &n, &info, 1);
    return info;
}
int Pptrs(char uplo, int n, int nrhs, const C* ap, C* b) {
    int info = 0;
    zpptrs_(&uplo, &n, &nrhs, ap, b, &n, &info, 1);
    return info;
}
// Packed symmetric solve with the ipiv from Sptrf.
int Sptrs(char uplo, int n, int nrhs, const double* ap, const int* ipiv, double* b) {
    int info = 0;
    dsptrs_(&uplo, &n, &nrhs, ap, ipiv, b, &n, &info, 1);
    return info;
}
int Sptrs(char uplo, int n, int nrhs, const C* ap, const int* ipiv, C* b) {
    int info = 0;
    zsptrs_(&uplo, &n, &nrhs, ap, ipiv, b, &n, &info, 1);
    return info;
}
int Hptrs(char uplo, int n, int nrhs, const C* ap, const int* ipiv, C* b) {
    int info = 0;
    zhptrs_(&uplo, &n, &nrhs, ap, ipiv, b, &n, &info, 1);
    return info;
}
// Packed triangular solve, diag fixed to 'N' as in Trtrs.
int Tptrs(char uplo, char tr, int n, int nrhs, const double* ap, double* b) {
    int info = 0;
    const char diag = 'N';
    dtptrs_(&uplo, &tr, &diag, &n, &nrhs, ap, b, &n, &info, 1, 1, 1);
    return info;
}
int Tptrs(char uplo, char tr, int n, int nrhs, const C* ap, C* b) {
    int info = 0;
    const char diag = 'N';
    ztptrs_(&uplo, &tr, &diag, &n, &nrhs, ap, b, &n, &info, 1, 1, 1);
    return info;
}

// Condition estimates: rcond is written, INFO returned.
int Gecon(char norm, int n, const double* a, double anorm, double* rcond, void* w, void* w2) {
    // a holds the LU factors from Getrf and anorm the norm, chosen by norm, of the matrix before
    // factoring; rcond receives the reciprocal condition estimate. w is read as doubles, w2 as
    // ints.
    int info = 0;
    dgecon_(&norm, &n, a, &n, &anorm, rcond, static_cast<double*>(w), static_cast<int*>(w2), &info, 1);
    return info;
}
// In the C overload w is read as C values and w2 as doubles.
int Gecon(char norm, int n, const C* a, double anorm, double* rcond, void* w, void* w2) {
    int info = 0;
    zgecon_(&norm, &n, a, &n, &anorm, rcond, static_cast<C*>(w), static_cast<double*>(w2), &info, 1);
    return info;
}
// ab and ipiv come from Gbtrf.
int Gbcon(char norm, int n, int kl, int ku, const double* ab, int ldab, const int* ipiv, double anorm, double* rcond,
          void* w, void* w2) {
    int info = 0;
    dgbcon_(&norm, &n, &kl, &ku, ab, &ldab, ipiv, &anorm, rcond, static_cast<double*>(w), static_cast<int*>(w2), &info,
            1);
    return info;
}
int Gbcon(char norm, int n, int kl, int ku, const C* ab, int ldab, const int* ipiv, double anorm, double* rcond,
          void* w, void* w2) {
    int info = 0;
    zgbcon_(&norm, &n, &kl, &ku, ab, &ldab, ipiv, &anorm, rcond, static_cast<C*>(w), static_cast<double*>(w2), &info,
            1);
    return info;
}
// Uses the factor from Potrf and the norm of the matrix before factoring.
int Pocon(char uplo, int n, const double* a, double anorm, double* rcond, void* w, void* w2) {
    int info = 0;
    dpocon_(&uplo, &n, a, &n, &anorm, rcond, static_cast<double*>(w), static_cast<int*>(w2), &info, 1);
    return info;
}
int Pocon(char uplo, int n, const C* a, double anorm, double* rcond, void* w, void* w2) {
    int info = 0;
    zpocon_(&uplo, &n, a, &n, &anorm, rcond, static_cast<C*>(w), static_cast<double*>(w2), &info, 1);
    return info;
}
// Uses the factor and ipiv from Sytrf.
int Sycon(char uplo, int n, const double* a, const int* ipiv, double anorm, double* rcond, void* w, void* w2) {
    int info = 0;
    dsycon_(&uplo, &n, a, &n, ipiv, &anorm, rcond, static_cast<double*>(w), static_cast<int*>(w2), &info, 1);
    return info;
}
// The second workspace is unnamed and not passed: this routine takes a single work array.
int Sycon(char uplo, int n, const C* a, const int* ipiv, double anorm, double* rcond, void* w, void*) {
    int info = 0;
    zsycon_(&uplo, &n, a, &n, ipiv, &anorm, rcond, static_cast<C*>(w), &info, 1);
    return info;
}
// Likewise only w is passed.
int Hecon(char uplo, int n, const C* a, const int* ipiv, double anorm, double* rcond, void* w, void*) {
    int info = 0;
    zhecon_(&uplo, &n, a, &n, ipiv, &anorm, rcond, static_cast<C*>(w), &info, 1);
    return info;
}
// No anorm: the triangular matrix itself is estimated, diag fixed to 'N'.
int Trcon(char norm, char uplo, int n, const double* a, double* rcond, void* w, void* w2) {
    int info = 0;
    const char diag = 'N';
    dtrcon_(&norm, &uplo, &diag, &n, a, &n, rcond, static_cast<double*>(w), static_cast<int*>(w2), &info, 1, 1, 1);
    return info;
}
int Trcon(char norm, char uplo, int n, const C* a, double* rcond, void* w, void* w2) {
    int info = 0;
    const char diag = 'N';
    ztrcon_(&norm, &uplo, &diag, &n, a, &n, rcond, static_cast<C*>(w), static_cast<double*>(w2), &info, 1, 1, 1);
    return info;
}
// Packed counterpart of Pocon.
int Ppcon(char uplo, int n, const double* ap, double anorm, double* rcond, void* w, void* w2) {
    int info = 0;
    dppcon_(&uplo, &n, ap, &anorm, rcond, static_cast<double*>(w), static_cast<int*>(w2), &info, 1);
    return info;
}
int Ppcon(char uplo, int n, const C* ap, double anorm, double* rcond, void* w, void* w2) {
    int info = 0;
    zppcon_(&uplo, &n, ap, &anorm, rcond, static_cast<C*>(w), static_cast<double*>(w2), &info, 1);
    return info;
}
// Uses the packed factor and ipiv from Sptrf.
int Spcon(char uplo, int n, const double* ap, const int* ipiv, double anorm, double* rcond, void* w, void* w2) {
    int info = 0;
    dspcon_(&uplo, &n, ap, ipiv, &anorm, rcond, static_cast<double*>(w), static_cast<int*>(w2), &info, 1);
    return info;
}
// Only w is passed; the second workspace is ignored.
int Spcon(char uplo, int n, const C* ap, const int* ipiv, double anorm, double* rcond, void* w, void*) {
    int info = 0;
    zspcon_(&uplo, &n, ap, ipiv, &anorm, rcond, static_cast<C*>(w), &info, 1);
    return info;
}
// Same single workspace for the packed Hermitian estimate.
int Hpcon(char uplo, int n, const C* ap, const int* ipiv, double anorm, double* rcond, void* w, void*) {
    int info = 0;
    zhpcon_(&uplo, &n, ap, ipiv, &anorm, rcond, static_cast<C*>(w), &info, 1);
    return info;
}
// Packed triangular estimate, diag fixed to 'N'.
int Tpcon(char norm, char uplo, int n, const double* ap, double* rcond, void* w, void* w2) {
    int info = 0;
    const char diag = 'N';
    dtpcon_(&norm, &uplo, &diag, &n, ap, rcond, static_cast<double*>(w), static_cast<int*>(w2), &info, 1, 1, 1);
    return info;
}
int Tpcon(char norm, char uplo, int n, const C* ap, double* rcond, void* w, void* w2) {
    int info = 0;
    const char diag = 'N';
    ztpcon_(&norm, &uplo, &diag, &n, ap, rcond, static_cast<C*>(w), static_cast<double*>(w2), &info, 1, 1, 1);
    return info;
}

// ---- least squares and singular values ----
int Gels(char tr, int m, int n, int nrhs, double* a, int lda, double* b, int ldb, double* work, int lwork) {
    // Unlike the LU family, lda and ldb are given; b holds the right-hand sides on entry and the
    // solution on return, so ldb must be at least max(m, n). lwork = -1 queries the workspace
    // size.
    int info = 0;
    dgels_(&tr, &m, &n, &nrhs, a, &lda, b, &ldb, work, &lwork, &info, 1);
    return info;
}
int Gels(char tr, int m, int n, int nrhs, C* a, int lda, C* b, int ldb, C* work, int lwork) {
    int info = 0;
    zgels_(&tr, &m, &n, &nrhs, a, &lda, b, &ldb, work, &lwork, &info, 1);
    return info;
}
// The unnamed double pointer is not passed; s receives min(m, n) singular values, rank the
// effective rank, and a negative rcond stands for machine precision.
int Gelsd(int m, int n, int nrhs, double* a, int lda, double* b, int ldb, double* s, double rcond, int* rank,
          double* work, int lwork, double*, int* iwork) {
    int info = 0;
    dgelsd_(&m, &n, &nrhs, a, &lda, b, &ldb, s, &rcond, rank, work, &lwork, iwork, &info);
    return info;
}
// The C overload also passes rwork.
int Gelsd(int m, int n, int nrhs, C* a, int lda, C* b, int ldb, double* s, double rcond, int* rank, C* work, int lwork,
          double* rwork, int* iwork) {
    int info = 0;
    zgelsd_(&m, &n, &nrhs, a, &lda, b, &ldb, s, &rcond, rank, work, &lwork, rwork, iwork, &info);
    return info;
}
// Same ignored real workspace as the double Gelsd.
int Gelss(int m, int n, int nrhs, double* a, int lda, double* b, int ldb, double* s, double rcond, int* rank,
          double* work, int lwork, double*) {
    int info = 0;
    dgelss_(&m, &n, &nrhs, a, &lda, b, &ldb, s, &rcond, rank, work, &lwork, &info);
    return info;
}
int Gelss(int m, int n, int nrhs, C* a, int lda, C* b, int ldb, double* s, double rcond, int* rank, C* work, int lwork,
          double* rwork) {
    int info = 0;
    zgelss_(&m, &n, &nrhs, a, &lda, b, &ldb, s, &rcond, rank, work, &lwork, rwork, &info);
    return info;
}
// jpvt is read and written: a non-zero entry on entry fixes that column to the front, and on
// return it gives the column order.
int Gelsy(int m, int n, int nrhs, double* a, int lda, double* b, int ldb, int* jpvt, double rcond, int* rank,
          double* work, int lwork, double*) {
    int info = 0;
    dgelsy_(&m, &n, &nrhs, a, &lda, b, &ldb, jpvt, &rcond, rank, work, &lwork, &info);
    return info;
}
int Gelsy(int m, int n, int nrhs, C* a, int lda, C* b, int ldb, int* jpvt, double rcond, int* rank, C* work, int lwork,
          double* rwork) {
    int info = 0;
    zgelsy_(&m, &n, &nrhs, a, &lda, b, &ldb, jpvt, &rcond, rank, work, &lwork, rwork, &info);
    return info;
}
// Least squares under the constraint B*x = d; c and d are overwritten and x receives the n
// solution values.
int Gglse(int m, int n, int p, double* a, int lda, double* b, int ldb, double* c, double* d, double* x, double* work,
          int lwork) {
    int info = 0;
    dgglse_(&m, &n, &p, a, &lda, b, &ldb, c, d, x, work, &lwork, &info);
    return info;
}
int Gglse(int m, int n, int p, C* a, int lda, C* b, int ldb, C* c, C* d, C* x, C* work, int lwork) {
    int info = 0;
    zgglse_(&m, &n, &p, a, &lda, b, &ldb, c, d, x, work, &lwork, &info);
    return info;
}
// jobu and jobvt choose how much of U and V^T to form, each with its own hidden length; the final
// double pointer is ignored.
int Gesvd(char jobu, char jobvt, int m, int n, double* a, int lda, double* s, double* u, int ldu, double* vt, int ldvt,
          double* work, int lwork, double*) {
    int info = 0;
    dgesvd_(&jobu, &jobvt, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, work, &lwork, &info, 1, 1);
    return info;
}
// rwork is passed only by this overload.
int Gesvd(char jobu, char jobvt, int m, int n, C* a, int lda, double* s, C* u, int ldu, C* vt, int ldvt, C* work,
          int lwork, double* rwork) {
    int info = 0;
    zgesvd_(&jobu, &jobvt, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, work, &lwork, rwork, &info, 1, 1);
    return info;
}
// One job for both U and V^T; iwork is passed by both overloads, the unnamed double pointer is
// not.
int Gesdd(char jobz, int m, int n, double* a, int lda, double* s, double* u, int ldu, double* vt, int ldvt,
          double* work, int lwork, double*, int* iwork) {
    int info = 0;
    dgesdd_(&jobz, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, work, &lwork, iwork, &info, 1);
    return info;
}
int Gesdd(char jobz, int m, int n, C* a, int lda, double* s, C* u, int ldu, C* vt, int ldvt, C* work, int lwork,
          double* rwork, int* iwork) {
    int info = 0;
    zgesdd_(&jobz, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, work, &lwork, rwork, iwork, &info, 1);
    return info;
}

// ---- symmetric and Hermitian eigenproblems ----
int Syevx(char jobz, char range, char uplo, int n, double* a, int lda, double vl, double vu, int il, int iu,
          double abstol, int* m, double* w, double* z, int ldz, double* work, int lwork, int* iwork, int* ifail) {
    // range picks all eigenvalues, those in (vl, vu], or indices il..iu; m receives how many were
    // found, ifail the indices of eigenvectors that failed to converge, and a positive INFO their
    // count.
    int info = 0;
    dsyevx_(&jobz, &range, &uplo, &n, a, &lda, &vl, &vu, &il, &iu, &abstol, m, w, z, &ldz, work, &lwork, iwork, ifail,
            &info, 1, 1, 1);
    return info;
}
// itype selects the form of the generalised problem; b is overwritten by its Cholesky factor, and
// INFO above n means B is not positive definite.
int Sygvx(int itype, char jobz, char range, char uplo, int n, double* a, int lda, double* b, int ldb, double vl,
          double vu, int il, int iu, double abstol, int* m, double* w, double* z, int ldz, double* work, int lwork,
          int* iwork, int* ifail) {
    int info = 0;
    dsygvx_(&itype, &jobz, &range, &uplo, &n, a, &lda, b, &ldb, &vl, &vu, &il, &iu, &abstol, m, w, z, &ldz, work,
            &lwork, iwork, ifail, &info, 1, 1, 1);
    return info;
}
// No lwork in packed form: the caller sizes work and iwork for n.
int Spevx(char jobz, char range, char uplo, int n, double* ap, double vl, double vu, int il, int iu, double abstol,
          int* m, double* w, double* z, int ldz, double* work, int* iwork, int* ifail) {
    int info = 0;
    dspevx_(&jobz, &range, &uplo, &n, ap, &vl, &vu, &il, &iu, &abstol, m, w, z, &ldz, work, iwork, ifail, &info, 1, 1,
            1);
    return info;
}
// bp is overwritten by its Cholesky factor.
int Spgvx(int itype, char jobz, char range, char uplo, int n, double* ap, double* bp, double vl, double vu, int il,
          int iu, double abstol, int* m, double* w, double* z, int ldz, double* work, int* iwork, int* ifail) {
    int info = 0;
    dspgvx_(&itype, &jobz, &range, &uplo, &n, ap, bp, &vl, &vu, &il, &iu, &abstol, m, w, z, &ldz, work, iwork, ifail,
            &info, 1, 1, 1);
    return info;
}
// q receives the matrix of the band reduction when eigenvectors are asked for, so ldq must then be
// at least n.
int Sbevx(char jobz, char range, char uplo, int n, int kd, double* ab, int ldab, double* q, int ldq, double vl,
          double vu, int il, int iu, double abstol, int* m, double* w, double* z, int ldz, double* work, int* iwork,
          int* ifail) {
    int info = 0;
    dsbevx_(&jobz, &range, &uplo, &n, &kd, ab, &ldab, q, &ldq, &vl, &vu, &il, &iu, &abstol, m, w, z, &ldz, work, iwork,
            ifail, &info, 1, 1, 1);
    return info;
}
// ka is the band width of A and kb that of B.
int Sbgvx(char jobz, char range, char uplo, int n, int ka, int kb, double* ab, int ldab, double* bb, int ldbb,
          double* q, int ldq, double vl, double vu, int il, int iu, double abstol, int* m, double* w, double* z,
          int ldz, double* work, int* iwork, int* ifail) {
    int info = 0;
    dsbgvx_(&jobz, &range, &uplo, &n, &ka, &kb, ab, &ldab, bb, &ldbb, q, &ldq, &vl, &vu, &il, &iu, &abstol, m, w, z,
            &ldz, work, iwork, ifail, &info, 1, 1, 1);
    return info;
}
// This form adds the real workspace rwork.
int Heevx(char jobz, char range, char uplo, int n, C* a, int lda, double vl, double vu, int il, int iu, double abstol,
          int* m, double* w, C* z, int ldz, C* work, int lwork, double* rwork, int* iwork, int* ifail) {
    int info = 0;
    zheevx_(&jobz, &range, &uplo, &n, a, &lda, &vl, &vu, &il, &iu, &abstol, m, w, z, &ldz, work, &lwork, rwork, iwork,
            ifail, &info, 1, 1, 1);
    return info;
}
int Hegvx(int itype, char jobz, char range, char uplo, int n, C* a, int lda, C* b, int ldb, double vl, double vu,
          int il, int iu, double abstol, int* m, double* w, C* z, int ldz, C* work, int lwork, double* rwork,
          int* iwork, int* ifail) {
    int info = 0;
    zhegvx_(&itype, &jobz, &range, &uplo, &n, a, &lda, b, &ldb, &vl, &vu, &il, &iu, &abstol, m, w, z, &ldz, work,
            &lwork, rwork, iwork, ifail, &info, 1, 1, 1);
    return info;
}
int Hpevx(char jobz, char range, char uplo, int n, C* ap, double vl, double vu, int il, int iu, double abstol, int* m,
          double* w, C* z, int ldz, C* work, double* rwork, int* iwork, int* ifail) {
    int info = 0;
    zhpevx_(&jobz, &range, &uplo, &n, ap, &vl, &vu, &il, &iu, &abstol, m, w, z, &ldz, work, rwork, iwork, ifail, &info,
            1, 1, 1);
    return info;
}
int Hpgvx(int itype, char jobz, char range, char uplo, int n, C* ap, C* bp, double vl, double vu, int il, int iu,
          double abstol, int* m, double* w, C* z, int ldz, C* work, double* rwork, int* iwork, int* ifail) {
    int info = 0;
    zhpgvx_(&itype, &jobz, &range, &uplo, &n, ap, bp, &vl, &vu, &il, &iu, &abstol, m, w, z, &ldz, work, rwork, iwork,
            ifail, &info, 1, 1, 1);
    return info;
}
int Hbevx(char jobz, char range, char uplo, int n, int kd, C* ab, int ldab, C* q, int ldq, double vl, double vu, int il,
          int iu, double abstol, int* m, double* w, C* z, int ldz, C* work, double* rwork, int* iwork, int* ifail) {
    int info = 0;
    zhbevx_(&jobz, &range, &uplo, &n, &kd, ab, &ldab, q, &ldq, &vl, &vu, &il, &iu, &abstol, m, w, z, &ldz, work, rwork,
            iwork, ifail, &info, 1, 1, 1);
    return info;
}
int Hbgvx(char jobz, char range, char uplo, int n, int ka, int kb, C* ab, int ldab, C* bb, int ldbb, C* q, int ldq,
          double vl, double vu, int il, int iu, double abstol, int* m, double* w, C* z, int ldz, C* work, double* rwork,
          int* iwork, int* ifail) {
    int info = 0;
    zhbgvx_(&jobz, &range, &uplo, &n, &ka, &kb, ab, &ldab, bb, &ldbb, q, &ldq, &vl, &vu, &il, &iu, &abstol, m, w, z,
            &ldz, work, rwork, iwork, ifail, &info, 1, 1, 1);
    return info;
}

// C = al*op(A)*op(A)^T + be*C; only the uplo triangle of C is read and written.
void Syrk(char uplo, char tr, int n, int k, double al, const double* a, int lda, double be, double* c, int ldc) {
    dsyrk_(&uplo, &tr, &n, &k, &al, a, &lda, &be, c, &ldc, 1, 1);
}

// lwork and liwork may both be -1 to ask for sizes; with jobz 'V' a returns the eigenvectors.
int Syevd(char jobz, char uplo, int n, double* a, int lda, double* w, double* work, int lwork, int* iwork, int liwork) {
    int info = 0;
    dsyevd_(&jobz, &uplo, &n, a, &lda, w, work, &lwork, iwork, &liwork, &info, 1, 1);
    return info;
}

// Leading dimension fixed to n; the unnamed real workspace is not passed, and w receives the
// eigenvalues in ascending order.
int Syev(char jobz, char uplo, int n, double* a, double* w, double* work, int lwork, double*) {
    int info = 0;
    dsyev_(&jobz, &uplo, &n, a, &n, w, work, &lwork, &info, 1, 1);
    return info;
}
// rwork is the real workspace this form needs.
int Heev(char jobz, char uplo, int n, C* a, double* w, C* work, int lwork, double* rwork) {
    int info = 0;
    zheev_(&jobz, &uplo, &n, a, &n, w, work, &lwork, rwork, &info, 1, 1);
    return info;
}
// Problem type kOne, A*x = lambda*B*x; b is overwritten by its Cholesky factor.
int Sygv(char jobz, char uplo, int n, double* a, double* b, double* w, double* work, int lwork, double*) {
    int info = 0;
    dsygv_(&kOne, &jobz, &uplo, &n, a, &n, b, &n, w, work, &lwork, &info, 1, 1);
    return info;
}
// Same problem type for the C pair.
int Hegv(char jobz, char uplo, int n, C* a, C* b, double* w, C* work, int lwork, double* rwork) {
    int info = 0;
    zhegv_(&kOne, &jobz, &uplo, &n, a, &n, b, &n, w, work, &lwork, rwork, &info, 1, 1);
    return info;
}

// QR with column pivoting: a receives R and the reflectors, tau their scalars, jpvt the
// permutation, with non-zero entries on entry kept in front.
int Geqp3(int m, int n, double* a, int lda, int* jpvt, double* tau, double* work, int lwork) {
    int info = 0;
    dgeqp3_(&m, &n, a, &lda, jpvt, tau, work, &lwork, &info);
    return info;
}
// Applies Q or its transpose, built from the k reflectors in a and tau as Geqp3 leaves them, to c
// from side 'L' or 'R'.
int Ormqr(char side, char tr, int m, int n, int k, const double* a, int lda, const double* tau, double* c, int ldc,
          double* work, int lwork) {
    int info = 0;
    dormqr_(&side, &tr, &m, &n, &k, a, &lda, tau, c, &ldc, work, &lwork, &info, 1, 1);
    return info;
}

}  // namespace kit
