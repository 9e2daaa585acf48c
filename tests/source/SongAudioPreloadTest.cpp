// The song's audio decoded on worker threads during the countdown: what the song's start then
// finds in the asset cache, what is skipped, and what the countdown's frames (each pumps the
// asset loader) and a preload dropped before its start leave there.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/display/AssetLoader.h"
#include "platform/display/Assets.h"
#include "platform/display/Sound.h"
#include "source/Paths.h"
#include "source/SongAudioPreload.h"
#include "tests/support/WaitFor.h"

class SongAudioPreloadTest : public ::testing::Test {
protected:
    std::filesystem::path oldCwd;
    const std::string inst = Paths::instPath("Tutorial"), voices = Paths::voicesPath("Tutorial");

    void SetUp() override {
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(TUVOLO_BUILD_DIR);
        ASSERT_TRUE(std::filesystem::exists("manifest/songs.json")) << "the asset pack is not built";
        display::Assets::reset();
        display::Assets::libraryPaths["songs"] = "./manifest/songs.json";
        display::Assets::loadLibrary("songs");
        ASSERT_FALSE(inst.empty());
        ASSERT_TRUE(display::Assets::exists(inst));
        ASSERT_TRUE(display::Assets::exists(voices));
    }
    void TearDown() override {
        display::Assets::reset();
        std::filesystem::current_path(oldCwd);
    }
};

TEST_F(SongAudioPreloadTest, FinishPutsEachDecodedTrackIntoTheCacheAndDecodesNothingTwice) {
    SongAudioPreload preload;
    preload.start({voices, inst});
    EXPECT_TRUE(preload.pending());
    EXPECT_FALSE(display::Assets::cache.hasSound(inst)) << "the cache is the game thread's until finish";
    preload.finish();
    EXPECT_FALSE(preload.pending());
    for (const std::string& id : {inst, voices}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(display::Assets::cache.hasSound(id));
        const Ref<display::Sound> cached = display::Assets::getSound(id);
        ASSERT_TRUE(cached);
        EXPECT_GT(cached->length, 1000);
        // The same data as a decode on the spot.
        EXPECT_DOUBLE_EQ(cached->length, display::Assets::getSound(id, false)->length);
    }

    // A later screen of the same song finds both cached: nothing runs.
    SongAudioPreload again;
    again.start({voices, inst});
    EXPECT_FALSE(again.pending());
    again.finish();
}

TEST_F(SongAudioPreloadTest, EmptyAndUnknownIdsAreLeftToTheStart) {
    const std::string unknown = "songs:assets/songs/nothing-here/Inst.ogg";
    SongAudioPreload preload;
    preload.start({"", unknown});
    EXPECT_FALSE(preload.pending());
    preload.finish();
    EXPECT_FALSE(display::Assets::cache.hasSound(unknown));
}

// Each frame of the countdown caches what is decoded by then; a screen left during its
// countdown keeps what its preload decoded for the next one.
TEST_F(SongAudioPreloadTest, CollectCachesEachFinishedDecodeAndAFinishedPreloadKeepsItsSounds) {
    {
        SongAudioPreload preload;
        preload.start({voices});
        testsupport::waitFor([&] { return !preload.pending(); },
                             [&] {
                                 display::AssetLoader::pump();
                                 preload.collect();
                             });
        EXPECT_FALSE(preload.pending());
        EXPECT_TRUE(display::Assets::cache.hasSound(voices));
    }
    {
        SongAudioPreload preload;
        preload.start({voices, inst});
        EXPECT_TRUE(preload.pending()) << "only the instrumental is left to decode";
        preload.finish(); // as the play screen's destroy does
    }
    EXPECT_TRUE(display::Assets::cache.hasSound(inst));
    {
        // Dropped unfinished, its load is left to the loader: the cache changes at a pump only.
        display::Assets::cache.removeSound(voices);
        SongAudioPreload preload;
        preload.start({voices});
        EXPECT_TRUE(preload.pending());
    }
    EXPECT_FALSE(display::Assets::cache.hasSound(voices));
    testsupport::waitFor([] { return display::AssetLoader::pending() == 0; },
                         [] { display::AssetLoader::pump(); });
    EXPECT_TRUE(display::Assets::cache.hasSound(voices)) << "the next screen finds what was decoded";
}
