/*
 * Draws a progress bar as two layers: the sprite's own frames show the empty image, and a second
 * frame, cut from the filled image to match the value, is drawn over it. Values arrive through
 * set_value, either from the caller or from a field of a weakly held parent that update compares
 * at each step; set_value clamps, runs the callbacks and recuts the filled frame. Images are
 * shared through the bitmap cache under keys built from their size and colours. A callback may
 * destroy the bar, so the code that follows one checks for that or finds the cutting rectangle
 * gone.
 */
#include "nexus/ui/NxBar.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/util/LabelValuePair.h"
#include "nexus/util/NxDestroyUtil.h"
#include "nexus/util/NxGradient.h"
#include "nexus/util/NxStringUtil.h"
#include "runtime/Error.h"
#include "runtime/Reflect.h"

namespace {

// The blit renderer is never chosen on this platform (the game always has a GL context).
void blitPathUnreachable() {
    // The negated string literal is false, so this stops where asserts are enabled; where they are
    // compiled out it does nothing, and the callers carry on or return by themselves.
    assert(!"the blit render path is not built");
}

Float rnd(Float x) {
    // Halves go up for negative numbers too: 2.5 gives 3 and -2.5 gives -2, where std::round would
    // give -3.
    return std::floor(x + 0.5);
}

Bool isHorizontal(NxBarFillDirection d) {
    return d == NxBarFillDirection::LEFT_TO_RIGHT || d == NxBarFillDirection::RIGHT_TO_LEFT ||
           d == NxBarFillDirection::HORIZONTAL_INSIDE_OUT || d == NxBarFillDirection::HORIZONTAL_OUTSIDE_IN;
}

} // namespace

// ---- construction and lifetime ----

void NxBar::construct(Float x, Float y, std::optional<NxBarFillDirection> direction, Int width, Int height,
                      const Ref<rt::Object>& parentRef, const std::string& variable, Float minValue,
                      Float maxValue, Bool showBorder) {
    // The image calls below already reach updateFilledBar, which divides by numDivisions and
    // scales by _maxPercent, so these are set first.
    _maxPercent = 100;
    numDivisions = 100;
    killOnEmpty = false;
    fixedPosition = true;
    NxSprite::construct(x, y);
    barWidth = width;
    barHeight = height;
    _filledBarPoint = make<display::Point>(0, 0);
    _filledBarRect = make<display::Rectangle>(0, 0, 0, 0);
    if (NxG::renderBlit) {
        blitPathUnreachable();
    } else {
        // Must exist before the filled image is created, or updateFilledBar returns before
        // cutting. It goes back through put in destroy.
        _filledNxRect = NxRect::get(0, 0, 0, 0);
    }
    // The parent is held weakly, so the bar does not keep it alive. Without a parent the variable
    // name is not stored either.
    if (parentRef) {
        parent = parentRef;
        parentVariable = variable;
    }
    // Picks the axis before the images are made, as the cutting measures along it.
    set_fillDirection(direction.value_or(NxBarFillDirection::LEFT_TO_RIGHT));
    createColoredEmptyBar(NxColor(0xFF005100u), showBorder, NxColor(0xFFFFFFFFu));
    createColoredFilledBar(NxColor(0xFF00F400u), showBorder, NxColor(0xFFFFFFFFu));
    // Comes last because it sets the value, which cuts the filled image just created to the final
    // range.
    setRange(minValue, maxValue);
}

std::string NxBar::toString() const {
    return NxStringUtil::getDebugString({LabelValuePair::weak("min", min), LabelValuePair::weak("max", max),
                                         LabelValuePair::weak("range", range), LabelValuePair::weak("%", pct),
                                         LabelValuePair::weak("px/%", pxPerPercent),
                                         LabelValuePair::weak("value", value)});
}

void NxBar::destroy() {
    positionOffset = NxDestroyUtil::put(positionOffset);
    if (NxG::renderTile) {
        _frontFrame = NxDestroyUtil::destroy(_frontFrame);
        _filledNxRect = NxDestroyUtil::put(_filledNxRect);
    } else {
        _emptyBarRect = nullptr;
        _zeroOffset = nullptr;
        _emptyBar = NxDestroyUtil::dispose(_emptyBar);
        _filledBar = NxDestroyUtil::dispose(_filledBar);
    }
    // From here updateFilledBar returns at once. That matters when a callback destroys the bar
    // from within set_value, which still calls it afterwards.
    _filledBarRect = nullptr;
    _filledBarPoint = nullptr;
    parent.reset();
    emptyCallback = nullptr;
    filledCallback = nullptr;
    // The filled image's use count, which this bar held while it showed it.
    frontFrames = nullptr;
    holdFrontGraphic(nullptr);
    NxSprite::destroy();
}

// ---- range and value ----

void NxBar::setRange(Float lo, Float hi) {
    // Equal bounds are refused as well, because range is a divisor in get_percent and
    // updateFilledBar. The throw comes before any field changes.
    if (hi <= lo) throw rt::Error("NxBar: max cannot be less than or equal to min");
    min = lo;
    max = hi;
    range = hi - lo;
    // Value units per percent: a range of 0 to 50 gives 0.5. The next line is the pixel
    // counterpart, so a horizontal bar 200 wide gives 2.
    pct = range / _maxPercent;
    pxPerPercent = static_cast<Float>(_fillHorizontal ? barWidth : barHeight) / _maxPercent;
    // Clamping a NaN would return NaN, so a value that is not a number yet starts at the lower
    // bound. Otherwise the value is pulled into the new range and counts as a change if it moved:
    // 80 in a new range of 0 to 50 becomes 50 and runs filledCallback.
    set_value(std::isnan(value) ? lo : std::clamp(value, lo, hi));
}

Float NxBar::set_value(Float n) {
    // Clamps before comparing: with the bar at its maximum of 100, setting 130 gives 100 again,
    // which is no change and runs no callback.
    Float v = n;
    if (v > max) v = max;
    if (v < min) v = min;
    // Only a change calls back: a callback that sets the range again (and so the value) would
    // otherwise call itself without end.
    const Bool changed = v != value;
    // Stored before the callbacks, so that they read the new value.
    value = v;
    // Both ends are judged before a callback can change the range or the value, so the first
    // callback does not influence whether the second runs.
    const Bool atMin = v == min, atMax = v == max;
    Ref<NxBar> self; // a callback may destroy or drop the bar; it lives to the end of the setter
    if (atMin || atMax) {
        self = selfAs<NxBar>();
        if (changed && atMin && emptyCallback) emptyCallback();
        if (changed && atMax && filledCallback) filledCallback();
        // Unlike the callbacks, this does not depend on a change: setting the minimum again kills
        // the bar again.
        if (atMin && killOnEmpty) kill();
    }
    updateEmptyBar();
    updateFilledBar();
    // Hands back the argument as given, not the clamped value; read the value field for that.
    return n;
}

Float NxBar::get_percent() const {
    // The max field can be written on its own through reflection, without clamping the value, so a
    // value above it is reported as full.
    if (value > max) return _maxPercent;
    // Rounds down, so a bar shows its full percentage only at the maximum: 2 in a range of 0 to 3
    // gives 66.
    return std::floor((value - min) / range * _maxPercent);
}

Int NxBar::set_numDivisions(Int count) {
    // The count divides the bar's length in updateFilledBar, so zero and negative counts fall back
    // to 100. The return value is still the count that was passed.
    numDivisions = count > 0 ? count : 100;
    updateFilledBar();
    return count;
}

NxBarFillDirection NxBar::set_fillDirection(std::optional<NxBarFillDirection> direction) {
    // No direction leaves the current one. This only records the direction and its axis: the cut
    // follows at the next updateFilledBar, pxPerPercent at the next setRange.
    if (direction) {
        fillDirection = *direction;
        _fillHorizontal = isHorizontal(fillDirection);
    }
    return fillDirection;
}

void NxBar::updateBar() {
    updateEmptyBar();
    updateFilledBar();
}

// ---- parent ----

const rt::MemberInfo* NxBar::parentMember(const rt::Object& owner) {
    if (!parentVariable) return nullptr;
    const rt::ClassInfo* cls = &owner.classInfo();
    // The lookup by name is repeated only when the parent's class or the variable name differs
    // from last time. A failed lookup is remembered too, so a missing member is not searched for
    // at every step.
    if (cls != _parentClass || *parentVariable != _parentMemberName) {
        _parentClass = cls;
        _parentMemberName = *parentVariable;
        _parentMember = cls->findMember(_parentMemberName);
    }
    return _parentMember;
}

rt::Dynamic NxBar::readParentField(const Ref<rt::Object>& owner) {
    const rt::MemberInfo* member = owner ? parentMember(*owner) : nullptr;
    // Null stands for several cases: no parent, a parent that is gone, no variable name, or a name
    // its class lacks.
    return member ? member->get(*owner) : rt::Dynamic();
}

void NxBar::updateValueFromParent() {
    const rt::Dynamic field = readParentField(parent.lock());
    // A missing value counts as zero, and set_value then clamps it: in a range of 10 to 20 the bar
    // falls to 10.
    set_value(field.isNull() ? 0.0 : field.toFloat());
}

// A bar places itself through the sprite's own setters.
const std::type_info& NxBar::plainSettersType() const {
    return typeid(NxBar);
}

rt::Object* NxBar::parentInPlace() {
    // Same control block: the same object, unless parent was given an aliasing reference into it.
    if (parent.owner_before(_parentSeen) || _parentSeen.owner_before(parent)) {
        const Ref<rt::Object> owner = parent.lock();
        // The weak copy keeps the control block allocated, so a later parent cannot get the same
        // one and pass for this parent. It is stored for a parent already gone as well, which then
        // is not locked again at each call.
        _parentSeen = parent;
        _parentObject = owner.get();
    }
    // The plain pointer may outlive its object, so it is handed out only while the parent has not
    // expired.
    return _parentObject && !parent.expired() ? _parentObject : nullptr;
}

void NxBar::update(Float elapsed) {
    // The common step, a number that did not change, reads it in place without a use count
    // (two atomic operations a bar): nothing runs between the check and the read but the
    // member's getter, which does not drop its own object. Anything else takes the full path.
    if (fixedPosition)
        if (rt::Object* owner = parentInPlace()) {
            const rt::MemberInfo* member = parentMember(*owner);
            // The stored value is clamped but the parent's is not: a field at 120 with a maximum
            // of 100 never matches and takes the full path at each step, though callbacks stay
            // quiet because the clamped value does not change.
            if (member && member->number.get && member->number.get(*owner) == value) {
                if (!isDestroyed()) NxSprite::update(elapsed);
                return;
            }
        }
    // Held strongly for the whole block: a callback run by updateValueFromParent may drop the
    // parent, and its position is still read below.
    if (const Ref<rt::Object> owner = parent.lock()) {
        // A number member is read with no Dynamic in between; any other through its record.
        const rt::MemberInfo* member = parentMember(*owner);
        if (member && member->number.get) {
            if (!(member->number.get(*owner) == value)) updateValueFromParent();
        } else {
            const rt::Dynamic field = member ? member->get(*owner) : rt::Dynamic();
            if (field.isNull() || !(field.toFloat() == value)) updateValueFromParent();
        }
        // Follows the parent only after the value is handled, because the callbacks may have
        // destroyed the bar. The offset is optional: a parent at x 50 with an offset of -10 puts
        // the bar at 40.
        if (!fixedPosition && !isDestroyed()) {
            const Float ox = positionOffset ? positionOffset->x : 0;
            const Float oy = positionOffset ? positionOffset->y : 0;
            set_x(rt::Reflect::getProperty(owner, "x").toFloat() + ox);
            set_y(rt::Reflect::getProperty(owner, "y").toFloat() + oy);
        }
    }
    if (isDestroyed()) return; // a callback destroyed the bar
    NxSprite::update(elapsed);
}

// ---- images ----

std::string NxBar::colorText(NxColor color) {
    // The text takes ten characters and a terminator, for example 0xFF00F400, so 16 bytes are
    // enough.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(color)));
    return text;
}

std::string NxBar::sizeText() const {
    return std::to_string(barWidth) + "x" + std::to_string(barHeight);
}

Ref<NxGraphic> NxBar::cachedImage(const std::string& key,
                                  const std::function<Ref<display::BitmapData>()>& paint) {
    // Paint runs only when the cache has nothing under the key. The key must therefore name
    // everything that affects the pixels, or two different bars would share one image.
    if (Ref<NxGraphic> cached = NxG::bitmap->getGraphic(key)) return cached;
    return NxG::bitmap->add(rt::Dynamic(paint()), false, key);
}

Ref<display::BitmapData> NxBar::coloredImage(NxColor color, Bool showBorder, NxColor border) const {
    if (!showBorder) return make<display::BitmapData>(barWidth, barHeight, true, color);
    auto bitmap = make<display::BitmapData>(barWidth, barHeight, true, border);
    display::Rectangle inside;
    // The bitmap starts out entirely in the border colour, and painting the inside leaves a frame
    // one pixel wide: a 100 by 10 bar gets an inner area of 98 by 8 at (1, 1).
    inside.setTo(1, 1, barWidth - 2, barHeight - 2);
    bitmap->fillRect(inside, color);
    return bitmap;
}

Ref<display::BitmapData> NxBar::gradientImage(const std::vector<NxColor>& colors, Int chunkSize, Int rotation,
                                              Bool showBorder, NxColor border) const {
    // Negative numbers become 0 before the conversion to unsigned, where -1 would turn into
    // 4294967295. The sizes below are treated alike.
    const auto chunk = static_cast<std::uint32_t>(std::max<Int>(chunkSize, 0));
    if (!showBorder)
        return NxGradient::createGradientBitmapData(static_cast<std::uint32_t>(std::max<Int>(barWidth, 0)),
                                                    static_cast<std::uint32_t>(std::max<Int>(barHeight, 0)),
                                                    colors, chunk, rotation);
    auto bitmap = make<display::BitmapData>(barWidth, barHeight, true, border);
    // The gradient is sized for the inner area and laid in at (1, 1), so the border keeps one
    // pixel on each side.
    return NxGradient::overlayGradientOnBitmapData(bitmap, barWidth - 2, barHeight - 2, colors, 1, 1, chunk,
                                                   rotation);
}

std::string NxBar::gradientKey(const std::vector<NxColor>& colors, Int chunkSize, Int rotation,
                               Bool showBorder, NxColor border) const {
    // Holds size, colours, chunk size and rotation, plus the border colour when there is a border.
    // It does not say empty or filled, so both layers share one image when their gradients are
    // equal.
    std::string key = "Gradient:" + sizeText() + ",colors:[";
    for (NxColor c : colors)
        key += colorText(c) + ",";
    key += "],chunkSize: " + std::to_string(chunkSize) + ",rotation: " + std::to_string(rotation);
    if (showBorder) key += ",border: " + colorText(border);
    return key;
}

NxBar* NxBar::createFilledBar(NxColor empty, NxColor fill, Bool showBorder, NxColor border) {
    createColoredEmptyBar(empty, showBorder, border);
    return createColoredFilledBar(fill, showBorder, border);
}

NxBar* NxBar::useImage(Bool filled, const Ref<NxGraphic>& graphic) {
    if (NxG::renderBlit) {
        blitPathUnreachable();
        return this;
    }
    // The filled image becomes the front layer, the empty one the sprite's own frames, which the
    // base class draws. The graphic must not be null here; the image methods test theirs before
    // calling.
    if (filled)
        set_frontFrames(graphic->get_imageFrame());
    else
        set_frames(graphic->get_imageFrame());
    return this;
}

Ref<NxGraphic> NxBar::coloredGraphic(const char* kind, NxColor color, Bool showBorder, NxColor border) {
    // The kind is part of the key, so an empty and a filled image of the same colour are cached
    // apart, as in "empty: 100x10:0xFF005100".
    std::string key = kind + sizeText() + ":" + colorText(color);
    if (showBorder) key += ",border: " + colorText(border);
    return cachedImage(key, [&] { return coloredImage(color, showBorder, border); });
}

Ref<NxGraphic> NxBar::gradientGraphic(const std::vector<NxColor>& colors, Int chunkSize, Int rotation,
                                      Bool showBorder, NxColor border) {
    return cachedImage(gradientKey(colors, chunkSize, rotation, showBorder, border),
                       [&] { return gradientImage(colors, chunkSize, rotation, showBorder, border); });
}

NxBar* NxBar::createColoredEmptyBar(NxColor empty, Bool showBorder, NxColor border) {
    return useImage(false, coloredGraphic("empty: ", empty, showBorder, border));
}

NxBar* NxBar::createColoredFilledBar(NxColor fill, Bool showBorder, NxColor border) {
    return useImage(true, coloredGraphic("filled: ", fill, showBorder, border));
}

NxBar* NxBar::createGradientBar(const std::vector<NxColor>& empty, const std::vector<NxColor>& fill,
                                Int chunkSize, Int rotation, Bool showBorder, NxColor border) {
    createGradientEmptyBar(empty, chunkSize, rotation, showBorder, border);
    return createGradientFilledBar(fill, chunkSize, rotation, showBorder, border);
}

NxBar* NxBar::createGradientEmptyBar(const std::vector<NxColor>& colors, Int chunkSize, Int rotation,
                                     Bool showBorder, NxColor border) {
    return useImage(false, gradientGraphic(colors, chunkSize, rotation, showBorder, border));
}

NxBar* NxBar::createGradientFilledBar(const std::vector<NxColor>& colors, Int chunkSize, Int rotation,
                                      Bool showBorder, NxColor border) {
    return useImage(true, gradientGraphic(colors, chunkSize, rotation, showBorder, border));
}

NxBar* NxBar::createImageBar(const rt::Dynamic& empty, const rt::Dynamic& fill, NxColor emptyBackground,
                             NxColor fillBackground) {
    createImageEmptyBar(empty, emptyBackground);
    return createImageFilledBar(fill, fillBackground);
}

// An image that cannot be loaded is treated as none: the background colour shows instead.
NxBar* NxBar::createImageEmptyBar(const rt::Dynamic& image, NxColor background) {
    const Ref<NxGraphic> graphic = image.isNull() ? nullptr : NxG::bitmap->add(image, false);
    return graphic ? useImage(false, graphic) : createColoredEmptyBar(background, false);
}

NxBar* NxBar::createImageFilledBar(const rt::Dynamic& image, NxColor background) {
    // The image is not resized to the bar: updateFilledBar cuts it by barWidth and barHeight,
    // whatever the image's own size.
    const Ref<NxGraphic> graphic = image.isNull() ? nullptr : NxG::bitmap->add(image, false);
    return graphic ? useImage(true, graphic) : createColoredFilledBar(background, false);
}

Ref<NxImageFrame> NxBar::get_frontFrames() const {
    return NxG::renderTile ? frontFrames : nullptr;
}

Ref<NxImageFrame> NxBar::set_frontFrames(const Ref<NxImageFrame>& frames) {
    if (NxG::renderBlit) {
        blitPathUnreachable();
        return frames;
    }
    // The new graphic is counted before its frames are stored, so the bar does not show frames of
    // a graphic it has no count on.
    holdFrontGraphic(frames && frames->parent ? frames->parent->selfAs<NxGraphic>() : nullptr);
    frontFrames = frames;
    // Starts from a copy of the whole frame, and updateFilledBar then cuts it to the value.
    // Without frames the front frame is destroyed and draw leaves the filled layer out.
    const Ref<NxFrame> whole = frames ? frames->get_frame() : nullptr;
    if (whole)
        _frontFrame = whole->copyTo(_frontFrame);
    else
        _frontFrame = NxDestroyUtil::destroy(_frontFrame);
    updateFilledBar();
    return frames;
}

void NxBar::holdFrontGraphic(const Ref<NxGraphic>& graphic) {
    // The bar holds one count on the graphic it shows, so setting the same graphic again must not
    // add another.
    if (graphic == _frontGraphic) return;
    if (graphic) graphic->set_useCount(graphic->get_useCount() + 1);
    const Ref<NxGraphic> old = std::move(_frontGraphic);
    _frontGraphic = graphic;
    // The old count falls last, when _frontGraphic already names the new graphic, so nothing that
    // this sets off finds the old one still held here.
    if (old) old->set_useCount(old->get_useCount() - 1);
}

Ref<display::BitmapData> NxBar::set_pixels(const Ref<display::BitmapData>& pixels) {
    // With tile rendering the images come from the create methods, so the pixels are returned
    // unused and the bar stays as it is.
    if (NxG::renderTile) return pixels;
    return NxSprite::set_pixels(pixels);
}

// ---- cutting and drawing ----

void NxBar::updateEmptyBar() {
    // With tile rendering there is nothing to redo: the empty layer is the sprite's own frame and
    // does not depend on the value.
    if (NxG::renderBlit) blitPathUnreachable();
}

void NxBar::updateFilledBar() {
    if (!_filledBarRect) return; // destroyed
    display::Rectangle& rect = *_filledBarRect;
    display::Point& point = *_filledBarPoint;
    // Every coordinate is set from scratch, so a change of direction leaves nothing behind.
    rect.setTo(0, 0, barWidth, barHeight);
    point.setTo(0, 0);
    // The length grows in whole steps: for 100 pixels, 10 divisions and a value of 37 in 0 to 100,
    // a step is 10, 3.7 steps are cut to 3 and the interval is 30. Steps need not be whole pixels:
    // 150 pixels in 100 steps make three steps 4.5, rounded to 5.
    const Float fraction = (value - min) / range;
    const Float percent = fraction * _maxPercent;
    const Float maxScale = _fillHorizontal ? barWidth : barHeight;
    const Float scaleInterval = maxScale / numDivisions;
    const Float interval = rnd(std::trunc(fraction * maxScale / scaleInterval) * scaleInterval);
    if (_fillHorizontal)
        rect.width = std::trunc(interval);
    else
        rect.height = std::trunc(interval);
    // Written as a negation so that a NaN, possible before the range is first set, leaves here
    // too. The previous cut stays in _frontFrame, but draw skips it at zero percent.
    if (!(percent > 0)) return;
    const Float W = barWidth, H = barHeight;
    switch (fillDirection) {
    case NxBarFillDirection::LEFT_TO_RIGHT:
    case NxBarFillDirection::TOP_TO_BOTTOM:
        break;
    case NxBarFillDirection::RIGHT_TO_LEFT:
        // Taking the far end of the image keeps the filled part against the right edge: with a
        // width of 100 and 30 filled, x is 70.
        rect.x = point.x = W - rect.width;
        break;
    case NxBarFillDirection::BOTTOM_TO_TOP:
        rect.y = point.y = H - rect.height;
        break;
    case NxBarFillDirection::HORIZONTAL_INSIDE_OUT:
        // Centres the strip so that it grows both ways: 30 of 100 pixels start at 35 and end at
        // 65.
        rect.x = point.x = std::trunc(W / 2 - rect.width / 2);
        break;
    case NxBarFillDirection::HORIZONTAL_OUTSIDE_IN:
        rect.width = std::trunc(maxScale - interval);
        point.x = std::trunc((W - rect.width) / 2);
        break;
    case NxBarFillDirection::VERTICAL_INSIDE_OUT:
        rect.y = point.y = std::trunc(H / 2 - rect.height / 2);
        break;
    case NxBarFillDirection::VERTICAL_OUTSIDE_IN:
        rect.height = std::trunc(maxScale - interval);
        point.y = std::trunc((H - rect.height) / 2);
        break;
    }
    if (NxG::renderBlit) {
        blitPathUnreachable();
        return;
    }
    if (!frontFrames || !_filledNxRect) return;
    _filledNxRect->x = rnd(rect.x);
    _filledNxRect->y = rnd(rect.y);
    _filledNxRect->width = rnd(rect.width);
    _filledNxRect->height = rnd(rect.height);
    // Each cut starts from the whole frame, not from the last cut, so the filled part can grow
    // again after shrinking.
    const Ref<NxFrame> whole = frontFrames->get_frame();
    // Below one percent no new cut is made. Draw agrees with this, since get_percent rounds down
    // to 0 there and the filled layer is skipped.
    if (std::trunc(percent) > 0 && whole) _frontFrame = whole->clipTo(_filledNxRect, _frontFrame);
}

void NxBar::draw() {
    // The base draws the empty image first, so the filled part lands on top of it.
    NxSprite::draw();
    if (NxG::renderBlit || alpha == 0 || !(get_percent() > 0) || !_frontFrame ||
        _frontFrame->type == NxFrame::EMPTY)
        return;
    const auto cameras = get_cameras();
    if (!cameras) return;
    for (size_t i = 0; i < cameras->size(); ++i) {
        const Ref<NxCamera> camera = (*cameras)[i];
        // Visibility is tested per camera, so one camera that cannot show the bar does not stop
        // the others.
        if (!camera || !camera->visible || !camera->exists || !isOnScreen(camera)) continue;
        getScreenPosition(_point, camera)->subtractPoint(offset);
        // The sprite's matrix path draws the cut frame in place of the empty image.
        std::swap(_frame, _frontFrame);
        NxSprite::drawComplex(camera);
        // Swapping back restores the empty image for the next camera and the next step. The two
        // swaps belong together: leaving between them would exchange the layers for good.
        std::swap(_frame, _frontFrame);
    }
}

RT_REFLECT(NxBar, "nexus.ui.NxBar", NxSprite) {
    r.field("fixedPosition", &NxBar::fixedPosition);
    r.field("pxPerPercent", &NxBar::pxPerPercent);
    r.field("positionOffset", &NxBar::positionOffset);
    r.field("killOnEmpty", &NxBar::killOnEmpty);
    // Without a setter the percentage is read-only through reflection; it is changed by way of the
    // value.
    r.computed("percent", &NxBar::get_percent, nullptr);
    // Writes by name pass through set_value, so a tween of "value" also clamps, runs the callbacks
    // and recuts the bar. The fields min, max and range are stored as they are, without that work;
    // setRange keeps them in step.
    r.property("value", &NxBar::value, &NxBar::set_value);
    r.field("emptyCallback", &NxBar::emptyCallback);
    r.field("filledCallback", &NxBar::filledCallback);
    r.field("min", &NxBar::min);
    r.field("max", &NxBar::max);
    r.field("range", &NxBar::range);
    r.field("pct", &NxBar::pct);
    r.property("numDivisions", &NxBar::numDivisions, &NxBar::set_numDivisions);
    // The setter takes a strong reference but stores it in the weak parent field; the cached
    // pointer is renewed at the next parentInPlace call.
    r.computed("parent", &NxBar::get_parent, [](NxBar& b, const Ref<rt::Object>& p) { b.parent = p; });
    r.field("parentVariable", &NxBar::parentVariable);
    r.field("barWidth", &NxBar::barWidth);
    r.field("barHeight", &NxBar::barHeight);
    r.computed("frontFrames", &NxBar::get_frontFrames, &NxBar::set_frontFrames);
    // Wrapped in lambdas because set_fillDirection takes an optional direction, while the property
    // deals in plain ones.
    r.computed(
        "fillDirection", [](NxBar& b) { return b.fillDirection; },
        [](NxBar& b, NxBarFillDirection d) { b.set_fillDirection(d); });
    r.field("_fillHorizontal", &NxBar::_fillHorizontal);
    r.field("_frontFrame", &NxBar::_frontFrame);
    r.field("_filledNxRect", &NxBar::_filledNxRect);
    r.field("_emptyBar", &NxBar::_emptyBar);
    r.field("_emptyBarRect", &NxBar::_emptyBarRect);
    r.field("_filledBar", &NxBar::_filledBar);
    r.field("_zeroOffset", &NxBar::_zeroOffset);
    r.field("_filledBarRect", &NxBar::_filledBarRect);
    r.field("_filledBarPoint", &NxBar::_filledBarPoint);
    r.field("_maxPercent", &NxBar::_maxPercent);
    r.method("setRange", &NxBar::setRange);
    r.method("set_value", &NxBar::set_value);
    r.method("get_percent", &NxBar::get_percent);
    r.method("set_numDivisions", &NxBar::set_numDivisions);
    r.method("updateBar", &NxBar::updateBar);
    r.method("updateValueFromParent", &NxBar::updateValueFromParent);
    r.method("createFilledBar", &NxBar::createFilledBar, rt::defaults(false, NxColor(0xFFFFFFFFu)));
    r.method("createColoredEmptyBar", &NxBar::createColoredEmptyBar,
             rt::defaults(false, NxColor(0xFFFFFFFFu)));
    r.method("createColoredFilledBar", &NxBar::createColoredFilledBar,
             rt::defaults(false, NxColor(0xFFFFFFFFu)));
    // The defaults fill the last parameters in order: chunk size 1, rotation 180, no border, white
    // border colour.
    r.method("createGradientBar", &NxBar::createGradientBar,
             rt::defaults(1, 180, false, NxColor(0xFFFFFFFFu)));
    r.method("createGradientEmptyBar", &NxBar::createGradientEmptyBar,
             rt::defaults(1, 180, false, NxColor(0xFFFFFFFFu)));
    r.method("createGradientFilledBar", &NxBar::createGradientFilledBar,
             rt::defaults(1, 180, false, NxColor(0xFFFFFFFFu)));
    r.method("createImageBar", &NxBar::createImageBar,
             rt::defaults(nullptr, nullptr, NxColor(0xFF000000u), NxColor(0xFF00FF00u)));
    r.method("createImageEmptyBar", &NxBar::createImageEmptyBar, rt::defaults(nullptr, NxColor(0xFF000000u)));
    r.method("createImageFilledBar", &NxBar::createImageFilledBar,
             rt::defaults(nullptr, NxColor(0xFF00FF00u)));
    r.method("updateEmptyBar", &NxBar::updateEmptyBar);
    r.method("updateFilledBar", &NxBar::updateFilledBar);
    r.method("destroy", &NxBar::destroy);
    r.method("update", &NxBar::update);
    r.method("draw", &NxBar::draw);
}
