// The build's pack step (cmake/AssetPack.cmake run as a script) over a small pack that a stand-in
// generator writes: it makes the pack in the cache, links it into a tree, and links it again
// from the cache, never replacing a file the tree's author changed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using testsupport::slurp;
using Files = std::map<std::string, std::string>;

class AssetPackLinkTest : public ::testing::Test {
protected:
    testsupport::TempDir temp;
    const fs::path tree = temp.path() / "build";
    const fs::path generator = temp.path() / "assetgen.sh";

    // A generator writing these files and the pack's stamp.
    void generatorWrites(const Files& files) {
        std::ofstream script(generator);
        script << "#!/bin/sh\nset -e\n";
        for (const auto& [path, text] : files)
            script << "mkdir -p \"$1/" << fs::path(path).parent_path().string() << "\"\nprintf '%s' '" << text
                   << "' > \"$1/" << path << "\"\n";
        script << "mkdir -p \"$1/manifest\"\necho ok > \"$1/manifest/.stamp\"\n";
        script.close();
        fs::permissions(generator, fs::perms::owner_all);
    }

    // Runs the pack step for the pack of this key, making it with the generator when asked;
    // gives the step's output, and fails the test when the step fails.
    std::string packStep(const std::string& key, bool generate) {
        std::string command =
            "cmake -DPACK=" + (temp.path() / "cache" / key).string() + " -DTREE=" + tree.string();
        if (generate) command += " -DGENERATOR=" + generator.string();
        command += " -P " + (fs::path(TUVOLO_SOURCE_DIR) / "cmake" / "AssetPack.cmake").string() + " 2>&1";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            ADD_FAILURE() << "cannot run " << command;
            return output;
        }
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << output;
        return output;
    }

    // As the README says: copied and renamed over itself, so that it no longer shares the
    // pack's bytes, then edited.
    void makeOwn(const std::string& path, const std::optional<std::string>& text = std::nullopt) {
        const fs::path file = tree / path;
        fs::copy_file(file, file.string() + ".new");
        fs::rename(file.string() + ".new", file);
        if (text) std::ofstream(file, std::ios::binary) << *text;
    }

    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

const Files kPack = {
    {"manifest/default.json", "{\"assets\": []}"},
    {"manifest/songs.json", "{\"assets\": [1]}"},
    {"assets/data/freeplaySonglist.txt", "Tutorial:gf:0"},
    {"assets/data/tutorial/tutorial.json", "{}"},
};

} // namespace

// A chart author's first restart: the tree's first link came with the pack's making, the next
// build links the pack from the cache. The author's edited lists stay, said once per link; a
// list made the tree's own but left as it was, and every other file, are the pack's.
TEST_F(AssetPackLinkTest, TheAuthorsEditedFilesOutliveEveryLaterLink) {
    generatorWrites(kPack);
    EXPECT_NE(packStep("k1", true).find("4 files linked"), std::string::npos);
    EXPECT_GT(fs::hard_link_count(tree / "manifest/default.json"), 1u) << "linked, not copied";

    makeOwn("manifest/default.json", "{\"assets\": [\"my-song\"]}");
    makeOwn("assets/data/freeplaySonglist.txt", "My Song:bf:2\nTutorial:gf:0");
    makeOwn("manifest/songs.json");
    const std::string relinked = packStep("k1", false);
    EXPECT_EQ(count(relinked, "kept"), 1u) << relinked;
    EXPECT_NE(relinked.find("kept 2 file(s)"), std::string::npos) << relinked;
    EXPECT_NE(relinked.find("manifest/default.json"), std::string::npos) << relinked;
    EXPECT_NE(relinked.find("assets/data/freeplaySonglist.txt"), std::string::npos) << relinked;
    EXPECT_EQ(slurp(tree / "manifest/default.json"), "{\"assets\": [\"my-song\"]}");
    EXPECT_EQ(slurp(tree / "assets/data/freeplaySonglist.txt"), "My Song:bf:2\nTutorial:gf:0");
    EXPECT_EQ(slurp(tree / "manifest/songs.json"), "{\"assets\": [1]}");
    EXPECT_EQ(slurp(temp.path() / "cache/k1/manifest/default.json"), "{\"assets\": []}")
        << "the pack is untouched";

    // A new generator changes the lists and drops the tutorial's chart: the files the author
    // did not change follow the pack, the edited ones stay; an edited file the pack drops stays.
    std::ofstream(tree / "assets/data/tutorial/tutorial.json", std::ios::binary) << "{\"mine\": 1}";
    Files changed = kPack;
    changed["manifest/default.json"] = "{\"assets\": [\"new\"]}";
    changed["manifest/songs.json"] = "{\"assets\": [2]}";
    changed.erase("assets/data/tutorial/tutorial.json");
    generatorWrites(changed);
    const std::string regenerated = packStep("k2", true);
    EXPECT_NE(regenerated.find("kept 3 file(s)"), std::string::npos) << regenerated;
    EXPECT_EQ(slurp(tree / "manifest/default.json"), "{\"assets\": [\"my-song\"]}");
    EXPECT_EQ(slurp(tree / "manifest/songs.json"), "{\"assets\": [2]}");
    EXPECT_EQ(slurp(tree / "assets/data/tutorial/tutorial.json"), "{\"mine\": 1}");

    // Back to the pack's bytes, a file is the pack's again at the next link.
    fs::remove(tree / "assets/data/tutorial/tutorial.json");
    std::ofstream(tree / "manifest/default.json", std::ios::binary) << "{\"assets\": [\"new\"]}";
    const std::string again = packStep("k2", false);
    EXPECT_NE(again.find("kept 1 file(s)"), std::string::npos) << again;
    EXPECT_FALSE(fs::exists(tree / "assets/data/tutorial/tutorial.json"));
}

// A tree linked before the link's list held hashes: its files count as the pack's unless they
// are newer than that link's stamp.
TEST_F(AssetPackLinkTest, ATreeFromBeforeTheHashesKeepsWhatChangedAfterItsLink) {
    generatorWrites(kPack);
    packStep("k1", true);
    const fs::path list = tree / "CMakeFiles/asset-pack-files.txt";
    std::string paths;
    for (const auto& [path, text] : kPack)
        paths += path + "\n";
    std::ofstream(list) << paths << "manifest/.stamp\n";
    const auto linkedAt = fs::file_time_type::clock::now() - std::chrono::seconds(10);
    for (const auto& [path, text] : kPack)
        fs::last_write_time(tree / path, linkedAt - std::chrono::seconds(10));
    fs::last_write_time(tree / "manifest/.stamp", linkedAt);
    makeOwn("manifest/default.json", "{\"assets\": [\"my-song\"]}");

    Files changed = kPack;
    changed["manifest/default.json"] = "{\"assets\": [\"new\"]}";
    changed["manifest/songs.json"] = "{\"assets\": [2]}";
    generatorWrites(changed);
    const std::string output = packStep("k2", true);
    EXPECT_NE(output.find("kept 1 file(s)"), std::string::npos) << output;
    EXPECT_EQ(slurp(tree / "manifest/default.json"), "{\"assets\": [\"my-song\"]}");
    EXPECT_EQ(slurp(tree / "manifest/songs.json"), "{\"assets\": [2]}");
}
