#include "nexus/graphics/NxBitmapClass.h"

#include <unordered_map>

#include "platform/display/Assets.h"
#include "platform/display/Error.h"

namespace {

// An embedded image that the asset pack carries; fetched past the asset store's own cache,
// since the graphic owns (and disposes) what it is given.
NxBitmapClass::Factory fromPack(const char* id) {
    return [id]() -> Ref<display::BitmapData> {
        try {
            if (!display::Assets::exists(id)) return nullptr;
            return display::Assets::getBitmapData(id, false);
        } catch (const display::Error&) {
            return nullptr;
        }
    };
}

std::unordered_map<std::string, NxBitmapClass::Factory>& classes() {
    static std::unordered_map<std::string, NxBitmapClass::Factory> registry{
        {NxBitmapClass::GraphicCursor, fromPack("nexus/images/ui/cursor.png")},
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
    if (it == classes().end() || !it->second) return nullptr;
    Factory factory = it->second; // a factory may register classes while it runs
    return factory();
}
