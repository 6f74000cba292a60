/* libzel: decimal exports. */
#ifndef ZEL_DECIMAL_H
#define ZEL_DECIMAL_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

ZEL_EXTERN_C_END

#endif
