#pragma once
// The set-up of a benchmark that runs the game headless: offscreen video and silent audio
// unless the caller chose others, the build tree (where the asset pack lies) as the working
// folder, saves in a scratch folder, and no trace output.

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "platform/display/Assets.h"
#include "platform/display/SharedObject.h"
#include "runtime/Error.h"

// Returns the scratch save folder; the caller removes it at the end.
inline std::filesystem::path prepareGameBench(const char* buildDir) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::filesystem::current_path(buildDir);
    char pattern[] = "/tmp/tuvolo-bench-saves-XXXXXX";
    const std::filesystem::path saves = mkdtemp(pattern);
    display::SharedObject::setStorageDirectory(saves);
    rt::setTraceSink([](const std::string&) {});
    return saves;
}

// Loads the pack's asset libraries by name from manifest/<name>.json in the working folder,
// as the game's preloader does.
inline void loadPackLibraries(std::initializer_list<const char*> libraries) {
    for (const char* library : libraries) {
        display::Assets::libraryPaths[library] = std::string("manifest/") + library + ".json";
        display::Assets::loadLibrary(library);
    }
}
