// The start's read of a save, at the bounds a save is read within and past them: a save at the
// bound on values or on bytes is read, one past the count of values is put aside as soon as the
// count passes, however long the file. Each iteration reads the file as a start does (and puts
// it back where a read moved it aside).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <stdlib.h>

#include "platform/display/SharedObject.h"
#include "runtime/Serializer.h"

namespace {

namespace fs = std::filesystem;
using display::SharedObject;

std::string repeated(const std::string& head, const std::string& item, std::uint64_t count,
                     const std::string& tail) {
    std::string text = head;
    text.reserve(head.size() + item.size() * count + tail.size());
    for (std::uint64_t i = 0; i < count; ++i)
        text += item;
    return text + tail;
}

void readSave(benchmark::State& state, const std::function<std::string()>& make) {
    char pattern[] = "/tmp/tuvolo-save-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    const fs::path save = dir / "corvane" / "tuvolo.sol";
    fs::create_directories(save.parent_path());
    std::ofstream(save, std::ios::binary) << make();
    SharedObject::setStorageDirectory(dir);
    for (auto _ : state) {
        SharedObject::dropCache();
        auto object = SharedObject::getLocal("tuvolo", "corvane");
        benchmark::DoNotOptimize(object->data.size());
        state.PauseTiming();
        if (!SharedObject::takeKeptAside().empty()) fs::rename(fs::path(save) += ".bad", save);
        state.ResumeTiming();
    }
    SharedObject::dropCache();
    SharedObject::setStorageDirectory(std::nullopt);
    fs::remove_all(dir);
}

const std::uint64_t kValues = rt::kSaveReadBound.values;

// A record of one array: the record, its field's name and the array are three values.
void BM_SaveNullsAtTheCount(benchmark::State& state) {
    readSave(state, [] { return repeated("oy1:aa", "n", kValues - 3, "hg"); });
}
void BM_SaveIntsOnePastTheCount(benchmark::State& state) {
    readSave(state, [] { return repeated("oy1:aa", "i1", kValues - 2, "hg"); });
}
void BM_SaveOf30MiBOfNulls(benchmark::State& state) {
    readSave(state, [] { return repeated("oy1:aa", "n", std::uint64_t{30} << 20, "hg"); });
}
void BM_SaveOneStringAtTheBoundOnBytes(benchmark::State& state) {
    readSave(state, [] {
        const std::uint64_t length =
            SharedObject::MAX_FILE_BYTES - 8 - std::to_string(SharedObject::MAX_FILE_BYTES).size();
        return "oy1:ay" + std::to_string(length) + ":" + std::string(length, 'a') + "g";
    });
}

BENCHMARK(BM_SaveNullsAtTheCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveIntsOnePastTheCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOf30MiBOfNulls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveOneStringAtTheBoundOnBytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
