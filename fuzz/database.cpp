// Fuzzes database files: the input is written as a file and opened read-only
// and read-write with the key and data sizes its header claims, then run
// through finds, bounded cursor walks, inserts, deletes, the user area, the
// verifier and the header dump. Every call must answer with a code.
// From the first "WrenJrnl" on, the input is the file's rollback journal
// instead, which both opens meet first: a damaged or hostile journal must
// never crash an open nor write outside the file.
// With ZEL_FUZZ_SEED_DIR set, the target writes real database files there as
// seeds and exits.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zel/zel_database.h"

namespace {

std::string g_path;

int32_t I32At(const uint8_t* data, std::size_t size, std::size_t at) {
    int32_t v = 0;
    if (at + 4 <= size) std::memcpy(&v, data + at, 4);
    return v;
}

// K and D as the file's header states them, kept small so that keys can be made.
int32_t Clamp(int32_t v) { return v < 1 ? 1 : (v > 64 ? 64 : v); }

void MakeKey(uint8_t* key, int32_t k, int64_t n) {
    std::memset(key, 0, static_cast<std::size_t>(k));
    std::memcpy(key, &n, static_cast<std::size_t>(k < 8 ? k : 8));
}

std::string ReadAllOf(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// Writes `n` bytes as the file at `path`; false when it cannot.
bool WriteAllTo(const std::string& path, const uint8_t* data, std::size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fwrite(data, 1, n, f);
    std::fclose(f);
    return true;
}

void WriteSeeds(const char* dir) {
    struct Seed {
        int32_t keyType, k, d, m, records;
    };
    const Seed seeds[] = {{8, 8, 8, 4, 0}, {8, 8, 8, 4, 1}, {8, 8, 8, 4, 40}, {10, 8, 8, 6, 60}, {1, 4, 16, 2, 25}};
    int index = 0;
    for (const Seed& s : seeds) {
        const std::string path = std::string(dir) + "/seed" + std::to_string(index++) + ".wnb";
        WNB_Handle* h = WNB_Alloc();
        if (WNB_Open(h, path.c_str(), "NT", s.keyType, s.k, 1, s.d, s.m, 0) == 0) {
            uint8_t key[64], data[64] = {7};
            for (int64_t i = 0; i < s.records; ++i) {
                MakeKey(key, s.k, (i * 13) % s.records + 1);
                WNB_IO_CALL(WNB_OP_INSERT, h, key, static_cast<uint32_t>(s.k), data, static_cast<uint32_t>(s.d));
            }
            for (int64_t i = 1; i < s.records; i += 4) {
                MakeKey(key, s.k, i);
                WNB_IO_CALL(WNB_OP_DELETE, h, key, static_cast<uint32_t>(s.k), nullptr, 0);
            }
            // The file and its journal as a kill would leave them after
            // changes spilled since the last flush: one seed, journal last.
            WNB_Flush(h);
            for (int64_t i = 1; i < s.records; i += 2) {
                MakeKey(key, s.k, i + s.records);
                WNB_IO_CALL(WNB_OP_INSERT, h, key, static_cast<uint32_t>(s.k), data, static_cast<uint32_t>(s.d));
            }
            const std::string journal = path + "-journal";
            std::string both = ReadAllOf(path), tail = ReadAllOf(journal);
            if (!tail.empty()) {
                both += tail;
                WriteAllTo(path + "-hot", reinterpret_cast<const uint8_t*>(both.data()), both.size());
            }
        }
        WNB_Free(h);
    }
}

void Exercise(const char* mode, int32_t keyType, int32_t k, int32_t d) {
    WNB_Handle* h = WNB_Alloc();
    if (h == nullptr) return;
    if (WNB_Open(h, g_path.c_str(), mode, keyType, k, 1, d, 0, 4) == 0) {
        uint8_t key[64], data[64];
        for (int64_t n = 0; n < 40; ++n) {
            MakeKey(key, k, n);
            WNB_IO_CALL(WNB_OP_FIND, h, key, static_cast<uint32_t>(k), data, static_cast<uint32_t>(d));
        }
        for (int32_t first : {WNB_OP_FIRST, WNB_OP_LAST}) {
            const int32_t step = first == WNB_OP_FIRST ? WNB_OP_NEXT : WNB_OP_PREV;
            int32_t r = WNB_IO_CALL(first, h, key, static_cast<uint32_t>(k), data, static_cast<uint32_t>(d));
            for (int n = 0; r == 0 && n < 300; ++n)
                r = WNB_IO_CALL(step, h, key, static_cast<uint32_t>(k), data, static_cast<uint32_t>(d));
        }
        if (mode[1] == 'W') {
            std::memset(data, 5, sizeof data);
            for (int64_t n = 0; n < 30; ++n) {
                MakeKey(key, k, n * 7 % 45);
                WNB_IO_CALL(n % 3 == 2 ? WNB_OP_DELETE : WNB_OP_INSERT, h, key, static_cast<uint32_t>(k), data,
                            static_cast<uint32_t>(d));
            }
            WNB_UserArea(h, data, 16, WNB_AREA_WRITE);
        }
        WNB_Verify(h, 1);
    }
    WNB_Close(h);
    WNB_Free(h);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("ZEL_FUZZ_SEED_DIR")) {
        WriteSeeds(dir);
        std::exit(0);
    }
    // The reports go to standard output; the fuzzer's own to standard error.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    // In memory where the system offers it: checkpoints sync the file.
    struct stat st;
    const char* folder = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    g_path = std::string(folder) + "/zel_fuzz_database_" + std::to_string(::getpid()) + ".wnb";
    std::atexit([] {
        std::remove(g_path.c_str());
        std::remove((g_path + "-journal").c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const char kMagic[] = "WrenJrnl";
    const void* found = memmem(data, size, kMagic, 8);
    const std::size_t file =
        found == nullptr ? size : static_cast<std::size_t>(static_cast<const uint8_t*>(found) - data);
    if (!WriteAllTo(g_path, data, file)) return 0;
    const std::string journal = g_path + "-journal";
    if (found == nullptr) {
        std::remove(journal.c_str());
    } else if (!WriteAllTo(journal, data + file, size - file)) {
        return 0;
    }
    const int32_t keyType = I32At(data, size, 56);
    const int32_t k = Clamp(I32At(data, size, 60));
    const int32_t d = Clamp(I32At(data, size, 68));
    Exercise("OR", keyType, k, d);
    Exercise("OW", keyType, k, d);
    WNB_DumpHeader(g_path.c_str());
    return 0;
}
