// The build's pack step (cmake/AssetPack.cmake run as a script) over a small pack that a stand-in
// generator writes: it makes the pack in the cache, links it into a tree, and links it again
// from the cache, never replacing a file the tree's author changed; and the step as a build
// runs it, through a fresh configure and the author's "remove yours, build".
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "tests/support/ChildProcess.h"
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
    fs::path script = fs::path(TUVOLO_SOURCE_DIR) / "cmake" / "AssetPack.cmake";

    // A generator writing these files and the pack's stamp.
    void generatorWrites(const Files& files) {
        std::ofstream out(generator);
        out << "#!/bin/sh\nset -e\n";
        for (const auto& [path, text] : files)
            out << "mkdir -p \"$1/" << fs::path(path).parent_path().string() << "\"\nprintf '%s' '" << text
                << "' > \"$1/" << path << "\"\n";
        out << "mkdir -p \"$1/manifest\"\necho ok > \"$1/manifest/.stamp\"\n";
        out.close();
        fs::permissions(generator, fs::perms::owner_all);
    }

    // Runs a command to its end; gives its output, and fails the test when it fails.
    static std::string run(const std::string& command) {
        const testsupport::ChildRun child = testsupport::runChild(command + " 2>&1");
        EXPECT_EQ(child.status, 0) << command << "\n" << child.output;
        return child.output;
    }

    // Runs the pack step for the pack of this key, making it with the generator when asked.
    std::string packStep(const std::string& key, bool generate, const fs::path& into = {}) {
        std::string command = "cmake '-DPACK=" + (temp.path() / "cache" / key).string() +
                              "' '-DTREE=" + (into.empty() ? tree : into).string() + "'";
        if (generate) command += " -DGENERATOR=" + generator.string();
        return run(command + " -P " + script.string());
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

// kPack as a newer generator writes it: both lists changed.
Files changedPack() {
    Files changed = kPack;
    changed["manifest/default.json"] = "{\"assets\": [\"new\"]}";
    changed["manifest/songs.json"] = "{\"assets\": [2]}";
    return changed;
}

} // namespace

// A chart author's first restart: the tree's first link came with the pack's making, the next
// build links the pack from the cache. The author's edited lists stay, said once per link; a
// list made the tree's own but left as it was, and every other file, are the pack's.
TEST_F(AssetPackLinkTest, TheAuthorsEditedFilesOutliveEveryLaterLink) {
    generatorWrites(kPack);
    EXPECT_NE(packStep("k1", true).find("linked 4 files"), std::string::npos);
    EXPECT_EQ(fs::hard_link_count(tree / "manifest/default.json"), 1u) << "a list is copied";

    makeOwn("manifest/default.json", "{\"assets\": [\"my-song\"]}");
    makeOwn("assets/data/freeplaySonglist.txt", "My Song:bf:2\nTutorial:gf:0");
    makeOwn("manifest/songs.json");
    fs::remove(tree / "manifest/.stamp"); // a link forced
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
    Files changed = changedPack();
    changed.erase("assets/data/tutorial/tutorial.json");
    generatorWrites(changed);
    const std::string regenerated = packStep("k2", true);
    EXPECT_NE(regenerated.find("kept 2 file(s)"), std::string::npos) << regenerated;
    EXPECT_NE(regenerated.find("kept 1 file(s) of " + tree.string() +
                               " that the pack no longer has, as yours: assets/data/tutorial/tutorial.json"),
              std::string::npos)
        << regenerated;
    EXPECT_EQ(slurp(tree / "manifest/default.json"), "{\"assets\": [\"my-song\"]}");
    EXPECT_EQ(slurp(tree / "manifest/songs.json"), "{\"assets\": [2]}");
    EXPECT_EQ(slurp(tree / "assets/data/tutorial/tutorial.json"), "{\"mine\": 1}");

    // Back to the pack's bytes, a file is the pack's again at the next link.
    fs::remove(tree / "assets/data/tutorial/tutorial.json");
    std::ofstream(tree / "manifest/default.json", std::ios::binary) << "{\"assets\": [\"new\"]}";
    fs::remove(tree / "manifest/.stamp");
    const std::string again = packStep("k2", false);
    EXPECT_EQ(count(again, "kept"), 1u) << again;
    EXPECT_NE(again.find("kept 1 file(s)"), std::string::npos) << again;
    EXPECT_FALSE(fs::exists(tree / "assets/data/tutorial/tutorial.json"));
}

// A tree linked before the link's record held hashes: its files count as the pack's unless they
// changed after that link, whether the tree's stamp is there or gone (a link that stopped half
// way, or the stamp removed to force one).
TEST_F(AssetPackLinkTest, ATreeFromBeforeTheHashesKeepsWhatChangedAfterItsLink) {
    for (const bool stampGone : {false, true}) {
        SCOPED_TRACE(stampGone ? "stamp gone" : "stamp there");
        fs::remove_all(tree);
        fs::remove_all(temp.path() / "cache");
        generatorWrites(kPack);
        packStep("k1", true);
        // The record as those links wrote it, at the end of the link.
        const fs::path record = tree / "CMakeFiles/asset-pack-files.txt";
        fs::remove(tree / "manifest/.pack-files.txt");
        fs::create_directories(record.parent_path());
        std::string paths;
        for (const auto& [path, text] : kPack)
            paths += path + "\n";
        std::ofstream(record) << paths << "manifest/.stamp\n";
        const auto linkedAt = fs::file_time_type::clock::now() - std::chrono::seconds(10);
        fs::last_write_time(record, linkedAt);
        fs::last_write_time(tree / "manifest/.stamp", linkedAt);
        for (const auto& [path, text] : kPack)
            fs::last_write_time(tree / path, linkedAt - std::chrono::seconds(10));
        makeOwn("manifest/default.json", "{\"assets\": [\"my-song\"]}");
        if (stampGone) fs::remove(tree / "manifest/.stamp");

        generatorWrites(changedPack());
        const std::string output = packStep("k2", true);
        EXPECT_NE(output.find("kept 1 file(s)"), std::string::npos) << output;
        EXPECT_EQ(slurp(tree / "manifest/default.json"), "{\"assets\": [\"my-song\"]}");
        EXPECT_EQ(slurp(tree / "manifest/songs.json"), "{\"assets\": [2]}");
    }
}

// A fresh configure empties CMakeFiles/; a tree linked by an older build may have lost its
// record with it. Either way, an edited list stays the author's and a list the author did not
// touch follows the new pack, while the older pack is still in the cache to tell them apart.
TEST_F(AssetPackLinkTest, ANewPackFollowsAFreshConfigure) {
    const struct {
        const char* name;
        bool recordLost;
    } cases[] = {{"CMakeFiles/ emptied", false}, {"the record lost as well", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree);
        fs::remove_all(temp.path() / "cache");
        generatorWrites(kPack);
        packStep("k1", true);
        makeOwn("manifest/default.json", "{\"assets\": [\"my-song\"]}");
        fs::remove_all(tree / "CMakeFiles");
        if (c.recordLost) fs::remove(tree / "manifest/.pack-files.txt");

        generatorWrites(changedPack());
        const std::string output = packStep("k2", true);
        EXPECT_EQ(count(output, "kept"), 1u) << output;
        EXPECT_NE(output.find("kept 1 file(s)"), std::string::npos) << output;
        EXPECT_NE(output.find("manifest/default.json"), std::string::npos) << output;
        EXPECT_EQ(slurp(tree / "manifest/default.json"), "{\"assets\": [\"my-song\"]}");
        EXPECT_EQ(slurp(tree / "manifest/songs.json"), "{\"assets\": [2]}");
    }
}

// Paths that CMake's lists and its text reading split: each follows the pack until the author
// edits it, then stays; removed, it is linked again.
TEST_F(AssetPackLinkTest, AnyPathFollowsThePackUntilTheAuthorEditsIt) {
    for (const std::string name :
         {"assets/data/ünïcödé/chart.json", "assets/data/a[b.json", "assets/data/c]d.json",
          "assets/data/e;f.json", "assets/data/g h/[i;j/k.json"}) {
        SCOPED_TRACE(name);
        fs::remove_all(tree);
        fs::remove_all(temp.path() / "cache");
        Files pack = kPack;
        for (const char* key : {"k1", "k2", "k3"}) {
            pack[name] = key;
            generatorWrites(pack);
            packStep(key, true);
            if (key == std::string("k1")) {
                EXPECT_EQ(slurp(tree / name), "k1");
            } else if (key == std::string("k2")) {
                EXPECT_EQ(slurp(tree / name), "k2") << "follows the pack";
                makeOwn(name, "mine");
            }
        }
        EXPECT_EQ(slurp(tree / name), "mine");
        fs::remove(tree / name);
        const std::string output = packStep("k3", false);
        EXPECT_EQ(slurp(tree / name), "k3") << output;
        EXPECT_NE(output.find("linked 1 file "), std::string::npos) << output;
    }
}

// The pack turns a folder into a file or a file into a folder: a folder holding no file of the
// author's gives way; what the author has in the way stays, the link goes on and says what it
// could not link, and once the author moves it away the next build links the pack's.
TEST_F(AssetPackLinkTest, APathThatChangesKindGivesWayUnlessTheAuthorsFileIsThere) {
    generatorWrites(
        {{"assets/images/icon/a.png", "a"}, {"assets/images/bar/b.png", "b"}, {"assets/data/x.txt", "x"}});
    packStep("k1", true);
    std::ofstream(tree / "assets/images/bar/mine.png") << "mine";
    makeOwn("assets/data/x.txt", "my x");

    generatorWrites(
        {{"assets/images/icon", "icon"}, {"assets/images/bar", "bar"}, {"assets/data/x.txt/y.json", "y"}});
    const std::string output = packStep("k2", true);
    EXPECT_TRUE(fs::is_regular_file(tree / "assets/images/icon"));
    EXPECT_EQ(slurp(tree / "assets/images/icon"), "icon");
    EXPECT_EQ(slurp(tree / "assets/images/bar/mine.png"), "mine");
    EXPECT_EQ(slurp(tree / "assets/data/x.txt"), "my x");
    EXPECT_NE(output.find("did not link 2 file(s)"), std::string::npos) << output;
    EXPECT_NE(output.find("assets/images/bar (a folder holding files)"), std::string::npos) << output;
    EXPECT_NE(output.find("assets/data/x.txt/y.json (assets/data/x.txt is a file)"), std::string::npos)
        << output;

    fs::rename(tree / "assets/images/bar", temp.path() / "bar");
    fs::rename(tree / "assets/data/x.txt", temp.path() / "x.txt");
    const std::string again = packStep("k2", false);
    EXPECT_EQ(slurp(tree / "assets/images/bar"), "bar");
    EXPECT_EQ(slurp(tree / "assets/data/x.txt/y.json"), "y");
    EXPECT_EQ(again.find("did not link"), std::string::npos) << again;
}

// The README's walk through a build tree: a list made the author's and edited survives a
// build and a fresh configure with a new pack, while the pack's other lists follow it; a list
// the author removes is the pack's again after the next build.
TEST_F(AssetPackLinkTest, TheAuthorsStepsWorkThroughTheBuild) {
    const fs::path source = temp.path() / "source";
    fs::create_directories(source / "tools/assetgen");
    fs::create_directories(source / "runtime");
    std::ofstream(source / "runtime/AtomicWrite.cpp");
    std::ofstream(source / "runtime/AtomicWrite.h");
    std::ofstream(source / "tools/assetgen/version.txt") << "1";
    std::ofstream(source / "CMakeLists.txt")
        << "cmake_minimum_required(VERSION 3.25)\nproject(packed NONE)\n"
        << "add_executable(assetgen IMPORTED)\n"
        << "set_target_properties(assetgen PROPERTIES IMPORTED_LOCATION " << generator << ")\n"
        << "include(" << script << ")\ntuvolo_asset_pack(assetgen)\n";
    const std::string configure = "cmake -S " + source.string() + " -B " + tree.string() +
                                  " -G Ninja -DTUVOLO_PACK_CACHE=" + (temp.path() / "cache").string();
    const std::string build = "cmake --build " + tree.string();
    generatorWrites(kPack);
    run(configure);
    run(build);
    EXPECT_EQ(slurp(tree / "manifest/default.json"), "{\"assets\": []}");

    makeOwn("manifest/default.json", "{\"assets\": [\"my-song\"]}");
    run(build);
    EXPECT_EQ(slurp(tree / "manifest/default.json"), "{\"assets\": [\"my-song\"]}");

    // A new generator, and the tree configured afresh.
    std::ofstream(source / "tools/assetgen/version.txt") << "2";
    generatorWrites(changedPack());
    run(configure + " --fresh");
    const std::string built = run(build);
    EXPECT_EQ(slurp(tree / "manifest/default.json"), "{\"assets\": [\"my-song\"]}");
    EXPECT_EQ(slurp(tree / "manifest/songs.json"), "{\"assets\": [2]}");
    EXPECT_NE(built.find("kept 1 file(s)"), std::string::npos) << built;

    // "Remove yours, build": the new pack's list is back.
    fs::remove(tree / "manifest/default.json");
    const std::string rebuilt = run(build);
    EXPECT_EQ(slurp(tree / "manifest/default.json"), "{\"assets\": [\"new\"]}") << rebuilt;
}

// Whatever writes to a tree's file in place (an editor writing through the file, `cp -p` keeping
// the old time), the author's bytes outlive the next pack, through every way a link of the same
// pack runs again before it. A chart is the tree's copy, so the shared pack never takes it; a
// picture is a read-only link, which root (or an editor told to write anyway) writes through:
// the pack then no longer gives that file to any tree.
TEST_F(AssetPackLinkTest, AnEditInPlaceStaysTheAuthorsAndNeverReachesAnotherTree) {
    const std::string chart = "assets/data/tutorial/tutorial.json";
    const std::string picture = "assets/images/icon.png";
    const fs::path changedScript = temp.path() / "AssetPack.cmake";
    const struct {
        const char* name;
        bool copyKeepingTime;
        std::function<void()> before;
    } cases[] = {
        {"a new pack", false, nullptr},
        {"another file removed and built", false,
         [this] {
             fs::remove(tree / "manifest/songs.json");
             packStep("k1", false);
         }},
        {"the pack script changed", false,
         [&] {
             fs::copy_file(script, changedScript, fs::copy_options::overwrite_existing);
             std::ofstream(changedScript, std::ios::app) << "# changed\n";
             script = changedScript;
             packStep("k1", false);
         }},
        {"cp -p over the files", true, nullptr},
    };
    const fs::path original = script;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script = original;
        fs::remove_all(temp.path() / "fresh");
        fs::remove_all(tree);
        fs::remove_all(temp.path() / "cache");
        Files pack = kPack;
        pack[picture] = "png 1";
        generatorWrites(pack);
        packStep("k1", true);
        EXPECT_EQ(fs::hard_link_count(tree / chart), 1u);
        EXPECT_GT(fs::hard_link_count(tree / picture), 1u);
        EXPECT_EQ(fs::status(temp.path() / "cache/k1" / picture).permissions() &
                      (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
                  fs::perms::none);

        fs::permissions(tree / picture, fs::perms::owner_write, fs::perm_options::add);
        for (const std::string& path : {chart, picture}) {
            if (c.copyKeepingTime) {
                const fs::path mine = temp.path() / "mine";
                std::ofstream(mine, std::ios::binary) << "mine";
                fs::last_write_time(mine, fs::last_write_time(tree / path) - std::chrono::hours(24));
                run("cp -p " + mine.string() + " " + (tree / path).string());
            } else {
                std::ofstream(tree / path, std::ios::binary) << "mine";
            }
        }
        if (c.before) c.before();
        EXPECT_EQ(slurp(temp.path() / "cache/k1" / chart), "{}") << "the pack is untouched";

        Files changed = changedPack();
        changed[chart] = "{\"new\": 1}";
        changed[picture] = "png 2";
        generatorWrites(changed);
        const std::string output = packStep("k2", true);
        EXPECT_EQ(slurp(tree / chart), "mine") << output;
        EXPECT_EQ(slurp(tree / picture), "mine") << output;
        EXPECT_NE(output.find("kept 2 file(s)"), std::string::npos) << output;
        EXPECT_EQ(fs::hard_link_count(tree / picture), 1u) << "parted from the pack it was written through";
        EXPECT_EQ(slurp(temp.path() / "cache/k1" / chart), "{}");
        EXPECT_EQ(slurp(temp.path() / "cache/k2" / chart), "{\"new\": 1}");
        EXPECT_EQ(slurp(temp.path() / "cache/k2" / picture), "png 2");

        // Another tree of the written pack takes all but the picture, and is told why.
        const std::string fresh = packStep("k1", false, temp.path() / "fresh");
        EXPECT_FALSE(fs::exists(temp.path() / "fresh" / picture));
        EXPECT_EQ(slurp(temp.path() / "fresh" / chart), "{}");
        EXPECT_NE(fresh.find("1 file(s) of the pack " + (temp.path() / "cache/k1").string() +
                             " are not as it was made"),
                  std::string::npos)
            << fresh;
    }
}

// A pack and a tree linked before the pack kept its hashes: the pack gets them at its next link,
// from its files as they are then, but for one changed after its stamp, which no tree takes; a
// list the tree had as a hard link becomes its copy.
TEST_F(AssetPackLinkTest, APackFromBeforeItsHashesGetsThemAtItsNextLink) {
    const std::string chart = "assets/data/tutorial/tutorial.json";
    const fs::path pack = temp.path() / "cache/k1";
    generatorWrites(kPack);
    packStep("k1", true);
    fs::remove(pack / ".pack-hashes.txt");
    fs::remove(tree / "manifest/songs.json");
    fs::create_hard_link(pack / "manifest/songs.json", tree / "manifest/songs.json");
    fs::permissions(pack / chart, fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(pack / chart, std::ios::binary) << "{\"edited\": 1}";
    fs::last_write_time(pack / chart,
                        fs::last_write_time(pack / "manifest/.stamp") + std::chrono::seconds(10));
    fs::remove(tree / chart);
    fs::remove(tree / "manifest/.stamp");

    const std::string output = packStep("k1", false);
    EXPECT_TRUE(fs::exists(pack / ".pack-hashes.txt"));
    EXPECT_EQ(slurp(pack / ".pack-hashes.txt").find(chart), std::string::npos);
    EXPECT_FALSE(fs::exists(tree / chart)) << output;
    EXPECT_NE(output.find("1 file(s) of the pack " + pack.string() + " are not as it was made"),
              std::string::npos)
        << output;
    EXPECT_EQ(fs::hard_link_count(tree / "manifest/songs.json"), 1u);
    EXPECT_EQ(slurp(tree / "manifest/songs.json"), "{\"assets\": [1]}");
}
