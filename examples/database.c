/* A host of the database: creates a file, inserts, finds, walks and deletes
 * records, closes it and opens it again. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "zel/zel.h"

/* Returns 1 on a mismatch, so failures counts the checks that failed. The library's message for db
   fills the 600-byte buffer. */
static int check(WNB_Handle* db, int32_t result, int32_t expected, const char* what) {
    if (result == expected) return 0;
    char message[600];
    WNB_GetMsg(db, message, (int32_t)sizeof message);
    fprintf(stderr, "%s: got %d, expected %d (%s)\n", what, result, expected, message);
    return 1;
}

int main(void) {
    const char* path = "example_database.wnb";
    int failures = 0;
    WNB_Handle* db = WNB_Alloc();
    if (db == NULL) return 1;

    /* Keys are signed 64-bit numbers; each record holds a 16-byte name. */
    failures += check(db, WNB_Open(db, path, "NT", WNB_SINT64, 8, WNB_UBYTE, 16, 0, 0), 0, "create");
    /* Seven distinct keys, each paired with the name at the same index. */
    const char* names[] = {"lead", "tin", "iron", "copper", "zinc", "silver", "gold"};
    const int64_t numbers[] = {82, 50, 26, 29, 30, 47, 79};
    for (int i = 0; i < 7; ++i) {
        /* Zero-filled, and strncpy copies at most 15 bytes, so every stored 16-byte record ends in
           a 0 byte. */
        char name[16] = {0};
        strncpy(name, names[i], sizeof name - 1);
        int64_t key = numbers[i];
        failures += check(db, WNB_IO_CALL(WNB_OP_INSERT, db, &key, 8, name, 16), WNB_DONE, "insert");
    }
    int64_t key = 29;
    /* One byte longer than the 16-byte record, so printf meets a terminator even if a stored name
       filled all 16 bytes. */
    char name[17] = {0};
    failures += check(db, WNB_IO_CALL(WNB_OP_FIND, db, &key, 8, name, 16), WNB_DONE, "find");
    printf("find key 29: %s\n", name);

    key = 26;
    failures += check(db, WNB_IO_CALL(WNB_OP_DELETE, db, &key, 8, NULL, 0), WNB_DONE, "delete");
    WNB_Close(db);

    /* Reopens with the same key and record layout used at creation. */
    failures += check(db, WNB_Open(db, path, "OW", WNB_SINT64, 8, WNB_UBYTE, 16, 0, 0), 0, "reopen");
    printf("after deleting 26 and reopening, records in key order:");
    int count = 0;
    /* Walks in key order, from FIRST through NEXT, until a result other than WNB_DONE; key and
       name are overwritten at each step. */
    for (int32_t r = WNB_IO_CALL(WNB_OP_FIRST, db, &key, 8, name, 16); r == WNB_DONE;
         r = WNB_IO_CALL(WNB_OP_NEXT, db, &key, 8, name, 16)) {
        printf(" %lld=%s", (long long)key, name);
        ++count;
    }
    printf("\n");
    /* Seven inserted, less one deleted, gives 6. */
    failures += check(db, count, 6, "records after reopening");
    WNB_Free(db);
    /* Removes the file so each run starts with a new one. */
    remove(path);
    return failures == 0 ? 0 : 1;
}
