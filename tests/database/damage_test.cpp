// Damaged files: each damage is run through open, finds, a bounded cursor
// walk, inserts, deletes, the verifier and the header dump. Every call must
// answer with a status or a failure code; none may crash, hang or write
// outside its blocks (the sanitizer build checks the last).
#include <functional>

#include "db_test_util.hpp"

using namespace dbtest;

namespace {

constexpr int32_t kItems = 4;
constexpr std::size_t kBlock = 24 * kItems + 32;  // K = D = 8

// A three-level database of K = D = 8, M = 4 with a few free blocks.
std::vector<uint8_t> BaseFile(const std::string& path) {
    WNB_Handle* h = WNB_Alloc();
    EXPECT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, kItems, 0), 0);
    for (int64_t k = 0; k < 60; ++k) EXPECT_EQ(Put(h, (k * 17) % 60, k), 0);
    for (int64_t k = 0; k < 60; k += 5) EXPECT_EQ(Del(h, k), 0);
    WNB_Free(h);
    return ReadFile(path);
}

struct Layout {
    uint64_t root = 0;
    uint64_t internal = 0;  // a page with children below the root
    uint64_t leaf = 0;
    uint64_t freeBlock = 0;
};

Layout Find(const std::vector<uint8_t>& b) {
    Layout l;
    l.root = U64At(b, 48);
    l.freeBlock = U64At(b, 24);
    l.internal = U64At(b, l.root * kBlock + 16);
    l.leaf = U64At(b, l.internal * kBlock + 16);
    return l;
}

std::size_t At(uint64_t block, std::size_t offset) { return block * kBlock + offset; }

// Runs every operation once; returns false when a result is out of range.
bool Exercise(const std::string& path) {
    bool sane = true;
    auto check = [&](int64_t r, std::initializer_list<int64_t> allowed) {
        bool ok = r < 0;
        for (int64_t a : allowed) ok = ok || r == a;
        if (!ok) ADD_FAILURE() << "unexpected result " << r;
        sane = sane && ok;
    };
    for (const char* mode : {"OR", "OW"}) {
        WNB_Handle* h = WNB_Alloc();
        const int32_t open = WNB_Open(h, path.c_str(), mode, WNB_SINT64, 8, WNB_SINT64, 8, 0, 0);
        check(open, {0});
        if (open == 0) {
            for (int64_t k = -1; k <= 61; ++k) {
                int64_t d = 0;
                check(Op(h, WNB_OP_FIND, k, &d), {0, 2});
            }
            for (int32_t first : {WNB_OP_FIRST, WNB_OP_LAST}) {
                const int32_t step = first == WNB_OP_FIRST ? WNB_OP_NEXT : WNB_OP_PREV;
                int32_t r = Cursor(h, first).status;
                check(r, {0, 4});
                for (int n = 0; r == 0 && n < 200; ++n) {
                    r = Cursor(h, step).status;
                    check(r, {0, 3});
                }
            }
            if (mode[1] == 'W') {
                for (int64_t k = 100; k < 130; ++k) check(Put(h, k, k), {0, 1});
                for (int64_t k = 0; k < 60; k += 3) check(Del(h, k), {0, 2});
                int64_t d = 5;
                check(Op(h, WNB_OP_UPSERT, 7, &d), {0});
                uint8_t area[16] = {1};
                check(WNB_UserArea(h, area, 16, WNB_AREA_WRITE), {0});
            }
            testing::internal::CaptureStdout();
            const int64_t records = WNB_Verify(h, 1);
            WNB_Flush(h);
            testing::internal::GetCapturedStdout();
            check(records < 0 ? records : 0, {0});  // a count, or a failure code
        }
        WNB_Close(h);
        WNB_Free(h);
    }
    testing::internal::CaptureStdout();
    WNB_DumpHeader(path.c_str());
    testing::internal::GetCapturedStdout();
    return sane;
}

TEST(Damage, EveryDamageAnswersWithACode) {
    const std::string basePath = TempPath("base.wnb");
    const std::vector<uint8_t> base = BaseFile(basePath);
    const Layout l = Find(base);
    ASSERT_NE(l.internal, 0u);
    ASSERT_NE(l.leaf, 0u);
    ASSERT_NE(l.freeBlock, 0u);
    const uint64_t total = U64At(base, 16);
    using Damage = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        Damage damage;
        int32_t openCode;  // expected result of opening, 1 = any
    };
    const Case cases[] = {
        {"block size 0", [](auto& b) { PutU64(b, 32, 0); }, WNB_E_BLOCK_SIZE},
        {"block size negative", [](auto& b) { PutU64(b, 32, static_cast<uint64_t>(-128)); }, WNB_E_DAMAGED},
        {"block size not (K + D + 8) M + 32", [](auto& b) { PutU64(b, 32, kBlock + 24); }, WNB_E_DAMAGED},
        {"items per page 0", [](auto& b) { PutI32(b, 72, 0); }, WNB_E_DAMAGED},
        {"items per page odd", [](auto& b) { PutI32(b, 72, 3); }, WNB_E_DAMAGED},
        {"items per page negative", [](auto& b) { PutI32(b, 72, -4); }, WNB_E_DAMAGED},
        {"items per page huge", [](auto& b) { PutI32(b, 72, 1 << 30); }, WNB_E_DAMAGED},
        {"item count above M", [&](auto& b) { PutU64(b, At(l.leaf, 24), kItems + 1); }, 0},
        {"item count negative", [&](auto& b) { PutU64(b, At(l.leaf, 24), static_cast<uint64_t>(-1)); }, 0},
        {"root item count 0", [&](auto& b) { PutU64(b, At(l.root, 24), 0); }, 0},
        {"internal child 0", [&](auto& b) { PutU64(b, At(l.internal, 32), 0); }, 0},
        {"child points to itself", [&](auto& b) { PutU64(b, At(l.internal, 32), l.internal); }, 0},
        {"child points to the root", [&](auto& b) { PutU64(b, At(l.internal, 16), l.root); }, 0},
        {"child points to a free block", [&](auto& b) { PutU64(b, At(l.internal, 32), l.freeBlock); }, 0},
        {"child beyond the last block", [&](auto& b) { PutU64(b, At(l.internal, 32), total + 3); }, 0},
        {"child far beyond the file", [&](auto& b) { PutU64(b, At(l.root, 16), uint64_t{1} << 62); }, 0},
        {"wrong parent link", [&](auto& b) { PutU64(b, At(l.leaf, 8), l.leaf); }, 0},
        {"page number wrong", [&](auto& b) { PutU64(b, At(l.leaf, 0), 999); }, 0},
        {"free link out of range", [&](auto& b) { PutU64(b, At(l.freeBlock, 0), total + 10); }, 0},
        {"free link to a live page", [&](auto& b) { PutU64(b, At(l.freeBlock, 0), l.leaf); }, 0},
        {"free chain cycle", [&](auto& b) { PutU64(b, At(l.freeBlock, 0), l.freeBlock); }, 0},
        {"root beyond the last block", [&](auto& b) { PutU64(b, 48, total); }, WNB_E_DAMAGED},
        {"root is block 0",
         [&](auto& b) {
             PutU64(b, 48, 0);
             PutU64(b, 24, 0);
         },
         0},
        {"total blocks huge", [&](auto& b) { PutU64(b, 16, uint64_t{1} << 60); }, 0},
        {"key type out of range", [](auto& b) { PutI32(b, 56, 99); }, WNB_E_KEY_TYPE},
        {"file ends inside a block", [&](auto& b) { b.resize(b.size() - kBlock / 2); }, 0},
        {"file ends after block 0", [&](auto& b) { b.resize(kBlock); }, 0},
        {"keys out of order", [&](auto& b) { PutU64(b, At(l.leaf, 40), 1000); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = base;
        c.damage(bytes);
        const std::string path = TempPath("damaged.wnb");
        WriteFile(path, bytes);
        WNB_Handle* h = WNB_Alloc();
        const int32_t open = WNB_Open(h, path.c_str(), "OR", WNB_SINT64, 8, WNB_SINT64, 8, 0, 0);
        WNB_Free(h);
        EXPECT_EQ(open, c.openCode);
        EXPECT_TRUE(Exercise(path));
    }
}

}  // namespace

namespace {

// Links that lead a cursor back to keys it has passed: every walk must end,
// with 3 at an end or WNB_E_DAMAGED, within as many steps as the file has
// keys.
TEST(Damage, CursorWalksEndOnLinksThatLeadBack) {
    const std::string basePath = TempPath("base.wnb");
    const std::vector<uint8_t> base = BaseFile(basePath);
    const Layout l = Find(base);
    const uint64_t rootCount = U64At(base, At(l.root, 24));
    const uint64_t lastChild = U64At(base, At(l.root, 32 + (rootCount - 1) * 24));
    ASSERT_GE(rootCount, 2u);
    const struct {
        const char* what;
        std::size_t at;
        uint64_t link;
    } cases[] = {
        {"root child 0 is its leftmost child", At(l.root, 32), l.internal},
        {"root leftmost child is its last child", At(l.root, 16), lastChild},
        {"root last child is its leftmost child", At(l.root, 32 + (rootCount - 1) * 24), l.internal},
        {"internal child 0 is its leftmost leaf", At(l.internal, 32), l.leaf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = base;
        PutU64(bytes, c.at, c.link);
        const std::string path = TempPath("cycle.wnb");
        WriteFile(path, bytes);
        WNB_Handle* h = WNB_Alloc();
        ASSERT_EQ(WNB_Open(h, path.c_str(), "OR", WNB_SINT64, 8, WNB_SINT64, 8, 0, 0), 0);
        for (int32_t first : {WNB_OP_FIRST, WNB_OP_LAST}) {
            const int32_t step = first == WNB_OP_FIRST ? WNB_OP_NEXT : WNB_OP_PREV;
            int32_t r = Cursor(h, first).status;
            int steps = 0;
            for (; r == 0 && steps <= 60; ++steps) r = Cursor(h, step).status;
            EXPECT_TRUE(r == WNB_NO_MORE || r == WNB_E_DAMAGED) << r;
            EXPECT_LE(steps, 60);
        }
        WNB_Free(h);
    }
}

}  // namespace

// A header that claims far more blocks than the file holds: inserts append
// past the claim, and what the tree keeps per block must follow the blocks
// there are, not the claim (it once took ~24 bytes for every claimed block).
TEST(Damage, ClaimedBlockCountDoesNotSizeMemory) {
    const std::string path = TempPath("claim.wnb");
    std::vector<uint8_t> bytes = BaseFile(path);
    PutU64(bytes, 16, uint64_t{1} << 25);
    WriteFile(path, bytes);
    WNB_Handle* h = WNB_Alloc();
    ASSERT_EQ(WNB_Open(h, path.c_str(), "OW", WNB_SINT64, 8, WNB_SINT64, 8, 0, 64), 0);
    for (int64_t k = 100; k < 400; ++k) ASSERT_EQ(Put(h, k, k), 0);
    int64_t d = 0;
    EXPECT_EQ(Op(h, WNB_OP_FIND, 399, &d), 0);
    EXPECT_EQ(d, 399);
    EXPECT_LT(Tree(h)->noteLength, uint64_t{1} << 16);
    WNB_Free(h);
}

namespace {

// Pages damaged in the cache, where only the tree's own checks stand between
// a count and the bytes it would have moved: each operation answers
// WNB_E_DAMAGED.
WNB_Handle* SmallTree(const std::string& path, std::initializer_list<int64_t> keys) {
    WNB_Handle* h = WNB_Alloc();
    EXPECT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, kItems, 0), 0);
    for (int64_t k : keys) EXPECT_EQ(Put(h, k, k), 0);
    return h;
}

// An insertion into a full last leaf rotates into the nearest left sibling
// with room, judged by the tree's table of page counts, which keeps 16 bits:
// a damaged count of 2^16 + 1 reads there as 1, so the page is fuller than
// that count says, and the rotation must refuse it rather than append past
// its items. Two checks stand in the way, the page pin's count range and the
// rotation's own; each alone refuses it.
TEST(Damage, LeftRotationIntoAPageFullerThanItsCountSays) {
    WNB_Handle* h = SmallTree(TempPath("rotation.wnb"), {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 45, 25});
    ASSERT_EQ(CheckTree(*Tree(h)).shape, "40 80{10 20 25 30|45 50 60 70|90 100}");
    ASSERT_EQ(Del(h, 25), 0);
    ASSERT_EQ(Put(h, 95, 95), 0);
    ASSERT_EQ(Put(h, 99, 99), 0);
    ASSERT_EQ(CheckTree(*Tree(h)).shape, "40 80{10 20 30|45 50 60 70|90 95 99 100}");
    CBtTree& t = *Tree(h);
    uint64_t last = 0;
    {
        CBtPagePin root(&t, t.RootPage());
        CBtPagePin middle(&t, root.Child(0));
        middle.SetCount((1 << 16) + 1);
        middle.MarkDirty();
        last = root.Child(1);
    }
    // Refused before the parent or the full leaf is touched.
    const std::vector<uint8_t> root_before = BlockImage(t, t.RootPage()), last_before = BlockImage(t, last);
    EXPECT_EQ(Put(h, 97, 97), WNB_E_DAMAGED);
    EXPECT_EQ(BlockImage(t, t.RootPage()), root_before);
    EXPECT_EQ(BlockImage(t, last), last_before);
    WNB_Free(h);
}

// The cursor's index equal to its page's count: no export leaves it so (every
// change of a page places or clears the cursor), so the count is lowered in
// the cache under it. Stepping from there must not take the slot past the
// page's items; the step's check and the move's check each refuse it alone.
// (The current record is answered from the handle's buffers and reads no
// page.)
TEST(Damage, CursorIndexAtThePageCount) {
    for (int32_t op : {WNB_OP_NEXT, WNB_OP_PREV}) {
        SCOPED_TRACE(op);
        WNB_Handle* h = SmallTree(TempPath("cursor.wnb"), {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 45, 25});
        CBtTree& t = *Tree(h);
        ASSERT_EQ(Cursor(h, WNB_OP_FIRST).status, 0);
        ASSERT_EQ(Cursor(h, WNB_OP_NEXT).status, 0);  // 20, the second item of the first leaf
        ASSERT_EQ(t.cursorIndex, 1);
        {
            CBtPagePin leaf(&t, t.cursorPage);
            leaf.SetCount(1);
            leaf.MarkDirty();
        }
        EXPECT_EQ(Cursor(h, op).status, WNB_E_DAMAGED);
        WNB_Free(h);
    }
}

}  // namespace
