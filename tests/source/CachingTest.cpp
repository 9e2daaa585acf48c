// The start-up caching screen over a temporary asset tree, made by its registered name in the
// running game: what it counts and caches, the progress it shows frame by frame while
// its worker decodes, and the title screen after it; an empty tree moves on at once.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "nexus/text/NxText.h"
#include "platform/display/BitmapData.h"
#include "platform/display/SharedObject.h"
#include "runtime/Reflect.h"
#include "source/Caching.h"
#include "source/TitleState.h"
#include "tests/source/TitleFixture.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

// The game runs on the pack; the caching screen's folders come from a scratch tree made the
// working folder once the title screen is up.
class CachingScreen : public TitleRun {
protected:
    fs::path pack;
    testsupport::TempDir scratch;

    void enterScratch() {
        pack = fs::current_path();
        fs::current_path(scratch.path());
        copyFromPack("assets/images/VeskEngineLogo.png", "assets/images/VeskEngineLogo.png");
    }
    void leaveScratch() { fs::current_path(pack); }
    void copyFromPack(const std::string& from, const std::string& to) {
        fs::create_directories(fs::path(to).parent_path());
        fs::copy_file(pack / from, to);
    }
    static void write(const std::string& path, const std::string& contents) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << contents;
    }

    // Switches to the screen made by its name and runs it until the title screen follows;
    // checks the progress shown in every frame. Gives the texts shown, in order.
    std::vector<std::string> runToTitle(Ref<Caching>& screen) {
        NxG::save->data.set("cacheImages", true);
        NxG::switchState(rt::cast<NxState>(rt::Reflect::create("Caching")));
        std::vector<std::string> shown;
        // The pictures are decoded on the screen's worker in real time: frames go on until the
        // title comes, however long a loaded machine takes.
        testsupport::waitFor([&] { return screen && title(); },
                             [&] {
                                 frame();
                                 if (!screen) screen = rt::cast<Caching>(state());
                                 if (!screen || state() != screen) return;
                                 if (shown.empty() || shown.back() != screen->text->text)
                                     shown.push_back(screen->text->text);
                                 if (screen->done < screen->toBeDone && screen->done > 0) {
                                     const Float share = static_cast<Float>(screen->done) / screen->toBeDone;
                                     EXPECT_EQ(screen->text->text,
                                               "Loading... (" + std::to_string(screen->done) + "/" +
                                                   std::to_string(screen->toBeDone) + ")");
                                     EXPECT_NEAR(screen->text->alpha, share, 0.01);
                                     EXPECT_NEAR(screen->veskLogo->alpha, share, 0.01);
                                 }
                             });
        return shown;
    }
};

} // namespace

TEST_F(CachingScreen, CachesImagesAndSongsShowsProgressThenTheTitle) {
    Ref<Caching> screen;
    std::vector<std::string> shown;
    bool titleFollowed = false;
    run([&] {
        enterScratch();
        const std::string characters = "assets/shared/images/characters/";
        copyFromPack("assets/images/num0.png", characters + "BOYFRIEND.png");
        copyFromPack("assets/images/num1.png", characters + "dad.png");
        write(characters + "broken.png", "not a PNG at all");
        write(characters + "readme.txt", "not an image");
        copyFromPack("assets/sounds/confirmMenu.ogg", "assets/songs/Dad Duel/Inst.ogg");
        write("assets/songs/notes.txt", "a plain file");
        auto songs = make<display::AssetLibrary>();
        songs->name = "songs";
        songs->add("assets/songs/dadduel/Inst.ogg", "assets/songs/Dad Duel/Inst.ogg",
                   display::AssetType::MUSIC);
        display::Assets::registerLibrary("songs", songs);
        shown = runToTitle(screen);
        titleFollowed = title() != nullptr;
        leaveScratch();
    });

    ASSERT_TRUE(screen);
    EXPECT_TRUE(titleFollowed) << "the title screen follows";
    EXPECT_EQ(screen->toBeDone, 5);
    EXPECT_EQ(screen->images, (std::vector<std::string>{"BOYFRIEND.png", "broken.png", "dad.png"}));
    EXPECT_EQ(screen->music, (std::vector<std::string>{"Dad Duel", "notes.txt"}));
    for (const auto& text : shown)
        EXPECT_NE(text, "Loading... (5/5)");

    // The two decodable images under their atlas names, kept for the run; the broken one traced.
    std::set<std::string> keys;
    for (const auto& [key, graphic] : Caching::bitmapData) {
        keys.insert(key);
        EXPECT_TRUE(graphic->persist);
        EXPECT_FALSE(graphic->get_destroyOnNoUse());
    }
    EXPECT_EQ(keys, (std::set<std::string>{"BOYFRIEND", "dad"}));
    EXPECT_TRUE(traced("cannot cache broken.png"));
    EXPECT_TRUE(traced("cached Dad Duel"));
    EXPECT_TRUE(traced("cached notes.txt"));
    Caching::bitmapData.clear();
}

TEST_F(CachingScreen, NothingToCacheMovesOnAtOnce) {
    Ref<Caching> screen;
    bool titleFollowed = false;
    run([&] {
        enterScratch(); // no characters or songs folder at all
        runToTitle(screen);
        titleFollowed = title() != nullptr;
        leaveScratch();
    });
    ASSERT_TRUE(screen);
    EXPECT_TRUE(titleFollowed);
    EXPECT_EQ(screen->toBeDone, 0);
    EXPECT_TRUE(traced("cannot list assets/songs"));
    EXPECT_TRUE(Caching::bitmapData.empty());
}
