// The title screen's start-up work, run by the program's own start-up on saves in a
// temporary folder: the bindings read from the game's store alone and logged once, the sound
// preferences read from it, and a second run that reads back what the first one wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "nexus/input/keyboard/NxKey.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "runtime/Serializer.h"
#include "source/Main.h"
#include "source/TitleState.h"
#include "tests/source/SettingsStore.h"
#include "tests/source/ShellFixture.h"

namespace {
// The keys of a held direction of player one.
std::vector<Int> keysOf(const Ref<NxActionDigital>& action) {
    std::vector<Int> keys;
    for (const auto& input : *action->inputs)
        if (input->device == NxInputDevice::KEYBOARD && input->trigger == 1) keys.push_back(input->inputID);
    return keys;
}

// The first bytes of a file, however large it is.
std::string firstBytes(const std::filesystem::path& file) {
    std::string bytes(64, '\0');
    std::ifstream in(file, std::ios::binary);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

// The bindings' summary lines.
std::vector<std::string> summaries(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.size() == 7 && line[1] == '-' && line[3] == '-' && line[5] == '-') found.push_back(line);
    return found;
}
} // namespace

TEST(TitleState, ControlsReadTheGamesStoreAlone) {
    ShellFixture shell;
    ScratchStore store;
    ScratchStore::resetPlayers();
    const auto engineSave = display::SharedObject::getLocal("nexus");
    const auto gameSave = display::SharedObject::getLocal("tuvolo", "corvane");
    engineSave->data.set("upBind", "J");
    gameSave->data.set("upBind", "K");
    gameSave->data.set("volume", 0.25);
    gameSave->data.set("mute", true);

    Main::main();
    EXPECT_EQ(summaries(store.take()), (std::vector<std::string>{"A-S-K-D"}));
    EXPECT_EQ(NxG::save->name, "tuvolo");
    EXPECT_EQ(NxG::save->path, "corvane");
    EXPECT_EQ(keysOf(PlayerSettings::player1->controls->_up), (std::vector<Int>{NxKey::K, NxKey::UP}));
    EXPECT_TRUE(engineSave->data.get("gpupBind").isNull()) << "the engine's save was not read for bindings";
    EXPECT_TRUE(engineSave->data.get("fpsCap").isNull()) << "the defaults went to the game's store";
    EXPECT_EQ(gameSave->data.get("fpsCap"), rt::Dynamic(Int(120)));
    EXPECT_DOUBLE_EQ(NxG::sound->volume, 0.25);
    EXPECT_TRUE(NxG::sound->muted);
    NxG::sound->muted = false;
    NxG::sound->set_volume(1);
}

TEST(TitleState, ASecondRunReadsBackWhatTheFirstWrote) {
    ShellFixture shell;
    ScratchStore store;
    ScratchStore::resetPlayers();
    Main::main();
    NxG::save->data.set("leftBind", "H");
    NxG::save->data.set("fpsCap", Int(280));
    NxG::save->data.set("fps", true);
    ASSERT_TRUE(NxG::save->flush());
    const std::string written = rt::Serializer::run(NxG::save->data);

    // A new process: nothing kept in memory but the files.
    ShellFixture::restoreShellStatics();
    display::SharedObject::setStorageDirectory(shell.saves.path());
    ScratchStore::resetPlayers();
    store.take();

    Main::main();
    EXPECT_EQ(rt::Serializer::run(NxG::save->data), written) << "nothing missing, nothing out of range";
    EXPECT_EQ(summaries(store.take()), (std::vector<std::string>{"H-S-W-D"}));
    EXPECT_EQ(Main::instance().getFPSCap(), 280);
    EXPECT_TRUE(Main::instance().fpsCounter->visible);
    EXPECT_EQ(keysOf(PlayerSettings::player1->controls->_left), (std::vector<Int>{NxKey::H, NxKey::LEFT}));
}

// A first start, both saves empty: each missing binding is logged once, and so are the bindings
// it starts with.
TEST(TitleState, AFirstStartLogsEachBindingLineOnce) {
    ShellFixture shell;
    ScratchStore store;
    ScratchStore::resetPlayers();
    Main::main();
    const std::vector<std::string> lines = store.take();
    for (const char* line : {"No UP", "No DOWN", "No LEFT", "No RIGHT", "No GUP", "No GDOWN", "No GLEFT",
                             "No GRIGHT", "No KILL", "A-S-W-D"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
}

// The README's bot-play edit mistyped, twice over two runs: each unreadable save is kept under
// its own name, and each start says so in an alert.
TEST(TitleState, EachUnreadableSaveIsKeptAndTold) {
    ShellFixture shell;
    ScratchStore store;
    const std::filesystem::path save = shell.saves.path() / "corvane" / "tuvolo.sol";
    std::vector<std::string> alerts, kept;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        ShellFixture::restoreShellStatics();
        display::SharedObject::setStorageDirectory(shell.saves.path());
        ScratchStore::resetPlayers();
        testing::internal::CaptureStderr();
        Main::main();
        alerts.push_back(testing::internal::GetCapturedStderr());
        NxG::save->data.set("botplay", false);
        ASSERT_TRUE(NxG::save->flush());
        ASSERT_TRUE(display::SharedObject::waitForWrites());
        std::string text = testsupport::slurp(save);
        const size_t at = text.find("y7:botplayf");
        ASSERT_NE(at, std::string::npos);
        kept.push_back(text.replace(at, 11, "y7:botplaytrue"));
        std::ofstream(save, std::ios::binary | std::ios::trunc) << kept.back();
    }
    EXPECT_EQ(alerts[0].find("Save not read"), std::string::npos) << alerts[0];
    for (size_t run = 1; run < alerts.size(); ++run) {
        EXPECT_NE(alerts[run].find("Save not read"), std::string::npos) << alerts[run];
        EXPECT_NE(alerts[run].find("the game started with the default settings"), std::string::npos);
    }
    const std::filesystem::path first = std::filesystem::path(save) += ".bad";
    const std::filesystem::path second = std::filesystem::path(save) += ".bad-0002";
    EXPECT_NE(alerts[1].find("kept as " + first.string() + "."), std::string::npos) << alerts[1];
    EXPECT_NE(alerts[2].find("kept as " + second.string() + "."), std::string::npos) << alerts[2];
    EXPECT_EQ(testsupport::slurp(first), kept[0]);
    EXPECT_EQ(testsupport::slurp(second), kept[1]);
}

// A save that is no save (one far over the size a save may have, one holding more values than a
// save may), one that cannot be put aside (no number left for a kept copy) or one that cannot be
// reached (a link to a disk not mounted): the alert says why it was not read and where it went
// or why it stayed; one that stayed is never written over in the run.
TEST(TitleState, ASaveThatIsNotReadIsToldWhyAndNeverWrittenOver) {
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::vector<std::string> told;
        bool moved;
    } cases[] = {
        {"a sparse file of 2 GiB",
         [](const fs::path& save) {
             std::ofstream(save, std::ios::binary) << "oy7:botplayfg";
             fs::resize_file(save, std::uintmax_t{2} << 30);
         },
         {"Save not read", "(it is 2147483648 bytes, over the 33554432 a save may hold) is kept as "},
         true},
        {"2^18 + 1 values in a small file",
         [](const fs::path& save) {
             std::ofstream(save, std::ios::binary) << "oy1:aau" << ((1 << 18) - 2) << "hg";
         },
         {"Save not read", "(it holds more than 262144 values, past what a save may hold) is kept as "},
         true},
        {"a link to a disk not mounted",
         [](const fs::path& save) { fs::create_symlink("/nonexistent-disk/corvane/tuvolo.sol", save); },
         {"Save not read",
          "tuvolo.sol did not read (it is a link to /nonexistent-disk/corvane/tuvolo.sol, which cannot be "
          "reached",
          "nothing is saved over it in this run"},
         false},
        {"no number left for a kept copy",
         [](const fs::path& save) {
             std::ofstream(fs::path(save) += ".bad-999999999") << "kept long ago";
             std::ofstream(save, std::ios::binary) << "oy7:botplaytrue";
         },
         {"Save not read",
          "tuvolo.sol did not read (it does not decode) and could not be put aside (no name is left",
          "nothing is saved over it in this run"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShellFixture shell;
        ScratchStore store;
        const fs::path save = shell.saves.path() / "corvane" / "tuvolo.sol";
        fs::create_directories(save.parent_path());
        c.make(save);
        const bool link = fs::is_symlink(save);
        const std::uintmax_t size = link ? 0 : fs::file_size(save);
        const std::string head = link ? fs::read_symlink(save).string() : firstBytes(save);
        ScratchStore::resetPlayers();
        testing::internal::CaptureStderr();
        Main::main();
        const std::string alert = testing::internal::GetCapturedStderr();
        for (const std::string& words : c.told)
            EXPECT_NE(alert.find(words), std::string::npos) << words << "\n" << alert;
        NxG::save->data.set("botplay", true);
        const fs::path now = c.moved ? fs::path(save) += ".bad" : save;
        EXPECT_EQ(NxG::save->flush(), c.moved);
        display::SharedObject::flushAll();
        ASSERT_TRUE(display::SharedObject::waitForWrites());
        if (link) {
            EXPECT_EQ(fs::read_symlink(now).string(), head) << "the link stays as it was";
            continue;
        }
        EXPECT_EQ(fs::file_size(now), size);
        EXPECT_EQ(firstBytes(now), head);
    }
}
