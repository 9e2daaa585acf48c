// Sprites drawn on a camera: which batches their quads go to, what each quad carries, and what
// the batches hand to the canvas.

#include <gtest/gtest.h>

#include "nexus/graphics/tile/NxDrawTrianglesItem.h"
#include "nexus/graphics/tile/NxGraphicsShader.h"
#include "nexus/system/NxBGSprite.h"
#include "tests/nexus/CameraFixture.h"
#include "tests/nexus/graphics/tile/EngineShaderCopy.h"

class DrawBatchingTest : public CameraFixture {
protected:
    Ref<NxCamera> cam;

    void SetUp() override {
        CameraFixture::SetUp();
        cam = camera(0, 0, 100, 100);
    }

    // A 2 × 2 sprite of a graphic of its own, drawn on cam only.
    Ref<NxSprite> sprite(Float x = 10, Float y = 10) {
        auto s = tileSprite(4);
        s->loadGraphic(rt::Dynamic(make<display::BitmapData>(4, 2)), true, 2, 2);
        s->set_cameras(only(cam));
        s->x = x;
        s->y = y;
        return s;
    }

    Ref<NxSprite> sameGraphic(const Ref<NxSprite>& of) {
        auto s = tileSprite(1);
        s->loadGraphic(rt::Dynamic(of->graphic), true, 2, 2);
        s->set_cameras(only(cam));
        return s;
    }

    size_t quads(NxDrawQuadsItem* item) { return item->quadCount(); }

    // One value of every corner of the batch's first quad.
    static std::vector<float> corners(NxDrawQuadsItem* item, size_t at) {
        std::vector<float> out;
        for (size_t k = 0; k < 4 && (k + 1) * item->stride <= item->vertices.size(); ++k)
            out.push_back(item->vertices[k * item->stride + at]);
        return out;
    }
};

TEST_F(DrawBatchingTest, OnlyTheLatestBatchIsJoined) {
    auto a = sprite(), b = sprite();
    auto a2 = sameGraphic(a), a3 = sameGraphic(a);
    a->draw();
    a2->draw();
    b->draw();
    a3->draw();
    auto stack = items(cam);
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[0]->graphics, a->graphic);
    EXPECT_EQ(quads(stack[0]), 2u);
    EXPECT_EQ(stack[1]->graphics, b->graphic);
    EXPECT_EQ(stack[2]->graphics, a->graphic);
    cam->render();
    EXPECT_EQ(NxDrawBaseItem::drawCalls, 3);
    const auto& commands = cam->canvas->graphics->commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(cam->canvas->graphics->shaderState(commands[0].shaderState).textures[0].bitmap,
              a->graphic->bitmap);
    EXPECT_EQ(cam->canvas->graphics->shaderState(commands[1].shaderState).textures[0].bitmap,
              b->graphic->bitmap);
}

TEST_F(DrawBatchingTest, WhatStartsANewBatch) {
    struct Case {
        const char* name;
        std::function<void(NxSprite&)> change;
        bool joins;
    };
    const Case cases[] = {
        {"nothing", [](NxSprite&) {}, true},
        {"alpha", [](NxSprite& s) { s.set_alpha(0.5); }, true},
        {"red tint", [](NxSprite& s) { s.set_color(NxColor(0xFF0000)); }, false},
        {"blend", [](NxSprite& s) { s.set_blend(display::BlendMode::ADD); }, false},
        {"smoothing", [](NxSprite& s) { s.set_antialiasing(true); }, false},
        {"shader", [](NxSprite& s) { s.shader = make<NxGraphicsShader>(); }, false},
    };
    auto first = sprite();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        cam->clearDrawStack();
        auto second = sameGraphic(first);
        k.change(*second);
        first->draw();
        second->draw();
        EXPECT_EQ(items(cam).size(), k.joins ? 1u : 2u);
    }
}

TEST_F(DrawBatchingTest, QuadData) {
    auto s = sprite(10, 20);
    s->animation->set_frameIndex(1); // the tile at (2, 0)
    s->set_alpha(0.5);
    s->draw();
    auto stack = items(cam);
    ASSERT_EQ(stack.size(), 1u);
    // Corners in the order top left, top right, bottom left, bottom right; the texture edges
    // are in pixels of the graphic until the canvas takes them.
    EXPECT_EQ(corners(stack[0], 0), (std::vector<float>{10, 12, 10, 12}));
    EXPECT_EQ(corners(stack[0], 1), (std::vector<float>{20, 20, 22, 22}));
    EXPECT_EQ(corners(stack[0], 2), (std::vector<float>{2, 4, 2, 4}));
    EXPECT_EQ(corners(stack[0], 3), (std::vector<float>{0, 0, 2, 2}));
    EXPECT_EQ(corners(stack[0], NxDrawQuadsItem::ALPHA), (std::vector<float>{0.5, 0.5, 0.5, 0.5}));
    EXPECT_FALSE(stack[0]->colored);
    EXPECT_EQ(stack[0]->stride, NxDrawQuadsItem::PLAIN_STRIDE);

    cam->clearDrawStack();
    s->set_color(NxColor(0xFF0000));
    s->draw();
    stack = items(cam);
    ASSERT_TRUE(stack[0]->colored);
    ASSERT_EQ(stack[0]->stride, NxDrawQuadsItem::COLORED_STRIDE);
    const std::vector<float> multipliers[] = {{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}};
    const std::vector<float> noOffset = {0, 0, 0, 0};
    for (size_t e = 0; e < 4; ++e) {
        EXPECT_EQ(corners(stack[0], NxDrawQuadsItem::MULTIPLIER + e), multipliers[e]) << e;
        EXPECT_EQ(corners(stack[0], NxDrawQuadsItem::OFFSET + e), noOffset) << e;
    }
    cam->render();
    auto shader = s->graphic->shader;
    EXPECT_TRUE(shader->hasColorTransform->value[0]);
    EXPECT_TRUE(shader->hasTransform->value[0]);
}

// Batch items are kept between frames: one that served a coloured batch and comes back for a
// plain one holds no colours of its last use.
TEST_F(DrawBatchingTest, AReusedItemHoldsNothingOfItsLastBatch) {
    auto s = sprite(10, 20);
    s->set_color(NxColor(0xFF0000));
    s->draw();
    ASSERT_TRUE(items(cam)[0]->colored);
    cam->clearDrawStack();
    s->set_color(NxColor(0xFFFFFF));
    s->draw();
    auto stack = items(cam);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_FALSE(stack[0]->colored);
    EXPECT_EQ(stack[0]->stride, NxDrawQuadsItem::PLAIN_STRIDE);
    EXPECT_EQ(stack[0]->vertices.size(), 4 * NxDrawQuadsItem::PLAIN_STRIDE);
    EXPECT_EQ(corners(stack[0], NxDrawQuadsItem::ALPHA), (std::vector<float>{1, 1, 1, 1}));
}

// The batch hands its per-corner values to the shader only while the canvas records them: the
// batch keeps them (a second render records the same quad) and the shader keeps its own.
TEST_F(DrawBatchingTest, RenderingLeavesTheBatchAndTheShaderTheirValues) {
    auto s = sprite(10, 20);
    s->set_alpha(0.5);
    s->set_color(NxColor(0xFF0000));
    auto shader = s->graphic->shader;
    shader->alpha->value = {0.25};
    s->draw();
    auto stack = items(cam);
    ASSERT_EQ(stack.size(), 1u);
    const auto& graphics = *cam->canvas->graphics;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        cam->render();
        ASSERT_EQ(graphics.commands().size(), static_cast<size_t>(round + 1));
        const auto& c = graphics.commands().back();
        ASSERT_EQ(c.stride, 13); // x, y, u, v, alpha, colour multiplier, colour offset
        ASSERT_EQ(c.vertexCount, 4u);
        const float* v = graphics.vertexData().data() + c.first;
        for (size_t corner = 0; corner < 4; ++corner) {
            EXPECT_FLOAT_EQ(v[corner * 13 + 4], 0.5f);
            EXPECT_FLOAT_EQ(v[corner * 13 + 5], 1);
            EXPECT_FLOAT_EQ(v[corner * 13 + 6], 0);
            EXPECT_FLOAT_EQ(v[corner * 13 + 8], 1);
        }
        EXPECT_EQ(corners(stack[0], NxDrawQuadsItem::ALPHA), (std::vector<float>{0.5, 0.5, 0.5, 0.5}));
        EXPECT_EQ(stack[0]->vertices.size(), 4 * NxDrawQuadsItem::COLORED_STRIDE);
        EXPECT_EQ(shader->alpha->value, std::vector<Float>{0.25});
        EXPECT_TRUE(shader->colorMultiplier->value.empty());
    }
}

TEST_F(DrawBatchingTest, OnScreenAndTransparentSprites) {
    struct Case {
        Float x;
        Float alpha;
        size_t quads;
    };
    // The 2-pixel sprite's right edge at the view's left edge (0) is off screen.
    const Case cases[] = {{-2, 1, 0}, {-1, 1, 1}, {99, 1, 1}, {100, 1, 0}, {10, 0, 0}};
    for (const Case& k : cases) {
        cam->clearDrawStack();
        auto s = sprite(k.x, 0);
        s->set_alpha(k.alpha);
        s->draw();
        size_t drawn = 0;
        for (auto* item : items(cam))
            drawn += quads(item);
        EXPECT_EQ(drawn, k.quads) << "x " << k.x << " alpha " << k.alpha;
    }
}

TEST_F(DrawBatchingTest, ItemsAreRecycledThroughTheFreeList) {
    auto a = sprite(), b = sprite();
    a->draw();
    b->draw();
    auto stack = items(cam);
    cam->clearDrawStack();
    EXPECT_EQ(cam->_headOfDrawStack, nullptr);
    // Walked newest first, each pushed on the free list: the oldest ends on top.
    EXPECT_EQ(NxCamera::_storageTilesHead.get(), stack[0]);
    b->draw();
    EXPECT_EQ(items(cam)[0], stack[0]);
    EXPECT_EQ(items(cam)[0]->quadCount(), 1u);
    auto empty = make<NxDrawQuadsItem>();
    empty->render(cam.get());
    EXPECT_EQ(NxDrawBaseItem::drawCalls, 0);
    auto triangles = make<NxDrawTrianglesItem>();
    triangles->indices = {0, 1};
    triangles->render(cam.get());
    EXPECT_EQ(NxDrawBaseItem::drawCalls, 0);
}

// A tinted camera must darken its sprites: the sprite shader reads the quad colour, not the
// canvas colour transform, so the camera folds its tint into the quads.
TEST_F(DrawBatchingTest, ACameraTintColoursItsQuads) {
    cam->set_color(NxColor(0xFF808080u));
    EXPECT_FLOAT_EQ(cam->canvas->colorTransformValue().redMultiplier, 128 / 255.0);
    auto s = sprite();
    s->set_color(NxColor(0xFF00FF));
    s->draw();
    auto stack = items(cam);
    ASSERT_EQ(stack.size(), 1u);
    ASSERT_TRUE(stack[0]->colored);
    const Float k = 128 / 255.0;
    const float* multiplier = stack[0]->vertices.data() + NxDrawQuadsItem::MULTIPLIER;
    EXPECT_FLOAT_EQ(multiplier[0], k);
    EXPECT_FLOAT_EQ(multiplier[1], 0);
    EXPECT_FLOAT_EQ(multiplier[2], k);
    EXPECT_FLOAT_EQ(multiplier[3], 1);
}

TEST_F(DrawBatchingTest, ADestroyedGraphicsBatchIsSkipped) {
    auto s = sprite(), other = sprite();
    s->draw();
    other->draw();
    s->graphic->destroy();
    cam->render();
    EXPECT_EQ(NxDrawBaseItem::drawCalls, 1);
    EXPECT_EQ(cam->canvas->graphics->commands().size(), 1u);
}

TEST_F(DrawBatchingTest, BackgroundSpriteFillsEachVisibleCamerasView) {
    auto bg1 = make<NxBGSprite>(), bg2 = make<NxBGSprite>();
    sprites.push_back(bg1);
    sprites.push_back(bg2);
    EXPECT_EQ(bg1->graphic->key, "bg_graphic_");
    ASSERT_TRUE(bg2->graphic->key.has_value());
    EXPECT_EQ(bg2->graphic->key->rfind("bg_graphic_", 0), 0u);
    EXPECT_NE(*bg2->graphic->key, "bg_graphic_");
    EXPECT_NE(bg1->graphic, bg2->graphic);

    auto hidden = camera(0, 0, 50, 50);
    hidden->set_visible(false);
    auto both = only(cam);
    both->push_back(hidden);
    bg1->set_cameras(both);
    bg1->set_color(NxColor(0xFF0000));
    bg1->set_alpha(0.5);
    cam->scroll->set(300, 300);
    bg1->draw();
    EXPECT_EQ(hidden->_headOfDrawStack, nullptr);
    auto stack = items(cam);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(corners(stack[0], 0), (std::vector<float>{0, 100, 0, 100}));
    EXPECT_EQ(corners(stack[0], 1), (std::vector<float>{0, 0, 100, 100}));
    EXPECT_EQ(corners(stack[0], NxDrawQuadsItem::ALPHA)[0], 0.5);
    EXPECT_EQ(corners(stack[0], NxDrawQuadsItem::MULTIPLIER + 1)[0], 0);
}

TEST_F(DrawBatchingTest, ACameraDroppedWithoutDestroyFreesItsLastFramesItems) {
    // Items of one kind link backwards by kind and forwards in drawing order: A, B, A makes
    // them refer to each other.
    auto a = sprite(), b = sprite();
    auto a2 = sameGraphic(a);
    a->draw();
    b->draw();
    a2->draw();
    ASSERT_EQ(items(cam).size(), 3u);
    WeakRef<NxDrawBaseItem> first = cam->_headOfDrawStack;
    WeakRef<NxDrawBaseItem> last = cam->_headTiles;
    for (auto& s : sprites)
        s->set_cameras(nullptr);
    cameras.clear();
    cam = nullptr;
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(last.expired());
}

// A quad is cut to the texels that show (plus one for smoothing) only where its clear part
// cannot change a pixel: the engine's own shader and a blend that leaves the pixel below a clear
// texel as it was. A bitmap with nothing to show draws nothing.
TEST_F(DrawBatchingTest, QuadsAreCutToWhatTheirBitmapShows) {
    // 40 × 30, showing only the block x 12 .. 17, y 20 .. 22.
    auto art = make<display::BitmapData>(40, 30, true, 0);
    art->fillRect(*make<display::Rectangle>(12, 20, 6, 3), 0x80ff0000);
    const Ref<NxGraphicsShader> engineCopy = engineShaderCopy();
    // Each corner's screen point and texel point, as the batch hands them to the canvas.
    const auto corners = [](const NxDrawQuadsItem& item) {
        std::vector<float> out;
        for (size_t k = 0; k < item.vertices.size() / item.stride; ++k)
            for (size_t at = 0; at < 4; ++at)
                out.push_back(item.vertices[k * item.stride + at]);
        return out;
    };
    struct Case {
        const char* what;
        std::optional<display::BlendMode> blend;
        Ref<NxGraphicsShader> shader;
        std::vector<float> corners;
    };
    const std::vector<float> whole = {10, 20, 0, 0, 50, 20, 40, 0, 10, 50, 0, 30, 50, 50, 40, 30};
    const std::vector<float> cut = {21, 39, 11, 19, 29, 39, 19, 19, 21, 44, 11, 24, 29, 44, 19, 24};
    const Case cases[] = {
        {"normal", std::nullopt, nullptr, cut},
        {"add", display::BlendMode::ADD, nullptr, cut},
        {"alpha: a clear texel clears the pixel", display::BlendMode::ALPHA, nullptr, whole},
        {"darken: a clear texel darkens", display::BlendMode::DARKEN, nullptr, whole},
        {"another shader", std::nullopt, engineCopy, whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = make<NxSprite>(10, 20);
        s->loadGraphic(rt::Dynamic(art));
        s->set_cameras(only(cam));
        s->blend = c.blend;
        s->shader = c.shader;
        s->draw();
        auto stack = items(cam);
        ASSERT_EQ(stack.size(), 1u);
        cam->render();
        EXPECT_EQ(corners(*stack[0]), c.corners);
        EXPECT_EQ(stack[0]->quadCount(), 1u);
        cam->clearDrawStack();
        cam->canvas->graphics->clear();
    }

    // Turned and scaled, the cut part keeps its place on the screen: its corners stay on the
    // whole quad's edges.
    auto turned = make<NxSprite>(10, 20);
    turned->loadGraphic(rt::Dynamic(art));
    turned->set_cameras(only(cam));
    turned->set_angle(90);
    turned->scale->set(2, 2);
    turned->draw();
    NxDrawQuadsItem* item = items(cam)[0];
    const std::vector<float> before = corners(*item);
    cam->render();
    const std::vector<float> after = corners(*item);
    ASSERT_EQ(after.size(), 16u);
    const std::pair<float, float> texels[4] = {{11, 19}, {19, 19}, {11, 24}, {19, 24}};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const auto [u, v] = texels[k];
        EXPECT_EQ(after[k * 4 + 2], u);
        EXPECT_EQ(after[k * 4 + 3], v);
        const float s = u / 40, t = v / 30;
        for (size_t axis = 0; axis < 2; ++axis) {
            const float want =
                before[axis] + (before[4 + axis] - before[axis]) * s + (before[8 + axis] - before[axis]) * t;
            EXPECT_NEAR(after[k * 4 + axis], want, 1e-3);
        }
    }
    cam->clearDrawStack();
    cam->canvas->graphics->clear();

    // Nothing to show: no quad, no draw.
    auto clear = make<NxSprite>(10, 20);
    clear->loadGraphic(rt::Dynamic(make<display::BitmapData>(40, 30, true, 0)));
    clear->set_cameras(only(cam));
    clear->draw();
    NxDrawBaseItem::drawCalls = 0;
    cam->render();
    EXPECT_EQ(NxDrawBaseItem::drawCalls, 0);
    EXPECT_TRUE(cam->canvas->graphics->commands().empty());
}
