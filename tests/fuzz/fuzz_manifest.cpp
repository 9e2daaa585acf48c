// Asset manifests: any file is read or refused with display::Error, and every asset the
// library then lists is found by its id, under a path that stays inside the asset tree.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/display/Assets.h"
#include "platform/display/Error.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Manifests are read from files, so each input goes through one (per process: libFuzzer
// may run several workers).
const std::filesystem::path& manifestFile() {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("fuzz_manifest_" + std::to_string(getpid()) + ".json");
    return file;
}

bool insideTree(const std::string& path) {
    const std::filesystem::path root("/tree");
    const std::string inside = (root / path).lexically_normal().string();
    return path.find('\0') == std::string::npos && inside.rfind("/tree/", 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(manifestFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) fuzz::fail("cannot write the manifest file");
    }
    Ref<display::AssetLibrary> library;
    try {
        library = display::AssetLibrary::fromManifest(manifestFile().string());
    } catch (const display::Error&) {
        return 0;
    }
    for (const std::string& id : library->list()) {
        const display::AssetLibrary::Entry* entry = library->find(id);
        fuzz::check(entry != nullptr, "a listed asset is not found by its id");
        fuzz::check(insideTree(id) && insideTree(entry->path), "an asset leaves the asset tree");
        fuzz::check(library->exists(id, entry->type), "a listed asset does not exist with its own type");
    }
    return 0;
}
