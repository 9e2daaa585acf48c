// The song scripts' table.sort against LuaJIT's own, run side by side in this process: the
// same comparisons in the same order, the same result and the same errors, "invalid order
// function for sorting" included; its comparisons within O(n log n) against the orders that
// break a quicksort; and a large honest sort within one call's budget.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "source/LuaApi.h"
#include "source/LuaSandbox.h"
#include "source/LuaSort.h"
#include "source/LuaValue.h"

namespace {

// Runs code as a chunk named "sort" with a whole budget: its first value as text, or "error: "
// and the message.
std::string sortRun(lua_State* L, const std::string& code) {
    std::string result;
    LuaSandbox::startBudget(L);
    const int status = LuaSandbox::protect(L, [&](lua_State* L) {
        if (LuaSandbox::load(L, code, "=sort") != 0) lua_error(L);
        if (LuaSandbox::call(L, 0, 1) != 0)
            result = "error: " + LuaValue::text(L, -1).value_or("?");
        else
            result = LuaValue::text(L, -1).value_or("?");
    });
    if (status != 0) result = "error: " + LuaValue::text(L, -1).value_or("?");
    lua_settop(L, 0);
    return result;
}

// Sorts many small tables of few distinct values (pseudo-random, so the same in both states) by
// orders honest and not, and tells every comparison made, the result and the error of each.
const char kSortTrials[] = R"lua(
local seed = 7
local function random(n) seed = (seed * 16807) % 2147483647 return seed % n end
local orders = {
  function(a, b) return a < b end,
  function(a, b) return a <= b end,
  function(a, b) return true end,
  function(a, b) return a > b end,
  function(a, b) return random(3) == 0 end,
  function(a, b) return a ~= b end,
}
local told = {}
for trial = 1, 1500 do
  local n = random(trial % 100 == 0 and 400 or 40)
  local t = {}
  for i = 1, n do t[i] = random(1 + random(12)) end
  local order = orders[trial % (#orders + 1) + 1]
  local calls = 0
  local ok, e = pcall(table.sort, t, order and function(a, b)
    calls = calls + 1
    told[#told + 1] = a .. ',' .. b
    return order(a, b)
  end)
  told[#told + 1] = trial .. ': ' .. tostring(ok) .. ' ' .. tostring(e) .. ' after ' .. calls .. ': ' .. table.concat(t, ' ')
end
return table.concat(told, '\n')
)lua";

} // namespace

TEST(LuaSort, SortsAsLuaJitsOwnStepForStep) {
    lua_State* counted = LuaSandbox::open();
    ASSERT_TRUE(counted);
    lua_State* original = luaL_newstate();
    ASSERT_TRUE(original);
    for (lua_CFunction library : {luaopen_base, luaopen_table}) {
        lua_pushcfunction(original, library);
        lua_call(original, 0, 0);
    }
    const auto stock = [original](const std::string& code) {
        std::string result;
        if (luaL_loadbuffer(original, code.data(), code.size(), "=sort") != 0 ||
            lua_pcall(original, 0, 1, 0) != 0)
            result = "error: ";
        result += LuaValue::text(original, -1).value_or("?");
        lua_settop(original, 0);
        return result;
    };
    const std::string trials = stock(kSortTrials);
    EXPECT_NE(trials.find("invalid order function for sorting"), std::string::npos);
    // Line by line: a diff of the whole would take gigabytes.
    std::istringstream expected(trials), given(sortRun(counted, kSortTrials));
    std::string want, got;
    while (std::getline(expected, want) && std::getline(given, got) && got == want) {
    }
    EXPECT_TRUE(expected.eof() && !std::getline(given, got))
        << "LuaJIT's sort: " << want << "\nthe script's: " << got;

    // An order that is no order fails as LuaJIT's does, with the caller's line.
    const char* const cases[] = {
        "local t = {1, 1, 1, 1, 1} table.sort(t, function(a, b) return a <= b end)",
        "local t = {} for i = 1, 100 do t[i] = i % 7 end table.sort(t, function(a, b) return a <= b end)",
        "table.sort({4, 2, 3, 1}, function() return true end)",
        "table.sort({3, 1, 2}, function() return true end) return 'three entries pass'",
        "local t = {} for i = 1, 100 do t[i] = {} end table.sort(t, function(a, b) return true end)",
        "table.sort({3, 'x', 1})",
        "table.sort({3, 2, 1}, function(a, b) error('from the order') end)",
        "table.sort(5)",
        "table.sort({}, 5)",
    };
    for (const char* code : cases)
        EXPECT_EQ(sortRun(counted, code), stock(code)) << code;
    lua_close(original);
    LuaSandbox::close(counted);
}

// Whatever the order, a sort makes O(n log n) comparisons: the ones that break a quicksort
// (an adversary that answers each comparison so as to make it quadratic, for any choice of
// pivot; sorted, reversed, organ pipe, all equal) end within a few n log2 n, sorted.
TEST(LuaSort, ComparisonsStayWithinNLogNWhateverTheOrder) {
    lua_State* L = LuaSandbox::open();
    ASSERT_TRUE(L);
    constexpr int n = 2048;
    struct Case {
        const char* name;
        const char* entries; // entry i; order(a, b) compares two of them
        const char* order;
    } cases[] = {
        {"sorted", "i", "return a < b"},
        {"reversed", "-i", "return a < b"},
        {"all equal", "1", "return a < b"},
        {"organ pipe", "i <= n / 2 and i or n - i", "return a < b"},
        {"few values", "i % 3", "return a < b"},
        // McIlroy's adversary: entries are ids, all "gas" at first; a comparison of two gas
        // freezes one (the one the last comparison left gas, likely the pivot) below every gas.
        {"adversary", "i",
         "if value[a] == gas and value[b] == gas then "
         "  if a == candidate then value[a] = frozen else value[b] = frozen end frozen = frozen + 1 end "
         "if value[a] == gas then candidate = a elseif value[b] == gas then candidate = b end "
         "return value[a] < value[b]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code =
            "local n, value, gas, frozen, candidate = " + std::to_string(n) +
            ", {}, math.huge, 0, 0\n"
            "local t = {} for i = 1, n do t[i] = " +
            c.entries +
            " value[i] = gas end\n"
            "local comparisons = 0\n"
            "table.sort(t, function(a, b) comparisons = comparisons + 1 " +
            c.order +
            " end)\n"
            "local function order(a, b) " +
            c.order +
            " end\n"
            "for i = 2, n do if order(t[i], t[i - 1]) then return 'out of order at ' .. i end end\n"
            "return comparisons";
        const std::string result = sortRun(L, code);
        const double comparisons = std::atof(result.c_str());
        ASSERT_GT(comparisons, 0) << result;
        EXPECT_LT(comparisons, 6 * n * std::log2(n)) << "a quicksort alone: n^2/4 = " << n * n / 4;
    }
    LuaSandbox::close(L);
}

// 2^18 numbers sort in one call, twice over, as they do within LuaJIT's own sort's time.
TEST(LuaSort, TwoToTheEighteenNumbersSortInOneCall) {
    lua_State* L = LuaSandbox::open();
    ASSERT_TRUE(L);
    EXPECT_EQ(sortRun(L, "for pass = 1, 2 do\n"
                         "  local t = {} for i = 1, 2^18 do t[i] = math.random() end table.sort(t)\n"
                         "  for i = 2, #t do if t[i] < t[i - 1] then return 'out of order' end end\n"
                         "end return 'sorted'"),
              "sorted");
    LuaSandbox::close(L);
}

// Entries compared through __lt cost the comparison and the metamethod's call from C, dearer than
// an order function's, besides the metamethod's own instructions.
TEST(LuaSort, AComparisonThroughAMetamethodPaysACall) {
    lua_State* L = LuaSandbox::open();
    ASSERT_TRUE(L);
    ASSERT_EQ(sortRun(L, "local mt = {__lt = function(a, b) compared = compared + 1 return a.v < b.v end}\n"
                         "t = {} for i = 1, 2^12 do t[i] = setmetatable({v = (i * 7919) % 4096}, mt) end\n"
                         "return 'made'"),
              "made");
    const std::string result = sortRun(L, "compared = 0 table.sort(t) return compared");
    const double comparisons = std::atof(result.c_str());
    ASSERT_GT(comparisons, 4096) << result;
    const long long spent = LuaSandbox::MAX_INSTRUCTIONS - LuaSandbox::left();
    EXPECT_GE(double(spent), comparisons * double(LuaSort::COMPARE_COST + LuaSort::METAMETHOD_CALL_COST));
    LuaSandbox::close(L);
}
