#pragma once
// A view into the game world: a rectangle of the game area with its own zoom and rotation that
// shows the world from a scroll position, optionally following a target, with flash, fade and
// shake effects and a tint. Drawing requests of a frame are collected into batches (draw
// items) and rendered into the canvas at the end of the frame.
//
// Display objects: flashSprite (placed by the camera list, turns with angle) > _scrollRect
// (clips to the camera's area) > canvas (zoomed; every batch and fill draws into its graphics).
//
// Sections: construction and geometry, following and scroll, update, effects, drawing,
// destruction.

#include <functional>
#include <optional>

#include "nexus/NxBasic.h"
#include "nexus/NxCameraFollowStyle.h"
#include "nexus/math/NxMatrix.h"
#include "nexus/math/NxPoint.h"
#include "nexus/util/NxAxes.h"
#include "nexus/util/NxColor.h"
#include "platform/display/BlendMode.h"
#include "platform/display/ColorTransform.h"
#include "platform/display/Point.h"
#include "platform/display/Rectangle.h"

namespace display {
class BitmapData;
class Graphics;
class Sprite;
} // namespace display
class NxDrawBaseItem;
class NxDrawQuadsItem;
class NxDrawTrianglesItem;
class NxFrame;
class NxGraphic;
class NxGraphicsShader;
class NxObject;
class NxRect;
class NxSprite;

class NxCamera : public NxBasic {
    RT_CLASS(NxCamera)

    // The cameras objects without cameras of their own draw on: the camera list's defaults.
    // Constant-initialised (null) so that no file's static initialiser can overwrite the link
    // the camera list makes in its own.
    static ArrayRef<Ref<NxCamera>> _defaultCameras;
    // The zoom of cameras made with zoom 0; NxG::init sets it.
    static Float defaultZoom;
    // Idle draw items, shared by every camera.
    static Ref<NxDrawBaseItem> _storageTilesHead;
    static Ref<NxDrawBaseItem> _storageTrianglesHead;

    // A camera dropped without destroy unlinks the draw items of its last frame: they refer to
    // each other both ways (drawing order and kind), so they would keep each other alive.
    ~NxCamera() override;

    Float x = 0;
    Float y = 0;
    Float scaleX = 0;
    Float scaleY = 0;
    Float totalScaleX = 0;
    Float totalScaleY = 0;
    std::optional<NxCameraFollowStyle> style;
    Ref<NxObject> target;
    NxPoint* targetOffset = nullptr; // pooled
    Float followLerp = 0;
    NxRect* deadzone = nullptr; // pooled
    std::optional<Float> minScrollX;
    std::optional<Float> maxScrollX;
    std::optional<Float> minScrollY;
    std::optional<Float> maxScrollY;
    NxPoint* scroll = nullptr;       // pooled
    Ref<display::BitmapData> buffer; // blit path only
    NxColor bgColor = NxColor(0xFF000000u);
    Ref<NxSprite> screen; // blit path only
    Bool useBgAlphaBlending = false;
    Ref<display::Sprite> flashSprite;
    Bool pixelPerfectRender = false;
    Int width = 0;
    Int height = 0;
    Float zoom = 1;
    // The visible part of the camera pixels (edges, then size).
    Float viewOffsetX = 0;
    Float viewOffsetY = 0;
    Float viewOffsetWidth = 0;
    Float viewOffsetHeight = 0;
    Float viewWidth = 0;
    Float viewHeight = 0;
    Float angle = 0;
    NxColor color = NxColor(0xFFFFFFFFu);
    Bool antialiasing = false;
    NxPoint* followLead = nullptr; // pooled
    Bool filtersEnabled = true;
    NxPoint* _flashOffset = nullptr; // pooled
    NxColor _fxFlashColor = NxColor(0);
    Float _fxFlashDuration = 0;
    std::function<void()> _fxFlashComplete;
    Float _fxFlashAlpha = 0;
    NxColor _fxFadeColor = NxColor(0);
    NxPoint* _lastTargetPosition = nullptr; // pooled
    NxPoint* _scrollTarget = nullptr;       // pooled
    Float _fxFadeDuration = 0;
    Bool _fxFadeIn = false;
    std::function<void()> _fxFadeComplete;
    Bool _fxFadeCompleted = true;
    Float _fxFadeAlpha = 0;
    Float _fxShakeIntensity = 0;
    Float _fxShakeDuration = 0;
    std::function<void()> _fxShakeComplete;
    NxAxes _fxShakeAxes = NxAxes::XY;
    NxPoint* _point = nullptr; // pooled
    std::vector<Ref<rt::Object>> _filters;
    Float initialZoom = 1;
    Ref<display::Sprite> _scrollRect;
    NxRect* _bounds = nullptr; // pooled
    Ref<display::Sprite> canvas;
    Ref<NxMatrix> _helperMatrix;
    Ref<display::Point> _helperPoint;
    Ref<NxDrawBaseItem> _currentDrawItem;
    Ref<NxDrawBaseItem> _headOfDrawStack;
    Ref<NxDrawBaseItem> _headTiles;
    Ref<NxDrawBaseItem> _headTriangles;
    // The quad colour of a tinted camera: the request's transform with the tint folded in.
    display::ColorTransform _tintTransform;

    // Construction and geometry ---------------------------------------------------------
    void construct(Int x = 0, Int y = 0, Int width = 0, Int height = 0, Float zoom = 0);
    Float set_x(Float value);
    Float set_y(Float value);
    Int set_width(Int value);
    Int set_height(Int value);
    Float set_zoom(Float value);
    Float set_angle(Float value);
    NxColor set_color(NxColor value);
    Bool set_visible(Bool value) override;
    void setScale(Float x, Float y);
    void onResize();
    void updateFlashOffset();
    void updateFlashSpritePosition();
    void updateScrollRect();
    void updateInternalSpritePositions();

    // Following and scroll ----------------------------------------------------------------
    Float set_followLerp(Float value);
    void follow(const Ref<NxObject>& target,
                std::optional<NxCameraFollowStyle> style = NxCameraFollowStyle::LOCKON,
                std::optional<Float> lerp = std::nullopt);
    void update(Float elapsed) override;
    void updateFollow();
    void updateScroll();

    // Effects -------------------------------------------------------------------------------
    void flash(NxColor color = NxColor(0xFFFFFFFFu), Float duration = 1,
               std::function<void()> onComplete = nullptr, Bool force = false);
    void fade(NxColor color = NxColor(0xFF000000u), Float duration = 1, Bool fadeIn = false,
              std::function<void()> onComplete = nullptr, Bool force = false);
    void updateFlash(Float elapsed);
    void updateFade(Float elapsed);
    void completeFade();
    void updateShake(Float elapsed);

    // Drawing -------------------------------------------------------------------------------
    virtual void fill(NxColor color, Bool blendAlpha = true, Float fxAlpha = 1.0,
                      display::Graphics* graphics = nullptr);
    virtual void drawFX();
    Ref<NxDrawQuadsItem> startQuadBatch(const Ref<NxGraphic>& graphic, Bool colored,
                                        Bool hasColorOffsets = false,
                                        std::optional<display::BlendMode> blend = std::nullopt,
                                        Bool smooth = false, const Ref<NxGraphicsShader>& shader = nullptr);
    virtual void clearDrawStack();
    virtual void render();
    void drawPixels(NxFrame* frame, const Ref<display::BitmapData>& pixels, NxMatrix* matrix,
                    const display::ColorTransform* transform = nullptr,
                    std::optional<display::BlendMode> blend = std::nullopt, Bool smoothing = false,
                    const Ref<NxGraphicsShader>& shader = nullptr);
    void copyPixels(NxFrame* frame, const Ref<display::BitmapData>& pixels,
                    const display::Rectangle* sourceRect, const display::Point& destPoint,
                    const display::ColorTransform* transform = nullptr,
                    std::optional<display::BlendMode> blend = std::nullopt, Bool smoothing = false,
                    const Ref<NxGraphicsShader>& shader = nullptr);
    void checkResize();

    void destroy() override;

private:
    NxDrawQuadsItem* quadBatch(NxGraphic* graphic, Bool colored, Bool hasColorOffsets,
                               std::optional<display::BlendMode> blend, Bool smooth,
                               NxGraphicsShader* shader);
};
