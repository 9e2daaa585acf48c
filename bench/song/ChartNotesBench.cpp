// A 10,000-note chart turned into the play state's unspawnNotes, split into its two parts:
// the chart walk (record to note times, lanes, sides and holds, no sprite) and the sprite
// building (one Note per entry, each with its skin and its link to the note before), beside
// the whole of generateSong (walk, sprites, stable sort, offset search). Run from the release
// tree's folder (build/), whose pack holds the note atlas.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/support/EditorChart.h"
#include "nexus/NxG.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/display/Assets.h"
#include "runtime/Error.h"
#include "source/ChartWalk.h"
#include "source/Conductor.h"
#include "source/Note.h"
#include "source/PlayState.h"

namespace {

// The loading benchmark's chart, without vocals to load.
rt::Dynamic chartRecord(int noteCount) {
    rt::Dynamic song = editorChartSong(noteCount);
    song.set("needsVoices", false);
    return song;
}

void usePack() {
    static bool done = false;
    if (done) return;
    done = true;
    std::filesystem::current_path(TUVOLO_BUILD_DIR);
    display::Assets::libraryPaths["default"] = "manifest/default.json";
    display::Assets::libraryPaths["shared"] = "manifest/shared.json";
    display::Assets::loadLibrary("default");
    display::Assets::loadLibrary("shared");
    if (!NxG::sound) NxG::sound = make<SoundFrontEnd>();
    PlayState::SONG = chartRecord(10000);
    Conductor::changeBPM(150);
    rt::setTraceSink([](const std::string&) {});
    make<Note>(0, 0); // the note atlas read and cached once, outside the timings
}

ChartWalk::Options walkOptions() {
    ChartWalk::Options options;
    options.stepCrochet = Conductor::stepCrochet;
    return options;
}

void BM_ChartWalk(benchmark::State& state) {
    usePack();
    size_t entries = 0;
    for (auto _ : state) {
        auto walked = ChartWalk::walk(PlayState::SONG, walkOptions());
        entries = walked.size();
        benchmark::DoNotOptimize(walked.data());
    }
    state.counters["notes"] = static_cast<double>(entries);
}
BENCHMARK(BM_ChartWalk)->Unit(benchmark::kMillisecond);

// The notes built as generateSong builds them, from entries walked once.
void BM_NoteSprites(benchmark::State& state) {
    usePack();
    const auto entries = ChartWalk::walk(PlayState::SONG, walkOptions());
    for (auto _ : state) {
        std::vector<Ref<Note>> built;
        built.reserve(entries.size());
        for (const ChartWalk::Entry& entry : entries) {
            Ref<Note> previous = built.empty() ? nullptr : built.back();
            built.push_back(entry.isSustain ? make<Note>(entry.time, entry.lane, previous, true)
                                            : make<Note>(entry.time, entry.lane, previous));
        }
        benchmark::DoNotOptimize(built.data());
        state.PauseTiming();
        built.clear();
        state.ResumeTiming();
    }
    state.counters["notes"] = static_cast<double>(entries.size());
}
BENCHMARK(BM_NoteSprites)->Unit(benchmark::kMillisecond);

void BM_GenerateSong(benchmark::State& state) {
    usePack();
    size_t notes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto play = make<PlayState>();
        state.ResumeTiming();
        play->generateSong("bench");
        notes = play->unspawnNotes.size();
        state.PauseTiming();
        NxG::sound->list->remove(play->vocals, true);
        play->destroy();
        play = nullptr;
        state.ResumeTiming();
    }
    state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_GenerateSong)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("A 10,000-note chart (17,500 notes with the sustain pieces) into unspawnNotes:\n"
                "BM_ChartWalk, the chart walk alone (no sprite), against BM_NoteSprites, the Note sprites "
                "built from its entries; BM_GenerateSong is the whole of generateSong (walk, sprites, "
                "sort, offset search)\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
