#pragma once
// A colour: a 32-bit ARGB integer with alpha in the top byte (opaque red is 0xFFFF0000).
// It converts freely to and from Int, so colours pass as plain integers everywhere; hex
// literals, being unsigned, are taken bit for bit.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/Dynamic.h"

class NxColor {
public:
    Int value = 0;

    constexpr NxColor() = default;
    constexpr NxColor(Int argb) : value(argb) {}
    constexpr NxColor(std::uint32_t argb) : value(static_cast<Int>(argb)) {}
    constexpr operator Int() const { return value; }

    // The named colours, in lookup order.
    static const std::vector<std::pair<std::string, NxColor>> colorLookup;
    // What fromString accepts as a written colour, matched without regard to case.
    static constexpr const char* COLOR_REGEX = "^(0x|#)(([A-F0-9]{2}){3,4})$";

    static NxColor _new(Int value = 0) { return NxColor(value); }

    // "#RRGGBB", "0xRRGGBB" (opaque), "#AARRGGBB", "0xAARRGGBB", or a colour name in any
    // case, with blanks around it ignored. Null when the text is none of these.
    static std::optional<NxColor> fromString(const std::string& str);
};

namespace rt {
template <> struct Convert<NxColor> {
    static Dynamic to(NxColor v) { return v.value; }
    static NxColor from(const Dynamic& v) { return NxColor(v.toInt()); }
};
} // namespace rt
