#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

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
                                       for (int i = 0; i < 4000; ++i) {
                                           const std::string key = "k" + std::to_string(i);
                                           fields += "y" + std::to_string(key.size()) + ":" + key + "R1";
                                       }
                                       return fields;
                                   }() +
                                   "g"),
                 rt::SerialBoundError);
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

// The reader and the writer measure a value alike: within one bound, what either takes the other
// takes, so a save read within the bound writes back within it, and a value written within it
// reads back. Sizes are swept across each measure's edge, so that both verdicts are seen.
TEST(Serializer, TheReaderAndTheWriterMeasureAlike) {
    constexpr std::uint64_t kAmple = std::uint64_t{1} << 30;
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
    // A record of n fields, each a copy of one string: a back-reference is a few bytes of text
    // but a whole copy once read.
    auto copies = [](size_t n) {
        Dynamic r = Dynamic::record();
        const Dynamic s = std::string(300, 'a');
        for (size_t i = 0; i < n; ++i)
            r.set("k" + std::to_string(i), s);
        return r;
    };
    auto mixed = [](size_t n) {
        Dynamic items = Dynamic::array();
        for (size_t i = 0; i < n; ++i) {
            items.push(i % 3 == 0 ? Dynamic() : i % 3 == 1 ? Dynamic(Float(i) / 7) : Dynamic("x y"));
        }
        return items;
    };
    struct Case {
        const char* name;
        rt::SerialBound bound;
        std::function<Dynamic(size_t)> make;
        size_t from, to;
    };
    const Case cases[] = {
        {"nulls against the count of values", {kAmple, 64, kAmple}, nulls, 55, 70},
        {"copies of a string against memory", {kAmple, kAmple, 16384}, copies, 30, 60},
        {"escaped strings and numbers against the text", {256, kAmple, kAmple}, mixed, 10, 60},
        {"a long string against the text",
         {256, kAmple, kAmple},
         [](size_t n) { return Dynamic(std::string(n, 'q')); },
         240,
         260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fits = 0, refused = 0;
        for (size_t n = c.from; n <= c.to; ++n) {
            SCOPED_TRACE(n);
            const Dynamic value = c.make(n);
            const std::string text = Serializer::run(value, {kAmple, kAmple, kAmple});
            bool written = true, read = true;
            try {
                EXPECT_EQ(Serializer::run(value, c.bound), text);
            } catch (const rt::SerialBoundError& e) {
                EXPECT_NE(e.message().find("Cannot serialize"), std::string::npos) << e.message();
                written = false;
            }
            try {
                EXPECT_EQ(Serializer::run(Unserializer::run(text, c.bound), {kAmple, kAmple, kAmple}), text);
            } catch (const rt::SerialBoundError&) {
                read = false;
            }
            EXPECT_EQ(written, read);
            ++(written ? fits : refused);
        }
        EXPECT_GT(fits, 0);
        EXPECT_GT(refused, 0);
    }
    // Nesting: the same edge both ways.
    for (const auto& [depth, fits] : {std::pair{512, true}, std::pair{513, false}}) {
        SCOPED_TRACE(depth);
        if (fits) {
            EXPECT_EQ(Unserializer::run(Serializer::run(nested(depth))).size(), 1u);
            continue;
        }
        EXPECT_THROW(Serializer::run(nested(depth)), rt::Error);
        EXPECT_THROW(Unserializer::run(std::string(depth + 1, 'a') + std::string(depth + 1, 'h')), rt::Error);
    }
}

// The reader counts what it decodes as the writer would write it, however the text gives it:
// nulls one by one count as one run, and bytes the writer would escape count three times.
// Whatever text the reader takes within a bound, the writer writes back within it.
TEST(Serializer, TheReaderCountsATextAsItWouldBeWritten) {
    constexpr std::uint64_t kAmple = std::uint64_t{1} << 30;
    const struct {
        const char* what;
        rt::SerialBound bound;
        std::string text;
        bool read;
    } cases[] = {
        {"64 nulls one by one", {kAmple, 65, kAmple}, "a" + std::string(64, 'n') + "h", true},
        {"65 nulls one by one", {kAmple, 65, kAmple}, "a" + std::string(65, 'n') + "h", false},
        {"65 nulls in runs", {kAmple, 65, kAmple}, "au30u30nnnnnh", false},
        {"65 ints in a few bytes each",
         {kAmple, 65, kAmple},
         "a" +
             [] {
                 std::string ints;
                 for (int i = 0; i < 65; ++i)
                     ints += "i1";
                 return ints;
             }() +
             "h",
         false},
        {"10 blanks unescaped, 34 bytes as written", {34, kAmple, kAmple}, "y10:          ", true},
        {"the same in a bound of 33", {33, kAmple, kAmple}, "y10:          ", false},
        {"a number written longer than given", {5, kAmple, kAmple}, "d1e5", false},
        {"the same in a bound of 6", {6, kAmple, kAmple}, "d1e5", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.read) {
            EXPECT_THROW(Unserializer::run(c.text, c.bound), rt::SerialBoundError);
            continue;
        }
        const std::string written = Serializer::run(Unserializer::run(c.text, c.bound), c.bound);
        EXPECT_LE(written.size(), c.bound.textBytes) << written;
    }
}

// A save's reader stops at its bound, however small the text: an array of nulls or ints past
// the count of values is refused as soon as the count is passed, never built whole.
TEST(Serializer, ASaveIsReadWithinItsBoundAndWrittenWithRoomBeyond) {
    const std::uint64_t count = rt::kSaveReadBound.values;
    std::string nullsPast = "a" + std::string(count + 1, 'n') + "h";
    EXPECT_THROW(Unserializer::run(nullsPast), rt::SerialBoundError);
    EXPECT_THROW(Unserializer::run("au" + std::to_string(count) + "h"), rt::SerialBoundError)
        << "the array counts too";
    Dynamic atTheBound = Unserializer::run("au" + std::to_string(count - 1) + "h");
    EXPECT_EQ(atTheBound.size(), count - 1);
    // Written back with the run's changes, beyond what the reader would take now.
    atTheBound.asArray().resize(count + 1000);
    atTheBound.push(std::string(1 << 20, 'x'));
    EXPECT_NO_THROW(Serializer::run(atTheBound));
    EXPECT_THROW(Unserializer::run(Serializer::run(atTheBound)), rt::SerialBoundError);
}

TEST(Serializer, RefusesANameGivenTwice) {
    EXPECT_EQ(Unserializer::run("oy1:ai1y1:bi2g").size(), 2u);
    EXPECT_THROW(Unserializer::run("oy1:ai1y1:ai2g"), rt::Error);
    EXPECT_THROW(Unserializer::run("by1:ai1R0i2h"), rt::Error);
}

// The text in pieces, its long strings kept as they are and escaped as the text is handed out,
// is the writer's text to the byte: back-references to a long string, to the short strings
// around it, and the bound's refusal included. A cache kept from one text to the next (a save
// flushed again) gives the same text.
TEST(Serializer, TheTextInPiecesIsTheWholeText) {
    const size_t kLong = rt::SerialCache::kLongString;
    const std::string chart = "{\"notes\": [[0, 1], [250, 2]]} \x01\xff%" + std::string(kLong, 'n');
    const std::string other = std::string(kLong - 1, ' ') + "!";
    Dynamic twice = Dynamic::record();
    twice.set("autosave", chart);
    twice.set("copy", chart);
    twice.set("key", "autosave");
    Dynamic nested = Dynamic::map();
    nested.set("a", Dynamic::array({chart, other, std::string(kLong - 1, 'x'), "copy", other}));
    nested.set("b", chart);
    const std::pair<const char*, Dynamic> cases[] = {
        {"a long string alone", Dynamic(chart)},
        {"one met twice, and a short string that names a field", twice},
        {"long ones at and under the length nested", nested},
        {"no long string", twice.get("key")},
    };
    rt::SerialCache cache;
    for (int round = 0; round < 2; ++round) {
        for (const auto& [what, value] : cases) {
            SCOPED_TRACE(what);
            const std::string whole = Serializer::run(value);
            const rt::SerialText pieces = Serializer::pieces(value, cache);
            EXPECT_EQ(pieces.joined(), whole);
            EXPECT_EQ(pieces.size(), whole.size());
            EXPECT_EQ(Unserializer::run(pieces.joined()).toString(), value.toString());
        }
    }

    // Past the bound's text (each blank takes three bytes), refused alike, and the cache that
    // held the string before is no way around it.
    const rt::SerialBound small{3 * kLong, 100, 100 * kLong};
    const Dynamic blanks = Dynamic(std::string(kLong + 1, ' '));
    EXPECT_THROW(Serializer::run(blanks, small), rt::SerialBoundError);
    EXPECT_THROW(Serializer::pieces(blanks, cache, small), rt::SerialBoundError);
    EXPECT_NO_THROW(Serializer::pieces(blanks, cache));
    EXPECT_THROW(Serializer::pieces(blanks, cache, small), rt::SerialBoundError);
}
