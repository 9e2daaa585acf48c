// A game controller's stick or trigger pushed while an alert is up counts as a press for the
// drop that follows the box: pushed past the press threshold and still held as the box closes,
// it reaches the game again only once back within it, also where SDL tells of the push only
// after the box (as it does once the game's window has the keyboard back); a push let go while
// the box was up and a stick that only trembles at rest pass. Run in the real event loop with a
// virtual controller and a box that stands in for SDL's (no display needed).

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/Gamepad.h"
#include "platform/app/MessageBox.h"
#include "tests/platform/app/RecordingSink.h"

namespace {

struct AlertStickSink : apptest::RecordingSink {
    app::Application* app = nullptr;
    SDL_Joystick* stick = nullptr;
    int frames = 0, shownAt = -1;

    std::optional<int> pad() const {
        for (const std::string& line : log)
            if (line.rfind("padAdded ", 0) == 0) return std::atoi(line.c_str() + 9);
        return std::nullopt;
    }
    void set(int axis, int value) { SDL_JoystickSetVirtualAxis(stick, axis, static_cast<Sint16>(value)); }

    void onFrame() override {
        if (++frames == 2000) app->exit(1); // the controller never came
        if (!pad()) return;
        if (shownAt < 0) {
            shownAt = frames;
            stick = SDL_JoystickFromInstanceID(*pad());
            log.push_back("alert");
            app::showMessageBox("Chart loading (test)", "The chart cannot be played.");
            // Told by SDL only now, after the box.
            set(SDL_CONTROLLER_AXIS_RIGHTY, 30000);
            log.push_back("closed");
            return;
        }
        switch (frames - shownAt) {
        case 3: // still held: it trembles
            set(SDL_CONTROLLER_AXIS_LEFTX, 31000);
            break;
        case 6: // let go
            set(SDL_CONTROLLER_AXIS_LEFTX, 0);
            set(SDL_CONTROLLER_AXIS_RIGHTY, 0);
            break;
        case 9: // pushed again: a press
            set(SDL_CONTROLLER_AXIS_LEFTX, 30000);
            break;
        case 12:
            app->exit(0);
            break;
        default:
            break;
        }
    }
};

} // namespace

TEST(AlertStick, AStickPushedWhileTheBoxWasUpReachesTheGameOnlyOnceBackWithinThePressThreshold) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    AlertStickSink sink;
    // The box: what the player does while it is up, the game's loop reading nothing meanwhile.
    const app::BoxShower previous =
        app::setBoxShower([&sink](const std::string&, const std::string&, SDL_Window*) {
            // Pushed and let go (a virtual trigger rests at its axis' lowest reading).
            sink.set(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
            SDL_JoystickUpdate();
            sink.set(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
            sink.set(SDL_CONTROLLER_AXIS_LEFTX, 30000); // pushed, still held as the box closes
            sink.set(SDL_CONTROLLER_AXIS_RIGHTX, 2000); // a stick at rest, trembling
            return 0;
        });
    {
        app::Application application;
        application.setFrameRate(1000); // the loop still sleeps between frames
        sink.app = &application;
        application.setEventSink(&sink);
        EXPECT_EQ(application.exec(), 0);
    }
    app::setBoxShower(previous);
    SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);

    ASSERT_TRUE(sink.pad());
    const std::string prefix = "padAxis " + std::to_string(*sink.pad()) + " ";
    const auto axis = [&](int which, int raw) {
        return prefix + std::to_string(which) + " " +
               apptest::RecordingSink::num(app::gamepad::axisValue(raw));
    };
    std::vector<std::string> after;
    bool closed = false;
    for (const std::string& line : sink.log) {
        closed = closed || line == "closed";
        if (closed && line.rfind(prefix, 0) == 0) after.push_back(line);
    }
    using namespace app::gamepad;
    EXPECT_EQ(after, (std::vector<std::string>{axis(RightX, 2000), axis(TriggerRight, 0), axis(LeftX, 0),
                                               axis(RightY, 0), axis(LeftX, 30000)}))
        << "the axes' motions that reached the game after the box";
}
