#include "source/Song.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/display/Assets.h"
#include "platform/display/FileBytes.h"
#include "runtime/Error.h"
#include "runtime/Json.h"
#include "source/Paths.h"

namespace {
const char* const kRawText = "chart text";

// The manifest that lists an id's entry, for messages that blame the entry.
std::string listedIn(const std::string& id) {
    const size_t colon = id.find(':');
    const std::string library = colon == std::string::npos ? "default" : id.substr(0, colon);
    const auto found = display::Assets::libraryPaths.find(library);
    return found != display::Assets::libraryPaths.end() ? found->second : "the " + library + " library";
}
// The last chart read by folder, by the identity of its record only: holding the record would
// keep a large chart alive past its play.
struct LastRead {
    const void* record = nullptr;
    std::string folder;
    std::string file;
};
LastRead lastRead;
} // namespace

rt::Dynamic Song::loadFromJson(const std::string& jsonInput, const std::string& folder) {
    const std::string folderLowercase = Paths::songFolder(folder);
    std::string file = jsonInput;
    std::transform(file.begin(), file.end(), file.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    TRACE("loading ", folderLowercase, "/", file);
    if (folderLowercase.empty())
        throw rt::Error("Chart not found: no song folder for \"" + folder.substr(0, 40) + "\"");

    // Ids are looked up in the asset libraries, so a name with ".." finds nothing rather
    // than a file outside the tree.
    const std::string path = Paths::jsonPath(folderLowercase + "/" + file);
    // Its size first: a chart is bounded before it is read.
    const std::optional<std::string> onDisk = display::Assets::getPath(path);
    if (!onDisk) throw rt::Error("Chart not found: " + path);
    // Only a regular file: opening a named pipe waits for a writer, which may never come.
    std::error_code error;
    // A manifest entry whose path is wrong: the chart is missing there, whatever lies at the id.
    if (!std::filesystem::exists(*onDisk, error))
        throw rt::Error("Chart not found: " + *onDisk + " (listed in " + listedIn(path) + " for " + path +
                        ")");
    if (!std::filesystem::is_regular_file(*onDisk, error)) throw rt::Error("Chart is not a file: " + path);
    const std::uintmax_t size = display::regularFileSize(*onDisk);
    if (size > maxFileBytes)
        throw rt::Error("Chart too large: " + path + " is over " + std::to_string(maxFileBytes >> 20) +
                        " MB (" + std::to_string(size) + " bytes)");
    const std::optional<std::string> text = display::Assets::getText(path, maxFileBytes);
    if (!text) throw rt::Error("Chart not found: " + path);
    const std::string trimmed = rt::trim(*text);
    if (trimmed.empty()) throw rt::Error("Chart is empty: " + path);
    const std::string cut = cutAfterLastBrace(trimmed);
    if (cut.empty()) throw rt::Error("Chart has no closing brace: " + path);
    rt::Dynamic chart = parse(cut, path);
    lastRead = {&chart.asRecord(), folderLowercase, path};
    return chart;
}

std::string Song::folderOf(const rt::Dynamic& chart) {
    return chart.isRecord() && &chart.asRecord() == lastRead.record ? lastRead.folder : std::string();
}

std::string Song::fileOf(const rt::Dynamic& chart) {
    return chart.isRecord() && &chart.asRecord() == lastRead.record ? lastRead.file : std::string();
}

rt::Dynamic Song::loadFromJsonRAW(std::string rawJson) {
    if (rt::trim(rawJson).empty()) throw rt::Error(std::string("Chart is empty: ") + kRawText);
    const std::string cut = cutAfterLastBrace(std::move(rawJson));
    if (cut.empty()) throw rt::Error(std::string("Chart has no closing brace: ") + kRawText);
    return parse(cut, kRawText);
}

rt::Dynamic Song::parseJSONshit(const std::string& rawJson) {
    return parse(rawJson, kRawText);
}

std::string Song::cutAfterLastBrace(std::string text) {
    const size_t last = text.rfind('}');
    text.resize(last == std::string::npos ? 0 : last + 1);
    return text;
}

rt::Dynamic Song::parse(const std::string& rawJson, const std::string& where) {
    rt::Dynamic root;
    try {
        root = rt::Json::parse(rawJson);
    } catch (const rt::Error& e) {
        throw rt::Error("Chart does not parse: " + where + ": " + e.message());
    }
    const rt::Dynamic swagShit = root.get("song");
    // A record is what every caller goes on to read by field.
    if (!swagShit.isRecord()) throw rt::Error("Chart has no \"song\" object: " + where);
    swagShit.set("validScore", true);
    return swagShit;
}
