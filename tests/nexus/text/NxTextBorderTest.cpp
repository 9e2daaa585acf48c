/*
 * Checks how bordered text is drawn: where each border pass lands, how a translucent border
 * blends, which characters a format range reaches, and the finished pixels against a stored image.
 * A subclass notes the matrix offset of each draw before passing it on, so one regeneration leaves
 * an ordered list with the border draws first and the text's own draw last. The tests set format
 * and border, regenerate the graphic, and only then read draws, pixels or formats. Each text is
 * destroyed at the end of its use.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "nexus/text/NxText.h"
#include "nexus/text/NxTextFormatRange.h"
#include "platform/display/BitmapData.h"
#include "tests/nexus/text/TextFixture.h"
#include "tests/support/GoldenImage.h"

namespace {

// Records where each draw of the text field lands.
class RecordingText : public NxText {
public:
    // Kept in drawing order, and compared in that order.
    std::vector<std::pair<Float, Float>> draws;
    void drawTextFieldTo(const Ref<display::BitmapData>& bitmap) override {
        draws.emplace_back(_matrix->tx, _matrix->ty);
        NxText::drawTextFieldTo(bitmap);
    }
};

using Offsets = std::vector<std::pair<Float, Float>>;

// Eight places at distance d, clockwise from the top left. The order has to match the drawing
// order, since the lists are compared element by element.
Offsets outlineRing(Float d) {
    return {{-d, -d}, {0, -d}, {d, -d}, {d, 0}, {d, d}, {0, d}, {-d, d}, {-d, 0}};
}

Offsets joined(std::initializer_list<Offsets> parts) {
    Offsets all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

class NxTextBorderTest : public TextFixture {};

TEST_F(NxTextBorderTest, PassesAndTheirPlaces) {
    struct Case {
        const char* name;
        NxTextBorderStyle style;
        Float size, quality;
        Offsets borders; // the text's own draw at (0, 0) follows
    };
    // Size times quality gives the number of passes, cut to a whole number and at least 1, and the
    // size is shared out among them. Size 2 at 1 makes passes at 1 and 2; 3 at 0.5 gives 1.5, so
    // one pass at 3; 1 at 0 still makes one pass at 1.
    const Case cases[] = {
        {"outline 2 at 1", NxTextBorderStyle::OUTLINE, 2, 1, joined({outlineRing(1), outlineRing(2)})},
        {"fast outline 2 at 1",
         NxTextBorderStyle::OUTLINE_FAST,
         2,
         1,
         {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-2, -2}, {2, -2}, {2, 2}, {-2, 2}}},
        {"shadow 2 at 1", NxTextBorderStyle::SHADOW, 2, 1, {{1, 1}, {2, 2}}},
        {"outline 3 at 0.5: one pass of 3", NxTextBorderStyle::OUTLINE, 3, 0.5, outlineRing(3)},
        {"outline 1 at 0: still one pass", NxTextBorderStyle::OUTLINE, 1, 0, outlineRing(1)},
        {"none", NxTextBorderStyle::NONE, 2, 1, {}},
    };
    for (const Case& c : cases) {
        auto t = make<RecordingText>();
        t->set_text("Hello");
        t->setFormat(std::nullopt, 8, 0xffffffffu, std::nullopt, c.style, 0xff000000u);
        t->set_borderSize(c.size);
        t->set_borderQuality(c.quality);
        t->drawFrame(true);
        // Drops the draws of the setup. The changed text then makes regenGraphic draw again, and
        // the list holds that one regeneration.
        t->draws.clear();
        t->set_text("Hellp");
        t->regenGraphic();
        Offsets expected = c.borders;
        expected.emplace_back(0, 0);
        EXPECT_EQ(t->draws, expected) << c.name;
        t->destroy();
    }
}

TEST_F(NxTextBorderTest, TranslucentBorderGoesThroughItsOwnBuffer) {
    auto t = make<RecordingText>(0, 0, 0, std::string("Hello"));
    t->setFormat(std::nullopt, 16, 0xffffffffu, std::nullopt, NxTextBorderStyle::OUTLINE, 0x80ff0000u);
    t->regenGraphic();
    ASSERT_TRUE(t->_borderPixels);
    // The border colour's alpha of 0x80 becomes a multiplier of 128 / 255, about 0.5, applied to
    // the buffer as a whole.
    EXPECT_EQ(t->_borderColorTransform->alphaMultiplier, 0x80 / 255.0);
    // Somewhere the border shows red at about half alpha, never solid.
    uint32_t strongest = 0;
    for (Int y = 0; y < t->graphic->height; ++y)
        for (Int x = 0; x < t->graphic->width; ++x) {
            const uint32_t p = t->graphic->bitmap->getPixel32(x, y);
            // Only pure red counts, which leaves out the white letters and the pixels where they
            // mix with the border.
            if ((p & 0xffffff) == 0xff0000) strongest = std::max(strongest, p >> 24);
        }
    // Half alpha is 0x80, inside these limits. Overlapping draws blended one by one would build
    // up: two at 0.5 already give 0.75, about 0xbf, above the upper limit.
    EXPECT_GT(strongest, 0x60u);
    EXPECT_LT(strongest, 0xa0u);
    t->destroy();
}

TEST_F(NxTextBorderTest, RangesPastTheEndAreIgnoredOrCut) {
    auto t = make<NxText>(0, 0, 0, std::string("Hello"));
    auto red = make<NxTextFormat>(NxColor(0xff0000u), std::nullopt, std::nullopt, NxColor(0x00ff00u));
    auto blue = make<NxTextFormat>(NxColor(0x0000ffu));
    // The text has 5 characters, so 3 to 99 is cut to 3 to 5 and colours the last two. The order
    // of the three ranges matters, as the one starting at the end also stops those behind it.
    t->_formatRanges->push_back(make<NxTextFormatRange>(red, 3, 99));
    t->_formatRanges->push_back(make<NxTextFormatRange>(blue, 5, 6)); // starts at the end
    t->_formatRanges->push_back(make<NxTextFormatRange>(blue, 0, 1)); // after it: ignored too
    t->setFormat(std::nullopt, 8, 0xffffffffu, std::nullopt, NxTextBorderStyle::OUTLINE, 0xff000000u);
    t->regenGraphic();
    // Reads the format of a single character; -1 stands for no colour and matches none of the
    // expected values.
    auto colorAt = [&](Int i) { return t->textField->getTextFormat(i, i + 1)->color.value_or(-1); };
    EXPECT_EQ(colorAt(0), 0xffffff);
    EXPECT_EQ(colorAt(2), 0xffffff);
    EXPECT_EQ(colorAt(3), 0xff0000);
    EXPECT_EQ(colorAt(4), 0xff0000);

    // With the border colour in use, the range's border colour replaces the sprite's.
    t->applyFormats(t->_formatAdjusted, true);
    // The first character lies in no applied range and takes the sprite's black border colour; the
    // last takes the green given as the fourth argument of the red format.
    EXPECT_EQ(colorAt(0), 0x000000);
    EXPECT_EQ(colorAt(4), 0x00ff00);
    t->destroy();
}

TEST_F(NxTextBorderTest, OutlinedHelloMatchesItsGoldenImage) {
    auto t = make<NxText>(0, 0, 0, std::string("Hello"), 16);
    t->setFormat(std::nullopt, 16, 0xffffffffu, std::nullopt, NxTextBorderStyle::OUTLINE, 0xff000000u);
    t->set_borderSize(2);
    t->regenGraphic();
    const Ref<display::BitmapData> pixels = t->graphic->bitmap;
    const std::string golden = std::string(TUVOLO_FIXTURES) + "/nexus/text_hello_outline.png";
    // Writing comes before the existence check, so an update run creates the image and then
    // compares the text with what it has just written.
    if (std::getenv("TUVOLO_UPDATE_GOLDEN")) write(golden, pixels->encodePNG());
    ASSERT_TRUE(std::filesystem::exists(golden)) << "run with TUVOLO_UPDATE_GOLDEN=1 to create it";
    auto expected = display::BitmapData::fromPNGFile(golden);
    ASSERT_TRUE(expected);
    // The sizes are asserted first, so that images of different sizes stop the test before any
    // pixels are compared.
    ASSERT_EQ(expected->width, pixels->width);
    ASSERT_EQ(expected->height, pixels->height);
    EXPECT_EQ(pixelsDiffering(*pixels, *expected, 2), 0) << "differs from " << golden;
    t->destroy();
}
