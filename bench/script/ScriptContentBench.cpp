// Song scripts against the bounds no instruction count sees, with the game's own CPU ceiling:
// sorting in C, a picture's decode, fresh memory made and dropped, a script cut on every other
// frame, gsub within gsub; each held frame (its wall time) is printed beside the time a whole
// budget of plain instructions takes in the same run (target: within 2x, or the backstop for
// work no charge sees), with the process's peak memory over what it held before (target:
// within the script's 256 MiB cap and the host's usual frame). Then honest scripts within the
// published limits (the 5 screen-size pictures one call fits, made in start(), 32 MiB strings,
// most of the memory cap filled over a few calls, half a budget on a few beats), which must run to their
// end with the same ceiling, on this machine and with page faults made to cost 18 us as on a
// slow one. Run it on 2 cores beside memory-heavy load (taskset -c 0,1, stress-ng --vm 2) to
// see the slow machine's figures.
// Run from anywhere: the song's folder is made in the release tree (and removed).

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/ScriptTiming.h"
#include "platform/app/CpuAlarm.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Rectangle.h"
#include "runtime/Error.h"
#include "source/LuaApi.h"
#include "source/LuaSandbox.h"
#include "source/ModchartState.h"
#include "source/PlayState.h"
#include "tests/support/SlowPageFaults.h"

namespace {

const std::filesystem::path kSongFolder =
    std::filesystem::path(TUVOLO_BUILD_DIR) / "assets/data/bench-content";

// A 16384 x 16384 grey picture of zeros: a few hundred kilobytes on disk, 1 GiB decoded.
void hugePicture(const std::string& name) {
    writePng(kSongFolder / (name + ".png"), 16384, 16384, 8, PNG_COLOR_TYPE_GRAY, 0, 9,
             [](int, std::vector<png_byte>& row) { std::fill(row.begin(), row.end(), 0); });
}

// ---- hostile scripts ----

struct Hostile {
    const char* name;
    const char* setup;   // the main chunk, run without the ceiling
    const char* prepare; // prepare()'s body, called prepareCalls times without the ceiling
    int prepareCalls;
    const char* update; // update()'s body, timed
};

const Hostile kHostile[] = {
    {"table.sort of 2^23 numbers", "t = {}", "for i = #t + 1, #t + 2^21 do t[i] = math.random() end", 4,
     "while true do table.sort(t) end"},
    {"table.sort of 2^22 numbers by rawequal", "t = {}",
     "for i = #t + 1, #t + 2^21 do t[i] = math.random() end", 2, "while true do table.sort(t, rawequal) end"},
    {"table.sort of 40,000 by a Lua comparator", "t = {} for i = 1, 40000 do t[i] = (i * 7919) % 40000 end",
     "", 0, "while true do table.sort(t, function(a, b) return a > b end) end"},
    {"makeSprite of a 16384x16384 PNG", "", "", 0,
     "local i = 0 while true do i = i + 1 makeSprite('huge', 'h' .. i) end"},
    {"1 MiB strings made and dropped", "big = string.rep('x', 2^20)", "", 0,
     "local i = 0 while true do i = i + 1 local t = big .. i end"},
    {"makeSprite of 2560x1440 PNGs", "", "", 0,
     "local i = 0 while true do i = i + 1 makeSprite('large', 'l' .. i) end"},
    {"gsub within gsub, 11 levels", R"(
big = string.rep('x', 2^23)
function level(k)
  local n = 0
  return function()
    n = n + 1
    if n < 14 then return big end
    if k < 11 then return (string.gsub(string.rep('x', 16), 'x', level(k + 1))) end
    return ''
  end
end)",
     "", 0, "while true do pcall(string.gsub, string.rep('x', 16), 'x', level(1)) end"},
};

void writeScript(const std::string& setup, const std::string& prepare, const std::string& update) {
    std::ofstream(kSongFolder / "modchart.lua", std::ios::binary | std::ios::trunc)
        << setup << "\nfunction prepare()\n"
        << prepare << "\nend\nfunction update()\n"
        << update << "\nend\n";
}

Ref<ModchartState> openScript() {
    ModchartState::forgetLuaSprites();
    return ModchartState::createModchartState();
}

void hostile(const Held& plain) {
    std::printf("%-42s %9s %8s %9s %9s\n", "held by one update", "wall (ms)", "x plain", "CPU (ms)",
                "peak MiB");
    for (const Hostile& operation : kHostile) {
        writeScript(operation.setup, operation.prepare, operation.update);
        LuaSandbox::frameCpuCeilingMs = 1e9;
        Ref<ModchartState> script = openScript();
        for (int i = 0; i < operation.prepareCalls && script; ++i)
            script->executeState("prepare", {});
        LuaSandbox::frameCpuCeilingMs = LuaSandbox::MAX_FRAME_CPU_MS;
        if (!script || !ModchartState::lua) {
            std::printf("%-42s (the script did not open)\n", operation.name);
            continue;
        }
        const Held held = timed([&] { script->executeState("update", {}); });
        const bool cut = LuaSandbox::spent();
        std::printf("%-42s %9.0f %8.2f %9.0f %9.0f%s\n", operation.name, held.ms, held.ms / plain.ms,
                    held.cpuMs, held.peakMiB, cut ? "" : "  (not cut)");
        std::fflush(stdout);
        script->die();
    }

    // Cut on every other frame: the frames held until the script is switched off, then the song
    // goes on at its full rate.
    writeScript("f = 0", "", "f = f + 1 if f % 2 == 0 then while true do end end");
    Ref<ModchartState> script = openScript();
    double longest = 0, total = 0, afterOff = 0;
    int switchedOffAt = 0;
    for (int i = 1; i <= 20; ++i) {
        const bool on = ModchartState::lua != nullptr;
        const Held held = timed([&] { script->executeState("update", {}); });
        total += held.ms;
        longest = std::max(longest, held.ms);
        if (!on) afterOff = std::max(afterOff, held.ms);
        if (on && !ModchartState::lua) switchedOffAt = i;
    }
    std::printf("%-42s %9.0f %8.2f   the longest of 20 frames (%.0f ms in all); switched off at frame %d, "
                "then frames of at most %.3f ms\n\n",
                "update cut on every other frame", longest, longest / plain.ms, total, switchedOffAt,
                afterOff);
    script->die();
}

// ---- honest scripts ----

struct Honest {
    const char* name;
    const char* script;
    // The callbacks called in turn after the main chunk, each in a frame of its own; the script
    // sets done once its last one has run.
    std::vector<const char*> calls;
    std::function<std::string()> result = [] { return std::string(); }; // what it made, as text
};

// Work of half a budget: 5e7 turns of a loop of 2 instructions.
#define HALF_BUDGET "local n = 0 for i = 1, 5e7 do n = n + i end "
#define STRING_32_MIB "local s = string.rep('x', 2^25) "

void honest(double slowFaultUs) {
    const Honest cases[] = {
        {"start() making 5 screen-size pictures",
         "function start() for i = 1, 5 do makeSprite('screen', 's' .. i) end done = 1 end",
         {"start"},
         [] {
             int made = 0;
             for (const auto& entry : ModchartState::luaSprites)
                 if (entry.second) ++made;
             return std::to_string(made) + " pictures";
         }},
        {"main chunk making a 32 MiB string", STRING_32_MIB "done = #s", {}},
        {"start() making a 32 MiB string", "function start() " STRING_32_MIB "done = #s end", {"start"}},
        // The subject is made by the main chunk; gsub's own call makes the result.
        {"start() gsub of a 32 MiB string, by words",
         "s = string.rep('word ', 2^25 / 5) function start() done = #s:gsub('%a+', 'WORD') end",
         {"start"}},
        {"main chunk holding 64 MiB of 1 KiB strings",
         "hold = {} for i = 1, 64 * 1024 do hold[i] = string.rep('x', 1000) .. i end done = #hold",
         {}},
        {"update() making 64 MiB of 1 KiB strings",
         "function update() local hold = {} for i = 1, 64 * 1024 do hold[i] = string.rep('x', 1000) .. i end "
         "done = #hold end",
         {"update"}},
        {"200 MiB held over 4 update() calls",
         "hold = {} function update() for i = #hold + 1, #hold + 50 * 1024 do hold[i] = string.rep('x', "
         "1000) "
         ".. i end if #hold == 200 * 1024 then done = 1 end end",
         {"update", "update", "update", "update"}},
        {"half a budget on beats 8, 40 and 80",
         "beats = 0 function beatHit() " HALF_BUDGET "beats = beats + 1 if beats == 3 then done = 1 end end",
         {"beatHit", "beatHit", "beatHit"}},
        {"a 32 MiB string on beats 8, 40 and 80",
         "beats = 0 function beatHit() " STRING_32_MIB
         "beats = beats + 1 if beats == 3 then done = #s end end",
         {"beatHit", "beatHit", "beatHit"}},
    };
    std::printf("%-42s %9s %9s %9s %9s  (honest, %s)\n", "honest script", "wall (ms)", "CPU (ms)", "peak MiB",
                "budget", slowFaultUs > 0 ? "page faults at 18 us" : "this machine's page faults");
    for (const Honest& c : cases) {
        std::ofstream(kSongFolder / "modchart.lua", std::ios::binary | std::ios::trunc) << c.script << "\n";
        std::optional<SlowPageFaults> slow;
        if (slowFaultUs > 0) slow.emplace(slowFaultUs);
        Ref<ModchartState> script;
        bool ran = false;
        long long mostSpent = 0; // of one call's budget
        const auto spent = [&] {
            mostSpent = std::max(mostSpent, LuaSandbox::MAX_INSTRUCTIONS - LuaSandbox::left());
        };
        const Held held = timed([&] {
            script = openScript();
            ran = script && ModchartState::lua;
            spent();
            for (const char* call : c.calls) {
                ran = ran && script->callLua(call, {}).toInt() == 0 && ModchartState::lua;
                spent();
            }
        });
        slow.reset();
        const std::string made = c.result();
        const bool finished = ran && ModchartState::lua && script->getVar("done", "float").toFloat() > 0;
        std::printf("%-42s %9.0f %9.0f %9.0f %8.0f%%  %s%s\n", c.name, held.ms, held.cpuMs, held.peakMiB,
                    100.0 * double(mostSpent) / double(LuaSandbox::MAX_INSTRUCTIONS),
                    finished ? "ran to its end" : "CUT", made.empty() ? "" : (": " + made).c_str());
        std::fflush(stdout);
        if (script) script->die();
        ModchartState::forgetLuaSprites();
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::filesystem::current_path(TUVOLO_BUILD_DIR);
    const BenchSong song(kSongFolder, "Bench Content");
    noisePicture(kSongFolder, "screen", 1280, 720);
    noisePicture(kSongFolder, "large", 2560, 1440);
    hugePicture("huge");

    const Held plain = plainBudget();
    std::printf(
        "A whole budget of plain instructions (%lld of them): %.0f ms here, %.0f ms of CPU time; the game's "
        "CPU ceiling: %.0f ms a frame\n\n",
        LuaSandbox::MAX_INSTRUCTIONS, plain.ms, plain.cpuMs, LuaSandbox::MAX_FRAME_CPU_MS);
    hostile(plain);
    honest(0);
    std::printf("\n");
    honest(18);

    benchmark::Shutdown();
    return 0;
}
