// A focus change costs no press and makes none, on a real X server with no window manager, whose
// keyboard another client drives (XTest) and whose focus it moves to a window of its own and back,
// with NxG::autoPause on (the menus) and off (as a play screen's video leaves it): Right held, let
// go while the other window has the focus, acts on its first press after the return; Right still
// held at the return presses nothing when the server repeats it, and acts on its next press once
// let go, also when SDL drops that release (no repeat of it came first); a press, or a tap, that
// no frame has read when the focus goes (its up comes with the loss, SDL's or the player's) acts
// once; Right held through, repeated before any focus event (the focus following the pointer,
// which SDL does not tell of), is no press either. Each step waits for the game to have seen the
// last; a held marker key pressed after Right tells when the game has read Right's press. Needs an
// X server: the test starts its own Xvfb and runs the game's window in a child process.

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
#include "tests/nexus/input/InputHarness.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/XvfbServer.h"

namespace {

constexpr const char* kFocusChild = "TUVOLO_FOCUS_ON_X_CHILD";

// Another client of the server: a window of its own to move the focus to, and the keyboard.
class FocusXClient {
public:
    FocusXClient() {
        void* xlib = SDL_LoadObject("libX11.so.6");
        if (!xlib) return;
        open_ = reinterpret_cast<Open>(SDL_LoadFunction(xlib, "XOpenDisplay"));
        root_ = reinterpret_cast<Root>(SDL_LoadFunction(xlib, "XDefaultRootWindow"));
        create_ = reinterpret_cast<Create>(SDL_LoadFunction(xlib, "XCreateSimpleWindow"));
        map_ = reinterpret_cast<OnWindow>(SDL_LoadFunction(xlib, "XMapWindow"));
        focus_ = reinterpret_cast<Focus>(SDL_LoadFunction(xlib, "XSetInputFocus"));
        sync_ = reinterpret_cast<Sync>(SDL_LoadFunction(xlib, "XSync"));
        warp_ = reinterpret_cast<Warp>(SDL_LoadFunction(xlib, "XWarpPointer"));
        if (!open_ || !root_ || !create_ || !map_ || !focus_ || !sync_ || !warp_) return;
        display_ = open_(nullptr);
        if (!display_) return;
        other_ = create_(display_, root_(display_), 0, 0, 64, 64, 0, 0, 0);
        map_(display_, other_);
        sync_(display_, 0);
    }
    bool ready() const { return display_ && other_ && keyboard_.ready(); }
    void focusOn(unsigned long window) {
        focus_(display_, window, 2 /* RevertToParent */, 0 /* CurrentTime */);
        sync_(display_, 0);
    }
    // The keyboard to whichever window the pointer is in, the pointer put in the window: SDL
    // tells of no focus-in then, but the window gets the keys.
    void focusFollowsPointerInto(unsigned long window) {
        warp_(display_, 0, window, 0, 0, 0, 0, 400, 300); // clear of the other window
        focus_(display_, 1 /* PointerRoot */, 1 /* RevertToPointerRoot */, 0 /* CurrentTime */);
        sync_(display_, 0);
    }
    unsigned long other() const { return other_; }
    // When the server starts repeating a held key, and how often it repeats it then.
    void repeatKeys(unsigned delayMs, unsigned intervalMs) { keyboard_.repeatKeys(delayMs, intervalMs); }
    // Answered, as every step here: the server has acted on it before the next.
    void key(const char* name, bool down) { keyboard_.key(name, down); }

private:
    using Open = void* (*)(const char*);
    using Root = unsigned long (*)(void*);
    using Create = unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                     unsigned long, unsigned long);
    using OnWindow = int (*)(void*, unsigned long);
    using Focus = int (*)(void*, unsigned long, int, unsigned long);
    using Sync = int (*)(void*, int);
    using Warp = int (*)(void*, unsigned long, unsigned long, int, int, unsigned, unsigned, int, int);
    Open open_ = nullptr;
    Root root_ = nullptr;
    Create create_ = nullptr;
    OnWindow map_ = nullptr;
    Focus focus_ = nullptr;
    Sync sync_ = nullptr;
    Warp warp_ = nullptr;
    void* display_ = nullptr; // closed with the process
    unsigned long other_ = 0;
    testsupport::XTestKeyboard keyboard_;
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

// The game on the server: prints "RIGHT PRESSED yes|no" each time the marker shows, and at its
// end "RIGHT PRESSES <n>", the steps that showed a press of Right.
int runFocusChild(const std::string& run, bool autoPause) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    app::Application application;
    app::Window& window = application.createWindow({});
    if (!window.lostWatch() || !window.lostWatch()->xWindow()) return 3;
    const unsigned long game = window.lostWatch()->xWindow();
    FocusXClient player;
    if (!player.ready()) return 4;
    Ref<display::Stage> stage = make<display::Stage>(1280, 720);
    stage->attach(application);
    Ref<NxGame> nxGame = make<NxGame>(1280, 720, &ProbeState::staticClass(), 1, 120, 120, true);
    stage->addChild(nxGame);
    NxG::autoPause = autoPause;
    int rightPresses = 0;
    ProbeState::onStep = [&] { rightPresses += NxG::keys->justPressed->get_RIGHT(); };
    // Only the server's repeats of a held key bring a down of it after the return; without them
    // SDL drops the key's release, which it takes for up already.
    player.repeatKeys(run == "letGoAway" || run == "letGoAfterReturn" || run == "tapAtLoss" ? 60000 : 200,
                      30);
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
    const auto focusGame = [&] { player.focusOn(game); };
    const auto toOther = [&] { player.focusOn(player.other()); };
    // Right down in the game, then the focus on the other window.
    std::vector<FocusStep> steps = {{focusGame, [&] { return focused; }}};
    if (run == "tapAtLoss" || run == "pressAtLoss") {
        // Read by the game with the loss, in one batch, before any frame.
        steps.push_back({[&] {
                             player.key("Right", true);
                             if (run == "tapAtLoss") player.key("Right", false);
                             toOther();
                         },
                         [&] { return !focused; }});
    } else {
        steps.push_back({key("Right", true), rightDown});
        steps.push_back({toOther, [&] { return !focused; }});
    }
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
    const auto heldAtReturn = std::vector<FocusStep>{
        {focusGame, [&] { return focused; }},
        {[&] { downsAtReturn = rightDowns; }, [&] { return rightDowns > downsAtReturn; }},
        {key("m", true), markerDown},
        {[&] {
             verdict();
             releaseBoth();
         },
         [] { return !markerDown(); }},
        {pressRightThenMarker, markerDown}};
    if (run == "letGoAway") {
        add({{[&] {
                  player.key("Right", false);
                  focusGame();
              },
              [&] { return focused; }},
             {pressRightThenMarker, markerDown}});
    } else if (run == "heldAtReturn" || run == "pressAtLoss") {
        add(heldAtReturn);
    } else if (run == "letGoAfterReturn") {
        add({{focusGame, [&] { return focused; }},
             {[&] {
                  player.key("Right", false);
                  pressRightThenMarker();
              },
              markerDown}});
    } else if (run == "repeatBeforeFocusIn") {
        // Right's repeats come with no focus event before them (the loop may stay paused, and
        // read no marker: a repeat read is one the key manager has had).
        add({{[&] {
                  downsAtReturn = rightDowns;
                  player.focusFollowsPointerInto(game);
              },
              [&] { return rightDowns > downsAtReturn; }},
             {[&] {
                  verdict();
                  player.key("Right", false);
                  focusGame();
              },
              [&] { return focused; }},
             {pressRightThenMarker, markerDown}});
    } else if (run == "tapAtLoss") {
        add({{focusGame, [&] { return focused; }}, {pressRightThenMarker, markerDown}});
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
    ProbeState::onStep = nullptr;
    say("RIGHT PRESSES " + std::to_string(rightPresses));
    return code;
}

} // namespace

TEST(FocusChangeOnX, APressActsOnceAndAKeyHeldThroughIsNoPressWithAutoPauseOnAndOff) {
    if (const char* run = std::getenv(kFocusChild))
        std::_Exit(runFocusChild(run, std::getenv("TUVOLO_FOCUS_AUTOPAUSE_OFF") == nullptr));
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    const struct {
        const char* run;
        std::vector<std::string> verdicts;
        int presses; // steps that showed a press of Right in the whole run
    } cases[] = {
        {"letGoAway", {"yes"}, 2},
        {"heldAtReturn", {"no", "yes"}, 2},
        {"letGoAfterReturn", {"yes"}, 2},
        // Pressed, or pressed and let go, as the focus goes: no frame has read it.
        {"tapAtLoss", {"yes"}, 2},
        {"pressAtLoss", {"no", "yes"}, 2},
        {"repeatBeforeFocusIn", {"no", "yes"}, 2},
    };
    for (const bool autoPause : {true, false}) {
        SCOPED_TRACE(autoPause ? "autoPause on" : "autoPause off");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.run);
            const testsupport::ChildRun child = testsupport::runThisProgram(
                std::string(kFocusChild) + "=" + c.run + (autoPause ? "" : " TUVOLO_FOCUS_AUTOPAUSE_OFF=1") +
                    " DISPLAY=:" + server.display(),
                "FocusChangeOnX.*");
            ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
            EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
            std::vector<std::string> verdicts;
            for (size_t at = child.output.find("RIGHT PRESSED "); at != std::string::npos;
                 at = child.output.find("RIGHT PRESSED ", at + 1))
                verdicts.push_back(child.output.substr(at + 14, child.output.find('\n', at) - at - 14));
            EXPECT_EQ(verdicts, c.verdicts) << child.output;
            EXPECT_NE(child.output.find("RIGHT PRESSES " + std::to_string(c.presses) + "\n"),
                      std::string::npos)
                << child.output;
        }
    }
}
