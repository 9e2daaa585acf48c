// A game controller's stick or trigger and an alert box: a push made while the box is up is a
// press for the drop that follows it, and one still held as the box closes (or held from before
// and through it) reaches the game again only once back within the press threshold, or pushed
// past rest to the other side; an axis never touched while the box was up, a push let go while
// it was up and a stick that only trembles at rest act at once. Run in the real event loop with
// a virtual controller and a box that stands in for SDL's: without a display, and on an X server
// where the box takes the keyboard from the game's window, as SDL's does (SDL passes over a
// controller's pushes while none of the game's windows has the keyboard).

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/Gamepad.h"
#include "platform/app/LostWindowWatch.h"
#include "platform/app/MessageBox.h"
#include "platform/app/Window.h"
#include "tests/platform/app/RecordingSink.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XClient.h"
#include "tests/support/XvfbServer.h"

// Named apart: the test files of a folder are built as one.
namespace alertstick {

constexpr const char* kChild = "TUVOLO_ALERT_STICK_CHILD";

// Virtual readings: a stick rests at 0, a trigger at its axis' lowest reading (which the game
// reads as 0) and is pushed fully at the highest.
constexpr int kTriggerRest = -32768;
constexpr int kTriggerFull = 32767;

struct StickRow {
    const char* what;
    int axis;
    std::vector<int> before; // set one a frame before the box, read by the game
    std::vector<int> during; // set while the box is up; SDL reads each but the last while it is up
    std::vector<int> after;  // set after the box, a few frames apart
    // The game's readings of the motions that reach it after the box (a trigger's 0 to 32767).
    std::vector<int> reached;
};

using namespace app::gamepad;

const std::vector<StickRow>& rows() {
    static const std::vector<StickRow> table = {
        {"an axis untouched while the box was up: a trigger pushed after it",
         TriggerLeft,
         {},
         {},
         {kTriggerFull, kTriggerRest},
         {32767, 0}},
        {"an axis untouched while the box was up: a stick flicked after it",
         LeftX,
         {},
         {},
         {-32768, 0},
         {-32768, 0}},
        {"a stick held from before and through the box, turned to the other side after it",
         LeftY,
         {30000},
         {},
         {31000, -30000, 0},
         {-30000, 0}},
        {"a stick pushed while the box is up and still held: held until it rests",
         RightX,
         {},
         {30000},
         {31000, 0, 30000},
         {0, 30000}},
        {"a stick pushed while the box is up and still held, turned to the other side after it",
         RightY,
         {},
         {-32768},
         {-31000, 30000, 0},
         {30000, 0}},
        {"a stick held from before, let go while the box is up and pushed the other way: its let-go reaches "
         "the game, the new push is held",
         LeftY,
         {30000},
         {0, -30000},
         {-31000, 0},
         {0, 0}},
        {"a trigger pushed and let go while the box is up",
         TriggerRight,
         {},
         {kTriggerFull, kTriggerRest},
         {},
         {0}},
        {"a stick that trembles at rest while the box is up", RightX, {}, {2000}, {}, {2000}},
    };
    return table;
}

struct StickRun : apptest::RecordingSink {
    const StickRow* row = nullptr;
    app::Application* app = nullptr;
    SDL_Joystick* stick = nullptr;
    xcb_window_t game = XCB_NONE; // on X: the game's window, which must have the keyboard first
    bool focused = false;
    int frames = 0, startedAt = -1, shownAt = -1;
    std::chrono::steady_clock::time_point giveUpAt =
        std::chrono::steady_clock::now() + std::chrono::minutes(3);

    std::optional<int> pad() const {
        for (const std::string& line : log)
            if (line.rfind("padAdded ", 0) == 0) return std::atoi(line.c_str() + 9);
        return std::nullopt;
    }
    void set(int value) { SDL_JoystickSetVirtualAxis(stick, row->axis, static_cast<Sint16>(value)); }

    void onFocusGained(const std::vector<app::KeyInfo>& keys) override {
        focused = true;
        RecordingSink::onFocusGained(keys);
    }
    void onFocusLost() override {
        focused = false;
        RecordingSink::onFocusLost();
    }
    void onFrame() override {
        ++frames;
        // Only a controller or a focus that never comes gets here.
        if (std::chrono::steady_clock::now() > giveUpAt) app->exit(1);
        if (shownAt < 0) {
            if (game != XCB_NONE && frames == 1) testsupport::XClient().setFocus(game);
            if (!pad() || (game != XCB_NONE && !focused)) return;
            if (startedAt < 0) {
                startedAt = frames;
                stick = SDL_JoystickFromInstanceID(*pad());
            }
            const size_t at = static_cast<size_t>(frames - startedAt);
            if (at < row->before.size()) {
                set(row->before[at]);
            } else if (at == row->before.size() + 1) {
                log.push_back("alert");
                app::showMessageBox("Chart loading (test)", "The chart cannot be played.");
                log.push_back("closed");
                shownAt = frames;
            }
            return;
        }
        const int since = frames - shownAt;
        if (since % 3 != 0) return;
        const size_t step = static_cast<size_t>(since / 3 - 1);
        if (step < row->after.size())
            set(row->after[step]);
        else
            app->exit(0);
    }

    // The box: what the player does while it is up, the game's loop reading nothing meanwhile.
    int box() {
        testsupport::XClient client;
        xcb_window_t shown = XCB_NONE;
        if (game != XCB_NONE) {
            // It takes the keyboard from the game's window (the alert's watch gives it).
            shown = client.showTransientFor(game);
            const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::minutes(3);
            while (client.focus() != shown && std::chrono::steady_clock::now() < giveUpAt)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (size_t i = 0; i < row->during.size(); ++i) {
            set(row->during[i]);
            if (i + 1 < row->during.size()) SDL_JoystickUpdate();
        }
        if (shown != XCB_NONE) client.destroy(shown);
        return 0;
    }

    // The game's readings of the row's axis: "before" the box, and after it.
    std::string readings(bool afterTheBox) const {
        const std::string prefix =
            "padAxis " + std::to_string(pad().value_or(-1)) + " " + std::to_string(row->axis) + " ";
        std::string out;
        bool after = false;
        for (const std::string& line : log) {
            if (line == "alert" && !afterTheBox) break;
            after = after || line == "closed";
            if (line.rfind(prefix, 0) == 0 && after == afterTheBox) out += line.substr(prefix.size()) + " ";
        }
        return out;
    }
};

std::string expected(const std::vector<int>& raws, bool trigger) {
    std::string out;
    for (const int raw : raws) {
        // The virtual readings the game gets before the box are a trigger's own.
        const int reading = trigger && raw < 0 ? 0 : raw;
        out += apptest::RecordingSink::num(axisValue(reading)) + " ";
    }
    return out;
}

// Runs a row with its own application (and window, on X); "<before> | <after>": the game's
// readings of the row's axis before the box and after it.
std::string runRow(const StickRow& row, bool onX) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return std::string("no controllers: ") + SDL_GetError();
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    if (device < 0) return std::string("no virtual controller: ") + SDL_GetError();
    StickRun run;
    run.row = &row;
    const app::BoxShower previous =
        app::setBoxShower([&run](const std::string&, const std::string&, SDL_Window*) { return run.box(); });
    int code = -1;
    {
        app::Application application;
        if (onX) {
            const app::LostWindowWatch* watch = application.createWindow({}).lostWatch();
            run.game = watch ? static_cast<xcb_window_t>(watch->xWindow()) : XCB_NONE;
        }
        application.setFrameRate(1000); // the loop still sleeps between frames
        run.app = &application;
        application.setEventSink(&run);
        code = application.exec();
    }
    app::setBoxShower(previous);
    SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (code != 0) return "the run ended with " + std::to_string(code);
    return run.readings(false) + "| " + run.readings(true);
}

void expectRow(const StickRow& row, const std::string& got) {
    const bool trigger = row.axis == TriggerLeft || row.axis == TriggerRight;
    const size_t split = got.find("| ");
    ASSERT_NE(split, std::string::npos) << got;
    EXPECT_EQ(got.substr(split + 2), expected(row.reached, trigger))
        << "the readings that reached the game after the box";
    // Before it, the last reading set then at least.
    if (!row.before.empty()) {
        const std::string last = expected({row.before.back()}, trigger);
        EXPECT_EQ(got.substr(0, split).substr(split >= last.size() ? split - last.size() : 0), last) << got;
    }
}

int runChild() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // A client of the server's through every row: with none, the server starts afresh between two
    // rows' windows, and one that connects meanwhile may be turned away.
    const testsupport::XClient throughout;
    for (size_t i = 0; i < rows().size(); ++i)
        std::printf("ROW %zu: %s\n", i, runRow(rows()[i], true).c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace alertstick

TEST(AlertStick, APushMadeWhileTheBoxWasUpIsHeldUntilItRestsOrTurnsAndAnUntouchedAxisActsAtOnce) {
    if (std::getenv(alertstick::kChild)) std::_Exit(alertstick::runChild());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    for (const alertstick::StickRow& row : alertstick::rows()) {
        SCOPED_TRACE(row.what);
        alertstick::expectRow(row, alertstick::runRow(row, false));
    }
}

// Under X the box takes the keyboard from the game's window, and SDL passes over a controller's
// pushes while no window of the game has it: a push made while the box was up is still the box's.
TEST(AlertStick, TheSameWhereTheBoxTakesTheKeyboardFromTheGamesWindow) {
    if (std::getenv(alertstick::kChild)) return; // the child runs in the first test
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    const testsupport::ChildRun child = testsupport::runThisProgram(
        std::string(alertstick::kChild) + "=1 DISPLAY=:" + server.display(), "AlertStick.*");
    ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
    for (size_t i = 0; i < alertstick::rows().size(); ++i) {
        const alertstick::StickRow& row = alertstick::rows()[i];
        SCOPED_TRACE(row.what);
        const std::string tag = "ROW " + std::to_string(i) + ": ";
        const size_t at = child.output.find(tag);
        ASSERT_NE(at, std::string::npos) << child.output;
        const size_t from = at + tag.size();
        alertstick::expectRow(row, child.output.substr(from, child.output.find('\n', from) - from));
    }
}
