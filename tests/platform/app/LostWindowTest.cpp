// A window destroyed by another X client ends the run like a close request (exit code 0), where
// Xlib's default error handler would end the process with 1. Needs an X server: the test
// starts its own Xvfb and runs the window in a child process, which such an error would kill.

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/app/Application.h"
#include "platform/app/EventSink.h"
#include "platform/app/LostWindowWatch.h"
#include "platform/app/Window.h"
#include "tests/support/XvfbServer.h"

namespace {

// The child: draws frames until the window is destroyed at the third.
int runChild() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    app::Application application;
    app::Window& window = application.createWindow({});
    if (!window.lostWatch() || !window.lostWatch()->xWindow()) return 3;
    struct Sink : app::EventSink {
        app::Application* app = nullptr;
        app::Window* window = nullptr;
        int frames = 0;
        void onFrame() override {
            window->makeCurrent();
            glClear(GL_COLOR_BUFFER_BIT);
            window->swap();
            if (++frames == 3) testsupport::destroyFromOutside(window->lostWatch()->xWindow());
            if (frames == 600) app->exit(2); // never noticed
        }
    } sink;
    sink.app = &application;
    sink.window = &window;
    application.setEventSink(&sink);
    return application.exec();
}

} // namespace

TEST(LostWindow, ADestroyedWindowEndsTheRunWithCodeZero) {
    if (std::getenv("TUVOLO_LOST_WINDOW_CHILD")) {
        const int code = runChild();
        std::_Exit(code); // straight out: the gtest run of the child is not the point
    }
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    const std::string display = server.display();
    ASSERT_FALSE(display.empty()) << "Xvfb gave no display";

    const std::string command = "TUVOLO_LOST_WINDOW_CHILD=1 DISPLAY=:" + display +
                                " ASAN_OPTIONS=detect_leaks=0 /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=LostWindow.* 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_TRUE(child);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, child))
        output += buffer;
    const int status = pclose(child);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
}
