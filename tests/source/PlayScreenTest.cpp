// The play screen entered from the hand-over statics on generated charts: the scene's layering
// and cameras, the play options, the construction cases of particular songs, the countdown and
// the song start, the frame update and the pause hooks, and the alternative pause screen.

#include <gtest/gtest.h>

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
