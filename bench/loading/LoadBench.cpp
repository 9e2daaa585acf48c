// Load times of the asset kinds a song start reads from the generated pack: the largest
// character atlas (PNG decode) with its XML description, as plain XML and as the engine's
// atlas reader makes frames of it (first request, then a request the graphic's collection
// answers), a hard chart (JSON), and a song's instrumental (OGG decode to PCM). Run from the
// release tree's folder (build/). Beside the plain JSON parse of a chart, the chart reader on a
// 10,000-note chart written as the chart editor writes it (budget: under 5 ms). The three
// characters of a week-1 chart built cold (empty graphics cache) and warm.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/EditorChart.h"
#include "nexus/NxG.h"
#include "nexus/graphics/frames/NxAtlasFrames.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "platform/display/Assets.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sound.h"
#include "runtime/Error.h"
#include "runtime/Json.h"
#include "runtime/Xml.h"
#include "source/Character.h"
#include "source/Song.h"

namespace {

const std::string kPack = std::string(TUVOLO_BUILD_DIR) + "/";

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

// The chart in the editor's layout, as its file holds it (one space of indentation per level).
std::string editorChart(int noteCount) {
    rt::Dynamic root = rt::Dynamic::record();
    root.set("song", editorChartSong(noteCount));
    return rt::Json::stringify(root, std::string(" "));
}

const std::string& bigChart() {
    static const std::string text = editorChart(10000);
    return text;
}

void BM_BigChartJson(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(rt::Json::parse(bigChart()));
    state.counters["KiB"] = static_cast<double>(bigChart().size()) / 1024;
}
BENCHMARK(BM_BigChartJson)->Unit(benchmark::kMillisecond);

void BM_BigChartLoadFromJsonRAW(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Song::loadFromJsonRAW(bigChart()));
    state.counters["KiB"] = static_cast<double>(bigChart().size()) / 1024;
}
BENCHMARK(BM_BigChartLoadFromJsonRAW)->Unit(benchmark::kMillisecond);

void BM_InstrumentalOgg(benchmark::State& state) {
    const std::string path = kPack + "assets/songs/vude/Inst.ogg";
    for (auto _ : state)
        benchmark::DoNotOptimize(display::Sound::fromFile(path));
}
BENCHMARK(BM_InstrumentalOgg)->Unit(benchmark::kMillisecond);

// The girlfriend, opponent and player of the week-1 chart "vude", as the chart names them.
const std::vector<std::string>& weekOneCharacters() {
    static const std::vector<std::string> names = [] {
        const rt::Dynamic song = rt::Json::parse(readText(kPack + "assets/data/vude/vude.json")).get("song");
        return std::vector<std::string>{song.get("gfVersion").toString(), song.get("player2").toString(),
                                        song.get("player1").toString()};
    }();
    return names;
}

void useCharacterLibraries() {
    std::filesystem::current_path(kPack);
    display::Assets::libraryPaths["shared"] = "manifest/shared.json";
    display::Assets::libraryPaths["default"] = "manifest/default.json";
}

// range(0): which character; range(1): 1 empties the graphics cache before each build.
void BM_WeekOneCharacter(benchmark::State& state) {
    useCharacterLibraries();
    const std::string name = weekOneCharacters()[static_cast<size_t>(state.range(0))];
    const bool cold = state.range(1) == 1;
    // "bf" traces its frame count on every build.
    const rt::TraceSink previousSink = rt::setTraceSink(nullptr);
    NxG::bitmap->reset();
    make<Character>(0, 0, name, state.range(0) == 2); // warms the cache and the libraries
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            NxG::bitmap->reset();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(make<Character>(0, 0, name, state.range(0) == 2));
    }
    state.SetLabel(name + (cold ? " cold" : " warm"));
    NxG::bitmap->reset();
    rt::setTraceSink(previousSink);
}
BENCHMARK(BM_WeekOneCharacter)->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf(
        "Load times of one song start's largest assets (budget: a song loads in well under a second)\n"
        "BM_BigChartLoadFromJsonRAW, the chart reader on a 10,000-note chart (budget: under 5 ms), "
        "against BM_BigChartJson, a plain parse of the same text\n"
        "BM_WeekOneCharacter: the time per character of a week-1 chart, cold (graphics cache empty) "
        "and warm\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
