#pragma once
// The base of the debugger's embedded images: a bitmap made with size (0, 0) that takes its
// picture, and so its size, from the engine's images under nexus/images/debugger. Without
// the pack it is a clear bitmap of the image's fixed size, so layouts stay the same.

#include "platform/display/BitmapData.h"

class DebuggerGraphic : public display::BitmapData {
protected:
    void loadPicture(const char* assetId, Int width, Int height);
};
