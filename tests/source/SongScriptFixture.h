#pragma once
// The play screen with song scripts: each song's folder under "assets/data/" made on demand and
// removed after the test, the scripts read from tests/fixtures/lua, and no script state left
// open at the end. The play fixtures run in the build tree, so copies of a test program run at
// once share its song folders: a song named by ownSong and its folder by ownKey belong to this
// process alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "source/ModchartState.h"
#include "tests/source/PlayScreenFixture.h"

class SongScriptFixture : public PlayScreenFixture {
protected:
    std::vector<std::filesystem::path> folders;

    void TearDown() override {
        PlayScreenFixture::TearDown();
        for (const auto& folder : folders)
            std::filesystem::remove_all(folder);
        EXPECT_EQ(ModchartState::openStates(), 0) << "every state is closed";
    }

    // The song's folder, emptied at the end of the test.
    std::filesystem::path folder(const std::string& key) {
        const std::filesystem::path path = "assets/data/" + key;
        std::filesystem::create_directories(path);
        folders.push_back(path);
        return path;
    }
    static std::string ownSong(const std::string& song) { return song + " " + std::to_string(::getpid()); }
    static std::string ownKey(const std::string& key) { return key + "-" + std::to_string(::getpid()); }
    void script(const std::string& key, const std::string& text) {
        std::ofstream(folder(key) / "modchart.lua", std::ios::binary) << text;
    }
    static std::string luaFixture(const std::string& name) {
        std::ifstream in(std::filesystem::path(TUVOLO_FIXTURES) / "lua" / (name + ".lua"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};
