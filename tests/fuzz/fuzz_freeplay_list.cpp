// The free-play list: every line is one song, whose title holds no ":" and rebuilds the line's
// start, and whose preview is either refused or an id of the songs library whose file stays
// inside the tree's "assets" folder.

#include <cstdint>
#include <filesystem>
#include <string>

#include "source/CoolUtil.h"
#include "source/FreeplayState.h"
#include "source/Paths.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = std::filesystem::canonical(std::filesystem::current_path()).string();
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& line : CoolUtil::textLines(text)) {
        const Ref<SongMetadata> song = FreeplayState::songFromLine(line);
        fuzz::check(song->songName.find(':') == std::string::npos, "a title holds a colon");
        fuzz::check(line.compare(0, song->songName.size(), song->songName) == 0,
                    "the title is not the line's start");
        fuzz::check(song->songCharacter.has_value() == (line.find(':') != std::string::npos),
                    "a character without a colon");
        const std::string preview = FreeplayState::previewPath(song->songName);
        if (preview.empty()) continue;
        fuzz::check(preview.rfind("songs:assets/songs/", 0) == 0, "a preview outside the songs library");
        if (auto file = Paths::filePath(preview))
            fuzz::check(file->rfind(root + "/assets/", 0) == 0 || file->rfind("assets/", 0) == 0,
                        "a preview's file leaves the tree");
        // The song's data folder (its script, offset files) stays inside the data folder.
        const std::string folder = Paths::songFolder(song->songName);
        if (folder.empty()) continue;
        if (auto data = Paths::filePath("assets/data/" + folder))
            fuzz::check(data->rfind(root + "/assets/data/", 0) == 0 || data->rfind("assets/data/", 0) == 0,
                        "a song's data folder leaves the data folder");
    }
    return 0;
}
