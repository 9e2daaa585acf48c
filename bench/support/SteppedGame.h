#pragma once
// The headless game the screen benchmarks drive: its clock moves one frame of 120 a second per
// step, it starts on a given screen with the settings a benchmark names, and the timings of a
// screen's start are taken in wall-clock milliseconds. Between two timed starts the graphics
// cache is left empty, as a switch leaves it, or full, for the cold and warm runs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/NxState.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/util/NxSave.h"
#include "source/PlayerSettings.h"
#include "tests/nexus/GameHarness.h"

namespace bench {

// The console report, and a summary line per run kept for the end of the output: none for a
// run that failed, nor for one whose summary is empty.
class LineReporter : public benchmark::ConsoleReporter {
public:
    std::vector<std::string> lines;

    void ReportRuns(const std::vector<Run>& runs) final {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            std::string line = summary(run);
            if (!line.empty()) lines.push_back(std::move(line));
        }
    }

protected:
    // The run's summary line; empty for none.
    virtual std::string summary(const Run& run) const = 0;

    [[gnu::format(printf, 1, 2)]] static std::string format(const char* pattern, ...) {
        std::va_list args, again;
        va_start(args, pattern);
        va_copy(again, args);
        const int size = std::vsnprintf(nullptr, 0, pattern, args);
        va_end(args);
        std::string text(size > 0 ? size_t(size) : 0, '\0');
        if (size > 0) std::vsnprintf(text.data(), text.size() + 1, pattern, again);
        va_end(again);
        return text;
    }
};

// Runs the selected benchmarks through the reporter, then prints its summary lines.
inline void runAndSummarize(int* argc, char** argv, LineReporter& reporter) {
    benchmark::Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const std::string& line : reporter.lines)
        std::printf("%s\n", line.c_str());
    benchmark::Shutdown();
}

constexpr double kFrameMs = 1000.0 / 120;

inline double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

using Settings = std::vector<std::pair<const char*, rt::Dynamic>>;

// The play screen's settings: every option off but the distractions, a 10-frame hit window.
inline Settings playSettings() {
    return {{"downscroll", false},   {"botplay", false},   {"optimize", false},
            {"songPosition", false}, {"cpuStrums", false}, {"distractions", true},
            {"antialiasing", true},  {"frames", Int(10)},  {"scrollSpeed", Float(1)},
            {"fpsCap", Int(120)}};
}

struct SteppedGame {
    GameHarness harness;
    double now = 0;

    // The game's start binds a fresh save, so the settings go in afterwards, before the
    // controls are read from them; then the first screen's first frame.
    void start(NxGame::StateClass first, const Settings& settings) {
        harness.start(first, 120, 120);
        for (const auto& [key, value] : settings)
            NxG::save->data.set(key, value);
        PlayerSettings::init();
        frame();
    }
    void frame() {
        now += kFrameMs;
        harness.frameAt(now);
    }
};

// From here on no switch drops a graphic now cached.
inline void keepEveryGraphic() {
    for (const std::string& key : NxG::bitmap->keys())
        if (Ref<NxGraphic> graphic = NxG::bitmap->getGraphic(key)) graphic->persist = true;
}

// What the graphics cache holds when the timed screen starts.
enum class Cache { EMPTY, AS_SWITCHED, FULL };

// Switches to the screen between two timed starts: the switch drops every graphic not kept
// across switches, unless the cache is to stay full; an empty one is emptied afterwards.
inline void leaveFor(SteppedGame& game, const Ref<NxState>& between, Cache cache) {
    if (cache == Cache::FULL) keepEveryGraphic();
    NxG::switchState(between);
    game.frame();
    if (cache == Cache::EMPTY) NxG::bitmap->reset();
}

} // namespace bench
