// The play screen's side of a song script and of the chart's events during play: the
// callbacks for steps, beats, hits, misses, key presses and the player's camera turn, the
// globals exchanged every frame; "Scroll Speed Change" and tempo events as the song reaches
// them; pad presses; and the NINE (old icon) and ONE (HUD in bot play) keys.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "nexus/animation/NxAnimation.h"
#include "nexus/animation/NxAnimationController.h"
#include "source/HealthIcon.h"
#include "source/KeyBinds.h"
#include "source/ModchartState.h"
#include "source/PlayStateChangeables.h"
#include "tests/nexus/input/gamepad/ScriptedPads.h"
#include "tests/source/PlayInputFixture.h"

namespace {

class PlayScriptCalls : public PlayInputFixture {
protected:
    std::filesystem::path folder = "assets/data/script-calls";

    void TearDown() override {
        PlayInputFixture::TearDown();
        std::filesystem::remove_all(folder);
    }

    // A chart of the Tutorial's music under a title of its own, so that its script runs in
    // this test alone.
    rt::Dynamic scriptedChart(const std::string& script) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "modchart.lua", std::ios::binary) << script;
        const Ref<display::AssetLibrary> songs = display::Assets::getLibrary("songs");
        for (const char* track : {"Inst", "Voices"})
            songs->add(std::string("assets/songs/script-calls/") + track + ".ogg",
                       std::string("assets/songs/tutorial/") + track + ".ogg", display::AssetType::SOUND);
        rt::Dynamic c = chart();
        c.set("song", "Script Calls");
        return c;
    }
    static rt::Dynamic var(const char* name) { return PlayState::luaModchart->getVar(name, ""); }
};

TEST_F(PlayScriptCalls, CallbacksAndGlobalsFollowThePlay) {
    rt::Dynamic c = scriptedChart(R"(
steps, beats, sings, turns = 0, 0, 0, 0
missed, pressed = "", ""
function stepHit(step) steps = steps + 1; lastStep = step end
function beatHit(beat) beats = beats + 1; lastBeat = beat end
function playerOneSing(lane, position) sings = sings + 1; sungLane = lane; sungAt = position end
function playerOneMiss(lane, position) missed = missed .. lane end
function keyPressed(key) pressed = pressed .. key .. "," end
function playerOneTurn() turns = turns + 1 end
function update(elapsed)
  seenPos, seenHud, seenCam, seenMust = songPos, hudZoom, cameraZoom, mustHit
  cameraAngle = 7
  camHudAngle = -3
end
)");
    note(c, 4800, 0); // hit with LEFT
    note(c, 7200, 2); // let through: a miss
    Ref<PlayState> state = startPlay(c);
    ASSERT_TRUE(state && PlayState::luaModchart);
    until(4800 - 20);
    press(kLeft);
    until(7200 + 1000);

    EXPECT_EQ(var("sings").toFloat(), 1);
    EXPECT_EQ(var("sungLane").toFloat(), 0);
    EXPECT_NEAR(var("sungAt").toFloat(), 4800, 200);
    EXPECT_EQ(var("missed").toString(), "2");
    EXPECT_EQ(var("pressed").toString(), "left,");
    EXPECT_GE(var("turns").toFloat(), 1) << "the player's sections turn the camera to the player";
    EXPECT_EQ(var("lastStep").toFloat(), state->curStep);
    EXPECT_EQ(var("lastBeat").toFloat(), state->curBeat);
    EXPECT_NEAR(var("steps").toFloat(), 4 * var("beats").toFloat(), 4);
    EXPECT_GT(var("beats").toFloat(), 10);

    // Globals in, each frame; angles back out.
    EXPECT_NEAR(var("seenPos").toFloat(), Conductor::songPosition, 20);
    // The script sees the zoom before the frame eases it toward the stage's.
    EXPECT_DOUBLE_EQ(state->defaultCamZoom + (var("seenCam").toFloat() - state->defaultCamZoom) * 0.95,
                     state->camGame->zoom);
    EXPECT_GT(var("seenHud").toFloat(), 0);
    EXPECT_TRUE(var("seenMust").toBool());
    EXPECT_EQ(state->camGame->angle, 7);
    EXPECT_EQ(state->camHUD->angle, -3);
}

// Chart events take effect once the song's beat passes them: the scroll speed at once, the tempo
// from its segment on.
TEST_F(PlayScriptCalls, SpeedAndTempoEventsApplyDuringPlay) {
    rt::Dynamic c = chart();
    rt::Dynamic events = rt::Dynamic::array();
    const auto event = [&events](const char* type, Float position, Float value) {
        rt::Dynamic e = rt::Dynamic::record();
        e.set("name", type);
        e.set("position", position);
        e.set("value", value);
        e.set("type", type);
        events.push(e);
    };
    event("BPM Change", 0, 100);
    event("Scroll Speed Change", 4, 2.5);
    event("BPM Change", 8, 150);
    c.set("eventObjects", events);
    Ref<PlayState> state = startPlay(c);
    ASSERT_TRUE(state);
    const Float speedBefore = PlayStateChangeables::scrollSpeed;
    until(3.5 * 600);
    EXPECT_EQ(PlayStateChangeables::scrollSpeed, speedBefore);
    EXPECT_EQ(Conductor::bpm, 100);
    until(4.5 * 600);
    EXPECT_EQ(PlayStateChangeables::scrollSpeed, 2.5);
    until(8 * 600 + 200);
    EXPECT_EQ(Conductor::bpm, 150);
    EXPECT_EQ(PlayStateChangeables::scrollSpeed, 2.5);
}

// With the pad's bindings in use, a pad press in a lane with a note in reach hits it; one in a
// lane with none is a miss (ghost tapping off). The keyboard's path is not involved.
TEST_F(PlayScriptCalls, PadPressesHitAndMiss) {
    NxG::save->data.set("ghost", false);
    rt::Dynamic c = chart();
    note(c, 4800, 0);
    Ref<PlayState> state = startPlay(c);
    ASSERT_TRUE(state && state->get_controls());
    ScriptedPads pads;
    pads.connect(0, "pad");
    state->get_controls()->addDefaultGamepad(0);
    const Bool keyboardBinds = KeyBinds::gamepad;
    KeyBinds::gamepad = true;
    const auto tap = [&](app::gamepad::Button button) {
        pads.button(0, button, true);
        frames(2);
        pads.button(0, button, false);
        frames(2);
    };
    struct Case {
        Float at;
        app::gamepad::Button button;
        Int hits, misses;
    } cases[] = {{4800 - 20, app::gamepad::DpadLeft, 1, 0}, {6000, app::gamepad::DpadRight, 1, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.at);
        until(k.at);
        tap(k.button);
        EXPECT_EQ(PlayState::sicks + PlayState::goods + PlayState::bads + PlayState::shits, k.hits);
        EXPECT_EQ(PlayState::misses, k.misses);
    }
    KeyBinds::gamepad = keyboardBinds;
    NxG::save->data.set("ghost", true);
}

// NINE swaps the player's icon for the old one and back; ONE hides and shows the HUD in bot
// play alone.
TEST_F(PlayScriptCalls, NineSwapsTheIconAndOneTogglesTheHudInBotPlay) {
    constexpr int kNine = 57, kOne = 49;
    Ref<PlayState> state = startPlay(chart());
    ASSERT_TRUE(state && state->iconP1);
    const auto iconAnim = [&] { return state->iconP1->animation->get_name().value_or(""); };
    const std::string own = iconAnim();
    press(kNine);
    frames(2);
    EXPECT_EQ(iconAnim(), "bf-old");
    press(kNine);
    frames(2);
    EXPECT_EQ(iconAnim(), own);

    for (bool bot : {false, true}) {
        SCOPED_TRACE(bot);
        PlayStateChangeables::botPlay = bot;
        state->camHUD->set_visible(true);
        press(kOne);
        frames(2);
        EXPECT_EQ(state->camHUD->visible, !bot);
        press(kOne);
        frames(2);
        EXPECT_TRUE(state->camHUD->visible);
    }
}

// At every call the elapsed times a script's update got add up to songPos / 1000, from the
// first call on, at the usual frame rate and on frames of a third of a second; never below 0:
// after the song goes back half a second the calls get 0 until it is past where it was, and
// then add up to songPos again.
TEST_F(PlayScriptCalls, UpdateElapsedAddsUpToSongPosAtEveryCall) {
    rt::Dynamic c = scriptedChart(R"(
total, calls, furthest, worst, negative, movedWhileBack = 0, 0, 0, 0, 0, 0
function update(elapsed)
  calls = calls + 1
  if elapsed < 0 then negative = negative + 1 end
  if songPos < furthest and elapsed ~= 0 then movedWhileBack = movedWhileBack + 1 end
  if songPos > furthest then furthest = songPos end
  total = total + elapsed
  local gap = total - furthest / 1000
  if gap < 0 then gap = -gap end
  if gap > worst then worst = gap end
end
)");
    Ref<PlayState> state = startPlay(c);
    ASSERT_TRUE(state && PlayState::luaModchart);
    until(2000);
    for (int i = 0; i < 6; ++i) {
        now += 1000.0 / 3;
        harness.frameAt(now);
    }
    const Float back = Conductor::songPosition - 500;
    NxG::sound->music->set_time(back);
    frames(3);
    EXPECT_LT(var("furthest").toFloat() - Conductor::songPosition, 500) << "the song went back";
    EXPECT_GT(var("furthest").toFloat(), Conductor::songPosition);
    until(back + 1000);
    frames(2);
    EXPECT_GT(var("calls").toFloat(), 250);
    EXPECT_EQ(var("negative").toFloat(), 0);
    EXPECT_EQ(var("movedWhileBack").toFloat(), 0);
    EXPECT_LT(var("worst").toFloat(), 1e-9)
        << "the elapsed times so far against songPos / 1000, at each call";
    EXPECT_NEAR(var("total").toFloat(), var("furthest").toFloat() / 1000, 1e-9);
}

// On frames of half a second (five times what the engine lets a step advance), a script's
// update still gets the song's time: its elapsed times add up to the change of songPos, and a
// 3 s tween it starts ends 3 s of song later.
TEST_F(PlayScriptCalls, UpdateAndTweensKeepTheSongsTimeOnSlowFrames) {
    rt::Dynamic c = scriptedChart(R"(
total, updates = 0, 0
function update(elapsed)
  updates = updates + 1
  if updates == 1 then firstPos = songPos else total = total + elapsed end
  lastPos = songPos
  if not tweenedAt and songPos >= 2000 then
    tweenedAt = songPos
    tweenFadeOut(4, 0, 3, "faded")
  end
end
function faded(id) fadedAt = songPos end
)");
    Ref<PlayState> state = startPlay(c);
    ASSERT_TRUE(state && PlayState::luaModchart);
    for (int i = 0; i < 40 && Conductor::songPosition < 12000; ++i) {
        now += 500;
        harness.frameAt(now);
    }
    ASSERT_GE(var("updates").toFloat(), 20);
    EXPECT_NEAR(var("total").toFloat(), (var("lastPos").toFloat() - var("firstPos").toFloat()) / 1000, 1e-9)
        << "the elapsed times after the first add up to the song's time";
    ASSERT_TRUE(var("tweenedAt").isNumber());
    ASSERT_TRUE(var("fadedAt").isNumber()) << "the tween ended";
    const Float took = var("fadedAt").toFloat() - var("tweenedAt").toFloat();
    EXPECT_GE(took, 3000 - 500);
    EXPECT_LE(took, 3000 + 500) << "a frame's worth of the 3 s";
}

} // namespace
