/* libzel: database exports. A database is one file of fixed-size blocks
 * holding a B-tree of records with a fixed key size K and data size D, keys
 * unique and kept in the order of their key type. A handle is used by one
 * thread at a time; separate handles on separate files are independent.
 * Failures are negative codes; the handle keeps the last one (error_code,
 * error_line, error_file, and the message that WNB_GetMsg copies out). */
#ifndef ZEL_DATABASE_H
#define ZEL_DATABASE_H

#include "zel_base.h"

ZEL_EXTERN_C_BEGIN

/* The handle made by WNB_Alloc. Hosts may read the error fields; the rest
 * belongs to the library. */
typedef struct WNB_Handle {
    int32_t kind;            /* WNB_KIND */
    int32_t error_code;      /* code of the last failure, 0 when none */
    void* tree;              /* the B-tree object */
    int32_t error_line;      /* source line of the last failure */
    char error_message[520]; /* CP932 or ASCII, NUL-terminated */
    char error_file[524];    /* source name, NUL-terminated */
    uint8_t* key_buffer;     /* K bytes while open */
    uint8_t* data_buffer;    /* D + 1 bytes while open */
    int32_t field_offset;    /* data offset of operations 9 and 10 */
} WNB_Handle;

ZEL_LAYOUT_CHECK(offsetof(WNB_Handle, kind) == 0);
ZEL_LAYOUT_CHECK(offsetof(WNB_Handle, error_code) == 4);
ZEL_LAYOUT_CHECK(offsetof(WNB_Handle, tree) == 8);
ZEL_LAYOUT_CHECK(offsetof(WNB_Handle, error_line) == 16);
ZEL_LAYOUT_CHECK(offsetof(WNB_Handle, error_message) == 20);
ZEL_LAYOUT_CHECK(offsetof(WNB_Handle, error_file) == 540);
ZEL_LAYOUT_CHECK(offsetof(WNB_Handle, key_buffer) == 1064);
ZEL_LAYOUT_CHECK(offsetof(WNB_Handle, data_buffer) == 1072);
ZEL_LAYOUT_CHECK(offsetof(WNB_Handle, field_offset) == 1080);
ZEL_LAYOUT_CHECK(sizeof(WNB_Handle) == 1088);

enum { WNB_KIND = 0x42000000 };

/* Key types (also used for the stored data type). */
enum {
    WNB_UBYTE = 1,
    WNB_SBYTE = 2,
    WNB_USHORT = 3,
    WNB_SSHORT = 4,
    WNB_UINT = 5,
    WNB_SINT = 6,
    WNB_UINT64 = 7,
    WNB_SINT64 = 8,
    WNB_FLOAT = 9,
    WNB_DOUBLE = 10,
    WNB_COMPLEX = 11,
    WNB_STRING = 12
};

/* Operation codes of WNB_IO_CALL. */
enum {
    WNB_OP_INSERT = 0,
    WNB_OP_FIND = 1,
    WNB_OP_UPSERT = 2,
    WNB_OP_DELETE = 3,
    WNB_OP_FIRST = 4,
    WNB_OP_LAST = 5,
    WNB_OP_NEXT = 6,
    WNB_OP_PREV = 7,
    WNB_OP_CURRENT = 8,
    WNB_OP_READ_FIELD = 9,
    WNB_OP_WRITE_FIELD = 10,
    WNB_OP_UPDATE = 11
};

/* Results of the record operations. */
enum { WNB_DONE = 0, WNB_KEY_EXISTS = 1, WNB_NOT_FOUND = 2, WNB_NO_MORE = 3, WNB_EMPTY = 4 };

/* WNB_UserArea operations; any other value reads. */
enum { WNB_AREA_WRITE = 1, WNB_AREA_SIZE = 3 };

/* Failure codes (negative). */
enum {
    WNB_E_MEMORY = -1,
    WNB_E_HANDLE = -2, /* null handle, or the handle's file is already open */
    WNB_E_OPEN = -3,
    WNB_E_MODE = -4, /* bad open mode, or "N" on an existing file */
    WNB_E_BLOCK_SIZE = -5,
    WNB_E_SEEK = -6,
    WNB_E_WRITE = -7, /* also: a writing operation on a read-only ("OR") handle */
    WNB_E_READ = -8,
    WNB_E_BUFFERS = -9,
    WNB_E_CACHE = -10,
    WNB_E_NOT_OPEN = -11, /* a record operation on a handle without an open file */
    WNB_E_KEY_SIZE = -12,
    WNB_E_KEY_TYPE = -13,
    WNB_E_DATA_SIZE = -14,
    WNB_E_ARGUMENT = -15, /* operation code out of range, missing buffer, negative length */
    WNB_E_LOCKED = -16,   /* the file is open for writing elsewhere (one writer, or readers only) */
    WNB_E_JOURNAL = -17,  /* "OR" found an unfinished checkpoint it cannot roll back */
    WNB_E_HEADER = -18,
    WNB_E_DAMAGED = -100
};

/* A new handle with no file; the caller owns it until WNB_Free. Null when
 * memory runs out. */
ZEL_API WNB_Handle* WNB_Alloc(void);
/* Opens (or creates) the file `name` on a handle with no open file: 0, or a
 * failure code (null handle: -2, nothing recorded).
 * mode, two letters:
 *   "NT"  create, truncating an existing file
 *   "NW"  (N and any other letter) create; WNB_E_MODE when the file exists
 *   "OW"  open for reading and writing
 *   "OR"  open read only (writing operations answer WNB_E_WRITE)
 * An "O" mode on a missing file creates it as "N" with the same letter.
 * key_type and data_type: WNB_ codes below; the key type sets the order.
 * key_size K and data_size D: bytes, at least 1. An existing file must have
 * the same key type, K and D (WNB_E_KEY_TYPE, WNB_E_KEY_SIZE).
 * items_per_page M: items a page holds, even; 0 or odd picks the default for
 * K + D (80 below 56 bytes, down to 8 from 500: the fewest that fill a 4096
 * byte block). A block is (K + D + 8) M + 32 bytes. An existing file keeps
 * the M it was made with (the argument then only sizes the default cache).
 * cache_blocks: the blocks the cache may hold (0 or less: M + 1 for a new
 * file, M / 2 for an existing one). Any
 * count is honoured up to what memory allows: blocks are cached as they are
 * first read, so a count beyond the file costs nothing; when memory runs out
 * the cache keeps what it has and evicts from then on, and only a failure to
 * find memory for the blocks an operation needs at once is refused
 * (WNB_E_MEMORY, WNB_E_CACHE).
 * A file is open for writing ("N..", "OW") by one handle at a time, in any
 * process, and for reading ("OR") by any number while nobody writes; a second
 * open that breaks this is refused with WNB_E_LOCKED and leaves the file
 * alone. Changes reach the file only at checkpoints (WNB_Flush, WNB_Close,
 * and when changed blocks crowd the cache), each of them whole or not at all:
 * a rollback journal beside the file (its name + "-journal") takes the old
 * blocks first, and the next open rolls back a checkpoint that a killed
 * process or an I/O failure cut short. WNB_Flush and WNB_Close return when
 * the file is on disk. Every checkpoint survives a power loss whole or is
 * rolled back whole: the journal is on disk before the first block is
 * overwritten and the blocks before the journal is emptied. The journal
 * belongs with its file under that name: it is not rolled back onto a file
 * shorter than it records or of another block size, and a journal that is
 * there but cannot be read refuses the open (WNB_E_OPEN, WNB_E_READ). A
 * writer must be able to create the journal in the file's folder; where it
 * cannot, checkpoints fail with WNB_E_WRITE and the changes stay cached. */
ZEL_API int32_t WNB_Open(WNB_Handle* handle, const char* name, const char* mode, int32_t key_type, int32_t key_size,
                         int32_t data_type, int32_t data_size, int32_t items_per_page, int32_t cache_blocks);
/* One record operation (WNB_OP_ codes) on an open handle: a result of the
 * record operations (WNB_DONE ...) or a failure code. Keys and data pass by
 * copy: going in, min(length, K) key bytes (min(length, D) data bytes) are
 * taken and the rest padded with zero bytes, so a short key is the key
 * followed by zeros; coming out (FIND: data; FIRST to CURRENT: key and data),
 * min(length, K or D) bytes are written, nothing terminated, and a null data
 * pointer takes nothing. INSERT answers WNB_KEY_EXISTS and keeps the stored
 * data; UPSERT replaces or inserts; UPDATE replaces, WNB_NOT_FOUND when
 * missing; FIRST and LAST answer WNB_EMPTY on an empty file, NEXT and PREV
 * WNB_NO_MORE at the ends and before any positioning; CURRENT copies out the
 * record the last operation left. READ_FIELD and WRITE_FIELD move
 * min(data_length, D - offset) bytes of the record's data from the field
 * offset on; WRITE_FIELD on a missing key inserts a record of zero data with
 * the field written. */
ZEL_API int32_t WNB_IO_CALL(int32_t operation, WNB_Handle* handle, void* key, uint32_t key_length, void* data,
                            uint32_t data_length);
/* The user area: the last (block size - 88) / 2 bytes of block 0, for the
 * host's own use. WNB_AREA_SIZE answers its size; WNB_AREA_WRITE writes
 * min(length, size) bytes from buffer and is a checkpoint (on disk when the
 * call returns); any other operation reads that many into buffer. 0 (or the
 * size), or a failure code. */
ZEL_API int32_t WNB_UserArea(WNB_Handle* handle, void* buffer, int32_t length, int32_t operation);
/* Copies the last failure's message (CP932 or ASCII; a cut may split a
 * two-byte character), at most length - 1 bytes and a NUL, into buffer;
 * returns the bytes copied (0 when length < 1). */
ZEL_API int32_t WNB_GetMsg(WNB_Handle* handle, char* buffer, int32_t length);
/* The data offset of READ_FIELD and WRITE_FIELD: 0 to D - 1, other values
 * are ignored; kept across opens, 0 after WNB_Alloc. */
ZEL_API void WNB_SetFieldOffset(WNB_Handle* handle, int32_t offset);
ZEL_API int32_t WNB_GetFieldOffset(WNB_Handle* handle);
/* A checkpoint (see WNB_Open); a failure is recorded in the handle only. */
ZEL_API void WNB_Flush(WNB_Handle* handle);
/* Checks the whole tree and the free chain, printing what it finds to
 * standard output (list_pages != 0: every page too); returns the records
 * found, or a failure code. It reads every page: a full scan. */
ZEL_API int64_t WNB_Verify(WNB_Handle* handle, int32_t list_pages);
/* A checkpoint, then the file is closed and the handle can open another; a
 * failed write-back leaves the file open (and the failure in the handle) for
 * another try. */
ZEL_API void WNB_Close(WNB_Handle* handle);
/* Closes the file if open (write-back failures are not reported) and
 * releases the handle. */
ZEL_API void WNB_Free(WNB_Handle* handle);
/* Prints the header fields of the file `name` to standard output. */
ZEL_API void WNB_DumpHeader(const char* name);

ZEL_EXTERN_C_END

#endif
