// The game's fonts: copies of fonts from Debian's free font packages under the file names the
// game registers, plus a licence file next to them naming each source package and licence.
#include "tools/assetgen/Pack.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace assetgen {
namespace {

struct FontCopy {
    const char* target;  // path in the pack
    const char* source;  // installed font file
    const char* package; // Debian package that installs it
    const char* licence;
};

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kDotGothic = "/usr/share/fonts/truetype/dotgothic16/";
constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation/";

const FontCopy kFonts[] = {
    {"assets/fonts/arialbd.ttf", "DejaVuSans-Bold.ttf", "fonts-dejavu-core", "Bitstream Vera Fonts licence"},
    {"assets/fonts/tuvolo_bold.otf", "DejaVuSansCondensed-Bold.ttf", "fonts-dejavu-core",
     "Bitstream Vera Fonts licence"},
    {"assets/fonts/tuvolo.otf", "DejaVuSansCondensed.ttf", "fonts-dejavu-core",
     "Bitstream Vera Fonts licence"},
    // The menus' font "Tuvolo" (the story menu names it by this file as well). Narrow: the free
    // play rows set a marker 145 px after the start of their "Highscore: 0".
    {"assets/fonts/tuvolo.ttf", "LiberationSansNarrow-Regular.ttf", "fonts-liberation",
     "GNU General Public License version 2 with the font exception"},
    {"assets/fonts/pixel.otf", "DotGothic16-Regular.ttf", "fonts-dotgothic16", "SIL Open Font License 1.1"},
    {"assets/fonts/shit.ttf", "DejaVuSerifCondensed-Bold.ttf", "fonts-dejavu-core",
     "Bitstream Vera Fonts licence"},
    {"assets/fonts/vcr.ttf", "DejaVuSansMono-Bold.ttf", "fonts-dejavu-core", "Bitstream Vera Fonts licence"},
    {"nexus/fonts/nexuspixel22.ttf", "DotGothic16-Regular.ttf", "fonts-dotgothic16",
     "SIL Open Font License 1.1"},
    {"nexus/fonts/nexsans.ttf", "DejaVuSans.ttf", "fonts-dejavu-core", "Bitstream Vera Fonts licence"},
};

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing " + path + " (run scripts/setup)");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string licenceText(const std::string& folder) {
    std::string text =
        "Fonts in " + folder +
        "\n\nEvery font here is an unmodified copy of a font from a free Debian font package,\n"
        "stored under the file name the game loads it by.\n\n";
    for (const FontCopy& f : kFonts) {
        const std::string target = f.target;
        if (target.rfind(folder, 0) != 0) continue;
        text += target.substr(folder.size()) + ": " + f.source + " from the Debian package " + f.package +
                ", licensed under the " + f.licence + ".\n";
    }
    for (const char* package : {"fonts-dejavu-core", "fonts-dotgothic16", "fonts-liberation"}) {
        const std::vector<std::uint8_t> copyright =
            readFile(std::string("/usr/share/doc/") + package + "/copyright");
        text += "\n\n==== Copyright and licence of " + std::string(package) + " ====\n\n";
        text.append(copyright.begin(), copyright.end());
    }
    return text;
}

void fonts(Pack& pack) {
    for (const FontCopy& f : kFonts) {
        const std::string package = f.package;
        const std::string dir = package == "fonts-dotgothic16"  ? kDotGothic
                                : package == "fonts-liberation" ? kLiberation
                                                                : kDejaVu;
        pack.write("default", f.target, AssetType::FONT, readFile(dir + f.source));
    }
    for (const char* folder : {"assets/fonts/", "nexus/fonts/"}) {
        const std::string text = licenceText(folder);
        pack.writeLoose(std::string(folder) + "LICENSE.txt",
                        std::vector<std::uint8_t>(text.begin(), text.end()));
    }
}

ASSETGEN_GENERATOR("fonts", fonts);

} // namespace
} // namespace assetgen
