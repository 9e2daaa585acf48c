#include <gtest/gtest.h>

#include <cmath>

#include "runtime/Error.h"
#include "runtime/Serializer.h"

using rt::Dynamic;
using rt::Serializer;
using rt::Unserializer;

namespace {
Dynamic record(std::initializer_list<std::pair<const char*, Dynamic>> fields) {
    Dynamic r = Dynamic::record();
    for (const auto& [k, v] : fields)
        r.set(k, v);
    return r;
}
} // namespace

TEST(Serializer, WritesTheGrammar) {
    Dynamic scores = Dynamic::map();
    scores.set("song", 0);
    struct Case {
        Dynamic value;
        std::string text;
    };
    const Case cases[] = {
        {Dynamic(), "n"},
        {true, "t"},
        {false, "f"},
        {0, "z"},
        {-42, "i-42"},
        {2147483647, "i2147483647"},
        {0.5, "d0.5"},
        {std::nan(""), "k"},
        {-HUGE_VAL, "m"},
        {HUGE_VAL, "p"},
        {"a b", "y5:a%20b"},
        {"caf\xc3\xa9~!'()*-._", "y20:caf%C3%A9%7E!'()*-._"},
        {record({{"volume", 0.5}, {"mute", false}}), "oy6:volumed0.5y4:mutefg"},
        {scores, "by4:songzh"},
        {record({{"a", "x"}, {"b", "x"}}), "oy1:ay1:xy1:bR1g"},
        {Dynamic::array({1, Dynamic(), 2, Dynamic(), Dynamic(), Dynamic()}), "ai1ni2u3h"},
        {Dynamic::array(), "ah"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Serializer::run(c.value), c.text);
    }
}

TEST(Serializer, RoundTrips) {
    Dynamic inner = Dynamic::array({Dynamic(), Dynamic::array({Dynamic(), Dynamic(), "k"}), Dynamic()});
    Dynamic map = Dynamic::map();
    map.set("k", inner);
    map.set("empty key?", "");
    Dynamic data = record({{"nan", std::nan("")},
                           {"neg", -HUGE_VAL},
                           {"pos", HUGE_VAL},
                           {"third", 1.0 / 3.0},
                           {"whole", 3.0},
                           {"tiny", 5e-324},
                           {"min", -2147483647 - 1},
                           {"k", "k"},
                           {"map", map},
                           {"nested", record({{"k", inner}})}});
    const std::string text = Serializer::run(data);
    const Dynamic back = Unserializer::run(text);

    ASSERT_TRUE(back.isRecord());
    EXPECT_EQ(back.asRecord().keys(), data.asRecord().keys());
    EXPECT_TRUE(std::isnan(back.get("nan").asFloat()));
    EXPECT_EQ(back.get("neg").asFloat(), -HUGE_VAL);
    EXPECT_EQ(back.get("pos").asFloat(), HUGE_VAL);
    EXPECT_EQ(back.get("third").asFloat(), 1.0 / 3.0);
    EXPECT_TRUE(back.get("whole").isFloat()); // Floats stay Floats even when whole
    EXPECT_EQ(back.get("tiny").asFloat(), 5e-324);
    EXPECT_EQ(back.get("min").asInt(), -2147483647 - 1);
    EXPECT_TRUE(back.get("map").isMap());
    EXPECT_TRUE(back.get("nested").isRecord());
    // Writing what was read gives the same text: nulls, runs and back-references survive.
    EXPECT_EQ(Serializer::run(back), text);
    EXPECT_EQ(back.get("map").get("k").toString(), "[null,[null,null,k],null]");
}

TEST(Serializer, LongNullRunsRoundTrip) {
    // The run's count is far longer than its text; that must not make our own output unreadable.
    for (size_t n : {2u, 100u, 100000u}) {
        SCOPED_TRACE(n);
        Dynamic items = Dynamic::array();
        items.asArray().resize(n);
        items.push(Int(1));
        const std::string text = Serializer::run(items);
        EXPECT_EQ(text, "au" + std::to_string(n) + "i1h");
        const Dynamic back = Unserializer::run(text);
        ASSERT_EQ(back.asArray().size(), n + 1);
        EXPECT_TRUE(back.asArray()[n - 1].isNull());
        EXPECT_EQ(back.asArray()[n].asInt(), 1);
    }
    // What a whole document may materialise is still bounded.
    EXPECT_THROW(Unserializer::run("au2147483647h"), rt::Error);
    EXPECT_THROW(Unserializer::run("aau3000000hau3000000hh"), rt::Error);
}

TEST(Serializer, ReadsBackReferencesAcrossKeysAndValues) {
    const Dynamic v = Unserializer::run("oy1:ay1:bR1R0y1:cR2g");
    EXPECT_EQ(v.get("a").asString(), "b");
    EXPECT_EQ(v.get("b").asString(), "a");
    EXPECT_EQ(v.get("c").asString(), "c");
}

// A back-reference is a few bytes of text but a whole copy of its string: what a document may
// decode to is bounded, so a small hostile save cannot ask for gigabytes.
TEST(Serializer, BackReferencesAreBoundedInTotal) {
    const std::string big = "y20000:" + std::string(20000, 'a');
    auto references = [](size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out += "R0";
        return out;
    };
    // Many references to a long string: refused, in an array and as record values alike.
    EXPECT_THROW(Unserializer::run("a" + big + references(4000) + "h"), rt::Error);
    EXPECT_THROW(Unserializer::run("oy1:k" + big +
                                   [&] {
                                       std::string fields;
                                       for (int i = 0; i < 4000; ++i)
                                           fields += "R0R1";
                                       return fields;
                                   }() +
                                   "g"),
                 rt::Error);
    // Real data repeats short strings many times, and a long one a few times: both read back.
    const Dynamic shortOnes = Unserializer::run("ay2:ab" + references(100000) + "h");
    EXPECT_EQ(shortOnes.size(), 100001u);
    const Dynamic longOnes = Unserializer::run("a" + big + references(100) + "h");
    EXPECT_EQ(longOnes.at(100).asString().size(), 20000u);
}

TEST(Serializer, RefusesTextOutsideTheGrammar) {
    const char* bad[] = {
        "",                // nothing
        "x",               // unknown tag
        "oy1:a",           // record without its end
        "oy1:aig",         // integer without digits
        "y5:ab",           // string longer than the text
        "y3:%2",           // cut escape
        "y3:%zz",          // bad escape
        "R0",              // reference to no string
        "i99999999999",    // out of Int range
        "d1.5x",           // number with junk
        "ozg",             // field name that is not a string
        "cy3:Foog",        // class instance
        "wy3:Fooy3:Bar:0", // enumeration value
        "Cy3:Foog",        // custom encoding
        "r0",              // object reference
        "nn",              // trailing value
        "au99999999999h",  // absurd null run
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Unserializer::run(text), rt::Error);
    }
    std::string deep(2000, 'a');
    EXPECT_THROW(Unserializer::run(deep), rt::Error);
}

TEST(Serializer, RefusesValuesWithNoTextForm) {
    EXPECT_THROW(Serializer::run(Dynamic::function([](const rt::Args&) { return Dynamic(); })), rt::Error);
    Dynamic self = Dynamic::array();
    self.push(self); // a cycle
    EXPECT_THROW(Serializer::run(self), rt::Error);
    self.asArray().clear();
}

// What the writer puts out, the reader takes back: a value past one of the reader's limits is
// refused at write time, not flushed as a text the next start throws away. Right at a limit,
// both ways work.
TEST(Serializer, WritesNothingTheReaderRefuses) {
    constexpr size_t kRunLimit = size_t(1) << 20;
    auto nulls = [](size_t n) {
        Dynamic items = Dynamic::array();
        items.asArray().resize(n);
        return items;
    };
    auto nested = [](int depth) {
        Dynamic v = Int(1);
        for (int i = 0; i < depth; ++i) {
            Dynamic outer = Dynamic::array();
            outer.push(v);
            v = outer;
        }
        return v;
    };
    // 1024 references to one 64 KiB string: written once, but read as 1024 copies.
    auto copies = [](size_t extra) {
        const Dynamic s = std::string(size_t(1) << 16, 'a');
        Dynamic items = Dynamic::array();
        for (int i = 0; i < 1024; ++i)
            items.push(s);
        if (extra > 0) items.push(std::string(extra, 'b'));
        return items;
    };
    auto twoRuns = [&](size_t first, size_t second) {
        Dynamic both = Dynamic::array();
        both.push(nulls(first));
        both.push(nulls(second));
        return both;
    };
    struct Case {
        const char* name;
        Dynamic value;
        bool fits;
    };
    const Case cases[] = {
        {"a run of 2^20 nulls", nulls(kRunLimit), true},
        {"a run of 2^20 + 1 nulls", nulls(kRunLimit + 1), false},
        {"two runs of 2^19 + 1 and 2^19", twoRuns(kRunLimit / 2 + 1, kRunLimit / 2), false},
        {"2^26 bytes of strings, references included", copies(0), true},
        {"one byte past 2^26", copies(1), false},
        {"512 levels", nested(512), true},
        {"513 levels", nested(513), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fits) {
            const Dynamic back = Unserializer::run(Serializer::run(c.value));
            EXPECT_EQ(back.size(), c.value.size());
        } else {
            try {
                Serializer::run(c.value);
                ADD_FAILURE() << "written";
            } catch (const rt::Error& e) {
                EXPECT_NE(e.message().find("Cannot serialize"), std::string::npos) << e.message();
            }
        }
    }
    // The texts those refused values would have had are refused by the reader.
    EXPECT_THROW(Unserializer::run("au1048577h"), rt::Error);
    EXPECT_THROW(Unserializer::run("aau524289hau524288hh"), rt::Error);
    EXPECT_THROW(Unserializer::run(std::string(514, 'a') + std::string(514, 'h')), rt::Error);
}
