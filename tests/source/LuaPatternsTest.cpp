// The song scripts' counting pattern functions against LuaJIT's own string library, run side
// by side in this process: the same values or the same error for the cases where they once
// differed (a back reference to a position, a start or count that is no number, one past 32
// bits); and gsub's result counted against the memory cap as it grows, and charged for the bytes
// it writes.

#include <gtest/gtest.h>

#include <string>

#include "source/LuaApi.h"
#include "source/LuaSandbox.h"
#include "source/LuaValue.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/LuaShow.h"

namespace {

// Runs code (an expression list) and shows its values, or "error: " and the message.
const std::string kShowPatternResults = std::string(testsupport::kLuaShow) + R"lua(
local ok, result = pcall(function() local shown = show(%s) return shown end)
return ok and result or 'error: ' .. result
)lua";

std::string runPatternCase(lua_State* L, const std::string& code) {
    std::string text = kShowPatternResults;
    text.replace(text.find("%s"), 2, code);
    std::string result = "(did not run)";
    LuaSandbox::startBudget(L);
    const int status = LuaSandbox::protect(L, [&](lua_State* L) {
        if (LuaSandbox::load(L, text, "=case") != 0) lua_error(L);
        lua_call(L, 0, 1);
        result = LuaValue::text(L, -1).value_or("?");
    });
    if (status != 0) result = "cut: " + LuaValue::text(L, -1).value_or("?");
    lua_settop(L, 0);
    return result;
}

} // namespace

TEST(LuaPatterns, GiveWhatLuaJitsOwnGive) {
    lua_State* counted = LuaSandbox::open();
    ASSERT_TRUE(counted);
    lua_State* original = luaL_newstate();
    ASSERT_TRUE(original);
    for (lua_CFunction library : {luaopen_base, luaopen_string, luaopen_table}) {
        lua_pushcfunction(original, library);
        lua_call(original, 0, 0);
    }
    const char* const cases[] = {
        // A back reference to a position capture matches nothing.
        "string.find('abc', '()%1')",
        "string.match('abc', '()%1')",
        "string.gsub('abc', '()%1', 'x')",
        "string.gsub('abc', '(a)()%2', '%1')",
        "string.find('abc', '()(%1)')",
        "string.find('aaa', '(a)%1')",
        "string.gmatch('abc', '()%1')()",
        // A start or count that is no number fails, before the pattern or replacement is read.
        "string.find('abc', 'b', 'x')",
        "string.find('abc', 'b', '')",
        "string.find('abc', 'b', '1x')",
        "string.find('abc', 'b', true)",
        "string.find('abc', 'b', {})",
        "string.find('abc', '[', 'x')",
        "string.match('abc', '.', 'x')",
        "('abc'):find('b', 'x')",
        "string.gsub('abc', '.', 'x', 'y')",
        "string.gsub('abc', '.', 'x', false)",
        "string.gsub('abc', '.', true, 'y')",
        "string.gsub('abc', '[', 'x', 'y')",
        "string.find(nil, 'a')",
        "string.gsub('abc', 'b', true)",
        // Numeric texts are numbers.
        "string.find('abcbcb', 'b', ' 3 ')",
        "string.find('abcbcb', 'b', '0x3')",
        "string.gsub(('b'):rep(10), 'b', 'x', '3e0')",
        "string.find('abcbcb', 'b', nil)",
        // Whole parts, and values past 32 bits as LuaJIT reads them.
        "string.find('abcbcb', 'b', 3.9)",
        "string.find('abcbcb', 'b', -2.5)",
        "string.find('abcbcb', 'b', 2^31 - 1)",
        "string.find('abcbcb', 'b', 2^31)",
        "string.find('abcbcb', 'b', 2^32 + 3)",
        "string.find('abcbcb', 'b', -2^31 - 1)",
        "string.find('abcbcb', 'b', 1/0)",
        "string.find('abcbcb', 'b', 0/0)",
        "string.match('abcbcb', '()b', 2^32 + 3)",
        "string.gsub(('b'):rep(10), 'b', 'x', 2.5)",
        "string.gsub(('b'):rep(10), 'b', 'x', -3.9)",
        "string.gsub(('b'):rep(10), 'b', 'x', 2^31)",
        "string.gsub(('b'):rep(10), 'b', 'x', 2^32 + 3)",
        "string.gsub(('b'):rep(10), 'b', 'x', -2^31 - 1)",
        "string.gsub(('b'):rep(10), 'b', 'x', 2^53 + 3)",
        "string.gsub(('b'):rep(10), 'b', 'x', 2^60)",
        "string.gsub(('b'):rep(10), 'b', 'x', 1e300)",
        "string.gsub(('b'):rep(10), 'b', 'x', 1/0)",
        "string.gsub(('b'):rep(10), 'b', 'x', 0/0)",
        "string.gsub(('b'):rep(10), 'b', 'x', 1e10)",
    };
    for (const char* code : cases) {
        const std::string theirs = runPatternCase(original, code);
        EXPECT_EQ(runPatternCase(counted, code), theirs) << code;
    }
    lua_close(original);
    LuaSandbox::close(counted);
}

TEST(LuaPatterns, GsubCountsItsResultAgainstTheCap) {
    lua_State* L = LuaSandbox::open();
    ASSERT_TRUE(L);
    // Kept in the state: three quarters of the cap, in pieces (no large buffer is left behind),
    // over four calls, so that a result of a third of the room left fits one budget.
    for (int call = 0; call < 4; ++call) {
        LuaSandbox::startBudget(L);
        ASSERT_EQ(
            LuaSandbox::protect(L,
                                [](lua_State* L) {
                                    if (LuaSandbox::load(L,
                                                         "hold = hold or {} for i = #hold + 1, #hold + 768 "
                                                         "do hold[i] = string.rep('h', 2^16) .. i end",
                                                         "=hold") != 0)
                                        lua_error(L);
                                    lua_call(L, 0, 0);
                                }),
            0);
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    const double room = double(LuaSandbox::MAX_MEMORY - LuaSandbox::memoryUsed(L));
    struct Case {
        const char* name;
        std::string code;  // leaves the result's length, or fails
        const char* error; // null: it succeeds
    } cases[] = {
        // A result that fits twice: as a buffer and as the string it becomes.
        {"a third of the room",
         "#string.gsub(string.rep('a', " + std::to_string(int(room / 3 / 1024)) +
             "), 'a', string.rep('y', 1024))",
         nullptr},
        // It fits as a string, but not beside the buffer it was built in.
        {"two thirds of the room",
         "#string.gsub(string.rep('a', " + std::to_string(int(room * 2 / 3 / 1024)) +
             "), 'a', string.rep('y', 1024))",
         "not enough memory"},
        // One replacement that copies its match 1,024 times, 1 GiB in all.
        {"one replacement", "#string.gsub(string.rep('a', 2^20), '^.*$', string.rep('%0', 1024))",
         "not enough memory"},
        // A function's results, and the text between the matches.
        {"function results",
         "#string.gsub(string.rep('a', 2^10), 'a', function() return string.rep('z', 2^18) end)",
         "not enough memory"},
        // A gsub within a gsub's replacement function sees the buffer of the one it runs in:
        // each fits alone, not both together.
        {"gsub within gsub",
         "#string.gsub(string.rep('a', " + std::to_string(int(room * 0.4 / 1024)) +
             ") .. 'b', '.', function(c) if c == 'a' then return string.rep('y', 1024) end "
             "string.gsub(string.rep('a', " +
             std::to_string(int(room * 0.4 / 1024)) + "), 'a', string.rep('y', 1024)) return '' end)",
         "not enough memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string result;
        LuaSandbox::startBudget(L);
        const size_t before = LuaSandbox::memoryUsed(L);
        const double roomNow = double(LuaSandbox::MAX_MEMORY - before);
        const testsupport::LargestAllocation largest;
        ASSERT_EQ(LuaSandbox::protect(L,
                                      [&](lua_State* L) {
                                          const std::string code =
                                              "local ok, n = pcall(function() return " + c.code +
                                              " end) return ok and tostring(n) or 'error: ' .. n";
                                          if (LuaSandbox::load(L, code, "=gsub") != 0) lua_error(L);
                                          lua_call(L, 0, 1);
                                          result = LuaValue::text(L, -1).value_or("?");
                                      }),
                  0);
        lua_settop(L, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
        if (c.error) {
            EXPECT_NE(result.find(c.error), std::string::npos) << result;
        } else {
            EXPECT_EQ(result.rfind("error", 0), std::string::npos) << result;
            EXPECT_GT(std::stod(result), room / 4);
        }
        EXPECT_LE(LuaSandbox::memoryUsed(L), before + (1 << 20)) << "nothing is left behind";
        // The buffer holds at most half the room; the string it becomes, what the state allows.
        if (largest.available()) {
            EXPECT_LE(double(largest.bytes()), roomNow / 2 + 4096);
        }
    }
    LuaSandbox::close(L);
}

// A result that regrows writes its bytes again into each new block: the budget pays for every
// byte gsub writes to fresh memory as it does for the state's own allocations. Written are all
// the blocks the allocator's hooks see while it runs (LuaJIT maps its own), but for the
// unwritten tail of the largest; the string the result becomes is charged by the state.
TEST(LuaPatterns, GsubPaysForTheBytesItsRegrowthsWrite) {
    lua_State* L = LuaSandbox::open();
    ASSERT_TRUE(L);
    const auto run = [](lua_State* L, const char* code) {
        return LuaSandbox::protect(L, [code](lua_State* L) {
            if (LuaSandbox::load(L, code, "=gsub") != 0) lua_error(L);
            lua_call(L, 0, 0);
        });
    };
    LuaSandbox::startBudget(L);
    ASSERT_EQ(run(L, "big = string.rep('z', 2^20)"), 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    LuaSandbox::startBudget(L);
    size_t allocated = 0, largest = 0;
    {
        const testsupport::LargestAllocation allocations;
        if (!allocations.available()) {
            LuaSandbox::close(L);
            GTEST_SKIP() << "the allocator's hooks are there in the sanitized build only";
        }
        // 16 replacements of 1 MiB, so the buffer regrows from a few bytes to 16 MiB.
        ASSERT_EQ(run(L, "n = #string.gsub(string.rep('a', 16), 'a', function() return big end)"), 0);
        allocated = allocations.allocated();
        largest = allocations.bytes();
    }
    const long long spent = LuaSandbox::MAX_INSTRUCTIONS - LuaSandbox::left();
    lua_getglobal(L, "n");
    const double result = lua_tonumber(L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(result, double(1 << 24));
    const double written = double(allocated) - double(largest) + result;
    const double cost = double(LuaSandbox::ALLOCATED_BYTE_COST);
    EXPECT_GE(double(spent) - cost * result, 0.9 * cost * written)
        << allocated << " bytes allocated, the largest block " << largest;
    LuaSandbox::close(L);
}
