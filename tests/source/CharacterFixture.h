#pragma once
// Character tests run over the generated pack from the build tree ("shared" and "default"
// libraries), with an empty graphics cache, the setting "antialiasing" on and 120 BPM.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "nexus/NxG.h"
#include "nexus/animation/NxAnimation.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "platform/display/Assets.h"
#include "source/Conductor.h"
#include "tests/source/SettingsStore.h"

class CharacterFixture : public ::testing::Test {
protected:
    std::filesystem::path oldCwd;
    ScratchStore store;
    Float oldBpm = Conductor::bpm;

    void SetUp() override {
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(TUVOLO_BUILD_DIR);
        ASSERT_TRUE(std::filesystem::exists("manifest/shared.json")) << "the asset pack is not built";
        display::Assets::reset();
        display::Assets::libraryPaths["default"] = "./manifest/default.json";
        display::Assets::libraryPaths["shared"] = "./manifest/shared.json";
        display::Assets::loadLibrary("default");
        display::Assets::loadLibrary("shared");
        NxG::bitmap->reset();
        NxG::save->data.set("antialiasing", true);
        Conductor::changeBPM(120);
    }

    void TearDown() override {
        Conductor::changeBPM(oldBpm);
        NxG::bitmap->reset();
        display::Assets::reset();
        std::filesystem::current_path(oldCwd);
    }

    static std::string animName(const NxSprite& sprite) {
        return sprite.animation->_curAnim ? sprite.animation->get_name().value_or("") : "";
    }
    // The frame list of a named animation, empty when it is missing.
    static std::vector<Int> framesOf(const NxSprite& sprite, const std::string& name) {
        Ref<NxAnimation> anim = sprite.animation->getByName(name);
        return anim && anim->frames ? *anim->frames : std::vector<Int>{};
    }
};
