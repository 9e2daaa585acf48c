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
//
// A frame's key is compared with the last one as it is made, word by word: an unchanged frame
// reads the last key once and writes nothing, and only a frame that differs is written out.

#include <algorithm>
#include <cstddef>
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
    // Starts a frame's key.
    void begin() {
        at_ = 0;
        diverged_ = false;
        fresh_.clear();
    }
    void add(uint64_t word) { append(&word, 1); }
    void addDouble(double value);
    void addPointer(const void* p) { add(reinterpret_cast<uintptr_t>(p)); }
    // The object and its subtree, as the renderer walks them.
    void addObject(const DisplayObject& o);
    // Ends the frame's key: whether it equals the last frame's, word for word. Either way it is
    // the one the next frame is compared with.
    bool finish();
    // Forgets the last frame's key: the next frame matches it only if it adds no word.
    void forget() {
        words_.clear();
        begin();
    }

    size_t size() const { return words_.size(); }
    size_t capacity() const { return words_.capacity() + fresh_.capacity(); }

private:
    void append(const uint64_t* w, size_t n) {
        if (!diverged_) {
            if (n <= words_.size() - at_ &&
                std::equal(w, w + n, words_.begin() + static_cast<ptrdiff_t>(at_))) {
                at_ += n;
                return;
            }
            diverge();
        }
        fresh_.insert(fresh_.end(), w, w + n);
    }
    void diverge();
    void addBitmap(const BitmapData* bd);
    void addGraphics(const Graphics& g);
    static void prefetchChildren(const std::vector<std::shared_ptr<DisplayObject>>& children);

    std::vector<uint64_t> words_; // the last frame's key, then this one's once finished
    std::vector<uint64_t> fresh_; // this frame's, from the first word that differs
    size_t at_ = 0;               // words of the last key matched so far
    bool diverged_ = false;
    Matrix placement_; // where a content bitmap is placed, filled per object
};

} // namespace display
