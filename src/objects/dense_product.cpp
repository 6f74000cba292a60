// Blocked dense product: B is packed in panels of NR columns, A in strips of
// MR rows, and a register tile of MR x NR elements of C takes one product
// per step of k. K blocks run in ascending order and every tile starts from
// the current C, so each element sums its products in ascending k.
//
// Multiplies and adds stay separate instructions: a fused multiply-add would
// round each step once instead of twice and change the results.
#pragma GCC optimize("fp-contract=off")

#include "objects/dense_product.hpp"

#include <algorithm>
#include <cstring>

#include "frame/frame.hpp"

namespace zel {
namespace {

constexpr int64_t kKc = 256;  // depth of a packed block
constexpr int64_t kMc = 120;  // rows of a packed A block (a multiple of every MR)
constexpr int64_t kNc = 512;  // columns of a packed B block

template <int W>
struct Lanes {
    typedef double aligned __attribute__((vector_size(W * 8)));
    typedef double unaligned __attribute__((vector_size(W * 8), aligned(8)));
};

// bp[p*NR + j] = b(p0 + p, l0 + j), zero beyond the matrix.
template <int NR>
[[gnu::always_inline]] inline void PackB(const double* b, int64_t ldb, int64_t kc, int64_t nr, double* bp) {
    for (int64_t p = 0; p < kc; ++p)
        for (int j = 0; j < NR; ++j) bp[p * NR + j] = j < nr ? b[p + j * ldb] : 0.0;
}

// ap[p*MR + i] = a(i0 + i, p0 + p), zero beyond the matrix.
template <int MR>
[[gnu::always_inline]] inline void PackA(const double* a, int64_t lda, int64_t kc, int64_t mr, double* ap) {
    for (int64_t p = 0; p < kc; ++p) {
        const double* col = a + p * lda;
        double* out = ap + p * MR;
        if (mr == MR) {
            std::memcpy(out, col, MR * sizeof(double));
        } else {
            for (int i = 0; i < MR; ++i) out[i] = i < mr ? col[i] : 0.0;
        }
    }
}

template <int W, int MV, int NR>
[[gnu::always_inline]] inline void Tile(int64_t kc, const double* ap, const double* bp, double* c, int64_t ldc,
                                        int64_t mr, int64_t nr) {
    using V = typename Lanes<W>::aligned;
    using U = typename Lanes<W>::unaligned;
    constexpr int MR = W * MV;
    const bool full = mr == MR && nr == NR;
    double edge[NR * MR];
    double* t = c;
    int64_t ld = ldc;
    if (!full) {  // partial tile: work on a copy padded to the full size
        t = edge;
        ld = MR;
        for (int j = 0; j < NR; ++j)
            for (int i = 0; i < MR; ++i) edge[j * MR + i] = (i < mr && j < nr) ? c[i + j * ldc] : 0.0;
    }
    V acc[NR][MV];
    for (int j = 0; j < NR; ++j)
        for (int v = 0; v < MV; ++v) acc[j][v] = *reinterpret_cast<const U*>(t + j * ld + v * W);
    for (int64_t p = 0; p < kc; ++p) {
        V av[MV];
        for (int v = 0; v < MV; ++v) av[v] = *reinterpret_cast<const V*>(ap + p * MR + v * W);
        for (int j = 0; j < NR; ++j) {
            const double s = bp[p * NR + j];
            for (int v = 0; v < MV; ++v) acc[j][v] += av[v] * s;
        }
    }
    for (int j = 0; j < NR; ++j)
        for (int v = 0; v < MV; ++v) *reinterpret_cast<U*>(t + j * ld + v * W) = acc[j][v];
    if (!full)
        for (int64_t j = 0; j < nr; ++j)
            for (int64_t i = 0; i < mr; ++i) c[i + j * ldc] = edge[j * MR + i];
}

template <int W, int MV, int NR>
[[gnu::always_inline]] inline void Blocked(int64_t m, int64_t n, int64_t k, const double* a, const double* b, double* c,
                                           double* apack, double* bpack) {
    constexpr int MR = W * MV;
    for (int64_t jc = 0; jc < n; jc += kNc) {
        const int64_t nc = std::min(kNc, n - jc);
        for (int64_t pc = 0; pc < k; pc += kKc) {
            const int64_t kc = std::min(kKc, k - pc);
            for (int64_t jr = 0; jr < nc; jr += NR)
                PackB<NR>(b + pc + (jc + jr) * k, k, kc, std::min<int64_t>(NR, nc - jr), bpack + jr * kc);
            for (int64_t ic = 0; ic < m; ic += kMc) {
                const int64_t mc = std::min(kMc, m - ic);
                for (int64_t ir = 0; ir < mc; ir += MR)
                    PackA<MR>(a + ic + ir + pc * m, m, kc, std::min<int64_t>(MR, mc - ir), apack + ir * kc);
                for (int64_t jr = 0; jr < nc; jr += NR)
                    for (int64_t ir = 0; ir < mc; ir += MR)
                        Tile<W, MV, NR>(kc, apack + ir * kc, bpack + jr * kc, c + (ic + ir) + (jc + jr) * m, m,
                                        std::min<int64_t>(MR, mc - ir), std::min<int64_t>(NR, nc - jr));
            }
        }
    }
}

// One body per instruction set, chosen once at run time.
__attribute__((target("avx512f"))) void BlockedAvx512(int64_t m, int64_t n, int64_t k, const double* a, const double* b,
                                                      double* c, double* ap, double* bp) {
    Blocked<8, 3, 8>(m, n, k, a, b, c, ap, bp);
}
__attribute__((target("avx2"))) void BlockedAvx2(int64_t m, int64_t n, int64_t k, const double* a, const double* b,
                                                 double* c, double* ap, double* bp) {
    Blocked<4, 3, 4>(m, n, k, a, b, c, ap, bp);
}
void BlockedBase(int64_t m, int64_t n, int64_t k, const double* a, const double* b, double* c, double* ap, double* bp) {
    Blocked<2, 2, 4>(m, n, k, a, b, c, ap, bp);
}

}  // namespace

bool DenseProduct(int64_t m, int64_t n, int64_t k, const double* a, const double* b, double* c) {
    if (m <= 0 || n <= 0 || k <= 0) return true;
    // Packed blocks, rounded up to whole tiles of the widest kernel and no
    // larger than the operands need: a small product must not pay for
    // clearing buffers sized for a large one.
    const int64_t depth = std::min(kKc, k);
    const int64_t a_len = (std::min(kMc, m) + 24) * depth, b_len = (std::min(kNc, n) + 8) * depth;
    auto* ap = static_cast<double*>(ZelAlloc(static_cast<uint64_t>(a_len), sizeof(double)));
    auto* bp = static_cast<double*>(ZelAlloc(static_cast<uint64_t>(b_len), sizeof(double)));
    if (ap == nullptr || bp == nullptr) {
        ZelFree(ap);
        ZelFree(bp);
        return false;
    }
    if (__builtin_cpu_supports("avx512f")) BlockedAvx512(m, n, k, a, b, c, ap, bp);
    else if (__builtin_cpu_supports("avx2")) BlockedAvx2(m, n, k, a, b, c, ap, bp);
    else BlockedBase(m, n, k, a, b, c, ap, bp);
    ZelFree(ap);
    ZelFree(bp);
    return true;
}

}  // namespace zel
