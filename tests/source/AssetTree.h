#pragma once
// A small asset tree in a temporary working directory: files written under it and listed in
// libraries registered by hand. Puts back the working directory and empties the asset store
// and the graphics cache on the way out.

#include <filesystem>
#include <fstream>
#include <string>

#include "nexus/NxG.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "platform/display/Assets.h"
#include "tests/support/TempDir.h"

struct AssetTree {
    testsupport::TempDir dir;
    std::filesystem::path previous = std::filesystem::current_path();

    AssetTree() {
        display::Assets::reset();
        std::filesystem::current_path(dir.path());
    }
    ~AssetTree() {
        NxG::bitmap->reset();
        display::Assets::reset();
        std::filesystem::current_path(previous);
    }

    // Writes the file (folders made as needed).
    void write(const std::string& path, const std::string& contents) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << contents;
    }
    // Lists an asset in a library, registering the library on first use. The path is the id's
    // part after the library prefix.
    void list(const std::string& library, const std::string& path, display::AssetType type) {
        Ref<display::AssetLibrary> lib = display::Assets::getLibrary(library);
        if (!lib) {
            lib = make<display::AssetLibrary>();
            lib->name = library;
            display::Assets::registerLibrary(library, lib);
        }
        lib->add(path, path, type);
    }
};
