#pragma once
// What a VP9 block of a WebM track holds, read before libvpx sees it: its frames (a
// superframe index at its end lists several; without one the block is one frame) and the size
// each frame's uncompressed header states. An inter frame may take its size from one of its
// references, so the reader follows the sizes the eight reference slots hold from frame to
// frame, as the decoder fills them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace webmplayer {

struct Vp9Size {
    int width = 0, height = 0; // 0 × 0: nothing known
};

// The sizes of the pictures in the decoder's eight reference slots.
using Vp9Slots = std::array<Vp9Size, 8>;

struct Vp9Frame {
    size_t offset = 0, bytes = 0; // within the block
    bool showExisting = false;    // shows a reference again and states no size
    Vp9Size size;                 // stated, or taken from a reference
};

struct Vp9Block {
    std::vector<Vp9Frame> frames;
    bool indexed = false; // the block ends in a superframe index
};

// Where the block's frames lie (offset and bytes), from its superframe index; false with the
// reason in error when the index is damaged.
bool readVp9Index(const uint8_t* data, size_t size, Vp9Block& block, std::string& error);

// Reads the header of one frame of the block that readVp9Index found, moving slots on past it.
bool readVp9Frame(const uint8_t* block, Vp9Slots& slots, Vp9Frame& frame, std::string& error);

// Reads the block's frames as libvpx decodes them, moving slots on past each frame (the
// sizes the frame leaves in the slots it refreshes). False with the reason in error when a
// frame cannot be read so, which libvpx refuses too; slots is then unspecified.
bool readVp9Block(const uint8_t* data, size_t size, Vp9Slots& slots, Vp9Block& block, std::string& error);

} // namespace webmplayer
