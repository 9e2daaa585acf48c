// The construction of the HUD placement screen (stage art, three characters, eight arrows)
// and of the compact settings screen (background, five blocks, logo, info box and wipes):
// the switch to a new instance and its create, cold (empty graphics cache) and warm, against
// targets of 300 ms cold and 50 ms warm. Run from the release tree's folder with
// SDL_VIDEODRIVER=offscreen and SDL_AUDIODRIVER=dummy where there is no display or sound card.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "bench/support/GameBench.h"
#include "nexus/NxG.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/util/NxSave.h"
#include "platform/display/Assets.h"
#include "source/GameplayCustomizeState.h"
#include "source/MainMenuState.h"
#include "source/PlayerSettings.h"
#include "source/RiloOptions.h"
#include "tests/nexus/GameHarness.h"

namespace {

constexpr double kFrameMs = 1000.0 / 120;

struct Game {
    GameHarness harness;
    double now = 0;

    Game() {
        static bool loaded = false;
        if (!loaded) {
            loaded = true;
            loadPackLibraries({"default", "shared"});
        }
        harness.start(&MainMenuState::staticClass(), 120, 120);
        NxG::save->data.set("antialiasing", true);
        NxG::save->data.set("downscroll", false);
        NxG::save->data.set("fpsCap", Int(120));
        NxG::save->data.set("strumline", Int(50));
        PlayerSettings::init();
        frame();
    }

    void frame() {
        now += kFrameMs;
        harness.frameAt(now);
    }
};

// Switches to the screen and runs the step that creates it.
void measure(benchmark::State& state, const std::function<Ref<NxState>()>& screen) {
    const bool cold = state.range(0) == 0;
    Game game;
    if (!cold) { // what the screen loads stays cached for the timed runs
        NxG::switchState(screen());
        game.frame();
    }
    for (auto _ : state) {
        state.PauseTiming();
        NxG::switchState(make<MainMenuState>());
        game.frame();
        if (cold) NxG::bitmap->reset();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        NxG::switchState(screen());
        game.frame();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(ms / 1000);
    }
}

void BM_CreateHudPlacement(benchmark::State& state) {
    measure(state, [] { return make<GameplayCustomizeState>(); });
}
void BM_CreateCompactSettings(benchmark::State& state) {
    measure(state, [] { return make<RiloOptions>(); });
}
BENCHMARK(BM_CreateHudPlacement)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("warm")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateCompactSettings)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("warm")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

class Reporter : public benchmark::ConsoleReporter {
public:
    std::vector<std::string> lines;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        char line[256];
        for (const auto& r : runs) {
            if (r.error_occurred) continue;
            const bool cold = r.run_name.args == "warm:0";
            std::snprintf(line, sizeof line, "create of the %s, %s: %.1f ms (target: under %s)",
                          r.run_name.function_name == "BM_CreateHudPlacement" ? "HUD placement screen"
                                                                              : "compact settings screen",
                          cold ? "cold" : "warm", r.GetAdjustedRealTime(), cold ? "300 ms" : "50 ms");
            lines.push_back(line);
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path saves = prepareGameBench(TUVOLO_BUILD_DIR);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const auto& line : reporter.lines)
        std::printf("%s\n", line.c_str());
    benchmark::Shutdown();
    std::filesystem::remove_all(saves);
    return 0;
}
