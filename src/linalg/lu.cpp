// The LU family: one solver object for every storage kind. Each entry point
// decodes A once into a route (method, packed or full storage, triangle),
// checks the objects that route reads, and hands A's arrays to the kit's
// LAPACK through one template per operation, instantiated for double and
// complex elements. Factors stay in A and the pivot vector; the solver keeps
// only the accumulated kind word and the last status. Sparse matrices go to
// the sparse direct path (lu.hpp).
//
// Beyond what the routines themselves check, every object a route reads is
// checked for presence (-2), element type and storage (-6, -8) and size (-4)
// before the kit sees it, and the pivots of a solve or estimate for the form a
// factorisation leaves (-8), so no routine is handed a short or foreign array
// or swaps rows from outside it.
#include <algorithm>
#include <climits>
#include <type_traits>

#include "frame/frame.hpp"
#include "kit/dense/dense.hpp"
#include "linalg/common.hpp"
#include "linalg/lu.hpp"
#include "objects/access.hpp"
#include "objects/kind.hpp"
#include "objects/own_records.hpp"

namespace zel {
namespace {

// Condition estimates answer these as doubles in their status slot.
constexpr int32_t kNoSparseSolver = ZEL_E_DIFFER;  // no sparse condition estimate exists
constexpr int32_t kConditionUnsupported = -9999;   // A of a kind the family does not take

enum class Method { Unsupported, Sparse, Band, Lu, Cholesky, Symmetric, Hermitian, Triangle };

struct Route {
    Method method = Method::Unsupported;
    bool packed = false;  // packed triangle instead of a full column-major square
    char uplo = 'U';
    bool complexOnly = false;  // the Hermitian routines exist for complex elements only

    bool Pivots(bool condition) const {
        // Plain LU's condition estimate works from the factors alone.
        return method == Method::Band || method == Method::Symmetric || method == Method::Hermitian ||
               (method == Method::Lu && !condition);
    }
};

// Dense general matrices follow the options word (symmetric, Hermitian, upper,
// lower; the first that holds decides); packed kinds use only its
// positive-definite bits; band matrices ignore it.
Route RouteLu(const ObjectKind& k, int32_t options) {
    const auto opt = static_cast<uint32_t>(options);
    const bool pd = Has(opt, ZEL_LU_POSITIVE_DEFINITE);
    if (k.sparse()) return {Method::Sparse};
    if (!k.matrix || !k.dense()) return {};
    switch (k.shape) {
        case Shape::Band: return {Method::Band};
        case Shape::General: {
            const char uplo = Has(opt, ZEL_LU_LOWER) ? 'L' : 'U';
            if (Has(opt, ZEL_LU_SYMMETRIC)) return {pd ? Method::Cholesky : Method::Symmetric, false, uplo};
            if (Has(opt, ZEL_LU_HERMITIAN)) return {pd ? Method::Cholesky : Method::Hermitian, false, uplo, true};
            if (Has(opt, ZEL_LU_UPPER)) return {Method::Triangle, false, 'U'};
            if (Has(opt, ZEL_LU_LOWER)) return {Method::Triangle, false, 'L'};
            return {Method::Lu};
        }
        case Shape::Symmetric: return {pd ? Method::Cholesky : Method::Symmetric, true, 'U'};
        case Shape::Hermitian: return {pd ? Method::Cholesky : Method::Hermitian, true, 'U', true};
        case Shape::Upper: return {Method::Triangle, true, 'U'};
        case Shape::Lower: return {Method::Triangle, true, 'L'};
        default: return {};
    }
}

// A, resolved for one route. m = rows and n = columns; they differ only for
// the LU and band factorisations, which take M and N apart.
struct System {
    Route route;
    ElemType elem = ElemType::Double;
    int m = 0, n = 0;
    int kl = 0, ku = 0, ldab = 1;
    void* a = nullptr;
};

int32_t CheckSystem(const ZelMatrix* a, const ObjectKind& kind, const Route& route, bool factoring, System& s) {
    if (!RecordSound(a, kind)) return ZEL_E_SIZE;
    if (kind.elem == ElemType::Int32) return ZEL_E_TYPE;
    if (route.complexOnly && kind.elem != ElemType::Complex) return ZEL_E_TYPE;
    const bool rectangular = factoring && (route.method == Method::Lu || route.method == Method::Band);
    if (!rectangular && a->rows != a->columns) return ZEL_E_SIZE;
    s.route = route;
    s.elem = kind.elem;
    s.m = a->rows;
    s.n = a->columns;
    s.a = a->data;
    const int64_t m = a->rows, n = a->columns;
    int64_t places = m * n;
    if (route.method == Method::Band) {
        s.ku = a->u.band.ku;
        s.kl = a->u.band.kl;
        // The factorisation needs kl rows of fill-in above the band; without
        // them the kit would write past every column.
        if (!kind.extended && s.kl > 0) return ZEL_E_INVALID;
        const int64_t ldab = 2 * static_cast<int64_t>(s.kl) + s.ku + 1;
        if (ldab > INT_MAX) return ZEL_E_SIZE;
        s.ldab = static_cast<int>(ldab);
        places = n * ldab;
    } else if (route.packed) {
        places = n * (n + 1) / 2;
    }
    // Negative sizes are left for the kit to reject through xerbla_.
    if (m > 0 && n > 0 && s.kl >= 0 && s.ku >= 0 && a->capacity < places) return ZEL_E_SIZE;
    return ZEL_OK;
}

int64_t ByteCount(const ZelVector* v) { return static_cast<int64_t>(std::max(v->capacity, 0)) * KindOf(v).width(); }

int32_t CheckPivots(const ZelVector* p, int n, int** ipiv) {
    if (p == nullptr) return ZEL_E_MISSING;
    if (!RecordSound(p)) return ZEL_E_SIZE;
    const ObjectKind k = KindOf(p);
    if (k.elem != ElemType::Int32 || !k.dense()) return ZEL_E_TYPE;
    if (p->capacity < n) return ZEL_E_SIZE;
    *ipiv = Elems<int32_t>(p);
    return ZEL_OK;
}

// Pivots as a factorisation of order n leaves them. The solves and estimates
// swap rows by them unchecked, so pivots that no factorisation wrote (zeros
// after a refused call, another system's) would move elements from outside
// the arrays. LU: rows 1..n. Bunch-Kaufman: +k for a 1 x 1 block, the same -k
// twice for a 2 x 2 block, pairs read from the last row for 'U' and from the
// first for 'L', as the solves read them.
bool PivotsFit(const Route& r, const int* ipiv, int n) {
    const bool signedBlocks = r.method == Method::Symmetric || r.method == Method::Hermitian;
    for (int k = 0; k < n; ++k) {
        const int64_t p = ipiv[k] < 0 && signedBlocks ? -static_cast<int64_t>(ipiv[k]) : ipiv[k];
        if (p < 1 || p > n) return false;
    }
    if (!signedBlocks) return true;
    // Walk the blocks in the order the solve does; step is -1 for 'U', +1 for 'L'.
    const int step = r.uplo == 'U' ? -1 : 1;
    for (int k = step < 0 ? n - 1 : 0; k >= 0 && k < n; k += step) {
        if (ipiv[k] > 0) continue;
        const int partner = k + step;
        if (partner < 0 || partner >= n || ipiv[partner] != ipiv[k]) return false;
        k = partner;
    }
    return true;
}

// The pivots of a solve or estimate: present, of the right type and size,
// and as a factorisation left them.
int32_t CheckFactorPivots(const ZelVector* p, const Route& r, int n, int** ipiv) {
    if (int32_t rc = CheckPivots(p, n, ipiv); rc != ZEL_OK) return rc;
    return PivotsFit(r, *ipiv, n) ? ZEL_OK : ZEL_E_INVALID;
}

}  // namespace

// X (or B): a dense vector or dense general matrix of A's element type with n rows.
int32_t CheckRhs(void* object, ElemType elem, int n, void** b, int* nrhs) {
    if (object == nullptr) return ZEL_E_MISSING;
    if (!RecordSound(object)) return ZEL_E_SIZE;
    const auto* x = static_cast<const ZelArray*>(object);
    const ObjectKind k = KindOf(x);
    if (!k.dense() || k.elem != elem) return ZEL_E_TYPE;
    int64_t need = n;
    if (k.matrix) {
        const auto* m = static_cast<const ZelMatrix*>(object);
        if (k.shape != Shape::General) return ZEL_E_TYPE;
        if (m->rows != n) return ZEL_E_SIZE;
        *nrhs = m->columns;
        need = static_cast<int64_t>(n) * std::max(m->columns, 0);
    } else if (k.vector) {
        if (x->size < n) return ZEL_E_SIZE;
        *nrhs = 1;
    } else {
        return ZEL_E_TYPE;
    }
    if (x->capacity < need) return ZEL_E_SIZE;
    *b = x->data;
    return ZEL_OK;
}

namespace {

// ---- the kit calls, one template per operation ----

template <class T>
constexpr bool kComplex = std::is_same_v<T, ZelComplex>;

template <class T>
int Factor(const System& s, int* ipiv, void* work, int lwork) {
    T* a = static_cast<T*>(s.a);
    const char uplo = s.route.uplo;
    switch (s.route.method) {
        case Method::Band: return kit::Gbtrf(s.m, s.n, s.kl, s.ku, a, s.ldab, ipiv);
        case Method::Lu: return kit::Getrf(s.m, s.n, a, ipiv);
        case Method::Cholesky: return s.route.packed ? kit::Pptrf(uplo, s.n, a) : kit::Potrf(uplo, s.n, a);
        case Method::Symmetric:
            return s.route.packed ? kit::Sptrf(uplo, s.n, a, ipiv) : kit::Sytrf(uplo, s.n, a, ipiv, work, lwork);
        case Method::Hermitian:
            if constexpr (kComplex<T>)
                return s.route.packed ? kit::Hptrf(uplo, s.n, a, ipiv) : kit::Hetrf(uplo, s.n, a, ipiv, work, lwork);
            return ZEL_E_TYPE;
        case Method::Triangle: return ZEL_OK;  // nothing to factor
        default: return ZEL_E_INVALID;
    }
}

template <class T>
int SolveWith(const System& s, const int* ipiv, char trans, void* bdata, int nrhs) {
    const T* a = static_cast<const T*>(s.a);
    T* b = static_cast<T*>(bdata);
    const char uplo = s.route.uplo;
    const bool packed = s.route.packed;
    switch (s.route.method) {
        case Method::Band: return kit::Gbtrs(trans, s.n, s.kl, s.ku, nrhs, a, s.ldab, ipiv, b);
        case Method::Lu: return kit::Getrs(trans, s.n, nrhs, a, ipiv, b);
        case Method::Cholesky: return packed ? kit::Pptrs(uplo, s.n, nrhs, a, b) : kit::Potrs(uplo, s.n, nrhs, a, b);
        case Method::Symmetric:
            return packed ? kit::Sptrs(uplo, s.n, nrhs, a, ipiv, b) : kit::Sytrs(uplo, s.n, nrhs, a, ipiv, b);
        case Method::Hermitian:
            if constexpr (kComplex<T>)
                return packed ? kit::Hptrs(uplo, s.n, nrhs, a, ipiv, b) : kit::Hetrs(uplo, s.n, nrhs, a, ipiv, b);
            return ZEL_E_TYPE;
        case Method::Triangle:
            return packed ? kit::Tptrs(uplo, trans, s.n, nrhs, a, b) : kit::Trtrs(uplo, trans, s.n, nrhs, a, b);
        default: return ZEL_E_INVALID;
    }
}

template <class T>
int Estimate(const System& s, const int* ipiv, char norm, double anorm, double* rcond, void* w, void* w2) {
    const T* a = static_cast<const T*>(s.a);
    const char uplo = s.route.uplo;
    const bool packed = s.route.packed;
    switch (s.route.method) {
        case Method::Band: return kit::Gbcon(norm, s.n, s.kl, s.ku, a, s.ldab, ipiv, anorm, rcond, w, w2);
        case Method::Lu: return kit::Gecon(norm, s.n, a, anorm, rcond, w, w2);
        case Method::Cholesky:
            return packed ? kit::Ppcon(uplo, s.n, a, anorm, rcond, w, w2)
                          : kit::Pocon(uplo, s.n, a, anorm, rcond, w, w2);
        case Method::Symmetric:
            return packed ? kit::Spcon(uplo, s.n, a, ipiv, anorm, rcond, w, w2)
                          : kit::Sycon(uplo, s.n, a, ipiv, anorm, rcond, w, w2);
        case Method::Hermitian:
            if constexpr (kComplex<T>)
                return packed ? kit::Hpcon(uplo, s.n, a, ipiv, anorm, rcond, w, w2)
                              : kit::Hecon(uplo, s.n, a, ipiv, anorm, rcond, w, w2);
            return ZEL_E_TYPE;
        case Method::Triangle:
            return packed ? kit::Tpcon(norm, uplo, s.n, a, rcond, w, w2) : kit::Trcon(norm, uplo, s.n, a, rcond, w, w2);
        default: return ZEL_E_INVALID;
    }
}

// The condition routines' second workspace (IWORK or RWORK) starts 512 n bytes
// into the work vector; the first fits in front of it. Bytes of the second
// workspace, 0 for the routines that take none.
int64_t SecondWorkspaceBytes(Method m, bool complex, int64_t n) {
    if (!complex) return n * static_cast<int64_t>(sizeof(int));
    switch (m) {
        case Method::Symmetric:
        case Method::Hermitian: return 0;
        case Method::Lu: return 2 * n * static_cast<int64_t>(sizeof(double));
        default: return n * static_cast<int64_t>(sizeof(double));
    }
}

int64_t FirstWorkspaceBytes(Method m, bool complex, int64_t n) {
    if (complex) return 2 * n * static_cast<int64_t>(sizeof(ZelComplex));
    const int64_t words = m == Method::Lu ? 4 : m == Method::Symmetric ? 2 : 3;
    return words * n * static_cast<int64_t>(sizeof(double));
}

int32_t Decompose(ZelMatrix* a, const ObjectKind& kind, const Route& route, ZelVector* pivots, ZelVector* work) {
    if (route.method == Method::Unsupported) return ZEL_E_INVALID;
    // A triangle is used as it stands: nothing is read, so only the record is judged.
    if (route.method == Method::Triangle) return RecordSound(a, kind) ? ZEL_OK : ZEL_E_SIZE;
    System s;
    if (int32_t rc = CheckSystem(a, kind, route, true, s); rc != ZEL_OK) return rc;
    int* ipiv = nullptr;
    if (route.Pivots(false))
        if (int32_t rc = CheckPivots(pivots, std::min(s.m, s.n), &ipiv); rc != ZEL_OK) return rc;
    int lwork = 0;
    void* wdata = nullptr;
    if ((route.method == Method::Symmetric || route.method == Method::Hermitian) && !route.packed) {
        if (work == nullptr) return ZEL_E_MISSING;
        if (!RecordSound(work)) return ZEL_E_SIZE;
        // LWORK counts elements of A's type, whatever the work vector holds.
        lwork = static_cast<int>(std::min<int64_t>(ByteCount(work) / kind.width(), INT_MAX));
        wdata = work->data;
    }
    return DispatchFloating(s.elem, [&](auto t) { return Factor<decltype(t)>(s, ipiv, wdata, lwork); });
}

int32_t SolveDense(ZelMatrix* a, const ObjectKind& kind, const Route& route, void* x, ZelVector* pivots,
                   int32_t trans) {
    if (route.method == Method::Unsupported) return ZEL_E_INVALID;
    System s;
    if (int32_t rc = CheckSystem(a, kind, route, false, s); rc != ZEL_OK) return rc;
    void* b = nullptr;
    int nrhs = 0;
    if (int32_t rc = CheckRhs(x, s.elem, s.n, &b, &nrhs); rc != ZEL_OK) return rc;
    int* ipiv = nullptr;
    if (route.Pivots(false))
        if (int32_t rc = CheckFactorPivots(pivots, route, s.n, &ipiv); rc != ZEL_OK) return rc;
    const char letter = ZelTransChar(trans);
    return DispatchFloating(s.elem, [&](auto t) { return SolveWith<decltype(t)>(s, ipiv, letter, b, nrhs); });
}

ZelConditionResult Condition(ZelMatrix* a, const ObjectKind& kind, const Route& route, ZelVector* work, char norm,
                             double anorm, ZelVector* pivots) {
    System s;
    if (int32_t rc = CheckSystem(a, kind, route, false, s); rc != ZEL_OK) return {0.0, static_cast<double>(rc)};
    if (work == nullptr) return {0.0, ZEL_E_MISSING};
    if (!RecordSound(work)) return {0.0, ZEL_E_SIZE};
    const bool complex = s.elem == ElemType::Complex;
    const int64_t n = std::max(s.n, 0);
    const int64_t second = SecondWorkspaceBytes(route.method, complex, n);
    const int64_t need = second > 0 ? 512 * n + second : FirstWorkspaceBytes(route.method, complex, n);
    if (ByteCount(work) < need) return {0.0, ZEL_E_SIZE};
    int* ipiv = nullptr;
    if (route.Pivots(true))
        if (int32_t rc = CheckFactorPivots(pivots, route, s.n, &ipiv); rc != ZEL_OK)
            return {0.0, static_cast<double>(rc)};
    void* w = work->data;
    void* w2 = second > 0 ? static_cast<char*>(w) + 512 * n : nullptr;
    double rcond = 0.0;
    const int info =
        DispatchFloating(s.elem, [&](auto t) { return Estimate<decltype(t)>(s, ipiv, norm, anorm, &rcond, w, w2); });
    return {rcond, static_cast<double>(info)};
}

}  // namespace

// Whole-mask tests in this table's own order (general, Hermitian, symmetric,
// upper, lower): the solver's accumulated word may carry several kinds.
int32_t ZelSparseMatrixType(uint32_t kind, int32_t options) {
    const auto opt = static_cast<uint32_t>(options);
    const bool real = Has(kind, ZEL_DOUBLE);
    if (Has(kind, ZEL_GENERAL)) {
        if (Has(opt, ZEL_LU_SYMMETRIC)) return real ? 1 : 3;
        return real ? 11 : 13;
    }
    if (Has(kind, ZEL_HERMITIAN)) return Has(opt, ZEL_LU_POSITIVE_DEFINITE) ? 4 : -4;
    if (Has(kind, ZEL_SYMMETRIC)) {
        if (!real) return 6;
        return Has(opt, ZEL_LU_POSITIVE_DEFINITE) ? 2 : -2;
    }
    if (Has(kind, ZEL_UPPER) || Has(kind, ZEL_LOWER)) return real ? 11 : 13;
    return 0;
}

}  // namespace zel

using namespace zel;

extern "C" {

// The solver record has no word to tell it by (all of it is documented and
// zero when new), so solvers are known by the registry: anything else,
// another family's record included, answers as a missing solver and is
// neither written nor released.
ZEL_API ZelLuSolver* ZelLuSolverAlloc(void) {
    auto* solver = static_cast<ZelLuSolver*>(ZelAlloc(1, sizeof(ZelLuSolver)));
    if (solver != nullptr && !Adopt(solver, OwnRecord::LuSolver)) {
        ZelFree(solver);
        return nullptr;
    }
    return solver;
}

ZEL_API void ZelLuSolverFree(ZelLuSolver* solver) {
    if (!Owns(solver, OwnRecord::LuSolver)) return;
    LuSparseRelease(solver);
    Disown(solver);
    ZelFree(solver);
}

ZEL_API int32_t ZelLuDecomp(ZelLuSolver* solver, ZelMatrix* a, ZelVector* pivots, ZelVector* work, int32_t options) {
    if (!Owns(solver, OwnRecord::LuSolver)) return ZEL_E_MISSING;
    solver->status = ZEL_OK;
    if (a == nullptr) return solver->status = ZEL_E_MISSING;
    solver->flags |= a->type;
    const ObjectKind kind = KindOf(a);
    const Route route = RouteLu(kind, options);
    if (route.method == Method::Sparse) return ZelLuDecompSparse(solver, a, pivots, work, options);
    return solver->status = Decompose(a, kind, route, pivots, work);
}

ZEL_API int32_t ZelLuSolve(ZelLuSolver* solver, ZelMatrix* a, void* b, void* x, ZelVector* pivots, void* reserved,
                           int32_t trans, int32_t options) {
    if (!Owns(solver, OwnRecord::LuSolver)) return ZEL_E_MISSING;
    solver->status = ZEL_OK;
    if (a == nullptr) return solver->status = ZEL_E_MISSING;
    const ObjectKind kind = KindOf(a);
    const Route route = RouteLu(kind, options);
    if (route.method == Method::Sparse) return ZelLuSolveSparse(solver, a, b, x, pivots, reserved, trans, options);
    return solver->status = SolveDense(a, kind, route, x, pivots, trans);
}

ZEL_API ZelConditionResult ZelLuCondition(ZelLuSolver* solver, ZelMatrix* a, ZelVector* work, double anorm,
                                          ZelVector* pivots, int32_t options) {
    // A negative anorm asks for the one-norm; zero, positive and NaN for the infinity norm.
    const char norm = anorm < 0 ? '1' : 'I';
    if (anorm < 0) anorm = -anorm;
    if (!Owns(solver, OwnRecord::LuSolver)) return {0.0, ZEL_E_MISSING};
    solver->status = ZEL_OK;
    if (a == nullptr) return {0.0, ZEL_E_MISSING};
    const ObjectKind kind = KindOf(a);
    const Route route = RouteLu(kind, options);
    if (route.method == Method::Sparse) return {0.0, kNoSparseSolver};
    if (route.method == Method::Unsupported) return {0.0, kConditionUnsupported};
    return Condition(a, kind, route, work, norm, anorm, pivots);
}

}  // extern "C"
