#pragma once
// The one rule for what a chart's tempo may be, what a "BPM Change" event may hold and what a
// section's tempo change may say. The tempo map (TempoMap and the song clock's section changes,
// Conductor::sectionChanges), the play screen's check (PlayableChart) and the chart editor (what
// it keeps of a chart it opens, what Save Event takes) all ask here, so that what the editor
// shows and saves, what the check lets through and what the game plays are one map.
//
// A tempo plays when it is a number, or a text that reads wholly as one (the editor's Add Event
// stores the chart's tempo as text), from PlayableChart::minBpm to maxBpm. A tempo change
// plays at a position that is such a number from 0 up, a missing or null position reading as
// beat 0 (the chart format's default), with such a tempo for its value. A section says a tempo
// change when its "changeBPM" converts to an Int other than 0 (true, 1, "2"; not 0.5 or the
// text "true"), and that change plays when its "bpm" is such a tempo.

#include <optional>
#include <string>

#include "runtime/Dynamic.h"
#include "runtime/Numbers.h"

class TempoChange {
public:
    TempoChange() = delete;

    static constexpr const char* type = "BPM Change";

    // The tempo a value gives, when it plays (a chart's "bpm", a section's, an event's value).
    static std::optional<Float> tempo(const rt::Dynamic& value);
    static Bool playableTempo(Float bpm);
    // A text as a number: only a whole text (blanks around it aside) that is one finite
    // decimal number, so "12abc", "" and "1e400" are none.
    static std::optional<Float> number(const std::string& text);

    // Whether an entry of a chart's "eventObjects" (a record from the file or an Event) is a
    // tempo change.
    static Bool isTempoChange(const rt::Dynamic& event);

    // A tempo change as it plays (fault empty), or why it cannot: "its position x is not a
    // beat from 0 up", "its tempo 6000 is not a number from 1 to 5000" (the position first).
    struct Reading {
        Float beat = 0, bpm = 0;
        Bool placed = false; // its position plays, whatever its tempo
        std::string fault;
        Bool plays() const { return fault.empty(); }
    };
    static Reading read(const rt::Dynamic& event);

    // Whether a section (an entry of a chart's "notes") says a tempo change.
    static Bool isSectionChange(const rt::Dynamic& section);
    // A section's tempo change as it plays (fault empty), or why it cannot: "its tempo 1,5 is not
    // a number from 1 to 5000". It stands where its section starts, which the section alone
    // does not say: beat stays 0.
    static Reading readSection(const rt::Dynamic& section);
    // A section's tempo change as messages name it: "the tempo change of section 3", by the
    // section's place in the chart's list, counting from 0 as the editor's "Cur Section" does.
    static std::string describeSection(size_t index);

    // "<what> <value> is not a number from 1 to 5000", the value as the player reads it.
    static std::string tempoFault(const rt::Dynamic& value, const std::string& what = "its tempo");
    // "A tempo must be a number from 1 to 5000", for the author typing one.
    static std::string tempoRange();
    // A tempo change as the chart editor lists it: `the tempo change "Init BPM" at beat 8`, by
    // its place in the list (index) when it has neither a name nor a position that plays
    // (reading: the event's, from read).
    static std::string describe(const rt::Dynamic& event, size_t index, const Reading& reading);
    // A value as a message shows it: "none" for null, long texts cut.
    static std::string shown(const rt::Dynamic& value);
};
