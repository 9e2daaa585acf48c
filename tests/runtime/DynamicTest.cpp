/*
 * Checks the script-style value type Dynamic: copies of a record or array share one container,
 * numbers keep their int or float kind, records keep key order, and conversions give fixed results
 * even for odd input.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/Dynamic.h"
#include "runtime/Error.h"

using rt::Dynamic;

TEST(Dynamic, ContainersAreShared) {
    Dynamic record = Dynamic::record();
    Dynamic other = record;
    other.set("volume", 0.5);
    EXPECT_EQ(record.get("volume").asFloat(), 0.5);

    Dynamic list = Dynamic::array();
    Dynamic alias = list;
    alias.push(1);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(list.sameReference(alias));
    // Equal contents are not enough: both arrays hold just 1, but they are separate containers.
    EXPECT_FALSE(list.sameReference(Dynamic::array({1})));
}

TEST(Dynamic, IntAndFloatStayDistinct) {
    Dynamic i = 1, f = 1.0;
    EXPECT_TRUE(i.isInt());
    EXPECT_TRUE(f.isFloat());
    EXPECT_EQ(i.toString(), "1");
    EXPECT_EQ(Dynamic(1.5).toString(), "1.5");
    EXPECT_TRUE(i.equals(f)); // numbers compare by value
    // asInt checks the kind and refuses even a whole float such as 1.0, while toInt converts.
    EXPECT_THROW(f.asInt(), rt::Error);
}

TEST(Dynamic, RecordsKeepInsertionOrder) {
    Dynamic r = Dynamic::record();
    r.set("b", 1);
    r.set("a", "x");
    // Setting an existing key replaces its value in place, so b still comes before a.
    r.set("b", true);
    EXPECT_EQ(r.toString(), "{ b : true, a : x }");
    r.asRecord().remove("b");
    // A null value still counts as an entry, so c appears among the keys.
    r.set("c", Dynamic());
    EXPECT_EQ(r.asRecord().keys(), (std::vector<std::string>{"a", "c"}));
}

TEST(Dynamic, Conversions) {
    struct Case {
        Dynamic value;
        std::string text;
        Int asInt;
        bool asBool;
    };
    // toInt drops the fraction towards zero (-2.75 gives -2), gives 0 for NaN and for 1e300, which
    // no Int can hold, and reads leading digits after spaces, so "  42abc" gives 42.
    const Case cases[] = {
        {Dynamic(), "null", 0, false},       {Dynamic(true), "true", 1, true},
        {Dynamic(-3), "-3", -3, true},       {Dynamic(2.75), "2.75", 2, true},
        {Dynamic(-2.75), "-2.75", -2, true}, {Dynamic(std::nan("")), "NaN", 0, false},
        {Dynamic(1e300), "1e+300", 0, true}, {Dynamic("  42abc"), "  42abc", 42, true},
        {Dynamic(""), "", 0, true},          {Dynamic::array({1, "a", Dynamic()}), "[1,a,null]", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value.toString(), c.text);
        EXPECT_EQ(c.value.toInt(), c.asInt);
        EXPECT_EQ(c.value.toBool(), c.asBool);
    }
}
