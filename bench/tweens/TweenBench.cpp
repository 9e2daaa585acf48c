// One manager step of many looping property tweens (x, y and angle of objects, by name)
// against the same writes made directly through the setters: the price of access by name.

#include <benchmark/benchmark.h>

#include <vector>

#include "nexus/NxObject.h"
#include "nexus/tweens/NxTweenManager.h"
#include "nexus/tweens/NxTweenType.h"
#include "nexus/tweens/VarTween.h"

namespace {

constexpr int kObjects = 500;

void BM_TweenStep(benchmark::State& state) {
    auto manager = make<NxTweenManager>();
    std::vector<Ref<NxObject>> objects;
    rt::Dynamic options = rt::Dynamic::record();
    options.set("type", NxTweenType::PINGPONG);
    for (int i = 0; i < kObjects; ++i) {
        objects.push_back(make<NxObject>());
        rt::Dynamic values = rt::Dynamic::record();
        values.set("x", 640.0);
        values.set("y", 360.0);
        values.set("angle", 90.0);
        manager->tween(objects.back(), values, 1 + i % 7, options);
    }
    for (auto _ : state)
        manager->update(1.0 / 120);
    state.SetLabel("500 tweens of 3 properties; compare BM_DirectWrites");
    manager->clear();
    manager->destroy();
}
BENCHMARK(BM_TweenStep);

void BM_DirectWrites(benchmark::State& state) {
    std::vector<Ref<NxObject>> objects;
    for (int i = 0; i < kObjects; ++i)
        objects.push_back(make<NxObject>());
    Float t = 0;
    for (auto _ : state) {
        t += 1.0 / 120;
        for (auto& object : objects) {
            object->set_x(640 * t);
            object->set_y(360 * t);
            object->set_angle(90 * t);
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel("the same 1500 setter calls without tweens");
}
BENCHMARK(BM_DirectWrites);

} // namespace

BENCHMARK_MAIN();
