// The free-play and story menus' creation (the switch to a new screen and its create): cold
// (empty graphics cache) and warm (every graphic it needs cached), against targets of 300 ms
// cold and 50 ms warm. The free-play menu's creation includes the reading of its nine charts
// for their tempo (getBPM over the whole list, as a list already filled would read them),
// printed as a share beside the share of decoding PNG files. Run from the release tree's
// folder with SDL_VIDEODRIVER=offscreen and SDL_AUDIODRIVER=dummy where there is no display or
// sound card.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/GameBench.h"
#include "bench/support/SteppedGame.h"
#include "nexus/NxG.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/util/NxSave.h"
#include "platform/display/Assets.h"
#include "platform/display/BitmapData.h"
#include "source/FreeplayState.h"
#include "source/MusicBeatState.h"
#include "source/PlayerSettings.h"
#include "source/StoryMenuState.h"
#include "tests/nexus/GameHarness.h"

namespace {

// The screen between two timed creations: it loads nothing.
class OtherScreen : public MusicBeatState {
    RT_CLASS(OtherScreen)
};

using bench::msSince;

struct Game : bench::SteppedGame {
    Game() {
        static bool loaded = false;
        if (!loaded) {
            loaded = true;
            loadPackLibraries({"default", "shared", "songs"});
        }
        start(&OtherScreen::staticClass(), {{"antialiasing", true}, {"fpsCap", Int(120)}});
    }
    ~Game() {
        if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
        NxG::bitmap->reset();
    }
    // Another screen; a warm run keeps every graphic from here on, a cold one empties the cache.
    void leave(bool warm) {
        bench::leaveFor(*this, make<OtherScreen>(), warm ? bench::Cache::FULL : bench::Cache::EMPTY);
    }
};

// The decoding of every PNG behind the graphics the screen holds, in ms.
double decodeMs() {
    double total = 0;
    for (const std::string& key : NxG::bitmap->keys()) {
        const auto path = display::Assets::getPath(key);
        if (!path || std::filesystem::path(*path).extension() != ".png") continue;
        const auto start = std::chrono::steady_clock::now();
        Ref<display::BitmapData> bitmap = display::BitmapData::fromPNGFile(*path);
        total += msSince(start);
        benchmark::DoNotOptimize(bitmap);
    }
    return total;
}

enum class Screen { FREEPLAY, STORY };

void BM_CreateSongMenu(benchmark::State& state) {
    const auto screen = static_cast<Screen>(state.range(0));
    const bool warm = state.range(1) != 0;
    Game game;
    double created = 0, charts = 0, decoded = 0;
    Int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        game.leave(warm);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (screen == Screen::FREEPLAY) {
            NxG::switchState(make<FreeplayState>());
            game.frame();
            auto menu = std::dynamic_pointer_cast<FreeplayState>(NxG::get_state());
            const auto read = std::chrono::steady_clock::now();
            if (menu) menu->getBPM();
            charts += msSince(read);
            rows = menu ? Int(menu->songArray.size()) : 0;
        } else {
            NxG::switchState(make<StoryMenuState>());
            game.frame();
        }
        const double ms = msSince(start);
        state.SetIterationTime(ms / 1000);
        state.PauseTiming();
        created += ms;
        if (!warm) decoded += decodeMs();
        state.ResumeTiming();
    }
    state.counters["chart_share"] = created > 0 ? charts / created : 0;
    state.counters["png_share"] = created > 0 ? decoded / created : 0;
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_CreateSongMenu)
    ->Args({int(Screen::FREEPLAY), 0})
    ->Args({int(Screen::FREEPLAY), 1})
    ->Args({int(Screen::STORY), 0})
    ->Args({int(Screen::STORY), 1})
    ->ArgNames({"story", "warm"})
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

class Reporter : public bench::LineReporter {
    std::string summary(const Run& r) const override {
        const bool story = r.run_name.args.rfind("story:1", 0) == 0;
        const bool warm = r.run_name.args.find("warm:1") != std::string::npos;
        std::string shares;
        if (!story)
            shares += ", " + std::to_string(int(r.counters.at("chart_share").value * 100 + 0.5)) +
                      " % of it reading the " + std::to_string(int(r.counters.at("rows").value)) + " charts";
        if (!warm)
            shares += ", " + std::to_string(int(r.counters.at("png_share").value * 100 + 0.5)) +
                      " % decoding PNG files";
        return format("%s created %s: %.1f ms (target: under %s)%s", story ? "story menu" : "free-play menu",
                      warm ? "warm" : "cold", r.GetAdjustedRealTime(), warm ? "50 ms" : "300 ms",
                      shares.c_str());
    }
};

RT_REFLECT(OtherScreen, "SongMenusBench.OtherScreen", MusicBeatState) {
    r.factory();
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path saves = prepareGameBench(TUVOLO_BUILD_DIR);
    Reporter reporter;
    bench::runAndSummarize(&argc, argv, reporter);
    std::filesystem::remove_all(saves);
    return 0;
}
