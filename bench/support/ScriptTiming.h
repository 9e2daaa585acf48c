#pragma once
// What the song script benchmarks measure a script by: a piece of work's wall time, the
// thread's processor time and the process's peak memory over what it held before; a whole
// budget of plain instructions to hold them against; and pictures for a song folder.

#include <png.h>

#include <chrono>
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
#include "runtime/Error.h"
#include "source/LuaSandbox.h"
#include "source/PlayState.h"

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

// A PNG of width x height in the given format (bit depth, PNG_COLOR_TYPE_*), its rows filtered
// as filter asks (PNG_FILTER_*, or 0 for libpng's choice), each row's bytes written by row(y).
inline void writePng(const std::filesystem::path& path, int width, int height, int depth, int colourType,
                     int filter, int level, const std::function<void(int, std::vector<png_byte>&)>& row) {
    FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (filter) png_set_filter(png, 0, filter);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    std::vector<png_byte> bytes(png_get_rowbytes(png, info));
    for (int y = 0; y < height; ++y) {
        row(y, bytes);
        png_write_row(png, bytes.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// A song of the given title whose folder (made here, removed with all it holds at the end) holds
// the benchmark's script and pictures; the trace is quiet meanwhile.
class BenchSong {
public:
    BenchSong(const std::filesystem::path& folder, const char* title) : folder_(folder) {
        std::filesystem::create_directories(folder_);
        PlayState::SONG = rt::Dynamic::record();
        PlayState::SONG.set("song", title);
    }
    ~BenchSong() {
        rt::setTraceSink(previous_);
        PlayState::SONG = rt::Dynamic();
        std::filesystem::remove_all(folder_);
    }
    BenchSong(const BenchSong&) = delete;
    BenchSong& operator=(const BenchSong&) = delete;

private:
    std::filesystem::path folder_;
    rt::TraceSink previous_ = rt::setTraceSink([](const std::string&) {});
};
