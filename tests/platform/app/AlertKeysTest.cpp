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
#include "tests/support/XvfbServer.h"

// Named apart: the test files of a folder are built as one.
namespace alertkeys {

constexpr const char* kChild = "TUVOLO_ALERT_KEYS_CHILD";

// When the server starts repeating a held key, and how often it repeats it then (milliseconds).
constexpr uint32_t kRepeatDelay = 50;
constexpr uint32_t kRepeatInterval = 25;

// The server's keyboard, driven as a player's (XTest), and its repeat.
class AlertKeyboard {
public:
    AlertKeyboard() {
        void* xlib = SDL_LoadObject("libX11.so.6");
        void* xtest = SDL_LoadObject("libXtst.so.6");
        if (!xlib || !xtest) return;
        auto open = reinterpret_cast<void* (*)(const char*)>(SDL_LoadFunction(xlib, "XOpenDisplay"));
        keysym_ = reinterpret_cast<KeysymOf>(SDL_LoadFunction(xlib, "XStringToKeysym"));
        keycode_ = reinterpret_cast<KeycodeOf>(SDL_LoadFunction(xlib, "XKeysymToKeycode"));
        sync_ = reinterpret_cast<Sync>(SDL_LoadFunction(xlib, "XSync"));
        repeat_ = reinterpret_cast<RepeatRate>(SDL_LoadFunction(xlib, "XkbSetAutoRepeatRate"));
        close_ = reinterpret_cast<Close>(SDL_LoadFunction(xlib, "XCloseDisplay"));
        fake_ = reinterpret_cast<FakeKey>(SDL_LoadFunction(xtest, "XTestFakeKeyEvent"));
        if (open && keysym_ && keycode_ && sync_ && repeat_ && close_ && fake_) display_ = open(nullptr);
    }
    ~AlertKeyboard() {
        if (display_) close_(display_);
    }
    AlertKeyboard(const AlertKeyboard&) = delete;
    AlertKeyboard& operator=(const AlertKeyboard&) = delete;

    bool ready() const { return display_ != nullptr; }
    void repeat(uint32_t delayMs, uint32_t intervalMs) {
        repeat_(display_, 0x0100 /* XkbUseCoreKbd */, delayMs, intervalMs);
        sync_(display_, 0);
    }
    void key(const char* name, bool down) {
        fake_(display_, keycode_(display_, keysym_(name)), down ? 1 : 0, 0);
        sync_(display_, 0);
    }

private:
    using KeysymOf = unsigned long (*)(const char*);
    using KeycodeOf = unsigned char (*)(void*, unsigned long);
    using Sync = int (*)(void*, int);
    using RepeatRate = int (*)(void*, unsigned, unsigned, unsigned);
    using Close = int (*)(void*);
    using FakeKey = int (*)(void*, unsigned, int, unsigned long);
    KeysymOf keysym_ = nullptr;
    KeycodeOf keycode_ = nullptr;
    Sync sync_ = nullptr;
    RepeatRate repeat_ = nullptr;
    Close close_ = nullptr;
    FakeKey fake_ = nullptr;
    void* display_ = nullptr;
};

// Another client of the server: its clock (the time of the server's own events, which its key
// repeats keep to), whether the keyboard is free of any client's grab, and where the focus is.
class AlertServerClient {
public:
    AlertServerClient() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        clock_ = xcb_generate_id(connection_);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, 0, clock_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_flush(connection_);
    }
    ~AlertServerClient() { xcb_disconnect(connection_); }
    AlertServerClient(const AlertServerClient&) = delete;
    AlertServerClient& operator=(const AlertServerClient&) = delete;

    // The server's time now, in milliseconds: the time of a change it makes for this client.
    std::optional<uint32_t> now() {
        if (clock_ == XCB_NONE) return std::nullopt;
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, clock_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            0, nullptr);
        xcb_flush(connection_);
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            const bool changed = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            const uint32_t time = changed ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
            std::free(event);
            if (changed) return time;
        }
        return std::nullopt;
    }
    // No client holds the keyboard: this one can take it (and lets it go at once).
    bool keyboardFree() {
        xcb_grab_keyboard_reply_t* grab =
            xcb_grab_keyboard_reply(connection_,
                                    xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        const bool taken = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(grab);
        if (taken) {
            xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
            focus(); // answered: let go
        }
        return taken;
    }
    std::optional<xcb_window_t> focus() {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        if (!reply) return std::nullopt;
        const xcb_window_t focus = reply->focus;
        std::free(reply);
        return focus;
    }
    void setFocus(xcb_window_t window) {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        focus();
    }
    xcb_window_t root() const { return root_; }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
    xcb_window_t clock_ = XCB_NONE;
};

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
    static bool theBoxHasIt(AlertServerClient& server, xcb_window_t game) {
        const std::optional<xcb_window_t> focus = server.focus();
        return focus && *focus != game && *focus != XCB_NONE && *focus != XCB_INPUT_FOCUS_POINTER_ROOT &&
               *focus != server.root();
    }
    // Back on the game's window, or on the window under the pointer: the game's.
    static bool theGameHasIt(AlertServerClient& server, xcb_window_t game) {
        const std::optional<xcb_window_t> focus = server.focus();
        return focus && (*focus == game || *focus == XCB_INPUT_FOCUS_POINTER_ROOT);
    }

    // Enter, then quickly Enter, Space and Escape; once the box is up, Enter on it, and once it
    // has closed, a key for the game.
    void quickKeys() {
        AlertServerClient server;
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
        AlertServerClient server;
        AlertKeyboard keyboard;
        if (!keyboard.ready()) return sayLine("no XTest keyboard");
        keyboard.repeat(kRepeatDelay, kRepeatInterval);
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
    return testsupport::runChild(std::string(kChild) + "=" + mode + " DISPLAY=:" + display +
                                 " ASAN_OPTIONS=detect_leaks=0 /proc/" + std::to_string(getpid()) +
                                 "/exe --gtest_filter=AlertKeys.* 2>&1");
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
