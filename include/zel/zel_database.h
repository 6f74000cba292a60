/* libzel: database exports. */
#ifndef ZEL_DATABASE_H
#define ZEL_DATABASE_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

ZEL_EXTERN_C_END

#endif
