// The chart editor's grid redraw re-lays only what changed since the last one: after each edit
// of a table (the editing operations, direct writes into the chart, tempo, zoom, colouring,
// hostile values) the drawn grid must be the very grid a from-scratch layout of the chart
// gives, sprite for sprite: places, sizes, frames, colours, sustain bars, order and counts.
// Also the section sprites after the section list is replaced.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "nexus/animation/NxAnimationController.h"
#include "nexus/math/NxPoint.h"
#include "source/ChartSetup.h"
#include "source/Conductor.h"
#include "source/SectionRender.h"
#include "tests/source/ChartEditorFixture.h"

namespace {

// One drawn note as the player sees it, with its bar; floats by their bits so NaN compares.
// Which frame of its animation shows is left out: the frames played since differ.
std::string gridNoteLook(const Note& note, const NxSprite* bar) {
    // Copies the bits out, which also keeps digits that the stream's default six would round away.
    // The places and sizes below do go through that rounding.
    const auto bits = [](Float v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    std::ostringstream out;
    out << "x " << note.x << " y " << note.y << " w " << note.width << " h " << note.height << " scale "
        << note.scale->x << "," << note.scale->y << " anim " << note.animation->get_name().value_or("-")
        << " colour " << note.originColor << " angle " << note.localAngle << " aa " << note.antialiasing
        << " time " << bits(note.strumTime) << "/" << bits(note.rStrumTime) << " data " << note.noteData
        << "/" << note.rawNoteData << " sustain " << bits(note.sustainLength);
    if (bar)
        out << " bar " << bar->x << "," << bar->y << " " << bar->width << "x" << bar->height << " scale "
            << bar->scale->y;
    else
        out << " no bar";
    return out.str();
}

} // namespace

// Compares two descriptions of the grid: drawn() reads the sprites the editor holds, fromScratch()
// lays the current chart out with new ones. Both turn a note and its bar into text through
// gridNoteLook, and the lists are compared entry by entry, so order and count matter as well as
// looks.
class ChartGridRedrawTest : public ChartEditorFixture {
protected:
    void TearDown() override {
        // Removes the key instead of setting it to false, so the store ends without it whichever
        // step a test stopped in.
        NxG::save->data.asRecord().remove("stepMania");
        ChartEditorFixture::TearDown();
    }

    // The grid as drawn: the note group in order, each with its bar, and the bar group holding
    // exactly those bars in the same order.
    static std::vector<std::string> drawn(const Ref<ChartingState>& editor) {
        std::vector<std::string> looks;
        const auto& notes = *editor->curRenderedNotes->members;
        const auto& bars = *editor->curRenderedSustains->members;
        EXPECT_EQ(size_t(editor->curRenderedNotes->length), notes.size());
        EXPECT_EQ(size_t(editor->curRenderedSustains->length), bars.size());
        // Walks the bar group in step with the notes: a hold must own the bar at this index and
        // moves it on, a note without a bar leaves it. With hold, tap, hold, the second hold must
        // own bar 1.
        size_t bar = 0;
        for (const Ref<Note>& note : notes) {
            if (!note) {
                // No line of gridNoteLook reads like this, so a hole left in the group fails the
                // comparison.
                looks.push_back("empty slot");
                continue;
            }
            const NxSprite* own = note->noteCharterObject.get();
            if (own) {
                EXPECT_TRUE(bar < bars.size() && bars[bar].get() == own) << "bar " << bar << " out of order";
                ++bar;
            }
            looks.push_back(gridNoteLook(*note, own));
        }
        EXPECT_EQ(bar, bars.size()) << "bars without their note";
        return looks;
    }

    // The grid a from-scratch layout gives: a fresh sprite for every note of the chart.
    static std::vector<std::string> fromScratch(const Ref<ChartingState>& editor) {
        std::vector<std::string> looks;
        ChartSetup::layoutNotes(ChartingState::_song, editor->zoomFactor, editor->GRID_SIZE,
                                [&](const ChartSetup::GridNote& at) {
                                    // The sprite gets the direction, and rawNoteData below keeps
                                    // the whole lane: lane 6 gives direction 2 and stays 6. A
                                    // negative lane keeps its sign, so -3 gives -3.
                                    Ref<Note> note = make<Note>(at.time, at.lane % 4, nullptr, false, true);
                                    note->setGraphicSize(editor->GRID_SIZE, editor->GRID_SIZE);
                                    note->updateHitbox();
                                    note->rawNoteData = at.lane;
                                    note->sustainLength = at.sustain;
                                    note->set_x(at.x);
                                    note->set_y(at.y);
                                    Ref<NxSprite> bar;
                                    // False for a NaN sustain as well as for zero and negative
                                    // ones, so those notes have no bar.
                                    if (at.sustain > 0) {
                                        bar = make<NxSprite>();
                                        // One pixel high, so the vertical scale set below is the
                                        // bar's height in pixels.
                                        bar->makeGraphic(8, 1, NxColor(0xFFFFFFFFu));
                                        bar->set_x(at.x + editor->GRID_SIZE / 2.0);
                                        bar->set_y(at.y + editor->GRID_SIZE);
                                        const Float h = at.barHeight;
                                        // A negative, NaN or infinite height becomes 0, which
                                        // keeps hostile charts from giving the bar an unusable
                                        // scale.
                                        bar->scale->set(1, h > 0 && std::isfinite(h) ? h : 0);
                                        bar->updateHitbox();
                                    }
                                    looks.push_back(gridNoteLook(*note, bar.get()));
                                });
        return looks;
    }

    // A chart of four sections at 120 beats a minute with notes of every kind: holds, a note
    // before the start, lanes of both sides.
    static rt::Dynamic busyChart() {
        rt::Dynamic song = handedChart("Test", 4);
        for (size_t s = 0; s < 4; ++s) {
            const rt::Dynamic notes = song.get("notes").at(s).get("sectionNotes");
            // Section 1 gets times 2010, 2260 and so on up to 3260 in lanes 1, 4, 7, 2, 5, 0, with
            // the first and fourth held for 400 ms. The edits below name notes by these values and
            // places.
            for (Int n = 0; n < 6; ++n)
                notes.push(
                    note(Float(s) * 2000 + n * 250 + 10, (n * 3 + Int(s)) % 8, n % 3 == 0 ? 400.0 : 0.0));
        }
        // Pushed last although it is the earliest, so the section is not in time order.
        song.get("notes").at(0).get("sectionNotes").push(note(-30, 2, 0));
        return song;
    }
};

TEST_F(ChartGridRedrawTest, EveryEditRedrawsTheGridAFullLayoutWouldDraw) {
    PlayState::SONG = busyChart();
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    ASSERT_EQ(drawn(editor), fromScratch(editor));

    // Looks the note up in the chart at each call, since earlier steps replace sections and
    // arrays. What it returns is the chart's own array, so setAt on it edits the chart.
    const auto entry = [](size_t s, size_t n) { return sectionNotes(s).at(n); };
    const auto select = [&](size_t s, size_t n) { editor->curSelectedNote = entry(s, n); };
    const Float nan = std::numeric_limits<Float>::quiet_NaN();
    // Kept outside the steps so that a later one can change the very array an earlier one put into
    // the chart.
    rt::Dynamic hostile = note(nan, 3, 0);
    struct Step {
        const char* what;
        std::function<void()> edit;
    };
    // The steps run in this order on one chart and each builds on what the previous ones left,
    // including zoom, tempo and colouring. Moving or removing a step changes what the later
    // indices refer to.
    const std::vector<Step> steps = {
        {"a note added", [&] { editor->addNote(sprite(2600, 5, 0)); }},
        {"a note deleted", [&] { editor->deleteNote(sprite(2010, 1, 400)); }},
        {"a sustain lengthened",
         [&] {
             select(1, 1);
             editor->changeNoteSustain(300);
         }},
        {"a sustain taken away",
         [&] {
             select(1, 1);
             // The cut is larger than any sustain in the chart, which is at most 400 plus the 300
             // added above.
             editor->changeNoteSustain(-5000);
         }},
        {"a time moved in place",
         [&] {
             // Changes 4510 to 4333 inside the same array. The section, its list and the note
             // count stay as they were, so a redraw that compared just those would miss it.
             entry(2, 2).setAt(0, Float(4333));
             editor->updateGrid();
         }},
        {"a lane changed in place",
         [&] {
             // From lane 3 to lane 7: the other side, but the same direction.
             entry(2, 3).setAt(1, Int(7));
             editor->updateGrid();
         }},
        {"a section swapped",
         [&] {
             editor->lastUpdatedSection = section(1);
             editor->swapSection();
         }},
        {"a section copied",
         [&] {
             editor->curSection = 2;
             editor->lastUpdatedSection = section(3);
             editor->copySection(1);
         }},
        {"a section cleared",
         [&] {
             // Puts a new empty array in place of the old one, where the steps above changed notes
             // within their arrays.
             section(2).set("sectionNotes", rt::Dynamic::array());
             editor->updateGrid();
         }},
        {"notes shifted by a step",
         [&] {
             // At 120 beats a minute a step is 125 ms and a measure 2000 ms.
             editor->currentBPM = 120;
             editor->shiftNotes(0, 1, 0);
         }},
        {"notes shifted back by a measure",
         [&] {
             editor->currentBPM = 120;
             editor->shiftNotes(-1, 0, 0);
         }},
        {"the camera side",
         [&] {
             editor->lastUpdatedSection = section(0);
             editor->setCameraSide(false);
         }},
        {"step-chart colouring on",
         [&] {
             // The setting lies outside the chart, so the redraw has to notice it although no note
             // changed.
             NxG::save->data.set("stepMania", true);
             editor->updateGrid();
         }},
        {"a time moved under the colouring",
         [&] {
             entry(0, 1).setAt(0, Float(377));
             editor->updateGrid();
         }},
        {"a tempo change",
         [&] {
             // The conductor's tempo is shared state outside the chart too; no note array is
             // touched here.
             Conductor::changeBPM(150);
             editor->updateGrid();
         }},
        {"step-chart colouring off",
         [&] {
             NxG::save->data.set("stepMania", false);
             editor->updateGrid();
         }},
        {"a zoom change",
         [&] {
             editor->zoomFactor = 0.5;
             editor->resizeEverything();
             editor->updateGrid();
         }},
        {"a resize without a zoom change",
         [&] {
             editor->resizeEverything();
             editor->updateGrid();
         }},
        {"a section added with notes",
         [&] {
             rt::Dynamic added = rt::Dynamic::record();
             // The section has no other key, and its notes lie far beyond the 8000 ms the four
             // original sections cover.
             added.set("sectionNotes", rt::Dynamic::array({note(20000, 1, 50), note(20100, 6, 0)}));
             ChartingState::_song.get("notes").push(added);
             editor->updateGrid();
         }},
        {"a section removed",
         [&] {
             // The comma operator joins the two calls in one statement and still runs the erase
             // before the redraw. Later sections move down one place while their contents stay the
             // same.
             ChartingState::_song.get("notes").asArray().erase(
                 ChartingState::_song.get("notes").asArray().begin() + 1),
                 editor->updateGrid();
         }},
        {"one note array listed in two sections",
         [&] {
             // The same array now stands in two places, and the layout gives a sprite for each.
             // Matching sprites to notes by the array alone would find one for both.
             sectionNotes(0).push(entry(1, 0));
             editor->updateGrid();
         }},
        {"hostile values",
         [&] {
             // Covers a NaN time, a lane above 7 and one below 0, numbers too large for any
             // screen, numbers as strings, a null sustain, an empty note, a note that is no array
             // and, last, a null section.
             const rt::Dynamic notes = sectionNotes(1);
             notes.push(hostile);
             notes.push(note(-1e20, 9, nan));
             notes.push(note(1e300, -3, 1e20));
             notes.push(rt::Dynamic::array({rt::Dynamic("123.5"), rt::Dynamic("6"), rt::Dynamic()}));
             notes.push(rt::Dynamic::array());
             notes.push(rt::Dynamic("not a note"));
             ChartingState::_song.get("notes").push(rt::Dynamic());
             editor->updateGrid();
         }},
        {"a hostile value changed to another",
         [&] {
             // Goes from NaN to a plain number. NaN is unequal even to itself, so a check for
             // changes cannot rest on == alone.
             hostile.setAt(0, Float(-5));
             editor->updateGrid();
         }},
        {"the colouring on over hostile values",
         [&] {
             NxG::save->data.set("stepMania", true);
             editor->updateGrid();
         }},
        {"the section list replaced",
         [&] {
             rt::Dynamic list = rt::Dynamic::array();
             for (size_t s = 0; s < 3; ++s) {
                 rt::Dynamic fresh = rt::Dynamic::record();
                 fresh.set("sectionNotes", rt::Dynamic::array({note(Float(s) * 700, Int(s), 100)}));
                 list.push(fresh);
             }
             ChartingState::_song.set("notes", list);
             editor->updateGrid();
         }},
        {"the chart reloaded",
         [&] {
             // Replaces the whole chart record, where the step before replaced its section list.
             // The zoom of 0.5 and the colouring stay on from earlier steps.
             ChartingState::_song = busyChart();
             editor->updateGrid();
         }},
        {"every note cleared", [&] { editor->clearSong(); }},
    };
    for (const Step& step : steps) {
        // Names the step in a failure message. The ASSERTs below end the test at the first bad
        // step, as later ones would start from a wrong grid.
        SCOPED_TRACE(step.what);
        step.edit();
        const std::vector<std::string> expected = fromScratch(editor);
        ASSERT_EQ(drawn(editor), expected);
        // The groups' indexes find what a fresh index finds.
        const auto found = [&] {
            std::vector<const void*> near;
            for (const auto& note : editor->curRenderedNotes->near(1000, 3000))
                near.push_back(note.get());
            for (const auto& bar : editor->curRenderedSustains->near(1000, 3000))
                near.push_back(bar.get());
            // Sorted because the check is about which sprites are found, not in what order.
            std::sort(near.begin(), near.end());
            return near;
        };
        // Has to be taken before the index() calls, which rebuild the very indexes being checked.
        const std::vector<const void*> kept = found();
        editor->curRenderedNotes->index();
        editor->curRenderedSustains->index();
        ASSERT_EQ(found(), kept);
    }
}

TEST_F(ChartGridRedrawTest, ARedrawKeepsTheSpritesOfWhatDidNotChange) {
    PlayState::SONG = busyChart();
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    // Copies of the lists, whose references keep the old sprites alive. A new sprite therefore
    // cannot take an old one's address and pass for it.
    const std::vector<Ref<Note>> before = *editor->curRenderedNotes->members;
    const std::vector<Ref<NxSprite>> barsBefore = *editor->curRenderedSustains->members;

    // Nothing changed: the very same sprites, in the same groups.
    editor->updateGrid();
    EXPECT_EQ(*editor->curRenderedNotes->members, before);
    EXPECT_EQ(*editor->curRenderedSustains->members, barsBefore);

    // A lane swapped to the other side in the same direction keeps its sprite, moved; one of
    // another direction gets a new one; every other note keeps its own.
    const rt::Dynamic moved = sectionNotes(2).at(1), turned = sectionNotes(2).at(2);
    // Lane 5 becomes 1, both direction 1. The next line turns lane 0 into 1, from direction 0 to
    // 1, which needs another sprite.
    moved.setAt(1, Int((moved.at(1).toInt() + 4) % 8));
    turned.setAt(1, Int((turned.at(1).toInt() + 1) % 8));
    editor->updateGrid();
    // A reference to the live list, unlike the copies above, so the last check of this test looks
    // at the grid after one more redraw.
    const auto& after = *editor->curRenderedNotes->members;
    ASSERT_EQ(after.size(), before.size());
    size_t replaced = 0;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) ++replaced;
    // The times did not change, so each note keeps its place in the list and comparing index by
    // index counts the one turned note.
    EXPECT_EQ(replaced, 1u);
    EXPECT_EQ(drawn(editor), fromScratch(editor));

    // The selected note's sprite is the undo's, also when its section did not change.
    editor->curSelectedNote = sectionNotes(3).at(4);
    editor->updateGrid();
    ASSERT_TRUE(editor->lastNote);
    EXPECT_EQ(editor->lastNote->strumTime, sectionNotes(3).at(4).at(0).toFloat());
    // It must be one of the sprites in the grid, not merely one with the same time of 7010.
    EXPECT_NE(std::find(after.begin(), after.end(), editor->lastNote), after.end());
}

TEST_F(ChartGridRedrawTest, SectionSpritesFollowAReplacedSectionList) {
    PlayState::SONG = busyChart();
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    const auto& sprites = *editor->sectionRenderes->members;
    ASSERT_GT(sprites.size(), 6u);
    const rt::Dynamic oldSecond = section(1);

    // A shift by one measure puts a fresh section in front: section 1's side (the opponent's)
    // moves to section 2.
    editor->currentBPM = 120;
    editor->shiftNotes(1, 0, 0);
    // Shows that the shift really put another record at this place; otherwise the sprites could
    // pass while still holding their old sections.
    ASSERT_FALSE(section(1).sameReference(oldSecond));
    const rt::Dynamic list = ChartingState::_song.get("notes");
    for (size_t i = 0; i < sprites.size() && i < list.size(); ++i) {
        SCOPED_TRACE(i);
        // Compares identity, not contents: a sprite holding an equal copy would miss later edits
        // of the chart's section.
        ASSERT_TRUE(sprites[i]->section.sameReference(list.at(i)));
        const Bool mustHit = list.at(i).get("mustHitSection").toBool();
        EXPECT_EQ(sprites[i]->lastUpdated, mustHit);
        ASSERT_TRUE(sprites[i]->icon);
        EXPECT_EQ(sprites[i]->icon->animation->get_name(),
                  std::optional<std::string>(mustHit ? "bf" : "dad"));
    }
    // The flip below needs a section on the opponent's side, or setting the camera to the player
    // would change nothing and prove nothing.
    ASSERT_FALSE(section(2).get("mustHitSection").toBool());

    // The camera side of a section of the new list reaches its own sprite.
    const Float iconY = sprites[2]->icon->y;
    editor->lastUpdatedSection = section(2);
    editor->setCameraSide(true);
    EXPECT_EQ(sprites[2]->icon->animation->get_name(), std::optional<std::string>("bf"));
    EXPECT_EQ(sprites[2]->icon->y, iconY);
    EXPECT_TRUE(sprites[2]->lastUpdated);
}
