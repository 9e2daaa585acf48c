#include "source/LuaSandbox.h"

#include "source/LuaApi.h"

namespace {

// Runs in the new state before any script: the originals stay reachable only as upvalues.
const char kTextOnlyLoaders[] = R"(
local rawload = load
load = function(chunk, name, mode, env) return rawload(chunk, name, "t", env) end
loadstring = function(text, name) return rawload(text, name, "t") end
dofile = nil
loadfile = nil
)";

constexpr int kHookStep = 1 << 16;
long long instructionsLeft = LuaSandbox::MAX_INSTRUCTIONS;

void countInstructions(lua_State* L, lua_Debug*) {
    instructionsLeft -= kHookStep;
    if (instructionsLeft > 0) return;
    // From now on every instruction fails, so a pcall inside the script cannot go on looping.
    lua_sethook(L, countInstructions, LUA_MASKCOUNT, 1);
    luaL_error(L, "script ran too long");
}

} // namespace

void LuaSandbox::startBudget(lua_State* L) {
    instructionsLeft = MAX_INSTRUCTIONS;
    lua_sethook(L, countInstructions, LUA_MASKCOUNT, kHookStep);
}

lua_State* LuaSandbox::open() {
    if (!LuaApi::load()) return nullptr;
    lua_State* L = luaL_newstate();
    if (!L) return nullptr;
    static const luaL_Reg libraries[] = {{"", luaopen_base},
                                         {LUA_TABLIBNAME, luaopen_table},
                                         {LUA_STRLIBNAME, luaopen_string},
                                         {LUA_MATHLIBNAME, luaopen_math},
                                         {LUA_BITLIBNAME, luaopen_bit}};
    for (const luaL_Reg& library : libraries) {
        lua_pushcfunction(L, library.func);
        lua_pushstring(L, library.name);
        lua_call(L, 1, 0);
    }
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    startBudget(L);
    if (load(L, kTextOnlyLoaders, "=sandbox") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        lua_close(L);
        return nullptr;
    }
    return L;
}

int LuaSandbox::load(lua_State* L, const std::string& text, const std::string& chunkName) {
    return luaL_loadbufferx(L, text.data(), text.size(), chunkName.c_str(), "t");
}
