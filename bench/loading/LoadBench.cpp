// Load times of the asset kinds a song start reads from the generated pack: the largest
// character atlas (PNG decode) with its XML description, a hard chart (JSON), and a song's
// instrumental (OGG decode to PCM). Run from the release tree's folder (build/).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/display/BitmapData.h"
#include "platform/display/Sound.h"
#include "runtime/Json.h"
#include "runtime/Xml.h"

namespace {

const std::string kPack = TUVOLO_BUILD_DIR "/";

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_CharacterAtlasPng(benchmark::State& state) {
    const std::string path = kPack + "assets/shared/images/characters/BOYFRIEND.png";
    for (auto _ : state)
        benchmark::DoNotOptimize(display::BitmapData::fromPNGFile(path));
}
BENCHMARK(BM_CharacterAtlasPng)->Unit(benchmark::kMillisecond);

void BM_CharacterAtlasXml(benchmark::State& state) {
    const std::string text = readText(kPack + "assets/shared/images/characters/BOYFRIEND.xml");
    for (auto _ : state)
        benchmark::DoNotOptimize(rt::Xml::parse(text));
}
BENCHMARK(BM_CharacterAtlasXml)->Unit(benchmark::kMillisecond);

void BM_HardChartJson(benchmark::State& state) {
    const std::string text = readText(kPack + "assets/data/zuvovidur/zuvovidur-hard.json");
    for (auto _ : state)
        benchmark::DoNotOptimize(rt::Json::parse(text));
}
BENCHMARK(BM_HardChartJson)->Unit(benchmark::kMillisecond);

void BM_InstrumentalOgg(benchmark::State& state) {
    const std::string path = kPack + "assets/songs/vude/Inst.ogg";
    for (auto _ : state)
        benchmark::DoNotOptimize(display::Sound::fromFile(path));
}
BENCHMARK(BM_InstrumentalOgg)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf(
        "Load times of one song start's largest assets (budget: a song loads in well under a second)\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
