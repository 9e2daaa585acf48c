/*
 * Covers or uncovers the screen with one coloured sprite driven by a tween. The signs of the
 * record's direction choose both the sprite's bitmap, built once in construct, and the properties
 * tweened, worked out anew in each start. start puts the sprite at its first position or alpha and
 * hands the end values to the tween, whose completion goes through finishTween to the delayed
 * finish of the base.
 */
#include "nexus/addons/transition/TransitionFade.h"

#include "nexus/NxG.h"
#include "nexus/graphics/NxBitmapClass.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/util/NxGradient.h"
#include "platform/display/Matrix.h"
#include "platform/display/Point.h"

namespace {

// The sign of a direction component; NaN has none.
enum class Sign { Zero, Positive, Negative, None };

// NaN fails all three comparisons and so reaches the last return; negative zero compares equal to
// 0 and counts as Zero.
Sign signOf(Float v) {
    if (v == 0) return Sign::Zero;
    if (v > 0) return Sign::Positive;
    if (v < 0) return Sign::Negative;
    return Sign::None;
}

// A bitmap size from a region size: truncated, never below 0.
std::uint32_t pixelSize(Float v) {
    // The clamp and the floor at 0 come before the cast, since converting a negative floating
    // value straight to unsigned is undefined: 640.7 gives 640 and -5 gives 0.
    return static_cast<std::uint32_t>(std::max<Int>(0, rt::clampToInt(v)));
}

} // namespace

void TransitionFade::construct(Ref<TransitionData> data) {
    tweenValStart = tweenValStart2 = tweenValEnd = tweenValEnd2 = 0;
    tweenStr.clear();
    tweenStr2.clear();
    // The base comes first: it stores the record that makeSprite reads and sets up the group that
    // add fills. The record must have a direction and a region, as both are dereferenced here.
    TransitionEffect::construct(std::move(data));
    back = makeSprite(_data->direction->x, _data->direction->y, *_data->region);
    // A scroll factor of 0 keeps the sprite fixed to the screen while the camera scrolls.
    back->scrollFactor->set(0, 0);
    add(back);
}

// Two zero signs give the solid rectangle, one zero the strip and none the diagonal image. With a
// NaN component no branch runs and the sprite comes back without a graphic from here.
Ref<NxSprite> TransitionFade::makeSprite(Float offsetX, Float offsetY, const NxRect& region) {
    auto sprite = make<NxSprite>(region.x, region.y);
    const Sign sx = signOf(offsetX), sy = signOf(offsetY);
    const NxColor colour = _data->color;
    if (sx == Sign::Zero && sy == Sign::Zero) {
        sprite->makeGraphic(static_cast<Int>(pixelSize(region.width)),
                            static_cast<Int>(pixelSize(region.height)), colour);
    } else if ((sx == Sign::Zero) != (sy == Sign::Zero) && sx != Sign::None && sy != Sign::None) {
        // A strip twice the region's length along the sweep and one pixel across, solid on the
        // covering side and fading out on the other, stretched over the region.
        const Bool vertical = sx == Sign::Zero;
        // For direction (1, 0) and a 640x480 region the strip is 1280x1: pixels 0 to 639 stay
        // solid and the gradient fills 640 to 1279. For (-1, 0) the gradient goes to 0 and is
        // turned by 180 degrees, so the solid half is on the right. The soft half leads as the
        // strip moves in.
        const Bool positive = (vertical ? sy : sx) == Sign::Positive;
        const Float length = vertical ? region.height : region.width;
        const auto doubled = static_cast<Int>(pixelSize(2 * length));
        const std::uint32_t fade = pixelSize(length);
        // Unique: the gradient is drawn into the bitmap, which a cached solid one would share.
        sprite->makeGraphic(vertical ? 1 : doubled, vertical ? doubled : 1, colour, true);
        const Int rotation = vertical ? (positive ? 90 : 270) : (positive ? 0 : 180);
        auto gradient = NxGradient::createGradientBitmapData(vertical ? 1 : fade, vertical ? fade : 1,
                                                             {colour, NxColor(0)}, 1, rotation);
        const Float at = positive ? length : 0;
        Ref<display::BitmapData> pixels = sprite->get_pixels();
        // The gradient has to replace the solid pixels, alpha included; blended over them it would
        // leave the strip opaque.
        pixels->copyPixels(*gradient, *gradient->get_rect(),
                           *make<display::Point>(vertical ? 0 : at, vertical ? at : 0));
        sprite->set_pixels(pixels);
        // The strip has its full length along the sweep already, so just the single pixel across
        // is stretched: 1x960 gets the scale (640, 1). The hitbox is refreshed after the scale
        // because it depends on it.
        sprite->scale->set(vertical ? region.width : 1, vertical ? 1 : region.height);
        sprite->updateHitbox();
    } else if (sx != Sign::None && sy != Sign::None) {
        // The image is solid at its upper left and fades towards the lower right, which suits two
        // positive components; each negative one mirrors its axis. Its size follows the game size,
        // not the region's.
        sprite->loadGraphic(rt::Dynamic(getGradient()));
        sprite->set_flipX(sx == Sign::Negative);
        sprite->set_flipY(sy == Sign::Negative);
    }
    return sprite;
}

// Builds the image by turning the brightness of a built-in gradient into transparency. For a
// 640x480 game the gradient is stretched to 1280x960 and its red channel becomes the alpha of a
// 1920x1440 bitmap from (640, 480) on; the rest keeps the colour's own alpha.
Ref<display::BitmapData> TransitionFade::getGradient() {
    const Int w = NxG::width, h = NxG::height;
    Ref<display::BitmapData> image = NxBitmapClass::create(NxBitmapClass::GraphicDiagonalGradient);
    auto scaled = make<display::BitmapData>(2 * w, 2 * h, true, 0xFFFFFFFFu);
    // The size test also guards the divisions below. Without a usable image the working bitmap
    // stays white, and its red of 255 makes the copied area fully opaque.
    if (image && image->width > 0 && image->height > 0) {
        display::Matrix matrix;
        matrix.scale(static_cast<Float>(scaled->width) / image->width,
                     static_cast<Float>(scaled->height) / image->height);
        scaled->draw(*image, &matrix, nullptr, std::nullopt, nullptr, true);
    }
    auto result =
        make<display::BitmapData>(3 * w, 3 * h, true, static_cast<std::uint32_t>(_data->color.value));
    result->copyChannel(*scaled, *scaled->get_rect(), *make<display::Point>(3 * w - 2 * w, 3 * h - 2 * h),
                        display::BitmapDataChannel::RED, display::BitmapDataChannel::ALPHA);
    // Both working bitmaps give up their pixels here; just the result goes on to the caller.
    if (image) image->dispose();
    scaled->dispose();
    return result;
}

// Works out the property names and end points without moving the sprite; IN covers, any other
// status uncovers. A NaN component returns early and leaves the earlier values in place. The sizes
// come from the sprite, so it must exist.
void TransitionFade::setTweenValues(Int status, Float dx, Float dy) {
    const Sign sx = signOf(dx), sy = signOf(dy);
    if (sx == Sign::None || sy == Sign::None) return;
    const Float w = back->get_width(), h = back->get_height();
    const Bool cover = status == TransitionStatus::IN;
    const Bool diagonal = sx != Sign::Zero && sy != Sign::Zero;
    // The share of the sprite that lies before its solid part when the sweep is negative: half of
    // a strip, two thirds of the diagonal image.
    const Float factor = diagonal ? 2.0 / 3.0 : 0.5;
    // One axis: from its far side (positive) or its screen edge (negative) over the screen.
    auto axis = [&](Sign sign, Float size, Float screen, Float& from, Float& to) {
        // With a 1280 wide strip on a 640 wide screen, a positive sweep covers from -1280 to 0 and
        // a negative one from 640 to -640, where the solid right half fills the screen. Uncovering
        // swaps the two ends. For the 1920 wide diagonal image the negative covered position is
        // -1280.
        Float covered = 0, uncovered = -size;
        if (sign == Sign::Negative) {
            covered = -factor * size;
            uncovered = screen;
        }
        from = cover ? uncovered : covered;
        to = cover ? covered : uncovered;
    };
    if (sx == Sign::Zero && sy == Sign::Zero) {
        tweenStr = "alpha";
        tweenValStart = cover ? 0 : 1;
        tweenValEnd = cover ? 1 : 0;
    } else if (sy == Sign::Zero) {
        tweenStr = "x";
        axis(sx, w, NxG::width, tweenValStart, tweenValEnd);
    } else if (sx == Sign::Zero) {
        tweenStr = "y";
        axis(sy, h, NxG::height, tweenValStart, tweenValEnd);
    } else {
        tweenStr = "x";
        tweenStr2 = "y";
        axis(sx, w, NxG::width, tweenValStart, tweenValEnd);
        axis(sy, h, NxG::height, tweenValStart2, tweenValEnd2);
    }
}

namespace {
// Any other name does nothing, so start can pass an empty tweenStr2 without a test.
void setTweened(NxSprite& sprite, const std::string& name, Float value) {
    if (name == "alpha")
        sprite.set_alpha(value);
    else if (name == "x")
        sprite.set_x(value);
    else if (name == "y")
        sprite.set_y(value);
}
} // namespace

void TransitionFade::start(Int status) {
    TransitionEffect::start(status);
    setTweenValues(status, _data->direction->x, _data->direction->y);
    // The tween is given end values alone, so the sprite must stand at its start values before the
    // tween is created.
    setTweened(*back, tweenStr, tweenValStart);
    setTweened(*back, tweenStr2, tweenValStart2);
    rt::Dynamic values = rt::Dynamic::record();
    if (!tweenStr.empty()) values.set(tweenStr, tweenValEnd);
    if (!tweenStr2.empty()) values.set(tweenStr2, tweenValEnd2);
    // The record outlives the effect: its handler holds the effect weakly.
    WeakRef<TransitionFade> weak = selfAs<TransitionFade>();
    rt::Dynamic options = _data->tweenOptions;
    if (!options.isRecord() && !options.isMap()) options = rt::Dynamic::record(); // a record stripped by hand
    // Replaces any onComplete the options already had. When the record had no usable options, the
    // new ones serve this tween and are not stored back.
    options.set("onComplete", rt::Dynamic::function([weak](const rt::Args& args) -> rt::Dynamic {
                    if (Ref<TransitionFade> self = weak.lock())
                        self->finishTween(args.empty() ? nullptr : args[0].as<NxTween>().get());
                    return nullptr;
                }));
    NxTween::tween(rt::Dynamic(back), values, _data->duration, options);
}

// Completion goes through the base's timer even when _finalDelayTime is 0, so the finish callback
// is not called from inside the tween's handler.
void TransitionFade::finishTween(NxTween*) {
    delayThenFinish();
}

// The group destroys the sprite as its member; this just lets go of the extra reference, which a
// second call finds null. start must not follow, as it dereferences back.
void TransitionFade::destroy() {
    TransitionEffect::destroy();
    back = nullptr;
}

RT_REFLECT(TransitionFade, "nexus.addons.transition.TransitionFade", TransitionEffect) {
    r.field("back", &TransitionFade::back);
    r.field("tweenStr", &TransitionFade::tweenStr);
    r.field("tweenStr2", &TransitionFade::tweenStr2);
    r.field("tweenValStart", &TransitionFade::tweenValStart);
    r.field("tweenValStart2", &TransitionFade::tweenValStart2);
    r.field("tweenValEnd", &TransitionFade::tweenValEnd);
    r.field("tweenValEnd2", &TransitionFade::tweenValEnd2);
}
