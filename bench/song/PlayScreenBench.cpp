// The play screen of the generated "Vude" on the expo stage: its construction (the switch to a
// new PlayState and create), cold (empty graphics cache) and warm, against a target of 300 ms,
// with the game thread's own CPU time in it and the time until its first frame is rendered
// beside it (work that create leaves running
// in the background, such as image decoding, is paid there at the latest);
// and one frame of it at its busiest (the densest section started from the chart editor's
// later start, so every note of the next 3.5 s and their tails are live, both characters and
// the stage effects on screen): the engine's CPU work for one update and draw of the state on
// its two cameras, as a share of an 8.33 ms frame (target: at most 10 %), printed beside a
// plain GL batch of the same quads; and its wall time (update, draw, render, finished) in window
// passes: against a bare clear and swap of the same 1280 x 720 window taken right after each
// frame, compared by their medians (target: at most 6), and the same in CPU time of the process
// (the driver's threads included), which a loaded machine stretches less. Run from the release tree's folder
// with SDL_VIDEODRIVER=offscreen and SDL_AUDIODRIVER=dummy where there is no display or sound card.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench/support/EngineFrame.h"
#include "bench/support/GameBench.h"
#include "bench/support/PlainQuadBatch.h"
#include "bench/support/SteppedGame.h"
#include "bench/support/WindowFrames.h"
#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/graphics/tile/NxDrawQuadsItem.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/util/NxSave.h"
#include "platform/app/KeyMap.h"
#include "platform/display/Assets.h"
#include "source/Conductor.h"
#include "source/MainMenuState.h"
#include "source/Note.h"
#include "source/PlayState.h"
#include "source/PlayerSettings.h"
#include "source/Song.h"
#include "tests/nexus/GameHarness.h"

namespace {

using bench::kFrameMs;

bench::GLTarget& target() {
    static bench::GLTarget t(1280, 720);
    return t;
}

struct PlayScreen : bench::SteppedGame {
    PlayScreen() {
        static bool loaded = false;
        if (!loaded) {
            loaded = true;
            std::filesystem::current_path(TUVOLO_BUILD_DIR);
            loadPackLibraries({"default", "shared", "songs", "week1"});
        }
        start(&MainMenuState::staticClass(), bench::playSettings());
    }
    ~PlayScreen() {
        if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
        PlayState::instance = nullptr;
        PlayState::dad = PlayState::gf = nullptr;
        PlayState::boyfriend = nullptr;
        PlayState::startTime = 0;
    }

    Ref<PlayState> enter() {
        PlayState::SONG = Song::loadFromJson("vude", "vude");
        PlayState::storyWeek = 1;
        PlayState::isStoryMode = false;
        NxG::switchState(make<PlayState>());
        frame();
        return std::dynamic_pointer_cast<PlayState>(NxG::get_state());
    }
};

void BM_CreateVude(benchmark::State& state) {
    const bool cold = state.range(0) == 0;
    const bool render = target().ok;
    PlayScreen screen;
    if (!cold) screen.enter(); // the graphics it loads stay cached for the timed ones
    double renderedMs = 0, createCpuMs = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            NxG::switchState(make<MainMenuState>());
            screen.frame();
            NxG::bitmap->reset();
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = bench::threadCpuMicros();
        Ref<PlayState> play = screen.enter();
        createCpuMs += (bench::threadCpuMicros() - cpuStart) / 1000;
        const double ms = bench::msSince(start);
        state.SetIterationTime(ms / 1000);
        if (render) {
            glBindFramebuffer(GL_FRAMEBUFFER, target().fbo);
            screen.harness.stage->render();
            glFinish();
            renderedMs += bench::msSince(start);
        }
        benchmark::DoNotOptimize(play);
    }
    if (render) state.counters["rendered_ms"] = renderedMs / double(state.iterations());
    state.counters["create_cpu_ms"] = createCpuMs / double(state.iterations());
}
BENCHMARK(BM_CreateVude)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("warm")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The start of the section with the most notes, in ms.
double densestSection(const rt::Dynamic& song, bool playerOnly = false) {
    rt::Dynamic sections = song.get("notes");
    size_t best = 0, bestCount = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        rt::Dynamic notes = sections.at(i).get("sectionNotes");
        size_t count = notes.size();
        if (playerOnly) {
            // The player's lanes are 0-3 in the player's sections and 4-7 in the others.
            const bool mustHit = sections.at(i).get("mustHitSection").toBool();
            count = 0;
            for (size_t k = 0; k < notes.size(); ++k)
                if ((notes.at(k).at(1).toInt() < 4) == mustHit) ++count;
        }
        if (count > bestCount) best = i, bestCount = count;
    }
    return double(best) * 16 * 60000.0 / song.get("bpm").toFloat() / 4;
}

// One update and draw of the running play state on its cameras, the way the game loop runs
// them, timed apart from the stage's render into the GL target. With hits, the key events of a
// player who hits every note as it reaches its receptor come first, as the application
// delivers them between frames, and count as the frame's work.
struct EngineFrame {
    PlayScreen& screen;
    Ref<PlayState> play;
    bool hits = false;
    double passesMicros = 0;
    int64_t frames = 0;
    std::array<Float, 4> releaseAt{-1, -1, -1, -1};
    std::vector<Ref<Note>> due{};
    // Wall time of each frame, and of the bare clear and swap taken after it, in ms; and the
    // CPU time of the process for each (the driver's threads included), which a loaded machine
    // stretches less.
    std::vector<double> wall{}, bare{}, wallCpu{}, bareCpu{};

    void pressDue() {
        static const int codes[] = {37, 40, 38, 39};
        const Float pos = Conductor::songPosition;
        for (size_t lane = 0; lane < 4; ++lane)
            if (releaseAt[lane] >= 0 && pos >= releaseAt[lane]) {
                screen.harness.stage->onKeyUp(*app::keyFromCode(codes[lane]));
                releaseAt[lane] = -1;
            }
        due.clear();
        play->notes->forEachAlive([this, pos](const Ref<Note>& n) {
            if (n->mustPress && !n->isSustainNote && n->canBeHit && n->strumTime <= pos && n->noteData >= 0 &&
                n->noteData < 4)
                due.push_back(n);
        });
        for (const Ref<Note>& n : due) {
            const size_t lane = size_t(n->noteData);
            if (releaseAt[lane] >= 0) screen.harness.stage->onKeyUp(*app::keyFromCode(codes[lane]));
            screen.harness.stage->onKeyDown(*app::keyFromCode(codes[lane]));
            releaseAt[lane] = n->strumTime + n->sustainLength + Conductor::stepCrochet;
        }
        due.clear();
    }

    void frame() {
        const double cpuBegan = bench::processCpuSeconds();
        const auto began = std::chrono::steady_clock::now();
        const double start = bench::threadCpuMicros();
        if (hits) pressDue();
        passesMicros += bench::threadCpuMicros() - start;
        passesMicros += bench::enginePasses(*play, kFrameMs);
        ++frames;
        glBindFramebuffer(GL_FRAMEBUFFER, target().fbo);
        screen.harness.stage->render();
        glFinish();
        wall.push_back(bench::msSince(began));
        const double cpuCleared = bench::processCpuSeconds();
        wallCpu.push_back(cpuCleared - cpuBegan);
        const auto cleared = std::chrono::steady_clock::now();
        target().clearAndSwap();
        bare.push_back(bench::msSince(cleared));
        bareCpu.push_back(bench::processCpuSeconds() - cpuCleared);
    }

    bench::QuadScene quads() const { return bench::cameraQuads(); }
};

void BM_BusyFrame(benchmark::State& state) {
    if (!target().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    PlayScreen screen;
    const bool hits = state.range(0) == 1;
    PlayState::startTime = densestSection(Song::loadFromJson("vude", "vude"), hits);
    EngineFrame engine{screen, screen.enter()};
    engine.hits = hits;
    while (!engine.play->songStarted)
        screen.frame();
    // The track stands still between the bench's own steps, so the song clock runs on the
    // steps' elapsed time instead: the notes move and reach their receptors.
    if (NxG::sound && NxG::sound->music) NxG::sound->music->pause();
    bench::againstPlainBatch(state, target(), engine);
    state.counters["frame_ms"] = bench::median(engine.wall);
    state.counters["bare_ms"] = bench::median(engine.bare);
    state.counters["cpu_passes"] =
        bench::median(engine.wallCpu) / std::max(1e-9, bench::median(engine.bareCpu));
    Int living = 0;
    engine.play->notes->forEachAlive([&living](const Ref<Note>&) { ++living; });
    state.counters["notes"] = double(living);
    state.counters["hits"] = double(PlayState::sicks + PlayState::goods + PlayState::bads + PlayState::shits);
    state.counters["misses"] = double(PlayState::misses);
}
BENCHMARK(BM_BusyFrame)->Arg(0)->Arg(1)->ArgName("hits")->Iterations(240)->Unit(benchmark::kMicrosecond);

class Reporter : public bench::LineReporter {
    std::string summary(const Run& r) const override {
        if (r.counters.count("passes_us")) {
            const double passes = r.counters.at("passes_us").value;
            const bool hits = r.run_name.args == "hits:1";
            std::string line =
                format("busy frame%s: engine update and draw %.0f us = %.1f %% of an 8.33 ms frame "
                       "(target: at most 10 %%); %.0f hits, %.0f misses, %.0f quads, %.0f live notes; plain "
                       "GL batch of the same quads %.0f us CPU, engine frame with its render %.0f us",
                       hits ? " with a hit on every note" : "", passes, passes / 8333.0 * 100,
                       r.counters.at("hits").value, r.counters.at("misses").value,
                       r.counters.at("quads").value, r.counters.at("notes").value,
                       r.counters.at("plain_us").value, r.counters.at("ours_us").value);
            // Its wall time in window passes, on a line of its own.
            if (r.counters.count("frame_ms") && r.counters.at("bare_ms").value > 0) {
                const double frame = r.counters.at("frame_ms").value, bare = r.counters.at("bare_ms").value;
                line += format("\nbusy frame: %.1f window passes%s (frame %.2f ms, clear and swap %.2f ms, "
                               "medians in turn; target at most 6; in CPU time %.1f passes)",
                               frame / bare, hits ? " with a hit on every note" : "", frame, bare,
                               r.counters.at("cpu_passes").value);
            }
            return line;
        }
        if (r.run_name.function_name == "BM_CreateVude") {
            const double rendered = r.counters.count("rendered_ms") ? r.counters.at("rendered_ms").value : 0;
            return format("create of Vude on expo, %s: %.0f ms (target: under 300 ms), %.0f ms of it CPU "
                          "on the game thread; until its first frame is rendered: %.0f ms",
                          r.run_name.args == "warm:0" ? "cold" : "warm", r.GetAdjustedRealTime(),
                          r.counters.at("create_cpu_ms").value, rendered);
        }
        return {};
    }
};

} // namespace

int main(int argc, char** argv) {
    Reporter reporter;
    bench::runAndSummarize(&argc, argv, reporter);
    return 0;
}
