// A chart of thousands of notes within 30 ms, played through the play screen's own frames (one
// slow frame over the cluster, or the engine's short steps), by the bot or by nobody: the work
// of a frame is counted, not timed. The live notes stay within their bound however many come
// in the next 3.5 s; the display objects a frame makes, the slots the groups look at and the
// notes a slow frame's passes take grow with what is shown, not with the notes; every note of
// the player is judged once.

#include <gtest/gtest.h>

#include <map>

#include "source/PlayStateChangeables.h"
#include "tests/source/PlayInputFixture.h"

namespace {

class DenseChart : public PlayInputFixture {
protected:
    static constexpr Float kCluster = 6000; // ms

    void TearDown() override {
        NxG::save->data.set("botplay", false);
        PlayInputFixture::TearDown();
    }

    // count notes at distinct times within 30 ms, the player's on every lane; with both
    // singers every other note is the opponent's, and four of the player's are holds.
    static rt::Dynamic denseChart(Int count, bool bothSingers) {
        rt::Dynamic c = chart(4);
        for (Int i = 0; i < count; ++i) {
            const bool opponent = bothSingers && i % 2 == 1;
            const Float length = bothSingers && i % 500 == 0 ? 600 : 0;
            note(c, kCluster + i * 30.0 / count, opponent ? 4 + i % 4 : i % 4, length);
        }
        return c;
    }

    static Int liveNotes(const PlayState& state) {
        Int count = 0;
        state.notes->forEachAlive([&](const Ref<Note>&) { ++count; });
        return count;
    }
    static Int stateMembers(const PlayState& state) {
        Int count = 0;
        for (const Ref<NxBasic>& member : *state.members)
            if (member) ++count;
        return count;
    }
};

TEST_F(DenseChart, AFramesWorkGrowsWithWhatIsShownNotWithTheNotesDue) {
    struct Case {
        const char* name;
        double frameMs; // 0: the engine's own step
        bool bot, bothSingers;
    };
    const Case cases[] = {
        {"bot play, one frame of 0.5 s over the cluster", 500, true, false},
        {"bot play, short steps", 0, true, false},
        {"bot play, both singers and holds, short steps", 0, true, true},
        {"nobody plays, short steps", 0, false, false},
    };
    for (const Case& c : cases) {
        std::map<Int, Int> membersMadeBy; // notes -> the most display objects added in the cluster
        for (Int count : {1000, 3000}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " notes");
            NxG::save->data.set("botplay", c.bot);
            PlayState::misses = PlayState::sicks = 0;
            Ref<PlayState> state = startPlay(denseChart(count, c.bothSingers));
            ASSERT_TRUE(state && state->songStarted);
            state->cannotDie = true; // nobody plays: the misses would end it

            std::vector<Ref<Note>> player, opponent;
            auto collect = [&](const Ref<Note>& n) { (n->mustPress ? player : opponent).push_back(n); };
            state->notes->forEach(collect);
            for (const Ref<Note>& n : state->unspawnNotes)
                collect(n);

            // The whole cluster is within the lead, yet only so many notes are live.
            until(kCluster - 1000);
            EXPECT_LE(liveNotes(*state), PlayState::kMostLiveNotes);
            EXPECT_GE(liveNotes(*state), PlayState::kMostLiveNotes) << "the bound is reached";

            const Int membersBefore = stateMembers(*state);
            Int mostMembers = membersBefore;
            // Slots looked at in the frames that judge the cluster (before the pop-ups fade).
            std::uint64_t probes = 0;
            const std::uint64_t passedBefore = PlayState::notesPassed;
            while (Conductor::songPosition < kCluster + 1000 && NxG::get_state() == state) {
                const bool judging = Conductor::songPosition < kCluster + 100;
                const std::uint64_t probesBefore = NxTypedGroupBase::slotProbes;
                if (c.frameMs > 0 && Conductor::songPosition > kCluster - 100) {
                    now += c.frameMs;
                    harness.frameAt(now);
                } else {
                    frame();
                }
                mostMembers = std::max(mostMembers, stateMembers(*state));
                if (judging) probes += NxTypedGroupBase::slotProbes - probesBefore;
            }
            ASSERT_EQ(NxG::get_state(), state);
            membersMadeBy[count] = mostMembers - membersBefore;
            // The slow frame's walk stops fewer times the more notes are live at its stops:
            // its passes take a bounded number of notes, not the live notes at every note time.
            if (c.frameMs > 0) {
                EXPECT_LE(PlayState::notesPassed - passedBefore, std::uint64_t(200000))
                    << "notes taken by the passes";
            }

            // Adds and removes look at a few slots each: no search through the live notes.
            EXPECT_LE(probes, std::uint64_t(20 * count)) << probes << " slots looked at";
            EXPECT_LE(mostMembers - membersBefore, 300) << "display objects of the hits";

            // Every note of the player judged once, the opponent's sung.
            std::map<Float, Int> recorded, expected;
            for (const rt::Dynamic& entry : state->saveNotes)
                ++recorded[entry.at(0).toFloat()];
            Int heads = 0;
            for (const Ref<Note>& n : player) {
                if (!n->isSustainNote) ++heads;
                if (c.bot || !n->isSustainNote) ++expected[n->strumTime];
            }
            EXPECT_EQ(recorded, expected);
            EXPECT_EQ(c.bot ? PlayState::sicks : PlayState::misses, heads);
            for (const Ref<Note>& n : opponent)
                EXPECT_TRUE(n->wasGoodHit) << n->strumTime;
            EXPECT_EQ(liveNotes(*state), 0);
        }
        EXPECT_LE(membersMadeBy[3000], membersMadeBy[1000] + 20)
            << c.name << ": the same, whatever the notes";
    }
}

} // namespace
