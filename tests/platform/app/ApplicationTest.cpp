// Application state without a loop, and the frame pacing the real loop uses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/app/Application.h"
#include "platform/app/FramePacer.h"
#include "platform/app/MessageBox.h"
#include "runtime/Error.h"

TEST(Application, MetaKeepsWhatIsSetInFirstSetOrder) {
    app::Application application;
    application.setMeta("build", "311");
    application.setMeta("version", "0.2.7.1");
    application.setMeta("build", "312");
    EXPECT_EQ(application.meta("build"), "312");
    EXPECT_EQ(application.meta("version"), "0.2.7.1");
    EXPECT_FALSE(application.meta("name").has_value());
    ASSERT_EQ(application.metaEntries().size(), 2u);
    EXPECT_EQ(application.metaEntries()[0].first, "build");
}

TEST(Application, OneAtATimeAndCurrentFollowsIt) {
    EXPECT_EQ(app::Application::current(), nullptr);
    {
        app::Application application;
        EXPECT_EQ(app::Application::current(), &application);
        EXPECT_THROW(app::Application second, rt::Error);
        EXPECT_EQ(app::Application::current(), &application);
    }
    EXPECT_EQ(app::Application::current(), nullptr);
}

TEST(Application, FrameRateIsBoundedAndIgnoresNaN) {
    app::Application application;
    EXPECT_EQ(application.frameRate(), 120);
    application.setFrameRate(60);
    EXPECT_EQ(application.frameRate(), 60);
    application.setFrameRate(0);
    EXPECT_EQ(application.frameRate(), 1);
    application.setFrameRate(-5);
    EXPECT_EQ(application.frameRate(), 1);
    application.setFrameRate(1e9);
    EXPECT_EQ(application.frameRate(), 1000);
    application.setFrameRate(std::nan(""));
    EXPECT_EQ(application.frameRate(), 1000);
}

TEST(FramePacer, FramesFollowTheScheduleAndALateFrameRestartsIt) {
    app::FramePacer pacer;
    pacer.start(100, 120);
    EXPECT_FALSE(pacer.due(108));
    EXPECT_NEAR(pacer.waitMs(108), 1000.0 / 120 - 8, 1e-9);
    EXPECT_TRUE(pacer.due(100 + 1000.0 / 120));

    // A frame that ran a little late keeps the schedule: the next one is not pushed back.
    pacer.frameDone(110, 120);
    EXPECT_EQ(pacer.next(), 100 + 2 * 1000.0 / 120);
    pacer.frameDone(117, 120);
    EXPECT_EQ(pacer.next(), 125.0);

    // More than a period late: the next frame runs at once, with no idle period before it,
    // and the missed frames are dropped, not run back to back.
    pacer.frameDone(160, 120);
    EXPECT_TRUE(pacer.due(160));
    EXPECT_EQ(pacer.next(), 160.0);
    // The schedule starts again from that frame.
    pacer.frameDone(161, 120);
    EXPECT_DOUBLE_EQ(pacer.next(), 160 + 1000.0 / 120);
    // Frames that keep taking longer than a period follow each other at once.
    pacer.frameDone(160 + 2000.0 / 120, 120);
    EXPECT_DOUBLE_EQ(pacer.next(), 160 + 2000.0 / 120);
    EXPECT_DOUBLE_EQ(pacer.waitMs(160 + 2000.0 / 120), 0);
    pacer.frameDone(160 + 2000.0 / 120 + 1, 120);
    EXPECT_DOUBLE_EQ(pacer.next(), 160 + 3000.0 / 120);

    // A rate changed between frames counts from the last frame.
    pacer.setRate(10);
    EXPECT_DOUBLE_EQ(pacer.next(), 160 + 2000.0 / 120 + 100);
    pacer.setRate(120);
    EXPECT_DOUBLE_EQ(pacer.next(), 160 + 3000.0 / 120);
}

TEST(MessageBox, WithoutADisplayTheFatalErrorGoesToStderrAndGivesMinusOne) {
    // With the offscreen video driver no box can block the test.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    app::installFatalHandler();
    testing::internal::CaptureStderr();
    int code = rt::runGuarded([]() -> int { throw rt::Error("Null Object Reference"); });
    std::string err = testing::internal::GetCapturedStderr();
    rt::setFatalHandler(nullptr);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(err, "Error: Null Object Reference\n");
}
