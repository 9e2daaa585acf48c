#pragma once
// Judgement of one hit from its timing error, the rank text of a play and the score line
// under the health bar. Reads the settings and the play state's counters.

#include <optional>
#include <string>

#include "runtime/Numbers.h"

class Ratings {
public:
    Ratings() = delete;

    // Full-combo label and grade, "N/A" at accuracy 0, "BotPlay" under bot play.
    static std::string GenerateLetterRank(Float accuracy);
    // The scale is customSafeZone / 166 when given, else the song clock's. Bot play's hits are
    // rated as any press is.
    static std::string CalculateRating(Float noteDiff, std::optional<Float> customSafeZone = std::nullopt);
    // Offset in ms (late hits positive) against the windows 45, 90, 135 and 166 times ts;
    // "miss" past them (166 late, -166 early and beyond), which callers take as no hit.
    static std::string checkRating(Float ms, Float ts);
    static std::string CalculateRanking(Int score, Int scoreDef, Int nps, Int maxNPS, Float accuracy);

private:
    // The "botplay" setting, unless a replay plays.
    static bool settingsBotPlay();
};
