// LuaJIT is opened privately: the process itself names no lua_* function, so other libraries
// that bring their own Lua cannot bind to it, and a missing or wrong library is an error.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "source/LuaApi.h"
#include "source/LuaSandbox.h"

TEST(LuaApiTest, OpensOnlyALibraryWithEveryFunction) {
    struct Case {
        const char* library;
        std::string error; // empty: the table is filled
    };
    const Case cases[] = {
        {"libtuvolo-no-such-lua.so.9", "cannot open libtuvolo-no-such-lua.so.9: "},
        {"libm.so.6", "libm.so.6 has no lua_call"},
        {LuaApi::LIBRARY, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        LuaApi::Functions table;
        const std::string error = LuaApi::open(c.library, table);
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_NE(table.lua_pcall_, nullptr);
            EXPECT_NE(table.luaopen_bit_, nullptr);
        } else {
            EXPECT_EQ(error.substr(0, c.error.size()), c.error);
            EXPECT_EQ(table.lua_call_, nullptr) << "a refused library leaves the table empty";
        }
    }
}

TEST(LuaApiTest, ScriptsRunWithoutLuaNamesInTheProcess) {
    ASSERT_TRUE(LuaApi::load()) << LuaApi::error();
    lua_State* L = LuaSandbox::open();
    ASSERT_NE(L, nullptr);
    ASSERT_EQ(LuaSandbox::load(L, "return bit.band(6, 3) + #string.rep('a', 4)", "=test"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 6);
    lua_close(L);
    for (const char* name : {"lua_gettop", "lua_pcall", "luaL_newstate", "luaJIT_setmode"})
        EXPECT_EQ(dlsym(RTLD_DEFAULT, name), nullptr) << name << " is visible to every library";
}
