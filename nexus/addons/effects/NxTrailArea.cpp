/*
 * Maintains one bitmap that is faded and painted over repeatedly, and shows it as the sprite's
 * picture. draw counts its calls and, once delay is reached, runs redraw, which fades the bitmap,
 * stamps the group's existing members into it and hands it to the sprite; the ordinary sprite
 * drawing follows in either case. Resizing replaces _areaPixels with an empty bitmap, so the
 * traces so far are lost, and the sprite goes on showing the old one until a redraw hands over the
 * new.
 */
#include "nexus/addons/effects/NxTrailArea.h"

#include <cmath>

#include "nexus/NxG.h"
#include "nexus/graphics/frames/NxImageFrame.h"
#include "nexus/util/NxDestroyUtil.h"
#include "runtime/Numbers.h"

void NxTrailArea::construct(Int X, Int Y, Int Width, Int Height, Float AlphaMultiplier, Int Delay,
                            Bool SimpleRender, Bool Antialiasing,
                            std::optional<display::BlendMode> TrailBlendMode) {
    NxSprite::construct(X, Y);
    group = make<NxTypedGroup<NxSprite>>();
    delay = Delay;
    simpleRender = SimpleRender;
    blendMode = TrailBlendMode;
    set_antialiasing(Antialiasing);
    alphaMultiplier = AlphaMultiplier;
    // Set after the base construction, whose own size changes must not make bitmaps; from here on
    // the width and height setters resize the area.
    _sized = true;
    setSize(Width, Height);
    // A requested 1 × 1 is the initial size, for which setSize makes nothing.
    if (!_areaPixels) _areaPixels = blank(_width, _height);
    set_pixels(_areaPixels);
}

Ref<display::BitmapData> NxTrailArea::blank(Float width, Float height) {
    return make<display::BitmapData>(rt::floatToInt(width), rt::floatToInt(height), true, 0);
}

void NxTrailArea::setSize(Float Width, Float Height) {
    if (Width <= 0) Width = NxG::width;
    if (Height <= 0) Height = NxG::height;
    if (Width == _width && Height == _height) return;
    _areaPixels = blank(Width, Height);
    _width = Width;
    _height = Height;
}

Float NxTrailArea::set_width(Float value) {
    if (!_sized) return value;
    if (value <= 0) value = NxG::width;
    // A change along one axis makes a new bitmap at once. Going from 100 × 100 to 200 × 50 through
    // the two setters makes one of 200 × 100 and then one of 200 × 50; setSize makes just the
    // last.
    if (value != _width) _areaPixels = blank(value, _height);
    _width = value;
    return value;
}

Float NxTrailArea::set_height(Float value) {
    if (!_sized) return value;
    if (value <= 0) value = NxG::height;
    if (value != _height) _areaPixels = blank(_width, value);
    _height = value;
    return value;
}

Float NxTrailArea::get_width() {
    return _width;
}

Float NxTrailArea::get_height() {
    return _height;
}

void NxTrailArea::draw() {
    _counter = rt::wrapAdd(_counter, 1);
    // A delay of 2 redraws on the second, fourth and sixth draw; in between, the bitmap is shown
    // as it stands.
    if (_counter >= delay && _areaPixels) {
        _counter = 0;
        redraw();
    }
    NxSprite::draw();
}

void NxTrailArea::redraw() {
    display::BitmapData& area = *_areaPixels;
    area.lock();
    display::Rectangle whole;
    whole.setTo(0, 0, area.width, area.height);
    display::ColorTransform fade;
    fade.construct(redMultiplier, greenMultiplier, blueMultiplier, alphaMultiplier, redOffset, greenOffset,
                   blueOffset, alphaOffset);
    // The fade comes before the stamps, so new stamps escape it and older ones have been through
    // it more often. With alphaMultiplier at 0.8 and no offset, a trace of alpha 255 falls to
    // about 204 and then 163. How fast traces vanish therefore depends on the number of draws and
    // on delay, not on elapsed time.
    area.colorTransform(whole, fade);
    // By index: removing a member without compacting leaves an empty slot.
    if (group && group->members)
        for (size_t i = 0; i < group->members->size(); ++i)
            if (Ref<NxSprite> member = (*group->members)[i]; member && member->exists) stampMember(*member);
    area.unlock();
    // Showing the same bitmap again needs no search of the cache for it.
    if (graphic && graphic->bitmap == _areaPixels)
        set_frames(graphic->get_imageFrame());
    else
        set_pixels(_areaPixels);
}

void NxTrailArea::stampMember(NxSprite& member) {
    // Places in the bitmap count from the area's own corner: a member at x 150 with an offset of
    // 5, in an area at x 100, lands at 45.
    const Float finalX = member.x - x - member.offset->x;
    const Float finalY = member.y - y - member.offset->y;
    Ref<display::BitmapData> image = member.updateFramePixels();
    if (!image) return;
    if (simpleRender) {
        _flashRect2->setTo(0, 0, member.frameWidth, member.frameHeight);
        _flashPoint->setTo(finalX, finalY);
        _areaPixels->copyPixels(*image, *_flashRect2, *_flashPoint, nullptr, nullptr, true);
        return;
    }
    _matrix->identity();
    const Bool scaled = member.scale->x != 1 || member.scale->y != 1;
    // A positive bakedRotationAngle means that the frame pixels already carry the rotation, so
    // turning them here would apply it twice.
    const Bool rotated = member.angle != 0 && member.bakedRotationAngle <= 0;
    if (scaled || rotated) {
        // Scale and rotation act about the point 0, 0, so the member's origin is moved there first
        // and back afterwards. Scaling before rotating keeps the stretch along the image's own
        // axes.
        _matrix->translate(-member.origin->x, -member.origin->y);
        if (scaled) _matrix->scale(member.scale->x, member.scale->y);
        if (rotated) _matrix->rotate(member.angle * M_PI / 180);
        _matrix->translate(member.origin->x, member.origin->y);
    }
    _matrix->translate(finalX, finalY);
    _areaPixels->draw(*image, _matrix.get(), member.colorTransform.get(), blendMode, nullptr, antialiasing);
}

void NxTrailArea::destroy() {
    group = NxDestroyUtil::destroy(group);
    blendMode = std::nullopt;
    // After a resize with no redraw since, the sprite still shows the old bitmap and has not been
    // given the new one, which is therefore disposed here. A bitmap on show is left to the base
    // class. The test has to come before NxSprite::destroy, while get_pixels can still tell the
    // two apart.
    if (get_pixels() != _areaPixels) _areaPixels = NxDestroyUtil::dispose(_areaPixels);
    _areaPixels = nullptr;
    NxSprite::destroy();
}

RT_REFLECT(NxTrailArea, "nexus.addons.effects.NxTrailArea", NxSprite) {
    r.field("delay", &NxTrailArea::delay);
    r.field("simpleRender", &NxTrailArea::simpleRender);
    r.field("group", &NxTrailArea::group);
    r.field("redMultiplier", &NxTrailArea::redMultiplier);
    r.field("greenMultiplier", &NxTrailArea::greenMultiplier);
    r.field("blueMultiplier", &NxTrailArea::blueMultiplier);
    r.field("alphaMultiplier", &NxTrailArea::alphaMultiplier);
    r.field("redOffset", &NxTrailArea::redOffset);
    r.field("greenOffset", &NxTrailArea::greenOffset);
    r.field("blueOffset", &NxTrailArea::blueOffset);
    r.field("alphaOffset", &NxTrailArea::alphaOffset);
    r.method("setSize", &NxTrailArea::setSize);
    r.factory();
}
