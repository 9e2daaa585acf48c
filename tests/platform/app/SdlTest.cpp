// The SDL side, under the offscreen video driver: the window and its GL context, the
// translation of SDL events, virtual game controllers, and the real event loop.

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/Gamepad.h"
#include "platform/app/SdlInput.h"
#include "platform/app/Window.h"
#include "runtime/Error.h"
#include "tests/platform/app/RecordingSink.h"
#include "tests/support/SdlEvents.h"

using apptest::RecordingSink;

namespace {

// SDL reads the driver's name when its video side starts, so the variable has to be set before a
// test creates its Application. The last argument replaces a value from the caller's environment,
// and the setting stays for the rest of the process.
struct Offscreen : ::testing::Test {
    void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
};

// Compares whole lines and says nothing about their order or how often they occur.
bool contains(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// The remaining fields, the window's id among them, stay zero. For a size change the two numbers
// are the width and height; other window events here leave them at 0.
SDL_Event windowEvent(SDL_WindowEventID id, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
}

} // namespace

TEST_F(Offscreen, WindowHasAGl33CoreContextWithDepthAndStencilThatDraws) {
    app::Application application;
    app::WindowAttributes attributes;
    attributes.title = "Tuvolo Test";
    app::Window& window = application.createWindow(attributes);
    EXPECT_EQ(application.window(), &window);
    EXPECT_EQ(window.title(), "Tuvolo Test");
    EXPECT_EQ(window.width(), 1280);
    EXPECT_EQ(window.height(), 720);
    EXPECT_EQ(window.drawableWidth(), 1280);
    EXPECT_EQ(window.drawableHeight(), 720);
    EXPECT_FALSE(window.fullscreen());
    // The version is a single number, 33 for 3.3, so a newer context passes too.
    EXPECT_GE(window.glVersion(), 33);
    // The refused second window must leave the first untouched: the rest of the test goes on using
    // the same reference.
    EXPECT_THROW(application.createWindow(attributes), rt::Error);

    // The GL calls below act on the current context, so this has to come before them.
    window.makeCurrent();
    GLint profile = 0, depth = 0, stencil = 0, red = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    // The window's own framebuffer names its attachments GL_DEPTH, GL_STENCIL and GL_BACK_LEFT,
    // not the names used for framebuffer objects. The older GL_DEPTH_BITS style of query is not
    // part of the core profile.
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                          &depth);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                          &stencil);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE,
                                          &red);
    EXPECT_GE(depth, 16);
    EXPECT_GE(stencil, 8);
    EXPECT_EQ(red, 8);

    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // Reads the middle of the 1280x720 picture. It has to happen before the swap, after which the
    // contents of the back buffer are undefined.
    glReadPixels(640, 360, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 255);
    // GL keeps an error until it is asked for, so this one check covers the attachment queries,
    // the clear and the read together.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    window.swap();

    window.resize(800, 600);
    EXPECT_EQ(window.width(), 800);
    EXPECT_EQ(window.drawableHeight(), 600);
    window.move(30, 40);
    EXPECT_EQ(window.x(), 30);
    EXPECT_EQ(window.y(), 40);
    window.setFullscreen(true);
    EXPECT_TRUE(window.fullscreen());
    window.setFullscreen(false);
    EXPECT_FALSE(window.fullscreen());
    // Leaving fullscreen must bring back the size set by resize, 800, and not the 1280 the window
    // was created with.
    EXPECT_EQ(window.width(), 800);
}

// Events go straight into SdlInput::handle, past SDL's queue, so the log depends on the
// translation alone. One event variable is reused: fields not set again carry over from the
// previous send, and several expected lines rely on that.
TEST_F(Offscreen, SdlEventsBecomeSinkCalls) {
    app::Application application;
    app::WindowAttributes attributes;
    // A small size with round numbers makes the finger positions easy to check: 0.5 of 200 is 100
    // and 0.25 of 100 is 25.
    attributes.width = 200;
    attributes.height = 100;
    application.createWindow(attributes);
    RecordingSink sink;
    application.setEventSink(&sink);
    app::SdlInput input(application);

    auto send = [&](SDL_Event e) { input.handle(e); };
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_x;
    e.key.keysym.scancode = SDL_SCANCODE_X;
    // Shift changes the character code but not the key code: with it the line is "88/88 shift",
    // and the release without it gives "88/120", the code of the small letter.
    e.key.keysym.mod = KMOD_LSHIFT;
    e.key.repeat = 1; // repeats are key-downs as well
    send(e);
    e.type = SDL_KEYUP;
    e.key.keysym.mod = KMOD_NONE;
    send(e);
    e.key.keysym.sym = SDLK_LGUI; // no framework code: dropped
    e.key.keysym.scancode = SDL_SCANCODE_LGUI;
    send(e);

    e = {};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "\xc3\xa9");
    send(e);

    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 10;
    e.motion.y = 20;
    send(e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 3;
    e.button.y = 4;
    send(e);
    // The position is still 3,4 from the press, which is why the release is expected there.
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_MIDDLE;
    send(e);
    e.button.button = SDL_BUTTON_X1; // no such button in the framework
    send(e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 2;
    // Flipped means SDL reports the scroll with its sign reversed, so 2 has to reach the sink as
    // -2.
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    send(e);
    e.wheel.y = 0; // horizontal only
    e.wheel.x = 1;
    send(e);

    send(windowEvent(SDL_WINDOWEVENT_LEAVE));
    send(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    // No key is held at this point, so the expected line is "focusIn" with no keys listed.
    send(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    // Only the event carries 640x480; the window itself stays 200x100. The finger positions
    // expected further down are still scaled by the window's real size.
    send(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480));

    // Controllers that were never added are not reported.
    e = {};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = 42;
    e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    send(e);

    // Fingers: fractions of the window, ids from the first finger on.
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = 100;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    send(e);
    // A second finger at the same place: SDL's finger ids 100 and 200 become 0 and 1, in the order
    // they touched.
    e.tfinger.fingerId = 200;
    send(e);
    e.type = SDL_FINGERMOTION;
    e.tfinger.fingerId = 100;
    // Only x moves, so y keeps its 0.25 and the line reads "touchMove 0 200,25". The lift that
    // follows reuses both values.
    e.tfinger.x = 1.0f;
    send(e);
    e.type = SDL_FINGERUP;
    send(e);
    e.type = SDL_FINGERMOTION; // after its end the finger is unknown
    send(e);

    // Comparing the whole log also proves what was dropped: a line from the GUI key, the extra
    // mouse button, the sideways scroll, the unknown controller or the ended finger would make the
    // lists differ.
    EXPECT_EQ(sink.log, (std::vector<std::string>{
                            "down 88/88 shift",
                            "up 88/120",
                            "text \xc3\xa9",
                            "move 10,20",
                            "mouseDown right 3,4",
                            "mouseUp middle 3,4",
                            "wheel -2",
                            "leave",
                            "focusOut",
                            "focusIn",
                            "resize 640x480",
                            "touchBegin 0 100,25",
                            "touchBegin 1 100,25",
                            "touchMove 0 200,25",
                            "touchEnd 0 200,25",
                        }));

    e = {};
    e.type = SDL_QUIT;
    send(e);
    EXPECT_TRUE(application.exitRequested());
    EXPECT_EQ(application.finishExit(), 0);
}

// The window's close request alone ends the run: SDL adds a quit only while the window is the
// last it knows of.
TEST_F(Offscreen, TheWindowsCloseRequestEndsTheRunWithCodeZero) {
    app::Application application;
    RecordingSink sink;
    application.setEventSink(&sink);
    app::SdlInput input(application);
    // The application has no window here and the event's window id is zero, so the request has to
    // count without a matching window.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    input.handle(e);
    EXPECT_TRUE(application.exitRequested());
    EXPECT_EQ(application.finishExit(), 0);
}

TEST_F(Offscreen, VirtualControllerIsAddedReportsControlsInOrderAndIsRemoved) {
    // SDL counts the starts of a subsystem, so this one keeps controllers available until the
    // matching quit at the end. The inner block makes sure the SdlInput is gone before that quit.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    app::Application application;
    RecordingSink sink;
    application.setEventSink(&sink);
    {
        app::SdlInput input(application);
        auto pump = [&] {
            SDL_Event e;
            while (SDL_PollEvent(&e))
                input.handle(e);
        };
        // Takes whatever was queued before, such as controllers already plugged in, and the clear
        // after it drops their lines. The next log then holds the virtual one alone.
        pump();
        sink.log.clear();

        // Returns a device index, or a negative number on failure. The index serves for attaching
        // and detaching; events and log lines use the instance id instead.
        int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                               SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(device, 0) << SDL_GetError();
        pump();
        ASSERT_EQ(sink.log.size(), 1u);
        EXPECT_EQ(sink.log[0].rfind("padAdded ", 0), 0u) << sink.log[0];
        // SDL finds a joystick by instance id only while it is open. The test never opens it, so a
        // non-null result shows that handling the added event did, and the pump above has to come
        // first.
        SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
        ASSERT_NE(joystick, nullptr);
        int id = SDL_JoystickInstanceID(joystick);
        std::string pad = std::to_string(id);
        sink.log.clear();

        // Setting a virtual control only stores its state. SDL_JoystickUpdate turns the stored
        // state into events, and pump then hands them to the input. Press and release need an
        // update each, or SDL would see just the final state.
        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_MISC1, 1); // beyond the fixed order
        SDL_JoystickUpdate();
        pump();
        SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0);
        SDL_JoystickUpdate();
        pump();
        // These checks ask whether a line is present, not where: the controls were set for a
        // single update, and the order of their events within it is SDL's.
        EXPECT_TRUE(
            contains(sink.log, "padButton " + pad + " " + std::to_string(app::gamepad::DpadLeft) + " down"));
        EXPECT_TRUE(
            contains(sink.log, "padButton " + pad + " " + std::to_string(app::gamepad::DpadLeft) + " up"));
        EXPECT_TRUE(contains(sink.log, "padAxis " + pad + " " + std::to_string(app::gamepad::LeftY) + " -1"));
        EXPECT_TRUE(
            contains(sink.log, "padAxis " + pad + " " + std::to_string(app::gamepad::TriggerRight) + " 1"));
        // 15 is SDL's number for MISC1, one past the last direction button, so no line may carry
        // it.
        EXPECT_FALSE(contains(sink.log, "padButton " + pad + " 15 down"));

        sink.log.clear();
        ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
        pump();
        // SDL centres the controls of a device that goes; the removal comes last.
        ASSERT_FALSE(sink.log.empty());
        EXPECT_EQ(sink.log.back(), "padRemoved " + pad);
        EXPECT_FALSE(
            contains(sink.log, "padButton " + pad + " " + std::to_string(app::gamepad::DpadLeft) + " down"));
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

TEST(GamepadLayout, ControlsAreAxesThenButtonsAsTheEnginesRawIdsExpect) {
    using namespace app::gamepad;
    // The engine's standard layout: sticks 0-3, triggers 4-5, A 6 ... Guide 11,
    // Start 12, stick clicks 13-14, shoulders 15-16, pad 17-20; stick directions from 21.
    EXPECT_EQ(axisControl(LeftX), 0);
    // Axes take the first six numbers and buttons follow: A, the first button, lands on 6, and
    // DpadRight on 20, which makes the count 21.
    EXPECT_EQ(axisControl(RightY), 3);
    EXPECT_EQ(axisControl(TriggerLeft), 4);
    EXPECT_EQ(buttonControl(A), 6);
    EXPECT_EQ(buttonControl(Back), 10);
    EXPECT_EQ(buttonControl(Guide), 11);
    EXPECT_EQ(buttonControl(Start), 12);
    EXPECT_EQ(buttonControl(LeftShoulder), 15);
    EXPECT_EQ(buttonControl(DpadUp), 17);
    EXPECT_EQ(buttonControl(DpadRight), 20);
    EXPECT_EQ(ControlCount, 21);
    // Both ends must be exact, which one divisor cannot give: 32767/32768 falls just short of 1,
    // and -32768/32767 goes below -1.
    EXPECT_EQ(axisValue(-32768), -1.0);
    EXPECT_EQ(axisValue(32767), 1.0);
    EXPECT_EQ(axisValue(0), 0.0);
}

TEST_F(Offscreen, ExecDeliversEventsAndFramesUntilExitThenRunsListeners) {
    app::Application application;
    app::WindowAttributes attributes;
    app::Window& window = application.createWindow(attributes);
    application.setFrameRate(1000); // keeps the test short; the loop still sleeps between frames

    // onFrame does not call the recording version, so the log holds no "frame" lines, only the
    // events and the exit.
    struct LoopSink : RecordingSink {
        app::Application* app = nullptr;
        app::Window* window = nullptr;
        int frames = 0;
        void onFrame() override {
            ++frames;
            // The first frame causes both events, but the loop has to deliver them. Later frames
            // look for their lines in the log, so at least two frames are needed.
            if (frames == 1) {
                testsupport::pushKey(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
                window->resize(640, 360);
            }
            bool seen = std::find(log.begin(), log.end(), "resize 640x360") != log.end() &&
                        std::find(log.begin(), log.end(), "down 13/13") != log.end();
            // The code tells the outcomes apart: 7 when both lines arrived, 1 when 2000 frames
            // passed without them. The limit keeps a lost event from hanging the test.
            if (seen || frames == 2000) app->exit(seen ? 7 : 1);
        }
    } sink;
    sink.app = &application;
    sink.window = &window;
    application.setEventSink(&sink);

    // The listener writes here by reference. Comparing with a list of one also shows that it was
    // called exactly once.
    std::vector<int> heard;
    application.addExitListener([&](int code) { heard.push_back(code); });
    EXPECT_EQ(application.exec(), 7);
    EXPECT_EQ(heard, std::vector<int>{7});
    EXPECT_EQ(sink.log.back(), "exit 7");
    EXPECT_GE(sink.frames, 2);
}

// Presses the loop took before a close act before it: the loop hands them to the sink, runs one
// frame more for the screens' update to act on them, then ends; for a window's close request, a
// quit and a terminate signal alike. A close with no press waiting ends as before, with no
// frame more. The presses and the close are queued together by a frame, so the loop takes them
// in one turn.
TEST_F(Offscreen, PressesTakenBeforeACloseGetOneFrameBeforeTheRunEnds) {
    enum class Press { None, Key, MouseButton, ControllerButton };
    enum class Close { WindowCloseRequest, Quit, TerminateSignal };
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    for (const Close close : {Close::WindowCloseRequest, Close::Quit, Close::TerminateSignal}) {
        for (const Press press : {Press::None, Press::Key, Press::MouseButton, Press::ControllerButton}) {
            // Indexed by the enumerators' values, so the names must stay in the order in which
            // Close and Press are declared.
            const char* const closeNames[] = {"a window's close request", "a quit", "a terminate signal"};
            const char* const pressNames[] = {"nothing pressed", "a key", "a mouse button",
                                              "a controller button"};
            SCOPED_TRACE(std::string(closeNames[static_cast<int>(close)]) + " after " +
                         pressNames[static_cast<int>(press)]);
            // Pumping first brings pending events into the queue, where the flush can remove them.
            // An event left from the case before could otherwise count as a press or a close in
            // this one.
            SDL_PumpEvents();
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            int device = -1;
            if (press == Press::ControllerButton) {
                // Attached after the flush, which would otherwise throw away the event announcing
                // it. The loop needs that event to open the controller.
                device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                   SDL_CONTROLLER_BUTTON_MAX, 0);
                ASSERT_GE(device, 0) << SDL_GetError();
            }
            // A new application for each case, since the exit asked for in one run must not carry
            // over into the next.
            app::Application application;
            application.setFrameRate(1000); // the loop still sleeps between frames

            // Queues the press and the close once, from within a frame, then only records. What
            // the loop does afterwards is read from the log.
            struct CloseSink : RecordingSink {
                app::Application* app = nullptr;
                Press press = Press::None;
                Close close = Close::Quit;
                bool queued = false;
                int frames = 0;
                // The controller's id once the loop has opened it.
                std::optional<int> pad() const {
                    for (const std::string& line : log)
                        if (line.rfind("padAdded ", 0) == 0) return std::atoi(line.c_str() + 9);
                    return std::nullopt;
                }
                void onFrame() override {
                    // The recording version logs "frame", which is how the extra frame after the
                    // press shows up in the log.
                    RecordingSink::onFrame();
                    // A controller that is never opened would keep the loop running for good. Code
                    // 1 ends it and fails the check for 0.
                    if (++frames == 2000) app->exit(1); // never ready
                    // A button event from a controller the input has not added is dropped, so the
                    // controller case waits for its id. The other cases queue in their first
                    // frame.
                    if (queued || (press == Press::ControllerButton && !pad())) return;
                    SDL_Event e{};
                    switch (press) {
                    case Press::None:
                        break;
                    case Press::Key:
                        e.type = SDL_KEYDOWN;
                        e.key.keysym.sym = SDLK_RETURN;
                        e.key.keysym.scancode = SDL_SCANCODE_RETURN;
                        break;
                    case Press::MouseButton:
                        e.type = SDL_MOUSEBUTTONDOWN;
                        e.button.button = SDL_BUTTON_LEFT;
                        e.button.x = 3;
                        e.button.y = 4;
                        break;
                    case Press::ControllerButton:
                        e.type = SDL_CONTROLLERBUTTONDOWN;
                        e.cbutton.which = *pad();
                        e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
                        break;
                    }
                    // The press goes in ahead of the close, and SDL hands events out in that
                    // order. With nothing pressed the event is still all zeros and must not be
                    // pushed.
                    if (press != Press::None) SDL_PushEvent(&e);
                    e = {};
                    if (close == Close::WindowCloseRequest) {
                        e.type = SDL_WINDOWEVENT;
                        e.window.event = SDL_WINDOWEVENT_CLOSE;
                        SDL_PushEvent(&e);
                    } else if (close == Close::Quit) {
                        e.type = SDL_QUIT;
                        SDL_PushEvent(&e);
                    } else {
                        // Makes the request directly, without sending the process a real signal.
                        app::TerminateSignals::request();
                    }
                    queued = true;
                    // Marks where the comparison starts. Frames and controller lines before it
                    // vary with the start-up, and this frame's own "frame" line is already above
                    // it.
                    log.push_back("queued");
                }
            } sink;
            sink.app = &application;
            sink.press = press;
            sink.close = close;
            application.setEventSink(&sink);
            EXPECT_EQ(application.exec(), 0);

            // Built after the run because the controller's id is known only from the log. If it
            // never appeared, the empty string matches no recorded line and the comparison fails.
            const std::string pressed = press == Press::Key           ? "down 13/13"
                                        : press == Press::MouseButton ? "mouseDown left 3,4"
                                        : sink.pad() ? "padButton " + std::to_string(*sink.pad()) + " " +
                                                           std::to_string(app::gamepad::A) + " down"
                                                     : "";
            // With a key the end must read "queued", "down 13/13", "frame", "exit 0": the press
            // arrives, one frame acts on it, then the run ends. Without a press no frame may come
            // between.
            const std::vector<std::string> tail =
                press == Press::None ? std::vector<std::string>{"queued", "exit 0"}
                                     : std::vector<std::string>{"queued", pressed, "frame", "exit 0"};
            // If nothing was queued the search gives the end of the log, and the comparison fails
            // on an empty list instead of reading past it.
            const auto queuedAt = std::find(sink.log.begin(), sink.log.end(), "queued");
            EXPECT_EQ(std::vector<std::string>(queuedAt, sink.log.end()), tail);
            // Detached before the next case, which must not find this controller. The events of
            // its removal are cleared by the flush at the top of the loop.
            if (device >= 0) {
                EXPECT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
            }
        }
    }
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Input the sink still holds at a close (a tap's release, which the engine shows a step after its
// press, the press shown by a frame before the close came) reaches the screens before the run
// ends: frames run while the sink holds some, each with the exit asked for, at most
// MostFramesAfterClose; none when it holds none, and at least the one for a press taken with the
// close.
TEST_F(Offscreen, InputTheSinkHoldsAtACloseGetsFramesUntilItIsDelivered) {
    struct Case {
        const char* name;
        int held;   // frames the sink says it holds input for, from the close on
        bool press; // a key pressed with the close
        int frames;
    };
    const Case cases[] = {
        {"nothing held", 0, false, 0},
        {"a release held for a frame", 1, false, 1},
        {"input held for three frames", 3, false, 3},
        {"a press taken with the close", 0, true, 1},
        {"a press taken with the close, input held for three frames", 3, true, 3},
        {"input held for good", 1000, false, app::Application::MostFramesAfterClose},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        app::Application application;
        application.setFrameRate(1000); // the loop still sleeps between frames

        struct HoldingSink : RecordingSink {
            app::Application* app = nullptr;
            const Case* c = nullptr;
            // Counts down once for each frame run after the exit was asked for. A press with
            // nothing held takes it to -1, which still means that no input is waiting.
            int held = 0;
            bool queued = false;
            bool inputWaiting() const override { return held > 0; }
            void onFrame() override {
                // True only once the loop has taken the quit, so this branch counts just the
                // frames granted after the close.
                if (app->exitRequested()) {
                    log.push_back("frame after the exit");
                    --held;
                    return;
                }
                if (queued) return;
                // Pushed before the quit so that the loop takes the key first; the expected log
                // has its line before the exit.
                if (c->press) testsupport::pushKey(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
                testsupport::pushQuit();
                // Set together with the quit, so the sink claims to hold input only from the close
                // on and ordinary frames do not use up the count.
                held = c->held;
                queued = true;
                log.push_back("queued");
            }
        } sink;
        sink.app = &application;
        sink.c = &c;
        application.setEventSink(&sink);
        EXPECT_EQ(application.exec(), 0);

        std::vector<std::string> tail = {"queued"};
        if (c.press) tail.push_back("down 13/13");
        // The frame for a press is not added to those for held input: with a press and three held,
        // the count goes 3, 2, 1, 0 and three frames run, not four. With 1000 held, the run stops
        // at MostFramesAfterClose while the sink still claims input.
        tail.insert(tail.end(), static_cast<size_t>(c.frames), "frame after the exit");
        tail.push_back("exit 0");
        const auto queuedAt = std::find(sink.log.begin(), sink.log.end(), "queued");
        EXPECT_EQ(std::vector<std::string>(queuedAt, sink.log.end()), tail);
    }
    // SDL's queue is shared by the whole process, so it is emptied for the tests that run after
    // this one.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
