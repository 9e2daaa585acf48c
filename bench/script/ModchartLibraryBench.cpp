// The script function library at work: a modchart's "update" placing the 8 receptors each
// frame (16 calls of setActorX / setActorY by receptor number, from the default-position
// globals and math.sin of the song position), against the same 16 setter calls from a plain
// C++ loop; and 100 actor tweens started from one script callback and stepped to their end,
// against 100 tweens started and stepped from C++.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "nexus/NxSprite.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "source/ModchartState.h"
#include "source/PlayState.h"

namespace {

// Compares a Lua modchart driving sprites through setter and tween functions with C++ doing the
// same, in two pairs. Row publishes eight sprites as PlayState::strumLineNotes, and the script's
// ids 0 to 7 address them; the folder and the row are in place before openScript runs. Setter
// calls move the sprites at once, while tweens wait in NxTween::globalManager until the benchmark
// steps it, and their completions come back as calls of the script's arrived. Both script
// benchmarks check their effect, on a sprite or in the arrivals count, so a script that does
// nothing is reported as an error.
const char kScript[] = R"(
function update(elapsed)
  local t = songPos / 1000
  for i = 0, 7 do
    setActorX(_G["defaultStrum" .. i .. "X"] + 32 * math.sin(t + i), i)
    setActorY(_G["defaultStrum" .. i .. "Y"] + 8 * math.sin(t * 2 + i), i)
  end
end

function spawn()
  for i = 0, 99 do
    tweenPos(tostring(i % 8), 100 + i, 200, 0.5, "arrived")
  end
end

arrivals = 0
function arrived(id)
  arrivals = arrivals + 1
end
)";

// A working folder holding only the script, for the life of the benchmark.
struct ScriptFolder {
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::path root = std::filesystem::temp_directory_path() / "tuvolo-bench-library";
    ScriptFolder() {
        std::filesystem::create_directories(root / "assets/data/bench");
        std::ofstream(root / "assets/data/bench/modchart.lua") << kScript;
        std::filesystem::current_path(root);
    }
    ~ScriptFolder() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(root);
    }
};

// The receptor row the script's ids resolve to, and the tween manager, as a play screen has.
struct Row {
    Ref<NxTypedGroup<NxSprite>> strums = make<NxTypedGroup<NxSprite>>();
    Row() {
        // Receptor i starts at x = 100 + 110 * i, so 100, 210 and on to 870, with y at 50; the
        // placement check relies on these numbers.
        for (int i = 0; i < 8; ++i)
            strums->add(make<NxSprite>(100.0 + 110 * i, 50));
        PlayState::strumLineNotes = strums;
        if (!NxTween::globalManager) NxTween::globalManager = make<NxTweenManager>();
        PlayState::SONG = rt::Dynamic::record();
        PlayState::SONG.set("song", "Bench");
    }
    ~Row() {
        // The manager outlives the row, so unfinished tweens are dropped here rather than stepped
        // by the next benchmark.
        NxTween::globalManager->clear();
        PlayState::strumLineNotes = nullptr;
        PlayState::SONG = rt::Dynamic();
    }
};

// A failure is recorded on state, and a loop over a skipped state runs no iterations; callers
// still have to test the returned reference before using it.
Ref<ModchartState> openScript(benchmark::State& state) {
    Ref<ModchartState> script = ModchartState::createModchartState();
    if (!script || !ModchartState::lua) state.SkipWithError("the script did not open");
    return script;
}

void BM_ScriptPlacesReceptors(benchmark::State& state) {
    ScriptFolder folder;
    Row row;
    Ref<ModchartState> script = openScript(state);
    if (!script) return;
    // Measured only if the update really places them.
    script->setVar("songPos", 1000.0);
    script->executeState("update", {rt::Dynamic(1.0 / 120)});
    // For receptor 3 at t = 1, 430 + 32 * sin(4) is about 405.78, cut to 405. The row starts it at
    // 430, so an update without effect fails the test; exact comparison works because both sides
    // are whole numbers.
    const Float expected = std::trunc(std::floor(100.0 + 110 * 3) + 32 * std::sin(1.0 + 3));
    if (row.strums->members->at(3)->x != expected) {
        state.SkipWithError("the script's update did not place the receptors");
        script->die();
        return;
    }
    double position = 0;
    for (auto _ : state) {
        position += 8.3;
        script->setVar("songPos", position);
        script->executeState("update", {rt::Dynamic(1.0 / 120)});
    }
    benchmark::DoNotOptimize(row.strums->members->at(7)->y);
    script->die();
    state.SetLabel(
        "one frame: songPos in, update with 16 setter calls; target < 40 us; compare BM_PlainReceptors");
}
BENCHMARK(BM_ScriptPlacesReceptors);

void BM_PlainReceptors(benchmark::State& state) {
    Row row;
    Float defaults[8][2];
    for (int i = 0; i < 8; ++i) {
        defaults[i][0] = row.strums->members->at(size_t(i))->x;
        defaults[i][1] = row.strums->members->at(size_t(i))->y;
    }
    double position = 0;
    for (auto _ : state) {
        position += 8.3;
        const double t = position / 1000;
        for (int i = 0; i < 8; ++i) {
            const Ref<NxSprite>& strum = row.strums->members->at(size_t(i));
            // Offsets are added to the saved defaults, not to the current position, so the sway
            // does not build up from frame to frame; trunc matches the whole pixels expected of
            // the script's setters.
            strum->set_x(std::trunc(defaults[i][0] + 32 * std::sin(t + i)));
            strum->set_y(std::trunc(defaults[i][1] + 8 * std::sin(t * 2 + i)));
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel("the same 16 setter calls from C++");
}
BENCHMARK(BM_PlainReceptors);

// Has to equal the number of tweens the script's spawn starts, since the arrival check and the
// per-item figures multiply by it.
constexpr int kTweens = 100;
constexpr int kSteps = 61; // 0.5 s at 120 frames a second, and the frame that ends them

void BM_ScriptTweens(benchmark::State& state) {
    ScriptFolder folder;
    Row row;
    Ref<ModchartState> script = openScript(state);
    if (!script) return;
    for (auto _ : state) {
        script->executeState("spawn", {});
        for (int step = 0; step < kSteps; ++step)
            NxTween::globalManager->update(1.0 / 120);
    }
    // The script's count runs on across iterations, so 3 iterations must give 300. It is read
    // before die, while the script is still open.
    const Float arrivals = script->getVar("arrivals", "float").toFloat();
    if (arrivals != Float(kTweens) * Float(state.iterations()))
        state.SkipWithError("not every tween completed into the script");
    script->die();
    state.SetItemsProcessed(state.iterations() * kTweens);
    state.SetLabel("100 tweens from one callback, stepped to their end; per item = per tween");
}
BENCHMARK(BM_ScriptTweens);

void BM_EngineTweens(benchmark::State& state) {
    Row row;
    int arrivals = 0;
    for (auto _ : state) {
        for (int i = 0; i < kTweens; ++i) {
            rt::Dynamic values = rt::Dynamic::record();
            values.set("x", Int(100 + i));
            values.set("y", Int(200));
            rt::Dynamic options = rt::Dynamic::record();
            options.set("ease", NxEase::value(NxEase::linear));
            // The callback captures arrivals by reference, so the tweens must end before this
            // function returns; the steps below run past their 0.5 s.
            options.set("onComplete", rt::Dynamic::function([&arrivals](const rt::Args&) {
                            ++arrivals;
                            return rt::Dynamic();
                        }));
            NxTween::tween(rt::Dynamic(Ref<rt::Object>(row.strums->members->at(size_t(i % 8)))), values, 0.5,
                           options);
        }
        for (int step = 0; step < kSteps; ++step)
            NxTween::globalManager->update(1.0 / 120);
    }
    benchmark::DoNotOptimize(arrivals);
    state.SetItemsProcessed(state.iterations() * kTweens);
    state.SetLabel("the same 100 tweens started from C++");
}
BENCHMARK(BM_EngineTweens);

} // namespace

BENCHMARK_MAIN();
