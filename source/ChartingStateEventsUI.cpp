// The chart editor's Events page: the chart's events in a list with fields to view, add,
// change, move and remove one. The "BPM Change" events are the chart's tempo map, so every
// save, add, move and remove rebuilds the tempo segments, the section times and the grid's
// event lines.
//
// Save, add, remove and Update Pos leave the events in position order (a stable sort: equal
// positions keep their order, as the tempo map reads them), and a save puts the replacement
// where the old record stood. A chart as loaded keeps its order until then.
//
// Sections: helpers, building the page, the list and the fields, the buttons, after a change.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nexus/text/NxText.h"
#include "nexus/ui/NxButton.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "source/ChartingState.h"
#include "source/Event.h"
#include "source/HelperFunctions.h"
#include "source/TempoChange.h"
#include "source/TimingStruct.h"
#include "ui/NxUI.h"
#include "ui/NxUIDropDownMenu.h"
#include "ui/NxUIInputText.h"
#include "ui/NxUITabMenu.h"

namespace {

// ---- helpers ----

constexpr size_t kEventsPageTracedBytes = 32;

std::string eventsPageField(const rt::Dynamic& event, const char* key) {
    const rt::Dynamic value = event.get(key);
    return value.isNull() ? std::string() : value.toString();
}

std::string eventsPageNumber(Float value) {
    return rt::Dynamic(value).toString();
}

// The start of a typed text for the trace, cut on a character edge.
std::string eventsPageTracedPrefix(const std::string& text) {
    if (text.size() <= kEventsPageTracedBytes) return text;
    size_t cut = kEventsPageTracedBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "...";
}

// NaN positions go last, so the order stays a strict weak one.
Bool eventsPagePositionBefore(Float a, Float b) {
    if (std::isnan(b)) return !std::isnan(a);
    if (std::isnan(a)) return false;
    return a < b;
}

std::vector<std::string> eventsPageNames(const rt::Dynamic& events) {
    std::vector<std::string> names;
    for (size_t i = 0; events.isArray() && i < events.size(); ++i)
        names.push_back(eventsPageField(events.at(i), "name"));
    return names;
}

rt::Dynamic eventsPageInitTempo(const rt::Dynamic& song) {
    return rt::Dynamic(make<Event>("Init BPM", 0, song.get("bpm"), TempoChange::type));
}

// Shows an event in the page's inputs and makes it the one the buttons act on, as last saved.
void eventsPageShow(ChartingState& editor, const std::string& name, const std::string& type,
                    const std::string& value, Float position) {
    editor.eventName->set_text(name);
    editor.eventType->set_selectedLabel(type);
    editor.eventValue->set_text(value);
    editor.eventPos->set_text(eventsPageNumber(position));
    editor.currentSelectedEventName = name;
    editor.currentEventPosition = position;
    editor.savedType = type;
    editor.savedValue = value;
}

void eventsPageShow(ChartingState& editor, const rt::Dynamic& event) {
    eventsPageShow(editor, eventsPageField(event, "name"), eventsPageField(event, "type"),
                   event.get("value").toString(), event.get("position").toFloat());
}

} // namespace

// ---- building the page ----

void ChartingState::addEventsUI() {
    rt::Dynamic events = _song.get("eventObjects");
    if (!events.isArray()) {
        if (!events.isNull())
            TRACE("The chart's \"eventObjects\" is a ", events.kindName(), ", not a list; it starts anew");
        events = rt::Dynamic::array({eventsPageInitTempo(_song)});
        _song.set("eventObjects", events);
    }
    TRACE("bruh");

    const Ref<NxUI> page = make<NxUI>(rt::Dynamic(), UI_options);
    page->name = "Events";
    const WeakRef<ChartingState> weak = selfAs<ChartingState>();

    auto listText = make<NxText>(10, 5, 0, std::string("List of Events"));
    auto nameText = make<NxText>(150, 5, 0, std::string("Event Name"));
    eventName = make<NxUIInputText>(150, 20, 80, "", 8);
    auto typeText = make<NxText>(10, 45, 0, std::string("Type of Event"));
    eventType =
        make<NxUIDropDownMenu>(10, 60,
                               NxUIDropDownMenu::makeStrIdLabelArray(
                                   std::vector<std::string>{TempoChange::type, "Scroll Speed Change"}, true));
    auto valueText = make<NxText>(150, 45, 0, std::string("Event Value"));
    eventValue = make<NxUIInputText>(150, 60, 80, "", 8);
    const auto press = [weak](void (ChartingState::*action)()) {
        return [weak, action] {
            if (const Ref<ChartingState> self = weak.lock()) (self.get()->*action)();
        };
    };
    saveEventButton = editorButton(10, 155, std::string("Save Event"), press(&ChartingState::saveEvent));
    auto positionText = make<NxText>(150, 85, 0, std::string("Event Position"));
    eventPos = make<NxUIInputText>(150, 100, 80, "", 8);
    addEventButton = editorButton(95, 155, std::string("Add Event"), press(&ChartingState::addEvent));
    removeEventButton =
        editorButton(180, 155, std::string("Remove Event"), press(&ChartingState::removeEvent));
    updatePosButton =
        editorButton(150, 120, std::string("Update Pos"), press(&ChartingState::updateEventPos));
    TRACE("bruh");

    // The editor's own copies replace the loaded records, without what the game would not play;
    // so do the sections, without their tempo changes the game would not play.
    std::vector<std::string> leftOut;
    chartEvents = editorEvents(events, &leftOut);
    editorSectionTempos(_song.get("notes"), &leftOut);
    if (!leftOut.empty()) {
        std::string text = "Left out of the editor: " + leftOut.front();
        if (leftOut.size() > 1)
            text += " (and " + std::to_string(leftOut.size() - 1) + " more: the log names them)";
        showNotice(text);
    }
    std::vector<std::string> names = eventsPageNames(chartEvents);
    _song.set("eventObjects", chartEvents);
    if (names.empty()) names.push_back("");
    TRACE("bruh");

    // The fields show the first event, and what they show is what Save Event writes.
    if (chartEvents.size() > 0 && !names.front().empty()) eventsPageShow(*this, chartEvents.at(0));

    listOfEvents = make<NxUIDropDownMenu>(10, 20, NxUIDropDownMenu::makeStrIdLabelArray(names, true),
                                          [weak](const std::string& id) {
                                              if (const Ref<ChartingState> self = weak.lock())
                                                  self->selectEvent(id);
                                          });
    eventValue->callback = [weak](const std::string& text, const std::string&) {
        if (const Ref<ChartingState> self = weak.lock()) self->eventValueTyped(text);
    };
    eventType->callback = [weak](const std::string&) {
        if (const Ref<ChartingState> self = weak.lock()) self->eventTypePicked();
    };
    eventName->callback = [weak](const std::string& text, const std::string&) {
        if (const Ref<ChartingState> self = weak.lock()) self->eventNameTyped(text);
    };
    TRACE("bruh");

    Typeables.push_back(eventPos);
    Typeables.push_back(eventValue);
    Typeables.push_back(eventName);

    page->add(positionText);
    page->add(valueText);
    page->add(nameText);
    page->add(listText);
    page->add(typeText);
    page->add(eventName);
    page->add(eventType);
    page->add(listOfEvents);
    page->add(eventValue);
    page->add(saveEventButton);
    page->add(addEventButton);
    page->add(removeEventButton);
    page->add(eventPos);
    page->add(updatePosButton);
    UI_options->addGroup(page);
    TRACE("bruh");
}

// ---- the list and the fields ----

void ChartingState::selectEvent(const std::string& id) {
    const rt::Dynamic event = containsName(listOfEvents->selectedLabel, _song.get("eventObjects"));
    if (event.isNull()) return;
    TRACE("selecting ", id, " found: ", event.toString());
    eventsPageShow(*this, event);
}

void ChartingState::eventTypePicked() {
    savedType = eventType->selectedLabel;
}

void ChartingState::eventValueTyped(const std::string& text) {
    TRACE(text, " - value");
    savedValue = text;
}

void ChartingState::eventNameTyped(const std::string& text) {
    const rt::Dynamic events = _song.get("eventObjects");
    const rt::Dynamic event = containsName(currentSelectedEventName, events);
    if (!event.isNull()) {
        if (!containsName(text, events).isNull()) return;
        event.set("name", text);
    }
    currentSelectedEventName = text;
    if (!event.isNull()) autosaveSong();
}

// ---- the buttons ----

void ChartingState::updateEventPos() {
    const rt::Dynamic event = containsName(currentSelectedEventName, _song.get("eventObjects"));
    if (event.isNull()) return;
    currentEventPosition = curDecimalBeat;
    event.set("position", currentEventPosition);
    eventPos->set_text(eventsPageNumber(currentEventPosition));

    eventsChanged();
    showEventsList(currentSelectedEventName);
    autosaveSong();
}

void ChartingState::saveEvent() {
    const std::optional<Float> typed = TempoChange::number(savedValue);
    const std::string name = currentSelectedEventName;
    TRACE("trying to save ", name);
    rt::Dynamic events = _song.get("eventObjects");
    const rt::Dynamic old = containsName(name, events);
    if (name.empty()) return;

    // A tempo change is saved only as the game's check would take it: read from the typed
    // text (rounding 0.9996 would make it 1; rounding a tempo in range keeps it there).
    if (savedType == TempoChange::type) {
        rt::Dynamic typedChange = rt::Dynamic::record();
        typedChange.set("position", currentEventPosition);
        typedChange.set("value", savedValue);
        const TempoChange::Reading reading = TempoChange::read(typedChange);
        if (!reading.plays()) {
            TRACE("Tempo change \"", eventsPageTracedPrefix(name), "\": ", reading.fault, "; nothing saved");
            showNotice(reading.placed
                           ? TempoChange::tempoRange() + ": \"" + eventsPageTracedPrefix(savedValue) +
                                 "\" is not one, so the event stays as it was"
                           : "A tempo change must stand at a beat from 0 up: this one's position " +
                                 eventsPageNumber(currentEventPosition) +
                                 " is not, so the event stays as it was");
            return;
        }
    }
    // Stored as null, a value that is no number would read back as 0 on the next open.
    if (!typed) {
        TRACE("Event value \"", eventsPageTracedPrefix(savedValue), "\" is not a number; nothing saved");
        showNotice("Event value must be a number");
        return;
    }
    // The rounding below holds values up to about two million; beyond that it would give 0.
    if (std::fabs(*typed) * 1000 >= 2147483647.0) {
        TRACE("Event value \"", eventsPageTracedPrefix(savedValue), "\" is too large; nothing saved");
        showNotice("Event value is too large");
        return;
    }
    const Float value = HelperFunctions::truncateFloat(*typed, 3);
    TRACE("yeah we can save it");

    if (!events.isArray()) {
        events = rt::Dynamic::array();
        _song.set("eventObjects", events);
    }
    const rt::Dynamic replacement(make<Event>(name, currentEventPosition, rt::Dynamic(value), savedType));
    Bool placed = false;
    for (size_t i = 0; !old.isNull() && i < events.size(); ++i)
        if (events.at(i).sameReference(old)) {
            events.setAt(i, replacement);
            placed = true;
            break;
        }
    if (!placed) events.push(replacement);
    TRACE(events.size());

    eventsChanged();
    showEventsList(name);
    TRACE("end");
    autosaveSong();
}

void ChartingState::addEvent() {
    const Float position = HelperFunctions::truncateFloat(curDecimalBeat, 3);
    const std::string name = "New Event " + eventsPageNumber(position);
    const std::string value = _song.get("bpm").toString();
    TRACE("adding ", name);
    rt::Dynamic events = _song.get("eventObjects");
    if (!containsName(name, events).isNull()) return;
    // The new change takes the chart's tempo: one the game would not play is not copied.
    if (!TempoChange::tempo(rt::Dynamic(value))) {
        showNotice(TempoChange::tempoRange() + ": the chart's tempo " + TempoChange::shown(_song.get("bpm")) +
                   " is not, so no tempo change is added");
        return;
    }
    TRACE("yeah we can add it");

    if (!events.isArray()) {
        events = rt::Dynamic::array();
        _song.set("eventObjects", events);
    }
    const rt::Dynamic event(make<Event>(name, position, rt::Dynamic(value), TempoChange::type));
    events.push(event);

    eventsPageShow(*this, name, TempoChange::type, value, position);

    eventsChanged();
    showEventsList(name);
    TRACE("BPM CHANGES:");
    for (const Ref<TimingStruct>& segment : TimingStruct::AllTimings)
        TRACE(segment->bpm, " - START: ", segment->startBeat, " - END: ", segment->endBeat,
              " - START-TIME: ", segment->startTime);
    autosaveSong();
}

void ChartingState::removeEvent() {
    const std::string label = listOfEvents->selectedLabel;
    TRACE("lets see if we can remove ", label);
    rt::Dynamic events = _song.get("eventObjects");
    const rt::Dynamic event = containsName(label, events);
    TRACE(event.toString());
    if (event.isNull()) return;
    TRACE("yeah we can remove it it");

    auto& items = events.asArray();
    items.erase(std::find_if(items.begin(), items.end(),
                             [&](const rt::Dynamic& item) { return item.sameReference(event); }));
    // The list never becomes empty: the chart keeps a tempo from beat 0.
    if (items.empty()) events.push(eventsPageInitTempo(_song));

    eventsChanged();
    const rt::Dynamic first = events.at(0);
    eventsPageShow(*this, first);
    showEventsList(eventsPageField(first, "name"));
    autosaveSong();
}

// ---- after a change ----

rt::Dynamic ChartingState::editorEvents(const rt::Dynamic& loaded, std::vector<std::string>* leftOut) {
    rt::Dynamic copies = rt::Dynamic::array();
    const auto leave = [&](std::string why) {
        TRACE(why, "; left out");
        if (leftOut) leftOut->push_back(std::move(why));
    };
    for (size_t i = 0; loaded.isArray() && i < loaded.size(); ++i) {
        const rt::Dynamic event = loaded.at(i);
        if (!event.isRecord() && !event.isObject()) {
            leave("event " + std::to_string(i) + " is a " + event.kindName() + ", not an event");
            continue;
        }
        const rt::Dynamic value = event.get("value");
        TRACE(value.toString());
        Float position = event.get("position").toFloat();
        if (TempoChange::isTempoChange(event)) {
            const TempoChange::Reading reading = TempoChange::read(event);
            if (!reading.plays()) {
                leave(TempoChange::describe(event, i, reading) + ": " + reading.fault +
                      ", so the game would refuse the chart");
                continue;
            }
            position = reading.beat;
        } else if (!std::isfinite(position)) {
            leave("the event \"" + TempoChange::shown(event.get("name")) + "\": its position " +
                  TempoChange::shown(event.get("position")) + " is not a number, so it acts nowhere");
            continue;
        }
        copies.push(rt::Dynamic(
            make<Event>(eventsPageField(event, "name"), position, value, eventsPageField(event, "type"))));
    }
    return copies;
}

void ChartingState::editorSectionTempos(const rt::Dynamic& sections, std::vector<std::string>* leftOut) {
    for (size_t i = 0; sections.isArray() && i < sections.size(); ++i) {
        const rt::Dynamic section = sections.at(i);
        if (!TempoChange::isSectionChange(section)) continue;
        const TempoChange::Reading reading = TempoChange::readSection(section);
        if (reading.plays()) continue;
        std::string why =
            TempoChange::describeSection(i) + ": " + reading.fault + ", so the game would refuse the chart";
        TRACE(why, "; left out");
        if (leftOut) leftOut->push_back(std::move(why));
        section.set("changeBPM", false);
    }
}

void ChartingState::sortEventsByPosition(const rt::Dynamic& events) {
    if (!events.isArray()) return;
    // Positions read once: an event object answers by its reflected field.
    auto& items = events.asArray();
    std::vector<std::pair<Float, rt::Dynamic>> keyed;
    keyed.reserve(items.size());
    for (const rt::Dynamic& item : items)
        keyed.emplace_back(item.get("position").toFloat(), item);
    const auto before = [](const auto& a, const auto& b) {
        return eventsPagePositionBefore(a.first, b.first);
    };
    if (std::is_sorted(keyed.begin(), keyed.end(), before)) return;
    std::stable_sort(keyed.begin(), keyed.end(), before);
    for (size_t i = 0; i < keyed.size(); ++i)
        items[i] = std::move(keyed[i].second);
}

void ChartingState::showEventsList(const std::string& selected) {
    const rt::Dynamic events = _song.get("eventObjects");
    listOfEvents->setData(NxUIDropDownMenu::makeStrIdLabelArray(eventsPageNames(events), true));
    listOfEvents->set_selectedLabel(selected);
}

void ChartingState::eventsChanged() {
    const rt::Dynamic events = _song.get("eventObjects");
    if (events.isArray()) {
        sortEventsByPosition(events);
        for (const rt::Dynamic& item : events.asArray())
            TRACE(eventsPageField(item, "type"));
    }
    rebuildTimings();
    recalculateAllSectionTimes();
    regenerateLines();
}
