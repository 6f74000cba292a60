// Convolution and correlation tasks. Both reduce to one linear convolution
// z = a * b: a is x (convolution) or x reversed (correlation), b is y. Only
// the first m = min(zshape, xshape + yshape - 1) results are sums; a and b
// are cut to m elements, which changes none of them (element j of either
// reaches z[k] for k >= j only).
//
// Direct sums run over the shorter operand, in blocks of z that stay in the
// first-level cache. The FFT path transforms both operands zero-padded to a
// length N >= len(a) + len(b) - 1 of the form 2^a 3^b 5^c 7^d, so the cyclic
// product wraps nothing into the results. Its plans are the process's shared
// estimated ones, out of place between the three arrays of a per-thread
// workspace that is kept for the next call (when not too large) until the
// kit's buffer release.
#include "kit/fft/convolution.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "kit/fft/fft.hpp"
#include "kit/service.hpp"
#include "zel/zel_base.h"

namespace kit::conv {

namespace fft = kit::fft;

struct Task {
    Kind kind;
    Type type;
    int mode;
    int64_t xshape, yshape, zshape;
};

namespace {

inline void MulAdd(double& acc, double a, double b) { acc += a * b; }
inline void MulAdd(ZelComplex& acc, ZelComplex a, ZelComplex b) {
    acc.re += a.re * b.re - a.im * b.im;
    acc.im += a.re * b.im + a.im * b.re;
}
inline ZelComplex Mul(ZelComplex a, ZelComplex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

// An operand as the sums see it: element j at base[j * stride] (stride may be
// negative for a reversed operand).
template <class T>
struct View {
    const T* base;
    int64_t stride;
    int64_t n;
    T operator[](int64_t j) const { return base[j * stride]; }
};

// Storage of `count` elements from the kit's allocator (aligned for FFTW's
// vector code), released on every way out; null when count is 0 or memory
// is short.
template <class T>
struct Buffer {
    T* p = nullptr;
    explicit Buffer(int64_t count)
        : p(count > 0 ? static_cast<T*>(Malloc(static_cast<std::size_t>(count) * sizeof(T))) : nullptr) {}
    ~Buffer() { Free(p); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
};

// Per-thread FFT buffers: three arrays of `doubles` doubles from the kit's
// allocator (64-byte aligned), kept for the next call unless larger than
// kKeptDoubles.
constexpr int64_t kKeptDoubles = int64_t{1} << 19;

struct Workspace {
    double* block = nullptr;
    int64_t doubles = 0;  // per array
    ~Workspace() { Free(block); }
    double* Array(int i) const { return block + i * doubles; }
    bool Reserve(int64_t n) {
        if (n <= doubles) return true;
        Free(block);
        const int64_t per = (n + 7) / 8 * 8;
        block = static_cast<double*>(Malloc(static_cast<std::size_t>(3 * per) * sizeof(double)));
        doubles = block != nullptr ? per : 0;
        return block != nullptr;
    }
    void Release() {
        Free(block);
        block = nullptr;
        doubles = 0;
    }
    void Trim() {
        if (doubles > kKeptDoubles) Release();
    }
};

thread_local Workspace t_workspace;
// Set at the first use. A plain pointer, so the release does not make (and
// have the runtime register for thread exit) a workspace for a thread that
// never had one, at a time memory is short.
thread_local Workspace* t_used = nullptr;

// The kit's buffer release: no call of this thread is using the workspace.
void ReleaseWorkspace() {
    if (t_used != nullptr) t_used->Release();
}

__attribute__((constructor)) void NameRelease() { OnFreeBuffers(ReleaseWorkspace); }

struct TrimOnExit {
    TrimOnExit() { t_used = &t_workspace; }
    ~TrimOnExit() { t_workspace.Trim(); }
};

// The shared estimated plan of a one-dimensional transform of length n on
// 64-byte aligned, distinct arrays.
fft::PlanRef OneDimensional(int domain, int direction, int64_t n) {
    fft::Problem p;
    p.domain = domain;
    p.direction = direction;
    p.lengths = {n};
    p.source_strides = p.destination_strides = {1};
    p.measured = false;
    return fft::AcquirePlan(p);
}

constexpr int64_t kBlock = 1024;  // results per cache block of the direct sums

// z[0..m) = a * b by direct sums; `longer` is contiguous.
template <class T>
void DirectSums(View<T> shorter, const T* longer, int64_t longer_n, int64_t m, T* z) {
    std::fill(z, z + m, T{});
    for (int64_t k0 = 0; k0 < m; k0 += kBlock) {
        const int64_t k1 = std::min(m, k0 + kBlock);
        for (int64_t j = 0; j < shorter.n && j < k1; ++j) {
            const int64_t lo = std::max(k0, j), hi = std::min(k1, j + longer_n);
            const T s = shorter[j];
            const T* l = longer - j;
            for (int64_t k = lo; k < hi; ++k) MulAdd(z[k], s, l[k]);
        }
    }
}

// Copies an operand into contiguous storage, zero-padded to `length` elements.
template <class T>
void Gather(View<T> v, T* to, int64_t length) {
    for (int64_t j = 0; j < v.n; ++j) to[j] = v[j];
    std::fill(to + v.n, to + length, T{});
}

// z[0..m) = a * b through transforms: real ones for doubles (n/2 + 1 bins),
// complex ones otherwise (n bins).
template <class T>
int FftSums(View<T> a, View<T> b, int64_t m, T* z) {
    constexpr bool real = std::is_same_v<T, double>;
    const int64_t n = FftLength(a.n + b.n - 1);
    if (n > INT32_MAX) return kMemory;
    const int64_t bins = real ? n / 2 + 1 : n;
    const int domain = real ? fft::kReal : fft::kComplex;
    const fft::PlanRef forward = OneDimensional(domain, -1, n);
    const fft::PlanRef backward = OneDimensional(domain, +1, n);
    TrimOnExit trim;
    if (forward == nullptr || backward == nullptr || !t_workspace.Reserve(2 * bins)) return kMemory;
    T* in = reinterpret_cast<T*>(t_workspace.Array(0));
    auto* sa = reinterpret_cast<ZelComplex*>(t_workspace.Array(1));
    auto* sb = reinterpret_cast<ZelComplex*>(t_workspace.Array(2));
    Gather(a, in, n);
    fft::Execute(*forward, in, sa);
    Gather(b, in, n);
    fft::Execute(*forward, in, sb);
    const double scale = 1.0 / static_cast<double>(n);
    for (int64_t k = 0; k < bins; ++k) {
        const ZelComplex p = Mul(sa[k], sb[k]);
        sa[k] = {p.re * scale, p.im * scale};
    }
    fft::Execute(*backward, sa, in);
    std::memcpy(z, in, static_cast<std::size_t>(m) * sizeof(T));
    return kOk;
}

template <class T>
int Run(const Task& t, const T* x, int64_t xstride, const T* y, int64_t ystride, T* z, int64_t zstride) {
    const int64_t m = std::min(t.zshape, t.xshape + t.yshape - 1);
    const bool corr = t.kind == Kind::Correlation;
    const View<T> a{corr ? x + (t.xshape - 1) * xstride : x, corr ? -xstride : xstride, std::min(t.xshape, m)};
    const View<T> b{y, ystride, std::min(t.yshape, m)};
    const bool direct = t.mode == kModeDirect || (t.mode == kModeAuto && std::min(a.n, b.n) <= kDirectLimit);

    // Results go straight into a contiguous z, else through scratch.
    Buffer<T> result(zstride == 1 ? 0 : m);
    T* out = zstride == 1 ? z : result.p;
    if (out == nullptr) return kMemory;
    int status = kOk;
    if (direct) {
        const View<T>& shorter = a.n <= b.n ? a : b;
        const View<T>& longer = a.n <= b.n ? b : a;
        Buffer<T> packed(longer.stride == 1 ? 0 : longer.n);
        if (longer.stride != 1 && packed.p == nullptr) return kMemory;
        if (longer.stride != 1) Gather(longer, packed.p, longer.n);
        DirectSums(shorter, longer.stride == 1 ? longer.base : packed.p, longer.n, m, out);
    } else {
        status = FftSums(a, b, m, out);
        if (status != kOk) return status;
    }
    if (zstride != 1)
        for (int64_t k = 0; k < m; ++k) z[k * zstride] = out[k];
    for (int64_t k = m; k < t.zshape; ++k) z[k * zstride] = T{};
    return status;
}

}  // namespace

int64_t FftLength(int64_t n) {
    if (n <= 1) return 1;
    int64_t best = INT64_MAX;
    for (int64_t p7 = 1; p7 < 2 * n; p7 *= 7)
        for (int64_t p5 = p7; p5 < 2 * n; p5 *= 5)
            for (int64_t p3 = p5; p3 < 2 * n; p3 *= 3) {
                int64_t p2 = p3;
                while (p2 < n) p2 *= 2;
                best = std::min(best, p2);
            }
    return best;
}

int NewTask(Task** task, Kind kind, Type type, int mode, int64_t xshape, int64_t yshape, int64_t zshape) {
    if (task == nullptr) return kBadTask;
    *task = nullptr;
    if (kind != Kind::Convolution && kind != Kind::Correlation) return kBadKind;
    if (type != Type::Double && type != Type::Complex) return kBadType;
    if (mode != kModeAuto && mode != kModeDirect && mode != kModeFft) return kBadMode;
    if (xshape <= 0) return kBadXShape;
    if (yshape <= 0) return kBadYShape;
    if (zshape <= 0) return kBadZShape;
    *task = new (std::nothrow) Task{kind, type, mode, xshape, yshape, zshape};
    return *task == nullptr ? kMemory : kOk;
}

int Exec(const Task* task, const void* x, int64_t xstride, const void* y, int64_t ystride, void* z, int64_t zstride) {
    if (task == nullptr) return kBadTask;
    if (x == nullptr) return kBadX;
    if (y == nullptr) return kBadY;
    if (z == nullptr) return kBadZ;
    if (xstride < 1) return kBadXStride;
    if (ystride < 1) return kBadYStride;
    if (zstride < 1) return kBadZStride;
    try {  // the shared plans' table may be short of memory
        if (task->type == Type::Double)
            return Run(*task, static_cast<const double*>(x), xstride, static_cast<const double*>(y), ystride,
                       static_cast<double*>(z), zstride);
        return Run(*task, static_cast<const ZelComplex*>(x), xstride, static_cast<const ZelComplex*>(y), ystride,
                   static_cast<ZelComplex*>(z), zstride);
    } catch (const std::bad_alloc&) {
        return kMemory;
    }
}

int DeleteTask(Task** task) {
    if (task != nullptr) {
        delete *task;
        *task = nullptr;
    }
    return kOk;
}

}  // namespace kit::conv
