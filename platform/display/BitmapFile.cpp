/*
 * Gives a picture file as a bitmap, or null with the reason traced when its size cannot be read,
 * exceeds the limit, or loading throws display::Error.
 */
#include "platform/display/BitmapFile.h"

#include <filesystem>

#include "platform/display/Error.h"

namespace display {

Ref<BitmapData> BitmapFile::fromFile(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > MAX_FILE_BYTES) {
        TRACE("no image from \"", path, "\": ", ec ? ec.message() : std::string("file too large"));
        return nullptr;
    }
    // Damage a worker finds later in a large image is past this catch: the bitmap is then non-null
    // but clear.
    try {
        return BitmapData::fromPNGFile(path);
    } catch (const Error& e) {
        TRACE("no image from \"", path, "\": ", e.what());
        return nullptr;
    }
}

} // namespace display
