#pragma once
// The free-play and story menus entered as the main menu enters them, on the headless game of
// the main-menu tests. Lists and charts can be put in place of the pack's: each is written to
// a scratch folder and listed under its asset id in the default library.

#include <fstream>
#include <string>

#include "platform/display/Assets.h"
#include "tests/source/MainMenuFixture.h"
#include "tests/support/TempDir.h"

class SongMenuFixture : public MainMenuFixture {
protected:
    static constexpr int kLeft = 37, kRight = 39;
    testsupport::TempDir scratch;
    int written = 0;

    // Puts the text under the asset id of the default library.
    void listAsset(const std::string& id, const std::string& text) {
        const std::string file = (scratch.path() / ("asset" + std::to_string(written++))).string();
        std::ofstream(file, std::ios::binary) << text;
        display::Assets::getLibrary("default")->add(id, file, display::AssetType::TEXT);
    }
    void songList(const std::string& text) { listAsset("assets/data/freeplaySonglist.txt", text); }
    // A generated chart under another id.
    void copyChart(const std::string& from, const std::string& to) {
        listAsset(to, display::Assets::getText(from).value_or(""));
    }
    bool traced(const std::string& part) const { return tracedTimes(part) > 0; }
    int tracedTimes(const std::string& part) const {
        int times = 0;
        for (const auto& [line, switched] : traces)
            times += line.find(part) != std::string::npos;
        return times;
    }
};
