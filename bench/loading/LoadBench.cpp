// Load times of the asset kinds a song start reads from the generated pack: the largest
// character atlas (PNG decode) with its XML description, as plain XML and as the engine's
// atlas reader makes frames of it (first request, then a request the graphic's collection
// answers), a hard chart (JSON), and a song's instrumental (OGG decode to PCM). Run from the
// release tree's folder (build/).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "nexus/NxG.h"
#include "nexus/graphics/frames/NxAtlasFrames.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "platform/display/Assets.h"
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

const std::string kAtlas = "shared:assets/shared/images/characters/BOYFRIEND";

// Asset paths are relative to the release tree, which becomes the working folder.
Ref<display::BitmapData> atlasImage() {
    std::filesystem::current_path(kPack);
    display::Assets::libraryPaths["shared"] = "manifest/shared.json";
    static Ref<display::BitmapData> image =
        display::BitmapData::fromPNGFile(kPack + "assets/shared/images/characters/BOYFRIEND.png");
    return image;
}

// Text asset read, XML parse and one frame per SubTexture; the graphic is new each time, so
// nothing is cached.
void BM_CharacterAtlasFramesFirst(benchmark::State& state) {
    Ref<display::BitmapData> image = atlasImage();
    size_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NxG::bitmap->reset();
        Ref<display::BitmapData> copy = image->clone();
        state.ResumeTiming();
        frames = NxAtlasFrames::fromSparrow(copy, kAtlas + ".xml")->frames->size();
    }
    state.counters["frames"] = static_cast<double>(frames);
    NxG::bitmap->reset();
}
BENCHMARK(BM_CharacterAtlasFramesFirst)->Unit(benchmark::kMillisecond);

// The same request again: the graphic's atlas collection answers it.
void BM_CharacterAtlasFramesCached(benchmark::State& state) {
    Ref<display::BitmapData> copy = atlasImage()->clone();
    NxAtlasFrames::fromSparrow(copy, kAtlas + ".xml");
    for (auto _ : state)
        benchmark::DoNotOptimize(NxAtlasFrames::fromSparrow(copy, kAtlas + ".xml"));
    NxG::bitmap->reset();
}
BENCHMARK(BM_CharacterAtlasFramesCached)->Unit(benchmark::kMicrosecond);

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
