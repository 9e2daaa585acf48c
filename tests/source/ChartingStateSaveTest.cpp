// The chart editor's saving and reopening on the headless game: the save dialog answered from
// the headless script, the notice after a failed save or a refused reload (drawn over the grid,
// a reloaded editor's too), the automatic copy across a restart, and the new editor that a
// reload or the backup builds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "nexus/NxSprite.h"
#include "nexus/text/NxText.h"
#include "platform/display/BitmapData.h"
#include "platform/display/FileReference.h"
#include "platform/display/Font.h"
#include "platform/display/SharedObject.h"
#include "runtime/TextPieces.h"
#include "source/ManifestResources.h"
#include "source/Song.h"
#include "tests/platform/display/GLContext.h"
#include "tests/source/ChartEditorFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace {
namespace fs = std::filesystem;
using app::FileDialogAnswer;

// The game's fonts, as its entry registers them: without them a text takes its room but draws
// nothing.
struct GameFonts {
    GameFonts() {
        display::Font::clearRegistry();
        ManifestResources::init();
    }
    ~GameFonts() { display::Font::clearRegistry(); }
};

rt::Dynamic chart(const std::string& title, Float bpm) {
    rt::Dynamic song = rt::Dynamic::record();
    song.set("song", title);
    song.set("bpm", bpm);
    song.set("player1", "bf");
    song.set("player2", "dad");
    rt::Dynamic section = rt::Dynamic::record();
    section.set("sectionNotes", rt::Dynamic::array({rt::Dynamic::array(
                                    {rt::Dynamic(Float(500)), rt::Dynamic(Int(2)), rt::Dynamic(Float(0))})}));
    section.set("mustHitSection", true);
    song.set("notes", rt::Dynamic::array({section}));
    song.set("validScore", false);
    return song;
}
} // namespace

class ChartingStateSaveTest : public ChartEditorFixture {
protected:
    testsupport::TempDir files;

    void SetUp() override {
        ChartEditorFixture::SetUp();
        instrumental("dadduel", 4000);
    }

    using ChartEditorFixture::enterEditor;
    Ref<ChartingState> enterEditor(const rt::Dynamic& song) {
        PlayState::SONG = song;
        return enterEditor();
    }

    // Frames until the editor's save has ended (its write runs on a worker).
    void settleSave(const Ref<ChartingState>& editor) {
        frame();
        testsupport::waitFor([&] { return !editor->_file || editor->_file->dialogOpen(); }, [&] { frame(); });
    }

    static std::string noticeOf(const Ref<ChartingState>& editor) {
        return editor->notice && editor->notice->visible ? editor->notice->text : std::string();
    }
};

TEST(ChartingStateSaveNames, ProposedFileNames) {
    const struct {
        std::string title, name;
    } cases[] = {
        {"Dad Duel", "dad duel.json"},
        {"AC/DC\\Live", "ac-dc-live.json"},
        {"../../etc/passwd", "..-..-etc-passwd.json"},
        {std::string("nul\0byte", 8), "nul-byte.json"},
        {"Caf\xC3\xA9", "caf\xC3\xA9.json"},
        {std::string(300, 'A'), std::string(160, 'a') + ".json"},
        // 100 three-byte characters: 53 of them fit, none is cut through.
        {[] {
             std::string t;
             for (int i = 0; i < 100; ++i)
                 t += "\xE6\x9B\xB2";
             return t;
         }(),
         [] {
             std::string t;
             for (int i = 0; i < 53; ++i)
                 t += "\xE6\x9B\xB2";
             return t + ".json";
         }()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChartingState::proposedFileName(c.title), c.name) << c.title;
}

TEST_F(ChartingStateSaveTest, SavingThroughTheDialog) {
    auto editor = enterEditor(chart("Dad Duel", 120));
    ASSERT_TRUE(editor);
    const fs::path target = files.path() / "dad duel.json";
    std::ofstream(target) << "old";
    harness.headless.answerFileDialog(FileDialogAnswer::chosen(target.string()));

    // The file holds the chart as it was at Save: the editor may fill in its sections on the
    // frames the write takes.
    const std::string atSave = editor->writtenChart(true);
    editor->saveLevel();
    const Ref<display::FileReference> file = editor->_file;
    ASSERT_TRUE(file);
    settleSave(editor);
    EXPECT_EQ(harness.headless.fileDialogProposals(), std::vector<std::string>{"dad duel.json"});
    EXPECT_TRUE(testsupport::slurp(target) == atSave) << "the file differs from the chart at Save";
    EXPECT_EQ(testsupport::slurp(files.path() / "dad duel.json.bak"), "old");
    EXPECT_FALSE(editor->_file);
    for (const char* type : {"complete", "cancel", "ioError"})
        EXPECT_FALSE(file->hasEventListener(type)) << type;
    EXPECT_EQ(noticeOf(editor), "");

    // Cancelled (the script holds no more answers): nothing written, the dialog released.
    fs::remove(target);
    editor->saveLevel();
    frame();
    EXPECT_FALSE(editor->_file);
    EXPECT_FALSE(fs::exists(target));

    // A second Save while the dialog is open opens nothing and says why.
    std::vector<std::string> opened;
    std::vector<app::FileDialog::Answer> answers;
    auto scripted = app::setFileDialog([&](const std::string& name, app::FileDialog::Answer answer) {
        opened.push_back(name);
        answers.push_back(std::move(answer));
    });
    const std::string text = editor->writtenChart(true);
    editor->saveLevel();
    editor->saveLevel();
    frame();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(editor->_file);
    EXPECT_EQ(noticeOf(editor), "The save dialog is open already: choose a file or cancel it first");

    // Leaving the editor with the dialog open: the file picked afterwards is still written,
    // with the chart as it was at Save.
    editor->destroy();
    EXPECT_EQ(ChartingState::savesAfterLeaving().size(), 1u);
    answers[0](FileDialogAnswer::chosen(target.string()));
    testsupport::waitFor([] { return ChartingState::savesAfterLeaving().empty(); }, [&] { frame(); });
    EXPECT_TRUE(testsupport::slurp(target) == text) << "the file differs from the chart at Save";
    EXPECT_TRUE(traced("The chart is saved as " + target.string()));
    app::setFileDialog(std::move(scripted));
}

TEST_F(ChartingStateSaveTest, WithoutASaveDialogTheChartGoesIntoTheDataFolder) {
    auto editor = enterEditor(chart("Dad Duel", 120));
    ASSERT_TRUE(editor);
    const fs::path saved = display::SharedObject::storageDirectory() / "charts" / "dad duel.json";
    std::error_code ignored;
    fs::remove_all(saved.parent_path(), ignored);
    const std::string notice = "No save dialog on this desktop: the chart is saved as " + saved.string();
    std::string before;
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "over an earlier save" : "a new file");
        harness.headless.answerFileDialog(FileDialogAnswer::unavailable("no file dialog"));
        const std::string atSave = editor->writtenChart(true);
        editor->saveLevel();
        settleSave(editor);
        EXPECT_FALSE(editor->_file);
        EXPECT_TRUE(testsupport::slurp(saved) == atSave) << "the file differs from the chart at Save";
        EXPECT_EQ(fs::exists(saved.string() + ".bak"), again);
        if (again) {
            EXPECT_EQ(testsupport::slurp(saved.string() + ".bak"), before);
        }
        EXPECT_EQ(noticeOf(editor), notice);
        before = testsupport::slurp(saved);
        ChartingState::_song.set("bpm", Float(150));
    }
    fs::remove_all(saved.parent_path(), ignored);
}

// A title longer than a file name may be: the file's name is cut, and the notice names it.
TEST_F(ChartingStateSaveTest, ALongTitleIsSavedUnderACutName) {
    std::string title;
    for (int i = 0; i < 100; ++i)
        title += "\xE6\x9B\xB2";
    auto editor = enterEditor(chart(title, 120));
    ASSERT_TRUE(editor);
    const fs::path saved =
        display::SharedObject::storageDirectory() / "charts" / ChartingState::proposedFileName(title);
    std::error_code ignored;
    fs::remove_all(saved.parent_path(), ignored);
    harness.headless.answerFileDialog(FileDialogAnswer::unavailable("no file dialog"));
    const std::string atSave = editor->writtenChart(true);
    editor->saveLevel();
    settleSave(editor);
    EXPECT_TRUE(testsupport::slurp(saved) == atSave) << "the file differs from the chart at Save";
    EXPECT_EQ(noticeOf(editor), "No save dialog on this desktop: the chart is saved as " + saved.string());
    // The whole notice stands on the screen, on its strip.
    EXPECT_GE(editor->notice->y, 0);
    EXPECT_LE(editor->notice->y + editor->notice->height, NxG::height);
    EXPECT_LE(editor->notice->x + editor->notice->width, NxG::width);
    EXPECT_TRUE(editor->noticeBack->visible);
    EXPECT_LE(editor->noticeBack->y, editor->notice->y);
    EXPECT_GE(editor->noticeBack->y + editor->noticeBack->height, editor->notice->y + editor->notice->height);
    fs::remove_all(saved.parent_path(), ignored);
}

TEST_F(ChartingStateSaveTest, AFailedSaveShowsTheNoticeForFourSeconds) {
    auto editor = enterEditor(chart("Dad Duel", 120));
    ASSERT_TRUE(editor);
    const fs::path blocker = files.path() / "charts";
    std::ofstream(blocker) << "old file";
    const std::string chosen = (blocker / "dad duel.json").string();
    harness.headless.answerFileDialog(FileDialogAnswer::chosen(chosen));
    editor->saveLevel();
    settleSave(editor);
    const std::string expected =
        "Could not save " + chosen + ": " + std::make_error_code(std::errc::not_a_directory).message();
    EXPECT_EQ(noticeOf(editor), expected);
    EXPECT_TRUE(traced(expected));
    EXPECT_FALSE(editor->_file);
    EXPECT_EQ(testsupport::slurp(blocker), "old file");
    EXPECT_EQ(std::distance(fs::directory_iterator(files.path()), fs::directory_iterator()), 1);

    runFor(3900);
    EXPECT_EQ(noticeOf(editor), expected);
    runFor(200);
    EXPECT_EQ(noticeOf(editor), "");

    // A chart that holds itself has no text: the notice, and no dialog opens.
    ChartingState::_song.set("self", ChartingState::_song);
    editor->saveLevel();
    ChartingState::_song.asRecord().remove("self");
    EXPECT_FALSE(editor->_file);
    EXPECT_EQ(noticeOf(editor).rfind("Could not save dad duel.json: ", 0), 0u) << noticeOf(editor);
    EXPECT_EQ(harness.headless.fileDialogProposals().size(), 1u);
}

TEST_F(ChartingStateSaveTest, TheAutomaticCopySurvivesARestartAndReopens) {
    auto editor = enterEditor(chart("Dad Duel", 120));
    ASSERT_TRUE(editor);
    editor->autosaveSong();
    const std::string stored = NxG::save->data.get("autosave").toString();

    // A new run: nothing cached, the store read from its file.
    display::SharedObject::dropCache();
    auto restarted = make<NxSave>();
    ASSERT_TRUE(restarted->bind(std::string("tuvolo"), std::string("corvane")));
    EXPECT_EQ(restarted->data.get("autosave").toString(), stored);

    // Reopening builds a new editor on the next step without stopping the music.
    ASSERT_TRUE(NxG::sound->music);
    NxG::sound->music->play();
    editor->loadAutosave();
    EXPECT_TRUE(NxG::sound->music->get_playing());
    EXPECT_EQ(ChartingState::instance.lock(), editor);
    frame();
    auto reopened = ChartingState::instance.lock();
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened, editor);
    EXPECT_TRUE(ChartingState::_song.get("validScore").toBool()) << "the reader sets it";
    EXPECT_EQ(ChartingState::_song.get("notes").at(0).get("sectionNotes").at(0).at(0).toFloat(), 500);
}

TEST_F(ChartingStateSaveTest, AnAutomaticCopyThatCannotBeWrittenSaysSo) {
    auto editor = enterEditor(chart("Dad Duel", 120));
    ASSERT_TRUE(editor);
    // The store's folder becomes a file: its write fails.
    const fs::path folder = display::SharedObject::getLocal(std::string("tuvolo"), std::string("corvane"))
                                ->filePath()
                                .parent_path();
    fs::remove_all(folder);
    std::ofstream(folder) << "in the way";
    editor->autosaveSong();
    // Told the frame after the save writer's thread ended the write.
    ASSERT_TRUE(display::SharedObject::waitForWrites());
    frame();
    EXPECT_EQ(noticeOf(editor), "Could not write the automatic backup to disk");
    fs::remove(folder);
}

// The automatic copy holds at most what a chart file may, so that it always fits in the save:
// a larger chart is not kept (the notice says so), the last copy stays, and the rest of the
// save goes on being written.
TEST_F(ChartingStateSaveTest, AChartTooLargeForTheAutomaticCopyIsNotKept) {
    auto editor = enterEditor(chart("Dad Duel", 120));
    ASSERT_TRUE(editor);
    editor->autosaveSong();
    const rt::Dynamic stored = NxG::save->data.get("autosave");
    ASSERT_TRUE(rt::TextPieces::textOf(stored));
    ChartingState::_song.set("song", std::string(Song::maxFileBytes, 'x'));
    editor->autosaveSong();
    EXPECT_EQ(
        noticeOf(editor).rfind("The chart is too large for the automatic backup (8.0 MiB, at most 8 MiB)", 0),
        0u)
        << noticeOf(editor);
    EXPECT_EQ(NxG::save->data.get("autosave"), stored);
    NxG::save->data.set("botplay", true);
    EXPECT_TRUE(NxG::save->flush());
}

TEST_F(ChartingStateSaveTest, WithoutAReadableCopyOnlyTheNotice) {
    const struct {
        const char* what;
        rt::Dynamic stored;
        std::string notice;
    } cases[] = {
        {"no copy yet", rt::Dynamic(), "No automatic backup to reopen yet"},
        {"not a chart", rt::Dynamic("{\"song\": 3}"), "The automatic backup does not read: "},
        {"not JSON", rt::Dynamic("{\"song\": {"), "The automatic backup does not read: "},
    };
    auto editor = enterEditor(chart("Dad Duel", 120));
    ASSERT_TRUE(editor);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored.isNull())
            NxG::save->data.asRecord().remove("autosave");
        else
            NxG::save->data.set("autosave", c.stored);
        editor->loadAutosave();
        frame();
        EXPECT_EQ(ChartingState::instance.lock(), editor);
        EXPECT_EQ(noticeOf(editor).rfind(c.notice, 0), 0u) << noticeOf(editor);
    }
}

TEST_F(ChartingStateSaveTest, ReloadingTheChartFile) {
    const fs::path data = fs::path(TUVOLO_BUILD_DIR) / scratch / "dadduel.json";
    std::ofstream(data) << ChartingState::chartText(chart("Dad Duel", 99), true) << "\n\ntrailing";
    display::Assets::getLibrary("default")->add("assets/data/dadduel/dadduel.json", data.string(),
                                                display::AssetType::TEXT);

    // Titles the song folders refuse, or whose file is missing, reload nothing.
    const struct {
        std::string title, notice;
    } refused[] = {
        {"../../settings", "Could not reload \"../../settings\": the title names no song folder"},
        {"No Such Song", "Could not reload no-such-song: "},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.title);
        auto editor = enterEditor(chart(c.title, 120));
        ASSERT_TRUE(editor);
        editor->loadJson("ignored");
        frame();
        EXPECT_EQ(ChartingState::instance.lock(), editor);
        EXPECT_EQ(noticeOf(editor).rfind(c.notice, 0), 0u) << noticeOf(editor);
        EXPECT_EQ(ChartingState::_song.get("bpm").toFloat(), 120);
    }

    auto editor = enterEditor(chart("Dad Duel", 120));
    ASSERT_TRUE(editor);
    ASSERT_TRUE(NxG::sound->music);
    NxG::sound->music->play();
    traces.clear();
    editor->loadJson("ignored");
    EXPECT_TRUE(traced("loading dadduel/dadduel"));
    EXPECT_TRUE(NxG::sound->music->get_playing());
    frame();
    auto reopened = ChartingState::instance.lock();
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened, editor);
    EXPECT_EQ(ChartingState::_song.get("bpm").toFloat(), 99);
    EXPECT_TRUE(ChartingState::_song.get("validScore").toBool());
}

// The notice as the screen draws it, over the grid whose columns it crosses at the foot of the
// screen: after Reload JSON opened an editor with a notice (a tempo change the game would
// refuse, left out), and when that editor shows its next one. The strip's pixels in the grid's
// columns (those where the grid shows just above the strip) are the strip's, dark with the
// text light on it, not the grid's light cells.
TEST_F(ChartingStateSaveTest, TheNoticeIsDrawnOverTheGrid) {
    if (!glReady()) GTEST_SKIP() << "no GL 3.3 context: " << SDL_GetError();
    GameFonts fonts;
    rt::Dynamic file = chart("Dad Duel", 120);
    const auto tempo = [](const std::string& name, Float position, Float bpm) {
        rt::Dynamic e = rt::Dynamic::record();
        e.set("name", name);
        e.set("position", position);
        e.set("value", bpm);
        e.set("type", "BPM Change");
        return e;
    };
    file.set("eventObjects", rt::Dynamic::array({tempo("Init BPM", 0, 120), tempo("Wo", 4, 6000)}));
    const fs::path data = fs::path(TUVOLO_BUILD_DIR) / scratch / "dadduel.json";
    std::ofstream(data) << ChartingState::chartText(file, true);
    display::Assets::getLibrary("default")->add("assets/data/dadduel/dadduel.json", data.string(),
                                                display::AssetType::TEXT);

    auto editor = enterEditor(chart("Dad Duel", 120));
    ASSERT_TRUE(editor);
    EXPECT_EQ(noticeOf(editor), "");
    editor->loadJson("ignored");
    frame();
    auto reopened = ChartingState::instance.lock();
    ASSERT_TRUE(reopened);
    ASSERT_NE(reopened, editor);
    frames(2);

    const auto expectOverTheGrid = [&](const std::string& starts) {
        ASSERT_EQ(noticeOf(reopened).rfind(starts, 0), 0u) << noticeOf(reopened);
        const Ref<display::BitmapData> shot = harness.stage->renderToBitmapData();
        ASSERT_TRUE(shot);
        const auto brightness = [&](Int x, Int y) {
            const uint32_t p = shot->getPixel32(x, y);
            return (Int((p >> 16) & 255) + Int((p >> 8) & 255) + Int(p & 255)) / 3;
        };
        const NxSprite& strip = *reopened->noticeBack;
        const Int left = std::max<Int>(0, Int(std::ceil(strip.x)));
        const Int right = std::min<Int>(shot->width, Int(std::floor(strip.x + strip.width)));
        const Int top = Int(std::ceil(strip.y)) + 1,
                  bottom = std::min<Int>(shot->height, Int(strip.y + strip.height)) - 1;
        ASSERT_GE(top, 4);
        Int columns = 0, pixels = 0, bright = 0;
        std::int64_t sum = 0;
        for (Int x = left; x < right; ++x) {
            if (brightness(x, top - 4) < 160) continue; // not the grid's
            ++columns;
            for (Int y = top; y < bottom; ++y, ++pixels) {
                sum += brightness(x, y);
                if (brightness(x, y) > 200) ++bright;
            }
        }
        ASSERT_GT(columns, 100) << "the grid runs under the notice";
        EXPECT_LT(sum / pixels, 110) << "the mean brightness of the strip over the grid";
        EXPECT_GT(bright, 0) << "the text on the strip";
    };
    expectOverTheGrid("Left out of the editor: the tempo change \"Wo\"");
    reopened->showNotice("The chart is too large for the automatic backup, which keeps its last version "
                         "that fit: this line stands for any notice the editor shows later");
    frame();
    expectOverTheGrid("The chart is too large");
}

// What Save and the automatic copy write of a chart, read back the way the game reads a chart
// file: the chart's own sections, never the grid's empty ones past them.
class ChartingStateWrittenSections : public ChartingStateSaveTest {
protected:
    // Save without a dialog on the desktop; the file it wrote.
    std::string saveNow(const Ref<ChartingState>& editor) {
        harness.headless.answerFileDialog(FileDialogAnswer::unavailable("no file dialog"));
        editor->saveLevel();
        settleSave(editor);
        const fs::path saved = display::SharedObject::storageDirectory() / "charts" /
                               ChartingState::proposedFileName(ChartingState::_song.get("song").toString());
        return testsupport::slurp(saved);
    }
    static size_t sectionsIn(const std::string& text) {
        return Song::parseJSONshit(text).get("notes").size();
    }
    // A chart at 120 beats a minute over the 60 s "Test" instrumental (30 sections of song),
    // every section on the player's side as the grid's are.
    static rt::Dynamic testChart(size_t sections, const std::vector<size_t>& withNotes) {
        rt::Dynamic song = handedChart("Test", sections);
        for (size_t s = 0; s < sections; ++s)
            song.get("notes").at(s).set("mustHitSection", true);
        for (const size_t s : withNotes)
            song.get("notes").at(s).get("sectionNotes").push(note(Float(s) * 2000 + 500, 1, 0));
        return song;
    }
};

// A chart saved unedited is saved again the same, as often as it is opened and saved; the
// automatic copy holds the same sections.
TEST_F(ChartingStateWrittenSections, AnUneditedChartKeepsItsSectionsSaveAfterSave) {
    const size_t sections = 12;
    // As the game reads a chart file.
    auto editor =
        enterEditor(Song::parseJSONshit(ChartingState::chartText(testChart(sections, {0, 3, 10}), true)));
    ASSERT_TRUE(editor);
    std::string saved = saveNow(editor);
    EXPECT_EQ(sectionsIn(saved), sections);
    editor->autosaveSong();
    EXPECT_EQ(sectionsIn(backupOnDisk()), sections);
    for (int again = 0; again < 3; ++again) {
        SCOPED_TRACE(again);
        editor = enterEditor(Song::parseJSONshit(saved));
        ASSERT_TRUE(editor);
        const std::string next = saveNow(editor);
        EXPECT_TRUE(next == saved) << "the saved file changed when saved again unedited";
        saved = next;
    }
    // Back from a test play the editor holds the same chart, its grid appended again.
    editor = enterEditor();
    ASSERT_TRUE(editor);
    EXPECT_GT(ChartingState::_song.get("notes").size(), sections);
    EXPECT_TRUE(saveNow(editor) == saved);
}

// The sections written: every one of the chart's own, empty or past the song's end, and of the
// grid's past them those up to the last with content.
TEST_F(ChartingStateWrittenSections, TheChartsOwnSectionsStayAndTheGridsEmptyOnesGo) {
    const struct {
        const char* what;
        size_t sections;
        std::vector<size_t> withNotes;
        std::function<void(const Ref<ChartingState>&)> edit;
        size_t written;
    } cases[] = {
        {"the chart's empty sections at its end stay", 12, {0}, nullptr, 12},
        {"the chart's empty last section, past the song's end, stays", 31, {0}, nullptr, 31},
        {"a chart's empty sections past the song's end stay", 40, {0, 5}, nullptr, 40},
        {"a note past the song's end, and the sections after it", 40, {0, 35}, nullptr, 40},
        {"a note placed on the grid past the chart",
         12,
         {0},
         [](const Ref<ChartingState>&) {
             ChartingState::_song.get("notes").at(20).get("sectionNotes").push(note(40500, 2, 0));
         },
         21},
        {"the camera turned on a section of the grid",
         12,
         {0},
         [](const Ref<ChartingState>&) {
             ChartingState::_song.get("notes").at(15).set("mustHitSection", false);
         },
         16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto editor = enterEditor(testChart(c.sections, c.withNotes));
        ASSERT_TRUE(editor);
        if (c.edit) c.edit(editor);
        EXPECT_EQ(sectionsIn(saveNow(editor)), c.written);
    }
}
