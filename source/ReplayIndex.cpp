/*
 * Reads the list once into a hash map from time to list index, so that find needs only a lookup.
 * Stored and asked times both pass through fileTime and keyOf, which lets them meet on the same
 * key. An owner calls indexes to learn whether the map still belongs to its list.
 */
#include "source/ReplayIndex.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

std::size_t ReplayIndex::entriesRead = 0;

namespace {
// 0 and -0 compare equal, so they share one key.
Float keyOf(Float time) {
    return time == 0 ? 0.0 : time;
}
} // namespace

ReplayIndex::ReplayIndex(const rt::Dynamic& songNotes) : list(songNotes) {
    if (!songNotes.isArray()) return;
    size = songNotes.size();
    firstAt.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        ++entriesRead;
        const rt::Dynamic entry = songNotes.at(i);
        if (!entry.isArray() || entry.size() == 0 || !entry.at(0).isNumber()) continue;
        const Float time = fileTime(entry.at(0).toFloat());
        // NaN equals nothing, not even itself.
        if (std::isnan(time) || i > std::size_t(INT32_MAX)) continue;
        // emplace keeps a key that is already there, so among equal times the lowest index wins.
        firstAt.emplace(keyOf(time), Int(i));
    }
}

bool ReplayIndex::indexes(const rt::Dynamic& songNotes) const {
    return songNotes.sameReference(list) && (!songNotes.isArray() || songNotes.size() == size);
}

Int ReplayIndex::find(Float time) const {
    const Float wanted = fileTime(time);
    if (std::isnan(wanted)) return -1;
    const auto found = firstAt.find(keyOf(wanted));
    return found == firstAt.end() ? -1 : found->second;
}

Float ReplayIndex::fileTime(Float time) {
    char text[40];
    // 0.1 + 0.2 prints as 0.3 here and reads back as plain 0.3.
    std::snprintf(text, sizeof text, "%.15g", time);
    return std::strtod(text, nullptr);
}
