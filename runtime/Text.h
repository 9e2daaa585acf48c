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

} // namespace rt
