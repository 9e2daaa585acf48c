// One frame of a page of the widget kit, as the chart editor's panels have them: a tab menu
// whose page holds 20 widgets (five each of input texts, check boxes, numeric steppers and
// drop-down menus), updated, drawn into the camera's batch and the batch rendered; against the
// same frame of 20 plain sprites. Target: the page at most 200 us of CPU a frame. Printed
// beside it: the text re-renders per frame in the steady state (target: none, a text renders
// again only when it changes).
//
// CPU only: the camera's batch is rendered into its command list, nothing reaches the GPU.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/NxSprite.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "nexus/text/NxText.h"
#include "platform/display/Assets.h"
#include "platform/display/Font.h"
#include "ui/NxUI.h"
#include "ui/NxUICheckBox.h"
#include "ui/NxUIDropDownMenu.h"
#include "ui/NxUIInputText.h"
#include "ui/NxUINumericStepper.h"
#include "ui/NxUITabMenu.h"

namespace {

constexpr int kWidgets = 20;

struct Scene {
    Ref<NxCamera> camera;
    Ref<NxGroup> group = make<NxGroup>();

    Scene() {
        NxG::renderTile = true;
        NxG::renderBlit = false;
        NxG::initialZoom = NxCamera::defaultZoom = 1;
        NxG::width = 1280;
        NxG::height = 720;
        camera = make<NxCamera>(0, 0, 1280, 720);
        NxG::cameras->reset(camera);
    }
    ~Scene() {
        group->destroy();
        NxG::cameras->remove(camera);
        NxG::camera = nullptr;
        NxG::bitmap->reset();
    }
    void frame() {
        group->update(1.0 / 120);
        NxG::cameras->update(1.0 / 120);
        NxG::cameras->lock();
        group->draw();
        NxG::cameras->render();
        NxG::cameras->unlock();
    }
};

void registerFont() {
    static bool done = [] {
        auto library = make<display::AssetLibrary>();
        // The Debian font the asset pack copies as the engine's default font.
        library->add(NxText::FONT_DEFAULT_FILE,
                     "/usr/share/fonts/truetype/dotgothic16/DotGothic16-Regular.ttf",
                     display::AssetType::FONT);
        display::Assets::registerLibrary("default", library);
        return true;
    }();
    (void)done;
}

// The graphics of every text sprite under a group, to count re-renders.
void collectTexts(const Ref<NxBasic>& basic, std::vector<Ref<NxText>>& out) {
    if (auto text = std::dynamic_pointer_cast<NxText>(basic)) {
        out.push_back(text);
        return;
    }
    if (auto group = std::dynamic_pointer_cast<NxSpriteGroup>(basic)) {
        if (group->group && group->group->members)
            for (const auto& member : *group->group->members)
                collectTexts(member, out);
    }
}

void BM_WidgetPageFrame(benchmark::State& state) {
    registerFont();
    Scene scene;
    auto menu =
        make<NxUITabMenu>(std::vector<NxUITabMenu::Tab>{{"Song", "Song Data"}, {"Assets", "Assets"}}, true);
    menu->scrollFactor->set(0, 0);
    menu->resize(300, 400);
    menu->set_x(680);
    menu->set_y(20);
    auto page = make<NxUI>(rt::Dynamic(), menu);
    page->name = "Assets";
    for (int i = 0; i < kWidgets / 4; ++i) {
        const Float y = 10 + i * 70;
        page->add(make<NxUIInputText>(10, y, 80, "field " + std::to_string(i)));
        page->add(make<NxUICheckBox>(10, y + 20, "box " + std::to_string(i)));
        page->add(make<NxUINumericStepper>(150, y, 0.1, 1, 0.1, 10, 1));
        page->add(make<NxUIDropDownMenu>(
            150, y + 20, NxUIDropDownMenu::makeStrIdLabelArray({"bf", "dad", "gf", "mom"}, true)));
    }
    menu->addGroup(page);
    scene.group->add(menu);
    std::vector<Ref<NxText>> texts;
    collectTexts(menu, texts);
    scene.frame();
    std::vector<uint64_t> versions;
    for (const auto& text : texts)
        versions.push_back(text->graphic->bitmap->version());
    int64_t frames = 0;
    for (auto _ : state) {
        scene.frame();
        ++frames;
    }
    int64_t rerenders = 0;
    for (size_t i = 0; i < texts.size(); ++i)
        rerenders += static_cast<int64_t>(texts[i]->graphic->bitmap->version() - versions[i]);
    state.counters["texts"] = static_cast<double>(texts.size());
    state.counters["rerendered"] = static_cast<double>(rerenders);
    state.SetLabel("20 widgets; target at most 200 us CPU a frame; compare BM_PlainSpritesFrame");
}
BENCHMARK(BM_WidgetPageFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainSpritesFrame(benchmark::State& state) {
    Scene scene;
    for (int i = 0; i < kWidgets; ++i) {
        auto sprite = make<NxSprite>(10 + (i % 4) * 70, 10 + (i / 4) * 70);
        sprite->makeGraphic(60, 14, 0xFF808080u);
        sprite->scrollFactor->set(0, 0);
        scene.group->add(sprite);
    }
    scene.frame();
    for (auto _ : state)
        scene.frame();
    state.SetLabel("the same count of plain sprites, one graphic each");
}
BENCHMARK(BM_PlainSpritesFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
