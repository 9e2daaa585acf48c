// The debugger's text style: where a field stands, its colour and alpha split from one ARGB
// value, the debugger font, and a single line whatever its length.

#include <gtest/gtest.h>

#include "nexus/system/NxAssets.h"
#include "nexus/system/debug/DebuggerUtil.h"
#include "platform/display/BitmapData.h"

TEST(DebuggerUtil, CreateTextFieldSplitsTheColourAndKeepsOneLine) {
    struct Case {
        const char* name;
        Float x, y;
        uint32_t color;
        Int size;
        Int rgb;
        Float alpha;
    };
    const Case cases[] = {
        {"defaults", 0, 0, 0xFFFFFFFF, 12, 0xFFFFFF, 1.0},
        {"half-transparent red", 3, 4, 0x80FF0000, 20, 0xFF0000, 128.0 / 255},
        {"alpha 0 stays white", 0, 0, 0x00FFFFFF, 12, 0xFFFFFF, 0.0},
        {"a title just above its parent's origin", 2, -1, 0xFFFFFFFF, 12, 0xFFFFFF, 1.0},
    };
    for (const Case& c : cases) {
        auto tf = c.x == 0 && c.y == 0 && c.color == 0xFFFFFFFF && c.size == 12
                      ? DebuggerUtil::createTextField()
                      : DebuggerUtil::createTextField(c.x, c.y, static_cast<Int>(c.color), c.size);
        EXPECT_EQ(tf->x, c.x) << c.name;
        EXPECT_EQ(tf->y, c.y) << c.name;
        EXPECT_NEAR(tf->alpha, c.alpha, 1e-9) << c.name;
        EXPECT_TRUE(tf->visible) << c.name;
        auto format = tf->get_defaultTextFormat();
        EXPECT_EQ(format->color, c.rgb) << c.name << ": the alpha byte never reaches the format";
        EXPECT_EQ(format->size, Float(c.size)) << c.name;
        EXPECT_EQ(format->font, NxAssets::FONT_DEBUGGER) << c.name;
        EXPECT_FALSE(tf->multiline);
        EXPECT_FALSE(tf->wordWrap);
        EXPECT_TRUE(tf->embedFonts);
        EXPECT_FALSE(tf->selectable);
        EXPECT_EQ(tf->autoSize, display::TextFieldAutoSize::LEFT);
        EXPECT_EQ(tf->get_text(), "") << c.name;
    }
    EXPECT_EQ(NxAssets::FONT_DEBUGGER, "Nexsans");

    // Text assigned later is laid out on one line, however long, and the field widens to it
    // from its left edge.
    auto tf = DebuggerUtil::createTextField(7, 0);
    tf->set_text(std::string(300, 'w'));
    EXPECT_EQ(tf->get_numLines(), 1);
    EXPECT_EQ(tf->get_width(), tf->get_textWidth() + 4);
    EXPECT_EQ(tf->x, 7);
}

TEST(DebuggerUtil, FixSizeHandsBackTheSameBitmap) {
    auto bitmap = make<display::BitmapData>(3, 2, true, 0xFF00FF00);
    EXPECT_EQ(DebuggerUtil::fixSize(bitmap), bitmap);
    EXPECT_EQ(bitmap->width, 3);
}
