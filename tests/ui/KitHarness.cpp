/*
 * Records the widget events that reach the state and fills that state with the two tab menus the
 * widget tests drive. The static onCreate hook runs inside create(), so panels are built only
 * after the base state has set itself up. Later events pass through onEvent and then into the
 * static events list, while widget callbacks write to the panels' own log, so a test can tell a
 * widget's action from its report. Those callbacks capture the EditorPanels by pointer, so it must
 * outlive the widgets.
 */
#include "tests/ui/KitHarness.h"

void KitState::create() {
    NxUIState::create();
    if (onCreate) onCreate(*this);
}

void KitState::getEvent(const std::string& name, const rt::Dynamic& sender, const rt::Dynamic& data,
                        const rt::Dynamic&) {
    if (onEvent) onEvent(name);
    // The sender is a bare pointer for identity checks and does not keep the widget alive.
    events.push_back({name, sender.as<rt::Object>().get(), data});
}

RT_REFLECT(KitState, "test.ui.KitState", NxUIState) {
    r.factory();
}

void EditorPanels::build(KitState& state) {
    auto page = [](const std::string& name, const Ref<NxUITabMenu>& owner) {
        // The name repeats the first string of the page's tab, since addGroup is passed the page
        // alone and pages are not added in tab order.
        auto made = make<NxUI>(rt::Dynamic(), owner);
        made->name = name;
        return made;
    };
    box = make<NxUITabMenu>(
        std::vector<NxUITabMenu::Tab>{
            {"Song", "Song Data"}, {"Section", "Section Data"}, {"Note", "Note Data"}, {"Assets", "Assets"}},
        true);
    box->scrollFactor->set(0, 0);
    box->resize(300, 400);
    box->set_x(BOX_X);
    box->set_y(20);
    options = make<NxUITabMenu>(
        std::vector<NxUITabMenu::Tab>{{"Options", "Song Options"}, {"Events", "Song Events"}}, true);
    options->scrollFactor->set(0, 0);
    // The tests count on index 0 showing Events, the last tab listed, just as index 3 of the other
    // menu shows Song, its first.
    options->set_selected_tab(0);
    options->resize(300, 200);
    options->set_x(BOX_X);
    options->set_y(420);
    state.add(options);
    state.add(box);

    song = page("Song", box);
    songName = make<NxUIInputText>(10, 10, 70, "Test", 8);
    songName->callback = [this](const std::string& text, const std::string& action) {
        log.push_back(action + ":" + text);
    };
    voices = make<NxUICheckBox>(10, 25, "Has voice track", 100, [this] {
        log.push_back(std::string("voices ") + (voices->checked ? "checked" : "unchecked"));
    });
    bpm = make<NxUINumericStepper>(10, 65, 0.1, 1, 1, 5000, 1);
    bpm->name = "song_bpm";
    speed = make<NxUINumericStepper>(10, 80, 0.1, 1, 0.1, 10, 1);
    speed->name = "song_speed";
    song->add(songName);
    song->add(voices);
    song->add(bpm);
    song->add(speed);

    section = page("Section", box);
    note = page("Note", box);
    assets = page("Assets", box);
    // Added before the menu, under its list.
    hitsounds = make<NxUICheckBox>(10, 125, "Under the list", 100);
    assets->add(hitsounds);
    // With true the ids are indices, so picking "gf" logs "picked 2".
    player1 =
        make<NxUIDropDownMenu>(10, 100, NxUIDropDownMenu::makeStrIdLabelArray({"bf", "dad", "gf"}, true),
                               [this](const std::string& id) { log.push_back("picked " + id); });
    assets->add(player1);
    box->addGroup(song);
    box->addGroup(assets);
    box->addGroup(section);
    box->addGroup(note);

    optionsPage = page("Options", options);
    events = page("Events", options);
    eventName = make<NxUIInputText>(150, 20, 80, "", 8);
    eventValue = make<NxUIInputText>(150, 60, 80, "", 8);
    events->add(eventName);
    events->add(eventValue);
    options->addGroup(optionsPage);
    options->addGroup(events);
}
