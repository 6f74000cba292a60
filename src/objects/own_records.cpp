// A set of live records behind a reader-writer lock, with a few answers
// remembered per thread so that a host entering elements one call at a time
// does not take the lock at every call. A remembered answer holds while no
// record has been let go since it was found (a generation count that every
// Disown raises), so a record released on any thread is looked up afresh.
#include "objects/own_records.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_map>

namespace zel {
namespace {

struct Registry {
    std::shared_mutex lock;
    std::unordered_map<const void*, OwnRecord> live;
    std::atomic<uint64_t> generation{0};
};

// Never destroyed: a host may release records from its own exit handlers.
Registry& Records() {
    static Registry* r = new Registry;
    return *r;
}

struct Seen {
    const void* record = nullptr;
    OwnRecord kind = OwnRecord::LuSolver;
    uint64_t generation = 0;
};
constexpr unsigned kRemembered = 4;  // a handle, its block and the caller's others
__attribute__((tls_model("initial-exec"))) thread_local Seen t_seen[kRemembered];
__attribute__((tls_model("initial-exec"))) thread_local unsigned t_next = 0;

}  // namespace

bool Adopt(const void* record, OwnRecord kind) {
    Registry& r = Records();
    try {
        std::unique_lock guard(r.lock);
        r.live[record] = kind;
        return true;
    } catch (...) {  // no memory for the note, or the lock could not be taken
        return false;
    }
}

void Disown(const void* record) {
    Registry& r = Records();
    std::unique_lock guard(r.lock);
    r.live.erase(record);
    r.generation.fetch_add(1, std::memory_order_release);
}

bool Owns(const void* record, OwnRecord kind) {
    if (record == nullptr) return false;
    Registry& r = Records();
    // Read before the lookup: a record let go after this read makes the
    // answer remembered below stale at once.
    const uint64_t generation = r.generation.load(std::memory_order_acquire);
    for (const Seen& s : t_seen)
        if (s.record == record && s.kind == kind && s.generation == generation) return true;
    bool owned = false;
    {
        std::shared_lock guard(r.lock);
        const auto at = r.live.find(record);
        owned = at != r.live.end() && at->second == kind;
    }
    if (owned) t_seen[t_next++ % kRemembered] = {record, kind, generation};
    return owned;
}

}  // namespace zel
