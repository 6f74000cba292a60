// The database against SQLite and LMDB on the same records: 8-byte signed
// keys with 8- or 100-byte data, 10^6 records (ZEL_BENCH_RECORDS sets the
// count; 10^7 is the other size we report). SQLite runs a WITHOUT ROWID table
// in one transaction with the journal and syncing off; LMDB one transaction
// with MDB_NOSYNC | MDB_WRITEMAP. Each case runs the three engines in turn in
// the same process and reports nanoseconds per operation of each and the
// ratios ours / theirs (below 1: we are faster). Cases: random inserts into a
// new file (final write-back included) with a cache holding the file, random
// lookups (half hits) on the result, random inserts with a cache of a tenth
// of the file (SQLite's cache likewise; LMDB has none of its own), and a
// durable pair: ours with the journal and WNB_Flush every 10^4 operations
// against SQLite in WAL mode, synchronous=NORMAL, committing every 10^4.
#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "database/bt_pageio.hpp"
#include "zel/zel_database.h"

namespace {

int64_t RecordCount() {
    const char* n = std::getenv("ZEL_BENCH_RECORDS");
    return n != nullptr ? std::atoll(n) : 1000000;
}

constexpr int64_t kCommitEvery = 10000;

// Items per page chosen so that a block is close to SQLite's page.
struct Shape {
    int32_t dataSize;
    int32_t items;     // (8 + D + 8) * items + 32 <= page
    int32_t pageSize;  // SQLite's
};
Shape ShapeOf(int32_t dataSize) { return dataSize == 8 ? Shape{8, 84, 2048} : Shape{100, 34, 4096}; }

// Blocks of the finished tree, pages taken as 3/4 full.
int64_t FileBlocks(const Shape& s) { return RecordCount() * 4 / (s.items * 3) + 64; }

std::string Scratch(const char* name) { return "/tmp/zel_bench_" + std::to_string(::getpid()) + "_" + name; }

void RemoveFiles(const std::string& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm", "-lock"}) std::remove((path + suffix).c_str());
}

std::vector<int64_t> RandomKeys() {
    std::vector<int64_t> keys(static_cast<std::size_t>(RecordCount()));
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<int64_t>(2 * i);  // odd keys miss
    std::shuffle(keys.begin(), keys.end(), std::mt19937_64(42));
    return keys;
}

std::vector<int64_t> Probes() {
    std::vector<int64_t> probes(static_cast<std::size_t>(RecordCount()));
    std::mt19937_64 rng(7);
    for (int64_t& p : probes) p = static_cast<int64_t>(rng() % (2 * probes.size()));  // half hit
    return probes;
}

double Seconds(const std::function<void()>& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- libzel

struct Zel {
    WNB_Handle* h = WNB_Alloc();
    Shape s;
    Zel(const Shape& shape, const std::string& path, int64_t cacheBlocks) : s(shape) {
        if (WNB_Open(h, path.c_str(), "NT", WNB_SINT64, 8, WNB_UBYTE, s.dataSize, s.items,
                     static_cast<int32_t>(cacheBlocks)) != 0)
            std::abort();
    }
    ~Zel() { WNB_Free(h); }
    void Insert(const std::vector<int64_t>& keys, int64_t flushEvery) {
        std::vector<uint8_t> data(static_cast<std::size_t>(s.dataSize), 7);
        int64_t n = 0;
        for (int64_t k : keys) {
            std::memcpy(data.data(), &k, 8);
            if (WNB_IO_CALL(WNB_OP_INSERT, h, &k, 8, data.data(), static_cast<uint32_t>(data.size())) != 0)
                std::abort();
            if (flushEvery > 0 && ++n % flushEvery == 0) WNB_Flush(h);
        }
        WNB_Flush(h);
        if (h->error_code != 0) std::abort();
    }
    int64_t Lookup(const std::vector<int64_t>& probes) {
        std::vector<uint8_t> data(static_cast<std::size_t>(s.dataSize));
        int64_t hits = 0;
        for (int64_t k : probes)
            hits += WNB_IO_CALL(WNB_OP_FIND, h, &k, 8, data.data(), static_cast<uint32_t>(data.size())) == 0;
        return hits;
    }
};

// ---- SQLite

struct Lite {
    sqlite3* db = nullptr;
    Shape s;
    bool wal;
    Lite(const Shape& shape, const std::string& path, int64_t cacheBlocks, bool durable) : s(shape), wal(durable) {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
        Exec("PRAGMA page_size=" + std::to_string(s.pageSize));
        Exec("PRAGMA cache_size=-" + std::to_string(cacheBlocks * s.pageSize / 1024));
        Exec(durable ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=OFF");
        Exec(durable ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=OFF");
        Exec("CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB) WITHOUT ROWID");
    }
    ~Lite() { sqlite3_close(db); }
    void Exec(const std::string& sql) {
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) std::abort();
        return st;
    }
    void Insert(const std::vector<int64_t>& keys, int64_t commitEvery) {
        std::vector<uint8_t> data(static_cast<std::size_t>(s.dataSize), 7);
        Exec("BEGIN");
        sqlite3_stmt* st = Prepare("INSERT INTO t VALUES(?, ?)");
        int64_t n = 0;
        for (int64_t k : keys) {
            std::memcpy(data.data(), &k, 8);
            sqlite3_bind_int64(st, 1, k);
            sqlite3_bind_blob(st, 2, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
            if (sqlite3_step(st) != SQLITE_DONE) std::abort();
            sqlite3_reset(st);
            if (commitEvery > 0 && ++n % commitEvery == 0) {
                Exec("COMMIT");
                Exec("BEGIN");
            }
        }
        sqlite3_finalize(st);
        Exec("COMMIT");
    }
    int64_t Lookup(const std::vector<int64_t>& probes) {
        std::vector<uint8_t> data(static_cast<std::size_t>(s.dataSize));
        Exec("BEGIN");
        sqlite3_stmt* st = Prepare("SELECT v FROM t WHERE k = ?");
        int64_t hits = 0;
        for (int64_t k : probes) {
            sqlite3_bind_int64(st, 1, k);
            if (sqlite3_step(st) == SQLITE_ROW) {
                std::memcpy(data.data(), sqlite3_column_blob(st, 0), data.size());
                ++hits;
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        Exec("COMMIT");
        return hits;
    }
};

// ---- LMDB

struct Lmdb {
    MDB_env* env = nullptr;
    MDB_dbi dbi = 0;
    Shape s;
    Lmdb(const Shape& shape, const std::string& path) : s(shape) {
        if (mdb_env_create(&env) != 0) std::abort();
        const std::size_t map =
            static_cast<std::size_t>(RecordCount()) * (s.dataSize + 64) * 3 + (std::size_t{1} << 26);
        mdb_env_set_mapsize(env, map);
        if (mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_NOSYNC | MDB_WRITEMAP, 0664) != 0) std::abort();
        MDB_txn* txn = nullptr;
        mdb_txn_begin(env, nullptr, 0, &txn);
        if (mdb_dbi_open(txn, nullptr, MDB_INTEGERKEY, &dbi) != 0) std::abort();
        mdb_txn_commit(txn);
    }
    ~Lmdb() { mdb_env_close(env); }
    void Insert(const std::vector<int64_t>& keys) {
        std::vector<uint8_t> data(static_cast<std::size_t>(s.dataSize), 7);
        MDB_txn* txn = nullptr;
        mdb_txn_begin(env, nullptr, 0, &txn);
        for (int64_t k : keys) {
            std::memcpy(data.data(), &k, 8);
            MDB_val key{8, &k}, val{data.size(), data.data()};
            if (mdb_put(txn, dbi, &key, &val, MDB_NOOVERWRITE) != 0) std::abort();
        }
        if (mdb_txn_commit(txn) != 0) std::abort();
    }
    int64_t Lookup(const std::vector<int64_t>& probes) {
        std::vector<uint8_t> data(static_cast<std::size_t>(s.dataSize));
        MDB_txn* txn = nullptr;
        mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
        int64_t hits = 0;
        for (int64_t k : probes) {
            MDB_val key{8, &k}, val;
            if (mdb_get(txn, dbi, &key, &val) == 0) {
                std::memcpy(data.data(), val.mv_data, data.size());
                ++hits;
            }
        }
        mdb_txn_abort(txn);
        return hits;
    }
};

// Nanoseconds per operation of each engine and our time over theirs.
void Report(benchmark::State& state, double zel, double lite, double lmdb) {
    const double ops = static_cast<double>(RecordCount());
    state.SetIterationTime(zel);
    state.counters["zel_ns"] = zel / ops * 1e9;
    state.counters["sqlite_ns"] = lite / ops * 1e9;
    state.counters["zel/sqlite"] = zel / lite;
    if (lmdb > 0) {
        state.counters["lmdb_ns"] = lmdb / ops * 1e9;
        state.counters["zel/lmdb"] = zel / lmdb;
    }
}

// Random inserts into a new file with a cache holding it, then random lookups.
void BM_InsertAndLookup(benchmark::State& state) {
    const Shape s = ShapeOf(static_cast<int32_t>(state.range(0)));
    const bool lookup = state.range(1) != 0;
    const std::vector<int64_t> keys = RandomKeys();
    const std::vector<int64_t> probes = Probes();
    for (auto _ : state) {
        const std::string zp = Scratch("a.wnb"), lp = Scratch("a.sqlite"), mp = Scratch("a.lmdb");
        RemoveFiles(zp), RemoveFiles(lp), RemoveFiles(mp);
        double tz, tl, tm;
        int64_t hz = 0, hl = 0, hm = 0;
        {
            Zel zel(s, zp, FileBlocks(s));
            tz = Seconds([&] { zel.Insert(keys, 0); });
            if (lookup) tz = Seconds([&] { hz = zel.Lookup(probes); });
        }
        RemoveFiles(zp);
        {
            Lite lite(s, lp, FileBlocks(s), false);
            tl = Seconds([&] { lite.Insert(keys, 0); });
            if (lookup) tl = Seconds([&] { hl = lite.Lookup(probes); });
        }
        RemoveFiles(lp);
        {
            Lmdb lmdb(s, mp);
            tm = Seconds([&] { lmdb.Insert(keys); });
            if (lookup) tm = Seconds([&] { hm = lmdb.Lookup(probes); });
        }
        RemoveFiles(mp);
        if (hz != hl || hz != hm) std::abort();
        Report(state, tz, tl, tm);
    }
    state.SetLabel(lookup ? "random lookups, half hits" : "random inserts");
}

// Random inserts with a cache of a tenth of the file.
void BM_InsertSmallCache(benchmark::State& state) {
    const Shape s = ShapeOf(static_cast<int32_t>(state.range(0)));
    const std::vector<int64_t> keys = RandomKeys();
    for (auto _ : state) {
        const std::string zp = Scratch("c.wnb"), lp = Scratch("c.sqlite");
        RemoveFiles(zp), RemoveFiles(lp);
        double tz, tl;
        double reads, writes;
        {
            Zel zel(s, zp, FileBlocks(s) / 10);
            tz = Seconds([&] { zel.Insert(keys, 0); });
            const CBtPageCache* cache = static_cast<CBtTree*>(zel.h->tree)->cache;
            reads = static_cast<double>(cache->reads);
            writes = static_cast<double>(cache->writes);
        }
        {
            Lite lite(s, lp, FileBlocks(s) / 10, false);
            tl = Seconds([&] { lite.Insert(keys, 0); });
        }
        RemoveFiles(zp), RemoveFiles(lp);
        Report(state, tz, tl, 0);
        // Block transfers per insert: what the time above is made of.
        state.counters["zel_reads"] = reads / static_cast<double>(RecordCount());
        state.counters["zel_writes"] = writes / static_cast<double>(RecordCount());
    }
    state.SetLabel("random inserts, cache a tenth of the file");
}

// Durable: a flush (ours) or a commit (SQLite WAL) every 10^4 inserts.
void BM_InsertDurable(benchmark::State& state) {
    const Shape s = ShapeOf(static_cast<int32_t>(state.range(0)));
    const std::vector<int64_t> keys = RandomKeys();
    for (auto _ : state) {
        const std::string zp = Scratch("d.wnb"), lp = Scratch("d.sqlite");
        RemoveFiles(zp), RemoveFiles(lp);
        double tz, tl;
        {
            Zel zel(s, zp, FileBlocks(s));
            tz = Seconds([&] { zel.Insert(keys, kCommitEvery); });
        }
        {
            Lite lite(s, lp, FileBlocks(s), true);
            tl = Seconds([&] { lite.Insert(keys, kCommitEvery); });
        }
        RemoveFiles(zp), RemoveFiles(lp);
        Report(state, tz, tl, 0);
    }
    state.SetLabel("random inserts, durable every 10^4");
}

BENCHMARK(BM_InsertAndLookup)
    ->ArgsProduct({{8, 100}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertSmallCache)->Arg(8)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertDurable)->Arg(8)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
