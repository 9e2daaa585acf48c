// The MP4 handler in a running headless game over the fake libVLC: file locations, the
// bitmap's size and place, the skip keys (one completion however they come), the volume
// against the master volume, an output sprite, an error (switch at once, nothing left on the
// display list), a skip while the screen still fades in, and a libVLC that holds its calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/NxState.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/input/keyboard/NxKey.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/util/NxTimer.h"
#include "nexus/util/NxTimerManager.h"
#include "platform/vlc/PlayerThread.h"
#include "runtime/Error.h"
#include "source/MP4Handler.h"
#include "tests/nexus/GameHarness.h"
#include "tests/support/FakeVlcBackend.h"

using vlc::PlayerEvent;

namespace {

class IdleState : public NxState {
    RT_CLASS(IdleState)
};
RT_REFLECT(IdleState, "MP4HandlerTest.IdleState", NxState) {
    r.factory();
}

const char* const kBigChungus = "Big, Big Chungus, Big Chungus!";

class MP4HandlerTest : public ::testing::Test {
public: // the table rows below drive the fixture
    FakeVlcGuard fake;
    GameHarness harness;
    Ref<MP4Handler> handler;
    Ref<NxState> next = make<IdleState>();
    std::vector<std::string> traced;
    rt::TraceSink oldSink;

    void SetUp() override {
        harness.start(&IdleState::staticClass());
        harness.headless.runFrames(1);
        oldSink = rt::setTraceSink([this](const std::string& line) { traced.push_back(line); });
        MP4Handler::currentDirectory = [] { return std::string("/g"); };
        handler = make<MP4Handler>();
    }
    void TearDown() override {
        rt::setTraceSink(oldSink);
        MP4Handler::currentDirectory = nullptr;
        MP4Handler::vlcBitmap = nullptr;
        MP4Handler::finishCallback = nullptr;
        NxTimer::globalManager->clear();
        NxG::sound->set_volume(1);
    }

    void frames(int n) { harness.headless.runFrames(n); }
    double now() { return harness.headless.nextFrameTime(); }
    // Plays a video and polls its first Playing event: ready, skips accepted.
    Ref<VlcBitmap> ready(Ref<NxSprite> output = nullptr) {
        handler->playMP4("assets/videos/a.mp4", next, output);
        fake->event(PlayerEvent::Playing);
        frames(1);
        return MP4Handler::vlcBitmap;
    }
    Int tracedCount(const std::string& text) const {
        return static_cast<Int>(std::count_if(traced.begin(), traced.end(), [&](const std::string& line) {
            return line.size() >= text.size() &&
                   line.compare(line.size() - text.size(), text.size(), text) == 0;
        }));
    }
    bool listening() const {
        return NxG::get_stage()->hasListener(display::Event::ENTER_FRAME,
                                             display::ListenerKey::of(handler.get(), &MP4Handler::update));
    }
    bool onDisplayList(const Ref<VlcBitmap>& bitmap) const { return NxG::game->contains(bitmap); }
};

} // namespace

TEST_F(MP4HandlerTest, CheckFile) {
    struct Case {
        std::string directory, name, location;
    };
    const Case cases[] = {
        {"C:\\g", "assets/videos/a.mp4", "file:///C:\\g//assets/videos/a.mp4"},
        {"C:\\g\\", "assets/videos/a.mp4", "file:///C:\\g\\/assets/videos/a.mp4"},
        {"/home/p", "assets/videos/a.mp4", "file:////home/p//assets/videos/a.mp4"},
        {"/home/p", "http://example.invalid/a.mp4", "http://example.invalid/a.mp4"},
        {"/home/p", "file:///v/a.mp4", "file:///v/a.mp4"},
        {"/home/p", "D:/v/a.mp4", "file:///D:/v/a.mp4"},
    };
    for (const Case& c : cases) {
        MP4Handler::currentDirectory = [&] { return c.directory; };
        EXPECT_EQ(handler->checkFile(c.name), c.location) << c.directory << " " << c.name;
    }
}

TEST_F(MP4HandlerTest, TheBitmapCoversTheGameAtSixteenToNine) {
    for (bool repeat : {false, true}) {
        SCOPED_TRACE(repeat);
        fake->log.clear();
        handler = make<MP4Handler>();
        handler->playMP4("assets/videos/a.mp4", next, nullptr, repeat);
        const Ref<VlcBitmap> bitmap = MP4Handler::vlcBitmap;
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(MP4Handler::finishCallback, next);
        EXPECT_EQ(bitmap->get_width(), 1280);
        EXPECT_EQ(bitmap->get_height(), 720);
        EXPECT_EQ(NxG::game->getChildIndex(bitmap) + 1, NxG::game->getChildIndex(NxG::game->_inputContainer))
            << "just below the input layer, over every camera";
        EXPECT_EQ(fake->calls("media"), std::vector<std::string>{"media path //g//assets/videos/a.mp4"});
        EXPECT_EQ(fake->calls("option input-repeat"),
                  std::vector<std::string>{repeat ? "option input-repeat=-1" : "option input-repeat=0"});
        EXPECT_TRUE(listening());
    }
    EXPECT_EQ(tracedCount("Setting width to 1280"), 2);
    EXPECT_EQ(tracedCount("Setting height to 720"), 2);
}

// However the end comes, the video finishes once: one fade, one switch 0.3 s later, the
// bitmap released and the handler no longer listening.
TEST_F(MP4HandlerTest, TheVideoFinishesOnce) {
    struct Case {
        const char* what;
        std::function<void(MP4HandlerTest&)> end;
    };
    const Case cases[] = {{"Enter and Space in one frame",
                           [](MP4HandlerTest& t) {
                               t.harness.headless.keyDown(t.now(), NxKey::ENTER);
                               t.harness.headless.keyDown(t.now(), NxKey::SPACE);
                           }},
                          {"the end, then a skip within 0.3 s",
                           [](MP4HandlerTest& t) {
                               t.fake->event(PlayerEvent::EndReached);
                               t.harness.headless.keyDown(t.now() + 100, NxKey::ENTER);
                           }},
                          // The skip is handled first in the frame, then the end is polled.
                          {"a skip and the end in one frame",
                           [](MP4HandlerTest& t) {
                               t.harness.headless.keyDown(t.now(), NxKey::SPACE);
                               t.frames(1);
                               t.fake->event(PlayerEvent::EndReached);
                           }},
                          {"the end, then an error", [](MP4HandlerTest& t) {
                               t.fake->event(PlayerEvent::EndReached);
                               t.frames(2);
                               t.fake->event(PlayerEvent::EncounteredError);
                           }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        traced.clear();
        handler = make<MP4Handler>();
        next = make<IdleState>();
        const Ref<VlcBitmap> bitmap = ready();
        frames(1);
        c.end(*this);
        frames(6);
        harness.headless.keyUp(now(), NxKey::ENTER);
        harness.headless.keyUp(now(), NxKey::SPACE);
        EXPECT_EQ(tracedCount(kBigChungus), 1);
        EXPECT_FALSE(bitmap->isPlaying);
        EXPECT_TRUE(onDisplayList(bitmap)) << "the stopped video stays for 0.3 s";
        EXPECT_NE(NxG::get_state(), next);
        frames(40); // 0.3 s is 36 steps
        EXPECT_EQ(NxG::get_state(), next);
        EXPECT_EQ(tracedCount(kBigChungus), 1);
        EXPECT_FALSE(onDisplayList(bitmap));
        EXPECT_TRUE(bitmap->isDisposed);
        EXPECT_FALSE(listening());
        EXPECT_EQ(fake->instances + fake->media + fake->players, 0);
    }
}

TEST_F(MP4HandlerTest, TheVolumeFollowsTheMasterVolume) {
    ready();
    struct Case {
        Float master;
        std::string sent;
    };
    const Case cases[] = {{0.1, "volume 0"},   {0.2, "volume 50"},  {0.6, "volume 90"},
                          {0.7, "volume 100"}, {1.0, "volume 100"}, {0.0, "volume 0"}};
    for (const Case& c : cases) {
        NxG::sound->set_volume(c.master);
        frames(1);
        EXPECT_EQ(fake->calls("volume").back(), c.sent) << c.master;
    }
}

TEST_F(MP4HandlerTest, AnOutputSpriteShowsTheFrames) {
    fake->width = 8;
    fake->height = 8;
    const Ref<NxSprite> output = make<NxSprite>();
    const Ref<VlcBitmap> bitmap = ready(output);
    EXPECT_EQ(handler->sprite, output);
    EXPECT_EQ(bitmap->alpha, 0);
    EXPECT_TRUE(onDisplayList(bitmap));
    EXPECT_TRUE(tracedCount("video loaded!"));
    ASSERT_TRUE(output->graphic);
    EXPECT_EQ(output->graphic->bitmap, bitmap->bitmapData);
    ASSERT_TRUE(fake->frame(8, 8, 0x3366cc));
    frames(3);
    EXPECT_EQ(output->graphic->bitmap->getPixel32(7, 7), 0xff3366ccu);
}

TEST_F(MP4HandlerTest, AnErrorSwitchesAtOnceAndLeavesNothingBehind) {
    for (bool withNext : {true, false}) {
        SCOPED_TRACE(withNext);
        traced.clear();
        handler = make<MP4Handler>();
        next = make<IdleState>();
        handler->playMP4("assets/videos/missing.mp4", withNext ? next : nullptr);
        const Ref<VlcBitmap> bitmap = MP4Handler::vlcBitmap;
        frames(1);
        fake->event(PlayerEvent::EncounteredError);
        frames(2);
        EXPECT_EQ(NxG::get_state() == next, withNext);
        EXPECT_EQ(tracedCount("VLC ERROR - File not found?"), 1);
        EXPECT_EQ(tracedCount(kBigChungus), 0) << "no fade, no timer";
        EXPECT_FALSE(onDisplayList(bitmap));
        EXPECT_TRUE(bitmap->isDisposed);
        EXPECT_FALSE(listening());
        EXPECT_EQ(fake->instances + fake->media + fake->players, 0);
    }
}

// The screen's own 0.8 s fade-in is still running: the handler's fade to black is not
// forced, so the stopped video stays visible until the switch.
TEST_F(MP4HandlerTest, ASkipDuringTheFadeInDoesNotForceTheFade) {
    NxG::camera->fade(NxColor(0xFF000000u), 0.8, true, nullptr, false);
    const Ref<VlcBitmap> bitmap = ready();
    harness.headless.keyDown(now(), NxKey::ENTER);
    frames(3);
    harness.headless.keyUp(now(), NxKey::ENTER);
    ASSERT_EQ(tracedCount(kBigChungus), 1);
    EXPECT_TRUE(NxG::camera->_fxFadeIn) << "still the fade-in";
    EXPECT_LT(NxG::camera->_fxFadeAlpha, 1);
    EXPECT_TRUE(onDisplayList(bitmap));
    EXPECT_EQ(bitmap->alpha, 1);

    // Without a running fade the camera turns black at once.
    handler = make<MP4Handler>();
    harness.headless.runFrames(120);
    ready();
    harness.headless.keyDown(now(), NxKey::SPACE);
    frames(3);
    EXPECT_FALSE(NxG::camera->_fxFadeIn);
    EXPECT_EQ(NxG::camera->_fxFadeAlpha, 1);
}

// libVLC may never say a word about a file it cannot open (a named pipe): the video can be
// skipped before it starts, and without a skip it fails at the deadline. Neither stops the
// player on the game thread, where the stop would wait for the file to open.
TEST_F(MP4HandlerTest, AVideoThatNeverStartsCanBeSkippedAndFailsAtTheDeadline) {
    for (bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "skipped" : "left alone");
        traced.clear();
        handler = make<MP4Handler>();
        next = make<IdleState>();
        fake->deferReleases = true;
        handler->playMP4("assets/videos/pipe.mp4", next);
        const Ref<VlcBitmap> bitmap = MP4Handler::vlcBitmap;
        frames(1);
        if (skip) harness.headless.keyDown(now(), NxKey::ENTER);
        const double start = now();
        while (NxG::get_state() != next && now() - start < VlcBitmap::kOpenDeadlineMs + 1000)
            frames(1);
        if (skip) harness.headless.keyUp(now(), NxKey::ENTER);
        EXPECT_EQ(NxG::get_state(), next);
        EXPECT_LT(now() - start, skip ? 1000 : VlcBitmap::kOpenDeadlineMs + 100);
        EXPECT_EQ(tracedCount("VLC ERROR - File not found?"), skip ? 0 : 1);
        EXPECT_TRUE(bitmap->isDisposed);
        EXPECT_FALSE(onDisplayList(bitmap));
        EXPECT_TRUE(fake->calls("stop").empty()) << "stopped on the game thread";
        fake->runReleases();
        EXPECT_EQ(fake->calls("stop").size(), 1u);
        EXPECT_EQ(fake->instances + fake->media + fake->players, 0);
        fake->log.clear();
    }
}

// A handler that goes before its video finished takes the video with it.
TEST_F(MP4HandlerTest, AHandlerThatGoesTakesItsVideo) {
    const Ref<VlcBitmap> bitmap = ready();
    handler = nullptr;
    EXPECT_FALSE(onDisplayList(bitmap));
    EXPECT_TRUE(bitmap->isDisposed);
    EXPECT_EQ(fake->instances, 0);
    EXPECT_FALSE(NxG::get_stage()->hasListener(display::Event::ENTER_FRAME,
                                               display::ListenerKey::of(bitmap.get(), &VlcBitmap::vLoop)));
}

// libVLC may hold a video's play, its volume or its stop for seconds or for good. The game's
// frames go on all the same: the handler's update runs and takes a skip, and the next screen
// comes as after a skipped video, with the held video let go; no held call is asked for on the
// game's thread or inside libVLC's event.
TEST_F(MP4HandlerTest, ALibraryThatHoldsItsCallsHoldsNoFrame) {
    for (const std::string blocked : {"play", "volume", "stop"}) {
        SCOPED_TRACE(blocked);
        BlockingVlcGuard blocking({blocked});
        handler = make<MP4Handler>();
        next = make<IdleState>();
        handler->playMP4("assets/videos/a.mp4", next);
        const Ref<VlcBitmap> bitmap = MP4Handler::vlcBitmap;
        if (blocked == "stop") {
            // Ready first, so that the skip stops the video rather than letting it go.
            ASSERT_TRUE(vlc::PlayerThread::waitAll(60000));
            blocking->event(PlayerEvent::Playing);
            ASSERT_TRUE(vlc::PlayerThread::waitAll(60000));
            frames(1);
            ASSERT_TRUE(bitmap->initComplete);
        } else {
            ASSERT_TRUE(blocking->waitHeld(1));
        }
        frames(60);
        harness.headless.keyDown(now(), NxKey::ENTER);
        frames(1);
        harness.headless.keyUp(now(), NxKey::ENTER);
        for (int frame = 0; frame < 120 && NxG::get_state() != next; ++frame)
            frames(1);
        EXPECT_EQ(NxG::get_state(), next);
        EXPECT_TRUE(bitmap->isDisposed);
        EXPECT_FALSE(onDisplayList(bitmap));
        ASSERT_TRUE(blocking->waitHeld(1));
        EXPECT_EQ(blocking->held(), std::vector<std::string>{blocked});
        EXPECT_EQ(blocking->misplaced(), std::vector<std::string>{});
    }
}
