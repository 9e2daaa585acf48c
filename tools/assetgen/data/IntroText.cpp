// data/introText.txt: the title screen's intro pairs, one per line, the two halves split by "--".
#include "tools/assetgen/Pack.h"

namespace assetgen {
namespace {

const char* const kIntroLines[] = {
    "sundae glow--now with extra sprinkles",
    "four arrows--one heartbeat",
    "press the keys--feel the beat",
    "tap tap tap--hold on tight",
    "no notes were harmed--in the making of this",
    "turn it up--then a little more",
    "left down up right--repeat forever",
    "stay on beat--stay on beat",
    "practice makes--slightly less bad",
    "the speakers are warm--the crowd is warmer",
    "made of circles--and good vibes",
    "one more song--just one more",
};

void introText(Pack& pack) {
    std::string text;
    for (const char* line : kIntroLines)
        text += std::string(line) + "\n";
    text.pop_back(); // no empty last entry
    pack.writeText("default", "assets/data/introText.txt", AssetType::TEXT, text);
}

ASSETGEN_GENERATOR("data-intro-text", introText);

} // namespace
} // namespace assetgen
