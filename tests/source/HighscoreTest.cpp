// High scores on a save in a temporary folder: the keys, which scores and ranks are kept,
// reads of unplayed songs, bot play, and saves whose maps were edited by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "platform/display/SharedObject.h"
#include "source/Highscore.h"
#include "source/Main.h"
#include "tests/source/SettingsStore.h"
#include "tests/source/ShellFixture.h"

namespace {

// The score maps are static and outlive a test, so they are emptied on both sides of it. The
// destructor's body runs before the members go, so the save is destroyed while folder still
// exists.
struct Scores {
    SaveFolder folder;
    ScratchStore store;
    Scores() {
        clear();
        NxG::save->bind(std::string("scores"));
    }
    ~Scores() {
        NxG::save->destroy();
        clear();
    }
    static void clear() {
        Highscore::songScores = rt::Dynamic::map();
        Highscore::songCombos = rt::Dynamic::map();
    }
    // What the save file on disk holds under key.
    static rt::Dynamic onDisk(const char* key) {
        // Without this, getLocal could hand back the object already in memory, and a missing flush
        // would go unnoticed.
        display::SharedObject::dropCache();
        return display::SharedObject::getLocal("scores")->data.get(key);
    }
};

} // namespace

TEST(Highscore, SongKeys) {
    // Only 0 and 2 add a suffix; 1 and the out-of-range 3 and -1 give the plain name.
    const std::pair<Int, const char*> cases[] = {
        {0, "tutorial-easy"}, {1, "tutorial"}, {2, "tutorial-hard"}, {3, "tutorial"}, {-1, "tutorial"},
    };
    for (const auto& [diff, key] : cases)
        EXPECT_EQ(Highscore::formatSong("tutorial", diff), key);
    // A finished song's name: blanks as "-" and two exact renames; case is kept.
    const std::pair<const char*, const char*> names[] = {
        {"Dad Duel", "Dadduel"},  {"Metro Nice", "Metro"},
        {"dad duel", "dad-duel"}, {"Winter Frightland", "Winter-Frightland"},
        {"Vude", "Vude"},         {"Dad-Duel", "Dadduel"},
    };
    for (const auto& [song, key] : names)
        EXPECT_EQ(Highscore::scoreKey(song), key) << song;
}

TEST(Highscore, TheHigherScoreIsKeptAndFlushed) {
    Scores s;
    // Each pair is the score played and the score held afterwards: 5 after 10 leaves 10, then 11
    // replaces it.
    const std::pair<Int, Int> plays[] = {{0, 0}, {0, 0}, {10, 10}, {5, 10}, {11, 11}};
    for (const auto& [score, kept] : plays) {
        Highscore::saveScore("tutorial", score, 1);
        EXPECT_EQ(Highscore::songScores.get("tutorial"), rt::Dynamic(kept));
    }
    // The test never flushes by itself, so finding 11 here shows that saveScore wrote it out.
    EXPECT_EQ(Scores::onDisk("songScores").get("tutorial"), rt::Dynamic(Int(11)));

    // The difficulty is left out here and given as 0 in the read, so both must lead to the same
    // key; an absent key would read as 0, not -300.
    Highscore::saveScore("bad", -300);
    EXPECT_EQ(Highscore::getScore("bad", 0), -300) << "any first score is stored";

    // With no arguments the key is "week1-easy", so the defaults are week 1 and difficulty 0.
    Highscore::saveWeekScore();
    EXPECT_TRUE(Highscore::songScores.has("week1-easy"));
    Highscore::saveWeekScore(3, 100, 2);
    EXPECT_EQ(Highscore::getWeekScore(3, 2), 100);
    EXPECT_EQ(Highscore::songScores.get("week3-hard"), rt::Dynamic(Int(100)));
}

TEST(Highscore, TheBetterRankIsKept) {
    // Only the text in parentheses is stored and compared. "(SDCB) C" then "(Clear) B" therefore
    // keeps SDCB although B is the better letter, and "BotPlay" does not displace "N/A".
    struct Case {
        const char* first;
        const char* then;
        const char* kept;
    } cases[] = {
        {"(GFC) AAA:", "(FC) AA", "GFC"},  {"(GFC) AAA:", "(MFC) AAAAA", "MFC"},
        {"(Clear) D", "(SDCB) C", "SDCB"}, {"(SDCB) C", "(Clear) B", "SDCB"},
        {"N/A", "(SDCB) D", "SDCB"},       {"N/A", "BotPlay", "N/A"},
        {"(FC)", "(FC) A", "FC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.then);
        // Made anew for each case, since a rank left from the case before would take part in the
        // comparison.
        Scores s;
        Highscore::saveCombo("tutorial", c.first, 2);
        Highscore::saveCombo("tutorial", c.then, 2);
        EXPECT_EQ(Highscore::getCombo("tutorial", 2), c.kept);
        EXPECT_EQ(Scores::onDisk("songCombos").get("tutorial-hard"), rt::Dynamic(c.kept));
    }
}

TEST(Highscore, ReadingAnUnplayedSongStoresItsEmptyValue) {
    Scores s;
    EXPECT_EQ(Highscore::getScore("tutorial", 1), 0);
    EXPECT_EQ(Highscore::getCombo("tutorial", 1), "");
    EXPECT_EQ(Highscore::getWeekScore(2, 0), 0);
    // Only getters have run so far, so whatever is on disk was put there by the reads themselves.
    const rt::Dynamic scores = Scores::onDisk("songScores");
    ASSERT_TRUE(scores.isMap());
    EXPECT_EQ(scores.asMap().keys(), (std::vector<std::string>{"tutorial", "week2-easy"}));
    EXPECT_EQ(scores.get("tutorial"), rt::Dynamic(Int(0)));
    EXPECT_EQ(Scores::onDisk("songCombos").get("tutorial"), rt::Dynamic(""));
}

TEST(Highscore, BotPlayStoresNothing) {
    Scores s;
    NxG::save->data.set("botplay", true);
    // Empties the trace lines gathered so far, so that the comparison below sees only those of the
    // three saves.
    s.store.take();
    Highscore::saveScore("tutorial", 100, 1);
    Highscore::saveWeekScore(1, 100, 1);
    Highscore::saveCombo("tutorial", "(MFC) AAAAA", 1);
    // Three saves leave just two lines: one of them is refused silently.
    EXPECT_EQ(s.store.take(), (std::vector<std::string>{"BotPlay detected. Score saving is disabled.",
                                                        "BotPlay detected. Score saving is disabled."}));
    EXPECT_EQ(Highscore::songScores.size(), 0u);
    EXPECT_EQ(Highscore::songCombos.size(), 0u);
    // Null rather than an empty map: a refused save does not even create the entry in the save
    // data.
    EXPECT_TRUE(NxG::save->data.get("songScores").isNull());
    EXPECT_TRUE(NxG::save->data.get("songCombos").isNull());
}

TEST(Highscore, LoadTakesTheSavedMapsThemselves) {
    Scores s;
    rt::Dynamic scores = rt::Dynamic::map();
    scores.set("tutorial", Int(500));
    NxG::save->data.set("songScores", scores);
    Highscore::load();
    EXPECT_EQ(Highscore::getScore("tutorial", 1), 500);
    EXPECT_EQ(Highscore::songCombos.size(), 0u) << "no saved ranks: the map stays as it was";
    Highscore::saveScore("tutorial", 600, 1);
    // The local handle, the save data and Highscore share one map, so a score saved through
    // Highscore shows up here without another load.
    EXPECT_EQ(scores.get("tutorial"), rt::Dynamic(Int(600))) << "one map, in memory and in the save";
}

// A hand-edited save: a value that is not a map would break every later read and write.
TEST(Highscore, BrokenSavedMapsAreIgnoredAndWrongEntriesReadEmpty) {
    // The 100-character text makes the length check below meaningful: a trace quoting it whole
    // could not stay under 100.
    const rt::Dynamic notMaps[] = {rt::Dynamic::record(), rt::Dynamic::array({Int(1)}), Int(7),
                                   rt::Dynamic(std::string(100, 'x'))};
    for (const rt::Dynamic& broken : notMaps) {
        SCOPED_TRACE(broken.kindName());
        Scores s;
        NxG::save->data.set("songScores", broken);
        NxG::save->data.set("songCombos", broken);
        s.store.take();
        Highscore::load();
        const std::vector<std::string> traces = s.store.take();
        // One line for each map, songScores first; asserted because traces[0] is read next.
        ASSERT_EQ(traces.size(), 2u);
        EXPECT_EQ(traces[0].find("Ignored the saved songScores: a " + std::string(broken.kindName())), 0u)
            << traces[0];
        EXPECT_LT(traces[0].size(), 100u) << "never the whole value";
        // load leaves the empty map made by Scores in place instead of taking the broken value, so
        // the saves below still have a map to write to.
        EXPECT_EQ(Highscore::songScores.size(), 0u);
        EXPECT_TRUE(Highscore::songScores.isMap());

        Highscore::saveScore("tutorial", 10, 1);
        Highscore::saveCombo("tutorial", "(FC) A", 1);
        EXPECT_EQ(Scores::onDisk("songScores").get("tutorial"), rt::Dynamic(Int(10)))
            << "the map replaces it";
        EXPECT_EQ(Scores::onDisk("songCombos").get("tutorial"), rt::Dynamic("FC"));
    }

    // From here the maps themselves are sound and single entries have the wrong type. Neither the
    // text "123" nor the float 1.5 is converted to a score; both read as 0.
    Scores s;
    rt::Dynamic scores = rt::Dynamic::map();
    scores.set("text", "123");
    scores.set("float", 1.5);
    scores.set("bool", true);
    rt::Dynamic combos = rt::Dynamic::map();
    combos.set("num", Int(4));
    combos.set("rec", rt::Dynamic::record());
    NxG::save->data.set("songScores", scores);
    NxG::save->data.set("songCombos", combos);
    Highscore::load();
    // Drops whatever was traced up to the load, so the five lines counted below come from the
    // reads alone: three scores and two ranks.
    s.store.take();
    for (const char* key : {"text", "float", "bool"})
        EXPECT_EQ(Highscore::getScore(key, 1), 0) << key;
    for (const char* key : {"num", "rec"})
        EXPECT_EQ(Highscore::getCombo(key, 1), "") << key;
    EXPECT_EQ(s.store.take().size(), 5u) << "each wrong entry traced";
    // A wrong entry counts as empty, so even a score of 1 beats the text "123" and overwrites it
    // in the shared map.
    Highscore::saveScore("text", 1, 1);
    Highscore::saveCombo("num", "(SDCB) D", 1);
    EXPECT_EQ(scores.get("text"), rt::Dynamic(Int(1)));
    EXPECT_EQ(combos.get("num"), rt::Dynamic("SDCB"));
}

TEST(Highscore, TheTitleScreenLoadsTheScoresOnceTheSaveIsBound) {
    ShellFixture shell;
    ScratchStore store;
    ScratchStore::resetPlayers();
    // With the static maps empty, 4321 can only reach getScore from the save filled below.
    Scores::clear();
    rt::Dynamic scores = rt::Dynamic::map();
    scores.set("tutorial-hard", Int(4321));
    // Has to be in place before Main::main runs, as the scores are loaded during that call.
    display::SharedObject::getLocal("tuvolo", "corvane")->data.set("songScores", scores);

    Main::main();
    EXPECT_EQ(Highscore::getScore("tutorial", 2), 4321);
    // No Scores object lives in this test, so the static maps are emptied by hand for the tests
    // that follow.
    Scores::clear();
}
