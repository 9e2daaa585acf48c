// What each priced kind of script work costs against its price: every operation below is looped
// in a script's update until its budget is spent (the CPU ceiling out of the way), and the table
// gives the units it got through (bytes, entries, frames, pixels, calls), its time a unit, that
// time in plain instructions' time, what the budget charged a unit, and the whole budget's time
// over a plain budget's (target: within 2x, and not far under 1x, where an honest script would
// be cut early). A price that drifts from its cost shows as a cost column far from the charged
// one. Run it on one core (taskset -c 0), as the prices are set for one core.
// Run from anywhere: the song's folder is made in the release tree (and removed).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/ScriptTiming.h"
#include "runtime/Error.h"
#include "source/LuaSandbox.h"
#include "source/ModchartState.h"
#include "source/PlayState.h"

namespace {

const std::filesystem::path kSongFolder =
    std::filesystem::path(TUVOLO_BUILD_DIR) / "assets/data/bench-prices";

// A 16-bit RGBA picture of noise, every row Paeth filtered: the costliest rows to decode.
void deepPicture(const std::string& name, int width, int height) {
    uint32_t seed = 777;
    writePng(kSongFolder / (name + ".png"), width, height, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_FILTER_PAETH, 1,
             [&seed](int, std::vector<png_byte>& row) {
                 for (png_byte& byte : row) {
                     seed = seed * 1664525u + 1013904223u;
                     byte = png_byte(seed >> 24);
                 }
             });
}

struct Priced {
    const char* name;
    const char* unit;
    const char* setup; // the main chunk, run without the ceiling
    // The body of update's endless loop; it adds the units it got through to `units` after
    // each turn.
    const char* loop;
};

const Priced kPriced[] = {
    {"plain instructions (n = n + 1)", "instr", "", "units = units + 1"},
    {"table.concat of 1e6 one-byte strings", "entry", "t = {} for i = 1, 1e6 do t[i] = 'x' end",
     "local s = table.concat(t) units = units + 1e6"},
    {"big:upper() of 8 MiB", "byte", "big = string.rep('x', 2^23)",
     "local s = big:upper() units = units + 2^23"},
    {"big:lower() of 8 MiB", "byte", "big = string.rep('X', 2^23)",
     "local s = big:lower() units = units + 2^23"},
    {"big:reverse() of 8 MiB", "byte", "big = string.rep('xy', 2^22)",
     "local s = big:reverse() units = units + 2^23"},
    {"string.rep('ab', 2^20)", "byte", "", "local s = string.rep('ab', 2^20) units = units + 2^21"},
    {"big:sub(2) of 8 MiB", "byte", "big = string.rep('x', 2^23)",
     "local s = big:sub(2) units = units + 2^23"},
    {"string.format('%.99e', 1e-300)", "call", "",
     "local s = string.format('%.99e', 1e-300) units = units + 1"},
    {"string.format('%99.99f', 1e308)", "call", "",
     "local s = string.format('%99.99f', 1e308) units = units + 1"},
    {"math.floor(1.5)", "call", "", "local x = math.floor(1.5) units = units + 1"},
    {"tostring(1.5)", "call", "", "local s = tostring(1.5) units = units + 1"},
    {"tostring(1e308)", "call", "", "local s = tostring(1e308) units = units + 1"},
    {"tostring of an 8 MiB string", "byte", "big = string.rep('x', 2^23)",
     "local s = tostring(big) units = units + 2^23"},
    {"math.abs of 8 MiB of blanks", "byte", "blanks = string.rep(' ', 2^23) .. '1'",
     "local n = math.abs(blanks) units = units + 2^23"},
    {"pcall(error, 'x')", "call", "", "pcall(error, 'x') units = units + 1"},
    {"pcall(error, big) of 8 MiB", "byte", "big = string.rep('x', 2^23)",
     "pcall(error, big) units = units + 2^23"},
    {"table.sort of 2^16 tables by __lt", "entry",
     "local mt = {__lt = function(a, b) return a.v < b.v end} t = {} "
     "for i = 1, 2^16 do t[i] = setmetatable({v = math.random()}, mt) end",
     "table.sort(t) units = units + 2^16"},
    {"table.sort of 2^16 by an order function", "entry", "t = {} for i = 1, 2^16 do t[i] = math.random() end",
     "table.sort(t, function(a, b) return a < b end) units = units + 2^16"},
    {"recursion to the stack limit in pcall", "frame",
     "depth = 0 local function down() depth = depth + 1 down() end function deep() depth = 0 pcall(down) "
     "return depth end",
     "units = units + deep()"},
    {"an error through 80 gsub callbacks", "frame",
     "local function nest(k) if k == 0 then error('x') end string.gsub('x', 'x', function() nest(k - 1) end) "
     "end function deep() pcall(nest, 80) end",
     "deep() units = units + 80"},
    {"getActorX of a 16 MiB string", "byte", "s = string.rep('x', 2^24)",
     "getActorX(s) units = units + 2^24"},
    // Game functions with no play screen: the call and its arguments' conversion; a video's is
    // priced at a playing video's restart, which no bench here plays.
    {"setActorX(1, 'dad')", "call", "", "setActorX(1, 'dad') units = units + 1"},
    {"getProperty('health')", "call", "", "local h = getProperty('health') units = units + 1"},
    {"restartVideo(), no video", "call", "", "restartVideo() units = units + 1"},
    {"initBackgroundVideo past its 16", "call", "", "initBackgroundVideo('none') units = units + 1"},
    {"makeSprite of 1280x720 noise", "pixel", "i = 0",
     "i = i + 1 makeSprite('screen', 's' .. i) units = units + 1280 * 720"},
    {"makeSprite of 2560x1440 16-bit Paeth", "pixel", "i = 0",
     "i = i + 1 makeSprite('deep', 'd' .. i) units = units + 2560 * 1440"},
};

void priced(const Held& plain) {
    const double plainNs = plain.ms * 1e6 / double(LuaSandbox::MAX_INSTRUCTIONS);
    std::printf("%-40s %6s %12s %10s %10s %10s %8s\n", "operation", "unit", "units", "ns a unit", "cost",
                "charged", "x plain");
    std::printf("%-40s %6s %12s %10s %10s %10s %8s\n", "", "", "", "", "(instr)", "(instr)", "");
    for (const Priced& p : kPriced) {
        std::ofstream(kSongFolder / "modchart.lua", std::ios::binary | std::ios::trunc)
            << "units = 0\n"
            << p.setup << "\nfunction update()\n  while true do " << p.loop << " end\nend\n";
        LuaSandbox::frameCpuCeilingMs = 1e9;
        ModchartState::forgetLuaSprites();
        Ref<ModchartState> script = ModchartState::createModchartState();
        if (!script || !ModchartState::lua) {
            std::printf("%-40s (the script did not open)\n", p.name);
            continue;
        }
        const Held held = timed([&] { script->executeState("update", {}); });
        const bool cut = LuaSandbox::spent();
        const double units = script->getVar("units", "float").toFloat();
        const double ns = units > 0 ? held.ms * 1e6 / units : 0;
        std::printf("%-40s %6s %12.0f %10.3f %10.2f %10.2f %8.2f%s\n", p.name, p.unit, units, ns,
                    ns / plainNs, units > 0 ? double(LuaSandbox::MAX_INSTRUCTIONS) / units : 0,
                    held.ms / plain.ms, cut ? "" : "  (not cut)");
        std::fflush(stdout);
        script->die();
        ModchartState::forgetLuaSprites();
    }
    LuaSandbox::frameCpuCeilingMs = LuaSandbox::MAX_FRAME_CPU_MS;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::filesystem::current_path(TUVOLO_BUILD_DIR);
    const BenchSong song(kSongFolder, "Bench Prices");
    noisePicture(kSongFolder, "screen", 1280, 720);
    deepPicture("deep", 2560, 1440);

    const Held plain = plainBudget();
    std::printf(
        "A whole budget of plain instructions (%lld of them): %.0f ms here, %.2f ns an instruction\n\n",
        LuaSandbox::MAX_INSTRUCTIONS, plain.ms, plain.ms * 1e6 / double(LuaSandbox::MAX_INSTRUCTIONS));
    priced(plain);

    benchmark::Shutdown();
    return 0;
}
