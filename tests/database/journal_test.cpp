// The rollback journal under single I/O failures and unusual files: a flush
// retried after a failure at any of its writes, a file with a part block or
// a long sparse tail at its end, and journals whose bytes were not written
// by a writer of this file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "db_test_util.hpp"

using namespace dbtest;

namespace {

using Model = std::map<int64_t, int64_t>;

// Fails the n-th write, sync or truncation only, or every one from the n-th on.
int g_failAt = 0;
bool g_failOn = false;
int g_calls = 0;
int FailAt() {
    ++g_calls;
    return g_calls == g_failAt || (g_failOn && g_calls > g_failAt) ? EIO : 0;
}
void FailFrom(int n, bool persistent) {
    g_calls = 0;
    g_failAt = n;
    g_failOn = persistent;
    BtWriteHook = FailAt;
}

WNB_Handle* OpenNew(const std::string& path, int32_t capacity) {
    WNB_Handle* h = WNB_Alloc();
    EXPECT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, capacity), 0);
    return h;
}

// A flush that failed once, at any of its writes, and was then asked again
// and answered 0, is the state a kill comes back to: a journal its failure
// left valid must not roll the file back behind the retry. The child stops
// without closing, as a kill would.
TEST(Journal, FlushRetriedAfterOneFailureStands) {
    Model before, after;
    for (int64_t k = 0; k < 60; ++k) before[k * 2] = k;
    after = before;
    for (int64_t k = 0; k < 60; k += 3) after.erase(k * 2);
    for (int64_t k = 60; k < 80; ++k) after[k * 2] = k;
    for (const int32_t capacity : {10000, 6}) {  // every change at the flush; changes also spilled between
        for (int at = 1;; ++at) {
            const std::string path = TempPath("retry.wnb");
            const pid_t pid = fork();
            if (pid == 0) {
                WNB_Handle* h = OpenNew(path, capacity);
                for (const auto& [k, d] : before)
                    if (Put(h, k, d) != 0) _exit(10);
                WNB_Flush(h);
                if (h->error_code != 0) _exit(10);
                for (const auto& [k, d] : before)
                    if (after.count(k) == 0 && Del(h, k) != 0) _exit(10);
                for (const auto& [k, d] : after)
                    if (before.count(k) == 0 && Put(h, k, d) != 0) _exit(10);
                FailFrom(at, false);
                WNB_Flush(h);
                const bool failed = h->error_code != 0;
                const int calls = g_calls;
                BtWriteHook = nullptr;
                if (!failed) _exit(calls < at ? 3 : 10);  // 3: past the flush's last write
                h->error_code = 0;                        // kept until the host clears it
                WNB_Flush(h);
                _exit(h->error_code == 0 ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            const int code = WEXITSTATUS(status);
            ASSERT_NE(code, 10) << "setup, capacity " << capacity << ", failure at " << at;
            if (code == 3) {
                EXPECT_GT(at, 3) << "the flush must write something";
                break;
            }
            const Model found = Contents(path, "OW");
            if (code == 0) {
                EXPECT_EQ(found, after) << "capacity " << capacity << ", failure at write " << at;
            } else {
                EXPECT_TRUE(found == before || found == after) << "capacity " << capacity << ", failure at " << at;
            }
        }
    }
}

// Bytes the file held at its last durable sync come back whole after a
// failed flush, also those of a part block past the last one (left by a
// crash of another program or a copy cut short), which new blocks overwrite.
TEST(Journal, PartBlockAtTheEndComesBack) {
    for (const std::size_t tail : {std::size_t{0}, std::size_t{7}, std::size_t{100}}) {
        for (int from = 1; from <= 30; ++from) {
            const std::string path = TempPath("tail.wnb");
            WNB_Handle* h = OpenNew(path, 10000);
            for (int64_t k = 0; k < 40; ++k) ASSERT_EQ(Put(h, k, k), 0);
            WNB_Free(h);
            std::vector<uint8_t> bytes = ReadFile(path);
            for (std::size_t i = 0; i < tail; ++i) bytes.push_back(static_cast<uint8_t>(0xA0 + i));
            WriteFile(path, bytes);
            h = WNB_Alloc();
            ASSERT_EQ(WNB_Open(h, path.c_str(), "OW", WNB_SINT64, 8, WNB_SINT64, 8, 4, 10000), 0);
            for (int64_t k = 40; k < 100; ++k) ASSERT_EQ(Put(h, k, k), 0);
            FailFrom(from, true);
            WNB_Flush(h);
            const int32_t flushed = h->error_code;
            WNB_Free(h);  // cannot write: the journal stays for the next open
            BtWriteHook = nullptr;
            if (flushed == 0) break;
            // A flush whose file reached the disk before its journal could be
            // invalidated may stand; one rolled back is the old file, byte for byte.
            Model model, changed;
            for (int64_t k = 0; k < 100; ++k) (k < 40 ? model : changed)[k] = k;
            changed.insert(model.begin(), model.end());
            const Model found = Contents(path, "OW");
            if (found == changed) continue;
            EXPECT_EQ(found, model) << "tail " << tail << ", failures from " << from;
            EXPECT_EQ(ReadFile(path), bytes) << "tail " << tail << ", failures from " << from;
        }
    }
}

// A file with a long sparse tail past its last page: the journal's
// bookkeeping follows the blocks it images, not the file's length.
TEST(Journal, SparseTailCostsNoMemory) {
    const std::string path = TempPath("sparse.wnb");
    WNB_Handle* h = OpenNew(path, 0);
    for (int64_t k = 0; k < 40; ++k) ASSERT_EQ(Put(h, k, k), 0);
    WNB_Free(h);
    ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 39), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        rusage start{};
        getrusage(RUSAGE_SELF, &start);
        WNB_Handle* w = WNB_Alloc();
        if (WNB_Open(w, path.c_str(), "OW", WNB_SINT64, 8, WNB_SINT64, 8, 4, 0) != 0) _exit(2);
        for (int64_t k = 40; k < 200; ++k)
            if (Put(w, k, k) != 0) _exit(3);
        WNB_Flush(w);
        if (w->error_code != 0) _exit(4);
        WNB_Free(w);
        rusage end{};
        getrusage(RUSAGE_SELF, &end);
        _exit(end.ru_maxrss - start.ru_maxrss > 128 * 1024 ? 5 : 0);  // KiB
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Model model;
    for (int64_t k = 0; k < 200; ++k) model[k] = k;
    EXPECT_EQ(Contents(path, "OR"), model);
}

// Journals made by hand, as damage or a hostile program could leave them:
// well formed, checksummed and naming the file's headers, so that only
// their fields decide. None may crash the open, allocate by a size it
// claims, or write into the file; a writer drops them.
uint64_t Sum(const uint8_t* p, std::size_t n, uint64_t h) {
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * UINT64_C(0x9E3779B97F4A7C15);
        h ^= h >> 29;
    }
    for (; n > 0; ++p, --n) h = (h ^ *p) * UINT64_C(0x100000001B3);
    return h;
}
constexpr uint64_t kSeed = UINT64_C(0x243F6A8885A308D3);

struct Forged {
    const char* what;
    uint64_t block;   // 0: the file's own
    uint64_t length;  // ~0: the file's own
    uint64_t count;
    uint64_t record;  // block number of the one record written, if any
};

// A segment's header over its records' bytes, which follow it.
std::vector<uint8_t> SegmentOver(uint64_t nonce, uint64_t b, uint64_t length, uint64_t count, uint64_t headers,
                                 const std::vector<uint8_t>& body) {
    std::vector<uint8_t> j(80 + body.size());
    std::copy(body.begin(), body.end(), j.begin() + 80);
    std::memcpy(j.data(), "WrenJrnl", 8);
    PutU64(j, 8, nonce);
    PutU64(j, 16, b);
    PutU64(j, 24, length);
    PutU64(j, 32, count);
    PutU64(j, 40, Sum(body.data(), body.size(), nonce ^ kSeed));
    PutU64(j, 48, headers);
    PutU64(j, 56, headers);
    PutU64(j, 64, 0);
    PutU64(j, 72, Sum(j.data(), 72, kSeed));
    return j;
}

std::vector<uint8_t> Forge(const Forged& f, const std::vector<uint8_t>& file) {
    const uint64_t b = f.block != 0 ? f.block : U64At(file, 32);
    std::vector<uint8_t> rec;
    if (f.count != 0 && b < (uint64_t{1} << 20)) {
        rec.assign(8 + b, 0xEE);
        PutU64(rec, 0, f.record);
    }
    return SegmentOver(12345, b, f.length == ~uint64_t{0} ? file.size() : f.length, f.count,
                       Sum(file.data(), 88, kSeed ^ 88), rec);
}

// A new file of keys 0..29, closed; what it holds.
Model ThirtyRecords(const std::string& path) {
    WNB_Handle* h = OpenNew(path, 0);
    Model model;
    for (int64_t k = 0; k < 30; ++k) {
        EXPECT_EQ(Put(h, k, k), 0);
        model[k] = k;
    }
    WNB_Free(h);
    return model;
}

TEST(Journal, ForgedJournalsNeverWriteIntoTheFile) {
    const uint64_t kOwn = ~uint64_t{0};
    const Forged cases[] = {
        {"a valid empty one", 0, kOwn, 0, 0},
        {"a record past the length", 0, kOwn, 1, 1000},
        {"a record whose offset overflows", 0, kOwn, 1, UINT64_C(1) << 60},
        {"another block size", 100, kOwn, 1, 0},
        {"a block size of 2 GiB", INT32_MAX, kOwn, 0, 0},
        {"a count past the journal", 0, kOwn, UINT64_C(1) << 61, 0},
        {"a length past the file", 0, UINT64_C(1) << 62, 0, 0},
    };
    for (const Forged& f : cases) {
        const std::string path = TempPath("forged.wnb");
        const Model model = ThirtyRecords(path);
        const std::vector<uint8_t> bytes = ReadFile(path);
        WriteFile(path + "-journal", Forge(f, bytes));
        EXPECT_EQ(Contents(path, "OR"), model) << f.what;
        EXPECT_EQ(Contents(path, "OW"), model) << f.what;
        EXPECT_EQ(ReadFile(path), bytes) << f.what;
    }
}

// One segment of a journal: its header and its records, each a block number
// and the bytes to put back there.
std::vector<uint8_t> Segment(uint64_t nonce, uint64_t b, uint64_t length, uint64_t headers,
                             const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& records) {
    std::vector<uint8_t> body;
    for (const auto& [block, image] : records) {
        std::vector<uint8_t> rec(8);
        PutU64(rec, 0, block);
        rec.insert(rec.end(), image.begin(), image.end());
        body.insert(body.end(), rec.begin(), rec.end());
    }
    return SegmentOver(nonce, b, length, records.size(), headers, body);
}

// A block imaged in two segments: the older image is the one of the last
// durable sync, so the segments are put back newest first and the older
// image is what the file holds after the rollback.
TEST(Journal, BlockImagedInTwoSegmentsComesBackAsTheOlderImage) {
    const std::string path = TempPath("twice.wnb");
    const Model model = ThirtyRecords(path);
    const std::vector<uint8_t> synced = ReadFile(path);
    const uint64_t b = U64At(synced, 32);
    ASSERT_GE(synced.size(), 2 * b);
    const auto image = [&](uint64_t block) {
        return std::vector<uint8_t>(synced.begin() + static_cast<std::ptrdiff_t>(block * b),
                                    synced.begin() + static_cast<std::ptrdiff_t>((block + 1) * b));
    };
    // Block 1 as a spill after the first segment left it, then as the file
    // holds it after a second spill that was cut short.
    const std::vector<uint8_t> between(b, 0xEE);
    std::vector<uint8_t> spilled = synced;
    std::fill(spilled.begin() + static_cast<std::ptrdiff_t>(b), spilled.begin() + static_cast<std::ptrdiff_t>(2 * b),
              0xDD);
    WriteFile(path, spilled);
    const uint64_t nonce = 777, headers = Sum(synced.data(), 88, kSeed ^ 88);
    std::vector<uint8_t> journal = Segment(nonce, b, synced.size(), headers, {{1, image(1)}});
    const std::vector<uint8_t> second = Segment(nonce, b, synced.size(), headers, {{1, between}});
    journal.insert(journal.end(), second.begin(), second.end());
    WriteFile(path + "-journal", journal);
    EXPECT_EQ(Contents(path, "OW"), model);
    EXPECT_EQ(ReadFile(path), synced);
}

// The writes and syncs of a flush, counted: of a clean one, or of one
// retried after its n-th failed once.
int FlushCalls(int failOnce) {
    const std::string path = TempPath("count.wnb");
    WNB_Handle* h = OpenNew(path, 10000);
    for (int64_t k = 0; k < 50; ++k) EXPECT_EQ(Put(h, k, k), 0);
    if (failOnce > 0) {
        FailFrom(failOnce, false);
        WNB_Flush(h);
        EXPECT_NE(h->error_code, 0);
        h->error_code = 0;
    }
    FailFrom(1 << 30, false);
    WNB_Flush(h);
    const int calls = g_calls;
    BtWriteHook = nullptr;
    EXPECT_EQ(h->error_code, 0);
    WNB_Free(h);
    return calls;
}

// A new journal whose folder could not be synced is not relied on by name:
// the retry syncs the folder again, as a clean first flush does.
TEST(Journal, RetryAfterFolderSyncFailureSyncsTheFolder) {
    EXPECT_EQ(FlushCalls(1), FlushCalls(0));  // the first call of a new file's first flush is the folder's sync
}

// Once a sync of the file has failed, the kernel may have dropped what it
// could not write and answer the next sync with success: no later flush of
// that handle answers 0, and the next open rolls back to the last checkpoint.
TEST(Journal, FailedFileSyncIsNeverTakenForDurable) {
    const std::string twin = TempPath("twin.wnb");
    const std::string path = TempPath("fsync.wnb");
    int calls = 0;
    Model model;
    for (const std::string* p : {&twin, &path}) {
        WNB_Handle* h = OpenNew(*p, 10000);
        for (int64_t k = 0; k < 50; ++k) {
            ASSERT_EQ(Put(h, k, k), 0);
            model[k] = k;
        }
        WNB_Flush(h);
        ASSERT_EQ(h->error_code, 0);
        for (int64_t k = 50; k < 90; ++k) ASSERT_EQ(Put(h, k, k), 0);
        // The twin counts its flush's calls: the file's sync comes before
        // the journal's invalidation, a write and a sync.
        FailFrom(p == &twin ? 1 << 30 : calls - 2, false);
        WNB_Flush(h);
        BtWriteHook = nullptr;
        if (p == &twin) {
            calls = g_calls;
            ASSERT_EQ(h->error_code, 0);
            WNB_Free(h);
            continue;
        }
        EXPECT_EQ(h->error_code, WNB_E_WRITE);
        h->error_code = 0;
        WNB_Flush(h);
        EXPECT_EQ(h->error_code, WNB_E_WRITE) << "a flush after a failed sync of the file";
        WNB_Free(h);
    }
    EXPECT_TRUE(FileExists(path + "-journal"));
    EXPECT_EQ(Contents(path, "OW"), model);
}

}  // namespace
