// Damaged record headers, for the tests that every family refuses them and
// touches nothing. A damage changes header fields only; the record's header
// bytes are saved first and put back after the call.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "zel/zel.h"

namespace zel_test {

inline bool HasMask(const void* o, uint32_t mask) { return (*static_cast<const uint32_t*>(o) & mask) == mask; }
inline ZelArray* Header(void* o) { return static_cast<ZelArray*>(o); }
inline ZelMatrix* AsMatrix(void* o) { return static_cast<ZelMatrix*>(o); }

struct HeaderDamage {
    const char* what;
    void (*apply)(void* object);
};

// The damages that make a record of this kind disagree with its arrays.
inline std::vector<HeaderDamage> DamagesOf(const void* object) {
    std::vector<HeaderDamage> d = {
        {"count beyond capacity", [](void* o) { Header(o)->count = Header(o)->capacity + 1000; }},
        {"no data", [](void* o) { Header(o)->data = nullptr; }},
        {"negative count", [](void* o) { Header(o)->count = -1; }},
        {"negative capacity", [](void* o) { Header(o)->capacity = -1; }},
    };
    const bool dense = HasMask(object, ZEL_DENSE), sparse = HasMask(object, ZEL_SPARSE);
    if (HasMask(object, ZEL_MATRIX)) {
        const bool band = dense && HasMask(object, ZEL_BAND);
        // A band record's storage does not depend on its rows.
        if (!band) d.push_back({"rows too large", [](void* o) { AsMatrix(o)->rows = 2048; }});
        d.push_back({"columns too large", [](void* o) { AsMatrix(o)->columns = 2048; }});
        d.push_back({"rows and columns too large", [](void* o) { AsMatrix(o)->rows = AsMatrix(o)->columns = 2048; }});
        d.push_back({"negative rows", [](void* o) { AsMatrix(o)->rows = -1; }});
        d.push_back({"negative columns", [](void* o) { AsMatrix(o)->columns = -1; }});
        if (band) {
            d.push_back({"band widths too large", [](void* o) { AsMatrix(o)->u.band.kl = 5000; }});
            d.push_back({"band widths past 32 bits",
                         [](void* o) { AsMatrix(o)->u.band.kl = AsMatrix(o)->u.band.ku = INT32_MAX; }});
            d.push_back({"negative band width", [](void* o) { AsMatrix(o)->u.band.ku = -1; }});
        }
        if (sparse) {
            d.push_back({"no column indices", [](void* o) { AsMatrix(o)->u.csr.col_index = nullptr; }});
            d.push_back({"no row starts", [](void* o) { AsMatrix(o)->u.csr.row_start = nullptr; }});
            // rows x columns and rows(rows+1)/2 both leave 32 bits: a size
            // field at INT32_MAX must not stand for them.
            d.push_back({"rows and columns past the 32-bit size limit", [](void* o) {
                             AsMatrix(o)->rows = AsMatrix(o)->columns = 70000;
                             Header(o)->size = INT32_MAX;
                         }});
        }
    } else if (HasMask(object, ZEL_VECTOR)) {
        if (dense) d.push_back({"length too large", [](void* o) { Header(o)->size = 2048; }});
        d.push_back({"negative length", [](void* o) { Header(o)->size = -1; }});
        if (sparse) d.push_back({"no indices", [](void* o) { static_cast<ZelVector*>(o)->indices = nullptr; }});
    }
    return d;
}

// Bytes of the record and of its element array, to put back and compare.
class Snapshot {
public:
    explicit Snapshot(void* object) : object_(object) {
        const std::size_t record = HasMask(object, ZEL_MATRIX)   ? sizeof(ZelMatrix)
                                   : HasMask(object, ZEL_VECTOR) ? sizeof(ZelVector)
                                                                 : sizeof(ZelArray);
        header_.resize(record);
        std::memcpy(header_.data(), object, record);
        const ZelArray* a = Header(object);
        const std::size_t width = HasMask(object, ZEL_DOUBLE) ? 8 : HasMask(object, ZEL_COMPLEX) ? 16 : 4;
        const auto* p = static_cast<const unsigned char*>(a->data);
        if (p != nullptr && a->capacity > 0) elements_.assign(p, p + static_cast<std::size_t>(a->capacity) * width);
    }
    void RestoreHeader() const { std::memcpy(object_, header_.data(), header_.size()); }
    // After RestoreHeader: the elements are as they were.
    bool ElementsUnchanged() const {
        const auto* p = static_cast<const unsigned char*>(Header(object_)->data);
        return elements_.empty() || std::memcmp(p, elements_.data(), elements_.size()) == 0;
    }

private:
    void* object_;
    std::vector<unsigned char> header_;
    std::vector<unsigned char> elements_;
};

// Applies every damage of every object in turn, runs `refused` (true when the
// call answered as a refusal) and checks that no object's elements changed.
// The objects must make a call that succeeds when they are sound; `sound`
// says that it does, and is run once before and once after. A damage named
// `except` is left out where the call gives that header its own meaning.
inline void ExpectEveryDamageRefused(const std::vector<void*>& objects, const std::function<bool()>& refused,
                                     const std::function<bool()>& sound = nullptr, const char* except = "") {
    if (sound) {
        ASSERT_TRUE(sound()) << "the undamaged call must succeed";
    }
    int index = 0;
    for (void* target : objects) {
        SCOPED_TRACE(::testing::Message() << "object " << index++);
        if (target == nullptr) continue;
        for (const HeaderDamage& damage : DamagesOf(target)) {
            if (std::strcmp(damage.what, except) == 0) continue;
            SCOPED_TRACE(damage.what);
            std::vector<Snapshot> before;
            for (void* o : objects)
                if (o != nullptr) before.emplace_back(o);
            damage.apply(target);
            EXPECT_TRUE(refused());
            for (const Snapshot& s : before) s.RestoreHeader();
            for (const Snapshot& s : before) EXPECT_TRUE(s.ElementsUnchanged());
        }
    }
    if (sound) {
        EXPECT_TRUE(sound()) << "the restored call must succeed";
    }
}

}  // namespace zel_test
