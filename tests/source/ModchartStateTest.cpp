// The script bridge without a play screen: the script a song name leads to, values read back
// and their conversion, hostile values, the sandbox, script functions and their errors, print,
// the failed-call rule, and closing states.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "runtime/Error.h"
#include "runtime/Json.h"
#include "source/LuaApi.h"
#include "source/LuaSandbox.h"
#include "source/LuaValue.h"
#include "source/ModchartState.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "tests/source/ScriptCpuCeiling.h"
#include "tests/support/AlertLog.h"

namespace {

std::string stateFixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(TUVOLO_FIXTURES) / "lua" / (name + ".lua"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The trace lines written while it lives, without their source position.
struct ScriptTraces {
    std::vector<std::string> lines;
    rt::TraceSink previous = rt::setTraceSink([this](const std::string& line) {
        const size_t at = line.find(": ");
        lines.push_back(at == std::string::npos ? line : line.substr(at + 2));
    });
    ~ScriptTraces() { rt::setTraceSink(previous); }
    bool has(const std::string& text) const { return count(text) > 0; }
    size_t count(const std::string& text) const {
        return size_t(std::count_if(lines.begin(), lines.end(), [&text](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }
};

std::string json(const rt::Dynamic& value) {
    return rt::Json::stringify(value);
}

// Nesting depth and the number of arrays and records of a converted value.
void measure(const rt::Dynamic& value, int depth, int& deepest, size_t& containers) {
    if (!value.isArray() && !value.isRecord()) return;
    deepest = std::max(deepest, depth);
    ++containers;
    if (value.isArray()) {
        for (const rt::Dynamic& item : value.asArray())
            measure(item, depth + 1, deepest, containers);
    } else {
        for (const auto& entry : value.asRecord())
            measure(entry.second, depth + 1, deepest, containers);
    }
}

} // namespace

class ModchartBridge : public ::testing::Test {
protected:
    rt::Dynamic oldSong = PlayState::SONG;
    std::optional<std::string> oldLevel = Paths::currentLevel;
    std::vector<std::filesystem::path> folders;

    void SetUp() override { Paths::currentLevel.reset(); }
    void TearDown() override {
        if (ModchartState::lua) make<ModchartState>()->die();
        for (const auto& folder : folders)
            std::filesystem::remove_all(folder);
        PlayState::SONG = oldSong;
        Paths::currentLevel = oldLevel;
        EXPECT_EQ(ModchartState::openStates(), 0) << "every state is closed";
    }

    void writeScript(const std::string& folderName, const std::string& text) {
        const std::filesystem::path folder = "assets/data/" + folderName;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "modchart.lua", std::ios::binary) << text;
        folders.push_back(folder);
    }
    Ref<ModchartState> openSong(const std::string& song) {
        PlayState::SONG = rt::Dynamic::record();
        PlayState::SONG.set("song", song);
        return ModchartState::createModchartState();
    }
    Ref<ModchartState> open(const std::string& folderName, const std::string& text) {
        writeScript(folderName, text);
        return openSong(folderName);
    }
};

TEST_F(ModchartBridge, TheSongNameLeadsToItsScriptFolder) {
    writeScript("dadduel", "which = 1");
    writeScript("metro", "which = 2");
    writeScript("my-song", "which = 3");
    struct Case {
        const char* song;
        double which;
    } cases[] = {{"Dad Duel", 1}, {"Metro Nice", 2}, {"MY SONG", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        Ref<ModchartState> bridge = openSong(c.song);
        ASSERT_TRUE(bridge);
        EXPECT_EQ(bridge->getVar("which", "float").toFloat(), c.which);
        EXPECT_EQ(ModchartState::openStates(), 1) << "the state before is closed";
    }
    make<ModchartState>()->die();
    EXPECT_EQ(ModchartState::openStates(), 0);

    // A title that leaves the data folder names no script, and no state opens.
    writeScript("outside", "which = 4");
    for (const char* song : {"../data/outside", "..", "dadduel/../metro", ""}) {
        ScriptTraces traces;
        EXPECT_FALSE(openSong(song)) << song;
        EXPECT_FALSE(ModchartState::lua);
        EXPECT_TRUE(traces.has("not a plain folder name")) << song;
    }
}

TEST_F(ModchartBridge, ValuesReadBackByTheRules) {
    Ref<ModchartState> bridge = open("values-check", stateFixture("values"));
    ASSERT_TRUE(bridge && ModchartState::lua);
    struct Case {
        const char* global;
        const char* json;
    } cases[] = {
        {"list", "[10,20,30]"},
        {"object", "{\"x\":1}"},
        {"empty", "[]"},
        {"missing", "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json(bridge->getVar(c.global, "")), c.json) << c.global;
    EXPECT_TRUE(bridge->getVar("list", "").at(0).isFloat()) << "whole numbers arrive as Float";
    const rt::Dynamic mixed = bridge->getVar("mixed", ""); // fields in the script's hash order
    ASSERT_TRUE(mixed.isRecord());
    EXPECT_EQ(mixed.asRecord().size(), 2u);
    EXPECT_EQ(mixed.get("1").toString(), "one");
    EXPECT_EQ(mixed.get("2.5").toString(), "two and a half");
    {
        ScriptTraces traces;
        EXPECT_TRUE(bridge->getVar("fn", "").isNull());
        // The line break that ended the message starts no empty line.
        EXPECT_EQ(traces.lines, std::vector<std::string>{"return value not supported"});
    }

    // Globals the game writes are numbers.
    struct Write {
        rt::Dynamic value;
        double number; // NaN: not a number
    } writes[] = {{true, 1},    {false, 0},   {Int(3), 3},       {Float(2.5), 2.5},
                  {"2.5", 2.5}, {"abc", NAN}, {rt::Dynamic(), 0}};
    for (const Write& w : writes) {
        bridge->setVar("written", w.value);
        const rt::Dynamic read = bridge->getVar("written", "float");
        ASSERT_TRUE(read.isFloat()) << json(w.value);
        if (std::isnan(w.number))
            EXPECT_TRUE(std::isnan(read.asFloat())) << json(w.value);
        else
            EXPECT_EQ(read.asFloat(), w.number) << json(w.value);
    }
}

TEST(ModchartConvert, TextIsReadAsTheTypeAsked) {
    struct Case {
        rt::Dynamic value;
        std::optional<std::string> type;
        const char* json;
    } cases[] = {
        {"1.5", "float", "1.5"},  {"12abc", "int", "12"},       {"abc", "int", "null"},
        {"true", "bool", "true"}, {"True", "bool", "false"},    {"1", "bool", "false"},
        {"s", "other", "\"s\""},  {"s", std::nullopt, "\"s\""}, {Float(2), "bool", "2"},
        {true, "float", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json(ModchartState::convert(c.value, c.type)), c.json)
            << json(c.value) << " " << c.type.value_or("-");
    EXPECT_TRUE(std::isnan(ModchartState::convert("abc", "float").toFloat()));
}

TEST_F(ModchartBridge, HostileValuesStayBoundedAndTheSandboxIsClosed) {
    Ref<ModchartState> bridge = open("hostile-check", stateFixture("hostile"));
    ASSERT_TRUE(bridge && ModchartState::lua);

    for (const char* global : {"selfish", "deep", "shared"}) {
        ScriptTraces traces;
        int deepest = 0;
        size_t containers = 0;
        measure(bridge->getVar(global, ""), 1, deepest, containers);
        EXPECT_LE(deepest, LuaValue::MAX_DEPTH) << global;
        EXPECT_LE(containers, LuaValue::MAX_VALUES) << global;
        EXPECT_FALSE(traces.lines.empty()) << global << ": the cut is traced";
    }
    EXPECT_EQ(json(bridge->getVar("sparse", "")), "{\"1000000000\":1}") << "no billion slots";
    {
        ScriptTraces traces;
        EXPECT_EQ(json(bridge->getVar("nonpositive", "")), "[\"one\"]");
        EXPECT_TRUE(traces.has("keys of 0 and below"));
    }
    const rt::Dynamic sandbox = bridge->getVar("sandbox", "");
    ASSERT_TRUE(sandbox.isRecord());
    EXPECT_EQ(sandbox.asRecord().size(), 9u);
    for (const auto& entry : sandbox.asRecord())
        EXPECT_FALSE(entry.second.toBool()) << entry.first << " is open to scripts";
    EXPECT_FALSE(bridge->getVar("bytecodeLoads", "").toBool()) << "load and loadstring refuse bytecode";
    EXPECT_TRUE(bridge->getVar("textLoads", "").toBool());

    // Host values that hold themselves go into Lua bounded too.
    rt::Dynamic loop = rt::Dynamic::array();
    loop.push(loop);
    loop.push(Int(1));
    lua_State* L = ModchartState::lua;
    ASSERT_TRUE(LuaValue::push(L, loop));
    lua_pop(L, 1);
    loop.asArray().clear(); // breaks the cycle for LeakSanitizer
    EXPECT_FALSE(LuaValue::push(L, rt::Dynamic(Ref<rt::Object>(bridge))));
}

TEST_F(ModchartBridge, BytecodeIsNotAScript) {
    lua_State* maker = LuaSandbox::open();
    ASSERT_TRUE(maker);
    ASSERT_EQ(LuaSandbox::load(maker, "return string.dump(function() x = 1 end)", "=dump"), 0);
    ASSERT_EQ(lua_pcall(maker, 0, 1, 0), 0);
    size_t length = 0;
    const char* bytes = lua_tolstring(maker, -1, &length);
    const std::string binary(bytes, length);
    LuaSandbox::close(maker);

    testing::internal::CaptureStderr();
    Ref<ModchartState> bridge = open("bytecode-check", binary);
    const std::string alert = testsupport::alertText(testing::internal::GetCapturedStderr());
    EXPECT_NE(alert.find("Vesk Engine Modcharts: LUA COMPILE ERROR:\n"), std::string::npos) << alert;
    EXPECT_FALSE(ModchartState::lua);
}

TEST_F(ModchartBridge, ScriptFunctionsTakeAndGiveValuesAndFailCleanly) {
    Ref<ModchartState> bridge = open("dispatch-check", stateFixture("dispatch"));
    ASSERT_TRUE(bridge && ModchartState::lua);
    int stillOpen = -1;
    ModchartState::addCallback("boom",
                               [](const rt::Args&) -> rt::Dynamic { throw rt::Error("host said no"); });
    ModchartState::addCallback("count", [](const rt::Args& args) { return rt::Dynamic(Int(args.size())); });
    ModchartState::addCallback("nothing", [](const rt::Args&) { return rt::Dynamic(); });
    ModchartState::addCallback("echo", [](const rt::Args& args) { return rt::Dynamic::array(args); });
    ModchartState::addCallback("quit", [&stillOpen, bridge](const rt::Args&) {
        bridge->die();
        stillOpen = ModchartState::openStates();
        return rt::Dynamic();
    });

    EXPECT_EQ(json(bridge->callLua("probe", {})), "0");
    EXPECT_FALSE(bridge->getVar("boomOk", "").toBool());
    EXPECT_EQ(bridge->getVar("boomMessage", "").toString(), "host said no");
    EXPECT_FALSE(bridge->getVar("sixOk", "").toBool());
    EXPECT_EQ(bridge->getVar("sixMessage", "").toString(), "> 5 arguments is not supported");
    EXPECT_EQ(bridge->getVar("fiveCount", "").toFloat(), 5);
    EXPECT_EQ(bridge->getVar("nothingCount", "").toFloat(), 0) << "a null result gives no value";
    EXPECT_EQ(json(bridge->getVar("echoed", "")), "[1.5,\"two\",true,[1,2],{\"a\":1}]");

    // Registering a name again replaces its body in the running script.
    ModchartState::addCallback("count", [](const rt::Args&) { return rt::Dynamic(Int(-1)); });
    EXPECT_EQ(json(bridge->callLua("probe", {})), "0");
    EXPECT_EQ(bridge->getVar("fiveCount", "").toFloat(), -1);

    // A state closed from inside a script call stays open until the call is over.
    EXPECT_EQ(json(bridge->callLua("quitting", {})), "0");
    EXPECT_EQ(stillOpen, 1);
    EXPECT_EQ(ModchartState::openStates(), 0);
    EXPECT_FALSE(ModchartState::lua);
    // Without a state every call does nothing.
    EXPECT_TRUE(bridge->callLua("probe", {}).isNull());
    EXPECT_TRUE(bridge->getVar("fiveCount", "").isNull());
    bridge->setVar("x", 1);
    bridge->die();
    for (const char* name : {"boom", "count", "nothing", "echo", "quit"})
        ModchartState::addCallback(name, nullptr);
}

// A script's print goes to the game's log, a line at a time, under the script line that
// printed it; a line too long for a log is cut.
TEST_F(ModchartBridge, PrintWritesToTheGamesLog) {
    std::vector<std::string> lines;
    const rt::TraceSink previous =
        rt::setTraceSink([&lines](const std::string& line) { lines.push_back(line); });
    Ref<ModchartState> bridge =
        open("print-check", "print('loaded')\n"
                            "function start()\n"
                            "  print('hello', 1, nil, true, setmetatable({}, {__tostring = "
                            "function() return 'shown' end}))\n"
                            "  print(string.rep('x', 2^20))\n"
                            "end\n"
                            "function bad() print({}, setmetatable({}, {__tostring = "
                            "function() return {} end})) end\n");
    ASSERT_TRUE(bridge && ModchartState::lua);
    EXPECT_EQ(json(bridge->callLua("start", {})), "0");
    EXPECT_NE(json(bridge->callLua("bad", {})), "0") << "tostring must give a string";
    rt::setTraceSink(previous);
    const auto found = [&lines](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    EXPECT_TRUE(found("assets/data/print-check/modchart.lua:1: loaded"));
    EXPECT_TRUE(found("assets/data/print-check/modchart.lua:3: hello\t1\tnil\ttrue\tshown"));
    const auto longLine = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("assets/data/print-check/modchart.lua:4: xxx", 0) == 0;
    });
    ASSERT_NE(longLine, lines.end());
    EXPECT_LT(longLine->size(), size_t(20000)) << "cut";
    EXPECT_EQ(longLine->substr(longLine->size() - 4), " ...");
    bridge->die();
}

TEST_F(ModchartBridge, AFailedCallAlertsOnlyWithAValueAtItsStatusPosition) {
    struct Case {
        const char* script;
        const char* call;
        Int status;
        const char* alert;  // empty: silent
        const char* traced; // the script error traced once; empty: none
    } cases[] = {
        {"function update() error('broke') end", "update", 2, "", "status-check/modchart.lua:1: broke"},
        {"local x = 1", "update", 2, "", ""}, // no such callback
        {"function update() return 1 end", "update", 0, "", ""},
        // A call that would never end is cut off, even from inside the script's own pcall.
        {"function update() while true do end end", "update", 2, "", "modchart.lua:1: script ran too long"},
        {"function update() while true do pcall(function() while true do end end) end end", "update", 2, "",
         "modchart.lua:1: script ran too long"},
        {"function start() error('start broke', 0) end return 'left', 'over'", "start", 2,
         "Vesk Engine Modcharts: LUA ERROR:\nover\nC++ things: start broke\n", "start broke"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Ref<ModchartState> bridge = open("status-check", c.script);
        ASSERT_TRUE(ModchartState::lua);
        ScriptTraces traces; // traces apart from the alert, which goes to the error output
        testing::internal::CaptureStderr();
        const rt::Dynamic status = bridge->callLua(c.call, {rt::Dynamic(Float(0.5))});
        EXPECT_EQ(testsupport::alertText(testing::internal::GetCapturedStderr()), c.alert);
        EXPECT_EQ(traces.count("script error"), *c.traced ? 1u : 0u);
        if (*c.traced) {
            EXPECT_EQ(traces.count(c.traced), 1u) << c.traced;
        }
        EXPECT_EQ(json(status), std::to_string(c.status));
        EXPECT_EQ(ModchartState::lua == nullptr, *c.alert != 0) << "an alert ends the script";
        if (ModchartState::lua) {
            EXPECT_EQ(json(bridge->callLua("tostring", {rt::Dynamic(2)})), "0") << "the next call runs";
        }
        bridge->die();
    }
}

// A script's error text is song content: in the log no control character of it is left, and a
// line break in it starts a line led by the game's source, never one that passes for its own.
TEST_F(ModchartBridge, AScriptErrorReachesTheLogEscaped) {
    Ref<ModchartState> bridge =
        open("escape-check", "function update() error('\\27]0;owned\\7\\155\\194\\133 x\\r\\n"
                             "source/PlayState.cpp:12: forged', 0) end");
    ASSERT_TRUE(ModchartState::lua);
    std::vector<std::string> lines;
    const rt::TraceSink previous =
        rt::setTraceSink([&lines](const std::string& line) { lines.push_back(line); });
    bridge->callLua("update", {rt::Dynamic(Float(0.5))});
    rt::setTraceSink(previous);
    ASSERT_EQ(lines.size(), 2u);
    const std::string lead = lines[0].substr(0, lines[0].find(": ") + 2);
    EXPECT_EQ(lead.rfind("source/ModchartState.cpp:", 0), 0u) << lead;
    EXPECT_EQ(lines[0],
              lead +
                  "script error: assets/data/escape-check/modchart.lua:1: \\27]0;owned\\7\\155\\194\\133 x");
    EXPECT_EQ(lines[1], lead + "source/PlayState.cpp:12: forged");
    bridge->die();
}

// However a script's main chunk fails, the song's load ends in the load alert, the error is
// traced once, and the loop, pattern or allocation that would hold the load is cut.
TEST_F(ModchartBridge, AScriptThatFailsToLoadAlertsAndIsTracedOnce) {
    struct Case {
        const char* script;
        const char* error;            // in the alert
        const char* traced = nullptr; // in the one trace; null: the error
    } cases[] = {
        {"local x = 1\nerror('broke')", "status-check/modchart.lua:2: broke"},
        {"x = 1\nfunction (", "status-check/modchart.lua:2: '<name>' expected near '('"},
        {"x = 1\nwhile true do end", "modchart.lua:2: script ran too long"},
        {"local function loop() while true do end end\nxpcall(loop, loop)\nerror('still running')",
         "modchart.lua:2: script ran too long"},
        {"local s = string.rep('a', 40)\nstring.find(s, string.rep('a*', 40) .. 'b')",
         "modchart.lua:2: script ran too long"},
        // Past the cap at once: a call's budget holds about 95 MiB of memory, less than the cap.
        {"local t = {}\nt[1] = string.rep('x', 2^30)", "not enough memory",
         "not enough memory (a song script may hold 256 MiB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptTraces traces;
        testing::internal::CaptureStderr();
        const Ref<ModchartState> bridge = open("status-check", c.script);
        const std::string alert = testsupport::alertText(testing::internal::GetCapturedStderr());
        EXPECT_TRUE(bridge);
        EXPECT_EQ(alert.rfind("Vesk Engine Modcharts: LUA COMPILE ERROR:\n", 0), 0u) << alert;
        EXPECT_NE(alert.find(c.error), std::string::npos) << alert;
        EXPECT_EQ(traces.count("script error"), 1u);
        const char* traced = c.traced ? c.traced : c.error;
        EXPECT_EQ(traces.count(traced), 1u) << traced;
        EXPECT_FALSE(ModchartState::lua);
        EXPECT_EQ(ModchartState::openStates(), 0);
    }
}

// The pattern functions are the sandbox's own counting ones: they must give what Lua's give.
TEST(ScriptPatterns, MatchAsLuaDoes) {
    lua_State* L = LuaSandbox::open();
    ASSERT_TRUE(L);
    const std::string show = R"lua(
local function show(...)
  local t = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    t[#t + 1] = type(v) == 'string' and ('"' .. v .. '"') or tostring(v)
  end
  return table.concat(t, ',')
end
local ok, result = pcall(function() return show((function() %s end)()) end)
return ok and result or 'error: ' .. result
)lua";
    struct Case {
        const char* code;
        const char* result; // "error: ..." a part of the message
    } cases[] = {
        {"string.find('hello world', 'o w')", "5,7"},
        {"string.find('hello world', 'o', 6)", "8,8"},
        {"string.find('hello world', 'l', -3)", "10,10"},
        {"string.find('hello', 'l', 10)", "nil"},
        {"string.find('hello', '', 10)", "6,5"},
        {"string.find('a.b', '.', 1, true)", "2,2"},
        {"string.find('hello', '(l)(l)')", "3,4,\"l\",\"l\""},
        {"string.find('hello', '()ll()')", "3,4,3,5"},
        {"string.find('  x', '^%s*')", "1,2"},
        {"string.find('abc', '^b')", "nil"},
        {"string.find('abc', 'c$')", "3,3"},
        {"string.find('a$c', '$c')", "2,3"},
        {"string.match('key = value', '(%w+)%s*=%s*(%w+)')", "\"key\",\"value\""},
        {"string.match('  trim  ', '^%s*(.-)%s*$')", "\"trim\""},
        {"string.match('f(a(b)c)d', '%b()')", "\"(a(b)c)\""},
        {"string.match('THE (quick) fox', '%f[%a]%a+', 5)", "\"quick\""},
        {"string.match('hello hello', '(h%a+) %1')", "\"hello\""},
        {"string.match('x = [[a]]', '%[%[(.-)%]%]')", "\"a\""},
        {"string.match('2024-12-15', '(%d+)-(%d+)-(%d+)')", "\"2024\",\"12\",\"15\""},
        {"string.match('abc', '[^a-b]+')", "\"c\""},
        {"string.match('a]b', '[]]')", "\"]\""},
        {"string.match('a-b', '[a%-]+')", "\"a-\""},
        {"string.match('aaa', 'a-b')", "nil"},
        {"string.match('aaab', 'a-b')", "\"aaab\""},
        {"string.match('ab', 'a?b')", "\"ab\""},
        {"string.match('b', 'a?b')", "\"b\""},
        {"string.match(12345, '%d%d')", "\"12\""},
        {"string.match('x', '()')", "1"},
        {"string.gsub('hello world', 'o', '0')", "\"hell0 w0rld\",2"},
        {"string.gsub('hello world', '(%w+)', '<%1>')", "\"<hello> <world>\",2"},
        {"string.gsub('hello world', '%w+', '%0 %0', 1)", "\"hello hello world\",1"},
        {"string.gsub('abc', '', '-')", "\"-a-b-c-\",4"},
        {"string.gsub('hello', 'l', {l = 'L'})", "\"heLLo\",2"},
        {"string.gsub('hello', '.', {h = 1, e = false})", "\"1ello\",5"},
        {"string.gsub('$name is $age', '%$(%w+)', function(k) return k:upper() end)", "\"NAME is AGE\",2"},
        {"string.gsub('abc', '^a', 'X')", "\"Xbc\",1"},
        {"string.gsub('a b', ' ', '%%')", "\"a%b\",1"},
        {"string.gsub('abc', 'b', '%2')", "error: invalid capture index"},
        {"string.gsub('abc', '(b)', '%2')", "error: invalid capture index"},
        {"string.gsub('abc', 'b', {b = {}})", "error: invalid replacement value (a table)"},
        {"string.gsub('x', 'x', 1.5)", "\"1.5\",1"},
        {"local t = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do t[#t+1] = k .. v end return "
         "table.concat(t, ';')",
         "\"a1;b2\""},
        {"local t = {} for w in string.gmatch('one two', '%a*') do t[#t+1] = '[' .. w .. ']' end return "
         "table.concat(t)",
         "\"[one][][two][]\""},
        {"local t = {} for p in string.gmatch('abc', '()') do t[#t+1] = p end return table.concat(t, ',')",
         "\"1,2,3,4\""},
        {"('x'):rep(3):find('x', 2)", "2,2"},
        {"string.find('abc', '%')", "error: malformed pattern (ends with '%')"},
        {"string.find('abc', '[a')", "error: malformed pattern (missing ']')"},
        {"string.find('abc', '(a')", "error: unfinished capture"},
        {"string.find('abc', 'a)')", "nil"}, // no special character: a plain search
        {"string.find('abc', '.)')", "error: invalid pattern capture"},
        {"string.find('abc', '%1')", "error: invalid capture index"},
        {"string.find('abc', '%b')", "error: unbalanced pattern"},
        {"string.find('abc', '%fa')", "error: missing '[' after '%f' in pattern"},
        {"string.find(nil, 'a')", "error: bad argument #1 "},
        {"string.gsub('abc', 'a', true)", "error: bad argument #3 "},
        {"string.find('a\\0b', '%z')", "2,2"},
        {"string.find('aXb', '%u')", "2,2"},
        {"string.find('abc', '[%a]', 2)", "2,2"},
    };
    for (const Case& c : cases) {
        const std::string code =
            std::string(c.code).rfind("local", 0) == 0 ? c.code : "return " + std::string(c.code);
        std::string text = show;
        text.replace(text.find("%s"), 2, code);
        std::string result;
        LuaSandbox::startBudget(L);
        ASSERT_EQ(LuaSandbox::protect(L,
                                      [&](lua_State* L) {
                                          if (LuaSandbox::load(L, text, "=case") != 0) lua_error(L);
                                          lua_call(L, 0, 1);
                                          result = LuaValue::text(L, -1).value_or("?");
                                      }),
                  0)
            << c.code;
        if (std::string(c.result).rfind("error: ", 0) == 0) {
            EXPECT_EQ(result.rfind("error: ", 0), 0u) << c.code << " gave " << result;
            EXPECT_NE(result.find(c.result + 7), std::string::npos) << c.code << " gave " << result;
        } else {
            EXPECT_EQ(result, c.result) << c.code;
        }
    }
    LuaSandbox::close(L);
}

// Library functions work in C, where the instruction hook never runs: each call is charged for
// the bytes it makes, the values it gives back, the entries it walks or moves and the
// comparisons it sorts with, so a loop of them is cut long before its count runs out. So are
// the bytes the state allocates, a collection by the memory it walks, and every caught error.
TEST(ScriptBudget, LibraryWorkIsCharged) {
    lua_State* L = LuaSandbox::open();
    ASSERT_TRUE(L);
    const char* big = "s = string.rep('a', 2^16) t = {} for i = 1, 2^14 do t[i] = i end\n";
    struct Case {
        const char* loop; // each pass sets n
        const char* error;
    } cases[] = {
        {"for i = 1, 1e5 do n = i local x = s:upper() end", "script ran too long"},
        {"for i = 1, 1e5 do n = i local x = s:reverse() end", "script ran too long"},
        {"for i = 1, 1e5 do n = i local x = string.format('%s!', s) end", "script ran too long"},
        {"for i = 1, 1e5 do n = i local x = string.rep(s, 1) end", "script ran too long"},
        {"for i = 1, 1e5 do n = i local x = {s:byte(1, 4000)} end", "script ran too long"},
        {"for i = 1, 1e5 do n = i local x = {unpack(t, 1, 4000)} end", "script ran too long"},
        {"for i = 1, 1e5 do n = i local x = table.concat(t) end", "script ran too long"},
        {"for i = 1, 1e5 do n = i table.insert(t, 1, i) table.remove(t, 1) end", "script ran too long"},
        {"for i = 1, 1e5 do n = i table.sort(t) end", "script ran too long"},
        // A sort is charged as it compares, whatever its comparator: one sort of 2^17 entries
        // takes millions of comparisons in C.
        {"local u = {} for i = 1, 2^17 do u[i] = i end n = 1 table.sort(u, rawequal)", "script ran too long"},
        {"local u = {} for i = 1, 2^17 do u[i] = 2^17 - i end n = 1 table.sort(u)", "script ran too long"},
        {"for i = 1, 1e5 do n = i loadstring('return 1' .. s) end", "script ran too long"},
        {"for i = 1, 1e5 do n = i tonumber(s) end", "script ran too long"},
        {"for i = 1, 1e5 do n = i collectgarbage() end", "script ran too long"},
        {"for i = 1, 1e5 do n = i collectgarbage('step', 1e9) end", "script ran too long"},
        // What the state allocates: each pass makes a new 64 KiB string.
        {"for i = 1, 1e5 do n = i local x = s .. i end", "script ran too long"},
        // Errors the script catches: each one unwinds and makes its message.
        {"for i = 1, 1e5 do n = i pcall(error, 'x') end", "script ran too long"},
        {"for i = 1, 1e5 do n = i pcall(nil) end", "script ran too long"},
        {"local function f() return {} + 1 end for i = 1, 1e5 do n = i pcall(f) end", "script ran too long"},
        {"for i = 1, 1e5 do n = i pcall(string.rep) end", "script ran too long"},
        {"for i = 1, 1e5 do n = i xpcall(error, error) end", "script ran too long"},
        {"for i = 1, 1e5 do n = i coroutine.resume(coroutine.create(error)) end", "script ran too long"},
        {"for i = 1, 1e5 do n = i load('(') end", "script ran too long"},
        // Their own errors keep their names.
        {"n = 1 string.upper()", "bad argument #1 to 'upper'"},
        {"n = 1 table.concat({{}})", "invalid value (table) at index 1 in table for 'concat'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        std::string error;
        double passes = 0;
        LuaSandbox::startBudget(L);
        // Four million left: the loop's own instructions take a few hundred thousand of them.
        LuaSandbox::charge(L, LuaSandbox::MAX_INSTRUCTIONS - 4'000'000);
        ASSERT_EQ(LuaSandbox::protect(L,
                                      [&](lua_State* L) {
                                          if (LuaSandbox::load(L, std::string(big) + c.loop, "=loop") != 0)
                                              lua_error(L);
                                          if (LuaSandbox::call(L, 0, 0) != 0)
                                              error = LuaValue::text(L, -1).value_or("?");
                                          lua_getfield(L, LUA_GLOBALSINDEX, "n");
                                          passes = lua_tonumber(L, -1);
                                      }),
                  0);
        EXPECT_NE(error.find(c.error), std::string::npos) << error << " after " << passes;
        EXPECT_GE(passes, 1);
        EXPECT_LT(passes, 1e5) << "cut before the loop ends";
    }
    LuaSandbox::close(L);
}

// Work is priced whether or not its result is new: LuaJIT interns strings, so a loop making
// the same string again allocates nothing after its first pass, and the allocator's charge
// alone would let it run on. Each case's pass costs at least `least` instructions, so the
// four million left end it within 4e6 / least passes.
TEST(ScriptBudget, WorkIsPricedWhetherOrNotItsResultIsNew) {
    lua_State* L = LuaSandbox::open();
    ASSERT_TRUE(L);
    const char* setup = "s = string.rep('a', 2^16) blanks = string.rep(' ', 2^16) .. '1' t = {} "
                        "for i = 1, 2^14 do t[i] = 'x' end\n"
                        "function down(k) if k == 0 then error('x') end down(k - 1) end\n"
                        "function raise() error(s) end\n";
    struct Case {
        const char* loop; // each pass sets n
        double least;
    } cases[] = {
        // Text given back, by its bytes; a table joined, by its entries.
        {"for i = 1, 1e5 do n = i local x = s:upper() end", 1 << 14},
        {"for i = 1, 1e5 do n = i local x = s:reverse() end", 1 << 13},
        {"for i = 1, 1e5 do n = i local x = string.rep('ab', 2^15) end", 1 << 15},
        {"for i = 1, 1e5 do n = i local x = table.concat(t) end", 2 << 14},
        // Numbers written out cost by their size; a number parsed from text, by the text.
        {"for i = 1, 1e5 do n = i local x = tostring(1e308) end", 150},
        {"for i = 1, 1e5 do n = i local x = string.format('%.99e', 1e-300) end", 400},
        {"for i = 1, 1e5 do n = i local x = math.abs(blanks) end", 1 << 13},
        // A caught error: its message, and each frame it unwinds.
        {"for i = 1, 1e5 do n = i pcall(raise) end", LuaSandbox::ERROR_COST + (1 << 12)},
        {"for i = 1, 1e5 do n = i pcall(down, 1000) end",
         LuaSandbox::ERROR_COST + 1000 * LuaSandbox::UNWOUND_FRAME_COST},
        {"local function nest(k) if k == 0 then error('x') end string.gsub('x', 'x', function() nest(k - 1) "
         "end) "
         "end for i = 1, 1e5 do n = i pcall(nest, 20) end",
         LuaSandbox::ERROR_COST + 20 * LuaSandbox::UNWOUND_C_FRAME_COST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        std::string error;
        double passes = 0;
        LuaSandbox::startBudget(L);
        LuaSandbox::protect(L, [&](lua_State* L) {
            if (LuaSandbox::load(L, setup, "=setup") != 0 || LuaSandbox::call(L, 0, 0) != 0) lua_error(L);
        });
        LuaSandbox::startBudget(L);
        LuaSandbox::charge(L, LuaSandbox::MAX_INSTRUCTIONS - 4'000'000);
        ASSERT_EQ(LuaSandbox::protect(L,
                                      [&](lua_State* L) {
                                          if (LuaSandbox::load(L, c.loop, "=loop") != 0) lua_error(L);
                                          if (LuaSandbox::call(L, 0, 0) != 0)
                                              error = LuaValue::text(L, -1).value_or("?");
                                          lua_getfield(L, LUA_GLOBALSINDEX, "n");
                                          passes = lua_tonumber(L, -1);
                                      }),
                  0);
        EXPECT_NE(error.find("script ran too long"), std::string::npos) << error << " after " << passes;
        EXPECT_GE(passes, 1);
        EXPECT_LE(passes, 4e6 / c.least + 1);
    }
    LuaSandbox::close(L);
}

// table.sort is the sandbox's own: it orders as Lua's does, by < or by a comparator, and
// fails as Lua's does.
TEST(ScriptBudget, SortOrdersAsLuaDoes) {
    lua_State* L = LuaSandbox::open();
    ASSERT_TRUE(L);
    struct Case {
        const char* code; // gives the sorted table's entries, joined
        const char* result;
    } cases[] = {
        {"local t = {5, 3, 9, 1, 1, 7, 2} table.sort(t) return table.concat(t, ' ')", "1 1 2 3 5 7 9"},
        {"local t = {'pear', 'apple', 'fig', 'Kiwi'} table.sort(t) return table.concat(t, ' ')",
         "Kiwi apple fig pear"},
        {"local t = {5, 3, 9, 1} table.sort(t, function(a, b) return a > b end) return table.concat(t, ' ')",
         "9 5 3 1"},
        {"local t = {} for i = 1, 1000 do t[i] = (i * 7919) % 1000 end table.sort(t) "
         "for i = 2, 1000 do if t[i - 1] > t[i] then return 'out of order' end end return 'sorted'",
         "sorted"},
        {"local t = {} table.sort(t) local u = {4} table.sort(u) return #t .. ' ' .. u[1]", "0 4"},
        // An inconsistent comparator leaves the order undefined, never the table's entries.
        {"local t = {3, 1, 2} table.sort(t, function() return true end) table.sort(t) return table.concat(t, "
         "' ')",
         "1 2 3"},
        {"local ok, e = pcall(table.sort, {3, 'x', 1}) return e", "attempt to compare"},
        {"local ok, e = pcall(table.sort, 5) return e",
         "bad argument #1 to 'sort' (table expected, got number)"},
        {"local ok, e = pcall(table.sort, {}, 5) return e",
         "bad argument #2 to 'sort' (function expected, got number)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::string result;
        LuaSandbox::startBudget(L);
        ASSERT_EQ(LuaSandbox::protect(L,
                                      [&](lua_State* L) {
                                          if (LuaSandbox::load(L, c.code, "=sort") != 0) lua_error(L);
                                          lua_call(L, 0, 1);
                                          result = LuaValue::text(L, -1).value_or("?");
                                      }),
                  0)
            << LuaValue::text(L, -1).value_or("?");
        lua_settop(L, 0);
        EXPECT_NE(result.find(c.result), std::string::npos) << result;
    }
    LuaSandbox::close(L);
}

// Library functions that run script code inside themselves nest on the C stack: a __tostring
// that prints a new object of its kind, a comparator that sorts, a replacement that substitutes,
// a load's reader that loads. Each chain fails with a script error a few levels deep, the same
// in every build, rather than ending the process where the build's frames are large; honest
// nesting runs to its end. `levels` counts the script function's entries.
TEST(ScriptBudget, LibraryCallsNestOnlySoDeep) {
    lua_State* L = LuaSandbox::open();
    ASSERT_TRUE(L);
    const char* deep = "library calls nested over 16 deep";
    const struct Case {
        const char* code;
        const char* error; // null: runs to its end
    } cases[] = {
        {"local m = {} m.__tostring = function(o) levels = levels + 1 print(setmetatable({}, m)) return 'x' "
         "end "
         "print(setmetatable({}, m))",
         deep},
        {"local m = {} m.__tostring = function(o) levels = levels + 1 return tostring(setmetatable({}, m)) "
         "end "
         "tostring(setmetatable({}, m))",
         deep},
        {"local m = {} m.__tostring = function(o) levels = levels + 1 "
         "return string.format('%s', setmetatable({}, m)) end string.format('%s', setmetatable({}, m))",
         deep},
        {"local function f() levels = levels + 1 return (string.gsub('x', 'x', f)) end f()", deep},
        {"r = setmetatable({}, {__index = function() levels = levels + 1 return (string.gsub('x', 'x', r)) "
         "end}) "
         "string.gsub('x', 'x', r)",
         deep},
        {"local function f(a, b) levels = levels + 1 table.sort({2, 1}, f) return a < b end table.sort({2, "
         "1}, f)",
         deep},
        {"local m = {} m.__lt = function() levels = levels + 1 table.sort({setmetatable({}, m), "
         "setmetatable({}, m)}) "
         "return false end table.sort({setmetatable({}, m), setmetatable({}, m)})",
         deep},
        // A reader's error is load's result: each level gives it on.
        {"local function r() levels = levels + 1 local f, e = load(r) if e then error(e, 0) end end "
         "local f, e = load(r) error(e, 0)",
         deep},
        // Each level catches the failure of the one below it: the chain ends all the same.
        {"local m = {} m.__tostring = function(o) levels = levels + 1 pcall(print, setmetatable({}, m)) "
         "return 'x' end print(setmetatable({}, m))",
         nullptr},
        {"local m = {} m.__tostring = function(o) levels = levels + 1 if levels < 4 then "
         "print(setmetatable({}, m)) end return (string.gsub(string.format('%s', levels), '%d', "
         "function(d) return tostring(d) end)) end print(setmetatable({}, m))",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::string error;
        double levels = 0;
        LuaSandbox::startBudget(L);
        ASSERT_EQ(LuaSandbox::protect(L,
                                      [&](lua_State* L) {
                                          lua_pushnumber(L, 0);
                                          lua_setfield(L, LUA_GLOBALSINDEX, "levels");
                                          if (LuaSandbox::load(L, c.code, "=nest") != 0) lua_error(L);
                                          if (LuaSandbox::call(L, 0, 0) != 0)
                                              error = LuaValue::text(L, -1).value_or("?");
                                          lua_getfield(L, LUA_GLOBALSINDEX, "levels");
                                          levels = lua_tonumber(L, -1);
                                      }),
                  0);
        lua_settop(L, 0);
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, "");
        }
        EXPECT_GE(levels, 4);
        EXPECT_LE(levels, LuaSandbox::MAX_HOST_NESTING + 1) << "the first entry may be the chunk's own";
    }
    LuaSandbox::close(L);
}

// What no charge sees, such as one comparison of two long strings, is cut by the thread's CPU
// time. A frame's outermost calls share it: a later call in a spent frame fails at once, and
// the next frame's runs.
TEST(ScriptBudget, CpuTimeIsTheBackstop) {
    const BackstopCeiling backstop;
    lua_State* L = LuaSandbox::open();
    ASSERT_TRUE(L);
    const auto run = [L](const char* code, double& passes) {
        std::string error;
        LuaSandbox::startBudget(L);
        LuaSandbox::CpuCeiling ceiling(L);
        EXPECT_EQ(LuaSandbox::protect(L,
                                      [&](lua_State* L) {
                                          lua_pushnil(L);
                                          lua_setfield(L, LUA_GLOBALSINDEX, "n");
                                          if (LuaSandbox::load(L, code, "=loop") != 0) lua_error(L);
                                          if (LuaSandbox::call(L, 0, 0) != 0)
                                              error = LuaValue::text(L, -1).value_or("?");
                                          lua_getfield(L, LUA_GLOBALSINDEX, "n");
                                          passes = lua_tonumber(L, -1);
                                      }),
                  0);
        return error;
    };
    double passes = 0;
    LuaSandbox::startFrame();
    EXPECT_EQ(run("a = string.rep('x', 2^18) b = a:sub(1, -2) .. 'y'", passes), "");
    LuaSandbox::startFrame();
    EXPECT_NE(run("n = 0 while true do n = n + 1 local c = a < b end", passes).find("script ran too long"),
              std::string::npos);
    EXPECT_TRUE(LuaSandbox::spent());
    EXPECT_GT(LuaSandbox::left(), LuaSandbox::MAX_INSTRUCTIONS / 2) << "the time cut it, not the count";
    EXPECT_GE(passes, 1);

    EXPECT_NE(run("n = 0 for i = 1, 10 do n = i end", passes).find("script ran too long"), std::string::npos)
        << "the frame's time is used";
    EXPECT_EQ(passes, 0);
    LuaSandbox::startFrame();
    EXPECT_EQ(run("n = 0 for i = 1, 10 do n = i end", passes), "");
    EXPECT_EQ(passes, 10);
    EXPECT_FALSE(LuaSandbox::spent());
    LuaSandbox::close(L);
}

// Work no count sees, one instruction or one library call over an 8 MiB string each, is cut by
// evidence once the call has used about a second of CPU on far fewer units than that time
// holds, with the game's own limits; a whole budget of plain instructions is cut by its count.
// Assumes the CPU alarm rings less than a second late beyond its lateness measured here.
TEST(ScriptBudget, WorkNoCountSeesIsCutByEvidence) {
    const GameCpuCeiling game;
    const double lateMs = cpuAlarmLatenessMs();
    lua_State* L = LuaSandbox::open();
    ASSERT_TRUE(L);
    const struct Case {
        const char* code;
        bool evidence;
    } cases[] = {
        {"while true do local c = big .. 'y' end", true},
        {"while true do local c = big < other end", true},
        {"while true do local n = blanks + 1 end", true},
        {"while true do end", false},
    };
    LuaSandbox::startBudget(L);
    ASSERT_EQ(LuaSandbox::protect(L,
                                  [](lua_State* L) {
                                      if (LuaSandbox::load(
                                              L,
                                              "big = string.rep('x', 2^23) other = big:sub(1, -2) .. 'y' "
                                              "blanks = string.rep(' ', 2^23) .. '1'",
                                              "=setup") != 0)
                                          lua_error(L);
                                      lua_call(L, 0, 0);
                                  }),
              0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::string error;
        LuaSandbox::startFrame();
        LuaSandbox::startBudget(L);
        const double start = app::CpuAlarm::threadCpuMs();
        {
            LuaSandbox::CpuCeiling ceiling(L);
            LuaSandbox::protect(L, [&](lua_State* L) {
                if (LuaSandbox::load(L, c.code, "=loop") != 0) lua_error(L);
                if (LuaSandbox::call(L, 0, 0) != 0) error = LuaValue::text(L, -1).value_or("?");
            });
        }
        const double usedMs = app::CpuAlarm::threadCpuMs() - start;
        lua_settop(L, 0);
        EXPECT_NE(error.find("script ran too long"), std::string::npos) << error;
        EXPECT_EQ(LuaSandbox::cutByEvidence(), c.evidence);
        if (c.evidence) {
            EXPECT_GE(usedMs, LuaSandbox::EVIDENCE_CPU_MS);
            EXPECT_LE(usedMs, 2 * LuaSandbox::EVIDENCE_CPU_MS + lateMs) << "not the last limit's 8 s";
        }
    }
    LuaSandbox::close(L);
}

TEST_F(ModchartBridge, AFullStateFailsTheHostsCallsCleanly) {
    // The script takes memory until the cap refuses, 32 MiB a call (its budget holds about
    // 95 MiB), then the host writes and reads globals that need more: each fails with a trace,
    // never the process.
    Ref<ModchartState> bridge = open(
        "full-check",
        "hold = {}\n"
        "function fill()\n"
        "  pcall(function() for i = 1, 8000 do hold[#hold + 1] = string.rep('x', 4000) .. #hold end end)\n"
        "end\n");
    ASSERT_TRUE(bridge && ModchartState::lua);
    ScriptTraces traces;
    for (int call = 0; call < 12 && !LuaSandbox::memoryCapHit(ModchartState::lua); ++call)
        EXPECT_EQ(json(bridge->callLua("fill", {})), "0");
    EXPECT_TRUE(LuaSandbox::memoryCapHit(ModchartState::lua));
    EXPECT_LE(LuaSandbox::memoryUsed(ModchartState::lua), LuaSandbox::MAX_MEMORY);
    for (int i = 0; i < 2000; ++i)
        bridge->setVar("global" + std::to_string(i) + std::string(200, 'y'), i);
    rt::Dynamic big = rt::Dynamic::array();
    for (int i = 0; i < 2000; ++i)
        big.push(std::string(1000, 'z'));
    bridge->callLua("fill", {big});
    EXPECT_TRUE(traces.has("not enough memory")) << "the cap is named in the trace";
    EXPECT_TRUE(traces.has("256 MiB"));
    EXPECT_TRUE(ModchartState::lua) << "the script is still open";
    bridge->die();
}

TEST_F(ModchartBridge, TextCopiedOutOfAScriptIsBounded) {
    // One string of 1 MiB held 64 times over: a read copies at most MAX_BYTES of text.
    Ref<ModchartState> bridge = open("bytes-check", "local s = string.rep('x', 2^20)\n"
                                                    "many = {} for i = 1, 64 do many[i] = s end\n"
                                                    "keys = {} for i = 1, 64 do keys[s .. i] = i end\n");
    ASSERT_TRUE(bridge && ModchartState::lua);
    for (const char* global : {"many", "keys"}) {
        ScriptTraces traces;
        const rt::Dynamic value = bridge->getVar(global, "");
        size_t bytes = 0;
        if (value.isArray()) {
            for (const rt::Dynamic& item : value.asArray())
                bytes += item.isString() ? item.asString().size() : 0;
        } else if (value.isRecord()) {
            for (const auto& entry : value.asRecord())
                bytes += entry.first.size();
        }
        EXPECT_GT(bytes, 0u) << global;
        EXPECT_LE(bytes, LuaValue::MAX_BYTES) << global;
        EXPECT_EQ(traces.lines.size(), 1u) << global << ": the cut is traced once";
    }
}
