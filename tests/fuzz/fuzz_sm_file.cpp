// Any bytes as a step chart's lines: building the SMFile gives an object, valid or not, with
// its alerts on stderr; never a crash, a hang or unbounded memory.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "source/TimingStruct.h"
#include "source/smTools/SMFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Alerts go to stderr, never to a box that waits for a click.
    static const bool headless = (setenv("SDL_VIDEODRIVER", "dummy", 1), true);
    (void)headless;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    lines.push_back(text.substr(start));

    Ref<SMFile> file = make<SMFile>(std::move(lines));
    fuzz::check(file != nullptr, "an SMFile is returned");
    if (file->isValid) {
        fuzz::check(file->header && file->measures, "a valid file has its header and measures");
        for (const auto& measure : *file->measures)
            for (const auto& note : measure->notes)
                fuzz::check(note->data.size() == 1 && note->lane >= 0, "a note is one cell");
    }
    if (file->header) file->header->getBPM(0);
    TimingStruct::clearTimings();
    return 0;
}
