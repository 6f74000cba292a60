/*
 * Shared helpers for the database tests. A gtest global environment makes one scratch folder per
 * run, and TempPath hands out unique files inside it. BlockImage rebuilds a block's bytes from the
 * tree's cache. Contents reads a file's records with a cursor and checks them against the
 * verifier. CheckTree walks the tree recursively from the root with Walker, collecting keys and a
 * shape string, then follows the free chain and checks that every block is block 0, a page or
 * free.
 */
#include "db_test_util.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>

namespace dbtest {

namespace {

// SetUp makes the folder and TearDown removes it with everything inside, so TempPath works only
// once the environment has run.
class ScratchFolder : public ::testing::Environment {
public:
    void SetUp() override {
        // In memory where the system offers it: checkpoints sync the file, and
        // on a disk that makes the crash tests slow without testing more.
        char pattern[] = "/dev/shm/zel_database_XXXXXX";
        char fallback[] = "/tmp/zel_database_XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so the patterns must be writable arrays; if the
        // shared-memory folder fails, /tmp is tried.
        char* made = ::mkdtemp(pattern);
        if (made == nullptr) made = ::mkdtemp(fallback);
        ASSERT_NE(made, nullptr);
        path = made;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// Registering at static initialisation lets gtest own the environment and run it before any test.
ScratchFolder* g_scratch = static_cast<ScratchFolder*>(::testing::AddGlobalTestEnvironment(new ScratchFolder));

// The seen set records every page reached, so CheckTree can spot a free block that is also live;
// leafDepth stays -1 until the first leaf fixes it.
struct Walker {
    CBtTree& t;
    TreeCheck out;
    std::set<uint64_t> seen;
    int leafDepth = -1;

    std::vector<uint8_t> Page(uint64_t page) { return BlockImage(t, page); }

    // Checks the subtree of `page`; its keys must lie strictly between lo and hi.
    void Walk(uint64_t page, uint64_t parent, int depth, const uint8_t* lo, const uint8_t* hi) {
        // Block 0 is never a page, and a page reached twice means a cycle or a shared child.
        ASSERT_TRUE(page > 0 && page < t.TotalBlocks()) << "page " << page << " outside the file";
        ASSERT_TRUE(seen.insert(page).second) << "page " << page << " reached twice";
        ++out.pages;
        const std::vector<uint8_t> b = Page(page);
        const int32_t n = static_cast<int32_t>(U64At(b, 24));
        EXPECT_EQ(U64At(b, 0), page) << "pageNo";
        EXPECT_EQ(U64At(b, 8), parent) << "parent link of page " << page;
        ASSERT_LE(n, t.M);
        if (parent == 0) {
            EXPECT_GE(n, 1);
        } else {
            EXPECT_GE(n, t.h) << "underflow in page " << page;
        }
        // Items start at offset 32 and are t.S bytes each: an 8-byte child link, then the key.
        // child(-1) is the leftmost link at offset 16.
        auto key = [&](int32_t i) { return b.data() + 32 + static_cast<std::size_t>(i) * t.S + 8; };
        auto child = [&](int32_t i) { return i < 0 ? U64At(b, 16) : U64At(b, 32 + static_cast<std::size_t>(i) * t.S); };
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_TRUE(i == 0 || t.Compare(key(i - 1), key(i)) < 0) << "order in page " << page;
            EXPECT_TRUE(lo == nullptr || t.Compare(key(i), lo) > 0) << "lower bound in page " << page;
            EXPECT_TRUE(hi == nullptr || t.Compare(key(i), hi) < 0) << "upper bound in page " << page;
        }
        // A page is a leaf when its leftmost link is 0, and every other link must then be 0 too.
        const bool leaf = child(-1) == 0;
        for (int32_t i = -1; i < n; ++i) EXPECT_EQ(child(i) == 0, leaf) << "mixed leaf page " << page;
        std::string keys;
        for (int32_t i = 0; i < n; ++i) {
            int64_t k;
            std::memcpy(&k, key(i), 8);
            if (i > 0) keys += ' ';
            keys += std::to_string(k);
        }
        out.shape += keys;
        if (leaf) {
            if (leafDepth < 0) leafDepth = depth;
            EXPECT_EQ(depth, leafDepth) << "leaves at different depths";
            for (int32_t i = 0; i < n; ++i) {
                int64_t k;
                std::memcpy(&k, key(i), 8);
                out.keys.push_back(k);
            }
            return;
        }
        out.shape += "{";
        for (int32_t i = -1; i < n; ++i) {
            if (i >= 0) {
                int64_t k;
                std::memcpy(&k, key(i), 8);
                out.keys.push_back(k);
                out.shape += "|";
            }
            // Child i gets bounds key i and key i+1; the leftmost child inherits lo and the last
            // inherits hi. For example, in "40 80{10 20|45 50|90}" the middle child is bounded by
            // 40 and 80.
            Walk(child(i), page, depth + 1, i < 0 ? lo : key(i), i + 1 < n ? key(i + 1) : hi);
        }
        out.shape += "}";
    }
};

}  // namespace

std::string TempPath(const std::string& name) {
    static int counter = 0;
    // The counter prefix gives each call a new file, even for a repeated name.
    return g_scratch->path + "/" + std::to_string(++counter) + "_" + name;
}

std::string Format(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Output longer than 1023 characters is truncated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::vector<uint8_t> BlockImage(CBtTree& t, uint64_t block) {
    const CBtCacheNode* node = t.cache->Get(block, 1);
    std::vector<uint8_t> image(static_cast<std::size_t>(t.blockSize));
    std::memcpy(image.data(), node->buffer, 32);
    // This skips node->items bytes that follow the 32-byte header in the cached buffer, so the
    // image has exactly blockSize bytes.
    std::memcpy(image.data() + 32, node->buffer + 32 + node->items, image.size() - 32);
    return image;
}

std::map<int64_t, int64_t> Contents(const std::string& path, const char* mode) {
    std::map<int64_t, int64_t> out;
    WNB_Handle* h = WNB_Alloc();
    const int32_t opened = WNB_Open(h, path.c_str(), mode, WNB_SINT64, 8, WNB_SINT64, 8, 0, 0);
    // An empty file that fails with WNB_E_HEADER counts as an empty database.
    if (opened == WNB_E_HEADER && ReadFile(path).empty()) {
        WNB_Free(h);
        return out;
    }
    EXPECT_EQ(opened, 0) << Message(h);
    for (Step s = Cursor(h, WNB_OP_FIRST); s.status == 0; s = Cursor(h, WNB_OP_NEXT)) out[s.key] = s.data;
    testing::internal::CaptureStdout();
    const int64_t records = WNB_Verify(h, 0);
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_EQ(records, static_cast<int64_t>(out.size()));
    EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;
    WNB_Free(h);
    return out;
}

TreeCheck CheckTree(CBtTree& t) {
    Walker w{t, {}, {}, -1};
    if (t.RootPage() != 0) w.Walk(t.RootPage(), 0, 0, nullptr, nullptr);
    std::set<uint64_t> chain;
    for (uint64_t c = t.TopDeleted(); c != 0;) {
        // The walk stops at a link outside the file, a repeat (a cycle), or a block that the tree
        // walk found live.
        if (c >= t.TotalBlocks() || !chain.insert(c).second || w.seen.count(c) != 0) {
            ADD_FAILURE() << "free chain broken at " << c;
            break;
        }
        c = U64At(w.Page(c), 0);
    }
    w.out.freeBlocks = chain.size();
    // The extra 1 is block 0.
    EXPECT_EQ(t.TotalBlocks(), w.out.pages + chain.size() + 1) << "blocks neither page nor free";
    return w.out;
}

}  // namespace dbtest
