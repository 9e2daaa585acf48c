// build/assets-preview.png: every image and the first frame of every animation prefix of
// every atlas, labelled, on one sheet for review. Runs after all art generators.
#include "tools/assetgen/art/Atlas.h"

#include <algorithm>

namespace assetgen::art {
namespace {

constexpr int kWidth = 2560;
// A 150-pixel thumbnail in a 166 x 176 cell leaves 16 pixels between columns and 26 below for the
// label. With 8-pixel margins, 2544 usable pixels hold 15 cells per row.
constexpr int kCellW = 166, kCellH = 176, kThumb = 150, kTitleH = 26, kMargin = 8;

void checker(cairo_t* cr, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    // The clip trims the last squares when w or h is not a multiple of 10; the restore lifts it
    // again.
    cairo_clip(cr);
    for (int j = 0; j * 10 < h; ++j)
        for (int i = 0; i * 10 < w; ++i) {
            setColor(cr, (i + j) % 2 ? rgb(0xD8D8E0) : rgb(0xF2F2F6));
            cairo_rectangle(cr, x + i * 10, y + j * 10, 10, 10);
            cairo_fill(cr);
        }
    cairo_restore(cr);
}

std::string shorten(cairo_t* cr, std::string s, const TextStyle& style, double width) {
    // Each pass drops four bytes and adds two dots, so "abcdefgh" becomes "abcd..", then "ab..".
    // Stopping at three bytes keeps the subtraction below from wrapping.
    while (s.size() > 3 && textSize(cr, s, style).x > width)
        s = s.substr(0, s.size() - 4) + "..";
    return s;
}

// Single images go into shared groups, one per folder, labelled with their file names.
std::vector<PreviewGroup> mergedGroups() {
    std::vector<PreviewGroup> out;
    for (PreviewGroup& g : previewGroups()) {
        const bool single = g.entries.size() == 1 && g.entries[0].label.empty();
        if (!single) {
            out.push_back(std::move(g));
            continue;
        }
        // "a/b.png" splits into "a/" and "b.png". With no slash, npos + 1 wraps to 0, so the
        // folder is empty and the file is the whole title.
        const size_t slash = g.title.rfind('/');
        const std::string folder = g.title.substr(0, slash + 1), file = g.title.substr(slash + 1);
        // Only the last group is compared, so a folder's images share a heading only while nothing
        // else comes between them.
        if (out.empty() || out.back().title != folder) out.push_back({folder, {}});
        out.back().entries.push_back({file, std::move(g.entries[0].thumb)});
    }
    // The thumbnails have been moved out, so the emptied entries must not stay in the shared list.
    previewGroups().clear();
    return out;
}

void contactSheet(Pack& pack) {
    const std::vector<PreviewGroup> groups = mergedGroups();
    const int perRow = (kWidth - 2 * kMargin) / kCellW;
    int height = kMargin;
    for (const PreviewGroup& g : groups) {
        // Rounds up: 16 entries at 15 per row take 2 rows. The drawing loop must use this same
        // sum, or the sheet's height no longer fits its content.
        const int rows = std::max<int>(1, (static_cast<int>(g.entries.size()) + perRow - 1) / perRow);
        height += kTitleH + rows * kCellH + kMargin;
    }
    Canvas c(kWidth, height);
    cairo_t* cr = c.cr();
    setColor(cr, rgb(0x2B2D42));
    cairo_paint(cr);
    TextStyle title{16, true, false, rgb(0xFFE28A), kInk, 0, Align::Left};
    TextStyle label{11, false, false, rgb(0xFFFFFF), kInk, 0, Align::Center};
    int y = kMargin;
    for (const PreviewGroup& g : groups) {
        text(cr, g.title, kMargin, y + 18, title);
        y += kTitleH;
        for (size_t i = 0; i < g.entries.size(); ++i) {
            const PreviewEntry& e = g.entries[i];
            const int cx = kMargin + static_cast<int>(i % perRow) * kCellW;
            const int cy = y + static_cast<int>(i / perRow) * kCellH;
            checker(cr, cx, cy, kThumb, kThumb);
            const int tw = cairo_image_surface_get_width(e.thumb.get());
            const int th = cairo_image_surface_get_height(e.thumb.get());
            // Integer halving keeps the thumbnail on whole pixels, so it is copied without
            // blurring.
            cairo_set_source_surface(cr, e.thumb.get(), cx + (kThumb - tw) / 2, cy + (kThumb - th) / 2);
            cairo_paint(cr);
            if (!e.label.empty())
                text(cr, shorten(cr, e.label, label, kCellW - 6), cx + kThumb / 2.0, cy + kThumb + 14, label);
        }
        const int rows = std::max<int>(1, (static_cast<int>(g.entries.size()) + perRow - 1) / perRow);
        y += rows * kCellH + kMargin;
    }
    Surface s(c.release());
    pack.writeLoose("assets-preview.png", encodePng(s.get(), true));
}

// Named to sort after every other art generator.
ASSETGEN_GENERATOR("art-zz-contact-sheet", contactSheet);

} // namespace
} // namespace assetgen::art
