#pragma once
// The asset store: libraries registered from manifests, assets looked up by id.
//
// An id is "library:path" or, for the default library ("default", also called "preload"),
// just "path". A manifest (manifest/<library>.json) lists the library's assets:
//   {"name": "shared", "assets": [{"id": "assets/shared/images/x.png",
//                                  "path": "assets/shared/images/x.png", "type": "IMAGE"}]}
// Paths are relative to the working directory. Ids and paths that would leave the asset
// tree (a ".." segment, an absolute path, a NUL) are refused with a display::Error. Links are
// followed, but a file whose real path leaves the top-level folder its path names (assets/,
// nexus/, wherever that folder lies) is refused like an unreadable one.
// Libraries named in libraryPaths load from their manifest on first use.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/display/EventDispatcher.h"
#include "platform/display/FileBytes.h"

namespace display {

class BitmapData;
class Font;
class Sound;

enum class AssetType { BINARY, FONT, IMAGE, MUSIC, SOUND, TEXT };
const char* assetTypeName(AssetType type);
std::optional<AssetType> assetTypeFromName(const std::string& name);

class AssetLibrary : public rt::Object {
public:
    struct Entry {
        std::string path;
        AssetType type;
    };

    std::string name;

    // Throws display::Error when the manifest cannot be read; entries whose path leaves the
    // asset tree or whose type is unknown are skipped with a trace line.
    static Ref<AssetLibrary> fromManifest(const std::string& manifestPath);

    void add(const std::string& id, const std::string& path, AssetType type);
    // Any type when type is unset; BINARY matches every asset.
    bool exists(const std::string& id, std::optional<AssetType> type = std::nullopt) const;
    const Entry* find(const std::string& id) const;
    // Ids in manifest order.
    std::vector<std::string> list(std::optional<AssetType> type = std::nullopt) const;

private:
    std::vector<std::pair<std::string, Entry>> entries_;
    std::unordered_map<std::string, size_t> index_;
};

class Assets {
public:
    // Library name -> manifest path, read when the library is first used.
    static std::map<std::string, std::string> libraryPaths;

    // The loaded library, or null (no loading here).
    static Ref<AssetLibrary> getLibrary(const std::string& name);
    // Loads the library from its manifest path unless it is loaded; throws display::Error
    // when the library has no path or its manifest cannot be read.
    static Ref<AssetLibrary> loadLibrary(const std::string& name);
    // Installs a library under a name (replacing one of that name) and announces "change".
    static void registerLibrary(const std::string& name, const Ref<AssetLibrary>& library);
    // Drops the library and what the cache holds of it; announces "change".
    static void unloadLibrary(const std::string& name);

    // A path that stays inside the asset tree: relative, no ".." segment, no NUL.
    static bool staysInTree(const std::string& path);
    // The file behind a path inside the tree with every link resolved, or nullopt with a trace
    // line when a link leads out of the top-level folder the path names.
    static std::optional<std::string> resolveInRoot(const std::string& path);

    static bool exists(const std::string& id, std::optional<AssetType> type = std::nullopt);
    // The file behind an id, or nullopt when no library lists it.
    static std::optional<std::string> getPath(const std::string& id);

    // Each returns null (nullopt) and traces a line when the asset is missing or unreadable.
    static Ref<BitmapData> getBitmapData(const std::string& id, bool useCache = true);
    // A text over maxBytes is refused like an unreadable one, before it is read.
    static std::optional<std::string> getText(const std::string& id,
                                              std::uint64_t maxBytes = kMaxAssetFileBytes);
    static std::optional<std::vector<std::uint8_t>> getBytes(const std::string& id);
    // SOUND and MUSIC assets alike.
    static Ref<Sound> getSound(const std::string& id, bool useCache = true);
    static Ref<Sound> getMusic(const std::string& id, bool useCache = true) { return getSound(id, useCache); }
    // Registers the font with text rendering under the id on first use.
    static Ref<Font> getFont(const std::string& id, bool useCache = true);

    // An id that could never name an asset (one leaving the tree) is simply not cached.
    struct Cache {
        bool hasBitmapData(const std::string& id) const;
        void removeBitmapData(const std::string& id);
        void removeSound(const std::string& id);
        bool hasSound(const std::string& id) const;
        // Keeps a sound loaded elsewhere (AssetLoader) under its id.
        void setSound(const std::string& id, const Ref<Sound>& sound);
        // Lets go of every image and sound that nothing but this cache has held since the last
        // call (at each screen switch: what the screen before last used), so that a load made
        // ahead for the next screen survives one switch; a later load of one finds its decode
        // in the decoded files, within their budgets, until the decoded files let go of what
        // nothing used across a switch (DecodeCache::releaseUnused, called here too). Returns
        // how many assets were let go of.
        std::size_t releaseUnused();
        void clear();
    };
    static Cache cache;

    // Listeners of "change": a library was registered or unloaded.
    static EventDispatcher& dispatcher();

    // Forgets every library, path and cached asset, and drops the loads not yet reported
    // (tests). The decoded files kept by their bytes stay (BitmapData::decodedFiles,
    // Sound::decodedFiles): what they give is what a fresh decode gives.
    static void reset();
};

} // namespace display
