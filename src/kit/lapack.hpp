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

// ---- end of least squares, singular values and eigenproblems ---------------

}  // extern "C"
