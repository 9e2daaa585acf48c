// The whole game under an X server of its own, in a tree whose opponent's atlas description
// was cut in half: a song with that opponent is entered as free play enters it and plays, and
// the log says which art could not be read. Reading it once ended the game with the fatal
// error box. The game runs in a child process, which a crash or a fatal error would end.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "platform/app/Application.h"
#include "platform/display/Event.h"
#include "platform/display/Lib.h"
#include "platform/display/Stage.h"
#include "runtime/Json.h"
#include "source/ApplicationMain.h"
#include "source/PlayState.h"
#include "source/Song.h"
#include "tests/support/GameChild.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

namespace {

namespace fs = std::filesystem;

const fs::path kPackTree = TUVOLO_BUILD_DIR;
constexpr const char* kDamagedArtChild = "TUVOLO_DAMAGED_ART_GAME_CHILD";
constexpr const char* kDescription = "assets/shared/images/characters/tn_rilo_assets.xml";

// The child: the game as it starts in the tree it is given, steered from its frames: the song
// handed over at the first frame with a screen, as free play hands it over; once its song has
// played a second the game is closed.
int damagedArtChild(const char* tree) {
    fs::current_path(tree);
    alarm(120); // a fatal error box waits for a click that never comes: the child ends then
    enum { Starting, Entering, Playing } step = Starting;
    int playing = 0;
    // A minute: the song never started.
    return testsupport::runSteeredGame(
        120 * 60, [&](app::Application& application, const Ref<NxState>& state) {
            if (step == Starting && state) {
                PlayState::SONG = Song::loadFromJson("vude", "vude");
                PlayState::isStoryMode = false;
                PlayState::storyDifficulty = 1;
                PlayState::storyWeek = 1;
                NxG::switchState(make<PlayState>());
                step = Entering;
            } else if (step == Entering) {
                const auto play = rt::cast<PlayState>(state);
                if (play && play->songStarted) {
                    std::printf("SONG STARTED\n");
                    std::fflush(stdout);
                    step = Playing;
                }
            } else if (step == Playing && ++playing == 120) {
                std::printf("STILL PLAYING %d\n", rt::cast<PlayState>(state) ? 1 : 0);
                std::fflush(stdout);
                application.exit(0);
            }
        });
}

} // namespace

TEST(DamagedArtGame, ASongWhoseOpponentsArtIsCutShortPlaysAndTheLogSaysSo) {
    if (const char* tree = std::getenv(kDamagedArtChild))
        std::exit(damagedArtChild(tree)); // as the game's own main ends
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";

    // The pack's tree, but for the shared list, which names a damaged copy of the description.
    testsupport::TempDir tree;
    fs::create_directory_symlink(kPackTree / "assets", tree.path() / "assets");
    fs::create_directory_symlink(kPackTree / "nexus", tree.path() / "nexus");
    fs::create_directory(tree.path() / "manifest");
    for (const auto& entry : fs::directory_iterator(kPackTree / "manifest"))
        if (entry.path().filename() != "shared.json")
            fs::copy_file(entry.path(), tree.path() / "manifest" / entry.path().filename());
    const std::string xml = testsupport::slurp(kPackTree / kDescription);
    ASSERT_GT(xml.size(), 100u) << "the asset pack is not built";
    fs::create_directory(tree.path() / "damaged");
    std::ofstream(tree.path() / "damaged/tn_rilo_assets.xml", std::ios::binary)
        << xml.substr(0, xml.size() / 2);
    const rt::Dynamic shared = rt::Json::parse(testsupport::slurp(kPackTree / "manifest/shared.json"));
    const rt::Dynamic assets = shared.get("assets");
    bool listed = false;
    for (size_t i = 0; i < assets.size(); ++i)
        if (assets.at(i).get("id").toString() == kDescription) {
            assets.at(i).set("path", "damaged/tn_rilo_assets.xml");
            listed = true;
        }
    ASSERT_TRUE(listed);
    std::ofstream(tree.path() / "manifest/shared.json", std::ios::binary) << rt::Json::stringify(shared);

    testsupport::TempDir data;
    const testsupport::ChildRun run = testsupport::runGameChild(
        kDamagedArtChild, tree.path().string(), server.display(), data.path().string(), "DamagedArtGame.*");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("SONG STARTED"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("STILL PLAYING 1"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("art \"tn_rilo_assets\" cannot be read: XML parse error"), std::string::npos)
        << run.output;
}
