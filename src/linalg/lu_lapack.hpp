// Typed overloads over the kit's LAPACK routines of the LU family, so that one
// template per storage kind serves double and complex elements. Each returns
// the routine's INFO. Workspaces come in as raw pointers and are cast to what
// the routine takes: WORK of the element type, then IWORK (real) or RWORK
// (complex); routines without the second workspace ignore it.
#pragma once

#include "kit/lapack.hpp"

namespace zel::lapack {

using C = ZelComplex;

// ---- factorisations ----
// LU and band LU take an m x n matrix (leading dimension m for LU).
inline int Getrf(int m, int n, double* a, int* ipiv) {
    int info = 0;
    // The fourth argument passes m as the leading dimension, so A must be stored column-major with
    // exactly m elements per column and no padding between columns; on return A holds L below the
    // diagonal and U on and above it.
    dgetrf_(&m, &n, a, &m, ipiv, &info);
    return info;
}
inline int Getrf(int m, int n, C* a, int* ipiv) {
    int info = 0;
    // Same layout as the real overload: leading dimension m. A positive INFO k means U(k,k) is
    // exactly zero, so the factor exists but a solve with it would divide by zero.
    zgetrf_(&m, &n, a, &m, ipiv, &info);
    return info;
}
inline int Gbtrf(int m, int n, int kl, int ku, double* ab, int ldab, int* ipiv) {
    int info = 0;
    // ldab comes from the caller, and LAPACK's band LU needs ldab >= 2*kl+ku+1 because pivoting
    // fills kl extra rows above the band. For example, kl = 1 and ku = 2 need ldab of at least 5.
    dgbtrf_(&m, &n, &kl, &ku, ab, &ldab, ipiv, &info);
    return info;
}
inline int Gbtrf(int m, int n, int kl, int ku, C* ab, int ldab, int* ipiv) {
    int info = 0;
    // ab must be laid out as for the real overload; the same kl, ku and ldab must be passed again
    // to Gbtrs and Gbcon.
    zgbtrf_(&m, &n, &kl, &ku, ab, &ldab, ipiv, &info);
    return info;
}
// The trailing 1 is the hidden length of the character argument uplo, which Fortran-compiled
// routines expect after the regular arguments; the three trailing 1s in the triangular routines
// below are there for the same reason.
inline int Potrf(char uplo, int n, double* a) { int info = 0; dpotrf_(&uplo, &n, a, &n, &info, 1); return info; }
inline int Potrf(char uplo, int n, C* a) { int info = 0; zpotrf_(&uplo, &n, a, &n, &info, 1); return info; }
inline int Sytrf(char uplo, int n, double* a, int* ipiv, void* work, int lwork) {
    int info = 0;
    // work is cast to double, so the caller's buffer must hold lwork doubles; with lwork = -1 the
    // routine only writes the optimal size into work[0] and factors nothing.
    dsytrf_(&uplo, &n, a, &n, ipiv, static_cast<double*>(work), &lwork, &info, 1);
    return info;
}
inline int Sytrf(char uplo, int n, C* a, int* ipiv, void* work, int lwork) {
    int info = 0;
    // The complex symmetric factorisation does not conjugate. Hetrf below is the one for Hermitian
    // matrices.
    zsytrf_(&uplo, &n, a, &n, ipiv, static_cast<C*>(work), &lwork, &info, 1);
    return info;
}
inline int Hetrf(char uplo, int n, C* a, int* ipiv, void* work, int lwork) {
    int info = 0;
    // Complex only: there is no real Hermitian case, so a template instantiated with double cannot
    // reach this overload.
    zhetrf_(&uplo, &n, a, &n, ipiv, static_cast<C*>(work), &lwork, &info, 1);
    return info;
}
// Packed storage holds one triangle column by column in n(n+1)/2 elements, so n = 4 takes 10
// elements and no leading dimension is passed.
inline int Pptrf(char uplo, int n, double* ap) { int info = 0; dpptrf_(&uplo, &n, ap, &info, 1); return info; }
inline int Pptrf(char uplo, int n, C* ap) { int info = 0; zpptrf_(&uplo, &n, ap, &info, 1); return info; }
inline int Sptrf(char uplo, int n, double* ap, int* ipiv) {
    int info = 0;
    // ipiv receives the 1x1 and 2x2 pivot blocks of the packed Bunch-Kaufman factorisation; the
    // same ipiv must be passed again to Sptrs and Spcon.
    dsptrf_(&uplo, &n, ap, ipiv, &info, 1);
    return info;
}
inline int Sptrf(char uplo, int n, C* ap, int* ipiv) {
    int info = 0;
    zsptrf_(&uplo, &n, ap, ipiv, &info, 1);
    return info;
}
inline int Hptrf(char uplo, int n, C* ap, int* ipiv) {
    int info = 0;
    // Hermitian packed factorisation, paired with Hptrs and Hpcon.
    zhptrf_(&uplo, &n, ap, ipiv, &info, 1);
    return info;
}

// ---- solves (B has leading dimension n) ----
inline int Getrs(char tr, int n, int nrhs, const double* a, const int* ipiv, double* b) {
    int info = 0;
    // tr is 'N', 'T' or 'C'. B must be a contiguous n x nrhs block, and the solution overwrites it
    // in place.
    dgetrs_(&tr, &n, &nrhs, a, &n, ipiv, b, &n, &info, 1);
    return info;
}
inline int Getrs(char tr, int n, int nrhs, const C* a, const int* ipiv, C* b) {
    int info = 0;
    // a and ipiv must be the unchanged output of Getrf with the same n; the row interchanges in
    // ipiv are applied to B before the triangular solves.
    zgetrs_(&tr, &n, &nrhs, a, &n, ipiv, b, &n, &info, 1);
    return info;
}
inline int Gbtrs(char tr, int n, int kl, int ku, int nrhs, const double* ab, int ldab, const int* ipiv, double* b) {
    int info = 0;
    // Here n is both the order of A and B's leading dimension; ab, kl, ku and ldab must match what
    // Gbtrf wrote.
    dgbtrs_(&tr, &n, &kl, &ku, &nrhs, ab, &ldab, ipiv, b, &n, &info, 1);
    return info;
}
inline int Gbtrs(char tr, int n, int kl, int ku, int nrhs, const C* ab, int ldab, const int* ipiv, C* b) {
    int info = 0;
    zgbtrs_(&tr, &n, &kl, &ku, &nrhs, ab, &ldab, ipiv, b, &n, &info, 1);
    return info;
}
inline int Potrs(char uplo, int n, int nrhs, const double* a, double* b) {
    int info = 0;
    // uplo must name the same triangle that Potrf factored, because the other triangle is never
    // read.
    dpotrs_(&uplo, &n, &nrhs, a, &n, b, &n, &info, 1);
    return info;
}
inline int Potrs(char uplo, int n, int nrhs, const C* a, C* b) {
    int info = 0;
    zpotrs_(&uplo, &n, &nrhs, a, &n, b, &n, &info, 1);
    return info;
}
inline int Sytrs(char uplo, int n, int nrhs, const double* a, const int* ipiv, double* b) {
    int info = 0;
    // Uses the block pivots from Sytrf; a 2x2 block in ipiv couples two rows of B.
    dsytrs_(&uplo, &n, &nrhs, a, &n, ipiv, b, &n, &info, 1);
    return info;
}
inline int Sytrs(char uplo, int n, int nrhs, const C* a, const int* ipiv, C* b) {
    int info = 0;
    zsytrs_(&uplo, &n, &nrhs, a, &n, ipiv, b, &n, &info, 1);
    return info;
}
inline int Hetrs(char uplo, int n, int nrhs, const C* a, const int* ipiv, C* b) {
    int info = 0;
    // Hermitian counterpart of Sytrs; it uses ipiv from Hetrf.
    zhetrs_(&uplo, &n, &nrhs, a, &n, ipiv, b, &n, &info, 1);
    return info;
}
inline int Trtrs(char uplo, char tr, int n, int nrhs, const double* a, double* b) {
    int info = 0;
    // 'N' makes the routine read the diagonal of A instead of taking it as all ones. A zero
    // diagonal element k makes INFO = k, and B is then left unsolved.
    const char diag = 'N';
    dtrtrs_(&uplo, &tr, &diag, &n, &nrhs, a, &n, b, &n, &info, 1, 1, 1);
    return info;
}
inline int Trtrs(char uplo, char tr, int n, int nrhs, const C* a, C* b) {
    int info = 0;
    const char diag = 'N';
    ztrtrs_(&uplo, &tr, &diag, &n, &nrhs, a, &n, b, &n, &info, 1, 1, 1);
    return info;
}
inline int Pptrs(char uplo, int n, int nrhs, const double* ap, double* b) {
    int info = 0;
    // Packed Cholesky solve with ap as written by Pptrf; B still has leading dimension n.
    dpptrs_(&uplo, &n, &nrhs, ap, b, &n, &info, 1);
    return info;
}
inline int Pptrs(char uplo, int n, int nrhs, const C* ap, C* b) {
    int info = 0;
    zpptrs_(&uplo, &n, &nrhs, ap, b, &n, &info, 1);
    return info;
}
inline int Sptrs(char uplo, int n, int nrhs, const double* ap, const int* ipiv, double* b) {
    int info = 0;
    // ap and ipiv must come together from one Sptrf call.
    dsptrs_(&uplo, &n, &nrhs, ap, ipiv, b, &n, &info, 1);
    return info;
}
inline int Sptrs(char uplo, int n, int nrhs, const C* ap, const int* ipiv, C* b) {
    int info = 0;
    zsptrs_(&uplo, &n, &nrhs, ap, ipiv, b, &n, &info, 1);
    return info;
}
inline int Hptrs(char uplo, int n, int nrhs, const C* ap, const int* ipiv, C* b) {
    int info = 0;
    zhptrs_(&uplo, &n, &nrhs, ap, ipiv, b, &n, &info, 1);
    return info;
}
inline int Tptrs(char uplo, char tr, int n, int nrhs, const double* ap, double* b) {
    int info = 0;
    // Same non-unit diagonal rule as Trtrs, applied to a triangle in packed storage.
    const char diag = 'N';
    dtptrs_(&uplo, &tr, &diag, &n, &nrhs, ap, b, &n, &info, 1, 1, 1);
    return info;
}
inline int Tptrs(char uplo, char tr, int n, int nrhs, const C* ap, C* b) {
    int info = 0;
    const char diag = 'N';
    ztptrs_(&uplo, &tr, &diag, &n, &nrhs, ap, b, &n, &info, 1, 1, 1);
    return info;
}

// ---- condition estimates: rcond is written, INFO returned ----
inline int Gecon(char norm, int n, const double* a, double anorm, double* rcond, void* w, void* w2) {
    int info = 0;
    // anorm must be the 1-norm or infinity-norm of A before factorisation, matching norm. The real
    // routine takes 4n doubles in w and n ints in w2.
    dgecon_(&norm, &n, a, &n, &anorm, rcond, static_cast<double*>(w), static_cast<int*>(w2), &info, 1);
    return info;
}
inline int Gecon(char norm, int n, const C* a, double anorm, double* rcond, void* w, void* w2) {
    int info = 0;
    // For the complex routine, w must hold 2n complex elements and w2 2n doubles; rcond receives
    // the reciprocal condition estimate.
    zgecon_(&norm, &n, a, &n, &anorm, rcond, static_cast<C*>(w), static_cast<double*>(w2), &info, 1);
    return info;
}
inline int Gbcon(char norm, int n, int kl, int ku, const double* ab, int ldab, const int* ipiv, double anorm,
                 double* rcond, void* w, void* w2) {
    int info = 0;
    // dgbcon takes 3n doubles and n ints of workspace, and it reads ab and ipiv as Gbtrf left
    // them.
    dgbcon_(&norm, &n, &kl, &ku, ab, &ldab, ipiv, &anorm, rcond, static_cast<double*>(w), static_cast<int*>(w2),
            &info, 1);
    return info;
}
inline int Gbcon(char norm, int n, int kl, int ku, const C* ab, int ldab, const int* ipiv, double anorm,
                 double* rcond, void* w, void* w2) {
    int info = 0;
    // zgbcon takes 2n complex elements in w and n doubles in w2.
    zgbcon_(&norm, &n, &kl, &ku, ab, &ldab, ipiv, &anorm, rcond, static_cast<C*>(w), static_cast<double*>(w2),
            &info, 1);
    return info;
}
inline int Pocon(char uplo, int n, const double* a, double anorm, double* rcond, void* w, void* w2) {
    int info = 0;
    // a is the Cholesky factor from Potrf, while anorm is the norm of the original matrix; this
    // needs 3n doubles and n ints.
    dpocon_(&uplo, &n, a, &n, &anorm, rcond, static_cast<double*>(w), static_cast<int*>(w2), &info, 1);
    return info;
}
inline int Pocon(char uplo, int n, const C* a, double anorm, double* rcond, void* w, void* w2) {
    int info = 0;
    // zpocon takes 2n complex elements in w and n doubles in w2.
    zpocon_(&uplo, &n, a, &n, &anorm, rcond, static_cast<C*>(w), static_cast<double*>(w2), &info, 1);
    return info;
}
inline int Sycon(char uplo, int n, const double* a, const int* ipiv, double anorm, double* rcond, void* w, void* w2) {
    int info = 0;
    // dsycon takes 2n doubles in w and n ints in w2.
    dsycon_(&uplo, &n, a, &n, ipiv, &anorm, rcond, static_cast<double*>(w), static_cast<int*>(w2), &info, 1);
    return info;
}
// The last parameter is unnamed because zsycon takes only the complex workspace w, with 2n
// elements.
inline int Sycon(char uplo, int n, const C* a, const int* ipiv, double anorm, double* rcond, void* w, void*) {
    int info = 0;
    zsycon_(&uplo, &n, a, &n, ipiv, &anorm, rcond, static_cast<C*>(w), &info, 1);
    return info;
}
// Like complex Sycon, this has a single complex workspace; the factor must come from Hetrf.
inline int Hecon(char uplo, int n, const C* a, const int* ipiv, double anorm, double* rcond, void* w, void*) {
    int info = 0;
    zhecon_(&uplo, &n, a, &n, ipiv, &anorm, rcond, static_cast<C*>(w), &info, 1);
    return info;
}
inline int Trcon(char norm, char uplo, int n, const double* a, double* rcond, void* w, void* w2) {
    int info = 0;
    // Takes no anorm, because the triangle is itself the matrix whose norm the routine computes.
    // The real routine needs 3n doubles and n ints.
    const char diag = 'N';
    dtrcon_(&norm, &uplo, &diag, &n, a, &n, rcond, static_cast<double*>(w), static_cast<int*>(w2), &info, 1, 1, 1);
    return info;
}
inline int Trcon(char norm, char uplo, int n, const C* a, double* rcond, void* w, void* w2) {
    // ztrcon takes 2n complex elements in w and n doubles in w2.
    int info = 0;
    const char diag = 'N';
    ztrcon_(&norm, &uplo, &diag, &n, a, &n, rcond, static_cast<C*>(w), static_cast<double*>(w2), &info, 1, 1, 1);
    return info;
}
inline int Ppcon(char uplo, int n, const double* ap, double anorm, double* rcond, void* w, void* w2) {
    int info = 0;
    // dppcon takes 3n doubles and n ints; ap is the packed factor from Pptrf.
    dppcon_(&uplo, &n, ap, &anorm, rcond, static_cast<double*>(w), static_cast<int*>(w2), &info, 1);
    return info;
}
inline int Ppcon(char uplo, int n, const C* ap, double anorm, double* rcond, void* w, void* w2) {
    int info = 0;
    // zppcon takes 2n complex elements in w and n doubles in w2.
    zppcon_(&uplo, &n, ap, &anorm, rcond, static_cast<C*>(w), static_cast<double*>(w2), &info, 1);
    return info;
}
inline int Spcon(char uplo, int n, const double* ap, const int* ipiv, double anorm, double* rcond, void* w, void* w2) {
    int info = 0;
    // dspcon takes 2n doubles and n ints.
    dspcon_(&uplo, &n, ap, ipiv, &anorm, rcond, static_cast<double*>(w), static_cast<int*>(w2), &info, 1);
    return info;
}
inline int Spcon(char uplo, int n, const C* ap, const int* ipiv, double anorm, double* rcond, void* w, void*) {
    int info = 0;
    // zspcon takes only w, 2n complex elements, so w2 is ignored.
    zspcon_(&uplo, &n, ap, ipiv, &anorm, rcond, static_cast<C*>(w), &info, 1);
    return info;
}
inline int Hpcon(char uplo, int n, const C* ap, const int* ipiv, double anorm, double* rcond, void* w, void*) {
    int info = 0;
    // Hermitian packed counterpart; ap and ipiv come from Hptrf.
    zhpcon_(&uplo, &n, ap, ipiv, &anorm, rcond, static_cast<C*>(w), &info, 1);
    return info;
}
inline int Tpcon(char norm, char uplo, int n, const double* ap, double* rcond, void* w, void* w2) {
    int info = 0;
    const char diag = 'N';
    // Packed triangular estimate with a non-unit diagonal; the real routine needs 3n doubles and n
    // ints.
    dtpcon_(&norm, &uplo, &diag, &n, ap, rcond, static_cast<double*>(w), static_cast<int*>(w2), &info, 1, 1, 1);
    return info;
}
inline int Tpcon(char norm, char uplo, int n, const C* ap, double* rcond, void* w, void* w2) {
    int info = 0;
    const char diag = 'N';
    // ztpcon takes 2n complex elements in w and n doubles in w2.
    ztpcon_(&norm, &uplo, &diag, &n, ap, rcond, static_cast<C*>(w), static_cast<double*>(w2), &info, 1, 1, 1);
    return info;
}

}  // namespace zel::lapack
