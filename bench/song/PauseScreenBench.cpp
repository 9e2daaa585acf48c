// Opening the pause screen over a busy play screen (the generated "Vude" on the expo stage,
// playing from its densest section): the construction of the screen (its title lines, menu
// items, offset line and the pause music "breakfast") as wall and game-thread CPU time, and
// its first frame, against a target of 30 ms. Warm is every pause once the music is decoded:
// the play screen starts decoding it on a worker as it is built, and the asset cache keeps it
// for the rest of the run. Cold is a pause before that decode has finished (within its first
// fraction of a second), which decodes the music itself; the decode alone is printed beside
// it. Run from the release tree's folder with SDL_VIDEODRIVER=offscreen and
// SDL_AUDIODRIVER=dummy where there is no display or sound card.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/GameBench.h"
#include "bench/support/PlainQuadBatch.h"
#include "bench/support/SteppedGame.h"
#include "nexus/NxG.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/util/NxSave.h"
#include "platform/display/Assets.h"
#include "source/MainMenuState.h"
#include "source/Paths.h"
#include "source/PauseSubState.h"
#include "source/PlayState.h"
#include "source/PlayerSettings.h"
#include "source/Song.h"
#include "tests/nexus/GameHarness.h"

namespace {

using bench::msSince;

// The start of the section with the most notes, in ms.
double densestSection(const rt::Dynamic& song) {
    rt::Dynamic sections = song.get("notes");
    size_t best = 0, bestCount = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        const size_t count = sections.at(i).get("sectionNotes").size();
        if (count > bestCount) best = i, bestCount = count;
    }
    return double(best) * 16 * 60000.0 / song.get("bpm").toFloat() / 4;
}

struct BusyPlay : bench::SteppedGame {
    Ref<PlayState> play;

    BusyPlay() {
        static bool loaded = false;
        if (!loaded) {
            loaded = true;
            prepareGameBench(TUVOLO_BUILD_DIR);
            loadPackLibraries({"default", "shared", "songs", "week1"});
        }
        start(&MainMenuState::staticClass(), bench::playSettings());
        PlayState::SONG = Song::loadFromJson("vude", "vude");
        PlayState::storyWeek = 1;
        PlayState::isStoryMode = false;
        PlayState::startTime = densestSection(PlayState::SONG);
        NxG::switchState(make<PlayState>());
        frame();
        play = std::dynamic_pointer_cast<PlayState>(NxG::get_state());
        for (int i = 0; i < 4000 && play && !play->songStarted; ++i)
            frame();
        for (int i = 0; i < 120; ++i)
            frame();
    }
    ~BusyPlay() {
        if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
        PlayState::instance = nullptr;
        PlayState::dad = PlayState::gf = nullptr;
        PlayState::boyfriend = nullptr;
        PlayState::startTime = 0;
    }
};

void BM_OpenPause(benchmark::State& state) {
    const bool cold = state.range(0) == 0;
    BusyPlay busy;
    if (!busy.play || !busy.play->songStarted) {
        state.SkipWithError("the play screen did not start");
        return;
    }
    const std::string music = Paths::musicPath("breakfast");
    double firstFrameMs = 0, decodeMs = 0, cpuMs = 0;
    // The play screen's own preload, as the first pause of a run finds it.
    state.counters["preloaded"] = display::Assets::cache.hasSound(music) ? 1 : 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (cold) {
            display::Assets::cache.removeSound(music);
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(display::Assets::getSound(music, false));
            decodeMs += msSince(start);
        }
        state.ResumeTiming();

        // As the play screen's pause key does it.
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = bench::threadCpuMicros();
        busy.play->persistentUpdate = false;
        busy.play->persistentDraw = true;
        busy.play->paused = true;
        auto screen = make<PauseSubState>(0, 0);
        busy.play->openSubState(screen);
        state.SetIterationTime(msSince(start) / 1000);
        cpuMs += (bench::threadCpuMicros() - cpuStart) / 1000;
        const auto opened = std::chrono::steady_clock::now();
        busy.frame();
        firstFrameMs += msSince(opened);

        state.PauseTiming();
        screen->close();
        busy.frame();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["first_frame_ms"] = firstFrameMs / n;
    state.counters["cpu_ms"] = cpuMs / n;
    if (cold) state.counters["decode_ms"] = decodeMs / n;
}
// Warm first: its first pause shows whether the play screen's own preload had the music ready.
BENCHMARK(BM_OpenPause)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("warm")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

class Reporter : public bench::LineReporter {
    std::string summary(const Run& r) const override {
        if (r.run_name.args == "warm:0")
            return format("pause screen opened over Vude before its music is decoded: %.1f ms (%.1f ms "
                          "CPU; target: under 30 ms), its first frame %.1f ms; decoding \"breakfast\" "
                          "alone takes %.1f ms",
                          r.GetAdjustedRealTime(), r.counters.at("cpu_ms").value,
                          r.counters.at("first_frame_ms").value, r.counters.at("decode_ms").value);
        return format("pause screen opened over Vude, music decoded: %.1f ms (%.1f ms CPU; target: under "
                      "30 ms), its first frame %.1f ms; the play screen's background decode was %s by "
                      "the first pause",
                      r.GetAdjustedRealTime(), r.counters.at("cpu_ms").value,
                      r.counters.at("first_frame_ms").value,
                      r.counters.at("preloaded").value > 0 ? "done" : "NOT done");
    }
};

} // namespace

int main(int argc, char** argv) {
    Reporter reporter;
    bench::runAndSummarize(&argc, argv, reporter);
    return 0;
}
