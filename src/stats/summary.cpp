// Summary-statistics tasks: the handle over the kit's task, output
// registration with the kit's parameter numbers and estimate bits, the
// fresh-start reset, the unbiased 2nd central moments, the 1.0 correlation
// diagonal (the kit's own waits in the handle) and the checks that keep the
// kit from reading or writing past a host's objects.
//
// The kit keeps every address it is given and reads through it later, so
// each value it is handed (n, p, storage codes, counts, parameter blocks,
// weight sums) is a field of the handle (zel_summary.h), never a temporary.
#include <algorithm>
#include <bit>
#include <cstring>

#include "frame/frame.hpp"
#include "kit/summary/summary.hpp"
#include "objects/kind.hpp"
#include "objects/own_records.hpp"
#include "objects/soundness.hpp"
#include "zel/zel_summary.h"

namespace {

namespace ss = kit::summary;

// How an output's elements are set when a new object is registered in its slot, or when a fresh
// compute starts.
enum class Action { Zero, SeedMin, SeedMax };

// Binds one output to its place in the handle's outputs array, the kit parameter that receives its
// data pointer, and the estimate bit added to the compute mask. It also carries the initialisation
// action and the size rule.
struct Slot {
    int slot;
    int param;
    uint64_t bit;
    Action action;
    bool triangle;  // p(p+1)/2 values instead of p
};

// Only kMin and kMax seed rather than zero, and only kCov and kCor need the packed triangle size.
constexpr Slot kSum{ZEL_VSL_SLOT_SUM, ss::kParamSum, ss::kSum, Action::Zero, false};
constexpr Slot kMean{ZEL_VSL_SLOT_MEAN, ss::kParamMean, ss::kMean, Action::Zero, false};
constexpr Slot kMin{ZEL_VSL_SLOT_MIN, ss::kParamMin, ss::kMin, Action::SeedMin, false};
constexpr Slot kMax{ZEL_VSL_SLOT_MAX, ss::kParamMax, ss::kMax, Action::SeedMax, false};
constexpr Slot kRaw2{ZEL_VSL_SLOT_RAW2, ss::kParamRaw2, ss::kRaw2, Action::Zero, false};
constexpr Slot kRaw3{ZEL_VSL_SLOT_RAW3, ss::kParamRaw3, ss::kRaw3, Action::Zero, false};
constexpr Slot kRaw4{ZEL_VSL_SLOT_RAW4, ss::kParamRaw4, ss::kRaw4, Action::Zero, false};
constexpr Slot kCentral2{ZEL_VSL_SLOT_CENTRAL2, ss::kParamCentral2, ss::kCentral2, Action::Zero, false};
constexpr Slot kCentral3{ZEL_VSL_SLOT_CENTRAL3, ss::kParamCentral3, ss::kCentral3, Action::Zero, false};
constexpr Slot kCentral4{ZEL_VSL_SLOT_CENTRAL4, ss::kParamCentral4, ss::kCentral4, Action::Zero, false};
constexpr Slot kVariation{ZEL_VSL_SLOT_VARIATION, ss::kParamVariation, ss::kVariation, Action::Zero, false};
constexpr Slot kKurtosis{ZEL_VSL_SLOT_KURTOSIS, ss::kParamKurtosis, ss::kKurtosis, Action::Zero, false};
constexpr Slot kSkewness{ZEL_VSL_SLOT_SKEWNESS, ss::kParamSkewness, ss::kSkewness, Action::Zero, false};
constexpr Slot kCov{ZEL_VSL_SLOT_COV, ss::kParamCov, ss::kCov, Action::Zero, true};
constexpr Slot kCor{ZEL_VSL_SLOT_COR, ss::kParamCor, ss::kCor, Action::Zero, true};
constexpr Slot kMedianAbsDev{ZEL_VSL_SLOT_MEDIAN_ABS_DEV, ss::kParamMedianAbsDev, ss::kMedianAbsDev, Action::Zero,
                             false};
constexpr Slot kMeanAbsDev{ZEL_VSL_SLOT_MEAN_ABS_DEV, ss::kParamMeanAbsDev, ss::kMeanAbsDev, Action::Zero, false};

// Slots zeroed at a fresh start (minima and maxima are seeded instead).
constexpr int kZeroedAtStart[] = {ZEL_VSL_SLOT_SUM,
                                  ZEL_VSL_SLOT_MEAN,
                                  ZEL_VSL_SLOT_RAW2,
                                  ZEL_VSL_SLOT_RAW3,
                                  ZEL_VSL_SLOT_RAW4,
                                  ZEL_VSL_SLOT_CENTRAL2,
                                  ZEL_VSL_SLOT_CENTRAL3,
                                  ZEL_VSL_SLOT_CENTRAL4,
                                  ZEL_VSL_SLOT_VARIATION,
                                  ZEL_VSL_SLOT_KURTOSIS,
                                  ZEL_VSL_SLOT_SKEWNESS,
                                  ZEL_VSL_SLOT_COV,
                                  ZEL_VSL_SLOT_COR,
                                  ZEL_VSL_SLOT_STREAM_QUANTILES,
                                  ZEL_VSL_SLOT_MEDIAN_ABS_DEV,
                                  ZEL_VSL_SLOT_MEAN_ABS_DEV};

// Valid only after IsTask has accepted h; the handle stores the kit task untyped.
ss::Task* Kit(const ZelVslTask* h) { return static_cast<ss::Task*>(h->task); }

// A task's type word is 0, as a stream's and a new LU solver's are: a task
// is known by the registry of the records the library made.
bool IsTask(const ZelVslTask* h) { return zel::Owns(h, zel::OwnRecord::VslTask) && h->type == 0; }

// Reads any registered object through the common array header, whatever its declared type.
const ZelArray* Obj(const void* o) { return static_cast<const ZelArray*>(o); }
// Null-safe: a null object yields a null data pointer, which callers pass to the kit to mean
// "none".
double* Doubles(const void* o) { return o ? static_cast<double*>(Obj(o)->data) : nullptr; }
// Element count of a packed symmetric p x p triangle; for p = 3 this is 6.
int64_t Packed(int64_t p) { return p * (p + 1) / 2; }

// A dense vector or matrix of `elem` with a sound header, holding at least
// `need` stored elements.
bool Holds(const void* o, zel::ElemType elem, int64_t need) {
    // A null object never holds anything, even when need is 0.
    if (o == nullptr) return false;
    const ZelArray* a = Obj(o);
    const zel::ObjectKind kind = zel::KindOf(a);
    // The element type must match, be one the library knows, and the storage must be dense. Both
    // vectors and matrices qualify.
    if (!kind.dense() || !(kind.vector || kind.matrix) || kind.elem != elem || !zel::HasKnownElem(a->type))
        return false;
    if (!zel::RecordSound(a, kind)) return false;
    // A need of 0 accepts an empty object whose data is null. Any positive need also demands data,
    // so need 6 requires count >= 6 and a non-null data pointer.
    return a->count >= need && (need == 0 || a->data != nullptr);
}
bool HoldsDoubles(const void* o, int64_t need) { return Holds(o, zel::ElemType::Double, need); }

// A data matrix the kit can read: dense general double (the kit's column
// layout; packed and band storage are not it), rows x columns stored.
int32_t DataStatus(const ZelMatrix* x) {
    // The order of checks decides the status: null gives kNoData, wrong storage or element kind
    // gives kBadStorage, and bad sizes give kBadDimension.
    if (x == nullptr) return ss::kNoData;
    const zel::ObjectKind kind = zel::KindOf(x);
    if (!kind.matrix || !kind.dense() || kind.elem != zel::ElemType::Double || kind.shape != zel::Shape::General)
        return ss::kBadStorage;
    // Zero rows are allowed here; a matrix with no columns is not.
    if (x->rows < 0 || x->columns < 1 || !zel::RecordSound(x, kind)) return ss::kBadDimension;
    return ss::kOk;
}

// The data matrix still agrees with the task (sound, n rows, p columns): the
// kit reads n x p values from it, so one resized or damaged since would be
// read past its end.
int32_t DataAgrees(const ZelVslTask* h) {
    // Any nonzero status from DataStatus is passed on as it is.
    if (int32_t st = DataStatus(h->data)) return st;
    if (h->data->columns != h->p) return ss::kBadDimension;
    // A column change counts as a dimension error, and a row change as an observation-count error.
    return h->data->rows == h->n ? ss::kOk : ss::kBadObservations;
}

// Callers have checked the object (at registration, or again by
// TaskAgrees before a compute).
void ZeroElements(void* o) {
    if (o == nullptr) return;
    // Fills every stored element (count), not just p or the packed size, so a larger object is
    // cleared entirely.
    std::fill(Doubles(o), Doubles(o) + Obj(o)->count, 0.0);
}

// Minima and maxima start from each variable's first observation.
void Seed(ZelVslTask* h, int slot) {
    void* o = h->outputs[slot];
    // With no rows, or data that no longer matches the task, the output keeps whatever it held.
    if (o == nullptr || h->n <= 0 || DataAgrees(h) != ss::kOk) return;
    const double* x = static_cast<const double*>(h->data->data);
    double* out = Doubles(o);
    // The data is column-major: variable k starts at k * n. For n = 4 and p = 2, out[0] = x[0] and
    // out[1] = x[4].
    for (int64_t k = 0; k < h->p; ++k) out[k] = x[k * h->n];
}

// Binds one output and returns the kit's edit status. A null object points the kit's parameter at
// h->scratch and clears the estimate bit, so the kit is never left holding the previous object's
// address.
int32_t Register(ZelVslTask* h, const Slot& s, void* o) {
    // A non-task is refused without writing h->status, because h may not be a handle at all.
    if (!IsTask(h)) return ss::kNullTask;
    // Needs p values, or Packed(p) for a triangle; for p = 4 a covariance object must hold 10.
    if (o != nullptr && !HoldsDoubles(o, s.triangle ? Packed(h->p) : h->p)) return h->status = ss::kBadArgs;
    if (o != nullptr) {
        h->status = ss::EditDoubles(Kit(h), s.param, Doubles(o));
        h->estimates |= s.bit;
    } else {
        h->status = ss::EditDoubles(Kit(h), s.param, &h->scratch);
        h->estimates &= ~s.bit;
    }
    // The storage codes are re-handed on every registration of covariance or correlation,
    // including a null one. The kit reads them through these handle fields.
    if (s.slot == ZEL_VSL_SLOT_COV) ss::EditInts(Kit(h), ss::kParamCovStorage, &h->cov_storage);
    if (s.slot == ZEL_VSL_SLOT_COR) ss::EditInts(Kit(h), ss::kParamCorStorage, &h->cor_storage);
    // Elements are initialised only when a different object takes the slot. Registering the same
    // object again keeps its accumulated values for a continued compute.
    if (o != h->outputs[s.slot]) {
        h->outputs[s.slot] = o;
        if (s.action == Action::Zero) {
            // Both ZeroElements and Seed return at once for a null object.
            ZeroElements(o);
        } else {
            Seed(h, s.slot);
        }
    }
    return h->status;
}

// The outputs TaskAgrees checks by size and by the address the kit holds. The streaming slots are
// checked separately because their sizes depend on the order count.
constexpr Slot kRegistered[] = {kSum,      kMean,     kMin,      kMax,          kRaw2,      kRaw3,
                                kRaw4,     kCentral2, kCentral3, kCentral4,     kVariation, kKurtosis,
                                kSkewness, kCov,      kCor,      kMedianAbsDev, kMeanAbsDev};

// Everything a compute reads or writes still agrees with the task: the data
// (DataAgrees), p as the task was made with it (the saved diagonal holds that
// many), and every registered output still a sound dense double object that
// holds what its estimate needs and lends the data the kit was given. A host
// may have changed any of them since registration; the compute then answers
// -3 and writes nothing.
int32_t TaskAgrees(const ZelVslTask* h) {
    if (int32_t st = DataAgrees(h)) return st;
    // saved_diagonal was allocated with the column count the task was created with, so p must not
    // have drifted from it.
    if (h->p != ss::CreatedVariables(Kit(h))) return ss::kBadDimension;
    for (const Slot& s : kRegistered) {
        const void* o = h->outputs[s.slot];
        if (o == nullptr) continue;
        if (!HoldsDoubles(o, s.triangle ? Packed(h->p) : h->p)) return ss::kBadArgs;
        // If the host reallocated an object's data since registration, the kit still points at the
        // old block, so this is refused.
        if (ss::EditedDoubles(Kit(h), s.param) != Doubles(o)) return ss::kBadArgs;
    }
    const void* orders = h->outputs[ZEL_VSL_SLOT_STREAM_ORDERS];
    const void* quantiles = h->outputs[ZEL_VSL_SLOT_STREAM_QUANTILES];
    // Orders must cover the registered count. Quantiles alone may be any size, but with orders
    // present they need p * count values, computed in 64 bits (p = 3 with 2 orders needs 6).
    if (orders != nullptr && !HoldsDoubles(orders, h->stream_order_count)) return ss::kBadArgs;
    if (quantiles != nullptr && !HoldsDoubles(quantiles, 0)) return ss::kBadArgs;
    if (orders != nullptr && quantiles != nullptr && !HoldsDoubles(quantiles, int64_t{h->p} * h->stream_order_count))
        return ss::kBadArgs;
    return ss::kOk;
}

// Element (i, i), 0-based, of a packed triangle.
double& Diagonal(void* o, int64_t i) { return Doubles(o)[i * (i + 1) / 2 + i]; }

void RestoreDiagonal(ZelVslTask* h) {
    void* cor = h->outputs[ZEL_VSL_SLOT_COR];
    if (cor == nullptr) return;
    for (int64_t i = 0; i < h->p; ++i) Diagonal(cor, i) = h->saved_diagonal[i];
}

// Keeps the diagonal the kit produced in saved_diagonal, then shows the host 1.0 in its place. It
// must pair with RestoreDiagonal around every kit call that reads the correlation.
void SaveDiagonal(ZelVslTask* h) {
    void* cor = h->outputs[ZEL_VSL_SLOT_COR];
    if (cor == nullptr) return;
    for (int64_t i = 0; i < h->p; ++i) {
        h->saved_diagonal[i] = Diagonal(cor, i);
        Diagonal(cor, i) = 1.0;
    }
}

// Called only for a fresh compute, before the kit runs. Weight sums restart, extrema are seeded
// from row 0, the other outputs are zeroed, and the saved diagonal is zeroed so RestoreDiagonal
// hands the kit zeros.
void FreshStart(ZelVslTask* h) {
    h->weight_sums[0] = h->weight_sums[1] = 0.0;
    Seed(h, ZEL_VSL_SLOT_MIN);
    Seed(h, ZEL_VSL_SLOT_MAX);
    for (int slot : kZeroedAtStart) ZeroElements(h->outputs[slot]);
    std::fill(h->saved_diagonal, h->saved_diagonal + h->p, 0.0);
}

// Number of +1 entries of a valid partial-covariance index array, else -1.
int64_t KeptVariables(const ZelVector* idx, int64_t p) {
    // Reads p int32 entries; callers must already have checked that idx holds p. For example, [1,
    // -1, 1] gives 2, and any 0 gives -1.
    int64_t kept = 0;
    for (int64_t k = 0; k < p; ++k) {
        const int32_t v = static_cast<const int32_t*>(idx->data)[k];
        if (v != 1 && v != -1) return -1;
        kept += v == 1;
    }
    return kept;
}

}  // namespace

extern "C" {

ZEL_API ZelVslTask* ZelVslAlloc(ZelMatrix* x) {
    int32_t st = DataStatus(x);
    // The kit refuses a task without data: refused here first, before the
    // handle's p saved diagonal values are allocated.
    if (st == 0 && x->data == nullptr) st = ss::kNoData;
    if (st != 0) {
        SetLastError(st);
        return nullptr;
    }
    // One block holds the handle followed by one double per column, the storage for
    // saved_diagonal.
    const uint64_t bytes = sizeof(ZelVslTask) + sizeof(double) * static_cast<uint64_t>(x->columns);
    auto* h = static_cast<ZelVslTask*>(ZelAlloc(1, bytes));
    if (h == nullptr) {
        SetLastError(ZEL_E_SIZE);
        return nullptr;
    }
    // These fields are filled before NewTask because the kit keeps their addresses, not their
    // values.
    h->data = x;
    h->n = x->rows;
    h->p = x->columns;
    h->data_storage = ss::kColumnLayout;
    h->cov_storage = h->cor_storage = ss::kPackedTriangle;
    h->pooled_storage = h->group_storage = ss::kPackedTriangle;
    ss::Task* task = nullptr;
    const int status =
        ss::NewTask(&task, &h->p, &h->n, &h->data_storage, static_cast<const double*>(x->data), nullptr, nullptr);
    // The kit's status becomes the last error even on success, where it is 0.
    SetLastError(status);
    if (status != 0) {
        // The kit may have made a task before failing, so it is deleted before the handle is
        // freed.
        if (task != nullptr) ss::DeleteTask(&task);
        ZelFree(h);
        return nullptr;
    }
    // Registering the handle is what lets IsTask accept it later. If that fails, everything is
    // undone and reported as a size error.
    if (!zel::Adopt(h, zel::OwnRecord::VslTask)) {
        ss::DeleteTask(&task);
        ZelFree(h);
        SetLastError(ZEL_E_SIZE);
        return nullptr;
    }
    h->task = task;
    // The kit accumulates into weight_sums, which the variance correction in ZelVslCompute reads.
    h->status = ss::EditDoubles(task, ss::kParamAccumulatedWeights, h->weight_sums);
    return h;
}

ZEL_API void ZelVslFree(ZelVslTask* h) {
    // Unknown or already freed pointers are ignored. Disowning first means the pointer stops
    // passing IsTask before its memory is released.
    if (!IsTask(h)) return;
    zel::Disown(h);
    if (h->task != nullptr) {
        ss::Task* task = Kit(h);
        ss::DeleteTask(&task);
    }
    ZelFree(h);
}

ZEL_API int32_t ZelVslData(ZelVslTask* h, ZelMatrix* x) {
    if (!IsTask(h)) return ss::kNullTask;
    int32_t st = DataStatus(x);
    // The row count may change between blocks; the column count may not.
    if (st == 0 && x->columns != h->p) st = ss::kBadDimension;
    // Registered weights must cover the new block.
    if (st == 0 && h->weight_count > 0 && h->weight_count < x->rows) st = ss::kBadObservations;
    if (st != 0) return h->status = st;
    // The handle's data and n change only when the kit accepts the block. The kit reads n through
    // the address it was given at creation, so updating h->n here updates it for the kit.
    h->status = ss::EditDoubles(Kit(h), ss::kParamData, static_cast<double*>(x->data));
    if (h->status == 0) {
        h->data = x;
        h->n = x->rows;
    }
    return h->status;
}

ZEL_API int32_t ZelVslWeight(ZelVslTask* h, ZelVector* w) {
    if (!IsTask(h)) return ss::kNullTask;
    // The sums restart whatever the outcome, a refused vector included.
    h->weight_sums[0] = h->weight_sums[1] = 0.0;
    // At least one weight, so that a weight count of 0 means none registered.
    if (w != nullptr && !HoldsDoubles(w, std::max(h->n, 1))) return h->status = ss::kBadArgs;
    // A null w hands the kit a null pointer and, on success, records 0 weights.
    h->status = ss::EditDoubles(Kit(h), ss::kParamWeights, Doubles(w));
    // Recorded so that ZelVslData can refuse a later block with more rows than there are weights.
    if (h->status == 0) h->weight_count = w != nullptr ? w->count : 0;
    return h->status;
}

// Each estimate's registration differs only in the Slot passed to Register.
ZEL_API int32_t ZelVslSum(ZelVslTask* h, void* o) { return Register(h, kSum, o); }
ZEL_API int32_t ZelVslMean(ZelVslTask* h, void* o) { return Register(h, kMean, o); }
ZEL_API int32_t ZelVslMin(ZelVslTask* h, void* o) { return Register(h, kMin, o); }
ZEL_API int32_t ZelVslMax(ZelVslTask* h, void* o) { return Register(h, kMax, o); }
ZEL_API int32_t ZelVslMomentR2(ZelVslTask* h, void* o) { return Register(h, kRaw2, o); }
ZEL_API int32_t ZelVslMomentR3(ZelVslTask* h, void* o) { return Register(h, kRaw3, o); }
ZEL_API int32_t ZelVslMomentR4(ZelVslTask* h, void* o) { return Register(h, kRaw4, o); }
ZEL_API int32_t ZelVslMomentC2(ZelVslTask* h, void* o) { return Register(h, kCentral2, o); }
ZEL_API int32_t ZelVslMomentC3(ZelVslTask* h, void* o) { return Register(h, kCentral3, o); }
ZEL_API int32_t ZelVslMomentC4(ZelVslTask* h, void* o) { return Register(h, kCentral4, o); }
ZEL_API int32_t ZelVslVarC(ZelVslTask* h, void* o) { return Register(h, kVariation, o); }
ZEL_API int32_t ZelVslKurtosis(ZelVslTask* h, void* o) { return Register(h, kKurtosis, o); }
ZEL_API int32_t ZelVslSkewness(ZelVslTask* h, void* o) { return Register(h, kSkewness, o); }
ZEL_API int32_t ZelVslCovMatrix(ZelVslTask* h, void* o) { return Register(h, kCov, o); }
ZEL_API int32_t ZelVslCorMatrix(ZelVslTask* h, void* o) { return Register(h, kCor, o); }
ZEL_API int32_t ZelVslMedianAbsDeviations(ZelVslTask* h, void* o) { return Register(h, kMedianAbsDev, o); }
ZEL_API int32_t ZelVslMeanAbsDeviations(ZelVslTask* h, void* o) { return Register(h, kMeanAbsDev, o); }

// Orders are only stored here; the kit receives them at the next fresh compute. Success returns 0
// without touching h->status.
ZEL_API int32_t ZelVslStreamQuantileOrder(ZelVslTask* h, ZelVector* orders) {
    if (!IsTask(h)) return ss::kNullTask;
    if (orders != nullptr && !HoldsDoubles(orders, 0)) return h->status = ss::kBadArgs;
    h->outputs[ZEL_VSL_SLOT_STREAM_ORDERS] = orders;
    h->stream_order_count = orders != nullptr ? orders->count : 0;
    return 0;
}

// Size is checked later by TaskAgrees against p times the order count.
ZEL_API int32_t ZelVslStreamQuantileMatrix(ZelVslTask* h, void* quantiles) {
    if (!IsTask(h)) return ss::kNullTask;
    if (quantiles != nullptr && !HoldsDoubles(quantiles, 0)) return h->status = ss::kBadArgs;
    h->outputs[ZEL_VSL_SLOT_STREAM_QUANTILES] = quantiles;
    return 0;
}

// Order of work: validate, check the streaming arrays, optionally start fresh, set up streaming,
// restore the diagonal, run the kit, correct the 2nd central moments, and save the diagonal again.
ZEL_API int32_t ZelVslCompute(ZelVslTask* h, int32_t continueFlag, double accuracy) {
    if (!IsTask(h)) return ss::kNullTask;
    if (int32_t st = TaskAgrees(h)) return h->status = st;
    uint64_t mask = h->estimates;
    int method = ss::kMethodFast;
    // Only 0 starts fresh; any other value continues from the accumulated state.
    const bool fresh = continueFlag == 0;
    void* orders = h->outputs[ZEL_VSL_SLOT_STREAM_ORDERS];
    void* quantiles = h->outputs[ZEL_VSL_SLOT_STREAM_QUANTILES];
    // A continued compute runs on the streaming arrays of the fresh start:
    // the objects registered now must still lend them (one moved since, as a
    // re-allocation moves it, would be written through its freed block).
    if (!fresh && orders != nullptr && quantiles != nullptr) {
        const double* kept_orders = ss::EditedStreamOrders(Kit(h));
        const double* kept_quantiles = ss::EditedStreamQuantiles(Kit(h));
        // A null pointer held by the kit means the arrays were never handed over, which is not a
        // mismatch.
        if ((kept_orders != nullptr && kept_orders != Doubles(orders)) ||
            (kept_quantiles != nullptr && kept_quantiles != Doubles(quantiles)))
            return h->status = ss::kBadArgs;
    }
    if (fresh) FreshStart(h);
    // Streaming quantiles are added only when both orders and quantiles are registered.
    if (orders != nullptr && quantiles != nullptr) {
        mask |= ss::kStreamQuantiles;
        method = ss::kMethodFastStreaming;
        if (fresh) {
            // Held in handle fields because the kit keeps their addresses for later computes.
            h->stream_param_count = 1;
            h->stream_accuracy = accuracy;
            ss::Task* t = Kit(h);
            // The kit is given the order count and both arrays only at a fresh start; continued
            // computes reuse what it already holds.
            ss::EditInts(t, ss::kParamQuantileOrderCount, &h->stream_order_count);
            ss::EditDoubles(t, ss::kParamQuantileOrders, Doubles(orders));
            ss::EditDoubles(t, ss::kParamQuantiles, Doubles(quantiles));
            h->status = ss::EditStreamQuantiles(t, &h->stream_order_count, Doubles(orders), Doubles(quantiles),
                                                &h->stream_param_count, &h->stream_accuracy);
            if (h->status != 0) return h->status;
        }
    }
    RestoreDiagonal(h);
    h->status = ss::Compute(Kit(h), mask, method);
    // Applied only after success and only when the 2nd central moments are registered.
    if (h->status == 0 && h->outputs[ZEL_VSL_SLOT_CENTRAL2] != nullptr) {
        // The kit's centred 2nd moment times W / (W - W2/W): the unbiased variance.
        const double w = h->weight_sums[0], f = w / (w - h->weight_sums[1] / w);
        double* c2 = Doubles(h->outputs[ZEL_VSL_SLOT_CENTRAL2]);
        for (int64_t i = 0; i < h->p; ++i) c2[i] *= f;
    }
    // Runs whatever the compute status was.
    SaveDiagonal(h);
    return h->status;
}

ZEL_API int32_t ZelVslQuantile(ZelVslTask* h, ZelVector* orders, void* quantiles, void* orderStats) {
    if (!IsTask(h)) return ss::kNullTask;
    if (int32_t st = TaskAgrees(h)) return h->status = st;
    // Orders are required here and must hold at least one value of the right kind. Quantiles need
    // p * count values, and order statistics need p * n.
    if (orders == nullptr) return h->status = ss::kNoQuantileOrders;
    if (!HoldsDoubles(orders, 0)) return h->status = ss::kBadArgs;
    if (quantiles != nullptr && !HoldsDoubles(quantiles, int64_t{h->p} * orders->count))
        return h->status = ss::kBadArgs;
    if (orderStats != nullptr && !HoldsDoubles(orderStats, int64_t{h->p} * h->n)) return h->status = ss::kBadArgs;
    ss::Task* t = Kit(h);
    // Only this edit hands the kit the data storage code; its status is overwritten by the compute
    // below.
    h->status = ss::EditQuantiles(t, nullptr, nullptr, nullptr, nullptr, &h->data_storage);
    // The count is kept in the handle because the kit reads it through this address.
    h->quantile_order_count = orders->count;
    ss::EditInts(t, ss::kParamQuantileOrderCount, &h->quantile_order_count);
    ss::EditDoubles(t, ss::kParamQuantileOrders, Doubles(orders));
    // A null quantiles object hands the kit a null pointer.
    ss::EditDoubles(t, ss::kParamQuantiles, Doubles(quantiles));
    uint64_t mask = ss::kQuantiles;
    if (orderStats != nullptr) {
        h->status = ss::EditDoubles(t, ss::kParamOrderStats, Doubles(orderStats));
        mask |= ss::kOrderStats;
    }
    // Only the compute's status is returned; the statuses of the edits above are overwritten.
    h->status = ss::Compute(t, mask, ss::kMethodFast);
    return h->status;
}

ZEL_API int32_t ZelVslRobustStat(ZelVslTask* h, double breakdown, double rejection, double accuracy,
                                 int32_t iterations) {
    if (!IsTask(h)) return ss::kNullTask;
    if (int32_t st = TaskAgrees(h)) return h->status = st;
    // The iteration count is stored among doubles, as the kit's parameter block holds them.
    h->robust_params[0] = breakdown;
    h->robust_params[1] = rejection;
    h->robust_params[2] = accuracy;
    h->robust_params[3] = iterations;
    h->robust_param_count = 4;
    h->robust_storage = ss::kPackedTriangle;
    // Uses whatever mean and covariance objects are registered; an unregistered one is passed as
    // null.
    h->status = ss::EditRobustCov(Kit(h), &h->robust_storage, &h->robust_param_count, h->robust_params,
                                  Doubles(h->outputs[ZEL_VSL_SLOT_MEAN]), Doubles(h->outputs[ZEL_VSL_SLOT_COV]));
    if (h->status == 0) h->status = ss::Compute(Kit(h), ss::kRobustCov, ss::kMethodRobust);
    return h->status;
}

ZEL_API int32_t ZelVslOutlier(ZelVslTask* h, ZelVector* w, int32_t init, double alpha, double beta) {
    if (!IsTask(h)) return ss::kNullTask;
    if (int32_t st = TaskAgrees(h)) return h->status = st;
    if (w == nullptr) return h->status = ss::kNoOutlierWeights;
    // Outlier weights need one value per observation, n.
    if (!HoldsDoubles(w, h->n)) return h->status = ss::kBadArgs;
    h->outlier_params[0] = init;
    h->outlier_params[1] = alpha;
    h->outlier_params[2] = beta;
    h->outlier_param_count = 3;
    h->status = ss::EditOutliers(Kit(h), &h->outlier_param_count, h->outlier_params, Doubles(w));
    if (h->status == 0) h->status = ss::Compute(Kit(h), ss::kOutliers, ss::kMethodBacon);
    return h->status;
}

ZEL_API int32_t ZelVslPartialCovCor(ZelVslTask* h, ZelMatrix* pcov, ZelMatrix* pcor, ZelVector* idx) {
    if (!IsTask(h)) return ss::kNullTask;
    if (int32_t st = TaskAgrees(h)) return h->status = st;
    // The index array must be an int32 vector of exactly p entries.
    if (idx == nullptr || !Holds(idx, zel::ElemType::Int32, h->p) || !zel::KindOf(idx).vector || idx->count != h->p)
        return h->status = ss::kNoPartialIndices;
    // A missing partial correlation is refused here; a missing partial covariance is left for the
    // kit.
    if (pcor == nullptr) return h->status = ss::kNoPartialCor;
    // A missing partial covariance is the kit's to report, after its other checks.
    const int64_t kept = KeptVariables(idx, h->p);
    // Sizes are checked only for a valid index array; an invalid one goes on to the kit to report.
    // With [1, -1, 1, 1], 3 variables are kept, so 6 values are needed.
    if (kept >= 0 && ((pcov != nullptr && !HoldsDoubles(pcov, Packed(kept))) || !HoldsDoubles(pcor, Packed(kept))))
        return h->status = ss::kBadArgs;
    ss::Task* t = Kit(h);
    // The partial outputs reuse the covariance and correlation storage codes.
    h->status = ss::EditPartialCovCor(t, static_cast<int32_t*>(idx->data), Doubles(h->outputs[ZEL_VSL_SLOT_COV]),
                                      &h->cov_storage, Doubles(h->outputs[ZEL_VSL_SLOT_COR]), &h->cor_storage,
                                      Doubles(pcov), &h->cov_storage, Doubles(pcor), &h->cor_storage);
    h->status = ss::Compute(t, ss::kPartialCov | ss::kPartialCor, ss::kMethodFast);
    // The kit wrote `kept` rows; the diagonal beyond them is not the kit's.
    const int64_t rows = zel::KindOf(pcor).matrix ? std::min<int64_t>(pcor->rows, kept) : kept;
    if (h->status == 0)
        for (int64_t i = 0; i < rows; ++i) Diagonal(pcor, i) = 1.0;
    return h->status;
}

ZEL_API int32_t ZelVslPooledGroupCov(ZelVslTask* h, void* grp, void* pmean, void* pcov, void* req, void* gmeans,
                                     void* gcovs) {
    if (!IsTask(h)) return ss::kNullTask;
    if (int32_t st = TaskAgrees(h)) return h->status = st;
    if (grp == nullptr) return h->status = ss::kNoGroupIndices;
    // One int32 group index per observation is required.
    if (!Holds(grp, zel::ElemType::Int32, h->n)) return h->status = ss::kBadArgs;
    // A negative group count from the kit is reported as bad group indices.
    const int64_t groups = ss::GroupCount(static_cast<const int32_t*>(Obj(grp)->data), h->n);
    if (groups < 0) return h->status = ss::kBadGroupIndices;
    if ((pmean != nullptr && !HoldsDoubles(pmean, h->p)) || (pcov != nullptr && !HoldsDoubles(pcov, Packed(h->p))))
        return h->status = ss::kBadArgs;
    int64_t wanted = 0;
    if (req != nullptr) {
        if (!Holds(req, zel::ElemType::Int32, groups)) return h->status = ss::kBadArgs;
        const int32_t* r = static_cast<const int32_t*>(Obj(req)->data);
        // Only entries equal to 1 count. For 3 groups with req [1, 0, 1] and p = 2, gmeans needs 4
        // values and gcovs needs 6.
        wanted = std::count(r, r + groups, 1);
    }
    if ((gmeans != nullptr && !HoldsDoubles(gmeans, wanted * h->p)) ||
        (gcovs != nullptr && !HoldsDoubles(gcovs, wanted * Packed(h->p))))
        return h->status = ss::kBadArgs;
    ss::Task* t = Kit(h);
    ss::EditInts(t, ss::kParamPooledStorage, &h->pooled_storage);
    ss::EditInts(t, ss::kParamGroupStorage, &h->group_storage);
    h->status =
        ss::EditPooledCov(t, grp ? static_cast<int32_t*>(Obj(grp)->data) : nullptr, Doubles(pmean), Doubles(pcov),
                          req ? static_cast<int32_t*>(Obj(req)->data) : nullptr, Doubles(gmeans), Doubles(gcovs));
    // Only the compute's status is returned, overwriting the edit's.
    h->status = ss::Compute(t, ss::kPooledCov | ss::kGroupCov, ss::kMethodOnePass);
    return h->status;
}

ZEL_API int32_t ZelVslParametrizeCor(ZelVslTask* h, void* out) {
    if (!IsTask(h)) return ss::kNullTask;
    if (int32_t st = TaskAgrees(h)) return h->status = st;
    // The registered correlation is the input to the parametrization.
    void* cor = h->outputs[ZEL_VSL_SLOT_COR];
    if (cor == nullptr) return h->status = ss::kNoCorToParametrize;
    if (out == nullptr) return h->status = ss::kNoCor;
    if (!HoldsDoubles(out, Packed(h->p))) return h->status = ss::kBadArgs;
    // The kit reads the diagonal it computed, not the 1.0 values; the correlation object keeps
    // those restored values afterwards.
    RestoreDiagonal(h);
    h->status = ss::EditCorParametrization(Kit(h), Doubles(cor), &h->cor_storage, Doubles(out), &h->cor_storage);
    if (h->status != 0) return h->status;
    h->status = ss::Compute(Kit(h), ss::kParametrizedCor, ss::kMethodSpectral);
    // Written whatever status the compute returned.
    for (int64_t i = 0; i < h->p; ++i) Diagonal(out, i) = 1.0;
    return h->status;
}

ZEL_API int32_t ZelVslComputeMissing(ZelVslTask* h, int32_t copies, double accuracy, int32_t iterations1,
                                     int32_t iterations2) {
    if (!IsTask(h)) return ss::kNullTask;
    if (int32_t st = TaskAgrees(h)) return h->status = st;
    const ZelMatrix* x = h->data;
    // Empty data returns 0 without touching h->status.
    if (x->count <= 0) return 0;
    const double* values = static_cast<const double*>(x->data);
    int64_t m = 0;
    // m counts every entry that ZelIsMissing flags.
    for (int64_t e = 0; e < x->count; ++e) m += ZelIsMissing(values[e]);
    if (m == 0) return 0;
    // The parameters are checked only once there is something missing to impute.
    if (copies <= 0 || iterations1 <= 0 || iterations2 <= 0) return h->status = ss::kBadMissingParams;
    // Both buffer sizes must fit the kit's int32 counts. For p = 3, each copy needs Packed(3) + 3
    // = 9 values, so 5 copies and 10 iterations give 450 estimates; m = 7 with 5 copies gives 35
    // simulated values.
    const int64_t simulated = zel::SizeProduct(copies, m);
    const int64_t estimates = zel::SizeProduct(zel::SizeProduct(Packed(h->p) + h->p, copies), iterations2);
    if (simulated > INT32_MAX || estimates > INT32_MAX) return h->status = ss::kBadMissingParams;
    h->missing_params[0] = iterations1;
    h->missing_params[1] = iterations2;
    h->missing_params[2] = accuracy;
    h->missing_params[3] = copies;
    h->missing_params[4] = static_cast<double>(m);
    h->missing_param_count = 5;
    h->missing_initial_count = 0;
    h->missing_simulated_count = static_cast<int32_t>(simulated);
    h->missing_estimates_count = static_cast<int32_t>(estimates);
    // Both buffers live only for this call and are freed after the compute, whatever its status.
    auto* sim = static_cast<double*>(ZelAlloc(static_cast<uint64_t>(simulated), sizeof(double)));
    auto* est = static_cast<double*>(ZelAlloc(static_cast<uint64_t>(estimates), sizeof(double)));
    if (sim == nullptr || est == nullptr) {
        ZelFree(sim);
        ZelFree(est);
        return h->status = ZEL_E_SIZE;
    }
    h->status =
        ss::EditMissingValues(Kit(h), &h->missing_param_count, h->missing_params, &h->missing_initial_count, nullptr,
                              nullptr, nullptr, &h->missing_simulated_count, sim, &h->missing_estimates_count, est);
    if (h->status == 0) h->status = ss::Compute(Kit(h), ss::kMissingValues, ss::kMethodImputation);
    ZelFree(sim);
    ZelFree(est);
    return h->status;
}

ZEL_API int32_t ZelVslPartialCount(ZelVector* idx) {
    // Returns -1 for a null, empty or all -1 array, -3 for a bad object or any entry other than
    // ±1, -2 when every variable is kept, and otherwise the kept count: [1, -1, 1] gives 2 and [1,
    // 1] gives -2.
    if (idx == nullptr) return -1;
    if (!Holds(idx, zel::ElemType::Int32, 0)) return -3;
    if (idx->count == 0) return -1;
    const int32_t* v = static_cast<const int32_t*>(idx->data);
    int32_t kept = 0;
    for (int32_t k = 0; k < idx->count; ++k) {
        if (v[k] != 1 && v[k] != -1) return -3;
        kept += v[k] == 1;
    }
    if (kept == 0) return -1;
    return kept == idx->count ? -2 : kept;
}

// Reinterprets the bits of kMissingValueBits as a double, without any numeric conversion.
ZEL_API double ZelVslMissingValue(void) { return std::bit_cast<double>(kMissingValueBits); }

}  // extern "C"
