/*
 * Turns loosely typed chart values into numbers that can be played, or into a text saying why they
 * cannot. Events and sections have separate readers, but both send their tempo through the same
 * parse and range check and word a bad one with the same helper. Nothing is kept between calls.
 * The readers do not test whether the entry is a tempo change at all, so a caller asks that first.
 */
#include "source/TempoChange.h"

#include <cctype>
#include <cmath>

#include "runtime/Text.h"
#include "source/PlayableChart.h"

namespace {

constexpr size_t kShownBytes = 24;

// A number, or a text that is wholly one; anything else (a word, a flag, a list, null) none.
std::optional<Float> numberIn(const rt::Dynamic& value) {
    // A stored number skips the finite test that texts get, so NaN and infinity are left to the
    // callers: a tempo fails its range, a position its own test.
    if (value.isNumber()) return value.toFloat();
    if (value.isString()) return TempoChange::number(value.asString());
    return std::nullopt;
}

} // namespace

std::optional<Float> TempoChange::number(const std::string& text) {
    const std::string t = rt::trim(text);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // Digits on both sides of the point share one count, so "5." and ".5" pass while "." and "-"
    // do not.
    size_t digits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
            ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
            ++i, ++exponent;
        if (exponent == 0) return std::nullopt;
    }
    // Anything left over refuses the whole text: "1,5" stops at the comma with i at 1 of 3.
    if (i != t.size()) return std::nullopt;
    const std::optional<Float> value = rt::parseFloat(t);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

Bool TempoChange::playableTempo(Float bpm) {
    // NaN fails both comparisons, so it needs no test of its own.
    return bpm >= PlayableChart::minBpm && bpm <= PlayableChart::maxBpm;
}

std::optional<Float> TempoChange::tempo(const rt::Dynamic& value) {
    const std::optional<Float> bpm = numberIn(value);
    if (!bpm || !playableTempo(*bpm)) return std::nullopt;
    return bpm;
}

Bool TempoChange::isTempoChange(const rt::Dynamic& event) {
    return (event.isRecord() || event.isObject()) && event.get("type").toString() == type;
}

TempoChange::Reading TempoChange::read(const rt::Dynamic& event) {
    Reading reading;
    const rt::Dynamic position = event.get("position");
    const std::optional<Float> beat = position.isNull() ? std::optional<Float>(0) : numberIn(position);
    // Written as a negated comparison so that NaN is refused too; infinity passes it and needs the
    // finite test.
    if (!beat || !(*beat >= 0) || !std::isfinite(*beat)) {
        reading.fault = "its position " + shown(position) + " is not a beat from 0 up";
        return reading;
    }
    reading.beat = *beat;
    // Set before the tempo is read: an event at beat 8 with tempo 6000 comes back placed, with
    // beat 8, bpm 0 and a fault, and describe can still name its beat.
    reading.placed = true;
    const rt::Dynamic value = event.get("value");
    const std::optional<Float> bpm = tempo(value);
    if (!bpm) {
        reading.fault = tempoFault(value);
        return reading;
    }
    reading.bpm = *bpm;
    return reading;
}

Bool TempoChange::isSectionChange(const rt::Dynamic& section) {
    return section.get("changeBPM").toInt() != 0;
}

TempoChange::Reading TempoChange::readSection(const rt::Dynamic& section) {
    Reading reading;
    reading.placed = true;
    const rt::Dynamic value = section.get("bpm");
    if (const std::optional<Float> bpm = tempo(value))
        reading.bpm = *bpm;
    else
        reading.fault = tempoFault(value);
    return reading;
}

std::string TempoChange::describeSection(size_t index) {
    return "the tempo change of section " + std::to_string(index);
}

std::string TempoChange::tempoFault(const rt::Dynamic& value, const std::string& what) {
    return what + " " + shown(value) + " is not a number from " + rt::floatToString(PlayableChart::minBpm) +
           " to " + rt::floatToString(PlayableChart::maxBpm);
}

std::string TempoChange::tempoRange() {
    return "A tempo must be a number from " + rt::floatToString(PlayableChart::minBpm) + " to " +
           rt::floatToString(PlayableChart::maxBpm);
}

std::string TempoChange::describe(const rt::Dynamic& event, size_t index, const Reading& reading) {
    const rt::Dynamic name = event.get("name");
    const rt::Dynamic position = event.get("position");
    std::string where = "the tempo change";
    if (!name.isNull()) where += " \"" + shown(name) + "\"";
    // A position is named only where it plays: one that does not is the fault itself.
    const Bool placed = !position.isNull() && reading.placed;
    // A missing position plays at beat 0 but is not named, so an unnamed event without one falls
    // through to its index, as in "the tempo change 3".
    if (placed) where += " at beat " + shown(position);
    if (name.isNull() && !placed) where += ' ' + std::to_string(index);
    return where;
}

std::string TempoChange::shown(const rt::Dynamic& value) {
    const std::string text = value.isNull() ? std::string("none") : value.toString();
    return text.size() > kShownBytes ? rt::cutAtCharacter(text, kShownBytes) + "..." : text;
}
