#include "runtime/Text.h"

#include "runtime/Dynamic.h"
#include <algorithm>
#include <cstdint>
#include <iterator>

namespace rt {

size_t utf8Sequence(std::string_view s, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return 1;
    size_t length;
    uint32_t code, least;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string traceText(const Dynamic& value, size_t prefix) {
    std::string text = value.kindName();
    if (value.isString()) {
        const std::string& s = value.asString();
        if (s.size() <= prefix) return "\"" + s + "\""; // short: as it is
        return text + " of " + std::to_string(s.size()) + " bytes \"" + s.substr(0, prefix) + "...\"";
    }
    if (value.isArray() || value.isRecord() || value.isMap())
        return text + " of " + std::to_string(value.size()) + (value.isArray() ? " items" : " fields");
    if (value.isNull() || value.isBool() || value.isInt() || value.isFloat())
        return text + " " + value.toString();
    return text;
}

namespace {

// Characters a terminal does not show as themselves although they are no controls, as sorted
// ranges of code points: every format character (the embeddings, overrides and isolates that
// turn the text after them around, the zero-width ones, the byte order mark, the bidi marks,
// the tags, the shorthand and musical format controls), the other characters Unicode says show
// nothing (the soft hyphen, the combining grapheme joiner, the Hangul fillers, the Khmer
// inherent vowels, the Mongolian and other variation selectors), the code points Unicode keeps
// for more such characters (U+2065, U+FFF0-U+FFF8, U+E0000-U+E0FFF: a terminal that knows one
// later shows it as nothing), and the line and paragraph separators (U+2028, U+2029), which
// break a line where the log has none. A visible blank such as the braille U+2800 shows as
// itself: it takes a cell on the screen, so two lines that differ by one still look different.
struct CodeRange {
    uint32_t first, last;
};
constexpr CodeRange kHidden[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// Whether the well-formed character of length bytes at i is one of those.
bool hidden(std::string_view s, size_t i, size_t length) {
    const auto lead = static_cast<unsigned char>(s[i]);
    uint32_t code = lead & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    const CodeRange* after = std::upper_bound(std::begin(kHidden), std::end(kHidden), code,
                                              [](uint32_t c, const CodeRange& r) { return c < r.first; });
    return after != std::begin(kHidden) && code <= (after - 1)->last;
}

// How many bytes at i the log shows as they are (a printable character, a whole UTF-8 character
// past the C1 block, a tab, a kept line break); 0 for a byte it shows escaped. A backslash is
// escaped too: a "\27" in the log is then always an escape, never text that looks like one.
size_t shownAsIs(std::string_view s, size_t i, LineBreaks breaks) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return (c >= 0x20 && c != 0x7f && c != '\\') || c == '\t' ||
               (c == '\n' && breaks == LineBreaks::kept);
    const size_t length = utf8Sequence(s, i);
    if (length == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) return 0;
    if (length >= 2 && hidden(s, i, length)) return 0;
    return length;
}

} // namespace

bool appendLogText(std::string& out, std::string_view text, size_t limit, LineBreaks breaks) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = shownAsIs(text, at, breaks);
        if (length > 0) {
            if (out.size() + length > limit) return false;
            out.append(text.data() + at, length);
            at += length;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[at++]);
        if (c == '\r' && breaks == LineBreaks::kept && at < text.size() && text[at] == '\n') continue;
        // Three digits where a digit follows, so "\1" then "2" does not read as "\12"; the
        // second byte of a C1 character is escaped in its turn, as a byte that starts none.
        const bool digitNext = at < text.size() && text[at] >= '0' && text[at] <= '9';
        char shown[4] = {'\\'};
        size_t shownLength = 1;
        if (c >= 100 || digitNext) shown[shownLength++] = char('0' + c / 100);
        if (c >= 10 || digitNext) shown[shownLength++] = char('0' + c / 10 % 10);
        shown[shownLength++] = char('0' + c % 10);
        if (out.size() + shownLength > limit) return false;
        out.append(shown, shownLength);
    }
    return true;
}

std::string logText(std::string_view text, LineBreaks breaks) {
    std::string out;
    out.reserve(text.size());
    appendLogText(out, text, SIZE_MAX, breaks);
    return out;
}

std::string cutAtCharacter(std::string text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text;
}

} // namespace rt
