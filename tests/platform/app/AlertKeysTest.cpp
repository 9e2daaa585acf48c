// An alert over the game under an X server with no window manager, driven by real key
// presses: Enter on the game shows it; the keys pressed right after (a second Enter, Space,
// Escape) reach the game's window before the box can take the keyboard, and do not come back
// to the game once it closes (they would show the alert again, or leave the screen); the box
// gets the keyboard, so Enter closes it; keys pressed after it reach the game again. Enter still
// held as the box comes up, for as long as the server repeats it many times over, does not close
// it: the box takes only a press made while it is up, so a fresh Enter does. Needs an X server:
// the test starts its own Xvfb and runs the game's window in a child process, whose box, left
// without the keyboard, would wait for a click for ever.

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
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
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

// Named apart: the test files of a folder are built as one.
namespace alertkeys {

constexpr const char* kChild = "TUVOLO_ALERT_KEYS_CHILD";

// When the server starts repeating a held key, and how often it repeats it then (milliseconds).
constexpr uint32_t kRepeatDelay = 50;
constexpr uint32_t kRepeatInterval = 25;

void sayLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The player waits for what the screen shows (where the keyboard's focus is, what the server
// says), minutes at most, never for a time.
template <class Seen> void waitUntil(const Seen& seen) {
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!seen() && std::chrono::steady_clock::now() < giveUpAt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

struct AlertKeysSink : app::EventSink {
    std::string mode;
    app::Application* app = nullptr;
    int frames = 0, alerts = 0;
    std::atomic<bool> focused{false}, alertClosed{false}, freshPress{false};
    std::string keysAfter; // key codes the game got once the alert closed
    std::string closedBy;  // the player's last step before the box closed
    xcb_window_t game = 0; // the game's X window
    std::thread player;

    void onFocusGained(const std::vector<app::KeyInfo>&) override { focused = true; }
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
        if (mode == "quick") std::this_thread::sleep_for(std::chrono::milliseconds(300));
        app::showMessageBox("Chart loading (test)", "The chart cannot be played.");
        closedBy = freshPress ? "the fresh press" : "a key before it";
        alertClosed = true;
    }
    void onFrame() override {
        if (++frames != 5) return;
        player = std::thread([this] {
            if (mode == "quick")
                quickKeys();
            else
                enterHeld();
        });
    }

    // The box's window has the keyboard: neither the game's nor the screen's.
    static bool theBoxHasIt(testsupport::XClient& server, xcb_window_t game) {
        const std::optional<xcb_window_t> focus = server.focus();
        return focus && *focus != game && *focus != XCB_NONE && *focus != XCB_INPUT_FOCUS_POINTER_ROOT &&
               *focus != server.root();
    }
    // Back on the game's window, or on the window under the pointer: the game's.
    static bool theGameHasIt(testsupport::XClient& server, xcb_window_t game) {
        const std::optional<xcb_window_t> focus = server.focus();
        return focus && (*focus == game || *focus == XCB_INPUT_FOCUS_POINTER_ROOT);
    }

    // Enter, then quickly Enter, Space and Escape; once the box is up, Enter on it, and once it
    // has closed, a key for the game.
    void quickKeys() {
        testsupport::XClient server;
        testsupport::pressKeyFromOutside("Return");
        for (const char* key : {"Return", "space", "Escape"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            testsupport::pressKeyFromOutside(key);
        }
        waitUntil([&] { return theBoxHasIt(server, game); });
        testsupport::pressKeyFromOutside("Return");
        waitUntil([&] { return theGameHasIt(server, game); });
        testsupport::pressKeyFromOutside("a");
    }

    // Enter held as the box comes up, until the server has repeated it many times over since the
    // box had the keyboard; then let go, pressed again once the keyboard is free, and, once the
    // box has closed, a key for the game.
    void enterHeld() {
        testsupport::XClient server;
        testsupport::XTestKeyboard keyboard;
        if (!keyboard.ready()) return sayLine("no XTest keyboard");
        keyboard.repeatKeys(kRepeatDelay, kRepeatInterval);
        server.setFocus(game);
        waitUntil([&] { return focused.load(); });
        keyboard.key("Return", true);
        waitUntil([&] { return alertClosed || theBoxHasIt(server, game); });
        const std::optional<uint32_t> boxHadIt = server.now();
        waitUntil([&] {
            const std::optional<uint32_t> now = server.now();
            return !boxHadIt || !now || *now - *boxHadIt > kRepeatDelay + 10 * kRepeatInterval;
        });
        sayLine(std::string("ENTER HELD: the box is ") + (alertClosed ? "closed" : "up"));
        keyboard.key("Return", false);
        waitUntil([&] { return server.keyboardFree(); });
        freshPress = true;
        keyboard.key("Return", true);
        keyboard.key("Return", false);
        waitUntil([&] { return alertClosed && theGameHasIt(server, game); });
        testsupport::pressKeyFromOutside("a");
    }
};

int runChild(const std::string& mode) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setpgid(0, 0); // a group of its own, with the process SDL shows the box from
    app::Application application;
    application.createWindow({});
    AlertKeysSink sink;
    sink.mode = mode;
    sink.app = &application;
    if (const app::LostWindowWatch* watch = application.mainWindow()->lostWatch())
        sink.game = static_cast<xcb_window_t>(watch->xWindow());
    application.setFrameRate(60);
    application.setEventSink(&sink);
    // The box still up long after the player's Enter: it never had the keyboard. The box's
    // process goes too, or the test would wait for its end of the output.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::minutes(7));
        sayLine("the alert is still up");
        kill(0, SIGKILL);
    }).detach();
    const int code = application.exec();
    if (sink.player.joinable()) sink.player.join();
    sayLine("CLOSED BY " + sink.closedBy);
    sayLine("ALERTS " + std::to_string(sink.alerts) + ", KEYS AFTER: " + sink.keysAfter);
    return code;
}

testsupport::ChildRun runAlertKeysChild(const std::string& mode, const std::string& display) {
    return testsupport::runThisProgram(std::string(kChild) + "=" + mode + " DISPLAY=:" + display,
                                       "AlertKeys.*");
}

bool said(const std::string& output, const std::string& line) {
    return output.find(line) != std::string::npos;
}

} // namespace alertkeys

TEST(AlertKeys, TheBoxTakesTheKeyboardAndWhatCameMeanwhileIsDropped) {
    if (const char* mode = std::getenv(alertkeys::kChild)) std::_Exit(alertkeys::runChild(mode));
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    const testsupport::ChildRun child = alertkeys::runAlertKeysChild("quick", server.display());
    ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
    // One alert, and after it only the key pressed once it closed.
    EXPECT_TRUE(alertkeys::said(child.output, "ALERTS 1, KEYS AFTER: 65 \n")) << child.output;
}

// The server repeats a held key as a release and a press: the box must not take that for a press
// of its own, nor the game after the box.
TEST(AlertKeys, EnterHeldAsTheBoxComesUpDoesNotCloseItAFreshEnterDoes) {
    if (std::getenv(alertkeys::kChild)) return; // the child runs in the first test
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    const testsupport::ChildRun child = alertkeys::runAlertKeysChild("held", server.display());
    ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
    EXPECT_TRUE(alertkeys::said(child.output, "ENTER HELD: the box is up\n")) << child.output;
    // The fresh Enter closed it, and no Enter reached the game after it.
    EXPECT_TRUE(alertkeys::said(child.output, "CLOSED BY the fresh press\n")) << child.output;
    EXPECT_TRUE(alertkeys::said(child.output, "ALERTS 1, KEYS AFTER: 65 \n")) << child.output;
}
