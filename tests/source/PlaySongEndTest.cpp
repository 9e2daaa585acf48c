// The song end: score keys, a story week's bookkeeping and its next screens, the next song's
// overlay, scores that are not valid, free play's way back, and the end of a replay playback;
// then the generated Tutorial played whole by a key-pressing bot; and songs that cannot end by
// themselves or cannot be played at all: a chart refused at the play screen goes back to the
// menu it came from with the reason in the alert box, a song whose instrumental does not
// play ends after its last note, and damaged art of a singer or the stage is left out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "nexus/NxGame.h"
#include "platform/display/SharedObject.h"
#include "runtime/Json.h"
#include "source/CutsceneThreeState.h"
#include "source/CutsceneTwoState.h"
#include "source/EndingState.h"
#include "source/EtternaFunctions.h"
#include "source/FreeplayState.h"
#include "source/LoadReplayState.h"
#include "source/MainMenuState.h"
#include "source/Ratings.h"
#include "source/Replay.h"
#include "source/Song.h"
#include "source/StoryMenuState.h"
#include "tests/platform/display/GLContext.h"
#include "tests/source/PlayInputFixture.h"
#include "tests/support/AlertLog.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

// Story progress lives in statics that outlast a test, so the fixture copies the playlist and
// campaign totals when it is constructed and TearDown writes them back. Tests may therefore
// overwrite them freely, even when an ASSERT leaves the body early.
class PlaySongEnd : public PlayInputFixture {
protected:
    std::vector<std::string> oldPlaylist = PlayState::storyPlaylist;
    Int oldCampaignScore = PlayState::campaignScore, oldCampaignMisses = PlayState::campaignMisses;

    void TearDown() override {
        PlayState::storyPlaylist = oldPlaylist;
        PlayState::campaignScore = oldCampaignScore;
        PlayState::campaignMisses = oldCampaignMisses;
        PlayInputFixture::TearDown();
    }
    // Reads the screen that has been asked for but not yet switched to, so a test can check
    // endSong's choice without running a frame. Null when there is no game.
    static Ref<NxState> requested() { return NxG::game ? NxG::game->_requestedState : nullptr; }
};

TEST_F(PlaySongEnd, ScoreKeysAndValidScores) {
    struct Case {
        const char* song;
        bool valid;
        const char* key;
        Int stored;
    };
    // The title is turned into the score key: "Dad Duel" is stored as "Dadduel", "Metro Nice" as
    // "Metro" and "Cold Front" as "Cold-Front". The last case keeps its name but has validScore
    // false, so its 4200 points must not be stored.
    for (Case c : {Case{"Dad Duel", true, "Dadduel", 4200}, Case{"Metro Nice", true, "Metro", 4200},
                   Case{"Cold Front", true, "Cold-Front", 4200}, Case{"Unranked", false, "Unranked", 0}}) {
        SCOPED_TRACE(c.song);
        Ref<PlayState> state = startPlay(chart(), false);
        PlayState::rep = nullptr;
        // Set only after the play has started, so the play is built from the ordinary chart and
        // the new title matters just to what runs from here on, which is endSong.
        PlayState::SONG.set("song", c.song);
        PlayState::SONG.set("validScore", c.valid);
        state->songScore = 4200;
        state->endSong();
        EXPECT_EQ(Highscore::getScore(c.key, 1), c.stored);
        EXPECT_TRUE(state->paused);
        EXPECT_FALSE(state->canPause);
        // endSong only requests the next screen; the switch needs a frame before get_state can
        // show free play.
        frame();
        EXPECT_TRUE(std::dynamic_pointer_cast<FreeplayState>(NxG::get_state())) << "free play goes back";
        EXPECT_TRUE(traced("WENT BACK TO FREEPLAY??"));
    }
}

TEST_F(PlaySongEnd, StoryWeekSumsScoresAndChoosesTheNextScreen) {
    PlayState::isStoryMode = true;
    PlayState::storyWeek = 1;
    PlayState::storyDifficulty = 1;
    // The order matters: entry i must be the song that leads to the screen at expected[i] below.
    // Vude leads to CutsceneTwoState, Zuvovidur to CutsceneThreeState, Tutorial straight to the
    // next play, and Voca, being last, to the ending.
    PlayState::storyPlaylist = {"Vude", "Zuvovidur", "Tutorial", "Voca"};
    PlayState::campaignScore = 0;
    NxG::save->data.set("fpsCap", Int(120));
    // A copy, because endSong takes the finished song off storyPlaylist: the sizes after each
    // round are 3, 2, 1 and 0.
    const std::vector<std::string> played = PlayState::storyPlaylist;
    for (size_t i = 0; i < played.size(); ++i) {
        SCOPED_TRACE(played[i]);
        // This state is never made the current screen. The test itself sets the title, score and
        // misses that endSong works from, and no song has to be played.
        auto state = make<PlayState>();
        PlayState::SONG.set("song", played[i]);
        PlayState::SONG.set("validScore", true);
        state->curSong = played[i];
        // The four rounds score 100, 200, 300 and 400, which gives the campaign total of 1000
        // checked after the loop. Misses are 1 to 4 and replace each other instead of adding up.
        state->songScore = Int(100 * (i + 1));
        PlayState::misses = Int(i + 1);
        state->endSong();
        EXPECT_EQ(PlayState::campaignMisses, Int(i + 1)) << "the last song's, not a sum";
        EXPECT_EQ(PlayState::storyPlaylist.size(), played.size() - i - 1);
        Ref<NxState> next = requested();
        const bool expected[] = {bool(std::dynamic_pointer_cast<CutsceneTwoState>(next)),
                                 bool(std::dynamic_pointer_cast<CutsceneThreeState>(next)),
                                 bool(std::dynamic_pointer_cast<PlayState>(next)),
                                 bool(std::dynamic_pointer_cast<EndingState>(next))};
        EXPECT_TRUE(expected[i]) << "the screen after song " << i;
        // After the fourth song the playlist is empty, so there is no next chart to compare and
        // played[i + 1] would be out of range.
        if (i < 3) {
            EXPECT_EQ(PlayState::SONG.get("song").toString(), played[i + 1]) << "the next chart is read";
        }
    }
    EXPECT_EQ(PlayState::campaignScore, 1000);
    EXPECT_EQ(Highscore::getWeekScore(1, 1), 1000);
    EXPECT_EQ(Conductor::bpm, 102);
}

TEST_F(PlaySongEnd, NextSongEggnogDimsTheScreen) {
    PlayState::isStoryMode = true;
    Ref<PlayState> state = startPlay(chart(), false);
    PlayState::rep = nullptr;
    // The first entry is the song now ending, the second the one to come. Its capitals show that
    // the overlay is chosen for this spelling of the title too.
    PlayState::storyPlaylist = {"Tutorial", "EGGNOG"};
    // Counted after the play is built and right before endSong, so the one extra member, found at
    // the back of the list, must be the overlay.
    const size_t before = state->members->size();
    state->endSong();
    ASSERT_EQ(state->members->size(), before + 1);
    auto overlay = std::dynamic_pointer_cast<NxSprite>(state->members->back());
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->width, 3 * 1280);
    EXPECT_FALSE(state->camHUD->visible);
    EXPECT_TRUE(traced("LOADING NEXT SONG"));
    // The pack has no such chart: the week stops at the menu instead of failing the game.
    EXPECT_TRUE(std::dynamic_pointer_cast<MainMenuState>(requested()));
}

// A finished playback leaves the keyboard, the options and the recorder as a new play needs.
TEST_F(PlaySongEnd, AfterAPlaybackTheNextPlayRecords) {
    fs::create_directories("assets/replays");
    // Marks how many replays were noted so far; replaysWritten(before) then reports just those
    // added by the playback's end, which must be none.
    const size_t before = replayMoments->size();
    PlayState::rep = make<Replay>("na");
    PlayState::loadRep = true;
    Ref<PlayState> state = startPlay(chart(), false);
    // These three values all differ from the ones expected after endSong, so an option that was
    // not put back would show.
    PlayStateChangeables::botPlay = true;
    PlayStateChangeables::useDownscroll = true;
    PlayStateChangeables::scrollSpeed = 2.5;
    state->endSong();
    EXPECT_FALSE(PlayStateChangeables::botPlay);
    EXPECT_FALSE(PlayStateChangeables::useDownscroll);
    EXPECT_EQ(PlayStateChangeables::scrollSpeed, 1);
    EXPECT_FALSE(PlayState::loadRep);
    EXPECT_FALSE(PlayState::rep);
    EXPECT_EQ(replaysWritten(before), std::vector<std::string>{}) << "no replay of a replay";

    // The second play starts from what the playback left behind. A rep that is set again shows
    // that a new recorder was made, and the judged key press shows that the keyboard is heard.
    rt::Dynamic c = chart();
    note(c, 1000, 2);
    state = startPlay(c);
    ASSERT_TRUE(PlayState::rep);
    EXPECT_EQ(PlayState::rep->path, "na");
    EXPECT_FALSE(PlayStateChangeables::botPlay);
    // The note in lane 2 is due at 1000 and the UP key belongs to that lane, so the press comes
    // about 5 ms early, close enough for a "sick".
    until(995);
    keyDown(kUp);
    EXPECT_EQ(state->saveJudge, (std::vector<std::string>{"sick"}));
}

// A playback is someone's recorded run: neither the song's best nor a week's total keeps it.
TEST_F(PlaySongEnd, APlaybackKeepsNoScore) {
    fs::create_directories("assets/replays");
    for (const bool story : {false, true}) {
        SCOPED_TRACE(story ? "the story's last song" : "free play");
        // Both tables start empty each round, so the 0 and the empty rank below mean that nothing
        // was written, not that an older value survived.
        Highscore::songScores = rt::Dynamic::map();
        Highscore::songCombos = rt::Dynamic::map();
        PlayState::isStoryMode = story;
        // With a single song in the playlist, the story round finishes the week in this one
        // endSong call, the point where a week's score would be stored.
        PlayState::storyPlaylist = {"Tutorial"};
        PlayState::campaignScore = 0;
        PlayState::rep = make<Replay>("na");
        PlayState::loadRep = true;
        Ref<PlayState> state = startPlay(chart(), false);
        PlayState::storyWeek = 1;
        PlayState::SONG.set("song", "Tutorial");
        PlayState::SONG.set("validScore", true);
        state->songScore = 4200;
        state->endSong();
        EXPECT_EQ(Highscore::getScore("Tutorial", 1), 0);
        EXPECT_EQ(Highscore::getWeekScore(1, 1), 0);
        EXPECT_EQ(Highscore::getCombo("Tutorial", 1), "") << "no rank kept";
        frame();
    }
}

// ---- the generated Tutorial, played whole ----

namespace {

// A note the bot has to press: when, in which lane, and until when it is held. For a note without
// a hold, end equals time.
struct BotNote {
    Float time;
    Int lane;
    Float end;
};

} // namespace

// The bot here is the test's own loop sending key events, not the botPlay option, so the run
// passes through the keyboard input, judging, scoring, recording and song end of a real play. It
// runs once for each accuracyMod value; the exact accuracy and letter rank are checked for 0
// alone.
TEST_F(PlaySongEnd, BotPlaysTheTutorialWhole) {
    fs::create_directories("assets/replays");
    for (Int mod : {Int(0), Int(1)}) {
        SCOPED_TRACE(mod);
        NxG::save->data.set("accuracyMod", mod);
        Highscore::songScores = rt::Dynamic::map();
        Highscore::songCombos = rt::Dynamic::map();
        PlayState::SONG = Song::loadFromJson("tutorial", "tutorial");
        PlayState::isStoryMode = false;
        PlayState::storyWeek = 0;
        PlayState::storyDifficulty = 1;
        NxG::switchState(make<PlayState>());
        frame();
        Ref<PlayState> state = std::dynamic_pointer_cast<PlayState>(NxG::get_state());
        ASSERT_TRUE(state);

        std::vector<BotNote> heads;
        auto collect = [&](const Ref<Note>& n) {
            // Hold pieces are left out because they need no press of their own: the bot keeps the
            // key of their head down until the hold is over.
            if (n->mustPress && !n->isSustainNote)
                heads.push_back({n->strumTime, n->noteData, n->strumTime + n->sustainLength});
        };
        // Notes already on the screen are in notes and the rest wait in unspawnNotes; reading just
        // one of them would lose presses.
        state->notes->forEach(collect);
        for (const Ref<Note>& n : state->unspawnNotes)
            collect(n);
        // The play loop looks only at heads[next], so an earlier note placed behind a later one
        // would be pressed late.
        std::sort(heads.begin(), heads.end(),
                  [](const BotNote& a, const BotNote& b) { return a.time < b.time; });
        ASSERT_GT(heads.size(), 10u);
        static const int codes[] = {kLeft, kDown, kUp, kRight};

        size_t next = 0;
        // A lane's value is the song position at which its key goes up; -1 means that the key is
        // not held.
        std::array<Float, 4> releaseAt{-1, -1, -1, -1};
        // This reference keeps the play alive after the game has moved on to free play, since its
        // score, combo, health and notes are read after the loop.
        Ref<PlayState> keep = state;
        state = nullptr;
        int rendered = 0;
        // The loop normally ends when the song's end changes the screen. The frame limit stops the
        // test from hanging if that never happens, and the check of next after the loop then tells
        // whether all notes were reached.
        for (int i = 0; i < 200000 && NxG::get_state() == keep; ++i) {
            const Float pos = Conductor::songPosition;
            // Releases come before presses, so a lane whose hold has just run out can be pressed
            // again in the same frame.
            for (size_t lane = 0; lane < 4; ++lane)
                if (releaseAt[lane] >= 0 && pos >= releaseAt[lane]) {
                    keyUp(codes[lane]);
                    releaseAt[lane] = -1;
                }
            // A loop rather than a single check, because several notes can fall due between two
            // frames, as in a chord.
            while (keep->songStarted && next < heads.size() && heads[next].time <= pos) {
                const BotNote& n = heads[next++];
                const size_t lane = size_t(n.lane);
                // A key that is still down cannot give a new press, so it goes up first. This
                // happens when the next note in a lane comes before the earlier one's release
                // time.
                if (releaseAt[lane] >= 0) keyUp(codes[lane]);
                keyDown(codes[lane]);
                // The key stays down one step past the end so that the last hold piece is still
                // covered. At 100 BPM a step is 150 ms: a 600 ms hold at 4800 is released at 5550.
                releaseAt[lane] = n.end + Conductor::stepCrochet;
            }
            frame();
            // Drawing three frames of the running song exercises rendering where a GL context
            // exists; without one the play is tested all the same.
            if (rendered < 3 && keep->songStarted && glReady()) {
                harness.stage->render();
                ++rendered;
            }
        }
        ASSERT_EQ(next, heads.size());
        const Int count = Int(heads.size());
        EXPECT_EQ(PlayState::sicks, count);
        EXPECT_EQ(PlayState::goods + PlayState::bads + PlayState::shits, 0);
        EXPECT_EQ(keep->songScore, 350 * count);
        EXPECT_EQ(PlayState::misses, 0);
        EXPECT_EQ(keep->combo, count);
        // Health starts at 1 and gains 0.04 for each head, capped at 2, so from 25 notes on the
        // cap is what is compared.
        EXPECT_NEAR(keep->health, std::min(2.0, 1 + 0.04 * count), 1e-9);
        if (mod == 0) {
            EXPECT_EQ(keep->accuracy, 100);
            EXPECT_EQ(Ratings::GenerateLetterRank(keep->accuracy), "(MFC) AAAAA");
        }
        // Every head's weight, from the offsets written for it.
        const Float oneFrame = EtternaFunctions::wife3(1000.0 / 120, 1);
        Int headEntries = 0;
        for (const rt::Dynamic& entry : keep->saveNotes) {
            // A negative second value marks an entry that is not a head; those are skipped here
            // and in the judgement check below.
            if (entry.at(1).toFloat() < 0) continue;
            ++headEntries;
            EXPECT_GE(EtternaFunctions::wife3(std::fabs(entry.at(3).toFloat()), 1), oneFrame);
        }
        EXPECT_EQ(headEntries, count);
        EXPECT_EQ(Highscore::getCombo("Tutorial", 1), "MFC");
        EXPECT_EQ(Highscore::getScore("Tutorial", 1), 350 * count);

        ASSERT_TRUE(PlayState::rep);
        const std::string file = "assets/replays/" + PlayState::rep->path;
        ASSERT_TRUE(display::SharedObject::waitForWrites()); // written by the save writer's thread
        ASSERT_TRUE(fs::exists(file)) << file;
        rt::Dynamic written = PlayState::rep->replay;
        rt::Dynamic judgements = written.get("songJudgements");
        rt::Dynamic songNotes = written.get("songNotes");
        // The two lists are parallel: judgement k belongs to note k, so different sizes would make
        // the loop below compare the wrong pairs.
        ASSERT_EQ(judgements.size(), songNotes.size());
        for (size_t k = 0; k < judgements.size(); ++k)
            if (songNotes.at(k).at(1).toFloat() >= 0) {
                EXPECT_EQ(judgements.at(k).toString(), "sick") << k;
            }
        fs::remove(file);
        EXPECT_TRUE(std::dynamic_pointer_cast<FreeplayState>(NxG::get_state()));
    }
}

using HostileSong = PlaySongEnd;

// What the menus check can still reach the play screen another way (the next song of a week,
// a chart the editor changed): the screen builds nothing and goes back.
TEST_F(HostileSong, AChartRefusedInThePlayGoesBackToItsMenuWithAMessage) {
    struct Case {
        const char* from;
        bool story, replay;
        std::function<bool(const Ref<NxState>&)> isMenu;
    };
    const Case cases[] = {
        {"free play", false, false,
         [](const Ref<NxState>& s) { return !!std::dynamic_pointer_cast<FreeplayState>(s); }},
        {"story", true, false,
         [](const Ref<NxState>& s) { return !!std::dynamic_pointer_cast<StoryMenuState>(s); }},
        {"replay", false, true,
         [](const Ref<NxState>& s) { return !!std::dynamic_pointer_cast<LoadReplayState>(s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        rt::Dynamic hostile = chart();
        // A tempo of 0 gives no usable beat length, which is the reason for the refusal quoted in
        // the alert.
        hostile.set("bpm", Float(0));
        note(hostile, 1000, 0, 300);
        PlayState::isStoryMode = c.story;
        PlayState::storyPlaylist = {"Tutorial"};
        PlayState::loadRep = c.replay;
        PlayState::rep = c.replay ? make<Replay>("x") : nullptr;
        // The capture has to cover both building the play and the frames after it, since the alert
        // text is read from stderr. It must also be closed in every round, because gtest allows
        // one stderr capture at a time.
        testing::internal::CaptureStderr();
        Ref<PlayState> state = startPlay(hostile, false);
        frames(2);
        const std::string alert = testsupport::alertText(testing::internal::GetCapturedStderr());
        EXPECT_NE(
            alert.find("Chart loading (Tutorial): The chart cannot be played.\nChart refused: its tempo 0"),
            std::string::npos)
            << alert;
        EXPECT_TRUE(c.isMenu(NxG::get_state()));
        EXPECT_FALSE(PlayState::loadRep) << "no replay is left to play";
        EXPECT_FALSE(PlayState::rep);
    }
}

// The song ends only by the music's completion; a track that is missing or holds no sound
// never completes.
TEST_F(HostileSong, ASongWithoutAPlayingInstrumentalEndsAfterItsLastNote) {
    const testsupport::TempDir folder;
    const std::filesystem::path empty = folder.path() / "empty-Inst.ogg";
    std::ofstream(empty, std::ios::binary).flush();
    // Registers the empty file as this song's instrumental, so "Emptytrack" is found but holds no
    // sound, while "Nosuchtrack" has no entry added for it here.
    display::Assets::getLibrary("songs")->add("assets/songs/emptytrack/Inst.ogg", empty.string(),
                                              display::AssetType::MUSIC);
    for (const char* song : {"Nosuchtrack", "Emptytrack"}) {
        SCOPED_TRACE(song);
        rt::Dynamic c = emptyChart(song, 4, "dad", true);
        note(c, 1200, 0, 600);
        Ref<PlayState> state = startPlay(c);
        ASSERT_TRUE(state && state->songStarted);
        Float endedAt = -1;
        for (int i = 0; i < 120 * 10 && NxG::get_state() == state; ++i) {
            frame();
            // endSong turns canPause off, so the first frame where it is off gives the position at
            // which the song ended; -1 means not yet.
            if (endedAt < 0 && !state->canPause) endedAt = Conductor::songPosition;
        }
        EXPECT_TRUE(std::dynamic_pointer_cast<FreeplayState>(NxG::get_state())) << "the song ended";
        // The hold runs from 1200 to 1800 and the song ends a second after it, so the end must
        // fall from 2800 up to, but not including, 2850.
        EXPECT_GE(endedAt, 1800 + 1000) << "after the last hold piece";
        EXPECT_LT(endedAt, 1800 + 1000 + 50);
    }
    std::filesystem::remove(empty);
}

// Damaged art of a singer or of the stage (a description left empty, one cut in half) is
// traced once and taken as missing: the play is built without it and its song starts, where
// reading it once ended the game.
TEST_F(HostileSong, DamagedSingerOrStageArtIsTakenAsMissing) {
    const auto empty = [](const std::string&) { return std::string(); };
    const auto cutInHalf = [](const std::string& xml) { return xml.substr(0, xml.size() / 2); };
    struct Case {
        const char* player2;
        const char* stage;
        const char* library;
        const char* key; // of the atlas, as traced
        std::string id;  // of its description
        std::function<std::string(const std::string&)> damage;
    };
    const Case cases[] = {
        {"dad", "stage", "shared", "DAD_ASSETS", "assets/shared/images/characters/DAD_ASSETS.xml", empty},
        {"spooky", "stage", "shared", "spooky_duo_assets",
         "assets/shared/images/characters/spooky_duo_assets.xml", cutInHalf},
        {"dad", "concert", "default", "concert/bunch_of_simps", "assets/images/concert/bunch_of_simps.xml",
         cutInHalf},
        {"dad", "expo", "default", "expo/crowdbump", "assets/images/expo/crowdbump.xml", empty},
    };
    testsupport::TempDir scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Ref<display::AssetLibrary> library = display::Assets::getLibrary(c.library);
        ASSERT_TRUE(library && library->find(c.id));
        const std::string original = library->find(c.id)->path;
        // The singer and stage together give each case its own file name, so no case overwrites
        // another's damaged copy.
        const fs::path damaged = scratch.path() / (std::string(c.player2) + "-" + c.stage + ".xml");
        // The text is read while the id still points to the intact file; after the add below, the
        // same id would give the damaged one.
        std::ofstream(damaged, std::ios::binary) << c.damage(display::Assets::getText(c.id).value_or(""));
        library->add(c.id, damaged.string(), display::AssetType::TEXT);
        traces.clear();

        rt::Dynamic song = emptyChart("Tutorial", 4, c.player2);
        song.set("stage", c.stage);
        Ref<PlayState> state;
        // A throw is recorded without leaving the test, so the next line still puts the original
        // path back. That line also has to stay ahead of the ASSERT, which would return and leave
        // the damaged art registered for later tests.
        EXPECT_NO_THROW(state = startPlay(song));
        library->add(c.id, original, display::AssetType::TEXT);
        ASSERT_TRUE(state);
        EXPECT_TRUE(state->songStarted);
        EXPECT_EQ(NxG::get_state(), state);
        const std::string line = std::string("art \"") + c.key + "\" cannot be read";
        EXPECT_EQ(std::count_if(traces.begin(), traces.end(),
                                [&](const std::string& t) { return t.find(line) != std::string::npos; }),
                  1)
            << "traced once";
    }
}
