/*
 * Keeps best results by building a key from name and difficulty, comparing against the entry in a
 * static map, and writing only when the new value is higher. Each accepted value goes through
 * setScore or setCombo, which change the map, mirror it whole into the save and flush. Run load
 * before them: an earlier write puts the in-memory map over the saved one. The getters can write
 * too, since a missing key is stored on first read.
 */
#include "source/Highscore.h"

#include <algorithm>

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "runtime/Error.h"
#include "runtime/Text.h"
#include "source/VeskEngineData.h"

rt::Dynamic Highscore::songScores = rt::Dynamic::map();
rt::Dynamic Highscore::songCombos = rt::Dynamic::map();

namespace {

std::string shortKey(const std::string& key) {
    return key.size() > 32 ? key.substr(0, 32) + "..." : key;
}

void store(const char* key, const rt::Dynamic& map) {
    // Without a bound save the map still changes in memory, and the value lasts only for this run.
    if (NxG::save && NxG::save->data.isRecord()) NxG::save->data.set(key, map);
}

rt::Dynamic loadMap(const char* key, const rt::Dynamic& current) {
    const rt::Dynamic value = VeskEngineData::setting(key);
    // Nothing saved yet: entries already in memory survive the load.
    if (value.isNull()) return current;
    if (value.isMap()) return value;
    TRACE("Ignored the saved ", key, ": a ", rt::traceText(value), " is not a map");
    return rt::Dynamic::map();
}

} // namespace

std::string Highscore::scoreKey(const std::string& song) {
    std::string key = song;
    // Runs before the comparisons, so "Dad Duel" and "Dad-Duel" both end as "Dadduel".
    std::replace(key.begin(), key.end(), ' ', '-');
    if (key == "Dad-Duel") return "Dadduel";
    if (key == "Metro-Nice") return "Metro";
    return key;
}

// Difficulties 1 and 3 both give the bare name and so share one entry.
std::string Highscore::formatSong(const std::string& song, Int diff) {
    std::string daSong = song;
    if (diff == 0)
        daSong += "-easy";
    else if (diff == 2)
        daSong += "-hard";
    return daSong;
}

void Highscore::load() {
    songScores = loadMap("songScores", songScores);
    songCombos = loadMap("songCombos", songCombos);
}

bool Highscore::botPlay() {
    return VeskEngineData::setting("botplay").toBool();
}

void Highscore::saveScore(const std::string& song, Int score, Int diff) {
    const std::string daSong = formatSong(song, diff);
    if (botPlay()) {
        TRACE("BotPlay detected. Score saving is disabled.");
        return;
    }
    if (songScores.has(daSong)) {
        // An equal score writes nothing. An entry of the wrong type reads as 0, so only a score
        // above 0 replaces it.
        if (scoreOf(daSong) < score) setScore(daSong, score);
    } else {
        setScore(daSong, score);
    }
}

void Highscore::saveWeekScore(Int week, Int score, Int diff) {
    if (botPlay()) {
        TRACE("BotPlay detected. Score saving is disabled.");
        return;
    }
    // Weeks share songScores with songs: week 3 on difficulty 2 is "week3-hard".
    const std::string daWeek = formatSong(rt::concat("week", week), diff);
    if (songScores.has(daWeek)) {
        if (scoreOf(daWeek) < score) setScore(daWeek, score);
    } else {
        setScore(daWeek, score);
    }
}

void Highscore::saveCombo(const std::string& song, const std::string& combo, Int diff) {
    const std::string daSong = formatSong(song, diff);
    // "(FC) AA:" is cut to "(FC", then loses its bracket. Text without ")" is kept whole, apart
    // from any "(".
    std::string finalCombo = combo.substr(0, combo.find(')'));
    finalCombo.erase(std::remove(finalCombo.begin(), finalCombo.end(), '('), finalCombo.end());
    if (botPlay()) return;
    if (songCombos.has(daSong)) {
        // getCombo adds the suffix itself, so it takes song, not daSong. A label ranked 0 never
        // replaces an existing entry, not even "".
        if (getComboInt(getCombo(song, diff)) < getComboInt(finalCombo)) setCombo(daSong, finalCombo);
    } else {
        setCombo(daSong, finalCombo);
    }
}

// Expects a key already formatted, and overwrites even a higher score; the comparison is the
// caller's.
void Highscore::setScore(const std::string& song, Int score) {
    songScores.set(song, score);
    store("songScores", songScores);
    flush();
}

void Highscore::setCombo(const std::string& song, const std::string& combo) {
    songCombos.set(song, combo);
    store("songCombos", songCombos);
    flush();
}

Int Highscore::getScore(const std::string& song, Int diff) {
    const std::string key = formatSong(song, diff);
    if (!songScores.has(key)) setScore(key, 0);
    return scoreOf(key);
}

Int Highscore::getWeekScore(Int week, Int diff) {
    return getScore(rt::concat("week", week), diff);
}

std::string Highscore::getCombo(const std::string& song, Int diff) {
    const std::string key = formatSong(song, diff);
    if (!songCombos.has(key)) setCombo(key, "");
    const rt::Dynamic value = songCombos.get(key);
    if (value.isString()) return value.asString();
    TRACE("The saved rank of ", shortKey(key), " is a ", rt::traceText(value), ", read as \"\"");
    return "";
}

// Labels match by exact case; one not listed here ties with "" at 0.
Int Highscore::getComboInt(const std::string& combo) {
    if (combo == "MFC") return 4;
    if (combo == "GFC") return 3;
    if (combo == "FC") return 2;
    if (combo == "SDCB") return 1;
    return 0;
}

Int Highscore::scoreOf(const std::string& key) {
    const rt::Dynamic value = songScores.get(key);
    if (value.isInt()) return value.asInt();
    TRACE("The saved score of ", shortKey(key), " is a ", rt::traceText(value), ", read as 0");
    return 0;
}

// A failed write leaves the maps as they are, so the new value still counts in memory.
void Highscore::flush() {
    // The save traces why; this says what was lost with it.
    if (NxG::save && !NxG::save->flush()) TRACE("The scores could not be written");
}
