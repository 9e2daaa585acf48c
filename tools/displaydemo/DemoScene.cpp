/*
 * Builds one fixed tree of bitmaps, shapes and sprites and returns its stage without rendering it.
 * The tile is loaded once and shared by the bitmaps, the quad shader and the triangle fill.
 * Children are drawn in the order they are added, so later groups lie over earlier ones. Positions
 * and colours are constants, which leaves the tile file as the only input that changes the
 * picture.
 */
#include "tools/displaydemo/DemoScene.h"

#include <cmath>

#include "nexus/graphics/tile/NxGraphicsShader.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"

using namespace display;

namespace displaydemo {

Ref<GraphicsShader> makeQuadShader() {
    return make<NxGraphicsShader>();
}

Ref<Stage> buildScene(const std::string& tilePng) {
    auto stage = make<Stage>(kWidth, kHeight, 0xff202030);
    auto tile = BitmapData::fromPNGFile(tilePng);

    // A plain bitmap, scaled without smoothing.
    auto plain = make<Bitmap>(tile);
    plain->set_x(8);
    plain->set_y(8);
    plain->set_scaleX(2);
    plain->set_scaleY(2);
    stage->addChild(plain);

    // A rotated scroll rectangle holding a rotated, scaled sprite.
    auto window = make<Sprite>();
    window->set_x(210);
    window->set_y(10);
    window->set_rotation(15);
    // The window shows x 10 to 100 and y 5 to 75 of its content, with (10, 5) landing on its own
    // origin. The 120 by 100 backdrop reaches past that area on all four sides, so each edge of
    // the clip is visible.
    window->set_scrollRect(make<Rectangle>(10, 5, 90, 70));
    auto backdrop = make<Shape>();
    backdrop->graphics->beginFill(0x3060c0);
    backdrop->graphics->drawRect(0, 0, 120, 100);
    backdrop->graphics->endFill();
    window->addChild(backdrop);
    auto spun = make<Sprite>();
    spun->set_x(60);
    spun->set_y(40);
    spun->set_rotation(30);
    spun->set_scaleX(1.5);
    spun->set_scaleY(1.5);
    auto spunBitmap = make<Bitmap>(tile, PixelSnapping::AUTO, true);
    // Half of a 32 pixel tile: this puts the tile's centre on the sprite's origin, so rotation and
    // scale act around the middle instead of a corner.
    spunBitmap->set_x(-16);
    spunBitmap->set_y(-16);
    spun->addChild(spunBitmap);
    window->addChild(spun);
    stage->addChild(window);

    // One drawQuads batch: per-quad alpha and colour transforms through the quad shader.
    auto quads = make<Shape>();
    quads->set_x(10);
    quads->set_y(90);
    auto shader = makeQuadShader();
    const int n = 6;
    std::vector<Float> rects, transforms, alphas, multipliers, offsets;
    for (int i = 0; i < n; ++i) {
        rects.insert(rects.end(), {0, 0, 32, 32});
        Float angle = i * 0.3;
        // Matrix order a, b, c, d, tx, ty. Quad 2 is turned by 0.6 radians about its top left
        // corner and placed at (80, 8).
        transforms.insert(transforms.end(), {std::cos(angle), std::sin(angle), -std::sin(angle),
                                             std::cos(angle), i * 36.0 + 8, 8.0});
        // The attributes are per corner, so each quad repeats its values four times: 24 alphas,
        // and 96 numbers each for multipliers and offsets. The order must follow that of the
        // rectangles.
        for (int k = 0; k < 4; ++k) {
            alphas.push_back(1.0 - i * 0.15);
            multipliers.insert(multipliers.end(), {i % 2 ? 1.0 : 0.4, 1.0, i % 3 ? 1.0 : 0.3, 1.0});
            offsets.insert(offsets.end(), {i == 3 ? 255.0 : 0.0, 0.0, i == 4 ? 120.0 : 0.0, 0.0});
        }
    }
    shader->bitmap->input = tile;
    shader->bitmap->filter = TextureFilter::NEAREST;
    shader->floatParameter("alpha")->value = alphas;
    shader->floatParameter("colorMultiplier")->value = multipliers;
    shader->floatParameter("colorOffset")->value = offsets;
    // One value serves the whole batch, unlike the per-corner vectors above.
    shader->boolParameter("hasColorTransform")->value = {true};
    shader->boolParameter("hasTransform")->value = {true};
    quads->graphics->beginShaderFill(shader);
    quads->graphics->drawQuads(rects, nullptr, &transforms);
    // The shader is refilled before the frame renders; the first batch keeps its own values.
    shader->floatParameter("alpha")->value.assign(alphas.size(), 0.0);
    stage->addChild(quads);

    // A linear gradient rectangle and a concave polygon.
    auto gradient = make<Shape>();
    gradient->set_x(10);
    gradient->set_y(150);
    Matrix box;
    box.createGradientBox(140, 40, 0.3);
    gradient->graphics->beginGradientFill(GradientType::LINEAR, {0xff2020, 0xffff40, 0x2040ff},
                                          {1.0, 0.8, 1.0}, {0, 128, 255}, &box);
    gradient->graphics->drawRect(0, 0, 140, 40);
    // A new fill ends the gradient fill, so no endFill is needed in between. The corner at (170,
    // 20) cuts inward and makes the polygon concave; endFill closes the outline back to (160, 0).
    gradient->graphics->beginFill(0x40ff80, 0.7);
    gradient->graphics->moveTo(160, 0);
    gradient->graphics->lineTo(200, 10);
    gradient->graphics->lineTo(170, 20);
    gradient->graphics->lineTo(200, 40);
    gradient->graphics->lineTo(150, 35);
    gradient->graphics->endFill();
    stage->addChild(gradient);

    // Textured triangles and a colour-transformed container with a circle and a bitmap.
    auto tinted = make<Sprite>();
    tinted->set_x(200);
    tinted->set_y(140);
    ColorTransform ct;
    ct.redMultiplier = 0.5;
    ct.greenOffset = 80;
    ct.alphaMultiplier = 0.8;
    // Applies to the children too. The white circle becomes red 128, green 255 (335 clamped) and
    // blue 255, at 0.8 alpha.
    tinted->transform->set_colorTransform(ct.clone());
    tinted->graphics->beginFill(0xffffff);
    tinted->graphics->drawCircle(30, 30, 28);
    tinted->graphics->endFill();
    tinted->graphics->beginBitmapFill(tile, nullptr, true, false);
    // Coordinates above 1 need the repeating fill chosen above: the tile runs twice along the two
    // edges that leave the first corner.
    std::vector<Float> uvs = {0, 0, 2, 0, 0, 2};
    tinted->graphics->drawTriangles({60, 0, 110, 10, 70, 60}, nullptr, &uvs);
    tinted->graphics->endFill();
    auto inner = make<Bitmap>(tile);
    inner->set_x(14);
    inner->set_y(60);
    inner->blendMode = BlendMode::ADD;
    tinted->addChild(inner);
    stage->addChild(tinted);
    return stage;
}

} // namespace displaydemo
