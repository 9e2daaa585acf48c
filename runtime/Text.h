#pragma once
// Text rules that are not about numbers.

#include <string>
#include <string_view>
#include <vector>

namespace rt {

// Splits text at each separator: n separators give n + 1 parts, empty ones included.
std::vector<std::string> split(std::string_view text, char separator);

} // namespace rt
