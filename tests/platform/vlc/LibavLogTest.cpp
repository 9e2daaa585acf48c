// libav's own messages (libVLC's decoders run on it, and it writes to standard error unless a
// program takes them) in the trace log: led as the game's lines, escaped, each once with its
// repeats counted, and only errors at the level libVLC set.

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

} // namespace

TEST(LibavLog, ErrorsReachTheLogLedEscapedAndOnceEach) {
    vlc::LibVlcBackend::routeLibavLog();
    vlc::LibVlcBackend::endLibavRepeats(); // what earlier tests left
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_ERROR); // as libVLC sets it
    const AVClass h264 = decoderClass("h264");
    Decoder decoder{&h264};

    LibavTraceLines trace;
    for (int i = 0; i < 3; ++i)
        av_log(&decoder, AV_LOG_ERROR, "get_buffer() failed\n");
    av_log(&decoder, AV_LOG_WARNING, "a warning\n");
    av_log(&decoder, AV_LOG_ERROR, "bad \x1b[2J frame %d\nsource/Main.cpp:1: forged\n", 7);
    av_log(nullptr, AV_LOG_FATAL, "no context");
    av_log_set_level(AV_LOG_QUIET); // libVLC told to be quiet
    av_log(&decoder, AV_LOG_ERROR, "quiet\n");
    av_log_set_level(AV_LOG_ERROR);
    vlc::LibVlcBackend::endLibavRepeats();
    EXPECT_EQ(unled(trace.lines), (std::vector<std::string>{
                                      "libav: h264: get_buffer() failed",
                                      "libav: h264: bad \\27[2J frame 7",
                                      "source/Main.cpp:1: forged",
                                      "libav: ?: no context",
                                      "repeated 2 more times",
                                  }));

    // A decoder that writes a new message each time is bounded: past the first 32 messages
    // the rest are counted.
    trace.lines.clear();
    for (int i = 0; i < 40; ++i)
        av_log(&decoder, AV_LOG_ERROR, "message %d\n", i);
    vlc::LibVlcBackend::endLibavRepeats();
    ASSERT_EQ(trace.lines.size(), 33u);
    EXPECT_EQ(unled({trace.lines.back()}).front(), "libav: 8 more errors of other kinds");
    av_log_set_level(level);
}
