/* The database exports from a C host: handle layout, a round trip through a
 * file, and refusals of bad calls. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "abi.h"

/* Drives the database exports through one temporary file: a refused creation that records where it
   failed in the handle, a fresh file filled with 100 keys, lookups and a walk, a read-only reopen,
   and refusals of bad calls. A single handle from WNB_Alloc serves every open: after the refused
   "NW" open it is opened again with "NT", and after WNB_Close it is reopened with "OR". Every
   export is resolved first, and the group stops if any is missing. */
ABI_GROUP(database) {
    ABI_LOAD(WNB_Alloc);
    ABI_LOAD(WNB_Open);
    ABI_LOAD(WNB_IO_CALL);
    ABI_LOAD(WNB_UserArea);
    ABI_LOAD(WNB_GetMsg);
    ABI_LOAD(WNB_SetFieldOffset);
    ABI_LOAD(WNB_GetFieldOffset);
    ABI_LOAD(WNB_Flush);
    ABI_LOAD(WNB_Verify);
    ABI_LOAD(WNB_Close);
    ABI_LOAD(WNB_Free);
    ABI_LOAD(WNB_DumpHeader);
    ABI_LOAD(ZelGetType);
    if (abi_failures) return;

    char path[] = "/tmp/abi_database_XXXXXX";
    /* mkstemp creates the file so that the "NW" open below meets an existing file; the descriptor
       is closed at once because only the path is passed on. */
    int fd = mkstemp(path);
    ABI_CHECK(fd >= 0);
    if (fd < 0) return;
    close(fd);

    WNB_Handle* db = p_WNB_Alloc();
    ABI_CHECK(db != NULL && db->kind == WNB_KIND && p_ZelGetType(db) == (ZelTypeFlags)WNB_KIND);
    /* "NW" refuses the existing file and says so in the handle. */
    ABI_CHECK(p_WNB_Open(db, path, "NW", WNB_SINT64, 8, WNB_DOUBLE, 8, 0, 0) == WNB_E_MODE);
    ABI_CHECK(db->error_code == WNB_E_MODE && strcmp(db->error_file, "BT_BlockIo") == 0 && db->error_line == 784);
    char message[64];
    ABI_CHECK(p_WNB_GetMsg(db, message, 64) > 0);

    ABI_CHECK(p_WNB_Open(db, path, "NT", WNB_SINT64, 8, WNB_DOUBLE, 8, 0, 0) == 0);
    for (int64_t k = 1; k <= 100; ++k) {
        /* Values are k / 4, so key 40 holds 10.0 and key 100 holds 25.0, the values that FIND and
           LAST check. */
        double v = (double)k / 4;
        ABI_CHECK(p_WNB_IO_CALL(WNB_OP_INSERT, db, &k, 8, &v, 8) == WNB_DONE);
    }
    int64_t key = 40;
    double value = 0;
    ABI_CHECK(p_WNB_IO_CALL(WNB_OP_FIND, db, &key, 8, &value, 8) == WNB_DONE && value == 10.0);
    /* NEXT continues from the position FIND left in the handle, moving from key 40 to key 41. */
    ABI_CHECK(p_WNB_IO_CALL(WNB_OP_NEXT, db, &key, 8, &value, 8) == WNB_DONE && key == 41);
    ABI_CHECK(p_WNB_IO_CALL(12, db, &key, 8, &value, 8) == WNB_E_ARGUMENT);
    ABI_CHECK(p_WNB_IO_CALL(WNB_OP_INSERT, NULL, &key, 8, &value, 8) == WNB_E_HANDLE);
    ABI_CHECK(p_WNB_UserArea(db, NULL, 0, WNB_AREA_SIZE) == 932);
    p_WNB_SetFieldOffset(db, 4);
    ABI_CHECK(p_WNB_GetFieldOffset(db) == 4);
    p_WNB_Flush(db);
    ABI_CHECK(db->error_code == 0);
    p_WNB_Close(db);
    ABI_CHECK(db->key_buffer == NULL && db->data_buffer == NULL);

    ABI_CHECK(p_WNB_Open(db, path, "OR", WNB_SINT64, 8, WNB_DOUBLE, 8, 0, 0) == 0);
    ABI_CHECK(p_WNB_IO_CALL(WNB_OP_LAST, db, &key, 8, &value, 8) == WNB_DONE && key == 100 && value == 25.0);
    /* The file was reopened with "OR", so a delete is expected to be refused with WNB_E_WRITE; it
       passes NULL data with length 0 because a delete carries no value. */
    ABI_CHECK(p_WNB_IO_CALL(WNB_OP_DELETE, db, &key, 8, NULL, 0) == WNB_E_WRITE);
    ABI_CHECK(p_WNB_Verify(NULL, 0) == WNB_E_HANDLE);
    ABI_CHECK(p_WNB_DumpHeader != NULL);
    p_WNB_Free(db);
    p_WNB_Free(NULL);
    remove(path);
}
