/*
 * Turns text into a colour in two tries: first as written hex digits, then as a name in
 * colorLookup. Surrounding blanks are trimmed before either. Text with a prefix but bad digits
 * still goes on to the name search, matches nothing there and gives nullopt.
 */
#include "nexus/util/NxColor.h"

#include <cctype>

const std::vector<std::pair<std::string, NxColor>> NxColor::colorLookup = {
    {"TRANSPARENT", NxColor(0x00000000u)}, {"WHITE", NxColor(0xFFFFFFFFu)},   {"GRAY", NxColor(0xFF808080u)},
    {"BLACK", NxColor(0xFF000000u)},       {"GREEN", NxColor(0xFF008000u)},   {"LIME", NxColor(0xFF00FF00u)},
    {"YELLOW", NxColor(0xFFFFFF00u)},      {"ORANGE", NxColor(0xFFFFA500u)},  {"RED", NxColor(0xFFFF0000u)},
    {"PURPLE", NxColor(0xFF800080u)},      {"BLUE", NxColor(0xFF0000FFu)},    {"BROWN", NxColor(0xFF8B4513u)},
    {"PINK", NxColor(0xFFFFC0CBu)},        {"MAGENTA", NxColor(0xFFFF00FFu)}, {"CYAN", NxColor(0xFF00FFFFu)},
};

namespace {

std::string upper(std::string text) {
    // toupper is undefined for a negative char, hence the step through unsigned char.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The hex digits of a written colour (COLOR_REGEX's second group), or nullopt when the text
// is not one: a prefix "0x" or "#" in any case, then three or four hex byte pairs.
std::optional<std::string> writtenDigits(const std::string& text) {
    size_t prefix = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        prefix = 2;
    else if (!text.empty() && text[0] == '#')
        prefix = 1;
    else
        return std::nullopt;
    const std::string digits = text.substr(prefix);
    // Six digits are three byte pairs and eight are four; a short form such as "#FFF" is turned
    // down.
    if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return digits;
}

} // namespace

std::optional<NxColor> NxColor::fromString(const std::string& str) {
    const std::string text = rt::trim(str);
    if (auto digits = writtenDigits(text)) {
        const std::string hex = "0x" + *digits;
        NxColor result(rt::parseInt(hex).value_or(0));
        // Six digits plus "0x" make 8 characters and carry no alpha, so a full alpha byte is put
        // in: "#FF8000" becomes 0xFFFF8000.
        if (hex.size() == 8) result = NxColor((result.value & 0xFFFFFF) | static_cast<Int>(0xFF000000u));
        return result;
    }
    const std::string wanted = upper(text);
    for (const auto& [name, color] : colorLookup)
        if (upper(name) == wanted) return color;
    return std::nullopt;
}
