// The debugger's cost on a stage: 10 windows with 20 system buttons and 20 tooltips over a
// full-screen game picture, against the same stage without them. One pointer move dispatched
// (over/out, the windows' stage listeners, a tooltip shown or hidden; target under 20 us) and
// one frame rendered, as the CPU time of the render call on this thread (the GL driver's own
// work is finished outside it; target under 0.1 ms). The running game never makes a debugger,
// so it pays nothing of this.
// Run with SDL_VIDEODRIVER=offscreen where there is no display.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <ctime>

#include "bench/support/PlainQuadBatch.h"
#include "nexus/system/debug/NxDebugger.h"
#include "nexus/system/debug/Tooltip.h"
#include "nexus/system/debug/Window.h"
#include "nexus/system/ui/NxSystemButton.h"
#include "platform/display/Bitmap.h"
#include "platform/display/GLRenderer.h"
#include "platform/display/Lib.h"
#include "platform/display/Stage.h"
#include "runtime/Error.h"

using namespace display;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

bench::GLTarget& context() {
    static bench::GLTarget c(kWidth, kHeight);
    return c;
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Scene {
    Ref<Stage> stage = make<Stage>(kWidth, kHeight, 0xff000000);
    Ref<NxDebugger> debugger;
    std::vector<Ref<Window>> windows;

    explicit Scene(bool withDebugger) {
        auto game = make<Bitmap>(make<BitmapData>(kWidth, kHeight, false, 0xff305070));
        stage->addChild(game);
        if (!withDebugger) return;
        debugger = make<NxDebugger>();
        stage->addChild(debugger);
        Tooltip::set_container(debugger);
        auto icon = make<BitmapData>(11, 11, true, 0xffffffff);
        for (int i = 0; i < 10; ++i) {
            auto w = make<Window>("Window " + std::to_string(i), icon, 220, 120, true, nullptr, false, true);
            w->set_visible(true);
            w->reposition(20 + (i % 5) * 250, 40 + (i / 5) * 300);
            for (int b = 0; b < 2; ++b) {
                auto button = make<NxSystemButton>(
                    icon, [] {}, b == 1);
                button->set_x(10 + b * 20);
                button->set_y(30);
                w->addChild(button);
                Tooltip::add(button, b == 0 ? "Pointer" : "Mover (Shift)");
            }
            debugger->addChild(w);
            windows.push_back(w);
        }
        stage->broadcastEnterFrame(); // the windows start listening
    }
    ~Scene() {
        for (auto& w : windows)
            w->destroy();
        Tooltip::_tooltips.clear();
        stage->releaseGraphics();
    }
};

double meanMove[2] = {0, 0}, meanRender[2] = {0, 0};
int drawCalls[2] = {0, 0};

// Alternates between a button (its tooltip shows) and the game picture (it hides again).
void BM_PointerMove(benchmark::State& state) {
    const bool withDebugger = state.range(0) != 0;
    Scene scene(withDebugger);
    bool onButton = false;
    const double began = threadSeconds();
    for (auto _ : state) {
        onButton = !onButton;
        if (onButton)
            scene.stage->onMouseMove(35, 75);
        else
            scene.stage->onMouseMove(640, 30);
    }
    meanMove[withDebugger] = (threadSeconds() - began) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PointerMove)->Arg(0)->Arg(1)->ArgNames({"debugger"})->Unit(benchmark::kMicrosecond);

void BM_RenderFrame(benchmark::State& state) {
    if (!context().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    const bool withDebugger = state.range(0) != 0;
    Scene scene(withDebugger);
    glBindFramebuffer(GL_FRAMEBUFFER, context().fbo);
    scene.stage->onMouseMove(35, 75); // one tooltip showing
    scene.stage->render();            // textures and text rasters made once
    glFinish();
    double total = 0;
    int64_t reused = 0;
    for (auto _ : state) {
        const double began = threadSeconds();
        scene.stage->render();
        const double spent = threadSeconds() - began;
        reused += scene.stage->renderer().frameReused ? 1 : 0;
        state.SetIterationTime(spent);
        total += spent;
        glFinish(); // the driver's drawing, not counted
    }
    meanRender[withDebugger] = total / static_cast<double>(state.iterations());
    drawCalls[withDebugger] = scene.stage->renderer().drawCalls;
    state.counters["reused"] = static_cast<double>(reused) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RenderFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"debugger"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    rt::setTraceSink([](const std::string&) {});
    benchmark::Initialize(&argc, argv);
    std::printf(
        "10 debugger windows with 20 system buttons and 20 tooltips on a 1280 x 720 stage, against the "
        "same stage without them\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("pointer move: %.2f us with the debugger, %.2f us without (target under 20 us)\n",
                meanMove[1] * 1e6, meanMove[0] * 1e6);
    if (meanRender[1] > 0)
        std::printf("frame render, CPU on this thread: %.3f ms with the debugger (%d draw calls), %.3f ms "
                    "without (%d) (target under 0.1 ms)\n",
                    meanRender[1] * 1e3, drawCalls[1], meanRender[0] * 1e3, drawCalls[0]);
    return 0;
}
