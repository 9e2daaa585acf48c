#pragma once
// The replay menu: lists the files of the replays folder, shows the details of the selected
// one and starts its playback: the replay goes to PlayState::rep, the chart it was recorded on
// (a chart of the asset tree, or the converted chart beside a step chart) is loaded, and a new
// PlayState plays the recorded hits back. No screen opens it; its back key leads to the
// options.
//
// A start that stops (an outdated replay, a step-chart folder that is missing or refused, a
// step chart or chart that cannot be read) leaves no replay state behind, so the next song
// from any menu is played and recorded as usual.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nexus/group/NxTypedGroup.h"
#include "source/MusicBeatState.h"
#include "source/SongMetadata.h"

class Alphabet;
class NxText;

class LoadReplayState : public MusicBeatState {
    RT_CLASS(LoadReplayState)

    Int curSelected = 0;
    std::vector<Ref<SongMetadata>> songs;     // the week table
    std::vector<std::string> controlsStrings; // the item labels
    std::vector<std::string> actualNames;     // the file of each item, same index
    // The fields the menu shows of each item's replay (difficulty, date, song, version), read
    // once per file: on entry until entryBytes of replays are read, then when highlighted.
    // Null until read.
    std::vector<rt::Dynamic> shownFields;
    static constexpr std::uintmax_t entryBytes = std::uintmax_t(32) << 20;
    Ref<NxTypedGroup<Alphabet>> grpControls;
    Ref<NxText> versionShit;
    Ref<NxText> poggerDetails;

    // A replays folder is listed up to this many names, and that many items shown at most.
    static constexpr size_t maxListed = 100000;
    static constexpr size_t maxItems = 1000;

    void create() override;
    void update(Float elapsed) override;

    void changeSelection(Int change = 0);
    void addSong(const std::string& songName, Int weekNum, const std::optional<std::string>& songCharacter);
    // A null list stands for ["bf"]; a one-entry list serves every song.
    void addWeek(const std::vector<std::string>& weekSongs, Int weekNum,
                 const std::optional<std::vector<std::string>>& songCharacters);
    Int getWeekNumbFromSong(const std::string& songName) const;

    // The playback start of the selected item; true when the switch to the play screen was
    // made.
    Bool startPlayback();

    // Puts the replay statics back to "no replay": rep, loadRep, isSM, pathToSm and sm.
    static void clearReplayState();

    // The folder of a step-chart replay's converted chart, resolved with its links, when the
    // replay's chart path ends in "converted.json", has no ".." piece, names a folder that
    // exists and, if the converted chart is there, stays inside it; nullopt otherwise.
    static std::optional<std::string> stepChartFolder(const std::string& chartPath);

private:
    // The shown fields of item i, read now if they were not yet.
    rt::Dynamic fieldsOf(size_t i);
    std::vector<std::string> listReplays() const;
};
