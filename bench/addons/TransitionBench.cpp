// Screen transitions. One engine step of the 920-tile effect over a 1280 × 720 game (the
// hosting sub-state's two updates, then a draw into the camera), against the same number
// of plain sprites of the same strip updated twice and drawn: the difference is the tiles'
// own bookkeeping. And the construction of the diagonal fade, which builds two bitmaps of
// several times the game size, against the vertical fade of the system's defaults.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/addons/transition/TransitionFade.h"
#include "nexus/addons/transition/TransitionTiles.h"
#include "nexus/graphics/NxBitmapClass.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "platform/display/Assets.h"

namespace {

constexpr Float kStep = 1.0 / 120;

// The game size and camera of a 1280 × 720 game, and the pack's transition images.
struct Scene {
    Scene() {
        NxG::width = 1280;
        NxG::height = 720;
        display::Assets::reset();
        auto library = make<display::AssetLibrary>();
        for (const char* id :
             {"nexus/images/transitions/diamond.png", "nexus/images/transitions/diagonal_gradient.png"})
            library->add(id, std::string(TUVOLO_BUILD_DIR) + "/" + id, display::AssetType::IMAGE);
        display::Assets::registerLibrary("default", library);
        NxG::cameras->reset(make<NxCamera>(0, 0, 1280, 720, 1));
    }
    ~Scene() {
        NxG::cameras->reset();
        NxG::bitmap->reset();
        display::Assets::reset();
    }
};

Ref<TransitionData> record(Float dx, Float dy) {
    return make<TransitionData>(std::string("tiles"), NxColor(0xFF000000u), 1.0, make<NxPoint>(dx, dy));
}

void drawFrame(const std::function<void()>& draw) {
    NxG::cameras->lock();
    draw();
    NxG::cameras->render();
    NxG::cameras->unlock();
}

void BM_PlainTileSprites(benchmark::State& state) {
    Scene scene;
    std::vector<Ref<NxSprite>> sprites;
    for (Int i = 0; i < 920; ++i) {
        auto sprite = make<NxSprite>((i % 40) * 32, (i / 40) * 32);
        sprite->loadGraphic(rt::Dynamic(NxGraphic::fromClass(NxBitmapClass::GraphicTransTileDiamond)), true,
                            32, 32);
        sprite->set_color(NxColor(0xFF000000u));
        sprite->animation->add("in", rt::newArray<Int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
                               40);
        sprite->animation->play("in");
        sprites.push_back(sprite);
    }
    for (auto _ : state) {
        for (auto& sprite : sprites) {
            sprite->update(kStep);
            sprite->update(kStep);
        }
        drawFrame([&] {
            for (auto& sprite : sprites)
                sprite->draw();
        });
    }
    for (auto& sprite : sprites)
        sprite->destroy();
    state.SetItemsProcessed(state.iterations() * 920);
}
BENCHMARK(BM_PlainTileSprites)->Unit(benchmark::kMicrosecond);

void BM_TileTransitionStep(benchmark::State& state) {
    Scene scene;
    auto tiles = make<TransitionTiles>(record(1, 0));
    Int next = TransitionStatus::IN;
    for (auto _ : state) {
        if (!tiles->_started) { // covers and uncovers over and over
            tiles->start(next);
            next = next == TransitionStatus::IN ? TransitionStatus::OUT : TransitionStatus::IN;
        }
        tiles->update(kStep);
        tiles->update(kStep);
        drawFrame([&] { tiles->draw(); });
    }
    tiles->destroy();
    state.SetItemsProcessed(state.iterations() * 920);
}
BENCHMARK(BM_TileTransitionStep)->Unit(benchmark::kMicrosecond);

void BM_FadeConstruction(benchmark::State& state) {
    Scene scene;
    const Float direction = static_cast<Float>(state.range(0));
    auto data =
        make<TransitionData>(std::string("fade"), NxColor(0xFF000000u), 0.7, make<NxPoint>(direction, 1),
                             nullptr, make<NxRect>(-200, -200, 1.4 * 1280, 1.4 * 720));
    for (auto _ : state) {
        auto fade = make<TransitionFade>(data);
        benchmark::DoNotOptimize(fade->back.get());
        fade->destroy();
        NxG::bitmap->clearCache();
    }
    state.SetLabel(direction != 0 ? "diagonal (1, 1)" : "vertical (0, 1), the defaults");
}
BENCHMARK(BM_FadeConstruction)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
