// data/<song>/<song>Dialogue.txt: the lines the dialogue box shows before the pixel week's three
// songs, one per line as ":speaker:text"; "dad" speaks on the left, "bf" on the right.
#include "tools/assetgen/Pack.h"

#include <string>
#include <vector>

namespace assetgen {
namespace {

struct Dialogue {
    const char* song;
    std::vector<const char*> lines;
};

const Dialogue kDialogues[] = {
    {"rival",
     {":dad:Oh, a new face at the school gate.", ":dad:You look like you came to sing.", ":bf:Beep bop!",
      ":dad:Then keep up with me: left, down, up, right."}},
    {"roses",
     {":dad:Not bad. Not bad at all.", ":dad:But that was only the warm-up!", ":bf:Bep?",
      ":dad:Stop smiling! This time I sing for real."}},
    {"thorns",
     {":dad:You thought the song was over?", ":dad:Down here the music never stops.", ":bf:...beep.",
      ":dad:Sing, then. Sing until the lights go out: for good."}},
};

void dialogue(Pack& pack) {
    for (const Dialogue& d : kDialogues) {
        std::string text;
        for (const char* line : d.lines)
            text += std::string(line) + "\n";
        text.pop_back(); // no empty last line
        pack.writeText("default", std::string("assets/data/") + d.song + "/" + d.song + "Dialogue.txt",
                       AssetType::TEXT, text);
    }
}

ASSETGEN_GENERATOR("data-dialogue", dialogue);

} // namespace
} // namespace assetgen
