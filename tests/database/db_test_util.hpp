// Helpers of the database tests: a scratch folder, raw file access, signed
// 64-bit keys, and a full check of a tree's invariants that also returns its
// shape as text.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "database/bt_pageio.hpp"
#include "zel/zel_database.h"

namespace dbtest {

// A fresh path in this process's scratch folder.
std::string TempPath(const std::string& name);

inline bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint64_t U64At(const std::vector<uint8_t>& b, std::size_t at) {
    uint64_t v = 0;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}
inline void PutU64(std::vector<uint8_t>& b, std::size_t at, uint64_t v) { std::memcpy(b.data() + at, &v, 8); }
inline void PutI32(std::vector<uint8_t>& b, std::size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

inline CBtTree* Tree(WNB_Handle* h) { return static_cast<CBtTree*>(h->tree); }

// A cached block's bytes as the file will hold them.
std::vector<uint8_t> BlockImage(CBtTree& t, uint64_t block);

// Record operations with signed 64-bit keys and data.
inline int32_t Op(WNB_Handle* h, int32_t op, int64_t key, int64_t* data = nullptr) {
    int64_t d = data != nullptr ? *data : 0;
    int32_t r = WNB_IO_CALL(op, h, &key, 8, &d, 8);
    if (data != nullptr) *data = d;
    return r;
}
inline int32_t Put(WNB_Handle* h, int64_t key, int64_t data) { return Op(h, WNB_OP_INSERT, key, &data); }
inline int32_t Del(WNB_Handle* h, int64_t key) { return Op(h, WNB_OP_DELETE, key); }

// A report line as the library's formatted printing writes it.
std::string Format(const char* format, ...);

// The handle's last message, as WNB_GetMsg copies it.
inline std::string Message(WNB_Handle* h) {
    char text[600];
    WNB_GetMsg(h, text, sizeof text);
    return text;
}

// The key under the cursor after a cursor operation, or the status when it fails.
struct Step {
    int32_t status;
    int64_t key;
    int64_t data;
};
inline Step Cursor(WNB_Handle* h, int32_t op) {
    Step s{0, 0, 0};
    s.status = WNB_IO_CALL(op, h, &s.key, 8, &s.data, 8);
    return s;
}

// The records of a file (signed 64-bit keys and data) after an open in
// `mode`, which rolls back what needs it; the verifier must find nothing
// wrong. A file that the rollback empties (its first checkpoint never
// finished) has none.
std::map<int64_t, int64_t> Contents(const std::string& path, const char* mode = "OR");

// Result of a full walk: keys in order and the shape, e.g. "30{10 20|40 50}".
struct TreeCheck {
    std::vector<int64_t> keys;  // first 8 bytes of each key, in walk order
    std::string shape;
    uint64_t pages = 0;
    uint64_t freeBlocks = 0;
};

// Walks the whole tree and the free chain and adds a test failure for every
// broken invariant: key order and bounds, item counts, parent links, page
// numbers, leaf depth, and every block either a page or free.
TreeCheck CheckTree(CBtTree& t);

}  // namespace dbtest
