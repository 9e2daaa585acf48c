// The splash screen in a headless game started without skipping it: the pieces on the
// injected clock, the fade and the hand-over to the first state with the game-start
// signals, the settings it borrows, the sound, and a resize while it shows.

#include <gtest/gtest.h>

#include <filesystem>

#include "nexus/system/NxSplash.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/display/Assets.h"
#include "tests/nexus/GameHarness.h"
#include "tests/nexus/input/InputHarness.h"

namespace {

// Starts a game that shows the splash and counts postGameStart. The listener is a member because
// the signal outlives this object and the destructor has to remove the same listener.
struct SplashGame : GameHarness {
    int gameStarts = 0;
    NxListener<> onStart = [this] { ++gameStarts; };

    explicit SplashGame(Bool muted = true) {
        // Both the static mute flag and the listener have to be in place before start(), since the
        // splash comes up during the start and a game-start signal sent too early would otherwise
        // go uncounted.
        NxSplash::muted = muted;
        NxG::signals->postGameStart->add(onStart);
        start(&ProbeState::staticClass(), 120, 120, false);
    }
    ~SplashGame() { NxG::signals->postGameStart->remove(onStart); }

    // Null once the game has moved on to a state of another class, so a test takes its reference
    // while the splash is showing.
    Ref<NxSplash> splash() const { return rt::cast<NxSplash>(game->_state); }
    double now() { return headless.clock().nowMs(); }
};

} // namespace

TEST(NxSplash, PiecesOnTimeThenAFadeAndTheFirstState) {
    SplashGame g;
    auto splash = g.splash();
    ASSERT_TRUE(splash) << "the first reset shows the splash";
    EXPECT_EQ(NxSplash::nextState, &ProbeState::staticClass());
    EXPECT_EQ(g.gameStarts, 0) << "the splash is no game start";
    std::vector<double> parts;
    double switchAsked = -1;
    Int seenPart = 0;
    // Runs frame by frame and notes the time at which each new part is first seen, until the
    // splash asks for another state. The 5000 ms limit ends the loop if it never does.
    while (g.now() < 5000 && switchAsked < 0) {
        g.headless.runFrames(1);
        if (splash->_curPart != seenPart) {
            seenPart = splash->_curPart;
            parts.push_back(g.now());
        }
        if (g.game->_requestedState != splash) switchAsked = g.now();
    }
    const double expected[] = {41, 184, 334, 495, 636};
    ASSERT_EQ(parts.size(), 5u);
    // A part can only be noticed at the end of a frame, so the times are compared with some slack.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(parts[i], expected[i], 9) << "part " << i;
    // Three seconds after the last part: 636 + 3000 = 3636.
    EXPECT_NEAR(switchAsked, 3636, 20);
    // The splash has only requested the switch at this point. The state changes in the next frame,
    // and that is when the game-start signal is counted.
    EXPECT_TRUE(g.game->_gameJustStarted);
    EXPECT_EQ(splash->_sprite->alpha, 0);
    EXPECT_FALSE(splash->_sprite->get_parent()) << "off the stage";
    EXPECT_FALSE(splash->_text->get_parent());
    g.headless.runFrames(1);
    EXPECT_TRUE(rt::cast<ProbeState>(g.game->_state));
    EXPECT_EQ(g.gameStarts, 1) << "the game starts with the first real state";
}

TEST(NxSplash, BorrowedSettingsComeBack) {
    // Both are set to the opposite of what the splash uses, so that getting them back can be told
    // apart from their never having changed.
    NxG::autoPause = true;
    NxG::fixedTimestep = true;
    SplashGame g;
    // Read while the splash still shows: this is the colour it has to hand back, and by now the
    // cameras already have the splash's own.
    const NxColor before = g.splash()->_cachedBgColor;
    EXPECT_EQ(NxG::cameras->get_bgColor().value, static_cast<Int>(0xFF000000u));
    EXPECT_FALSE(NxG::fixedTimestep);
    EXPECT_FALSE(NxG::autoPause);
    EXPECT_FALSE(NxG::keys->enabled);
    auto splash = g.splash();
    while (g.now() < 5000 && g.game->_requestedState == splash)
        g.headless.runFrames(1);
    EXPECT_EQ(NxG::cameras->get_bgColor().value, before.value);
    EXPECT_TRUE(NxG::fixedTimestep);
    EXPECT_TRUE(NxG::autoPause);
    EXPECT_TRUE(NxG::keys->enabled);
}

// Left early (a switch before the fade ends), the splash still gives back what it borrowed and
// leaves nothing on the stage.
TEST(NxSplash, LeftEarlyItGivesBackTheSettingsAndTheStage) {
    NxG::autoPause = true;
    NxG::fixedTimestep = true;
    SplashGame g;
    auto splash = g.splash();
    ASSERT_TRUE(splash);
    // Held separately so that the two can still be checked after the splash itself has gone.
    auto sprite = splash->_sprite;
    auto text = splash->_text;
    ASSERT_TRUE(sprite->get_parent());
    // Far enough in for the splash to be running, but long before it would ask for the next state
    // by itself.
    g.headless.runFrames(10);
    NxG::switchState(make<ProbeState>());
    // The switch is carried out by a later frame, not by the call. Five frames bound the wait, and
    // the ASSERT after the loop catches a switch that did not happen.
    for (int i = 0; i < 5 && g.game->_state == splash; ++i)
        g.headless.runFrames(1);
    ASSERT_NE(g.game->_state, splash);
    EXPECT_TRUE(NxG::fixedTimestep);
    EXPECT_TRUE(NxG::autoPause);
    EXPECT_TRUE(NxG::keys->enabled);
    EXPECT_FALSE(sprite->get_parent()) << "off the stage";
    EXPECT_FALSE(text->get_parent());
}

TEST(NxSplash, PlaysItsSoundUnlessMuted) {
    // The path is relative, so the test has to run from the directory that contains the built
    // assets.
    ASSERT_TRUE(std::filesystem::exists("manifest/default.json")) << "the asset pack is not built";
    display::Assets::libraryPaths["default"] = "./manifest/default.json";
    display::Assets::loadLibrary("default");
    for (Bool muted : {true, false}) {
        SCOPED_TRACE(muted);
        SplashGame g(muted);
        EXPECT_EQ(NxG::sound->list->get_length(), muted ? 0 : 1);
    }
    // Drops the library loaded here, so later tests do not find its assets.
    display::Assets::reset();
}

TEST(NxSplash, AResizeMovesLogoAndTextAtOnce) {
    SplashGame g;
    auto splash = g.splash();
    g.headless.resize(g.headless.nextFrameTime(), 1000, 600);
    g.headless.runFrames(1);
    // Read after the frame that handled the resize, because the game's scale changes with the
    // window and the expected positions use the new one.
    const Float sx = g.game->scaleX, sy = g.game->scaleY;
    EXPECT_DOUBLE_EQ(splash->_sprite->x, 500);
    // The logo sits 20 scaled units above the middle of the 600-high window, and the text 80
    // scaled units below the logo's y. The horizontal middle, 500, has no such shift.
    EXPECT_DOUBLE_EQ(splash->_sprite->y, 300 - 20 * sy);
    EXPECT_DOUBLE_EQ(splash->_text->x, 0);
    EXPECT_DOUBLE_EQ(splash->_text->y, splash->_sprite->y + 80 * sy);
    EXPECT_DOUBLE_EQ(splash->_text->scaleX, sx);
    EXPECT_DOUBLE_EQ(splash->_sprite->scaleY, sy);
}
