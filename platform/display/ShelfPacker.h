#pragma once
// Places rectangles in a fixed square, row by row: each shelf is as tall as the first
// rectangle put on it and takes later ones that fit its height, left to right. Nothing is ever
// freed but the whole (clear); the GL renderer's atlas of small bitmaps starts again when full.

#include <cstdint>
#include <optional>
#include <vector>

namespace display {

class ShelfPacker {
public:
    struct Place {
        int x, y;
    };

    explicit ShelfPacker(int size);

    // The top-left corner of a free w × h area, or nothing when none is left or the size is
    // not positive or larger than the square.
    std::optional<Place> place(int w, int h);
    void clear();
    int size() const { return size_; }

private:
    struct Shelf {
        int y, height, used;
    };
    int size_;
    int top_ = 0; // where the next shelf starts
    std::vector<Shelf> shelves_;
};

} // namespace display
