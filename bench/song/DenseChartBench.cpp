// A chart at the game's limit of 30,000 notes of the player, played by the bot through the play
// screen's own frames on the Tutorial's music: 30,000 notes within 30 ms with one frame of
// 500 ms over them (the walk of a slow frame) and with frames of 8 ms, and 30,000 notes over
// 3 s with frames of 8 ms. Each row prints the longest frame's processor time (the game
// thread's, target: at most 500 ms), the frames over 0.5 s, the notes judged, and the peak
// resident memory over the same song with an empty chart (target: at most 512 MiB). Run each
// row alone for the memory (`--benchmark_filter=BM_DenseChart/chart:1`), from the release
// tree's folder with SDL_VIDEODRIVER=offscreen and SDL_AUDIODRIVER=dummy.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/GameBench.h"
#include "bench/support/SteppedGame.h"
#include "nexus/NxG.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/app/CpuAlarm.h"
#include "runtime/Error.h"
#include "source/Conductor.h"
#include "source/MainMenuState.h"
#include "source/PlayState.h"
#include "source/PlayStateChangeables.h"

namespace {

double statusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field))) / 1024;
    return 0;
}

constexpr double kCluster = 10000; // ms

// count notes of the player from kCluster over spanMs, on every lane.
rt::Dynamic denseChart(int count, double spanMs) {
    rt::Dynamic sections = rt::Dynamic::array();
    for (int s = 0; s < 8; ++s) {
        rt::Dynamic section = rt::Dynamic::record();
        section.set("lengthInSteps", Int(16));
        section.set("mustHitSection", true);
        section.set("sectionNotes", rt::Dynamic::array());
        sections.push(section);
    }
    for (int i = 0; i < count; ++i) {
        const double time = kCluster + i * spanMs / count;
        sections.at(size_t(time / 2400))
            .get("sectionNotes")
            .push(rt::Dynamic::array({Float(time), Int(i % 4), Float(0)}));
    }
    rt::Dynamic song = rt::Dynamic::record();
    song.set("song", "Tutorial");
    song.set("bpm", Int(100));
    song.set("speed", Float(1.8));
    song.set("needsVoices", false);
    song.set("player1", "bf");
    song.set("player2", "dad");
    song.set("notes", sections);
    return song;
}

struct Figures {
    double longestCpuMs = 0, peakMiB = 0;
    int slowFrames = 0;
    size_t judged = 0;
};

// Plays the chart to 1 s past its last note, frames of frameMs from 100 ms before its first.
Figures play(const rt::Dynamic& song, double spanMs, double frameMs) {
    bench::SteppedGame game;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        std::filesystem::current_path(TUVOLO_BUILD_DIR);
        loadPackLibraries({"default", "shared", "songs", "tutorial"});
    }
    bench::Settings settings = bench::playSettings();
    for (auto& [key, value] : settings)
        if (std::string(key) == "botplay") value = true;
    game.start(&MainMenuState::staticClass(), settings);
    PlayState::SONG = song;
    PlayState::storyWeek = 0;
    PlayState::isStoryMode = false;
    NxG::switchState(make<PlayState>());
    game.frame();
    Ref<PlayState> state = std::dynamic_pointer_cast<PlayState>(NxG::get_state());
    Figures figures;
    if (!state) return figures;
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak from here on
    for (int i = 0;
         i < 100000 && NxG::get_state() == state && Conductor::songPosition < kCluster + spanMs + 1000; ++i) {
        const double cpuStart = app::CpuAlarm::threadCpuMs();
        game.now += Conductor::songPosition > kCluster - 100 ? frameMs : bench::kFrameMs;
        game.harness.frameAt(game.now);
        const double cpu = app::CpuAlarm::threadCpuMs() - cpuStart;
        figures.longestCpuMs = std::max(figures.longestCpuMs, cpu);
        if (cpu > 500) ++figures.slowFrames;
    }
    figures.peakMiB = statusMiB("VmHWM:");
    figures.judged = state->saveNotes.size();
    if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
    PlayState::instance = nullptr;
    PlayState::dad = PlayState::gf = nullptr;
    PlayState::boyfriend = nullptr;
    return figures;
}

struct Row {
    const char* name;
    int notes;
    double spanMs, frameMs;
};
const Row kRows[] = {{"30,000 in 30 ms, one frame of 500 ms", 30000, 30, 500},
                     {"30,000 in 30 ms, frames of 8 ms", 30000, 30, bench::kFrameMs},
                     {"30,000 over 3 s, frames of 8 ms", 30000, 3000, bench::kFrameMs}};

void BM_DenseChart(benchmark::State& state) {
    rt::setTraceSink([](const std::string&) {});
    const Row& row = kRows[state.range(0)];
    Figures empty, dense;
    for (auto _ : state) {
        empty = play(denseChart(0, row.spanMs), row.spanMs, row.frameMs);
        dense = play(denseChart(row.notes, row.spanMs), row.spanMs, row.frameMs);
    }
    state.SetLabel(row.name);
    state.counters["longest_frame_cpu_ms"] = dense.longestCpuMs;
    state.counters["frames_over_500ms"] = dense.slowFrames;
    state.counters["judged"] = double(dense.judged);
    state.counters["peak_over_empty_MiB"] = dense.peakMiB - empty.peakMiB;
    std::printf("%s: longest frame %.0f ms of processor time, %d frame(s) over 0.5 s, %zu of %d judged, "
                "peak %.0f MiB against %.0f MiB with an empty chart (+%.0f MiB)\n",
                row.name, dense.longestCpuMs, dense.slowFrames, dense.judged, row.notes, dense.peakMiB,
                empty.peakMiB, dense.peakMiB - empty.peakMiB);
}
BENCHMARK(BM_DenseChart)->DenseRange(0, 2)->ArgName("chart")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
