// The title screen's three hidden key sequences, typed with other keys between their keys: the
// hidden video screen, the other main menu, and the hidden song started straight away with
// its confirmation sound stacked on every frame until the play screen comes (its chart read
// once).

#include <gtest/gtest.h>

#include "nexus/input/keyboard/NxKey.h"
#include "runtime/Reflect.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "tests/source/TitleFixture.h"

namespace {

using TitleStateHidden = TitleRun;

} // namespace

// Both sequences run in one game, so the second case also shows that a title screen made later in
// the run starts its counters afresh.
TEST_F(TitleStateHidden, EachSequenceCompletesThroughOtherKeysAndLeadsOnward) {
    struct Case {
        const char* leadsTo;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"CrashState", {NxKey::Q, NxKey::R, NxKey::T, NxKey::I, NxKey::L, NxKey::B, NxKey::B, NxKey::O}},
        {"MainMenuStateAlt", {NxKey::M, NxKey::K, NxKey::E, NxKey::Q, NxKey::T, NxKey::N, NxKey::U}},
    };
    run([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.leadsTo);
            // The first case uses the title that run() waited for. The second finds the screen the
            // first one led to, so it switches to a new title and allows 3000 ms of clock for it
            // to appear.
            if (!title()) {
                NxG::switchState(make<TitleState>());
                until(now() + 3000, [&] { return title() != nullptr; });
            }
            Ref<TitleState> screen = title();
            ASSERT_TRUE(screen);
            // The title's scene is built a second after its creation, so 1100 ms gets past that
            // before the first key.
            until(now() + 1100);
            for (int key : c.keys)
                press(key);
            // The finished sequence stands at 4 and the other still at 0, read from the old
            // screen, which the Ref keeps alive through the switch.
            EXPECT_EQ(screen->rilu, c.leadsTo == std::string("CrashState") ? 4 : 0);
            EXPECT_EQ(screen->altMenuCount, c.leadsTo == std::string("MainMenuStateAlt") ? 4 : 0);
            EXPECT_EQ(screen->tenvar, 1) << "the T typed in passing";
            until(now() + 1000, [&] { return state() != screen; });
            ASSERT_TRUE(state());
            EXPECT_EQ(state()->classInfo().name(), c.leadsTo);
        }
    });
}

TEST_F(TitleStateHidden, TheHiddenSongStartsWithItsSoundStackedEveryFrame) {
    // Cleared first, so the "week1" expected at the end can only have been set during this run.
    Paths::currentLevel.reset();
    run([&] {
        Ref<TitleState> screen = title();
        until(now() + 1100);
        press(NxKey::T);
        press(NxKey::Q);
        EXPECT_EQ(soundsPlaying(1.0), 0);
        press(NxKey::V);
        EXPECT_EQ(screen->tenvar, 2);
        EXPECT_EQ(PlayState::SONG.get("song").toString(), "Infinite");
        EXPECT_FALSE(PlayState::isStoryMode);
        EXPECT_EQ(PlayState::storyDifficulty, 1);
        EXPECT_EQ(PlayState::storyWeek, 1);
        // Holds the chart object itself: a second read would build another one, which
        // sameReference tells apart even with equal contents.
        const rt::Dynamic chart = PlayState::SONG;
        // The count is taken after the frame V went down in; if it is 1, two more frames must make
        // it 3.
        const int first = soundsPlaying(1.0);
        EXPECT_GE(first, 1);
        frame();
        frame();
        EXPECT_EQ(soundsPlaying(1.0), first + 2) << "one more each frame";
        until(now() + 3000, [&] { return state() != screen; });
        EXPECT_TRUE(rt::cast<PlayState>(state()));
        EXPECT_TRUE(PlayState::SONG.sameReference(chart)) << "the chart was read once, not on every frame";
        EXPECT_EQ(Paths::currentLevel, std::optional<std::string>("week1"));
    });
    // TitleStatics does not cover these statics, so they are put back here for later tests.
    PlayState::storyWeek = 0;
    PlayState::storyDifficulty = 1;
    PlayState::SONG = rt::Dynamic();
    Paths::currentLevel.reset();
}
