// An alert over the game under an X server with no window manager, driven by real key
// presses: Enter on the game shows it; the keys pressed right after (a second Enter, Space,
// Escape) reach the game's window before the box can take the keyboard, and do not come back
// to the game once it closes (they would show the alert again, or leave the screen); the box
// gets the keyboard, so Enter closes it; keys pressed after it reach the game again. Needs an
// X server: the test starts its own Xvfb and runs the game's window in a child process, whose
// box, left without the keyboard, would wait for a click for ever.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/EventSink.h"
#include "platform/app/LostWindowWatch.h"
#include "platform/app/MessageBox.h"
#include "platform/app/Window.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XvfbServer.h"

namespace {

constexpr const char* kChild = "TUVOLO_ALERT_KEYS_CHILD";

int runChild() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setpgid(0, 0); // a group of its own, with the process SDL shows the box from
    app::Application application;
    application.createWindow({});
    struct Sink : app::EventSink {
        app::Application* app = nullptr;
        int frames = 0, alerts = 0;
        bool alertClosed = false;
        std::string keysAfter;  // key codes the game got once the alert closed
        unsigned long game = 0; // the game's X window
        std::thread player;
        void onKeyDown(const app::KeyInfo& key) override {
            if (alertClosed) {
                keysAfter += std::to_string(key.keyCode) + " ";
                if (key.keyCode == 'A') app->exit(0);
                return;
            }
            if (key.keyCode != 13) return;
            ++alerts;
            // The frame that shows the alert takes a moment, as reading a chart does: the quick
            // keys come meanwhile, before the box exists, however fast it then appears.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            app::showMessageBox("Chart loading (test)", "The chart cannot be played.");
            alertClosed = true;
        }
        void onFrame() override {
            if (++frames != 5) return;
            // A player: Enter, then quickly Enter, Space and Escape; once the box is up, Enter
            // on it, and once it has closed, a key for the game. The player waits for what the
            // screen shows (where the keyboard's focus is), minutes at most, never for a time.
            player = std::thread([this] {
                const testsupport::FocusWatch watch;
                // The box's window has the keyboard: neither the game's nor the screen's.
                const auto theBoxHasIt = [&] {
                    const std::optional<xcb_window_t> focus = watch.focus();
                    return focus && *focus != game && *focus != XCB_NONE &&
                           *focus != XCB_INPUT_FOCUS_POINTER_ROOT && *focus != watch.root();
                };
                // Back on the game's window, or on the window under the pointer: the game's.
                const auto theGameHasIt = [&] {
                    const std::optional<xcb_window_t> focus = watch.focus();
                    return focus && (*focus == game || *focus == XCB_INPUT_FOCUS_POINTER_ROOT);
                };
                const auto waitUntil = [](const auto& seen) {
                    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::minutes(3);
                    while (!seen() && std::chrono::steady_clock::now() < giveUpAt)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                };
                testsupport::pressKeyFromOutside("Return");
                for (const char* key : {"Return", "space", "Escape"}) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    testsupport::pressKeyFromOutside(key);
                }
                waitUntil(theBoxHasIt);
                testsupport::pressKeyFromOutside("Return");
                waitUntil(theGameHasIt);
                testsupport::pressKeyFromOutside("a");
            });
        }
    } sink;
    sink.app = &application;
    if (const app::LostWindowWatch* watch = application.mainWindow()->lostWatch())
        sink.game = watch->xWindow();
    application.setFrameRate(60);
    application.setEventSink(&sink);
    // The box still up long after the player's Enter: it never had the keyboard. The box's
    // process goes too, or the test would wait for its end of the output.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::minutes(7));
        std::printf("the alert is still up\n");
        std::fflush(stdout);
        kill(0, SIGKILL);
    }).detach();
    const int code = application.exec();
    if (sink.player.joinable()) sink.player.join();
    std::printf("ALERTS %d, KEYS AFTER: %s\n", sink.alerts, sink.keysAfter.c_str());
    std::fflush(stdout);
    return code;
}

} // namespace

TEST(AlertKeys, TheBoxTakesTheKeyboardAndWhatCameMeanwhileIsDropped) {
    if (std::getenv(kChild)) std::_Exit(runChild());
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    const std::string command = std::string(kChild) + "=1 DISPLAY=:" + server.display() +
                                " ASAN_OPTIONS=detect_leaks=0 /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=AlertKeys.* 2>&1";
    const testsupport::ChildRun child = testsupport::runChild(command);
    ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
    // One alert, and after it only the key pressed once it closed.
    EXPECT_NE(child.output.find("ALERTS 1, KEYS AFTER: 65 \n"), std::string::npos) << child.output;
}
