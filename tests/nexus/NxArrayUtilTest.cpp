/*
 * Exercises the array helpers for shortening, clearing and comparing, on typed arrays and on
 * dynamic ones. Besides contents, the tests check identity: setLength and clearArray work in place
 * and give back the very array they were passed. Null arrays are covered as well, for clearing and
 * for comparing.
 */
#include <gtest/gtest.h>

#include "nexus/NxBasic.h"
#include "nexus/util/NxArrayUtil.h"

TEST(NxArrayUtil, SetLengthOnlyShortens) {
    // Lengths 5 and -1 both leave the four elements alone, so a longer length does not pad and a
    // negative one does not count as 0.
    const std::pair<Int, std::vector<Int>> cases[] = {
        {2, {1, 2}}, {0, {}}, {4, {1, 2, 3, 4}}, {5, {1, 2, 3, 4}}, {-1, {1, 2, 3, 4}},
    };
    for (const auto& [length, expected] : cases) {
        auto array = rt::newArray<Int>({1, 2, 3, 4});
        EXPECT_EQ(NxArrayUtil::setLength(array, length), array);
        EXPECT_EQ(*array, expected) << length;
    }
}

TEST(NxArrayUtil, ClearArray) {
    auto inner = rt::Dynamic::array({1, 2});
    auto outer = rt::Dynamic::array({inner, 3});
    NxArrayUtil::clearArray(outer);
    EXPECT_EQ(outer.size(), 0u);
    EXPECT_EQ(inner.size(), 2u); // untouched without recursive

    // The outer array is rebuilt around the same inner array, which still holds two elements, so
    // its later size of 0 can only come from the recursive clear.
    outer = rt::Dynamic::array({inner, 3});
    EXPECT_TRUE(NxArrayUtil::clearArray(outer, true).sameReference(outer));
    EXPECT_EQ(outer.size(), 0u);
    EXPECT_EQ(inner.size(), 0u);

    auto typedInner = rt::newArray<Int>({1, 2});
    auto typedOuter = rt::newArray<ArrayRef<Int>>({typedInner});
    NxArrayUtil::clearArray(typedOuter, true);
    EXPECT_TRUE(typedOuter->empty());
    EXPECT_TRUE(typedInner->empty());

    // The assignment inside the initialiser points inner at the new one-element array. Without it
    // the last check would look at the array that was already emptied above. The string element
    // shows that values which are not arrays are passed over.
    auto dynamicElements = rt::newArray<rt::Dynamic>({inner = rt::Dynamic::array({5}), "s"});
    NxArrayUtil::clearArray(dynamicElements, true);
    EXPECT_EQ(inner.size(), 0u);

    EXPECT_EQ(NxArrayUtil::clearArray(ArrayRef<Int>()), nullptr);
    EXPECT_TRUE(NxArrayUtil::clearArray(rt::Dynamic()).isNull());
}

TEST(NxArrayUtil, Equals) {
    auto a = rt::newArray<std::string>({"x", "y"});
    auto b = rt::newArray<std::string>({std::string("x"), std::string("y")});
    EXPECT_TRUE(NxArrayUtil::equals(a, b));
    EXPECT_FALSE(NxArrayUtil::equals(a, rt::newArray<std::string>({"x"})));
    EXPECT_FALSE(NxArrayUtil::equals(a, rt::newArray<std::string>({"x", "z"})));
    EXPECT_TRUE(NxArrayUtil::equals(ArrayRef<std::string>(), ArrayRef<std::string>()));
    // A null array equals another null array but not an empty one.
    EXPECT_FALSE(NxArrayUtil::equals(ArrayRef<std::string>(), rt::newArray<std::string>()));

    auto one = make<NxBasic>(), lookalike = make<NxBasic>();
    // With equal IDs on two separate objects, the comparison must go by reference for the next
    // check to hold.
    lookalike->ID = one->ID;
    auto objects = rt::newArray<Ref<NxBasic>>({one});
    EXPECT_FALSE(NxArrayUtil::equals(objects, rt::newArray<Ref<NxBasic>>({lookalike})));
    EXPECT_TRUE(NxArrayUtil::equals(objects, rt::newArray<Ref<NxBasic>>({one})));

    // Values of any type: numbers by value whatever their kind.
    auto mixed = rt::newArray<rt::Dynamic>({1, "s"});
    EXPECT_TRUE(NxArrayUtil::equals(mixed, rt::newArray<rt::Dynamic>({1.0, "s"})));
}
