// The chart editor's chart file: the chart printed as its file (one blank a level) or as the
// automatic copy (one line), the automatic copy kept in the settings store, and the section
// list written to the trace.

#include <string>

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "runtime/Error.h"
#include "runtime/Json.h"
#include "source/ChartingState.h"

namespace {
std::string trimmedBlanks(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
} // namespace

std::string ChartingState::chartText(const rt::Dynamic& song, Bool indented) {
    rt::Dynamic document = rt::Dynamic::record();
    document.set("song", song);
    // The runtime's writer escapes control characters and repairs broken UTF-8, so every
    // text written reads back.
    const std::string text =
        rt::Json::stringify(document, indented ? std::optional<std::string>(" ") : std::nullopt);
    return indented ? trimmedBlanks(text) : text;
}

void ChartingState::autosaveSong() {
    if (!NxG::save) return;
    NxG::save->data.set("autosave", chartText(_song, false));
    NxG::save->flush();
}

void ChartingState::loadLevel() {
    TRACE(_song.get("notes").toString());
}
