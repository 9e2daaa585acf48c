#include "source/Conductor.h"

#include <cmath>

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "runtime/Error.h"
#include "runtime/Text.h"
#include "source/KeyBinds.h"
#include "source/TempoChange.h"

namespace {
// The window of the default 10 safe frames, so that the default scale is exactly 1.
constexpr Float kDefaultSafeZone = 166;
// The safe frames the options menu can set; anything else in a save is broken or hostile.
constexpr Int kDefaultSafeFrames = 10, kMinSafeFrames = 1, kMaxSafeFrames = 20;

Float safeZoneFor(Int frames) {
    return std::floor(static_cast<Float>(frames) / 60 * 1000);
}
} // namespace

Float Conductor::bpm = 100;
Float Conductor::crochet = 60 / bpm * 1000;
Float Conductor::stepCrochet = crochet / 4;
Float Conductor::songPosition = 0;
Float Conductor::lastSongPos = 0;
Int Conductor::safeFrames = 10;
Float Conductor::safeZoneOffset = safeZoneFor(safeFrames);
Float Conductor::timeScale = safeZoneOffset / kDefaultSafeZone;
std::vector<BpmChangeEntry> Conductor::bpmChangeMap;

void Conductor::changeBPM(Float newBpm, bool) {
    bpm = newBpm;
    crochet = 60 / bpm * 1000;
    stepCrochet = crochet * 0.25;
}

void Conductor::recalculateTimings() {
    rt::Dynamic frames;
    if (NxG::save) frames = NxG::save->data.get("frames");
    // What is out of range or not a number reads (and is kept) as the default.
    if (const std::optional<Int> checked = checkedSafeFrames(frames)) {
        safeFrames = *checked;
    } else {
        TRACE("Bad safe frames in frames: ", rt::traceText(frames), "; ", kDefaultSafeFrames, " instead");
        safeFrames = kDefaultSafeFrames;
        if (NxG::save && (NxG::save->data.isRecord() || NxG::save->data.isMap()))
            NxG::save->data.set("frames", kDefaultSafeFrames);
    }
    safeZoneOffset = safeZoneFor(safeFrames);
    timeScale = safeZoneOffset / kDefaultSafeZone;
}

std::optional<Int> Conductor::checkedSafeFrames(const rt::Dynamic& frames) {
    const Int value = frames.toInt(); // NaN, a huge number and text that is no number give 0
    if (value < kMinSafeFrames || value > kMaxSafeFrames) return std::nullopt;
    return value;
}

void Conductor::mapBPMChanges(const rt::Dynamic& song) {
    bpmChangeMap = sectionChanges(song);
    TRACE("new BPM map BUDDY ", describe(bpmChangeMap));
}

std::vector<BpmChangeEntry> Conductor::sectionChanges(const rt::Dynamic& song) {
    std::vector<BpmChangeEntry> map;
    // Tempos are read by the tempo rule, as the play screen's check reads them: a chart whose
    // own tempo does not play has no time to count its sections in, and a section's change to
    // a tempo that does not play ("1,5", "150x", true, 0.5, none) is passed over, the sections
    // after it keeping the tempo before it.
    const std::optional<Float> chartBpm = TempoChange::tempo(song.get("bpm"));
    if (!chartBpm) return map;
    Float curBpm = *chartBpm;
    Int totalSteps = 0;
    Float totalPos = 0;
    const rt::Dynamic notes = song.get("notes");
    const size_t n = notes.size();
    for (size_t i = 0; i < n; ++i) {
        const rt::Dynamic section = notes.at(i);
        if (TempoChange::isSectionChange(section)) {
            const TempoChange::Reading change = TempoChange::readSection(section);
            if (change.plays() && change.bpm != curBpm) {
                curBpm = change.bpm;
                map.push_back({totalSteps, totalPos, curBpm});
            }
        }
        const Int length = section.get("lengthInSteps").toInt();
        totalSteps = rt::wrapAdd(totalSteps, length);
        totalPos += 60 / curBpm * 1000 * 0.25 * length;
    }
    return map;
}

std::string Conductor::describe(const std::vector<BpmChangeEntry>& map) {
    std::string text = "[";
    for (size_t i = 0; i < map.size(); ++i) {
        if (i > 0) text += ", ";
        text += "{stepTime: " + rt::intToString(map[i].stepTime) +
                ", songTime: " + rt::floatToString(map[i].songTime) +
                ", bpm: " + rt::floatToString(map[i].bpm) + "}";
    }
    return text + "]";
}
