/*
 * Fills a bitmap from a named asset, or leaves it clear when the asset is missing or has another
 * size.
 */
#include "nexus/system/debug/DebuggerGraphic.h"

#include "nexus/graphics/NxBitmapClass.h"
#include "runtime/Error.h"

void DebuggerGraphic::loadPicture(const char* assetId, Int width, Int height) {
    Ref<display::BitmapData> picture = NxBitmapClass::loadAsset(assetId);
    if (!picture || picture->width != width || picture->height != height) {
        if (!picture)
            TRACE("Debugger image missing: ", assetId);
        else
            TRACE("Debugger image of the wrong size: ", assetId);
        display::BitmapData::construct(width, height, true, 0);
        return;
    }
    // The pixels are copied, so drawing on this bitmap leaves the loaded picture as it was.
    display::BitmapData::construct(width, height, true, 0);
    display::Rectangle all;
    all.setTo(0, 0, width, height);
    display::Point origin;
    copyPixels(*picture, all, origin);
}
