#pragma once
// A file's bytes read whole, in one read of the size the file system gives (sounds, fonts
// and assets of several megabytes), rather than byte by byte into a growing vector.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace display {

// The bytes of the file at path, or nullopt when it cannot be opened or read (a folder, whose
// read fails in the stream library with an exception). A file without a size
// (a pipe, a proc file) or one that grows meanwhile is read to its end all the same; only a
// regular file's size is trusted (a folder's or a device's says nothing of its bytes).
inline std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::error_code error;
    const std::uintmax_t size =
        std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
    if (!error && size > 0 && size <= bytes.max_size()) {
        bytes.resize(static_cast<size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
        bytes.resize(static_cast<size_t>(in.gcount()));
        in.clear();
    }
    try {
        bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace display
