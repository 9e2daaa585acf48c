#pragma once
// Places rectangles in a fixed square, row by row: each shelf is as tall as the first
// rectangle put on it and takes later ones that fit its height, left to right. An area given
// back becomes a gap its shelf fills again first; a shelf emptied at the top of the stack is
// dropped, so its height is free for any size again. The GL renderer keeps its pages of small
// bitmaps with these.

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
    // Gives back an area place() returned (the same corner and size). One reaching into free
    // space or off its shelf is ignored; the caller keeps the areas it was given.
    void release(int x, int y, int w, int h);
    void clear();
    int size() const { return size_; }
    // Whether nothing is placed.
    bool empty() const { return shelves_.empty(); }

private:
    struct Gap {
        int x, width;
    };
    struct Shelf {
        int y, height, used;
        std::vector<Gap> gaps; // freed areas left of used, in order, never touching
    };
    int size_;
    int top_ = 0; // where the next shelf starts
    std::vector<Shelf> shelves_;
};

} // namespace display
