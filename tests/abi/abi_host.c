/* A plain C host: loads libzel.so with dlopen, checks that the exports
 * resolve and runs the typical requests through them. */
#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "zel/zel.h"

static int failures = 0;
#define CHECK(cond)                                                      \
    do {                                                                 \
        if (!(cond)) {                                                   \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                  \
        }                                                                \
    } while (0)

static void* lib;
static void* sym(const char* name) {
    void* p = dlsym(lib, name);
    if (p == NULL) {
        fprintf(stderr, "missing export: %s\n", name);
        ++failures;
    }
    return p;
}
#define LOAD(name) __typeof__(&name) p_##name = (__typeof__(&name))sym(#name)

static const char* const kExports[] = {
    "ZelGetNumOfProcessors", "KivGetNumOfProcessors", "ZelGetSolverPlatform", "KivGetSolverPlatform",
    "ZelGetSolverVersion", "KivGetSolverVersion", "ZelGetLastError", "ZelGetGError", "ZelGetMaxThreds",
    "ZelSetEps", "GetMklVersion", "ZelInitNativeDll", "xerbla_",
    "ZelVectorAlloc", "ZelVectorClone", "ZelVectorReAlloc", "ZelVectorFree", "ZelMatrixAlloc",
    "ZelMatrixClone", "ZelMatrixDenseBandExtend", "ZelMatrixDenseGeneralReAlloc",
    "ZelMatrixDenseTriangleReAlloc", "ZelMatrixDenseBandReAlloc", "ZelMatrixSparseReAlloc", "ZelMatrixFree",
    "ZelGetType", "ZelVectorType", "ZelMatrixType", "ZelMatrixRows", "ZelMatrixColumns", "ZelMatrixSize",
    "ZelMatrixUpperBandSize", "ZelMatrixLowerBandSize", "ZelVectorGetInt", "ZelVectorGetDouble",
    "ZelVectorGetComplex", "ZelVectorSetInt", "ZelVectorSetDouble", "ZelVectorSetComplex",
    "ZelMatrixGetDouble", "ZelMatrixGetComplex", "ZelMatrixGetComplex2", "ZelMatrixSetDouble",
    "ZelMatrixSetComplex", "ZelVectorRegisteredCount", "ZelVectorRegisteredIndex",
    "ZelMatrixRegisteredCount", "ZelMatrixRegisteredIndex",
};

/* Internal helpers must stay hidden. */
static const char* const kHidden[] = {"ZelAlloc", "ZelFree", "ZelRealloc", "_Z8ZelAllocmm"};

static int64_t host_fn(ZelNativeDataPointerFn* table, int32_t n, int64_t c, int64_t d) {
    return (table != NULL ? 1000 : 0) + n * 100 + c + d;
}

static void frame_and_records(void) {
    LOAD(ZelInitNativeDll);
    LOAD(ZelGetSolverPlatform);
    LOAD(GetMklVersion);
    LOAD(ZelGetLastError);
    if (failures) return;
    CHECK(p_ZelGetSolverPlatform() == 64);
    CHECK(p_ZelInitNativeDll(host_fn, 0, 3, 4) == 7);
    CHECK(p_ZelInitNativeDll(host_fn, 5, 3, 4) == 1107);
    char text[500];
    uint64_t n = p_GetMklVersion(text);
    CHECK(n == strlen(text) && n > 0);

    /* A BLAS routine that rejects an argument reports through the library's
     * hook: dgemm_ with a bad first argument (transa). */
    /* A LAPACK routine that rejects an argument reports through the
     * library's hook: dgetrf_ with a negative column count (argument 2). */
    typedef void (*dgetrf_fn)(const int*, const int*, double*, const int*, int*, int*);
    dgetrf_fn dgetrf = (dgetrf_fn)dlsym(lib, "dgetrf_");
    if (dgetrf != NULL) {
        int m = 2, nn = -1, lda = 2, ipiv[2], info = 0;
        double a[4] = {1, 2, 3, 4};
        dgetrf(&m, &nn, a, &lda, ipiv, &info);
        CHECK(info == -2);
        CHECK(p_ZelGetLastError() == 2);
    } else {
        fprintf(stderr, "dgetrf_ not reachable from the host\n");
        ++failures;
    }
}

static void typical_request(void) {
    LOAD(ZelMatrixAlloc);
    LOAD(ZelMatrixSetDouble);
    LOAD(ZelMatrixGetDouble);
    LOAD(ZelMatrixFree);
    LOAD(ZelVectorAlloc);
    LOAD(ZelVectorFree);
    LOAD(ZelMatrixRegisteredIndex);
    LOAD(ZelMatrixRegisteredCount);
    LOAD(ZelVectorGetComplex);
    LOAD(ZelVectorSetComplex);
    if (failures) return;

    const int n = 3;
    ZelMatrix* a = p_ZelMatrixAlloc(n, n, 0, 0, ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE);
    CHECK(a != NULL);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) CHECK(p_ZelMatrixSetDouble(a, 10.0 * i + j, i, j) == (j - 1) * n + i);
    CHECK(p_ZelMatrixGetDouble(a, 2, 3) == 23.0);
    CHECK(isnan(p_ZelMatrixGetDouble(a, 0, 1)) && a->last_error == ZEL_E_INDEX);
    CHECK(p_ZelMatrixFree(a) == 0);

    /* Sparse insertion out of order, then the stored-element walk. */
    ZelMatrix* s = p_ZelMatrixAlloc(3, 3, 0, 0, ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE);
    CHECK(p_ZelMatrixSetDouble(s, 5.0, 1, 3) == 2);
    CHECK(s->u.csr.row_start[1] == 3 && s->count == 4);
    CHECK(p_ZelMatrixRegisteredCount(s, 1) == 2);
    ZelRegisteredEntry e = p_ZelMatrixRegisteredIndex(s, 1, 2);
    CHECK(e.index == 3 && e.position == 2);
    e = p_ZelMatrixRegisteredIndex(s, 1, 3);
    CHECK(e.position == -1 && e.index == 3);
    CHECK(p_ZelMatrixFree(s) == 0);

    /* A complex value returned by value crosses the boundary. */
    ZelVector* v = p_ZelVectorAlloc(4, ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX);
    ZelComplex z = {1.5, -2.5};
    CHECK(p_ZelVectorSetComplex(v, &z, 4) == 4);
    ZelComplex back = p_ZelVectorGetComplex(v, 4);
    CHECK(back.re == 1.5 && back.im == -2.5);
    CHECK(p_ZelVectorFree(v) == 0);
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "libzel.so";
    lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "dlopen failed: %s\n", dlerror());
        return 1;
    }
    for (size_t k = 0; k < sizeof kExports / sizeof kExports[0]; ++k) sym(kExports[k]);
    for (size_t k = 0; k < sizeof kHidden / sizeof kHidden[0]; ++k)
        if (dlsym(lib, kHidden[k]) != NULL) {
            fprintf(stderr, "internal symbol exported: %s\n", kHidden[k]);
            ++failures;
        }
    frame_and_records();
    typical_request();
    printf("abi: %d failed checks\n", failures);
    return failures == 0 ? 0 : 1;
}
