// Hostile objects for the robustness tables: records placed so that their
// last byte ends right before an unreadable page, records of every wrong
// kind, and the header sizes hosts get wrong. An export under test must answer
// a status from its documented set and read nothing past what it was given.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/damage.hpp"
#include "zel/zel.h"

namespace zel_test {

// Bytes a host must give a record of this kind: a dense vector is the
// 32-byte header alone, a dense non-band matrix ends after its columns, a
// band matrix after its band widths; sparse records carry their pointers.
inline std::size_t RecordLength(const void* o) {
    if (HasMask(o, ZEL_MATRIX)) {
        if (HasMask(o, ZEL_SPARSE)) return sizeof(ZelMatrix);
        return HasMask(o, ZEL_BAND) ? 48 : 40;
    }
    if (HasMask(o, ZEL_VECTOR) && HasMask(o, ZEL_SPARSE)) return sizeof(ZelVector);
    return sizeof(ZelArray);
}

// Two pages, the second unreadable; copies of records end at the boundary.
class PageEnd {
public:
    PageEnd() {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
        if (base_ != nullptr) mprotect(base_ + page_, page_, PROT_NONE);
    }
    ~PageEnd() {
        if (base_ != nullptr) munmap(base_, 2 * page_);
    }
    PageEnd(const PageEnd&) = delete;
    PageEnd& operator=(const PageEnd&) = delete;

    // The first `bytes` bytes of `source`, ending at the unreadable page.
    void* Place(const void* source, std::size_t bytes) {
        unsigned char* at = base_ + page_ - bytes;
        std::memcpy(at, source, bytes);
        return at;
    }
    // A record copied with the length its kind needs (its data stays shared).
    template <class T>
    T* Record(const T* source) {
        return static_cast<T*>(Place(source, RecordLength(source)));
    }
    // `count` doubles whose last ends at the unreadable page.
    double* Doubles(const double* source, std::size_t count) {
        return static_cast<double*>(Place(source, count * sizeof(double)));
    }

private:
    std::size_t page_ = 0;
    unsigned char* base_ = nullptr;
};

// Objects of every kind, to stand where an export wants another one.
struct WrongKind {
    std::string what;
    ZelTypeFlags type;  // the flags word of the record
    bool vector;        // made by ZelVectorAlloc, else ZelMatrixAlloc
};

inline std::vector<WrongKind> AllKinds() {
    const auto f = [](uint32_t v) { return static_cast<ZelTypeFlags>(v); };
    return {
        {"dense double vector", f(ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE), true},
        {"dense int vector", f(ZEL_VECTOR | ZEL_DENSE | ZEL_INT), true},
        {"dense complex vector", f(ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX), true},
        {"sparse double vector", f(ZEL_VECTOR | ZEL_SPARSE | ZEL_DOUBLE), true},
        {"dense general double matrix", f(ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE), false},
        {"dense general complex matrix", f(ZEL_GENERAL | ZEL_DENSE | ZEL_COMPLEX), false},
        {"dense general int matrix", f(ZEL_GENERAL | ZEL_DENSE | ZEL_INT), false},
        {"dense band double matrix", f(ZEL_BAND | ZEL_DENSE | ZEL_DOUBLE), false},
        {"dense upper double matrix", f(ZEL_UPPER | ZEL_DENSE | ZEL_DOUBLE), false},
        {"sparse general double matrix", f(ZEL_GENERAL | ZEL_SPARSE | ZEL_DOUBLE), false},
    };
}

// A sound object of the kind with room for `n` elements (a matrix n x n),
// filled with ones where it holds doubles; freed by the owner.
struct AnyObject {
    void* object = nullptr;
    bool vector = true;
    AnyObject() = default;
    AnyObject(const WrongKind& k, int32_t n) : vector(k.vector) {
        if (k.vector) {
            ZelVector* v = ZelVectorAlloc(n, k.type);
            if (v != nullptr && (static_cast<uint32_t>(k.type) & ZEL_SPARSE) == ZEL_SPARSE) {
                ZelVectorReAlloc(v, n, n);
                v->count = n;
                for (int32_t i = 0; i < n; ++i) v->indices[i] = i + 1;
            }
            object = v;
        } else {
            object = ZelMatrixAlloc(n, n, 1, 1, k.type);
        }
        Fill();
    }
    AnyObject(AnyObject&& o) noexcept : object(o.object), vector(o.vector) { o.object = nullptr; }
    AnyObject& operator=(AnyObject&& o) noexcept {
        std::swap(object, o.object);
        std::swap(vector, o.vector);
        return *this;
    }
    ~AnyObject() {
        if (object == nullptr) return;
        if (vector) ZelVectorFree(static_cast<ZelVector*>(object));
        else ZelMatrixFree(static_cast<ZelMatrix*>(object));
    }
    void Fill() {
        if (object == nullptr) return;
        auto* a = Header(object);
        if (!HasMask(object, ZEL_DOUBLE) || a->data == nullptr) return;
        for (int32_t i = 0; i < a->capacity; ++i) static_cast<double*>(a->data)[i] = 1.0;
    }
};

// Header sizes hosts get wrong: each is applied to the header and put back
// after the call. The capacity stays: a record that claims storage it does
// not have cannot be told from one that has it.
struct SizeEdit {
    const char* what;
    void (*apply)(void* object);
};

inline std::vector<SizeEdit> ExtremeSizes(const void* object) {
    std::vector<SizeEdit> e = {
        {"count 0", [](void* o) { Header(o)->count = 0; }},
        {"count -1", [](void* o) { Header(o)->count = -1; }},
        {"count INT32_MAX", [](void* o) { Header(o)->count = INT32_MAX; }},
        {"length 0", [](void* o) { Header(o)->size = 0; }},
        {"length INT32_MAX", [](void* o) { Header(o)->size = INT32_MAX; }},
    };
    if (HasMask(object, ZEL_MATRIX)) {
        e.push_back({"rows 0", [](void* o) { AsMatrix(o)->rows = 0; }});
        e.push_back({"columns 0", [](void* o) { AsMatrix(o)->columns = 0; }});
        e.push_back({"rows INT32_MAX", [](void* o) { AsMatrix(o)->rows = INT32_MAX; }});
        e.push_back({"columns INT32_MAX", [](void* o) { AsMatrix(o)->columns = INT32_MAX; }});
        e.push_back({"rows -1", [](void* o) { AsMatrix(o)->rows = -1; }});
        e.push_back(
            {"rows and columns INT32_MAX", [](void* o) { AsMatrix(o)->rows = AsMatrix(o)->columns = INT32_MAX; }});
    }
    return e;
}

// Element type bits that name no element type, kept with the object's shape.
inline void UnknownElementBits(void* o) {
    auto* w = static_cast<uint32_t*>(o);
    *w = (*w & ~static_cast<uint32_t>(ZEL_INT | ZEL_DOUBLE | ZEL_COMPLEX)) | 0x8u;
}

inline std::string Describe(const std::set<int32_t>& allowed) {
    std::string s;
    for (int32_t v : allowed) s += std::to_string(v) + " ";
    return s;
}

// ---- the table driver ----------------------------------------------------------

constexpr uint32_t kDVec = ZEL_VECTOR | ZEL_DENSE | ZEL_DOUBLE;
constexpr uint32_t kCVec = ZEL_VECTOR | ZEL_DENSE | ZEL_COMPLEX;
constexpr uint32_t kIVec = ZEL_VECTOR | ZEL_DENSE | ZEL_INT;
constexpr uint32_t kDMat = ZEL_GENERAL | ZEL_DENSE | ZEL_DOUBLE;
constexpr uint32_t kCMat = ZEL_GENERAL | ZEL_DENSE | ZEL_COMPLEX;

inline bool Dense(uint32_t t) { return (t & ZEL_DENSE) == ZEL_DENSE; }
inline bool DoubleElems(uint32_t t) { return (t & ZEL_DOUBLE) == ZEL_DOUBLE; }
inline bool ComplexElems(uint32_t t) { return !DoubleElems(t) && (t & ZEL_COMPLEX) == ZEL_COMPLEX; }

// One object argument: its sound kind and size, whether null is a valid
// answer-0 choice, and which other kinds the export may accept.
struct Slot {
    uint32_t type;
    int32_t n;
    bool optional = false;
    std::function<bool(uint32_t)> accepts = nullptr;  // null: its own kind only
    std::vector<double> values = {};                  // first elements (doubles or ints)
    bool ignored = false;                             // not read by this form of the call
};

struct Case {
    std::string name;
    std::vector<Slot> slots;
    // Calls the export with these objects (a fresh handle each time).
    std::function<int32_t(const std::vector<void*>&)> call;
    std::set<int32_t> allowed = {};
    // A damage the export gives its own meaning (not a refusal).
    std::string harmless = "";
};

inline WrongKind KindFor(uint32_t type) {
    return {"", static_cast<ZelTypeFlags>(type),
            (type & ZEL_VECTOR) == ZEL_VECTOR && (type & ZEL_MATRIX) != ZEL_MATRIX};
}

inline void SetValues(void* o, const std::vector<double>& values) {
    auto* a = Header(o);
    for (std::size_t i = 0; i < values.size() && static_cast<int32_t>(i) < a->capacity; ++i) {
        if (HasMask(o, ZEL_DOUBLE)) static_cast<double*>(a->data)[i] = values[i];
        else if (HasMask(o, ZEL_COMPLEX)) static_cast<ZelComplex*>(a->data)[i] = {values[i], 0.0};
        else static_cast<int32_t*>(a->data)[i] = static_cast<int32_t>(values[i]);
    }
}

struct Objects {
    std::vector<AnyObject> owned;
    std::vector<void*> args;
    explicit Objects(const std::vector<Slot>& slots) {
        for (const Slot& s : slots) {
            owned.emplace_back(KindFor(s.type), s.n);
            if (HasMask(owned.back().object, ZEL_COMPLEX) && !HasMask(owned.back().object, ZEL_DOUBLE)) {
                auto* a = Header(owned.back().object);
                for (int32_t i = 0; i < a->capacity; ++i) static_cast<ZelComplex*>(a->data)[i] = {1.0, 0.5};
            }
            if (HasMask(owned.back().object, ZEL_INT) && !HasMask(owned.back().object, ZEL_DOUBLE) &&
                !HasMask(owned.back().object, ZEL_COMPLEX)) {
                auto* a = Header(owned.back().object);
                for (int32_t i = 0; i < a->capacity; ++i) static_cast<int32_t*>(a->data)[i] = 1;
            }
            SetValues(owned.back().object, s.values);
            args.push_back(owned.back().object);
        }
    }
};

// Another kind (or these element bits) may stand in the slot.
inline bool Accepts(const Slot& slot, uint32_t type) { return slot.ignored || (slot.accepts && slot.accepts(type)); }

inline void ExpectAllowed(const Case& c, int32_t st) {
    EXPECT_TRUE(c.allowed.count(st) == 1) << c.name << ": status " << st << " not in " << Describe(c.allowed);
}

// Every hostile variant of every object argument of one case.
inline void RunCase(const Case& c) {
    SCOPED_TRACE(c.name);
    int32_t sound = 0;
    {
        Objects o(c.slots);
        sound = c.call(o.args);
        ExpectAllowed(c, sound);
    }
    for (std::size_t s = 0; s < c.slots.size(); ++s) {
        SCOPED_TRACE(::testing::Message() << "argument " << s);
        const Slot& slot = c.slots[s];
        {  // null
            Objects o(c.slots);
            o.args[s] = nullptr;
            const int32_t st = c.call(o.args);
            ExpectAllowed(c, st);
            if (!slot.optional) {
                EXPECT_NE(st, 0) << "null accepted";
            }
        }
        for (const WrongKind& k : AllKinds()) {  // every other kind
            if (static_cast<uint32_t>(k.type) == slot.type) continue;
            SCOPED_TRACE(k.what);
            Objects o(c.slots);
            AnyObject other(k, slot.n);
            SetValues(other.object, slot.values);
            o.args[s] = other.object;
            const int32_t st = c.call(o.args);
            ExpectAllowed(c, st);
            if (!Accepts(slot, static_cast<uint32_t>(k.type))) {
                EXPECT_NE(st, 0) << "wrong kind accepted";
            }
        }
        {  // element bits that name no type
            SCOPED_TRACE("unknown element bits");
            Objects o(c.slots);
            UnknownElementBits(o.args[s]);
            const int32_t st = c.call(o.args);
            ExpectAllowed(c, st);
            if (!Accepts(slot, *static_cast<const uint32_t*>(o.args[s]))) {
                EXPECT_NE(st, 0);
            }
            Header(o.args[s])->type = static_cast<ZelTypeFlags>(slot.type);
        }
        {  // headers that disagree with their arrays: refused, nothing written
            Objects o(c.slots);
            for (const HeaderDamage& d : DamagesOf(o.args[s])) {
                if (c.harmless == d.what) continue;
                SCOPED_TRACE(d.what);
                std::vector<Snapshot> before;
                for (void* a : o.args) before.emplace_back(a);
                d.apply(o.args[s]);
                const int32_t st = c.call(o.args);
                ExpectAllowed(c, st);
                for (const Snapshot& b : before) b.RestoreHeader();
                if (slot.ignored) continue;
                EXPECT_NE(st, 0) << "damaged header accepted";
                for (const Snapshot& b : before) EXPECT_TRUE(b.ElementsUnchanged());
            }
        }
        {  // extreme sizes
            Objects o(c.slots);
            for (const SizeEdit& e : ExtremeSizes(o.args[s])) {
                SCOPED_TRACE(e.what);
                Snapshot before(o.args[s]);
                e.apply(o.args[s]);
                ExpectAllowed(c, c.call(o.args));
                before.RestoreHeader();
            }
        }
        {  // the record alone, ending at an unreadable page: as if whole
            Objects o(c.slots);
            PageEnd page;
            o.args[s] = page.Record(Header(o.args[s]));
            EXPECT_EQ(c.call(o.args), sound) << "short record";
        }
    }
    if (c.slots.size() > 1) {  // every record short at once
        Objects o(c.slots);
        std::vector<std::unique_ptr<PageEnd>> pages;
        for (void*& a : o.args) {
            pages.push_back(std::make_unique<PageEnd>());
            a = pages.back()->Record(Header(a));
        }
        EXPECT_EQ(c.call(o.args), sound) << "all records short";
    }
}

}  // namespace zel_test
