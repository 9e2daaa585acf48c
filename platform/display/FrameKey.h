#pragma once
// What a frame of a display list is drawn from, as a list of words: each object the renderer
// walks, in its order, with every value it reads there (transform, colour transform, alpha,
// visibility, blend mode, scroll rectangle, filters, children) and what the object draws (a
// bitmap by address, serial and version; a Graphics by version, with the bitmaps and shaders
// its commands read when drawn). Two equal keys give the same frame, so the renderer draws the
// last frame again as it was recorded instead of walking and batching it anew.
//
// Built from the objects' values, not from notices of their changes: a field written
// directly, or pixels changed through mutablePixels, changes the key all the same.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display/Matrix.h"

namespace display {

class DisplayObject;
class Graphics;
class BitmapData;

class FrameKey {
public:
    void clear() { words_.clear(); }
    void add(uint64_t word) { words_.push_back(word); }
    void addDouble(double value);
    void addPointer(const void* p) { add(reinterpret_cast<uintptr_t>(p)); }
    // The object and its subtree, as the renderer walks them.
    void addObject(const DisplayObject& o);

    bool operator==(const FrameKey& other) const { return words_ == other.words_; }
    size_t size() const { return words_.size(); }
    size_t capacity() const { return words_.capacity(); }
    void swap(FrameKey& other) { words_.swap(other.words_); }

private:
    void addBitmap(const BitmapData* bd);
    void addGraphics(const Graphics& g);
    static void prefetchChildren(const std::vector<std::shared_ptr<DisplayObject>>& children);

    std::vector<uint64_t> words_;
    Matrix placement_; // where a content bitmap is placed, filled per object
};

} // namespace display
