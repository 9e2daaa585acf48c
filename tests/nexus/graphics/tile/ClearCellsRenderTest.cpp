// Large quads over mostly clear art are drawn as pieces, one per run of cells that may show a
// pixel: rendered through GL (llvmpipe), the pieces must paint exactly the pixels the whole
// quads paint (a copy of the engine's shader is never cut), under every map, frame, clip,
// colour transform and blend the pieces are cut for; a sharp quad, and a turned one whose art
// reaches its source's edge, is left whole.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "nexus/graphics/tile/NxDrawQuadsItem.h"
#include "nexus/math/NxRect.h"
#include "platform/display/Stage.h"
#include "tests/nexus/GLCameraFixture.h"
#include "tests/nexus/graphics/tile/EngineShaderCopy.h"
#include "tests/platform/display/GLContext.h"
#include "tests/support/GoldenImage.h"

namespace {

// 160 × 128, mostly clear: a soft blob, a hard square across a cell line, lone texels on the
// last column and the first row of a cell (a smoothed sample beside them reads them from the
// next cell), and a half clear stripe along the bottom edge.
Ref<display::BitmapData> sparseArt() {
    auto art = make<display::BitmapData>(160, 128, true, 0);
    for (Int y = 0; y < 128; ++y)
        for (Int x = 0; x < 160; ++x) {
            const double d = std::hypot(x - 40.0, y - 44.0);
            if (d < 14) art->setPixel32(x, y, (uint32_t(255 * (1 - d / 14)) << 24) | 0x30c0f0u);
        }
    art->fillRect(*make<display::Rectangle>(70, 90, 30, 20), 0xffe0a020u);
    art->setPixel32(127, 5, 0x80ff40ffu);
    art->setPixel32(130, 64, 0xff20ff60u);
    art->fillRect(*make<display::Rectangle>(120, 126, 40, 2), 0x60ffffffu);
    return art;
}

const char* kSparseXml = R"(<TextureAtlas imagePath="sparse.png">
  <SubTexture name="whole0000" x="0" y="0" width="160" height="128"/>
  <SubTexture name="inner0000" x="16" y="8" width="128" height="112"/>
</TextureAtlas>)";

struct ClipBox {
    double x, y, width, height;
};

struct PieceCase {
    std::string name;
    double scaleX, scaleY, angle;
    bool flipX, flipY, smooth;
    bool innerFrame; // a frame inside the atlas rather than all of it
    bool tinted;     // colour multipliers and offsets
    std::optional<display::BlendMode> blend;
    std::optional<ClipBox> clip; // the sprite's clip rectangle, in frame pixels
    bool cut;                    // whether the quads are drawn in pieces
};

} // namespace

class ClearCellsRenderTest : public GLCameraFixture {
protected:
    struct Shots {
        std::vector<Ref<display::BitmapData>> frames; // on the engine's program, then on a copy
        size_t quads = 0;                             // of the view's last batch on the engine's program
    };
    // The frame with the shaded sprites on the engine's own program, which the cut applies to,
    // and then on a copy of it, which draws them whole.
    Shots renderOnEachProgram(display::Stage& stage, const Ref<NxCamera>& view,
                              const std::vector<Ref<NxSprite>>& drawn,
                              const std::vector<Ref<NxSprite>>& shaded) {
        Shots shots;
        for (const Ref<NxGraphicsShader>& shader : {Ref<NxGraphicsShader>(), engineShaderCopy()}) {
            for (const Ref<NxSprite>& s : shaded)
                s->shader = shader;
            NxG::cameras->add(view, false);
            NxG::cameras->lock();
            for (const Ref<NxSprite>& s : drawn)
                s->draw();
            const std::vector<NxDrawQuadsItem*> items = this->items(view);
            NxG::cameras->render();
            if (!shader && !items.empty()) shots.quads = items.back()->quadCount();
            NxG::cameras->unlock();
            shots.frames.push_back(stage.renderToBitmapData());
            NxG::cameras->remove(view, false);
        }
        stage.releaseGraphics();
        return shots;
    }

    // A smoothed sprite of the art alone in the view, kept by the fixture.
    Ref<NxSprite> smoothSprite(const Ref<NxCamera>& view, const Ref<display::BitmapData>& art, double x, double y,
                               double scaleX, double scaleY, double angle, bool flipX, bool tinted) {
        auto s = make<NxSprite>(x, y);
        s->loadGraphic(rt::Dynamic(art));
        s->scale->set(scaleX, scaleY);
        s->set_angle(angle);
        s->set_flipX(flipX);
        s->set_antialiasing(true);
        if (tinted) {
            s->set_color(NxColor(0xff80c040u));
            s->colorTransform->greenOffset = 30;
        }
        s->set_cameras(only(view));
        sprites.push_back(s);
        return s;
    }
};

TEST_F(ClearCellsRenderTest, PiecesPaintWhatWholeQuadsPaint) {
    using display::BlendMode;
    const std::vector<PieceCase> cases = {
        {"sharp: left whole", 1.6, 1.6, 0, false, false, false, false, false, {}, {}, false},
        {"scaled and smoothed off the pixel grid",
         1.43,
         1.71,
         0,
         false,
         false,
         true,
         false,
         false,
         {},
         {},
         true},
        {"flipped both ways", 1.5, 1.5, 0, true, true, true, false, false, {}, {}, true},
        {"a quarter turn", 1.3, 1.6, 90, false, false, true, false, false, {}, {}, true},
        {"three quarters, flipped", 1.6, 1.3, 270, true, false, true, false, false, {}, {}, true},
        {"a frame of the atlas", 1.7, 1.7, 0, false, false, true, true, false, {}, {}, true},
        {"clipped", 1.6, 1.6, 0, false, false, true, false, false, {}, ClipBox{20, 10, 120, 110}, true},
        {"tinted with offsets", 1.6, 1.6, 0, false, false, true, false, true, {}, {}, true},
        {"added", 1.6, 1.6, 0, false, false, true, false, false, BlendMode::ADD, {}, true},
        {"multiplied", 1.6, 1.6, 0, false, false, true, false, true, BlendMode::MULTIPLY, {}, true},
        {"turned, its art at the source's edge: left whole", 1.4, 1.4, 30, false, false, true, false, false, {}, {},
         false},

        {"alpha blend: left whole",
         1.6,
         1.6,
         0,
         false,
         false,
         true,
         false,
         false,
         BlendMode::ALPHA,
         {},
         false},
    };
    auto stage = make<display::Stage>(320, 256, 0xff000000u);
    auto view = camera(0, 0, 320, 256, 1);
    view->bgColor = NxColor(0xff203040u);
    stage->addChild(view->flashSprite);
    // A varied ground under the art, so that a blend that changed a pixel below shows.
    auto groundArt = make<display::BitmapData>(4, 4, false, 0);
    for (Int k = 0; k < 16; ++k)
        groundArt->setPixel32(k % 4, k / 4, 0xff000000u | uint32_t(0x102030 * (k + 1)));
    auto ground = make<NxSprite>(0, 0);
    ground->loadGraphic(rt::Dynamic(groundArt));
    ground->scale->set(80, 64);
    ground->updateHitbox();
    ground->setPosition(0, 0);
    ground->set_cameras(only(view));
    sprites.push_back(ground);

    auto art = sparseArt();
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Two overlapping copies in one batch: the second, half clear, must stay on top.
        std::vector<Ref<NxSprite>> copies;
        for (int k = 0; k < 2; ++k) {
            auto s = make<NxSprite>(37.25 + 23 * k, 21.5 + 17 * k);
            s->set_frames(NxAtlasFrames::fromSparrow(rt::Dynamic(art), kSparseXml));
            s->animation->addByPrefix("show", c.innerFrame ? "inner" : "whole", 24);
            s->animation->play("show");
            s->scale->set(c.scaleX, c.scaleY);
            s->set_angle(c.angle);
            s->set_flipX(c.flipX);
            s->set_flipY(c.flipY);
            s->set_antialiasing(c.smooth);
            if (k == 1) s->set_alpha(0.6);
            if (c.tinted) {
                s->set_color(NxColor(0xffc08040u));
                s->colorTransform->redOffset = 40;
                s->colorTransform->alphaOffset = 30;
            }
            s->set_blend(c.blend);
            if (c.clip) s->set_clipRect(NxRect::get(c.clip->x, c.clip->y, c.clip->width, c.clip->height));
            s->set_cameras(only(view));
            sprites.push_back(s);
            copies.push_back(s);
        }
        std::vector<Ref<NxSprite>> drawn{ground};
        drawn.insert(drawn.end(), copies.begin(), copies.end());
        const Shots rendered = renderOnEachProgram(*stage, view, drawn, copies);
        const auto& shots = rendered.frames;
        const size_t quads = rendered.quads;
        for (auto& s : copies)
            if (s->clipRect) {
                NxRect* rect = s->clipRect;
                s->set_clipRect(nullptr);
                rect->put();
            }
        // A sharp sample on a texel's edge picks either texel as the float corners round: sharp
        // quads are never cut into pieces, and their picture is not compared.
        if (c.smooth) {
            EXPECT_EQ(pixelsDiffering(*shots[0], *shots[1], 0), 0);
        }
        if (c.cut) {
            EXPECT_GT(quads, 2u) << "the two quads are drawn in pieces";
        } else {
            EXPECT_EQ(quads, 2u);
        }
    }
}

namespace {

// 192 × 96 of slanted stripes, faint and strong, with clear gaps between them: every cell
// shows a pixel, only the runs of each band leave the gaps out.
Ref<display::BitmapData> slantedStripes() {
    auto art = make<display::BitmapData>(192, 96, true, 0);
    for (Int y = 0; y < 96; ++y)
        for (Int x = 0; x < 192; ++x) {
            const Int along = (x + (y * 3) / 5) % 45;
            if (along < 20) art->setPixel32(x, y, along < 3 ? 0xc0ff60a0u : 0x10ffffffu);
        }
    return art;
}

} // namespace

TEST_F(ClearCellsRenderTest, StripesAreCutToTheirRunsAndPaintTheSame) {
    const struct {
        const char* what;
        double scaleX, scaleY, angle;
        bool flipX, tinted;
    } cases[] = {
        {"scaled off the pixel grid", 1.43, 1.71, 0, false, false},
        {"flipped", 1.6, 1.4, 0, true, false},
        {"a quarter turn", 1.3, 1.6, 90, false, false},
        {"tinted", 1.5, 1.5, 0, false, true},
    };
    auto stage = make<display::Stage>(320, 256, 0xff000000u);
    auto view = camera(0, 0, 320, 256, 1);
    view->bgColor = NxColor(0xff304050u);
    stage->addChild(view->flashSprite);
    auto art = slantedStripes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = smoothSprite(view, art, 19.5, 23.25, c.scaleX, c.scaleY, c.angle, c.flipX, c.tinted);
        const Shots rendered = renderOnEachProgram(*stage, view, {s}, {s});
        const auto& shots = rendered.frames;
        const size_t quads = rendered.quads;
        // Pieces cut at any texel interpolate their texture coordinates from other corners than
        // the whole quad: a sample's filter weight may round one step apart.
        EXPECT_EQ(pixelsDiffering(*shots[0], *shots[1], 1), 0);
        EXPECT_GT(quads, 10u) << "the stripes are drawn in pieces";
        s->set_visible(false);
    }
}

namespace {

// 160 × 160 of rows of soft dots with clear room around them (as a menu's turning circles of
// dots), and the same with one more dot on the edge.
Ref<display::BitmapData> dots(bool dotOnTheEdge) {
    auto art = make<display::BitmapData>(160, 160, true, 0);
    const auto dot = [&](double cx, double cy, uint32_t rgb) {
        for (Int y = 0; y < 160; ++y)
            for (Int x = 0; x < 160; ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                if (d < 5) art->setPixel32(x, y, (uint32_t(255 * std::min(1.0, 5 - d)) << 24) | rgb);
            }
    };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 5; ++column)
            dot(30.3 + 25 * column + 4 * row, 40.6 + 40 * row, row == 1 ? 0xf0d040u : 0xa040c0u);
    if (dotOnTheEdge) dot(157, 80, 0x40f0f0u);
    return art;
}

// 400 × 400 of lone texels, a row of them in every band of rows, each band's shifted half a
// step from the last: hundreds of islands, more than a turned quad is cut into.
Ref<display::BitmapData> scatteredTexels() {
    auto art = make<display::BitmapData>(400, 400, true, 0);
    for (Int band = 1; band < 24; ++band)
        for (Int x = 12 + 6 * (band % 2); x < 388; x += 12)
            art->setPixel32(x, 16 * band + 8, 0xffe0e040u);
    return art;
}

} // namespace

// A turned quad's pieces meet on lines its corners round apart: it is cut only into islands of
// its art that no pixel the art shows lies between, and only when none reaches the source's edge.
TEST_F(ClearCellsRenderTest, TurnedArtIsCutIntoItsIslandsAndPaintsTheSame) {
    enum class Art { Dots, DotOnTheEdge, ScatteredTexels };
    const struct {
        const char* what;
        double scale, angle;
        bool flipX, tinted;
        Art art;
        bool cut;
    } cases[] = {
        {"a small turn", 1.8, 7, false, false, Art::Dots, true},
        {"an eighth turn", 2, 45, false, false, Art::Dots, true},
        {"turned and flipped", 1.7, 163, true, false, Art::Dots, true},
        {"turned and tinted", 1.75, 251, false, true, Art::Dots, true},
        {"art on the source's edge: left whole", 1.8, 40, false, false, Art::DotOnTheEdge, false},
        {"too many islands: left whole", 0.7, 30, false, false, Art::ScatteredTexels, false},
    };
    auto stage = make<display::Stage>(320, 320, 0xff000000u);
    auto view = camera(0, 0, 320, 320, 1);
    view->bgColor = NxColor(0xff304050u);
    stage->addChild(view->flashSprite);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ref<display::BitmapData> art = c.art == Art::ScatteredTexels ? scatteredTexels()
                                             : dots(c.art == Art::DotOnTheEdge);
        auto s = smoothSprite(view, art, 20.5, 17.25, c.scale, c.scale, c.angle, c.flipX, c.tinted);
        const Shots rendered = renderOnEachProgram(*stage, view, {s}, {s});
        // The pieces interpolate their texture coordinates from other corners than the whole
        // quad: a sample's filter weight may round one step apart.
        EXPECT_EQ(pixelsDiffering(*rendered.frames[0], *rendered.frames[1], 1), 0);
        if (c.cut) {
            EXPECT_GT(rendered.quads, 10u) << "the dots are drawn in pieces";
        } else {
            EXPECT_EQ(rendered.quads, 1u);
        }
        s->set_visible(false);
    }
}
