#pragma once
// A step chart (".sm" file) read far enough to replay a song charted in that format: the
// header's tags and tempo changes, and the note rows after the first chart's header as
// measures of character cells. Refusals and failures are shown in an alert box titled
// "SM File loading"; the object is still returned and isValid tells whether it is usable.

#include <optional>
#include <string>
#include <vector>

#include "runtime/Reflect.h"
#include "source/smTools/SMHeader.h"
#include "source/smTools/SMMeasure.h"

class SMFile : public rt::Object {
    RT_CLASS(SMFile)

    std::vector<std::string> _fileData;
    bool isDouble = false;
    bool isValid = true;
    Ref<SMHeader> header;
    std::optional<std::vector<Ref<SMMeasure>>> measures; // absent when reading stopped early

    // Every character of the file becomes a note object, so a larger file is refused before
    // it is read (a real chart is a few hundred kilobytes).
    static constexpr std::uintmax_t maxFileBytes = std::uintmax_t(1) << 20;

    // Reads the file; an unreadable or oversized one raises rt::Error.
    static Ref<SMFile> loadFile(const std::string& path);

    void construct(std::vector<std::string> lines);
};
