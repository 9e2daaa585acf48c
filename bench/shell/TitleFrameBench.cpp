// One frame of the title screen, headless on the offscreen GL driver (llvmpipe, where every
// pixel drawn costs), against a bare clear and swap of the same 1280 × 720 window: the ratio
// says how many full-window passes the screen's frame costs. Each frame ends with glFinish,
// so the time is the drawing's, not the queueing's; the two frames are taken in turn and
// compared by their medians, so that both see the same load. Works in the release tree's folder.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/support/GameBench.h"
#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/app/Window.h"
#include "platform/display/Lib.h"
#include "platform/display/SharedObject.h"
#include "runtime/Error.h"
#include "source/ApplicationMain.h"
#include "source/Main.h"
#include "source/TitleState.h"

namespace {

using Clock = std::chrono::steady_clock;

app::Headless* headless = nullptr;
app::Window* window = nullptr;
// Per frame, the title's and the bare clear's, taken in turn so that both see the same load.
std::vector<double> titleTimes, bareTimes;

template <class Frame> double timeFrame(Frame frame) {
    const auto began = Clock::now();
    frame();
    window->makeCurrent();
    glFinish();
    return std::chrono::duration<double>(Clock::now() - began).count();
}

void titleFrame() {
    headless->runFrames(1);
}

void bareFrame() {
    window->makeCurrent();
    glViewport(0, 0, window->drawableWidth(), window->drawableHeight());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    window->swap();
}

// The title frame's time; the bare frame taken right after it is kept for the ratio.
void BM_TitleFrameBesideClearAndSwap(benchmark::State& state) {
    for (auto _ : state) {
        const double title = timeFrame(titleFrame);
        bareTimes.push_back(timeFrame(bareFrame));
        titleTimes.push_back(title);
        state.SetIterationTime(title);
    }
}
BENCHMARK(BM_TitleFrameBesideClearAndSwap)->UseManualTime()->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path saves = prepareGameBench(TUVOLO_BUILD_DIR);
    benchmark::Initialize(&argc, argv);

    int status = 0;
    ApplicationMain::runLoop = [&](app::Application& application) {
        app::Headless driver(application);
        headless = &driver;
        window = application.window();
        // The loading screen, then the title screen with its name shown (game time is exact).
        for (int frame = 0; frame < 2000; ++frame) {
            driver.runFrames(1);
            if (display::Lib::current()->get_numChildren() > 0 && Main::instance().game &&
                rt::cast<TitleState>(Main::instance().game->_state))
                break;
        }
        if (!window || !Main::instance().game || !rt::cast<TitleState>(Main::instance().game->_state)) {
            std::fprintf(stderr, "the title screen did not come\n");
            status = 1;
            return 0;
        }
        driver.runFrames(240);
        std::printf("A frame of the title screen at %d x %d, headless, against a bare clear and swap of "
                    "the same window\n",
                    window->drawableWidth(), window->drawableHeight());
        benchmark::RunSpecifiedBenchmarks();
        return 0;
    };
    ApplicationMain::create();
    ApplicationMain::runLoop = nullptr;
    benchmark::Shutdown();
    const double title = median(titleTimes), bare = median(bareTimes);
    if (title > 0 && bare > 0)
        std::printf("title frame %.2f ms, clear and swap %.2f ms (medians of %zu frames, in turn): %.2fx "
                    "(target at most 1.5x)\n",
                    title * 1e3, bare * 1e3, titleTimes.size(), title / bare);
    std::filesystem::remove_all(saves);
    return status;
}
