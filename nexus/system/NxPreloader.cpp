/*
 * Builds a loading screen in create and then drives it from a single number, the fraction loaded,
 * in update. create derives a half-size field from the stage and stacks the layers in the buffer,
 * where the order of the addChild calls decides what covers what. update only changes properties
 * of the layers held in the fields, and destroy drops those; before create and after destroy,
 * update returns at once.
 */
#include "nexus/system/NxPreloader.h"

#include <algorithm>

#include "nexus/NxG.h"
#include "nexus/graphics/NxBitmapClass.h"
#include "nexus/math/NxRandom.h"
#include "nexus/system/NxAssets.h"
#include "platform/display/Graphics.h"
#include "platform/display/Stage.h"
#include "runtime/Numbers.h"

namespace {

Float randomAlpha() {
    return NxG::random->float_();
}

} // namespace

Ref<display::Sprite> NxPreloader::createLogo() {
    auto logo = make<display::Sprite>();
    NxAssets::drawLogo(*logo->graphics);
    // The scale is set before the position, because centring reads the width and height that the
    // scale produces. It comes to 0.005 of the field's height: a height of 240 gives 1.2.
    const Float scale = _height * 0.125 * 0.04;
    logo->set_scaleX(scale);
    logo->set_scaleY(scale);
    logo->set_x((_width - logo->get_width()) * 0.5);
    logo->set_y((_height - logo->get_height()) * 0.5);
    return logo;
}

void NxPreloader::create() {
    _buffer = make<display::Sprite>();
    _buffer->set_scaleX(2);
    _buffer->set_scaleY(2);
    addChild(_buffer);
    display::Stage* stage = get_stage();
    // Half the stage, drawn at twice the size; at least a pixel (a 1x1 stage has no half) and
    // no more than a bitmap can be.
    _width = std::clamp(stage ? stage->stageWidth / 2 : 0, 1, display::BitmapData::MAX_SIZE);
    _height = std::clamp(stage ? stage->stageHeight / 2 : 0, 1, display::BitmapData::MAX_SIZE);
    _buffer->addChild(make<display::Bitmap>(make<display::BitmapData>(_width, _height, false, 0xFF00345E)));

    auto light = createBitmap(NxBitmapClass::GraphicLogoLight, [this](display::Bitmap& b) {
        b.set_width(_height);
        b.set_height(_height);
        b.set_x((_width - b.get_width()) / 2);
    });
    light->smoothing = true;
    _buffer->addChild(light);

    // One pixel wide, so that its x scale is its length in pixels. Being 7 high and placed 11
    // above the bottom, it leaves a margin of 4 below it.
    _bmpBar = make<display::Bitmap>(make<display::BitmapData>(1, 7, false, 0xFF5F6AFF));
    _bmpBar->set_x(4);
    _bmpBar->set_y(_height - 11);
    _buffer->addChild(_bmpBar);

    _text = make<display::TextField>();
    _text->set_defaultTextFormat(make<display::TextFormat>(NxAssets::FONT_DEFAULT, 8.0, 0x5F6AFF));
    _text->embedFonts = true;
    _text->selectable = false;
    _text->set_multiline(false);
    _text->set_x(2);
    _text->set_y(_bmpBar->y - 11);
    _text->set_width(200);
    _buffer->addChild(_text);

    _logo = createLogo();
    _buffer->addChild(_logo);
    // A second copy lying over the first; in SCREEN mode it can only lighten what is under it.
    _logoGlow = createLogo();
    _logoGlow->set_blendMode(display::BlendMode::SCREEN);
    _buffer->addChild(_logoGlow);

    auto corners = createBitmap(NxBitmapClass::GraphicLogoCorners, [this](display::Bitmap& b) {
        b.set_width(_width);
        b.set_height(get_height());
    });
    corners->smoothing = true;
    _buffer->addChild(corners);

    // The renderer draws OVERLAY as normal: at alpha 0.25 on a screen shown for one frame
    // near alpha 0, plain lines are an acceptable stand-in.
    auto lines = make<display::BitmapData>(_width, _height, false, 0xFFFFFFFF);
    // Blackens rows 0, 2, 4 and so on; the odd rows stay white.
    for (Int y = 0; y < _height; y += 2)
        for (Int x = 0; x < _width; ++x)
            lines->setPixel(x, y, 0);
    auto scanlines = make<display::Bitmap>(lines);
    scanlines->set_blendMode(display::BlendMode::OVERLAY);
    scanlines->set_alpha(0.25);
    _buffer->addChild(scanlines);
}

void NxPreloader::destroy() {
    if (_buffer) removeChild(_buffer);
    _buffer = nullptr;
    _bmpBar = nullptr;
    _text = nullptr;
    _logo = nullptr;
    _logoGlow = nullptr;
}

void NxPreloader::update(Float fraction) {
    if (!_buffer) return;
    // The full length leaves 4 pixels free at each end: a field 320 wide gives 156 at half loaded.
    _bmpBar->set_scaleX((_width - 8) * fraction);
    _text->set_text(NxG::VERSION.toString() + " " + std::to_string(rt::floatToInt(fraction * 100)) + "%");
    // From 0.7 to 0.8 inclusive, and at exactly 0.9, no branch applies and the alphas stay as an
    // earlier call left them.
    if (fraction < 0.1) {
        _logoGlow->set_alpha(0);
        _logo->set_alpha(0);
    } else if (fraction < 0.15) {
        _logoGlow->set_alpha(randomAlpha());
        _logo->set_alpha(0);
    } else if (fraction < 0.2) {
        _logoGlow->set_alpha(0);
        _logo->set_alpha(0);
    } else if (fraction < 0.25) {
        _logoGlow->set_alpha(0);
        _logo->set_alpha(randomAlpha());
    } else if (fraction < 0.7) {
        _logoGlow->set_alpha((fraction - 0.45) / 0.45);
        _logo->set_alpha(1);
    } else if (fraction > 0.8 && fraction < 0.9) {
        // Falls from 1 to 0 across this range: 0.85 gives 0.5.
        _logoGlow->set_alpha(1 - (fraction - 0.8) / 0.1);
        _logo->set_alpha(0);
    } else if (fraction > 0.9) {
        // Fades all the layers together through their parent: 0.95 gives 0.5.
        _buffer->set_alpha(1 - (fraction - 0.9) / 0.1);
    }
}
