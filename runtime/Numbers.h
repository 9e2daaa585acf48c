#pragma once
// Number and text rules shared by every layer: the 32-bit Int and 64-bit Float of
// the object model, checked conversions, wrapping arithmetic, parsing and printing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

using Int = std::int32_t;
using Float = double;
using Bool = bool;

// Float to Int truncating toward zero; NaN, infinities and out-of-range values give 0.
Int floatToInt(Float value);

// Float to Int for coordinates and sizes: clamped to lo .. hi in floating point first, so a
// value past either end gives that end (not 0), then truncated by floatToInt; NaN gives 0
// (or the nearer end when 0 is outside lo .. hi).
Int clampToInt(Float value, Int lo = INT32_MIN, Int hi = INT32_MAX);

// 32-bit arithmetic that wraps around instead of overflowing.
inline Int wrap(std::int64_t value) {
    return static_cast<Int>(static_cast<std::uint32_t>(value));
}
inline Int wrapAdd(Int a, Int b) {
    return wrap(static_cast<std::int64_t>(a) + b);
}
inline Int wrapSub(Int a, Int b) {
    return wrap(static_cast<std::int64_t>(a) - b);
}
inline Int wrapMul(Int a, Int b) {
    return static_cast<Int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
inline Int wrapNeg(Int a) {
    return wrapSub(0, a);
}

// Integer parsing: leading blanks, an optional sign, decimal or "0x" hex digits; stops at
// the first character that is not a digit. No digits at all gives nullopt. Wraps to 32 bits.
std::optional<Int> parseInt(std::string_view text);

// Float parsing: leading blanks, sign, digits, fraction, exponent; stops at the first bad
// character. No digits at all gives nullopt. Too large gives an infinity, too small zero.
// Independent of the C locale.
std::optional<Float> parseFloat(std::string_view text);

// Number to text: the shortest digits that read back to the same value, whole numbers
// without a fraction ("3"; negative zero is "0"), plain decimals from 1e-7 up to 1e21 and
// an exponent outside ("1e+21", "1.5e-7"); "NaN", "Infinity", "-Infinity".
std::string floatToString(Float value);
// Number to text with at most `digits` significant digits and no trailing zeros, the printf
// "%.15g" form by default ("97.53", "100", "1e+15"); digits are clamped to 1 .. 17. Negative
// zero is "0"; "NaN", "Infinity", "-Infinity" as floatToString. Texts the player reads print
// Floats this way.
std::string floatToPrecision(Float value, int digits = 15);
inline std::string intToString(Int value) {
    return std::to_string(value);
}

// Blank characters for trimming: codes 9 to 13 and 32.
inline bool isBlank(char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}
std::string trim(std::string_view text);
std::string ltrim(std::string_view text);
std::string rtrim(std::string_view text);

// Substrings with forgiving bounds. substr(pos, len): a negative pos counts from the end,
// a negative len counts back from the end, missing len means the rest. substring(start,
// end): negatives become 0, bounds past the end are clamped, and start > end are swapped.
std::string substr(std::string_view text, Int pos, std::optional<Int> len = std::nullopt);
std::string substring(std::string_view text, Int start, std::optional<Int> end = std::nullopt);

} // namespace rt

using rt::Bool;
using rt::Float;
using rt::Int;
