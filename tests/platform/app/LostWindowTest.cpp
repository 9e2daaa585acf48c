// A window closed from outside ends the run like a close request (exit code 0), where Xlib's
// default error handlers would end the process with 1: destroyed by another client while a
// frame runs or while the loop sleeps until the next one, its client killed, asked to close
// as a window manager does, or the process terminated; destroyed while a frame waits for a
// picture a worker draws, it is noted before the picture is done. And between frames the loop
// sleeps until input or the next frame rather than waking every millisecond. Needs an X server: the
// test starts its own Xvfb and runs the window in a child process, which such an error would kill.

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/app/Application.h"
#include "platform/app/EventSink.h"
#include "platform/app/LostWindowWatch.h"
#include "platform/app/Window.h"
#include "platform/display/BitmapData.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/WaitFor.h"
#include "tests/support/XvfbServer.h"

namespace {

// Work a worker does for a frame, held back until the test lets it go on.
struct HeldDrawing {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> entered{false};
};

// The child: draws frames until the window goes at the third: destroyed from that frame
// ("frame"), or by another thread a few milliseconds later, when the loop is waiting for the
// next frame ("wait"); its client killed ("kill"), a close asked for ("delete") or the process
// terminated ("term") from that thread. "decode" destroys it from that thread while the frame
// waits for a picture a worker draws, and prints whether the close was noted before the
// picture was let go on. "idle" lets it draw ten frames a second for a second and prints how
// often the loop's thread slept meanwhile.
int runChild(const std::string& when) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    app::Application application;
    app::Window& window = application.createWindow({});
    if (!window.lostWatch() || !window.lostWatch()->xWindow()) return 3;
    struct Sink : app::EventSink {
        app::Application* app = nullptr;
        app::Window* window = nullptr;
        std::string when;
        std::thread closer;
        int frames = 0;
        long sleepsBefore = 0;
        static long sleeps() {
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);
            return usage.ru_nvcsw;
        }
        void onFrame() override {
            window->makeCurrent();
            glClear(GL_COLOR_BUFFER_BIT);
            window->swap();
            ++frames;
            if (when == "idle") {
                if (frames == 1) sleepsBefore = sleeps();
                if (frames == 11) {
                    std::printf("SLEEPS %ld\n", sleeps() - sleepsBefore);
                    std::fflush(stdout);
                    app->exit(0);
                }
                return;
            }
            if (frames == 3 && when == "decode") {
                waitForAPictureWhileTheWindowGoes();
            } else if (frames == 3) {
                const unsigned long xid = window->lostWatch()->xWindow();
                if (when == "frame") {
                    testsupport::destroyFromOutside(xid);
                } else {
                    closer = std::thread([xid, how = when] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(4));
                        if (how == "delete")
                            testsupport::askToCloseFromOutside(xid);
                        else if (how == "term")
                            kill(getpid(), SIGTERM);
                        else
                            testsupport::destroyFromOutside(xid, how == "kill");
                    });
                }
            }
            if (frames == 600) app->exit(2); // never noticed
        }
        void waitForAPictureWhileTheWindowGoes() {
            auto held = std::make_shared<HeldDrawing>();
            const Ref<display::BitmapData> picture = display::BitmapData::drawnLater(2, 2, [held] {
                held->entered = true;
                std::unique_lock<std::mutex> lock(held->mutex);
                held->opened.wait(lock, [&held] { return held->open; });
                return make<display::BitmapData>(2, 2, true, 0xff0000ff);
            });
            if (!testsupport::waitFor([&held] { return held->entered.load(); }, [] {})) return;
            closer = std::thread([xid = window->lostWatch()->xWindow(), held] {
                testsupport::destroyFromOutside(xid);
                const bool noted =
                    testsupport::waitFor([] { return app::Application::closeRequest().has_value(); }, [] {});
                std::printf(noted ? "the close was noted while the frame waited\n"
                                  : "the close was not noted while the frame waited\n");
                std::fflush(stdout);
                {
                    const std::lock_guard<std::mutex> lock(held->mutex);
                    held->open = true;
                }
                held->opened.notify_all();
            });
            picture->contentBounds();
        }
    } sink;
    sink.app = &application;
    sink.window = &window;
    sink.when = when;
    application.setFrameRate(when == "idle" ? 10 : 30); // a frame is short: the loop mostly waits
    application.setEventSink(&sink);
    const int code = application.exec();
    if (sink.closer.joinable()) sink.closer.join();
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
    // waiting cases are run several times, since the thread's timing is the scheduler's.
    const struct {
        const char* when;
        int runs;
    } cases[] = {{"frame", 1}, {"wait", 5},   {"kill", 2}, {"delete", 2},
                 {"term", 2},  {"decode", 1}, {"idle", 1}};
    for (const auto& c : cases)
        for (int run = 0; run < c.runs; ++run) {
            SCOPED_TRACE(std::string(c.when) + " run " + std::to_string(run));
            const testsupport::ChildRun child = testsupport::runThisProgram(
                std::string("TUVOLO_LOST_WINDOW_CHILD=") + c.when + " DISPLAY=:" + display, "LostWindow.*");
            ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
            EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
            if (std::string(c.when) == "decode") {
                EXPECT_NE(child.output.find("the close was noted while the frame waited"), std::string::npos)
                    << child.output;
            }
            if (std::string(c.when) != "idle") continue;
            // Ten frames: a sleep per frame and a few for the window's events, not one per
            // millisecond of the second they took.
            const size_t at = child.output.find("SLEEPS ");
            ASSERT_NE(at, std::string::npos) << child.output;
            EXPECT_LT(std::atol(child.output.c_str() + at + 7), 100) << child.output;
        }
}
