// A stage attached to an application with a real window (SDL offscreen video driver): its
// size and state, and a long run of frames.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/app/Application.h"
#include "platform/app/Window.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "tests/support/ChildProcess.h"

using namespace display;

TEST(AttachWindow, TheStageTakesTheWindowsSizeAndFullScreenState) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    struct Case {
        bool fullscreen;
        StageDisplayState state;
    } cases[] = {{false, StageDisplayState::NORMAL}, {true, StageDisplayState::FULL_SCREEN_INTERACTIVE}};
    for (const Case& c : cases) {
        app::Application application;
        app::WindowAttributes attributes;
        attributes.hidden = true;
        attributes.fullscreen = c.fullscreen;
        app::Window& window = application.createWindow(attributes);
        if (c.fullscreen && !window.fullscreen()) GTEST_SKIP() << "the video driver has no full screen";
        auto stage = make<Stage>(10, 10);
        stage->attach(application);
        EXPECT_EQ(stage->stageWidth, window.drawableWidth());
        EXPECT_EQ(stage->displayState, c.state) << "full screen " << c.fullscreen;
        stage->releaseGraphics();
    }
}

// Frames drawn faster than the offscreen driver finishes them must not pile up: memory stays
// flat over 2,000 frames and closing the window leaves no backlog to draw. Run in a child process without the
// address sanitizer's quarantine, which would otherwise grow with every freed driver buffer.
TEST(AttachWindow, ManyFramesKeepMemoryFlatAndLeaveNoBacklogToDraw) {
    if (!std::getenv("TUVOLO_FRAMES_CHILD")) {
        const std::string command =
            "TUVOLO_FRAMES_CHILD=1 ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=0 /proc/" +
            std::to_string(getpid()) +
            "/exe --gtest_filter=AttachWindow.ManyFramesKeepMemoryFlatAndLeaveNoBacklogToDraw";
        const testsupport::ChildRun run = testsupport::runChild(command);
        EXPECT_EQ(run.status, 0) << run.output;
        return;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto rssKb = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
        return 0L;
    };
    auto application = std::make_unique<app::Application>();
    app::WindowAttributes attributes;
    attributes.hidden = true;
    app::Window& window = application->createWindow(attributes);
    auto stage = make<Stage>(1280, 720);
    stage->attach(*application);
    // Three blended full-window fills, each through its own vertex upload.
    for (int i = 0; i < 3; ++i) {
        auto fill = make<Shape>();
        fill->graphics->beginFill(0x336699u + static_cast<uint32_t>(i), 0.5);
        fill->graphics->drawRect(0, 0, 1280, 720);
        fill->graphics->endFill();
        stage->addChild(fill);
    }
    long afterWarmUp = 0, peak = 0;
    uint64_t mostInFlight = 0;
    for (int frame = 1; frame <= 2000; ++frame) {
        stage->onFrame();
        mostInFlight = std::max(mostInFlight, window.framesInFlight());
        const long rss = rssKb();
        if (frame == 100) afterWarmUp = rss;
        peak = std::max(peak, rss);
    }
    EXPECT_LT(peak - afterWarmUp, 8 * 1024) << "KB grown after the first 100 frames";
    // A backlog of frames would be drawn out on closing: the driver has at most the two frames a
    // swap leaves in flight at any time, so closing draws no more than those.
    EXPECT_LE(mostInFlight, 2u) << "frames queued in the driver";
    EXPECT_LE(window.framesInFlight(), 2u) << "frames left to draw on closing";
    stage->releaseGraphics();
    application.reset();
}
