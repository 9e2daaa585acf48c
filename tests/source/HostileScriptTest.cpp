// Hostile song scripts on the play screen: each one fails its callback (by a bad value, a
// loop, a pattern that backtracks, a flood of script function calls, memory, or too many
// objects), and the song goes on with the failure traced once. Each script is bounded by the
// instruction budget, the count of calls it makes, or the memory cap, never by a clock.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "nexus/NxCamera.h"
#include "platform/display/BitmapData.h"
#include "runtime/Error.h"
#include "source/Character.h"
#include "source/GlobalVideo.h"
#include "source/LuaSandbox.h"
#include "source/ModchartState.h"
#include "tests/source/SongScriptFixture.h"

namespace {

// The trace lines written while it lives.
struct TraceLines {
    std::vector<std::string> lines;
    rt::TraceSink previous = rt::setTraceSink([this](const std::string& line) { lines.push_back(line); });
    ~TraceLines() { rt::setTraceSink(previous); }
    int count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }
};

} // namespace

class HostileScript : public SongScriptFixture {
protected:
    void TearDown() override {
        GlobalVideo::video = nullptr;
        GlobalVideo::webm = nullptr;
        GlobalVideo::isWebm = false;
        SongScriptFixture::TearDown();
    }

    Ref<PlayState> started(const std::string& song) {
        PlayState::SONG = emptyChart(song);
        Ref<PlayState> state = enter();
        for (int i = 0; i < 4000 && state && !state->songStarted; ++i)
            frame();
        return state;
    }
};

TEST_F(HostileScript, AFailingCallbackIsTracedOnceAndTheSongGoesOn) {
    long long calls = 0; // countCall's
    struct Case {
        const char* name;
        const char* script;
        const char* traced; // the one line that names the failure
        std::function<void()> check = [] {};
    } cases[] = {
        // Values that are no number.
        // The start-up globals are set after the main chunk: the script spoils one in a callback.
        {"angle global", "function update() cameraAngle = 'spin' tweenCameraAngle(90, 1) end",
         "cameraAngle is not a finite number", [] { EXPECT_TRUE(std::isfinite(NxG::camera->angle)); }},
        {"hud angle", "function update()\n setHudAngle(0/0)\nend",
         "modchart.lua:2: setHudAngle: argument 1 is not a finite number"},
        {"camera zoom", "function update() setCamZoom(1/0) end",
         "setCamZoom: argument 1 is not a finite number",
         [] { EXPECT_TRUE(std::isfinite(NxG::camera->zoom)); }},
        {"hud zoom", "function update() setHudZoom(0/0) end",
         "setHudZoom: argument 1 is not a finite number"},
        {"actor alpha", "function update() setActorAlpha(0/0, 'dad') end",
         "setActorAlpha: argument 1 is not a finite number",
         [] { EXPECT_TRUE(std::isfinite(PlayState::dad->alpha)); }},
        {"tween to NaN", "function update() tweenCameraZoom(0/0, 1) end", "cannot tween zoom to a value"},
        {"tween from NaN", "function update() PlayStateDadAlpha() tweenFadeIn('dad', 1, 1) end",
         "cannot tween alpha: it does not hold a finite number"},
        // Finalizers.
        {"finalizer",
         "function update() local p = newproxy(true) getmetatable(p).__gc = function() error('gc') end end",
         "attempt to call global 'newproxy'"},
        // Loops the budget cuts, through an error handler, C pattern matching and host calls.
        {"xpcall", "local function loop() while true do end end\nfunction update() xpcall(loop, loop) end",
         "script ran too long"},
        {"find", "function update() string.find(string.rep('a', 40), string.rep('a*', 40) .. 'b') end",
         "modchart.lua:1: script ran too long"},
        {"match", "function update() ('a'):rep(40):match(('a-'):rep(40) .. 'b') end", "script ran too long"},
        {"gsub",
         "function update() string.gsub(('a'):rep(40), ('a?'):rep(40) .. ('a'):rep(40) .. 'b', '') end",
         "script ran too long"},
        {"gmatch", "function update() for m in ('a'):rep(40):gmatch(('a*'):rep(40) .. 'b') do end end",
         "script ran too long"},
        // Each update gets a budget of its own: the calls are bounded per update.
        {"host calls",
         "updates = 0\nfunction update() updates = updates + 1 while true do countCall() end end",
         "script ran too long",
         [&calls] {
             const Float updates = PlayState::luaModchart->getVar("updates", "float").toFloat();
             EXPECT_GE(updates, 1);
             EXPECT_LE(calls, updates * (LuaSandbox::MAX_INSTRUCTIONS / LuaSandbox::HOST_CALL_COST))
                 << "host calls are charged";
         }},
        // Memory: the script holds what it took, so the first call reaches the cap and each
        // later one fails at once.
        {"memory",
         "hold = {}\nfunction update() for i = #hold + 1, 1e9 do hold[i] = string.rep('x', 2^16) .. i end "
         "end",
         "not enough memory (a song script may hold 256 MiB)"},
        {"rep", "function update() local s = string.rep('x', 2^30) end", "not enough memory"},
        // Errors.
        {"error", "function update()\n\n error('broke')\nend", "modchart.lua:3: broke"},
        {"host error", "function update()\n setRenderedNotePos(1, 2, 999)\nend",
         "modchart.lua:2: error! you cannot set a rendered notes position"},
    };
    ModchartState::addCallback("countCall", [&calls](const rt::Args&) {
        ++calls;
        return rt::Dynamic();
    });
    ModchartState::addCallback("PlayStateDadAlpha", [](const rt::Args&) {
        PlayState::dad->alpha = std::nan("");
        return rt::Dynamic();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script("hostile-song-check", c.script);
        TraceLines traces;
        calls = 0;
        Ref<PlayState> state = started("Hostile Song Check");
        ASSERT_TRUE(state && state->songStarted);
        frames(3);
        EXPECT_EQ(NxG::get_state(), state) << "the song goes on";
        EXPECT_TRUE(ModchartState::lua) << "and so does its script";
        EXPECT_EQ(traces.count(c.traced), 1) << "traced once: " << c.traced;
        c.check();
        PlayState::dad->alpha = 1;
    }
    ModchartState::addCallback("countCall", nullptr);
    ModchartState::addCallback("PlayStateDadAlpha", nullptr);
}

TEST_F(HostileScript, WhatAScriptMakesIsCappedPerSong) {
    const std::filesystem::path songFolder = folder("maker-check");
    make<display::BitmapData>(8, 8, true, 0xff3366ccu)->savePNG((songFolder / "pic.png").string());
    std::ofstream(songFolder / "modchart.lua") << "function start()\n"
                                                  " for i = 1, 100 do makeSprite('pic', 'p' .. i, 0) end\n"
                                                  " for i = 1, 5000 do tweenPos('dad', i, i, 100) end\n"
                                                  " for i = 1, 20 do initBackgroundVideo('clip') end\n"
                                                  "end\n";
    TraceLines traces;
    Ref<PlayState> state = started("Maker Check");
    ASSERT_TRUE(state && PlayState::luaModchart);
    int pictures = 0;
    for (int i = 1; i <= 100; ++i)
        if (!PlayState::luaModchart->getActorByName("p" + std::to_string(i)).isNull()) ++pictures;
    EXPECT_EQ(pictures, ModchartState::MAX_SPRITES);
    EXPECT_EQ(ModchartState::scriptObjects.tweens.size(), ModchartState::MAX_TWEENS);
    int videoSprites = 0;
    for (const Ref<NxBasic>& member : *state->members)
        if (member && member == state->videoSprite) ++videoSprites;
    EXPECT_EQ(videoSprites, 1) << "a new video replaces the old";
    EXPECT_LT(slotOf(*state, state->videoSprite), slotOf(*state, PlayState::gf)) << "behind the characters";
    for (const char* kind : {"64 pictures", "4096 tweens running at once", "16 background videos"})
        EXPECT_EQ(traces.count(kind), 1) << kind;
    frames(3);
    EXPECT_EQ(NxG::get_state(), state);
}
