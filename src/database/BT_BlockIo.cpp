// Block file, free-block chain, block cache and the failure object of the
// database. The file layout is pictured in bt_blockio.hpp.
#include "database/bt_blockio.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "database/bt_messages.hpp"
#include "frame/frame.hpp"

using namespace wnb;

// ---------------------------------------------------------------------------
// Failure object

namespace {

char* CopyText(const char* text) {
    if (text == nullptr) text = "";
    std::size_t length = std::strlen(text);
    char* copy = static_cast<char*>(ZelAlloc(1, length + 2));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

// Thrown when even a failure object cannot be made.
CBtreeException* SharedOutOfMemory() {
    static CBtreeException* shared = [] {
        static CBtreeException e(WNB_E_MEMORY, nullptr, nullptr, 0);
        static char file[] = "Wrenbox";
        static char message[] = "Memory allocation failed.";
        e.file = file;
        e.message = message;
        e.shared = true;
        return &e;
    }();
    return shared;
}

}  // namespace

CBtreeException::CBtreeException(int32_t code, const char* message, const char* file, int32_t line)
    : file(message == nullptr && file == nullptr ? nullptr : CopyText(file)),
      message(message == nullptr && file == nullptr ? nullptr : CopyText(message)),
      code(code),
      line(line) {}

CBtreeException::~CBtreeException() {
    if (shared) return;
    ZelFree(file);
    ZelFree(message);
}

void BtThrow(const BtFailure& row) {
    char text[512];
    const char* message = row.message;
    if (message == nullptr) {
        const char* runtime = std::strerror(errno);
        const std::size_t n = std::min<std::size_t>(std::strlen(runtime), 510);
        std::memcpy(text, runtime, n);
        text[n] = '\0';
        message = text;
    }
    CBtreeException* e = new (std::nothrow) CBtreeException(row.code, message, row.source, row.line);
    if (e == nullptr) throw SharedOutOfMemory();
    throw e;
}

void BtDispose(CBtreeException* e) {
    if (e != nullptr && !e->shared) delete e;
}

// ---------------------------------------------------------------------------
// Cache nodes

CBtCacheNode::CBtCacheNode(uint32_t size) {
    buffer = static_cast<uint8_t*>(ZelAlloc(size, 1));
    if (buffer == nullptr) BtThrow(kFailNodeBuffer);
}

CBtCacheNode::~CBtCacheNode() { ZelFree(buffer); }

namespace {

// Heap priority of a block in the search tree: a mixing hash, so that the
// tree's shape does not depend on the order in which blocks arrive.
uint32_t BlockPriority(uint64_t n) {
    n ^= n >> 33;
    n *= UINT64_C(0xff51afd7ed558ccd);
    n ^= n >> 33;
    n *= UINT64_C(0xc4ceb9fe1a85ec53);
    n ^= n >> 33;
    return static_cast<uint32_t>(n);
}


// Creates a node; a failed allocation of the object throws `failure`, a
// failed buffer throws from the node's constructor.
CBtCacheNode* MakeNode(uint32_t size, int32_t slot, const BtFailure& failure) {
    CBtCacheNode* node = new (std::nothrow) CBtCacheNode(size);
    if (node == nullptr) BtThrow(failure);
    node->slot = slot;
    return node;
}

}  // namespace

// ---------------------------------------------------------------------------
// Cache

CBtPageCache::~CBtPageCache() { FreeNodes(); }

void CBtPageCache::FreeNodes() {
    if (nodes != nullptr) {
        for (int32_t s = 0; s < capacity; ++s) delete nodes[s];
        ZelFree(nodes);
    }
    ZelFree(hint);
    hint = nullptr;
    hintMask = 0;
    nodes = nullptr;
    capacity = 0;
    used = 0;
    dirtyCount = 0;
    wantCheckpoint = false;
    root = oldest = newest = last = nullptr;
}

void CBtPageCache::Discard() { FreeNodes(); }

int32_t CBtPageCache::ClampCapacity(int32_t wanted, int32_t blockSize) {
    const int64_t limit = std::min<int64_t>(kMaxNodes, std::max<int64_t>(1, kMaxBytes / std::max(1, blockSize)));
    return static_cast<int32_t>(std::clamp<int64_t>(wanted, 1, limit));
}

void CBtPageCache::Init(int32_t wanted, int32_t blockSize) {
    FreeNodes();
    nodeSize = static_cast<uint32_t>(blockSize);
    reads = writes = 0;
    const int32_t count = ClampCapacity(wanted, blockSize);
    nodes = static_cast<CBtCacheNode**>(ZelAlloc(count, sizeof(CBtCacheNode*)));
    if (nodes == nullptr) BtThrow(kFailCacheArray);
    try {
        for (int32_t s = 0; s < count; ++s) {
            nodes[s] = MakeNode(nodeSize, s, kFailCacheNode);
            capacity = s + 1;
        }
    } catch (CBtreeException*) {
        FreeNodes();  // no half-made cache survives
        throw;
    }
    ResizeHint();
}

void CBtPageCache::ResizeHint() {
    uint64_t size = 16;
    while (size < 2 * static_cast<uint64_t>(capacity) && size < (uint64_t{1} << 23)) size *= 2;
    if (size - 1 == hintMask && hint != nullptr) return;
    auto* fresh = static_cast<CBtCacheNode**>(ZelAlloc(size, sizeof(CBtCacheNode*)));
    if (fresh == nullptr) return;  // the index is only a shortcut; the tree still finds every node
    ZelFree(hint);
    hint = fresh;
    hintMask = size - 1;
    for (int32_t s = 0; s < used; ++s) hint[nodes[s]->block & hintMask] = nodes[s];
}

CBtCacheNode* CBtPageCache::Find(uint64_t n) const {
    if (hint != nullptr) {
        CBtCacheNode* quick = hint[n & hintMask];
        if (quick != nullptr && quick->block == n) return quick;
    }
    const uint64_t key = BtTreeKey(n);
    CBtCacheNode* node = root;
    while (node != nullptr) {
        const uint64_t k = BtTreeKey(node->block);
        if (key > k) {
            node = node->right;
        } else if (key < k) {
            node = node->left;
        } else {
            return node;
        }
    }
    return nullptr;
}

CBtCacheNode* CBtPageCache::GetSlow(uint64_t n, int32_t read) {
    if (root != nullptr) {
        if (CBtCacheNode* hit = Find(n)) {
            last = hit;
            return hit;
        }
    }
    CBtCacheNode* node = TakeNode(n);
    Link(node);
    last = node;
    if (read) {
        try {
            owner->ReadBlock(node);
        } catch (CBtreeException*) {
            // No half-filled block may stay behind as a later hit.
            Unlink(node);
            ReturnSlot(node);
            throw;
        }
        ++reads;
    } else {
        std::memset(node->buffer, 0, nodeSize);
    }
    Clean(node);
    return node;
}

void CBtPageCache::ReturnSlot(CBtCacheNode* node) {
    if (last == node) last = nullptr;
    CBtCacheNode* top = nodes[used - 1];
    nodes[used - 1] = node;
    nodes[node->slot] = top;
    top->slot = node->slot;
    node->slot = used - 1;
    Clean(node);
    --used;
}

CBtCacheNode* CBtPageCache::TakeNode(uint64_t n) {
    for (;;) {
        if (used < capacity) {
            CBtCacheNode* node = nodes[used++];
            node->block = n;
            return node;
        }
        if (CBtCacheNode* victim = Evict()) {  // clean: nothing to write
            Unlink(victim);
            if (last == victim) last = nullptr;
            victim->block = n;
            std::memset(victim->buffer, 0, nodeSize);
            Clean(victim);
            return victim;
        }
        // Every node is pinned or dirty: grow by half plus one.
        if (dirtyCount > 0) wantCheckpoint = true;
        const int64_t grown = int64_t{capacity} + capacity / 2 + 1;
        if (grown > INT32_MAX) BtThrow(kFailCacheGrow);
        auto* array = static_cast<CBtCacheNode**>(ZelRealloc(nodes, grown, sizeof(CBtCacheNode*)));
        if (array == nullptr) BtThrow(kFailCacheGrow);
        nodes = array;
        int32_t made = capacity;
        try {
            for (; made < grown; ++made) nodes[made] = MakeNode(nodeSize, made, kFailCacheGrowNode);
        } catch (CBtreeException*) {
            for (int32_t s = capacity; s < made; ++s) delete nodes[s];
            throw;
        }
        capacity = static_cast<int32_t>(grown);
        ResizeHint();
    }
}

CBtCacheNode* CBtPageCache::Evict() {
    CBtCacheNode* first = oldest;
    if (first == nullptr) return nullptr;
    CBtCacheNode* node = first;
    for (;;) {
        if (node->pins == 0 && !node->dirty) return node;
        if (node == newest) return nullptr;  // a single node, not to be taken
        // Pinned or dirty: moves to the newest end and counts as newly entered.
        oldest = node->newer;
        oldest->older = nullptr;
        node->newer = nullptr;
        node->older = newest;
        newest->newer = node;
        newest = node;
        node = oldest;
        if (node == first) return nullptr;
    }
}

void CBtPageCache::RotateUp(CBtCacheNode* x) {
    CBtCacheNode* p = x->parent;
    CBtCacheNode* g = p->parent;
    if (p->left == x) {
        p->left = x->right;
        if (x->right != nullptr) x->right->parent = p;
        x->right = p;
    } else {
        p->right = x->left;
        if (x->left != nullptr) x->left->parent = p;
        x->left = p;
    }
    p->parent = x;
    x->parent = g;
    if (g == nullptr) {
        root = x;
    } else if (g->left == p) {
        g->left = x;
    } else {
        g->right = x;
    }
}

void CBtPageCache::Link(CBtCacheNode* node) {
    node->parent = node->left = node->right = node->newer = node->older = nullptr;
    node->priority = BlockPriority(node->block);
    if (root == nullptr) {
        root = node;
    } else {
        const uint64_t key = BtTreeKey(node->block);
        CBtCacheNode* at = root;
        for (;;) {
            CBtCacheNode*& next = key < BtTreeKey(at->block) ? at->left : at->right;
            if (next == nullptr) {
                next = node;
                node->parent = at;
                break;
            }
            at = next;
        }
        while (node->parent != nullptr && node->priority > node->parent->priority) RotateUp(node);
    }
    if (hint != nullptr) hint[node->block & hintMask] = node;
    node->older = newest;
    if (newest != nullptr) newest->newer = node;
    newest = node;
    if (oldest == nullptr) oldest = node;
}

void CBtPageCache::Unlink(CBtCacheNode* node) {
    if (hint != nullptr && hint[node->block & hintMask] == node) hint[node->block & hintMask] = nullptr;
    // Rotate the node down until it has at most one child, then splice it out.
    while (node->left != nullptr && node->right != nullptr)
        RotateUp(node->left->priority > node->right->priority ? node->left : node->right);
    CBtCacheNode* r = node->left != nullptr ? node->left : node->right;
    if (r != nullptr) r->parent = node->parent;
    if (node->parent == nullptr) {
        root = r;
    } else if (node->parent->left == node) {
        node->parent->left = r;
    } else {
        node->parent->right = r;
    }
    if (node == oldest) oldest = node->newer;
    if (node == newest) newest = node->older;
    if (node->newer != nullptr) node->newer->older = node->older;
    if (node->older != nullptr) node->older->newer = node->newer;
    node->parent = node->left = node->right = node->newer = node->older = nullptr;
}

void CBtPageCache::Release() {
    if (nodes != nullptr && owner->IsOpen()) {
        for (int32_t s = 0; s < capacity; ++s) {
            try {
                owner->WriteBlock(nodes[s]);
            } catch (CBtreeException* e) {
                BtDispose(e);  // teardown goes on; the block stays as the file has it
            }
        }
    }
    FreeNodes();
}

void CBtPageCache::Check() {
    if (root == nullptr) {
        if (used != 0) std::printf("%s", kCacheInitial);
        for (int32_t s = 0; s < capacity; ++s) {
            const CBtCacheNode* n = nodes[s];
            if (n->older != nullptr) std::printf("%s", kCacheInitialOlder);
            if (n->newer != nullptr) std::printf("%s", kCacheInitialNewer);
            if (n->right != nullptr) std::printf("%s", kCacheInitialRight);
            if (n->left != nullptr) std::printf("%s", kCacheInitialLeft);
            if (n->parent != nullptr) std::printf("%s", kCacheInitialParent);
            if (n->pins != 0) std::printf("%s", kCacheInitialPins);
        }
        if (newest != nullptr) std::printf("%s", kCacheInitialNewest);
        if (oldest != nullptr) std::printf("%s", kCacheInitialOldest);
        return;
    }
    auto clearMarks = [this] {
        for (int32_t s = 0; s < capacity; ++s) nodes[s]->mark = 0;
    };
    clearMarks();
    int32_t k = 0;
    for (CBtCacheNode* n = newest; n != nullptr; n = n->older) {
        if (n->mark) {
            std::printf("%s", kCacheCycleLru);
            break;
        }
        n->mark = 1;
        if (++k > used) std::printf("%s", kCacheCycleCounter);
        if (n->newer != nullptr) {
            if (n->newer->older != n) std::printf("%s", kCacheListNewOld);
        } else if (n != newest) {
            std::printf("%s", kCacheNewestNode);
        }
        if (n->older != nullptr) {
            if (n->older->newer != n) std::printf("%s", kCacheListOldNew);
        } else if (n != oldest) {
            std::printf("%s", kCacheOldestNode);
        }
    }
    clearMarks();
    int32_t counter = 0;
    CheckSubtree(root, counter);
    if (counter != used) std::printf("%s", kCacheCount);
    clearMarks();
}

void CBtPageCache::CheckSubtree(CBtCacheNode* node, int32_t& counter) {
    while (node != nullptr) {
        ++counter;
        if (node->mark) {
            std::printf("%s", kCacheCycle);
            return;
        }
        node->mark = 1;
        if (node->parent != nullptr) {
            if ((node->parent->left == node) == (node->parent->right == node)) std::printf("%s", kCacheLink);
        } else if (node != root) {
            std::printf("%s", kCacheRootParent);
        }
        const uint64_t key = BtTreeKey(node->block);
        if (CBtCacheNode* l = node->left) {
            if (l->mark) std::printf("%s", kCacheCycleLeft);
            if (!(BtTreeKey(l->block) < key)) std::printf("%s", kCacheOrderLeft);
            if (l->parent != node) std::printf("%s", kCacheParentLeft);
            if (!l->mark) CheckSubtree(l, counter);
        }
        CBtCacheNode* r = node->right;
        if (r == nullptr) break;
        if (r->mark) std::printf("%s", kCacheCycleRight);
        if (!(BtTreeKey(r->block) > key)) std::printf("%s", kCacheOrderRight);
        if (r->parent != node) std::printf("%s", kCacheParentRight);
        node = r;
    }
}

// ---------------------------------------------------------------------------
// Block file

CBtBlockFile::CBtBlockFile() { cache = new (std::nothrow) CBtPageCache(this); }

CBtBlockFile::~CBtBlockFile() {
    try {
        Close();
    } catch (CBtreeException* e) {
        BtDispose(e);
    }
    Abandon();
    if (cache != nullptr) {
        cache->Release();
        delete cache;
    }
}

void CBtBlockFile::Open(const char* name, const char* mode, int32_t size, int32_t capacity, bool* created) {
    if (created != nullptr) *created = false;
    if (stream != nullptr) BtThrow(kFailAlreadyOpen);
    errno = 0;
    const char first = mode[0];
    const char second = first != '\0' ? mode[1] : '\0';
    if (first == 'N') {
        // Everything that can fail is settled before the file is touched, so
        // that a refused "NT" never truncates an existing database.
        struct stat st;
        const bool existed = ::stat(name, &st) == 0;
        if (second != 'T' && existed) BtThrow(kFailFileExists);
        if (size <= 0) BtThrow(kFailBlockSize);
        cache->Init(capacity, size);
        errno = 0;
        // Without 'T' the file is created exclusively, so no other file of that
        // name can appear in between and be overwritten.
        stream = std::fopen(name, second == 'T' ? "w+b" : "w+bx");
        if (stream == nullptr) {
            if (errno == EEXIST) BtThrow(kFailFileExists);
            BtThrow(kFailCreate);
        }
        std::setvbuf(stream, nullptr, _IONBF, 0);
        if (created != nullptr) *created = !existed;
        readOnly = false;
        blockSize = size;
        std::memset(header, 0, sizeof header);
        std::memcpy(header, "Wrenbox", 7);
        StoreU64(header + 8, 1);
        SetTotalBlocks(1);
        SetTopDeleted(0);
        StoreU64(header + 32, static_cast<uint64_t>(static_cast<int64_t>(size)));
        freshBlockZero = true;
        diskBlocks = 1;
        WriteHeader();
        return;
    }
    if (first != 'O') BtThrow(kFailModeFirstLetter);
    if (second != 'R' && second != 'W') BtThrow(kFailModeSecondLetter);
    stream = std::fopen(name, second == 'R' ? "rb" : "r+b");
    if (stream == nullptr) BtThrow(kFailOpen);
    std::setvbuf(stream, nullptr, _IONBF, 0);
    readOnly = second == 'R';
    try {
        if (fseeko(stream, 0, SEEK_SET) != 0) BtThrow(kFailSeekHeader);
        if (std::fread(header, 1, 48, stream) != 48)
            BtThrow(kFailHeaderRead);
        blockSize = LoadI32(header + 32);
        if (blockSize == 0) BtThrow(kFailStoredBlockSize);
        // Block 0 must hold both headers; a smaller or negative size is damage.
        if (blockSize < 88) BtThrow(kFailBlockSizeDamaged);
        // A file that ends inside block 0 fails its read anyway; finding that out
        // first spares the cache a damaged size's allocation. Block 0 is read
        // before its identifier is looked at.
        struct stat st;
        if (::fstat(fileno(stream), &st) == 0 && st.st_size < blockSize) BtThrow(kFailRead);
        if (std::memcmp(header, "Wrenbox", 7) != 0) BtThrow(kFailBadId);
        cache->Init(capacity, blockSize);
        freshBlockZero = false;
        ReadHeader();
        if (TotalBlocks() == 0) BtThrow(kFailBadTotalBlocks);
        if (TopDeleted() >= TotalBlocks()) BtThrow(kFailBadTopDeleted);
        diskBlocks = TotalBlocks();
    } catch (CBtreeException*) {
        Abandon();
        throw;
    }
}

void CBtBlockFile::Abandon() {
    if (stream != nullptr) std::fclose(stream);
    stream = nullptr;
    blockSize = 0;
    if (cache != nullptr) cache->Discard();
}

void CBtBlockFile::ReadHeader() {
    CBtCacheNode* node = cache->Get(0, 1);
    std::memcpy(header, node->buffer, 48);
}

void CBtBlockFile::WriteHeader() {
    CBtCacheNode* node = cache->Get(0, freshBlockZero ? 0 : 1);
    freshBlockZero = false;
    if (std::memcmp(node->buffer, header, 48) != 0) {
        std::memcpy(node->buffer, header, 48);
        Touch(node);
    }
}

void CBtBlockFile::Seek(const CBtCacheNode* node, const BtFailure& failure) {
    // A block number from a damaged file must not wrap around onto another block.
    const uint64_t size = static_cast<uint32_t>(blockSize);
    if (size == 0 || node->block > static_cast<uint64_t>(INT64_MAX) / size ||
        fseeko(stream, static_cast<off_t>(node->block * size), SEEK_SET) != 0)
        BtThrow(failure);
}

void CBtBlockFile::ReadBlock(CBtCacheNode* node) {
    Seek(node, kFailSeekRead);
    if (std::fread(node->buffer, 1, static_cast<uint32_t>(blockSize), stream) != static_cast<uint32_t>(blockSize))
        BtThrow(kFailRead);
    cache->Clean(node);
}

void CBtBlockFile::WriteBlock(CBtCacheNode* node) {
    if (!node->dirty) return;
    WriteBlockRaw(node);
}

void CBtBlockFile::WriteBlockRaw(CBtCacheNode* node) {
    Seek(node, kFailSeekWrite);
    if (std::fwrite(node->buffer, 1, static_cast<uint32_t>(blockSize), stream) != static_cast<uint32_t>(blockSize))
        BtThrow(kFailWrite);
    cache->Clean(node);
}

void CBtBlockFile::FlushAll() {
    WriteHeader();
    for (int32_t s = 0; s < cache->capacity; ++s) WriteBlock(cache->nodes[s]);
}

void CBtBlockFile::Sync(bool durable) {
    WriteHeader();
    auto settle = [this, durable] {
        if (std::fflush(stream) != 0 || (durable && ::fdatasync(fileno(stream)) != 0)) BtThrow(kFailWrite);
    };
    auto writePages = [this](bool appended) {
        bool wrote = false;
        for (int32_t s = 0; s < cache->capacity; ++s) {
            CBtCacheNode* node = cache->nodes[s];
            if (node->dirty && node->block != 0 && (node->block >= diskBlocks) == appended) {
                WriteBlockRaw(node);
                ++cache->writes;
                wrote = true;
            }
        }
        return wrote;
    };
    if (writePages(true)) settle();
    if (writePages(false)) settle();
    CBtCacheNode* zero = cache->Find(0);
    if (zero != nullptr && zero->dirty) {
        WriteBlockRaw(zero);
        ++cache->writes;
        settle();
    }
    diskBlocks = TotalBlocks();
    cache->wantCheckpoint = false;
}

CBtCacheNode* CBtBlockFile::GetBlock(uint64_t n) {
    if (n < 1 || n >= TotalBlocks()) return nullptr;
    return cache->Get(n, 1);
}

namespace {

// Holds one pin on a node for the length of a header write.
struct NodePin {
    explicit NodePin(CBtCacheNode* n) : node(n) { ++node->pins; }
    ~NodePin() { --node->pins; }
    CBtCacheNode* node;
};

}  // namespace

CBtCacheNode* CBtBlockFile::AllocBlock() {
    CBtCacheNode* node;
    const uint64_t top = TopDeleted();
    if (top != 0) {
        node = cache->Get(top, 1);
        const uint64_t next = LoadU64(node->buffer);
        // A link outside the file or to itself would hand out a block twice.
        if (next >= TotalBlocks() || next == top) BtThrow(kFailFreeChain);
        SetTopDeleted(next);
    } else {
        const uint64_t n = TotalBlocks();
        node = cache->Get(n, 0);
        SetTotalBlocks(n + 1);
    }
    NodePin pin(node);
    WriteHeader();
    return node;
}

CBtCacheNode* CBtBlockFile::FreeBlock(uint64_t n) {
    if (n == 0 || n >= TotalBlocks()) return nullptr;
    CBtCacheNode* node = cache->Get(n, 1);
    StoreU64(node->buffer, TopDeleted());
    Touch(node);
    SetTopDeleted(n);
    NodePin pin(node);
    WriteHeader();
    return node;
}

void CBtBlockFile::Close() {
    if (stream == nullptr) return;
    WriteHeader();
    FlushAll();
    if (std::fflush(stream) != 0) BtThrow(kFailWrite);
    FILE* s = stream;
    stream = nullptr;
    blockSize = 0;
    if (std::fclose(s) != 0) BtThrow(kFailWrite);
}

// ---------------------------------------------------------------------------
// Header dump

void BtDumpHeader(FILE* s) {
    uint8_t h[48];
    if (s == nullptr || fseeko(s, 0, SEEK_SET) != 0 || std::fread(h, 1, 48, s) != 48) {
        std::printf("%s", kDumpCannotRead);
        return;
    }
    if (std::memcmp(h, "Wrenbox", 7) != 0) {
        std::printf("%s", kDumpNotWrenbox);
        return;
    }
    std::printf(kDumpVersion, static_cast<long long>(LoadU64(h + 8)));
    std::printf(kDumpTotalBlocks, static_cast<long long>(LoadU64(h + 16)));
    std::printf(kDumpBlockSize, static_cast<long long>(LoadU64(h + 32)));
    std::printf(kDumpTopDeleted, static_cast<long long>(LoadU64(h + 24)));
    uint8_t t[40];
    if (std::fread(t, 1, 40, s) != 40) {
        std::printf("%s", kDumpCannotRead);
        return;
    }
    long long size = 0;
    if (fseeko(s, 0, SEEK_END) == 0) size = static_cast<long long>(ftello(s));
    static const char* const kNames[12] = {"UBYTE", "SBYTE",  "USHORT", "SSHORT", "UINT",    "SINT",
                                           "UINT64", "SINT64", "FLOAT",  "DOUBLE", "COMPLEX", "STRING"};
    auto name = [](int32_t type) { return type >= 1 && type <= 12 ? kNames[type - 1] : "?"; };
    std::printf(kDumpFileSize, size);
    // A block size of 0 has no multiples: the note flags it instead of dividing.
    const uint64_t block = LoadU64(h + 32);
    if (block == 0 || static_cast<uint64_t>(size) % block != 0) {
        std::printf("%s", kDumpNotMultiple);
    } else {
        std::printf("\n");
    }
    std::printf(kDumpKeyType, LoadI32(t + 8), name(LoadI32(t + 8)));
    std::printf(kDumpKeySize, LoadI32(t + 12));
    std::printf(kDumpDataType, LoadI32(t + 16), name(LoadI32(t + 16)));
    std::printf(kDumpDataSize, LoadI32(t + 20));
    std::printf(kDumpRootPage, static_cast<long long>(LoadU64(t)));
    std::printf(kDumpMaxItems, LoadI32(t + 24));
}
