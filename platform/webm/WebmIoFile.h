#pragma once
// The bytes of one WebM file, read whole. The size is checked against kMaxBytes before
// anything is allocated, so a huge or endless file is refused instead of filling memory.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/Object.h"

namespace webmplayer {

class WebmIoFile : public rt::Object {
public:
    static constexpr uint64_t kMaxBytes = 256ull << 20;

    // Reads the file; a failure leaves no bytes and says why in error().
    void construct(const std::string& path);
    // Over bytes already in memory (the fuzz target and the tests).
    static Ref<WebmIoFile> fromBytes(std::vector<uint8_t> bytes, const std::string& name);

    const std::string& path() const { return path_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    std::string path_;
    std::vector<uint8_t> bytes_;
    std::string error_;
};

} // namespace webmplayer
