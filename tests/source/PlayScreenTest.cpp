// The play screen entered from the hand-over statics on generated charts: the scene's layering
// and cameras, the play options, the construction cases of particular songs, the countdown and
// the song start, the frame update and the pause hooks, and the alternative pause screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nexus/NxSubState.h"
#include "nexus/addons/effects/NxTrail.h"
#include "nexus/animation/NxAnimation.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/math/NxPoint.h"
#include "nexus/math/NxRandom.h"
#include "platform/display/Assets.h"
#include "runtime/Error.h"
#include "source/AltPauseState.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/CoolUtil.h"
#include "source/Event.h"
#include "source/GameOverSubstate.h"
#include "source/HealthIcon.h"
#include "source/Note.h"
#include "source/PauseSubState.h"
#include "source/Replay.h"
#include "source/smTools/SMFile.h"
#include "source/smTools/SMHeader.h"
#include "tests/source/PlayScreenFixture.h"
#include "tests/support/ScriptedAudio.h"
#include "tests/support/TempDir.h"

namespace {

// Key codes in the form press() and the headless keyDown and keyUp take them; the tests below send
// them by these names.
constexpr int kEscape = 27, kR = 82, kLeft = 37, kRight = 39, kEnter = 13;

// Appends one row of time in ms, lane and length to a section the chart must already have.
// addNote(chart, 1, 3000, 2) puts [3000, 2, 0] into the second section; the order of the three
// values is the row's format.
void addNote(rt::Dynamic& chart, Int section, Float time, Int lane, Float length = 0) {
    rt::Dynamic entry = rt::Dynamic::array();
    entry.push(time);
    entry.push(lane);
    entry.push(length);
    chart.get("notes").at(size_t(section)).get("sectionNotes").push(entry);
}

// Gives an empty string when no animation is current, so a comparison with a name fails cleanly
// instead of reading through a null pointer.
std::string animOf(const NxSprite& sprite) {
    return sprite.animation->_curAnim ? sprite.animation->get_name().value_or("") : "";
}

} // namespace

// Adds nothing to the fixture and only gives these tests a suite name; PlayScreenUpdate below
// derives from the same fixture and adds helpers for a running song.
class PlayScreen : public PlayScreenFixture {};

// ---- scene ----

// "loaded vocals" is told when the voices are there, as the song starts, and never for a song
// without its Voices.ogg.
TEST_F(PlayScreen, TheLogSaysTheVocalsLoadedOnlyWhenTheyDid) {
    // Registers an instrumental for "voiceless" that borrows the tutorial's file. No Voices.ogg is
    // registered beside it, which is the one difference the two rows need.
    display::Assets::getLibrary("songs")->add("assets/songs/voiceless/Inst.ogg",
                                              "assets/songs/tutorial/Inst.ogg", display::AssetType::SOUND);
    const struct Case {
        const char* song;
        bool voices;
    } cases[] = {{"Tutorial", true}, {"Voiceless", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        std::vector<std::string> lines;
        // The sink holds a reference to this row's lines, so the previous one has to be back in
        // place before lines goes out of scope.
        const rt::TraceSink previous =
            rt::setTraceSink([&lines](const std::string& line) { lines.push_back(line); });
        rt::Dynamic chart = emptyChart(c.song);
        // Both charts ask for voices, so only the presence of the sound can make the log differ.
        chart.set("needsVoices", true);
        PlayState::SONG = chart;
        Ref<PlayState> state = enter();
        // The bound of 2,000 frames turns a countdown that never ends into a failed check rather
        // than a hang.
        for (int i = 0; i < 2000 && state && !state->songStarted; ++i)
            frame();
        // Restored ahead of the ASSERT below, which returns from the test on failure and would
        // otherwise leave a sink pointing at a dead vector.
        rt::setTraceSink(previous);
        ASSERT_TRUE(state && state->songStarted);
        // Counts the matching lines rather than looking for one, so a message logged twice fails
        // as well.
        const auto told = [&lines](const std::string& text) {
            return std::count_if(lines.begin(), lines.end(), [&text](const std::string& line) {
                return line.find(text) != std::string::npos;
            });
        };
        EXPECT_EQ(told(": loaded vocals"), c.voices ? 1 : 0);
    }
}

TEST_F(PlayScreen, SceneLayersWorldUnderHudOnBothCameras) {
    struct Case {
        const char* song;
        Int week;
        const char* stage;
        bool opponent;
    };
    // The first three rows cover stages with an opponent; "endless" is the row without one, which
    // changes the draw order, the number of receptors and the place of the lyrics.
    for (const Case& c : {Case{"tutorial", 0, "stage", true}, Case{"vude", 1, "expo", true},
                          Case{"voca", 1, "expo-two", true}, Case{"endless", 1, "endless", false}}) {
        SCOPED_TRACE(c.song);
        handOver(c.song, c.week);
        Ref<PlayState> state = enter();
        ASSERT_TRUE(state);
        EXPECT_EQ(PlayState::curStage, c.stage);
        EXPECT_EQ(NxG::cameras->list->size(), 2u);
        EXPECT_EQ(NxG::cameras->list->at(0), state->camGame);
        EXPECT_EQ(NxG::cameras->list->at(1), state->camHUD);
        // With camGame as the sole default, an object without a camera list of its own belongs to
        // the world; HUD objects have to be given camHUD explicitly.
        ASSERT_EQ(NxG::cameras->defaults->size(), 1u);
        EXPECT_EQ(NxG::cameras->defaults->at(0), state->camGame);
        // The shift binds tighter than the mask, so this takes the top byte, the alpha. It has to
        // be 0, or the HUD camera's background would cover the world drawn before it.
        EXPECT_EQ(NxColor(state->camHUD->bgColor).value >> 24 & 0xFF, 0);

        // Draw order: the world, then the HUD in the order the scene builds it.
        std::vector<Ref<NxBasic>> order{PlayState::gf};
        if (c.opponent) order.push_back(PlayState::dad);
        order.insert(order.end(),
                     {PlayState::boyfriend, state->perfect, state->start, PlayState::strumLineNotes,
                      state->notes, state->healthBarBG, state->healthBar, state->scoreTxt, state->iconP1,
                      state->iconP2, state->lyrics});
        // slotOf is negative for an object that is not in the scene, so starting at -1 makes the
        // strictly rising check catch a missing object as well as a misplaced one.
        Int last = -1;
        for (size_t i = 0; i < order.size(); ++i) {
            const Int slot = slotOf(*state, order[i]);
            EXPECT_GT(slot, last) << "object " << i;
            last = slot;
        }
        EXPECT_EQ(slotOf(*state, PlayState::dad) >= 0, c.opponent);
        // Four receptors a side: 8 with an opponent, 4 when the player is alone.
        EXPECT_EQ(PlayState::strumLineNotes->length, c.opponent ? 8 : 4);

        for (const Ref<NxBasic>& hud : std::vector<Ref<NxBasic>>{
                 PlayState::strumLineNotes, state->notes, state->healthBar, state->healthBarBG, state->iconP1,
                 state->iconP2, state->scoreTxt, state->perfect, state->start})
            EXPECT_TRUE(onHud(hud, state->camHUD));
        for (const Ref<NxBasic>& world : std::vector<Ref<NxBasic>>{PlayState::gf, PlayState::boyfriend})
            EXPECT_FALSE(world->_cameras);
        // The endless lyric line is a HUD object 450 px lower; elsewhere it stays on the world.
        EXPECT_EQ(onHud(state->lyrics, state->camHUD), !c.opponent);
        EXPECT_EQ(state->lyrics->y, c.opponent ? 100 : 550);
        EXPECT_TRUE(state->startingSong);
        EXPECT_TRUE(state->startedCountdown) << "free play counts down at once";
    }
}

TEST_F(PlayScreen, DownscrollMovesTheHud) {
    struct Case {
        bool downscroll;
        Float strumLine, healthBarBG, songPosBG, noticeOffset;
    };
    // The last column is an offset from the health bar's background, not a position: the notice is
    // expected at 648 - 100 = 548 in upscroll and at 50 + 100 = 150 in downscroll.
    for (const Case& c : {Case{false, 50, 648, 10, -100}, Case{true, 555, 50, 693, 100}}) {
        SCOPED_TRACE(c.downscroll);
        // The options go into the save before enter(), because the layout checked below is already
        // fixed when the screen has been built.
        NxG::save->data.set("downscroll", c.downscroll);
        NxG::save->data.set("songPosition", true);
        NxG::save->data.set("botplay", true);
        handOver("tutorial", 0);
        Ref<PlayState> state = enter();
        EXPECT_EQ(state->strumLine->y, c.strumLine);
        EXPECT_EQ(state->healthBarBG->y, c.healthBarBG);
        ASSERT_TRUE(PlayState::songPosBG);
        EXPECT_EQ(PlayState::songPosBG->y, c.songPosBG);
        EXPECT_TRUE(onHud(PlayState::songPosBar, state->camHUD));
        EXPECT_EQ(state->botPlayState->y, c.healthBarBG + c.noticeOffset);
        EXPECT_GE(slotOf(*state, state->botPlayState), 0);
        EXPECT_FALSE(state->botPlayState->_cameras) << "BOTPLAY keeps the default cameras";
        // The replay text is not in the scene here, as this is no replay; the replay row of the
        // next test covers the other case.
        EXPECT_LT(slotOf(*state, state->replayTxt), 0);
    }
}

TEST_F(PlayScreen, PlayOptionsShapeTheScene) {
    struct Case {
        const char* name;
        const char* setting;
        bool replay;
        bool optimize, botPlay, downscroll, replayShown, botPlayShown, stageBuilt;
    };
    // The replay row saves no option, yet expects botPlay and downscroll on: the first comes with
    // playing a record, the second from the record itself. Its BOTPLAY notice stays hidden, and
    // the replay text is shown in its place.
    for (const Case& c : {
             Case{"plain", nullptr, false, false, false, false, false, false, true},
             Case{"optimize", "optimize", false, true, false, false, false, false, false},
             Case{"botplay", "botplay", false, false, true, false, false, true, true},
             Case{"replay", nullptr, true, false, true, true, true, false, true},
         }) {
        SCOPED_TRACE(c.name);
        // The save outlives a row, so both options are cleared first; without this the optimize
        // row would still be in force for the botplay row.
        NxG::save->data.set("optimize", false);
        NxG::save->data.set("botplay", false);
        if (c.setting) NxG::save->data.set(c.setting, true);
        PlayState::loadRep = c.replay;
        if (c.replay) {
            // The record carries values that differ from the plain rows, so the checks on
            // safeFrames (5) and on the receptor line (555, its downscroll height) show that they
            // came from the record.
            PlayState::rep = make<Replay>("na");
            PlayState::rep->replay.set("isDownscroll", true);
            PlayState::rep->replay.set("sf", Int(5));
        }
        // A marker no stage uses as its name: it survives only if the stage building is skipped,
        // which is what the optimize row checks.
        PlayState::curStage = "before";
        handOver("vude", 1);
        Ref<PlayState> state = enter();
        EXPECT_EQ(PlayStateChangeables::Optimize, c.optimize);
        EXPECT_EQ(PlayStateChangeables::botPlay, c.botPlay);
        EXPECT_EQ(PlayStateChangeables::useDownscroll, c.downscroll);
        EXPECT_EQ(slotOf(*state, state->replayTxt) >= 0, c.replayShown);
        EXPECT_EQ(slotOf(*state, state->botPlayState) >= 0, c.botPlayShown);
        if (c.replayShown) {
            EXPECT_TRUE(onHud(state->replayTxt, state->camHUD));
        }
        // The two overlay sprites come with the stage, so under optimisation the pointers
        // themselves are null, not merely absent from the scene.
        EXPECT_EQ(bool(state->perfect), c.stageBuilt);
        EXPECT_EQ(bool(state->start), c.stageBuilt);
        EXPECT_EQ(slotOf(*state, PlayState::gf) >= 0, c.stageBuilt) << "characters built but not shown";
        EXPECT_TRUE(PlayState::gf && PlayState::dad && PlayState::boyfriend);
        EXPECT_EQ(PlayState::strumLineNotes->length, c.optimize ? 4 : 8);
        if (c.optimize) {
            EXPECT_EQ(PlayState::curStage, "before") << "the stage is left as it was";
        }
        if (c.replay) {
            EXPECT_EQ(PlayStateChangeables::safeFrames, 5);
            EXPECT_EQ(state->strumLine->y, 555);
        } else {
            EXPECT_TRUE(PlayState::rep) << "a new record for this play";
        }
        // These are statics and outlast the screen. Clearing rep also keeps the next row's check
        // for a new record from passing on an old one.
        PlayState::loadRep = false;
        PlayState::rep = nullptr;
    }
}

TEST_F(PlayScreen, ConstructionCasesOfParticularSongs) {
    // A song with a script builds the full stage even when optimisation is on.
    {
        // The folder matches the song name with its blank turned into a hyphen and in lower case:
        // "Script Check" becomes script-check.
        const std::filesystem::path folder = "assets/data/script-check";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "modchart.lua") << "-- nothing\n";
        NxG::save->data.set("optimize", true);
        PlayState::SONG = emptyChart("Script Check", 2);
        Ref<PlayState> state = enter();
        // The script is only needed while the screen is built; the folder goes before the checks
        // so that it does not stay behind in the assets.
        std::filesystem::remove_all(folder);
        EXPECT_TRUE(state->executeModchart);
        EXPECT_FALSE(PlayStateChangeables::Optimize);
        EXPECT_GE(slotOf(*state, PlayState::gf), 0);
        // Optimisation is switched off again because the blocks below look for characters and a
        // trail in the scene.
        NxG::save->data.set("optimize", false);
    }
    // Blanks first, then lower case, then the rename.
    {
        PlayState::SONG = emptyChart("Dad Duel", 2);
        Ref<PlayState> state = enter();
        // The dialogue is picked by the rewritten song name, so getting these three lines shows
        // that every step of the rewriting took place in order.
        EXPECT_EQ(state->dialogue,
                  (std::vector<std::string>{"back again, are you?", "Beat me this time...",
                                            "and I might even CONSIDER\ncalling it a draw!"}));
    }
    // Without events: one tempo event and one open segment.
    {
        PlayState::SONG = emptyChart("Plain", 2);
        Ref<PlayState> state = enter();
        frames(5); // the segments are rebuilt on the fifth step
        rt::Dynamic events = PlayState::SONG.get("eventObjects");
        ASSERT_EQ(events.size(), 1u);
        // The cast gives null for a plain record, so this also checks that the entry in the chart
        // is a real Event object.
        Ref<Event> init = events.at(0).as<Event>();
        ASSERT_TRUE(init);
        EXPECT_EQ(init->name, "Init BPM");
        EXPECT_EQ(init->type, "BPM Change");
        EXPECT_EQ(init->position, 0);
        ASSERT_EQ(TimingStruct::AllTimings.size(), 1u);
        EXPECT_TRUE(std::isinf(TimingStruct::AllTimings[0]->endBeat));
        EXPECT_EQ(TimingStruct::AllTimings[0]->bpm, 100);
    }
    // Two tempo events: the first segment closes after 16 beats at 120, 8 s.
    {
        PlayState::SONG = emptyChart("Tempo", 2);
        rt::Dynamic events = rt::Dynamic::array();
        // Each pair is a position in beats and a tempo. At 120 BPM a beat lasts 0.5 s, so 16 beats
        // take 16 * 60 / 120 = 8 s, and the second segment starts at that time.
        for (auto [position, bpm] : {std::pair{0, 120}, std::pair{16, 60}}) {
            rt::Dynamic event = rt::Dynamic::record();
            event.set("name", "change");
            event.set("position", Int(position));
            event.set("value", Int(bpm));
            event.set("type", "BPM Change");
            events.push(event);
        }
        PlayState::SONG.set("eventObjects", events);
        Ref<PlayState> state = enter();
        frames(5);
        ASSERT_EQ(TimingStruct::AllTimings.size(), 2u);
        EXPECT_EQ(TimingStruct::AllTimings[0]->endBeat, 16);
        EXPECT_DOUBLE_EQ(TimingStruct::AllTimings[0]->length, 8);
        EXPECT_DOUBLE_EQ(TimingStruct::AllTimings[1]->startTime, 8);
        // The events went in as plain records; by now the chart holds Event objects in their
        // place.
        EXPECT_TRUE(PlayState::SONG.get("eventObjects").at(1).as<Event>());
    }
    // The spirit without distractions: moved, but no trail.
    for (bool distractions : {true, false}) {
        SCOPED_TRACE(distractions);
        NxG::save->data.set("distractions", distractions);
        PlayState::SONG = emptyChart("Spirit", 2, "spirit");
        Ref<PlayState> state = enter();
        // The position, -50 and 292, is the same in both rows: the option decides about the trail
        // and must not touch the placement.
        EXPECT_EQ(PlayState::dad->x, 100 - 150);
        EXPECT_EQ(PlayState::dad->y, 100 + 100 + 92) << "on the stage";
        // The trail is looked for by type among the scene's members.
        bool trail = false;
        state->forEach(
            [&](const Ref<NxBasic>& member) { trail |= bool(std::dynamic_pointer_cast<NxTrail>(member)); });
        EXPECT_EQ(trail, distractions);
        EXPECT_LT(slotOf(*state, PlayState::gf), slotOf(*state, PlayState::dad));
    }
    // "Endless" reads its lyrics from the pack's data folder.
    {
        PlayState::SONG = emptyChart("Endless", 2);
        Ref<PlayState> state = enter();
        // The expected lines are read from the same file with the game's own reader, so editing
        // the lyrics does not break the test. The check for emptiness keeps two empty lists from
        // counting as a match.
        const std::vector<std::string> lines =
            CoolUtil::coolTextFile("assets/data/endless/endlessLyrics.txt");
        ASSERT_FALSE(lines.empty()) << "the pack's lyrics";
        EXPECT_EQ(state->lyricsArray, lines);
    }
    // The next story song goes on from where the camera was.
    {
        // The static hands the follow point from one screen to the next. The new screen has to
        // take over this very object, clear the static so that it is used once, and add the object
        // to its scene.
        auto follow = make<NxObject>(1234, 567, 1, 1);
        PlayState::prevCamFollow = follow;
        PlayState::SONG = emptyChart("Next", 2);
        Ref<PlayState> state = enter();
        EXPECT_EQ(state->camFollow, follow);
        EXPECT_FALSE(PlayState::prevCamFollow);
        EXPECT_GE(slotOf(*state, follow), 0);
    }
}

// ---- countdown and song start ----

TEST_F(PlayScreen, CountdownTicksFiveBeatsAndShowsThreeImages) {
    PlayState::SONG = emptyChart("Infinite", 8);
    Ref<PlayState> state = enter();
    const Float crochet = Conductor::crochet; // 600 ms at 100 BPM
    EXPECT_EQ(animOf(*state->start), "Secret");
    EXPECT_TRUE(state->start->visible);

    std::vector<std::pair<Int, Ref<NxSprite>>> images; // tick, image shown
    Int ticks = 0;
    const double startedAt = now;
    // The ticks are due at 600, 1200, 1800, 2400 and 3000 ms; running to 3600 ms leaves room for a
    // wrong sixth tick to show up.
    while (now - startedAt < 6 * crochet) {
        // The counter and the member list are taken before the frame, so that afterwards a tick
        // shows as a changed counter and its image as a member that was not there before.
        const Int before = state->countdownCounter;
        std::vector<Ref<NxBasic>> members(state->members->begin(), state->members->end());
        frame();
        if (state->countdownCounter == before) continue;
        ++ticks;
        // A tick can only be seen at the end of a frame, so it may come up to one frame after its
        // due time.
        EXPECT_NEAR(now - startedAt, ticks * crochet, kFrame + 1) << "tick " << ticks;
        for (const Ref<NxBasic>& member : *state->members) {
            auto shown = std::dynamic_pointer_cast<NxSprite>(member);
            // Tagged with the counter's value before the tick: the first tick is number 0 and
            // shows nothing, which leaves 1, 2 and 3 for the images.
            if (shown && std::find(members.begin(), members.end(), member) == members.end())
                images.push_back({before, shown});
        }
    }
    EXPECT_EQ(ticks, 5);
    EXPECT_TRUE(state->startTimer->finished);
    ASSERT_EQ(images.size(), 3u);
    for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].first, Int(i + 1)) << "ready, set and go on ticks 1 to 3";
        const Ref<NxSprite>& image = images[i].second;
        // Centred on the 720 px high screen and then 100 px lower.
        EXPECT_NEAR(image->y, (720 - image->height) / 2 + 100, 1);
        EXPECT_LT(slotOf(*state, image), 0) << "gone after its beat";
    }
    EXPECT_TRUE(state->songStarted);
    EXPECT_GE(Conductor::songPosition, 0);

    // The title card has slid in after 0.2 s and goes out after 3 s.
    EXPECT_LT(slotOf(*state, state->start), 0);
}

TEST_F(PlayScreen, TitleCardSlidesInThenOut) {
    PlayState::SONG = emptyChart("Tutorial", 8);
    Ref<PlayState> state = enter();
    EXPECT_EQ(animOf(*state->start), "Tutorial");
    const Float startX = state->start->x;
    // The waits add up: this one ends at 150 ms, before the 0.2 s delay is over, and the next at
    // 800 ms, when the card has come to rest at 0.
    runFor(150);
    EXPECT_EQ(state->start->x, startX) << "waits 0.2 s";
    runFor(650);
    EXPECT_EQ(state->start->x, 0);
    EXPECT_EQ(state->start->alpha, 1);
    // Now at 3100 ms the card is still in the scene; 700 ms later, at 3800 ms, it has slid out to
    // x = 100 and been removed.
    runFor(2300);
    EXPECT_GE(slotOf(*state, state->start), 0);
    runFor(700);
    EXPECT_LT(slotOf(*state, state->start), 0);
    EXPECT_NEAR(state->start->x, 100, 1e-9);
}

// The card names the song: a song the cards do not know (one an author added) shows none.
TEST_F(PlayScreen, TheTitleCardIsTheSongsOwnOrNone) {
    const struct {
        const char* song;
        const char* card; // "" for none
    } cases[] = {{"Vude", "Vude"}, {"Infinite", "Secret"}, {"Paper Kite", ""}, {"Tutorial2", ""}};
    // "Tutorial2" begins with the name of a known card, so it would show one if names were
    // compared only by their beginning.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.song);
        PlayState::SONG = emptyChart(c.song, 8);
        Ref<PlayState> state = enter();
        // The sprite exists for unknown songs too; only its visibility tells whether there is a
        // card.
        ASSERT_TRUE(state->start);
        runFor(800);
        EXPECT_EQ(state->start->visible, *c.card != 0);
        if (*c.card) {
            EXPECT_EQ(animOf(*state->start), c.card);
        }
    }
}

TEST_F(PlayScreen, StartFromALaterTime) {
    handOver("tutorial", 0);
    // Splits the chart three ways: notes at or before 10000 ms are dropped, those up to 3500 ms
    // ahead are placed at once, and those from 13500 ms on wait in unspawnNotes.
    PlayState::startTime = 10000;
    Ref<PlayState> state = enter();
    // Checked as create left them (one frame has run the note pass since).
    for (const Ref<Note>& note : state->unspawnNotes)
        EXPECT_GE(note->strumTime, 13500);
    // Without a live note the loop below would check nothing and still pass.
    ASSERT_GT(state->notes->length, 0);
    state->notes->forEach([](const Ref<Note>& note) {
        EXPECT_GT(note->strumTime, 10000);
        EXPECT_LT(note->strumTime, 13500);
    });
    // The placement rule on a small list: at the start time dropped, ahead placed, later kept.
    {
        std::vector<Ref<Note>> list;
        for (Float time : {Float(10000), Float(12000), Float(13600)}) {
            auto note = make<Note>(time, 1);
            // Makes it a player's note, so that its height is measured from playerStrums and can
            // be compared with that receptor below.
            note->mustPress = true;
            list.push_back(note);
        }
        // The real list is set aside during the small case and put back after it, because the same
        // screen goes on to play the song.
        const std::vector<Ref<Note>> kept = state->unspawnNotes;
        state->unspawnNotes = list;
        state->placeNotesFromStartTime();
        ASSERT_EQ(state->unspawnNotes.size(), 1u);
        EXPECT_EQ(state->unspawnNotes[0], list[2]);
        // The placed note was added last, so it sits in the last used slot of the live group.
        EXPECT_EQ(state->notes->members->at(size_t(state->notes->length - 1)), list[1]);
        const Float receptorY = PlayState::playerStrums->members->at(1)->y;
        // For the note at 12000 ms the distance is 0.45 * (10000 - 12000) * 1.5 = -1350 px from
        // the receptor, and the note's own offset is taken off after that.
        EXPECT_DOUBLE_EQ(list[1]->y, receptorY + 0.45 * (10000 - 12000) * 1.5 - list[1]->noteYOff);
        state->notes->remove(list[1], true);
        state->unspawnNotes = kept;
    }

    // Five beats of countdown, then 50 ms of song; that is why the times below may differ from
    // 10000 by up to 60 ms.
    runFor(5 * Conductor::crochet + 50);
    ASSERT_TRUE(state->songStarted);
    ASSERT_TRUE(NxG::sound->music);
    EXPECT_NEAR(NxG::sound->music->get_time(), 10000, 60);
    EXPECT_NEAR(state->vocals->get_time(), 10000, 60);
    EXPECT_NEAR(Conductor::songPosition, 10000, 60);
    EXPECT_EQ(PlayState::startTime, 0) << "a restart begins at 0";
}

// ---- frame update ----

class PlayScreenUpdate : public PlayScreenFixture {
protected:
    // Enters the chart and runs the countdown until the song has started.
    Ref<PlayState> started(const rt::Dynamic& chart) {
        PlayState::SONG = chart;
        Ref<PlayState> state = enter();
        for (int i = 0; i < 4000 && !state->songStarted; ++i)
            frame();
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one. A caller therefore gets the state even when the countdown did
        // not end.
        EXPECT_TRUE(state->songStarted) << "the countdown ends within 4,000 frames";
        return state;
    }
    // The next step runs with the clock at beat b (the beat state reads it first).
    void atBeat(Int b) { Conductor::songPosition = b * Conductor::crochet + 1; }
};

TEST_F(PlayScreenUpdate, OpponentSingsOneStepLateAndNotesDueTogetherSpawnTogether) {
    rt::Dynamic chart = emptyChart("Test", 4);
    // At 600 ms a beat a section of four beats lasts 2400 ms, so 3000 ms falls in section 1 (2400
    // to 4800) and 6000 ms in section 2 (4800 to 7200).
    addNote(chart, 1, 3000, 2); // the opponent's up
    addNote(chart, 2, 6000, 4); // two of the player's at one time
    addNote(chart, 2, 6000, 5);
    PlayState::SONG = chart;
    Ref<PlayState> state = enter();
    // Nobody hits the player's notes here, and running out of health would end the play before the
    // clock reaches 6500.
    state->cannotDie = true;
    Ref<Note> opponent, first, second;
    for (const Ref<Note>& note : state->unspawnNotes) {
        if (!note->mustPress)
            opponent = note;
        else if (!first)
            first = note;
        else
            second = note;
    }
    ASSERT_TRUE(opponent && first && second);

    Int step = 0, sungAt = -1, firstAt = -1, secondAt = -1;
    std::string sungAs;
    std::vector<Float> clockBefore;
    // Live means being in the group of notes on screen, as against still waiting in unspawnNotes.
    auto live = [&](const Ref<Note>& note) {
        return std::find(state->notes->members->begin(), state->notes->members->end(), note) !=
               state->notes->members->end();
    };
    while (Conductor::songPosition < 6500 && step < 4000) {
        // Entry n - 1 is the clock as frame n found it, since step is raised only after the frame.
        clockBefore.push_back(Conductor::songPosition);
        frame();
        ++step;
        // The opponent's note ceases to exist when it is sung, so the animation is read in that
        // same step, before a later one can replace it.
        if (sungAt < 0 && !opponent->exists) {
            sungAt = step;
            sungAs = animOf(*PlayState::dad);
        }
        if (firstAt < 0 && live(first)) firstAt = step;
        if (secondAt < 0 && live(second)) secondAt = step;
    }
    ASSERT_GE(Conductor::songPosition, 6500) << "the song advances";
    // Must be past the first step, because the check two lines down indexes with sungAt - 2.
    ASSERT_GT(sungAt, 1);
    EXPECT_GE(clockBefore[size_t(sungAt - 1)], 3000) << "its own update saw the clock reach it";
    EXPECT_LT(clockBefore[size_t(sungAt - 2)], 3000) << "the step before it had not";
    EXPECT_EQ(sungAs, "singUP");
    ASSERT_GT(firstAt, 0);
    EXPECT_EQ(secondAt, firstAt) << "one step takes every note due, not one a step";
}

TEST_F(PlayScreenUpdate, HealthDeathAndTheResetKey) {
    Ref<PlayState> state = started(emptyChart("Test", 4));
    // Above the upper limit of 2, so one frame has to bring it back to exactly 2.
    state->health = 2.5;
    frame();
    EXPECT_EQ(state->health, 2);

    struct Case {
        const char* name;
        bool byKey;
    };
    // Both ways of dying have to end in the same state. Each gets a fresh play, as the first
    // leaves its screen paused under the game over.
    for (const Case& c : {Case{"health 0", false}, Case{"R", true}}) {
        SCOPED_TRACE(c.name);
        Ref<PlayState> play = started(emptyChart("Test", 4));
        if (c.byKey)
            press(kR);
        else
            play->health = 0;
        frames(2);
        EXPECT_TRUE(std::dynamic_pointer_cast<GameOverSubstate>(play->subState));
        EXPECT_TRUE(PlayState::boyfriend->stunned);
        EXPECT_TRUE(play->paused);
        EXPECT_FALSE(play->persistentUpdate);
    }
}

TEST_F(PlayScreenUpdate, ZoomHoldsOnChosenBeats) {
    struct Case {
        const char* song;
        Int beat;
        bool zooming;
    };
    // The rows sit on both sides of a change: for "Zuvovidur" zooming is off at 196 and 263 but on
    // at 195 and 264, and for "Vude" it comes back at 496.
    for (const Case& c : {Case{"Zuvovidur", 195, true}, Case{"Zuvovidur", 196, false},
                          Case{"Zuvovidur", 263, false}, Case{"Zuvovidur", 264, true},
                          Case{"Vude", 494, false}, Case{"Vude", 495, false}, Case{"Vude", 496, true}}) {
        SCOPED_TRACE(testing::Message() << c.song << " " << c.beat);
        Ref<PlayState> state = started(emptyChart(c.song, 2));
        // The chart is only two sections long, but the clock can be set anywhere: beat 195 becomes
        // 195 * 600 + 1 = 117001 ms. The extra millisecond keeps rounding from landing in the beat
        // before.
        atBeat(c.beat);
        frame();
        // Confirms the jump first, so that a wrong beat is not mistaken for a wrong zoom.
        EXPECT_EQ(state->curBeat, c.beat);
        EXPECT_EQ(state->camZooming, c.zooming);
    }
}

TEST_F(PlayScreenUpdate, CameraFollowsTheSingersSection) {
    handOver("endless", 1);
    Ref<PlayState> state = started(PlayState::SONG);
    rt::Dynamic sections = PlayState::SONG.get("notes");
    // The first section of each side is searched for in the chart, so the test does not depend on
    // who begins.
    Int player = -1, opponent = -1;
    for (size_t i = 0; i < sections.size(); ++i) {
        if (sections.at(i).get("mustHitSection").toBool()) {
            if (player < 0) player = Int(i);
        } else if (opponent < 0) {
            opponent = Int(i);
        }
    }
    ASSERT_GE(player, 0);
    ASSERT_GE(opponent, 0);
    // One pooled point serves both measurements and is given back at the end.
    NxPoint* mid = NxPoint::get();

    // Four beats make a section, so this is the second beat of it; section 3, for example, gives
    // beat 13.
    atBeat(player * 4 + 1);
    frame();
    PlayState::boyfriend->getMidpoint(mid);
    EXPECT_EQ(state->camFollow->x, mid->y + 100) << "the endless camera takes the player's y";

    atBeat(opponent * 4 + 1);
    frame();
    PlayState::dad->getMidpoint(mid);
    EXPECT_EQ(state->camFollow->x, mid->x + 150);
    EXPECT_EQ(state->camFollow->y, mid->y - 100);
    mid->put();
}

TEST_F(PlayScreenUpdate, GirlfriendCheersOnTheTable) {
    struct Case {
        const char* song;
        Int beat;
        bool cheer, armedAfter;
    };
    // There are three outcomes. On a listed beat she cheers and the flag ends up set; on another
    // beat within the range, such as "Bobbin" 8, the flag is cleared; outside it, such as "Bobbin"
    // 130, the flag stays as it was.
    for (const Case& c :
         {Case{"Bobbin", 7, true, true}, Case{"Bobbin", 8, false, false}, Case{"Bobbin", 130, false, true},
          Case{"Blasted", 34, true, true}, Case{"Blasted", 94, false, true}, Case{"Cocoa", 143, true, true},
          Case{"Eggnog", 111, false, true}, Case{"Metro Nice", 184, false, true},
          Case{"Metro Nice", 200, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.song << " " << c.beat);
        Ref<PlayState> state = started(emptyChart(c.song, 64));
        ASSERT_TRUE(state->allowedToHeadbang);
        // Armed or not before the beat, as the rows need it: out-of-range beats keep it.
        state->triggeredAlready = !c.cheer;
        // A known animation to start from, so that "cheer" can only come from the beat under test.
        PlayState::gf->playAnim("danceLeft");
        atBeat(c.beat);
        frame();
        EXPECT_EQ(animOf(*PlayState::gf) == "cheer", c.cheer);
        EXPECT_EQ(state->triggeredAlready, c.armedAfter);
    }
}

TEST_F(PlayScreenUpdate, NoteSitsAtItsDistanceInBothDirections) {
    Ref<PlayState> state = started(emptyChart("Test", 4));
    PlayStateChangeables::scrollSpeed = 2;
    for (bool downscroll : {false, true}) {
        SCOPED_TRACE(downscroll);
        PlayStateChangeables::useDownscroll = downscroll;
        // Due 100 ms from now at speed 2, so 0.45 * 100 * 2 = 90 px away. No frame runs in
        // between, so the clock is the same when notePass reads it.
        auto note = make<Note>(Conductor::songPosition + 100, 1);
        note->mustPress = true;
        // An offset other than 0 shows its sign: it adds to the distance in both directions,
        // giving +93 px in upscroll and -93 px in downscroll.
        note->noteYOff = 3;
        state->notePass(note);
        const Float receptorY = PlayState::playerStrums->members->at(1)->y;
        EXPECT_DOUBLE_EQ(note->y, downscroll ? receptorY - 90 - 3 : receptorY + 90 + 3);
        EXPECT_EQ(note->x, PlayState::playerStrums->members->at(1)->x);
    }
}

// ---- pause ----

TEST_F(PlayScreenUpdate, PauseBeforeDuringAndAfterTheCountdown) {
    NxG::random->set_internalSeed(424242); // its draws stay above 0.1 here
    // The blackout intro of a story song holds the countdown back for 3.4 s.
    PlayState::isStoryMode = true;
    PlayState::SONG = emptyChart("Winter Frightland", 8);
    Ref<PlayState> state = enter();
    EXPECT_FALSE(state->startedCountdown);
    press(kEscape);
    frames(2);
    EXPECT_FALSE(state->subState) << "nothing to pause before the countdown";
    EXPECT_FALSE(state->paused);
    for (int i = 0; i < 4000 && !state->startedCountdown; ++i)
        frame();
    ASSERT_TRUE(state->startedCountdown);
    PlayState::isStoryMode = false;

    // In the countdown: the tick stops where it is and goes on after the pause.
    runFor(Conductor::crochet * 1.5);
    const Int counter = state->countdownCounter;
    press(kEscape);
    frames(2);
    ASSERT_TRUE(std::dynamic_pointer_cast<PauseSubState>(state->subState));
    EXPECT_FALSE(state->startTimer->active);
    // Long enough for three ticks if the timer were still running.
    runFor(Conductor::crochet * 3);
    EXPECT_EQ(state->countdownCounter, counter);
    press(kEnter); // "Resume"
    frames(2);
    EXPECT_FALSE(state->subState);
    EXPECT_FALSE(state->paused);
    EXPECT_TRUE(state->startTimer->active);
    // About half a beat was left when the pause began, so 1.1 beats reach the next tick but not
    // the one after it: exactly one more.
    runFor(Conductor::crochet * 1.1);
    EXPECT_EQ(state->countdownCounter, counter + 1);

    // In the song: the music stops, and on closing the clock is set to the music's time.
    handOver("tutorial", 0);
    state = started(PlayState::SONG);
    runFor(1000);
    ASSERT_TRUE(NxG::sound->music->get_playing());
    press(kEscape);
    frames(2);
    ASSERT_TRUE(state->subState);
    EXPECT_FALSE(NxG::sound->music->get_playing());
    // Had the clock run on during the pause it would be some 500 ms ahead of the music, far
    // outside the 20 ms allowed below.
    runFor(500);
    press(kEnter);
    frames(2);
    EXPECT_TRUE(NxG::sound->music->get_playing());
    EXPECT_NEAR(Conductor::songPosition, NxG::sound->music->get_time(), 20);
}

TEST_F(PlayScreenUpdate, RareDrawOpensTheAlternativePauseScreen) {
    // The pause step's draw is seeded below 0.1: the draws the scene makes before it in a step
    // are counted on a quiet step first.
    auto probe = make<NxRandom>(1);
    // Seeds the game's generator, runs a frame, then steps the probe from the same seed until the
    // two internal seeds agree; the steps taken are the draws made. The limit of 1,000 ends the
    // search if they never meet.
    auto drawsInAStep = [&] {
        NxG::random->set_internalSeed(1);
        frame();
        probe->set_internalSeed(1);
        Int count = 0;
        while (probe->internalSeed != NxG::random->internalSeed && count < 1000) {
            probe->float_();
            ++count;
        }
        return count;
    };
    // Looks for a seed whose draw after the first `before` ones falls below 0.1 out of 100. That
    // is about one seed in a thousand, so the range is ample; 0 means none was found.
    auto seedForThePause = [&](Int before) {
        for (Int seed = 1; seed < 5000000; ++seed) {
            probe->set_internalSeed(seed);
            for (Int i = 0; i < before; ++i)
                probe->float_();
            if (probe->float_(0, 100) < 0.1) return seed;
        }
        return Int(0);
    };

    struct Case {
        const char* name;
        bool toggle;
        bool restarts;
    };
    for (const Case& c :
         {Case{"accept at once", false, true}, Case{"left and right together", true, false}}) {
        SCOPED_TRACE(c.name);
        Ref<PlayState> state = started(emptyChart("Test", 8));
        const Int seed = seedForThePause(drawsInAStep());
        ASSERT_GT(seed, 0);
        press(kEscape);
        // Seeded directly before the frames, since any draw in between would shift the one that
        // matters away from the pause.
        NxG::random->set_internalSeed(seed);
        frames(2);
        // The alternative screen replaces the play screen as the current state, unlike
        // PauseSubState, which opens on top of it.
        auto alt = std::dynamic_pointer_cast<AltPauseState>(NxG::get_state());
        ASSERT_TRUE(alt);
        EXPECT_TRUE(alt->replaySelect) << "opens on replay";
        EXPECT_EQ(alt->replayButton->animation->_curAnim->curFrame, 1);
        if (c.toggle) {
            // Both keys go down in one frame and up in the next. If each key toggled on its own,
            // the two would cancel out and replay would still be selected.
            const double next = harness.headless.nextFrameTime();
            harness.headless.keyDown(next, kLeft);
            harness.headless.keyDown(next, kRight);
            harness.headless.keyUp(next + kFrame, kLeft);
            harness.headless.keyUp(next + kFrame, kRight);
            frames(2);
            EXPECT_FALSE(alt->replaySelect) << "toggled once";
            EXPECT_EQ(alt->cancelButton->animation->_curAnim->curFrame, 1);
        }
        press(kEnter);
        frames(2);
        if (c.restarts)
            EXPECT_TRUE(std::dynamic_pointer_cast<PlayState>(NxG::get_state()));
        else
            EXPECT_TRUE(std::dynamic_pointer_cast<MainMenuState>(NxG::get_state()));
        // Leaves whichever screen the row ended on, so that the next row starts from the menu.
        NxG::switchState(make<MainMenuState>());
        frame();
    }
}

// ---- a whole song ----

TEST_F(PlayScreenUpdate, TutorialPlaysToTheEndWithoutInput) {
    scripted::Card card(scripted::randomJitter, 0, now);
    handOver("tutorial", 0);
    Ref<PlayState> state = enter();
    state->cannotDie = true; // nobody plays the player's notes
    std::vector<Ref<Note>> opponentNotes;
    // Only the heads of the opponent's notes are collected; the pieces of held notes are left out.
    for (const Ref<Note>& note : state->unspawnNotes)
        if (!note->mustPress && !note->isSustainNote) opponentNotes.push_back(note);
    ASSERT_FALSE(opponentNotes.empty());

    scripted::Follower follower;
    follower.tolerance = 1;
    rt::Dynamic sections = PlayState::SONG.get("notes");
    Int sectionChecks = 0;
    bool ended = false;
    Ref<NxSound> music;
    for (int guard = 0; guard < 120 * 120 && !ended; ++guard) {
        // The sound card is brought up to the time of the coming frame first, so that the clock
        // and the sounding position are compared at the same moment.
        card.runUntil(harness.headless.nextFrameTime());
        const bool before = state->songStarted;
        frame();
        if (!before && state->songStarted) {
            music = NxG::sound->music;
            ASSERT_TRUE(music);
            // Turns the track's length from ms into samples at the mixing rate: 2000 ms would be
            // twice kMixRate.
            card.expectVoice(0, std::llround(music->get_length() * app::kMixRate / 1000));
            // Wraps the screen's own handler, which is copied into the closure before being
            // replaced, so the normal end of the song still takes place after the flag is set.
            music->onComplete = [&ended, old = music->onComplete] {
                ended = true;
                if (old) old();
            };
            continue;
        }
        if (!state->songStarted) continue;
        if (ended) break; // past its end the track has no time to follow
        follower.check(now, Conductor::songPosition, card.soundingMs());
        // Mid-section, the camera is on that section's singer.
        const Int index = state->curStep / 16;
        if (state->curStep % 16 == 8 && size_t(index) < sections.size()) {
            NxPoint* mid = NxPoint::get();
            if (sections.at(size_t(index)).get("mustHitSection").toBool()) {
                PlayState::boyfriend->getMidpoint(mid);
                EXPECT_EQ(state->camFollow->x, mid->x - 100) << "section " << index;
            } else {
                PlayState::dad->getMidpoint(mid);
                EXPECT_EQ(state->camFollow->x, mid->x + 150) << "section " << index;
            }
            mid->put();
            // Counts checks, not sections: a step that lasts several frames is counted on each of
            // them.
            ++sectionChecks;
        }
    }
    // The handler refers to the local flag, and the music may outlive this function.
    if (music) music->onComplete = nullptr;
    EXPECT_TRUE(ended) << "the music ran to its end";
    EXPECT_GT(sectionChecks, 20);
    for (const Ref<Note>& note : opponentNotes)
        EXPECT_TRUE(note->wasGoodHit) << note->strumTime;
    EXPECT_LE(follower.worst, 1);
}

// ---- a step chart's music ----

TEST_F(PlayScreen, StepChartMusicIsReadOnlyFromItsOwnFolder) {
    testsupport::TempDir root;
    const std::filesystem::path folder = root.path() / "chart";
    std::filesystem::create_directories(folder);
    // Every copy is a playable sound, so when one is refused the reason is its place and not its
    // content; bad.ogg below is the reverse case.
    std::filesystem::copy_file("assets/songs/tutorial/Inst.ogg", folder / "song.ogg");
    std::filesystem::copy_file("assets/songs/tutorial/Inst.ogg", root.path() / "outside.ogg");
    // The link's name is inside the folder but its target is not, so looking at the name alone
    // would let it play.
    std::filesystem::create_symlink(root.path() / "outside.ogg", folder / "link.ogg");
    std::ofstream(folder / "bad.ogg") << "not a sound";

    PlayState::SONG = emptyChart("Test", 2);
    Ref<PlayState> state = enter();
    // Loaded only to have a step chart with a header; each row writes its own music name into it.
    PlayState::sm = SMFile::loadFile(std::string(TUVOLO_FIXTURES) + "/source/sm/stomp.sm");
    ASSERT_TRUE(PlayState::sm && PlayState::sm->header);
    PlayState::pathToSm = folder.string();
    struct Case {
        const char* music;
        bool plays;
    };
    // The empty name leads to the folder itself and ".." to its parent, so neither names a file
    // that could be played.
    for (const Case& c :
         {Case{"song.ogg", true}, Case{"../outside.ogg", false}, Case{"link.ogg", false},
          Case{"missing.ogg", false}, Case{"bad.ogg", false}, Case{"", false}, Case{"..", false}}) {
        SCOPED_TRACE(c.music);
        // The first row leaves a track playing. Without the reset, the rows that expect silence
        // would find that track still there.
        if (NxG::sound->music) NxG::sound->music->stop();
        NxG::sound->music = nullptr;
        PlayState::sm->header->MUSIC = c.music;
        EXPECT_EQ(state->playStepChartMusic(), c.plays);
        EXPECT_EQ(bool(NxG::sound->music) && NxG::sound->music->get_playing(), c.plays);
    }
    // The path points into the temporary folder, which goes away with this test, so neither static
    // may keep its value.
    PlayState::sm = nullptr;
    PlayState::pathToSm = std::nullopt;
}
