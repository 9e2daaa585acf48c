// A character's offsets file: any text reads into one entry per line, each name free of
// spaces and line breaks, without failing on bad numbers.

#include <cstdint>
#include <string>

#include "source/Character.h"
#include "source/CoolUtil.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto entries = Character::parseOffsets(text);
    fuzz::check(entries.size() == CoolUtil::textLines(text).size(), "an entry per line");
    for (const Character::OffsetLine& entry : entries)
        fuzz::check(entry.name.find(' ') == std::string::npos && entry.name.find('\n') == std::string::npos,
                    "a name holds a space or a line break");
    return 0;
}
