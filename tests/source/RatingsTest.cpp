// Judgement, points, the accuracy curve, the rank text and the score line, over the settings
// and play-state counters they read.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "source/Conductor.h"
#include "source/ConvertScore.h"
#include "source/EtternaFunctions.h"
#include "source/PlayState.h"
#include "source/PlayStateChangeables.h"
#include "source/Ratings.h"
#include "tests/source/SettingsStore.h"

namespace {

// A scratch settings store and clean counters; the song clock at its default window.
struct Judging {
    ScratchStore store;
    Judging() { reset(); }
    ~Judging() { reset(); }
    // These counters and clock values are statics that outlive a test, so the reset runs on
    // construction, against whatever an earlier test left, and again on destruction, to hand the
    // defaults on.
    static void reset() {
        PlayState::misses = PlayState::shits = PlayState::bads = PlayState::goods = PlayState::sicks = 0;
        PlayState::loadRep = false;
        PlayStateChangeables::botPlay = false;
        Conductor::safeFrames = 10;
        // Ten frames at 60 a second last 166.67 ms, floored to 166; the scale of 1 below is 166 /
        // 166.
        Conductor::safeZoneOffset = 166;
        Conductor::timeScale = 1;
    }
    void set(const char* key, rt::Dynamic value) { store.data().set(key, std::move(value)); }
};

} // namespace

// Past the windows (and for no number at all) there is no hit: "miss", never the best rating.
TEST(Ratings, OffsetsAtScaleOne) {
    Judging j;
    // The edges at 45, 90 and 135 belong to the worse rating on both sides, but the outer edge
    // differs by sign: 166 still rates "shit" while -166 is already a miss.
    const std::pair<Float, const char*> cases[] = {
        {45, "good"},    {44.9, "sick"},   {-45, "good"},  {-44.9, "sick"},
        {90, "bad"},     {-90, "bad"},     {135, "shit"},  {-135, "shit"},
        {166, "shit"},   {-165.9, "shit"}, {-166, "miss"}, {166.1, "miss"},
        {166.7, "miss"}, {183.1, "miss"},  {-170, "miss"}, {std::nan(""), "miss"},
    };
    for (const auto& [offset, rating] : cases) {
        SCOPED_TRACE(offset);
        // One scale reached three ways, which must agree: passed directly, read from
        // Conductor::timeScale, and derived from a 166 ms window.
        EXPECT_EQ(Ratings::checkRating(offset, 1), rating);
        EXPECT_EQ(Ratings::CalculateRating(offset), rating) << "the song clock's scale";
        EXPECT_EQ(Ratings::CalculateRating(offset, 166), rating);
    }
}

TEST(Ratings, FiveSafeFramesHalveTheWindows) {
    Judging j;
    const Float zone = std::floor(5.0 / 60 * 1000); // 83 ms
    // The scale is 83 / 166 = 0.5, so "sick" ends at 45 * 0.5 = 22.5 and "shit" begins at 135 *
    // 0.5 = 67.5: 70 falls inside it, and -84 is past the 83 ms window.
    const std::pair<Float, const char*> cases[] = {
        {22.4, "sick"}, {22.5, "good"}, {-22.4, "sick"}, {-22.5, "good"}, {70, "shit"}, {-84, "miss"},
    };
    for (const auto& [offset, rating] : cases) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(Ratings::CalculateRating(offset, zone), rating);
    }
    // Points always count with the default window.
    Conductor::safeFrames = 5;
    Conductor::safeZoneOffset = zone;
    Conductor::timeScale = zone / 166;
    EXPECT_EQ(Ratings::CalculateRating(100), "miss") << "past the narrowed windows";
    // The offset that just rated a miss scores 0 here as a "bad", since the default window puts
    // 100 between 90 and 135.
    EXPECT_EQ(ConvertScore::convertScore(100), 0);
    EXPECT_EQ(ConvertScore::convertScore(10), 350);
    EXPECT_EQ(ConvertScore::convertScore(-60), 200);
    EXPECT_EQ(ConvertScore::convertScore(150), -300);
}

// The bot hits up to a frame late: its hits are rated and scored as any press is, as is a
// replay's.
TEST(Ratings, BotPlayIsRatedByOffsetAsAnyPress) {
    Judging j;
    j.set("botplay", true);
    for (bool replay : {false, true}) {
        PlayState::loadRep = replay;
        EXPECT_EQ(Ratings::CalculateRating(10, 166), "sick");
        EXPECT_EQ(Ratings::CalculateRating(60, 166), "good");
        EXPECT_EQ(Ratings::CalculateRating(100, 166), "bad");
        EXPECT_EQ(ConvertScore::convertScore(150), -300);
        EXPECT_EQ(Ratings::CalculateRating(500, 166), "miss") << "outside every window";
    }
}

TEST(EtternaFunctions, AccuracyCurveAndErrorFunction) {
    // Weight is full near zero error, crosses zero at 65 ms and reaches its floor of -5.5 at 180
    // ms. The point 122.5 lies halfway, (122.5 - 65) / 115 = 0.5, hence -2.75.
    const std::pair<Float, Float> cases[] = {
        {5, 1}, {-50, 1}, {10, 0.99939}, {65, 0}, {122.5, -2.75}, {180, -5.5}, {200, -5.5},
    };
    for (const auto& [error, weight] : cases) {
        SCOPED_TRACE(error);
        EXPECT_NEAR(EtternaFunctions::wife3(error, 1), weight, 1e-5);
    }
    EXPECT_GT(EtternaFunctions::wife3(64.9, 1), 0);
    // The function is an approximation that gives about 1e-9 at zero, not 0; swapping in std::erf
    // would fail the next check.
    EXPECT_NEAR(EtternaFunctions::erf(0), 1e-9, 1e-12);
    EXPECT_NE(EtternaFunctions::erf(0), 0);
    EXPECT_EQ(EtternaFunctions::erf(-1), -EtternaFunctions::erf(1));
    EXPECT_NEAR(EtternaFunctions::erf(1), std::erf(1.0), 2e-7);
    EXPECT_EQ(EtternaFunctions::wife3(std::nan(""), 1), -5.5);
}

TEST(Ratings, LetterRanks) {
    Judging j;
    // The prefix follows the counters and the letter the accuracy: 3 misses give "(SDCB)", 12 give
    // "(Clear)". Accuracy 0 gives "N/A" with or without misses, and NaN gets a prefix but no
    // letter.
    struct Case {
        Float accuracy;
        Int misses, shits, bads, goods;
        const char* rank;
    } cases[] = {
        {99.9935, 0, 0, 0, 0, "(MFC) AAAAA"},
        {99.93, 0, 0, 0, 1, "(GFC) AAA:"},
        {99, 0, 0, 1, 0, "(FC) AA:"},
        {59.99, 12, 0, 0, 0, "(Clear) D"},
        {60, 3, 0, 0, 0, "(SDCB) C"},
        {0, 0, 0, 0, 0, "N/A"},
        {0, 20, 1, 1, 1, "N/A"},
        {std::nan(""), 1, 0, 0, 0, "(SDCB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rank);
        PlayState::misses = c.misses;
        PlayState::shits = c.shits;
        PlayState::bads = c.bads;
        PlayState::goods = c.goods;
        EXPECT_EQ(Ratings::GenerateLetterRank(c.accuracy), c.rank);
    }
    j.set("botplay", true);
    EXPECT_EQ(Ratings::GenerateLetterRank(97), "BotPlay");
    EXPECT_EQ(Ratings::GenerateLetterRank(0), "N/A");
    // A replay overrides the botplay option, so the real rank shows; its "(SDCB)" comes from the
    // one miss the last case left in the counters.
    PlayState::loadRep = true;
    EXPECT_EQ(Ratings::GenerateLetterRank(97), "(SDCB) AA.");
}

TEST(Ratings, ScoreLines) {
    Judging j;
    PlayState::misses = 2;
    PlayState::goods = 1;
    struct Case {
        bool npsDisplay, accuracyDisplay, botPlay;
        // At 8 frames the second score is added in brackets, at the default 10 it is not. Bot play
        // leaves just the NPS part, or an empty line when that is off too.
        Int safeFrames;
        const char* line;
    } cases[] = {
        {false, true, false, 10, "Score:12345 | Combo Breaks:2 | Accuracy:97.53 % | (SDCB) AA."},
        {true, true, false, 10,
         "NPS: 4 (Max 9) | Score:12345 | Combo Breaks:2 | Accuracy:97.53 % | (SDCB) AA."},
        {true, true, true, 10, "NPS: 4 (Max 9)"},
        {false, false, false, 8, "Score:12345 (11890)"},
        {false, true, true, 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        j.set("npsDisplay", c.npsDisplay);
        j.set("accuracyDisplay", c.accuracyDisplay);
        PlayStateChangeables::botPlay = c.botPlay;
        Conductor::safeFrames = c.safeFrames;
        EXPECT_EQ(Ratings::CalculateRanking(12345, 11890, 4, 9, 97.53), c.line);
    }
    // Accuracy prints with at most 15 digits after rounding to two decimals.
    PlayStateChangeables::botPlay = false;
    Conductor::safeFrames = 10;
    // The accuracyDisplay setting is still true from the last case, which the two lines below rely
    // on.
    j.set("npsDisplay", false);
    EXPECT_EQ(Ratings::CalculateRanking(0, 0, 0, 0, 100),
              "Score:0 | Combo Breaks:2 | Accuracy:100 % | (SDCB) AAAAA");
    EXPECT_EQ(Ratings::CalculateRanking(0, 0, 0, 0, 56.789),
              "Score:0 | Combo Breaks:2 | Accuracy:56.79 % | (SDCB) D");
}
