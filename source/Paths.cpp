/*
 * Builds asset ids from short keys and vets the few strings that come from outside. The typed
 * helpers (images, text, sounds and so on) add a folder and an extension and hand over to getPath,
 * which picks the library. getPath reads the shared currentLevel, so the same key can give another
 * id once setCurrentLevel has run. Song names go through songFolder before they enter a path, and
 * an empty result passes on as an empty path. The atlas loaders join an image with its description
 * file and turn a failed read into null.
 */
#include "source/Paths.h"

#include <algorithm>
#include <cctype>

#include "nexus/NxG.h"
#include "nexus/math/NxRandom.h"
#include "nexus/util/NxSave.h"
#include "runtime/Error.h"
#include "source/Caching.h"

// Holds no value until setCurrentLevel runs; until then getPath skips both library lookups and
// answers with the default library.
std::optional<std::string> Paths::currentLevel;

namespace {

std::string lowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char gives for bytes above 127 where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string libraryId(const std::string& library, const std::string& file) {
    // The library name appears twice, as prefix and as folder: "shared" with "images/a.png" gives
    // "shared:assets/shared/images/a.png".
    return library + ":assets/" + library + "/" + file;
}

} // namespace

void Paths::setCurrentLevel(const std::string& name) {
    // Lower case matters because the name becomes part of the ids that getPath tests: "Week2" is
    // looked up as "week2:assets/week2/...".
    currentLevel = lowerCase(name);
}

std::string Paths::getLibraryPath(const std::string& file, const std::optional<std::string>& library) {
    const std::string name = library.value_or("preload");
    // Ids of the default library carry no prefix, so they can also serve as relative file paths.
    if (name == "preload" || name == "default") return "assets/" + file;
    return libraryId(name, file);
}

std::string Paths::getPath(const std::string& file, display::AssetType type,
                           const std::optional<std::string>& library) {
    // A given library ends the search here without an existence test, so the id may name an asset
    // that is not there.
    if (library) return getLibraryPath(file, library);
    if (currentLevel) {
        std::string levelId = libraryId(*currentLevel, file);
        // The type is part of the test: an asset that is present but does not count as this type
        // is passed over and the search goes on.
        if (display::Assets::exists(levelId, type)) return levelId;
        std::string sharedId = libraryId("shared", file);
        if (display::Assets::exists(sharedId, type)) return sharedId;
    }
    // Last resort, also untested: a missing asset still yields an id, and the failure shows only
    // when the id is loaded.
    return "assets/" + file;
}

std::string Paths::imagePath(const std::string& key, const std::optional<std::string>& library) {
    return getPath("images/" + key + ".png", display::AssetType::IMAGE, library);
}

std::string Paths::textPath(const std::string& key, const std::optional<std::string>& library) {
    // No folder is added here, unlike in the other typed helpers, so the key must bring its own:
    // "data/list" becomes "data/list.txt".
    return getPath(key + ".txt", display::AssetType::TEXT, library);
}

std::string Paths::jsonPath(const std::string& key, const std::optional<std::string>& library) {
    return getPath("data/" + key + ".json", display::AssetType::TEXT, library);
}

std::string Paths::luaPath(const std::string& key, const std::optional<std::string>& library) {
    return getPath("data/" + key + ".lua", display::AssetType::TEXT, library);
}

std::string Paths::musicPath(const std::string& key, const std::optional<std::string>& library) {
    return getPath("music/" + key + "." + SOUND_EXT, display::AssetType::MUSIC, library);
}

std::string Paths::sound(const std::string& key, const std::optional<std::string>& library) {
    return getPath("sounds/" + key + "." + SOUND_EXT, display::AssetType::SOUND, library);
}

std::string Paths::randomSound(const std::string& key, Int min, Int max,
                               const std::optional<std::string>& library) {
    // With key "hit", min 1 and max 3, a draw of 2 asks for "sounds/hit2.ogg". Each number in the
    // range needs its own file.
    return sound(key + std::to_string(NxG::random->int_(min, max)), library);
}

std::string Paths::video(const std::string& key, const std::optional<std::string>& library) {
    TRACE("assets/videos/", key, ".mp4");
    return getPath("videos/" + key + ".mp4", display::AssetType::BINARY, library);
}

std::string Paths::songFolder(const std::string& song) {
    std::string folder = song;
    std::replace(folder.begin(), folder.end(), ' ', '-');
    // "Dad Duel" becomes "dad-duel" here and leaves as "dadduel" below. The checks run on this
    // final form, not on the raw name.
    folder = lowerCase(folder);
    // The name comes from a chart, a list or a replay and is joined into paths of scripts,
    // audio and data files: only a plain folder name may name one.
    const bool plain = !folder.empty() && folder != "." && folder.find("..") == std::string::npos &&
                       folder.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
    // The explicit length 4 in the search set keeps its NUL; built from the bare literal, the set
    // would end before it.
    if (!plain) {
        // The traced name is cut to 40 bytes and its NULs replaced, so a long or odd title cannot
        // flood or cut short the trace line.
        std::string shown = song.substr(0, 40);
        std::replace(shown.begin(), shown.end(), '\0', '?');
        TRACE("No song folder for \"", shown, "\": not a plain folder name");
        return "";
    }
    // Compared after dashes and lower case are applied, so every spelling that reduces to the same
    // folder is caught.
    if (folder == "dad-duel") return "dadduel";
    if (folder == "metro-nice") return "metro";
    return folder;
}

std::string Paths::instPath(const std::string& song) {
    const std::string folder = songFolder(song);
    // The empty folder must be caught before joining, or the id would point at
    // "songs:assets/songs//Inst.ogg".
    return folder.empty() ? "" : "songs:assets/songs/" + folder + "/Inst." + SOUND_EXT;
}

std::string Paths::voicesPath(const std::string& song) {
    const std::string folder = songFolder(song);
    return folder.empty() ? "" : "songs:assets/songs/" + folder + "/Voices." + SOUND_EXT;
}

std::string Paths::fontPath(const std::string& key) {
    return "assets/fonts/" + key;
}

Ref<NxGraphic> Paths::imageCached(const std::string& key) {
    // find is used because operator[] would insert a null entry for each key that is asked for and
    // absent.
    auto found = Caching::bitmapData.find(key);
    Ref<NxGraphic> graphic = found == Caching::bitmapData.end() ? nullptr : found->second;
    TRACE("finding ", key, " - ", graphic ? rt::Dynamic(graphic->bitmap).toString() : std::string("null"));
    return graphic;
}

Ref<NxAtlasFrames> Paths::sparrowFrames(const std::string& key, const std::optional<std::string>& library,
                                        bool isCharacter) {
    return atlasFrames(key, library, isCharacter, AtlasFormat::XML);
}

Ref<NxAtlasFrames> Paths::packerFrames(const std::string& key, const std::optional<std::string>& library,
                                       bool isCharacter) {
    return atlasFrames(key, library, isCharacter, AtlasFormat::PACKER);
}

Ref<NxAtlasFrames> Paths::atlasFrames(const std::string& key, const std::optional<std::string>& library,
                                      bool isCharacter, AtlasFormat format) {
    const std::string extension = format == AtlasFormat::XML ? ".xml" : ".txt";
    // Holds either a ready graphic or an image id; the atlas readers below take both through the
    // same parameter.
    rt::Dynamic image;
    std::string description;
    if (isCharacter) {
        // Nothing in the running game fills the cache: without an entry the image comes from
        // its file, as with the setting off.
        Ref<NxGraphic> cached;
        // The save is tested for null before it is read. cached stays null when the setting is off
        // or the key has no entry, which selects the file.
        if (NxG::save && NxG::save->data.get("cacheImages").toBool()) cached = imageCached(key);
        image = cached ? rt::Dynamic(cached) : rt::Dynamic(imagePath("characters/" + key, library));
        // Only the image can come from the cache. The description is read by id each time, so it
        // must exist even for a cached character.
        description = getPath("images/characters/" + key + extension, display::AssetType::TEXT, library);
    } else {
        image = imagePath(key, library);
        description = getPath("images/" + key + extension, display::AssetType::TEXT, library);
    }
    // Art is content a chart author edits: a description that does not read (left empty, cut
    // short) is traced and the art taken as missing, as an image that is not there, so the
    // screen is built without it and the game goes on.
    try {
        // Reading happens inside the try. Only rt::Error is turned into null; other exceptions
        // pass on to the caller.
        return format == AtlasFormat::XML ? NxAtlasFrames::fromSparrow(image, description)
                                          : NxAtlasFrames::fromSpriteSheetPacker(image, description);
    } catch (const rt::Error& e) {
        TRACE("art \"", key, "\" cannot be read: ", e.what());
        return nullptr;
    }
}

std::optional<std::string> Paths::filePath(const std::string& id) {
    // Only a library name ("songs:assets/...") is cut off: a ":" after a "/" belongs to the
    // path itself, which then stays whole.
    const size_t colon = id.find(':');
    // "songs:assets/songs/a/Inst.ogg" has its colon at 5 and its first slash at 12, so the prefix
    // goes. In "assets/a:b.txt" the slash comes first and nothing is cut. With no slash, find
    // gives npos, which is greater than any colon position, so the prefix goes too.
    const bool library = colon != std::string::npos && id.find('/') > colon;
    const std::string path = library ? id.substr(colon + 1) : id;
    // Tested on the path after the prefix is cut, so a prefix cannot hide an absolute path or a
    // ".." segment behind it.
    if (path.find('\\') != std::string::npos || !display::Assets::staysInTree(path)) {
        TRACE("refused the file of \"", id, "\": it leaves the asset tree");
        return std::nullopt;
    }
    return display::Assets::resolveInRoot(path);
}
