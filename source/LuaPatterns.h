#pragma once
// The string library's pattern functions (string.find, match, gmatch, gsub) for song scripts,
// with the usual Lua 5.1 pattern rules, counting their work. A pattern backtracks inside C,
// where the instruction hook never runs: a short pattern on a short subject can take hours.
// These matchers charge every step to the script's instruction budget (LuaSandbox::charge)
// and fail the call ("script ran too long") once it is spent. The text gsub builds in C is
// counted in the state's memory as it grows (nested calls' buffers together), and its bytes
// against the budget.

struct lua_State;

class LuaPatterns {
public:
    // Replaces the four functions in the state's string table (the string metatable's
    // __index is that table, so s:find(...) takes them too). Call protected.
    static void install(lua_State* L);

    LuaPatterns() = delete;
};
