/*
 * Flattens a song's sections into one list of entries: each note it keeps becomes a head, followed
 * directly by one sustain piece for each whole step of its hold. walk checks the step length
 * first, drops entries without a usable time, and refuses the chart once the list would exceed the
 * limit. The list stays in chart order, and timeOrder gives a separate order by time, because
 * sustain pieces refer to their head by its position in the list.
 */
#include "source/ChartWalk.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "runtime/ArrayView.h"
#include "runtime/Error.h"

namespace {
// Arrays of a record read by key; anything else holds no elements.
std::size_t lengthOf(const rt::Dynamic& list) {
    return list.isArray() || list.as<rt::ArrayView>() ? list.size() : 0;
}

[[noreturn]] void refuse(std::size_t limit) {
    throw rt::Error("Chart refused: it has more than " + std::to_string(limit) + " notes and sustain pieces");
}

// A note is an array whose first element is its time as a number.
bool isNote(const rt::Dynamic& entry) {
    return (entry.isArray() || entry.as<rt::ArrayView>()) && entry.size() > 0 && entry.at(0).isNumber();
}
} // namespace

std::vector<ChartWalk::Entry> ChartWalk::walk(const rt::Dynamic& song, const Options& options) {
    // A step of 0, below 0 or not a number would put a hold's pieces at no time, before their
    // head or before the song.
    if (!(options.stepCrochet > 0) || !std::isfinite(options.stepCrochet))
        throw rt::Error("Chart refused: its tempo gives no step length");
    std::vector<Entry> entries;
    std::size_t dropped = 0;
    const rt::Dynamic sections = song.get("notes");
    const std::size_t sectionCount = lengthOf(sections);
    for (std::size_t s = 0; s < sectionCount; ++s) {
        const rt::Dynamic section = sections.at(s);
        const rt::Dynamic sectionNotes = section.get("sectionNotes");
        const Bool mustHitSection = section.get("mustHitSection").toBool();
        const std::size_t noteCount = lengthOf(sectionNotes);
        for (std::size_t n = 0; n < noteCount; ++n) {
            const rt::Dynamic chartNote = sectionNotes.at(n);
            if (!isNote(chartNote)) {
                ++dropped;
                continue;
            }
            Float time = chartNote.at(0).toFloat() + options.offset + options.songOffset;
            if (!std::isfinite(time)) {
                ++dropped;
                continue;
            }
            // Offsets can push a note before the song; its hold pieces are then counted from 0 as
            // well.
            if (time < 0) time = 0;
            const Float rawLane = chartNote.at(1).toFloat();
            const Int lane = rt::floatToInt(std::fmod(rawLane, 4.0));
            // Lanes above 3 belong to the side the section does not name: raw lane 6 becomes lane
            // 2 with mustPress the opposite of mustHitSection.
            const Bool mustPress = rawLane > 3 ? !mustHitSection : mustHitSection;
            if (!mustPress && options.optimize) continue;

            Entry head;
            head.time = time;
            head.lane = lane;
            head.mustPress = mustPress;
            head.sustainLength = chartNote.at(2).toFloat();
            const Float susLength = head.sustainLength / options.stepCrochet;
            head.isParent = susLength > 0;
            // The whole steps of the hold, counted before any is built; NaN holds none.
            const Float pieces = susLength > 0 ? std::floor(susLength) : 0;
            // Compared as a Float before the cast, so an endless hold is refused too. The first
            // test keeps the subtraction from wrapping below zero; with a limit of 100 and 97
            // entries, a head may bring at most 2 pieces.
            if (entries.size() >= options.limit || pieces > Float(options.limit - entries.size() - 1))
                refuse(options.limit);
            const std::ptrdiff_t headIndex = static_cast<std::ptrdiff_t>(entries.size());
            entries.push_back(head);
            const std::size_t count = static_cast<std::size_t>(pieces);
            for (std::size_t i = 0; i < count; ++i) {
                Entry piece;
                // With a step of 100, a hold of 450 from time 1000 gets pieces at 1100, 1200, 1300
                // and 1400.
                piece.time = time + options.stepCrochet * Float(i + 1);
                if (!std::isfinite(piece.time)) {
                    ++dropped;
                    continue;
                }
                piece.lane = lane;
                piece.mustPress = mustPress;
                piece.isSustain = true;
                piece.head = headIndex;
                piece.spotInLine = rt::clampToInt(Float(i));
                entries.push_back(piece);
            }
        }
    }
    if (dropped > 0)
        TRACE("Dropped ", Int(std::min<std::size_t>(dropped, INT32_MAX)),
              " notes that are not an array with a finite time");
    return entries;
}

std::vector<std::size_t> ChartWalk::timeOrder(const std::vector<Entry>& entries) {
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Entries at equal times keep chart order. The comparison needs times that are not NaN, which
    // walk ensures by dropping non-finite ones.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].time < entries[b].time; });
    return order;
}
