// A song script's print: every log line it makes is led by the script line that printed it, and
// control characters are shown escaped; a script's share of the log is bounded per frame and per
// song, the drop told once; and what it writes is charged to the budget, whatever made it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Error.h"
#include "source/LuaApi.h"
#include "source/LuaPrint.h"
#include "source/LuaSandbox.h"
#include "source/LuaValue.h"

namespace {

// The log lines written while it lives; the script's own apart from the notes of its drops.
struct PrintLog {
    std::vector<std::string> lines;
    size_t printedBytes = 0; // the script's lines, each with its line end
    size_t notes = 0;
    rt::TraceSink previous = rt::setTraceSink([this](const std::string& line) {
        if (line.find(": print: ") != std::string::npos)
            ++notes;
        else
            printedBytes += line.size() + 1;
        lines.push_back(line);
    });
    ~PrintLog() { rt::setTraceSink(previous); }
    void clear() {
        lines.clear();
        printedBytes = notes = 0;
    }
};

// Runs code, a chunk named "print", in a frame of its own with budget instructions left: ""
// or its error.
std::string printRun(lua_State* L, const std::string& code, long long budget = LuaSandbox::MAX_INSTRUCTIONS) {
    LuaSandbox::startFrame();
    LuaSandbox::startBudget(L);
    LuaSandbox::charge(L, LuaSandbox::MAX_INSTRUCTIONS - budget);
    std::string error;
    const int status = LuaSandbox::protect(L, [&](lua_State* L) {
        if (LuaSandbox::load(L, code, "=print") != 0) lua_error(L);
        if (LuaSandbox::call(L, 0, 0) != 0) error = LuaValue::text(L, -1).value_or("?");
    });
    if (status != 0) error = LuaValue::text(L, -1).value_or("?");
    lua_settop(L, 0);
    return error;
}

// A state whose print writes to the song's share of the log, as the play screen's does.
lua_State* openForSong(const std::string& song) {
    lua_State* L = LuaSandbox::open();
    if (L) LuaSandbox::protect(L, [&song](lua_State* L) { LuaPrint::setSong(L, song); });
    return L;
}

} // namespace

// A line break makes a new log line under the same file and line, so no printed text passes for
// the game's own; other control characters (a terminal's escapes) are shown as Lua writes them.
TEST(LuaPrint, EveryLineIsLedByTheScriptLine) {
    lua_State* L = LuaSandbox::open();
    ASSERT_TRUE(L);
    struct Case {
        const char* code;
        std::vector<std::string> lines;
    } cases[] = {
        {"print('one', 2, nil, true)", {"print:1: one\t2\tnil\ttrue"}},
        {"print('a\\nb\\r\\nc')", {"print:1: a", "print:1: b", "print:1: c"}},
        {"local x = 1\nprint('x\\27[2Jy\\rz\\0', '\\127')", {"print:2: x\\27[2Jy\\13z\\0\t\\127"}},
        // C1 controls, a raw byte or a character, are escaped too; other characters stay.
        {"print('\\155[31m\\157x\\194\\133|\\226\\130\\172')",
         {"print:1: \\155[31m\\157x\\194\\133|\xe2\x82\xac"}},
        {"pcall(print, 'through pcall\\n')", {"print:1: through pcall", "print:1: "}},
        {"print(setmetatable({}, {__tostring = function() return 'first\\nsecond' end}))",
         {"print:1: first", "print:1: second"}},
        {"print()", {"print:1: "}},
        // Three digits where a digit follows, as Lua reads an escape.
        {"print('\\0' .. 12, '\\1x')", {"print:1: \\00012\t\\1x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        PrintLog log;
        EXPECT_EQ(printRun(L, c.code), "");
        EXPECT_EQ(log.lines, c.lines);
    }
    LuaSandbox::close(L);
}

// Past MAX_FRAME_BYTES in a frame the rest of that frame's lines are dropped, and past
// MAX_SONG_BYTES the rest of the song's in the life of the process, however often it is played
// again; each drop is told once, and another song starts afresh.
TEST(LuaPrint, AScriptsLinesAreBoundedPerFrameAndPerSong) {
    lua_State* L = openForSong("print-bound-check");
    ASSERT_TRUE(L);
    PrintLog log;
    const char* flood = "for i = 1, 1000 do print(string.rep('x', 100)) end";
    size_t printed = 0;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        log.clear();
        ASSERT_EQ(printRun(L, flood), "");
        EXPECT_LE(log.printedBytes, LuaPrint::MAX_FRAME_BYTES);
        EXPECT_GT(log.printedBytes, LuaPrint::MAX_FRAME_BYTES - 200);
        EXPECT_EQ(log.notes, frame == 0 ? 1u : 0u) << "told once";
        printed += log.printedBytes;
    }
    log.clear();
    ASSERT_EQ(printRun(L, "print('a frame within its bound')"), "");
    EXPECT_EQ(log.lines, std::vector<std::string>{"print:1: a frame within its bound"});
    ASSERT_EQ(log.notes, 0u);
    printed += log.printedBytes;

    // Frame after frame at the frame's bound, until the play's is spent.
    log.clear();
    const int frames = int(LuaPrint::MAX_SONG_BYTES / LuaPrint::MAX_FRAME_BYTES) + 8;
    for (int frame = 0; frame < frames; ++frame)
        ASSERT_EQ(printRun(L, "for i = 1, 40 do print(string.rep('y', 1000)) end"), "");
    EXPECT_LE(printed + log.printedBytes, LuaPrint::MAX_SONG_BYTES);
    EXPECT_GT(printed + log.printedBytes, LuaPrint::MAX_SONG_BYTES - LuaPrint::MAX_FRAME_BYTES);
    EXPECT_EQ(log.notes, 1u) << "the play's bound, told once";
    EXPECT_NE(log.lines.back().find("print: 8 MiB"), std::string::npos) << log.lines.back();
    log.clear();
    ASSERT_EQ(printRun(L, "print('after the bound')"), "");
    EXPECT_TRUE(log.lines.empty());
    LuaSandbox::close(L);

    // The song played again writes to the same share; another song has its own.
    lua_State* again = openForSong("print-bound-check");
    ASSERT_TRUE(again);
    ASSERT_EQ(printRun(again, "print('the song played again')"), "");
    EXPECT_TRUE(log.lines.empty()) << "no new 8 MiB for a restart";
    LuaSandbox::close(again);
    lua_State* next = openForSong("print-bound-check-next");
    ASSERT_TRUE(next);
    ASSERT_EQ(printRun(next, "print('the next song')"), "");
    EXPECT_EQ(log.lines, std::vector<std::string>{"print:1: the next song"});
    LuaSandbox::close(next);
}

// Every byte a tostring gives is charged, a __tostring's as a string's, and every line written:
// a loop of prints is cut long before its count runs out, as a loop of plain instructions is.
TEST(LuaPrint, WhatItWritesIsCharged) {
    lua_State* L = LuaSandbox::open();
    ASSERT_TRUE(L);
    const std::string setup = "local big = string.rep('x', 2^14)\n"
                              "local shown = setmetatable({}, {__tostring = function() return big end})\n";
    const char* const loops[] = {
        "for i = 1, 1e4 do n = i print(shown) end",       "for i = 1, 1e4 do n = i print(big) end",
        "for i = 1, 1e4 do n = i print(1, shown, 2) end", "for i = 1, 1e5 do n = i print('x') end",
        "for i = 1, 1e5 do n = i print('x\\ny\\nz') end",
    };
    for (const char* loop : loops) {
        SCOPED_TRACE(loop);
        PrintLog log;
        // Four million left: the loop's own instructions take a few hundred thousand of them.
        EXPECT_NE(printRun(L, setup + loop, 4'000'000).find("script ran too long"), std::string::npos);
        lua_getfield(L, LUA_GLOBALSINDEX, "n");
        const double passes = lua_tonumber(L, -1);
        lua_pop(L, 1);
        EXPECT_GE(passes, 1);
        EXPECT_LT(passes, std::string(loop).find("1e4") != std::string::npos ? 1e3 : 5e4);
    }
    LuaSandbox::close(L);
}
