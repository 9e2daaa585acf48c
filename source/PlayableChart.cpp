#include "source/PlayableChart.h"

#include <cmath>

#include "platform/app/MessageBox.h"
#include "runtime/ArrayView.h"
#include "runtime/Error.h"
#include "runtime/Reflect.h"
#include "runtime/Text.h"
#include "source/ChartWalk.h"
#include "source/Song.h"
#include "source/VeskEngineData.h"

namespace {

bool playableBpm(const rt::Dynamic& value) {
    const Float bpm = value.isNumber() || value.isString() ? value.toFloat() : std::nan("");
    return bpm >= PlayableChart::minBpm && bpm <= PlayableChart::maxBpm;
}

std::string shown(const rt::Dynamic& value) {
    std::string text = value.isNull() ? std::string("none") : value.toString();
    return text.size() > 24 ? text.substr(0, 24) + "..." : text;
}

std::string badTempo(const std::string& where, const rt::Dynamic& value) {
    return "Chart refused: " + where + " " + shown(value) + " is not a number from " +
           rt::floatToString(PlayableChart::minBpm) + " to " + rt::floatToString(PlayableChart::maxBpm);
}

// A tempo event as the chart editor lists it: by its name and beat, by its place in the list
// when it has neither.
std::string tempoChange(const rt::Dynamic& event, size_t index) {
    const rt::Dynamic name = rt::Reflect::getProperty(event, "name");
    const rt::Dynamic beat = rt::Reflect::getProperty(event, "position");
    std::string where = "the tempo change";
    if (!name.isNull()) where += " \"" + shown(name) + "\"";
    if (!beat.isNull()) where += " at beat " + shown(beat);
    if (name.isNull() && beat.isNull()) where += ' ' + std::to_string(index);
    return where + ": its tempo";
}

std::optional<std::string> tempoRefusal(const rt::Dynamic& song) {
    const rt::Dynamic bpm = song.get("bpm");
    if (!playableBpm(bpm)) return badTempo("its tempo", bpm);
    const rt::Dynamic sections = song.get("notes");
    const size_t sectionCount = sections.isArray() ? sections.size() : 0;
    for (size_t i = 0; i < sectionCount; ++i) {
        const rt::Dynamic section = sections.at(i);
        if (section.get("changeBPM").toInt() == 0) continue;
        if (!playableBpm(section.get("bpm")))
            return badTempo("the tempo of section " + std::to_string(i), section.get("bpm"));
    }
    const rt::Dynamic events = song.get("eventObjects");
    const size_t eventCount = events.isArray() ? events.size() : 0;
    for (size_t i = 0; i < eventCount; ++i) {
        const rt::Dynamic event = events.at(i);
        if (!event.isRecord() && !event.isObject()) continue;
        if (rt::Reflect::getProperty(event, "type").toString() != "BPM Change") continue;
        const rt::Dynamic value = rt::Reflect::getProperty(event, "value");
        if (!playableBpm(value)) return badTempo(tempoChange(event, i), value);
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

std::optional<std::string> PlayableChart::reasonIn(const rt::Dynamic& song) {
    if (!song.isRecord()) return std::string("Chart refused: it holds no song");
    // Sections are read as a list; anything else would play as a song without notes.
    const rt::Dynamic sections = song.get("notes");
    if (!sections.isNull() && !sections.isArray() && !sections.as<rt::ArrayView>())
        return std::string("Chart refused: its \"notes\" is not a list of sections");
    if (std::optional<std::string> tempo = tempoRefusal(song)) return tempo;
    ChartWalk::Options options;
    options.offset = VeskEngineData::setting("offset").toFloat();
    options.stepCrochet = 60 / song.get("bpm").toFloat() * 1000 / 4;
    try {
        ChartWalk::walk(song, options);
    } catch (const rt::Error& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

void PlayableChart::tell(const std::string& title, const std::string& reason) {
    std::string song = title.size() > 40 ? title.substr(0, 40) + "..." : title;
    TRACE("Cannot play \"", song, "\": ", reason);
    app::showMessageBox("Chart loading (" + song + ")", "The chart cannot be played.\n" + reason);
}
