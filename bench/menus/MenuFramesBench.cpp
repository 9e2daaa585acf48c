// One frame of each menu screen (main menu, story menu, free play, compact settings), headless
// on the offscreen GL driver, against a bare clear and swap of the same 1280 × 720 window, as
// bench_title_frame does for the title: each screen is reached from the title once its
// transitions have settled, then its frames and the bare ones are taken in turn and compared by
// their medians. Each frame ends with glFinish, so the time is the drawing's, not the queueing's.
// Works in the release tree's folder.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/GameBench.h"
#include "bench/support/PlainQuadBatch.h"
#include "bench/support/WindowFrames.h"
#include "nexus/NxG.h"
#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/app/Window.h"
#include "platform/display/Lib.h"
#include "source/ApplicationMain.h"
#include "source/FreeplayState.h"
#include "source/Main.h"
#include "source/MainMenuState.h"
#include "source/RiloOptions.h"
#include "source/StoryMenuState.h"
#include "source/TitleState.h"

namespace {

app::Headless* headless = nullptr;
app::Window* window = nullptr;

struct Screen {
    const char* name;
    std::function<Ref<NxState>()> make;
    // Per frame, the screen's and the bare clear's, taken in turn so that both see the same load:
    // wall time, and the CPU time of the process (the driver's threads included), which a
    // loaded machine stretches less.
    std::vector<double> frames{}, bare{}, framesCpu{}, bareCpu{};
};

std::vector<Screen>& screens() {
    static std::vector<Screen> list = {
        {"main menu", [] { return Ref<NxState>(::make<MainMenuState>()); }},
        {"story menu", [] { return Ref<NxState>(::make<StoryMenuState>()); }},
        {"free play", [] { return Ref<NxState>(::make<FreeplayState>()); }},
        {"compact settings", [] { return Ref<NxState>(::make<RiloOptions>()); }},
    };
    return list;
}

void BM_MenuFrame(benchmark::State& state, Screen* screen) {
    // The screen's music, tweens and the switch's wipe settle first (game time is exact).
    NxG::switchState(screen->make());
    headless->runFrames(240);
    for (auto _ : state) {
        const double frame = bench::timeWindowFrame(
            *window, [] { headless->runFrames(1); }, &screen->framesCpu);
        screen->bare.push_back(bench::timeWindowFrame(
            *window, [] { bench::bareWindowFrame(*window); }, &screen->bareCpu));
        screen->frames.push_back(frame);
        state.SetIterationTime(frame);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path saves = prepareGameBench(TUVOLO_BUILD_DIR);
    benchmark::Initialize(&argc, argv);
    for (Screen& screen : screens())
        benchmark::RegisterBenchmark(screen.name, BM_MenuFrame, &screen)
            ->UseManualTime()
            ->Iterations(120)
            ->Unit(benchmark::kMillisecond);

    // The loading screen, then the title screen, from which the menus are reached.
    const int status = bench::runFromTitle([&](app::Headless& driver, app::Window& gameWindow) {
        headless = &driver;
        window = &gameWindow;
        driver.runFrames(60);
        std::printf("A frame of each menu screen at %d x %d, headless, against a bare clear and swap of the "
                    "same window\n",
                    gameWindow.drawableWidth(), gameWindow.drawableHeight());
        benchmark::RunSpecifiedBenchmarks();
    });
    benchmark::Shutdown();
    for (const Screen& screen : screens()) {
        const double frame = bench::median(screen.frames), bare = bench::median(screen.bare);
        const double frameCpu = bench::median(screen.framesCpu), bareCpu = bench::median(screen.bareCpu);
        if (frame > 0 && bare > 0 && bareCpu > 0)
            std::printf(
                "%s: %.2f window passes (frame %.2f ms, clear and swap %.2f ms, medians of %zu frames in "
                "turn; target at most 2.5; in CPU time %.2f passes)\n",
                screen.name, frame / bare, frame * 1e3, bare * 1e3, screen.frames.size(), frameCpu / bareCpu);
    }
    std::filesystem::remove_all(saves);
    return status;
}
