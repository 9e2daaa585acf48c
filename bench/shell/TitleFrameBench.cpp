// One frame of the title screen, headless on the offscreen GL driver (llvmpipe, where every
// pixel drawn costs), against a bare clear and swap of the same 1280 × 720 window: the ratio
// says how many full-window passes the screen's frame costs. Each frame ends with glFinish,
// so the time is the drawing's, not the queueing's; the two frames are taken in turn and
// compared by their medians, so that both see the same load. Works in the release tree's folder.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/support/GameBench.h"
#include "bench/support/PlainQuadBatch.h"
#include "bench/support/WindowFrames.h"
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

app::Headless* headless = nullptr;
app::Window* window = nullptr;
// Per frame, the title's and the bare clear's, taken in turn so that both see the same load.
std::vector<double> titleTimes, bareTimes;

void titleFrame() {
    headless->runFrames(1);
}

void bareFrame() {
    bench::bareWindowFrame(*window);
}

// The title frame's time; the bare frame taken right after it is kept for the ratio.
void BM_TitleFrameBesideClearAndSwap(benchmark::State& state) {
    for (auto _ : state) {
        const double title = bench::timeWindowFrame(*window, titleFrame);
        bareTimes.push_back(bench::timeWindowFrame(*window, bareFrame));
        titleTimes.push_back(title);
        state.SetIterationTime(title);
    }
}
BENCHMARK(BM_TitleFrameBesideClearAndSwap)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path saves = prepareGameBench(TUVOLO_BUILD_DIR);
    benchmark::Initialize(&argc, argv);

    // The loading screen, then the title screen with its name shown (game time is exact).
    const int status = bench::runFromTitle([&](app::Headless& driver, app::Window& gameWindow) {
        headless = &driver;
        window = &gameWindow;
        driver.runFrames(240);
        std::printf("A frame of the title screen at %d x %d, headless, against a bare clear and swap of "
                    "the same window\n",
                    gameWindow.drawableWidth(), gameWindow.drawableHeight());
        benchmark::RunSpecifiedBenchmarks();
    });
    benchmark::Shutdown();
    const double title = bench::median(titleTimes), bare = bench::median(bareTimes);
    if (title > 0 && bare > 0)
        std::printf("title frame %.2f ms, clear and swap %.2f ms (medians of %zu frames, in turn): %.2fx "
                    "(target at most 1.5x)\n",
                    title * 1e3, bare * 1e3, titleTimes.size(), title / bare);
    std::filesystem::remove_all(saves);
    return status;
}
