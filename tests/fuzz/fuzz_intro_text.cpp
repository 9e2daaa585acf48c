// The title screen's intro text: every line break and every "--" cuts, nothing is lost or
// trimmed, so joining the pieces back gives the text.

#include <cstdint>
#include <string>

#include "source/TitleState.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto lines = TitleState::introTextLines(text);
    fuzz::check(!lines.empty(), "no line");
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        fuzz::check(!lines[i].empty(), "a line without pieces");
        if (i > 0) joined += '\n';
        for (size_t j = 0; j < lines[i].size(); ++j) {
            fuzz::check(lines[i][j].find('\n') == std::string::npos, "a piece holds a line break");
            if (j > 0) joined += "--";
            joined += lines[i][j];
        }
    }
    fuzz::check(joined == text, "the pieces do not make the text");
    return 0;
}
