#pragma once
// The engine's drawable object: a positioned object showing one frame of a shared, use-counted
// graphic, with its own scale, origin, offset, flips, alpha, colour tint, blend mode, shader,
// clip rectangle and frame animations.
//
// Every way of installing frames (loadGraphic, makeGraphic, loadGraphicFromSprite,
// set_pixels, set_frames) passes through set_frames: animations dropped, first frame shown,
// size fields reset, graphicLoaded called. The sprite holds one use count of `graphic` while
// it is set, and draws `_frame`: the shared frame itself, or, where the sprite must own one
// (a clip rectangle, a frame made from its frame pixels), its own copy `_frameCopy`.
//
// A draw on the hardware path keeps what it worked out for its camera (whether the sprite is on
// screen, its screen point and its matrix) with every value that went into it; the next draw
// on that camera reuses them while all those values are bit for bit the same, so a sprite that
// did not change skips culling and matrix composition. The values are compared, not flagged
// by setters, since fields and points are also stored directly.
//
// Sections: construction and lifetime, graphics and frames, size and placement, per frame,
// stamping, colour transform and frame pixels, drawing.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "nexus/NxObject.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/graphics/frames/NxFrame.h"
#include "nexus/graphics/frames/NxFramesCollection.h"
#include "nexus/graphics/tile/NxGraphicsShader.h"
#include "nexus/math/NxMatrix.h"
#include "nexus/util/NxColor.h"
#include "platform/display/BitmapData.h"
#include "platform/display/BlendMode.h"
#include "platform/display/ColorTransform.h"
#include "platform/display/Point.h"
#include "platform/display/Rectangle.h"
#include "runtime/Dynamic.h"

class NxSprite : public NxObject {
    RT_CLASS(NxSprite)

    // What a sprite shows before it is given a graphic.
    static constexpr const char* DEFAULT_IMAGE = "nexus/images/logo/default.png";

    Ref<NxAnimationController> animation;
    Ref<display::BitmapData> framePixels;
    Bool useFramePixels = true;
    Bool antialiasing = false;
    Bool dirty = true;
    Ref<NxFrame> frame;
    Int frameWidth = 0;
    Int frameHeight = 0;
    Int numFrames = 0;
    Ref<NxFramesCollection> frames;
    Ref<NxGraphic> graphic;
    Float bakedRotationAngle = 0; // positive: the rotation is in the frames
    Float alpha = 1;
    Bool flipX = false;
    Bool flipY = false;
    NxPoint* origin = nullptr; // pooled
    NxPoint* offset = nullptr;
    NxPoint* scale = nullptr;
    std::optional<display::BlendMode> blend; // null: normal
    NxColor color = 0xffffff;
    Ref<display::ColorTransform> colorTransform;
    Bool useColorTransform = false;
    NxRect* clipRect = nullptr; // not owned: a clone shares its source's
    Ref<NxGraphicsShader> shader;
    Ref<NxFrame> _frame;     // what is drawn: frame itself or _frameCopy; never written through
    Ref<NxFrame> _frameCopy; // the sprite's own frame, refilled in place when it changes
    Ref<NxGraphic> _frameGraphic;
    Int _facingHorizontalMult = 1;
    Int _facingVerticalMult = 1;
    Ref<display::Point> _flashPoint;
    Ref<display::Rectangle> _flashRect;
    Ref<display::Rectangle> _flashRect2;
    Ref<display::Point> _flashPointZero;
    Ref<NxMatrix> _matrix;
    NxPoint* _halfSize = nullptr;
    Float _sinAngle = 0;
    Float _cosAngle = 1;
    Bool _angleChanged = true;

    // simpleGraphic: anything the graphics cache's add accepts; null loads nothing.
    void construct(Float x = 0, Float y = 0, const rt::Dynamic& simpleGraphic = {});
    // A controller kept alive past its sprite (by a callback that dropped the sprite) must
    // not reach back into it.
    ~NxSprite() override;

    // ---- overrides, in slot order ----
    void destroy() override;
    void update(Float elapsed) override;
    void draw() override;
    void prefetch(Int stage, Bool forDraw) const override;
    void initVars() override;
    Bool isOnScreen(const Ref<NxCamera>& camera = nullptr) override;
    Float set_angle(Float value) override;

    // ---- introduced, in slot order ----
    virtual Ref<NxSprite> clone();
    virtual NxSprite* loadGraphicFromSprite(const Ref<NxSprite>& sprite);
    virtual NxSprite* loadGraphic(const rt::Dynamic& graphic, Bool animated = false, Int width = 0,
                                  Int height = 0, Bool unique = false,
                                  std::optional<std::string> key = std::nullopt);
    virtual NxSprite* makeGraphic(Int width, Int height, NxColor color = 0xFFFFFFFFu, Bool unique = false,
                                  std::optional<std::string> key = std::nullopt);
    virtual void graphicLoaded();
    virtual void updateHitbox();
    virtual void resetHelpers();
    virtual void drawComplex(const Ref<NxCamera>& camera);
    // Raises "Cannot stamp to or from a NxSprite with no graphics." when either side has none.
    virtual void stamp(const Ref<NxSprite>& brush, Int x = 0, Int y = 0);
    virtual void drawFrame(Bool force = false);
    virtual void updateColorTransform();
    virtual void calcFrame(Bool runOnCpp = false);
    virtual Bool isSimpleRender(const Ref<NxCamera>& camera = nullptr);
    virtual Ref<display::BitmapData> get_pixels();
    virtual Ref<display::BitmapData> set_pixels(const Ref<display::BitmapData>& pixels);
    virtual Ref<NxFrame> set_frame(const Ref<NxFrame>& value);
    virtual Float set_alpha(Float value);
    virtual NxColor set_color(NxColor value);
    virtual std::optional<display::BlendMode> set_blend(std::optional<display::BlendMode> value);
    virtual Ref<NxGraphic> set_graphic(const Ref<NxGraphic>& value);
    // Rounds rect in place and keeps that very object.
    virtual NxRect* set_clipRect(NxRect* rect);
    virtual Ref<NxFramesCollection> set_frames(const Ref<NxFramesCollection>& value);
    virtual Bool set_flipX(Bool value);
    virtual Bool set_flipY(Bool value);

    // ---- plain operations ----
    // Width or height of 0 or less keeps the aspect ratio; the hitbox waits for updateHitbox.
    void setGraphicSize(Int width = 0, Int height = 0);
    // Inline, as every sprite runs it every step. A callback may destroy the sprite and so its
    // controller; the controller and the animation hold themselves while callbacks run, and
    // neither is touched here afterwards.
    void updateAnimation(Float elapsed) {
        if (animation) animation->update(elapsed);
    }
    void checkEmptyFrame();
    void drawSimple(const Ref<NxCamera>& camera);
    void centerOffsets(Bool adjustPosition = false);
    Ref<display::BitmapData> updateFramePixels();
    NxPoint* getGraphicMidpoint(NxPoint* point = nullptr);
    Bool isSimpleRenderBlit(const Ref<NxCamera>& camera = nullptr);
    Bool set_antialiasing(Bool value);
    Bool set_useFramePixels(Bool value);

protected:
    // False in a subclass that places itself (its own culling, screen position, matrix or
    // simple path): draw then works everything out each time.
    virtual Bool reusesPlacement() const { return true; }
    // The flips the draw applies: the sprite's, the frame's and the current animation's.
    void drawFlips(Bool& doFlipX, Bool& doFlipY) const;
    // Turns the draw matrix by the sprite's angle (unless the rotation is baked into frames).
    void rotateDrawMatrix();

private:
    // Everything culling, the screen point and the matrix are worked out from, as bits.
    using PlacementKey = std::array<std::uint64_t, 34>;
    struct Placement {
        PlacementKey key{};
        Bool valid = false;
        Bool onScreen = false;
        Float pointX = 0, pointY = 0;     // _point as the draw left it
        Float a = 1, b = 0, c = 0, d = 1; // the matrix drawn with
        Float tx = 0, ty = 0;
    };
    Placement _placement;

    // False when a part it reads is missing (a destroyed sprite): nothing is reused then.
    Bool placementKey(const NxCamera& camera, Bool doFlipX, Bool doFlipY, PlacementKey& key);
    void drawOn(const Ref<NxCamera>& camera, Bool doFlipX, Bool doFlipY);
};
