// Inside the kit's nonlinear solvers: the header every handle begins with.
// A handle is ours when its tag names the expected kind and its second word
// points back at it; a delete clears the tag first, so a handle used after
// its delete is refused as long as its block has not been reused.
#pragma once

#include <cstdint>
#include <new>

#include "kit/service.hpp"

namespace kit::nonlinear {

enum class HandleKind : uint64_t {
    Jacobian = 0x4a41434f42494e31,            // "JACOBIN1"
    TrustRegion = 0x5452524547494f4e,         // "TRREGION"
    BoundedTrustRegion = 0x5452424f554e4453,  // "TRBOUNDS"
};

struct HandleHeader {
    HandleKind kind;
    const void* self;
};

// The handle as T when it is a live handle of `kind`, else null.
template <class T>
T* Find(const void* handle, HandleKind kind) {
    if (handle == nullptr) return nullptr;
    auto* head = static_cast<const HandleHeader*>(handle);
    if (head->kind != kind || head->self != handle) return nullptr;
    return static_cast<T*>(const_cast<void*>(handle));
}

// A T at the start of a block of `bytes` (at least sizeof(T)) from the kit's
// allocator, tagged as `kind`; null when the allocation fails.
template <class T>
T* Make(HandleKind kind, std::size_t bytes) {
    void* block = Malloc(bytes);
    if (block == nullptr) return nullptr;
    T* t = new (block) T{};
    t->head = {kind, t};
    return t;
}

template <class T>
void Destroy(T* t) {
    t->head = {HandleKind{0}, nullptr};
    t->~T();
    Free(t);
}

}  // namespace kit::nonlinear
