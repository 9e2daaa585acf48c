// The main menu's start until its first frame is shown (the switch to a new MainMenuState, its
// create, and its first frame rendered with every graphic it holds decoded): cold (empty
// graphics cache: the two full-screen wipe atlases, the buttons, the character art and the
// background), warm (every graphic it needs cached) and as a later visit really is (the switch
// in between has dropped every graphic not kept across switches: all but the wipes), against
// targets of 300 ms cold and 50 ms warm, with the create alone beside it and the share of the
// cold start that decoding its PNG files takes (each graphic the menu holds afterwards, decoded
// again on its own, one after another). Run from the release tree's folder with
// SDL_VIDEODRIVER=offscreen and SDL_AUDIODRIVER=dummy where there is no display or sound card.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/FirstFrame.h"
#include "bench/support/GameBench.h"
#include "bench/support/SteppedGame.h"
#include "nexus/NxG.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/util/NxSave.h"
#include "platform/display/Assets.h"
#include "platform/display/BitmapData.h"
#include "source/MainMenuState.h"
#include "source/MusicBeatState.h"
#include "source/PlayerSettings.h"
#include "tests/nexus/GameHarness.h"

namespace {

// The screen between two timed creations: it loads nothing.
class OtherScreen : public MusicBeatState {
    RT_CLASS(OtherScreen)
};
RT_REFLECT(OtherScreen, "MainMenuBench.OtherScreen", MusicBeatState) {
    r.factory();
}

using bench::Cache;
using bench::msSince;

struct Menu : bench::SteppedGame {
    Menu() {
        static bool loaded = false;
        if (!loaded) {
            loaded = true;
            prepareGameBench(TUVOLO_BUILD_DIR);
            loadPackLibraries({"default", "shared"});
        }
        start(&OtherScreen::staticClass(), {{"antialiasing", true}, {"fpsCap", Int(120)}});
    }
    ~Menu() {
        if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
        NxG::bitmap->reset();
    }

    Ref<MainMenuState> enter() {
        NxG::switchState(make<MainMenuState>());
        frame();
        return std::dynamic_pointer_cast<MainMenuState>(NxG::get_state());
    }
    void leave(Cache cache) { bench::leaveFor(*this, make<OtherScreen>(), cache); }
};

// The decoding of every PNG behind the graphics the menu holds, in ms.
double decodeMs() {
    double total = 0;
    for (const std::string& key : NxG::bitmap->keys()) {
        // A graphic loaded from a file is cached under the file's path.
        const std::string path = display::Assets::getPath(key).value_or(key);
        if (std::filesystem::path(path).extension() != ".png" || !std::filesystem::exists(path)) continue;
        const auto start = std::chrono::steady_clock::now();
        Ref<display::BitmapData> bitmap = display::BitmapData::fromPNGFile(path);
        benchmark::DoNotOptimize(bitmap->pixels()); // a large image decodes on a worker: waited for
        total += msSince(start);
    }
    return total;
}

void BM_CreateMainMenu(benchmark::State& state) {
    const auto cache = static_cast<Cache>(state.range(0));
    const bool cold = cache == Cache::EMPTY;
    bench::firstFrameTarget(); // the GL context, before the game's
    Menu menu;
    menu.enter(); // the music starts once
    bench::drawFirstFrame(*menu.harness.stage);
    double decoded = 0, created = 0, shown = 0;
    Int made = 0;
    Ref<MainMenuState> last;
    for (auto _ : state) {
        state.PauseTiming();
        menu.leave(cache);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        Ref<MainMenuState> screen = menu.enter();
        const double createMs = msSince(start);
        bench::drawFirstFrame(*menu.harness.stage);
        const double ms = msSince(start);
        state.SetIterationTime(ms / 1000);
        benchmark::DoNotOptimize(screen);
        state.PauseTiming();
        created += createMs;
        shown += ms;
        if (screen && screen != last && screen->menuItems && screen->menuItems->length == 4) ++made;
        last = screen;
        if (cold) decoded += decodeMs();
        state.ResumeTiming();
    }
    state.counters["png_share"] = cold && shown > 0 ? decoded / shown : 0;
    state.counters["create_ms"] = created / double(state.iterations());
    state.counters["graphics"] = double(NxG::bitmap->size());
    // Each timed creation made a whole new menu.
    state.counters["menus"] = double(made);
}
BENCHMARK(BM_CreateMainMenu)
    ->Arg(int(Cache::EMPTY))
    ->Arg(int(Cache::AS_SWITCHED))
    ->Arg(int(Cache::FULL))
    ->ArgName("cache")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

class Reporter : public bench::LineReporter {
    std::string summary(const Run& r) const override {
        if (r.run_name.args == "cache:0")
            return format(
                "main menu's first frame cold: %.1f ms (target: under 300 ms; create alone %.1f ms), "
                "%.0f %% of it decoding PNG files one after another, %.0f graphics",
                r.GetAdjustedRealTime(), r.counters.at("create_ms").value,
                r.counters.at("png_share").value * 100, r.counters.at("graphics").value);
        if (r.run_name.args == "cache:1")
            return format("main menu's first frame again after a switch (only the wipes kept): %.1f ms "
                          "(create alone %.1f ms)",
                          r.GetAdjustedRealTime(), r.counters.at("create_ms").value);
        return format("main menu's first frame warm: %.1f ms (target: under 50 ms; create alone %.1f ms)",
                      r.GetAdjustedRealTime(), r.counters.at("create_ms").value);
    }
};

} // namespace

int main(int argc, char** argv) {
    Reporter reporter;
    bench::runAndSummarize(&argc, argv, reporter);
    return 0;
}
