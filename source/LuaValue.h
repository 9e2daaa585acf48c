#pragma once
// Values across the border between a song script's Lua state and the game.
//
// Lua to host: nil null, boolean Bool, number Float, string String; a table whose keys are
// all whole numbers becomes an array (key k at index k - 1, keys of 0 and below dropped)
// while its largest key is at most 4 × its entries + 16, any other table an object keyed by
// the keys' text. Functions, userdata and threads have no host form. A script's table may
// hold itself or be shared many times over, so nesting stops at MAX_DEPTH, a conversion
// makes at most MAX_VALUES values and copies at most MAX_BYTES bytes of text (one string
// referenced a thousand times is copied a thousand times); what lies beyond becomes null, or
// is left out as a key (traced). Both ways grow the state's stack, so call them protected.
//
// Host to Lua: null nil, Int an integer, Float a number, Bool, String, an array a table keyed
// 1 to n, a record or map a table keyed by field name; other values have no Lua form.

#include <optional>
#include <string>

#include "runtime/Dynamic.h"

struct lua_State;

class LuaValue {
public:
    static constexpr int MAX_DEPTH = 64;
    static constexpr size_t MAX_VALUES = size_t(1) << 18;
    static constexpr size_t MAX_BYTES = size_t(16) << 20;

    // What conversions walked: table entries and tables, and bytes of text copied; cut when
    // one stopped because the script's budget was spent (LuaSandbox::spent).
    struct Size {
        size_t values = 0;
        size_t bytes = 0;
        bool cut = false;
    };

    // The value at the stack index; the stack is left as it was. What it walked is added to
    // size when given, and then the walk also stops once the script's budget is spent.
    static rt::Dynamic toHost(lua_State* L, int index, Size* size = nullptr);
    // A string's bytes, or a number's text as Lua writes it (formatted here, so the value on
    // the stack stays a number and nothing is allocated); nullopt for any other value.
    static std::optional<std::string> text(lua_State* L, int index);
    // Pushes the value's Lua form and gives true; a value without one pushes nothing and
    // gives false (traced). Inside an array or a record such a value is left out.
    static bool push(lua_State* L, const rt::Dynamic& value);

    LuaValue() = delete;
};
