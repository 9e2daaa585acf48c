/*
 * Keeps a reference to a picture and a smoothing flag, and hands both out through contentBitmap
 * with an identity placement.
 */
#pragma once
// Shows a BitmapData at (0, 0) of its own space.

#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObject.h"

namespace display {

enum class PixelSnapping { NEVER, AUTO, ALWAYS };

class Bitmap : public DisplayObject {
public:
    Ref<BitmapData> bitmapData;
    PixelSnapping pixelSnapping = PixelSnapping::AUTO;
    bool smoothing = false;

    void construct(Ref<BitmapData> bitmapData = nullptr, PixelSnapping pixelSnapping = PixelSnapping::AUTO,
                   bool smoothing = false) {
        DisplayObject::construct();
        // The parameters hide the fields of the same names, so without this-> each assignment
        // would only target the parameter.
        this->bitmapData = std::move(bitmapData);
        this->pixelSnapping = pixelSnapping;
        this->smoothing = smoothing;
    }
    Ref<BitmapData> set_bitmapData(Ref<BitmapData> value) { return bitmapData = std::move(value); }

    // Returns null for a missing or disposed picture, leaving both outputs untouched; otherwise
    // the pointer is borrowed, and bitmapData keeps its reference.
    BitmapData* contentBitmap(Matrix& placement, bool& smooth) const override {
        if (!bitmapData || bitmapData->disposed()) return nullptr;
        placement.identity();
        smooth = smoothing;
        return bitmapData.get();
    }
};

} // namespace display
