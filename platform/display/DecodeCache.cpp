/*
 * Keeps finished decode results in a list ordered by use, found again by a hash of the input bytes
 * and then a full compare. A lookup or an insert moves its entry to the front and trimming takes
 * from the back, so list order alone decides what goes first. One mutex guards the list, the
 * budget and the running total. Entries that leave are spliced into a local list declared before
 * the lock, so they are destroyed after it is released.
 */
#include "platform/display/DecodeCache.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

namespace display {

std::size_t DecodeCache::hashOf(const std::vector<std::uint8_t>& bytes) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::list<DecodeCache::Entry>::iterator DecodeCache::locate(std::size_t hash,
                                                            const std::vector<std::uint8_t>& bytes) {
    // A linear walk: hash and size are compared first, so memcmp runs only on a likely match. Two
    // empty inputs match without memcmp, as their data pointers may be null.
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.hash == hash && e.bytes.size() == bytes.size() &&
               (bytes.empty() || std::memcmp(e.bytes.data(), bytes.data(), bytes.size()) == 0);
    });
}

std::shared_ptr<const void> DecodeCache::find(const std::vector<std::uint8_t>& bytes) {
    const std::size_t hash = hashOf(bytes);
    std::lock_guard lock(mutex_);
    auto it = locate(hash, bytes);
    if (it == entries_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, it);
    it->idle = false;
    return it->result;
}

void DecodeCache::keep(const std::vector<std::uint8_t>& bytes, std::shared_ptr<const void> result,
                       std::uint64_t cost, HeldElsewhere heldElsewhere) {
    if (!result) return;
    const std::size_t hash = hashOf(bytes);
    // Saturating: a cost near the top of the range is simply over any budget.
    const std::uint64_t total = cost > UINT64_MAX - bytes.size() ? UINT64_MAX : cost + bytes.size();
    // budget() locks the mutex itself and the mutex is not recursive, so this check has to stay
    // ahead of the lock below.
    if (total > budget()) return;
    // The file's bytes are copied before the lock is taken; what is let go of is freed after
    // it is released (a large result's destructor is not short).
    std::list<Entry> entry;
    entry.push_back({hash, bytes, std::move(result), total, heldElsewhere, false});
    std::list<Entry> dropped;
    std::lock_guard lock(mutex_);
    if (auto it = locate(hash, bytes); it != entries_.end()) {
        held_ -= it->cost;
        dropped.splice(dropped.end(), entries_, it);
    }
    held_ += total;
    entries_.splice(entries_.begin(), entry);
    // With a budget of 100 and 90 held, a new total of 30 makes 120, and entries go from the back
    // until at most 100 is held.
    trimInto(dropped);
}

void DecodeCache::trimInto(std::list<Entry>& dropped) {
    while (held_ > budget_ && !entries_.empty()) {
        held_ -= entries_.back().cost;
        dropped.splice(dropped.end(), entries_, std::prev(entries_.end()));
    }
}

std::size_t DecodeCache::releaseUnused() {
    std::list<Entry> dropped;
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        const auto next = std::next(it);
        // Called with the lock held, so the callback must not call into this cache.
        if (it->heldElsewhere && it->heldElsewhere(it->result.get())) {
            it->idle = false;
        } else if (it->idle) {
            held_ -= it->cost;
            dropped.splice(dropped.end(), entries_, it);
        } else {
            // The first unused pass only marks the entry; the next one drops it, unless find()
            // cleared the mark in between.
            it->idle = true;
        }
        it = next;
    }
    return dropped.size();
}

void DecodeCache::clear() {
    std::list<Entry> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(entries_);
    held_ = 0;
}

void DecodeCache::setBudget(std::uint64_t bytes) {
    std::list<Entry> dropped;
    std::lock_guard lock(mutex_);
    budget_ = bytes;
    trimInto(dropped);
}

std::uint64_t DecodeCache::budget() const {
    std::lock_guard lock(mutex_);
    return budget_;
}

std::uint64_t DecodeCache::heldBytes() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::size_t DecodeCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace display
