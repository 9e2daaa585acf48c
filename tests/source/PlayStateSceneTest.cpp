// The play state's scene pieces on the generated pack: the chart turned into notes (sides,
// holds, positions, order and links, the offset file beside a step chart), the receptor rows
// and their fade-in, and the stage chosen and built with its expo effects.
//
// Sections: fixture, chart to notes, receptor rows, stage.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/display/SharedObject.h"
#include "runtime/Json.h"
#include "source/Note.h"
#include "tests/source/PlayFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

// ---- fixture ----

namespace {

// Fixture that sets up just enough of a PlayState to call its scene builders one at a time: a
// strum line, three receptor groups and a sound front end of its own. A test writes a chart into
// the static SONG through sections(), calls generateSong, generateStaticArrows or buildStage on a
// state, then reads the notes, receptors or members that result. Most of what is written is static
// and outlives a single state, so SetUp makes it anew and TearDown clears it.
class PlayStateScene : public PlayFixture {
protected:
    // Taken when the fixture is constructed, before SetUp puts its own front end in NxG::sound, so
    // TearDown can hand the earlier one back.
    Ref<SoundFrontEnd> oldSound = NxG::sound;
    Ref<PlayState> state;

    // The base fixture goes first, then the fresh sound front end, so that a state made afterwards
    // works with this one's list. The strum line's y of 50 is the height the receptors settle at,
    // and the groups must exist before generateStaticArrows fills them.
    void SetUp() override {
        PlayFixture::SetUp();
        NxG::sound = make<SoundFrontEnd>();
        state = make<PlayState>();
        state->strumLine = make<NxSprite>(0, 50);
        PlayState::strumLineNotes = make<NxTypedGroup<NxSprite>>();
        PlayState::playerStrums = make<NxTypedGroup<NxSprite>>();
        PlayState::cpuStrums = make<NxTypedGroup<NxSprite>>();
    }
    // Undoes SetUp from the inside out: the state is destroyed while its groups and sound front
    // end still exist, then those go, and the base fixture is torn down last. Constructing a
    // PlayState turns autoPause off, so it is switched on again here for the tests that follow.
    void TearDown() override {
        state->destroy();
        state = nullptr;
        PlayState::strumLineNotes = nullptr;
        PlayState::playerStrums = nullptr;
        PlayState::cpuStrums = nullptr;
        if (NxG::sound) NxG::sound->destroy(true);
        NxG::sound = oldSound;
        NxG::autoPause = true;
        PlayFixture::TearDown();
    }

    // The chart's sections from JSON: [[mustHitSection, [[time, lane, hold], ...]], ...].
    static void sections(const std::string& json) {
        // Each pair becomes a record with the two fields set below; the note triples are passed on
        // as parsed. This has to run before generateSong, which takes its notes from SONG.
        rt::Dynamic notes = rt::Dynamic::array();
        const rt::Dynamic parsed = rt::Json::parse(json);
        for (size_t i = 0; i < parsed.size(); ++i) {
            rt::Dynamic section = rt::Dynamic::record();
            section.set("mustHitSection", parsed.at(i).at(0));
            section.set("sectionNotes", parsed.at(i).at(1));
            notes.push(section);
        }
        PlayState::SONG.set("notes", notes);
    }

    // Looks in the fixture's own state. A null object, or a state without a member list, gives
    // false.
    bool isMember(const Ref<NxBasic>& object) const {
        return object && state->members &&
               std::find(state->members->begin(), state->members->end(), object) != state->members->end();
    }

    // The sprite at index i, or null when the group has no list or is too short. Only the upper
    // bound is checked, so i must be zero or more.
    static Ref<NxSprite> slot(const Ref<NxTypedGroup<NxSprite>>& group, Int i) {
        return group->members && i < Int(group->members->size()) ? (*group->members)[i] : nullptr;
    }

    // The key of the sprite's graphic. It is the empty string when the object is no sprite, has no
    // graphic or the graphic has no key, so a failed path check prints a blank instead of
    // crashing.
    static std::string imageOf(const Ref<NxBasic>& basic) {
        auto sprite = std::dynamic_pointer_cast<NxSprite>(basic);
        return sprite && sprite->graphic ? sprite->graphic->key.value_or("") : "";
    }
};

} // namespace

// ---- chart to notes ----

TEST_F(PlayStateScene, ChartBecomesNotesInTimeOrder) {
    // Section 1 (player's): a right-lane hold of 2.5 steps at 300 ms, and an opponent note
    // (lane 5) at 100 ms. Section 2 (opponent's): a player note (lane 4) at 300 ms.
    sections("[[true, [[300, 3, 375], [100, 5, 0]]], [false, [[300, 4, 0]]]]");
    // Lanes 0 to 3 belong to the side the section names and 4 to 7 to the other one, with the lane
    // taken modulo 4. Lane 5 in the player's section is therefore the opponent's lane 1, and lane
    // 4 in the opponent's section is the player's lane 0.
    state->generateSong("test");

    EXPECT_EQ(state->curSong, "Test");
    EXPECT_TRUE(state->generatedMusic);
    EXPECT_TRUE(isMember(state->notes));
    // The group for notes on screen starts empty; everything generated waits in unspawnNotes.
    EXPECT_EQ(state->notes->length, 0);
    ASSERT_TRUE(state->vocals);
    // Unloaded (no voices here), it stays out of the list, where it would be handed out again.
    const bool listed = std::find(NxG::sound->list->members->begin(), NxG::sound->list->members->end(),
                                  state->vocals) != NxG::sound->list->members->end();
    EXPECT_EQ(listed, state->vocals->exists);

    const auto& notes = state->unspawnNotes;
    // Three heads and two pieces. A step lasts 375 / 2.5 = 150 ms and only whole steps get a
    // piece, so the hold at 300 ms yields pieces at 450 and 600 and the remaining half step yields
    // none.
    ASSERT_EQ(notes.size(), 5u);
    struct Expect {
        Float time;
        Int lane;
        Bool mustPress, sustain;
    } expected[] = {{100, 1, false, false},
                    {300, 3, true, false},
                    {300, 0, true, false},
                    {450, 3, true, true},
                    {600, 3, true, true}};
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(notes[i]->strumTime, expected[i].time);
        EXPECT_EQ(notes[i]->noteData, expected[i].lane);
        EXPECT_EQ(notes[i]->mustPress, expected[i].mustPress);
        EXPECT_EQ(notes[i]->isSustainNote, expected[i].sustain);
        EXPECT_EQ(notes[i]->scrollFactor->x, 0);
    }
    // The player's notes sit half the game further right, pieces centred on their head.
    const Ref<Note>& head = notes[1];
    // The base is x 50 with 112 pixels a lane, and 640 more for the player. The opponent's lane 1
    // lands at 162 and the player's lane 3 at 50 + 336 + 640 = 1026.
    EXPECT_EQ(notes[0]->x, 50 + 112 * 1);
    EXPECT_EQ(head->x, 50 + 112 * 3 + 640);
    EXPECT_EQ(notes[2]->x, 50 + 640);
    // A piece differs from its head in width, so the centres are compared and not the left edges,
    // with a tolerance for floating-point rounding.
    EXPECT_NEAR(notes[3]->x + notes[3]->width / 2, head->x + head->width / 2, 1e-9);

    // Links keep chart order: the hold, its pieces, then the opponent note, then section 2.
    EXPECT_EQ(head->get_prevNote(), head) << "the first note follows itself";
    EXPECT_EQ(notes[3]->get_prevNote(), head);
    EXPECT_EQ(notes[4]->get_prevNote(), notes[3]);
    EXPECT_EQ(notes[0]->get_prevNote(), notes[4]) << "sorted first, built fourth";
    EXPECT_EQ(notes[2]->get_prevNote(), notes[0]);
    EXPECT_TRUE(head->isParent);
    EXPECT_EQ(head->sustainLength, 375);
    // The head lists its pieces in time order and leaves itself out.
    EXPECT_EQ(head->children, (std::vector<Ref<Note>>{notes[3], notes[4]}));
    EXPECT_EQ(notes[3]->get_parent(), head);
    // spotInLine counts a hold's pieces from 0, so the second piece has 1.
    EXPECT_EQ(notes[4]->spotInLine, 1);
    // The comparison looks at strumTime alone: 100 against 300 gives -1, 300 against 300 gives 0
    // although the lanes differ, and 600 against 300 gives 1.
    EXPECT_EQ(state->sortByShit(notes[0], notes[1]), -1);
    EXPECT_EQ(state->sortByShit(notes[2], notes[1]), 0);
    EXPECT_EQ(state->sortByShit(notes[4], notes[1]), 1);
}

TEST_F(PlayStateScene, OptimisationBuildsOnlyThePlayersNotes) {
    PlayStateChangeables::Optimize = true;
    // One note of the four is the player's. Both in the opponent's section are dropped, the hold
    // along with its pieces, and so is lane 6 in the player's section, which crosses over to the
    // opponent. Lane 2 at 200 ms remains.
    sections("[[false, [[0, 1, 300], [50, 2, 0]]], [true, [[100, 6, 0], [200, 2, 0]]]]");
    state->generateSong("test");
    ASSERT_EQ(state->unspawnNotes.size(), 1u);
    EXPECT_EQ(state->unspawnNotes[0]->strumTime, 200);
    EXPECT_TRUE(state->unspawnNotes[0]->mustPress);
}

TEST_F(PlayStateScene, AnEndlessHoldRefusesTheChartBeforeBuildingIt) {
    // The first note is ordinary and the second holds for 1e12 ms, billions of steps. Having a
    // good note ahead of the bad one shows that the whole chart is measured before the first note
    // is made.
    sections("[[true, [[0, 1, 0], [100, 2, 1e12]]]]");
    try {
        state->generateSong("test");
        ADD_FAILURE() << "a chart of ten billion pieces was accepted";
    } catch (const rt::Error& e) {
        EXPECT_NE(std::string(e.what()).find("Chart refused"), std::string::npos) << e.what();
    }
    // The refusal leaves the state as it was: the ordinary note at 0 ms was not kept, and the song
    // does not count as generated.
    EXPECT_TRUE(state->unspawnNotes.empty());
    EXPECT_FALSE(state->generatedMusic);
}

TEST_F(PlayStateScene, OffsetFileBesideAStepChartDelaysTheNotes) {
    testsupport::TempDir charts;
    std::ofstream(charts.path() / "Song.sm") << "#TITLE:Song;";
    std::ofstream(charts.path() / "converted.json") << "{}";
    // The offset is read from the file's name; the content is empty.
    std::ofstream(charts.path() / "15.offset") << "";
    PlayState::isSM = true;
    PlayState::pathToSm = charts.path().string() + "/";
    // The player's saved offset adds to that of the file: 100 + 5 + 15 = 120 ms below, and 100 + 5
    // = 105 ms once the file is gone.
    NxG::save->data.set("offset", Float(5));
    sections("[[true, [[100, 0, 0]]]]");
    state->generateSong("test");
    EXPECT_EQ(PlayState::songOffset, 15);
    ASSERT_EQ(state->unspawnNotes.size(), 1u);
    EXPECT_EQ(state->unspawnNotes[0]->strumTime, 120);

    // Without an offset file the last song's offset does not carry over.
    fs::remove(charts.path() / "15.offset");
    // songOffset is static and still holds 15 here, so a new state shows that generateSong resets
    // it. Finding no offset file, it also leaves one named after the zero offset.
    auto next = make<PlayState>();
    next->generateSong("test");
    EXPECT_EQ(PlayState::songOffset, 0);
    EXPECT_EQ(next->unspawnNotes[0]->strumTime, 105);
    EXPECT_TRUE(display::SharedObject::waitForWrites()); // the save writer's thread makes it
    EXPECT_TRUE(fs::exists(charts.path() / "0.offset"));
    next->destroy();

    // A replay naming a folder without a step chart: no search, nothing written there.
    testsupport::TempDir elsewhere;
    PlayState::pathToSm = elsewhere.path().string();
    // A leftover value that has to be reset to 0 even though no folder search takes place.
    PlayState::songOffset = 9;
    auto third = make<PlayState>();
    third->generateSong("test");
    EXPECT_EQ(PlayState::songOffset, 0);
    // Waiting first makes the emptiness check meaningful, since a write still queued on the other
    // thread would otherwise turn up after it.
    EXPECT_TRUE(display::SharedObject::waitForWrites());
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    third->destroy();
}

TEST_F(PlayStateScene, NotesDroppedMidSongLeaveLiveLinks) {
    // A hold of 450 ms at 150 ms a step makes pieces at 150, 300 and 450, which with the two heads
    // gives five notes.
    sections("[[true, [[0, 0, 450], [100, 1, 0]]]]");
    state->generateSong("test");
    ASSERT_EQ(state->unspawnNotes.size(), 5u);
    // The head and its first piece are hit, destroyed and dropped, as the play would.
    std::vector<Ref<Note>> live;
    for (const Ref<Note>& note : state->unspawnNotes) {
        // Matches the head at 0 ms and the piece at 150 ms. The lane 1 note at 100 ms is early
        // enough too but belongs to no hold, so the lane test keeps it.
        if (note->strumTime <= 150 && note->noteData == 0) {
            note->destroy();
        } else {
            live.push_back(note);
        }
    }
    // Releases the list's hold on the destroyed notes; the updates below then run on notes whose
    // neighbours are gone.
    state->unspawnNotes = live;
    for (const Ref<Note>& note : live) {
        note->update(1.0 / 60);
        // The piece at 300 ms, whose parent was the head and whose previous note was the first
        // piece. Both links must read as null and not lead to a destroyed note.
        if (note->isSustainNote && note->spotInLine == 1) {
            EXPECT_EQ(note->get_parent(), nullptr);
            EXPECT_EQ(note->get_prevNote(), nullptr);
        }
    }
}

// ---- receptor rows ----

TEST_F(PlayStateScene, ReceptorsFadeInOneByOneInFreePlay) {
    // Row 0 is the opponent's and row 1 the player's. strumLineNotes collects both in call order,
    // which is why indexes 0 to 3 below are the opponent's.
    state->generateStaticArrows(0);
    state->generateStaticArrows(1);
    ASSERT_EQ(PlayState::cpuStrums->length, 4);
    ASSERT_EQ(PlayState::playerStrums->length, 4);
    ASSERT_EQ(PlayState::strumLineNotes->length, 8);
    for (Int i = 0; i < 8; ++i) {
        const auto& arrow = slot(PlayState::strumLineNotes, i);
        // The player's row begins at 50 + 640 = 690. Both rows start 10 pixels above the strum
        // line and fully transparent.
        EXPECT_EQ(arrow->x, (i < 4 ? 50 : 690) + 112 * (i % 4)) << i;
        EXPECT_EQ(arrow->ID, i % 4);
        EXPECT_EQ(arrow->y, 40);
        EXPECT_EQ(arrow->alpha, 0);
        EXPECT_EQ(animName(*arrow), "static");
        EXPECT_EQ(arrow->scrollFactor->x, 0);
    }
    // Lane i is in place and opaque 1.5 + 0.2 i seconds in, not a frame before.
    Float t = 0;
    // The tweens of all lanes run together, so t carries on from one lane to the next and is not
    // reset.
    for (Int lane = 0; lane < 4; ++lane) {
        const auto& arrow = slot(PlayState::playerStrums, lane);
        // Takes 120 Hz frames for as long as the next one still ends before the lane is due. For
        // lane 0 that is 179 frames, up to about 1.492 s; the 1e-9 stops rounding from letting in
        // the 180th, which would land on 1.5.
        for (; t + 1.0 / 120 < 1.5 + 0.2 * lane - 1e-9; t += 1.0 / 120)
            NxTween::globalManager->update(1.0 / 120);
        EXPECT_LT(arrow->alpha, 1) << lane;
        EXPECT_LT(arrow->y, 50) << lane;
        // Steps over the exact end by a microsecond, so rounding cannot leave the tween just short
        // of finished.
        NxTween::globalManager->update(1.5 + 0.2 * lane - t + 1e-6);
        t = 1.5 + 0.2 * lane + 1e-6;
        EXPECT_EQ(arrow->alpha, 1) << lane;
        EXPECT_DOUBLE_EQ(arrow->y, 50) << lane;
    }
    state->appearStaticArrows();
    EXPECT_EQ(slot(PlayState::cpuStrums, 3)->alpha, 1) << "the tween finished it, not appearStaticArrows";
}

TEST_F(PlayStateScene, ReceptorsWaitInStoryModeAndMoveWithTheStage) {
    PlayState::isStoryMode = true;
    state->generateStaticArrows(0);
    state->generateStaticArrows(1);
    // Well beyond the 2.1 s the last lane needs in free play. In story mode the receptors stand at
    // their final height from the start and stay invisible until appearStaticArrows shows them.
    NxTween::globalManager->update(5);
    for (Int i = 0; i < 8; ++i) {
        EXPECT_EQ(slot(PlayState::strumLineNotes, i)->alpha, 0);
        EXPECT_EQ(slot(PlayState::strumLineNotes, i)->y, 50);
    }
    state->appearStaticArrows();
    for (Int i = 0; i < 8; ++i)
        EXPECT_EQ(slot(PlayState::strumLineNotes, i)->alpha, 1);

    struct Case {
        const char* what;
        Bool optimize;
        const char* stage;
        // Either case moves the player's row 275 pixels left, from 690 to 415. Optimised play
        // leaves out the opponent's row altogether, while the endless stage keeps it.
        Int opponents;
    } cases[] = {{"optimised", true, "expo", 0}, {"on the endless stage", false, "endless", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // generateStaticArrows appends to these groups, so each case needs empty ones for its
        // counts to hold.
        PlayState::strumLineNotes = make<NxTypedGroup<NxSprite>>();
        PlayState::playerStrums = make<NxTypedGroup<NxSprite>>();
        PlayState::cpuStrums = make<NxTypedGroup<NxSprite>>();
        PlayStateChangeables::Optimize = c.optimize;
        PlayState::curStage = c.stage;
        state->generateStaticArrows(0);
        state->generateStaticArrows(1);
        EXPECT_EQ(PlayState::cpuStrums->length, c.opponents);
        EXPECT_EQ(PlayState::strumLineNotes->length, c.opponents + 4);
        for (Int i = 0; i < 4; ++i)
            EXPECT_EQ(slot(PlayState::playerStrums, i)->x, 415 + 112 * i);
    }
}

TEST_F(PlayStateScene, ReceptorsTakeTheNoteStyle) {
    struct Case {
        rt::Dynamic style;
        Int week;
        Bool pixel;
    } cases[] = {{"pixel", 0, true}, {nullptr, 6, true}, {"unknown", 6, false}, {nullptr, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style.toString());
        PlayState::playerStrums = make<NxTypedGroup<NxSprite>>();
        if (c.style.isNull())
            PlayState::SONG.asRecord().remove("noteStyle");
        else
            PlayState::SONG.set("noteStyle", c.style);
        PlayState::storyWeek = c.week;
        state->generateStaticArrows(1);
        const auto& up = slot(PlayState::playerStrums, 2);
        ASSERT_TRUE(up);
        if (c.pixel) {
            EXPECT_EQ(up->frameWidth, 17);
            // The pixel sheet is read in rows of four, one column per lane, so lane 2 uses frames
            // 2 + 4k: 6 and 10 for pressed, 14 and 18 for confirm.
            EXPECT_EQ(framesOf(*up, "confirm"), (std::vector<Int>{14, 18}));
            EXPECT_EQ(up->animation->getByName("confirm")->frameRate, 12) << "lane 2 confirms at 12 fps";
            EXPECT_EQ(slot(PlayState::playerStrums, 1)->animation->getByName("confirm")->frameRate, 24);
            EXPECT_EQ(framesOf(*up, "pressed"), (std::vector<Int>{6, 10}));
            EXPECT_FALSE(up->antialiasing);
        } else {
            EXPECT_NE(up->frameWidth, 17);
            EXPECT_FALSE(framesOf(*up, "confirm").empty());
            // "purple" is the first lane's colour, yet the normal receptor of lane 2 carries that
            // animation too.
            EXPECT_FALSE(framesOf(*up, "purple").empty());
            EXPECT_TRUE(up->antialiasing);
        }
        // Lane 2 of the player's row, 690 + 2 * 112, whichever style is used.
        EXPECT_EQ(up->x, 690 + 224);
    }
}

// ---- stage ----

TEST_F(PlayStateScene, StageByChartWeekAndSong) {
    struct Case {
        rt::Dynamic stage;
        Int week;
        const char* songKey;
        const char* built;
        const char* layerFolder;
    } cases[] = {
        {"expo-two", 0, "test", "expo-two", "expo/voca/"},
        {nullptr, 1, "endless", "endless", "expo/"},
        {nullptr, 1, "voca", "expo-two", "expo/voca/"},
        {nullptr, 1, "vude", "expo", "expo/"},
        {nullptr, 2, "test", "concert", "expo/"},
        {nullptr, 0, "test", "stage", "expo/"},
        {"limo", 1, "voca", "stage", "expo/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.built);
        if (c.stage.isNull())
            PlayState::SONG.asRecord().remove("stage");
        else
            PlayState::SONG.set("stage", c.stage);
        PlayState::storyWeek = c.week;
        // Layers are added to the state itself, so every case starts with an empty one; curStage
        // is static and is overwritten each time.
        auto built = make<PlayState>();
        built->buildStage(c.songKey);
        EXPECT_EQ(PlayState::curStage, c.built);
        EXPECT_EQ(built->defaultCamZoom, 0.8);
        ASSERT_GE(built->length, 6);
        const char* layers[] = {"nightsky",    "backlight", "concerttop",
                                "stadiumback", "speakers",  "mainstage"};
        // The first six members are the shared layers from back to front. Folder and file name are
        // matched as one string, so "expo/voca/nightsky.png" does not pass for
        // "expo/nightsky.png".
        for (Int i = 0; i < 6; ++i) {
            const Ref<NxBasic> layer = built->members->at(i);
            EXPECT_NE(imageOf(layer).find(std::string(c.layerFolder) + layers[i] + ".png"), std::string::npos)
                << imageOf(layer);
            EXPECT_FALSE(layer->active);
        }
        const std::string stage = c.built;
        EXPECT_EQ(built->length, stage == "concert" || stage == "endless" ? 7 : 6);
        // True for names that begin with "expo", that is "expo" and "expo-two". Their fiestaSalsa2
        // exists at this point but is not counted in the length, as addStageEffects adds it later.
        EXPECT_EQ(bool(built->fiestaSalsa2), stage.rfind("expo", 0) == 0);
        if (stage == "expo-two") {
            EXPECT_NE(imageOf(built->fiestaSalsa2).find("expo/voca/crowd"), std::string::npos);
        }
        built->destroy();
    }

    // Optimised: the stage of the play before stays, nothing is built.
    PlayStateChangeables::Optimize = true;
    // Set beforehand to a value the song would not give, so that an unchanged name proves
    // buildStage left it alone. The zoom likewise stays at a fresh state's 1.05 and not the
    // stage's 0.8.
    PlayState::curStage = "concert";
    auto optimised = make<PlayState>();
    optimised->buildStage("test");
    EXPECT_EQ(PlayState::curStage, "concert");
    EXPECT_EQ(optimised->defaultCamZoom, 1.05);
    EXPECT_EQ(optimised->length, 0);
    optimised->destroy();
}

TEST_F(PlayStateScene, ExpoEffectsShowForAMomentAboveTheCharacters) {
    NxG::save->data.set("distractions", true);
    struct Case {
        const char* song;
        Int week;
        const char* songKey;
        Bool hellStays;
    } cases[] = {{"Vude", 1, "vude", false}, {"Voca", 1, "voca", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        PlayState::storyWeek = c.week;
        auto built = make<PlayState>();
        built->buildStage(c.songKey);
        const Int layers = built->length;
        EXPECT_FALSE(isMember(built->fiestaSalsa2)) << "built, not added";
        built->addStageEffects();
        built->curSong = c.song;
        ASSERT_EQ(built->length, layers + 4);
        // The order in which they are added is the order they are drawn in, so bgblack covers the
        // other three while it is visible.
        const Ref<NxSprite> added[] = {built->fiestaSalsa2, built->light1, built->fiestaSalsa,
                                       built->bgblack};
        for (Int i = 0; i < 4; ++i) {
            EXPECT_EQ(built->members->at(layers + i), added[i]);
            EXPECT_TRUE(added[i]->visible);
        }
        // Two steps on either side of 0.1 s: at 0.05 the flash is still up, and at 0.101 it has
        // been hidden.
        NxTimer::globalManager->update(0.05);
        EXPECT_TRUE(built->fiestaSalsa->visible);
        NxTimer::globalManager->update(0.051);
        EXPECT_TRUE(built->fiestaSalsa2->visible) << "the crowd stays";
        EXPECT_FALSE(built->fiestaSalsa->visible);
        EXPECT_FALSE(built->bgblack->visible);
        // light1 goes with the flash in "Vude" but stays on in "Voca".
        EXPECT_EQ(built->light1->visible, c.hellStays);
        built->destroy();
    }

    // With distractions off the sprites exist but are never added.
    NxG::save->data.set("distractions", false);
    PlayState::storyWeek = 1;
    auto quiet = make<PlayState>();
    quiet->buildStage("vude");
    const Int layers = quiet->length;
    quiet->addStageEffects();
    EXPECT_EQ(quiet->length, layers);
    NxTimer::globalManager->update(0.2);
    quiet->destroy();
}
