// The chart editor's automatic copy after an edit, on the headless game: the text the game's
// thread makes for it follows what the edit changed, not the chart's size; the copy in the
// store is the chart after every kind of edit; an edit right before the close is in the copy
// on disk after it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/display/SaveWriter.h"
#include "platform/display/SharedObject.h"
#include "runtime/Json.h"
#include "runtime/TextPieces.h"
#include "source/Conductor.h"
#include "source/Song.h"
#include "tests/source/ChartEditorFixture.h"

class ChartingStateAutosaveTest : public ChartEditorFixture {
protected:
    // A chart at 120 beats a minute: sections of 16 notes, and lyrics of that many bytes with
    // characters both the chart's text and the save's escape.
    static rt::Dynamic chartOf(size_t sections, size_t lyricsBytes) {
        rt::Dynamic song = handedChart("Test", sections);
        for (size_t s = 0; s < sections; ++s)
            for (int n = 0; n < 16; ++n)
                song.get("notes")
                    .at(s)
                    .get("sectionNotes")
                    .push(note(Float(s) * 2000 + n * 125 + 0.5, n % 8, n % 4 ? 0 : 250));
        std::string lyrics;
        while (lyrics.size() < lyricsBytes)
            lyrics += "la \"l\xC3\xA0\"\n\t\x01 ";
        lyrics.resize(lyricsBytes);
        song.set("lyrics", lyrics);
        return song;
    }

    static std::string storedCopy() {
        return rt::TextPieces::textOf(NxG::save->data.get("autosave")).value_or("");
    }

    // Whether the chart text holds a note at that time and lane.
    static bool holdsNote(const std::string& text, Float time, Int lane) {
        const rt::Dynamic sections = Song::parseJSONshit(text).get("notes");
        for (size_t s = 0; s < sections.size(); ++s) {
            const rt::Dynamic notes = sections.at(s).get("sectionNotes");
            for (size_t n = 0; n < notes.size(); ++n)
                if (notes.at(n).at(0).toFloat() == time && notes.at(n).at(1).toInt() == lane) return true;
        }
        return false;
    }
};

// The JSON text the game's thread writes for an added note: the note's section and the
// chart's few fields around the sections, the same on a chart of 64 notes as on one of 3,008
// notes with 1 MiB of lyrics. The store's copy, unchanged after it, is not written again.
TEST_F(ChartingStateAutosaveTest, AnEditsTextFollowsWhatItChangedNotTheChartsSize) {
    struct Case {
        const char* what;
        size_t sections, lyricsBytes;
        std::uint64_t written = 0;
    };
    Case cases[] = {
        {"64 notes, 2 KiB of lyrics", 4, 2048},
        {"3,008 notes, 1 MiB of lyrics", 188, size_t(1) << 20},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayState::SONG = chartOf(c.sections, c.lyricsBytes);
        auto editor = enterSettled();
        ASSERT_TRUE(editor);
        const std::uint64_t before = rt::Json::bytesWritten();
        editor->addNote(sprite(2060.5, 5));
        c.written = rt::Json::bytesWritten() - before;
        EXPECT_TRUE(holdsNote(storedCopy(), 2060.5, 5));
        EXPECT_TRUE(storedCopy() == editor->writtenChart(false)) << "the copy is not the chart's text";

        ASSERT_TRUE(display::SharedObject::waitForWrites());
        const std::uint64_t writes = display::SaveWriter::instance().writesBegun();
        EXPECT_TRUE(NxG::save->flush());
        ASSERT_TRUE(display::SharedObject::waitForWrites());
        EXPECT_EQ(display::SaveWriter::instance().writesBegun(), writes) << "the unchanged copy was written";
    }
    for (const Case& c : cases)
        std::printf("%s: %llu bytes of text for an added note\n", c.what, (unsigned long long)c.written);
    EXPECT_EQ(cases[1].written, cases[0].written);
    EXPECT_LT(cases[0].written, 2048u);
}

// The copy in the store is the chart's text after each kind of edit, the ones that change a
// chart's values in place (a note's sustain, a section's side, an event's value) included.
TEST_F(ChartingStateAutosaveTest, TheCopyIsTheChartAfterEveryKindOfEdit) {
    PlayState::SONG = chartOf(6, 4096);
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    const struct {
        const char* what;
        std::function<void()> edit;
    } edits[] = {
        {"a note added", [&] { editor->addNote(sprite(2062.5, 1)); }},
        {"its sustain changed", [&] { editor->changeNoteSustain(125); }},
        {"a note deleted", [&] { editor->deleteNote(sprite(4125.5, 1)); }},
        {"a section's side",
         [&] {
             editor->lastUpdatedSection = section(2);
             editor->setCameraSide(false);
         }},
        {"a section swapped",
         [&] {
             editor->lastUpdatedSection = section(3);
             editor->swapSection();
         }},
        {"a section copied",
         [&] {
             editor->curSection = 4;
             editor->lastUpdatedSection = section(4);
             editor->copySection(1);
         }},
        {"a section cleared",
         [&] {
             Conductor::songPosition = 2500;
             editor->clearSection();
         }},
        {"the notes shifted by a step",
         [&] {
             editor->currentBPM = 120;
             editor->shiftNotes(0, 1, 0);
         }},
        {"an event added, its value saved",
         [&] {
             editor->curDecimalBeat = 6.5;
             editor->addEvent();
             editor->savedValue = "150";
             editor->saveEvent();
         }},
        {"and removed", [&] { editor->removeEvent(); }},
        {"the chart's speed",
         [&] {
             ChartingState::_song.set("speed", 3.25);
             editor->autosaveSong();
         }},
        {"the lyrics",
         [&] {
             ChartingState::_song.set("lyrics", std::string(5000, 'y'));
             editor->autosaveSong();
         }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        const std::string before = storedCopy();
        e.edit();
        EXPECT_NE(storedCopy(), before) << "no edit";
        EXPECT_TRUE(storedCopy() == editor->writtenChart(false)) << "the copy is not the chart's text";
    }
}

// Two notes added, then the close: the application's exit hands the store over once more and
// waits for the writer, and the copy on disk holds both notes. Reopening the copy from the store
// as it is in memory gives the chart with them.
TEST_F(ChartingStateAutosaveTest, AnEditRightBeforeTheCloseIsInTheCopyOnDisk) {
    PlayState::SONG = chartOf(4, 2048);
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    editor->addNote(sprite(4062.5, 2));
    editor->addNote(sprite(6062.5, 7));
    display::SharedObject::flushAll(true);
    ASSERT_TRUE(display::SharedObject::waitForWrites());
    const std::string inMemory = storedCopy();

    editor->loadAutosave();
    frame();
    ASSERT_NE(ChartingState::instance.lock(), editor);
    EXPECT_TRUE(holdsNote(ChartingState::chartText(ChartingState::_song, false), 6062.5, 7));

    const std::string onDisk = backupOnDisk();
    EXPECT_TRUE(onDisk == inMemory) << "the copy on disk is not the last one";
    EXPECT_TRUE(holdsNote(onDisk, 4062.5, 2));
    EXPECT_TRUE(holdsNote(onDisk, 6062.5, 7));
}
