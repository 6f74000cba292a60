// Hostile arguments for the exports that take vectors and matrices: each
// object argument of a call that works is replaced in turn by null, by a copy
// exactly as long as its kind's layout that ends where an unreadable page
// begins, by objects of every other kind (made that short too), by a copy
// with no element bits, and by copies with extreme sizes. The call must come
// back (a read past a short record faults) with a status from its set.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "support/damage.hpp"
#include "support/hostile.hpp"
#include "support/owners.hpp"
#include "zel/zel.h"

namespace zel_test {

// A copy of a record's first `bytes` bytes ending right before a page that
// cannot be read. The copy shares the original's arrays.
class Guarded {
public:
    Guarded(const void* record, std::size_t bytes) : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        readable_ = (bytes + page_ - 1) / page_ * page_;
        base_ = static_cast<unsigned char*>(
            mmap(nullptr, readable_ + page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED) std::abort();
        if (mprotect(base_ + readable_, page_, PROT_NONE) != 0) std::abort();
        at_ = base_ + readable_ - bytes;
        if (bytes > 0) std::memcpy(at_, record, bytes);
    }
    explicit Guarded(const void* record) : Guarded(record, RecordLength(record)) {}
    ~Guarded() { munmap(base_, readable_ + page_); }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;
    void* get() const { return at_; }
    template <class T>
    T* As() const {
        return reinterpret_cast<T*>(at_);
    }
    ZelArray* header() const { return reinterpret_cast<ZelArray*>(at_); }

private:
    std::size_t page_;
    std::size_t readable_;
    unsigned char* base_;
    unsigned char* at_;
};

// A copy of a sound record whose element array holds exactly the places its
// header claims and ends where an unreadable page begins; the index arrays
// are the original's.
class TightCopy {
public:
    explicit TightCopy(const void* o) : record_(o), data_(Header(const_cast<void*>(o))->data, Bytes(o)) {
        ZelArray* h = record_.header();
        h->data = data_.get();
        h->capacity = Places(o);
    }
    void* get() const { return record_.get(); }

private:
    static int32_t Places(const void* o) {
        const ZelArray* h = static_cast<const ZelArray*>(o);
        return HasMask(o, ZEL_DENSE) && h->size > h->count ? h->size : h->count;
    }
    static std::size_t Bytes(const void* o) {
        const std::size_t width = HasMask(o, ZEL_DOUBLE) ? 8 : HasMask(o, ZEL_COMPLEX) ? 16 : 4;
        return width * static_cast<std::size_t>(Places(o));
    }
    Guarded record_;
    Guarded data_;
};

// One object of every kind the families meet, three elements or 3 x 3, to
// stand in where another kind is expected.
class KindPool {
public:
    KindPool() {
        const uint32_t dv = ZEL_VECTOR | ZEL_DENSE, sv = ZEL_VECTOR | ZEL_SPARSE;
        for (uint32_t f : {dv | ZEL_DOUBLE, dv | ZEL_COMPLEX, dv | ZEL_INT, sv | ZEL_DOUBLE, sv | ZEL_COMPLEX}) {
            vectors_.emplace_back(ZelVectorAlloc(3, f));
            ZelVectorSetDouble(vectors_.back().get(), 1.0, 2);
        }
        const uint32_t d = ZEL_DENSE, s = ZEL_SPARSE;
        const uint32_t kinds[] = {
            ZEL_GENERAL | d | ZEL_DOUBLE,  ZEL_GENERAL | d | ZEL_COMPLEX,  ZEL_GENERAL | d | ZEL_INT,
            ZEL_BAND | d | ZEL_DOUBLE,     ZEL_SYMMETRIC | d | ZEL_DOUBLE, ZEL_HERMITIAN | d | ZEL_COMPLEX,
            ZEL_UPPER | d | ZEL_DOUBLE,    ZEL_LOWER | d | ZEL_COMPLEX,    ZEL_GENERAL | s | ZEL_DOUBLE,
            ZEL_GENERAL | s | ZEL_COMPLEX, ZEL_SYMMETRIC | s | ZEL_DOUBLE, ZEL_HERMITIAN | s | ZEL_COMPLEX,
        };
        for (uint32_t f : kinds) {
            matrices_.emplace_back(ZelMatrixAlloc(3, 3, 1, 1, f));
            for (int32_t i = 1; i <= 3; ++i) ZelMatrixSetDouble(matrices_.back().get(), 4.0 + i, i, i);
        }
    }
    std::vector<void*> All() const {
        std::vector<void*> all;
        for (const auto& v : vectors_) all.push_back(v.get());
        for (const auto& m : matrices_) all.push_back(m.get());
        return all;
    }

private:
    std::vector<zel::VectorOwner> vectors_;
    std::vector<zel::MatrixOwner> matrices_;
};

// The arguments of a call, by position.
using Args = std::vector<void*>;
inline ZelMatrix* MatrixAt(const Args& a, std::size_t i) { return static_cast<ZelMatrix*>(a[i]); }
inline ZelVector* VectorAt(const Args& a, std::size_t i) { return static_cast<ZelVector*>(a[i]); }
inline ZelArray* ArrayAt(const Args& a, std::size_t i) { return static_cast<ZelArray*>(a[i]); }

struct HostileCall {
    const char* what;
    std::vector<void*> objects;  // the sound arguments, in order
    std::function<int64_t(const Args&)> run;
    std::function<bool(int64_t)> allowed;  // the documented answers
    // What the sound call answers, so that the variants start from a call
    // that gets through; unchecked when null.
    std::function<bool(int64_t)> sound = nullptr;
    // Answers that are refusals: then no element of any argument changed.
    std::function<bool(int64_t)> refused = nullptr;
};

// Extreme header fields for a record of this kind.
inline std::vector<HeaderDamage> ExtremesOf(const void* object) {
    std::vector<HeaderDamage> d = {
        {"count at INT32_MAX", [](void* o) { Header(o)->count = INT32_MAX; }},
        {"count and capacity 0", [](void* o) { Header(o)->count = Header(o)->capacity = 0; }},
        {"size at INT32_MAX", [](void* o) { Header(o)->size = INT32_MAX; }},
        {"size 0", [](void* o) { Header(o)->size = 0; }},
        {"size -1", [](void* o) { Header(o)->size = -1; }},
    };
    if (HasMask(object, ZEL_MATRIX) && !HasMask(object, ZEL_VECTOR)) {
        d.push_back({"rows at INT32_MAX", [](void* o) { AsMatrix(o)->rows = INT32_MAX; }});
        d.push_back({"columns at INT32_MAX", [](void* o) { AsMatrix(o)->columns = INT32_MAX; }});
        d.push_back({"both at INT32_MAX", [](void* o) { AsMatrix(o)->rows = AsMatrix(o)->columns = INT32_MAX; }});
        d.push_back({"rows 0", [](void* o) { AsMatrix(o)->rows = 0; }});
        d.push_back({"columns 0", [](void* o) { AsMatrix(o)->columns = 0; }});
        d.push_back({"no rows or columns", [](void* o) { AsMatrix(o)->rows = AsMatrix(o)->columns = 0; }});
        d.push_back({"rows -1", [](void* o) { AsMatrix(o)->rows = -1; }});
        if (HasMask(object, ZEL_BAND) && HasMask(object, ZEL_DENSE)) {
            d.push_back({"upper width INT32_MAX", [](void* o) { AsMatrix(o)->u.band.ku = INT32_MAX; }});
            d.push_back({"lower width -1", [](void* o) { AsMatrix(o)->u.band.kl = -1; }});
        }
    } else {
        d.push_back({"length INT32_MAX, count too", [](void* o) { Header(o)->size = Header(o)->count = INT32_MAX; }});
    }
    return d;
}

// Runs every hostile variant of every argument of the call.
inline void ExpectHostileAnswered(const HostileCall& call, const KindPool& pool) {
    SCOPED_TRACE(call.what);
    Args args = call.objects;
    const int64_t sound = call.run(args);
    ASSERT_TRUE(call.allowed(sound)) << "sound call answered " << sound;
    if (call.sound) {
        ASSERT_TRUE(call.sound(sound)) << "sound call answered " << sound;
    }
    {
        // Every element array exactly as long as its header claims.
        std::vector<std::unique_ptr<TightCopy>> tight;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == nullptr) continue;
            tight.push_back(std::make_unique<TightCopy>(args[i]));
            args[i] = tight.back()->get();
        }
        const int64_t r = call.run(args);
        EXPECT_TRUE(call.allowed(r)) << "tight arrays: answered " << r;
        if (call.sound) {
            EXPECT_TRUE(call.sound(r)) << "tight arrays: answered " << r;
        }
        args = call.objects;
    }
    const auto expect = [&](const char* what) {
        std::vector<Snapshot> before;
        if (call.refused)
            for (void* o : call.objects)
                if (o != nullptr) before.emplace_back(o);
        const int64_t r = call.run(args);
        EXPECT_TRUE(call.allowed(r)) << what << ": answered " << r;
        if (call.refused && call.refused(r)) {
            for (const Snapshot& b : before) {
                EXPECT_TRUE(b.ElementsUnchanged()) << what << ": refused with " << r;
            }
        }
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        void* const original = call.objects[i];
        if (original == nullptr) continue;
        SCOPED_TRACE(::testing::Message() << "argument " << i);
        args[i] = nullptr;
        expect("null");
        {
            Guarded g(original);
            args[i] = g.get();
            expect("short record");
            g.header()->type &= ~static_cast<uint32_t>(ZEL_INT | ZEL_DOUBLE | ZEL_COMPLEX);
            expect("no element bits");
        }
        for (void* other : pool.All()) {
            if (*static_cast<uint32_t*>(other) == *static_cast<uint32_t*>(original)) continue;
            Guarded g(other);
            args[i] = g.get();
            SCOPED_TRACE(::testing::Message() << "kind 0x" << std::hex << *static_cast<uint32_t*>(other));
            expect("other kind");
        }
        for (const HeaderDamage& damage : ExtremesOf(original)) {
            Guarded g(original);
            damage.apply(g.get());
            args[i] = g.get();
            expect(damage.what);
        }
        for (const HeaderDamage& damage : DamagesOf(original)) {
            Guarded g(original);
            damage.apply(g.get());
            args[i] = g.get();
            expect(damage.what);
        }
        args[i] = original;
    }
}

// Status sets.
inline std::function<bool(int64_t)> OneOf(std::vector<int64_t> codes) {
    return [codes](int64_t r) {
        for (int64_t c : codes)
            if (r == c) return true;
        return false;
    };
}
inline bool AnyAnswer(int64_t) { return true; }
// A driver's answer, a 32-bit status: one of the library's refusals (-2 to
// -9), the info of the LAPACK routine behind it passed through (-i for its
// i-th argument, none taking more than 30, or a positive count), or with no
// work vector the work length the routine asks for.
inline bool DriverAnswer(int64_t r) { return r >= -30 && r <= INT32_MAX; }
inline bool Done(int64_t r) { return r == 0; }
inline bool NotNegative(int64_t r) { return r >= 0; }
inline bool Negative(int64_t r) { return r < 0; }
inline bool NotDone(int64_t r) { return r != 0; }

}  // namespace zel_test
