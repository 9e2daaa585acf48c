/*
 * Gives each sprite its black bitmap and blends the checkerboard in, unless the settled record
 * shows that another blend would change nothing. The record is shared by all sprites and holds one
 * bitmap at a time.
 */
#include "source/SectionRender.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "nexus/addons/display/NxGridOverlay.h"
#include "platform/display/BitmapData.h"

namespace {
// The bitmap whose last blend changed nothing, and its version right after that blend.
struct SettledGrid {
    // Weak, so the record does not keep an unused bitmap in memory.
    std::weak_ptr<display::BitmapData> bitmap;
    std::uint64_t version = 0;
};
SettledGrid settledGrid;
} // namespace

Int SectionRender::blends = 0;

void SectionRender::construct(Float x_, Float y_, Int size, Int steps) {
    NxSprite::construct(x_, y_);
    // 64-bit products cannot overflow before the range check; size 40 with 16 steps gives 320 by
    // 640.
    const std::int64_t width = std::int64_t(size) * 8, height = std::int64_t(size) * steps;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return;
    makeGraphic(Int(width), Int(height), NxColor(0xFF000000u));

    Ref<display::BitmapData> pixels = get_pixels();
    if (!pixels) return;
    if (!settledGrid.bitmap.expired() && settledGrid.bitmap.lock() == pixels &&
        settledGrid.version == pixels->version())
        return;
    const size_t count = size_t(pixels->width) * size_t(pixels->height);
    std::vector<std::uint32_t> before(pixels->pixels(), pixels->pixels() + count);
    NxGridOverlay::overlay(selfAs<NxSprite>(), size, size, Int(width), Int(height));
    ++blends;
    if (std::equal(before.begin(), before.end(), pixels->pixels())) {
        settledGrid.bitmap = pixels;
        // Taken after the blend, so a later change to the bitmap makes the versions differ and
        // blending resumes.
        settledGrid.version = pixels->version();
    }
}

RT_REFLECT(SectionRender, "SectionRender", NxSprite) {
    r.field("section", &SectionRender::section);
    r.field("icon", &SectionRender::icon);
    r.field("lastUpdated", &SectionRender::lastUpdated);
}
