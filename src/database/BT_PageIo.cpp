// The B-tree: opening, key comparison, search, record access, insertion with
// rotation into siblings before a split, deletion with borrowing and merging,
// the record cursor. Page layout and invariants are pictured in bt_pageio.hpp;
// the structure verifier is in bt_verify.cpp.
#include "database/bt_pageio.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "database/bt_messages.hpp"
#include "frame/frame.hpp"

using namespace wnb;

namespace {

template <class T>
int32_t CompareElements(const uint8_t* a, const uint8_t* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        T x, y;
        std::memcpy(&x, a + i * sizeof(T), sizeof(T));
        std::memcpy(&y, b + i * sizeof(T), sizeof(T));
        if (x > y) return 1;
        if (x < y) return -1;  // unordered pairs fall through as equal
    }
    return 0;
}

int32_t CompareUByte(const uint8_t* a, const uint8_t* b, int32_t n) {
    if (n <= 0) return 0;
    const int c = std::memcmp(a, b, static_cast<std::size_t>(n));
    return (c > 0) - (c < 0);
}
constexpr BtCompareFn CompareSByte = CompareElements<int8_t>;
constexpr BtCompareFn CompareUShort = CompareElements<uint16_t>;
constexpr BtCompareFn CompareSShort = CompareElements<int16_t>;
constexpr BtCompareFn CompareUInt = CompareElements<uint32_t>;
constexpr BtCompareFn CompareSInt = CompareElements<int32_t>;
constexpr BtCompareFn CompareUInt64 = CompareElements<uint64_t>;
constexpr BtCompareFn CompareSInt64 = CompareElements<int64_t>;
constexpr BtCompareFn CompareFloat = CompareElements<float>;
constexpr BtCompareFn CompareDouble = CompareElements<double>;

// Element width of each key type 1..12; other types compare bytes.
int32_t ElementWidth(int32_t keyType) {
    static constexpr int32_t kWidth[12] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 8, 2};
    return keyType >= 1 && keyType <= 12 ? kWidth[keyType - 1] : 1;
}

// One item between places that do not overlap (S >= 10 bytes): a few
// unaligned word moves instead of a library call, since rotations copy items
// one at a time.
inline void CopyItem(uint8_t* to, const uint8_t* from, int32_t size) {
    const std::size_t s = static_cast<std::size_t>(size);
    if (s >= 16) {
        if (s > 32)
            for (std::size_t at = 16; at + 16 < s; at += 16) __builtin_memcpy(to + at, from + at, 16);
        __builtin_memcpy(to, from, 16);
        __builtin_memcpy(to + s - 16, from + s - 16, 16);
    } else {
        __builtin_memcpy(to, from, 8);
        __builtin_memcpy(to + s - 8, from + s - 8, 8);
    }
}

// `count` item slots from `from` to `to`, at least one slot apart when count
// is 1; any overlap otherwise.
inline void MoveSlots(uint8_t* to, const uint8_t* from, int32_t count, int32_t size) {
    if (count == 1) {
        CopyItem(to, from, size);
    } else if (count > 1) {
        std::memmove(to, from, static_cast<std::size_t>(count) * static_cast<std::size_t>(size));
    }
}

// Pins a node that is not a tree page (block 0) for one scope.
struct NodeHold {
    explicit NodeHold(CBtCacheNode* n) : node(n) { ++node->pins; }
    ~NodeHold() { --node->pins; }
    CBtCacheNode* node;
};

}  // namespace

// ---------------------------------------------------------------------------
// Item buffer and page pin

void CBtItemBuffer::Alloc(uint32_t k, uint32_t d) {
    const uint64_t size = uint64_t{k} + d + 8;
    pendingItem = static_cast<uint8_t*>(ZelAlloc(1, size));
    if (pendingItem == nullptr) BtThrow(kFailItemBuffer);
    swapItem = static_cast<uint8_t*>(ZelAlloc(1, size));
    if (swapItem == nullptr) {
        Free();
        BtThrow(kFailSwapBuffer);
    }
    pendingKey = pendingItem + 8;
    pendingData = pendingItem + 8 + k;
    itemSize = static_cast<int32_t>(size);
    keySize = static_cast<int32_t>(k);
    dataSize = static_cast<int32_t>(d);
    cursorSet = 0;
}

void CBtItemBuffer::Free() {
    ZelFree(pendingItem);
    ZelFree(swapItem);
    pendingItem = pendingKey = swapItem = pendingData = nullptr;
    pendingLeft = 0;
}

void CBtPagePin::Attach(CBtTree* t, CBtCacheNode* n) {
    tree = t;
    cache = t->cache;
    node = n;
    ++node->pins;
    t->NoteCount(n->block, CBtTree::kUnknownCount);  // the caller sets the count
}

void CBtPagePin::MarkDirty() { tree->Touch(node); }

void CBtPagePin::Release() {
    if (tree == nullptr) return;
    --node->pins;
    if (node->block < tree->noteLength) {
        CBtTree::PageNote& note = tree->notes[node->block];
        note.node = node;
        note.buffer = node->buffer;
        note.items = node->items;
    }
    tree = nullptr;
    cache = nullptr;
    node = nullptr;
}

uint8_t* CBtPagePin::Item(int32_t i) const { return Buf() + 32 + node->items + static_cast<std::size_t>(i) * tree->S; }

uint64_t CBtPagePin::Child(int32_t i) const { return i < 0 ? Leftmost() : LoadU64(Item(i)); }

void CBtPagePin::SetChild(int32_t i, uint64_t v) {
    if (i < 0) {
        SetLeftmost(v);
    } else {
        StoreU64(Item(i), v);
    }
}

void CBtPagePin::MoveWindow(uint32_t to) {
    std::memmove(Buf() + 32 + to, Buf() + 32 + node->items, cache->nodeSize - 32);
    node->items = to;
}

void CBtPagePin::OpenGapAt(int32_t a) {
    const int32_t n = Count();
    const int32_t m = tree->M;
    const int32_t s = tree->S;
    if (n >= m) tree->Damaged();
    if (a >= n) return;
    const int32_t tail = m - n - 1;  // slots n+1..M-1 keep their bytes
    if (a + tail < n - a && !tree->plainMoves) {
        if (node->items < static_cast<uint32_t>(s)) MoveWindow(cache->spare);
        if (node->items >= static_cast<uint32_t>(s)) {
            uint8_t* old0 = Item(0);
            node->items -= static_cast<uint32_t>(s);
            MoveSlots(Item(0), old0, a, s);
            MoveSlots(Item(n + 1), old0 + static_cast<std::size_t>(n + 1) * s, tail, s);
            return;
        }
    }
    MoveSlots(Item(a + 1), Item(a), n - a, s);
}

int32_t CBtPagePin::RemoveItemAt(int32_t a) {
    const int32_t n = Count();
    const int32_t m = tree->M;
    const int32_t s = tree->S;
    if (a < 0 || a >= n) tree->Damaged();
    const int32_t tail = m - n + 1;  // slots n-1..M-1 keep their bytes
    if (a + tail < n - 1 - a && !tree->plainMoves) {
        if (node->items + s > cache->spare) MoveWindow(0);
        if (node->items + s <= cache->spare) {
            uint8_t* old0 = Item(0);
            node->items += static_cast<uint32_t>(s);
            MoveSlots(Item(n - 1), old0 + static_cast<std::size_t>(n - 1) * s, tail, s);
            MoveSlots(Item(0), old0, a, s);
            return n - 1;
        }
    }
    MoveSlots(Item(a), Item(a + 1), n - 1 - a, s);
    return n - 1;
}

// ---------------------------------------------------------------------------
// Object, open and close

CBtTree::CBtTree()
    : comparators{CompareUByte,  CompareSByte,  CompareUShort, CompareSShort, CompareUInt,   CompareSInt,
                  CompareUInt64, CompareSInt64, CompareFloat,  CompareDouble, CompareDouble, CompareUShort} {}

CBtTree::~CBtTree() {
    try {
        Close();
    } catch (CBtreeException* e) {
        BtDispose(e);  // teardown goes on: the base closes the file without writing
    } catch (...) {
    }
    Abandon();
    items.Free();
    ForgetNotes();
}

void CBtTree::Damaged() const { BtThrow(kFailDamaged); }

void CBtTree::ForgetNotes() {
    ZelFree(notes);
    notes = nullptr;
    noteLength = 0;
}

void CBtTree::GrowNotes(uint64_t page, int32_t n) {
    // Only pages of the file, and not beyond what a table of reasonable size
    // holds; a page left out is simply looked at.
    // A damaged header may claim far more blocks than the file holds, and
    // blocks are then appended past the claim: the table covers the blocks
    // the file held at open and those added since, not the claim.
    constexpr uint64_t kMostPages = uint64_t{1} << 26;
    const uint64_t total = TotalBlocks();
    const uint64_t real = openReal + (total > openTotal ? total - openTotal : 0) + 1024;
    const uint64_t most = std::min(kMostPages, real);
    if (M >= kUnknownCount || page >= total || page >= most) return;
    const uint64_t length = std::min(most, std::max({page + 1, noteLength * 2, uint64_t{1024}}));
    auto* grown = static_cast<PageNote*>(ZelRealloc(notes, length, sizeof(PageNote)));
    if (grown == nullptr) return;
    for (uint64_t i = noteLength; i < length; ++i) grown[i] = {nullptr, nullptr, 0, kUnknownCount};
    notes = grown;
    noteLength = length;
    notes[page].count = static_cast<uint16_t>(n);
}

int32_t CBtTree::SiblingCount(const CBtPagePin& q, int32_t i) {
    const uint64_t c = q.Child(i);
    if (c < noteLength && notes[c].count != kUnknownCount && !plainMoves) {
        if (c == 0 || c >= TotalBlocks()) Damaged();  // what pinning it would find
        return notes[c].count;
    }
    CBtPagePin sibling(this, c);
    return sibling.Count();
}

int32_t CBtTree::DefaultMaxItems(uint32_t keyPlusData) {
    const uint64_t s = uint64_t{keyPlusData} + 8;
    for (uint64_t m : {8, 16, 24, 32, 48, 64})
        if (m * s + 32 >= 4096) return static_cast<int32_t>(m);
    return 80;
}

void CBtTree::Open(const char* name, const char* mode, int32_t keyType, int32_t keySize, int32_t dataType,
                   int32_t dataSize, int32_t maxItems, int32_t cacheBlocks, uint8_t** keyBuffer, uint8_t** dataBuffer) {
    // The sizes and the mode's first letter are refused before an open file
    // is: those answers win on a handle that is open too. Neither refusal
    // touches the open file.
    if (keySize <= 0) BtThrow(kFailKeySize);
    if (dataSize <= 0) BtThrow(kFailDataSize);
    char letters[3] = {mode[0], mode[0] != '\0' ? mode[1] : '\0', '\0'};
    struct stat st;
    if (letters[0] == 'O' && ::stat(name, &st) != 0) letters[0] = 'N';
    if (letters[0] != 'N' && letters[0] != 'O') BtThrow(kFailUndefinedMode);
    if (IsOpen()) BtThrow(kFailAlreadyOpen);
    ForgetNotes();
    const bool create = letters[0] == 'N';

    // Not even two items of this size fit a block: no file can hold them.
    if ((int64_t{keySize} + dataSize + 8) * 2 + 32 > INT32_MAX) BtThrow(kFailBlockSize);
    const uint32_t kd = static_cast<uint32_t>(keySize) + static_cast<uint32_t>(dataSize);
    int32_t m = maxItems;
    if (m == 0 || m % 2 != 0) m = DefaultMaxItems(kd);
    const int64_t block = (int64_t{keySize} + dataSize + 8) * m + 32;
    const bool blockOk = m >= 2 && block >= 88 && block <= INT32_MAX;
    if (create && !blockOk) BtThrow(kFailBlockSize);
    if (!blockOk) m = DefaultMaxItems(kd);  // the caller's M only sizes the cache of an existing file
    int32_t blocks = cacheBlocks;
    if (blocks <= 0) blocks = create ? m + 1 : static_cast<int32_t>(static_cast<uint32_t>(m) / 2);

    // Every allocation comes before the file is touched, so that no failure
    // after a file was created or truncated can leave it behind half made.
    items.Alloc(static_cast<uint32_t>(keySize), static_cast<uint32_t>(dataSize));
    uint8_t* keys = nullptr;
    uint8_t* datas = nullptr;
    if (keyBuffer != nullptr) {
        keys = static_cast<uint8_t*>(ZelAlloc(static_cast<uint64_t>(keySize), 1));
        datas = static_cast<uint8_t*>(ZelAlloc(static_cast<uint64_t>(dataSize) + 1, 1));
        if (keys == nullptr || datas == nullptr) {
            ZelFree(keys);
            ZelFree(datas);
            items.Free();
            BtThrow(kFailBuffers);
        }
    }
    bool created = false;
    try {
        CBtBlockFile::Open(name, letters, blockOk ? static_cast<int32_t>(block) : 0, blocks, &created);
        if (create) {
            SetRootPage(0);
            StoreI32(treeHeader + 8, keyType);
            StoreI32(treeHeader + 12, keySize);
            StoreI32(treeHeader + 16, dataType);
            StoreI32(treeHeader + 20, dataSize);
            StoreI32(treeHeader + 24, m);
            WriteTreeHeader();
        } else {
            ReadTreeHeader();
            if (KeyType() != keyType) BtThrow(kFailKeyTypeMismatch);
            if (KeySize() != keySize) BtThrow(kFailKeySizeMismatch);
            if (DataSize() != dataSize) BtThrow(kFailDataSizeMismatch);
            // The file's M governs its pages: it must fit the stored block size.
            const int32_t fm = MaxItems();
            if (fm < 2 || fm % 2 != 0 || (int64_t{keySize} + dataSize + 8) * fm + 32 != blockSize)
                BtThrow(kFailBadMaxItems);
            if (RootPage() >= TotalBlocks()) BtThrow(kFailBadRootPage);
        }
    } catch (CBtreeException*) {
        // No half-open tree survives a failed open, nor a file this open made.
        Abandon();
        if (created) std::remove(name);
        items.Free();
        ZelFree(keys);
        ZelFree(datas);
        std::memset(treeHeader, 0, sizeof treeHeader);
        throw;
    }
    if (keyBuffer != nullptr) {
        *keyBuffer = keys;
        *dataBuffer = datas;
    }
    K = keySize;
    D = dataSize;
    S = keySize + dataSize + 8;
    M = MaxItems();
    h = M / 2;
    const int32_t type = KeyType();
    compare = type >= 1 && type <= 12 ? comparators[type - 1] : comparators[0];
    elementCount = K / ElementWidth(type);
    ClearCursor();
    found = 0;
    openTotal = TotalBlocks();
    openReal = std::min(openTotal, FlushedLength() / static_cast<uint64_t>(blockSize) + 1);
}

void CBtTree::ReadTreeHeader() { std::memcpy(treeHeader, cache->Get(0, 1)->buffer + 48, 40); }

void CBtTree::WriteTreeHeader() {
    CBtCacheNode* zero = cache->Get(0, 1);
    if (std::memcmp(zero->buffer + 48, treeHeader, 40) != 0) {
        std::memcpy(zero->buffer + 48, treeHeader, 40);
        Touch(zero);
    }
}

[[noreturn]] static void RefuseFailed() { BtThrow(kFailEarlierChange); }

void CBtTree::Begin() {
    if (failed) RefuseFailed();
    // Changed blocks wait in the cache for a checkpoint; one is due when they
    // crowd it: when they made it grow, or fill three quarters of it. Such a
    // checkpoint does not wait for the disk; flush and close do.
    if (IsOpen() && !readOnly &&
        (cache->wantCheckpoint || int64_t{cache->dirtyCount} * 4 > int64_t{cache->capacity} * 3))
        Sync(false);
}

void CBtTree::Flush() {
    if (!IsOpen()) return;
    if (failed) RefuseFailed();
    WriteTreeHeader();
    Sync(true);
}

void CBtTree::Close() {
    if (failed) {
        // The cache holds a half-done change: the file keeps its last checkpoint.
        Abandon();
        items.Free();
        ClearCursor();
        ForgetNotes();
        failed = false;
        RefuseFailed();
    }
    if (IsOpen()) {
        WriteTreeHeader();
        Sync(true);
    }
    CBtBlockFile::Close();
    items.Free();
    ClearCursor();
    ForgetNotes();
}

// ---------------------------------------------------------------------------
// Search and single-record access

int32_t CBtTree::SearchPage(const CBtPagePin& page, const uint8_t* key, int32_t* index) const {
    const int32_t n = page.Count();
    int32_t lo, hi;
    if (n >= 2) {
        int32_t c = Compare(key, page.Key(n - 1));
        if (c >= 0) {
            *index = n - 1;
            return c == 0;
        }
        c = Compare(key, page.Key(0));
        if (c <= 0) {
            *index = c == 0 ? 0 : -1;
            return c == 0;
        }
        lo = 1;
        hi = n - 2;
    } else {
        if (n == 0) {  // only an emptied root; nothing to compare with
            *index = -1;
            return 0;
        }
        lo = 0;
        hi = n - 1;
    }
    do {
        const int32_t mid = (lo + hi) / 2;
        const int32_t c = Compare(key, page.Key(mid));
        if (c < 0) {
            hi = mid - 1;
        } else if (c == 0) {
            *index = mid;
            return 1;
        } else {
            lo = mid + 1;
        }
    } while (hi >= lo);
    *index = hi;
    return 0;
}

void CBtTree::PrefetchSearch(const uint8_t* items, int32_t count) const {
    // The keys a search of the page may read first: the last, the first, then
    // the midpoints of the first four halvings. Deeper probes lie next to these.
    const std::size_t s = static_cast<std::size_t>(S);
    if (count <= 0) return;
    __builtin_prefetch(items + static_cast<std::size_t>(count - 1) * s + 8);
    __builtin_prefetch(items + 8);
    struct Range {
        int32_t lo, hi;
    };
    Range ranges[15];
    int32_t filled = 0;
    ranges[filled++] = {1, count - 2};
    for (int32_t at = 0; at < filled; ++at) {
        const Range r = ranges[at];
        if (r.lo > r.hi) continue;
        const int32_t mid = (r.lo + r.hi) / 2;
        __builtin_prefetch(items + static_cast<std::size_t>(mid) * s + 8);
        if (filled + 2 <= 15) {
            ranges[filled++] = {r.lo, mid - 1};
            ranges[filled++] = {mid + 1, r.hi};
        }
    }
}

void CBtTree::PrefetchPage(uint64_t page) const {
    // Pinning a page reads an index entry, then its node, then the page, each
    // waiting for the one before, and a search then reads keys spread over
    // the page, each waiting for the one before too. Where the page was noted
    // when last let go, all of it is asked for at once instead.
    if (cache->hint != nullptr) __builtin_prefetch(&cache->hint[page & cache->hintMask]);
    if (page >= noteLength || notes[page].node == nullptr) return;
    const PageNote& note = notes[page];
    const auto* node = reinterpret_cast<const uint8_t*>(note.node);
    __builtin_prefetch(node);
    __builtin_prefetch(node + 64);
    __builtin_prefetch(node + sizeof(CBtCacheNode) - 1);
    __builtin_prefetch(note.buffer);
    PrefetchSearch(note.buffer + 32 + note.items, note.count != kUnknownCount ? note.count : M);
}

void CBtTree::PrefetchItems(const CBtPagePin& p) const {
    // A pinned page whose note did not tell where it was.
    const uint64_t page = p.node->block;
    if (page < noteLength && notes[page].node == p.node) return;
    PrefetchSearch(p.Item(0), p.Count());
}

int32_t CBtTree::Find(uint64_t page) {
    uint64_t parent = 0;
    for (int32_t depth = 1; page != 0; ++depth) {
        if (depth > kMaxDepth) Damaged();
        CBtPagePin pin(this, page);
        PrefetchItems(pin);
        if (pin.Parent() != parent) Damaged();
        int32_t index;
        const int32_t hit = SearchPage(pin, searchKey, &index);
        cursorPage = page;
        cursorIndex = index;
        if (hit) {
            found = 1;
            return 1;
        }
        parent = page;
        page = pin.Child(index);
        PrefetchPage(page);
    }
    return 0;
}

int32_t CBtTree::SearchFromRoot(const uint8_t* key) {
    searchKey = key;
    ClearCursor();
    return Find(RootPage());
}

int32_t CBtTree::FindData(const uint8_t* key, uint8_t* data) {
    if (!SearchFromRoot(key)) return 2;
    CBtPagePin pin(this, cursorPage);
    if (data != nullptr) std::memcpy(data, pin.Key(cursorIndex) + K, static_cast<std::size_t>(D));
    return 0;
}

int32_t CBtTree::Update(const uint8_t* key, const uint8_t* data) {
    if (!SearchFromRoot(key)) return 2;
    CBtPagePin pin(this, cursorPage);
    std::memmove(pin.Key(cursorIndex) + K, data, static_cast<std::size_t>(D));
    pin.MarkDirty();
    return 0;
}

int32_t CBtTree::ReadField(const uint8_t* key, uint8_t* out, uint32_t offset, uint32_t length) {
    if (!SearchFromRoot(key)) return 2;
    CBtPagePin pin(this, cursorPage);
    if (offset < static_cast<uint32_t>(D)) {
        length = std::min(length, static_cast<uint32_t>(D) - offset);
        if (length > 0) std::memcpy(out, pin.Key(cursorIndex) + K + offset, length);
    }
    return 0;
}

int32_t CBtTree::WriteField(const uint8_t* key, const uint8_t* in, uint32_t offset, uint32_t length) {
    if (!SearchFromRoot(key)) return 2;
    CBtPagePin pin(this, cursorPage);
    if (offset < static_cast<uint32_t>(D)) {
        length = std::min(length, static_cast<uint32_t>(D) - offset);
        if (length > 0) std::memmove(pin.Key(cursorIndex) + K + offset, in, length);
    }
    pin.MarkDirty();
    return 0;
}

int32_t CBtTree::ReadCurrent(uint8_t* key, uint8_t* data) {
    if (cursorPage == 0) return 3;
    CBtPagePin pin(this, cursorPage);
    if (cursorIndex < 0 || cursorIndex >= pin.Count()) Damaged();
    std::memcpy(key, pin.Key(cursorIndex), static_cast<std::size_t>(K));
    std::memcpy(data, pin.Key(cursorIndex) + K, static_cast<std::size_t>(D));
    return 0;
}

int32_t CBtTree::UserArea(uint8_t* buffer, int32_t length, int32_t operation) {
    const int64_t a = int64_t{S} * M + 32;
    const int64_t n = std::max<int64_t>(0, (a - 88) / 2);
    if (operation == 3) return static_cast<int32_t>(n);
    const int64_t count = std::min<int64_t>(length, n);
    if (count <= 0) return 0;
    NodeHold zero(cache->Get(0, 1));
    uint8_t* area = zero.node->buffer + (a - n);
    if (operation == 1) {
        std::memcpy(area, buffer, static_cast<std::size_t>(count));
        Touch(zero.node);
        WriteTreeHeader();
        // On disk when the call returns, after the pages that block 0 names.
        Sync(true);
    } else {
        std::memcpy(buffer, area, static_cast<std::size_t>(count));
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Insertion

void CBtTree::SetParentOf(uint64_t page, uint64_t parent) {
    if (page == 0) return;
    CBtPagePin pin(this, page);
    if (pin.Parent() != parent) {
        pin.SetParent(parent);
        pin.MarkDirty();
    }
}

void CBtTree::PlaceCursorOnce(uint64_t page, int32_t index) {
    if (items.cursorSet) return;
    items.cursorSet = 1;
    cursorPage = page;
    cursorIndex = index;
}

int32_t CBtTree::Insert(const uint8_t* key, const uint8_t* data) {
    found = 0;
    std::memmove(items.pendingKey, key, static_cast<std::size_t>(K));
    std::memmove(items.pendingData, data, static_cast<std::size_t>(D));
    StoreU64(items.pendingItem, 0);
    items.pendingLeft = 0;
    items.cursorSet = 0;
    if (InsertInto(RootPage(), 0, 0, 1) == 1) {
        // The root split, or the tree was empty: a new root of one item.
        CBtPagePin root;
        root.Attach(this, AllocBlock());
        const uint64_t no = root.node->block;
        root.SetPageNo(no);
        SetRootPage(no);
        root.SetParent(0);
        root.SetLeftmost(items.pendingLeft);
        root.SetCount(1);
        CopyItem(root.Item(0), items.pendingItem, S);
        root.MarkDirty();
        SetParentOf(items.pendingLeft, no);
        SetParentOf(LoadU64(items.pendingItem), no);
        PlaceCursorOnce(no, 0);
    }
    if (found) return 1;
    WriteTreeHeader();
    return 0;
}

int32_t CBtTree::Upsert(const uint8_t* key, const uint8_t* data) {
    if (!SearchFromRoot(key)) return Insert(key, data);
    CBtPagePin pin(this, cursorPage);
    std::memmove(pin.Key(cursorIndex) + K, data, static_cast<std::size_t>(D));
    pin.MarkDirty();
    return 0;
}

int32_t CBtTree::InsertInto(uint64_t page, int32_t pos, uint64_t parent, int32_t depth) {
    if (page == 0) return 1;  // below a leaf: the pending item goes into the page above
    if (depth > kMaxDepth) Damaged();
    CBtPagePin p(this, page);
    PrefetchItems(p);
    if (p.Parent() != parent) Damaged();
    int32_t b;
    if (SearchPage(p, items.pendingKey, &b)) {
        found = 1;
        return 0;
    }
    const uint64_t child = p.Child(b);
    PrefetchPage(child);
    if (InsertInto(child, b, page, depth + 1) == 0) return 0;
    if (p.Count() < M) {
        InsertItemAt(p, b);
        return 0;
    }
    if (ShiftToLeftSiblings(p, b, pos)) return 0;
    if (ShiftToRightSiblings(p, b, pos)) return 0;
    SplitPage(p, b);
    return 1;
}

void CBtTree::InsertItemAt(CBtPagePin& p, int32_t b) {
    const int32_t n = p.Count();
    const int32_t e = b + 1;
    if (n >= M) Damaged();
    p.OpenGapAt(e);
    if (e == 0) p.SetLeftmost(items.pendingLeft);
    CopyItem(p.Item(e), items.pendingItem, S);
    PlaceCursorOnce(p.node->block, e);
    p.SetCount(n + 1);
    p.MarkDirty();
    SetParentOf(items.pendingLeft, p.node->block);
    SetParentOf(LoadU64(items.pendingItem), p.node->block);
}

// Two neighbours and their parent are three pages; a damaged parent that names
// itself or one page twice would have a move copy a page onto itself.
void CBtTree::RequireThreePages(const CBtPagePin& q, const CBtPagePin& l, const CBtPagePin& r) const {
    if (l.node == r.node || l.node == q.node || r.node == q.node) Damaged();
}

void CBtTree::RotateLeftStep(CBtPagePin& q, int32_t j, CBtPagePin& l, CBtPagePin& r) {
    // Runs of these are most of an insertion's time: every place is worked out
    // once, and the usual removal of R's front item (a full page whose window
    // can move) is done here rather than through RemoveItemAt.
    if (plainMoves) {
        PlainRotateLeftStep(q, j, l, r);
        return;
    }
    RequireThreePages(q, l, r);
    uint8_t* const lb = l.Buf();
    uint8_t* const rb = r.Buf();
    const int32_t lc = LoadI32(lb + 24);
    if (lc >= M) Damaged();
    const uint64_t r0 = LoadU64(rb + 16);
    SetParentOf(r0, l.node->block);
    const std::size_t s = static_cast<std::size_t>(S);
    uint8_t* const qj = q.Item(j);
    StoreU64(qj, r0);
    uint8_t* const front = rb + 32 + r.node->items;
    StoreU64(rb + 16, LoadU64(front));
    StoreU64(front, r.node->block);
    CopyItem(lb + 32 + l.node->items + static_cast<std::size_t>(lc) * s, qj, S);
    l.SetCount(lc + 1);
    const int32_t rc = LoadI32(rb + 24);
    if (rc > 0) {
        CopyItem(qj, front, S);
        const int32_t tail = M - rc + 1;  // as RemoveItemAt(0) moves the window
        if (tail < rc - 1 && r.node->items + s <= cache->spare) {
            r.node->items += static_cast<uint32_t>(s);
            MoveSlots(front + static_cast<std::size_t>(rc) * s, front + static_cast<std::size_t>(rc - 1) * s, tail, S);
            r.SetCount(rc - 1);
        } else {
            r.SetCount(r.RemoveItemAt(0));
        }
    }
    Touch(q.node);
    Touch(l.node);
    Touch(r.node);
}

// The rotations as the moves are defined, one field and one item at a time,
// for the tests to hold the fast steps against.
void CBtTree::PlainRotateLeftStep(CBtPagePin& q, int32_t j, CBtPagePin& l, CBtPagePin& r) {
    RequireThreePages(q, l, r);
    if (l.Count() >= M) Damaged();
    const uint64_t r0 = r.Leftmost();
    SetParentOf(r0, l.node->block);
    q.SetChild(j, r0);
    r.SetLeftmost(r.Child(0));
    r.SetChild(0, r.node->block);
    const int32_t lc = l.Count();
    std::memcpy(l.Item(lc), q.Item(j), static_cast<std::size_t>(S));
    l.SetCount(lc + 1);
    if (r.Count() > 0) {
        std::memcpy(q.Item(j), r.Item(0), static_cast<std::size_t>(S));
        r.SetCount(r.RemoveItemAt(0));
    }
    q.MarkDirty();
    l.MarkDirty();
    r.MarkDirty();
}

void CBtTree::PlainRotateRightStep(CBtPagePin& q, int32_t j, CBtPagePin& l, CBtPagePin& r) {
    RequireThreePages(q, l, r);
    const int32_t e = l.Count() - 1;
    if (e < 0 || r.Count() >= M) Damaged();
    const uint64_t f = l.Child(e);
    SetParentOf(f, r.node->block);
    q.SetChild(j, r.Leftmost());
    r.SetLeftmost(f);
    l.SetChild(e, r.node->block);
    r.OpenGapAt(0);
    std::memcpy(r.Item(0), q.Item(j), static_cast<std::size_t>(S));
    r.SetCount(r.Count() + 1);
    std::memcpy(q.Item(j), l.Item(e), static_cast<std::size_t>(S));
    l.SetCount(e);
    q.MarkDirty();
    l.MarkDirty();
    r.MarkDirty();
}

void CBtTree::RotateLeft(CBtPagePin& q, int32_t j, int32_t last) {
    // A run of rotations hands each page on as the left page of the next one,
    // so every page of the run is pinned once.
    CBtPagePin l(this, q.Child(j - 1));
    for (; j <= last; ++j) {
        CBtPagePin r(this, q.Child(j));
        RotateLeftStep(q, j, l, r);
        l.Swap(r);
    }
}

void CBtTree::MergeRight(CBtPagePin& q, int32_t j) {
    // The bytes that R.count + 1 left rotations leave, made in one pass: L
    // gets the separator (with R's leftmost child) and R's items; the
    // separator slot and R's slots keep what the single moves would leave
    // there, since the parent's stale slot and the freed block reach the file.
    CBtPagePin l(this, q.Child(j - 1));
    CBtPagePin r(this, q.Child(j));
    RequireThreePages(q, l, r);
    const int32_t lc = l.Count();
    const int32_t rc = r.Count();
    if (lc + rc + 1 > M) Damaged();
    const uint64_t ln = l.node->block;
    const uint64_t rn = r.node->block;
    const uint64_t c0 = r.Leftmost();
    SetParentOf(c0, ln);
    for (int32_t i = 0; i < rc; ++i) SetParentOf(r.Child(i), ln);
    q.SetChild(j, c0);
    CopyItem(l.Item(lc), q.Item(j), S);
    std::memcpy(l.Item(lc + 1), r.Item(0), static_cast<std::size_t>(rc) * S);
    l.SetCount(lc + rc + 1);
    if (rc == 0) {
        r.SetLeftmost(r.Child(0));
    } else {
        CopyItem(q.Item(j), r.Item(rc - 1), S);
        for (int32_t i = 0; i + 1 < rc; ++i) CopyItem(r.Item(i), r.Item(rc - 1), S);
        r.SetLeftmost(rn);
    }
    r.SetChild(0, rn);
    r.SetCount(0);
    q.MarkDirty();
    l.MarkDirty();
    r.MarkDirty();
}

void CBtTree::RotateRight(CBtPagePin& q, int32_t j, int32_t last) {
    // From j down to last; the left page of one step is the right page of the
    // next. As in RotateLeftStep, places are worked out once and the usual
    // gap at R's front (a window that can move) is opened here.
    const std::size_t s = static_cast<std::size_t>(S);
    CBtPagePin r(this, q.Child(j));
    for (; j >= last; --j) {
        CBtPagePin l(this, q.Child(j - 1));
        if (plainMoves) {
            PlainRotateRightStep(q, j, l, r);
            r.Swap(l);
            continue;
        }
        RequireThreePages(q, l, r);
        uint8_t* const lb = l.Buf();
        uint8_t* const rb = r.Buf();
        const int32_t e = LoadI32(lb + 24) - 1;
        const int32_t rc = LoadI32(rb + 24);
        if (e < 0 || rc >= M) Damaged();
        uint8_t* const lastItem = lb + 32 + l.node->items + static_cast<std::size_t>(e) * s;
        const uint64_t f = LoadU64(lastItem);
        SetParentOf(f, r.node->block);
        uint8_t* const qj = q.Item(j);
        StoreU64(qj, LoadU64(rb + 16));
        StoreU64(rb + 16, f);
        StoreU64(lastItem, r.node->block);
        const int32_t tail = M - rc - 1;  // as OpenGapAt(0) moves the window
        if (rc > 0 && tail < rc && r.node->items >= s) {
            uint8_t* const old0 = rb + 32 + r.node->items;
            r.node->items -= static_cast<uint32_t>(s);
            MoveSlots(old0 + static_cast<std::size_t>(rc) * s, old0 + static_cast<std::size_t>(rc + 1) * s, tail, S);
        } else {
            r.OpenGapAt(0);
        }
        CopyItem(rb + 32 + r.node->items, qj, S);
        r.SetCount(rc + 1);
        CopyItem(qj, lastItem, S);
        l.SetCount(e);
        Touch(q.node);
        Touch(l.node);
        Touch(r.node);
        r.Swap(l);
    }
}

void CBtTree::PrefetchRun(const CBtPagePin& q, int32_t from, int32_t to, bool left) const {
    // The pages of a run of rotations are mostly cold in the processor's
    // caches; asking for all of them at once overlaps their loads instead of
    // waiting for each page in turn. A rotation reads a page's header and the
    // item slots at the two ends of its window where items leave and arrive,
    // nothing between: a left run appends to the page with room (child(from))
    // and takes the front of every full page, whose last stale slot then
    // moves one slot up; a right run takes the last item of every full page
    // and puts one in front of the next page's window.
    if (plainMoves) return;
    const std::size_t s = static_cast<std::size_t>(S);
    const std::size_t end = static_cast<std::size_t>(M) * s;
    // Where each page was when last let go is known without loading its
    // node, so one pass asks for the index entry and node that pinning will
    // read and the page lines the moves will touch, for all pages at once.
    // A page not noted yet is looked up. Pages are asked for in the order the
    // run takes them: a right run starts from its far end.
    CBtCacheNode* const* const hint = cache->hint;
    const uint8_t* const separators = q.Item(0);
    from = std::max(from, -1);
    for (int32_t step = 0; step <= to - from; ++step) {
        const int32_t k = left ? from + step : to - step;
        const uint64_t page = k < 0 ? q.Leftmost() : LoadU64(separators + static_cast<std::size_t>(k) * s);
        if (hint != nullptr) __builtin_prefetch(&hint[page & cache->hintMask]);
        const CBtCacheNode* node = nullptr;
        const uint8_t* buffer = nullptr;
        uint32_t items = 0;
        uint16_t count = kUnknownCount;
        if (page < noteLength) {
            node = notes[page].node;
            buffer = notes[page].buffer;
            items = notes[page].items;
            count = notes[page].count;
        }
        if (node == nullptr) {
            node = cache->Find(page);
            if (node == nullptr) continue;
            buffer = node->buffer;
            items = node->items;
        }
        __builtin_prefetch(node);
        __builtin_prefetch(reinterpret_cast<const uint8_t*>(node) + 64);
        __builtin_prefetch(reinterpret_cast<const uint8_t*>(node) + sizeof(CBtCacheNode) - 1);
        __builtin_prefetch(buffer, 1);
        const uint8_t* window = buffer + 32 + items;
        if (left) {
            if (k == from) {
                __builtin_prefetch(window + (count != kUnknownCount ? count : M - 1) * s, 1);
                continue;
            }
            __builtin_prefetch(window, 1);
            __builtin_prefetch(window + end - s, 1);
            __builtin_prefetch(window + end + s - 1, 1);
        } else {
            __builtin_prefetch(window - s, 1);
            __builtin_prefetch(window - 1, 1);
            if (k != to) __builtin_prefetch(window + end - s, 1);
        }
    }
}

int32_t CBtTree::ShiftToLeftSiblings(CBtPagePin& p, int32_t b, int32_t pos) {
    if (pos < 0) return 0;
    const uint64_t parent = p.Parent();
    if (parent == 0) return 0;
    CBtPagePin q(this, parent);
    int32_t i = pos - 1;
    while (i >= -1 && SiblingCount(q, i) >= M) --i;
    if (i < -1) return 0;
    PrefetchRun(q, i, pos - 1, true);
    if (b >= 0) {
        RotateLeft(q, i + 1, pos);
        InsertItemAt(p, b - 1);
        return 1;
    }
    if (i + 1 <= pos - 1) RotateLeft(q, i + 1, pos - 1);
    // The pending key lies between separator pos and the page's first key.
    CBtPagePin l(this, q.Child(pos - 1));
    RequireThreePages(q, l, p);
    const int32_t lc = l.Count();
    if (lc >= M) Damaged();
    CopyItem(l.Item(lc), q.Item(pos), S);
    l.SetChild(lc, items.pendingLeft);
    l.SetCount(lc + 1);
    l.MarkDirty();
    SetParentOf(items.pendingLeft, l.node->block);
    const uint64_t pendingChild = LoadU64(items.pendingItem);
    p.SetLeftmost(pendingChild);
    p.MarkDirty();
    SetParentOf(pendingChild, p.node->block);
    CopyItem(q.Item(pos), items.pendingItem, S);
    PlaceCursorOnce(q.node->block, pos);
    q.SetChild(pos, p.node->block);
    q.MarkDirty();
    return 1;
}

int32_t CBtTree::ShiftToRightSiblings(CBtPagePin& p, int32_t b, int32_t pos) {
    const uint64_t parent = p.Parent();
    if (parent == 0) return 0;
    CBtPagePin q(this, parent);
    const int32_t pc = q.Count();
    int32_t j = pos + 1;
    while (j < pc && SiblingCount(q, j) >= M) ++j;
    if (j >= pc) return 0;
    PrefetchRun(q, pos + 1, j, false);
    RotateRight(q, j, pos + 1);
    if (b < M - 1) {
        InsertItemAt(p, b);
        return 1;
    }
    // The pending key lies above all of the page's keys: the item the last
    // rotation took comes back, and the pending item becomes the separator.
    CBtPagePin r(this, q.Child(pos + 1));
    const uint64_t back = r.Leftmost();
    CopyItem(p.Item(M - 1), q.Item(pos + 1), S);
    p.SetChild(M - 1, back);
    SetParentOf(back, p.node->block);
    const uint64_t pendingChild = LoadU64(items.pendingItem);
    CopyItem(q.Item(pos + 1), items.pendingItem, S);
    q.SetChild(pos + 1, r.node->block);
    r.SetLeftmost(pendingChild);
    SetParentOf(pendingChild, r.node->block);
    PlaceCursorOnce(q.node->block, pos + 1);
    p.SetCount(M);
    p.MarkDirty();
    q.MarkDirty();
    r.MarkDirty();
    return 1;
}

void CBtTree::SplitPage(CBtPagePin& p, int32_t b) {
    CBtPagePin n;
    n.Attach(this, AllocBlock());
    const uint64_t pn = p.node->block;
    const uint64_t nn = n.node->block;
    n.SetPageNo(nn);
    std::memcpy(n.Item(0), p.Item(h), static_cast<std::size_t>(h) * S);
    for (int32_t i = 0; i < h; ++i) SetParentOf(n.Child(i), nn);
    n.SetParent(p.Parent());
    p.SetCount(h);
    n.SetCount(h);
    uint8_t* pending = items.pendingItem;
    const uint64_t pl = items.pendingLeft;
    const uint64_t pc = LoadU64(pending);
    if (b < 0) {
        SetParentOf(pl, pn);
        SetParentOf(pc, pn);
        p.SetLeftmost(pl);
        const uint64_t m = p.Child(h - 1);
        n.SetLeftmost(m);
        SetParentOf(m, nn);
        p.OpenGapAt(0);
        CopyItem(p.Item(0), pending, S);
        PlaceCursorOnce(pn, 0);
        CopyItem(pending, p.Item(h), S);
    } else if (b < h - 1) {
        SetParentOf(pl, pn);
        SetParentOf(pc, pn);
        p.OpenGapAt(b + 1);
        CopyItem(p.Item(b + 1), pending, S);
        PlaceCursorOnce(pn, b + 1);
        CopyItem(pending, p.Item(h), S);
        const uint64_t m = LoadU64(pending);
        n.SetLeftmost(m);
        SetParentOf(m, nn);
    } else if (b == h - 1) {
        // The pending item is itself the median; its cursor is set where it lands.
        SetParentOf(pl, pn);
        SetParentOf(pc, nn);
        n.SetLeftmost(pc);
    } else {
        SetParentOf(pl, nn);
        SetParentOf(pc, nn);
        n.SetLeftmost(n.Child(0));
        uint8_t* swap = items.swapItem;
        CopyItem(swap, n.Item(0), S);
        CopyItem(n.Item(0), pending, S);
        CopyItem(pending, swap, S);
        const int32_t t = b - h;
        if (t > 0) {
            CopyItem(swap, n.Item(0), S);
            std::memmove(n.Item(0), n.Item(1), static_cast<std::size_t>(t) * S);
            CopyItem(n.Item(t), swap, S);
        }
        PlaceCursorOnce(nn, t);
    }
    StoreU64(pending, nn);
    items.pendingLeft = pn;
    p.MarkDirty();
    n.MarkDirty();
}

// ---------------------------------------------------------------------------
// Deletion

int32_t CBtTree::Delete(const uint8_t* key) {
    searchKey = key;
    found = 1;
    if (DeleteFrom(RootPage(), 0, 1) == 1) {
        const uint64_t old = RootPage();
        CBtPagePin root(this, old);
        if (root.Count() == 0) {
            const uint64_t next = root.Leftmost();
            SetRootPage(next);
            root.Release();
            FreeBlock(old);
            ClearCursor();
            SetParentOf(next, 0);
        }
    }
    if (!found) return 2;
    WriteTreeHeader();
    ClearCursor();
    return 0;
}

int32_t CBtTree::DeleteFrom(uint64_t page, uint64_t parent, int32_t depth) {
    if (page == 0) {
        found = 0;
        return 0;
    }
    if (depth > kMaxDepth) Damaged();
    CBtPagePin p(this, page);
    if (p.Parent() != parent) Damaged();
    int32_t b;
    if (SearchPage(p, searchKey, &b)) {
        foundPage = page;
        foundIndex = b;
        if (p.Child(b) == 0) {
            const int32_t n = p.RemoveItemAt(b);
            p.SetCount(n);
            p.MarkDirty();
            return n < h;
        }
        // An internal key takes its in-order predecessor's place.
        const uint64_t s = p.Child(b - 1);
        return DeleteMaxFrom(s, depth + 1) == 1 ? RepairUnderflow(p, s, b - 1) : 0;
    }
    const uint64_t c = p.Child(b);
    return DeleteFrom(c, page, depth + 1) == 1 ? RepairUnderflow(p, c, b) : 0;
}

int32_t CBtTree::DeleteMaxFrom(uint64_t page, int32_t depth) {
    if (depth > kMaxDepth) Damaged();
    CBtPagePin p(this, page);
    const int32_t e = p.Count() - 1;
    if (e < 0) Damaged();
    const uint64_t c = p.Child(e);
    if (c != 0) return DeleteMaxFrom(c, depth + 1) == 1 ? RepairUnderflow(p, c, e) : 0;
    CBtPagePin f(this, foundPage);
    if (foundIndex < 0 || foundIndex >= f.Count()) Damaged();
    std::memcpy(f.Key(foundIndex), p.Key(e), static_cast<std::size_t>(K) + D);
    f.MarkDirty();
    p.SetCount(e);
    p.MarkDirty();
    return e < h;
}

int32_t CBtTree::RepairUnderflow(CBtPagePin& p, uint64_t child, int32_t c) {
    CBtPagePin self(this, child);
    if (c >= 0) {
        CBtPagePin l(this, p.Child(c - 1));
        if (l.Count() > h) {
            RotateRight(p, c, c);
            return 0;
        }
        MergeRight(p, c);
        FreeBlock(child);
    } else {
        c = 0;
        CBtPagePin r(this, p.Child(0));
        if (r.Count() > h) {
            RotateLeft(p, 0, 0);
            return 0;
        }
        MergeRight(p, 0);
        FreeBlock(r.node->block);
    }
    ClearCursor();
    const int32_t n = p.RemoveItemAt(c);
    p.SetCount(n);
    p.MarkDirty();
    return n < h;
}

// ---------------------------------------------------------------------------
// Cursor

int32_t CBtTree::First(uint8_t* key, uint8_t* data) {
    uint64_t page = RootPage();
    if (page == 0) return 4;
    for (int32_t depth = 1;; ++depth) {
        if (depth > kMaxDepth) Damaged();
        CBtPagePin p(this, page);
        if (p.Leftmost() != 0) {
            page = p.Leftmost();
            continue;
        }
        if (p.Count() < 1) Damaged();
        cursorPage = page;
        cursorIndex = 0;
        return ReadCurrent(key, data);
    }
}

int32_t CBtTree::Last(uint8_t* key, uint8_t* data) {
    uint64_t page = RootPage();
    if (page == 0) return 4;
    for (int32_t depth = 1;; ++depth) {
        if (depth > kMaxDepth) Damaged();
        CBtPagePin p(this, page);
        const int32_t e = p.Count() - 1;
        if (e < 0) Damaged();
        if (p.Child(e) != 0) {
            page = p.Child(e);
            continue;
        }
        cursorPage = page;
        cursorIndex = e;
        return ReadCurrent(key, data);
    }
}

uint64_t CBtTree::LeftmostLeaf(uint64_t page) {
    for (int32_t depth = 1; page != 0; ++depth) {
        if (depth > kMaxDepth) Damaged();
        CBtPagePin p(this, page);
        if (p.Leftmost() == 0) return page;
        page = p.Leftmost();
    }
    return 0;
}

uint64_t CBtTree::RightmostLeaf(uint64_t page) {
    for (int32_t depth = 1; page != 0; ++depth) {
        if (depth > kMaxDepth) Damaged();
        CBtPagePin p(this, page);
        const uint64_t c = p.Count() > 0 ? p.Child(p.Count() - 1) : 0;
        if (c == 0) return page;
        page = c;
    }
    return 0;
}

int32_t CBtTree::ChildIndexInParent(uint64_t parent, uint64_t child) {
    CBtPagePin p(this, parent);
    if (p.Leftmost() == child) return -1;
    for (int32_t i = 0; i < p.Count(); ++i)
        if (p.Child(i) == child) return i;
    BtThrow(kFailDamaged);
}

int32_t CBtTree::Climb(uint64_t parent, bool forward) {
    // Up from a finished subtree to the separator after it (forward) or before it.
    for (int32_t depth = 1; parent != 0; ++depth) {
        if (depth > kMaxDepth) Damaged();
        const int32_t i = ChildIndexInParent(parent, cursorPage) + (forward ? 1 : 0);
        CBtPagePin q(this, parent);
        cursorPage = parent;
        cursorIndex = i;
        if (forward ? i <= q.Count() - 1 : i >= 0) return 1;
        parent = q.Parent();
    }
    ClearCursor();
    return 0;
}

int32_t CBtTree::StepNext() {
    if (cursorPage == 0) {
        cursorIndex = -1;
        return 0;
    }
    uint64_t parent;
    {
        CBtPagePin p(this, cursorPage);
        if (cursorIndex < -1 || cursorIndex >= p.Count()) Damaged();
        const uint64_t d = p.Child(cursorIndex);
        if (d != 0) {
            cursorPage = LeftmostLeaf(d);
            cursorIndex = 0;
            return 1;
        }
        if (cursorIndex < p.Count() - 1) {
            ++cursorIndex;
            return 1;
        }
        parent = p.Parent();
    }
    return Climb(parent, true);
}

int32_t CBtTree::StepPrev() {
    if (cursorPage == 0) {
        cursorIndex = -1;
        return 0;
    }
    uint64_t parent;
    {
        CBtPagePin p(this, cursorPage);
        const int32_t i = cursorIndex;
        if (i < -1 || i >= p.Count()) Damaged();
        const uint64_t c = i > 0 ? p.Child(i - 1) : p.Leftmost();
        if (c != 0) {
            const uint64_t leaf = RightmostLeaf(c);
            CBtPagePin l(this, leaf);
            cursorPage = leaf;
            cursorIndex = l.Count() - 1;
            return 1;
        }
        if (i > 0) {
            cursorIndex = i - 1;
            return 1;
        }
        parent = p.Parent();
    }
    return Climb(parent, false);
}

int32_t CBtTree::Step(bool forward, uint8_t* key, uint8_t* data) {
    // Every step must pass to a greater key (forward) or a smaller one: links
    // of a damaged file that lead back would otherwise walk without end.
    uint8_t* before = items.swapItem;  // free outside an insertion
    const bool had = cursorPage != 0 && cursorIndex >= 0;
    if (had) {
        CBtPagePin pin(this, cursorPage);
        if (cursorIndex >= pin.Count()) Damaged();
        std::memcpy(before, pin.Key(cursorIndex), static_cast<std::size_t>(K));
    }
    if (!(forward ? StepNext() : StepPrev())) return 3;
    const int32_t r = ReadCurrent(key, data);
    if (had && Compare(key, before) * (forward ? 1 : -1) <= 0) {
        ClearCursor();
        Damaged();
    }
    return r;
}

int32_t CBtTree::Next(uint8_t* key, uint8_t* data) { return Step(true, key, data); }

int32_t CBtTree::Prev(uint8_t* key, uint8_t* data) { return Step(false, key, data); }
