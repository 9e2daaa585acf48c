#pragma once
// Asset paths: turns a short key ("alphabet", a song name) into the id of an asset in one of
// the libraries. An explicit library is taken as it is; otherwise the current story week's
// library and then the shared one are tried, each only if it holds the asset with that type,
// and the default library ("assets/" + file) takes the rest.
//
// Ids of the default library double as paths relative to the working directory. Code that
// opens a file directly (a song's script, a video) converts an id with filePath, which
// refuses ids that would lead out of the asset tree (a song name is outside input).

#include <optional>
#include <string>

#include "nexus/graphics/NxGraphic.h"
#include "nexus/graphics/frames/NxAtlasFrames.h"
#include "platform/display/Assets.h"

class Paths {
public:
    static constexpr const char* SOUND_EXT = "ogg";

    // The current story week's library, in lower case; unset at program start.
    static std::optional<std::string> currentLevel;

    static void setCurrentLevel(const std::string& name);
    // "preload" and "default" name the default library; no library counts as "preload".
    static std::string getLibraryPath(const std::string& file,
                                      const std::optional<std::string>& library = std::string("preload"));
    static std::string getPath(const std::string& file, display::AssetType type,
                               const std::optional<std::string>& library);

    static std::string imagePath(const std::string& key,
                                 const std::optional<std::string>& library = std::nullopt);
    static std::string textPath(const std::string& key,
                                const std::optional<std::string>& library = std::nullopt);
    static std::string jsonPath(const std::string& key,
                                const std::optional<std::string>& library = std::nullopt);
    static std::string luaPath(const std::string& key,
                               const std::optional<std::string>& library = std::nullopt);
    static std::string musicPath(const std::string& key,
                                 const std::optional<std::string>& library = std::nullopt);
    static std::string sound(const std::string& key,
                             const std::optional<std::string>& library = std::nullopt);
    // key + n, n drawn from min to max inclusive by the engine's generator.
    static std::string randomSound(const std::string& key, Int min, Int max,
                                   const std::optional<std::string>& library = std::nullopt);
    static std::string video(const std::string& key,
                             const std::optional<std::string>& library = std::nullopt);

    // A song's folder name: spaces to dashes, lower case, and the two renamed songs. The same
    // rule gives the play screen's song key (its script, dialogue, stage and offset file).
    // "" (and a trace line) when the result is not a plain folder name (empty, ".", or holding
    // "/", "\\", ":", ".." or a NUL): callers take "" as "no such song folder".
    static std::string songFolder(const std::string& song);
    // Always in the "songs" library, without an existence test; "" for a song without a folder.
    static std::string instPath(const std::string& song);
    static std::string voicesPath(const std::string& song);
    static std::string fontPath(const std::string& key);

    // The caching screen's graphic for the key; null when it holds none.
    static Ref<NxGraphic> imageCached(const std::string& key);
    // XML and packer-text atlases. A character's image comes from the caching screen's cache
    // while "cacheImages" is on and the cache holds it, else from its file. Null when the image
    // is missing, and, with a trace line, when the description does not read.
    static Ref<NxAtlasFrames> sparrowFrames(const std::string& key,
                                            const std::optional<std::string>& library = std::nullopt,
                                            bool isCharacter = false);
    static Ref<NxAtlasFrames> packerFrames(const std::string& key,
                                           const std::optional<std::string>& library = std::nullopt,
                                           bool isCharacter = false);

    // The file of an id, for code that opens it without the asset store: the part after the
    // library prefix, with links resolved. Nullopt (and a trace line) for an id with a ".."
    // segment, an absolute path, a backslash or a NUL, or one whose links lead out of its tree.
    static std::optional<std::string> filePath(const std::string& id);

    Paths() = delete;

private:
    enum class AtlasFormat { XML, PACKER };
    static Ref<NxAtlasFrames> atlasFrames(const std::string& key, const std::optional<std::string>& library,
                                          bool isCharacter, AtlasFormat format);
};
