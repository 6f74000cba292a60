// The B-tree of the database over the pages of a CBtBlockFile.
//
// Tree header, bytes 48..87 of block 0:
//   48 rootPage u64 (0 = empty)   56 keyType i32   60 keySize K i32
//   64 dataType i32               68 dataSize D i32 72 maxItems M i32
//   76 reserved u32               80 reserved u64
// Page (B = S * M + 32 bytes, S = K + D + 8):
//   0 pageNo u64   8 parentPage u64 (0 for the root)
//   16 leftmostChild u64 (0 in a leaf)   24 itemCount (i32 sign-extended to 64)
//   32 + i*S: item i = child u64 (keys above key i, below key i+1), key K, data D
//
// Invariants kept by insertion and deletion: keys ascend strictly within a
// page and are unique in the tree; child(i) holds the keys between key i and
// key i+1 (child(-1) = leftmostChild those below key 0); parentPage names the
// page that names the page; every page but the root holds M/2..M items, the
// root 1..M; all leaves are at one depth.
#pragma once

#include <unordered_set>
#include <utility>

#include "database/bt_blockio.hpp"

// Compares two keys seen as arrays of n elements: +1, -1 or 0. Floating-point
// pairs that are unordered (NaN) or equal count as equal.
using BtCompareFn = int32_t (*)(const uint8_t* a, const uint8_t* b, int32_t n);

// Work area of an insertion: the pending item and the page left of it.
struct CBtItemBuffer {
    int32_t cursorSet = 0;
    uint64_t pendingLeft = 0;
    uint8_t* swapItem = nullptr;
    uint8_t* pendingKey = nullptr;
    uint8_t* pendingData = nullptr;
    uint8_t* pendingItem = nullptr;
    int32_t itemSize = 0;
    int32_t keySize = 0;
    int32_t dataSize = 0;

    void Alloc(uint32_t k, uint32_t d);
    void Free();
};

class CBtTree;

// Keeps one page in the cache while the tree works on it; released on every
// way out, exceptions included.
class CBtPagePin {
public:
    CBtPagePin() = default;
    // Pins a tree page; refuses block 0, blocks past the file and item counts
    // outside 0..M as damage.
    CBtPagePin(CBtTree* tree, uint64_t page);
    CBtPagePin(const CBtPagePin&) = delete;
    CBtPagePin& operator=(const CBtPagePin&) = delete;
    ~CBtPagePin() { Release(); }

    void Attach(CBtTree* tree, CBtCacheNode* node);  // a page just allocated
    void Release();
    void Swap(CBtPagePin& other) {
        std::swap(tree, other.tree);
        std::swap(cache, other.cache);
        std::swap(node, other.node);
    }

    uint8_t* Buf() const { return node->buffer; }
    uint64_t PageNo() const { return wnb::LoadU64(Buf()); }
    uint64_t Parent() const { return wnb::LoadU64(Buf() + 8); }
    uint64_t Leftmost() const { return wnb::LoadU64(Buf() + 16); }
    int32_t Count() const { return wnb::LoadI32(Buf() + 24); }
    void SetPageNo(uint64_t v) { wnb::StoreU64(Buf(), v); }
    void SetParent(uint64_t v) { wnb::StoreU64(Buf() + 8, v); }
    void SetLeftmost(uint64_t v) { wnb::StoreU64(Buf() + 16, v); }
    inline void SetCount(int32_t n);
    uint8_t* Item(int32_t i) const;
    uint64_t Child(int32_t i) const;  // i = -1: leftmostChild
    void SetChild(int32_t i, uint64_t v);
    uint8_t* Key(int32_t i) const { return Item(i) + 8; }
    void MarkDirty();
    bool Pinned() const { return node != nullptr; }

    // The page primitives. Both leave every slot as the one-slot moves of the
    // file layout leave it (stale slots included), moving whichever side of
    // `a` costs less: the items behind it, or the items before it together
    // with the stale slots at the end, by moving the window. OpenGapAt leaves
    // slot a for the caller to fill.
    void OpenGapAt(int32_t a);
    int32_t RemoveItemAt(int32_t a);
    // A window at the end of its room moves to the other end: a page tends to
    // keep being passed items in one direction, so this leaves it the most
    // moves before the next whole-page copy.
    void MoveWindow(uint32_t to);

    CBtTree* tree = nullptr;
    CBtPageCache* cache = nullptr;
    CBtCacheNode* node = nullptr;
};

class CBtTree : public CBtBlockFile {
public:
    CBtTree();
    CBtTree(const CBtTree&) = delete;
    CBtTree& operator=(const CBtTree&) = delete;
    ~CBtTree();

    void Open(const char* name, const char* mode, int32_t keyType, int32_t keySize, int32_t dataType, int32_t dataSize,
              int32_t maxItems, int32_t cacheBlocks, uint8_t** keyBuffer = nullptr,
              uint8_t** dataBuffer = nullptr);  // the interface's buffers: K and D + 1 bytes
    void Close();
    void Flush();
    int32_t FindData(const uint8_t* key, uint8_t* data);
    int32_t Update(const uint8_t* key, const uint8_t* data);
    int32_t ReadField(const uint8_t* key, uint8_t* out, uint32_t offset, uint32_t length);
    int32_t WriteField(const uint8_t* key, const uint8_t* in, uint32_t offset, uint32_t length);
    int32_t ReadCurrent(uint8_t* key, uint8_t* data);
    int32_t UserArea(uint8_t* buffer, int32_t length, int32_t operation);
    int32_t Insert(const uint8_t* key, const uint8_t* data);
    int32_t Upsert(const uint8_t* key, const uint8_t* data);
    int32_t Delete(const uint8_t* key);
    int32_t First(uint8_t* key, uint8_t* data);
    int32_t Last(uint8_t* key, uint8_t* data);
    int32_t Next(uint8_t* key, uint8_t* data);
    int32_t Prev(uint8_t* key, uint8_t* data);
    int64_t Verify(int32_t listPages);

    static int32_t DefaultMaxItems(uint32_t keyPlusData);

    // No sound tree is deeper: every page but the root has at least two
    // children paths below it, and block numbers are 64-bit. A deeper walk is
    // a cycle.
    static constexpr int32_t kMaxDepth = 64;

    // Starts an operation of the interface: refused after a failed change, and
    // a checkpoint first when changed blocks crowd the cache.
    void Begin();
    // Runs a change; when it fails after changing a page the tree is marked
    // failed: its changes are never written and it must be closed.
    template <class Body>
    int32_t Change(Body&& body) {
        const uint64_t before = changes;
        try {
            return body();
        } catch (...) {
            if (changes != before) failed = true;
            ForgetNotes();
            throw;
        }
    }
    bool failed = false;

    uint64_t RootPage() const { return wnb::LoadU64(treeHeader); }
    void SetRootPage(uint64_t v) { wnb::StoreU64(treeHeader, v); }
    int32_t KeyType() const { return wnb::LoadI32(treeHeader + 8); }
    int32_t KeySize() const { return wnb::LoadI32(treeHeader + 12); }
    int32_t DataType() const { return wnb::LoadI32(treeHeader + 16); }
    int32_t DataSize() const { return wnb::LoadI32(treeHeader + 20); }
    int32_t MaxItems() const { return wnb::LoadI32(treeHeader + 24); }
    int32_t Compare(const uint8_t* a, const uint8_t* b) const { return compare(a, b, elementCount); }

    uint8_t treeHeader[40] = {};
    CBtItemBuffer items;
    int32_t elementCount = 0;
    int32_t found = 0;
    const uint8_t* searchKey = nullptr;
    uint64_t cursorPage = 0;
    int32_t cursorIndex = -1;
    uint64_t foundPage = 0;
    int32_t foundIndex = 0;
    BtCompareFn comparators[12];
    BtCompareFn compare = nullptr;

    // What the tree knows of every page without looking at it, by block
    // number. The item count is exact, as the cached page holds it
    // (kUnknownCount: not seen yet), so that the nearest sibling with room is
    // found without touching the full pages between: every pin and every count
    // change goes through here, and it is dropped at open and close and after
    // any failure. Where the page was when last let go (its node and item
    // window) only guides fetching ahead, which needs no exactness.
    static constexpr uint16_t kUnknownCount = 0xFFFF;
    struct PageNote {
        const CBtCacheNode* node;
        const uint8_t* buffer;
        uint32_t items;
        uint16_t count;
    };
    PageNote* notes = nullptr;
    uint64_t noteLength = 0;
    uint64_t openTotal = 0;  // the block count the header claimed at open
    uint64_t openReal = 0;   // the blocks the file held then
    void NoteCount(uint64_t page, int32_t n) {
        if (page < noteLength) {
            notes[page].count = static_cast<uint16_t>(n);
        } else {
            GrowNotes(page, n);
        }
    }
    void ForgetNotes();
    // The count of child(i) of the parent, from the table or from the page.
    int32_t SiblingCount(const CBtPagePin& parent, int32_t i);

    // For the tests: every move made the plain way (each sibling looked at in
    // turn, items shifted in the file's own layout, one rotation field by
    // field), the reference the fast paths must match byte for byte.
    bool plainMoves = false;

    // Sizes of the open file, kept beside the header for the page code.
    int32_t K = 0, D = 0, S = 0, M = 0, h = 0;
    std::unordered_set<uint64_t>* verifyVisited = nullptr;  // pages seen by a running Verify

private:
    friend class CBtPagePin;

    void ReadTreeHeader();
    void WriteTreeHeader();
    void ClearCursor() {
        cursorPage = 0;
        cursorIndex = -1;
    }
    [[noreturn]] void Damaged() const;  // a link or count no sound file holds
    void SetParentOf(uint64_t page, uint64_t parent);

    int32_t SearchPage(const CBtPagePin& page, const uint8_t* key, int32_t* index) const;
    void PrefetchSearch(const uint8_t* items, int32_t count) const;
    void PrefetchPage(uint64_t page) const;
    void PrefetchItems(const CBtPagePin& page) const;
    int32_t Find(uint64_t page);
    int32_t SearchFromRoot(const uint8_t* key);

    int32_t InsertInto(uint64_t page, int32_t pos, uint64_t parent, int32_t depth);
    void InsertItemAt(CBtPagePin& page, int32_t b);
    int32_t ShiftToLeftSiblings(CBtPagePin& page, int32_t b, int32_t pos);
    int32_t ShiftToRightSiblings(CBtPagePin& page, int32_t b, int32_t pos);
    void SplitPage(CBtPagePin& page, int32_t b);
    void PrefetchRun(const CBtPagePin& parent, int32_t from, int32_t to, bool left) const;
    // Rotations j..last (left) or j down to last (right).
    void RotateLeft(CBtPagePin& parent, int32_t j, int32_t last);
    // Child(j) merged into child(j - 1): what child(j).count + 1 left rotations do.
    void MergeRight(CBtPagePin& parent, int32_t j);
    void RotateRight(CBtPagePin& parent, int32_t j, int32_t last);
    void RequireThreePages(const CBtPagePin& parent, const CBtPagePin& l, const CBtPagePin& r) const;
    void RotateLeftStep(CBtPagePin& parent, int32_t j, CBtPagePin& l, CBtPagePin& r);
    void PlainRotateLeftStep(CBtPagePin& parent, int32_t j, CBtPagePin& l, CBtPagePin& r);
    void PlainRotateRightStep(CBtPagePin& parent, int32_t j, CBtPagePin& l, CBtPagePin& r);
    void PlaceCursorOnce(uint64_t page, int32_t index);

    int32_t DeleteFrom(uint64_t page, uint64_t parent, int32_t depth);
    int32_t DeleteMaxFrom(uint64_t page, int32_t depth);
    int32_t RepairUnderflow(CBtPagePin& parent, uint64_t child, int32_t c);

    int32_t Step(bool forward, uint8_t* key, uint8_t* data);
    int32_t StepNext();
    int32_t StepPrev();
    int32_t Climb(uint64_t parent, bool forward);
    int32_t ChildIndexInParent(uint64_t parent, uint64_t child);
    uint64_t LeftmostLeaf(uint64_t page);
    uint64_t RightmostLeaf(uint64_t page);

    void GrowNotes(uint64_t page, int32_t n);

    void VerifyPage(uint64_t page, const CBtPagePin* parent, int32_t b, int32_t& depth, int32_t listPages);
};

// Inline: every page access of the tree starts here.
inline CBtPagePin::CBtPagePin(CBtTree* t, uint64_t page) {
    if (page == 0 || page >= t->TotalBlocks()) [[unlikely]]
        t->Damaged();
    CBtCacheNode* n = t->cache->Get(page, 1);
    const int32_t count = wnb::LoadI32(n->buffer + 24);
    if (count < 0 || count > t->M) [[unlikely]]
        t->Damaged();
    tree = t;
    cache = t->cache;
    node = n;
    ++node->pins;
    t->NoteCount(page, count);
}

inline void CBtPagePin::SetCount(int32_t n) {
    wnb::StoreU64(Buf() + 24, static_cast<uint64_t>(static_cast<int64_t>(n)));
    tree->NoteCount(node->block, n);
}
