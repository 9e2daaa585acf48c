/*
 * Checks how colours are read from text, the order of the named colours, and how a colour behaves
 * as a signed integer. Text that cannot be read gives an empty optional, not a default colour.
 */
#include <gtest/gtest.h>

#include "nexus/util/NxColor.h"

TEST(NxColor, FromString) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> expected;
    };
    // Six digits get an opaque alpha, while eight digits bring their own. Other lengths, a missing
    // prefix and a space after the prefix are refused, but white space around the whole text is
    // dropped. Names match in either case.
    const Case cases[] = {
        {"#FF0000", 0xFFFF0000u},      {"0xff0000", 0xFFFF0000u},
        {"0XFF0000", 0xFFFF0000u},     {"#80FF0000", 0x80FF0000u},
        {"#00000000", 0x00000000u}, // an explicit alpha of 0 stays transparent
        {"  #00ff00  ", 0xFF00FF00u},  {"\t0x12345678\n", 0x12345678u},
        {"#FFF", std::nullopt},        {"#FFFFFFF", std::nullopt},
        {"#FFFFFFFFFF", std::nullopt}, {"FF0000", std::nullopt},
        {"#GG0000", std::nullopt},     {"# FF0000", std::nullopt},
        {"magenta", 0xFFFF00FFu},      {"transparent", 0x00000000u},
        {"White", 0xFFFFFFFFu},        {" red ", 0xFFFF0000u},
        {"grey", std::nullopt},        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto color = NxColor::fromString(c.text);
        ASSERT_EQ(color.has_value(), c.expected.has_value());
        if (color) {
            EXPECT_EQ(Int(*color), static_cast<Int>(*c.expected));
        }
    }
}

TEST(NxColor, NamesInLookupOrder) {
    ASSERT_EQ(NxColor::colorLookup.size(), 15u);
    EXPECT_EQ(NxColor::colorLookup.front().first, "TRANSPARENT");
    EXPECT_EQ(NxColor::colorLookup.back().first, "CYAN");
    EXPECT_EQ(Int(NxColor::colorLookup[11].second), static_cast<Int>(0xFF8B4513u)); // BROWN
}

TEST(NxColor, IsAPlainInt) {
    const NxColor red = NxColor(0xFFFF0000u);
    const Int asInt = red;
    // The top bit of 0xFFFF0000 is the sign bit, so the signed value is 4294901760 - 4294967296 =
    // -65536.
    EXPECT_EQ(asInt, -65536);
    // Shifting a negative value right fills it with ones, so the mask is needed to get the alpha
    // byte alone.
    EXPECT_EQ((red >> 24) & 0xFF, 0xFF);
    EXPECT_EQ(NxColor::_new(-65536).value, red.value);
    EXPECT_EQ(NxColor::_new().value, 0);
    EXPECT_EQ(rt::toDynamic(red).asInt(), -65536);
}
