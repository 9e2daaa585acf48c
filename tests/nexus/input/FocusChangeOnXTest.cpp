// A focus change costs no press, on a real X server with no window manager, whose keyboard
// another client drives (XTest) and whose focus it moves to a window of its own and back: Right
// held, let go while the other window has the focus, acts on its first press after the return;
// Right still held at the return presses nothing when the server repeats it, and acts on its
// next press once let go, also when SDL drops that release (no repeat of it came first). Each
// step waits for the game to have seen the last; a held marker key pressed after Right tells
// when the game has read Right's press. Needs an X server: the test starts its own Xvfb and runs
// the game's window in a child process.

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/NxState.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "platform/app/Application.h"
#include "platform/app/LostWindowWatch.h"
#include "platform/app/Window.h"
#include "platform/display/Event.h"
#include "platform/display/Stage.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XvfbServer.h"

namespace {

constexpr const char* kFocusChild = "TUVOLO_FOCUS_ON_X_CHILD";

// Another client of the server: a window of its own to move the focus to, and the keyboard.
class FocusXClient {
public:
    FocusXClient() {
        void* xlib = SDL_LoadObject("libX11.so.6");
        void* xtest = SDL_LoadObject("libXtst.so.6");
        if (!xlib || !xtest) return;
        open_ = reinterpret_cast<Open>(SDL_LoadFunction(xlib, "XOpenDisplay"));
        root_ = reinterpret_cast<Root>(SDL_LoadFunction(xlib, "XDefaultRootWindow"));
        create_ = reinterpret_cast<Create>(SDL_LoadFunction(xlib, "XCreateSimpleWindow"));
        map_ = reinterpret_cast<OnWindow>(SDL_LoadFunction(xlib, "XMapWindow"));
        focus_ = reinterpret_cast<Focus>(SDL_LoadFunction(xlib, "XSetInputFocus"));
        keysym_ = reinterpret_cast<StringToKeysym>(SDL_LoadFunction(xlib, "XStringToKeysym"));
        keycode_ = reinterpret_cast<KeysymToKeycode>(SDL_LoadFunction(xlib, "XKeysymToKeycode"));
        sync_ = reinterpret_cast<Sync>(SDL_LoadFunction(xlib, "XSync"));
        fake_ = reinterpret_cast<FakeKey>(SDL_LoadFunction(xtest, "XTestFakeKeyEvent"));
        repeat_ = reinterpret_cast<RepeatRate>(SDL_LoadFunction(xlib, "XkbSetAutoRepeatRate"));
        if (!open_ || !root_ || !create_ || !map_ || !focus_ || !keysym_ || !keycode_ || !sync_ || !fake_ ||
            !repeat_)
            return;
        display_ = open_(nullptr);
        if (!display_) return;
        other_ = create_(display_, root_(display_), 0, 0, 64, 64, 0, 0, 0);
        map_(display_, other_);
        sync_(display_, 0);
    }
    bool ready() const { return display_ && other_; }
    void focusOn(unsigned long window) {
        focus_(display_, window, 2 /* RevertToParent */, 0 /* CurrentTime */);
        sync_(display_, 0);
    }
    unsigned long other() const { return other_; }
    // When the server starts repeating a held key, and how often it repeats it then.
    void repeatKeys(unsigned delayMs, unsigned intervalMs) {
        repeat_(display_, 0x0100 /* XkbUseCoreKbd */, delayMs, intervalMs);
        sync_(display_, 0);
    }
    void key(const char* name, bool down) {
        fake_(display_, keycode_(display_, keysym_(name)), down ? 1 : 0, 0);
        sync_(display_, 0);
    }

private:
    using Open = void* (*)(const char*);
    using Root = unsigned long (*)(void*);
    using Create = unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                     unsigned long, unsigned long);
    using OnWindow = int (*)(void*, unsigned long);
    using Focus = int (*)(void*, unsigned long, int, unsigned long);
    using StringToKeysym = unsigned long (*)(const char*);
    using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
    using Sync = int (*)(void*, int);
    using FakeKey = int (*)(void*, unsigned, int, unsigned long);
    using RepeatRate = int (*)(void*, unsigned, unsigned, unsigned);
    Open open_ = nullptr;
    Root root_ = nullptr;
    Create create_ = nullptr;
    OnWindow map_ = nullptr;
    Focus focus_ = nullptr;
    StringToKeysym keysym_ = nullptr;
    KeysymToKeycode keycode_ = nullptr;
    Sync sync_ = nullptr;
    FakeKey fake_ = nullptr;
    RepeatRate repeat_ = nullptr;
    void* display_ = nullptr; // closed with the process
    unsigned long other_ = 0;
};

// One step of a run: what the player does, then what the game must show before the next step.
struct FocusStep {
    std::function<void()> act;
    std::function<bool()> done;
};

bool rightDown() {
    return NxG::keys->pressed->get_RIGHT();
}

bool markerDown() {
    return NxG::keys->pressed->get_M();
}

int countRightDowns(void* count, SDL_Event* event) {
    if (event->type == SDL_KEYDOWN && event->key.keysym.scancode == SDL_SCANCODE_RIGHT)
        ++*static_cast<int*>(count);
    return 1;
}

// The game on the server: prints "RIGHT PRESSED yes|no" each time the marker shows, then ends.
int runFocusChild(const std::string& run) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    app::Application application;
    app::Window& window = application.createWindow({});
    if (!window.lostWatch() || !window.lostWatch()->xWindow()) return 3;
    const unsigned long game = window.lostWatch()->xWindow();
    FocusXClient player;
    if (!player.ready()) return 4;
    Ref<display::Stage> stage = make<display::Stage>(1280, 720);
    stage->attach(application);
    Ref<NxGame> nxGame = make<NxGame>(1280, 720, &NxState::staticClass(), 1, 120, 120, true);
    stage->addChild(nxGame);
    // Only the server's repeats of a held key bring a down of it after the return; without them
    // SDL drops the key's release, which it takes for up already.
    player.repeatKeys(run == "heldAtReturn" ? 200 : 60000, 30);
    int rightDowns = 0; // downs of Right that reached the application
    int downsAtReturn = 0;
    SDL_AddEventWatch(&countRightDowns, &rightDowns);
    bool focused = false;
    stage->addEventListener(display::Event::ACTIVATE, [&](display::Event&) { focused = true; });
    stage->addEventListener(display::Event::DEACTIVATE, [&](display::Event&) { focused = false; });

    const auto say = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    const auto verdict = [&] { say(std::string("RIGHT PRESSED ") + (rightDown() ? "yes" : "no")); };
    const auto key = [&](const char* name, bool down) {
        return [&player, name, down] { player.key(name, down); };
    };
    // Right held in the game, then the focus on the other window.
    std::vector<FocusStep> steps = {
        {[&] { player.focusOn(game); }, [&] { return focused; }},
        {key("Right", true), rightDown},
        {[&] { player.focusOn(player.other()); }, [&] { return !focused; }},
    };
    const auto pressRightThenMarker = [&] {
        player.key("Right", true);
        player.key("m", true);
    };
    const auto releaseBoth = [&] {
        player.key("m", false);
        player.key("Right", false);
    };
    const auto add = [&](std::vector<FocusStep> more) {
        steps.insert(steps.end(), more.begin(), more.end());
    };
    if (run == "letGoAway") {
        add({{[&] {
                  player.key("Right", false);
                  player.focusOn(game);
              },
              [&] { return focused; }},
             {pressRightThenMarker, markerDown}});
    } else if (run == "heldAtReturn") {
        add({{[&] { player.focusOn(game); }, [&] { return focused; }},
             {[&] { downsAtReturn = rightDowns; }, [&] { return rightDowns > downsAtReturn; }},
             {key("m", true), markerDown},
             {[&] {
                  verdict();
                  releaseBoth();
              },
              [] { return !markerDown(); }},
             {pressRightThenMarker, markerDown}});
    } else if (run == "letGoAfterReturn") {
        add({{[&] { player.focusOn(game); }, [&] { return focused; }},
             {[&] {
                  player.key("Right", false);
                  pressRightThenMarker();
              },
              markerDown}});
    } else {
        return 5;
    }
    add({{[&] {
              verdict();
              releaseBoth();
          },
          [] { return !markerDown(); }}});

    size_t next = 0;
    bool acted = false;
    int frames = 0;
    stage->addEventListener(display::Event::ENTER_FRAME, [&](display::Event&) {
        // A step not done within some thousands of frames (tens of seconds) never will be.
        if (++frames > 4000) {
            say("STUCK AT STEP " + std::to_string(next));
            application.exit(6);
            return;
        }
        if (!acted) {
            steps[next].act();
            acted = true;
            return;
        }
        if (!steps[next].done()) return;
        acted = false;
        if (++next == steps.size()) application.exit(0);
    });
    const int code = application.exec();
    SDL_DelEventWatch(&countRightDowns, &rightDowns);
    return code;
}

} // namespace

TEST(FocusChangeOnX, APressAfterTheFocusComesBackActsAtOnceUnlessItsKeyWasHeldThrough) {
    if (const char* run = std::getenv(kFocusChild)) std::_Exit(runFocusChild(run));
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    const struct {
        const char* run;
        std::vector<std::string> verdicts;
    } cases[] = {
        {"letGoAway", {"yes"}},
        {"heldAtReturn", {"no", "yes"}},
        {"letGoAfterReturn", {"yes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        const testsupport::ChildRun child =
            testsupport::runChild(std::string(kFocusChild) + "=" + c.run + " DISPLAY=:" + server.display() +
                                  " ASAN_OPTIONS=detect_leaks=0 /proc/" + std::to_string(getpid()) +
                                  "/exe --gtest_filter=FocusChangeOnX.* 2>&1");
        ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
        EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
        std::vector<std::string> verdicts;
        for (size_t at = child.output.find("RIGHT PRESSED "); at != std::string::npos;
             at = child.output.find("RIGHT PRESSED ", at + 1))
            verdicts.push_back(child.output.substr(at + 14, child.output.find('\n', at) - at - 14));
        EXPECT_EQ(verdicts, c.verdicts) << child.output;
    }
}
