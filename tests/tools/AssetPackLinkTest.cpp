// The build's pack step (cmake/AssetPack.cmake run as a script) over a small pack that a stand-in
// generator writes: it makes the pack in the cache, copies it into a tree, and copies it again
// from the cache, never replacing a file the tree's author changed; and the step as a build
// runs it, through a fresh configure and the author's "remove yours, build".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

    // Runs a command to its end; gives its output, and fails the test when it fails (or, with
    // fails set, when it does not).
    static std::string run(const std::string& command, bool fails = false) {
        const testsupport::ChildRun child = testsupport::runChild(command + " 2>&1");
        EXPECT_EQ(child.status != 0, fails) << command << "\n" << child.output;
        return child.output;
    }

    // The pack step's command for the pack of this key, making it with the generator when asked.
    std::string packCommand(const std::string& key, bool generate, const fs::path& into = {}) const {
        std::string command = "cmake '-DPACK=" + (temp.path() / "cache" / key).string() +
                              "' '-DTREE=" + (into.empty() ? tree : into).string() + "'";
        if (generate) command += " -DGENERATOR=" + generator.string();
        return command + " -P " + script.string();
    }

    std::string packStep(const std::string& key, bool generate, const fs::path& into = {},
                         bool fails = false) {
        return run(packCommand(key, generate, into), fails);
    }

    // Written in place, as an editor does: with the same bytes when no text is given.
    void makeOwn(const std::string& path, const std::optional<std::string>& text = std::nullopt) {
        const fs::path file = tree / path;
        const std::string bytes = text ? *text : slurp(file);
        std::ofstream(file, std::ios::binary) << bytes;
    }

    // CMake's errors as one line: it wraps them, leading each further line with two spaces.
    static std::string unwrapped(std::string text) {
        for (size_t at = text.find("\n  "); at != std::string::npos; at = text.find("\n  ", at))
            text.replace(at, 3, " ");
        return text;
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

// A chart author's first restart: the tree's first copy came with the pack's making, the next
// build copies the pack from the cache. The author's edited lists stay, said once per copy; a
// list made the tree's own but left as it was, and every other file, are the pack's.
TEST_F(AssetPackLinkTest, TheAuthorsEditedFilesOutliveEveryLaterLink) {
    generatorWrites(kPack);
    EXPECT_NE(packStep("k1", true).find("copied 4 files"), std::string::npos);
    EXPECT_EQ(fs::hard_link_count(tree / "manifest/default.json"), 1u) << "a list is copied";

    makeOwn("manifest/default.json", "{\"assets\": [\"my-song\"]}");
    makeOwn("assets/data/freeplaySonglist.txt", "My Song:bf:2\nTutorial:gf:0");
    makeOwn("manifest/songs.json");
    fs::remove(tree / "manifest/.stamp"); // a copy forced
    const std::string recopied = packStep("k1", false);
    EXPECT_EQ(count(recopied, "kept"), 1u) << recopied;
    EXPECT_NE(recopied.find("kept 2 file(s)"), std::string::npos) << recopied;
    EXPECT_NE(recopied.find("manifest/default.json"), std::string::npos) << recopied;
    EXPECT_NE(recopied.find("assets/data/freeplaySonglist.txt"), std::string::npos) << recopied;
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

    // Back to the pack's bytes, a file is the pack's again at the next copy.
    fs::remove(tree / "assets/data/tutorial/tutorial.json");
    std::ofstream(tree / "manifest/default.json", std::ios::binary) << "{\"assets\": [\"new\"]}";
    fs::remove(tree / "manifest/.stamp");
    const std::string again = packStep("k2", false);
    EXPECT_EQ(count(again, "kept"), 1u) << again;
    EXPECT_NE(again.find("kept 1 file(s)"), std::string::npos) << again;
    EXPECT_FALSE(fs::exists(tree / "assets/data/tutorial/tutorial.json"));
}

// A fresh configure empties CMakeFiles/; a tree copied by an older build may have lost its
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
// edits it, then stays; removed, it is copied again.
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
        EXPECT_NE(output.find("copied 1 file "), std::string::npos) << output;
    }
}

// The pack turns a folder into a file or a file into a folder: a folder holding no file of the
// author's gives way; what the author has in the way stays, the copy goes on and says what it
// could not copy, and once the author moves it away the next build copies the pack's.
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
    EXPECT_NE(output.find("did not copy 2 file(s)"), std::string::npos) << output;
    EXPECT_NE(output.find("assets/images/bar (a folder holding files)"), std::string::npos) << output;
    EXPECT_NE(output.find("assets/data/x.txt/y.json (assets/data/x.txt is a file)"), std::string::npos)
        << output;

    fs::rename(tree / "assets/images/bar", temp.path() / "bar");
    fs::rename(tree / "assets/data/x.txt", temp.path() / "x.txt");
    const std::string again = packStep("k2", false);
    EXPECT_EQ(slurp(tree / "assets/images/bar"), "bar");
    EXPECT_EQ(slurp(tree / "assets/data/x.txt/y.json"), "y");
    EXPECT_EQ(again.find("did not copy"), std::string::npos) << again;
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

// Whatever writes to a tree's file (an editor in place, a plain `cp` over it, `cp -p` keeping an
// old time, a link of the author's to nowhere), it stays in that tree: the pack and every other
// tree keep their bytes, and the tree's next copies keep and name the author's file.
TEST_F(AssetPackLinkTest, AWriteInATreeStaysInThatTree) {
    const std::string chart = "assets/data/tutorial/tutorial.json";
    const std::string picture = "assets/songs/tutorial/Inst.ogg";
    const fs::path other = temp.path() / "other";
    const fs::path mine = temp.path() / "mine";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> write;
    } cases[] = {
        {"written in place", [](const fs::path& file) { std::ofstream(file, std::ios::binary) << "mine"; }},
        {"cp over it", [&](const fs::path& file) { run("cp " + mine.string() + " " + file.string()); }},
        {"cp -p with an old time",
         [&](const fs::path& file) {
             fs::last_write_time(mine, fs::last_write_time(file) - std::chrono::hours(24));
             run("cp -p " + mine.string() + " " + file.string());
         }},
        {"a link to nowhere",
         [&](const fs::path& file) {
             fs::remove(file);
             fs::create_symlink(temp.path() / "nowhere", file);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& dir : {tree, other, temp.path() / "cache"})
            fs::remove_all(dir);
        std::ofstream(mine, std::ios::binary) << "mine";
        Files pack = kPack;
        pack[picture] = "ogg 1";
        generatorWrites(pack);
        packStep("k1", true);
        packStep("k1", false, other);
        EXPECT_EQ(fs::status(temp.path() / "cache/k1" / picture).permissions() &
                      (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
                  fs::perms::none);

        for (const std::string& path : {chart, picture})
            c.write(tree / path);
        const auto theirs = [&](const std::string& path) {
            return fs::is_symlink(tree / path) ? fs::read_symlink(tree / path).string() : slurp(tree / path);
        };
        const std::string written = theirs(picture);
        for (const fs::path& dir : {other, temp.path() / "cache/k1"}) {
            EXPECT_EQ(slurp(dir / chart), "{}") << dir;
            EXPECT_EQ(slurp(dir / picture), "ogg 1") << dir;
        }

        for (const fs::path& dir : {tree, other})
            fs::remove(dir / "manifest/.stamp"); // copies forced
        const std::string recopied = packStep("k1", false);
        EXPECT_NE(recopied.find("kept 2 file(s)"), std::string::npos) << recopied;
        EXPECT_NE(recopied.find(picture), std::string::npos) << recopied;
        const std::string otherCopied = packStep("k1", false, other);
        EXPECT_EQ(otherCopied.find("kept"), std::string::npos) << otherCopied;

        Files changed = changedPack();
        changed[chart] = "{\"new\": 1}";
        changed[picture] = "ogg 2";
        generatorWrites(changed);
        const std::string output = packStep("k2", true);
        EXPECT_NE(output.find("kept 2 file(s)"), std::string::npos) << output;
        EXPECT_EQ(theirs(picture), written);
        EXPECT_EQ(theirs(chart), written);
        packStep("k2", false, other);
        EXPECT_EQ(slurp(other / picture), "ogg 2");
        EXPECT_EQ(slurp(temp.path() / "cache/k1" / picture), "ogg 1");
    }
}

// A pack in the cache that is not as it was made is never copied from: the step says so and
// makes it again, or, when the tree's build has no generator, takes it away and says, once, to
// build again, which makes it. A tree copied before keeps no file of it as the author's.
TEST_F(AssetPackLinkTest, APackNotAsMadeIsMadeAgainBeforeATreeCopiesIt) {
    const fs::path pack = temp.path() / "cache/k1";
    const fs::path fresh = temp.path() / "fresh";
    const std::string chart = "assets/data/tutorial/tutorial.json";
    const auto overwrite = [](const fs::path& file, const std::string& text) {
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
        const auto time = fs::last_write_time(file);
        std::ofstream(file, std::ios::binary) << text;
        fs::last_write_time(file, time - std::chrono::hours(24));
    };
    const struct {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"its record gone", [&] { fs::remove(pack / ".pack-hashes.txt"); }},
        {"a file changed with an old time", [&] { overwrite(pack / chart, "{\"bad\": 1}"); }},
        {"its record edited",
         [&] {
             std::string record = slurp(pack / ".pack-hashes.txt");
             record[0] = record[0] == '0' ? '1' : '0';
             overwrite(pack / ".pack-hashes.txt", record);
         }},
        {"a file added", [&] { std::ofstream(pack / "assets/data/extra.json") << "{}"; }},
        {"a line that is no record line added to its record",
         [&] {
             overwrite(pack / ".pack-hashes.txt", slurp(pack / ".pack-hashes.txt") + "not a record line\n");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& dir : {tree, fresh, temp.path() / "cache"})
            fs::remove_all(dir);
        generatorWrites(kPack);
        packStep("k1", true);
        c.damage();

        const std::string refused = unwrapped(packStep("k1", false, fresh, true));
        EXPECT_EQ(count(refused, "asset pack:"), 1u) << refused;
        EXPECT_NE(refused.find("is not as it was made"), std::string::npos) << refused;
        EXPECT_NE(refused.find("build again"), std::string::npos) << refused;
        EXPECT_EQ(refused.find("is made again"), std::string::npos) << refused;
        EXPECT_FALSE(fs::exists(pack));
        EXPECT_FALSE(fs::exists(fresh / chart));

        const std::string made = packStep("k1", true, fresh);
        EXPECT_NE(made.find("assetgen: made"), std::string::npos) << made;
        EXPECT_EQ(slurp(fresh / chart), "{}");
        EXPECT_FALSE(fs::exists(fresh / "assets/data/extra.json"));

        // Damaged again and made again in one build, as a tree whose build has the generator.
        c.damage();
        fs::remove(tree / "manifest/.stamp");
        const std::string again = packStep("k1", true);
        EXPECT_NE(again.find("is not as it was made"), std::string::npos) << again;
        EXPECT_EQ(again.find("kept"), std::string::npos) << again;
        EXPECT_EQ(slurp(pack / chart), "{}");
    }
}

// A make that stopped half way leaves its `.partial-*` folder; the next make of any pack takes
// it away, but for one whose pack a run holds (a make still going on).
TEST_F(AssetPackLinkTest, AMakeThatStoppedLeavesNothingBehind) {
    const fs::path cache = temp.path() / "cache";
    const fs::path ours = cache / "k1.partial-a1", others = cache / "k0.partial-b2",
                   held = cache / "k9.partial-c3";
    for (const fs::path& partial : {ours, others, held}) {
        fs::create_directories(partial / "assets");
        std::ofstream(partial / "assets/half.png") << "half";
        fs::permissions(partial / "assets/half.png", fs::perms::owner_read);
    }
    const int lock = open((cache / "k9.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(lock, F_SETLK, &whole), 0);

    generatorWrites(kPack);
    packStep("k1", true);
    close(lock);
    EXPECT_FALSE(fs::exists(ours));
    EXPECT_FALSE(fs::exists(others));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_EQ(slurp(tree / "manifest/default.json"), "{\"assets\": []}");
}

// Two copies into one tree at once (two builds of it, or a build beside an IDE's): both finish,
// and the tree is whole.
TEST_F(AssetPackLinkTest, TwoCopiesIntoOneTreeAtOnceBothFinish) {
    generatorWrites(kPack);
    packStep("k1", true);
    const std::string one = packCommand("k1", false), two = packCommand("k1", false);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        fs::remove(tree / "manifest/.stamp");
        fs::remove(tree / "manifest/songs.json");
        run("((" + one + ") & a=$!; (" + two + ") & b=$!; wait $a && wait $b)");
        EXPECT_EQ(slurp(tree / "manifest/songs.json"), "{\"assets\": [1]}");
        EXPECT_TRUE(fs::exists(tree / "manifest/.stamp"));
    }
}

// A tree of an earlier build held hard links to the pack. Its next build makes them its own
// copies; a file written through such a link (the pack's with it) is the author's, and stays,
// while the pack is made again.
TEST_F(AssetPackLinkTest, ATreeOfLinksToThePackMovesToCopies) {
    const std::string picture = "assets/songs/tutorial/Inst.ogg";
    const fs::path pack = temp.path() / "cache/k1";
    for (const bool writtenThrough : {false, true}) {
        SCOPED_TRACE(writtenThrough ? "one written through" : "as linked");
        fs::remove_all(tree);
        fs::remove_all(temp.path() / "cache");
        Files files = kPack;
        files[picture] = "ogg 1";
        generatorWrites(files);
        packStep("k1", true);
        for (const std::string& path : {picture, std::string("manifest/songs.json")}) {
            fs::remove(tree / path);
            fs::create_hard_link(pack / path, tree / path);
        }
        // The record as an earlier script wrote it, which the step no longer matches.
        std::string record = slurp(tree / "manifest/.pack-files.txt");
        record.replace(record.find(' ') + 1, 16, "0123456789abcdef");
        std::ofstream(tree / "manifest/.pack-files.txt") << record;
        if (writtenThrough) {
            fs::permissions(tree / picture, fs::perms::owner_write, fs::perm_options::add);
            std::ofstream(tree / picture, std::ios::binary) << "mine";
        }

        const std::string output = packStep("k1", true);
        EXPECT_EQ(fs::hard_link_count(tree / picture), 1u) << output;
        EXPECT_EQ(fs::hard_link_count(tree / "manifest/songs.json"), 1u) << output;
        EXPECT_EQ(slurp(tree / "manifest/songs.json"), "{\"assets\": [1]}");
        EXPECT_EQ(slurp(tree / picture), writtenThrough ? "mine" : "ogg 1");
        EXPECT_EQ(slurp(pack / picture), "ogg 1");
        EXPECT_EQ(output.find("kept") != std::string::npos, writtenThrough) << output;
    }
}

// The tree's record is a file of the tree: a path in it that leaves the tree names no file the
// copy put there, so nothing outside the tree is removed, whatever hash it is recorded with.
TEST_F(AssetPackLinkTest, ATreesRecordNeverReachesOutsideTheTree) {
    generatorWrites(kPack);
    packStep("k1", true);
    std::ofstream(temp.path() / "outside.txt") << "theirs";
    const std::string hash = run("sha256sum " + (temp.path() / "outside.txt").string()).substr(0, 64);
    std::ofstream(tree / "manifest/.pack-files.txt", std::ios::app)
        << hash << " ../outside.txt\n"
        << hash << " " << (temp.path() / "outside.txt").string() << "\n";
    fs::remove(tree / "manifest/.stamp");
    packStep("k1", false);
    EXPECT_EQ(slurp(temp.path() / "outside.txt"), "theirs");
}

// A folder of the tree may be a link of the author's (a sounds folder kept elsewhere, or a
// whole top folder): it is the author's, like a linked file. No copy writes or removes a file
// through it, whatever the pack now has or no longer has there; the build names it once, and
// the next build finds the tree whole; removed, the pack's folder comes back.
TEST_F(AssetPackLinkTest, AFolderThatIsALinkIsNeverWrittenThrough) {
    const fs::path outside = temp.path() / "outside";
    const struct {
        const char* name;
        const char* link; // the tree's folder that is a link to outside
        const char* in;   // where the sounds are in outside
    } cases[] = {{"a folder of the pack's", "nexus/sounds", ""}, {"a top folder", "nexus", "sounds/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& dir : {tree, outside, temp.path() / "cache"})
            fs::remove_all(dir);
        Files pack = kPack;
        pack["nexus/sounds/a.ogg"] = "a 1";
        pack["nexus/sounds/b.ogg"] = "b 1";
        generatorWrites(pack);
        packStep("k1", true);
        // The author's folder: a sound of their own, and one they copied from the pack.
        fs::create_directories(outside / c.in);
        std::ofstream(outside / c.in / "a.ogg") << "mine";
        fs::copy_file(tree / "nexus/sounds/b.ogg", outside / c.in / "b.ogg");
        fs::remove_all(tree / c.link);
        fs::create_symlink(outside, tree / c.link);

        // A new pack changes a sound, drops one and adds one.
        pack["nexus/sounds/a.ogg"] = "a 2";
        pack.erase("nexus/sounds/b.ogg");
        pack["nexus/sounds/c.ogg"] = "c 2";
        generatorWrites(pack);
        const std::string output = packStep("k2", true);
        EXPECT_EQ(slurp(outside / c.in / "a.ogg"), "mine");
        EXPECT_EQ(slurp(outside / c.in / "b.ogg"), "b 1") << "removed through the link";
        EXPECT_FALSE(fs::exists(outside / c.in / "c.ogg")) << "written through the link";
        EXPECT_TRUE(fs::is_symlink(tree / c.link));
        EXPECT_EQ(count(output, "kept"), 1u) << output;
        EXPECT_NE(output.find("kept 1 folder(s) of " + tree.string() + " that are links as yours"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find(std::string(": ") + c.link + "\n"), std::string::npos) << output;
        EXPECT_EQ(slurp(tree / "manifest/songs.json"), "{\"assets\": [1]}") << "the rest is copied";
        EXPECT_EQ(packStep("k2", false), "") << "the next build has nothing to copy";

        fs::remove(tree / c.link);
        packStep("k2", false);
        EXPECT_EQ(slurp(tree / "nexus/sounds/a.ogg"), "a 2");
        EXPECT_EQ(slurp(tree / "nexus/sounds/c.ogg"), "c 2");
        EXPECT_EQ(slurp(outside / c.in / "a.ogg"), "mine");
        EXPECT_FALSE(fs::exists(outside / c.in / "c.ogg"));
    }
}

// The tree's manifest/ holds the record of its last copy and its stamp, which the step writes at
// every copy: a link there stops the copy, which says what to do and writes nothing through it.
TEST_F(AssetPackLinkTest, AManifestFolderThatIsALinkStopsTheCopy) {
    const fs::path outside = temp.path() / "outside";
    generatorWrites(kPack);
    packStep("k1", true);
    fs::create_directories(outside);
    std::ofstream(outside / "default.json") << "mine";
    fs::remove_all(tree / "manifest");
    fs::create_symlink(outside, tree / "manifest");

    const std::string output = unwrapped(packStep("k1", false, {}, true));
    EXPECT_NE(output.find("manifest is a link"), std::string::npos) << output;
    EXPECT_NE(output.find("make it a folder of the tree and build again"), std::string::npos) << output;
    EXPECT_EQ(slurp(outside / "default.json"), "mine");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

// A copy stopped half way leaves its temporaries ("<file>.pack-<run>") and no stamp; the next
// build removes them, and only them. Here a copy stops at its record (a folder in its way), and
// a file of the same run beside a pack file stands for one it left while copying. An author's
// file named alike (a backup, "tutorial.json.pack-myBackup2024") stays at every copy, beside a
// file of a pack or not.
TEST_F(AssetPackLinkTest, AStoppedCopyLeavesNoTemporaryBehind) {
    generatorWrites(kPack);
    packStep("k1", true);
    const std::vector<std::string> authors = {
        "assets/data/tutorial/tutorial.json.pack-myBackup2024", "manifest/default.json.pack-original0001",
        "manifest/.pack-files.txt.pack-Ab12Cd34Ef56",           "assets/data/mine.json.pack-Ab12Cd34Ef56",
        "assets/data/tutorial/tutorial.json.pack-Ab12",         "manifest/default.json.pack-Ab12Cd34Ef5-",
        "assets/data/tutorial/tutorial.json.pack-Ab12Cd34Ef567"};
    for (const std::string& file : authors)
        std::ofstream(tree / file) << "mine";

    const fs::path record = tree / "manifest/.pack-files.txt";
    fs::remove(record);
    fs::create_directories(record / "in the way");
    packStep("k1", false, {}, true);
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(tree / "manifest")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".pack-files.txt.pack-", 0) == 0 && name != ".pack-files.txt.pack-Ab12Cd34Ef56")
            leftovers.push_back("manifest/" + name);
    }
    ASSERT_EQ(leftovers.size(), 1u);
    const std::string run = leftovers[0].substr(leftovers[0].size() - 12);
    leftovers.push_back("assets/data/tutorial/tutorial.json.pack-" + run);
    std::ofstream(tree / leftovers.back()) << "half";
    EXPECT_FALSE(fs::exists(tree / "manifest/.stamp"));

    fs::remove_all(record);
    const std::string output = packStep("k1", false);
    for (const std::string& file : leftovers)
        EXPECT_FALSE(fs::exists(tree / file)) << file;
    EXPECT_NE(output.find("removed 2 temporary file(s)"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(tree / "manifest/.stamp"));

    fs::remove(tree / "manifest/.stamp");
    EXPECT_EQ(packStep("k1", false).find("temporary file"), std::string::npos);
    for (const std::string& file : authors)
        EXPECT_EQ(slurp(tree / file), "mine") << file;
}

// The list of copies under way is read only as the tree's own file: a link there (to a file
// naming an author's backup as a run), a folder, or a file past its bound is set aside unread,
// with a line that says so; the copy goes on, and no file it names is removed.
TEST_F(AssetPackLinkTest, AListOfCopiesThatNoCopyWroteIsSetAsideUnread) {
    const fs::path outside = temp.path() / "outside.txt";
    const fs::path list = tree / "manifest/.pack-runs.txt";
    const std::string backup = "assets/data/tutorial/tutorial.json.pack-myBackup2024";
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"a link to a file naming the backup",
         [&] {
             std::ofstream(outside) << "myBackup2024\n";
             fs::create_symlink(outside, list);
         }},
        {"a folder", [&] { fs::create_directories(list / "inner"); }},
        {"a file over 1 MiB naming the backup",
         [&] { std::ofstream(list) << "myBackup2024\n"
                                   << std::string(1 << 20, '#') << "\n"; }},
    };
    generatorWrites(kPack);
    packStep("k1", true);
    std::ofstream(tree / backup) << "mine";
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        make();
        fs::remove(tree / "manifest/.stamp"); // a copy forced
        const std::string output = unwrapped(packStep("k1", false));
        EXPECT_NE(output.find("is a link, a folder or over 1 MiB, which no copy writes: set aside unread"),
                  std::string::npos)
            << output;
        EXPECT_EQ(slurp(tree / backup), "mine");
        EXPECT_TRUE(fs::exists(tree / "manifest/.stamp")) << "the copy went on";
        EXPECT_FALSE(fs::exists(fs::symlink_status(list))) << "taken off as the copy ended";
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(tree / "manifest"))
            if (entry.path().filename().string().rfind(".pack-runs.txt.aside-", 0) == 0)
                aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(fs::symlink_status(aside[0]).type(), name.starts_with("a link") ? fs::file_type::symlink
                                                       : name.starts_with("a file")
                                                           ? fs::file_type::regular
                                                           : fs::file_type::directory);
        fs::remove_all(aside[0]);

        fs::remove(tree / "manifest/.stamp");
        EXPECT_EQ(packStep("k1", false).find("set aside"), std::string::npos)
            << "the next copy reads its own";
    }
    EXPECT_EQ(slurp(outside), "myBackup2024\n") << "nothing written through the link";
}

// The tree's record is read whole: a line in it that is not the record's (a note, a blank line,
// a last line cut short) makes it no record, so the tree is copied again, the step says so, and
// the record is written anew; the author's file stays as it would with no record.
TEST_F(AssetPackLinkTest, ATreesRecordIsReadWhole) {
    generatorWrites(kPack);
    packStep("k1", true);
    const std::string made = slurp(tree / "manifest/.pack-files.txt");
    makeOwn("manifest/default.json", "{\"assets\": [\"my-song\"]}");
    for (const char* junk : {"a note\n", "\n", "0123"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(junk)));
        std::ofstream(tree / "manifest/.pack-files.txt", std::ios::app) << junk;
        const std::string output = packStep("k1", false);
        EXPECT_NE(output.find(".pack-files.txt is not as a copy wrote it"), std::string::npos) << output;
        EXPECT_NE(output.find("kept 1 file(s)"), std::string::npos) << output;
        EXPECT_EQ(slurp(tree / "manifest/.pack-files.txt"), made);
        EXPECT_EQ(slurp(tree / "manifest/default.json"), "{\"assets\": [\"my-song\"]}");
    }
}
