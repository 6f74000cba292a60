/* libzel: linear algebra, LU family and BLAS-level products. */
#ifndef ZEL_LINALG_LU_H
#define ZEL_LINALG_LU_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

ZEL_EXTERN_C_END

#endif
