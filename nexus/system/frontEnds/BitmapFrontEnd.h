#pragma once
// The graphics cache (NxG::bitmap): cache key -> graphic, in insertion order. It chooses the
// key of every request, hands out what is stored under it, makes free keys for private
// copies and destroys graphics: one at a time, the unused non-persistent ones on every state
// switch (clearCache), all of them on a game reset.
//
// The walks (clearCache, reset, findKeyForBitmap, onContext, onAssetsReload) visit a snapshot
// of the keys and look each graphic up again, so a step that removes keys is safe.

#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "nexus/graphics/NxGraphic.h"
#include "runtime/Dynamic.h"
#include "runtime/Reflect.h"

class BitmapFrontEnd : public rt::Object {
    RT_CLASS(BitmapFrontEnd)

    // The last number getUniqueKey appended; one counter for every base key, never lowered.
    Int _lastUniqueKeyIndex = 0;

    void construct();

    // Reloads every graphic that has a source (the asset library's "change" event).
    void onAssetsReload(const rt::Dynamic& event = {});
    void onContext();

    Ref<NxGraphic> create(Int width, Int height, NxColor color, Bool unique = false,
                          std::optional<std::string> key = std::nullopt);
    // source: a NxGraphic, a BitmapData, or any other value taken as an asset id (by its
    // string form; null is the id "null").
    Ref<NxGraphic> add(const rt::Dynamic& source, Bool unique = false,
                       std::optional<std::string> key = std::nullopt);
    // The key of the cached graphic holding this very bitmap object, or null.
    std::optional<std::string> findKeyForBitmap(const Ref<display::BitmapData>& bitmap);
    // The user key, else the system key; a unique request, or one with neither, gets a free
    // key. A unique request without a user key always gets a numbered key, so that the
    // private copy never takes the plain key a later ordinary request would look up.
    std::optional<std::string> generateKey(const std::optional<std::string>& systemKey,
                                           const std::optional<std::string>& userKey, Bool unique = false);
    // The base key ("pixels" when null) while it is free, else the base with the next free number.
    std::string getUniqueKey(const std::optional<std::string>& baseKey = std::nullopt);

    void remove(const Ref<NxGraphic>& graphic);
    void removeByKey(const std::optional<std::string>& key);
    // Only at a use count of exactly 0 and not persistent.
    void removeIfNoUse(const Ref<NxGraphic>& graphic);
    // Destroys every graphic that is neither persistent nor in use (a use count above 0 of a
    // graphic that nothing but this cache holds is no use).
    void clearCache();
    // Destroys every graphic. The counter keeps its value.
    void reset();

    Ref<NxGraphic> getGraphic(const std::string& key) const;
    bool hasGraphic(const std::string& key) const { return getGraphic(key) != nullptr; }
    Ref<NxGraphic> storeGraphic(const Ref<NxGraphic>& graphic);
    // Also drops the asset store's cached bitmap of the same id.
    void forgetKey(const std::optional<std::string>& key);

    // The keys in insertion order.
    std::vector<std::string> keys() const;
    size_t size() const { return _cache.size(); }

private:
    using Entry = std::pair<std::string, Ref<NxGraphic>>;
    std::list<Entry> _cache;
    std::unordered_map<std::string, std::list<Entry>::iterator> _index;

    std::string numberedKey(const std::string& base);
};
