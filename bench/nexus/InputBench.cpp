// The input managers' share of every engine step: the keyboard (93 keys), the mouse (the
// pointer through the scale mode and the main camera, three buttons) and the touch manager
// with three fingers down, against a plain loop over the same number of input state machines.

#include <benchmark/benchmark.h>

#include <vector>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/input/NxInput.h"
#include "nexus/system/frontEnds/InputFrontEnd.h"
#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/display/Stage.h"

namespace {

void BM_InputManagersStep(benchmark::State& bench) {
    app::Application application;
    app::Headless headless(application);
    auto stage = make<display::Stage>(1280, 720);
    stage->attach(application);
    auto game = make<NxGame>(1280, 720, nullptr, 1, 120, 120, true);
    stage->addChild(game);
    stage->onMouseMove(300, 200);
    for (int id = 0; id < 3; ++id)
        stage->onTouchBegin(id, 100.0 * id, 50);
    for (auto _ : bench)
        for (const auto& manager : NxG::inputs->list)
            manager->update();
    stage->removeChild(game);
    NxG::inputs->list.clear();
    NxG::mouse = nullptr;
}
BENCHMARK(BM_InputManagersStep);

void BM_PlainInputs(benchmark::State& bench) {
    std::vector<Ref<NxInput>> inputs;
    for (Int i = 0; i < 93 + 3 + 3; ++i)
        inputs.push_back(make<NxInput>(i));
    for (auto _ : bench)
        for (const auto& input : inputs)
            input->update();
}
BENCHMARK(BM_PlainInputs);

} // namespace

BENCHMARK_MAIN();
