// The script bridge's hooks on the play state: objects added and removed by slot, and the
// background video with the real WebM handler over the generated clips: the clip given, not
// the placeholder, in the video sprite behind the characters, paused until the song and
// resumed with it, its end, the focus handlers on the stage, the handler forgotten when the
// state goes, and the refusal of paths outside "assets/videos/"; then the same on the
// running play screen, with the music's start, focus losses and the pause screen.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nexus/NxState.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/math/NxRandom.h"
#include "runtime/Error.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/GlobalVideo.h"
#include "source/PauseSubState.h"
#include "source/PlayState.h"
#include "source/WebmHandler.h"
#include "tests/nexus/GameHarness.h"
#include "tests/source/PlayScreenFixture.h"
#include "tests/support/TempDir.h"

namespace {

const std::filesystem::path kBuild = TUVOLO_BUILD_DIR;

class IdleState : public NxState {
    RT_CLASS(IdleState)
};
RT_REFLECT(IdleState, "PlayStateVideoTest.IdleState", NxState) {
    r.factory();
}

} // namespace

class PlayStateVideoTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::filesystem::path oldCwd;
    GameHarness harness;
    Ref<PlayState> state;
    Ref<NxSprite> back, front;
    std::vector<std::string> traced;
    rt::TraceSink oldSink;

    void SetUp() override {
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        std::filesystem::create_directories("assets/videos");
        std::filesystem::create_directories("assets/images");
        std::filesystem::create_directories("assets/videos/daWeirdVid");
        std::filesystem::copy_file(kBuild / "assets/videos/daWeirdVid/dontDelete.webm",
                                   "assets/videos/daWeirdVid/dontDelete.webm");
        std::filesystem::copy_file(kBuild / "test-media/vp9-1280x720.webm", "assets/videos/clip.webm");
        std::ofstream("assets/images/secret.webm") << "not a video";
        std::filesystem::create_symlink("../images/secret.webm", "assets/videos/link.webm");
        harness.start(&IdleState::staticClass());

        oldSink = rt::setTraceSink([this](const std::string& line) { traced.push_back(line); });

        // The world members in create's order: stage, gf, dad, boyfriend, stage effects.
        state = make<PlayState>();
        PlayState::gf = make<Character>(0, 0, std::string("gf"));
        PlayState::dad = make<Character>(0, 0, std::string("dad"));
        PlayState::boyfriend = make<Boyfriend>(0, 0, std::string("bf"));
        back = make<NxSprite>();
        front = make<NxSprite>();
        for (const Ref<NxBasic>& member :
             std::vector<Ref<NxBasic>>{back, PlayState::gf, PlayState::dad, PlayState::boyfriend, front})
            state->add(member);
    }

    void TearDown() override {
        rt::setTraceSink(oldSink);
        GlobalVideo::webm = nullptr;
        GlobalVideo::isWebm = false;
        PlayState::webmHandler = nullptr;
        PlayState::gf = nullptr;
        PlayState::dad = nullptr;
        PlayState::boyfriend = nullptr;
        state = nullptr;
        std::filesystem::current_path(oldCwd);
    }

    std::vector<NxBasic*> slots() const {
        std::vector<NxBasic*> out;
        for (const auto& m : *state->members)
            out.push_back(m.get());
        return out;
    }

    Int tracedCount(const std::string& text) const {
        Int n = 0;
        for (const auto& line : traced)
            if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
                ++n;
        return n;
    }

    bool listening() const {
        display::Stage* stage = NxG::get_stage();
        return stage->hasListener(display::Event::DEACTIVATE,
                                  display::ListenerKey::of(state.get(), &PlayState::focusOut)) &&
               stage->hasListener(display::Event::ACTIVATE,
                                  display::ListenerKey::of(state.get(), &PlayState::focusIn));
    }
};

TEST_F(PlayStateVideoTest, TheVideoPlaysBehindTheCharactersWithDadDrawnLast) {
    state->backgroundVideo("assets/videos/clip.webm");
    const std::string file = std::filesystem::weakly_canonical("assets/videos/clip.webm").string();
    EXPECT_TRUE(state->useVideo);
    const Ref<WebmHandler> handler = PlayState::webmHandler;
    ASSERT_TRUE(handler);
    EXPECT_EQ(GlobalVideo::get(), handler);
    EXPECT_EQ(handler->vidPath, file);
    EXPECT_TRUE(handler->initialized);
    EXPECT_TRUE(handler->restarted);
    EXPECT_TRUE(handler->paused) << "paused until the song starts";
    EXPECT_FALSE(handler->get_playing());
    ASSERT_TRUE(handler->webm);
    EXPECT_EQ(handler->webm->name, "WEBM SHIT");
    EXPECT_FALSE(handler->webm->visible);

    const Ref<NxSprite> video = state->videoSprite;
    ASSERT_TRUE(video);
    EXPECT_EQ(video->x, -470);
    EXPECT_EQ(video->y, -30);
    EXPECT_DOUBLE_EQ(video->scale->x, 1.2);
    EXPECT_EQ(slots(),
              (std::vector<NxBasic*>{back.get(), video.get(), PlayState::gf.get(), PlayState::boyfriend.get(),
                                     front.get(), PlayState::dad.get()}));
    EXPECT_EQ(tracedCount("poggers"), 1);
    EXPECT_TRUE(listening());

    // After the song has started a new video plays at once and replaces the old one: its
    // sprite leaves the stage, so videos started one after another never pile up.
    state->songStarted = true;
    state->backgroundVideo("assets/videos/clip.webm");
    EXPECT_TRUE(PlayState::webmHandler->get_playing());
    EXPECT_FALSE(PlayState::webmHandler->paused);
    EXPECT_NE(state->videoSprite, video);
    // The new sprite takes the old one's slot: everyone else keeps their place.
    EXPECT_EQ(slots(),
              (std::vector<NxBasic*>{back.get(), state->videoSprite.get(), PlayState::gf.get(),
                                     PlayState::boyfriend.get(), front.get(), PlayState::dad.get()}));
    EXPECT_EQ(tracedCount("poggers"), 2);
}

// The clip given, not the placeholder, reaches the sprite; it waits for the song, runs with
// the frame clock, and its end stops it and takes the sprite. The next song has no video.
TEST_F(PlayStateVideoTest, TheClipPlaysWithTheSongUntilItsEnd) {
    harness.frameAt(1000);
    state->backgroundVideo("assets/videos/clip.webm");
    const Ref<WebmHandler> handler = PlayState::webmHandler;
    ASSERT_TRUE(handler && handler->webm && handler->webm->bitmapData);
    const Ref<display::BitmapData> frame = handler->webm->bitmapData;
    EXPECT_EQ(frame->width, 1280) << "the placeholder is 640 wide";
    EXPECT_EQ(frame->height, 720);
    ASSERT_TRUE(state->videoSprite->graphic);
    EXPECT_EQ(state->videoSprite->graphic->bitmap, frame) << "the sprite shows the player's own pixels";
    EXPECT_EQ(state->videoSprite->graphic->bitmap->getPixel32(100, 100), frame->getPixel32(100, 100));

    harness.frameAt(1500);
    EXPECT_EQ(handler->webm->currentFrame(), 0) << "held before the song";

    // The song starts: the play state resumes the current video.
    handler->resume();
    harness.frameAt(1500 + 10 * 1000.0 / 24 + 1);
    EXPECT_EQ(handler->webm->currentFrame(), 10);
    EXPECT_TRUE(handler->get_playing());

    harness.frameAt(3000);
    EXPECT_TRUE(handler->ended);
    EXPECT_FALSE(handler->get_playing());
    EXPECT_EQ(tracedCount("IT ENDED!"), 1);
    state->checkVideoEnded();
    EXPECT_TRUE(state->removedVideo);

    state->destroy();
    EXPECT_EQ(GlobalVideo::get(), nullptr);
    EXPECT_FALSE(GlobalVideo::isWebm);
}

TEST_F(PlayStateVideoTest, ARemovedObjectLeavesItsSlotForTheNextOne) {
    auto replacement = make<NxSprite>();
    state->removeObject(PlayState::dad);
    state->removeObject(make<NxSprite>()); // not a member: nothing changes
    state->addObject(replacement);
    state->addObject(nullptr);
    state->addObject(replacement); // already in: stays where it is
    EXPECT_EQ(slots(), (std::vector<NxBasic*>{back.get(), PlayState::gf.get(), replacement.get(),
                                              PlayState::boyfriend.get(), front.get()}));
}

TEST_F(PlayStateVideoTest, TheVideosEndTakesItsSpriteAndTheFocusHandlersOnce) {
    state->backgroundVideo("assets/videos/clip.webm");
    ASSERT_TRUE(listening());
    state->checkVideoEnded();
    EXPECT_FALSE(state->removedVideo) << "still playing";

    PlayState::webmHandler->ended = true;
    state->checkVideoEnded();
    EXPECT_TRUE(state->removedVideo);
    EXPECT_FALSE(listening());
    EXPECT_EQ(state->members->at(1), nullptr);

    // Once: a sprite later put in that slot stays.
    state->add(state->videoSprite);
    state->checkVideoEnded();
    EXPECT_EQ(state->members->at(1), state->videoSprite);
}

TEST_F(PlayStateVideoTest, PathsOutsideTheVideoFolderPlayNothing) {
    const std::vector<NxBasic*> before = slots();
    for (const char* path :
         {"assets/videos/../images/secret.webm", "../../x.webm", "/etc/passwd", "assets/images/secret.webm",
          "assets/videos/link.webm", "assets/videos/", "", "assets/videos/a\\..\\..\\images\\secret.webm"}) {
        SCOPED_TRACE(path);
        traced.clear();
        state->backgroundVideo(path);
        EXPECT_FALSE(state->useVideo);
        EXPECT_EQ(PlayState::webmHandler, nullptr);
        EXPECT_EQ(GlobalVideo::get(), nullptr);
        EXPECT_EQ(state->videoSprite, nullptr);
        EXPECT_EQ(slots(), before);
        EXPECT_FALSE(listening());
        EXPECT_EQ(tracedCount("poggers"), 0);
        EXPECT_FALSE(traced.empty()) << "the refusal is traced";
    }
}

// ---- on the running play screen ----

class PlayScreenVideo : public PlayScreenFixture {
protected:
    bool madeFolder = false;

    void SetUp() override {
        PlayScreenFixture::SetUp();
        madeFolder = std::filesystem::create_directories("assets/videos");
        // The pack's files are read-only, and so is a copy of one: one left by a run that
        // crashed is removed rather than written over.
        std::filesystem::remove("assets/videos/test-clip.webm");
        std::filesystem::copy_file(kBuild / "assets/videos/daWeirdVid/dontDelete.webm",
                                   "assets/videos/test-clip.webm");
    }

    void TearDown() override {
        GlobalVideo::webm = nullptr;
        GlobalVideo::isWebm = false;
        PlayState::webmHandler = nullptr;
        std::filesystem::remove("assets/videos/test-clip.webm");
        if (madeFolder) std::filesystem::remove("assets/videos");
        PlayScreenFixture::TearDown();
    }

    // A play screen whose song has started with the test clip playing behind it.
    Ref<PlayState> playingWithVideo() {
        PlayState::SONG = emptyChart();
        Ref<PlayState> state = enter();
        state->backgroundVideo("assets/videos/test-clip.webm");
        for (int i = 0; i < 2000 && !state->songStarted; ++i)
            frame();
        return state;
    }
};

TEST_F(PlayScreenVideo, ACountdownVideoWaitsForTheMusicAndFocusLossPausesOnlyWhileItRuns) {
    PlayState::SONG = emptyChart();
    Ref<PlayState> state = enter();
    ASSERT_TRUE(state->startedCountdown);
    ASSERT_FALSE(state->songStarted);

    // No video yet: losing focus changes nothing.
    harness.stage->onFocusLost();
    EXPECT_FALSE(state->paused);

    const Int gfBefore = slotOf(*state, PlayState::gf);
    state->backgroundVideo("assets/videos/test-clip.webm");
    ASSERT_TRUE(PlayState::webmHandler);
    EXPECT_TRUE(PlayState::webmHandler->paused);
    EXPECT_EQ(slotOf(*state, state->videoSprite), gfBefore) << "the earliest character slot";
    EXPECT_LT(slotOf(*state, PlayState::gf), slotOf(*state, PlayState::boyfriend));
    EXPECT_EQ(slotOf(*state, PlayState::dad), Int(state->members->size()) - 1) << "dad drawn last";

    for (int i = 0; i < 2000 && !state->songStarted; ++i)
        frame();
    ASSERT_TRUE(state->songStarted);
    EXPECT_FALSE(PlayState::webmHandler->paused) << "the music's start resumes the video";
    EXPECT_TRUE(PlayState::webmHandler->get_playing());

    // While it runs, losing focus pauses the song under the pause screen, once.
    harness.stage->onFocusLost();
    EXPECT_TRUE(state->paused);
    frame(); // the engine opens a requested sub-state in its next step
    const Ref<NxSubState> pause = state->subState;
    ASSERT_TRUE(std::dynamic_pointer_cast<PauseSubState>(pause));
    harness.stage->onFocusLost();
    frame();
    EXPECT_EQ(state->subState, pause);
    pause->close();
    frame();
    EXPECT_FALSE(state->paused);

    // The video's end takes its sprite and the focus handlers.
    GlobalVideo::webm->ended = true;
    frame();
    EXPECT_TRUE(state->removedVideo);
    EXPECT_LT(slotOf(*state, state->videoSprite), 0);
    harness.stage->onFocusLost();
    EXPECT_FALSE(state->paused);
}

// The song's end stops the playing video and listening for focus changes.
TEST_F(PlayScreenVideo, TheSongsEndStopsTheVideoAndTakesTheFocusHandlers) {
    PlayState::SONG = emptyChart();
    Ref<PlayState> state = enter();
    state->backgroundVideo("assets/videos/test-clip.webm");
    const auto listening = [&] {
        return harness.stage->hasListener(display::Event::DEACTIVATE,
                                          display::ListenerKey::of(state.get(), &PlayState::focusOut));
    };
    for (int i = 0; i < 2000 && !state->songStarted; ++i)
        frame();
    const Ref<WebmHandler> handler = PlayState::webmHandler;
    ASSERT_TRUE(handler && handler->get_playing());
    ASSERT_TRUE(listening());
    state->endSong();
    EXPECT_FALSE(listening());
    EXPECT_FALSE(handler->get_playing()) << "stopped";
}

// The chart editor's key stops the video and stops listening for focus changes in the step it
// is pressed, before the screen is left.
TEST_F(PlayScreenVideo, TheChartEditorKeyStopsTheVideoAtOnce) {
    constexpr int kSeven = 55;
    Ref<PlayState> state = playingWithVideo();
    const Ref<WebmHandler> handler = PlayState::webmHandler;
    ASSERT_TRUE(handler && handler->get_playing());
    press(kSeven);
    frame();
    ASSERT_EQ(NxG::get_state(), state) << "the switch comes with the next step";
    EXPECT_FALSE(handler->get_playing()) << "stopped";
    EXPECT_FALSE(harness.stage->hasListener(display::Event::DEACTIVATE,
                                            display::ListenerKey::of(state.get(), &PlayState::focusOut)));
    EXPECT_FALSE(harness.stage->hasListener(display::Event::ACTIVATE,
                                            display::ListenerKey::of(state.get(), &PlayState::focusIn)));
    EXPECT_TRUE(state->removedVideo);
    EXPECT_LT(slotOf(*state, state->videoSprite), 0);
    frame();
    EXPECT_NE(NxG::get_state(), state);
}

// The pause screen over a background video: the playing video paused with the song, "Resume"
// lets both go on, and the way out stops it and takes its sprite; a video handler that is gone
// by then is passed over. Once the video has ended, the pause screen is as in any song.
TEST_F(PlayScreenVideo, ThePauseScreenHoldsTheVideoUntilResumeAndItsExitStopsIt) {
    constexpr int kEscape = 27, kDown = 40, kEnter = 13;
    const std::vector<std::string> allItems{"Resume", "Restart Song", "Exit to menu"};
    struct Case {
        bool handlerGone, videoEnded;
        const char* choice;
    };
    for (const Case& c :
         {Case{false, false, "Resume"}, Case{false, false, "Exit to menu"}, Case{true, false, "Resume"},
          Case{true, false, "Exit to menu"}, Case{false, true, "Resume"}}) {
        SCOPED_TRACE(testing::Message() << (c.handlerGone ? "handler gone, " : "handler, ")
                                        << (c.videoEnded ? "video ended, " : "") << c.choice);
        PlayState::SONG = emptyChart();
        Ref<PlayState> state = enter();
        state->backgroundVideo("assets/videos/test-clip.webm");
        for (int i = 0; i < 2000 && !state->songStarted; ++i)
            frame();
        const Ref<WebmHandler> handler = PlayState::webmHandler;
        ASSERT_TRUE(handler && handler->get_playing());
        if (c.handlerGone) GlobalVideo::release(handler.get());
        if (c.videoEnded) {
            handler->ended = true;
            frame();
            ASSERT_TRUE(state->removedVideo);
            handler->stop();
        }

        NxG::random->set_internalSeed(424242);
        press(kEscape);
        frames(2);
        auto screen = std::dynamic_pointer_cast<PauseSubState>(state->subState);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->menuItems, allItems);
        // A handler the song has let go of is not the pause screen's to hold.
        const bool held = !c.handlerGone && !c.videoEnded;
        EXPECT_EQ(handler->paused, held);
        EXPECT_EQ(handler->get_playing(), c.handlerGone);

        for (size_t i = 0; i < allItems.size() && screen->menuItems[size_t(screen->curSelected)] != c.choice;
             ++i) {
            press(kDown);
            frame();
        }
        ASSERT_EQ(screen->menuItems[size_t(screen->curSelected)], c.choice);
        press(kEnter);
        frame(); // chosen; a switch comes with the next step
        if (std::string(c.choice) == "Resume") {
            frame();
            EXPECT_FALSE(state->subState);
            EXPECT_FALSE(state->paused);
            EXPECT_EQ(NxG::get_state(), state);
            EXPECT_EQ(handler->get_playing(), !c.videoEnded) << "the video goes on with the song";
            EXPECT_EQ(state->removedVideo, c.videoEnded);
            continue;
        }
        EXPECT_TRUE(state->removedVideo);
        EXPECT_LT(slotOf(*state, state->videoSprite), 0);
        if (!c.handlerGone) {
            EXPECT_FALSE(handler->get_playing()) << "stopped";
        }
        frame();
        EXPECT_NE(NxG::get_state(), state) << "on to the menu";
    }
}
