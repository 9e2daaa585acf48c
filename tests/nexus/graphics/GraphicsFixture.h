#pragma once
// Graphics tests start from an empty graphics cache and a small asset tree of their own in a
// temporary working directory: the image "assets/images/pic.png" (64 × 32) and whatever text
// assets a test adds.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "nexus/NxG.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "platform/display/Assets.h"
#include "platform/display/BitmapData.h"

class GraphicsFixture : public ::testing::Test {
protected:
    static constexpr const char* kPic = "assets/images/pic.png";

    std::filesystem::path dir, oldCwd;
    Ref<display::AssetLibrary> library;

    void SetUp() override {
        char pattern[] = "/tmp/tuvolo-graphics-XXXXXX";
        dir = mkdtemp(pattern);
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        display::Assets::reset();
        NxG::bitmap->reset();
        NxG::bitmap->_lastUniqueKeyIndex = 0; // keys are then the same whatever ran before
        library = make<display::AssetLibrary>();
        auto pic = make<display::BitmapData>(64, 32, true, 0xff102030);
        write(kPic, pic->encodePNG());
        library->add(kPic, kPic, display::AssetType::IMAGE);
        display::Assets::registerLibrary("default", library);
    }

    void TearDown() override {
        NxG::bitmap->reset();
        display::Assets::reset();
        std::filesystem::current_path(oldCwd);
        std::filesystem::remove_all(dir);
    }

    void addText(const std::string& id, const std::string& text) {
        write(id, std::vector<uint8_t>(text.begin(), text.end()));
        library->add(id, id, display::AssetType::TEXT);
    }

    static void write(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    static bool destroyed(const Ref<NxGraphic>& g) { return g->frameCollections == nullptr; }
};
