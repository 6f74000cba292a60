// Left-looking supernodal factorisation: each supernode gathers the updates
// of the supernodes below it in the elimination tree that touch its columns
// (kept on linked lists keyed by the next column each one updates), then
// factors its diagonal block and solves for the rows below it.
#include "kit/eigen/contour_eigen_factor.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include <cholmod.h>

#include "kit/dense/lapack.hpp"

namespace kit {
namespace {

using Cx = std::complex<double>;
using Index = SuiteSparse_long;

// Reinterprets std::complex<double> buffers as kit_complex so they can be passed to the BLAS and
// LAPACK bindings, which take kit_complex pointers.
inline kit_complex* Z(Cx* p) { return reinterpret_cast<kit_complex*>(p); }
inline const kit_complex* Z(const Cx* p) { return reinterpret_cast<const kit_complex*>(p); }

// BLAS takes alpha and beta by address, so these scalars live as named constants.
const kit_complex kOne{1.0, 0.0}, kMinusOne{-1.0, 0.0}, kZero{0.0, 0.0};

// Solves with alpha one and returns early on an empty block. The four trailing 1s are the hidden
// lengths of the four character arguments.
void Trsm(char side, char uplo, char trans, char diag, int m, int n, const Cx* a, int lda, Cx* b, int ldb) {
    if (m <= 0 || n <= 0) return;
    ztrsm_(&side, &uplo, &trans, &diag, &m, &n, &kOne, Z(a), &lda, Z(b), &ldb, 1, 1, 1, 1);
}
// Skips the call when C is empty. With k of zero it still runs, and zgemm then only scales C by
// beta.
void Gemm(char ta, char tb, int m, int n, int k, const kit_complex& alpha, const Cx* a, int lda, const Cx* b, int ldb,
          const kit_complex& beta, Cx* c, int ldc) {
    if (m <= 0 || n <= 0) return;
    zgemm_(&ta, &tb, &m, &n, &k, &alpha, Z(a), &lda, Z(b), &ldb, &beta, Z(c), &ldc, 1, 1);
}

// A pivot must be finite and nonzero. A zero, infinite or NaN pivot makes the block factorisation
// report failure instead of dividing by it.
bool Usable(Cx v) { return std::isfinite(v.real()) && std::isfinite(v.imag()) && v != Cx{}; }

// Dense complex symmetric A = L L^T in place (lower), recursive halves.
bool CholeskyBlock(int n, Cx* a, int lda) {
    if (n <= 16) {
        for (int j = 0; j < n; ++j) {
            Cx* cj = a + static_cast<size_t>(j) * lda;
            for (int k = 0; k < j; ++k) {
                const Cx* ck = a + static_cast<size_t>(k) * lda;
                const Cx f = ck[j];
                // Starting at i = j updates the diagonal and the rows below it with L(j,k) times
                // column k; the strict upper part is never touched.
                for (int i = j; i < n; ++i) cj[i] -= ck[i] * f;
            }
            // This is the principal complex square root. No positive diagonal is needed, since
            // only finiteness and a nonzero value are checked.
            const Cx d = std::sqrt(cj[j]);
            if (!Usable(d)) return false;
            cj[j] = d;
            const Cx inv = 1.0 / d;
            for (int i = j + 1; i < n; ++i) cj[i] *= inv;
        }
        return true;
    }
    const int n1 = n / 2, n2 = n - n1;
    Cx* a21 = a + n1;
    Cx* a22 = a + static_cast<size_t>(n1) * lda + n1;
    if (!CholeskyBlock(n1, a, lda)) return false;
    Trsm('R', 'L', 'T', 'N', n2, n1, a, lda, a21, lda);
    const char lo = 'L', no = 'N';
    zsyrk_(&lo, &no, &n2, &n1, &kMinusOne, Z(a21), &lda, &kOne, Z(a22), &lda, 1, 1);
    return CholeskyBlock(n2, a22, lda);
}

// Dense A = L U in place without pivots (L unit lower), recursive halves.
bool LuBlock(int n, Cx* a, int lda) {
    if (n <= 16) {
        for (int j = 0; j < n; ++j) {
            Cx* cj = a + static_cast<size_t>(j) * lda;
            // Column j of U above the diagonal, then of L below it.
            for (int k = 0; k < j; ++k) {
                const Cx* ck = a + static_cast<size_t>(k) * lda;
                const Cx f = cj[k];
                for (int i = k + 1; i < n; ++i) cj[i] -= ck[i] * f;
            }
            const Cx d = cj[j];
            if (!Usable(d)) return false;
            const Cx inv = 1.0 / d;
            for (int i = j + 1; i < n; ++i) cj[i] *= inv;
        }
        return true;
    }
    const int n1 = n / 2, n2 = n - n1;
    Cx* a12 = a + static_cast<size_t>(n1) * lda;
    Cx* a21 = a + n1;
    Cx* a22 = a12 + n1;
    if (!LuBlock(n1, a, lda)) return false;
    Trsm('L', 'L', 'N', 'U', n1, n2, a, lda, a12, lda);
    Trsm('R', 'U', 'N', 'N', n2, n1, a, lda, a21, lda);
    Gemm('N', 'N', n2, n2, n1, kMinusOne, a21, lda, a12, lda, kOne, a22, lda);
    return LuBlock(n2, a22, lda);
}

// Owns the CHOLMOD workspace for one analysis. The destructor frees the symbolic factor and then
// finishes the common on every return path; started keeps an unstarted common from being finished.
struct Common {
    cholmod_common cc{};
    bool started = false;
    cholmod_factor* symbolic = nullptr;
    ~Common() {
        if (symbolic != nullptr) cholmod_l_free_factor(&symbolic, &cc);
        if (started) cholmod_l_finish(&cc);
    }
};

}  // namespace

// Symbolic phase only; it must run before Factorise, and every Numeric built afterwards depends on
// it. It asks CHOLMOD for a supernodal fill-reducing analysis of the pattern, copies the supernode
// layout, and records for each stored value where it lands in the factor storage. It returns kOk,
// kMemory or kFailed.
int ShiftedFactor::Analyse(int n, const int* ia, const int* ja, bool symmetric) {
    n_ = n;
    symmetric_ = symmetric;
    // The 1-based row pointer gives the count of stored entries: ia[n] - 1.
    const size_t nnz = static_cast<size_t>(ia[n] - 1);
    // The upper rows are the lower triangle's columns.
    std::vector<Index> colp(static_cast<size_t>(n) + 1), rows(nnz);
    // Row i of the upper triangle, holding columns j >= i, is column i of the lower triangle with
    // rows j. The same arrays therefore serve as a lower CSC pattern once shifted to 0-based, and
    // stype -1 says so. For example, upper row 0 with columns {0, 2} becomes lower column 0 with
    // rows {0, 2}.
    for (int i = 0; i <= n; ++i) colp[i] = ia[i] - 1;
    for (size_t k = 0; k < nnz; ++k) rows[k] = ja[k] - 1;

    Common c;
    if (!cholmod_l_start(&c.cc)) return kMemory;
    c.started = true;
    c.cc.print = 0;
    // With printing off and no error handler, CHOLMOD failures surface only through its status and
    // null returns.
    c.cc.error_handler = nullptr;
    c.cc.supernodal = CHOLMOD_SUPERNODAL;
    cholmod_sparse a{};
    a.nrow = a.ncol = static_cast<size_t>(n);
    a.nzmax = nnz;
    a.p = colp.data();
    a.i = rows.data();
    a.stype = -1;
    a.itype = CHOLMOD_LONG;
    // Analysis needs no values, so one pattern-only analysis serves every shift z of the contour.
    a.xtype = CHOLMOD_PATTERN;
    a.dtype = CHOLMOD_DOUBLE;
    // This declares the rows of each column ascending, which means ja must ascend within each row.
    a.sorted = 1;
    a.packed = 1;
    c.symbolic = cholmod_l_analyze(&a, &c.cc);
    // Only CHOLMOD's out-of-memory status maps to kMemory. Any other failure, including a result
    // that is not supernodal, is kFailed.
    if (c.symbolic == nullptr || !c.symbolic->is_super) return c.cc.status == CHOLMOD_OUT_OF_MEMORY ? kMemory : kFailed;
    const cholmod_factor& l = *c.symbolic;
    nsuper_ = static_cast<int>(l.nsuper);
    // Widens CHOLMOD's arrays into owned int64_t vectors, because the factor they come from is
    // freed when Common goes out of scope.
    auto copy = [](const void* p, size_t count, std::vector<int64_t>& to) {
        const Index* v = static_cast<const Index*>(p);
        to.assign(v, v + count);
    };
    copy(l.super, l.nsuper + 1, super_);
    copy(l.pi, l.nsuper + 1, pi_);
    copy(l.px, l.nsuper + 1, px_);
    copy(l.s, l.ssize, s_);
    copy(l.Perm, static_cast<size_t>(n), perm_);
    // px_ is a prefix sum of supernode block sizes, so its last entry is the length of each factor
    // array.
    size_ = px_[nsuper_];

    superOf_.assign(static_cast<size_t>(n), 0);
    for (int s = 0; s < nsuper_; ++s)
        for (int64_t k = super_[s]; k < super_[s + 1]; ++k) superOf_[k] = s;
    std::vector<int64_t> inverse(static_cast<size_t>(n));
    // perm_[k] is the original index at permuted position k, and inverse undoes it. For example,
    // perm_ = {2,0,1} gives inverse = {1,2,0}.
    for (int k = 0; k < n; ++k) inverse[perm_[k]] = k;

    // Each stored value M'(r, c) of the permuted matrix lives in column c of
    // l when r >= c or both share a supernode, else in column r of the
    // transposed factor. Bucket the targets by supernode, then find the row
    // offsets with one map per supernode.
    struct Target {
        // Slot 2k is stored value k itself; 2k + 1 is its mirror, the value taken from the lower
        // array.
        int64_t slot;  // 2 * slot + (1 for the mirror)
        int64_t row, col;
        bool inR;
    };
    std::vector<Target> targets;
    targets.reserve(symmetric ? nnz : 2 * nnz);
    for (int i = 0; i < n; ++i)
        for (int64_t k = ia[i] - 1; k < ia[i + 1] - 1; ++k) {
            const int64_t r = inverse[i], cc = inverse[ja[k] - 1];
            // A symmetric matrix or a diagonal entry needs one target. Otherwise the upper value
            // and the lower value at the mirrored position each need their own.
            for (int mirror = 0; mirror < (symmetric || r == cc ? 1 : 2); ++mirror) {
                // The upper value is M'(r, cc); its mirror is M'(cc, r).
                int64_t row = mirror ? cc : r, col = mirror ? r : cc;
                // Only L's lower part is stored in the symmetric case, so each entry is folded to
                // row >= col.
                if (symmetric && row < col) std::swap(row, col);
                // An entry above the diagonal inside one supernode stays in l's dense diagonal
                // block, where LuBlock keeps U's upper part. Across supernodes it belongs to U's
                // off-block rows, held transposed in r with l's layout, so row and column swap.
                const bool inR = row < col && superOf_[row] != superOf_[col];
                if (inR) std::swap(row, col);
                targets.push_back({static_cast<int64_t>(2 * k + mirror), row, col, inR});
            }
        }
    // This is a counting sort of targets by the supernode of their column: prefix sums in start,
    // cursors in fill, and the sorted positions in order.
    std::vector<int64_t> start(static_cast<size_t>(nsuper_) + 1, 0);
    for (const Target& t : targets) ++start[superOf_[t.col] + 1];
    for (int s = 0; s < nsuper_; ++s) start[s + 1] += start[s];
    std::vector<int64_t> order(targets.size()), fill(start.begin(), start.end() - 1);
    for (size_t t = 0; t < targets.size(); ++t) order[fill[superOf_[targets[t].col]]++] = static_cast<int64_t>(t);
    placeUpper_.assign(nnz, -1);
    placeLower_.assign(symmetric ? 0 : nnz, -1);
    // map takes a global row to its local offset in the current supernode's row list. Every entry
    // is reset to -1 afterwards so that rows absent from a supernode read as -1.
    std::vector<int64_t> map(static_cast<size_t>(n), -1);
    for (int s = 0; s < nsuper_; ++s) {
        const int64_t nsrow = pi_[s + 1] - pi_[s];
        for (int64_t p = pi_[s]; p < pi_[s + 1]; ++p) map[s_[p]] = p - pi_[s];
        for (int64_t q = start[s]; q < start[s + 1]; ++q) {
            const Target& t = targets[order[q]];
            const int64_t local = map[t.row];
            // A target row missing from the supernode's row list means the value has no place in
            // the factor, so the analysis fails instead of dropping it.
            if (local < 0) return kFailed;  // not in the symbolic pattern
            // Blocks are column-major with nsrow rows. For example, px_[s] = 100, nsrow = 5,
            // column offset 2 and local row 3 give pos 113.
            const int64_t pos = px_[s] + (t.col - super_[s]) * nsrow + local;
            const int64_t code = 2 * pos + (t.inR ? 1 : 0);
            // The low bit of code selects the array and the rest is the position. Diagonal entries
            // get no lower target, so their placeLower_ stays -1.
            if (t.slot % 2 == 0) placeUpper_[t.slot / 2] = code;
            else placeLower_[t.slot / 2] = code;
        }
        for (int64_t p = pi_[s]; p < pi_[s + 1]; ++p) map[s_[p]] = -1;
    }
    return kOk;
}

// Each call fills fresh l (and r) arrays from this value set and factors them. It reads only
// Analyse's results, so one analysis can produce a separate Numeric per contour point. upper[k] is
// stored value k; lower[k] is the value at its mirrored position. A non-finite value or an
// unusable pivot gives kFailed.
int ShiftedFactor::Factorise(const Cx* upper, const Cx* lower, Numeric& f) const {
    f.l.assign(static_cast<size_t>(size_), Cx{});
    if (symmetric_) f.r.clear();
    else f.r.assign(static_cast<size_t>(size_), Cx{});
    auto put = [&](int64_t code, Cx v) {
        if (code < 0) return true;
        if (!std::isfinite(v.real()) || !std::isfinite(v.imag())) return false;
        ((code & 1) ? f.r : f.l)[code >> 1] = v;
        return true;
    };
    for (size_t k = 0; k < placeUpper_.size(); ++k) {
        if (!put(placeUpper_[k], upper[k])) return kFailed;
        if (!symmetric_ && !put(placeLower_[k], lower[k])) return kFailed;
    }

    Cx* lx = f.l.data();
    Cx* rx = symmetric_ ? nullptr : f.r.data();
    std::vector<int64_t> map(static_cast<size_t>(n_), -1);
    // head[s] lists the earlier supernodes d whose next unapplied row falls in s's columns,
    // chained through next. lpos[d] is the offset in d's row list of that row.
    std::vector<int> head(static_cast<size_t>(nsuper_), -1), next(static_cast<size_t>(nsuper_), -1);
    std::vector<int64_t> lpos(static_cast<size_t>(nsuper_), 0);
    std::vector<Cx> cl, cr;
    for (int s = 0; s < nsuper_; ++s) {
        const int64_t k1 = super_[s], k2 = super_[s + 1];
        const int nscol = static_cast<int>(k2 - k1);
        const int64_t psi = pi_[s], psx = px_[s];
        const int nsrow = static_cast<int>(pi_[s + 1] - psi);
        for (int i = 0; i < nsrow; ++i) map[s_[psi + i]] = i;

        for (int d = head[s]; d != -1;) {
            const int dnext = next[d];
            const int ndcol = static_cast<int>(super_[d + 1] - super_[d]);
            const int64_t pdi = pi_[d], pdend = pi_[d + 1];
            const int ndrow = static_cast<int>(pdend - pdi);
            const int64_t pdi1 = pdi + lpos[d];
            int64_t pdi2 = pdi1;
            while (pdi2 < pdend && s_[pdi2] < k2) ++pdi2;
            const int ndrow1 = static_cast<int>(pdi2 - pdi1), ndrow2 = static_cast<int>(pdend - pdi1);
            const Cx* ld = lx + px_[d] + lpos[d];
            cl.resize(static_cast<size_t>(ndrow2) * ndrow1);
            if (symmetric_) {
                // The lower triangle of the top block, then the rows below it.
                const char lo = 'L', no = 'N';
                // The top block forms only its lower triangle with zsyrk, and the rows below come
                // from one gemm. The scatter starts at i = j so that only on-or-below-diagonal
                // entries of s are reduced.
                zsyrk_(&lo, &no, &ndrow1, &ndcol, &kOne, Z(ld), &ndrow, &kZero, Z(cl.data()), &ndrow2, 1, 1);
                Gemm('N', 'T', ndrow2 - ndrow1, ndrow1, ndcol, kOne, ld + ndrow1, ndrow, ld, ndrow, kZero,
                     cl.data() + ndrow1, ndrow2);
                for (int j = 0; j < ndrow1; ++j) {
                    Cx* col = lx + psx + (s_[pdi1 + j] - k1) * nsrow;
                    const Cx* c = cl.data() + static_cast<size_t>(j) * ndrow2;
                    for (int i = j; i < ndrow2; ++i) col[map[s_[pdi1 + i]]] -= c[i];
                }
            } else {
                // L's update: the whole top block and the rows below; U's
                // (transposed): the rows below only.
                const Cx* rd = rx + px_[d] + lpos[d];
                // The L update covers the whole top block, because U's part inside s's diagonal
                // block lives in l. r's rows below receive the transposed U update R_d2 L_d1^T.
                Gemm('N', 'T', ndrow2, ndrow1, ndcol, kOne, ld, ndrow, rd, ndrow, kZero, cl.data(), ndrow2);
                const int below = ndrow2 - ndrow1;
                cr.resize(static_cast<size_t>(std::max(below, 0)) * ndrow1);
                Gemm('N', 'T', below, ndrow1, ndcol, kOne, rd + ndrow1, ndrow, ld, ndrow, kZero, cr.data(), below);
                for (int j = 0; j < ndrow1; ++j) {
                    const int64_t off = psx + (s_[pdi1 + j] - k1) * nsrow;
                    const Cx* c = cl.data() + static_cast<size_t>(j) * ndrow2;
                    for (int i = 0; i < ndrow2; ++i) lx[off + map[s_[pdi1 + i]]] -= c[i];
                    const Cx* e = cr.data() + static_cast<size_t>(j) * below;
                    for (int i = 0; i < below; ++i) rx[off + map[s_[pdi2 + i]]] -= e[i];
                }
            }
            // The consumed rows are skipped. If d still has rows, it is relinked onto the
            // supernode owning its next row, so each d reaches each later supernode it touches
            // exactly once.
            lpos[d] = pdi2 - pdi;
            if (pdi2 < pdend) {
                const int dn = superOf_[s_[pdi2]];
                next[d] = head[dn];
                head[dn] = d;
            }
            d = dnext;
        }
        head[s] = -1;

        Cx* diag = lx + psx;
        const int below = nsrow - nscol;
        if (symmetric_) {
            // After the diagonal block is factored, the rows below become A21 L11^-T.
            if (!CholeskyBlock(nscol, diag, nsrow)) return kFailed;
            Trsm('R', 'L', 'T', 'N', below, nscol, diag, nsrow, diag + nscol, nsrow);
        } else {
            if (!LuBlock(nscol, diag, nsrow)) return kFailed;
            // L's rows below become A21 U11^-1. r's rows below, holding U12 transposed, become R21
            // L11^-T with L11 unit diagonal.
            Trsm('R', 'U', 'N', 'N', below, nscol, diag, nsrow, diag + nscol, nsrow);
            Trsm('R', 'L', 'T', 'U', below, nscol, diag, nsrow, rx + psx + nscol, nsrow);
        }
        for (int i = 0; i < nsrow; ++i) map[s_[psi + i]] = -1;
        // A finished supernode joins the list of the supernode owning its first off-diagonal row,
        // so its columns update every later supernode they reach.
        if (below > 0) {
            lpos[s] = nscol;
            const int dn = superOf_[s_[psi + nscol]];
            next[s] = head[dn];
            head[dn] = s;
        }
    }
    return kOk;
}

// M = F G with F lower and G upper by blocks: F's diagonal blocks and the
// rows below them from one array, G's (transposed) from the other. L L^T:
// both from l; L U: L and U from l and r; (L U)^T = U^T L^T: the other way.
// Held by rows, a supernode's right-hand sides form one block and every
// scatter and gather moves contiguous rows.
namespace {

// Permutes into row layout: rows[k * cols + c] = x[c * n + perm[k]]. For example, with n = 3, cols
// = 2 and perm = {2,0,1}, row 0 holds x[2] and x[5].
template <class T>
void Gather(int n, int cols, const int64_t* perm, const T* x, Cx* rows) {
    for (int c = 0; c < cols; ++c) {
        const T* xc = x + static_cast<size_t>(c) * n;
        for (int k = 0; k < n; ++k) rows[static_cast<size_t>(k) * cols + c] = xc[perm[k]];
    }
}
// The exact inverse of Gather: it writes row k back to original index perm[k] of every column.
template <class R, class T>
void Scatter(int n, int cols, const int64_t* perm, const R* rows, T* x) {
    for (int c = 0; c < cols; ++c) {
        T* xc = x + static_cast<size_t>(c) * n;
        for (int k = 0; k < n; ++k) xc[perm[k]] = rows[static_cast<size_t>(k) * cols + c];
    }
}

}  // namespace

void ShiftedFactor::ToRows(int cols, const double* x, Cx* rows) const { Gather(n_, cols, perm_.data(), x, rows); }
void ShiftedFactor::ToRows(int cols, const Cx* x, Cx* rows) const { Gather(n_, cols, perm_.data(), x, rows); }
void ShiftedFactor::FromRows(int cols, const double* rows, double* x) const {
    Scatter(n_, cols, perm_.data(), rows, x);
}
void ShiftedFactor::FromRows(int cols, const Cx* rows, Cx* x) const { Scatter(n_, cols, perm_.data(), rows, x); }

// y holds the permuted right-hand sides in row layout, as a cols x n column-major matrix X^T, so
// each triangular solve is taken from the right. The forward sweep visits supernodes in ascending
// order and the backward sweep in descending order. The result stays permuted in y for FromRows.
// work needs only the rows below one supernode.
void ShiftedFactor::Solve(const Numeric& f, bool transposed, int cols, Cx* y, std::vector<Cx>& work) const {
    work.resize(static_cast<size_t>(n_) * cols);
    Cx* w = work.data();  // rows below a supernode
    const Cx* lx = f.l.data();
    const Cx* rx = symmetric_ ? lx : f.r.data();
    const Cx* fwd = transposed ? rx : lx;
    const Cx* bwd = transposed ? lx : rx;
    // Diagonal-block solves from the right on the transposed rows: (uplo,
    // trans, diag) of the forward and the backward sweep.
    const char fu = symmetric_ || !transposed ? 'L' : 'U', ft = symmetric_ || !transposed ? 'T' : 'N',
               fd = symmetric_ || transposed ? 'N' : 'U';
    const char bu = symmetric_ || transposed ? 'L' : 'U', bt = symmetric_ || transposed ? 'N' : 'T',
               bd = symmetric_ || !transposed ? 'N' : 'U';

    for (int s = 0; s < nsuper_; ++s) {
        const int64_t k1 = super_[s], psi = pi_[s], psx = px_[s];
        const int nscol = static_cast<int>(super_[s + 1] - k1), nsrow = static_cast<int>(pi_[s + 1] - psi);
        const int below = nsrow - nscol;
        Cx* ys = y + static_cast<size_t>(k1) * cols;
        // Both factors' diagonal blocks are stored in l, since r holds only the rows below each
        // diagonal block.
        Trsm('R', fu, ft, fd, cols, nscol, lx + psx, nsrow, ys, cols);
        if (below == 0) continue;
        // W = Y_s F21^T is subtracted from the rows listed below this supernode, wherever they sit
        // in y.
        Gemm('N', 'T', cols, below, nscol, kOne, ys, cols, fwd + psx + nscol, nsrow, kZero, w, cols);
        for (int i = 0; i < below; ++i) {
            Cx* yr = y + static_cast<size_t>(s_[psi + nscol + i]) * cols;
            const Cx* wr = w + static_cast<size_t>(i) * cols;
            for (int c = 0; c < cols; ++c) yr[c] -= wr[c];
        }
    }
    for (int s = nsuper_ - 1; s >= 0; --s) {
        const int64_t k1 = super_[s], psi = pi_[s], psx = px_[s];
        const int nscol = static_cast<int>(super_[s + 1] - k1), nsrow = static_cast<int>(pi_[s + 1] - psi);
        const int below = nsrow - nscol;
        Cx* ys = y + static_cast<size_t>(k1) * cols;
        if (below > 0) {
            for (int i = 0; i < below; ++i)
                std::copy_n(y + static_cast<size_t>(s_[psi + nscol + i]) * cols, cols,
                            w + static_cast<size_t>(i) * cols);
            // The backward step gathers the already solved rows below and applies Y_s -= W G21,
            // where G21 is the other factor's off-diagonal part stored transposed.
            Gemm('N', 'N', cols, nscol, below, kMinusOne, w, cols, bwd + psx + nscol, nsrow, kOne, ys, cols);
        }
        Trsm('R', bu, bt, bd, cols, nscol, lx + psx, nsrow, ys, cols);
    }
}

}  // namespace kit
