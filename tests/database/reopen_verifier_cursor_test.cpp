// Second reading of the database against its stated behaviour: which failure
// wins when an open handle is opened again, what the structure verifier and
// the cache check print for damage, and where an insertion leaves the cursor.
#include <iterator>
#include <map>
#include <random>

#include "database/bt_messages.hpp"
#include "db_test_util.hpp"

using namespace dbtest;

namespace {

// The checks of the tree's open that come before the block file's open win
// over its "already open" refusal; none of them touches the open file.
TEST(AuditOpen, EarlierChecksWinOnAnOpenHandle) {
    const std::string path = TempPath("open.wnb");
    const std::string other = TempPath("other.wnb");
    {
        WNB_Handle* made = WNB_Alloc();
        ASSERT_EQ(WNB_Open(made, other.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 0, 0), 0);
        WNB_Free(made);
    }
    const std::vector<uint8_t> otherBytes = ReadFile(other);
    WNB_Handle* h = WNB_Alloc();
    ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 0, 0), 0);
    ASSERT_EQ(Put(h, 5, 50), 0);
    struct Case {
        const char* what;
        const char* name;
        const char* mode;
        int32_t k, d;
        int32_t code;
        const char* file;
        int32_t line;
        const char* message;
    };
    const std::string fresh = TempPath("fresh.wnb");
    const Case cases[] = {
        {"K = 0", fresh.c_str(), "NT", 0, 8, WNB_E_KEY_SIZE, "BT_PageIo", 153, kMsgBadKeySize},
        {"D = 0", fresh.c_str(), "NT", 8, 0, WNB_E_DATA_SIZE, "BT_PageIo", 154, kMsgBadDataSize},
        {"first letter", fresh.c_str(), "XT", 8, 8, WNB_E_MODE, "BT_PageIo", 200, kMsgUndefinedMode},
        {"valid create", fresh.c_str(), "NT", 8, 8, WNB_E_HANDLE, "BT_BlockIo", 769, kMsgAlreadyOpen},
        {"bad second letter", other.c_str(), "OX", 8, 8, WNB_E_HANDLE, "BT_BlockIo", 769, kMsgAlreadyOpen},
        {"existing file", other.c_str(), "NW", 8, 8, WNB_E_HANDLE, "BT_BlockIo", 769, kMsgAlreadyOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WNB_Open(h, c.name, c.mode, WNB_SINT64, c.k, WNB_SINT64, c.d, 0, 0), c.code);
        EXPECT_EQ(h->error_code, c.code);
        EXPECT_STREQ(h->error_file, c.file);
        EXPECT_EQ(h->error_line, c.line);
        EXPECT_EQ(Message(h), c.message);
        EXPECT_FALSE(FileExists(fresh));
        EXPECT_EQ(ReadFile(other), otherBytes);
        int64_t data = 0;
        EXPECT_EQ(Op(h, WNB_OP_FIND, 5, &data), 0);
        EXPECT_EQ(data, 50);
    }
    EXPECT_EQ(Put(h, 6, 60), 0);
    WNB_Close(h);
    EXPECT_EQ(Contents(path), (std::map<int64_t, int64_t>{{5, 50}, {6, 60}}));
    WNB_Free(h);
}

// A database of K = D = 8 and four items per page, with free blocks, closed.
std::vector<uint8_t> SmallFile(const std::string& path) {
    WNB_Handle* h = WNB_Alloc();
    EXPECT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 0), 0);
    for (int64_t k = 0; k < 40; ++k) EXPECT_EQ(Put(h, k, k), 0);
    for (int64_t k = 10; k < 30; ++k) EXPECT_EQ(Del(h, k), 0);
    WNB_Free(h);
    return ReadFile(path);
}

constexpr std::size_t kBlock = 24 * 4 + 32;

std::string Verify(const std::string& path, int64_t* records) {
    WNB_Handle* h = WNB_Alloc();
    EXPECT_EQ(WNB_Open(h, path.c_str(), "OR", WNB_SINT64, 8, WNB_SINT64, 8, 0, 0), 0);
    testing::internal::CaptureStdout();
    *records = WNB_Verify(h, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    WNB_Free(h);
    return out;
}

// A free chain that comes back on itself is walked until its count passes
// the file's blocks: the report's free-block count is that count, whatever
// the length of the cycle.
TEST(AuditVerifier, FreeChainCycleCountsPastTheFile) {
    const std::string path = TempPath("cycle.wnb");
    const std::vector<uint8_t> good = SmallFile(path);
    const uint64_t total = U64At(good, 16);
    const uint64_t top = U64At(good, 24);
    ASSERT_NE(top, 0u);
    const uint64_t second = U64At(good, top * kBlock);
    ASSERT_NE(second, 0u) << "the chain needs two blocks";
    struct Case {
        const char* what;
        uint64_t at, link;
    };
    const Case cases[] = {
        {"first block names itself", top, top},
        {"second block names the first", second, top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = good;
        PutU64(b, c.at * kBlock, c.link);
        WriteFile(path, b);
        int64_t records = 0;
        const std::string out = Verify(path, &records);
        EXPECT_EQ(records, 20);
        const std::string tail = std::string(kVerifyFreeLink) + kVerifyCounts + Format(kVerifyRecords, 20LL);
        EXPECT_NE(out.find(tail), std::string::npos) << out;
        EXPECT_NE(out.find(Format(kVerifyFree, static_cast<long long>(total + 1))), std::string::npos) << out;
    }
}

// The parent and child links are held against the page numbers the pages
// state: a wrong page number is also reported at the links that name it.
TEST(AuditVerifier, LinksAreHeldAgainstStatedPageNumbers) {
    const std::string path = TempPath("pageno.wnb");
    const std::vector<uint8_t> good = SmallFile(path);
    const uint64_t root = U64At(good, 48);
    const uint64_t leftmost = U64At(good, root * kBlock + 16);
    const uint64_t second = U64At(good, root * kBlock + 32);
    ASSERT_NE(leftmost, 0u);
    ASSERT_NE(second, 0u);
    ASSERT_EQ(U64At(good, leftmost * kBlock + 16), 0u) << "two levels expected";
    const auto page = [](uint64_t p) { return static_cast<long long>(p); };
    struct Case {
        const char* what;
        uint64_t block;
        std::string expected;  // the findings, in the order printed
    };
    const Case cases[] = {
        {"leftmost leaf", leftmost,
         Format(kVerifyPageNo, page(leftmost), 999LL) + Format(kVerifyParentLeftmost, page(leftmost))},
        {"leaf right of the first separator", second,
         Format(kVerifyPageNo, page(second), 999LL) + Format(kVerifyParentNth, page(second), 0)},
        {"root", root,
         Format(kVerifyPageNo, page(root), 999LL) + Format(kVerifyParent, page(leftmost)) +
             Format(kVerifyParent, page(second))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = good;
        PutU64(b, c.block * kBlock, 999);
        WriteFile(path, b);
        int64_t records = 0;
        const std::string out = Verify(path, &records);
        EXPECT_EQ(records, 20);
        EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    }
}

}  // namespace

namespace {

// A node of the cache's search tree whose left link leads back to a node
// already visited: the check visits it once more, which reports the cycle and
// makes the visit count differ from the nodes in use.
TEST(AuditCacheCheck, MarkedLeftChildIsVisited) {
    const std::string path = TempPath("check.wnb");
    CBtTree t;
    ASSERT_NO_THROW(t.Open(path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 4));
    CBtPageCache& c = *t.cache;
    c.Get(1, 0);
    CBtCacheNode* root = c.root;
    ASSERT_NE(root, nullptr);
    CBtCacheNode* child = root->left != nullptr ? root->left : root->right;
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->left, nullptr);
    child->left = root;
    testing::internal::CaptureStdout();
    c.Check();
    const std::string out = testing::internal::GetCapturedStdout();
    child->left = nullptr;
    const std::string cycle = std::string(kCacheCycle) + kCacheCount;
    EXPECT_EQ(out.rfind(kCacheCycleLeft, 0), 0u) << out;
    ASSERT_GE(out.size(), cycle.size());
    EXPECT_EQ(out.substr(out.size() - cycle.size()), cycle) << out;
}

}  // namespace

namespace {

// Wherever an insertion places the new record (a leaf with room, a shift into
// a left or right sibling, a split, or as a separator that goes up), the
// cursor rests on it: Next yields the following record. A find of it then
// has Prev yield the record before.
TEST(AuditCursor, InsertionLeavesTheCursorOnTheNewRecord) {
    for (int32_t m : {4, 6}) {
        SCOPED_TRACE(m);
        const std::string path = TempPath("cursor.wnb");
        WNB_Handle* h = WNB_Alloc();
        ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, m, 0), 0);
        std::map<int64_t, int64_t> model;
        std::mt19937 rng(7u + static_cast<uint32_t>(m));
        for (int step = 0; step < 1500; ++step) {
            const int64_t k = static_cast<int64_t>(rng() % 600);
            if (rng() % 10 >= 7) {
                ASSERT_EQ(Del(h, k), model.erase(k) != 0 ? 0 : 2);
                continue;
            }
            if (model.count(k) != 0) continue;
            ASSERT_EQ(Put(h, k, 3 * k), 0);
            model[k] = 3 * k;
            // The step lands on `want`, or finds no record when there is none.
            const auto expectStep = [&](int32_t op, const int64_t* want) {
                const Step s = Cursor(h, op);
                ASSERT_EQ(s.status, want != nullptr ? 0 : WNB_NO_MORE) << "op " << op << " at " << k;
                if (want != nullptr) {
                    ASSERT_EQ(s.key, *want) << "op " << op << " at " << k;
                }
            };
            const auto above = model.upper_bound(k);
            expectStep(WNB_OP_NEXT, above != model.end() ? &above->first : nullptr);
            int64_t data = 0;
            ASSERT_EQ(Op(h, WNB_OP_FIND, k, &data), 0);
            const auto at = model.find(k);
            expectStep(WNB_OP_PREV, at != model.begin() ? &std::prev(at)->first : nullptr);
            if (HasFatalFailure()) break;
        }
        WNB_Free(h);
    }
}

}  // namespace
