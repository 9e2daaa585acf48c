#pragma once
// The game's fonts and asset libraries: registers the fonts under their asset ids, tells the
// asset store where each library's manifest lies, and sorts the libraries into those present
// already and those the preloader loads by name.

#include <string>
#include <vector>

#include "platform/display/Assets.h"

class ManifestResources {
public:
    static std::vector<Ref<display::AssetLibrary>> preloadLibraries;
    static std::vector<std::string> preloadLibraryNames;
    static std::string rootPath; // prefix of every manifest path

    // The font files, in registration order.
    static const std::vector<std::string> fonts;
    // A font registered a second time under a name of its own (id and name, file).
    static const std::pair<std::string, std::string> dialogueFont;
    // The family names the menus and the pause screen ask for (id and name, file).
    static const std::vector<std::pair<std::string, std::string>> menuFonts;
    // Library name and manifest file, in order.
    static const std::vector<std::pair<std::string, std::string>> libraries;

    // A font file that cannot be read is an error naming it.
    static void init();

    ManifestResources() = delete;
};
