/*
 * Keeps graphics under text keys and decides when they are dropped. The entries sit in _cache in
 * order of insertion, while _index maps each key to its entry's iterator; storeGraphic and
 * forgetKey change the two together, and other code should go through them. Passes over the whole
 * cache walk a copy of the keys and look each one up again, so a callback or a destroy may change
 * the cache meanwhile. Removal takes the key out first and destroys the graphic afterwards.
 */
#include "nexus/system/frontEnds/BitmapFrontEnd.h"

#include "platform/display/Assets.h"

void BitmapFrontEnd::construct() {
    _lastUniqueKeyIndex = 0;
    reset();
}

void BitmapFrontEnd::onAssetsReload(const rt::Dynamic&) {
    for (const std::string& key : keys()) {
        Ref<NxGraphic> graphic = getGraphic(key);
        // Only graphics that name an asset class or key are reloaded; the others have no asset to
        // read again.
        if (graphic && (graphic->assetsClass || graphic->assetsKey)) graphic->onAssetsReload();
    }
}

void BitmapFrontEnd::onContext() {
    for (const std::string& key : keys()) {
        Ref<NxGraphic> graphic = getGraphic(key);
        if (graphic && graphic->isDumped) graphic->onContext();
    }
}

Ref<NxGraphic> BitmapFrontEnd::create(Int width, Int height, NxColor color, Bool unique,
                                      std::optional<std::string> key) {
    return NxGraphic::fromRectangle(width, height, color, unique, std::move(key));
}

// The source's type picks the route: a graphic, then a bitmap, and anything else is turned into
// text and used as an asset key. A null source becomes the key "null".
Ref<NxGraphic> BitmapFrontEnd::add(const rt::Dynamic& source, Bool unique, std::optional<std::string> key) {
    if (auto graphic = source.as<NxGraphic>()) return NxGraphic::fromGraphic(graphic, unique, std::move(key));
    if (auto bitmap = source.as<display::BitmapData>())
        return NxGraphic::fromBitmapData(bitmap, unique, std::move(key));
    return NxGraphic::fromAssetKey(source.isNull() ? "null" : source.toString(), unique, std::move(key));
}

std::optional<std::string> BitmapFrontEnd::findKeyForBitmap(const Ref<display::BitmapData>& bitmap) {
    for (const std::string& key : keys()) {
        Ref<NxGraphic> graphic = getGraphic(key);
        // Compares identity, not pixels, so an equal copy of the bitmap is not found.
        if (graphic && graphic->bitmap == bitmap) return key;
    }
    return std::nullopt;
}

std::optional<std::string> BitmapFrontEnd::generateKey(const std::optional<std::string>& systemKey,
                                                       const std::optional<std::string>& userKey,
                                                       Bool unique) {
    // Without a user key a unique request is numbered at once, even if the plain key is free: "a"
    // gives "a1" on a fresh counter. A unique user key is kept as it is when free. A key that need
    // not be unique is returned unchanged, even if it is already cached, and with no key at all
    // "pixels" is the base.
    if (unique && !userKey) return numberedKey(systemKey.value_or("pixels"));
    std::optional<std::string> key = userKey ? userKey : systemKey;
    if (unique || !key) key = getUniqueKey(key);
    return key;
}

std::string BitmapFrontEnd::getUniqueKey(const std::optional<std::string>& baseKey) {
    std::string base = baseKey.value_or("pixels");
    if (!hasGraphic(base)) return base;
    return numberedKey(base);
}

std::string BitmapFrontEnd::numberedKey(const std::string& base) {
    // One counter serves all bases, so "a1" may be followed by "b2". Taken names are skipped: with
    // the counter at 4 and "hero5" cached, the result is "hero6" and the counter becomes 6. The
    // addition wraps on overflow, and the lookup still rules out a name in use.
    Int i = _lastUniqueKeyIndex;
    std::string candidate;
    do {
        i = rt::wrapAdd(i, 1);
        candidate = base + rt::intToString(i);
    } while (hasGraphic(candidate));
    _lastUniqueKeyIndex = i;
    return candidate;
}

void BitmapFrontEnd::remove(const Ref<NxGraphic>& graphic) {
    if (!graphic) return;
    Ref<NxGraphic> held = graphic; // the map may hold the last reference
    forgetKey(held->key);
    held->destroy();
}

void BitmapFrontEnd::removeByKey(const std::optional<std::string>& key) {
    if (!key) return;
    // Fetched before the key is forgotten, as the lookup would find nothing afterwards.
    Ref<NxGraphic> graphic = getGraphic(*key);
    forgetKey(key);
    if (graphic) graphic->destroy();
}

void BitmapFrontEnd::removeIfNoUse(const Ref<NxGraphic>& graphic) {
    // Goes by the use count alone and spares persistent graphics, whereas clearCache also drops
    // those that nothing else references.
    if (graphic && graphic->get_useCount() == 0 && !graphic->persist) remove(graphic);
}

void BitmapFrontEnd::clearCache() {
    for (const std::string& key : keys()) {
        Ref<NxGraphic> graphic = getGraphic(key);
        // Held by nothing but this cache and the local above, a graphic has no user left,
        // whatever its count says: a sprite dropped without being destroyed never gave its
        // use back, and a graphic under a key made unique for one text would stay for good.
        const bool orphaned = graphic.use_count() <= 2;
        // The null test must come first, since an empty reference has a count of 0 and so also
        // passes as orphaned. A graphic still held by one sprite counts 3 and stays unless its use
        // count is 0 or less.
        if (graphic && !graphic->persist && (graphic->get_useCount() <= 0 || orphaned)) {
            forgetKey(key);
            graphic->destroy();
        }
    }
}

// Drops everything, persistent graphics included; the key counter is left as it is.
void BitmapFrontEnd::reset() {
    for (const std::string& key : keys()) {
        Ref<NxGraphic> graphic = getGraphic(key);
        forgetKey(key);
        if (graphic) graphic->destroy();
    }
}

Ref<NxGraphic> BitmapFrontEnd::getGraphic(const std::string& key) const {
    auto it = _index.find(key);
    return it == _index.end() ? nullptr : it->second->second;
}

Ref<NxGraphic> BitmapFrontEnd::storeGraphic(const Ref<NxGraphic>& graphic) {
    if (!graphic) return graphic;
    // An uncached graphic is stored under "null", as a map keyed by text would store it.
    const std::string key = graphic->key.value_or("null");
    if (auto it = _index.find(key); it != _index.end()) {
        // Replaces the graphic in place, so the entry keeps its position. The former graphic is
        // released here, not destroyed.
        it->second->second = graphic;
    } else {
        _cache.emplace_back(key, graphic);
        // The iterator points at the entry just appended; forgetKey later uses it to erase without
        // a search through _cache.
        _index.emplace(key, std::prev(_cache.end()));
    }
    return graphic;
}

void BitmapFrontEnd::forgetKey(const std::optional<std::string>& key) {
    if (!key) return;
    // The platform's asset cache is cleared of the key even if this cache does not have it.
    display::Assets::cache.removeBitmapData(*key);
    if (auto it = _index.find(*key); it != _index.end()) {
        // Copied out before the index entry is erased, as that entry is the way to the cached one.
        // The graphic itself is not destroyed here; callers do that.
        auto entry = it->second;
        _index.erase(it);
        Ref<NxGraphic> dropped = std::move(entry->second); // released after the map is consistent
        _cache.erase(entry);
    }
}

std::vector<std::string> BitmapFrontEnd::keys() const {
    std::vector<std::string> snapshot;
    snapshot.reserve(_cache.size());
    for (const Entry& entry : _cache)
        snapshot.push_back(entry.first);
    return snapshot;
}

// Publishes the methods to reflection by name. The defaults fill the trailing arguments, so create
// still needs width, height and colour, while unique and key may be left out.
RT_REFLECT(BitmapFrontEnd, "nexus.system.frontEnds.BitmapFrontEnd", rt::Object) {
    r.field("_lastUniqueKeyIndex", &BitmapFrontEnd::_lastUniqueKeyIndex);
    r.method("onAssetsReload", &BitmapFrontEnd::onAssetsReload, rt::defaults(nullptr));
    r.method("onContext", &BitmapFrontEnd::onContext);
    r.method("create", &BitmapFrontEnd::create, rt::defaults(false, nullptr));
    r.method("add", &BitmapFrontEnd::add, rt::defaults(false, nullptr));
    r.method("findKeyForBitmap", &BitmapFrontEnd::findKeyForBitmap);
    r.method("generateKey", &BitmapFrontEnd::generateKey, rt::defaults(false));
    r.method("getUniqueKey", &BitmapFrontEnd::getUniqueKey, rt::defaults(nullptr));
    r.method("remove", &BitmapFrontEnd::remove);
    r.method("removeByKey", &BitmapFrontEnd::removeByKey);
    r.method("removeIfNoUse", &BitmapFrontEnd::removeIfNoUse);
    r.method("clearCache", &BitmapFrontEnd::clearCache);
    r.method("reset", &BitmapFrontEnd::reset);
    r.method("getGraphic", &BitmapFrontEnd::getGraphic);
    r.method("hasGraphic", &BitmapFrontEnd::hasGraphic);
    r.method("storeGraphic", &BitmapFrontEnd::storeGraphic);
    r.method("forgetKey", &BitmapFrontEnd::forgetKey);
}
