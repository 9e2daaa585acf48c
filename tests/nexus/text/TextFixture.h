#pragma once
// Text sprite tests: the graphics fixture's asset tree plus the engine's default font file,
// copied from the Debian package the asset pack takes it from.

#include <filesystem>

#include "nexus/text/NxText.h"
#include "platform/display/Font.h"
#include "tests/nexus/graphics/GraphicsFixture.h"

class TextFixture : public GraphicsFixture {
protected:
    static constexpr const char* kFontSource =
        "/usr/share/fonts/truetype/dotgothic16/DotGothic16-Regular.ttf";

    void SetUp() override {
        GraphicsFixture::SetUp();
        std::filesystem::create_directories("nexus/fonts");
        std::filesystem::copy_file(kFontSource, NxText::FONT_DEFAULT_FILE);
        library->add(NxText::FONT_DEFAULT_FILE, NxText::FONT_DEFAULT_FILE, display::AssetType::FONT);
        display::Font::clearRegistry();
    }

    void TearDown() override {
        display::Font::clearRegistry();
        GraphicsFixture::TearDown();
    }
};
