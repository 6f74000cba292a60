// The reports on standard output: the header dump and the structure verifier.
#include <functional>

#include "database/bt_messages.hpp"
#include "db_test_util.hpp"

using namespace dbtest;

namespace {

// The dump lines after the title, for a database file of K = 8, D = 8, M = 80.
std::string DumpBody(int64_t blocks, int64_t fileSize, int32_t keyType, const char* keyName, int64_t root) {
    // Only the block count, file size, key type, key name and root page vary between callers;
    // block size 1952 and max items 80 are fixed. The extra newline after the file size line is
    // the spot where the not-multiple note goes when that case applies.
    return Format(kDumpVersion, 1LL) + Format(kDumpTotalBlocks, (long long)blocks) + Format(kDumpBlockSize, 1952LL) +
           Format(kDumpTopDeleted, 0LL) + Format(kDumpFileSize, (long long)fileSize) + "\n" +
           Format(kDumpKeyType, keyType, keyName) + Format(kDumpKeySize, 8) + Format(kDumpDataType, 10, "DOUBLE") +
           Format(kDumpDataSize, 8) + Format(kDumpRootPage, (long long)root) + Format(kDumpMaxItems, 80);
}

// CaptureStdout must start before WNB_DumpHeader runs, and GetCapturedStdout ends the capture, so
// the returned string holds only that dump.
std::string Dump(const std::string& path) {
    testing::internal::CaptureStdout();
    WNB_DumpHeader(path.c_str());
    return testing::internal::GetCapturedStdout();
}

TEST(Reports, TextsAreCp932Bytes) {
    // The message is compared byte for byte, so it must be stored in this encoding. The literal is
    // split because C, e and B are hex digits that a preceding \x escape would otherwise swallow.
    EXPECT_STREQ(kMsgDamaged,
                 "Wrenbox \x83t\x83@\x83"
                 "C\x83\x8b\x93\xe0\x97"
                 "e\x82\xaa\x95s\x90\xb3\x82\xc5\x82\xb7\x81"
                 "B");
}

TEST(Reports, HeaderDump) {
    const std::string path = TempPath("dump.wnb");
    WNB_Handle* h = WNB_Alloc();
    // The file is created with 0 as the items argument, yet the expected dump below reports 80 max
    // items.
    ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_UBYTE, 8, WNB_DOUBLE, 8, 0, 0), 0);
    WNB_Close(h);
    WNB_Free(h);
    const std::string title = Format(kDumpTitle, path.c_str());
    // A fresh file with no records is one block: file size 1952, root page 0, key type 1 named
    // UBYTE.
    EXPECT_EQ(Dump(path), title + DumpBody(1, 1952, 1, "UBYTE", 0));

    // Each case builds a file from the valid image db; an empty body means the output is checked
    // only for a substring.
    struct Case {
        const char* what;
        std::vector<uint8_t> (*file)(const std::vector<uint8_t>& db);
        std::string body;
    };
    // "header only" keeps the first 60 bytes, so the first four fields print and then the read
    // fails; "short" at 20 bytes fails before any field.
    const Case cases[] = {
        {"text", [](const std::vector<uint8_t>&) { return std::vector<uint8_t>(100, 'x'); }, kDumpNotWrenbox},
        {"short", [](const std::vector<uint8_t>&) { return std::vector<uint8_t>(20, 0); }, kDumpCannotRead},
        {"header only",
         [](const std::vector<uint8_t>& db) { return std::vector<uint8_t>(db.begin(), db.begin() + 60); },
         Format(kDumpVersion, 1LL) + Format(kDumpTotalBlocks, 1LL) + Format(kDumpBlockSize, 1952LL) +
             Format(kDumpTopDeleted, 0LL) + kDumpCannotRead},
        {"size not a multiple",
         [](const std::vector<uint8_t>& db) {
             std::vector<uint8_t> b = db;
             // Padding to 2000 bytes, which is not a multiple of 1952, leaves the fields intact;
             // resize fills the new bytes with zeros.
             b.resize(2000);
             return b;
         },
         DumpBody(1, 2000, 1, "UBYTE", 0)},
        {"unknown key type",
         [](const std::vector<uint8_t>& db) {
             std::vector<uint8_t> b = db;
             // Offset 56 holds the key type; 0 names no known type, so the dump prints "?".
             PutI32(b, 56, 0);
             return b;
         },
         DumpBody(1, 1952, 0, "?", 0)},
        {"block size 0",
         [](const std::vector<uint8_t>& db) {
             std::vector<uint8_t> b = db;
             // With a zero at offset 32 the output is checked only for the 1952-byte file size
             // carrying the not-multiple note.
             PutU64(b, 32, 0);
             return b;
         },
         ""},
    };
    // The image is read after the handle is closed, so it is the complete file on disk.
    const std::vector<uint8_t> db = ReadFile(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string other = TempPath("other.wnb");
        WriteFile(other, c.file(db));
        std::string expected = Format(kDumpTitle, other.c_str()) + c.body;
        // DumpBody always writes the plain size line; for this case its trailing newline is
        // replaced by the not-multiple note.
        if (std::string(c.what) == "size not a multiple") {
            const std::string plain = Format(kDumpFileSize, 2000LL) + "\n";
            expected.replace(expected.find(plain), plain.size(), Format(kDumpFileSize, 2000LL) + kDumpNotMultiple);
        }
        const std::string out = Dump(other);
        if (c.body.empty()) {
            EXPECT_NE(out.find(Format(kDumpFileSize, 1952LL) + kDumpNotMultiple), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, expected);
        }
    }
    const std::string missing = TempPath("missing.wnb");
    // A missing file yields only the title and the cannot-open line.
    EXPECT_EQ(Dump(missing), Format(kDumpTitle, missing.c_str()) + Format(kDumpCannotOpen, missing.c_str()));
}

class Verifier : public ::testing::Test {
protected:
    // An ASSERT failing here returns only from Open, not from the calling test.
    void Open(int32_t m) {
        path = TempPath("verify.wnb");
        h = WNB_Alloc();
        ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_DOUBLE, 8, m, 0), 0);
    }
    // Tests that free h themselves set it to nullptr, so this free does not repeat theirs.
    void TearDown() override { WNB_Free(h); }
    // list is passed straight to WNB_Verify; the record count comes back through records, and the
    // report is the captured output.
    std::string Run(int32_t list, int64_t* records) {
        testing::internal::CaptureStdout();
        *records = WNB_Verify(h, list);
        return testing::internal::GetCapturedStdout();
    }
    std::string path;
    WNB_Handle* h = nullptr;
};

TEST_F(Verifier, SoundTreeReport) {
    Open(80);
    // Ten keys fit one leaf of 80, giving height 1 and two blocks (3904 = 2 × 1952). The root is
    // block 1, and the fill is 10 / 80 = 12.5%.
    for (int64_t k = 1; k <= 10; ++k) ASSERT_EQ(Put(h, k, k), 0);
    int64_t records = 0;
    const std::string out = Run(0, &records);
    EXPECT_EQ(records, 10);
    const std::string expected = std::string(kVerifyTitle) + DumpBody(2, 3904, WNB_SINT64, "SINT64", 1) +
                                 kVerifyCacheTitle + kVerifyTreeTitle + Format(kVerifyRecords, 10LL) +
                                 Format(kVerifyPages, 1LL) + Format(kVerifyFree, 0LL) + Format(kVerifyHeight, 1) +
                                 Format(kVerifyFill, 12.5);
    EXPECT_EQ(out, expected);
    // The fill is printed with six decimals and a percent sign.
    EXPECT_NE(out.find(" 12.500000%\n"), std::string::npos);

    // The listing prints each page with its children.
    const std::string listed = Run(1, &records);
    // Page 1 with ten items; since it is a leaf, every child printed is 0.
    std::string line = Format(kVerifyListPage, 1LL, 0LL, 0LL, 10);
    for (int i = 0; i < 10; ++i) line += Format(kVerifyListChild, 0ULL);
    EXPECT_NE(listed.find(std::string(kVerifyTreeTitle) + line + "\n"), std::string::npos) << listed;
}

TEST_F(Verifier, ManyPagesThenEmpty) {
    Open(4);
    // 37 and 200 share no factor, so k * 37 % 200 visits each key 0..199 exactly once, in
    // scrambled order.
    for (int64_t k = 0; k < 200; ++k) ASSERT_EQ(Put(h, (k * 37) % 200, k), 0);
    int64_t records = 0;
    std::string out = Run(1, &records);
    EXPECT_EQ(records, 200);
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    CheckTree(*Tree(h));
    for (int64_t k = 0; k < 200; ++k) ASSERT_EQ(Del(h, k), 0);
    out = Run(0, &records);
    EXPECT_EQ(records, 0);
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    // Once every record is deleted, all blocks except block 0 are free; more than ten freed shows
    // the four-item tree had grown over many pages.
    const long long freed = static_cast<long long>(Tree(h)->TotalBlocks()) - 1;
    EXPECT_GT(freed, 10);
    const std::string tail = std::string(kVerifyEmpty) + Format(kVerifyFree, freed);
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_F(Verifier, ReportsDamage) {
    Open(4);
    for (int64_t k = 1; k <= 30; ++k) ASSERT_EQ(Put(h, k, k), 0);
    CBtTree& t = *Tree(h);
    // Two keys of the leftmost leaf change places, and the root loses its parent link.
    uint64_t leaf = t.RootPage();
    while (U64At(BlockImage(t, leaf), 16) != 0) leaf = U64At(BlockImage(t, leaf), 16);
    {
        // The pin lives inside this block and is released before verification. Swapping keys 0 and
        // 1 breaks order within the leaf, and MarkDirty marks the page as changed.
        CBtPagePin page(&t, leaf);
        std::vector<uint8_t> first(page.Key(0), page.Key(0) + 8);
        std::memcpy(page.Key(0), page.Key(1), 8);
        std::memcpy(page.Key(1), first.data(), 8);
        page.MarkDirty();
    }
    int64_t records = 0;
    const std::string out = Run(0, &records);
    // The swap leaves the count unchanged; only the order finding at index 0 is expected.
    EXPECT_EQ(records, 30);
    EXPECT_NE(out.find(Format(kVerifyKeyOrder, (long long)leaf, 0)), std::string::npos) << out;
}

// Each finding at its bound, one damage at a time on a fresh tree of M = 4
// (so h = 2): a child whose first key equals its separator is out of order,
// a page of h - 1 items underflows and one of exactly h items does not.
TEST_F(Verifier, FindingsAtTheirBounds) {
    struct Case {
        const char* what;
        // Damages the tree; answers the line the report must hold, or must
        // not hold when `absent`.
        std::function<std::string(CBtTree&)> damage;
        bool absent;
    };
    // A non-root leaf holding more than h items.
    const auto fuller_leaf = [](CBtTree& t) {
        // This is a depth-first walk with an explicit stack, where Leftmost() == 0 marks a leaf.
        // It returns the first non-root leaf with more than two items, or 0 if none is found.
        std::vector<uint64_t> pages = {t.RootPage()};
        while (!pages.empty()) {
            const uint64_t a = pages.back();
            pages.pop_back();
            CBtPagePin p(&t, a);
            if (p.Leftmost() == 0) {
                if (a != t.RootPage() && p.Count() > 2) return a;
                continue;
            }
            pages.push_back(p.Leftmost());
            for (int32_t i = 0; i < p.Count(); ++i) pages.push_back(p.Child(i));
        }
        return uint64_t{0};
    };
    // That leaf cut to n items, and the underflow line for it.
    const auto shrink_to = [&](int32_t n) {
        // n is captured by copy because the returned lambda runs after shrink_to has returned.
        return [&, n](CBtTree& t) {
            const uint64_t leaf = fuller_leaf(t);
            CBtPagePin p(&t, leaf);
            // Cutting the count to 1 (h - 1) must produce the underflow line; cutting it to 2 (h)
            // must not.
            p.SetCount(n);
            p.MarkDirty();
            return Format(kVerifyUnderflow, static_cast<long long>(leaf), n);
        };
    };
    const Case cases[] = {
        {"a child's first key equal to its separator",
         [](CBtTree& t) {
             CBtPagePin root(&t, t.RootPage());
             const uint64_t child = root.Child(0);
             CBtPagePin c(&t, child);
             // Child 0's first key becomes equal to the root's first separator, so the verifier
             // must name that child at index 0.
             std::memcpy(c.Key(0), root.Key(0), 8);
             c.MarkDirty();
             return Format(kVerifyOrderNth, static_cast<long long>(child), 0);
         },
         false},
        {"a page of h - 1 items", shrink_to(1), false},
        {"a page of exactly h items", shrink_to(2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reopens the same path as a new file holding keys 1..30, so earlier damage does
        // not carry over.
        Open(4);
        for (int64_t k = 1; k <= 30; ++k) ASSERT_EQ(Put(h, k, k), 0);
        CBtTree& t = *Tree(h);
        // This confirms the shrink cases will find a leaf to cut.
        ASSERT_NE(fuller_leaf(t), 0u);
        const std::string line = c.damage(t);
        int64_t records = 0;
        const std::string out = Run(0, &records);
        // A case marked absent passes only when its line is missing from the report.
        EXPECT_EQ(out.find(line) == std::string::npos, c.absent) << out;
        // Freeing and clearing h here lets the next Open and TearDown each work on their own
        // handle.
        WNB_Free(h);
        h = nullptr;
    }
}

}  // namespace
