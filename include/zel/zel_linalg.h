/* libzel: linalg exports. */
#ifndef ZEL_LINALG_H
#define ZEL_LINALG_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

ZEL_EXTERN_C_END

#endif
