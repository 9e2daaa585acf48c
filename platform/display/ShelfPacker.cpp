#include "platform/display/ShelfPacker.h"

namespace display {

ShelfPacker::ShelfPacker(int size) : size_(size > 0 ? size : 0) {}

std::optional<ShelfPacker::Place> ShelfPacker::place(int w, int h) {
    if (w <= 0 || h <= 0 || w > size_ || h > size_) return std::nullopt;
    // The lowest shelf that fits, wasting at most a quarter of its height, keeps rows of
    // text lines and of icons apart.
    for (Shelf& shelf : shelves_) {
        if (h > shelf.height || h * 4 < shelf.height * 3 || shelf.used + w > size_) continue;
        Place at{shelf.used, shelf.y};
        shelf.used += w;
        return at;
    }
    if (static_cast<int64_t>(top_) + h > size_) return std::nullopt;
    shelves_.push_back({top_, h, w});
    Place at{0, top_};
    top_ += h;
    return at;
}

void ShelfPacker::clear() {
    shelves_.clear();
    top_ = 0;
}

} // namespace display
