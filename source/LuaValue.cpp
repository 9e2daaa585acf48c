/*
 * Converts values between a Lua state and rt::Dynamic by recursion: luaToHostAt and luaTableToHost
 * call each other on the way in, and luaPushAt calls itself on the way out. Each public conversion
 * makes one LuaWalk and hands it by reference through the whole recursion, so its limits hold for
 * the complete value and not for each table. A table is first gathered into a list of entries,
 * because whether it becomes an array or a record depends on all its keys.
 */
#include "source/LuaValue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "runtime/Error.h"
#include "source/LuaApi.h"
#include "source/LuaSandbox.h"

namespace {

// One conversion's limits; each is traced once when it cuts something off.
struct LuaWalk {
    // From Lua a table that is itself an entry counts twice, as entry and as table: {{}, 5} makes
    // 4. On the way to Lua only arrays, records and maps are counted.
    size_t made = 0;
    bool tracedDepth = false;
    bool tracedCount = false;
    bool tracedKeys = false;
    size_t bytes = 0;
    bool tracedBytes = false;
    // For a script call's arguments: the walk stops (cut) once the script's budget is spent,
    // as the CPU ceiling may be while a large table is converted.
    bool watchBudget = false;
    bool cut = false;

    // Asks for the budget only when made is a multiple of 4096 (0, 4096, 8192 and so on). Reading
    // a table calls this before each increment of made, so no multiple is stepped over. Once cut
    // is set it stays set, which ends the loops of the outer tables too.
    bool stopped() {
        if (!cut && watchBudget && (made & 4095) == 0) cut = LuaSandbox::spent();
        return cut;
    }

    // Compares with the room left instead of adding first, so a huge length cannot wrap around;
    // bytes never passes MAX_BYTES, so the subtraction cannot either. A refused string uses up
    // nothing: with 10 bytes left, 12 are refused and a later 8 still fit.
    bool allowBytes(size_t length) {
        if (length <= LuaValue::MAX_BYTES - bytes) {
            bytes += length;
            return true;
        }
        if (!tracedBytes)
            TRACE("script value holds more than ", LuaValue::MAX_BYTES, " bytes of text: null beyond");
        tracedBytes = true;
        return false;
    }

    // The gate for containers. The outermost value has depth 1, so level 64 is converted and level
    // 65 is not. Only a container that passes is counted.
    bool allow(int depth) {
        if (stopped()) return false;
        if (depth > LuaValue::MAX_DEPTH) {
            if (!tracedDepth) TRACE("script value nested deeper than ", LuaValue::MAX_DEPTH, " levels: null");
            tracedDepth = true;
            return false;
        }
        if (made >= LuaValue::MAX_VALUES) {
            if (!tracedCount)
                TRACE("script value larger than ", LuaValue::MAX_VALUES, " values: null beyond");
            tracedCount = true;
            return false;
        }
        ++made;
        return true;
    }
};

struct LuaEntry {
    bool whole = false; // a number key without a fractional part
    double number = 0;
    // Stays false for a key with no text form and for a string key over the byte limit; a record
    // leaves such an entry out.
    bool hasText = false;
    std::string text;
    rt::Dynamic value;
};

rt::Dynamic luaToHostAt(lua_State* L, int index, int depth, LuaWalk& walk);

// As Lua writes a number ("%.14g"); lua_tolstring would turn the value into a string in place
// (breaking lua_next on a key) and allocate.
std::string numberText(double number) {
    // The longest result, such as -1.2345678901234e-308, has 21 characters and the closing zero.
    char text[32];
    std::snprintf(text, sizeof text, "%.14g", number);
    return text;
}

// The index must be absolute, since the keys and values pushed here would shift a relative one.
rt::Dynamic luaTableToHost(lua_State* L, int index, int depth, LuaWalk& walk) {
    std::vector<LuaEntry> entries;
    bool allWhole = true;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        if (walk.stopped()) {
            // Leaving before lua_next has ended the walk means removing both the key and the
            // value, or the caller's stack would be off by two.
            lua_pop(L, 2);
            break;
        }
        if (walk.made >= LuaValue::MAX_VALUES) {
            if (!walk.tracedCount)
                TRACE("script value larger than ", LuaValue::MAX_VALUES, " values: cut short");
            walk.tracedCount = true;
            lua_pop(L, 2);
            break;
        }
        ++walk.made;
        LuaEntry entry;
        switch (lua_type(L, -2)) {
        case LUA_TNUMBER: {
            entry.number = lua_tonumber(L, -2);
            // Infinity equals its own floor, so it has to be ruled out separately.
            entry.whole = std::isfinite(entry.number) && std::floor(entry.number) == entry.number;
            // Number keys get their text as well, because one other key turns the whole table into
            // a record: {10, x = 1} has the fields "1" and "x".
            entry.text = numberText(entry.number);
            entry.hasText = true;
            break;
        }
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, -2, &length);
            if (!walk.allowBytes(length)) break; // left out
            entry.text.assign(text, length);
            entry.hasText = true;
            break;
        }
        case LUA_TBOOLEAN:
            entry.text = lua_toboolean(L, -2) ? "true" : "false";
            entry.hasText = true;
            break;
        default: // a table or function as a key has no stable text
            break;
        }
        allWhole = allWhole && entry.whole;
        entry.value = luaToHostAt(L, lua_gettop(L), depth + 1, walk);
        // Only the value goes; lua_next needs the key to find the next entry.
        lua_pop(L, 1);
        entries.push_back(std::move(entry));
    }

    // An empty table passes too and becomes an empty array. Keys 1 and 20 make 2 entries and a
    // limit of 24, so an array of 20 slots; keys 1 and 30 exceed it and become the record fields
    // "1" and "30".
    if (allWhole) {
        double largest = 0;
        size_t positive = 0;
        for (const LuaEntry& entry : entries) {
            if (entry.number < 1) continue;
            largest = std::max(largest, entry.number);
            ++positive;
        }
        // A sparse table ({[1e9] = 1}) would allocate a slot for every missing key.
        if (largest <= 4.0 * double(entries.size()) + 16) {
            rt::Array items(static_cast<size_t>(largest));
            for (LuaEntry& entry : entries)
                if (entry.number >= 1) items[static_cast<size_t>(entry.number) - 1] = std::move(entry.value);
            if (positive < entries.size() && !walk.tracedKeys) {
                TRACE("script table keys of 0 and below left out of its array");
                walk.tracedKeys = true;
            }
            return rt::Dynamic::array(std::move(items));
        }
    }
    rt::Dynamic object = rt::Dynamic::record();
    for (LuaEntry& entry : entries)
        if (entry.hasText) object.set(entry.text, std::move(entry.value));
    return object;
}

rt::Dynamic luaToHostAt(lua_State* L, int index, int depth, LuaWalk& walk) {
    switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE:
        return rt::Dynamic();
    case LUA_TBOOLEAN:
        return rt::Dynamic(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER:
        return rt::Dynamic(Float(lua_tonumber(L, index)));
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        if (!walk.allowBytes(length)) return rt::Dynamic();
        return rt::Dynamic(std::string(text, length));
    }
    case LUA_TTABLE:
        // Room is claimed at each level, as every nested table keeps its own key and value on the
        // stack while it is walked.
        if (!walk.allow(depth) || !lua_checkstack(L, 4)) return rt::Dynamic();
        return luaTableToHost(L, index, depth, walk);
    default:
        TRACE("return value not supported\n");
        return rt::Dynamic();
    }
}

// Leaves exactly one more value on the stack when it gives true and none when it gives false; the
// array and record loops rely on this to find their table again.
bool luaPushAt(lua_State* L, const rt::Dynamic& value, int depth, LuaWalk& walk) {
    if (!lua_checkstack(L, 3)) return false;
    switch (value.kind()) {
    case rt::Dynamic::Kind::Null:
        lua_pushnil(L);
        return true;
    case rt::Dynamic::Kind::Bool:
        lua_pushboolean(L, value.asBool());
        return true;
    case rt::Dynamic::Kind::Int:
        lua_pushinteger(L, value.asInt());
        return true;
    case rt::Dynamic::Kind::Float:
        lua_pushnumber(L, value.asFloat());
        return true;
    case rt::Dynamic::Kind::String:
        lua_pushlstring(L, value.asString().data(), value.asString().size());
        return true;
    case rt::Dynamic::Kind::Array: {
        // Arrays are shared by reference and may hold themselves.
        if (!walk.allow(depth)) {
            lua_pushnil(L);
            return true;
        }
        const std::shared_ptr<rt::Array> items = value.sharedArray();
        lua_createtable(L, int(std::min<size_t>(items->size(), LuaValue::MAX_VALUES)), 0);
        // Host index 0 goes to Lua key 1. An element without a Lua form leaves its key unset, and
        // those after it keep their positions.
        for (size_t i = 0; i < items->size() && walk.made < LuaValue::MAX_VALUES; ++i)
            if (luaPushAt(L, (*items)[i], depth + 1, walk)) lua_rawseti(L, -2, int(i + 1));
        return true;
    }
    case rt::Dynamic::Kind::Record:
    case rt::Dynamic::Kind::Map: {
        if (!walk.allow(depth)) {
            lua_pushnil(L);
            return true;
        }
        const rt::Dict& fields = value.isRecord() ? value.asRecord() : value.asMap();
        lua_createtable(L, 0, int(std::min<size_t>(fields.size(), LuaValue::MAX_VALUES)));
        for (const auto& entry : fields) {
            if (walk.made >= LuaValue::MAX_VALUES) break;
            // The key lies under the value for lua_rawset, which takes both; when no value was
            // pushed, the key is popped by hand.
            lua_pushlstring(L, entry.first.data(), entry.first.size());
            if (luaPushAt(L, entry.second, depth + 1, walk))
                lua_rawset(L, -3);
            else
                lua_pop(L, 1);
        }
        return true;
    }
    default:
        TRACE("host value not supported in a script: ", value.kindName());
        return false;
    }
}

} // namespace

std::optional<std::string> LuaValue::text(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type == LUA_TNUMBER) return numberText(lua_tonumber(L, index));
    if (type != LUA_TSTRING) return std::nullopt;
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
}

rt::Dynamic LuaValue::toHost(lua_State* L, int index, Size* size) {
    // With five values on the stack, -1 becomes 5. Pseudo-indices, from LUA_REGISTRYINDEX down, do
    // not depend on the top and stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    LuaWalk walk;
    walk.watchBudget = size != nullptr;
    rt::Dynamic value = luaToHostAt(L, index, 1, walk);
    if (size) {
        // Added rather than assigned, so one Size can total several arguments, and a cut in one of
        // them is not cleared by the next.
        size->values += walk.made;
        size->bytes += walk.bytes;
        size->cut = size->cut || walk.cut;
    }
    return value;
}

bool LuaValue::push(lua_State* L, const rt::Dynamic& value) {
    LuaWalk walk;
    return luaPushAt(L, value, 1, walk);
}
