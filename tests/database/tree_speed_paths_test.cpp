// The fast ways of moving items (sibling counts known without looking at the
// pages, rotations done in place with the item window moved, runs fetched
// ahead) against the plain moves, on long random runs: every result, the
// cursor, every block and the file's bytes at each flush must be the same,
// and the final file the same as the moves made it before the fast paths.
#include <random>

#include "db_test_util.hpp"

using namespace dbtest;

namespace {

struct Pair {
    std::string paths[2];
    WNB_Handle* h[2] = {WNB_Alloc(), WNB_Alloc()};  // fast, plain
    ~Pair() {
        WNB_Free(h[0]);
        WNB_Free(h[1]);
    }
};

// The blocks of both trees as their files will hold them.
void ExpectSameBlocks(CBtTree& fast, CBtTree& plain, int step) {
    ASSERT_EQ(fast.TotalBlocks(), plain.TotalBlocks()) << "step " << step;
    ASSERT_EQ(fast.RootPage(), plain.RootPage()) << "step " << step;
    for (uint64_t b = 0; b < fast.TotalBlocks(); ++b)
        ASSERT_EQ(BlockImage(fast, b), BlockImage(plain, b)) << "block " << b << " step " << step;
}

TEST(SpeedPaths, MatchPlainMovesByteForByte) {
    struct Case {
        int32_t items, dataSize, cache;
        int32_t steps;
        int64_t keys;   // keys drawn from 0 .. keys-1
        int32_t grow;   // percent of inserts while growing; then shrinking at 100 - grow
        uint64_t hash;  // FNV-1a of the final file, as the moves left it before the fast paths
        const char* why;
    };
    const Case cases[] = {
        {2, 24, 0, 3000, 1500, 60, UINT64_C(0xd66b6489eb0cd77b), "two-item pages: every move empties or fills a page"},
        {2, 24, 1, 1500, 800, 60, UINT64_C(0xcb067303c1c67a2c), "a one-node cache evicts and grows on every operation"},
        {4, 8, 0, 4000, 2000, 60, UINT64_C(0x30d9c9f300a1a2f5), ""},
        {4, 8, 3, 2000, 1000, 60, UINT64_C(0xd1065e514921d9da),
         "small cache: siblings known from before their eviction"},
        {6, 8, 0, 4000, 2000, 65, UINT64_C(0xe1ce46852f6215c6), ""},
        {8, 8, 5, 2500, 1500, 65, UINT64_C(0xae531fd227f9b6e7), ""},
        {84, 8, 0, 30000, 60000, 80, UINT64_C(0xcb4b89528b0a6e54), "long runs through dozens of full siblings"},
        {84, 8, 12, 6000, 12000, 80, UINT64_C(0xe75ab3db0d3f80e5), "long runs with a small cache"},
        {34, 100, 100000, 12000, 24000, 75, UINT64_C(0xbc4b8e6a8fe0eb12), "large items, cache far beyond the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "M=" << c.items << " D=" << c.dataSize << " cache=" << c.cache << " " << c.why);
        Pair pair;
        for (int i = 0; i < 2; ++i) {
            pair.paths[i] = TempPath(i == 0 ? "fast.wnb" : "plain.wnb");
            ASSERT_EQ(WNB_Open(pair.h[i], pair.paths[i].c_str(), "NT", WNB_SINT64, 8, WNB_UBYTE, c.dataSize, c.items,
                               c.cache),
                      0);
        }
        CBtTree& fast = *Tree(pair.h[0]);
        CBtTree& plain = *Tree(pair.h[1]);
        plain.plainMoves = true;
        // Reopened part-way, so that what the fast paths know of the pages
        // starts again from nothing.
        auto reopen = [&] {
            for (int i = 0; i < 2; ++i) {
                WNB_Close(pair.h[i]);
                ASSERT_EQ(pair.h[i]->error_code, 0);
                ASSERT_EQ(WNB_Open(pair.h[i], pair.paths[i].c_str(), "OW", WNB_SINT64, 8, WNB_UBYTE, c.dataSize,
                                   c.items, c.cache),
                          0);
            }
            plain.plainMoves = true;
        };
        std::mt19937_64 rng(static_cast<uint64_t>(c.items) * 1000 + static_cast<uint64_t>(c.cache));
        std::vector<uint8_t> data(static_cast<std::size_t>(c.dataSize));
        for (int step = 0; step < c.steps; ++step) {
            int64_t key = static_cast<int64_t>(rng() % static_cast<uint64_t>(c.keys));
            for (uint8_t& byte : data) byte = static_cast<uint8_t>(rng());
            const int insertShare = step < c.steps * 2 / 3 ? c.grow : 100 - c.grow;
            const int pick = static_cast<int>(rng() % 100);
            const int32_t op = pick < insertShare       ? WNB_OP_INSERT
                               : pick < insertShare + 8 ? WNB_OP_UPSERT
                                                        : WNB_OP_DELETE;
            int32_t result[2];
            for (int i = 0; i < 2; ++i)
                result[i] = WNB_IO_CALL(op, pair.h[i], &key, 8, data.data(), static_cast<uint32_t>(data.size()));
            ASSERT_EQ(result[0], result[1]) << "op " << op << " step " << step;
            ASSERT_EQ(fast.cursorPage, plain.cursorPage) << "step " << step;
            ASSERT_EQ(fast.cursorIndex, plain.cursorIndex) << "step " << step;
            if (step % 499 == 0 || step == c.steps - 1) ExpectSameBlocks(fast, plain, step);
            if (step == c.steps / 2) {
                reopen();
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
                ASSERT_EQ(ReadFile(pair.paths[0]), ReadFile(pair.paths[1])) << "reopened at step " << step;
            }
            if (step % 1999 == 1000) {
                WNB_Flush(pair.h[0]);
                WNB_Flush(pair.h[1]);
                ASSERT_EQ(pair.h[0]->error_code, 0);
                ASSERT_EQ(pair.h[1]->error_code, 0);
                ASSERT_EQ(ReadFile(pair.paths[0]), ReadFile(pair.paths[1])) << "flush at step " << step;
            }
        }
        CheckTree(fast);
        WNB_Close(pair.h[0]);
        WNB_Close(pair.h[1]);
        ASSERT_EQ(pair.h[0]->error_code, 0);
        ASSERT_EQ(pair.h[1]->error_code, 0);
        const std::vector<uint8_t> bytes = ReadFile(pair.paths[0]);
        EXPECT_EQ(bytes, ReadFile(pair.paths[1]));
        uint64_t hash = UINT64_C(0xcbf29ce484222325);
        for (uint8_t b : bytes) hash = (hash ^ b) * UINT64_C(0x100000001b3);
        EXPECT_EQ(hash, c.hash);
    }
}

}  // namespace
