#pragma once
// Embedded bitmap classes: images built into the engine, made by their dotted class name.
// A graphic made from one remembers the name, so it can make the bitmap again.

#include <functional>
#include <string>

#include "platform/display/BitmapData.h"

class NxBitmapClass {
public:
    using Factory = std::function<Ref<display::BitmapData>()>;

    // The engine's default mouse cursor.
    static constexpr const char* GraphicCursor = "nexus.system.GraphicCursor";
    // The preloader's glow and corner shade, 64 x 64.
    static constexpr const char* GraphicLogoLight = "nexus.system.GraphicLogoLight";
    static constexpr const char* GraphicLogoCorners = "nexus.system.GraphicLogoCorners";
    // The screen transitions' diagonal gradient (128 x 128 grey) and diamond tile strip
    // (17 frames of 32 x 32).
    static constexpr const char* GraphicDiagonalGradient = "nexus.addons.transition.GraphicDiagonalGradient";
    static constexpr const char* GraphicTransTileDiamond = "nexus.addons.transition.GraphicTransTileDiamond";

    // Replaces a class of the same name.
    static void add(const std::string& name, Factory factory);
    static bool exists(const std::string& name);
    // A new bitmap of the class; null for an unknown class or a factory that gives none.
    static Ref<display::BitmapData> create(const std::string& name);

    // An image asset's bitmap, fetched past the asset store's own cache (a graphic owns and
    // disposes what it gets); null when the asset is missing or its id is refused.
    static Ref<display::BitmapData> loadAsset(const std::string& id);
};
