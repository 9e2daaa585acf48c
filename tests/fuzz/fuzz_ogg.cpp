// OGG Vorbis sounds: any bytes decode or are refused with display::Error, into whole stereo
// frames with a length that matches them. There is no writer.

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/display/Error.h"
#include "platform/display/Sound.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ref<display::Sound> sound;
    try {
        sound = display::Sound::fromBytes(std::vector<uint8_t>(data, data + size));
    } catch (const display::Error&) {
        return 0;
    }
    fuzz::check(sound->pcm() != nullptr, "a decoded sound has no samples");
    fuzz::check(sound->pcm()->samples.size() % 2 == 0, "a decoded sound has half a stereo frame");
    fuzz::check(std::isfinite(sound->length) && sound->length >= 0, "a decoded sound has a bad length");
    return 0;
}
