// The main of a fuzz target in the test tree: instead of libFuzzer, replays the committed
// corpus (tests/fuzz/corpus/<target>/, which also keeps the inputs that once crashed it)
// through the target's LLVMFuzzerTestOneInput, once each, under the test tree's sanitizers.
//
//   fuzz_<target> [--max-len=N] <file or folder>...
//
// A folder replays every file in it, in name order; a folder that does not exist replays
// nothing (a new target before its first corpus). A file larger than --max-len fails the run,
// since libFuzzer never hands the target more than that and the corpus should stay small.

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

// An undefined behaviour stops the replay at a trap (the sanitized GCC tree's choice): the
// sanitizer's signal handler then prints where.
extern "C" const char* __asan_default_options() {
    return "handle_sigill=1";
}

namespace {

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
        if (std::filesystem::exists(path, ec)) return {path};
        return {};
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    uintmax_t maxLen = UINTMAX_MAX;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.rfind("--max-len=", 0) == 0) {
            maxLen = std::strtoumax(argv[i] + 10, nullptr, 10);
            continue;
        }
        for (auto& file : inputsOf(argv[i]))
            inputs.push_back(std::move(file));
    }
    int failed = 0;
    for (const auto& file : inputs) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
            ++failed;
            continue;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() > maxLen) {
            std::fprintf(stderr, "replay: %s has %zu bytes, more than the target's %ju\n", file.c_str(),
                         bytes.size(), maxLen);
            ++failed;
            continue;
        }
        // Printed first, so the input that brings a sanitizer report is the last one named.
        std::fprintf(stderr, "replay: %s\n", file.c_str());
        // libFuzzer hands the target a buffer of exactly the input's size, so a read past
        // its end is caught; an empty vector has no buffer, so an empty input gets one.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), copy.get());
        LLVMFuzzerTestOneInput(copy.get(), bytes.size());
    }
    std::printf("replay: %zu inputs, %d refused\n", inputs.size(), failed);
    return failed == 0 ? 0 : 1;
}
