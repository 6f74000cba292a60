// Spline tasks: the handle (ZelDfTask, zel_spline.h) over a task of the kit's
// data fitting, the growth of its coefficient and result buffers, the fixed
// arguments of every kit call, the copies into the caller's objects and the
// status messages.
//
// Invariants: capacities are the byte sizes of the buffers held (0 without
// one); buffers never shrink; `status` is the latest kit or reservation
// status. The kit keeps pointers to the caller's breakpoints and values and
// to the coefficient buffer, and reads through them at later calls. Hosts
// can write the record and resize their objects, so the handle keeps, where
// no host reaches (behind the record), a copy of every field a call relies
// on and the objects it lent the kit: before every call that reaches the
// kit the record must still match that copy (else -1000, as for a foreign
// record) and each object must still lend the same data and hold nx values
// per function (else -1005 for breakpoints, -1008 for values), and nothing
// is read or written.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "frame/frame.hpp"
#include "kit/spline/spline.hpp"
#include "objects/kind.hpp"
#include "objects/own_records.hpp"
#include "objects/soundness.hpp"
#include "zel/zel_spline.h"

namespace {

namespace df = kit::df;

constexpr uint32_t kTag = 0x40100000;
// The boundary values' third entry, never read by the conditions used.
constexpr double kUnusedBoundary = 3.333;

df::Task* Kit(const ZelDfTask* t) { return static_cast<df::Task*>(t->task); }

// What the handle keeps behind the record: the record as the library last
// left it (its status aside, which hosts may clear) and what it lent the kit.
struct Private {
    ZelDfTask made;
    const ZelArray* breakpoints;
    const double* x;
    const ZelArray* values;
    const double* y;
};
struct Handle {
    ZelDfTask record;  // first: the handle's address is the record's
    Private own;
};
static_assert(std::is_standard_layout_v<Handle>);

Private& Own(ZelDfTask* t) { return reinterpret_cast<Handle*>(t)->own; }

// After every change the library makes to the record.
void Keep(ZelDfTask* t) { Own(t).made = *t; }

// A task handle of ours: anything else (another family's handle, an object,
// a host's copy of a task, a freed task) answers as a missing task and is
// never followed; the copy kept behind the record is read only once the
// registry knows the record.
bool IsTask(const ZelDfTask* t) { return zel::Owns(t, zel::OwnRecord::DfTask) && t->type == kTag; }

// A dense double object holding at least `elements` values.
bool DenseDoubles(const ZelArray* a, int64_t elements) {
    if (a == nullptr) return false;
    const zel::ObjectKind kind = zel::KindOf(a);
    return kind.dense() && (kind.vector || kind.matrix) && kind.elem == zel::ElemType::Double &&
           zel::RecordSound(a, kind) && a->count >= elements;
}

// Grows one buffer to `bytes`; on failure the task keeps no buffer there.
int32_t Grow(double** buffer, int32_t* capacity, int64_t bytes) {
    if (bytes <= *capacity) return 0;
    ZelFree(*buffer);
    *buffer = nullptr;
    *capacity = 0;
    if (bytes > zel::kMaxCount) return df::kMemory;
    *buffer = static_cast<double*>(ZelAlloc(static_cast<uint64_t>(bytes), 1));
    if (*buffer == nullptr) return df::kMemory;
    *capacity = static_cast<int32_t>(bytes);
    return 0;
}

// Whether the record still holds what the library left in it.
bool Unchanged(ZelDfTask* t) {
    const ZelDfTask& m = Own(t).made;
    return t->task == m.task && t->results == m.results && t->coefficients == m.coefficients && t->order == m.order &&
           t->ny == m.ny && t->nx == m.nx && t->coefficient_capacity == m.coefficient_capacity &&
           t->result_capacity == m.result_capacity;
}

// 0, or the code for an object that no longer lends the kit what it lent at
// creation (reallocated, shrunk, or damaged).
int32_t LentStatus(ZelDfTask* t) {
    const Private& own = Own(t);
    if (t->task == nullptr) return 0;
    const int64_t nx = t->nx;
    if (!DenseDoubles(own.breakpoints, nx) || !zel::KindOf(own.breakpoints).vector || own.breakpoints->data != own.x)
        return df::kNoBreakpoints;
    const zel::ObjectKind yk = zel::KindOf(own.values);
    const bool fits = yk.vector || (yk.matrix && yk.shape == zel::Shape::General &&
                                    reinterpret_cast<const ZelMatrix*>(own.values)->rows == nx);
    if (!fits || !DenseDoubles(own.values, nx * t->ny) || own.values->data != own.y) return df::kNoValues;
    return 0;
}

// The first check of every call that reaches the kit: 0 to go on.
int32_t Usable(ZelDfTask* t) {
    if (!IsTask(t) || !Unchanged(t)) return df::kNullTask;
    if (int32_t st = LentStatus(t)) {
        t->status = st;
        return st;
    }
    return 0;
}

}  // namespace

// Sizes in 64 bits, so no count can wrap; a need beyond a 32-bit capacity is
// refused as memory. A negative order (refused by the kit) needs no bytes,
// so it grows nothing.
int32_t ZelDfReserveBuffers(ZelDfTask* t, int64_t sites) {
    const int64_t terms = std::max<int64_t>(static_cast<int64_t>(t->order) + 1, 0);
    const int64_t per = zel::SizeProduct(terms, static_cast<int64_t>(t->ny) + 1);
    const int64_t coeff = zel::SizeProduct(zel::SizeProduct(static_cast<int64_t>(t->nx) + 1, per), 8);
    const int64_t result = zel::SizeProduct(zel::SizeProduct(sites + 1, per), 8);
    const bool grown = Grow(&t->coefficients, &t->coefficient_capacity, coeff) == 0 &&
                       Grow(&t->results, &t->result_capacity, result) == 0;
    Keep(t);
    if (!grown) {
        t->status = df::kMemory;
        return df::kMemory;
    }
    return 0;
}

extern "C" {

ZEL_API ZelDfTask* ZelDfAlloc(const ZelArray* breakpoints, const ZelArray* values) {
    if (breakpoints == nullptr || values == nullptr) return nullptr;
    const zel::ObjectKind xk = zel::KindOf(breakpoints);
    if (!xk.vector || !DenseDoubles(breakpoints, 0)) return nullptr;
    const int32_t nx = breakpoints->count;
    const zel::ObjectKind yk = zel::KindOf(values);
    int32_t ny = 0;
    if (yk.vector) {
        if (!DenseDoubles(values, nx)) return nullptr;
        ny = 1;
    } else if (yk.matrix) {
        const auto* m = reinterpret_cast<const ZelMatrix*>(values);
        if (yk.shape != zel::Shape::General || !DenseDoubles(values, 0) || m->rows != nx) return nullptr;
        ny = m->columns;
    }
    auto* h = static_cast<Handle*>(ZelAlloc(1, sizeof(Handle)));
    if (h == nullptr) return nullptr;
    ZelDfTask* t = &h->record;
    t->type = kTag;
    t->nx = nx;
    h->own.breakpoints = breakpoints;
    h->own.x = static_cast<const double*>(breakpoints->data);
    h->own.values = values;
    h->own.y = static_cast<const double*>(values->data);
    if (yk.vector || yk.matrix) {
        df::Task* kit = nullptr;
        const int32_t st = df::NewTask(&kit, nx, static_cast<const double*>(breakpoints->data), df::kNonUniform, ny,
                                       static_cast<const double*>(values->data), df::kRowsOneAfterAnother);
        // A refused vector task comes back and reports later; a refused matrix task does not.
        if (st != 0 && yk.matrix) {
            if (kit != nullptr) df::DeleteTask(&kit);
            ZelFree(t);
            return nullptr;
        }
        t->task = kit;
        t->ny = ny;
    }
    if (!zel::Adopt(t, zel::OwnRecord::DfTask)) {
        if (t->task != nullptr) {
            df::Task* kit = Kit(t);
            df::DeleteTask(&kit);
        }
        ZelFree(t);
        return nullptr;
    }
    Keep(t);
    return t;
}

ZEL_API int32_t ZelDfEditSpline(ZelDfTask* t, int32_t order, int32_t type, int32_t bc_type, double bc1, double bc2) {
    if (int32_t st = Usable(t)) return st;
    t->order = order;
    Keep(t);
    const double bc[3] = {bc1, bc2, kUnusedBoundary};
    if (int32_t st = ZelDfReserveBuffers(t, 1)) {
        // The growth freed the buffer the kit's spline lives in: have the kit
        // drop that spline, so no later call reads the freed coefficients.
        df::EditPPSpline(Kit(t), order, type, bc_type, bc, df::kIcNone, nullptr, nullptr, 0);
        return st;
    }
    t->status = df::EditPPSpline(Kit(t), order, type, bc_type, bc, df::kIcNone, nullptr, t->coefficients, 0);
    if (t->status < 0) return t->status;
    if (order >= 2) t->status = df::Construct(Kit(t), 0, 0);
    return t->status;
}

}  // extern "C"

namespace {

const int32_t kValuesOnly[] = {1};

int32_t InterpolateInto(ZelDfTask* t, int32_t n, const double* sites) {
    t->status = df::Interpolate(Kit(t), 1, 1, n, sites, 1, 1, kValuesOnly, nullptr, t->results, 16, nullptr);
    return t->status;
}

int32_t IntegrateInto(ZelDfTask* t, int32_t n, const double* left, const double* right) {
    t->status = df::Integrate(Kit(t), 1, n, left, 1, right, 1, nullptr, nullptr, t->results, 16);
    return t->status;
}

// A one-site result needs a result buffer: reserve for one site when an edit
// left none (or it failed).
int32_t EnsureResults(ZelDfTask* t) { return t->results == nullptr ? ZelDfReserveBuffers(t, 1) : 0; }

ZelDoubleResult OneValue(ZelDfTask* t, int32_t st) {
    if (st == 0 || t->results != nullptr) return {t->results != nullptr ? t->results[0] : ZelNaN, st};
    return {ZelNaN, st};
}

// Refusals the kit itself would make (an array missing, limit counts that
// differ): the code becomes the task's status, so the message names it.
int32_t KitRefusal(ZelDfTask* t, int32_t code) {
    t->status = code;
    return code;
}

int32_t CopyOut(const ZelDfTask* t, int64_t n, ZelArray* out) {
    std::memcpy(out->data, t->results, static_cast<std::size_t>(n * t->ny) * sizeof(double));
    return 0;
}

}  // namespace

extern "C" {

ZEL_API ZelDoubleResult ZelDfComputeAt1(ZelDfTask* t, double site) {
    if (int32_t st = Usable(t)) return {ZelNaN, st};
    if (int32_t st = EnsureResults(t)) return {ZelNaN, st};
    return OneValue(t, InterpolateInto(t, 1, &site));
}

ZEL_API int32_t ZelDfComputeAt2(ZelDfTask* t, double site, ZelArray* out) {
    if (int32_t st = Usable(t)) return st;
    if (out == nullptr) return KitRefusal(t, df::kNoInterpolationResults);
    if (!DenseDoubles(out, t->ny)) return ZEL_E_SIZE;
    if (int32_t st = EnsureResults(t)) return st;
    if (int32_t st = InterpolateInto(t, 1, &site)) return st;
    return CopyOut(t, 1, out);
}

ZEL_API int32_t ZelDfComputeAt3(ZelDfTask* t, const ZelArray* sites, ZelArray* out) {
    if (int32_t st = Usable(t)) return st;
    if (sites == nullptr) return KitRefusal(t, df::kNoSites);
    if (out == nullptr) return KitRefusal(t, df::kNoInterpolationResults);
    if (!DenseDoubles(sites, 0)) return ZEL_E_SIZE;
    const int32_t n = sites->count;
    if (!DenseDoubles(out, static_cast<int64_t>(n) * t->ny)) return ZEL_E_SIZE;
    if (int32_t st = ZelDfReserveBuffers(t, n)) return st;
    if (int32_t st = InterpolateInto(t, n, static_cast<const double*>(sites->data))) return st;
    return CopyOut(t, n, out);
}

ZEL_API ZelDoubleResult ZelDfIntegrate1(ZelDfTask* t, double left, double right) {
    if (int32_t st = Usable(t)) return {ZelNaN, st};
    if (int32_t st = EnsureResults(t)) return {ZelNaN, st};
    return OneValue(t, IntegrateInto(t, 1, &left, &right));
}

ZEL_API int32_t ZelDfIntegrate2(ZelDfTask* t, double left, double right, ZelArray* out) {
    if (int32_t st = Usable(t)) return st;
    if (out == nullptr) return KitRefusal(t, df::kNoIntegrationResults);
    if (!DenseDoubles(out, t->ny)) return ZEL_E_SIZE;
    if (int32_t st = EnsureResults(t)) return st;
    if (int32_t st = IntegrateInto(t, 1, &left, &right)) return st;
    return CopyOut(t, 1, out);
}

ZEL_API int32_t ZelDfIntegrate3(ZelDfTask* t, const ZelArray* left, const ZelArray* right, ZelArray* out) {
    if (int32_t st = Usable(t)) return st;
    if (left == nullptr) return KitRefusal(t, df::kNoLeftLimits);
    if (right == nullptr) return KitRefusal(t, df::kNoRightLimits);
    if (out == nullptr) return KitRefusal(t, df::kNoIntegrationResults);
    if (!DenseDoubles(left, 0) || !DenseDoubles(right, 0)) return ZEL_E_SIZE;
    const int32_t n = left->count;
    if (right->count != n) return KitRefusal(t, df::kBadLimitCount);
    if (!DenseDoubles(out, static_cast<int64_t>(n) * t->ny)) return ZEL_E_SIZE;
    if (int32_t st = ZelDfReserveBuffers(t, n)) return st;
    if (int32_t st =
            IntegrateInto(t, n, static_cast<const double*>(left->data), static_cast<const double*>(right->data)))
        return st;
    return CopyOut(t, n, out);
}

// Releases what the library made, whatever the record says now.
ZEL_API void ZelDfFree(ZelDfTask* t) {
    if (!IsTask(t)) return;
    zel::Disown(t);
    const ZelDfTask& made = Own(t).made;
    if (made.task != nullptr) {
        df::Task* kit = static_cast<df::Task*>(made.task);
        df::DeleteTask(&kit);
    }
    ZelFree(made.coefficients);
    ZelFree(made.results);
    ZelFree(t);
}

}  // extern "C"
