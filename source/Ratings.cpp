/*
 * Turns timing errors into judgement names, and the play's counters and accuracy into the rank
 * text and the score line. CalculateRating picks the time scale and leaves the windows to
 * checkRating; CalculateRanking builds the line and takes its last part from GenerateLetterRank.
 * The counters are shared statics of PlayState, read at the moment of the call.
 */
#include "source/Ratings.h"

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "runtime/Error.h"
#include "source/Conductor.h"
#include "source/HelperFunctions.h"
#include "source/PlayState.h"
#include "source/PlayStateChangeables.h"
#include "source/VeskEngineData.h"

bool Ratings::settingsBotPlay() {
    return VeskEngineData::setting("botplay").toBool() && !PlayState::loadRep;
}

std::string Ratings::GenerateLetterRank(Float accuracy) {
    std::string ranking = "N/A";
    if (settingsBotPlay()) ranking = "BotPlay";

    // Tested from the strictest label down, so the order matters: no misses but one bad falls
    // through to "(FC)", 9 misses give "(SDCB)" and 10 give "(Clear)".
    if (PlayState::misses == 0 && PlayState::bads == 0 && PlayState::shits == 0 && PlayState::goods == 0)
        ranking = "(MFC)";
    else if (PlayState::misses == 0 && PlayState::bads == 0 && PlayState::shits == 0 && PlayState::goods >= 1)
        ranking = "(GFC)";
    else if (PlayState::misses == 0)
        ranking = "(FC)";
    else if (PlayState::misses < 10)
        ranking = "(SDCB)";
    else
        ranking = "(Clear)";

    // First line that holds; a NaN accuracy matches none and keeps the label alone.
    static const std::pair<Float, const char*> grades[] = {
        {99.9935, " AAAAA"}, {99.980, " AAAA:"}, {99.970, " AAAA."}, {99.955, " AAAA"}, {99.90, " AAA:"},
        {99.80, " AAA."},    {99.70, " AAA"},    {99, " AA:"},       {96.50, " AA."},   {93, " AA"},
        {90, " A:"},         {85, " A."},        {80, " A"},         {70, " B"},        {60, " C"},
    };
    bool graded = false;
    // The limits fall, so the first one met is the best grade: 99.96 fails 99.970, meets 99.955
    // and adds " AAAA".
    for (const auto& [least, grade] : grades) {
        if (accuracy >= least) {
            ranking += grade;
            graded = true;
            break;
        }
    }
    if (!graded && accuracy < 60) ranking += " D";

    // Comes last because it replaces the whole text built above. Accuracy 0 is tested first, so it
    // shows "N/A" under bot play too.
    if (accuracy == 0)
        ranking = "N/A";
    else if (settingsBotPlay())
        ranking = "BotPlay";
    return ranking;
}

std::string Ratings::CalculateRating(Float noteDiff, std::optional<Float> customSafeZone) {
    // The bot's hits too: it hits up to a frame late, and its replay keeps the rating shown.
    const Float customTimeScale = customSafeZone ? *customSafeZone / 166 : Conductor::timeScale;
    // A safe zone of 83 gives scale 0.5 and halves the windows: "sick" then ends at 22.5 ms.
    return checkRating(noteDiff, customTimeScale);
}

// A difference no window covers (past either edge, or no number) is no hit: "miss". Starting
// from "sick" would rate a press far past the window as the best there is.
std::string Ratings::checkRating(Float ms, Float ts) {
    std::string rating = "miss";
    if (ms <= 166 * ts && ms >= 135 * ts) rating = "shit";
    if (ms < 135 * ts && ms >= 90 * ts) rating = "bad";
    if (ms < 90 * ts && ms >= 45 * ts) rating = "good";
    // The tests below overwrite this one at the shared edge, so their order counts. At ts 1, -45
    // is "sick" here and then "good" on the next line, matching +45.
    if (ms < 45 * ts && ms >= -45 * ts) rating = "sick";
    if (ms > -90 * ts && ms <= -45 * ts) rating = "good";
    if (ms > -135 * ts && ms <= -90 * ts) rating = "bad";
    if (ms > -166 * ts && ms <= -135 * ts) rating = "shit";
    return rating;
}

std::string Ratings::CalculateRanking(Int score, Int scoreDef, Int nps, Int maxNPS, Float accuracy) {
    const bool botPlay = PlayStateChangeables::botPlay && !PlayState::loadRep;
    std::string line;
    if (VeskEngineData::setting("npsDisplay").toBool())
        line += rt::concat("NPS: ", nps, " (Max ", maxNPS, ")", botPlay ? "" : " | ");
    // The bot's line ends here, with the NPS part or empty, which is why that part drops its
    // separator for the bot.
    if (botPlay) return line;

    line += "Score:";
    line += Conductor::safeFrames != 10 ? rt::concat(score, " (", scoreDef, ")") : rt::concat(score);
    if (VeskEngineData::setting("accuracyDisplay").toBool()) {
        // The rank is taken from the full accuracy, not the two decimals shown: 99.9936 still
        // earns " AAAAA".
        line += rt::concat(" | Combo Breaks:", PlayState::misses,
                           " | Accuracy:", rt::floatToPrecision(HelperFunctions::truncateFloat(accuracy, 2)),
                           " %", " | ", GenerateLetterRank(accuracy));
    }
    return line;
}
