// The five play options of a song in progress across the ways a song is left: through the
// pause screen's exit, the game-over screen's back key and the end of a replay's playback;
// and the hit window that the safe frames give.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "nexus/math/NxRandom.h"
#include "source/FreeplayState.h"
#include "source/GameOverSubstate.h"
#include "source/PauseSubState.h"
#include "source/Replay.h"
#include "tests/source/PlayInputFixture.h"

// Saved settings and, for a replay, the replay's own fields go in first; startPlay then turns them
// into the PlayStateChangeables statics that the tests read. The first test takes a snapshot of
// the statics once a song runs, leaves the song and compares. The second looks at the trace lines
// written while a song starts. Both tests write to the shared save, so each ends by putting values
// back.
class PlayOptions : public PlayInputFixture {
protected:
    static constexpr int kEscape = 27, kEnter = 13;

    // The tuple copies the statics, so a snapshot stays as it was when they change later. Expected
    // tuples must follow this order.
    static auto options() {
        return std::tuple(PlayStateChangeables::useDownscroll, PlayStateChangeables::safeFrames,
                          PlayStateChangeables::scrollSpeed, PlayStateChangeables::botPlay,
                          PlayStateChangeables::Optimize);
    }
};

TEST_F(PlayOptions, LeavingASongKeepsThemButAReplaysEndResetsThree) {
    enum class Way { Pause, GameOver, ReplayEnd };
    struct Case {
        const char* name;
        Way way;
        bool replay;
    };
    for (const Case& c :
         {Case{"pause, played", Way::Pause, false}, Case{"pause, replay", Way::Pause, true},
          Case{"game over, played", Way::GameOver, false}, Case{"game over, replay", Way::GameOver, true},
          Case{"end of a replay", Way::ReplayEnd, true}}) {
        SCOPED_TRACE(c.name);
        // Apart from botplay, these differ from the values put back at the end, so an option that
        // was reset can be told from one that was kept.
        for (const auto& [key, value] :
             std::initializer_list<std::pair<const char*, rt::Dynamic>>{{"downscroll", true},
                                                                        {"frames", Int(7)},
                                                                        {"scrollSpeed", Float(2.5)},
                                                                        {"botplay", false},
                                                                        {"optimize", true}})
            NxG::save->data.set(key, value);
        PlayState::loadRep = c.replay;
        PlayState::rep = c.replay ? make<Replay>("na") : nullptr;
        // The replay's 4 safe frames against the saved 7 show which source is in force.
        if (c.replay) {
            PlayState::rep->replay.set("isDownscroll", true);
            PlayState::rep->replay.set("sf", Int(4));
        }
        Ref<PlayState> state = startPlay(chart());
        ASSERT_TRUE(state);
        // Taken after the start because a replay has already changed the options by then: safe
        // frames are 4 and botplay is true.
        const auto before = options();
        EXPECT_EQ(PlayStateChangeables::safeFrames, c.replay ? 4 : 7);
        EXPECT_EQ(PlayStateChangeables::botPlay, c.replay);

        if (c.way == Way::Pause) {
            // The pause screen is picked at random; this seed gives the PauseSubState that the
            // cast below needs.
            NxG::random->set_internalSeed(424242);
            press(kEscape);
            // The key goes down on the first frame and up on the second.
            frames(2);
            auto screen = std::dynamic_pointer_cast<PauseSubState>(state->subState);
            ASSERT_TRUE(screen);
            screen->changeSelection(2);
            press(kEnter);
            frames(2);
        } else if (c.way == Way::GameOver) {
            state->health = 0;
            frames(2);
            ASSERT_TRUE(std::dynamic_pointer_cast<GameOverSubstate>(state->subState));
            press(kEscape);
            frames(2);
        } else {
            state->endSong();
            frame();
        }
        EXPECT_TRUE(std::dynamic_pointer_cast<FreeplayState>(NxG::get_state()));
        EXPECT_FALSE(PlayState::loadRep);
        // Downscroll, scroll speed and botplay fall back to false, 1 and false, while the replay's
        // 4 safe frames remain.
        if (c.way == Way::ReplayEnd)
            EXPECT_EQ(options(), std::tuple(false, 4, Float(1), false, true))
                << "safe frames and optimize stay";
        else
            EXPECT_EQ(options(), before);
        EXPECT_EQ(NxG::save->data.get("downscroll"), rt::Dynamic(true)) << "the settings are never written";
        EXPECT_EQ(NxG::save->data.get("scrollSpeed"), rt::Dynamic(Float(2.5)));
    }
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, rt::Dynamic>>{
             {"downscroll", false}, {"frames", Int(10)}, {"scrollSpeed", Float(1)}, {"optimize", false}})
        NxG::save->data.set(key, value);
}

TEST_F(PlayOptions, SafeFramesGiveTheHitWindow) {
    struct Case {
        Int frames;
        const char* calc;
    };
    // Ten frames at 60 a second last 166.67 ms, hence 166; none leave no window.
    for (const Case& c : {Case{10, "SF CALC: 166"}, Case{0, "SF CALC: 0"}}) {
        SCOPED_TRACE(c.frames);
        NxG::save->data.set("frames", c.frames);
        // Otherwise a line from the previous case could satisfy this one.
        traces.clear();
        startPlay(chart(), false);
        EXPECT_EQ(PlayStateChangeables::safeFrames, c.frames);
        EXPECT_TRUE(traced(c.calc));
        EXPECT_TRUE(traced("uh " + std::to_string(c.frames)));
    }
    NxG::save->data.set("frames", Int(10));
}
