// Bars bound to a parent field: one update of 1,000 bars whose parent's value is unchanged
// (the by-name read and compare), against the same 1,000 field reads made directly; and one
// value change of a bar (clamp, callbacks, re-cut of the filled frame; no pixels copied).

#include <benchmark/benchmark.h>

#include <vector>

#include "nexus/ui/NxBar.h"
#include "runtime/Reflect.h"

namespace {

constexpr int kBars = 1000;

class Gauge : public NxObject {
    RT_CLASS(Gauge)
    Float health = 1;
};

} // namespace

RT_REFLECT(Gauge, "bench.Gauge", NxObject) {
    r.field("health", &Gauge::health);
}

namespace {

void BM_BoundBarsUpdate(benchmark::State& state) {
    auto owner = make<Gauge>();
    std::vector<Ref<NxBar>> bars;
    for (int i = 0; i < kBars; ++i)
        bars.push_back(make<NxBar>(0, 0, NxBarFillDirection::RIGHT_TO_LEFT, 600, 20, owner, "health", 0, 2));
    for (auto _ : state)
        for (auto& bar : bars)
            bar->update(1.0 / 120);
    state.SetItemsProcessed(state.iterations() * kBars);
    state.SetLabel("per bar: items/s; compare BM_DirectFieldReads");
    for (auto& bar : bars)
        bar->destroy();
}
BENCHMARK(BM_BoundBarsUpdate);

void BM_DirectFieldReads(benchmark::State& state) {
    std::vector<Ref<Gauge>> owners;
    for (int i = 0; i < kBars; ++i)
        owners.push_back(make<Gauge>());
    std::vector<Float> values(kBars, 0);
    for (auto _ : state) {
        for (int i = 0; i < kBars; ++i)
            if (owners[i]->health != values[i]) values[i] = owners[i]->health;
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBars);
    state.SetLabel("the same 1000 reads and compares as plain field accesses");
}
BENCHMARK(BM_DirectFieldReads);

void BM_BarValueChange(benchmark::State& state) {
    auto bar = make<NxBar>(0, 0, NxBarFillDirection::LEFT_TO_RIGHT, 600, 20, nullptr, "", 0, 90000);
    bar->set_numDivisions(1000);
    Float v = 0;
    for (auto _ : state) {
        v = v >= 89000 ? 1 : v + 97;
        bar->set_value(v);
    }
    state.SetLabel("one set_value: clamp, callbacks, frame clipped to the new length");
    bar->destroy();
}
BENCHMARK(BM_BarValueChange);

} // namespace

BENCHMARK_MAIN();
