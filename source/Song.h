#pragma once
// The chart reader: a chart file's text becomes the chart record, the dynamic record under
// the root key "song", with every key of the file kept in file order and "validScore" set.
//
// A chart that is missing, has no closing brace at all, or whose root holds no object under
// "song" is refused with an rt::Error naming the chart; a text the JSON reader refuses raises
// the reader's own error.

#include <string>

#include "runtime/Dynamic.h"

class Song {
public:
    Song() = delete;

    // Reads "data/" + folder + "/" + chart name + ".json" from the assets: the folder as a
    // song's folder name (Paths::songFolder), the chart name lower-cased.
    static rt::Dynamic loadFromJson(const std::string& jsonInput, const std::string& folder);
    // Chart text read by the caller; only what follows the last "}" is dropped.
    static rt::Dynamic loadFromJsonRAW(std::string rawJson);
    static rt::Dynamic parseJSONshit(const std::string& rawJson);

private:
    // The text up to and with its last "}"; empty when there is none.
    static std::string cutAfterLastBrace(std::string text);
    static rt::Dynamic parse(const std::string& rawJson, const std::string& where);
};
