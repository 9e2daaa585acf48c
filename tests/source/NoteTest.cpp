// Note sprites over the generated pack: the two times and the offsets, quantization colours,
// the skin by note style and week, the hit-window flags (with the late edge at the window's
// own size), sustain pieces joined into a tail, and the weak links surviving released notes.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Reflect.h"
#include "source/Note.h"
#include "source/TimingStruct.h"
#include "source/smTools/SMFile.h"
#include "source/smTools/SMHeader.h"
#include "tests/source/PlayFixture.h"

namespace {

// Checks notes against song state that lives in statics. The tests set the saved options,
// PlayState, Conductor or the scroll speed first and build notes afterwards, because the
// constructor reads them for the times, skin, colour and tail height. The hit-window tests then
// move Conductor::songPosition and call update, which sets canBeHit, tooLate, wasGoodHit and
// alpha. Sustain pieces are built in time order, each given the one before, since making a piece
// also reshapes its predecessor.
class NoteTest : public PlayFixture {
protected:
    // A step chart in play whose header holds this OFFSET.
    void stepChart(const std::string& offset) {
        // Building a step chart from no lines may trace or print, so both outputs are swallowed
        // around it. The earlier sink goes back before the note under test is made.
        rt::TraceSink previous = rt::setTraceSink([](const std::string&) {});
        testing::internal::CaptureStderr();
        PlayState::sm = make<SMFile>(std::vector<std::string>{});
        testing::internal::GetCapturedStderr();
        PlayState::sm->header = make<SMHeader>(std::vector<std::string>{"#OFFSET:" + offset});
        rt::setTraceSink(previous);
        // Emptied after the chart and header are built, so that no tempo segment left by either
        // can affect the notes made next.
        TimingStruct::clearTimings();
        PlayState::isSM = true;
    }

    // mustPress is set by hand because the constructor is not given it. It makes update judge the
    // note by the player's hit window; a note without it is marked hit when its time comes.
    static Ref<Note> playerNote(Float time, Bool sustain = false) {
        auto note = make<Note>(time, 0, nullptr, sustain);
        note->mustPress = true;
        return note;
    }
};

} // namespace

// rStrumTime is the time less both offsets and may go below zero: -5 - 20 - 5 = -30. strumTime
// ignores these offsets and is only held at 0 or above, so 1000 stays 1000 while rStrumTime reads
// 975. A step chart's OFFSET goes into rStrumTime with a half rounded up: 0.5 turns 1000 into
// 1001, and -0.050 rounds away to nothing.
TEST_F(NoteTest, TimesTakeTheOffsetsAndNeverStartBeforeZero) {
    struct Case {
        const char* what;
        Float time, offsetSetting, songOffset;
        std::optional<std::string> smOffset; // a step chart is in play
        Bool inCharter;
        Float strumTime, rStrumTime;
    } cases[] = {
        {"a note before zero", -5, 0, 0, std::nullopt, false, 0, -5},
        {"before zero, offsets kept in rStrumTime", -5, 20, 5, std::nullopt, false, 0, -30},
        {"setting 20 and song offset 5", 1000, 20, 5, std::nullopt, false, 1000, 975},
        {"the chart editor takes the time as it is", 1000, 20, 5, std::nullopt, true, 1000, 1000},
        {"a step chart's offset, rounded half up", 1000, 0, 0, std::string("0.5"), false, 1000, 1001},
        {"a step chart's offset below a half", 1000, 0, 0, std::string("-0.050"), false, 1000, 1000},
        {"an OFFSET that is no number counts 0", 1000, 0, 0, std::string("zz"), false, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NxG::save->data.set("offset", c.offsetSetting);
        PlayState::songOffset = c.songOffset;
        // The flag is static and stepChart sets it, so it is cleared before each row and only rows
        // with an OFFSET turn it on again.
        PlayState::isSM = false;
        if (c.smOffset) stepChart(*c.smOffset);
        auto note = make<Note>(c.time, 0, nullptr, false, c.inCharter);
        EXPECT_EQ(note->strumTime, c.strumTime);
        EXPECT_EQ(note->rStrumTime, c.rStrumTime);
        // Checked in every row, as none of the offsets may move the sprite itself.
        EXPECT_EQ(note->x, 50);
        EXPECT_EQ(note->y, -2000);
    }
}

// The colour follows the place in the 600 ms beat, counted in half-steps of 75 ms: 0 gives 3, 4
// gives 0, 2 gives 1 and odd ones give 2, so 225 ms is half-step 3 and colour 2. Each angle is the
// colour's turn plus the lane's. They cancel out where the colour is the lane's own, as at 300 ms
// in lane 0 (-180 + 180) and 600 ms in lane 3.
TEST_F(NoteTest, QuantizationColoursByPositionInTheBeat) {
    NxG::save->data.set("stepMania", true);
    // The table's times are written for this step length; with another one they would fall on
    // other half-steps.
    ASSERT_EQ(Conductor::stepCrochet, 150);
    struct Case {
        Float time;
        Int lane;
        Int color;
        Float angle;
    } cases[] = {
        {0, 0, 3, -0 + 180},     {75, 0, 2, -270 + 180}, {150, 0, 1, -90 + 180}, {225, 0, 2, -270 + 180},
        {300, 0, 0, -180 + 180}, {600, 0, 3, -0 + 180},  {300, 3, 0, -180 + 0},  {600, 3, 3, -0 + 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " ms in lane " << c.lane);
        auto note = make<Note>(c.time, c.lane);
        EXPECT_EQ(note->originColor, c.color);
        EXPECT_EQ(animName(*note), note->dataColor[c.color] + "Scroll");
        EXPECT_EQ(note->localAngle, c.angle);
        // localAngle is ready once the note is made, but the sprite's own angle takes it over only
        // in update.
        note->update(0);
        EXPECT_EQ(note->angle, c.angle);
    }
    // Before the first step (the player's offset pulls the time below zero): position -1
    // has no colour of its own and is drawn purple.
    NxG::save->data.set("offset", Float(75));
    // The saved 75 is taken off the note's 0 ms, which leaves it one half-step below zero. Lane 1
    // is used because its own colour is 1, so a 0 can only come from the fallback.
    EXPECT_EQ(make<Note>(0, 1)->originColor, 0);
    NxG::save->data.set("offset", Float(0));
    EXPECT_EQ(make<Note>(75, 1, nullptr, true)->originColor, 1) << "sustain pieces keep their lane's colour";
}

// A style that is set decides alone, and only "pixel" picks the pixel skin: "weird" in week 6 is
// drawn normally. The week counts only when the song has no style, where week 6 means pixel.
TEST_F(NoteTest, SkinFollowsTheNoteStyleAndWeek) {
    struct Case {
        rt::Dynamic noteStyle;
        Int week;
        Bool pixel;
    } cases[] = {
        {nullptr, 6, true}, {"normal", 6, false}, {"normal", 0, false},
        {"pixel", 0, true}, {nullptr, 0, false},  {"weird", 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.noteStyle.toString() << " in week " << c.week);
        // The song is shared by all rows, so a row without a style has to remove the field that an
        // earlier row stored.
        if (c.noteStyle.isNull())
            PlayState::SONG.asRecord().remove("noteStyle");
        else
            PlayState::SONG.set("noteStyle", c.noteStyle);
        PlayState::storyWeek = c.week;
        for (Bool sustain : {false, true}) {
            auto note = make<Note>(0, 2, nullptr, sustain);
            const Int cell = c.pixel ? (sustain ? 7 : 17) : 0;
            if (c.pixel) {
                EXPECT_EQ(note->frameWidth, cell);
                EXPECT_EQ(note->width, cell * 6) << "drawn 6-fold";
                EXPECT_FALSE(note->antialiasing);
                EXPECT_EQ(framesOf(*note, "greenScroll"), (std::vector<Int>{6}));
                EXPECT_EQ(framesOf(*note, "greenhold"), (std::vector<Int>{2}));
            } else {
                EXPECT_NE(note->frameWidth, 17);
                EXPECT_FALSE(framesOf(*note, "greenholdend").empty());
                EXPECT_TRUE(note->antialiasing);
            }
        }
        EXPECT_EQ(make<Note>(0, 2, nullptr, false, true)->frameWidth == 17, false)
            << "the chart editor always draws the normal skin";
    }
}

// The normal skin's animations are found once per atlas and shared by later notes: every
// note still gets all twelve, in the same order and frames, and changing one note's
// animation (an append copies the shared list) leaves the others as they were.
TEST_F(NoteTest, NotesOnOneAtlasGetTheSameAnimations) {
    PlayState::SONG.set("noteStyle", "normal");
    auto first = make<Note>(0, 0);
    auto second = make<Note>(100, 3, first, true);
    // This note names second as its previous one but is no sustain piece, so second stays an end
    // piece and does not become a hold. It is also made for the chart editor, which must get the
    // same list.
    auto third = make<Note>(200, 1, second, false, true);
    const std::vector<std::string> names = first->animation->getNameList();
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names.front(), "purpleScroll");
    EXPECT_EQ(names.back(), "redholdend");
    for (const auto& note : {second, third}) {
        EXPECT_EQ(note->animation->getNameList(), names);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(framesOf(*note, name).empty());
            EXPECT_EQ(framesOf(*note, name), framesOf(*first, name));
        }
    }
    EXPECT_EQ(second->animation->get_name(), std::optional<std::string>("purpleholdend"))
        << "the colour of the note before";

    const std::vector<Int> before = framesOf(*third, "blueScroll");
    // The prefix finds the frames the animation already has, so the append doubles them. third
    // keeping its frames shows that live notes are unaffected, and the note made afterwards shows
    // that the stored list is unchanged too.
    second->animation->appendByPrefix("blueScroll", "blue alone");
    EXPECT_EQ(framesOf(*second, "blueScroll").size(), 2 * before.size());
    EXPECT_EQ(framesOf(*third, "blueScroll"), before);
    EXPECT_EQ(framesOf(*make<Note>(300, 1), "blueScroll"), before);
}

// Both edges are exclusive. An ordinary note has 166 ms on either side, while a sustain piece has
// half the window early and one and a half late: a piece at 1000 can be hit after 917 (1000 - 83)
// and before 1249 (1000 + 249).
TEST_F(NoteTest, PlayerWindowOpensAndClosesStrictly) {
    Conductor::safeZoneOffset = 166;
    Conductor::timeScale = 1;
    Conductor::songPosition = 1000;
    struct Case {
        const char* what;
        Float time;
        Bool sustain;
        Float position;
        Bool canBeHit;
    } cases[] = {
        {"166 ms early", 1166, false, 1000, false},
        {"165 ms early", 1165, false, 1000, true},
        {"165 ms late", 835, false, 1000, true},
        {"166 ms late", 834, false, 1000, false},
        {"a piece half a window early", 1000, true, 917, false},
        {"a piece just inside half a window early", 1000, true, 918, true},
        {"a piece one and a half windows late", 1000, true, 1249, false},
        {"a piece just inside one and a half windows late", 1000, true, 1248, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto note = playerNote(c.time, c.sustain);
        Conductor::songPosition = c.position;
        note->update(0);
        EXPECT_EQ(note->canBeHit, c.canBeHit);
    }
}

// A safe frame is a sixtieth of a second, so 5, 10 and 20 frames give windows of about 83, 166 and
// 333 ms. The late edge has to move with them; a fixed limit would give up a note at 20 frames
// while it can still be hit.
TEST_F(NoteTest, LateEdgeIsTheWindowItself) {
    // Each position shows the note hittable, late, or both (a sustain's window runs past the
    // edge), never neither: late judgements stay reachable at any safe frames.
    struct Case {
        Int frames;
        Float after; // ms after the note's time
        Bool canBeHit, tooLate;
    } cases[] = {
        {5, 41.5, true, false}, {5, 83, true, false},   {5, 84, false, true},   {10, 166, true, false},
        {10, 167, false, true}, {20, 333, true, false}, {20, 334, false, true}, {20, 500, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.after << " ms late");
        safeFrames(c.frames);
        auto note = playerNote(1000);
        // Hittable rows are read half a millisecond before the time they list, because the
        // window's end is exclusive: 10 frames and 166 ms put the clock at 1165.5. Late rows are
        // read at the full time, 1167 for 167 ms.
        Conductor::songPosition = 1000 + c.after - (c.canBeHit ? 0.5 : 0);
        note->update(0);
        EXPECT_EQ(note->canBeHit, c.canBeHit);
        EXPECT_EQ(note->tooLate, c.tooLate);
    }
    safeFrames(10);
    auto hit = playerNote(1000);
    // A full second is far past the window, so only this flag can keep tooLate from being set.
    hit->wasGoodHit = true;
    Conductor::songPosition = 2000;
    hit->update(0);
    EXPECT_FALSE(hit->tooLate) << "a hit note is never late";
}

TEST_F(NoteTest, LateNotesFadeAndOpponentNotesAreReachedAtTheirTime) {
    safeFrames(10);
    auto late = playerNote(1000);
    Conductor::songPosition = 1500;
    late->update(0);
    ASSERT_TRUE(late->tooLate);
    EXPECT_EQ(late->alpha, 0.3);
    // Undoes the fade and winds the clock back to 0, well before the note's window. tooLate is a
    // one-way flag, and update writes the faded alpha again for as long as it is set.
    late->set_alpha(1);
    Conductor::songPosition = 0;
    late->update(0);
    EXPECT_TRUE(late->tooLate) << "never cleared";
    EXPECT_EQ(late->alpha, 0.3);

    // Made without mustPress, so no window applies: the note counts as hit from the moment the
    // clock reaches its time, 1000 included, and never becomes hittable for the player.
    auto opponent = make<Note>(1000, 1);
    Conductor::songPosition = 999.9;
    opponent->update(0);
    EXPECT_FALSE(opponent->wasGoodHit);
    Conductor::songPosition = 1000;
    opponent->update(0);
    EXPECT_TRUE(opponent->wasGoodHit);
    EXPECT_FALSE(opponent->canBeHit);

    // Its time is 4 seconds ahead of the clock, so it cannot be late and the fade can only come
    // from sustainActive.
    auto broken = playerNote(5000, true);
    broken->sustainActive = false;
    broken->update(0);
    EXPECT_EQ(broken->alpha, 0.3);
    auto moved = playerNote(5000, true);
    moved->sustainActive = false;
    moved->modifiedByLua = true;
    moved->update(0);
    EXPECT_EQ(moved->alpha, 1) << "a script's note keeps its alpha";
}

// A new piece is the tail's end until another follows; making the next one turns it into a
// stretched hold. Of three pieces the first two therefore read "bluehold" and the last
// "blueholdend".
TEST_F(NoteTest, SustainPiecesJoinIntoOneTail) {
    // A 150 ms step at speed 1: each piece spans 0.45 x 150 = 67.5 pixels.
    auto head = make<Note>(0, 1);
    // Noted before any piece exists, because the first piece gets the head as its previous note
    // and may stretch only sustain pieces.
    const Float headScaleY = head->scale->y;
    std::vector<Ref<Note>> pieces;
    Ref<Note> previous = head;
    for (int i = 0; i < 3; ++i) {
        previous = make<Note>(150.0 * (i + 1), 1, previous, true);
        pieces.push_back(previous);
    }
    EXPECT_EQ(animName(*head), "blueScroll");
    EXPECT_EQ(head->scale->y, headScaleY) << "the head is never stretched";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Note& piece = *pieces[i];
        EXPECT_EQ(piece.alpha, 0.6);
        EXPECT_NEAR(piece.x + piece.width / 2, head->x + head->width / 2, 1e-9) << "centred on the lane";
        if (i < 2) {
            EXPECT_EQ(animName(piece), "bluehold");
            // The piece is one pixel higher than the distance it spans, so neighbouring pieces
            // overlap and the tail shows no gap.
            EXPECT_NEAR(piece.height, 67.5 + 1, 1e-9);
        } else {
            EXPECT_EQ(animName(piece), "blueholdend");
        }
        // Rounds a half upwards on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where
        // std::round would give -3.
        EXPECT_EQ(piece.noteYOff, Int(std::floor(-piece.offset->y + 0.5)));
    }
    EXPECT_NE(pieces[0]->noteYOff, 0) << "a stretched piece is corrected";

    // Has to be set before b is made, since making b is what stretches a: 0.45 x 150 x 2 + 1 = 136
    // pixels.
    PlayStateChangeables::scrollSpeed = 2; // the player's speed over the chart's
    auto a = make<Note>(0, 1, head, true);
    auto b = make<Note>(150, 1, a, true);
    EXPECT_NEAR(a->height, 0.45 * 150 * 2 + 1, 1e-9);

    // Read when a note is made, and only sustain pieces are turned over by it.
    NxG::save->data.set("downscroll", true);
    EXPECT_TRUE(make<Note>(0, 1, head, true)->flipY);
    EXPECT_FALSE(make<Note>(0, 1)->flipY);
}

TEST_F(NoteTest, LinksToReleasedNotesReadAsAbsent) {
    auto head = make<Note>(0, 0);
    // The link points at the note itself, so an owning one would keep the note alive for good.
    EXPECT_EQ(head->get_prevNote(), head) << "a note without a previous one follows itself";
    auto first = make<Note>(150, 0, head, true);
    auto second = make<Note>(300, 0, first, true);
    first->parent = head;
    second->parent = head;
    head->children = {first, second};
    EXPECT_EQ(rt::Reflect::getProperty(Ref<rt::Object>(second), "parent").as<Note>(), head);

    // Hit and gone mid-song: the head and the first piece are destroyed and dropped.
    head->destroy();
    first->destroy();
    // The links read null only once nothing owns the notes, so the test has to drop its own
    // references as well as destroy them.
    head.reset();
    first.reset();
    EXPECT_EQ(second->get_parent(), nullptr);
    EXPECT_EQ(second->get_prevNote(), nullptr);
    EXPECT_TRUE(rt::Reflect::getProperty(Ref<rt::Object>(second), "prevNote").isNull());
    second->update(1.0 / 60);
    // second has lost its own previous note by now, yet it must still turn from an end piece into
    // a hold when third follows it.
    auto third = make<Note>(450, 0, second, true);
    EXPECT_EQ(animName(*second), "purplehold") << "the live piece before still joins";

    // Writing by name has to go through to the same weak link that get_parent reads.
    ASSERT_TRUE(
        rt::Reflect::setProperty(Ref<rt::Object>(third), "parent", rt::Dynamic(Ref<rt::Object>(second))));
    EXPECT_EQ(third->get_parent(), second);
    // Only the time and the lane are passed, so the remaining constructor arguments must fall back
    // to their defaults.
    auto byName = rt::Reflect::create("Note", {Float(10), Int(2)});
    ASSERT_TRUE(byName);
    EXPECT_EQ(std::dynamic_pointer_cast<Note>(byName)->noteData, 2);
}
