// The start-up caching screen over a temporary asset tree, made by its registered name as the
// game's first state: what it counts and caches, the progress it shows frame by frame while
// its worker decodes, and the title screen after it; an empty tree moves on at once.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "nexus/text/NxText.h"
#include "platform/display/BitmapData.h"
#include "platform/display/SharedObject.h"
#include "runtime/Reflect.h"
#include "source/Caching.h"
#include "source/TitleState.h"
#include "tests/nexus/GameHarness.h"
#include "tests/source/AssetTree.h"
#include "tests/source/SettingsStore.h"
#include "tests/source/TitleFixture.h"

namespace fs = std::filesystem;

namespace {

class CachingScreen : public ::testing::Test {
protected:
    fs::path pack = fs::current_path();
    SaveFolder saves;
    TitleStatics statics;
    std::vector<std::string> traces;
    rt::TraceSink oldSink;

    void SetUp() override {
        oldSink = rt::setTraceSink([this](const std::string& line) {
            const size_t at = line.find(": ");
            traces.push_back(at == std::string::npos ? line : line.substr(at + 2));
        });
        ScratchStore::resetPlayers();
    }
    void TearDown() override {
        rt::setTraceSink(oldSink);
        Caching::bitmapData.clear();
        ScratchStore::resetPlayers();
    }

    void copyFromPack(const std::string& from, const std::string& to) {
        fs::create_directories(fs::path(to).parent_path());
        fs::copy_file(pack / from, to);
    }
    bool traced(const std::string& text) const {
        for (const auto& line : traces)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // Runs the screen until it has handed over to the title screen; checks the progress shown
    // in every frame. Gives the texts shown, in order.
    std::vector<std::string> runToTitle(GameHarness& harness, Ref<Caching>& screen) {
        harness.start(rt::Reflect::findClass("Caching"));
        screen = rt::cast<Caching>(harness.game->_state);
        std::vector<std::string> shown;
        double at = 0;
        for (int i = 0; i < 3000 && !rt::cast<TitleState>(harness.game->_state); ++i) {
            at += 1000.0 / 120;
            harness.frameAt(at);
            if (rt::cast<Caching>(harness.game->_state) != screen) continue;
            if (shown.empty() || shown.back() != screen->text->text) shown.push_back(screen->text->text);
            if (screen->done < screen->toBeDone && screen->done > 0) {
                const Float share = static_cast<Float>(screen->done) / screen->toBeDone;
                EXPECT_EQ(screen->text->text, "Loading... (" + std::to_string(screen->done) + "/" +
                                                  std::to_string(screen->toBeDone) + ")");
                EXPECT_NEAR(screen->text->alpha, share, 0.01);
                EXPECT_NEAR(screen->veskLogo->alpha, share, 0.01);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the worker's turn
        }
        return shown;
    }
};

} // namespace

TEST_F(CachingScreen, CachesImagesAndSongsShowsProgressThenTheTitle) {
    AssetTree tree;
    const std::string characters = "assets/shared/images/characters/";
    copyFromPack("assets/images/num0.png", characters + "BOYFRIEND.png");
    copyFromPack("assets/images/num1.png", characters + "dad.png");
    tree.write(characters + "broken.png", "not a PNG at all");
    tree.write(characters + "readme.txt", "not an image");
    copyFromPack("assets/sounds/confirmMenu.ogg", "assets/songs/Dad Duel/Inst.ogg");
    tree.write("assets/songs/notes.txt", "a plain file");
    tree.list("default", "assets/images/VeskEngineLogo.png", display::AssetType::IMAGE);
    copyFromPack("assets/images/VeskEngineLogo.png", "assets/images/VeskEngineLogo.png");
    auto songs = make<display::AssetLibrary>();
    songs->name = "songs";
    songs->add("assets/songs/dadduel/Inst.ogg", "assets/songs/Dad Duel/Inst.ogg", display::AssetType::MUSIC);
    display::Assets::registerLibrary("songs", songs);
    display::SharedObject::getLocal("tuvolo", "corvane")->data.set("cacheImages", true);

    GameHarness harness;
    Ref<Caching> screen;
    const std::vector<std::string> shown = runToTitle(harness, screen);

    ASSERT_TRUE(screen);
    EXPECT_TRUE(rt::cast<TitleState>(harness.game->_state)) << "the title screen follows";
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
    EXPECT_TRUE(display::Assets::cache.hasSound("songs:assets/songs/dadduel/Inst.ogg"));
    EXPECT_TRUE(traced("cached Dad Duel"));
    EXPECT_TRUE(traced("cached notes.txt"));
}

TEST_F(CachingScreen, NothingToCacheMovesOnAtOnce) {
    AssetTree tree; // no characters or songs folder at all
    tree.list("default", "assets/images/VeskEngineLogo.png", display::AssetType::IMAGE);
    copyFromPack("assets/images/VeskEngineLogo.png", "assets/images/VeskEngineLogo.png");
    display::SharedObject::getLocal("tuvolo", "corvane")->data.set("cacheImages", true);

    GameHarness harness;
    harness.start(rt::Reflect::findClass("Caching"));
    harness.frameAt(1000.0 / 120);
    harness.frameAt(2000.0 / 120);
    EXPECT_TRUE(rt::cast<TitleState>(harness.game->_state));
    EXPECT_TRUE(traced("cannot list assets/songs"));
    EXPECT_TRUE(Caching::bitmapData.empty());
}
