// Hostile song scripts on the play screen: each one fails its callback (by a bad value, a
// loop, a pattern that backtracks, a flood of script function calls, memory, too many objects
// or pictures too large), and the song goes on with the failure traced once; a script cut
// again and again is switched off. Each script is bounded by the instruction budget and its
// charges or the memory cap; what no charge sees is stopped by evidence (a second of CPU time
// on too few units), and its script switched off at once, or after a few frames so held; frames
// held by any mix are bounded by their time (on a stand-in clock); and scripts within their
// budget run to their end on a machine whose page faults are slow, with the game's own CPU
// ceiling and evidence.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "nexus/NxCamera.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "platform/app/CpuAlarm.h"
#include "platform/display/BitmapData.h"
#include "runtime/Error.h"
#include "source/Character.h"
#include "source/GlobalVideo.h"
#include "source/LuaSandbox.h"
#include "source/ModchartState.h"
#include "tests/source/ScriptCpuCeiling.h"
#include "tests/source/SongScriptFixture.h"
#include "tests/support/LyingPng.h"
#include "tests/support/SlowPageFaults.h"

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

// 1 ms of the thread's CPU time in a host call.
rt::Dynamic spin(long long& calls) {
    ++calls;
    const double until = app::CpuAlarm::threadCpuMs() + 1;
    while (app::CpuAlarm::threadCpuMs() < until) {
    }
    return rt::Dynamic();
}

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
        PlayState::SONG = emptyChart(ownSong(song));
        Ref<PlayState> state = enter();
        for (int i = 0; i < 4000 && state && !state->songStarted; ++i)
            frame();
        return state;
    }
};

TEST_F(HostileScript, AFailingCallbackIsTracedOnceAndTheSongGoesOn) {
    long long calls = 0;   // countCall's
    long long updates = 0; // countUpdate's
    // A script whose update is cut on every frame is switched off after a few.
    constexpr bool kSwitchedOff = true;
    // The cases stopped by evidence run with the game's own CPU ceiling and evidence. Assumes the
    // CPU alarm rings less than a second late beyond its lateness measured here.
    const double lateMs = cpuAlarmLatenessMs();
    struct Case {
        const char* name;
        const char* script;
        const char* traced; // the one line that names the failure; null: none
        std::function<void()> check = [] {};
        bool switchedOff = false;
        const char* untraced = nullptr; // a line never written
        bool evidence = false;          // stopped by evidence of work no count sees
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
         "script ran too long", [] {}, kSwitchedOff},
        {"find", "function update() string.find(string.rep('a', 40), string.rep('a*', 40) .. 'b') end",
         "modchart.lua:1: script ran too long", [] {}, kSwitchedOff},
        {"match", "function update() ('a'):rep(40):match(('a-'):rep(40) .. 'b') end", "script ran too long",
         [] {}, kSwitchedOff},
        {"gsub",
         "function update() string.gsub(('a'):rep(40), ('a?'):rep(40) .. ('a'):rep(40) .. 'b', '') end",
         "script ran too long", [] {}, kSwitchedOff},
        {"gmatch", "function update() for m in ('a'):rep(40):gmatch(('a*'):rep(40) .. 'b') do end end",
         "script ran too long", [] {}, kSwitchedOff},
        {"caught errors", "function update() while true do pcall(error, 'x') end end", "script ran too long",
         [] {}, kSwitchedOff},
        // What no count sees is cut by evidence, and its script switched off at its first cut.
        {"long strings compared",
         "local a = string.rep('x', 2^20) local b = a:sub(1, -2) .. 'y'\n"
         "function update() countUpdate() while true do local c = a < b end end",
         "script ran too long", [&] { EXPECT_EQ(updates, 1); }, kSwitchedOff, nullptr, true},
        {"a long string made again",
         "big = string.rep('x', 2^23)\nfunction update() countUpdate() while true do local c = big .. 'y' "
         "end end",
         "script ran too long", [&] { EXPECT_EQ(updates, 1); }, kSwitchedOff, nullptr, true},
        {"arithmetic on blanks",
         "blanks = string.rep(' ', 2^23) .. '1'\nfunction update() countUpdate() while true do local n = "
         "blanks + 1 end "
         "end",
         "script ran too long", [&] { EXPECT_EQ(updates, 1); }, kSwitchedOff, nullptr, true},
        // Each update gets a budget of its own: the calls are bounded per update, charged by
        // what they convert, and held by the CPU time their bodies take.
        {"host calls", "function update() countUpdate() while true do countCall() end end",
         "script ran too long",
         [&] {
             EXPECT_GE(updates, 1);
             EXPECT_LE(calls, updates * (LuaSandbox::MAX_INSTRUCTIONS / LuaSandbox::HOST_CALL_COST))
                 << "host calls are charged";
         },
         kSwitchedOff},
        {"host calls with a large table",
         "local t = {} for i = 1, 2^16 do t[i] = i end\n"
         "function update() countUpdate() while true do countCall(t) end end",
         "script ran too long",
         [&] {
             EXPECT_GE(updates, 1);
             EXPECT_LE(calls, updates * (LuaSandbox::MAX_INSTRUCTIONS / (64 << 16) + 1))
                 << "charged by the values converted";
         },
         kSwitchedOff},
        {"host calls with a long text",
         "local s = string.rep('x', 2^20)\n"
         "function update() countUpdate() while true do countCall(s) end end",
         "script ran too long",
         [&] {
             EXPECT_GE(updates, 1);
             EXPECT_LE(calls, updates * (LuaSandbox::MAX_INSTRUCTIONS / (1 << 20) + 1))
                 << "charged at least one a byte converted";
         },
         kSwitchedOff},
        {"slow host calls", "function update() countUpdate() while true do spinCall() end end",
         "script ran too long",
         [&] {
             EXPECT_EQ(updates, 1);
             EXPECT_LE(calls, Int(2 * LuaSandbox::EVIDENCE_CPU_MS + lateMs))
                 << "held by the CPU time their bodies take";
         },
         kSwitchedOff, nullptr, true},
        // Cuts count wherever they fall: a script cut on every other frame is switched off too.
        {"every other update cut",
         "f = 0\nfunction update() f = f + 1 if f % 2 == 0 then while true do end end end",
         "script ran too long", [] {}, kSwitchedOff},
        // Globals read every frame as numbers or flags take no table and no long text.
        {"angle global holding a table", "function update() cameraAngle = {function() end} end", nullptr,
         [] { EXPECT_EQ(NxG::camera->angle, 0); }, false, "return value not supported"},
        {"angle global holding a long text",
         "function update() camHudAngle = string.rep(' ', 1000) .. '5' end",
         "camHudAngle is not a finite number"},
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
    ModchartState::addCallback("countUpdate", [&updates](const rt::Args&) {
        ++updates;
        return rt::Dynamic();
    });
    ModchartState::addCallback("spinCall", [&calls](const rt::Args&) { return spin(calls); });
    ModchartState::addCallback("PlayStateDadAlpha", [](const rt::Args&) {
        PlayState::dad->alpha = std::nan("");
        return rt::Dynamic();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(ownKey("hostile-song-check"), c.script);
        std::optional<GameCpuCeiling> ceiling;
        if (c.evidence) ceiling.emplace();
        TraceLines traces;
        calls = 0;
        updates = 0;
        Ref<PlayState> state = started("Hostile Song Check");
        ASSERT_TRUE(state && state->songStarted);
        frames(6);
        EXPECT_EQ(NxG::get_state(), state) << "the song goes on";
        if (c.traced) {
            EXPECT_EQ(traces.count(c.traced), 1) << "traced once: " << c.traced;
        }
        if (c.untraced) {
            EXPECT_EQ(traces.count(c.untraced), 0) << c.untraced;
        }
        const int switchedOff = traces.count("it is switched off for the rest of the song");
        if (c.switchedOff) {
            EXPECT_EQ(switchedOff, 1) << "switched off, said once";
            EXPECT_EQ(traces.count("on work no count sees: it is switched off"), c.evidence ? 1 : 0);
            EXPECT_FALSE(ModchartState::lua);
            EXPECT_FALSE(PlayState::luaModchart);
        } else {
            EXPECT_EQ(switchedOff, 0);
            EXPECT_TRUE(ModchartState::lua) << "and so does its script";
        }
        c.check();
        PlayState::dad->alpha = 1;
    }
    ModchartState::addCallback("countCall", nullptr);
    ModchartState::addCallback("countUpdate", nullptr);
    ModchartState::addCallback("spinCall", nullptr);
    ModchartState::addCallback("PlayStateDadAlpha", nullptr);
}

// Work no count sees held under the evidence's look in each call, but in two calls a frame:
// the frames are held past a second, and the script is switched off after a few, no call cut.
// Calls that spend their units honestly hold no frame, however long the frame.
TEST_F(HostileScript, AScriptHoldingFramesIsSwitchedOff) {
    long long calls = 0;
    ModchartState::addCallback("spinCall", [&calls](const rt::Args&) { return spin(calls); });
    const struct Case {
        const char* name;
        const char* hold; // a call's body
        int callsAFrame;
        bool switchedOff;
    } cases[] = {
        {"0.6 s of slow host calls twice a frame", "for i = 1, 600 do spinCall() end", 2, true},
        {"nine tenths of a budget four times a frame", "local k = 0 for i = 1, 9e7 do k = k + i end", 4,
         false},
    };
    const GameCpuCeiling game;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(ownKey("hostile-song-check"), std::string("function hold() ") + c.hold + " end");
        TraceLines traces;
        Ref<PlayState> state = started("Hostile Song Check");
        ASSERT_TRUE(state && PlayState::luaModchart);
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < c.callsAFrame && PlayState::luaModchart; ++k)
                PlayState::luaModchart->callLua("hold", {});
            frame();
        }
        EXPECT_EQ(traces.count("held 3 frames on work no count sees: it is switched off"),
                  c.switchedOff ? 1 : 0);
        EXPECT_EQ(bool(ModchartState::lua), !c.switchedOff);
        EXPECT_EQ(traces.count("script ran too long"), 0) << "no call cut";
        EXPECT_EQ(NxG::get_state(), state);
    }
    ModchartState::addCallback("spinCall", nullptr);
}

// Work no count sees mixed with enough counted work to pass the evidence's rate (each step a
// host call that takes the given ms of a stand-in processor-time clock, then 10,000 plain
// instructions: over 20,000 units a ms) holds each frame for as long as it likes within its
// budget. The frames' time past their free share is held against the script, whatever their
// units, and adds up over the song however far apart its holds are: past the bound it is
// switched off, having held the game about 9 s at most in all; within it, heavy frames now and
// then and light frames for the whole song keep their script.
TEST_F(HostileScript, FramesHeldByAnyMixSwitchTheScriptOff) {
    const struct Case {
        const char* name;
        const char* update; // update()'s body; burn(ms) takes ms of the clock
        bool switchedOff;
        bool cut = false;     // its calls reach the frame's ceiling
        int frames = 60;      // at most
        long long burns = -1; // ms burnt in all, when the case says
    } cases[] = {
        // 1.9 s held on each: switched off at its fourth, 2 s of light frames between or not.
        {"2 s on the first 2 frames and every 2,000th",
         "n = (n or 0) + 1 if n <= 2 or n % 2000 == 0 then "
         "for i = 1, 2000 do burn(1) for j = 1, 10000 do end end end",
         true, false, 4100, 4 * 2000},
        {"600 ms every frame", "for i = 1, 600 do burn(1) for j = 1, 10000 do end end", true},
        {"a loop without end", "while true do burn(1) for j = 1, 10000 do end end", true, true},
        {"2 s every other frame",
         "n = (n or 0) + 1 if n % 2 == 0 then for i = 1, 2000 do burn(1) for j = 1, 10000 do end end end",
         true},
        {"600 ms on 3 frames in a row",
         "n = (n or 0) + 1 if n <= 3 then for i = 1, 600 do burn(1) for j = 1, 10000 do end end end", false},
        {"90 ms every frame", "for i = 1, 90 do burn(1) for j = 1, 10000 do end end", false},
        // Heavy work as a long song spreads it: what half a budget takes on a loaded 2-core machine,
        // on 3 frames at each of 8 section changes (4.8 s held in all).
        {"300 ms on 3 frames at each of 8 section changes",
         "n = (n or 0) + 1 if n % 500 >= 497 then for i = 1, 300 do burn(1) for j = 1, 10000 do end end end",
         false, false, 4100, 8 * 3 * 300},
    };
    const StandInCpuClock clock;
    long long burnt = 0;
    ModchartState::addCallback("burn", [&burnt](const rt::Args& a) {
        ++burnt;
        StandInCpuClock::burn(a.empty() ? 0 : a[0].toFloat());
        return rt::Dynamic();
    });
    // Past the bound, one frame at most, besides the free share of the frames before it (a hook's
    // look past the ceiling, a few ms each): what the README states in all.
    const double bound =
        LuaSandbox::MAX_HELD_CPU_MS + LuaSandbox::MAX_FRAME_CPU_MS + LuaSandbox::FREE_FRAME_CPU_MS;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(ownKey("hostile-song-check"), std::string("function update() ") + c.update + " end");
        TraceLines traces;
        burnt = 0;
        Ref<PlayState> state = started("Hostile Song Check");
        ASSERT_TRUE(state && PlayState::luaModchart);
        // The song has no instrumental and no notes: it would end within a second.
        state->endsAfterLastNote = false;
        const double start = StandInCpuClock::nowMs();
        int frameCount = 0;
        for (; frameCount < c.frames && ModchartState::lua; ++frameCount)
            frame();
        const double held = StandInCpuClock::nowMs() - start;
        EXPECT_EQ(traces.count("it is switched off for the rest of the song"), c.switchedOff ? 1 : 0);
        EXPECT_EQ(bool(ModchartState::lua), !c.switchedOff);
        EXPECT_EQ(traces.count("spent over"), 0) << "no evidence: the units pass its rate";
        if (c.switchedOff) {
            EXPECT_LE(held, bound) << "after " << frameCount << " frames";
            EXPECT_EQ(traces.count("ms of processor time past 100 ms a frame: it is switched off"), 1);
        }
        if (c.burns >= 0) {
            EXPECT_EQ(burnt, c.burns);
        }
        EXPECT_EQ(traces.count("script ran too long") > 0, c.cut);
        EXPECT_EQ(NxG::get_state(), state) << "the song goes on";
    }
    ModchartState::addCallback("burn", nullptr);
}

TEST_F(HostileScript, WhatAScriptMakesIsCappedPerSong) {
    const std::filesystem::path songFolder = folder(ownKey("maker-check"));
    make<display::BitmapData>(8, 8, true, 0xff3366ccu)->savePNG((songFolder / "pic.png").string());
    // Asked over 30 frames, so that each call stays well within its budget in any build.
    std::ofstream(songFolder / "modchart.lua")
        << "calls = 0\n"
           "function update()\n"
           " calls = calls + 1\n"
           " if calls <= 10 then for i = calls * 10 - 9, calls * 10 do makeSprite('pic', 'p' .. i, 0) end\n"
           " elseif calls <= 20 then for i = 1, 500 do tweenPos('dad', i, i, 100) end\n"
           " elseif calls <= 30 then initBackgroundVideo('clip') initBackgroundVideo('clip') end\n"
           "end\n";
    TraceLines traces;
    Ref<PlayState> state = started("Maker Check");
    ASSERT_TRUE(state && PlayState::luaModchart);
    frames(32);
    ASSERT_TRUE(PlayState::luaModchart);
    int pictures = 0;
    for (int i = 1; i <= 100; ++i)
        if (!PlayState::luaModchart->getActorByName("p" + std::to_string(i)).isNull()) ++pictures;
    EXPECT_EQ(pictures, ModchartState::MAX_SPRITES);
    EXPECT_EQ(*ModchartState::scriptObjects.tweens, int(ModchartState::MAX_TWEENS));
    int videoSprites = 0;
    for (const Ref<NxBasic>& member : *state->members)
        if (member && member == state->videoSprite) ++videoSprites;
    EXPECT_EQ(videoSprites, 1) << "a new video replaces the old";
    EXPECT_LT(slotOf(*state, state->videoSprite), slotOf(*state, PlayState::gf)) << "behind the characters";
    for (const char* kind : {"64 pictures", "4096 tweens running at once", "16 background videos"})
        EXPECT_EQ(traces.count(kind), 1) << kind;
    frames(3);
    EXPECT_EQ(NxG::get_state(), state);
    NxTween::globalManager->clear();
    EXPECT_EQ(*ModchartState::scriptObjects.tweens, 0) << "the tweens gone give their slots back";
}

// A picture's size is read from its header and bounded before it is decoded; its file and
// pixels count in the script's memory while it is made. A picture whose image data goes far
// past its one row is refused at once rather than inflated to its end, and the README's number
// of the largest pictures, their files at the largest size, are made in one call, never cut.
TEST_F(HostileScript, ScriptPicturesAreBoundedBeforeTheyAreDecoded) {
    const std::filesystem::path songFolder = folder(ownKey("picture-check"));
    make<display::BitmapData>(2560, 1440, true, 0xff3366ccu)->savePNG((songFolder / "largest.png").string());
    make<display::BitmapData>(2561, 1440, true, 0xff3366ccu)->savePNG((songFolder / "larger.png").string());
    {
        const std::vector<uint8_t> lying = lying_png::zeroStreamPicture(256 << 10);
        std::ofstream(songFolder / "lying.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(lying.data()), std::streamsize(lying.size()));
        // The largest picture in a file of the largest size: a chunk no reader needs after it.
        std::vector<uint8_t> padded = make<display::BitmapData>(2560, 1440, true, 0xff3366ccu)->encodePNG();
        const std::vector<uint8_t> iend(padded.end() - 12, padded.end());
        padded.resize(padded.size() - 12);
        const std::vector<uint8_t> junk(ModchartState::MAX_PICTURE_FILE_BYTES - padded.size() - 24);
        lying_png::chunk(padded, "juNk", junk.data(), junk.size());
        padded.insert(padded.end(), iend.begin(), iend.end());
        std::ofstream(songFolder / "padded.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(padded.data()), std::streamsize(padded.size()));
    }
    std::ofstream(songFolder / "modchart.lua")
        << "calls = 0 hold = {}\n"
           "function update()\n"
           " calls = calls + 1\n"
           " if calls == 1 then makeSprite('largest', 'fits') makeSprite('larger', 'over') end\n"
           " if calls == 2 then makeSprite('lying', 'lying') end\n"
           " if calls >= 3 and calls <= 5 then\n" // 245 MiB, a third a call: within each budget
           "  for i = #hold + 1, math.min(#hold + 82, 245) do hold[i] = string.rep('h', 2^20 - i) end\n"
           " end\n"
           " if calls == 6 then makeSprite('largest', 'no room') end\n"
           " if calls == 7 then hold = nil collectgarbage() end\n"
           " if calls == 8 then makeSprite('padded', 'p1') made = 1 end\n"
           "end\n";
    TraceLines traces;
    Ref<PlayState> state = started("Picture Check");
    ASSERT_TRUE(state && PlayState::luaModchart);
    frames(9);
    ASSERT_TRUE(PlayState::luaModchart);
    const rt::Dynamic fits = PlayState::luaModchart->getActorByName("fits");
    ASSERT_TRUE(fits.isObject());
    EXPECT_EQ(rt::Reflect::getProperty(fits.asObject(), "width").toFloat(), 1280)
        << "shrunk to the game area";
    EXPECT_EQ(fits.as<NxSprite>()->get_pixels()->getPixel32(640, 360), 0xff3366ccu);
    EXPECT_TRUE(PlayState::luaModchart->getActorByName("over").isNull());
    EXPECT_EQ(traces.count("no script picture \"over\" from \"larger.png\": 2561x1440 pixels, more than the "
                           "3686400 a script picture may have"),
              1);
    EXPECT_EQ(traces.count("its image data goes on past what 1x1 pixels need"), 1);
    EXPECT_TRUE(PlayState::luaModchart->getActorByName("no room").isNull());
    EXPECT_EQ(traces.count("not enough memory (a song script may hold 256 MiB)"), 1);
    EXPECT_EQ(PlayState::luaModchart->getVar("made", "float").toFloat(), 1) << "not cut";
    const rt::Dynamic padded = PlayState::luaModchart->getActorByName("p1");
    ASSERT_TRUE(padded.isObject());
    EXPECT_EQ(padded.as<NxSprite>()->get_pixels()->getPixel32(1279, 719), 0xff3366ccu);
    EXPECT_EQ(traces.count("script ran too long"), 0);
    EXPECT_EQ(NxG::get_state(), state);
}

// The game's own evidence and bounds on a frame's time (scaled by this build's slowness), on a
// machine whose page faults cost 18 us (a cloud machine's under other processes' memory
// traffic): scripts within their budget run to their end, in the main chunk, start() or frame
// after frame, and one past it is cut by its budget, whatever the time. Assumes that the
// costliest calls here (a 32 MiB string: 64 MiB of fresh memory; 50 MiB of strings in each of 4
// updates) take well under the ceiling and the time held in this build: about 1 s each in
// release on an 8-core cloud machine at a load of 40 beside 8 processes mapping and filling
// memory, where a sanitized build once took more than 4 s.
TEST_F(HostileScript, ScriptsWithinTheirBudgetRunOnASlowMachine) {
    const std::filesystem::path songFolder = folder(ownKey("hostile-song-check"));
    make<display::BitmapData>(1280, 720, true, 0xff3366ccu)->savePNG((songFolder / "screen.png").string());
    const struct Case {
        const char* name;
        const char* script; // sets done to 1 once all its work has run
        bool cut = false;   // by its budget, on its first update
        int pictures = 0;   // made
    } cases[] = {
        {"main chunk: 32 MiB string", "s = string.rep('x', 2^25) done = #s == 2^25 and 1 or 0"},
        {"start(): the 5 screen-size pictures one call fits",
         "function start() for i = 1, 5 do makeSprite('screen', 'p' .. i) end done = 1 end", false, 5},
        {"a 32 MiB string in 3 updates",
         "n = 0 function update() if n < 3 then local s = string.rep('x', 2^25) n = n + 1 end "
         "if n == 3 then done = 1 end end"},
        {"64 MiB of 1 KiB strings in one update", "function update() local t = {} for i = 1, 2^16 do t[i] = "
                                                  "string.rep('x', 1000) .. i end done = 1 end"},
        {"200 MiB held over 4 updates",
         "hold = {} function update() for i = #hold + 1, math.min(#hold + 50 * 2^10, 200 * 2^10) do "
         "hold[i] = string.rep('x', 1000) .. i end if #hold == 200 * 2^10 then done = 1 end end"},
        {"half a budget in 3 updates",
         "n = 0 function update() if n < 3 then local k = 0 for i = 1, 5e7 do k = k + i end n = n + 1 end "
         "if n == 3 then done = 1 end end"},
        // Past the budget: 2 instructions a byte for the string and its buffer.
        {"a 64 MiB string",
         "n = 0 function update() n = n + 1 if n == 1 then local s = string.rep('x', 2^26) done = 1 end end",
         true},
        {"a loop", "n = 0 function update() n = n + 1 if n == 1 then while true do end end end", true},
    };
    const GameCpuCeiling game;
    const SlowPageFaults slow(18);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(ownKey("hostile-song-check"), c.script);
        TraceLines traces;
        Ref<PlayState> state = started("Hostile Song Check");
        ASSERT_TRUE(state && PlayState::luaModchart);
        frames(5);
        ASSERT_TRUE(PlayState::luaModchart);
        EXPECT_EQ(traces.count("script ran too long"), c.cut ? 1 : 0);
        EXPECT_EQ(PlayState::luaModchart->getVar("done", "float").toFloat(), c.cut ? 0 : 1);
        int pictures = 0;
        for (int i = 1; i <= 64; ++i)
            if (!PlayState::luaModchart->getActorByName("p" + std::to_string(i)).isNull()) ++pictures;
        EXPECT_EQ(pictures, c.pictures);
        EXPECT_EQ(NxG::get_state(), state);
    }
}

// Another copy of this program running at once in the build tree writes its own script for the
// same song between this one's write and its read: this run's song still runs its own.
TEST_F(HostileScript, ACopyRunningAtOnceLeavesTheSongItsOwnScript) {
    long long updates = 0;
    ModchartState::addCallback("countUpdate", [&updates](const rt::Args&) {
        ++updates;
        return rt::Dynamic();
    });
    script(ownKey("hostile-song-check"), "function update() countUpdate() end");
    std::ofstream(folder("hostile-song-check") / "modchart.lua")
        << "function update() error('the other copy') end";
    TraceLines traces;
    Ref<PlayState> state = started("Hostile Song Check");
    ASSERT_TRUE(state && PlayState::luaModchart);
    frames(6);
    EXPECT_GE(updates, 6);
    EXPECT_EQ(traces.count("the other copy"), 0);
    ModchartState::addCallback("countUpdate", nullptr);
}
