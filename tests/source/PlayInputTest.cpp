// Key input and hit detection on small charts: stacked notes, sustain-only lanes, ghost
// tapping, auto-repeat and release, a key held through a focus change, binds over arrows, the
// bot's receptors; the replay look-up at the file's precision; the helpers reachable by name.

#include <gtest/gtest.h>

#include <cmath>

#include "nexus/animation/NxAnimationController.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "source/Replay.h"
#include "source/ReplayIndex.h"
#include "source/VeskEngineData.h"
#include "tests/source/PlayInputFixture.h"

namespace {

std::string inputAnimOf(const NxSprite& sprite) {
    return sprite.animation->_curAnim ? sprite.animation->get_name().value_or("") : "";
}

} // namespace

class PlayInput : public PlayInputFixture {};

TEST_F(PlayInput, StackedNoteUnder2MsIsRemoved) {
    for (Float gap : {Float(1), Float(2)}) {
        SCOPED_TRACE(gap);
        rt::Dynamic c = chart();
        note(c, 1000, 0);
        note(c, 1000 + gap, 0);
        Ref<PlayState> state = startPlay(c);
        until(990);
        ASSERT_EQ(liveInLane(*state, 0), 2);
        keyDown(kLeft);
        EXPECT_EQ(liveInLane(*state, 0), gap < 2 ? 0 : 1);
        EXPECT_EQ(state->combo, 1);
        EXPECT_EQ(PlayState::sicks, 1);
        EXPECT_EQ(traced("found a stacked/really close note"), gap < 2);
        keyUp(kLeft);
        traces.clear();
        PlayState::sicks = 0;
    }
}

TEST_F(PlayInput, SustainPiecesAloneTakeNoPress) {
    NxG::save->data.set("ghost", false);
    rt::Dynamic c = chart();
    note(c, 1000, 1, 900);
    Ref<PlayState> state = startPlay(c);
    until(1400); // the head went by unhit; its pieces are in their windows
    bool pieceHittable = false;
    state->notes->forEachAlive([&](const Ref<Note>& n) { pieceHittable |= n->isSustainNote && n->canBeHit; });
    ASSERT_TRUE(pieceHittable);
    const Float health = state->health;
    const Int misses = PlayState::misses, score = state->songScore, played = state->totalPlayed;
    keyDown(kDown);
    EXPECT_EQ(state->health, health);
    EXPECT_EQ(PlayState::misses, misses);
    EXPECT_EQ(state->songScore, score);
    EXPECT_EQ(state->totalPlayed, played);
}

TEST_F(PlayInput, EmptyPressCostsAMissOnlyWithoutGhostTappingAfterTheStart) {
    for (bool ghost : {false, true}) {
        SCOPED_TRACE(ghost);
        NxG::save->data.set("ghost", ghost);
        rt::Dynamic c = chart();
        note(c, 5000, 3);
        Ref<PlayState> state = startPlay(c, false);
        frames(30); // in the countdown
        keyDown(kLeft);
        keyUp(kLeft);
        EXPECT_EQ(PlayState::misses, 0);
        EXPECT_EQ(state->health, 1);
        until(300);
        keyDown(kLeft);
        EXPECT_EQ(PlayState::misses, ghost ? 0 : 1);
        EXPECT_DOUBLE_EQ(state->health, ghost ? 1 : 0.9);
        EXPECT_EQ(state->songScore, ghost ? 0 : -10);
        ASSERT_FALSE(state->replayAna->anaArray.empty());
        EXPECT_EQ(state->replayAna->anaArray.back()->hitJudge, ghost ? "miss" : "shit");
        keyUp(kLeft);
    }
}

TEST_F(PlayInput, RepeatIgnoredReleaseClearsWhilePausedBindsBeatArrows) {
    Ref<PlayState> state = startPlay(chart());
    keyDown(kRight);
    keyDown(kRight);
    EXPECT_TRUE(state->keys[3]);
    EXPECT_TRUE(traced("ur already holding RIGHT"));
    EXPECT_EQ(state->replayAna->anaArray.size(), 1u) << "the repeat is no press";
    state->paused = true;
    keyUp(kRight);
    EXPECT_FALSE(state->keys[3]);
    keyDown(kRight);
    EXPECT_FALSE(state->keys[3]) << "no press while paused";
    state->paused = false;

    NxG::save->data.set("leftBind", "DOWN");
    keyDown(kDown);
    EXPECT_EQ(state->keys, (std::vector<Bool>{true, false, false, false}));
    keyUp(kDown);
    EXPECT_FALSE(state->keys[0]);
    NxG::save->data.set("leftBind", "A");

    keyDown(112); // F1: neither an arrow nor bound
    EXPECT_TRUE(traced("couldn't find a keybind with the code F1"));
    EXPECT_EQ(state->keys, (std::vector<Bool>{false, false, false, false}));
}

// A key held through a focus round trip is no press for the song, whose play screen leaves
// autoPause off: its repeats, after the return or read before the focus-in, reach neither the key
// manager nor the play screen's own key handler, after the platform's up with the loss; once let
// go, the next press acts.
TEST_F(PlayInput, AKeyHeldThroughAFocusRoundTripIsNoPressForTheSong) {
    for (const bool repeatBeforeFocusIn : {false, true}) {
        SCOPED_TRACE(repeatBeforeFocusIn ? "a repeat read before the focus-in" : "repeats after the return");
        Ref<PlayState> state = startPlay(chart());
        ASSERT_FALSE(NxG::autoPause) << "as the play screen's video handler leaves it";
        keyDown(kRight);
        frame();
        const size_t presses = state->replayAna->anaArray.size();
        ASSERT_EQ(presses, 1u);
        keyUp(kRight); // the platform's, as the focus goes
        harness.stage->onFocusLost();
        frames(5);
        if (repeatBeforeFocusIn) {
            keyDown(kRight);
            frame();
        }
        harness.stage->onFocusGained({*app::keyFromCode(kRight)});
        for (int repeat = 0; repeat < 3; ++repeat) {
            keyDown(kRight);
            frame();
            EXPECT_FALSE(NxG::keys->pressed->get_RIGHT());
        }
        EXPECT_EQ(state->replayAna->anaArray.size(), presses) << "the hold pressed again";
        EXPECT_FALSE(state->keys[3]);
        keyUp(kRight);
        frame();
        keyDown(kRight);
        frame();
        EXPECT_EQ(state->replayAna->anaArray.size(), presses + 1) << "the press after its up";
        EXPECT_TRUE(NxG::keys->justPressed->get_RIGHT());
        keyUp(kRight);
        frame();
    }
}

TEST_F(PlayInput, BotPlayHitsEverythingAndLeavesTheReceptorsStatic) {
    NxG::save->data.set("botplay", true);
    rt::Dynamic c = chart();
    for (Int lane = 0; lane < 4; ++lane)
        note(c, 1000 + 300 * lane, lane);
    Ref<PlayState> state = startPlay(c);
    ASSERT_TRUE(PlayStateChangeables::botPlay);
    for (int guard = 0; Conductor::songPosition < 2400; ++guard) {
        ASSERT_LT(guard, 4000) << "the song advances";
        frame();
        ASSERT_EQ(state->keys, (std::vector<Bool>{false, false, false, false}));
        PlayState::playerStrums->forEach(
            [](const Ref<NxSprite>& r) { ASSERT_EQ(inputAnimOf(*r), "static"); });
    }
    EXPECT_EQ(PlayState::sicks, 4);
    EXPECT_EQ(PlayState::misses, 0);
    EXPECT_EQ(state->songScore, 4 * 350);
}

TEST_F(PlayInput, HelpersByName) {
    Ref<PlayState> state = startPlay(chart(), false);
    struct Case {
        Int notes;
        Int presses;
    };
    for (Case c : {Case{0, 0}, Case{1, 2}, Case{3, 3}}) {
        std::vector<Ref<Note>> made;
        for (Int i = 0; i < c.notes; ++i)
            made.push_back(liveNote(*state, 500, i));
        EXPECT_EQ(state->getKeyPresses(nullptr), c.presses) << c.notes;
        for (const Ref<Note>& n : made)
            state->notes->remove(n, true);
    }
    EXPECT_EQ(state->getKey(37), std::optional<std::string>("LEFT"));
    EXPECT_EQ(state->getKey(-7), std::nullopt);
    EXPECT_TRUE(state->NearlyEquals(10.04, 19.9));
    EXPECT_FALSE(state->NearlyEquals(10, 20));
    EXPECT_TRUE(state->NearlyEquals(1, 1.2, 0.25));
}

// The file keeps 15 significant digits: a 130 BPM step lies between two of them.
TEST_F(PlayInput, ReplayLookUpAtTheFilesPrecision) {
    Ref<PlayState> state = startPlay(chart(), false);
    const Float step = 60000.0 / 130 / 4; // 115.384615384615...
    auto rep = make<Replay>("na");
    rt::Dynamic songNotes = rt::Dynamic::array();
    songNotes.push(rt::Dynamic::array({Float(50), Float(0), Int(0), Float(3)}));
    songNotes.push(rt::Dynamic("not an entry"));
    songNotes.push(rt::Dynamic::array({Float(115.384615384615), Float(0), Int(1), Float(-4)}));
    rep->replay.set("songNotes", songNotes);
    PlayState::rep = rep;
    EXPECT_EQ(state->findByTimeIndex(step), 2);
    EXPECT_EQ(state->findByTime(step).at(3).toFloat(), -4);
    EXPECT_EQ(state->findByTimeIndex(50), 0);
    EXPECT_EQ(state->findByTimeIndex(115.3846153846), -1);
    EXPECT_TRUE(state->findByTime(7).isNull());
    rep->replay.set("songNotes", rt::Dynamic());
    EXPECT_EQ(state->findByTimeIndex(50), -1);
}

// Playback asks for every live note on every frame: the replay is read once, however long it
// is, and the answers are the first entry at the file's precision, as a walk would find it.
TEST_F(PlayInput, ReplayLookUpsReadTheReplayOnce) {
    Ref<PlayState> state = startPlay(chart(), false);
    auto rep = make<Replay>("na");
    rt::Dynamic songNotes = rt::Dynamic::array();
    const size_t count = 20000;
    for (size_t i = 0; i < count; ++i)
        songNotes.push(rt::Dynamic::array({Float(i) * 150 + 0.1, Float(0), Int(i % 4), Float(3)}));
    songNotes.setAt(7, rt::Dynamic::array({Float(150), Float(0), Int(0), Float(1)}));
    songNotes.setAt(9, rt::Dynamic::array({Float(150), Float(0), Int(0), Float(2)}));
    songNotes.setAt(11, rt::Dynamic::array({-0.0, Float(0), Int(0), Float(2)}));
    songNotes.setAt(12, rt::Dynamic::array({std::nan(""), Float(0), Int(0), Float(2)}));
    songNotes.setAt(13, rt::Dynamic::array({rt::Dynamic("300"), Float(0), Int(0), Float(2)}));
    rep->replay.set("songNotes", songNotes);
    PlayState::rep = rep;

    struct Case {
        Float time;
        Int index;
    } cases[] = {{150, 7},   {0, 11},
                 {-0.0, 11}, {std::nan(""), -1},
                 {300, -1},  {150 * 5 + 0.1, 5},
                 {0.1, 0},   {150.0 * 19999 + 0.1, 19999},
                 {1e300, -1}};
    const size_t before = ReplayIndex::entriesRead;
    for (int frame = 0; frame < 120; ++frame)
        for (const Case& c : cases)
            ASSERT_EQ(state->findByTimeIndex(c.time), c.index) << c.time;
    EXPECT_EQ(ReplayIndex::entriesRead - before, count) << "one read of each entry for 1,080 look-ups";

    // Another replay's list is read afresh.
    rep->replay.set("songNotes",
                    rt::Dynamic::array({rt::Dynamic::array({Float(150), Float(0), Int(0), Float(9)})}));
    EXPECT_EQ(state->findByTimeIndex(150), 0);
    EXPECT_EQ(ReplayIndex::entriesRead - before, count + 1);
}
