/*
 * Decides whether a chart record can be played and words the refusal the player reads. Both public
 * checks go through reasonIn, which tests the record's shape, then its tempos, and last runs the
 * chart walk as a trial; the first failure ends the search and becomes the text. The two checks
 * differ in the suffix they add, and tell takes a finished reason to the log and the alert box.
 */
#include "source/PlayableChart.h"

#include "platform/app/MessageBox.h"
#include "runtime/ArrayView.h"
#include "runtime/Error.h"
#include "source/ChartWalk.h"
#include "source/Song.h"
#include "source/TempoChange.h"
#include "source/VeskEngineData.h"

namespace {

// Goes through the base tempo, the sections and the events in that order and stops at the first
// fault, so a chart with several faults names one of them. A list that is not an array counts as
// empty here.
std::optional<std::string> tempoRefusal(const rt::Dynamic& song) {
    const rt::Dynamic bpm = song.get("bpm");
    if (!TempoChange::tempo(bpm)) return "Chart refused: " + TempoChange::tempoFault(bpm);
    const rt::Dynamic sections = song.get("notes");
    const size_t sectionCount = sections.isArray() ? sections.size() : 0;
    for (size_t i = 0; i < sectionCount; ++i) {
        const rt::Dynamic section = sections.at(i);
        if (!TempoChange::isSectionChange(section)) continue;
        const TempoChange::Reading reading = TempoChange::readSection(section);
        if (!reading.plays())
            return "Chart refused: " + TempoChange::describeSection(i) + ": " + reading.fault;
    }
    const rt::Dynamic events = song.get("eventObjects");
    const size_t eventCount = events.isArray() ? events.size() : 0;
    for (size_t i = 0; i < eventCount; ++i) {
        const rt::Dynamic event = events.at(i);
        if (!TempoChange::isTempoChange(event)) continue;
        const TempoChange::Reading reading = TempoChange::read(event);
        if (!reading.plays())
            return "Chart refused: " + TempoChange::describe(event, i, reading) + ": " + reading.fault;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> PlayableChart::refusal(const rt::Dynamic& song) {
    std::optional<std::string> reason = reasonIn(song);
    // The alert's caption names the song, but without a window manager it shows no caption.
    const std::string file = Song::fileOf(song);
    if (reason && !file.empty()) *reason += " (in " + file + ")";
    return reason;
}

std::optional<std::string> PlayableChart::editorRefusal(const rt::Dynamic& song) {
    std::optional<std::string> reason = reasonIn(song);
    // The record may be the one read from the song's file, but the fault is in the edits.
    if (reason) *reason += " (in the chart being edited, not the song's file)";
    return reason;
}

std::optional<std::string> PlayableChart::reasonIn(const rt::Dynamic& song) {
    if (!song.isRecord()) return std::string("Chart refused: it holds no song");
    // Sections are read as a list; anything else would play as a song without notes.
    const rt::Dynamic sections = song.get("notes");
    if (!sections.isNull() && !sections.isArray() && !sections.as<rt::ArrayView>())
        return std::string("Chart refused: its \"notes\" is not a list of sections");
    // Has to pass before the options are filled: the step length below divides by "bpm".
    if (std::optional<std::string> tempo = tempoRefusal(song)) return tempo;
    ChartWalk::Options options;
    options.offset = VeskEngineData::setting("offset").toFloat();
    // Length of a step in ms: 60 / bpm is seconds per beat, and a step is a quarter of a beat. At
    // 150 BPM that is 0.4 s, 400 ms, then 100 ms.
    options.stepCrochet = 60 / song.get("bpm").toFloat() * 1000 / 4;
    try {
        // Run only to see whether it throws; the error's text becomes the reason unchanged.
        ChartWalk::walk(song, options);
    } catch (const rt::Error& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

void PlayableChart::tell(const std::string& title, const std::string& reason) {
    // Counts bytes: a title of 40 stays whole, one of 41 becomes its first 40 plus "...".
    std::string song = title.size() > 40 ? title.substr(0, 40) + "..." : title;
    TRACE("Cannot play \"", song, "\": ", reason);
    app::showMessageBox("Chart loading (" + song + ")", "The chart cannot be played.\n" + reason);
}
