// The start of the HUD placement screen (stage art, three characters, eight arrows) and of
// the compact settings screen (background, five blocks, logo, info box and wipes) until its
// first frame is shown: the switch to a new instance, its create, and its first frame rendered
// with every graphic it holds decoded, cold (empty graphics cache) and warm, against targets of
// 300 ms cold and 50 ms warm, with the create alone beside it. Run from the release tree's folder with
// SDL_VIDEODRIVER=offscreen and SDL_AUDIODRIVER=dummy where there is no display or sound card.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/support/FirstFrame.h"
#include "bench/support/GameBench.h"
#include "bench/support/SteppedGame.h"
#include "nexus/NxG.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/util/NxSave.h"
#include "platform/display/Assets.h"
#include "source/GameplayCustomizeState.h"
#include "source/MainMenuState.h"
#include "source/PlayerSettings.h"
#include "source/RiloOptions.h"
#include "tests/nexus/GameHarness.h"

namespace {

using bench::msSince;

struct Game : bench::SteppedGame {
    Game() {
        static bool loaded = false;
        if (!loaded) {
            loaded = true;
            loadPackLibraries({"default", "shared"});
        }
        start(&MainMenuState::staticClass(),
              {{"antialiasing", true}, {"downscroll", false}, {"fpsCap", Int(120)}, {"strumline", Int(50)}});
    }
};

// Switches to the screen and runs the step that creates it.
void measure(benchmark::State& state, const std::function<Ref<NxState>()>& screen) {
    const bool cold = state.range(0) == 0;
    bench::firstFrameTarget(); // the GL context, before the game's
    Game game;
    if (!cold) { // what the screen loads stays cached for the timed runs
        NxG::switchState(screen());
        game.frame();
        bench::drawFirstFrame(*game.harness.stage);
        // A switch drops every graphic not kept across switches: kept, or warm would be cold.
        bench::keepEveryGraphic();
    }
    double created = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Warm, the graphics kept above stay; the rest go with the switch, as they would.
        bench::leaveFor(game, make<MainMenuState>(), cold ? bench::Cache::EMPTY : bench::Cache::AS_SWITCHED);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        NxG::switchState(screen());
        game.frame();
        created += msSince(start);
        bench::drawFirstFrame(*game.harness.stage);
        const double ms = msSince(start);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["create_ms"] = created / double(state.iterations());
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

class Reporter : public bench::LineReporter {
    std::string summary(const Run& r) const override {
        const bool cold = r.run_name.args == "warm:0";
        return format("first frame of the %s, %s: %.1f ms (target: under %s; create alone %.1f ms)",
                      r.run_name.function_name == "BM_CreateHudPlacement" ? "HUD placement screen"
                                                                          : "compact settings screen",
                      cold ? "cold" : "warm", r.GetAdjustedRealTime(), cold ? "300 ms" : "50 ms",
                      r.counters.at("create_ms").value);
    }
};

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path saves = prepareGameBench(TUVOLO_BUILD_DIR);
    Reporter reporter;
    bench::runAndSummarize(&argc, argv, reporter);
    std::filesystem::remove_all(saves);
    return 0;
}
