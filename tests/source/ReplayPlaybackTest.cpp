// Replays played back headless over the generated pack: a key-pressing bot's play of the
// Tutorial listed, chosen and played again note for note; a 130 BPM chart whose note times
// the file cannot keep exactly; and a step-chart replay that plays from its own folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>

#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/display/SharedObject.h"
#include "source/FreeplayState.h"
#include "source/ReplayIndex.h"
#include "source/Song.h"
#include "tests/source/ReplayMenuFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

// Runs whole songs through the play screen and checks that a replay gives the same tallies as the
// play it was recorded from. botPlay makes a recording by pressing keys for the player's heads;
// the replay is then waited for on disk and loaded, and runSong steps frames without touching a
// key. Five of the six numbers in a Result are statics of PlayState, shared by every play, so a
// run's result has to be copied before the next one starts. The last test skips the recording and
// writes a replay by hand, to follow how it finds its chart, music and offset.
class ReplayPlayback : public ReplayMenuFixture {
protected:
    std::vector<std::string> written; // replay files to remove afterwards

    void SetUp() override {
        ReplayMenuFixture::SetUp();
        fs::create_directories("assets/replays");
    }
    void TearDown() override {
        // With an error_code, a file that is already gone or cannot be removed does not throw out
        // of TearDown.
        std::error_code ec;
        for (const std::string& file : written)
            fs::remove("assets/replays/" + file, ec);
        ReplayMenuFixture::TearDown();
    }

    struct Head {
        Float time;
        Int lane;
        Float end;
    };
    // Gathers the player's heads from both the notes on screen and those still to spawn, since a
    // note may be in either. The two sources are simply appended, hence the sort. Heads with equal
    // times come out in no fixed order, so a lateBy that varies with the index may fall on either
    // note of a chord.
    static std::vector<Head> heads(const PlayState& state) {
        std::vector<Head> out;
        auto collect = [&](const Ref<Note>& n) {
            if (n->mustPress && !n->isSustainNote)
                out.push_back({n->strumTime, n->noteData, n->strumTime + n->sustainLength});
        };
        state.notes->forEach(collect);
        for (const Ref<Note>& n : state.unspawnNotes)
            collect(n);
        std::sort(out.begin(), out.end(), [](const Head& a, const Head& b) { return a.time < b.time; });
        return out;
    }

    // Plays the running song with the keys, head k pressed lateBy(k) ms after its time and
    // held to its end, until the screen changes or the song clock passes stopAt.
    void botPlay(Ref<PlayState> state, const std::function<Float(size_t)>& lateBy, Float stopAt = 1e18) {
        // Indexed by lane, so a note with noteData 2 is played with Up.
        static const int codes[] = {kLeft, kDown, kUp, kRight};
        // The list is taken once, before the first frame, because playing the song changes the two
        // collections it comes from.
        const std::vector<Head> all = heads(*state);
        ASSERT_FALSE(all.empty());
        size_t next = 0;
        // -1 marks a lane whose key is up; a release time counts only from 0 on.
        std::array<Float, 4> releaseAt{-1, -1, -1, -1};
        // The frame limit ends the test if the song never finishes or its clock stops.
        for (int i = 0; i < 200000 && NxG::get_state() == state && Conductor::songPosition < stopAt; ++i) {
            const Float pos = Conductor::songPosition;
            // Releases come before presses, so a key due to go up and down in the same pass does
            // both in that order.
            for (size_t lane = 0; lane < 4; ++lane)
                if (releaseAt[lane] >= 0 && pos >= releaseAt[lane]) {
                    keyUp(codes[lane]);
                    releaseAt[lane] = -1;
                }
            // A loop rather than a single check, so that a chord, or several heads due within one
            // frame, is pressed before the next frame runs. Nothing is pressed until songStarted
            // is set.
            while (state->songStarted && next < all.size() && all[next].time + lateBy(next) <= pos) {
                const Head& n = all[next];
                const size_t lane = size_t(n.lane);
                // A key still held from an earlier note in the lane has to go up first, or the
                // next keyDown would not be a new press.
                if (releaseAt[lane] >= 0) keyUp(codes[lane]);
                keyDown(codes[lane]);
                // The key stays down one step past the end, delay included. With a 150 ms step, a
                // head at 1000 lasting 300 and pressed 30 late is released once the clock reaches
                // 1480.
                releaseAt[lane] = n.end + lateBy(next) + Conductor::stepCrochet;
                ++next;
            }
            frame();
        }
        EXPECT_EQ(next, all.size()) << "every head was pressed";
    }
    // Frames until the screen changes or the song clock passes stopAt.
    void runSong(const Ref<PlayState>& state, Float stopAt = 1e18) {
        for (int i = 0; i < 200000 && NxG::get_state() == state && Conductor::songPosition < stopAt; ++i)
            frame();
    }

    struct Result {
        Int score, misses, sicks, goods, bads, shits;
    };
    static Result result(const PlayState& state) {
        return {state.songScore,  PlayState::misses, PlayState::sicks,
                PlayState::goods, PlayState::bads,   PlayState::shits};
    }
    static void expectSame(const Result& played, const Result& recorded) {
        EXPECT_EQ(played.score, recorded.score);
        EXPECT_EQ(played.misses, recorded.misses);
        EXPECT_EQ(played.sicks, recorded.sicks);
        EXPECT_EQ(played.goods, recorded.goods);
        EXPECT_EQ(played.bads, recorded.bads);
        EXPECT_EQ(played.shits, recorded.shits);
    }
};

TEST_F(ReplayPlayback, ABotsPlayIsListedChosenAndPlayedBackNoteForNote) {
    PlayState::SONG = Song::loadFromJson("tutorial", "tutorial");
    PlayState::isStoryMode = false;
    PlayState::storyWeek = 0;
    PlayState::storyDifficulty = 1;
    Ref<PlayState> state = enter();
    ASSERT_TRUE(state);
    // Every third head late enough to be judged below "sick", so judgements and offsets vary.
    botPlay(state, [](size_t k) { return Float(k % 3) * 30; });
    ASSERT_TRUE(std::dynamic_pointer_cast<FreeplayState>(NxG::get_state())) << "the song ended";
    // The screen has changed, but this reference keeps the finished play alive, so its songScore
    // can still be read.
    const Result recorded = result(*state);
    // A run judged the same throughout would make the later comparison prove little, so both kinds
    // must occur.
    EXPECT_GT(recorded.goods + recorded.bads + recorded.shits, 0);
    EXPECT_GT(recorded.sicks, 0);
    ASSERT_TRUE(PlayState::rep);
    const std::string file = PlayState::rep->path;
    // Noted before the assertions below, so TearDown removes the file even if one of them ends the
    // test.
    written.push_back(file);
    ASSERT_TRUE(display::SharedObject::waitForWrites()); // written by the save writer's thread
    ASSERT_TRUE(fs::exists("assets/replays/" + file));
    const size_t sinceRecording = replayMoments->size();

    Ref<LoadReplayState> menu = openMenu();
    ASSERT_TRUE(menu);
    select(*menu, file);
    EXPECT_EQ(accept(), "");
    frame();
    Ref<PlayState> playback = std::dynamic_pointer_cast<PlayState>(NxG::get_state());
    ASSERT_TRUE(playback);
    EXPECT_TRUE(PlayStateChangeables::botPlay) << "forced";
    EXPECT_GE(slotOf(*playback, playback->replayTxt), 0) << "\"REPLAY\" shows";
    EXPECT_EQ(playback->replayTxt->text, "REPLAY");
    EXPECT_LT(slotOf(*playback, playback->botPlayState), 0) << "\"BOTPLAY\" does not";
    state = nullptr;

    runSong(playback);
    ASSERT_NE(NxG::get_state(), playback) << "the playback ended";
    expectSame(result(*playback), recorded);
    EXPECT_EQ(replaysWritten(sinceRecording), std::vector<std::string>{}) << "a playback writes no replay";
    // These settings are shared statics. The playback forced botPlay on, so unless its end clears
    // it the next song would play itself.
    EXPECT_FALSE(PlayStateChangeables::botPlay);
    EXPECT_FALSE(PlayStateChangeables::useDownscroll);
    EXPECT_EQ(PlayStateChangeables::scrollSpeed, 1);
    EXPECT_FALSE(PlayState::loadRep);

    // A free-play start after it records again.
    rt::Dynamic c = chart();
    note(c, 1000, 2);
    state = startPlay(c);
    ASSERT_TRUE(PlayState::rep);
    // A replay is called "na" until it is saved, so this is a new recording and not the one just
    // played back.
    EXPECT_EQ(PlayState::rep->path, "na");
    EXPECT_FALSE(PlayStateChangeables::botPlay);
    // The key goes down about 5 ms ahead of the note at 1000, in its lane 2, close enough to be
    // judged "sick".
    until(995);
    keyDown(kUp);
    EXPECT_EQ(state->saveJudge, (std::vector<std::string>{"sick"}));
}

// At 130 BPM a step is 115.384615… ms: the file keeps 15 digits of each time, so playback
// must find the entries of times it does not hold exactly.
TEST_F(ReplayPlayback, A130BpmChartPlaysBackWithoutMisses) {
    const Float step = 60000.0 / 130 / 4;
    rt::Dynamic c = chart(12);
    c.set("bpm", Float(130));
    Int count = 0;
    // Puts 38 notes on steps 8, 11 and so on to 119. Moving three steps at a time changes the lane
    // with each note.
    for (Int k = 8; k < 120; k += 3, ++count)
        note(c, k * step, k % 4);
    Ref<PlayState> state = startPlay(c);
    ASSERT_TRUE(state);
    // 117 steps are 13500 ms, so both runs stop once the clock reaches 13900, past the final note
    // on step 119 at about 13730.8.
    const Float last = 117 * step;
    botPlay(
        state, [](size_t) { return Float(0); }, last + 400);
    ASSERT_EQ(PlayState::misses, 0);
    ASSERT_EQ(PlayState::sicks, count);
    const Result recorded = result(*state);
    // The run was stopped by the clock, so the song is ended by hand; this saves the replay and
    // gives it its file name.
    state->endSong();
    ASSERT_TRUE(PlayState::rep);
    written.push_back(PlayState::rep->path);
    bool inexact = false;
    for (const rt::Dynamic& entry : *PlayState::rep->replay.get("songNotes").sharedArray()) {
        const Float time = entry.at(0).toFloat();
        // Compares each time with the nearest whole step computed in full precision. Step 11 is
        // 1269.2307692307692…, which 15 digits cut to 1269.23076923077, so the two differ. One
        // such entry is enough.
        inexact = inexact || time != std::round(time / step) * step;
    }
    EXPECT_TRUE(inexact) << "the fixture must hold times the file cannot keep";

    ASSERT_TRUE(display::SharedObject::waitForWrites()); // written by the save writer's thread
    PlayState::rep = Replay::LoadReplay(PlayState::rep->path);
    PlayState::loadRep = true;
    // The replay is indexed as the play screen is built, before the countdown; the song's
    // frames read none of it again.
    const size_t before = ReplayIndex::entriesRead;
    state = startPlay(c, false);
    ASSERT_TRUE(state);
    EXPECT_LT(Conductor::songPosition, 0) << "still counting down";
    const size_t entries = PlayState::rep->replay.get("songNotes").size();
    EXPECT_EQ(ReplayIndex::entriesRead - before, entries);
    runSong(state, last + 400);
    EXPECT_EQ(ReplayIndex::entriesRead - before, entries);
    expectSame(result(*state), recorded);
}

TEST_F(ReplayPlayback, AStepChartReplayPlaysFromItsFolder) {
    testsupport::TempDir dir;
    const fs::path folder = dir.path() / "Stomp song";
    fs::create_directories(folder);
    fs::copy_file(std::string(TUVOLO_FIXTURES) + "/source/sm/stomp.sm", folder / "Stomp.sm");
    fs::copy_file("assets/songs/tutorial/Inst.ogg", folder / "My_Song.ogg");
    // The file is empty, so the 25 expected at the end can come only from its name.
    std::ofstream(folder / "25.offset").close();
    rt::Dynamic c = chart(4);
    c.set("song", "Stomp");
    c.set("bpm", Float(120));
    rt::Dynamic root = rt::Dynamic::record();
    root.set("song", c);
    std::ofstream(folder / "converted.json") << rt::Json::stringify(root, "");
    const std::string file = "replay-Stomp-time1.veskReplay";
    // chartPath is the one value here that leads to the temporary folder, so the music and the
    // offset have to be found beside the chart it names.
    writeReplay(
        file,
        keys({{"songName", "Stomp"}, {"sm", true}, {"chartPath", (folder / "converted.json").string()}}));
    written.push_back(file);

    Ref<LoadReplayState> menu = openMenu();
    ASSERT_TRUE(menu);
    select(*menu, file);
    EXPECT_EQ(accept(), "");
    frame();
    Ref<PlayState> state = std::dynamic_pointer_cast<PlayState>(NxG::get_state());
    ASSERT_TRUE(state);
    for (int i = 0; i < 2000 && !state->songStarted; ++i)
        frame();
    ASSERT_TRUE(state->songStarted);
    EXPECT_TRUE(PlayState::isSM);
    EXPECT_EQ(state->curSong, "Stomp");
    // The traced folder has its symbolic links resolved, which matters where the temporary
    // directory is reached through one.
    EXPECT_TRUE(traced("Loading " + fs::canonical(folder).string() + "//My_Song.ogg"));
    ASSERT_TRUE(NxG::sound->music);
    EXPECT_TRUE(NxG::sound->music->get_playing()) << "the music of the chart's folder";
    EXPECT_EQ(PlayState::songOffset, 25) << "the offset file beside the step chart";
}
