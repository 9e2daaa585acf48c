#pragma once
// What the benchmarks of the game's screens in its own window share: the run from start-up to
// the title screen, a frame timed to the end of its drawing, and the bare frame the screens'
// frames are counted in (a clear and swap of the same window, a full-window pass).

#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/app/Window.h"
#include "platform/display/Lib.h"
#include "source/ApplicationMain.h"
#include "source/Main.h"
#include "source/TitleState.h"

namespace bench {

// Runs the loading screen until the title screen is up (at most 2000 frames); false if it
// never came.
inline bool runToTitle(app::Headless& driver) {
    const auto onTitle = [] {
        return Main::instance().game && rt::cast<TitleState>(Main::instance().game->_state);
    };
    for (int frame = 0; frame < 2000; ++frame) {
        driver.runFrames(1);
        if (display::Lib::current()->get_numChildren() > 0 && onTitle()) return true;
    }
    return onTitle();
}

// Starts the game headless in its window, runs it to the title screen and then body(driver,
// window); returns 0, or 1 when the title screen never came.
template <class Body> int runFromTitle(Body body) {
    int status = 0;
    ApplicationMain::runLoop = [&](app::Application& application) {
        app::Headless driver(application);
        app::Window* window = application.window();
        if (!window || !runToTitle(driver)) {
            std::fprintf(stderr, "the title screen did not come\n");
            status = 1;
            return 0;
        }
        body(driver, *window);
        return 0;
    };
    ApplicationMain::create();
    ApplicationMain::runLoop = nullptr;
    return status;
}

inline double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The frame's wall time in seconds, finished (glFinish), so the time is the drawing's and not
// the queueing's; its CPU time (the driver's threads included) is added to cpu when given.
template <class Frame>
double timeWindowFrame(app::Window& window, Frame frame, std::vector<double>* cpu = nullptr) {
    const double cpuBegan = processCpuSeconds();
    const auto began = std::chrono::steady_clock::now();
    frame();
    window.makeCurrent();
    glFinish();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (cpu) cpu->push_back(processCpuSeconds() - cpuBegan);
    return wall;
}

// A bare frame of the window: cleared (colour and stencil) and swapped.
inline void bareWindowFrame(app::Window& window) {
    window.makeCurrent();
    glViewport(0, 0, window.drawableWidth(), window.drawableHeight());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    window.swap();
}

} // namespace bench
