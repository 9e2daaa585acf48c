// One engine step (1/120 s) of a crowd of sprites playing looped 24 fps animations, against
// the same number of plain positioned objects: the difference is what the animation advance
// and the frame changes it makes (private frame copy, callback) cost per step.

#include <benchmark/benchmark.h>

#include <vector>

#include "nexus/NxG.h"
#include "nexus/NxSprite.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"

namespace {

constexpr Float kStep = 1.0 / 120;

void BM_PlainObjects(benchmark::State& state) {
    std::vector<Ref<NxObject>> objects;
    for (int64_t i = 0; i < state.range(0); ++i)
        objects.push_back(make<NxObject>(i, 0, 10, 10));
    for (auto _ : state)
        for (auto& object : objects)
            object->update(kStep);
    for (auto& object : objects)
        object->destroy();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainObjects)->Arg(500);

void BM_AnimatedSprites(benchmark::State& state) {
    std::vector<Ref<NxSprite>> sprites;
    auto sheet = make<display::BitmapData>(160, 16);
    for (int64_t i = 0; i < state.range(0); ++i) {
        auto sprite = make<NxSprite>(static_cast<Float>(i), 0);
        sprite->loadGraphic(rt::Dynamic(sheet), true, 16, 16);
        sprite->animation->add("idle", rt::newArray<Int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 24);
        sprite->animation->play("idle", false, false, static_cast<Int>(i % 10));
        sprites.push_back(sprite);
    }
    for (auto _ : state)
        for (auto& sprite : sprites)
            sprite->update(kStep);
    for (auto& sprite : sprites)
        sprite->destroy();
    NxG::bitmap->reset();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimatedSprites)->Arg(500);

} // namespace

BENCHMARK_MAIN();
