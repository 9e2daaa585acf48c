// Song scripts against the bounds no instruction count sees, with the game's own CPU ceiling:
// sorting in C, a picture's decode, fresh memory made and dropped, a script cut on every other
// frame, gsub within gsub; each held frame (its wall time) is printed beside the time a whole
// budget of plain instructions takes in the same run (target: within 2x, or the backstop for
// work no charge sees), with the process's peak memory over what it held before (target:
// within the script's 256 MiB cap and the host's usual frame). Then work no count sees mixed with
// counted work, frame after frame until its script is switched off (target: about the published
// time held in all). Then honest scripts within the published limits (the 5 screen-size
// pictures one call fits, made in start(), 32 MiB strings, most of the memory cap filled over a
// few calls, half a budget on a few beats, and on a few frames at each of a long song's section
// changes), which must run to their end with the same ceiling, on this machine and with page
// faults made to cost 18 us as on a slow one. Run it on 2 cores beside memory-heavy load
// (taskset -c 0,1, stress-ng --vm 2) to see the slow machine's figures.
// Run from anywhere: the song's folder is made in the release tree (and removed).

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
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
#include "nexus/NxSprite.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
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

// ---- mixes held frame after frame ----

// Work no count sees mixed with enough counted work to pass the evidence's rate, called as
// update() frame after frame with nothing between (the worst for the game) until its script is
// switched off, or for 40 frames: what each held in all, in processor and wall time, and its
// longest frame (target: about 5 s in all, and no run of frames under 2 a second past about
// 5 s).
struct Mix {
    const char* name;
    const char* setup; // the main chunk
    const char* update;
};

#define LONG_STRINGS "A = string.rep('x', 2^23) B = A:sub(1, -2) .. 'y' N = string.rep(' ', 2^23) .. '1' "

const Mix kMixes[] = {
    {"8 MiB compared + 10,000 instr, 4,000 a frame", LONG_STRINGS,
     "for s = 1, 4000 do local c = A < B for j = 1, 10000 do end end"},
    {"8 MiB compared + 10,000 instr, no end", LONG_STRINGS,
     "while true do local c = A < B for j = 1, 10000 do end end"},
    {"8 MiB number + 1, + 10,000 instr, 4,000 a frame", LONG_STRINGS,
     "for s = 1, 4000 do local n = N + 1 for j = 1, 10000 do end end"},
    {"__index 99 deep, no end",
     "local t = {x = 1} for i = 1, 99 do t = setmetatable({}, {__index = t}) end C = t",
     "while true do local _ = C.x end"},
    {"650 8 MiB compares a frame", LONG_STRINGS, "for s = 1, 650 do local c = A < B end"},
    {"300 8 MiB compares + instr a frame", LONG_STRINGS,
     "for s = 1, 300 do local c = A < B for j = 1, 10000 do end end"},
    {"1,500 compares + instr every other frame", LONG_STRINGS,
     "f = (f or 0) + 1 if f % 2 == 0 then for s = 1, 1500 do local c = A < B for j = 1, 10000 do end end "
     "end"},
};

void mixes() {
    std::printf("%-48s %6s %9s %9s %9s %9s  %s\n", "held frame after frame", "frames", "CPU (s)", "wall (s)",
                "longest", "slow (s)", "(longest: wall s; slow: wall time of frames over 0.5 s)");
    for (const Mix& mix : kMixes) {
        std::ofstream(kSongFolder / "modchart.lua", std::ios::binary | std::ios::trunc)
            << mix.setup << "\nfunction update()\n"
            << mix.update << "\nend\n";
        LuaSandbox::frameCpuCeilingMs = 1e9;
        Ref<ModchartState> script = openScript();
        LuaSandbox::frameCpuCeilingMs = LuaSandbox::MAX_FRAME_CPU_MS;
        if (!script || !ModchartState::lua) {
            std::printf("%-48s (the script did not open)\n", mix.name);
            continue;
        }
        std::string reason;
        const rt::TraceSink quiet = rt::setTraceSink([&reason](const std::string& line) {
            if (line.find("switched off") != std::string::npos) reason = line;
        });
        double cpu = 0, wall = 0, longest = 0, slow = 0;
        int frames = 0;
        for (; frames < 40 && ModchartState::lua; ++frames) {
            const Held held = timed([&] { script->executeState("update", {}); });
            cpu += held.cpuMs;
            wall += held.ms;
            longest = std::max(longest, held.ms);
            if (held.ms > 500) slow += held.ms;
        }
        rt::setTraceSink(quiet);
        const size_t said = reason.find("script ");
        std::printf("%-48s %6d %9.2f %9.2f %9.2f %9.2f  %s\n", mix.name, frames, cpu / 1e3, wall / 1e3,
                    longest / 1e3, slow / 1e3,
                    ModchartState::lua          ? "NOT SWITCHED OFF"
                    : said == std::string::npos ? reason.c_str()
                                                : reason.c_str() + said + 7);
        std::fflush(stdout);
        script->die();
    }
    std::printf("\n");
}

// ---- honest scripts ----

struct Honest {
    const char* name;
    const char* script;
    // The callbacks called in turn after the main chunk, each in a frame of its own; the script
    // sets done once its last one has run.
    std::vector<const char*> calls;
    std::function<std::string()> result = [] { return std::string(); }; // what it made, as text
    std::function<void()> between = [] {};                              // the game's work after each
};

int picturesMade() {
    int made = 0;
    for (const auto& entry : ModchartState::luaSprites)
        if (entry.second) ++made;
    return made;
}

std::string pictures() {
    return std::to_string(picturesMade()) + " pictures";
}

// Work of half a budget: 5e7 turns of a loop of 2 instructions.
#define HALF_BUDGET "local n = 0 for i = 1, 5e7 do n = n + i end "
#define STRING_32_MIB "local s = string.rep('x', 2^25) "

// A 5-minute song at 120 frames a second: update() on every frame, and at each of its 8 section
// changes the callbacks given, in frames of their own.
std::vector<const char*> longSong(const std::vector<const char*>& atEachChange) {
    std::vector<const char*> calls;
    for (int change = 0; change < 8; ++change) {
        calls.insert(calls.end(), 5 * 60 * 120 / 8, "update");
        calls.insert(calls.end(), atEachChange.begin(), atEachChange.end());
    }
    return calls;
}

void honest(double slowFaultUs) {
    const Honest cases[] = {
        {"start() making 5 screen-size pictures",
         "function start() for i = 1, 5 do makeSprite('screen', 's' .. i) end done = 1 end",
         {"start"},
         pictures},
        {"64 screen-size pictures, 6 an update()",
         "made = 0 function update() for i = made + 1, math.min(made + 6, 64) do makeSprite('screen', 's' .. "
         "i) "
         "end made = math.min(made + 6, 64) if made == 64 then done = 1 end end",
         std::vector<const char*>(11, "update"), pictures},
        {"8 pictures of 1920x1080, 2 an update()",
         "made = 0 function update() for i = made + 1, made + 2 do makeSprite('hd', 's' .. i) end "
         "made = made + 2 if made == 8 then done = 1 end end",
         std::vector<const char*>(4, "update"), pictures},
        {"a tween on every receptor, 7,200 update()s",
         "n = 0 function update() n = n + 1 for i = 0, 7 do tweenPosOut(i, 100 + 110 * i + n % 20, 50, 0.5) "
         "end if n == 7200 then done = 1 end end",
         std::vector<const char*>(7200, "update"), [] { return std::string(); },
         [] { NxTween::globalManager->update(1.0 / 60); }},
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
        {"half a budget on 3 updates in a row",
         "k = 0 function update() " HALF_BUDGET "k = k + 1 if k == 3 then done = 1 end end",
         {"update", "update", "update"}},
        {"half a budget on beats 8, 40 and 80",
         "beats = 0 function beatHit() " HALF_BUDGET "beats = beats + 1 if beats == 3 then done = 1 end end",
         {"beatHit", "beatHit", "beatHit"}},
        {"8 section changes of a 5-minute song: half a budget on 3 updates",
         "k = 0 function update() k = k + 1 if k % 4503 > 4500 then " HALF_BUDGET "end "
         "if k == 8 * 4503 then done = 1 end end",
         longSong({"update", "update", "update"})},
        {"a 32 MiB string on beats 8, 40 and 80",
         "beats = 0 function beatHit() " STRING_32_MIB
         "beats = beats + 1 if beats == 3 then done = #s end end",
         {"beatHit", "beatHit", "beatHit"}},
    };
    std::printf("%-42s %9s %9s %9s %9s %9s  (honest, %s)\n", "honest script", "wall (ms)", "CPU (ms)",
                "peak MiB", "budget", "held (ms)",
                slowFaultUs > 0 ? "page faults at 18 us" : "this machine's page faults");
    for (const Honest& c : cases) {
        std::ofstream(kSongFolder / "modchart.lua", std::ios::binary | std::ios::trunc) << c.script << "\n";
        std::optional<SlowPageFaults> slow;
        if (slowFaultUs > 0) slow.emplace(slowFaultUs);
        Ref<ModchartState> script;
        bool ran = false;
        long long mostSpent = 0; // of one call's budget
        double mostHeld = 0;     // the time the script held the game, at its most
        const auto spent = [&] {
            mostSpent = std::max(mostSpent, LuaSandbox::MAX_INSTRUCTIONS - LuaSandbox::left());
            mostHeld = std::max(mostHeld, LuaSandbox::heldMs());
        };
        const Held held = timed([&] {
            script = openScript();
            ran = script && ModchartState::lua;
            spent();
            for (const char* call : c.calls) {
                ran = ran && script->callLua(call, {}).toInt() == 0 && ModchartState::lua;
                spent();
                c.between();
            }
        });
        slow.reset();
        const std::string made = c.result();
        const bool finished = ran && ModchartState::lua && script->getVar("done", "float").toFloat() > 0;
        std::printf("%-42s %9.0f %9.0f %9.0f %8.0f%% %9.0f  %s%s\n", c.name, held.ms, held.cpuMs,
                    held.peakMiB, 100.0 * double(mostSpent) / double(LuaSandbox::MAX_INSTRUCTIONS), mostHeld,
                    finished              ? "ran to its end"
                    : !ModchartState::lua ? "SWITCHED OFF"
                                          : "CUT",
                    made.empty() ? "" : (": " + made).c_str());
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
    noisePicture(kSongFolder, "hd", 1920, 1080);
    noisePicture(kSongFolder, "large", 2560, 1440);
    hugePicture("huge");
    // The receptors the tweens move.
    const Ref<NxTypedGroup<NxSprite>> strums = make<NxTypedGroup<NxSprite>>();
    for (int i = 0; i < 8; ++i)
        strums->add(make<NxSprite>(100.0 + 110 * i, 50));
    PlayState::strumLineNotes = strums;
    if (!NxTween::globalManager) NxTween::globalManager = make<NxTweenManager>();
    // A part alone: --hostile, --mixes, --honest.
    const std::string only = argc > 1 ? argv[1] : "";

    const Held plain = plainBudget();
    std::printf(
        "A whole budget of plain instructions (%lld of them): %.0f ms here, %.0f ms of CPU time; the game's "
        "CPU ceiling: %.0f ms a frame; a script is switched off once its frames have held the game %.0f ms "
        "past %.0f ms each, in all over its song\n\n",
        LuaSandbox::MAX_INSTRUCTIONS, plain.ms, plain.cpuMs, LuaSandbox::MAX_FRAME_CPU_MS,
        LuaSandbox::MAX_HELD_CPU_MS, LuaSandbox::FREE_FRAME_CPU_MS);
    if (only.empty() || only == "--hostile") hostile(plain);
    if (only.empty() || only == "--mixes") mixes();
    if (only.empty() || only == "--honest") {
        honest(0);
        std::printf("\n");
        honest(18);
    }
    NxTween::globalManager->clear();
    PlayState::strumLineNotes = nullptr;

    benchmark::Shutdown();
    return 0;
}
