// The completion list's work per keystroke, and the interaction window's post-draw step with
// the debugger hidden.
// - Filter: one filter assignment over 10,000 candidates (case-insensitive match and the
//   stable sort by start score and length; target at most 2 ms).
// - PostDrawHidden/N: one engine post-draw with an interaction window holding N selected
//   sprites while the debugger is hidden; N = 1000 against N = 0 should not differ, as the
//   step returns at once.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/NxSprite.h"
#include "nexus/system/debug/completion/CompletionList.h"
#include "nexus/system/debug/interaction/Interaction.h"
#include "nexus/system/frontEnds/DebuggerFrontEnd.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "platform/display/Sprite.h"

namespace {

void Filter(benchmark::State& state) {
    std::vector<std::string> candidates;
    for (int i = 0; i < 10000; ++i) {
        std::string name = i % 3 ? "_name" : "name";
        name += std::to_string(i * 7919 % 10007);
        candidates.push_back(name);
    }
    auto list = make<CompletionList>(10);
    list->originalItems = candidates;
    bool flip = false;
    for (auto _ : state) {
        list->set_filter(std::string(flip ? "na" : "nam"));
        flip = !flip;
        benchmark::DoNotOptimize(list->items);
    }
}
BENCHMARK(Filter)->Unit(benchmark::kMillisecond);

void PostDrawHidden(benchmark::State& state) {
    NxG::debugger->visible = false;
    auto container = make<display::Sprite>();
    auto window = make<Interaction>(container);
    std::vector<Ref<NxSprite>> sprites;
    for (int i = 0; i < state.range(0); ++i) {
        sprites.push_back(make<NxSprite>(i % 1280, 100));
        window->selectedItems->add(sprites.back());
    }
    for (auto _ : state)
        NxG::signals->postDraw->dispatch0();
    window->destroy();
}
BENCHMARK(PostDrawHidden)->Arg(0)->Arg(1000)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
