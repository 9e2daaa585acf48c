#pragma once
// A graphic: one bitmap shared by many sprites through the graphics cache (NxG::bitmap),
// with the key it is cached under, where it came from (so it can be loaded again), a use
// count that keeps it alive while sprites show it, its default shader and the frame
// collections cut from it.
//
// The factories ask the cache first and only load or build a bitmap on a miss. The cache
// owns what it stores and is the code that destroys it; a graphic whose use count falls to
// 0 hands itself to the cache's remove.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "nexus/graphics/frames/NxFrameCollectionType.h"
#include "nexus/util/INxDestroyable.h"
#include "nexus/util/NxColor.h"
#include "platform/display/BitmapData.h"
#include "runtime/Array.h"
#include "runtime/Reflect.h"

class NxFramesCollection;
class NxGraphicsShader;
class NxImageFrame;

class NxGraphic : public rt::Object, public INxDestroyable {
    RT_CLASS(NxGraphic)

    using CollectionList = ArrayRef<Ref<NxFramesCollection>>;
    using CollectionMap = std::map<NxFrameCollectionType, CollectionList>;

    // The persist value of every graphic the factories make.
    static Bool defaultPersist;

    std::optional<std::string> key; // null: not cached, or destroyed
    Ref<display::BitmapData> bitmap;
    Int width = 0;
    Int height = 0;
    std::optional<std::string> assetsKey;
    std::optional<std::string> assetsClass; // dotted name of an embedded bitmap class
    Bool persist = false;
    Bool isDumped = false;
    Ref<NxGraphicsShader> shader;
    std::shared_ptr<CollectionMap> frameCollections;
    ArrayRef<NxFrameCollectionType> frameCollectionTypes; // in the order their lists were made
    Bool unique = false;
    Ref<NxImageFrame> _imageFrame;
    Int _useCount = 0;
    Bool _destroyOnNoUse = true;

    // Not stored in the cache here: createGraphic does that.
    void construct(std::optional<std::string> key, Ref<display::BitmapData> bitmap,
                   std::optional<Bool> persist = std::nullopt);

    void dump();
    void undump();
    void onContext();
    void onAssetsReload();
    // Disposes the bitmap (width and height keep their last values) and destroys the frame
    // collections. Safe to run twice. Does not take the graphic out of the cache.
    void destroy() override;
    void addFrameCollection(const Ref<NxFramesCollection>& collection);
    // A fresh bitmap from the graphic's class or asset id (a copy when unique), or null.
    Ref<display::BitmapData> getBitmapFromSystem();

    Int get_useCount() const { return _useCount; }
    Int set_useCount(Int value);
    Bool get_destroyOnNoUse() const { return _destroyOnNoUse; }
    Bool set_destroyOnNoUse(Bool value);
    Ref<NxImageFrame> get_imageFrame();
    // A null bitmap is ignored.
    Ref<display::BitmapData> set_bitmap(Ref<display::BitmapData> value);
    // The list of collections of a type, made (and its type recorded) when missing.
    CollectionList collectionsOf(const NxFrameCollectionType& type);

    // Factories: each returns the graphic cached under its key, or makes and caches one.
    static Ref<NxGraphic> fromAssetKey(const std::string& source, Bool unique = false,
                                       std::optional<std::string> key = std::nullopt, Bool cache = true);
    // Null when no bitmap class of that name makes a bitmap.
    static Ref<NxGraphic> fromClass(const std::string& source, Bool unique = false,
                                    std::optional<std::string> key = std::nullopt, Bool cache = true);
    static Ref<NxGraphic> fromBitmapData(const Ref<display::BitmapData>& source, Bool unique = false,
                                         std::optional<std::string> key = std::nullopt, Bool cache = true);
    static Ref<NxGraphic> fromGraphic(const Ref<NxGraphic>& source, Bool unique = false,
                                      std::optional<std::string> key = std::nullopt);
    // A solid bitmap under the key width "x" height ":" colour (signed decimal).
    static Ref<NxGraphic> fromRectangle(Int width, Int height, NxColor color, Bool unique = false,
                                        std::optional<std::string> key = std::nullopt);
    static Ref<NxGraphic> createGraphic(const Ref<display::BitmapData>& bitmap,
                                        std::optional<std::string> key, Bool unique = false,
                                        Bool cache = true);
};
