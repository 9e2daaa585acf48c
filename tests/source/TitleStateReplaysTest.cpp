// The title screen's first start-up step: the replays folder under the working directory,
// made when missing and left alone when present.

#include <gtest/gtest.h>

#include <filesystem>

#include "source/Main.h"
#include "tests/source/AssetTree.h"
#include "tests/source/SettingsStore.h"
#include "tests/source/ShellFixture.h"

namespace fs = std::filesystem;

TEST(TitleState, MakesTheReplaysFolderWhenMissing) {
    ShellFixture shell;
    ScratchStore store;
    ScratchStore::resetPlayers();
    AssetTree tree;
    ASSERT_FALSE(fs::exists("assets"));
    Main::main();
    EXPECT_TRUE(fs::is_directory(tree.dir.path() / "assets" / "replays"));
}

TEST(TitleState, LeavesAnExistingReplaysFolderAlone) {
    ShellFixture shell;
    ScratchStore store;
    ScratchStore::resetPlayers();
    AssetTree tree;
    tree.write("assets/replays/replay-x-time1.veskReplay", "{}");
    Main::main();
    EXPECT_EQ(testsupport::slurp("assets/replays/replay-x-time1.veskReplay"), "{}");
}
