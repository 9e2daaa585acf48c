#include "platform/display/Assets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_set>

#include "platform/display/AssetLoader.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Error.h"
#include "platform/display/Event.h"
#include "platform/display/FileBytes.h"
#include "platform/display/Font.h"
#include "platform/display/Sound.h"
#include "runtime/Json.h"

namespace display {

namespace {

const char* const kTypeNames[] = {"BINARY", "FONT", "IMAGE", "MUSIC", "SOUND", "TEXT"};

struct Store {
    std::map<std::string, Ref<AssetLibrary>> libraries;
    // Libraries whose manifest could not be read: a lookup does not read it again.
    std::unordered_set<std::string> unreadable;
    std::unordered_map<std::string, Ref<BitmapData>> bitmaps; // by canonical id
    std::unordered_map<std::string, Ref<Sound>> sounds;
    // The ids that nothing but the cache held at the last releaseUnused.
    std::unordered_set<std::string> idleBitmaps, idleSounds;
    Ref<EventDispatcher> dispatcher;
};

// Lets go of the entries that were idle at the last call and still are; marks the others that
// are idle now.
template <class Map> std::size_t releaseIdle(Map& map, std::unordered_set<std::string>& idle) {
    std::unordered_set<std::string> nowIdle;
    std::size_t released = 0;
    for (auto it = map.begin(); it != map.end();) {
        if (it->second.use_count() > 1) {
            ++it;
        } else if (idle.count(it->first)) {
            it = map.erase(it);
            ++released;
        } else {
            nowIdle.insert(it->first);
            ++it;
        }
    }
    idle.swap(nowIdle);
    return released;
}

Store& store() {
    static Store s;
    return s;
}

struct AssetId {
    std::string library;
    std::string path;
    std::string canonical() const { return library + ":" + path; }
};

std::optional<AssetId> tryParse(const std::string& id) {
    AssetId out;
    const size_t colon = id.find(':');
    if (colon == std::string::npos) {
        out.library = "default";
        out.path = id;
    } else {
        out.library = id.substr(0, colon);
        out.path = id.substr(colon + 1);
    }
    if (out.library == "preload" || out.library.empty()) out.library = "default";
    if (!Assets::staysInTree(out.path)) return std::nullopt;
    return out;
}

AssetId parse(const std::string& id) {
    auto parsed = tryParse(id);
    if (!parsed) throw Error("Refused asset id \"" + id + "\": it leaves the asset tree");
    return *parsed;
}

// Runs a loader: a file it cannot read or decode, or one too large for the memory, gives an
// empty result and a trace line instead of an error out of the frame loop.
template <class Load> auto loadOrTrace(const std::string& what, Load load) -> decltype(load()) {
    try {
        return load();
    } catch (const Error& e) {
        TRACE(what, ": ", e.message());
    } catch (const std::bad_alloc&) {
        TRACE(what, ": out of memory");
    } catch (const std::length_error&) {
        TRACE(what, ": out of memory");
    }
    return {};
}

Ref<AssetLibrary> libraryFor(const std::string& name) {
    Store& s = store();
    if (auto it = s.libraries.find(name); it != s.libraries.end()) return it->second;
    if (!Assets::libraryPaths.count(name) || s.unreadable.count(name)) return nullptr;
    return loadOrTrace("cannot load asset library \"" + name + "\"",
                       [&] { return Assets::loadLibrary(name); });
}

// The entry behind an id of one of the wanted types, or null with a trace line.
const AssetLibrary::Entry* entryFor(const AssetId& id, std::initializer_list<AssetType> types,
                                    const char* what) {
    Ref<AssetLibrary> library = libraryFor(id.library);
    const AssetLibrary::Entry* entry = library ? library->find(id.path) : nullptr;
    bool typeOk = entry && types.size() == 0;
    for (AssetType t : types)
        typeOk = typeOk || (entry && entry->type == t);
    if (!typeOk) {
        TRACE("no ", what, " asset \"", id.canonical(), "\"");
        return nullptr;
    }
    return entry;
}

// The resolved file of an id of one of the wanted types, or nullopt with a trace line.
std::optional<std::string> fileFor(const AssetId& id, std::initializer_list<AssetType> types,
                                   const char* what) {
    const AssetLibrary::Entry* entry = entryFor(id, types, what);
    if (!entry) return std::nullopt;
    return Assets::resolveInRoot(entry->path);
}

// The bytes of an asset of any type, or nullopt with a trace line.
std::optional<std::vector<std::uint8_t>> readAsset(const AssetId& id, const char* what,
                                                   std::uint64_t maxBytes = kMaxAssetFileBytes) {
    const auto file = fileFor(id, {}, what);
    if (!file) return std::nullopt;
    auto bytes =
        loadOrTrace("cannot read \"" + id.canonical() + "\"", [&] { return readFileBytes(*file, maxBytes); });
    if (!bytes) TRACE("cannot read \"", id.canonical(), "\" from ", *file);
    return bytes;
}

void announceChange() {
    auto event = make<Event>(Event::CHANGE);
    Assets::dispatcher().dispatchEvent(*event);
}

} // namespace

const char* assetTypeName(AssetType type) {
    return kTypeNames[static_cast<int>(type)];
}

std::optional<AssetType> assetTypeFromName(const std::string& name) {
    for (int i = 0; i < 6; ++i)
        if (name == kTypeNames[i]) return static_cast<AssetType>(i);
    return std::nullopt;
}

// ---- paths inside the tree ----

// Inside the asset tree: relative, no "." or ".." segments escaping it, no NUL.
bool Assets::staysInTree(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    if (path.front() == '/' || path.front() == '\\') return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// The file behind an asset path with every link resolved, or nullopt with a trace line when
// a link leads out of the asset root the path names: its top-level folder (assets/, nexus/)
// wherever that lies on disk, or the working directory for a file at the top. A mod pack
// can ship links; they may point anywhere inside its root, never out of it.
std::optional<std::string> Assets::resolveInRoot(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return std::nullopt;
    const std::filesystem::path relative(path);
    const auto first = relative.begin();
    const std::filesystem::path root =
        std::filesystem::weakly_canonical(std::next(first) == relative.end() ? cwd : cwd / *first, ec);
    if (ec) return std::nullopt;
    const std::filesystem::path real = std::filesystem::weakly_canonical(cwd / relative, ec);
    if (ec) return std::nullopt;
    if (std::mismatch(root.begin(), root.end(), real.begin(), real.end()).first != root.end()) {
        TRACE("refused \"", path, "\": it leads out of the asset tree to ", real.string());
        return std::nullopt;
    }
    return real.string();
}

// ---- AssetLibrary ----

Ref<AssetLibrary> AssetLibrary::fromManifest(const std::string& manifestPath) {
    const auto bytes = readFileBytes(manifestPath, kMaxManifestBytes);
    if (!bytes) {
        if (regularFileSize(manifestPath) > kMaxManifestBytes)
            throw Error("Cannot open asset manifest " + manifestPath + ": it is over " +
                        std::to_string(kMaxManifestBytes >> 20) + " MB");
        throw Error("Cannot open asset manifest " + manifestPath);
    }
    nlohmann::json manifest;
    // A manifest is three levels deep; the bound stops a file of nested brackets before it
    // builds a value for each of them.
    const auto depthBound = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= rt::Json::maxDepth)
            throw Error("Cannot read asset manifest " + manifestPath + ": nesting deeper than " +
                        std::to_string(rt::Json::maxDepth) + " levels");
        return true;
    };
    try {
        manifest = nlohmann::json::parse(bytes->begin(), bytes->end(), depthBound);
    } catch (const nlohmann::json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 3, column 2: ..." without the tag.
        std::string_view reason = e.what();
        if (const size_t tagEnd = reason.find("] ");
            reason.rfind("[json.exception.", 0) == 0 && tagEnd != reason.npos)
            reason.remove_prefix(tagEnd + 2);
        throw Error("Cannot read asset manifest " + manifestPath + ": " + std::string(reason));
    }
    if (!manifest.is_object() || !manifest.contains("assets") || !manifest["assets"].is_array())
        throw Error("Asset manifest " + manifestPath + " has no asset list");
    auto library = make<AssetLibrary>();
    if (manifest.contains("name") && manifest["name"].is_string()) library->name = manifest["name"];
    for (const auto& asset : manifest["assets"]) {
        if (!asset.is_object() || !asset.contains("id") || !asset["id"].is_string() ||
            !asset.contains("path") || !asset["path"].is_string() || !asset.contains("type") ||
            !asset["type"].is_string()) {
            TRACE("skipped a malformed entry of ", manifestPath);
            continue;
        }
        const std::string id = asset["id"], path = asset["path"], typeName = asset["type"];
        const auto type = assetTypeFromName(typeName);
        if (!type || !Assets::staysInTree(path) || !Assets::staysInTree(id)) {
            TRACE("skipped asset \"", id, "\" of ", manifestPath, ": bad type or path");
            continue;
        }
        library->add(id, path, *type);
    }
    return library;
}

void AssetLibrary::add(const std::string& id, const std::string& path, AssetType type) {
    if (auto it = index_.find(id); it != index_.end()) {
        entries_[it->second].second = {path, type};
        return;
    }
    index_.emplace(id, entries_.size());
    entries_.push_back({id, {path, type}});
}

const AssetLibrary::Entry* AssetLibrary::find(const std::string& id) const {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

bool AssetLibrary::exists(const std::string& id, std::optional<AssetType> type) const {
    const Entry* e = find(id);
    return e && (!type || *type == AssetType::BINARY || e->type == *type);
}

std::vector<std::string> AssetLibrary::list(std::optional<AssetType> type) const {
    std::vector<std::string> out;
    for (const auto& [id, e] : entries_)
        if (!type || *type == AssetType::BINARY || e.type == *type) out.push_back(id);
    return out;
}

// ---- Assets ----

std::map<std::string, std::string> Assets::libraryPaths;
Assets::Cache Assets::cache;

Ref<AssetLibrary> Assets::getLibrary(const std::string& name) {
    Store& s = store();
    auto it = s.libraries.find(name == "preload" ? "default" : name);
    return it == s.libraries.end() ? nullptr : it->second;
}

Ref<AssetLibrary> Assets::loadLibrary(const std::string& requested) {
    const std::string name = requested == "preload" ? "default" : requested;
    if (Ref<AssetLibrary> loaded = getLibrary(name)) return loaded;
    auto path = libraryPaths.find(name);
    if (path == libraryPaths.end() && name == "default") path = libraryPaths.find("preload");
    if (path == libraryPaths.end()) throw Error("There is no asset library named \"" + name + "\"");
    Ref<AssetLibrary> library;
    try {
        library = AssetLibrary::fromManifest(path->second);
    } catch (const Error&) {
        store().unreadable.insert(name);
        throw;
    }
    store().unreadable.erase(name);
    registerLibrary(name, library);
    return library;
}

void Assets::registerLibrary(const std::string& requested, const Ref<AssetLibrary>& library) {
    const std::string name = requested == "preload" ? "default" : requested;
    if (!library) return;
    store().libraries[name] = library;
    announceChange();
}

void Assets::unloadLibrary(const std::string& requested) {
    const std::string name = requested == "preload" ? "default" : requested;
    Store& s = store();
    if (!s.libraries.erase(name)) return;
    const std::string prefix = name + ":";
    std::erase_if(s.bitmaps, [&](const auto& e) { return e.first.rfind(prefix, 0) == 0; });
    std::erase_if(s.sounds, [&](const auto& e) { return e.first.rfind(prefix, 0) == 0; });
    announceChange();
}

bool Assets::exists(const std::string& id, std::optional<AssetType> type) {
    const AssetId parsed = parse(id);
    // Fonts registered with text rendering directly count as font assets of their id.
    if ((!type || *type == AssetType::FONT || *type == AssetType::BINARY) && Font::byId(id)) return true;
    Ref<AssetLibrary> library = libraryFor(parsed.library);
    return library && library->exists(parsed.path, type);
}

std::optional<std::string> Assets::getPath(const std::string& id) {
    const AssetId parsed = parse(id);
    Ref<AssetLibrary> library = libraryFor(parsed.library);
    const AssetLibrary::Entry* entry = library ? library->find(parsed.path) : nullptr;
    if (!entry || !Assets::resolveInRoot(entry->path)) return std::nullopt;
    return entry->path;
}

Ref<BitmapData> Assets::getBitmapData(const std::string& id, bool useCache) {
    const AssetId parsed = parse(id);
    Store& s = store();
    if (useCache)
        if (auto it = s.bitmaps.find(parsed.canonical()); it != s.bitmaps.end()) return it->second;
    const auto file = fileFor(parsed, {AssetType::IMAGE}, "image");
    if (!file) return nullptr;
    Ref<BitmapData> bitmap =
        loadOrTrace("cannot load image \"" + id + "\"", [&] { return BitmapData::fromPNGFile(*file); });
    if (bitmap && useCache) {
        s.bitmaps[parsed.canonical()] = bitmap;
        s.idleBitmaps.erase(parsed.canonical());
    }
    return bitmap;
}

std::optional<std::string> Assets::getText(const std::string& id, std::uint64_t maxBytes) {
    auto bytes = readAsset(parse(id), "text", maxBytes);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::vector<std::uint8_t>> Assets::getBytes(const std::string& id) {
    return readAsset(parse(id), "binary");
}

Ref<Sound> Assets::getSound(const std::string& id, bool useCache) {
    const AssetId parsed = parse(id);
    Store& s = store();
    if (useCache)
        if (auto it = s.sounds.find(parsed.canonical()); it != s.sounds.end()) return it->second;
    const auto file = fileFor(parsed, {AssetType::SOUND, AssetType::MUSIC}, "sound");
    if (!file) return nullptr;
    Ref<Sound> sound =
        loadOrTrace("cannot load sound \"" + id + "\"", [&] { return Sound::fromFile(*file); });
    if (sound && useCache) {
        s.sounds[parsed.canonical()] = sound;
        s.idleSounds.erase(parsed.canonical());
    }
    return sound;
}

Ref<Font> Assets::getFont(const std::string& id, bool useCache) {
    const AssetId parsed = parse(id);
    if (useCache)
        if (Ref<Font> known = Font::byId(id)) return known;
    const AssetLibrary::Entry* entry = entryFor(parsed, {AssetType::FONT}, "font");
    if (!entry) return Font::byId(id); // fonts registered without a library
    const auto file = Assets::resolveInRoot(entry->path);
    if (!file) return nullptr;
    return loadOrTrace("cannot load font \"" + id + "\"", [&] { return Font::registerFont(id, *file); });
}

// The graphics cache drops the asset cache's copy of every key it forgets, and its keys are
// not all asset ids; one that could never be an asset id is simply not cached here.
bool Assets::Cache::hasBitmapData(const std::string& id) const {
    const auto parsed = tryParse(id);
    return parsed && store().bitmaps.count(parsed->canonical());
}

void Assets::Cache::removeBitmapData(const std::string& id) {
    if (const auto parsed = tryParse(id)) store().bitmaps.erase(parsed->canonical());
}

void Assets::Cache::removeSound(const std::string& id) {
    if (const auto parsed = tryParse(id)) store().sounds.erase(parsed->canonical());
}

bool Assets::Cache::hasSound(const std::string& id) const {
    const auto parsed = tryParse(id);
    return parsed && store().sounds.count(parsed->canonical());
}

void Assets::Cache::setSound(const std::string& id, const Ref<Sound>& sound) {
    if (const auto parsed = tryParse(id); parsed && sound) {
        store().sounds[parsed->canonical()] = sound;
        store().idleSounds.erase(parsed->canonical());
    }
}

std::size_t Assets::Cache::releaseUnused() {
    Store& s = store();
    const std::size_t released = releaseIdle(s.bitmaps, s.idleBitmaps) + releaseIdle(s.sounds, s.idleSounds);
    // Then the decodes that no screen has used since the switch before, these ones included.
    BitmapData::decodedFiles().releaseUnused();
    Sound::decodedFiles().releaseUnused();
    return released;
}

void Assets::Cache::clear() {
    store().bitmaps.clear();
    store().sounds.clear();
    store().idleBitmaps.clear();
    store().idleSounds.clear();
}

EventDispatcher& Assets::dispatcher() {
    Store& s = store();
    if (!s.dispatcher) s.dispatcher = make<EventDispatcher>();
    return *s.dispatcher;
}

void Assets::reset() {
    AssetLoader::clear();
    Store& s = store();
    s.libraries.clear();
    s.unreadable.clear();
    s.bitmaps.clear();
    s.sounds.clear();
    s.idleBitmaps.clear();
    s.idleSounds.clear();
    s.dispatcher = nullptr;
    libraryPaths.clear();
}

} // namespace display
