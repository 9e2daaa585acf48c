#pragma once
// PNG files that lie about their work, written byte by byte (no encoder writes them): a 1x1
// grey picture whose deflate stream goes on with zeros long past its one row, a 1x1 grey
// picture carrying many empty chunks, and one carrying a single huge chunk before its image. Each is a valid
// PNG as far as libpng's simplified reader goes, and each costs a reader that follows it to its end far more
// than its one pixel.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lying_png {

inline uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

inline void chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
    put32(out, uint32_t(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    put32(out, crc32(out.data() + start, out.size() - start));
}

inline std::vector<uint8_t> start1x1Grey() {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const uint8_t ihdr[13] = {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0}; // 8-bit grey, not interlaced
    chunk(out, "IHDR", ihdr, sizeof ihdr);
    return out;
}

// Writes deflate's bits, least significant first; a Huffman code goes most significant first.
struct Bits {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int count = 0;
    void put(uint32_t value, int n) {
        for (int i = 0; i < n; ++i) {
            acc |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                bytes.push_back(uint8_t(acc));
                acc = 0;
                count = 0;
            }
        }
    }
    void code(uint32_t code, int n) {
        for (int i = n - 1; i >= 0; --i)
            put((code >> i) & 1u, 1);
    }
    void flush() {
        if (count > 0) bytes.push_back(uint8_t(acc));
        acc = 0;
        count = 0;
    }
};

// A zlib stream of 2 + 258 * matches zero bytes, two bits a match of 258 (1032 bytes a byte of
// stream, deflate's most): one dynamic block whose only codes are literal 0, the end and length
// 258 at distance 1.
inline std::vector<uint8_t> zeroStream(uint64_t matches) {
    Bits bits;
    bits.bytes = {0x78, 0x01};
    bits.put(1, 1);  // final block
    bits.put(2, 2);  // dynamic codes
    bits.put(29, 5); // 286 literal/length codes
    bits.put(0, 5);  // one distance code
    bits.put(14, 4); // 18 code length codes
    // Code length code lengths in deflate's order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1:
    // 18 takes one bit, 1 and 2 two bits each.
    const int order[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
    for (int length : order)
        bits.put(uint32_t(length), 3);
    // Canonical codes: 18 -> 0, 1 -> 10, 2 -> 11.
    const auto two = [&] { bits.code(3, 2); };
    const auto one = [&] { bits.code(2, 2); };
    const auto zeros = [&](int n) { // 11 .. 138 zero lengths
        bits.code(0, 1);
        bits.put(uint32_t(n - 11), 7);
    };
    two();      // literal 0: two bits
    zeros(138); // literals 1 .. 255
    zeros(117);
    two();     // end of block: two bits
    zeros(28); // lengths 257 .. 284
    one();     // length 258: one bit
    one();     // distance 1: one bit
    // Literal/length codes: 285 -> 0, 0 -> 10, 256 -> 11; distance 0 -> 0.
    bits.code(2, 2);
    bits.code(2, 2);
    for (uint64_t i = 0; i < matches; ++i)
        bits.put(0, 2);
    bits.code(3, 2);
    bits.flush();
    const uint64_t length = 2 + 258 * matches;
    put32(bits.bytes, uint32_t((length % 65521) << 16 | 1)); // adler32 of zeros
    return std::move(bits.bytes);
}

// A 1x1 black grey picture whose image data inflates to about 1032 bytes for each of its
// `streamBytes` (its one row needs two), in IDAT chunks of at most 1 MiB.
inline std::vector<uint8_t> zeroStreamPicture(uint64_t streamBytes) {
    std::vector<uint8_t> out = start1x1Grey();
    const std::vector<uint8_t> stream = zeroStream(streamBytes > 64 ? (streamBytes - 64) * 4 : 0);
    for (size_t at = 0; at < stream.size(); at += size_t(1) << 20)
        chunk(out, "IDAT", stream.data() + at, std::min(stream.size() - at, size_t(1) << 20));
    chunk(out, "IEND", nullptr, 0);
    return out;
}

// A 1x1 black grey picture with `count` empty chunks of `type` before (or, with after, behind)
// its image data.
inline std::vector<uint8_t> chunkyPicture(size_t count, const char* type, bool after = false) {
    std::vector<uint8_t> out = start1x1Grey();
    const std::vector<uint8_t> stream = zeroStream(0);
    std::vector<uint8_t> empty;
    for (uint32_t crc = crc32(reinterpret_cast<const uint8_t*>(type), 4); empty.size() < 12;) {
        put32(empty, 0);
        empty.insert(empty.end(), type, type + 4);
        put32(empty, crc);
    }
    const auto junk = [&] {
        out.reserve(out.size() + count * 12);
        for (size_t i = 0; i < count; ++i)
            out.insert(out.end(), empty.begin(), empty.end());
    };
    if (!after) junk();
    chunk(out, "IDAT", stream.data(), stream.size());
    if (after) junk();
    chunk(out, "IEND", nullptr, 0);
    return out;
}

// A 1x1 black grey picture with one chunk of `type` holding `size` zero bytes before its image
// data (a colour profile's gets a keyword first, so that it reads as one).
inline std::vector<uint8_t> bigChunkPicture(const char* type, size_t size) {
    std::vector<uint8_t> out = start1x1Grey();
    std::vector<uint8_t> body(size);
    if (std::string(type) == "iCCP") std::copy_n("icc", std::min<size_t>(size, 3), body.begin());
    chunk(out, type, body.data(), body.size());
    const std::vector<uint8_t> stream = zeroStream(0);
    chunk(out, "IDAT", stream.data(), stream.size());
    chunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace lying_png
