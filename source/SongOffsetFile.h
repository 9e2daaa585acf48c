#pragma once
// A song's offset file: an empty file in the song's data folder whose name is the song's
// offset in ms followed by ".offset" ("0.offset", "-12.5.offset"); its content is never read.
//
// The folder comes from outside input (a chart's song name, a replay's chart path), so it is
// resolved with its links before anything is read or written, and a name that would lead
// elsewhere finds no folder.

#include <optional>
#include <string>

#include "runtime/Numbers.h"

class SongOffsetFile {
public:
    SongOffsetFile() = delete;

    // The data folder of a song folder name (Paths::songFolder): "assets/data/" + name,
    // resolved inside the asset tree. Nullopt (and a trace) for a name that is not a plain
    // folder name ("../x", "a/b", "") or whose links lead out of the tree.
    static std::optional<std::string> dataFolder(const std::string& songFolder);
    // The folder of a step chart as the replay menu named it, links resolved: nullopt (and a
    // trace) unless it is a folder holding a step chart (".sm" file).
    static std::optional<std::string> stepChartFolder(const std::string& pathToSm);
    // The folder of the song in play: beside the step chart for a step chart played outside
    // story mode, else the song's data folder. Nullopt (traced) when it has none.
    static std::optional<std::string> folderOf(const std::string& songName, Bool isSM, Bool isStoryMode,
                                               const std::optional<std::string>& pathToSm);

    // The offset named by the folder's first offset file in listing order; folders are
    // skipped, and so is a ".offset" name without a finite leading number (with a trace).
    // Without an offset file the offset is 0 and "0.offset" is written once (when the folder
    // holds any file), by the save writer's thread; a missing or unlistable folder gives 0 and
    // writes nothing. While a making or a move of the folder's offset file waits for the save
    // writer's thread (moveLater), the offset it brings is the answer: the folder is not read.
    static Float search(const std::string& folder);

    // Moves the offset file (move) on the save writer's thread, after the file operations
    // posted before it; returns at once, so that no press waits on the disk.
    static void moveLater(const std::string& folder, Float from, Float to);

    // Renames the file of offset `from` to the name of offset `to`, so that afterwards the
    // folder holds exactly one offset file, named by `to`: when the old file is missing the new
    // one is created empty, when the new one exists already the old one goes, and any other
    // file named by an offset goes too (the next song start would read the first one listed).
    // False (traced) when the folder cannot be brought there; nothing then is undone.
    static bool move(const std::string& folder, Float from, Float to);

    // The offset a file name holds: its leading number before the first ".off"; nullopt
    // when that is no finite number.
    static std::optional<Float> offsetOf(const std::string& name);
    // The file name for an offset ("%.15g" and ".offset").
    static std::string nameFor(Float offset);
};
