// The chart editor's "Song" and "Assets" pages, the "Reset Chart" button and the object the
// camera follows.
//
// Sections: helpers, the Song page, the Assets page, reset.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/NxObject.h"
#include "nexus/math/NxPoint.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/text/NxText.h"
#include "nexus/ui/NxButton.h"
#include "platform/display/TextField.h"
#include "runtime/Numbers.h"
#include "source/ChartingState.h"
#include "source/Conductor.h"
#include "source/CoolUtil.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "ui/NxUI.h"
#include "ui/NxUICheckBox.h"
#include "ui/NxUIDropDownMenu.h"
#include "ui/NxUIInputText.h"
#include "ui/NxUINumericStepper.h"
#include "ui/NxUITabMenu.h"

namespace {

// ---- helpers ----

// A button action that reaches the editor only while it lives: a button may outlive its
// state for a frame, and an action that opens a new editor must not keep the old one.
std::function<void()> songPageAction(const WeakRef<ChartingState>& weak, void (ChartingState::*action)()) {
    return [weak, action] {
        if (auto self = weak.lock()) ((*self).*action)();
    };
}

Ref<NxText> songPageText(Float x, Float y, const std::string& text, Float fieldWidth = 0) {
    return make<NxText>(x, y, fieldWidth, text);
}

// A name list of the Assets page, one trimmed name a line.
// A list of blank lines names nothing.
std::vector<std::string> assetNameList(const std::string& file) {
    std::vector<std::string> names =
        CoolUtil::coolTextFile(Paths::getPath(file, display::AssetType::TEXT, std::nullopt));
    if (std::all_of(names.begin(), names.end(), [](const std::string& name) { return name.empty(); }))
        names.clear();
    return names;
}

// A drop-down over a name list that sets one chart key on a pick. Without names it holds only
// the chart's current value, whose pick changes nothing.
Ref<NxUIDropDownMenu> assetDropDown(const WeakRef<ChartingState>& weak, Float x, Float y,
                                    const std::vector<std::string>& names, const std::string& file,
                                    const std::string& key) {
    // A chart without the key shows an empty box: it names nothing, and nothing is written.
    const rt::Dynamic value = ChartingState::_song.get(key);
    const std::string current = value.isNull() ? std::string() : value.toString();
    if (names.empty())
        TRACE("The name list \"", file, "\" is missing or empty; \"", key, "\" keeps \"",
              current.substr(0, 64), "\"");
    auto menu = make<NxUIDropDownMenu>(x, y,
                                       NxUIDropDownMenu::makeStrIdLabelArray(
                                           names.empty() ? std::vector<std::string>{current} : names, true),
                                       [weak, names, key](const std::string& id) {
                                           const std::optional<Int> index = rt::parseInt(id);
                                           if (!index || *index < 0 || size_t(*index) >= names.size()) return;
                                           auto self = weak.lock();
                                           if (!self) return;
                                           ChartingState::_song.set(key, names[size_t(*index)]);
                                           self->autosaveSong();
                                       });
    menu->set_selectedLabel(current);
    return menu;
}

} // namespace

// ---- the Song page ----

void ChartingState::addSongUI() {
    const WeakRef<ChartingState> weak = selfAs<ChartingState>();
    auto page = make<NxUI>(rt::Dynamic(), UI_box);
    page->name = "Song";

    typingShit = make<NxUIInputText>(10, 10, 70, _song.get("song").toString(), 8);

    auto voices = make<NxUICheckBox>(10, 25, "Has voice track", 100);
    voices->set_checked(_song.get("needsVoices").toBool());
    const WeakRef<NxUICheckBox> weakVoices = voices; // the box holds its action
    voices->callback = [weakVoices, weak] {
        auto box = weakVoices.lock();
        auto self = weak.lock();
        if (!box || !self) return;
        _song.set("needsVoices", box->checked);
        TRACE("CHECKED!");
        self->autosaveSong();
    };

    auto save = editorButton(110, 8, std::string("Save"), songPageAction(weak, &ChartingState::saveLevel));
    auto reloadSong = editorButton(save->x + save->width + 10, save->y, std::string("Reload Audio"), [weak] {
        if (auto self = weak.lock()) self->loadSong(_song.get("song").toString());
    });
    auto reloadSongJson = editorButton(reloadSong->x, save->y + 30, std::string("Reload JSON"), [weak] {
        if (auto self = weak.lock()) {
            std::string song = _song.get("song").toString();
            std::transform(song.begin(), song.end(), song.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            self->loadJson(song);
        }
    });
    auto restart =
        editorButton(10, 140, std::string("Reset Chart"), songPageAction(weak, &ChartingState::resetChart));
    auto loadAutosaveBtn =
        editorButton(reloadSongJson->x, reloadSongJson->y + 30, std::string("load autosave"),
                     songPageAction(weak, &ChartingState::loadAutosave));

    auto stepperBPM = make<NxUINumericStepper>(10, 65, 0.1, Conductor::bpm, 1, 5000, 1);
    stepperBPM->name = "song_bpm";

    // A missing speed reads as 0 and shows clamped; the chart keeps its own until the stepper
    // is moved.
    auto stepperSpeed = make<NxUINumericStepper>(10, 80, 0.1, _song.get("speed").toFloat(), 0.1, 10, 1);
    stepperSpeed->name = "song_speed";

    const Float vocalVolume = PlayState::isSM || !vocals ? 1.0 : vocals->get_volume();
    auto stepperVocalVol = make<NxUINumericStepper>(10, 95, 0.1, vocalVolume, 0.1, 10, 1);
    stepperVocalVol->name = "song_vocalvol";

    const Ref<NxSound> music = NxG::sound ? NxG::sound->music : nullptr;
    auto stepperSongVol =
        make<NxUINumericStepper>(10, 110, 0.1, music ? music->get_volume() : 1.0, 0.1, 10, 1);
    stepperSongVol->name = "song_instvol";

    auto stepperShiftSection = make<NxUINumericStepper>(10, 260, 1, 0, -1000, 1000, 0);
    auto stepperShiftStep = make<NxUINumericStepper>(10, 290, 1, 0, -1000, 1000, 0);
    auto stepperShiftMs = make<NxUINumericStepper>(10, 320, 1, 0, -1000, 1000, 2);
    const WeakRef<NxUINumericStepper> bySection = stepperShiftSection, byStep = stepperShiftStep,
                                      byMs = stepperShiftMs;
    auto shift = editorButton(10, 335, std::string("Shift"), [weak, bySection, byStep, byMs] {
        auto self = weak.lock();
        auto section = bySection.lock(), step = byStep.lock(), ms = byMs.lock();
        if (!self || !section || !step || !ms) return;
        self->shiftNotes(rt::floatToInt(section->value), rt::floatToInt(step->value),
                         rt::floatToInt(ms->value));
    });

    page->add(typingShit);
    page->add(restart);
    page->add(voices);
    page->add(save);
    page->add(reloadSong);
    page->add(reloadSongJson);
    page->add(loadAutosaveBtn);
    page->add(stepperBPM);
    page->add(songPageText(74, 65, "BPM"));
    page->add(stepperSpeed);
    page->add(songPageText(74, 80, "Scroll Speed"));
    page->add(stepperVocalVol);
    page->add(songPageText(74, 95, "Vocal Volume"));
    page->add(stepperSongVol);
    page->add(songPageText(74, 110, "Instrumental Volume"));
    page->add(songPageText(10, 245, "Shift Note FWD by (Section)"));
    page->add(stepperShiftSection);
    page->add(songPageText(10, 275, "Shift Note FWD by (Step)"));
    page->add(stepperShiftStep);
    page->add(songPageText(10, 305, "Shift Note FWD by (ms)"));
    page->add(stepperShiftMs);
    page->add(shift);

    // ---- the Assets page ----

    const std::vector<std::string> characters = assetNameList("data/characterList.txt");
    const std::vector<std::string> gfVersions = assetNameList("data/gfVersionList.txt");
    const std::vector<std::string> stages = assetNameList("data/stageList.txt");
    const std::vector<std::string> noteStyles = assetNameList("data/noteStyleList.txt");

    auto assets = make<NxUI>(rt::Dynamic(), UI_box);
    assets->name = "Assets";
    // Each drop-down after those below it, so an opened list covers them.
    assets->add(assetDropDown(weak, 10, 300, noteStyles, "data/noteStyleList.txt", "noteStyle"));
    assets->add(songPageText(10, 280, "Note Skin", 64));
    assets->add(assetDropDown(weak, 10, 200, gfVersions, "data/gfVersionList.txt", "gfVersion"));
    assets->add(songPageText(10, 180, "Girlfriend", 64));
    assets->add(assetDropDown(weak, 140, 200, stages, "data/stageList.txt", "stage"));
    assets->add(songPageText(140, 180, "Stage", 64));
    assets->add(assetDropDown(weak, 10, 100, characters, "data/characterList.txt", "player1"));
    assets->add(assetDropDown(weak, 140, 100, characters, "data/characterList.txt", "player2"));
    assets->add(songPageText(10, 80, "Player 1", 64));
    assets->add(songPageText(140, 80, "Player 2", 64));

    UI_box->addGroup(page);
    UI_box->addGroup(assets);

    camFollow = make<NxObject>(280, 0, 1, 1);
    add(camFollow);
    if (NxG::camera) NxG::camera->follow(camFollow);
}

// ---- reset ----

void ChartingState::resetChart() {
    const rt::Dynamic sections = _song.get("notes");
    for (size_t i = 0; sections.isArray() && i < sections.size(); ++i) {
        const rt::Dynamic section = sections.at(i);
        const rt::Dynamic notes = section.isRecord() ? section.get("sectionNotes") : rt::Dynamic();
        if (notes.isArray() && notes.size() > 0) section.set("sectionNotes", rt::Dynamic::array());
    }
    const Ref<NxSound> music = NxG::sound ? NxG::sound->music : nullptr;
    if (music) music->pause();
    if (vocals && !PlayState::isSM) vocals->pause();
    if (music) {
        music->set_time(0);
        if (vocals && !PlayState::isSM) vocals->set_time(music->get_time());
    }
    updateGrid();
}

void ChartingState::readableCaption(NxButton& button) {
    button.labelAlphas = rt::newArray<Float>({1.0, 1.0, 1.0});
    if (!button.label) return;
    button.label->set_color(NxColor(0xFF000000u));
    button.label->set_alpha(1);
    button.label->set_bold(true);
    // A caption wider than the face widens the face: past its edge the black caption would
    // stand on the dark page, and a second line falls below the face.
    if (!button.label->textField) return;
    button.label->set_wordWrap(false);
    constexpr Float kMargin = 8;
    const Float needed = std::ceil(button.label->textField->get_textWidth() + kMargin);
    if (!(needed > button.width) || needed > 4 * button.frameWidth) return;
    button.setGraphicSize(rt::floatToInt(needed), button.frameHeight);
    button.updateHitbox();
    button.label->set_fieldWidth(button.width);
    button.updateLabelPosition();
}
