#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/Error.h"
#include "runtime/Text.h"

using rt::Dynamic;

namespace {

// Collects trace lines for one test and puts the previous sink back afterwards.
class TraceCapture {
public:
    TraceCapture()
        : previous_(rt::setTraceSink([this](const std::string& line) { lines.push_back(line); })) {}
    ~TraceCapture() { rt::setTraceSink(std::move(previous_)); }
    std::vector<std::string> lines;

private:
    rt::TraceSink previous_;
};

} // namespace

TEST(Trace, WritesFileLineAndTheJoinedMessage) {
    TraceCapture capture;
    const int line = __LINE__ + 1;
    TRACE("loading ", "week1", "/", 3, " at ", 1.5, " ", true, " ", Dynamic::array({1, "a"}), " ", Dynamic());
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], "tests/runtime/ErrorTest.cpp:" + std::to_string(line) +
                                    ": loading week1/3 at 1.5 true [1,a] null");
    TRACE(std::string("second"));
    EXPECT_EQ(capture.lines.size(), 2u);
}

// A compiler cache may compile a file by its path relative to the build tree.
TEST(Trace, NamesFilesFromTheRepositoryRootWhateverTheBuildFolder) {
    TraceCapture capture;
    for (const char* file : {"runtime/Error.cpp", "../runtime/Error.cpp", "../../runtime/Error.cpp"})
        rt::trace(file, 7, "m");
    EXPECT_EQ(capture.lines, std::vector<std::string>(3, "runtime/Error.cpp:7: m"));
}

// Song text (a script's error, a title, a file name) reaches the log: no control character may
// reach a terminal, and no line break may start a line that passes for one of the game's own.
TEST(Trace, ShowsControlCharactersEscapedAndLeadsEachLineWithItsSource) {
    struct Case {
        const char* name;
        std::string message;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases{
        {"a window title set by ESC ] ... BEL", "x\x1b]0;owned\x07y", {"x\\27]0;owned\\7y"}},
        {"a colour by ESC [", "\x1b[31mred", {"\\27[31mred"}},
        {"a bell alone", "\x07", {"\\7"}},
        {"a line forged in the game's form",
         "oops\nsource/PlayState.cpp:12: fake",
         {"oops", "source/PlayState.cpp:12: fake"}},
        {"a CR LF breaks the line once", "a\r\nb", {"a", "b"}},
        {"a CR alone cannot go back over the lead", "abc\rdef", {"abc\\13def"}},
        {"a break at the end adds no line", "done\n", {"done"}},
        {"DEL", "a\x7f", {"a\\127"}},
        {"a digit after an escape",
         "\x01"
         "2",
         {"\\0012"}},
        {"raw C1 bytes 0x9B and 0x9D",
         "\x9b"
         "31m\x9d"
         "0;t",
         {"\\15531m\\1570;t"}},
        {"C1 as UTF-8 (U+009B, U+0085)",
         "a\xc2\x9b"
         "b\xc2\x85",
         {"a\\194\\155b\\194\\133"}},
        {"a byte that starts no character", "caf\xe9!", {"caf\\233!"}},
        {"a character cut short", "\xe2\x98", {"\\226\\152"}},
        // Every backslash in the log starts an escape: printed text cannot pass for one.
        {"a printed escape", "\\27[31m", {"\\09227[31m"}},
        {"a backslash before a letter", "C:\\games\\", {"C:\\92games\\92"}},
        // Characters that turn or hide what follows them, escaped byte by byte.
        {"embeddings and overrides U+202A, U+202E",
         "a\xe2\x80\xaa"
         "b\xe2\x80\xae"
         "c",
         {"a\\226\\128\\170b\\226\\128\\174c"}},
        {"isolates U+2066, U+2069", "\xe2\x81\xa6x\xe2\x81\xa9", {"\\226\\129\\166x\\226\\129\\169"}},
        {"line and paragraph separators, byte order mark",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xa9"
         "c\xef\xbb\xbf",
         {"a\\226\\128\\168b\\226\\128\\169c\\239\\187\\191"}},
        {"their neighbours U+2027, U+202F, U+2070, U+FEFE kept",
         "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xb0\xef\xbb\xbe",
         {"\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xb0\xef\xbb\xbe"}},
        {"valid UTF-8 and a tab kept",
         "caf\xc3\xa9\t\xe2\x98\x83 \xf0\x9f\x8e\xb5 \xc2\xa0|",
         {"caf\xc3\xa9\t\xe2\x98\x83 \xf0\x9f\x8e\xb5 \xc2\xa0|"}},
    };
    for (const Case& c : cases) {
        TraceCapture capture;
        rt::trace("source/ModchartState.cpp", 9, c.message);
        std::vector<std::string> expected;
        for (const std::string& line : c.shown)
            expected.push_back("source/ModchartState.cpp:9: " + line);
        EXPECT_EQ(capture.lines, expected) << c.name;
    }
}

namespace {

std::string utf8(uint32_t code) {
    if (code < 0x80) return std::string(1, char(code));
    if (code < 0x800) return {char(0xC0 | code >> 6), char(0x80 | (code & 0x3F))};
    if (code < 0x10000)
        return {char(0xE0 | code >> 12), char(0x80 | (code >> 6 & 0x3F)), char(0x80 | (code & 0x3F))};
    return {char(0xF0 | code >> 18), char(0x80 | (code >> 12 & 0x3F)), char(0x80 | (code >> 6 & 0x3F)),
            char(0x80 | (code & 0x3F))};
}

} // namespace

// Two log lines that look the same are the same: every character that shows nothing, or turns
// the text around, is escaped byte by byte, at both ends of each run of them; its neighbours,
// which show, stay as they are.
TEST(Trace, EscapesEveryCharacterThatShowsNothing) {
    const std::vector<uint32_t> hidden = {
        0x00AD,  0x034F,                                     // soft hyphen, combining grapheme joiner
        0x0600,  0x0605,  0x061C,  0x06DD,                   // Arabic format characters, the letter mark
        0x070F,  0x0890,  0x0891,  0x08E2,                   // more format characters
        0x115F,  0x1160,  0x3164,  0xFFA0,                   // Hangul fillers
        0x17B4,  0x17B5,                                     // Khmer inherent vowels
        0x180B,  0x180E,  0x180F,                            // Mongolian selectors, vowel separator
        0x200B,  0x200C,  0x200D,  0x200E,  0x200F,          // zero widths, the marks
        0x2028,  0x2029,  0x202A,  0x202E,                   // separators, embeddings, overrides
        0x2060,  0x2064,  0x2066,  0x2069,  0x206A,  0x206F, // joiners, invisible operators, isolates
        0x2065,                                              // kept for a format character
        0xFE00,  0xFE0F,  0xFEFF,                            // variation selectors, byte order mark
        0xFFF0,  0xFFF8,                                     // kept for format characters
        0xFFF9,  0xFFFB,                                     // interlinear annotation
        0x110BD, 0x110CD, 0x13430, 0x1343F,                  // Kaithi number signs, Egyptian format controls
        0x1BCA0, 0x1BCA3, 0x1D173, 0x1D17A,                  // shorthand and musical format controls
        0xE0000, 0xE0001, 0xE0041, 0xE007F,                  // tags
        0xE0100, 0xE01EF,                                    // variation selectors supplement
        0xE0002, 0xE0080, 0xE00FF, 0xE01F0, 0xE0FFF,         // the rest of the block, kept for more
    };
    const std::vector<uint32_t> shown = {
        0x00AC,  0x00AE,  0x034E,  0x0350,  0x05FF,  0x0606,  0x115E,  0x1161, 0x17B3,  0x17B6,
        0x180A,  0x1810,  0x200A,  0x2010,  0x2027,  0x202F,  0x205F,  0x2070, 0x2800,  0x3163,
        0x3165,  0xFDFF,  0xFE10,  0xFEFE,  0xFF9F,  0xFFA1,  0xFFEF,  0xFFFC, 0x110BC, 0x110BE,
        0x1342F, 0x1BC9F, 0x1BCA4, 0x1D172, 0x1D17B, 0xDFFFF, 0xE1000,
    };
    for (const uint32_t code : hidden) {
        const std::string bytes = utf8(code);
        std::string escaped;
        for (const char byte : bytes)
            escaped += "\\" + std::to_string(static_cast<unsigned char>(byte));
        EXPECT_EQ(rt::logText("a" + bytes + "b"), "a" + escaped + "b") << std::hex << code;
    }
    for (const uint32_t code : shown)
        EXPECT_EQ(rt::logText("a" + utf8(code) + "b"), "a" + utf8(code) + "b") << std::hex << code;
}

// A script's file name leads its print lines: it is shown escaped, its line breaks too.
TEST(Trace, ShowsTheFileNameEscaped) {
    TraceCapture capture;
    rt::trace("songs/a\x1b[2J\nsource/Main.cpp:1:\xc2\x9b.lua", 3, "m");
    EXPECT_EQ(capture.lines,
              std::vector<std::string>{"songs/a\\27[2J\\10source/Main.cpp:1:\\194\\155.lua:3: m"});
}

// Text cut to a size (a print's) ends before a character or an escape, never inside one.
TEST(Trace, LogTextCutAtALimitKeepsCharactersAndEscapesWhole) {
    struct Case {
        std::string text;
        size_t limit;
        std::string shown;
        bool whole;
    };
    const std::vector<Case> cases{
        {"ab\x1b", 4, "ab", false},        {"ab\x1b", 5, "ab\\27", true}, {"a\xc3\xa9", 2, "a", false},
        {"a\xc2\x85", 5, "a\\194", false}, {"a\nb", 3, "a\nb", true},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(rt::appendLogText(out, c.text, c.limit, rt::LineBreaks::kept), c.whole) << c.text;
        EXPECT_EQ(out, c.shown) << c.text;
    }
}

TEST(Trace, AnEmptySinkSwallowsLines) {
    rt::TraceSink previous = rt::setTraceSink(nullptr);
    EXPECT_NO_THROW(TRACE("nowhere"));
    rt::setTraceSink(std::move(previous));
}

TEST(RunGuarded, EscapingErrorsReachTheFatalHandlerAndGiveMinusOne) {
    std::vector<std::string> shown;
    rt::FatalHandler previous =
        rt::setFatalHandler([&](const std::string& message) { shown.push_back(message); });

    EXPECT_EQ(rt::runGuarded([] { return 0; }), 0);
    EXPECT_EQ(rt::runGuarded([] { return 7; }), 7);
    EXPECT_TRUE(shown.empty());

    EXPECT_EQ(rt::runGuarded([]() -> int { throw rt::Error("Null Object Reference", Dynamic(3)); }), -1);
    EXPECT_EQ(rt::runGuarded([]() -> int { throw std::runtime_error("disk full"); }), -1);
    EXPECT_EQ(rt::runGuarded([]() -> int { throw 42; }), -1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Null Object Reference", "disk full", "Unknown error"}));

    rt::setFatalHandler(std::move(previous));
}

TEST(RunGuarded, TheDefaultHandlerTracesTheMessage) {
    TraceCapture capture;
    EXPECT_EQ(rt::runGuarded([]() -> int { throw rt::Error("boom"); }), -1);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_NE(capture.lines[0].find(": Error: boom"), std::string::npos) << capture.lines[0];
}
