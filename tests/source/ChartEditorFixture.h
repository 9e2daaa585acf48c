#pragma once
// The chart editor on the headless game for the editing and input tests: silent
// instrumentals in a scratch folder of the build tree ("Test" lasts 60 s, "Blip" 100 ms, too
// short for a grid, so an editor on it holds only the chart's own sections), charts handed
// over as the play screen hands them, the trace collected, and the settings store in a
// scratch folder so the backup can be read back from disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/sound/NxSound.h"
#include "nexus/util/NxSave.h"
#include "platform/display/Assets.h"
#include "platform/display/SharedObject.h"
#include "source/ChartingState.h"
#include "source/Note.h"
#include "source/Paths.h"
#include "source/TimingStruct.h"
#include "tests/platform/display/OggFixture.h"
#include "tests/source/PlayScreenFixture.h"
#include "tests/source/SettingsStore.h"

class ChartEditorFixture : public PlayScreenFixture {
protected:
    SaveFolder saves;
    std::string scratch = "editor-edit-scratch-" + std::to_string(getpid());
    std::vector<std::string> traces;
    rt::TraceSink previousSink;

    void SetUp() override {
        PlayScreenFixture::SetUp();
        previousSink = rt::setTraceSink([this](const std::string& line) { traces.push_back(line); });
        instrumental("test", 60000);
        instrumental("blip", 100);
        PlayState::SONG = rt::Dynamic();
        ChartingState::lastSection = 0;
    }

    void TearDown() override {
        if (auto editor = ChartingState::instance.lock()) editor->vocals = nullptr;
        ChartingState::_song = rt::Dynamic();
        ChartingState::leftIcon = ChartingState::rightIcon = nullptr;
        ChartingState::instance.reset();
        ChartingState::lastSection = 0;
        ChartingState::lengthInBeats = ChartingState::lengthInSteps = 0;
        PlayScreenFixture::TearDown();
        rt::setTraceSink(previousSink);
        std::filesystem::remove_all(std::string(TUVOLO_BUILD_DIR) + "/" + scratch);
    }

    void instrumental(const std::string& folder, long ms) {
        const std::string path = scratch + "/" + folder + "/Inst.ogg";
        std::filesystem::create_directories(scratch + "/" + folder);
        const auto bytes = fixture::encodeOgg(ms * 8, 8000, 1, [](long, int) { return 0.0f; });
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        display::Assets::getLibrary("songs")->add("assets/songs/" + folder + "/Inst.ogg", path,
                                                  display::AssetType::MUSIC);
    }

    Ref<ChartingState> enterEditor() {
        NxG::switchState(make<ChartingState>());
        frame();
        return ChartingState::instance.lock();
    }

    static rt::Dynamic note(Float time, Int lane, Float sustain = 0) {
        return rt::Dynamic::array({rt::Dynamic(time), rt::Dynamic(lane), rt::Dynamic(sustain)});
    }

    static rt::Dynamic tempoEvent(Float position, Float bpm) {
        rt::Dynamic event = rt::Dynamic::record();
        event.set("name", "tempo");
        event.set("position", position);
        event.set("value", bpm);
        event.set("type", "BPM Change");
        return event;
    }

    // A chart at 120 beats a minute (a section is 2000 ms), as the play screen hands it over.
    static rt::Dynamic handedChart(const std::string& title, size_t sections = 1) {
        rt::Dynamic song = rt::Dynamic::record();
        song.set("song", title);
        song.set("bpm", Float(120));
        song.set("player1", "bf");
        song.set("player2", "dad");
        rt::Dynamic notes = rt::Dynamic::array();
        for (size_t i = 0; i < sections; ++i) {
            rt::Dynamic section = rt::Dynamic::record();
            section.set("sectionNotes", rt::Dynamic::array());
            section.set("lengthInSteps", Int(16));
            section.set("mustHitSection", i % 2 == 0);
            section.set("altAnim", false);
            notes.push(section);
        }
        song.set("notes", notes);
        song.set("eventObjects", rt::Dynamic::array({tempoEvent(0, 120)}));
        return song;
    }

    static rt::Dynamic section(size_t index) { return ChartingState::_song.get("notes").at(index); }
    static rt::Dynamic sectionNotes(size_t index) { return section(index).get("sectionNotes"); }

    // A note sprite as the grid or the lane keys make it.
    static Ref<Note> sprite(Float time, Int lane, Float sustain = 0) {
        Ref<Note> made = make<Note>(time, lane % 4, nullptr, false, true);
        made->rawNoteData = lane;
        made->sustainLength = sustain;
        return made;
    }

    bool traced(const std::string& part) const {
        for (const std::string& line : traces)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    size_t tracedCount(const std::string& part) const {
        size_t count = 0;
        for (const std::string& line : traces)
            if (line.find(part) != std::string::npos) ++count;
        return count;
    }

    // The automatic copy as the settings file on disk holds it.
    static std::string backupOnDisk() {
        display::SharedObject::dropCache();
        const auto onDisk = display::SharedObject::getLocal(NxG::save->name, NxG::save->path);
        const rt::Dynamic stored = onDisk->data.get("autosave");
        return stored.isString() ? stored.asString() : std::string();
    }
    // The chart as the automatic copy writes it.
    static std::string chartNow() {
        if (const auto editor = ChartingState::instance.lock()) return editor->writtenChart(false);
        return ChartingState::chartText(ChartingState::_song, false);
    }

    // Input at the next frame of the headless clock.
    double next() const { return harness.headless.nextFrameTime(); }
    void keyDown(int code) { harness.headless.keyDown(next(), code); }
    void keyUp(int code) { harness.headless.keyUp(next(), code); }
    void moveMouse(double x, double y) {
        harness.headless.mouseMove(next(), x, y);
        frame();
    }
    // Moves there (the cursor cell follows in that frame), then a click.
    void click(double x, double y) {
        moveMouse(x, y);
        harness.headless.mouseDown(next(), app::MouseButton::Left, x, y);
        harness.headless.mouseUp(next() + kFrame, app::MouseButton::Left, x, y);
        frames(2);
    }
    void wheel(double delta) {
        harness.headless.mouseWheel(next(), delta);
        frame();
    }
    // Past the fifth frame, when the tempo segments are rebuilt.
    Ref<ChartingState> enterSettled() {
        auto editor = enterEditor();
        frames(5);
        return editor;
    }
    static void setMusicTime(Float ms) { NxG::sound->music->set_time(ms); }

    // Runs frames for ms and counts the "SNAP" sounds that started meanwhile (a short sound
    // may end, and its object be reused, between two looks).
    Int runCountingSnaps(double ms) {
        const Ref<display::Sound> snap = display::Assets::getSound(Paths::sound("SNAP"));
        std::vector<NxSound*> playing;
        Int started = 0;
        const double until = now + ms;
        while (now < until) {
            frame();
            std::vector<NxSound*> current;
            for (const auto& sound : *NxG::sound->list->members)
                if (sound && sound->exists && sound->get_playing() && sound->_sound == snap) {
                    current.push_back(sound.get());
                    if (std::find(playing.begin(), playing.end(), sound.get()) == playing.end()) ++started;
                }
            playing = current;
        }
        return started;
    }
};
