// One frame's exchange between the play screen and a song script: three globals written,
// "update" called, seven globals read back and turned into camera angles and flags, against
// the same work on plain C++ fields with the update as a plain function.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "source/ModchartState.h"
#include "source/PlayState.h"

namespace {

// Times a frame's traffic between C++ and a Lua modchart as one benchmark, and the same arithmetic
// on a struct as another. The script side needs its setup in order: the folder is made current and
// PlayState::SONG is named before createModchartState runs, and one update is checked against a
// known angle before the timed loop starts. Both sides add what they read into a sum handed to
// DoNotOptimize, so the reads cannot be dropped as unused.
const char kScript[] = R"(
function update(elapsed)
  cameraAngle = math.sin(songPos / 1000) * 2
  camHudAngle = cameraAngle / 2
  showOnlyStrums = hudZoom > 2
end
)";

// A working folder holding only the script, for the life of the benchmark.
struct ScriptFolder {
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::path root = std::filesystem::temp_directory_path() / "tuvolo-bench-script";
    ScriptFolder() {
        std::filesystem::create_directories(root / "assets/data/bench");
        std::ofstream(root / "assets/data/bench/modchart.lua") << kScript;
        std::filesystem::current_path(root);
    }
    ~ScriptFolder() {
        // Step out first: removing the folder while it is current fails on some platforms and
        // elsewhere leaves the process in a directory that is gone.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(root);
    }
};

// Booleans pass through; a number is cut toward zero first, so 0.9 gives false and -1.5 gives
// true. A value of another kind gives false.
bool flag(const rt::Dynamic& value) {
    if (value.isBool()) return value.asBool();
    return value.isNumber() && std::trunc(value.toFloat()) != 0;
}

void BM_ScriptExchange(benchmark::State& state) {
    ScriptFolder folder;
    PlayState::SONG = rt::Dynamic::record();
    PlayState::SONG.set("song", "Bench");
    Ref<ModchartState> script = ModchartState::createModchartState();
    if (!script || !ModchartState::lua) {
        state.SkipWithError("the script did not open");
        return;
    }
    // The exchange measured is the real one only if "update" runs.
    script->setVar("songPos", 1000.0);
    script->setVar("hudZoom", 1.0);
    script->executeState("update", {rt::Dynamic(1.0 / 120)});
    // With songPos at 1000 the script computes sin(1) * 2, about 1.683, so a cameraAngle left at
    // another value means update had no effect.
    if (std::abs(script->getVar("cameraAngle", "float").toFloat() - std::sin(1.0) * 2) > 1e-9) {
        state.SkipWithError("the script's update did not run");
        script->die();
        return;
    }
    double position = 0, sink = 0;
    for (auto _ : state) {
        position += 8.3;
        script->setVar("songPos", position);
        script->setVar("hudZoom", 1.0);
        // The script does not read this one; it is written so that the cost of the third global is
        // counted.
        script->setVar("cameraZoom", 1.05);
        script->executeState("update", {rt::Dynamic(1.0 / 120)});
        sink += script->getVar("cameraAngle", "float").toFloat();
        sink += script->getVar("camHudAngle", "float").toFloat();
        sink += flag(script->getVar("showOnlyStrums", "bool"));
        sink += flag(script->getVar("strumLine1Visible", "bool"));
        sink += flag(script->getVar("strumLine2Visible", "bool"));
        sink += std::trunc(script->getVar("followXOffset", "float").toFloat());
        sink += std::trunc(script->getVar("followYOffset", "float").toFloat());
    }
    benchmark::DoNotOptimize(sink);
    script->die();
    PlayState::SONG = rt::Dynamic();
    state.SetLabel("one frame: 3 globals in, update, 7 out; compare BM_PlainFields");
}
BENCHMARK(BM_ScriptExchange);

struct Globals {
    double songPos = 0, hudZoom = 1, cameraZoom = 1, cameraAngle = 0, camHudAngle = 0, followXOffset = 0,
           followYOffset = 0;
    bool showOnlyStrums = false, strumLine1Visible = true, strumLine2Visible = true;
};

void BM_PlainFields(benchmark::State& state) {
    Globals g;
    const std::function<void(Globals&, double)> update = [](Globals& g, double) {
        g.cameraAngle = std::sin(g.songPos / 1000) * 2;
        g.camHudAngle = g.cameraAngle / 2;
        g.showOnlyStrums = g.hudZoom > 2;
    };
    double position = 0, sink = 0;
    for (auto _ : state) {
        position += 8.3;
        g.songPos = position;
        g.hudZoom = 1.0;
        g.cameraZoom = 1.05;
        // Makes the compiler treat the fields as used and changed in memory, so it cannot fold the
        // constant inputs and flags out of the loop.
        benchmark::DoNotOptimize(g);
        update(g, 1.0 / 120);
        sink += g.cameraAngle + g.camHudAngle + g.showOnlyStrums + g.strumLine1Visible + g.strumLine2Visible +
                std::trunc(g.followXOffset) + std::trunc(g.followYOffset);
    }
    benchmark::DoNotOptimize(sink);
    state.SetLabel("the same exchange on C++ fields");
}
BENCHMARK(BM_PlainFields);

} // namespace

BENCHMARK_MAIN();
