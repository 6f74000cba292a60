// A set of live records behind a reader-writer lock: many threads look up
// their own handles at once; making and releasing one takes the lock alone.
#include "objects/own_records.hpp"

#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_map>

namespace zel {
namespace {

struct Registry {
    std::shared_mutex lock;
    std::unordered_map<const void*, OwnRecord> live;
};

// Never destroyed: a host may release records from its own exit handlers.
Registry& Records() {
    static Registry* r = new Registry;
    return *r;
}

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
}

bool Owns(const void* record, OwnRecord kind) {
    if (record == nullptr) return false;
    Registry& r = Records();
    std::shared_lock guard(r.lock);
    const auto at = r.live.find(record);
    return at != r.live.end() && at->second == kind;
}

}  // namespace zel
