// Text lists and the files of ids made from outside text: a list reads into trimmed lines
// without line breaks, and the file of any id built from a song name stays inside the
// working folder's tree.

#include <cstdint>
#include <filesystem>
#include <string>

#include "source/CoolUtil.h"
#include "source/Paths.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool inside(const std::string& file, const std::string& root) {
    return file == root || file.rfind(root + "/", 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = std::filesystem::canonical(std::filesystem::current_path()).string();
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& line : CoolUtil::textLines(text)) {
        fuzz::check(line.find('\n') == std::string::npos, "a line holds a line break");
        fuzz::check(line.empty() || (!isSpace(line.front()) && !isSpace(line.back())),
                    "a line is not trimmed");
    }
    for (const std::string& id :
         {Paths::luaPath(Paths::songFolder(text) + "/modchart"), Paths::instPath(text), text}) {
        if (auto file = Paths::filePath(id))
            fuzz::check(inside(*file, root), "a file of an id leaves the tree");
    }
    return 0;
}
