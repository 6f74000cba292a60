/*
 * libzel: records, kind flags and status codes shared by every family.
 *
 * Layouts are fixed for Linux x86-64 (LP64). Records returned by value follow
 * the System V calling convention: ZelDoubleResult comes back in xmm0 + rax,
 * ZelMinMax in xmm0 + xmm1, ZelComplex in xmm0 + xmm1, ZelRegisteredEntry in
 * rax, and ZelComplexResult (24 bytes) through a hidden result pointer.
 */
#ifndef ZEL_BASE_H
#define ZEL_BASE_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define ZEL_API __attribute__((visibility("default")))
#else
#define ZEL_API
#endif

#ifdef __cplusplus
#define ZEL_EXTERN_C_BEGIN extern "C" {
#define ZEL_EXTERN_C_END }
#else
#define ZEL_EXTERN_C_BEGIN
#define ZEL_EXTERN_C_END
#endif

/* ZelTypeFlags: a property is present when (flags & mask) == mask. */
enum {
    ZEL_INT = 0x1,
    ZEL_DOUBLE = 0x2,
    ZEL_COMPLEX = 0x4,
    ZEL_OBJECT = 0x100,
    ZEL_DENSE = 0x110,
    ZEL_SPARSE = 0x120,
    ZEL_VECTOR = 0x1100,
    ZEL_MATRIX = 0x1000100,
    ZEL_GENERAL = 0x1010100,
    ZEL_UPPER = 0x1020100,
    ZEL_LOWER = 0x1040100,
    ZEL_SYMMETRIC = 0x1080100,
    ZEL_HERMITIAN = 0x1100100,
    ZEL_BAND = 0x1200100,
    ZEL_BAND_EXTENDED = 0x20000000
};

/* Status codes of the numeric objects and the families built on them. */
enum {
    ZEL_OK = 0,
    ZEL_E_NOT_STORED = -1,
    ZEL_E_MISSING = -2,
    ZEL_E_INDEX = -3,
    ZEL_E_SIZE = -4,
    ZEL_E_DIVZERO = -5,
    ZEL_E_TYPE = -6,
    ZEL_E_NOT_VECTOR = -7,
    ZEL_E_INVALID = -8,
    ZEL_E_MEMORY = -9,
    ZEL_E_HERMITIAN_DIAG = -99,
    ZEL_E_DIFFER = -999,
    ZEL_E_FFT_POSITION = -9998,
    ZEL_E_FFT_DIMS = -9999
};

typedef uint32_t ZelTypeFlags;

typedef struct ZelComplex {
    double re;
    double im;
} ZelComplex;

typedef struct ZelDoubleResult {
    double value;
    int32_t status;
} ZelDoubleResult;

typedef struct ZelComplexResult {
    double re;
    double im;
    int32_t status;
} ZelComplexResult;

typedef struct ZelMinMax {
    double min;
    double max;
} ZelMinMax;

/* One stored element: index (vector) or column (matrix) in the low word, its
 * 1-based storage position in the high word; position -1 when there is none. */
typedef struct ZelRegisteredEntry {
    int32_t index;
    int32_t position;
} ZelRegisteredEntry;

/* The common header of every vector and matrix (32 bytes). Every export
 * refuses a record whose fields disagree with its arrays, touching nothing:
 * count outside 0..capacity, no data while the capacity claims some, negative
 * sizes, or a kind whose places (length, rows x columns, n(n+1)/2, band
 * (kl+ku+1) x columns, extended band (2kl+ku+1) x columns) exceed the count;
 * a sparse matrix's size limit must match its rows and columns. A sparse
 * matrix whose limit exceeds 2^31 - 1 holds INT32_MAX there, and the library
 * keeps a mark of its rows and columns in the header's last word (reserved_),
 * so that a grown rows or columns field is still refused; hosts leave that
 * word alone and make such matrices through ZelMatrixAlloc. A host that
 * wraps a buffer of its own sets the capacity as well as the count. */
#define ZEL_ARRAY_HEADER_FIELDS \
    ZelTypeFlags type;          \
    int32_t last_error;         \
    void* data;                 \
    int32_t size;               \
    int32_t capacity;           \
    int32_t count;              \
    int32_t reserved_

typedef struct ZelArray {
    ZEL_ARRAY_HEADER_FIELDS;
} ZelArray;

typedef struct ZelVector {
    ZEL_ARRAY_HEADER_FIELDS;
    int32_t* indices; /* sparse only: 1-based, strictly ascending */
} ZelVector;

typedef struct ZelMatrix {
    ZEL_ARRAY_HEADER_FIELDS;
    int32_t rows;
    int32_t columns;
    union {
        struct { /* band storage */
            int32_t ku;
            int32_t kl;
        } band;
        struct { /* sparse row-compressed storage, 1-based */
            int32_t* col_index;
            int32_t* row_start; /* rows + 1 entries */
            int32_t* row_end;   /* rows entries */
        } csr;
    } u;
} ZelMatrix;

/* Field offsets, fixed for hosts. */
#ifdef __cplusplus
#define ZEL_LAYOUT_CHECK(c) static_assert(c, #c)
#else
#define ZEL_LAYOUT_CHECK(c) _Static_assert(c, #c)
#endif
ZEL_LAYOUT_CHECK(offsetof(ZelArray, type) == 0);
ZEL_LAYOUT_CHECK(offsetof(ZelArray, last_error) == 4);
ZEL_LAYOUT_CHECK(offsetof(ZelArray, data) == 8);
ZEL_LAYOUT_CHECK(offsetof(ZelArray, size) == 16);
ZEL_LAYOUT_CHECK(offsetof(ZelArray, capacity) == 20);
ZEL_LAYOUT_CHECK(offsetof(ZelArray, count) == 24);
ZEL_LAYOUT_CHECK(sizeof(ZelArray) == 32);
ZEL_LAYOUT_CHECK(offsetof(ZelVector, indices) == 32);
ZEL_LAYOUT_CHECK(offsetof(ZelMatrix, rows) == 32);
ZEL_LAYOUT_CHECK(offsetof(ZelMatrix, columns) == 36);
ZEL_LAYOUT_CHECK(offsetof(ZelMatrix, u.band.ku) == 40);
ZEL_LAYOUT_CHECK(offsetof(ZelMatrix, u.band.kl) == 44);
ZEL_LAYOUT_CHECK(offsetof(ZelMatrix, u.csr.col_index) == 40);
ZEL_LAYOUT_CHECK(offsetof(ZelMatrix, u.csr.row_start) == 48);
ZEL_LAYOUT_CHECK(offsetof(ZelMatrix, u.csr.row_end) == 56);
ZEL_LAYOUT_CHECK(sizeof(ZelMatrix) == 64);
ZEL_LAYOUT_CHECK(sizeof(ZelComplex) == 16);
ZEL_LAYOUT_CHECK(offsetof(ZelDoubleResult, status) == 8);
ZEL_LAYOUT_CHECK(offsetof(ZelComplexResult, status) == 16);
ZEL_LAYOUT_CHECK(sizeof(ZelRegisteredEntry) == 8);

#endif
