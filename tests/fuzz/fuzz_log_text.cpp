// Song text on its way to the log: whatever the bytes, a traced line holds no C0 or C1 control
// character (a tab aside) and none of the characters that turn or hide the text or show nothing,
// each line starts with its source's lead, and text cut to a bound stays within it. The
// escapes are unambiguous: every backslash starts one, and reading them back as Lua reads a
// string's gives the bytes that were escaped.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/Error.h"
#include "runtime/Text.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// What the log must never show as it is, as Unicode lists it: the format characters, then the
// other characters that show nothing, the tag block and the line and paragraph separators.
constexpr std::pair<uint32_t, uint32_t> kShowsNothing[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F}, {0x034F, 0x034F},   {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180D},
    {0x180F, 0x180F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFFA0, 0xFFA0},   {0xE0000, 0xE007F},
    {0xE0100, 0xE01EF}, {0x2028, 0x2029},
};

void checkShown(std::string_view line) {
    for (size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        const size_t length = rt::utf8Sequence(line, i);
        fuzz::check(length > 0, "the log shows a byte that starts no character");
        fuzz::check(lead >= 0x20 || lead == '\t', "the log shows a C0 control");
        fuzz::check(lead != 0x7F, "the log shows DEL");
        fuzz::check(!(lead == 0xC2 && static_cast<unsigned char>(line[i + 1]) < 0xA0),
                    "the log shows a C1 control");
        uint32_t code = length == 1 ? lead : lead & (0xFFu >> (length + 1));
        for (size_t k = 1; k < length; ++k)
            code = code << 6 | (static_cast<unsigned char>(line[i + k]) & 0x3Fu);
        for (const auto& [first, last] : kShowsNothing)
            fuzz::check(code < first || code > last, "the log shows a character that turns or hides text");
        fuzz::check(lead != '\\' || (i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9'),
                    "the log shows a backslash that starts no escape");
        i += length;
    }
}

// The shown text read back as Lua reads the escapes of a string: a backslash and up to three
// digits are a byte.
std::string readBack(std::string_view shown) {
    std::string bytes;
    for (size_t i = 0; i < shown.size();) {
        if (shown[i] != '\\') {
            bytes += shown[i++];
            continue;
        }
        unsigned value = 0;
        size_t digits = 0;
        for (++i; digits < 3 && i < shown.size() && shown[i] >= '0' && shown[i] <= '9'; ++digits, ++i)
            value = value * 10 + unsigned(shown[i] - '0');
        fuzz::check(digits > 0 && value < 256, "an escape that is no byte");
        bytes += char(value);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t split = data[0] % size;
    const std::string file(reinterpret_cast<const char*>(data + 1), split);
    const std::string message(reinterpret_cast<const char*>(data + 1 + split), size - 1 - split);

    std::vector<std::string> lines;
    const rt::TraceSink previous =
        rt::setTraceSink([&lines](const std::string& line) { lines.push_back(line); });
    rt::trace(file.c_str(), 7, message);
    rt::setTraceSink(previous);
    fuzz::check(!lines.empty(), "a trace wrote no line");
    const std::string lead = lines[0].substr(0, lines[0].find(":7: ") + 4);
    for (const std::string& line : lines) {
        fuzz::check(line.compare(0, lead.size(), lead) == 0, "a line is not led by its source");
        checkShown(line);
    }

    const std::string shown = rt::logText(message);
    checkShown(shown);
    fuzz::check(readBack(shown) == message, "the escaped text does not read back as the text");

    const size_t limit = data[0] * 4u;
    std::string cut;
    rt::appendLogText(cut, message, limit, rt::LineBreaks::escaped);
    fuzz::check(cut.size() <= limit, "cut text runs past its bound");
    checkShown(cut);
    return 0;
}
