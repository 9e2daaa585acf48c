// Lua values of any shape read into game values and back: a byte program builds them with
// nesting, shared and self-holding tables, sparse, negative and fractional keys. A read stays
// within the nesting and size limits, whatever the shape; the text loader refuses bytecode.

#include <cstdint>
#include <cstring>
#include <string>

#include "source/LuaApi.h"
#include "source/LuaSandbox.h"
#include "source/LuaValue.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr int kMaxStack = 64;

int depthOf(const rt::Dynamic& value, int depth, size_t& containers) {
    if (!value.isArray() && !value.isRecord()) return depth - 1;
    ++containers;
    int deepest = depth;
    if (value.isArray()) {
        for (const rt::Dynamic& item : value.asArray())
            deepest = std::max(deepest, depthOf(item, depth + 1, containers));
    } else {
        for (const auto& entry : value.asRecord())
            deepest = std::max(deepest, depthOf(entry.second, depth + 1, containers));
    }
    return deepest;
}

// A key that lua_rawset takes: not nil, not NaN.
bool usableKey(lua_State* L, int index) {
    if (lua_isnil(L, index)) return false;
    if (lua_type(L, index) == LUA_TNUMBER) {
        const double key = lua_tonumber(L, index);
        return key == key;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static lua_State* L = LuaSandbox::open();
    lua_settop(L, 0);
    size_t at = 0;
    while (at < size) {
        const uint8_t op = data[at++];
        const int top = lua_gettop(L);
        const int arg = op >> 3;
        if (top >= kMaxStack && (op & 7) <= 4) continue;
        switch (op & 7) {
        case 0:
            lua_pushnil(L);
            break;
        case 1:
            lua_pushboolean(L, op & 8);
            break;
        case 2: {
            double number = arg - 16;
            if (at + sizeof number <= size) {
                std::memcpy(&number, data + at, sizeof number);
                at += sizeof number;
            }
            lua_pushnumber(L, number);
            break;
        }
        case 3: {
            const size_t length = std::min<size_t>(size_t(arg), size - at);
            lua_pushlstring(L, reinterpret_cast<const char*>(data + at), length);
            at += length;
            break;
        }
        case 4:
            lua_newtable(L);
            break;
        case 5: // t[k] = v for table, key, value on top
            if (top >= 3 && lua_istable(L, -3) && usableKey(L, -2))
                lua_rawset(L, -3);
            else if (top >= 2)
                lua_pop(L, 2);
            break;
        case 6: // the same value again: shared and self-holding tables
            if (top > 0) lua_pushvalue(L, 1 + arg % top);
            break;
        case 7: // t[n] = v for table, value on top; n from -8 to 23
            if (top >= 2 && lua_istable(L, -2))
                lua_rawseti(L, -2, arg - 8);
            else if (top >= 1)
                lua_pop(L, 1);
            break;
        }
    }
    for (int i = 1; i <= lua_gettop(L); ++i) {
        const rt::Dynamic value = LuaValue::toHost(L, i);
        size_t containers = 0;
        fuzz::check(depthOf(value, 1, containers) <= LuaValue::MAX_DEPTH, "a value nested past the limit");
        fuzz::check(containers <= LuaValue::MAX_VALUES, "a value larger than the limit");
        if (LuaValue::push(L, value)) lua_pop(L, 1);
    }
    lua_settop(L, 0);

    const std::string text(reinterpret_cast<const char*>(data), size);
    const int status = LuaSandbox::load(L, text, "=fuzz");
    fuzz::check(!(status == 0 && size > 0 && data[0] == 0x1b), "bytecode loaded");
    lua_settop(L, 0);
    return 0;
}
