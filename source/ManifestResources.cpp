/*
 * Hands the fixed font and library tables to the display layer, in an order init keeps. It clears
 * both result lists, registers the fonts, stores the manifest paths and only then looks the
 * libraries up. A library the store returns is kept as an object in preloadLibraries; for the
 * others just the name goes to preloadLibraryNames, so each table entry lands in exactly one list.
 */
#include "source/ManifestResources.h"

#include "nexus/system/NxAssets.h"
#include "nexus/text/NxText.h"
#include "platform/display/Font.h"

std::vector<Ref<display::AssetLibrary>> ManifestResources::preloadLibraries;
std::vector<std::string> ManifestResources::preloadLibraryNames;
std::string ManifestResources::rootPath;

const std::vector<std::string> ManifestResources::fonts = {
    "assets/fonts/arialbd.ttf",     "assets/fonts/tuvolo_bold.otf", "assets/fonts/tuvolo.otf",
    "assets/fonts/pixel.otf",       "assets/fonts/shit.ttf",        "assets/fonts/vcr.ttf",
    "nexus/fonts/nexuspixel22.ttf", "nexus/fonts/nexsans.ttf",
};

const std::vector<std::pair<std::string, std::string>> ManifestResources::libraries = {
    {"songs", "manifest/songs.json"},       {"shared", "manifest/shared.json"},
    {"tutorial", "manifest/tutorial.json"}, {"week1", "manifest/week1.json"},
    {"week4", "manifest/week4.json"},       {"week6", "manifest/week6.json"},
    {"default", "manifest/default.json"},
};

// The dialogue box's font, by the name the box asks for: the pack's pixel font.
const std::pair<std::string, std::string> ManifestResources::dialogueFont = {"Pixel Arial 11 Bold",
                                                                             "assets/fonts/pixel.otf"};

const std::vector<std::pair<std::string, std::string>> ManifestResources::menuFonts = {
    {"Tuvolo", "assets/fonts/tuvolo.ttf"},
    {"VCR OSD Mono", "assets/fonts/vcr.ttf"},
};

void ManifestResources::init() {
    // Without the two clears a second call would append every library again.
    preloadLibraries.clear();
    preloadLibraryNames.clear();
    rootPath = "./";
    // The font files ship beside the program, under their ids relative to the working
    // directory. The engine's pixel font is known by the family name the engine asks for.
    for (const std::string& id : fonts) {
        // The third argument gives the family name; of these files only the one matching
        // FONT_DEFAULT_FILE gets one, the rest pass the id alone.
        if (id == NxText::FONT_DEFAULT_FILE)
            display::Font::registerFont(id, id, NxAssets::FONT_DEFAULT);
        else
            display::Font::registerFont(id, id);
    }
    for (const auto& [name, file] : menuFonts)
        display::Font::registerFont(name, file, name);
    display::Font::registerFont(dialogueFont.first, dialogueFont.second, dialogueFont.first);
    // Assignment by key overwrites an earlier path, so a repeated call adds no duplicate. With the
    // root "./", "songs" maps to "./manifest/songs.json".
    for (const auto& [name, manifest] : libraries)
        display::Assets::libraryPaths[name] = rootPath + manifest;
    for (const auto& [name, manifest] : libraries) {
        if (Ref<display::AssetLibrary> library = display::Assets::getLibrary(name))
            preloadLibraries.push_back(library);
        else
            preloadLibraryNames.push_back(name);
    }
}
