// Bot play at low frame rates: the pack's scripted song (its script places the notes, a step
// behind the clock) played whole with bot play at 20 and 30 frames a second, evenly and as a
// loaded machine gives them, mostly short frames and now and then one that stalls for longer
// than the hit window. Every note is hit and every hold held, whatever the frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/Error.h"
#include "source/Note.h"
#include "source/PlayStateChangeables.h"
#include "tests/source/PlayScreenFixture.h"

namespace {

class BotPlayFrameRate : public PlayScreenFixture {
protected:
    std::vector<std::string> traced;
    rt::TraceSink oldSink;

    void SetUp() override {
        PlayScreenFixture::SetUp();
        oldSink = rt::setTraceSink([this](const std::string& line) { traced.push_back(line); });
    }
    void TearDown() override {
        rt::setTraceSink(oldSink);
        NxG::save->data.set("botplay", false);
        PlayStateChangeables::botPlay = false;
        PlayScreenFixture::TearDown();
    }
    Int tracedCount(const std::string& text) const {
        return Int(std::count_if(traced.begin(), traced.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }
};

TEST_F(BotPlayFrameRate, EveryNoteAndHoldIsHitAtTwentyAndThirtyFramesASecond) {
    struct Case {
        int fps;
        double stallMs; // every eighth frame; the other seven make up the average
    };
    for (const Case& c : {Case{20, 0}, Case{30, 0}, Case{20, 250}, Case{30, 180}}) {
        SCOPED_TRACE(testing::Message() << c.fps << " frames a second, stalls of " << c.stallMs << " ms");
        traced.clear();
        NxG::save->data.set("botplay", true);
        handOver("adore", 0);
        PlayState::isStoryMode = false;
        Ref<PlayState> state = enter();
        ASSERT_TRUE(state);
        ASSERT_TRUE(PlayState::luaModchart) << "the script places the notes";
        ASSERT_TRUE(PlayStateChangeables::botPlay);
        Int heads = 0, pieces = 0;
        for (const Ref<Note>& note : state->unspawnNotes)
            if (note->mustPress) ++(note->isSustainNote ? pieces : heads);
        ASSERT_GT(pieces, 0) << "the song has holds";

        const double period = 1000.0 / c.fps;
        const double shortFrame = c.stallMs > 0 ? (8 * period - c.stallMs) / 7 : period;
        Float lowest = state->health;
        for (int frame = 0; frame < c.fps * 200 && NxG::get_state() == state; ++frame) {
            now += frame % 8 == 7 && c.stallMs > 0 ? c.stallMs : shortFrame;
            harness.frameAt(now);
            lowest = std::min(lowest, state->health);
        }
        EXPECT_NE(NxG::get_state(), state) << "the song ended";
        EXPECT_EQ(PlayState::misses, 0);
        EXPECT_EQ(tracedCount("hold fell over"), 0);
        EXPECT_GE(lowest, 1) << "no health lost";
        EXPECT_EQ(PlayState::sicks + PlayState::goods + PlayState::bads + PlayState::shits, heads);
    }
}

} // namespace
