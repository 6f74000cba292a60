// The kit's sparse BLAS on 1-based compressed-row matrices, real and complex.
// Conventions follow the dense BLAS: sizes and letters are checked first and a
// rejected argument goes to xerbla_ with its 1-based position, the routine then
// returning without computing; beta = 0 means the output is not read, and
// alpha = 0 that neither the matrix nor x is.
//
// The four-array routines take a matrix descriptor of which characters 1-4 are
// read: kind 'G' general, 'S' symmetric, 'H' Hermitian, 'T' triangular;
// triangle 'U' or 'L' (not read for 'G'); diagonal 'N', or 'U' for a unit
// diagonal whose stored entries are ignored; indexing 'F' (1-based). Symmetric,
// Hermitian and triangular kinds use only the stored elements of their triangle
// and need a square matrix. Row i holds positions pntrb[i] .. pntre[i] - 1
// (1-based) of val and indx.
#pragma once

#include "zel/zel_base.h"

namespace kit {

// y = alpha * op(A) * x + beta * y, A m x k.
void Csrmv(char trans, int m, int k, double alpha, const char* descr, const double* val, const int* indx,
           const int* pntrb, const int* pntre, const double* x, double beta, double* y);
void Csrmv(char trans, int m, int k, ZelComplex alpha, const char* descr, const ZelComplex* val, const int* indx,
           const int* pntrb, const int* pntre, const ZelComplex* x, ZelComplex beta, ZelComplex* y);

// C = alpha * op(A) * B + beta * C, A m x k, B and C column-major with n columns.
void Csrmm(char trans, int m, int n, int k, double alpha, const char* descr, const double* val, const int* indx,
           const int* pntrb, const int* pntre, const double* b, int ldb, double beta, double* c, int ldc);
void Csrmm(char trans, int m, int n, int k, ZelComplex alpha, const char* descr, const ZelComplex* val, const int* indx,
           const int* pntrb, const int* pntre, const ZelComplex* b, int ldb, ZelComplex beta, ZelComplex* c, int ldc);

// y = op(A) * x, A general m x m in three-array form (row starts ia, m + 1 entries).
void Csrgemv(char trans, int m, const double* a, const int* ia, const int* ja, const double* x, double* y);
void Csrgemv(char trans, int m, const ZelComplex* a, const int* ia, const int* ja, const ZelComplex* x, ZelComplex* y);

// y = A * x, A symmetric (not Hermitian) m x m given by the stored elements of
// its upper ('U') or lower ('L') triangle in three-array form.
void Csrsymv(char uplo, int m, const double* a, const int* ia, const int* ja, const double* x, double* y);
void Csrsymv(char uplo, int m, const ZelComplex* a, const int* ia, const int* ja, const ZelComplex* x, ZelComplex* y);

}  // namespace kit
