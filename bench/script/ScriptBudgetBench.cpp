// Hostile song scripts against the script budget: each operation below is looped in a script's
// "update" until the game stops it with "script ran too long", and its stop time is printed
// beside the time a whole budget of plain instructions takes in the same run. The target: every
// one stops within twice the plain budget's time. Then one table.sort in a script, under the
// game's budget and CPU ceiling, against LuaJIT's own sort of the same entries in a plain state.
// Run from anywhere: the script's folder is made in the release tree's generated pack (and
// removed), whose characters the character change uses.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nexus/NxSprite.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "platform/app/CpuAlarm.h"
#include "platform/display/Assets.h"
#include "runtime/Error.h"
#include "source/LuaApi.h"
#include "source/LuaSandbox.h"
#include "source/ModchartState.h"
#include "source/PlayState.h"

namespace {

struct Operation {
    const char* name;
    const char* setup; // the script's main chunk
    const char* loop;  // the body of update's endless loop
    // The body of prepare(), called this many times before update, each call in a frame of its
    // own: data too large to build in one call.
    const char* prepare = "";
    int prepareCalls = 0;
};

const Operation kHostile[] = {
    {"concatenate an 8 MiB string", "local big = string.rep('x', 2^23)", "local t = big .. 'y'"},
    {"compare two 8 MiB strings", "local a = string.rep('x', 2^23) local b = a:sub(1, -2) .. 'y'",
     "local c = a < b"},
    {"collectgarbage over 1e6 tables", "hold = {}", "collectgarbage()",
     "for i = #hold + 1, #hold + 2.5e5 do hold[i] = {} end", 4},
    {"tonumber on 8 MiB of blanks", "local blanks = string.rep(' ', 2^23)", "tonumber(blanks)"},
    {"arithmetic on 8 MiB of blanks", "local blanks = string.rep(' ', 2^23) .. '1'", "local n = blanks + 1"},
    {"host call with a 2^18-entry table", "local t = {} for i = 1, 2^18 do t[i] = i end", "benchCall(t)"},
    {"host call with a 16 MiB string", "local s = string.rep('x', 2^24)", "benchCall(s)"},
    {"pcall(error, 'x')", "", "pcall(error, 'x')"},
    {"pcall(nil)", "", "pcall(nil)"},
    {"arithmetic error in a pcall", "local function f() return {} + 1 end", "pcall(f)"},
    {"pcall(string.rep) bad argument", "", "pcall(string.rep)"},
    {"pcall(unpack, t) of 1e6 entries", "local t = {} for i = 1, 1e6 do t[i] = i end", "pcall(unpack, t)"},
    {"pcall(string.byte, 16 MiB, 1, -1)", "local s = string.rep('x', 2^24)", "pcall(string.byte, s, 1, -1)"},
    {"xpcall whose handler errors", "", "xpcall(error, error)"},
    {"coroutine.resume of an error", "", "coroutine.resume(coroutine.create(error))"},
    {"load of a syntax error", "", "load('(')"},
    {"load of 1 MiB of source", "local src = string.rep('a = 1 ', 2^20 / 6)", "load(src)"},
    {"unique 1 MiB strings", "local big = string.rep('x', 2^20) local i = 0", "i = i + 1 local t = big .. i"},
    {"changeDadCharacter('dad')", "", "changeDadCharacter('dad')"},
    {"tweenPos past 4,096 tweens", "", "tweenPos('0', 1, 1, 100)"},
    {"table.sort of 2^16 numbers", "local t = {} for i = 1, 2^16 do t[i] = math.random() end",
     "table.sort(t)"},
    {"table.sort of 2^16 by rawequal", "local t = {} for i = 1, 2^16 do t[i] = math.random() end",
     "table.sort(t, rawequal)"},
    {"table.sort of 2^14 by a Lua comparator", "local t = {} for i = 1, 2^14 do t[i] = math.random() end",
     "table.sort(t, function(a, b) return a > b end)"},
    {"table.sort of a 2^16 organ pipe, copied",
     "local t, u = {}, {} for i = 1, 2^16 do t[i] = i <= 2^15 and i or 2^16 - i end",
     "for i = 1, #t do u[i] = t[i] end table.sort(u)"},
    {"print of a 16 KiB string", "local big = string.rep('x', 2^14)", "print(big)"},
    {"print of a 16 KiB __tostring",
     "local big = string.rep('x', 2^14) local o = setmetatable({}, {__tostring = function() return big end})",
     "print(o)"},
    {"print('x')", "", "print('x')"},
    {"print of 16 KiB of line breaks", "local breaks = string.rep('\\n', 2^14)", "print(breaks)"},
    {"print of 16 KiB of control bytes", "local zeros = string.rep('\\0', 2^14)", "print(zeros)"},
};

// One table.sort against LuaJIT's own, in a plain state of the stock libraries: the same
// entries (math.random's sequence is the same in every new state), the best of five.
struct SortRace {
    const char* name;
    const char* entries; // fills master
    const char* sort;    // sorts t, a copy of master
};

const SortRace kSortRaces[] = {
    {"2^16 numbers", "for i = 1, 2^16 do master[i] = math.random() end", "table.sort(t)"},
    {"2^16 strings by a Lua comparator", "for i = 1, 2^16 do master[i] = tostring(math.random()) end",
     "table.sort(t, function(a, b) return a < b end)"},
    {"2^18 numbers", "for i = 1, 2^18 do master[i] = math.random() end", "table.sort(t)"},
};

const std::filesystem::path kSongFolder =
    std::filesystem::path(TUVOLO_BUILD_DIR) / "assets/data/bench-budget";

struct Stop {
    double ms = 0;    // wall time
    double cpuMs = 0; // the thread's CPU time
    bool cut = false;
};

// Opens a script of the operation and times one call of its update.
Stop run(const Operation& operation) {
    std::ofstream(kSongFolder / "modchart.lua", std::ios::binary | std::ios::trunc)
        << operation.setup << "\nfunction prepare()\n  " << operation.prepare
        << "\nend\nfunction update()\n  while true do " << operation.loop << " end\nend\n";
    // The data is built without the CPU ceiling: on a machine with slow page faults a large
    // string alone could take its time.
    LuaSandbox::frameCpuCeilingMs = 1e9;
    Ref<ModchartState> script = ModchartState::createModchartState();
    for (int i = 0; i < operation.prepareCalls && script; ++i)
        script->executeState("prepare", {});
    LuaSandbox::frameCpuCeilingMs = LuaSandbox::MAX_FRAME_CPU_MS;
    if (!script || !ModchartState::lua) return {};
    const double cpuStart = app::CpuAlarm::threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    script->executeState("update", {rt::Dynamic(1.0 / 60)});
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double cpuMs = app::CpuAlarm::threadCpuMs() - cpuStart;
    const bool cut = LuaSandbox::spent();
    script->die();
    if (NxTween::globalManager) NxTween::globalManager->clear();
    return {ms, cpuMs, cut};
}

// A whole budget of plain instructions, in a bare sandboxed state: no CPU ceiling, which on a
// busy or slow machine could cut it first.
Stop plainBudget() {
    lua_State* L = LuaSandbox::open();
    if (!L) return {};
    const double cpuStart = app::CpuAlarm::threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    LuaSandbox::startBudget(L);
    LuaSandbox::protect(L, [](lua_State* L) {
        if (LuaSandbox::load(L, "local n = 0 while true do n = n + 1 end", "=plain") == 0)
            LuaSandbox::call(L, 0, 0);
    });
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const Stop stop{ms, app::CpuAlarm::threadCpuMs() - cpuStart, LuaSandbox::spent()};
    LuaSandbox::close(L);
    return stop;
}

// Runs code in L, a sandboxed state under the game's budget and CPU ceiling or a stock one;
// false when it failed (was cut).
bool runIn(lua_State* L, bool sandboxed, const std::string& code) {
    if (!sandboxed) {
        if (luaL_loadbuffer(L, code.data(), code.size(), "=race") == 0 && lua_pcall(L, 0, 0, 0) == 0)
            return true;
        lua_settop(L, 0);
        return false;
    }
    LuaSandbox::startFrame();
    LuaSandbox::startBudget(L);
    LuaSandbox::CpuCeiling ceiling(L);
    bool ran = false;
    LuaSandbox::protect(L, [&](lua_State* L) {
        if (LuaSandbox::load(L, code, "=race") == 0) ran = LuaSandbox::call(L, 0, 0) == 0;
    });
    lua_settop(L, 0);
    return ran;
}

// The best of five sorts' wall time in ms, or a negative one when a sort failed.
double raceSort(const SortRace& race, bool sandboxed) {
    lua_State* L = sandboxed ? LuaSandbox::open() : luaL_newstate();
    if (!L) return -1;
    if (!sandboxed) {
        for (lua_CFunction library : {luaopen_base, luaopen_table, luaopen_string, luaopen_math}) {
            lua_pushcfunction(L, library);
            lua_call(L, 0, 0);
        }
    }
    double best = -1;
    if (runIn(L, sandboxed, std::string("master = {} ") + race.entries)) {
        for (int pass = 0; pass < 5; ++pass) {
            runIn(L, sandboxed, "t = {} for i = 1, #master do t[i] = master[i] end");
            const auto start = std::chrono::steady_clock::now();
            const bool sorted = runIn(L, sandboxed, race.sort);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (!sorted) return -1;
            best = best < 0 ? ms : std::min(best, ms);
        }
    }
    if (sandboxed)
        LuaSandbox::close(L);
    else
        lua_close(L);
    return best;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::filesystem::current_path(TUVOLO_BUILD_DIR);
    display::Assets::libraryPaths["shared"] = "manifest/shared.json";
    display::Assets::libraryPaths["default"] = "manifest/default.json";
    std::filesystem::create_directories(kSongFolder);
    // A receptor row for the tweens, and a quiet trace.
    const Ref<NxTypedGroup<NxSprite>> strums = make<NxTypedGroup<NxSprite>>();
    for (int i = 0; i < 8; ++i)
        strums->add(make<NxSprite>(100.0 + 110 * i, 50));
    PlayState::strumLineNotes = strums;
    if (!NxTween::globalManager) NxTween::globalManager = make<NxTweenManager>();
    PlayState::SONG = rt::Dynamic::record();
    PlayState::SONG.set("song", "Bench Budget");
    ModchartState::addCallback("benchCall", [](const rt::Args&) { return rt::Dynamic(); });
    const rt::TraceSink previous = rt::setTraceSink([](const std::string&) {});

    const Stop plain = plainBudget();
    std::printf(
        "Hostile operations looped in a script's update, each stopped with \"script ran too long\";\n"
        "target: within 2x a whole budget of plain instructions (%lld of them): %.0f ms here, %.0f ms "
        "of CPU time%s\n\n",
        LuaSandbox::MAX_INSTRUCTIONS, plain.ms, plain.cpuMs, plain.cut ? "" : " (NOT STOPPED)");
    std::printf("%-38s %10s %8s %10s %8s\n", "operation", "stop (ms)", "x plain", "CPU (ms)", "x plain");
    for (const Operation& operation : kHostile) {
        const Stop stop = run(operation);
        std::printf("%-38s %10.0f %8.2f %10.0f %8.2f%s\n", operation.name, stop.ms,
                    plain.ms > 0 ? stop.ms / plain.ms : 0, stop.cpuMs,
                    plain.cpuMs > 0 ? stop.cpuMs / plain.cpuMs : 0, stop.cut ? "" : "  (not cut)");
        std::fflush(stdout);
    }

    std::printf("\ntable.sort in a script (the game's budget and CPU ceiling) against LuaJIT's own in a "
                "plain state, one sort, best of five\n");
    std::printf("%-38s %10s %12s %8s\n", "entries", "script (ms)", "LuaJIT (ms)", "x LuaJIT");
    for (const SortRace& race : kSortRaces) {
        const double script = raceSort(race, true);
        const double stock = raceSort(race, false);
        if (script < 0)
            std::printf("%-38s %10s %12.1f  (cut)\n", race.name, "-", stock);
        else
            std::printf("%-38s %10.1f %12.1f %8.2f\n", race.name, script, stock,
                        stock > 0 ? script / stock : 0);
        std::fflush(stdout);
    }

    rt::setTraceSink(previous);
    ModchartState::addCallback("benchCall", nullptr);
    PlayState::dad = nullptr;
    PlayState::strumLineNotes = nullptr;
    PlayState::SONG = rt::Dynamic();
    std::filesystem::remove_all(kSongFolder);
    benchmark::Shutdown();
    return 0;
}
