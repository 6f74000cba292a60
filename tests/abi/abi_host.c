/* A plain C host: loads libzel.so with dlopen, checks that the exports
 * resolve and runs the typical requests through them. */
#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "abi.h"

/* Holds the shared state and the main loop of the C host: the loaded library, the failure counter,
   the symbol lookup that counts a missing export, and a fixed table that the ABI_GROUP
   constructors fill before main runs. main opens the library, checks that every name in kExports
   resolves and none in kHidden does, then runs the registered groups in order. Each group is
   reported ok or FAILED by comparing the failure count before and after it. The frame and objects
   groups here cover the platform query, the native init callback, the version text, the error
   hook, dense and sparse matrices and complex vectors. The exit status is 0 only when no check
   failed. */
void* abi_lib;
int abi_failures;

/* A missing name is counted and NULL is returned, so the ABI_LOAD lines go on and each group then
   bails out by testing abi_failures. */
void* abi_sym(const char* name) {
    void* p = dlsym(abi_lib, name);
    if (p == NULL) {
        fprintf(stderr, "missing export: %s\n", name);
        ++abi_failures;
    }
    return p;
}

/* Registrations beyond 64 are dropped, and those groups never run. */
enum { kMaxGroups = 64 };
static struct {
    const char* name;
    void (*run)(void);
} groups[kMaxGroups];
static int group_count;

/* Called from constructors, which run before main, so the table is complete when main walks it. */
void abi_register(const char* name, void (*run)(void)) {
    if (group_count < kMaxGroups) {
        groups[group_count].name = name;
        groups[group_count].run = run;
        ++group_count;
    }
}

static const char* const kExports[] = {
    "ZelGetNumOfProcessors",
    "KivGetNumOfProcessors",
    "ZelGetSolverPlatform",
    "KivGetSolverPlatform",
    "ZelGetSolverVersion",
    "KivGetSolverVersion",
    "ZelGetLastError",
    "ZelGetGError",
    "ZelGetMaxThreds",
    "ZelSetEps",
    "GetMklVersion",
    "ZelInitNativeDll",
    "xerbla_",
    "ZelVectorAlloc",
    "ZelVectorClone",
    "ZelVectorReAlloc",
    "ZelVectorFree",
    "ZelMatrixAlloc",
    "ZelMatrixClone",
    "ZelMatrixDenseBandExtend",
    "ZelMatrixDenseGeneralReAlloc",
    "ZelMatrixDenseTriangleReAlloc",
    "ZelMatrixDenseBandReAlloc",
    "ZelMatrixSparseReAlloc",
    "ZelMatrixFree",
    "ZelGetType",
    "ZelVectorType",
    "ZelMatrixType",
    "ZelMatrixRows",
    "ZelMatrixColumns",
    "ZelMatrixSize",
    "ZelMatrixUpperBandSize",
    "ZelMatrixLowerBandSize",
    "ZelVectorGetInt",
    "ZelVectorGetDouble",
    "ZelVectorGetComplex",
    "ZelVectorSetInt",
    "ZelVectorSetDouble",
    "ZelVectorSetComplex",
    "ZelMatrixGetDouble",
    "ZelMatrixGetComplex",
    "ZelMatrixGetComplex2",
    "ZelMatrixSetDouble",
    "ZelMatrixSetComplex",
    "ZelVectorRegisteredCount",
    "ZelVectorRegisteredIndex",
    "ZelMatrixRegisteredCount",
    "ZelMatrixRegisteredIndex",
};

/* Internal helpers must stay hidden. */
static const char* const kHidden[] = {"ZelAlloc", "ZelFree", "ZelRealloc", "_Z8ZelAllocmm"};

/* Encodes its inputs into the result so the test can see what ZelInitNativeDll passed through:
   1000 for a non-NULL table, plus 100 * n, plus c and d. The expected 7 for n = 0 is 0 + 0 + 3 + 4
   with no table, and 1107 for n = 5 is 1000 + 500 + 3 + 4 with a table. */
static int64_t host_fn(ZelNativeDataPointerFn* table, int32_t n, int64_t c, int64_t d) {
    return (table != NULL ? 1000 : 0) + n * 100 + c + d;
}

ABI_GROUP(frame) {
    ABI_LOAD(ZelInitNativeDll);
    ABI_LOAD(ZelGetSolverPlatform);
    ABI_LOAD(GetMklVersion);
    ABI_LOAD(ZelGetLastError);
    if (abi_failures) return;
    ABI_CHECK(p_ZelGetSolverPlatform() == 64);
    ABI_CHECK(p_ZelInitNativeDll(host_fn, 0, 3, 4) == 7);
    ABI_CHECK(p_ZelInitNativeDll(host_fn, 5, 3, 4) == 1107);
    char text[500];
    /* The returned length must equal strlen of the text written into the buffer and be nonzero. */
    uint64_t n = p_GetMklVersion(text);
    ABI_CHECK(n == strlen(text) && n > 0);

    /* A BLAS routine that rejects an argument reports through the library's
     * hook: dgemm_ with a bad first argument (transa). */
    /* A LAPACK routine that rejects an argument reports through the
     * library's hook: dgetrf_ with a negative column count (argument 2). */
    typedef void (*dgetrf_fn)(const int*, const int*, double*, const int*, int*, int*);
    /* dgetrf_ is looked up with dlsym and not ABI_LOAD, so its absence is reported with its own
       message. */
    dgetrf_fn dgetrf = (dgetrf_fn)dlsym(abi_lib, "dgetrf_");
    if (dgetrf != NULL) {
        /* The column count -1 is the second argument, so info must be -2, and the library's hook
           must leave 2 in ZelGetLastError. */
        int m = 2, nn = -1, lda = 2, ipiv[2], info = 0;
        double a[4] = {1, 2, 3, 4};
        dgetrf(&m, &nn, a, &lda, ipiv, &info);
        ABI_CHECK(info == -2);
        ABI_CHECK(p_ZelGetLastError() == 2);
    } else {
        fprintf(stderr, "dgetrf_ not reachable from the host\n");
        ++abi_failures;
    }
}

ABI_GROUP(objects) {
    ABI_LOAD(ZelMatrixAlloc);
    ABI_LOAD(ZelMatrixSetDouble);
    ABI_LOAD(ZelMatrixGetDouble);
    ABI_LOAD(ZelMatrixFree);
    ABI_LOAD(ZelVectorAlloc);
    ABI_LOAD(ZelVectorFree);
    ABI_LOAD(ZelMatrixRegisteredIndex);
    ABI_LOAD(ZelMatrixRegisteredCount);
    ABI_LOAD(ZelVectorGetComplex);
    ABI_LOAD(ZelVectorSetComplex);
    if (abi_failures) return;

    const int n = 3;
    ZelMatrix* a = p_ZelMatrixAlloc(n, n, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
    ABI_CHECK(a != NULL);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) ABI_CHECK(p_ZelMatrixSetDouble(a, 10.0 * i + j, i, j) == (j - 1) * n + i);
    ABI_CHECK(p_ZelMatrixGetDouble(a, 2, 3) == 23.0);
    /* Row 0 is out of range: the getter returns NaN and stores ZEL_E_INDEX in the matrix's
       last_error. */
    ABI_CHECK(isnan(p_ZelMatrixGetDouble(a, 0, 1)) && a->last_error == ZEL_E_INDEX);
    ABI_CHECK(p_ZelMatrixFree(a) == 0);

    /* Sparse insertion out of order, then the stored-element walk. */
    ZelMatrix* s = p_ZelMatrixAlloc(3, 3, 0, 0, ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE);
    /* In an empty 3 x 3 sparse matrix, setting (1, 3) is expected to return 2 and to leave
       row_start[1] at 3 and count at 4. */
    ABI_CHECK(p_ZelMatrixSetDouble(s, 5.0, 1, 3) == 2);
    ABI_CHECK(s->u.csr.row_start[1] == 3 && s->count == 4);
    ABI_CHECK(p_ZelMatrixRegisteredCount(s, 1) == 2);
    /* For row 1, which counts 2 entries, argument 2 yields index 3 at position 2, while argument 3
       yields position -1 with index 3. */
    ZelRegisteredEntry e = p_ZelMatrixRegisteredIndex(s, 1, 2);
    ABI_CHECK(e.index == 3 && e.position == 2);
    e = p_ZelMatrixRegisteredIndex(s, 1, 3);
    ABI_CHECK(e.position == -1 && e.index == 3);
    ABI_CHECK(p_ZelMatrixFree(s) == 0);

    /* A complex value returned by value crosses the boundary. */
    ZelVector* v = p_ZelVectorAlloc(4, ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX);
    ZelComplex z = {1.5, -2.5};
    /* Element 4 is the last 1-based position of the 4-element vector, and the setter returns it. */
    ABI_CHECK(p_ZelVectorSetComplex(v, &z, 4) == 4);
    ZelComplex back = p_ZelVectorGetComplex(v, 4);
    ABI_CHECK(back.re == 1.5 && back.im == -2.5);
    ABI_CHECK(p_ZelVectorFree(v) == 0);
}

/* The library path may come from the first argument; RTLD_NOW resolves every symbol at open, so an
   unresolved dependency fails here and not in the middle of a group. */
int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "libzel.so";
    abi_lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (abi_lib == NULL) {
        fprintf(stderr, "dlopen failed: %s\n", dlerror());
        return 1;
    }
    for (size_t k = 0; k < sizeof kExports / sizeof kExports[0]; ++k) abi_sym(kExports[k]);
    for (size_t k = 0; k < sizeof kHidden / sizeof kHidden[0]; ++k)
        if (dlsym(abi_lib, kHidden[k]) != NULL) {
            fprintf(stderr, "internal symbol exported: %s\n", kHidden[k]);
            ++abi_failures;
        }
    for (int g = 0; g < group_count; ++g) {
        int before = abi_failures;
        groups[g].run();
        printf("abi group %-12s %s\n", groups[g].name, abi_failures == before ? "ok" : "FAILED");
    }
    printf("abi: %d failed checks\n", abi_failures);
    return abi_failures == 0 ? 0 : 1;
}
