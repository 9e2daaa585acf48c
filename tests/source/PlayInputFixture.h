#pragma once
// The play screen on small charts of the Tutorial's music (100 BPM, player sections), with keys
// sent to the stage as the application delivers them between frames. Trace lines are kept.

#include <string>
#include <vector>

#include "platform/app/KeyMap.h"
#include "runtime/Error.h"
#include "source/Highscore.h"
#include "source/Note.h"
#include "tests/source/PlayScreenFixture.h"

class PlayInputFixture : public PlayScreenFixture {
protected:
    static constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40;
    std::vector<std::string> traces;
    rt::TraceSink oldSink;
    rt::Dynamic oldScores = Highscore::songScores, oldCombos = Highscore::songCombos;

    void SetUp() override {
        PlayScreenFixture::SetUp();
        // The save outlives a test (the score store flushes it): binds start from their defaults.
        for (auto [key, name] : {std::pair{"leftBind", "A"}, std::pair{"downBind", "S"},
                                 std::pair{"upBind", "W"}, std::pair{"rightBind", "D"}})
            NxG::save->data.set(key, name);
        oldSink = rt::setTraceSink([this](const std::string& line) { traces.push_back(line); });
        PlayState::sicks = PlayState::goods = PlayState::bads = PlayState::shits = 0;
    }
    void TearDown() override {
        rt::setTraceSink(oldSink);
        PlayStateChangeables::botPlay = false;
        Highscore::songScores = oldScores;
        Highscore::songCombos = oldCombos;
        PlayScreenFixture::TearDown();
    }

    // Sections of 16 steps that the player sings; notes go in by time.
    static rt::Dynamic chart(Int sections = 8) { return emptyChart("Tutorial", sections, "dad", true); }
    static void note(rt::Dynamic& c, Float time, Int lane, Float length = 0) {
        rt::Dynamic entry = rt::Dynamic::array();
        entry.push(time);
        entry.push(lane);
        entry.push(length);
        c.get("notes").at(size_t(time / 2400)).get("sectionNotes").push(entry);
    }

    // Enters the chart and runs the countdown out.
    Ref<PlayState> startPlay(const rt::Dynamic& c, bool run = true) {
        PlayState::SONG = c;
        PlayState::storyWeek = 0;
        PlayState::storyDifficulty = 1;
        Ref<PlayState> state = enter();
        for (int i = 0; run && i < 1000 && state && !state->songStarted; ++i)
            frame();
        return state;
    }
    // Frames until the song clock reaches ms.
    void until(Float ms) {
        for (int i = 0; i < 100000 && Conductor::songPosition < ms; ++i)
            frame();
    }
    void keyDown(int code) { harness.stage->onKeyDown(*app::keyFromCode(code)); }
    void keyUp(int code) { harness.stage->onKeyUp(*app::keyFromCode(code)); }

    bool traced(const std::string& text) const {
        for (const std::string& line : traces)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // A player note made by hand, live and hittable.
    Ref<Note> liveNote(PlayState& state, Float time, Int lane, const Ref<Note>& prev = nullptr,
                       bool sustain = false) {
        auto n = make<Note>(time, lane, prev, sustain);
        n->mustPress = true;
        n->canBeHit = true;
        state.notes->add(n);
        return n;
    }
    static Int liveInLane(const PlayState& state, Int lane) {
        Int count = 0;
        state.notes->forEachAlive([&](const Ref<Note>& n) {
            if (n->noteData == lane && n->mustPress && !n->isSustainNote) ++count;
        });
        return count;
    }
};
