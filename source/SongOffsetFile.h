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

    // The offset named by the folder's first offset file in listing order; folders are
    // skipped, and so is a ".offset" name without a finite leading number (with a trace).
    // Without an offset file the offset is 0 and "0.offset" is written once (when the folder
    // holds any file); a missing or unlistable folder gives 0 and writes nothing.
    static Float search(const std::string& folder);

    // The offset a file name holds: its leading number before the first ".off"; nullopt
    // when that is no finite number.
    static std::optional<Float> offsetOf(const std::string& name);
    // The file name for an offset ("%.15g" and ".offset").
    static std::string nameFor(Float offset);
};
