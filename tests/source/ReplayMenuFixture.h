#pragma once
// The replay menu opened on a running headless game, its keys pressed as the application
// delivers them. With inTree(), the working directory is a temporary asset tree holding only
// the images, atlas and sound the menu shows, so the replays folder is the test's own.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nexus/NxGame.h"
#include "nexus/sound/NxSound.h"
#include "nexus/text/NxText.h"
#include "runtime/Json.h"
#include "source/Alphabet.h"
#include "source/LoadReplayState.h"
#include "source/Replay.h"
#include "source/smTools/SMFile.h"
#include "tests/source/AssetTree.h"
#include "tests/source/PlayInputFixture.h"
#include "tests/support/AlertLog.h"

class ReplayMenuFixture : public PlayInputFixture {
protected:
    static constexpr int kEnter = 13, kEscape = 27;
    std::optional<AssetTree> tree;

    void TearDown() override {
        // The tree goes first: it puts back the working directory the fixture restores.
        tree.reset();
        LoadReplayState::clearReplayState();
        PlayInputFixture::TearDown();
    }

    void inTree() {
        const std::filesystem::path pack = std::filesystem::current_path();
        tree.emplace();
        for (auto [file, type] : {std::pair{"assets/images/menuDesat.png", display::AssetType::IMAGE},
                                  std::pair{"assets/images/alphabet.png", display::AssetType::IMAGE},
                                  std::pair{"assets/images/alphabet.xml", display::AssetType::TEXT},
                                  std::pair{"assets/sounds/scrollMenu.ogg", display::AssetType::SOUND}}) {
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
            std::filesystem::copy_file(pack / file, file);
            tree->list("default", file, type);
        }
        std::filesystem::create_directories("assets/replays");
    }

    using Changes = std::vector<std::pair<std::string, rt::Dynamic>>;
    static Changes keys(std::initializer_list<std::pair<const char*, rt::Dynamic>> pairs) {
        Changes out;
        for (const auto& [key, value] : pairs)
            out.emplace_back(key, value);
        return out;
    }
    // A replay file whose record is the defaults with the given keys replaced.
    static void writeReplay(const std::string& name, const Changes& changes) {
        auto rep = make<Replay>(name);
        rep->replay.set("ana", rt::Dynamic::record());
        for (const auto& [key, value] : changes)
            rep->replay.set(key, value);
        std::filesystem::create_directories("assets/replays");
        std::ofstream("assets/replays/" + name, std::ios::binary) << rt::Json::stringify(rep->replay);
    }

    Ref<LoadReplayState> openMenu() {
        NxG::switchState(make<LoadReplayState>());
        frame();
        return std::dynamic_pointer_cast<LoadReplayState>(NxG::get_state());
    }
    // Selects the item of that file with the menu's own selection change.
    static void select(LoadReplayState& menu, const std::string& file) {
        for (size_t i = 0; i < menu.actualNames.size(); ++i)
            if (menu.actualNames[i] == file) {
                menu.changeSelection(Int(i) - menu.curSelected);
                return;
            }
        ADD_FAILURE() << file << " is not listed";
    }
    // Presses accept (down for a step, up for the next); gives what the alert boxes wrote.
    std::string accept() {
        testing::internal::CaptureStderr();
        press(kEnter);
        frame();
        // A start that switches is left before the screen is entered.
        if (!requested()) frame();
        return testsupport::alertText(testing::internal::GetCapturedStderr());
    }
    // The play screen a start switches to, before it is entered.
    static Ref<PlayState> requested() {
        return NxG::game ? std::dynamic_pointer_cast<PlayState>(NxG::game->_requestedState) : nullptr;
    }

    // Stays in the menu after a start, for tests without the pack the play screen needs.
    static void cancelSwitch() { NxG::game->_requestedState = NxG::game->_state; }

    static std::vector<std::string> labels(const LoadReplayState& menu) {
        std::vector<std::string> out;
        for (const Ref<Alphabet>& item : *menu.grpControls->members)
            if (item) out.push_back(item->text);
        return out;
    }
    Int soundsAtMenuVolume() const {
        Int count = 0;
        for (const auto& sound : *NxG::sound->list->members)
            if (sound && sound->exists && sound->get_playing() && sound->get_volume() == 0.4) ++count;
        return count;
    }
    Int tracedCount(const std::string& text) const {
        Int count = 0;
        for (const std::string& line : traces)
            if (line.find(text) != std::string::npos) ++count;
        return count;
    }
};
