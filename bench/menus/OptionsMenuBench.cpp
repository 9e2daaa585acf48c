// The options menu's update with nothing changed, whose flush of the settings store must
// stay cheap though the store holds the chart editor's automatic copy of a 10,000-note chart
// (target: at most 0.1 ms for the update with its flush), beside the flush alone and the plain
// write of the same store (its text, written and synced) that every flush used to make. Run
// from the release tree's folder with SDL_VIDEODRIVER=offscreen and SDL_AUDIODRIVER=dummy
// where there is no display or sound card.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/support/EditorChart.h"
#include "bench/support/GameBench.h"
#include "bench/support/SteppedGame.h"
#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "runtime/AtomicWrite.h"
#include "runtime/Serializer.h"
#include "source/ChartingState.h"
#include "source/MainMenuState.h"
#include "source/OptionsMenu.h"
#include "source/PlayerSettings.h"
#include "tests/nexus/GameHarness.h"

namespace {

using bench::kFrameMs;

// The options menu running, the store holding the settings and the automatic chart copy,
// already written once.
struct Menu : bench::SteppedGame {
    Ref<OptionsMenu> menu;
    size_t autosaveBytes = 0;

    Menu() {
        static bool loaded = false;
        if (!loaded) {
            loaded = true;
            loadPackLibraries({"default", "shared"});
        }
        const std::string autosave = ChartingState::chartText(editorChartSong(10000), false);
        autosaveBytes = autosave.size();
        start(&MainMenuState::staticClass(), {{"downscroll", false},
                                              {"ghost", false},
                                              {"botplay", false},
                                              {"optimize", false},
                                              {"fps", false},
                                              {"fpsCap", Int(120)},
                                              {"offset", Int(0)},
                                              {"autosave", autosave}});
        NxG::switchState(make<OptionsMenu>());
        frame();
        menu = std::dynamic_pointer_cast<OptionsMenu>(NxG::get_state());
        frame(); // the first update writes the store
    }
};

void BM_MenuUpdateUnchanged(benchmark::State& state) {
    Menu m;
    for (auto _ : state)
        m.menu->update(kFrameMs / 1000);
    state.counters["autosave_KiB"] = double(m.autosaveBytes) / 1024;
}
BENCHMARK(BM_MenuUpdateUnchanged)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_FlushUnchanged(benchmark::State& state) {
    Menu m;
    for (auto _ : state)
        NxG::save->flush();
}
BENCHMARK(BM_FlushUnchanged)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// What every flush did before: the store's text, written beside the file, synced and renamed.
void BM_PlainWrite(benchmark::State& state) {
    Menu m;
    const std::filesystem::path file =
        display::SharedObject::getLocal(NxG::save->name, NxG::save->path)->filePath();
    for (auto _ : state) {
        const std::string text = rt::Serializer::run(NxG::save->data);
        if (rt::writeFileAtomically(file, text, true)) state.SkipWithError("the write failed");
    }
}
BENCHMARK(BM_PlainWrite)->Iterations(50)->Unit(benchmark::kMicrosecond);

class Reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> micros, cpuMicros;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.error_occurred) continue;
            micros[r.run_name.function_name] = r.GetAdjustedRealTime();
            cpuMicros[r.run_name.function_name] = r.GetAdjustedCPUTime();
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path saves = prepareGameBench(TUVOLO_BUILD_DIR);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // CPU time beside the wall time: on a busy machine the wall time also counts the waits.
    auto ms = [](std::map<std::string, double>& from, const char* name) {
        return from.count(name) ? from[name] / 1000 : -1.0;
    };
    std::printf("\noptions menu update with nothing changed, 10,000-note autosave in the store: %.4f ms "
                "with its flush (CPU %.4f ms; target: at most 0.1 ms)\n",
                ms(reporter.micros, "BM_MenuUpdateUnchanged"),
                ms(reporter.cpuMicros, "BM_MenuUpdateUnchanged"));
    std::printf("  its flush alone: %.4f ms (CPU %.4f ms); the plain write of the same store (text, write, "
                "sync): %.2f ms (CPU %.2f ms)\n",
                ms(reporter.micros, "BM_FlushUnchanged"), ms(reporter.cpuMicros, "BM_FlushUnchanged"),
                ms(reporter.micros, "BM_PlainWrite"), ms(reporter.cpuMicros, "BM_PlainWrite"));
    benchmark::Shutdown();
    std::filesystem::remove_all(saves);
    return 0;
}
