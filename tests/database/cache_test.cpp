// The block cache: eviction in arrival order past pinned nodes, growth when
// every node is pinned, the search-tree key, and what failed transfers leave.
#include "db_test_util.hpp"
#include "kit/service.hpp"

using namespace dbtest;

namespace {

// A new database with a cache of `capacity` nodes; block 0 is its first node.
class Cache : public ::testing::Test {
protected:
    void SetUp() override { path = TempPath("cache.wnb"); }
    void Open(int32_t capacity, const char* mode = "NT") {
        ASSERT_NO_THROW(t.Open(path.c_str(), mode, WNB_SINT64, 8, WNB_SINT64, 8, 4, capacity));
    }
    // An existing file, so that block 0 starts clean.
    void Reopen(int32_t capacity) {
        Open(capacity);
        t.Close();
        Open(capacity, "OW");
    }
    CBtPageCache& c() { return *t.cache; }
    bool Cached(uint64_t n) { return c().Find(n) != nullptr; }
    int32_t Code(void (*body)(CBtPageCache&, CBtTree&)) {
        try {
            body(c(), t);
        } catch (CBtreeException* e) {
            const int32_t code = e->code;
            BtDispose(e);
            return code;
        }
        return 0;
    }
    std::string path;
    CBtTree t;
};

TEST_F(Cache, TreeKeyRotatesEachByte) {
    EXPECT_EQ(BtTreeKey(1), 0x80u);
    EXPECT_EQ(BtTreeKey(2), 0x01u);
    EXPECT_EQ(BtTreeKey(3), 0x81u);
    EXPECT_EQ(BtTreeKey(256), 0x8000u);
    EXPECT_EQ(BtTreeKey(0x0101), 0x8080u);
}

TEST_F(Cache, EvictsInArrivalOrderPassingPinnedNodes) {
    Reopen(3);
    ASSERT_TRUE(Cached(0));
    c().Get(5, 0);
    c().Get(6, 0);
    c().Get(0, 1);  // a hit does not renew block 0
    c().Get(7, 0);
    EXPECT_FALSE(Cached(0));
    EXPECT_TRUE(Cached(5) && Cached(6) && Cached(7));

    // A pinned oldest node is passed over and counts as newly entered.
    c().Find(5)->pins = 1;
    c().Get(8, 0);
    EXPECT_TRUE(Cached(5));
    EXPECT_FALSE(Cached(6));
    c().Get(9, 0);  // 7 is now the oldest
    EXPECT_FALSE(Cached(7));
    EXPECT_EQ(c().capacity, 3);
    EXPECT_EQ(c().writes, 0u) << "clean nodes are not written";

    // Every node pinned: the cache grows by half plus one.
    for (uint64_t n : {5, 8, 9}) c().Find(n)->pins = 1;
    c().Get(10, 0);
    EXPECT_EQ(c().capacity, 5);
    EXPECT_TRUE(Cached(5) && Cached(8) && Cached(9) && Cached(10));
    for (uint64_t n : {5, 8, 9}) c().Find(n)->pins = 0;
}

TEST_F(Cache, FailedGrowthChangesNothing) {
    Open(2);
    c().Find(0)->pins = 1;
    c().Get(5, 0)->pins = 1;
    kit::FailNextAllocations(2);
    EXPECT_EQ(Code([](CBtPageCache& cache, CBtTree&) { cache.Get(6, 0); }), WNB_E_CACHE);
    kit::FailNextAllocations(0);
    EXPECT_EQ(c().capacity, 2);
    EXPECT_FALSE(Cached(6));
    c().Get(6, 0);
    EXPECT_EQ(c().capacity, 4);
    c().Find(0)->pins = 0;
    c().Find(5)->pins = 0;
    testing::internal::CaptureStdout();
    c().Check();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Cache, OneNodeEvictsOrGrows) {
    Reopen(1);
    c().Get(4, 0);
    EXPECT_EQ(c().capacity, 1);
    EXPECT_FALSE(Cached(0));
    c().Find(4)->pins = 1;
    c().Get(5, 0);
    EXPECT_EQ(c().capacity, 2);
    c().Find(4)->pins = 0;
    // A request without reading returns the cached bytes of a cached block.
    c().Find(5)->buffer[3] = 42;
    EXPECT_EQ(c().Get(5, 0)->buffer[3], 42);
}

TEST_F(Cache, CapacityFromHostIsHonoured) {
    EXPECT_EQ(CBtPageCache::ClampCapacity(-5), 1);
    EXPECT_EQ(CBtPageCache::ClampCapacity(100), 100);
    EXPECT_EQ(CBtPageCache::ClampCapacity(INT32_MAX), INT32_MAX);
    {
        // Nodes are made as blocks come in: the largest capacity opens at once
        // and holds every block the tree touches, however many.
        CBtTree big;
        const std::string p = TempPath("big.wnb");
        big.Open(p.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, INT32_MAX);
        EXPECT_EQ(big.cache->capacity, INT32_MAX);
        EXPECT_EQ(big.cache->made, 1);
        int64_t key = 0, data = 0;
        for (key = 0; key < 20000; ++key)
            ASSERT_EQ(big.Insert(reinterpret_cast<uint8_t*>(&key), reinterpret_cast<uint8_t*>(&data)), 0);
        EXPECT_EQ(static_cast<uint64_t>(big.cache->made), big.TotalBlocks()) << "nothing was evicted";
        EXPECT_EQ(big.cache->reads, 0u);
    }
    // A negative or zero count from the host takes the default: M + 1 for a
    // new file (also one that "O" creates), half the caller's M for an
    // existing one, whose own M governs its pages.
    const std::string p = TempPath("cap.wnb");
    for (int32_t capacity : {-5, 0}) {
        CBtTree tree;
        tree.Open(p.c_str(), capacity < 0 ? "OW" : "NT", WNB_SINT64, 8, WNB_SINT64, 8, 0, capacity);
        EXPECT_EQ(tree.cache->capacity, 81);
    }
    CBtTree tree;
    tree.Open(p.c_str(), "OW", WNB_SINT64, 8, WNB_SINT64, 8, 3, 0);
    EXPECT_EQ(tree.cache->capacity, 40);
    EXPECT_EQ(tree.M, 80);
    tree.Close();
    tree.Open(p.c_str(), "OW", WNB_SINT64, 8, WNB_SINT64, 8, 10, 0);
    EXPECT_EQ(tree.cache->capacity, 5);
    EXPECT_EQ(tree.M, 80);
}

TEST_F(Cache, FailedReadLeavesNoBlockBehind) {
    Open(4);
    t.Close();
    Open(4, "OW");
    const int32_t used = c().used;
    // Block 3 lies beyond the end of the file.
    EXPECT_EQ(Code([](CBtPageCache& cache, CBtTree&) { cache.Get(3, 1); }), WNB_E_READ);
    EXPECT_FALSE(Cached(3));
    EXPECT_EQ(c().used, used);
    testing::internal::CaptureStdout();
    c().Check();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Cache, ChangedBlocksWaitForTheCheckpoint) {
    Reopen(2);
    c().Get(7, 0);
    t.Touch(c().Find(0));
    EXPECT_EQ(c().dirtyCount, 1);
    c().Get(8, 0);  // passes over dirty block 0 and takes 7
    EXPECT_TRUE(Cached(0) && Cached(8));
    EXPECT_FALSE(Cached(7));
    t.Touch(c().Find(8));
    c().Get(9, 0);  // every node dirty: the cache grows, nothing is written
    EXPECT_EQ(c().capacity, 4);
    EXPECT_EQ(c().writes, 0u);
    t.Sync(true);
    EXPECT_EQ(c().dirtyCount, 0);
    EXPECT_EQ(c().writes, 2u);
    EXPECT_EQ(ReadFile(path).size(), 9 * 128u) << "block 8 written at its place";
}

TEST_F(Cache, FreeChainIsAStack) {
    Open(8);
    for (int i = 0; i < 8; ++i) t.AllocBlock();  // blocks 1..8
    EXPECT_EQ(t.TotalBlocks(), 9u);
    EXPECT_EQ(t.FreeBlock(0), nullptr);
    EXPECT_EQ(t.FreeBlock(9), nullptr);
    ASSERT_NE(t.FreeBlock(5), nullptr);
    ASSERT_NE(t.FreeBlock(7), nullptr);
    EXPECT_EQ(t.TopDeleted(), 7u);
    EXPECT_EQ(t.AllocBlock()->block, 7u);
    EXPECT_EQ(t.AllocBlock()->block, 5u);
    EXPECT_EQ(t.TopDeleted(), 0u);
    EXPECT_EQ(t.AllocBlock()->block, 9u);
    EXPECT_EQ(t.TotalBlocks(), 10u);
}

TEST_F(Cache, CheckOfHealthyCachesPrintsNothing) {
    testing::internal::CaptureStdout();
    CBtTree never;
    never.cache->Check();
    Open(3);
    for (uint64_t n = 1; n < 40; ++n) c().Get(n, 0);
    c().Check();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
