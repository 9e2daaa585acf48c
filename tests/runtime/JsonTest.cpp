/*
 * Checks how JSON text becomes Dynamic values and how values become text again. The parsing tests
 * fix which kind a number gets, the order of keys and the input that is refused; the writing tests
 * compare exact text for plain, nested and reflected values. The last three tests call
 * Json::pieces on one chart with a cache that lives from call to call, compare the joined text
 * with stringify, and measure the work through the running count Json::bytesWritten. Hit is the
 * reflected object in both the writing and the pieces tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "runtime/Error.h"
#include "runtime/Json.h"
#include "runtime/Reflect.h"
#include "runtime/Serializer.h"
#include "runtime/TextPieces.h"

using rt::Dynamic;
using rt::Json;

namespace {

struct Hit : rt::Object {
    RT_CLASS(Hit)
    Float hitTime = 0;
    std::vector<Float> nearestNote;
    bool hit = false;
    std::string hitJudge;
    Int key = 0;
};

} // namespace

// The expected text in ObjectsWriteTheirReflectedFields has the fields in the order of these calls
// and under these names, so a change here changes that text.
RT_REFLECT(Hit, "test.Hit", rt::Object) {
    r.field("hitTime", &Hit::hitTime);
    r.field("nearestNote", &Hit::nearestNote);
    r.field("hit", &Hit::hit);
    r.field("hitJudge", &Hit::hitJudge);
    r.field("key", &Hit::key);
}

TEST(Json, ParseKeepsKindsAndKeyOrder) {
    Dynamic root = Json::parse(R"( {"song": {"song": "Test", "bpm": 150, "speed": 2.5,
        "notes": [{"sectionNotes": [[1000, 1, 0], [1500.5, 5, 250]], "mustHitSection": true, "bpm": null}],
        "validScore": false, "big": 3000000000, "low": -2147483648, "huge": 123456789012345678901234567890,
        "exp": 1e2, "text": "caf\u00e9 \ud83c\udfb5 \"q\" \\ \/ \t"}} )");
    Dynamic song = root.get("song");
    ASSERT_TRUE(song.isRecord());
    EXPECT_EQ(song.asRecord().keys(), (std::vector<std::string>{"song", "bpm", "speed", "notes", "validScore",
                                                                "big", "low", "huge", "exp", "text"}));
    struct Case {
        const char* key;
        Dynamic::Kind kind;
        const char* text;
    };
    // A number is an Int here when it has no fraction or exponent and fits 32 bits. 3000000000 is
    // past 2147483647 and becomes a Float, -2147483648 just fits, and 1e2 is a Float although it
    // prints as 100.
    const Case cases[] = {
        {"song", Dynamic::Kind::String, "Test"},
        {"bpm", Dynamic::Kind::Int, "150"},
        {"speed", Dynamic::Kind::Float, "2.5"},
        {"validScore", Dynamic::Kind::Bool, "false"},
        {"big", Dynamic::Kind::Float, "3000000000"},
        {"low", Dynamic::Kind::Int, "-2147483648"},
        {"huge", Dynamic::Kind::Float, "1.2345678901234568e+29"},
        {"exp", Dynamic::Kind::Float, "100"},
        {"text", Dynamic::Kind::String, "caf\xC3\xA9 \xF0\x9F\x8E\xB5 \"q\" \\ / \t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(song.get(c.key).kind(), c.kind);
        EXPECT_EQ(song.get(c.key).toString(), c.text);
    }
    Dynamic section = song.get("notes").at(0);
    // The kind is chosen number by number, not for the whole array: 1000 is an Int while 1500.5 in
    // the next note is a Float.
    EXPECT_TRUE(section.get("sectionNotes").at(0).at(0).isInt());
    EXPECT_TRUE(section.get("sectionNotes").at(1).at(0).isFloat());
    // A key written with null is still present, so has gives true while its value reads as null.
    EXPECT_TRUE(section.has("bpm"));
    EXPECT_TRUE(section.get("bpm").isNull());
}

TEST(Json, RepeatedKeyKeepsFirstPlaceAndLastValue) {
    // The second "b" replaces the value 1 with 3 but doesn't move the key behind "a".
    Dynamic r = Json::parse(R"({"b": 1, "a": 2, "b": 3})");
    EXPECT_EQ(r.asRecord().keys(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(r.get("b").asInt(), 3);
}

TEST(Json, ScalarsAndBlanksAtTheTopLevel) {
    EXPECT_EQ(Json::parse(" 42 ").asInt(), 42);
    EXPECT_TRUE(Json::parse("null").isNull());
    EXPECT_EQ(Json::parse("\"x\"").asString(), "x");
    // The bytes EF BB BF are a UTF-8 byte order mark, which is skipped before the value; the line
    // break after the value counts as blank.
    EXPECT_EQ(Json::parse("\xEF\xBB\xBF{\"a\":1}\r\n").get("a").asInt(), 1);
}

TEST(Json, BadInputRaisesAReadableError) {
    // Among these are a number with a leading zero, a raw control byte inside a string, the byte
    // FF, which UTF-8 never uses, and a complete value followed by a second one.
    const char* cases[] = {
        "",        "{",          "[1,]",       "{\"a\" 1}", "tru",      "{} x",
        "[1] [2]", "'a'",        "{\"a\":1,}", "01",        "\"\x01\"", "\"\xFF\"",
        "NaN",     "[Infinity]", "/*c*/1",     "{\"a\":}",  "\"\\x\"",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        try {
            Json::parse(text);
            // Reached only when parse returns normally. The try block is spelled out because the
            // message of the error is checked too, not just its type.
            ADD_FAILURE() << "no error";
        } catch (const rt::Error& e) {
            // rfind from position 0 can match at the start only, so this is a test for a prefix.
            // The column is left out because it differs between the cases.
            EXPECT_EQ(e.message().rfind("JSON parse error at line 1, column ", 0), 0u) << e.message();
        }
    }
}

TEST(Json, DeepNestingIsRefused) {
    // Gives balanced brackets, so depth is the only thing that can be wrong with them: nested(2)
    // is [[]].
    auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The limit is inclusive: maxDepth levels are read and one more is refused.
    EXPECT_NO_THROW(Json::parse(nested(Json::maxDepth)));
    EXPECT_THROW(Json::parse(nested(Json::maxDepth + 1)), rt::Error);
    EXPECT_THROW(Json::parse(std::string(1000000, '[')), rt::Error);
    EXPECT_THROW(Json::parse(std::string(1000000, '{')), rt::Error);
}

TEST(Json, StringifyCompact) {
    Dynamic map = Dynamic::map();
    // "z" goes in before "a" to show that a map is written in the order of insertion, not sorted.
    map.set("z", 1);
    map.set("a", Dynamic::array());
    Dynamic record = Dynamic::record();
    record.set("song", "Test");
    // A Float without a fraction is written as 150, so reading the text back gives an Int.
    record.set("bpm", 150.0);
    record.set("offset", -0.25);
    record.set("small", 1.5e-7);
    // JSON has no way to write infinity or NaN, so this value and the next become null and their
    // keys stay.
    record.set("endTime", std::numeric_limits<Float>::infinity());
    record.set("nan", std::nan(""));
    record.set("ints", Dynamic::array({Dynamic(std::numeric_limits<Int>::min()), Dynamic(0), Dynamic(true)}));
    record.set("empty", Dynamic::record());
    record.set("map", map);
    // A function has no JSON form either, and is written as null instead of being left out.
    record.set("fn", Dynamic::function([](const rt::Args&) { return Dynamic(); }));
    record.set("none", Dynamic());
    EXPECT_EQ(Json::stringify(record),
              R"({"song":"Test","bpm":150,"offset":-0.25,"small":1.5e-7,"endTime":null,"nan":null,)"
              R"("ints":[-2147483648,0,true],"empty":{},"map":{"z":1,"a":[]},"fn":null,"none":null})");
}

TEST(Json, StringifyIndented) {
    Dynamic root = Json::parse(
        R"({"song":{"notes":[{"sectionNotes":[[0,1,0]],"lengthInSteps":16}],"events":[]},"v":1})");
    // The indent string is repeated once for each level, a space follows the colon, and the empty
    // "events" array stays on one line as [].
    EXPECT_EQ(Json::stringify(root, " "), "{\n"
                                          " \"song\": {\n"
                                          "  \"notes\": [\n"
                                          "   {\n"
                                          "    \"sectionNotes\": [\n"
                                          "     [\n"
                                          "      0,\n"
                                          "      1,\n"
                                          "      0\n"
                                          "     ]\n"
                                          "    ],\n"
                                          "    \"lengthInSteps\": 16\n"
                                          "   }\n"
                                          "  ],\n"
                                          "  \"events\": []\n"
                                          " },\n"
                                          " \"v\": 1\n"
                                          "}");
    EXPECT_EQ(Json::stringify(Json::parse(R"({"a":[1,{}],"b":"x"})"), ""),
              "{\n\"a\": [\n1,\n{}\n],\n\"b\": \"x\"\n}");
    // An empty array has no lines of its own, so the tab never appears.
    EXPECT_EQ(Json::stringify(Json::parse(R"([])"), "\t"), "[]");
}

TEST(Json, FloatDigits) {
    const std::pair<Float, const char*> cases[] = {
        {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.333333333333333"}, {150.0, "150"},
        {1e-7, "1e-07"},    {123456.5, "123456.5"},         {std::nan(""), "null"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        // The last argument caps the significant digits, so 0.1 + 0.2 gives 0.3. The exponent then
        // has at least two digits, 1e-07, where StringifyCompact, without a cap, expects 1.5e-7.
        EXPECT_EQ(Json::stringify(Dynamic(value), std::nullopt, 15), text);
    }
}

TEST(Json, WrittenStringsAlwaysReadBack) {
    // Quotes, backslashes and control bytes are escaped, while the slash and 7F stay as they are.
    // Invalid UTF-8 turns into U+FFFD (EF BF BD) once for each bad byte: C0 AF gives two and the
    // encoded surrogate ED A0 80 gives three. Strings with a given length keep bytes that a plain
    // C string could lose, such as the zero in "nul\0x".
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", "\"caf\xC3\xA9 \xF0\x9F\x8E\xB5\""},
        {"bad \xFF end", "\"bad \xEF\xBF\xBD end\""},
        {"cut \xC3", "\"cut \xEF\xBF\xBD\""},
        {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"surrogate \xED\xA0\x80", "\"surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& [text, json] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(Json::stringify(Dynamic(text)), json);
        EXPECT_NO_THROW(Json::parse(json));
        Dynamic record = Dynamic::record();
        record.set(text, text);
        // The text serves as key and as value. Two written texts are compared, not the values,
        // because a replaced byte doesn't come back: FF is read back as U+FFFD, which then writes
        // the same again.
        EXPECT_EQ(Json::stringify(Json::parse(Json::stringify(record))), Json::stringify(record));
    }
}

TEST(Json, ObjectsWriteTheirReflectedFields) {
    auto hit = make<Hit>();
    hit->hitTime = 12.5;
    // A typed vector, not an array of Dynamic, yet it is written as an ordinary JSON array; 1000.0
    // loses its fraction there while 12.5 keeps it.
    hit->nearestNote = {1000.0, 1.0};
    hit->hit = true;
    hit->hitJudge = "sick";
    hit->key = 2;
    Dynamic analysis = Dynamic::record();
    analysis.set("anaArray", Dynamic::array({Dynamic(hit)}));
    EXPECT_EQ(
        Json::stringify(analysis),
        R"({"anaArray":[{"hitTime":12.5,"nearestNote":[1000,1],"hit":true,"hitJudge":"sick","key":2}]})");
}

TEST(Json, ValuesThatContainThemselvesAreRefused) {
    Dynamic record = Dynamic::record();
    Dynamic list = Dynamic::array({1});
    record.set("list", list);
    // record already holds this same array, so the push closes the loop record, list, record.
    list.push(record);
    EXPECT_THROW(Json::stringify(record), rt::Error);
    list.asArray().pop_back(); // break the cycle so both can be freed

    // The same value twice is no cycle.
    Dynamic shared = Dynamic::array({1});
    EXPECT_EQ(Json::stringify(Dynamic::array({shared, shared})), "[[1],[1]]");

    // Builds a chain without a cycle that is still too deep: the outer array and maxDepth + 5
    // more. Assigning to at only moves the handle inward, so deep still names the outermost array.
    Dynamic deep = Dynamic::array();
    Dynamic at = deep;
    for (int i = 0; i < Json::maxDepth + 5; ++i) {
        Dynamic next = Dynamic::array();
        at.push(next);
        at = next;
    }
    EXPECT_THROW(Json::stringify(deep), rt::Error);
}

namespace {

// A chart as the editor keeps it: {"song": {...}} with its sections at depth 3, long lyrics,
// and events that are objects.
struct PiecesChart {
    // These handles share their contents with document, so a test can change the chart through
    // song, sections or events and document shows it.
    Dynamic document = Dynamic::record();
    Dynamic song = Dynamic::record();
    Dynamic sections = Dynamic::array();
    Dynamic events = Dynamic::array();
    // Kept as a typed reference so that a test can change its fields directly, without passing
    // through a Dynamic.
    Ref<Hit> hit = make<Hit>();

    explicit PiecesChart(size_t sectionCount) {
        for (size_t s = 0; s < sectionCount; ++s)
            sections.push(section(Float(s) * 1600));
        hit->hitJudge = "sick";
        hit->nearestNote = {1000.0, 1.0};
        events.push(Dynamic(hit));
        song.set("song", "T\xC3\xA9st");
        song.set("bpm", 150);
        // The tail makes the written text longer than the value: the quote and the line break take
        // 2 bytes each, 01 takes 6 and FF takes 3, so 3004 bytes are written as 3013 between the
        // quotes.
        song.set("lyrics", std::string(3000, 'l') + "\"\n\x01\xff");
        song.set("notes", sections);
        song.set("events", events);
        document.set("song", song);
    }

    // Sixteen notes 100 apart fill the 1600 between section starts: the first section ends with a
    // note at 1500.25 and the next begins at 1600.25. Every fourth note has a length of 300.
    static Dynamic section(Float start) {
        Dynamic notes = Dynamic::array();
        for (int n = 0; n < 16; ++n)
            notes.push(Dynamic::array({start + n * 100.0 + 0.25, Int(n % 8), n % 4 ? 0.0 : 300.0}));
        Dynamic section = Dynamic::record();
        section.set("sectionNotes", notes);
        section.set("mustHitSection", true);
        return section;
    }
};

} // namespace

// The text in pieces is stringify's to the byte at every kept depth, after changes of every
// kind, each made in place on the values a cache kept the text of; a shortened array writes its
// first elements alone.
TEST(Json, PiecesAreTheWholeTextAfterEveryChange) {
    PiecesChart chart(6);
    // The changes run in order on one chart and add up, so an index in a later entry refers to the
    // sections as the earlier entries left them.
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"none", [] {}},
        {"a note's time", [&] { chart.sections.at(2).get("sectionNotes").at(3).setAt(0, 77.5); }},
        {"a note added",
         [&] {
             chart.sections.at(4).get("sectionNotes").push(Dynamic::array({9.0, 1, 0}));
         }},
        {"a section put first",
         [&] {
             // Moves each old section up one place, so text kept by position alone would now
             // belong to the wrong section.
             chart.sections.asArray().insert(chart.sections.asArray().begin(), PiecesChart::section(-1600));
         }},
        {"the last section gone", [&] { chart.sections.asArray().pop_back(); }},
        {"a section that is a number", [&] { chart.sections.asArray()[1] = Dynamic(Int(7)); }},
        {"the lyrics changed in place, same length",
         [&] {
             std::string lyrics = chart.song.get("lyrics").asString();
             // The length stays 3004, so comparing sizes would not notice this change.
             lyrics[1500] = 'L';
             chart.song.set("lyrics", lyrics);
         }},
        {"an event's field changed in place", [&] { chart.hit->hitJudge = "good"; }},
        {"an event's typed array changed in place", [&] { chart.hit->nearestNote[0] = -0.0; }},
        {"a float that is minus zero", [&] { chart.sections.at(0).set("bpm", -0.0); }},
        {"and zero again", [&] { chart.sections.at(0).set("bpm", 0.0); }},
        {"a field taken out and put back last",
         [&] {
             // Setting the key again puts it at the end, so the order of the fields changes as
             // well as the value.
             chart.song.asRecord().remove("bpm");
             chart.song.set("bpm", std::nan(""));
         }},
        {"a section's key renamed",
         [&] {
             chart.sections.at(3).asRecord().remove("mustHitSection");
             chart.sections.at(3).set("mustHit", true);
         }},
        {"the same section twice", [&] { chart.sections.push(chart.sections.at(0)); }},
        {"pieces inside the chart",
         [&] {
             chart.song.set("credits", Dynamic(make<rt::TextPieces>(std::vector<rt::TextPieces::Piece>{
                                           rt::TextPieces::piece("a\""), rt::TextPieces::piece("b")})));
         }},
    };
    // One cache for each kept depth, all living across the whole loop, so each text is built on
    // what was kept before the latest change. The shortened text has a cache of its own.
    std::vector<rt::JsonCache> caches(5);
    rt::JsonCache shortenedCache;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        const std::string whole = Json::stringify(chart.document);
        for (int depth = 0; depth < 5; ++depth) {
            const Ref<rt::TextPieces> pieces = Json::pieces(chart.document, caches[size_t(depth)], depth);
            EXPECT_EQ(pieces->joined(), whole) << "kept at depth " << depth;
            EXPECT_EQ(pieces->size(), whole.size());
            // The size once URL-encoded has to match that of the whole text, although the pieces
            // are held apart.
            EXPECT_EQ(pieces->escapedSize(), rt::urlEncodedLength(whole));
        }
        // The first two sections alone.
        Dynamic shortSong = Dynamic::record();
        // Copies the fields in their order and swaps only "notes" for its first two elements. The
        // changes never leave fewer than six sections, so begin() + 2 stays in range.
        for (const auto& [key, value] : chart.song.asRecord())
            shortSong.set(key, key == "notes"
                                   ? Dynamic::array(rt::Array(chart.sections.asArray().begin(),
                                                              chart.sections.asArray().begin() + 2))
                                   : value);
        Dynamic shortDocument = Dynamic::record();
        shortDocument.set("song", shortSong);
        // The last argument names the array to shorten by its address, with the number of elements
        // to write; the chart itself isn't changed.
        EXPECT_EQ(Json::pieces(chart.document, shortenedCache, 3, {&chart.sections.asArray(), 2})->joined(),
                  Json::stringify(shortDocument));
    }
}

// Only what changed is written again: an edited section's text and what joins the kept
// values, the same on a chart of ten sections as on one of a thousand.
TEST(Json, PiecesWriteOnlyWhatChanged) {
    struct Written {
        std::uint64_t first, unchanged, edited, longStringChanged;
    };
    const auto measure = [](size_t sectionCount) {
        PiecesChart chart(sectionCount);
        rt::JsonCache cache;
        // The counter is never reset, so the cost of one call is the difference around it.
        const auto bytes = [&] {
            const std::uint64_t before = Json::bytesWritten();
            Json::pieces(chart.document, cache, 3);
            return Json::bytesWritten() - before;
        };
        Written written{};
        // The order matters: the first call fills the cache, the second finds nothing changed, and
        // each later one follows exactly one edit.
        written.first = bytes();
        written.unchanged = bytes();
        chart.sections.at(5).get("sectionNotes").push(Dynamic::array({8000.5, 3, 0}));
        written.edited = bytes();
        chart.song.set("lyrics", std::string(3001, 'k'));
        written.longStringChanged = bytes();
        return written;
    };
    const Written small = measure(10);
    const Written large = measure(1000);
    // There are a hundred times as many sections, but both charts also write the same long lyrics,
    // so the bound asks for ten times only.
    EXPECT_GT(large.first, 10 * small.first) << "every section's text is written once";
    EXPECT_EQ(large.unchanged, small.unchanged) << "only the joins";
    EXPECT_LT(small.unchanged, 200u);
    EXPECT_EQ(large.edited, small.edited);
    const std::string sectionText = Json::stringify(PiecesChart(10).sections.at(5));
    // sectionText comes from a fresh chart and lacks the added note, whose text ,[8000.5,3,0]
    // takes 13 of the 20 spare bytes.
    EXPECT_LT(small.edited, small.unchanged + sectionText.size() + 20) << "the edited section, and its comma";
    EXPECT_EQ(large.longStringChanged, small.longStringChanged);
    // The new lyrics need no escapes: 3001 bytes and two quotes make 3003, which leaves some room
    // for joins.
    EXPECT_LT(small.longStringChanged, small.unchanged + 3100u);
}

// A value with no text (it holds itself) is refused as stringify refuses it, and the cache stays
// as it was: the next text writes what changed since the last one made, not everything.
TEST(Json, PiecesThatCannotBeMadeLeaveTheCacheAsItWas) {
    PiecesChart chart(20);
    rt::JsonCache cache;
    Json::pieces(chart.document, cache, 3);
    // Measures a call with nothing changed on the cache filled just above; this is the figure the
    // last call must match.
    const std::uint64_t joins = [&] {
        const std::uint64_t before = Json::bytesWritten();
        Json::pieces(chart.document, cache, 3);
        return Json::bytesWritten() - before;
    }();
    // Section 7 now holds the document that holds it, through "song" and "notes".
    chart.sections.at(7).set("self", chart.document);
    EXPECT_THROW(Json::pieces(chart.document, cache, 3), rt::Error);
    chart.sections.at(7).asRecord().remove("self");
    const std::uint64_t before = Json::bytesWritten();
    const Ref<rt::TextPieces> pieces = Json::pieces(chart.document, cache, 3);
    // The section is back to what the cache knew. Had the refused call dropped any kept text, that
    // text would be written again and the count would exceed joins.
    EXPECT_EQ(Json::bytesWritten() - before, joins);
    EXPECT_EQ(pieces->joined(), Json::stringify(chart.document));
}
