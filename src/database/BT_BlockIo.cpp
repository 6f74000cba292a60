// Block file, free-block chain, block cache and the failure object of the
// database. The file layout is pictured in bt_blockio.hpp.
#include "database/bt_blockio.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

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
        for (int32_t s = 0; s < made; ++s) delete nodes[s];
        ZelFree(nodes);
    }
    ZelFree(hint);
    hint = nullptr;
    hintMask = 0;
    nodes = nullptr;
    capacity = 0;
    made = 0;
    slots = 0;
    used = 0;
    dirtyCount = 0;
    wantCheckpoint = false;
    root = oldest = newest = last = nullptr;
}

void CBtPageCache::Discard() { FreeNodes(); }

int32_t CBtPageCache::ClampCapacity(int32_t wanted) { return std::max(wanted, 1); }

void CBtPageCache::Init(int32_t wanted, int32_t blockSize) {
    FreeNodes();
    nodeSize = static_cast<uint32_t>(blockSize);
    spare = nodeSize > 32 ? (nodeSize - 32) / 2 : 0;
    reads = writes = 0;
    capacity = ClampCapacity(wanted);
    // Nodes are made as blocks first come in: a capacity far beyond the file
    // costs nothing until the file fills it.
    const int32_t first = std::min(capacity, kFirstSlots);
    nodes = static_cast<CBtCacheNode**>(ZelAlloc(first, sizeof(CBtCacheNode*)));
    if (nodes == nullptr) {
        capacity = 0;
        BtThrow(kFailCacheArray);
    }
    slots = first;
    try {
        nodes[0] = MakeNode(nodeSize + spare, 0, kFailCacheNode);  // block 0 is always needed
        made = 1;
    } catch (CBtreeException*) {
        FreeNodes();  // no half-made cache survives
        throw;
    }
    ResizeHint();
}

CBtreeException* CBtPageCache::AddNode() {
    try {
        if (made == slots) {
            const int32_t more = static_cast<int32_t>(std::min<int64_t>(capacity, int64_t{slots} * 2));
            auto* array = static_cast<CBtCacheNode**>(ZelRealloc(nodes, more, sizeof(CBtCacheNode*)));
            if (array == nullptr) BtThrow(kFailCacheGrow);
            nodes = array;
            slots = more;
        }
        nodes[made] = MakeNode(nodeSize + spare, made, kFailCacheGrowNode);
        ++made;
        if (static_cast<uint64_t>(made) * 2 > hintMask + 1) ResizeHint();
        return nullptr;
    } catch (CBtreeException* e) {
        return e;
    }
}

void CBtPageCache::ResizeHint() {
    uint64_t size = 16;
    while (size < 2 * static_cast<uint64_t>(made) && size < (uint64_t{1} << 24)) size *= 2;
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
        node->items = 0;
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
    auto reuse = [this, n](CBtCacheNode* victim) {  // clean: nothing to write
        Unlink(victim);
        if (last == victim) last = nullptr;
        victim->block = n;
        victim->items = 0;
        std::memset(victim->buffer, 0, nodeSize);
        Clean(victim);
        return victim;
    };
    for (;;) {
        if (used < made) {
            CBtCacheNode* node = nodes[used++];
            node->block = n;
            return node;
        }
        if (made < capacity) {
            CBtreeException* failure = AddNode();
            if (failure == nullptr) continue;
            // Memory ends before the capacity does: the cache keeps the nodes
            // it has and evicts from here on.
            capacity = made;
            if (CBtCacheNode* victim = Evict()) {
                BtDispose(failure);
                return reuse(victim);
            }
            throw failure;
        }
        if (CBtCacheNode* victim = Evict()) return reuse(victim);
        // Every node is pinned or dirty: grow by half plus one.
        if (dirtyCount > 0) wantCheckpoint = true;
        const int64_t grown = int64_t{capacity} + capacity / 2 + 1;
        if (grown > INT32_MAX) BtThrow(kFailCacheGrow);
        capacity = static_cast<int32_t>(grown);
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

void CBtPageCache::Check() {
    if (root == nullptr) {
        if (used != 0) std::printf("%s", kCacheInitial);
        for (int32_t s = 0; s < made; ++s) {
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
        for (int32_t s = 0; s < made; ++s) nodes[s]->mark = 0;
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
            // A marked child is visited too: the visit counts it and reports
            // the cycle, and goes no deeper.
            CheckSubtree(l, counter);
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

int (*BtWriteHook)() = nullptr;

namespace {

// Every write, sync and truncation of the database file and its journal
// passes here, so that a test can stop or fail the process at any of them.
bool Hooked() {
    if (BtWriteHook == nullptr) return false;
    const int e = BtWriteHook();
    if (e == 0) return false;
    errno = e;
    return true;
}

bool WriteAll(int fd, const void* data, std::size_t n, off_t at) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        if (Hooked()) return false;
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
        at += w;
    }
    return true;
}

// Steps the buffers of `iov` past n bytes that a vectored call moved.
void Advance(iovec*& iov, int& count, std::size_t n) {
    while (count > 0 && n >= iov->iov_len) {
        n -= iov->iov_len;
        ++iov;
        --count;
    }
    if (count > 0) {
        iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + n;
        iov->iov_len -= n;
    }
}

// Writes the buffers of `iov` at `at`, resuming after short writes.
bool WriteAll(int fd, iovec* iov, int count, off_t at) {
    while (count > 0) {
        if (Hooked()) return false;
        const ssize_t w = ::pwritev(fd, iov, std::min(count, IOV_MAX), at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        at += w;
        Advance(iov, count, static_cast<std::size_t>(w));
    }
    return true;
}

// Reads up to n bytes at `at`; the count read, or -1.
ssize_t ReadAll(int fd, void* data, std::size_t n, off_t at) {
    auto* p = static_cast<uint8_t*>(data);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, p + got, n - got, at + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

// Reads into the buffers of `iov` from `at`, resuming after short reads; the
// count read (short at the file's end), or -1.
ssize_t ReadAll(int fd, iovec* iov, int count, off_t at) {
    std::size_t got = 0;
    while (count > 0) {
        const ssize_t r = ::preadv(fd, iov, std::min(count, IOV_MAX), at);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
        at += r;
        Advance(iov, count, static_cast<std::size_t>(r));
    }
    return static_cast<ssize_t>(got);
}

bool SyncFile(int fd) { return !Hooked() && ::fdatasync(fd) == 0; }

// Makes the name of a file just created durable: its folder is synced.
bool SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool ok = !Hooked() && ::fsync(dir) == 0;
    ::close(dir);
    return ok;
}
bool Truncate(int fd, off_t length) { return !Hooked() && ::ftruncate(fd, length) == 0; }

// Journal layout (name + "-journal"), little-endian: segments one after
// another, each a header and its records; a spill appends one.
//   0  "WrenJrnl"
//   8  nonce, the same in every segment of one journal
//  16  B, the block size
//  24  the database file's length at the last durable sync
//  32  n, the number of records of this segment
//  40  checksum of the records (seeded with the nonce)
//  48  checksum of the file's first 88 bytes (both headers) before this
//      segment's spill, and 56 after it
//  64  checksum of the file's device and inode
//  72  checksum of bytes 0..71
//  80  record i at 80 + i (8 + B): block number, then the B bytes the file
//      held there at the last durable sync (zero beyond the file's end)
// The journal is valid when its first segment is; later segments count up to
// the first one that is torn or carries another nonce (a stale one left from
// an earlier journal). It must also be the file's own, so that a journal
// left beside a file that was replaced since never writes into it, nor cuts
// it to its length: the file's headers must be a state one of its segments
// names (for a file that was empty at the last durable sync, whose early
// states any small database of its shape shares: the last segment's, and
// the device and inode must be the file's). A spill that changes the
// headers appends a segment, records or not, before block 0 is written. Segments are synced before the blocks they
// cover are written, except the later ones of a file that was empty at the
// last durable sync (a new database): a power loss that takes one of those
// leaves the file as the spills wrote it, holding nothing ever flushed.
// The records of every valid segment are put back, the file cut to the
// length, and the journal invalidated (its first header zeroed while the
// database is open, removed at close).
constexpr char kJournalMagic[8] = {'W', 'r', 'e', 'n', 'J', 'r', 'n', 'l'};
constexpr std::size_t kJournalHeader = 80;
constexpr std::size_t kJournalChunk = std::size_t{1} << 20;
constexpr std::size_t kHeadersBytes = 88;  // block 0's two headers: within one sector, never torn

uint64_t Checksum(const uint8_t* p, std::size_t n, uint64_t h) {
    for (; n >= 8; p += 8, n -= 8) {
        h = (h ^ LoadU64(p)) * UINT64_C(0x9E3779B97F4A7C15);
        h ^= h >> 29;
    }
    for (; n > 0; ++p, --n) h = (h ^ *p) * UINT64_C(0x100000001B3);
    return h;
}

constexpr uint64_t kChecksumSeed = UINT64_C(0x243F6A8885A308D3);

void PackHead(const JournalHead& h, uint8_t* out) {
    std::memcpy(out, kJournalMagic, 8);
    StoreU64(out + 8, h.nonce);
    StoreU64(out + 16, h.block);
    StoreU64(out + 24, h.length);
    StoreU64(out + 32, h.count);
    StoreU64(out + 40, h.sum);
    StoreU64(out + 48, h.before);
    StoreU64(out + 56, h.after);
    StoreU64(out + 64, h.file);
    StoreU64(out + 72, Checksum(out, 72, kChecksumSeed));
}

bool UnpackHead(const uint8_t* in, JournalHead& h) {
    if (std::memcmp(in, kJournalMagic, 8) != 0 || Checksum(in, 72, kChecksumSeed) != LoadU64(in + 72)) return false;
    h.nonce = LoadU64(in + 8);
    h.block = LoadU64(in + 16);
    h.length = LoadU64(in + 24);
    h.count = LoadU64(in + 32);
    h.sum = LoadU64(in + 40);
    h.before = LoadU64(in + 48);
    h.after = LoadU64(in + 56);
    h.file = LoadU64(in + 64);
    return h.block != 0 && h.block <= INT32_MAX && h.length <= static_cast<uint64_t>(INT64_MAX);
}

// The first 88 bytes of a file (both headers), or as many as it has: the
// count read, or a throw.
std::size_t HeadersOf(int fd, uint8_t* bytes) {
    const ssize_t got = ReadAll(fd, bytes, kHeadersBytes, 0);
    if (got < 0) BtThrow(kFailRead);
    return static_cast<std::size_t>(got);
}
uint64_t HeadersSum(const uint8_t* bytes, std::size_t n) { return Checksum(bytes, n, kChecksumSeed ^ n); }
uint64_t FileId(const struct stat& st) {
    const uint64_t id[2] = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return Checksum(reinterpret_cast<const uint8_t*>(id), sizeof id, kChecksumSeed);
}
uint64_t HeadersSum(int fd) {
    uint8_t bytes[kHeadersBytes];
    return HeadersSum(bytes, HeadersOf(fd, bytes));
}

// A nonce for a new journal: distinct across journals of one file.
uint64_t NewNonce() {
    static std::atomic<uint64_t> counter{0};
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    uint64_t n = (static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec)) ^
                 (static_cast<uint64_t>(::getpid()) << 40) ^ (counter.fetch_add(1) * UINT64_C(0x9E3779B97F4A7C15));
    return Checksum(reinterpret_cast<const uint8_t*>(&n), 8, kChecksumSeed);
}

}  // namespace

CBtBlockFile::CBtBlockFile() { cache = new (std::nothrow) CBtPageCache(this); }

CBtBlockFile::~CBtBlockFile() {
    try {
        Close();
    } catch (CBtreeException* e) {
        BtDispose(e);
    } catch (...) {  // the runtime's allocation failures: teardown goes on
    }
    Abandon();
    if (cache != nullptr) {
        cache->Discard();
        delete cache;
    }
}

void CBtBlockFile::Open(const char* name, const char* mode, int32_t size, int32_t capacity, bool* created) {
    if (created != nullptr) *created = false;
    if (fd >= 0) BtThrow(kFailAlreadyOpen);
    errno = 0;
    const char first = mode[0];
    const char second = first != '\0' ? mode[1] : '\0';
    journalPath = std::string(name) + "-journal";
    journalEnd = 0;
    journalStale = false;
    fileSyncFailed = false;
    flushLength = 0;
    journalled.clear();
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
        // name can appear in between and be overwritten. Truncation waits for
        // the lock, so that a file another process writes is never cut.
        fd = ::open(name, O_RDWR | O_CREAT | O_CLOEXEC | (second == 'T' ? 0 : O_EXCL), 0666);
        if (fd < 0) {
            if (errno == EEXIST) BtThrow(kFailFileExists);
            BtThrow(kFailCreate);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            Abandon();
            BtThrow(kFailLocked);
        }
        if (created != nullptr) *created = !existed;
        if (existed && !Truncate(fd, 0)) {
            Abandon();
            BtThrow(kFailCreate);
        }
        // A journal left by an earlier file of this name must never roll back this one.
        ::unlink(journalPath.c_str());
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
    readOnly = second == 'R';
    fd = ::open(name, (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) BtThrow(kFailOpen);
    try {
        LockAndRecover(name);
        uint8_t first48[48];
        errno = 0;
        if (ReadAll(fd, first48, 48, 0) != 48) BtThrow(kFailHeaderRead);
        std::memcpy(header, first48, 48);
        blockSize = LoadI32(header + 32);
        if (blockSize == 0) BtThrow(kFailStoredBlockSize);
        // Block 0 must hold both headers; a smaller or negative size is damage.
        if (blockSize < 88) BtThrow(kFailBlockSizeDamaged);
        // A file that ends inside block 0 fails its read anyway; finding that out
        // first spares the cache a damaged size's allocation. Block 0 is read
        // before its identifier is looked at.
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_size < blockSize) {
            errno = 0;
            BtThrow(kFailRead);
        }
        if (std::memcmp(header, "Wrenbox", 7) != 0) BtThrow(kFailBadId);
        cache->Init(capacity, blockSize);
        freshBlockZero = false;
        ReadHeader();
        if (TotalBlocks() == 0) BtThrow(kFailBadTotalBlocks);
        if (TopDeleted() >= TotalBlocks()) BtThrow(kFailBadTopDeleted);
        diskBlocks = TotalBlocks();
        if (::fstat(fd, &st) != 0) BtThrow(kFailRead);
        flushLength = static_cast<uint64_t>(st.st_size);
    } catch (CBtreeException*) {
        Abandon();
        throw;
    }
}

void CBtBlockFile::LockAndRecover(const char* name) {
    // One writer or any number of readers. The journal of a writer that died
    // is rolled back by the next open that gets the file to itself.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (!readOnly) {
            // A journal that does not roll back is torn or another file's;
            // left in place it could meet a later file it happens to fit.
            if (!RollBack(fd)) ::unlink(journalPath.c_str());
            return;
        }
        if (RollBack(-1)) {
            const int writable = ::open(name, O_RDWR | O_CLOEXEC);
            if (writable < 0) BtThrow(kFailJournal);
            try {
                RollBack(writable);
            } catch (CBtreeException*) {
                ::close(writable);
                throw;
            }
            ::close(writable);
        }
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0) BtThrow(kFailLocked);
        return;
    }
    // Only readers can hold it now; none of them leaves a journal behind.
    if (!readOnly || ::flock(fd, LOCK_SH | LOCK_NB) != 0) BtThrow(kFailLocked);
    if (RollBack(-1)) BtThrow(kFailJournal);
}

bool CBtBlockFile::RollBack(int target) {
    // Only a journal that is not there, or whose bytes do not make a valid
    // one, counts as none: a journal that cannot be opened or read may be the
    // one that has to roll the file back.
    const int j = ::open(journalPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (j < 0) {
        if (errno == ENOENT) return false;
        BtThrow(kFailOpen);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{j};
    struct stat st;
    if (::fstat(j, &st) != 0) BtThrow(kFailRead);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    uint8_t raw[kJournalHeader];
    JournalHead first{};
    ssize_t got = ReadAll(j, raw, kJournalHeader, 0);
    if (got < 0) BtThrow(kFailRead);
    if (got != static_cast<ssize_t>(kJournalHeader) || !UnpackHead(raw, first)) return false;
    struct stat now;
    if (::fstat(fd, &now) != 0) BtThrow(kFailRead);
    // A spill only writes at or past the journal's length.
    if (static_cast<uint64_t>(now.st_size) < first.length) return false;
    const uint64_t block = first.block;
    const std::size_t record = static_cast<std::size_t>(block) + 8;
    const std::size_t perChunk = std::max<std::size_t>(1, kJournalChunk / record);
    // Grown only as records are met, which the journal's length bounds: a
    // damaged header's block size alone allocates nothing.
    std::vector<uint8_t> chunk;
    // Blocks the file held at the last durable sync: no legit record lies past them.
    const uint64_t blocks = first.length / block + (first.length % block != 0 ? 1 : 0);
    // Walks the records of one segment: proves them whole, or puts them back.
    auto walk = [&](uint64_t at, const JournalHead& h, bool apply) {
        uint64_t sum = h.nonce ^ kChecksumSeed;
        for (uint64_t i = 0; i < h.count;) {
            const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(perChunk, h.count - i));
            if (chunk.size() < take * record) chunk.resize(take * record);
            const ssize_t read = ReadAll(j, chunk.data(), take * record, static_cast<off_t>(at + i * record));
            if (read != static_cast<ssize_t>(take * record)) {
                if (apply || read < 0) BtThrow(kFailRead);
                return false;
            }
            if (apply) {
                for (std::size_t r = 0; r < take; ++r) {
                    const uint8_t* rec = chunk.data() + r * record;
                    const uint64_t n = LoadU64(rec);
                    if (n > static_cast<uint64_t>(INT64_MAX) / block) BtThrow(kFailRead);
                    if (!WriteAll(target, rec + 8, static_cast<std::size_t>(block), static_cast<off_t>(n * block)))
                        BtThrow(kFailWrite);
                }
            } else {
                for (std::size_t r = 0; r < take; ++r)
                    if (LoadU64(chunk.data() + r * record) >= blocks) return false;
                sum = Checksum(chunk.data(), take * record, sum);
            }
            i += take;
        }
        return apply || sum == h.sum;
    };
    // The valid segments, up to the first that is not.
    std::vector<std::pair<uint64_t, JournalHead>> segments;
    for (uint64_t at = 0; at + kJournalHeader <= size;) {
        JournalHead h{};
        if (!segments.empty()) {
            got = ReadAll(j, raw, kJournalHeader, static_cast<off_t>(at));
            if (got < 0) BtThrow(kFailRead);
            if (got != static_cast<ssize_t>(kJournalHeader) || !UnpackHead(raw, h) || h.nonce != first.nonce ||
                h.block != block || h.length != first.length)
                break;
        } else {
            h = first;
        }
        const uint64_t body = at + kJournalHeader;
        if (h.count > (size - body) / record || !walk(body, h, false)) break;
        segments.emplace_back(body, h);
        at = body + h.count * record;
    }
    if (segments.empty()) return false;
    uint8_t headers[kHeadersBytes];
    const std::size_t have = HeadersOf(fd, headers);
    const uint64_t sum = HeadersSum(headers, have);
    // Images of another block size would land across the file's blocks.
    if (have >= 40 && LoadU64(headers + 32) != block) return false;
    bool own = false;
    if (first.length == 0) {
        // A new database cut short while its first block was being written,
        // or as its last spill left it.
        const JournalHead& last = segments.back().second;
        own = FileId(now) == first.file && (have < kHeadersBytes || sum == last.before || sum == last.after);
    } else {
        for (const auto& seg : segments) own = own || sum == seg.second.before || sum == seg.second.after;
    }
    if (!own) return false;
    if (target < 0) return true;
    // Latest first, so that the image of the last durable sync is the one left
    // even if a block had two.
    for (auto s = segments.rbegin(); s != segments.rend(); ++s) walk(s->first, s->second, true);
    if (!Truncate(target, static_cast<off_t>(first.length)) || !SyncFile(target)) BtThrow(kFailWrite);
    // The file is back at its last durable sync; the journal has served.
    const int w = ::open(journalPath.c_str(), O_RDWR | O_CLOEXEC);
    if (w < 0 || !Truncate(w, 0) || !SyncFile(w)) {
        if (w >= 0) ::close(w);
        BtThrow(kFailWrite);
    }
    ::close(w);
    return true;
}

void CBtBlockFile::Abandon() {
    if (fd >= 0) ::close(fd);  // also lets go of the lock
    fd = -1;
    if (journalFd >= 0) ::close(journalFd);
    journalFd = -1;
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

off_t CBtBlockFile::Offset(uint64_t block, const BtFailure& failure) const {
    // A block number from a damaged file must not wrap around onto another block.
    const uint64_t size = static_cast<uint32_t>(blockSize);
    if (size == 0 || block > static_cast<uint64_t>(INT64_MAX) / size) {
        errno = EINVAL;
        BtThrow(failure);
    }
    return static_cast<off_t>(block * size);
}

void CBtBlockFile::ReadBlock(CBtCacheNode* node) {
    const off_t at = Offset(node->block, kFailSeekRead);
    node->items = 0;
    errno = 0;
    if (ReadAll(fd, node->buffer, static_cast<uint32_t>(blockSize), at) != static_cast<ssize_t>(blockSize))
        BtThrow(kFailRead);
    cache->Clean(node);
}

void CBtBlockFile::Sync(bool durable) {
    if (readOnly) return;
    WriteHeader();
    std::vector<CBtCacheNode*> dirty;
    dirty.reserve(static_cast<std::size_t>(std::max(cache->dirtyCount, 0)));
    for (int32_t s = 0; s < cache->made; ++s)
        if (cache->nodes[s]->dirty) dirty.push_back(cache->nodes[s]);
    if (!dirty.empty()) {
        std::sort(dirty.begin(), dirty.end(),
                  [](const CBtCacheNode* a, const CBtCacheNode* b) { return a->block < b->block; });
        for (const CBtCacheNode* node : dirty) Offset(node->block, kFailSeekWrite);
        WriteJournal(dirty);
        // A failure here leaves the blocks changed: the file holds some of
        // them, and the journal every image the next open needs.
        WriteBlocks(dirty);
        for (CBtCacheNode* node : dirty) cache->Clean(node);
        cache->writes += dirty.size();
        diskBlocks = TotalBlocks();
    }
    cache->wantCheckpoint = false;
    // Nothing written since the last durable sync, and no journal left valid
    // by a failed invalidation: a kill now could roll back a state that a
    // later durable sync reported as done.
    if (!durable || (journalEnd == 0 && !journalStale)) return;
    // The blocks are on disk before the journal that could undo them is
    // invalidated, and that is on disk before the call returns.
    struct stat st;
    // After a failed sync the kernel may have dropped the pages it could not
    // write and report the next sync as done: this handle never again takes
    // the file for durable, so its journal stays for the next open.
    if (fileSyncFailed || !SyncFile(fd)) {
        fileSyncFailed = true;
        BtThrow(kFailWrite);
    }
    if (::fstat(fd, &st) != 0) BtThrow(kFailWrite);
    // From here the file holds this state whole; only whether it survives a
    // power loss is open until the invalidated journal is on disk. Either
    // way the next spill starts a journal of its own.
    static const uint8_t kZero[8] = {};
    const bool invalidated = WriteAll(journalFd, kZero, sizeof kZero, 0) && SyncFile(journalFd);
    journalEnd = 0;
    std::fill(journalled.begin(), journalled.end(), 0);
    flushLength = static_cast<uint64_t>(st.st_size);
    journalStale = !invalidated;
    if (!invalidated) BtThrow(kFailWrite);
}

void CBtBlockFile::WriteJournal(const std::vector<CBtCacheNode*>& dirty) {
    const std::size_t b = static_cast<uint32_t>(blockSize);
    // Blocks the file held, even in part, at the last durable sync: a part
    // block at the end is imaged (zero-filled) too, so its bytes come back.
    const uint64_t inside = flushLength / b + (flushLength % b != 0 ? 1 : 0);
    std::vector<CBtCacheNode*> fresh;
    for (CBtCacheNode* node : dirty) {
        if (node->block >= inside) break;  // sorted: the rest lie past the old end
        if (!Journalled(node->block)) fresh.push_back(node);
    }
    // The headers before and after this spill.
    const uint64_t before = HeadersSum(fd);
    const uint64_t after = dirty.front()->block == 0 ? HeadersSum(dirty.front()->buffer, kHeadersBytes) : before;
    // Every image needed is on disk already, and the headers stay.
    if (fresh.empty() && journalEnd != 0 && after == before) return;
    if (journalFd < 0) {
        journalFd = ::open(journalPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // The journal's name, and a new database's, must survive a power loss
        // as surely as their contents.
        if (journalFd < 0 || !SyncFolderOf(journalPath)) {
            // Closed again, so that a retry syncs the folder before relying on the name.
            if (journalFd >= 0) ::close(journalFd);
            journalFd = -1;
            BtThrow(kFailWrite);
        }
    }
    JournalHead h{};
    if (journalEnd == 0) journalNonce = NewNonce();
    h.nonce = journalNonce;
    h.block = b;
    h.length = flushLength;
    h.count = fresh.size();
    h.before = before;
    h.after = after;
    struct stat st;
    if (::fstat(fd, &st) != 0) BtThrow(kFailWrite);
    h.file = FileId(st);
    // The images: neighbouring blocks in one vectored read, records in chunks.
    const std::size_t record = b + 8;
    const std::size_t perChunk = std::max<std::size_t>(1, kJournalChunk / record);
    std::vector<uint8_t> chunk(std::min(fresh.size(), perChunk) * record);
    std::vector<iovec> iov;
    uint64_t sum = journalNonce ^ kChecksumSeed;
    uint64_t at = journalEnd + kJournalHeader;
    for (std::size_t i = 0; i < fresh.size();) {
        const std::size_t take = std::min(perChunk, fresh.size() - i);
        for (std::size_t r = 0; r < take;) {
            std::size_t e = r + 1;
            while (e < take && fresh[i + e]->block == fresh[i + e - 1]->block + 1) ++e;
            iov.clear();
            for (std::size_t k = r; k < e; ++k) {
                uint8_t* rec = chunk.data() + k * record;
                StoreU64(rec, fresh[i + k]->block);
                iov.push_back({rec + 8, b});
            }
            const std::size_t want = (e - r) * b;
            const ssize_t got =
                ReadAll(fd, iov.data(), static_cast<int>(iov.size()), static_cast<off_t>(fresh[i + r]->block * b));
            if (got < 0) BtThrow(kFailRead);
            // Zero beyond the file's end, as the file reads there once rolled back.
            for (std::size_t off = static_cast<std::size_t>(got); off < want; off = (off / b + 1) * b) {
                const std::size_t k = r + off / b;
                std::memset(chunk.data() + k * record + 8 + off % b, 0, b - off % b);
            }
            r = e;
        }
        if (!WriteAll(journalFd, chunk.data(), take * record, static_cast<off_t>(at))) BtThrow(kFailWrite);
        sum = Checksum(chunk.data(), take * record, sum);
        at += take * record;
        i += take;
    }
    h.sum = sum;
    uint8_t head[kJournalHeader];
    PackHead(h, head);
    // On disk before the first block it covers is overwritten.
    const bool sync = journalEnd == 0 || flushLength != 0;
    if (!WriteAll(journalFd, head, kJournalHeader, static_cast<off_t>(journalEnd)) || (sync && !SyncFile(journalFd)))
        BtThrow(kFailWrite);
    journalEnd = at;
    if (!fresh.empty()) {
        // Only as far as the highest block imaged: a long sparse tail past
        // the last page must not cost a bit per block.
        const std::size_t words = static_cast<std::size_t>(fresh.back()->block / 64 + 1);
        if (journalled.size() < words) journalled.resize(words, 0);
        for (const CBtCacheNode* node : fresh) journalled[node->block / 64] |= uint64_t{1} << (node->block % 64);
    }
}

void CBtBlockFile::WriteBlocks(const std::vector<CBtCacheNode*>& dirty) {
    // Sorted by block; each run of neighbouring blocks is one vectored write.
    const std::size_t b = static_cast<uint32_t>(blockSize);
    std::vector<iovec> iov;
    for (std::size_t i = 0; i < dirty.size();) {
        std::size_t j = i + 1;
        while (j < dirty.size() && dirty[j]->block == dirty[j - 1]->block + 1) ++j;
        iov.clear();
        for (std::size_t k = i; k < j; ++k) {
            CBtCacheNode* node = dirty[k];
            if (node->items == 0) {
                iov.push_back({node->buffer, b});
            } else {  // a page whose item window has moved: header, then window
                iov.push_back({node->buffer, 32});
                iov.push_back({node->buffer + 32 + node->items, b - 32});
            }
        }
        if (!WriteAll(fd, iov.data(), static_cast<int>(iov.size()), static_cast<off_t>(dirty[i]->block * b)))
            BtThrow(kFailWrite);
        i = j;
    }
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
    ++changes;  // the header changes before block 0 is fetched, which may fail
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
    ++changes;
    CBtCacheNode* node = cache->Get(n, 1);
    StoreU64(node->buffer, TopDeleted());
    Touch(node);
    SetTopDeleted(n);
    NodePin pin(node);
    WriteHeader();
    return node;
}

void CBtBlockFile::Close() {
    if (fd < 0) return;
    if (!readOnly) Sync(true);
    if (journalFd >= 0) {
        ::close(journalFd);
        journalFd = -1;
        ::unlink(journalPath.c_str());
    }
    const int f = fd;
    fd = -1;
    blockSize = 0;
    if (::close(f) != 0) BtThrow(kFailWrite);
}

// ---------------------------------------------------------------------------
// Header dump

void BtDumpHeader(int fd) {
    uint8_t h[48];
    if (fd < 0 || ReadAll(fd, h, 48, 0) != 48) {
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
    if (ReadAll(fd, t, 40, 48) != 40) {
        std::printf("%s", kDumpCannotRead);
        return;
    }
    struct stat st;
    const long long size = ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    static const char* const kNames[12] = {"UBYTE",  "SBYTE",  "USHORT", "SSHORT", "UINT",    "SINT",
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
