// libav's messages on their way to the log (the video player routes them there): whatever a
// decoder's component is called and whatever its messages hold, each line is led by the router's
// place, "libav: " and the component's name escaped, no line shows a control byte or a bare
// backslash, a message gives one line per line of its text and one more for its repeats, and the
// lines stay bounded however many messages come.
//
// Input: the first byte sets how often each message is written (1 to 3 times in a row); the
// rest, split at NUL bytes, is the component's name and then the messages.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/version.h>
}

#include "platform/vlc/LibVlcBackend.h"
#include "runtime/Error.h"
#include "runtime/Text.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::string componentName;

const char* nameOfComponent(void*) {
    return componentName.c_str();
}

struct Component {
    const AVClass* kind;
};

// The router's file and line, then the rest of the line.
std::string_view afterPlace(std::string_view line) {
    constexpr std::string_view kFile = "platform/vlc/LibVlcBackend.cpp:";
    fuzz::check(line.substr(0, kFile.size()) == kFile, "a line is not led by the router's place");
    size_t at = kFile.size();
    while (at < line.size() && line[at] >= '0' && line[at] <= '9')
        ++at;
    fuzz::check(at > kFile.size() && line.substr(at, 2) == ": ", "a line's place has no line number");
    return line.substr(at + 2);
}

void checkShown(std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        fuzz::check(byte >= 0x20 || byte == '\t', "the log shows a C0 control");
        fuzz::check(byte != 0x7F, "the log shows DEL");
        fuzz::check(!(byte == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xA0),
                    "the log shows a C1 control");
        fuzz::check(byte != '\\' || (i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9'),
                    "the log shows a backslash that starts no escape");
    }
}

// What the router keeps of a message: what fits its buffer, without the line breaks that end it.
std::string kept(std::string_view piece) {
    std::string text(piece.substr(0, 511));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int times = 1 + data[0] % 3;
    std::vector<std::string> pieces;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    for (size_t start = 0;;) {
        const size_t end = rest.find('\0', start);
        pieces.emplace_back(rest.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    componentName = pieces[0];
    static const AVClass kind = [] {
        AVClass made{};
        made.class_name = "fuzz";
        made.item_name = nameOfComponent;
        made.version = LIBAVUTIL_VERSION_INT;
        return made;
    }();
    Component component{&kind};

    vlc::LibVlcBackend::routeLibavLog();
    vlc::LibVlcBackend::endLibavRepeats(); // the last input's, unseen
    av_log_set_level(AV_LOG_ERROR);
    std::vector<std::string> lines;
    const rt::TraceSink previous =
        rt::setTraceSink([&lines](const std::string& line) { lines.push_back(line); });
    for (size_t i = 1; i < pieces.size(); ++i)
        for (int n = 0; n < times; ++n)
            av_log(&component, AV_LOG_ERROR, "%s", pieces[i].c_str());
    vlc::LibVlcBackend::endLibavRepeats();
    rt::setTraceSink(previous);

    // The lines the messages must give: the first 32 different ones are listed, each line of
    // each led, with a line more for one written again; the rest are counted on one line.
    std::vector<std::string> listed;
    std::vector<int64_t> sent;
    int64_t unlisted = 0;
    for (size_t i = 1; i < pieces.size(); ++i) {
        const std::string text = kept(pieces[i]);
        if (text.empty()) continue;
        size_t at = 0;
        while (at < listed.size() && listed[at] != text)
            ++at;
        if (at < listed.size()) {
            sent[at] += times;
        } else if (listed.size() < 32) {
            listed.push_back(text);
            sent.push_back(times);
        } else {
            unlisted += times;
        }
    }
    size_t expected = unlisted > 0 ? 1 : 0;
    for (size_t i = 0; i < listed.size(); ++i) {
        size_t breaks = 0;
        for (const char c : listed[i])
            breaks += c == '\n';
        expected += 1 + breaks + (sent[i] > 1 ? 1 : 0);
    }
    fuzz::check(lines.size() == expected, "the messages gave another number of lines");

    const std::string lead = "libav: " + rt::logText(componentName) + ": ";
    const std::string counted = "libav: " + std::to_string(unlisted) + " more errors of other kinds";
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = afterPlace(lines[i]);
        checkShown(line);
        if (unlisted > 0 && i + 1 == lines.size())
            fuzz::check(line == counted, "the messages past the listed ones are not counted");
        else
            fuzz::check(line.substr(0, lead.size()) == lead, "a line is not led by libav and its component");
    }
    return 0;
}
