/*
 * Maps class names to bitmap factories, starting with the engine's own images and open to more.
 * create looks a name up and runs its factory; the built-in factories call loadAsset, so an image
 * is fetched when a bitmap is asked for, not when its class is registered.
 */
#include "nexus/graphics/NxBitmapClass.h"

#include <unordered_map>

#include "platform/display/Assets.h"
#include "platform/display/Error.h"

namespace {

// An embedded image that the asset pack carries.
NxBitmapClass::Factory fromPack(const char* id) {
    // The lambda keeps the bare pointer, so id must outlive the factory, as the string literals
    // below do.
    return [id] { return NxBitmapClass::loadAsset(id); };
}

std::unordered_map<std::string, NxBitmapClass::Factory>& classes() {
    // Built on first use, so add also works during another file's static initialisation.
    static std::unordered_map<std::string, NxBitmapClass::Factory> registry{
        {NxBitmapClass::GraphicCursor, fromPack("nexus/images/ui/cursor.png")},
        {NxBitmapClass::GraphicLogoLight, fromPack("nexus/images/preloader/light.png")},
        {NxBitmapClass::GraphicLogoCorners, fromPack("nexus/images/preloader/corners.png")},
        {NxBitmapClass::GraphicDiagonalGradient, fromPack("nexus/images/transitions/diagonal_gradient.png")},
        {NxBitmapClass::GraphicTransTileDiamond, fromPack("nexus/images/transitions/diamond.png")},
    };
    return registry;
}

} // namespace

void NxBitmapClass::add(const std::string& name, Factory factory) {
    classes()[name] = std::move(factory);
}

bool NxBitmapClass::exists(const std::string& name) {
    return classes().contains(name);
}

Ref<display::BitmapData> NxBitmapClass::create(const std::string& name) {
    auto it = classes().find(name);
    // A name registered with an empty factory exists but creates nothing.
    if (it == classes().end() || !it->second) return nullptr;
    Factory factory = it->second; // a factory may register classes while it runs
    return factory();
}

Ref<display::BitmapData> NxBitmapClass::loadAsset(const std::string& id) {
    try {
        if (!display::Assets::exists(id)) return nullptr;
        return display::Assets::getBitmapData(id, false);
    } catch (const display::Error&) { // an id leaving the asset tree names no asset
        return nullptr;
    }
}
