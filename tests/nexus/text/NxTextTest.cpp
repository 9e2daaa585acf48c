/*
 * Checks a text sprite against its own text field: how the field's measurements set the size of
 * the graphic, which setters ask for a new drawing through _regen, and what becomes of the graphic
 * on empty text, on a redraw and on destroy. A test makes its sprite through the fixture, which
 * has put the default font file in the asset library, then changes it with setters. Where the
 * picture matters after a change, regenGraphic or draw is called first to bring it up to date.
 * Alignment names are checked without a sprite.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "nexus/system/NxAssets.h"
#include "nexus/text/NxText.h"
#include "nexus/text/NxTextAlign.h"
#include "runtime/Reflect.h"
#include "tests/nexus/text/TextFixture.h"

using display::TextFormatAlign;

class NxTextTest : public TextFixture {};

TEST_F(NxTextTest, NoTextIsOneSpaceAndOneLineHigh) {
    auto t = make<NxText>();
    EXPECT_EQ(t->text, "");
    // The sprite's text stays empty while its field holds one space, so there is still a line to
    // measure and the height stays above 0.
    EXPECT_EQ(t->textField->get_text(), " ");
    ASSERT_TRUE(t->graphic);
    EXPECT_EQ(t->graphic->width, rt::floatToInt(t->textField->get_width()));
    EXPECT_GT(t->textField->get_textHeight(), 0);
    EXPECT_EQ(t->graphic->height, rt::floatToInt(t->textField->get_textHeight() + 4));
    EXPECT_EQ(t->textField->get_numLines(), 1);
    EXPECT_FALSE(t->_regen);
    t->destroy();
}

TEST_F(NxTextTest, FieldWidthZeroSizesToTheTextAndAWidthWraps) {
    const std::string words = "the quick brown fox jumps over the lazy dog again and again";
    auto automatic = make<NxText>(0, 0, 0, words);
    EXPECT_EQ(automatic->textField->get_numLines(), 1);
    EXPECT_GT(automatic->get_width(), 200);
    EXPECT_EQ(automatic->graphic->width, rt::floatToInt(automatic->textField->get_width()));

    auto fixed = make<NxText>(0, 0, 200, words);
    EXPECT_GT(fixed->textField->get_numLines(), 1);
    // With a width given, the graphic takes that width whatever the wrapped lines measure; the
    // height still comes from the text, plus 4.
    EXPECT_EQ(fixed->graphic->width, 200);
    EXPECT_EQ(fixed->graphic->height, rt::floatToInt(fixed->textField->get_textHeight() + 4));
    automatic->destroy();
    fixed->destroy();
}

// A text taller or wider than a bitmap can be gets a graphic clamped to that size, as the
// text field clamps its raster, rather than an error from the constructor or the draw.
TEST_F(NxTextTest, ATextLargerThanABitmapIsClamped) {
    std::string tall;
    for (int i = 0; i < 1500; ++i)
        tall += "line\n";
    const std::string wide(3000, 'W');
    for (const std::string& text : {tall, wide}) {
        SCOPED_TRACE(text.size());
        Ref<NxText> t;
        ASSERT_NO_THROW(t = make<NxText>(0, 0, 0, text, 16));
        ASSERT_TRUE(t->graphic);
        EXPECT_LE(t->graphic->width, display::BitmapData::MAX_SIZE);
        EXPECT_LE(t->graphic->height, display::BitmapData::MAX_SIZE);
        // One side must sit exactly on the limit, which also shows that the text really was too
        // large to fit.
        EXPECT_EQ(std::max(t->graphic->width, t->graphic->height), display::BitmapData::MAX_SIZE);
        // Going back to a short text must bring the graphic down again, so the clamped size does
        // not stick.
        t->set_text("short");
        EXPECT_NO_THROW(t->regenGraphic());
        EXPECT_LT(t->graphic->height, 100);
        t->destroy();
    }
}

TEST_F(NxTextTest, OnlyChangesThatMatterAskForRegeneration) {
    struct Case {
        const char* name;
        std::function<void(NxText&)> change;
        bool regen;
    };
    const Case cases[] = {
        {"same text", [](NxText& t) { t.set_text("abc"); }, false},
        {"other text", [](NxText& t) { t.set_text("abd"); }, true},
        {"border size without a style", [](NxText& t) { t.set_borderSize(4); }, false},
        {"border colour without a style", [](NxText& t) { t.set_borderColor(0xff00ff00u); }, false},
        {"border quality without a style", [](NxText& t) { t.set_borderQuality(0.5); }, false},
        {"same colour, other alpha", [](NxText& t) { t.set_color(0x00ffffffu); }, false},
        {"border style", [](NxText& t) { t.set_borderStyle(NxTextBorderStyle::SHADOW); }, true},
        {"size", [](NxText& t) { t.set_size(16); }, true},
        {"bold", [](NxText& t) { t.set_bold(true); }, true},
        {"same bold", [](NxText& t) { t.set_bold(false); }, false},
    };
    for (const Case& c : cases) {
        auto t = make<NxText>(0, 0, 0, std::string("abc"));
        // Drawing first lowers _regen, so its state after the change comes from the change alone.
        t->regenGraphic();
        const NxColor colorBefore = t->color;
        c.change(*t);
        EXPECT_EQ(t->_regen, c.regen) << c.name;
        if (std::string(c.name) == "same colour, other alpha") {
            // 0x00ffffff differs from the colour before in alpha alone; the setter must ignore it
            // and not store the new alpha.
            EXPECT_EQ(t->color.value, colorBefore.value);
        }
        t->destroy();
    }
}

TEST_F(NxTextTest, BorderQualityIsClampedToZeroOne) {
    auto t = make<NxText>();
    const std::pair<Float, Float> cases[] = {{2, 1}, {-1, 0}, {0.25, 0.25}};
    for (auto [given, stored] : cases) {
        t->set_borderQuality(given);
        EXPECT_EQ(t->borderQuality, stored) << given;
    }
    rt::Reflect::setProperty(Ref<rt::Object>(t), "borderQuality",
                             rt::Dynamic(3.0)); // by name through the setter
    EXPECT_EQ(t->borderQuality, 1);
    t->destroy();
}

TEST_F(NxTextTest, AlignmentNames) {
    EXPECT_EQ(NxTextAlign::toDisplay(std::string("middle")), TextFormatAlign::LEFT);
    EXPECT_EQ(NxTextAlign::toDisplay(std::nullopt), TextFormatAlign::LEFT);
    EXPECT_EQ(NxTextAlign::toDisplay(std::string("center")), TextFormatAlign::CENTER);
    EXPECT_EQ(NxTextAlign::toDisplay(std::string("justify")), TextFormatAlign::JUSTIFY);
    EXPECT_EQ(NxTextAlign::toDisplay(std::string("right")), TextFormatAlign::RIGHT);
    EXPECT_EQ(NxTextAlign::fromDisplay(std::nullopt), "left");
    EXPECT_EQ(NxTextAlign::fromDisplay(TextFormatAlign::RIGHT), "right");
}

TEST_F(NxTextTest, SetFormatDefaultsAndBorderAlpha) {
    auto t = make<NxText>(0, 0, 0, std::string("abc"));
    // Three properties are moved off their defaults first: setFormat without arguments puts the
    // border style and size back but leaves the alignment.
    t->set_alignment(std::string("right"));
    t->set_borderStyle(NxTextBorderStyle::OUTLINE);
    t->set_borderSize(3);
    t->setFormat();
    EXPECT_EQ(t->_defaultFormat->color, 0xFFFFFF);
    EXPECT_EQ(t->_defaultFormat->size, 8);
    EXPECT_EQ(t->_defaultFormat->font, NxAssets::FONT_DEFAULT);
    EXPECT_EQ(t->_defaultFormat->align, TextFormatAlign::RIGHT); // kept: no alignment given
    EXPECT_EQ(t->borderStyle, NxTextBorderStyle::NONE);
    EXPECT_EQ(t->borderSize, 1);
    EXPECT_TRUE(t->_hasBorderAlpha);
    // An opaque border colour lowers _hasBorderAlpha, which the default border colour raised.
    t->setFormat(std::nullopt, 8, 0xffffffffu, std::nullopt, NxTextBorderStyle::OUTLINE, 0xff000000u);
    EXPECT_FALSE(t->_hasBorderAlpha);
    t->destroy();
}

TEST_F(NxTextTest, EmptyTextKeepsTheHeightAndClearsThePicture) {
    auto t = make<NxText>(0, 0, 100, std::string("Hi"));
    t->regenGraphic();
    const Int height = t->graphic->height;
    const Ref<NxGraphic> before = t->graphic;
    // Counts pixels whose alpha byte, left over by the shift, is not 0, so that the clearing below
    // has something to clear.
    Int inked = 0;
    for (Int y = 0; y < height; ++y)
        for (Int x = 0; x < 100; ++x)
            if (t->graphic->bitmap->getPixel32(x, y) >> 24) ++inked;
    EXPECT_GT(inked, 0);

    t->set_text("");
    t->regenGraphic();
    EXPECT_EQ(t->graphic, before); // same size: the bitmap is reused
    EXPECT_EQ(t->graphic->height, height);
    for (Int y = 0; y < height; ++y)
        for (Int x = 0; x < 100; ++x)
            ASSERT_EQ(t->graphic->bitmap->getPixel32(x, y), 0u) << x << "," << y;
    t->destroy();
}

TEST_F(NxTextTest, FramesGivenByHandSurviveTheNextDraw) {
    auto t = make<NxText>(0, 0, 0, std::string("abc"));
    // The new text leaves a drawing due; makeGraphic must cancel it, or draw would replace the red
    // frame with a picture of the text.
    t->set_text("other");
    t->makeGraphic(5, 7, 0xffff0000u);
    const Ref<NxGraphic> mine = t->graphic;
    t->draw();
    EXPECT_EQ(t->graphic, mine);
    EXPECT_EQ(t->graphic->width, 5);
    EXPECT_EQ(t->graphic->bitmap->getPixel32(2, 2), 0xffff0000u);
    t->destroy();
}

TEST_F(NxTextTest, FractionalFieldWidthMakesANewGraphicEachTimeAndReleasesTheOld) {
    auto t = make<NxText>(0, 0, 100.5, std::string("abc"));
    // Holding the old graphic keeps its address from being used again, so the comparison with the
    // new one means something.
    const Ref<NxGraphic> first = t->graphic;
    ASSERT_TRUE(first && first->key);
    const std::string firstKey = *first->key;
    t->set_text("abd");
    t->regenGraphic();
    EXPECT_NE(t->graphic, first);
    // The width is cut from 100.5 to 100, so it cannot match the field's width, and the reuse that
    // equal sizes allow does not happen.
    EXPECT_EQ(t->graphic->width, 100);
    EXPECT_FALSE(NxG::bitmap->hasGraphic(firstKey));
    t->destroy();
}

TEST_F(NxTextTest, DestroyGivesTheShadowPointBack) {
    auto t = make<NxText>();
    t->destroy();
    // The test's own reference keeps the object alive after destroy, so its setters and getters
    // must cope with having no field.
    EXPECT_EQ(t->shadowOffset, nullptr);
    EXPECT_EQ(t->textField, nullptr);
    EXPECT_EQ(t->get_fieldWidth(), 0);
    t->set_text("after"); // no field: stored only
    EXPECT_EQ(t->text, "after");
}
