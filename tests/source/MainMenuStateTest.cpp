// The main menu headless on the injected clock: the entrance, the highlight and its wrap,
// the confirmation and the four ways out, the music, and the alternative menu's art.

#include <gtest/gtest.h>

#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/graphics/frames/NxFramesCollection.h"
#include "nexus/math/NxPoint.h"
#include "source/EndingState.h"
#include "source/FreeplayState.h"
#include "source/MainMenuStateAlt.h"
#include "source/RiloBG.h"
#include "source/RiloOptions.h"
#include "source/StoryMenuState.h"
#include "tests/source/MainMenuFixture.h"
#include "tests/support/FakeVlcBackend.h"

using MainMenuTest = MainMenuFixture;

// Drives the menu as a player would and reads its public fields after the frames that follow. A
// typical test enters the menu, waits until it takes input, presses keys and then steps frames,
// because a press shows its effect in the next frame. Positions, alpha, animation names, playing
// sounds and the current state are then compared with expected values. The transition flags, the
// music slot and the current state are global, so what one screen leaves there reaches the next
// one.
TEST_F(MainMenuTest, ButtonsSlideInToTheirPlacesAndTheInWipeEndsKilled) {
    defaultTransitions();
    auto menu = enterMenu();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(NxTransitionableState::skipNextTransIn) << "consumed by the menu's own create";
    EXPECT_TRUE(NxTransitionableState::skipNextTransOut);
    EXPECT_FALSE(menu->subState) << "no engine transition";
    // Bottom to top: background, art, camera target, buttons, bars, in-wipe, out-wipe.
    const auto& members = *menu->members;
    // A wrong count ends the test here, before members[6] could be read past the end.
    ASSERT_EQ(members.size(), 7u);
    EXPECT_TRUE(std::dynamic_pointer_cast<RiloBG>(members[0]));
    EXPECT_EQ(members[1], menu->characters);
    EXPECT_EQ(members[2], menu->camFollow);
    EXPECT_EQ(members[3], menu->menuItems);
    EXPECT_EQ(members[5], menu->loadIn);
    EXPECT_EQ(members[6], menu->loadOut);
    EXPECT_DOUBLE_EQ(menu->loadOut->alpha, 0);
    EXPECT_EQ(menu->loadIn->animation->get_name(), "transition");
    // The first step of the screen has run: only the first button has started to move.
    EXPECT_LT(button(menu, 0)->x, 10 - 150);
    // Buttons 1 to 3 still wait exactly 200 px left of their places, at x = -150, -110 and -70,
    // and fully transparent.
    for (Int i = 1; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(button(menu, i)->x, 10 + 40 * i - 200) << i;
        EXPECT_DOUBLE_EQ(button(menu, i)->alpha, 0) << i;
        EXPECT_DOUBLE_EQ(button(menu, i)->scrollFactor->x, 0);
    }

    // Two seconds are enough for the last button's slide. The resting places step by (40, 140)
    // from (10, 90), so button 3 ends at (130, 510).
    runFor(2000);
    for (Int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(button(menu, i)->x, 10 + 40 * i);
        EXPECT_DOUBLE_EQ(button(menu, i)->y, 90 + 140 * i);
        EXPECT_DOUBLE_EQ(button(menu, i)->alpha, 1);
        EXPECT_EQ(button(menu, i)->ID, i);
    }
    EXPECT_TRUE(menu->canSelect);
    EXPECT_FALSE(menu->loadIn->alive);
    EXPECT_FALSE(menu->loadIn->exists);
    EXPECT_DOUBLE_EQ(menu->characters->x, -600);
    EXPECT_DOUBLE_EQ(menu->characters->alpha, 1);
    EXPECT_EQ(menu->characters->animation->get_name(), "storymode");
    EXPECT_EQ(NxG::get_state(), menu);
}

TEST_F(MainMenuTest, InputBeforeTheFirstButtonHasSlidInIsIgnored) {
    auto menu = enterMenu();
    // Time is measured from the return of enterMenu, which has already run the menu's first step.
    const double opened = now;
    runFor(450);
    press(kDown);
    press(kEnter);
    frames(3);
    // 450 ms plus three frames of about 8.3 ms is roughly 475 ms, so the ignored keys really came
    // before the 600 ms at which input opens.
    EXPECT_LT(now - opened, 600);
    EXPECT_EQ(menu->curSelected, 0);
    EXPECT_FALSE(menu->selectedSomethin);
    EXPECT_EQ(playing("scrollMenu"), 0);

    untilSelectable(menu);
    EXPECT_NEAR(now - opened, 600, 2 * kFrame);
    // The other buttons are still sliding in; input works all the same.
    EXPECT_LT(button(menu, 3)->alpha, 1);
    press(kDown);
    frames(2);
    EXPECT_EQ(menu->curSelected, 1);
}

TEST_F(MainMenuTest, UpAndDownWrapAndBothInOneFrameEndWhereTheyStarted) {
    struct Case {
        Int from;
        std::vector<int> keys; // pressed in one frame
        Int to;
        Int sounds;
    };
    auto menu = enterMenu();
    untilSelectable(menu);
    // Up from 0 wraps to 3 and Down from 3 wraps to 0. With both keys in one frame each is handled
    // as a move of its own: the selection returns to 2, but two sounds play.
    for (const Case& c : {Case{0, {kUp}, 3, 1}, Case{3, {kDown}, 0, 1}, Case{1, {kUp}, 0, 1},
                          Case{2, {kDown}, 3, 1}, Case{2, {kUp, kDown}, 2, 2}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        // The index is written directly, which plays no sound; the key press below is what brings
        // the highlight up to date.
        menu->curSelected = c.from;
        runFor(500); // earlier sounds end
        ASSERT_EQ(playing("scrollMenu"), 0);
        for (int key : c.keys)
            press(key);
        frame();
        EXPECT_EQ(menu->curSelected, c.to);
        EXPECT_EQ(playing("scrollMenu"), c.sounds);
        for (Int i = 0; i < 4; ++i)
            EXPECT_EQ(button(menu, i)->animation->get_name(), i == c.to ? "selected" : "idle") << i;
    }
}

// The shift is added on top of the centred offset. An offset is subtracted from the drawing
// position, so +25 and +23 draw the button further left and up.
TEST_F(MainMenuTest, TheHighlightedButtonIsShiftedFromTheFrameAfterTheChange) {
    auto menu = enterMenu();
    untilSelectable(menu);
    press(kDown);
    frame();
    auto highlighted = button(menu, 1);
    const Float centredX = (highlighted->frameWidth - highlighted->width) / 2;
    const Float centredY = (highlighted->frameHeight - highlighted->height) / 2;
    ASSERT_EQ(menu->curSelected, 1);
    EXPECT_DOUBLE_EQ(highlighted->offset->x, centredX) << "the frame of the change draws it centred";
    EXPECT_DOUBLE_EQ(highlighted->offset->y, centredY);
    // Three frames are checked because a shift added to the previous offset would pass the first
    // one and then grow from 25 to 50 and 75.
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_DOUBLE_EQ(highlighted->offset->x, centredX + 25) << "25 px left, never more";
        EXPECT_DOUBLE_EQ(highlighted->offset->y, centredY + 23);
    }
    auto idle = button(menu, 0);
    EXPECT_DOUBLE_EQ(idle->offset->x, (idle->frameWidth - idle->width) / 2) << "back to idle, unshifted";
}

// Three presses 50 ms apart take the selection from 0 to 3 while earlier swaps are still running.
// The art must end at its resting place, opaque and with the last selection's animation; an older
// tween finishing late would leave it displaced, faded or on the wrong picture.
TEST_F(MainMenuTest, TheCharacterArtSettlesOnTheLastSelection) {
    auto menu = enterMenu();
    untilSelectable(menu);
    runFor(500);
    // Moves faster than a swap: the tweens overlap.
    press(kDown);
    frames(6);
    press(kDown);
    frames(6);
    press(kDown);
    runFor(1000);
    EXPECT_EQ(menu->curSelected, 3);
    EXPECT_DOUBLE_EQ(menu->characters->x, -600);
    EXPECT_DOUBLE_EQ(menu->characters->alpha, 1);
    EXPECT_EQ(menu->characters->animation->get_name(), "credits");
}

TEST_F(MainMenuTest, AcceptConfirmsFlickersFadesTheOthersAndTheOutWipeLeaves) {
    auto menu = enterMenu();
    untilSelectable(menu);
    // Lets the remaining buttons finish sliding in, so that their alpha of 0 further down comes
    // from the fade-out and not from the entrance.
    runFor(1500);
    // Down in the same frame moves first: the new highlight is confirmed.
    press(kDown);
    press(kEnter);
    frame();
    const double accepted = now;
    ASSERT_TRUE(menu->selectedSomethin);
    EXPECT_EQ(menu->curSelected, 1);
    EXPECT_EQ(playing("confirmMenu"), 1);
    auto chosen = button(menu, 1);

    // Nothing reacts any more.
    press(kUp);
    // The keys go into separate frames, so a menu still listening would show it: Up would move the
    // selection to 0.
    frames(3);
    press(kEnter);
    frames(3);
    EXPECT_EQ(menu->curSelected, 1);

    // Counting starts six frames after the accept, so changes of visibility in those first 50 ms
    // are not included.
    int toggles = 0;
    bool wasVisible = chosen->visible;
    while (now - accepted < 500) {
        frame();
        if (chosen->visible != wasVisible) ++toggles;
        wasVisible = chosen->visible;
    }
    // By 500 ms the other three have faded out and been killed, while the chosen button is still
    // flickering.
    for (Int i : {0, 2, 3}) {
        EXPECT_DOUBLE_EQ(button(menu, i)->alpha, 0) << i;
        EXPECT_FALSE(button(menu, i)->alive) << i;
    }
    EXPECT_TRUE(chosen->alive);
    EXPECT_DOUBLE_EQ(menu->loadOut->alpha, 0) << "the wipe waits for the flicker";

    // Stops at the first frame that shows the out-wipe. The 2000 ms limit turns a wipe that never
    // starts into a failed check instead of an endless loop.
    while (menu->loadOut->alpha == 0 && now - accepted < 2000) {
        frame();
        if (chosen->visible != wasVisible) ++toggles;
        wasVisible = chosen->visible;
    }
    // Two frames of tolerance, about 17 ms, since the start of the wipe can be seen only at frame
    // boundaries.
    EXPECT_NEAR(now - accepted, 960, 2 * kFrame);
    EXPECT_GE(toggles, 15);
    EXPECT_FALSE(chosen->visible);
    EXPECT_EQ(menu->loadOut->animation->get_name(), "transition");

    // At most 240 frames, or two seconds, for the wipe to end and the state to change.
    for (int i = 0; i < 240 && NxG::get_state() == menu; ++i)
        frame();
    EXPECT_TRUE(std::dynamic_pointer_cast<FreeplayState>(NxG::get_state()));
}

TEST_F(MainMenuTest, EachButtonLeadsToItsScreenAndTracesItAfterTheRequest) {
    // The screens are the subject: the credits video plays on a faked libVLC here, and through
    // the real one in VlcPlaybackTest.
    FakeVlcGuard vlc;
    struct Case {
        Int index;
        const char* className;
        const char* line;
    };
    for (const bool alt : {false, true})
        for (const Case& c : {Case{0, "StoryMenuState", "Story Menu Selected"},
                              Case{1, "FreeplayState", "Freeplay Menu Selected"},
                              Case{2, "RiloOptions", "Options Menu Selected"},
                              Case{3, "EndingState", "Credits Menu Selected"}}) {
            SCOPED_TRACE(testing::Message() << (alt ? "alt " : "") << c.className);
            // The alternative menu derives from the normal one, so one base reference serves both
            // and the same steps run for each.
            Ref<MainMenuState> menu = alt ? enterMenu<MainMenuStateAlt>() : enterMenu<MainMenuState>();
            ASSERT_TRUE(menu);
            untilSelectable(menu);
            menu->curSelected = c.index;
            press(kEnter);
            // Cleared before the frame that handles Enter, so a line left by an earlier case
            // cannot satisfy the search below.
            traces.clear();
            for (int i = 0; i < 600 && NxG::get_state() == menu; ++i)
                frame();
            ASSERT_NE(NxG::get_state(), menu);
            // The class name has to match exactly, where a cast would also accept a derived
            // screen.
            EXPECT_EQ(NxG::get_state()->classInfo().name(), c.className);
            const auto line =
                std::find_if(traces.begin(), traces.end(), [&](const auto& t) { return t.first == c.line; });
            // Must stop the test when the line is missing, because the next check dereferences the
            // iterator.
            ASSERT_NE(line, traces.end());
            EXPECT_TRUE(line->second) << "written after the switch request";
        }
}

TEST_F(MainMenuTest, BackDoesNothing) {
    auto menu = enterMenu();
    untilSelectable(menu);
    press(kEscape);
    // More than twice the 960 ms after which an accepted choice starts its out-wipe, so a delayed
    // exit would show as well.
    runFor(2000);
    EXPECT_EQ(NxG::get_state(), menu);
    EXPECT_FALSE(menu->selectedSomethin);
}

TEST_F(MainMenuTest, MenuMusicGoesOnRestartsOrRises) {
    // Rounds to whole frames: 200 ms is 24 frames of 1/120 s, and adding 0.5 before the floor
    // keeps a quotient of 23.999 from becoming 23. The expected rise is then 0.5 * 24 / 120 = 0.1.
    auto steps = [](double ms) { return std::floor(ms / kFrame + 0.5); };
    // Playing music is kept and brought up to 0.8 at 0.5 a second.
    NxG::sound->playMusic(Paths::musicPath("freakyMenu"));
    runFor(1000);
    Ref<NxSound> music = NxG::sound->music;
    music->set_volume(0.3);
    const Float before = music->get_time();
    // The track has to be well past its start, or a restart could not be told from music that
    // played on.
    ASSERT_GT(before, 500);
    auto menu = enterMenu();
    EXPECT_EQ(NxG::sound->music, music);
    EXPECT_GT(music->get_time(), before) << "not restarted";
    // Read after entering, because the menu's first step may already have raised the volume from
    // 0.3.
    const Float volume = music->get_volume();
    runFor(200);
    EXPECT_NEAR(music->get_volume(), volume + 0.5 * steps(200) / 120, 1e-9);
    runFor(2000);
    EXPECT_GE(music->get_volume(), 0.8);
    EXPECT_LT(music->get_volume(), 0.8 + 0.5 / 120) << "stops at the first step past 0.8";

    // At 0.8 or above it is left alone.
    music->set_volume(0.9);
    runFor(200);
    EXPECT_DOUBLE_EQ(music->get_volume(), 0.9);

    // Stopped music starts again from the beginning.
    music->stop();
    enterMenu();
    ASSERT_TRUE(NxG::sound->music);
    EXPECT_TRUE(NxG::sound->music->get_playing());
    // Under three frames, about 25 ms, shows a fresh start; the stopped track had already played
    // for seconds.
    EXPECT_LT(NxG::sound->music->get_time(), 3 * kFrame);

    // An empty music slot is skipped.
    NxG::sound->music = nullptr;
    runFor(200);
    EXPECT_FALSE(NxG::sound->music);
}

TEST_F(MainMenuTest, TheAlternativeMenuShowsItsOwnCharacterArt) {
    struct Case {
        bool alt;
        const char* image;
    };
    for (const Case& c : {Case{false, "assets/images/menuBG/mainmenuCharacters.png"},
                          Case{true, "assets/images/menuBG/mainmenuCharactersAlt.png"}}) {
        Ref<MainMenuState> menu = c.alt ? enterMenu<MainMenuStateAlt>() : enterMenu<MainMenuState>();
        // Checked first because the next line reads through frames to the picture they were cut
        // from.
        ASSERT_TRUE(menu->characters->frames);
        EXPECT_EQ(menu->characters->frames->parent->key, c.image);
        EXPECT_EQ(menu->characters->animation->getNameList(),
                  (std::vector<std::string>{"storymode", "freeplay", "settings", "credits"}));
        // Both classes can also be created by name, and each reports its own name rather than its
        // base's.
        EXPECT_EQ(rt::Reflect::create(c.alt ? "MainMenuStateAlt" : "MainMenuState")->classInfo().name(),
                  c.alt ? "MainMenuStateAlt" : "MainMenuState");
    }
}

TEST_F(MainMenuTest, TheSettingsScreenPlaysItsWipesAndGoesBackToANewMainMenu) {
    defaultTransitions();
    NxG::switchState(make<RiloOptions>());
    frame();
    auto options = std::dynamic_pointer_cast<RiloOptions>(NxG::get_state());
    ASSERT_TRUE(options);
    // The main menu clears this flag in its create, while the settings screen leaves it raised.
    EXPECT_TRUE(NxTransitionableState::skipNextTransIn) << "left set for the next screen";
    EXPECT_TRUE(NxTransitionableState::skipNextTransOut);
    EXPECT_DOUBLE_EQ(options->loadIn->x, 0);
    EXPECT_EQ(options->loadIn->animation->get_name(), "transition");
    EXPECT_DOUBLE_EQ(options->loadOut->alpha, 0);
    runFor(1000);
    // Here the finished wipe leaves the member list, whereas the main menu kills its own.
    EXPECT_EQ(std::find(options->members->begin(), options->members->end(), options->loadIn),
              options->members->end())
        << "the in-wipe is taken off the screen";
    press(kEscape);
    frame();
    EXPECT_DOUBLE_EQ(options->loadOut->alpha, 1);
    for (int i = 0; i < 240 && NxG::get_state() == options; ++i)
        frame();
    EXPECT_TRUE(std::dynamic_pointer_cast<MainMenuState>(NxG::get_state()));
    // The cast above would also accept the alternative menu, which derives from MainMenuState, so
    // that one is ruled out separately.
    EXPECT_FALSE(std::dynamic_pointer_cast<MainMenuStateAlt>(NxG::get_state()));
}
