/* libzel: load-time settings, last error, version queries and the host hand-shake. */
#ifndef ZEL_FRAME_H
#define ZEL_FRAME_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

/* Entry 0 of the table handed to the host: the element-data pointer of a
 * vector or matrix (null for null). */
typedef void* (*ZelNativeDataPointerFn)(const ZelArray* object);
typedef int64_t (*ZelNativeInitCallback)(ZelNativeDataPointerFn* table, int32_t n, int64_t c, int64_t d);

ZEL_API int32_t ZelGetNumOfProcessors(void);
ZEL_API int32_t KivGetNumOfProcessors(void);
ZEL_API int32_t ZelGetSolverPlatform(void);
ZEL_API int32_t KivGetSolverPlatform(void);
ZEL_API int32_t ZelGetSolverVersion(void);
ZEL_API int32_t KivGetSolverVersion(void);
ZEL_API int32_t ZelGetLastError(void);
ZEL_API int32_t ZelGetGError(void);
ZEL_API int32_t ZelGetMaxThreds(void);
ZEL_API double ZelSetEps(double x);
/* buffer must hold at least 500 bytes; returns the text length */
ZEL_API uint64_t GetMklVersion(char* buffer);
ZEL_API int64_t ZelInitNativeDll(ZelNativeInitCallback fn, int32_t n, int64_t c, int64_t d);

/* The BLAS/LAPACK argument-error hook: records the argument position in the
 * last error; never prints. */
ZEL_API void xerbla_(const char* name, const int32_t* position, size_t name_length);

ZEL_EXTERN_C_END

#endif
