// The chart editor's Song and Assets pages on the headless game: every widget at its place in
// adding order (with the Section and Note pages), the steppers' starting values, the note
// shifter, the voices box, "Reset Chart", the name lists and their picks, and "Save" through
// the scripted dialog.

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "nexus/NxCamera.h"
#include "nexus/NxObject.h"
#include "platform/display/Assets.h"
#include "source/Character.h"
#include "source/CoolUtil.h"
#include "source/Paths.h"
#include "source/Song.h"
#include "tests/source/ChartEditorPagesFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

// These tests enter the chart editor, look up widgets by page name and by a description such as
// "button:Save", drive them with scripted clicks or direct calls, and then compare the chart, the
// backup text on disk, the audio and the traces. A test that needs its own chart puts it into
// PlayState::SONG before entering, because the editor builds its widgets from that chart. After
// entry the tests read and edit the same record through ChartingState::_song. A page has to be
// shown before its widgets are clicked. Chart, sound and step-chart flag are static state that
// outlives one editor, so the tests set or restore what they depend on.
class ChartingStateSongUI : public ChartEditorPagesFixture {
protected:
    // A name list of the pack replaced by an empty file for one test.
    struct EmptiedList {
        std::string id, original, emptied;
        // Points the library entry at an empty file for as long as the object lives. Create it
        // before entering the editor, which reads the lists while building its pages. The list
        // must already be in the default library, since the result of find is used unchecked.
        EmptiedList(const std::string& file, const std::string& scratchFolder)
            : id("assets/data/" + file), emptied(scratchFolder + "/" + file) {
            const auto library = display::Assets::getLibrary("default");
            // Has to be read before the add below, which registers the empty file under the same
            // id.
            original = library->find(id)->path;
            std::filesystem::create_directories(scratchFolder);
            // Opening the stream creates the file, or truncates one left by an earlier run. The
            // temporary closes it at the end of the statement, before the library is told of it.
            std::ofstream(emptied).flush();
            library->add(id, emptied, display::AssetType::TEXT);
        }
        // Runs on an early return from a failed ASSERT too, so later tests find the pack's own
        // list again.
        ~EmptiedList() {
            display::Assets::getLibrary("default")->add(id, original, display::AssetType::TEXT);
        }
    };

    static std::vector<std::string> nameList(const std::string& file) {
        return CoolUtil::coolTextFile(Paths::getPath("data/" + file, display::AssetType::TEXT, std::nullopt));
    }
};

// No chart is handed over here, so descriptions that carry a value, such as "input:Test" or
// "dropdown:dad", show what the default chart holds. The order in the table matters: other tests
// of this class pick widgets by their index in it.
TEST_F(ChartingStateSongUI, EveryWidgetAtItsPlaceInAddingOrder) {
    auto editor = enterEditor();
    ASSERT_TRUE(editor);
    struct Widget {
        std::string description;
        Float x, y;
    };
    const struct {
        std::string page;
        std::vector<Widget> widgets;
    } pages[] = {
        {"Song",
         {{"input:Test", 10, 10},
          {"button:Reset Chart", 10, 140},
          {"check:Has voice track", 10, 25},
          {"button:Save", 110, 8},
          {"button:Reload Audio", 200, 8},
          {"button:Reload JSON", 200, 38},
          {"button:load autosave", 200, 68},
          {"stepper:song_bpm", 10, 65},
          {"text:BPM", 74, 65},
          {"stepper:song_speed", 10, 80},
          {"text:Scroll Speed", 74, 80},
          {"stepper:song_vocalvol", 10, 95},
          {"text:Vocal Volume", 74, 95},
          {"stepper:song_instvol", 10, 110},
          {"text:Instrumental Volume", 74, 110},
          {"text:Shift Note FWD by (Section)", 10, 245},
          {"stepper:", 10, 260},
          {"text:Shift Note FWD by (Step)", 10, 275},
          {"stepper:", 10, 290},
          {"text:Shift Note FWD by (ms)", 10, 305},
          {"stepper:", 10, 320},
          {"button:Shift", 10, 335}}},
        {"Assets",
         {{"dropdown:normal", 10, 300},
          {"text:Note Skin", 10, 280},
          {"dropdown:gf", 10, 200},
          {"text:Girlfriend", 10, 180},
          {"dropdown:stage", 140, 200},
          {"text:Stage", 140, 180},
          {"dropdown:bf", 10, 100},
          {"dropdown:dad", 140, 100},
          {"text:Player 1", 10, 80},
          {"text:Player 2", 140, 80}}},
        {"Section",
         {{"button:Refresh Section", 10, 60},
          {"stepper:", 110, 132},
          {"text:sections back", 174, 132},
          {"check:Camera Points to P1?", 10, 30},
          {"check:Alternate Animation", 10, 340},
          {"button:Copy last section", 10, 130},
          {"button:Clear Section", 10, 150},
          {"button:Swap Section", 10, 170},
          {"button:Play Here", 10, 85}}},
        {"Note",
         {{"stepper:note_susLength", 10, 10},
          {"text:Note Sustain Length", 74, 10},
          {"button:Apply Data", 10, 100}}},
    };
    for (const auto& p : pages) {
        const Ref<NxUI> group = page(editor, p.page);
        ASSERT_TRUE(group) << p.page;
        EXPECT_EQ(group->getOwner(), editor->UI_box);
        const auto found = widgets(editor, p.page);
        // Stops the test on a different count, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(found.size(), p.widgets.size()) << p.page;
        for (size_t i = 0; i < found.size(); ++i) {
            const Widget& w = p.widgets[i];
            EXPECT_EQ(describe(found[i]), w.description) << p.page << " #" << i;
            // Widgets carry absolute positions, so the page's own position is taken off before
            // comparing with the table.
            EXPECT_EQ(found[i]->x - group->x, w.x) << w.description;
            EXPECT_EQ(found[i]->y - group->y, w.y) << w.description;
        }
    }
    // Pages in the order they were given to the box; the assets' texts are 64 pixels wide.
    ASSERT_EQ(editor->UI_box->_pages.size(), 4u);
    EXPECT_EQ(editor->UI_box->_pages[0]->name, "Song");
    EXPECT_EQ(editor->UI_box->_pages[1]->name, "Assets");
    EXPECT_EQ(widget<NxText>(editor, "Assets", "text:Player 2")->get_fieldWidth(), 64);
    EXPECT_EQ(editor->typingShit, widget<NxUIInputText>(editor, "Song", "input:Test"));
    EXPECT_EQ(editor->tab_group_note, page(editor, "Note"));

    // The camera target: 1 x 1 at x 280, followed; the input loop keeps it on the strum line.
    ASSERT_TRUE(editor->camFollow);
    EXPECT_EQ(editor->camFollow->x, 280);
    EXPECT_EQ(editor->camFollow->width, 1);
    EXPECT_EQ(editor->camFollow->height, 1);
    EXPECT_EQ(NxG::camera->target, editor->camFollow);
    // Moves the song on and runs frames, so that the comparison is made after the input loop has
    // worked at a time other than the start.
    setMusicTime(3000);
    frames(2);
    EXPECT_EQ(editor->camFollow->y, editor->strumLine->y);
}

// Checks that the widgets take their first values from the chart and that showing a value does not
// write it back. A speed of 20 is shown as 10 and a missing one as 0.1, while the chart keeps 20
// or no key at all.
TEST_F(ChartingStateSongUI, SteppersAndBoxStartFromTheChart) {
    struct Case {
        const char* what;
        rt::Dynamic speed; // null: no "speed" key
        Bool stepChart;
        Bool needsVoices;
        Float shownSpeed;
    };
    const Case cases[] = {
        {"speed 2.5", rt::Dynamic(2.5), false, true, 2.5},
        {"speed 20 shows clamped", rt::Dynamic(Int(20)), false, false, 10},
        {"no speed", rt::Dynamic(), false, true, 0.1},
        {"step chart", rt::Dynamic(1.5), true, true, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::Dynamic chart = handedChart("Test", 2);
        // The key is left out for the null case instead of being set to null, so the editor meets
        // a chart that really lacks it.
        if (!c.speed.isNull()) chart.set("speed", c.speed);
        chart.set("needsVoices", c.needsVoices);
        PlayState::SONG = chart;
        PlayState::isSM = c.stepChart;
        auto editor = enterSettled();
        // Reset before the ASSERT, which returns from the test on failure and would otherwise
        // leave the static flag set for the tests after it.
        PlayState::isSM = false;
        ASSERT_TRUE(editor);
        auto speed = widget<NxUINumericStepper>(editor, "Song", "stepper:song_speed");
        ASSERT_TRUE(speed);
        EXPECT_EQ(speed->value, c.shownSpeed);
        // The local handle shares its record with PlayState::SONG, so a value written back by the
        // editor would show up here. In the "no speed" case both sides are null.
        EXPECT_TRUE(chart.get("speed").equals(c.speed)) << "the chart keeps its own until the stepper moves";
        EXPECT_EQ(widget<NxUINumericStepper>(editor, "Song", "stepper:song_bpm")->value, 120);
        EXPECT_EQ(widget<NxUINumericStepper>(editor, "Song", "stepper:song_vocalvol")->value, 1);
        // The stepper follows the music's current volume and falls back to 1 when no music is
        // loaded.
        EXPECT_EQ(widget<NxUINumericStepper>(editor, "Song", "stepper:song_instvol")->value,
                  NxG::sound->music ? NxG::sound->music->get_volume() : 1);
        EXPECT_EQ(widget<NxUICheckBox>(editor, "Song", "check:Has voice track")->checked, c.needsVoices);
    }
    // The ranges and decimals, read off the tempo stepper.
    auto editor = ChartingState::instance.lock();
    auto bpm = widget<NxUINumericStepper>(editor, "Song", "stepper:song_bpm");
    EXPECT_EQ(bpm->step, 0.1);
    EXPECT_EQ(bpm->min, 1);
    EXPECT_EQ(bpm->max, 5000);
    EXPECT_EQ(bpm->decimals, 1);
}

TEST_F(ChartingStateSongUI, ShiftPassesTheWholePartOfEachStepper) {
    // At 120 beats a minute a beat is 500 ms: shiftNotes(2, -3, ms) moves a note by
    // 500 x (8 - 0.75) + ms.
    const struct {
        Float section, step, ms, moved;
    } cases[] = {
        {2, -3, 12.75, 3625 + 12},
        {2, -3, -12.75, 3625 - 12},
        {0, 0, 0.99, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        // Built anew for each case, because a shift changes the chart in place and the moves would
        // otherwise add up.
        rt::Dynamic chart = handedChart("Test", 4);
        chart.get("notes").at(0).get("sectionNotes").push(note(1000, 1));
        PlayState::SONG = chart;
        auto editor = enterSettled();
        ASSERT_TRUE(editor);
        showPage(editor, "Song");
        const auto steppers = widgets(editor, "Song");
        // The three shift steppers have no name and share the description "stepper:", so they are
        // taken by their index in the Song page's adding order: 16 for sections, 18 for steps, 20
        // for milliseconds.
        auto bySection = std::dynamic_pointer_cast<NxUINumericStepper>(steppers[16]);
        auto byStep = std::dynamic_pointer_cast<NxUINumericStepper>(steppers[18]);
        auto byMs = std::dynamic_pointer_cast<NxUINumericStepper>(steppers[20]);
        ASSERT_TRUE(bySection && byStep && byMs);
        bySection->set_value(c.section);
        byStep->set_value(c.step);
        byMs->set_value(c.ms);
        clickButton(editor, "Song", "Shift");
        const rt::Dynamic notes = editor->getNotes();
        // Stays at -1 if the shift loses the note, which fails the comparison below. All sections
        // are searched because the shift can carry the note out of section 0: at 2000 ms a
        // section, 4637 lies in section 2.
        Float time = -1;
        for (size_t s = 0; s < notes.size(); ++s)
            for (size_t n = 0; n < notes.at(s).size(); ++n)
                time = notes.at(s).at(n).at(0).toFloat();
        EXPECT_EQ(time, 1000 + c.moved);
    }
}

TEST_F(ChartingStateSongUI, VoiceTrackBoxChangesOnlyNeedsVoices) {
    PlayState::SONG = handedChart("Test", 2);
    PlayState::SONG.set("needsVoices", true);
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    showPage(editor, "Song");
    const Ref<NxSound> music = NxG::sound->music;
    // Taken after entry, because the editor itself adds to the chart on the way in, for example a
    // section.
    const std::string before = chartNow();
    // Forgets what was traced on entry, so that "CHECKED!" below has to come from the click.
    traces.clear();

    clickOn(widget<NxUICheckBox>(editor, "Song", "check:Has voice track"), 5, 5);
    EXPECT_FALSE(ChartingState::_song.get("needsVoices").toBool());
    EXPECT_TRUE(traced("CHECKED!"));
    EXPECT_EQ(NxG::sound->music, music) << "the audio stays until Reload Audio";
    EXPECT_EQ(backupOnDisk(), chartNow());
    // Putting the one key back and comparing the whole chart text shows that the click touched
    // nothing else. The drop-down tests below use the same method.
    ChartingState::_song.set("needsVoices", true);
    EXPECT_EQ(chartNow(), before);
}

// Runs once on a chart without notes and once with notes in sections 0 and 2. Section 1 is empty
// both times, which lets the test check that an empty list is kept and not replaced by a new one.
TEST_F(ChartingStateSongUI, ResetChartEmptiesTheNotesAndRewinds) {
    for (const Bool withNotes : {false, true}) {
        SCOPED_TRACE(withNotes);
        rt::Dynamic chart = handedChart("Test", 3);
        if (withNotes) {
            chart.get("notes").at(0).get("sectionNotes").push(note(500, 1));
            chart.get("notes").at(2).get("sectionNotes").push(note(4500, 6, 200));
        }
        PlayState::SONG = chart;
        auto editor = enterSettled();
        ASSERT_TRUE(editor);
        // Writes a backup first, so there is a known text to compare with after the reset. The
        // round with notes is the telling one, since a backup made after the reset would then lack
        // them.
        editor->autosaveSong();
        const std::string backup = backupOnDisk();
        const rt::Dynamic keptNotes = sectionNotes(1);
        const rt::Dynamic events = ChartingState::_song.get("eventObjects");
        const size_t sections = ChartingState::_song.get("notes").size();
        // The music has to be playing away from 0 first; otherwise the checks for a stopped and
        // rewound song would hold without the reset doing anything.
        NxG::sound->music->play();
        setMusicTime(5000);
        frames(2);
        // Counted after the jump to 5000 ms has been processed, so a redraw caused by the jump is
        // not taken for the reset's own.
        const Int redraws = editor->gridRedraws;

        showPage(editor, "Song");
        clickButton(editor, "Song", "Reset Chart");
        for (size_t i = 0; i < sections; ++i)
            EXPECT_EQ(sectionNotes(i).size(), 0u) << i;
        EXPECT_TRUE(sectionNotes(1).sameReference(keptNotes)) << "an empty list stays as it is";
        EXPECT_EQ(ChartingState::_song.get("notes").size(), sections);
        EXPECT_TRUE(ChartingState::_song.get("eventObjects").sameReference(events));
        EXPECT_FALSE(NxG::sound->music->get_playing());
        EXPECT_EQ(NxG::sound->music->get_time(), 0);
        EXPECT_EQ(editor->gridRedraws, redraws + 1);
        EXPECT_EQ(editor->curRenderedNotes->length, 0);
        EXPECT_EQ(backupOnDisk(), backup) << "no backup";
    }
}

TEST_F(ChartingStateSongUI, NameListsFillTheDropDownsAndPicksSetTheirKey) {
    // The pack's lists: the roster's names in its order, and the note skins.
    EXPECT_EQ(nameList("characterList.txt"), Character::rosterNames());
    EXPECT_EQ(nameList("noteStyleList.txt"), (std::vector<std::string>{"normal", "pixel"}));
    EXPECT_FALSE(nameList("gfVersionList.txt").empty());
    EXPECT_FALSE(nameList("stageList.txt").empty());

    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    auto player2 = widget<NxUIDropDownMenu>(editor, "Assets", "dropdown:dad");
    ASSERT_TRUE(player2);
    EXPECT_EQ(player2->list.size(), Character::rosterNames().size());
    // An entry's id is its index in the list written as text, not the character's name. The
    // callback receives this id.
    EXPECT_EQ(player2->list[2].id, "2");

    // The third entry by a click: "player2" is the list's third line, nothing else changes.
    showPage(editor, "Assets");
    const std::string before = chartNow();
    clickOn(player2, 60, 10);
    ASSERT_TRUE(player2->isOpen);
    // Aims at the middle of the third row: below the header, two full rows down and half a row
    // more.
    clickOn(player2, 60, NxUIDropDownMenu::HEADER_HEIGHT + 2.5 * NxUIDropDownMenu::ROW_HEIGHT);
    EXPECT_EQ(ChartingState::_song.get("player2").toString(), Character::rosterNames()[2]);
    EXPECT_EQ(backupOnDisk(), chartNow());
    ChartingState::_song.set("player2", "dad");
    EXPECT_EQ(chartNow(), before);

    // Ids that name no entry change nothing.
    for (const char* id : {"29", "-1", "x", ""}) {
        // Calls the callback directly, since no click on the list could deliver such an id. The
        // key was set back to "dad" above, so any change would show.
        player2->callback(id);
        EXPECT_EQ(ChartingState::_song.get("player2").toString(), "dad") << id;
    }
}

TEST_F(ChartingStateSongUI, AnEmptyNameListHoldsOnlyTheChartsValue) {
    // Declared before the editor so that the list is already empty when the pages are built, and
    // destroyed after the local editor reference.
    const EmptiedList stages("stageList.txt", std::string(TUVOLO_BUILD_DIR) + "/" + scratch + "/lists");
    PlayState::SONG = handedChart("Test", 2);
    PlayState::SONG.set("stage", "somewhere");
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(traced("data/stageList.txt"));
    // A drop-down is described by its selected label, so finding it under this description already
    // shows that the chart's value is selected.
    auto menu = widget<NxUIDropDownMenu>(editor, "Assets", "dropdown:somewhere");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->list.size(), 1u);
    EXPECT_EQ(menu->list[0].label, "somewhere");
    const std::string before = chartNow();
    // Picking the sole entry writes the value the chart already has, so its text must stay the
    // same.
    menu->callback(menu->list[0].id);
    EXPECT_EQ(chartNow(), before);
    // The other lists are read as usual.
    EXPECT_EQ(widget<NxUIDropDownMenu>(editor, "Assets", "dropdown:bf")->list.size(),
              Character::rosterNames().size());
}

// End to end: scripted clicks on the pages.

TEST_F(ChartingStateSongUI, SaveOffersTheChartThroughTheDialog) {
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    testsupport::TempDir files;
    const auto target = files.path() / "test.json";
    // The answer has to be waiting before the click, as the dialog is answered from the script and
    // not by a person.
    harness.headless.answerFileDialog(app::FileDialogAnswer::chosen(target.string()));
    showPage(editor, "Song");
    clickButton(editor, "Song", "Save");
    // Lets the dialog's answer reach the editor. The wait after it keeps running frames until
    // _file is cleared, because the file may not be complete before that.
    frames(2);
    // The write runs on a worker.
    testsupport::waitFor([&] { return !editor->_file; }, [&] { frames(1); });
    EXPECT_EQ(harness.headless.fileDialogProposals(), std::vector<std::string>{"test.json"});
    const std::string written = testsupport::slurp(target);
    EXPECT_EQ(written, editor->writtenChart(true));
    // rfind with position 0 can match at the very start alone, so this is a "starts with" test. It
    // pins the indentation at one space a level.
    EXPECT_EQ(written.rfind("{\n \"song\": {\n  \"", 0), 0u) << written.substr(0, 40);
}

// Both boxes stand at the same x, with Player 1 100 pixels above Girlfriend, so the opened upper
// list covers the lower header. One click there must pick a row of the open list and not open the
// box underneath.
TEST_F(ChartingStateSongUI, AnOpenedPlayerListTakesTheClickOverTheListBelow) {
    PlayState::SONG = handedChart("Test", 2);
    // Gives the Girlfriend box a known label to be found by, and a value to compare after the
    // click.
    PlayState::SONG.set("gfVersion", "gf");
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    showPage(editor, "Assets");
    auto player1 = widget<NxUIDropDownMenu>(editor, "Assets", "dropdown:bf");
    auto girlfriend = widget<NxUIDropDownMenu>(editor, "Assets", "dropdown:gf");
    ASSERT_TRUE(player1 && girlfriend);
    const std::string before = chartNow();

    clickOn(player1, 60, 10);
    ASSERT_TRUE(player1->isOpen);
    // The row drawn over the Girlfriend header: the sixth of the list.
    const Float overHeader = girlfriend->y + 10 - player1->y - NxUIDropDownMenu::HEADER_HEIGHT;
    // The conversion drops the fraction, which turns the distance below Player 1's header into a
    // row index counted from 0: the sixth row is 5.
    const size_t row = size_t(overHeader / NxUIDropDownMenu::ROW_HEIGHT);
    click(girlfriend->x + 60, girlfriend->y + 10);
    EXPECT_FALSE(girlfriend->isOpen);
    EXPECT_FALSE(player1->isOpen);
    EXPECT_EQ(ChartingState::_song.get("player1").toString(), Character::rosterNames()[row]);
    EXPECT_EQ(ChartingState::_song.get("gfVersion").toString(), "gf");
    ChartingState::_song.set("player1", "bf");
    EXPECT_EQ(chartNow(), before);
}

// "noteStyle", "gfVersion" and "stage" may be absent from a chart: the box is then empty, not
// "null", and the chart stays without the key.
TEST_F(ChartingStateSongUI, AnAbsentAssetKeyShowsAnEmptyBox) {
    rt::Dynamic chart = handedChart("Test", 2);
    const char* keys[] = {"noteStyle", "gfVersion", "stage"};
    for (const char* key : keys)
        chart.asRecord().remove(key);
    PlayState::SONG = chart;
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    const auto assets = widgets(editor, "Assets");
    ASSERT_EQ(assets.size(), 10u);
    // With no label to search for, the boxes are taken by their place in adding order. Each is
    // followed by its caption text, so assets[i + 1] names the box in a failure message.
    for (size_t i : {0u, 2u, 4u}) { // note skin, girlfriend, stage
        auto menu = std::dynamic_pointer_cast<NxUIDropDownMenu>(assets[i]);
        ASSERT_TRUE(menu) << i;
        EXPECT_EQ(menu->selectedLabel, "") << describe(assets[i + 1]);
    }
    // Building the page must not add the missing keys to the chart, or a later save would write
    // them out.
    for (const char* key : keys)
        EXPECT_TRUE(ChartingState::_song.get(key).isNull()) << key;
}

// Each button of the editor's pages shows its whole caption on one line within its face; a
// face widened for a long caption keeps its place and stays clear of the widget beside it.
TEST_F(ChartingStateSongUI, EveryCaptionFitsItsFace) {
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    // Gathers the pages of both tab boxes, so that the event side's buttons are measured as well.
    std::vector<Ref<NxUI>> pages(editor->UI_box->_pages.begin(), editor->UI_box->_pages.end());
    pages.insert(pages.end(), editor->UI_options->_pages.begin(), editor->UI_options->_pages.end());
    int buttons = 0;
    for (const Ref<NxUI>& page : pages)
        for (const Ref<NxSprite>& member : *page->group->members) {
            auto button = std::dynamic_pointer_cast<NxButton>(member);
            // Page members are of many kinds; those that are no button, or a button without a
            // caption, have nothing to measure.
            if (!button || !button->label) continue;
            ++buttons;
            const Ref<NxText>& label = button->label;
            SCOPED_TRACE(label->text);
            EXPECT_EQ(label->textField->get_numLines(), 1);
            EXPECT_LE(label->textField->get_textWidth() + 4, button->width);
            // The label's box may stick out of the face by up to one pixel on either side.
            EXPECT_GE(label->x, button->x - 1);
            EXPECT_LE(label->x + label->get_fieldWidth(), button->x + button->width + 1);
        }
    // Guards against a loop that finds nothing and passes. The Song, Section and Note pages have
    // 12 buttons between them, so at least three more must come from UI_options.
    EXPECT_GE(buttons, 15);
    auto copy = widget<NxButton>(editor, "Section", "button:Copy last section");
    ASSERT_TRUE(copy);
    EXPECT_GT(copy->width, 80) << "wider than the engine's face";
    EXPECT_EQ(copy->x - page(editor, "Section")->x, 10);
    // The stepper stands at 110 and the button at 10, so together with the check above the face
    // must be wider than 80 and narrower than 100 pixels.
    EXPECT_LT(copy->x + copy->width, widgets(editor, "Section")[1]->x) << "clear of the distance stepper";
}

// The title typed into its field, as a player types it, reaches the automatic copy on disk
// with no other edit after it: closing the game then keeps it.
TEST_F(ChartingStateSongUI, ATypedTitleIsKeptInTheAutomaticCopyAtOnce) {
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    showPage(editor, "Song");
    clickOn(editor->typingShit, 20, 4);
    ASSERT_TRUE(editor->typingShit->hasFocus);
    // One character a frame, each stamped with the time of the frame that is about to run, so the
    // field handles them as separate key entries in order.
    for (const char c : std::string(" Two")) {
        harness.headless.textInput(harness.headless.nextFrameTime(), std::string(1, c));
        frames(1);
    }
    ASSERT_EQ(editor->typingShit->get_text(), "Test Two");
    // Reads the title back from the file and not from the chart in memory. The test calls no save
    // itself, so the typing alone must have caused the write.
    EXPECT_EQ(Song::parseJSONshit(backupOnDisk()).get("song").toString(), "Test Two");
}
