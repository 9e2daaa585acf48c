// The frame loop's own cost: one frame event (one fixed step and one draw at 120/120) of a
// state holding N moving objects, against the same objects updated and drawn by a plain
// loop. The difference is what the game object, the signals, the plugins and the camera
// passes add to every frame.

#include <benchmark/benchmark.h>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/NxObject.h"
#include "nexus/math/NxPoint.h"
#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/display/Stage.h"

namespace {

void fill(NxState& state, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        auto object = make<NxObject>(0, 0, 8, 8);
        object->velocity->set_x(60);
        state.add(object);
    }
}

void BM_FrameEvent(benchmark::State& bench) {
    app::Application application;
    app::Headless headless(application);
    auto stage = make<display::Stage>(1280, 720);
    stage->attach(application);
    auto game = make<NxGame>(1280, 720, nullptr, 1, 120, 120, true);
    stage->addChild(game);
    fill(*game->_state, bench.range(0));
    double now = 0;
    for (auto _ : bench) {
        now += 1000.0 / 120;
        headless.clock().set(now);
        stage->onFrame();
    }
    stage->removeChild(game);
}
BENCHMARK(BM_FrameEvent)->Arg(100)->Arg(2000);

void BM_PlainLoop(benchmark::State& bench) {
    auto group = make<NxState>();
    fill(*group, bench.range(0));
    for (auto _ : bench) {
        group->update(1.0 / 120);
        group->draw();
    }
}
BENCHMARK(BM_PlainLoop)->Arg(100)->Arg(2000);

} // namespace

BENCHMARK_MAIN();
