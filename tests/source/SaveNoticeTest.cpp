// The notice that tells the player a save could not be written: it shows the writer's first
// failure of each file at the next frame, over every screen, for its time, and not again for
// the same file in the run; over the intro it looks as its golden picture in
// tests/fixtures/source/save_notice_intro.png (TUVOLO_UPDATE_GOLDEN=1 writes it).

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "platform/display/Assets.h"
#include "platform/display/Font.h"
#include "platform/display/SaveWriter.h"
#include "platform/display/SharedObject.h"
#include "source/Main.h"
#include "source/ManifestResources.h"
#include "source/SaveNotice.h"
#include "tests/platform/display/GLContext.h"
#include "tests/source/ShellFixture.h"
#include "tests/source/TitleFixture.h"
#include "tests/support/GoldenImage.h"

using display::SaveWriter;

namespace {

// Every write fails as a read-only folder makes it fail, while it lives.
struct ReadOnlyDisk {
    ReadOnlyDisk() {
        EXPECT_TRUE(display::SharedObject::waitForWrites());
        SaveWriter::instance().reopen(); // a run of its own: nothing told yet
        SaveWriter::instance().setDisk(
            [](const std::filesystem::path&, const rt::SerialText&, const SaveWriter::How&) {
                return std::make_error_code(std::errc::read_only_file_system);
            });
    }
    ~ReadOnlyDisk() {
        EXPECT_TRUE(display::SharedObject::waitForWrites());
        SaveWriter::instance().setDisk(nullptr);
        SaveWriter::instance().reopen();
    }
};

// The game's fonts, registered as its entry registers them before the game is made: with none
// the notice's text takes its room but draws nothing.
struct GameFonts {
    GameFonts() {
        display::Font::clearRegistry();
        ManifestResources::init();
    }
    ~GameFonts() {
        display::Font::clearRegistry();
        display::Assets::reset();
    }
};

void failToWrite(const std::string& file) {
    SaveWriter::instance().write(file, std::make_shared<const rt::SerialText>(std::string("x")),
                                 {false, false});
    ASSERT_TRUE(display::SharedObject::waitForWrites());
}

} // namespace

TEST(SaveNotice, ShowsEachFilesFirstFailureForItsTime) {
    ReadOnlyDisk disk;
    auto notice = make<SaveNotice>();
    notice->frameAt(500);
    EXPECT_FALSE(notice->visible) << "nothing failed";

    failToWrite("/saves/tuvolo.sol");
    failToWrite("/saves/tuvolo.sol"); // a retry: the same failure
    failToWrite("/replays/replay-1.veskReplay");
    notice->frameAt(1000);
    ASSERT_TRUE(notice->visible);
    EXPECT_EQ(notice->field->get_text(),
              "Could not save /saves/tuvolo.sol: Read-only file system\n"
              "Could not save /replays/replay-1.veskReplay: Read-only file system\n"
              "The last save written stays.");
    notice->frameAt(1000 + SaveNotice::SHOWN_MS - 1);
    EXPECT_TRUE(notice->visible);
    notice->frameAt(1000 + SaveNotice::SHOWN_MS);
    EXPECT_FALSE(notice->visible);

    failToWrite("/saves/tuvolo.sol");
    notice->frameAt(20000);
    EXPECT_FALSE(notice->visible) << "told once a run";
}

TEST(SaveNotice, OutsideTextIsOneBoundedLineAndFewFilesAreNamed) {
    std::vector<SaveWriter::Failure> failures;
    failures.push_back({"/saves/a\nb\x1b[2J.sol", std::string(1000, 'w')});
    for (int i = 0; i < 4; ++i)
        failures.push_back({"/saves/" + std::to_string(i) + ".sol", "No space left on device"});
    const std::string text = SaveNotice::textFor(failures);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "Could not save /saves/a?b?[2J.sol: " + std::string(160, 'w') + "...");
    EXPECT_NE(text.find("Could not save /saves/1.sol"), std::string::npos);
    EXPECT_EQ(text.find("Could not save /saves/2.sol"), std::string::npos) << "three named";
    EXPECT_NE(text.find("\nand 2 more\n"), std::string::npos);
}

// In the game: the settings' save fails on any screen, and the notice over the game says so at
// the next frame.
TEST(SaveNotice, TheGameShowsItOverItsScreens) {
    ShellFixture shell;
    Main::main();
    Main& main = Main::instance();
    shell.frames(1);
    ReadOnlyDisk disk;
    NxG::save->data.set("volume", 0.5);
    NxG::save->flush();
    ASSERT_TRUE(display::SharedObject::waitForWrites());
    EXPECT_FALSE(main.saveNotice->visible) << "not before the next frame";
    shell.frames(1);
    EXPECT_TRUE(main.saveNotice->visible);
    EXPECT_NE(main.saveNotice->field->get_text().find("Could not save "), std::string::npos);
}

// What the player sees: the notice's lines at the top left over the intro's first frames,
// whole and readable on its dark band, the game's screen still there around it. The failed
// file is a fixed path, as the save folder differs between machines and runs.
TEST(SaveNotice, ItsLookOverTheIntroIsPinned) {
    if (!glReady()) GTEST_SKIP() << "no GL window";
    TitleStatics statics; // the intro from its start, whichever test ran before
    ShellFixture shell;
    GameFonts fonts;
    Main::main();
    Main& main = Main::instance();
    shell.frames(1);
    ReadOnlyDisk disk;
    failToWrite("/saves/tuvolo.sol");
    shell.frames(1);
    ASSERT_TRUE(main.saveNotice->visible);
    auto shot = shell.stage->renderToBitmapData();
    ASSERT_TRUE(shot);
    expectMatchesGolden(*shot, "source/save_notice_intro.png");
}
