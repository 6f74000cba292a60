// Acceptance checks of the database through its exports only: the bytes on
// disk, open failures with their codes, messages and sources, the record
// operations and their buffer rules, key orders of every key type, the
// cursor walk, deletion down to an empty file, the user area and the reports.
#include <gtest/gtest.h>
#include <iconv.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "zel/zel_database.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns one scratch folder per process, made by mkdtemp on the first call and reused by every
// later one; the static local's initialiser runs once. When mkdtemp fails, everything falls back
// to /tmp itself.
std::string Scratch() {
    static std::string dir = [] {
        // mkdtemp rewrites the six X characters in place, so the pattern must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/zel_db_exports_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return dir;
}

// A fresh path; any file or journal of an earlier run under that name is gone.
std::string Fresh(const std::string& name) {
    // Removes both the file and its journal. A journal left under this name could otherwise be
    // applied by the next open. Removing a path that does not exist just returns false, so a first
    // use is fine.
    std::string p = Scratch() + "/" + name;
    std::filesystem::remove(p);
    std::filesystem::remove(p + "-journal");
    return p;
}

// Reads the whole file. A missing file leaves the stream failed, the two iterators meet at once
// and the result is empty.
Bytes ReadFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Truncates first, so the file holds exactly these bytes afterwards, even when the vector is
// shorter than the old content.
void WriteFile(const std::string& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
// Reads a T at any byte offset in host byte order. memcpy avoids the misaligned, type-punned
// access that a cast of b.data() + at would make.
template <class T>
T At(const Bytes& b, size_t at) {
    T v{};
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}
// Counterpart of At. The bytes must already exist, because memcpy does not grow the vector.
template <class T>
void Put(Bytes& b, size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

// The library's texts are CP932; the expectations are written in UTF-8.
std::string Cp932(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    // `in` is a copy because iconv takes non-const char pointers. The output room of twice the
    // input plus four is ample: a character never grows here, since ASCII stays one byte and a
    // three-byte UTF-8 Japanese character becomes two bytes.
    std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    // iconv moves both pointers and lowers both remaining counts as it converts; (size_t)-1 means
    // some input could not be converted.
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    EXPECT_NE(r, static_cast<size_t>(-1)) << utf8;
    // Cuts the buffer down to the bytes written. For example, a 3-byte input leaves ol at 14 - 3,
    // so 3 bytes remain.
    out.resize(out.size() - ol);
    return out;
}

// A zero-filled 600-byte buffer. WNB_GetMsg writes at most length - 1 characters and a terminator
// (see GetMsgCopiesAndCuts), so a longer message is cut at 599 bytes.
std::string Msg(WNB_Handle* h) {
    char text[600] = {};
    WNB_GetMsg(h, text, sizeof text);
    return text;
}

// Owns one handle for one scope and frees it in the destructor, even while a file is still open;
// FreeWritesBack shows that freeing also writes the records back. Open's defaults are signed
// 64-bit key and data of 8 bytes each, M 0 (the default items per page) and cache 0.
struct Db {
    WNB_Handle* h = WNB_Alloc();
    ~Db() { WNB_Free(h); }
    int32_t Open(const std::string& p, const char* mode, int32_t kt = WNB_SINT64, int32_t k = 8,
                 int32_t dt = WNB_SINT64, int32_t d = 8, int32_t m = 0, int32_t cache = 0) {
        return WNB_Open(h, p.c_str(), mode, kt, k, dt, d, m, cache);
    }
    // Passes an 8-byte key and an 8-byte data buffer. Without a data pointer, a zero goes in and
    // whatever comes back is dropped.
    int32_t Io(int32_t op, int64_t key, int64_t* data = nullptr) {
        int64_t d = data != nullptr ? *data : 0;
        int32_t r = WNB_IO_CALL(op, h, &key, 8, &d, 8);
        if (data != nullptr) *data = d;
        return r;
    }
    int32_t Ins(int64_t key, int64_t data) { return Io(WNB_OP_INSERT, key, &data); }
    // The key the cursor operation lands on, or INT64_MIN with the status.
    std::pair<int32_t, int64_t> Step(int32_t op) {
        // Every record these tests store has data equal to three times its key, so each successful
        // step also checks that the data came with the right key.
        int64_t k = 0, d = 0;
        int32_t r = WNB_IO_CALL(op, h, &k, 8, &d, 8);
        if (r == 0) {
            EXPECT_EQ(d, k * 3) << "data of key " << k;
        }
        // INT64_MIN stands for "no key", so a failed step is compared as {status, INT64_MIN}.
        return {r, r == 0 ? k : std::numeric_limits<int64_t>::min()};
    }
    // Applies `start` once (for example FIRST) and then `step` until a non-zero status such as
    // NO_MORE. An empty tree yields an empty list, because FIRST answers WNB_EMPTY.
    std::vector<int64_t> Walk(int32_t start, int32_t step) {
        std::vector<int64_t> keys;
        for (auto s = Step(start); s.first == 0; s = Step(step)) keys.push_back(s.second);
        return keys;
    }
    // WNB_Verify prints its report to stdout, so stdout is captured around the call. Any "ERROR"
    // in the report fails the check, and the return value is the record count the verifier found.
    // `list` is passed through; 1 adds one line per page (VerifierOfOneLeaf).
    int64_t Verify(std::string* out = nullptr, int32_t list = 0) {
        testing::internal::CaptureStdout();
        int64_t n = WNB_Verify(h, list);
        std::string text = testing::internal::GetCapturedStdout();
        if (out != nullptr) *out = text;
        EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
        return n;
    }
};

// WNB_DumpHeader reads the file by name, without a handle, and prints to stdout, so the dump is
// captured as text.
std::string Dump(const std::string& p) {
    testing::internal::CaptureStdout();
    WNB_DumpHeader(p.c_str());
    return testing::internal::GetCapturedStdout();
}

// A closed database file of K = 8, D = 8 with the default M.
std::string MakeFile(const std::string& name, int n = 0) {
    // Writes records 0..n-1 with data 3*i and closes the file. The handle itself is freed later,
    // when `db` goes out of scope.
    std::string p = Fresh(name);
    Db db;
    EXPECT_EQ(db.Open(p, "NT"), 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(db.Ins(i, 3 * i), 0);
    WNB_Close(db.h);
    return p;
}

// With K = D = 8 and default M the block size is (8 + 8 + 8) * 80 + 32 = 1952, and an empty
// database is block 0 alone. The header words checked here are the ID, version 1, total blocks 1,
// first free block 0, block size, root 0, key type and size, data type and size, and items per
// page.
TEST(AccFormat, NewFileBytes) {
    std::string p = Fresh("format.db");
    Db db;
    ASSERT_EQ(db.Open(p, "NT", WNB_UBYTE, 8, WNB_DOUBLE, 8, 0, 0), 0);
    WNB_Close(db.h);
    Bytes b = ReadFile(p);
    ASSERT_EQ(b.size(), 1952u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), std::string("Wrenbox\0", 8));
    EXPECT_EQ(At<uint64_t>(b, 8), 1u);
    EXPECT_EQ(At<uint64_t>(b, 16), 1u);
    EXPECT_EQ(At<uint64_t>(b, 24), 0u);
    EXPECT_EQ(At<uint64_t>(b, 32), 1952u);
    EXPECT_EQ(At<uint64_t>(b, 40), 0u);
    EXPECT_EQ(At<uint64_t>(b, 48), 0u);
    EXPECT_EQ(At<int32_t>(b, 56), WNB_UBYTE);
    EXPECT_EQ(At<int32_t>(b, 60), 8);
    EXPECT_EQ(At<int32_t>(b, 64), WNB_DOUBLE);
    EXPECT_EQ(At<int32_t>(b, 68), 8);
    EXPECT_EQ(At<int32_t>(b, 72), 80);
    // Everything after the header, the user area included, starts as zeros.
    EXPECT_TRUE(std::all_of(b.begin() + 76, b.end(), [](uint8_t c) { return c == 0; }));
}

// Block size and user area by K + D and the caller's M (0 or odd: the default).
TEST(AccFormat, DefaultItemsPerPage) {
    // Each case gives K, D, the caller's M and the items per page it must produce. As K + D grows,
    // the default steps down: 80 up to 55 bytes, 64 from 56, 48 from 77, 32 from 119, 24 from 162,
    // 16 from 246 and 8 at 500. An odd M (3) falls back to the default, and an even one (4) is
    // kept.
    struct Case {
        int32_t k, d, m, items;
    } cases[] = {{8, 8, 0, 80},     {8, 4, 3, 80},     {40, 15, 0, 80},   {40, 16, 0, 64},  {38, 38, 0, 64},
                 {39, 38, 0, 48},   {59, 59, 0, 48},   {60, 59, 0, 32},   {80, 81, 0, 32},  {81, 81, 0, 24},
                 {122, 123, 0, 24}, {123, 123, 0, 16}, {249, 250, 0, 16}, {250, 250, 0, 8}, {8, 8, 4, 4}};
    for (const Case& c : cases) {
        std::string p = Fresh("items.db");
        Db db;
        ASSERT_EQ(db.Open(p, "NT", WNB_UBYTE, c.k, WNB_UBYTE, c.d, c.m, 0), 0);
        // Each item takes K + D + 8 bytes and each page has a 32-byte head. For example 40 + 16
        // gives (64) * 64 + 32 = 4128.
        const int32_t block = (c.k + c.d + 8) * c.items + 32;
        // With a null buffer, WNB_AREA_SIZE returns the user area's size, which is half of what is
        // left of the block after 88 bytes: for 1952, (1952 - 88) / 2 = 932.
        EXPECT_EQ(WNB_UserArea(db.h, nullptr, 0, WNB_AREA_SIZE), (block - 88) / 2) << c.k << "+" << c.d;
        WNB_Close(db.h);
        Bytes b = ReadFile(p);
        ASSERT_EQ(b.size(), static_cast<size_t>(block)) << c.k << "+" << c.d;
        EXPECT_EQ(At<int32_t>(b, 72), c.items);
        EXPECT_EQ(At<uint64_t>(b, 32), static_cast<uint64_t>(block));
    }
}

// The 932-byte area fills the end of block 0, from 1952 - 932 = 1020 to the end of the block. A
// write of 2000 bytes is cut at 932, and it is on disk before any flush or close.
TEST(AccFormat, UserAreaIsTheEndOfBlockZero) {
    std::string p = Fresh("area.db");
    Db db;
    ASSERT_EQ(db.Open(p, "NT"), 0);
    ASSERT_EQ(WNB_UserArea(db.h, nullptr, 0, WNB_AREA_SIZE), 932);
    Bytes src(2000);
    // A different value for each byte, so a shifted or partial copy shows.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + 1);
    EXPECT_EQ(WNB_UserArea(db.h, src.data(), 2000, WNB_AREA_WRITE), 0);
    // On disk when the call returns.
    Bytes b = ReadFile(p);
    ASSERT_GE(b.size(), 1952u);
    EXPECT_TRUE(std::equal(src.begin(), src.begin() + 932, b.begin() + 1020));
    // The byte just before the area is still zero, so the write did not start early.
    EXPECT_EQ(b[1019], 0);
    Bytes back(2000, 0xEE);
    // A read of 10 bytes fills exactly 10; back[10] keeps its 0xEE marker.
    EXPECT_EQ(WNB_UserArea(db.h, back.data(), 10, 0), 0);
    EXPECT_TRUE(std::equal(src.begin(), src.begin() + 10, back.begin()));
    EXPECT_EQ(back[10], 0xEE);
    // Survives record work and a reopen.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(db.Ins(i, 3 * i), 0);
    WNB_Close(db.h);
    ASSERT_EQ(db.Open(p, "OR"), 0);
    std::fill(back.begin(), back.end(), 0);
    // Raw mode 2, read back here just as mode 0 reads; the request for 2000 bytes returns only the
    // area's 932, so back[932] keeps the zero written by fill.
    EXPECT_EQ(WNB_UserArea(db.h, back.data(), 2000, 2), 0);
    EXPECT_TRUE(std::equal(src.begin(), src.begin() + 932, back.begin()));
    EXPECT_EQ(back[932], 0);
}

// What a failed open must leave in the handle: the status code, the source name and line that the
// library reports, and the message.
struct OpenFailure {
    const char* what;
    int32_t code;
    const char* file;
    int32_t line;
    const char* message;  // UTF-8; null: the runtime's text, not checked
};

// Checks the value returned and every error field. The expected message is converted to CP932
// before the comparison.
void ExpectFailure(WNB_Handle* h, int32_t got, const OpenFailure& f) {
    EXPECT_EQ(got, f.code) << f.what;
    EXPECT_EQ(h->error_code, f.code) << f.what;
    EXPECT_STREQ(h->error_file, f.file) << f.what;
    EXPECT_EQ(h->error_line, f.line) << f.what;
    if (f.message != nullptr) {
        EXPECT_EQ(Msg(h), Cp932(f.message)) << f.what;
    }
}

// A database of 20 records (blocks 0 and 1) copied to `p` with the 64-bit word at `at` replaced.
void Patched(const std::string& p, size_t at, uint64_t v) {
    Bytes b = ReadFile(MakeFile("src.db", 20));
    Put<uint64_t>(b, at, v);
    WriteFile(p, b);
}

TEST(AccOpen, FailuresOnBadArgumentsAndFiles) {
    // Each case: how the file is prepared, the open's arguments, the failure.
    struct Case {
        OpenFailure f;
        void (*prepare)(const std::string&);
        const char* mode;
        int32_t keyType, k, d;
    };
    // A valid file of 20 records with K = D = 8, for the cases whose failure comes from the
    // arguments rather than the file.
    auto db8 = [](const std::string& p) { WriteFile(p, ReadFile(MakeFile("src.db", 20))); };
    const Case cases[] = {
        {{"NW on an existing file", -4, "BT_BlockIo", 784, "同じ名前のファイルが存在します。"}, db8, "NW", 8, 8, 8},
        {{"OX", -4, "BT_BlockIo", 800, "ファイルのオープンモードが不正です."}, db8, "OX", 8, 8, 8},
        {{"XT", -4, "BT_PageIo", 200, "Undefined open mode specified."}, db8, "XT", 8, 8, 8},
        {{"K = 0", -12, "BT_PageIo", 153, "キーサイズが不正です。"}, db8, "OW", 8, 0, 8},
        {{"D = 0", -14, "BT_PageIo", 154, "データサイズが不正です。"}, db8, "OW", 8, 8, 0},
        {{"30 bytes", -18, "BT_BlockIo", 836, "Wrenboxファイルのヘッダー部分の読み込みに失敗しました。"},
         [](const std::string& p) { WriteFile(p, Bytes(30, 'x')); },
         "OW",
         8,
         8,
         8},
        {{"ends inside block 0", -8, "BT_BlockIo", 909, nullptr},
         [](const std::string& p) {
             // A valid empty database cut to 100 bytes: the first header bytes are there, but
             // block 0 ends early. The message is the runtime's own, so it is not compared.
             Bytes b = ReadFile(MakeFile("src.db"));
             b.resize(100);
             WriteFile(p, b);
         },
         "OW",
         8,
         8,
         8},
        {{"block size 0", -5, "BT_BlockIo", 839, "ファイル内容に誤りがあります（BlockByteSize）。"},
         [](const std::string& p) { Patched(p, 32, 0); },
         "OR",
         8,
         8,
         8},
        {{"bad ID", -100, "BT_BlockIo", 842, "ファイル内容に誤りがあります（ID）。"},
         [](const std::string& p) { Patched(p, 0, 0x786f626e657257ull /* "Wrenbox" with W small */ | 0x20); },
         "OW",
         8,
         8,
         8},
        {{"TotalBocks 0", -100, "BT_BlockIo", 843, "ファイル内容に誤りがあります（TotalBocks）。"},
         [](const std::string& p) { Patched(p, 16, 0); },
         "OW",
         8,
         8,
         8},
        {{"TopDeleted = TotalBocks", -100, "BT_BlockIo", 845, "ファイル内容に誤りがあります（TopDeleted）。"},
         [](const std::string& p) { Patched(p, 24, 2); },
         "OW",
         8,
         8,
         8},
        {{"TopDeleted beyond TotalBocks", -100, "BT_BlockIo", 845, "ファイル内容に誤りがあります（TopDeleted）。"},
         [](const std::string& p) { Patched(p, 24, 99); },
         "OR",
         8,
         8,
         8},
        {{"key type differs", -13, "BT_PageIo", 194, "キーのタイプが一致しません。"}, db8, "OW", 7, 8, 8},
        {{"K differs", -12, "BT_PageIo", 195, "キーのサイズが一致しません。"}, db8, "OR", 8, 4, 8},
        {{"D differs", -12, "BT_PageIo", 196, "データのサイズが一致しません。"}, db8, "OR", 8, 8, 16},
    };
    // Each case starts from a fresh path, so no file, journal or lock from an earlier case is left
    // behind.
    for (const Case& c : cases) {
        std::string p = Fresh("bad.db");
        c.prepare(p);
        Bytes before = ReadFile(p);
        Db db;
        // The data type is always WNB_SINT64; only the mode, key type, K and D change between
        // cases.
        ExpectFailure(db.h, db.Open(p, c.mode, c.keyType, c.k, WNB_SINT64, c.d), c.f);
        // Closing after a failed open is allowed, and it must not write anything either.
        WNB_Close(db.h);
        // A refused open must leave the file byte for byte as it was, including an open refused
        // only because of its arguments.
        EXPECT_TRUE(ReadFile(p) == before) << c.f.what << ": the file changed";
        // The handle opens again afterwards and the success clears the error fields.
        std::string q = Fresh("good.db");
        // The same handle opens a new file afterwards. The success clears code, source and
        // message, which shows that a failure does not make a handle unusable.
        EXPECT_EQ(db.Open(q, "NT"), 0) << c.f.what;
        EXPECT_EQ(db.h->error_code, 0) << c.f.what;
        EXPECT_EQ(Msg(db.h), "") << c.f.what;
    }
}

TEST(AccOpen, SecondOpenOfAnOpenHandleIsRefused) {
    std::string p = Fresh("twice.db"), q = Fresh("other.db");
    Db db;
    ASSERT_EQ(db.Open(p, "NT"), 0);
    ASSERT_EQ(db.Ins(5, 15), 0);
    // A second open on an open handle is refused with -2. The file it names is never created, and
    // the first file stays open and readable.
    ExpectFailure(db.h, db.Open(q, "NT"),
                  {"second open", -2, "BT_BlockIo", 769, "ファイルは既にオープンされています。"});
    EXPECT_FALSE(std::filesystem::exists(q));
    int64_t d = 0;
    EXPECT_EQ(db.Io(WNB_OP_FIND, 5, &d), 0);
    EXPECT_EQ(d, 15);
}

// Close and flush keep the last failure; only a new open or a user-area
// call clears it.
TEST(AccOpen, CloseAndFlushKeepTheLastFailure) {
    Db db;
    // A bad mode fails before any file is touched; "ZZ" returns -4 from BT_PageIo.
    ASSERT_EQ(WNB_Open(db.h, Fresh("keep.db").c_str(), "ZZ", 8, 8, 8, 8, 0, 0), -4);
    const int32_t line = db.h->error_line;
    // Flush and Close on a handle that never opened must not reset the error fields; only a
    // successful open clears them.
    WNB_Flush(db.h);
    WNB_Close(db.h);
    EXPECT_EQ(db.h->error_code, -4);
    EXPECT_EQ(db.h->error_line, line);
    EXPECT_STREQ(db.h->error_file, "BT_PageIo");
    ASSERT_EQ(db.Open(Fresh("keep.db"), "NT"), 0);
    EXPECT_EQ(db.h->error_code, 0);
}

TEST(AccOpen, NullHandlesAndClosedHandles) {
    // Every export takes a null handle without crashing. Open and UserArea return -2, and the
    // others return nothing to check.
    EXPECT_EQ(WNB_Open(nullptr, "x", "NT", 8, 8, 8, 8, 0, 0), -2);
    EXPECT_EQ(WNB_UserArea(nullptr, nullptr, 0, 3), -2);
    WNB_Close(nullptr);
    WNB_Flush(nullptr);
    WNB_Free(nullptr);
    Db db;
    // The kind value 0x42000000 is what WNB_Alloc sets; the field offset starts at 0.
    EXPECT_EQ(db.h->kind, 0x42000000);
    EXPECT_EQ(WNB_GetFieldOffset(db.h), 0);
    int64_t k = 1, d = 2;
    // Before an open, every operation code 0 to 11 fails with a negative status.
    for (int32_t op = 0; op <= 11; ++op) EXPECT_LT(WNB_IO_CALL(op, db.h, &k, 8, &d, 8), 0) << "op " << op;
    ASSERT_EQ(db.Open(Fresh("range.db"), "NT"), 0);
    // With a file open, 12 and -1 lie outside the 0..11 range of operations and fail.
    EXPECT_LT(WNB_IO_CALL(12, db.h, &k, 8, &d, 8), 0);
    EXPECT_LT(WNB_IO_CALL(-1, db.h, &k, 8, &d, 8), 0);
}

// OR and OW on a missing file both create an empty database of one 1952-byte block instead of
// failing.
TEST(AccOpen, OpenOfAMissingFileCreatesIt) {
    for (const char* mode : {"OR", "OW"}) {
        std::string p = Fresh("missing.db");
        Db db;
        ASSERT_EQ(db.Open(p, mode), 0) << mode;
        EXPECT_EQ(db.Io(WNB_OP_FIRST, 0), WNB_EMPTY);
        WNB_Close(db.h);
        EXPECT_EQ(ReadFile(p).size(), 1952u) << mode;
    }
}

TEST(AccOpen, NTruncatesAndReopenKeepsRecords) {
    std::string p = MakeFile("keep.db", 500);
    {
        Db db;
        // M 7 and cache 3 are given on purpose: the file's own M is used, and a small cache still
        // reads all 500 records.
        ASSERT_EQ(db.Open(p, "OW", WNB_SINT64, 8, WNB_SINT64, 8, 7, 3), 0);  // file's M, a small cache
        EXPECT_EQ(db.Walk(WNB_OP_FIRST, WNB_OP_NEXT).size(), 500u);
        EXPECT_EQ(db.Verify(), 500);
    }
    Db db;
    // NT on an existing database truncates it back to one empty block.
    ASSERT_EQ(db.Open(p, "NT"), 0);
    EXPECT_EQ(db.Io(WNB_OP_FIRST, 0), WNB_EMPTY);
    WNB_Close(db.h);
    EXPECT_EQ(ReadFile(p).size(), 1952u);
}

TEST(AccOpen, SecondWriterIsLockedOut) {
    std::string p = MakeFile("lock.db", 3);
    Db a, b;
    ASSERT_EQ(a.Open(p, "OW"), 0);
    EXPECT_EQ(b.Open(p, "OW"), WNB_E_LOCKED);
    EXPECT_EQ(b.Open(p, "NT"), WNB_E_LOCKED);
    // The same file under another name.
    const std::string alias = Scratch() + "/./lock_alias.db";
    std::filesystem::remove(alias);
    std::filesystem::create_symlink(p, alias);
    EXPECT_EQ(b.Open(alias, "OW"), WNB_E_LOCKED);
    EXPECT_EQ(b.Open(alias, "NT"), WNB_E_LOCKED);
    // Only after the writer closes does the second handle get in, and it sees the 3 records.
    WNB_Close(a.h);
    EXPECT_EQ(b.Open(p, "OW"), 0);
    EXPECT_EQ(b.Walk(WNB_OP_FIRST, WNB_OP_NEXT), (std::vector<int64_t>{0, 1, 2}));
}

TEST(AccOpen, ReadOnlyHandleLeavesTheFileAlone) {
    std::string p = MakeFile("ro.db", 50);
    Bytes before = ReadFile(p);
    {
        Db db;
        ASSERT_EQ(db.Open(p, "OR"), 0);
        // A backward walk plus verification only reads; the flush after them must find nothing to
        // write and leave error_code 0.
        EXPECT_EQ(db.Walk(WNB_OP_LAST, WNB_OP_PREV).size(), 50u);
        EXPECT_EQ(db.Verify(), 50);
        WNB_Flush(db.h);
        EXPECT_EQ(db.h->error_code, 0) << "reading marked something dirty";
        // An insert on a read-only handle must be reported, either by the call itself or by the
        // close.
        int32_t r = db.Ins(1000, 3000);
        WNB_Close(db.h);
        EXPECT_TRUE(r < 0 || db.h->error_code < 0) << "a write on a read-only handle went unreported";
    }
    EXPECT_TRUE(ReadFile(p) == before);
}

TEST(AccInterface, GetMsgCopiesAndCuts) {
    // The message of a bad mode is 30 characters long and is cut at the given length.
    Db db;
    ASSERT_EQ(db.Open(Fresh("msg.db"), "ZZ"), -4);  // "Undefined open mode specified." (30)
    struct Case {
        int32_t length, result;
    } cases[] = {{10, 9}, {100, 30}, {31, 30}, {30, 29}, {1, 0}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        char buf[128];
        std::memset(buf, 'Q', sizeof buf);
        EXPECT_EQ(WNB_GetMsg(db.h, buf, c.length), c.result) << c.length;
        // buf[result] must be the terminator and buf[result + 1] still 'Q', so exactly result + 1
        // bytes were written. With no room, not even the terminator is written.
        if (c.length >= 1) {
            EXPECT_EQ(std::string(buf, c.result), std::string("Undefined open mode specified.").substr(0, c.result));
            EXPECT_EQ(buf[c.result], '\0');
            EXPECT_EQ(buf[c.result + 1], 'Q');
        } else {
            EXPECT_EQ(buf[0], 'Q');
        }
    }
}

// Key and data pass through the handle's buffers: short ones are padded with
// zeros, long ones cut, and nothing beyond the lengths is written back.
TEST(AccInterface, BufferRules) {
    Db db;
    // K = 6 and D = 4, smaller than the 8-byte buffers, so padding and cutting both show.
    ASSERT_EQ(db.Open(Fresh("rules.db"), "NT", WNB_UBYTE, 6, WNB_UBYTE, 4), 0);
    char key[8] = {'a', 'b', 'c', 'X', 'X', 'X', 'X', 'X'};
    char data[8] = {'1', '2', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y'};
    // The 3-byte key is stored as "abc" and three zero bytes, and the 2-byte data as "12" and two
    // zero bytes.
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_INSERT, db.h, key, 3, data, 2), 0);
    // The same 3 bytes pad to the same 6-byte key, so this insert is a duplicate whatever its data
    // length.
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_INSERT, db.h, key, 3, data, 4), WNB_KEY_EXISTS);
    char out[8];
    std::memset(out, '#', 8);
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_FIND, db.h, key, 3, out, 8), 0);
    // FIND with an 8-byte data buffer writes only D = 4 bytes; the last four keep '#'.
    EXPECT_EQ(std::string(out, 8), std::string("12\0\0####", 8));
    char k2[8], d2[8];
    std::memset(k2, '#', 8);
    std::memset(d2, '#', 8);
    // FIRST writes K = 6 key bytes into the 8-byte buffer, and only 3 data bytes because that is
    // the length asked for.
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_FIRST, db.h, k2, 8, d2, 3), 0);
    EXPECT_EQ(std::string(k2, 8), std::string("abc\0\0\0##", 8));
    EXPECT_EQ(std::string(d2, 8), std::string("12\0#####", 8));
    // A long key is cut at K; a null data pointer stores zeros and reads nothing.
    const char longKey[] = "zzzzzzTAIL";
    // The 10-byte key is cut to its first 6 bytes, "zzzzzz". The null data pointer with length 4
    // stores four zero bytes.
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_INSERT, db.h, const_cast<char*>(longKey), 10, nullptr, 4), 0);
    // Only the first 6 bytes count, so "zzzzzzOTHER" finds "zzzzzz". "zzzzz" pads to five 'z' and
    // a zero, and misses.
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_FIND, db.h, const_cast<char*>("zzzzzzOTHER"), 11, nullptr, 0), 0);
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_FIND, db.h, const_cast<char*>("zzzzz"), 5, nullptr, 0), WNB_NOT_FOUND);
    std::memset(k2, '#', 8);
    std::memset(d2, '#', 8);
    // LAST writes the 6 key bytes and D = 4 zero data bytes; the rest of each buffer keeps '#'.
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_LAST, db.h, k2, 8, d2, 8), 0);
    EXPECT_EQ(std::string(k2, 8), std::string("zzzzzz##", 8));
    EXPECT_EQ(std::string(d2, 8), std::string("\0\0\0\0####", 8));
}

TEST(AccInterface, RecordOperationsAndCurrent) {
    Db db;
    ASSERT_EQ(db.Open(Fresh("ops.db"), "NT"), 0);
    int64_t d = 0;
    // On an empty tree, steps without a cursor answer NO_MORE, FIRST and LAST answer EMPTY, and
    // every keyed operation answers NOT_FOUND.
    EXPECT_EQ(db.Io(WNB_OP_NEXT, 0), WNB_NO_MORE);
    EXPECT_EQ(db.Io(WNB_OP_PREV, 0), WNB_NO_MORE);
    EXPECT_EQ(db.Io(WNB_OP_FIRST, 0), WNB_EMPTY);
    EXPECT_EQ(db.Io(WNB_OP_LAST, 0), WNB_EMPTY);
    EXPECT_EQ(db.Io(WNB_OP_CURRENT, 0), WNB_NOT_FOUND);
    EXPECT_EQ(db.Io(WNB_OP_FIND, 1, &d), WNB_NOT_FOUND);
    EXPECT_EQ(db.Io(WNB_OP_UPDATE, 1, &d), WNB_NOT_FOUND);
    EXPECT_EQ(db.Io(WNB_OP_READ_FIELD, 1, &d), WNB_NOT_FOUND);
    EXPECT_EQ(db.Io(WNB_OP_DELETE, 1), WNB_NOT_FOUND);
    // The failed searches above left no cursor, because the tree was empty.
    EXPECT_EQ(db.Io(WNB_OP_NEXT, 0), WNB_NO_MORE);  // a failed search of an empty tree leaves no cursor
    // Upsert into the empty tree inserts and sets the cursor.
    d = 21;
    EXPECT_EQ(db.Io(WNB_OP_UPSERT, 7, &d), 0);
    EXPECT_EQ(db.Step(WNB_OP_CURRENT), std::make_pair(0, int64_t{7}));
    for (int64_t k : {1, 3, 5, 9}) ASSERT_EQ(db.Ins(k, 3 * k), 0);
    // After the inserts of 1, 3, 5 and 9 the cursor is on the last record inserted, 9.
    EXPECT_EQ(db.Step(WNB_OP_CURRENT), std::make_pair(0, int64_t{9}));
    d = 99;
    // A refused duplicate insert leaves the stored data alone: FIND still returns 9, three times
    // 3.
    EXPECT_EQ(db.Io(WNB_OP_INSERT, 3, &d), WNB_KEY_EXISTS);
    EXPECT_EQ(db.Io(WNB_OP_FIND, 3, &d), 0);
    EXPECT_EQ(d, 9);
    d = 15;
    EXPECT_EQ(db.Io(WNB_OP_UPDATE, 5, &d), 0);
    // The update of 5 put the cursor on 5, so NEXT gives 7 (data 21, set by the upsert).
    EXPECT_EQ(db.Step(WNB_OP_NEXT), std::make_pair(0, int64_t{7}));
    d = 3;
    // An upsert of a present key updates it. Data 3 keeps it at three times key 1, and the cursor
    // stays on 1 so that NEXT gives 3.
    EXPECT_EQ(db.Io(WNB_OP_UPSERT, 1, &d), 0);
    EXPECT_EQ(db.Step(WNB_OP_NEXT), std::make_pair(0, int64_t{3}));
    // Current after a failed find: the searched key with the data left from before.
    int64_t key = 4, data = -1;
    // A failed FIND still sets a current position: CURRENT then returns the searched key 4 with
    // the data still held from key 3's step before.
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_FIND, db.h, &key, 8, &data, 8), WNB_NOT_FOUND);
    key = data = 0;
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_CURRENT, db.h, &key, 8, &data, 8), 0);
    EXPECT_EQ(key, 4);
    EXPECT_EQ(data, 9);
    // Deleting a record removes the cursor: CURRENT, NEXT and PREV all find nothing until a new
    // positioning operation.
    EXPECT_EQ(db.Io(WNB_OP_DELETE, 3), 0);
    EXPECT_EQ(db.Io(WNB_OP_CURRENT, 0), WNB_NOT_FOUND);
    EXPECT_EQ(db.Io(WNB_OP_NEXT, 0), WNB_NO_MORE);
    EXPECT_EQ(db.Io(WNB_OP_PREV, 0), WNB_NO_MORE);
    EXPECT_EQ(db.Walk(WNB_OP_FIRST, WNB_OP_NEXT), (std::vector<int64_t>{1, 5, 7, 9}));
    // Stepping past the end gives NO_MORE, does not wrap to the first record, and leaves no
    // current record.
    EXPECT_EQ(db.Io(WNB_OP_NEXT, 0), WNB_NO_MORE);  // no wrap to the other end
    EXPECT_EQ(db.Io(WNB_OP_CURRENT, 0), WNB_NOT_FOUND);
    // Where each operation leaves the cursor, seen by the step after it.
    struct Case {
        const char* what;
        int32_t op;
        int64_t key;
        int32_t result;
        int32_t step;
        std::pair<int32_t, int64_t> lands;
    } cases[] = {
        {"insert of a present key keeps the cursor", WNB_OP_INSERT, 5, WNB_KEY_EXISTS, WNB_OP_NEXT, {0, 5}},
        {"delete of an absent key keeps the cursor", WNB_OP_DELETE, 6, WNB_NOT_FOUND, WNB_OP_NEXT, {0, 5}},
        {"field read sets it", WNB_OP_READ_FIELD, 7, 0, WNB_OP_NEXT, {0, 9}},
        {"field write sets it", WNB_OP_WRITE_FIELD, 5, 0, WNB_OP_PREV, {0, 1}},
        {"find sets it", WNB_OP_FIND, 9, 0, WNB_OP_PREV, {0, 7}},
        {"update sets it", WNB_OP_UPDATE, 1, 0, WNB_OP_PREV, {WNB_NO_MORE, std::numeric_limits<int64_t>::min()}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(db.Step(WNB_OP_FIRST), std::make_pair(0, int64_t{1}));
        // Data of three times the key leaves each record's data unchanged, so every later Step
        // still passes its own check.
        int64_t d = 3 * c.key;
        EXPECT_EQ(db.Io(c.op, c.key, &d), c.result) << c.what;
        EXPECT_EQ(db.Step(c.step), c.lands) << c.what;
    }
}

TEST(AccInterface, FieldOperations) {
    Db db;
    // Before an open there is no data size to check an offset against; the call is ignored and the
    // offset stays 0.
    WNB_SetFieldOffset(db.h, 3);  // no data size before an open
    EXPECT_EQ(WNB_GetFieldOffset(db.h), 0);
    ASSERT_EQ(db.Open(Fresh("field.db"), "NT", WNB_SINT, 4, WNB_UBYTE, 16), 0);
    WNB_SetFieldOffset(db.h, 10);
    // With D = 16 an offset is kept only in 0..15. 16, -1 and 100 are ignored and 10 stays.
    for (int32_t bad : {16, -1, 100}) {
        WNB_SetFieldOffset(db.h, bad);
        EXPECT_EQ(WNB_GetFieldOffset(db.h), 10) << bad;
    }
    int32_t key = 5;
    uint8_t in[20], out[20];
    for (int i = 0; i < 20; ++i) in[i] = static_cast<uint8_t>(0xA0 + i);
    // A write on a missing key inserts zeros with the field in place.
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_WRITE_FIELD, db.h, &key, 4, in, 20), 0);
    uint8_t whole[16];
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_FIND, db.h, &key, 4, whole, 16), 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(whole[i], i < 10 ? 0 : 0xA0 + (i - 10)) << i;
    std::memset(out, 0x55, sizeof out);
    // The field read writes those 6 bytes and no more; out[6..19] keep 0x55.
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_READ_FIELD, db.h, &key, 4, out, 20), 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(out[i], i < 6 ? 0xA0 + i : 0x55) << i;
    // A write on a present key changes only the field.
    WNB_SetFieldOffset(db.h, 2);
    // Offset 2 with a 3-byte length writes bytes 2..4 (0xAA..0xAC) and leaves the rest of the
    // record, including the bytes 10..15 written before.
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_WRITE_FIELD, db.h, &key, 4, in + 10, 3), 0);
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_FIND, db.h, &key, 4, whole, 16), 0);
    const uint8_t want[16] = {0, 0, 0xAA, 0xAB, 0xAC, 0, 0, 0, 0, 0, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    EXPECT_EQ(std::memcmp(whole, want, 16), 0);
    // The offset outlives a close and a reopen; beyond a smaller D the field is empty.
    WNB_SetFieldOffset(db.h, 10);
    WNB_Close(db.h);
    EXPECT_EQ(WNB_GetFieldOffset(db.h), 10);
    ASSERT_EQ(db.Open(Fresh("field4.db"), "NT", WNB_SINT, 4, WNB_UBYTE, 4), 0);
    EXPECT_EQ(WNB_GetFieldOffset(db.h), 10);
    // A field write there succeeds and still inserts the record, with its 4 data bytes all zero.
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_WRITE_FIELD, db.h, &key, 4, in, 20), 0);
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_READ_FIELD, db.h, &key, 4, out, 20), 0);
    // The field read writes nothing, because no byte of the data lies at or after offset 10.
    EXPECT_EQ(out[0], 0x55);
    std::memset(whole, 0x55, sizeof whole);
    EXPECT_EQ(WNB_IO_CALL(WNB_OP_FIND, db.h, &key, 4, whole, 16), 0);
    // FIND writes D = 4 zero bytes; the fifth byte keeps 0x55.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(whole), 5), std::string("\0\0\0\0\x55", 5));
}

// Two keys per type: `lo` must sort before `hi`, or equal when `same`.
TEST(AccKeys, OrderOfEveryKeyType) {
    // Builds key bytes from float values in host byte order.
    auto f32 = [](float v) {
        Bytes b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    // Builds keys of several doubles; K then covers all of them, so multi-element compares can be
    // checked.
    auto f64 = [](std::initializer_list<double> v) {
        Bytes b(8 * v.size());
        size_t at = 0;
        for (double x : v) {
            std::memcpy(b.data() + at, &x, 8);
            at += 8;
        }
        return b;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        int32_t type;
        Bytes lo, hi;
        bool same;
    } cases[] = {
        {"UBYTE", WNB_UBYTE, {0x01, 0xFF}, {0x80, 0x00}, false},
        {"SBYTE", WNB_SBYTE, {0x80, 0x00}, {0x01, 0x00}, false},
        {"USHORT little-endian", WNB_USHORT, {0xFF, 0x00}, {0x00, 0x01}, false},
        {"SSHORT", WNB_SSHORT, {0x00, 0x80}, {0xFF, 0x7F}, false},
        {"UINT", WNB_UINT, {0xFF, 0xFF, 0xFF, 0x7F}, {0x00, 0x00, 0x00, 0x80}, false},
        {"SINT", WNB_SINT, {0x00, 0x00, 0x00, 0x80}, {0x00, 0x00, 0x00, 0x00}, false},
        {"SINT with K = 6: tail bytes ignored", WNB_SINT, {1, 0, 0, 0, 9, 9}, {1, 0, 0, 0, 0, 0}, true},
        {"UINT64", WNB_UINT64, {0xFF, 0, 0, 0, 0, 0, 0, 0x7F}, {0, 0, 0, 0, 0, 0, 0, 0x80}, false},
        {"SINT64", WNB_SINT64, {0, 0, 0, 0, 0, 0, 0, 0x80}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, false},
        {"FLOAT", WNB_FLOAT, f32(-2.5f), f32(1.0f), false},
        {"DOUBLE", WNB_DOUBLE, f64({-1e300}), f64({-1e-300}), false},
        {"DOUBLE signed zeros", WNB_DOUBLE, f64({-0.0}), f64({0.0}), true},
        {"DOUBLE NaN element equal", WNB_DOUBLE, f64({nan, 1.0}), f64({5.0, 1.0}), true},
        {"DOUBLE NaN then next element", WNB_DOUBLE, f64({nan, 1.0}), f64({5.0, 2.0}), false},
        {"COMPLEX real first", WNB_COMPLEX, f64({1.0, 9.0}), f64({2.0, -9.0}), false},
        {"COMPLEX then imaginary", WNB_COMPLEX, f64({1.0, -9.0}), f64({1.0, 9.0}), false},
        {"STRING unsigned units", WNB_STRING, {0x41, 0x00, 0x00, 0x00}, {0x41, 0xFF, 0x00, 0x00}, false},
        {"STRING first unit decides", WNB_STRING, {0x41, 0x00, 0xFF, 0xFF}, {0x42, 0x00, 0x00, 0x00}, false},
        {"FLOAT NaN equal", WNB_FLOAT, f32(std::nanf("")), f32(1.0f), true},
        {"STRING with K = 5: odd byte ignored", WNB_STRING, {1, 0, 2, 0, 9}, {1, 0, 2, 0, 0}, true},
        {"type 13 as unsigned bytes", 13, {0x7F, 0xFF}, {0x80, 0x00}, false},
        {"type 0 as unsigned bytes", 0, {0x00, 0xFF}, {0xFF, 0x00}, false},
    };
    for (const Case& c : cases) {
        Db db;
        const int32_t k = static_cast<int32_t>(c.lo.size());
        // K is the length of the case's key, for example 16 for two doubles. D is one byte, enough
        // to tell which insert is stored.
        ASSERT_EQ(db.Open(Fresh("keys.db"), "NT", c.type, k, WNB_UBYTE, 1), 0) << c.what;
        Bytes hi = c.hi, lo = c.lo;
        uint8_t d = 1;
        // `hi` is inserted first, so an ordering by insertion alone would put it first.
        ASSERT_EQ(WNB_IO_CALL(WNB_OP_INSERT, db.h, hi.data(), k, &d, 1), 0) << c.what;
        d = 2;
        // When the keys compare equal, the second insert is a duplicate and returns 1; otherwise
        // it succeeds with 0.
        EXPECT_EQ(WNB_IO_CALL(WNB_OP_INSERT, db.h, lo.data(), k, &d, 1), c.same ? 1 : 0) << c.what;
        if (c.same) continue;
        Bytes first(k);
        // FIRST must return `lo`, with data 2, the byte stored by lo's insert.
        ASSERT_EQ(WNB_IO_CALL(WNB_OP_FIRST, db.h, first.data(), k, &d, 1), 0);
        EXPECT_TRUE(first == lo) << c.what;
        EXPECT_EQ(d, 2) << c.what;
    }
}

// Many records through small pages: every insertion and deletion keeps the
// order, the walks in both directions and the verifier's count.
TEST(AccTree, InsertDeleteWalk) {
    // K = D = size. M 2, 4 and 6 make tiny pages and many levels; M 0 takes the default. The
    // caches range from 0 and 1 to 1000.
    struct Case {
        int32_t size, m, cache, n;  // K = D = size
        unsigned seed;
    } cases[] = {{16, 2, 0, 300, 1}, {8, 4, 1, 600, 2}, {8, 6, 2, 800, 3}, {8, 0, 0, 3000, 4}, {12, 8, 1000, 2000, 5}};
    for (const Case& c : cases) {
        std::string p = Fresh("tree.db");
        Db db;
        ASSERT_EQ(db.Open(p, "NT", WNB_SINT64, c.size, WNB_SINT64, c.size, c.m, c.cache), 0);
        std::vector<int64_t> keys(c.n);
        // Keys are multiples of 5 centred on zero: for n = 300, from -750 to 745. Negative keys
        // and gaps between keys come from this.
        for (int i = 0; i < c.n; ++i) keys[i] = (i - c.n / 2) * 5;
        std::mt19937 rng(c.seed);
        std::shuffle(keys.begin(), keys.end(), rng);
        for (int64_t k : keys) {
            ASSERT_EQ(db.Ins(k, 3 * k), 0);
            // After each insertion the cursor is on the new key.
            ASSERT_EQ(db.Step(WNB_OP_CURRENT), std::make_pair(0, k));
        }
        std::vector<int64_t> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(db.Walk(WNB_OP_FIRST, WNB_OP_NEXT), sorted) << "M " << c.m;
        std::vector<int64_t> down(sorted.rbegin(), sorted.rend());
        EXPECT_EQ(db.Walk(WNB_OP_LAST, WNB_OP_PREV), down) << "M " << c.m;
        EXPECT_EQ(db.Verify(), c.n);
        // Insertion puts the cursor on the new record: Next yields its follower.
        int64_t mid = sorted[c.n / 2] + 1;
        ASSERT_EQ(db.Ins(mid, 3 * mid), 0);
        EXPECT_EQ(db.Step(WNB_OP_NEXT), std::make_pair(0, sorted[c.n / 2 + 1]));
        ASSERT_EQ(db.Io(WNB_OP_DELETE, mid), 0);
        // Searches for absent keys leave the cursor next to where they belong.
        for (int i = 1; i + 1 < c.n; i += c.n / 7) {
            int64_t d = 0;
            ASSERT_EQ(db.Io(WNB_OP_FIND, sorted[i] + 2, &d), WNB_NOT_FOUND);
            EXPECT_EQ(db.Step(WNB_OP_NEXT), std::make_pair(0, sorted[i + 1])) << sorted[i] + 2;
        }
        int64_t d = 0;
        // Below the smallest key, NEXT lands on the first record and PREV has nothing. Above the
        // largest, NEXT has nothing.
        ASSERT_EQ(db.Io(WNB_OP_FIND, sorted.front() - 1, &d), WNB_NOT_FOUND);
        EXPECT_EQ(db.Step(WNB_OP_NEXT), std::make_pair(0, sorted.front()));
        ASSERT_EQ(db.Io(WNB_OP_FIND, sorted.front() - 1, &d), WNB_NOT_FOUND);
        EXPECT_EQ(db.Io(WNB_OP_PREV, 0), WNB_NO_MORE);
        ASSERT_EQ(db.Io(WNB_OP_FIND, sorted.back() + 1, &d), WNB_NOT_FOUND);
        EXPECT_EQ(db.Io(WNB_OP_NEXT, 0), WNB_NO_MORE);
        // Delete two thirds in another order, checking as we go.
        std::shuffle(keys.begin(), keys.end(), rng);
        std::vector<int64_t> kept;
        // Keeps every third key of the new order (i % 3 == 0) and deletes the rest, twice each:
        // the second delete must answer NOT_FOUND.
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i % 3 == 0) {
                kept.push_back(keys[i]);
                continue;
            }
            ASSERT_EQ(db.Io(WNB_OP_DELETE, keys[i]), 0) << keys[i];
            ASSERT_EQ(db.Io(WNB_OP_DELETE, keys[i]), WNB_NOT_FOUND);
            if (i % 97 == 1) {
                // After deleting index i, i - i/3 keys are gone. For i = 98, indexes 0..98 hold 33
                // kept keys, so 66 are deleted and n - 98 + 32 remain.
                EXPECT_EQ(db.Verify(), static_cast<int64_t>(c.n - i + i / 3)) << i;
            }
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(db.Walk(WNB_OP_FIRST, WNB_OP_NEXT), kept);
        for (int64_t k : kept) {
            ASSERT_EQ(db.Io(WNB_OP_FIND, k, &d), 0);
            EXPECT_EQ(d, 3 * k);
        }
        WNB_Close(db.h);
        // Reopened with M 0: the file's own M governs, and the walk backwards must still match.
        ASSERT_EQ(db.Open(p, "OW", WNB_SINT64, c.size, WNB_SINT64, c.size, 0, 0), 0);
        EXPECT_EQ(db.Walk(WNB_OP_LAST, WNB_OP_PREV), std::vector<int64_t>(kept.rbegin(), kept.rend()));
        // Deleting everything frees every page; refilling reuses them.
        for (int64_t k : kept) ASSERT_EQ(db.Io(WNB_OP_DELETE, k), 0);
        EXPECT_EQ(db.Io(WNB_OP_FIRST, 0), WNB_EMPTY);
        std::string report;
        EXPECT_EQ(db.Verify(&report), 0);
        EXPECT_NE(report.find(Cp932(" データは保存されていません。\n")), std::string::npos);
        EXPECT_EQ(report.find(Cp932(" 有効レコード数")), std::string::npos) << "statistics of an empty tree";
        WNB_Flush(db.h);
        Bytes b = ReadFile(p);
        // After the flush, the header shows root 0 and a non-empty free chain; the verifier counts
        // every block but block 0 as freed, total - 1.
        const uint64_t total = At<uint64_t>(b, 16);
        EXPECT_EQ(At<uint64_t>(b, 48), 0u);  // root
        EXPECT_NE(At<uint64_t>(b, 24), 0u);  // free chain
        EXPECT_NE(report.find(Cp932(" 削除ページ数    = " + std::to_string(total - 1) + "\n")), std::string::npos)
            << report;
        for (int64_t k : kept) ASSERT_EQ(db.Ins(k, 3 * k), 0);
        WNB_Flush(db.h);
        // Refilling with the same keys takes the freed blocks back, so the total block count stays
        // where it was.
        EXPECT_EQ(At<uint64_t>(ReadFile(p), 16), total) << "freed pages not reused";
        EXPECT_EQ(db.Verify(), static_cast<int64_t>(kept.size()));
    }
}

// A leaf between keys: Next gives the follower of the searched key, Prev the
// item before the one the cursor rests on.
TEST(AccTree, CursorAfterFailedFindInOneLeaf) {
    Db db;
    ASSERT_EQ(db.Open(Fresh("leaf.db"), "NT"), 0);
    // Four records fit in one leaf, so this is the cursor's behaviour inside a page.
    for (int64_t k : {10, 20, 30, 40}) ASSERT_EQ(db.Ins(k, 3 * k), 0);
    struct Case {
        int64_t key;
        int32_t op;
        std::pair<int32_t, int64_t> want;
    } cases[] = {
        {25, WNB_OP_NEXT, {0, 30}}, {25, WNB_OP_PREV, {0, 10}},
        {5, WNB_OP_NEXT, {0, 10}},  {5, WNB_OP_PREV, {WNB_NO_MORE, std::numeric_limits<int64_t>::min()}},
        {45, WNB_OP_PREV, {0, 30}}, {45, WNB_OP_NEXT, {WNB_NO_MORE, std::numeric_limits<int64_t>::min()}},
    };
    for (const Case& c : cases) {
        int64_t d = 0;
        ASSERT_EQ(db.Io(WNB_OP_FIND, c.key, &d), WNB_NOT_FOUND);
        EXPECT_EQ(db.Step(c.op), c.want) << c.key << " op " << c.op;
    }
}

TEST(AccReports, VerifierOfOneLeaf) {
    Db db;
    ASSERT_EQ(db.Open(Fresh("verify.db"), "NT"), 0);
    // Ten records make one leaf, page 1, under block 0: 2 blocks in all, root 1.
    for (int64_t k = 0; k < 10; ++k) ASSERT_EQ(db.Ins(k, 3 * k), 0);
    std::string text;
    EXPECT_EQ(db.Verify(&text, 1), 10);
    // The parts in this order.
    size_t from = 0;
    // Each part must be found at or after the previous one, so the report's sections must come in
    // this order. The occupancy 12.5% is 10 records over 80 item places.
    for (const char* part :
         {"\nWrenbox データベースファイルの情報\n", " 全ページ数         = 2\n", " ルートページ       = 1\n",
          "\n内部メモリー（キャッシュ）の検査\n", "\nWrenbox ファイル構造の検査\n",
          "ページ（1）親（0）最左（0）有効アイテム数（10） 0  0  0  0  0  0  0  0  0  0 \n",
          " 有効レコード数  = 10\n 有効ページ数    = 1\n 削除ページ数    = 0\n B-Tree の高さ   = 1\n"
          " レコード占有率  = 12.500000%\n"}) {
        const size_t at = text.find(Cp932(part), from);
        EXPECT_NE(at, std::string::npos) << part << "\n" << text;
        // The next search starts at this match, so two parts cannot be found out of order.
        if (at != std::string::npos) from = at;
    }
    // With list 0 the verifier still returns the count but leaves out the per-page line.
    EXPECT_EQ(db.Verify(&text, 0), 10);
    EXPECT_EQ(text.find(Cp932("ページ（1）")), std::string::npos);
}

TEST(AccReports, HeaderDump) {
    // The four header lines before the file size. They are printed even when the rest of the
    // header cannot be read (the 60-byte case).
    const std::string head =
        " Wrenbox version    = 1\n 全ページ数         = 1\n ページバイトサイズ = 1952\n"
        " 先頭削除ページ     = 0\n";
    const std::string tail =
        " キータイプ         = 1[UBYTE]\n キーバイトサイズ   = 8\n"
        " データタイプ　     = 10[DOUBLE]\n データバイトサイズ = 8\n ルートページ       = 0\n"
        " 最大アイテム数     = 80\n";
    // A new database with UBYTE key, DOUBLE data and M 80; the Db's destructor frees the handle
    // and writes the file.
    auto fresh = [](const std::string& p) {
        Db db;
        ASSERT_EQ(db.Open(p, "NT", WNB_UBYTE, 8, WNB_DOUBLE, 8, 80, 0), 0);
    };
    struct Case {
        const char* what;
        void (*prepare)(const std::string&);
        std::string body;  // after the title line
    } cases[] = {
        {"new file", nullptr, head + " ファイルサイズ     = 1952\n" + tail},
        {"missing", [](const std::string&) {}, "ファイル[@]がオープンできません。\n"},
        {"text file", [](const std::string& p) { WriteFile(p, Bytes(100, 'a')); },
         "ファイルは Wrenbox ファイルではありません（先頭ID不一致）。\n"},
        {"60 bytes", nullptr, head + "ファイルからヘッダ情報を読み込めません。\n"},
        {"2000 bytes", nullptr,
         head + " ファイルサイズ     = 2000(ファイルサイズがページサイズの倍数となっていません。)\n" + tail},
        {"10 bytes", [](const std::string& p) { WriteFile(p, Bytes(10, 0)); },
         "ファイルからヘッダ情報を読み込めません。\n"},
    };
    for (const Case& c : cases) {
        std::string p = Fresh("dump.db");
        const std::string what = c.what;
        if (c.prepare != nullptr) {
            c.prepare(p);
        } else {
            fresh(p);
            Bytes b = ReadFile(p);
            // 60 bytes keep the first header words but not the key and data fields. 2000 bytes are
            // not a multiple of the 1952-byte block, and the dump says so beside the file size.
            if (what == "60 bytes") b.resize(60);
            if (what == "2000 bytes") b.resize(2000, 0);
            WriteFile(p, b);
        }
        std::string body = c.body;
        if (auto at = body.find('@'); at != std::string::npos) body.replace(at, 1, p);
        // Every dump starts with a title line naming the file.
        EXPECT_EQ(Dump(p), Cp932("\nWrenbox データベースファイル[" + p + "]の情報\n" + body)) << what;
    }
    std::string p = Fresh("dump0.db");
    fresh(p);
    Bytes b = ReadFile(p);
    // Key type 0 and data type 13 have no names, so the dump shows "?" after each number.
    Put<int32_t>(b, 56, 0);
    Put<int32_t>(b, 64, 13);
    WriteFile(p, b);
    std::string text = Dump(p);
    EXPECT_NE(text.find(Cp932(" キータイプ         = 0[?]\n")), std::string::npos) << text;
    EXPECT_NE(text.find(Cp932(" データタイプ　     = 13[?]\n")), std::string::npos) << text;
}

TEST(AccFormat, StoredBlockSizeUsesItsLow32Bits) {
    std::string p = MakeFile("wide.db", 5);
    Bytes b = ReadFile(p);
    // 2^32 + 1952 in the block-size word. The open uses its low 32 bits, 1952, so all five records
    // still read.
    Put<uint64_t>(b, 32, (uint64_t{1} << 32) + 1952);
    WriteFile(p, b);
    Db db;
    ASSERT_EQ(db.Open(p, "OR"), 0);
    EXPECT_EQ(db.Walk(WNB_OP_FIRST, WNB_OP_NEXT), (std::vector<int64_t>{0, 1, 2, 3, 4}));
}

}  // namespace

// Damaged files: every export must answer without crashing, hanging or
// reading outside its blocks, and the damage must show somewhere: a refused
// open, a failing operation, or a finding of the verifier.
namespace damage {

// (8 + 8 + 8) * 4 + 32 = 128 bytes: 32 bytes of page head and then four items of child, key and
// data.
constexpr size_t kBlock = 128;  // K = D = 8, M = 4

// The header keeps the root's block number at byte 48.
uint64_t RootOf(const Bytes& b) { return At<uint64_t>(b, 48); }
// Block n starts at n * 128 in the file.
size_t PageAt(uint64_t page) { return static_cast<size_t>(page) * kBlock; }
// Follows each page's leftmost-child word (page byte 16) down from the root until it is 0, which
// marks a leaf.
uint64_t LeftmostLeaf(const Bytes& b) {
    uint64_t p = RootOf(b);
    while (At<uint64_t>(b, PageAt(p) + 16) != 0) p = At<uint64_t>(b, PageAt(p) + 16);
    return p;
}

}  // namespace damage

// Runs `body` in a child with an alarm, so that a crash or a hang fails the
// case instead of the program: 0 when the body returned true, 3 when false,
// 128 + the signal when it died.
int InChild(const std::function<bool()>& body) {
    // Flushes before fork so buffered output is not written twice, once by each process.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(20);
        // The child's stdout goes to /dev/null so its reports do not mix with the run's output; if
        // that fails the child exits 5.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(5);
        ::_exit(body() ? 0 : 3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A crash shows as 128 plus the signal; otherwise the child's exit code comes back, 0 or 3
    // from the body.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

namespace damage {

// Runs the exports over the file; true when something reported the damage.
int Exercise(const std::string& p) {
    // Returns InChild's code: 0 when something reported the damage, 3 when nothing did, and
    // another value for a crash, a hang or a failed redirect.
    return InChild([&p] {
        // Sends the child's stdout to "<path>.out", so the verifier's reports can be searched for
        // "ERROR" afterwards.
        if (std::freopen((p + ".out").c_str(), "w", stdout) == nullptr) return false;
        bool reported = false;
        WNB_Handle* h = WNB_Alloc();
        auto io = [&](int32_t op, int64_t key) {
            int64_t d = 0;
            // A negative status from any operation counts as reporting the damage; positive
            // answers such as NOT_FOUND do not.
            int32_t r = WNB_IO_CALL(op, h, &key, 8, &d, 8);
            if (r < 0) reported = true;
            return r;
        };
        if (WNB_Open(h, p.c_str(), "OW", WNB_SINT64, 8, WNB_SINT64, 8, 0, 0) < 0) {
            reported = true;
        } else {
            // Finds cover keys -1 to 44, so both the stored and the absent keys are searched.
            for (int64_t k = -1; k < 45; ++k) io(WNB_OP_FIND, k);
            int steps = 0;
            // At most 500 steps: a damaged link could make NEXT or PREV cycle, and the cap keeps
            // the walk from running until the alarm.
            for (int32_t r = io(WNB_OP_FIRST, 0); r == 0 && steps < 500; r = io(WNB_OP_NEXT, 0)) ++steps;
            steps = 0;
            for (int32_t r = io(WNB_OP_LAST, 0); r == 0 && steps < 500; r = io(WNB_OP_PREV, 0)) ++steps;
            // Flushing before and after WNB_Verify keeps its printing in order with the rest of
            // the output file.
            std::fflush(stdout);
            const int64_t n = WNB_Verify(h, 1);
            std::fflush(stdout);
            if (n < 0 || h->error_code < 0) reported = true;
            uint8_t area[4096];
            // The user-area calls only have to answer without crashing; their statuses are not
            // counted.
            WNB_UserArea(h, area, sizeof area, 0);
            WNB_UserArea(h, area, sizeof area, WNB_AREA_WRITE);
            // Inserts, deletes and a second verification push the damaged tree through splits,
            // merges and frees.
            for (int64_t k = 100; k < 160; ++k) io(WNB_OP_INSERT, k);
            for (int64_t k = 0; k < 40; k += 2) io(WNB_OP_DELETE, k);
            for (int64_t k = 100; k < 160; k += 3) io(WNB_OP_DELETE, k);
            WNB_Verify(h, 0);
            std::fflush(stdout);
            WNB_Close(h);
            if (h->error_code < 0) reported = true;
        }
        WNB_Free(h);
        std::fflush(stdout);
        const std::string out = [&] {
            std::ifstream in(p + ".out", std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }();
        // An "ERROR" line anywhere in the output also counts as a report, since the verifier may
        // find damage that no operation trips over.
        if (out.find("ERROR") != std::string::npos) reported = true;
        return reported;
    });
}

}  // namespace damage

TEST(AccDamage, DamagedFilesAreSurvivedAndReported) {
    using namespace damage;
    // 40 records in pages of 4 items, then 10 of them deleted so that the
    // free chain holds pages.
    std::string src = Fresh("damage_src.db");
    {
        Db db;
        // M 4 gives 128-byte blocks and a tree of several levels with only 40 records.
        ASSERT_EQ(db.Open(src, "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 0), 0);
        for (int64_t k = 0; k < 40; ++k) ASSERT_EQ(db.Ins(k, 3 * k), 0);
        // Deleting 12, 14, ..., 30 (ten records) empties and frees pages, so the free chain has a
        // block for the free-chain cases to damage.
        for (int64_t k = 12; k < 32; k += 2) ASSERT_EQ(db.Io(WNB_OP_DELETE, k), 0);
        EXPECT_EQ(db.Verify(), 30);
    }
    const Bytes good = ReadFile(src);
    ASSERT_EQ(At<uint64_t>(good, 32), kBlock);
    ASSERT_NE(At<uint64_t>(good, 24), 0u) << "no free block to damage";
    // The leftmost leaf must differ from the root, so that parent and child damage lands on
    // distinct pages.
    ASSERT_NE(LeftmostLeaf(good), RootOf(good));
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    } cases[] = {
        {"root count 1000", [](Bytes& b) { Put<uint64_t>(b, PageAt(RootOf(b)) + 24, 1000); }},
        {"root count -1", [](Bytes& b) { Put<uint64_t>(b, PageAt(RootOf(b)) + 24, ~uint64_t{0}); }},
        {"root count 0", [](Bytes& b) { Put<uint64_t>(b, PageAt(RootOf(b)) + 24, 0); }},
        {"leaf count 5", [](Bytes& b) { Put<uint64_t>(b, PageAt(LeftmostLeaf(b)) + 24, 5); }},
        {"leaf names itself as parent",
         [](Bytes& b) { Put<uint64_t>(b, PageAt(LeftmostLeaf(b)) + 8, LeftmostLeaf(b)); }},
        {"root is its own leftmost child", [](Bytes& b) { Put<uint64_t>(b, PageAt(RootOf(b)) + 16, RootOf(b)); }},
        {"leaf's leftmost child is the root",
         [](Bytes& b) { Put<uint64_t>(b, PageAt(LeftmostLeaf(b)) + 16, RootOf(b)); }},
        {"child beyond the file", [](Bytes& b) { Put<uint64_t>(b, PageAt(RootOf(b)) + 32, 1u << 30); }},
        {"child is block 0",
         [](Bytes& b) {
             // Points both the root's first item child and its leftmost child at block 0, the
             // header block.
             Put<uint64_t>(b, PageAt(RootOf(b)) + 32, 0x0);
             Put<uint64_t>(b, PageAt(RootOf(b)) + 16, 0);
         }},
        {"root beyond the file", [](Bytes& b) { Put<uint64_t>(b, 48, 999); }},
        {"maxItems 100", [](Bytes& b) { Put<int32_t>(b, 72, 100); }},
        {"maxItems 0", [](Bytes& b) { Put<int32_t>(b, 72, 0); }},
        {"maxItems 1", [](Bytes& b) { Put<int32_t>(b, 72, 1); }},
        {"maxItems -4", [](Bytes& b) { Put<int32_t>(b, 72, -4); }},
        {"block size 100", [](Bytes& b) { Put<uint64_t>(b, 32, 100); }},
        {"block size 8", [](Bytes& b) { Put<uint64_t>(b, 32, 8); }},
        {"block size 60", [](Bytes& b) { Put<uint64_t>(b, 32, 60); }},
        {"block size negative", [](Bytes& b) { Put<uint64_t>(b, 32, 0x80000000u); }},
        {"free block links to itself",
         [](Bytes& b) { Put<uint64_t>(b, PageAt(At<uint64_t>(b, 24)), At<uint64_t>(b, 24)); }},
        {"free chain leaves the file", [](Bytes& b) { Put<uint64_t>(b, PageAt(At<uint64_t>(b, 24)), 1u << 20); }},
        {"page number differs", [](Bytes& b) { Put<uint64_t>(b, PageAt(RootOf(b)), 77); }},
        {"keys out of order in a leaf",
         [](Bytes& b) {
             // Page byte 32 is the first item's child word, so + 8 is the first key. 1000 is above
             // every stored key and breaks the leaf's order.
             const size_t leaf = PageAt(LeftmostLeaf(b));
             Put<int64_t>(b, leaf + 32 + 8, 1000);
         }},
        {"file cut inside a page", [](Bytes& b) { b.erase(b.end() - kBlock / 2, b.end()); }},
    };
    for (const Case& c : cases) {
        std::string p = Fresh("damaged.db");
        Bytes b = good;
        c.damage(b);
        WriteFile(p, b);
        const int rc = Exercise(p);
        // The first check separates a crash or hang from a normal end; the second requires the
        // damage to be reported.
        EXPECT_TRUE(rc == 0 || rc == 3) << c.what << ": child ended with " << rc;
        EXPECT_EQ(rc, 0) << c.what << ": nothing reported the damage";
    }
}

TEST(AccDamage, DumpOfAZeroBlockSize) {
    std::string p = MakeFile("zero_bs.db", 3);
    Bytes b = ReadFile(p);
    // A zero block size in the header: the dump must still print the later fields, such as items
    // per page 80.
    Put<uint64_t>(b, 32, 0);
    WriteFile(p, b);
    std::string text = Dump(p);
    EXPECT_NE(text.find(Cp932(" 最大アイテム数     = 80\n")), std::string::npos) << text;
}

// Arguments an export can see to be bad: each body runs in a child and says
// whether the answer was the expected kind; a crash or a hang fails the case.
TEST(AccArguments, BadArgumentsAreAnswered) {
    const std::string p = Fresh("args.db");
    // Removes the file first so that NT really creates, then frees the handle; only the status of
    // the open counts.
    auto openWith = [p](int32_t k, int32_t d, int32_t m) {
        std::filesystem::remove(p);
        WNB_Handle* h = WNB_Alloc();
        const int32_t r = WNB_Open(h, p.c_str(), "NT", WNB_UBYTE, k, WNB_UBYTE, d, m, 0);
        WNB_Free(h);
        return r;
    };
    // An open handle with records 0..9; the body gets it.
    auto withDb = [p](const std::function<bool(WNB_Handle*)>& f) {
        return [p, f] {
            std::filesystem::remove(p);
            WNB_Handle* h = WNB_Alloc();
            if (WNB_Open(h, p.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 0, -5) != 0) return false;
            for (int64_t k = 0; k < 10; ++k) {
                int64_t d = 3 * k;
                if (WNB_IO_CALL(WNB_OP_INSERT, h, &k, 8, &d, 8) != 0) return false;
            }
            const bool ok = f(h);
            WNB_Free(h);
            return ok;
        };
    };
    struct Case {
        const char* what;
        std::function<bool()> body;
    } cases[] = {
        {"K negative", [&] { return openWith(-1, 8, 0) < 0; }},
        {"D negative", [&] { return openWith(8, -8, 0) < 0; }},
        {"K huge", [&] { return openWith(0x7FFFFFF0, 8, 0) < 0; }},
        {"M huge", [&] { return openWith(8, 8, 0x7FFFFFFE) < 0; }},
        {"M negative", [&] { return openWith(8, 8, -4) < 0; }},
        {"block too small for the headers", [&] { return openWith(8, 8, 2) < 0; }},
        {"null name",
         [] {
             WNB_Handle* h = WNB_Alloc();
             const bool ok = WNB_Open(h, nullptr, "NT", 1, 8, 1, 8, 0, 0) < 0;
             WNB_Free(h);
             return ok;
         }},
        {"null mode",
         [p] {
             WNB_Handle* h = WNB_Alloc();
             const bool ok = WNB_Open(h, p.c_str(), nullptr, 1, 8, 1, 8, 0, 0) < 0;
             WNB_Free(h);
             return ok;
         }},
        {"empty mode",
         [p] {
             WNB_Handle* h = WNB_Alloc();
             // An empty mode is a bad mode and gives the same -4 as "ZZ".
             const bool ok = WNB_Open(h, p.c_str(), "", 1, 8, 1, 8, 0, 0) == -4;
             WNB_Free(h);
             return ok;
         }},
        {"negative cache size works", withDb([](WNB_Handle* h) {
             int64_t k = 0, d = 0;
             return WNB_IO_CALL(WNB_OP_LAST, h, &k, 8, &d, 8) == 0 && k == 9 && d == 27;
         })},
        {"null key with a length", withDb([](WNB_Handle* h) {
             int64_t d = 0;
             return WNB_IO_CALL(WNB_OP_FIND, h, nullptr, 8, &d, 8) < 0 &&
                    WNB_IO_CALL(WNB_OP_INSERT, h, nullptr, 8, &d, 8) < 0;
         })},
        {"null key out for first", withDb([](WNB_Handle* h) {
             int64_t d = 0;
             return WNB_IO_CALL(WNB_OP_FIRST, h, nullptr, 8, &d, 8) < 0;
         })},
        {"null data to insert stores zeros", withDb([](WNB_Handle* h) {
             int64_t k = 50, d = 7;
             return WNB_IO_CALL(WNB_OP_INSERT, h, &k, 8, nullptr, 8) == 0 &&
                    WNB_IO_CALL(WNB_OP_FIND, h, &k, 8, &d, 8) == 0 && d == 0;
         })},
        {"null data for a field read", withDb([](WNB_Handle* h) {
             int64_t k = 1;
             return WNB_IO_CALL(WNB_OP_READ_FIELD, h, &k, 8, nullptr, 8) < 0;
         })},
        {"null data for a field write", withDb([](WNB_Handle* h) {
             int64_t k = 70;
             return WNB_IO_CALL(WNB_OP_WRITE_FIELD, h, &k, 8, nullptr, 8) < 0;
         })},
        {"negative user-area length", withDb([](WNB_Handle* h) {
             uint8_t area[8] = {1, 2, 3, 4, 5, 6, 7, 8};
             const int32_t w = WNB_UserArea(h, area, -1, WNB_AREA_WRITE);
             const int32_t r = WNB_UserArea(h, area, -1, 0);
             uint8_t back[8] = {};
             WNB_UserArea(h, back, 8, 0);
             return w <= 0 && r <= 0 && back[0] == 0;
         })},
        {"null user-area buffer", withDb([](WNB_Handle* h) {
             return WNB_UserArea(h, nullptr, 8, 0) < 0 && WNB_UserArea(h, nullptr, 8, WNB_AREA_WRITE) < 0;
         })},
        {"null message buffer", withDb([](WNB_Handle* h) {
             // Only the absence of a crash is checked.
             WNB_GetMsg(h, nullptr, 10);
             return true;
         })},
        {"verify of a closed handle", withDb([](WNB_Handle* h) {
             WNB_Close(h);
             std::fflush(stdout);
             // On a closed handle the verifier returns zero or a negative status.
             return WNB_Verify(h, 1) <= 0;
         })},
        {"null handles elsewhere",
         [] {
             int64_t k = 0;
             WNB_SetFieldOffset(nullptr, 1);
             WNB_GetFieldOffset(nullptr);
             WNB_GetMsg(nullptr, nullptr, 0);
             WNB_Verify(nullptr, 1);
             return WNB_IO_CALL(WNB_OP_FIND, nullptr, &k, 8, nullptr, 0) < 0;
         }},
        {"user area of a handle never opened",
         [] {
             WNB_Handle* h = WNB_Alloc();
             uint8_t area[8] = {};
             const bool ok = WNB_UserArea(h, area, 8, 0) <= 0 && WNB_UserArea(h, area, 8, WNB_AREA_WRITE) <= 0;
             WNB_Free(h);
             return ok;
         }},
        {"cache of the largest count",
         [p] {
             std::filesystem::remove(p);
             WNB_Handle* h = WNB_Alloc();
             // The largest cache count must not make the open fail, and 500 inserts must still
             // work.
             bool ok = WNB_Open(h, p.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 0, 0x7FFFFFFF) == 0;
             for (int64_t k = 0; ok && k < 500; ++k) ok = WNB_IO_CALL(WNB_OP_INSERT, h, &k, 8, &k, 8) == 0;
             WNB_Free(h);
             return ok;
         }},
        {"N with another second letter creates",
         [p] {
             std::filesystem::remove(p);
             WNB_Handle* h = WNB_Alloc();
             // An "N" followed by any other letter still creates a new database of one 1952-byte
             // block.
             const bool ok = WNB_Open(h, p.c_str(), "NX", WNB_SINT64, 8, WNB_SINT64, 8, 0, 0) == 0;
             WNB_Free(h);
             return ok && std::filesystem::file_size(p) == 1952;
         }},
        {"dump of a null name",
         [] {
             WNB_DumpHeader(nullptr);
             return true;
         }},
    };
    // InChild returns 0 only when the body ran to the end and returned true.
    for (const Case& c : cases) EXPECT_EQ(InChild(c.body), 0) << c.what;
}

TEST(AccOpen, FlushPutsRecordsOnDisk) {
    std::string p = Fresh("flush.db"), copy = Fresh("flush_copy.db");
    Db db;
    // M 4 with 100 records gives many pages, and the flush must put them all into the file.
    ASSERT_EQ(db.Open(p, "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 0), 0);
    for (int64_t k = 0; k < 100; ++k) ASSERT_EQ(db.Ins(k, 3 * k), 0);
    WNB_Flush(db.h);
    EXPECT_EQ(db.h->error_code, 0);
    // Copies only the file and not its journal, so what is checked is what the flush itself put
    // into the file.
    WriteFile(copy, ReadFile(p));
    Db reader;
    ASSERT_EQ(reader.Open(copy, "OR"), 0);
    EXPECT_EQ(reader.Walk(WNB_OP_FIRST, WNB_OP_NEXT).size(), 100u);
    EXPECT_EQ(reader.Verify(), 100);
}

TEST(AccOpen, ReadOnlyUserAreaWriteIsRefused) {
    std::string p = MakeFile("ro_area.db", 5);
    Bytes before = ReadFile(p);
    Db db;
    ASSERT_EQ(db.Open(p, "OR"), 0);
    uint8_t area[16] = {9, 9, 9};
    // A user-area write on a read-only handle must be reported, by the call or at close, and must
    // leave the file unchanged.
    const int32_t r = WNB_UserArea(db.h, area, 16, WNB_AREA_WRITE);
    WNB_Close(db.h);
    EXPECT_TRUE(r < 0 || db.h->error_code < 0);
    EXPECT_TRUE(ReadFile(p) == before);
}

// Separate handles on separate files in separate threads agree with one thread.
TEST(AccThreads, SeparateHandlesAgree) {
    // Each run uses its own file, and seed 42 gives every run the same 2000 upserts and deletes. A
    // failed open returns early with an empty list, which then fails the comparison.
    auto run = [](int id, std::vector<int64_t>* out) {
        Db db;
        if (db.Open(Fresh("thread" + std::to_string(id) + ".db"), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 2) != 0)
            return;
        std::mt19937 rng(42);
        for (int i = 0; i < 2000; ++i) {
            int64_t k = static_cast<int64_t>(rng() % 1000);
            if (i % 3 == 2) {
                db.Io(WNB_OP_DELETE, k);
            } else {
                int64_t d = 3 * k;
                db.Io(WNB_OP_UPSERT, k, &d);
            }
        }
        int64_t k = 0, d = 0;
        for (int32_t r = WNB_IO_CALL(WNB_OP_FIRST, db.h, &k, 8, &d, 8); r == 0;
             r = WNB_IO_CALL(WNB_OP_NEXT, db.h, &k, 8, &d, 8))
            out->push_back(k);
    };
    std::vector<int64_t> single;
    // The single-threaded run, under id 100, is the reference that all six threads must match.
    run(100, &single);
    ASSERT_FALSE(single.empty());
    std::vector<std::vector<int64_t>> results(6);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) threads.emplace_back(run, t, &results[t]);
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, single);
}

// The integer printed after `label` in a report, or -1.
int64_t Figure(const std::string& report, const std::string& label) {
    // The label is converted to CP932 before searching. strtoll reads the number after it and
    // skips leading spaces; a missing label gives -1.
    const std::string l = Cp932(label);
    const size_t at = report.find(l);
    if (at == std::string::npos) return -1;
    return std::strtoll(report.c_str() + at + l.size(), nullptr, 10);
}

// Insertion orders that drive pages through their sibling shifts and splits;
// the verifier's figures must agree with the file and with each other.
TEST(AccTree, VerifierFiguresAgreeWithTheFile) {
    struct Case {
        // K = D = size. Each order fills pages from another side, so pages shift items to siblings
        // and split in different ways.
        int32_t size, m;  // K = D = size
        const char* order;
    } cases[] = {{16, 2, "up"}, {16, 2, "down"}, {8, 4, "up"},     {8, 4, "down"}, {8, 4, "zigzag"},
                 {8, 6, "up"},  {8, 6, "down"},  {8, 6, "zigzag"}, {8, 0, "down"}, {8, 8, "outside-in"}};
    for (const Case& c : cases) {
        const int n = 700;
        std::vector<int64_t> keys;
        const std::string order = c.order;
        for (int i = 0; i < n; ++i) {
            // "down" runs n..1. "zigzag" alternates i with 2n - i (0, 1399, 2, 1397, ...).
            // "outside-in" alternates low and high (0, 700, 1, 699, ...). Within each order all
            // keys differ.
            if (order == "up") keys.push_back(i);
            if (order == "down") keys.push_back(n - i);
            if (order == "zigzag") keys.push_back(i % 2 == 0 ? i : n * 2 - i);
            if (order == "outside-in") keys.push_back(i % 2 == 0 ? i / 2 : n - i / 2);
        }
        std::string p = Fresh("figures.db");
        Db db;
        ASSERT_EQ(db.Open(p, "NT", WNB_SINT64, c.size, WNB_SINT64, c.size, c.m, 0), 0);
        for (int64_t k : keys) ASSERT_EQ(db.Ins(k, 3 * k), 0) << order << " " << k;
        std::vector<int64_t> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        const std::string what = order + " M " + std::to_string(c.m);
        EXPECT_EQ(db.Walk(WNB_OP_FIRST, WNB_OP_NEXT), sorted) << what;
        std::string report;
        EXPECT_EQ(db.Verify(&report, 1), n) << what;
        WNB_Flush(db.h);
        const Bytes b = ReadFile(p);
        // M as the file records it, so the default case (M 0) is checked against its real value.
        const int32_t m = At<int32_t>(b, 72);
        const int64_t pages = Figure(report, " 有効ページ数    = ");
        const int64_t freed = Figure(report, " 削除ページ数    = ");
        const int64_t height = Figure(report, " B-Tree の高さ   = ");
        EXPECT_EQ(Figure(report, " 有効レコード数  = "), n) << what;
        // Every block is block 0, a live page or a freed page, so pages + freed + 1 must equal the
        // header's total.
        EXPECT_EQ(static_cast<uint64_t>(pages + freed + 1), At<uint64_t>(b, 16)) << what;
        EXPECT_EQ(freed, 0) << what << ": insertion frees no page";
        // Every page but the root holds h..M items: the page count is bounded.
        EXPECT_LE(pages, 1 + (n - 1) / (m / 2)) << what;
        EXPECT_GE(height, 1);
        char occupancy[64];
        // Occupancy is records over item places, printed with %f; for example 700 / (4 * 350) *
        // 100 = 50.000000.
        std::snprintf(occupancy, sizeof occupancy, " レコード占有率  = %f%%\n",
                      static_cast<double>(n) / (static_cast<double>(m) * static_cast<double>(pages)) * 100.0);
        EXPECT_NE(report.find(Cp932(occupancy)), std::string::npos) << what << "\n" << occupancy;
        // The listing: one line per page, the root first.
        const std::string line = Cp932("ページ（");
        size_t lines = 0;
        for (size_t at = report.find(line); at != std::string::npos; at = report.find(line, at + 1)) ++lines;
        EXPECT_EQ(lines, static_cast<size_t>(pages)) << what;
        // The root's line shows parent 0 and must be the first page line of the listing.
        const std::string root = Cp932("ページ（" + std::to_string(At<uint64_t>(b, 48)) + "）親（0）");
        EXPECT_EQ(report.find(root), report.find(line)) << what;
    }
}

// The error fields: record operations keep the last failure, the user area
// and a successful open clear it.
TEST(AccInterface, ErrorFieldsLifetime) {
    std::string p = MakeFile("errors.db", 3);
    Db db;
    // A UINT key on a file made with SINT64 keys is refused with -13.
    ASSERT_EQ(db.Open(p, "OW", WNB_UINT, 8, WNB_SINT64, 8), -13);
    WNB_Close(db.h);
    ASSERT_EQ(db.Open(p, "OW"), 0);
    EXPECT_EQ(db.h->error_code, 0);
    EXPECT_EQ(db.h->error_line, 0);
    EXPECT_STREQ(db.h->error_file, "");
    // A second open of an open handle is refused (-2) without closing the file.
    ASSERT_EQ(db.Open(p, "OW"), -2);
    // A record operation succeeds but leaves the last failure in place.
    EXPECT_EQ(db.Ins(10, 30), 0);
    EXPECT_EQ(db.h->error_code, -2) << "a record operation cleared the last failure";
    EXPECT_EQ(Msg(db.h), Cp932("ファイルは既にオープンされています。"));
    // A user-area call, even one that only asks for the size, clears the error fields and the
    // message.
    EXPECT_EQ(WNB_UserArea(db.h, nullptr, 0, WNB_AREA_SIZE), 932);
    EXPECT_EQ(db.h->error_code, 0);
    EXPECT_EQ(Msg(db.h), "");
}

TEST(AccTree, DamagedParentLinkStopsTheCursor) {
    std::string p = Fresh("link.db");
    {
        Db db;
        ASSERT_EQ(db.Open(p, "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 0), 0);
        for (int64_t k = 0; k < 40; ++k) ASSERT_EQ(db.Ins(k, 3 * k), 0);
    }
    Bytes b = ReadFile(p);
    // Makes the leftmost leaf name itself as its parent (page byte 8).
    const uint64_t leaf = damage::LeftmostLeaf(b);
    Put<uint64_t>(b, damage::PageAt(leaf) + 8, leaf);
    WriteFile(p, b);
    Db db;
    ASSERT_EQ(db.Open(p, "OR"), 0);
    int32_t r = 0;
    // The walk may stop early, but every key it yields must be one of the 40 stored.
    for (auto s = db.Step(WNB_OP_FIRST); s.first == 0; s = db.Step(WNB_OP_NEXT)) ASSERT_LT(s.second, 40);
    r = db.Io(WNB_OP_NEXT, 0);
    // The status of the last step is checked separately, through r.
    ExpectFailure(db.h, db.h->error_code,
                  {"walk over a damaged link", -100, "BT_PageIo", 263, "Wrenbox ファイル内容が不正です。"});
    EXPECT_NE(r, 0);
}

// Deleting the only record frees the root page; the next insertion takes it back.
TEST(AccTree, OnlyRecordDeletedAndBack) {
    std::string p = Fresh("only.db");
    Db db;
    ASSERT_EQ(db.Open(p, "NT"), 0);
    struct Case {
        bool insert;
        uint64_t total, topDeleted, root;
    } cases[] = {{true, 2, 0, 1}, {false, 2, 1, 0}, {true, 2, 0, 1}, {false, 2, 1, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.insert ? db.Ins(7, 21) : db.Io(WNB_OP_DELETE, 7), 0);
        WNB_Flush(db.h);
        Bytes b = ReadFile(p);
        EXPECT_EQ(At<uint64_t>(b, 16), c.total);
        EXPECT_EQ(At<uint64_t>(b, 24), c.topDeleted);
        EXPECT_EQ(At<uint64_t>(b, 48), c.root);
        if (c.insert) {
            // The root page: own number, no parent, no children, one item.
            const size_t at = 1952;
            EXPECT_EQ(At<uint64_t>(b, at), 1u);
            EXPECT_EQ(At<uint64_t>(b, at + 8), 0u);
            EXPECT_EQ(At<uint64_t>(b, at + 16), 0u);
            EXPECT_EQ(At<uint64_t>(b, at + 24), 1u);
            EXPECT_EQ(At<uint64_t>(b, at + 32), 0u);
            EXPECT_EQ(At<int64_t>(b, at + 40), 7);
            EXPECT_EQ(At<int64_t>(b, at + 48), 21);
        }
    }
}

TEST(AccOpen, ReadersShareWritersDoNot) {
    std::string p = MakeFile("share.db", 3);
    Db a, b, c;
    // Two readers may share a file; a writer is refused while either is open, and a reader is
    // refused while a writer is.
    ASSERT_EQ(a.Open(p, "OR"), 0);
    EXPECT_EQ(b.Open(p, "OR"), 0);
    EXPECT_EQ(c.Open(p, "OW"), WNB_E_LOCKED);
    WNB_Close(a.h);
    WNB_Close(b.h);
    EXPECT_EQ(c.Open(p, "OW"), 0);
    EXPECT_EQ(a.Open(p, "OR"), WNB_E_LOCKED);
    // The header dump reads the file by itself, also while a writer holds it.
    EXPECT_NE(Dump(p).find(Cp932(" ルートページ       = 1\n")), std::string::npos);
}

TEST(AccOpen, FreeWritesBack) {
    std::string p = Fresh("free.db");
    {
        Db db;
        ASSERT_EQ(db.Open(p, "NT"), 0);
        // The records are never flushed or closed; leaving the scope only calls WNB_Free through
        // ~Db, which must write them.
        for (int64_t k = 0; k < 200; ++k) ASSERT_EQ(db.Ins(k, 3 * k), 0);
    }  // WNB_Free without WNB_Close
    Db db;
    ASSERT_EQ(db.Open(p, "OR"), 0);
    EXPECT_EQ(db.Walk(WNB_OP_FIRST, WNB_OP_NEXT).size(), 200u);
}

// A process that dies leaves the file as its last checkpoint left it, also
// when it dies in the middle of one. The caches are large, so that changes
// reach the file only at the flushes.
TEST(AccOpen, DeathLeavesTheLastCheckpoint) {
    std::string p = Fresh("death.db");
    const int rc = InChild([&p] {
        Db db;
        // The 2^20 cache keeps every change in memory until a flush. The 100 records are flushed,
        // and the later inserts and deletes never are before _exit.
        if (db.Open(p, "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 1 << 20) != 0) return false;
        for (int64_t k = 0; k < 100; ++k) db.Ins(k, 3 * k);
        WNB_Flush(db.h);
        for (int64_t k = 100; k < 200; ++k) db.Ins(k, 3 * k);
        for (int64_t k = 0; k < 50; ++k) db.Io(WNB_OP_DELETE, k);
        ::_exit(0);
    });
    ASSERT_EQ(rc, 0);
    {
        Db db;
        ASSERT_EQ(db.Open(p, "OW"), 0);
        // Only keys 0..99 from the flush survive; the unflushed inserts 100..199 and deletes 0..49
        // are gone.
        std::vector<int64_t> want(100);
        for (int i = 0; i < 100; ++i) want[i] = i;
        EXPECT_EQ(db.Walk(WNB_OP_FIRST, WNB_OP_NEXT), want);
        EXPECT_EQ(db.Verify(), 100);
    }
    for (int delayMs : {3, 11, 23, 37, 59}) {
        std::string q = Fresh("killed.db");
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid == 0) {
            Db db;
            if (db.Open(q, "NT", WNB_SINT64, 8, WNB_SINT64, 8, 6, 1 << 20) != 0) ::_exit(1);
            // Batches of 50 with a flush after each, killed after a few milliseconds, so the kill
            // can land during a flush.
            for (int64_t batch = 0; batch < 4000; ++batch) {
                for (int64_t k = batch * 50; k < batch * 50 + 50; ++k) db.Ins(k, 3 * k);
                WNB_Flush(db.h);
            }
            ::_exit(0);
        }
        ::usleep(delayMs * 1000);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        Db db;
        const int32_t opened = db.Open(q, "OW");
        // A kill before the first checkpoint finished leaves the file empty, and the open answers
        // WNB_E_HEADER.
        if (opened == WNB_E_HEADER) {  // killed before its first checkpoint was whole
            EXPECT_EQ(ReadFile(q).size(), 0u) << delayMs;
            continue;
        }
        ASSERT_EQ(opened, 0) << delayMs;
        const std::vector<int64_t> keys = db.Walk(WNB_OP_FIRST, WNB_OP_NEXT);
        // Otherwise the file holds whole batches: a count that is a multiple of 50, and keys 0, 1,
        // 2, ... with no gap.
        EXPECT_EQ(keys.size() % 50, 0u) << delayMs;
        for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(keys[i], static_cast<int64_t>(i)) << delayMs;
        EXPECT_EQ(db.Verify(), static_cast<int64_t>(keys.size())) << delayMs;
    }
}

// Stepping back and forth across leaf and separator boundaries returns to
// the same records.
TEST(AccTree, NextThenPrevComesBack) {
    for (int32_t m : {4, 6}) {
        Db db;
        ASSERT_EQ(db.Open(Fresh("back.db"), "NT", WNB_SINT64, 8, WNB_SINT64, 8, m, 0), 0);
        std::mt19937 rng(7);
        std::vector<int64_t> keys(400);
        // 400 even keys, shuffled; 100 of them are deleted again so the pages are uneven before
        // stepping.
        for (int i = 0; i < 400; ++i) keys[i] = i * 2;
        std::shuffle(keys.begin(), keys.end(), rng);
        for (int64_t k : keys) ASSERT_EQ(db.Ins(k, 3 * k), 0);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(db.Io(WNB_OP_DELETE, keys[i]), 0);
        std::vector<int64_t> sorted(keys.begin() + 100, keys.end());
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(db.Step(WNB_OP_FIRST).second, sorted[0]);
        // Steps forward, back and forward again at every position, so each crossing of a leaf or
        // separator boundary is made both ways.
        for (size_t i = 0; i + 1 < sorted.size(); ++i) {
            ASSERT_EQ(db.Step(WNB_OP_NEXT).second, sorted[i + 1]) << i;
            ASSERT_EQ(db.Step(WNB_OP_PREV).second, sorted[i]) << i;
            ASSERT_EQ(db.Step(WNB_OP_NEXT).second, sorted[i + 1]) << i;
        }
        EXPECT_EQ(db.Io(WNB_OP_NEXT, 0), WNB_NO_MORE);
        EXPECT_EQ(db.Io(WNB_OP_PREV, 0), WNB_NO_MORE);
    }
}

TEST(AccReports, DumpShowsTheWholeStoredBlockSize) {
    std::string p = MakeFile("wide_dump.db", 5);
    Bytes b = ReadFile(p);
    // 2^32 + 1952 = 4294969248. The dump prints the whole 64-bit word and not the low 32 bits that
    // the open uses.
    Put<uint64_t>(b, 32, (uint64_t{1} << 32) + 1952);
    WriteFile(p, b);
    const std::string text = Dump(p);
    EXPECT_NE(text.find(Cp932(" ページバイトサイズ = 4294969248\n")), std::string::npos) << text;
    // The five records make two 1952-byte blocks, 3904 bytes, which is not a multiple of the
    // stored size, so the dump adds its remark.
    EXPECT_NE(text.find(Cp932(" ファイルサイズ     = 3904(ファイルサイズがページサイズの倍数となっていません。)\n")),
              std::string::npos)
        << text;
}

// An existing file keeps its own items per page whatever the caller gives.
TEST(AccOpen, ExistingFileKeepsItsItemsPerPage) {
    std::string p = Fresh("own_m.db");
    {
        Db db;
        // M 4 gives 128-byte blocks and a user area of (128 - 88) / 2 = 20 bytes.
        ASSERT_EQ(db.Open(p, "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 0), 0);
        for (int64_t k = 0; k < 50; ++k) ASSERT_EQ(db.Ins(k, 3 * k), 0);
    }
    Db db;
    // The 80 asked for here is ignored: the area is still 20 bytes, and every page still holds at
    // most 4 items.
    ASSERT_EQ(db.Open(p, "OW", WNB_SINT64, 8, WNB_SINT64, 8, 80, 0), 0);
    EXPECT_EQ(WNB_UserArea(db.h, nullptr, 0, WNB_AREA_SIZE), 20);
    for (int64_t k = 50; k < 150; ++k) ASSERT_EQ(db.Ins(k, 3 * k), 0);
    std::string report;
    EXPECT_EQ(db.Verify(&report, 1), 150);
    const std::string count = Cp932("有効アイテム数（");
    for (size_t at = report.find(count); at != std::string::npos; at = report.find(count, at + 1))
        EXPECT_LE(std::atoi(report.c_str() + at + count.size()), 4);
    WNB_Close(db.h);
    const Bytes b = ReadFile(p);
    EXPECT_EQ(At<int32_t>(b, 72), 4);
    // Every new block has the file's 128-byte size, so the file length stays a multiple of 128.
    EXPECT_EQ(b.size() % 128, 0u);
}

// Closing one of two readers leaves the other's claim in place, for writers
// in this process and in another.
TEST(AccOpen, ClosingOneReaderKeepsTheOther) {
    std::string p = MakeFile("readers.db", 3);
    Db a, b;
    ASSERT_EQ(a.Open(p, "OR"), 0);
    ASSERT_EQ(b.Open(p, "OR"), 0);
    // After one of two readers closes, the other's claim must still stop writers.
    WNB_Close(a.h);
    // The child's open must be refused with WNB_E_LOCKED; then the body returns true and InChild
    // returns 0.
    const int other = InChild([&p] {
        Db w;
        return w.Open(p, "OW") == WNB_E_LOCKED;
    });
    EXPECT_EQ(other, 0) << "a writer in another process got in beside a reader";
    Db w;
    EXPECT_EQ(w.Open(p, "OW"), WNB_E_LOCKED) << "a writer got in beside a reader";
    EXPECT_EQ(b.Walk(WNB_OP_FIRST, WNB_OP_NEXT).size(), 3u);
}

// A journal left by a writer killed in a checkpoint belongs to the old
// database: a new one made over it with "NT" must not get the old blocks back.
TEST(AccOpen, NewDatabaseOverAHotJournal) {
    std::string p;
    bool hot = false;
    // Up to 60 tries, each killing the writer a little later (2 ms plus 1.5 ms per try), until a
    // kill lands inside a checkpoint.
    for (int attempt = 0; attempt < 60 && !hot; ++attempt) {
        p = Fresh("hot.db");
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid == 0) {
            Db db;
            if (db.Open(p, "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 1 << 20) != 0) ::_exit(1);
            for (int64_t batch = 0;; ++batch) {
                for (int64_t k = batch * 200; k < batch * 200 + 200; ++k) db.Ins(k, 3 * k);
                WNB_Flush(db.h);
            }
        }
        ::usleep(static_cast<useconds_t>(2000 + attempt * 1500));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::error_code ec;
        // file_size with an error_code returns the largest value when it fails, so `!ec` is needed
        // for "> 0" to mean a real non-empty journal. The file must also be larger than 1000
        // bytes.
        hot = std::filesystem::file_size(p + "-journal", ec) > 0 && !ec && std::filesystem::file_size(p) > 1000;
    }
    if (!hot) GTEST_SKIP() << "no kill landed inside a checkpoint";
    {
        Db db;
        // NT over the old file and its journal creates a new database of five records, -5..-1.
        ASSERT_EQ(db.Open(p, "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 0), 0);
        for (int64_t k = -5; k < 0; ++k) ASSERT_EQ(db.Ins(k, 3 * k), 0);
    }
    Db db;
    ASSERT_EQ(db.Open(p, "OW"), 0);
    // Reopening must show only the new records; the old journal's blocks must not be brought back
    // into the new file.
    EXPECT_EQ(db.Walk(WNB_OP_FIRST, WNB_OP_NEXT), (std::vector<int64_t>{-5, -4, -3, -2, -1}));
    EXPECT_EQ(db.Verify(), 5);
}

// No position of one file survives into the next open of the handle.
TEST(AccInterface, ReopenStartsWithoutACursor) {
    std::string a = MakeFile("cursor_a.db", 30), b = MakeFile("cursor_b.db", 30);
    Db db;
    // Opens a, b and then a again on one handle. Each open must start with no cursor, whatever the
    // previous file's cursor was.
    for (const std::string& p : {a, b, a}) {
        ASSERT_EQ(db.Open(p, "OW"), 0);
        EXPECT_EQ(db.Io(WNB_OP_NEXT, 0), WNB_NO_MORE) << p;
        EXPECT_EQ(db.Io(WNB_OP_PREV, 0), WNB_NO_MORE) << p;
        EXPECT_EQ(db.Io(WNB_OP_CURRENT, 0), WNB_NOT_FOUND) << p;
        ASSERT_EQ(db.Step(WNB_OP_LAST), std::make_pair(0, int64_t{29}));
        ASSERT_EQ(db.Step(WNB_OP_PREV), std::make_pair(0, int64_t{28}));
        // Closing with the cursor on 28 checks that the next open does not bring that position
        // back.
        WNB_Close(db.h);
    }
}
