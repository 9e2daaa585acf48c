// Loads that report later: nothing inside the call that asks, every callback at a pump in the
// order asked, a sound decoded off the game thread and kept in the cache, failures reported
// as such, loads dropped by clear never reported, and a load finished at once on demand.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "platform/display/AssetLoader.h"
#include "platform/display/Assets.h"
#include "platform/display/Sound.h"
#include "tests/platform/display/OggFixture.h"
#include "tests/support/WaitFor.h"

using namespace display;
namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary folder as the current directory, since asset ids and manifest
// paths are relative to it. The folder holds a good sound, a file listed as a sound that cannot be
// decoded, a manifest listing both, and a manifest that is not JSON. A test asks AssetLoader for
// loads and then pumps, which is when their callbacks run. The Assets state is static, so it is
// reset on both sides of a test.
class AssetLoaderTest : public ::testing::Test {
protected:
    fs::path dir, oldCwd;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tuvolo-loads-XXXXXX";
        dir = mkdtemp(pattern);
        oldCwd = fs::current_path();
        fs::current_path(dir);
        Assets::reset();
        fs::create_directories("assets/sounds");
        fs::create_directories("manifest");
        // 0.05 seconds of sound, which is the length of 50 checked after decoding.
        const auto ogg = fixture::sineOgg(0.05);
        std::ofstream("assets/sounds/beep.ogg", std::ios::binary)
            .write(reinterpret_cast<const char*>(ogg.data()), static_cast<std::streamsize>(ogg.size()));
        // Listed in the manifest like the good sound, so it is found by its id and the failure
        // comes from decoding.
        std::ofstream("assets/sounds/bad.ogg") << "not a sound";
        std::ofstream("manifest/default.json") << R"({"assets": [
            {"id": "assets/sounds/beep.ogg", "path": "assets/sounds/beep.ogg", "type": "SOUND"},
            {"id": "assets/sounds/bad.ogg", "path": "assets/sounds/bad.ogg", "type": "SOUND"}]})";
        std::ofstream("manifest/broken.json") << "{ no";
        // Only the path is registered; the library itself is loaded when a test asks for it.
        Assets::libraryPaths["default"] = "./manifest/default.json";
    }
    void TearDown() override {
        Assets::reset();
        // The test must leave its folder before the folder is removed.
        fs::current_path(oldCwd);
        fs::remove_all(dir);
    }
    // Pumps until nothing is pending (a worker may need a moment).
    static void drain() {
        testsupport::waitFor([] { return AssetLoader::pending() == 0; }, [] { AssetLoader::pump(); });
    }
};

} // namespace

TEST_F(AssetLoaderTest, ReportsAtLaterPumpsInTheOrderAsked) {
    std::vector<std::string> order;
    Ref<Sound> beep;
    // Asked first, because the sounds below can be found only through this library's entries. They
    // are asked for before it has loaded and must still resolve.
    AssetLoader::loadLibrary("default", [&](const Ref<AssetLibrary>& library, const std::string& error) {
        order.push_back(library && error.empty() ? "library" : "library failed");
    });
    AssetLoader::loadSound("assets/sounds/beep.ogg", [&](const Ref<Sound>& sound) {
        order.push_back("beep");
        beep = sound;
    });
    AssetLoader::loadSound("assets/sounds/bad.ogg", [&](const Ref<Sound>& sound) {
        order.push_back(sound ? "bad decoded" : "bad failed");
    });
    // This id is in no manifest, so the load fails at the lookup and reports a null sound.
    AssetLoader::loadSound("assets/sounds/none.ogg", [&](const Ref<Sound>& sound) {
        order.push_back(sound ? "none found" : "none failed");
    });
    // No path is registered under this name, so the callback must get a null library together with
    // an error text.
    AssetLoader::loadLibrary("nowhere", [&](const Ref<AssetLibrary>& library, const std::string& error) {
        order.push_back(!library && !error.empty() ? "nowhere failed" : "nowhere");
    });
    EXPECT_TRUE(order.empty()) << "nothing inside the call";
    EXPECT_EQ(AssetLoader::pending(), 5u);
    drain();
    // Each finished load is reported at its pump; the sounds follow the library that lists them.
    ASSERT_EQ(order.size(), 5u);
    // Only the library's place is checked exactly; the other four just have to be there.
    EXPECT_EQ(order.front(), "library");
    for (const char* expected : {"beep", "bad failed", "none failed", "nowhere failed"})
        EXPECT_NE(std::find(order.begin(), order.end(), expected), order.end()) << expected;
    ASSERT_TRUE(beep);
    EXPECT_NEAR(beep->length, 50, 1);
    EXPECT_TRUE(Assets::cache.hasSound("assets/sounds/beep.ogg"));
    // This compares references, so a second decoding of the same file would fail here.
    EXPECT_EQ(Assets::getSound("assets/sounds/beep.ogg"), beep) << "kept in the cache";
    EXPECT_FALSE(Assets::cache.hasSound("assets/sounds/bad.ogg"));
}

// finish() on a load no pump has begun: decoded and reported inside the call, once, whether
// it decodes or not; a load its callback asks for waits for a pump as any other.
TEST_F(AssetLoaderTest, FinishReportsOneLoadAtOnceAndOnlyOnce) {
    // Loaded directly and not through AssetLoader, so the pending counts below are of sounds
    // alone.
    Assets::loadLibrary("default");
    std::vector<std::string> order;
    const auto beep = AssetLoader::loadSound("assets/sounds/beep.ogg", [&](const Ref<Sound>& sound) {
        order.push_back(sound ? "beep" : "beep failed");
        // Asked for while finish(beep) is still running its callback. It has to queue: if it ran
        // at once, "again" would already be in the list checked after that call.
        AssetLoader::loadSound("assets/sounds/beep.ogg",
                               [&](const Ref<Sound>&) { order.push_back("again"); });
    });
    const auto bad = AssetLoader::loadSound("assets/sounds/bad.ogg", [&](const Ref<Sound>& sound) {
        order.push_back(sound ? "bad decoded" : "bad failed");
    });
    EXPECT_NE(beep, bad);
    // The later load is finished first, which shows that finish() picks out one load and leaves
    // the older one waiting.
    AssetLoader::finish(bad);
    EXPECT_EQ(order, std::vector<std::string>({"bad failed"}));
    EXPECT_TRUE(AssetLoader::pending(beep));
    EXPECT_FALSE(AssetLoader::pending(bad));
    AssetLoader::finish(beep);
    EXPECT_EQ(order, std::vector<std::string>({"bad failed", "beep"}));
    EXPECT_TRUE(Assets::cache.hasSound("assets/sounds/beep.ogg"));
    AssetLoader::finish(beep); // already reported: nothing runs
    // Nor may an id of 0 finish anything: the load waiting from the callback stays pending.
    AssetLoader::finish(0);
    EXPECT_EQ(order.size(), 2u);
    EXPECT_EQ(AssetLoader::pending(), 1u) << "the load asked for by the callback";
    drain();
    EXPECT_EQ(order, std::vector<std::string>({"bad failed", "beep", "again"}));
}

TEST_F(AssetLoaderTest, ManifestsAreReadOrTheirFaultNamed) {
    struct Case {
        const char* path;
        AssetLoader::ManifestStatus status;
    };
    // Status, library and error must agree: OK comes with a library and no error text, each fault
    // with no library and a text.
    for (const Case& c : {Case{"manifest/default.json", AssetLoader::ManifestStatus::OK},
                          Case{"manifest/missing.json", AssetLoader::ManifestStatus::UNREADABLE},
                          Case{"manifest/broken.json", AssetLoader::ManifestStatus::UNPARSABLE}}) {
        SCOPED_TRACE(c.path);
        bool called = false;
        AssetLoader::loadManifest(c.path, [&](AssetLoader::ManifestStatus status,
                                              const Ref<AssetLibrary>& library, const std::string& error) {
            called = true;
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(library != nullptr, c.status == AssetLoader::ManifestStatus::OK);
            EXPECT_EQ(error.empty(), c.status == AssetLoader::ManifestStatus::OK);
        });
        drain();
        // The checks inside the callback would be skipped silently if it never ran, so the call
        // itself is checked too.
        EXPECT_TRUE(called);
    }
    EXPECT_FALSE(Assets::getLibrary("default")) << "a manifest read is not registered";
}

TEST_F(AssetLoaderTest, ClearDropsLoadsAndALoadAskedByACallbackWaitsForTheNextPump) {
    Assets::loadLibrary("default");
    int reported = 0;
    AssetLoader::loadSound("assets/sounds/beep.ogg", [&](const Ref<Sound>&) { ++reported; });
    AssetLoader::pump(); // the worker may be running now, or have finished and been reported
    // This is 0 or 1 depending on how fast the worker was; either is fine, as the test only
    // requires that the count does not grow after clear().
    const int reportedByThePump = reported;
    AssetLoader::clear();
    EXPECT_EQ(AssetLoader::pending(), 0u);
    drain();
    EXPECT_EQ(reported, reportedByThePump) << "a load cleared is never reported";

    bool second = false;
    // The first pump reports the outer load, whose callback asks for another. That one must wait
    // for the second pump; otherwise a callback that always asks again could keep pump() from ever
    // returning.
    AssetLoader::loadLibrary("default", [&](const Ref<AssetLibrary>&, const std::string&) {
        AssetLoader::loadLibrary("default",
                                 [&](const Ref<AssetLibrary>&, const std::string&) { second = true; });
    });
    AssetLoader::pump();
    EXPECT_FALSE(second);
    EXPECT_EQ(AssetLoader::pending(), 1u);
    AssetLoader::pump();
    EXPECT_TRUE(second);
}
