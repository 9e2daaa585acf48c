// The video screens over the fake libVLC in a running headless game: the family's table
// (week rule, fade, video and next state), the credits back to the main menu, and the
// hidden video starting again after every end and every failure, one libVLC instance at a
// time.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/NxState.h"
#include "nexus/util/NxTimer.h"
#include "nexus/util/NxTimerManager.h"
#include "runtime/Error.h"
#include "source/CrashState.h"
#include "source/CutsceneState.h"
#include "source/CutsceneThreeState.h"
#include "source/CutsceneTwoState.h"
#include "source/EndingState.h"
#include "source/MP4Handler.h"
#include "source/MainMenuState.h"
#include "source/PlayState.h"
#include "tests/nexus/GameHarness.h"
#include "tests/support/FakeVlcBackend.h"

using vlc::PlayerEvent;

namespace {

class IdleState : public NxState {
    RT_CLASS(IdleState)
};
RT_REFLECT(IdleState, "CutsceneStatesTest.IdleState", NxState) {
    r.factory();
}

template <class T> bool is(const Ref<NxState>& state) {
    return std::dynamic_pointer_cast<T>(state) != nullptr;
}

class CutsceneStatesTest : public ::testing::Test {
protected:
    FakeVlcGuard fake;
    GameHarness harness;
    std::vector<std::string> messages; // trace lines without their source position
    rt::TraceSink oldSink;
    Int oldWeek = PlayState::storyWeek;

    void SetUp() override {
        harness.start(&IdleState::staticClass());
        harness.headless.runFrames(1);
        oldSink = rt::setTraceSink([this](const std::string& line) {
            const size_t at = line.find(": ");
            messages.push_back(at == std::string::npos ? line : line.substr(at + 2));
        });
    }
    void TearDown() override {
        rt::setTraceSink(oldSink);
        // A requested play screen is never built: it would need a chart.
        cancelSwitch();
        NxTimer::globalManager->clear();
        MP4Handler::vlcBitmap = nullptr;
        MP4Handler::finishCallback = nullptr;
        PlayState::storyWeek = oldWeek;
    }

    // Switches to the screen and runs the step that creates it.
    Ref<NxState> open(const Ref<NxState>& screen) {
        messages.clear();
        fake->log.clear();
        NxG::switchState(screen);
        harness.headless.runFrames(1);
        EXPECT_EQ(NxG::get_state(), screen);
        return screen;
    }
    // The state a switch was requested to, null when none is pending.
    static Ref<NxState> requested() {
        return NxG::game->_requestedState != NxG::game->_state ? NxG::game->_requestedState : nullptr;
    }
    static void cancelSwitch() { NxG::game->_requestedState = NxG::game->_state; }
    bool traced(const std::string& message) const {
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
    // Runs frames until a switch is requested (at most two seconds of them).
    Ref<NxState> nextRequested() {
        for (int i = 0; i < 240 && !requested(); ++i)
            harness.headless.runFrames(1);
        return requested();
    }
    bool fadingIn() const {
        return NxG::camera->_fxFadeIn && NxG::camera->_fxFadeDuration == 0.8 &&
               !NxG::camera->_fxFadeCompleted;
    }
};

} // namespace

TEST_F(CutsceneStatesTest, TheFamilyTable) {
    struct Case {
        const char* what;
        std::function<Ref<NxState>()> make;
        Int week;
        bool weekTraced, fade;
        std::string video; // "" for none
        std::function<bool(const Ref<NxState>&)> next;
    };
    const auto cutscene = [](auto screen, const char* video) {
        return std::vector<Case>{
            {"week 0", screen, 0, true, false, "", is<PlayState>},
            {"week 1", screen, 1, true, true, std::string("assets/videos/") + video + ".mp4", is<PlayState>},
            {"week 2", screen, 2, true, true, "", nullptr},
        };
    };
    std::vector<Case> cases;
    for (auto& rows : {cutscene([] { return Ref<NxState>(make<CutsceneState>()); }, "loidcutscene"),
                       cutscene([] { return Ref<NxState>(make<CutsceneTwoState>()); }, "endurancecutscene"),
                       cutscene([] { return Ref<NxState>(make<CutsceneThreeState>()); }, "vocacutscene")})
        cases.insert(cases.end(), rows.begin(), rows.end());
    for (Int week : {0, 1, 4})
        cases.push_back({"credits", [] { return Ref<NxState>(make<EndingState>()); }, week, true, true,
                         "assets/videos/creditsend.mp4", is<MainMenuState>});
    cases.push_back({"hidden video", [] { return Ref<NxState>(make<CrashState>()); }, 3, false, false,
                     "assets/videos/tenvar.mp4", is<CrashState>});

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.what) + " in week " + std::to_string(c.week) + ", row " +
                     std::to_string(i));
        PlayState::storyWeek = c.week;
        const Ref<NxState> screen = open(c.make());
        EXPECT_EQ(!messages.empty() && messages.front() == std::to_string(c.week), c.weekTraced);
        EXPECT_EQ(fadingIn(), c.fade);
        const std::vector<std::string> media = fake->calls("media path");
        if (c.video.empty()) {
            EXPECT_TRUE(media.empty());
        } else {
            ASSERT_EQ(media.size(), 1u);
            EXPECT_EQ(media[0].substr(media[0].size() - c.video.size()), c.video);
            EXPECT_TRUE(traced(c.video)) << "the video path is traced";
        }
        if (c.week == 0 && c.video.empty()) {
            // Straight on to the song, before any video.
            EXPECT_TRUE(traced("ENDING"));
            EXPECT_TRUE(is<PlayState>(requested()));
            cancelSwitch();
            continue;
        }
        EXPECT_FALSE(requested());
        if (c.video.empty()) {
            EXPECT_FALSE(nextRequested()) << "nothing leads out";
            continue;
        }
        EXPECT_TRUE(c.next(MP4Handler::finishCallback)) << "the next screen is built with the video";
        fake->event(PlayerEvent::Playing);
        fake->event(PlayerEvent::EndReached);
        const Ref<NxState> next = nextRequested();
        EXPECT_EQ(next, MP4Handler::finishCallback);
        EXPECT_FALSE(traced("ENDING"));
        // Only the hidden video's next screen is cheap to build here; the others are left requested.
        if (!is<CrashState>(next)) cancelSwitch();
        harness.headless.runFrames(1);
    }
}

// The hidden video's next screen is another hidden video: each end and each failure starts
// it again, and the failed ones leave no bitmap, listener or libVLC instance behind.
TEST_F(CutsceneStatesTest, TheHiddenVideoStartsAgainEveryTime) {
    Ref<NxState> screen = open(make<CrashState>());
    int restarts = 0;
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        if (i % 10 == 0) {
            fake->event(PlayerEvent::Playing);
            fake->event(PlayerEvent::EndReached);
        } else {
            fake->event(PlayerEvent::EncounteredError);
        }
        ASSERT_TRUE(nextRequested());
        harness.headless.runFrames(1);
        ASSERT_NE(NxG::get_state(), screen);
        ASSERT_TRUE(is<CrashState>(NxG::get_state()));
        screen = NxG::get_state();
        ++restarts;
        EXPECT_LE(vlc::LibVlcPlayer::liveInstances(), 1);
        EXPECT_EQ(fake->instances, 1);
        Int bitmaps = 0;
        for (Int k = 0; k < NxG::game->get_numChildren(); ++k)
            bitmaps += std::dynamic_pointer_cast<VlcBitmap>(NxG::game->getChildAt(k)) != nullptr;
        EXPECT_EQ(bitmaps, 1);
    }
    EXPECT_EQ(fake->calls("media path").size(), 51u);
    EXPECT_EQ(restarts, 50);
}
