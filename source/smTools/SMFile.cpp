/*
 * Turns the text of a step chart into a header and a list of measures. loadFile reads the file
 * whole and hands its lines to construct, which joins the header lines, builds the SMHeader,
 * checks the music and chart type, then groups the note rows into measures. Positions in the chart
 * are counted from the line before its comment banner. A refusal inside construct shows an alert
 * and clears isValid, so callers must test that flag before using the measures.
 */
#include "source/smTools/SMFile.h"

#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/app/MessageBox.h"
#include "runtime/Error.h"
#include "runtime/Text.h"

namespace {

const char* const kTitle = "SM File loading";

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

} // namespace

Ref<SMFile> SMFile::loadFile(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) throw rt::Error("Cannot read " + path + ": " + ec.message());
    if (size > maxFileBytes)
        throw rt::Error("Cannot read " + path + ": larger than " + std::to_string(maxFileBytes) + " bytes");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw rt::Error("Cannot read " + path);
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // Keeps only the bytes actually read, in case the file became shorter after its size was
    // taken.
    text.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) throw rt::Error("Cannot read " + path);
    return make<SMFile>(rt::split(text, '\n'));
}

void SMFile::construct(std::vector<std::string> lines) {
    try {
        _fileData = std::move(lines);
        isDouble = false;
        isValid = true;
        // Lines past the end read as empty, as a chart that stops early should.
        auto line = [this](size_t at) { return at < _fileData.size() ? _fileData[at] : std::string(); };

        // Checks the size again for lines that did not come through loadFile. Each line counts one
        // extra for its newline, the last one too, so a text of N bytes totals N + 1: "a" and "b"
        // from the 3 bytes of "a\nb" give 4. Hence the limit of maxFileBytes + 1.
        std::uintmax_t total = 0;
        for (const std::string& l : _fileData)
            total += l.size() + 1;
        if (total > maxFileBytes + 1)
            throw rt::Error("larger than " + std::to_string(maxFileBytes) + " bytes");

        // The header ends on the line before the chart's "//" comment banner.
        std::string headerText;
        // i stops on the line before the banner, and that line is not added to headerText. The
        // search looks at i + 1, so a banner on the very first line is not seen. Running out of
        // lines raises the error that the catch below reports.
        size_t i = 0;
        for (;;) {
            if (i + 1 >= _fileData.size()) throw rt::Error("no chart follows the header");
            if (contains(_fileData[i + 1], "//")) break;
            headerText += _fileData[i];
            ++i;
        }
        // Building the header also replaces the shared tempo segments, so they have changed even
        // if the chart is refused below.
        header = make<SMHeader>(rt::split(headerText, ';'));

        if (!contains(header->MUSIC, "ogg")) {
            app::showMessageBox(std::string(kTitle) + " (" + header->TITLE + ")",
                                "The music MUST be an OGG File.");
            isValid = false;
            return;
        }

        // The banner is at i + 1, the chart type at i + 3, the radar values at i + 7 and the first
        // note row at i + 8.
        const std::string type = line(i + 3);
        if (!contains(type, "dance-double:") && !contains(type, "dance-single")) {
            app::showMessageBox(
                std::string(kTitle) + " (" + header->TITLE + ")",
                "The file you are loading is neither a Dance Double chart or a Dance Single chart");
            isValid = false;
            return;
        }
        if (contains(type, "dance-double:")) {
            isDouble = true;
            TRACE("this is dance double");
        }

        // From here on measures is present, though still empty; the refusals above leave it
        // absent.
        measures.emplace();
        const std::string radar = line(i + 7);
        TRACE(radar.size() > 64 ? radar.substr(0, 64) + "..." : radar);

        std::string collected;
        for (size_t at = i + 8; at < _fileData.size(); ++at) {
            const std::string& l = _fileData[at];
            // A line holding a comma or semicolon closes the measure and is not itself kept as a
            // row.
            if (contains(l, ",") || contains(l, ";")) {
                measures->push_back(make<SMMeasure>(rt::split(collected, '\n')));
                collected.clear();
            } else {
                collected += l;
                collected += '\n';
            }
        }
        TRACE(measures->size(), " Measures");
    } catch (const std::exception& e) {
        // Reported as unusable too: the replay menu must not play a half-read chart.
        isValid = false;
        app::showMessageBox(kTitle, std::string("Failure to load file.\n") + e.what());
    }
}

RT_REFLECT(SMFile, "smTools.SMFile", rt::Object) {
    r.field("_fileData", &SMFile::_fileData);
    r.field("isDouble", &SMFile::isDouble);
    r.field("isValid", &SMFile::isValid);
    r.field("header", &SMFile::header);
    r.field("measures", &SMFile::measures);
}
