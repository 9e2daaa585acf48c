#pragma once
// The best score and full-combo rank of every song and difficulty, and the best score of
// every story week, kept in two maps that are mirrored into the settings store ("songScores"
// and "songCombos") and flushed on every write.

#include <string>

#include "runtime/Dynamic.h"

class Highscore {
public:
    Highscore() = delete;

    // String maps: key -> score (Int) and key -> rank text ("" when never played).
    static rt::Dynamic songScores;
    static rt::Dynamic songCombos;

    // The key a finished song's score is saved under: its name with every " " as "-", then
    // "Dad-Duel" as "Dadduel" and "Metro-Nice" as "Metro" (exact case). The song's folder name
    // (Paths::songFolder) is another rule.
    static std::string scoreKey(const std::string& song);
    // song + "-easy" for 0, + "-hard" for 2, the song unchanged for any other difficulty.
    static std::string formatSong(const std::string& song, Int diff);
    // Takes the two maps from the save. A value that is not a map is ignored with a trace
    // line, leaving that map empty: every later read and write needs a map.
    static void load();

    // Each keeps the better value; under bot play nothing is stored.
    static void saveScore(const std::string& song, Int score = 0, Int diff = 0);
    static void saveWeekScore(Int week = 1, Int score = 0, Int diff = 0);
    // Keeps the label of a rank text: "(FC) AA:" is stored as "FC".
    static void saveCombo(const std::string& song, const std::string& combo, Int diff = 0);
    static void setScore(const std::string& song, Int score);
    static void setCombo(const std::string& song, const std::string& combo);

    // An unplayed key is stored first (0 or "") and flushed. A saved entry of the wrong type
    // reads as 0 or "" with a trace line.
    static Int getScore(const std::string& song, Int diff);
    static Int getWeekScore(Int week, Int diff);
    static std::string getCombo(const std::string& song, Int diff);
    // "MFC" 4, "GFC" 3, "FC" 2, "SDCB" 1, anything else 0.
    static Int getComboInt(const std::string& combo);

private:
    static bool botPlay();
    static Int scoreOf(const std::string& key);
    static void flush();
};
