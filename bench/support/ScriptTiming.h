#pragma once
// What the song script benchmarks measure a script by: a piece of work's wall time, the
// thread's processor time and the process's peak memory over what it held before; a whole
// budget of plain instructions to hold them against; and a picture of noise for a song folder.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/app/CpuAlarm.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Rectangle.h"
#include "source/LuaSandbox.h"

struct Held {
    double ms = 0;    // wall time
    double cpuMs = 0; // the thread's processor time
    double peakMiB = 0;
};

// The process's resident memory now and at its peak since the last resetPeak, in MiB.
inline double statusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field))) / 1024;
    return 0;
}
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline Held timed(const std::function<void()>& work) {
    resetPeak();
    const double before = statusMiB("VmRSS:");
    const double cpuStart = app::CpuAlarm::threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    work();
    Held held;
    held.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    held.cpuMs = app::CpuAlarm::threadCpuMs() - cpuStart;
    held.peakMiB = statusMiB("VmHWM:") - before;
    return held;
}

// A whole budget of plain instructions in a bare sandboxed state, without a ceiling.
inline Held plainBudget() {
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

// An opaque picture of noise (so that it does not pack to nothing), width x height.
inline void noisePicture(const std::filesystem::path& folder, const std::string& name, int width,
                         int height) {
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
    picture->savePNG((folder / (name + ".png")).string());
}
