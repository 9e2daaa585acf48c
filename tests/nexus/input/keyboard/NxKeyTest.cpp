// Key names and codes: the name tables are the format key bindings are stored in.

#include <gtest/gtest.h>

#include <set>

#include "nexus/input/keyboard/NxKey.h"

// The whole string has to match a name once upper-cased: a trailing space fails, and "numpad0" is
// no name while "NUMPADZERO" is. Unknown names and "NONE" both give -1, so the result cannot tell
// them apart.
TEST(NxKey, NamesTurnIntoCodesByTheirUpperCase) {
    const struct {
        const char* name;
        Int code;
    } cases[] = {
        {"enter", 13},      {"Enter", 13},  {"ENTER", 13},   {"any", NxKey::ANY}, {"NONE", -1},
        {"", -1},           {"ENTER ", -1}, {"numpad0", -1}, {"f12", 123},        {"printscreen", 301},
        {"NUMPADZERO", 96}, {"zero", 48},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NxKey::fromString(c.name), c.code) << '"' << c.name << '"';
}

// Null covers codes without a name as well as -1, so "NONE" does not survive a round trip; ANY
// (-2) does.
TEST(NxKey, CodesTurnIntoNamesOrNull) {
    EXPECT_EQ(NxKey::toString(-1), std::nullopt);
    EXPECT_EQ(NxKey::toString(111), std::nullopt);
    EXPECT_EQ(NxKey::toString(12), std::nullopt);
    EXPECT_EQ(NxKey::toString(-2), "ANY");
    EXPECT_EQ(NxKey::toString(38), "UP");
}

TEST(NxKey, AllNinetyFourNamesRoundTripWithDistinctCodes) {
    ASSERT_EQ(NxKey::names().size(), 94u);
    EXPECT_EQ(NxKey::fromStringMap().size(), 94u);
    EXPECT_EQ(NxKey::toStringMap().size(), 94u);
    // Two names sharing a code would collapse here and leave fewer than 94 entries.
    std::set<Int> codes;
    for (const auto& [name, code] : NxKey::names()) {
        codes.insert(code);
        std::string lower = name;
        // std::tolower is undefined for negative values, hence the cast to unsigned char.
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(NxKey::fromString(lower), code) << name;
        EXPECT_EQ(NxKey::toString(code), name);
        EXPECT_EQ(NxKey::fromString(*NxKey::toString(code)), code);
    }
    EXPECT_EQ(codes.size(), 94u);
    EXPECT_EQ(NxKey::names().front().first, "ANY");
    EXPECT_EQ(NxKey::names().back().first, "NUMPADMULTIPLY");
}
