// The database's exports: the WNB_ handle, the record operations selected by
// WNB_IO_CALL, the user area, messages and reports. Every export catches the
// failures of the layers below at its edge and copies them into the handle;
// nothing is thrown past it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "database/bt_messages.hpp"
#include "database/bt_pageio.hpp"
#include "frame/frame.hpp"
#include "zel/zel_database.h"

using namespace wnb;

namespace {

CBtTree* TreeOf(WNB_Handle* h) { return static_cast<CBtTree*>(h->tree); }

// A handle counts only when it is non-null, carries WNB_KIND and holds a tree. WNB_Alloc sets
// these and WNB_Free clears them. Every export checks this first and returns WNB_E_HANDLE, 0 or
// nothing, without touching the handle's error fields.
bool IsHandle(const WNB_Handle* h) { return h != nullptr && h->kind == WNB_KIND && h->tree != nullptr; }

void CopyText(char* to, const char* from) {
    if (from == nullptr) from = "";
    // At most 510 bytes are copied, then a terminator, so the destination must hold 511 bytes. A
    // 600-byte message keeps its first 510 bytes, and a null source becomes an empty string.
    const std::size_t n = std::min<std::size_t>(std::strlen(from), 510);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// WNB_Open and WNB_UserArea call this before their work, so a later success leaves no earlier
// message behind.
void ClearError(WNB_Handle* h) {
    h->error_code = 0;
    h->error_line = 0;
    h->error_message[0] = '\0';
    h->error_file[0] = '\0';
}

// The exception's text, place and code go into the handle before the exception is disposed. Its
// code becomes the export's return value.
int32_t WnbStoreError(CBtreeException* e, WNB_Handle* h) {
    CopyText(h->error_message, e->message);
    CopyText(h->error_file, e->file);
    h->error_line = e->line;
    h->error_code = e->code;
    BtDispose(e);
    return h->error_code;
}

// Runs an export's body; a failure of any layer ends up in the handle.
template <class Body>
int64_t Guarded(WNB_Handle* h, Body&& body) {
    try {
        return body();
    } catch (CBtreeException* e) {
        return WnbStoreError(e, h);
    } catch (...) {  // the runtime's own allocation failures (std::bad_alloc)
        // Any exception other than a CBtreeException is reported with the out-of-memory entry,
        // whatever it actually was.
        CopyText(h->error_message, kFailOutOfMemory.message);
        CopyText(h->error_file, kFailOutOfMemory.source);
        h->error_line = kFailOutOfMemory.line;
        h->error_code = kFailOutOfMemory.code;
        return kFailOutOfMemory.code;
    }
}

void RequireOpen(WNB_Handle* h) {
    // Both conditions are needed: the tree must report open, and key_buffer must be set. WNB_Open
    // sets key_buffer only after a successful open, and WNB_Close nulls it.
    if (!TreeOf(h)->IsOpen() || h->key_buffer == nullptr) BtThrow(kFailNotOpen);
}

// ---------------------------------------------------------------------------
// Record operations

struct Call {
    WNB_Handle* h;
    CBtTree* tree;
    uint8_t* key;
    uint32_t keyLength;
    uint8_t* data;
    uint32_t dataLength;

    // The handle's key and data buffers are exactly K and D bytes long, as the padding below
    // relies on.
    uint32_t K() const { return static_cast<uint32_t>(tree->K); }
    uint32_t D() const { return static_cast<uint32_t>(tree->D); }

    // A short key or data is padded with zero bytes, a long one cut.
    void KeyIn() const {
        // With K = 8, a 3-byte key copies 3 bytes and zeroes 5, while a 12-byte key copies only
        // its first 8.
        const uint32_t n = std::min(keyLength, K());
        if (n > 0) std::memcpy(h->key_buffer, key, n);
        std::memset(h->key_buffer + n, 0, K() - n);
    }
    void DataIn() const {
        // A null data pointer is treated as length 0, so the data buffer becomes all zeros.
        const uint32_t m = data != nullptr ? std::min(dataLength, D()) : 0;
        if (m > 0) std::memcpy(h->data_buffer, data, m);
        std::memset(h->data_buffer + m, 0, D() - m);
    }
    void Out() const {
        // Copying back min(keyLength, K) bytes keeps the caller's key buffer from being overrun; a
        // 3-byte buffer with K = 8 gets only the first 3 bytes.
        const uint32_t n = std::min(keyLength, K());
        if (n > 0) std::memcpy(key, h->key_buffer, n);
        DataOut();
    }
    void DataOut() const {
        const uint32_t m = std::min(dataLength, D());
        if (data != nullptr && m > 0) std::memcpy(data, h->data_buffer, m);
    }
    // Bytes of the field operations: from the field offset to the end of the data.
    uint32_t FieldLength() const {
        const uint32_t offset = static_cast<uint32_t>(h->field_offset);
        // The result keeps offset plus length within D. With D = 100, offset 90 and dataLength 20
        // it yields 10, and an offset of 100 or more yields 0.
        return offset >= D() ? 0 : std::min(dataLength, D() - offset);
    }
};

int32_t WnbOpInsert(const Call& c) {
    c.KeyIn();
    c.DataIn();
    return c.tree->Insert(c.h->key_buffer, c.h->data_buffer);
}

int32_t WnbOpFind(const Call& c) {
    c.KeyIn();
    const int32_t r = c.tree->FindData(c.h->key_buffer, c.h->data_buffer);
    // The caller's data is written only when the lookup returns 0; on any other result it stays
    // untouched.
    if (r == 0) c.DataOut();
    return r;
}

int32_t WnbOpUpsert(const Call& c) {
    c.KeyIn();
    c.DataIn();
    return c.tree->Upsert(c.h->key_buffer, c.h->data_buffer);
}

int32_t WnbOpDelete(const Call& c) {
    c.KeyIn();
    return c.tree->Delete(c.h->key_buffer);
}

template <int32_t (CBtTree::*Step)(uint8_t*, uint8_t*)>
int32_t WnbOpCursor(const Call& c) {
    // The tree step fills both handle buffers, and the caller gets the key and data only when the
    // step returns 0.
    const int32_t r = (c.tree->*Step)(c.h->key_buffer, c.h->data_buffer);
    if (r == 0) c.Out();
    return r;
}

int32_t WnbOpCurrent(const Call& c) {
    // A cursorPage of 0 is taken as no current record: 2 is returned and the caller's buffers are
    // left alone.
    if (c.tree->cursorPage == 0) return 2;
    c.Out();
    return 0;
}

int32_t WnbOpReadField(const Call& c) {
    c.KeyIn();
    // The field is read straight into the caller's data pointer rather than through data_buffer.
    return c.tree->ReadField(c.h->key_buffer, c.data, static_cast<uint32_t>(c.h->field_offset), c.FieldLength());
}

int32_t WnbOpWriteField(const Call& c) {
    c.KeyIn();
    const uint32_t offset = static_cast<uint32_t>(c.h->field_offset);
    const uint32_t length = c.FieldLength();
    const int32_t r = c.tree->WriteField(c.h->key_buffer, c.data, offset, length);
    // Only result 2 leads to the insert below; every other result of WriteField is returned as it
    // is.
    if (r != 2) return r;
    // A missing record is inserted with the field in otherwise zero data.
    std::memset(c.h->data_buffer, 0, c.D());
    // FieldLength guarantees offset + length <= D, so this copy stays inside data_buffer.
    if (length > 0) std::memcpy(c.h->data_buffer + offset, c.data, length);
    return c.tree->Insert(c.h->key_buffer, c.h->data_buffer);
}

int32_t WnbOpUpdate(const Call& c) {
    c.KeyIn();
    c.DataIn();
    return c.tree->Update(c.h->key_buffer, c.h->data_buffer);
}

// One row per operation code: the handler, and whether it changes the file
// (refused on a read-only handle).
struct WnbOp {
    int32_t code;
    int32_t (*handler)(const Call&);
    bool writes;
};

// Rows must stay in operation-code order, because WNB_IO_CALL indexes this array by the code.
constexpr WnbOp WnbOpTable[] = {
    {WNB_OP_INSERT, WnbOpInsert, true},
    {WNB_OP_FIND, WnbOpFind, false},
    {WNB_OP_UPSERT, WnbOpUpsert, true},
    {WNB_OP_DELETE, WnbOpDelete, true},
    {WNB_OP_FIRST, WnbOpCursor<&CBtTree::First>, false},
    {WNB_OP_LAST, WnbOpCursor<&CBtTree::Last>, false},
    {WNB_OP_NEXT, WnbOpCursor<&CBtTree::Next>, false},
    {WNB_OP_PREV, WnbOpCursor<&CBtTree::Prev>, false},
    {WNB_OP_CURRENT, WnbOpCurrent, false},
    {WNB_OP_READ_FIELD, WnbOpReadField, false},
    {WNB_OP_WRITE_FIELD, WnbOpWriteField, true},
    {WNB_OP_UPDATE, WnbOpUpdate, true},
};
constexpr int32_t kOpCount = static_cast<int32_t>(std::size(WnbOpTable));

// Row i must carry code i. Reordering or leaving out a row fails the static_assert below and stops
// the build.
constexpr bool RowsFollowCodes() {
    for (int32_t i = 0; i < kOpCount; ++i)
        if (WnbOpTable[i].code != i) return false;
    return true;
}
static_assert(RowsFollowCodes(), "the operation table is indexed by the operation code");

}  // namespace

extern "C" {

ZEL_API WNB_Handle* WNB_Alloc(void) {
    auto* h = static_cast<WNB_Handle*>(ZelAlloc(1, sizeof(WNB_Handle)));
    if (h == nullptr) return nullptr;
    h->kind = WNB_KIND;
    h->field_offset = 0;
    // The nothrow new returns null instead of throwing. A tree without a cache also counts as a
    // failure, and both the tree and the handle are released before null is returned.
    CBtTree* tree = new (std::nothrow) CBtTree();
    if (tree == nullptr || tree->cache == nullptr) {
        delete tree;
        ZelFree(h);
        return nullptr;
    }
    h->tree = tree;
    return h;
}

ZEL_API int32_t WNB_Open(WNB_Handle* h, const char* name, const char* mode, int32_t keyType, int32_t keySize,
                         int32_t dataType, int32_t dataSize, int32_t itemsPerPage, int32_t cacheBlocks) {
    if (!IsHandle(h)) return WNB_E_HANDLE;
    ClearError(h);
    return static_cast<int32_t>(Guarded(h, [&]() -> int64_t {
        if (name == nullptr || mode == nullptr) BtThrow(kFailNoName);
        CBtTree* tree = TreeOf(h);
        uint8_t* keyBuffer = nullptr;
        uint8_t* dataBuffer = nullptr;
        // Open hands back fresh buffers. The old ones are freed only after Open returns, so a
        // failing Open leaves the handle's previous buffers in place.
        tree->Open(name, mode, keyType, keySize, dataType, dataSize, itemsPerPage, cacheBlocks, &keyBuffer,
                   &dataBuffer);
        ZelFree(h->key_buffer);
        ZelFree(h->data_buffer);
        h->key_buffer = keyBuffer;
        h->data_buffer = dataBuffer;
        return 0;
    }));
}

ZEL_API int32_t WNB_IO_CALL(int32_t operation, WNB_Handle* h, void* key, uint32_t keyLength, void* data,
                            uint32_t dataLength) {
    if (!IsHandle(h)) return WNB_E_HANDLE;
    return static_cast<int32_t>(Guarded(h, [&]() -> int64_t {
        // Every check, from operation range to read-only, runs before Begin, so a refused call
        // changes nothing in the tree.
        if (operation < 0 || operation >= kOpCount) BtThrow(kFailBadOperation);
        RequireOpen(h);
        const Call call{h, TreeOf(h), static_cast<uint8_t*>(key), keyLength, static_cast<uint8_t*>(data), dataLength};
        // Everything is checked before anything changes.
        if (key == nullptr && keyLength > 0) BtThrow(kFailNoKey);
        const WnbOp& op = WnbOpTable[operation];
        if ((operation == WNB_OP_READ_FIELD || operation == WNB_OP_WRITE_FIELD) && data == nullptr &&
            call.FieldLength() > 0)
            BtThrow(kFailNoData);
        if (op.writes && call.tree->readOnly) BtThrow(kFailReadOnly);
        call.tree->Begin();
        // Operations that change the file run inside Change; lookups and cursor moves call their
        // handler directly.
        if (op.writes) return call.tree->Change([&] { return op.handler(call); });
        return op.handler(call);
    }));
}

ZEL_API int32_t WNB_UserArea(WNB_Handle* h, void* buffer, int32_t length, int32_t operation) {
    if (!IsHandle(h)) return WNB_E_HANDLE;
    ClearError(h);
    return static_cast<int32_t>(Guarded(h, [&]() -> int64_t {
        RequireOpen(h);
        CBtTree* tree = TreeOf(h);
        // A size query skips the length, buffer and read-only checks, so it passes with any buffer
        // and length.
        if (operation != WNB_AREA_SIZE) {
            if (length < 0) BtThrow(kFailNegativeLength);
            if (buffer == nullptr && length > 0) BtThrow(kFailNoBuffer);
            if (operation == WNB_AREA_WRITE && tree->readOnly) BtThrow(kFailReadOnlyArea);
        }
        tree->Begin();
        // Every user-area operation, reads and size queries included, runs inside Change.
        return tree->Change([&] { return tree->UserArea(static_cast<uint8_t*>(buffer), length, operation); });
    }));
}

ZEL_API int32_t WNB_GetMsg(WNB_Handle* h, char* buffer, int32_t length) {
    if (!IsHandle(h) || buffer == nullptr || length < 1) return 0;
    // The length is bounded by the message array, and the copy is cut to length - 1 bytes. A
    // length of 5 and the message "disk full" give "disk" with a return of 4, the terminator not
    // counted.
    const int32_t n = static_cast<int32_t>(strnlen(h->error_message, sizeof h->error_message - 1));
    const int32_t c = std::min(n, length - 1);
    std::memcpy(buffer, h->error_message, static_cast<std::size_t>(c));
    buffer[c] = '\0';
    return c;
}

ZEL_API void WNB_SetFieldOffset(WNB_Handle* h, int32_t offset) {
    if (!IsHandle(h)) return;
    // Out-of-range offsets are ignored without an error. With DataSize 100, an offset of 99 is
    // kept, while 100 or -1 leave the old offset.
    if (offset >= 0 && offset < TreeOf(h)->DataSize()) h->field_offset = offset;
}

ZEL_API int32_t WNB_GetFieldOffset(WNB_Handle* h) { return IsHandle(h) ? h->field_offset : 0; }

ZEL_API void WNB_Flush(WNB_Handle* h) {
    if (!IsHandle(h)) return;
    // A failed flush reports only through the handle's error fields, since this export returns
    // nothing.
    Guarded(h, [&]() -> int64_t {
        TreeOf(h)->Flush();
        return 0;
    });
}

ZEL_API int64_t WNB_Verify(WNB_Handle* h, int32_t listPages) {
    if (!IsHandle(h)) return WNB_E_HANDLE;
    return Guarded(h, [&]() -> int64_t {
        RequireOpen(h);
        TreeOf(h)->Begin();
        // The same int64 result carries either the record count or, through Guarded, an error
        // code.
        const int64_t records = TreeOf(h)->Verify(listPages);
        // Flushing stdout makes anything already printed visible before the caller continues.
        std::fflush(stdout);
        return records;
    });
}

ZEL_API void WNB_Close(WNB_Handle* h) {
    if (!IsHandle(h)) return;
    const int64_t r = Guarded(h, [&]() -> int64_t {
        TreeOf(h)->Close();
        return 0;
    });
    // When Close failed and the tree is still open, the buffers are kept so the handle stays
    // usable. Otherwise they are freed and nulled, and later record calls fail in RequireOpen.
    if (r != 0 && TreeOf(h)->IsOpen()) return;  // the write-back failed: the file stays open for another try
    ZelFree(h->key_buffer);
    ZelFree(h->data_buffer);
    h->key_buffer = nullptr;
    h->data_buffer = nullptr;
}

ZEL_API void WNB_Free(WNB_Handle* h) {
    if (!IsHandle(h)) return;
    CBtTree* tree = TreeOf(h);
    try {
        // Failures of Close are swallowed here, because the handle is destroyed whatever the
        // outcome.
        tree->Close();
    } catch (CBtreeException* e) {
        BtDispose(e);  // the handle is going away; nobody is left to tell
    } catch (...) {
    }
    delete tree;  // closes without writing what could not be written
    ZelFree(h->key_buffer);
    ZelFree(h->data_buffer);
    // Kind and tree are cleared before the memory is released.
    h->kind = 0;
    h->tree = nullptr;
    ZelFree(h);
}

ZEL_API void WNB_DumpHeader(const char* name) {
    if (name == nullptr) name = "";
    std::printf(kDumpTitle, name);
    // The file is opened read-only. If that fails, a message is printed in place of the header
    // dump.
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::printf(kDumpCannotOpen, name);
    } else {
        BtDumpHeader(fd);
        ::close(fd);
    }
    std::fflush(stdout);
}

}  // extern "C"
