/* libzel: linear algebra, least squares, singular values and eigenproblems. */
#ifndef ZEL_LINALG_LSQ_H
#define ZEL_LINALG_LSQ_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

ZEL_EXTERN_C_END

#endif
