// Acceptance checks of the frame and the numeric objects through the public C
// exports only: object records and their size rules, positions and typed
// access, the stored-element walk, copies and norms, and the generic matrix
// arithmetic against a dense model built from literal matrices.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "objects/ops_support.hpp"
#include "support/owners.hpp"
#include "zel/zel.h"

extern "C" void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
                       const int* lda, const double* x, const int* incx, const double* beta, double* y, const int* incy,
                       size_t trans_length);

namespace {

using zel::MatrixOwner;
using zel::VectorOwner;
using Cx = std::complex<double>;
using Full = ops_test::Dense;  // [row][column], 0-based

constexpr uint64_t kNaNBits = UINT64_C(0x7FF8000000000000);
uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }

// A matrix kind with its band widths; the element bit is added per case.
struct Kind {
    const char* name;
    ZelTypeFlags flags;
    int ku = 0, kl = 0;
    bool Has(ZelTypeFlags mask) const { return (flags & mask) == mask; }
    bool Sparse() const { return Has(ZEL_SPARSE); }
    bool Hermitian() const { return Has(ZEL_HERMITIAN); }
    bool Mirrored() const { return Has(ZEL_SYMMETRIC) || Hermitian(); }
    bool Stores(int i, int j) const {  // 1-based place the kind can hold (upper triangle for mirrored kinds)
        if (Has(ZEL_BAND)) return i >= j - ku && i <= j + kl;
        if (Has(ZEL_UPPER) || Mirrored()) return i <= j;
        if (Has(ZEL_LOWER)) return i >= j;
        return true;
    }
};

const Kind kGeneral{"dense general", ZEL_DENSE | ZEL_GENERAL};
const Kind kUpper{"dense upper", ZEL_DENSE | ZEL_UPPER};
const Kind kLower{"dense lower", ZEL_DENSE | ZEL_LOWER};
const Kind kSymmetric{"dense symmetric", ZEL_DENSE | ZEL_SYMMETRIC};
const Kind kHermitian{"dense Hermitian", ZEL_DENSE | ZEL_HERMITIAN};
const Kind kBand{"dense band", ZEL_DENSE | ZEL_BAND, 1, 2};
const Kind kSparseGeneral{"sparse general", ZEL_SPARSE | ZEL_GENERAL};
const Kind kSparseUpper{"sparse upper", ZEL_SPARSE | ZEL_UPPER};
const Kind kSparseLower{"sparse lower", ZEL_SPARSE | ZEL_LOWER};
const Kind kSparseSymmetric{"sparse symmetric", ZEL_SPARSE | ZEL_SYMMETRIC};
const Kind kSparseHermitian{"sparse Hermitian", ZEL_SPARSE | ZEL_HERMITIAN};
const Kind kBandUpper1{"band ku 1", ZEL_DENSE | ZEL_BAND, 1, 0};
const Kind kExtendedBand{"dense extended band", ZEL_DENSE | ZEL_BAND | ZEL_BAND_EXTENDED, 2, 1};
const Kind kAllKinds[] = {kGeneral,     kUpper,       kLower,           kSymmetric,
                          kHermitian,   kBand,        kExtendedBand,    kSparseGeneral,
                          kSparseUpper, kSparseLower, kSparseSymmetric, kSparseHermitian};

ZelTypeFlags Elem(bool complex) { return complex ? ZEL_COMPLEX : ZEL_DOUBLE; }

MatrixOwner New(const Kind& k, bool complex, int rows, int cols) {
    return MatrixOwner(ZelMatrixAlloc(rows, cols, k.ku, k.kl, k.flags | Elem(complex)));
}

int32_t Set(ZelMatrix* m, int i, int j, Cx v) {
    if ((m->type & ZEL_DOUBLE) == ZEL_DOUBLE) return ZelMatrixSetDouble(m, v.real(), i, j);
    const ZelComplex z{v.real(), v.imag()};
    return ZelMatrixSetComplex(m, &z, i, j);
}

// The full matrix as read through the getters; the last error is kept.
Full Read(ZelMatrix* m) { return ops_test::FullOf(m); }

// What a matrix of kind k holds as a full matrix after Make with literal l.
Full Model(const Kind& k, bool complex, const Full& l) {
    const int rows = static_cast<int>(l.size()), cols = static_cast<int>(l[0].size());
    Full f(rows, std::vector<Cx>(cols));
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) {
            const bool below = k.Mirrored() && i > j;
            Cx v = below ? l[j - 1][i - 1] : l[i - 1][j - 1];
            if (!complex) v = v.real();
            if (k.Hermitian() && complex) v = i == j ? Cx(v.real()) : below ? std::conj(v) : v;
            f[i - 1][j - 1] = k.Stores(below ? j : i, below ? i : j) ? v : Cx();
        }
    return f;
}

// A matrix of kind k holding literal l where the kind stores; sparse kinds
// store only the nonzero places (and their diagonal).
MatrixOwner Make(const Kind& k, bool complex, const Full& l) {
    const int rows = static_cast<int>(l.size()), cols = static_cast<int>(l[0].size());
    MatrixOwner m = New(k, complex, rows, cols);
    if (!m) return m;
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) {
            Cx v = l[i - 1][j - 1];
            if (k.Hermitian() && i == j) v = v.real();
            if (!k.Stores(i, j) || (k.Sparse() && v == Cx() && i != j)) continue;
            EXPECT_GE(Set(m.get(), i, j, v), 1) << k.name << " (" << i << "," << j << ")";
        }
    return m;
}

Full Product(const Full& a, const Full& b) {
    Full c(a.size(), std::vector<Cx>(b[0].size()));
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t l = 0; l < b[0].size(); ++l)
            for (size_t j = 0; j < b.size(); ++j) c[i][l] += a[i][j] * b[j][l];
    return c;
}

Full Conj(Full a) {
    for (auto& row : a)
        for (auto& v : row) v = std::conj(v);
    return a;
}

std::vector<int> Ints(const int32_t* p, int n) { return std::vector<int>(p, p + n); }
int32_t Low(ZelRegisteredEntry e) { return e.index; }
int32_t High(ZelRegisteredEntry e) { return e.position; }

// Literal operands with small integers, so every sum and product is exact.
const Full kA = {{{2, 1}, {-1, 3}, {4, 0}}, {{5, -2}, {3, 0}, {0, 1}}, {{-3, 4}, {6, -1}, {1, 2}}};
const Full kMinusOnes = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
const Full kCornerAndDiagonal = {{-1, 0, -1}, {0, -1, 0}, {0, 0, -1}};
const Full kB = {{{1, 0}, {2, -2}, {0, 3}}, {{-4, 1}, {7, 0}, {2, 2}}, {{3, -3}, {0, 0}, {-5, 1}}};

// ---------------------------------------------------------------- frame

// A child re-runs the load-time rule in a fresh image of this program with the
// environment given, and reports the processor count on its standard output.
TEST(AcceptanceFrame, ProcessorCountProbe) {
    if (std::getenv("ACC1_PROBE") == nullptr) return;  // only the re-executed child reports
    std::printf("processors=%d\n", ZelGetNumOfProcessors());
}

int ProcessorCountWith(const char* omp, const char* number) {
    int fds[2];
    if (pipe(fds) != 0) return -12345;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        omp ? setenv("OMP_NUM_THREADS", omp, 1) : unsetenv("OMP_NUM_THREADS");
        number ? setenv("NUMBER_OF_PROCESSORS", number, 1) : unsetenv("NUMBER_OF_PROCESSORS");
        setenv("ACC1_PROBE", "1", 1);
        unsetenv("GTEST_OUTPUT");  // the parent's report stays its own
        execl("/proc/self/exe", "child", "--gtest_filter=AcceptanceFrame.ProcessorCountProbe", nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const auto at = out.find("processors=");
    return at == std::string::npos ? -12345 : std::atoi(out.c_str() + at + 11);
}

TEST(AcceptanceFrame, ProcessorCountFromTheEnvironmentAtLoad) {
    struct Case {
        const char* omp;
        const char* number;
        int expected;
    } cases[] = {
        {"4", "8", 4},          {nullptr, "8", 8},         {nullptr, nullptr, 1},
        {"1234567890", "8", 8}, {nullptr, "abc", 1},       {"-2", nullptr, -2},
        {"abc", "8", 1},        {" 7threads", nullptr, 7}, {"123456789", "8", 123456789},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessorCountWith(c.omp, c.number), c.expected)
            << (c.omp ? c.omp : "-") << " / " << (c.number ? c.number : "-");
}

TEST(AcceptanceFrame, QueriesSettingsAndLastError) {
    EXPECT_EQ(ZelGetSolverPlatform(), 64);
    EXPECT_EQ(KivGetSolverPlatform(), 64);
    EXPECT_EQ(ZelGetSolverVersion(), 10011);
    EXPECT_EQ(KivGetSolverVersion(), 10011);
    EXPECT_EQ(KivGetNumOfProcessors(), ZelGetNumOfProcessors());
    EXPECT_EQ(ZelGetMaxThreds(), 1);

    // A kit routine that rejects an argument reports its position; reading
    // does not clear it.
    const int m = -1, n = 2, one = 1;
    const double alpha = 1, beta = 0, a[4] = {}, x[2] = {};
    double y[2] = {};
    dgemv_("N", &m, &n, &alpha, a, &one, x, &one, &beta, y, &one, 1);
    EXPECT_EQ(ZelGetLastError(), 2);
    EXPECT_EQ(ZelGetGError(), 2);
    const int32_t fourth = 4;
    xerbla_("DGEMM ", &fourth, 6);
    EXPECT_EQ(ZelGetLastError(), 4);
    EXPECT_EQ(ZelGetLastError(), 4);

    // The tolerance is seen through the Hermitian diagonal setter.
    MatrixOwner h = New(kHermitian, true, 2, 2);
    ZelSetEps(1e-13);
    const ZelComplex small{1, 1e-12}, tiny{1, 1e-14};
    struct Case {
        double eps, returned;
        const ZelComplex* value;
        int32_t status;
    } cases[] = {
        {-1.0, -1.0, &tiny, 1},                                  // refused: the default 1e-13 stays
        {-1.0, -1.0, &small, -99},   {1e-11, 1e-11, &small, 1},  // within a larger tolerance
        {0.0, 0.0, &tiny, -99},                                  // zero refuses any imaginary part
        {NAN, NAN, &small, 1},                                   // a NaN is stored: no comparison is above it
        {1e-13, 1e-13, &small, -99},
    };
    for (const auto& c : cases) {
        const double r = ZelSetEps(c.eps);
        EXPECT_TRUE(r == c.returned || (std::isnan(r) && std::isnan(c.returned)));
        EXPECT_EQ(ZelMatrixSetComplex(h.get(), c.value, 1, 1), c.status) << c.eps;
    }
}

TEST(AcceptanceFrame, VersionText) {
    char text[500];
    std::memset(text, 'x', sizeof text);
    const uint64_t n = GetMklVersion(text);
    ASSERT_LT(n, 500u);
    EXPECT_EQ(n, std::strlen(text));
    // "%d(%s %s)/%s": kit number, build date "Mmm dd yyyy" (day padded with
    // a blank), build time "hh:mm:ss", kit text.
    int number = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0, consumed = 0;
    char month[4] = {};
    EXPECT_EQ(std::sscanf(text, "%d(%3[A-Za-z] %2d %4d %2d:%2d:%2d)/%n", &number, month, &day, &year, &hours, &minutes,
                          &seconds, &consumed),
              7)
        << text;
    EXPECT_GT(consumed, 0);
    EXPECT_LT(static_cast<uint64_t>(consumed), n);  // a kit text follows
    const std::string s(text);
    EXPECT_EQ(s.find(")/") - s.find('('), 21u) << text;
}

int64_t Host(ZelNativeDataPointerFn* table, int32_t n, int64_t c, int64_t d) {
    if (table == nullptr) return 1000000 + n * 1000 + c * 10 + d;
    VectorOwner v(ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE));
    MatrixOwner m = New(kGeneral, false, 2, 2);
    const bool ok = table[0](reinterpret_cast<ZelArray*>(v.get())) == v->data &&
                    table[0](reinterpret_cast<ZelArray*>(m.get())) == m->data && table[0](nullptr) == nullptr;
    return ok ? n * 1000 + c * 10 + d : -1;
}

TEST(AcceptanceFrame, HandShake) {
    EXPECT_EQ(ZelInitNativeDll(Host, 0, 3, 4), 1000034);
    EXPECT_EQ(ZelInitNativeDll(Host, 5, 3, 4), 1034);  // the host sees count 1
    EXPECT_EQ(ZelInitNativeDll(Host, -7, -1, 2), 1000 - 10 + 2);
}

// ---------------------------------------------------------------- objects

TEST(AcceptanceObjects, MatrixCreationAndSizes) {
    struct Case {
        const char* name;
        int rows, cols, ku, kl;
        ZelTypeFlags flags;
        bool made;
        int size = 0, count = 0, capacity = 0;
        int upper = 0, lower = 0;  // band-size queries
    } cases[] = {
        {"3x4 symmetric", 3, 4, 0, 0, ZEL_DENSE | ZEL_SYMMETRIC | ZEL_DOUBLE, false},
        {"rows 0", 0, 4, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE, false},
        {"columns 0", 3, 0, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE, false},
        {"band ku < 0", 4, 4, -1, 0, ZEL_DENSE | ZEL_BAND | ZEL_DOUBLE, false},
        {"band kl < 0", 4, 4, 0, -1, ZEL_DENSE | ZEL_BAND | ZEL_DOUBLE, false},
        {"vector flags", 3, 3, 0, 0, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE, false},
        {"no storage", 3, 3, 0, 0, ZEL_GENERAL | ZEL_DOUBLE, false},
        {"dense of no kind", 3, 3, 0, 0, ZEL_MATRIX | ZEL_DENSE | ZEL_DOUBLE, false},
        {"general ignores band widths", 2, 2, -5, -5, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE, true, 4, 4, 4, 1, 1},
        {"sparse ignores band widths", 2, 2, -1, -1, ZEL_SPARSE | ZEL_GENERAL | ZEL_DOUBLE, true, 4, 2, 4, 1, 1},
        {"3x4 general", 3, 4, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE, true, 12, 12, 12, 3, 2},
        {"4 upper", 4, 4, 0, 0, ZEL_DENSE | ZEL_UPPER | ZEL_COMPLEX, true, 10, 10, 10, 3, 3},
        {"4 lower int", 4, 4, 0, 0, ZEL_DENSE | ZEL_LOWER | ZEL_INT, true, 10, 10, 10, 3, 3},
        {"4 Hermitian", 4, 4, 0, 0, ZEL_DENSE | ZEL_HERMITIAN | ZEL_COMPLEX, true, 10, 10, 10, 3, 3},
        {"5x5 band", 5, 5, 1, 2, ZEL_DENSE | ZEL_BAND | ZEL_DOUBLE, true, 20, 20, 20, 1, 2},
        {"6x4 band", 6, 4, 0, 3, ZEL_DENSE | ZEL_BAND | ZEL_COMPLEX, true, 16, 16, 16, 0, 3},
        {"4x4 sparse", 4, 4, 0, 0, ZEL_SPARSE | ZEL_GENERAL | ZEL_DOUBLE, true, 16, 4, 7, 3, 3},
        {"5x2 sparse", 5, 2, 0, 0, ZEL_SPARSE | ZEL_GENERAL | ZEL_DOUBLE, true, 10, 2, 4, 1, 4},
        {"4 sparse symmetric", 4, 4, 0, 0, ZEL_SPARSE | ZEL_SYMMETRIC | ZEL_DOUBLE, true, 10, 4, 7, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixOwner m(ZelMatrixAlloc(c.rows, c.cols, c.ku, c.kl, c.flags));
        ASSERT_EQ(m != nullptr, c.made);
        if (!m) continue;
        EXPECT_EQ(ZelGetType(m.get()), c.flags);
        EXPECT_EQ(ZelMatrixType(m.get()), c.flags);
        EXPECT_EQ(m->last_error, 0);
        EXPECT_EQ(ZelMatrixRows(m.get()), c.rows);
        EXPECT_EQ(ZelMatrixColumns(m.get()), c.cols);
        EXPECT_EQ(ZelMatrixSize(m.get()), c.rows * c.cols);
        EXPECT_EQ(ZelMatrixUpperBandSize(m.get()), c.upper);
        EXPECT_EQ(ZelMatrixLowerBandSize(m.get()), c.lower);
        EXPECT_EQ(m->size, c.size);
        EXPECT_EQ(m->count, c.count);
        EXPECT_EQ(m->capacity, c.capacity);
        const int width = (c.flags & ZEL_DOUBLE) ? 8 : (c.flags & ZEL_COMPLEX) ? 16 : 4;
        const auto* bytes = static_cast<const unsigned char*>(m->data);
        EXPECT_TRUE(std::all_of(bytes, bytes + c.capacity * width, [](unsigned char b) { return b == 0; }));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(m->data) % 16, 0u);
    }
}

TEST(AcceptanceObjects, NewSparseMatricesStoreTheirDiagonal) {
    struct Case {
        int rows, cols;
        std::vector<int> columns, starts, ends;
    } cases[] = {
        {4, 4, {1, 2, 3, 4}, {1, 2, 3, 4, 5}, {2, 3, 4, 5}},
        {5, 2, {1, 2}, {1, 2, 3, 3, 3, 3}, {2, 3, 3, 3, 3}},
        {2, 5, {1, 2}, {1, 2, 3}, {2, 3}},
        {1, 1, {1}, {1, 2}, {2}},
    };
    for (const auto& c : cases) {
        MatrixOwner m = New(kSparseGeneral, true, c.rows, c.cols);
        ASSERT_NE(m, nullptr);
        const int d = std::min(c.rows, c.cols);
        EXPECT_EQ(m->count, d);
        EXPECT_EQ(m->capacity, d + d / 2 + 1);
        EXPECT_EQ(Ints(m->u.csr.col_index, d), c.columns);
        EXPECT_EQ(Ints(m->u.csr.row_start, c.rows + 1), c.starts);
        EXPECT_EQ(Ints(m->u.csr.row_end, c.rows), c.ends);
        for (int k = 1; k <= d; ++k) {
            const ZelComplex z = ZelMatrixGetComplex(m.get(), k, k);
            EXPECT_EQ(z.re, 0.0);
            EXPECT_EQ(z.im, 0.0);
        }
        EXPECT_EQ(m->last_error, 0);  // all diagonal elements are stored
    }
}

TEST(AcceptanceObjects, VectorCreationReAllocAndClone) {
    constexpr ZelTypeFlags dense = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE, sparse = ZEL_VECTOR | ZEL_SPARSE | ZEL_DOUBLE;
    EXPECT_EQ(ZelVectorAlloc(0, dense), nullptr);
    EXPECT_EQ(ZelVectorAlloc(-3, sparse), nullptr);
    EXPECT_EQ(ZelVectorAlloc(4, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE), nullptr);
    EXPECT_EQ(ZelVectorAlloc(4, ZEL_VECTOR | ZEL_DOUBLE), nullptr);

    struct Alloc {
        int n;
        ZelTypeFlags flags;
        int size, capacity, count;
    } allocs[] = {
        {25, sparse, 25, 3, 0}, {1, sparse, 1, 1, 0}, {9, sparse, 9, 1, 0},
        {10, sparse, 10, 2, 0}, {6, dense, 6, 6, 6},  {3, ZEL_VECTOR | ZEL_DENSE | ZEL_INT, 3, 3, 3},
    };
    for (const auto& c : allocs) {
        VectorOwner v(ZelVectorAlloc(c.n, c.flags));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(ZelVectorType(v.get()), c.flags);
        EXPECT_EQ(v->size, c.size);
        EXPECT_EQ(v->capacity, c.capacity);
        EXPECT_EQ(v->count, c.count);
        EXPECT_EQ(ZelVectorRegisteredCount(v.get()), c.count);
    }

    // Re-allocation: same length keeps the contents, another gives zeros;
    // the last error is cleared in either case.
    VectorOwner d(ZelVectorAlloc(10, dense));
    ZelVectorSetDouble(d.get(), 7.5, 4);
    d->last_error = -5;
    EXPECT_EQ(ZelVectorReAlloc(d.get(), 10, 0), 0);
    EXPECT_EQ(d->last_error, 0);
    EXPECT_EQ(ZelVectorGetDouble(d.get(), 4), 7.5);
    EXPECT_EQ(ZelVectorReAlloc(d.get(), 12, 0), 0);
    EXPECT_EQ(d->size, 12);
    EXPECT_EQ(d->capacity, 12);
    EXPECT_EQ(d->count, 12);
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(ZelVectorGetDouble(d.get(), i), 0.0);

    struct Sparse {
        int n, capacity;
        int32_t status;
        int expected_capacity, expected_count;
    } sparse_cases[] = {
        {25, 5, 0, 5, 0},     // the argument wins when at least 1
        {25, 40, 0, 25, 0},   // cut to the length
        {100, 0, 0, 11, 0},   // n chooses the default; the length stays 25
        {-50, 0, -4, 11, 1},  // negative default capacity
        {11, 30, 0, 11, 1},   // n equal to the capacity: nothing changes
    };
    VectorOwner s(ZelVectorAlloc(25, sparse));
    for (const auto& c : sparse_cases) {
        ZelVectorSetDouble(s.get(), 1.0, 3);
        s->last_error = -5;
        EXPECT_EQ(ZelVectorReAlloc(s.get(), c.n, c.capacity), c.status) << c.n << "," << c.capacity;
        EXPECT_EQ(s->last_error, 0);
        EXPECT_EQ(s->size, 25);
        EXPECT_EQ(s->capacity, c.expected_capacity);
        EXPECT_EQ(s->count, c.expected_count);
    }
    ZelVector odd{};
    odd.type = ZEL_VECTOR | ZEL_DOUBLE;  // neither dense nor sparse
    EXPECT_EQ(ZelVectorReAlloc(&odd, 3, 0), -6);
    EXPECT_EQ(ZelVectorFree(&odd), -1);

    // Clones own their arrays and carry every field.
    ASSERT_EQ(ZelVectorReAlloc(s.get(), 25, 4), 0);
    ZelVectorSetDouble(s.get(), 2.0, 20);
    ZelVectorSetDouble(s.get(), 1.0, 5);
    s->last_error = -3;
    VectorOwner c(ZelVectorClone(s.get()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(s->last_error, 0);
    EXPECT_EQ(c->last_error, 0);
    EXPECT_EQ(c->type, s->type);
    EXPECT_EQ(c->size, s->size);
    EXPECT_EQ(c->capacity, s->capacity);
    EXPECT_EQ(c->count, 2);
    EXPECT_NE(c->data, s->data);
    EXPECT_NE(c->indices, s->indices);
    EXPECT_EQ(Ints(c->indices, 2), (std::vector<int>{5, 20}));
    ZelVectorSetDouble(s.get(), 9.0, 20);
    EXPECT_EQ(ZelVectorGetDouble(c.get(), 20), 2.0);
    MatrixOwner m = New(kGeneral, false, 2, 2);
    EXPECT_EQ(ZelVectorClone(reinterpret_cast<ZelVector*>(m.get())), nullptr);
    EXPECT_EQ(ZelVectorFree(nullptr), 0);
}

TEST(AcceptanceObjects, MatrixReAllocCloneExtendAndFree) {
    struct Case {
        const char* name;
        Kind kind;
        int (*realloc)(ZelMatrix*);
        int32_t status;
        int rows = 0, cols = 0, size = 0, ku = 0, kl = 0;
    } cases[] = {
        {"general 2x5", kGeneral, [](ZelMatrix* m) { return ZelMatrixDenseGeneralReAlloc(m, 2, 5); }, 0, 2, 5, 10},
        {"general 0 rows", kGeneral, [](ZelMatrix* m) { return ZelMatrixDenseGeneralReAlloc(m, 0, 5); }, -8},
        {"general 0 columns", kGeneral, [](ZelMatrix* m) { return ZelMatrixDenseGeneralReAlloc(m, 2, 0); }, -8},
        {"upper 5", kUpper, [](ZelMatrix* m) { return ZelMatrixDenseTriangleReAlloc(m, 5); }, 0, 5, 5, 15},
        {"Hermitian 0", kHermitian, [](ZelMatrix* m) { return ZelMatrixDenseTriangleReAlloc(m, 0); }, -8},
        // lower width before upper here
        {"band 4x6", kBand, [](ZelMatrix* m) { return ZelMatrixDenseBandReAlloc(m, 4, 6, 2, 0); }, 0, 4, 6, 18, 0, 2},
        {"band kl < 0", kBand, [](ZelMatrix* m) { return ZelMatrixDenseBandReAlloc(m, 4, 6, -1, 0); }, -8},
        {"band ku < 0", kBand, [](ZelMatrix* m) { return ZelMatrixDenseBandReAlloc(m, 4, 6, 0, -1); }, -8},
        {"sparse 2x3", kSparseGeneral, [](ZelMatrix* m) { return ZelMatrixSparseReAlloc(m, 2, 3); }, 0, 2, 3, 6},
        {"sparse 0", kSparseGeneral, [](ZelMatrix* m) { return ZelMatrixSparseReAlloc(m, 0, 3); }, -8},
        {"sparse symmetric 4", kSparseSymmetric, [](ZelMatrix* m) { return ZelMatrixSparseReAlloc(m, 4, 4); }, 0, 4, 4,
         10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixOwner m = New(c.kind, true, 3, 3);
        ASSERT_NE(m, nullptr);
        const ZelComplex one{1, 0};
        ZelMatrixSetComplex(m.get(), &one, 1, 1);
        m->last_error = -5;
        const void* old = m->data;
        ASSERT_EQ(c.realloc(m.get()), c.status);
        if (c.status != 0) {  // refused: old storage kept, code recorded
            EXPECT_EQ(m->last_error, c.status);
            EXPECT_EQ(m->data, old);
            EXPECT_EQ(m->rows, 3);
            EXPECT_EQ(ZelMatrixGetComplex(m.get(), 1, 1).re, 1.0);
            continue;
        }
        EXPECT_EQ(m->last_error, -5);  // a success leaves it as it was
        EXPECT_EQ(m->rows, c.rows);
        EXPECT_EQ(m->columns, c.cols);
        EXPECT_EQ(m->size, c.size);
        if (c.kind.Has(ZEL_BAND)) {
            EXPECT_EQ(ZelMatrixUpperBandSize(m.get()), c.ku);
            EXPECT_EQ(ZelMatrixLowerBandSize(m.get()), c.kl);
        }
        if (!c.kind.Sparse()) {
            EXPECT_EQ(m->capacity, c.size);
            EXPECT_EQ(m->count, c.size);
        }
        EXPECT_EQ(ZelMatrixGetComplex(m.get(), 1, 1).re, 0.0);  // contents not carried over
    }

    // Extended band: columns shifted down by kl, first kl places zero.
    MatrixOwner b = Make(kBand, false,
                         {{1, 2, 0, 0, 0}, {3, 4, 5, 0, 0}, {6, 7, 8, 9, 0}, {0, 10, 11, 12, 13}, {0, 0, 14, 15, 16}});
    b->last_error = -5;
    MatrixOwner e(ZelMatrixDenseBandExtend(b.get()));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, kBand.flags | ZEL_DOUBLE | ZEL_BAND_EXTENDED);
    EXPECT_EQ(e->size, 30);
    EXPECT_EQ(e->capacity, 30);
    EXPECT_EQ(e->count, 30);
    EXPECT_EQ(ZelMatrixUpperBandSize(e.get()), 1);
    EXPECT_EQ(ZelMatrixLowerBandSize(e.get()), 2);
    const auto* src = static_cast<const double*>(b->data);
    const auto* dst = static_cast<const double*>(e->data);
    for (int j = 0; j < 5; ++j)
        for (int r = 0; r < 6; ++r) EXPECT_EQ(dst[j * 6 + r], r < 2 ? 0.0 : src[j * 4 + r - 2]) << j << "," << r;
    EXPECT_EQ(Read(e.get()), Read(b.get()));
    EXPECT_EQ(ZelMatrixSetDouble(e.get(), 1, 3, 1), 6);

    // Clones copy the whole record, last error included, with arrays of their own.
    for (const Kind& k : {kBand, kSparseSymmetric, kHermitian}) {
        MatrixOwner m = Make(
            k, true,
            {{1, {2, 1}, 0, 0, 0}, {{2, -1}, 3, 4, 0, 0}, {5, 6, 7, 8, 0}, {0, 9, 10, 11, 12}, {0, 0, 13, 14, 15}});
        m->last_error = -3;
        MatrixOwner c(ZelMatrixClone(m.get()));
        ASSERT_NE(c, nullptr) << k.name;
        EXPECT_EQ(c->last_error, -3);
        EXPECT_EQ(std::memcmp(c.get(), m.get(), 8), 0);
        EXPECT_EQ(c->count, m->count);
        EXPECT_EQ(c->capacity, m->capacity);
        EXPECT_NE(c->data, m->data);
        EXPECT_EQ(Read(c.get()), Read(m.get()));
        if (k.Sparse()) {
            EXPECT_NE(c->u.csr.col_index, m->u.csr.col_index);
            EXPECT_EQ(Ints(c->u.csr.row_start, 6), Ints(m->u.csr.row_start, 6));
        }
        Set(m.get(), 2, 2, 100);
        EXPECT_EQ(ZelMatrixGetComplex(c.get(), 2, 2).re, 3.0);
    }
    VectorOwner v(ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE));
    EXPECT_EQ(ZelMatrixClone(reinterpret_cast<ZelMatrix*>(v.get())), nullptr);

    ZelMatrix odd{};
    odd.type = ZEL_GENERAL | ZEL_DOUBLE;  // neither dense nor sparse
    odd.rows = odd.columns = 1;
    EXPECT_EQ(ZelMatrixFree(&odd), -1);
    EXPECT_EQ(ZelMatrixFree(nullptr), 0);
    EXPECT_EQ(ZelMatrixClone(&odd), nullptr);
}

// ---------------------------------------------------------------- positions and access

TEST(AcceptanceAccess, DensePositions) {
    const Kind extended{"extended band", ZEL_DENSE | ZEL_BAND | ZEL_BAND_EXTENDED, 1, 2};
    struct Case {
        Kind kind;
        int rows, cols, i, j;
        int32_t expected;
    } cases[] = {
        {kLower, 4, 4, 3, 2, 6},     {kLower, 4, 4, 2, 3, -1},    {kLower, 4, 4, 4, 4, 10},
        {kUpper, 4, 4, 2, 3, 5},     {kUpper, 4, 4, 3, 2, -1},    {kSymmetric, 4, 4, 3, 2, 5},
        {kSymmetric, 4, 4, 2, 3, 5}, {kHermitian, 4, 4, 4, 1, 7}, {kBand, 5, 5, 1, 1, 2},
        {kBand, 5, 5, 3, 1, 4},      {kBand, 5, 5, 1, 3, -1},     {kBand, 5, 5, 5, 2, -1},
        {kBand, 5, 5, 4, 5, 17},     {extended, 5, 5, 3, 1, 6},   {extended, 5, 5, 1, 2, 9},
        {kGeneral, 3, 4, 2, 3, 8},   {kGeneral, 3, 4, 0, 1, -3},  {kGeneral, 3, 4, 1, 5, -3},
        {kGeneral, 3, 4, 4, 1, -3},  {kUpper, 4, 4, 1, 0, -3},
    };
    for (const auto& c : cases) {
        for (bool complex : {false, true}) {
            MatrixOwner m = New(c.kind, complex, c.rows, c.cols);
            ASSERT_NE(m, nullptr);
            m->last_error = -5;
            EXPECT_EQ(Set(m.get(), c.i, c.j, 3), c.expected) << c.kind.name << " (" << c.i << "," << c.j << ")";
            EXPECT_EQ(m->last_error, -5);  // matrix setters record nothing
        }
    }
    VectorOwner v(ZelVectorAlloc(4, ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX));
    const ZelComplex z{1, 2};
    for (auto [i, expected] : {std::pair{1, 1}, {4, 4}, {0, -3}, {5, -3}}) {
        v->last_error = -5;
        EXPECT_EQ(ZelVectorSetComplex(v.get(), &z, i), expected);
        EXPECT_EQ(v->last_error, expected < 0 ? expected : 0);
    }
}

TEST(AcceptanceAccess, GettersAndTheirFailureValues) {
    MatrixOwner sd = New(kSparseGeneral, false, 3, 3);
    MatrixOwner up = New(kUpper, false, 3, 3);
    MatrixOwner cx = New(kGeneral, true, 2, 2);
    ZelMatrixSetDouble(sd.get(), 4.5, 2, 3);
    ZelMatrixSetDouble(up.get(), -2.0, 1, 2);
    const ZelComplex w{1.5, -2.5};
    ZelMatrixSetComplex(cx.get(), &w, 2, 1);

    struct Case {
        ZelMatrix* m;
        int i, j;
        double value;  // NaN: the quiet NaN of the getters
        int32_t last_error;
    } doubles[] = {
        {sd.get(), 2, 3, 4.5, -5}, {sd.get(), 3, 1, 0.0, -1},  {sd.get(), 0, 1, NAN, -3},
        {sd.get(), 1, 4, NAN, -3}, {up.get(), 1, 2, -2.0, -5}, {up.get(), 2, 1, 0.0, -1},
    };
    for (const auto& c : doubles) {
        c.m->last_error = -5;
        const double x = ZelMatrixGetDouble(c.m, c.i, c.j);
        if (std::isnan(c.value)) EXPECT_EQ(Bits(x), kNaNBits);
        else EXPECT_EQ(x, c.value);
        EXPECT_EQ(c.m->last_error, c.last_error) << c.i << "," << c.j;
        // the double matrix read as complex: (x, 0), failures (NaN, 0)
        c.m->last_error = -5;
        const ZelComplex z = ZelMatrixGetComplex2(c.m, c.i, c.j);
        if (std::isnan(c.value)) EXPECT_EQ(Bits(z.re), kNaNBits);
        else EXPECT_EQ(z.re, c.value);
        EXPECT_EQ(Bits(z.im), Bits(0.0));
        EXPECT_EQ(c.m->last_error, c.last_error);
    }
    for (auto* get : {&ZelMatrixGetComplex, &ZelMatrixGetComplex2}) {
        ZelComplex z = get(cx.get(), 2, 1);
        EXPECT_EQ(z.re, 1.5);
        EXPECT_EQ(z.im, -2.5);
        z = get(cx.get(), 3, 1);
        EXPECT_EQ(Bits(z.re), kNaNBits);
        EXPECT_EQ(Bits(z.im), kNaNBits);
        EXPECT_EQ(cx->last_error, -3);
    }

    // Records of no storage kind, or a dense matrix of no kind: -7 for a
    // vector, -8 for a matrix.
    double place[2] = {1.5, 2.5};
    ZelVector nv{};
    nv.type = ZEL_VECTOR | ZEL_DOUBLE;
    nv.data = place;
    nv.size = nv.capacity = nv.count = 2;
    ZelMatrix nm{};
    nm.type = ZEL_MATRIX | ZEL_DENSE | ZEL_DOUBLE;
    nm.data = place;
    nm.size = nm.capacity = nm.count = 2;
    nm.rows = 2;
    nm.columns = 1;
    EXPECT_EQ(Bits(ZelVectorGetDouble(&nv, 1)), kNaNBits);
    EXPECT_EQ(nv.last_error, -7);
    EXPECT_EQ(ZelVectorSetDouble(&nv, 3.0, 1), -7);
    EXPECT_EQ(Bits(ZelMatrixGetDouble(&nm, 1, 1)), kNaNBits);
    EXPECT_EQ(nm.last_error, -8);
    nm.last_error = 0;
    EXPECT_EQ(ZelMatrixSetDouble(&nm, 3.0, 1, 1), -8);
    EXPECT_EQ(nm.last_error, 0);
    EXPECT_EQ(place[0], 1.5);
    EXPECT_EQ(ZelVectorRegisteredCount(&nv), 2);
    EXPECT_EQ(High(ZelVectorRegisteredIndex(&nv, 1)), -1);

    // Vectors: getters clear the last error on success.
    VectorOwner si(ZelVectorAlloc(6, ZEL_VECTOR | ZEL_SPARSE | ZEL_INT));
    VectorOwner sc(ZelVectorAlloc(6, ZEL_VECTOR | ZEL_SPARSE | ZEL_COMPLEX));
    VectorOwner dd(ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE));
    EXPECT_EQ(ZelVectorSetInt(si.get(), -17, 4), 1);
    EXPECT_EQ(ZelVectorSetComplex(sc.get(), &w, 2), 1);
    EXPECT_EQ(ZelVectorSetDouble(dd.get(), 0.25, 3), 3);
    struct VCase {
        int i;
        int32_t int_value;
        int32_t last_error;
    } ints[] = {{4, -17, 0}, {3, 0, -1}, {0, -9999, -3}, {7, -9999, -3}};
    for (const auto& c : ints) {
        si->last_error = -5;
        EXPECT_EQ(ZelVectorGetInt(si.get(), c.i), c.int_value) << c.i;
        EXPECT_EQ(si->last_error, c.last_error);
    }
    EXPECT_EQ(ZelVectorGetDouble(dd.get(), 3), 0.25);
    EXPECT_EQ(dd->last_error, 0);
    EXPECT_EQ(Bits(ZelVectorGetDouble(dd.get(), 4)), kNaNBits);
    EXPECT_EQ(dd->last_error, -3);
    ZelComplex z = ZelVectorGetComplex(sc.get(), 5);
    EXPECT_EQ(z.re, 0.0);
    EXPECT_EQ(z.im, 0.0);
    EXPECT_EQ(sc->last_error, -1);
    z = ZelVectorGetComplex(sc.get(), -1);
    EXPECT_EQ(Bits(z.re), kNaNBits);
    EXPECT_EQ(Bits(z.im), kNaNBits);
    z = ZelVectorGetComplex(sc.get(), 2);
    EXPECT_EQ(z.re, 1.5);
    EXPECT_EQ(z.im, -2.5);
    EXPECT_EQ(sc->last_error, 0);
}

TEST(AcceptanceAccess, HermitianRules) {
    for (const Kind& k : {kHermitian, kSparseHermitian}) {
        SCOPED_TRACE(k.name);
        MatrixOwner h = New(k, true, 3, 3);
        const ZelComplex refused{2, 1e-12}, nearly{2, 1e-14}, nan_im{4, NAN}, below{1, 2};
        const int count = h->count;
        EXPECT_EQ(ZelMatrixSetComplex(h.get(), &refused, 2, 2), -99);
        EXPECT_EQ(ZelMatrixGetComplex(h.get(), 2, 2).re, 0.0);
        EXPECT_GE(ZelMatrixSetComplex(h.get(), &nearly, 2, 2), 1);
        EXPECT_GE(ZelMatrixSetComplex(h.get(), &nan_im, 3, 3), 1);
        const auto* data = static_cast<const ZelComplex*>(h->data);
        const int p22 = ZelMatrixSetComplex(h.get(), &nearly, 2, 2), p33 = ZelMatrixSetComplex(h.get(), &nan_im, 3, 3);
        EXPECT_EQ(Bits(data[p22 - 1].im), Bits(0.0));  // stored with imaginary part 0
        EXPECT_EQ(Bits(data[p33 - 1].im), Bits(0.0));
        EXPECT_EQ(data[p22 - 1].re, 2.0);

        // (3, 1) stores the conjugate at (1, 3) and reads back as given.
        const int p31 = ZelMatrixSetComplex(h.get(), &below, 3, 1);
        EXPECT_EQ(ZelMatrixSetComplex(h.get(), &below, 1, 3), p31);
        ZelMatrixSetComplex(h.get(), &below, 3, 1);
        data = static_cast<const ZelComplex*>(h->data);
        EXPECT_EQ(data[p31 - 1].re, 1.0);
        EXPECT_EQ(data[p31 - 1].im, -2.0);
        ZelComplex r = ZelMatrixGetComplex(h.get(), 3, 1);
        EXPECT_EQ(r.re, 1.0);
        EXPECT_EQ(r.im, 2.0);
        r = ZelMatrixGetComplex2(h.get(), 1, 3);
        EXPECT_EQ(r.im, -2.0);
        EXPECT_EQ(h->count, k.Sparse() ? count + 1 : count);

        // A diagonal element read back has imaginary part 0 whatever is stored.
        const int q22 = ZelMatrixSetComplex(h.get(), &nearly, 2, 2);  // positions move on sparse insertion
        const_cast<ZelComplex*>(static_cast<const ZelComplex*>(h->data))[q22 - 1].im = 5.0;
        EXPECT_EQ(ZelMatrixGetComplex(h.get(), 2, 2).im, 0.0);
    }
}

TEST(AcceptanceAccess, SparseInsertionAndGrowth) {
    // Overwriting a stored zero, then inserting into a row.
    MatrixOwner m = New(kSparseGeneral, false, 3, 3);
    EXPECT_EQ(ZelMatrixSetDouble(m.get(), 5.0, 2, 2), 2);
    EXPECT_EQ(m->count, 3);
    EXPECT_EQ(ZelMatrixSetDouble(m.get(), 7.0, 1, 3), 2);
    EXPECT_EQ(m->count, 4);
    EXPECT_EQ(Ints(m->u.csr.row_start, 4), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(Ints(m->u.csr.row_end, 3), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(Ints(m->u.csr.col_index, 4), (std::vector<int>{1, 3, 2, 3}));
    EXPECT_EQ(ZelMatrixGetDouble(m.get(), 2, 2), 5.0);
    EXPECT_EQ(ZelMatrixGetDouble(m.get(), 1, 3), 7.0);

    // A row that holds nothing takes its element at the row's start.
    MatrixOwner tall = New(kSparseGeneral, false, 5, 2);
    EXPECT_EQ(ZelMatrixSetDouble(tall.get(), 4.0, 4, 2), 3);
    EXPECT_EQ(Ints(tall->u.csr.row_start, 6), (std::vector<int>{1, 2, 3, 3, 4, 4}));
    EXPECT_EQ(Ints(tall->u.csr.row_end, 5), (std::vector<int>{2, 3, 3, 4, 4}));
    EXPECT_EQ(ZelMatrixSetDouble(tall.get(), 1.0, 4, 1), 3);
    EXPECT_EQ(ZelMatrixGetDouble(tall.get(), 4, 2), 4.0);

    // Triangular kinds refuse the other triangle even with insertion.
    MatrixOwner lo = New(kSparseLower, false, 3, 3);
    EXPECT_EQ(ZelMatrixSetDouble(lo.get(), 1.0, 1, 2), -1);
    EXPECT_EQ(lo->count, 3);

    // Matrix growth: count + max(rows, columns, count/5) + 1, cut to the size limit.
    MatrixOwner g = New(kSparseGeneral, false, 4, 4);  // capacity 7, count 4
    for (auto [i, j] : {std::pair{1, 2}, {2, 3}, {3, 4}}) ZelMatrixSetDouble(g.get(), 1.0, i, j);
    EXPECT_EQ(g->capacity, 7);
    ZelMatrixSetDouble(g.get(), 1.0, 4, 1);
    EXPECT_EQ(g->count, 8);
    EXPECT_EQ(g->capacity, 12);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) ZelMatrixSetDouble(g.get(), 10 * i + j, i, j);
    EXPECT_EQ(g->count, 16);
    EXPECT_EQ(g->capacity, 16);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(ZelMatrixGetDouble(g.get(), i, j), 10 * i + j);

    // Vectors: insertion before the last index moves 4-byte values; growth
    // by a tenth plus one, cut to the length.
    VectorOwner v(ZelVectorAlloc(25, ZEL_VECTOR | ZEL_SPARSE | ZEL_INT));
    struct Step {
        int index, value, position, capacity;
    } steps[] = {{20, 200, 1, 3}, {5, 50, 1, 3}, {12, 120, 2, 3}, {1, 10, 1, 4}, {25, 250, 5, 5}, {13, 130, 4, 6}};
    for (const auto& s : steps) {
        EXPECT_EQ(ZelVectorSetInt(v.get(), s.value, s.index), s.position) << s.index;
        EXPECT_EQ(v->capacity, s.capacity);
    }
    EXPECT_EQ(Ints(v->indices, 6), (std::vector<int>{1, 5, 12, 13, 20, 25}));
    EXPECT_EQ(Ints(static_cast<const int32_t*>(v->data), 6), (std::vector<int>{10, 50, 120, 130, 200, 250}));
    for (int i = 1; i <= 25; ++i) ZelVectorSetInt(v.get(), i, i);
    EXPECT_EQ(v->capacity, 25);
    EXPECT_EQ(v->count, 25);
    EXPECT_EQ(ZelVectorSetInt(v.get(), 1, 26), -3);
    EXPECT_EQ(v->last_error, -3);
}

TEST(AcceptanceAccess, StoredElementWalk) {
    for (const Kind& k : kAllKinds) {
        SCOPED_TRACE(k.name);
        const Full lit = {{1, 0, 3, 4, 0}, {0, 2, 0, 5, 6}, {7, 0, 8, 0, 9}, {0, 1, 0, 2, 0}, {3, 0, 4, 0, 5}};
        MatrixOwner m = Make(k, false, lit);
        ASSERT_NE(m, nullptr);
        for (int r = 1; r <= 5; ++r) {
            std::vector<int> expected;
            for (int c = 1; c <= 5; ++c)
                if (k.Stores(r, c) && (!k.Sparse() || r == c || lit[r - 1][c - 1] != Cx())) expected.push_back(c);
            const int n = ZelMatrixRegisteredCount(m.get(), r);
            std::vector<int> cols;
            for (int q = 1; q <= n; ++q) {
                const ZelRegisteredEntry e = ZelMatrixRegisteredIndex(m.get(), r, q);
                cols.push_back(Low(e));
                // the walk's position is the element's own
                EXPECT_EQ(High(e), ZelMatrixSetDouble(m.get(), ZelMatrixGetDouble(m.get(), r, Low(e)), r, Low(e)));
            }
            EXPECT_EQ(cols, expected) << "row " << r;
            for (int q : {0, n + 1, -1}) {
                const ZelRegisteredEntry none = ZelMatrixRegisteredIndex(m.get(), r, q);
                EXPECT_EQ(High(none), -1);
                EXPECT_EQ(Low(none), q);
            }
        }
        EXPECT_EQ(ZelMatrixRegisteredCount(m.get(), 0), 0);
        EXPECT_EQ(ZelMatrixRegisteredCount(m.get(), 6), 0);
        EXPECT_EQ(High(ZelMatrixRegisteredIndex(m.get(), 6, 1)), -1);
    }
    MatrixOwner b = New({"band", ZEL_DENSE | ZEL_BAND, 2, 2}, false, 3, 3);
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(ZelMatrixRegisteredCount(b.get(), r), 3);
    MatrixOwner wide = New({"band", ZEL_DENSE | ZEL_BAND, 0, 0}, false, 2, 6);
    EXPECT_EQ(ZelMatrixRegisteredCount(wide.get(), 2), 1);
    MatrixOwner tall = New({"band", ZEL_DENSE | ZEL_BAND, 0, 0}, false, 6, 2);
    EXPECT_EQ(ZelMatrixRegisteredCount(tall.get(), 4), 0);

    VectorOwner d(ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE));
    VectorOwner s(ZelVectorAlloc(9, ZEL_VECTOR | ZEL_SPARSE | ZEL_DOUBLE));
    ZelVectorSetDouble(s.get(), 1, 8);
    ZelVectorSetDouble(s.get(), 1, 2);
    EXPECT_EQ(ZelVectorRegisteredCount(d.get()), 3);
    EXPECT_EQ(ZelVectorRegisteredCount(s.get()), 2);
    EXPECT_EQ(ZelVectorRegisteredCount(nullptr), -7);
    struct Case {
        ZelVector* v;
        int k, index, position;
    } cases[] = {{d.get(), 2, 2, 2},  {s.get(), 1, 2, 1},  {s.get(), 2, 8, 2},
                 {s.get(), 0, 0, -1}, {s.get(), 3, 3, -1}, {d.get(), 4, 4, -1}};
    for (const auto& c : cases) {
        const ZelRegisteredEntry e = ZelVectorRegisteredIndex(c.v, c.k);
        EXPECT_EQ(Low(e), c.index) << c.k;
        EXPECT_EQ(High(e), c.position) << c.k;
    }
}

// ---------------------------------------------------------------- copy, transpose, sub-matrix, norms

TEST(AcceptanceCopy, CopyCarriesWhatTheDestinationHolds) {
    const Full sym = {{1, {2, 1}, {3, -2}}, {{9, 9}, 4, {5, 3}}, {{9, 9}, {9, 9}, 6}};  // lower part unused
    const Full gen = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    struct Case {
        const char* name;
        Kind from, to;
        bool complex;
        const Full* source;
        Full expected;
        const Full* fill = &kMinusOnes;  // the destination's stored places before the copy
    } cases[] = {
        {"symmetric to general", kSymmetric, kGeneral, false, &sym, {{1, 2, 3}, {2, 4, 5}, {3, 5, 6}}},
        {"symmetric to upper", kSymmetric, kUpper, false, &sym, {{1, 2, 3}, {0, 4, 5}, {0, 0, 6}}},
        {"general to symmetric", kGeneral, kSymmetric, false, &gen, {{1, 4, 7}, {4, 5, 8}, {7, 8, 9}}},
        {"general to lower", kGeneral, kLower, false, &gen, {{1, 0, 0}, {4, 5, 0}, {7, 8, 9}}},
        {"general to band",
         kGeneral,
         {"band", ZEL_DENSE | ZEL_BAND, 0, 1},
         false,
         &gen,
         {{1, 0, 0}, {4, 5, 0}, {0, 8, 9}}},
        {"band to general", kBandUpper1, kGeneral, true, &gen, {{1, 2, 0}, {0, 5, 6}, {0, 0, 9}}},
        {"extended band to lower", kExtendedBand, kLower, false, &gen, {{1, 0, 0}, {4, 5, 0}, {0, 8, 9}}},
        {"complex symmetric to general",
         kSymmetric,
         kGeneral,
         true,
         &sym,
         {{1, {2, 1}, {3, -2}}, {{2, 1}, 4, {5, 3}}, {{3, -2}, {5, 3}, 6}}},
        {"Hermitian to general",
         kHermitian,
         kGeneral,
         true,
         &sym,
         {{1, {2, 1}, {3, -2}}, {{2, -1}, 4, {5, 3}}, {{3, 2}, {5, -3}, 6}}},
        // Sparse destinations keep their structure.
        {"sparse symmetric to sparse general",
         kSparseSymmetric,
         kSparseGeneral,
         false,
         &sym,
         {{1, 0, 3}, {0, 4, 0}, {0, 0, 6}},
         &kCornerAndDiagonal},
        {"general to sparse symmetric",
         kGeneral,
         kSparseSymmetric,
         true,
         &gen,
         {{1, 0, 7}, {0, 5, 0}, {7, 0, 9}},
         &kCornerAndDiagonal},
        // A complex Hermitian destination takes its stored triangle only: the
        // later row's value landing unchanged on the mirror would conjugate it.
        {"general to sparse Hermitian",
         kGeneral,
         kSparseHermitian,
         true,
         &gen,
         {{1, 0, 3}, {0, 5, 0}, {3, 0, 9}},
         &kCornerAndDiagonal},
        {"general to Hermitian", kGeneral, kHermitian, true, &gen, {{1, 2, 3}, {2, 5, 6}, {3, 6, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixOwner s = Make(c.from, c.complex, *c.source);
        MatrixOwner d = Make(c.to, c.complex, *c.fill);
        const int count = d->count;
        EXPECT_EQ(ZelMatrixCopy(d.get(), s.get()), 0);
        EXPECT_EQ(Read(d.get()), c.expected);
        EXPECT_EQ(d->count, count);
    }

    // Shapes: the common leading block, the rest zero.
    MatrixOwner small = Make(kGeneral, false, {{1, 2}, {3, 4}});
    MatrixOwner big = Make(kGeneral, false, {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
    EXPECT_EQ(ZelMatrixCopy(big.get(), small.get()), 0);
    EXPECT_EQ(Read(big.get()), (Full{{1, 2, 0}, {3, 4, 0}, {0, 0, 0}}));
    MatrixOwner g = Make(kGeneral, false, gen);
    EXPECT_EQ(ZelMatrixCopy(small.get(), g.get()), 0);
    EXPECT_EQ(Read(small.get()), (Full{{1, 2}, {4, 5}}));

    // Double into complex and back: -1, nothing changed.
    MatrixOwner cd = Make(kGeneral, true, {{{1, 1}, 2}, {3, 4}});
    EXPECT_EQ(ZelMatrixCopy(cd.get(), small.get()), -1);
    EXPECT_EQ(ZelMatrixCopy(small.get(), cd.get()), -1);
    EXPECT_EQ(Read(cd.get()), (Full{{{1, 1}, 2}, {3, 4}}));
    EXPECT_EQ(Read(small.get()), (Full{{1, 2}, {4, 5}}));
}

TEST(AcceptanceCopy, TransposeAndSubMatrix) {
    const Full h = {{1, {2, 1}, {3, -2}}, {{0, 0}, 4, {5, 3}}, {{0, 0}, {0, 0}, 6}};
    const Full gen23 = {{{1, 1}, {2, -1}, 3}, {4, {5, 2}, {6, -3}}};
    struct Case {
        const char* name;
        Kind kind;
        const Full* source;
        int conjugate;
        int rows, cols;  // destination
    } cases[] = {
        {"Hermitian, conjugated", kHermitian, &h, 1, 3, 3},
        {"Hermitian, plain", kHermitian, &h, 0, 3, 3},
        {"sparse Hermitian, conjugated", kSparseHermitian, &h, 1, 3, 3},
        {"symmetric, plain", kSymmetric, &h, 0, 3, 3},
        {"symmetric, conjugated", kSymmetric, &h, 1, 3, 3},
        {"general 2x3, conjugated", kGeneral, &gen23, 1, 3, 2},
        {"general 2x3 into 4x3, plain", kGeneral, &gen23, 0, 4, 3},
        {"upper, plain", kUpper, &h, 0, 3, 3},
        {"sparse general 2x3, conjugated", kSparseGeneral, &gen23, 1, 3, 2},
        {"band 2x3, conjugated", kBand, &gen23, 1, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixOwner s = Make(c.kind, true, *c.source);
        const Full full = Model(c.kind, true, *c.source);
        MatrixOwner d = New(kGeneral, true, c.rows, c.cols);
        Set(d.get(), c.rows, c.cols, 99);
        EXPECT_EQ(ZelMatrixTranspose(d.get(), s.get(), c.conjugate), 0);
        Full expected(c.rows, std::vector<Cx>(c.cols));
        for (size_t i = 0; i < full.size(); ++i)
            for (size_t j = 0; j < full[0].size(); ++j)
                expected[j][i] = c.conjugate ? std::conj(full[i][j]) : full[i][j];
        EXPECT_EQ(Read(d.get()), expected);
    }

    // Sub-matrix: the block from (r0, c0), zero beyond the source.
    const Full gen = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    struct Block {
        Kind from, to;
        int r0, c0;
        Full expected;
    } blocks[] = {
        {kGeneral, kGeneral, 2, 2, {{5, 6, 0}, {8, 9, 0}, {0, 0, 0}}},
        {kGeneral, kGeneral, 1, 1, gen},
        {kGeneral, kUpper, 2, 1, {{4, 5, 6}, {0, 8, 9}, {0, 0, 0}}},
        {kGeneral, kSymmetric, 1, 1, {{1, 4, 7}, {4, 5, 8}, {7, 8, 9}}},  // the later row wins on the mirror
        {kGeneral, kSymmetric, 2, 2, {{5, 8, 0}, {8, 9, 0}, {0, 0, 0}}},
        {kUpper, kSymmetric, 1, 1, {{1, 2, 3}, {2, 5, 6}, {3, 6, 9}}},  // nothing stored below to win
        {kSymmetric, kGeneral, 2, 1, {{2, 5, 6}, {3, 6, 9}, {0, 0, 0}}},
        {kSparseLower, kGeneral, 1, 2, {{0, 0, 0}, {5, 0, 0}, {8, 9, 0}}},
        {kGeneral, kGeneral, 0, 0, {{0, 0, 0}, {0, 1, 2}, {0, 4, 5}}},
    };
    for (const auto& c : blocks) {
        SCOPED_TRACE(std::string(c.from.name) + " -> " + c.to.name);
        MatrixOwner s = Make(c.from, false, gen);
        MatrixOwner d = Make(c.to, false, {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}});
        EXPECT_EQ(ZelMatrixSubMatrix(d.get(), c.r0, c.c0, s.get()), 0);
        EXPECT_EQ(Read(d.get()), c.expected);
    }
    MatrixOwner hs = Make(kHermitian, true, h);
    MatrixOwner hd = New(kGeneral, true, 2, 2);
    EXPECT_EQ(ZelMatrixSubMatrix(hd.get(), 2, 1, hs.get()), 0);
    EXPECT_EQ(Read(hd.get()), (Full{{{2, -1}, 4}, {{3, 2}, {5, -3}}}));
}

TEST(AcceptanceCopy, Norms) {
    const Full gen = {{1, -2, 3}, {4, 5, -6}, {7, -8, 9}};
    const Full cx = {{{3, 4}, 0, {0, -2}}, {{1, 0}, {-6, 8}, 0}, {0, {5, 12}, 1}};
    struct Case {
        const char* name;
        Kind kind;
        bool complex;
        const Full* lit;
        double one, inf, frobenius;
        int32_t one_last_error;  // left by the one-norm (-5: untouched)
    } cases[] = {
        {"general", kGeneral, false, &gen, 18, 24, std::sqrt(285.0), -5},
        {"upper", kUpper, false, &gen, 18, 11, std::sqrt(1 + 4 + 9 + 25 + 36 + 81.0), -1},
        {"lower", kLower, false, &gen, 13, 24, std::sqrt(1 + 16 + 25 + 49 + 64 + 81.0), -1},
        // symmetric from the upper triangle: {{1,-2,3},{-2,5,-6},{3,-6,9}}
        {"symmetric", kSymmetric, false, &gen, 18, 18, std::sqrt(1 + 25 + 81 + 2 * (4 + 9 + 36.0)), -5},
        {"sparse symmetric", kSparseSymmetric, false, &gen, 18, 18, std::sqrt(1 + 25 + 81 + 2 * (4 + 9 + 36.0)), -5},
        {"band ku 1 kl 0",
         {"band", ZEL_DENSE | ZEL_BAND, 1, 0},
         false,
         &gen,
         15,
         11,
         std::sqrt(1 + 4 + 25 + 36 + 81.0),
         -1},
        {"complex general", kGeneral, true, &cx, 23, 14, std::sqrt(25 + 4 + 1 + 100 + 169 + 1.0), -5},
        // Hermitian: diagonal 3, -6, 1 (real parts), upper (1,3) = -2i, (1,2) = 0, (2,3) = 0
        {"Hermitian", kHermitian, true, &cx, 6, 6, std::sqrt(9 + 36 + 1 + 2 * 4.0), -5},
        {"sparse general", kSparseGeneral, true, &cx, 23, 14, std::sqrt(25 + 4 + 1 + 100 + 169 + 1.0), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixOwner m = Make(c.kind, c.complex, *c.lit);
        m->last_error = -5;
        EXPECT_DOUBLE_EQ(ZelGetENorm(m.get()), c.frobenius);
        EXPECT_EQ(m->last_error, -5);
        EXPECT_DOUBLE_EQ(ZelGetInfNorm(m.get()), c.inf);
        EXPECT_DOUBLE_EQ(ZelGet1Norm(m.get()), c.one);
        EXPECT_EQ(m->last_error, c.one_last_error);
    }
    // The infinity-norm reads the unstored part of a mirrored row through
    // positions: a sparse place that holds nothing leaves -1.
    MatrixOwner gap = Make(kSparseSymmetric, false, {{1, 0, 2}, {0, 3, 0}, {2, 0, 4}});
    gap->last_error = -5;
    EXPECT_EQ(ZelGetInfNorm(gap.get()), 6.0);
    EXPECT_EQ(gap->last_error, -1);
    for (const Kind& k : kAllKinds) {
        MatrixOwner z = New(k, true, 3, 3);
        EXPECT_EQ(ZelGet1Norm(z.get()), 0.0) << k.name;
        EXPECT_EQ(ZelGetInfNorm(z.get()), 0.0);
        EXPECT_EQ(ZelGetENorm(z.get()), 0.0);
    }
}

// ---------------------------------------------------------------- arithmetic and comparison

struct PairCase {
    Kind a, b;
    bool complex;
};

std::vector<PairCase> Pairs() {
    std::vector<PairCase> pairs;
    const Kind doubles[] = {kGeneral, kSymmetric, kUpper, kBand, kSparseGeneral, kSparseSymmetric, kSparseLower};
    const Kind complexes[] = {kGeneral, kHermitian, kSymmetric, kSparseHermitian, kLower, kSparseGeneral};
    for (const Kind& a : doubles)
        for (const Kind& b : doubles) pairs.push_back({a, b, false});
    for (const Kind& a : complexes)
        for (const Kind& b : complexes) pairs.push_back({a, b, true});
    return pairs;
}

TEST(AcceptanceArithmetic, SumsAndProductsOfFullMatrices) {
    for (const auto& p : Pairs()) {
        SCOPED_TRACE(std::string(p.a.name) + " with " + p.b.name + (p.complex ? ", complex" : ", double"));
        MatrixOwner a = Make(p.a, p.complex, kA), b = Make(p.b, p.complex, kB);
        const Full fa = Model(p.a, p.complex, kA), fb = Model(p.b, p.complex, kB);
        MatrixOwner c = Make(kGeneral, p.complex, {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}});

        for (double x : {1.0, -2.0, 0.0}) {
            ASSERT_EQ(ZelMatMatAdd(c.get(), a.get(), b.get(), x), 0);
            Full expected = fa;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) expected[i][j] += x * fb[i][j];
            EXPECT_EQ(Read(c.get()), expected) << "x = " << x;
        }
        for (int conjugate : {0, 1}) {
            ASSERT_EQ(ZelMatMatMul(c.get(), a.get(), b.get(), conjugate), 0);
            EXPECT_EQ(Read(c.get()), Product(conjugate ? Conj(fa) : fa, fb)) << "conjugate " << conjugate;
        }
        EXPECT_EQ(c->last_error, 0);
    }

    // Rectangular operands: (2 x 3)(3 x 4) and a sum of 2 x 3 matrices.
    const Full a23 = {{{1, 2}, 0, 3}, {-1, {0, 4}, 2}};
    const Full b34 = {{1, 2, 0, 0}, {{0, -1}, 3, 4, 0}, {0, {5, 5}, 6, 7}};
    for (const Kind& ka : {kGeneral, kSparseGeneral, kBand}) {
        for (const Kind& kb : {kGeneral, kSparseGeneral, kBand}) {
            SCOPED_TRACE(std::string(ka.name) + " times " + kb.name);
            MatrixOwner a = Make(ka, true, a23), b = Make(kb, true, b34), c = New(kGeneral, true, 2, 4);
            ASSERT_EQ(ZelMatMatMul(c.get(), a.get(), b.get(), 1), 0);
            EXPECT_EQ(Read(c.get()), Product(Conj(Model(ka, true, a23)), Model(kb, true, b34)));
            MatrixOwner b23 = Make(kb, true, a23), c23 = New(kGeneral, true, 2, 3);
            ASSERT_EQ(ZelMatMatAdd(c23.get(), a.get(), b23.get(), 0.5), 0);
            Full sum = Model(ka, true, a23);
            const Full fb = Model(kb, true, a23);
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 3; ++j) sum[i][j] += 0.5 * fb[i][j];
            EXPECT_EQ(Read(c23.get()), sum);
        }
    }
}

TEST(AcceptanceArithmetic, MatrixVectorProducts) {
    const std::vector<Cx> xs = {{1, -1}, {0, 0}, {-2, 3}};
    for (const auto& p : Pairs()) {
        if (std::strcmp(p.a.name, p.b.name) != 0) continue;  // one operand kind per case
        for (bool sparse_x : {false, true}) {
            SCOPED_TRACE(std::string(p.a.name) + (p.complex ? ", complex" : ", double") +
                         (sparse_x ? ", sparse x" : ", dense x"));
            MatrixOwner a = Make(p.a, p.complex, kA);
            const Full fa = Model(p.a, p.complex, kA);
            const ZelTypeFlags e = Elem(p.complex);
            VectorOwner x(ZelVectorAlloc(3, ZEL_VECTOR | (sparse_x ? ZEL_SPARSE : ZEL_DENSE) | e));
            for (int i = 1; i <= 3; ++i) {
                const Cx v = p.complex ? xs[i - 1] : Cx(xs[i - 1].real());
                if (sparse_x && v == Cx()) continue;
                const ZelComplex z{v.real(), v.imag()};
                p.complex ? ZelVectorSetComplex(x.get(), &z, i) : ZelVectorSetDouble(x.get(), v.real(), i);
            }
            std::vector<Cx> fx(3);
            for (int i = 0; i < 3; ++i) fx[i] = p.complex ? xs[i] : Cx(xs[i].real());
            VectorOwner y(ZelVectorAlloc(4, ZEL_VECTOR | ZEL_DENSE | e));  // one place longer than needed
            for (int conjugate : {0, 1}) {
                for (int i = 1; i <= 4; ++i) {
                    const ZelComplex nine{9, 9};
                    p.complex ? ZelVectorSetComplex(y.get(), &nine, i) : ZelVectorSetDouble(y.get(), 9, i);
                }
                auto get = [&](int i) {
                    if (!p.complex) return Cx(ZelVectorGetDouble(y.get(), i));
                    const ZelComplex z = ZelVectorGetComplex(y.get(), i);
                    return Cx(z.re, z.im);
                };
                ASSERT_EQ(ZelMatVecMul(y.get(), a.get(), x.get(), conjugate), 0);
                for (int i = 0; i < 3; ++i) {
                    Cx s;
                    for (int j = 0; j < 3; ++j) s += (conjugate ? std::conj(fa[i][j]) : fa[i][j]) * fx[j];
                    EXPECT_EQ(get(i + 1), s) << "A x, row " << i + 1 << ", conjugate " << conjugate;
                }
                EXPECT_EQ(get(4), Cx()) << "beyond A's rows";
                ASSERT_EQ(ZelVecMatMul(y.get(), x.get(), a.get(), conjugate), 0);
                for (int j = 0; j < 3; ++j) {
                    Cx s;
                    for (int i = 0; i < 3; ++i) s += (conjugate ? std::conj(fx[i]) : fx[i]) * fa[i][j];
                    EXPECT_EQ(get(j + 1), s) << "x A, column " << j + 1 << ", conjugate " << conjugate;
                }
                EXPECT_EQ(get(4), Cx());
            }
        }
    }
}

TEST(AcceptanceArithmetic, ChecksAndTheirLastErrors) {
    MatrixOwner a = Make(kGeneral, false, {{1, 2, 3}, {4, 5, 6}});
    MatrixOwner b = Make(kGeneral, false, {{1, 2, 3}, {4, 5, 6}});
    MatrixOwner c23 = New(kGeneral, false, 2, 3);
    MatrixOwner c22 = New(kGeneral, false, 2, 2);
    MatrixOwner csym = New(kSymmetric, false, 2, 2);
    MatrixOwner cx = New(kGeneral, true, 2, 3);
    MatrixOwner cs = New(kSparseGeneral, false, 2, 3);
    VectorOwner v(ZelVectorAlloc(3, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE));
    auto* vm = reinterpret_cast<ZelMatrix*>(v.get());
    struct Case {
        const char* name;
        ZelMatrix *c, *a, *b;
        int32_t add, add_error, mul, mul_error;  // status and C's last error after (-5: untouched)
    } cases[] = {
        {"C a vector", vm, a.get(), b.get(), -8, 0, -8, 0},
        {"A a vector", c23.get(), vm, b.get(), -8, -8, -8, -8},
        {"B a vector", c23.get(), a.get(), vm, -8, -8, -8, -8},
        {"mixed elements", c23.get(), a.get(), cx.get(), -6, -6, -6, -6},
        {"complex C", cx.get(), a.get(), b.get(), -6, -6, -6, -6},
        {"symmetric C", csym.get(), a.get(), b.get(), -6, -6, -6, -6},
        {"sparse C", cs.get(), a.get(), b.get(), -6, -6, -6, -6},
        {"sizes", c22.get(), a.get(), b.get(), -4, 0, -4, -4},
        {"2x3 times 2x3", c23.get(), a.get(), b.get(), 0, 0, -4, -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool c_is_vector = c.c == vm;
        c.c->last_error = -5;
        EXPECT_EQ(ZelMatMatAdd(c.c, c.a, c.b, 1.0), c.add);
        EXPECT_EQ(c.c->last_error, c_is_vector ? -5 : c.add_error);
        c.c->last_error = -5;
        EXPECT_EQ(ZelMatMatMul(c.c, c.a, c.b, 0), c.mul);
        EXPECT_EQ(c.c->last_error, c_is_vector ? -5 : c.mul_error == 0 ? -5 : c.mul_error);
    }
    // A refused call leaves the result untouched.
    Set(c22.get(), 1, 1, 3);
    EXPECT_EQ(ZelMatMatAdd(c22.get(), a.get(), b.get(), 1.0), -4);
    EXPECT_EQ(ZelMatrixGetDouble(c22.get(), 1, 1), 3);

    // Vector products: -6 for element types or a sparse y, -4 for lengths; no last error.
    auto vec = [](int n, ZelTypeFlags f) { return VectorOwner(ZelVectorAlloc(n, ZEL_VECTOR | f)); };
    VectorOwner x3 = vec(3, ZEL_DENSE | ZEL_DOUBLE), x2 = vec(2, ZEL_DENSE | ZEL_DOUBLE);
    VectorOwner y2 = vec(2, ZEL_DENSE | ZEL_DOUBLE), y1 = vec(1, ZEL_DENSE | ZEL_DOUBLE),
                y3 = vec(3, ZEL_DENSE | ZEL_DOUBLE);
    VectorOwner ys = vec(3, ZEL_SPARSE | ZEL_DOUBLE), yc = vec(3, ZEL_DENSE | ZEL_COMPLEX),
                xc = vec(3, ZEL_DENSE | ZEL_COMPLEX);
    struct VCase {
        const char* name;
        int (*op)(ZelVector*, ZelVector*, ZelMatrix*);
        ZelVector *y, *x;
        int32_t status;
    } vcases[] = {
        {"Ax", [](ZelVector* y, ZelVector* x, ZelMatrix* m) { return ZelMatVecMul(y, m, x, 0); }, y2.get(), x3.get(),
         0},
        {"Ax short x", [](ZelVector* y, ZelVector* x, ZelMatrix* m) { return ZelMatVecMul(y, m, x, 0); }, y2.get(),
         x2.get(), -4},
        {"Ax short y", [](ZelVector* y, ZelVector* x, ZelMatrix* m) { return ZelMatVecMul(y, m, x, 0); }, y1.get(),
         x3.get(), -4},
        {"Ax sparse y", [](ZelVector* y, ZelVector* x, ZelMatrix* m) { return ZelMatVecMul(y, m, x, 0); }, ys.get(),
         x3.get(), -6},
        {"Ax complex y", [](ZelVector* y, ZelVector* x, ZelMatrix* m) { return ZelMatVecMul(y, m, x, 0); }, yc.get(),
         x3.get(), -6},
        {"xA", [](ZelVector* y, ZelVector* x, ZelMatrix* m) { return ZelVecMatMul(y, x, m, 0); }, y3.get(), x2.get(),
         0},
        {"xA long x", [](ZelVector* y, ZelVector* x, ZelMatrix* m) { return ZelVecMatMul(y, x, m, 0); }, y3.get(),
         x3.get(), -4},
        {"xA short y", [](ZelVector* y, ZelVector* x, ZelMatrix* m) { return ZelVecMatMul(y, x, m, 0); }, y2.get(),
         x2.get(), -4},
        {"xA complex x", [](ZelVector* y, ZelVector* x, ZelMatrix* m) { return ZelVecMatMul(y, x, m, 0); }, y3.get(),
         xc.get(), -6},
    };
    for (const auto& c : vcases) {
        c.y->last_error = -5;
        a->last_error = -5;
        EXPECT_EQ(c.op(c.y, c.x, a.get()), c.status) << c.name;
        EXPECT_EQ(c.y->last_error, -5) << c.name;
        EXPECT_EQ(a->last_error, -5) << c.name;
    }
}

TEST(AcceptanceArithmetic, MirroredVectorProductFromOneStoredElement) {
    // Sparse symmetric A times a sparse x that stores only element 1.
    MatrixOwner a = Make(kSparseSymmetric, false, {{2, 3, 0, 5}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    VectorOwner x(ZelVectorAlloc(4, ZEL_VECTOR | ZEL_SPARSE | ZEL_DOUBLE));
    ZelVectorSetDouble(x.get(), 10, 1);
    VectorOwner y(ZelVectorAlloc(4, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE));
    ASSERT_EQ(ZelMatVecMul(y.get(), a.get(), x.get(), 0), 0);
    const double expected[] = {20, 30, 0, 50};
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(ZelVectorGetDouble(y.get(), i), expected[i - 1]) << i;
}

TEST(AcceptanceArithmetic, Comparison) {
    const Full base = {{1, 2, 0}, {2, 3, 4}, {0, 4, 5}};
    auto with = [&](int i, int j, Cx v) {
        Full f = base;
        f[i][j] = v;
        return f;
    };
    struct Case {
        const char* name;
        Kind ka;
        Full a;
        Kind kb;
        Full b;
        double tolerance;
        int32_t status;
    } cases[] = {
        {"equal", kGeneral, base, kGeneral, base, 1e-10, 0},
        {"1 against 1 + 1e-12", kGeneral, base, kGeneral, with(0, 0, 1.0 + 1e-12), 1e-10, 0},
        {"1 against 1.1", kGeneral, base, kGeneral, with(0, 0, 1.1), 1e-10, -999},
        {"only in A, 1e-12", kSparseGeneral, with(0, 2, 1e-12), kSparseGeneral, base, 1e-10, 0},
        {"only in B, 1e-3", kSparseGeneral, base, kSparseGeneral, with(2, 0, 1e-3), 1e-10, -999},
        {"only in B, NaN", kSparseGeneral, base, kSparseGeneral, with(2, 0, NAN), 1e-10, -999},
        {"NaN against NaN", kGeneral, with(1, 1, NAN), kGeneral, with(1, 1, NAN), 1e-10, -999},
        {"both tiny", kGeneral, with(1, 1, 1e-12), kGeneral, with(1, 1, -1e-12), 1e-10, 0},
        {"relative", kGeneral, with(1, 1, 1000), kGeneral, with(1, 1, 1000.0001), 1e-6, 0},
        {"symmetric and its full copy", kSymmetric, base, kGeneral, base, 1e-10, 0},
        {"symmetric and a general that differs below", kSymmetric, base, kGeneral, with(1, 0, 7), 1e-10, -999},
        {"general that differs below and a symmetric", kGeneral, with(2, 1, 7), kSymmetric, base, 1e-10, -999},
        {"sparse symmetric and dense symmetric", kSparseSymmetric, base, kSymmetric, base, 1e-10, 0},
        {"upper against general", kUpper, base, kGeneral, base, 1e-10, -999},
        {"band against general", {"band", ZEL_DENSE | ZEL_BAND, 1, 1}, base, kGeneral, base, 1e-10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixOwner a = Make(c.ka, false, c.a), b = Make(c.kb, false, c.b);
        a->last_error = -5;
        EXPECT_EQ(ZelMatMatEq(a.get(), b.get(), c.tolerance), c.status);
        if (c.status == -999) {
            EXPECT_EQ(a->last_error, -999);
        }
    }

    // A mirrored read records its code in the matrix read: the sparse one
    // does not store (3, 1).
    MatrixOwner sa = Make(kSymmetric, false, base), sb = Make(kSparseGeneral, false, base);
    sb->last_error = -5;
    EXPECT_EQ(ZelMatMatEq(sa.get(), sb.get(), 1e-10), 0);
    EXPECT_EQ(sb->last_error, -1);

    // Complex parts are compared separately; Hermitian mirrors are conjugated.
    const Full h = {{1, {2, 1}}, {{2, -1}, 3}};
    MatrixOwner ha = Make(kHermitian, true, h), hg = Make(kGeneral, true, h);
    EXPECT_EQ(ZelMatMatEq(ha.get(), hg.get(), 1e-10), 0);
    MatrixOwner hw = Make(kGeneral, true, {{1, {2, 1}}, {{2, 1}, 3}});
    EXPECT_EQ(ZelMatMatEq(ha.get(), hw.get(), 1e-10), -999);

    // Element types may differ: values are read as complex, integers as doubles.
    MatrixOwner dbl = Make(kGeneral, false, {{1, 2}, {3, 4}}), cpx = Make(kGeneral, true, {{1, 2}, {3, 4}});
    MatrixOwner cpx_im = Make(kGeneral, true, {{1, 2}, {3, {4, 1}}});
    MatrixOwner ints(ZelMatrixAlloc(2, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_INT));
    const int32_t int_values[] = {1, 3, 2, 4};  // column by column
    std::memcpy(ints->data, int_values, sizeof int_values);
    EXPECT_EQ(ZelMatMatEq(dbl.get(), cpx.get(), 0.0), 0);
    EXPECT_EQ(ZelMatMatEq(cpx_im.get(), dbl.get(), 1e-10), -999);
    EXPECT_EQ(ZelMatMatEq(ints.get(), dbl.get(), 0.0), 0);

    MatrixOwner s1 = New(kSparseGeneral, false, 3, 4), s2 = New(kSparseGeneral, false, 3, 4);
    EXPECT_EQ(ZelMatMatEq(s1.get(), s2.get(), 0.0), 0);
    MatrixOwner m22 = New(kGeneral, false, 2, 2), m23 = New(kGeneral, false, 2, 3);
    m22->last_error = -5;
    EXPECT_EQ(ZelMatMatEq(m22.get(), m23.get(), 1e-10), -4);
    EXPECT_EQ(m22->last_error, -4);
    VectorOwner v(ZelVectorAlloc(2, ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE));
    m22->last_error = -5;
    EXPECT_EQ(ZelMatMatEq(m22.get(), reinterpret_cast<ZelMatrix*>(v.get()), 1e-10), -8);
    EXPECT_EQ(ZelMatMatEq(reinterpret_cast<ZelMatrix*>(v.get()), m22.get(), 1e-10), -8);
    EXPECT_EQ(m22->last_error, -5);
}

}  // namespace
