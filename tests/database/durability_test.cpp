// What survives failures: writes refused by a file-size limit, a change that
// fails half-way, and a writer killed after a flush.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>

#include "db_test_util.hpp"
#include "kit/service.hpp"

using namespace dbtest;

namespace {

// A copy of the bytes a file and its journal hold now, as the next open
// finds them: the file itself is locked by its writer.
std::string CopyWithJournal(const std::string& path) {
    const std::string copy = TempPath("copy.wnb");
    WriteFile(copy, ReadFile(path));
    ::unlink((copy + "-journal").c_str());
    if (FileExists(path + "-journal")) WriteFile(copy + "-journal", ReadFile(path + "-journal"));
    return copy;
}

// Limits the size of every file this process writes, for one scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_ = signal(SIGXFSZ, SIG_IGN);
        rlimit l = saved_;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, old_);
    }

private:
    rlimit saved_;
    sighandler_t old_;
};

TEST(Durability, RefusedWritesLoseNothingCommitted) {
    const std::string path = TempPath("limit.wnb");
    WNB_Handle* h = WNB_Alloc();
    ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 0), 0);
    std::map<int64_t, int64_t> model;
    for (int64_t k = 0; k < 100; ++k) {
        ASSERT_EQ(Put(h, k * 3, k), 0);
        model[k * 3] = k;
    }
    WNB_Flush(h);
    ASSERT_EQ(h->error_code, 0);
    const std::vector<uint8_t> committed = ReadFile(path);
    int refused = 0;
    {
        FileSizeLimit limit(committed.size());
        // Writes between flushes need to append: they fail, and what the
        // file and its journal hold opens as flushed.
        for (int64_t k = 100; k < 160; ++k) {
            const int32_t r = Put(h, k * 3, k);
            ASSERT_TRUE(r == 0 || r == WNB_E_WRITE) << r;
            if (r == 0) model[k * 3] = k;
            refused += r != 0;
        }
        WNB_Flush(h);
        EXPECT_EQ(h->error_code, WNB_E_WRITE);
    }
    EXPECT_GT(refused, 0);
    const std::string copy = CopyWithJournal(path);
    EXPECT_EQ(Contents(copy).size(), 100u);
    EXPECT_EQ(ReadFile(copy), committed);
    // With room again, nothing accepted in between is lost.
    // The close succeeds; the error fields keep the last failure until the
    // next open or user-area call.
    WNB_Close(h);
    EXPECT_EQ(h->error_code, WNB_E_WRITE);
    WNB_Free(h);
    EXPECT_EQ(Contents(path), model);
}

// Changed blocks that crowd the cache reach the file between flushes; what
// the file and its journal hold still opens as the last flush left it, byte
// for byte, whatever the cache size, and as the next flush leaves it once
// that is done.
TEST(Durability, WritesBetweenFlushesRollBackToTheLastFlush) {
    for (const int32_t cache : {3, 8, 40}) {
        const std::string path = TempPath("spill.wnb");
        WNB_Handle* h = WNB_Alloc();
        ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, cache), 0);
        std::map<int64_t, int64_t> model;
        std::mt19937 rng(static_cast<uint32_t>(cache));
        auto churn = [&](int n) {
            for (int i = 0; i < n; ++i) {
                const int64_t k = rng() % 400;
                if (rng() % 4 == 0) {
                    Del(h, k);
                    model.erase(k);
                } else {
                    int64_t d = i;
                    Op(h, WNB_OP_UPSERT, k, &d);
                    model[k] = i;
                }
            }
        };
        churn(300);
        WNB_Flush(h);
        ASSERT_EQ(h->error_code, 0);
        const std::vector<uint8_t> flushed = ReadFile(path);
        const std::map<int64_t, int64_t> atFlush = model;
        churn(300);
        EXPECT_NE(ReadFile(path), flushed) << "cache " << cache << ": blocks were written between flushes";
        const std::string copy = CopyWithJournal(path);
        EXPECT_EQ(Contents(copy), atFlush) << "cache " << cache;
        EXPECT_EQ(ReadFile(copy), flushed) << "cache " << cache;
        WNB_Flush(h);
        EXPECT_EQ(Contents(CopyWithJournal(path)), model) << "cache " << cache;
        WNB_Free(h);
        EXPECT_FALSE(FileExists(path + "-journal")) << "cache " << cache;
        EXPECT_EQ(Contents(path), model) << "cache " << cache;
    }
}

TEST(Durability, HalfDoneChangeIsNeverWritten) {
    const std::string path = TempPath("half.wnb");
    WNB_Handle* h = WNB_Alloc();
    ASSERT_EQ(WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 2), 0);
    for (int64_t k = 1; k <= 4; ++k) ASSERT_EQ(Put(h, k, k), 0);
    WNB_Flush(h);
    const std::vector<uint8_t> committed = ReadFile(path);
    // The fifth record splits the root leaf; the new page takes block 0's
    // node, and block 0 then needs the cache to grow, which fails after both
    // halves were changed.
    kit::FailNextAllocations(2);
    EXPECT_EQ(Put(h, 5, 5), WNB_E_CACHE);
    kit::FailNextAllocations(0);
    EXPECT_EQ(Put(h, 6, 6), WNB_E_WRITE);
    int64_t d = 0;
    EXPECT_EQ(Op(h, WNB_OP_FIND, 1, &d), WNB_E_WRITE);
    WNB_Flush(h);
    EXPECT_EQ(h->error_code, WNB_E_WRITE);
    WNB_Close(h);
    EXPECT_EQ(h->error_code, WNB_E_WRITE) << "the dropped change is reported";
    EXPECT_EQ(ReadFile(path), committed);
    EXPECT_EQ(Contents(path), (std::map<int64_t, int64_t>{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
    ASSERT_EQ(WNB_Open(h, path.c_str(), "OW", WNB_SINT64, 8, WNB_SINT64, 8, 4, 2), 0);
    EXPECT_EQ(Put(h, 5, 5), 0);
    WNB_Free(h);
    EXPECT_EQ(Contents(path).size(), 5u);
}

// The child inserts and deletes in rounds and flushes after each; after the
// flush of round `target` the parent lets it run on into the next round and
// kills it at a random moment before it can flush again. Its cache holds a
// round's changes, so nothing but the flushes writes to the file.
void WriterRounds(const std::string& path, int readFd, int writeFd) {
    WNB_Handle* h = WNB_Alloc();
    if (WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_SINT64, 8, 4, 4000) != 0) _exit(2);
    std::mt19937 rng(99);
    for (int32_t round = 0;; ++round) {
        for (int i = 0; i < 60; ++i) {
            const int64_t k = rng() % 500;
            if (rng() % 3 == 0) {
                Del(h, k);
            } else {
                Put(h, k, round);
            }
        }
        char go = 0;
        if (round > 0 && read(readFd, &go, 1) != 1) _exit(0);
        WNB_Flush(h);
        if (h->error_code != 0 || write(writeFd, &round, sizeof round) != sizeof round) _exit(3);
    }
}

std::map<int64_t, int64_t> FlushedAfter(int32_t target) {
    std::map<int64_t, int64_t> model;
    std::mt19937 rng(99);
    for (int32_t round = 0; round <= target; ++round)
        for (int i = 0; i < 60; ++i) {
            const int64_t k = rng() % 500;
            if (rng() % 3 == 0) {
                model.erase(k);
            } else {
                model.emplace(k, round);
            }
        }
    return model;
}

TEST(Durability, KillAfterFlushKeepsFlushedContents) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 3; ++trial) {
        const int32_t target = 2 + static_cast<int32_t>(rng() % 6);
        const std::string path = TempPath("kill.wnb");
        int toParent[2], toChild[2];
        ASSERT_EQ(pipe(toParent), 0);
        ASSERT_EQ(pipe(toChild), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(toParent[0]);
            close(toChild[1]);
            WriterRounds(path, toChild[0], toParent[1]);
            _exit(0);
        }
        close(toParent[1]);
        close(toChild[0]);
        int32_t round = -1;
        while (round < target) {
            ASSERT_EQ(read(toParent[0], &round, sizeof round), static_cast<ssize_t>(sizeof round));
            if (round < target) {
                ASSERT_EQ(write(toChild[1], "g", 1), 1);
            }
        }
        usleep(static_cast<useconds_t>(rng() % 3000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(toParent[0]);
        close(toChild[1]);
        EXPECT_EQ(Contents(path), FlushedAfter(target)) << "trial " << trial << " round " << target;
    }
}

}  // namespace
