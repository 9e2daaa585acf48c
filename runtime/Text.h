#pragma once
// Text rules that are not about numbers.

#include <string>
#include <string_view>
#include <vector>

namespace rt {

class Dynamic;

// Splits text at each separator: n separators give n + 1 parts, empty ones included.
std::vector<std::string> split(std::string_view text, char separator);

// How a value read from outside (a save, a file) reaches the log: its kind and, for text, a
// short prefix, never the whole: "W" as "\"W\"", a long text as `String of N bytes "..."`,
// a container as its size, a number or flag as itself.
std::string traceText(const Dynamic& value, size_t prefix = 32);

// Length of the well-formed UTF-8 sequence at byte i (shortest form, no surrogates, at most
// U+10FFFF), or 0 when the byte there starts none. Writers put U+FFFD for such a byte.
size_t utf8Sequence(std::string_view s, size_t i);

// How text from outside reaches the log, so that none of it acts on a terminal: every control
// character, C0 and C1 (U+0080-U+009F in UTF-8, and any byte that starts no UTF-8 character,
// such as a raw 0x9B), and DEL, is shown as Lua source writes its bytes ("\27", "\194\155");
// a tab stays. So are the characters that reorder or hide text or show nothing: every format
// character (U+202E: "\226\128\174", U+200B-U+200F, U+2060-U+206F, U+FEFF, the tags
// U+E0000-U+E007F, ...) and every other code point Unicode says shows nothing, the soft hyphen,
// the Hangul fillers, the variation selectors, the line and paragraph separators U+2028 and
// U+2029; and the backslash ("\92"), so that every backslash in the log starts an escape. With
// LineBreaks::kept a line break stays (the CR of a CR LF goes), for the trace to lead each line
// with its source; otherwise it is shown escaped too.
enum class LineBreaks { kept, escaped };
// Appends text so shown while out stays within limit bytes, never cutting a character or an
// escape; false when it stopped short.
bool appendLogText(std::string& out, std::string_view text, size_t limit, LineBreaks breaks);
std::string logText(std::string_view text, LineBreaks breaks = LineBreaks::escaped);

// The text cut to at most maxBytes, before a character's continuation bytes, never through one:
// how a long title becomes part of a file name.
std::string cutAtCharacter(std::string text, size_t maxBytes);

} // namespace rt
