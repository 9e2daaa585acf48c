#include "runtime/Text.h"

#include "runtime/Dynamic.h"

namespace rt {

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

} // namespace rt
