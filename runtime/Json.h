#pragma once
// JSON text to and from rt::Dynamic (reading over nlohmann-json).
//
// Reading: objects become records with their keys in text order (a repeated key keeps
// its first place and takes the last value), arrays become arrays, integers that fit
// 32 bits become Int and every other number Float; true, false, null and strings as
// themselves. Bad input raises rt::Error naming the place and the reason.
//
// Writing: records and string maps as objects in their key order, arrays as arrays, Int
// as plain decimals, Float as the shortest number text that reads back to the same value
// (150, not 150.0; NaN and the infinities as null), functions as null, objects as their
// reflected fields. Strings are valid UTF-8 (broken sequences become U+FFFD) with the
// short escapes and \u00XX for the other control characters, so that every text written
// reads back. A value that contains itself raises rt::Error.

#include <optional>
#include <string>
#include <string_view>

#include "runtime/Dynamic.h"

namespace rt {

class Json {
public:
    static Dynamic parse(std::string_view text);

    // Without indent the text is one line with no blanks. With indent every member and
    // element stands on a line of its own, preceded by indent once per nesting level
    // ("" gives line breaks alone), a member as "key": value; empty containers stay
    // "{}" and "[]"; lines end with "\n" and the text has no final line break.
    // floatDigits above 0 writes Floats with at most that many significant digits (the
    // printf "%.Ng" form) in place of the shortest exact text.
    static std::string stringify(const Dynamic& value,
                                 const std::optional<std::string>& indent = std::nullopt,
                                 int floatDigits = 0);

    // Deeper nesting is refused rather than risking the stack.
    static constexpr int maxDepth = 512;
};

} // namespace rt
