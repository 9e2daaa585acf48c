// The video bitmap over the fake libVLC, on a stage with the headless application's clock:
// the hooks in slot order, one init however the Playing events come, the 29 ms frame rule,
// each decoded frame copied once, the volume scale, window mode, dispose (also from inside a
// hook), the requested size, a decoder format that changes under a running video, and the open
// deadline, which counts from the play reaching libVLC.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/display/Lib.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/vlc/PlayerThread.h"
#include "runtime/Error.h"
#include "source/vlc/VlcBitmap.h"
#include "tests/support/FakeVlcBackend.h"

using vlc::PlayerEvent;

namespace {

class VlcBitmapTest : public ::testing::Test {
protected:
    FakeVlcGuard fake;
    app::Application application;
    app::Headless headless{application};
    Ref<display::Stage> stage = make<display::Stage>(1280, 720);
    Ref<VlcBitmap> bitmap;
    std::vector<std::string> hooks, traced;
    rt::TraceSink oldSink;

    void SetUp() override {
        stage->attach(application);
        oldSink = rt::setTraceSink([this](const std::string& line) { traced.push_back(line); });
        bitmap = make<VlcBitmap>();
        const std::pair<std::function<void()>*, const char*> all[] = {
            {&bitmap->onVideoReady, "ready"},  {&bitmap->onPlay, "play"},  {&bitmap->onStop, "stop"},
            {&bitmap->onPause, "pause"},       {&bitmap->onSeek, "seek"},  {&bitmap->onProgress, "progress"},
            {&bitmap->onComplete, "complete"}, {&bitmap->onError, "error"}};
        for (const auto& [hook, name] : all)
            *hook = [this, name = std::string(name)] { hooks.push_back(name); };
        display::Lib::current()->addChild(bitmap);
    }
    void TearDown() override {
        display::Lib::current()->removeChildren();
        rt::setTraceSink(oldSink);
    }

    // One frame event at a time of the application's clock.
    void frameAt(double ms) {
        headless.clock().set(ms);
        stage->onFrame();
    }
    // Playing, polled at the given time: the video is ready.
    void started(double ms) {
        bitmap->play(std::string("file:///v/a.mp4"));
        fake->event(PlayerEvent::Playing);
        frameAt(ms);
    }
    Int count(const std::string& hook) const {
        return static_cast<Int>(std::count(hooks.begin(), hooks.end(), hook));
    }
    // Runs body on a fresh fixture for each way a bitmap may end: disposed, or its last
    // holder gone.
    void forEachEnding(const std::function<void(bool dropLastHolder)>& body) {
        for (bool dropLastHolder : {false, true}) {
            SCOPED_TRACE(dropLastHolder ? "last holder gone" : "dispose");
            TearDown();
            SetUp();
            body(dropLastHolder);
        }
    }
};

} // namespace

TEST_F(VlcBitmapTest, HooksRunInSlotOrder) {
    bitmap->play(std::string("file:///v/a.mp4"));
    for (int event : {PlayerEvent::SeekableChanged, PlayerEvent::EncounteredError, PlayerEvent::EndReached,
                      PlayerEvent::Stopped, PlayerEvent::Paused, PlayerEvent::Playing})
        fake->event(event);
    fake->event(PlayerEvent::TimeChanged, 1234);
    frameAt(100);
    EXPECT_EQ(hooks, (std::vector<std::string>{"play", "ready", "pause", "stop", "complete", "progress",
                                               "error", "seek"}));
    EXPECT_EQ(bitmap->time, 1234);
    EXPECT_FALSE(bitmap->isPlaying);
    ASSERT_FALSE(traced.empty());
    EXPECT_NE(traced.back().find("VLC ERROR - File not found?"), std::string::npos);

    // Raised slots are handled once; the time slot is never reset, so progress comes every frame.
    hooks.clear();
    frameAt(200);
    frameAt(300);
    EXPECT_EQ(hooks, (std::vector<std::string>{"progress", "progress"}));
}

TEST_F(VlcBitmapTest, TheFirstPlayingEventInitialisesOnce) {
    struct Case {
        const char* what;
        std::vector<std::vector<int>> batches; // each followed by a frame
    };
    const Case cases[] = {
        {"two before a poll", {{PlayerEvent::Playing, PlayerEvent::Playing}}},
        {"again after a pause", {{PlayerEvent::Playing}, {PlayerEvent::Paused}, {PlayerEvent::Playing}}},
        {"again when the input repeats",
         {{PlayerEvent::Playing}, {}, {PlayerEvent::Playing}, {PlayerEvent::Playing}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        hooks.clear();
        fake->width = 640;
        fake->height = 360;
        bitmap->play(std::string("file:///v/a.mp4"));
        double at = 0;
        for (const auto& batch : c.batches) {
            for (int event : batch)
                fake->event(event);
            frameAt(at += 50);
            fake->width = 1920; // a later init would read this
        }
        EXPECT_EQ(count("ready"), 1);
        EXPECT_EQ(bitmap->videoWidth, 640);
    }
}

// A Playing event after init sets libVLC's volume to 1 in the callback; the bitmap keeps its
// own value until the next set_volume.
TEST_F(VlcBitmapTest, VolumeReachesLibVlcOnlyOnceReady) {
    const Ref<VlcBitmap> offStage = make<VlcBitmap>();
    offStage->setVolume(0.5);
    offStage->set_volume(0.5); // no native player: nothing to call
    EXPECT_TRUE(fake->calls("volume").empty());

    bitmap->set_volume(1.3);
    bitmap->play(std::string("file:///v/a.mp4"));
    EXPECT_EQ(fake->calls("volume"), std::vector<std::string>{"volume 0"}) << "it starts muted";
    EXPECT_DOUBLE_EQ(bitmap->volume, 1.3);
    fake->event(PlayerEvent::Playing);
    EXPECT_EQ(fake->log.back(), "volume 1");
    frameAt(50);
    EXPECT_EQ(fake->calls("volume").back(), "volume 100");

    struct Case {
        Float v;
        std::string sent;
    };
    const Case cases[] = {{0.29, "volume 29"}, {0.6, "volume 60"}, {0, "volume 0"}, {1.3, "volume 100"}};
    for (const Case& c : cases) {
        bitmap->set_volume(c.v);
        EXPECT_EQ(fake->log.back(), c.sent) << c.v;
    }
    bitmap->set_volume(0.5);
    fake->event(PlayerEvent::Playing);
    frameAt(100);
    EXPECT_EQ(fake->calls("volume").back(), "volume 1");
    EXPECT_DOUBLE_EQ(bitmap->volume, 0.5);
}

TEST_F(VlcBitmapTest, FramesAreCopiedOnlyWhilePlayingAndAtMostEvery29Ms) {
    fake->width = 4;
    fake->height = 4;
    bitmap->play(std::string("file:///v/a.mp4"));
    ASSERT_TRUE(fake->frame(4, 4, 0x112233));
    frameAt(1000); // accepted, but not ready: nothing to copy into
    EXPECT_EQ(bitmap->oldTime, 1000);
    EXPECT_FALSE(bitmap->bitmapData);

    fake->event(PlayerEvent::Playing);
    frameAt(1010);
    ASSERT_TRUE(bitmap->bitmapData);
    EXPECT_EQ(bitmap->bitmapData->getPixel32(0, 0), 0u) << "10 ms after the last accepted call";

    struct Case {
        Int after;
        bool copies;
    };
    const Case cases[] = {{28, false}, {29, true}, {0, false}, {45, true}};
    uint32_t rgb = 0x010203;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        const Int last = bitmap->oldTime;
        const uint32_t before = bitmap->bitmapData->getPixel32(0, 0);
        ASSERT_TRUE(fake->frame(4, 4, rgb += 0x010101));
        frameAt(last + c.after);
        EXPECT_EQ(bitmap->oldTime, c.copies ? last + c.after : last);
        EXPECT_EQ(bitmap->bitmapData->getPixel32(0, 0), c.copies ? 0xff000000u | rgb : before);
    }

    // Paused: nothing is copied while the video does not play.
    fake->event(PlayerEvent::Paused);
    ASSERT_TRUE(fake->frame(4, 4, 0xffffff));
    frameAt(bitmap->oldTime + 100);
    EXPECT_NE(bitmap->bitmapData->getPixel32(0, 0), 0xffffffffu);
}

// A decoded frame is copied (and so uploaded) once: an accepted call with nothing newer
// leaves the pixels' version alone, while a bitmap put in place of the frames' one gets the
// shown frame again.
TEST_F(VlcBitmapTest, EachDecodedFrameIsCopiedOnce) {
    fake->width = 4;
    fake->height = 4;
    started(50);
    ASSERT_TRUE(bitmap->bitmapData);
    struct Step {
        const char* what;
        unsigned decodedWidth; // 0: no new frame
        bool newBitmap;
        bool copies;
    };
    const Step steps[] = {{"the first frame", 4, false, true},
                          {"nothing newer", 0, false, false},
                          {"still nothing newer", 0, false, false},
                          {"a new frame", 4, false, true},
                          {"a new bitmap", 0, true, true},
                          {"nothing newer for it", 0, false, false},
                          {"a frame of a new format", 2, false, true}};
    uint32_t rgb = 0x102030;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.decodedWidth) {
            ASSERT_TRUE(fake->frame(step.decodedWidth, step.decodedWidth, rgb += 0x010101));
        }
        if (step.newBitmap) bitmap->bitmapData = make<display::BitmapData>(4, 4, true, 0);
        const Ref<display::BitmapData> pixels = bitmap->bitmapData;
        const uint64_t version = pixels->version();
        frameAt(bitmap->oldTime + 29);
        EXPECT_EQ(pixels->version() != version, step.copies);
        EXPECT_EQ(pixels->getPixel32(0, 0), 0xff000000u | rgb);
    }
}

TEST_F(VlcBitmapTest, WindowModeStaysTransparent) {
    bitmap->inWindow = true;
    bitmap->fullscreen = true;
    bitmap->play(std::string("file:///v/a.mp4"));
    EXPECT_TRUE(fake->calls("video callbacks").empty());
    EXPECT_EQ(fake->calls("fullscreen"), std::vector<std::string>{"fullscreen on"});
    fake->event(PlayerEvent::Playing);
    for (double at = 50; at < 300; at += 50)
        frameAt(at);
    ASSERT_TRUE(bitmap->bitmapData);
    EXPECT_EQ(bitmap->bitmapData->width, 1280);
    for (Int y = 0; y < 720; y += 97)
        for (Int x = 0; x < 1280; x += 101)
            ASSERT_EQ(bitmap->bitmapData->getPixel32(x, y), 0u);
}

TEST_F(VlcBitmapTest, AfterDisposeNothingPolls) {
    started(50);
    const int before = vlc::LibVlcPlayer::liveInstances();
    bitmap->dispose();
    EXPECT_TRUE(bitmap->isDisposed);
    EXPECT_FALSE(bitmap->libvlc);
    EXPECT_EQ(vlc::LibVlcPlayer::liveInstances(), before - 1);
    EXPECT_EQ(fake->instances + fake->media + fake->players, 0);
    EXPECT_FALSE(stage->hasEventListener(display::Event::ENTER_FRAME));
    hooks.clear();
    bitmap->checkFlags();
    frameAt(500);
    EXPECT_TRUE(hooks.empty());
    bitmap->play(std::string("file:///v/b.mp4"));
    EXPECT_TRUE(fake->calls("media path /v/b.mp4").empty()) << "a disposed bitmap plays nothing";
}

// A bitmap left while its video still opens neither stops nor releases the player on the game
// thread: the player goes to the release, which keeps it alive for libVLC's threads until it
// runs, and then stops and releases everything in order.
TEST_F(VlcBitmapTest, LeavingWhileOpeningReleasesThePlayerLater) {
    forEachEnding([this](bool dropLastHolder) {
        fake->deferReleases = true;
        bitmap->play(std::string("file:///v/a.mp4")); // no Playing yet: still opening
        const int releasing = vlc::LibVlcPlayer::releasing();
        fake->log.clear();
        if (dropLastHolder) {
            display::Lib::current()->removeChild(bitmap);
            bitmap = nullptr;
        } else {
            bitmap->dispose();
            EXPECT_FALSE(bitmap->libvlc);
        }
        EXPECT_TRUE(fake->log.empty()) << fake->log.front();
        EXPECT_EQ(fake->releases.size(), 1u);
        EXPECT_EQ(vlc::LibVlcPlayer::releasing(), releasing + 1);
        EXPECT_EQ(fake->instances, 1);

        // libVLC's threads go on until the stop: the player takes their events and frames.
        fake->event(PlayerEvent::Playing);
        EXPECT_TRUE(fake->frame(8, 8, 0x102030));
        hooks.clear();
        frameAt(500);
        EXPECT_TRUE(hooks.empty());

        fake->log.clear();
        fake->runReleases();
        EXPECT_EQ(fake->log,
                  (std::vector<std::string>{"stop", "detach 260", "detach 267", "detach 261", "detach 262",
                                            "detach 265", "detach 266", "detach 269", "release player",
                                            "release media", "release instance"}));
        EXPECT_EQ(fake->instances + fake->media + fake->players, 0);
        EXPECT_EQ(vlc::LibVlcPlayer::releasing(), releasing);
    });
}

// A hook may dispose the bitmap, or drop its last holder, while the poll runs.
TEST_F(VlcBitmapTest, AHookThatEndsTheBitmapStopsThePoll) {
    forEachEnding([this](bool dropLastHolder) {
        started(50);
        bitmap->onPause = [this, dropLastHolder] {
            hooks.push_back("pause");
            bitmap->dispose();
            display::Lib::current()->removeChild(bitmap);
            if (dropLastHolder) bitmap = nullptr;
        };
        fake->event(PlayerEvent::Paused);
        fake->event(PlayerEvent::EndReached);
        hooks.clear();
        frameAt(100);
        EXPECT_EQ(hooks, std::vector<std::string>{"pause"});
        frameAt(200);
        EXPECT_EQ(hooks, std::vector<std::string>{"pause"});
    });
}

TEST_F(VlcBitmapTest, TheRequestedSizeReadsBack) {
    fake->width = 640;
    fake->height = 360;
    bitmap->set_width(1280);
    bitmap->set_height(720);
    started(50);
    EXPECT_EQ(bitmap->get_width(), 1280);
    EXPECT_EQ(bitmap->get_height(), 720);
    EXPECT_EQ(bitmap->videoWidth, 640);
    EXPECT_DOUBLE_EQ(bitmap->scaleX, 2);
    EXPECT_EQ(bitmap->frameSize, 640 * 360 * 4);
    EXPECT_EQ(bitmap->duration, 3000);

    bitmap->scaleX = 0.25;
    EXPECT_EQ(bitmap->get_width(), 1280) << "the requested size, not the drawn one";
}

// libVLC may report Playing before the decoder knows the picture: the frames' bitmap comes
// once the size is known, and the video shows from then on.
TEST_F(VlcBitmapTest, ASizeKnownOnlyAfterPlayingStillShowsTheVideo) {
    fake->width = fake->height = 0;
    fake->duration = fake->playerLength = 0;
    bitmap->set_width(1280);
    bitmap->set_height(720);
    started(50);
    EXPECT_EQ(count("ready"), 1);
    EXPECT_FALSE(bitmap->bitmapData);
    frameAt(100);
    EXPECT_FALSE(bitmap->bitmapData) << "still unknown";

    fake->width = 640;
    fake->height = 360;
    fake->duration = fake->playerLength = 3000;
    ASSERT_TRUE(fake->frame(640, 360, 0x0000ff));
    frameAt(150);
    ASSERT_TRUE(bitmap->bitmapData);
    EXPECT_EQ(bitmap->videoWidth, 640);
    EXPECT_EQ(bitmap->bitmapData->getPixel32(639, 359), 0xff0000ffu);
    EXPECT_EQ(bitmap->get_width(), 1280) << "the requested size stays";
    EXPECT_DOUBLE_EQ(bitmap->scaleX, 2);
    EXPECT_EQ(bitmap->duration, 3000);
    EXPECT_EQ(count("ready"), 1) << "ready once";
}

// libVLC read 1280 × 720 at the start; the decoder's buffers then change size. Each copy
// covers what both share (ASan checks the reads).
TEST_F(VlcBitmapTest, AFormatChangeMidVideoReadsNothingOutOfBounds) {
    started(50);
    ASSERT_TRUE(bitmap->bitmapData);
    struct Case {
        unsigned w, h;
    };
    double at = 100;
    for (const Case c : {Case{1280, 720}, Case{320, 180}, Case{1920, 1080}, Case{1280, 4}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ASSERT_TRUE(fake->frame(c.w, c.h, 0x00ff00));
        frameAt(at += 40);
        EXPECT_EQ(bitmap->bitmapData->getPixel32(std::min(c.w, 1280u) - 1, std::min(c.h, 720u) - 1),
                  0xff00ff00u);
        bitmap->bitmapData->fillRect(*make<display::Rectangle>(0, 0, 1280, 720), 0);
    }
}

// A video that libVLC never starts fails 8 s after its play reached libVLC. The time the video's
// thread spent before, making the instance (libVLC loads its plugins then: seconds on a loaded
// machine), does not count.
TEST_F(VlcBitmapTest, TheOpenDeadlineCountsFromThePlayReachingLibVlc) {
    BlockingVlcGuard blocking({"instance"});
    const Ref<VlcBitmap> video = make<VlcBitmap>();
    video->onError = [this] { hooks.push_back("error"); };
    display::Lib::current()->addChild(video);
    video->play(std::string("file:///v/pipe.mp4"));
    ASSERT_TRUE(blocking->waitHeld(1));
    frameAt(1000);
    frameAt(1000 + 2 * VlcBitmap::kOpenDeadlineMs);
    EXPECT_EQ(count("error"), 0) << "the instance is still being made";
    blocking->letGo();
    ASSERT_TRUE(vlc::PlayerThread::waitAll(60000));
    const double reached = 2000 + 2 * VlcBitmap::kOpenDeadlineMs;
    frameAt(reached);
    frameAt(reached + VlcBitmap::kOpenDeadlineMs - 100);
    EXPECT_EQ(count("error"), 0);
    frameAt(reached + VlcBitmap::kOpenDeadlineMs);
    EXPECT_EQ(count("error"), 1);
    EXPECT_EQ(blocking->misplaced(), std::vector<std::string>{});
    display::Lib::current()->removeChild(video);
    video->dispose();
}
