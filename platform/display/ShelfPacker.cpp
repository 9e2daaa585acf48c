#include "platform/display/ShelfPacker.h"

#include <algorithm>

namespace display {

ShelfPacker::ShelfPacker(int size) : size_(size > 0 ? size : 0) {}

std::optional<ShelfPacker::Place> ShelfPacker::place(int w, int h) {
    if (w <= 0 || h <= 0 || w > size_ || h > size_) return std::nullopt;
    // The lowest shelf that fits, wasting at most a quarter of its height, keeps rows of
    // text lines and of icons apart; within it a gap left by a released area comes first.
    for (Shelf& shelf : shelves_) {
        if (h > shelf.height || h * 4 < shelf.height * 3) continue;
        for (size_t i = 0; i < shelf.gaps.size(); ++i) {
            Gap& gap = shelf.gaps[i];
            if (gap.width < w) continue;
            Place at{gap.x, shelf.y};
            gap.x += w;
            gap.width -= w;
            if (gap.width == 0) shelf.gaps.erase(shelf.gaps.begin() + static_cast<std::ptrdiff_t>(i));
            return at;
        }
        if (shelf.used + w > size_) continue;
        Place at{shelf.used, shelf.y};
        shelf.used += w;
        return at;
    }
    if (static_cast<int64_t>(top_) + h > size_) return std::nullopt;
    shelves_.push_back({top_, h, w, {}});
    Place at{0, top_};
    top_ += h;
    return at;
}

void ShelfPacker::release(int x, int y, int w, int h) {
    auto shelf = std::find_if(shelves_.begin(), shelves_.end(), [&](const Shelf& s) { return s.y == y; });
    if (shelf == shelves_.end() || w <= 0 || h <= 0 || h > shelf->height || x < 0 ||
        static_cast<int64_t>(x) + w > shelf->used)
        return;
    auto& gaps = shelf->gaps;
    auto next = std::lower_bound(gaps.begin(), gaps.end(), x, [](const Gap& g, int at) { return g.x < at; });
    // Overlapping a gap: not an area that is placed now.
    if (next != gaps.end() && next->x < x + w) return;
    if (next != gaps.begin() && std::prev(next)->x + std::prev(next)->width > x) return;
    Gap gap{x, w};
    if (next != gaps.end() && next->x == x + w) {
        gap.width += next->width;
        next = gaps.erase(next);
    }
    if (next != gaps.begin() && std::prev(next)->x + std::prev(next)->width == x) {
        --next;
        next->width += gap.width;
    } else {
        next = gaps.insert(next, gap);
    }
    // A gap that reaches the shelf's end is no gap: the shelf just ends earlier.
    if (next->x + next->width == shelf->used) {
        shelf->used = next->x;
        gaps.erase(next);
    }
    // Empty shelves at the top of the stack give their height back.
    while (!shelves_.empty() && shelves_.back().used == 0) {
        top_ = shelves_.back().y;
        shelves_.pop_back();
    }
}

void ShelfPacker::clear() {
    shelves_.clear();
    top_ = 0;
}

} // namespace display
