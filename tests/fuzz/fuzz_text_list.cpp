// Text lists and the files of ids made from outside text: a list reads into trimmed lines
// without line breaks, and the file of any id built from a song name stays inside the tree.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/display/Assets.h"
#include "runtime/Error.h"
#include "source/CoolUtil.h"
#include "source/Paths.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A tree of its own per process (libFuzzer may run several workers), the working folder.
const std::filesystem::path& tree() {
    static const std::filesystem::path root = [] {
        auto dir = std::filesystem::temp_directory_path() / ("fuzz_text_list_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "assets/data");
        std::filesystem::current_path(dir);
        auto library = make<display::AssetLibrary>();
        library->add("assets/data/list.txt", "assets/data/list.txt", display::AssetType::TEXT);
        display::Assets::registerLibrary("default", library);
        return std::filesystem::canonical(dir);
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& root = tree();
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(root / "assets/data/list.txt", std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) fuzz::fail("cannot write the list");
    }
    for (const std::string& line : CoolUtil::coolTextFile("assets/data/list.txt")) {
        fuzz::check(line.find('\n') == std::string::npos, "a line holds a line break");
        fuzz::check(line.empty() || (!isSpace(line.front()) && !isSpace(line.back())),
                    "a line is not trimmed");
    }
    for (const std::string& id :
         {Paths::luaPath(Paths::songFolder(text) + "/modchart"), Paths::instPath(text), text}) {
        if (auto file = Paths::filePath(id))
            fuzz::check(file->rfind(root.string() + "/", 0) == 0, "a file of an id leaves the tree");
    }
    return 0;
}
