#pragma once
// Sprite-font tests run over the generated pack's "alphabet" atlas from the build tree, with
// an empty graphics cache, an empty timer manager and a game height of 720.

#include <gtest/gtest.h>

#include <filesystem>

#include "nexus/NxG.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/util/NxTimer.h"
#include "nexus/util/NxTimerManager.h"
#include "platform/display/Assets.h"
#include "source/Alphabet.h"

class AlphabetFixture : public ::testing::Test {
protected:
    std::filesystem::path oldCwd;
    Int oldHeight = 0;

    void SetUp() override {
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(TUVOLO_BUILD_DIR);
        ASSERT_TRUE(std::filesystem::exists("manifest/default.json")) << "the asset pack is not built";
        display::Assets::reset();
        display::Assets::libraryPaths["default"] = "./manifest/default.json";
        NxG::bitmap->reset();
        NxTimer::globalManager->clear();
        oldHeight = NxG::height;
        NxG::height = 720;
    }

    void TearDown() override {
        NxTimer::globalManager->clear();
        NxG::height = oldHeight;
        NxG::bitmap->reset();
        display::Assets::reset();
        std::filesystem::current_path(oldCwd);
    }

    // Runs the global timers for the given number of 1/60 s frames.
    static void tick(Int frames) {
        for (Int i = 0; i < frames; ++i)
            NxTimer::globalManager->update(1.0 / 60);
    }

    static std::string prefixOf(const Ref<AlphaCharacter>& glyph, const std::string& anim) {
        auto animation = glyph->animation->getByName(anim);
        if (!animation || animation->frames->empty()) return "";
        return *(*glyph->frames->frames)[static_cast<size_t>((*animation->frames)[0])]->name;
    }
};
