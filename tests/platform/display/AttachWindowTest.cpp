// A stage attached to an application with a real window (SDL offscreen video driver).

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/app/Application.h"
#include "platform/app/Window.h"
#include "platform/display/Stage.h"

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
