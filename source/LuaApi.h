#pragma once
// LuaJIT, loaded privately. The video player's own plugins carry a Lua 5.2 of their own and
// look up the lua_* names in the whole process: had we linked LuaJIT, they would call into it
// and crash. So the game links no Lua at all; LuaJIT is opened once with local symbols and
// reached through the table below. The names after the table keep every call site as plain
// Lua C code (lua_pushnil(L) and the header's own macros over them).
//
// Include this header instead of the LuaJIT headers. A function missing from the table shows
// up as a link error, never as a symbol of the process.

#include <string>

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lua.h>
#include <luajit-2.1/luajit.h>
#include <luajit-2.1/lualib.h>
}

#define TUVOLO_LUA_FUNCTIONS(X)                                                                              \
    X(lua_call)                                                                                              \
    X(lua_checkstack)                                                                                        \
    X(lua_close)                                                                                             \
    X(lua_concat)                                                                                            \
    X(lua_cpcall)                                                                                            \
    X(lua_createtable)                                                                                       \
    X(lua_error)                                                                                             \
    X(lua_gc)                                                                                                \
    X(lua_getallocf)                                                                                         \
    X(lua_getfield)                                                                                          \
    X(lua_getinfo)                                                                                           \
    X(lua_getstack)                                                                                          \
    X(lua_gettable)                                                                                          \
    X(lua_gettop)                                                                                            \
    X(lua_insert)                                                                                            \
    X(lua_isnumber)                                                                                          \
    X(lua_lessthan)                                                                                          \
    X(lua_next)                                                                                              \
    X(lua_objlen)                                                                                            \
    X(lua_pcall)                                                                                             \
    X(lua_pushboolean)                                                                                       \
    X(lua_pushcclosure)                                                                                      \
    X(lua_pushinteger)                                                                                       \
    X(lua_pushlstring)                                                                                       \
    X(lua_pushnil)                                                                                           \
    X(lua_pushnumber)                                                                                        \
    X(lua_pushstring)                                                                                        \
    X(lua_pushvalue)                                                                                         \
    X(lua_rawget)                                                                                            \
    X(lua_rawgeti)                                                                                           \
    X(lua_rawset)                                                                                            \
    X(lua_rawseti)                                                                                           \
    X(lua_remove)                                                                                            \
    X(lua_replace)                                                                                           \
    X(lua_setallocf)                                                                                         \
    X(lua_setfield)                                                                                          \
    X(lua_sethook)                                                                                           \
    X(lua_settop)                                                                                            \
    X(lua_toboolean)                                                                                         \
    X(lua_tolstring)                                                                                         \
    X(lua_tonumber)                                                                                          \
    X(lua_touserdata)                                                                                        \
    X(lua_type)                                                                                              \
    X(lua_typename)                                                                                          \
    X(luaL_argerror)                                                                                         \
    X(luaL_error)                                                                                            \
    X(luaL_loadbuffer)                                                                                       \
    X(luaL_loadbufferx)                                                                                      \
    X(luaL_loadfile)                                                                                         \
    X(luaL_newstate)                                                                                         \
    X(luaL_typerror)                                                                                         \
    X(luaL_where)                                                                                            \
    X(luaJIT_setmode)                                                                                        \
    X(luaopen_base)                                                                                          \
    X(luaopen_bit)                                                                                           \
    X(luaopen_math)                                                                                          \
    X(luaopen_string)                                                                                        \
    X(luaopen_table)

class LuaApi {
public:
    // The shared object opened; the one the LuaJIT runtime package installs.
    static constexpr const char* LIBRARY = "libluajit-5.1.so.2";

    // One entry per function, named after it with a trailing underscore (the plain names are
    // the macros below).
    struct Functions {
#define TUVOLO_LUA_FIELD(name) decltype(&::name) name##_ = nullptr;
        TUVOLO_LUA_FUNCTIONS(TUVOLO_LUA_FIELD)
#undef TUVOLO_LUA_FIELD
    };

    // Filled by the first successful load; all null before, and for good when it failed.
    static Functions functions;

    // Opens LuaJIT the first time (later calls give the first answer) and says whether it is
    // there. A missing library or function is traced once; scripts then do not run.
    static bool load();
    // The reason the load failed, or empty.
    static const std::string& error();

    // Opens `library` privately and fills `out`: empty, or why it could not. A handle that
    // lacks a function is closed again. Separate from load() so tests can name other files.
    static std::string open(const char* library, Functions& out);

    LuaApi() = delete;
};

// The Lua C names, each the table's entry; the header's macros (lua_pop and so on) expand
// into these too. The loader itself needs the plain names to fill the table.
#ifndef TUVOLO_LUA_API_LOADER
#define lua_call (LuaApi::functions.lua_call_)
#define lua_checkstack (LuaApi::functions.lua_checkstack_)
#define lua_close (LuaApi::functions.lua_close_)
#define lua_concat (LuaApi::functions.lua_concat_)
#define lua_cpcall (LuaApi::functions.lua_cpcall_)
#define lua_createtable (LuaApi::functions.lua_createtable_)
#define lua_error (LuaApi::functions.lua_error_)
#define lua_gc (LuaApi::functions.lua_gc_)
#define lua_getallocf (LuaApi::functions.lua_getallocf_)
#define lua_getfield (LuaApi::functions.lua_getfield_)
#define lua_getinfo (LuaApi::functions.lua_getinfo_)
#define lua_getstack (LuaApi::functions.lua_getstack_)
#define lua_gettable (LuaApi::functions.lua_gettable_)
#define lua_gettop (LuaApi::functions.lua_gettop_)
#define lua_insert (LuaApi::functions.lua_insert_)
#define lua_isnumber (LuaApi::functions.lua_isnumber_)
#define lua_lessthan (LuaApi::functions.lua_lessthan_)
#define lua_next (LuaApi::functions.lua_next_)
#define lua_objlen (LuaApi::functions.lua_objlen_)
#define lua_pcall (LuaApi::functions.lua_pcall_)
#define lua_pushboolean (LuaApi::functions.lua_pushboolean_)
#define lua_pushcclosure (LuaApi::functions.lua_pushcclosure_)
#define lua_pushinteger (LuaApi::functions.lua_pushinteger_)
#define lua_pushlstring (LuaApi::functions.lua_pushlstring_)
#define lua_pushnil (LuaApi::functions.lua_pushnil_)
#define lua_pushnumber (LuaApi::functions.lua_pushnumber_)
#define lua_pushstring (LuaApi::functions.lua_pushstring_)
#define lua_pushvalue (LuaApi::functions.lua_pushvalue_)
#define lua_rawget (LuaApi::functions.lua_rawget_)
#define lua_rawgeti (LuaApi::functions.lua_rawgeti_)
#define lua_rawset (LuaApi::functions.lua_rawset_)
#define lua_rawseti (LuaApi::functions.lua_rawseti_)
#define lua_remove (LuaApi::functions.lua_remove_)
#define lua_replace (LuaApi::functions.lua_replace_)
#define lua_setallocf (LuaApi::functions.lua_setallocf_)
#define lua_setfield (LuaApi::functions.lua_setfield_)
#define lua_sethook (LuaApi::functions.lua_sethook_)
#define lua_settop (LuaApi::functions.lua_settop_)
#define lua_toboolean (LuaApi::functions.lua_toboolean_)
#define lua_tolstring (LuaApi::functions.lua_tolstring_)
#define lua_tonumber (LuaApi::functions.lua_tonumber_)
#define lua_touserdata (LuaApi::functions.lua_touserdata_)
#define lua_type (LuaApi::functions.lua_type_)
#define lua_typename (LuaApi::functions.lua_typename_)
#define luaL_argerror (LuaApi::functions.luaL_argerror_)
#define luaL_error (LuaApi::functions.luaL_error_)
#define luaL_loadbuffer (LuaApi::functions.luaL_loadbuffer_)
#define luaL_loadbufferx (LuaApi::functions.luaL_loadbufferx_)
#define luaL_loadfile (LuaApi::functions.luaL_loadfile_)
#define luaL_newstate (LuaApi::functions.luaL_newstate_)
#define luaL_typerror (LuaApi::functions.luaL_typerror_)
#define luaL_where (LuaApi::functions.luaL_where_)
#define luaJIT_setmode (LuaApi::functions.luaJIT_setmode_)
#define luaopen_base (LuaApi::functions.luaopen_base_)
#define luaopen_bit (LuaApi::functions.luaopen_bit_)
#define luaopen_math (LuaApi::functions.luaopen_math_)
#define luaopen_string (LuaApi::functions.luaopen_string_)
#define luaopen_table (LuaApi::functions.luaopen_table_)
#endif
