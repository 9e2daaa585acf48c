/*
 * Checks how class names, integer lists and debug strings are turned into and out of text. The
 * first three tests compare return values, the name and integer ones through tables that include
 * null input. The debug string test also follows the pooled pairs it passes in: they are taken
 * from the shared pool, formatted, and handed back by the formatter.
 */
#include <gtest/gtest.h>

#include "nexus/NxBasic.h"
#include "nexus/math/NxRandom.h"
#include "nexus/util/LabelValuePair.h"
#include "nexus/util/NxStringUtil.h"

namespace {
// Takes the pair from the pool instead of constructing it, because getDebugString puts its
// arguments back there. The caller must not rely on a pair's contents after that call.
LabelValuePair* pair(const char* label, rt::Dynamic value) {
    LabelValuePair* p = LabelValuePair::_pool.get();
    p->label = label;
    p->value = std::move(value);
    return p;
}
} // namespace

TEST(NxStringUtil, FormatPackage) {
    struct Case {
        std::optional<std::string> name;
        bool simple;
        std::optional<std::string> expected;
    };
    // Both "::" and "." count as separators: "a::b::C" gives "C" when simple and "a.b.C"
    // otherwise.
    const Case cases[] = {
        {"a::b::C", true, "C"}, {"a::b::C", false, "a.b.C"},          {"C", true, "C"},
        {"C", false, "C"},      {"nexus.NxSprite", true, "NxSprite"}, {std::nullopt, true, std::nullopt},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.value_or("null"));
        EXPECT_EQ(NxStringUtil::formatPackage(c.name, c.simple), c.expected);
    }
}

TEST(NxStringUtil, ClassNamesAreDotted) {
    auto basic = make<NxBasic>();
    EXPECT_EQ(NxStringUtil::getClassName(*basic), "nexus.NxBasic");
    EXPECT_EQ(NxStringUtil::getClassName(*basic, true), "NxBasic");
    EXPECT_EQ(NxStringUtil::getClassName(NxRandom::staticClass()), "nexus.math.NxRandom");
    EXPECT_EQ(NxStringUtil::getClassName(LabelValuePair::staticClass(), true), "LabelValuePair");
}

TEST(NxStringUtil, ToIntArray) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::vector<Int>> expected;
    };
    // An entry that is not a number becomes 0 rather than being dropped, so positions are kept:
    // "1,,2" gives 1, 0, 2. Leading spaces are skipped, trailing text is ignored and hex is read
    // with either prefix case.
    const Case cases[] = {
        {"3, -4,x,0x1F", std::vector<Int>{3, -4, 0, 31}},
        {"1,,2", std::vector<Int>{1, 0, 2}},
        {",", std::vector<Int>{0, 0}},
        {"7", std::vector<Int>{7}},
        {"12px,0X10", std::vector<Int>{12, 16}},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("null"));
        const auto result = NxStringUtil::toIntArray(c.text);
        // Stops the test on a mismatch, so the expected value is known to exist when it is
        // dereferenced below.
        ASSERT_EQ(result != nullptr, c.expected.has_value());
        if (result) {
            EXPECT_EQ(*result, *c.expected);
        }
    }
}

TEST(NxStringUtil, DebugStringReturnsPairsToThePool) {
    auto& pool = LabelValuePair::_pool;
    LabelValuePair* x = pair("x", 1.23456);
    LabelValuePair* visible = pair("visible", true);
    // Counted after both pairs were taken out, so returning them raises it by exactly two.
    const int before = pool._count;
    EXPECT_EQ(NxStringUtil::getDebugString({x, visible}), "(x: 1.235 | visible: true)");
    EXPECT_EQ(pool._count, before + 2);
    EXPECT_FALSE(x->label.has_value());
    EXPECT_TRUE(x->value.isNull());
    // Both are handed out again rather than new pairs being built.
    LabelValuePair* first = pool.get();
    LabelValuePair* second = pool.get();
    // Compared as sets, since the order in which the pool hands them out does not matter.
    EXPECT_EQ(std::set<LabelValuePair*>({first, second}), std::set<LabelValuePair*>({x, visible}));

    EXPECT_EQ(NxStringUtil::getDebugString({pair("x", 1.5), pair("y", 2), pair("name", "a b")}),
              "(x: 1.5 | y: 2 | name: a b)");
    // Numbers are rounded to three decimals, so -0.0004 becomes 0 with no minus sign, and 1e6 is
    // written without an exponent.
    EXPECT_EQ(NxStringUtil::getDebugString({pair("big", 1e6), pair("tiny", -0.0004)}),
              "(big: 1000000 | tiny: 0)");
}
