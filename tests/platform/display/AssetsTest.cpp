/*
 * Runs the Assets lookups against a small real file tree. The fixture builds the tree in a
 * temporary directory, makes it the working directory and points two library names at JSON
 * manifests inside it; the tests then ask for assets by id, with or without a "library:" prefix.
 * The libraries, the asset cache, the font registry and the working directory are shared by the
 * whole process, so setup and teardown put them back around each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/display/Assets.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Error.h"
#include "platform/display/Event.h"
#include "platform/display/Font.h"
#include "platform/display/Sound.h"
#include "tests/platform/display/OggFixture.h"

using namespace display;
namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, since an ofstream does not. The stream is a temporary, so it
// is flushed and closed by the end of the statement and the file is complete on return.
void writeFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// The braces pick the vector's iterator-range constructor, so the characters are written
// unchanged, with no newline added.
void writeText(const fs::path& p, const std::string& text) {
    writeFile(p, {text.begin(), text.end()});
}

// A small asset tree in a temporary working directory, as the asset generator lays it out.
class AssetsTest : public ::testing::Test {
protected:
    fs::path dir, oldCwd;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/tuvolo-assets-XXXXXX";
        dir = mkdtemp(pattern);
        oldCwd = fs::current_path();
        // Every relative path below, in the writes and in the manifests, resolves against this
        // directory, so the switch comes before any of them.
        fs::current_path(dir);
        Assets::reset();
        auto png = make<BitmapData>(3, 2, true, 0xff336699)->encodePNG();
        writeFile("assets/images/x.png", png);
        writeText("assets/images/x.xml", "<TextureAtlas/>");
        writeText("assets/data/list.txt", "one\ntwo\n");
        writeFile("assets/sounds/beep.ogg", fixture::sineOgg(0.05));
        writeFile("assets/music/song.ogg", fixture::sineOgg(0.05));
        // copy_file does not create missing folders, unlike writeFile.
        fs::create_directories("assets/fonts");
        fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "assets/fonts/dejavu.ttf");
        // Listed as an IMAGE in the shared manifest but not decodable: exists() reports it,
        // getBitmapData() gives null.
        writeText("assets/shared/images/x.png", "not a png");
        // The last three entries are ones the tests expect not to exist: a path that climbs out of
        // the tree, an absolute path, and an unknown type whose file is really there.
        writeText("manifest/default.json", R"({"name": "default", "assets": [
            {"id": "assets/images/x.png", "path": "assets/images/x.png", "type": "IMAGE"},
            {"id": "assets/images/x.xml", "path": "assets/images/x.xml", "type": "TEXT"},
            {"id": "assets/data/list.txt", "path": "assets/data/list.txt", "type": "TEXT"},
            {"id": "assets/sounds/beep.ogg", "path": "assets/sounds/beep.ogg", "type": "SOUND"},
            {"id": "assets/music/song.ogg", "path": "assets/music/song.ogg", "type": "MUSIC"},
            {"id": "assets/fonts/dejavu.ttf", "path": "assets/fonts/dejavu.ttf", "type": "FONT"},
            {"id": "assets/escape.txt", "path": "../outside.txt", "type": "TEXT"},
            {"id": "assets/abs.txt", "path": "/etc/hostname", "type": "TEXT"},
            {"id": "assets/odd.bin", "path": "assets/data/list.txt", "type": "STRANGE"}]})");
        writeText("manifest/shared.json", R"({"name": "shared", "assets": [
            {"id": "assets/shared/images/x.png", "path": "assets/shared/images/x.png", "type": "IMAGE"}]})");
        // Only the manifest locations are set here; a library is loaded by the first lookup that
        // needs it, which ChangeEventOnRegisterAndUnload counts on.
        Assets::libraryPaths["default"] = "./manifest/default.json";
        Assets::libraryPaths["shared"] = "./manifest/shared.json";
    }
    // Goes back to the old directory before deleting the tree, so the process is not left in a
    // removed directory, where the next SetUp's current_path() would fail.
    void TearDown() override {
        Assets::reset();
        Font::clearRegistry();
        fs::current_path(oldCwd);
        fs::remove_all(dir);
    }
};

} // namespace

TEST_F(AssetsTest, ExistsByIdLibraryAndType) {
    struct Case {
        const char* id;
        std::optional<AssetType> type;
        bool exists;
    };
    // An id without a prefix, or with "preload:", reaches the default library and no other, so the
    // shared image is found only with its prefix. A text asset also counts as BINARY, but SOUND
    // and MUSIC stay distinct. A library with no known manifest gives false, not an error.
    const Case cases[] = {
        {"assets/images/x.png", AssetType::IMAGE, true},
        {"preload:assets/images/x.png", AssetType::IMAGE, true},
        {"default:assets/images/x.png", std::nullopt, true},
        {"assets/images/x.png", AssetType::TEXT, false},
        {"assets/images/x.xml", AssetType::IMAGE, false},
        {"assets/images/x.xml", AssetType::TEXT, true},
        {"assets/images/x.xml", AssetType::BINARY, true},
        {"assets/sounds/beep.ogg", AssetType::SOUND, true},
        {"assets/sounds/beep.ogg", AssetType::MUSIC, false},
        {"assets/music/song.ogg", AssetType::MUSIC, true},
        {"shared:assets/shared/images/x.png", AssetType::IMAGE, true},
        {"assets/shared/images/x.png", AssetType::IMAGE, false},
        {"week9:assets/week9/images/x.png", AssetType::IMAGE, false},
        {"assets/escape.txt", std::nullopt, false},
        {"assets/abs.txt", std::nullopt, false},
        {"assets/odd.bin", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Assets::exists(c.id, c.type), c.exists);
    }
}

TEST_F(AssetsTest, RefusesIdsThatLeaveTheTree) {
    // The length 10 keeps the embedded zero byte: built from the bare literal, the string would
    // end after the 8 characters "assets/a" and be an ordinary id.
    for (const std::string& id :
         std::vector<std::string>{"../secret", "assets/../../secret", "/etc/passwd", "shared:../x",
                                  "assets\\..\\..\\x", std::string("assets/a\0b", 10)}) {
        SCOPED_TRACE(id);
        EXPECT_THROW(Assets::exists(id), Error);
        EXPECT_THROW(Assets::getText(id), Error);
        EXPECT_THROW(Assets::getBitmapData(id), Error);
        // Forgetting such a key (the graphics cache forgets all of its keys here) is no error.
        EXPECT_FALSE(Assets::cache.hasBitmapData(id));
        EXPECT_NO_THROW(Assets::cache.removeBitmapData(id));
        EXPECT_NO_THROW(Assets::cache.removeSound(id));
    }
    EXPECT_NO_THROW(Assets::cache.removeBitmapData(""));
}

TEST_F(AssetsTest, LinksMayNotLeadOutOfTheAssetTree) {
    // Files outside the working directory, reached through links a mod pack could ship.
    char pattern[] = "/tmp/tuvolo-outside-XXXXXX";
    const fs::path outside = mkdtemp(pattern);
    writeText(outside / "secret.txt", "secret");
    fs::copy_file("assets/images/x.png", outside / "x.png");
    fs::copy_file("assets/sounds/beep.ogg", outside / "beep.ogg");
    fs::create_symlink(outside / "secret.txt", "assets/secret.txt");
    fs::create_symlink(outside / "x.png", "assets/images/out.png");
    fs::create_symlink(outside / "beep.ogg", "assets/sounds/out.ogg");
    fs::create_symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "assets/fonts/out.ttf");
    fs::create_symlink(outside, "assets/away");
    // A relative link resolves from its own folder: from assets/data, three steps up pass assets
    // and the temporary tree and reach /tmp, where the outside folder lies.
    fs::create_symlink("../../../" + outside.filename().string() + "/secret.txt", "assets/data/up.txt");
    // Links that stay inside are fine, and a top-level folder may live elsewhere as a whole.
    fs::create_symlink("list.txt", "assets/data/alias.txt");
    fs::create_symlink(outside, "moved");
    auto library = make<AssetLibrary>();
    for (const char* path : {"assets/secret.txt", "assets/away/secret.txt", "assets/data/up.txt",
                             "assets/data/alias.txt", "moved/secret.txt"})
        library->add(path, path, AssetType::TEXT);
    library->add("assets/images/out.png", "assets/images/out.png", AssetType::IMAGE);
    library->add("assets/sounds/out.ogg", "assets/sounds/out.ogg", AssetType::SOUND);
    library->add("assets/fonts/out.ttf", "assets/fonts/out.ttf", AssetType::FONT);
    Assets::registerLibrary("mod", library);

    // These ids are well formed, so the lookups answer null where the ids of the previous test
    // throw.
    for (const char* id : {"mod:assets/secret.txt", "mod:assets/away/secret.txt", "mod:assets/data/up.txt"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(Assets::getText(id));
        EXPECT_FALSE(Assets::getBytes(id));
        EXPECT_FALSE(Assets::getPath(id));
    }
    // The image and sound targets are copies of files that load elsewhere in these tests, so null
    // here comes from the link, not from a decoding failure.
    EXPECT_FALSE(Assets::getBitmapData("mod:assets/images/out.png"));
    EXPECT_FALSE(Assets::getSound("mod:assets/sounds/out.ogg"));
    EXPECT_FALSE(Assets::getFont("mod:assets/fonts/out.ttf"));

    EXPECT_EQ(Assets::getText("mod:assets/data/alias.txt"), "one\ntwo\n");
    EXPECT_EQ(Assets::getText("mod:moved/secret.txt"), "secret");
    // TearDown's remove_all deletes links without following them, so the outside folder has to go
    // here.
    fs::remove_all(outside);
}

TEST_F(AssetsTest, TextBytesImagesAndTheCache) {
    EXPECT_EQ(Assets::getText("assets/data/list.txt"), "one\ntwo\n");
    EXPECT_EQ(Assets::getBytes("assets/data/list.txt")->size(), 8u);
    EXPECT_FALSE(Assets::getText("assets/data/missing.txt"));

    auto image = Assets::getBitmapData("assets/images/x.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->getPixel32(1, 1), 0xff336699u);
    EXPECT_EQ(Assets::getBitmapData("preload:assets/images/x.png"), image);
    // Passing false skips the cache and decodes again. The comparison is by identity, and `image`
    // stays held, so a new bitmap cannot land at its address.
    EXPECT_NE(Assets::getBitmapData("assets/images/x.png", false), image);
    EXPECT_TRUE(Assets::cache.hasBitmapData("assets/images/x.png"));
    Assets::cache.removeBitmapData("assets/images/x.png");
    EXPECT_NE(Assets::getBitmapData("assets/images/x.png"), image);

    EXPECT_FALSE(Assets::getBitmapData("assets/images/x.xml"));               // a text asset is no image
    EXPECT_FALSE(Assets::getBitmapData("shared:assets/shared/images/x.png")); // not a PNG: traced, null
}

TEST_F(AssetsTest, SoundsMusicAndFonts) {
    auto beep = Assets::getSound("assets/sounds/beep.ogg");
    ASSERT_TRUE(beep);
    // The fixture's 0.05 seconds, in milliseconds.
    EXPECT_NEAR(beep->length, 50, 1);
    EXPECT_EQ(Assets::getSound("assets/sounds/beep.ogg"), beep);
    EXPECT_NE(Assets::getSound("assets/sounds/beep.ogg", false), beep);
    // getSound takes MUSIC assets as well, although exists() keeps the two types apart.
    EXPECT_TRUE(Assets::getSound("assets/music/song.ogg"));
    EXPECT_FALSE(Assets::getSound("assets/data/list.txt"));

    auto font = Assets::getFont("assets/fonts/dejavu.ttf");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->fontName, "DejaVu Sans");
    // Loading the font also registered it, under both its own name and its asset id. Only the
    // regular face is there, so asking for bold returns the same font with synthBold set.
    EXPECT_EQ(Font::find(std::string("DejaVu Sans"), false, false).font, font.get());
    EXPECT_EQ(Font::find(std::string("assets/fonts/dejavu.ttf"), true, false).font, font.get());
    EXPECT_TRUE(Font::find(std::string("assets/fonts/dejavu.ttf"), true, false).synthBold);
}

TEST_F(AssetsTest, ChangeEventOnRegisterAndUnload) {
    int changes = 0;
    Assets::dispatcher().addEventListener(Event::CHANGE, [&](Event&) { ++changes; });
    Assets::exists("shared:assets/shared/images/x.png"); // loads the library from its manifest
    EXPECT_EQ(changes, 1);
    // Looking up a library that is already loaded raises no event: the next count rises by just
    // one, for the default library.
    ASSERT_TRUE(Assets::getLibrary("shared"));
    Assets::getBitmapData("assets/images/x.png"); // and the default library
    EXPECT_EQ(changes, 2);
    Assets::unloadLibrary("default");
    EXPECT_EQ(changes, 3);
    // Unloading a library also drops its cached bitmaps.
    EXPECT_FALSE(Assets::cache.hasBitmapData("assets/images/x.png"));
    auto library = make<AssetLibrary>();
    // Id and path differ here, so the text read below shows that lookup goes by id and reading by
    // path.
    library->add("assets/y.txt", "assets/data/list.txt", AssetType::TEXT);
    Assets::registerLibrary("extra", library);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(Assets::getText("extra:assets/y.txt"), "one\ntwo\n");
    // Loading an unknown library by name throws, whereas exists() on an id with an unknown prefix
    // just gives false.
    EXPECT_THROW(Assets::loadLibrary("nowhere"), Error);
}
