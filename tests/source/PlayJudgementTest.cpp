// Hit judgement, score and health on a running play screen: the judgement table's edges, the
// combo digits and the expo spotlight, sustain pieces and misses, the accuracy curve for early
// and late hits, bot play's sprites, its ratings at a low frame rate and its health in the
// narrowest window; late notes and broken holds of the note pass; a replay's hits and its safe
// frames; the hit window at a press that comes after the song clock moved past the notes' last
// update.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "nexus/graphics/NxGraphic.h"
#include "platform/display/SharedObject.h"
#include "source/EtternaFunctions.h"
#include "source/GameOverSubstate.h"
#include "source/KeyBinds.h"
#include "source/Ratings.h"
#include "source/Replay.h"
#include "tests/nexus/input/gamepad/ScriptedPads.h"
#include "tests/source/PlayInputFixture.h"

class PlayJudgement : public PlayInputFixture {
protected:
    Ref<PlayState> state;

    void SetUp() override {
        PlayInputFixture::SetUp();
        state = startPlay(chart());
    }
    void TearDown() override {
        state = nullptr;
        PlayInputFixture::TearDown();
    }

    // Hits a fresh lane-0 note at the given timing error (positive: late).
    void hitAt(Float error, bool sustain = false) {
        const Float time = 2000;
        Ref<Note> head = sustain ? liveNote(*state, time - 150, 0) : nullptr;
        Ref<Note> n = liveNote(*state, time, 0, head, sustain);
        Conductor::songPosition = time + error;
        state->goodNoteHit(n);
        if (head) state->notes->remove(head, true);
    }
    // The sprites the last hit added, in order.
    std::vector<Ref<NxBasic>> addedSince(size_t before) const {
        return {state->members->begin() + long(before), state->members->end()};
    }
    static std::string graphicOf(const Ref<NxBasic>& basic) {
        auto sprite = std::dynamic_pointer_cast<NxSprite>(basic);
        return sprite && sprite->graphic && sprite->graphic->key ? *sprite->graphic->key : std::string();
    }
    // Starts a replay of two lane notes, at 1 s and 1.5 s, recorded "sick" with the given safe
    // frames: the first hit late by the given milliseconds, the second 20 ms late.
    void startReplay(const rt::Dynamic& frames, Float firstLate) {
        rt::Dynamic c = chart();
        note(c, 1000, 0);
        note(c, 1500, 1);
        auto rep = make<Replay>("na");
        rep->replay.set("sf", frames);
        rep->replay.set("songNotes",
                        rt::Dynamic::array({rt::Dynamic::array({Float(1000), Float(0), Int(0), firstLate}),
                                            rt::Dynamic::array({Float(1500), Float(0), Int(1), 20.0})}));
        rep->replay.set("songJudgements", rt::Dynamic::array({rt::Dynamic("sick"), rt::Dynamic("sick")}));
        PlayState::rep = rep;
        PlayState::loadRep = true;
        PlayState::sicks = PlayState::misses = 0;
        state = startPlay(c);
    }
};

TEST_F(PlayJudgement, ShitAtCombo30) {
    state->combo = 30;
    state->health = 1;
    const size_t before = state->members->size();
    hitAt(150);
    EXPECT_EQ(state->songScore, -300);
    EXPECT_EQ(state->combo, 1);
    EXPECT_EQ(PlayState::misses, 1);
    EXPECT_EQ(PlayState::shits, 1);
    EXPECT_DOUBLE_EQ(state->health, 0.94);
    const auto added = addedSince(before);
    ASSERT_EQ(added.size(), 5u) << "timing text, judgement, three digits";
    EXPECT_NE(graphicOf(added[1]).find("shit"), std::string::npos);
    for (size_t k = 2; k < 5; ++k)
        EXPECT_NE(graphicOf(added[k]).find("num0"), std::string::npos) << k;
    EXPECT_EQ(state->saveJudge.back(), "shit");
}

TEST_F(PlayJudgement, SickHealthStopsAtTwo) {
    for (auto [from, to] : {std::pair{1.98, 2.02}, std::pair{2.0, 2.0}}) {
        state->health = from;
        hitAt(0);
        EXPECT_DOUBLE_EQ(state->health, to) << from;
    }
    EXPECT_EQ(PlayState::sicks, 2);
    EXPECT_EQ(state->songScore, 700);
}

TEST_F(PlayJudgement, ExpoSpotlightAndComboDigits) {
    PlayState::curStage = "expo";
    state->fiestaSalsa = make<NxSprite>();
    struct Spot {
        Int combo;
        bool visibleBefore, visibleAfter;
    };
    for (Spot s :
         {Spot{49, true, false}, Spot{50, true, true}, Spot{50, false, false}, Spot{51, false, true}}) {
        state->combo = s.combo;
        state->fiestaSalsa->set_visible(s.visibleBefore);
        hitAt(0);
        EXPECT_EQ(state->fiestaSalsa->visible, s.visibleAfter) << s.combo;
    }

    for (auto [combo, digits] : {std::pair{Int(999), size_t(3)}, std::pair{Int(1000), size_t(4)}}) {
        state->combo = combo;
        // The last timing text goes first, or the new one would take its freed slot.
        state->remove(state->currentTimingShown, true);
        state->currentTimingShown = nullptr;
        const size_t before = state->members->size();
        hitAt(0);
        const auto added = addedSince(before);
        ASSERT_EQ(added.size(), 2 + digits) << combo;
        if (digits == 4) {
            auto judgement = std::dynamic_pointer_cast<NxSprite>(added[1]);
            auto fourth = std::dynamic_pointer_cast<NxSprite>(added[5]);
            EXPECT_DOUBLE_EQ(fourth->x, judgement->x + 129 - 50);
        }
        EXPECT_EQ(PlayState::highestCombo, combo);
    }
}

TEST_F(PlayJudgement, SustainPiecesAndMisses) {
    const Float hits = state->totalNotesHit;
    hitAt(0, true);
    EXPECT_EQ(state->totalNotesHit, hits + 1);
    EXPECT_EQ(state->totalPlayed, 1);
    EXPECT_EQ(state->songScore, 0);
    EXPECT_EQ(state->combo, 0);
    EXPECT_EQ(state->saveNotes.back().at(1).toFloat(), -1) << "a piece's entry has no length";

    state->combo = 7;
    state->noteMiss(2, nullptr);
    EXPECT_EQ(state->songScore, -10);
    EXPECT_EQ(state->combo, 0);
    EXPECT_EQ(PlayState::misses, 1);
    EXPECT_EQ(state->totalNotesHit, hits) << "accuracyMod 1: a miss weighs -1";
    EXPECT_EQ(state->saveJudge.back(), "miss");
    EXPECT_EQ(state->saveNotes.back().at(3).toFloat(), 166);

    auto piece = make<Note>(900, 2, nullptr, true);
    state->noteMiss(2, piece);
    EXPECT_EQ(state->songScore, -10) << "a missed piece costs no points";
    EXPECT_EQ(PlayState::misses, 2);
    EXPECT_EQ(state->totalPlayed, 3);
}

// The curve weighs the size of the error, late as early.
TEST_F(PlayJudgement, AccuracyWeightOfEarlyAndLateHits) {
    for (Float error : {Float(-10), Float(100)}) {
        const Float before = state->totalNotesHit;
        hitAt(error);
        EXPECT_DOUBLE_EQ(state->totalNotesHit - before, EtternaFunctions::wife3(std::fabs(error), 1))
            << error;
    }
    EXPECT_LT(EtternaFunctions::wife3(100, 1), 0);
}

TEST_F(PlayJudgement, BotPlayShowsDigitsOnly) {
    PlayStateChangeables::botPlay = true;
    const size_t before = state->members->size();
    hitAt(3);
    const auto added = addedSince(before);
    ASSERT_EQ(added.size(), 3u);
    for (const auto& digit : added)
        EXPECT_NE(graphicOf(digit).find("num"), std::string::npos);
}

// Spent score sprites leave the state: a long song keeps a bounded member list.
TEST_F(PlayJudgement, ScoreSpritesLeaveAfterTheirFade) {
    const size_t before = state->members->size();
    for (int i = 0; i < 20; ++i) {
        hitAt(0);
        frames(20);
    }
    runFor(2000);
    EXPECT_LE(state->members->size(), before + 1) << "at most the last timing text stays";
}

// ---- late notes and broken holds ----

TEST_F(PlayJudgement, MissedHeadWithATail) {
    rt::Dynamic c = chart();
    note(c, 1000, 0, 600);
    state = startPlay(c);
    until(2200);
    EXPECT_DOUBLE_EQ(state->health, 0.7);
    EXPECT_EQ(PlayState::misses, 1);
    EXPECT_TRUE(traced("hold fell over at the start"));
}

// A hold let go halfway costs 0.2; it counts a miss only when its head is marked hit.
TEST_F(PlayJudgement, HoldReleasedHalfway) {
    for (bool headMarked : {false, true}) {
        SCOPED_TRACE(headMarked);
        rt::Dynamic c = chart();
        note(c, 1000, 0, 900);
        state = startPlay(c);
        until(995);
        keyDown(kLeft);
        until(1300);
        keyUp(kLeft);
        const Int misses = PlayState::misses;
        const Float health = state->health;
        // The head left the live notes when hit; its pieces still name it.
        Ref<Note> parent;
        state->notes->forEachAlive([&](const Ref<Note>& n) {
            if (n->isSustainNote && !parent) parent = n->get_parent();
        });
        ASSERT_TRUE(parent) << "the hit head outlives its pieces";
        parent->wasGoodHit = headMarked;
        until(2300);
        EXPECT_DOUBLE_EQ(state->health, health - 0.2);
        EXPECT_EQ(PlayState::misses, misses + (headMarked ? 1 : 0));
        EXPECT_TRUE(traced("hold fell over at "));
    }
}

TEST_F(PlayJudgement, PlaybackCountsARecordedLatePieceAsHit) {
    rt::Dynamic c = chart();
    note(c, 1000, 0, 300);
    auto rep = make<Replay>("na");
    rt::Dynamic songNotes = rt::Dynamic::array();
    rep->replay.set("songNotes", songNotes);
    PlayState::rep = rep;
    PlayState::loadRep = true;
    state = startPlay(c, false);
    PlayStateChangeables::botPlay = false; // no hits of its own: only the late pass
    std::vector<Float> pieces;
    for (const Ref<Note>& n : state->unspawnNotes)
        if (n->isSustainNote) pieces.push_back(n->strumTime);
    state->notes->forEach([&](const Ref<Note>& n) {
        if (n->isSustainNote) pieces.push_back(n->strumTime);
    });
    ASSERT_FALSE(pieces.empty());
    for (Float t : pieces)
        songNotes.push(rt::Dynamic::array({t, Float(-1), Int(0), Float(0)}));
    for (int i = 0; i < 1000 && !state->songStarted; ++i)
        frame();
    until(2200);
    EXPECT_DOUBLE_EQ(state->totalNotesHit, Float(pieces.size()) - 1) << "the head's miss weighs -1";
    EXPECT_EQ(state->totalPlayed, 1) << "only the head's miss";
    EXPECT_TRUE(state->saveNotes.empty()) << "nothing recorded during playback";
}

// A file whose hit lies past the window it was recorded with (written before hits were held to
// it) plays back as no hit: the note is missed; a hit inside the window plays as recorded. A
// file without its safe frames is held to the window in use.
TEST_F(PlayJudgement, PlaybackMissesARecordedHitPastTheWindow) {
    const std::pair<rt::Dynamic, Float> cases[] = {
        {rt::Dynamic(Int(10)), 183.1}, // the tester's file
        {rt::Dynamic(Int(5)), 100},    // inside the default window, past its own 83 ms
        {rt::Dynamic(), 183.1},
    };
    for (const auto& [frames, late] : cases) {
        SCOPED_TRACE(late);
        startReplay(frames, late);
        until(2200);
        EXPECT_EQ(PlayState::sicks, 1);
        EXPECT_EQ(PlayState::misses, 1);
    }
}

// A replay's safe frames are held to the setting's range (1 to 20), as a save's are: a value out
// of it, or no number, plays in the window in use, so no file widens the window until a hit
// seconds late plays as recorded, "sick". A hit inside the window still plays as recorded.
TEST_F(PlayJudgement, PlaybackHoldsTheRecordedSafeFramesToTheSettingsRange) {
    const std::pair<rt::Dynamic, Int> cases[] = {
        {rt::Dynamic(Int(1000000)), 10}, {rt::Dynamic(Int(21)), 10},      {rt::Dynamic(Int(-5)), 10},
        {rt::Dynamic(Int(0)), 10},       {rt::Dynamic(std::nan("")), 10}, {rt::Dynamic(1e20), 10},
        {rt::Dynamic("1000000"), 10},    {rt::Dynamic(Int(20)), 20},      {rt::Dynamic(12.9), 12},
    };
    for (const auto& [frames, used] : cases) {
        SCOPED_TRACE(frames.toString());
        startReplay(frames, 5000);
        EXPECT_EQ(PlayStateChangeables::safeFrames, used);
        until(2200);
        EXPECT_EQ(PlayState::sicks, 1) << "the hit 20 ms late";
        EXPECT_EQ(PlayState::misses, 1) << "the hit 5 s late";
    }
}

// Bot play at 15 frames a second hits each note in the first frame past its time, up to a frame
// late: each hit is rated by its offset as a press is, the replay it records holds the ratings
// shown, and that replay played back shows them again.
TEST_F(PlayJudgement, BotPlayRatesItsLateHitsByTheirOffsetsInPlayAndInItsReplay) {
    rt::Dynamic c = chart();
    constexpr int kNotes = 16;
    for (int i = 0; i < kNotes; ++i)
        note(c, 1000 + 130.0 * i, i % 4);
    const auto shown = [] {
        return std::vector<Int>{PlayState::sicks, PlayState::goods, PlayState::bads, PlayState::shits};
    };
    const auto slowlyUntil = [this](Float ms) {
        for (int i = 0; i < 1000 && Conductor::songPosition < ms; ++i) {
            now += 1000.0 / 15;
            harness.frameAt(now);
        }
    };

    NxG::save->data.set("botplay", true);
    state = startPlay(c);
    ASSERT_TRUE(PlayStateChangeables::botPlay);
    slowlyUntil(1000 + 130.0 * kNotes + 200);
    ASSERT_EQ(state->saveJudge.size(), size_t(kNotes));
    ASSERT_EQ(state->saveNotes.size(), size_t(kNotes));
    std::vector<Int> recorded(4);
    bool late = false;
    for (size_t i = 0; i < size_t(kNotes); ++i) {
        const Float offset = state->saveNotes[i].at(3).toFloat();
        late = late || offset >= 45;
        const std::string rating = Ratings::checkRating(offset, 1);
        EXPECT_EQ(state->saveJudge[i], rating) << offset << " ms late";
        const char* const names[] = {"sick", "good", "bad", "shit"};
        for (size_t k = 0; k < 4; ++k)
            if (state->saveJudge[i] == names[k]) ++recorded[k];
    }
    EXPECT_TRUE(late) << "no hit past the sick window";
    const std::vector<Int> played = shown();
    EXPECT_EQ(played, recorded) << "the ratings shown are the ones recorded";

    auto rep = make<Replay>("na");
    rt::Dynamic judgements = rt::Dynamic::array();
    for (const std::string& judgement : state->saveJudge)
        judgements.push(judgement);
    rep->replay.set("songNotes", rt::Dynamic::array(state->saveNotes));
    rep->replay.set("songJudgements", judgements);
    rep->replay.set("sf", Int(10));
    NxG::save->data.set("botplay", false);
    PlayState::rep = rep;
    PlayState::loadRep = true;
    state = startPlay(c);
    slowlyUntil(1000 + 130.0 * kNotes + 200);
    EXPECT_EQ(shown(), played) << "the replay played back";
    EXPECT_EQ(PlayState::misses, played[3]) << "its only misses are its late hits' shits";
}

// Bot play in the narrowest window (1 safe frame: "sick" within 4 ms, the window 16 ms) at 60
// frames a second, through 250 notes whose offsets run through every place in a frame: most
// hits come late, some past the window. Each is rated by its offset (past the window a
// "shit"), none takes health away, and the song is never lost: in play, nor in its replay as
// the song's end writes it, played back at 20 frames a second.
TEST_F(PlayJudgement, BotPlayNeverLosesInTheNarrowestWindowInPlayAndInItsReplay) {
    NxG::save->data.set("frames", Int(1));
    Conductor::recalculateTimings();
    rt::Dynamic c = chart();
    constexpr int kNotes = 250;
    // Two frames and 0.4 ms apart: each note comes 0.4 ms earlier in its frame than the last.
    const Float apart = 2000.0 / 60 + 0.4;
    for (int i = 0; i < kNotes; ++i)
        note(c, 1000 + apart * i, i % 4);
    const Float end = 1000 + apart * kNotes + 200;
    const auto shown = [] {
        return std::vector<Int>{PlayState::sicks, PlayState::goods, PlayState::bads, PlayState::shits};
    };
    // Frames at the given rate to the end of the notes; the frames in which health fell.
    const auto playAt = [&](Float fps) {
        int falls = 0;
        Float health = state->health;
        for (int i = 0; i < int(end / 1000 * fps) + 100 && Conductor::songPosition < end; ++i) {
            now += 1000 / fps;
            harness.frameAt(now);
            if (state->health < std::min(health, Float(2))) ++falls; // a sick hit may pass the cap of 2
            health = state->health;
            if (state->subState) break;
        }
        EXPECT_FALSE(std::dynamic_pointer_cast<GameOverSubstate>(state->subState)) << "the song is lost";
        EXPECT_GE(Conductor::songPosition, end);
        EXPECT_GT(state->health, 0);
        return falls;
    };

    NxG::save->data.set("botplay", true);
    state = startPlay(c);
    ASSERT_TRUE(PlayStateChangeables::botPlay);
    ASSERT_EQ(Conductor::safeZoneOffset, 16);
    EXPECT_EQ(playAt(60), 0) << "health fell on a bot hit";
    ASSERT_EQ(state->saveJudge.size(), size_t(kNotes));
    int late = 0, pastWindow = 0;
    for (size_t i = 0; i < size_t(kNotes); ++i) {
        const Float offset = state->saveNotes[i].at(3).toFloat();
        std::string rating = Ratings::checkRating(offset, Conductor::timeScale);
        if (rating == "miss") {
            rating = "shit";
            ++pastWindow;
        }
        if (rating == "bad" || rating == "shit") ++late;
        EXPECT_EQ(state->saveJudge[i], rating) << offset << " ms late";
    }
    EXPECT_GT(late, kNotes / 3) << "hits that took health away before";
    EXPECT_GT(pastWindow, 0) << "no hit past the window";
    const std::vector<Int> played = shown();
    EXPECT_EQ(played[2] + played[3], late) << "the ratings shown are the ones recorded";

    const Ref<Replay> recorded = PlayState::rep;
    ASSERT_TRUE(recorded);
    std::filesystem::create_directories("assets/replays");
    recorded->SaveReplay(state->saveNotes, state->saveJudge, state->replayAna);
    ASSERT_TRUE(display::SharedObject::waitForWrites());
    std::filesystem::remove("assets/replays/" + recorded->path);
    EXPECT_EQ(recorded->replay.get("botplay"), rt::Dynamic(true));

    NxG::save->data.set("botplay", false);
    PlayState::rep = recorded;
    PlayState::loadRep = true;
    state = startPlay(c);
    EXPECT_EQ(playAt(20), 0) << "health fell on a hit played back";
    EXPECT_EQ(shown(), played) << "the replay played back";
    EXPECT_EQ(PlayState::misses, played[3]) << "its only misses are its shits";
}

// ---- the hit window at the press ----

namespace {

// A press's offset (positive: late) and its verdict: the rating, or none for no hit.
struct Press {
    Float judgedAt;  // the note's offset at its last update
    Float pressedAt; // the offset the press comes at
    const char* rating;
};

// The gamepad's bindings in use for a test; the keyboard's again afterwards.
struct PadBinds {
    Bool old = KeyBinds::gamepad;
    PadBinds() {
        for (auto [key, bind] : {std::pair{"gpleftBind", "DPAD_LEFT"}, std::pair{"gpdownBind", "DPAD_DOWN"},
                                 std::pair{"gpupBind", "DPAD_UP"}, std::pair{"gprightBind", "DPAD_RIGHT"}})
            NxG::save->data.set(key, bind);
        PlayerSettings::init();
        KeyBinds::gamepad = true;
    }
    ~PadBinds() { KeyBinds::gamepad = old; }
};

} // namespace

// The song clock moves between the notes' update and a press (a step's advance, a resync that
// pulls it back): the press is judged hittable and rated at its own position, and past the
// window (166 ms either way) it is no hit. The note then stays, to be missed.
TEST_F(PlayJudgement, APressIsJudgedAndRatedAtItsOwnSongPosition) {
    until(1000);
    const Press cases[] = {
        {158, 166.7, nullptr},   // hittable a step before, past the window at the press
        {150, 183.1, nullptr},   // a slow frame's step
        {160, 166.1, nullptr},   // just past the late edge
        {160, 166, nullptr},     // at it: the window's bounds are strict
        {158, 165.9, "shit"},    // just inside
        {100, 100, "bad"},       // no move
        {-20, 10, "sick"},       // a move within the window
        {-170, -165.9, "shit"},  // out of reach a step before, just inside at the press
        {-170, -166, nullptr},   // at the early edge
        {-160, -166.1, nullptr}, // the clock went back (a resync) just past it
        {-150, -170, nullptr},   // and further
    };
    for (const Press& c : cases) {
        SCOPED_TRACE(testing::Message() << "judged at " << c.judgedAt << ", pressed at " << c.pressedAt);
        const Float position = Conductor::songPosition;
        Ref<Note> n = liveNote(*state, position - c.pressedAt, 0);
        Conductor::songPosition = n->strumTime + c.judgedAt;
        n->judgeAtSongPosition();
        EXPECT_EQ(n->canBeHit, std::fabs(c.judgedAt) < 166);
        Conductor::songPosition = position;
        const size_t judged = state->saveJudge.size();
        const Int hits = PlayState::sicks + PlayState::goods + PlayState::bads + PlayState::shits;

        keyDown(kLeft);
        keyUp(kLeft);
        if (c.rating) {
            EXPECT_FALSE(n->alive) << "hit";
            EXPECT_EQ(state->saveJudge.size(), judged + 1);
            if (state->saveJudge.size() > judged) {
                EXPECT_EQ(state->saveJudge.back(), c.rating);
                EXPECT_NEAR(state->saveNotes.back().at(3).toFloat(), c.pressedAt, 1e-9);
            }
        } else {
            EXPECT_TRUE(n->alive && !n->wasGoodHit) << "left to be missed";
            EXPECT_EQ(state->saveJudge.size(), judged);
            EXPECT_EQ(PlayState::sicks + PlayState::goods + PlayState::bads + PlayState::shits, hits);
        }
        state->notes->forEachAlive([&](const Ref<Note>& left) { state->dropNote(left); });
        state->sweepLeftNotes();
    }
}

// The same through the steps themselves, as a player meets it: the note is judged in a step's
// update, the step then moves the clock on, and the press comes after it (a key, between
// steps) or in it (a pad button, read after the clock moved).
TEST_F(PlayJudgement, APressAStepAfterTheNotesUpdateIsRatedWhereItComes) {
    for (const auto& [name, gamepad] : {std::pair{"key", false}, std::pair{"pad", true}}) {
        SCOPED_TRACE(name);
        ScriptedPads pads;
        std::optional<PadBinds> binds;
        if (gamepad) binds.emplace();
        state = startPlay(chart());
        ASSERT_TRUE(state && state->songStarted);
        if (gamepad) {
            pads.connect(1, "pad");
            frame();
        }
        until(1000);
        // Offsets at the notes' update; a step at 120 frames a second adds 8.3 ms.
        const Press cases[] = {
            {158, 166.3, nullptr},   // hittable at the update, past the window at the press
            {150, 158.3, "shit"},    // inside at both
            {-170, -161.7, "shit"},  // out of reach at the update, inside at the press
            {-175, -166.7, nullptr}, // out of reach at both
            {0, 8.3, "sick"},
        };
        for (const Press& c : cases) {
            SCOPED_TRACE(c.judgedAt);
            Ref<Note> n = liveNote(*state, Conductor::songPosition - c.judgedAt, 0);
            const size_t judged = state->saveJudge.size();
            const Int missed = PlayState::misses;
            if (gamepad) pads.button(1, app::gamepad::DpadLeft, true);
            frame();
            const Float offset = Conductor::songPosition - n->strumTime;
            ASSERT_NEAR(offset, c.pressedAt, 0.2) << "the step's advance";
            if (!gamepad) {
                keyDown(kLeft);
                keyUp(kLeft);
            }
            if (c.rating) {
                EXPECT_FALSE(n->alive) << "hit";
                EXPECT_EQ(state->saveJudge.size(), judged + 1);
                if (state->saveJudge.size() > judged) {
                    EXPECT_EQ(state->saveJudge.back(), c.rating);
                    EXPECT_DOUBLE_EQ(state->saveNotes.back().at(3).toFloat(), offset);
                }
            } else {
                EXPECT_TRUE(n->alive) << "no hit";
                until(n->strumTime + 175);
                EXPECT_EQ(PlayState::misses, missed + 1) << "missed once its time is past";
                EXPECT_EQ(state->saveJudge.size(), judged + 1);
                if (state->saveJudge.size() > judged) {
                    EXPECT_EQ(state->saveJudge.back(), "miss");
                }
            }
            if (gamepad) pads.button(1, app::gamepad::DpadLeft, false);
            frames(2);
            // A case that failed leaves its note; the next starts without it.
            state->notes->forEachAlive([&](const Ref<Note>& left) { state->dropNote(left); });
            state->sweepLeftNotes();
        }
        // Every hit the replay holds agrees with its offset.
        for (size_t i = 0; i < state->saveJudge.size(); ++i) {
            if (state->saveJudge[i] == "miss") continue;
            EXPECT_EQ(Ratings::checkRating(state->saveNotes[i].at(3).toFloat(), 1), state->saveJudge[i]) << i;
        }
    }
}

// A held lane takes a tail's piece in the step the clock reaches it, also judged where the clock
// stands then: a piece past the window is no hit.
TEST_F(PlayJudgement, AHeldPieceIsTakenOnlyInTheWindowWhereTheClockStands) {
    until(1000);
    keyDown(kLeft);
    frame();
    const Press cases[] = {
        {158, 166.3, nullptr}, // in reach at the update, past the window once the step moved on
        {100, 108.3, "bad"},
    };
    for (const Press& c : cases) {
        SCOPED_TRACE(c.judgedAt);
        auto head = make<Note>(Conductor::songPosition - c.judgedAt - 150, 0);
        Ref<Note> piece = liveNote(*state, Conductor::songPosition - c.judgedAt, 0, head, true);
        const size_t judged = state->saveJudge.size();
        frame();
        ASSERT_NEAR(Conductor::songPosition - piece->strumTime, c.pressedAt, 0.2) << "the step's advance";
        frames(2);
        EXPECT_FALSE(piece->alive) << "taken or dropped as late";
        if (c.rating) {
            EXPECT_EQ(state->saveJudge.size(), judged + 1);
            if (state->saveJudge.size() > judged) {
                EXPECT_EQ(state->saveJudge.back(), c.rating);
            }
        } else {
            EXPECT_EQ(state->saveJudge.size(), judged) << "no hit recorded";
        }
    }
    keyUp(kLeft);
}
