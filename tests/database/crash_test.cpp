// Atomic checkpoints and one writer per file: a writer killed at random
// moments and at every kind of write boundary, persistent I/O errors, and
// second opens of a file that is being written.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>

#include "db_test_util.hpp"

using namespace dbtest;

namespace {

using Model = std::map<int64_t, int64_t>;

// The workload: random inserts, upserts and deletes over a small key range,
// a flush every kFlushEvery operations, and a cache small enough that
// changed blocks are also written on their own between flushes.
constexpr int kOps = 400;
constexpr int kFlushEvery = 40;
constexpr uint32_t kSeed = 2026;

struct Operation {
    int32_t op;
    int64_t key;
    int64_t data;
};

Operation Draw(std::mt19937& rng, int i) {
    const int64_t key = static_cast<int64_t>(rng() % 300);
    const uint32_t pick = rng() % 10;
    if (pick < 3) return {WNB_OP_DELETE, key, 0};
    return {pick < 6 ? WNB_OP_UPSERT : WNB_OP_INSERT, key, i};
}

void Apply(Model& m, const Operation& o) {
    if (o.op == WNB_OP_DELETE) {
        m.erase(o.key);
    } else if (o.op == WNB_OP_UPSERT) {
        m[o.key] = o.data;
    } else {
        m.emplace(o.key, o.data);
    }
}

// What the parent learns of the child: operations begun, operations covered
// by the last completed flush and by the flush under way, and the write
// boundaries passed.
struct Progress {
    std::atomic<int> issued;
    std::atomic<int> committed;
    std::atomic<int> flushing;
    std::atomic<int> boundaries;
    int killAt;  // stop at this boundary; 0 never
};
Progress* g_progress = nullptr;

int CountBoundary() {
    const int n = g_progress->boundaries.fetch_add(1) + 1;
    if (n == g_progress->killAt) raise(SIGKILL);
    return 0;
}

[[noreturn]] void RunWriter(const std::string& path) {
    BtWriteHook = CountBoundary;
    WNB_Handle* h = WNB_Alloc();
    if (WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 12) != 0) _exit(2);
    std::mt19937 rng(kSeed);
    for (int i = 0; i < kOps; ++i) {
        const Operation o = Draw(rng, i);
        g_progress->issued = i + 1;
        int64_t d = o.data;
        if (Op(h, o.op, o.key, &d) < 0) _exit(3);
        if ((i + 1) % kFlushEvery == 0) {
            g_progress->flushing = i + 1;
            WNB_Flush(h);
            if (h->error_code != 0) _exit(4);
            g_progress->committed = i + 1;
        }
    }
    g_progress->flushing = kOps;
    WNB_Close(h);
    _exit(h->error_code == 0 ? 0 : 5);
}

struct Outcome {
    int issued;
    int committed;
    int flushing;
    int boundaries;
    bool exited;
    double seconds;
};

// Runs the writer in a child, stopped at boundary `killAt` or killed after
// `delay`; both 0 let it finish.
Outcome RunChild(const std::string& path, int killAt, std::chrono::microseconds delay) {
    g_progress->issued = 0;
    g_progress->committed = 0;
    g_progress->flushing = 0;
    g_progress->boundaries = 0;
    g_progress->killAt = killAt;
    ::unlink(path.c_str());  // a child killed before its open must not leave the last run's file
    ::unlink((path + "-journal").c_str());
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) RunWriter(path);
    if (delay.count() > 0) {
        usleep(static_cast<useconds_t>(delay.count()));
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {g_progress->issued,
            g_progress->committed,
            g_progress->flushing,
            g_progress->boundaries,
            WIFEXITED(status) && WEXITSTATUS(status) == 0,
            seconds};
}

// The state after the first n operations.
Model StateAfter(int n) {
    Model m;
    std::mt19937 rng(kSeed);
    for (int i = 0; i < n; ++i) Apply(m, Draw(rng, i));
    return m;
}

// The file must hold exactly the state of the last completed flush, or of
// the flush (or close) under way when the writer died, which may have
// finished all but telling its caller.
void ExpectLastFlush(const std::string& path, const Outcome& o, const std::string& what) {
    if (!FileExists(path)) {
        EXPECT_EQ(o.committed, 0) << what << ": a flushed file is gone";
        return;
    }
    const Model found = Contents(path, "OW");
    if (found == StateAfter(o.committed)) return;
    if (o.flushing > o.committed && found == StateAfter(o.flushing)) return;
    ADD_FAILURE() << what << ": the file is not the state of operation " << o.committed << " (nor " << o.flushing
                  << "), " << found.size() << " records";
}

class Crash : public testing::Test {
protected:
    void SetUp() override {
        void* shared = mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(shared, MAP_FAILED);
        g_progress = new (shared) Progress{};
    }
    void TearDown() override {
        munmap(g_progress, sizeof(Progress));
        g_progress = nullptr;
    }
};

TEST_F(Crash, KilledWriterLeavesTheLastCheckpoint) {
    const std::string path = TempPath("crash.wnb");
    const Outcome whole = RunChild(path, 0, std::chrono::microseconds(0));
    ASSERT_TRUE(whole.exited);
    ASSERT_EQ(whole.issued, kOps);
    ExpectLastFlush(path, {kOps, kOps, kOps, 0, true, 0}, "finished run");
    ASSERT_GT(whole.boundaries, 20);
    std::mt19937 rng(7);
    // Every write boundary kind is met: journal records, segment headers and
    // syncs, block runs, the file's sync, the journal's invalidation.
    for (int trial = 0; trial < 40; ++trial) {
        const int at = 1 + static_cast<int>(rng() % static_cast<uint32_t>(whole.boundaries));
        const Outcome o = RunChild(path, at, std::chrono::microseconds(0));
        EXPECT_FALSE(o.exited);
        ExpectLastFlush(path, o, "killed at boundary " + std::to_string(at));
    }
    const auto span = static_cast<uint32_t>(whole.seconds * 1e6);
    for (int trial = 0; trial < 30; ++trial) {
        const auto delay = std::chrono::microseconds(1 + rng() % std::max<uint32_t>(span, 2));
        const Outcome o = RunChild(path, 0, delay);
        ExpectLastFlush(path, o, "killed after " + std::to_string(delay.count()) + " us");
    }
}

// Fails every write, sync and truncation from the n-th on.
int g_failFrom = 0;
int g_calls = 0;
int FailFrom() { return ++g_calls >= g_failFrom ? EIO : 0; }

TEST(IoFailure, PersistentErrorsLeaveTheLastCheckpoint) {
    for (int from = 1; from <= 40; from += 3) {
        const std::string path = TempPath("eio.wnb");
        WNB_Handle* h = WNB_Alloc();
        // The cache holds every change: the flushes are the only checkpoints.
        ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 10000), 0);
        Model model;
        for (int64_t k = 0; k < 60; ++k) {
            ASSERT_EQ(Put(h, k * 2, k), 0);
            model[k * 2] = k;
        }
        WNB_Flush(h);
        ASSERT_EQ(h->error_code, 0);
        g_calls = 0;
        g_failFrom = from;
        BtWriteHook = FailFrom;
        Model changed = model;
        for (int64_t k = 0; k < 60; k += 2) {
            Del(h, k * 2);
            changed.erase(k * 2);
        }
        for (int64_t k = 60; k < 90; ++k) {
            Put(h, k * 2, k);
            changed[k * 2] = k;
        }
        WNB_Flush(h);
        const int32_t flushed = h->error_code;
        WNB_Free(h);  // cannot write: keeps the journal for the next open
        BtWriteHook = nullptr;
        if (flushed == 0) continue;  // the failures began after the checkpoint
        EXPECT_EQ(flushed, WNB_E_WRITE);
        // A flush whose file reached the disk but whose journal could not be
        // invalidated may stand or not; nothing in between.
        const Model found = Contents(path, "OW");
        EXPECT_TRUE(found == model || found == changed) << "errors from write " << from;
    }
}

// A second open of a file that one handle writes, by mode: refused with
// WNB_E_LOCKED and the file left alone, or allowed between readers.
TEST(OneWriter, SecondOpensByMode) {
    const struct {
        const char* first;
        const char* second;
        int32_t result;
    } cases[] = {
        {"OW", "OW", WNB_E_LOCKED}, {"OW", "OR", WNB_E_LOCKED}, {"OW", "NT", WNB_E_LOCKED},
        {"OR", "OW", WNB_E_LOCKED}, {"OR", "NT", WNB_E_LOCKED}, {"OR", "OR", 0},
    };
    for (const auto& c : cases) {
        const std::string path = TempPath("lock.wnb");
        WNB_Handle* setup = WNB_Alloc();
        ASSERT_EQ(WNB_Open(setup, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 0), 0);
        for (int64_t k = 0; k < 50; ++k) ASSERT_EQ(Put(setup, k, k), 0);
        WNB_Free(setup);
        const std::vector<uint8_t> bytes = ReadFile(path);
        WNB_Handle* a = WNB_Alloc();
        WNB_Handle* b = WNB_Alloc();
        ASSERT_EQ(WNB_Open(a, path.c_str(), c.first, WNB_SINT64, 8, WNB_SINT64, 8, 4, 0), 0);
        EXPECT_EQ(WNB_Open(b, path.c_str(), c.second, WNB_SINT64, 8, WNB_SINT64, 8, 4, 0), c.result)
            << c.first << " then " << c.second;
        if (c.result == WNB_E_LOCKED) {
            EXPECT_EQ(Message(b), kMsgLocked);
            EXPECT_STREQ(b->error_file, kFailLocked.source);
            EXPECT_EQ(b->error_line, kFailLocked.line);
        }
        EXPECT_EQ(ReadFile(path), bytes) << c.first << " then " << c.second;
        int64_t d = 0;
        EXPECT_EQ(Op(a, WNB_OP_FIND, 49, &d), 0);
        WNB_Free(a);
        // Closing the first lets the second in.
        if (c.result != 0) {
            EXPECT_EQ(WNB_Open(b, path.c_str(), c.second, WNB_SINT64, 8, WNB_SINT64, 8, 4, 0), 0);
        }
        WNB_Free(b);
    }
}

// A flush that fails after its journal is written leaves the journal:
// 50 records flushed, 30 more half-written.
void LeaveHotJournal(const std::string& path) {
    WNB_Handle* h = WNB_Alloc();
    ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 10000), 0);
    for (int64_t k = 0; k < 50; ++k) ASSERT_EQ(Put(h, k, k), 0);
    WNB_Flush(h);
    for (int64_t k = 50; k < 80; ++k) ASSERT_EQ(Put(h, k, k), 0);
    g_calls = 0;
    g_failFrom = 5;  // after the journal: its records, header and sync
    BtWriteHook = FailFrom;
    WNB_Flush(h);
    EXPECT_EQ(h->error_code, WNB_E_WRITE);
    WNB_Free(h);
    BtWriteHook = nullptr;
    ASSERT_TRUE(FileExists(path + "-journal"));
}

// A new database that was never flushed, its writes between flushes under
// way: the journal says the file was empty.
void LeaveHotJournalOfNewFile(const std::string& path) {
    WNB_Handle* h = WNB_Alloc();
    ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 4), 0);
    for (int64_t k = 0; k < 80; ++k) ASSERT_EQ(Put(h, k, k), 0);
    g_calls = 0;
    g_failFrom = 1;
    BtWriteHook = FailFrom;
    WNB_Free(h);
    BtWriteHook = nullptr;
    ASSERT_TRUE(FileExists(path + "-journal"));
    ASSERT_GT(ReadFile(path).size(), 0u);
}

TEST(OneWriter, ReaderBesideAReaderCannotRollBack) {
    const std::string path = TempPath("hot.wnb");
    LeaveHotJournal(path);
    if (HasFatalFailure()) return;
    // Another reader holds the file shared: this one cannot take it to itself.
    const int other = ::open(path.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    WNB_Handle* r = WNB_Alloc();
    EXPECT_EQ(WNB_Open(r, path.c_str(), "OR", WNB_SINT64, 8, WNB_SINT64, 8, 4, 0), WNB_E_JOURNAL);
    EXPECT_EQ(Message(r), kMsgJournal);
    ::close(other);
    // Alone, a reader rolls it back first.
    ASSERT_EQ(WNB_Open(r, path.c_str(), "OR", WNB_SINT64, 8, WNB_SINT64, 8, 4, 0), 0);
    int64_t count = 0;
    for (Step s = Cursor(r, WNB_OP_FIRST); s.status == 0; s = Cursor(r, WNB_OP_NEXT)) ++count;
    EXPECT_EQ(count, 50);
    WNB_Free(r);
}

// A journal left beside a file that has since been replaced: by a database
// of another block size, by a shorter one or one of the same shape, or by
// the empty file that "NT" leaves for a moment before it removes the old
// journal; the journal of a flushed file and that of a new one. Its images
// must not be written into the file that is there now, nor its length cut it.
TEST(Recovery, JournalOfAnotherFileIsIgnored) {
    const struct {
        int32_t itemsPerPage;  // 0: an empty file
        int64_t records;
    } others[] = {{6, 400}, {4, 5}, {4, 200}, {0, 0}};
    for (const bool flushed : {true, false})
        for (const auto& o : others) {
            const std::string path = TempPath("replaced.wnb");
            if (flushed) {
                LeaveHotJournal(path);
            } else {
                LeaveHotJournalOfNewFile(path);
            }
            if (HasFatalFailure()) return;
            Model model;
            std::vector<uint8_t> bytes;
            if (o.itemsPerPage > 0) {
                const std::string other = TempPath("other.wnb");
                WNB_Handle* h = WNB_Alloc();
                ASSERT_EQ(WNB_Open(h, other.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, o.itemsPerPage, 0), 0);
                for (int64_t k = 0; k < o.records; ++k) {
                    ASSERT_EQ(Put(h, 1000 + k, -k), 0);
                    model[1000 + k] = -k;
                }
                WNB_Free(h);
                bytes = ReadFile(other);
            }
            WriteFile(path, bytes);
            EXPECT_EQ(Contents(path, "OR"), model) << "M " << o.itemsPerPage << (flushed ? ", flushed" : ", new");
            EXPECT_EQ(Contents(path, "OW"), model) << "M " << o.itemsPerPage << (flushed ? ", flushed" : ", new");
            EXPECT_EQ(ReadFile(path), bytes) << "M " << o.itemsPerPage << (flushed ? ", flushed" : ", new");
            EXPECT_FALSE(FileExists(path + "-journal")) << "a writer drops a journal that is not its file's";
        }
}

// A journal that is there but cannot be opened (here: no descriptor left)
// may be the one the file needs: the open is refused, not made without it.
TEST(Recovery, JournalThatCannotBeOpenedRefusesTheOpen) {
    const std::string path = TempPath("nofd.wnb");
    LeaveHotJournal(path);
    if (HasFatalFailure()) return;
    for (const char* mode : {"OW", "OR"}) {
        WNB_Handle* h = WNB_Alloc();
        rlimit saved;
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
        const int lowest = ::dup(0);  // every lower descriptor is taken
        ::close(lowest);
        rlimit one = saved;
        one.rlim_cur = static_cast<rlim_t>(lowest) + 1;  // the database file's, not the journal's
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &one), 0);
        const int32_t opened = WNB_Open(h, path.c_str(), mode, WNB_SINT64, 8, WNB_SINT64, 8, 4, 0);
        setrlimit(RLIMIT_NOFILE, &saved);
        EXPECT_EQ(opened, WNB_E_OPEN) << mode;
        WNB_Free(h);
        EXPECT_TRUE(FileExists(path + "-journal")) << mode;
    }
    Model flushed;
    for (int64_t k = 0; k < 50; ++k) flushed[k] = k;
    EXPECT_EQ(Contents(path, "OW"), flushed);
}

}  // namespace
