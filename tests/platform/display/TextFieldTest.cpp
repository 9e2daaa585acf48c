/*
 * Checks a text field's measurements, line breaking, alignment, formatting and drawn pixels
 * against real DejaVu fonts. The fixture registers the fonts before each test and clears the
 * shared registry afterwards; its helpers build a white-text field, draw it into a transparent
 * bitmap and find the columns holding ink. Expected positions are mostly derived from widths the
 * field itself reports, with a few pixels of slack for glyph edges, while heights come from the
 * font's own metrics. The last test compares a whole multi-format drawing with a stored picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/display/BitmapData.h"
#include "platform/display/Font.h"
#include "platform/display/TextField.h"
#include "tests/support/GoldenImage.h"

using namespace display;

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class TextFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        Font::registerFont("assets/fonts/sans.ttf", kFont);
        Font::registerFont("assets/fonts/sans-bold.ttf", kBold);
    }
    // The registry is static and outlives the fixture, so it is emptied to keep one test's fonts
    // from reaching the next.
    void TearDown() override { Font::clearRegistry(); }

    Ref<TextField> field(const std::string& text, Float size = 20, bool wrap = false, Float width = 100) {
        auto f = make<TextField>();
        // The default format has to be in place before set_text, since new text takes the default
        // format current at that moment.
        f->set_defaultTextFormat(make<TextFormat>(std::string("DejaVu Sans"), size, 0xFFFFFF));
        f->set_wordWrap(wrap);
        f->set_width(width);
        f->set_text(text);
        return f;
    }

    static Ref<BitmapData> draw(const Ref<TextField>& f) {
        // Rounding up keeps the last, partly covered column and row when the field's size is
        // fractional. The bitmap starts fully transparent, so alpha alone tells ink from
        // background.
        auto target = make<BitmapData>(static_cast<Int>(std::ceil(f->get_width())),
                                       static_cast<Int>(std::ceil(f->get_height())), true, 0);
        target->draw(*f);
        return target;
    }

    // First and last columns holding any ink, or -1.
    static std::pair<Int, Int> inkColumns(const BitmapData& b) {
        // Columns are scanned from left to right, so the first hit fixes the left edge and each
        // later one moves the right edge. Alpha of 64 or less is ignored, which leaves out faint
        // antialiased fringes.
        Int first = -1, last = -1;
        for (Int x = 0; x < b.width; ++x)
            for (Int y = 0; y < b.height; ++y)
                if (b.getPixel32(x, y) >> 24 > 64) {
                    if (first < 0) first = x;
                    last = x;
                }
        return {first, last};
    }
};

} // namespace

TEST_F(TextFieldTest, MeasuresOneLine) {
    auto f = field("Hello");
    // DejaVu Sans: ascender 1901, descender 483 per 2048 units; at 20 px one line is 23.28 px.
    EXPECT_EQ(f->get_textHeight(), 24);
    EXPECT_EQ(f->get_numLines(), 1);
    EXPECT_GT(f->get_textWidth(), 40);
    EXPECT_LT(f->get_textWidth(), 70);
    EXPECT_LT(field("iiii")->get_textWidth(), field("WWWW")->get_textWidth());
    // Empty text still counts as one line but measures zero both ways, so height cannot be worked
    // out from the line count alone.
    EXPECT_EQ(field("")->get_textHeight(), 0);
    EXPECT_EQ(field("")->get_textWidth(), 0);
    EXPECT_EQ(field("")->get_numLines(), 1);
    // A bigger size grows both ways in proportion.
    auto big = field("Hello", 40);
    EXPECT_NEAR(big->get_textWidth(), 2 * f->get_textWidth(), 2);
    // The unrounded height is doubled and then rounded up: 46.56 gives 47, not twice 24.
    EXPECT_EQ(big->get_textHeight(), 47);
}

TEST_F(TextFieldTest, AutoSizeFitsTheTextPlusTheGutter) {
    // The field starts only 10 px wide, narrower than its text, so auto-size has to widen it; the
    // 4 added below is a 2 px gutter on each side.
    auto f = field("Hello there", 20, false, 10);
    f->set_autoSize(TextFieldAutoSize::LEFT);
    EXPECT_EQ(f->get_width(), f->get_textWidth() + 4);
    EXPECT_EQ(f->get_height(), f->get_textHeight() + 4);
    // The field must fit itself again when the text changes, without another call to set_autoSize.
    f->set_text("Hi");
    EXPECT_EQ(f->get_width(), f->get_textWidth() + 4);
    // With word wrap the width stays and the height follows the lines.
    auto wrapped = field("one two three four five six", 20, true, 80);
    wrapped->set_autoSize(TextFieldAutoSize::LEFT);
    EXPECT_EQ(wrapped->get_width(), 80);
    EXPECT_EQ(wrapped->get_height(), wrapped->get_textHeight() + 4);
    EXPECT_GT(wrapped->get_numLines(), 2);
}

TEST_F(TextFieldTest, LinesUnderWordWrap) {
    // Field widths are built from measured words, so the cases hold whatever the glyph widths are;
    // adding 4 for the gutter makes the words fit exactly.
    const Float word = field("wwww")->get_textWidth();
    const Float twoWords = field("wwww wwww")->get_textWidth();
    struct Case {
        std::string text;
        bool wrap;
        Float width;
        Int lines;
    };
    // "\r\n" is one break, not two, and a closing "\n" opens a further empty line that counts
    // towards the height as well.
    const Case cases[] = {
        {"wwww wwww wwww", false, 10, 1},
        {"wwww wwww wwww", true, twoWords + 4, 2},
        {"wwww wwww wwww", true, word + 4, 3},
        {"wwww   wwww", true, word + 4, 2},  // blanks at a break vanish
        {"wwwwwwwwwwww", true, word + 4, 3}, // a word wider than the field breaks inside
        {"a\nb\r\nc\rd", false, 100, 4},
        {"a\n", false, 100, 2},
        {"a\n\nb", true, 100, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " at " + std::to_string(c.width));
        auto f = field(c.text, 20, c.wrap, c.width);
        EXPECT_EQ(f->get_numLines(), c.lines);
        // Line heights are summed before rounding up: three lines are 69.84, so 70 rather than 3
        // times 24. The tiny subtraction keeps floating-point noise just above a whole number from
        // adding a pixel.
        EXPECT_EQ(f->get_textHeight(), std::ceil(c.lines * 23.28125 - 1e-9));
        if (c.wrap) {
            // One pixel of slack is left for rounding. Unwrapped cases are skipped because their
            // text may run past the field, as in the one 10 px wide.
            EXPECT_LE(f->get_textWidth(), c.width - 4 + 1);
        }
    }
}

TEST_F(TextFieldTest, Alignment) {
    struct Case {
        TextFormatAlign align;
        Int left; // expected first inked column, within a pixel or two of the side bearing
    };
    auto probe = field("Wide");
    const Float text = probe->get_textWidth();
    const Float width = 200, available = width - 4;
    // With 196 px available, text measuring 46 would start at 2 when left-aligned, 2 + 75 = 77
    // when centred and 2 + 150 = 152 when right-aligned.
    const Case cases[] = {
        {TextFormatAlign::LEFT, 2},
        {TextFormatAlign::CENTER, static_cast<Int>(2 + std::floor((available - text) / 2))},
        {TextFormatAlign::RIGHT, static_cast<Int>(2 + available - text)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.align));
        auto f = field("Wide", 20, false, width);
        auto format = make<TextFormat>();
        // Only the alignment is set; attributes left unset in a format keep what the text already
        // has.
        format->align = c.align;
        f->setTextFormat(format);
        auto [first, last] = inkColumns(*draw(f));
        EXPECT_NEAR(first, c.left, 2);
        EXPECT_NEAR(last - first, text, 3);
    }
    // Justified lines that wrap reach the right edge; the paragraph's last line does not.
    auto f = field("aa bb cc dd ee ff gg hh ii jj", 20, true, 120);
    auto format = make<TextFormat>();
    format->align = TextFormatAlign::JUSTIFY;
    f->setTextFormat(format);
    f->set_height(200);
    auto bitmap = draw(f);
    Int rightFirst = -1;
    // Scans inwards from the right edge over rows 2 to 25, the first line below the gutter, and
    // stops at the first column with ink.
    for (Int x = bitmap->width - 1; x >= 0 && rightFirst < 0; --x)
        for (Int y = 2; y < 26; ++y)
            if (bitmap->getPixel32(x, y) >> 24 > 64) rightFirst = x;
    // The text area ends at 118, after the 2 px gutter; 3 px more are allowed for the last glyph's
    // side bearing.
    EXPECT_GE(rightFirst, 120 - 2 - 3);
}

TEST_F(TextFieldTest, DrawsThroughAMatrix) {
    auto f = field("Shift", 20);
    f->set_autoSize(TextFieldAutoSize::LEFT);
    auto plain = draw(f);
    // The extra 10 px make room for the shift. Moving by whole pixels needs no resampling, so the
    // two drawings must match exactly.
    auto moved = make<BitmapData>(plain->width + 10, plain->height + 10, true, 0);
    Matrix m;
    m.translate(5, 3);
    moved->draw(*f, &m);
    for (Int y = 0; y < plain->height; ++y)
        for (Int x = 0; x < plain->width; ++x)
            ASSERT_EQ(moved->getPixel32(x + 5, y + 3), plain->getPixel32(x, y));
}

TEST_F(TextFieldTest, HugeSizesDrawWhatFitsInsteadOfThrowing) {
    struct Case {
        Float width, height;
        TextFormatAlign align;
        bool inkExpected; // right-aligned text lies far beyond what any bitmap can show
    };
    // 3e9 is beyond a signed 32-bit integer and 1e300 beyond any built-in integer, so sizes must
    // be limited before they are converted to pixels.
    const Case cases[] = {
        {3e9, 40, TextFormatAlign::LEFT, true},    {40, 3e9, TextFormatAlign::LEFT, true},
        {1e300, 40, TextFormatAlign::LEFT, true},  {3e9, 40, TextFormatAlign::RIGHT, false},
        {3e9, 40, TextFormatAlign::CENTER, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        auto f = field("Wide", 20);
        auto format = make<TextFormat>();
        format->align = c.align;
        f->setTextFormat(format);
        f->set_width(c.width);
        f->set_height(c.height);
        // The target has a fixed small size because the draw helper would try to allocate a bitmap
        // as large as the field.
        auto target = make<BitmapData>(64, 32, true, 0);
        ASSERT_NO_THROW(target->draw(*f));
        EXPECT_EQ(inkColumns(*target).first >= 0, c.inkExpected);
    }
}

TEST_F(TextFieldTest, FormatRangesColourAndBold) {
    auto f = field("AAAABBBB", 20);
    // Fitting the field to its text puts the border between the A's and the B's, which are nearly
    // equally wide, close to the bitmap's middle.
    f->set_autoSize(TextFieldAutoSize::LEFT);
    const Float plain = f->get_textWidth();
    auto red = make<TextFormat>();
    red->color = 0xFF0000;
    // The end index is exclusive: 4 to 8 covers the four B's.
    f->setTextFormat(red, 4, 8);
    auto b = draw(f);
    int white = 0, reds = 0;
    for (Int x = 0; x < b->width; ++x)
        for (Int y = 0; y < b->height; ++y) {
            const uint32_t p = b->getPixel32(x, y);
            // Partly covered edge pixels are skipped, so only fully opaque ones are counted by
            // colour.
            if (p >> 24 != 255) continue;
            if ((p & 0xFFFFFF) == 0xFFFFFF) {
                ++white;
                EXPECT_LT(x, b->width / 2 + 2);
            }
            if ((p & 0xFFFFFF) == 0xFF0000) {
                ++reds;
                EXPECT_GT(x, b->width / 2 - 2);
            }
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(reds, 20);
    EXPECT_EQ(f->getTextFormat(4, 8)->color, 0xFF0000);
    // Over a mixed range, an attribute that differs comes back unset, while the size shared by all
    // eight characters is still reported.
    EXPECT_FALSE(f->getTextFormat(0, 8)->color);
    EXPECT_EQ(f->getTextFormat(0, 8)->size, 20);

    auto bold = make<TextFormat>();
    bold->bold = true;
    f->setTextFormat(bold);
    EXPECT_GT(f->get_textWidth(), plain); // the registered bold face is wider
    f->set_text("AAAA");                  // new text takes the default format again
    EXPECT_FALSE(*f->getTextFormat(0, 4)->bold);
}

TEST_F(TextFieldTest, GoldenRendering) {
    auto f = make<TextField>();
    f->set_width(240);
    f->set_height(110);
    f->set_wordWrap(true);
    f->set_defaultTextFormat(make<TextFormat>(std::string("DejaVu Sans"), 16, 0x202020));
    f->set_text("Left line\nCentred, in bold\nRight and small\nJustified text that wraps across the width");
    auto centre = make<TextFormat>();
    centre->align = TextFormatAlign::CENTER;
    centre->bold = true;
    centre->color = 0x2060C0;
    // Ranges count the line breaks too: "Left line" and its break fill 0 to 9, so the centred line
    // is 10 to 26, the small one 27 to 42 and the justified one 43 to 85.
    f->setTextFormat(centre, 10, 26);
    auto right = make<TextFormat>();
    right->align = TextFormatAlign::RIGHT;
    right->size = 12;
    right->italic = true;
    f->setTextFormat(right, 27, 42);
    auto justify = make<TextFormat>();
    justify->align = TextFormatAlign::JUSTIFY;
    f->setTextFormat(justify, 43, 85);

    auto target = make<BitmapData>(240, 110, false, 0xFFF0F0E0);
    target->draw(*f);
    const std::string golden = std::string(TUVOLO_FIXTURES) + "/text_golden.png";
    // With the variable set, the stored picture is rewritten first, so that run compares the
    // drawing with the file it has just saved.
    if (std::getenv("TUVOLO_UPDATE_GOLDEN")) target->savePNG(golden);
    ASSERT_TRUE(std::filesystem::exists(golden)) << "run with TUVOLO_UPDATE_GOLDEN=1 to create it";
    auto expected = BitmapData::fromPNGFile(golden);
    ASSERT_EQ(expected->width, target->width);
    ASSERT_EQ(expected->height, target->height);
    const int off = pixelsDiffering(*target, *expected, 8);
    const std::filesystem::path actual = testsupport::evidencePath("text_actual.png");
    // The drawing is saved for any difference at all, even one within the 10 pixels tolerated
    // below.
    if (off > 0) target->savePNG(actual.string());
    EXPECT_LE(off, 10) << "differs from " << golden << "; see " << actual;
}
