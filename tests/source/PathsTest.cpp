// Asset paths over a small hand-made registry: the library rules, the naming conventions, the
// song folders, character atlases with and without the caching screen's cache, and the
// conversion of ids to files for code that opens them directly.

#include <gtest/gtest.h>

#include <filesystem>

#include "nexus/graphics/NxGraphic.h"
#include "nexus/util/NxSave.h"
#include "platform/display/BitmapData.h"
#include "source/Caching.h"
#include "source/Paths.h"
#include "tests/source/AssetTree.h"
#include "tests/source/ShellFixture.h"

using display::AssetType;

namespace {

// The current level is static and would carry over into later tests. A destructor clears it even
// when a failed ASSERT leaves the test early.
struct LevelReset {
    ~LevelReset() { Paths::currentLevel.reset(); }
};

} // namespace

TEST(Paths, LibraryIds) {
    // No library, nullopt and "default" all give the plain path. A named library appears twice: as
    // the prefix before the colon and as the folder under assets.
    EXPECT_EQ(Paths::getLibraryPath("images/x.png"), "assets/images/x.png");
    EXPECT_EQ(Paths::getLibraryPath("images/x.png", std::nullopt), "assets/images/x.png");
    EXPECT_EQ(Paths::getLibraryPath("images/x.png", "default"), "assets/images/x.png");
    EXPECT_EQ(Paths::getLibraryPath("images/x.png", "week6"), "week6:assets/week6/images/x.png");
    // Declared before the level is set, so the level is cleared on whichever way the test ends.
    LevelReset reset;
    Paths::setCurrentLevel("Week1");
    EXPECT_EQ(Paths::currentLevel, "week1");
}

TEST(Paths, TheWeekThenTheSharedLibraryThenTheDefaultOne) {
    const std::string file = "images/stage.png";
    // The three flags say what is registered, level and library are the inputs, and id is the
    // expected answer.
    struct Case {
        const char* what;
        bool weekImage, weekText, sharedImage;
        std::optional<std::string> level;
        std::optional<std::string> library;
        std::string id;
    } cases[] = {
        {"week and shared hold it", true, false, true, "week1", std::nullopt,
         "week1:assets/week1/images/stage.png"},
        {"only shared", false, false, true, "week1", std::nullopt, "shared:assets/shared/images/stage.png"},
        {"neither", false, false, false, "week1", std::nullopt, "assets/images/stage.png"},
        {"the week holds a text of that name", false, true, false, "week1", std::nullopt,
         "assets/images/stage.png"},
        {"no current level: no test", true, false, true, std::nullopt, std::nullopt,
         "assets/images/stage.png"},
        {"an explicit library: no test", false, false, false, "week1", "tutorial",
         "tutorial:assets/tutorial/images/stage.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new registry for each row, so files listed for one row cannot satisfy the lookup of
        // the next.
        AssetTree tree;
        LevelReset reset;
        // The default library is given a different image. The plain path expected for "neither" is
        // thus a fallback that does not depend on the file being listed.
        tree.list("default", "assets/images/other.png", AssetType::IMAGE);
        if (c.weekImage) tree.list("week1", "assets/week1/" + file, AssetType::IMAGE);
        // Same path, other type: the lookup asks for an IMAGE, so this entry must not count as a
        // match.
        if (c.weekText) tree.list("week1", "assets/week1/" + file, AssetType::TEXT);
        if (c.sharedImage) tree.list("shared", "assets/shared/" + file, AssetType::IMAGE);
        // Assigned directly because a row may have no level at all, which a call with a level name
        // could not express.
        Paths::currentLevel = c.level;
        EXPECT_EQ(Paths::getPath(file, AssetType::IMAGE, c.library), c.id);
    }
}

TEST(Paths, NamingConventions) {
    // The ids are computed while the table is built, with no level set, so they get no library
    // prefix unless one is passed, as for "missnote1".
    struct Case {
        std::string id, expected;
    } cases[] = {
        {Paths::imagePath("alphabet"), "assets/images/alphabet.png"},
        {Paths::textPath("data/introText"), "assets/data/introText.txt"},
        {Paths::jsonPath("tutorial/tutorial-hard"), "assets/data/tutorial/tutorial-hard.json"},
        {Paths::luaPath("tutorial/modchart"), "assets/data/tutorial/modchart.lua"},
        {Paths::musicPath("freakyMenu"), "assets/music/freakyMenu.ogg"},
        {Paths::sound("missnote1", "shared"), "shared:assets/shared/sounds/missnote1.ogg"},
        {Paths::video("intro"), "assets/videos/intro.mp4"},
        {Paths::fontPath("vcr.ttf"), "assets/fonts/vcr.ttf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.id, c.expected);
    // Both bounds belong to the range, so 1 and 2 are valid results. Repeating the draw gives a
    // number outside the range more chances to appear.
    for (int i = 0; i < 20; ++i) {
        const std::string id = Paths::randomSound("thunder_", 1, 2);
        EXPECT_TRUE(id == "assets/sounds/thunder_1.ogg" || id == "assets/sounds/thunder_2.ogg") << id;
    }
}

TEST(Paths, SongFoldersAndAudio) {
    // Titles are lowercased and spaces become hyphens, so "My Song" gives "my-song". "Dad Duel"
    // and "Metro Nice" have folders of their own, matched on the whole title: "Metro Nice Two"
    // follows the general rule.
    struct Case {
        const char* song;
        const char* folder;
    } cases[] = {{"Dad Duel", "dadduel"},
                 {"Metro Nice", "metro"},
                 {"My Song", "my-song"},
                 {"Metro Nice Two", "metro-nice-two"},
                 {"Tutorial", "tutorial"},
                 // A chart's title names the song's script and audio folder: anything but a
                 // plain folder name names none.
                 {"../../x", ""},
                 {"..", ""},
                 {".", ""},
                 {"a..b", ""},
                 {"", ""},
                 {"data/tutorial", ""},
                 {"..\\..\\x", ""},
                 {"/etc", ""},
                 // A ":" would read as a library name in front of the rest.
                 {"x:manifest", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(Paths::songFolder(c.song), c.folder) << c.song;
    // The explicit length carries the zero byte into the string. Built from the bare literal, it
    // would end at "tut", which is an acceptable folder name.
    EXPECT_EQ(Paths::songFolder(std::string("tut\0orial", 8)), "");
    LevelReset reset;
    // A level is set to show that it has no influence on song audio, which stays in the "songs"
    // library.
    Paths::setCurrentLevel("week1");
    EXPECT_EQ(Paths::instPath("Dad Duel"), "songs:assets/songs/dadduel/Inst.ogg");
    EXPECT_EQ(Paths::voicesPath("My Song"), "songs:assets/songs/my-song/Voices.ogg");
    // When the title names no folder, the whole id is empty instead of a path with a gap in it.
    EXPECT_EQ(Paths::instPath("../x"), "");
    EXPECT_EQ(Paths::voicesPath("a/b"), "");
}

TEST(Paths, FileOfAnIdStaysInTheAssetTree) {
    AssetTree tree;
    tree.write("assets/data/tutorial/modchart.lua", "-- script");
    tree.write("assets/songs/tutorial/Inst.ogg", "");
    std::filesystem::create_directories("assets/data");
    // The path through this link contains no "..", so looking at the text alone would accept it;
    // the link has to be resolved to notice that it leaves the tree.
    std::filesystem::create_symlink("/tmp", "assets/data/outside");
    // filePath returns an absolute path with links resolved, so the root must be resolved the same
    // way before the two are compared.
    const std::string root = std::filesystem::canonical(".").string();
    struct Case {
        std::string id;
        std::optional<std::string> file; // relative to the tree's root
    } cases[] = {
        {Paths::luaPath("tutorial/modchart"), "assets/data/tutorial/modchart.lua"},
        {Paths::instPath("Tutorial"), "assets/songs/tutorial/Inst.ogg"},
        {"shared:assets/shared/images/x.png", "assets/shared/images/x.png"},
        // A song name from a chart, a list or a replay is outside input.
        {Paths::luaPath("../../x/modchart"), std::nullopt},
        {Paths::video("../../../etc/passwd"), std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"shared:/etc/passwd", std::nullopt},
        {"assets\\..\\..\\x", std::nullopt},
        {"assets/data/x.lua\\", std::nullopt},
        {std::string("assets/data/x.lua\0.png", 23), std::nullopt},
        {"", std::nullopt},
        {"assets/data/outside/x.lua", std::nullopt}, // a link out of the tree
        // A ":" after a "/" is part of the path, not the end of a library name.
        {"assets/data/x:manifest", "assets/data/x:manifest"},
    };
    // An accepted file need not exist: nothing creates the image x.png, yet its id loses the
    // "shared:" prefix and becomes a path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto file = Paths::filePath(c.id);
        if (!c.file) {
            EXPECT_FALSE(file) << *file;
            continue;
        }
        // ASSERT instead of EXPECT, because the next line dereferences the result.
        ASSERT_TRUE(file);
        EXPECT_EQ(*file, root + "/" + *c.file);
    }
}

TEST(Paths, CharacterAtlasesComeFromTheCacheOnlyWhenItHoldsThem) {
    ShellFixture shell;
    AssetTree tree;
    // The save must be bound before the loop below can store cacheImages in its data.
    ASSERT_TRUE(NxG::save->bind(std::string("pathsTest")));
    tree.write("assets/shared/images/characters/dad.png",
               testsupport::slurp(std::string(TUVOLO_FIXTURES) + "/display/tile.png"));
    tree.write("assets/shared/images/characters/dad.xml",
               "<TextureAtlas imagePath=\"dad.png\">"
               "<SubTexture name=\"idle0000\" x=\"0\" y=\"0\" width=\"16\" height=\"16\"/></TextureAtlas>");
    // An atlas is an image plus its description, and each is registered under its own type.
    tree.list("shared", "assets/shared/images/characters/dad.png", AssetType::IMAGE);
    tree.list("shared", "assets/shared/images/characters/dad.xml", AssetType::TEXT);

    // The caching screen's map holds no "dad" yet, so with the setting on or off the atlas must be
    // read from the files. The width of 32 is that of the tile image.
    for (bool cacheImages : {false, true}) {
        SCOPED_TRACE(cacheImages);
        NxG::save->data.set("cacheImages", cacheImages);
        auto frames = Paths::sparrowFrames("dad", "shared", true);
        ASSERT_TRUE(frames) << "the image comes from its file";
        EXPECT_EQ(frames->frames->size(), 1u);
        EXPECT_EQ(frames->parent->bitmap->width, 32);
        // Drops the graphics of this pass so the second one does not find the image already
        // loaded.
        NxG::bitmap->reset();
    }

    auto cached =
        NxGraphic::fromBitmapData(make<display::BitmapData>(64, 64, true, 0xFF00FF00), false, "dadCached");
    // The cache is keyed by the bare character name, without folder or extension. cacheImages is
    // still true from the loop's last pass.
    Caching::bitmapData["dad"] = cached;
    auto frames = Paths::sparrowFrames("dad", "shared", true);
    // Cleared before the assertion, so a failure leaves no entry in the static map for later
    // tests. The local reference keeps the graphic alive for the comparison.
    Caching::bitmapData.clear();
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->parent, cached.get()) << "the caching screen's graphic";
}
