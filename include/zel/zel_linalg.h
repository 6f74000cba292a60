/* libzel: linear algebra and equation solvers. */
#ifndef ZEL_LINALG_H
#define ZEL_LINALG_H

#include "zel_linalg_blas.h"
#include "zel_linalg_lsq.h"
#include "zel_linalg_lu.h"

#endif
