#pragma once
// A picture file read as a bitmap for callers that take what they get: a missing, oversized
// or undecodable file gives null (traced) instead of an error.

#include <cstdint>
#include <string>

#include "platform/display/BitmapData.h"

namespace display {

class BitmapFile {
public:
    // Checked before the file is read; PNG decoding bounds the pixels on its own.
    static constexpr std::uintmax_t MAX_FILE_BYTES = std::uintmax_t(256) << 20;

    static Ref<BitmapData> fromFile(const std::string& path);

    BitmapFile() = delete;
};

} // namespace display
