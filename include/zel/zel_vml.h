/* libzel: one-dimensional convolution and correlation, and the messages of
 * the vector-math and convolution statuses. */
#ifndef ZEL_VML_H
#define ZEL_VML_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

/* Linear convolution z[k] = sum_i x[i] y[k-i] (vslConv) or correlation
 * z[k] = sum_i x[i] y[i+k-(nx-1)] (vslCorr, lag -(nx-1) first, nothing
 * conjugated) of the stored elements of x and y into z, for k below z's
 * stored count; z[k] past nx + ny - 1 is 0. x, y and z are double or
 * complex objects of one element type (x decides). The result, also left in
 * ZelLastError, first found first: -2331/-2332/-2333 a null x/y/z; -2130
 * an integer x or operands of differing element types; -2311/-2312/-2313 an
 * empty x/y/z; -2331/-2332/-2333 a record that disagrees with its storage;
 * -2001 memory; else 0. */
ZEL_API int32_t vslConv(ZelArray* x, ZelArray* y, ZelArray* z);
ZEL_API int32_t vslCorr(ZelArray* x, ZelArray* y, ZelArray* z);

/* Text of a vector-math errno or a convolution status ("Undefined error."
 * for any other code). A non-null buffer (ZEL_VML_MESSAGE_SIZE bytes)
 * receives the text and its zero byte. Returns the text length. */
#define ZEL_VML_MESSAGE_SIZE 80
ZEL_API int32_t ZelGetVmlErrorString(int32_t code, char* buffer);

ZEL_EXTERN_C_END

#endif
