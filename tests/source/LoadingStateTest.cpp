// Moving on between screens (the asset level, the music, the very target handed back), the
// song paths, the "songs" manifest, and the loading screen over small fake libraries in a
// headless game: it ends no sooner than 1.5 s after the manifest, stops the music only when
// asked, and a screen gone before its loads finish is left alone by them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "nexus/NxState.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/display/AssetLoader.h"
#include "source/LoadingState.h"
#include "source/Paths.h"
#include "tests/nexus/GameHarness.h"
#include "tests/source/PlayFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace {
void writeLoadingFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

class LoadingStateTest : public PlayFixture {
protected:
    testsupport::TempDir fake;
    GameHarness harness;
    double now = 0;
    static constexpr double kFrame = 1000.0 / 120;

    void SetUp() override {
        PlayFixture::SetUp();
        // The chart "Test" has its two tracks in a songs library of its own; the menu sounds
        // stand in for them.
        writeLoadingFile(fake.path() / "songs.json",
                         R"({"name": "songs", "assets": [
                      {"id": "assets/songs/test/Inst.ogg", "path": "assets/sounds/scrollMenu.ogg", "type": "MUSIC"},
                      {"id": "assets/songs/test/Voices.ogg", "path": "assets/sounds/confirmMenu.ogg", "type": "MUSIC"}]})");
        writeLoadingFile(fake.path() / "tutorial.json", R"({"name": "tutorial", "assets": []})");
        display::Assets::libraryPaths["songs"] = (fake.path() / "songs.json").string();
        display::Assets::libraryPaths["tutorial"] = (fake.path() / "tutorial.json").string();
        harness.start(&NxState::staticClass());
        frame();
    }
    void TearDown() override {
        if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
        if (harness.game && harness.game->get_parent()) harness.game->get_parent()->removeChild(harness.game);
        harness.game = nullptr;
        Paths::currentLevel = std::nullopt;
        PlayFixture::TearDown();
    }
    void frame() {
        now += kFrame;
        harness.frameAt(now);
    }
};

TEST_F(LoadingStateTest, GetNextStateSetsTheWeeksLevelAndReturnsItsTarget) {
    struct Case {
        Int week;
        bool stopMusic;
        bool withMusic;
        const char* level;
    };
    for (const Case& c : {Case{0, false, true, "week0"}, Case{1, false, true, "week1"},
                          Case{1, true, true, "week1"}, Case{0, true, false, "week0"}}) {
        SCOPED_TRACE(testing::Message() << c.week << " " << c.stopMusic << " " << c.withMusic);
        PlayState::storyWeek = c.week;
        Paths::currentLevel = std::nullopt;
        if (c.withMusic)
            NxG::sound->playMusic(Paths::musicPath("freakyMenu"));
        else
            NxG::sound->music = nullptr;
        auto target = make<NxState>();
        EXPECT_EQ(LoadingState::getNextState(target, c.stopMusic), target);
        EXPECT_EQ(Paths::currentLevel, c.level);
        if (c.withMusic) {
            EXPECT_EQ(NxG::sound->music->get_playing(), !c.stopMusic);
        } else {
            EXPECT_FALSE(NxG::sound->music);
        }
    }
}

TEST_F(LoadingStateTest, SongPathsUseTheSongKey) {
    struct Case {
        const char* title;
        const char* key;
    };
    for (const Case& c : {Case{"Metro Nice", "metro"}, Case{"Dad Duel", "dadduel"}, Case{"Vude", "vude"}}) {
        PlayState::SONG.set("song", c.title);
        EXPECT_EQ(LoadingState::getSongPath(), std::string("songs:assets/songs/") + c.key + "/Inst.ogg");
        EXPECT_EQ(LoadingState::getVocalPath(), std::string("songs:assets/songs/") + c.key + "/Voices.ogg");
    }
}

TEST_F(LoadingStateTest, TheSongsManifestIsRegisteredOrItsFailureReported) {
    struct Case {
        const char* manifest; // null: no file
        const char* error;    // null: registered
    };
    for (const Case& c : {Case{R"({"assets": []})", nullptr},
                          Case{nullptr, "There is no asset library with an ID of \"songs\""},
                          Case{"{ not json", "Cannot parse asset manifest for library \"songs\""}}) {
        SCOPED_TRACE(c.error ? c.error : "registered");
        display::Assets::unloadLibrary("songs");
        const auto path = fake.path() / "case.json";
        std::filesystem::remove(path);
        if (c.manifest) writeLoadingFile(path, c.manifest);
        display::Assets::libraryPaths["songs"] = path.string();

        auto future = LoadingState::initSongsManifest();
        EXPECT_FALSE(future->isComplete() || future->isError()) << "nothing before the next frame";
        display::AssetLoader::pump();
        if (c.error) {
            EXPECT_EQ(future->error(), c.error);
            EXPECT_FALSE(display::Assets::getLibrary("songs"));
        } else {
            ASSERT_TRUE(future->isComplete());
            EXPECT_EQ(display::Assets::getLibrary("songs"), *future->value());
            EXPECT_EQ(LoadingState::initSongsManifest()->value(), future->value())
                << "at once when registered";
        }
    }
}

TEST_F(LoadingStateTest, CheckLibraryTracesAndRefusesAnUnknownLibrary) {
    auto screen = make<LoadingState>(nullptr, false);
    store.take();
    screen->checkLibrary("shared");
    EXPECT_EQ(store.take(), std::vector<std::string>{"true"});
    try {
        screen->checkLibrary("nowhere");
        FAIL() << "no error";
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.message(), "Missing library: nowhere");
    }
    EXPECT_EQ(store.take(), std::vector<std::string>{"false"});
    EXPECT_EQ(display::AssetLoader::pending(), 0u);
}

using LoadingScreenTest = LoadingStateTest;

TEST_F(LoadingScreenTest, EndsNoSoonerThanItsIntroAfterTheManifestAndStopsTheMusicOnlyWhenAsked) {
    for (const bool stopMusic : {false, true}) {
        SCOPED_TRACE(stopMusic);
        display::Assets::unloadLibrary("songs");
        display::Assets::unloadLibrary("tutorial");
        display::Assets::cache.clear();
        PlayState::SONG.set("needsVoices", true);
        NxG::sound->playMusic(Paths::musicPath("freakyMenu"));
        auto target = make<NxState>();
        NxG::switchState(make<LoadingState>(target, stopMusic));

        double manifestAt = -1;
        for (int i = 0; i < 60 && manifestAt < 0; ++i) {
            frame();
            if (display::Assets::getLibrary("songs")) manifestAt = now;
        }
        ASSERT_GE(manifestAt, 0) << "the songs manifest never came";
        auto screen = std::dynamic_pointer_cast<LoadingState>(NxG::get_state());
        ASSERT_TRUE(screen);
        ASSERT_TRUE(screen->callbacks);
        EXPECT_EQ(screen->callbacks->length, 4) << "intro, two tracks and the tutorial's library";
        EXPECT_EQ(screen->logo->animation->get_name(), "bump");

        // The loads finish on real time while the test clock steps a frame at a time, so on a
        // busy machine they may end after the intro: the screen then moves on right after them.
        // Past the intro the frames wait a little real time for them (minutes at most: only a
        // hang reaches that).
        double switchedAt = -1, loadedAt = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        for (int i = 0; switchedAt < 0 && (i < 400 || std::chrono::steady_clock::now() < deadline); ++i) {
            if (loadedAt < 0 && now - manifestAt > 1500)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            frame();
            if (loadedAt < 0 && display::Assets::cache.hasSound("songs:assets/songs/test/Voices.ogg") &&
                display::Assets::cache.hasSound("songs:assets/songs/test/Inst.ogg") &&
                display::Assets::getLibrary("tutorial"))
                loadedAt = now;
            if (NxG::get_state() == target) switchedAt = now;
        }
        ASSERT_GE(switchedAt, 0) << "the screen never moved on";
        EXPECT_GE(switchedAt - manifestAt, 1500);
        EXPECT_LE(switchedAt - std::max(manifestAt + 1500, loadedAt), 3 * kFrame);
        EXPECT_TRUE(display::Assets::cache.hasSound("songs:assets/songs/test/Inst.ogg"));
        EXPECT_TRUE(display::Assets::cache.hasSound("songs:assets/songs/test/Voices.ogg"));
        EXPECT_TRUE(display::Assets::getLibrary("tutorial"));
        EXPECT_FALSE(screen->callbacks) << "dropped with the screen";
        ASSERT_TRUE(NxG::sound->music);
        EXPECT_EQ(NxG::sound->music->get_playing(), !stopMusic);
    }
}

TEST_F(LoadingScreenTest, AScreenLeftBeforeItsLoadsFinishIsLeftAlone) {
    auto target = make<NxState>();
    NxG::switchState(make<LoadingState>(target, false));
    for (int i = 0; i < 60 && !display::Assets::getLibrary("songs"); ++i)
        frame();
    ASSERT_TRUE(display::Assets::getLibrary("songs"));
    // The loads are under way; the player is elsewhere before they end.
    auto elsewhere = make<NxState>();
    NxG::switchState(elsewhere);
    // The loads run on real time, the frames on the test clock: frames go on until every load
    // has been reported (minutes only on a hung machine), then for 2.5 s more of the test clock,
    // past the 1.5 s the screen stays at least, for a switch a report might still bring.
    ASSERT_TRUE(testsupport::waitFor([] { return display::AssetLoader::pending() == 0; }, [&] { frame(); }))
        << "the loads did not finish in three minutes";
    for (int i = 0; i < 300; ++i)
        frame();
    EXPECT_EQ(NxG::get_state(), elsewhere);
}
