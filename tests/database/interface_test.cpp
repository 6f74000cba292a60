// The WNB_ exports: the key and data rules, the record operations' results,
// field operations, messages, and the refusal of bad calls without change.
#include "database/bt_messages.hpp"
#include "db_test_util.hpp"
#include "kit/service.hpp"

using namespace dbtest;

namespace {

// The fixture keeps one path and one handle across Open calls, so an Open after WNB_Close reopens
// the same file through the same handle. The data type is always WNB_UBYTE.
class Db : public ::testing::Test {
protected:
    void Open(int32_t keyType, int32_t k, int32_t d, const char* mode = "NT") {
        if (path.empty()) path = TempPath("db.wnb");
        if (h == nullptr) h = WNB_Alloc();
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(WNB_Open(h, path.c_str(), mode, keyType, k, WNB_UBYTE, d, 0, 0), 0) << Message(h);
    }
    // TearDown frees the handle even when no test opened one; WNB_Free accepts nullptr, as
    // BadCallsAreRefusedWithoutChange checks.
    void TearDown() override { WNB_Free(h); }
    // The const is cast away only to fit the export's signature.
    int32_t Call(int32_t op, const void* key, uint32_t keyLength, void* data, uint32_t dataLength) {
        return WNB_IO_CALL(op, h, const_cast<void*>(key), keyLength, data, dataLength);
    }
    std::string path;
    WNB_Handle* h = nullptr;
};

TEST_F(Db, KeysAndDataArePaddedOrCut) {
    Open(WNB_UBYTE, 4, 6);
    const uint8_t shortKey[2] = {1, 2};
    const uint8_t longData[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The key is padded to {1, 2, 0, 0} and the data is cut to its first 6 bytes.
    ASSERT_EQ(Call(WNB_OP_INSERT, shortKey, 2, const_cast<uint8_t*>(longData), 9), 0);
    uint8_t data[8];
    std::memset(data, 0xEE, sizeof data);
    // FIND copies only the 6 stored bytes into the 8-byte buffer.
    ASSERT_EQ(Call(WNB_OP_FIND, shortKey, 2, data, 8), 0);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0xEE, 0xEE}));
    uint8_t key[6];
    std::memset(key, 0xEE, sizeof key);
    // FIRST writes only the 4 key bytes.
    ASSERT_EQ(Call(WNB_OP_FIRST, key, 6, nullptr, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(key, key + 6), (std::vector<uint8_t>{1, 2, 0, 0, 0xEE, 0xEE}));
    const uint8_t longKey[6] = {1, 2, 0, 0, 7, 7};  // cut to its first four bytes: the same key
    EXPECT_EQ(Call(WNB_OP_INSERT, longKey, 6, nullptr, 0), 1);
    // Short data, or none, is padded with zeros.
    ASSERT_EQ(Call(WNB_OP_UPSERT, shortKey, 2, const_cast<uint8_t*>(longData), 2), 0);
    ASSERT_EQ(Call(WNB_OP_FIND, shortKey, 2, data, 6), 0);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 6), (std::vector<uint8_t>{1, 2, 0, 0, 0, 0}));
    // UPDATE with no data sets all six stored bytes to zero.
    ASSERT_EQ(Call(WNB_OP_UPDATE, shortKey, 2, nullptr, 0), 0);
    ASSERT_EQ(Call(WNB_OP_FIND, shortKey, 2, data, 1), 0);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[1], 2) << "only the caller's length is copied out";
}

TEST_F(Db, RecordOperationResults) {
    Open(WNB_SINT64, 8, 8);
    // On an empty tree, FIRST and LAST give 4, NEXT and PREV give 3 and CURRENT gives 2. Find,
    // update and delete of a missing key give 2.
    EXPECT_EQ(Cursor(h, WNB_OP_FIRST).status, 4);
    EXPECT_EQ(Cursor(h, WNB_OP_LAST).status, 4);
    EXPECT_EQ(Cursor(h, WNB_OP_NEXT).status, 3);
    EXPECT_EQ(Cursor(h, WNB_OP_PREV).status, 3);
    EXPECT_EQ(Cursor(h, WNB_OP_CURRENT).status, 2);
    int64_t data = 5;
    EXPECT_EQ(Op(h, WNB_OP_FIND, 1, &data), 2);
    EXPECT_EQ(Op(h, WNB_OP_UPDATE, 1, &data), 2);
    EXPECT_EQ(Del(h, 1), 2);

    // Upsert into an empty tree inserts and puts the cursor on the record.
    data = 10;
    EXPECT_EQ(Op(h, WNB_OP_UPSERT, 1, &data), 0);
    EXPECT_EQ(Cursor(h, WNB_OP_CURRENT).data, 10);
    EXPECT_EQ(Put(h, 2, 20), 0);
    // A duplicate insert returns 1.
    EXPECT_EQ(Put(h, 2, 99), 1);
    // Current reads no page: it returns what the refused insert left in the buffers.
    Step cur = Cursor(h, WNB_OP_CURRENT);
    EXPECT_EQ(cur.key, 2);
    EXPECT_EQ(cur.data, 99);
    EXPECT_EQ(Op(h, WNB_OP_FIND, 2, &data), 0);
    EXPECT_EQ(data, 20) << "a refused insert leaves the stored data";
    data = 21;
    EXPECT_EQ(Op(h, WNB_OP_UPSERT, 2, &data), 0);
    EXPECT_EQ(Op(h, WNB_OP_FIND, 2, &data), 0);
    EXPECT_EQ(data, 21);
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_FIND, h, &cur.key, 8, nullptr, 8), 0) << "a find may skip the data";

    // After a failed find, Current returns the searched key and the old data.
    int64_t missing = 7;
    EXPECT_EQ(Op(h, WNB_OP_FIND, missing, &data), 2);
    cur = Cursor(h, WNB_OP_CURRENT);
    // After a failed find, Current returns 0 from the buffers: key 7, and data 21 from the earlier
    // find of key 2.
    EXPECT_EQ(cur.status, 0);
    EXPECT_EQ(cur.key, 7);
    EXPECT_EQ(cur.data, 21);
    EXPECT_EQ(Del(h, 2), 0);
    // After key 2 is deleted, Current reports 2 and Next reports 3, though key 1 remains. An
    // update of key 1 still succeeds.
    EXPECT_EQ(Cursor(h, WNB_OP_CURRENT).status, 2);
    EXPECT_EQ(Cursor(h, WNB_OP_NEXT).status, 3);
    data = 11;
    EXPECT_EQ(Op(h, WNB_OP_UPDATE, 1, &data), 0);
    EXPECT_EQ(Cursor(h, WNB_OP_FIRST).data, 11);
}

TEST_F(Db, FieldOperations) {
    Open(WNB_SINT64, 8, 16);
    // With D = 16, offsets 0 to 15 are accepted; 16 and -1 leave 10 in place.
    WNB_SetFieldOffset(h, 10);
    EXPECT_EQ(WNB_GetFieldOffset(h), 10);
    WNB_SetFieldOffset(h, 16);
    WNB_SetFieldOffset(h, -1);
    EXPECT_EQ(WNB_GetFieldOffset(h), 10) << "offsets outside the data are ignored";

    int64_t key = 3;
    uint8_t field[20];
    for (int i = 0; i < 20; ++i) field[i] = static_cast<uint8_t>(100 + i);
    // A field read on a missing key returns 2.
    EXPECT_EQ(Call(WNB_OP_READ_FIELD, &key, 8, field, 20), 2);
    // A field write on a missing key inserts zero data with the field in place.
    ASSERT_EQ(Call(WNB_OP_WRITE_FIELD, &key, 8, field, 20), 0);
    uint8_t data[16];
    ASSERT_EQ(Call(WNB_OP_FIND, &key, 8, data, 16), 0);
    // Only 16-10 = 6 of the 20 field bytes fit: bytes 10 to 15 get 100 to 105 and the rest are
    // zero.
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 101, 102, 103, 104, 105};
    EXPECT_EQ(std::vector<uint8_t>(data, data + 16), expected);
    uint8_t out[20];
    std::memset(out, 0xEE, sizeof out);
    // The read copies the same 6 bytes and leaves the rest of the 20-byte buffer alone.
    ASSERT_EQ(Call(WNB_OP_READ_FIELD, &key, 8, out, 20), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 7), (std::vector<uint8_t>{100, 101, 102, 103, 104, 105, 0xEE}));
    const uint8_t two[2] = {7, 8};
    // A 2-byte write changes only bytes 10 and 11; byte 12 keeps 102.
    ASSERT_EQ(Call(WNB_OP_WRITE_FIELD, &key, 8, const_cast<uint8_t*>(two), 2), 0);
    ASSERT_EQ(Call(WNB_OP_FIND, &key, 8, data, 16), 0);
    EXPECT_EQ(data[10], 7);
    EXPECT_EQ(data[11], 8);
    EXPECT_EQ(data[12], 102);
    // A new open keeps the offset.
    WNB_Close(h);
    Open(WNB_SINT64, 8, 16, "OW");
    EXPECT_EQ(WNB_GetFieldOffset(h), 10);
}

TEST_F(Db, MessagesAndErrorFields) {
    Open(WNB_SINT64, 8, 8);
    WNB_Close(h);
    // A failed open records code, message, source and line.
    EXPECT_EQ(WNB_Open(h, path.c_str(), "OW", WNB_SINT64, 4, WNB_UBYTE, 8, 0, 0), WNB_E_KEY_SIZE);
    EXPECT_EQ(h->error_code, WNB_E_KEY_SIZE);
    EXPECT_STREQ(h->error_file, "BT_PageIo");
    EXPECT_EQ(h->error_line, 195);
    const std::string full = kMsgKeySizeMismatch;
    EXPECT_EQ(Message(h), full);
    char small[10];
    // A 10-byte buffer gets 9 characters and a terminator, and the call returns 9. A zero length
    // or a null buffer returns 0.
    EXPECT_EQ(WNB_GetMsg(h, small, 10), 9);
    EXPECT_EQ(std::string(small), full.substr(0, 9));
    EXPECT_EQ(WNB_GetMsg(h, small, 0), 0);
    EXPECT_EQ(WNB_GetMsg(h, nullptr, 10), 0);
    char big[100];
    EXPECT_EQ(WNB_GetMsg(h, big, 100), static_cast<int32_t>(full.size()));
    // A successful open clears them.
    Open(WNB_SINT64, 8, 8, "OW");
    EXPECT_EQ(h->error_code, 0);
    EXPECT_EQ(Message(h), "");
}

TEST_F(Db, BadCallsAreRefusedWithoutChange) {
    // Null handles.
    int64_t key = 1, data = 1;
    // With a null handle, the calls that return a code give WNB_E_HANDLE, GetMsg and
    // GetFieldOffset give 0, and the void calls must simply return.
    EXPECT_EQ(WNB_Open(nullptr, "x", "NT", 8, 8, 8, 8, 0, 0), WNB_E_HANDLE);
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_INSERT, nullptr, &key, 8, &data, 8), WNB_E_HANDLE);
    EXPECT_EQ(WNB_UserArea(nullptr, &data, 8, 0), WNB_E_HANDLE);
    EXPECT_EQ(WNB_Verify(nullptr, 0), WNB_E_HANDLE);
    EXPECT_EQ(WNB_GetMsg(nullptr, nullptr, 0), 0);
    EXPECT_EQ(WNB_GetFieldOffset(nullptr), 0);
    WNB_SetFieldOffset(nullptr, 1);
    WNB_Flush(nullptr);
    WNB_Close(nullptr);
    WNB_Free(nullptr);

    // A handle that was never opened, then one that was closed.
    h = WNB_Alloc();
    // Round 0 uses a handle that was never opened. Round 1 uses it after opening, putting 1 -> 10
    // and closing. Both rounds must give the same refusals.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Put(h, 1, 1), WNB_E_NOT_OPEN);
        EXPECT_EQ(h->error_code, WNB_E_NOT_OPEN);
        EXPECT_EQ(Cursor(h, WNB_OP_FIRST).status, WNB_E_NOT_OPEN);
        EXPECT_EQ(WNB_UserArea(h, &data, 8, WNB_AREA_SIZE), WNB_E_NOT_OPEN);
        EXPECT_EQ(WNB_Verify(h, 0), WNB_E_NOT_OPEN);
        WNB_Flush(h);  // keeps the last failure
        EXPECT_EQ(h->error_code, WNB_E_NOT_OPEN);
        if (round == 0) {
            Open(WNB_SINT64, 8, 8);
            ASSERT_EQ(Put(h, 1, 10), 0);
            WNB_Close(h);
        }
    }
    // A null path or mode gives WNB_E_ARGUMENT and leaves the handle closed, so the next Open
    // succeeds.
    EXPECT_EQ(WNB_Open(h, nullptr, "NT", 8, 8, 8, 8, 0, 0), WNB_E_ARGUMENT);
    EXPECT_EQ(WNB_Open(h, path.c_str(), nullptr, 8, 8, 8, 8, 0, 0), WNB_E_ARGUMENT);

    Open(WNB_SINT64, 8, 8, "OW");
    // The snapshot lets the end of the test show that no refused call changed the file.
    const std::vector<uint8_t> before = ReadFile(path);
    struct Case {
        int32_t op;
        void* key;
        uint32_t keyLength;
        void* data;
        uint32_t dataLength;
        int32_t code;
    };
    // Op codes -1, 12 and INT32_MIN are refused. A null key is refused even for FIRST, which only
    // writes a key. Field operations need a data buffer, though FIND accepts null data.
    const Case cases[] = {
        {-1, &key, 8, &data, 8, WNB_E_ARGUMENT},
        {12, &key, 8, &data, 8, WNB_E_ARGUMENT},
        {INT32_MIN, &key, 8, &data, 8, WNB_E_ARGUMENT},
        {WNB_OP_INSERT, nullptr, 8, &data, 8, WNB_E_ARGUMENT},
        {WNB_OP_DELETE, nullptr, 8, nullptr, 0, WNB_E_ARGUMENT},
        {WNB_OP_FIRST, nullptr, 8, &data, 8, WNB_E_ARGUMENT},
        {WNB_OP_READ_FIELD, &key, 8, nullptr, 8, WNB_E_ARGUMENT},
        {WNB_OP_WRITE_FIELD, &key, 8, nullptr, 8, WNB_E_ARGUMENT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WNB_IO_CALL(c.op, h, c.key, c.keyLength, c.data, c.dataLength), c.code) << c.op;
        EXPECT_EQ(h->error_code, c.code);
        // Argument refusals record this error_file, unlike the open failure in
        // MessagesAndErrorFields.
        EXPECT_STREQ(h->error_file, "Wrenbox");
    }
    EXPECT_EQ(WNB_UserArea(h, &data, -1, 0), WNB_E_ARGUMENT);
    EXPECT_EQ(WNB_UserArea(h, nullptr, 8, WNB_AREA_WRITE), WNB_E_ARGUMENT);
    // A null buffer with length 0 and read mode is accepted.
    EXPECT_EQ(WNB_UserArea(h, nullptr, 0, 0), 0);

    // A second open leaves the open file and its buffers alone.
    uint8_t* keys = h->key_buffer;
    // An open on a handle that is already open returns WNB_E_HANDLE and keeps the open file and
    // the key buffer.
    EXPECT_EQ(WNB_Open(h, TempPath("other.wnb").c_str(), "NT", WNB_UBYTE, 2, WNB_UBYTE, 2, 0, 0), WNB_E_HANDLE);
    EXPECT_EQ(Message(h), kMsgAlreadyOpen);
    EXPECT_EQ(h->key_buffer, keys);
    EXPECT_EQ(Op(h, WNB_OP_FIND, 1, &data), 0);
    EXPECT_EQ(data, 10);
    WNB_Close(h);
    // Neither the refused calls nor the close changed any byte.
    EXPECT_EQ(ReadFile(path), before);
}

TEST_F(Db, ReadOnlyHandleRefusesWrites) {
    Open(WNB_SINT64, 8, 8);
    ASSERT_EQ(Put(h, 1, 10), 0);
    WNB_Close(h);
    const std::vector<uint8_t> before = ReadFile(path);
    Open(WNB_SINT64, 8, 8, "OR");
    int64_t key = 1, data = 5;
    for (int32_t op : {WNB_OP_INSERT, WNB_OP_UPSERT, WNB_OP_DELETE, WNB_OP_WRITE_FIELD, WNB_OP_UPDATE}) {
        // The insert uses the new key 2, so its refusal is not a duplicate. The others use the
        // stored key 1, so WNB_E_WRITE comes from the read-only mode and not from a missing key.
        key = op == WNB_OP_INSERT ? 2 : 1;
        EXPECT_EQ(WNB_IO_CALL(op, h, &key, 8, &data, 8), WNB_E_WRITE) << op;
    }
    EXPECT_EQ(WNB_UserArea(h, &data, 8, WNB_AREA_WRITE), WNB_E_WRITE);
    // Reading goes on as before.
    EXPECT_EQ(Op(h, WNB_OP_FIND, 1, &data), 0);
    EXPECT_EQ(data, 10);
    EXPECT_EQ(Cursor(h, WNB_OP_LAST).key, 1);
    EXPECT_EQ(WNB_UserArea(h, &data, 8, 0), 0);
    WNB_Flush(h);
    WNB_Close(h);
    // Flush and close on a read-only handle leave error_code at 0 and write nothing.
    EXPECT_EQ(h->error_code, 0);
    EXPECT_EQ(ReadFile(path), before);
}

TEST_F(Db, FailedAllocations) {
    kit::FailNextAllocations(2);  // the allocator is asked twice per block
    // Two failing allocations make WNB_Alloc return null.
    EXPECT_EQ(WNB_Alloc(), nullptr);

    // A refused "NT" on an existing database leaves it whole.
    Open(WNB_SINT64, 8, 8);
    ASSERT_EQ(Put(h, 1, 10), 0);
    WNB_Close(h);
    const std::vector<uint8_t> before = ReadFile(path);
    kit::FailNextAllocations(2);
    // The file is unchanged afterwards, so the refused "NT" did not truncate it.
    EXPECT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_UBYTE, 8, 0, 0), WNB_E_MEMORY);
    // Clears the failure count, so later allocations succeed.
    kit::FailNextAllocations(0);
    EXPECT_EQ(ReadFile(path), before);
    // After the failed open the handle is not open.
    EXPECT_EQ(Put(h, 2, 2), WNB_E_NOT_OPEN);
    Open(WNB_SINT64, 8, 8, "OW");
    int64_t data = 0;
    EXPECT_EQ(Op(h, WNB_OP_FIND, 1, &data), 0);
    EXPECT_EQ(data, 10);
}

}  // namespace
