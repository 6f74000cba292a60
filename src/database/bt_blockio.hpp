// Block layer of the database: the failure object every layer throws, the
// block cache and the block file with its free-block chain.
//
// A database is one file of B-byte blocks (B = (K + D + 8) * M + 32),
// little-endian, nothing aligned. Block n lives at byte n * B.
//
//   block 0:  0..47   file header   "Wrenbox\0", version 1, TotalBocks,
//                                    TopDeleted, BlockByteSize, reserved
//             48..87  tree header   (bt_pageio.hpp)
//             B-n..B-1 user area    n = (B - 88) / 2
//   free block: bytes 0..7 hold the next free block (0 ends the chain);
//               the chain is a stack starting at TopDeleted.
//
// Invariants: TopDeleted < TotalBocks; every block 1..TotalBocks-1 is either
// a tree page or on the free chain. Nothing reaches the file except through
// CBtBlockFile::Sync, under a rollback journal beside the file (name +
// "-journal", laid out in BT_BlockIo.cpp) that takes the file back to its
// last durable sync (flush, close) after a kill, an I/O failure or a power
// loss.
#pragma once

#include <sys/types.h>
#include <cstdint>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/bt_messages.hpp"

namespace wnb {

// Little-endian field access at any byte (x86-64 is little-endian).
inline uint64_t LoadU64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void StoreU64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline int32_t LoadI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void StoreI32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// A segment header of the rollback journal (laid out in BT_BlockIo.cpp).
struct JournalHead {
    uint64_t nonce, block, length, count, sum, before, after, file;
};

}  // namespace wnb

// The database's failure, thrown by pointer; only the exports catch it.
struct CBtreeException {
    char* file = nullptr;     // ZelAlloc copy of the source name
    char* message = nullptr;  // ZelAlloc copy of the text
    int32_t code = 0;
    int32_t line = 0;
    bool shared = false;  // the preallocated fallback, never deleted

    CBtreeException(int32_t code, const char* message, const char* file, int32_t line);
    CBtreeException(const CBtreeException&) = delete;
    CBtreeException& operator=(const CBtreeException&) = delete;
    ~CBtreeException();
};

// Creates and throws the failure of a row of the failure table (a row
// without a message takes the runtime's text for errno, at most 510
// characters); when even that cannot be allocated a shared out-of-memory
// failure is thrown instead.
[[noreturn]] void BtThrow(const BtFailure& row);
// Releases a caught failure.
void BtDispose(CBtreeException* e);

struct CBtCacheNode {
    uint64_t block = 0;
    int32_t slot = -1;
    CBtCacheNode* parent = nullptr;
    CBtCacheNode* left = nullptr;
    CBtCacheNode* right = nullptr;
    CBtCacheNode* newer = nullptr;
    CBtCacheNode* older = nullptr;
    int32_t dirty = 0;
    int32_t mark = 0;
    // The block as the file holds it is buffer[0..32) followed by the B - 32
    // bytes at buffer + 32 + items. A page moves its item slots as one window
    // inside spare room behind its header, so that taking an item from the
    // front or opening a gap there moves the window by one slot instead of
    // every item (CBtPagePin); `items` is 0 for every other block.
    uint8_t* buffer = nullptr;
    uint32_t items = 0;
    int32_t pins = 0;
    uint32_t priority = 0;  // heap order of the search tree, a hash of the block

    explicit CBtCacheNode(uint32_t size);  // throws -1 when the buffer fails
    CBtCacheNode(const CBtCacheNode&) = delete;
    CBtCacheNode& operator=(const CBtCacheNode&) = delete;
    ~CBtCacheNode();
};

// Search-tree key of a block: each byte rotated right by one bit in place.
inline uint64_t BtTreeKey(uint64_t n) {
    return ((n >> 1) & UINT64_C(0x7F7F7F7F7F7F7F7F)) | ((n & UINT64_C(0x0101010101010101)) << 7);
}

class CBtBlockFile;

// Copies of file blocks. Nodes are found through a search tree on BtTreeKey
// (kept balanced as a treap, so sequential block numbers do not degrade it
// into a list) and evicted first-in first-out along the age list, passing
// over pinned nodes. Hits change nothing but `last`.
// Dirty nodes are passed over too: a changed block reaches the file only
// through CBtBlockFile::Sync between operations, never half-way through a
// change. The cache grows when every node is pinned or dirty.
class CBtPageCache {
public:
    explicit CBtPageCache(CBtBlockFile* owner) : owner(owner) {}
    CBtPageCache(const CBtPageCache&) = delete;
    CBtPageCache& operator=(const CBtPageCache&) = delete;
    ~CBtPageCache();

    // The host's capacity, at least 1, is honoured up to what memory allows:
    // nodes are made as blocks first come in, and when memory runs out the
    // cache keeps the nodes it has.
    static int32_t ClampCapacity(int32_t wanted);
    static constexpr int32_t kFirstSlots = 1024;
    void Init(int32_t capacity, int32_t blockSize);
    // The node holding block n; `last` and the direct index answer most
    // requests here without a call.
    CBtCacheNode* Get(uint64_t n, int32_t read) {
        if (last != nullptr && last->block == n) return last;
        if (hint != nullptr) {
            CBtCacheNode* quick = hint[n & hintMask];
            if (quick != nullptr && quick->block == n) return last = quick;
        }
        return GetSlow(n, read);
    }
    CBtCacheNode* Find(uint64_t n) const;
    void Discard();  // frees every node without writing
    void Check();    // prints the findings of the consistency check

    CBtBlockFile* owner;
    int32_t capacity = 0;  // nodes the cache may hold
    int32_t made = 0;      // nodes made so far: nodes[0 .. made-1]
    int32_t slots = 0;     // length of the node array
    int32_t used = 0;
    CBtCacheNode* root = nullptr;
    CBtCacheNode* oldest = nullptr;
    CBtCacheNode* newest = nullptr;
    CBtCacheNode** nodes = nullptr;
    CBtCacheNode* last = nullptr;
    uint32_t nodeSize = 0;  // B
    uint32_t spare = 0;     // room for a page's item window to move: (B - 32) / 2
    // Direct-mapped index by block number in front of the search tree: every
    // entry names a linked node; a miss falls back to the tree.
    CBtCacheNode** hint = nullptr;
    uint64_t hintMask = 0;

    // Counters for the benchmarks: block transfers through the owner.
    uint64_t reads = 0;
    uint64_t writes = 0;
    int32_t dirtyCount = 0;       // nodes whose buffer differs from the file
    bool wantCheckpoint = false;  // the cache grew because changed blocks filled it

    void Clean(CBtCacheNode* node) {
        if (node->dirty) {
            node->dirty = 0;
            --dirtyCount;
        }
    }

private:
    CBtCacheNode* GetSlow(uint64_t n, int32_t read);
    CBtCacheNode* TakeNode(uint64_t n);
    CBtreeException* AddNode();  // one more node, or the failure (not thrown)
    CBtCacheNode* Evict();       // chooses an unpinned victim; it stays linked
    void Link(CBtCacheNode* node);
    void Unlink(CBtCacheNode* node);
    void ReturnSlot(CBtCacheNode* node);
    void RotateUp(CBtCacheNode* x);
    void FreeNodes();
    void ResizeHint();
    void CheckSubtree(CBtCacheNode* node, int32_t& counter);
};

// Prints the two headers of block 0 read from the file (header dump report).
void BtDumpHeader(int fd);

// Test hook: called before every write, sync and truncation of a database
// file or its journal; a non-zero result is an errno the call fails with.
extern int (*BtWriteHook)();

class CBtBlockFile {
public:
    CBtBlockFile();
    CBtBlockFile(const CBtBlockFile&) = delete;
    CBtBlockFile& operator=(const CBtBlockFile&) = delete;
    ~CBtBlockFile();

    // `created` tells the caller that this open made the file, so that a later
    // failure of the open can remove it again. A writing open takes the file
    // to itself (an advisory lock, exclusive for writing modes, shared for
    // "OR") and first rolls back the file to its last durable sync when a
    // journal says it has changed since.
    void Open(const char* name, const char* mode, int32_t size, int32_t capacity, bool* created = nullptr);
    void Close();    // a durable sync, then closes and lets go of the lock
    void Abandon();  // closes without writing; never throws
    void ReadHeader();
    void WriteHeader();
    void ReadBlock(CBtCacheNode* node);
    // Writes every changed block to the file. Between two durable syncs the
    // journal keeps the image each block had at the last durable one, taken
    // the first time the block is overwritten in place since then and synced
    // before that write; blocks past the file's length then need none. So a
    // spill (durable false) costs no sync of the file, and at most one of the
    // journal when it adds images. A durable sync (flush, close, user area)
    // then syncs the file and invalidates the journal, and that sync is the
    // only state a kill, an I/O failure or a power loss can come back to: the
    // next open rolls back whatever was written since. A failure part-way
    // leaves the unwritten blocks changed and the journal in place, so a
    // later sync can still finish the work.
    void Sync(bool durable);
    // Marks a node changed; only changes made through here are counted.
    void Touch(CBtCacheNode* node) {
        if (!node->dirty) {
            node->dirty = 1;
            ++cache->dirtyCount;
        }
        ++changes;
    }
    CBtCacheNode* GetBlock(uint64_t n);
    CBtCacheNode* AllocBlock();
    CBtCacheNode* FreeBlock(uint64_t n);

    uint64_t TotalBlocks() const { return wnb::LoadU64(header + 16); }
    uint64_t FlushedLength() const { return flushLength; }  // bytes
    void SetTotalBlocks(uint64_t v) { wnb::StoreU64(header + 16, v); }
    uint64_t TopDeleted() const { return wnb::LoadU64(header + 24); }
    void SetTopDeleted(uint64_t v) { wnb::StoreU64(header + 24, v); }
    bool IsOpen() const { return fd >= 0; }

    int fd = -1;  // the database file; -1 while closed
    CBtPageCache* cache = nullptr;
    int32_t blockSize = 0;
    uint8_t header[48] = {};
    int64_t verifyPages = 0;
    int64_t verifyRecords = 0;
    uint64_t verifyFree = 0;
    int32_t verifyHeight = 0;
    bool readOnly = false;
    uint64_t changes = 0;     // counts Touch calls, to tell whether a failed operation changed anything
    uint64_t diskBlocks = 0;  // TotalBocks as the file's block 0 states it

private:
    off_t Offset(uint64_t block, const BtFailure& failure) const;  // block * B, or throw
    void LockAndRecover(const char* name);
    // Rolls `target` back from a valid journal (target -1: only tells whether
    // there is one). Throws when the rollback itself fails.
    bool RollBack(int target);
    // Appends the images of the blocks of `dirty` (sorted) that lie inside the
    // file as it was at the last durable sync and have no image yet, as one
    // segment, and syncs it; also when the spill changes block 0's headers.
    void WriteJournal(const std::vector<CBtCacheNode*>& dirty);
    void WriteBlocks(const std::vector<CBtCacheNode*>& dirty);
    bool Journalled(uint64_t block) const {
        return block / 64 < journalled.size() && (journalled[block / 64] >> (block % 64) & 1) != 0;
    }

    bool freshBlockZero = false;  // block 0 of a new file is not in the file yet
    std::string journalPath;
    int journalFd = -1;
    uint64_t flushLength = 0;          // the file's length at the last durable sync
    uint64_t journalEnd = 0;           // bytes of the journal in use; 0 while none is
    bool journalStale = false;         // an invalidation failed: the journal may still be valid
    bool fileSyncFailed = false;       // a sync of the file failed: no later one is trusted
    uint64_t journalNonce = 0;         // ties the segments of one journal together
    std::vector<uint64_t> journalled;  // bit per block: its image is in the journal
};
