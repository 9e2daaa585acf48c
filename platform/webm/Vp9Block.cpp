/*
 * Reads VP9 blocks just far enough to learn where their frames lie and what size each has, without
 * decoding a picture. readVp9Index cuts a block into frames, readVp9Frame walks one frame's header
 * bit by bit, and readVp9Block chains the two. The caller's slots carry reference sizes from frame
 * to frame, so headers must be read in decoding order, after the index. A failure returns false
 * and leaves its reason in the error string.
 */
#include "platform/webm/Vp9Block.h"

namespace webmplayer {

namespace {

// Bits from the most significant of each byte on; reading past the end sets `ended`.
class Bits {
public:
    // Counting in 64 bits keeps size * 8 from overflowing where size_t has 32.
    Bits(const uint8_t* data, size_t size) : data_(data), bits_(static_cast<uint64_t>(size) * 8) {}

    // Past the end it yields zeros, so a caller can parse on and test ended once afterwards.
    int bit() {
        if (at_ >= bits_) {
            ended = true;
            return 0;
        }
        const int b = (data_[at_ / 8] >> (7 - at_ % 8)) & 1;
        ++at_;
        return b;
    }
    int literal(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 1 | bit();
        return value;
    }

    bool ended = false;

private:
    const uint8_t* data_;
    uint64_t bits_;
    uint64_t at_ = 0;
};

constexpr int kKeyframe = 0;

bool fail(std::string& error, const char* why) {
    error = why;
    return false;
}

// The colour format of a keyframe or of an intra-only frame past profile 0.
bool readColour(Bits& bits, int profile, std::string& error) {
    if (profile >= 2) bits.bit(); // 10 or 12 bits a sample
    const int srgb = 7;
    const bool oddProfile = profile == 1 || profile == 3;
    if (bits.literal(3) != srgb) {
        bits.bit(); // colour range
        if (oddProfile) {
            const int subsampleX = bits.bit(), subsampleY = bits.bit();
            if (subsampleX && subsampleY) return fail(error, "4:2:0 colour in profile 1 or 3");
            if (bits.bit()) return fail(error, "a reserved bit is set");
        }
    } else {
        if (!oddProfile) return fail(error, "4:4:4 colour in profile 0 or 2");
        if (bits.bit()) return fail(error, "a reserved bit is set");
    }
    return true;
}

bool readSyncCode(Bits& bits, std::string& error) {
    if (bits.literal(8) != 0x49 || bits.literal(8) != 0x83 || bits.literal(8) != 0x42)
        return fail(error, "the sync code is wrong");
    return true;
}

Vp9Size readSize(Bits& bits) {
    Vp9Size size;
    // Sizes are stored less one: 1919 means 1920. A size read here is thus 1 to 65536, never the 0
    // that marks an empty slot.
    size.width = bits.literal(16) + 1;
    size.height = bits.literal(16) + 1;
    return size;
}

// One frame's uncompressed header, as far as its size.
bool readFrame(const uint8_t* data, size_t bytes, Vp9Slots& slots, Vp9Frame& frame, std::string& error) {
    Bits bits(data, bytes);
    if (bits.literal(2) != 2) return fail(error, "the frame marker is wrong");
    int profile = bits.bit();
    // The low bit comes first: bits 0 then 1 give profile 2.
    profile |= bits.bit() << 1;
    if (profile == 3 && bits.bit()) return fail(error, "the profile is unknown");
    if (bits.bit()) { // shows an existing frame
        bits.literal(3);
        // Returns before the refresh loop, so the slots keep their sizes.
        frame.showExisting = true;
        return bits.ended ? fail(error, "the header ends early") : true;
    }
    const int frameType = bits.bit();
    const int showFrame = bits.bit();
    const int errorResilient = bits.bit();
    // A keyframe refreshes all eight slots; the other frames read their own mask.
    int refresh = 0xff;
    if (frameType == kKeyframe) {
        if (!readSyncCode(bits, error) || !readColour(bits, profile, error)) return false;
        frame.size = readSize(bits);
    } else {
        // The intra-only bit is present only in a hidden frame; reading it for a shown one would
        // shift every later field.
        const int intraOnly = showFrame ? 0 : bits.bit();
        if (!errorResilient) bits.literal(2); // which probability contexts to reset
        if (intraOnly) {
            if (!readSyncCode(bits, error)) return false;
            // In profile 0 an intra-only header carries no colour fields, so the size mask follows
            // the sync code directly.
            if (profile > 0 && !readColour(bits, profile, error)) return false;
            refresh = bits.literal(8);
            frame.size = readSize(bits);
        } else {
            refresh = bits.literal(8);
            // All three slot numbers precede the bits that pick one for the size, so they are kept
            // until then.
            int references[3];
            for (int& reference : references) {
                reference = bits.literal(3);
                bits.bit(); // sign bias
            }
            bool found = false;
            for (const int reference : references)
                if (bits.bit()) {
                    frame.size = slots[static_cast<size_t>(reference)];
                    if (frame.size.width == 0)
                        return fail(error, "the frame takes its size from a reference that holds no picture");
                    found = true;
                    break;
                }
            // An explicit size follows only when all three bits were 0.
            if (!found) frame.size = readSize(bits);
        }
    }
    // Must come before the slots change: a size made of the zeros past the end would otherwise be
    // stored.
    if (bits.ended) return fail(error, "the header ends early");
    // Bit n of the mask stands for slot n: 0x05 puts this size into slots 0 and 2.
    for (size_t slot = 0; slot < slots.size(); ++slot)
        if (refresh >> slot & 1) slots[slot] = frame.size;
    return true;
}

} // namespace

bool readVp9Index(const uint8_t* data, size_t size, Vp9Block& block, std::string& error) {
    block = Vp9Block{};
    if (!data || size == 0) return fail(error, "the block is empty");
    // A superframe index: a marker byte, each frame's size in 1 to 4 bytes, the marker again.
    const uint8_t marker = data[size - 1];
    if ((marker & 0xe0) == 0xc0) {
        // Marker 0xc9 gives 2 frames with 2 bytes a size, so an index of 2 + 2 * 2 = 6 bytes.
        const size_t frames = (marker & 7u) + 1, sizeBytes = (marker >> 3 & 3u) + 1;
        const size_t indexBytes = 2 + sizeBytes * frames;
        if (size < indexBytes || data[size - indexBytes] != marker)
            return fail(error, "the superframe index is damaged");
        const uint8_t* at = data + size - indexBytes + 1;
        size_t offset = 0;
        for (size_t i = 0; i < frames; ++i) {
            // Sizes are little-endian: 0x34 0x12 reads as 0x1234. The check below keeps offset
            // within size, so size - offset cannot wrap.
            size_t bytes = 0;
            for (size_t k = 0; k < sizeBytes; ++k)
                bytes |= static_cast<size_t>(*at++) << (8 * k);
            // Frames may reach into the index, as the decoder allows.
            if (bytes == 0 || bytes > size - offset) return fail(error, "a frame runs past its block");
            block.frames.push_back({offset, bytes, false, {}});
            offset += bytes;
        }
        block.indexed = true;
    } else {
        block.frames.push_back({0, size, false, {}});
    }
    return true;
}

bool readVp9Frame(const uint8_t* block, Vp9Slots& slots, Vp9Frame& frame, std::string& error) {
    return readFrame(block + frame.offset, frame.bytes, slots, frame, error);
}

bool readVp9Block(const uint8_t* data, size_t size, Vp9Slots& slots, Vp9Block& block, std::string& error) {
    if (!readVp9Index(data, size, block, error)) return false;
    // Slots pass from one frame to the next, so a frame can take its size from one earlier in the
    // same block.
    for (Vp9Frame& frame : block.frames)
        if (!readVp9Frame(data, slots, frame, error)) return false;
    return true;
}

} // namespace webmplayer
