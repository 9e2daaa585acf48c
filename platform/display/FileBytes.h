#pragma once
// A file's bytes read whole, in one read of the size the file system gives (sounds, fonts
// and assets of several megabytes), rather than byte by byte into a growing vector, and never
// more than the caller's cap: an asset path naming a pipe, /dev/zero or a runaway file must
// give a refusal, not take the machine's memory.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace display {

// The largest file each kind of reader takes. The pack's largest are a few megabytes (its
// fonts 4.2 MiB, atlases 2, songs 1.7); these leave a wide margin for longer songs, bigger
// fonts and atlases, and stay far below what would exhaust the memory.
constexpr std::uint64_t kMaxSoundFileBytes = std::uint64_t{256} << 20;
constexpr std::uint64_t kMaxFontFileBytes = std::uint64_t{64} << 20;
constexpr std::uint64_t kMaxAssetFileBytes = std::uint64_t{128} << 20;
// The pack's largest manifest lists some 260 files in 31 KB: this holds some 70,000 entries.
constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{8} << 20;

// The size of the file at path when it is a regular file whose size can be read, else 0: only
// a regular file's size is trusted (a folder's or a device's says nothing of its bytes).
inline std::uintmax_t regularFileSize(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size =
        std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
    return error ? 0 : size;
}

// The bytes of the file at path, or nullopt when it cannot be opened or read (a folder, whose
// read fails in the stream library) or holds more than maxBytes. A regular file's size is
// checked against the cap before anything is allocated; a file without a size (a pipe, a proc
// file) or one that grows meanwhile is read in chunks to its end, and refused once it passes
// the cap. Only a regular file's size is trusted (a folder's or a device's says nothing of
// its bytes).
inline std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path,
                                                              std::uint64_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::uintmax_t size = regularFileSize(path);
    if (size > maxBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    maxBytes = std::min<std::uint64_t>(maxBytes, bytes.max_size() - 1); // so that maxBytes + 1 holds
    constexpr std::uint64_t kChunk = 64 * 1024;
    std::uint64_t want = size > 0 ? size : kChunk;
    for (;;) {
        // One byte past the cap is asked for, so that a stream longer than it shows as such.
        const std::uint64_t have = bytes.size();
        const std::uint64_t ask = std::min(want, maxBytes + 1 - have);
        bytes.resize(static_cast<size_t>(have + ask));
        in.read(reinterpret_cast<char*>(bytes.data() + have), static_cast<std::streamsize>(ask));
        bytes.resize(static_cast<size_t>(have + static_cast<std::uint64_t>(in.gcount())));
        if (in.bad() || bytes.size() > maxBytes) return std::nullopt;
        if (in.eof()) break;
        // A file read to its known size is usually at its end: a peek says so without
        // growing the buffer by a chunk.
        if (std::ifstream::traits_type::eq_int_type(in.peek(), std::ifstream::traits_type::eof())) break;
        if (in.bad()) return std::nullopt;
        want = kChunk;
    }
    if (in.bad()) return std::nullopt;
    bytes.shrink_to_fit();
    return bytes;
}

} // namespace display
