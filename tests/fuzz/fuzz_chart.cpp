// Chart text as the replay menu hands it to the chart reader: any bytes give a chart record
// with "validScore" true, or an rt::Error; never a crash, a hang or unbounded memory. Every
// record read is then walked into notes as a play would at the chart's tempo: entries with
// finite times from 0 on, pieces after their head, at most the walk's limit, or a refusal; and a
// chart the menus let through walks at its own tempo.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/Json.h"
#include "source/ChartWalk.h"
#include "source/PlayableChart.h"
#include "source/Song.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void walk(const rt::Dynamic& song) {
    ChartWalk::Options options;
    // The song clock's step at the chart's tempo; a tempo of 0 gives an endless step.
    options.stepCrochet = 60 / song.get("bpm").toFloat() * 1000 / 4;
    options.offset = -20;
    options.songOffset = 5;
    // A fuzzing run feeds millions of charts: a tenth of the play's bound keeps each quick.
    options.limit = ChartWalk::maxNotes / 10;
    for (Bool optimize : {false, true}) {
        options.optimize = optimize;
        std::vector<ChartWalk::Entry> entries;
        try {
            entries = ChartWalk::walk(song, options);
        } catch (const rt::Error&) {
            continue;
        }
        fuzz::check(entries.size() <= options.limit, "no more notes than the limit");
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const ChartWalk::Entry& e = entries[i];
            fuzz::check(std::isfinite(e.time) && e.time >= 0, "a note time is finite, from 0 on");
            fuzz::check(e.lane > -4 && e.lane < 4, "a lane is a remainder of 4");
            fuzz::check(!optimize || e.mustPress, "optimisation keeps only the player's notes");
            if (e.isSustain) {
                fuzz::check(e.head >= 0 && static_cast<std::size_t>(e.head) < i, "a piece follows its head");
                fuzz::check(!entries[static_cast<std::size_t>(e.head)].isSustain, "a piece's head is a head");
            }
        }
        const auto order = ChartWalk::timeOrder(entries);
        for (std::size_t i = 1; i < order.size(); ++i)
            fuzz::check(entries[order[i - 1]].time < entries[order[i]].time ||
                            (entries[order[i - 1]].time == entries[order[i]].time && order[i - 1] < order[i]),
                        "time order is ascending and stable");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rt::Dynamic song;
    try {
        song = Song::loadFromJsonRAW(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const rt::Error&) {
        return 0;
    }
    fuzz::check(song.isRecord(), "a chart is a record");
    fuzz::check(song.get("validScore") == rt::Dynamic(true), "validScore is set");
    // What the chart editor writes back must read again.
    try {
        rt::Json::parse(rt::Json::stringify(song, std::string(" ")));
    } catch (const rt::Error& e) {
        fuzz::fail(std::string("written chart does not read back: ") + e.what());
    }
    walk(song);
    // A chart the menus let through has a tempo the editor can set, and walks at it.
    if (!PlayableChart::refusal(song)) {
        const Float bpm = song.get("bpm").toFloat();
        fuzz::check(bpm >= PlayableChart::minBpm && bpm <= PlayableChart::maxBpm,
                    "a played tempo is in range");
        ChartWalk::Options options;
        options.stepCrochet = 60 / bpm * 1000 / 4;
        try {
            ChartWalk::walk(song, options);
        } catch (const rt::Error& e) {
            fuzz::fail(std::string("a chart let through is refused by the walk: ") + e.what());
        }
    }
    return 0;
}
