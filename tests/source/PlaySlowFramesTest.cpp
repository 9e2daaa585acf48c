// A song played on frames far slower than the engine's step (the headless clock jumps half a
// second or three seconds per frame, the music following it): every note is judged on the
// music's time, at its own time and in order, whether the bot plays or nobody does; the
// opponent sings every note; the song ends with its music, after its last note, and the
// replay holds every note. A frame of any length judges only the chart's notes, each once.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/display/Assets.h"
#include "platform/display/Sound.h"
#include "source/Paths.h"
#include "source/PlayStateChangeables.h"
#include "tests/source/PlayInputFixture.h"

namespace {

class SlowFrames : public PlayInputFixture {
protected:
    void TearDown() override {
        NxG::save->data.set("botplay", false);
        PlayInputFixture::TearDown();
    }

    // The Tutorial's music under a chart of both singers: from 1 s a note every step, the
    // singers in turn, two holds, and a last run of notes in the music's final second.
    static rt::Dynamic slowChart(Float musicMs) {
        const Float step = 150; // 100 BPM
        rt::Dynamic c = chart(Int(musicMs / 2400) + 1);
        for (Int i = 0; i < 48; ++i)
            note(c, 1000 + i * step, i % 2 == 0 ? i / 2 % 4 : 4 + i / 2 % 4); // 0-3 player, 4-7 opponent
        note(c, 9000, 1, 600);
        note(c, 9000, 6, 600);
        for (Int i = 0; i < 5; ++i)
            note(c, musicMs - 900 + i * step, i % 4);
        return c;
    }
};

TEST_F(SlowFrames, EveryNoteIsJudgedOnTheMusicsTimeAndTheSongEndsAfterItsLast) {
    const Ref<display::Sound> music = display::Assets::getSound(Paths::instPath("Tutorial"));
    ASSERT_TRUE(music && music->length > 20000) << "the Tutorial's music";
    struct Case {
        const char* name;
        double frameMs;
        bool bot;
    };
    for (const Case& c :
         {Case{"bot play, frames of 0.5 s", 500, true}, Case{"bot play, frames of 3 s", 3000, true},
          Case{"nobody plays, frames of 0.5 s", 500, false},
          Case{"nobody plays, frames of 3 s", 3000, false}}) {
        SCOPED_TRACE(c.name);
        NxG::save->data.set("botplay", c.bot);
        PlayState::misses = PlayState::sicks = 0;
        Ref<PlayState> state = startPlay(slowChart(music->length));
        ASSERT_TRUE(state && state->songStarted);
        ASSERT_EQ(PlayStateChangeables::botPlay, c.bot);
        state->cannotDie = true; // nobody plays: the misses would end it

        std::vector<Ref<Note>> player, opponent;
        auto collect = [&](const Ref<Note>& n) { (n->mustPress ? player : opponent).push_back(n); };
        state->notes->forEach(collect);
        for (const Ref<Note>& n : state->unspawnNotes)
            collect(n);
        std::map<Float, Int> heads, pieces; // of the player, by time
        for (const Ref<Note>& n : player)
            ++(n->isSustainNote ? pieces : heads)[n->strumTime];
        ASSERT_GT(pieces.size(), 0u);
        ASSERT_GE(heads.rbegin()->first, music->length - 300) << "a note in the music's last second";

        for (int i = 0; i < 1000 && NxG::get_state() == state; ++i) {
            now += c.frameMs;
            harness.frameAt(now);
        }
        ASSERT_NE(NxG::get_state(), state) << "the song ended";

        // The replay's entries: every note of the player once, in time order.
        std::map<Float, Int> recorded;
        Float last = -1;
        for (size_t k = 0; k < state->saveNotes.size(); ++k) {
            const rt::Dynamic& entry = state->saveNotes[k];
            const Float time = entry.at(0).toFloat();
            EXPECT_GE(time, last) << "in order, entry " << k;
            last = time;
            ++recorded[time];
            if (c.bot) {
                EXPECT_EQ(entry.at(3).toFloat(), 0) << "the bot's hit at the note's own time, " << time;
                EXPECT_EQ(state->saveJudge[k], "sick");
            } else {
                EXPECT_EQ(state->saveJudge[k], "miss") << time;
            }
        }
        std::map<Float, Int> expected = heads;
        if (c.bot)
            for (const auto& [time, count] : pieces)
                expected[time] += count;
        EXPECT_EQ(recorded, expected) << "every note of the player judged once";
        Int headCount = 0;
        for (const auto& entry : heads)
            headCount += entry.second;
        EXPECT_EQ(PlayState::misses, c.bot ? 0 : headCount);
        if (c.bot) {
            EXPECT_EQ(PlayState::sicks, headCount);
        }
        for (const Ref<Note>& n : opponent)
            EXPECT_TRUE(n->wasGoodHit) << "the opponent sang " << n->strumTime;
    }
}

// However far one frame jumps, the chart's walk stops only at the chart's notes: a jump of a
// billion seconds judges every note once and ends.
TEST_F(SlowFrames, AJumpOfAnyLengthJudgesEachNoteOnce) {
    NxG::save->data.set("botplay", true);
    rt::Dynamic c = chart(4);
    for (Int i = 0; i < 20; ++i)
        note(c, 1000 + i * 150, i % 8, i == 3 ? 450 : 0);
    Ref<PlayState> state = startPlay(c);
    ASSERT_TRUE(state && state->songStarted);
    auto live = [&] {
        Int count = 0;
        state->notes->forEachAlive([&](const Ref<Note>&) { ++count; });
        return count;
    };
    Int playerNotes = 0;
    for (const Ref<Note>& n : state->unspawnNotes)
        if (n->mustPress) ++playerNotes;
    state->notes->forEachAlive([&](const Ref<Note>& n) {
        if (n->mustPress) ++playerNotes;
    });
    ASSERT_GT(state->unspawnNotes.size() + size_t(live()), 20u) << "the pieces of the hold too";

    state->judgeChartUntil(1e12);
    EXPECT_TRUE(state->unspawnNotes.empty());
    EXPECT_EQ(live(), 0);
    EXPECT_EQ(Int(state->saveNotes.size()), playerNotes);
    for (const rt::Dynamic& entry : state->saveNotes)
        EXPECT_EQ(entry.at(3).toFloat(), 0);
    EXPECT_EQ(state->chartJudgedTo, 1e12);
}

} // namespace
