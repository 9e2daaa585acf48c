#pragma once
// The play screen entered as the menus enter it: the hand-over statics set, then a switch to
// a new PlayState on a headless game whose injected clock steps at 120 frames a second. The
// generated pack's songs library is loaded, the settings hold their defaults, and player one's
// controls exist, so the pause, accept and reset keys can be pressed.

#include <cmath>
#include <string>

#include "nexus/NxG.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/display/Assets.h"
#include "platform/display/KeyboardEvent.h"
#include "platform/display/Sound.h"
#include "source/Conductor.h"
#include "source/MainMenuState.h"
#include "source/ModchartState.h"
#include "source/Paths.h"
#include "source/PlayerSettings.h"
#include "source/Song.h"
#include "source/TimingStruct.h"
#include "tests/nexus/GameHarness.h"
#include "tests/source/PlayFixture.h"

class PlayScreenFixture : public PlayFixture {
protected:
    GameHarness harness;
    double now = 0;
    static constexpr double kFrame = 1000.0 / 120;

    void SetUp() override {
        PlayFixture::SetUp();
        for (const char* library : {"songs", "tutorial", "week1"}) {
            if (display::Assets::getLibrary(library)) continue;
            display::Assets::libraryPaths[library] = std::string("./manifest/") + library + ".json";
            display::Assets::loadLibrary(library);
        }
        PlayState::startTime = 0;
        PlayState::loadRep = false;
        PlayState::rep = nullptr;
        PlayState::prevCamFollow = nullptr;
        harness.start(&MainMenuState::staticClass(), 120, 120);
        // The game's start binds a fresh save; the settings go in afterwards.
        for (const auto& [key, value] :
             std::initializer_list<std::pair<const char*, rt::Dynamic>>{{"downscroll", false},
                                                                        {"frames", Int(10)},
                                                                        {"scrollSpeed", Float(1)},
                                                                        {"botplay", false},
                                                                        {"optimize", false},
                                                                        {"distractions", true},
                                                                        {"songPosition", false},
                                                                        {"cpuStrums", false},
                                                                        {"fpsCap", Int(120)},
                                                                        {"antialiasing", true},
                                                                        {"stepMania", false},
                                                                        {"offset", Int(0)},
                                                                        {"ghost", true},
                                                                        {"accuracyDisplay", true},
                                                                        {"npsDisplay", false},
                                                                        {"accuracyMod", Int(1)}})
            NxG::save->data.set(key, value);
        Conductor::recalculateTimings();
        PlayerSettings::init();
        frame();
    }

    void TearDown() override {
        if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
        if (harness.game && harness.game->get_parent()) harness.game->get_parent()->removeChild(harness.game);
        harness.game = nullptr;
        PlayState::instance = nullptr;
        PlayState::dad = nullptr;
        PlayState::gf = nullptr;
        PlayState::boyfriend = nullptr;
        PlayState::strumLineNotes = PlayState::playerStrums = PlayState::cpuStrums = nullptr;
        PlayState::songPosBG = nullptr;
        PlayState::songPosBar = nullptr;
        PlayState::prevCamFollow = nullptr;
        if (PlayState::luaModchart) PlayState::luaModchart->die();
        PlayState::luaModchart = nullptr;
        ModchartState::luaSprites.clear();
        PlayState::rep = nullptr;
        PlayState::loadRep = false;
        PlayState::startTime = 0;
        TimingStruct::clearTimings();
        Paths::currentLevel = std::nullopt;
        PlayFixture::TearDown();
    }

    // One frame event at the headless application's pace; scripted keys due by then arrive
    // before its step.
    void frame() {
        harness.headless.runFrames(1);
        now = harness.headless.clock().nowMs();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            frame();
    }
    void runFor(double ms) {
        const double until = now + ms;
        while (now < until)
            frame();
    }
    // Down for the next step, up for the one after.
    void press(int keyCode) {
        const double next = harness.headless.nextFrameTime();
        harness.headless.keyDown(next, keyCode);
        harness.headless.keyUp(next + kFrame, keyCode);
    }

    // A chart of empty 16-step sections at 100 BPM (a section lasts 2.4 s), no voices.
    static rt::Dynamic emptyChart(const std::string& song = "Test", Int sections = 8,
                                  const std::string& player2 = "dad", Bool mustHitSection = false) {
        rt::Dynamic chart = rt::Dynamic::record();
        chart.set("song", song);
        chart.set("bpm", Float(100));
        chart.set("speed", Float(1));
        chart.set("needsVoices", false);
        chart.set("player1", "bf");
        chart.set("player2", player2);
        rt::Dynamic list = rt::Dynamic::array();
        for (Int i = 0; i < sections; ++i) {
            rt::Dynamic section = rt::Dynamic::record();
            section.set("sectionNotes", rt::Dynamic::array());
            section.set("lengthInSteps", Int(16));
            section.set("mustHitSection", mustHitSection);
            list.push(section);
        }
        chart.set("notes", list);
        return chart;
    }

    // A generated chart, as the free-play menu hands it over.
    void handOver(const std::string& song, Int week) {
        PlayState::SONG = Song::loadFromJson(song, song);
        PlayState::storyWeek = week;
        PlayState::storyDifficulty = 1;
    }
    // Switches to a new play state, as the menus do, and returns it once it is running.
    Ref<PlayState> enter() {
        NxG::switchState(make<PlayState>());
        frame();
        return std::dynamic_pointer_cast<PlayState>(NxG::get_state());
    }

    // How many of the sound front end's sounds are playing the asset.
    static Int playingSounds(const std::string& id) {
        const Ref<display::Sound> data = display::Assets::getSound(id);
        Int count = 0;
        for (const auto& sound : *NxG::sound->list->members)
            if (sound && sound->exists && sound->get_playing() && sound->_sound == data) ++count;
        return count;
    }
    static Int slotOf(const PlayState& state, const Ref<NxBasic>& object) {
        for (size_t i = 0; i < state.members->size(); ++i)
            if (state.members->at(i) == object) return Int(i);
        return -1;
    }
    static bool onHud(const Ref<NxBasic>& object, const Ref<NxCamera>& hud) {
        const auto& cams = object->_cameras;
        return cams && cams->size() == 1 && cams->at(0) == hud;
    }
};
