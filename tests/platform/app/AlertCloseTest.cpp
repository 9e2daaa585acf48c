// How an alert box ends, under an X server with no window manager: the keyboard focus goes
// back to the game's window when the box closes, also where the server takes the box's window
// down only later (as a loaded machine's does), so that the game does not pause for good; and
// a terminate signal while the box is up (the desktop logging out, the player away) closes it
// and ends the game as a close does, with code 0, or ends the process at once where the box
// cannot be closed. Each case runs the game's window in a child process on the test's own
// Xvfb; a box that never closes would keep it for ever, so a watchdog ends it.

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/EventSink.h"
#include "platform/app/LostWindowWatch.h"
#include "platform/app/MessageBox.h"
#include "platform/app/TerminateSignal.h"
#include "platform/app/Window.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

// Named apart: the test files of a folder are built as one.
namespace alertclose {

constexpr const char* kChild = "TUVOLO_ALERT_CLOSE_CHILD";

using testsupport::XClient;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct Sink : app::EventSink {
    app::Application* app = nullptr;
    std::string mode;
    xcb_window_t game = XCB_NONE;
    int frames = 0, framesAfter = -1;
    std::string focusEvents;
    std::thread signaller;

    void onFocusGained(const std::vector<app::KeyInfo>&) override { focusEvents += "in "; }
    void onFocusLost() override { focusEvents += "out "; }
    void onFrame() override {
        ++frames;
        if (framesAfter >= 0) {
            // Half a second of frames after the alert: a focus the game counts as lost is told
            // by then (SDL tells one a fifth of a second after the server did).
            if (++framesAfter == 30) app->exit(0);
            return;
        }
        if (mode == "focus") {
            // The game has the keyboard first, as SDL gives it where no window manager does.
            if (frames == 1) XClient().setFocus(game);
            if (focusEvents.find("in") == std::string::npos) {
                if (frames == 600) say("the game's window never had the focus"), app->exit(3);
                return;
            }
            showWithAStandIn();
        } else if (mode == "term" && frames == 5) {
            // The signal to the whole group, as the desktop's logout sends it: the box's process
            // gets it too.
            signaller = std::thread([game = game] {
                if (!XClient().waitForABoxOver(game)) say("no box showed");
                kill(0, SIGTERM);
            });
            app::showMessageBox("Save not read",
                                "The save could not be read.\nIt is kept as tuvolo.sol.bad.");
            say("ALERT RETURNED");
        } else if (mode == "kill" && frames == 5) {
            // Killed with its box up, as a desktop's force quit after an ignored close does.
            signaller = std::thread([game = game] {
                if (!XClient().waitForABoxOver(game)) say("no box showed");
                say("THE BOX IS UP");
                kill(getpid(), SIGKILL);
            });
            app::showMessageBox("Save not read", "The save could not be read.");
            say("ALERT RETURNED");
        } else if (mode == "term-stuck" && frames == 5) {
            std::atomic<bool> up{false};
            // A box of a process of its own, as SDL's is, that does not answer.
            app::setBoxShower([&up](const std::string&, const std::string&, SDL_Window*) {
                if (fork() == 0) {
                    for (;;)
                        pause();
                }
                up = true;
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                return 0;
            });
            signaller = std::thread([&up] {
                while (!up)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                kill(getpid(), SIGTERM);
            });
            app::showMessageBox("Stuck", "This box never closes.");
            say("ALERT RETURNED");
        }
    }

    // The box's window stays up after the box has closed, until the game's next frame, and the
    // focus is left for the game's side to put right.
    void showWithAStandIn() {
        XClient box;
        xcb_window_t boxWindow = XCB_NONE;
        app::setBoxShower([&](const std::string&, const std::string&, SDL_Window*) {
            boxWindow = box.showTransientFor(game);
            say(box.waitForFocusOn(boxWindow) ? "THE BOX HAD THE FOCUS" : "the box never had the focus");
            return 0;
        });
        app::showMessageBox("Save not read", "The save could not be read.");
        app::setBoxShower(nullptr);
        box.destroy(boxWindow);
        const std::optional<xcb_window_t> focus = box.focus();
        say(std::string("FOCUS AFTER THE BOX: ") + (focus == game         ? "the game's window"
                                                    : focus == box.root() ? "the root window"
                                                                          : "elsewhere"));
        framesAfter = 0;
    }
};

// A process under the game that is not the game's own, as a shell's process substitution that
// compresses the game's log is: it reads until the game's end, then says so.
void startALogger() {
    int fds[2];
    if (pipe(fds) != 0) return;
    if (fork() == 0) {
        close(fds[1]);
        char byte;
        while (read(fds[0], &byte, 1) > 0) {
        }
        say("THE LOGGER SAW THE GAME'S END");
        _exit(0);
    }
    close(fds[0]); // the write end stays open until the game ends
}

int runChild(const std::string& mode) {
    setenv("SDL_VIDEODRIVER", mode == "term-stuck" ? "offscreen" : "x11", 1);
    setpgid(0, 0); // a group of its own, with the process SDL shows the box from
    if (mode == "term-stuck") startALogger();
    // A box that never closes: its process goes too, or the test would wait for the output's end.
    // Minutes: only a box that stays up reaches them, however loaded the machine.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::minutes(3));
        say("the alert is still up");
        kill(0, SIGKILL);
    }).detach();
    app::Application application;
    app::Window& window = application.createWindow({});
    Sink sink;
    sink.app = &application;
    sink.mode = mode;
    if (const app::LostWindowWatch* watch = window.lostWatch()) sink.game = watch->xWindow();
    application.addExitListener([](int code) { say("EXIT LISTENER " + std::to_string(code)); });
    application.setFrameRate(60);
    application.setEventSink(&sink);
    const int code = application.exec();
    if (sink.signaller.joinable()) sink.signaller.join();
    say("FOCUS EVENTS: " + sink.focusEvents);
    say("CODE " + std::to_string(code));
    return code;
}

testsupport::ChildRun runOnXvfb(const std::string& mode, const std::string& display) {
    return testsupport::runThisProgram(std::string(kChild) + "=" + mode + " DISPLAY=:" + display,
                                       "AlertClose.*");
}

bool has(const std::string& output, const std::string& part) {
    return output.find(part) != std::string::npos;
}

} // namespace alertclose

TEST(AlertClose, TheGameHasTheFocusBackThoughTheBoxsWindowOutlivesIt) {
    if (const char* mode = std::getenv(alertclose::kChild)) std::_Exit(alertclose::runChild(mode));
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    const testsupport::ChildRun child = alertclose::runOnXvfb("focus", server.display());
    ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
    EXPECT_TRUE(alertclose::has(child.output, "THE BOX HAD THE FOCUS\n")) << child.output;
    EXPECT_TRUE(alertclose::has(child.output, "FOCUS AFTER THE BOX: the game's window\n")) << child.output;
    // Whatever SDL told of the box's focus, the game ends with the focus, not paused.
    const size_t events = child.output.find("FOCUS EVENTS: ");
    ASSERT_NE(events, std::string::npos) << child.output;
    const std::string told = child.output.substr(events, child.output.find('\n', events) - events);
    EXPECT_EQ(told.substr(told.size() - 3), "in ") << child.output;
}

TEST(AlertClose, ATerminateSignalClosesTheBoxAndEndsTheGameAsACloseDoes) {
    if (std::getenv(alertclose::kChild)) return; // the child runs in the first test
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    struct Case {
        const char* mode;
        std::vector<const char*> said;
    };
    const Case cases[] = {
        // SDL's own box, closed as a window manager's close button does; the game goes on to
        // its ordinary end, its exit listeners (the save's last write) included, and the
        // alert is in the log for the player who was not there, each line led.
        {"term",
         {"ALERT RETURNED\n", "EXIT LISTENER 0\n", "CODE 0\n", "platform/app/MessageBox.cpp:",
          ": Save not read: The save could not be read.\n", ": It is kept as tuvolo.sol.bad.\n"}},
        // A box that cannot be closed so: the process ends at once, with the code of a close,
        // the box's text in the log; its process ends with it, and a process under the game
        // that is not its own (a logger) lives on to see the end.
        {"term-stuck",
         {"the game ends at once\n", ": Stuck: This box never closes.\n", "THE LOGGER SAW THE GAME'S END\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const testsupport::ChildRun child = alertclose::runOnXvfb(c.mode, server.display());
        ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
        EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
        for (const char* part : c.said)
            EXPECT_TRUE(alertclose::has(child.output, part)) << part << " in:\n" << child.output;
        EXPECT_FALSE(alertclose::has(child.output, "still up")) << child.output;
        // Nothing of the game's, the box's process included, outlives it.
        EXPECT_FALSE(child.outlived) << child.output;
    }
}

// SDL's box runs in a process of its own: it ends with the game however the game ends, also
// when the game is killed with the box up (a force quit), rather than staying on the screen.
TEST(AlertClose, TheBoxsProcessEndsWithTheGameHoweverItEnds) {
    if (std::getenv(alertclose::kChild)) return; // the child runs in the first test
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    const testsupport::ChildRun child = alertclose::runOnXvfb("kill", server.display());
    ASSERT_TRUE(alertclose::has(child.output, "THE BOX IS UP\n")) << child.output;
    // Killed (as the shell that ran it tells it).
    EXPECT_TRUE(child.status != -1 && WIFEXITED(child.status) && WEXITSTATUS(child.status) == 128 + SIGKILL)
        << child.output;
    // The box's process held the output: it ended with the game.
    EXPECT_FALSE(child.outlived) << child.output;
}

// SDL shows its box from a process forked from the game's, which inherits the game's handler
// of the terminate signals. There no frame loop acts on a request: the signal must end that
// process as it would have without the game's handler, or the box outlives the game (and a
// group's SIGTERM, as a logout sends, leaves it up for good).
TEST(AlertClose, AProcessForkedFromTheGameEndsOnATerminateSignal) {
    if (std::getenv(alertclose::kChild)) return; // the child runs in the first test
    const app::TerminateSignals signals;
    const pid_t forked = fork();
    ASSERT_GE(forked, 0);
    if (forked == 0) {
        for (;;)
            pause();
    }
    kill(forked, SIGTERM);
    int status = 0;
    pid_t waited = 0;
    // A forked process that took the signal as the game's request never ends: bounded, by
    // minutes, so that only that reaches the bound.
    for (int i = 0; i < 18000 && waited == 0; ++i) {
        waited = waitpid(forked, &status, WNOHANG);
        if (waited == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (waited == 0) {
        kill(forked, SIGKILL);
        waitpid(forked, &status, 0);
        FAIL() << "the forked process took SIGTERM as a request and went on";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(app::TerminateSignals::requested()) << "the forked process's signal reached the game";
}
