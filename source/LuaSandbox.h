#pragma once
// A Lua state for a song's script: base, table, string, math and bit only. A script comes
// with a song from anywhere, and none of the game's script functions needs files, processes,
// modules, the debug library or the FFI, so io, os, package (and require), debug, jit and ffi
// are not opened; dofile and loadfile are gone, and load and loadstring take text only, as
// the script itself is loaded: LuaJIT bytecode can break out of any sandbox.
//
// A script runs inside the game's frame, so a call that does not end would freeze the game:
// each outermost call gets MAX_INSTRUCTIONS virtual-machine instructions, after which every
// further instruction fails the call ("script ran too long"), a pcall in the script included.
// The count is taken by a hook, which compiled traces skip, so the state runs interpreted.

#include <string>

struct lua_State;

class LuaSandbox {
public:
    static constexpr long long MAX_INSTRUCTIONS = 200'000'000;

    // Null when LuaJIT is not installed (LuaApi traces why) or cannot allocate the state.
    static lua_State* open();
    // Starts a new instruction budget; called before each outermost protected call.
    static void startBudget(lua_State* L);
    // Loads Lua source text (never bytecode) as a function on the stack and gives 0, or
    // pushes the error message and gives the error code, as luaL_loadbuffer does.
    static int load(lua_State* L, const std::string& text, const std::string& chunkName);

    LuaSandbox() = delete;
};
