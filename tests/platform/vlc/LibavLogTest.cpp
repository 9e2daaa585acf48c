// libav's own messages (libVLC's decoders run on it, and it writes to standard error unless a
// program takes them) in the trace log: led as the game's lines, escaped, each once with its
// repeats counted on a line that names it, every line of a message led by "libav: " and its
// component, and only errors at the level libVLC set.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/version.h>
}

#include "platform/vlc/LibVlcBackend.h"
#include "runtime/Error.h"

namespace {

class LibavTraceLines {
public:
    LibavTraceLines()
        : previous_(rt::setTraceSink([this](const std::string& line) { lines.push_back(line); })) {}
    ~LibavTraceLines() { rt::setTraceSink(std::move(previous_)); }
    std::vector<std::string> lines;

private:
    rt::TraceSink previous_;
};

// What libav passes its callback: an object whose first field is its class.
struct Decoder {
    const AVClass* kind;
};

AVClass decoderClass(const char* name) {
    AVClass kind{};
    kind.class_name = name;
    kind.item_name = av_default_item_name;
    kind.version = LIBAVUTIL_VERSION_INT;
    return kind;
}

// The lines without their lead, which must be the router's file and a line number.
std::vector<std::string> unled(const std::vector<std::string>& lines) {
    static const std::regex lead("^platform/vlc/LibVlcBackend\\.cpp:[0-9]+: ");
    std::vector<std::string> rest;
    for (const std::string& line : lines) {
        std::smatch found;
        EXPECT_TRUE(std::regex_search(line, found, lead)) << line;
        rest.push_back(found.empty() ? line : found.suffix().str());
    }
    return rest;
}

// libav's level for the test's messages, as libVLC sets it (errors), and put back after.
class LibavLog : public ::testing::Test {
protected:
    void SetUp() override {
        vlc::LibVlcBackend::routeLibavLog();
        vlc::LibVlcBackend::endLibavRepeats(); // what earlier tests left
        level_ = av_log_get_level();
        av_log_set_level(AV_LOG_ERROR);
    }
    void TearDown() override { av_log_set_level(level_); }

private:
    int level_ = 0;
};

} // namespace

// Each case's messages are written, then the repeats are ended as a video's release ends them.
TEST_F(LibavLog, EachMessageOnceLedAndEscapedWithItsRepeatsNamed) {
    const AVClass h264Class = decoderClass("h264");
    const AVClass aacClass = decoderClass("aac");
    const AVClass hostileClass = decoderClass("h26\x1b[2J4\nsource/Main.cpp:1: x");
    Decoder h264{&h264Class}, aac{&aacClass}, hostile{&hostileClass};
    struct Message {
        void* from; // null: no context
        int level;
        const char* text;
        int times;
    };
    struct Case {
        const char* name;
        std::vector<Message> messages;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one line once",
         {{&h264, AV_LOG_ERROR, "get_buffer() failed\n", 1}},
         {"libav: h264: get_buffer() failed"}},
        {"one line, repeats named on one line at the end",
         {{&h264, AV_LOG_ERROR, "get_buffer() failed\n", 114}},
         {"libav: h264: get_buffer() failed", "libav: h264: get_buffer() failed (repeated 113 more times)"}},
        {"a single repeat",
         {{&h264, AV_LOG_ERROR, "x\n", 2}},
         {"libav: h264: x", "libav: h264: x (repeated 1 more time)"}},
        {"each line of a message led, a forged lead among them",
         {{&h264, AV_LOG_ERROR, "bad frame\r\nsource/Main.cpp:1: forged\n\nend\r\n", 1}},
         {"libav: h264: bad frame", "libav: h264: source/Main.cpp:1: forged",
          "libav: h264: ", "libav: h264: end"}},
        {"a message of lines repeated: its repeat line shows its breaks escaped",
         {{&h264, AV_LOG_ERROR, "first\nsecond", 3}},
         {"libav: h264: first", "libav: h264: second",
          "libav: h264: first\\10second (repeated 2 more times)"}},
        {"control characters and backslashes escaped, a tab kept",
         {{&h264, AV_LOG_ERROR, "bad \x1b[2J frame\x7f\x9b\tC:\\x \rback\n", 2}},
         {"libav: h264: bad \\27[2J frame\\127\\155\tC:\\92x \\13back",
          "libav: h264: bad \\27[2J frame\\127\\155\tC:\\92x \\13back (repeated 1 more time)"}},
        {"a component's name escaped too",
         {{&hostile, AV_LOG_ERROR, "one\ntwo\n", 2}},
         {"libav: h26\\27[2J4\\10source/Main.cpp:1: x: one",
          "libav: h26\\27[2J4\\10source/Main.cpp:1: x: two",
          "libav: h26\\27[2J4\\10source/Main.cpp:1: x: one\\10two (repeated 1 more time)"}},
        {"interleaved messages and components counted apart, named in the order they came",
         {{&h264, AV_LOG_ERROR, "a\n", 1},
          {&aac, AV_LOG_ERROR, "a\n", 1},
          {&h264, AV_LOG_ERROR, "b\n", 1},
          {&h264, AV_LOG_ERROR, "a\n", 2},
          {&aac, AV_LOG_ERROR, "a\n", 1}},
         {"libav: h264: a", "libav: aac: a", "libav: h264: b", "libav: h264: a (repeated 2 more times)",
          "libav: aac: a (repeated 1 more time)"}},
        {"no context, an empty message, and what is below the level",
         {{nullptr, AV_LOG_FATAL, "no context", 1},
          {&h264, AV_LOG_ERROR, "\r\n", 3},
          {&h264, AV_LOG_WARNING, "a warning\n", 1},
          {&h264, AV_LOG_INFO, "info\n", 1}},
         {"libav: ?: no context"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibavTraceLines trace;
        for (const Message& m : c.messages)
            for (int i = 0; i < m.times; ++i)
                av_log(m.from, m.level, "%s", m.text);
        vlc::LibVlcBackend::endLibavRepeats();
        EXPECT_EQ(unled(trace.lines), c.lines);
    }
}

TEST_F(LibavLog, QuietWhenLibVlcIsToldToBe) {
    const AVClass h264Class = decoderClass("h264");
    Decoder decoder{&h264Class};
    LibavTraceLines trace;
    av_log_set_level(AV_LOG_QUIET);
    av_log(&decoder, AV_LOG_ERROR, "quiet\n");
    vlc::LibVlcBackend::endLibavRepeats();
    EXPECT_TRUE(trace.lines.empty());
}

// A decoder that writes a new message each time is bounded: past the first 32 messages the rest
// are counted, and a message formatted past the router's buffer is cut.
TEST_F(LibavLog, DistinctMessagesAndTheirLengthAreBounded) {
    const AVClass h264Class = decoderClass("h264");
    Decoder decoder{&h264Class};
    LibavTraceLines trace;
    for (int i = 0; i < 40; ++i)
        av_log(&decoder, AV_LOG_ERROR, "message %d\n", i);
    vlc::LibVlcBackend::endLibavRepeats();
    ASSERT_EQ(trace.lines.size(), 33u);
    EXPECT_EQ(unled({trace.lines[31]}).front(), "libav: h264: message 31");
    EXPECT_EQ(unled({trace.lines.back()}).front(), "libav: 8 more errors of other kinds");

    trace.lines.clear();
    av_log(&decoder, AV_LOG_ERROR, "%s\n", std::string(100000, 'x').c_str());
    vlc::LibVlcBackend::endLibavRepeats();
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_EQ(unled(trace.lines).front(), "libav: h264: " + std::string(511, 'x'));
}
