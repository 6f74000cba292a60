// The transform descriptor over FFTW3's guru64 interface.
//
// Dimension k of a run maps to the FFTW dimension {Lk, source stride k,
// destination stride k} and the transforms to the one loop dimension
// {count, source distance, destination distance}. FFTW plans are made on the
// first run that needs them, with FFTW_ESTIMATE (the only planning mode that
// leaves the caller's arrays alone), and kept per descriptor keyed by
// everything a plan depends on: direction, geometry, the SIMD alignment of
// both pointers and whether they coincide. Runs go through the new-array
// execute functions, which are safe to call on several threads at once.
//
// FFTW's planner keeps global tables; the load-time constructor below makes
// it thread-safe once (libfftw3_threads), so hosts may create and run
// separate descriptors on several threads.
//
// FFTW does not normalise, so a run scales what it writes. A complex-to-real
// transform destroys its input (always beyond one dimension, and preserving
// it in one costs more than a copy): it runs on a scaled copy of its source.
// A scaled complex run over compact, like-shaped, disjoint buffers copies its
// scaled source into the destination and transforms there in place; any
// other scaled run multiplies its result afterwards.
#include "kit/fft/fft.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace kit::fft {
namespace {

__attribute__((constructor)) void MakePlannerThreadSafe() { fftw_make_planner_thread_safe(); }

constexpr int kForward = FFTW_FORWARD;
constexpr int kBackward = FFTW_BACKWARD;
constexpr std::size_t kCachedPlans = 8;

// What a backend plan depends on besides the data.
struct PlanKey {
    int direction = 0;
    int64_t transforms = 0;
    std::vector<int64_t> source_strides, destination_strides;
    int64_t source_distance = 0, destination_distance = 0;
    int source_alignment = 0, destination_alignment = 0;
    bool in_place = false;

    bool operator==(const PlanKey&) const = default;
};

struct CachedPlan {
    PlanKey key;
    fftw_plan plan = nullptr;
};

// One dimension of a walk over a buffer, in elements.
struct Extent {
    int64_t n;
    int64_t stride;
};

// Multiplies every element reached by the walk; width is 1 for doubles and
// 2 for complex elements. Compact layouts take one flat loop.
// Elements a walk reaches when they lie side by side from its start, else 0.
int64_t CompactCount(const std::vector<Extent>& dims) {
    int64_t total = 1;
    for (std::size_t k = dims.size(); k-- > 0;) {
        if (dims[k].n > 1 && dims[k].stride != total) return 0;
        total *= dims[k].n;
    }
    return total;
}

// to[i] = from[i] * scale for count doubles; a plain copy for scale 1.
void ScaledCopy(const double* from, double* to, int64_t count, double scale) {
    if (scale == 1.0) {
        std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(double));
    } else {
        for (int64_t i = 0; i < count; ++i) to[i] = from[i] * scale;
    }
}

void ScaleElements(double* base, int width, const std::vector<Extent>& dims, double scale) {
    if (const int64_t total = CompactCount(dims)) {
        for (int64_t i = 0, e = total * width; i < e; ++i) base[i] *= scale;
        return;
    }
    // Odometer over all but the innermost dimension.
    const std::size_t last = dims.size() - 1;
    std::vector<int64_t> index(last, 0);
    for (;;) {
        int64_t offset = 0;
        for (std::size_t k = 0; k < last; ++k) offset += index[k] * dims[k].stride;
        double* run = base + offset * width;
        const int64_t step = dims[last].stride * width;
        for (int64_t i = 0; i < dims[last].n; ++i)
            for (int w = 0; w < width; ++w) run[i * step + w] *= scale;
        std::size_t k = last;
        for (;;) {
            if (k == 0) return;
            --k;
            if (++index[k] < dims[k].n) break;
            index[k] = 0;
        }
    }
}

}  // namespace

class Descriptor {
public:
    int domain = kComplex;
    std::vector<int64_t> lengths;
    int64_t transforms = 1;
    int64_t placement = kNotInPlace;
    std::vector<int64_t> input_strides, output_strides;  // rank + 1 entries
    int64_t input_distance = 0, output_distance = 0;
    double forward_scale = 1.0, backward_scale = 1.0;
    bool committed = false;

    std::vector<CachedPlan> plans;
    std::size_t next_victim = 0;
    fftw_complex* scratch = nullptr;  // copy of a multi-dimensional c2r source
    int64_t scratch_size = 0;

    ~Descriptor() {
        for (CachedPlan& c : plans) fftw_destroy_plan(c.plan);
        fftw_free(scratch);
    }

    int rank() const { return static_cast<int>(lengths.size()); }
    bool real() const { return domain == kReal; }
    // Elements of the complex side's last dimension.
    int64_t ComplexLast() const { return real() ? lengths.back() / 2 + 1 : lengths.back(); }

    // Extents of the real side (or either side of a complex transform) and
    // of the complex side of a real one, one entry per dimension.
    std::vector<Extent> Extents(const std::vector<int64_t>& strides, bool complex_side) const {
        std::vector<Extent> e(lengths.size());
        for (std::size_t k = 0; k < lengths.size(); ++k) e[k] = {lengths[k], strides[k + 1]};
        if (complex_side) e.back().n = ComplexLast();
        return e;
    }

    int Run(int direction, void* source, void* destination);

private:
    int Execute(int direction, double* src, double* dst);
    int RunOnCopy(double* src, double* dst, const std::vector<Extent>& source_dims);
    fftw_plan Plan(const PlanKey& key, void* source, void* destination);
    double* Scratch(int64_t elements);
};

namespace {

// Row-major strides of the given extents, last dimension fastest.
std::vector<int64_t> CompactStrides(const std::vector<int64_t>& lengths, int64_t last) {
    std::vector<int64_t> s(lengths.size() + 1, 0);
    int64_t step = 1;
    for (std::size_t k = lengths.size(); k >= 1; --k) {
        s[k] = step;
        step *= (k == lengths.size()) ? last : lengths[k - 1];
    }
    return s;
}

// Lowest and highest element offset a walk reaches, relative to its start.
void Span(const std::vector<Extent>& dims, int64_t* low, int64_t* high) {
    *low = *high = 0;
    for (const Extent& e : dims) {
        const int64_t reach = (e.n - 1) * e.stride;
        (reach < 0 ? *low : *high) += reach;
    }
}

}  // namespace

double* Descriptor::Scratch(int64_t elements) {
    if (elements > scratch_size) {
        fftw_free(scratch);
        scratch = fftw_alloc_complex(static_cast<std::size_t>(elements));
        scratch_size = scratch ? elements : 0;
    }
    return reinterpret_cast<double*>(scratch);
}

fftw_plan Descriptor::Plan(const PlanKey& key, void* source, void* destination) {
    for (const CachedPlan& c : plans)
        if (c.key == key) return c.plan;
    const int r = rank();
    std::vector<fftw_iodim64> dims(static_cast<std::size_t>(r));
    for (int k = 0; k < r; ++k) dims[k] = {lengths[k], key.source_strides[k + 1], key.destination_strides[k + 1]};
    const fftw_iodim64 loop = {key.transforms, key.source_distance, key.destination_distance};
    fftw_plan p = nullptr;
    if (!real()) {
        p = fftw_plan_guru64_dft(r, dims.data(), 1, &loop, static_cast<fftw_complex*>(source),
                                 static_cast<fftw_complex*>(destination), key.direction, FFTW_ESTIMATE);
    } else if (key.direction == kForward) {
        p = fftw_plan_guru64_dft_r2c(r, dims.data(), 1, &loop, static_cast<double*>(source),
                                     static_cast<fftw_complex*>(destination), FFTW_ESTIMATE);
    } else {
        p = fftw_plan_guru64_dft_c2r(r, dims.data(), 1, &loop, static_cast<fftw_complex*>(source),
                                     static_cast<double*>(destination), FFTW_ESTIMATE);
    }
    if (p == nullptr) return nullptr;
    if (plans.size() < kCachedPlans) {
        plans.push_back({key, p});
    } else {
        fftw_destroy_plan(plans[next_victim].plan);
        plans[next_victim] = {key, p};
        next_victim = (next_victim + 1) % kCachedPlans;
    }
    return p;
}

int Descriptor::Execute(int direction, double* src, double* dst) {
    PlanKey key;
    key.direction = direction;
    key.transforms = transforms;
    key.source_strides = input_strides;
    key.destination_strides = output_strides;
    key.source_distance = input_distance;
    key.destination_distance = output_distance;
    key.source_alignment = fftw_alignment_of(src);
    key.destination_alignment = fftw_alignment_of(dst);
    key.in_place = src == dst;
    fftw_plan p = Plan(key, src, dst);
    if (p == nullptr) return kInternal;
    if (!real()) {
        fftw_execute_dft(p, reinterpret_cast<fftw_complex*>(src), reinterpret_cast<fftw_complex*>(dst));
    } else if (direction == kForward) {
        fftw_execute_dft_r2c(p, src, reinterpret_cast<fftw_complex*>(dst));
    } else {
        fftw_execute_dft_c2r(p, reinterpret_cast<fftw_complex*>(src), dst);
    }
    return kOk;
}

int Descriptor::RunOnCopy(double* src, double* dst, const std::vector<Extent>& source_dims) {
    int64_t low = 0, high = 0;
    Span(source_dims, &low, &high);
    double* copy = Scratch(high - low + 1);
    if (copy == nullptr) return kMemory;
    ScaledCopy(src + low * 2, copy, (high - low + 1) * 2, backward_scale);
    return Execute(kBackward, copy - low * 2, dst);
}

int Descriptor::Run(int direction, void* source, void* destination) {
    if (!committed) return kUncommitted;
    if (source == nullptr || destination == nullptr) return kBadConfig;
    const bool forward = direction == kForward;
    // Element widths in doubles of the source and destination sides.
    const int source_width = real() && forward ? 1 : 2;
    const int destination_width = real() && !forward ? 1 : 2;
    double* src = static_cast<double*>(source) + input_strides[0] * source_width;
    double* dst = static_cast<double*>(destination) + output_strides[0] * destination_width;

    std::vector<Extent> source_dims = Extents(input_strides, real() && !forward);
    source_dims.insert(source_dims.begin(), Extent{transforms, input_distance});
    // c2r destroys its source: it runs on a scaled copy.
    if (real() && !forward) return RunOnCopy(src, dst, source_dims);
    const double scale = forward ? forward_scale : backward_scale;
    bool scaled = scale == 1.0;
    if (!scaled && !real() && src != dst && input_strides == output_strides && input_distance == output_distance) {
        // Scaling the source on its way into the destination and transforming
        // there in place saves the pass over the result.
        const int64_t count = CompactCount(source_dims) * 2;
        const bool apart = src + count <= dst || dst + count <= src;
        if (count > 0 && apart) {
            ScaledCopy(src, dst, count, scale);
            scaled = true;
            src = dst;
        }
    }
    const int status = Execute(direction, src, dst);
    if (status != kOk || scaled) return status;
    std::vector<Extent> destination_dims = Extents(output_strides, real() && forward);
    destination_dims.insert(destination_dims.begin(), Extent{transforms, output_distance});
    ScaleElements(dst, destination_width, destination_dims, scale);
    return kOk;
}

int CreateDescriptor(Descriptor** d, int domain, int rank, const int64_t* lengths) {
    if (d == nullptr) return kBadConfig;
    *d = nullptr;
    if ((domain != kComplex && domain != kReal) || rank < 1 || lengths == nullptr) return kBadConfig;
    for (int k = 0; k < rank; ++k)
        if (lengths[k] < 1) return kBadConfig;
    try {
        auto* t = new Descriptor;
        t->domain = domain;
        t->lengths.assign(lengths, lengths + rank);
        t->input_strides = CompactStrides(t->lengths, t->lengths.back());
        t->output_strides = CompactStrides(t->lengths, t->ComplexLast());
        int64_t total = 1;
        for (int64_t n : t->lengths) total *= n;
        t->input_distance = total;
        t->output_distance = total / t->lengths.back() * t->ComplexLast();
        *d = t;
        return kOk;
    } catch (const std::bad_alloc&) {
        return kMemory;
    }
}

int FreeDescriptor(Descriptor** d) {
    if (d == nullptr) return kOk;
    delete *d;
    *d = nullptr;
    return kOk;
}

int SetValue(Descriptor* d, int param, int64_t value) {
    if (d == nullptr) return kUncommitted;
    switch (param) {
        case kForwardDomain:
            if (value != d->domain) return kBadConfig;  // fixed at creation
            break;
        case kNumberOfTransforms:
            if (value < 1) return kBadConfig;
            d->transforms = value;
            break;
        case kComplexStorage:
        case kConjugateEvenStorage:
            if (value != kComplexComplex) return kBadConfig;
            break;
        case kPlacement:
            if (value != kInPlace && value != kNotInPlace) return kBadConfig;
            d->placement = value;
            break;
        case kInputDistance: d->input_distance = value; break;
        case kOutputDistance: d->output_distance = value; break;
        default: return kBadConfig;
    }
    d->committed = false;
    return kOk;
}

int SetScale(Descriptor* d, int param, double value) {
    if (d == nullptr) return kUncommitted;
    if (param == kForwardScale) {
        d->forward_scale = value;
    } else if (param == kBackwardScale) {
        d->backward_scale = value;
    } else {
        return kBadConfig;
    }
    d->committed = false;
    return kOk;
}

int SetStrides(Descriptor* d, int param, const int64_t* strides) {
    if (d == nullptr) return kUncommitted;
    if ((param != kInputStrides && param != kOutputStrides) || strides == nullptr) return kBadConfig;
    std::vector<int64_t>& s = param == kInputStrides ? d->input_strides : d->output_strides;
    std::copy(strides, strides + s.size(), s.begin());
    d->committed = false;
    return kOk;
}

int GetValue(const Descriptor* d, int param, int64_t* value) {
    if (d == nullptr) return kUncommitted;
    if (value == nullptr) return kBadConfig;
    switch (param) {
        case kForwardDomain: *value = d->domain; return kOk;
        case kNumberOfTransforms: *value = d->transforms; return kOk;
        case kComplexStorage:
        case kConjugateEvenStorage: *value = kComplexComplex; return kOk;
        case kPlacement: *value = d->placement; return kOk;
        case kInputDistance: *value = d->input_distance; return kOk;
        case kOutputDistance: *value = d->output_distance; return kOk;
        default: return kBadConfig;
    }
}

int GetScale(const Descriptor* d, int param, double* value) {
    if (d == nullptr) return kUncommitted;
    if (value == nullptr) return kBadConfig;
    if (param == kForwardScale) {
        *value = d->forward_scale;
    } else if (param == kBackwardScale) {
        *value = d->backward_scale;
    } else {
        return kBadConfig;
    }
    return kOk;
}

int Commit(Descriptor* d) {
    if (d == nullptr) return kUncommitted;
    if (d->placement == kInPlace) return kNotImplemented;
    d->committed = true;
    return kOk;
}

namespace {

int Compute(Descriptor* d, int direction, void* source, void* destination) {
    if (d == nullptr) return kUncommitted;
    try {
        return d->Run(direction, source, destination);
    } catch (const std::bad_alloc&) {
        return kMemory;
    }
}

}  // namespace

int ComputeForward(Descriptor* d, void* source, void* destination) { return Compute(d, kForward, source, destination); }
int ComputeBackward(Descriptor* d, void* source, void* destination) {
    return Compute(d, kBackward, source, destination);
}

const char* StatusText(int status) {
    switch (status) {
        case kOk: return "No error";
        case kMemory: return "Not enough memory";
        case kBadConfig: return "Invalid configuration parameters";
        case kInconsistent: return "Inconsistent configuration parameters";
        case kUncommitted: return "Descriptor is uncommitted or corrupted";
        case kNotImplemented: return "Functionality is not implemented";
        case kInternal: return "Internal error";
        case kThreadsNotSet: return "The number of user threads is not set";
        case kDimensionTooLarge: return "A transform dimension is larger than 32 bits";
        default: return "Incorrect status";
    }
}

}  // namespace kit::fft
