/*
 * Gives an object a picture: it loads or makes a graphic, cuts it into frames, shows one of them
 * and draws it on the cameras that are visible. The loaders end in set_frames, which takes over
 * the graphic, picks the first frame and resets the size helpers, while set_frame settles _frame,
 * the one really drawn. Changes to frame, flip or colour mark the sprite dirty, and
 * updateFramePixels then paints them into framePixels where pixels are needed. Drawing copies
 * those pixels or goes through a matrix, and the hardware path can reuse its last placement. The
 * point, matrix and rectangles are scratch shared between methods, so the order of calls matters.
 */
#include "nexus/NxSprite.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/animation/NxAnimation.h"
#include "nexus/graphics/frames/NxImageFrame.h"
#include "nexus/graphics/frames/NxTileFrames.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/util/NxArena.h"
#include "nexus/util/NxColorTransformUtil.h"
#include "nexus/util/NxDestroyUtil.h"
#include "nexus/util/NxPrefetch.h"
#include "nexus/util/NxTypeUtil.h"
#include "runtime/Error.h"

namespace {

// A missing graphic gives a null collection, which set_frames takes as a request to clear the
// sprite's frames.
Ref<NxFramesCollection> wholeImage(const Ref<NxGraphic>& graphic) {
    return graphic ? graphic->get_imageFrame() : nullptr;
}

// Room for one part and its use counts in the sprite's parts arena.
template <class T> constexpr std::size_t partBytes() {
    // Adds 32 bytes to the part and rounds up to a multiple of 16: a type of 40 bytes needs 72 and
    // so gets 80.
    return (sizeof(T) + 32 + 15) / 16 * 16;
}
// Must match the seven parts initVars makes: the controller, the matrix, the colour transform, two
// points and two rectangles. A part added there needs its room added here.
constexpr std::size_t kSpritePartsBytes =
    partBytes<NxAnimationController>() + partBytes<NxMatrix>() + partBytes<display::ColorTransform>() +
    2 * partBytes<display::Point>() + 2 * partBytes<display::Rectangle>();

// The maker's hold on an arena, given back however construction ends.
struct ArenaHold {
    NxArena* arena;
    ~ArenaHold() { arena->release(); }
};

} // namespace

// ---- construction and lifetime ----

void NxSprite::construct(Float x, Float y, const rt::Dynamic& simpleGraphic) {
    // The base is constructed first, and the graphic is loaded last, so that its frames are set
    // with the frame pixel mode already decided.
    NxObject::construct(x, y);
    set_useFramePixels(NxG::renderBlit);
    if (!simpleGraphic.isNull()) loadGraphic(simpleGraphic);
}

NxSprite::~NxSprite() {
    // The controller may be held elsewhere and outlive the sprite, so its plain pointer back is
    // cleared. A controller that by now belongs to another sprite keeps its owner.
    if (animation && animation->_sprite == this) animation->_sprite = nullptr;
}

void NxSprite::initVars() {
    NxObject::initVars();
    // The parts a sprite makes for itself lie together, those of every pass first; each is
    // still shared on its own (a controller held elsewhere outlives the sprite as before).
    const ArenaHold parts{NxArena::create(kSpritePartsBytes)};
    animation = parts.arena->make<NxAnimationController>(this);
    _matrix = parts.arena->make<NxMatrix>();
    colorTransform = parts.arena->make<display::ColorTransform>();
    _flashPoint = parts.arena->make<display::Point>();
    _flashRect = parts.arena->make<display::Rectangle>();
    _flashRect2 = parts.arena->make<display::Rectangle>();
    _flashPointZero = parts.arena->make<display::Point>(0, 0);
    // These four points come from the pool, not from the arena, and destroy puts them back one by
    // one.
    offset = NxPoint::get(0, 0);
    origin = NxPoint::get(0, 0);
    scale = NxPoint::get(1, 1);
    _halfSize = NxPoint::get(0, 0);
}

// The helpers go first and the frames and graphic after them, so the setters called further down
// must cope with a null animation and null helpers.
void NxSprite::destroy() {
    NxObject::destroy();
    animation = NxDestroyUtil::destroy(animation);
    offset = NxDestroyUtil::put(offset);
    origin = NxDestroyUtil::put(origin);
    scale = NxDestroyUtil::put(scale);
    _halfSize = NxDestroyUtil::put(_halfSize);
    framePixels = NxDestroyUtil::dispose(framePixels);
    _flashPoint = nullptr;
    _flashRect = nullptr;
    _flashRect2 = nullptr;
    _flashPointZero = nullptr;
    _matrix = nullptr;
    colorTransform = nullptr;
    set_blend(std::nullopt);
    // This also lowers the use count of the graphic, and the set_graphic after it then finds
    // nothing to release. With no frames left, set_frame returns before it reaches _frame, which
    // is why _frame is cleared by hand below.
    set_frames(nullptr);
    set_graphic(nullptr);
    _frame = nullptr; // may be a shared frame: only the sprite's own copy is destroyed
    _frameCopy = NxDestroyUtil::destroy(_frameCopy);
    _frameGraphic = NxDestroyUtil::destroy(_frameGraphic);
    shader = nullptr;
}

// The copy is a plain NxSprite even when made from a subclass, and takes just what
// loadGraphicFromSprite carries over. Position, scale, angle and colour are not among it.
Ref<NxSprite> NxSprite::clone() {
    auto copy = make<NxSprite>();
    copy->loadGraphicFromSprite(selfAs<NxSprite>());
    return copy;
}

// ---- graphics and frames ----

NxSprite* NxSprite::loadGraphicFromSprite(const Ref<NxSprite>& sprite) {
    if (!sprite) return this;
    // Has to come before the baked angle and the hitbox are copied, because set_frames resets
    // both.
    set_frames(sprite->frames);
    bakedRotationAngle = sprite->bakedRotationAngle;
    // The source's hitbox may be smaller than its frames here, so its size is taken over and the
    // picture centred on it: a frame 100 wide with a hitbox of 80 gets an offset of 10.
    if (bakedRotationAngle > 0) {
        set_width(sprite->get_width());
        set_height(sprite->get_height());
        centerOffsets();
    }
    antialiasing = sprite->antialiasing;
    if (animation && sprite->animation) animation->copyFrom(sprite->animation);
    // With frames present, set_frames has already called this hook once. It runs again now that
    // the animations are copied, so an override must bear two calls in one load.
    graphicLoaded();
    // The rectangle is shared with the source sprite, not copied. Setting it also selects the
    // frame again, this time clipped.
    set_clipRect(sprite->clipRect);
    return this;
}

// Without animated the whole image is one frame and the sizes play no part. With it, a size of 0
// is worked out: an image of 128 by 32 gives a width of min(128, 32) = 32 and a height of min(32,
// 32) = 32, so square tiles.
NxSprite* NxSprite::loadGraphic(const rt::Dynamic& source, Bool animated, Int width, Int height, Bool unique,
                                std::optional<std::string> key) {
    Ref<NxGraphic> graph = NxG::bitmap->add(source, unique, std::move(key));
    // A source that yields no graphic leaves the sprite with the picture it had.
    if (!graph) return this;
    if (width == 0) width = animated ? std::min(graph->width, graph->height) : graph->width;
    if (!animated) {
        set_frames(wholeImage(graph));
        return this;
    }
    if (height == 0) height = std::min(width, graph->height);
    // The pooled size is handed to the tile frames. If they keep this very point it stays with
    // them; otherwise it goes back to the pool here, and exactly one of the two must happen.
    NxPoint* size = NxPoint::get(width, height);
    Ref<NxTileFrames> tiles = NxTileFrames::fromGraphic(graph, size);
    // A cutting found again keeps its own size.
    if (!tiles || tiles->tileSize != size) size->put();
    set_frames(tiles);
    return this;
}

NxSprite* NxSprite::makeGraphic(Int width, Int height, NxColor color, Bool unique,
                                std::optional<std::string> key) {
    // Unlike loadGraphic there is no early return: a null graphic would pass through wholeImage
    // and clear the frames.
    Ref<NxGraphic> graph = NxG::bitmap->create(width, height, color, unique, std::move(key));
    set_frames(wholeImage(graph));
    return this;
}

// Empty hook for subclasses. set_frames calls it last, when the frame, the size helpers and the
// hitbox already fit the new picture.
void NxSprite::graphicLoaded() {}

Ref<NxFramesCollection> NxSprite::set_frames(const Ref<NxFramesCollection>& value) {
    Ref<NxFramesCollection> collection = value; // the caller's reference may be our own field
    // The old animations go before the frames are exchanged, so none is left pointing into a
    // collection it was not made for.
    if (animation) animation->destroyAnimations();
    if (collection) {
        set_graphic(collection->parent ? collection->parent->selfAs<NxGraphic>() : nullptr);
        // Stored before set_frame is called, since set_frame looks into this field for a fallback
        // when it is given null.
        frames = collection;
        const auto& list = collection->frames;
        set_frame(list && !list->empty() ? list->front() : nullptr);
        numFrames = list ? static_cast<Int>(list->size()) : 0;
        resetHelpers();
        // New frames count as not rotated in advance. A caller whose frames are baked must set the
        // angle after this call, as loadGraphicFromSprite does.
        bakedRotationAngle = 0;
        if (animation) animation->set_frameIndex(0);
        graphicLoaded();
    } else {
        // Cleared before set_frame(nullptr), which would otherwise fall back to the first frame of
        // the old collection.
        frames = nullptr;
        set_frame(nullptr);
        set_graphic(nullptr);
    }
    return collection;
}

// Selects the frame to show. Null means the first frame of the collection if there is one; only
// without any does the frame stay null, and then dirty and _frame are left alone. The frame sizes
// are taken from the given frame, not from the fallback.
Ref<NxFrame> NxSprite::set_frame(const Ref<NxFrame>& value) {
    frame = value;
    if (value) {
        frameWidth = value->sourceSize ? rt::floatToInt(value->sourceSize->x) : 0;
        frameHeight = value->sourceSize ? rt::floatToInt(value->sourceSize->y) : 0;
        // Kept as fractions, so a frame 33 wide has a half size of 16.5. isOnScreen compares
        // origin with these values to recognise a centred one.
        if (_halfSize) NxTypeUtil::setPoint(_halfSize, 0.5 * frameWidth, 0.5 * frameHeight);
        if (_flashRect) _flashRect->setTo(0, 0, frameWidth, frameHeight);
    } else if (frames && frames->frames && !frames->frames->empty() && numFrames >= 1) {
        frame = frames->frames->front();
    } else {
        return nullptr;
    }
    dirty = true;
    // This graphic was painted from the earlier frame, and while it exists updateFramePixels
    // refuses to paint again. Dropping it is what lets the new frame through.
    if (NxG::renderTile) _frameGraphic = NxDestroyUtil::destroy(_frameGraphic);
    // Unclipped, the shared frame is drawn as it is; a clipped one is cut into the sprite's own
    // copy, refilled in place (handed over and back, with no use count change).
    if (clipRect) {
        _frameCopy = frame->clipTo(clipRect, std::move(_frameCopy));
        _frame = _frameCopy;
    } else {
        _frame = frame;
    }
    return frame;
}

// Swaps the graphic and moves the use count with it. The new one is raised before the old one is
// lowered, and setting the same graphic again changes no count, so a graphic still in use does not
// pass through zero.
Ref<NxGraphic> NxSprite::set_graphic(const Ref<NxGraphic>& value) {
    Ref<NxGraphic> old = graphic;
    if (value && value != old) value->set_useCount(value->get_useCount() + 1);
    graphic = value; // stored first: the old graphic may be released below
    if (old && old != value) old->set_useCount(old->get_useCount() - 1);
    return value;
}

// The bitmap of the whole graphic, not of the current frame, and not a copy: drawing into it
// changes the graphic itself.
Ref<display::BitmapData> NxSprite::get_pixels() {
    return graphic ? graphic->bitmap : nullptr;
}

Ref<display::BitmapData> NxSprite::set_pixels(const Ref<display::BitmapData>& pixels) {
    // A bitmap already in the cache brings back its own graphic; an unknown one is added under a
    // fresh key. Either way the whole image becomes the single source of frames.
    const std::optional<std::string> key = NxG::bitmap->findKeyForBitmap(pixels);
    if (key) {
        set_graphic(NxG::bitmap->getGraphic(*key));
    } else {
        const std::string unique = NxG::bitmap->getUniqueKey();
        set_graphic(NxG::bitmap->add(rt::toDynamic(pixels), false, unique));
    }
    set_frames(wholeImage(graphic));
    return pixels;
}

NxRect* NxSprite::set_clipRect(NxRect* rect) {
    if (rect) {
        rect->x = std::floor(rect->x + 0.5);
        rect->y = std::floor(rect->y + 0.5);
        rect->width = std::floor(rect->width + 0.5);
        rect->height = std::floor(rect->height + 0.5);
    }
    clipRect = rect;
    if (frames) {
        // The current frame is selected again so that the clip is cut afresh or removed. Without a
        // controller, or with an index outside the list, null is passed and set_frame falls back
        // to the first frame.
        const Int index = animation ? animation->frameIndex : -1;
        const auto& list = frames->frames;
        set_frame(list && index >= 0 && static_cast<size_t>(index) < list->size()
                      ? (*list)[static_cast<size_t>(index)]
                      : nullptr);
    }
    return rect;
}

// Tests _frame, what is drawn, and loads the default image in its place, so that a sprite given no
// picture still shows something.
void NxSprite::checkEmptyFrame() {
    if (!_frame) loadGraphic(rt::Dynamic(std::string(DEFAULT_IMAGE)));
}

// ---- size and placement ----

void NxSprite::resetHelpers() {
    if (!origin) return; // destroyed: its helpers are gone
    if (frame && frame->sourceSize) {
        frameWidth = rt::floatToInt(frame->sourceSize->x);
        frameHeight = rt::floatToInt(frame->sourceSize->y);
    }
    _halfSize->set(0.5 * frameWidth, 0.5 * frameHeight);
    _flashRect->setTo(0, 0, frameWidth, frameHeight);
    // The hitbox goes back to the unscaled frame size, so a size set by updateHitbox is lost
    // whenever new frames are set. The scale itself is not touched.
    set_width(frameWidth);
    set_height(frameHeight);
    _flashRect2->x = 0;
    _flashRect2->y = 0;
    // This rectangle normally covers the whole graphic. stamp borrows it and relies on its corner
    // being at 0, 0.
    if (graphic) {
        _flashRect2->width = graphic->width;
        _flashRect2->height = graphic->height;
    }
    origin->set(frameWidth * 0.5, frameHeight * 0.5);
    if (NxG::renderBlit) {
        // updateFramePixels does nothing for a sprite that is not dirty, so the mark must come
        // first.
        dirty = true;
        updateFramePixels();
    }
}

// Fits the hitbox to the scaled picture. A frame 100 wide at scale 2 gets a width of 200 and an
// offset of -50: the unscaled frame is placed at x + 50 and grows about its centre to cover x to x
// + 200. A negative scale mirrors but still gives a positive size.
void NxSprite::updateHitbox() {
    set_width(std::abs(scale->x) * frameWidth);
    set_height(std::abs(scale->y) * frameHeight);
    offset->set(-0.5 * (get_width() - frameWidth), -0.5 * (get_height() - frameHeight));
    origin->set(frameWidth * 0.5, frameHeight * 0.5);
}

// A side of 0 or less follows the other one and keeps the proportions: for a frame of 100 by 50, a
// width of 200 and height of 0 give a scale of 2 both ways. Only the scale changes, so the hitbox
// needs updateHitbox afterwards.
void NxSprite::setGraphicSize(Int width, Int height) {
    if (width <= 0 && height <= 0) return;
    if (!scale) return; // destroyed: its helpers are gone
    const Float newScaleX = static_cast<Float>(width) / frameWidth;
    const Float newScaleY = static_cast<Float>(height) / frameHeight;
    scale->set(newScaleX, newScaleY);
    if (width <= 0)
        scale->set_x(newScaleY);
    else if (height <= 0)
        scale->set_y(newScaleX);
}

// Centres the hitbox in the unscaled frame. With a frame 100 wide and a hitbox of 80 the offset
// becomes 10. As the picture is drawn at x - offset, adjustPosition adds that 10 to x, which keeps
// the picture in place if the offset was 0 before.
void NxSprite::centerOffsets(Bool adjustPosition) {
    offset->set_x((frameWidth - get_width()) * 0.5);
    offset->set_y((frameHeight - get_height()) * 0.5);
    if (adjustPosition) {
        set_x(x + offset->x);
        set_y(y + offset->y);
    }
}

// The middle of the unscaled frame as laid from x and y; offset and scale do not enter. Without a
// point given, the caller receives one from the pool.
NxPoint* NxSprite::getGraphicMidpoint(NxPoint* point) {
    if (!point) point = NxPoint::get();
    return point->set(x + frameWidth * 0.5, y + frameHeight * 0.5);
}

// ---- per frame ----

void NxSprite::update(Float elapsed) {
    NxObject::update(elapsed);
    updateAnimation(elapsed);
}

Float NxSprite::set_angle(Float value) {
    // Compared before the base call stores the new value, after which the two could no longer be
    // told apart.
    const Bool changed = angle != value;
    const Float result = NxObject::set_angle(value);
    if (changed) {
        // The sine and cosine wait until rotateDrawMatrix needs them, so several changes between
        // two draws cost one calculation. The animation is updated with no time passing.
        _angleChanged = true;
        updateAnimation(0);
    }
    return result;
}

Bool NxSprite::set_antialiasing(Bool value) {
    return antialiasing = value;
}

// ---- stamping ----

void NxSprite::stamp(const Ref<NxSprite>& brush, Int x, Int y) {
    // Brings the brush's framePixels up to date before they are tested and read. A null brush
    // slips past this line to the error below.
    if (brush) brush->drawFrame();
    if (!brush || !graphic || !brush->graphic || !graphic->bitmap || !brush->framePixels)
        throw rt::Error("Cannot stamp to or from a NxSprite with no graphics.");
    const Ref<display::BitmapData> source = brush->framePixels;
    // The position is meant within the current frame, which may lie anywhere in the graphic:
    // stamping at x = 4 into a frame that starts at 32 writes at 36. The write goes to the
    // graphic's own bitmap, so other sprites with that graphic change too.
    const Float frameX = frame && frame->frame ? frame->frame->x : 0;
    const Float frameY = frame && frame->frame ? frame->frame->y : 0;
    display::BitmapData& target = *graphic->bitmap;
    // Called without a camera, this is true only if pixelPerfectRender has been set to true; an
    // unset value leads to the matrix path.
    if (isSimpleRenderBlit()) {
        _flashPoint->setTo(x + frameX, y + frameY);
        _flashRect2->width = source->width;
        _flashRect2->height = source->height;
        target.copyPixels(*source, *_flashRect2, *_flashPoint, nullptr, nullptr, true);
        // Gives the borrowed rectangle back its usual meaning, the whole graphic.
        _flashRect2->width = target.width;
        _flashRect2->height = target.height;
    } else {
        _matrix->identity();
        // The brush's origin is moved to 0, 0 so that scale and rotation turn about it, and is
        // added back together with the target position.
        _matrix->translate(-brush->origin->x, -brush->origin->y);
        _matrix->scale(brush->scale->x, brush->scale->y);
        if (brush->angle != 0) _matrix->rotate(brush->angle * M_PI / 180);
        _matrix->translate(x + frameX + brush->origin->x, y + frameY + brush->origin->y);
        target.draw(*source, _matrix.get(), nullptr, brush->blend, nullptr, brush->antialiasing);
    }
    target.touch();
    // Blitting draws from framePixels, a copy made before the stamp, so it has to be painted
    // again.
    if (NxG::renderBlit) {
        dirty = true;
        calcFrame();
    }
}

// ---- colour transform and frame pixels ----

void NxSprite::drawFlips(Bool& doFlipX, Bool& doFlipY) const {
    // Inequality of two flags acts as exclusive or, so two flips cancel out: a flipped sprite
    // showing a flipped frame is drawn straight, and a flip in the current animation turns it
    // round once more.
    doFlipX = flipX != (_frame && _frame->flipX);
    doFlipY = flipY != (_frame && _frame->flipY);
    if (animation && animation->_curAnim) {
        doFlipX = doFlipX != animation->_curAnim->flipX;
        doFlipY = doFlipY != animation->_curAnim->flipY;
    }
}

void NxSprite::drawFrame(Bool force) {
    // On the hardware path force has no effect: the sprite is always marked dirty and calcFrame is
    // told to go on, as it would otherwise stop after the frame check.
    if (NxG::renderTile) {
        dirty = true;
        calcFrame(true);
    } else if (force || dirty) {
        dirty = true;
        calcFrame();
    }
}

void NxSprite::calcFrame(Bool runOnCpp) {
    checkEmptyFrame();
    // Returns with dirty still set. The draw method counts on that state being normal on the
    // hardware path.
    if (NxG::renderTile && !runOnCpp) return;
    updateFramePixels();
}

Ref<display::BitmapData> NxSprite::updateFramePixels() {
    if (!_frame || !dirty) return framePixels;
    // A standing _frameGraphic means the pixels have been painted already, so the mark is simply
    // cleared. set_frame removes the graphic when a repaint is due.
    if (NxG::renderTile && _frameGraphic) {
        dirty = false;
        return framePixels;
    }
    Bool doFlipX = false, doFlipY = false;
    drawFlips(doFlipX, doFlipY);
    if (!doFlipX && !doFlipY && _frame->type == NxFrame::REGULAR)
        framePixels = _frame->paint(framePixels, _flashPointZero.get(), false, true);
    else
        framePixels = _frame->paintRotatedAndFlipped(framePixels, _flashPointZero.get(), 0, doFlipX, doFlipY,
                                                     false, true);
    // Colour and alpha go into the pixels themselves, after painting and over the full frame area
    // held in _flashRect.
    if (useColorTransform) framePixels->colorTransform(*_flashRect, *colorTransform);
    if (NxG::renderTile && useFramePixels) {
        // The painted pixels become a graphic of their own, and _frame is pointed at its single
        // frame in place of the shared one. This is why set_useFramePixels has to select the frame
        // again when the mode changes.
        _frameGraphic = NxDestroyUtil::destroy(_frameGraphic);
        _frameGraphic = NxGraphic::fromBitmapData(framePixels, false, std::nullopt, false);
        if (auto image = _frameGraphic->get_imageFrame()) {
            if (auto whole = image->get_frame()) _frame = _frameCopy = whole->copyTo(std::move(_frameCopy));
        }
    }
    dirty = false;
    return framePixels;
}

void NxSprite::updateColorTransform() {
    // destroy drops the transform, so a later change of colour or alpha makes a new one.
    if (!colorTransform) colorTransform = make<display::ColorTransform>();
    // White at full alpha needs no transform. Otherwise each channel is divided by 255: colour
    // 0xFF8000 with alpha 0.5 gives the multipliers 1, about 0.502, 0 and 0.5. The plain case
    // still writes ones, because the drawing calls pass the transform whether it is in use or not.
    useColorTransform = alpha != 1 || color.value != 0xffffff;
    if (useColorTransform)
        NxColorTransformUtil::setMultipliers(colorTransform, ((color.value >> 16) & 0xff) / 255.0,
                                             ((color.value >> 8) & 0xff) / 255.0,
                                             (color.value & 0xff) / 255.0, alpha);
    else
        NxColorTransformUtil::setMultipliers(colorTransform, 1, 1, 1, 1);
    dirty = true;
}

// Returns the value stored, not the one asked for: 1.5 comes back as 1.
Float NxSprite::set_alpha(Float value) {
    if (value == alpha) return value;
    alpha = std::clamp(value, 0.0, 1.0); // NaN stays NaN, as a plain comparison leaves it
    updateColorTransform();
    return alpha;
}

NxColor NxSprite::set_color(NxColor value) {
    if (value.value == color.value) return value;
    color = value;
    updateColorTransform();
    return value;
}

std::optional<display::BlendMode> NxSprite::set_blend(std::optional<display::BlendMode> value) {
    return blend = value;
}

Bool NxSprite::set_flipX(Bool value) {
    // The multiplier is kept only on the hardware path. The dirty mark matters because flips are
    // painted into framePixels.
    if (NxG::renderTile) _facingHorizontalMult = value ? -1 : 1;
    if (value != flipX) dirty = true;
    return flipX = value;
}

Bool NxSprite::set_flipY(Bool value) {
    if (NxG::renderTile) _facingVerticalMult = value ? -1 : 1;
    if (value != flipY) dirty = true;
    return flipY = value;
}

Bool NxSprite::set_useFramePixels(Bool value) {
    // Blitting cannot do without frame pixels, so there the request is ignored and the answer is
    // true.
    if (NxG::renderBlit) return useFramePixels = true;
    if (value == useFramePixels) return value;
    useFramePixels = value;
    // _frame may still be the frame of the painted graphic. Selecting the frame again returns to
    // the shared or clipped one, drops that graphic on the hardware path and sets dirty, without
    // which the next line would paint nothing.
    set_frame(frame);
    if (value) updateFramePixels();
    return value;
}

// ---- drawing ----

void NxSprite::prefetch(Int stage, Bool forDraw) const {
    // Works in two steps: stage 0 asks for the parts the sprite points to, and stage 1 follows
    // pointers found inside them, such as the current animation and the rectangle of _frame. The
    // order matters, since stage 1 reads what stage 0 asked for.
    NxObject::prefetch(stage, forDraw);
    const NxAnimationController* controller = animation.get();
    if (stage == 0) {
        // Only the lines the pass reads: the controller's current and prerotated animations
        // and owner, each point's coordinates, the matrix and the colour transform's values.
        if (controller) prefetchFieldLines(&controller->_sprite, &controller->_prerotated);
        if (!forDraw) return;
        // What the draw compares and reuses lies at the sprite's end, past the lines a group
        // asks for ahead of its members.
        prefetchWhole(&_placement);
        prefetchObject(_frame.get());
        if (const NxMatrix* m = _matrix.get()) prefetchFieldLines(&m->a, &m->ty);
        if (const display::ColorTransform* t = colorTransform.get())
            prefetchFieldLines(&t->redMultiplier, &t->alphaOffset);
        for (const NxPoint* p : {offset, origin, scale, _halfSize})
            if (p) prefetchFieldLines(&p->x, &p->y);
    } else if (stage == 1) {
        // The current animation: its timer and state for the update, its flips for the draw.
        if (const NxAnimation* current = controller ? controller->_curAnim.get() : nullptr) {
            if (forDraw)
                prefetchFieldLines(&current->flipX, &current->flipY);
            else
                prefetchFieldLines(&current->delay, &current->_frameTimer);
        }
        if (forDraw && _frame) prefetchObject(_frame->frame);
    }
}

void NxSprite::draw() {
    if (!_frame) checkEmptyFrame();
    if (alpha == 0 || !_frame || _frame->type == NxFrame::EMPTY) return;
    // On the hardware path without frame pixels, NxSprite's own calcFrame only checks for a
    // frame, which is there: the call (every frame for every sprite, as dirty stays set there)
    // is left out. A subclass may do more in it and always gets it.
    if (dirty && (useFramePixels || !NxG::renderTile || !NxTypeUtil::isExactly<NxSprite>(this)))
        calcFrame(useFramePixels);
    // Read in place, without taking use counts: drawing changes no camera list.
    const ArrayRef<Ref<NxCamera>>& cameras = get_cameras();
    if (!cameras) return;
    // Only the hardware path, where the simple path is never taken, keeps what it worked out.
    const Bool reuse = NxG::renderTile && reusesPlacement();
    // The flips are the same on every camera: drawing changes neither frame nor animation.
    Bool doFlipX = false, doFlipY = false;
    if (reuse) drawFlips(doFlipX, doFlipY);
    for (size_t i = 0; i < cameras->size(); ++i) {
        const Ref<NxCamera>& camera = (*cameras)[i];
        if (!camera || !camera->visible || !camera->exists) continue;
        if (reuse) {
            drawOn(camera, doFlipX, doFlipY);
            continue;
        }
        if (!isOnScreen(camera)) continue;
        // isOnScreen has just used _point as scratch, so the position must be worked out after it,
        // and anew for each camera because drawComplex changes the point as well.
        getScreenPosition(_point, camera)->subtractPoint(offset);
        if (isSimpleRender(camera))
            drawSimple(camera);
        else
            drawComplex(camera);
    }
}

namespace {

// Comparing bits rather than numbers is strict: 0.0 and -0.0 count as different and merely cost a
// recalculation, while a NaN with the same bits matches itself, which a numeric comparison would
// not allow.
std::uint64_t placementBits(Float value) {
    return std::bit_cast<std::uint64_t>(value);
}

// The address serves as identity only and is not followed from the key.
std::uint64_t placementPointerBits(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

} // namespace

// Writes down what the placement depends on, so that an equal key means the old point and matrix
// still hold. Colour, pixels, blend and shader are left out because drawOn passes their current
// values on each call. Anything new that affects isOnScreen or drawComplex must be added here, and
// the size of PlacementKey raised with it, since the count is checked only after the writing.
Bool NxSprite::placementKey(const NxCamera& camera, Bool doFlipX, Bool doFlipY, PlacementKey& key) {
    if (!offset || !origin || !scale || !scrollFactor || !_halfSize || !_point || !_matrix || !_frame)
        return false;
    const NxFrame& f = *_frame;
    std::uint64_t* k = key.data();
    *k++ = placementPointerBits(&camera);
    *k++ = placementPointerBits(&f);
    for (Float v :
         {x, y, angle, _sinAngle, _cosAngle, bakedRotationAngle, offset->x, offset->y, origin->x, origin->y,
          scale->x, scale->y, scrollFactor->x, scrollFactor->y, _halfSize->x, _halfSize->y})
        *k++ = placementBits(v);
    *k++ = placementBits(camera.scroll ? camera.scroll->x : 0);
    *k++ = placementBits(camera.scroll ? camera.scroll->y : 0);
    for (Float v : {camera.viewOffsetX, camera.viewOffsetY, camera.viewOffsetWidth, camera.viewOffsetHeight})
        *k++ = placementBits(v);
    // A missing tile matrix is written as zeros; a flag further down tells it apart from a matrix
    // that really holds zeros.
    const NxFrame::Matrix6 tile = f.tileMatrix ? *f.tileMatrix : NxFrame::Matrix6{};
    for (Float v : tile)
        *k++ = placementBits(v);
    *k++ = placementBits(f.sourceSize ? f.sourceSize->x : 0);
    *k++ = placementBits(f.sourceSize ? f.sourceSize->y : 0);
    *k++ = static_cast<std::uint32_t>(frameWidth) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(frameHeight)) << 32;
    // An optional setting takes two flags, so that unset and false do not look alike: unset lets
    // the camera decide.
    const Bool flags[] = {pixelPerfectPosition,
                          pixelPerfectRender.has_value(),
                          pixelPerfectRender.value_or(false),
                          camera.pixelPerfectRender,
                          doFlipX,
                          doFlipY,
                          f.flipX,
                          f.flipY,
                          f.tileMatrix.has_value(),
                          f.sourceSize != nullptr,
                          NxG::renderBlit};
    // Each flag shifts the earlier ones up by one bit: true, false, true would pack to binary 101,
    // which is 5.
    std::uint64_t packed = 0;
    for (Bool flag : flags)
        packed = packed << 1 | (flag ? 1u : 0u);
    *k++ = packed;
    return k == key.data() + key.size();
}

// Draws from the kept placement if nothing it depends on has changed, and otherwise takes the full
// path and keeps the result. There is room for one result and the camera is part of the key, so a
// sprite drawn on two cameras in turn works it out for both each time.
void NxSprite::drawOn(const Ref<NxCamera>& camera, Bool doFlipX, Bool doFlipY) {
    PlacementKey key;
    // A changed angle still has its sine and cosine to work out.
    if (!_angleChanged && _placement.valid && placementKey(*camera, doFlipX, doFlipY, key) &&
        key == _placement.key) {
        // The point is restored even off screen, which leaves it as the full path would have done.
        _point->x = _placement.pointX;
        _point->y = _placement.pointY;
        if (!_placement.onScreen) return;
        NxMatrix& m = *_matrix;
        m.a = _placement.a, m.b = _placement.b, m.c = _placement.c, m.d = _placement.d;
        m.tx = _placement.tx, m.ty = _placement.ty;
        camera->drawPixels(_frame.get(), framePixels, _matrix.get(), colorTransform.get(), blend,
                           antialiasing, shader);
        return;
    }
    // Dropped before the work starts, so the early return below leaves nothing stale behind. That
    // return is taken, for example, when the angle changed while the sprite was off screen:
    // nothing was drawn, so sine and cosine are still old.
    _placement.valid = false;
    const Bool onScreen = isOnScreen(camera);
    if (onScreen) {
        getScreenPosition(_point, camera)->subtractPoint(offset);
        drawComplex(camera);
    }
    // Keyed again after the draw, which may have settled the angle's sine and cosine.
    if (_angleChanged || !placementKey(*camera, doFlipX, doFlipY, key)) return;
    _placement.key = key;
    _placement.valid = true;
    _placement.onScreen = onScreen;
    _placement.pointX = _point->x;
    _placement.pointY = _point->y;
    // For a sprite off screen these are just what the matrix last held; the reuse path returns on
    // onScreen before it would read them.
    const NxMatrix& m = *_matrix;
    _placement.a = m.a, _placement.b = m.b, _placement.c = m.c, _placement.d = m.d;
    _placement.tx = m.tx, _placement.ty = m.ty;
}

// Tests the drawn picture, not the hitbox, against the view. The bounds must touch more than the
// edge to count. It overwrites _point with the left and top corner it tested.
Bool NxSprite::isOnScreen(const Ref<NxCamera>& given) {
    const Ref<NxCamera>& camera = given ? given : NxG::camera;
    const Float scrollX = camera && camera->scroll ? camera->scroll->x : 0;
    const Float scrollY = camera && camera->scroll ? camera->scroll->y : 0;
    const Float minX = x - offset->x - scrollX * scrollFactor->x;
    const Float minY = y - offset->y - scrollY * scrollFactor->y;
    Float left = minX, top = minY, w = frameWidth, h = frameHeight;
    if (!((angle == 0 || bakedRotationAngle > 0) && scale->x == 1 && scale->y == 1)) {
        // A scaled or turned picture is bounded by a square about its origin that holds it at any
        // angle. For a frame of 100 by 50 turned about its centre the radius is 50 times the root
        // of 2, about 70.7, so the square is some 141 wide.
        Float radiusX = _halfSize->x, radiusY = _halfSize->y;
        // With the origin off centre the farther edge counts: in a frame 100 wide, an origin at 0
        // reaches 100 and one at 120 reaches 120.
        if (origin->x != radiusX) radiusX = std::max(std::abs(frameWidth - origin->x), std::abs(origin->x));
        if (origin->y != radiusY) radiusY = std::max(std::abs(frameHeight - origin->y), std::abs(origin->y));
        radiusX *= std::abs(scale->x);
        radiusY *= std::abs(scale->y);
        const Float radius = std::max(radiusX, radiusY) * 1.41421356237;
        left = minX + origin->x - radius;
        top = minY + origin->y - radius;
        w = h = 2 * radius;
    }
    _point->set(left, top);
    if (!camera) return left + w > 0 && left < NxG::width && top + h > 0 && top < NxG::height;
    return left + w > camera->viewOffsetX && left < camera->viewOffsetWidth &&
           top + h > camera->viewOffsetY && top < camera->viewOffsetHeight;
}

Bool NxSprite::isSimpleRenderBlit(const Ref<NxCamera>& camera) {
    // Plain copying can neither scale, turn nor blend, so any of these rules it out. An angle is
    // allowed if the frames were rotated in advance.
    const Bool simple = (angle == 0 || bakedRotationAngle > 0) && scale->x == 1 && scale->y == 1 && !blend;
    if (!simple) return false;
    // Copying lands on whole pixels, hence the need for pixel perfect rendering. With no camera to
    // ask, only the sprite's own setting counts and unset means no.
    if (camera) return isPixelPerfectRender(camera);
    return pixelPerfectRender.value_or(false);
}

Bool NxSprite::isSimpleRender(const Ref<NxCamera>& camera) {
    return !NxG::renderTile && isSimpleRenderBlit(camera);
}

void NxSprite::drawSimple(const Ref<NxCamera>& camera) {
    // Expects _point to hold the screen position less the offset, as draw leaves it. Rounding is
    // downwards on both sides of zero: 10.7 becomes 10 and -0.3 becomes -1.
    if (isPixelPerfectRender(camera)) _point->set(std::floor(_point->x), std::floor(_point->y));
    _flashPoint->setTo(_point->x, _point->y);
    _flashRect->setTo(0, 0, frameWidth, frameHeight);
    camera->copyPixels(_frame.get(), framePixels, _flashRect.get(), *_flashPoint, colorTransform.get(), blend,
                       antialiasing);
}

void NxSprite::rotateDrawMatrix() {
    // Baked frames already show the rotation, so turning the matrix would apply it twice.
    // _angleChanged stays set in this case.
    if (bakedRotationAngle > 0) return;
    if (_angleChanged) {
        const Float radians = M_PI / 180 * angle;
        _sinAngle = std::sin(radians);
        _cosAngle = std::cos(radians);
        _angleChanged = false;
    }
    if (angle != 0) {
        NxMatrix& m = *_matrix;
        // Applies the rotation after what the matrix already does, its translation included: at 90
        // degrees a translation of (10, 0) becomes (0, 10), apart from rounding.
        m.setTo(m.a * _cosAngle - m.b * _sinAngle, m.a * _sinAngle + m.b * _cosAngle,
                m.c * _cosAngle - m.d * _sinAngle, m.c * _sinAngle + m.d * _cosAngle,
                m.tx * _cosAngle - m.ty * _sinAngle, m.tx * _sinAngle + m.ty * _cosAngle);
    }
}

void NxSprite::drawComplex(const Ref<NxCamera>& camera) {
    Bool doFlipX = false, doFlipY = false;
    drawFlips(doFlipX, doFlipY);
    // The order places the picture: origin to zero, scale, rotate, then out to the screen point
    // plus origin. With origin (50, 25), scale 2 and point (200, 100), the frame's corner goes to
    // (-50, -25), to (-100, -50) and, after adding (250, 125), to (150, 75).
    _frame->prepareMatrix(_matrix.get(), 0, doFlipX, doFlipY);
    _matrix->translate(-origin->x, -origin->y);
    _matrix->scale(scale->x, scale->y);
    rotateDrawMatrix();
    // Changes the shared point for good, so a caller has to set it again before another draw.
    _point->addPoint(origin);
    _matrix->translate(_point->x, _point->y);
    // Only the translation is rounded down; scale and rotation keep their fractions.
    if (isPixelPerfectRender(camera)) {
        _matrix->tx = std::floor(_matrix->tx);
        _matrix->ty = std::floor(_matrix->ty);
    }
    camera->drawPixels(_frame.get(), framePixels, _matrix.get(), colorTransform.get(), blend, antialiasing,
                       shader);
}

// Members registered with a setter pass through it when set by name, so dirty marks and use counts
// are kept. Plain fields have no setter: writing frameWidth by name, for instance, does not
// refresh _halfSize or the hitbox.
RT_REFLECT(NxSprite, "nexus.NxSprite", NxObject) {
    r.field("animation", &NxSprite::animation);
    r.field("framePixels", &NxSprite::framePixels);
    r.property("useFramePixels", &NxSprite::useFramePixels, &NxSprite::set_useFramePixels);
    r.property("antialiasing", &NxSprite::antialiasing, &NxSprite::set_antialiasing);
    r.field("dirty", &NxSprite::dirty);
    r.property("frame", &NxSprite::frame, &NxSprite::set_frame);
    r.field("frameWidth", &NxSprite::frameWidth);
    r.field("frameHeight", &NxSprite::frameHeight);
    r.field("numFrames", &NxSprite::numFrames);
    r.property("frames", &NxSprite::frames, &NxSprite::set_frames);
    r.property("graphic", &NxSprite::graphic, &NxSprite::set_graphic);
    r.field("bakedRotationAngle", &NxSprite::bakedRotationAngle);
    r.property("alpha", &NxSprite::alpha, &NxSprite::set_alpha);
    r.property("flipX", &NxSprite::flipX, &NxSprite::set_flipX);
    r.property("flipY", &NxSprite::flipY, &NxSprite::set_flipY);
    r.field("origin", &NxSprite::origin);
    r.field("offset", &NxSprite::offset);
    r.field("scale", &NxSprite::scale);
    // By name a blend mode is its lower-case name ("add"); null is normal blending.
    r.computed(
        "blend",
        [](NxSprite& s) { return s.blend ? rt::Dynamic(display::blendModeName(*s.blend)) : rt::Dynamic(); },
        [](NxSprite& s, rt::Dynamic v) {
            // A value that is not a string, null included, goes back to normal blending.
            s.set_blend(v.isString() ? display::blendModeFromName(v.toString()) : std::nullopt);
        });
    r.property("color", &NxSprite::color, &NxSprite::set_color);
    r.field("colorTransform", &NxSprite::colorTransform);
    r.field("useColorTransform", &NxSprite::useColorTransform);
    r.property("clipRect", &NxSprite::clipRect, &NxSprite::set_clipRect);
    r.field("shader", &NxSprite::shader);
    r.field("_frame", &NxSprite::_frame);
    r.field("_frameCopy", &NxSprite::_frameCopy);
    r.field("_frameGraphic", &NxSprite::_frameGraphic);
    r.field("_facingHorizontalMult", &NxSprite::_facingHorizontalMult);
    r.field("_facingVerticalMult", &NxSprite::_facingVerticalMult);
    r.field("_flashPoint", &NxSprite::_flashPoint);
    r.field("_flashRect", &NxSprite::_flashRect);
    r.field("_flashRect2", &NxSprite::_flashRect2);
    r.field("_flashPointZero", &NxSprite::_flashPointZero);
    r.field("_matrix", &NxSprite::_matrix);
    r.field("_halfSize", &NxSprite::_halfSize);
    r.field("_sinAngle", &NxSprite::_sinAngle);
    r.field("_cosAngle", &NxSprite::_cosAngle);
    r.field("_angleChanged", &NxSprite::_angleChanged);
    // Nothing is stored under this name: reading takes the graphic's bitmap and writing replaces
    // graphic and frames.
    r.computed("pixels", &NxSprite::get_pixels, &NxSprite::set_pixels);
    r.method("destroy", &NxSprite::destroy);
    r.method("update", &NxSprite::update);
    r.method("draw", &NxSprite::draw);
    r.method("initVars", &NxSprite::initVars);
    r.method("isOnScreen", &NxSprite::isOnScreen, rt::defaults(nullptr));
    r.method("set_angle", &NxSprite::set_angle);
    r.method("clone", &NxSprite::clone);
    r.method("loadGraphicFromSprite", &NxSprite::loadGraphicFromSprite);
    r.method("loadGraphic", &NxSprite::loadGraphic, rt::defaults(false, 0, 0, false, std::nullopt));
    // The defaults stand for the trailing arguments, so width and height must still be given.
    r.method("makeGraphic", &NxSprite::makeGraphic, rt::defaults(NxColor(0xFFFFFFFFu), false, std::nullopt));
    r.method("graphicLoaded", &NxSprite::graphicLoaded);
    r.method("updateHitbox", &NxSprite::updateHitbox);
    r.method("resetHelpers", &NxSprite::resetHelpers);
    r.method("drawComplex", &NxSprite::drawComplex);
    r.method("stamp", &NxSprite::stamp, rt::defaults(0, 0));
    r.method("drawFrame", &NxSprite::drawFrame, rt::defaults(false));
    r.method("updateColorTransform", &NxSprite::updateColorTransform);
    r.method("calcFrame", &NxSprite::calcFrame, rt::defaults(false));
    r.method("isSimpleRender", &NxSprite::isSimpleRender, rt::defaults(nullptr));
    r.method("get_pixels", &NxSprite::get_pixels);
    r.method("set_pixels", &NxSprite::set_pixels);
    r.method("set_frame", &NxSprite::set_frame);
    r.method("set_alpha", &NxSprite::set_alpha);
    r.method("set_color", &NxSprite::set_color);
    r.method("set_graphic", &NxSprite::set_graphic);
    r.method("set_clipRect", &NxSprite::set_clipRect);
    r.method("set_frames", &NxSprite::set_frames);
    r.method("set_flipX", &NxSprite::set_flipX);
    r.method("set_flipY", &NxSprite::set_flipY);
    r.method("setGraphicSize", &NxSprite::setGraphicSize, rt::defaults(0, 0));
    r.method("updateAnimation", &NxSprite::updateAnimation);
    r.method("checkEmptyFrame", &NxSprite::checkEmptyFrame);
    r.method("drawSimple", &NxSprite::drawSimple);
    r.method("centerOffsets", &NxSprite::centerOffsets, rt::defaults(false));
    r.method("updateFramePixels", &NxSprite::updateFramePixels);
    r.method("getGraphicMidpoint", &NxSprite::getGraphicMidpoint, rt::defaults(nullptr));
    r.method("isSimpleRenderBlit", &NxSprite::isSimpleRenderBlit, rt::defaults(nullptr));
    r.method("set_antialiasing", &NxSprite::set_antialiasing);
    r.method("set_useFramePixels", &NxSprite::set_useFramePixels);
    r.factory();
}
