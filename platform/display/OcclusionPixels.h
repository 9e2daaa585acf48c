#pragma once
// The pixel arithmetic the occlusion plan's files share: which pixels a box of stage
// coordinates reaches, within the rasteriser's rounding. Included by OcclusionPlan*.cpp alone.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/display/OcclusionPlan.h"

namespace display::occlusion {

// Rounding room in pixels: vertices reach the rasteriser in single precision on a sub-pixel
// grid, so an edge this close to a pixel centre may fall either way.
constexpr double kSlack = 1.0 / 64;
// Coordinates within this size reach the rasteriser within kSlack of where they are worked
// out here, in double precision; draws reaching past it are left alone.
constexpr double kPlainCoordinate = 65536;
using Box = OcclusionPlan::Box;

inline int64_t area(const Box& b) {
    return (b[2] - b[0]) * (b[3] - b[1]);
}

inline bool plain(double v) {
    return std::abs(v) <= kPlainCoordinate;
}

inline bool inside(const Box& inner, const Box& outer) {
    return inner[0] >= outer[0] && inner[1] >= outer[1] && inner[2] <= outer[2] && inner[3] <= outer[3];
}

// The pixels both boxes hold; empty (x1 <= x0 or y1 <= y0) when they do not meet.
inline Box intersection(const Box& a, const Box& b) {
    return {std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]), std::min(a[3], b[3])};
}

// Adds a box to a list kept largest first, and drops the smallest past the limit.
inline void keepLargest(std::vector<Box>& boxes, const Box& box, size_t limit) {
    const auto at = std::upper_bound(boxes.begin(), boxes.end(), box,
                                     [](const Box& a, const Box& b) { return area(a) > area(b); });
    boxes.insert(at, box);
    if (boxes.size() > limit) boxes.pop_back();
}

// Pixel index of the first centre at or past an edge, clamped so the conversion stays in range.
inline int64_t firstCentre(double edge, int64_t limit) {
    return static_cast<int64_t>(std::clamp(std::ceil(edge - 0.5), 0.0, static_cast<double>(limit)));
}

} // namespace display::occlusion
