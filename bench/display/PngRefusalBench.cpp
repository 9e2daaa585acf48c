// The PNG reader against pictures whose streams or chunks run far past their one row: each is
// refused from its chunk lengths or its count of chunks, or read without following what lies
// after the image data, in far less time than inflating the stream or walking the chunks would
// take. The plain read of a 1x1 picture is printed beside them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/Error.h"
#include "tests/support/LyingPng.h"

namespace {

void readPicture(benchmark::State& state, const std::function<std::vector<uint8_t>()>& make) {
    const std::vector<uint8_t> bytes = make();
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(display::BitmapData::fromPNGBytes(bytes));
        } catch (const display::Error&) {
        }
        try {
            benchmark::DoNotOptimize(display::BitmapData::pngSize(bytes));
        } catch (const display::Error&) {
        }
    }
    state.counters["bytes"] = double(bytes.size());
}

} // namespace

BENCHMARK_CAPTURE(readPicture, plain_1x1, [] {
    return lying_png::zeroStreamPicture(0);
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readPicture, stream_64KiB_past, [] {
    return lying_png::zeroStreamPicture(64 << 10);
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readPicture, stream_4MB_past, [] {
    return lying_png::zeroStreamPicture(4'000'000);
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readPicture, chunks_300k_before, [] {
    return lying_png::chunkyPicture(300'000, "juNk");
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readPicture, chunks_300k_after, [] {
    return lying_png::chunkyPicture(300'000, "juNk", true);
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readPicture, idat_300k_empty, [] {
    return lying_png::chunkyPicture(300'000, "IDAT");
})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
