// Shared parts of the Kiv direct-solver handles: the kind words that tell a
// block, a dense handle and a sparse handle apart, the zeroed allocation from
// the kit, and the clearing rule every handle applies to the block.
//
// The kind word ends each record, after a values pointer, so no word at a
// fixed place tells a short record of another kind from ours without reading
// past it: a pointer is first looked up among the records this library made
// (own_records.hpp), and only then is its kind word read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "objects/own_records.hpp"
#include "zel/zel_kiv.h"

namespace zel::kiv {

inline constexpr uint32_t kBlockKind = 0x4B495643;  // odd
inline constexpr uint32_t kGeneralKind = 0x4B495646;
inline constexpr uint32_t kSparseKind = 0x4B495652;

// The fields every handle copies from its block, at the same offsets.
struct BlockFields {
    KIV_COMMON_FIELDS;
};
static_assert(offsetof(KivCommonMemory, capacity) == offsetof(BlockFields, capacity));
static_assert(offsetof(KivGeneralSolver, maximum) == offsetof(BlockFields, maximum));
static_assert(offsetof(KivSparseSolver, column_indices) == offsetof(BlockFields, column_indices));

inline uint32_t WordAt(const void* record, size_t offset) {
    return *reinterpret_cast<const uint32_t*>(static_cast<const char*>(record) + offset);
}

inline bool IsBlock(const void* p) {
    return Owns(p, OwnRecord::KivBlock) && WordAt(p, offsetof(KivCommonMemory, kind)) == kBlockKind;
}
inline bool IsGeneral(const void* p) {
    return Owns(p, OwnRecord::KivGeneral) && WordAt(p, offsetof(KivGeneralSolver, kind)) == kGeneralKind;
}
inline bool IsSparse(const void* p) {
    return Owns(p, OwnRecord::KivSparse) && WordAt(p, offsetof(KivSparseSolver, kind)) == kSparseKind;
}

// Handles of a wrong kind answer as null.
inline KivGeneralSolver* General(KivGeneralSolver* h) { return IsGeneral(h) ? h : nullptr; }
inline KivSparseSolver* Sparse(KivSparseSolver* h) { return IsSparse(h) ? h : nullptr; }

// The block record is followed by a private copy of its seven fields, taken
// at creation: a block whose fields the host changed answers as a null block,
// so no clearing, solve or release follows sizes or arrays it never had.
inline BlockFields* KeptFields(KivCommonMemory* b) { return reinterpret_cast<BlockFields*>(b + 1); }
inline bool BlockSound(const KivCommonMemory* b) {
    return IsBlock(b) && std::memcmp(b, b + 1, sizeof(BlockFields)) == 0;
}
inline KivCommonMemory* Block(KivCommonMemory* b) { return BlockSound(b) ? b : nullptr; }

// A handle's copy of the seven fields still matches its block: a damaged
// copy would send the clearing rule, the element access or the solver past
// the block's arrays.
template <class H>
bool AgreesWithBlock(const H* h) {
    return BlockSound(h->common) && std::memcmp(h, h->common, sizeof(BlockFields)) == 0;
}

// count * size zeroed bytes from the kit's allocator; null for a count below 1.
void* Zeroed(int64_t count, size_t size);
void Release(void* p);

// The cleared state, through a handle's copy of the block's fields: values
// 0.0, column indices -1, both vectors 0.0, row pointers -1 and the last
// maximum + 1. Nothing for a capacity of 0. Forgets any factors.
void CommonReset(const BlockFields& f, KivCommonMemory* block);

template <class H>
void Reset(H* h) {
    CommonReset(*reinterpret_cast<const BlockFields*>(h), h->common);
}

inline bool InRange(int64_t i, int64_t n) { return i >= 1 && i <= n; }

// Right-hand-side and solution elements 1..n of either handle kind (null:
// a refused handle): the setter answers 0, 1 outside, -1 for null; the
// getters 0.0 outside.
template <class H>
int32_t SetRhs(H* h, int32_t i, double value) {
    if (h == nullptr) return -1;
    if (!InRange(i, h->n)) return 1;
    h->rhs[i - 1] = value;
    return 0;
}
template <class H>
double RhsAt(const H* h, int32_t i) {
    return h != nullptr && InRange(i, h->n) ? h->rhs[i - 1] : 0.0;
}
template <class H>
double SolutionAt(const H* h, int32_t i) {
    return h != nullptr && InRange(i, h->n) ? h->solution[i - 1] : 0.0;
}

// A write into the values: they no longer hold factors.
inline void Touch(KivCommonMemory* block) {
    if (block != nullptr) block->factored_n = 0;
}

}  // namespace zel::kiv
