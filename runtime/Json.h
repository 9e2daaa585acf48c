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
//
// In pieces: the one-line text of a value made again after a change, rewriting only what
// changed (Json::pieces with a JsonCache): the chart editor's automatic copy after an edit.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/Dynamic.h"
#include "runtime/TextPieces.h"

namespace rt {

// What Json::pieces kept of the last text made with it: the text of each value it kept apart,
// beside a copy of that value (rt::PlainData), so that a value met again unchanged (a chart
// section an edit did not touch) is compared, not written again. Holds the values met in the
// last text made with it. One thread at a time.
class JsonCache {
public:
    // Strings at least this long are kept apart wherever they stand above the kept depth.
    static constexpr size_t kLongString = 1024;

private:
    friend struct JsonAccess;
    struct Kept {
        std::string lead;                    // what stands before the value: its comma, its key
        std::shared_ptr<const Dynamic> copy; // the value as written (an object as its fields)
        TextPieces::Piece text;              // the lead and the value's text
    };
    std::vector<Kept> kept_;
    std::unordered_map<const void*, size_t> byIdentity_; // a container's or object's entry
    std::vector<size_t> inOrder_;                        // the others', in the order met
    std::vector<TextPieces::Piece> joins_;               // the text between kept values
};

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

    // An array of which only the first count elements are written (the chart's own sections,
    // not the empty ones the editor lays out past them).
    struct Shortened {
        const Array* array = nullptr;
        size_t count = 0;
    };
    // The text stringify gives value without indent, in pieces: every value at keptDepth (a
    // chart's sections in {"song": {"notes": [...]}} stand at 3), and every long string above
    // it, is kept apart with the comma and key before it, its text taken from cache when the
    // value is the same as the copy kept with it, else written and kept. Only the values written
    // and what joins the kept ones are made, so the work follows what changed since the last
    // text. Throws as stringify does; the cache then stays as it was.
    static Ref<TextPieces> pieces(const Dynamic& value, JsonCache& cache, int keptDepth, Shortened shortened);
    static Ref<TextPieces> pieces(const Dynamic& value, JsonCache& cache, int keptDepth) {
        return pieces(value, cache, keptDepth, Shortened());
    }

    // The bytes of text this thread has written, whole or in pieces, since it began: tests and
    // benchmarks count an edit's work by it.
    static std::uint64_t bytesWritten();

    // Deeper nesting is refused rather than risking the stack.
    static constexpr int maxDepth = 512;
};

} // namespace rt
