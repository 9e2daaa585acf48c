#pragma once
// The whole game in a child process of a test, under the test's own X server: the test program
// runs itself again with a variable that tells the child what to do, and the child runs the
// game's main steered from its frames. A crash, a fatal X error or a fatal error box ends only
// the child; the test reads its exit code and what it printed.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "platform/app/Application.h"
#include "platform/display/Event.h"
#include "platform/display/Lib.h"
#include "platform/display/Stage.h"
#include "source/ApplicationMain.h"
#include "tests/support/ChildProcess.h"

namespace testsupport {

// Runs this test program again with `variable`=`value`, on the X display given, with the
// game's saves under `dataDir`, running only the tests `filter` names (its own test).
inline ChildRun runGameChild(const std::string& variable, const std::string& value,
                             const std::string& display, const std::string& dataDir,
                             const std::string& filter) {
    return runThisProgram(variable + "=" + value + " DISPLAY=:" + display + " XDG_DATA_HOME=" + dataDir +
                              " SDL_AUDIODRIVER=dummy",
                          filter);
}

// Seconds on the steady clock, which a test and its children share: a child prints when
// something happened, and the test reads how long after that it ended.
// The number a child printed after the prefix ("ENDING AT 12.5"), or -1 where it printed none.
inline double numberAfter(const std::string& output, const std::string& prefix) {
    const size_t at = output.find(prefix);
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + prefix.size());
}

inline double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// In the child: sets the game up to run on X11, with `onFrame` called at each frame with the
// screen then current (null before the first). After `maxFrames` frames the game ends with code
// 2, so a step that never comes fails the test instead of hanging it.
inline void steerGame(int maxFrames, std::function<void(app::Application&, const Ref<NxState>&)> onFrame,
                      double closeLimitMs) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ApplicationMain::closeLimitMs = closeLimitMs;
    ApplicationMain::runLoop = [maxFrames, onFrame](app::Application& application) {
        int frames = 0;
        display::Stage& stage = *display::Lib::current()->get_stage();
        stage.addEventListener(display::Event::ENTER_FRAME, [&](display::Event&) {
            if (++frames > maxFrames) {
                application.exit(2);
                return;
            }
            onFrame(application, NxG::game ? NxG::game->_state : nullptr);
        });
        return application.exec();
    };
}

// The game's main, steered so. A sanitized child on a loaded machine closes more slowly than a
// player's game: by default only a hang reaches its close's limit (a benchmark gives the
// game's own).
inline int runSteeredGame(int maxFrames, std::function<void(app::Application&, const Ref<NxState>&)> onFrame,
                          double closeLimitMs = 120000) {
    steerGame(maxFrames, std::move(onFrame), closeLimitMs);
    return ApplicationMain::main();
}

// The game's whole process, steered so, from its entry to its end as a player's runs
// (ApplicationMain::run): it never returns.
[[noreturn]] inline void
runSteeredProcess(int maxFrames, std::function<void(app::Application&, const Ref<NxState>&)> onFrame,
                  double closeLimitMs) {
    steerGame(maxFrames, std::move(onFrame), closeLimitMs);
    ApplicationMain::run();
}

} // namespace testsupport
