// Sprites: loading and cutting graphics, the default image, size and hitbox, the clip
// rectangle, sharing of cached graphics and their use counts, cloning, stamping, the colour
// transform and access to the sprite's fields by name.
#include "nexus/NxSprite.h"

#include <cmath>

#include "nexus/NxCamera.h"
#include "nexus/NxSpriteInterface.h"
#include "nexus/graphics/frames/NxAtlasFrames.h"
#include "runtime/Error.h"
#include "tests/nexus/SpriteFixture.h"

namespace {

// Colours hold alpha, red, green and blue from the top byte down. Read as a signed 32-bit number
// this one is -65536, which is how it appears in graphic keys.
constexpr uint32_t kRed = 0xffff0000u;
constexpr uint32_t kBlue = 0xff0000ffu;

// Adds images whose sizes make the cutting rules visible: wide and tall hold three 100 x 100 tiles
// across and down, and strip holds two tiles of 32 x 20.
class NxSpriteTest : public SpriteFixture {
protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        addImage("assets/images/wide.png", 300, 100);
        addImage("assets/images/tall.png", 100, 300);
        addImage("assets/images/strip.png", 64, 20);
        // Unlike the generated images this one is read from the build directory, so the default
        // image has to exist there for the fallback test to pass.
        library->add(NxSprite::DEFAULT_IMAGE, std::string(TUVOLO_BUILD_DIR) + "/" + NxSprite::DEFAULT_IMAGE,
                     display::AssetType::IMAGE);
    }

    void addImage(const std::string& id, Int width, Int height) {
        // The id doubles as the file path, so the library finds the image where it was just
        // written.
        write(id, make<display::BitmapData>(width, height, true, 0xff336699u)->encodePNG());
        library->add(id, id, display::AssetType::IMAGE);
    }
};

TEST_F(NxSpriteTest, LoadGraphicCutsTilesOrShowsTheWholeImage) {
    struct Case {
        const char* image;
        Bool animated;
        Int width, height;
        Int frameWidth, frameHeight, numFrames;
    };
    // With no size given, an animated sheet is cut into squares on its shorter side: 300 x 100
    // gives three tiles of 100 x 100. A height of 0 beside a width of 32 takes the image's own
    // height of 20. A sheet that is not animated ignores the 50 x 50 and stays whole.
    const Case cases[] = {
        {"assets/images/wide.png", true, 0, 0, 100, 100, 3},
        {"assets/images/tall.png", true, 0, 0, 100, 100, 3},
        {"assets/images/wide.png", false, 50, 50, 300, 100, 1},
        {"assets/images/strip.png", true, 32, 0, 32, 20, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.image) + (c.animated ? " animated" : ""));
        auto sprite = make<NxSprite>();
        EXPECT_EQ(sprite->loadGraphic(rt::Dynamic(std::string(c.image)), c.animated, c.width, c.height),
                  sprite.get());
        EXPECT_EQ(sprite->frameWidth, c.frameWidth);
        EXPECT_EQ(sprite->frameHeight, c.frameHeight);
        EXPECT_EQ(sprite->numFrames, c.numFrames);
        EXPECT_EQ(sprite->get_width(), c.frameWidth);
        EXPECT_EQ(sprite->origin->x, c.frameWidth / 2.0);
        EXPECT_EQ(sprite->graphic->get_useCount(), 1);
        EXPECT_EQ(sprite->frame, sprite->frames->frames->front());
        ASSERT_TRUE(sprite->_frame);
        EXPECT_EQ(sprite->_frame, sprite->frame); // drawn as it is: no clip rectangle, no copy
        // Gives up the use of the graphic, so that the third case, which loads wide.png again,
        // also finds a use count of 1.
        sprite->destroy();
    }
}

TEST_F(NxSpriteTest, UnloadableSourceLeavesTheSpriteAsItWas) {
    auto sprite = make<NxSprite>(0, 0, rt::Dynamic(std::string("assets/images/wide.png")));
    // Compared by identity afterwards, because a failed load must keep the very same graphic and
    // not reload or clear it.
    Ref<NxGraphic> before = sprite->graphic;
    sprite->loadGraphic(rt::Dynamic(std::string("assets/images/missing.png")));
    EXPECT_EQ(sprite->graphic, before);
    EXPECT_EQ(sprite->frameWidth, 300);
}

TEST_F(NxSpriteTest, NeverGivenAGraphicShowsTheDefaultImage) {
    auto sprite = make<NxSprite>(5, 6);
    // Construction without a graphic loads nothing. The default image is fetched by calcFrame,
    // when a frame is first needed.
    EXPECT_FALSE(sprite->_frame);
    EXPECT_FALSE(sprite->graphic);
    sprite->calcFrame();
    ASSERT_TRUE(sprite->graphic);
    EXPECT_EQ(sprite->graphic->key, std::optional<std::string>(NxSprite::DEFAULT_IMAGE));
    EXPECT_EQ(sprite->numFrames, 1);
    EXPECT_EQ(sprite->frameWidth, sprite->graphic->width);
    EXPECT_GT(sprite->frameWidth, 0);
    EXPECT_TRUE(sprite->_frame);
}

TEST_F(NxSpriteTest, SetGraphicSizeKeepsTheAspectAndLeavesTheHitbox) {
    struct Case {
        Int width, height;
        Float scaleX, scaleY;
    };
    // A size of 0 or less follows the scale of the other axis: 200 on a frame 100 wide gives 2,
    // and the height takes 2 as well. With both at 0 or below the scale stays 1. Two positive
    // sizes stretch each axis alone, so 50 x 100 on a 100 x 50 frame gives 0.5 and 2.
    const Case cases[] = {{200, 0, 2, 2}, {0, 100, 2, 2}, {0, 0, 1, 1}, {50, 100, 0.5, 2}, {-5, -1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        auto sprite = make<NxSprite>();
        sprite->makeGraphic(100, 50, kRed);
        sprite->setGraphicSize(c.width, c.height);
        EXPECT_EQ(sprite->scale->x, c.scaleX);
        EXPECT_EQ(sprite->scale->y, c.scaleY);
        EXPECT_EQ(sprite->get_width(), 100);
        EXPECT_EQ(sprite->get_height(), 50);
        // Until this call the hitbox keeps the frame's size, so code that scales a sprite has to
        // ask for the new hitbox itself.
        sprite->updateHitbox();
        EXPECT_EQ(sprite->get_width(), 100 * c.scaleX);
        sprite->destroy();
    }
}

TEST_F(NxSpriteTest, UpdateHitboxAndCenterOffsets) {
    auto sprite = make<NxSprite>(10, 20);
    sprite->makeGraphic(10, 10, kRed);
    // The hitbox uses the size of the scale without its sign: 10 x 2 gives a width of 20. The
    // offset is minus half the growth, -(20 - 10) / 2 = -5, and the origin stays at the centre of
    // the unscaled frame.
    sprite->scale->set(-2, 1);
    sprite->updateHitbox();
    EXPECT_EQ(sprite->get_width(), 20);
    EXPECT_EQ(sprite->get_height(), 10);
    EXPECT_EQ(sprite->offset->x, -5);
    EXPECT_EQ(sprite->offset->y, 0);
    EXPECT_EQ(sprite->origin->x, 5);
    EXPECT_EQ(sprite->origin->y, 5);

    // The offset becomes half the difference between frame and hitbox: (10 - 20) / 2 = -5 across
    // and (10 - 4) / 2 = 3 down. Passing true also moves the position by that offset, from 10, 20
    // to 5, 23.
    sprite->set_height(4);
    sprite->centerOffsets(true);
    EXPECT_EQ(sprite->offset->x, -5);
    EXPECT_EQ(sprite->offset->y, 3);
    EXPECT_EQ(sprite->x, 5);
    EXPECT_EQ(sprite->y, 23);
}

TEST_F(NxSpriteTest, ClipRectIsRoundedInPlaceAndClipsTheDrawnCopy) {
    auto sprite = make<NxSprite>();
    sprite->makeGraphic(20, 20, kRed);
    NxRect* rect = NxRect::get(0.4, 0.6, 10.5, 9.49);
    // The sprite keeps the caller's own rectangle and rounds its four values in place, so the
    // caller sees 0.4, 0.6, 10.5 and 9.49 turn into 0, 1, 11 and 9.
    EXPECT_EQ(sprite->set_clipRect(rect), rect);
    EXPECT_EQ(sprite->clipRect, rect);
    EXPECT_EQ(rect->x, 0);
    EXPECT_EQ(rect->y, 1);
    EXPECT_EQ(rect->width, 11);
    EXPECT_EQ(rect->height, 9);
    EXPECT_EQ(sprite->_frame->frame->width, 11);
    EXPECT_EQ(sprite->_frame->frame->height, 9);
    EXPECT_EQ(sprite->frame->frame->width, 20); // the shared frame is untouched

    // Null takes the clipping away, and the drawn frame is back at the full 20.
    sprite->set_clipRect(nullptr);
    EXPECT_EQ(sprite->_frame->frame->width, 20);
    sprite->destroy();
    // The rectangle goes back to its pool after the sprite is destroyed, since the sprite pointed
    // at this same object while it was clipped.
    rect->put();
}

// Records what the frame setter is handed, to see the fallbacks of out-of-range indices.
class RecordingSprite : public NxSprite {
public:
    std::vector<Ref<NxFrame>> handed;
    Ref<NxFrame> set_frame(const Ref<NxFrame>& value) override {
        // Recorded before the base setter runs, because that setter replaces a null with the first
        // frame and would hide what it was handed.
        handed.push_back(value);
        return NxSprite::set_frame(value);
    }
};

TEST_F(NxSpriteTest, ClipRectWithAnIndexOutsideTheListHandsNoFrame) {
    auto sprite = make<RecordingSprite>();
    sprite->loadGraphic(rt::Dynamic(std::string("assets/images/wide.png")), true);
    sprite->animation->frameIndex = 7; // a raw write past the 3 frames
    // Loading has already gone through the setter, so the list is emptied to leave only the call
    // made by set_clipRect.
    sprite->handed.clear();
    NxRect* rect = NxRect::get(0, 0, 10, 10);
    sprite->set_clipRect(rect);
    ASSERT_EQ(sprite->handed.size(), 1u);
    EXPECT_FALSE(sprite->handed[0]);
    EXPECT_EQ(sprite->frame, sprite->frames->frames->front()); // the setter's own fallback
    sprite->destroy();
    rect->put();
}

// A sheet cut again the same way reuses the first cutting, and the size point taken for the
// second cut goes back to its pool instead of staying in use.
TEST_F(NxSpriteTest, ASheetCutAgainGivesItsSizePointBack) {
    auto first = make<NxSprite>();
    first->loadGraphic(rt::Dynamic(std::string("assets/images/wide.png")), true);
    const int inUse = NxPoint::_pool.inUse();
    auto second = make<NxSprite>(); // its own points are taken before the count
    const int withSecond = NxPoint::_pool.inUse();
    second->loadGraphic(rt::Dynamic(std::string("assets/images/wide.png")), true);
    EXPECT_EQ(second->frames, first->frames);
    // A size point kept by the second cut would make this count one higher.
    EXPECT_EQ(NxPoint::_pool.inUse(), withSecond);
    second->destroy();
    EXPECT_EQ(NxPoint::_pool.inUse(), inUse);
    first->destroy();
}

TEST_F(NxSpriteTest, MadeGraphicsAreSharedByKeyWithUseCounts) {
    auto a = make<NxSprite>();
    auto b = make<NxSprite>();
    auto c = make<NxSprite>();
    // The same size and colour give the same key, so a and b share one graphic with two uses. The
    // last argument asks for a unique graphic, which gives c its own in spite of equal size and
    // colour.
    a->makeGraphic(10, 10, kRed);
    b->makeGraphic(10, 10, kRed);
    c->makeGraphic(10, 10, kRed, true);
    EXPECT_EQ(a->graphic, b->graphic);
    EXPECT_EQ(a->graphic->key, std::optional<std::string>("10x10:-65536"));
    EXPECT_EQ(a->graphic->get_useCount(), 2);
    EXPECT_NE(c->graphic, a->graphic);
    EXPECT_EQ(c->graphic->get_useCount(), 1);

    // Setting the graphic a sprite already has must neither add a use nor lose one, so the count
    // stays at 2.
    a->set_graphic(a->graphic);
    EXPECT_EQ(a->graphic->get_useCount(), 2);

    // This reference keeps the object readable after the sprites let go. It does not count as a
    // use, so the graphic is still released when b is destroyed.
    Ref<NxGraphic> shared = a->graphic;
    a->destroy();
    EXPECT_EQ(shared->get_useCount(), 1);
    EXPECT_FALSE(a->graphic);
    b->destroy();
    EXPECT_TRUE(destroyed(shared)); // last user gone: released from the cache
    EXPECT_FALSE(NxG::bitmap->hasGraphic("10x10:-65536"));
    c->destroy();
}

TEST_F(NxSpriteTest, PixelsFindOrCacheTheirGraphic) {
    auto a = make<NxSprite>();
    auto bitmap = make<display::BitmapData>(8, 4, true, kBlue);
    EXPECT_EQ(a->set_pixels(bitmap), bitmap);
    ASSERT_TRUE(a->graphic);
    EXPECT_EQ(a->get_pixels(), bitmap);
    EXPECT_EQ(a->frameWidth, 8);
    auto b = make<NxSprite>();
    // The second sprite is given the same bitmap and finds the graphic cached for it, so the two
    // share it instead of wrapping the bitmap twice.
    b->set_pixels(bitmap);
    EXPECT_EQ(b->graphic, a->graphic);
    EXPECT_EQ(a->graphic->get_useCount(), 2);
    a->destroy();
    b->destroy();
}

TEST_F(NxSpriteTest, CloneSharesFramesAndAnimationsButNotPlacement) {
    auto source = make<NxSprite>(100, 50);
    source->loadGraphic(rt::Dynamic(std::string("assets/images/wide.png")), true);
    source->scale->set(2, 2);
    source->set_color(kRed);
    // The list starts at frame 2, so a frameIndex of 2 on the clone shows that the playing
    // animation was carried over and not left at frame 0.
    source->animation->add("walk", rt::newArray<Int>({2, 1, 0}), 12);
    source->animation->play("walk");

    Ref<NxSprite> copy = source->clone();
    // Position, scale and colour are those of a new sprite, not the 100, 50, the doubled scale and
    // the red of the source.
    EXPECT_EQ(copy->x, 0);
    EXPECT_EQ(copy->y, 0);
    EXPECT_EQ(copy->scale->x, 1);
    EXPECT_EQ(copy->color.value, 0xffffff);
    EXPECT_EQ(copy->frames, source->frames);
    EXPECT_EQ(copy->graphic->get_useCount(), 2);
    EXPECT_EQ(copy->animation->getNameList(), std::vector<std::string>{"walk"});
    EXPECT_EQ(copy->animation->get_name(), std::optional<std::string>("walk"));
    EXPECT_EQ(copy->animation->frameIndex, 2);
    EXPECT_EQ(copy->animation->getByName("walk")->frames, source->animation->getByName("walk")->frames);
    copy->destroy();
    source->destroy();
}

TEST_F(NxSpriteTest, StampPaintsIntoTheSharedGraphic) {
    for (Bool simple : {false, true}) {
        SCOPED_TRACE(simple ? "copied" : "drawn through the matrix");
        // An empty cache gives each round an unpainted bitmap under the shared key, so paint from
        // the first round cannot satisfy the second.
        NxG::bitmap->reset();
        auto target = make<NxSprite>();
        auto sharer = make<NxSprite>();
        auto brush = make<NxSprite>();
        target->makeGraphic(10, 10, kRed);
        sharer->makeGraphic(10, 10, kRed);
        brush->makeGraphic(2, 2, kBlue);
        if (simple) target->pixelPerfectRender = true;
        target->stamp(brush, 3, 4);
        // Read through the sprite that was never stamped, which shows that stamping changes every
        // sprite on the same graphic. The 2 x 2 brush at 3, 4 covers columns 3 to 4 and rows 4 to
        // 5, and the two red checks lie just outside it.
        const auto& pixels = *sharer->get_pixels();
        EXPECT_EQ(pixels.getPixel32(3, 4), kBlue);
        EXPECT_EQ(pixels.getPixel32(4, 5), kBlue);
        EXPECT_EQ(pixels.getPixel32(5, 5), kRed);
        EXPECT_EQ(pixels.getPixel32(2, 4), kRed);
        target->destroy();
        sharer->destroy();
        brush->destroy();
    }
}

TEST_F(NxSpriteTest, StampWithoutGraphicsIsRefused) {
    auto withGraphic = make<NxSprite>();
    withGraphic->makeGraphic(4, 4, kRed);
    auto empty = make<NxSprite>();
    const std::string text = "Cannot stamp to or from a NxSprite with no graphics.";
    // A target without a graphic and a missing brush are both refused with the same text, before
    // the target's pixels are touched.
    EXPECT_EQ(errorOf([&] { empty->stamp(withGraphic); }), text);
    EXPECT_EQ(errorOf([&] { withGraphic->stamp(nullptr); }), text);
    EXPECT_EQ(withGraphic->get_pixels()->getPixel32(0, 0), kRed);
    withGraphic->destroy();
}

TEST_F(NxSpriteTest, ColorTransformFollowsColorAndAlpha) {
    struct Case {
        NxColor color;
        Float alpha;
        Bool used;
        Float red, green, blue, alphaMultiplier;
    };
    // The transform is in use as soon as the colour differs from 0xffffff or alpha from 1. Each
    // channel is divided by 255, so 0x336699 gives 0.2, 0.4 and 0.6. Alpha goes only into its own
    // multiplier and does not darken the colours.
    const Case cases[] = {
        {0xffffff, 1, false, 1, 1, 1, 1},
        {0xff0000, 1, true, 1, 0, 0, 1},
        {0xff0000, 0.25, true, 1, 0, 0, 0.25},
        {0xffffff, 0.5, true, 1, 1, 1, 0.5},
        {0xffffffffu, 1, true, 1, 1, 1, 1}, // an alpha byte counts as a tint
        {0x336699, 1, true, 0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.color.value << " alpha " << c.alpha);
        auto sprite = make<NxSprite>();
        sprite->set_color(c.color);
        sprite->set_alpha(c.alpha);
        EXPECT_EQ(sprite->useColorTransform, c.used);
        EXPECT_DOUBLE_EQ(sprite->colorTransform->redMultiplier, c.red);
        EXPECT_DOUBLE_EQ(sprite->colorTransform->greenMultiplier, c.green);
        EXPECT_DOUBLE_EQ(sprite->colorTransform->blueMultiplier, c.blue);
        EXPECT_DOUBLE_EQ(sprite->colorTransform->alphaMultiplier, c.alphaMultiplier);
        sprite->destroy();
    }
}

TEST_F(NxSpriteTest, AlphaIsClampedAndAnUnchangedValueLeavesDirty) {
    auto sprite = make<NxSprite>();
    EXPECT_EQ(sprite->set_alpha(1.5), 1);
    EXPECT_EQ(sprite->alpha, 1);
    EXPECT_EQ(sprite->set_alpha(-2), 0);
    EXPECT_EQ(sprite->alpha, 0);
    // Cleared by hand so that the next setters show whether they raise it. Alpha is already 0
    // after the clamped -2 and the colour is still the default, so neither call counts as a
    // change.
    sprite->dirty = false;
    sprite->set_alpha(0);
    EXPECT_FALSE(sprite->dirty);
    sprite->set_color(0xffffff);
    EXPECT_FALSE(sprite->dirty);
    sprite->set_alpha(0.5);
    EXPECT_TRUE(sprite->dirty);
}

TEST_F(NxSpriteTest, FlipsMarkDirtyAndSetTheFacingInTheTilePath) {
    auto sprite = make<NxSprite>();
    sprite->dirty = false;
    sprite->set_flipX(false);
    EXPECT_FALSE(sprite->dirty);
    sprite->set_flipX(true);
    sprite->set_flipY(true);
    EXPECT_TRUE(sprite->dirty);
    // A flip is stored as a factor of -1 on its axis, which the tile path can use without
    // repainting the frame.
    EXPECT_EQ(sprite->_facingHorizontalMult, -1);
    EXPECT_EQ(sprite->_facingVerticalMult, -1);
}

TEST_F(NxSpriteTest, FramePixelsShowTheFlippedTintedFrame) {
    auto bitmap = make<display::BitmapData>(2, 1, true, 0xff00ff00u);
    // The left pixel is white and the right one green, so mirroring shows in which side is lit and
    // the tint in which channels survive.
    bitmap->setPixel32(0, 0, 0xffffffffu);
    auto sprite = make<NxSprite>();
    sprite->set_pixels(bitmap);
    sprite->set_flipX(true);
    sprite->set_color(0xff0000);
    // Repaints framePixels with flip and tint applied, then clears dirty. The red tint multiplies
    // green by 0, so the green pixel turns into opaque black.
    sprite->drawFrame();
    ASSERT_TRUE(sprite->framePixels);
    EXPECT_EQ(sprite->framePixels->getPixel32(1, 0), 0xffff0000u); // white, tinted red, mirrored
    EXPECT_EQ(sprite->framePixels->getPixel32(0, 0), 0xff000000u); // green under a red tint
    EXPECT_FALSE(sprite->dirty);

    sprite->set_useFramePixels(true); // the tile path then draws the repainted bitmap
    ASSERT_TRUE(sprite->_frameGraphic);
    EXPECT_EQ(sprite->_frame->parent, sprite->_frameGraphic.get());
    // A new frame drops the repainted graphic, and its bitmap with it; the next paint
    // starts on a fresh bitmap.
    sprite->set_frame(sprite->frame);
    EXPECT_FALSE(sprite->_frameGraphic);
    sprite->drawFrame();
    ASSERT_TRUE(sprite->framePixels);
    EXPECT_EQ(sprite->framePixels->getPixel32(1, 0), 0xffff0000u);
    EXPECT_TRUE(sprite->_frameGraphic);
    sprite->destroy();
}

TEST_F(NxSpriteTest, FieldsAreReachedByNameThroughTheirSetters) {
    auto sprite = make<NxSprite>();
    sprite->makeGraphic(10, 10, kRed);
    Ref<rt::Object> object = sprite;
    // The write goes through the setter, which clamps 2 to 1. A plain store would leave alpha at 2
    // and the colour transform unchanged.
    EXPECT_TRUE(rt::Reflect::setProperty(object, "alpha", rt::Dynamic(2.0)));
    EXPECT_EQ(sprite->alpha, 1);
    rt::Reflect::setProperty(object, "color", rt::Dynamic(Int(0x00ff00)));
    EXPECT_TRUE(sprite->useColorTransform);
    EXPECT_EQ(sprite->colorTransform->redMultiplier, 0);
    rt::Reflect::setProperty(object, "flipX", rt::Dynamic(true));
    EXPECT_EQ(sprite->_facingHorizontalMult, -1);
    // The blend mode is given by its text name here and has to arrive as the enum value.
    rt::Reflect::setProperty(object, "blend", rt::Dynamic(std::string("add")));
    EXPECT_EQ(sprite->blend, std::optional<display::BlendMode>(display::BlendMode::ADD));
    rt::Reflect::setProperty(object, "angle", rt::Dynamic(30.0));
    EXPECT_EQ(sprite->angle, 30);
    for (const char* name : {"x", "y", "scale", "origin", "offset", "frameWidth", "animation", "flipY"})
        EXPECT_FALSE(rt::Reflect::getProperty(object, name).isNull()) << name;
    auto scale = rt::Reflect::getProperty(object, "scale").as<NxPoint>();
    ASSERT_TRUE(scale);
    // Reflection hands out the sprite's live scale point and not a copy, so changing the result
    // changes the sprite.
    EXPECT_EQ(scale.get(), sprite->scale);
    EXPECT_TRUE(rt::Reflect::create("nexus.NxSprite"));
    sprite->destroy();
}

TEST_F(NxSpriteTest, OnScreenTestUsesTheFrameOrARotationSquare) {
    auto camera = make<NxCamera>();
    // Sets the visible area directly to 0 to 100 on both axes, so the table's positions can be
    // read against plain numbers.
    camera->viewOffsetX = 0;
    camera->viewOffsetWidth = 100;
    camera->viewOffsetY = 0;
    camera->viewOffsetHeight = 100;
    struct Case {
        const char* what;
        Float x, angle, scale;
        Bool onScreen;
    };
    // A 100 x 100 frame; rotated or scaled it is tested as a square of side 2 x 50 x sqrt(2)
    // about its origin, reaching 20.71 past each side of the frame.
    const Case cases[] = {
        {"right edge on the view's left edge", -100, 0, 1, false},
        {"one pixel further right", -99, 0, 1, true},
        {"rotated, square still reaching in", -120, 45, 1, true},
        {"rotated, square just outside", -121, 45, 1, false},
        {"scaled like a rotation", -120, 0, 0.999, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sprite = make<NxSprite>(c.x, 0);
        sprite->makeGraphic(100, 100, kRed);
        sprite->set_angle(c.angle);
        sprite->scale->set(c.scale, c.scale);
        // Unrotated at -100 the right edge lies exactly on 0, and touching does not count. Rotated
        // at -120 the square reaches -120 + 100 + 20.71 = 0.71 and is seen, while at -121 it ends
        // at -0.29 and is not. A scale of 0.999 takes the square path too, although the sprite got
        // smaller.
        EXPECT_EQ(sprite->isOnScreen(camera), c.onScreen);
        sprite->destroy();
    }
    camera->destroy();
}

TEST_F(NxSpriteTest, ADestroyedSpriteIsSafeToLoadAgain) {
    auto sprite = make<NxSprite>();
    sprite->makeGraphic(4, 4, kRed);
    Ref<NxGraphic> graphic = sprite->graphic;
    sprite->destroy();
    // A second destroy has to be harmless, with no use given up twice on a graphic that is already
    // gone.
    sprite->destroy();
    EXPECT_TRUE(destroyed(graphic));
    // The key is the same as before, so this has to build a new graphic and not pick up the
    // destroyed one.
    sprite->makeGraphic(4, 4, kRed);
    sprite->set_frames(nullptr);
}

} // namespace

namespace {
// A widget sprite: its own x setter snaps to whole pixels.
class SnappingWidget : public NxSpriteInterface<> {
public:
    // Names the base setter explicitly, since an unqualified call would come back here without
    // end. The stored and returned value is the rounded one: 10.7 gives 10.
    Float set_x(Float value) override { return NxSpriteInterface::set_x(std::floor(value)); }
};
} // namespace

TEST(INxSprite, CallsThroughTheInterfaceReachTheWidgetsOwnSetters) {
    auto widget = make<SnappingWidget>();
    // The interface reference and the widget are one object, so a write through either must be
    // seen through the other.
    INxSprite& handle = *widget;
    EXPECT_EQ(handle.set_x(10.7), 10);
    EXPECT_EQ(widget->x, 10);
    Ref<NxSprite> sprite = widget;
    sprite->set_x(3.5); // the engine's path reaches the same setter
    EXPECT_EQ(handle.get_x(), 3);
    // The widget overrides only the x setter, so y keeps its fraction.
    handle.set_y(4.5);
    EXPECT_EQ(widget->y, 4.5);
    handle.set_visible(false);
    handle.set_active(false);
    EXPECT_FALSE(widget->visible);
    EXPECT_FALSE(handle.get_active());
    EXPECT_EQ(handle.get_scrollFactor(), widget->scrollFactor);
    // Destroying through the smallest interface still runs the sprite's own destroy, which clears
    // its scrollFactor pointer.
    static_cast<INxDestroyable&>(handle).destroy();
    EXPECT_EQ(widget->scrollFactor, nullptr);
}
