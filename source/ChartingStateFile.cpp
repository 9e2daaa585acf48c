// The chart editor's chart file: the chart printed as its file (one blank a level) or as the
// automatic copy (one line, in pieces kept from edit to edit), the automatic copy kept in the
// settings store, and the section list written to the trace.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "platform/display/SharedObject.h"
#include "runtime/Error.h"
#include "runtime/Json.h"
#include "runtime/TextPieces.h"
#include "source/ChartSetup.h"
#include "source/ChartingState.h"
#include "source/Song.h"

namespace {
// Held, so that no identity is taken again by a new record while it is known.
struct GridSections {
    std::vector<rt::Dynamic> held;
    std::unordered_set<const rt::Dict*> ids;
};

GridSections& gridSections() {
    static GridSections sections;
    return sections;
}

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

std::string ChartingState::writtenChart(Bool indented) {
    const rt::Dynamic sections = _song.get("notes");
    const size_t kept = ChartSetup::writtenSectionCount(_song, &ChartingState::isGridSection);
    if (!sections.isArray() || kept >= sections.size()) return chartText(_song, indented);
    // A copy of the chart's record: the editor goes on with its grid's sections.
    rt::Dynamic written = rt::Dynamic::record();
    for (const auto& [key, value] : _song.asRecord()) {
        if (key != "notes") {
            written.set(key, value);
            continue;
        }
        rt::Array own(sections.asArray().begin(), sections.asArray().begin() + std::ptrdiff_t(kept));
        written.set(key, rt::Dynamic::array(std::move(own)));
    }
    return chartText(written, indented);
}

void ChartingState::appendGridSection(const rt::Dynamic& sections, const rt::Dynamic& section) {
    sections.push(section);
    if (!section.isRecord()) return;
    GridSections& grid = gridSections();
    if (grid.ids.insert(&section.asRecord()).second) grid.held.push_back(section);
}

Bool ChartingState::isGridSection(const rt::Dynamic& section) {
    return section.isRecord() && gridSections().ids.count(&section.asRecord()) > 0;
}

void ChartingState::forgetGridSectionsOutside(const rt::Dynamic& song) {
    GridSections kept;
    const rt::Dynamic sections = song.get("notes");
    for (size_t i = 0; sections.isArray() && i < sections.size(); ++i) {
        const rt::Dynamic section = sections.at(i);
        if (isGridSection(section) && kept.ids.insert(&section.asRecord()).second)
            kept.held.push_back(section);
    }
    gridSections() = std::move(kept);
}

Ref<rt::TextPieces> ChartingState::autosaveText() {
    // {"song": chart}: its sections stand at depth 3.
    constexpr int kSectionDepth = 3;
    rt::Json::Shortened own;
    const rt::Dynamic sections = _song.get("notes");
    if (sections.isArray()) {
        own.array = &sections.asArray();
        own.count = ChartSetup::writtenSectionCount(_song, &ChartingState::isGridSection);
    }
    rt::Dynamic document = rt::Dynamic::record();
    document.set("song", _song);
    return rt::Json::pieces(document, autosaveCache, kSectionDepth, own);
}

void ChartingState::keepChartTexts() {
    try {
        autosaveText();
    } catch (const rt::Error&) {
        // A chart with no text: the first edit's copy says so.
    }
}

void ChartingState::autosaveSong() {
    if (!NxG::save) return;
    Ref<rt::TextPieces> text;
    try {
        text = autosaveText();
    } catch (const rt::Error& error) {
        showNotice(std::string("Could not keep the automatic backup: ") + error.what());
        return;
    }
    // The copy holds at most what a chart file may: three times that, the most the save's
    // escaped form makes of it, stays well inside the save's bound, so that the copy never
    // keeps the rest of the save from being written.
    static_assert(3 * Song::maxFileBytes + (std::uintmax_t{1} << 20) < display::SharedObject::MAX_FILE_BYTES);
    if (text->size() > Song::maxFileBytes) {
        char sizes[96];
        std::snprintf(sizes, sizeof sizes, "%.1f MiB, at most %llu MiB",
                      double(text->size()) / double(1 << 20),
                      static_cast<unsigned long long>(Song::maxFileBytes >> 20));
        showNotice(std::string("The chart is too large for the automatic backup (") + sizes +
                   "): the backup keeps its last version that fit");
        return;
    }
    // The pieces go into the store as they are: the store compares them by identity and the
    // save writer's thread escapes them, so the edit's frame copies and measures nothing more.
    NxG::save->data.set("autosave", rt::Dynamic(text));
    // The author relies on the backup: a write that failed must not pass for one that worked.
    // The write itself runs on the save writer's thread, and its end is looked at each frame.
    if (!NxG::save->flush()) {
        showNotice("Could not write the automatic backup to disk");
        return;
    }
    backupUnconfirmed = true;
}

void ChartingState::confirmBackup() {
    const Ref<display::SharedObject> store = NxG::save ? NxG::save->_sharedObject : nullptr;
    if (!backupUnconfirmed || !store || store->writing()) return;
    backupUnconfirmed = false;
    if (store->writeFailed()) showNotice("Could not write the automatic backup to disk");
}

void ChartingState::loadLevel() {
    TRACE(_song.get("notes").toString());
}
