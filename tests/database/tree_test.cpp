// The B-tree's moves, page by page with four items per page, and a long
// randomized run against std::map with every invariant checked after each step.
#include <map>
#include <random>

#include "db_test_util.hpp"

using namespace dbtest;

namespace {

class SmallTree : public ::testing::Test {
protected:
    void Open(int32_t m, int32_t dataSize = 8) {
        path = TempPath("tree.wnb");
        h = WNB_Alloc();
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, dataSize, m, 0), 0);
    }
    void TearDown() override { WNB_Free(h); }
    std::string Shape() { return CheckTree(*Tree(h)).shape; }
    int64_t Current() { return Cursor(h, WNB_OP_CURRENT).key; }

    std::string path;
    WNB_Handle* h = nullptr;
};

TEST_F(SmallTree, InsertionRotatesIntoSiblingsBeforeSplitting) {
    Open(4);
    struct Step {
        int64_t key;
        const char* shape;  // after inserting the key
        const char* why;
    };
    const Step steps[] = {
        {10, "10", "first record: a root leaf"},
        {20, "10 20", ""},
        {30, "10 20 30", ""},
        {40, "10 20 30 40", ""},
        {50, "30{10 20|40 50}", "full root splits into a new root"},
        {60, "30{10 20|40 50 60}", ""},
        {70, "30{10 20|40 50 60 70}", ""},
        {80, "40{10 20 30|50 60 70 80}", "full leaf passes an item to its left sibling"},
        {90, "50{10 20 30 40|60 70 80 90}", "again, filling the left sibling"},
        {100, "50 80{10 20 30 40|60 70|90 100}", "both full: split"},
        {45, "45 80{10 20 30 40|50 60 70|90 100}", "leftmost leaf, key above all: becomes the separator"},
        {25, "40 80{10 20 25 30|45 50 60 70|90 100}", "leftmost leaf passes an item to the right"},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(Put(h, s.key, s.key * 2), 0) << s.key;
        EXPECT_EQ(Shape(), s.shape) << s.why;
        EXPECT_EQ(Current(), s.key) << "cursor rests on the new record";
    }
    EXPECT_EQ(Tree(h)->TotalBlocks(), 5u);
}

TEST_F(SmallTree, SplitPlacesPendingItemAndMedian) {
    struct Case {
        int64_t key;
        const char* shape;
    };
    const Case cases[] = {
        {5, "20{5 10|30 40}"},    // before item 0
        {15, "20{10 15|30 40}"},  // in the left half
        {25, "25{10 20|30 40}"},  // the new record is itself the median
        {35, "30{10 20|35 40}"}, {45, "30{10 20|40 45}"},
    };
    for (const Case& c : cases) {
        Open(4);
        for (int64_t k : {10, 20, 30, 40}) ASSERT_EQ(Put(h, k, k), 0);
        ASSERT_EQ(Put(h, c.key, -c.key), 0);
        EXPECT_EQ(Shape(), c.shape) << c.key;
        const Step cur = Cursor(h, WNB_OP_CURRENT);
        EXPECT_EQ(cur.key, c.key);
        EXPECT_EQ(cur.data, -c.key);
        WNB_Free(h);
        h = nullptr;
    }
}

TEST_F(SmallTree, DeletionBorrowsMergesAndShrinksTheRoot) {
    Open(4);
    for (int64_t k : {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 45, 25}) ASSERT_EQ(Put(h, k, k), 0);
    ASSERT_EQ(Shape(), "40 80{10 20 25 30|45 50 60 70|90 100}");
    struct Step {
        int64_t key;
        const char* shape;  // after deleting the key
        uint64_t freeBlocks;
    };
    const Step steps[] = {
        {90, "40 70{10 20 25 30|45 50 60|80 100}", 0},  // borrows from the left sibling
        {100, "40 60{10 20 25 30|45 50|70 80}", 0},
        {80, "40{10 20 25 30|45 50 60 70}", 1},  // merges into the left sibling
        {40, "30{10 20 25|45 50 60 70}", 1},     // internal key replaced by its predecessor
        {10, "30{20 25|45 50 60 70}", 1},
        {20, "45{25 30|50 60 70}", 1},  // leftmost leaf borrows from the right
        {25, "50{30 45|60 70}", 1},
        {30, "45 50 60 70", 3},  // leftmost merge empties the root, which is freed
    };
    for (const Step& s : steps) {
        ASSERT_EQ(Del(h, s.key), 0) << s.key;
        const TreeCheck c = CheckTree(*Tree(h));
        EXPECT_EQ(c.shape, s.shape) << "after deleting " << s.key;
        EXPECT_EQ(c.freeBlocks, s.freeBlocks);
        EXPECT_EQ(Cursor(h, WNB_OP_CURRENT).status, 2) << "a deletion clears the cursor";
        int64_t d = 0;
        EXPECT_EQ(Op(h, WNB_OP_FIND, s.key, &d), 2);
    }
    CBtTree& t = *Tree(h);
    // Freed blocks are reused, last freed first, before the file grows: the
    // split takes the top of the chain for its new page.
    const uint64_t total = t.TotalBlocks();
    const uint64_t top = t.TopDeleted();
    ASSERT_EQ(Put(h, 80, 80), 0);
    EXPECT_EQ(Shape(), "60{45 50|70 80}");
    EXPECT_EQ(t.TotalBlocks(), total);
    EXPECT_EQ(U64At(BlockImage(t, t.RootPage()), 32), top);
    EXPECT_EQ(CheckTree(t).freeBlocks, 1u);

    for (int64_t k : {45, 50, 60, 70, 80}) ASSERT_EQ(Del(h, k), 0);
    EXPECT_EQ(t.RootPage(), 0u);
    EXPECT_EQ(CheckTree(t).freeBlocks, t.TotalBlocks() - 1);
    EXPECT_EQ(Cursor(h, WNB_OP_FIRST).status, 4);
}

TEST_F(SmallTree, TwoItemPagesBorrowAndMerge) {
    Open(2, 16);  // two items need 20 bytes of key and data to hold block 0's headers
    for (int64_t k = 1; k <= 20; ++k) ASSERT_EQ(Put(h, k, k), 0);
    CheckTree(*Tree(h));
    for (int64_t k : {7, 1, 20, 13, 2, 19, 8, 3}) {
        ASSERT_EQ(Del(h, k), 0);
        CheckTree(*Tree(h));
    }
}

TEST_F(SmallTree, CursorWalksFromAnyPosition) {
    Open(4);
    for (int64_t k = 10; k <= 400; k += 10) ASSERT_EQ(Put(h, k, k), 0);
    // Both directions end with 3 and do not wrap.
    std::vector<int64_t> forward, backward;
    for (Step s = Cursor(h, WNB_OP_FIRST); s.status == 0; s = Cursor(h, WNB_OP_NEXT)) forward.push_back(s.key);
    EXPECT_EQ(Cursor(h, WNB_OP_NEXT).status, 3);
    for (Step s = Cursor(h, WNB_OP_LAST); s.status == 0; s = Cursor(h, WNB_OP_PREV)) backward.push_back(s.key);
    EXPECT_EQ(Cursor(h, WNB_OP_PREV).status, 3);
    ASSERT_EQ(forward.size(), 40u);
    EXPECT_TRUE(std::equal(forward.begin(), forward.end(), backward.rbegin()));
    for (std::size_t i = 0; i < forward.size(); ++i) EXPECT_EQ(forward[i], int64_t(10 * (i + 1)));

    // After a find, hit or miss, the neighbours of the key's place follow. A
    // miss rests on the last key below, or before the first key of a leaf,
    // whose predecessor is then the separator above it.
    for (int64_t probe = 5; probe <= 405; probe += 5) {
        int64_t d = 0;
        const bool hit = Op(h, WNB_OP_FIND, probe, &d) == 0;
        EXPECT_EQ(hit, probe % 10 == 0);
        const int64_t above = hit ? probe + 10 : probe + 5;
        const Step next = Cursor(h, WNB_OP_NEXT);
        EXPECT_EQ(next.status == 0 ? next.key : 0, above <= 400 ? above : 0) << probe;
        Op(h, WNB_OP_FIND, probe, &d);
        const bool beforeFirst = Tree(h)->cursorIndex == -1;
        const int64_t below = hit ? probe - 10 : (beforeFirst ? probe - 5 : probe - 15);
        const Step prev = Cursor(h, WNB_OP_PREV);
        EXPECT_EQ(prev.status == 0 ? prev.key : 0, below >= 10 ? below : 0) << probe;
    }
    // An insertion puts the cursor on the new record.
    ASSERT_EQ(Put(h, 255, 0), 0);
    EXPECT_EQ(Cursor(h, WNB_OP_NEXT).key, 260);
    ASSERT_EQ(Del(h, 255), 0);
    EXPECT_EQ(Cursor(h, WNB_OP_NEXT).status, 3);
}

// Many random insertions, upserts and deletions against std::map, with every
// invariant of the tree checked after each step and a reopen at the end.
void RandomRun(int32_t m, int32_t cache, uint32_t seed) {
    SCOPED_TRACE(::testing::Message() << "M=" << m << " cache=" << cache << " seed=" << seed);
    const std::string path = TempPath("random.wnb");
    WNB_Handle* h = WNB_Alloc();
    ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, m, cache), 0);
    std::map<int64_t, int64_t> model;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int64_t> keyOf(-300, 300);
    for (int step = 0; step < 2500; ++step) {
        const int64_t k = keyOf(rng);
        const int64_t d = static_cast<int64_t>(rng());
        const int phase = step < 1200 ? 60 : 35;  // grow, then shrink
        const int pick = static_cast<int>(rng() % 100);
        if (pick < phase) {
            const bool present = model.count(k) != 0;
            ASSERT_EQ(Put(h, k, d), present ? 1 : 0);
            if (!present) model[k] = d;
        } else if (pick < phase + 10) {
            ASSERT_EQ(Op(h, WNB_OP_UPSERT, k, const_cast<int64_t*>(&d)), 0);
            model[k] = d;
        } else {
            ASSERT_EQ(Del(h, k), model.erase(k) ? 0 : 2);
        }
        const TreeCheck c = CheckTree(*Tree(h));
        ASSERT_FALSE(::testing::Test::HasFailure()) << "step " << step;
        std::vector<int64_t> expected;
        for (const auto& kv : model) expected.push_back(kv.first);
        ASSERT_EQ(c.keys, expected) << "step " << step;
        if (step % 97 == 0) {
            for (const auto& kv : model) {
                int64_t got = 0;
                ASSERT_EQ(Op(h, WNB_OP_FIND, kv.first, &got), 0);
                ASSERT_EQ(got, kv.second);
            }
        }
    }
    WNB_Close(h);
    ASSERT_EQ(WNB_Open(h, path.c_str(), "OW", WNB_SINT64, 8, WNB_SINT64, 8, 0, cache), 0);
    auto it = model.begin();
    for (Step s = Cursor(h, WNB_OP_FIRST); s.status == 0; s = Cursor(h, WNB_OP_NEXT), ++it) {
        ASSERT_NE(it, model.end());
        EXPECT_EQ(s.key, it->first);
        EXPECT_EQ(s.data, it->second);
    }
    EXPECT_EQ(it, model.end());
    CheckTree(*Tree(h));
    WNB_Free(h);
}

// The bytes of a file after a fixed run of insertions and deletions with every
// kind of move (rotations through several siblings, splits, borrowing,
// merging). Faster ways of moving items must leave these bytes as they are,
// stale slots and freed blocks included: hosts read the files.
TEST(RandomTree, MovesKeepTheFileBytes) {
    struct Case {
        int32_t items, dataSize;
        std::size_t size;
        uint64_t hash;  // FNV-1a of the whole file
    };
    const Case cases[] = {{2, 24, 261632, UINT64_C(0x43d1166b9ef36399)},  // pages of one item merge empty pages
                          {4, 8, 137344, UINT64_C(0xb8f57633a820591f)},
                          {6, 8, 123024, UINT64_C(0x2854eada8714f7d7)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        const std::string path = TempPath("bytes.wnb");
        WNB_Handle* h = WNB_Alloc();
        ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_UBYTE, c.dataSize, c.items, 0), 0);
        std::mt19937_64 rng(11);
        const int64_t n = 2000;
        for (int round = 0; round < 3; ++round) {
            for (int64_t i = 0; i < n; ++i) {
                int64_t k = static_cast<int64_t>(rng() % (4 * n));
                WNB_IO_CALL(WNB_OP_INSERT, h, &k, 8, &k, 8);
            }
            for (int64_t i = 0; i < n / 2; ++i) {
                int64_t k = static_cast<int64_t>(rng() % (4 * n));
                WNB_IO_CALL(WNB_OP_DELETE, h, &k, 8, nullptr, 0);
            }
        }
        WNB_Free(h);
        const std::vector<uint8_t> bytes = ReadFile(path);
        EXPECT_EQ(bytes.size(), c.size);
        uint64_t hash = UINT64_C(0xcbf29ce484222325);
        for (uint8_t b : bytes) hash = (hash ^ b) * UINT64_C(0x100000001b3);
        EXPECT_EQ(hash, c.hash);
    }
}

TEST(RandomTree, MatchesOrderedMap) {
    RandomRun(4, 0, 1);
    RandomRun(6, 0, 2);
    RandomRun(4, 1, 3);  // a one-node cache evicts and grows on every operation
    RandomRun(6, 2, 4);
}

}  // namespace
