#pragma once
// A file's bytes read whole, in one read of the size the file system gives (sounds, fonts
// and assets of several megabytes), rather than byte by byte into a growing vector.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace display {

// The bytes of the file at path, or nullopt when it cannot be opened. A file without a size
// (a pipe) or one that grows meanwhile is read to its end all the same.
inline std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (in.seekg(0, std::ios::end)) {
        const std::streamoff size = in.tellg();
        if (size > 0 && in.seekg(0)) {
            bytes.resize(static_cast<size_t>(size));
            in.read(reinterpret_cast<char*>(bytes.data()), size);
            bytes.resize(static_cast<size_t>(in.gcount()));
        }
    }
    in.clear();
    if (bytes.empty()) in.seekg(0);
    bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes;
}

} // namespace display
