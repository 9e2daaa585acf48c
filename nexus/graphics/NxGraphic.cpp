/*
 * Wraps a bitmap for shared use, together with its cache key, size, shader and the frame
 * collections built on it. With caching on, making a graphic from a name, a bitmap or a rectangle
 * first works out a key and returns the graphic already stored under it; otherwise createGraphic
 * builds one and stores it in NxG::bitmap. A graphic with a remembered asset or class name can
 * fetch its pixels again through undump. Once its use count drops to zero, the cache is asked to
 * remove it, unless it persists or _destroyOnNoUse is off.
 */
#include "nexus/graphics/NxGraphic.h"

#include "nexus/NxG.h"
#include "nexus/graphics/NxBitmapClass.h"
#include "nexus/graphics/frames/NxImageFrame.h"
#include "nexus/graphics/tile/NxGraphicsShader.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/util/NxDestroyUtil.h"

Bool NxGraphic::defaultPersist = false;

void NxGraphic::construct(std::optional<std::string> key_, Ref<display::BitmapData> bitmap_,
                          std::optional<Bool> persist_) {
    _destroyOnNoUse = true;
    persist = isDumped = unique = false;
    // The count is set directly: set_useCount(0) would ask the cache to remove a graphic that is
    // not stored yet.
    width = height = _useCount = 0;
    key = std::move(key_);
    // The default is read once, here; changing defaultPersist later does not affect graphics
    // already made.
    persist = persist_.value_or(defaultPersist);
    frameCollections = std::make_shared<CollectionMap>();
    frameCollectionTypes = rt::newArray<NxFrameCollectionType>();
    // With a null bitmap, width and height stay at the 0 set above.
    set_bitmap(std::move(bitmap_));
    shader = make<NxGraphicsShader>();
}

void NxGraphic::dump() {}

void NxGraphic::undump() {
    // Without a named source, or when the source gives nothing, the present bitmap and size stay;
    // isDumped is cleared either way.
    if (Ref<display::BitmapData> fresh = getBitmapFromSystem()) set_bitmap(fresh);
    isDumped = false;
}

void NxGraphic::onContext() {
    if (isDumped) undump();
}

void NxGraphic::onAssetsReload() {
    // A graphic made from plain pixels has no source to read again, so a reload leaves it alone.
    if (assetsClass || assetsKey) undump();
}

void NxGraphic::destroy() {
    set_bitmap(NxDestroyUtil::dispose(bitmap));
    shader = nullptr;
    key = std::nullopt;
    assetsKey = std::nullopt;
    assetsClass = std::nullopt;
    _imageFrame = nullptr;
    // The lists are null after a first destroy, so a repeated call must stop before the loop
    // dereferences them.
    if (!frameCollections) return;
    // Held locally: a collection's destroy must not find the lists half released.
    std::shared_ptr<CollectionMap> collections = frameCollections;
    // Going by the type list destroys the groups in the order in which their types were first
    // asked for.
    for (const NxFrameCollectionType& type : *frameCollectionTypes) {
        auto it = collections->find(type);
        if (it != collections->end()) NxDestroyUtil::destroyArray(it->second);
    }
    frameCollections = nullptr;
    frameCollectionTypes = nullptr;
}

void NxGraphic::addFrameCollection(const Ref<NxFramesCollection>& collection) {
    // A collection without a type has no list to join and is not recorded.
    if (collection && collection->type) collectionsOf(*collection->type)->push_back(collection);
}

// Finds the list of a type, or stores an empty one on the first request. The list is shared, not
// copied, so what addFrameCollection pushes lands in the stored one.
NxGraphic::CollectionList NxGraphic::collectionsOf(const NxFrameCollectionType& type) {
    if (!frameCollections) { // destroyed: a list that nothing keeps
        return rt::newArray<Ref<NxFramesCollection>>();
    }
    auto it = frameCollections->find(type);
    if (it != frameCollections->end()) return it->second;
    CollectionList list = rt::newArray<Ref<NxFramesCollection>>();
    frameCollections->emplace(type, list);
    // Must grow together with the map: destroy reaches only the lists whose type is recorded here.
    frameCollectionTypes->push_back(type);
    return list;
}

Ref<display::BitmapData> NxGraphic::getBitmapFromSystem() {
    Ref<display::BitmapData> fresh;
    // The class name wins when both names are set.
    if (assetsClass)
        fresh = NxBitmapClass::create(*assetsClass);
    else if (assetsKey)
        fresh = NxBitmapClass::loadAsset(*assetsKey);
    // A unique graphic must not share pixels with its source, so a reload clones just as
    // createGraphic did.
    if (fresh && unique) fresh = fresh->clone();
    return fresh;
}

Int NxGraphic::set_useCount(Int value) {
    // The cache is asked before the new count is stored, so _useCount still holds the old value
    // while remove runs.
    if (value <= 0 && _destroyOnNoUse && !persist) NxG::bitmap->remove(selfAs<NxGraphic>());
    return _useCount = value;
}

Bool NxGraphic::set_destroyOnNoUse(Bool value) {
    // Turning the flag on for a graphic that already has no users asks for its removal at once.
    // Unlike set_useCount this also needs a key, so an uncached graphic is passed over.
    if (value && _useCount <= 0 && key && !persist) NxG::bitmap->remove(selfAs<NxGraphic>());
    return _destroyOnNoUse = value;
}

Ref<NxImageFrame> NxGraphic::get_imageFrame() {
    // No region: the whole image, without a rectangle left over when a collection is found.
    if (!_imageFrame) _imageFrame = NxImageFrame::fromGraphic(selfAs<NxGraphic>());
    return _imageFrame;
}

Ref<display::BitmapData> NxGraphic::set_bitmap(Ref<display::BitmapData> value) {
    // Null changes nothing here, so the size always belongs to the last bitmap that was set.
    if (value) {
        bitmap = value;
        width = value->width;
        height = value->height;
    }
    return value;
}

Ref<NxGraphic> NxGraphic::createGraphic(const Ref<display::BitmapData>& source,
                                        std::optional<std::string> key, Bool unique, Bool cache) {
    // The clone keeps later changes to the source bitmap out of a unique graphic.
    Ref<display::BitmapData> bitmap = unique && source ? source->clone() : source;
    // An uncached graphic gets no key, even when the caller passed one.
    if (!cache) return make<NxGraphic>(std::nullopt, bitmap);
    Ref<NxGraphic> graphic = make<NxGraphic>(std::move(key), bitmap);
    graphic->unique = unique;
    NxG::bitmap->storeGraphic(graphic);
    return graphic;
}

namespace {

// fromAssetKey and fromClass: a named source, loaded only on a cache miss and remembered in
// the field that lets the graphic load it again. A source that gives no bitmap gives no
// graphic (a graphic without pixels would fail its first draw).
Ref<NxGraphic> fromNamedSource(const std::string& source, Bool unique, std::optional<std::string> key,
                               Bool cache, Ref<display::BitmapData> (*load)(const std::string&),
                               std::optional<std::string> NxGraphic::*remembered) {
    if (!cache) {
        // On this path the source name is not remembered, so a later undump keeps the pixels
        // loaded here.
        Ref<display::BitmapData> bitmap = load(source);
        return bitmap ? NxGraphic::createGraphic(bitmap, std::move(key), unique, false) : nullptr;
    }
    std::optional<std::string> cacheKey = NxG::bitmap->generateKey(source, key, unique);
    if (Ref<NxGraphic> cached = NxG::bitmap->getGraphic(*cacheKey)) return cached;
    Ref<display::BitmapData> bitmap = load(source);
    if (!bitmap) return nullptr;
    Ref<NxGraphic> graphic = NxGraphic::createGraphic(bitmap, cacheKey, unique);
    (*graphic).*remembered = source;
    return graphic;
}

} // namespace

Ref<NxGraphic> NxGraphic::fromAssetKey(const std::string& source, Bool unique, std::optional<std::string> key,
                                       Bool cache) {
    // Loader and field must be paired as in getBitmapFromSystem: loadAsset with assetsKey, create
    // with assetsClass. Otherwise a reload would look the name up in the wrong place.
    return fromNamedSource(source, unique, std::move(key), cache, &NxBitmapClass::loadAsset,
                           &NxGraphic::assetsKey);
}

Ref<NxGraphic> NxGraphic::fromClass(const std::string& source, Bool unique, std::optional<std::string> key,
                                    Bool cache) {
    return fromNamedSource(source, unique, std::move(key), cache, &NxBitmapClass::create,
                           &NxGraphic::assetsClass);
}

Ref<NxGraphic> NxGraphic::fromBitmapData(const Ref<display::BitmapData>& source, Bool unique,
                                         std::optional<std::string> key, Bool cache) {
    if (!source) return nullptr;
    if (!cache) return createGraphic(source, std::move(key), unique, false);
    // When a cached graphic already holds this bitmap, its key is the base of the new key and its
    // source names are carried over, so the new graphic can reload as well.
    std::optional<std::string> systemKey = NxG::bitmap->findKeyForBitmap(source);
    std::optional<std::string> assetsKey, assetsClass;
    if (systemKey) {
        if (Ref<NxGraphic> holder = NxG::bitmap->getGraphic(*systemKey)) {
            assetsKey = holder->assetsKey;
            assetsClass = holder->assetsClass;
        }
    }
    // Both systemKey and key may be null here, yet the next line dereferences the result, so
    // generateKey has to give a key even then.
    std::optional<std::string> cacheKey = NxG::bitmap->generateKey(systemKey, key, unique);
    if (Ref<NxGraphic> cached = NxG::bitmap->getGraphic(*cacheKey)) return cached;
    Ref<NxGraphic> graphic = createGraphic(source, cacheKey, unique);
    graphic->assetsKey = assetsKey;
    graphic->assetsClass = assetsClass;
    return graphic;
}

Ref<NxGraphic> NxGraphic::fromGraphic(const Ref<NxGraphic>& source, Bool unique,
                                      std::optional<std::string> key) {
    // Without unique the caller gets the very same graphic back, and key is ignored.
    if (!unique || !source) return source;
    // No cached graphic is looked up under this key: each unique request makes a new clone.
    std::optional<std::string> cacheKey = NxG::bitmap->generateKey(source->key, key, true);
    Ref<NxGraphic> graphic = createGraphic(source->bitmap, cacheKey, true);
    graphic->unique = true;
    // With the source's names the clone can reload by itself, and getBitmapFromSystem clones those
    // pixels again because unique is set.
    graphic->assetsClass = source->assetsClass;
    graphic->assetsKey = source->assetsKey;
    NxG::bitmap->storeGraphic(graphic);
    return graphic;
}

Ref<NxGraphic> NxGraphic::fromRectangle(Int width, Int height, NxColor color, Bool unique,
                                        std::optional<std::string> key) {
    // Size and colour form the base key: width 10, height 20 and a colour value of -1 give
    // "10x20:-1". An equal later request can then find the graphic without filling a new bitmap.
    std::string systemKey =
        rt::intToString(width) + "x" + rt::intToString(height) + ":" + rt::intToString(color);
    std::optional<std::string> cacheKey = NxG::bitmap->generateKey(systemKey, key, unique);
    if (Ref<NxGraphic> cached = NxG::bitmap->getGraphic(*cacheKey)) return cached;
    Ref<display::BitmapData> bitmap =
        make<display::BitmapData>(width, height, true, static_cast<uint32_t>(color.value));
    // unique shapes only the key here; the bitmap was made just above, so nobody else shares it
    // and no clone is needed.
    return createGraphic(bitmap, cacheKey);
}

RT_REFLECT(NxGraphic, "nexus.graphics.NxGraphic", rt::Object) {
    r.staticField("defaultPersist", &NxGraphic::defaultPersist);
    r.staticMethod("fromAssetKey", &NxGraphic::fromAssetKey, rt::defaults(false, nullptr, true));
    r.staticMethod("fromClass", &NxGraphic::fromClass, rt::defaults(false, nullptr, true));
    r.staticMethod("fromBitmapData", &NxGraphic::fromBitmapData, rt::defaults(false, nullptr, true));
    r.staticMethod("fromGraphic", &NxGraphic::fromGraphic, rt::defaults(false, nullptr));
    r.staticMethod("fromRectangle", &NxGraphic::fromRectangle, rt::defaults(false, nullptr));
    r.field("key", &NxGraphic::key);
    // Writing by name goes through set_bitmap, which keeps width and height in step.
    r.property("bitmap", &NxGraphic::bitmap, &NxGraphic::set_bitmap);
    r.field("width", &NxGraphic::width);
    r.field("height", &NxGraphic::height);
    r.field("assetsKey", &NxGraphic::assetsKey);
    r.field("assetsClass", &NxGraphic::assetsClass);
    r.field("persist", &NxGraphic::persist);
    r.field("isDumped", &NxGraphic::isDumped);
    r.field("shader", &NxGraphic::shader);
    r.field("unique", &NxGraphic::unique);
    r.field("_imageFrame", &NxGraphic::_imageFrame);
    r.field("_useCount", &NxGraphic::_useCount);
    r.field("_destroyOnNoUse", &NxGraphic::_destroyOnNoUse);
    // Writing useCount by name runs the removal check in its setter, while writing _useCount
    // changes only the number.
    r.computed("useCount", &NxGraphic::get_useCount, &NxGraphic::set_useCount);
    r.computed("destroyOnNoUse", &NxGraphic::get_destroyOnNoUse, &NxGraphic::set_destroyOnNoUse);
    r.computed("imageFrame", &NxGraphic::get_imageFrame, nullptr);
    r.method("dump", &NxGraphic::dump);
    r.method("undump", &NxGraphic::undump);
    r.method("onContext", &NxGraphic::onContext);
    r.method("onAssetsReload", &NxGraphic::onAssetsReload);
    r.method("destroy", &NxGraphic::destroy);
    r.method("addFrameCollection", &NxGraphic::addFrameCollection);
    r.method("getBitmapFromSystem", &NxGraphic::getBitmapFromSystem);
    r.method("set_useCount", &NxGraphic::set_useCount);
    r.method("set_destroyOnNoUse", &NxGraphic::set_destroyOnNoUse);
    r.method("get_imageFrame", &NxGraphic::get_imageFrame);
    r.method("set_bitmap", &NxGraphic::set_bitmap);
}
