// The game's start-up, headless on the offscreen GL driver: from ApplicationMain::create to the
// first state's create (window, fonts, manifests, loading screen, root object, engine), and
// what the fonts and the five manifests take of it. Run from anywhere; it works in the
// release tree's folder (build/).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/support/GameBench.h"
#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/display/Assets.h"
#include "platform/display/Font.h"
#include "platform/display/Lib.h"
#include "platform/display/SharedObject.h"
#include "runtime/Error.h"
#include "source/ApplicationMain.h"
#include "source/Main.h"
#include "source/ManifestResources.h"
#include "source/TitleState.h"
#include "tests/nexus/GameHarness.h"

namespace {

using Clock = std::chrono::steady_clock;

// Means in seconds, each zero until its benchmark has run. The library may call a benchmark
// function several times while it settles the iteration count, and each call overwrites the mean,
// so the last call's figure is the one main prints.
double meanStartUp = 0, meanManifests = 0, meanFonts = 0;

// Empties the display root, the engine's statics, the assets and the font registry, so that an
// iteration does not find what the one before it loaded.
void freshRun() {
    display::Lib::current()->removeChildren();
    GameHarness::restoreEngineStatics();
    display::Assets::reset();
    display::Font::clearRegistry();
}

// Runs each iteration as prepare (untimed), then measured, which returns the time it took;
// the mean goes to mean.
template <class Prepare, class Measured>
void timeEach(benchmark::State& state, double& mean, Prepare prepare, Measured measured) {
    double total = 0;
    for (auto _ : state) {
        prepare();
        const double seconds = measured();
        // The library takes seconds here. Only this value counts under UseManualTime, which is
        // what keeps prepare out of the figure.
        state.SetIterationTime(seconds);
        total += seconds;
    }
    mean = total / static_cast<double>(state.iterations());
}

// The default for ended is evaluated at each call, so since(began) reads the clock on entry.
double since(Clock::time_point began, Clock::time_point ended = Clock::now()) {
    return std::chrono::duration<double>(ended - began).count();
}

void BM_CreateToFirstState(benchmark::State& state) {
    timeEach(state, meanStartUp, freshRun, [] {
        // Both are captured by reference: reached is set inside the run loop, so whatever create
        // does after the loop returns is left out of the time.
        Clock::time_point began = Clock::now(), reached;
        ApplicationMain::runLoop = [&](app::Application& application) {
            app::Headless headless(application);
            // At most 100 frames are run. The state is looked at after each whole frame, so the
            // time includes all of the frame that brought the title state.
            for (int frame = 0; frame < 100; ++frame) {
                headless.runFrames(1);
                auto& root = *display::Lib::current();
                // The root's children are tested first, so Main::instance() is not asked for while
                // the root is empty.
                if (root.get_numChildren() > 0 && rt::cast<TitleState>(Main::instance().game->_state)) break;
            }
            reached = Clock::now();
            return 0;
        };
        ApplicationMain::create();
        // The stored lambda refers to this call's locals, so it is dropped before they go out of
        // scope.
        ApplicationMain::runLoop = nullptr;
        return since(began, reached);
    });
}
BENCHMARK(BM_CreateToFirstState)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Manifests(benchmark::State& state) {
    timeEach(
        state, meanManifests,
        [] {
            // The reset comes first and the paths after it, because the timed part loads each
            // library by name alone.
            display::Assets::reset();
            for (const auto& [name, manifest] : ManifestResources::libraries)
                display::Assets::libraryPaths[name] = "./" + manifest;
        },
        [] {
            const auto began = Clock::now();
            for (const auto& [name, manifest] : ManifestResources::libraries)
                benchmark::DoNotOptimize(display::Assets::loadLibrary(name));
            return since(began);
        });
}
BENCHMARK(BM_Manifests)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Fonts(benchmark::State& state) {
    timeEach(
        state, meanFonts, [] { display::Font::clearRegistry(); },
        [] {
            const auto began = Clock::now();
            ManifestResources::init(); // the fonts, and the library paths
            return since(began);
        });
}
BENCHMARK(BM_Fonts)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path saves = prepareGameBench(TUVOLO_BUILD_DIR);

    benchmark::Initialize(&argc, argv);
    std::printf("Start-up from ApplicationMain::create to the first state's create, headless, against "
                "its parts: reading the five manifests and registering the eight fonts\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The manifest and font benchmarks leave the display root alone, so the last start-up's
    // objects can stay there until this call.
    freshRun();
    // A filter that leaves out the start-up benchmark keeps its mean at zero, and the shares would
    // divide by it. For example, means of 0.2 s and 0.05 s print as 200.0 ms and 50.0 ms (25%).
    if (meanStartUp > 0)
        std::printf("start-up %.1f ms: manifests %.1f ms (%.0f%%), fonts %.1f ms (%.0f%%)\n",
                    meanStartUp * 1e3, meanManifests * 1e3, 100 * meanManifests / meanStartUp,
                    meanFonts * 1e3, 100 * meanFonts / meanStartUp);
    std::filesystem::remove_all(saves);
    return 0;
}
