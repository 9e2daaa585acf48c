/*
 * Registers a maker for each debugger image while static variables are being set up, so the images
 * can be asked for by name without a set-up call.
 */
#include "nexus/system/debug/DebuggerGraphics.h"

#include <iterator>

#include "nexus/graphics/NxBitmapClass.h"

namespace {

template <class G> NxBitmapClass::Factory factoryOf() {
    return [] { return Ref<display::BitmapData>(make<G>(0, 0)); };
}

[[maybe_unused]] const bool debuggerGraphicsRegistered = [] {
    // Must stay in the order of NAMES. The assertion compares only the counts, so two swapped
    // entries would compile and give each name the other's picture.
    const NxBitmapClass::Factory factories[] = {
        factoryOf<GraphicWindowHandle>(),
        factoryOf<GraphicCloseButton>(),
        factoryOf<GraphicInteractive>(),
        factoryOf<GraphicCursorCross>(),
        factoryOf<GraphicMoverTool>(),
        factoryOf<GraphicTransformTool>(),
        factoryOf<GraphicTransformCursorDefault>(),
        factoryOf<GraphicTransformCursorRotate>(),
        factoryOf<GraphicTransformCursorScaleX>(),
        factoryOf<GraphicTransformCursorScaleY>(),
        factoryOf<GraphicTransformCursorScaleXY>(),
    };
    static_assert(sizeof(factories) / sizeof(factories[0]) == std::size(DebuggerGraphics::NAMES));
    for (size_t i = 0; i < std::size(factories); ++i)
        NxBitmapClass::add(DebuggerGraphics::NAMES[i], factories[i]);
    return true;
}();

} // namespace
