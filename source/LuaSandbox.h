#pragma once
// A Lua state for a song's script: base, table, string, math and bit only. A script comes
// with a song from anywhere, and none of the game's script functions needs files, processes,
// modules, the debug library or the FFI, so io, os, package (and require), debug, jit and ffi
// are not opened; dofile and loadfile are gone, and load and loadstring take text only, as
// the script itself is loaded: LuaJIT bytecode can break out of any sandbox.

#include <string>

struct lua_State;

class LuaSandbox {
public:
    // Null when Lua cannot allocate the state.
    static lua_State* open();
    // Loads Lua source text (never bytecode) as a function on the stack and gives 0, or
    // pushes the error message and gives the error code, as luaL_loadbuffer does.
    static int load(lua_State* L, const std::string& text, const std::string& chunkName);

    LuaSandbox() = delete;
};
