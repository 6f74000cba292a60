// Sparse BLAS kernels over 1-based compressed rows. The general product
// without transposition is the hot path (a dot product per row); the other
// kinds and operations scale the output by beta once and then scatter the
// contribution of every logical element, mirrored or conjugated as the
// descriptor says.
#include "kit/sparse/sparse_blas.hpp"

#include <cctype>
#include <cstddef>

#include "zel/zel_frame.h"

namespace kit {
namespace {

// Complex products written out: the library's std::complex multiply goes
// through the NaN-repairing runtime call, far too slow for an inner loop.
inline double Mul(double a, double b) { return a * b; }
// Complex product (a.re + i a.im)(b.re + i b.im) in plain arithmetic, with no Inf/NaN repair; e.g.
// (1+2i)(3+4i) = (3-8) + (4+6)i = -5+10i.
inline ZelComplex Mul(ZelComplex a, ZelComplex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline double Conj(double a) { return a; }
inline ZelComplex Conj(ZelComplex a) { return {a.re, -a.im}; }
inline void AddTo(double& s, double v) { s += v; }
inline void AddTo(ZelComplex& s, ZelComplex v) {
    s.re += v.re;
    s.im += v.im;
}
// Exact comparison, so -0.0 also counts as zero; this decides whether beta scales y or overwrites
// it, and whether alpha skips A and x.
inline bool IsZero(double a) { return a == 0.0; }
inline bool IsZero(ZelComplex a) { return a.re == 0.0 && a.im == 0.0; }
// Declared only and specialised for the two element types, so any other T fails to link; Scatter
// uses it as the value of a unit diagonal.
template <class T>
T One();
template <>
double One<double>() {
    return 1.0;
}
template <>
ZelComplex One<ZelComplex>() {
    return {1.0, 0.0};
}

enum class Op { N, T, C };
enum class Kind { General, Symmetric, Hermitian, Triangular };

// Defaults describe a general matrix; upper and unit matter only for the other kinds, and Gemv3
// passes this default unchanged.
struct Descriptor {
    Kind kind = Kind::General;
    bool upper = true;
    bool unit = false;
};

// Counts the name's length by hand to pass as the trailing string-length argument xerbla_ takes;
// the 1-based position goes by address.
void Reject(const char* name, int position) {
    std::size_t len = 0;
    while (name[len] != '\0') ++len;
    xerbla_(name, &position, len);
}

// The cast to unsigned char keeps toupper defined for negative char values; lower-case letters are
// accepted.
bool ParseOp(char c, Op& op) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'N': op = Op::N; return true;
        case 'T': op = Op::T; return true;
        case 'C': op = Op::C; return true;
        default: return false;
    }
}

// Reads characters 0..3 even for kind 'G' (1 and 2 are skipped, 3 is not), so a general descriptor
// still needs four characters; e.g. "SLNF" gives symmetric, lower, stored diagonal.
bool ParseDescriptor(const char* d, Descriptor& out) {
    if (d == nullptr) return false;
    const auto up = [&](int i) { return std::toupper(static_cast<unsigned char>(d[i])); };
    switch (up(0)) {
        case 'G': out.kind = Kind::General; break;
        case 'S': out.kind = Kind::Symmetric; break;
        case 'H': out.kind = Kind::Hermitian; break;
        case 'T': out.kind = Kind::Triangular; break;
        default: return false;
    }
    if (out.kind != Kind::General) {
        if (up(1) != 'U' && up(1) != 'L') return false;
        out.upper = up(1) == 'U';
        if (up(2) != 'N' && up(2) != 'U') return false;
        out.unit = up(2) == 'U';
    }
    // Only 1-based indexing is accepted.
    return up(3) == 'F';
}

// y[i] = alpha * (row i . x) + beta * y[i]: general, not transposed.
template <class T>
void RowDots(int m, T alpha, const T* val, const int* indx, const int* pntrb, const int* pntre, const T* x, T beta,
             T* y) {
    // With beta zero the old y[i] is never read, so NaN or garbage there cannot reach the result.
    const bool keep = !IsZero(beta);
    for (int i = 0; i < m; ++i) {
        T s{};
        // Pointers and column indices are 1-based, hence the -1s; a row with pntrb == pntre leaves
        // s at zero.
        for (int p = pntrb[i] - 1, end = pntre[i] - 1; p < end; ++p) AddTo(s, Mul(val[p], x[indx[p] - 1]));
        // Alpha is applied once per row, after the sum, rather than once per element.
        T r = Mul(alpha, s);
        if (keep) AddTo(r, Mul(beta, y[i]));
        y[i] = r;
    }
}

// A zero beta writes zeros instead of multiplying, so a NaN already in y is cleared rather than
// kept.
template <class T>
void Scale(int n, T beta, T* y) {
    if (IsZero(beta)) {
        for (int i = 0; i < n; ++i) y[i] = T{};
    } else {
        for (int i = 0; i < n; ++i) y[i] = Mul(beta, y[i]);
    }
}

// Adds alpha * op(M) * x to y, where M is the logical matrix the descriptor
// makes of the stored elements.
template <class T>
void Scatter(Op op, const Descriptor& d, int m, int k, T alpha, const T* val, const int* indx, const int* pntrb,
             const int* pntre, const T* x, T* y) {
    // Contribution of the logical element M(i, j) = v.
    const auto emit = [&](int i, int j, T v) {
        // For T and C the output index is the column j and the input index the row i, so y has k
        // entries; C conjugates only v, never alpha or x.
        switch (op) {
            case Op::N: AddTo(y[i], Mul(Mul(alpha, v), x[j])); break;
            case Op::T: AddTo(y[j], Mul(Mul(alpha, v), x[i])); break;
            case Op::C: AddTo(y[j], Mul(Mul(alpha, Conj(v)), x[i])); break;
        }
    };
    for (int i = 0; i < m; ++i) {
        for (int p = pntrb[i] - 1, end = pntre[i] - 1; p < end; ++p) {
            const int j = indx[p] - 1;
            const T v = val[p];
            if (d.kind == Kind::General) {
                emit(i, j, v);
                continue;
            }
            // A stored diagonal entry counts once; with a unit diagonal it is dropped and replaced
            // by the ones added after the loop.
            if (j == i) {
                if (!d.unit) emit(i, i, v);
                continue;
            }
            // Keeps only the triangle named; e.g. with upper set, a stored element at row 2,
            // column 1 (0-based) has j < i and is skipped.
            if ((j > i) != d.upper) continue;  // the other triangle is not read
            emit(i, j, v);
            // Mirrors off-diagonal elements: a symmetric v at (0,2) also gives M(2,0) = v, a
            // Hermitian one conj(v); triangular kinds emit only (i,j).
            if (d.kind == Kind::Symmetric) emit(j, i, v);
            if (d.kind == Kind::Hermitian) emit(j, i, Conj(v));
        }
    }
    // Adds 1 at each (i,i); i < k only bounds the loop, since non-general kinds already need m ==
    // k.
    if (d.kind != Kind::General && d.unit)
        for (int i = 0; i < m && i < k; ++i) emit(i, i, One<T>());
}

// As in the dense BLAS, alpha = 0 reads neither A nor x (a NaN there does not
// reach y) and beta = 0 does not read y.
template <class T>
void MvCore(Op op, const Descriptor& d, int m, int k, T alpha, const T* val, const int* indx, const int* pntrb,
            const int* pntre, const T* x, T beta, T* y) {
    // alpha zero only scales y, whose length is m for N and k for T or C; A and x are never
    // touched.
    if (IsZero(alpha)) {
        Scale(op == Op::N ? m : k, beta, y);
        return;
    }
    // RowDots applies beta itself, so this path skips the separate Scale.
    if (op == Op::N && d.kind == Kind::General) {
        RowDots(m, alpha, val, indx, pntrb, pntre, x, beta, y);
        return;
    }
    // Scatter only accumulates into y, so beta must be applied first; reversing the order would
    // scale the new contribution too.
    Scale(op == Op::N ? m : k, beta, y);
    Scatter(op, d, m, k, alpha, val, indx, pntrb, pntre, x, y);
}

// Checks in argument order; on success op and d are set.
bool CheckMv(const char* name, char trans, int m, int k, const char* descr, Op& op, Descriptor& d) {
    // The comma expression reports then fails. Positions follow the argument list: alpha is 4 and
    // goes unchecked, and a non-square special kind is blamed on k (3).
    if (!ParseOp(trans, op)) return Reject(name, 1), false;
    if (m < 0) return Reject(name, 2), false;
    if (k < 0) return Reject(name, 3), false;
    if (!ParseDescriptor(descr, d)) return Reject(name, 5), false;
    if (d.kind != Kind::General && m != k) return Reject(name, 3), false;
    return true;
}

template <class T>
void Mv(const char* name, char trans, int m, int k, T alpha, const char* descr, const T* val, const int* indx,
        const int* pntrb, const int* pntre, const T* x, T beta, T* y) {
    Op op;
    Descriptor d;
    if (!CheckMv(name, trans, m, k, descr, op, d)) return;
    MvCore(op, d, m, k, alpha, val, indx, pntrb, pntre, x, beta, y);
}

template <class T>
void Mm(const char* name, char trans, int m, int n, int k, T alpha, const char* descr, const T* val, const int* indx,
        const int* pntrb, const int* pntre, const T* b, int ldb, T beta, T* c, int ldc) {
    Op op;
    if (!ParseOp(trans, op)) return Reject(name, 1);
    if (m < 0) return Reject(name, 2);
    if (n < 0) return Reject(name, 3);
    if (k < 0) return Reject(name, 4);
    Descriptor d;
    if (!ParseDescriptor(descr, d)) return Reject(name, 6);
    if (d.kind != Kind::General && m != k) return Reject(name, 4);
    // in and out are the column lengths read from B and written to C; e.g. trans 'T', m = 3, k = 5
    // reads 3 entries per column of B and writes 5, so ldb >= 3 and ldc >= 5.
    const int in = op == Op::N ? k : m, out = op == Op::N ? m : k;
    if (ldb < (in > 1 ? in : 1)) return Reject(name, 12);
    if (ldc < (out > 1 ? out : 1)) return Reject(name, 15);
    // Each column is an independent matrix-vector product; the ptrdiff_t cast keeps col * ldb from
    // overflowing int. With n = 0 nothing is written.
    for (int col = 0; col < n; ++col)
        MvCore(op, d, m, k, alpha, val, indx, pntrb, pntre, b + static_cast<std::ptrdiff_t>(col) * ldb, beta,
               c + static_cast<std::ptrdiff_t>(col) * ldc);
}

// Three-array form: row i spans ia[i] .. ia[i+1] - 1, so ia serves as row starts and ia + 1 as row
// ends; alpha 1 and beta 0 mean y is only written.
template <class T>
void Gemv3(const char* name, char trans, int m, const T* a, const int* ia, const int* ja, const T* x, T* y) {
    Op op;
    if (!ParseOp(trans, op)) return Reject(name, 1);
    if (m < 0) return Reject(name, 2);
    MvCore(op, Descriptor{}, m, m, One<T>(), a, ja, ia, ia + 1, x, T{}, y);
}

// Always symmetric with op N, so complex entries are mirrored without conjugation.
template <class T>
void Symv3(const char* name, char uplo, int m, const T* a, const int* ia, const int* ja, const T* x, T* y) {
    const int u = std::toupper(static_cast<unsigned char>(uplo));
    if (u != 'U' && u != 'L') return Reject(name, 1);
    if (m < 0) return Reject(name, 2);
    Descriptor d;
    d.kind = Kind::Symmetric;
    d.upper = u == 'U';
    MvCore(Op::N, d, m, m, One<T>(), a, ja, ia, ia + 1, x, T{}, y);
}

}  // namespace

// Each public overload only supplies the routine name that xerbla_ reports.
void Csrmv(char trans, int m, int k, double alpha, const char* descr, const double* val, const int* indx,
           const int* pntrb, const int* pntre, const double* x, double beta, double* y) {
    Mv("DCSRMV", trans, m, k, alpha, descr, val, indx, pntrb, pntre, x, beta, y);
}
void Csrmv(char trans, int m, int k, ZelComplex alpha, const char* descr, const ZelComplex* val, const int* indx,
           const int* pntrb, const int* pntre, const ZelComplex* x, ZelComplex beta, ZelComplex* y) {
    Mv("ZCSRMV", trans, m, k, alpha, descr, val, indx, pntrb, pntre, x, beta, y);
}

void Csrmm(char trans, int m, int n, int k, double alpha, const char* descr, const double* val, const int* indx,
           const int* pntrb, const int* pntre, const double* b, int ldb, double beta, double* c, int ldc) {
    Mm("DCSRMM", trans, m, n, k, alpha, descr, val, indx, pntrb, pntre, b, ldb, beta, c, ldc);
}
void Csrmm(char trans, int m, int n, int k, ZelComplex alpha, const char* descr, const ZelComplex* val, const int* indx,
           const int* pntrb, const int* pntre, const ZelComplex* b, int ldb, ZelComplex beta, ZelComplex* c, int ldc) {
    Mm("ZCSRMM", trans, m, n, k, alpha, descr, val, indx, pntrb, pntre, b, ldb, beta, c, ldc);
}

void Csrgemv(char trans, int m, const double* a, const int* ia, const int* ja, const double* x, double* y) {
    Gemv3("DCSRGEMV", trans, m, a, ia, ja, x, y);
}
void Csrgemv(char trans, int m, const ZelComplex* a, const int* ia, const int* ja, const ZelComplex* x, ZelComplex* y) {
    Gemv3("ZCSRGEMV", trans, m, a, ia, ja, x, y);
}

void Csrsymv(char uplo, int m, const double* a, const int* ia, const int* ja, const double* x, double* y) {
    Symv3("DCSRSYMV", uplo, m, a, ia, ja, x, y);
}
void Csrsymv(char uplo, int m, const ZelComplex* a, const int* ia, const int* ja, const ZelComplex* x, ZelComplex* y) {
    Symv3("ZCSRSYMV", uplo, m, a, ia, ja, x, y);
}

}  // namespace kit
