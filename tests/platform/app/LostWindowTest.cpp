// A window destroyed by another X client ends the run like a close request (exit code 0), where
// Xlib's default error handlers would end the process with 1: whether the destroy comes while
// a frame runs or while the loop sleeps until the next one, and when the client is killed. Needs an X server:
// the test starts its own Xvfb and runs the window in a child process, which such an error would kill.

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/app/Application.h"
#include "platform/app/EventSink.h"
#include "platform/app/LostWindowWatch.h"
#include "platform/app/Window.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XvfbServer.h"

namespace {

// The child: draws frames until the window is destroyed at the third: from that frame, or by
// another thread a few milliseconds later, when the loop is waiting for the next frame ("wait"),
// or its client killed from that frame ("kill").
int runChild(const std::string& when) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    app::Application application;
    app::Window& window = application.createWindow({});
    if (!window.lostWatch() || !window.lostWatch()->xWindow()) return 3;
    struct Sink : app::EventSink {
        app::Application* app = nullptr;
        app::Window* window = nullptr;
        std::string when;
        std::thread destroyer;
        int frames = 0;
        void onFrame() override {
            window->makeCurrent();
            glClear(GL_COLOR_BUFFER_BIT);
            window->swap();
            if (++frames == 3) {
                const unsigned long xid = window->lostWatch()->xWindow();
                if (when != "wait") {
                    testsupport::destroyFromOutside(xid, when == "kill");
                } else {
                    destroyer = std::thread([xid] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(4));
                        testsupport::destroyFromOutside(xid);
                    });
                }
            }
            if (frames == 600) app->exit(2); // never noticed
        }
    } sink;
    sink.app = &application;
    sink.window = &window;
    sink.when = when;
    application.setFrameRate(30); // a frame is short: the loop mostly waits
    application.setEventSink(&sink);
    const int code = application.exec();
    if (sink.destroyer.joinable()) sink.destroyer.join();
    return code;
}

} // namespace

TEST(LostWindow, ADestroyedWindowEndsTheRunWithCodeZero) {
    if (const char* when = std::getenv("TUVOLO_LOST_WINDOW_CHILD")) {
        const int code = runChild(when);
        std::_Exit(code); // straight out: the gtest run of the child is not the point
    }
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    const std::string display = server.display();
    ASSERT_FALSE(display.empty()) << "Xvfb gave no display";

    // The moment of the destroy decides which call meets the vanished window first; the
    // waiting case is run several times, since the thread's timing is the scheduler's.
    const struct {
        const char* when;
        int runs;
    } cases[] = {{"frame", 1}, {"wait", 5}, {"kill", 1}};
    for (const auto& c : cases)
        for (int run = 0; run < c.runs; ++run) {
            SCOPED_TRACE(std::string(c.when) + " run " + std::to_string(run));
            const std::string command = std::string("TUVOLO_LOST_WINDOW_CHILD=") + c.when +
                                        " DISPLAY=:" + display + " ASAN_OPTIONS=detect_leaks=0 /proc/" +
                                        std::to_string(getpid()) + "/exe --gtest_filter=LostWindow.* 2>&1";
            const testsupport::ChildRun child = testsupport::runChild(command);
            ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
            EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
        }
}
