// A song script's pictures, with the game's own CPU ceiling: pictures that lie about their work
// (a 1x1 PNG whose image data inflates on with zeros, a 1x1 PNG carrying 31 MiB of empty
// chunks, 1x1 PNGs with one 31 MiB chunk before their image data) made once or in a loop in
// one update(), each held frame (its wall time) beside the
// time a whole budget of plain instructions takes in the same run (target: within 2x); then
// honest pictures at the published limits (the script's 64 noise pictures of 1280x720,
// 1920x1080 and 2560x1440, as many an update() as one call fits: 6, 2 and 1), which must all be
// made, never cut. A loop row makes pictures until the script's 64 are made or the call is cut.
// Run from anywhere: the song's folder is made in the release tree (and removed).

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/support/ScriptTiming.h"
#include "platform/app/CpuAlarm.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Rectangle.h"
#include "source/LuaSandbox.h"
#include "source/ModchartState.h"
#include "source/PlayState.h"
#include "tests/support/LyingPng.h"
#include "tests/support/PngWriter.h"

namespace {

const std::filesystem::path kSongFolder =
    std::filesystem::path(TUVOLO_BUILD_DIR) / "assets/data/bench-pictures";

void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(kSongFolder / (name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A width x height PNG of noise through libpng's writer: colour and alpha at 8 or 16 bits,
// interlaced or not (the slowest rows per pixel a script's picture can bring).
std::vector<uint8_t> noisePng(png_uint_32 width, png_uint_32 height, int depth, bool interlaced) {
    uint32_t seed = 99;
    return writePng(
        width, height, depth, PNG_COLOR_TYPE_RGB_ALPHA, interlaced, size_t(width) * 4 * (depth / 8),
        [&](png_uint_32, std::vector<uint8_t>& row) {
            for (uint8_t& b : row) {
                seed = seed * 1664525u + 1013904223u;
                b = uint8_t(seed >> 24);
            }
        },
        [](png_structp png, png_infop) { png_set_compression_level(png, 1); });
}

// What a decode costs on one core, per pixel and per byte of file, for the kinds of picture
// that cost the most: what a picture's charge rests on.
void decodeCosts(const Held& plain) {
    struct Kind {
        const char* name;
        std::vector<uint8_t> bytes;
        int64_t pixels;
    };
    Kind kinds[] = {
        {"2560x1440 8-bit noise", noisePng(2560, 1440, 8, false), 2560 * 1440},
        {"2560x1440 8-bit noise, interlaced", noisePng(2560, 1440, 8, true), 2560 * 1440},
        {"2560x1440 16-bit noise", noisePng(2560, 1440, 16, false), 2560 * 1440},
        {"2560x1440 16-bit noise, interlaced", noisePng(2560, 1440, 16, true), 2560 * 1440},
        {"1280x720 8-bit noise", noisePng(1280, 720, 8, false), 1280 * 720},
        {"1x1 with 200 KiB of stream past its row", lying_png::zeroStreamPicture(200 << 10), 1},
        {"1x1 with 31 MiB of chunks after its image",
         lying_png::chunkyPicture((size_t(31) << 20) / 12, "juNk", true), 1},
        {"1x1 with a 31 MiB colour profile", lying_png::bigChunkPicture("iCCP", size_t(31) << 20), 1},
        {"1x1 with a 64 MiB colour profile", lying_png::bigChunkPicture("iCCP", size_t(64) << 20), 1},
        {"1x1 with a 31 MiB palette", lying_png::bigChunkPicture("PLTE", size_t(31) << 20), 1},
        {"1x1 with a 31 MiB gamma", lying_png::bigChunkPicture("gAMA", size_t(31) << 20), 1},
        {"1x1 with a 31 MiB background", lying_png::bigChunkPicture("bKGD", size_t(31) << 20), 1},
        {"1x1 with a 31 MiB unknown critical chunk", lying_png::bigChunkPicture("CHNk", size_t(31) << 20), 1},
    };
    const double nsPerInstruction = plain.ms * 1e6 / double(LuaSandbox::MAX_INSTRUCTIONS);
    std::printf("%-42s %10s %9s %8s %8s %12s\n", "decode on one core", "file bytes", "ms", "ns/px", "ns/byte",
                "instructions");
    for (const Kind& kind : kinds) {
        double best = 1e30;
        for (int i = 0; i < 3 && (i == 0 || best < 1000); ++i) { // once where it takes seconds
            const Held held = timed([&] {
                try {
                    display::BitmapData::fromPNGBytes(kind.bytes);
                } catch (const std::exception& e) {
                    if (i == 0) std::printf("(%s)\n", e.what());
                }
            });
            best = std::min(best, held.ms);
        }
        std::printf("%-42s %10zu %9.2f %8.2f %8.3f %12.0f\n", kind.name, kind.bytes.size(), best,
                    best * 1e6 / double(kind.pixels), best * 1e6 / double(kind.bytes.size()),
                    best * 1e6 / nsPerInstruction);
    }
    std::printf("\n");
}

int picturesMade() {
    int made = 0;
    for (const auto& entry : ModchartState::luaSprites)
        if (entry.second) ++made;
    return made;
}

struct Row {
    const char* name;
    const char* body; // update()'s body
    int calls = 1;    // of update(), each in a frame of its own; the wall time is of them all
};

void run(const Row& row, const Held& plain) {
    std::ofstream(kSongFolder / "modchart.lua", std::ios::binary | std::ios::trunc) << "function update()\n"
                                                                                    << row.body << "\nend\n";
    ModchartState::forgetLuaSprites();
    Ref<ModchartState> script = ModchartState::createModchartState();
    if (!script || !ModchartState::lua) {
        std::printf("%-52s (the script did not open)\n", row.name);
        return;
    }
    bool ran = true, cut = false;
    const Held held = timed([&] {
        for (int i = 0; i < row.calls && ran && !cut && ModchartState::lua; ++i) {
            ran = script->callLua("update", {}).toInt() == 0;
            cut = LuaSandbox::spent();
        }
    });
    std::printf("%-52s %9.0f %8.2f %9.0f %9d  %s\n", row.name, held.ms, held.ms / plain.ms, held.cpuMs,
                picturesMade(),
                cut   ? "cut"
                : ran ? "ran to its end"
                      : "failed");
    std::fflush(stdout);
    script->die();
    ModchartState::forgetLuaSprites();
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::filesystem::current_path(TUVOLO_BUILD_DIR);
    const BenchSong song(kSongFolder, "Bench Pictures");
    writeFile("zeros4", lying_png::zeroStreamPicture(4'000'000));
    writeFile("zeros32", lying_png::zeroStreamPicture(32'352'381 - 100));
    writeFile("junk", lying_png::chunkyPicture((size_t(31) << 20) / 12, "juNk"));
    writeFile("idats", lying_png::chunkyPicture((size_t(31) << 20) / 12, "IDAT"));
    writeFile("junkAfter", lying_png::chunkyPicture((size_t(31) << 20) / 12, "juNk", true));
    writeFile("profile", lying_png::bigChunkPicture("iCCP", size_t(31) << 20));
    noisePicture(kSongFolder, "screen", 1280, 720);
    noisePicture(kSongFolder, "hd", 1920, 1080);
    noisePicture(kSongFolder, "largest", 2560, 1440);

    const Held plain = plainBudget();
    std::printf("A whole budget of plain instructions (%lld of them): %.0f ms here; %u cores\n\n",
                LuaSandbox::MAX_INSTRUCTIONS, plain.ms, std::thread::hardware_concurrency());
    decodeCosts(plain);
    std::printf("%-52s %9s %8s %9s %9s\n", "held by one update", "wall (ms)", "x plain", "CPU (ms)",
                "pictures");
    const bool quick = argc > 1 && std::strcmp(argv[1], "--once") == 0;
    const Row once[] = {
        {"one 1x1 PNG of a 4 MB zero stream", "makeSprite('zeros4', 'a')"},
        {"one 1x1 PNG of a 32 MB zero stream", "makeSprite('zeros32', 'a')"},
        {"64 1x1 PNGs with 31 MiB of empty chunks", "for i = 1, 64 do makeSprite('junk', 'p' .. i) end"},
        {"64 1x1 PNGs with 31 MiB of empty IDATs", "for i = 1, 64 do makeSprite('idats', 'p' .. i) end"},
        {"64 1x1 PNGs with 31 MiB of chunks after the image",
         "for i = 1, 64 do makeSprite('junkAfter', 'p' .. i) end"},
        {"24 1x1 PNGs with a 31 MiB colour profile", "for i = 1, 24 do makeSprite('profile', 'p' .. i) end"},
        {"64 1x1 PNGs with a 31 MiB colour profile", "for i = 1, 64 do makeSprite('profile', 'p' .. i) end"},
    };
    const Row loops[] = {
        {"loop: 1x1 PNGs of a 32 MB zero stream",
         "local i = 0 while true do i = i + 1 makeSprite('zeros32', 'l' .. i) end"},
        {"loop: 1x1 PNGs with 31 MiB of empty chunks",
         "local i = 0 while true do i = i + 1 makeSprite('junk', 'l' .. i) end"},
        {"loop: 1x1 PNGs with 31 MiB of empty IDATs",
         "local i = 0 while true do i = i + 1 makeSprite('idats', 'l' .. i) end"},
        {"loop: 2560x1440 noise PNGs",
         "local i = 0 while true do i = i + 1 makeSprite('largest', 'l' .. i) end"},
    };
    for (const Row& row : once)
        run(row, plain);
    if (!quick)
        for (const Row& row : loops)
            run(row, plain);
    // A call fits 6 pictures of 1280x720, 2 of 1920x1080 and 1 of the largest: the script's 64 are
    // made over that many update() calls, one after another (the wall time is of them all).
    std::printf("\nhonest (must run to their end): the script's 64 pictures, as many an update() as one call "
                "fits\n");
    const char* const made =
        "made = (made or 0) + 1 for i = made, math.min(made + %d - 1, 64) do makeSprite('%s', "
        "'p' .. i) end made = math.min(made + %d - 1, 64)";
    for (const auto& [name, file, each] : {std::tuple<const char*, const char*, int>{"1280x720", "screen", 6},
                                           {"1920x1080", "hd", 2},
                                           {"2560x1440", "largest", 1}}) {
        char body[256], title[64];
        std::snprintf(body, sizeof body, made, each, file, each);
        std::snprintf(title, sizeof title, "64 %s noise pictures, %d an update()", name, each);
        run({title, body, (64 + each - 1) / each}, plain);
    }

    benchmark::Shutdown();
    return 0;
}
