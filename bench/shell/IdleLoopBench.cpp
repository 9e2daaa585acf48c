// What the frame loop costs at idle, under an X server (DISPLAY, or an Xvfb of its own): the
// application's loop (Application::exec) running 60 empty frames a second for three seconds,
// against a plain loop over the same window that blocks in SDL's wait until an event or the
// next frame, and a loop that sleeps a millisecond at a time, as the application's did. Each
// gives the process's CPU time as a share of one core over the run, and how often the loop's
// thread went to sleep per second (voluntary context switches): the frames are empty, so both
// figures are the loop's own.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/app/Application.h"
#include "platform/app/EventSink.h"
#include "platform/app/FramePacer.h"
#include "platform/app/Window.h"
#include "tests/support/XvfbServer.h"

namespace {

constexpr double kRate = 60;
constexpr double kSeconds = 3;

app::Application* application = nullptr;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long threadSleeps() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Runs the loop for kSeconds and reports its figures.
void measure(benchmark::State& state, const std::function<void(double endMs)>& loop) {
    for (auto _ : state) {
        const double cpu = processCpuSeconds();
        const long sleeps = threadSleeps();
        const double start = SDL_GetTicks64();
        loop(start + kSeconds * 1000);
        const double seconds = (static_cast<double>(SDL_GetTicks64()) - start) / 1000;
        state.counters["cpu_%_of_a_core"] = (processCpuSeconds() - cpu) / seconds * 100;
        state.counters["sleeps_per_s"] = static_cast<double>(threadSleeps() - sleeps) / seconds;
    }
}

// The application's own loop, with empty frames, ended after kSeconds.
void BM_ApplicationLoop(benchmark::State& state) {
    measure(state, [](double endMs) {
        struct Sink : app::EventSink {
            double endMs = 0;
            void onFrame() override {
                if (static_cast<double>(SDL_GetTicks64()) >= endMs) application->exit(0);
            }
        } sink;
        sink.endMs = endMs;
        application->setEventSink(&sink);
        application->exec();
        application->setEventSink(nullptr);
    });
}

// The same pacing in a plain loop: events first, then the frame when due, else a wait.
void plainLoop(double endMs, bool blocking) {
    app::FramePacer pacer;
    pacer.start(static_cast<double>(SDL_GetTicks64()), kRate);
    SDL_Event event;
    for (;;) {
        while (SDL_PollEvent(&event)) {
        }
        const double now = static_cast<double>(SDL_GetTicks64());
        if (now >= endMs) return;
        if (pacer.due(now)) {
            pacer.frameDone(static_cast<double>(SDL_GetTicks64()), kRate, now);
            continue;
        }
        if (blocking)
            SDL_WaitEventTimeout(&event,
                                 static_cast<int>(std::ceil(std::clamp(pacer.waitMs(now), 1.0, 1000.0))));
        else
            SDL_Delay(1);
    }
}

void BM_PlainBlockingLoop(benchmark::State& state) {
    measure(state, [](double endMs) { plainLoop(endMs, true); });
}

void BM_MillisecondPollingLoop(benchmark::State& state) {
    measure(state, [](double endMs) { plainLoop(endMs, false); });
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<testsupport::XvfbServer> server;
    if (!std::getenv("DISPLAY")) {
        server = std::make_unique<testsupport::XvfbServer>();
        if (!server->started() || server->display().empty()) {
            std::fprintf(stderr, "no X server: set DISPLAY or install Xvfb\n");
            return 1;
        }
        setenv("DISPLAY", (":" + server->display()).c_str(), 1);
    }
    setenv("SDL_VIDEODRIVER", "x11", 1);
    app::Application app;
    application = &app;
    app.createWindow({});
    app.setFrameRate(kRate);
    // The application's loop holds SDL's event system while it runs; the plain loops need it too.
    SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    std::printf("The frame loop at idle under X11 (%g empty frames a second for %g s): the application's\n"
                "loop against a plain loop blocking in SDL's wait, and one sleeping 1 ms at a time\n",
                kRate, kSeconds);
    for (const auto& [name, function] : {std::pair{"BM_ApplicationLoop", &BM_ApplicationLoop},
                                         std::pair{"BM_PlainBlockingLoop", &BM_PlainBlockingLoop},
                                         std::pair{"BM_MillisecondPollingLoop", &BM_MillisecondPollingLoop}})
        benchmark::RegisterBenchmark(name, function)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    return 0;
}
