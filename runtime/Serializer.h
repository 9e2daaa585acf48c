#pragma once
// The value serialiser: the text form in which save files hold their records.
//
//   n null   t/f Bools   z zero   i<digits> other Ints   d<text> Floats, k NaN, m -inf, p +inf
//   y<len>:<escaped> a new string   R<index> a string seen before in the same text
//   o <name value>* g  a record     b <key value>* h  a string map
//   a <element>* h     an array, where u<count> stands for a run of two or more nulls
//
// Strings are escaped byte-wise: every byte but ASCII letters, digits and ! ' ( ) * - . _
// becomes %XX (upper-case hex); the length counts the escaped text. The grammar's further
// tags (class instances, enumeration values, custom encodings and the like) are refused by
// the reader: building objects named by a file the user can edit is unsafe, and this
// program never writes them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Dynamic.h"
#include "runtime/Error.h"

namespace rt {

// What a text and the value it holds may come to. The reader and the writer measure a value
// alike, so that a value one takes within a bound the other takes within the same bound:
//   values       every value (each element, a run's nulls one by one, each field's value) and
//                every field name or map key
//   memoryBytes  an estimate of the memory the decoded value takes: a fixed cost per value,
//                per container and per field, and the bytes of every string where it occurs
//                (a back-reference decodes to a copy of its string)
//   textBytes    the length of the text the writer gives the value (and, for the reader, of the
//                text it reads); blanks, escapes the writer would not need and the like are
//                counted as the writer would write them
// Nesting has its own bound, the same for both: deeper than 512 only comes from a cycle or a
// hostile file.
struct SerialBound {
    std::uint64_t textBytes;
    std::uint64_t values;
    std::uint64_t memoryBytes;
};

// A save's bounds, the one place they are set. The reader takes a save within kSaveReadBound;
// the writer writes within kSaveWriteBound, larger by kSaveRoom: room for what one run of the
// game changes in the save it read (the chart editor's automatic copy of a chart of up to
// 8 MiB, at most three times that as text; scores and settings, a few KiB), so that whatever was
// read is written back with the run's changes. What the game itself keeps stays far inside the
// read bound; only a save filled by hand near it can pass it with a run's changes, and is then
// put aside at the next start.
inline constexpr SerialBound kSaveReadBound{std::uint64_t{32} << 20, std::uint64_t{1} << 18,
                                            std::uint64_t{64} << 20};
inline constexpr SerialBound kSaveRoom{std::uint64_t{32} << 20, std::uint64_t{1} << 16,
                                       std::uint64_t{32} << 20};
inline constexpr SerialBound kSaveWriteBound{kSaveReadBound.textBytes + kSaveRoom.textBytes,
                                             kSaveReadBound.values + kSaveRoom.values,
                                             kSaveReadBound.memoryBytes + kSaveRoom.memoryBytes};

// A text or a value past a bound. why() says which measure passed, as "more than 262144
// values"; the message adds where.
class SerialBoundError : public Error {
public:
    SerialBoundError(std::string message, std::string why)
        : Error(std::move(message)), why_(std::move(why)) {}
    const std::string& why() const { return why_; }

private:
    std::string why_;
};

// A writer's text kept in pieces: runs of text, and long strings as they are, escaped only as
// the text is handed out. Making the text of a save that holds a long string (the chart
// editor's automatic copy) then costs the game's thread little; the writing thread escapes it.
// A TextPieces value is written the same way, its pieces one long string after another.
// Immutable once made, so that another thread may hand it out while this one goes on.
class SerialText {
public:
    SerialText() = default;
    explicit SerialText(std::string text);

    // The length of the whole text.
    std::uint64_t size() const { return size_; }
    // The whole text at once.
    std::string joined() const;
    // The text a piece at a time (each valid until the next call; empty at the end), a long
    // string escaped a slice at a time. The text must outlive the calls.
    std::function<std::string_view()> pieces() const;

private:
    friend struct SerialAccess;
    struct Piece {
        std::string text;                       // as it is written
        std::shared_ptr<const std::string> raw; // or a long string, escaped as it is handed out
    };
    std::vector<Piece> pieces_;
    std::uint64_t size_ = 0;
};

// What a writer kept of the long strings it met, for the next text made with the same cache:
// each one's shared copy and its escaped length, so that a string met again (the editor's copy
// when the volume changed) is compared, not copied and measured again. Holds the strings met in
// the last text made with it. One thread at a time.
class SerialCache {
public:
    // Strings at least this long are kept in pieces (and in the cache).
    static constexpr size_t kLongString = 64 * 1024;

private:
    friend struct SerialAccess;
    struct Entry {
        std::shared_ptr<const std::string> raw;
        std::uint64_t escaped = 0;
    };
    std::vector<Entry> entries_;
};

class Serializer {
public:
    // Text of a value. Throws rt::Error for functions and objects, which have no text form,
    // and SerialBoundError for a value past the bound (a container that holds itself is
    // nested too deeply); nothing much past the bound is built before it throws.
    static std::string run(const Dynamic& value, const SerialBound& bound = kSaveWriteBound);
    // The same text in pieces, its long strings kept in cache (and taken from it when met
    // before). Throws as run does; the cache then stays as it was.
    static SerialText pieces(const Dynamic& value, SerialCache& cache,
                             const SerialBound& bound = kSaveWriteBound);
};

class Unserializer {
public:
    // The one value of the text. Throws rt::Error when the text is not in the grammar, uses a
    // tag this reader refuses, names a field or key twice, or has anything but blanks after
    // the value, and SerialBoundError as soon as the text or its value passes the bound: time
    // and memory stay in proportion to the bound, whatever the text.
    static Dynamic run(std::string_view text, const SerialBound& bound = kSaveReadBound);
};

// The escaping rule of the grammar's strings, the length it gives a text, and its inverse
// (nullopt on a bad "%").
std::string urlEncode(std::string_view text);
std::uint64_t urlEncodedLength(std::string_view text);
std::optional<std::string> urlDecode(std::string_view text);

} // namespace rt
