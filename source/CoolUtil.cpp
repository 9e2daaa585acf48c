/*
 * Splits text into trimmed lines and turns plain integers into difficulty names or ranges.
 * coolTextFile only fetches the asset and leaves the splitting to textLines.
 */
#include "source/CoolUtil.h"

#include "platform/display/Assets.h"
#include "platform/display/Error.h"
#include "runtime/Error.h"

const std::vector<std::string> CoolUtil::difficultyArray = {"Easy", "Normal", "Hard"};

namespace {

// Tab, line feed, vertical tab, form feed, carriage return and space.
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

std::vector<std::string> CoolUtil::coolTextFile(const std::string& path) {
    std::optional<std::string> text;
    try {
        text = display::Assets::getText(path);
    } catch (const display::Error& e) {
        TRACE(e.message());
    }
    if (!text) return {}; // the asset store has traced why
    return textLines(*text);
}

std::vector<std::string> CoolUtil::textLines(const std::string& text) {
    // An empty or blank text still gives a list of one empty line, because the loop pushes before
    // it looks for the end.
    const std::string whole = trim(text);
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = whole.find('\n', start);
        // "a\n\n b\r\n" is first trimmed to "a\n\n b" and then gives "a", "" and "b".
        lines.push_back(
            trim(whole.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::optional<std::string> CoolUtil::difficultyFromInt(Int difficulty) {
    // The range test must precede the cast, which would turn a negative index into a huge size_t.
    if (difficulty < 0 || difficulty >= static_cast<Int>(difficultyArray.size())) return std::nullopt;
    return difficultyArray[static_cast<size_t>(difficulty)];
}

std::vector<Int> CoolUtil::numberArray(Int max, Int min) {
    std::vector<Int> numbers;
    // When max is not above min the list is empty.
    for (Int i = min; i < max; ++i)
        numbers.push_back(i);
    return numbers;
}
