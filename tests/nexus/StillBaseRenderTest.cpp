// Frames whose first draws stand still under a moving sprite: the renderer keeps the picture
// those draws paint and copies it back in their place (GLRenderer::keepStillBase). Each frame
// of a short run must be, to the pixel, the frame drawn in full, also when a still layer
// changes after the picture was taken, or a clip the picture cannot hold comes first; drawn
// into a framebuffer of our own and into the window's, whose picture is kept in the window's
// own layout.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "nexus/NxCamera.h"
#include "platform/display/BitmapData.h"
#include "platform/display/GLRenderer.h"
#include "platform/display/Stage.h"
#include "tests/nexus/GLCameraFixture.h"
#include "tests/platform/display/GLContext.h"
#include "tests/support/GoldenImage.h"

namespace {

constexpr Int kStillStageW = 64, kStillStageH = 48;
constexpr int kFrames = 6;

struct View {
    Int x, y, width, height;
};

struct Scene {
    Ref<NxCamera> camera;
    Ref<NxSprite> back, stripes, mover;
    Ref<display::BitmapData> backPixels;
};

// An opaque gradient, and soft translucent diagonal stripes, as the menus' backdrop layers.
Ref<display::BitmapData> gradient() {
    auto bitmap = make<display::BitmapData>(16, 12, true, 0);
    for (Int y = 0; y < 12; ++y)
        for (Int x = 0; x < 16; ++x)
            bitmap->setPixel32(x, y,
                               0xff000000u | static_cast<uint32_t>(0x301060 + 0x060208 * y + 0x020004 * x));
    return bitmap;
}

Ref<display::BitmapData> stripes() {
    auto bitmap = make<display::BitmapData>(16, 12, true, 0);
    for (Int y = 0; y < 12; ++y)
        for (Int x = 0; x < 16; ++x)
            if ((x + y) % 6 < 3) bitmap->setPixel32(x, y, 0x30ffffffu);
    return bitmap;
}

// The stage's frame drawn into the window's framebuffer, read back (rows bottom up).
Ref<display::BitmapData> windowShot(display::Stage& stage) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    stage.render();
    auto shot = make<display::BitmapData>(kStillStageW, kStillStageH, true, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, int(kStillStageW), int(kStillStageH), GL_BGRA, GL_UNSIGNED_BYTE,
                 shot->mutablePixels());
    return shot;
}

} // namespace

class StillBaseRenderTest : public GLCameraFixture {
protected:
    Scene scene(display::Stage& stage, const View& view) {
        Scene s;
        s.camera = camera(view.x, view.y, view.width, view.height, 1);
        s.camera->bgColor = NxColor(0xff102030u);
        NxG::cameras->add(s.camera, false);
        stage.addChild(s.camera->flashSprite);
        const auto layer = [&](const Ref<display::BitmapData>& bitmap, Float x, Float y, Int width,
                               Int height) {
            auto sprite = make<NxSprite>(x, y);
            sprite->loadGraphic(rt::Dynamic(bitmap));
            sprite->setGraphicSize(width, height);
            sprite->updateHitbox();
            sprite->set_antialiasing(true);
            sprite->set_cameras(only(s.camera));
            sprites.push_back(sprite);
            return sprite;
        };
        s.backPixels = gradient();
        s.back = layer(s.backPixels, -4, -4, kStillStageW + 8, kStillStageH + 8);
        s.stripes = layer(stripes(), 0, 0, kStillStageW, kStillStageH);
        s.mover = make<NxSprite>(2, 10);
        s.mover->makeGraphic(10, 8, NxColor(0xc0e0a040u));
        s.mover->set_cameras(only(s.camera));
        sprites.push_back(s.mover);
        return s;
    }
};

// Each case changes the scene at some frame; kept: whether the last frame copied the picture
// back. Every frame equals the one drawn with the still base off.
TEST_F(StillBaseRenderTest, EveryFrameIsTheFrameDrawnInFull) {
    struct Case {
        const char* what;
        View view; // the camera's, in stage pixels
        std::function<void(Scene&, int frame)> change;
        bool kept;
    };
    const View whole{0, 0, kStillStageW, kStillStageH};
    const Case cases[] = {
        {"still layers under a moving sprite", whole, [](Scene&, int) {}, true},
        {"the lower layer moves a pixel in the last frame", whole,
         [](Scene& s, int frame) {
             if (frame == kFrames - 1) s.back->set_x(s.back->x + 1);
         },
         false},
        {"a texel of the lower layer changes in the last frame", whole,
         [](Scene& s, int frame) {
             if (frame == kFrames - 1) s.backPixels->setPixel32(7, 5, 0xffffffffu);
         },
         false},
        // The picture has grown over both layers by then: the last frame is drawn in full.
        {"the upper layer fades a little in the last frame", whole,
         [](Scene& s, int frame) {
             if (frame == kFrames - 1) s.stripes->set_alpha(0.9);
         },
         false},
        // The lower layer alone paints more than half the stage: it is kept without the upper.
        {"the upper layer moves every other frame", whole,
         [](Scene& s, int frame) { s.stripes->set_x(frame / 2); }, true},
        // The picture of the lower layer grows to take the upper one in once it stands still.
        {"the upper layer stands still from the third frame", whole,
         [](Scene& s, int frame) { s.stripes->set_x(std::min(frame, 2)); }, true},
        {"a camera smaller than the stage (a scissor box)", View{5, 3, kStillStageW - 9, kStillStageH - 7},
         [](Scene&, int) {}, true},
        {"a turned camera (a stencil clip)", whole, [](Scene& s, int) { s.camera->set_angle(4); }, false},
        // The background fill is hidden under the opaque lower layer: its change paints nothing.
        {"the camera's background changes in the last frame", whole,
         [](Scene& s, int frame) {
             if (frame == kFrames - 1) s.camera->bgColor = NxColor(0xff102031u);
         },
         true},
        {"the camera's background, seen beside a smaller lower layer, changes in the last frame", whole,
         [](Scene& s, int frame) {
             if (frame == 0) {
                 s.back->setGraphicSize(kStillStageW - 8, kStillStageH);
                 s.back->updateHitbox();
             }
             if (frame == kFrames - 1) s.camera->bgColor = NxColor(0xff102031u);
         },
         false},
    };
    for (const bool window : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(window ? "into the window" : "into a framebuffer of our own");
            std::vector<Ref<display::BitmapData>> shots[2];
            int lastStill = 0;
            for (bool on : {true, false}) {
                auto stage = make<display::Stage>(kStillStageW, kStillStageH, 0xff000000u);
                stage->renderer().keepStillBase = on;
                Scene s = scene(*stage, c.view);
                for (int frame = 0; frame < kFrames; ++frame) {
                    s.mover->set_x(2 + 5 * frame);
                    c.change(s, frame);
                    NxG::cameras->lock();
                    for (const Ref<NxSprite>& sprite : {s.back, s.stripes, s.mover})
                        if (sprite->visible) sprite->draw();
                    NxG::cameras->render();
                    NxG::cameras->unlock();
                    shots[on ? 0 : 1].push_back(window ? windowShot(*stage) : stage->renderToBitmapData());
                    if (on) lastStill = stage->renderer().stillDraws;
                }
                stage->releaseGraphics();
                NxG::cameras->remove(s.camera, false);
            }
            for (int frame = 0; frame < kFrames; ++frame)
                EXPECT_EQ(pixelsDiffering(*shots[0][size_t(frame)], *shots[1][size_t(frame)], 0), 0)
                    << "frame " << frame;
            EXPECT_EQ(lastStill > 0, c.kept) << lastStill;
        }
}
