#include "runtime/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rt {

Int floatToInt(Float value) {
    if (std::isnan(value) || value >= 2147483648.0 || value <= -2147483649.0) return 0;
    return static_cast<Int>(std::trunc(value));
}

namespace {

size_t skipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    return i;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

} // namespace

std::optional<Int> parseInt(std::string_view text) {
    size_t i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        i + 2 < text.size() && digitValue(text[i + 2]) < 16) {
        base = 16;
        i += 2;
    }
    std::uint32_t value = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        int d = digitValue(text[i]);
        if (d >= base) break;
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    if (digits == 0) return std::nullopt;
    if (negative) value = 0u - value;
    return static_cast<Int>(value);
}

std::optional<Float> parseFloat(std::string_view text) {
    size_t start = skipBlanks(text);
    size_t i = start;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
        size_t expDigits = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j, ++expDigits;
        if (expDigits > 0) end = j;
    }
    std::string number(text.substr(start, end - start));
    return std::strtod(number.c_str(), nullptr);
}

std::string floatToString(Float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return "0";
    if (value == std::trunc(value) && std::fabs(value) < 1e21) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return buffer;
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string ltrim(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    return std::string(text.substr(i));
}

std::string rtrim(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && isBlank(text[n - 1])) --n;
    return std::string(text.substr(0, n));
}

std::string trim(std::string_view text) { return rtrim(ltrim(text)); }

std::string substr(std::string_view text, Int pos, std::optional<Int> len) {
    const std::int64_t size = static_cast<std::int64_t>(text.size());
    std::int64_t p = pos;
    std::int64_t l = len ? *len : size;
    if (p < 0) p = std::max<std::int64_t>(0, size + p);
    if (p > size) return "";
    if (l < 0) l = std::max<std::int64_t>(0, size + l - p);
    l = std::min(l, size - p);
    return std::string(text.substr(static_cast<size_t>(p), static_cast<size_t>(l)));
}

std::string substring(std::string_view text, Int start, std::optional<Int> end) {
    const std::int64_t size = static_cast<std::int64_t>(text.size());
    std::int64_t s = std::clamp<std::int64_t>(start, 0, size);
    std::int64_t e = end ? std::clamp<std::int64_t>(*end, 0, size) : size;
    if (s > e) std::swap(s, e);
    return std::string(text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
}

} // namespace rt
