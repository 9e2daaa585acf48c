#pragma once
// The entries of a replay's "songNotes" by their time as the file keeps it (15 significant
// digits), so that playback finds a note's recorded entry in constant time instead of walking
// the whole replay for every live note on every frame. The rule is the walk's: the first entry
// that is an array with a numeric time equal, at the file's precision, to the time asked.

#include <cstddef>
#include <unordered_map>

#include "runtime/Dynamic.h"
#include "runtime/Numbers.h"

class ReplayIndex {
public:
    explicit ReplayIndex(const rt::Dynamic& songNotes);

    // Whether this index was built from this very list, as long as it is.
    bool indexes(const rt::Dynamic& songNotes) const;
    // The first matching entry's index, or -1.
    Int find(Float time) const;

    // A time as the file writes it and reads it back.
    static Float fileTime(Float time);

    // Entries read while building indexes, for the tests' bound on playback's work.
    static std::size_t entriesRead;

private:
    rt::Dynamic list;
    std::size_t size = 0;
    std::unordered_map<Float, Int> firstAt;
};
