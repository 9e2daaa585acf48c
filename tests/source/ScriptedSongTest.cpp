// The pack's scripted song played whole, headless, with bot play: its script loads and every
// callback runs, every note of the player is hit, no script error is traced, and the
// background video it starts decodes frames while it is shown; one frame of the chorus, with
// the script's effects on screen, is compared with its golden image. Then bot play at low
// frame rates: the same song (its script places the notes, a step behind the clock) played
// whole at 20 and 30 frames a second, evenly and as a loaded machine gives them, mostly short
// frames and now and then one that stalls for longer than the hit window. Every note is hit
// and every hold held, whatever the frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nexus/math/NxRandom.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Matrix.h"
#include "platform/display/Stage.h"
#include "platform/webm/WebmPlayer.h"
#include "runtime/Error.h"
#include "source/Note.h"
#include "source/PlayStateChangeables.h"
#include "source/WebmHandler.h"
#include "tests/platform/display/GLContext.h"
#include "tests/source/PlayScreenFixture.h"
#include "tests/support/GoldenImage.h"

namespace {

class ScriptedSong : public PlayScreenFixture {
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

    // Half size, so the golden image stays small.
    static Ref<display::BitmapData> halfShot(display::Stage& stage) {
        const Ref<display::BitmapData> full = stage.renderToBitmapData();
        auto half = make<display::BitmapData>(full->width / 2, full->height / 2, false, 0xff000000u);
        const auto matrix = make<display::Matrix>();
        matrix->scale(0.5, 0.5);
        half->draw(*full, matrix.get(), nullptr, std::nullopt, nullptr, true);
        return half;
    }
};

TEST_F(ScriptedSong, AdorePlaysItsScriptAndVideoToTheEndWithBotPlay) {
    if (!glReady()) GTEST_SKIP() << "no GL 3.3 context for the chorus picture: " << SDL_GetError();
    NxG::save->data.set("botplay", true);
    handOver("adore", 0);
    PlayState::isStoryMode = false;
    NxG::random->set_internalSeed(424242); // the combo digits fly the same way in every run
    testing::internal::CaptureStderr();
    Ref<PlayState> state = enter();
    ASSERT_TRUE(state);
    ASSERT_TRUE(PlayState::luaModchart) << "the song's script is loaded";
    ASSERT_TRUE(PlayStateChangeables::botPlay);

    Int playerNotes = 0;
    for (const Ref<Note>& note : state->unspawnNotes)
        if (note->mustPress && !note->isSustainNote) ++playerNotes;
    ASSERT_GT(playerNotes, 0);

    const char* const counters[] = {"beats", "steps", "updates", "hits", "misses", "turns"};
    std::map<std::string, double> counted;
    std::set<Int> videoFrames;
    bool videoShown = false, shot = false;
    const double chorusMs = 101 * 60000.0 / 130; // mid-chorus, the HUD turned furthest
    for (int guard = 0; guard < 120 * 120 && NxG::get_state() == state; ++guard) {
        frame();
        if (const Ref<ModchartState> script = PlayState::luaModchart)
            for (const char* name : counters)
                counted[name] = script->getVar(name, "float").toFloat();
        if (state->useVideo && !state->removedVideo && PlayState::webmHandler &&
            PlayState::webmHandler->webm) {
            videoShown = true;
            videoFrames.insert(Int(PlayState::webmHandler->webm->currentFrame()));
        }
        if (!shot && Conductor::songPosition >= chorusMs) {
            shot = true;
            SCOPED_TRACE("the chorus: the HUD turned and zoomed, the spark up, receptors swayed");
            EXPECT_NE(state->camHUD->angle, 0);
            EXPECT_GT(state->camHUD->zoom, 1);
            ASSERT_TRUE(glReady());
            expectMatchesGolden(*halfShot(*harness.stage), "source/scripted_song_chorus.png");
        }
    }
    const std::string alerts = testing::internal::GetCapturedStderr();
    EXPECT_NE(NxG::get_state(), state) << "the song ended";
    EXPECT_TRUE(shot);
    EXPECT_EQ(alerts.find("Modcharts"), std::string::npos) << alerts;
    for (const std::string& line : traced)
        EXPECT_EQ(line.find("LUA"), std::string::npos) << line;

    EXPECT_GE(counted["beats"], 130) << "beatHit";
    EXPECT_GE(counted["steps"], 4 * 130) << "stepHit";
    EXPECT_GT(counted["updates"], counted["steps"]) << "update, every frame";
    EXPECT_GE(counted["hits"], playerNotes) << "playerOneSing for every note";
    EXPECT_EQ(counted["misses"], 0) << "playerOneMiss";
    EXPECT_GT(counted["turns"], 0) << "playerOneTurn";
    EXPECT_EQ(PlayState::misses, 0);
    EXPECT_GE(PlayState::sicks + PlayState::goods + PlayState::bads + PlayState::shits, playerNotes);

    EXPECT_TRUE(videoShown);
    EXPECT_GE(videoFrames.size(), 10u) << "the video decodes frames while it is shown";
}

// A suite of its own, so that ctest runs it beside the rest.
class BotPlayFrameRate : public ScriptedSong {};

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
