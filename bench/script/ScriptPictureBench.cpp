// A song script's pictures, with the game's own CPU ceiling: pictures that lie about their work
// (a 1x1 PNG whose image data inflates on with zeros, a 1x1 PNG carrying 31 MiB of empty
// chunks) made once or in a loop in one update(), each held frame (its wall time) beside the
// time a whole budget of plain instructions takes in the same run (target: within 2x); then
// honest pictures at the published limits (64 noise pictures of 1920x1080 and of 2560x1440 in
// one start()), which must all be made, never cut. A loop row makes pictures until the
// script's 64 are made or the call is cut.
// Run from anywhere: the song's folder is made in the release tree (and removed).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/CpuAlarm.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Rectangle.h"
#include "source/LuaSandbox.h"
#include "source/ModchartState.h"
#include "source/PlayState.h"
#include "tests/support/LyingPng.h"

namespace {

const std::filesystem::path kSongFolder =
    std::filesystem::path(TUVOLO_BUILD_DIR) / "assets/data/bench-pictures";

struct Held {
    double ms = 0;    // wall time
    double cpuMs = 0; // the game thread's processor time
};

Held timed(const std::function<void()>& work) {
    const double cpuStart = app::CpuAlarm::threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    work();
    Held held;
    held.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    held.cpuMs = app::CpuAlarm::threadCpuMs() - cpuStart;
    return held;
}

Held plainBudget() {
    lua_State* L = LuaSandbox::open();
    if (!L) return {};
    const Held held = timed([L] {
        LuaSandbox::startBudget(L);
        LuaSandbox::protect(L, [](lua_State* L) {
            if (LuaSandbox::load(L, "local n = 0 while true do n = n + 1 end", "=plain") == 0)
                LuaSandbox::call(L, 0, 0);
        });
    });
    LuaSandbox::close(L);
    return held;
}

void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(kSongFolder / (name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An opaque picture of noise (so that it does not pack to nothing), width x height.
void noisePicture(const std::string& name, int width, int height) {
    auto picture = make<display::BitmapData>(width, height, true, 0);
    uint32_t seed = 12345;
    std::vector<uint8_t> row(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (size_t i = 0; i < row.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            row[i] = i % 4 == 0 ? 255 : uint8_t(seed >> 24);
        }
        picture->setPixels(*make<display::Rectangle>(0, y, width, 1), row.data(), row.size());
    }
    picture->savePNG((kSongFolder / (name + ".png")).string());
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
    bool ran = false;
    const Held held = timed([&] { ran = script->callLua("update", {}).toInt() == 0; });
    const bool cut = LuaSandbox::spent();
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
    std::filesystem::create_directories(kSongFolder);
    PlayState::SONG = rt::Dynamic::record();
    PlayState::SONG.set("song", "Bench Pictures");
    writeFile("zeros4", lying_png::zeroStreamPicture(4'000'000));
    writeFile("zeros32", lying_png::zeroStreamPicture(32'352'381 - 100));
    writeFile("junk", lying_png::chunkyPicture((size_t(31) << 20) / 12, "juNk"));
    writeFile("idats", lying_png::chunkyPicture((size_t(31) << 20) / 12, "IDAT"));
    writeFile("junkAfter", lying_png::chunkyPicture((size_t(31) << 20) / 12, "juNk", true));
    noisePicture("hd", 1920, 1080);
    noisePicture("largest", 2560, 1440);
    const rt::TraceSink previous = rt::setTraceSink([](const std::string&) {});

    const Held plain = plainBudget();
    std::printf("A whole budget of plain instructions (%lld of them): %.0f ms here; %u cores\n\n",
                LuaSandbox::MAX_INSTRUCTIONS, plain.ms, std::thread::hardware_concurrency());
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
    std::printf("\nhonest (must run to their end)\n");
    run({"64 1920x1080 noise pictures", "for i = 1, 64 do makeSprite('hd', 'p' .. i) end"}, plain);
    run({"64 2560x1440 noise pictures", "for i = 1, 64 do makeSprite('largest', 'p' .. i) end"}, plain);

    rt::setTraceSink(previous);
    PlayState::SONG = rt::Dynamic();
    std::filesystem::remove_all(kSongFolder);
    benchmark::Shutdown();
    return 0;
}
