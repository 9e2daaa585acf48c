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

#include <optional>
#include <string>
#include <string_view>

#include "runtime/Dynamic.h"

namespace rt {

class Serializer {
public:
    // Text of a value. Throws rt::Error for functions and objects, which have no text form,
    // and for containers nested too deeply (a container that holds itself).
    static std::string run(const Dynamic& value);
};

class Unserializer {
public:
    // The one value of the text. Throws rt::Error when the text is not in the grammar,
    // uses a tag this reader refuses, or has anything but blanks after the value.
    static Dynamic run(std::string_view text);
};

// The escaping rule of the grammar's strings, and its inverse (nullopt on a bad "%").
std::string urlEncode(std::string_view text);
std::optional<std::string> urlDecode(std::string_view text);

} // namespace rt
