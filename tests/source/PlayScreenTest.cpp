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
#include "source/AltPauseState.h"
#include "source/Boyfriend.h"
#include "source/Character.h"
#include "source/Event.h"
#include "source/GameOverSubstate.h"
#include "source/HealthIcon.h"
#include "source/Note.h"
#include "source/PauseSubState.h"
#include "source/Replay.h"
#include "tests/source/PlayScreenFixture.h"

namespace {

[[maybe_unused]] constexpr int kEscape = 27, kR = 82, kLeft = 37, kRight = 39, kEnter = 13;

// A chart of empty sections (100 BPM, a 16-step section lasts 2.4 s).
[[maybe_unused]] rt::Dynamic emptyChart(const std::string& song, Int sections,
                                        const std::string& player2 = "dad") {
    rt::Dynamic chart = rt::Dynamic::record();
    chart.set("song", song);
    chart.set("bpm", Float(100));
    chart.set("speed", Float(1));
    chart.set("needsVoices", false);
    chart.set("player1", "bf");
    chart.set("player2", player2);
    rt::Dynamic list = rt::Dynamic::array();
    for (Int i = 0; i < sections; ++i) {
        rt::Dynamic section = rt::Dynamic::record();
        section.set("sectionNotes", rt::Dynamic::array());
        section.set("lengthInSteps", Int(16));
        section.set("mustHitSection", false);
        list.push(section);
    }
    chart.set("notes", list);
    return chart;
}

[[maybe_unused]] void addNote(rt::Dynamic& chart, Int section, Float time, Int lane, Float length = 0) {
    rt::Dynamic entry = rt::Dynamic::array();
    entry.push(time);
    entry.push(lane);
    entry.push(length);
    chart.get("notes").at(size_t(section)).get("sectionNotes").push(entry);
}

[[maybe_unused]] std::string animOf(const NxSprite& sprite) {
    return sprite.animation->_curAnim ? sprite.animation->get_name().value_or("") : "";
}

} // namespace

class PlayScreen : public PlayScreenFixture {};

// ---- scene ----

TEST_F(PlayScreen, SceneLayersWorldUnderHudOnBothCameras) {
    struct Case {
        const char* song;
        Int week;
        const char* stage;
        bool opponent;
    };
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
        ASSERT_EQ(NxG::cameras->defaults->size(), 1u);
        EXPECT_EQ(NxG::cameras->defaults->at(0), state->camGame);
        EXPECT_EQ(NxColor(state->camHUD->bgColor).value >> 24 & 0xFF, 0);

        // Draw order: the world, then the HUD in the order the scene builds it.
        std::vector<Ref<NxBasic>> order{PlayState::gf};
        if (c.opponent) order.push_back(PlayState::dad);
        order.insert(order.end(),
                     {PlayState::boyfriend, state->perfect, state->start, PlayState::strumLineNotes,
                      state->notes, state->healthBarBG, state->healthBar, state->scoreTxt, state->iconP1,
                      state->iconP2, state->lyrics});
        Int last = -1;
        for (size_t i = 0; i < order.size(); ++i) {
            const Int slot = slotOf(*state, order[i]);
            EXPECT_GT(slot, last) << "object " << i;
            last = slot;
        }
        EXPECT_EQ(slotOf(*state, PlayState::dad) >= 0, c.opponent);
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
    for (const Case& c : {Case{false, 50, 648, 10, -100}, Case{true, 555, 50, 693, 100}}) {
        SCOPED_TRACE(c.downscroll);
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
    for (const Case& c : {
             Case{"plain", nullptr, false, false, false, false, false, false, true},
             Case{"optimize", "optimize", false, true, false, false, false, false, false},
             Case{"botplay", "botplay", false, false, true, false, false, true, true},
             Case{"replay", nullptr, true, false, true, true, true, false, true},
         }) {
        SCOPED_TRACE(c.name);
        NxG::save->data.set("optimize", false);
        NxG::save->data.set("botplay", false);
        if (c.setting) NxG::save->data.set(c.setting, true);
        PlayState::loadRep = c.replay;
        if (c.replay) {
            PlayState::rep = make<Replay>("na");
            PlayState::rep->replay.set("isDownscroll", true);
            PlayState::rep->replay.set("sf", Int(5));
        }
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
        PlayState::loadRep = false;
        PlayState::rep = nullptr;
    }
}

TEST_F(PlayScreen, ConstructionCasesOfParticularSongs) {
    // A song with a script builds the full stage even when optimisation is on.
    {
        const std::filesystem::path folder = "assets/data/script-check";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "modchart.lua") << "-- nothing\n";
        NxG::save->data.set("optimize", true);
        PlayState::SONG = emptyChart("Script Check", 2);
        Ref<PlayState> state = enter();
        std::filesystem::remove_all(folder);
        EXPECT_TRUE(state->executeModchart);
        EXPECT_FALSE(PlayStateChangeables::Optimize);
        EXPECT_GE(slotOf(*state, PlayState::gf), 0);
        NxG::save->data.set("optimize", false);
    }
    // Blanks first, then lower case, then the rename.
    {
        PlayState::SONG = emptyChart("Dad Duel", 2);
        Ref<PlayState> state = enter();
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
        EXPECT_TRUE(PlayState::SONG.get("eventObjects").at(1).as<Event>());
    }
    // The spirit without distractions: moved, but no trail.
    for (bool distractions : {true, false}) {
        SCOPED_TRACE(distractions);
        NxG::save->data.set("distractions", distractions);
        PlayState::SONG = emptyChart("Spirit", 2, "spirit");
        Ref<PlayState> state = enter();
        EXPECT_EQ(PlayState::dad->x, 100 - 150);
        EXPECT_EQ(PlayState::dad->y, 100 + 100 + 92) << "on the stage";
        bool trail = false;
        state->forEach(
            [&](const Ref<NxBasic>& member) { trail |= bool(std::dynamic_pointer_cast<NxTrail>(member)); });
        EXPECT_EQ(trail, distractions);
        EXPECT_LT(slotOf(*state, PlayState::gf), slotOf(*state, PlayState::dad));
    }
    // The next story song goes on from where the camera was.
    {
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
    while (now - startedAt < 6 * crochet) {
        const Int before = state->countdownCounter;
        std::vector<Ref<NxBasic>> members(state->members->begin(), state->members->end());
        frame();
        if (state->countdownCounter == before) continue;
        ++ticks;
        EXPECT_NEAR(now - startedAt, ticks * crochet, kFrame + 1) << "tick " << ticks;
        for (const Ref<NxBasic>& member : *state->members) {
            auto shown = std::dynamic_pointer_cast<NxSprite>(member);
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
    runFor(150);
    EXPECT_EQ(state->start->x, startX) << "waits 0.2 s";
    runFor(650);
    EXPECT_EQ(state->start->x, 0);
    EXPECT_EQ(state->start->alpha, 1);
    runFor(2300);
    EXPECT_GE(slotOf(*state, state->start), 0);
    runFor(700);
    EXPECT_LT(slotOf(*state, state->start), 0);
    EXPECT_NEAR(state->start->x, 100, 1e-9);
}

TEST_F(PlayScreen, StartFromALaterTime) {
    handOver("tutorial", 0);
    PlayState::startTime = 10000;
    Ref<PlayState> state = enter();
    // Checked as create left them (one frame has run the note pass since).
    for (const Ref<Note>& note : state->unspawnNotes)
        EXPECT_GE(note->strumTime, 13500);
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
            note->mustPress = true;
            list.push_back(note);
        }
        const std::vector<Ref<Note>> kept = state->unspawnNotes;
        state->unspawnNotes = list;
        state->placeNotesFromStartTime();
        ASSERT_EQ(state->unspawnNotes.size(), 1u);
        EXPECT_EQ(state->unspawnNotes[0], list[2]);
        EXPECT_EQ(state->notes->members->at(size_t(state->notes->length - 1)), list[1]);
        const Float receptorY = PlayState::playerStrums->members->at(1)->y;
        EXPECT_DOUBLE_EQ(list[1]->y, receptorY + 0.45 * (10000 - 12000) * 1.5 - list[1]->noteYOff);
        state->notes->remove(list[1], true);
        state->unspawnNotes = kept;
    }

    runFor(5 * Conductor::crochet + 50);
    ASSERT_TRUE(state->songStarted);
    ASSERT_TRUE(NxG::sound->music);
    EXPECT_NEAR(NxG::sound->music->get_time(), 10000, 60);
    EXPECT_NEAR(state->vocals->get_time(), 10000, 60);
    EXPECT_NEAR(Conductor::songPosition, 10000, 60);
    EXPECT_EQ(PlayState::startTime, 0) << "a restart begins at 0";
}
