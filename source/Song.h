#pragma once
// The chart reader: a chart file's text becomes the chart record, the dynamic record under
// the root key "song", with every key of the file kept in file order and "validScore" set.
//
// A chart that is missing, has no closing brace at all, or whose root holds no object under
// "song" is refused with an rt::Error naming the chart; a text the JSON reader refuses raises
// the reader's own error. A chart file over maxFileBytes is refused before it is read.

#include <cstdint>
#include <string>

#include "runtime/Dynamic.h"

class Song {
public:
    Song() = delete;

    // A chart of 30,000 notes (the most a play holds, ChartWalk::maxNotes) as the chart editor
    // writes it is about 2 MB, and reading a chart costs some 30 times its size in memory; a
    // larger file is refused before reading, as replays are.
    static constexpr std::uintmax_t maxFileBytes = std::uintmax_t(8) << 20;

    // Reads "data/" + folder + "/" + chart name + ".json" from the assets: the folder as a
    // song's folder name (Paths::songFolder), the chart name lower-cased.
    static rt::Dynamic loadFromJson(const std::string& jsonInput, const std::string& folder);
    // Chart text read by the caller; only what follows the last "}" is dropped.
    static rt::Dynamic loadFromJsonRAW(std::string rawJson);
    static rt::Dynamic parseJSONshit(const std::string& rawJson);
    // The song folder loadFromJson read that chart record from, when it is the last chart it
    // read; else empty. The title inside may name another folder (a chart copied from another
    // song): the play looks its script up by the title.
    static std::string folderOf(const rt::Dynamic& chart);
    // The file loadFromJson read that chart record from, on the same terms; empty otherwise.
    static std::string fileOf(const rt::Dynamic& chart);

private:
    // The text up to and with its last "}"; empty when there is none.
    static std::string cutAfterLastBrace(std::string text);
    static rt::Dynamic parse(const std::string& rawJson, const std::string& where);
};
