// Heap sort of a stretch of stored integer or double elements, in place or
// as an arg-sort into an integer vector.
//
// Heap layout: slots 0..last; slot k has the children 2k and 2k + 1, so slot
// 0 has slot 1 as its only child. With these fixed comparisons the order
// given to equal keys is fully determined; hosts rely on it.
#include <cstdint>
#include <utility>

#include "objects/kind.hpp"
#include "objects/soundness.hpp"
#include "zel/zel_objects.h"

namespace zel {
namespace {

// Sift-down of slot p over slots 0..h. A NaN key compares false everywhere,
// so slot 0 can find itself as its own child: the sift stops there instead
// of exchanging the slot with itself for ever.
template <class Heap>
void SiftDown(Heap& heap, int64_t p, int64_t h) {
    int64_t k = 2 * p;
    while (k <= h) {
        if (k < h && heap.Prefer(k + 1, k)) ++k;
        if (k == p || heap.Settled(p, k)) return;
        heap.Swap(p, k);
        p = k;
        k = 2 * k;
    }
}

template <class Heap>
void HeapSort(Heap& heap, int64_t last) {
    for (int64_t p = last / 2; p >= 0; --p) SiftDown(heap, p, last);
    for (int64_t h = last; h >= 1; --h) {
        heap.Swap(0, h);
        SiftDown(heap, 0, h - 1);
    }
}

// Ascending: a child is preferred when its key is greater, and the sift
// stops when key(p) >= key(k); descending reverses both comparisons.
template <class T>
struct KeyOrder {
    bool descending;
    bool Prefer(T a, T b) const { return descending ? a < b : a > b; }
    bool Settled(T p, T k) const { return descending ? p <= k : p >= k; }
};

// Keys are the slots themselves.
template <class T>
struct DirectHeap {
    T* slots;
    KeyOrder<T> order;
    bool Prefer(int64_t a, int64_t b) const { return order.Prefer(slots[a], slots[b]); }
    bool Settled(int64_t p, int64_t k) const { return order.Settled(slots[p], slots[k]); }
    void Swap(int64_t a, int64_t b) { std::swap(slots[a], slots[b]); }
};

// Slots hold offsets; keys are the elements at those offsets.
template <class T>
struct IndirectHeap {
    const T* keys;
    int32_t* slots;
    KeyOrder<T> order;
    bool Prefer(int64_t a, int64_t b) const { return order.Prefer(keys[slots[a]], keys[slots[b]]); }
    bool Settled(int64_t p, int64_t k) const { return order.Settled(keys[slots[p]], keys[slots[k]]); }
    void Swap(int64_t a, int64_t b) { std::swap(slots[a], slots[b]); }
};

template <class T>
void Sort(T* keys, int32_t* index, int32_t start, int32_t end, bool descending, int32_t offset) {
    const int64_t last = static_cast<int64_t>(end) - start;
    if (index == nullptr) {
        DirectHeap<T> heap{keys + start, {descending}};
        HeapSort(heap, last);
        return;
    }
    for (int64_t s = 0; s <= last; ++s) index[s] = static_cast<int32_t>(start + s);
    IndirectHeap<T> heap{keys, index, {descending}};
    HeapSort(heap, last);
    if (offset != 0)
        for (int64_t s = 0; s <= last; ++s)
            index[s] = static_cast<int32_t>(static_cast<uint32_t>(index[s]) + static_cast<uint32_t>(offset));
}

}  // namespace
}  // namespace zel

using namespace zel;

extern "C" {

// Refuses, changing nothing: a missing source, a record that fails
// RecordSound (source or index vector), elements other than integer or
// double, a stretch outside 0..count-1, and an index vector that is not of
// integer elements or holds fewer than the stretch's size.
ZEL_API void ZelHpsort(ZelArray* source, ZelArray* index, int32_t start, int32_t end, int32_t descending,
                       int32_t offset) {
    if (source == nullptr || source->data == nullptr || end < start || !RecordSound(source)) return;
    if (!HasKnownElem(source->type)) return;
    const ElemType elem = KindOf(source).elem;
    if (elem == ElemType::Complex || start < 0 || end >= source->count) return;
    int32_t* slots = nullptr;
    if (index != nullptr && index->data != nullptr) {
        const int64_t m = static_cast<int64_t>(end) - start + 1;
        if (!RecordSound(index) || !HasKnownElem(index->type) || KindOf(index).elem != ElemType::Int32 ||
            index->count < m)
            return;
        slots = static_cast<int32_t*>(index->data);
    }
    if (elem == ElemType::Double) Sort(static_cast<double*>(source->data), slots, start, end, descending != 0, offset);
    else Sort(static_cast<int32_t*>(source->data), slots, start, end, descending != 0, offset);
}

}  // extern "C"
