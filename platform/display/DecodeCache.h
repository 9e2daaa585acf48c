#pragma once
// Decoded files kept by their bytes: a file decoded again (a screen entered anew, the menu
// music after a song, an atlas that a state switch dropped from the graphics cache) shares its
// first decode instead of being inflated or unpacked again.
//
// A kept result is handed out only where it cannot differ from a fresh decode: the key is the
// whole file, compared byte for byte, a failed decode is never kept, and what is kept is never
// changed in place (sound samples are constant, a bitmap copies its pixels before its first
// change). The most recently used results are held up to a budget of bytes (each result's own
// cost plus its file's bytes), whether or not something else holds them too; a result larger
// than the budget is not kept. At each screen switch (releaseUnused) a result that nothing
// outside the cache has used since the switch before is let go of, so that what the cache
// holds follows the screens being shown rather than every screen shown before. Safe to use
// from any thread (decodes run on workers).

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace display {

class DecodeCache {
public:
    // Whether something outside the cache still holds (part of) a kept result.
    using HeldElsewhere = bool (*)(const void* result);

    explicit DecodeCache(std::uint64_t budget) : budget_(budget) {}

    // The result kept for a file of exactly these bytes, or null; found, it becomes the most
    // recently used.
    std::shared_ptr<const void> find(const std::vector<std::uint8_t>& bytes);
    // Keeps the result of decoding these bytes (replacing one kept for the same bytes), then
    // lets go of the least recently used results until the held bytes fit the budget again.
    // heldElsewhere tells releaseUnused whether the result is in use (null: never).
    void keep(const std::vector<std::uint8_t>& bytes, std::shared_ptr<const void> result, std::uint64_t cost,
              HeldElsewhere heldElsewhere = nullptr);
    // Lets go of every result that was neither found nor held elsewhere at the last call and
    // still is neither; marks those that are so now. Returns how many were let go of.
    std::size_t releaseUnused();

    // Forgets every kept result: the next load of each file decodes it afresh.
    void clear();
    void setBudget(std::uint64_t bytes);
    std::uint64_t budget() const;
    std::uint64_t heldBytes() const;
    std::size_t size() const;

private:
    struct Entry {
        std::size_t hash;
        std::vector<std::uint8_t> bytes;
        std::shared_ptr<const void> result;
        std::uint64_t cost; // the result's and the bytes'
        HeldElsewhere heldElsewhere;
        bool idle; // unused at the last releaseUnused and not found since
    };
    static std::size_t hashOf(const std::vector<std::uint8_t>& bytes);
    std::list<Entry>::iterator locate(std::size_t hash, const std::vector<std::uint8_t>& bytes);
    // Moves the least recently used entries out until the held bytes fit the budget; the
    // caller frees them once the lock is released.
    void trimInto(std::list<Entry>& dropped);

    mutable std::mutex mutex_;
    std::list<Entry> entries_; // the most recently used first
    std::uint64_t budget_;
    std::uint64_t held_ = 0;
};

} // namespace display
