/*
 * Turns numbers into text and back, narrows Floats to Ints, and trims and slices strings. Each
 * function works from its arguments alone, so no order of calls matters. Both parsers skip blanks,
 * read a number from the front and ignore what follows it. Float parsing first finds where the
 * number ends and then leaves its value to std::from_chars; printing takes the shortest digits
 * from std::to_chars and lays them out by hand.
 */
#include "runtime/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace rt {

// The limits are tested before the cast, because casting a double that does not fit is undefined.
// The lower one sits one below INT32_MIN since truncation goes toward zero: -2147483648.5 still
// becomes -2147483648.
Int floatToInt(Float value) {
    if (std::isnan(value) || value >= 2147483648.0 || value <= -2147483649.0) return 0;
    return static_cast<Int>(std::trunc(value));
}

// NaN is replaced first, as std::clamp cannot order it. Both Int limits are exact as doubles, so
// 3e9 with the default hi becomes 2147483647 and passes floatToInt's range test. lo must not be
// above hi.
Int clampToInt(Float value, Int lo, Int hi) {
    if (std::isnan(value)) value = 0;
    return floatToInt(std::clamp(value, static_cast<Float>(lo), static_cast<Float>(hi)));
}

namespace {

size_t skipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return i;
}

// 99 is above both bases used, so a character that is no digit ends parseInt's loop by the same
// test as a digit too large for the base.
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
    // The prefix counts only when a hex digit follows: "0x1F" is 31, but "0xg" stays decimal,
    // reads the 0 and stops at the x.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        i + 2 < text.size() && digitValue(text[i + 2]) < 16) {
        base = 16;
        i += 2;
    }
    // Unsigned arithmetic wraps by definition where signed overflow would be undefined:
    // "4294967295" gives -1.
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

namespace {

// The value from_chars refuses as out of range: infinity when the number is too large,
// zero when it is too small. Decided from the position of the first significant digit.
Float outOfRange(std::string_view number) {
    bool negative = !number.empty() && number[0] == '-';
    if (negative) number.remove_prefix(1);
    size_t e = std::min(number.find_first_of("eE"), number.size());
    std::string_view mantissa = number.substr(0, e);
    size_t point = std::min(mantissa.find('.'), mantissa.size());
    // In "0.001e-400" the point is at 1 and the first significant digit at 4, so the magnitude is
    // -3; in "250e400" they are at 3 and 0, giving 2.
    size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return negative ? -0.0 : 0.0;
    // power of ten of the first significant digit
    std::int64_t magnitude = first < point ? static_cast<std::int64_t>(point - first) - 1
                                           : -static_cast<std::int64_t>(first - point);
    std::int64_t exponent = 0;
    if (e < number.size()) {
        std::string_view digits = number.substr(e + 1);
        bool negativeExp = !digits.empty() && digits[0] == '-';
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
        for (char c : digits)
            exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1000000);
        if (negativeExp) exponent = -exponent;
    }
    // Refused numbers have a power of ten hundreds away from zero, so the sign of the sum tells
    // too large from too small.
    Float value = magnitude + exponent > 0 ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}

} // namespace

std::optional<Float> parseFloat(std::string_view text) {
    size_t i = skipBlanks(text);
    if (i < text.size() && text[i] == '+') ++i;
    // from_chars takes a leading minus but no plus, and never depends on the C locale.
    size_t start = i;
    if (i < text.size() && text[i] == '-') ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
        size_t expDigits = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j, ++expDigits;
        // An e with no digits after it is left out of the number, so "2em" and "2e+" both give 2.
        if (expDigits > 0) end = j;
    }
    std::string_view number = text.substr(start, end - start);
    Float value = 0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) return outOfRange(number);
    return value;
}

std::string floatToString(Float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return "0";
    // The shortest digits that read back to the same value, laid out as numbers are in
    // script text: plain decimals from 1e-7 up to 1e21, an exponent outside that range.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view sci(buffer, static_cast<size_t>(result.ptr - buffer));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    // from_chars refuses a plus, so "e+03" is read from after the sign and "e-07" from the minus.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    // The point belongs after the first n of the k digits. 1500 has digits 15 and n 4, so two
    // zeros are added; 12.5 has 125 and n 2; 0.05 has 5 and n -1, so one zero follows "0."; 1.5e-7
    // has n -6 and keeps its exponent.
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1; // digits before the decimal point
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<size_t>(n));
        out += '.';
        out += digits.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += exponent > 0 ? "e+" : "e-";
        out += std::to_string(exponent > 0 ? exponent : -exponent);
    }
    return out;
}

std::string floatToPrecision(Float value, int digits) {
    if (!std::isfinite(value)) return floatToString(value);
    if (value == 0) return "0";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                std::clamp(digits, 1, 17));
    return std::string(buffer, result.ptr);
}

std::string ltrim(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return std::string(text.substr(i));
}

std::string rtrim(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && isBlank(text[n - 1]))
        --n;
    return std::string(text.substr(0, n));
}

// The string from ltrim lives until the whole expression ends, so rtrim can view it.
std::string trim(std::string_view text) {
    return rtrim(ltrim(text));
}

// Worked in 64 bits so that the sums cannot overflow. In "abcdef", pos -2 becomes 4 and gives
// "ef"; pos 1 with len -2 gives 6 - 2 - 1 = 3 bytes, "bcd". Positions count bytes, not characters.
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
    // Clamping comes before the swap: 4 and 1 on "abcdef" become 1 and 4, giving "bcd".
    std::int64_t s = std::clamp<std::int64_t>(start, 0, size);
    std::int64_t e = end ? std::clamp<std::int64_t>(*end, 0, size) : size;
    if (s > e) std::swap(s, e);
    return std::string(text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
}

} // namespace rt
