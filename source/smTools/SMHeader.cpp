/*
 * Extracts four tags from the header pieces and turns the BPMS list into tempo segments and change
 * events. construct reads every piece first and builds the tempo data last, because that step
 * needs both BPMS and OFFSET, whichever order they came in. The segments live in the shared
 * TimingStruct::AllTimings, so constructing another header replaces them. Later getBPM calls parse
 * BPMS afresh and leave the segments alone unless asked to rebuild.
 */
#include "source/smTools/SMHeader.h"

#include <cmath>
#include <limits>
#include <utility>

#include "runtime/Error.h"
#include "runtime/Text.h"
#include "source/HelperFunctions.h"
#include "source/TimingStruct.h"

namespace {

// A segment with no end yet: the next one sets it.
constexpr Float kOpenEnd = std::numeric_limits<Float>::infinity();

// A number that does not parse is NaN, as the chart author's typo deserves: no tempo.
Float number(const std::string& text) {
    return rt::parseFloat(text).value_or(std::numeric_limits<Float>::quiet_NaN());
}

// One tempo change; either number is NaN when its text does not parse.
struct Entry {
    Float beat;
    Float bpm;
};

// Splits "0=120,32=180" into {0, 120} and {32, 180}, in the order of the file. An entry without
// "=" keeps its whole text as the beat and has an empty tempo; a second "=" ends the tempo text.
std::vector<Entry> entries(const std::string& bpms) {
    std::vector<Entry> found;
    for (const std::string& entry : rt::split(bpms, ',')) {
        const size_t eq = entry.find('=');
        std::string beat = entry.substr(0, eq);
        const std::string bpm =
            eq == std::string::npos ? std::string() : entry.substr(eq + 1, entry.find('=', eq + 1) - eq - 1);
        std::erase(beat, ',');
        found.push_back({number(beat), number(bpm)});
    }
    return found;
}

// Header values come from the file: the trace shows a short prefix only.
std::string clip(const std::string& text) {
    return text.size() > 64 ? text.substr(0, 64) + "..." : text;
}

} // namespace

void SMHeader::construct(std::vector<std::string> pieces) {
    _header = std::move(pieces);
    for (const std::string& piece : _header)
        readHeaderLine(piece);
    TRACE(clip(BPMS));
    for (char& c : MUSIC)
        if (c == ' ') c = '_';
    // getBPM appends to this list, so it starts out empty.
    changeEvents = {};
    getBPM(0, true);
}

// The tag runs from "#" to the first colon, and the value from that colon to the next colon, a
// semicolon or the end: "#OFFSET:-0.5" gives OFFSET the text "-0.5". Anything before "#" stays out
// of the tag, a piece without "#" is skipped, and a repeated tag overwrites the earlier value.
void SMHeader::readHeaderLine(const std::string& piece) {
    const size_t hash = piece.find('#');
    if (hash == std::string::npos) return;
    const size_t nextHash = piece.find('#', hash + 1);
    std::string tag =
        piece.substr(hash + 1, nextHash == std::string::npos ? std::string::npos : nextHash - hash - 1);
    tag = tag.substr(0, tag.find(':'));

    std::string value;
    const size_t colon = piece.find(':');
    if (colon != std::string::npos) {
        const size_t nextColon = piece.find(':', colon + 1);
        value = piece.substr(colon + 1,
                             nextColon == std::string::npos ? std::string::npos : nextColon - colon - 1);
        value = value.substr(0, value.find(';'));
    }

    if (tag == "TITLE")
        TITLE = value;
    else if (tag == "MUSIC")
        MUSIC = value;
    else if (tag == "OFFSET")
        OFFSET = value;
    else if (tag == "BPMS")
        BPMS = value;
}

Float SMHeader::getBPM(Float beat, bool buildChanges) {
    const std::vector<Entry> list = entries(BPMS);
    if (!buildChanges) {
        Float bpm = list.front().bpm;
        // The scan does not stop early, so the last entry in the list at or before beat wins,
        // which relies on ascending beats. With "0=120,32=180", beat 10 gives 120 and beat 40
        // gives 180. A NaN beat never compares true and is passed over.
        for (const Entry& entry : list)
            if (entry.beat <= beat) bpm = entry.bpm;
        return bpm;
    }

    // Segment n must belong to entry n in the loop below, so segments of an earlier song have to
    // go first.
    TimingStruct::clearTimings();
    const Float offset = number(OFFSET);
    for (size_t n = 0; n < list.size(); ++n) {
        const Entry& entry = list[n];
        TimingStruct::addTiming(entry.beat, entry.bpm, kOpenEnd, -offset);
        // A segment's end is known only once the next entry is read, so each pass closes the one
        // before it; the last stays open. Length is in seconds, beats divided by beats per second:
        // from beat 0 to 32 at 120 BPM it is 32 / 2 = 16, so the next segment starts 16 s after
        // this one's start.
        if (n > 0) {
            const Ref<TimingStruct>& previous = TimingStruct::AllTimings[n - 1];
            previous->endBeat = entry.beat;
            previous->length = (entry.beat - previous->startBeat) / (previous->bpm / 60);
            TimingStruct::AllTimings[n]->startTime = previous->startTime + previous->length;
        }
        // The name uses the beat without decimals, while the event is given the exact beat.
        const std::string name = rt::floatToString(HelperFunctions::truncateFloat(entry.beat, 0)) + "SM";
        changeEvents.push_back(
            make<Event>(name, entry.beat, rt::Dynamic(entry.bpm), std::string("BPM Change")));
    }
    TRACE(changeEvents.size(), " - BPM CHANGES");
    return 0;
}

RT_REFLECT(SMHeader, "smTools.SMHeader", rt::Object) {
    r.field("_header", &SMHeader::_header);
    r.field("TITLE", &SMHeader::TITLE);
    r.field("MUSIC", &SMHeader::MUSIC);
    r.field("OFFSET", &SMHeader::OFFSET);
    r.field("BPMS", &SMHeader::BPMS);
    r.field("changeEvents", &SMHeader::changeEvents);
    r.method("readHeaderLine", &SMHeader::readHeaderLine);
    r.method("getBPM", &SMHeader::getBPM, rt::defaults(false));
}
