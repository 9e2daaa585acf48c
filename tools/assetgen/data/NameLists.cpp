// The chart editor's name lists, one name a line: data/characterList.txt (the character
// roster, in the roster's order), data/gfVersionList.txt (the characters the play screen
// takes as the girlfriend), data/stageList.txt (the stages it builds) and
// data/noteStyleList.txt (the note skins).
#include "tools/assetgen/Pack.h"

namespace assetgen {
namespace {

const char* const kCharacterNames[] = {
    "bf",
    "bf-car",
    "bf-christmas",
    "bf-pixel",
    "bf-pixel-dead",
    "bf-voca",
    "carol",
    "dad",
    "gf",
    "gf-car",
    "gf-christmas",
    "gf-expo",
    "gf-pixel",
    "gf-voca",
    "invisible",
    "rilo",
    "rilo-mad",
    "rilo-voca",
    "mom",
    "mom-car",
    "monster",
    "monster-christmas",
    "parents-christmas",
    "zeno",
    "rival",
    "rival-angry",
    "spirit",
    "spooky",
    "clown",
};
const char* const kGfVersionNames[] = {"gf", "carol", "gf-expo", "gf-voca"};
const char* const kStageNames[] = {"stage", "concert", "endless", "expo", "expo-two"};
const char* const kNoteStyleNames[] = {"normal", "pixel"};

template <size_t N> void writeNameList(Pack& pack, const char* file, const char* const (&names)[N]) {
    std::string text;
    for (const char* name : names)
        text += std::string(name) + "\n";
    pack.writeText("default", std::string("assets/data/") + file, AssetType::TEXT, text);
}

void nameLists(Pack& pack) {
    writeNameList(pack, "characterList.txt", kCharacterNames);
    writeNameList(pack, "gfVersionList.txt", kGfVersionNames);
    writeNameList(pack, "stageList.txt", kStageNames);
    writeNameList(pack, "noteStyleList.txt", kNoteStyleNames);
}

ASSETGEN_GENERATOR("data-name-lists", nameLists);

} // namespace
} // namespace assetgen
