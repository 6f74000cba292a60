// The bytes on disk: block sizes, block 0 of a new file, the user area, the
// open modes, the checks of an existing file and the key orders.
#include <bit>

#include "database/bt_messages.hpp"
#include "db_test_util.hpp"

using namespace dbtest;

namespace {

// A database of K = 8, D = 8 holding key 7 -> 70, closed.
std::string SmallDatabase(const std::string& name) {
    const std::string path = TempPath(name);
    WNB_Handle* h = WNB_Alloc();
    // "NT" with an item count of 0 takes the default count. K+D = 16 gives 80 items and blocks of
    // (16+8)*80+32 = 1952 bytes, the size the other tests expect.
    EXPECT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 0, 0), 0);
    EXPECT_EQ(Put(h, 7, 70), 0);
    // Freeing the handle leaves the record on disk: ExistingFileChecks reads back exactly two
    // 1952-byte blocks.
    WNB_Free(h);
    return path;
}

bool HoldsRecord(const std::string& path) {
    WNB_Handle* h = WNB_Alloc();
    int64_t data = 0;
    // The find runs only after a read-only open succeeds. A failed open, a failed find or any data
    // other than 70 gives false.
    const bool ok = WNB_Open(h, path.c_str(), "OR", WNB_SINT64, 8, WNB_SINT64, 8, 0, 0) == 0 &&
                    Op(h, WNB_OP_FIND, 7, &data) == 0 && data == 70;
    WNB_Free(h);
    return ok;
}

TEST(Format, DefaultItemsPerPageAndBlockSize) {
    struct Row {
        uint32_t keyPlusData;
        int32_t items;
        int32_t blockSize;
    };
    // The rows come in pairs at the edges of each band. The count steps through 80, 64, 48, 32,
    // 24, 16 and 8 as K+D reaches 56, 77, 119, 162, 246 and 500. Each block is (K+D+8)*items+32
    // bytes, so 55 gives 63*80+32 = 5072.
    const Row rows[] = {
        {1, 80, 752},    {55, 80, 5072},  {56, 64, 4128},  {76, 64, 5408},   {77, 48, 4112},
        {118, 48, 6080}, {119, 32, 4096}, {161, 32, 5440}, {162, 24, 4112},  {245, 24, 6104},
        {246, 16, 4096}, {499, 16, 8144}, {500, 8, 4096},  {4000, 8, 32096},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CBtTree::DefaultMaxItems(r.keyPlusData), r.items) << r.keyPlusData;
        EXPECT_EQ((static_cast<int32_t>(r.keyPlusData) + 8) * r.items + 32, r.blockSize);
        if (r.keyPlusData < 2) continue;  // a file needs K and D of at least 1
        const std::string path = TempPath("size.wnb");
        WNB_Handle* h = WNB_Alloc();
        // K is 1 and D takes the rest, so K+D equals the row's value; for 55 that is 1 + 54.
        ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", 1, 1, 1, static_cast<int32_t>(r.keyPlusData) - 1, 0, 0), 0);
        EXPECT_EQ(Tree(h)->blockSize, r.blockSize) << r.keyPlusData;
        WNB_Free(h);
    }
    // A caller's odd or zero count takes the default; an even one is kept.
    const std::string path = TempPath("m.wnb");
    WNB_Handle* h = WNB_Alloc();
    // K+D = 12 here, so the default is 80, and the odd count 3 is replaced by it.
    ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", 1, 4, 1, 8, 3, 0), 0);
    EXPECT_EQ(Tree(h)->M, 80);
    WNB_Free(h);
    h = WNB_Alloc();
    ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", 1, 4, 1, 8, 6, 0), 0);
    EXPECT_EQ(Tree(h)->M, 6);
    // The block size follows the caller's count: (12+8)*6+32 = 152.
    EXPECT_EQ(Tree(h)->blockSize, 20 * 6 + 32);
    WNB_Free(h);
}

TEST(Format, NewFileBlockZeroAndUserArea) {
    const std::string path = TempPath("new.wnb");
    WNB_Handle* h = WNB_Alloc();
    ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_UBYTE, 8, WNB_DOUBLE, 8, 0, 0), 0);
    EXPECT_EQ(ReadFile(path).size(), 0u) << "nothing is written before the first write-back";
    // Closing writes back block 0 alone, since the tree holds no record.
    WNB_Close(h);
    // Every byte not set below must stay zero. The identifier starts at byte 0, the block count is
    // at 16, the block size at 32, the key type and size at 56 and 60, the data type and size at
    // 64 and 68, and the items per page at 72.
    std::vector<uint8_t> expected(1952, 0);
    std::memcpy(expected.data(), "Wrenbox", 7);
    PutU64(expected, 8, 1);      // version
    PutU64(expected, 16, 1);     // TotalBocks
    PutU64(expected, 32, 1952);  // BlockByteSize
    PutI32(expected, 56, WNB_UBYTE);
    PutI32(expected, 60, 8);
    PutI32(expected, 64, WNB_DOUBLE);
    PutI32(expected, 68, 8);
    PutI32(expected, 72, 80);
    EXPECT_EQ(ReadFile(path), expected);

    // The area is the last (1952 - 88) / 2 = 932 bytes of block 0; a write is
    // on disk when the call returns, and a long one is cut.
    ASSERT_EQ(WNB_Open(h, path.c_str(), "OW", WNB_UBYTE, 8, WNB_DOUBLE, 8, 0, 0), 0);
    // A size query needs no buffer and returns the area's length.
    EXPECT_EQ(WNB_UserArea(h, nullptr, 0, WNB_AREA_SIZE), 932);
    std::vector<uint8_t> area(2000);
    for (std::size_t i = 0; i < area.size(); ++i) area[i] = static_cast<uint8_t>(i * 7 + 1);
    // Only the first 932 of the 2000 bytes are kept. They fill block 0 from 1952-932 = 1020 to its
    // end.
    ASSERT_EQ(WNB_UserArea(h, area.data(), 2000, WNB_AREA_WRITE), 0);
    const std::vector<uint8_t> disk = ReadFile(path);
    ASSERT_EQ(disk.size(), 1952u);
    EXPECT_TRUE(std::equal(disk.begin() + 1020, disk.end(), area.begin()));
    // The 88 header bytes are unchanged and bytes 88 to 1019 stay zero, so the write touched only
    // the area.
    EXPECT_TRUE(std::equal(disk.begin(), disk.begin() + 88, expected.begin()));
    EXPECT_TRUE(std::all_of(disk.begin() + 88, disk.begin() + 1020, [](uint8_t b) { return b == 0; }));
    WNB_Close(h);
    ASSERT_EQ(WNB_Open(h, path.c_str(), "OR", WNB_UBYTE, 8, WNB_DOUBLE, 8, 0, 0), 0);
    std::vector<uint8_t> back(1000, 0xEE);
    // Mode 0 reads. Asking for 1000 bytes copies only the area's 932.
    ASSERT_EQ(WNB_UserArea(h, back.data(), 1000, 0), 0);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 932, area.begin()));
    EXPECT_EQ(back[932], 0xEE) << "nothing beyond the area is touched";
    WNB_Free(h);
}

TEST(Format, OpenModes) {
    // Each value names what the file must hold once the handle is freed: the record 7 -> 70
    // untouched, a fresh block 0 with no record, or no file at all.
    enum After { kRecord, kEmpty, kNoFile };
    struct Case {
        const char* mode;
        bool exists;
        int32_t code;
        const char* message;
        After after;
    };
    // "NT" truncates, "NW" refuses an existing file, and "OR" creates a missing one. An unknown
    // letter after "O" gets kMsgBadOpenMode, while an unknown first letter or an empty mode gets
    // the undefined-mode text; both return WNB_E_MODE.
    const Case cases[] = {
        {"NT", true, 0, "", kEmpty},
        {"NT", false, 0, "", kEmpty},
        {"NW", true, WNB_E_MODE, kMsgFileExists, kRecord},
        {"NW", false, 0, "", kEmpty},
        {"NX", false, 0, "", kEmpty},
        {"OW", true, 0, "", kRecord},
        {"OR", true, 0, "", kRecord},
        {"OR", false, 0, "", kEmpty},  // a missing file is created
        {"OX", true, WNB_E_MODE, kMsgBadOpenMode, kRecord},
        {"XW", true, WNB_E_MODE, "Undefined open mode specified.", kRecord},
        {"", false, WNB_E_MODE, "Undefined open mode specified.", kNoFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode \"" << c.mode << "\" exists " << c.exists);
        const std::string path = c.exists ? SmallDatabase("mode.wnb") : TempPath("mode.wnb");
        WNB_Handle* h = WNB_Alloc();
        EXPECT_EQ(WNB_Open(h, path.c_str(), c.mode, WNB_SINT64, 8, WNB_SINT64, 8, 0, 0), c.code);
        // The return code is also left in error_code, and the message is empty after a successful
        // open.
        EXPECT_EQ(h->error_code, c.code);
        EXPECT_EQ(Message(h), c.message);
        WNB_Free(h);
        switch (c.after) {
            case kRecord: EXPECT_TRUE(HoldsRecord(path)); break;
            case kEmpty:
                // A newly made file is written back on free as block 0 alone, 1952 bytes, with no
                // record in it.
                EXPECT_EQ(ReadFile(path).size(), 1952u);
                EXPECT_FALSE(HoldsRecord(path));
                break;
            case kNoFile: EXPECT_FALSE(FileExists(path)); break;
        }
    }
}

TEST(Format, RefusedCreationLeavesFilesAlone) {
    struct Case {
        int32_t keySize, dataSize, items;
        int32_t code;
    };
    // An item count of 0 takes the default, but a negative one is refused. {1, 1, 2} gives
    // (1+1+8)*2+32 = 52 bytes. A count of 1 << 30, or sizes of INT32_MAX, put the block size far
    // beyond int32_t's range.
    const Case cases[] = {
        {0, 8, 0, WNB_E_KEY_SIZE},
        {-8, 8, 0, WNB_E_KEY_SIZE},
        {8, 0, 0, WNB_E_DATA_SIZE},
        {8, -1, 0, WNB_E_DATA_SIZE},
        {8, 8, -4, WNB_E_BLOCK_SIZE},
        {8, 8, 1 << 30, WNB_E_BLOCK_SIZE},
        {1, 1, 2, WNB_E_BLOCK_SIZE},  // 52 bytes cannot hold block 0's headers
        {INT32_MAX, INT32_MAX, 0, WNB_E_BLOCK_SIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.keySize << " " << c.dataSize << " " << c.items);
        const std::string existing = SmallDatabase("keep.wnb");
        const std::string fresh = TempPath("fresh.wnb");
        WNB_Handle* h = WNB_Alloc();
        // One handle tries "NT" on an existing database and then "NW" on a new path. The checks
        // after free show that neither refusal touched the disk.
        EXPECT_EQ(WNB_Open(h, existing.c_str(), "NT", WNB_SINT64, c.keySize, WNB_SINT64, c.dataSize, c.items, 0),
                  c.code);
        EXPECT_EQ(WNB_Open(h, fresh.c_str(), "NW", WNB_SINT64, c.keySize, WNB_SINT64, c.dataSize, c.items, 0), c.code);
        // After both refusals the handle stays unopened.
        EXPECT_EQ(WNB_IO_CALL(WNB_OP_FIRST, h, nullptr, 0, nullptr, 0), WNB_E_NOT_OPEN);
        WNB_Free(h);
        EXPECT_TRUE(HoldsRecord(existing));
        EXPECT_FALSE(FileExists(fresh));
    }
}

TEST(Format, ExistingFileChecks) {
    const int64_t total = 2;  // block 0 and the root leaf
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
        int32_t keyType, keySize, dataSize;
        int32_t code;
        const char* message;
    };
    // Each damage edits a closed two-block file in block 0: the block count at 16, the free chain
    // top at 24, the block size at 32, the root page at 48 and the items per page at 72. A value
    // equal to total, 2, is refused for the chain top and the root. A null message skips the
    // message check.
    const Case cases[] = {
        {"30 bytes", [](std::vector<uint8_t>& b) { b.resize(30); }, 8, 8, 8, WNB_E_HEADER, kMsgHeaderRead},
        {"ends inside block 0", [](std::vector<uint8_t>& b) { b.resize(100); }, 8, 8, 8, WNB_E_READ, nullptr},
        {"identifier", [](std::vector<uint8_t>& b) { b[5] = 'a'; }, 8, 8, 8, WNB_E_DAMAGED, kMsgBadId},
        {"short file with a wrong identifier: block 0 is read first",
         [](std::vector<uint8_t>& b) {
             // With both faults present, the short read is reported, so block 0 is read in full
             // before its identifier is checked.
             b[5] = 'a';
             b.resize(100);
         },
         8, 8, 8, WNB_E_READ, nullptr},
        {"no blocks", [](std::vector<uint8_t>& b) { PutU64(b, 16, 0); }, 8, 8, 8, WNB_E_DAMAGED, kMsgBadTotalBlocks},
        {"free chain top", [](std::vector<uint8_t>& b) { PutU64(b, 24, total); }, 8, 8, 8, WNB_E_DAMAGED,
         kMsgBadTopDeleted},
        {"block size 0", [](std::vector<uint8_t>& b) { PutU64(b, 32, 0); }, 8, 8, 8, WNB_E_BLOCK_SIZE,
         kMsgBadBlockByteSize},
        {"block size 40", [](std::vector<uint8_t>& b) { PutU64(b, 32, 40); }, 8, 8, 8, WNB_E_DAMAGED,
         kMsgBadBlockByteSize},
        {"block size not S*M+32", [](std::vector<uint8_t>& b) { PutU64(b, 32, 1984); }, 8, 8, 8, WNB_E_DAMAGED,
         nullptr},
        {"odd items per page", [](std::vector<uint8_t>& b) { PutI32(b, 72, 79); }, 8, 8, 8, WNB_E_DAMAGED,
         kMsgBadMaxItems},
        {"root past the file", [](std::vector<uint8_t>& b) { PutU64(b, 48, total); }, 8, 8, 8, WNB_E_DAMAGED,
         kMsgBadRootPage},
        {"key type", nullptr, 7, 8, 8, WNB_E_KEY_TYPE, kMsgKeyTypeMismatch},
        {"key size", nullptr, 8, 4, 8, WNB_E_KEY_SIZE, kMsgKeySizeMismatch},
        {"data size", nullptr, 8, 8, 16, WNB_E_KEY_SIZE, kMsgDataSizeMismatch},
        {"block size read as its low 32 bits",
         [](std::vector<uint8_t>& b) { PutU64(b, 32, (uint64_t{1} << 32) + 1952); }, 8, 8, 8, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = SmallDatabase("check.wnb");
        std::vector<uint8_t> bytes = ReadFile(path);
        // SmallDatabase leaves exactly two blocks: block 0 and the root leaf.
        ASSERT_EQ(bytes.size(), 2 * 1952u);
        if (c.damage != nullptr) c.damage(bytes);
        WriteFile(path, bytes);
        // Writable and read-only opens must give the same result, and neither may rewrite the
        // file. For the last case the high 32 bits of the block-size field are ignored, and the
        // file opens as 1952.
        for (const char* mode : {"OW", "OR"}) {
            WNB_Handle* h = WNB_Alloc();
            EXPECT_EQ(WNB_Open(h, path.c_str(), mode, c.keyType, c.keySize, WNB_SINT64, c.dataSize, 0, 0), c.code);
            EXPECT_TRUE(c.message == nullptr || Message(h) == c.message) << Message(h);
            if (c.code == 0) {
                int64_t data = 0;
                EXPECT_EQ(Op(h, WNB_OP_FIND, 7, &data), 0);
                EXPECT_EQ(data, 70);
            } else {
                // A refused open leaves the handle unusable for record calls.
                EXPECT_EQ(WNB_IO_CALL(WNB_OP_FIRST, h, nullptr, 0, nullptr, 0), WNB_E_NOT_OPEN);
            }
            WNB_Free(h);
            EXPECT_EQ(ReadFile(path), bytes) << "the open changes nothing";
        }
    }
}

TEST(Format, KeyOrders) {
    struct Case {
        int32_t type;
        int32_t keySize;
        std::vector<uint8_t> low, high;  // high > low, or equal keys when `same`
        bool same;
    };
    // bytesOf joins each argument's raw bytes in native order. The comma fold calls the lambda
    // left to right, so bytesOf(a, b) yields a's bytes followed by b's.
    auto bytesOf = [](auto... v) {
        std::vector<uint8_t> out;
        (
            [&](auto x) {
                uint8_t raw[sizeof x];
                std::memcpy(raw, &x, sizeof x);
                out.insert(out.end(), raw, raw + sizeof x);
            }(v),
            ...);
        return out;
    };
    const double nan = std::bit_cast<double>(UINT64_C(0x7FF8000000000001));
    // Keys compare one element at a time by their type. Unsigned types treat 0xFF and 0x8000 as
    // large, signed types treat them as negative, and -0.0 equals 0.0. Complex keys compare the
    // real part before the imaginary one. String units compare as unsigned 16-bit values, so 'A'
    // sorts below 0xFF41.
    const Case cases[] = {
        {WNB_UBYTE, 2, {0x01, 0xFF}, {0xFF, 0x00}, false},
        {WNB_SBYTE, 1, {0xFF}, {0x01}, false},
        {WNB_USHORT, 2, bytesOf(uint16_t{2}), bytesOf(uint16_t{0x8000}), false},
        {WNB_SSHORT, 2, bytesOf(int16_t{-2}), bytesOf(int16_t{1}), false},
        {WNB_UINT, 4, bytesOf(uint32_t{0x00FFFFFF}), bytesOf(uint32_t{0x80000000}), false},
        {WNB_SINT, 4, bytesOf(int32_t{INT32_MIN}), bytesOf(int32_t{-1}), false},
        {WNB_SINT, 6, {1, 0, 0, 0, 9, 9}, {1, 0, 0, 0, 1, 1}, true},  // the last two bytes take no part
        {WNB_UINT64, 8, bytesOf(uint64_t{1} << 62), bytesOf(uint64_t{1} << 63), false},
        {WNB_SINT64, 8, bytesOf(int64_t{INT64_MIN}), bytesOf(int64_t{0}), false},
        {WNB_FLOAT, 4, bytesOf(-1.5f), bytesOf(0.25f), false},
        {WNB_DOUBLE, 8, bytesOf(-0.0), bytesOf(0.0), true},
        {WNB_DOUBLE, 16, bytesOf(nan, 1.0), bytesOf(2.0, 3.0), false},  // NaN ties, the next element decides
        {WNB_COMPLEX, 16, bytesOf(1.0, 5.0), bytesOf(2.0, -5.0), false},
        {WNB_COMPLEX, 16, bytesOf(1.0, -5.0), bytesOf(1.0, 5.0), false},
        {WNB_STRING, 4, bytesOf(uint16_t{'A'}, uint16_t{'Z'}), bytesOf(uint16_t{0xFF41}, uint16_t{'A'}), false},
        {13, 2, {0x00, 0xFF}, {0x80, 0x00}, false},  // unknown types compare bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " size " << c.keySize);
        const std::string path = TempPath("order.wnb");
        WNB_Handle* h = WNB_Alloc();
        // The data is type 1 with size 1, so only the key decides the order.
        ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", c.type, c.keySize, 1, 1, 0, 0), 0);
        std::vector<uint8_t> high = c.high, low = c.low;
        uint8_t data = 1;
        // The high key goes in first, so finding the low key first proves that order and not
        // insertion decides.
        ASSERT_EQ(WNB_IO_CALL(WNB_OP_INSERT, h, high.data(), static_cast<uint32_t>(high.size()), &data, 1), 0);
        // The second insert returns 1 when the two keys compare equal.
        EXPECT_EQ(WNB_IO_CALL(WNB_OP_INSERT, h, low.data(), static_cast<uint32_t>(low.size()), &data, 1),
                  c.same ? 1 : 0);
        std::vector<uint8_t> first(static_cast<std::size_t>(c.keySize));
        ASSERT_EQ(WNB_IO_CALL(WNB_OP_FIRST, h, first.data(), static_cast<uint32_t>(first.size()), nullptr, 0), 0);
        // With equal keys only the first insert is stored, so FIRST returns high.
        EXPECT_EQ(first, c.same ? high : low);
        WNB_Free(h);
    }
}

}  // namespace
