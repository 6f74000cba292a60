// Concurrent use of separate objects: every family that reaches the kit runs
// on eight threads at once, each on its own objects (the database on its own
// files), and each result must equal, bit for bit, the one the same job gave
// on a single thread. The process must hold no more threads afterwards than
// before: the library and its kit start none, also not for large products,
// factorisations and decompositions.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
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

constexpr ZelTypeFlags kGeneral = ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE;
constexpr ZelTypeFlags kDoubles = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
constexpr ZelTypeFlags kInts = ZEL_VECTOR | ZEL_DENSE | ZEL_INT;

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
struct Record {
    Bytes bytes;
    void Add(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void Add(int64_t v) { Add(&v, sizeof v); }
    void Add(const ZelMatrix* m) { Add(m->data, static_cast<size_t>(m->rows) * m->columns * sizeof(double)); }
    void Add(const ZelVector* v, size_t element) { Add(v->data, static_cast<size_t>(v->count) * element); }
};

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

Bytes Products(uint32_t seed) {
    const int n = Order(seed, 160);
    Record r;
    MatrixOwner a = Random(n, n, seed), b = Random(n, n, seed + 1), c = Random(n, n, seed + 2);
    r.Add(ZelGemm(c.get(), a.get(), b.get(), 0, 2, 1.5, 0, 0.5, 0));
    r.Add(c.get());
    MatrixOwner d(ZelMatrixAlloc(n, n, 0, 0, kGeneral));
    r.Add(ZelMatMatMul(d.get(), a.get(), c.get(), 0));
    r.Add(d.get());
    return r.bytes;
}

Bytes Lu(uint32_t seed) {
    const int n = Order(seed, 200);
    Record r;
    MatrixOwner a = Random(n, n, seed, 2.0);
    MatrixOwner b = Random(n, 3, seed + 1);
    MatrixOwner x(ZelMatrixAlloc(n, 3, 0, 0, kGeneral));
    VectorOwner pivots = Vector(n, kInts);
    SolverOwner solver(ZelLuSolverAlloc());
    r.Add(ZelLuDecomp(solver.get(), a.get(), pivots.get(), nullptr, 0));
    r.Add(ZelLuSolve(solver.get(), a.get(), b.get(), x.get(), pivots.get(), nullptr, 0, 0));
    r.Add(a.get());
    r.Add(x.get());
    r.Add(pivots.get(), sizeof(int32_t));
    return r.bytes;
}

Bytes LeastSquares(uint32_t seed) {
    const int m = Order(seed, 170), n = m - 30;
    Record r;
    MatrixOwner a = Random(m, n, seed);
    VectorOwner b = Vector(m, kDoubles), s = Vector(n, kDoubles), iwork = Vector(30 * n, kInts);
    for (int i = 0; i < m; ++i) static_cast<double*>(b->data)[i] = 1.0 / (i + 1);
    const int32_t length = ZelGeLsd(a.get(), b.get(), nullptr, nullptr, nullptr, nullptr, -1.0);
    VectorOwner work = Vector(std::max(length, 1), kDoubles);
    r.Add(ZelGeLsd(a.get(), b.get(), s.get(), work.get(), nullptr, iwork.get(), -1.0));
    r.Add(b.get(), sizeof(double));
    r.Add(s.get(), sizeof(double));
    return r.bytes;
}

Bytes Svd(uint32_t seed) {
    const int n = Order(seed, 160);
    Record r;
    MatrixOwner a = Random(n, n, seed);
    MatrixOwner u(ZelMatrixAlloc(n, n, 0, 0, kGeneral)), vt(ZelMatrixAlloc(n, n, 0, 0, kGeneral));
    VectorOwner s = Vector(n, kDoubles);
    const int32_t length = ZelGeSvd(a.get(), u.get(), s.get(), vt.get(), nullptr, nullptr);
    VectorOwner work = Vector(std::max(length, 1), kDoubles);
    r.Add(ZelGeSvd(a.get(), u.get(), s.get(), vt.get(), work.get(), nullptr));
    r.Add(s.get(), sizeof(double));
    r.Add(u.get());
    r.Add(vt.get());
    return r.bytes;
}

Bytes Eigen(uint32_t seed) {
    const int n = Order(seed, 150);
    Record r;
    MatrixOwner a = Random(n, n, seed);
    MatrixOwner z(ZelMatrixAlloc(n, n, 0, 0, kGeneral));
    VectorOwner w = Vector(n, kDoubles), ifail = Vector(n, kInts), info = Vector(5 * n, kInts);
    // All eigenvalues: vu <= vl and iu < il. Without work only the lengths come back.
    ZelEgvSolve(a.get(), nullptr, w.get(), z.get(), ifail.get(), 0, 0, 1, 0, 0, nullptr, nullptr, info.get(), nullptr);
    VectorOwner work = Vector(std::max(static_cast<int32_t*>(info->data)[2], 1), kDoubles);
    r.Add(ZelEgvSolve(a.get(), nullptr, w.get(), z.get(), ifail.get(), 0, 0, 1, 0, 0, work.get(), nullptr,
                      info.get(), nullptr));
    r.Add(w.get(), sizeof(double));
    r.Add(z.get());
    return r.bytes;
}

// The eigenvalues in an interval of a sparse tridiagonal matrix, through the
// kit's contour solver and its sparse factorisations.
Bytes SparseEigen(uint32_t seed) {
    const int n = Order(seed, 300);
    Record r;
    MatrixOwner a(ZelMatrixAlloc(n, n, 0, 0, ZEL_SYMMETRIC | ZEL_SPARSE | ZEL_DOUBLE));
    for (int i = 1; i <= n; ++i) {
        ZelMatrixSetDouble(a.get(), 2.0 + 0.001 * static_cast<double>((seed + i) % 5), i, i);
        if (i < n) ZelMatrixSetDouble(a.get(), -1.0, i, i + 1);
    }
    VectorOwner w = Vector(12, kDoubles), res = Vector(12, kDoubles);
    MatrixOwner x(ZelMatrixAlloc(n, 12, 0, 0, kGeneral));
    const ZelFeastResult out = ZelEgvSolveS(a.get(), nullptr, w.get(), x.get(), 0.0, 0.01, res.get());
    EXPECT_EQ(out.status, 0);
    EXPECT_GT(out.found, 0.0);
    r.Add(out.status);
    r.Add(&out.found, sizeof out.found);
    r.Add(w.get(), sizeof(double));
    r.Add(x.get());
    return r.bytes;
}

Bytes RandomDraws(uint32_t seed) {
    Record r;
    VectorOwner v = Vector(20000, kDoubles), k = Vector(20000, kInts);
    const int32_t brngs[] = {ZEL_BRNG_MT19937, ZEL_BRNG_MT2203 + static_cast<int32_t>(seed % 64), ZEL_BRNG_MRG32K3A};
    for (int32_t brng : brngs) {
        ZelBrngStream* s = ZelBrngNewStream(brng, seed);
        r.Add(s != nullptr);
        if (s == nullptr) continue;
        r.Add(ZelBrngGaussian(s, v.get(), 1.0, 2.0, 1));
        r.Add(v.get(), sizeof(double));
        r.Add(ZelBrngGamma(s, v.get(), 2.5, 0.0, 1.0));
        r.Add(v.get(), sizeof(double));
        r.Add(ZelBrngPoisson(s, k.get(), 7.5, 0));
        r.Add(k.get(), sizeof(int32_t));
        ZelBrngFree(s);
    }
    return r.bytes;
}

Bytes Decimal(uint32_t seed) {
    Record r;
    const auto text = [&r](const VpNumber* x) {
        std::string out(VpToString(x, " F,3", nullptr), '\0');
        VpToString(x, " F,3", out.data());
        r.Add(out.data(), out.size());
    };
    VpNumber *a = VpAllocReal(400), *b = VpAllocReal(400), *c = VpAllocReal(1200), *q = VpAllocReal(400),
             *rem = VpAllocReal(1200);
    const std::string digits = std::to_string(seed) + "12345678901234567890.98765432109876543210";
    VpFromString(a, (digits + digits + digits).c_str());
    VpFromString(b, ("-3." + digits).c_str());
    for (int round = 0; round < 20; ++round) {
        r.Add(VpMult(c, a, b, 0));
        r.Add(VpDivd(q, rem, c, a, 300));
        r.Add(VpSqrt(q, a, 300));
        r.Add(VpAddSub(a, a, q, 1, 0));
    }
    for (const VpNumber* x : {a, c, q, rem}) text(x);
    for (VpNumber* x : {a, b, c, q, rem}) VpFreeReal(x);
    return r.bytes;
}

std::string ScratchFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zel_stress_XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return made != nullptr ? std::string(made) : std::string();
    }();
    return folder;
}

Bytes Database(uint32_t seed) {
    static std::atomic<int> files{0};
    const std::string path = ScratchFolder() + "/" + std::to_string(files.fetch_add(1)) + ".wnb";
    Record r;
    WNB_Handle* h = WNB_Alloc();
    r.Add(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_UBYTE, 24, 0, 0));
    std::mt19937_64 gen(seed);
    for (int i = 0; i < 3000; ++i) {
        int64_t key = static_cast<int64_t>(gen() % 100000);
        uint8_t data[24] = {};
        std::memcpy(data, &key, 8);
        r.Add(WNB_IO_CALL(WNB_OP_UPSERT, h, &key, 8, data, 24));
        if (i % 3 == 2) {
            int64_t gone = static_cast<int64_t>(gen() % 100000);
            r.Add(WNB_IO_CALL(WNB_OP_DELETE, h, &gone, 8, nullptr, 0));
        }
    }
    WNB_Flush(h);
    int64_t key = 0;
    uint8_t data[24] = {};
    for (int32_t rc = WNB_IO_CALL(WNB_OP_FIRST, h, &key, 8, data, 24); rc == 0;
         rc = WNB_IO_CALL(WNB_OP_NEXT, h, &key, 8, data, 24)) {
        r.Add(key);
        r.Add(data, sizeof data);
    }
    WNB_Close(h);
    WNB_Free(h);
    std::filesystem::remove(path);
    return r.bytes;
}

struct Family {
    const char* name;
    std::function<Bytes(uint32_t)> run;
};

const std::vector<Family>& Families() {
    static const std::vector<Family> all = {
        {"products", Products}, {"LU", Lu},           {"least squares", LeastSquares}, {"SVD", Svd},
        {"eigen", Eigen},       {"random", RandomDraws}, {"decimal", Decimal},          {"database", Database},
        {"sparse eigen", SparseEigen},
    };
    return all;
}

constexpr int kThreads = 8;
constexpr int kJobsPerThread = 27;  // three of each family

// The family and seed of a thread's j-th job: in the first two rounds all
// threads take the families in one order, so the same routines run side by
// side; in the last each thread has its own order, so different families
// overlap.
std::pair<size_t, uint32_t> Job(int thread, int j) {
    const size_t families = Families().size();
    const size_t shift = static_cast<size_t>(j) < 2 * families ? 0 : static_cast<size_t>(thread);
    return {(shift + static_cast<size_t>(j)) % families, static_cast<uint32_t>(1000 * thread + j)};
}

TEST(Stress, SeparateObjectsOnEightThreadsGiveTheSingleThreadResults) {
    ASSERT_FALSE(ScratchFolder().empty());
    const int before = ThreadCount();

    std::vector<std::vector<Bytes>> expected(kThreads, std::vector<Bytes>(kJobsPerThread));
    for (int t = 0; t < kThreads; ++t)
        for (int j = 0; j < kJobsPerThread; ++j) {
            const auto [family, seed] = Job(t, j);
            expected[t][j] = Families()[family].run(seed);
        }
    EXPECT_EQ(ThreadCount(), before) << "single-threaded run";

    std::vector<std::vector<Bytes>> got(kThreads, std::vector<Bytes>(kJobsPerThread));
    std::vector<int> most(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &got, &most] {
            for (int j = 0; j < kJobsPerThread; ++j) {
                const auto [family, seed] = Job(t, j);
                got[t][j] = Families()[family].run(seed);
                most[t] = std::max(most[t], ThreadCount());
            }
        });
    for (auto& th : threads) th.join();

    for (int t = 0; t < kThreads; ++t) {
        EXPECT_LE(most[t], before + kThreads) << "threads seen by worker " << t;
        for (int j = 0; j < kJobsPerThread; ++j) {
            const auto [family, seed] = Job(t, j);
            EXPECT_TRUE(got[t][j] == expected[t][j])
                << Families()[family].name << " (seed " << seed << ") on thread " << t << " differs";
        }
    }
    EXPECT_EQ(ThreadCount(), before) << "after the threads joined";
    std::filesystem::remove_all(ScratchFolder());
}

// Large enough that a threaded BLAS would hand the work to a pool.
TEST(Stress, LargeProductsAndFactorisationsStartNoThread) {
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
    VectorOwner work = Vector(ZelGeSvd(b.get(), u.get(), s.get(), vt.get(), nullptr, nullptr), kDoubles);
    EXPECT_EQ(ZelGeSvd(b.get(), u.get(), s.get(), vt.get(), work.get(), nullptr), 0);
    EXPECT_EQ(ThreadCount(), before) << "after ZelGeSvd";
}

}  // namespace
