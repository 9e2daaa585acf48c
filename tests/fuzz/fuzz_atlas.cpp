// Fuzzes the two atlas readers: the first byte chooses the XML atlas or the packer text, the
// rest is the description. A bad description may raise rt::Error; anything else (a crash, a
// sanitizer report, a hang) is a finding. Each run reads into a fresh graphic, so the
// collection cache never answers in place of the reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nexus/NxG.h"
#include "nexus/graphics/frames/NxAtlasFrames.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "platform/display/BitmapData.h"
#include "runtime/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool xml = (data[0] & 1) == 0;
    const std::string description(reinterpret_cast<const char*>(data + 1), size - 1);
    auto image = make<display::BitmapData>(64, 48, true, 0xff808080u);
    try {
        Ref<NxAtlasFrames> frames = xml ? NxAtlasFrames::fromSparrow(image, description)
                                        : NxAtlasFrames::fromSpriteSheetPacker(image, description);
        if (frames && frames->frames) {
            for (const Ref<NxFrame>& frame : *frames->frames) {
                // Every frame lies inside the image (or is NaN-sized, which draws nothing).
                if (frame->frame->x < 0 || frame->frame->y < 0 ||
                    frame->frame->x + frame->frame->width > 64.0001 ||
                    frame->frame->y + frame->frame->height > 48.0001)
                    __builtin_trap();
                // The untrimmed size, which effects allocate, is bounded as it is read.
                if (!(frame->sourceSize->x <= display::BitmapData::MAX_SIZE) ||
                    !(frame->sourceSize->y <= display::BitmapData::MAX_SIZE))
                    __builtin_trap();
            }
        }
    } catch (const rt::Error&) { // display::Error is one too
    }
    NxG::bitmap->reset();
    return 0;
}
