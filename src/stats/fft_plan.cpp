// FFT plans: the plan record over a transform descriptor of the kit, its
// stride and distance arrays, buffer ownership, page arithmetic, element
// positions with conjugate-even mirroring, and the copy between the
// conjugate-even output buffer and a full-spectrum output object.
//
// Plan (ZelFftPlan, zel_fft.h). Stride arrays hold n + 2 entries: the offset
// of the first element (0), the stride of each dimension, then -1. Page p of
// the input starts at (p - 1) * d, of the output at (p - 1) * output distance.
// Own buffers are row-major; a lent object's storage is column-major in its
// first two indices. Invariants kept from creation on: every length >= 1,
// pages * d <= 2^31 - 1. Hosts can write the record and resize their
// objects, so before every use: the record's fields and the arrays they
// point to still match the private copy that follows the record (taken at
// creation; only the status and the current page are the host's to write),
// the current page lies in 1..pages, and every object still lends the
// buffer it lent and reaches no element outside its storage for any index
// in range, so neither runs nor copies overrun.
#include "stats/fft_plan.hpp"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "frame/frame.hpp"
#include "kit/fft/fft.hpp"
#include "objects/kind.hpp"
#include "objects/soundness.hpp"

namespace {

namespace fft = kit::fft;

std::atomic<int32_t> g_last_status{0};

void SetLastStatus(int32_t status) { g_last_status.store(status, std::memory_order_relaxed); }

bool Tagged(const ZelFftPlan* p) { return p != nullptr && p->tag == ZEL_FFT_PLAN_TAG && p->descriptor != nullptr; }

// The private copy after the record: the record as made (its status and
// current page aside) with the contents of its three arrays, and the kit's
// stride arrays of both sides, made once so that runs allocate nothing.
struct Kept {
    bool made = false;  // set once creation succeeded
    ZelFftPlan record{};
    std::vector<int32_t> lengths, input_strides, output_strides;
    std::vector<int64_t> wide_input, wide_output;
};

constexpr std::size_t kKeptOffset = (sizeof(ZelFftPlan) + alignof(Kept) - 1) / alignof(Kept) * alignof(Kept);
Kept& KeptOf(const ZelFftPlan* p) {
    return *reinterpret_cast<Kept*>(reinterpret_cast<char*>(const_cast<ZelFftPlan*>(p)) + kKeptOffset);
}

bool SameArray(const int32_t* a, const std::vector<int32_t>& b) {
    return std::memcmp(a, b.data(), b.size() * sizeof(int32_t)) == 0;
}

// The record's fields and arrays are still those of its creation.
bool Unchanged(const ZelFftPlan* p) {
    const Kept& k = KeptOf(p);
    const ZelFftPlan& r = k.record;
    if (!k.made || p->input != r.input || p->output != r.output || p->descriptor != r.descriptor ||
        p->domain != r.domain || p->dims != r.dims || p->lengths != r.lengths || p->input_strides != r.input_strides ||
        p->input_distance != r.input_distance || p->output_strides != r.output_strides ||
        p->output_distance != r.output_distance || p->pages != r.pages || p->input_object != r.input_object ||
        p->output_object != r.output_object)
        return false;
    return SameArray(p->lengths, k.lengths) && SameArray(p->input_strides, k.input_strides) &&
           SameArray(p->output_strides, k.output_strides);
}

// 0 for a usable plan; -2 none, -6 another object, 5 a record whose fields
// no longer match its creation or whose current page has left 1..pages (the
// field is the host's to write, and every position is computed from it).
int32_t PlanStatus(const ZelFftPlan* p) {
    if (p == nullptr) return ZEL_E_MISSING;
    if (!Tagged(p)) return ZEL_E_TYPE;
    if (!Unchanged(p) || p->page < 1 || p->page > p->pages) return fft::kUncommitted;
    return 0;
}
bool Valid(const ZelFftPlan* p) { return PlanStatus(p) == 0; }
bool Real(const ZelFftPlan* p) { return p->domain == fft::kReal; }
fft::Descriptor* Kit(const ZelFftPlan* p) { return static_cast<fft::Descriptor*>(p->descriptor); }

// Fills a stride array of n + 2 entries, row-major with `last` elements in the
// last dimension.
void FillStrides(int32_t* s, int32_t n, const int32_t* lengths, int64_t last) {
    s[0] = 0;
    int64_t step = 1;
    for (int32_t k = n; k >= 1; --k) {
        s[k] = static_cast<int32_t>(step);
        step *= k == n ? last : lengths[k - 1];
    }
    s[n + 1] = -1;
}

// A lent object is read column-major in its first two indices (one for n = 1).
// Only a matrix record holds rows; any other object is refused by CanLend.
void LendStrides(int32_t* s, int32_t n, const ZelArray* object) {
    s[0] = 0;
    s[1] = 1;
    if (n >= 2 && zel::KindOf(object).matrix) s[2] = reinterpret_cast<const ZelMatrix*>(object)->rows;
}

// An object lending its storage: dense, of the element type, a general matrix
// with rows >= L1 for two or more dimensions, and holding the highest
// position any page reaches through the strides it lends.
bool CanLend(const ZelArray* o, zel::ElemType elem, const ZelFftPlan* p, const int32_t* strides) {
    const zel::ObjectKind kind = zel::KindOf(o);
    if (!kind.dense() || kind.elem != elem || !zel::RecordSound(o, kind) || o->data == nullptr) return false;
    if (p->dims >= 2) {
        if (!kind.matrix || kind.shape != zel::Shape::General) return false;
        if (reinterpret_cast<const ZelMatrix*>(o)->rows < p->lengths[0]) return false;
    }
    int64_t top = static_cast<int64_t>(p->pages - 1) * p->input_distance;
    for (int32_t k = 1; k <= p->dims; ++k) top += static_cast<int64_t>(p->lengths[k - 1] - 1) * strides[k];
    return top < o->count;
}

// The output object of a real plan: a dense complex vector of at most L1
// elements (n = 1) or general matrix of at most L1 x L2 (n = 2).
bool FitsSpectrum(const ZelArray* o, const ZelFftPlan* p) {
    const zel::ObjectKind kind = zel::KindOf(o);
    if (!kind.dense() || kind.elem != zel::ElemType::Complex || !zel::RecordSound(o, kind)) return false;
    if (p->dims == 1) return kind.vector && o->count <= p->lengths[0];
    if (p->dims != 2 || !kind.matrix || kind.shape != zel::Shape::General) return false;
    const auto* m = reinterpret_cast<const ZelMatrix*>(o);
    return m->rows <= p->lengths[0] && m->columns <= p->lengths[1];
}

// Borrowed objects may be resized or reallocated by the host after creation:
// before a buffer is touched, a lending object must still lend it and still
// fit, and a real plan's spectrum object still fit. 0 or 3.
int32_t ObjectsFit(const ZelFftPlan* p, bool input, bool output) {
    const bool real = Real(p);
    const zel::ElemType elem = real ? zel::ElemType::Double : zel::ElemType::Complex;
    const ZelArray* in = input ? p->input_object : nullptr;
    if (in != nullptr && (in->data != p->input || !CanLend(in, elem, p, p->input_strides))) return fft::kInconsistent;
    const ZelArray* out = output ? p->output_object : nullptr;
    if (out == nullptr) return 0;
    const bool fits = real ? FitsSpectrum(out, p) : out->data == p->output && CanLend(out, elem, p, p->output_strides);
    return fits ? 0 : fft::kInconsistent;
}

// Position of a multi-index (each index plus base) on the current page, in
// the input or the output buffer, or -9999 / -9998; *conjugate tells a real
// plan's output element read through its mirror (vn > Ln/2, then every vk
// becomes (Lk - vk) mod Lk).
int64_t Locate(const ZelFftPlan* p, const int32_t* indices, int32_t count, int32_t base, bool output, bool* conjugate) {
    *conjugate = false;
    if (count != p->dims) return ZEL_E_FFT_DIMS;
    const int32_t n = p->dims;
    const bool mirror = output && Real(p) && static_cast<int64_t>(indices[n - 1]) + base > p->lengths[n - 1] / 2;
    const int32_t* strides = output ? p->output_strides : p->input_strides;
    const int64_t distance = output ? p->output_distance : p->input_distance;
    int64_t at = strides[0] + static_cast<int64_t>(p->page - 1) * distance;
    for (int32_t k = 0; k < n; ++k) {
        const int64_t v = static_cast<int64_t>(indices[k]) + base;
        if (v < 0 || v >= p->lengths[k]) return ZEL_E_FFT_POSITION;
        at += (mirror ? (p->lengths[k] - v) % p->lengths[k] : v) * strides[k + 1];
    }
    *conjugate = mirror;
    return at;
}

// Walks a real plan's output object in storage order (a matrix column by
// column) with f(object element, buffer position, conjugate).
template <class F>
void WalkSpectrumObject(const ZelFftPlan* p, F&& f) {
    ZelArray* o = p->output_object;
    auto* elems = static_cast<ZelComplex*>(o->data);
    bool conjugate = false;
    if (p->dims == 1) {
        for (int32_t i = 0; i < o->count; ++i) {
            const int64_t at = Locate(p, &i, 1, 0, true, &conjugate);
            f(elems[i], p->output[at], conjugate);
        }
        return;
    }
    const auto* m = reinterpret_cast<const ZelMatrix*>(o);
    for (int32_t j = 0; j < m->columns; ++j) {
        for (int32_t i = 0; i < m->rows; ++i) {
            const int32_t ij[2] = {i, j};
            const int64_t at = Locate(p, ij, 2, 0, true, &conjugate);
            f(elems[static_cast<int64_t>(j) * m->rows + i], p->output[at], conjugate);
        }
    }
}

ZelComplex ConjugateIf(ZelComplex z, bool conjugate) { return conjugate ? ZelComplex{z.re, -z.im} : z; }

void CopyOut(const ZelFftPlan* p) {
    WalkSpectrumObject(p,
                       [](ZelComplex& object, const ZelComplex& buffer, bool c) { object = ConjugateIf(buffer, c); });
}

void FoldBack(const ZelFftPlan* p) {
    WalkSpectrumObject(p,
                       [](const ZelComplex& object, ZelComplex& buffer, bool c) { buffer = ConjugateIf(object, c); });
}

int32_t Run(ZelFftPlan* p, int32_t first, int32_t last, bool forward) {
    if (int32_t st = PlanStatus(p)) return st;
    if (int32_t st = ObjectsFit(p, true, true)) return p->status = st;
    fft::Descriptor* d = Kit(p);
    // Strides and distances describe the source and destination of this run.
    const std::vector<int64_t>& in = KeptOf(p).wide_input;
    const std::vector<int64_t>& out = KeptOf(p).wide_output;
    fft::SetStrides(d, fft::kInputStrides, forward ? in.data() : out.data());
    fft::SetStrides(d, fft::kOutputStrides, forward ? out.data() : in.data());
    fft::SetValue(d, fft::kInputDistance, forward ? p->input_distance : p->output_distance);
    fft::SetValue(d, fft::kOutputDistance, forward ? p->output_distance : p->input_distance);

    if (first < 1) first = 1;
    if (first > p->pages) first = p->pages;
    if (last < 1) last = p->pages;
    if (last > p->pages) last = p->pages;
    if (last < first) last = first;
    fft::SetValue(d, fft::kNumberOfTransforms, last - first + 1);
    fft::Commit(d);

    // Always: after a failed run the object still holds what the host means.
    if (!forward && Real(p) && p->output_object != nullptr) FoldBack(p);

    const int64_t page0 = first - 1;
    const std::size_t in_width = Real(p) ? sizeof(double) : sizeof(ZelComplex);
    void* input = static_cast<char*>(p->input) + page0 * p->input_distance * static_cast<int64_t>(in_width);
    void* output = p->output + page0 * p->output_distance;
    const int status = forward ? fft::ComputeForward(d, input, output) : fft::ComputeBackward(d, output, input);
    p->status = status;
    if (forward && status == 0 && Real(p) && p->output_object != nullptr) CopyOut(p);
    return status;
}

ZelDoubleResult GetScale(ZelFftPlan* p, int param) {
    if (int32_t st = PlanStatus(p)) return {0.0, st};
    double value = 0.0;
    p->status = fft::GetScale(Kit(p), param, &value);
    return {value, p->status};
}

int32_t SetScale(ZelFftPlan* p, int param, double scale) {
    if (int32_t st = PlanStatus(p)) return st;
    p->status = fft::SetScale(Kit(p), param, scale);
    return p->status;
}

// The checks every element access shares: a plan, indices, (for the input
// element exports) the element type they address, and the object lending
// the buffer touched. 0 or the status; an unfit object's is the plan's too.
int32_t AccessCheck(ZelFftPlan* p, const int32_t* indices, int want_domain, bool output) {
    if (indices == nullptr) return ZEL_E_MISSING;
    if (int32_t st = PlanStatus(p)) return st;
    if (want_domain != 0 && p->domain != want_domain) return ZEL_E_TYPE;
    if (int32_t st = ObjectsFit(p, !output, output && !Real(p))) return p->status = st;
    return 0;
}

// Reads fail into ZelFftLastStatus as well.
int64_t ReadPosition(ZelFftPlan* p, const int32_t* indices, int32_t count, int32_t base, bool output, bool* conjugate) {
    *conjugate = false;
    const int64_t at =
        output ? ZelFftOutputIndex(p, indices, count, conjugate, base) : ZelFftInputIndex(p, indices, count, base);
    if (at < 0) SetLastStatus(static_cast<int32_t>(at));
    return at;
}

ZelComplexResult ReadComplex(ZelFftPlan* p, int32_t count, const int32_t* indices, int32_t base, bool output) {
    if (int32_t st = AccessCheck(p, indices, output ? 0 : fft::kComplex, output)) return {ZelNaN, ZelNaN, st};
    bool conjugate = false;
    const int64_t at = ReadPosition(p, indices, count, base, output, &conjugate);
    if (at < 0) return {ZelNaN, ZelNaN, static_cast<int32_t>(at)};
    const ZelComplex z = output ? ConjugateIf(p->output[at], conjugate) : static_cast<ZelComplex*>(p->input)[at];
    return {z.re, z.im, 0};
}

int32_t WriteComplex(ZelFftPlan* p, const ZelComplex* value, int32_t count, const int32_t* indices, int32_t base,
                     bool output) {
    if (value == nullptr) return ZEL_E_MISSING;
    if (int32_t st = AccessCheck(p, indices, output ? 0 : fft::kComplex, output)) return st;
    bool conjugate = false;
    const int64_t at =
        output ? ZelFftOutputIndex(p, indices, count, &conjugate, base) : ZelFftInputIndex(p, indices, count, base);
    if (at < 0) return static_cast<int32_t>(at);
    if (output) {
        p->output[at] = ConjugateIf(*value, conjugate);
    } else {
        static_cast<ZelComplex*>(p->input)[at] = *value;
    }
    return 0;
}

// Creation after the plan record exists; a non-zero answer is the status of
// the failure (the caller releases the plan).
int32_t Build(ZelFftPlan* p, int32_t kind, int32_t n, const int32_t* lengths, int32_t pages) {
    const bool real = kind == ZEL_FFT_REAL;
    p->domain = real ? fft::kReal : fft::kComplex;
    p->dims = n;
    p->lengths = static_cast<int32_t*>(ZelAlloc(n, sizeof(int32_t)));
    if (p->lengths == nullptr) return fft::kMemory;
    std::memcpy(p->lengths, lengths, static_cast<std::size_t>(n) * sizeof(int32_t));
    for (int32_t k = 0; k < n; ++k)
        if (lengths[k] <= 0) return ZEL_E_FFT_POSITION;
    int64_t d = 1;
    for (int32_t k = 0; k < n; ++k) {
        d *= lengths[k];
        if (d > zel::kMaxCount) return fft::kDimensionTooLarge;
    }
    if (pages < 1) pages = 1;
    if (d * pages > zel::kMaxCount) return fft::kDimensionTooLarge;
    const int64_t last = real ? lengths[n - 1] / 2 + 1 : lengths[n - 1];
    const int64_t c = d / lengths[n - 1] * last;
    p->input_distance = static_cast<int32_t>(d);
    p->output_distance = static_cast<int32_t>(c);
    p->pages = pages;
    p->page = 1;

    p->input_strides = static_cast<int32_t*>(ZelAlloc(n + 2, sizeof(int32_t)));
    p->output_strides = static_cast<int32_t*>(ZelAlloc(n + 2, sizeof(int32_t)));
    if (p->input_strides == nullptr || p->output_strides == nullptr) return fft::kMemory;
    FillStrides(p->input_strides, n, lengths, lengths[n - 1]);
    FillStrides(p->output_strides, n, lengths, last);

    const zel::ElemType elem = real ? zel::ElemType::Double : zel::ElemType::Complex;
    if (p->input_object != nullptr) {
        LendStrides(p->input_strides, n, p->input_object);
        if (!CanLend(p->input_object, elem, p, p->input_strides)) return fft::kInconsistent;
    }
    if (p->output_object != nullptr) {
        if (real) {
            if (!FitsSpectrum(p->output_object, p)) return fft::kInconsistent;
        } else {
            LendStrides(p->output_strides, n, p->output_object);
            if (!CanLend(p->output_object, elem, p, p->output_strides)) return fft::kInconsistent;
        }
    }

    std::vector<int64_t> wide(lengths, lengths + n);
    fft::Descriptor* descriptor = nullptr;
    p->status = fft::CreateDescriptor(&descriptor, p->domain, n, wide.data());
    if (p->status != 0) return p->status;
    p->descriptor = descriptor;

    const int64_t in_width = real ? sizeof(double) : sizeof(ZelComplex);
    p->input = p->input_object ? p->input_object->data : ZelAlloc(d * pages, in_width);
    p->output = !real && p->output_object ? static_cast<ZelComplex*>(p->output_object->data)
                                          : static_cast<ZelComplex*>(ZelAlloc(c * pages, sizeof(ZelComplex)));
    if (p->input == nullptr || p->output == nullptr) return fft::kMemory;
    fft::SetValue(descriptor, fft::kForwardDomain, p->domain);
    fft::SetValue(descriptor, real ? fft::kConjugateEvenStorage : fft::kComplexStorage, fft::kComplexComplex);
    fft::SetValue(descriptor, fft::kInputDistance, d);
    fft::SetValue(descriptor, fft::kOutputDistance, c);
    fft::SetValue(descriptor, fft::kNumberOfTransforms, pages);
    fft::SetValue(descriptor, fft::kPlacement, fft::kNotInPlace);
    fft::SetScale(descriptor, fft::kBackwardScale, 1.0 / static_cast<double>(d));
    p->status = fft::Commit(descriptor);
    if (p->status != 0) return p->status;
    Kept& k = KeptOf(p);
    k.record = *p;
    k.lengths.assign(p->lengths, p->lengths + n);
    k.input_strides.assign(p->input_strides, p->input_strides + n + 2);
    k.output_strides.assign(p->output_strides, p->output_strides + n + 2);
    k.wide_input.assign(p->input_strides, p->input_strides + n + 1);
    k.wide_output.assign(p->output_strides, p->output_strides + n + 1);
    k.made = true;
    return 0;
}

// Frees what the plan made, whatever the record says now.
void Release(ZelFftPlan* p) {
    Kept& k = KeptOf(p);
    if (k.made) *p = k.record;
    k.~Kept();
    fft::Descriptor* d = Kit(p);
    fft::FreeDescriptor(&d);
    if (p->input_object == nullptr) ZelFree(p->input);
    if (p->output_object == nullptr || Real(p)) ZelFree(p->output);
    ZelFree(p->lengths);
    ZelFree(p->input_strides);
    ZelFree(p->output_strides);
    p->tag = 0;
    ZelFree(p);
}

}  // namespace

int64_t ZelFftInputIndex(ZelFftPlan* p, const int32_t* indices, int32_t count, int32_t base) {
    bool conjugate = false;
    const int64_t at = Locate(p, indices, count, base, false, &conjugate);
    if (at < 0) p->status = static_cast<int32_t>(at);
    return at;
}

int64_t ZelFftOutputIndex(ZelFftPlan* p, const int32_t* indices, int32_t count, bool* conjugate, int32_t base) {
    const int64_t at = Locate(p, indices, count, base, true, conjugate);
    if (at < 0) p->status = static_cast<int32_t>(at);
    return at;
}

extern "C" {

ZEL_API ZelFftPlan* ZelFftAlloc(int32_t kind, int32_t n, const int32_t* lengths, int32_t pages, ZelArray* input_object,
                                ZelArray* output_object) {
    auto* p = static_cast<ZelFftPlan*>(ZelAlloc(1, kKeptOffset + sizeof(Kept)));
    if (p == nullptr) {
        SetLastStatus(fft::kMemory);
        return nullptr;
    }
    int32_t status = n <= 0 ? ZEL_E_FFT_DIMS : lengths == nullptr ? ZEL_E_MISSING : 0;
    if (status != 0) {
        SetLastStatus(status);
        ZelFree(p);
        return nullptr;
    }
    new (&KeptOf(p)) Kept;
    p->tag = ZEL_FFT_PLAN_TAG;
    p->input_object = input_object;
    p->output_object = output_object;
    try {
        status = Build(p, kind, n, lengths, pages);
    } catch (const std::bad_alloc&) {
        status = fft::kMemory;
    }
    SetLastStatus(status);
    if (status != 0) {
        Release(p);
        return nullptr;
    }
    return p;
}

ZEL_API void ZelFftFree(ZelFftPlan* p) {
    if (Tagged(p)) Release(p);
}

ZEL_API int32_t ZelFftComputeFoward(ZelFftPlan* p, int32_t first, int32_t last) {
    try {
        return Run(p, first, last, true);
    } catch (const std::bad_alloc&) {
        return p->status = fft::kMemory;
    }
}

ZEL_API int32_t ZelFftComputeBackward(ZelFftPlan* p, int32_t first, int32_t last) {
    try {
        return Run(p, first, last, false);
    } catch (const std::bad_alloc&) {
        return p->status = fft::kMemory;
    }
}

ZEL_API ZelDoubleResult ZelFftGetFowardScale(ZelFftPlan* p) { return GetScale(p, fft::kForwardScale); }
ZEL_API ZelDoubleResult ZelFftGetBackwardScale(ZelFftPlan* p) { return GetScale(p, fft::kBackwardScale); }
ZEL_API int32_t ZelFftSetFowardScale(ZelFftPlan* p, double scale) { return SetScale(p, fft::kForwardScale, scale); }
ZEL_API int32_t ZelFftSetBackwardScale(ZelFftPlan* p, double scale) { return SetScale(p, fft::kBackwardScale, scale); }

ZEL_API int32_t ZelFftGetPage(const ZelFftPlan* p) { return Valid(p) ? p->page : 0; }
ZEL_API int32_t ZelFftGetPages(const ZelFftPlan* p) { return Valid(p) ? p->pages : 0; }

ZEL_API int32_t ZelFftSetPage(ZelFftPlan* p, int32_t page) {
    if (p == nullptr) return ZEL_E_MISSING;
    if (!Tagged(p)) return ZEL_E_TYPE;
    if (!Unchanged(p)) return fft::kUncommitted;  // a damaged page field may be set right
    p->page = page < 1 ? 1 : page > p->pages ? p->pages : page;
    return 1;
}

ZEL_API ZelDoubleResult ZelFftGetValDouble(ZelFftPlan* p, int32_t count, const int32_t* indices, int32_t base) {
    if (int32_t st = AccessCheck(p, indices, fft::kReal, false)) return {ZelNaN, st};
    bool conjugate = false;
    const int64_t at = ReadPosition(p, indices, count, base, false, &conjugate);
    if (at < 0) return {ZelNaN, static_cast<int32_t>(at)};
    return {static_cast<double*>(p->input)[at], 0};
}

ZEL_API int32_t ZelFftSetValDouble(ZelFftPlan* p, double value, int32_t count, const int32_t* indices, int32_t base) {
    if (int32_t st = AccessCheck(p, indices, fft::kReal, false)) return st;
    const int64_t at = ZelFftInputIndex(p, indices, count, base);
    if (at < 0) return static_cast<int32_t>(at);
    static_cast<double*>(p->input)[at] = value;
    return 0;
}

ZEL_API ZelComplexResult ZelFftGetValComplex(ZelFftPlan* p, int32_t count, const int32_t* indices, int32_t base) {
    return ReadComplex(p, count, indices, base, false);
}

ZEL_API int32_t ZelFftSetValComplex(ZelFftPlan* p, const ZelComplex* value, int32_t count, const int32_t* indices,
                                    int32_t base) {
    return WriteComplex(p, value, count, indices, base, false);
}

ZEL_API ZelComplexResult ZelFftGetFftValComplex(ZelFftPlan* p, int32_t count, const int32_t* indices, int32_t base) {
    return ReadComplex(p, count, indices, base, true);
}

ZEL_API int32_t ZelFftSetFftValComplex(ZelFftPlan* p, const ZelComplex* value, int32_t count, const int32_t* indices,
                                       int32_t base) {
    return WriteComplex(p, value, count, indices, base, true);
}

ZEL_API int32_t ZelFftLastStatus(void) { return g_last_status.load(std::memory_order_relaxed); }

ZEL_API uint64_t ZelGetFftErrorString(const ZelFftPlan* p, char* buffer) {
    const int32_t code = p == nullptr ? ZelFftLastStatus() : Tagged(p) ? p->status : ZEL_E_TYPE;
    const char* text = code == ZEL_E_FFT_DIMS       ? "Bad dimension"
                       : code == ZEL_E_FFT_POSITION ? "Bad index"
                                                    : fft::StatusText(code);
    const std::size_t length = std::strlen(text);
    if (buffer != nullptr) std::memcpy(buffer, text, length + 1);
    return length;
}

}  // extern "C"
