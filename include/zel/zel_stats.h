/* libzel: stats exports. */
#ifndef ZEL_STATS_H
#define ZEL_STATS_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

ZEL_EXTERN_C_END

#endif
