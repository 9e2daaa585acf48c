// Building sprite-font lines: 30 lines of 20 letters each (normal and bold), reported as the
// time per line, against the same 600 glyph sprites made directly (frames set, one animation
// by prefix played, hitbox refreshed) without the text's layout. The atlas is read once,
// before timing; every glyph then takes its frames from the graphics cache. Run from the
// release tree's folder (build/).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nexus/NxG.h"
#include "platform/display/Assets.h"
#include "source/Alphabet.h"

namespace {

constexpr int kLines = 30;
const std::string kLine = "the quick brown foxy"; // 20 characters, 17 letters

// Keeps one glyph alive so the cached atlas is never dropped between iterations.
Ref<AlphaCharacter> atlasOnce() {
    static Ref<AlphaCharacter> keeper = [] {
        std::filesystem::current_path(TUVOLO_BUILD_DIR);
        display::Assets::libraryPaths["default"] = "./manifest/default.json";
        return make<AlphaCharacter>(0, 0);
    }();
    return keeper;
}

void BM_AlphabetLines(benchmark::State& state) {
    atlasOnce();
    const bool bold = state.range(0) != 0;
    std::vector<Ref<Alphabet>> lines(kLines);
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i)
            lines[static_cast<size_t>(i)] = make<Alphabet>(0, 60.0 * i, kLine, bold);
        benchmark::DoNotOptimize(lines.data());
        state.PauseTiming();
        for (auto& line : lines)
            line->destroy();
        state.ResumeTiming();
    }
    state.counters["per_line"] = benchmark::Counter(kLines, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_AlphabetLines)->ArgName("bold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainGlyphSprites(benchmark::State& state) {
    const Ref<NxFramesCollection> frames = atlasOnce()->frames;
    std::vector<Ref<NxSprite>> sprites(kLines * 17);
    for (auto _ : state) {
        for (size_t i = 0; i < sprites.size(); ++i) {
            auto sprite = make<NxSprite>(0, 0);
            sprite->set_frames(frames);
            sprite->animation->addByPrefix("a", "a lowercase", 24);
            sprite->animation->play("a");
            sprite->updateHitbox();
            sprites[i] = sprite;
        }
        benchmark::DoNotOptimize(sprites.data());
        state.PauseTiming();
        for (auto& sprite : sprites)
            sprite->destroy();
        state.ResumeTiming();
    }
    state.counters["per_line"] = benchmark::Counter(kLines, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainGlyphSprites)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
