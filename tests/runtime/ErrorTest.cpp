#include <gtest/gtest.h>

#include <stdexcept>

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
        {"their neighbours U+2027, U+202F, U+2065, U+206A, U+FEFE kept",
         "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xef\xbb\xbe",
         {"\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xef\xbb\xbe"}},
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
