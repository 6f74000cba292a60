// The sparse direct solver over SuiteSparse. UMFPACK (64-bit indices) factors
// the unsymmetric types and, on the full matrix mirrored from the stored upper
// triangle, the symmetric and Hermitian indefinite ones; CHOLMOD factors the
// positive-definite types as a simplicial LL^T on the upper triangle. Its
// supernodal factorisation would run OpenMP teams of a fixed size on large
// fronts whatever the host asks, and the library starts no thread.
//
// The state keeps the analysed row-compressed pattern as given, the
// compressed-column form the backend factors (0-based, rows sorted, built by
// one transposition that also finds repeated columns), and for every stored
// slot of the caller's arrays the column-form position of its value (and of
// its mirror). A factorisation scatters the caller's values through that map,
// so the pattern is checked once, at analysis, and compared after that.
#include "kit/sparse/sparse_direct.hpp"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <cholmod.h>
#include <umfpack.h>

namespace kit {
namespace {

using Index = SuiteSparse_long;
using Cx = std::complex<double>;

// Stamped into every State when it is built and zeroed by its destructor; Run refuses any handle
// whose word 0 points at an object that does not carry it.
constexpr uint64_t kStateTag = 0x31564C4F53505A4BULL;  // a word no zeroed or foreign handle holds

// Lu routes factorisation and solves to UMFPACK, Cholesky to CHOLMOD.
enum class Backend { Lu, Cholesky };

// What a matrix type asks of the kit.
struct TypeTraits {
    bool complex = false;
    bool upper = false;      // only the upper triangle is stored
    bool mirror = false;     // the backend factors the full matrix built from it
    bool conjugate = false;  // the mirrored half is conjugated (Hermitian)
    Backend backend = Backend::Lu;
};

// Maps the caller's matrix type to its traits, and returns false for any other value, which Run
// reports as an input error. For example, -2 is real, upper-stored and mirrored for LU, and -4 is
// the same but complex with a conjugated mirror. 2 and 4 go to CHOLMOD on the stored upper
// triangle, with no mirror.
bool Describe(int mtype, TypeTraits* t) {
    switch (mtype) {
        case 1:
        case 11: *t = {false, false, false, false, Backend::Lu}; return true;
        case 3:
        case 13: *t = {true, false, false, false, Backend::Lu}; return true;
        case -2: *t = {false, true, true, false, Backend::Lu}; return true;
        case 6: *t = {true, true, true, false, Backend::Lu}; return true;
        case -4: *t = {true, true, true, true, Backend::Lu}; return true;
        case 2: *t = {false, true, false, false, Backend::Cholesky}; return true;
        case 4: *t = {true, true, false, false, Backend::Cholesky}; return true;
        default: return false;
    }
}

// One slot per mnum. It owns the column-form values because UMFPACK's solve and the CHOLMOD
// refinement read them again after factorisation. ready is set only after a factorisation
// succeeded.
struct Factorisation {
    std::vector<double> values;        // column-form values (interleaved when complex)
    void* numeric = nullptr;           // UMFPACK
    cholmod_factor* factor = nullptr;  // CHOLMOD
    bool ready = false;
};

// Lives behind pt[0]. Run creates it at analysis and deletes it on phase -1 or when a new analysis
// replaces it.
struct State {
    uint64_t tag = kStateTag;
    int mtype = 0;
    int n = 0;
    TypeTraits traits;
    std::vector<int> ia, ja;                // the analysed pattern as the caller gave it
    std::vector<Index> colStart, rows;      // what the backend factors
    // Filled by BuildColumns. Scatter writes caller value k to rows-position place[k]. When
    // mirroring, it also writes the value (or its conjugate) to mirrorPlace[k], unless that is -1.
    std::vector<Index> place, mirrorPlace;  // column-form position of caller slot k (mirror: -1 on the diagonal)
    // Sized to maxfct at analysis. Later phases with a larger mnum are refused.
    std::vector<Factorisation> factors;     // maxfct of them
    void* symbolic = nullptr;               // UMFPACK
    // Started only by CholAnalyse. ccStarted tells the destructor whether cholmod_l_finish is
    // owed.
    cholmod_common cc{};
    bool ccStarted = false;
    cholmod_factor* analysed = nullptr;  // CHOLMOD's symbolic factor, copied per factorisation

    // Frees whichever backend factor the slot holds and gives its values memory back through the
    // swap. It runs before every refactorisation of the slot, after a failed one, and on phase 0.
    void Drop(Factorisation& f) {
        if (f.numeric != nullptr) {
            if (traits.complex) umfpack_zl_free_numeric(&f.numeric);
            else umfpack_dl_free_numeric(&f.numeric);
        }
        if (f.factor != nullptr) cholmod_l_free_factor(&f.factor, &cc);
        f.numeric = nullptr;
        f.factor = nullptr;
        f.ready = false;
        std::vector<double>().swap(f.values);
    }

    // Factorisations go first and cholmod_l_finish last, because every CHOLMOD free above works
    // through cc.
    ~State() {
        for (Factorisation& f : factors) Drop(f);
        if (symbolic != nullptr) {
            if (traits.complex) umfpack_zl_free_symbolic(&symbolic);
            else umfpack_dl_free_symbolic(&symbolic);
        }
        if (analysed != nullptr) cholmod_l_free_factor(&analysed, &cc);
        if (ccStarted) cholmod_l_finish(&cc);
        tag = 0;
    }

    // ja was copied with ia[n] - 1 entries, so this is the stored entry count.
    size_t Nnz() const { return ja.size(); }
    size_t Width() const { return traits.complex ? 2 : 1; }
};

// ---- the pattern ----

// Row starts from 1 and never falling, columns within 1..n and, for the
// upper-stored types, not left of the diagonal. Repeats are found later.
bool PatternSound(int n, const int* ia, const int* ja, bool upper) {
    // Row i (0-based) owns ja slots ia[i]-1 up to ia[i+1]-2. For example, n = 2 and ia = {1,3,4}
    // gives row 0 slots 0..1 and row 1 slot 2; a falling start would make a negative row length.
    if (ia[0] != 1) return false;
    for (int i = 0; i < n; ++i)
        if (ia[i + 1] < ia[i]) return false;
    for (int i = 0; i < n; ++i) {
        for (int64_t k = ia[i] - 1; k < ia[i + 1] - 1; ++k) {
            const int j = ja[k];
            // Columns are 1-based while i is 0-based, so j < i + 1 means left of the diagonal.
            if (j < 1 || j > n || (upper && j < i + 1)) return false;
        }
    }
    return true;
}

// Transposes the row form into sorted columns, with the mirrored half after
// each column's own entries (their rows lie below the diagonal, so columns
// stay sorted). False when a row repeats a column.
bool BuildColumns(State& s) {
    // Works in 0-based indices throughout. own[c] counts entries landing in column c. When
    // mirroring, each off-diagonal entry (i, j) also puts its mirror (j, i) into column i, counted
    // in mirrored[i].
    const int n = s.n;
    const size_t nnz = s.Nnz();
    const bool mirror = s.traits.mirror;
    std::vector<Index> own(n, 0), mirrored(n, 0);
    for (int i = 0; i < n; ++i) {
        for (int64_t k = s.ia[i] - 1; k < s.ia[i + 1] - 1; ++k) {
            const int j = s.ja[k] - 1;
            ++own[j];
            if (mirror && j != i) ++mirrored[i];
        }
    }
    s.colStart.assign(static_cast<size_t>(n) + 1, 0);
    // Prefix sums over each column's own and mirrored counts. Example, upper-stored with entries
    // (0,0), (0,1), (1,1): own = {1,2}, mirrored = {1,0}, so colStart = {0,2,4}.
    for (int c = 0; c < n; ++c) s.colStart[c + 1] = s.colStart[c] + own[c] + mirrored[c];
    std::vector<Index> fill(s.colStart.begin(), s.colStart.end() - 1);
    s.rows.assign(static_cast<size_t>(s.colStart[n]), 0);
    s.place.assign(nnz, 0);
    std::vector<Index> source(mirror ? s.rows.size() : 0);
    for (int i = 0; i < n; ++i) {
        for (int64_t k = s.ia[i] - 1; k < s.ia[i + 1] - 1; ++k) {
            // fill[c] is column c's next free slot. Rows are visited in ascending order, so each
            // column's own rows come out sorted. Tracing the example: (0,0) goes to 0, (0,1) to 2,
            // (1,1) to 3, leaving fill = {1,4}.
            const Index p = fill[s.ja[k] - 1]++;
            s.rows[p] = i;
            s.place[k] = p;
            if (mirror) source[p] = k;
        }
    }
    // With sorted rows, a row that names the same column twice shows up as two equal neighbours
    // inside the column's own block.
    for (int c = 0; c < n; ++c)
        for (Index p = s.colStart[c] + 1; p < s.colStart[c] + own[c]; ++p)
            if (s.rows[p] == s.rows[p - 1]) return false;
    if (!mirror) return true;
    s.mirrorPlace.assign(nnz, -1);
    // After the first pass, fill[c] points at the start of column c's mirrored block. Mirrors of
    // upper entries have rows c > r, so they sort after column r's own rows. Example: slot 2 (row
    // 0, column 1) sends its mirror to q = fill[0] = 1 with row 1, giving rows = {0,1,0,1}.
    for (int c = 0; c < n; ++c) {
        for (Index p = s.colStart[c]; p < s.colStart[c] + own[c]; ++p) {
            const Index r = s.rows[p];
            if (r == c) continue;
            const Index q = fill[r]++;
            s.rows[q] = c;
            s.mirrorPlace[source[p]] = q;
        }
    }
    return true;
}

// The caller's arrays must be at least as long as the analysed ones. Any byte difference counts as
// another pattern, including the same columns of a row given in a different order.
bool SamePattern(const State& s, const int* ia, const int* ja) {
    if (ia == nullptr || ja == nullptr) return false;
    if (std::memcmp(ia, s.ia.data(), s.ia.size() * sizeof(int)) != 0) return false;
    return std::memcmp(ja, s.ja.data(), s.ja.size() * sizeof(int)) == 0;
}

// The real overload is the identity, so Scatter and Residual serve both value types unchanged.
inline double Conj(double v) { return v; }
inline Cx Conj(Cx v) { return std::conj(v); }

// Between place and mirrorPlace every column-form slot gets written. Diagonal entries have no
// mirror, so mirrorPlace holds -1 for them and they are skipped.
template <class T>
void Scatter(const State& s, const T* a, T* values) {
    const size_t nnz = s.Nnz();
    for (size_t k = 0; k < nnz; ++k) values[s.place[k]] = a[k];
    if (!s.traits.mirror) return;
    for (size_t k = 0; k < nnz; ++k) {
        const Index q = s.mirrorPlace[k];
        if (q >= 0) values[q] = s.traits.conjugate ? Conj(a[k]) : a[k];
    }
}

// Complex values are interleaved real and imaginary doubles, the layout std::complex arrays share.
void ScatterValues(const State& s, const void* a, double* values) {
    if (s.traits.complex) Scatter(s, static_cast<const Cx*>(a), reinterpret_cast<Cx*>(values));
    else Scatter(s, static_cast<const double*>(a), values);
}

// Clamps a double statistic into 0..INT_MAX. For example, 3e9 becomes INT_MAX and -5 becomes 0.
int Saturate(double v) { return v >= INT_MAX ? INT_MAX : v <= 0 ? 0 : static_cast<int>(v); }

// ---- UMFPACK ----

int FromUmfpack(Index status) {
    switch (status) {
        case UMFPACK_OK:
        case UMFPACK_WARNING_determinant_underflow:
        case UMFPACK_WARNING_determinant_overflow: return kSparseOk;
        case UMFPACK_WARNING_singular_matrix: return kSparseZeroPivot;
        case UMFPACK_ERROR_out_of_memory: return kSparseMemory;
        case UMFPACK_ERROR_ordering_failed: return kSparseOrdering;
        case UMFPACK_ERROR_invalid_matrix:
        case UMFPACK_ERROR_n_nonpositive:
        case UMFPACK_ERROR_argument_missing:
        case UMFPACK_ERROR_different_pattern:
        case UMFPACK_ERROR_invalid_system: return kSparseInput;
        default: return kSparseInternal;
    }
}

// Every UMFPACK call starts from fresh defaults; nothing is kept between calls.
void UmfDefaults(const State& s, double* control) {
    if (s.traits.complex) umfpack_zl_defaults(control);
    else umfpack_dl_defaults(control);
}

// values is null for a pattern-only analysis (phase 11 without a). Only out of memory is reported
// as a memory error; every other failure counts as an ordering problem.
int UmfAnalyse(State& s, const double* values, int* iparm) {
    double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
    UmfDefaults(s, control);
    const Index n = s.n;
    const Index status =
        s.traits.complex
            ? umfpack_zl_symbolic(n, n, s.colStart.data(), s.rows.data(), values, nullptr, &s.symbolic, control, info)
            : umfpack_dl_symbolic(n, n, s.colStart.data(), s.rows.data(), values, &s.symbolic, control, info);
    if (status != UMFPACK_OK) {
        // Cleared so the destructor frees no symbolic object after a failed analysis.
        s.symbolic = nullptr;
        return status == UMFPACK_ERROR_out_of_memory ? kSparseMemory : kSparseOrdering;
    }
    // Written only when the caller left a negative value. Once filled here, UmfFactorise sees it
    // non-negative and keeps the estimate. The operation count is in millions, so 2.5e9 flops
    // gives 2500.
    if (iparm[17] < 0) iparm[17] = Saturate(info[UMFPACK_LNZ_ESTIMATE] + info[UMFPACK_UNZ_ESTIMATE] - s.n);
    if (iparm[18] < 0) iparm[18] = Saturate(info[UMFPACK_FLOPS_ESTIMATE] / 1e6);
    return kSparseOk;
}

// Reads f.values, which Factorise has just scattered. The numeric object it creates is owned by f
// and freed by Drop.
int UmfFactorise(State& s, Factorisation& f, int* iparm) {
    double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
    UmfDefaults(s, control);
    const Index status = s.traits.complex ? umfpack_zl_numeric(s.colStart.data(), s.rows.data(), f.values.data(),
                                                               nullptr, s.symbolic, &f.numeric, control, info)
                                          : umfpack_dl_numeric(s.colStart.data(), s.rows.data(), f.values.data(),
                                                               s.symbolic, &f.numeric, control, info);
    const int rc = FromUmfpack(status);
    if (rc != kSparseOk) return rc;  // a singular factorisation is dropped by the caller
    if (iparm[17] < 0) iparm[17] = Saturate(info[UMFPACK_LNZ] + info[UMFPACK_UNZ] - s.n);
    if (iparm[18] < 0) iparm[18] = Saturate(info[UMFPACK_FLOPS] / 1e6);
    return kSparseOk;
}

// One right-hand side at a time; UMFPACK refines against the factorised values.
int UmfSolve(State& s, Factorisation& f, int system, int limit, int nrhs, const double* rhs, double* x, int* steps) {
    double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
    UmfDefaults(s, control);
    // Caps UMFPACK's own iterative refinement at the caller's limit.
    control[UMFPACK_IRSTEP] = limit;
    const Index sys = system == 0 ? UMFPACK_A : system == 1 ? UMFPACK_At : UMFPACK_Aat;
    const size_t column = static_cast<size_t>(s.n) * s.Width();
    for (int c = 0; c < nrhs; ++c) {
        const double* b = rhs + c * column;
        double* out = x + c * column;
        const Index status = s.traits.complex
                                 ? umfpack_zl_solve(sys, s.colStart.data(), s.rows.data(), f.values.data(), nullptr,
                                                    out, nullptr, b, nullptr, f.numeric, control, info)
                                 : umfpack_dl_solve(sys, s.colStart.data(), s.rows.data(), f.values.data(), out, b,
                                                    f.numeric, control, info);
        const int rc = FromUmfpack(status);
        if (rc != kSparseOk) return rc;
        *steps = std::max(*steps, Saturate(info[UMFPACK_IR_TAKEN]));
    }
    return kSparseOk;
}

// ---- CHOLMOD ----

int FromCholmod(int status) {
    switch (status) {
        case CHOLMOD_OK: return kSparseOk;
        case CHOLMOD_OUT_OF_MEMORY:
        case CHOLMOD_TOO_LARGE: return kSparseMemory;
        case CHOLMOD_NOT_POSDEF: return kSparseZeroPivot;
        case CHOLMOD_INVALID: return kSparseInput;
        default: return status > 0 ? kSparseOk : kSparseInternal;
    }
}

// Builds a header over the State's own arrays without copying them, so it stays valid only while
// those vectors and values are unchanged. stype 1 tells CHOLMOD to read the upper triangle only.
// With null values it describes the pattern alone, for analysis.
cholmod_sparse WrapUpper(State& s, double* values) {
    cholmod_sparse a{};
    a.nrow = a.ncol = static_cast<size_t>(s.n);
    a.nzmax = s.rows.size();
    a.p = s.colStart.data();
    a.i = s.rows.data();
    a.x = values;
    a.stype = 1;
    a.itype = CHOLMOD_LONG;
    a.xtype = values == nullptr ? CHOLMOD_PATTERN : s.traits.complex ? CHOLMOD_COMPLEX : CHOLMOD_REAL;
    a.dtype = CHOLMOD_DOUBLE;
    a.sorted = 1;
    a.packed = 1;
    return a;
}

// Columns are contiguous with leading dimension n, the same layout Solve copies from b.
cholmod_dense WrapDense(const State& s, double* x, int nrhs) {
    cholmod_dense d{};
    d.nrow = static_cast<size_t>(s.n);
    d.ncol = static_cast<size_t>(nrhs);
    d.nzmax = d.nrow * d.ncol;
    d.d = d.nrow;
    d.x = x;
    d.xtype = s.traits.complex ? CHOLMOD_COMPLEX : CHOLMOD_REAL;
    d.dtype = CHOLMOD_DOUBLE;
    return d;
}

// cc is marked started before analysis, so the destructor finishes it even when analysis fails.
// Messages are silenced, the factor is kept simplicial, and final_ll keeps it in LL^T form.
int CholAnalyse(State& s, int* iparm) {
    if (!cholmod_l_start(&s.cc)) return kSparseMemory;
    s.ccStarted = true;
    s.cc.print = 0;
    s.cc.error_handler = nullptr;
    s.cc.supernodal = CHOLMOD_SIMPLICIAL;
    s.cc.final_ll = 1;
    cholmod_sparse a = WrapUpper(s, nullptr);
    s.analysed = cholmod_l_analyze(&a, &s.cc);
    if (s.analysed == nullptr) return s.cc.status == CHOLMOD_OUT_OF_MEMORY ? kSparseMemory : kSparseOrdering;
    if (iparm[17] < 0) iparm[17] = Saturate(s.cc.lnz);
    if (iparm[18] < 0) iparm[18] = Saturate(s.cc.fl / 1e6);
    return kSparseOk;
}

// Each slot factors a copy of the symbolic factor, so several mnum slots can hold factorisations
// of one analysis. status is reset first: a failure that leaves the call returning true shows only
// there or in minor, the column where factorisation stopped (n when it completed).
int CholFactorise(State& s, Factorisation& f, int* iparm) {
    f.factor = cholmod_l_copy_factor(s.analysed, &s.cc);
    if (f.factor == nullptr) return kSparseMemory;
    cholmod_sparse a = WrapUpper(s, f.values.data());
    s.cc.status = CHOLMOD_OK;
    const int ok = cholmod_l_factorize(&a, f.factor, &s.cc);
    if (!ok) return FromCholmod(s.cc.status);
    if (s.cc.status == CHOLMOD_NOT_POSDEF || f.factor->minor < static_cast<size_t>(s.n)) return kSparseZeroPivot;
    if (iparm[17] < 0) iparm[17] = Saturate(s.cc.lnz);
    if (iparm[18] < 0) iparm[18] = Saturate(s.cc.fl / 1e6);
    return kSparseOk;
}

// y = b - A x and the componentwise backward error max |y| / (|A| |x| + |b|)
// over every column, A given by its upper triangle in column form.
template <class T>
double Residual(const State& s, const T* values, int nrhs, const T* b, const T* x, T* r) {
    const int n = s.n;
    std::vector<double> scale(static_cast<size_t>(n));
    double omega = 0;
    for (int c = 0; c < nrhs; ++c) {
        const T* bc = b + static_cast<size_t>(c) * n;
        const T* xc = x + static_cast<size_t>(c) * n;
        T* rc = r + static_cast<size_t>(c) * n;
        for (int i = 0; i < n; ++i) {
            rc[i] = bc[i];
            scale[i] = std::abs(bc[i]);
        }
        for (int col = 0; col < n; ++col) {
            for (Index p = s.colStart[col]; p < s.colStart[col + 1]; ++p) {
                const Index row = s.rows[p];
                const T v = values[p];
                rc[row] -= v * xc[col];
                scale[row] += std::abs(v) * std::abs(xc[col]);
                if (row != col) {
                    rc[col] -= Conj(v) * xc[row];
                    scale[col] += std::abs(v) * std::abs(xc[row]);
                }
            }
        }
        for (int i = 0; i < n; ++i) {
            const double e = std::abs(rc[i]);
            if (e == 0) continue;
            omega = std::max(omega, scale[i] > 0 ? e / scale[i] : HUGE_VAL);
        }
    }
    return omega;
}

// T is double or Cx, and len counts T elements, not doubles. The lambda copies CHOLMOD's result
// out and frees it. Refinement always measures the residual against the original right-hand side.
template <class T>
int CholSolveTyped(State& s, Factorisation& f, int limit, int nrhs, T* rhs, T* x, int* steps) {
    const size_t len = static_cast<size_t>(s.n) * nrhs;
    auto solve = [&](T* from, T* to) -> int {
        cholmod_dense b = WrapDense(s, reinterpret_cast<double*>(from), nrhs);
        cholmod_dense* out = cholmod_l_solve(CHOLMOD_A, f.factor, &b, &s.cc);
        if (out == nullptr) return s.cc.status == CHOLMOD_OUT_OF_MEMORY ? kSparseMemory : kSparseInternal;
        std::memcpy(to, out->x, len * sizeof(T));
        cholmod_l_free_dense(&out, &s.cc);
        return kSparseOk;
    };
    if (int rc = solve(rhs, x); rc != kSparseOk) return rc;
    if (limit <= 0) return kSparseOk;
    std::vector<T> r(len), d(len);
    const T* values = reinterpret_cast<const T*>(f.values.data());
    // Starts huge, so the first step proceeds unless the error is already at DBL_EPSILON. Example:
    // 1e-10 then 4e-11 keeps going, but a following 3e-11 (above half of 4e-11) stops.
    double last = HUGE_VAL;
    for (int step = 0; step < limit; ++step) {
        const double omega = Residual(s, values, nrhs, rhs, x, r.data());
        // Stop once backward stable, or when a step no longer halves the error.
        if (omega <= DBL_EPSILON || omega > last / 2) break;
        last = omega;
        if (int rc = solve(r.data(), d.data()); rc != kSparseOk) return rc;
        for (size_t i = 0; i < len; ++i) x[i] += d[i];
        // Counts the corrections actually added to x.
        ++*steps;
    }
    return kSparseOk;
}

// A Hermitian matrix's transpose is its conjugate: A^T x = b is A conj(x) = conj(b).
int CholSolve(State& s, Factorisation& f, int system, int limit, int nrhs, double* rhs, double* x, int* steps) {
    if (!s.traits.complex) return CholSolveTyped(s, f, limit, nrhs, rhs, x, steps);
    const size_t len = static_cast<size_t>(s.n) * nrhs;
    Cx* b = reinterpret_cast<Cx*>(rhs);
    Cx* out = reinterpret_cast<Cx*>(x);
    const bool conjugate = system == 2;
    if (conjugate)
        for (size_t i = 0; i < len; ++i) b[i] = std::conj(b[i]);
    const int rc = CholSolveTyped(s, f, limit, nrhs, b, out, steps);
    if (conjugate && rc == kSparseOk)
        for (size_t i = 0; i < len; ++i) out[i] = std::conj(out[i]);
    return rc;
}

// ---- the phases ----

int Analyse(State& s, const void* a, int* iparm) {
    if (!BuildColumns(s)) return kSparseInput;
    if (s.traits.backend == Backend::Cholesky) return CholAnalyse(s, iparm);
    std::vector<double> values;
    if (a != nullptr) {
        values.assign(s.rows.size() * s.Width(), 0.0);
        ScatterValues(s, a, values.data());
    }
    return UmfAnalyse(s, a != nullptr ? values.data() : nullptr, iparm);
}

// Dropping first means a refactorisation replaces the slot's old factor. The zero fill is
// overwritten everywhere by Scatter.
int Factorise(State& s, Factorisation& f, const void* a, int* iparm) {
    s.Drop(f);
    f.values.assign(s.rows.size() * s.Width(), 0.0);
    ScatterValues(s, a, f.values.data());
    const int rc = s.traits.backend == Backend::Cholesky ? CholFactorise(s, f, iparm) : UmfFactorise(s, f, iparm);
    if (rc != kSparseOk) {
        s.Drop(f);  // never solve with a failed or perturbed factorisation
        return rc;
    }
    f.ready = true;
    return kSparseOk;
}

// ready is false for a slot never factorised, one whose factorisation failed, or one released by
// phase 0. A negative refinement limit counts as zero.
int Solve(State& s, Factorisation& f, int nrhs, const void* b, void* x, int* iparm) {
    if (!f.ready) return kSparseInput;
    const int system = iparm[11];
    if (system < 0 || system > 2) return kSparseInput;
    const int limit = std::max(iparm[7], 0);
    // A copy of b, so that x may be b.
    const size_t len = static_cast<size_t>(s.n) * static_cast<size_t>(nrhs) * s.Width();
    std::vector<double> rhs(static_cast<const double*>(b), static_cast<const double*>(b) + len);
    int steps = 0;
    double* out = static_cast<double*>(x);
    const int rc = s.traits.backend == Backend::Cholesky ? CholSolve(s, f, system, limit, nrhs, rhs.data(), out, &steps)
                                                         : UmfSolve(s, f, system, limit, nrhs, rhs.data(), out, &steps);
    // Written even on failure, with the steps counted so far.
    iparm[6] = steps;
    return rc;
}

// Only runs while iparm[0] is 0, and it leaves that word at 0, so the defaults are rewritten on
// every such call. The defaults are two refinement steps and system 0. Entries 17 and 18 are set
// to 0, so the counts are reported only when the caller sets them negative.
void Defaults(int* iparm) {
    std::fill(iparm + 1, iparm + kSparseParams, 0);
    iparm[1] = 2;
    iparm[7] = 2;
    iparm[9] = 13;
    iparm[10] = 1;
}

// Phase 12 analyses and factorises, 13 adds a solve, 22 and 23 factorise (and solve) on an
// existing state, and 33 only solves.
int Run(void** pt, int maxfct, int mnum, int mtype, int phase, int n, const void* a, const int* ia, const int* ja,
        int nrhs, int* iparm, void* b, void* x) {
    if (pt == nullptr) return kSparseInput;
    auto* s = static_cast<State*>(pt[0]);
    if (s != nullptr && s->tag != kStateTag) return kSparseInput;
    // Release needs only a valid handle, and a null state makes it a no-op.
    if (phase == -1) {
        delete s;
        pt[0] = nullptr;
        return kSparseOk;
    }
    // Checked after release, so phase -1 works without iparm.
    if (iparm == nullptr || maxfct < 1 || mnum < 1 || mnum > maxfct) return kSparseInput;
    if (iparm[0] == 0) Defaults(iparm);
    if (phase == 0) {
        if (s != nullptr && mnum <= static_cast<int>(s->factors.size())) s->Drop(s->factors[mnum - 1]);
        return kSparseOk;
    }
    const bool analyse = phase == 11 || phase == 12 || phase == 13;
    const bool factorise = phase == 12 || phase == 13 || phase == 22 || phase == 23;
    const bool solve = phase == 13 || phase == 23 || phase == 33;
    if (!analyse && !factorise && !solve) return kSparseInput;
    if ((factorise && a == nullptr) || (solve && (nrhs < 1 || b == nullptr || x == nullptr))) return kSparseInput;
    if (analyse) {
        TypeTraits traits;
        // All validation runs before the old state is deleted, so a rejected analysis leaves the
        // handle as it was. A failed Analyse, however, leaves pt[0] null, with the fresh state
        // freed by the unique_ptr.
        if (!Describe(mtype, &traits) || n < 1 || ia == nullptr || ja == nullptr) return kSparseInput;
        if (!PatternSound(n, ia, ja, traits.upper)) return kSparseInput;
        delete s;  // a new analysis replaces whatever the handle held
        pt[0] = nullptr;
        auto fresh = std::make_unique<State>();
        fresh->mtype = mtype;
        fresh->n = n;
        fresh->traits = traits;
        fresh->ia.assign(ia, ia + n + 1);
        // ia[n] - 1 entries, matching the row starts just checked.
        fresh->ja.assign(ja, ja + (ia[n] - 1));
        fresh->factors.resize(static_cast<size_t>(maxfct));
        if (int rc = Analyse(*fresh, a, iparm); rc != kSparseOk) return rc;
        s = fresh.release();
        pt[0] = s;
    } else {
        // Any phase without analysis must repeat the analysed type, size and pattern exactly.
        if (s == nullptr || mtype != s->mtype || n != s->n || mnum > static_cast<int>(s->factors.size()))
            return kSparseInput;
        if (!SamePattern(*s, ia, ja)) return kSparseInput;
    }
    // After a new analysis every slot is empty, so phases 11 and 13 behave differently: 11 leaves
    // it empty and 13 fills it.
    Factorisation& f = s->factors[mnum - 1];
    if (factorise)
        if (int rc = Factorise(*s, f, a, iparm); rc != kSparseOk) return rc;
    if (solve) return Solve(*s, f, nrhs, b, x, iparm);
    return kSparseOk;
}

}  // namespace

// Allocation failures inside Run, such as vector growth, come back as memory errors, and any other
// exception as an internal error. The code is also written to *error when given.
int SparseDirect(void** pt, int maxfct, int mnum, int mtype, int phase, int n, const void* a, const int* ia,
                 const int* ja, int* /*perm*/, int nrhs, int* iparm, int /*msglvl*/, void* b, void* x, int* error) {
    int rc = kSparseInternal;
    try {
        rc = Run(pt, maxfct, mnum, mtype, phase, n, a, ia, ja, nrhs, iparm, b, x);
    } catch (const std::bad_alloc&) {
        rc = kSparseMemory;
    } catch (...) {
        rc = kSparseInternal;
    }
    if (error != nullptr) *error = rc;
    return rc;
}

}  // namespace kit
