// The database against SQLite on the same records: one million 8-byte signed
// keys with 8- or 100-byte data, inserted in ascending and in random order,
// looked up at random (half hits, half misses), scanned in key order and half
// deleted. SQLite runs a WITHOUT ROWID table in one transaction with the
// journal and syncing off, its page size and cache matched to ours. Each case
// times both engines in the same run; `ratio` is SQLite's time over ours
// (above 1: we are faster), `reads` and `writes` count our block transfers.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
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

// Items per page chosen so that a block is close to SQLite's page.
struct Shape {
    int32_t dataSize;
    int32_t items;     // (8 + D + 8) * items + 32 <= page
    int32_t pageSize;  // SQLite's
};
Shape ShapeOf(int32_t dataSize) { return dataSize == 8 ? Shape{8, 84, 2048} : Shape{100, 34, 4096}; }

// Enough nodes for every page of the finished tree, even half full.
int32_t CacheBlocks(const Shape& s) { return static_cast<int32_t>(RecordCount() / (s.items / 2) + 64); }

std::string Scratch(const char* name) { return "/tmp/zel_bench_" + std::to_string(::getpid()) + "_" + name; }

std::vector<int64_t> Keys(bool random) {
    std::vector<int64_t> keys(static_cast<std::size_t>(RecordCount()));
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<int64_t>(2 * i);  // odd keys miss
    if (random) std::shuffle(keys.begin(), keys.end(), std::mt19937_64(42));
    return keys;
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
    explicit Zel(const Shape& shape, const std::string& path, const char* mode) : s(shape) {
        if (WNB_Open(h, path.c_str(), mode, WNB_SINT64, 8, WNB_UBYTE, s.dataSize, s.items, CacheBlocks(s)) != 0)
            std::abort();
    }
    ~Zel() { WNB_Free(h); }
    CBtPageCache& cache() { return *static_cast<CBtTree*>(h->tree)->cache; }
    void Insert(const std::vector<int64_t>& keys) {
        std::vector<uint8_t> data(static_cast<std::size_t>(s.dataSize), 7);
        for (int64_t k : keys) {
            std::memcpy(data.data(), &k, 8);
            if (WNB_IO_CALL(WNB_OP_INSERT, h, &k, 8, data.data(), static_cast<uint32_t>(data.size())) != 0) std::abort();
        }
        WNB_Flush(h);
    }
    int64_t Lookup(const std::vector<int64_t>& probes) {
        std::vector<uint8_t> data(static_cast<std::size_t>(s.dataSize));
        int64_t hits = 0;
        for (int64_t k : probes)
            hits += WNB_IO_CALL(WNB_OP_FIND, h, &k, 8, data.data(), static_cast<uint32_t>(data.size())) == 0;
        return hits;
    }
    int64_t Scan() {
        std::vector<uint8_t> data(static_cast<std::size_t>(s.dataSize));
        int64_t k = 0, n = 0;
        for (int32_t r = WNB_IO_CALL(WNB_OP_FIRST, h, &k, 8, data.data(), static_cast<uint32_t>(data.size())); r == 0;
             r = WNB_IO_CALL(WNB_OP_NEXT, h, &k, 8, data.data(), static_cast<uint32_t>(data.size())))
            ++n;
        return n;
    }
    void Delete(const std::vector<int64_t>& keys) {
        for (int64_t k : keys)
            if (WNB_IO_CALL(WNB_OP_DELETE, h, &k, 8, nullptr, 0) != 0) std::abort();
        WNB_Flush(h);
    }
};

// ---- SQLite

struct Lite {
    sqlite3* db = nullptr;
    Shape s;
    Lite(const Shape& shape, const std::string& path, bool create) : s(shape) {
        if (create) std::remove(path.c_str());
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
        const int64_t cacheKib = int64_t{CacheBlocks(s)} * s.pageSize / 1024;
        Exec("PRAGMA page_size=" + std::to_string(s.pageSize));
        Exec("PRAGMA cache_size=-" + std::to_string(cacheKib));
        Exec("PRAGMA journal_mode=OFF");
        Exec("PRAGMA synchronous=OFF");
        if (create) Exec("CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB) WITHOUT ROWID");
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
    void Insert(const std::vector<int64_t>& keys) {
        std::vector<uint8_t> data(static_cast<std::size_t>(s.dataSize), 7);
        Exec("BEGIN");
        sqlite3_stmt* st = Prepare("INSERT INTO t VALUES(?, ?)");
        for (int64_t k : keys) {
            std::memcpy(data.data(), &k, 8);
            sqlite3_bind_int64(st, 1, k);
            sqlite3_bind_blob(st, 2, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
            if (sqlite3_step(st) != SQLITE_DONE) std::abort();
            sqlite3_reset(st);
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
    int64_t Scan() {
        std::vector<uint8_t> data(static_cast<std::size_t>(s.dataSize));
        Exec("BEGIN");
        sqlite3_stmt* st = Prepare("SELECT k, v FROM t ORDER BY k");
        int64_t n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
            std::memcpy(data.data(), sqlite3_column_blob(st, 1), data.size());
            ++n;
        }
        sqlite3_finalize(st);
        Exec("COMMIT");
        return n;
    }
    void Delete(const std::vector<int64_t>& keys) {
        Exec("BEGIN");
        sqlite3_stmt* st = Prepare("DELETE FROM t WHERE k = ?");
        for (int64_t k : keys) {
            sqlite3_bind_int64(st, 1, k);
            if (sqlite3_step(st) != SQLITE_DONE) std::abort();
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        Exec("COMMIT");
    }
};

void Report(benchmark::State& state, double zel, double lite, CBtPageCache& cache) {
    state.SetIterationTime(zel);
    state.counters["zel_s"] = zel;
    state.counters["sqlite_s"] = lite;
    state.counters["ratio"] = lite / zel;
    state.counters["reads"] = static_cast<double>(cache.reads);
    state.counters["writes"] = static_cast<double>(cache.writes);
}

// Inserts every record into a new file, the final write-back included.
void BM_Insert(benchmark::State& state) {
    const Shape s = ShapeOf(static_cast<int32_t>(state.range(0)));
    const std::vector<int64_t> keys = Keys(state.range(1) != 0);
    for (auto _ : state) {
        const std::string zp = Scratch("insert.wnb"), lp = Scratch("insert.sqlite");
        Zel zel(s, zp, "NT");
        const double tz = Seconds([&] { zel.Insert(keys); });
        Lite lite(s, lp, true);
        const double tl = Seconds([&] { lite.Insert(keys); });
        Report(state, tz, tl, zel.cache());
        std::remove(zp.c_str());
        std::remove(lp.c_str());
    }
    state.SetLabel(state.range(1) ? "random order" : "ascending");
}

// Lookups, a scan and half the records deleted on a database built in random
// order and held whole in the cache.
void BM_Use(benchmark::State& state) {
    const Shape s = ShapeOf(static_cast<int32_t>(state.range(0)));
    const int64_t phase = state.range(1);
    const std::vector<int64_t> keys = Keys(true);
    std::vector<int64_t> probes(keys.size());
    std::mt19937_64 rng(7);
    for (int64_t& p : probes) p = static_cast<int64_t>(rng() % (2 * keys.size()));  // half hit
    const std::vector<int64_t> half(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(keys.size() / 2));
    for (auto _ : state) {
        const std::string zp = Scratch("use.wnb"), lp = Scratch("use.sqlite");
        Zel zel(s, zp, "NT");
        zel.Insert(keys);
        Lite lite(s, lp, true);
        lite.Insert(keys);
        const uint64_t reads = zel.cache().reads, writes = zel.cache().writes;
        double tz = 0, tl = 0;
        if (phase == 0) {
            int64_t hz = 0, hl = 0;
            tz = Seconds([&] { hz = zel.Lookup(probes); });
            tl = Seconds([&] { hl = lite.Lookup(probes); });
            if (hz != hl) std::abort();
        } else if (phase == 1) {
            int64_t nz = 0, nl = 0;
            tz = Seconds([&] { nz = zel.Scan(); });
            tl = Seconds([&] { nl = lite.Scan(); });
            if (nz != nl || nz != static_cast<int64_t>(keys.size())) std::abort();
        } else {
            tz = Seconds([&] { zel.Delete(half); });
            tl = Seconds([&] { lite.Delete(half); });
        }
        zel.cache().reads -= reads;
        zel.cache().writes -= writes;
        Report(state, tz, tl, zel.cache());
        std::remove(zp.c_str());
        std::remove(lp.c_str());
    }
    static const char* const kLabels[] = {"random lookups, half hits", "cursor scan", "delete half"};
    state.SetLabel(kLabels[phase]);
}

BENCHMARK(BM_Insert)->ArgsProduct({{8, 100}, {0, 1}})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Use)->ArgsProduct({{8, 100}, {0, 1, 2}})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
