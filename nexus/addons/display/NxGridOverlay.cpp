/*
 * Paints two-colour cell grids into bitmaps and puts them on sprites. Both sprite functions first
 * pass their sizes through area, which writes the resolved width and height back into their
 * parameters, so a request of -1 has become a real size before a bitmap is made. createGrid does
 * the painting; create hands the result to a new sprite, while overlay blends it into the existing
 * pixels and returns the sprite it was given.
 */
#include "nexus/addons/display/NxGridOverlay.h"

#include <cstdint>

#include "nexus/NxG.h"

Bool NxGridOverlay::area(Int cellWidth, Int cellHeight, Int& width, Int& height) {
    if (width == -1) width = NxG::width;
    if (height == -1) height = NxG::height;
    // A cell of no size would never reach the end of a row.
    if (cellWidth <= 0 || cellHeight <= 0) return false;
    return width >= cellWidth && height >= cellHeight;
}

Ref<NxSprite> NxGridOverlay::create(Int cellWidth, Int cellHeight, Int width, Int height, Bool alternate,
                                    NxColor color1, NxColor color2) {
    if (!area(cellWidth, cellHeight, width, height)) return nullptr;
    Ref<display::BitmapData> grid =
        createGrid(cellWidth, cellHeight, width, height, alternate, color1, color2);
    auto sprite = make<NxSprite>(0, 0);
    sprite->set_pixels(grid);
    sprite->dirty = true;
    return sprite;
}

Ref<NxSprite> NxGridOverlay::overlay(const Ref<NxSprite>& sprite, Int cellWidth, Int cellHeight, Int width,
                                     Int height, Bool alternate, NxColor color1, NxColor color2) {
    if (!sprite || !area(cellWidth, cellHeight, width, height)) return nullptr;
    Ref<display::BitmapData> pixels = sprite->get_pixels();
    if (!pixels) return nullptr;
    Ref<display::BitmapData> grid =
        createGrid(cellWidth, cellHeight, width, height, alternate, color1, color2);
    display::Rectangle source;
    source.setTo(0, 0, width, height);
    pixels->copyPixels(*grid, source, display::Point(), nullptr, nullptr, true);
    return sprite;
}

Ref<display::BitmapData> NxGridOverlay::createGrid(Int cellWidth, Int cellHeight, Int width, Int height,
                                                   Bool alternate, NxColor color1, NxColor color2) {
    auto grid = make<display::BitmapData>(width, height, true);
    // Matters to direct callers, since area has already refused such cells for the other two
    // functions. A step of zero would keep the loops below from ending, so the bitmap goes back
    // unpainted.
    if (cellWidth <= 0 || cellHeight <= 0) return grid;
    const auto other = [&](NxColor c) { return c.value == color1.value ? color2 : color1; };
    NxColor rowColor = color1;
    NxColor lastColor = color1;
    display::Rectangle cell;
    // Both loops run one cell past the edge (filling nothing there), which keeps the colour
    // toggling in step; the row rule then picks each row's first colour.
    for (int64_t y = 0; y <= height; y += cellHeight) {
        if (y > 0) {
            // With cells of 2 in a width of 4, the first row runs color1, color2 and one cell past
            // the edge, leaving lastColor at color2: already right for a checkerboard, set back to
            // color1 for stripes. In a width of 6 it ends at color1, and then the checkerboard is
            // the case that needs the switch.
            if (lastColor.value == rowColor.value && alternate)
                lastColor = other(lastColor);
            else if (lastColor.value != rowColor.value && !alternate)
                lastColor = lastColor.value == color2.value ? color1 : color2;
        }
        for (int64_t x = 0; x <= width; x += cellWidth) {
            if (x == 0) rowColor = lastColor;
            cell.setTo(static_cast<Float>(x), static_cast<Float>(y), cellWidth, cellHeight);
            grid->fillRect(cell, static_cast<uint32_t>(lastColor.value));
            lastColor = other(lastColor);
        }
    }
    return grid;
}
