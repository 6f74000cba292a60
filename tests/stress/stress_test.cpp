// Concurrent use of separate objects: every family that reaches the kit runs
// on eight threads at once, each on its own objects (the database on its own
// files), and each result must equal, bit for bit, the one the same job gave
// on a single thread. The process must hold no more threads afterwards than
// before: the library and its kit start none, also not for large products,
// factorisations, decompositions and transforms. Shapes vary with the seed,
// so the transform planner and the sparse analysis meet new sizes side by side.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/owners.hpp"
#include "zel/zel.h"

namespace {

using zel::MatrixOwner;
using zel::SolverOwner;
using zel::VectorOwner;
using Bytes = std::vector<uint8_t>;

// Flag sets passed to the allocators: a dense double matrix, and dense vectors of doubles, 32-bit
// ints and complexes.
constexpr ZelTypeFlags kGeneral = ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE;
constexpr ZelTypeFlags kDoubles = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
constexpr ZelTypeFlags kInts = ZEL_VECTOR | ZEL_DENSE | ZEL_INT;
constexpr ZelTypeFlags kComplexes = ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX;

// Counts the entries of /proc/self/task, one per thread of the process, skipping "." and "..". If
// the folder cannot be opened the result is 0, and every later thread check then compares 0 with
// 0.
int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// The job's outputs, appended as raw bytes so that equality is bit for bit.
// A job that failed early would equal itself too: statuses that must be 0 and
// objects that must be made are noted.
struct Record {
    Bytes bytes;
    bool failed = false;
    // Appends the value in any case, and latches failed once any call passes good as false.
    void Note(int64_t v, bool good) {
        Add(v);
        failed = failed || !good;
    }
    // The wanted status is 0 unless given: LeastSquares wants the rank n instead.
    void Status(int64_t v, int64_t want = 0) { Note(v, v == want); }
    // Records 1 or 0, so a null object changes the bytes and also marks the job as failed.
    void Made(const void* p) { Note(p != nullptr, p != nullptr); }
    void Add(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void Add(int64_t v) { Add(&v, sizeof v); }
    // Copies rows * columns doubles from data, so it relies on dense double storage with no gap
    // between columns.
    void Add(const ZelMatrix* m) { Add(m->data, static_cast<size_t>(m->rows) * m->columns * sizeof(double)); }
    // The caller gives the element size: 4 for the int vectors, 8 for doubles, 16 for complexes in
    // Convolutions.
    void Add(const ZelVector* v, size_t element) { Add(v->data, static_cast<size_t>(v->count) * element); }
};

// Column-major, so element (i, i) sits at i * rows + i. The added diagonal makes the matrix easier
// to factorise. The same seed always gives the same matrix, which is what lets the single-thread
// and threaded runs be compared.
MatrixOwner Random(int rows, int columns, uint32_t seed, double diagonal = 0) {
    MatrixOwner m(ZelMatrixAlloc(rows, columns, 0, 0, kGeneral));
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    auto* d = static_cast<double*>(m->data);
    for (int64_t k = 0; k < int64_t{rows} * columns; ++k) d[k] = u(gen);
    for (int i = 0; i < std::min(rows, columns); ++i) d[int64_t{i} * rows + i] += diagonal;
    return m;
}

VectorOwner Vector(int n, ZelTypeFlags flags) { return VectorOwner(ZelVectorAlloc(n, flags)); }

// Sizes vary with the seed so that the threads do not all run alike.
int Order(uint32_t seed, int base) { return base + static_cast<int>(seed % 8); }

// c is overwritten by ZelGemm and then used as the right operand of the second product, so the
// second result also depends on the first.
Record Products(uint32_t seed) {
    const int n = Order(seed, 160);
    Record r;
    MatrixOwner a = Random(n, n, seed), b = Random(n, n, seed + 1), c = Random(n, n, seed + 2);
    r.Status(ZelGemm(c.get(), a.get(), b.get(), 0, 2, 1.5, 0, 0.5, 0));
    r.Add(c.get());
    MatrixOwner d(ZelMatrixAlloc(n, n, 0, 0, kGeneral));
    r.Status(ZelMatMatMul(d.get(), a.get(), c.get(), 0));
    r.Add(d.get());
    return r;
}

// a is recorded after the solve, so the LU factors stored in it are compared as well as x and the
// pivots.
Record Lu(uint32_t seed) {
    const int n = Order(seed, 200);
    Record r;
    MatrixOwner a = Random(n, n, seed, 2.0);
    MatrixOwner b = Random(n, 3, seed + 1);
    MatrixOwner x(ZelMatrixAlloc(n, 3, 0, 0, kGeneral));
    VectorOwner pivots = Vector(n, kInts);
    SolverOwner solver(ZelLuSolverAlloc());
    r.Status(ZelLuDecomp(solver.get(), a.get(), pivots.get(), nullptr, 0));
    r.Status(ZelLuSolve(solver.get(), a.get(), b.get(), x.get(), pivots.get(), nullptr, 0, 0));
    r.Add(a.get());
    r.Add(x.get());
    r.Add(pivots.get(), sizeof(int32_t));
    return r;
}

Record LeastSquares(uint32_t seed) {
    // For seed 1003, m = 170 + 3 = 173 and n = 143, so the system has 30 more rows than columns.
    const int m = Order(seed, 170), n = m - 30;
    Record r;
    MatrixOwner a = Random(m, n, seed);
    VectorOwner b = Vector(m, kDoubles), s = Vector(n, kDoubles), iwork = Vector(30 * n, kInts);
    for (int i = 0; i < m; ++i) static_cast<double*>(b->data)[i] = 1.0 / (i + 1);
    // A call with null s and work returns only the workspace length. The second call must return
    // the rank, n, as its status.
    const int32_t length = ZelGeLsd(a.get(), b.get(), nullptr, nullptr, nullptr, nullptr, -1.0);
    VectorOwner work = Vector(std::max(length, 1), kDoubles);
    r.Status(ZelGeLsd(a.get(), b.get(), s.get(), work.get(), nullptr, iwork.get(), -1.0), n);  // the rank
    r.Add(b.get(), sizeof(double));
    r.Add(s.get(), sizeof(double));
    return r;
}

Record Svd(uint32_t seed) {
    const int n = Order(seed, 160);
    Record r;
    MatrixOwner a = Random(n, n, seed);
    MatrixOwner u(ZelMatrixAlloc(n, n, 0, 0, kGeneral)), vt(ZelMatrixAlloc(n, n, 0, 0, kGeneral));
    VectorOwner s = Vector(n, kDoubles);
    // Same query-then-run order as ZelGeLsd. The max with 1 keeps the work vector non-empty if the
    // query returns 0 or less.
    const int32_t length = ZelGeSvd(a.get(), u.get(), s.get(), vt.get(), nullptr, nullptr);
    VectorOwner work = Vector(std::max(length, 1), kDoubles);
    r.Status(ZelGeSvd(a.get(), u.get(), s.get(), vt.get(), work.get(), nullptr));
    r.Add(s.get(), sizeof(double));
    r.Add(u.get());
    r.Add(vt.get());
    return r;
}

Record Eigen(uint32_t seed) {
    const int n = Order(seed, 150);
    Record r;
    MatrixOwner a = Random(n, n, seed);
    MatrixOwner z(ZelMatrixAlloc(n, n, 0, 0, kGeneral));
    VectorOwner w = Vector(n, kDoubles), ifail = Vector(n, kInts), info = Vector(5 * n, kInts);
    // All eigenvalues: vu <= vl and iu < il. Without work only the lengths come back.
    ZelEgvSolve(a.get(), nullptr, w.get(), z.get(), ifail.get(), 0, 0, 1, 0, 0, nullptr, nullptr, info.get(), nullptr);
    // The third entry of info holds the work length that the first call reported.
    VectorOwner work = Vector(std::max(static_cast<int32_t*>(info->data)[2], 1), kDoubles);
    r.Status(ZelEgvSolve(a.get(), nullptr, w.get(), z.get(), ifail.get(), 0, 0, 1, 0, 0, work.get(), nullptr,
                         info.get(), nullptr));
    r.Add(w.get(), sizeof(double));
    r.Add(z.get());
    return r;
}

// The eigenvalues in an interval of a sparse tridiagonal matrix, through the
// kit's contour solver and its sparse factorisations.
Record SparseEigen(uint32_t seed) {
    const int n = Order(seed, 300);
    Record r;
    MatrixOwner a(ZelMatrixAlloc(n, n, 0, 0, ZEL_SYMMETRIC | ZEL_SPARSE | ZEL_DOUBLE));
    for (int i = 1; i <= n; ++i) {
        // The diagonal is 2.0 plus 0.001 * ((seed + i) % 5), so it varies by at most 0.004 between
        // rows. The -1.0 goes in the upper triangle only, as the matrix is flagged symmetric.
        ZelMatrixSetDouble(a.get(), 2.0 + 0.001 * static_cast<double>((seed + i) % 5), i, i);
        if (i < n) ZelMatrixSetDouble(a.get(), -1.0, i, i + 1);
    }
    // w, res and the 12 columns of x give room for at most 12 eigenpairs in [0, 0.01].
    VectorOwner w = Vector(12, kDoubles), res = Vector(12, kDoubles);
    MatrixOwner x(ZelMatrixAlloc(n, 12, 0, 0, kGeneral));
    const ZelFeastResult out = ZelEgvSolveS(a.get(), nullptr, w.get(), x.get(), 0.0, 0.01, res.get());
    r.Status(out.status);
    // found is compared as a double and must be positive; its raw bytes are also recorded.
    r.Note(static_cast<int64_t>(out.found), out.found > 0.0);
    r.Add(&out.found, sizeof out.found);
    r.Add(w.get(), sizeof(double));
    r.Add(x.get());
    return r;
}

Record RandomDraws(uint32_t seed) {
    Record r;
    VectorOwner v = Vector(20000, kDoubles);
    // The MT2203 index moves with seed % 64, so threads use different members of that family,
    // while MT19937 and MRG32K3A are shared by all.
    const int32_t brngs[] = {ZEL_BRNG_MT19937, ZEL_BRNG_MT2203 + static_cast<int32_t>(seed % 64), ZEL_BRNG_MRG32K3A};
    for (int32_t brng : brngs) {
        ZelBrngStream* s = ZelBrngNewStream(brng, seed);
        r.Made(s);
        // A null stream is already noted as a failure by Made, so its draws are skipped.
        if (s == nullptr) continue;
        r.Status(ZelBrngGaussian(s, v.get(), 1.0, 2.0, 1));
        r.Add(v.get(), sizeof(double));
        r.Status(ZelBrngGamma(s, v.get(), 2.5, 0.0, 1.0));
        r.Add(v.get(), sizeof(double));
        r.Status(ZelBrngPoisson(s, v.get(), 7.5, 0));
        r.Add(v.get(), sizeof(double));
        // Draws that take log-gamma values: no thread may write a global.
        r.Status(ZelBrngBinomial(s, v.get(), 100000, 0.4));
        r.Add(v.get(), sizeof(double));
        r.Status(ZelBrngHypergeometric(s, v.get(), 20000, 4000, 6000));
        r.Add(v.get(), sizeof(double));
        ZelBrngFree(s);
    }
    return r;
}

Record Decimal(uint32_t seed) {
    Record r;
    // Sizes the string by a call with a null destination, then writes the text into it.
    const auto text = [&r](const VpNumber* x) {
        std::string out(VpToString(x, " F,3", nullptr), '\0');
        VpToString(x, " F,3", out.data());
        r.Add(out.data(), out.size());
    };
    // a of about 3000 digits, so that its products take the Karatsuba path.
    std::string digits = std::to_string(seed);
    while (digits.size() < 3000) digits += "1234567890987654321";
    VpNumber *a = VpAllocReal(6000), *b = VpAllocReal(3000), *c = VpAllocReal(12000), *q = VpAllocReal(6000),
             *rem = VpAllocReal(12000);
    // a gets the digits followed by ".5"; b gets "-3." followed by the first 2800 digits.
    // VpFromString returns a sign or VP_E_MALFORMED.
    for (auto [x, source] : {std::pair{a, digits + ".5"}, {b, "-3." + digits.substr(0, 2800)}}) {
        const int32_t sign = VpFromString(x, source.c_str());
        r.Note(sign, sign != VP_E_MALFORMED);
    }
    // The last call of each round writes into a from a and q, so each of the six rounds starts
    // from the previous round's result.
    for (int round = 0; round < 6; ++round) {
        r.Add(VpMult(c, a, b, 0));
        r.Add(VpDivd(q, rem, c, a, 300));
        r.Add(VpSqrt(q, a, 300));
        r.Add(VpAddSub(a, a, q, 1, 0));
    }
    for (const VpNumber* x : {a, c, q, rem}) text(x);
    for (VpNumber* x : {a, b, c, q, rem}) VpFreeReal(x);
    return r;
}

// Rows of a sparse n x n system, 1-based column -> value: a dominant
// diagonal (of alternating sign unless definite), neighbours at distances 1
// and 7 and one column a row drawn at random. Symmetric systems keep the
// upper triangle only, as the sparse solvers take them.
using SparseRows = std::vector<std::map<int, double>>;

// For a symmetric system, put(5, 2, v) is swapped and stored as rows[2][6] = v. A repeated
// position simply overwrites the map entry. The diagonal is written last, so the random column can
// never replace the ±12.
SparseRows SparseSystem(int n, uint32_t seed, bool symmetric, bool definite) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    SparseRows rows(static_cast<size_t>(n));
    const auto put = [&](int i, int j, double v) {
        if (symmetric && j < i) std::swap(i, j);
        rows[static_cast<size_t>(i)][j + 1] = v;
    };
    for (int i = 0; i < n; ++i) {
        for (int d : {1, 7})
            if (i + d < n) {
                put(i, i + d, u(gen));
                if (!symmetric) put(i + d, i, u(gen));
            }
        put(i, static_cast<int>(gen() % static_cast<uint64_t>(n)), u(gen));
    }
    for (int i = 0; i < n; ++i) rows[static_cast<size_t>(i)][i + 1] = definite || i % 2 == 0 ? 12.0 : -12.0;
    return rows;
}

// The solver types of the sparse paths: unsymmetric, symmetric positive
// definite and symmetric indefinite.
struct SparseType {
    int32_t type;
    bool symmetric, definite;
};
// The seed is offset by the type code. For type -2 the unsigned addition wraps, so seed +
// 4294967294 gives seed - 2.
constexpr SparseType kSparseTypes[] = {{11, false, false}, {2, true, true}, {-2, true, false}};

Record SparseLu(uint32_t seed) {
    const int n = Order(seed, 400);
    Record r;
    for (const SparseType& t : kSparseTypes) {
        const SparseRows rows = SparseSystem(n, seed + static_cast<uint32_t>(t.type), t.symmetric, t.definite);
        const ZelTypeFlags shape = t.symmetric ? ZEL_SYMMETRIC : ZEL_GENERAL;
        MatrixOwner a(ZelMatrixAlloc(n, n, 0, 0, shape | ZEL_SPARSE | ZEL_DOUBLE));
        for (int i = 0; i < n; ++i)
            for (const auto& [j, v] : rows[static_cast<size_t>(i)]) ZelMatrixSetDouble(a.get(), v, i + 1, j);
        // The positive-definite option is set only for type 2. The sparse path passes no pivot
        // vector, and each decomposition is disposed before its solver goes.
        const int32_t options = t.definite ? ZEL_LU_POSITIVE_DEFINITE : 0;
        MatrixOwner b = Random(n, 3, seed + 1), x(ZelMatrixAlloc(n, 3, 0, 0, kGeneral));
        SolverOwner solver(ZelLuSolverAlloc());
        r.Status(ZelLuDecomp(solver.get(), a.get(), nullptr, nullptr, options));
        r.Status(ZelLuSolve(solver.get(), a.get(), b.get(), x.get(), nullptr, nullptr, 0, options));
        r.Status(ZelLuSparseDispose(solver.get(), nullptr, nullptr, nullptr, options));
        r.Add(x.get());
    }
    return r;
}

Record KivHandles(uint32_t seed) {
    Record r;
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    {
        const int n = Order(seed, 80);
        // The dense handle solves an n x n system, with 4.0 added to its diagonal, and the answer
        // is read back from the shared block's solution.
        KivCommonMemory* block = KivAllocCommonMemory(n * n, n, 0);
        KivGeneralSolver* h = KivGeneralAlloc(n, 1, block);
        r.Made(h);
        if (h != nullptr) {
            for (int j = 1; j <= n; ++j)
                for (int i = 1; i <= n; ++i) KivGeneralSetMatrixElement(h, i, j, u(gen) + (i == j ? 4.0 : 0.0));
            for (int i = 1; i <= n; ++i) KivGeneralSetConstantVectorElement(h, i, u(gen));
            r.Status(KivGeneralSolve(h));
            r.Add(block->solution, static_cast<size_t>(n) * sizeof(double));
        }
        KivGeneralFree(h);
        KivFreeCommonMemory(block);
    }
    const int n = Order(seed, 300);
    for (const SparseType& t : kSparseTypes) {
        const SparseRows rows = SparseSystem(n, seed + static_cast<uint32_t>(t.type), t.symmetric, t.definite);
        int nnz = 0;
        // nnz counts the map entries, so duplicates that SparseSystem merged are counted once.
        // Each add must return 0.
        for (const auto& row : rows) nnz += static_cast<int>(row.size());
        KivCommonMemory* block = KivAllocCommonMemory(nnz, n, 1);
        KivSparseSolver* h = KivSparseAlloc(n, nnz, t.type, block);
        r.Made(h);
        if (h != nullptr) {
            for (int i = 0; i < n; ++i)
                for (const auto& [j, v] : rows[static_cast<size_t>(i)])
                    r.Status(KivSparseAddNonZeroMatrixElement(h, i + 1, j, v));
            for (int i = 1; i <= n; ++i) KivSparseSetConstantVectorElement(h, i, 1.0 / i);
            r.Status(KivSparseSolve(h));
            r.Add(block->solution, static_cast<size_t>(n) * sizeof(double));
        }
        KivSparseFree(h);
        KivFreeCommonMemory(block);
    }
    return r;
}

// Real and complex plans of one and two dimensions over two pages, each made
// afresh (so FFTW plans on every thread at once), run forward and back.
Record Transforms(uint32_t seed) {
    Record r;
    // For seed 1003, the plans are one-dimensional of 503 and two-dimensional of 27 x 30.
    const std::vector<int32_t> shapes[] = {{Order(seed, 500)}, {Order(seed, 24), 30}};
    for (const auto& shape : shapes)
        for (int32_t kind : {ZEL_FFT_REAL, ZEL_FFT_COMPLEX}) {
            ZelFftPlan* p = ZelFftAlloc(kind, static_cast<int32_t>(shape.size()), shape.data(), 2, nullptr, nullptr);
            r.Made(p);
            if (p == nullptr) continue;
            // A count of 2 gives two pages per plan. The distances are per-page element counts, so
            // the input loop fills 2 * d elements and 2 * c complexes of output are recorded.
            const int64_t d = p->input_distance, c = p->output_distance;
            for (int64_t k = 0; k < 2 * d; ++k) {
                const double v = std::sin(0.37 * static_cast<double>(k) + seed);
                if (kind == ZEL_FFT_REAL) {
                    static_cast<double*>(p->input)[k] = v;
                } else {
                    static_cast<ZelComplex*>(p->input)[k] = {v, std::cos(0.11 * static_cast<double>(k))};
                }
            }
            r.Status(ZelFftComputeFoward(p, 0, 0));
            r.Add(p->output, static_cast<size_t>(2 * c) * sizeof(ZelComplex));
            r.Status(ZelFftComputeBackward(p, 0, 0));
            // The backward result lands in input: doubles for a real plan, complexes for a complex
            // one.
            r.Add(p->input, static_cast<size_t>(2 * d) * (kind == ZEL_FFT_REAL ? sizeof(double) : sizeof(ZelComplex)));
            ZelFftFree(p);
        }
    return r;
}

// Convolution and correlation, real and complex, by direct sums (an operand
// of at most 64 elements) and by transforms (both longer).
Record Convolutions(uint32_t seed) {
    Record r;
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    // The first pair has an operand of 40 to 47 elements, at most 64, so it takes the direct sums.
    // The second has both operands at 300 or more, so it takes the transforms.
    const int lengths[][2] = {{Order(seed, 40), 700}, {Order(seed, 300), 500}};
    for (const auto& len : lengths)
        for (ZelTypeFlags flags : {kDoubles, kComplexes}) {
            // A complex element is two doubles, so the fill loops and the recorded size use twice
            // the count.
            const int width = flags == kDoubles ? 1 : 2;
            // z holds the full result, len[0] + len[1] - 1 elements long.
            VectorOwner x = Vector(len[0], flags), y = Vector(len[1], flags), z = Vector(len[0] + len[1] - 1, flags);
            for (int k = 0; k < width * len[0]; ++k) static_cast<double*>(x->data)[k] = u(gen);
            for (int k = 0; k < width * len[1]; ++k) static_cast<double*>(y->data)[k] = u(gen);
            for (auto* op : {vslConv, vslCorr}) {
                r.Status(op(reinterpret_cast<ZelArray*>(x.get()), reinterpret_cast<ZelArray*>(y.get()),
                            reinterpret_cast<ZelArray*>(z.get())));
                r.Add(z.get(), sizeof(double) * static_cast<size_t>(width));
            }
        }
    return r;
}

// Means, covariance and correlation with streaming quantiles over two
// blocks, then exact quantiles with order statistics and BACON outliers.
Record Summary(uint32_t seed) {
    constexpr int p = 5;
    const int n = Order(seed, 1500);
    Record r;
    MatrixOwner first = Random(n, p, seed), second = Random(n, p, seed + 1);
    auto* d = static_cast<double*>(first->data);
    // Column-major, so d[n + i] is row i of the second column. It gets 0.8 times the first column.
    for (int i = 0; i < n; ++i) d[n + i] += 0.8 * d[i];  // correlated columns
    ZelVslTask* t = ZelVslAlloc(first.get());
    r.Made(t);
    if (t == nullptr) return r;
    // cov and cor are packed triangles of p(p + 1)/2 = 15 entries. streamed and exact hold 3
    // levels for each of the 5 columns.
    VectorOwner mean = Vector(p, kDoubles), cov = Vector(p * (p + 1) / 2, kDoubles),
                cor = Vector(p * (p + 1) / 2, kDoubles), orders = Vector(3, kDoubles),
                streamed = Vector(3 * p, kDoubles), exact = Vector(3 * p, kDoubles), sorted = Vector(n * p, kDoubles),
                weights = Vector(n, kDoubles);
    const double levels[] = {0.1, 0.5, 0.9};
    std::memcpy(orders->data, levels, sizeof levels);
    r.Status(ZelVslMean(t, mean.get()));
    r.Status(ZelVslCovMatrix(t, cov.get()));
    r.Status(ZelVslCorMatrix(t, cor.get()));
    r.Status(ZelVslStreamQuantileOrder(t, orders.get()));
    r.Status(ZelVslStreamQuantileMatrix(t, streamed.get()));
    // The second ZelVslCompute runs after ZelVslData has swapped in the second block, so the
    // streamed results cover both blocks.
    r.Status(ZelVslCompute(t, 0, 0.01));
    r.Status(ZelVslData(t, second.get()));
    r.Status(ZelVslCompute(t, 1, 0.01));
    for (const VectorOwner* v : {&mean, &cov, &cor, &streamed}) r.Add(v->get(), sizeof(double));
    r.Status(ZelVslQuantile(t, orders.get(), exact.get(), sorted.get()));
    r.Add(exact.get(), sizeof(double));
    r.Add(sorted.get(), sizeof(double));
    r.Status(ZelVslOutlier(t, weights.get(), 1, 0.05, 0.005));
    r.Add(weights.get(), sizeof(double));
    ZelVslFree(t);
    return r;
}

std::string ScratchFolder() {
    // The folder is made once per process by the static initialiser, whichever thread gets there
    // first. It is empty if mkdtemp fails, which the test asserts against.
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zel_stress_XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return made != nullptr ? std::string(made) : std::string();
    }();
    return folder;
}

Record Database(uint32_t seed) {
    static std::atomic<int> files{0};
    // The atomic counter gives every call its own file, even when threads run at once. The file
    // name is never recorded, so a different number does not change the bytes.
    const std::string path = ScratchFolder() + "/" + std::to_string(files.fetch_add(1)) + ".wnb";
    Record r;
    WNB_Handle* h = WNB_Alloc();
    r.Status(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_UBYTE, 24, 0, 0));
    std::mt19937_64 gen(seed);
    for (int i = 0; i < 3000; ++i) {
        int64_t key = static_cast<int64_t>(gen() % 100000);
        uint8_t data[24] = {};
        std::memcpy(data, &key, 8);
        // Keys are drawn from 0 to 99999. Every third pass also deletes a random key. The return
        // code of each call is recorded, including those for absent keys.
        r.Add(WNB_IO_CALL(WNB_OP_UPSERT, h, &key, 8, data, 24));
        if (i % 3 == 2) {
            int64_t gone = static_cast<int64_t>(gen() % 100000);
            r.Add(WNB_IO_CALL(WNB_OP_DELETE, h, &gone, 8, nullptr, 0));
        }
    }
    WNB_Flush(h);
    int64_t key = 0;
    uint8_t data[24] = {};
    // Walks the whole table until a call returns nonzero, recording each surviving key and its 24
    // bytes.
    for (int32_t rc = WNB_IO_CALL(WNB_OP_FIRST, h, &key, 8, data, 24); rc == 0;
         rc = WNB_IO_CALL(WNB_OP_NEXT, h, &key, 8, data, 24)) {
        r.Add(key);
        r.Add(data, sizeof data);
    }
    WNB_Close(h);
    WNB_Free(h);
    std::filesystem::remove(path);
    return r;
}

struct Family {
    const char* name;
    std::function<Record(uint32_t)> run;
};

const std::vector<Family>& Families() {
    static const std::vector<Family> all = {
        {"products", Products},
        {"LU", Lu},
        {"least squares", LeastSquares},
        {"SVD", Svd},
        {"eigen", Eigen},
        {"random", RandomDraws},
        {"decimal", Decimal},
        {"database", Database},
        {"sparse LU", SparseLu},
        {"Kiv handles", KivHandles},
        {"FFT plans", Transforms},
        {"convolution", Convolutions},
        {"summary statistics", Summary},
        {"sparse eigen", SparseEigen},
    };
    return all;
}

constexpr int kThreads = 8;
// 14 families make 42 jobs per thread.
const int kJobsPerThread = 3 * static_cast<int>(Families().size());  // three of each family

// The family and seed of a thread's j-th job: in the first two rounds all
// threads take the families in one order, so the same routines run side by
// side; in the last each thread has its own order, so different families
// overlap.
std::pair<size_t, uint32_t> Job(int thread, int j) {
    const size_t families = Families().size();
    // With 14 families, jobs 0 to 27 need no shift. For thread 3 and job 30, (3 + 30) % 14 = 5
    // picks "random", with seed 3030.
    const size_t shift = static_cast<size_t>(j) < 2 * families ? 0 : static_cast<size_t>(thread);
    return {(shift + static_cast<size_t>(j)) % families, static_cast<uint32_t>(1000 * thread + j)};
}

TEST(Stress, SeparateObjectsOnEightThreadsGiveTheSingleThreadResults) {
    ASSERT_FALSE(ScratchFolder().empty());
    const int before = ThreadCount();

    // The expected results come from the main thread alone, using the same jobs and seeds as each
    // worker.
    std::vector<std::vector<Bytes>> expected(kThreads, std::vector<Bytes>(kJobsPerThread));
    for (int t = 0; t < kThreads; ++t)
        for (int j = 0; j < kJobsPerThread; ++j) {
            const auto [family, seed] = Job(t, j);
            Record r = Families()[family].run(seed);
            EXPECT_FALSE(r.failed) << Families()[family].name << " (seed " << seed << ") failed on one thread";
            expected[t][j] = std::move(r.bytes);
        }
    EXPECT_EQ(ThreadCount(), before) << "single-threaded run";

    std::vector<std::vector<Bytes>> got(kThreads, std::vector<Bytes>(kJobsPerThread));
    std::vector<int> most(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &got, &most] {
            for (int j = 0; j < kJobsPerThread; ++j) {
                const auto [family, seed] = Job(t, j);
                got[t][j] = Families()[family].run(seed).bytes;
                most[t] = std::max(most[t], ThreadCount());
            }
        });
    for (auto& th : threads) th.join();

    for (int t = 0; t < kThreads; ++t) {
        // The eight workers themselves may add up to eight threads, and no more may appear.
        EXPECT_LE(most[t], before + kThreads) << "threads seen by worker " << t;
        for (int j = 0; j < kJobsPerThread; ++j) {
            const auto [family, seed] = Job(t, j);
            EXPECT_TRUE(got[t][j] == expected[t][j])
                << Families()[family].name << " (seed " << seed << ") on thread " << t << " differs";
        }
    }
    EXPECT_EQ(ThreadCount(), before) << "after the threads joined";
    // Removes the files of both runs; each job has already removed its own.
    std::filesystem::remove_all(ScratchFolder());
}

// Large enough that a threaded BLAS or FFT backend would hand the work to a pool.
TEST(Stress, LargeProductsFactorisationsAndTransformsStartNoThread) {
    const int before = ThreadCount();
    const int n = 600;
    MatrixOwner a = Random(n, n, 1, 4.0), b = Random(n, n, 2), c = Random(n, n, 3);
    EXPECT_EQ(ZelGemm(c.get(), a.get(), b.get(), 0, 0, 1, 0, 0, 0), 0);
    EXPECT_EQ(ThreadCount(), before) << "after ZelGemm";

    VectorOwner pivots = Vector(n, kInts);
    SolverOwner solver(ZelLuSolverAlloc());
    EXPECT_EQ(ZelLuDecomp(solver.get(), a.get(), pivots.get(), nullptr, 0), 0);
    EXPECT_EQ(ThreadCount(), before) << "after ZelLuDecomp";

    MatrixOwner u(ZelMatrixAlloc(n, n, 0, 0, kGeneral)), vt(ZelMatrixAlloc(n, n, 0, 0, kGeneral));
    VectorOwner s = Vector(n, kDoubles);
    // The first call only returns the work length, which sizes the vector for the second call.
    VectorOwner work = Vector(ZelGeSvd(b.get(), u.get(), s.get(), vt.get(), nullptr, nullptr), kDoubles);
    EXPECT_EQ(ZelGeSvd(b.get(), u.get(), s.get(), vt.get(), work.get(), nullptr), 0);
    EXPECT_EQ(ThreadCount(), before) << "after ZelGeSvd";

    const int32_t shape[] = {1024, 1024};
    ZelFftPlan* plan = ZelFftAlloc(ZEL_FFT_COMPLEX, 2, shape, 1, nullptr, nullptr);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(ZelFftComputeFoward(plan, 0, 0), 0);
    EXPECT_EQ(ZelFftComputeBackward(plan, 0, 0), 0);
    ZelFftFree(plan);
    EXPECT_EQ(ThreadCount(), before) << "after a 1024 x 1024 transform";

    // Both operands are far above 64 elements, so this convolution takes the transform path.
    VectorOwner x = Vector(200000, kComplexes), y = Vector(200000, kComplexes), z = Vector(399999, kComplexes);
    EXPECT_EQ(vslConv(reinterpret_cast<ZelArray*>(x.get()), reinterpret_cast<ZelArray*>(y.get()),
                      reinterpret_cast<ZelArray*>(z.get())),
              0);
    EXPECT_EQ(ThreadCount(), before) << "after a long convolution";
}

}  // namespace
