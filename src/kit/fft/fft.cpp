// The transform descriptor over FFTW3's guru64 interface.
//
// Dimension k of a run maps to the FFTW dimension {Lk, source stride k,
// destination stride k} and the transforms to the one loop dimension
// {count, source distance, destination distance}. Backend plans are
// measured (FFTW_MEASURE under a time limit) on scratch arrays of the same
// geometry and alignment, since measuring overwrites the arrays it is given,
// and shared through a process-wide table keyed by everything a plan depends
// on: domain, direction, geometry, the alignment of both pointers and
// whether they coincide. A problem is planned once (later requests wait for
// it), FFTW keeps its wisdom in the process, and runs go through the
// new-array execute functions, which are safe to call on several threads at
// once. Each descriptor keeps the few plans it ran last, so a run neither
// allocates nor takes a lock.
//
// FFTW's planner keeps global tables; the load-time constructor below makes
// it thread-safe once (libfftw3_threads), and our own planning is serialised
// so that the time limit, a planner-wide setting, is ours while we plan.
//
// FFTW does not normalise, so a run scales what it writes. A complex-to-real
// transform destroys its input (always beyond one dimension, and preserving
// it in one costs more than a copy): it runs on a scaled copy of its source
// in the descriptor's scratch. A complex run of at least kInPlaceFrom
// elements over compact, like-shaped, disjoint buffers copies its (scaled)
// source into the destination and transforms there in place: measuring an
// out-of-place plan of that size takes longer than the time limit (the
// estimate it falls back to runs up to twice as long), an in-place one
// does not. Any other scaled run multiplies its result afterwards, while it
// is still in cache, which beats the copy for smaller sizes.
#include "kit/fft/fft.hpp"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "kit/service.hpp"

namespace kit::fft {

struct SharedPlan {
    fftw_plan plan = nullptr;
    int domain = kComplex;
    int direction = FFTW_FORWARD;
    ~SharedPlan() {
        if (plan != nullptr) fftw_destroy_plan(plan);
    }
};

namespace {

void ReleaseIdlePlans() noexcept;

__attribute__((constructor)) void MakePlannerThreadSafe() {
    fftw_make_planner_thread_safe();
    OnFreeBuffers(ReleaseIdlePlans);
}

constexpr int kForward = FFTW_FORWARD;
constexpr int kBackward = FFTW_BACKWARD;
constexpr std::size_t kCachedPlans = 8;  // per descriptor
constexpr std::size_t kKeptPlans = 64;   // held by the table alone
constexpr int64_t kInPlaceFrom = int64_t{1} << 19;

// One dimension of a walk over a buffer, in elements.
struct Extent {
    int64_t n;
    int64_t stride;
};

// Elements a walk reaches when they lie side by side from its start, else 0.
int64_t CompactCount(const std::vector<Extent>& dims) {
    int64_t total = 1;
    for (std::size_t k = dims.size(); k-- > 0;) {
        if (dims[k].n > 1 && dims[k].stride != total) return 0;
        total *= dims[k].n;
    }
    return total;
}

// Lowest and highest element offset a walk reaches, relative to its start.
void Span(const std::vector<Extent>& dims, int64_t* low, int64_t* high) {
    *low = *high = 0;
    for (const Extent& e : dims) {
        const int64_t reach = (e.n - 1) * e.stride;
        (reach < 0 ? *low : *high) += reach;
    }
}

// The two passes that scale run on every scaled transform: wide vectors
// where the processor has them, chosen here rather than by an ifunc, whose
// resolver runs before a sanitizer's runtime is ready.
inline __attribute__((always_inline)) void ScaledCopyBody(const double* from, double* to, int64_t count, double scale) {
    if (scale == 1.0) {
        std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(double));
    } else {
        for (int64_t i = 0; i < count; ++i) to[i] = from[i] * scale;
    }
}
inline __attribute__((always_inline)) void ScaleBody(double* base, int64_t count, double scale) {
    for (int64_t i = 0; i < count; ++i) base[i] *= scale;
}
__attribute__((target("avx2"))) void ScaledCopyWide(const double* from, double* to, int64_t count, double scale) {
    ScaledCopyBody(from, to, count, scale);
}
__attribute__((target("avx2"))) void ScaleWide(double* base, int64_t count, double scale) {
    ScaleBody(base, count, scale);
}
bool Wide() {
    static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
    return wide;
}

// to[i] = from[i] * scale for count doubles; a plain copy for scale 1.
void ScaledCopy(const double* from, double* to, int64_t count, double scale) {
    if (Wide()) {
        ScaledCopyWide(from, to, count, scale);
    } else {
        ScaledCopyBody(from, to, count, scale);
    }
}

// base[i] *= scale for count doubles.
void Scale(double* base, int64_t count, double scale) {
    if (Wide()) {
        ScaleWide(base, count, scale);
    } else {
        ScaleBody(base, count, scale);
    }
}

// Multiplies every element reached by the walk; width is 1 for doubles and
// 2 for complex elements. Compact layouts take one flat loop; `index` is
// the caller's odometer storage.
void ScaleElements(double* base, int width, const std::vector<Extent>& dims, double scale,
                   std::vector<int64_t>& index) {
    if (const int64_t total = CompactCount(dims)) {
        Scale(base, total * width, scale);
        return;
    }
    // Odometer over all but the innermost dimension.
    const std::size_t last = dims.size() - 1;
    index.assign(last, 0);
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

// ---- the process's plans ------------------------------------------------------

struct Entry {
    Problem key;
    std::once_flag once;
    std::shared_ptr<SharedPlan> plan;  // set once; may hold a null backend plan
    uint64_t used = 0;                 // stamp of the latest request
};

struct Table {
    std::mutex lock;
    std::vector<std::shared_ptr<Entry>> entries;
    std::vector<Problem> estimated;  // problems whose measurement ran out of time
    uint64_t clock = 0;
    std::mutex planning;  // one of our plans at a time
};

Table& Plans() {
    static Table* table = new Table;  // outlives every descriptor a host frees late
    return *table;
}

// Neither a request nor a descriptor holds the entry's plan (under the lock).
bool Idle(const std::shared_ptr<Entry>& e) {
    return e.use_count() == 1 && (e->plan == nullptr || e->plan.use_count() == 1);
}

// Allocates nothing: it runs when memory is short.
void ReleaseIdlePlans() noexcept {
    try {
        Table& t = Plans();
        std::lock_guard<std::mutex> g(t.lock);
        t.entries.erase(std::remove_if(t.entries.begin(), t.entries.end(), Idle), t.entries.end());
    } catch (...) {
    }
}

// Doubles a side of the problem spans, and the lowest offset, in doubles.
void SideSpan(const Problem& p, bool source, int64_t* low, int64_t* high) {
    const bool real_side = p.domain == kReal && (source == (p.direction == kForward));
    const int width = real_side ? 1 : 2;
    std::vector<Extent> dims;
    dims.push_back({p.transforms, source ? p.source_distance : p.destination_distance});
    for (std::size_t k = 0; k < p.lengths.size(); ++k) {
        int64_t n = p.lengths[k];
        if (p.domain == kReal && !real_side && k + 1 == p.lengths.size()) n = n / 2 + 1;
        dims.push_back({n, source ? p.source_strides[k] : p.destination_strides[k]});
    }
    Span(dims, low, high);
    *low *= width;
    *high = *high * width + width - 1;
}

// Zeroed scratch of `doubles` doubles plus room to start at any alignment.
// Short memory throws, so the problem is planned again at its next request.
static_assert(kAlignment % kPlanAlignment == 0);
struct Scratch {
    double* raw = nullptr;
    explicit Scratch(int64_t doubles) {
        raw = static_cast<double*>(Calloc(static_cast<std::size_t>(doubles) * sizeof(double) + 2 * kPlanAlignment));
        if (raw == nullptr) throw std::bad_alloc();
    }
    ~Scratch() { Free(raw); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    // The array origin whose lowest reach is the scratch start, at `alignment`.
    double* Origin(int64_t low, int alignment) const {
        auto* start = reinterpret_cast<double*>(reinterpret_cast<char*>(raw) + alignment);
        return start - low;
    }
};

fftw_plan PlanOn(const Problem& p, double* source, double* destination, unsigned flags) {
    const int r = static_cast<int>(p.lengths.size());
    std::vector<fftw_iodim64> dims(static_cast<std::size_t>(r));
    for (int k = 0; k < r; ++k) dims[k] = {p.lengths[k], p.source_strides[k], p.destination_strides[k]};
    const fftw_iodim64 loop = {p.transforms, p.source_distance, p.destination_distance};
    auto* cs = reinterpret_cast<fftw_complex*>(source);
    auto* cd = reinterpret_cast<fftw_complex*>(destination);
    if (p.domain == kComplex) return fftw_plan_guru64_dft(r, dims.data(), 1, &loop, cs, cd, p.direction, flags);
    if (p.direction == kForward) return fftw_plan_guru64_dft_r2c(r, dims.data(), 1, &loop, source, cd, flags);
    return fftw_plan_guru64_dft_c2r(r, dims.data(), 1, &loop, cs, destination, flags);
}

// Measures the problem on scratch arrays; the estimate where time ran out
// before (so a problem planned again gets the plan it had).
std::shared_ptr<SharedPlan> Measure(const Problem& p) {
    auto shared = std::make_shared<SharedPlan>();
    shared->domain = p.domain;
    shared->direction = p.direction;
    int64_t slow = 0, shigh = 0, dlow = 0, dhigh = 0;
    SideSpan(p, true, &slow, &shigh);
    SideSpan(p, false, &dlow, &dhigh);
    Table& t = Plans();
    std::lock_guard<std::mutex> planning(t.planning);
    bool estimate = false;
    {
        std::lock_guard<std::mutex> g(t.lock);
        estimate = !p.measured || std::find(t.estimated.begin(), t.estimated.end(), p) != t.estimated.end();
    }
    double* source = nullptr;
    double* destination = nullptr;
    Scratch s(p.in_place ? std::max(shigh, dhigh) - std::min(slow, dlow) + 1 : shigh - slow + 1);
    Scratch d(p.in_place ? 0 : dhigh - dlow + 1);
    if (p.in_place) {
        source = destination = s.Origin(std::min(slow, dlow), p.source_alignment);
    } else {
        source = s.Origin(slow, p.source_alignment);
        destination = d.Origin(dlow, p.destination_alignment);
    }
    if (estimate) {
        shared->plan = PlanOn(p, source, destination, FFTW_ESTIMATE);
        return shared;
    }
    fftw_set_timelimit(kPlanningSeconds);
    const auto start = std::chrono::steady_clock::now();
    shared->plan = PlanOn(p, source, destination, FFTW_MEASURE);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fftw_set_timelimit(FFTW_NO_TIMELIMIT);
    if (took >= kPlanningSeconds) {
        std::lock_guard<std::mutex> g(t.lock);
        t.estimated.push_back(p);
    }
    return shared;
}

}  // namespace

int AlignmentOf(const void* p) { return static_cast<int>(reinterpret_cast<uintptr_t>(p) % kPlanAlignment); }

PlanRef AcquirePlan(const Problem& problem) {
    Table& t = Plans();
    std::shared_ptr<Entry> e;
    {
        std::lock_guard<std::mutex> g(t.lock);
        for (const auto& c : t.entries)
            if (c->key == problem) e = c;
        if (e == nullptr) {
            // Let go of the longest unused plans no one holds.
            while (t.entries.size() >= kKeptPlans) {
                auto idle = t.entries.end();
                for (auto it = t.entries.begin(); it != t.entries.end(); ++it)
                    if (Idle(*it) && (idle == t.entries.end() || (*it)->used < (*idle)->used)) idle = it;
                if (idle == t.entries.end()) break;
                t.entries.erase(idle);
            }
            e = std::make_shared<Entry>();
            e->key = problem;
            t.entries.push_back(e);
        }
        e->used = ++t.clock;
    }
    // Set under the lock, where the table judges whether the entry is idle.
    std::call_once(e->once, [&] {
        std::shared_ptr<SharedPlan> made = Measure(problem);
        std::lock_guard<std::mutex> g(t.lock);
        e->plan = std::move(made);
    });
    if (e->plan == nullptr || e->plan->plan == nullptr) return nullptr;
    return e->plan;
}

void Execute(const SharedPlan& p, void* source, void* destination) {
    if (p.domain == kComplex) {
        fftw_execute_dft(p.plan, static_cast<fftw_complex*>(source), static_cast<fftw_complex*>(destination));
    } else if (p.direction == kForward) {
        fftw_execute_dft_r2c(p.plan, static_cast<double*>(source), static_cast<fftw_complex*>(destination));
    } else {
        fftw_execute_dft_c2r(p.plan, static_cast<fftw_complex*>(source), static_cast<double*>(destination));
    }
}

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

    struct Cached {
        Problem key;
        PlanRef plan;
    };
    std::vector<Cached> plans;
    std::size_t next_victim = 0;
    fftw_complex* scratch = nullptr;  // scaled copy of a c2r source
    int64_t scratch_size = 0;
    // Reused per run, so that a run allocates nothing once warm.
    Problem probe;
    std::vector<Extent> walk;
    std::vector<int64_t> odometer;

    ~Descriptor() { fftw_free(scratch); }

    int rank() const { return static_cast<int>(lengths.size()); }
    bool real() const { return domain == kReal; }
    // Elements of the complex side's last dimension.
    int64_t ComplexLast() const { return real() ? lengths.back() / 2 + 1 : lengths.back(); }

    // The loop over transforms, then one extent per dimension of the real
    // side (or either side of a complex transform) or of the complex side
    // of a real one.
    const std::vector<Extent>& Walk(const std::vector<int64_t>& strides, int64_t distance, bool complex_side) {
        walk.resize(lengths.size() + 1);
        walk[0] = {transforms, distance};
        for (std::size_t k = 0; k < lengths.size(); ++k) walk[k + 1] = {lengths[k], strides[k + 1]};
        if (complex_side) walk.back().n = ComplexLast();
        return walk;
    }

    int Run(int direction, void* source, void* destination);

private:
    int Execute(int direction, double* src, double* dst);
    int RunOnCopy(double* src, double* dst);
    const SharedPlan* Plan();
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

}  // namespace

double* Descriptor::Scratch(int64_t elements) {
    if (elements > scratch_size) {
        fftw_free(scratch);
        scratch = fftw_alloc_complex(static_cast<std::size_t>(elements));
        scratch_size = scratch ? elements : 0;
    }
    return reinterpret_cast<double*>(scratch);
}

// The plan for the problem in `probe`: one this descriptor ran before, else
// the process's (which may measure it now).
const SharedPlan* Descriptor::Plan() {
    for (const Cached& c : plans)
        if (c.key == probe) return c.plan.get();
    PlanRef p = AcquirePlan(probe);
    if (p == nullptr) return nullptr;
    if (plans.size() < kCachedPlans) {
        plans.push_back({probe, p});
    } else {
        plans[next_victim] = {probe, p};
        next_victim = (next_victim + 1) % kCachedPlans;
    }
    return p.get();
}

int Descriptor::Execute(int direction, double* src, double* dst) {
    Problem& k = probe;
    k.domain = domain;
    k.direction = direction;
    k.lengths = lengths;
    k.source_strides.assign(input_strides.begin() + 1, input_strides.end());
    k.destination_strides.assign(output_strides.begin() + 1, output_strides.end());
    k.transforms = transforms;
    k.source_distance = input_distance;
    k.destination_distance = output_distance;
    k.source_alignment = AlignmentOf(src);
    k.destination_alignment = AlignmentOf(dst);
    k.in_place = src == dst;
    const SharedPlan* p = Plan();
    if (p == nullptr) return kInternal;
    kit::fft::Execute(*p, src, dst);
    return kOk;
}

int Descriptor::RunOnCopy(double* src, double* dst) {
    int64_t low = 0, high = 0;
    Span(Walk(input_strides, input_distance, true), &low, &high);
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

    // c2r destroys its source: it runs on a scaled copy.
    if (real() && !forward) return RunOnCopy(src, dst);
    const double scale = forward ? forward_scale : backward_scale;
    if (!real() && src != dst && input_strides == output_strides && input_distance == output_distance) {
        // Large complex runs copy (and scale) the source into the destination
        // and transform there in place: such plans measure within the time
        // limit where out-of-place ones do not.
        const int64_t elements = CompactCount(Walk(input_strides, input_distance, false));
        const bool apart = src + 2 * elements <= dst || dst + 2 * elements <= src;
        if (elements >= kInPlaceFrom && apart) {
            ScaledCopy(src, dst, 2 * elements, scale);
            return Execute(direction, dst, dst);
        }
    }
    const int status = Execute(direction, src, dst);
    if (status != kOk || scale == 1.0) return status;
    ScaleElements(dst, destination_width, Walk(output_strides, output_distance, real() && forward), scale, odometer);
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
