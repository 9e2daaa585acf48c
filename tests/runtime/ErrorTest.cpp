#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/Error.h"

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
